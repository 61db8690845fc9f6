// The trace: one JSON object per line, a first record about the run, one
// per log entry, a last one with the exit status.  Records are buffered
// and written whenever the reader can take them, so that a slow reader
// never holds up the loop and nothing is lost; a reader that goes away
// ends the trace, not the run.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "toolkit/application.h"
#include "toolkit/codes.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/scripting.h"
#include "toolkit/qt/window.h"

namespace tk::detail {
namespace {

// The version of the format the records follow.
constexpr int kFormat = 1;

const auto kStart = std::chrono::steady_clock::now();

long long sinceStart() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now() - kStart)
      .count();
}

// What the trace knows of a queued event until the loop fetches it.
struct Note {
  long long us = 0;  // when it came into the queue
  int reason = -1;   // Qt::FocusReason, or none
  std::string previous;
  std::string next;
  bool fetched = false;
};

struct Trace {
  int fd = -1;
  bool own = false;      // opened here, closed at the end
  bool socket = false;   // written with send(), which need not block
  bool started = false;  // the first record is written
  bool ended = true;
  std::string pending;  // records not yet taken by the reader, from `sent` on
  std::size_t sent = 0;
  QSocketNotifier* writable = nullptr;
  std::string platform;
  // Qt's focus widget as focusChanged last told it: at a focus-in, the
  // one that had the focus before.
  QPointer<QWidget> qtFocus;
  QMetaObject::Connection focusWatch;
  // Notes of queued events, the first one numbered `firstNote`.
  std::deque<Note> notes;
  std::uint32_t firstNote = 1;
  Note current;  // the note of the event fetched last
  // A signal that ends the run, taken by the loop from the handler.
  int signalRead = -1;
  QSocketNotifier* signalled = nullptr;
};

Trace& trace() {
  static Trace t;
  return t;
}

// What the signal handler touches.
volatile std::sig_atomic_t caught = 0;
int signalWrite = -1;

const char* reasonName(int reason) {
  switch (reason) {
    case Qt::MouseFocusReason:
      return "Mouse";
    case Qt::TabFocusReason:
      return "Tab";
    case Qt::BacktabFocusReason:
      return "Backtab";
    case Qt::ActiveWindowFocusReason:
      return "ActiveWindow";
    case Qt::PopupFocusReason:
      return "Popup";
    case Qt::ShortcutFocusReason:
      return "Shortcut";
    case Qt::MenuBarFocusReason:
      return "MenuBar";
    case Qt::OtherFocusReason:
      return "Other";
    default:
      return nullptr;
  }
}

const char* kindName(long code) {
  switch (code) {
    case ev::SetInputFocus:
      return "SetInputFocus";
    case ev::KillInputFocus:
      return "KillInputFocus";
    case ev::SetDisplayFocus:
      return "SetDisplayFocus";
    case ev::KillDisplayFocus:
      return "KillDisplayFocus";
    case ev::LbDown:
      return "LbDown";
    case ev::RbDown:
      return "RbDown";
    default:
      return nullptr;
  }
}

// The length of the UTF-8 sequence at text[at], 0 when it is none.
std::size_t sequenceAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0U;
  };
  const unsigned lead = byte(0);
  unsigned low = 0x80;  // the range of the second byte
  unsigned high = 0xBF;
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

void appendText(std::string& out, const char* key, std::string_view text,
                bool none = false) {
  out += ",\"";
  out += key;
  out += "\":";
  if (none) {
    out += "null";
  } else {
    appendJson(out, text);
  }
}

void appendNumber(std::string& out, const char* key, long long value) {
  out += ",\"";
  out += key;
  out += "\":";
  out += std::to_string(value);
}

void stopWriting() {
  Trace& t = trace();
  if (t.writable != nullptr) {
    t.writable->setEnabled(false);
  }
  if (t.own && t.fd >= 0) {
    ::close(t.fd);
  }
  t.fd = -1;
  t.ended = true;
  t.pending.clear();
  t.sent = 0;
  QObject::disconnect(t.focusWatch);
  scriptingChanged();
}

void flush();

void waitWritable() {
  Trace& t = trace();
  if (t.writable == nullptr && QCoreApplication::instance() != nullptr) {
    t.writable = new QSocketNotifier(t.fd, QSocketNotifier::Write);
    QObject::connect(t.writable, &QSocketNotifier::activated, [] { flush(); });
  }
  if (t.writable != nullptr) {
    t.writable->setEnabled(true);
  }
}

