// Presentation: colours, the palette roles each kind of control paints
// with, fonts, and the presentation parameters handed to a control.
#include <QFontDatabase>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "toolkit/qt/presentation.h"
#include "toolkit/qt/text.h"
#include "toolkit/window.h"

namespace tk {
namespace {

using Roles = std::vector<QPalette::ColorRole>;

struct PaletteRoles {
  const char* kind;
  Roles background;
  Roles foreground;
};

// The roles a kind of control paints its background and its text with;
// any other kind paints with the window's.
const PaletteRoles& rolesOf(const Window& window) {
  static const PaletteRoles kinds[] = {
      {"MultiLineEdit",
       {QPalette::Base, QPalette::Window},
       {QPalette::Text, QPalette::WindowText}},
      {"SingleLineEdit", {QPalette::Base}, {QPalette::Text}},
      {"ComboBox",
       {QPalette::Base, QPalette::Button},
       {QPalette::Text, QPalette::ButtonText}},
      {"PushButton", {QPalette::Button}, {QPalette::ButtonText}},
  };
  static const PaletteRoles others{
      "Window", {QPalette::Window}, {QPalette::WindowText}};
  for (const PaletteRoles& r : kinds) {
    if (window.isDerivedFrom(r.kind)) {
      return r;
    }
  }
  return others;
}

void paint(QWidget* widget, const Roles& roles, Colour colour) {
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : roles) {
    palette.setColor(role, QColor::fromRgb(colour.rgb));
  }
  widget->setPalette(palette);
}

// "20.Segoe UI": 20 points, face Segoe UI.  A face the machine lacks falls
// back to the general sans face; asking Qt for it by name would cost a
// font alias scan and a warning on every start.
QFont parseFont(const QFont& base, const std::string& text) {
  QFont font = base;
  const auto dot = text.find('.');
  if (dot == std::string::npos) {
    return font;
  }
  const int points = std::atoi(text.substr(0, dot).c_str());
  const QString face = detail::toQt(std::string_view(text).substr(dot + 1));
  static const QStringList families = QFontDatabase::families();
  if (families.contains(face, Qt::CaseInsensitive)) {
    font.setFamilies({face});
  } else {
    font.setFamilies(
        {QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()});
    font.setStyleHint(QFont::SansSerif);
  }
  if (points > 0) {
    font.setPointSize(points);
  }
  return font;
}

}  // namespace

Colour makeColour(int red, int green, int blue) {
  auto byte = [](int v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0, 255));
  };
  return Colour{byte(red) << 16 | byte(green) << 8 | byte(blue)};
}

namespace detail {

void applyBackground(QWidget* widget, const Window& window, Colour colour) {
  paint(widget, rolesOf(window).background, colour);
  widget->setAutoFillBackground(true);
}

void applyForeground(QWidget* widget, const Window& window, Colour colour) {
  paint(widget, rolesOf(window).foreground, colour);
}

void applyPresentation(QWidget* widget, const Window& window,
                       const PresParams& presParams) {
  for (const PresParam& p : presParams) {
    switch (p.code) {
      case pp::Foreground:
        if (const auto* c = std::get_if<Colour>(&p.value)) {
          applyForeground(widget, window, *c);
        }
        break;
      case pp::Background:
        if (const auto* c = std::get_if<Colour>(&p.value)) {
          applyBackground(widget, window, *c);
        }
        break;
      case pp::Font:
        if (const auto* s = std::get_if<std::string>(&p.value)) {
          widget->setFont(parseFont(widget->font(), *s));
        }
        break;
      default:  // pp::Toolkit and the rest: nothing to show
        break;
    }
  }
}

}  // namespace detail
}  // namespace tk
