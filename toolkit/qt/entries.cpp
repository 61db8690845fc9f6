// What the trace and the control channel learn from the program and the
// loop: the names of the controls, each entry written, the event fetched
// last; and their start at the command line's asking.
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "toolkit/codes.h"
#include "toolkit/logview.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/scripting.h"
#include "toolkit/qt/text.h"
#include "toolkit/qt/window.h"
#include "toolkit/scripting.h"

namespace tk {
namespace {

// Keeps what the loop and the log report, for the trace and the control channel to read.
// noteFetched stores each event as it is fetched, and noteEntry reads that event's code to decide
// what an entry says about focus and the active dialog, so the fetch has to be noted before its
// entries. Both do nothing while neither tracing nor control is on.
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
  // Returns a view into the caller's text, with spaces alone removed: "  OK " has its first letter
  // at 2 and its last at 3, so 2 characters remain.
  return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

// The entry's line as the log view shows it: its last line, which the
// program reads as beginning after a line separator, too.
std::string lastLine(const MultiLineEdit* log) {
  const auto* view = qobject_cast<const QPlainTextEdit*>(widgetOf(log));
  if (view == nullptr) {
    return {};
  }
  const QString block = view->document()->lastBlock().text();
  // With no separator lastIndexOf gives -1, so the slice starts at 0 and takes the whole block.
  return detail::fromQt(
      block.sliced(block.lastIndexOf(QChar::LineSeparator) + 1));
}

template <typename Visit>
void walk(Window* window, const Visit& visit) {
  visit(window);
  for (Window* child : window->impl().children) {
    walk(child, visit);
  }
}

}  // namespace

void nameControls(Labeller labelOf) {
  // A labeller given while scripting is off is dropped, and nameOf then falls back to class names.
  if (state().on) {
    state().labelOf = std::move(labelOf);
  }
}

void noteEntry(long number, std::string_view label, const Window* target,
               std::string_view event, const MultiLineEdit* log) {
  State& s = state();
  if (!s.on) {
    return;
  }
  detail::Entries& e = s.entries;
  e.last = number;
  const std::string_view name = trimmed(label);
  switch (s.fetched.code) {
    case ev::SetInputFocus:
      e.holder = name;
      break;
    case ev::KillInputFocus:
      // Cleared only while this control is still the holder: if B's gain is logged before A's
      // loss, B stays.
      if (e.holder == name) {
        e.holder.clear();
      }
      break;
    case ev::SetDisplayFocus:
    case ev::KillDisplayFocus:
      if (target != nullptr && target->isDerivedFrom("Dialog")) {
        e.active = s.fetched.code == ev::SetDisplayFocus;
      }
      break;
    default:
      break;
  }
  if (detail::tracing()) {
    detail::traceEntry(number, lastLine(log), label, target, event);
  }
}

namespace detail {

void scriptingChanged() {
  State& s = state();
  const bool was = s.on;
  s.on = tracing() || controlOpen();
  if (s.on && !was) {
    // Reset only on going from off to on, so opening the second channel while the first runs keeps
    // what was gathered.
    s.entries = Entries{};
  }
}

std::string startScripting(const std::string& trace,
                           const std::string& control) {
  std::string refused;
  if (!trace.empty()) {
    refused = openTrace(trace);
  }
  // A refused trace keeps the control channel from being opened; an empty result means nothing was
  // refused.
  if (refused.empty() && !control.empty()) {
    refused = openControl(control);
  }
  return refused;
}

const Entries& entries() { return state().entries; }

const Fetched& fetched() { return state().fetched; }

void noteFetched(long code, long mp1, long mp2, const Window* target,
                 std::uint32_t note) {
  State& s = state();
  if (!s.on) {
    return;
  }
  const char* ended = nullptr;
  if (code == ev::Keyboard && mp1 == key::Escape) {
    ended = "Escape";
  } else if (code == ev::Escape) {
    ended = isControlPort(target) ? "quit" : "close";
  }
  // Replaced as a whole, so an ending noted for an earlier event doesn't carry over, and stored
  // before the trace is told.
  s.fetched = {code, mp1, mp2, ended};
  if (tracing()) {
    traceFetched(note);
  }
}

std::string nameOf(const Window* window) {
  if (window == nullptr) {
    return {};
  }
  const Labeller& labelOf = state().labelOf;
  return labelOf ? std::string(trimmed(labelOf(window))) : window->className();
}

Window* controlNamed(std::string_view name) {
  Window* found = nullptr;
  const std::string_view wanted = trimmed(name);
  // The walk doesn't stop at a match, so of several controls with the same name the last visited
  // is returned. A blank name matches none.
  walk(desktop(), [&](Window* w) {
    if (w != desktop() && !wanted.empty() && nameOf(w) == wanted) {
      found = w;
    }
  });
  return found;
}

}  // namespace detail
}  // namespace tk
