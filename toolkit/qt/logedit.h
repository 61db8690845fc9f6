// The log view's widget: a QPlainTextEdit whose document is the log's only
// copy of its text, written at its end by the program, and kept through
// what Qt 6.4's text edit itself gets wrong.
#pragma once

#include <QInputMethodEvent>
#include <QList>
#include <QPlainTextEdit>
#include <QString>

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
  // An input method's composition (its preedit), as the method sent it.
  struct Composition {
    QString text;
    QList<QInputMethodEvent::Attribute> attributes;
  };

  void append(std::string_view added);
  void replace(std::string_view text);
  template <typename Change>
  void writeByProgram(Change change);
  bool endInView() const;
  void commitLines(const QInputMethodEvent& event);
  Composition takeDownComposition();
  void putBack(const Composition& composition);

  std::shared_ptr<LogSource> source_;
  Composition composition_;  // the last one the input method sent
};

}  // namespace tk::detail
