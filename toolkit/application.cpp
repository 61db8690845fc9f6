// The application: event queue, capture of Qt's events, focus and start-up.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>

#include "toolkit/internal.h"

namespace tk {
namespace {

struct Event {
  long code;
  long mp1;
  long mp2;
  Window* target;
};

// Everything the application level keeps; lives for the whole process.
struct State {
  std::deque<Event> queue;
  QEventLoop* waiting = nullptr;            // the loop a fetch is blocked in
  QHash<const QObject*, Window*> controls;  // widget -> its control
  std::unordered_set<const Window*> live;
  Window* appWindow = nullptr;
  Window* inputHolder = nullptr;   // as the queue has told it
  std::vector<Window*> destroyed;  // by a slot; deleted at the next fetch
  QElapsedTimer sinceQt;  // since Qt last took in the window system's events
  std::map<int, long> runtime;
};

State& state() {
  static State s;
  return s;
}

class Desktop final : public Window {
 public:
  Desktop() : Window(nullptr, nullptr, {}, {}, {}) {}

 protected:
  const ClassInfo& classInfo() const override {
    static const ClassInfo info{"Desktop", &Window::classInfo()};
    return info;
  }
  void createNative() override {}
};

Desktop* theDesktop = nullptr;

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
  const QString text = event->text();
  if (!text.isEmpty() && text.at(0).isPrint()) {
    return static_cast<long>(text.toUcs4().value(0));
  }
  return static_cast<long>(event->key());
}

// The control a window-level widget stands for, or none.
Window* topLevelControl(const QObject* receiver) {
  if (!receiver->isWidgetType() ||
      !static_cast<const QWidget*>(receiver)->isWindow()) {
    return nullptr;
  }
  return state().controls.value(receiver, nullptr);
}

}  // namespace

// One delivery through notify(): Qt passes an unhandled press or key on to
// the parent widgets within that one delivery, and each pass goes through
// the application filter again.  A delivery is queued at most once.
struct Application::Delivery {
  const QEvent* event = nullptr;
  bool queued = false;
  Delivery* outer = nullptr;
};

namespace detail {

void enqueue(long code, long mp1, long mp2, Window* target) {
  State& s = state();
  s.queue.push_back({code, mp1, mp2, target});
  if (s.waiting != nullptr) {
    s.waiting->exit();
  }
}

void forget(Window* window) {
  State& s = state();
  for (Event& e : s.queue) {
    if (e.target == window) {
      e.target = nullptr;
    }
  }
  if (s.appWindow == window) {
    s.appWindow = nullptr;
  }
  if (s.inputHolder == window) {
    s.inputHolder = nullptr;
  }
  s.live.erase(window);
}

bool isLive(const Window* window) {
  return window != nullptr && state().live.count(window) != 0;
}

void deleteLater(Window* window) { state().destroyed.push_back(window); }

void deleteDestroyed() {
  State& s = state();
  while (!s.destroyed.empty()) {
    Window* w = s.destroyed.back();
    s.destroyed.pop_back();
    delete w;
  }
}

void registerWidget(QWidget* widget, Window* window) {
  state().controls.insert(widget, window);
}

void unregisterWidget(QWidget* widget) { state().controls.remove(widget); }

void markLive(const Window* window) { state().live.insert(window); }

}  // namespace detail

QWidget* widgetOf(const Window* window) {
  return detail::isLive(window) ? window->impl().widget : nullptr;
}

Window* windowOf(const QObject* object) {
  const State& s = state();
  for (const QObject* o = object; o != nullptr; o = o->parent()) {
    if (Window* w = s.controls.value(o, nullptr)) {
      return w;
    }
    if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) {
      return nullptr;
    }
  }
  return nullptr;
}

Window* desktop() {
  if (theDesktop == nullptr) {
    theDesktop = new Desktop;
  }
  return theDesktop;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setQuitOnLastWindowClosed(false);
  installEventFilter(this);
}

Application::~Application() {
  removeEventFilter(this);
  // Windows still standing go with the application, while Qt is still there.
  detail::deleteDestroyed();
  if (theDesktop != nullptr) {
    delete theDesktop;
    theDesktop = nullptr;
  }
  state().queue.clear();
}

std::size_t Application::pending() { return state().queue.size(); }

bool Application::notify(QObject* receiver, QEvent* event) {
  Delivery delivery{event, false, delivery_};
  delivery_ = &delivery;
  const bool result = QApplication::notify(receiver, event);
  delivery_ = delivery.outer;
  return result;
}

