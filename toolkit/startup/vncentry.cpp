// The VNC module's side of the table the program looks up when it loads
// the module (vncmodule.h).
#include "toolkit/startup/startup.h"
#include "toolkit/startup/vncmodule.h"

extern "C" {
// NOLINTNEXTLINE(readability-identifier-naming): looked up by this C name
extern const tk::startup::VncEntries focus_bench_vnc_entries;
const tk::startup::VncEntries focus_bench_vnc_entries{
    &tk::startup::serveOverVnc,
    &tk::startup::sayWhereVncServes,
};
}
