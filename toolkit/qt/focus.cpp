// The input focus and the application window.
#include <QApplication>
#include <QWidget>

#include "toolkit/application.h"
#include "toolkit/qt/focus.h"
#include "toolkit/qt/lifetime.h"

namespace tk {
namespace {

struct Focus {
  Window* appWindow = nullptr;
};

Focus& focus() {
  static Focus f;
  return f;
}

}  // namespace

namespace detail {

Window* appWindow() { return focus().appWindow; }

void forgetFocus(const Window* window) {
  Focus& f = focus();
  if (f.appWindow == window) {
    f.appWindow = nullptr;
  }
}

}  // namespace detail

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
  Focus& f = focus();
  Window* previous = f.appWindow;
  f.appWindow = detail::isLive(window) ? window : nullptr;
  return previous;
}

}  // namespace tk
