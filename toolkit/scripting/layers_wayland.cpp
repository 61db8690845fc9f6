// --layers on Wayland: the compositor's keyboard focus as the bench's own
// wl_keyboard sees it.  The bench binds a wl_seat of its own on Qt's
// connection and on the queue Qt dispatches on the main thread (the
// display's default one), so that enter and leave come in protocol order
// with Qt's own events, with their serials.  The toplevel's activated
// state is Qt's, which follows it for toplevels.  Built as a module of its
// own (waylandmodule.h): it reports through the program's functions it is
// handed.
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>

#include <unistd.h>

#include <string>

#include "toolkit/scripting/waylandmodule.h"

namespace tk::detail {
namespace {

struct Wayland {
  const WaylandHost* host = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
};

Wayland& wayland() {
  static Wayland w;
  return w;
}

// The bench's window whose surface this is; none.
const QWindow* ourWindow(wl_surface* surface) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (surface == nullptr || native == nullptr) {
    return nullptr;
  }
  for (QWindow* w : QGuiApplication::allWindows()) {
    if (w->handle() != nullptr &&
        native->nativeResourceForWindow("surface", w) == surface) {
      return w;
    }
  }
  return nullptr;
}

void note(const char* event, std::uint32_t serial, wl_surface* surface) {
  // None once the watch has ended, at the application's end.
  const WaylandHost* host = wayland().host;
  if (host == nullptr) {
    return;
  }
  const QWindow* w = ourWindow(surface);
  LayerRecord r;
  r.layer = "wayland";
  r.event = event;
  r.window = w != nullptr ? host->windowName(w) : "window";
  if (surface != nullptr) {
    r.id =
        std::to_string(wl_proxy_get_id(reinterpret_cast<wl_proxy*>(surface)));
  }
  r.serial = serial;
  host->noteLayer(r);
  // After a leave the compositor does not say who has the keyboard.
  if (std::string_view(event) == "enter") {
    host->noteKeyboard(Holder::Ours, r.window);
  } else {
    host->noteKeyboard(Holder::Foreign, {});
  }
}

void keymap(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*format*/,
            int fd, std::uint32_t /*size*/) {
  ::close(fd);  // Qt reads the keymap from its own keyboard
}

void enter(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t serial,
           wl_surface* surface, wl_array* /*keys*/) {
  note("enter", serial, surface);
}

void leave(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t serial,
           wl_surface* surface) {
  note("leave", serial, surface);
}

void key(void* /*data*/, wl_keyboard* /*keyboard*/, std::uint32_t /*serial*/,
         std::uint32_t /*time*/, std::uint32_t /*key*/,
         std::uint32_t /*state*/) {}

void modifiers(void* /*data*/, wl_keyboard* /*keyboard*/,
               std::uint32_t /*serial*/, std::uint32_t /*depressed*/,
               std::uint32_t /*latched*/, std::uint32_t /*locked*/,
               std::uint32_t /*group*/) {}

void repeatInfo(void* /*data*/, wl_keyboard* /*keyboard*/,
                std::int32_t /*rate*/, std::int32_t /*delay*/) {}

const wl_keyboard_listener kKeyboard{keymap, enter,     leave,
                                     key,    modifiers, repeatInfo};

void capabilities(void* /*data*/, wl_seat* seat, std::uint32_t caps) {
  Wayland& w = wayland();
  const bool has = (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (has && w.keyboard == nullptr) {
    w.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(w.keyboard, &kKeyboard, nullptr);
  } else if (!has && w.keyboard != nullptr) {
    wl_keyboard_release(w.keyboard);
    w.keyboard = nullptr;
    if (w.host != nullptr) {
      w.host->noteKeyboard(Holder::Unknown, {});
    }
  }
}

void seatName(void* /*data*/, wl_seat* /*seat*/, const char* /*name*/) {}

const wl_seat_listener kSeat{capabilities, seatName};

void global(void* /*data*/, wl_registry* registry, std::uint32_t name,
            const char* interface, std::uint32_t version) {
  Wayland& w = wayland();
  // The first seat: the bench's window is on it.  Version 5 at least, for
  // the release requests (sway 1.7 has 7).
  if (w.seat == nullptr && std::string_view(interface) == "wl_seat" &&
      version >= 5) {
    w.seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, 5));
    wl_seat_add_listener(w.seat, &kSeat, nullptr);
  }
}

void globalRemove(void* /*data*/, wl_registry* /*registry*/,
                  std::uint32_t /*name*/) {}

const wl_registry_listener kRegistry{global, globalRemove};

bool watch(const WaylandHost* host, std::string& why) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  auto* display = native != nullptr
                      ? static_cast<wl_display*>(
                            native->nativeResourceForIntegration("wl_display"))
                      : nullptr;
  if (display == nullptr) {
    why = "Qt's Wayland platform gives no wl_display";
    return false;
  }
  Wayland& w = wayland();
  w.host = host;
  // Its events come when Qt next dispatches: no round trip of our own
  // inside Qt's start.
  w.registry = wl_display_get_registry(display);
  wl_registry_add_listener(w.registry, &kRegistry, nullptr);
  wl_display_flush(display);
  qAddPostRoutine([] {
    Wayland& w = wayland();
    // Released, so that the compositor sends them nothing more.
    if (w.keyboard != nullptr) {
      wl_keyboard_release(w.keyboard);
    }
    if (w.seat != nullptr) {
      wl_seat_release(w.seat);
    }
    if (w.registry != nullptr) {
      wl_registry_destroy(w.registry);
    }
    w = Wayland{};
  });
  return true;
}

}  // namespace
}  // namespace tk::detail

extern "C" {
// NOLINTNEXTLINE(readability-identifier-naming): looked up by this C name
extern const tk::detail::WaylandEntries focus_bench_wayland_entries;
const tk::detail::WaylandEntries focus_bench_wayland_entries{
    &tk::detail::watch,
};
}
