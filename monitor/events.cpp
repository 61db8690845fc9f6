#include "monitor/events.h"

#include <cstdio>

std::string cLF;
long nOrder = 0;

namespace {

bool isButtonName(std::string_view cEvent) {
  return cEvent == aEvents[4].name || cEvent == aEvents[5].name;
}

bool isDisplayName(std::string_view cEvent) {
  return cEvent == aEvents[0].name || cEvent == aEvents[1].name;
}

}  // namespace

void Eventos(std::string_view cWhich, tk::Window* oXbp, std::string_view cEvent,
             tk::MultiLineEdit* oWhere) {
  nOrder = nOrder + 1;
  // Each entry starts from what the view holds now, so that whatever the
  // user typed into the log stays.
  tk::Text cBuffer = oWhere->getData();
  cBuffer += cLF;
  if (isButtonName(cEvent)) {
    cBuffer += cLF;
  }
  char number[24];
  std::snprintf(number, sizeof number, "%04ld", nOrder);
  cBuffer += number;
  cBuffer += ' ';
  cBuffer += cWhich;
  cBuffer += ' ';
  if (isDisplayName(cEvent) &&
      !(oXbp != nullptr && oXbp->isDerivedFrom("Dialog"))) {
    cBuffer += " ==> ";
  }
  cBuffer += cEvent;
  oWhere->setData(std::move(cBuffer));
  cLF = "\r\n";
}
