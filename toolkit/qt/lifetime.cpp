// The registry and lifetime of controls: which widget is which control,
// which controls are live, forgetting a tree of them, and deleting a control
// that a slot destroyed once the loop is done with it.
#include <QHash>
#include <QWidget>

#include <unordered_set>
#include <vector>

#include "toolkit/qt/capture.h"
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

}  // namespace

namespace detail {

void registerWidget(QWidget* widget, Window* window) {
  Q_ASSERT(isLive(window));
  registry().controls.insert(widget, window);
}

Window* controlOf(const QObject* object) {
  return registry().controls.value(object, nullptr);
}

void noteLive(const Window* window) { registry().live.insert(window); }

bool isLive(const Window* window) {
  return window != nullptr && registry().live.count(window) != 0;
}

void forgetTree(Window* window) {
  Registry& r = registry();
  dropTarget(window);
  forgetFocus(window);
  forgetInputHolder(window);
  r.live.erase(window);
  if (QWidget* w = window->impl().widget) {
    r.controls.remove(w);
  }
  for (Window* child : window->impl().children) {
    forgetTree(child);
  }
}

Dispatching::Dispatching() { ++registry().dispatching; }

Dispatching::~Dispatching() { --registry().dispatching; }

bool dispatching() { return registry().dispatching > 0; }

void deleteAtNextFetch(Window* window) {
  Q_ASSERT(dispatching());
  registry().destroyed.push_back(window);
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

}  // namespace tk
