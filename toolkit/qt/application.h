// The application object: it turns the Qt events the program relies on
// into events of the application event queue, as Qt delivers them, and
// hands the window system's input to Qt in step with the loop.
#pragma once

#include <QApplication>

#include <cstddef>

namespace tk {

namespace detail {
// Hands an event to Qt as notify() does, past the input gate.
bool sendPastGate(QObject* receiver, QEvent* event);
}  // namespace detail

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  ~Application() override;

  bool notify(QObject* receiver, QEvent* event) override;

  // Number of events waiting in the application event queue.
  static std::size_t pending();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend bool detail::sendPastGate(QObject* receiver, QEvent* event);
  // What notify() does with what may be the window system's input.
  Q_NEVER_INLINE bool notifyInput(QObject* receiver, QEvent* event);
  // What notify() does once the input gate has let the event through.
  Q_ALWAYS_INLINE bool notifyPastGate(QObject* receiver, QEvent* event);
  // The same for an event the filter may record, while its delivery lasts.
  Q_NEVER_INLINE bool notifyDelivering(QObject* receiver, QEvent* event);
};

}  // namespace tk
