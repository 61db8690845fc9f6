// Capture: which of Qt's events become events of the application queue.
#pragma once

class QAbstractButton;
class QEvent;
class QObject;

namespace tk {

class Window;

namespace detail {

// One delivery of an event through notify(), while it lasts.  Qt passes
// an unhandled press or key on to the parent widgets within that one
// delivery, and each pass goes through the application filter again: a
// delivery is queued at most once.
struct Delivery {
  explicit Delivery(const QEvent* event) : event(event), outer(innermost) {
    innermost = this;
  }
  ~Delivery() { innermost = outer; }
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

  const QEvent* event;
  bool queued = false;
  Delivery* outer;  // the delivery under way when this one began
  // The deliveries under way, the innermost first (none: nullptr).
  static inline Delivery* innermost = nullptr;
};

// The application filter's part: queues what this pass of an event
// becomes, if anything.  It only observes: the widget still gets the
// event.
void capture(QObject* watched, QEvent* event);

// The window no longer holds the input focus as the queue was told it.
void forgetInputHolder(const Window* window);

// A click of the button becomes its activate event.
void captureClicks(QAbstractButton* button, Window* control);

}  // namespace detail
}  // namespace tk
