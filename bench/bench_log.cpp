// The cost of one log entry as the log grows, against the floor: a bare
// QPlainTextEdit of the same shape appending the same line.  Then the first
// entry after the user changed the log: a one-character edit, or a paste.
//
// Each timed call adds to the log, so a run lets it grow by at most 1% of
// its size (10 entries for the smallest) and then sets it back, outside
// the clock.  The log is built once per process and size; setting it back
// costs a rebuild, which for a million lines takes a second, so it comes
// seldom.
// The first entry after a reset is not timed either: right after the
// document is rebuilt and painted, an append costs about twice as much, in
// the bare widget too, and a growing log never sees that.  Both logs are
// built, and set back, the same way: emptied, then the whole text appended
// to the empty document in one go.
//
// The program's side runs in the toolkit's application object, bare Qt's
// in a plain QApplication of its own process: run them with
// --benchmark_filter=-Bare and --benchmark_filter=Bare.
#include <QCoreApplication>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/support.h"

namespace {

long allowance(long entries) { return std::max(10L, entries / 100); }

// The program's side: the log writer into the log view.
class ProgramLog {
 public:
  static constexpr bench::Side kSide = bench::Side::Program;
  explicit ProgramLog(long entries)
      : entries_(entries),
        ready_(window_.fillMatchesWriter() && window_.matchesBare()) {}
  bool ready() const { return ready_; }
  QPlainTextEdit* view() const { return window_.view(); }
  void reset() {
    window_.fill(entries_);
    window_.scrollToEnd();
    QCoreApplication::processEvents();
    window_.write();
  }
  void write(long) { window_.write(); }

 private:
  long entries_;
  bench::LogWindow window_;
  bool ready_;
};

// Bare Qt's side: appendPlainText of the same lines into a widget shaped
// like the log view.
class BareLog {
 public:
  static constexpr bench::Side kSide = bench::Side::Bare;
  explicit BareLog(long entries) {
    base_ = QString::fromStdString(bench::logText(bare::kSle1, entries));
    base_.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (long n = 1; n <= allowance(entries) + 1; ++n) {
      lines_.push_back(
          QString::fromStdString(bench::entryLine(bare::kSle1, entries + n)));
    }
  }
  bool ready() const { return true; }
  QPlainTextEdit* view() { return &window_.edit; }
  void reset() {
    window_.fill(base_);
    window_.scrollToEnd();
    QCoreApplication::processEvents();
    window_.edit.appendPlainText(lines_[0]);
  }
  void write(long added) {
    window_.edit.appendPlainText(lines_[static_cast<std::size_t>(added)]);
  }

