// The application window, as the program set it.
#pragma once

namespace tk {

class Window;

namespace detail {

// The application window, none when unset.
Window* appWindow();
// The application window no longer names the window.
void forgetFocus(const Window* window);

}  // namespace detail
}  // namespace tk
