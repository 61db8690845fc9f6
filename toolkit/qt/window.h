// What a window keeps of its Qt side (Window::Impl): its widget, once
// created, and what create() builds it from.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "toolkit/window.h"

namespace tk {

struct Window::Impl {
  Point position;
  Size size;
  PresParams presParams;
  bool visible = true;
  std::string accessibleName;
  std::string accessibleDescription;
  QPointer<QWidget> widget;
  std::vector<Window*> children;  // owned
};

}  // namespace tk
