// The trace: one JSON object per line, a first record about the run, one
// per log entry, a last one with the exit status.  Records are buffered
// and written whenever the reader can take them, so that a slow reader
// never holds up the loop and nothing is lost; a reader that goes away,
// or falls too far behind, ends the trace, not the run.
#include "toolkit/scripting/trace.h"
#include "toolkit/scripting/watchlayers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTextDocument>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "toolkit/application.h"
#include "toolkit/codes.h"
#include "toolkit/logview.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/opened.h"
#include "toolkit/qt/outside.h"
#include "toolkit/qt/text.h"
#include "toolkit/qt/window.h"
#include "toolkit/scripting/control.h"
#include "toolkit/scripting/endsignals.h"
#include "toolkit/scripting/json.h"
#include "toolkit/scripting/record.h"
#include "toolkit/scripting/start.h"

namespace tk::detail {
namespace {

// The version of the format the records follow.
constexpr int kFormat = 2;

// How far a reader may fall behind before the trace ends: some ten
// thousand entries.
constexpr std::size_t kMostBehind = std::size_t{4} * 1024 * 1024;
// At the end, how long the reader may take nothing before the rest is
// given up, and how long it may take for all of it.
constexpr auto kDrainPause = std::chrono::seconds(1);
constexpr auto kDrainMost = std::chrono::seconds(10);

const auto kStart = std::chrono::steady_clock::now();

long long sinceStart() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now() - kStart)
      .count();
}

// What the trace knows of a queued event until the loop fetches it.
struct Note {
  std::size_t serial = 0;  // the queue's
  long long us = 0;        // when it came into the queue
  int reason = -1;         // Qt::FocusReason, or none
  std::string previous;
  std::string next;
};

struct Trace {
  std::string name;  // the file, as the messages name it
  int fd = -1;
  bool own = false;      // opened here, closed at the end
  bool socket = false;   // written with send(), which need not block
  bool started = false;  // the first record is written
  bool ended = true;
  bool ending = false;  // the last record is written, the rest drains
  std::string pending;  // records not yet taken by the reader, from `sent` on
  std::string soFar;    // every record, while the control channel is open
  // Records from before the first record, written right after it; window
  // records are named then (the program names its controls as its loop
  // starts).
  struct Early {
    long long us;
    QPointer<QWidget> widget;
    std::string name;  // for one gone by then
    const char* event;
    std::string record;  // or a whole record of another kind (the layers')
  };
  std::vector<Early> early;
  std::size_t sent = 0;
  QSocketNotifier* writable = nullptr;
  std::string platform;
  // Qt's focus widget as focusChanged last told it: at a focus-in, the
  // one that had the focus before.
  QPointer<QWidget> qtFocus;
  QMetaObject::Connection focusWatch;
  // Notes of queued events, in the order queued.
  std::deque<Note> notes;
  Note current;  // the note of the event fetched last
};

Trace& trace() {
  static Trace t;
  return t;
}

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

