// The window base: what every window and control does, whatever its kind.
#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

#include "toolkit/codes.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/presentation.h"
#include "toolkit/qt/text.h"
#include "toolkit/qt/window.h"

namespace tk {
namespace {

void leaveParent(Window* window, Window* parent) {
  if (parent != nullptr) {
    auto& siblings = parent->impl().children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window),
                   siblings.end());
  }
}

// Built in place: g++ 12 takes a braced PresParam's string alternative for
// uninitialised.
PresParam colourParam(int code, Colour colour) {
  PresParam p;
  p.code = code;
  p.value.emplace<Colour>(colour);
  return p;
}

// Out of line: the call's arguments go through memory, and an event that
// has no slot to call (most do not) pays nothing for them.
Q_NEVER_INLINE void call(const Slot& slot, long mp1, long mp2, Window* w) {
  slot(mp1, mp2, w);
}

}  // namespace

Window::Window(Window* parent, Window* /*owner*/, Point position, Size size,
               PresParams presParams, bool visible)
    : parent_(parent), impl_(std::make_unique<Impl>()) {
  impl_->position = position;
  impl_->size = size;
  impl_->presParams = std::move(presParams);
  impl_->visible = visible;
  if (parent_ != nullptr) {
    parent_->impl_->children.push_back(this);
  }
  detail::noteLive(this);
}

Window::~Window() {
  detail::forgetTree(this);
  leaveParent(this, parent_);
  delete impl_->widget.data();
  const std::vector<Window*> children = std::move(impl_->children);
  for (Window* child : children) {
    child->parent_ = nullptr;
    delete child;
  }
}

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
  Q_ASSERT_X(topLevel || parent_->isCreated(), "tk::Window::create",
             "a control is created after its parent");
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

void Window::destroy() {
  if (!detail::dispatching()) {
    delete this;
    return;
  }
  // Inside a slot: the loop still reads the event's target (its label, its
  // class) once the slot has returned.  The control is gone for everything
  // else now (hidden, no events, no focus); the object goes at the next
  // fetch.
  detail::forgetTree(this);
  if (QWidget* w = impl_->widget) {
    // As when it is deleted: a focus inside it goes to nobody, where hiding
    // alone would hand it on to the next control.
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && (focus == w || w->isAncestorOf(focus))) {
      focus->clearFocus();
    }
    w->hide();
  }
  leaveParent(this, parent_);
  parent_ = nullptr;
  detail::deleteAtNextFetch(this);
}

void Window::handleEvent(long code, long mp1, long mp2) {
  const detail::Dispatching dispatching;
  dispatch(code, mp1, mp2);
}

void Window::dispatch(long code, long mp1, long mp2) {
  const Slot* slot = nullptr;
  if (code == ev::SetInputFocus) {
    slot = &setInputFocus;
  } else if (code == ev::KillInputFocus) {
    slot = &killInputFocus;
  }
  if (slot != nullptr && *slot) {
    call(*slot, mp1, mp2, this);
  }
}

void Window::setColorBG(Colour colour) {
  if (QWidget* w = impl_->widget) {
    detail::applyBackground(w, *this, colour);
  } else {
    impl_->presParams.push_back(colourParam(pp::Background, colour));
  }
}

void Window::setColorFG(Colour colour) {
  if (QWidget* w = impl_->widget) {
    detail::applyForeground(w, *this, colour);
  } else {
    impl_->presParams.push_back(colourParam(pp::Foreground, colour));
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
