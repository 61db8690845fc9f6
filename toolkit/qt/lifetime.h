// The registry and lifetime of controls: which widget is which control,
// and which controls are live.
#pragma once

class QObject;
class QWidget;

namespace tk {

class Window;

// The Qt widget behind a created window or control (none before create).
QWidget* widgetOf(const Window* window);
// The control a Qt object belongs to: the widget's own control or that of
// its nearest parent, never crossing into another window (a popup belongs
// to no control).
Window* windowOf(const QObject* object);

namespace detail {

// The Qt widget of a live window and back.
void registerWidget(QWidget* widget, Window* window);
Window* controlOf(const QObject* object);
bool isLive(const Window* window);
// Deletes what a slot destroyed; called before each fetch.
void deleteDestroyed();

}  // namespace detail
}  // namespace tk
