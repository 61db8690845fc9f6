// The log view: a multi-line edit field whose text the program reads back
// and writes whole at every entry.
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/internal.h"

namespace tk {
namespace {

// Plain text with a line ended by CR LF; Qt's documents keep paragraphs.
std::string documentText(const QTextDocument* document) {
  const QString raw = document->toRawText();
  std::string out;
  out.reserve(static_cast<std::size_t>(raw.size()) + 16);
  qsizetype from = 0;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw.at(i);
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
      out += raw.sliced(from, i - from).toStdString();
      out += "\r\n";
      from = i + 1;
    }
  }
  out += raw.sliced(from).toStdString();
  return out;
}

// Whether text reads back from a document exactly as it went in: every line
// break a CR LF pair, and valid UTF-8 without Qt's own separators.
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
  if (q.contains(QChar::ParagraphSeparator) ||
      q.contains(QChar::LineSeparator)) {
    return false;
  }
  const QByteArray back = q.toUtf8();
  return std::string_view(back.constData(),
                          static_cast<std::size_t>(back.size())) == text;
}

// The log view's widget.  It keeps its text as the program wrote it, so
// that reading it back costs a copy rather than a walk of the document, and
// appends what is new instead of laying the document out again.
class LogEdit final : public QPlainTextEdit {
 public:
  explicit LogEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // Undo would take entries back out of the log, and the next entry,
    // written from what the view then holds, would lose them for good.
    setUndoRedoEnabled(false);
    // Tab and Shift+Tab move the focus on, as in every other control; they
    // are never typed into the log.
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
      if (!applying_) {
        fresh_ = false;
      }
    });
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

  const std::string& text() const {
    if (!fresh_) {
      text_ = documentText(document());
      fresh_ = true;
      checked_ = false;
      sparePrefix_ = false;
    }
    return text_;
  }

  // A copy for the program to extend and write back.  It is made in the
  // buffer of the text before last, which after an append still holds the
  // start of the current text: only what the append added is copied, not
  // the whole log at every entry, and no new block is taken for it.
  std::string copy() const {
    const std::string& current = text();
    std::string out = std::exchange(spare_, {});
    if (!sparePrefix_) {
      out.clear();
    }
    sparePrefix_ = false;
    out.reserve(current.size() + 256);
    out.append(current, out.size());
    return out;
  }

  void setText(std::string text) {
    const std::string& current = this->text();
    if (text.size() >= current.size() &&
        std::equal(current.begin(), current.end(), text.begin())) {
      const std::size_t kept = current.size();
      if (text.size() > kept) {
        append(std::string_view(text).substr(kept));
      }
      keep(std::move(text), checked_ ? kept : 0);
      sparePrefix_ = fresh_;
    } else {
      applying_ = true;
      setPlainText(detail::toQt(text));
      applying_ = false;
      keep(std::move(text), 0);
      sparePrefix_ = false;
    }
  }

 private:
  void append(std::string_view added) {
    QScrollBar* bar = verticalScrollBar();
    const int scrolled = bar->value();
    const bool atEnd = scrolled >= bar->maximum();
    const QTextCursor user = textCursor();
    const int anchor = user.anchor();
    const int position = user.position();

    applying_ = true;
    QTextCursor end(document());
    // In an edit block the cursor leaves its x position to be worked out
    // when next needed, instead of laying out the new line a second time.
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    end.insertText(detail::toQt(added));
    end.endEditBlock();
    applying_ = false;

    // A cursor standing at the end would be carried along by the insert.
    const QTextCursor moved = textCursor();
    if (moved.anchor() != anchor || moved.position() != position) {
      QTextCursor back(document());
      back.setPosition(anchor);
      back.setPosition(position, QTextCursor::KeepAnchor);
      setTextCursor(back);
    }
    bar->setValue(atEnd ? bar->maximum() : scrolled);
  }

  // The first `checked` bytes are known to read back as they went in, and
  // end on a whole character outside any CR LF pair: only the rest needs a
  // look,
  // which keeps an appended entry from costing a scan of the whole log.
  void keep(std::string text, std::size_t checked) {
    if (roundTrips(std::string_view(text).substr(checked))) {
      spare_ = std::exchange(text_, std::move(text));
      fresh_ = true;
      checked_ = true;
    } else {
      fresh_ = false;
      checked_ = false;
    }
  }

  mutable std::string text_;
  mutable std::string spare_;  // the buffer copy() fills next
  // Whether spare_ holds the start of text_, as the text before an append.
  mutable bool sparePrefix_ = false;
  mutable bool fresh_ = true;
  // Whether text_ passed roundTrips; a text read back from the document
  // has not.
  mutable bool checked_ = true;
  bool applying_ = false;
};

}  // namespace

// --- MultiLineEdit -------------------------------------------------------

const ClassInfo& MultiLineEdit::classInfo() const {
  static const ClassInfo info{"MultiLineEdit", &Window::classInfo()};
  return info;
}

void MultiLineEdit::createNative() {
  auto* w = new LogEdit(widgetOf(parent()));
  w->setHorizontalScrollBarPolicy(horizScroll ? Qt::ScrollBarAsNeeded
                                              : Qt::ScrollBarAlwaysOff);
  w->setVerticalScrollBarPolicy(vertScroll ? Qt::ScrollBarAlwaysOn
                                           : Qt::ScrollBarAlwaysOff);
  w->setLineWrapMode(horizScroll ? QPlainTextEdit::NoWrap
                                 : QPlainTextEdit::WidgetWidth);
  impl().widget = w;
}

void MultiLineEdit::setData(std::string text) {
  if (auto* w = static_cast<LogEdit*>(impl().widget.data())) {
    w->setText(std::move(text));
  }
}

std::string MultiLineEdit::getData() const {
  if (const auto* w = static_cast<const LogEdit*>(impl().widget.data())) {
    return w->copy();
  }
  return {};
}

}  // namespace tk
