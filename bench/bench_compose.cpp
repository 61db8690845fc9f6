// The cost of an entry while an input method's composition shows in a long
// line of the log, against the same entry with none, and against a bare
// QPlainTextEdit appending the same line: one entry and the paint after
// it, the log built the same way on every side (one setPlainText of about
// 128 kB, an 8,000-character line in it).
//
//   BM_Entry/composing/where      the program's log view
//   BM_BareAppend/where           bare Qt, never composing
//
// where: 0, the long line in the middle of the log, the caret and the view
// in it; 1, the long line last, the caret at its end, the view at the end.
// Rows of one `where` compare like with like.  With the long line last,
// the caret follows the first entry out of it, so the log is built afresh
// before each entry, outside the clock; the first entry after a rebuild
// costs more than later ones, on every side alike.
//
// The program's side runs in the toolkit's application object, bare Qt's
// in a plain QApplication of its own process: run them with
// --benchmark_filter=-Bare and --benchmark_filter=Bare.
#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bare.h"
#include "bench/support.h"
#include "tests/fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 5000;
constexpr int kLongLine = 8000;
// Entries a log takes before it is built afresh, outside the clock.
constexpr int kAllowance = 100;

std::string entry(long n) {
  std::string number = std::to_string(n % 10000);
  number.insert(0, 4 - number.size(), '0');
  return number + "       Sle1   Set  Input";
}

// The log's text: short entries with the long line in the middle or last,
// lines separated by CR LF.
std::string logText(bool longLast) {
  std::string longLine;
  for (int n = 0; static_cast<int>(longLine.size()) < kLongLine; ++n) {
    longLine += "word" + std::to_string(n) + ' ';
  }
  longLine.resize(kLongLine);
  std::string text;
  for (int n = 1; n <= kLines; ++n) {
    if (n > 1) {
      text += "\r\n";
    }
    text += n == kLines / 2 && !longLast ? longLine : entry(n);
  }
  if (longLast) {
    text += "\r\n" + longLine;
  }
  return text;
}

// The caret put in the long line (at its end when it is last) and the view
// on it.
void placeCaret(QPlainTextEdit& edit, bool longLast) {
  QTextCursor at(edit.document());
  if (longLast) {
    at.movePosition(QTextCursor::End);
  } else {
    const QTextBlock line = edit.document()->findBlockByNumber(kLines / 2 - 1);
    at.setPosition(line.position() + line.length() / 2);
  }
  edit.setTextCursor(at);
  edit.ensureCursorVisible();
  if (longLast) {
    edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
  }
}

// The program's side: the log writer's read, extend and write back.
struct ProgramLog {
  static constexpr bench::Side kSide = bench::Side::Program;
  BenchDialog dialog;
  QPlainTextEdit* edit =
      qobject_cast<QPlainTextEdit*>(tk::widgetOf(dialog.oEvents));
  void build(const std::string& text, bool longLast, bool composing) {
    dialog.oEvents->setData(text);
    placeCaret(*edit, longLast);
    if (composing) {
      QInputMethodEvent event(QString::fromUtf8("にほん"), {});
      QCoreApplication::sendEvent(edit, &event);
    }
  }
  void write(long n) const {
    dialog.oEvents->setData(dialog.oEvents->getData() + ("\r\n" + entry(n)));
  }
};

// Bare Qt's side: a QPlainTextEdit of the log view's shape (bench/bare.h)
// appending the same line.
struct BareLog {
  static constexpr bench::Side kSide = bench::Side::Bare;
  bench::BareLogWindow window;
  QPlainTextEdit* edit = &window.edit;
  void build(const std::string& text, bool longLast, bool /*composing*/) {
    QString plain = QString::fromStdString(text);
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit->setPlainText(plain);
    placeCaret(*edit, longLast);
  }
  void write(long n) {
    edit->appendPlainText(QString::fromStdString(entry(n)));
  }
};

template <class Log>
void timeEntries(benchmark::State& state, bool composing, bool longLast) {
  if (!bench::onSide(state, Log::kSide)) {
    return;
  }
  const std::string text = logText(longLast);
  auto log = std::make_unique<Log>();
  if (!bare::shapedAsLog(*log->edit)) {
    state.SkipWithError("bare Qt's log no longer has the log view's shape");
    return;
  }
  long added = kAllowance;
  // With the long line last, the caret follows each entry out of it: the
  // log is built afresh for every entry.
  const long allowance = longLast ? 1 : kAllowance;
  for (auto _ : state) {
    if (added >= allowance) {
      log->build(text, longLast, composing);
      QCoreApplication::processEvents();
      added = 0;
    }
    const auto from = Clock::now();
    log->write(kLines + ++added);
    QCoreApplication::processEvents();
    state.SetIterationTime(
        std::chrono::duration<double>(Clock::now() - from).count());
  }
}

void BM_Entry(benchmark::State& state) {
  timeEntries<ProgramLog>(state, state.range(0) != 0, state.range(1) != 0);
}

void BM_BareAppend(benchmark::State& state) {
  timeEntries<BareLog>(state, false, state.range(0) != 0);
}

BENCHMARK(BM_Entry)
    ->ArgNames({"composing", "where"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime();
BENCHMARK(BM_BareAppend)->ArgName("where")->Arg(0)->Arg(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
