// The window base: what every window and control is and does, its place
// and size, its slots and its class, and the desktop above them all.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "toolkit/presentation.h"

namespace tk {

struct Point {
  int x = 0;
  int y = 0;
};
struct Size {
  int width = 0;
  int height = 0;
};

class Window;
// A callback slot: (uNIL, uNIL1, oSelf).
using Slot = std::function<void(long, long, Window*)>;

// The toolkit's class hierarchy, by plain names.
struct ClassInfo {
  const char* name;
  const ClassInfo* base;
};

// Every window and control.  Made in three moves: construct (which hands the
// object to its parent), set the public properties and slots, create.
// destroy() deletes the object and all its children.
class Window {
 public:
  Window(Window* parent, Window* owner, Point position, Size size,
         PresParams presParams, bool visible = true);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void create();
  void show();
  void destroy();

  // The toolkit's own handling of an event for this object: calls the slots
  // that belong to it.  A slot may destroy any control, its own included:
  // the object itself then stays readable until the next fetch.
  void handleEvent(long code, long mp1, long mp2);

  bool isDerivedFrom(std::string_view className) const;
  std::string className() const;

  void setColorBG(Colour colour);
  void setColorFG(Colour colour);

  // What assistive technology (a screen reader) announces for the control.
  void setAccessible(const std::string& name, const std::string& description);

  Window* parent() const { return parent_; }
  bool isCreated() const;

  Slot setInputFocus;
  Slot killInputFocus;

  struct Impl;
  Impl& impl() const { return *impl_; }

 protected:
  virtual const ClassInfo& classInfo() const;
  // Builds the Qt side; called by create().
  virtual void createNative();
  // What handleEvent does for this kind of object.
  virtual void dispatch(long code, long mp1, long mp2);

 private:
  friend struct Impl;
  Window* parent_;
  std::unique_ptr<Impl> impl_;
};

// The object that is parent of top-level windows.
Window* desktop();

}  // namespace tk
