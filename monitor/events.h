// The logged event kinds and the log writer.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "toolkit/toolkit.h"

struct EventRow {
  long code;
  std::string_view name;
};

// The six event kinds the monitor logs, with their display names.
inline constexpr std::array<EventRow, 6> aEvents{{
    {tk::ev::KillDisplayFocus, "Kill Display"},
    {tk::ev::SetDisplayFocus, "Set  Display"},
    {tk::ev::KillInputFocus, "Kill Input"},
    {tk::ev::SetInputFocus, "Set  Input"},
    {tk::ev::LbDown, "LbDown"},
    {tk::ev::RbDown, "RbDown"},
}};

// Put in front of each new entry: empty until the first entry is written,
// a line break ever after.
extern std::string cLF;
// Entries written in this run.
extern long nOrder;

// Appends one entry to the log view oWhere: the entry number, the source
// label cWhich and the event name cEvent of an event addressed to oXbp.
void Eventos(std::string_view cWhich, tk::Window* oXbp, std::string_view cEvent,
             tk::MultiLineEdit* oWhere);
