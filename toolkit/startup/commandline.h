// The command line, read before the application object exists: the bench's
// own options (help, version, the trace, the control channel, the layers), and
// Qt's own options handed on to Qt in the form Qt reads.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tk {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  // For Error: the line that names the bad argument, without the program's
  // name in front.
  std::string error;
  // The values of Qt's -platform and -display, when given: the last of
  // each, as Qt takes it.
  std::optional<std::string> platform;
  std::optional<std::string> display;
  // The arguments for Qt, the program's name first: Qt reads the value of
  // most of its options only after a space, so "-platform=vnc" and
  // "--platform=vnc" become "-platform" "vnc".
  std::vector<std::string> qtArguments;
  // --trace and --control, when given: where the trace goes ("-" for
  // standard output), where the control channel listens.
  std::string trace;
  std::string control;
  // --app-id, when given: the name the window system knows the bench by,
  // the X instance name (handed to Qt as -name) and the Wayland app id.
  std::string appId;
  // --layers: the focus as each layer sees it.
  bool layers = false;
};

// Whether a name is fit for --app-id: 1 to 64 letters, digits, '.', '-'
// and '_', not starting with a dot or a dash.
bool fitAppId(const std::string& name);

CommandLine parseCommandLine(int argc, const char* const* argv);

// What --help and --version print.
std::string usageText();
std::string versionText();

}  // namespace tk
