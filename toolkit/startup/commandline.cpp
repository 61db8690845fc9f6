// The command line: help, version, and the names of Qt's own options, so
// that a bad argument is told apart from them before any display is opened.
#include "toolkit/startup/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <iterator>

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
const char* const qtFlags[] = {"reverse", "testability", "widgetcount",
                               "qdevel", "qdebug",
                               // X11
                               "nograb", "dograb"};

// The option name of an argument as the parser reads it (one dash or two,
// up to an equals sign), or empty for an argument that is no option.
QString optionName(const QString& argument) {
  if (!argument.startsWith('-') || argument == "-") {
    return {};
  }
  const qsizetype dashes = argument.startsWith("--") ? 2 : 1;
  return argument.mid(dashes).section('=', 0, 0);
}

// The bench's own options that take a value; Qt never sees them.
bool isOwnWithValue(const QString& name) {
  return name == "trace" || name == "control" || name == "app-id";
}

bool takesValue(const QString& name) {
  return std::any_of(std::begin(qtOptionsWithValue),
                     std::end(qtOptionsWithValue),
                     [&name](const char* option) { return name == option; });
}

// The argument as typed whose option name is this one.
QString typed(const QStringList& arguments, const QString& name) {
  for (const QString& argument : arguments.mid(1)) {
    if (optionName(argument) == name) {
      return argument;
    }
  }
  return name;
}

// The arguments as Qt reads them: an option's value after an equals sign
// moved into an argument of its own.  A value that follows its option is
// copied as it is, even when it looks like an option itself.
std::vector<std::string> forQt(const QStringList& arguments) {
  std::vector<std::string> result;
  result.push_back(arguments.value(0).toStdString());
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == "--") {
      break;  // what follows is refused as stray arguments
    }
    const QString name = optionName(argument);
    if (isOwnWithValue(name)) {
      if (!argument.contains('=')) {
        ++i;  // its value
      }
      continue;
    }
    if (!takesValue(name)) {
      result.push_back(argument.toStdString());
    } else if (argument.contains('=')) {
      result.push_back("-" + name.toStdString());
      result.push_back(argument.section('=', 1).toStdString());
    } else {
      result.push_back(argument.toStdString());
      if (i + 1 < arguments.size()) {
        result.push_back(arguments[++i].toStdString());
      }
    }
  }
  return result;
}

std::optional<std::string> last(const QStringList& values) {
  if (values.isEmpty()) {
    return std::nullopt;
  }
  return values.last().toStdString();
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  CommandLine result;
  if (arguments.isEmpty()) {
    return result;
  }
  result.qtArguments = forQt(arguments);

  QCommandLineParser parser;
  // Qt's options are words after one dash: -platform is not -p -l -a ...
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help(QStringList{"h", "help"});
  const QCommandLineOption version(QStringList{"v", "version"});
  const QCommandLineOption trace("trace", QString(), "file");
  const QCommandLineOption control("control", QString(), "path");
  const QCommandLineOption appId("app-id", QString(), "name");
  const QCommandLineOption layers("layers");
  parser.addOption(help);
  parser.addOption(version);
  parser.addOption(trace);
  parser.addOption(control);
  parser.addOption(appId);
  parser.addOption(layers);
  for (const char* name : qtOptionsWithValue) {
    parser.addOption(QCommandLineOption(name, QString(), "value"));
  }
  for (const char* name : qtFlags) {
    parser.addOption(QCommandLineOption(name));
  }

  if (!parser.parse(arguments)) {
    result.action = CommandLine::Action::Error;
    const QStringList unknown = parser.unknownOptionNames();
    result.error = unknown.isEmpty()
                       ? parser.errorText().toStdString()
                       : "unknown option '" +
                             typed(arguments, unknown.first()).toStdString() +
                             "'";
    return result;
  }
  if (parser.isSet(help)) {
    result.action = CommandLine::Action::Help;
  } else if (parser.isSet(version)) {
    result.action = CommandLine::Action::Version;
  } else if (!parser.positionalArguments().isEmpty()) {
    result.action = CommandLine::Action::Error;
    result.error = "unexpected argument '" +
                   parser.positionalArguments().first().toStdString() + "'";
  }
  result.trace = last(parser.values(trace)).value_or(std::string());
  result.control = last(parser.values(control)).value_or(std::string());
  result.layers = parser.isSet(layers);
  if (result.action == CommandLine::Action::Run &&
      ((parser.isSet(trace) && result.trace.empty()) ||
       (parser.isSet(control) && result.control.empty()))) {
    result.action = CommandLine::Action::Error;
    result.error = result.trace.empty() && parser.isSet(trace)
                       ? "--trace needs a file, or - for standard output"
                       : "--control needs the path of a socket";
  }
  result.appId = last(parser.values(appId)).value_or(std::string());
  if (result.action == CommandLine::Action::Run && parser.isSet(appId) &&
      !fitAppId(result.appId)) {
    result.action = CommandLine::Action::Error;
    result.error =
        "--app-id needs a name of 1 to 64 letters, digits, '.', "
        "'-' and '_', not starting with '.' or '-'";
  }
  if (!result.appId.empty()) {
    // Qt's X11 platform takes the last -name as the instance name.
    result.qtArguments.push_back("-name");
    result.qtArguments.push_back(result.appId);
  }
  // Qt takes the last -platform and -display given.
  result.platform = last(parser.values("platform"));
  result.display = last(parser.values("display"));
  return result;
}

