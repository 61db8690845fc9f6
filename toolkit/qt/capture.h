// Capture: which of Qt's events become events of the application queue.
#pragma once

#include <QEvent>

#include <cstdint>

class QAbstractButton;
class QObject;

namespace tk {

class Window;

namespace detail {

// One delivery of an event that may be captured through notify(), while
// it lasts.  Qt passes an unhandled press or key on to the parent widgets
// within that one delivery, and each pass goes through the application
// filter again: a delivery is queued at most once.  Events of other types
// have none: nothing of them is queued.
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

// The types of Qt event that capture() may record, one bit each: an event
// of any other type costs the filter and notify() this one test.
inline constexpr std::uint64_t kCapturedTypes =
    std::uint64_t{1} << QEvent::FocusIn | std::uint64_t{1} << QEvent::FocusOut |
    std::uint64_t{1} << QEvent::MouseButtonPress |
    std::uint64_t{1} << QEvent::MouseButtonDblClick |
    std::uint64_t{1} << QEvent::KeyPress | std::uint64_t{1} << QEvent::Close |
    std::uint64_t{1} << QEvent::WindowActivate |
    std::uint64_t{1} << QEvent::WindowDeactivate;

constexpr bool mayBeCaptured(QEvent::Type type) {
  return static_cast<unsigned>(type) < 64 && (kCapturedTypes >> type & 1) != 0;
}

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
