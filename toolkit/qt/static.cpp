// The static: a caption or a frame.
#include <QLabel>

#include "toolkit/controls.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/text.h"
#include "toolkit/qt/window.h"

namespace tk {

const ClassInfo& Static::classInfo() const {
  static const ClassInfo info{"Static", &Window::classInfo()};
  return info;
}

void Static::createNative() {
  auto* w = new QLabel(detail::toQt(caption), widgetOf(parent()));
  // A frame still shows its caption, since the label is made with it for either type.
  if (type == statictype::Frame) {
    w->setFrameStyle(QFrame::Box | QFrame::Plain);
    w->setLineWidth(1);
  }
  // setAlignment replaces the whole alignment, so the horizontal and vertical parts are given
  // together.
  w->setAlignment(
      Qt::AlignLeft |
      ((options & staticopt::VCenter) != 0 ? Qt::AlignVCenter : Qt::AlignTop));
  // A static takes the input focus when clicked, not by Tab.
  w->setFocusPolicy(Qt::ClickFocus);
  impl().widget = w;
}

void Static::setCaption(const std::string& text) {
  // Stored even without a widget, so that createNative() can show it later.
  caption = text;
  if (auto* w = static_cast<QLabel*>(impl().widget.data())) {
    w->setText(detail::toQt(text));
  }
}

std::string Static::getCaption() const {
  // The label's text comes first; the stored caption answers only while there is no widget.
  if (const auto* w = static_cast<const QLabel*>(impl().widget.data())) {
    return detail::fromQt(w->text());
  }
  return caption;
}

}  // namespace tk
