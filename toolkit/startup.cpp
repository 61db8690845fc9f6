// Process start-up: the command line, the check that a display can be had,
// and the application object that runs the program's routines.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFontDatabase>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/commandline.h"
#include "toolkit/qt/scripting.h"
#include "toolkit/qt_toolkit.h"

namespace tk {
namespace {

const char* programName = "focus-bench";

// An environment variable's value; unset reads as empty.
std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string_view(v) : std::string_view();
}

void printHowToRun() {
  std::fprintf(stderr,
               "Run it on an X11 or Wayland desktop, or without one through "
               "Qt's VNC platform:\n"
               "  QT_QPA_PLATFORM=vnc:size=1024x768 %s\n"
               "and connect a VNC viewer to localhost:5900.\n",
               programName);
}

// The display number of a DISPLAY that names a local X server (":0",
// ":1.0", "unix:2"), or -1 for any other (a remote host, a path).
int localDisplayNumber(std::string_view display) {
  const auto colon = display.rfind(':');
  if (colon == std::string_view::npos) {
    return -1;
  }
  const std::string_view host = display.substr(0, colon);
  if (!host.empty() && host != "unix") {
    return -1;
  }
  const std::string_view rest = display.substr(colon + 1);
  const std::string_view digits = rest.substr(0, rest.find('.'));
  int number = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() ||
      digits.empty()) {
    return -1;
  }
  return number;
}

// Whether an X server takes connections for a local display, where libxcb
// looks: the abstract socket first, then the one in /tmp/.X11-unix.
bool xServerListens(int number) {
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  for (const bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t skip = abstract ? 1 : 0;  // abstract: a leading NUL
    if (skip + path.size() >= sizeof address.sun_path) {
      return true;  // cannot tell: let Qt try
    }
    std::memcpy(address.sun_path + skip, path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + skip +
                               path.size() + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      return true;
    }
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    if (connected) {
      return true;
    }
  }
  return false;
}

// Qt aborts, with a core dump, when its platform cannot start.  Say plainly
// what is missing before it gets that far, where that can be told: no
// display at all, or a local X display nobody serves when X is the only
// platform Qt will try (it tries Wayland first when that is announced).
// `platform` and `display` are what the command line or else the
// environment ask for.
bool displayUnusable(std::string_view platform, std::string_view display,
                     const char* displayFrom) {
  const std::string_view wayland = env("WAYLAND_DISPLAY");
  if (platform.empty() && display.empty() && wayland.empty()) {
    std::fprintf(stderr,
                 "%s: no display: neither DISPLAY nor WAYLAND_DISPLAY is "
                 "set.\n",
                 programName);
    return true;
  }
  const bool onlyX =
      platform.starts_with("xcb") || (platform.empty() && wayland.empty() &&
                                      env("XDG_SESSION_TYPE") != "wayland");
  if (!onlyX) {
    return false;
  }
  if (display.empty()) {
    std::fprintf(stderr, "%s: no X display: DISPLAY is not set.\n",
                 programName);
    return true;
  }
  const int number = localDisplayNumber(display);
  if (number >= 0 && !xServerListens(number)) {
    std::fprintf(stderr,
                 "%s: cannot open the X display %.*s (%s): no X server "
                 "runs there.\n",
                 programName, static_cast<int>(display.size()), display.data(),
                 displayFrom);
    return true;
  }
  return false;
}

// --- The VNC platform's port -----------------------------------------------

// Qt's VNC server listens on its port only once the event loop runs, and
// when that port is taken it warns and goes on serving nobody.  So the
// port is tried here first, the way Qt will listen on it (every address,
// IPv6 and IPv4, the address reusable), and Qt's warning, should another
// process take the port in between, ends the run the same way.
int vncPort = 0;  // the port the VNC platform will listen on, 0 for none
std::string vncPlatform;  // the platform string that asks for it, as given

