// The signals that end a run, for the trace and the control channel: each
// gets to finish its work before the process ends as the signal would have
// ended it.
#pragma once

namespace tk::detail {

// SIGTERM, SIGINT and SIGHUP (unless ignored at start) end the run: the
// loop, woken by the signal, calls each `ending` given (once however often
// given, in the order first given) with the signal, then the process ends
// as the signal would have ended it.
void endOnSignals(void (*ending)(int signal));
// At an exit: a signal caught that the loop has not taken yet ends the
// process now, as above.
void endIfSignalled();

}  // namespace tk::detail
