// The window base: what every window and control does, whatever its kind.
#include "toolkit/qt/window.h"
#include "toolkit/codes.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/presentation.h"
#include "toolkit/qt/text.h"

namespace tk {

const ClassInfo& Window::classInfo() const {
  static const ClassInfo info{"Window", nullptr};
  return info;
}

bool Window::isDerivedFrom(std::string_view className) const {
  for (const ClassInfo* c = &classInfo(); c != nullptr; c = c->base) {
    if (className == c->name) {
      return true;
    }
  }
  return false;
}

std::string Window::className() const { return classInfo().name; }

bool Window::isCreated() const { return impl_->widget != nullptr; }

void Window::createNative() { impl_->widget = new QWidget(widgetOf(parent_)); }

void Window::create() {
  if (isCreated()) {
    return;
  }
  const bool topLevel = parent_ == nullptr || parent_ == desktop();
  if (!topLevel && !parent_->isCreated()) {
    return;
  }
  createNative();
  QWidget* w = impl_->widget;
  if (w == nullptr) {
    return;
  }
  detail::registerWidget(w, this);
  if (!impl_->accessibleName.empty()) {
    w->setAccessibleName(detail::toQt(impl_->accessibleName));
    w->setAccessibleDescription(detail::toQt(impl_->accessibleDescription));
  }
  detail::applyPresentation(w, *this, impl_->presParams);
  const Size natural{w->width(), w->height()};
  const bool keepHeight = impl_->size.height <= 0;
  w->setGeometry(impl_->position.x, impl_->position.y, impl_->size.width,
                 keepHeight ? natural.height : impl_->size.height);
  if (topLevel) {
    if (impl_->visible) {
      w->show();
    }
  } else {
    w->setVisible(impl_->visible);
    w->raise();
  }
}

void Window::show() {
  if (QWidget* w = impl_->widget) {
    w->show();
  }
}

void Window::dispatch(long code, long mp1, long mp2) {
  const Slot* slot = nullptr;
  if (code == ev::SetInputFocus) {
    slot = &setInputFocus;
  } else if (code == ev::KillInputFocus) {
    slot = &killInputFocus;
  }
  if (slot != nullptr && *slot) {
    (*slot)(mp1, mp2, this);
  }
}

void Window::setAccessible(const std::string& name,
                           const std::string& description) {
  impl_->accessibleName = name;
  impl_->accessibleDescription = description;
  if (QWidget* w = impl_->widget) {
    w->setAccessibleName(detail::toQt(name));
    w->setAccessibleDescription(detail::toQt(description));
  }
}

}  // namespace tk
