// Windows and controls on Qt widgets.
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "toolkit/internal.h"

namespace tk {

namespace {

QColor toQColor(Colour c) { return QColor::fromRgb(c.rgb); }

PresParam colourParam(int code, Colour colour) {
  PresParam p;
  p.code = code;
  p.value.emplace<Colour>(colour);
  return p;
}

void applyRoles(QWidget* widget, const std::vector<QPalette::ColorRole>& roles,
                Colour c) {
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : roles) {
    palette.setColor(role, toQColor(c));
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

// The top-level widget of a dialog.  It refuses Qt's own close: a close
// request goes through the application event queue to the dialog's close
// slot, and the window stays until the program destroys it.
class DialogWidget final : public QWidget {
 public:
  DialogWidget() : QWidget(nullptr, Qt::Window) {}

 protected:
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

// --- Window ------------------------------------------------------------

Window::Window(Window* parent, Window* owner, Point position, Size size,
               PresParams presParams, bool visible)
    : parent_(parent), impl_(std::make_unique<Impl>()) {
  impl_->owner = owner;
  impl_->position = position;
  impl_->size = size;
  impl_->presParams = std::move(presParams);
  impl_->visible = visible;
  if (parent_ != nullptr) {
    parent_->impl_->children.push_back(this);
  }
  detail::markLive(this);
}

namespace {

void forgetTree(Window* window) {
  detail::forget(window);
  if (window->impl().widget != nullptr) {
    detail::unregisterWidget(window->impl().widget);
  }
  for (Window* child : window->impl().children) {
    forgetTree(child);
  }
}

}  // namespace

Window::~Window() {
  // Forget the whole tree before Qt tears it down, so that what Qt sends
  // while it does (focus out, deactivation) is no event of these controls.
  forgetTree(this);
  if (parent_ != nullptr) {
    auto& siblings = parent_->impl_->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this),
                   siblings.end());
  }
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
  if (!topLevel && !parent_->isCreated()) {
    return;
  }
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
  for (const PresParam& p : impl_->presParams) {
    switch (p.code) {
      case pp::Foreground:
        if (const auto* c = std::get_if<Colour>(&p.value)) {
          applyRoles(w, impl_->foregroundRoles, *c);
        }
        break;
      case pp::Background:
        if (const auto* c = std::get_if<Colour>(&p.value)) {
          applyRoles(w, impl_->backgroundRoles, *c);
          w->setAutoFillBackground(true);
        }
        break;
      case pp::Font:
        if (const auto* s = std::get_if<std::string>(&p.value)) {
          w->setFont(parseFont(w->font(), *s));
        }
        break;
      default:  // pp::Toolkit and the rest: nothing to show
        break;
    }
  }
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

namespace {
int dispatching = 0;  // handleEvent calls under way
}  // namespace

void Window::handleEvent(long code, long mp1, long mp2) {
  ++dispatching;
  dispatch(code, mp1, mp2);
  --dispatching;
}

void Window::destroy() {
  if (dispatching == 0) {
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
  if (parent_ != nullptr) {
    auto& siblings = parent_->impl_->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this),
                   siblings.end());
    parent_ = nullptr;
  }
  detail::deleteLater(this);
}

void Window::dispatch(long code, long mp1, long mp2) {
  const Slot* slot = nullptr;
  if (code == ev::SetInputFocus) {
    slot = &setInputFocus;
  } else if (code == ev::KillInputFocus) {
    slot = &killInputFocus;
  }
  if (slot != nullptr && *slot) {
    (*slot)(mp1, mp2, this);
  }
}

void Window::setColorBG(Colour colour) {
  if (QWidget* w = impl_->widget) {
    applyRoles(w, impl_->backgroundRoles, colour);
    w->setAutoFillBackground(true);
  } else {
    impl_->presParams.push_back(colourParam(pp::Background, colour));
  }
}

void Window::setColorFG(Colour colour) {
  if (QWidget* w = impl_->widget) {
    applyRoles(w, impl_->foregroundRoles, colour);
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

Colour makeColour(int red, int green, int blue) {
  auto byte = [](int v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0, 255));
  };
  return Colour{byte(red) << 16 | byte(green) << 8 | byte(blue)};
}

// --- DrawingArea and Dialog ----------------------------------------------

const ClassInfo& DrawingArea::classInfo() const {
  static const ClassInfo info{"DrawingArea", &Window::classInfo()};
  return info;
}

void DrawingArea::createNative() {
  impl().widget = new QWidget(widgetOf(parent()));
}

const ClassInfo& Dialog::classInfo() const {
  static const ClassInfo info{"Dialog", &Window::classInfo()};
  return info;
}

void Dialog::createNative() {
  auto* w = new DialogWidget;
  w->setWindowTitle(detail::toQt(title));
  // The controls stand at fixed places: a smaller client area would cut
  // them off.
  w->setMinimumSize(impl().size.width, impl().size.height);
  impl().widget = w;
  // The drawing area fills the client area however the window is sized.
  drawingArea_ = new DrawingArea(this, nullptr, {0, 0}, impl().size, {});
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The dialog's own parts are made in its create: register it first so
  // that the drawing area finds its parent.
  detail::registerWidget(w, this);
  drawingArea_->create();
  layout->addWidget(drawingArea_->impl().widget);
}

void Dialog::dispatch(long code, long mp1, long mp2) {
  if (code == ev::Close) {
    if (close) {
      close(mp1, mp2, this);
    }
    return;
  }
  Window::dispatch(code, mp1, mp2);
}

// --- PushButton ----------------------------------------------------------

const ClassInfo& PushButton::classInfo() const {
  static const ClassInfo info{"PushButton", &Window::classInfo()};
  return info;
}

void PushButton::createNative() {
  auto* w = new QPushButton(detail::toQt(caption), widgetOf(parent()));
  // Return and Enter press the focused button, as Space does; outside a
  // QDialog Qt leaves them to the window.
  w->setAutoDefault(true);
  QObject::connect(w, &QPushButton::clicked, w,
                   [this] { detail::enqueue(ev::Activate, 0, 0, this); });
  impl().backgroundRoles = {QPalette::Button};
  impl().foregroundRoles = {QPalette::ButtonText};
  impl().widget = w;
}

void PushButton::setCaption(const std::string& text) {
  caption = text;
  if (auto* w = static_cast<QPushButton*>(impl().widget.data())) {
    w->setText(detail::toQt(text));
  }
}

void PushButton::dispatch(long code, long mp1, long mp2) {
  if (code == ev::Activate) {
    if (activate) {
      activate(mp1, mp2, this);
    }
    return;
  }
  Window::dispatch(code, mp1, mp2);
}

// --- SingleLineEdit ------------------------------------------------------

const ClassInfo& SingleLineEdit::classInfo() const {
  static const ClassInfo info{"SingleLineEdit", &Window::classInfo()};
  return info;
}

void SingleLineEdit::createNative() {
  auto* w = new QLineEdit(widgetOf(parent()));
  if (align == align::Center) {
    w->setAlignment(Qt::AlignCenter);
  }
  impl().backgroundRoles = {QPalette::Base};
  impl().foregroundRoles = {QPalette::Text};
  impl().widget = w;
}

void SingleLineEdit::setData(const std::string& text) {
  if (auto* w = static_cast<QLineEdit*>(impl().widget.data())) {
    w->setText(detail::toQt(text));
  }
}

std::string SingleLineEdit::getData() const {
  if (const auto* w = static_cast<const QLineEdit*>(impl().widget.data())) {
    return detail::fromQt(w->text());
  }
  return {};
}

// --- Static --------------------------------------------------------------

const ClassInfo& Static::classInfo() const {
  static const ClassInfo info{"Static", &Window::classInfo()};
  return info;
}

void Static::createNative() {
  auto* w = new QLabel(detail::toQt(caption), widgetOf(parent()));
  if (type == statictype::Frame) {
    w->setFrameStyle(QFrame::Box | QFrame::Plain);
    w->setLineWidth(1);
  }
  w->setAlignment(
      Qt::AlignLeft |
      ((options & staticopt::VCenter) != 0 ? Qt::AlignVCenter : Qt::AlignTop));
  // A static takes the input focus when clicked, not by Tab.
  w->setFocusPolicy(Qt::ClickFocus);
  impl().widget = w;
}

void Static::setCaption(const std::string& text) {
  caption = text;
  if (auto* w = static_cast<QLabel*>(impl().widget.data())) {
    w->setText(detail::toQt(text));
  }
}

std::string Static::getCaption() const {
  if (const auto* w = static_cast<const QLabel*>(impl().widget.data())) {
    return detail::fromQt(w->text());
  }
  return caption;
}

// --- ComboBox ------------------------------------------------------------

const ClassInfo& ComboBox::classInfo() const {
  static const ClassInfo info{"ComboBox", &Window::classInfo()};
  return info;
}

void ComboBox::createNative() {
  QWidget* parentWidget = widgetOf(parent());
  auto* w = new QComboBox(parentWidget);
  w->setEditable(type == combotype::DropDown);
  w->setInsertPolicy(QComboBox::NoInsert);
  impl().backgroundRoles = {QPalette::Base, QPalette::Button};
  impl().foregroundRoles = {QPalette::Text, QPalette::ButtonText};
  impl().widget = w;
  if (adjustHeight) {
    // The given height is that of the entry field with its list dropped
    // down; the field itself takes its natural height, and a container
    // smaller than that grows rather than cut it.
    w->ensurePolished();
    const int natural = w->sizeHint().height();
    const int listHeight = impl().size.height - natural;
    const int row = std::max(1, w->fontMetrics().height() + 2);
    w->setMaxVisibleItems(std::max(1, listHeight / row));
    impl().size.height = natural;
    if (parentWidget != nullptr && parentWidget->height() < natural) {
      parentWidget->resize(parentWidget->width(), natural);
    }
  }
}

void ComboBox::addItem(const std::string& text) {
  if (auto* w = static_cast<QComboBox*>(impl().widget.data())) {
    const QString edit = w->currentText();
    w->addItem(detail::toQt(text));
    // The first entry would otherwise replace the entry field's text.
    if (w->isEditable()) {
      w->setEditText(edit);
    }
  }
}

int ComboBox::numItems() const {
  if (const auto* w = static_cast<const QComboBox*>(impl().widget.data())) {
    return w->count();
  }
  return 0;
}

std::string ComboBox::getItem(int position) const {
  if (const auto* w = static_cast<const QComboBox*>(impl().widget.data())) {
    return detail::fromQt(w->itemText(position - 1));
  }
  return {};
}

void ComboBox::setData(const std::vector<int>& positions, bool select) {
  auto* w = static_cast<QComboBox*>(impl().widget.data());
  if (w == nullptr) {
    return;
  }
  for (int position : positions) {
    if (position < 1 || position > w->count()) {
      continue;
    }
    if (select) {
      w->setCurrentIndex(position - 1);
    } else if (w->currentIndex() == position - 1) {
      w->setCurrentIndex(-1);
    }
  }
}

std::vector<int> ComboBox::getSelection() const {
  if (const auto* w = static_cast<const QComboBox*>(impl().widget.data())) {
    if (w->currentIndex() >= 0) {
      return {w->currentIndex() + 1};
    }
  }
  return {};
}

void ComboBox::setData(const std::string& text) {
  if (auto* w = static_cast<QComboBox*>(impl().widget.data())) {
    w->setEditText(detail::toQt(text));
  }
}

std::string ComboBox::getData() const {
  if (const auto* w = static_cast<const QComboBox*>(impl().widget.data())) {
    return detail::fromQt(w->currentText());
  }
  return {};
}

}  // namespace tk
