// The registry and lifetime of controls: which widget is which control,
// which controls are live, and the deletion of a control that a slot
// destroyed, once the loop is done with it.
#pragma once

class QObject;
class QWidget;

namespace tk {

class Window;

// The Qt widget behind a created window or control (none before create).
QWidget* widgetOf(const Window* window);
// The control a Qt object belongs to: the widget's own control or that of
// its nearest parent, never crossing into another window (a popup belongs
// to no control).
Window* windowOf(const QObject* object);

namespace detail {

// The Qt widget of a live window and back.
void registerWidget(QWidget* widget, Window* window);
Window* controlOf(const QObject* object);
// A window is live from its construction until it is destroyed.
void noteLive(const Window* window);
bool isLive(const Window* window);
// Forgets a tree before Qt tears it down, so that what Qt sends while it
// does (focus out, deactivation) is no event of these controls: queued
// events lose their target, focus and application window no longer name
// them, and their widgets are no controls any more.
void forgetTree(Window* window);

// While a window handles an event: a control destroyed then is deleted
// only at the next fetch, since the loop still reads the event's target.
class Dispatching {
 public:
  Dispatching() { ++depth; }
  ~Dispatching() { --depth; }
  Dispatching(const Dispatching&) = delete;
  Dispatching& operator=(const Dispatching&) = delete;
  static bool now() { return depth > 0; }

 private:
  static inline int depth = 0;  // handleEvent calls under way
};
inline bool dispatching() { return Dispatching::now(); }
void deleteAtNextFetch(Window* window);
// Deletes what a slot destroyed; called before each fetch.
void deleteDestroyed();

}  // namespace detail
}  // namespace tk
