// Bare Qt's counterpart of the bench's window, in Qt alone: the fonts as
// the program picks them, a QPlainTextEdit shaped like the log view, and
// the source labels its entries carry.  The benchmarks' bare sides and
// bare_window build on it; the program's sides check that it still matches
// what the program builds.
#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

namespace bare {

// A font as the program asks for one, from the font a widget inherits: the
// face at that size, or the system's general sans font where the machine
// lacks the face.
inline QFont fontOf(const QFont& base, int points, const QString& face) {
  static const QStringList families = QFontDatabase::families();
  QFont font = base;
  if (families.contains(face, Qt::CaseInsensitive)) {
    font.setFamilies({face});
  } else {
    font.setFamilies(
        {QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    font.setStyleHint(QFont::SansSerif);
  }
  font.setPointSize(points);
  return font;
}

// The dialog's font, and the font of the log view and of the controls,
// which start from the dialog's.
inline QFont dialogFont() {
  return fontOf(QFont(), 20, QStringLiteral("Segoe UI"));
}
inline QFont controlFont() {
  return fontOf(dialogFont(), 11, QStringLiteral("Cousine"));
}

// Where the log view stands in the drawing area, and its size.
inline constexpr int kLogX = 300;
inline constexpr int kLogY = 20;
inline constexpr int kLogWidth = 300;
inline constexpr int kLogHeight = 520;

// The log view's shape: its font, wrap and scroll bars, so that it lays
// out the same lines, no undo, so that it keeps no more history than the
// log does, and its place.
inline void shapeLog(QPlainTextEdit& edit) {
  edit.setFont(controlFont());
  edit.setUndoRedoEnabled(false);
  edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit.setGeometry(kLogX, kLogY, kLogWidth, kLogHeight);
}

// Whether `view` has the shape shapeLog() gives.
inline bool shapedAsLog(const QPlainTextEdit& view) {
  QPlainTextEdit bare;
  shapeLog(bare);
  return view.font() == bare.font() &&
         view.isUndoRedoEnabled() == bare.isUndoRedoEnabled() &&
         view.lineWrapMode() == bare.lineWrapMode() &&
         view.verticalScrollBarPolicy() == bare.verticalScrollBarPolicy() &&
         view.horizontalScrollBarPolicy() == bare.horizontalScrollBarPolicy() &&
         view.geometry() == bare.geometry();
}

// The source labels of the two edit fields' entries.
inline constexpr char kSle1[] = "       Sle1   ";
inline constexpr char kSle2[] = "       Sle2   ";

}  // namespace bare
