// Presentation, Qt side: a window's colours and fonts put on its widget.
#pragma once

#include "toolkit/presentation.h"

class QWidget;

namespace tk {

class Window;

namespace detail {

void applyPresentation(QWidget* widget, const Window& window,
                       const PresParams& presParams);
void applyBackground(QWidget* widget, const Window& window, Colour colour);
void applyForeground(QWidget* widget, const Window& window, Colour colour);

}  // namespace detail
}  // namespace tk
