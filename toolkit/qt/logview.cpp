// The log view: a multi-line edit field whose text the program reads back
// and writes whole at every entry.
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/logview.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/text.h"
#include "toolkit/qt/window.h"

namespace tk {
namespace {

// About this many bytes of whole lines make a chunk: small enough that a
// keystroke re-reads little, large enough that a log of a million lines
// has few of them.
constexpr std::size_t kChunk = 2048;

// Whether text appended to the document reads back exactly as it went in:
// every line break a CR LF pair, and valid UTF-8 without the characters
// that Qt turns into a paragraph or reads back as one.
bool roundTrips(std::string_view text) {
  bool ascii = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') {
        return false;
      }
      ++i;
    } else if (c == '\n') {
      return false;
    } else if (c >= 0x80) {
      ascii = false;
    }
  }
  if (ascii) {
    return true;
  }
  const QString q = detail::toQt(text);
  for (const QChar c : q) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator ||
        c == QChar(0xfdd0) || c == QChar(0xfdd1)) {  // frame marks
      return false;
    }
  }
  const QByteArray back = q.toUtf8();
  return std::string_view(back.constData(),
                          static_cast<std::size_t>(back.size())) == text;
}

// A block's characters as the program reads them: a line separator (typed
// as Shift+Return) is a line break like any other.
void appendBlock(std::string& out, const QTextBlock& block) {
  const QString text = block.text();
  qsizetype from = 0;
  for (qsizetype at = text.indexOf(QChar::LineSeparator); at >= 0;
       at = text.indexOf(QChar::LineSeparator, from)) {
    out += text.sliced(from, at - from).toStdString();
    out += "\r\n";
    from = at + 1;
  }
  out += text.sliced(from).toStdString();
}

}  // namespace

