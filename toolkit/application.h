// The application level: the application event queue, the input focus,
// the application window, the runtime settings and process start-up.
#pragma once

#include <functional>
#include <vector>

namespace tk {

class Window;

// Waits until the application event queue holds an event and returns its
// code; the parameters and the target come back through the arguments.  A
// target that was destroyed while its event was queued comes back as none.
long fetchEvent(long& mp1, long& mp2, Window*& target);
// Queues an event without parameters or target.
void postEvent(long code);
// Queues an event with parameters and a target.
void postEvent(long code, long mp1, long mp2, Window* target);

// Gives the input focus to a control and returns the previous holder; with
// no control (or one that no longer exists) it returns the holder and
// changes nothing.
Window* setFocus(Window* control = nullptr);
// Makes a window the application window and returns the previous one.
Window* setAppWindow(Window* window);

// Sets a runtime setting; returns its previous value.
long setRuntime(int setting, long value);

// Process start-up: makes the application, runs the routines in the order
// given and returns the process exit status.
int start(int argc, char** argv,
          const std::vector<std::function<void()>>& routines);

}  // namespace tk
