// The entries' record: what the program's entries and the loop tell the
// trace and the control channel, and the controls by the names the
// entries give them.
#pragma once

#include <string>
#include <string_view>

namespace tk {
class Window;
}  // namespace tk

namespace tk::detail {

// What the entries so far tell.  `holder` is the control the log says has
// the input focus: that of the last "Set  Input" entry, until its own
// "Kill Input".  It is not Qt's focus widget, on purpose: Qt moves that at
// once, before the loop has fetched and logged the focus events, and so
// runs ahead of the log; a command of the control channel waits in the
// queue behind those events and answers with what the log shows by then.
struct Entries {
  long last = 0;        // the number of the last entry
  std::string holder;   // the control holding the input focus, by name
  bool active = false;  // whether the window is the active window
};
const Entries& entries();
// The event the loop fetched last, and how it ended the loop if it did:
// "Escape", "close" (a 27 posted by a close request or anyone else), or
// "quit" (the control channel's); none otherwise.
struct Fetched {
  long code = 0;
  long mp1 = 0;
  long mp2 = 0;
  const char* ended = nullptr;
};
const Fetched& fetched();

// Whether the record is kept: while the trace or the control channel
// runs.  Kept again, it starts from no entries.
bool recording();
void setRecording(bool on);
// The loop fetched this event; `toControl`: addressed to the control
// channel's own window.
void recordFetched(long code, long mp1, long mp2, bool toControl);
// An entry with this number and source label, for the event the loop
// fetched last, addressed to `target`.
void recordEntry(long number, std::string_view label, const Window* target);

// A control's name: its source label, trimmed ("Sle1", "MultiLineEd"),
// or its class name when the program gave no labels; empty for none.
std::string nameOf(const Window* window);
// The control of that name; of two that share it, the one made last.
Window* controlNamed(std::string_view name);

}  // namespace tk::detail
