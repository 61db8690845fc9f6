// Process start-up: the standard descriptors, the command line, the
// application object on the platform Qt picks, and the program's routines.
#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/qt/application.h"
#include "toolkit/scripting/start.h"
#include "toolkit/startup/commandline.h"
#include "toolkit/startup/startup.h"

namespace tk {
namespace startup {

State& state() {
  static State s;
  return s;
}

namespace {

// A standard descriptor closed at start is opened on /dev/null, the wrong
// way round (standard input for writing, the outputs for reading): its
// number is taken, so that no file or connection opened later becomes
// "standard error" and gets Qt's messages written into it, while reading
// or writing it fails as on a closed descriptor.
void takeStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free number: the ones below are open by now.
    [[maybe_unused]] const int opened =
        ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    Q_ASSERT(opened == fd || opened < 0);
  }
}

// --help and --version: status 2 when the text cannot be written.
int writeOut(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno;
    say(std::string("write error: ") + std::strerror(error));
    return 2;
  }
  return 0;
}

// Whether standard output takes writes; closed at start, it is /dev/null
// open for reading.
bool standardOutputWritable() {
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

// Qt's minimal platform, like offscreen a window nobody sees, has no fonts
// unless asked for them, and draws every text as nothing: a "minimal"
// without a font option is asked for fontconfig's fonts, as offscreen has.
// Qt reads the last -platform, so one more at the end says the list again.
void giveMinimalFonts(std::vector<std::string>& qtArguments) {
  std::string list;
  bool changed = false;
  for (const Platform& p : state().platforms) {
    std::string entry = p.given;
    const auto& options = p.parameters;
    if (p.name == "minimal" &&
        std::find_if(options.begin(), options.end(), [](const std::string& o) {
          return o == "enable_fonts" || o == "fontconfig" || o == "freetype";
        }) == options.end()) {
      entry += ":enable_fonts";
      changed = true;
    }
    list += (list.empty() ? "" : ";") + entry;
  }
  if (changed) {
    qtArguments.insert(qtArguments.end(), {"-platform", list});
  }
}

void advance(Phase next) {
  Q_ASSERT(next > state().phase);
  state().phase = next;
}

// Platforms that start but cannot show the window: one that has no screen
// here, and one that shows only Vulkan surfaces.
void checkPlatform() {
  const QString name = QGuiApplication::platformName();
  if (name == "vkkhrdisplay") {
    endStart({{"the platform \"vkkhrdisplay\" shows only Vulkan surfaces, "
               "not the bench's window."},
              {}});
  }
  if (QGuiApplication::screens().isEmpty()) {
    endStart({{"the platform \"" + name.toStdString() +
               "\" has no screen here to show the window on."},
              {}});
  }
}

}  // namespace
}  // namespace startup

int start(int argc, char** argv,
          const std::vector<std::function<void()>>& routines) {
  using namespace startup;
  State& s = state();
  takeStandardDescriptors();
  if (argc > 0 && argv[0] != nullptr) {
    s.programName = argv[0];
  }
  const CommandLine commandLine = parseCommandLine(argc, argv);
  switch (commandLine.action) {
    case CommandLine::Action::Help:
      return writeOut(usageText());
    case CommandLine::Action::Version:
      return writeOut(versionText());
    case CommandLine::Action::Error:
      say(commandLine.error);
      tell("Try '" + s.programName + " --help' for more information.");
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  if (commandLine.trace == "-" && !standardOutputWritable()) {
    say("cannot write the trace to standard output: it is closed");
    return 2;
  }
  choosePlatforms(commandLine.platform ? &*commandLine.platform : nullptr,
                  commandLine.display ? &*commandLine.display : nullptr);

  // Qt keeps argc and argv for the application's lifetime.
  std::vector<std::string> qtArguments = commandLine.qtArguments;
  giveMinimalFonts(qtArguments);
  std::vector<char*> qtArgv;
  qtArgv.reserve(qtArguments.size() + 1);
  for (std::string& argument : qtArguments) {
    qtArgv.push_back(argument.data());
  }
  qtArgv.push_back(nullptr);
  int qtArgc = static_cast<int>(qtArguments.size());

  takeQtMessages();
  advance(Phase::MakingApplication);
  Application app(qtArgc, qtArgv.data());
  if (!commandLine.appId.empty()) {
    // The Wayland app id (Qt's X11 platform took -name already).
    QGuiApplication::setDesktopFileName(
        QString::fromStdString(commandLine.appId));
  }
  advance(Phase::Checking);
  checkPlatform();
  // The VNC port is taken before the trace file is opened, so that a run
  // refused for a busy port leaves the file as it was; and a trace or
  // control socket that cannot be had is refused before the VNC platform
  // says where to connect.
  const bool vnc = QGuiApplication::platformName() == "vnc";
  if (vnc) {
    serveOverVnc(&app);
  }
  const std::string refused = detail::startScripting(
      commandLine.trace, commandLine.control, commandLine.layers);
  if (!refused.empty()) {
    advance(Phase::Running);
    releaseMessages();
    say(refused);
    return 2;
  }
  if (vnc) {
    sayWhereVncServes();
  }
  advance(Phase::Running);
  releaseMessages();
  warnIfNoFonts();
  for (const auto& routine : routines) {
    routine();
  }
  return 0;
}

}  // namespace tk
