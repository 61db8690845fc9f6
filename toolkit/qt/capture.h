// Capture: which of Qt's events become events of the application queue.
#pragma once

class QAbstractButton;

namespace tk {

class Window;

namespace detail {

// A click of the button becomes its activate event.
void captureClicks(QAbstractButton* button, Window* control);

}  // namespace detail
}  // namespace tk
