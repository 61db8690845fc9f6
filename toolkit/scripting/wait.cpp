// The control channel's waits: their words, their conditions, and the
// quiet the queue and the entries tell.
#include "toolkit/scripting/wait.h"

#include <charconv>
#include <chrono>
#include <vector>

#include "toolkit/qt/input.h"
#include "toolkit/qt/queue.h"
#include "toolkit/scripting/record.h"
#include "toolkit/scripting/watchlayers.h"

namespace tk::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Starts at the first call, not at program start, so quiet is counted from then until
// noteActivity() first moves it.
Clock::time_point& lastActivity() {
  static Clock::time_point at = Clock::now();
  return at;
}

// Splits at spaces only, and a run of them counts as one. The words are views into `text`, so it
// must outlive them.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto from = text.find_first_not_of(' ');
    if (from == std::string_view::npos) {
      break;
    }
    text.remove_prefix(from);
    const auto to = text.find(' ');
    out.push_back(text.substr(0, to));
    text.remove_prefix(to == std::string_view::npos ? text.size() : to);
  }
  return out;
}

// A count of milliseconds, or a number, in 0..most: -1 when it is none.
long number(std::string_view text, long most) {
  long value = -1;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "12x" stops early and is refused, and a value too large for
  // long sets `error`. Since negative values are refused too, -1 can only mean failure.
  if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > most) {
    return -1;
  }
  return value;
}

const char kUsage[] =
    "wait for what: wait entry N, wait focus NAME, wait active yes|no, "
    "wait quiet MS, wait agreed, each with a time limit in ms after it "
    "(default 5000)";

}  // namespace

std::variant<Wait, std::string> parseWait(std::string_view text) {
  const std::vector<std::string_view> w = words(text);
  if (w.empty()) {
    return std::string(kUsage);
  }
  Wait wait;
  const std::string_view what = w[0];
  // The condition's words: one after it, none for agreed.
  const std::size_t words = what == "agreed" ? 1 : 2;
  // One extra word at most, the time limit: "entry 5 200" has three words where `words` is 2, so
  // w[2] is the limit. Passing this check also means w[1] exists in each branch below that reads
  // it.
  if (w.size() < words || w.size() > words + 1) {
    return std::string(kUsage);
  }
  if (what == "agreed") {
    wait.on = Wait::On::Agreed;
  } else if (what == "entry") {
    wait.on = Wait::On::Entry;
    wait.entry = number(w[1], 1L << 62);
    if (wait.entry < 0) {
      return "wait entry takes an entry's number, not '" + std::string(w[1]) +
             "'";
    }
  } else if (what == "focus") {
    wait.on = Wait::On::Focus;
    wait.focus = std::string(w[1]);
  } else if (what == "active") {
    wait.on = Wait::On::Active;
    if (w[1] != "yes" && w[1] != "no") {
      return std::string("wait active takes yes or no");
    }
    wait.active = w[1] == "yes";
  } else if (what == "quiet") {
    wait.on = Wait::On::Quiet;
    wait.quietMs = number(w[1], kLongestWaitMs);
    if (wait.quietMs < 0) {
      return "wait quiet takes a time in ms, 0 to " +
             std::to_string(kLongestWaitMs);
    }
    // It may take a while to begin: its limit counts from then.
    wait.limitMs = wait.quietMs + kWaitMs;
  } else {
    return std::string(kUsage);
  }
  // A limit given here replaces the one worked out for quiet: "quiet 2000" gets 7000 ms, "quiet
  // 2000 3000" gets 3000.
  if (w.size() == words + 1) {
    wait.limitMs = number(w[words], kLongestWaitMs);
    if (wait.limitMs < 0) {
      return "a wait's time limit is in ms, 0 to " +
             std::to_string(kLongestWaitMs) + ", not '" +
             std::string(w[words]) + "'";
    }
  }
  return wait;
}

// An entry already passed holds at once. Asking for Agreed is more than a read: layersAgreed()
// first makes any comparison that is due, which can write records; without --layers it is false.
bool holds(const Wait& wait, long quietFor) {
  const Entries& e = entries();
  switch (wait.on) {
    case Wait::On::Entry:
      return e.last >= wait.entry;
    case Wait::On::Focus:
      // "none" stands for no holder, so a control of that name can't be waited for.
      return wait.focus == "none" ? e.holder.empty() : e.holder == wait.focus;
    case Wait::On::Active:
      return e.active == wait.active;
    case Wait::On::Quiet:
      return quietFor >= wait.quietMs;
    case Wait::On::Agreed:
      return layersAgreed();
  }
  return false;
}

long quietForMs() {
  // Because quietMs is at least 0, -1 keeps even "wait quiet 0" from holding while events are
  // pending.
  if (inputHeld() || queued() > 0) {
    return -1;
  }
  // The cast rounds down, so 1999.9 ms doesn't yet satisfy a quiet of 2000.
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                            lastActivity())
          .count());
}

void noteActivity() { lastActivity() = Clock::now(); }

// An empty holder reads "none", the same word "wait focus" takes.
std::string stateWords() {
  const Entries& e = entries();
  return "focus=" + (e.holder.empty() ? std::string("none") : e.holder) +
         " active=" + (e.active ? "yes" : "no") +
         " entry=" + std::to_string(e.last);
}

}  // namespace tk::detail
