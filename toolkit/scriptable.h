// What a program tells the toolkit so that others can script the run: the
// names it gives its controls and each entry it writes to its log.  The
// trace (--trace) and the control channel (--control) are built on them;
// without either option both calls return at once.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tk {

class Window;
class MultiLineEdit;

namespace ev {
// A command of the control channel, on its way through the queue to the
// channel itself; mp1 says which.  Dispatched like any other event.
inline constexpr long Command = 1049620;
}  // namespace ev

// The source label a program's log gives a control.  The trace names
// controls by it, and the control channel finds them by it, both trimmed.
using Labeller = std::function<std::string(const Window*)>;
void nameControls(Labeller labelOf);

// An entry just written into `log`: its number, the source label and the
// event name it shows, for the event addressed to `target` that the loop
// fetched last.
void noteEntry(long number, std::string_view label, const Window* target,
               std::string_view event, const MultiLineEdit* log);

}  // namespace tk
