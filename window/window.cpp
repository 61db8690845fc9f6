#include "window/window.h"

tk::PresParams DialogPresentation() {
  return {
      {tk::pp::Toolkit, 1L},
      {tk::pp::Background, tk::makeColour(255, 153, 153)},
      {tk::pp::Foreground, tk::makeColour(0, 102, 255)},
      {tk::pp::Font, std::string("20.Segoe UI")},
  };
}

tk::PresParams ControlPresentation() {
  return {
      {tk::pp::Background, tk::makeColour(255, 255, 255)},
      {tk::pp::Foreground, tk::makeColour(255, 0, 0)},
      {tk::pp::Font, std::string("11.Cousine")},
  };
}

tk::Dialog* CreateDialog(const tk::PresParams& aPP) {
  auto* oDlg =
      new tk::Dialog(tk::desktop(), nullptr, {0, 26}, {800, 600}, aPP, false);
  oDlg->title = "TESTE DE EVENTOS DE FOCO";
  oDlg->close = [](long, long, tk::Window*) { tk::postEvent(tk::ev::Escape); };
  oDlg->create();
  oDlg->drawingArea()->setColorBG(tk::makeColour(153, 255, 153));
  return oDlg;
}

tk::MultiLineEdit* CreateLogView(tk::DrawingArea* oDraw,
                                 const tk::PresParams& aPP) {
  auto* oEvents =
      new tk::MultiLineEdit(oDraw, nullptr, {300, 20}, {300, 520}, aPP);
  oEvents->horizScroll = false;
  oEvents->vertScroll = true;
  oEvents->create();
  oEvents->setData("");
  return oEvents;
}
