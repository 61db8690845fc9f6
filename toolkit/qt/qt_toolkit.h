// The Qt side of the toolkit for tests and benchmarks that drive it through
// Qt: the interface, the application object, and which widget is which
// control.  The program proper never includes it.
#pragma once

#include "toolkit/qt/application.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/toolkit.h"
