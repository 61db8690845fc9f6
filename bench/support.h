// What the benchmark programs share: start-up under the toolkit's
// application object, the log view as the program builds it, the log text
// of a given number of entries, and its bare Qt counterpart.
#pragma once

#include <QPlainTextEdit>
#include <QString>

#include <chrono>
#include <functional>
#include <string>

#include "tests/fixture.h"
#include "toolkit/qt/qt_toolkit.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Qt's offscreen platform unless the caller chose another.
void defaultToOffscreen();

// Runs the benchmarks named on the command line; the toolkit's application
// object must exist first, since it is what captures Qt's events.  `atEnd`
// runs while it still exists: widgets kept across benchmarks go there.
int runBenchmarks(int argc, char** argv,
                  const std::function<void()>& atEnd = {});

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
  // The log as `entries` calls of write() leave it, set in one go.
  void fill(long entries);
  // Whether fill() still writes what write() does; a fill that drifted
  // from the log writer would measure some other text.
  bool fillMatchesWriter();
  // Shows the newest entry, as a log that is being watched does.
  void scrollToEnd();
};

// The n-th line write() adds, without its line break.
std::string entryLine(const std::string& label, long n);
// The first `entries` lines, separated by CR LF as the log holds them.
std::string logText(const std::string& label, long entries);

// Makes a shown top-level widget the active window, as a user's click
// would; focus changes only reach widgets of the active window.
bool activate(QWidget* window);

// While it lives, the application's own event filter makes way for one
// that only counts: bare Qt with one application filter.
class BareFilter : public QObject {
 public:
  BareFilter();
  ~BareFilter() override;
  long keyPresses = 0;
  long focusIns = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// A bare QPlainTextEdit shaped like the log view: same size, font, wrap
// and scroll bars, so that it lays out the same lines, and the same undo
// setting, so that it keeps no more history than the log does.
void shapeLikeLog(QPlainTextEdit& edit, const QPlainTextEdit& like);

}  // namespace bench
