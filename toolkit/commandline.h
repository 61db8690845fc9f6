// The command line, read before the application object exists: the bench
// has no options of its own besides help and version, and passes Qt's own
// options on to Qt untouched.
#pragma once

#include <string>

namespace tk {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  // For Error: the line that names the bad argument, without the program's
  // name in front.
  std::string error;
  // The values of Qt's -platform and -display, when given.
  std::string platform;
  std::string display;
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// What --help and --version print.
std::string usageText();
std::string versionText();

}  // namespace tk
