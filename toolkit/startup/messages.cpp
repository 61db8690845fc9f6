// Qt's messages during start-up, and the bench's own: Qt's held back until
// the window can come, its noise dropped, a fatal one while it loads its
// platform turned into plain lines and exit status 2.
#include <QList>
#include <QMessageLogContext>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/startup/startup.h"

namespace tk::startup {
namespace {

// Messages that tell a person running the bench nothing: the runtime
// directory Qt falls back on, which the bench does not use, and the port
// of Qt's VNC server, which the bench serves for it (and announces).
bool isNoise(const QString& message) {
  return message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set") ||
         message.startsWith("QVncServer created on port") ||
         message.startsWith("QVncServer could not connect");
}

// The text between the first two double quotes of a message.
std::string quoted(const QString& message) {
  const auto from = message.indexOf('"');
  const auto to = message.indexOf('"', from + 1);
  return from >= 0 && to > from
             ? message.mid(from + 1, to - from - 1).toStdString()
             : std::string();
}

// The platform a message of Qt's names after its first words, as
// `WORDS "NAME" in "...`.  A name may hold a double quote itself: it is
// matched against the names Qt was given rather than cut at the next one.
std::string namedPlatform(const QString& message, const QString& words) {
  for (const Platform& p : state().platforms) {
    if (message.startsWith(words + " \"" + QString::fromStdString(p.name) +
                           "\" in \"")) {
      return p.name;
    }
  }
  return quoted(message);
}

// Qt says so for each platform it could not load ("... even though it was
// found") or has no plugin for, before it tries the next.
void noteTriedPlatform(const QString& message) {
  State& s = state();
  const QString missing = "Could not find the Qt platform plugin";
  const QString failed = "Could not load the Qt platform plugin";
  if (message.startsWith(missing)) {
    s.missingPlatforms.push_back(namedPlatform(message, missing));
    s.failedPlatforms.push_back(s.missingPlatforms.back());
  } else if (message.startsWith(failed)) {
    s.failedPlatforms.push_back(namedPlatform(message, failed));
  }
}

// A fatal message while Qt loads its platform: none of the list could be
// loaded, or the one being loaded gave up.  Qt would abort with a core
// dump; the bench says what happened and ends.
[[noreturn]] void endOnFatal(const QString& message) {
  const State& s = state();
  const QString marker = "Available platform plugins are: ";
  const auto at = message.indexOf(marker);
  if (message.contains("no Qt platform plugin could be initialized")) {
    QString available =
        at >= 0 ? message.mid(at + marker.size()).trimmed() : QString();
    if (available.endsWith('.')) {
      available.chop(1);
    }
    endStart(whyNoPlatformOpened(available));
  }
  // The one being loaded is the first Qt did not report as failed.
  const std::size_t current = s.failedPlatforms.size();
  const std::string name = current < s.platforms.size()
                               ? s.platforms[current].name
                               : s.platformString;
  endStart({{"the platform \"" + name + "\" cannot start here: " +
             message.section('\n', 0, 0).trimmed().toStdString()},
            {}});
}

// Hands the messages held back so far on to Qt's own handler.
void passHeld() {
  State& s = state();
  for (const HeldMessage& m : s.held) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
    s.qtHandler(m.type, context, m.text);
  }
  s.held.clear();
}

void onQtMessage(QtMsgType type, const QMessageLogContext& context,
                 const QString& message) {
  State& s = state();
  if (isNoise(message)) {
    return;
  }
  if (s.phase == Phase::MakingApplication) {
    noteTriedPlatform(message);
    if (type == QtFatalMsg) {
      endOnFatal(message);
    }
  }
  if (s.phase != Phase::Running) {
    if (type != QtFatalMsg) {
      s.held.push_back(
          {type, context.category != nullptr ? context.category : "", message});
      return;
    }
    // Qt ends the process after a fatal message: what is held goes first.
    passHeld();
  }
  s.qtHandler(type, context, message);
}

}  // namespace

std::string printable(std::string_view text) {
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  const QString decoded = QString::fromUtf8(bytes);
  const bool valid = decoded.toUtf8() == bytes;
  std::string result;
  auto escape = [&result](unsigned value, int digits) {
    char buffer[12];
    std::snprintf(buffer, sizeof buffer, digits == 2 ? "\\x%02x" : "\\u%04x",
                  value);
    result += buffer;
  };
  if (!valid) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7f) {
        escape(byte, 2);
      } else {
        result += c;
      }
    }
    return result;
  }
  for (const char32_t c : decoded.toUcs4()) {
    const auto category = QChar::category(c);
    if (category == QChar::Other_Control || category == QChar::Other_Format) {
      escape(c, c < 0x100 ? 2 : 4);
    } else {
      result += QString::fromUcs4(&c, 1).toStdString();
    }
  }
  return result;
}

void say(std::string_view line) {
  const std::string text =
      printable(state().programName) + ": " + printable(line) + "\n";
  std::fputs(text.c_str(), stderr);
}

void tell(std::string_view line) {
  std::fputs((printable(line) + "\n").c_str(), stderr);
}

void endStart(const Refusal& refusal) {
  for (const std::string& line : refusal.lines) {
    say(line);
  }
  for (const std::string& line : refusal.advice) {
    tell(line);
  }
  std::fflush(stderr);
  std::_Exit(2);
}

void takeQtMessages() {
  State& s = state();
  Q_ASSERT(s.qtHandler == nullptr);
  s.qtHandler = qInstallMessageHandler(onQtMessage);
}

void releaseMessages() {
  Q_ASSERT(state().phase == Phase::Running);
  passHeld();
}

}  // namespace tk::startup
