// The program's side of the VNC module (vncmodule.h): loaded from beside
// the program (the build tree) or from the library folder it is installed
// with, the first time a VNC function is called; the functions of
// startup.h's VNC section hand their calls on to it.
#include <string>

#include "toolkit/qt/modules.h"
#include "toolkit/startup/startup.h"
#include "toolkit/startup/vncmodule.h"

namespace tk::startup {
namespace {

const VncEntries& entries() {
  static const VncEntries* loaded = [] {
    std::string why;
    if (const auto* table = static_cast<const VncEntries*>(detail::moduleTable(
            "focus-bench-vnc.so", FOCUS_BENCH_VNC_ENTRIES, why))) {
      return table;
    }
    endStart({{"cannot serve over VNC: " + why + "."}, {}});
  }();
  return *loaded;
}

}  // namespace

void serveOverVnc(QObject* application) { entries().serveOverVnc(application); }

void sayWhereVncServes() { entries().sayWhereVncServes(); }

}  // namespace tk::startup
