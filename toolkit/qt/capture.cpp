// Capture: every decision on what of Qt's events becomes a queue event.
// One gate says whether an event is recorded at all; one small function per
// kind says what it becomes.  The filter only observes: the widget still
// gets its event.
#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "toolkit/codes.h"
#include "toolkit/qt/capture.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/queue.h"
#include "toolkit/qt/window.h"

namespace tk {

namespace {

// The control holding the input focus as the queue has been told it.  Qt
// may tell a control twice of one change (an editable combo box opening
// its list loses the focus to the popup and then to the list inside it):
// a change is queued only when it changes this.
Window*& inputHolder() {
  static Window* holder = nullptr;
  return holder;
}

// Queues what one kind of event becomes, and marks the delivery queued.
class Recorder {
 public:
  explicit Recorder(detail::Delivery* delivery) : delivery_(delivery) {}
  void operator()(long code, long mp1, long mp2, Window* target) const {
    detail::enqueue(code, mp1, mp2, target,
                    delivery_ != nullptr ? delivery_->event : nullptr);
    if (delivery_ != nullptr) {
      delivery_->queued = true;
    }
  }

 private:
  detail::Delivery* delivery_;
};

// The control a window-level widget stands for, or none.
Window* topLevelControl(const QWidget* widget) {
  return widget->isWindow() ? detail::controlOf(widget) : nullptr;
}

// The control's focus changes once, however often Qt tells it (see
// inputHolder).
void captureFocus(QWidget* widget, QEvent* event, Recorder record) {
  Window* target = windowOf(widget);
  if (target == nullptr) {
    return;
  }
  Window*& holder = inputHolder();
  if (event->type() == QEvent::FocusIn && holder != target) {
    holder = target;
    record(ev::SetInputFocus, 0, 0, target);
  } else if (event->type() == QEvent::FocusOut && holder == target) {
    holder = nullptr;
    record(ev::KillInputFocus, 0, 0, target);
  }
}

void capturePress(QWidget* widget, QEvent* event, Recorder record) {
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const bool dbl = event->type() == QEvent::MouseButtonDblClick;
  long code = 0;
  if (mouse->button() == Qt::LeftButton) {
    code = dbl ? ev::LbDblClick : ev::LbDown;
  } else if (mouse->button() == Qt::RightButton) {
    code = dbl ? ev::RbDblClick : ev::RbDown;
  } else {
    return;
  }
  if (Window* target = windowOf(widget)) {
    const QPoint at =
        widget->mapTo(target->impl().widget, mouse->position().toPoint());
    record(code, at.x(), at.y(), target);
  }
}

// The text a key press types, read in place: QKeyEvent::text() hands out
// a copy, two atomic operations on every key.
struct KeyText : QKeyEvent {
  static constexpr QString QKeyEvent::*kMember = &KeyText::m_text;
};

long keyCode(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      return key::Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return key::Tab;
    case Qt::Key_Backspace:
      return key::Backspace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return key::Return;
    case Qt::Key_Delete:
      return key::Delete;
    default:
      break;
  }
  // The first character the key types, read from the event's own string:
  // a printable one is the key's code; any other (a control character,
  // none) leaves Qt's.
  const QString& text = event->*KeyText::kMember;
  if (!text.isEmpty()) {
    char32_t c = text.front().unicode();
    if (QChar::isHighSurrogate(c) && text.size() > 1 &&
        text.at(1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.front(), text.at(1));
    }
    const bool printable = c < 0x80 ? c >= 0x20 && c < 0x7f : QChar::isPrint(c);
    if (printable) {
      return static_cast<long>(c);
    }
  }
  return static_cast<long>(event->key());
}

void captureKey(QWidget* widget, QEvent* event, Recorder record) {
  if (Window* target = windowOf(widget)) {
    record(ev::Keyboard, keyCode(static_cast<QKeyEvent*>(event)), 0, target);
  }
}

void captureClose(QWidget* widget, QEvent* /*event*/, Recorder record) {
  if (Window* target = topLevelControl(widget)) {
    record(ev::Close, 0, 0, target);
  }
}

void captureActivation(QWidget* widget, QEvent* event, Recorder record) {
  // Qt tells every widget of the window; the window itself stands for them
  // all.  The control holding the focus inside it shares the change.
  Window* window = topLevelControl(widget);
  if (window == nullptr) {
    return;
  }
  const long code = event->type() == QEvent::WindowActivate
                        ? ev::SetDisplayFocus
                        : ev::KillDisplayFocus;
  record(code, 0, 0, window);
  Window* holder = windowOf(widget->focusWidget());
  if (holder != nullptr && holder != window) {
    record(code, 0, 0, holder);
  }
}

using Capture = void (*)(QWidget*, QEvent*, Recorder);

// Each recorded kind of Qt event, once.
constexpr Capture captureFor(QEvent::Type type) {
  switch (type) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      return captureFocus;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return capturePress;
    case QEvent::KeyPress:
      return captureKey;
    case QEvent::Close:
      return captureClose;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      return captureActivation;
    default:
      return nullptr;
  }
}

// The quick test in front of the filter knows every recorded kind of
// Qt's own events.
static_assert([] {
  for (int t = 0; t < QEvent::User; ++t) {
    const auto type = static_cast<QEvent::Type>(t);
    if ((captureFor(type) != nullptr) != detail::mayBeCaptured(type)) {
      return false;
    }
  }
  return true;
}());

// The gate: whether this pass of an event is recorded at all.
bool shouldBeRecorded(const QObject* watched, const QEvent* event) {
  // The style's copy of a focus event, and the native window's copy of a
  // close request, are not widgets' events.
  if (!watched->isWidgetType()) {
    return false;
  }
  // Already queued: a pass to a parent, or the same event handed on.
  const detail::Delivery* current = detail::Delivery::innermost;
  for (const detail::Delivery* d = current; d != nullptr; d = d->outer) {
    if (d->queued && (d == current || d->event == event)) {
      return false;
    }
  }
  return true;
}

}  // namespace

namespace detail {

void capture(QObject* watched, QEvent* event) {
  const Capture what = captureFor(event->type());
  if (what != nullptr && shouldBeRecorded(watched, event)) {
    what(static_cast<QWidget*>(watched), event,
         Recorder(detail::Delivery::innermost));
  }
}

void forgetInputHolder(const Window* window) {
  if (inputHolder() == window) {
    inputHolder() = nullptr;
  }
}

void captureClicks(QAbstractButton* button, Window* control) {
  QObject::connect(button, &QAbstractButton::clicked, button,
                   [control] { enqueue(ev::Activate, 0, 0, control); });
}

}  // namespace detail
}  // namespace tk
