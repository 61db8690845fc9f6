// The log view's widget: the program's writes at the end of the document,
// the caret's rule, and the guards against Qt 6.4's own faults.
#include "toolkit/qt/logedit.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <iterator>
#include <string>

#include "toolkit/qt/text.h"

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

// Whether inserting the text starts a new block: what QTextCursor's
// insertText takes for a paragraph break.
bool breaksBlock(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator ||
           c == QChar(0xfdd0) || c == QChar(0xfdd1);  // frame marks
  });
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
            // After the action's own slot, which Qt connected first: a
            // paste or a select all moves the caret.
            for (QAction* action : menu->actions()) {
              connect(action, &QAction::triggered, this,
                      [this] { keepCompositionAtCaret(); });
            }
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
  const LogEdit* read = text.view();
  if (read == this) {
    append(text.bytes_);
    return;
  }
  // A reading of another view is copied out; the program's own text is
  // taken as it is.
  const std::string copied = read != nullptr ? text.str() : std::string();
  const std::string_view bytes = read != nullptr ? copied : text.bytes_;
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

// The program's own changes to the document.  The caret keeps to the end
// while it stands there without a selection, however it got there, so
// that what the user types goes after the newest entry; anywhere else it
// stays, with its selection, where the user put it.  A view that showed the
// end still does; any other stays where it was.  A composition the user
// has up shows at the caret, where its text will land.  None of it goes
// through Qt's input method handling, which takes what it is given for the
// user's input and deletes the selection.
void LogEdit::append(std::string_view added) {
  if (added.empty()) {
    return;
  }
  const UserPlace place = userPlace();
  QTextCursor end(document());
  // In an edit block the cursor leaves its x position to be worked out
  // when next needed, instead of laying out the new line a second time;
  // and a composition moved in the same edit block has its line laid out
  // once, with the entry's.
  end.beginEditBlock();
  end.movePosition(QTextCursor::End);
  end.insertText(toQt(added));
  moveComposition(place.follows ? document()->characterCount() - 1
                                : place.position);
  end.endEditBlock();
  restore(place);
}

void LogEdit::replace(std::string_view text) {
  const UserPlace place = userPlace();
  QTextCursor edit(document());
  edit.beginEditBlock();
  const Composition up = takeDownComposition();
  edit.endEditBlock();
  setPlainText(toQt(text));
  restore(place);
  QTextCursor again(document());
  again.beginEditBlock();
  putUpComposition(up, textCursor().position());
  again.endEditBlock();
}

LogEdit::UserPlace LogEdit::userPlace() const {
  const QScrollBar* bar = verticalScrollBar();
  const QTextCursor user = textCursor();
  const QTextBlock top = firstVisibleBlock();
  UserPlace place;
  place.anchor = user.anchor();
  place.position = user.position();
  place.follows = user.atEnd() && !user.hasSelection();
  place.showedEnd = bar->value() >= bar->maximum() || endInView();
  place.topBlock = top.blockNumber();
  place.lineInTop = bar->value() - top.firstLineNumber();
  return place;
}

// The caret and the view back where the user had them.  The view goes by
// its first block in sight, not by the scroll bar's value: that counts
// lines, and Qt recounts the lines of blocks it lays out late, moving the
// value without a signal.
void LogEdit::restore(const UserPlace& place) {
  const QTextCursor now = textCursor();
  if (place.follows) {
    if (!now.atEnd()) {
      QTextCursor end = now;
      end.movePosition(QTextCursor::End);
      setTextCursor(end);
    }
  } else if (now.anchor() != place.anchor || now.position() != place.position) {
    // An insert at the caret carries it along; a replacement sets it to
    // the start.
    const int last = document()->characterCount() - 1;
    QTextCursor back(document());
    back.setPosition(std::min(place.anchor, last));
    back.setPosition(std::min(place.position, last), QTextCursor::KeepAnchor);
    setTextCursor(back);
  }
  QScrollBar* bar = verticalScrollBar();
  const QTextBlock top = document()->findBlockByNumber(place.topBlock);
  const int value = place.showedEnd || !top.isValid()
                        ? bar->maximum()
                        : top.firstLineNumber() + place.lineInTop;
  if (bar->value() != value) {
    bar->setValue(value);
  }
}

