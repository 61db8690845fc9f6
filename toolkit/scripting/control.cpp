// The control channel: a Unix socket that takes one command per line and
// answers each with one line.  A command travels through the application
// queue to the channel's own window, like any other event, so that it is
// carried out, and answered, once everything queued before it has been
// dispatched and logged; it is never logged itself.
#include "toolkit/scripting/control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/codes.h"
#include "toolkit/qt/input.h"
#include "toolkit/qt/opened.h"
#include "toolkit/qt/roundtrip.h"
#include "toolkit/scriptable.h"
#include "toolkit/scripting/endsignals.h"
#include "toolkit/scripting/record.h"
#include "toolkit/scripting/start.h"
#include "toolkit/scripting/trace.h"
#include "toolkit/scripting/wait.h"
#include "toolkit/scripting/watchlayers.h"
#include "toolkit/window.h"

namespace tk::detail {
namespace {

constexpr std::size_t kLongestLine = 4096;
// What one connection may have waiting: commands not yet in the queue,
// and answers its peer has not taken.  Past either, the channel reads
// nothing more from it until it catches up, so that a peer that sends
// without reading holds up only itself.
constexpr std::size_t kMostUnsent = 64;
constexpr std::size_t kMostAnswers = std::size_t{64} * 1024;
// Connections at a time; one more is told so and closed.
constexpr std::size_t kMostConnections = 64;
// Out of descriptors, the channel tries to accept again after this long,
// or as soon as one of its connections closes.
constexpr int kAcceptAgainMs = 250;

// What a subscriber may leave untaken, records and answers: past it, it is
// told so in a last line and dropped.
constexpr std::size_t kMostBacklog = std::size_t{256} * 1024;
// How long a dropped subscriber has to take its last line, and the
// channel's connections what they still have to take as it closes.
constexpr int kLastLineMs = 1000;
// A subscriber's last line, one literal as a whole.
constexpr char kDroppedLine[] =
    "error you stopped reading: more than 256 KiB of records waited for "
    "you; the subscription ends, the connection closes\n";
static_assert(kMostBacklog == std::size_t{256} * 1024,
              "the last line says 256 KiB");

enum class Verb {
  Sync,
  State,
  Layers,
  Focus,
  Wait,
  Open,
  Close,
  Activate,
  Subscribe,
  Quit,
  Wrong
};

using Clock = std::chrono::steady_clock;

struct Command {
  int connection = 0;  // the one that answers, by number
  Verb verb = Verb::Wrong;
  // The name for Focus, Open, Close and Activate, what is wrong for Wrong.
  std::string argument;
  Wait wait;                     // for Wait
  Opened kind = Opened::Window;  // for Open
  bool all = false;              // for Subscribe: the records so far first
};

// A wait carried out and not yet answered.
struct Waiting {
  Wait wait;
  Clock::time_point since;
};

struct Connection {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> readable;
  std::unique_ptr<QSocketNotifier> writable;
  std::string line;       // the start of a line still coming
  bool skipping = false;  // the rest of a line too long to take
  std::string answers;    // not yet taken by the peer
  bool closing = false;   // the peer has sent all it will
  // Its commands go into the queue one at a time, each once the one before
  // is answered, so that what a command causes comes before the next.
  std::deque<Command> unsent;
  bool queued = false;  // one of its commands is in the queue
  // Its wait, carried out and still to be answered: until it is, it is the
  // connection's command in the queue, and the next ones wait behind it.
  std::optional<Waiting> waiting;
  // It takes every trace record from its subscribe on, in among its
  // answers.
  bool subscribed = false;
  // Whether the next byte to send begins a line.
  bool atLineStart = true;
  // Dropped: its last line goes out, then it closes, by `endingBy` at the
  // latest.
  bool ending = false;
  std::chrono::steady_clock::time_point endingBy;
};

// The window the commands are addressed to: it has no widget, and its
// handling of an event is the command's.
class ControlPort final : public Window {
 public:
  ControlPort() : Window(nullptr, nullptr, {}, {}, {}) {}

