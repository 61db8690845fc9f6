// Held copies of the window system's pointer events.
#include <QMouseEvent>
#include <QPointingDevice>

#include <map>

#include "toolkit/qt/heldevents.h"

namespace tk::detail {
namespace {

std::map<const QPointingDevice*, std::unique_ptr<QPointingDevice>>& standIns() {
  static std::map<const QPointingDevice*, std::unique_ptr<QPointingDevice>> d;
  return d;
}

// Every pointer event Qt makes, the ones it makes while handing an event
// on to a widget included, moves its device's own point to the event's
// positions; Qt reads that point as new input comes in (whether a press
// is the second of a double click).  Events made again for late delivery
// are made on a stand-in, a device of the same kind, so that they do not
// move the real device's point back to where the pointer was.
const QPointingDevice* standIn(const QPointingDevice* device) {
  if (device == nullptr) {
    return nullptr;
  }
  auto& d = standIns()[device];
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

}  // namespace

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

void forgetStandIns() { standIns().clear(); }

}  // namespace tk::detail
