// Whole-process figures, each from a process of its own: the peak resident
// memory of a log of many entries against a bare QPlainTextEdit holding the
// same text, and the CPU time the real program takes while nobody uses it.
//
//   --entries=N        entries in the memory runs (100000)
//   --idle_seconds=S   how long the program is watched idle (5)
//   --child=MODE       internal: one memory run (log, bare, empty or
//                      bare-empty)
#include <QApplication>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>  // environ

#include "bench/support.h"
#include "monitor/events.h"

namespace {

long gEntries = 100000;
double gIdleSeconds = 5;

// Entries written one by one at the end of a memory run; the rest go in
// chunks, so that a run takes seconds rather than minutes.
constexpr long kLastEntries = 1000;
constexpr long kChunk = 1000;

// --- The memory runs, in the child ---------------------------------------
//
// The program's runs (log and empty) build the dialog with its log view in
// the toolkit's application object; bare Qt's (bare and bare-empty) a
// QPlainTextEdit of the same shape in a plain QApplication.  Each side's
// text is what its run with the text peaks at above its run without.

// Whether the log's text is the entries 1 to `entries`, told by its length
// and its last line: comparing it with the whole expected text would build
// a second copy of the text, and this side's peak memory would count it.
template <class Text>
bool holdsEntries(const Text& text, const std::string& label, long entries) {
  std::size_t size = 0;
  for (long n = 1; n <= entries; ++n) {
    size += bench::entryLine(label, n).size() + (n > 1 ? 2 : 0);
  }
  const std::string last = bench::entryLine(label, entries);
  return text.size() == size && size >= last.size() &&
         text.str(size - last.size()) == last;
}

int childLog(bench::LogWindow& window, long entries) {
  const long chunked = entries - std::min(entries, kLastEntries);
  long n = 0;
  while (n < chunked) {
    // The log writer's own pattern: read it all, extend, write it all.
    auto text = window.oEvents->getData();
    for (long end = std::min(chunked, n + kChunk); n < end; ++n) {
      if (n > 0) {
        text += "\r\n";
      }
      text += bench::entryLine(window.label, n + 1);
    }
    window.oEvents->setData(text);
    QCoreApplication::processEvents();
  }
  nOrder = n;
  cLF = n > 0 ? "\r\n" : "";
  for (; n < entries; ++n) {
    window.write();
    QCoreApplication::processEvents();
  }
  return holdsEntries(window.oEvents->getData(), window.label, entries) ? 0 : 3;
}

int childBare(QPlainTextEdit& edit, const std::string& label, long entries) {
  const long chunked = entries - std::min(entries, kLastEntries);
  long n = 0;
  while (n < chunked) {
    QString text;
    for (long end = std::min(chunked, n + kChunk); n < end; ++n) {
      if (!text.isEmpty()) {
        text += u'\n';
      }
      text += QString::fromStdString(bench::entryLine(label, n + 1));
    }
    edit.appendPlainText(text);
    QCoreApplication::processEvents();
  }
  for (; n < entries; ++n) {
    edit.appendPlainText(
        QString::fromStdString(bench::entryLine(label, n + 1)));
    QCoreApplication::processEvents();
  }
  return edit.document()->blockCount() == entries ? 0 : 3;
}

int runChild(int argc, char** argv, const std::string& mode) {
  bench::defaultToOffscreen();
  if (mode == "log" || mode == "empty") {
    tk::Application app(argc, argv);
    bench::LogWindow window;
    QCoreApplication::processEvents();
    if (!window.matchesBare()) {
      return 4;
    }
    return mode == "log" ? childLog(window, gEntries) : 0;
  }
  if (mode == "bare" || mode == "bare-empty") {
    QApplication app(argc, argv);
    bench::BareLogWindow bare;
    QCoreApplication::processEvents();
    return mode == "bare" ? childBare(bare.edit, bare::kSle1, gEntries) : 0;
  }
  return 2;
}

// --- Child processes, from the parent -------------------------------------

struct Ended {
  int status = -1;
  rusage usage{};
};

pid_t spawn(const std::string& path, const std::vector<std::string>& args,
            const std::vector<std::string>& env) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) {
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (const auto& e : env) {
    envp.push_back(const_cast<char*>(e.c_str()));
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(),
                  envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

Ended reap(pid_t pid) {
  Ended e;
  wait4(pid, &e.status, 0, &e.usage);
  return e;
}

// The environment, with the offscreen platform whatever the caller set.
std::vector<std::string> offscreenEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) {
      env.emplace_back(*e);
    }
  }
  env.emplace_back("QT_QPA_PLATFORM=offscreen");
  return env;
}

