// The start-up routines, Main and its event loop.
#include "monitor/main.h"

#include <algorithm>

#include "monitor/events.h"
#include "window/window.h"

// The class tests come first, so a dialog or drawing area gets its 9-character label whatever
// `known` holds; the other labels have 14.
std::string SourceLabel(const tk::Window* oXbp, const Sources& known) {
  if (oXbp != nullptr) {
    if (oXbp->isDerivedFrom("Dialog")) {
      return "Dlg      ";
    }
    if (oXbp->isDerivedFrom("DrawingArea")) {
      return "   Draw  ";
    }
    // The outer null check matters here: members of `known` may be null, and a null target would
    // otherwise match one of them.
    if (oXbp == known.oPush) {
      return "       Push   ";
    }
    if (oXbp == known.oSle1) {
      return "       Sle1   ";
    }
    if (oXbp == known.oSle2) {
      return "       Sle2   ";
    }
    if (oXbp == known.oSTatic) {
      return "       Static ";
    }
    if (oXbp == known.oCombo) {
      return "       Combo  ";
    }
  }
  // An event whose control is gone has no class: the label stays blank.
  std::string label = "   " + (oXbp != nullptr ? oXbp->className() : "");
  // Cuts as well as pads: "   MultiLineEdit" has 16 characters and becomes "   MultiLineEd", while
  // a null target gives 14 blanks.
  label.resize(14, ' ');
  return label;
}

void EventLoop(tk::MultiLineEdit* oEvents, const Sources& known) {
  // The lambda holds its own copy of `known`, so it does not depend on the caller's object staying
  // alive.
  tk::nameControls(
      [known](const tk::Window* o) { return SourceLabel(o, known); });
  long mp1 = 0;
  long mp2 = 0;
  tk::Window* oXbp = nullptr;
  for (;;) {
    const long nEvent = tk::fetchEvent(mp1, mp2, oXbp);
    if (oXbp != nullptr) {
      oXbp->handleEvent(nEvent, mp1, mp2);
    }
    // Tested after dispatch and before logging: the target still handles the event that ends the
    // loop, but no entry is written for it.
    if (nEvent == tk::ev::Escape ||
        (nEvent == tk::ev::Keyboard && mp1 == tk::key::Escape)) {
      return;
    }
    const auto row =
        std::find_if(aEvents.begin(), aEvents.end(),
                     [nEvent](const EventRow& r) { return r.code == nEvent; });
    // Counts from 1 so that 0 can mean not logged: SetInputFocus is the fourth row, giving 4 and
    // then aEvents[3].
    const std::size_t nInd =
        row == aEvents.end()
            ? 0
            : static_cast<std::size_t>(row - aEvents.begin()) + 1;
    if (nInd == 0) {
      continue;
    }
    const std::string_view cEvent = aEvents[nInd - 1].name;
    Eventos(SourceLabel(oXbp, known), oXbp, cEvent, oEvents);
  }
}

void DbeSys() {}

void Appsys() { tk::setRuntime(43, 0); }

void Main() {
  cLF = "";
  tk::PresParams aPP = DialogPresentation();
  // Read before the dialog exists, so that the earlier focus holder can be restored at the end.
  tk::Window* const oOldFocus = tk::setFocus();

  tk::Dialog* const oDlg = CreateDialog(aPP);
  tk::DrawingArea* const oDraw = oDlg->drawingArea();
  tk::Window* const oOldApp = tk::setAppWindow(oDlg);

  aPP = ControlPresentation();
  tk::MultiLineEdit* const oEvents = CreateLogView(oDraw, aPP);

  tk::SingleLineEdit* oSle1 = nullptr;
  tk::PushButton* const oPush = CreatePush(oDraw, oSle1);
  oSle1 = CreateSle1(oDraw, aPP);
  tk::SingleLineEdit* const oSle2 = CreateSle2(oDraw, aPP);
  tk::ComboBox* const oCombo = CreateCombo(oDraw, aPP);
  tk::Static* const oSTatic = CreateStatic(oDlg, aPP);
  // Copies the pointers, so it has to come after all five controls are made.
  const Sources known{oPush, oSle1, oSle2, oSTatic, oCombo};

  oDlg->show();
  EventLoop(oEvents, known);

  oDlg->destroy();
  tk::setFocus(oOldFocus);
  tk::setAppWindow(oOldApp);
}