// Every decision on what becomes a queue event is made here.  The filter
// only observes: the widget still gets its event.
bool Application::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  switch (type) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Close:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      break;
    default:
      return false;
  }
  // The style's copy of a focus event, and the native window's copy of a
  // close request, are not widgets' events.
  if (!watched->isWidgetType()) {
    return false;
  }
  // Already queued: a pass to a parent, or the same event handed on.
  if (delivery_ != nullptr && delivery_->queued) {
    return false;
  }
  for (const Delivery* d = delivery_; d != nullptr; d = d->outer) {
    if (d->event == event && d->queued) {
      return false;
    }
  }

  auto queue = [this](long code, long mp1, long mp2, Window* target) {
    detail::enqueue(code, mp1, mp2, target);
    if (delivery_ != nullptr) {
      delivery_->queued = true;
    }
  };

  switch (type) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      // Qt may tell a control twice of one change: an editable combo box
      // opening its list loses the focus to the popup and then to the list
      // inside it.  The control's focus changes once.
      Window* target = windowOf(watched);
      Window*& holder = state().inputHolder;
      if (target == nullptr) {
        break;
      }
      if (type == QEvent::FocusIn && holder != target) {
        holder = target;
        queue(ev::SetInputFocus, 0, 0, target);
      } else if (type == QEvent::FocusOut && holder == target) {
        holder = nullptr;
        queue(ev::KillInputFocus, 0, 0, target);
      }
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const bool dbl = type == QEvent::MouseButtonDblClick;
      long code = 0;
      if (mouse->button() == Qt::LeftButton) {
        code = dbl ? ev::LbDblClick : ev::LbDown;
      } else if (mouse->button() == Qt::RightButton) {
        code = dbl ? ev::RbDblClick : ev::RbDown;
      } else {
        break;
      }
      if (Window* target = windowOf(watched)) {
        const QPoint at = static_cast<QWidget*>(watched)->mapTo(
            target->impl().widget, mouse->position().toPoint());
        queue(code, at.x(), at.y(), target);
      }
      break;
    }
    case QEvent::KeyPress:
      if (Window* target = windowOf(watched)) {
        queue(ev::Keyboard, keyCode(static_cast<QKeyEvent*>(event)), 0, target);
      }
      break;
    case QEvent::Close:
      if (Window* target = topLevelControl(watched)) {
        queue(ev::Close, 0, 0, target);
      }
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
      // Qt tells every widget of the window; the window itself stands for
      // them all.  The control holding the focus inside it shares the change.
      if (Window* window = topLevelControl(watched)) {
        const long code = type == QEvent::WindowActivate ? ev::SetDisplayFocus
                                                         : ev::KillDisplayFocus;
        queue(code, 0, 0, window);
        Window* holder =
            windowOf(static_cast<QWidget*>(watched)->focusWidget());
        if (holder != nullptr && holder != window) {
          detail::enqueue(code, 0, 0, holder);
        }
      }
      break;
    default:
      break;
  }
  return false;
}

long fetchEvent(long& mp1, long& mp2, Window*& target) {
  detail::deleteDestroyed();
  State& s = state();
  // Slots that keep the queue full (two focus handlers sending the focus
  // back and forth) must not shut the window system out: input, an Escape
  // among it, and painting still come in, behind what is queued.
  if (!s.sinceQt.isValid()) {
    s.sinceQt.start();
  }
  if (!s.queue.empty() && s.sinceQt.elapsed() >= 10) {
    QCoreApplication::processEvents();
    s.sinceQt.start();
  }
  if (s.queue.empty()) {
    QEventLoop loop;
    s.waiting = &loop;
    while (s.queue.empty()) {
      loop.exec();
      if (s.queue.empty()) {
        // Only an application-wide quit ends the wait without an event:
        // end the run the way a close request does.
        s.queue.push_back({ev::Escape, 0, 0, nullptr});
      }
    }
    s.waiting = nullptr;
    s.sinceQt.start();
  }
  const Event e = s.queue.front();
  s.queue.pop_front();
  mp1 = e.mp1;
  mp2 = e.mp2;
  target = e.target;
  return e.code;
}

void postEvent(long code) { detail::enqueue(code, 0, 0, nullptr); }

void postEvent(long code, long mp1, long mp2, Window* target) {
  detail::enqueue(code, mp1, mp2, detail::isLive(target) ? target : nullptr);
}

Window* setFocus(Window* control) {
  Window* previous = windowOf(QApplication::focusWidget());
  if (QWidget* widget = widgetOf(control)) {
    // The input focus lives in the active window: handing it to a control
    // of another window brings that window forward.
    if (!widget->isActiveWindow()) {
      widget->activateWindow();
    }
    widget->setFocus(Qt::OtherFocusReason);
  }
  return previous;
}

Window* setAppWindow(Window* window) {
  State& s = state();
  Window* previous = s.appWindow;
  s.appWindow = detail::isLive(window) ? window : nullptr;
  return previous;
}

long setRuntime(int setting, long value) {
  long& slot = state().runtime[setting];
  const long previous = slot;
  slot = value;
  return previous;
}

long runtime(int setting) {
  const auto& r = state().runtime;
  const auto it = r.find(setting);
  return it == r.end() ? 0 : it->second;
}

}  // namespace tk