 private:
  bench::BareLogWindow window_;
  QString base_;
  std::vector<QString> lines_;
};

// What a user does in the log view between two entries, through the
// widget's own text cursor, which ends up where the user left it.
class UserEdit {
 public:
  // Puts `text` at `at` (0 the start, 1 the end of the log) and remembers
  // where, so that take() can take it out again.
  void put(QPlainTextEdit& view, const QString& text, double at) {
    QTextCursor cursor = view.textCursor();
    const int end = view.document()->characterCount() - 1;
    cursor.setPosition(static_cast<int>(at * end));
    const int from = cursor.position();
    cursor.insertText(text);
    view.setTextCursor(cursor);
    put_ = QTextCursor(view.document());
    put_.setPosition(from);
    put_.setPosition(cursor.position(), QTextCursor::KeepAnchor);
  }
  // Whether what put() put in is still there: it goes with a reset.
  bool pending() const { return put_.hasSelection(); }
  // Takes out what put() put in, if it is still there.
  void take(QPlainTextEdit& view) {
    if (pending()) {
      QTextCursor cursor = view.textCursor();
      cursor.setPosition(put_.selectionStart());
      cursor.setPosition(put_.selectionEnd(), QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      view.setTextCursor(cursor);
    }
  }

 private:
  QTextCursor put_;
};

// Log lines of about `bytes` bytes, one after another as a clipboard
// holds them.
QString pasteText(long bytes) {
  QString text;
  for (long n = 1; text.size() < bytes; ++n) {
    if (n > 1) {
      text += u'\n';
    }
    text +=
        QString::fromStdString(bench::entryLine("       Sle2   ", n % 10000));
  }
  return text;
}

// A log and where its run stands.  Google Benchmark calls a benchmark
// several times over to find its iteration count, and the benchmarks of
// one size share their log: it is built once per process and carries on
// from where the last call left it, with the last user edit taken out.
template <class Log>
struct Fixture {
  explicit Fixture(long entries) : entries(entries), log(entries) {}
  long entries;
  Log log;
  long added = allowance(entries);  // entries since the last reset
  UserEdit edit;
};

// The fixture for logs of this size; the last one's goes first, since a
// log of a million lines takes a few hundred megabytes.  They all go
// before the application does.
template <class Log>
std::unique_ptr<Fixture<Log>> kept;

template <class Log>
Fixture<Log>& fixture(long entries) {
  std::unique_ptr<Fixture<Log>>& f = kept<Log>;
  if (f == nullptr || f->entries != entries) {
    f.reset();
    f = std::make_unique<Fixture<Log>>(entries);
  }
  f->edit.take(*f->log.view());
  return *f;
}

// Whether a log must be set back before the next iteration, which may
// write two entries (see BM_AfterPaste).
bool full(long added, long entries) { return added + 1 >= allowance(entries); }

// Entries one after another, with `before` run ahead of each outside the
// clock: what the user does to the log in between.
template <class Log, class Before>
void timeEntries(benchmark::State& state, Before before) {
  if (!bench::onSide(state, Log::kSide)) {
    return;
  }
  const long entries = state.range(0);
  Fixture<Log>& f = fixture<Log>(entries);
  if (!f.log.ready()) {
    state.SkipWithError(
        "the fill text no longer matches the log writer, or bare Qt's log "
        "no longer the log view");
    return;
  }
  for (auto _ : state) {
    if (full(f.added, entries)) {
      f.log.reset();
      f.added = 1;
    }
    before(f);
    const auto from = bench::Clock::now();
    f.log.write(f.added);
    state.SetIterationTime(bench::seconds(from, bench::Clock::now()));
    ++f.added;
  }
  state.counters["entries"] = static_cast<double>(entries);
}

template <class Log>
void BM_Growing(benchmark::State& state) {
  timeEntries<Log>(state, [](Fixture<Log>&) {});
}

// A character typed at range(1) percent of the log before one entry, and
// taken out again before the next: the log keeps its size, and each entry
// comes right after a one-character edit.
template <class Log>
void BM_AfterEdit(benchmark::State& state) {
  const double at = static_cast<double>(state.range(1)) / 100;
  timeEntries<Log>(state, [at](Fixture<Log>& f) {
    QPlainTextEdit& view = *f.log.view();
    if (f.edit.pending()) {
      f.edit.take(view);
    } else {
      f.edit.put(view, QStringLiteral("x"), at);
    }
    QCoreApplication::processEvents();
  });
}

const QString& megabyte() {
  static const QString text = pasteText(1 << 20);
  return text;
}

// A paste of 1 MB of log lines into the middle of the log.  The paste
// before it is cut out first, and the entry after the cut is written
// outside the clock too, so that the log keeps its size and the timed
// entry comes right after a paste.
template <class Log>
void BM_AfterPaste(benchmark::State& state) {
  timeEntries<Log>(state, [](Fixture<Log>& f) {
    QPlainTextEdit& view = *f.log.view();
    if (f.edit.pending()) {
      f.edit.take(view);
      QCoreApplication::processEvents();
      f.log.write(f.added);
      ++f.added;
    }
    f.edit.put(view, megabyte(), 0.5);
    QCoreApplication::processEvents();
  });
}

// The paste itself, into a bare widget holding as many lines: what the
// entry after it costs beside the paste.
void BM_BarePaste(benchmark::State& state) {
  if (!bench::onSide(state, bench::Side::Bare)) {
    return;
  }
  Fixture<BareLog>& f = fixture<BareLog>(state.range(0));
  if (full(f.added, f.entries)) {
    f.log.reset();
    f.added = 1;
  }
  QPlainTextEdit& view = *f.log.view();
  for (auto _ : state) {
    f.edit.take(view);
    QCoreApplication::processEvents();
    const auto from = bench::Clock::now();
    f.edit.put(view, megabyte(), 0.5);
    state.SetIterationTime(bench::seconds(from, bench::Clock::now()));
  }
  state.counters["entries"] = static_cast<double>(state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (long n : {100L, 1000L, 10000L, 100000L, 1000000L}) {
    b->Arg(n);
  }
  b->UseManualTime();
}

void edits(benchmark::internal::Benchmark* b) {
  for (long at : {0L, 50L, 100L}) {
    b->Args({1000000, at});
  }
  b->UseManualTime();
}

// A paste and its removal take a fifth of a second outside the clock: a
// fixed count of them, not as many as the clock would call for.
void pastes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(1000000)->Iterations(20)->UseManualTime();
}

BENCHMARK(BM_Growing<ProgramLog>)->Name("BM_Entry")->Apply(sizes);
BENCHMARK(BM_Growing<BareLog>)->Name("BM_BareAppend")->Apply(sizes);
BENCHMARK(BM_AfterEdit<ProgramLog>)->Name("BM_EntryAfterEdit")->Apply(edits);
BENCHMARK(BM_AfterEdit<BareLog>)->Name("BM_BareAppendAfterEdit")->Apply(edits);
BENCHMARK(BM_AfterPaste<ProgramLog>)->Name("BM_EntryAfterPaste")->Apply(pastes);
BENCHMARK(BM_BarePaste)->Apply(pastes);
BENCHMARK(BM_AfterPaste<BareLog>)
    ->Name("BM_BareAppendAfterPaste")
    ->Apply(pastes);

}  // namespace

int main(int argc, char** argv) {
  return bench::runBenchmarks(argc, argv, [] {
    kept<ProgramLog>.reset();
    kept<BareLog>.reset();
  });
}
