// The command line, read before the application object exists: the bench's
// own options (help, version, the trace and the control channel), and Qt's
// own options passed on to Qt untouched.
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
  // --trace and --control, when given: where the trace goes ("-" for
  // standard output), where the control channel listens.
  std::string trace;
  std::string control;
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// What --help and --version print.
std::string usageText();
std::string versionText();

}  // namespace tk
