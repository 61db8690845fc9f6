// The signals that end a run: caught by a handler that only writes to a
// pipe, taken by the loop, which lets the trace and the control channel
// finish before the process ends by the signal after all.
#include "toolkit/scripting/endsignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace tk::detail {
namespace {

struct Watch {
  std::vector<void (*)(int)> endings;
  int signalRead = -1;
  QSocketNotifier* signalled = nullptr;
};

Watch& watch() {
  static Watch w;
  return w;
}

// What the signal handler touches.
volatile std::sig_atomic_t caught = 0;
int signalWrite = -1;

[[noreturn]] void endBySignal(int signal) {
  for (void (*ending)(int) : watch().endings) {
    ending(signal);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

void onSignal(int signal) {
  const int saved = errno;
  caught = signal;
  const char byte = static_cast<char>(signal);
  if (::write(signalWrite, &byte, 1) < 0) {
    // Nothing to be done inside a handler; the exit still ends the run.
  }
  errno = saved;
}

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

void watchSignals() {
  Watch& w = watch();
  if (w.signalled != nullptr) {
    return;  // watched already
  }
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
    return;
  }
  w.signalRead = ends[0];
  signalWrite = ends[1];
  w.signalled = new QSocketNotifier(w.signalRead, QSocketNotifier::Read);
  QObject::connect(w.signalled, &QSocketNotifier::activated, [] {
    char byte = 0;
    if (::read(watch().signalRead, &byte, 1) == 1) {
      endBySignal(static_cast<unsigned char>(byte));
    }
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int s : kEndingSignals) {
    // A signal ignored at start (nohup's SIGHUP) stays ignored.
    struct sigaction before {};
    if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(s, &action, nullptr);
  }
}

// Qt's objects go with the application; the signals stay caught.
void atApplicationEnd() {
  Watch& w = watch();
  delete w.signalled;
  w.signalled = nullptr;
}

}  // namespace

void endOnSignals(void (*ending)(int signal)) {
  std::vector<void (*)(int)>& endings = watch().endings;
  if (std::find(endings.begin(), endings.end(), ending) == endings.end()) {
    endings.push_back(ending);
  }
  watchSignals();
  qAddPostRoutine(atApplicationEnd);
}

void endIfSignalled() {
  if (caught != 0) {
    endBySignal(caught);
  }
}

}  // namespace tk::detail
