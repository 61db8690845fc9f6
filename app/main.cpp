/*
 * Passes three routines to tk::start, whose result becomes the exit status.
 */
#include "monitor/main.h"

int main(int argc, char** argv) {
  return tk::start(argc, argv, {DbeSys, Appsys, Main});
}