 protected:
  const ClassInfo& classInfo() const override {
    static const ClassInfo info{"ControlPort", &Window::classInfo()};
    return info;
  }
  void createNative() override {}
  void dispatch(long code, long mp1, long mp2) override;
};

struct Channel {
  std::string path;
  int fd = -1;
  dev_t device = 0;  // of the socket made at `path`
  ino_t inode = 0;
  std::unique_ptr<QSocketNotifier> listening;
  std::unique_ptr<QTimer> acceptAgain;
  bool outOfDescriptors = false;  // said so, not accepting for now
  std::map<int, Connection> connections;
  int nextConnection = 1;
  std::map<long, Command> queued;  // by the number the queue carries
  long nextCommand = 1;
  bool catchingUp = false;
  // Queues the next commands once the dispatch that answered one is over.
  std::unique_ptr<QTimer> next;
  // Checks the waits again at the next time one of them can change.
  std::unique_ptr<QTimer> waits;
  // Closes the dropped subscribers whose last line is not taken in time.
  std::unique_ptr<QTimer> endings;
  ControlPort* port = nullptr;
};

Channel& channel() {
  static Channel c;
  return c;
}

// Text from the peer, fit to be quoted back: printable ASCII, not too long.
std::string quotedBack(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 60)) {
    out += c >= 0x20 && c < 0x7f ? c : '?';
  }
  return "'" + out + (text.size() > 60 ? "...'" : "'");
}

Command parse(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  const auto end = line.find(' ');
  const std::string_view verb = line.substr(0, end);
  std::string_view rest =
      end == std::string_view::npos ? std::string_view() : line.substr(end);
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
  while (!rest.empty() && rest.back() == ' ') {
    rest.remove_suffix(1);
  }
  Command c;
  if (verb == "wait") {
    auto wait = parseWait(rest);
    if (auto* wrong = std::get_if<std::string>(&wait)) {
      c.argument = std::move(*wrong);
    } else {
      c.verb = Verb::Wait;
      c.wait = std::get<Wait>(wait);
    }
    return c;
  }
  if (verb == "open") {
    const auto space = rest.find(' ');
    const std::string_view kind = rest.substr(0, space);
    const std::pair<std::string_view, Opened> kinds[] = {
        {"window", Opened::Window},
        {"dialog", Opened::Dialog},
        {"modal", Opened::Modal}};
    c.argument = "open takes a kind and a name: open window|dialog|modal NAME";
    for (const auto& [name, k] : kinds) {
      if (kind == name && space != std::string_view::npos) {
        c.verb = Verb::Open;
        c.kind = k;
        c.argument = std::string(rest.substr(space + 1));
      }
    }
    return c;
  }
  if (verb == "close" || verb == "activate") {
    c.verb = rest.empty()      ? Verb::Wrong
             : verb == "close" ? Verb::Close
                               : Verb::Activate;
    c.argument = rest.empty()
                     ? std::string(verb) +
                           " needs the name of a window: " + std::string(verb) +
                           " NAME"
                     : std::string(rest);
    return c;
  }
  if (verb == "subscribe") {
    c.verb = rest.empty() || rest == "all" ? Verb::Subscribe : Verb::Wrong;
    c.all = rest == "all";
    c.argument = "subscribe takes nothing after it, or all";
    return c;
  }
  if (verb == "focus") {
    c.verb = rest.empty() ? Verb::Wrong : Verb::Focus;
    c.argument = rest.empty() ? "focus needs the name of a control, as the "
                                "log shows it: focus Sle1"
                              : std::string(rest);
    return c;
  }
  const std::pair<std::string_view, Verb> bare[] = {{"sync", Verb::Sync},
                                                    {"state", Verb::State},
                                                    {"layers", Verb::Layers},
                                                    {"quit", Verb::Quit}};
  for (const auto& [name, v] : bare) {
    if (verb == name) {
      c.verb = rest.empty() ? v : Verb::Wrong;
      c.argument = std::string(name) + " takes nothing after it";
      return c;
    }
  }
  c.argument = line.empty() ? std::string("empty line")
                            : "unknown command " + quotedBack(verb) +
                                  ": the commands are sync, wait, state, "
                                  "layers, focus NAME, open, close, "
                                  "activate, subscribe, quit";
  return c;
}

