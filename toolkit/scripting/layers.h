// The focus as each layer sees it (--layers): the window system's view
// (the X server's input focus or the compositor's keyboard), the window
// manager's active window, and Qt's active window and focus widget, side
// by side, and the moments they disagree for longer than a settle time.
// This part is free of Qt and of any window system, so that a test can
// drive it with a sequence of views and times.
#pragma once

#include <string>
#include <vector>

namespace tk::detail {

// Where a layer below Qt says the keyboard, or the activation, is.
enum class Holder {
  Unknown,      // not observed yet
  Ours,         // one of the bench's windows
  Foreign,      // another client's window
  None,         // nobody (X: focus None)
  PointerRoot,  // X: whatever window the pointer is in
};

// The current view of each layer.  `keyboard` is the X server's input
// focus, or the Wayland surface with the keyboard; `wm` the window
// manager's active window (X only).  Names are the bench's windows' names,
// empty where the holder is not one of them.
struct LayerViews {
  Holder keyboard = Holder::Unknown;
  std::string keyboardWindow;
  Holder wm = Holder::Unknown;
  std::string wmWindow;
  std::string active;  // Qt's active window; empty for none
  std::string focus;   // Qt's focus widget; empty for none
};

// A disagreement that outlasted the settle time.
enum class Divergence {
  None,
  // The window system gives the keyboard to the bench, but Qt has no
  // active window.
  KeyboardWithoutActive,
  // The keyboard is elsewhere or nowhere, but Qt has an active window and
  // a focus widget.
  ActiveWithoutKeyboard,
};

// "keyboard-without-active", "active-without-keyboard"; "none".
const char* divergenceName(Divergence kind);
// What the kind usually means, in a sentence, on X or on Wayland.
const char* divergenceMeaning(Divergence kind, bool wayland);
// The disagreement the views show now, settled or not.
Divergence compareViews(const LayerViews& views);
// A holder as the control channel and the trace name it: the window's
// name for Ours, else "foreign", "none", "PointerRoot"; empty for Unknown.
std::string holderName(Holder holder, const std::string& window);

// Keeps the views and compares them once they have been quiet for the
// settle time: a disagreement that lasts past it is flagged, and its end
// told.  Times are microseconds on one monotonic clock.
class LayerWatch {
 public:
  explicit LayerWatch(long long settleUs) : settleUs_(settleUs) {}

  // A layer's view, as it is from `now` on.  A view that is no change
  // leaves the settle time running as it was.
  void keyboard(long long now, Holder holder, const std::string& window);
  void wm(long long now, Holder holder, const std::string& window);
  void qt(long long now, const std::string& active, const std::string& focus);

  const LayerViews& views() const { return views_; }
  long long settleUs() const { return settleUs_; }
  // The divergence flagged now (None when the layers agreed when they
  // last settled), and since when the views it was flagged on stood.
  Divergence divergence() const { return flagged_; }
  long long divergedSince() const { return since_; }
  // Whether the layers have settled since the last change and agree.
  bool agreed() const { return !pending_ && flagged_ == Divergence::None; }
  // When the views settle (the last change and the settle time), or -1
  // when they have settled already.
  long long dueAt() const { return pending_ ? changed_ + settleUs_ : -1; }

  struct Outcome {
    enum What { Diverged, Agreed } what;
    Divergence kind;
    long long since;  // since when the views that diverged stood
    long long until;  // Agreed: since when the views that agree stand
  };
  // Compares the views if they have settled by `now`: the end of a
  // divergence flagged before, then a new one, each when there is one.
  std::vector<Outcome> settle(long long now);

 private:
  void changedAt(long long now);

  long long settleUs_;
  LayerViews views_;
  bool pending_ = false;  // changed since the last comparison
  long long changed_ = 0;
  Divergence flagged_ = Divergence::None;
  long long since_ = 0;
};

}  // namespace tk::detail
