// The log writer: one numbered entry per logged event.
#include "monitor/events.h"

#include <cstdio>

std::string cLF;
long nOrder = 0;

void Eventos(std::string_view cWhich, const tk::Window* oXbp,
             std::string_view cEvent, tk::MultiLineEdit* oWhere) {
  nOrder = nOrder + 1;
  // Each entry starts from what the view holds now, so that whatever the
  // user typed into the log stays.
  tk::Text cBuffer = oWhere->getData();
  cBuffer += cLF;
  if (cEvent == kLbDown || cEvent == kRbDown) {
    cBuffer += cLF;
  }
  char number[24];
  std::snprintf(number, sizeof number, "%04ld", nOrder);
  cBuffer += number;
  cBuffer += ' ';
  cBuffer += cWhich;
  cBuffer += ' ';
  if ((cEvent == kKillDisplay || cEvent == kSetDisplay) &&
      !(oXbp != nullptr && oXbp->isDerivedFrom("Dialog"))) {
    cBuffer += " ==> ";
  }
  cBuffer += cEvent;
  oWhere->setData(cBuffer);
  tk::noteEntry(nOrder, cWhich, oXbp, cEvent, oWhere);
  cLF = "\r\n";
}
