// Catching up with the display server: a round trip on the platform's own
// connection, so that what the server had handed the bench before now has
// come in and gone through Qt, into the application queue or the input
// gate, before whatever is queued next.
#pragma once

namespace tk::detail {

// What a round trip reaches on this platform.
enum class RoundTrip {
  X11,      // the X server (xcb): a reply to a request after all before it
  Wayland,  // the compositor (wl_display_roundtrip on Qt's own display)
  None,     // nothing beyond Qt's own queue (offscreen, vnc, ...)
};
RoundTrip roundTripReaches();

// Catches up with the display server: Qt's own events, a round trip with
// the server where the platform has one, and Qt's events again, those the
// round trip brought in.  Runs Qt's events: never from inside a dispatch
// that must not see them.
void catchUpWithDisplay();

}  // namespace tk::detail
