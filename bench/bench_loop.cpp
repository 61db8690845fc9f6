// The event loop against bare Qt: one event that is not logged, the same
// with a hundred events queued at once, and one focus change, each through
// capture, fetch and dispatch; and a focus round trip between two edit
// fields with its log entries written, against bare Qt appending the same
// entries.  Each of the program's also traced into a file, against itself
// untraced; the focus change and the round trip traced with the layers
// watched too (--layers), against themselves traced alone.
//
// The program's side runs in the toolkit's application object, bare Qt's
// in a plain QApplication of its own process: run them with
// --benchmark_filter=-Bare and --benchmark_filter=Bare.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <map>

#include "bench/bare.h"
#include "bench/support.h"
#include "monitor/events.h"
#include "monitor/main.h"
#include "toolkit/scripting/start.h"
#include "toolkit/scripting/trace.h"
#include "window/window.h"

namespace {

void postKeyA(QWidget* to) {
  QCoreApplication::postEvent(
      to, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier,
                        QStringLiteral("a")));
}

bool isLogged(long code) {
  return std::any_of(aEvents.begin(), aEvents.end(),
                     [code](const EventRow& r) { return r.code == code; });
}

// Key presses posted at once in the busy-queue benchmarks.
constexpr int kBusy = 100;

// A key press to the drawing area: Qt offers it to the area, then to the
// dialog, and the toolkit queues it once.  With `posted` above one, that
// many are posted at once and each iteration takes them all: the first
// fetch waits, the others find the queue busy.
void fetchDispatch(benchmark::State& state, int posted) {
  if (!bench::onSide(state, bench::Side::Program)) {
    return;
  }
  tk::Dialog* dialog = CreateDialog(DialogPresentation());
  dialog->show();
  tk::DrawingArea* area = dialog->drawingArea();
  QCoreApplication::processEvents();
  drainQueue();

  long mp1 = 0;
  long mp2 = 0;
  tk::Window* target = nullptr;
  postKeyA(tk::widgetOf(area));
  QCoreApplication::processEvents();
  // Fetched from an empty queue, it would wait for good.
  if (tk::Application::pending() != 1 ||
      tk::fetchEvent(mp1, mp2, target) != tk::ev::Keyboard || mp1 != 'a' ||
      target != area) {
    state.SkipWithError("the key press did not come through the queue");
    dialog->destroy();
    return;
  }
  long keys = 0;
  // Posted to the widget itself, as bare Qt's side posts them: finding it
  // is the benchmark's part, not the event's.
  QWidget* const areaWidget = tk::widgetOf(area);
  {
    const bench::CountedLoop counted;
    for (auto _ : state) {
      for (int n = 0; n < posted; ++n) {
        postKeyA(areaWidget);
      }
      // As EventLoop takes them: fetch, dispatch, and the table look-up
      // that finds nothing to log.
      for (int n = 0; n < posted; ++n) {
        const long code = tk::fetchEvent(mp1, mp2, target);
        if (target != nullptr) {
          target->handleEvent(code, mp1, mp2);
        }
        keys += code == tk::ev::Keyboard ? 1 : 0;
        benchmark::DoNotOptimize(isLogged(code));
      }
    }
  }
  if (keys != posted * static_cast<long>(state.iterations()) ||
      tk::Application::pending() != 0) {
    state.SkipWithError("key presses went missing or came twice");
  }
  dialog->destroy();
  drainQueue();
}

void BM_FetchDispatch(benchmark::State& state) { fetchDispatch(state, 1); }

void BM_FetchDispatchBusy(benchmark::State& state) {
  fetchDispatch(state, kBusy);
  state.counters["posted"] = kBusy;
}

