// The program's loadable modules (the VNC gate, the Wayland layer): each
// found beside the program (the build tree) or in the folder it is
// installed with, and loaded only when a start needs it.
#pragma once

#include <string>

namespace tk::detail {

// The table by the C name `table` in the module file `module`, loaded if it
// was not; nullptr, with `why` saying why not, when there is none.
const void* moduleTable(const char* module, const char* table,
                        std::string& why);

}  // namespace tk::detail
