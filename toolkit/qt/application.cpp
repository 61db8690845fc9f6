// The application object, the desktop and the runtime settings.
#include <map>

#include "toolkit/application.h"
#include "toolkit/qt/application.h"
#include "toolkit/qt/capture.h"
#include "toolkit/qt/input.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/outside.h"
#include "toolkit/qt/queue.h"
#include "toolkit/window.h"

namespace tk {
namespace {

// Has no parent, and createNative makes no widget for it.
class Desktop final : public Window {
 public:
  Desktop() : Window(nullptr, nullptr, {}, {}, {}) {}

 protected:
  const ClassInfo& classInfo() const override {
    static const ClassInfo info{"Desktop", &Window::classInfo()};
    return info;
  }
  void createNative() override {}
};

Desktop* theDesktop = nullptr;

std::map<int, long>& runtimeSettings() {
  static std::map<int, long> settings;
  return settings;
}

}  // namespace

// Made at the first call and kept until ~Application deletes it.
Window* desktop() {
  if (theDesktop == nullptr) {
    theDesktop = new Desktop;
  }
  return theDesktop;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setQuitOnLastWindowClosed(false);
  installEventFilter(this);
  detail::watchForDestroyedWindow(this);
}

Application::~Application() {
  // Comes first, so that events sent during the teardown below are not captured into the queue.
  removeEventFilter(this);
  // Windows still standing go with the application, while Qt is still there.
  detail::deleteDestroyed();
  delete theDesktop;
  theDesktop = nullptr;
  detail::clearQueue();
  detail::clearInput();
}

// Most events are no input and nothing the filter records: they go
// straight on to Qt, at the cost of two tests.
bool Application::notify(QObject* receiver, QEvent* event) {
  if (detail::mayBeInput(event)) {
    return notifyInput(receiver, event);
  }
  return notifyPastGate(receiver, event);
}

bool Application::notifyInput(QObject* receiver, QEvent* event) {
  if (detail::gateInput(receiver, event)) {
    return true;
  }
  return notifyPastGate(receiver, event);
}

bool Application::notifyPastGate(QObject* receiver, QEvent* event) {
  if (!detail::mayBeCaptured(event->type())) {
    return QApplication::notify(receiver, event);
  }
  return notifyDelivering(receiver, event);
}

bool Application::notifyDelivering(QObject* receiver, QEvent* event) {
  const detail::Delivery delivery(event);
  return QApplication::notify(receiver, event);
}

bool Application::eventFilter(QObject* watched, QEvent* event) {
  // A pass of a delivery already queued (a key press handed on to the
  // parent) is turned away here, without the call.
  const detail::Delivery* current = detail::Delivery::innermost;
  if (detail::mayBeCaptured(event->type()) &&
      (current == nullptr || !current->queued)) {
    detail::capture(watched, event);
  }
  return false;
}

std::size_t Application::pending() { return detail::queued(); }

namespace detail {

bool sendPastGate(QObject* receiver, QEvent* event) {
  return static_cast<Application*>(QCoreApplication::instance())
      ->notifyPastGate(receiver, event);
}

}  // namespace detail

long setRuntime(int setting, long value) {
  // A setting not yet stored starts at 0: setRuntime(7, 3) first returns 0, then setRuntime(7, 5)
  // returns 3.
  long& slot = runtimeSettings()[setting];
  const long previous = slot;
  slot = value;
  return previous;
}

}  // namespace tk
