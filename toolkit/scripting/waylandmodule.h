// --layers on Wayland as a module of its own (focus-bench-wayland.so),
// loaded only when the layers are watched on Qt's Wayland platform: it
// needs libwayland-client, which every other start would otherwise load
// and bind at exec.  The program hands the module the functions it
// reports through; the module hands back its own through the table below,
// by the C name focus_bench_wayland_entries.
#pragma once

#include <string>

#include "toolkit/scripting/watchlayers.h"

namespace tk::detail {

// What the module reports through: watchlayers.h's functions, the
// program's own.
struct WaylandHost {
  void (*noteLayer)(const LayerRecord& record);
  void (*noteKeyboard)(Holder holder, const std::string& window);
  std::string (*windowName)(const QWindow* window);
};

// The module's functions.
struct WaylandEntries {
  // watchWayland (watchlayers.h), reporting through `host`, which must
  // outlive the watch.
  bool (*watch)(const WaylandHost* host, std::string& why);
};

}  // namespace tk::detail

// The name the table is looked up by in the module.
#define FOCUS_BENCH_WAYLAND_ENTRIES "focus_bench_wayland_entries"
