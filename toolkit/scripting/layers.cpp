// The layers' views and their comparison once they have settled.
#include "toolkit/scripting/layers.h"

namespace tk::detail {

// Decides when the window system's keyboard focus and Qt's active window contradict each other,
// and reports it once the contradiction has lasted. The three setters of LayerWatch store a view
// and restart the settle time only if something changed; settle() then runs compareViews() on the
// stored views and turns a change of verdict into outcomes. Nothing here reads a clock or sets a
// timer, so the caller passes the times in and calls settle() once the views are due. The
// remaining functions turn the enumerators into text.
const char* divergenceName(Divergence kind) {
  switch (kind) {
    case Divergence::KeyboardWithoutActive:
      return "keyboard-without-active";
    case Divergence::ActiveWithoutKeyboard:
      return "active-without-keyboard";
    case Divergence::None:
      break;
  }
  return "none";
}

const char* divergenceMeaning(Divergence kind, bool wayland) {
  switch (kind) {
    case Divergence::KeyboardWithoutActive:
      return wayland
                 ? "the compositor gives the bench the keyboard, but Qt has "
                   "no active window: keys reach a window that shows no "
                   "focus, usually a compositor that activates toplevels "
                   "apart from the keyboard focus"
                 : "the X server's focus stays on the bench, but Qt has no "
                   "active window: usually another client grabs the "
                   "keyboard (a menu, a screen locker, Alt held during "
                   "Alt+Tab) and Qt took the grab's FocusOut for a loss of "
                   "focus; keys go to the grabber until it lets go";
    case Divergence::ActiveWithoutKeyboard:
      return wayland ? "the compositor gave the keyboard to another surface, "
                       "but Qt keeps an active window with a focus widget: "
                       "usually a layer surface with exclusive keyboard (a "
                       "launcher, a lock screen) while the toplevel stays "
                       "activated; the window looks focused, keys go elsewhere"
                     : "the X server's focus is elsewhere or nowhere, but Qt "
                       "keeps an active window with a focus widget: usually "
                       "the focus was set away without a FocusOut Qt acts on "
                       "(to None, to PointerRoot, or a FocusOut Qt ignores); "
                       "the window looks focused, keys go elsewhere";
    case Divergence::None:
      break;
  }
  return "the layers agree";
}

// The window manager's view plays no part in the verdict.
Divergence compareViews(const LayerViews& views) {
  switch (views.keyboard) {
    case Holder::Unknown:
      return Divergence::None;
    case Holder::Ours:
      return views.active.empty() ? Divergence::KeyboardWithoutActive
                                  : Divergence::None;
    case Holder::Foreign:
    case Holder::None:
    case Holder::PointerRoot:
      // An active window without a focus widget counts as agreement, so both names must be filled
      // for a divergence.
      return !views.active.empty() && !views.focus.empty()
                 ? Divergence::ActiveWithoutKeyboard
                 : Divergence::None;
  }
  return Divergence::None;
}

std::string holderName(Holder holder, const std::string& window) {
  switch (holder) {
    case Holder::Unknown:
      return {};
    case Holder::Ours:
      return window;
    case Holder::Foreign:
      return "foreign";
    case Holder::None:
      return "none";
    case Holder::PointerRoot:
      return "PointerRoot";
  }
  return {};
}

// Each change moves the deadline: with a settle time of 200, changes at 0 and 150 make the views
// due at 350, not 200.
void LayerWatch::changedAt(long long now) {
  pending_ = true;
  changed_ = now;
}

void LayerWatch::keyboard(long long now, Holder holder,
                          const std::string& window) {
  // The name is dropped for other holders, so a caller passing "foreign" or "none" as the window
  // still leaves it empty.
  const std::string name = holder == Holder::Ours ? window : std::string();
  if (holder != views_.keyboard || name != views_.keyboardWindow) {
    views_.keyboard = holder;
    views_.keyboardWindow = name;
    changedAt(now);
  }
}

// A change here restarts the settle time too, and so delays the comparison of the other two
// layers.
void LayerWatch::wm(long long now, Holder holder, const std::string& window) {
  const std::string name = holder == Holder::Ours ? window : std::string();
  if (holder != views_.wm || name != views_.wmWindow) {
    views_.wm = holder;
    views_.wmWindow = name;
    changedAt(now);
  }
}

void LayerWatch::qt(long long now, const std::string& active,
                    const std::string& focus) {
  if (active != views_.active || focus != views_.focus) {
    views_.active = active;
    views_.focus = focus;
    changedAt(now);
  }
}

std::vector<LayerWatch::Outcome> LayerWatch::settle(long long now) {
  std::vector<Outcome> outcomes;
  if (!pending_ || now < changed_ + settleUs_) {
    return outcomes;
  }
  pending_ = false;
  const Divergence kind = compareViews(views_);
  // The verdict is unchanged, so since_ keeps the start of the first flagged views; a brief
  // agreement that never settled goes unreported.
  if (kind == flagged_) {
    return outcomes;
  }
  // Must run before flagged_ and since_ are overwritten. When one kind gives way directly to the
  // other, the old one still ends with Agreed, followed by Diverged for the new.
  if (flagged_ != Divergence::None) {
    outcomes.push_back({Outcome::Agreed, flagged_, since_, changed_});
  }
  flagged_ = kind;
  since_ = changed_;
  if (kind != Divergence::None) {
    outcomes.push_back({Outcome::Diverged, kind, since_, 0});
  }
  return outcomes;
}

}  // namespace tk::detail
