/*
 * Runs a benchmark program from flag parsing to exit status and supplies what its benchmarks
 * measure. runBenchmarks() stores the arguments first, since the first onSide() call builds the
 * application object from them and thereby fixes the side for the whole process. The log's text
 * comes from two routes, the real writer behind write() and the rebuilt lines of entryLine() and
 * logText(), and fillMatchesWriter() compares them. Both log windows need an application object
 * before they are built.
 */
#include "bench/support.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "monitor/events.h"
#include "monitor/main.h"
#include "window/window.h"

namespace bench {

void defaultToOffscreen() {
  // The final 0 tells setenv not to overwrite, so a value from the caller's environment wins.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_LOGGING_RULES", "qt.qpa.*=false", 0);
}

namespace {

// The process's application object, made by the first benchmark that asks,
// and the arguments it keeps for its lifetime.
struct Made {
  // QApplication keeps a reference to argc, so it must live in this static object and not in a
  // parameter.
  int argc = 0;
  char** argv = nullptr;
  Side side = Side::Program;
  std::unique_ptr<QApplication> application;
};

Made& made() {
  static Made m;
  return m;
}

// The console's report, noting whether a benchmark failed: a run with a
// failed benchmark ends with status 1, so that CTest sees it.
class NotingReporter : public benchmark::ConsoleReporter {
 public:
  NotingReporter()
      : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular
                                                   : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Sticky across calls: reports arrive in several batches, and a later good one must not
      // clear an earlier failure.
      failed = failed || run.error_occurred;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  bool failed = false;
};

const char* nameOf(Side side) {
  return side == Side::Program ? "the program's" : "bare Qt's";
}

}  // namespace

int runBenchmarks(int argc, char** argv, const std::function<void()>& atEnd) {
  defaultToOffscreen();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  Made& m = made();
  m.argc = argc;
  m.argv = argv;
  NotingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (atEnd) {
    atEnd();
  }
  // Widgets must be gone before the application object, hence after atEnd; resetting here also
  // avoids leaving its destruction to static teardown.
  m.application.reset();
  benchmark::Shutdown();
  return reporter.failed ? 1 : 0;
}

bool onSide(benchmark::State& state, Side side) {
  Made& m = made();
  if (m.application == nullptr) {
    m.side = side;
    if (side == Side::Program) {
      m.application = std::make_unique<tk::Application>(m.argc, m.argv);
    } else {
      m.application = std::make_unique<QApplication>(m.argc, m.argv);
    }
  }
  if (m.side != side) {
    // With a program-side process and a bare benchmark this reads "bare Qt's side runs in a
    // process of its own, not in the program's application object".
    const std::string error = std::string(nameOf(side)) +
                              " side runs in a process of its own, not in " +
                              nameOf(m.side) + " application object";
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

namespace {

// The kind every benchmark entry is of, by the log writer's own name for it.
std::string_view entryEvent() {
  for (const EventRow& row : aEvents) {
    if (row.code == tk::ev::SetInputFocus) {
      return row.name;
    }
  }
  return {};
}

}  // namespace

LogWindow::LogWindow() {
  source = makeControl<tk::SingleLineEdit>(oDraw, {20, 20}, {200, 30},
                                           ControlPresentation());
  Sources known;
  known.oSle1 = source;
  label = SourceLabel(source, known);
}

QPlainTextEdit* LogWindow::view() const {
  return qobject_cast<QPlainTextEdit*>(tk::widgetOf(oEvents));
}

void LogWindow::write() { Eventos(label, source, entryEvent(), oEvents); }

void LogWindow::fill(long entries) {
  oEvents->setData("");
  oEvents->setData(logText(label, entries));
  // The writer's state must follow the text: after fill(3) the next write() adds a line break and
  // entry 0004, while after fill(0) it starts with 0001 and no break.
  nOrder = entries;
  cLF = entries > 0 ? "\r\n" : "";
}

bool LogWindow::fillMatchesWriter() {
  fill(0);
  for (int i = 0; i < 3; ++i) {
    write();
  }
  return oEvents->getData() == logText(label, 3);
}

bool LogWindow::matchesBare() const {
  return label == bare::kSle1 && bare::shapedAsLog(*view());
}

void LogWindow::scrollToEnd() {
  QScrollBar* bar = view()->verticalScrollBar();
  bar->setValue(bar->maximum());
}

std::string entryLine(const std::string& label, long n) {
  return entryLine(label, n, entryEvent());
}

std::string entryLine(const std::string& label, long n,
                      std::string_view event) {
  // Padding is a minimum width: 7 gives "0007" and 12345 stays "12345". A 64-bit long needs at
  // most 20 characters plus the terminator.
  char number[24];
  std::snprintf(number, sizeof number, "%04ld", n);
  std::string line = number;
  line += ' ';
  line += label;
  line += ' ';
  line += event;
  return line;
}

std::string logText(const std::string& label, long entries) {
  std::string text;
  // The 20 covers number, spaces, event name and line break roughly; a longer line only costs a
  // reallocation.
  text.reserve(static_cast<std::size_t>(entries) * (label.size() + 20));
  for (long n = 1; n <= entries; ++n) {
    if (n > 1) {
      text += "\r\n";
    }
    text += entryLine(label, n);
  }
  return text;
}

CountedLoop::CountedLoop() { CALLGRIND_ZERO_STATS; }

CountedLoop::~CountedLoop() { CALLGRIND_DUMP_STATS_AT("timed loop"); }

bool activate(QWidget* window) {
  window->activateWindow();
  // Activation arrives through the event loop, so events are pumped in slices of up to 10 ms until
  // it shows or five seconds pass.
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (QApplication::activeWindow() != window && Clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return QApplication::activeWindow() == window;
}

BareFilter::BareFilter() { qApp->installEventFilter(this); }

BareFilter::~BareFilter() { qApp->removeEventFilter(this); }

bool BareFilter::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    ++keyPresses;
  } else if (event->type() == QEvent::FocusIn) {
    ++focusIns;
  }
  // False lets the event travel on to its receiver, so counting changes nothing.
  return false;
}

BareLogWindow::BareLogWindow() {
  window.resize(800, 600);
  bare::shapeLog(edit);
  window.show();
}

void BareLogWindow::fill(const QString& text) {
  edit.clear();
  edit.appendPlainText(text);
}

void BareLogWindow::scrollToEnd() {
  QScrollBar* bar = edit.verticalScrollBar();
  bar->setValue(bar->maximum());
}

}  // namespace bench
