// The warning that the machine has no fonts at all.
#include <QFontDatabase>
#include <QStringList>

#include "toolkit/startup/startup.h"

namespace tk::startup {

// Without any font every text is drawn as empty boxes, and Qt says nothing.
// Qt's fontconfig database always lists the generic families, so a machine
// without fonts is one that lists nothing else.
void warnIfNoFonts() {
  const QStringList generic = {"Monospace", "Sans Serif", "Serif"};
  const QStringList families = QFontDatabase::families();
  for (const QString& family : families) {
    if (!generic.contains(family)) {
      return;
    }
  }
  say("warning: no fonts found, so every text shows as boxes; install a "
      "font set such as fonts-croscore (it gives Cousine, the log's font).");
}

}  // namespace tk::startup
