// The program's side of the VNC module (vncmodule.h): loaded from beside
// the program (the build tree) or from the library folder it is installed
// with, the first time a VNC function is called; the functions of
// startup.h's VNC section hand their calls on to it.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "toolkit/startup/startup.h"
#include "toolkit/startup/vncmodule.h"

namespace tk::startup {
namespace {

constexpr char kModule[] = "focus-bench-vnc.so";

// The folder the running program was started from.
std::string programFolder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    return {};
  }
  std::string folder(path, static_cast<std::size_t>(n));
  return folder.substr(0, folder.rfind('/'));
}

const VncEntries& entries() {
  static const VncEntries* loaded = [] {
    const std::string folder = programFolder();
    std::string why = "the program's folder cannot be read";
    if (!folder.empty()) {
      for (const std::string& path :
           {folder + "/" + kModule,
            folder + "/" FOCUS_BENCH_VNC_MODULE_DIR "/" + kModule}) {
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
          if (::access(path.c_str(), F_OK) == 0) {
            const char* error = ::dlerror();
            why = error != nullptr ? error : path + " does not load";
            break;
          }
          why = kModule;
          why += " is neither in ";
          why += folder;
          why += " nor in ";
          why += folder;
          why += "/" FOCUS_BENCH_VNC_MODULE_DIR;
          continue;
        }
        if (const auto* table = static_cast<const VncEntries*>(
                ::dlsym(module, FOCUS_BENCH_VNC_ENTRIES))) {
          return table;
        }
        why = path + " is not the bench's VNC module";
        break;
      }
    }
    endStart({{"cannot serve over VNC: " + why + "."}, {}});
  }();
  return *loaded;
}

}  // namespace

void serveOverVnc(QObject* application) { entries().serveOverVnc(application); }

void sayWhereVncServes() { entries().sayWhereVncServes(); }

}  // namespace tk::startup
