// The logged event kinds and the log writer.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "toolkit/toolkit.h"

struct EventRow {
  long code;
  std::string_view name;
};

// The display names of the six event kinds the monitor logs.
inline constexpr std::string_view kKillDisplay = "Kill Display";
inline constexpr std::string_view kSetDisplay = "Set  Display";
inline constexpr std::string_view kKillInput = "Kill Input";
inline constexpr std::string_view kSetInput = "Set  Input";
inline constexpr std::string_view kLbDown = "LbDown";
inline constexpr std::string_view kRbDown = "RbDown";

// The logged kinds: event code and display name, searched from the first
// row.
inline constexpr std::array<EventRow, 6> aEvents{{
    {tk::ev::KillDisplayFocus, kKillDisplay},
    {tk::ev::SetDisplayFocus, kSetDisplay},
    {tk::ev::KillInputFocus, kKillInput},
    {tk::ev::SetInputFocus, kSetInput},
    {tk::ev::LbDown, kLbDown},
    {tk::ev::RbDown, kRbDown},
}};
// The toolkit's logged kinds, row by row.
static_assert([] {
  if (aEvents.size() != tk::kLoggedKinds.size()) {
    return false;
  }
  for (std::size_t i = 0; i < aEvents.size(); ++i) {
    if (aEvents[i].code != tk::kLoggedKinds[i].code) {
      return false;
    }
  }
  return true;
}());

// Put in front of each new entry: empty until the first entry is written,
// a line break ever after.
extern std::string cLF;
// Entries written in this run.
extern long nOrder;

// Appends one entry to the log view oWhere: the entry number, the source
// label cWhich and the event name cEvent of an event addressed to oXbp.
void Eventos(std::string_view cWhich, const tk::Window* oXbp,
             std::string_view cEvent, tk::MultiLineEdit* oWhere);
