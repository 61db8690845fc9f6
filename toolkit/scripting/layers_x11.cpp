// --layers on X11: the bench's own FocusIn and FocusOut, seen through a
// native event filter on Qt's xcb connection, the server's input focus
// after each (GetInputFocus, one round trip), and each change of the
// window manager's _NET_ACTIVE_WINDOW, whose PropertyNotify Qt already
// selects on the root window.  The filter only watches: every event goes
// on to Qt.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "toolkit/scripting/watchlayers.h"

namespace tk::detail {
namespace {

const char* modeName(std::uint8_t mode) {
  switch (mode) {
    case XCB_NOTIFY_MODE_NORMAL:
      return "Normal";
    case XCB_NOTIFY_MODE_GRAB:
      return "Grab";
    case XCB_NOTIFY_MODE_UNGRAB:
      return "Ungrab";
    case XCB_NOTIFY_MODE_WHILE_GRABBED:
      return "WhileGrabbed";
    default:
      return "?";
  }
}

const char* detailName(std::uint8_t detail) {
  static const char* const names[] = {
      "Ancestor",         "Virtual", "Inferior",    "Nonlinear",
      "NonlinearVirtual", "Pointer", "PointerRoot", "None"};
  return detail < std::size(names) ? names[detail] : "?";
}

std::string hex(xcb_window_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", id);
  return text;
}

// The names of the bench's windows seen so far, by id: a popup's window
// may be gone by the time its FocusOut comes.
std::map<xcb_window_t, std::string>& named() {
  static std::map<xcb_window_t, std::string> names;
  return names;
}

// The bench's name for its window with this id; empty for none of its.
std::string ourWindow(xcb_window_t id) {
  for (const QWindow* w : QGuiApplication::allWindows()) {
    if (w->handle() != nullptr && w->winId() == id) {
      return named()[id] = windowName(w);
    }
  }
  const auto known = named().find(id);
  return known != named().end() ? known->second : std::string();
}

struct Seen {
  Holder holder;
  std::string name;
};

Seen seen(xcb_window_t id) {
  if (id == XCB_NONE) {
    return {Holder::None, "none"};
  }
  std::string name = ourWindow(id);
  if (!name.empty()) {
    return {Holder::Ours, std::move(name)};
  }
  return {Holder::Foreign, "foreign"};
}

class X11Layers final : public QAbstractNativeEventFilter {
 public:
  X11Layers(xcb_connection_t* connection, xcb_window_t root,
            xcb_atom_t activeAtom)
      : connection_(connection), root_(root), activeAtom_(activeAtom) {}

  bool nativeEventFilter(const QByteArray& type, void* message,
                         qintptr* /*result*/) override {
    if (type != "xcb_generic_event_t") {
      return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_FOCUS_IN:
      case XCB_FOCUS_OUT:
        focusEvent(reinterpret_cast<const xcb_focus_in_event_t*>(event),
                   (event->response_type & 0x7f) == XCB_FOCUS_IN);
        break;
      case XCB_PROPERTY_NOTIFY: {
        const auto* p =
            reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (p->window == root_ && p->atom == activeAtom_) {
          activeWindow();
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

  // The server's input focus, as it is now.
  void inputFocus() {
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(
        connection_, xcb_get_input_focus(connection_), nullptr);
    if (reply == nullptr) {
      return;
    }
    const xcb_window_t focus = reply->focus;
    std::free(reply);
    LayerRecord r;
    r.layer = "x";
    r.event = "InputFocus";
    Seen s{Holder::PointerRoot, "PointerRoot"};
    if (focus != XCB_INPUT_FOCUS_POINTER_ROOT) {
      s = seen(focus);
      r.id = focus != XCB_NONE ? hex(focus) : std::string();
    }
    r.window = s.name;
    noteLayer(r);
    noteKeyboard(s.holder, s.name);
  }

  // The window manager's active window, as it is now.
  void activeWindow() {
    if (activeAtom_ == XCB_NONE) {
      return;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, root_, activeAtom_, XCB_ATOM_WINDOW, 0,
                         1),
        nullptr);
    if (reply == nullptr) {
      return;
    }
    xcb_window_t active = XCB_NONE;
    if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
      active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    const Seen s = seen(active);
    if (s.holder == last_.holder && s.name == last_.name && active == lastId_) {
      return;  // the property rewritten with the same window
    }
    last_ = s;
    lastId_ = active;
    LayerRecord r;
    r.layer = "wm";
    r.event = "ActiveWindow";
    r.window = s.name;
    r.id = active != XCB_NONE ? hex(active) : std::string();
    noteLayer(r);
    noteWindowManager(s.holder, s.name);
  }

 private:
  void focusEvent(const xcb_focus_in_event_t* e, bool in) {
    LayerRecord r;
    r.layer = "x";
    r.event = in ? "FocusIn" : "FocusOut";
    r.window = ourWindow(e->event);
    if (r.window.empty()) {
      r.window = "window";
    }
    r.id = hex(e->event);
    r.mode = modeName(e->mode);
    r.detail = detailName(e->detail);
    r.sequence = e->sequence;
    noteLayer(r);
    inputFocus();
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_atom_t activeAtom_;
  Seen last_{Holder::Unknown, ""};
  xcb_window_t lastId_ = XCB_NONE;
};

std::unique_ptr<X11Layers> filter;

}  // namespace

bool watchX11(std::string& why) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) {
    why = "Qt's X11 platform gives no xcb connection";
    return false;
  }
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
  // The bench runs on one screen: the first.
  const xcb_window_t root = screen.data->root;
  static const char name[] = "_NET_ACTIVE_WINDOW";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof name - 1, name),
      nullptr);
  const xcb_atom_t active = atom != nullptr ? atom->atom : XCB_NONE;
  std::free(atom);
  filter = std::make_unique<X11Layers>(connection, root, active);
  qApp->installNativeEventFilter(filter.get());
  qAddPostRoutine([] {
    if (filter) {
      qApp->removeNativeEventFilter(filter.get());
      filter.reset();
    }
  });
  filter->inputFocus();
  filter->activeWindow();
  return true;
}

}  // namespace tk::detail
