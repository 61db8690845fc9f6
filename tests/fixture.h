// The bench's windows as the tests build them: the dialog with its log view,
// the whole test window and its controls by the names tables give them, two
// plain edit fields, a single control, and the queue emptied.  Needs no
// QtTest, so that the benchmarks can build on it too.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QPoint>
#include <QString>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "monitor/events.h"
#include "monitor/main.h"
#include "toolkit/qt/qt_toolkit.h"
#include "window/window.h"

// The build with sanitizers runs every test several times slower.
#ifndef FOCUS_BENCH_SLOWDOWN
#define FOCUS_BENCH_SLOWDOWN 1
#endif

// One event as the loop would fetch it.
struct QueuedEvent {
  long code = 0;
  long mp1 = 0;
  long mp2 = 0;
  tk::Window* target = nullptr;
};

// Lets Qt deliver what it holds, then fetches every queued event without
// dispatching or logging it.
inline std::vector<QueuedEvent> takeQueue() {
  QCoreApplication::processEvents();
  std::vector<QueuedEvent> out;
  while (tk::Application::pending() > 0) {
    QueuedEvent e;
    e.code = tk::fetchEvent(e.mp1, e.mp2, e.target);
    out.push_back(e);
  }
  return out;
}

inline void drainQueue() { takeQueue(); }

