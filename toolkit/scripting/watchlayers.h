// --layers, the Qt side: watches Qt's active window and focus widget,
// starts the observer of the window system Qt runs on, writes a `layer`
// record for each thing a layer tells, and a `divergence` and an `agreed`
// record, each with one line on standard error, when the layers disagree
// past the settle time and when they agree again.
#pragma once

#include <functional>
#include <string>

#include "toolkit/scripting/layers.h"

class QWindow;

namespace tk::detail {

// With the application object made: watches the layers observable on
// Qt's platform (none on offscreen, vnc and the like: then only Qt's).
void startLayers();
bool layersOn();
// Where the records go (the trace), as complete JSON objects; none: only
// the lines on standard error.
void setLayerRecords(std::function<void(std::string)> write);
// When the records are written: microseconds on the trace's clock.
void setLayerClock(long long (*now)());
// The number of the last entry, for the records.
void setLayerEntries(long (*last)());
// Called after each comparison of the settled views (the control
// channel's wait).
void setLayersSettled(std::function<void()> settled);

// Each layer's view for the control channel, as
// "x=Dlg wm=Dlg qt=none focus=none divergence=keyboard-without-active".
std::string layersAnswer();
// Whether the layers have settled and agree.
bool layersAgreed();
// The start record's "layers" value as JSON: null when not watched.
std::string layersStartValue();

// --- What a window system's observer tells (layers_x11.cpp,
// layers_wayland.cpp).
struct LayerRecord {
  const char* layer = "";        // "x", "wm", "wayland"
  const char* event = "";        // "FocusIn", "InputFocus", "enter", ...
  std::string window;            // the bench's window, "foreign", "none", ...
  std::string id;                // the window system's id of it, when known
  const char* mode = nullptr;    // X focus events
  const char* detail = nullptr;  // X focus events
  long long sequence = -1;       // X: the event's sequence number
  long long serial = -1;         // Wayland: the event's serial
};
void noteLayer(const LayerRecord& record);
void noteKeyboard(Holder holder, const std::string& window);
void noteWindowManager(Holder holder, const std::string& window);
// The bench's name for one of its windows: its control's name, else its
// widget's class ("QMenu"); "window" for a window without a widget.
std::string windowName(const QWindow* window);

// Each observer starts on its own platform, and says whether it could.
bool watchX11(std::string& why);
bool watchWayland(std::string& why);

}  // namespace tk::detail
