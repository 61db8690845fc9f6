// The test window: presentation sets, the dialog, the log view, the test
// controls and their focus handlers.
#include "window/window.h"

// Builds a fixed 800 by 600 dialog holding a log pane and a column of controls, some of which
// recolour and relabel themselves as the input focus moves. Each builder constructs its object
// under a parent, sets properties and slots, calls create(), then applies what needs a live
// widget. The dialog must come first, since create() leaves a child without a widget while its
// parent has none. The returned pointers stay owned by the window tree: destroying the dialog
// deletes them too.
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

// No colours are given, so the button keeps the platform's own.
tk::PresParams ButtonPresentation() {
  return {{tk::pp::Font, std::string("11.Cousine")}};
}

tk::Dialog* CreateDialog(const tk::PresParams& aPP) {
  // Built hidden: create() makes the widget but does not show it, so the caller calls show() once
  // the controls are in place.
  auto* oDlg =
      new tk::Dialog(tk::desktop(), nullptr, {0, 26}, {800, 600}, aPP, false);
  oDlg->title = "TESTE DE EVENTOS DE FOCO";
  // Closing only posts an Escape event; the window stays up until the program destroys it.
  oDlg->close = [](long, long, tk::Window*) { tk::postEvent(tk::ev::Escape); };
  oDlg->setAccessible(oDlg->title,
                      "Test bench for focus events: the log lists every focus "
                      "change and button press of the controls");
  oDlg->create();
  // The drawing area exists only after create(), which builds it along with the dialog's widget.
  oDlg->drawingArea()->setColorBG(tk::makeColour(153, 255, 153));
  oDlg->drawingArea()->setAccessible("Drawing area",
                                     "Holds the log and the test controls");
  return oDlg;
}

tk::MultiLineEdit* CreateLogView(tk::DrawingArea* oDraw,
                                 const tk::PresParams& aPP) {
  auto* oEvents =
      new tk::MultiLineEdit(oDraw, nullptr, {300, 20}, {300, 520}, aPP);
  oEvents->horizScroll = false;
  oEvents->vertScroll = true;
  oEvents->setAccessible("Event log",
                         "The event log: one numbered line for each focus "
                         "change and button press");
  oEvents->create();
  oEvents->setData("");
  return oEvents;
}

namespace {

const tk::Colour kLightYellow = tk::makeColour(255, 255, 153);
const tk::Colour kBlue = tk::makeColour(0, 102, 255);
const tk::Colour kGreen = tk::makeColour(0, 255, 0);
const tk::Colour kWhite = tk::makeColour(255, 255, 255);

// The text a control shows: an edit field's data, a static's caption.
void ShowText(tk::SingleLineEdit* oSelf, const std::string& cText) {
  oSelf->setData(cText);
}
void ShowText(tk::Static* oSelf, const std::string& cText) {
  oSelf->setCaption(cText);
}

// A focus handler of a control that shows its own focus state: it paints
// the control's background, then shows the text.
template <typename Control>
tk::Slot ShowsFocus(tk::Colour background, std::string cText) {
  // The colour and text are captured by value, so the slot can outlive this call. A control of
  // another type is painted but keeps its text.
  return [background, cText](long /*uNIL*/, long /*uNIL1*/, tk::Window* oSelf) {
    oSelf->setColorBG(background);
    if (auto* control = dynamic_cast<Control*>(oSelf)) {
      ShowText(control, cText);
    }
  };
}

struct SleSetup {
  tk::Point position;
  std::string name;         // for assistive technology
  std::string description;  // likewise
  tk::Slot setInputFocus;
  tk::Slot killInputFocus;
};

tk::SingleLineEdit* MakeSle(tk::DrawingArea* oDraw, const SleSetup& setup,
                            const tk::PresParams& aPP) {
  auto* oSle =
      new tk::SingleLineEdit(oDraw, nullptr, setup.position, {200, 20}, aPP);
  oSle->setAccessible(setup.name, setup.description);
  // Alignment is read once, while create() builds the widget; setting it later has no effect.
  oSle->align = tk::align::Center;
  oSle->setInputFocus = setup.setInputFocus;
  oSle->killInputFocus = setup.killInputFocus;
  oSle->create();
  // These replace the presentation's colours, which create() has just applied.
  oSle->setColorBG(kLightYellow);
  oSle->setColorFG(kBlue);
  return oSle;
}

}  // namespace

