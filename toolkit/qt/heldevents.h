// Held copies of the window system's pointer events: kept as their values,
// made again as events when they are handed out.
#pragma once

#include <QEvent>
#include <QPoint>
#include <QPointF>

#include <memory>

class QPointingDevice;

namespace tk::detail {

// A pointer event (mouse, wheel, enter, leave) as its values.  Its
// QEventPoint shares its data with the pointing device's own point until
// Qt makes the device's next event, which writes its positions into it: a
// copy of the event kept for later would change under it.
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

PointerValues valuesOf(const QEvent* event);
// The event made again from its values, on a stand-in for its device.
std::unique_ptr<QEvent> eventOf(const PointerValues& p);
// Deletes the stand-ins, with the application.
void forgetStandIns();

}  // namespace tk::detail
