// Input in step with the loop: when the window system's keys, clicks and
// wheel turns reach the program's widgets.
//
// The rule.  An input event for the program's windows (popups included)
// reaches its widgets only when the loop is ready for it: one input event
// at a time, and only once the application queue has run dry, so that
// everything the one before caused (its focus changes, the push button's
// activation and the focus that moves, the entries of all of them) has
// been dispatched and logged.  A key goes to the control that holds the
// focus when it is handed out, not when it was typed, so keys typed ahead
// go where the earlier ones sent the focus.  Why: Qt hands each event to
// its widget the moment it arrives, while what the event causes waits in
// the application queue; without the rule a fast typist's text lands
// before the entries of the Tab typed before it, and a Tab after Return
// leaves from the button instead of from the field the button chose.
//
// Fairness: handlers that keep the queue full for ever (two focus handlers
// sending the focus back and forth) must not shut input out, Escape least
// of all.  Once the queue has not run dry for kBusyForMs, the next input
// event is handed out as soon as everything queued before it has been
// fetched.
//
// What is input from the window system: the spontaneous key, pointer and
// wheel events Qt sends to the widgets' native windows (QWidgetWindow),
// and the input method's text, which the platform sends to the focus
// object, while the loop lets Qt run.  Events sent to a widget directly
// (QApplication::sendEvent, QTest on a widget) and events a filter sends on
// again are not input from the window system: they go through at once.
// Held input waits here, in order, as copies.  Input that arrives while
// an event is being handed out (into a drag's own event loop, a modal
// menu's) or while Qt runs outside the loop goes through, unless input
// is still held: then it waits behind that.
//
// A key press that starts while a popup is open is the popup's: where the
// popup closes on the press's shortcut check (the combo box's list does,
// on Escape for one) the press itself still goes to the popup's window,
// as on X11, where the popup's window has the keyboard, and not to the
// control below it (under sway, Qt's Wayland platform hands a popup's keys
// to the window below it: the Escape that closed the list ended the run).
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <deque>
#include <memory>

#include "toolkit/qt/application.h"
#include "toolkit/qt/heldevents.h"
#include "toolkit/qt/input.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/queue.h"

// QtGui's own shortcut check for a key press, as QtTest uses it: the
// ShortcutOverride to the receiver, then the application's shortcuts.
// True when a shortcut took the key.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp,
                                               int k,
                                               Qt::KeyboardModifiers mods,
                                               const QString& text,
                                               bool autorep, ushort count);

namespace tk::detail {
namespace {

enum class Kind {
  None,
  ShortcutCheck,  // the ShortcutOverride that goes before a key press
  KeyPress,
  KeyRelease,
  Pointer,  // mouse, wheel, enter, leave
  InputMethod,
  Queued,  // an event of the toolkit's own, queued in its turn
};

// An application queue event that keeps its place among the input.
struct QueueEvent {
  long code;
  long mp1;
  long mp2;
  Window* target;
};

struct Held {
  Kind kind;
  QPointer<QObject> receiver;
  std::unique_ptr<QEvent> event;  // any but a pointer event: its copy
  PointerValues pointer;          // a pointer event: its values
  std::size_t after;  // handed out once this many events have been fetched
  QueueEvent queued;  // for Kind::Queued
};

// The key press whose shortcut check went through: the press follows at
// once, and goes through with it.
struct KeyUnderWay {
  bool open = false;
  ulong timestamp = 0;
  int key = 0;
  QPointer<QWidget> popup;  // open when the check started
};

struct Gate {
  std::deque<Held> held;
  int delivering = 0;  // input events being delivered
  KeyUnderWay key;
  QTimer* outsideFetch = nullptr;
};

// At namespace scope, so that reaching it on every event costs no
// initialisation check.
Gate theGate;

Gate& gate() { return theGate; }

bool isWidgetWindow(const QObject* receiver) {
  return receiver->isWindowType() && receiver->inherits("QWidgetWindow");
}

Kind kindOf(const QObject* receiver, const QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::Enter:
    case QEvent::Leave:
      break;
    case QEvent::InputMethod:
      // The platform's input method sends its text to the focus object
      // while Qt takes in the window system's events.
      return QtRunsForTheLoop::now() && gate().delivering == 0 &&
                     receiver->isWidgetType()
                 ? Kind::InputMethod
                 : Kind::None;
    default:
      return Kind::None;
  }
  if (!event->spontaneous() || !isWidgetWindow(receiver)) {
    return Kind::None;
  }
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      return Kind::ShortcutCheck;
    case QEvent::KeyPress:
      return Kind::KeyPress;
    case QEvent::KeyRelease:
      return Kind::KeyRelease;
    default:
      return Kind::Pointer;
  }
}