double cpuMs(const rusage& u) {
  auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 +
           static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

// CPU time of a running process in ms, to the nanosecond: the scheduler's
// own count for each thread.  /proc/<pid>/stat counts in 10 ms ticks, too
// coarse for an idle process.  Negative when there is no count to read.
double runningCpuMs(pid_t pid) {
  double total = 0;
  int read = 0;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    if (in >> ns) {
      total += ns / 1e6;
      ++read;
    }
  }
  return read > 0 ? total : -1;
}

const char* const kModes[] = {"log", "bare", "empty", "bare-empty"};

void BM_PeakMemory(benchmark::State& state) {
  const std::string mode = kModes[state.range(0)];
  state.SetLabel(mode);
  double peakKb = 0;
  for (auto _ : state) {
    const pid_t pid =
        spawn("/proc/self/exe",
              {"--child=" + mode, "--entries=" + std::to_string(gEntries)},
              offscreenEnvironment());
    if (pid < 0) {
      state.SkipWithError("could not start the child");
      return;
    }
    const Ended e = reap(pid);
    if (!WIFEXITED(e.status) || WEXITSTATUS(e.status) != 0) {
      state.SkipWithError("the child failed");
      return;
    }
    peakKb = static_cast<double>(e.usage.ru_maxrss);
  }
  state.counters["peak_rss_kb"] = peakKb;
  state.counters["entries"] = static_cast<double>(gEntries);
}

void BM_IdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    const pid_t pid = spawn(FOCUS_BENCH_EXE, {}, offscreenEnvironment());
    if (pid < 0) {
      state.SkipWithError("could not start focus-bench");
      return;
    }
    // Start-up first: wait until a quarter second goes by with less than
    // a millisecond of CPU, or give up waiting after ten seconds.
    const auto giveUp = bench::Clock::now() + std::chrono::seconds(10);
    double before = runningCpuMs(pid);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const double now = runningCpuMs(pid);
      const bool settled = now - before < 1.0;
      before = now;
      if (settled || bench::Clock::now() > giveUp) {
        break;
      }
    }
    const double start = runningCpuMs(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(gIdleSeconds));
    const double end = runningCpuMs(pid);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0) {
      state.SkipWithError("focus-bench ended by itself");
      return;
    }
    kill(pid, SIGTERM);
    const Ended e = reap(pid);
    if (start < 0 || end < 0) {
      state.SkipWithError("no CPU count to read for focus-bench");
      return;
    }
    const double idle = end - start;
    state.counters["idle_cpu_ms"] = idle;
    state.counters["startup_cpu_ms"] = start;
    state.counters["total_cpu_ms"] = cpuMs(e.usage);
    state.counters["idle_seconds"] = gIdleSeconds;
  }
}

BENCHMARK(BM_PeakMemory)->DenseRange(0, 3)->Iterations(1);
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

bool takeFlag(const char* arg, const char* name, std::string& value) {
  const std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) == 0 && arg[n] == '=') {
    value = arg + n + 1;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string child;
  std::string value;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (takeFlag(argv[i], "--entries", value)) {
      gEntries = std::stol(value);
    } else if (takeFlag(argv[i], "--idle_seconds", value)) {
      gIdleSeconds = std::stod(value);
    } else if (takeFlag(argv[i], "--child", value)) {
      child = value;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  if (!child.empty()) {
    return runChild(argc, argv, child);
  }
  return bench::runBenchmarks(argc, argv);
}
