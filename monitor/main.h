// Start-up routines, the main routine and its event loop.
#pragma once

#include <string>

#include "toolkit/toolkit.h"

// The controls the loop names by identity.
struct Sources {
  tk::Window* oPush = nullptr;
  tk::Window* oSle1 = nullptr;
  tk::Window* oSle2 = nullptr;
  tk::Window* oSTatic = nullptr;
  tk::Window* oCombo = nullptr;
};

// The source label of an event's target: by class first, then by identity,
// else built from the class name.
std::string SourceLabel(const tk::Window* oXbp, const Sources& known);

// Fetches and dispatches every event, logging the six kinds into oEvents,
// until Escape or a posted 27.
void EventLoop(tk::MultiLineEdit* oEvents, const Sources& known);

void DbeSys();
void Appsys();
void Main();