// Whether input that arrives now waits: behind input still held, or
// while the loop lets Qt run with no input being handed out and the queue
// not yet dry.
bool mustWait() {
  const Gate& g = gate();
  return !g.held.empty() ||
         (QtRunsForTheLoop::now() && g.delivering == 0 && queued() > 0);
}

// The window a key goes to when it is handed out: the open popup's, else
// that of the control holding the focus, else the one it was typed into
// while that one lives (none when it has gone too).
QObject* keyWindow(QObject* typedInto) {
  QWidget* to = QApplication::activePopupWidget();
  if (to == nullptr && QApplication::focusWidget() != nullptr) {
    to = QApplication::focusWidget()->window();
  }
  QWindow* window = to != nullptr ? to->windowHandle() : nullptr;
  return window != nullptr ? window : typedInto;
}

// A key press whose shortcut check closed the popup it started in goes to
// that popup's window.
QObject* pressWindow(QObject* to, const QPointer<QWidget>& popup) {
  if (popup != nullptr && QApplication::activePopupWidget() != popup &&
      popup->windowHandle() != nullptr) {
    return popup->windowHandle();
  }
  return to;
}

// While it lives, an input event is being delivered: input that arrives
// meanwhile (into a drag's own event loop, a modal menu's) goes through.
class DeliveringInput {
 public:
  DeliveringInput() { ++gate().delivering; }
  ~DeliveringInput() { --gate().delivering; }
  DeliveringInput(const DeliveringInput&) = delete;
  DeliveringInput& operator=(const DeliveringInput&) = delete;
};

void handOutOldest();

// Where Qt runs for anything but the loop's fetch (an event loop of its
// own that an event handed out runs, a drag's; or Qt run outside the
// loop), held input is handed out one event each time round, so that such
// a loop gets the input it waits for and, once it has ended, leaves the
// rest to the loop.  A zero timer does it.
void armOutsideFetch() {
  Gate& g = gate();
  if (g.outsideFetch == nullptr) {
    g.outsideFetch = new QTimer;
    g.outsideFetch->setSingleShot(true);
    g.outsideFetch->setInterval(0);
    QObject::connect(g.outsideFetch, &QTimer::timeout, [] {
      const Gate& now = gate();
      if (!now.held.empty() &&
          (now.delivering > 0 || !QtRunsForTheLoop::now())) {
        handOutOldest();
      }
    });
  }
  if (!g.held.empty()) {
    g.outsideFetch->start();
  }
}

