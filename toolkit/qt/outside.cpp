// The application window destroyed from outside.  Qt's X11 platform keeps
// a widget whose X window another client destroyed, shown and active as
// far as it knows, and gets no more events for it: the bench would run on
// with no window.  The DestroyNotify the X server sends for it ends the
// run instead, with a line on standard error and status 1.
#include "toolkit/qt/outside.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "toolkit/qt/focus.h"
#include "toolkit/qt/lifetime.h"

namespace tk::detail {
namespace {

bool destroyedFromOutside = false;

class DestroyWatch final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message,
                         qintptr* /*result*/) override {
    if (type != "xcb_generic_event_t") {
      return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) {
      return false;
    }
    const auto* destroyed =
        static_cast<const xcb_destroy_notify_event_t*>(message);
    // The window of a live application window: the bench destroys its own
    // only after forgetting it.
    const QWidget* w = widgetOf(appWindow());
    if (w == nullptr || w->internalWinId() == 0 ||
        destroyed->window != static_cast<xcb_window_t>(w->internalWinId())) {
      return false;
    }
    destroyedFromOutside = true;
    std::fprintf(stderr,
                 "%s: the window (X window 0x%lx) was destroyed by another "
                 "program: the run ends\n",
                 program_invocation_name,
                 static_cast<unsigned long>(destroyed->window));
    std::exit(1);
  }
};

}  // namespace

void watchForDestroyedWindow(QCoreApplication* application) {
  if (QGuiApplication::platformName() != "xcb") {
    return;
  }
  static DestroyWatch watch;
  application->installNativeEventFilter(&watch);
}

bool windowDestroyedFromOutside() { return destroyedFromOutside; }

}  // namespace tk::detail