// Bare Qt's side: the key presses posted the same way, and Qt's own loop
// delivering them to a widget in a window of the dialog's size.
void bareDelivery(benchmark::State& state, int posted) {
  if (!bench::onSide(state, bench::Side::Bare)) {
    return;
  }
  // The dialog's shape: the area fills it through a layout.
  QWidget window;
  window.resize(800, 600);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QWidget area;
  layout->addWidget(&area);
  window.show();
  QCoreApplication::processEvents();

  bench::BareFilter filter;
  {
    const bench::CountedLoop counted;
    for (auto _ : state) {
      for (int n = 0; n < posted; ++n) {
        postKeyA(&area);
      }
      QCoreApplication::processEvents();
    }
  }
  if (filter.keyPresses < posted * static_cast<long>(state.iterations())) {
    state.SkipWithError("key presses went missing");
  }
}

void BM_BareDelivery(benchmark::State& state) { bareDelivery(state, 1); }

void BM_BareDeliveryBusy(benchmark::State& state) {
  bareDelivery(state, kBusy);
  state.counters["posted"] = kBusy;
}

// The program's side of a focus change: the log window with a second edit
// field, active, the focus in the first field and nothing queued.
struct ProgramFields {
  ProgramFields() {
    ready = bench::activate(tk::widgetOf(window.oDlg));
    tk::setFocus(window.source);
    QCoreApplication::processEvents();
    drainQueue();
  }

  bench::LogWindow window;
  tk::SingleLineEdit* other = makeControl<tk::SingleLineEdit>(
      window.oDraw, {20, 60}, {200, 30}, ControlPresentation());
  bool ready = false;
};

// Whether the program's side is ready, and bare Qt's still builds the
// same window; says why not.
bool ready(benchmark::State& state, const ProgramFields& fields) {
  if (!fields.ready) {
    state.SkipWithError("the dialog did not become active");
    return false;
  }
  if (!fields.window.matchesBare() ||
      tk::widgetOf(fields.other)->font() != bare::controlFont()) {
    state.SkipWithError("bare Qt's window is no longer the program's");
    return false;
  }
  return true;
}

// A focus change between two edit fields, the kind that gets logged: Qt
// tells both fields, the toolkit queues the loss and the gain, and the
// loop fetches, dispatches and finds each in the table.  The entries
// themselves are bench_log's business.  Qt's own posted events (the
// repaints) are handled as the loop does when the queue runs dry.
void BM_FetchDispatchFocus(benchmark::State& state) {
  if (!bench::onSide(state, bench::Side::Program)) {
    return;
  }
  ProgramFields fields;
  if (!ready(state, fields)) {
    return;
  }
  bench::LogWindow& window = fields.window;
  tk::SingleLineEdit* other = fields.other;

  long mp1 = 0;
  long mp2 = 0;
  tk::Window* target = nullptr;
  long logged = 0;
  tk::Window* to = other;
  for (auto _ : state) {
    tk::setFocus(to);
    while (tk::Application::pending() > 0) {
      const long code = tk::fetchEvent(mp1, mp2, target);
      if (target != nullptr) {
        target->handleEvent(code, mp1, mp2);
      }
      logged += isLogged(code) ? 1 : 0;
    }
    QCoreApplication::processEvents();
    to = to == other ? window.source : other;
  }
  if (logged != 2 * static_cast<long>(state.iterations())) {
    state.SkipWithError("focus changes went missing");
  }
}

// Bare Qt's side of a focus change: the log and two edit fields in the
// program's font, in a shown, active window, the first field holding the
// focus, and one application filter.
struct BareFields {
  BareFields() {
    one.setGeometry(20, 20, 200, 30);
    two.setGeometry(20, 60, 200, 30);
    one.setFont(bare::controlFont());
    two.setFont(bare::controlFont());
    // Made after the window was shown, they show only when told to.
    one.show();
    two.show();
    ready = bench::activate(&log.window);
    one.setFocus();
    QCoreApplication::processEvents();
  }

  bench::BareLogWindow log;
  QLineEdit one{&log.window};
  QLineEdit two{&log.window};
  bench::BareFilter filter;
  bool ready = false;
};