// The port a platform string such as "vnc:size=820x660:port=5901"
// makes Qt listen on, as Qt reads it: the last "port=" digits of any
// parameter, 5900 without one.  0 when the platform is not VNC, -1 when the
// number is no TCP port (Qt would cut it to 16 bits).
long vncPortOf(std::string_view platform) {
  const std::string_view first = platform.substr(0, platform.find(';'));
  if (first.substr(0, first.find(':')) != "vnc") {
    return 0;
  }
  long port = 5900;
  std::string_view rest = first;
  for (auto at = rest.find("port="); at != std::string_view::npos;
       at = rest.find("port=")) {
    rest.remove_prefix(at + 5);
    const auto digits = rest.find_first_not_of("0123456789");
    const std::string_view number = rest.substr(0, digits);
    if (number.empty()) {
      continue;
    }
    if (number.size() > 5) {
      return -1;
    }
    port = 0;
    std::from_chars(number.data(), number.data() + number.size(), port);
  }
  return port >= 1 && port <= 65535 ? port : -1;
}

// 0 when a server could listen on the port now, else the errno that says
// why not.
int portRefusal(int port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool v6 = fd >= 0;
  if (!v6) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      return errno;
    }
  }
  const int on = 1;
  const int off = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int bound = 0;
  if (v6) {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<std::uint16_t>(port));
    address.sin6_addr = in6addr_any;
    bound =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bound =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  const int refusal = bound == 0 && ::listen(fd, 1) == 0 ? 0 : errno;
  ::close(fd);
  return refusal;
}

[[noreturn]] void endOnBusyPort(int port, const char* why) {
  int other = port + 1;
  while (other <= 65535 && other < port + 100 && portRefusal(other) != 0) {
    ++other;
  }
  if (other > 65535 || other >= port + 100) {
    other = port == 5900 ? 5901 : 5900;
  }
  // The same platform string on the other port.
  std::string platform = vncPlatform;
  const std::string asked = "port=" + std::to_string(port);
  const auto at = platform.rfind(asked);
  if (at != std::string::npos) {
    platform.replace(at, asked.size(), "port=" + std::to_string(other));
  } else {
    platform += ":port=" + std::to_string(other);
  }
  std::fprintf(stderr,
               "%s: cannot serve over VNC on port %d: %s.\n"
               "Pick another port: QT_QPA_PLATFORM=%s %s, or VNC_PORT=%d "
               "scripts/run.\n",
               programName, port, why, platform.c_str(), programName, other);
  std::fflush(stderr);
  std::_Exit(2);
}

// Ends the start when the VNC platform cannot listen where it is asked to.
void checkVncPort(std::string_view platform) {
  const long port = vncPortOf(platform);
  if (port == 0) {
    return;
  }
  if (port < 0) {
    std::fprintf(stderr,
                 "%s: cannot serve over VNC: the port in \"%.*s\" is not a "
                 "TCP port (1 to 65535).\n",
                 programName, static_cast<int>(platform.size()),
                 platform.data());
    std::fflush(stderr);
    std::_Exit(2);
  }
  vncPort = static_cast<int>(port);
  vncPlatform = platform.substr(0, platform.find(';'));
  const int refusal = portRefusal(vncPort);
  if (refusal == EADDRINUSE) {
    endOnBusyPort(vncPort, "another program is listening there");
  } else if (refusal != 0) {
    endOnBusyPort(vncPort, std::strerror(refusal));
  }
}

// --- Qt's own messages at start -------------------------------------------

QtMessageHandler qtHandler = nullptr;
// While the application object is made: the platforms Qt found no plugin
// for, and the messages held back meanwhile (shown if Qt starts after all,
// on a platform later in the list).
bool starting = false;
std::vector<std::string> missingPlatforms;
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString message;
};
std::vector<HeldMessage> held;

// The text between the first two double quotes of a message.
std::string quoted(const QString& message) {
  const auto from = message.indexOf('"');
  const auto to = message.indexOf('"', from + 1);
  return from >= 0 && to > from
             ? message.mid(from + 1, to - from - 1).toStdString()
             : std::string();
}