// Whether the end of the log is on screen: the last line of the last block
// lies inside the viewport.  After the user typed a line break at the end,
// Qt scrolls only as far as the caret's line needs, which can leave the
// scroll bar short of its maximum.  The blocks on screen are walked down
// from the first, as Qt paints them, by geometry they already have; a
// cursor moved to the end would lay out the last line again and work out
// the caret's x.  The scroll bar counts lines, a block Qt has not laid out
// yet as one, so it never puts the end nearer than it is: a view more than
// a page of lines above the end is not walked at all.
bool LogEdit::endInView() const {
  const QScrollBar* bar = verticalScrollBar();
  if (bar->maximum() - bar->value() > bar->pageStep()) {
    return false;
  }
  const qreal height = viewport()->height();
  const QTextBlock last = document()->lastBlock();
  qreal top = contentOffset().y();
  for (QTextBlock block = firstVisibleBlock(); block.isValid() && top < height;
       block = block.next()) {
    const QRectF box = blockBoundingGeometry(block);
    if (block == last) {
      const QTextLayout* layout = block.layout();
      const int lines = layout->lineCount();
      const QRectF line =
          lines > 0
              ? layout->lineAt(lines - 1).rect().translated(layout->position())
              : QRectF(0, 0, 0, box.height());
      return top + line.top() >= 0 && top + line.bottom() <= height;
    }
    top += box.height();
  }
  return false;
}

// Tab and Shift+Tab are for moving the focus; where it has nowhere to go,
// they still type nothing.
//
// Qt 6.4 moves the caret up and down a line or a page through the layout
// of the block it stands in, composition included, and maps the x it
// keeps back to a position as if the composition were text: the caret can
// land past the end of the document.  With a composition left in a block
// ahead of a line separator, Page Up and Page Down never return (Qt's
// QPlainTextEditPrivate::pageUpDown loops).  For such a move the
// composition comes down, and goes up again at the caret after.
void LogEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    event->ignore();
    return;
  }
  static const QKeySequence::StandardKey byLines[] = {
      QKeySequence::MoveToNextLine, QKeySequence::MoveToPreviousLine,
      QKeySequence::MoveToNextPage, QKeySequence::MoveToPreviousPage,
      QKeySequence::SelectNextLine, QKeySequence::SelectPreviousLine,
      QKeySequence::SelectNextPage, QKeySequence::SelectPreviousPage,
  };
  const bool movesByLines = compositionLayout() != nullptr &&
                            std::any_of(std::begin(byLines), std::end(byLines),
                                        [event](QKeySequence::StandardKey key) {
                                          return event->matches(key);
                                        });
  if (!movesByLines) {
    QPlainTextEdit::keyPressEvent(event);
    keepCompositionAtCaret();
    return;
  }
  QTextCursor edit(document());
  edit.beginEditBlock();
  const Composition up = takeDownComposition();
  edit.endEditBlock();
  QPlainTextEdit::keyPressEvent(event);
  edit.beginEditBlock();
  putUpComposition(up, textCursor().position());
  edit.endEditBlock();
}

// A middle click pastes the X selection where it lands.  With nothing to
// paste (nobody owns the selection, as on a fresh session) it does
// nothing: Qt would still move the caret there.
void LogEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* selection =
        clipboard->supportsSelection()
            ? clipboard->mimeData(QClipboard::Selection)
            : nullptr;
    if (selection == nullptr || !selection->hasText()) {
      event->accept();
      return;
    }
  }
  QPlainTextEdit::mouseReleaseEvent(event);
  // A middle click pastes where it lands, and the caret goes there.
  keepCompositionAtCaret();
}

// Pasted text goes in as the clipboard's plain text, which is all the log
// holds, or not at all.  Qt 6.4.2's own paste
// (QWidgetTextControl::insertFromMimeData) answers neither: it takes the
// data's first format for "text/markdown" without looking whether there is
// one, so data with no format at all crashes it (a bare QPlainTextEdit
// here, Ctrl+V after a program put an empty QMimeData on the clipboard:
// SIGSEGV); and data whose first format is Markdown goes in rendered, the
// log then holding "bold" where "**bold**" was copied.  Ctrl+V, the
// context menu's Paste and a middle click all come through here.
void LogEdit::insertFromMimeData(const QMimeData* source) {
  if (source == nullptr || !source->hasText()) {
    return;
  }
  insertPlainText(source->text());
  ensureCursorVisible();
}

// Qt 6.4's drop (QWidgetTextControlPrivate::dropEvent) inserts the text
// inside an edit block that is still open when insertFromMimeData asks for
// the caret's rectangle; the line the text went into is then still laid
// out for its old text, and a drop into a long line crashes in
// QTextLine::naturalTextRect.  The drop goes in by a plain cursor insert,
// the view looking at the caret only after it.
void LogEdit::dropEvent(QDropEvent* event) {
  // What Qt's own drop does first: the drag's feedback and scrolling end.
  QDragLeaveEvent leave;
  QPlainTextEdit::dragLeaveEvent(&leave);
  const QMimeData* data = event->mimeData();
  if (isReadOnly() || data == nullptr || !canInsertFromMimeData(data)) {
    event->ignore();
    return;
  }
  QTextCursor at = cursorForPosition(event->position().toPoint());
  if (event->dropAction() == Qt::MoveAction && event->source() == viewport()) {
    // Dragged from this view: the text leaves where it was.
    textCursor().removeSelectedText();
  }
  at.insertText(data->text());
  setTextCursor(at);
  keepCompositionAtCaret();
  ensureCursorVisible();
  event->acceptProposedAction();
}

void LogEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (breaksBlock(event->commitString())) {
    commitLines(*event);
    event->accept();
  } else {
    QPlainTextEdit::inputMethodEvent(event);
  }
  const QTextBlock caret = textCursor().block();
  composedIn_ = QTextCursor();
  if (!caret.layout()->preeditAreaText().isEmpty()) {
    composedIn_ = QTextCursor(caret);
    composedIn_.setKeepPositionOnInsert(true);
  }
}

// Qt 6.4's QWidgetTextControlPrivate::inputMethodEvent inserts what the
// input method commits and then sets the composition on one block, picked
// as if the commit could not split the block it went into: after a commit
// that holds a line break, the block before the break keeps showing the
// old composition (and one ending in LF gets the new one too, past its
// end), so that cursors point outside the document and later edits go
// astray.  Such a commit goes in by a plain cursor insert, the composition
// taken down before and the new one put up after.
void LogEdit::commitLines(const QInputMethodEvent& event) {
  QTextCursor at = textCursor();
  at.beginEditBlock();
  takeDownComposition();
  at.removeSelectedText();
  const int last = document()->characterCount() - 1;
  const int from =
      std::clamp(at.position() + event.replacementStart(), 0, last);
  at.setPosition(from);
  at.setPosition(std::clamp(from + event.replacementLength(), from, last),
                 QTextCursor::KeepAnchor);
  at.insertText(event.commitString());
  at.endEditBlock();
  setTextCursor(at);
  QInputMethodEvent rest(event.preeditString(), event.attributes());
  QPlainTextEdit::inputMethodEvent(&rest);
  ensureCursorVisible();
}

// Qt keeps a composition in the layout of one block, at a fixed offset
// (QTextLayout::setPreeditArea), and moves it nowhere: not with the caret,
// not when the block splits, not when another cursor writes there.  What
// the input method commits lands at the caret, so the composition is kept
// there.  These work on the layouts directly, as Qt's own commitPreedit
// does, inside an edit block that tells the document's layout.

QTextLayout* LogEdit::compositionLayout() const {
  if (composedIn_.isNull()) {
    return nullptr;
  }
  QTextLayout* layout = composedIn_.block().layout();
  return layout != nullptr && !layout->preeditAreaText().isEmpty() ? layout
                                                                   : nullptr;
}

LogEdit::Composition LogEdit::takeDownComposition() {
  QTextLayout* layout = compositionLayout();
  composedIn_ = QTextCursor();
  if (layout == nullptr) {
    return {};
  }
  Composition up{layout->preeditAreaText(), layout->formats()};
  for (QTextLayout::FormatRange& range : up.formats) {
    range.start -= layout->preeditAreaPosition();
  }
  layout->setPreeditArea(-1, QString());
  layout->clearFormats();
  return up;
}

void LogEdit::putUpComposition(const Composition& composition, int position) {
  if (composition.text.isEmpty()) {
    return;
  }
  // Within the document, should Qt have put the caret past its end.
  const QTextBlock block = document()->findBlock(
      std::clamp(position, 0, document()->characterCount() - 1));
  QTextLayout* layout = block.layout();
  const int at = std::clamp(position - block.position(), 0, block.length() - 1);
  QList<QTextLayout::FormatRange> formats = composition.formats;
  for (QTextLayout::FormatRange& range : formats) {
    range.start += at;
  }
  layout->setPreeditArea(at, composition.text);
  layout->setFormats(formats);
  composedIn_ = QTextCursor(block);
  composedIn_.setKeepPositionOnInsert(true);
}

// Inside an edit block: the composition, if one is up, shows at
// `position`.
void LogEdit::moveComposition(int position) {
  const QTextLayout* layout = compositionLayout();
  if (layout == nullptr) {
    composedIn_ = QTextCursor();
    return;
  }
  const QTextBlock block = composedIn_.block();
  if (position >= block.position() &&
      position < block.position() + block.length() &&
      layout->preeditAreaPosition() == position - block.position()) {
    return;
  }
  putUpComposition(takeDownComposition(), position);
}

// After what the user did: a caret moved, a line split, a paste.
void LogEdit::keepCompositionAtCaret() {
  const QTextLayout* layout = compositionLayout();
  if (layout == nullptr) {
    composedIn_ = QTextCursor();
    return;
  }
  const QTextCursor caret = textCursor();
  if (caret.block() == composedIn_.block() &&
      caret.positionInBlock() == layout->preeditAreaPosition()) {
    return;
  }
  QTextCursor edit(document());
  edit.beginEditBlock();
  moveComposition(caret.position());
  edit.endEditBlock();
}

}  // namespace tk::detail
