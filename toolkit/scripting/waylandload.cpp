// The program's side of the Wayland layer's module (waylandmodule.h):
// loaded when the layers are first watched on Qt's Wayland platform.
#include <string>

#include "toolkit/qt/modules.h"
#include "toolkit/scripting/waylandmodule.h"

namespace tk::detail {

bool watchWayland(std::string& why) {
  static const WaylandHost host{&noteLayer, &noteKeyboard, &windowName};
  const auto* entries = static_cast<const WaylandEntries*>(
      moduleTable("focus-bench-wayland.so", FOCUS_BENCH_WAYLAND_ENTRIES, why));
  return entries != nullptr && entries->watch(&host, why);
}

}  // namespace tk::detail
