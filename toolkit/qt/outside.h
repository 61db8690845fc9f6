// The bench's window destroyed by another client (on X, XDestroyWindow,
// as xdotool windowclose does): the run cannot go on without it, and
// ends with status 1, as when the display goes away.
#pragma once

class QCoreApplication;

namespace tk::detail {

// Watches the display server's events for the end of the application
// window's native window (X11 only; elsewhere nobody else can end it).
void watchForDestroyedWindow(QCoreApplication* application);
// Whether the run is ending because of that.
bool windowDestroyedFromOutside();

}  // namespace tk::detail
