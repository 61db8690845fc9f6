// The round trip with the display server.  On X, Qt's own sync() makes
// one.  Qt 6.4's Wayland platform has no sync of its own (sync() only runs
// Qt's events there): the round trip goes to the compositor on Qt's own
// wl_display, as the Wayland platform itself makes one, so that the
// events the compositor sent before it answers have been read and handed
// to Qt.  libwayland-client is no dependency of the bench's: it is found
// in the process, where Qt's Wayland platform loaded it.
#include "toolkit/qt/roundtrip.h"

#include <dlfcn.h>

#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>
#include <QCoreApplication>
#include <QGuiApplication>

struct wl_display;

namespace tk::detail {
namespace {

using Roundtrip = int (*)(wl_display*);

struct Wayland {
  wl_display* display = nullptr;
  Roundtrip roundtrip = nullptr;
};

// Qt's display and libwayland-client's round trip, once looked up.
const Wayland& wayland() {
  static const Wayland w = [] {
    Wayland found;
    if (!QGuiApplication::platformName().startsWith("wayland")) {
      return found;
    }
    QPlatformNativeInterface* native =
        QGuiApplication::platformNativeInterface();
    if (native == nullptr) {
      return found;
    }
    found.display = static_cast<wl_display*>(
        native->nativeResourceForIntegration("wl_display"));
    // Already loaded by the platform: this only finds it.
    void* library = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) {
      found.roundtrip =
          reinterpret_cast<Roundtrip>(::dlsym(library, "wl_display_roundtrip"));
    }
    if (found.display == nullptr || found.roundtrip == nullptr) {
      found = Wayland{};
    }
    return found;
  }();
  return w;
}

}  // namespace

RoundTrip roundTripReaches() {
  if (QGuiApplication::platformName() == "xcb") {
    return RoundTrip::X11;
  }
  return wayland().roundtrip != nullptr ? RoundTrip::Wayland : RoundTrip::None;
}

void catchUpWithDisplay() {
  if (QGuiApplication::instance() == nullptr) {
    return;
  }
  if (roundTripReaches() != RoundTrip::Wayland) {
    // xcb: a round trip and Qt's events on both sides of it; elsewhere
    // Qt's events only.
    QGuiApplication::sync();
    return;
  }
  const Wayland& w = wayland();
  QCoreApplication::processEvents();
  w.roundtrip(w.display);
  QCoreApplication::processEvents();
  QWindowSystemInterface::flushWindowSystemEvents();
}

}  // namespace tk::detail
