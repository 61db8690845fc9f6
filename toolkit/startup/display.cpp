// The platforms Qt tries, picked and split as Qt 6 picks and splits them,
// and, when none of them opened, why: the X display and the Wayland display
// each described as the library behind Qt's platform finds them.
#include <xcb/xcb.h>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/startup/startup.h"

namespace tk::startup {
namespace {

bool isSet(const char* name) { return std::getenv(name) != nullptr; }

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Why Qt's X11 platform could not open its display.
std::string whyNoX() {
  const State& s = state();
  if (s.display.empty()) {
    return s.displaySource == "-display" ? "no X display: -display names none."
                                         : "no X display: DISPLAY is not set.";
  }
  char* host = nullptr;
  int number = 0;
  int screen = 0;
  const bool parsed =
      xcb_parse_display(s.display.c_str(), &host, &number, &screen) != 0;
  std::free(host);
  if (!parsed) {
    return "the X display \"" + s.display + "\" (" + s.displaySource +
           ") is not a display name such as :0.";
  }
  return "cannot open the X display " + s.display + " (" + s.displaySource +
         "): no X server there took Qt's connection.";
}

// Why Qt's Wayland platform could not open its display: libwayland looks
// for the socket WAYLAND_DISPLAY names ("wayland-0" when unset) in
// XDG_RUNTIME_DIR, unless the name is a path of its own.
std::string whyNoWayland() {
  if (isSet("WAYLAND_SOCKET")) {
    return "cannot use the Wayland connection WAYLAND_SOCKET hands over.";
  }
  const std::string given = environment("WAYLAND_DISPLAY");
  const bool unset = !isSet("WAYLAND_DISPLAY");
  const std::string name = unset ? "wayland-0" : given;
  const std::string from = unset           ? "WAYLAND_DISPLAY is not set"
                           : given.empty() ? "WAYLAND_DISPLAY is empty"
                                           : "WAYLAND_DISPLAY";
  std::string path = name;
  if (!name.starts_with('/')) {
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (runtime.empty()) {
      return "cannot open the Wayland display " + name + " (" + from +
             "): XDG_RUNTIME_DIR is not set.";
    }
    path = runtime + "/" + name;
  }
  return "cannot open the Wayland display " + name + " (" + from +
         "): no compositor at " + path + " took Qt's connection.";
}

}  // namespace

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

std::vector<Platform> platformsOf(std::string_view platformString) {
  std::vector<Platform> result;
  const QString string = QString::fromUtf8(
      platformString.data(), static_cast<qsizetype>(platformString.size()));
  for (const QString& entry : string.split(';', Qt::SkipEmptyParts)) {
    QStringList parts = entry.split(':', Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
      continue;
    }
    Platform platform;
    platform.name = parts.takeFirst().toLower().toStdString();
    for (const QString& parameter : parts) {
      platform.parameters.push_back(parameter.toStdString());
    }
    platform.given = entry.toStdString();
    result.push_back(std::move(platform));
  }
  return result;
}

void choosePlatforms(const std::string* platform, const std::string* display) {
  State& s = state();
  if (platform != nullptr) {
    s.platformString = *platform;
    s.platformSource = "-platform";
  } else if (const std::string fromEnv = environment("QT_QPA_PLATFORM");
             !fromEnv.empty()) {
    s.platformString = fromEnv;
    s.platformSource = "QT_QPA_PLATFORM";
  } else {
    // Qt's own choice on Linux: X11, with Wayland tried first when a
    // Wayland display is announced (WAYLAND_DISPLAY set, even empty) or the
    // session is a Wayland one.
    const bool wayland = isSet("WAYLAND_DISPLAY") ||
                         environment("XDG_SESSION_TYPE") == "wayland";
    s.platformString = wayland ? "wayland;xcb" : "xcb";
    s.platformSource.clear();
  }
  s.platforms = platformsOf(s.platformString);
  if (display != nullptr) {
    s.display = *display;
    s.displaySource = "-display";
  } else {
    s.display = environment("DISPLAY");
    s.displaySource = "DISPLAY";
  }
}

Refusal whyNoPlatformOpened(const QString& available) {
  const State& s = state();
  const std::string has =
      "the platforms this Qt has: " +
      (available.isEmpty() ? std::string("none") : available.toStdString()) +
      ".";
  if (s.platforms.empty()) {
    const std::string source =
        s.platformSource.empty() ? "the platform" : s.platformSource;
    return {{source + " '" + s.platformString + "' names no platform; " + has},
            {}};
  }
  std::vector<std::string> lines;
  std::string unknown;
  bool display = false;
  bool xSaid = false;
  bool waylandSaid = false;
  for (const Platform& p : s.platforms) {
    if (contains(s.missingPlatforms, p.name)) {
      if (unknown.find('"' + p.name + '"') == std::string::npos) {
        unknown += (unknown.empty() ? "\"" : ", \"") + p.name + "\"";
      }
    } else if (p.name == "xcb") {
      display = true;
      if (!xSaid) {
        lines.push_back(whyNoX());
      }
      xSaid = true;
    } else if (p.name.starts_with("wayland")) {
      display = true;
      if (!waylandSaid) {
        lines.push_back(whyNoWayland());
      }
      waylandSaid = true;
    } else {
      lines.push_back("the platform \"" + p.name + "\" could not start.");
    }
  }
  // Qt's own choice with neither display announced: say it once.
  if (s.platformSource.empty() && s.display.empty() &&
      !isSet("WAYLAND_DISPLAY")) {
    lines = {"no display: neither DISPLAY nor WAYLAND_DISPLAY is set."};
  }
  if (!unknown.empty()) {
    lines.insert(lines.begin(), "unknown platform " + unknown + "; " + has);
  }
  if (!display) {
    return {lines, {}};
  }
  return {lines,
          {"Run it on an X11 or Wayland desktop, or without one through Qt's "
           "VNC platform:",
           "  QT_QPA_PLATFORM=vnc:size=820x660 " + s.programName,
           "and connect a VNC viewer to localhost:5900."}};
}

}  // namespace tk::startup
