// What the toolkit's own sources share: a window's Qt side, and the calls
// between the queue, capture, the registry, focus and presentation.
#pragma once

#include <QPointer>
#include <QWidget>

#include "toolkit/qt_toolkit.h"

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

// --- Capture (capture.cpp)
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
