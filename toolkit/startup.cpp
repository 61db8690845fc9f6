// Process start-up: the check that a display can be had, and the
// application object that runs the program's routines.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
bool displayUnusable() {
  const std::string_view platform = env("QT_QPA_PLATFORM");
  const std::string_view display = env("DISPLAY");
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
                 "%s: cannot open the X display %.*s (DISPLAY): no X server "
                 "runs there.\n",
                 programName, static_cast<int>(display.size()), display.data());
    return true;
  }
  return false;
}

// What the check above cannot tell (a remote display, a Wayland socket
// nobody serves) Qt reports as a fatal message while the application
// object is made: end there with the same advice rather than abort.
QtMessageHandler qtHandler = nullptr;

void platformFailure(QtMsgType type, const QMessageLogContext& context,
                     const QString& message) {
  if (type == QtFatalMsg && message.contains("platform plugin")) {
    std::fprintf(stderr, "%s: the display could not be opened.\n", programName);
    printHowToRun();
    std::fflush(stderr);
    std::_Exit(2);
  }
  qtHandler(type, context, message);
}

}  // namespace

int start(int argc, char** argv,
          const std::vector<std::function<void()>>& routines) {
  if (argc > 0 && argv[0] != nullptr) {
    programName = argv[0];
  }
  if (displayUnusable()) {
    printHowToRun();
    return 2;
  }
  qtHandler = qInstallMessageHandler(platformFailure);
  Application app(argc, argv);
  qInstallMessageHandler(qtHandler);
  for (const auto& routine : routines) {
    routine();
  }
  return 0;
}

}  // namespace tk