// Delivers input to where it goes now, not to where it was typed: a key
// to the popup or the focus holder's window, its press after its shortcut
// check; the input method's text to the focus object.
void deliverWhereItGoesNow(Kind kind, QObject* receiver, QEvent* event) {
  const DeliveringInput delivering;
  switch (kind) {
    case Kind::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      QObject* to = keyWindow(receiver);
      if (to == nullptr) {
        break;
      }
      const QPointer<QWidget> popup = QApplication::activePopupWidget();
      if (!qt_sendShortcutOverrideEvent(
              to, key->timestamp(), key->key(), key->modifiers(), key->text(),
              key->isAutoRepeat(), static_cast<ushort>(key->count()))) {
        sendPastGate(pressWindow(to, popup), event);
      }
      break;
    }
    case Kind::KeyRelease:
      if (QObject* to = keyWindow(receiver)) {
        sendPastGate(to, event);
      }
      break;
    case Kind::InputMethod: {
      QObject* to = QGuiApplication::focusObject();
      if (to == nullptr) {
        to = receiver;
      }
      if (to != nullptr) {
        sendPastGate(to, event);
      }
      break;
    }
    case Kind::Pointer:
      if (receiver != nullptr) {
        sendPastGate(receiver, event);
      }
      break;
    case Kind::Queued:
    case Kind::ShortcutCheck:
    case Kind::None:
      Q_ASSERT(false);
      break;
  }
}

// Hands out the oldest held event: delivers it, or queues it when it is
// the toolkit's own.
void handOutOldest() {
  Gate& g = gate();
  Held h = std::move(g.held.front());
  g.held.pop_front();
  armOutsideFetch();
  if (h.kind == Kind::Queued) {
    const QueueEvent& e = h.queued;
    enqueue(e.code, e.mp1, e.mp2, isLive(e.target) ? e.target : nullptr);
  } else {
    if (h.kind == Kind::Pointer) {
      h.event = eventOf(h.pointer);
    }
    deliverWhereItGoesNow(h.kind, h.receiver, h.event.get());
  }
  // The next one waits at least for what this one caused.
  if (!g.held.empty() && g.held.front().after < queuedSoFar()) {
    g.held.front().after = queuedSoFar();
  }
}

}  // namespace

bool gateInput(QObject* receiver, QEvent* event) {
  const Kind kind = kindOf(receiver, event);
  if (kind == Kind::None) {
    return false;
  }
  Gate& g = gate();
  if (kind == Kind::ShortcutCheck) {
    if (mustWait()) {
      // The press that follows waits, and is checked when handed out; the
      // window "overrides" the check here so that Qt tries no shortcut
      // now.
      event->accept();
      g.key.open = false;
      return true;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    g.key = {true, key->timestamp(), key->key(),
             QApplication::activePopupWidget()};
    return false;
  }
  if (kind == Kind::KeyPress && g.key.open) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->timestamp() == g.key.timestamp && key->key() == g.key.key) {
      g.key.open = false;
      const DeliveringInput delivering;
      sendPastGate(pressWindow(receiver, g.key.popup), event);
      return true;
    }
  }
  if (mustWait()) {
    Held h{kind, receiver, nullptr, {}, queuedSoFar(), {}};
    if (kind == Kind::Pointer) {
      h.pointer = valuesOf(event);
    } else {
      h.event.reset(event->clone());
    }
    g.held.push_back(std::move(h));
    armOutsideFetch();
    return true;
  }
  const DeliveringInput delivering;
  sendPastGate(receiver, event);
  return true;
}

void handOutDueInput(qint64 busyForMs) {
  const bool fair = busyForMs >= kBusyForMs;
  Gate& g = gate();
  while (!g.held.empty() && g.delivering == 0) {
    const bool dry = queued() == 0;
    if (!dry && !(fair && g.held.front().after <= fetchedSoFar())) {
      return;
    }
    handOutOldest();
  }
}

void enqueueAfterInput(long code, long mp1, long mp2, Window* target) {
  Gate& g = gate();
  if (g.held.empty()) {
    enqueue(code, mp1, mp2, target);
    return;
  }
  Held h{Kind::Queued, nullptr, nullptr, {}, queuedSoFar(), {}};
  h.queued = {code, mp1, mp2, target};
  g.held.push_back(std::move(h));
  armOutsideFetch();
}

bool inputHeld() { return !gate().held.empty(); }

void clearInput() {
  Gate& g = gate();
  g.held.clear();
  g.key = {};
  delete g.outsideFetch;
  g.outsideFetch = nullptr;
  forgetStandIns();
}

}  // namespace tk::detail
