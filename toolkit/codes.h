// The codes events and keys carry: the event codes of the application
// event queue and the key codes of its keyboard events.
#pragma once

namespace tk {

// Event codes.  The first group is what programs rely on; the second group
// is the toolkit's own.
namespace ev {
inline constexpr long Escape = 27;  // key code; also a plain posted event
inline constexpr long Keyboard = 1048580;  // mp1: key code
inline constexpr long LbDown = 1048583;    // mp1, mp2: position in the control
inline constexpr long RbDown = 1048585;
inline constexpr long SetInputFocus = 1048628;
inline constexpr long KillInputFocus = 1048629;
inline constexpr long SetDisplayFocus = 1048630;
inline constexpr long KillDisplayFocus = 1048631;

inline constexpr long LbDblClick = 1049601;  // second press of a double click
inline constexpr long RbDblClick = 1049602;
inline constexpr long Close = 1049610;  // close request; calls the close slot
inline constexpr long Activate = 1049611;  // push button clicked
}  // namespace ev

// Key codes carried in mp1 of ev::Keyboard for keys without a character.
namespace key {
inline constexpr long Backspace = 8;
inline constexpr long Tab = 9;
inline constexpr long Return = 13;
inline constexpr long Escape = 27;
inline constexpr long Delete = 127;
}  // namespace key

}  // namespace tk