void BM_BareFocusDelivery(benchmark::State& state) {
  if (!bench::onSide(state, bench::Side::Bare)) {
    return;
  }
  BareFields bare;
  if (!bare.ready) {
    state.SkipWithError("the window did not become active");
    return;
  }
  QLineEdit& one = bare.one;
  QLineEdit& two = bare.two;
  const bench::BareFilter& filter = bare.filter;
  const long before = filter.focusIns;
  QLineEdit* to = &two;
  for (auto _ : state) {
    to->setFocus();
    QCoreApplication::processEvents();
    to = to == &two ? &one : &two;
  }
  if (filter.focusIns - before < static_cast<long>(state.iterations())) {
    state.SkipWithError("the focus did not move");
  }
}

// Focus there and back: four entries per round into a log of about a
// thousand lines, set back to its size outside the clock every 25 rounds.
// Both sides do the same work: the program's loop writes the entries
// through the log writer, bare Qt's application filter appends the same
// lines with appendPlainText.
constexpr long kLogEntries = 1000;
constexpr int kRoundsPerReset = 25;

void BM_FocusPingPong(benchmark::State& state) {
  if (!bench::onSide(state, bench::Side::Program)) {
    return;
  }
  ProgramFields fields;
  if (!ready(state, fields)) {
    return;
  }
  bench::LogWindow& window = fields.window;
  tk::SingleLineEdit* other = fields.other;
  Sources known;
  known.oSle1 = window.source;
  known.oSle2 = other;

  // The loop runs until a 27: after the two focus events of a move.
  auto move = [&](tk::Window* to) {
    tk::setFocus(to);
    tk::postEvent(tk::ev::Escape);
    EventLoop(window.oEvents, known);
    QCoreApplication::processEvents();
  };

  int rounds = kRoundsPerReset;
  long lost = 0;
  for (auto _ : state) {
    if (rounds == kRoundsPerReset) {
      window.fill(kLogEntries);
      window.scrollToEnd();
      QCoreApplication::processEvents();
      rounds = 0;
    }
    const long before = nOrder;
    const auto from = bench::Clock::now();
    move(other);
    move(window.source);
    state.SetIterationTime(bench::seconds(from, bench::Clock::now()));
    lost += 4 - (nOrder - before);
    ++rounds;
  }
  if (lost != 0) {
    state.SkipWithError("focus changes went unlogged");
  }
  state.counters["entries"] = static_cast<double>(kLogEntries);
  drainQueue();
}

// Bare Qt's log writer: an application filter that appends an entry, as
// the log writer words it, for each focus change of the two edit fields.
class BareEntries : public QObject {
 public:
  BareEntries(QPlainTextEdit& log, const QLineEdit& one, const QLineEdit& two)
      : log_(log), labels_{{&one, bare::kSle1}, {&two, bare::kSle2}} {
    qApp->installEventFilter(this);
  }
  ~BareEntries() override { qApp->removeEventFilter(this); }
  BareEntries(const BareEntries&) = delete;
  BareEntries& operator=(const BareEntries&) = delete;
  long order = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool in = event->type() == QEvent::FocusIn;
    if (in || event->type() == QEvent::FocusOut) {
      const auto label = labels_.find(watched);
      if (label != labels_.end()) {
        log_.appendPlainText(QString::fromStdString(bench::entryLine(
            label->second, ++order, in ? kSetInput : kKillInput)));
      }
    }
    return false;
  }

 private:
  QPlainTextEdit& log_;
  std::map<const QObject*, const char*> labels_;
};

