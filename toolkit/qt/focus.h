// The input focus and the application window, as the queue has told them.
#pragma once

namespace tk {

class Window;

namespace detail {

// The input-focus holder as the queue has told it.
Window*& inputHolder();
// The application window, none when unset.
Window* appWindow();
// Focus and the application window no longer name the window.
void forgetFocus(const Window* window);

}  // namespace detail
}  // namespace tk
