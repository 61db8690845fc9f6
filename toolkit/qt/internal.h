// What the toolkit's own sources share: a window's Qt side, and the calls
// between the queue, capture, the registry, focus and presentation.
#pragma once

#include <QPointer>
#include <QWidget>

#include "toolkit/qt/qt_toolkit.h"

class QAbstractButton;

namespace tk {

struct Window::Impl {
  Point position;
  Size size;
  PresParams presParams;
  bool visible = true;
  std::string accessibleName;
  std::string accessibleDescription;
  QPointer<QWidget> widget;
  std::vector<Window*> children;  // owned
};

namespace detail {

// --- The queue (queue.cpp)
// Queues an event and wakes a waiting fetch; `from` is the Qt event it
// came from, for the trace.
void enqueue(long code, long mp1, long mp2, Window* target,
             const QEvent* from = nullptr);
// The window's queued events lose their target.
void dropTarget(const Window* window);
void clearQueue();
std::size_t queued();
// Events queued and fetched since the start, for the input gate's
// fairness: all that was queued before a moment is fetched once
// fetchedSoFar() reaches queuedSoFar() of that moment.
std::size_t queuedSoFar();
std::size_t fetchedSoFar();

// --- Input in step with the loop (input.cpp)
// Takes the window system's input event (holds it for the loop, or hands
// it on now) and says so; false lets any other event through as it is.
bool gateInput(QObject* receiver, QEvent* event);
// Hands out held input, one event at a time, while the queue is dry; and,
// once the queue has been busy for a while, the next one whose earlier
// events have all been fetched.
void handOutInput(qint64 busyForMs);
// Queues an event of the toolkit's own (a control command) in its turn
// with the input: at once when no input is held, else behind the input
// held now, so that it is fetched only after all that input caused.
void enqueueAfterInput(long code, long mp1, long mp2, Window* target);
bool inputHeld();
void clearInput();
// While the loop's fetch lets Qt run: the input that comes in then is held
// until the loop is ready for it.
class QtRunsForTheLoop {
 public:
  QtRunsForTheLoop();
  ~QtRunsForTheLoop();
  QtRunsForTheLoop(const QtRunsForTheLoop&) = delete;
  QtRunsForTheLoop& operator=(const QtRunsForTheLoop&) = delete;
};

// --- Capture (capture.cpp)
// Hands an event to Qt as notify() does, past the input gate.
bool deliverInput(QObject* receiver, QEvent* event);

// A click of the button becomes its activate event.
void captureClicks(QAbstractButton* button, Window* control);

// --- Registry and lifetime (lifetime.cpp)
// The Qt widget of a live window and back.
void registerWidget(QWidget* widget, Window* window);
Window* controlOf(const QObject* object);
bool isLive(const Window* window);
// Deletes what a slot destroyed; called before each fetch.
void deleteDestroyed();

// --- Focus and the application window (focus.cpp)
// The input-focus holder as the queue has told it.
Window*& inputHolder();
// Focus and the application window no longer name the window.
void forgetFocus(const Window* window);

// --- Presentation (presentation.cpp)
void applyPresentation(QWidget* widget, const Window& window,
                       const PresParams& presParams);
void applyBackground(QWidget* widget, const Window& window, Colour colour);
void applyForeground(QWidget* widget, const Window& window, Colour colour);

// --- Text between the program (UTF-8, lines ended by CR LF) and Qt (text.cpp)
QString toQt(std::string_view text);
std::string fromQt(const QString& text);

}  // namespace detail
}  // namespace tk
