// What the benchmark programs share: the application object of each side,
// the log view as the program builds it, the log text of a given number
// of entries, and its bare Qt counterpart.
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

#include "bench/bare.h"
#include "tests/fixture.h"
#include "toolkit/qt/qt_toolkit.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Qt's offscreen platform unless the caller chose another.
void defaultToOffscreen();

// Runs the benchmarks named on the command line.  `atEnd` runs while the
// application object still exists: widgets kept across benchmarks go there.
int runBenchmarks(int argc, char** argv,
                  const std::function<void()>& atEnd = {});

// Which application object a benchmark runs in: the program's in the
// toolkit's, which captures Qt's events; bare Qt's in a plain QApplication,
// with Qt's own notify() and no filter of the program's.
enum class Side { Program, Bare };

// Makes the side's application object, the first time a benchmark asks;
// a process runs one side only.  False, with the benchmark skipped as
// failed, when the process already runs the other side.
bool onSide(benchmark::State& state, Side side);

// The dialog and its log view as the tests have them (shown, active, the
// log reset), with an edit field standing for the controls whose events
// get logged.
struct LogWindow : BenchDialog {
  LogWindow();

  tk::SingleLineEdit* source = nullptr;
  std::string label;  // the source label of `source`

  QPlainTextEdit* view() const;
  // One real entry through the log writer.
  void write();
  // The log as `entries` calls of write() leave it: emptied, then the
  // whole text appended in one go, as BareLogWindow::fill() builds it.
  void fill(long entries);
  // Whether fill() still writes what write() does; a fill that drifted
  // from the log writer would measure some other text.
  bool fillMatchesWriter();
  // Whether bare Qt's side (bench/bare.h) still has this log view's shape
  // and source label.
  bool matchesBare() const;
  // Shows the newest entry, as a log that is being watched does.
  void scrollToEnd();
};

// The n-th line write() adds, without its line break.
std::string entryLine(const std::string& label, long n);
// The n-th entry of the log, for an event of that name.
std::string entryLine(const std::string& label, long n, std::string_view event);
// The first `entries` lines, separated by CR LF as the log holds them.
std::string logText(const std::string& label, long entries);

// While it lives, callgrind counts: made right before a benchmark's timed
// loop and gone right after it, it leaves that loop's instructions alone
// in a dump of their own when the program runs under callgrind, and does
// nothing otherwise.
class CountedLoop {
 public:
  CountedLoop();
  ~CountedLoop();
  CountedLoop(const CountedLoop&) = delete;
  CountedLoop& operator=(const CountedLoop&) = delete;
};

// Makes a shown top-level widget the active window, as a user's click
// would; focus changes only reach widgets of the active window.
bool activate(QWidget* window);

// While it lives, one application filter that only counts: bare Qt's side
// of an event the program captures.
class BareFilter : public QObject {
 public:
  BareFilter();
  ~BareFilter() override;
  long keyPresses = 0;
  long focusIns = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Bare Qt's log: a QPlainTextEdit shaped like the log view (bench/bare.h)
// in a window of the dialog's size, shown.  It is built as the log is, by
// appending to an empty document.
class BareLogWindow {
 public:
  BareLogWindow();
  QWidget window;
  QPlainTextEdit edit{&window};
  // Empties the log, then appends `text` (lines separated by LF) in one go.
  void fill(const QString& text);
  void scrollToEnd();
};

}  // namespace bench
