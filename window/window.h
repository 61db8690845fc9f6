// The test window: the dialog, its drawing area and the log view.
#pragma once

#include "toolkit/toolkit.h"

// The presentation set of the dialog.
tk::PresParams DialogPresentation();
// The presentation set of the log view and the test controls.
tk::PresParams ControlPresentation();

// The dialog, created and not yet shown, with its drawing area coloured.
// Its close slot posts 27 and does nothing else.
tk::Dialog* CreateDialog(const tk::PresParams& aPP);

// The log view on the drawing area, created and empty.
tk::MultiLineEdit* CreateLogView(tk::DrawingArea* oDraw,
                                 const tk::PresParams& aPP);
