// The VNC gate as a module of its own (focus-bench-vnc.so), loaded only
// when Qt runs on its VNC platform: the gate needs Qt's network module,
// which with what it pulls in (Kerberos, libproxy and more) would cost
// every other start a few million instructions to load.  The program
// exports its start-up functions (tk::startup::*) to the module; the module
// hands back its own through the table below, by the C name kVncEntries.
#pragma once

class QObject;

namespace tk::startup {

// The module's functions, in the order startup.h declares them.
struct VncEntries {
  void (*serveOverVnc)(QObject* application);
  void (*sayWhereVncServes)();
};

}  // namespace tk::startup

// The name the table is looked up by in the module.
#define FOCUS_BENCH_VNC_ENTRIES "focus_bench_vnc_entries"
