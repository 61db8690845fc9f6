// The event loop against bare Qt: one event that is not logged and one
// focus change, each through capture, fetch and dispatch; and a focus
// round trip between two edit fields with its log entries written.  Each
// of the program's also traced into a file, against itself untraced; the
// focus change and the round trip traced with the layers watched too
// (--layers), against themselves traced alone.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>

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

// A key press to the drawing area: Qt offers it to the area, then to the
// dialog, and the toolkit queues it once.
void BM_FetchDispatch(benchmark::State& state) {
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
  for (auto _ : state) {
    postKeyA(tk::widgetOf(area));
    // As EventLoop takes it: fetch, dispatch, and the table look-up that
    // finds nothing to log.
    const long code = tk::fetchEvent(mp1, mp2, target);
    if (target != nullptr) {
      target->handleEvent(code, mp1, mp2);
    }
    benchmark::DoNotOptimize(isLogged(code));
  }
  dialog->destroy();
  drainQueue();
}

void BM_BareDelivery(benchmark::State& state) {
  QWidget window;
  window.resize(800, 600);
  QWidget area(&window);
  area.setGeometry(0, 0, 800, 600);
  window.show();
  QCoreApplication::processEvents();

  bench::BareFilter filter;
  for (auto _ : state) {
    postKeyA(&area);
    QCoreApplication::processEvents();
  }
  if (filter.keyPresses < static_cast<long>(state.iterations())) {
    state.SkipWithError("key presses went missing");
  }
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

// A focus change between two edit fields, the kind that gets logged: Qt
// tells both fields, the toolkit queues the loss and the gain, and the
// loop fetches, dispatches and finds each in the table.  The entries
// themselves are bench_log's business.  Qt's own posted events (the
// repaints) are handled as the loop does when the queue runs dry.
void BM_FetchDispatchFocus(benchmark::State& state) {
  ProgramFields fields;
  if (!fields.ready) {
    state.SkipWithError("the dialog did not become active");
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

// Bare Qt's side of a focus change: two edit fields in a shown, active
// window, the first holding the focus, and one application filter.
struct BareFields {
  explicit BareFields(const QFont& font = QFont()) {
    window.resize(800, 600);
    one.setGeometry(20, 20, 200, 30);
    two.setGeometry(20, 60, 200, 30);
    one.setFont(font);
    two.setFont(font);
    window.show();
    ready = bench::activate(&window);
    one.setFocus();
    QCoreApplication::processEvents();
  }

  QWidget window;
  QLineEdit one{&window};
  QLineEdit two{&window};
  bench::BareFilter filter;
  bool ready = false;
};

// The same focus change in bare Qt, seen by one application filter, between
// edit fields in the program's font.
void BM_BareFocusDelivery(benchmark::State& state) {
  QFont font;
  {
    const bench::LogWindow program;
    font = tk::widgetOf(program.source)->font();
  }
  BareFields bare(font);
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

// Focus there and back: four entries per round, so the log is set back to
// its size outside the clock every 25 rounds.
constexpr long kLogEntries = 1000;
constexpr int kRoundsPerReset = 25;

void BM_FocusPingPong(benchmark::State& state) {
  ProgramFields fields;
  if (!fields.ready) {
    state.SkipWithError("the dialog did not become active");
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

void BM_BareFocusPingPong(benchmark::State& state) {
  BareFields bare;
  if (!bare.ready) {
    state.SkipWithError("the window did not become active");
    return;
  }
  QLineEdit& one = bare.one;
  QLineEdit& two = bare.two;
  const bench::BareFilter& filter = bare.filter;
  for (auto _ : state) {
    two.setFocus();
    QCoreApplication::processEvents();
    one.setFocus();
    QCoreApplication::processEvents();
  }
  if (filter.focusIns < 2 * static_cast<long>(state.iterations())) {
    state.SkipWithError("the focus did not move");
  }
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
BENCHMARK(BM_FetchDispatchFocus);
BENCHMARK(BM_BareFocusDelivery);
BENCHMARK(BM_FocusPingPong)->UseManualTime();
BENCHMARK(BM_BareFocusPingPong);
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