// The entry's line as the log view shows it: its last line, which the
// program reads as beginning after a line separator, too.
std::string lastLine(const MultiLineEdit* log) {
  const auto* view = qobject_cast<const QPlainTextEdit*>(widgetOf(log));
  if (view == nullptr) {
    return {};
  }
  const QString block = view->document()->lastBlock().text();
  return fromQt(block.sliced(block.lastIndexOf(QChar::LineSeparator) + 1));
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

// The filter that watches the bench's windows (a WindowWatch, once made).
QObject*& windowWatch() {
  static QObject* watch = nullptr;
  return watch;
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
  t.early.clear();
  QObject::disconnect(t.focusWatch);
  if (windowWatch() != nullptr && QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(windowWatch());
  }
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
    const int error = n < 0 ? errno : 0;
    if (error == EPIPE || error == ECONNRESET || error == 0) {
      std::fprintf(stderr,
                   "%s: the trace's reader is gone (%s): the trace ends after "
                   "entry %ld, the run goes on\n",
                   program_invocation_name,
                   error != 0 ? std::strerror(error) : "nothing written",
                   entries().last);
    } else {
      // A full disk, say: no reader went away.
      std::fprintf(stderr,
                   "%s: cannot write the trace to %s (%s): the trace ends "
                   "after entry %ld, the run goes on\n",
                   program_invocation_name, t.name.c_str(),
                   std::strerror(error), entries().last);
    }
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
  if (controlOpen()) {
    t.soFar += record;
  }
  if (t.writable == nullptr || !t.writable->isEnabled()) {
    flush();
  } else if (t.pending.size() - t.sent > kMostBehind && !t.ending) {
    std::fprintf(stderr,
                 "%s: the trace's reader is more than %zu MiB behind: the "
                 "trace ends after entry %ld, the run goes on\n",
                 program_invocation_name, kMostBehind >> 20, entries().last);
    stopWriting();
  }
  if (controlOpen()) {
    publishRecord(record);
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

// The name a window of the bench goes by in its records: that of its
// dialog ("Dlg", or the name a window was opened under), or for a popup
// (a combo box's list, a context menu) that of the control it belongs to
// and ".popup".
std::string windowName(const QWidget* w) {
  if (const Window* own = windowOf(w)) {
    return nameOf(own);
  }
  const std::string owner = nameOf(windowOf(w->parentWidget()));
  return (owner.empty() ? std::string(w->metaObject()->className()) : owner) +
         ".popup";
}

void writeStart(const Window* control);

void putWindow(long long us, const std::string& name, const char* event) {
  std::string r = "{\"record\":\"window\"";
  appendNumber(r, "time_us", us);
  appendText(r, "window", name);
  appendText(r, "event", event);
  r += '}';
  put(std::move(r));
}

void writeWindow(QWidget* widget, const std::string& name, const char* event) {
  Trace& t = trace();
  if (t.ended) {
    return;
  }
  if (!t.started) {
    t.early.push_back({sinceStart(), widget, name, event, {}});
    return;
  }
  putWindow(sinceStart(), name, event);
}

// Shows and hides of the bench's windows and popups, and their ends.
class WindowWatch final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool shown = event->type() == QEvent::Show;
    if ((!shown && event->type() != QEvent::Hide) || !watched->isWidgetType()) {
      return false;
    }
    auto* w = static_cast<QWidget*>(watched);
    const Qt::WindowType type = w->windowType();
    if (!w->isWindow() ||
        (type != Qt::Window && type != Qt::Dialog && type != Qt::Popup)) {
      return false;
    }
    // Named as it is shown; the name stays for its hiding and its end
    // (a window being destroyed is no control any more).
    const bool known = names_.count(w) != 0;
    if (!known) {
      QObject::connect(w, &QObject::destroyed, this, [this](QObject* gone) {
        const auto it = names_.find(gone);
        if (it != names_.end()) {
          writeWindow(nullptr, it->second, "destroyed");
          names_.erase(it);
        }
      });
    }
    std::string& name = names_[w];
    if (shown || !known) {
      name = windowName(w);
    }
    writeWindow(w, name, shown ? "shown" : "hidden");
    return false;
  }

 private:
  std::map<const QObject*, std::string> names_;
};

// The name the window system knows the bench by: the Wayland app id, or
// the X instance name, as Qt gives them (--app-id sets both).
std::string appId() {
  const QString set = QGuiApplication::desktopFileName();
  if (!set.isEmpty()) {
    return set.toStdString();
  }
  const QString platform = QGuiApplication::platformName();
  if (platform == "xcb" && qEnvironmentVariableIsSet("RESOURCE_NAME")) {
    return qEnvironmentVariable("RESOURCE_NAME").toStdString();
  }
  if (platform == "xcb" || platform.startsWith("wayland")) {
    return QFileInfo(QCoreApplication::applicationFilePath())
        .baseName()
        .toStdString();
  }
  return {};
}

void writeStart(const Window* control) {
  Trace& t = trace();
  t.started = true;
  std::string r = "{\"record\":\"start\"";
  appendNumber(r, "format", kFormat);
  appendText(r, "version", FOCUS_BENCH_VERSION);
  appendText(r, "platform", t.platform);
  appendNumber(r, "time_us", sinceStart());
  QWidget* w = nullptr;
  if (QCoreApplication::instance() != nullptr) {
    w = widgetOf(detail::benchWindow());
    w = w != nullptr ? w : benchWindow(control);
  }
  // On Wayland the compositor places the window and does not say where.
  const bool placed = !QGuiApplication::platformName().startsWith("wayland");
  r += ",\"geometry\":";
  if (w != nullptr) {
    const QRect g = w->geometry();
    r += "{\"x\":" + (placed ? std::to_string(g.x()) : "null") +
         ",\"y\":" + (placed ? std::to_string(g.y()) : "null") +
         ",\"width\":" + std::to_string(g.width()) +
         ",\"height\":" + std::to_string(g.height()) + "}";
  } else {
    r += "null";
  }
  appendNumber(r, "pid", ::getpid());
  r += ",\"window\":";
  if (w != nullptr && t.platform == "xcb" && w->internalWinId() != 0) {
    r += std::to_string(w->internalWinId());
  } else {
    r += "null";
  }
  const std::string id =
      QCoreApplication::instance() != nullptr ? appId() : std::string();
  appendText(r, "app_id", id, id.empty());
  appendNumber(r, "monotonic_zero_us",
               std::chrono::duration_cast<std::chrono::microseconds>(
                   kStart.time_since_epoch())
                   .count());
  r += ",\"layers\":" + layersStartValue();
  r += '}';
  put(std::move(r));
  std::vector<Trace::Early> early = std::move(t.early);
  t.early.clear();
  for (Trace::Early& e : early) {
    if (e.event == nullptr) {
      put(std::move(e.record));
    } else {
      putWindow(e.us, e.widget ? windowName(e.widget) : e.name, e.event);
    }
  }
}

void writeEnd(int status, int signal) {
  const char* by = signal != 0                    ? "signal"
                   : windowDestroyedFromOutside() ? "destroyed"
                                                  : fetched().ended;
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
// has still to take, for as long as it keeps taking it, within limits.
// Another signal may interrupt the wait; it goes on.
void finish(int status, int signal) {
  using Clock = std::chrono::steady_clock;
  Trace& t = trace();
  if (t.ended) {
    return;
  }
  t.ending = true;
  if (!t.started) {
    writeStart(nullptr);
  }
  writeEnd(status, signal);
  const Clock::time_point last = Clock::now() + kDrainMost;
  Clock::time_point pause = Clock::now() + kDrainPause;
  const char* lost = nullptr;
  while (t.fd >= 0 && t.sent < t.pending.size()) {
    const Clock::time_point until = std::min(pause, last);
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    pollfd p{t.fd, POLLOUT, 0};
    const int ready =
        wait.count() > 0 ? ::poll(&p, 1, static_cast<int>(wait.count())) : 0;
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      lost = until == last ? "took too long over the end of the trace"
                           : "stopped reading";
      break;
    }
    const std::size_t before = t.sent;
    flush();
    if (t.fd >= 0 && t.sent > before) {
      pause = Clock::now() + kDrainPause;
    } else if (t.fd >= 0 && (p.revents & POLLOUT) == 0) {
      lost = "cannot take the trace";  // an error no write reports
      break;
    }
  }
  if (lost != nullptr) {
    std::fprintf(stderr,
                 "%s: the trace's reader %s: the last %zu bytes of the "
                 "trace are lost\n",
                 program_invocation_name, lost, t.pending.size() - t.sent);
  }
  t.ending = false;
  stopWriting();
}

// A signal that ends the run ends the trace, with the status it gives.
void endBySignal(int signal) { finish(128 + signal, signal); }

// Qt's objects go with the application; the trace itself ends at the exit.
void atApplicationEnd() {
  Trace& t = trace();
  delete t.writable;
  t.writable = nullptr;
}

void atExit(int status, void* /*unused*/) {
  endIfSignalled();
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
  t.ending = false;
  t.pending.clear();
  t.soFar.clear();
  t.early.clear();
  if (windowWatch() == nullptr) {
    windowWatch() = new WindowWatch;
  }
  qApp->installEventFilter(windowWatch());
  t.sent = 0;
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

std::string openTrace(const std::string& file) {
  int fd = -1;
  bool own = true;
  const std::string cannot = "cannot write the trace to " + file + ": ";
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
    fd =
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
      return cannot + (errno == ENXIO ? std::string("nobody reads that FIFO")
                                      : std::string(std::strerror(errno)));
    }
    // A file is emptied only once no other run is writing it: that run
    // holds the lock until its trace ends.
    struct stat s {};
    if (::fstat(fd, &s) == 0 && S_ISREG(s.st_mode)) {
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return cannot + (error == EWOULDBLOCK
                             ? std::string("another run is writing it")
                             : std::string(std::strerror(error)));
      }
      if (::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return cannot + std::strerror(error);
      }
    }
  }
  begin(fd, own);
  trace().name = file == "-" ? std::string("standard output") : file;
  endOnSignals(endBySignal);
  qAddPostRoutine(atApplicationEnd);
  on_exit(atExit, nullptr);
  return {};
}