void drop(int number) {
  Channel& ch = channel();
  const auto it = ch.connections.find(number);
  if (it != ch.connections.end()) {
    ::close(it->second.fd);
    ch.connections.erase(it);
  }
  if (ch.outOfDescriptors && ch.listening) {
    ch.listening->setEnabled(true);  // one is free now
  }
}

// Reads from the peer while it is within its bounds.
void pace(Connection& c) {
  c.readable->setEnabled(!c.closing && !c.ending &&
                         c.unsent.size() < kMostUnsent &&
                         c.answers.size() < kMostAnswers);
}

// Writes the answers the peer takes now; closes a connection that is done.
void sendAnswers(int number) {
  Channel& ch = channel();
  const auto it = ch.connections.find(number);
  if (it == ch.connections.end()) {
    return;
  }
  Connection& c = it->second;
  while (!c.answers.empty()) {
    const ssize_t n = ::send(c.fd, c.answers.data(), c.answers.size(),
                             MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      c.atLineStart = c.answers[static_cast<std::size_t>(n) - 1] == '\n';
      c.answers.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!c.writable) {
        c.writable =
            std::make_unique<QSocketNotifier>(c.fd, QSocketNotifier::Write);
        QObject::connect(c.writable.get(), &QSocketNotifier::activated,
                         [number] { sendAnswers(number); });
      }
      c.writable->setEnabled(true);
      pace(c);
      return;
    } else {
      drop(number);
      return;
    }
  }
  if (c.writable) {
    c.writable->setEnabled(false);
  }
  pace(c);
  // A subscriber stays for its records after it has sent all it will.
  if (c.ending ||
      (c.closing && !c.queued && c.unsent.empty() && !c.subscribed)) {
    drop(number);
  }
}

void answer(int number, const std::string& text) {
  Channel& ch = channel();
  const auto it = ch.connections.find(number);
  if (it == ch.connections.end()) {
    return;
  }
  Connection& c = it->second;
  Q_ASSERT(c.queued);  // the command answered is its one in the queue
  c.queued = false;
  if (c.ending) {
    return;  // its last line is out, or on its way
  }
  c.answers += text + "\n";
  if (!c.unsent.empty()) {
    // Not from inside the dispatch: catching up runs Qt's events.
    ch.next->start();
  }
  sendAnswers(number);
}

// The next command of each connection goes into the queue.  Input that
// the display server handled before a command was sent must come before
// it: Qt first catches up with the display server, and the command waits
// behind the input that brings in, as any input would.
void queueNext() {
  Channel& ch = channel();
  if (ch.catchingUp) {
    return;  // the call that is catching up queues these too
  }
  ch.catchingUp = true;
  catchUpWithDisplay();
  ch.catchingUp = false;
  for (auto& [number, c] : ch.connections) {
    if (c.queued || c.unsent.empty()) {
      continue;
    }
    const long id = ch.nextCommand++;
    const long code =
        c.unsent.front().verb == Verb::Quit ? ev::Escape : ev::Command;
    ch.queued.emplace(id, std::move(c.unsent.front()));
    c.unsent.pop_front();
    c.queued = true;
    pace(c);
    enqueueAfterInput(code, id, 0, ch.port);
  }
}

