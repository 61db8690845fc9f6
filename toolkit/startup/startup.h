// What the parts of process start-up share: the state of the start, in one
// place, and what each part offers the others.
#pragma once

#include <QString>
#include <QtGlobal>
#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace tk::startup {

// One platform of the list Qt tries, as Qt splits "name:parameter...;...".
struct Platform {
  std::string name;  // in lower case, as Qt looks for it
  std::vector<std::string> parameters;
  std::string given;  // the entry as written, parameters and all
};

// How far the start has come: what Qt's messages mean depends on it.
enum class Phase {
  BeforeQt,           // the command line; no application object yet
  MakingApplication,  // Qt loads its platform: a fatal message ends here
  Checking,           // the platform is up; the bench looks it over
  Running,            // the program's routines run
};

struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

// The state of the start.  Written once by start() before the application
// object is made, except where a member says otherwise.
struct State {
  std::string programName = "focus-bench";
  // The platform string Qt reads, and where it reads it from: "-platform",
  // "QT_QPA_PLATFORM", or empty for Qt's own choice.
  std::string platformString;
  std::string platformSource;
  std::vector<Platform> platforms;  // the list Qt tries, in its order
  // The X display Qt's X11 platform opens, and where it comes from:
  // "-display" or "DISPLAY".
  std::string display;
  std::string displaySource;

  Phase phase = Phase::BeforeQt;  // moves forward only
  QtMessageHandler qtHandler = nullptr;
  // While Qt loads its platform: the platforms it could not load or has no
  // plugin for, by name, in the order tried.
  std::vector<std::string> failedPlatforms;
  std::vector<std::string> missingPlatforms;
  // Qt's messages until the program's routines run.
  std::vector<HeldMessage> held;
};

State& state();

// --- What the bench says (messages.cpp)
// A line on standard error after the program's name.  Control characters
// and invalid UTF-8 in it are written as escapes, never raw.
void say(std::string_view line);
// The same line as say() prints it, without the program's name.
std::string printable(std::string_view text);
// A line as it is, with escapes as in say(): advice under a message.
void tell(std::string_view line);
// What ends a start: lines said, then advice told.
struct Refusal {
  std::vector<std::string> lines;
  std::vector<std::string> advice;
};
// Says the refusal and ends the start with exit status 2.
[[noreturn]] void endStart(const Refusal& refusal);
// Takes Qt's messages from now on; holds them until releaseMessages().
void takeQtMessages();
void releaseMessages();

// --- The platforms and their displays (display.cpp)
// The list a platform string names, split as Qt splits it.
std::vector<Platform> platformsOf(std::string_view platformString);
// Fills in the state's platform and display from the command line's values
// (empty when not given) and the environment, as Qt picks them.
void choosePlatforms(const std::string* platform, const std::string* display);
// Why none of the platforms tried could open; `available` is the list of
// platforms Qt has, as Qt gives it.
Refusal whyNoPlatformOpened(const QString& available);

// An environment variable's value; unset reads as empty.
std::string environment(const char* name);

// --- The VNC platform (vncgate.cpp)
// Serves the VNC platform's window on its port, or ends the start.
void serveOverVnc(QObject* application);
// Says where a viewer connects to it.
void sayWhereVncServes();

// --- Fonts (fonts.cpp)
void warnIfNoFonts();

}  // namespace tk::startup
