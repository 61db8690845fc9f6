// JSON encoding, for the trace's records.
#pragma once

#include <string>
#include <string_view>

namespace tk::detail {

// Appends `text` to `out` as a JSON string: quoted, control characters
// escaped, bytes that are no UTF-8 read as U+FFFD.
void appendJson(std::string& out, std::string_view text);

}  // namespace tk::detail