void readFrom(int number) {
  Channel& ch = channel();
  auto it = ch.connections.find(number);
  if (it == ch.connections.end()) {
    return;
  }
  Connection& c = it->second;
  auto endLine = [&c, number] {
    Command command = parse(c.line);
    if (c.skipping) {
      command.verb = Verb::Wrong;
      command.argument = "line too long (more than " +
                         std::to_string(kLongestLine) + " bytes)";
    }
    command.connection = number;
    c.unsent.push_back(std::move(command));
    c.line.clear();
    c.skipping = false;
  };
  char buffer[4096];
  while (c.unsent.size() < kMostUnsent && c.answers.size() < kMostAnswers) {
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    }
    if (n <= 0) {
      // The peer has said all it will; its answers still go out, the last
      // line's too when it has no line feed.
      if (!c.line.empty() || c.skipping) {
        endLine();
      }
      c.closing = true;
      c.readable->setEnabled(false);
      break;
    }
    for (const char byte :
         std::string_view(buffer, static_cast<std::size_t>(n))) {
      if (byte != '\n') {
        if (!c.skipping && c.line.size() < kLongestLine) {
          c.line += byte;
        } else {
          c.skipping = true;
        }
        continue;
      }
      endLine();
    }
  }
  queueNext();
  sendAnswers(number);
}

// No descriptor for one more connection: accepting waits, instead of
// being called again at once for the connection still waiting.
void pauseAccepting(int error) {
  Channel& ch = channel();
  ch.listening->setEnabled(false);
  if (!ch.acceptAgain) {
    ch.acceptAgain = std::make_unique<QTimer>();
    ch.acceptAgain->setSingleShot(true);
    ch.acceptAgain->setInterval(kAcceptAgainMs);
    QObject::connect(ch.acceptAgain.get(), &QTimer::timeout, [] {
      if (channel().listening) {
        channel().listening->setEnabled(true);
      }
    });
  }
  ch.acceptAgain->start();
  if (!ch.outOfDescriptors) {
    std::fprintf(stderr,
                 "%s: the control channel cannot take another connection "
                 "(%s): it takes it once a descriptor is free\n",
                 program_invocation_name, std::strerror(error));
  }
  ch.outOfDescriptors = true;
}

void acceptConnections() {
  Channel& ch = channel();
  // Those waiting now, up to a point: a peer that connects again and again
  // does not keep the loop here.
  for (int taken = 0; taken < 16; ++taken) {
    const int fd =
        ::accept4(ch.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
          errno == ENOMEM) {
        pauseAccepting(errno);
      }
      return;
    }
    ch.outOfDescriptors = false;
    if (ch.connections.size() >= kMostConnections) {
      const std::string full = "error too many connections: at most " +
                               std::to_string(kMostConnections) +
                               " at a time\n";
      (void)::send(fd, full.data(), full.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      ::close(fd);
      continue;
    }
    const int number = ch.nextConnection++;
    Connection& c = ch.connections[number];
    c.fd = fd;
    c.readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(c.readable.get(), &QSocketNotifier::activated,
                     [number] { readFrom(number); });
  }
}

// Closes the dropped subscribers whose time to take their last line is
// over; looks again for the others.
void closeEnded() {
  Channel& ch = channel();
  const Clock::time_point now = Clock::now();
  std::vector<int> over;
  std::optional<Clock::time_point> next;
  for (const auto& [number, c] : ch.connections) {
    if (!c.ending) {
      continue;
    }
    if (now >= c.endingBy) {
      over.push_back(number);
    } else {
      next = next ? std::min(*next, c.endingBy) : c.endingBy;
    }
  }
  for (const int number : over) {
    drop(number);
  }
  if (next && ch.endings) {
    ch.endings->start(static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(*next - now).count()));
  }
}

// Hands records to a subscriber; one that leaves more than kMostBacklog
// untaken gets a last error line (after the rest of a line it has begun)
// and is dropped, without the channel ever waiting for it.
void publishTo(int number, std::string_view records) {
  Channel& ch = channel();
  const auto it = ch.connections.find(number);
  if (it == ch.connections.end() || !it->second.subscribed ||
      it->second.ending) {
    return;
  }
  Connection& c = it->second;
  if (c.answers.size() + records.size() <= kMostBacklog) {
    c.answers.append(records);
    sendAnswers(number);
    return;
  }
  const std::size_t lineEnd = c.answers.find('\n');
  c.answers.resize(c.atLineStart || lineEnd == std::string::npos ? 0
                                                                 : lineEnd + 1);
  c.answers += kDroppedLine;
  c.ending = true;
  c.subscribed = false;
  c.waiting.reset();
  c.unsent.clear();
  c.readable->setEnabled(false);
  c.endingBy = Clock::now() + std::chrono::milliseconds(kLastLineMs);
  if (ch.endings && !ch.endings->isActive()) {
    ch.endings->start(kLastLineMs);
  }
  sendAnswers(number);
}