// Writes what the reader takes now; the rest waits until it can take more.
void flush() {
  Trace& t = trace();
  while (t.fd >= 0 && t.sent < t.pending.size()) {
    const char* from = t.pending.data() + t.sent;
    const std::size_t size = t.pending.size() - t.sent;
    const ssize_t n =
        t.socket ? ::send(t.fd, from, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                 : ::write(t.fd, from, size);
    if (n > 0) {
      t.sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitWritable();
      return;
    }
    std::fprintf(stderr,
                 "%s: the trace's reader is gone (%s): the trace ends after "
                 "entry %ld, the run goes on\n",
                 program_invocation_name,
                 n < 0 ? std::strerror(errno) : "nothing written",
                 entries().last);
    stopWriting();
    return;
  }
  t.pending.clear();
  t.sent = 0;
  if (t.writable != nullptr) {
    t.writable->setEnabled(false);
  }
}

void put(std::string record) {
  Trace& t = trace();
  record += '\n';
  if (t.sent > 0 && t.sent >= t.pending.size() / 2) {
    t.pending.erase(0, t.sent);
    t.sent = 0;
  }
  t.pending += record;
  if (t.writable == nullptr || !t.writable->isEnabled()) {
    flush();
  }
}

// The bench's window: that of the control given, else the first one shown.
QWidget* benchWindow(const Window* control) {
  if (QWidget* w = widgetOf(control)) {
    return w->window();
  }
  for (Window* top : desktop()->impl().children) {
    QWidget* w = widgetOf(top);
    if (w != nullptr && w->isVisible()) {
      return w;
    }
  }
  return nullptr;
}

void writeStart(const Window* control) {
  Trace& t = trace();
  t.started = true;
  std::string r = "{\"record\":\"start\"";
  appendNumber(r, "format", kFormat);
  appendText(r, "version", FOCUS_BENCH_VERSION);
  appendText(r, "platform", t.platform);
  appendNumber(r, "time_us", sinceStart());
  r += ",\"geometry\":";
  if (QWidget* w = QCoreApplication::instance() != nullptr
                       ? benchWindow(control)
                       : nullptr) {
    const QRect g = w->geometry();
    r += "{\"x\":" + std::to_string(g.x()) + ",\"y\":" + std::to_string(g.y()) +
         ",\"width\":" + std::to_string(g.width()) +
         ",\"height\":" + std::to_string(g.height()) + "}";
  } else {
    r += "null";
  }
  r += '}';
  put(std::move(r));
}

void writeEnd(int status, int signal) {
  const char* by = signal != 0 ? "signal" : fetched().ended;
  std::string r = "{\"record\":\"end\"";
  appendNumber(r, "time_us", sinceStart());
  appendNumber(r, "status", status);
  appendText(r, "by", by != nullptr ? by : "exit");
  r += ",\"signal\":";
  r += signal != 0 ? std::to_string(signal) : "null";
  r += '}';
  put(std::move(r));
}

// Ends the trace with this status: the last record, and what the reader
// has still to take, for as long as it keeps taking it.
void finish(int status, int signal) {
  Trace& t = trace();
  if (t.ended) {
    return;
  }
  if (!t.started) {
    writeStart(nullptr);
  }
  writeEnd(status, signal);
  while (t.fd >= 0 && t.sent < t.pending.size()) {
    pollfd p{t.fd, POLLOUT, 0};
    if (::poll(&p, 1, 1000) == 0) {
      std::fprintf(stderr,
                   "%s: the trace's reader stopped reading: the last %zu "
                   "bytes of the trace are lost\n",
                   program_invocation_name, t.pending.size() - t.sent);
      break;
    }
    const std::size_t before = t.sent;
    flush();
    if (t.fd >= 0 && t.sent == before && t.sent < t.pending.size() &&
        (p.revents & POLLOUT) == 0) {
      break;  // an error the next write will not mend
    }
  }
  stopWriting();
}

// A signal that ends the run ends the trace first, then the process, as
// the signal would have.
[[noreturn]] void endBySignal(int signal) {
  finish(128 + signal, signal);
  closeControl();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

void onSignal(int signal) {
  const int saved = errno;
  caught = signal;
  const char byte = static_cast<char>(signal);
  if (::write(signalWrite, &byte, 1) < 0) {
    // Nothing to be done inside a handler; the exit still ends the trace.
  }
  errno = saved;
}

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

void watchSignals() {
  Trace& t = trace();
  if (t.signalled != nullptr) {
    return;  // watched already, for the trace or the control channel
  }
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
    return;
  }
  t.signalRead = ends[0];
  signalWrite = ends[1];
  t.signalled = new QSocketNotifier(t.signalRead, QSocketNotifier::Read);
  QObject::connect(t.signalled, &QSocketNotifier::activated, [] {
    char byte = 0;
    if (::read(trace().signalRead, &byte, 1) == 1) {
      endBySignal(static_cast<unsigned char>(byte));
    }
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int s : kEndingSignals) {
    // A signal ignored at start (nohup's SIGHUP) stays ignored.
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(s, &action, nullptr);
  }
}

// Qt's objects go with the application; the trace itself ends at the exit.
void atApplicationEnd() {
  Trace& t = trace();
  delete t.writable;
  t.writable = nullptr;
  delete t.signalled;
  t.signalled = nullptr;
}

void atExit(int status, void* /*unused*/) {
  if (caught != 0) {
    endBySignal(caught);
  }
  finish(status, 0);
}

void begin(int fd, bool own) {
  // A reader that goes away ends the trace, not the run.
  std::signal(SIGPIPE, SIG_IGN);
  Trace& t = trace();
  delete t.writable;
  t.writable = nullptr;
  QObject::disconnect(t.focusWatch);
  t.fd = fd;
  t.own = own;
  struct stat s {};
  t.socket = ::fstat(fd, &s) == 0 && S_ISSOCK(s.st_mode);
  t.started = false;
  t.ended = false;
  t.pending.clear();
  t.sent = 0;
  // Events still queued from an earlier trace keep notes nobody has.
  t.firstNote += static_cast<std::uint32_t>(t.notes.size());
  t.notes.clear();
  t.current = Note{};
  t.platform = QGuiApplication::platformName().toStdString();
  t.qtFocus = QApplication::focusWidget();
  t.focusWatch = QObject::connect(
      qApp, &QApplication::focusChanged,
      [](QWidget* /*old*/, QWidget* now) { trace().qtFocus = now; });
  scriptingChanged();
}

}  // namespace

bool tracing() { return !trace().ended; }

void endOnSignals() {
  watchSignals();
  qAddPostRoutine(atApplicationEnd);
}

std::string openTrace(const std::string& file) {
  int fd = -1;
  bool own = true;
  if (file == "-") {
    // A pipe or a terminal gets a description of its own, which need not
    // block (a terminal stopped by Ctrl+S would), so as not to change
    // standard output for whoever shares it.
    struct stat s {};
    fd = ::fstat(STDOUT_FILENO, &s) == 0 &&
                 (S_ISFIFO(s.st_mode) || S_ISCHR(s.st_mode))
             ? ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC)
             : -1;
    if (fd < 0) {
      fd = STDOUT_FILENO;
      own = false;
    }
  } else {
    // Never blocking, not even to open: a FIFO nobody reads is refused.
    fd = ::open(file.c_str(),
                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
      return "cannot write the trace to " + file + ": " +
             (errno == ENXIO ? std::string("nobody reads that FIFO")
                             : std::string(std::strerror(errno)));
    }
  }
  begin(fd, own);
  endOnSignals();
  on_exit(atExit, nullptr);
  return {};
}