// Lets Qt run until `condition` holds or `ms` (scaled by the build's
// slowdown) have gone by; says which.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 5000) {
  const QDeadlineTimer deadline(ms * FOCUS_BENCH_SLOWDOWN);
  while (!condition()) {
    if (deadline.hasExpired()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Shows a top-level window and waits until it is the active window.  A
// window that never gets there ends the process: nothing after it could
// pass.
inline void showActive(tk::Window* window, const char* what) {
  window->show();
  QWidget* widget = tk::widgetOf(window);
  if (!waitUntil([widget] { return widget->isActiveWindow(); })) {
    qFatal("%s never became the active window", what);
  }
}

// A control made the three-move way with nothing set between: constructed
// on its parent, then created.
template <class T>
T* makeControl(tk::Window* parent, tk::Point position, tk::Size size,
               tk::PresParams aPP = {}) {
  auto* control = new T(parent, nullptr, position, size, std::move(aPP));
  control->create();
  return control;
}

// The log's text as the program reads it back.
inline QString logText(const tk::MultiLineEdit* log) {
  return QString::fromStdString(log->getData().str());
}

// The log view as Qt has it.
inline QPlainTextEdit* logEdit(const tk::MultiLineEdit* log) {
  return qobject_cast<QPlainTextEdit*>(tk::widgetOf(log));
}

// The log as at the start of a run: no text, no entry written.
inline void resetLog(tk::MultiLineEdit* oEvents) {
  oEvents->setData("");
  cLF = "";
  nOrder = 0;
}

// The dialog with its drawing area and log view, as Main makes them; shown
// and active, the input focus in the log view, nothing queued and the log
// reset.
struct BenchDialog {
  tk::Dialog* oDlg = CreateDialog(DialogPresentation());
  tk::DrawingArea* oDraw = oDlg->drawingArea();
  tk::MultiLineEdit* oEvents = CreateLogView(oDraw, ControlPresentation());

  BenchDialog() { start(); }
  ~BenchDialog() {
    if (oDlg != nullptr) {
      oDlg->destroy();
    }
  }
  BenchDialog(const BenchDialog&) = delete;
  BenchDialog& operator=(const BenchDialog&) = delete;

 protected:
  // For a fixture that adds controls before the dialog is shown.
  struct NotShown {};
  explicit BenchDialog(NotShown /*unused*/) {}

  void start() {
    showActive(oDlg, "the bench's dialog");
    tk::setFocus(oEvents);
    drainQueue();
    resetLog(oEvents);
  }
};

// The bench's window and controls, as the tests' tables name them.
enum class Control {
  None,
  Dialog,
  Draw,  // the drawing area
  Log,   // the log view
  Push,
  Sle1,
  Sle2,
  ComboContainer,  // the static the combo box stands in
  Combo,
  Static,
};

// The labels and the client area's points of tests/lib/controls.def, by
// name and control: the tests and scripts' one vocabulary.
struct NamedLabel {
  const char* name;
  Control control;
  const char* text;
};
struct NamedPoint {
  const char* name;
  Control control;
  QPoint at;
};
#define LABEL(name, control, text) {#name, Control::control, text},
#define POINT(name, control, x, y)
inline constexpr NamedLabel kLabels[] = {
#include "lib/controls.def"
};
#undef LABEL
#undef POINT
#define LABEL(name, control, text)
#define POINT(name, control, x, y) {#name, Control::control, {x, y}},
inline constexpr NamedPoint kPoints[] = {
#include "lib/controls.def"
};
#undef POINT
// The same points as at::push and so on, in the dialog's coordinates.
namespace at {
#define POINT(name, control, x, y) inline constexpr QPoint name{x, y};
#include "lib/controls.def"
#undef LABEL
#undef POINT
}  // namespace at

// The whole test window: the dialog, the log view and the test controls
// made in Main's order, then shown as BenchDialog is.
struct TestWindow : BenchDialog {
  tk::SingleLineEdit* oSle1 = nullptr;
  tk::PushButton* oPush = CreatePush(oDraw, oSle1);
  tk::SingleLineEdit* oSle2 = nullptr;
  tk::ComboBox* oCombo = nullptr;
  tk::Static* oSTatic = nullptr;

  TestWindow() : BenchDialog(NotShown{}) {
    const tk::PresParams aPP = ControlPresentation();
    oSle1 = CreateSle1(oDraw, aPP);
    oSle2 = CreateSle2(oDraw, aPP);
    oCombo = CreateCombo(oDraw, aPP);
    oSTatic = CreateStatic(oDlg, aPP);
    start();
  }

  Sources known() const { return {oPush, oSle1, oSle2, oSTatic, oCombo}; }

  tk::Window* control(Control c) const {
    switch (c) {
      case Control::None:
        return nullptr;
      case Control::Dialog:
        return oDlg;
      case Control::Draw:
        return oDraw;
      case Control::Log:
        return oEvents;
      case Control::Push:
        return oPush;
      case Control::Sle1:
        return oSle1;
      case Control::Sle2:
        return oSle2;
      case Control::ComboContainer:
        return oCombo->parent();
      case Control::Combo:
        return oCombo;
      case Control::Static:
        return oSTatic;
    }
    return nullptr;
  }
};

// The dialog, its log view and two plain edit fields, logged as Sle1 and
// Sle2, whose focus handlers each test sets.
struct Pair : BenchDialog {
  tk::SingleLineEdit* a = make({50, 220});
  tk::SingleLineEdit* b = make({50, 320});
  int depth = 0;
  int deepest = 0;

  Pair() : BenchDialog(NotShown{}) { start(); }
  tk::SingleLineEdit* make(tk::Point at) {
    return makeControl<tk::SingleLineEdit>(oDraw, at, {200, 20},
                                           ControlPresentation());
  }
  Sources known() const { return {nullptr, a, b, nullptr, nullptr}; }
  // A handler that notes how deeply handlers are nested while it runs.
  tk::Slot slot(const std::function<void(tk::Window*)>& body) {
    return [this, body](long, long, tk::Window* self) {
      deepest = std::max(deepest, ++depth);
      body(self);
      --depth;
    };
  }
};

// A window that holds the input focus, in an edit field, before the bench
// starts; Main must hand the focus back to it.
struct EarlierWindow {
  tk::Dialog* dlg =
      new tk::Dialog(tk::desktop(), nullptr, {0, 0}, {200, 100}, {});
  tk::SingleLineEdit* edit = nullptr;

  EarlierWindow() {
    dlg->create();
    edit = makeControl<tk::SingleLineEdit>(dlg->drawingArea(), {10, 10},
                                           {100, 20});
    showActive(dlg, "the earlier window");
    tk::setFocus(edit);
  }
};
