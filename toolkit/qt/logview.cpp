// The log view as the program sees it: MultiLineEdit, and Text, the
// readings of its text that the program extends and writes back.
#include <stdexcept>

#include "toolkit/logview.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/logedit.h"
#include "toolkit/qt/text.h"
#include "toolkit/qt/window.h"

namespace tk {

// --- Text ----------------------------------------------------------------

const detail::LogEdit* Text::view() const {
  // Text without a source is the program's own bytes, so it can't go stale and callers read bytes_
  // alone.
  if (source_ == nullptr) {
    return nullptr;
  }
  // The reading shares the LogSource with the view, so this test still works after ~LogEdit has
  // set view to null.
  if (source_->view == nullptr || source_->changes != changes_) {
    throw std::logic_error(
        "tk::Text: a reading of the log view used after the view changed");
  }
  return source_->view;
}

Text& Text::operator+=(std::string_view more) {
  // Called only for its throw, before bytes_ is touched, so a stale reading is left as it was.
  view();
  bytes_ += more;
  return *this;
}

Text& Text::operator+=(char c) {
  view();
  bytes_ += c;
  return *this;
}

std::size_t Text::size() const {
  std::size_t size = bytes_.size();
  if (const detail::LogEdit* read = view()) {
    read->visit([&size](std::string_view piece) {
      size += piece.size();
      return true;
    });
  }
  return size;
}

std::string Text::str(std::size_t from) const {
  std::string out;
  auto take = [&](std::string_view piece) {
    // Skips whole pieces until `from` falls inside one: with from = 7 and pieces of 5 and 4 bytes,
    // the first leaves from = 2 and the second gives its last 2 bytes. A `from` at or past the end
    // gives an empty string.
    if (from >= piece.size()) {
      from -= piece.size();
    } else {
      out.append(piece.substr(from));
      from = 0;
    }
    return true;
  };
  if (const detail::LogEdit* read = view()) {
    read->visit(take);
  }
  take(bytes_);
  return out;
}

bool operator==(const Text& text, std::string_view bytes) {
  auto same = [&bytes](std::string_view piece) {
    if (!bytes.starts_with(piece)) {
      return false;
    }
    bytes.remove_prefix(piece.size());
    return true;
  };
  const detail::LogEdit* read = text.view();
  // The log's pieces must be matched before the extension, as both consume `bytes` from the front;
  // anything left over means `bytes` is longer.
  return (read == nullptr || read->visit(same)) && same(text.bytes_) &&
         bytes.empty();
}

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

void MultiLineEdit::setData(const Text& text) {
  // The QPointer is null before createNative and once Qt has deleted the widget; the text is then
  // dropped.
  if (auto* w = static_cast<detail::LogEdit*>(impl().widget.data())) {
    w->write(text);
  }
}

Text MultiLineEdit::getData() const {
  if (const auto* w =
          static_cast<const detail::LogEdit*>(impl().widget.data())) {
    return w->reading();
  }
  return {};
}

}  // namespace tk
