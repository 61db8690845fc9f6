// The combo box: an entry field with a list that drops down.
#include <QComboBox>

#include <algorithm>
#include <string>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/text.h"
#include "toolkit/qt/window.h"

namespace tk {

const ClassInfo& ComboBox::classInfo() const {
  static const ClassInfo info{"ComboBox", &Window::classInfo()};
  return info;
}

void ComboBox::createNative() {
  QWidget* parentWidget = widgetOf(parent());
  auto* w = new QComboBox(parentWidget);
  w->setEditable(type == combotype::DropDown);
  w->setInsertPolicy(QComboBox::NoInsert);
  impl().widget = w;
  if (adjustHeight) {
    // The given height is that of the entry field with its list dropped
    // down; the field itself takes its natural height, and a container
    // smaller than that grows rather than cut it.
    w->ensurePolished();
    const int natural = w->sizeHint().height();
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
      w->setEditText(edit);
    }
  }
}

void ComboBox::setData(const std::vector<int>& positions, bool select) {
  auto* w = static_cast<QComboBox*>(impl().widget.data());
  if (w == nullptr) {
    return;
  }
  for (int position : positions) {
    if (position < 1 || position > w->count()) {
      continue;
    }
    if (select) {
      w->setCurrentIndex(position - 1);
    } else if (w->currentIndex() == position - 1) {
      w->setCurrentIndex(-1);
    }
  }
}

void ComboBox::setData(const std::string& text) {
  if (auto* w = static_cast<QComboBox*>(impl().widget.data())) {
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
