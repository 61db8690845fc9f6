// The push button: a click, Space, Return or Enter activates it.
#include <QPushButton>

#include "toolkit/codes.h"
#include "toolkit/controls.h"
#include "toolkit/qt/capture.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/text.h"
#include "toolkit/qt/window.h"

namespace tk {

const ClassInfo& PushButton::classInfo() const {
  static const ClassInfo info{"PushButton", &Window::classInfo()};
  return info;
}

void PushButton::createNative() {
  auto* w = new QPushButton(detail::toQt(caption), widgetOf(parent()));
  // Return and Enter press the focused button, as Space does; outside a
  // QDialog Qt leaves them to the window.
  w->setAutoDefault(true);
  detail::captureClicks(w, this);
  impl().widget = w;
}

void PushButton::dispatch(long code, long mp1, long mp2) {
  if (code == ev::Activate) {
    if (activate) {
      activate(mp1, mp2, this);
    }
    return;
  }
  Window::dispatch(code, mp1, mp2);
}

}  // namespace tk
