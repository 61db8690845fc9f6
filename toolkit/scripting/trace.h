// The trace writer: one JSON record per line about the run, each log entry
// and its end, to a file, standard output or a descriptor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class QEvent;

namespace tk {
class MultiLineEdit;
class Window;
}  // namespace tk

namespace tk::detail {

// Opens `file` for the trace ("-": standard output); the error, or empty.
// The last record is written when the process ends, however it ends.
std::string openTrace(const std::string& file);
// Traces to a descriptor the caller keeps open (tests).
void traceTo(int fd);
// Writes the last record with this exit status and stops; what the
// reader has not taken yet is written out first, while it keeps reading.
void endTrace(int status);
bool tracing();
// Writes the first record now if it is still to come.
void settleTrace();
// Every record written so far, while the control channel is open (for
// subscribe all).
std::string_view traceSoFar();
// A record of another kind (the layers'), a JSON object without its line
// feed; one that comes before the first record waits for it.
void traceRecord(std::string record);
// The trace's clock: microseconds since the bench started, monotonic.
long long traceClock();

// An event came into the queue as its `serial`th: the trace notes when,
// and for a change of input focus the reason and the other holder Qt gave
// (`from` is the Qt event it came from).
void traceQueued(std::size_t serial, long code, const Window* target,
                 const QEvent* from);
// The loop fetched the event of that serial.
void traceFetched(std::size_t serial);
// An entry for the trace, for the last event fetched, just written into
// the log view `log`.
void traceEntry(long number, std::string_view label, const Window* target,
                std::string_view event, const MultiLineEdit* log);

}  // namespace tk::detail
