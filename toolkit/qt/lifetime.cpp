// The registry and lifetime of controls: which widget is which control,
// which controls are live, forgetting a tree of them, and deleting a control
// that a slot destroyed once the loop is done with it.
#include <QApplication>
#include <QHash>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "toolkit/qt/focus.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/queue.h"
#include "toolkit/qt/window.h"

namespace tk {
namespace {

struct Registry {
  QHash<const QObject*, Window*> controls;  // widget -> its control
  std::unordered_set<const Window*> live;   // constructed, not destroyed
  std::vector<Window*> destroyed;  // by a slot; deleted at the next fetch
  int dispatching = 0;             // handleEvent calls under way
};

Registry& registry() {
  static Registry r;
  return r;
}

// Forgets a tree before Qt tears it down, so that what Qt sends while it
// does (focus out, deactivation) is no event of these controls: queued
// events lose their target, focus and application window no longer name
// them, and their widgets are no controls any more.
void forgetTree(Window* window) {
  Registry& r = registry();
  detail::dropTarget(window);
  detail::forgetFocus(window);
  r.live.erase(window);
  if (QWidget* w = window->impl().widget) {
    r.controls.remove(w);
  }
  for (Window* child : window->impl().children) {
    forgetTree(child);
  }
}

void leaveParent(Window* window, Window* parent) {
  if (parent != nullptr) {
    auto& siblings = parent->impl().children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window),
                   siblings.end());
  }
}

void deleteAtNextFetch(Window* window) {
  registry().destroyed.push_back(window);
}

}  // namespace

namespace detail {

void registerWidget(QWidget* widget, Window* window) {
  registry().controls.insert(widget, window);
}

Window* controlOf(const QObject* object) {
  return registry().controls.value(object, nullptr);
}

bool isLive(const Window* window) {
  return window != nullptr && registry().live.count(window) != 0;
}

void deleteDestroyed() {
  Registry& r = registry();
  while (!r.destroyed.empty()) {
    Window* w = r.destroyed.back();
    r.destroyed.pop_back();
    delete w;
  }
}

}  // namespace detail

QWidget* widgetOf(const Window* window) {
  return detail::isLive(window) ? window->impl().widget : nullptr;
}

Window* windowOf(const QObject* object) {
  for (const QObject* o = object; o != nullptr; o = o->parent()) {
    if (Window* w = detail::controlOf(o)) {
      return w;
    }
    if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) {
      return nullptr;
    }
  }
  return nullptr;
}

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
  registry().live.insert(this);
}

Window::~Window() {
  forgetTree(this);
  leaveParent(this, parent_);
  delete impl_->widget.data();
  const std::vector<Window*> children = std::move(impl_->children);
  for (Window* child : children) {
    child->parent_ = nullptr;
    delete child;
  }
}

void Window::handleEvent(long code, long mp1, long mp2) {
  Registry& r = registry();
  ++r.dispatching;
  dispatch(code, mp1, mp2);
  --r.dispatching;
}

void Window::destroy() {
  if (registry().dispatching == 0) {
    delete this;
    return;
  }
  // Inside a slot: the loop still reads the event's target (its label, its
  // class) once the slot has returned.  The control is gone for everything
  // else now (hidden, no events, no focus); the object goes at the next
  // fetch.
  forgetTree(this);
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
  deleteAtNextFetch(this);
}

}  // namespace tk
