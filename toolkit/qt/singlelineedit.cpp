// The single-line edit field.
#include <QLineEdit>

#include "toolkit/controls.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/text.h"
#include "toolkit/qt/window.h"

namespace tk {

const ClassInfo& SingleLineEdit::classInfo() const {
  static const ClassInfo info{"SingleLineEdit", &Window::classInfo()};
  return info;
}

void SingleLineEdit::createNative() {
  auto* w = new QLineEdit(widgetOf(parent()));
  // Any other value of `align` leaves the alignment QLineEdit starts with.
  if (align == align::Center) {
    w->setAlignment(Qt::AlignCenter);
  }
  impl().widget = w;
}

void SingleLineEdit::setData(const std::string& text) {
  // Without a widget the text is dropped, not kept for createNative(). The cast relies on
  // createNative() having stored a QLineEdit.
  if (auto* w = static_cast<QLineEdit*>(impl().widget.data())) {
    w->setText(detail::toQt(text));
  }
}

std::string SingleLineEdit::getData() const {
  // Read from the widget, so what the user typed is included.
  if (const auto* w = static_cast<const QLineEdit*>(impl().widget.data())) {
    return detail::fromQt(w->text());
  }
  return {};
}

}  // namespace tk
