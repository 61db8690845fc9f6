// The Qt side of the toolkit: for the toolkit itself and for tests and
// benchmarks that drive it through Qt.  The program proper never includes it.
#pragma once

#include <QApplication>

#include "toolkit/toolkit.h"

class QWidget;

namespace tk {

namespace detail {
bool deliverInput(QObject* receiver, QEvent* event);
}

// The Qt widget behind a created window or control (none before create).
QWidget* widgetOf(const Window* window);
// The control a Qt object belongs to: the widget's own control or that of
// its nearest parent, never crossing into another window (a popup belongs
// to no control).
Window* windowOf(const QObject* object);

// The application object.  It turns the Qt events the program relies on
// into events of the application event queue, as Qt delivers them, and
// hands the window system's input to Qt in step with the loop.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  ~Application() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // Number of events waiting in the application event queue.
  static std::size_t pending();

  struct Delivery;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend bool detail::deliverInput(QObject* receiver, QEvent* event);
  // What notify() does once the input gate has let the event through.
  bool deliver(QObject* receiver, QEvent* event);
  bool shouldBeRecorded(const QObject* watched, const QEvent* event) const;
  Delivery* delivery_ = nullptr;
};

}  // namespace tk