void traceTo(int fd) { begin(fd, false); }

void endTrace(int status) { finish(status, 0); }

void settleTrace() {
  Trace& t = trace();
  if (!t.ended && !t.started) {
    writeStart(nullptr);
  }
}

std::uint32_t noteQueued(long code, const Window* target, const QEvent* from) {
  Trace& t = trace();
  if (t.ended) {
    return 0;
  }
  Note note;
  note.us = sinceStart();
  const bool focus = code == ev::SetInputFocus || code == ev::KillInputFocus;
  if (focus && from != nullptr &&
      (from->type() == QEvent::FocusIn || from->type() == QEvent::FocusOut)) {
    note.reason = static_cast<const QFocusEvent*>(from)->reason();
    // Qt moves its focus widget before it tells the widget that lost it,
    // and tells everyone who had it before only after the one that gains
    // it.
    if (from->type() == QEvent::FocusOut) {
      const Window* next = windowOf(QApplication::focusWidget());
      note.next = next != target ? nameOf(next) : std::string();
    } else {
      const Window* previous = windowOf(t.qtFocus.data());
      note.previous = previous != target ? nameOf(previous) : std::string();
    }
  }
  t.notes.push_back(std::move(note));
  return t.firstNote + static_cast<std::uint32_t>(t.notes.size() - 1);
}

void traceFetched(std::uint32_t note) {
  Trace& t = trace();
  const std::uint32_t at = note - t.firstNote;
  if (note == 0 || at >= t.notes.size()) {
    t.current = Note{};
    t.current.us = sinceStart();
    return;
  }
  t.current = std::move(t.notes[at]);
  t.notes[at].fetched = true;
  while (!t.notes.empty() && t.notes.front().fetched) {
    t.notes.pop_front();
    ++t.firstNote;
  }
}

void traceEntry(long number, std::string_view line, std::string_view label,
                const Window* target, std::string_view event) {
  Trace& t = trace();
  if (!t.started) {
    writeStart(target);
  }
  const Fetched& f = fetched();
  const Note& n = t.current;
  const char* kind = kindName(f.code);
  const char* reason = reasonName(n.reason);
  const std::string control = nameOf(target);
  std::string r = "{\"record\":\"entry\"";
  appendNumber(r, "entry", number);
  appendNumber(r, "time_us", n.us);
  appendText(r, "line", line);
  appendText(r, "label", label);
  appendText(r, "event", event);
  appendText(r, "kind", kind != nullptr ? kind : "", kind == nullptr);
  appendText(r, "control", control, control.empty());
  appendText(r, "reason", reason != nullptr ? reason : "", reason == nullptr);
  appendText(r, "previous", n.previous, n.previous.empty());
  appendText(r, "next", n.next, n.next.empty());
  r += ",\"position\":";
  if (f.code == ev::LbDown || f.code == ev::RbDown) {
    r += "{\"x\":" + std::to_string(f.mp1) + ",\"y\":" + std::to_string(f.mp2) +
         "}";
  } else {
    r += "null";
  }
  r += '}';
  put(std::move(r));
}

void appendJson(std::string& out, std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const std::size_t n = sequenceAt(text, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace tk::detail
