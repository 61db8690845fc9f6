// The whole test window as Main builds it, for tests that drive the real
// controls and loop.
#pragma once

#include <QTimer>

#include <functional>

#include "monitor/main.h"
#include "tk_test.h"
#include "window/window.h"

// Fetches whatever is queued, dispatching and logging nothing.
inline void drainQueue() {
  QCoreApplication::processEvents();
  long mp1 = 0;
  long mp2 = 0;
  tk::Window* target = nullptr;
  while (tk::Application::pending() > 0) {
    tk::fetchEvent(mp1, mp2, target);
  }
}

// The dialog, the log view and the test controls, made in Main's order,
// shown and active.
struct TestWindow {
  tk::Dialog* oDlg = CreateDialog(DialogPresentation());
  tk::DrawingArea* oDraw = oDlg->drawingArea();
  tk::MultiLineEdit* oEvents = CreateLogView(oDraw, ControlPresentation());
  tk::SingleLineEdit* oSle1 = nullptr;
  tk::PushButton* oPush = CreatePush(oDraw, oSle1);
  tk::SingleLineEdit* oSle2 = nullptr;
  tk::ComboBox* oCombo = nullptr;
  tk::Static* oSTatic = nullptr;

  TestWindow() {
    const tk::PresParams aPP = ControlPresentation();
    oSle1 = CreateSle1(oDraw, aPP);
    oSle2 = CreateSle2(oDraw, aPP);
    oCombo = CreateCombo(oDraw, aPP);
    oSTatic = CreateStatic(oDlg, aPP);
    oDlg->show();
    if (!QTest::qWaitForWindowActive(tk::widgetOf(oDlg))) {
      qFatal("the bench never became active");
    }
  }
  ~TestWindow() {
    if (oDlg != nullptr) {
      oDlg->destroy();
    }
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  Sources known() const { return {oPush, oSle1, oSle2, oSTatic, oCombo}; }
};

// A window that holds the input focus, in an edit field, before the bench
// starts; Main must hand the focus back to it.
struct EarlierWindow {
  tk::Dialog* dlg =
      new tk::Dialog(tk::desktop(), nullptr, {0, 0}, {200, 100}, {});
  tk::SingleLineEdit* edit = nullptr;

  EarlierWindow() {
    dlg->create();
    edit = new tk::SingleLineEdit(dlg->drawingArea(), nullptr, {10, 10},
                                  {100, 20}, {});
    edit->create();
    dlg->show();
    if (!QTest::qWaitForWindowActive(tk::widgetOf(dlg))) {
      qFatal("the earlier window never became active");
    }
    tk::setFocus(edit);
  }
};

inline const QString kBenchTitle = "TESTE DE EVENTOS DE FOCO";

// Runs Main; once the bench's window is up and active, calls `meanwhile`
// and presses Escape in it.  Returns whether the bench's window was seen.
inline bool runMainUntilEscape(const std::function<void()>& meanwhile = {}) {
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
      meanwhile();
    }
    QTest::keyClick(active, Qt::Key_Escape);
  });
  press.start();
  Main();
  return seen;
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
