// The command line: help, version, and the names of Qt's own options, so
// that a bad argument is told apart from them before any display is opened.
#include "toolkit/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace tk {
namespace {

// What QGuiApplication, QApplication, QCoreApplication and the X11
// platform take from the command line in Qt 6 (each also with two dashes).
// The X11 ones are left on the command line by the other platforms, which
// is harmless: they stay Qt's own.
const char* const qtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowtitle", "qwindowicon", "session", "style",
    "stylesheet", "qmljsdebugger",
    // X11
    "display", "name", "visual", "geometry", "title", "icon"};
// These take no value, so the word after one is read on its own: in "-reverse foo", foo counts as
// a stray argument.
const char* const qtFlags[] = {"reverse", "testability", "widgetcount",
                               "qdevel", "qdebug",
                               // X11
                               "nograb", "dograb"};

// The argument as typed whose option name is this one.
QString typed(const QStringList& arguments, const QString& name) {
  // Skips the program's name in first place, then returns the first argument that matches.
  for (const QString& argument : arguments.mid(1)) {
    QString bare = argument;
    while (bare.startsWith('-')) {
      bare.remove(0, 1);
    }
    // The parser reports a bare name, without dashes or value, so both are cut off before
    // comparing: for "colour", the argument "--colour=red" matches and is returned whole.
    if (bare.section('=', 0, 0) == name) {
      return argument;
    }
  }
  return name;
}

}  // namespace

// Prints nothing and never exits; the outcome is left in the result's action. Arguments are
// decoded from the local 8-bit encoding, and the strings in the result are UTF-8.
CommandLine parseCommandLine(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  // The parser expects at least the program's name; with no arguments at all the result keeps its
  // defaults, action Run and empty strings.
  if (arguments.isEmpty()) {
    return {};
  }

  QCommandLineParser parser;
  // Qt's options are words after one dash: -platform is not -p -l -a ...
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{"h", "help"});
  const QCommandLineOption version(QStringList{"v", "version"});
  // The third argument, the value's name, is what makes an option take a value; the description
  // stays empty because usageText() is written by hand.
  const QCommandLineOption trace("trace", QString(), "file");
  const QCommandLineOption control("control", QString(), "path");
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(trace);
  parser.addOption(control);
  // Registered so that the parser accepts them and takes up their values: without this, "-platform
  // xcb" would fail as an unknown option.
  for (const char* name : qtOptionsWithValue) {
    parser.addOption(QCommandLineOption(name, QString(), "value"));
  }
  for (const char* name : qtFlags) {
    parser.addOption(QCommandLineOption(name));
  }

  CommandLine result;
  // An unknown option or a missing value ends here, even next to --help, and leaves the trace,
  // control, platform and display fields empty.
  if (!parser.parse(arguments)) {
    result.action = CommandLine::Action::Error;
    const QStringList unknown = parser.unknownOptionNames();
    // With no unknown name, the failure is of another kind, such as a last "--trace" without a
    // value, and the parser's own text describes it.
    result.error = unknown.isEmpty()
                       ? parser.errorText().toStdString()
                       : "unknown option '" +
                             typed(arguments, unknown.first()).toStdString() +
                             "'";
    return result;
  }
  // The order sets the precedence: help wins over version, and both win over a stray argument.
  if (parser.isSet(help)) {
    result.action = CommandLine::Action::Help;
  } else if (parser.isSet(version)) {
    result.action = CommandLine::Action::Version;
  } else if (!parser.positionalArguments().isEmpty()) {
    result.action = CommandLine::Action::Error;
    result.error = "unexpected argument '" +
                   parser.positionalArguments().first().toStdString() + "'";
  }
  // The last of several values counts. When the option is absent the index is -1, for which
  // value() gives an empty string instead of failing.
  result.trace =
      parser.values(trace).value(parser.values(trace).size() - 1).toStdString();
  result.control = parser.values(control)
                       .value(parser.values(control).size() - 1)
                       .toStdString();
  // The parser accepts "--trace=" as an empty value, so that case is caught here; "--trace=a
  // --trace=" fails too, as its last value is empty. Help, version and an earlier error keep their
  // action.
  if (result.action == CommandLine::Action::Run &&
      ((parser.isSet(trace) && result.trace.empty()) ||
       (parser.isSet(control) && result.control.empty()))) {
    result.action = CommandLine::Action::Error;
    // When both values are empty, the trace is the one reported.
    result.error = result.trace.empty() && parser.isSet(trace)
                       ? "--trace needs a file, or - for standard output"
                       : "--control needs the path of a socket";
  }
  // Qt takes the last -platform given.
  result.platform = parser.values("platform")
                        .value(parser.values("platform").size() - 1)
                        .toStdString();
  result.display = parser.values("display")
                       .value(parser.values("display").size() - 1)
                       .toStdString();
  return result;
}

// Kept by hand apart from the options registered in parseCommandLine(), so a change to the bench's
// own options has to be made in both places.
std::string usageText() {
  return "Usage: focus-bench [OPTION]... [QT-OPTION]...\n"
         "An interactive test bench for focus events: one window with a log "
         "view and a\n"
         "few test controls. Every change of input or display focus and "
         "every left or\n"
         "right button press is logged as a numbered line naming the "
         "control.\n"
         "Escape, or closing the window, ends the run.\n"
         "\n"
         "The bench has no options of its own but these:\n"
         "  -h, --help       show this help and exit\n"
         "  -v, --version    show the version and exit\n"
         "  --trace=FILE     write every entry to FILE as JSON Lines "
         "(- for standard output)\n"
         "  --control=PATH   take commands (sync, state, focus NAME, quit) "
         "on a Unix socket\n"
         "Qt's own options work as in any Qt program, for instance:\n"
         "  -platform NAME[:OPTIONS]  xcb, wayland, offscreen, or "
         "vnc:size=WxH:port=N\n"
         "  -display DISPLAY          the X display to use (xcb)\n"
         "\n"
         "Environment:\n"
         "  QT_QPA_PLATFORM  the platform, as -platform\n"
         "  QT_SCALE_FACTOR  scales the whole window, e.g. 2\n"
         "  DISPLAY          the X display\n"
         "  WAYLAND_DISPLAY  the Wayland display\n"
         "\n"
         "Exit status: 0 after Escape, closing the window or quit; 2 for a "
         "bad argument,\n"
         "no usable display, a busy VNC port, or a trace or socket that "
         "cannot be had;\n"
         "1 when the display goes away mid-run.\n";
}

// The macro has to expand to a string literal, since the three pieces are joined at compile time.
std::string versionText() { return "focus-bench " FOCUS_BENCH_VERSION "\n"; }

}  // namespace tk