// The answer to a wait whose time is up, or whose condition holds.
std::string waitAnswer(const Waiting& w, bool holds) {
  // The layers' wait answers with their views, the others with the state.
  std::string seen =
      w.wait.on == Wait::On::Agreed ? layersAnswer() : stateWords();
  if (holds) {
    return "ok " + seen;
  }
  if (w.wait.on == Wait::On::Quiet) {
    const long quiet = quietForMs();
    seen += quiet < 0 ? std::string(" quiet=no")
                      : " quiet=" + std::to_string(quiet) + "ms";
  }
  return "error timeout after " + std::to_string(w.wait.limitMs) +
         " ms: " + seen;
}

// When the waits are to be checked next: at a time limit, or when a quiet
// long enough could be over.  Entries check them as they are written.
void armWaits() {
  Channel& ch = channel();
  if (!ch.waits) {
    return;
  }
  const Clock::time_point now = Clock::now();
  std::optional<Clock::time_point> next;
  for (const auto& [number, c] : ch.connections) {
    if (!c.waiting) {
      continue;
    }
    const Waiting& w = *c.waiting;
    Clock::time_point at = w.since + std::chrono::milliseconds(w.wait.limitMs);
    if (w.wait.on == Wait::On::Quiet) {
      const long quiet = quietForMs();
      // Input on its way: look again soon.
      const long more = quiet < 0 ? 10 : std::max(1L, w.wait.quietMs - quiet);
      at = std::min(at, now + std::chrono::milliseconds(more));
    }
    next = next ? std::min(*next, at) : at;
  }
  if (!next) {
    ch.waits->stop();
    return;
  }
  const auto ms =
      std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
  ch.waits->start(static_cast<int>(std::max<long long>(0, ms)));
}

// Answers each wait whose condition holds or whose time is up.
void checkWaits() {
  Channel& ch = channel();
  std::vector<int> numbers;
  for (const auto& [number, c] : ch.connections) {
    if (c.waiting) {
      numbers.push_back(number);
    }
  }
  if (numbers.empty()) {
    return;  // (its timer, if still set, finds none either)
  }
  const Clock::time_point now = Clock::now();
  const long quiet = quietForMs();
  for (const int number : numbers) {
    const auto it = ch.connections.find(number);
    if (it == ch.connections.end() || !it->second.waiting) {
      continue;
    }
    const Waiting w = *it->second.waiting;
    const bool held = holds(w.wait, quiet);
    if (held || now >= w.since + std::chrono::milliseconds(w.wait.limitMs)) {
      it->second.waiting.reset();
      answer(number, waitAnswer(w, held));
    }
  }
  armWaits();
}

