// Windows opened at a script's asking: a dialog of the toolkit, titled by
// its name, holding one edit field.  They are toolkit windows like the
// bench's own, children of the desktop: their focus and activation come
// into the queue as the bench's do, the loop dispatches them and the
// program logs them by its rules.  A close request closes (destroys) one.
#include "toolkit/qt/opened.h"

#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <map>
#include <string>

#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "toolkit/qt/focus.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/window.h"

namespace tk::detail {
namespace {

// Neither pointer owns its window. An entry can be relied on only while its dialog is live, so the
// functions that look a name up sweep with forgetGone() first.
struct OpenedWindow {
  Dialog* dialog = nullptr;
  SingleLineEdit* field = nullptr;
};

// The transparent std::less<> lets find() and count() take a string_view without building a string
// for each lookup.
std::map<std::string, OpenedWindow, std::less<>>& opened() {
  static std::map<std::string, OpenedWindow, std::less<>> windows;
  return windows;
}

// The dot is not allowed in a window's name, so "a.field" can only mean the field of "a", never a
// window.
constexpr std::string_view kField = ".field";

// Drops the entries of windows that are gone.
void forgetGone() {
  auto& windows = opened();
  for (auto it = windows.begin(); it != windows.end();) {
    it = isLive(it->second.dialog) ? std::next(it) : windows.erase(it);
  }
}

// Compares addresses only and never follows `w`, so null or any other window may be passed.
bool ownWindow(const Window* w) {
  return std::any_of(opened().begin(), opened().end(), [w](const auto& entry) {
    return entry.second.dialog == w;
  });
}

}  // namespace

bool fitWindowName(std::string_view name) {
  return !name.empty() && name.size() <= 32 &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

// The application window may itself be one of the opened dialogs, hence the ownWindow() test on
// both paths.
Window* benchWindow() {
  if (Window* app = appWindow(); isLive(app) && !ownWindow(app)) {
    return app;
  }
  for (Window* top : desktop()->impl().children) {
    const QWidget* w = widgetOf(top);
    if (w != nullptr && top->isDerivedFrom("Dialog") && !ownWindow(top) &&
        w->isVisible()) {
      return top;
    }
  }
  return nullptr;
}

std::string openWindow(Opened kind, std::string_view name) {
  forgetGone();
  if (!fitWindowName(name)) {
    return "a window's name has 1 to 32 letters, digits, '-' or '_'";
  }
  // "Dlg" is refused even when nothing is open: activateWindow() takes that name for the bench's
  // window.
  if (name == "Dlg" || opened().count(name) != 0) {
    return "a window named '" + std::string(name) + "' is open already";
  }
  Window* bench = benchWindow();
  QWidget* benchWidget = widgetOf(bench);
  // Only the transient kinds need the bench; a plain Window opens without it.
  if (kind != Opened::Window && benchWidget == nullptr) {
    return "the bench's window is not there to be transient for";
  }
  // Cascades by the number now open: the first goes to {60, 80}, the third (n = 2) to {140, 160}.
  const auto n = static_cast<int>(opened().size());
  auto* dialog = new Dialog(desktop(), nullptr, {60 + 40 * n, 80 + 40 * n},
                            {320, 80}, {}, false);
  dialog->title = std::string(name);
  // The close handler outlives this call, so it captures a string of its own rather than the
  // caller's view.
  const std::string key(name);
  // Closed from the window system: as by the close command.
  dialog->close = [key](long, long, Window*) { closeWindow(key); };
  dialog->setAccessible(key, "A window opened by the control channel");
  dialog->create();
  auto* field = new SingleLineEdit(dialog->drawingArea(), nullptr, {10, 28},
                                   {300, 24}, {});
  field->setAccessible(key + std::string(kField),
                       "The edit field of a window opened by the control "
                       "channel");
  field->create();
  QWidget* w = widgetOf(dialog);
  if (kind != Opened::Window) {
    // Flags and modality are set before show(): Qt hides a visible widget when its flags change,
    // and a new modality takes effect only at the next show.
    w->setWindowFlags(Qt::Dialog);
    if (kind == Opened::Modal) {
      w->setWindowModality(Qt::ApplicationModal);
    }
    // Transient for the bench's window, yet not its child: the toolkit
    // owns each window on its own.
    w->winId();
    // winId() forces the native window into being; before that windowHandle() may be null. The
    // bench's widget gets the same treatment before its handle is used.
    if (QWindow* handle = w->windowHandle()) {
      benchWidget->winId();
      handle->setTransientParent(benchWidget->windowHandle());
    }
  }
  // Entered before show(), so that whatever showing sets off already finds the window by name and
  // does not take it for the bench's.
  opened().emplace(key, OpenedWindow{dialog, field});
  dialog->show();
  return {};
}

std::string closeWindow(std::string_view name) {
  forgetGone();
  const auto it = opened().find(name);
  if (it == opened().end()) {
    return "no window opened is named '" + std::string(name) + "'";
  }
  Dialog* dialog = it->second.dialog;
  // The pointer is copied out first, since erasing ends the entry; the entry goes before
  // destroy(), so nothing run by the destruction finds a dying window. `name` may view the erased
  // key, as it does from closeOpenedWindows(), and must not be read after this.
  opened().erase(it);
  dialog->destroy();
  return {};
}

std::string activateWindow(std::string_view name) {
  forgetGone();
  Window* window = nullptr;
  if (name == "Dlg") {
    window = benchWindow();
  } else if (const auto it = opened().find(name); it != opened().end()) {
    window = it->second.dialog;
  }
  QWidget* w = widgetOf(window);
  if (w == nullptr) {
    return "no window is named '" + std::string(name) + "': Dlg, or one opened";
  }
  w->raise();
  // This is only a request, which the window system may decline: an empty result means asked, not
  // activated.
  w->activateWindow();
  return {};
}

std::string openedName(const Window* window) {
  if (window == nullptr) {
    return {};
  }
  for (const auto& [name, o] : opened()) {
    if (o.dialog == window) {
      return name;
    }
    if (o.field == window) {
      return name + std::string(kField);
    }
  }
  return {};
}

Window* openedNamed(std::string_view name) {
  forgetGone();
  std::string_view window = name;
  // Strictly longer, so a bare ".field" is no field's name. "a.field" (7 characters against 6) is
  // cut to "a" and yields that window's field.
  const bool field = name.size() > kField.size() &&
                     name.substr(name.size() - kField.size()) == kField;
  if (field) {
    window.remove_suffix(kField.size());
  }
  const auto it = opened().find(window);
  if (it == opened().end()) {
    return nullptr;
  }
  return field ? static_cast<Window*>(it->second.field) : it->second.dialog;
}

// Climbs the parents, so the edit field and the drawing area count as well as the dialog.
bool isOpened(const Window* window) {
  for (const Window* w = window; w != nullptr; w = w->parent()) {
    if (ownWindow(w)) {
      return true;
    }
  }
  return false;
}

void closeOpenedWindows() {
  forgetGone();
  // Takes begin() afresh each time because closeWindow() erases that entry, which also brings the
  // loop to its end.
  while (!opened().empty()) {
    closeWindow(opened().begin()->first);
  }
}

}  // namespace tk::detail
