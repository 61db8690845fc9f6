// The controls other than the log view: the dialog and its drawing area,
// push button, single-line edit, static and combo box, with their styles.
#pragma once

#include <string>
#include <vector>

#include "toolkit/window.h"

namespace tk {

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
  // Marks (select true) the entries at the given 1-based positions.
  void setData(const std::vector<int>& positions, bool select);
  // The text of the entry field.
  void setData(const std::string& text);
  std::string getData() const;

 protected:
  const ClassInfo& classInfo() const override;
  void createNative() override;
};

}  // namespace tk
