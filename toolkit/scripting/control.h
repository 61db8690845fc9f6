// The control channel: commands on a Unix socket, carried out in the
// queue's order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tk {
class Window;
}  // namespace tk

namespace tk::detail {

// Listens at `path`; the error, or empty.
std::string openControl(const std::string& path);
// Stops listening, closes every connection and removes the socket.
void closeControl();
bool controlOpen();
// Whether the window is the control channel's own (the target of its
// commands).
bool isControlPort(const Window* window);
// A trace record just written (with its line feed), for the subscribers.
void publishRecord(std::string_view record);
// The connections subscribed now (not those dropped for falling behind).
std::size_t subscribers();
// Answers the waits that hold now (called after each entry).
void checkControlWaits();

}  // namespace tk::detail
