// The entries' record: the last entry, the focus holder and the active
// window as the entries tell them, the event the loop fetched last, and
// the names the program gives its controls.
#include "toolkit/scripting/record.h"

#include <utility>
#include <vector>

#include "toolkit/codes.h"
#include "toolkit/qt/opened.h"
#include "toolkit/qt/window.h"
#include "toolkit/scriptable.h"

namespace tk {
namespace {

struct State {
  bool on = false;  // tracing or controlled
  Labeller labelOf;
  detail::Entries entries;
  detail::Fetched fetched;
};

State& state() {
  static State s;
  return s;
}

std::string_view trimmed(std::string_view text) {
  const auto from = text.find_first_not_of(' ');
  if (from == std::string_view::npos) {
    return {};
  }
  return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

template <typename Visit>
void walk(Window* window, const Visit& visit) {
  visit(window);
  for (Window* child : window->impl().children) {
    walk(child, visit);
  }
}

// A control's name by the program's label alone.
std::string labelled(const Window* window) {
  const Labeller& labelOf = state().labelOf;
  return labelOf ? std::string(trimmed(labelOf(window))) : window->className();
}

}  // namespace

void nameControls(Labeller labelOf) {
  if (state().on) {
    state().labelOf = std::move(labelOf);
  }
}

namespace detail {

const Entries& entries() { return state().entries; }

const Fetched& fetched() { return state().fetched; }

bool recording() { return state().on; }

void setRecording(bool on) {
  State& s = state();
  if (on && !s.on) {
    s.entries = Entries{};
  }
  s.on = on;
}

void recordFetched(long code, long mp1, long mp2, bool toControl) {
  const char* ended = nullptr;
  if (code == ev::Keyboard && mp1 == key::Escape) {
    ended = "Escape";
  } else if (code == ev::Escape) {
    ended = toControl ? "quit" : "close";
  }
  state().fetched = {code, mp1, mp2, ended};
}

void recordEntry(long number, std::string_view label, const Window* target) {
  State& s = state();
  Entries& e = s.entries;
  e.last = number;
  const LoggedKind* kind = loggedKind(s.fetched.code);
  if (kind == nullptr) {
    return;
  }
  // By the name the channel knows it by: an opened window's field is
  // logged under its class, as any control the program gave no label.
  const std::string name =
      target != nullptr ? nameOf(target) : std::string(trimmed(label));
  if (kind->focus == LoggedKind::Input) {
    if (kind->gained) {
      e.holder = name;
    } else if (e.holder == name) {
      e.holder.clear();
    }
  } else if (kind->focus == LoggedKind::Display && target != nullptr &&
             target->isDerivedFrom("Dialog") && !isOpened(target)) {
    // The bench's own window; the windows opened for a script have their
    // entries, and their focus, but are not the window.
    e.active = kind->gained;
  }
}

std::string nameOf(const Window* window) {
  if (window == nullptr) {
    return {};
  }
  if (std::string opened = openedName(window); !opened.empty()) {
    return opened;
  }
  std::string name = labelled(window);
  // A container that shares its label with another control (the combo
  // box's static, labelled Static like the static): named by what it
  // holds, so that each control has a name of its own.
  const std::vector<Window*>& held = window->impl().children;
  if (held.empty() || window->isDerivedFrom("Dialog") ||
      window->isDerivedFrom("DrawingArea")) {
    return name;
  }
  bool shared = false;
  walk(desktop(), [&](Window* w) {
    shared = shared || (w != window && w != desktop() && labelled(w) == name);
  });
  return shared ? labelled(held.front()) + ".container" : name;
}

Window* controlNamed(std::string_view name) {
  const std::string_view wanted = trimmed(name);
  if (Window* opened = openedNamed(wanted)) {
    return opened;
  }
  Window* found = nullptr;
  walk(desktop(), [&](Window* w) {
    if (w != desktop() && !wanted.empty() && nameOf(w) == wanted) {
      found = w;
    }
  });
  return found;
}

}  // namespace detail
}  // namespace tk
