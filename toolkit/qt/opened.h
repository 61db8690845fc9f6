// Windows opened and closed at a script's asking (the control channel's
// open, close and activate): each a dialog of the toolkit holding one edit
// field.  Their events take the same road as the bench's own window's:
// through the queue and the loop, into the log by the program's rules.
#pragma once

#include <string>
#include <string_view>

namespace tk {

class Window;

namespace detail {

enum class Opened {
  Window,  // a window of its own
  Dialog,  // transient for the bench's window
  Modal,   // transient, and application-modal
};

// Opens a window of that kind named `name`, shown: the error, or empty.
std::string openWindow(Opened kind, std::string_view name);
// Closes (destroys) the window opened under that name: the error, or empty.
std::string closeWindow(std::string_view name);
// Asks the window system to activate the window of that name, one opened
// or "Dlg", the bench's own: the error, or empty.
std::string activateWindow(std::string_view name);
// A name is fit for a window: 1 to 32 letters, digits, '-' and '_'.
bool fitWindowName(std::string_view name);

// The name an opened window goes by, "NAME" for the dialog and
// "NAME.field" for its edit field; empty for any other control.
std::string openedName(const Window* window);
// The opened window or field of that name, none when there is none.
Window* openedNamed(std::string_view name);
// Whether the window is one of the opened ones or a part of one.
bool isOpened(const Window* window);
// The bench's own window: the application window, or else the first
// dialog shown that was not opened here.
Window* benchWindow();
// Closes every window opened (the control channel closes).
void closeOpenedWindows();

}  // namespace detail
}  // namespace tk
