// Shared between the toolkit's own sources.
#pragma once

#include <QPointer>
#include <QWidget>

#include "toolkit/qt_toolkit.h"

namespace tk {

struct Window::Impl {
  Window* owner = nullptr;
  Point position;
  Size size;
  PresParams presParams;
  bool visible = true;
  std::string accessibleName;
  std::string accessibleDescription;
  QPointer<QWidget> widget;
  std::vector<Window*> children;  // owned
  // The palette roles that make the control's background and foreground.
  std::vector<QPalette::ColorRole> backgroundRoles{QPalette::Window};
  std::vector<QPalette::ColorRole> foregroundRoles{QPalette::WindowText};
};

namespace detail {

// Queues an event and wakes a waiting fetch.
void enqueue(long code, long mp1, long mp2, Window* target);
// Forgets a window that is being destroyed: its queued events lose their
// target, and focus and application window no longer name it.
void forget(Window* window);
bool isLive(const Window* window);
void markLive(const Window* window);
void registerWidget(QWidget* widget, Window* window);
// Deletes a window destroyed inside a slot at the next fetch.
void deleteLater(Window* window);
void deleteDestroyed();
void unregisterWidget(QWidget* widget);

// Text between the program (UTF-8, lines ended by CR LF) and Qt.
QString toQt(std::string_view text);
std::string fromQt(const QString& text);

}  // namespace detail
}  // namespace tk
