// The widget toolkit as the program sees it: windows and controls, colours
// and fonts, focus, and the application event queue.  Implemented on Qt 6
// Widgets; no Qt type appears here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "toolkit/scripting.h"

namespace tk {

// Event codes.  The first group is what programs rely on; the second group
// is the toolkit's own.
namespace ev {
inline constexpr long Escape = 27;  // key code; also a plain posted event
inline constexpr long Keyboard = 1048580;  // mp1: key code
inline constexpr long LbDown = 1048583;    // mp1, mp2: position in the control
inline constexpr long RbDown = 1048585;
inline constexpr long SetInputFocus = 1048628;
inline constexpr long KillInputFocus = 1048629;
inline constexpr long SetDisplayFocus = 1048630;
inline constexpr long KillDisplayFocus = 1048631;

inline constexpr long LbDblClick = 1049601;  // second press of a double click
inline constexpr long RbDblClick = 1049602;
inline constexpr long Close = 1049610;  // close request; calls the close slot
inline constexpr long Activate = 1049611;  // push button clicked
}  // namespace ev

// Key codes carried in mp1 of ev::Keyboard for keys without a character.
namespace key {
inline constexpr long Backspace = 8;
inline constexpr long Tab = 9;
inline constexpr long Return = 13;
inline constexpr long Escape = 27;
inline constexpr long Delete = 127;
}  // namespace key

// Presentation parameter codes.
namespace pp {
inline constexpr int Foreground = 2;
inline constexpr int Background = 4;
inline constexpr int Font = 15;      // "points.Face"
inline constexpr int Toolkit = 300;  // accepted, no visible effect
}  // namespace pp

struct Colour {
  std::uint32_t rgb = 0;  // 0xRRGGBB
  friend bool operator==(Colour, Colour) = default;
};
Colour makeColour(int red, int green, int blue);

struct Point {
  int x = 0;
  int y = 0;
};
struct Size {
  int width = 0;
  int height = 0;
};

struct PresParam {
  int code = 0;
  std::variant<long, Colour, std::string> value;
};
using PresParams = std::vector<PresParam>;

namespace detail {
class LogEdit;
struct LogSource;
}  // namespace detail

// The log view's text as the program reads and writes it: UTF-8, lines
// separated by CR LF.  A Text is either the program's own bytes or a
// reading of a log view, which is what getData gives: the view's text as
// it stood when read, plus what the program has appended to the reading
// since.  A reading holds no copy of the view's text, so taking and
// extending one costs what the extension adds; str(), size() and ==
// go through the view's text each time.  A reading is good until the
// view's text next changes (any setData, any edit of the user's) or the
// view goes; any use of it after that throws std::logic_error, so that
// it never stands for text the view no longer holds.
class Text {
 public:
  Text() = default;
  explicit Text(std::string_view text) : bytes_(text) {}

  Text& operator+=(std::string_view more);
  Text& operator+=(char c);
  friend Text operator+(Text text, std::string_view more) {
    text += more;
    return text;
  }

  std::size_t size() const;
  // The bytes from `from` on, copied out.
  std::string str(std::size_t from = 0) const;

  friend bool operator==(const Text& text, std::string_view bytes);

 private:
  friend class detail::LogEdit;
  // The view a reading was taken of, once checked to be unchanged; none
  // for the program's own text.
  const detail::LogEdit* view() const;

  std::shared_ptr<const detail::LogSource> source_;  // a reading's view
  std::uint64_t changes_ = 0;  // the view's change count when read
  std::string bytes_;          // the program's own text, or what was appended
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

// The drawing area that fills a dialog's client area.
class DrawingArea : public Window {
 public:
  using Window::Window;

 protected:
  const ClassInfo& classInfo() const override;
};

class Dialog : public Window {
 public:
  using Window::Window;

  std::string title;
  Slot close;

  // Exists once the dialog is created.
  DrawingArea* drawingArea() const { return drawingArea_; }

 protected:
  const ClassInfo& classInfo() const override;
  void createNative() override;
  void dispatch(long code, long mp1, long mp2) override;

 private:
  DrawingArea* drawingArea_ = nullptr;
};

// The log view: a multi-line edit field.
class MultiLineEdit : public Window {
 public:
  using Window::Window;

  bool horizScroll = true;
  bool vertScroll = true;

  // The whole text, lines separated by carriage return and line feed.  A
  // reading from getData, extended, adds only its extension; any other
  // text is appended when it starts with the view's text, and replaces it
  // otherwise.  Reading, extending and writing back costs what the
  // extension adds, not the length of the log.
  void setData(const Text& text);
  void setData(std::string_view text) { setData(Text(text)); }
  Text getData() const;

 protected:
  const ClassInfo& classInfo() const override;
  void createNative() override;
};

class PushButton : public Window {
 public:
  using Window::Window;

  std::string caption;
  Slot activate;

 protected:
  const ClassInfo& classInfo() const override;
  void createNative() override;
  void dispatch(long code, long mp1, long mp2) override;
};

namespace align {
inline constexpr int Left = 0;
inline constexpr int Center = 4;  // centred horizontally
}  // namespace align

class SingleLineEdit : public Window {
 public:
  using Window::Window;

  int align = align::Left;

  void setData(const std::string& text);
  std::string getData() const;

 protected:
  const ClassInfo& classInfo() const override;
  void createNative() override;
};

namespace statictype {
inline constexpr int Text = 0;
inline constexpr int Frame = 9;  // a frame in the foreground colour
}  // namespace statictype
namespace staticopt {
inline constexpr int VCenter = 4;  // text centred vertically
}  // namespace staticopt

class Static : public Window {
 public:
  using Window::Window;

  int type = statictype::Text;
  int options = 0;
  std::string caption;

  void setCaption(const std::string& text);
  std::string getCaption() const;

 protected:
  const ClassInfo& classInfo() const override;
  void createNative() override;
};

namespace combotype {
inline constexpr int DropDown = 2;  // editable entry field, list drops down
}  // namespace combotype

class ComboBox : public Window {
 public:
  using Window::Window;

  int type = combotype::DropDown;
  // Take the natural height; the list drops down as a popup.
  bool adjustHeight = false;

  void addItem(const std::string& text);
  int numItems() const;
  std::string getItem(int position) const;  // 1-based
  // Marks (select true) the entries at the given 1-based positions.
  void setData(const std::vector<int>& positions, bool select);
  // The 1-based positions of the selected entries.
  std::vector<int> getSelection() const;
  // The text of the entry field.
  void setData(const std::string& text);
  std::string getData() const;

 protected:
  const ClassInfo& classInfo() const override;
  void createNative() override;
};

// --- Application level -------------------------------------------------

// Waits until the application event queue holds an event and returns its
// code; the parameters and the target come back through the arguments.  A
// target that was destroyed while its event was queued comes back as none.
long fetchEvent(long& mp1, long& mp2, Window*& target);
// Queues an event without parameters or target.
void postEvent(long code);
// Queues an event with parameters and a target.
void postEvent(long code, long mp1, long mp2, Window* target);

// Gives the input focus to a control and returns the previous holder; with
// no control (or one that no longer exists) it returns the holder and
// changes nothing.
Window* setFocus(Window* control = nullptr);
// Makes a window the application window and returns the previous one.
Window* setAppWindow(Window* window);

// Sets a runtime setting; returns its previous value.
long setRuntime(int setting, long value);

// Process start-up: makes the application, runs the routines in the order
// given and returns the process exit status.
int start(int argc, char** argv,
          const std::vector<std::function<void()>>& routines);

}  // namespace tk
