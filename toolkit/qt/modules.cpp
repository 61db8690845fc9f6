// Finding and loading the program's modules (modules.h).
#include "toolkit/qt/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace tk::detail {
namespace {

// The folder the running program was started from.
std::string programFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating null, so the string below takes its length from the count
  // returned.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    return {};
  }
  std::string folder(path, static_cast<std::size_t>(n));
  // "/opt/x/bin/app" gives "/opt/x/bin", without the closing slash.
  return folder.substr(0, folder.rfind('/'));
}

}  // namespace

// The library stays loaded after a find, so the table remains valid. Judge success by the pointer:
// `why` keeps the first folder's miss even when the second has the module.
const void* moduleTable(const char* module, const char* table,
                        std::string& why) {
  const std::string folder = programFolder();
  if (folder.empty()) {
    why = "the program's folder cannot be read";
    return nullptr;
  }
  for (const std::string& path :
       {folder + "/" + module,
        folder + "/" FOCUS_BENCH_MODULE_DIR "/" + module}) {
    void* loaded = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (loaded == nullptr) {
      // Only an absent file sends the search on; one that is there but fails to load ends it,
      // keeping the loader's own reason.
      if (::access(path.c_str(), F_OK) == 0) {
        const char* error = ::dlerror();
        why = error != nullptr ? error : path + " does not load";
        return nullptr;
      }
      why = module;
      why += " is neither in ";
      why += folder;
      why += " nor in ";
      why += folder;
      why += "/" FOCUS_BENCH_MODULE_DIR;
      continue;
    }
    if (const void* found = ::dlsym(loaded, table)) {
      return found;
    }
    why = path + " is not a module of the bench's";
    return nullptr;
  }
  return nullptr;
}

}  // namespace tk::detail
