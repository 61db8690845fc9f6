// The registry and lifetime of controls: which widget is which control,
// which controls are live, forgetting a tree of them, and deleting a control
// that a slot destroyed once the loop is done with it.
#include <QHash>
#include <QWidget>

#include <array>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "toolkit/qt/capture.h"
#include "toolkit/qt/focus.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/queue.h"
#include "toolkit/qt/window.h"

namespace tk {
namespace {

// The latest answers of a look-up, each in a slot picked by the key's
// address: asking again for a key costs a compare.  The look-up must answer
// Value{} for a null key, and the owner clears the answers whenever what
// they were looked up in changes.
template <typename Key, typename Value>
class Recent {
 public:
  template <typename LookUp>
  Value get(Key key, LookUp lookUp) {
    Answer& a = answers_[(reinterpret_cast<std::uintptr_t>(key) >> 4) % kSlots];
    if (Q_LIKELY(a.key == key)) {
      return a.value;
    }
    return lookUpInto(a, key, lookUp);
  }
  void clear() { answers_.fill({}); }

 private:
  struct Answer {
    Key key{};
    Value value{};
  };
  // Out of line, so that an answer at hand costs no more than its compare.
  template <typename LookUp>
  Q_NEVER_INLINE static Value lookUpInto(Answer& a, Key key, LookUp lookUp) {
    a = {key, lookUp(key)};
    return a.value;
  }
  static constexpr std::size_t kSlots = 16;
  std::array<Answer, kSlots> answers_{};
};

struct Registry {
  QHash<const QObject*, Window*> controls;  // widget -> its control
  std::unordered_set<const Window*> live;   // constructed, not destroyed
  std::vector<Window*> destroyed;  // by a slot; deleted at the next fetch
  // In front of `controls` and `live`: the capture asks for the same few
  // widgets' controls on every event.
  Recent<const QObject*, Window*> recentControls;
  Recent<const Window*, bool> recentLive;
};

// At namespace scope, so that reaching it on every event costs no
// initialisation check.
Registry theRegistry;

Registry& registry() { return theRegistry; }

// What controlOf and isLive answer, kept here so that widgetOf and
// windowOf, which run on every event, have them inline.
Window* controlOfObject(const QObject* object) {
  Registry& r = registry();
  return r.recentControls.get(
      object, [&r](const QObject* o) { return r.controls.value(o, nullptr); });
}

bool isLiveWindow(const Window* window) {
  Registry& r = registry();
  return r.recentLive.get(window, [&r](const Window* w) {
    return w != nullptr && r.live.count(w) != 0;
  });
}

}  // namespace

namespace detail {

void registerWidget(QWidget* widget, Window* window) {
  Q_ASSERT(isLive(window));
  Registry& r = registry();
  r.controls.insert(widget, window);
  r.recentControls.clear();
}

Window* controlOf(const QObject* object) {
  Registry& r = registry();
  return r.recentControls.get(
      object, [&r](const QObject* o) { return r.controls.value(o, nullptr); });
}

void noteLive(const Window* window) {
  Registry& r = registry();
  r.live.insert(window);
  r.recentLive.clear();
}

bool isLive(const Window* window) { return isLiveWindow(window); }

void forgetTree(Window* window) {
  Registry& r = registry();
  dropTarget(window);
  forgetFocus(window);
  forgetInputHolder(window);
  r.live.erase(window);
  r.recentLive.clear();
  if (QWidget* w = window->impl().widget) {
    r.controls.remove(w);
    r.recentControls.clear();
  }
  for (Window* child : window->impl().children) {
    forgetTree(child);
  }
}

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
  // data(): a QPointer copy would cost two atomic operations.
  return isLiveWindow(window) ? window->impl().widget.data() : nullptr;
}

Window* windowOf(const QObject* object) {
  for (const QObject* o = object; o != nullptr; o = o->parent()) {
    if (Window* w = controlOfObject(o)) {
      return w;
    }
    if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) {
      return nullptr;
    }
  }
  return nullptr;
}

}  // namespace tk