void traceTo(int fd) {
  begin(fd, false);
  trace().name = "descriptor " + std::to_string(fd);
}

void endTrace(int status) { finish(status, 0); }

std::string_view traceSoFar() { return trace().soFar; }

void traceRecord(std::string record) {
  Trace& t = trace();
  if (t.ended) {
    return;
  }
  if (!t.started) {
    t.early.push_back({sinceStart(), nullptr, {}, nullptr, std::move(record)});
    return;
  }
  put(std::move(record));
}

long long traceClock() { return sinceStart(); }

void settleTrace() {
  Trace& t = trace();
  if (!t.ended && !t.started) {
    writeStart(nullptr);
  }
}

void traceQueued(std::size_t serial, long code, const Window* target,
                 const QEvent* from) {
  Trace& t = trace();
  if (t.ended) {
    return;
  }
  Note note;
  note.serial = serial;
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
}

void traceFetched(std::size_t serial) {
  Trace& t = trace();
  // The queue fetches in the order it queued; the notes before this one
  // are of events it dropped.
  while (!t.notes.empty() && t.notes.front().serial < serial) {
    t.notes.pop_front();
  }
  if (!t.notes.empty() && t.notes.front().serial == serial) {
    t.current = std::move(t.notes.front());
    t.notes.pop_front();
  } else {
    t.current = Note{};  // queued before the trace began
    t.current.us = sinceStart();
  }
}

void traceEntry(long number, std::string_view label, const Window* target,
                std::string_view event, const MultiLineEdit* log) {
  Trace& t = trace();
  if (!t.started) {
    writeStart(target);
  }
  const Fetched& f = fetched();
  const Note& n = t.current;
  const LoggedKind* kind = loggedKind(f.code);
  const char* reason = reasonName(n.reason);
  const std::string control = nameOf(target);
  std::string r = "{\"record\":\"entry\"";
  appendNumber(r, "entry", number);
  appendNumber(r, "time_us", n.us);
  appendText(r, "line", lastLine(log));
  appendText(r, "label", label);
  appendText(r, "event", event);
  appendText(r, "kind", kind != nullptr ? kind->traceName : "",
             kind == nullptr);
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

}  // namespace tk::detail
