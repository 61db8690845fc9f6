// The cost of one log entry as the log grows, against the floor: a bare
// QPlainTextEdit of the same shape appending the same line.
//
// Each timed call adds to the log, so a run lets it grow by at most 1% of
// its size (10 entries for the smallest) and then sets it back, outside
// the clock.  The first entry after a reset is not timed either: right
// after the document is rebuilt and painted, an append costs about twice
// as much, in the bare widget too, and a growing log never sees that.
#include <QCoreApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/support.h"

namespace {

long allowance(long entries) { return std::max(10L, entries / 100); }

void BM_Entry(benchmark::State& state) {
  const long entries = state.range(0);
  bench::LogWindow window;
  if (!window.fillMatchesWriter()) {
    state.SkipWithError("the fill text no longer matches the log writer");
    return;
  }
  long added = allowance(entries);
  for (auto _ : state) {
    if (added == allowance(entries)) {
      window.fill(entries);
      window.scrollToEnd();
      QCoreApplication::processEvents();
      window.write();
      added = 1;
    }
    const auto from = bench::Clock::now();
    window.write();
    state.SetIterationTime(bench::seconds(from, bench::Clock::now()));
    ++added;
  }
  state.counters["entries"] = static_cast<double>(entries);
}

void BM_BareAppend(benchmark::State& state) {
  const long entries = state.range(0);
  bench::LogWindow window;  // for its shape and its label only
  QPlainTextEdit edit;
  bench::shapeLikeLog(edit, *window.view());
  edit.show();

  QString base = QString::fromStdString(bench::logText(window.label, entries));
  base.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  std::vector<QString> lines;
  for (long n = 1; n <= allowance(entries); ++n) {
    lines.push_back(
        QString::fromStdString(bench::entryLine(window.label, entries + n)));
  }

  std::size_t added = lines.size();
  for (auto _ : state) {
    if (added == lines.size()) {
      edit.setPlainText(base);
      QScrollBar* bar = edit.verticalScrollBar();
      bar->setValue(bar->maximum());
      QCoreApplication::processEvents();
      edit.appendPlainText(lines[0]);
      added = 1;
    }
    const auto from = bench::Clock::now();
    edit.appendPlainText(lines[added]);
    state.SetIterationTime(bench::seconds(from, bench::Clock::now()));
    ++added;
  }
  state.counters["entries"] = static_cast<double>(entries);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();
}

BENCHMARK(BM_Entry)->Apply(sizes);
BENCHMARK(BM_BareAppend)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
