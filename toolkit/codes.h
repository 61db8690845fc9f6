// The codes events and keys carry: the event codes of the application
// event queue and the key codes of its keyboard events.
#pragma once

#include <array>
#include <string_view>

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

// The six kinds of event a program logs, each with its name in the trace
// and the focus it moves.  Their names in the log are the program's: its
// table of them follows this order.
struct LoggedKind {
  enum Focus { None, Input, Display };
  long code;
  std::string_view traceName;
  Focus focus;  // the focus it moves, if any
  bool gained;  // whether that focus is gained (else lost)
};
inline constexpr std::array<LoggedKind, 6> kLoggedKinds{{
    {ev::KillDisplayFocus, "KillDisplayFocus", LoggedKind::Display, false},
    {ev::SetDisplayFocus, "SetDisplayFocus", LoggedKind::Display, true},
    {ev::KillInputFocus, "KillInputFocus", LoggedKind::Input, false},
    {ev::SetInputFocus, "SetInputFocus", LoggedKind::Input, true},
    {ev::LbDown, "LbDown", LoggedKind::None, false},
    {ev::RbDown, "RbDown", LoggedKind::None, false},
}};
// The logged kind of that code; nullptr for a code that is none of them.
constexpr const LoggedKind* loggedKind(long code) {
  for (const LoggedKind& kind : kLoggedKinds) {
    if (kind.code == code) {
      return &kind;
    }
  }
  return nullptr;
}

// Key codes carried in mp1 of ev::Keyboard for keys without a character.
namespace key {
inline constexpr long Backspace = 8;
inline constexpr long Tab = 9;
inline constexpr long Return = 13;
inline constexpr long Escape = 27;
inline constexpr long Delete = 127;
}  // namespace key

}  // namespace tk
