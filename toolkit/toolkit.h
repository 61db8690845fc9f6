// The widget toolkit as the program sees it, in one include: windows and
// controls, colours and fonts, focus, and the application event queue.
// Implemented on Qt 6 Widgets (toolkit/qt/); no Qt type appears in any of
// these headers, and the build compiles each of them on its own without Qt.
#pragma once

#include "toolkit/application.h"
#include "toolkit/codes.h"
#include "toolkit/controls.h"
#include "toolkit/logview.h"
#include "toolkit/presentation.h"
#include "toolkit/scriptable.h"
#include "toolkit/window.h"