// The answer to a command, or none yet (a wait that does not hold now).
std::optional<std::string> run(const Command& c) {
  switch (c.verb) {
    case Verb::Sync:
      settleTrace();
      return "ok " + std::to_string(entries().last);
    case Verb::State:
      return "ok " + stateWords();
    case Verb::Wait: {
      if (c.wait.on == Wait::On::Agreed && !layersOn()) {
        return std::string(
            "error the layers are not watched: start the bench with --layers");
      }
      if (c.wait.on == Wait::On::Focus && c.wait.focus != "none" &&
          controlNamed(c.wait.focus) == nullptr) {
        return "error no control is named " + quotedBack(c.wait.focus);
      }
      const Waiting w{c.wait, Clock::now()};
      if (holds(c.wait, quietForMs())) {
        return waitAnswer(w, true);
      }
      if (c.wait.limitMs == 0) {
        return waitAnswer(w, false);
      }
      const auto it = channel().connections.find(c.connection);
      if (it == channel().connections.end()) {
        return std::nullopt;  // nobody to answer
      }
      it->second.waiting = w;
      armWaits();
      return std::nullopt;
    }
    case Verb::Subscribe: {
      if (!tracing()) {
        return std::string(
            "error subscribe needs the trace: start the bench with "
            "--trace=FILE (--trace=/dev/null to keep no file)");
      }
      const auto it = channel().connections.find(c.connection);
      if (it != channel().connections.end()) {
        // Its records from the next one written on.
        settleTrace();
        it->second.subscribed = !c.all;
      }
      return "ok";
    }
    case Verb::Open: {
      const std::string refused = openWindow(c.kind, c.argument);
      return refused.empty() ? "ok" : "error " + refused;
    }
    case Verb::Close: {
      const std::string refused = closeWindow(c.argument);
      return refused.empty() ? "ok" : "error " + refused;
    }
    case Verb::Activate: {
      const std::string refused = activateWindow(c.argument);
      return refused.empty() ? "ok" : "error " + refused;
    }
    case Verb::Layers:
      return layersOn() ? "ok " + layersAnswer()
                        : "error the layers are not watched: start the bench "
                          "with --layers";
    case Verb::Focus: {
      Window* control = controlNamed(c.argument);
      if (control == nullptr) {
        return "error no control is named " + quotedBack(c.argument);
      }
      setFocus(control);
      return "ok";
    }
    case Verb::Quit:
      return "ok";
    case Verb::Wrong:
      break;
  }
  return "error " + c.argument;
}

void ControlPort::dispatch(long code, long mp1, long /*mp2*/) {
  if (code != ev::Command && code != ev::Escape) {
    return;
  }
  Channel& ch = channel();
  const auto it = ch.queued.find(mp1);
  if (it == ch.queued.end()) {
    return;
  }
  const Command command = std::move(it->second);
  ch.queued.erase(it);
  const std::optional<std::string> text = run(command);
  if (!text) {
    return;
  }
  answer(command.connection, *text);
  if (command.verb == Verb::Subscribe && command.all &&
      text->rfind("ok", 0) == 0) {
    // The answer, then every record so far, then those to come.
    const auto c = ch.connections.find(command.connection);
    if (c != ch.connections.end()) {
      c->second.subscribed = true;
      publishTo(command.connection, traceSoFar());
    }
  }
}

// The socket a path names when nobody listens on it any more.
bool staleSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  const bool refused =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                sizeof address) != 0 &&
      errno == ECONNREFUSED;
  ::close(fd);
  return refused;
}

void removeOurSocket() {
  Channel& ch = channel();
  struct stat s {};
  if (!ch.path.empty() && ::lstat(ch.path.c_str(), &s) == 0 &&
      s.st_dev == ch.device && s.st_ino == ch.inode) {
    ::unlink(ch.path.c_str());
  }
  ch.path.clear();
}

// A signal that ends the run closes the channel.
void closeOnSignal(int /*signal*/) { closeControl(); }

}  // namespace

void publishRecord(std::string_view record) {
  Channel& ch = channel();
  std::vector<int> subscribers;
  for (const auto& [number, c] : ch.connections) {
    if (c.subscribed) {
      subscribers.push_back(number);
    }
  }
  for (const int number : subscribers) {
    publishTo(number, record);
  }
}

std::size_t subscribers() {
  const Channel& ch = channel();
  return static_cast<std::size_t>(
      std::count_if(ch.connections.begin(), ch.connections.end(),
                    [](const auto& entry) { return entry.second.subscribed; }));
}

void checkControlWaits() {
  if (controlOpen()) {
    checkWaits();
  }
}

bool controlOpen() { return channel().fd >= 0; }

bool isControlPort(const Window* window) {
  return window != nullptr && window == channel().port;
}

