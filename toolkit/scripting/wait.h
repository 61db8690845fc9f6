// The control channel's waits: what each waits for, whether it holds now,
// and the state a wait answers with.  A wait is carried out in its turn in
// the queue, like any command; the channel answers it as soon as its
// condition holds, checked at once and after each entry, or once its time
// limit is over.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace tk::detail {

// A wait's time limit when it gives none, in milliseconds.
constexpr long kWaitMs = 5000;
// The longest time limit, or quiet, a wait takes: an hour.
constexpr long kLongestWaitMs = 3600000;

struct Wait {
  enum class On {
    Entry,   // wait entry N: entry N is logged
    Focus,   // wait focus NAME: the entries say NAME holds the input focus
    Active,  // wait active yes|no: the entries say the window is active, or not
    Quiet,   // wait quiet MS: no input and no entry for MS
    Agreed,  // wait agreed: the layers have settled and agree (--layers)
  };
  On on = On::Entry;
  long entry = 0;
  std::string focus;  // a control's name, or "none"
  bool active = false;
  long quietMs = 0;
  long limitMs = kWaitMs;
};

// The words after "wait": the wait, or why they are none.
std::variant<Wait, std::string> parseWait(std::string_view text);

// Whether the wait's condition holds now.  For Quiet, `quietForMs` is how
// long it has been quiet, -1 while input or entries are still coming.
bool holds(const Wait& wait, long quietForMs);

// How long since the last input (an event queued by the window system and
// fetched by the loop, not a command) or entry, in milliseconds; -1 while
// input is held or queued, not yet fetched.
long quietForMs();
// The loop fetched an event that is no command, or wrote an entry.
void noteActivity();

// The state as the entries tell it: "focus=Sle1 active=yes entry=12".
std::string stateWords();

}  // namespace tk::detail
