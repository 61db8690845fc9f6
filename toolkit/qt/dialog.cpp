// The dialog and the drawing area that fills its client area.
#include <QCloseEvent>
#include <QVBoxLayout>

#include "toolkit/codes.h"
#include "toolkit/controls.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/text.h"
#include "toolkit/qt/window.h"

namespace tk {
namespace {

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

const ClassInfo& DrawingArea::classInfo() const {
  static const ClassInfo info{"DrawingArea", &Window::classInfo()};
  return info;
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

}  // namespace tk