std::string openControl(const std::string& path) {
  Channel& ch = channel();
  const std::string at = "cannot listen for commands at " + path + ": ";
  if (ch.fd >= 0) {
    return at + "the control channel is open already";
  }
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    return at + "a socket's path has 1 to " +
           std::to_string(sizeof address.sun_path - 1) + " bytes";
  }
  struct stat s {};
  if (::lstat(path.c_str(), &s) == 0) {
    if (!S_ISSOCK(s.st_mode) || s.st_uid != ::geteuid()) {
      return at + "it exists, and is no socket of this user's";
    }
    if (!staleSocket(path)) {
      return at + "another program is listening there";
    }
    // Left by a run that could not remove it.
    ::unlink(path.c_str());
  }
  const int fd =
      ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return at + std::strerror(errno);
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  // Only this user may connect, from the moment the socket exists.
  const mode_t umask = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                            sizeof address) == 0;
  const int bindError = errno;
  ::umask(umask);
  if (!bound || ::listen(fd, 16) != 0 || ::lstat(path.c_str(), &s) != 0) {
    const int error = bound ? errno : bindError;
    ::close(fd);
    return at + std::strerror(error);
  }
  ch.fd = fd;
  ch.path = path;
  ch.device = s.st_dev;
  ch.inode = s.st_ino;
  ch.listening = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(ch.listening.get(), &QSocketNotifier::activated,
                   [] { acceptConnections(); });
  ch.next = std::make_unique<QTimer>();
  ch.next->setSingleShot(true);
  ch.next->setInterval(0);
  QObject::connect(ch.next.get(), &QTimer::timeout, [] { queueNext(); });
  ch.waits = std::make_unique<QTimer>();
  ch.waits->setSingleShot(true);
  ch.waits->setTimerType(Qt::PreciseTimer);
  QObject::connect(ch.waits.get(), &QTimer::timeout, [] { checkWaits(); });
  ch.endings = std::make_unique<QTimer>();
  ch.endings->setSingleShot(true);
  QObject::connect(ch.endings.get(), &QTimer::timeout, [] { closeEnded(); });
  ch.port = new ControlPort;
  static const bool cleanUp = [] {
    // With the application, or at an exit that does not wait for it.
    qAddPostRoutine(closeControl);
    on_exit([](int, void*) { removeOurSocket(); }, nullptr);
    return true;
  }();
  (void)cleanUp;
  endOnSignals(closeOnSignal);
  scriptingChanged();
  return {};
}

void closeControl() {
  Channel& ch = channel();
  if (ch.fd < 0) {
    return;
  }
  ch.listening.reset();
  ch.acceptAgain.reset();
  ch.outOfDescriptors = false;
  const bool subscribers =
      std::any_of(ch.connections.begin(), ch.connections.end(),
                  [](const auto& entry) { return entry.second.subscribed; });
  if (subscribers && tracing()) {
    // The application is ending (the run went to its end), or a test
    // closes the channel: the subscribers get the trace's last record.
    endTrace(0);
  }
  // What each peer has still to take, for as long as it takes it.
  const auto until = Clock::now() + std::chrono::milliseconds(kLastLineMs);
  for (auto& [number, c] : ch.connections) {
    while (!c.answers.empty() && Clock::now() < until) {
      pollfd p{c.fd, POLLOUT, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - Clock::now())
                            .count();
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0 ||
          (p.revents & POLLOUT) == 0) {
        break;
      }
      const ssize_t n = ::send(c.fd, c.answers.data(), c.answers.size(),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0 && errno != EINTR && errno != EAGAIN) {
        break;
      }
      c.answers.erase(0, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
  }
  while (!ch.connections.empty()) {
    drop(ch.connections.begin()->first);
  }
  ::close(ch.fd);
  ch.fd = -1;
  removeOurSocket();
  ch.queued.clear();
  ch.next.reset();
  ch.waits.reset();
  ch.endings.reset();
  closeOpenedWindows();
  delete ch.port;
  ch.port = nullptr;
  scriptingChanged();
}

}  // namespace tk::detail
