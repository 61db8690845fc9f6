// The whole test window as Main builds it, for tests that drive the real
// controls and loop.
#pragma once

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