tk::PushButton* CreatePush(tk::DrawingArea* oDraw,
                           tk::SingleLineEdit* const& oSle1) {
  auto* oPush = new tk::PushButton(oDraw, nullptr, {50, 120}, {200, 20},
                                   ButtonPresentation());
  // The slot holds a reference to the caller's pointer and reads it at each press. The button may
  // thus be made before the edit field, but that pointer variable must outlive the button.
  oPush->activate = [&oSle1](long, long, tk::Window*) { tk::setFocus(oSle1); };
  oPush->caption = "SetAppFocus(Sle1)";
  oPush->setAccessible("SetAppFocus(Sle1)",
                       "Moves the input focus to the first edit field");
  oPush->create();
  return oPush;
}

tk::SingleLineEdit* CreateSle1(tk::DrawingArea* oDraw,
                               const tk::PresParams& aPP) {
  tk::SingleLineEdit* oSle1 = MakeSle(
      oDraw,
      {{50, 220},
       "Sle1",
       "First edit field: shows its focus state",
       ShowsFocus<tk::SingleLineEdit>(kGreen, "Sle1:setInputFocus()"),
       ShowsFocus<tk::SingleLineEdit>(kLightYellow, "Sle1:killInputFocus()")},
      aPP);
  // Setting the text before creation would be lost, as setData writes straight to the widget.
  oSle1->setData("Sle1 Showing Focus");
  return oSle1;
}

tk::SingleLineEdit* CreateSle2(tk::DrawingArea* oDraw,
                               const tk::PresParams& aPP) {
  tk::SingleLineEdit* oSle2 =
      MakeSle(oDraw, {{50, 320}, "Sle2", "Second edit field", {}, {}}, aPP);
  oSle2->setData("XbpSle 2");
  return oSle2;
}

tk::ComboBox* CreateCombo(tk::DrawingArea* oDraw, const tk::PresParams& aPP) {
  auto* oContainer = new tk::Static(oDraw, nullptr, {50, 420}, {200, 20}, aPP);
  oContainer->type = tk::statictype::Frame;
  oContainer->setAccessible("Combo container", "Frame around the combo box");
  oContainer->create();

  // The height of 290 covers field and dropped list. If the field's natural height is 24, 266
  // pixels remain for list rows, and the 20 pixel container grows to 24.
  auto* oCombo = new tk::ComboBox(oContainer, nullptr, {0, 0}, {200, 290}, aPP);
  oCombo->type = tk::combotype::DropDown;
  oCombo->adjustHeight = true;
  oCombo->setAccessible("Combo", "Editable combo box with eleven entries");
  oCombo->create();
  oCombo->setColorBG(kLightYellow);
  oCombo->setColorFG(kBlue);

  oCombo->addItem("XbpComboBox");
  for (int n = 1; n <= 10; ++n) {
    // Pads to two digits: "Item 09", then "Item 10".
    oCombo->addItem((n < 10 ? "Item 0" : "Item ") + std::to_string(n));
  }
  // Positions count from 1, so 3 selects "Item 02", after "XbpComboBox" and "Item 01".
  oCombo->setData(std::vector<int>{3}, true);
  // Comes after the selection, which would otherwise overwrite this text; entry 3 stays selected
  // beneath it.
  oCombo->setData(std::string("Escolha"));
  return oCombo;
}

tk::Static* CreateStatic(tk::Dialog* oDlg, const tk::PresParams& aPP) {
  // A child of the dialog itself, not of the drawing area. create() raises it above that area, so
  // it must be made after the dialog.
  auto* oSTatic = new tk::Static(oDlg, nullptr, {50, 520}, {200, 20}, aPP);
  oSTatic->options = tk::staticopt::VCenter;
  oSTatic->setInputFocus =
      ShowsFocus<tk::Static>(kGreen, "Sle1:setInputFocus()");
  oSTatic->killInputFocus =
      ShowsFocus<tk::Static>(kWhite, "Sle1:killInputFocus()");
  oSTatic->caption = "XbpStatic";
  oSTatic->setAccessible("Static",
                         "Static text: takes the focus when clicked and shows "
                         "its focus state");
  oSTatic->create();
  return oSTatic;
}