bool fitAppId(const std::string& name) {
  return !name.empty() && name.size() <= 64 && name.front() != '.' &&
         name.front() != '-' &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
         });
}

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
         "The bench's own options:\n"
         "  -h, --help       show this help and exit\n"
         "  -v, --version    show the version and exit\n"
         "  --trace=FILE     write every entry to FILE as JSON Lines "
         "(- for standard output)\n"
         "  --control=PATH   take commands (sync, wait, state, focus, open, "
         "subscribe,\n"
         "                   quit...) on a Unix socket\n"
         "  --app-id=NAME    the X instance name and the Wayland app id "
         "(the title stays)\n"
         "  --layers         show the focus as the X server, the compositor "
         "and the window\n"
         "                   manager see it beside Qt's, in the trace, the "
         "control channel\n"
         "                   and on standard error when they disagree\n"
         "Qt's own options work as in any Qt program, with one dash or two "
         "and the value\n"
         "after a space or an equals sign, for instance:\n"
         "  -platform NAME[:OPTIONS]  xcb, wayland, offscreen, or "
         "vnc:size=WxH:port=N;\n"
         "                            a list such as 'wayland;xcb' is tried "
         "in order\n"
         "  -display DISPLAY          the X display to use (xcb)\n"
         "\n"
         "Environment:\n"
         "  QT_QPA_PLATFORM  the platform, as -platform\n"
         "  QT_SCALE_FACTOR  scales the whole window, e.g. 2\n"
         "  DISPLAY          the X display\n"
         "  WAYLAND_DISPLAY  the Wayland display\n"
         "  VNC_LISTEN       'any' serves the vnc platform to every network, "
         "without a\n"
         "                   password; unset, only this machine can connect\n"
         "\n"
         "Exit status:\n"
         "  0      the run ended by Escape, by closing the window or by the "
         "quit command;\n"
         "         --help or --version\n"
         "  1      the display went away while the bench ran\n"
         "  2      a bad argument; no usable display; an unknown platform, or "
         "one that\n"
         "         cannot show the window here; a VNC port that is taken or "
         "no TCP port;\n"
         "         --help or --version that cannot write; a trace file that "
         "cannot be\n"
         "         written, one that another live run is writing, or "
         "--trace=- with\n"
         "         standard output closed; a control path that is taken\n"
         "  128+n  ended by signal n\n";
}

std::string versionText() { return "focus-bench " FOCUS_BENCH_VERSION "\n"; }

}  // namespace tk
