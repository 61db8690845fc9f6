// The log view's widget: a QPlainTextEdit whose document is the log's only
// copy of its text, written at its end by the program, and kept through
// what Qt 6.4's text edit itself gets wrong.
#pragma once

#include <QInputMethodEvent>
#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <QTextLayout>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "toolkit/logview.h"

namespace tk::detail {

// What a reading of a log view refers to (see Text): the view while it
// lives, and how many times its text has changed.
struct LogSource {
  const LogEdit* view = nullptr;
  std::uint64_t changes = 0;
};

class LogEdit final : public QPlainTextEdit {
 public:
  explicit LogEdit(QWidget* parent);
  ~LogEdit() override;
  LogEdit(const LogEdit&) = delete;
  LogEdit& operator=(const LogEdit&) = delete;

  // A reading of the text as it stands.
  Text reading() const;
  // Makes `text` the text, as MultiLineEdit::setData says.
  void write(const Text& text);
  // Hands the text, as the program reads it, to `piece` in order, a block
  // at a time, until `piece` returns false; says whether it got through.
  bool visit(const std::function<bool(std::string_view)>& piece) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // Where the user stood before one of the program's writes: the caret,
  // its selection, and the view.
  struct UserPlace {
    int anchor = 0;
    int position = 0;
    bool follows = false;  // at the end without a selection
    bool showedEnd = false;
    int topBlock = 0;   // the first block in sight
    int lineInTop = 0;  // and its first line in sight
  };

  void append(std::string_view added);
  void replace(std::string_view text);
  UserPlace userPlace() const;
  void restore(const UserPlace& place);
  bool endInView() const;
  void commitLines(const QInputMethodEvent& event);
  // An input method's composition as its layout shows it: the text, and
  // the formats, from the composition's start.
  struct Composition {
    QString text;
    QList<QTextLayout::FormatRange> formats;
  };
  QTextLayout* compositionLayout() const;
  Composition takeDownComposition();
  void putUpComposition(const Composition& composition, int position);
  void moveComposition(int position);
  void keepCompositionAtCaret();

  std::shared_ptr<LogSource> source_;
  // The block whose layout holds the input method's composition, if one
  // is up: Qt keeps it there at a fixed offset while the text around it
  // changes and the caret goes elsewhere.  A cursor at the block's start
  // that stays put when text goes in right there finds the block again
  // after any edit: a block split keeps its first half, where the
  // composition stays.  Null while none is up.
  QTextCursor composedIn_;
};

}  // namespace tk::detail
