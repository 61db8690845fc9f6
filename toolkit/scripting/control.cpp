// The control channel: a Unix socket that takes one command per line and
// answers each with one line.  A command travels through the application
// queue to the channel's own window, like any other event, so that it is
// carried out, and answered, once everything queued before it has been
// dispatched and logged; it is never logged itself.
#include "toolkit/scripting/control.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/codes.h"
#include "toolkit/qt/input.h"
#include "toolkit/scriptable.h"
#include "toolkit/scripting/endsignals.h"
#include "toolkit/scripting/record.h"
#include "toolkit/scripting/start.h"
#include "toolkit/scripting/trace.h"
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

enum class Verb { Sync, State, Layers, Focus, Quit, Wrong };

struct Command {
  int connection = 0;  // the one that answers, by number
  Verb verb = Verb::Wrong;
  std::string argument;  // the name for Focus, what is wrong for Wrong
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
  c.argument = line.empty()
                   ? std::string("empty line")
                   : "unknown command " + quotedBack(verb) +
                         ": the commands are sync, state, layers, focus "
                         "NAME, quit";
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
  c.readable->setEnabled(!c.closing && c.unsent.size() < kMostUnsent &&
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
  if (c.closing && !c.queued && c.unsent.empty()) {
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
  QGuiApplication::sync();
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

std::string run(const Command& c) {
  switch (c.verb) {
    case Verb::Sync:
      settleTrace();
      return "ok " + std::to_string(entries().last);
    case Verb::State: {
      const Entries& e = entries();
      return "ok focus=" + (e.holder.empty() ? "none" : e.holder) +
             " active=" + (e.active ? "yes" : "no") +
             " entry=" + std::to_string(e.last);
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
  answer(command.connection, run(command));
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
  while (!ch.connections.empty()) {
    drop(ch.connections.begin()->first);
  }
  ::close(ch.fd);
  ch.fd = -1;
  removeOurSocket();
  ch.queued.clear();
  ch.next.reset();
  delete ch.port;
  ch.port = nullptr;
  scriptingChanged();
}

}  // namespace tk::detail
