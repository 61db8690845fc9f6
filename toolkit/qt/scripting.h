// The trace and the control channel, Qt side: what start-up opens, what the
// queue tells the trace about each event, what the program's entries tell
// both, and the pieces the tests drive directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/window.h"

class QEvent;

namespace tk::detail {

// --- Start-up (entries.cpp)
// With the application object made: the trace to `trace` ("-" for standard
// output) and the control channel at `control`, each when not empty.
// Returns why one could not be had, empty when both could.
std::string startScripting(const std::string& trace,
                           const std::string& control);

// --- What the entries tell (entries.cpp)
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
// The loop fetched this event (called by the queue).
void noteFetched(long code, long mp1, long mp2, const Window* target,
                 std::uint32_t note);
// The trace or the control channel started or stopped.
void scriptingChanged();
// A control's name: its source label, trimmed ("Sle1", "MultiLineEd"),
// or its class name when the program gave no labels; empty for none.
std::string nameOf(const Window* window);
// The control of that name; of two that share it, the one made last.
Window* controlNamed(std::string_view name);

// --- The trace (trace.cpp)
// Opens `file` for the trace ("-": standard output); the error, or empty.
// The last record is written when the process ends, however it ends.
std::string openTrace(const std::string& file);
// Traces to a descriptor the caller keeps open (tests).
void traceTo(int fd);
// Writes the last record with this exit status and stops; what the
// reader has not taken yet is written out first, while it keeps reading.
void endTrace(int status);
bool tracing();
// SIGTERM, SIGINT and SIGHUP (unless ignored at start) end the trace and
// the control channel, then the process as the signal would have.
void endOnSignals();
// An event comes into the queue: its note for the trace (when it came,
// and for a change of input focus the reason and the other holder Qt
// gave), 0 when nothing is traced.  `from` is the Qt event it came from.
std::uint32_t noteQueued(long code, const Window* target, const QEvent* from);
// The loop fetched the event with this note.
void traceFetched(std::uint32_t note);
// An entry for the trace, for the last event fetched.
void traceEntry(long number, std::string_view line, std::string_view label,
                const Window* target, std::string_view event);
// Writes the first record now if it is still to come.
void settleTrace();
// Appends `text` to `out` as a JSON string: quoted, control characters
// escaped, bytes that are no UTF-8 read as U+FFFD.
void appendJson(std::string& out, std::string_view text);

// --- The control channel (control.cpp)
// Listens at `path`; the error, or empty.
std::string openControl(const std::string& path);
// Stops listening, closes every connection and removes the socket.
void closeControl();
bool controlOpen();
// Whether the window is the control channel's own (the target of its
// commands).
bool isControlPort(const Window* window);

}  // namespace tk::detail
