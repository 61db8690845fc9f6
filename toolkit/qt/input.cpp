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
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <deque>
#include <map>
#include <memory>

#include "toolkit/qt/application.h"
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
  Key,      // a key release
  Pointer,  // mouse, wheel, enter, leave
  InputMethod,
  Queued,  // an event of the toolkit's own, queued in its turn
};

// A pointer event as its values.  Its QEventPoint shares its data with the
// pointing device's own point until Qt makes the device's next event,
// which writes its positions into it: a copy kept for later would change
// under it.  The event is made again when it is handed out, on a stand-in
// for its device (see standIn).
struct PointerValues {
  QEvent::Type type;
  QPointF position;  // in the window
  QPointF globalPosition;
  Qt::MouseButton button;
  Qt::MouseButtons buttons;
  Qt::KeyboardModifiers modifiers;
  Qt::MouseEventSource source;
  const QPointingDevice* device;
  ulong timestamp;
  bool doubleClick;  // the press Qt follows with a double click
  QPoint pixelDelta;
  QPoint angleDelta;
  Qt::ScrollPhase phase;
  bool inverted;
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
  PointerValues pointer;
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
  int qtRunsForLoop = 0;  // the loop's fetch lets Qt run
  int handing = 0;        // input events being handed out
  KeyUnderWay key;
  QTimer* handOver = nullptr;
  std::map<const QPointingDevice*, std::unique_ptr<QPointingDevice>> standIns;
};

Gate& gate() {
  static Gate g;
  return g;
}

PointerValues valuesOf(const QEvent* event) {
  PointerValues p{};
  p.type = event->type();
  if (p.type == QEvent::Leave) {
    return p;
  }
  const auto* point = static_cast<const QSinglePointEvent*>(event);
  p.position = point->position();
  p.globalPosition = point->globalPosition();
  p.button = point->button();
  p.buttons = point->buttons();
  p.modifiers = point->modifiers();
  p.device = point->pointingDevice();
  p.timestamp = point->timestamp();
  if (p.type == QEvent::Wheel) {
    const auto* wheel = static_cast<const QWheelEvent*>(event);
    p.source = wheel->source();
    p.pixelDelta = wheel->pixelDelta();
    p.angleDelta = wheel->angleDelta();
    p.phase = wheel->phase();
    p.inverted = wheel->inverted();
  } else if (p.type != QEvent::Enter) {
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    p.source = mouse->source();
    p.doubleClick = mouse->flags().testFlag(Qt::MouseEventCreatedDoubleClick);
  }
  return p;
}

// Every pointer event Qt makes, the ones it makes while handing an event
// on to a widget included, moves its device's own point to the event's
// positions; Qt reads that point as new input comes in (whether a press
// is the second of a double click).  Events handed out late are made on a
// stand-in, a device of the same kind, so that they do not move the real
// device's point back to where the pointer was.
const QPointingDevice* standIn(const QPointingDevice* device) {
  if (device == nullptr) {
    return nullptr;
  }
  auto& d = gate().standIns[device];
  if (!d) {
    d = std::make_unique<QPointingDevice>(
        device->name(), device->systemId(), device->type(),
        device->pointerType(), device->capabilities(), device->maximumPoints(),
        device->buttonCount(), device->seatName(), device->uniqueId());
  }
  return d.get();
}

// A mouse event made from its values, the mark of a double click's press
// included (Qt's widgets leave that press to the double click).
class MouseEventAgain : public QMouseEvent {
 public:
  explicit MouseEventAgain(const PointerValues& p)
      : QMouseEvent(p.type, p.position, p.position, p.globalPosition, p.button,
                    p.buttons, p.modifiers, p.source, standIn(p.device)) {
    m_doubleClick = p.doubleClick;
    setTimestamp(p.timestamp);
  }
};

