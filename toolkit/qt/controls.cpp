// The controls other than the log view: push button, single-line edit,
// static and combo box.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "toolkit/codes.h"
#include "toolkit/controls.h"
#include "toolkit/qt/capture.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/text.h"
#include "toolkit/qt/window.h"

namespace tk {

// --- PushButton ----------------------------------------------------------

const ClassInfo& PushButton::classInfo() const {
  // Built on the first call and shared by all push buttons. The qualified call gets Window's own
  // entry; an unqualified one would come back to this method.
  static const ClassInfo info{"PushButton", &Window::classInfo()};
  return info;
}

void PushButton::createNative() {
  // The parent's widget has to exist by now: given a null parent, Qt would make the button a
  // window of its own.
  auto* w = new QPushButton(detail::toQt(caption), widgetOf(parent()));
  // Return and Enter press the focused button, as Space does; outside a
  // QDialog Qt leaves them to the window.
  w->setAutoDefault(true);
  detail::captureClicks(w, this);
  impl().widget = w;
}

void PushButton::dispatch(long code, long mp1, long mp2) {
  // Activate ends here whether or not a handler is set, so Window::dispatch sees only the other
  // codes.
  if (code == ev::Activate) {
    if (activate) {
      activate(mp1, mp2, this);
    }
    return;
  }
  Window::dispatch(code, mp1, mp2);
}

// --- SingleLineEdit ------------------------------------------------------

const ClassInfo& SingleLineEdit::classInfo() const {
  static const ClassInfo info{"SingleLineEdit", &Window::classInfo()};
  return info;
}

void SingleLineEdit::createNative() {
  auto* w = new QLineEdit(widgetOf(parent()));
  if (align == align::Center) {
    w->setAlignment(Qt::AlignCenter);
  }
  impl().widget = w;
}

void SingleLineEdit::setData(const std::string& text) {
  // Without a widget the text is dropped, not kept for createNative as a Static's caption is.
  if (auto* w = static_cast<QLineEdit*>(impl().widget.data())) {
    w->setText(detail::toQt(text));
  }
}

std::string SingleLineEdit::getData() const {
  if (const auto* w = static_cast<const QLineEdit*>(impl().widget.data())) {
    return detail::fromQt(w->text());
  }
  return {};
}

// --- Static --------------------------------------------------------------

const ClassInfo& Static::classInfo() const {
  static const ClassInfo info{"Static", &Window::classInfo()};
  return info;
}

void Static::createNative() {
  auto* w = new QLabel(detail::toQt(caption), widgetOf(parent()));
  if (type == statictype::Frame) {
    w->setFrameStyle(QFrame::Box | QFrame::Plain);
    w->setLineWidth(1);
  }
  // The vertical part is given in both cases because a QLabel centres its text vertically by
  // default.
  w->setAlignment(
      Qt::AlignLeft |
      ((options & staticopt::VCenter) != 0 ? Qt::AlignVCenter : Qt::AlignTop));
  // A static takes the input focus when clicked, not by Tab.
  w->setFocusPolicy(Qt::ClickFocus);
  impl().widget = w;
}

void Static::setCaption(const std::string& text) {
  // Stored first, so that a caption set before the widget exists is the one createNative shows and
  // getCaption returns.
  caption = text;
  if (auto* w = static_cast<QLabel*>(impl().widget.data())) {
    w->setText(detail::toQt(text));
  }
}

std::string Static::getCaption() const {
  if (const auto* w = static_cast<const QLabel*>(impl().widget.data())) {
    return detail::fromQt(w->text());
  }
  return caption;
}

// --- ComboBox ------------------------------------------------------------

const ClassInfo& ComboBox::classInfo() const {
  static const ClassInfo info{"ComboBox", &Window::classInfo()};
  return info;
}

void ComboBox::createNative() {
  QWidget* parentWidget = widgetOf(parent());
  auto* w = new QComboBox(parentWidget);
  w->setEditable(type == combotype::DropDown);
  // Qt would otherwise append text confirmed with Return to the list, and numItems and the
  // positions would change with it.
  w->setInsertPolicy(QComboBox::NoInsert);
  impl().widget = w;
  if (adjustHeight) {
    // The given height is that of the entry field with its list dropped
    // down; the field itself takes its natural height, and a container
    // smaller than that grows rather than cut it.
    w->ensurePolished();
    const int natural = w->sizeHint().height();
    // A given height of 200 with a natural height of 30 leaves 170 for the list; at 20 a row that
    // shows 8 items. A given height below the natural one makes this negative, and the lower bound
    // of 1 then applies.
    const int listHeight = impl().size.height - natural;
    const int row = std::max(1, w->fontMetrics().height() + 2);
    w->setMaxVisibleItems(std::max(1, listHeight / row));
    impl().size.height = natural;
    if (parentWidget != nullptr && parentWidget->height() < natural) {
      parentWidget->resize(parentWidget->width(), natural);
    }
  }
}

void ComboBox::addItem(const std::string& text) {
  if (auto* w = static_cast<QComboBox*>(impl().widget.data())) {
    const QString edit = w->currentText();
    w->addItem(detail::toQt(text));
    // The first entry would otherwise replace the entry field's text.
    if (w->isEditable()) {
      // Only the text is put back. Qt has still made the first entry of an empty list current, so
      // getSelection gives {1} whatever the field shows.
      w->setEditText(edit);
    }
  }
}

int ComboBox::numItems() const {
  if (const auto* w = static_cast<const QComboBox*>(impl().widget.data())) {
    return w->count();
  }
  return 0;
}

std::string ComboBox::getItem(int position) const {
  if (const auto* w = static_cast<const QComboBox*>(impl().widget.data())) {
    // Positions count from 1 and Qt's from 0. One outside the list, 0 included, gives an empty
    // string.
    return detail::fromQt(w->itemText(position - 1));
  }
  return {};
}

void ComboBox::setData(const std::vector<int>& positions, bool select) {
  auto* w = static_cast<QComboBox*>(impl().widget.data());
  if (w == nullptr) {
    return;
  }
  // The box has one current item, so when selecting, the last valid position wins: {2, 9, 3} on
  // five items skips 9 and ends at 3.
  for (int position : positions) {
    if (position < 1 || position > w->count()) {
      continue;
    }
    if (select) {
      w->setCurrentIndex(position - 1);
    } else if (w->currentIndex() == position - 1) {
      // Deselecting a position that isn't current changes nothing. Index -1 means no selection and
      // also empties an editable field.
      w->setCurrentIndex(-1);
    }
  }
}

std::vector<int> ComboBox::getSelection() const {
  if (const auto* w = static_cast<const QComboBox*>(impl().widget.data())) {
    if (w->currentIndex() >= 0) {
      return {w->currentIndex() + 1};
    }
  }
  return {};
}

void ComboBox::setData(const std::string& text) {
  if (auto* w = static_cast<QComboBox*>(impl().widget.data())) {
    // Qt ignores this on a box that isn't editable; there the choice is made through the overload
    // that takes positions.
    w->setEditText(detail::toQt(text));
  }
}

std::string ComboBox::getData() const {
  if (const auto* w = static_cast<const QComboBox*>(impl().widget.data())) {
    return detail::fromQt(w->currentText());
  }
  return {};
}

}  // namespace tk