// What the check above cannot tell (a remote display, a Wayland socket
// nobody serves, a platform this Qt lacks) Qt reports as a fatal message
// while the application object is made: end there with a plain message
// rather than abort.
void startupMessages(QtMsgType type, const QMessageLogContext& context,
                     const QString& message) {
  if (type == QtFatalMsg && message.contains("platform plugin")) {
    if (!missingPlatforms.empty()) {
      std::string names;
      for (const auto& name : missingPlatforms) {
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
      }
      const QString marker = "Available platform plugins are: ";
      const auto at = message.indexOf(marker);
      QString available =
          at >= 0 ? message.mid(at + marker.size()).trimmed() : QString();
      if (available.endsWith('.')) {
        available.chop(1);
      }
      std::fprintf(
          stderr, "%s: unknown platform %s; the platforms this Qt has: %s.\n",
          programName, names.c_str(),
          available.isEmpty() ? "none" : available.toLocal8Bit().constData());
    } else {
      std::fprintf(stderr, "%s: the display could not be opened.\n",
                   programName);
      printHowToRun();
    }
    std::fflush(stderr);
    std::_Exit(2);
  }
  if (vncPort != 0 && message.startsWith("QVncServer could not connect")) {
    endOnBusyPort(vncPort, "another program is listening there");
  }
  if (starting && message.startsWith("Could not find the Qt platform plugin")) {
    missingPlatforms.push_back(quoted(message));
    held.push_back(
        {type, context.category != nullptr ? context.category : "", message});
    return;
  }
  qtHandler(type, context, message);
}

// Without any font every text is drawn as empty boxes, and Qt says nothing.
// Qt's fontconfig database always lists the generic families, so a machine
// without fonts is one that lists nothing else.
void warnIfNoFonts() {
  const QStringList generic = {"Monospace", "Sans Serif", "Serif"};
  const QStringList families = QFontDatabase::families();
  for (const QString& family : families) {
    if (!generic.contains(family)) {
      return;
    }
  }
  std::fprintf(stderr,
               "%s: warning: no fonts found, so every text shows as boxes; "
               "install a font set such as fonts-croscore (it gives Cousine, "
               "the log's font).\n",
               programName);
}

}  // namespace

int start(int argc, char** argv,
          const std::vector<std::function<void()>>& routines) {
  if (argc > 0 && argv[0] != nullptr) {
    programName = argv[0];
  }
  const CommandLine commandLine = parseCommandLine(argc, argv);
  switch (commandLine.action) {
    case CommandLine::Action::Help:
      std::fputs(usageText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::fputs(versionText().c_str(), stdout);
      return 0;
    case CommandLine::Action::Error:
      std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n",
                   programName, commandLine.error.c_str(), programName);
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  const std::string platform = commandLine.platform.empty()
                                   ? std::string(env("QT_QPA_PLATFORM"))
                                   : commandLine.platform;
  const bool displayGiven = !commandLine.display.empty();
  const std::string display =
      displayGiven ? commandLine.display : std::string(env("DISPLAY"));
  if (displayUnusable(platform, display,
                      displayGiven ? "-display" : "DISPLAY")) {
    printHowToRun();
    return 2;
  }
  checkVncPort(platform);

  qtHandler = qInstallMessageHandler(startupMessages);
  starting = true;
  Application app(argc, argv);
  starting = false;
  for (const auto& m : held) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
    qtHandler(m.type, context, m.message);
  }
  held.clear();
  warnIfNoFonts();
  const std::string refused =
      detail::startScripting(commandLine.trace, commandLine.control);
  if (!refused.empty()) {
    std::fprintf(stderr, "%s: %s\n", programName, refused.c_str());
    qInstallMessageHandler(qtHandler);
    return 2;
  }
  for (const auto& routine : routines) {
    routine();
  }
  qInstallMessageHandler(qtHandler);
  return 0;
}

}  // namespace tk