std::unique_ptr<QEvent> eventOf(const PointerValues& p) {
  switch (p.type) {
    case QEvent::Leave:
      return std::make_unique<QEvent>(QEvent::Leave);
    case QEvent::Enter: {
      auto e = std::make_unique<QEnterEvent>(
          p.position, p.position, p.globalPosition, standIn(p.device));
      e->setTimestamp(p.timestamp);
      return e;
    }
    case QEvent::Wheel: {
      auto e = std::make_unique<QWheelEvent>(
          p.position, p.globalPosition, p.pixelDelta, p.angleDelta, p.buttons,
          p.modifiers, p.phase, p.inverted, p.source, standIn(p.device));
      e->setTimestamp(p.timestamp);
      return e;
    }
    default:
      return std::make_unique<MouseEventAgain>(p);
  }
}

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
      return gate().qtRunsForLoop > 0 && gate().handing == 0 &&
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
      return Kind::Key;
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
         (g.qtRunsForLoop > 0 && g.handing == 0 && queued() > 0);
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

class Handing {
 public:
  Handing() { ++gate().handing; }
  ~Handing() { --gate().handing; }
  Handing(const Handing&) = delete;
  Handing& operator=(const Handing&) = delete;
};

void handOutHeld();

// Where Qt runs for anything but the loop's fetch (an event loop of its
// own that an event handed out runs, a drag's; or Qt run outside the
// loop), held input is handed out one event each time round, so that such
// a loop gets the input it waits for and, once it has ended, leaves the
// rest to the loop.  A zero timer does it.
void armHandOver() {
  Gate& g = gate();
  if (g.handOver == nullptr) {
    g.handOver = new QTimer;
    g.handOver->setSingleShot(true);
    g.handOver->setInterval(0);
    QObject::connect(g.handOver, &QTimer::timeout, [] {
      const Gate& now = gate();
      if (!now.held.empty() && (now.handing > 0 || now.qtRunsForLoop == 0)) {
        handOutHeld();
      }
    });
  }
  if (!g.held.empty()) {
    g.handOver->start();
  }
}

void handOutNow(Kind kind, QObject* receiver, QEvent* event) {
  const Handing handing;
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
        deliverInput(pressWindow(to, popup), event);
      }
      break;
    }
    case Kind::Key:
      if (QObject* to = keyWindow(receiver)) {
        deliverInput(to, event);
      }
      break;
    case Kind::InputMethod: {
      QObject* to = QGuiApplication::focusObject();
      if (to == nullptr) {
        to = receiver;
      }
      if (to != nullptr) {
        deliverInput(to, event);
      }
      break;
    }
    case Kind::Pointer:
      if (receiver != nullptr) {
        deliverInput(receiver, event);
      }
      break;
    case Kind::Queued:
    case Kind::ShortcutCheck:
    case Kind::None:
      Q_ASSERT(false);
      break;
  }
}

void handOutHeld() {
  Gate& g = gate();
  Held h = std::move(g.held.front());
  g.held.pop_front();
  armHandOver();
  if (h.kind == Kind::Queued) {
    const QueueEvent& e = h.queued;
    enqueue(e.code, e.mp1, e.mp2, isLive(e.target) ? e.target : nullptr);
  } else {
    if (h.kind == Kind::Pointer) {
      h.event = eventOf(h.pointer);
    }
    handOutNow(h.kind, h.receiver, h.event.get());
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
      const Handing handing;
      deliverInput(pressWindow(receiver, g.key.popup), event);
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
    armHandOver();
    return true;
  }
  const Handing handing;
  deliverInput(receiver, event);
  return true;
}

void handOutInput(qint64 busyForMs) {
  const bool fair = busyForMs >= kBusyForMs;
  Gate& g = gate();
  while (!g.held.empty() && g.handing == 0) {
    const bool dry = queued() == 0;
    if (!dry && !(fair && g.held.front().after <= fetchedSoFar())) {
      return;
    }
    handOutHeld();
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
  armHandOver();
}

bool inputHeld() { return !gate().held.empty(); }

void clearInput() {
  Gate& g = gate();
  g.held.clear();
  g.key = {};
  delete g.handOver;
  g.handOver = nullptr;
  g.standIns.clear();
}

QtRunsForTheLoop::QtRunsForTheLoop() { ++gate().qtRunsForLoop; }
QtRunsForTheLoop::~QtRunsForTheLoop() { --gate().qtRunsForLoop; }

}  // namespace tk::detail
