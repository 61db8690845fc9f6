// Input in step with the loop: the gate that holds the window system's
// input until the loop is ready for it, and what the queue tells it.
#pragma once

#include <QEvent>
class QObject;

namespace tk {

class Window;

namespace detail {

// Whether the event may be the window system's input, for gateInput to
// look at: Qt marks what comes from the window system spontaneous; the
// input method's text is the one exception.
inline bool mayBeInput(const QEvent* event) {
  return event->spontaneous() || event->type() == QEvent::InputMethod;
}
// Takes the window system's input event (holds it for the loop, or hands
// it on now) and says so; false lets any other event through as it is.
bool gateInput(QObject* receiver, QEvent* event);
// Hands out held input, one event at a time, while the queue is dry; and,
// once the queue has been busy for a while, the next one whose earlier
// events have all been fetched.
void handOutDueInput(qint64 busyForMs);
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
  QtRunsForTheLoop() { ++depth; }
  ~QtRunsForTheLoop() { --depth; }
  QtRunsForTheLoop(const QtRunsForTheLoop&) = delete;
  QtRunsForTheLoop& operator=(const QtRunsForTheLoop&) = delete;
  static bool now() { return depth > 0; }

 private:
  static inline int depth = 0;
};

}  // namespace detail
}  // namespace tk
