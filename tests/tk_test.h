// What the QtTest cases share on top of fixture.h: the test main, typing,
// a watchdog for everything that drives the event loop, and the drivers
// themselves.
#pragma once

#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "fixture.h"

Q_DECLARE_METATYPE(Control)

// Types text into a widget one character at a time, as a keyboard would:
// any script, characters outside the basic plane included, and U+FEFF,
// which QString::fromUcs4 would drop as a byte order mark.
inline void typeText(QWidget* widget, const QString& text) {
  for (const char32_t code : text.toUcs4()) {
    QString one;
    if (QChar::requiresSurrogates(code)) {
      one += QChar(QChar::highSurrogate(code));
      one += QChar(QChar::lowSurrogate(code));
    } else {
      one += QChar(static_cast<char16_t>(code));
    }
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  }
}

// Where a test called into a driver, for the watchdog to name.
struct Where {
  const char* file;
  int line;
};

// Fails a test that hangs while it drives the loop, within seconds and
// saying where: past the deadline of the current step a timer names the
// test and the step, fails the test and ends the run with a posted 27.
// Should the thread be stuck where no timer fires, a thread of the
// watchdog's own ends the process with the same words after a second
// deadline.  Each step() gives the next step a fresh deadline.
class Watchdog {
 public:
  static constexpr std::chrono::milliseconds kDeadline{5000 *
                                                       FOCUS_BENCH_SLOWDOWN};

  explicit Watchdog(std::string step,
                    std::chrono::milliseconds deadline = kDeadline,
                    Where where = {__builtin_FILE(), __builtin_LINE()})
      : deadline_(deadline) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
    arm(std::move(step), where);
    backstop_ = std::thread([this] { watch(); });
  }
  ~Watchdog() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    backstop_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void step(std::string what,
            Where where = {__builtin_FILE(), __builtin_LINE()}) {
    arm(std::move(what), where);
  }
  bool fired() const { return fired_; }

 private:
  void arm(std::string step, Where where) {
    std::string test = QTest::currentTestFunction() != nullptr
                           ? QTest::currentTestFunction()
                           : "start-up";
    if (QTest::currentDataTag() != nullptr) {
      test = test + "(" + QTest::currentDataTag() + ")";
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      where_ = where;
      message_ = test + ", step \"" + step + "\" at " + where.file + ":" +
                 std::to_string(where.line);
      until_ = std::chrono::steady_clock::now() + 2 * deadline_;
    }
    wake_.notify_one();
    if (!fired_) {
      timer_.start(deadline_);
    }
  }

  void fire() {
    fired_ = true;
    std::string message;
    Where where{};
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      message = "watchdog: " + message_ + ": still running after " +
                std::to_string(deadline_.count()) +
                " ms; ended with a posted 27";
      where = where_;
    }
    QTest::qFail(message.c_str(), where.file, where.line);
    tk::postEvent(tk::ev::Escape);
  }

  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      if (wake_.wait_until(lock, until_) == std::cv_status::timeout && !done_ &&
          std::chrono::steady_clock::now() >= until_) {
        std::fprintf(stderr,
                     "watchdog: %s: still running after %lld ms, and the "
                     "loop does not end; ending the process\n",
                     message_.c_str(),
                     static_cast<long long>(2 * deadline_.count()));
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
      }
    }
  }

  const std::chrono::milliseconds deadline_;
  QTimer timer_;
  bool fired_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::string message_;
  Where where_{};
  std::chrono::steady_clock::time_point until_;
  std::thread backstop_;
};

// How a driven run is ended once its steps are done.
enum class LoopEnd {
  Posted27,     // a close request's 27, without target
  TypedEscape,  // Escape typed into the control holding the focus
};

// Runs the event loop on the log view under a watchdog.  Each time the loop
// has run dry, everything queued dispatched, `step` is called, until it
// returns false; then the run is ended.  Qt also runs while handlers keep
// the queue full, but no step is taken then.  Returns whether the loop
// ended there, and not before.
inline bool runLoop(tk::MultiLineEdit* oEvents, const Sources& known,
                    const std::function<bool()>& step = {},
                    LoopEnd end = LoopEnd::Posted27,
                    Where where = {__builtin_FILE(), __builtin_LINE()}) {
  Watchdog dog("until the queue first runs dry", Watchdog::kDeadline, where);
  bool ended = false;
  int steps = 0;
  QTimer idle;
  idle.setInterval(0);
  QObject::connect(&idle, &QTimer::timeout, [&] {
    if (tk::Application::pending() > 0) {
      return;
    }
    dog.step("step " + std::to_string(++steps), where);
    if (step && step()) {
      return;
    }
    idle.stop();
    ended = true;
    dog.step("the end after the last step", where);
    if (end == LoopEnd::Posted27) {
      tk::postEvent(tk::ev::Escape);
      return;
    }
    QWidget* to = QApplication::focusWidget();
    QTest::keyClick(to != nullptr ? to : QApplication::activeWindow(),
                    Qt::Key_Escape);
  });
  idle.start();
  EventLoop(oEvents, known);
  return ended && !dog.fired();
}

// The same with a fixed script: one step each time the loop runs dry.
inline bool runLoop(tk::MultiLineEdit* oEvents, const Sources& known,
                    const std::vector<std::function<void()>>& steps,
                    LoopEnd end = LoopEnd::Posted27,
                    Where where = {__builtin_FILE(), __builtin_LINE()}) {
  std::size_t next = 0;
  return runLoop(
      oEvents, known,
      [&] {
        if (next == steps.size()) {
          return false;
        }
        steps[next++]();
        return true;
      },
      end, where);
}

inline const QString kBenchTitle = "TESTE DE EVENTOS DE FOCO";

// Runs Main under a watchdog; once the bench's window is up and active,
// calls `meanwhile` and presses Escape in it.  Returns whether the bench's
// window was seen.
inline bool runMainUntilEscape(const std::function<void()>& meanwhile = {},
                               Where where = {__builtin_FILE(),
                                              __builtin_LINE()}) {
  Watchdog dog("waiting for the bench's window", Watchdog::kDeadline, where);
  bool seen = false;
  QTimer press;
  press.setInterval(10);
  QObject::connect(&press, &QTimer::timeout, [&] {
    QWidget* active = QApplication::activeWindow();
    if (active == nullptr || active->windowTitle() != kBenchTitle) {
      return;
    }
    seen = true;
    press.stop();
    if (meanwhile) {
      dog.step("while the bench's window is up", where);
      meanwhile();
    }
    dog.step("Escape typed into the bench's window", where);
    QTest::keyClick(active, Qt::Key_Escape);
  });
  press.start();
  Main();
  return seen && !dog.fired();
}

// Whether no window of the bench is left.
inline bool benchWindowGone() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->windowTitle() == kBenchTitle) {
      return false;
    }
  }
  return true;
}

#define TK_TEST_MAIN(TestObject)          \
  int main(int argc, char** argv) {       \
    tk::Application app(argc, argv);      \
    TestObject tc;                        \
    QTEST_SET_MAIN_SOURCE_PATH            \
    return QTest::qExec(&tc, argc, argv); \
  }