void BM_BareFocusPingPong(benchmark::State& state) {
  if (!bench::onSide(state, bench::Side::Bare)) {
    return;
  }
  BareFields bare;
  if (!bare.ready) {
    state.SkipWithError("the window did not become active");
    return;
  }
  QLineEdit& one = bare.one;
  QLineEdit& two = bare.two;
  BareEntries entries(bare.log.edit, one, two);
  QString base =
      QString::fromStdString(bench::logText(bare::kSle1, kLogEntries));
  base.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

  int rounds = kRoundsPerReset;
  long lost = 0;
  for (auto _ : state) {
    if (rounds == kRoundsPerReset) {
      bare.log.fill(base);
      bare.log.scrollToEnd();
      entries.order = kLogEntries;
      QCoreApplication::processEvents();
      rounds = 0;
    }
    const long before = entries.order;
    const auto from = bench::Clock::now();
    two.setFocus();
    QCoreApplication::processEvents();
    one.setFocus();
    QCoreApplication::processEvents();
    state.SetIterationTime(bench::seconds(from, bench::Clock::now()));
    lost += 4 - (entries.order - before);
    ++rounds;
  }
  if (lost != 0) {
    state.SkipWithError("focus changes went unlogged");
  }
  state.counters["entries"] = static_cast<double>(kLogEntries);
}

// While it lives, the run is traced into a scratch file, as --trace=FILE
// does.
class TracedToFile {
 public:
  TracedToFile() {
    char path[] = "/tmp/focus-bench-trace.XXXXXX";
    fd_ = ::mkstemp(path);
    if (fd_ >= 0) {
      ::unlink(path);
      tk::detail::traceTo(fd_);
    }
  }
  ~TracedToFile() {
    tk::detail::endTrace(0);
    ::close(fd_);
  }
  TracedToFile(const TracedToFile&) = delete;
  TracedToFile& operator=(const TracedToFile&) = delete;
  bool tracing() const { return tk::detail::tracing(); }

 private:
  int fd_ = -1;
};

template <void (*Benchmark)(benchmark::State&)>
void traced(benchmark::State& state) {
  if (!bench::onSide(state, bench::Side::Program)) {
    return;
  }
  const TracedToFile trace;
  if (!trace.tracing()) {
    state.SkipWithError("no scratch file for the trace");
    return;
  }
  Benchmark(state);
}

// Traced, and the layers watched as --layers watches them: on this
// platform Qt's view alone, updated at each change of Qt's focus, with
// the settle time started over.
template <void (*Benchmark)(benchmark::State&)>
void tracedWithLayers(benchmark::State& state) {
  if (!bench::onSide(state, bench::Side::Program)) {
    return;
  }
  tk::detail::startScripting({}, {}, true);
  traced<Benchmark>(state);
}

// The same under a name of its own, so that a pair of runs can compare it
// with its traced twin.
template <void (*Benchmark)(benchmark::State&)>
void untraced(benchmark::State& state) {
  Benchmark(state);
}

BENCHMARK(BM_FetchDispatch);
BENCHMARK(BM_BareDelivery);
BENCHMARK(BM_FetchDispatchBusy);
BENCHMARK(BM_BareDeliveryBusy);
BENCHMARK(BM_FetchDispatchFocus);
BENCHMARK(BM_BareFocusDelivery);
BENCHMARK(BM_FocusPingPong)->UseManualTime();
BENCHMARK(BM_BareFocusPingPong)->UseManualTime();
BENCHMARK(traced<BM_FetchDispatch>)->Name("BM_FetchDispatchTraced");
BENCHMARK(untraced<BM_FetchDispatch>)->Name("BM_FetchDispatchUntraced");
BENCHMARK(traced<BM_FetchDispatchFocus>)->Name("BM_FetchDispatchFocusTraced");
BENCHMARK(untraced<BM_FetchDispatchFocus>)
    ->Name("BM_FetchDispatchFocusUntraced");
BENCHMARK(traced<BM_FocusPingPong>)
    ->Name("BM_FocusPingPongTraced")
    ->UseManualTime();
BENCHMARK(untraced<BM_FocusPingPong>)
    ->Name("BM_FocusPingPongUntraced")
    ->UseManualTime();
BENCHMARK(tracedWithLayers<BM_FetchDispatchFocus>)
    ->Name("BM_FetchDispatchFocusLayers");
BENCHMARK(tracedWithLayers<BM_FocusPingPong>)
    ->Name("BM_FocusPingPongLayers")
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv); }
