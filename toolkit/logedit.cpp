// The log view's widget: the program's writes at the end of the document,
// and the caret's rule.
#include "toolkit/logedit.h"

#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <string>

#include "toolkit/internal.h"

namespace tk::detail {
namespace {

// A block's characters as the program reads them: a line separator (typed
// as Shift+Return) is a line break like any other.
void appendBlock(std::string& out, const QTextBlock& block) {
  QString text = block.text();
  if (text.contains(QChar::LineSeparator)) {
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  }
  const QByteArray bytes = text.toUtf8();
  out.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

LogEdit::LogEdit(QWidget* parent)
    : QPlainTextEdit(parent), source_(std::make_shared<LogSource>()) {
  source_->view = this;
  // Undo would take entries back out of the log, and the next entry,
  // written from what the view then holds, would lose them for good.
  setUndoRedoEnabled(false);
  // Tab and Shift+Tab move the focus on, as in every other control; they
  // are never typed into the log.
  setTabChangesFocus(true);
  // Every change of the text, the program's and the user's, ends the
  // readings taken before it.
  connect(document(), &QTextDocument::contentsChange, this,
          [this] { ++source_->changes; });
  // The standard menu, but not in a nested event loop: the application
  // event queue keeps flowing while it is open.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) {
            QMenu* menu = createStandardContextMenu(at);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(viewport()->mapToGlobal(at));
          });
}

LogEdit::~LogEdit() { source_->view = nullptr; }

Text LogEdit::reading() const {
  Text text;
  text.source_ = source_;
  text.changes_ = source_->changes;
  return text;
}

// A reading of this view, extended, only needs its extension put in.  Any
// other text is compared with the document once, as it reads: appended if
// it starts with the log's text, put in place of it otherwise.
void LogEdit::write(const Text& text) {
  if (text.view() == this) {
    append(text.bytes_);
    return;
  }
  const std::string bytes = text.str();
  std::string_view rest = bytes;
  const bool extends = visit([&rest](std::string_view piece) {
    if (!rest.starts_with(piece)) {
      return false;
    }
    rest.remove_prefix(piece.size());
    return true;
  });
  if (extends) {
    append(rest);
  } else {
    replace(bytes);
  }
}

bool LogEdit::visit(const std::function<bool(std::string_view)>& piece) const {
  std::string bytes;
  for (QTextBlock block = document()->begin(); block.isValid();
       block = block.next()) {
    bytes.assign(block == document()->begin() ? "" : "\r\n");
    appendBlock(bytes, block);
    if (!piece(bytes)) {
      return false;
    }
  }
  return true;
}

void LogEdit::append(std::string_view added) {
  if (added.empty()) {
    return;
  }
  writeByProgram([&] {
    QTextCursor end(document());
    // In an edit block the cursor leaves its x position to be worked out
    // when next needed, instead of laying out the new line a second time.
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    end.insertText(toQt(added));
    end.endEditBlock();
  });
}

void LogEdit::replace(std::string_view text) {
  writeByProgram([&] { setPlainText(toQt(text)); });
}

// Runs one of the program's own changes to the document.  The caret keeps
// to the end while it stands there without a selection, however it got
// there, so that what the user types goes after the newest entry; anywhere
// else it stays, with its selection, where the user put it.  A view that
// showed the end still does.
template <typename Change>
void LogEdit::writeByProgram(Change change) {
  QScrollBar* bar = verticalScrollBar();
  const int scrolled = bar->value();
  const bool showedEnd = scrolled >= bar->maximum() || endInView();
  const QTextCursor user = textCursor();
  const bool follows = user.atEnd() && !user.hasSelection();
  const int anchor = user.anchor();
  const int position = user.position();

  change();
  const QTextCursor now = textCursor();
  if (follows) {
    if (!now.atEnd()) {
      QTextCursor end = now;
      end.movePosition(QTextCursor::End);
      setTextCursor(end);
    }
  } else if (now.anchor() != anchor || now.position() != position) {
    // An insert at the caret carries it along; a replacement sets it to
    // the start.
    const int last = document()->characterCount() - 1;
    QTextCursor back(document());
    back.setPosition(std::min(anchor, last));
    back.setPosition(std::min(position, last), QTextCursor::KeepAnchor);
    setTextCursor(back);
  }
  bar->setValue(showedEnd ? bar->maximum() : scrolled);
}

// Whether the end of the log is on screen.  After the user typed a line
// break at the end, Qt scrolls only as far as the caret's line needs,
// which can leave the scroll bar short of its maximum.
bool LogEdit::endInView() const {
  QTextCursor end(document());
  end.movePosition(QTextCursor::End);
  return viewport()->rect().contains(cursorRect(end));
}

// Tab and Shift+Tab are for moving the focus; where it has nowhere to go,
// they still type nothing.
void LogEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace tk::detail