namespace detail {

// The log view's widget.  It keeps the document's text as the program
// reads it, in chunks that getData shares, and follows the user's edits
// through the document's own change notices.  What holds between calls:
//
// - text_ is the document's text: each block in UTF-8, a line separator
//   as CR LF, CR LF after every block but the last.
// - text_'s chunks hold whole blocks, each chunk ending just after a CR LF;
//   chunkBlocks_[i] counts the blocks of chunk i.  The tail holds the
//   remaining tailBlocks_ blocks, the last of them from tailCut_ on.
// - The chunk list is changed in place only while no Text handed out
//   shares it.
// - caret_ is AtEnd until the user puts the caret anywhere but the end;
//   while it is, the caret stands at the end, without a selection.
// - writing_ is set only while write() runs the program's own change.
class LogEdit final : public QPlainTextEdit {
 public:
  explicit LogEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // Undo would take entries back out of the log, and the next entry,
    // written from what the view then holds, would lose them for good.
    setUndoRedoEnabled(false);
    // Tab and Shift+Tab move the focus on, as in every other control; they
    // are never typed into the log.
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
              if (!writing_) {
                followEdit(position, removed, added);
              }
            });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
            &LogEdit::notePlaced);
    connect(this, &QPlainTextEdit::selectionChanged, this,
            &LogEdit::notePlaced);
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

  const Text& text() const { return text_; }

  void setText(Text text) {
    std::size_t kept = text_.size();
    if (text.chunks_ == text_.chunks_ &&
        text.tail_.size() >= text_.tail_.size() &&
        text.tail_.compare(0, text_.tail_.size(), text_.tail_) == 0) {
      // Our own text, extended: take its tail, and let go of its chunks so
      // that they can grow in place.
      kept = text_.tail_.size();
      text_.tail_ = std::move(text.tail_);
      text = Text();
      append(kept);
    } else if (text.size() >= kept && Text::sameStart(text, text_, kept)) {
      const std::size_t before = text_.tail_.size();
      text_.tail_ += text.str(kept);
      append(before);
    } else {
      replace(text);
    }
  }

 protected:
  // Tab and Shift+Tab are for moving the focus; where it has nowhere to
  // go, they still type nothing.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
      event->ignore();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }

 private:
  // The tail has grown from `from` on by what the program appended; the
  // document catches up.
  void append(std::size_t from) {
    const std::string_view added = std::string_view(text_.tail_).substr(from);
    if (added.empty()) {
      return;
    }
    const bool exact = roundTrips(added);
    const int tailStart = document()->blockCount() - tailBlocks_;
    write([&] {
      QTextCursor end(document());
      // In an edit block the cursor leaves its x position to be worked out
      // when next needed, instead of laying out the new line a second time.
      end.beginEditBlock();
      end.movePosition(QTextCursor::End);
      end.insertText(detail::toQt(added));
      end.endEditBlock();
    });
    if (exact) {
      cutTail(from);
    } else {
      reread(chunkBlocks_.size(), chunkBlocks_.size(), tailStart,
             document()->blockCount() - tailStart);
    }
  }

  void replace(const Text& text) {
    write([&] { setPlainText(detail::toQt(text.str())); });
    reread(0, chunkBlocks_.size(), 0, document()->blockCount());
  }

  // Runs one of the program's own changes to the document: the caret and
  // selection stay as the user left them, or at the end while they follow
  // it, and a view that showed the end still does.
  template <typename Change>
  void write(Change change) {
    QScrollBar* bar = verticalScrollBar();
    const int scrolled = bar->value();
    const bool atEnd = scrolled >= bar->maximum() || endInView();
    const QTextCursor user = textCursor();
    const int anchor = user.anchor();
    const int position = user.position();

    writing_ = true;
    change();
    if (caret_ == Caret::AtEnd) {
      QTextCursor end = textCursor();
      if (!end.atEnd()) {
        end.movePosition(QTextCursor::End);
        setTextCursor(end);
      }
    } else {
      // A cursor at the end would be carried along by an insert there.
      const QTextCursor moved = textCursor();
      const int last = document()->characterCount() - 1;
      if (moved.anchor() != anchor || moved.position() != position) {
        QTextCursor back(document());
        back.setPosition(std::min(anchor, last));
        back.setPosition(std::min(position, last), QTextCursor::KeepAnchor);
        setTextCursor(back);
      }
    }
    bar->setValue(atEnd ? bar->maximum() : scrolled);
    writing_ = false;
  }

  // Whether the end of the log is on screen.  After the user typed a line
  // break at the end, Qt scrolls only as far as the caret's line needs,
  // which can leave the scroll bar short of its maximum.
  bool endInView() const {
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    return viewport()->rect().contains(cursorRect(end));
  }

  void notePlaced() {
    if (writing_ || caret_ == Caret::Placed) {
      return;
    }
    const QTextCursor caret = textCursor();
    if (!caret.atEnd() || caret.hasSelection()) {
      caret_ = Caret::Placed;
    }
  }

  // The tail grew from `from` on by text that reads back as it went in, so
  // that each CR LF in it ends a block.  Whole blocks of kChunk bytes or
  // more become chunks.
  void cutTail(std::size_t from) {
    std::string& tail = text_.tail_;
    std::size_t start = 0;  // of what is still the tail
    std::size_t cut = tailCut_;
    int blocks = tailBlocks_ - 1;  // complete blocks in tail[start, cut)
    auto tryCut = [&] {
      if (cut - start >= kChunk) {
        pushChunk(tail.substr(start, cut - start), blocks);
        start = cut;
        blocks = 0;
      }
    };
    tryCut();
    for (std::size_t at = tail.find("\r\n", from); at != std::string::npos;
         at = tail.find("\r\n", at + 2)) {
      ++blocks;
      cut = at + 2;
      tryCut();
    }
    tailBlocks_ = blocks + 1;
    tailCut_ = cut - start;
    if (start > 0) {
      tail.erase(0, start);
    }
  }

  void ownChunks() {
    if (!text_.chunks_) {
      text_.chunks_ = std::make_shared<Text::Chunks>();
    } else if (text_.chunks_.use_count() > 1) {
      text_.chunks_ = std::make_shared<Text::Chunks>(*text_.chunks_);
    }
  }

  void pushChunk(std::string bytes, int blocks) {
    ownChunks();
    text_.chunks_->size += bytes.size();
    text_.chunks_->list.push_back(
        std::make_shared<const std::string>(std::move(bytes)));
    chunkBlocks_.push_back(blocks);
  }

  // The user changed the document; the chunks that hold the blocks the
  // change touched are read again.  Blocks before the change keep their
  // numbers, and so do blocks after it, counted from the end.
  void followEdit(int position, int /*removed*/, int added) {
    const QTextDocument* doc = document();
    const int total = doc->blockCount();
    const int known =
        std::accumulate(chunkBlocks_.begin(), chunkBlocks_.end(), 0) +
        tailBlocks_;
    auto blockAt = [&](int at) {
      const QTextBlock block = doc->findBlock(at);
      return block.isValid() ? block.blockNumber() : total - 1;
    };
    const int first = blockAt(position);
    const int lastNew = blockAt(position + added);
    const int lastOld = std::clamp(known - (total - lastNew), first, known - 1);

    std::size_t from = 0;
    int fromBlock = 0;
    while (from < chunkBlocks_.size() &&
           fromBlock + chunkBlocks_[from] <= first) {
      fromBlock += chunkBlocks_[from++];
    }
    std::size_t to = from;
    int toEnd = fromBlock + piece(to);
    while (to < chunkBlocks_.size() && toEnd <= lastOld) {
      toEnd += piece(++to);
    }
    reread(from, to, fromBlock, toEnd - fromBlock + (total - known));
  }

  int piece(std::size_t i) const {
    return i < chunkBlocks_.size() ? chunkBlocks_[i] : tailBlocks_;
  }

  // Replaces pieces [from, to] of the text (the tail is piece
  // chunkBlocks_.size()) by `count` blocks of the document from `first` on.
  void reread(std::size_t from, std::size_t to, int first, int count) {
    const std::size_t chunks = chunkBlocks_.size();
    const bool toEnd = to == chunks;
    std::vector<Text::Chunk> fresh;
    std::vector<int> freshBlocks;
    std::string bytes;
    int blocks = 0;
    std::size_t lastCut = 0;
    auto endBlock = [&] {
      ++blocks;
      bytes += "\r\n";
      lastCut = bytes.size();
      if (bytes.size() >= kChunk) {
        freshBlocks.push_back(blocks);
        fresh.push_back(std::make_shared<const std::string>(
            std::exchange(bytes, std::string())));
        blocks = 0;
        lastCut = 0;
      }
    };
    QTextBlock block = document()->findBlockByNumber(first);
    for (int n = 0; n < count && block.isValid(); ++n) {
      appendBlock(bytes, block);
      block = block.next();
      if (block.isValid()) {
        endBlock();
      } else {
        ++blocks;
      }
    }

    ownChunks();
    Text::Chunks& list = *text_.chunks_;
    const auto first_ = list.list.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last_ = list.list.begin() +
                       static_cast<std::ptrdiff_t>(toEnd ? chunks : to + 1);
    for (auto it = first_; it != last_; ++it) {
      list.size -= (*it)->size();
    }
    if (toEnd) {
      text_.tail_ = std::move(bytes);
      tailBlocks_ = blocks;
      tailCut_ = lastCut;
    } else if (blocks > 0) {
      freshBlocks.push_back(blocks);
      fresh.push_back(std::make_shared<const std::string>(std::move(bytes)));
    }
    for (const Text::Chunk& chunk : fresh) {
      list.size += chunk->size();
    }
    const auto at = list.list.erase(first_, last_);
    list.list.insert(at, fresh.begin(), fresh.end());
    const auto blocksAt = chunkBlocks_.erase(
        chunkBlocks_.begin() + static_cast<std::ptrdiff_t>(from),
        chunkBlocks_.begin() +
            static_cast<std::ptrdiff_t>(toEnd ? chunks : to + 1));
    chunkBlocks_.insert(blocksAt, freshBlocks.begin(), freshBlocks.end());
  }

  Text text_;
  std::vector<int> chunkBlocks_;
  int tailBlocks_ = 1;
  std::size_t tailCut_ = 0;
  // The program's own change to the document is under way: the document's
  // and the caret's notices it raises are not the user's.
  bool writing_ = false;
  enum class Caret { AtEnd, Placed } caret_ = Caret::AtEnd;
};

}  // namespace detail

// --- MultiLineEdit -------------------------------------------------------

const ClassInfo& MultiLineEdit::classInfo() const {
  static const ClassInfo info{"MultiLineEdit", &Window::classInfo()};
  return info;
}

void MultiLineEdit::createNative() {
  auto* w = new detail::LogEdit(widgetOf(parent()));
  w->setHorizontalScrollBarPolicy(horizScroll ? Qt::ScrollBarAsNeeded
                                              : Qt::ScrollBarAlwaysOff);
  w->setVerticalScrollBarPolicy(vertScroll ? Qt::ScrollBarAlwaysOn
                                           : Qt::ScrollBarAlwaysOff);
  w->setLineWrapMode(horizScroll ? QPlainTextEdit::NoWrap
                                 : QPlainTextEdit::WidgetWidth);
  impl().widget = w;
}

void MultiLineEdit::setData(Text text) {
  if (auto* w = static_cast<detail::LogEdit*>(impl().widget.data())) {
    w->setText(std::move(text));
  }
}

Text MultiLineEdit::getData() const {
  if (const auto* w =
          static_cast<const detail::LogEdit*>(impl().widget.data())) {
    return w->text();
  }
  return {};
}

}  // namespace tk
