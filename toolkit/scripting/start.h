// The start of the trace and the control channel, and what ties them to
// the core: the queue's observer and the entries the program tells.
#pragma once

#include <string>

namespace tk::detail {

// With the application object made: the trace to `trace` ("-" for standard
// output) and the control channel at `control`, each when not empty, and
// the layers watched when `layers`.  Returns why the trace or the control
// channel could not be had, empty when both could.
std::string startScripting(const std::string& trace, const std::string& control,
                           bool layers = false);
// The trace, the control channel or the layers started or stopped: while
// one runs the entries' record is kept and the queue watched.
void scriptingChanged();

}  // namespace tk::detail
