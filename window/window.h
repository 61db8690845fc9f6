// The test window: the dialog, its drawing area and the log view.
#pragma once

#include "toolkit/toolkit.h"

// The presentation set of the dialog.
tk::PresParams DialogPresentation();
// The presentation set of the log view and the test controls.
tk::PresParams ControlPresentation();
// The presentation set of the push button.
tk::PresParams ButtonPresentation();

// The dialog, created and not yet shown, with its drawing area coloured.
// Its close slot posts 27 and does nothing else.
tk::Dialog* CreateDialog(const tk::PresParams& aPP);

// The log view on the drawing area, created and empty.
tk::MultiLineEdit* CreateLogView(tk::DrawingArea* oDraw,
                                 const tk::PresParams& aPP);

// The push button.  Its activate handler moves the input focus to oSle1,
// the caller's first edit field, which may be made after the button.
tk::PushButton* CreatePush(tk::DrawingArea* oDraw,
                           tk::SingleLineEdit* const& oSle1);
// The first edit field, which shows its own focus state.
tk::SingleLineEdit* CreateSle1(tk::DrawingArea* oDraw,
                               const tk::PresParams& aPP);
tk::SingleLineEdit* CreateSle2(tk::DrawingArea* oDraw,
                               const tk::PresParams& aPP);
// The combo box, inside a container static on the drawing area.
tk::ComboBox* CreateCombo(tk::DrawingArea* oDraw, const tk::PresParams& aPP);
// The static on the dialog itself, which shows its own focus state.
tk::Static* CreateStatic(tk::Dialog* oDlg, const tk::PresParams& aPP);
