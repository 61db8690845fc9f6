// --layers, the Qt side: Qt's own view, the settle timer, the records and
// the lines on standard error.  The window system's observers call in
// with what they see; the comparison itself is LayerWatch's.
#include "toolkit/scripting/watchlayers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "toolkit/qt/lifetime.h"
#include "toolkit/scripting/json.h"
#include "toolkit/scripting/record.h"
#include "toolkit/window.h"

namespace tk::detail {
namespace {

// Qt deactivates a window 95 to 106 ms after the X server's FocusOut (it
// waits for a FocusIn that may follow), so a comparison on X waits well
// past that.  On Wayland the leave, the configure without `activated` and
// Qt's deactivation come within a dispatch or two of each other.
constexpr long long kSettleX11Us = 300'000;
constexpr long long kSettleWaylandUs = 100'000;

long long ownClock() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now() - start)
      .count();
}

long noEntries() { return 0; }

std::string viewsText();

struct Layers {
  bool on = false;
  const char* below = nullptr;  // "x" or "wayland"; none observed
  std::string why;              // why no layer below Qt is observed
  std::optional<LayerWatch> watch;
  std::unique_ptr<QTimer> settleTimer;
  std::unique_ptr<QTimer> tellSettled;  // tells `settled`, from the loop
  std::function<void(std::string)> write;
  long long (*now)() = ownClock;
  long (*lastEntry)() = noEntries;
  std::function<void()> settled;
  std::string qtActive = "\x01";  // what the last qt record said
};

Layers& layers() {
  static Layers l;
  return l;
}

// A control's or a widget's name, as the records give it.
std::string widgetName(const QWidget* widget) {
  if (widget == nullptr) {
    return {};
  }
  const std::string name = nameOf(windowOf(widget));
  return !name.empty() ? name : widget->metaObject()->className();
}

void appendKey(std::string& out, const char* key) {
  out += ",\"";
  out += key;
  out += "\":";
}

void appendText(std::string& out, const char* key, const std::string& text,
                bool none) {
  appendKey(out, key);
  if (none) {
    out += "null";
  } else {
    appendJson(out, text);
  }
}

void appendNumber(std::string& out, const char* key, long long value,
                  bool none = false) {
  appendKey(out, key);
  out += none ? std::string("null") : std::to_string(value);
}

std::string recordHead(const char* kind) {
  Layers& l = layers();
  std::string r = "{\"record\":\"";
  r += kind;
  r += '"';
  appendNumber(r, "time_us", l.now());
  appendNumber(r, "last_entry", l.lastEntry());
  return r;
}

void put(std::string record) {
  record += '}';
  if (layers().write) {
    layers().write(std::move(record));
  }
}

// Each layer's view, as the divergence records give them.
void appendViews(std::string& out) {
  const Layers& l = layers();
  const LayerViews& v = l.watch->views();
  const std::string keyboard = holderName(v.keyboard, v.keyboardWindow);
  const std::string wm = holderName(v.wm, v.wmWindow);
  const bool x = l.below != nullptr && std::string_view(l.below) == "x";
  out += ",\"views\":{\"x\":";
  out += x && !keyboard.empty() ? "" : "null";
  if (x && !keyboard.empty()) {
    appendJson(out, keyboard);
  }
  out += ",\"wm\":";
  out += !wm.empty() ? "" : "null";
  if (!wm.empty()) {
    appendJson(out, wm);
  }
  out += ",\"wayland\":";
  out += !x && !keyboard.empty() ? "" : "null";
  if (!x && !keyboard.empty()) {
    appendJson(out, keyboard);
  }
  appendText(out, "qt", v.active, v.active.empty());
  appendText(out, "focus", v.focus, v.focus.empty());
  out += '}';
}

std::string seconds(long long us) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(us) / 1e6);
  return text;
}

void tell(const LayerWatch::Outcome& o) {
  Layers& l = layers();
  const bool wayland =
      l.below != nullptr && std::string_view(l.below) == "wayland";
  const bool diverged = o.what == LayerWatch::Outcome::Diverged;
  std::string r = recordHead(diverged ? "divergence" : "agreed");
  appendText(r, "kind", divergenceName(o.kind), false);
  appendNumber(r, "since_us", o.since);
  appendNumber(r, "lasted_us", o.until - o.since, diverged);
  appendText(r, "meaning", divergenceMeaning(o.kind, wayland), !diverged);
  appendViews(r);
  put(std::move(r));
  const std::string after = "after entry " + std::to_string(l.lastEntry());
  if (diverged) {
    std::fprintf(stderr, "%s: the layers disagree %s (%s): %s\n",
                 program_invocation_name, after.c_str(), viewsText().c_str(),
                 divergenceMeaning(o.kind, wayland));
  } else {
    std::fprintf(stderr, "%s: the layers agree again %s, %s later (%s)\n",
                 program_invocation_name, after.c_str(),
                 seconds(o.until - o.since).c_str(), viewsText().c_str());
  }
}

// Compares the views if they have settled by now.  Whoever waits for a
// comparison is told once one has been made, from the event loop: this
// runs inside the control channel's own checks too.
void settleNow() {
  Layers& l = layers();
  const bool pending = l.watch->dueAt() >= 0;
  for (const LayerWatch::Outcome& o : l.watch->settle(l.now())) {
    tell(o);
  }
  const long long due = l.watch->dueAt();
  if (due >= 0) {
    if (l.settleTimer != nullptr) {
      const long long wait = (due - l.now() + 999) / 1000;
      l.settleTimer->start(static_cast<int>(std::max(0LL, wait)));
    }
  } else if (pending && l.settled && l.tellSettled != nullptr) {
    l.tellSettled->start();
  }
}

// Starts the settle time over after a change.
void changed() {
  Layers& l = layers();
  const long long due = l.watch->dueAt();
  if (due >= 0 && l.settleTimer != nullptr) {
    const long long wait = (due - l.now() + 999) / 1000;
    l.settleTimer->start(static_cast<int>(std::max(0LL, wait)));
  }
}

// Qt's view: its active window and focus widget, a record when the active
// window changes.
void qtChanged() {
  Layers& l = layers();
  const std::string active = widgetName(QApplication::activeWindow());
  const std::string focus = widgetName(QApplication::focusWidget());
  if (active != l.qtActive) {
    l.qtActive = active;
    std::string r = recordHead("layer");
    appendText(r, "layer", "qt", false);
    appendText(r, "event", "ActiveWindow", false);
    appendText(r, "window", active.empty() ? "none" : active, false);
    appendText(r, "id", "", true);
    appendText(r, "mode", "", true);
    appendText(r, "detail", "", true);
    appendNumber(r, "sequence", 0, true);
    appendNumber(r, "serial", 0, true);
    appendText(r, "focus", focus, focus.empty());
    put(std::move(r));
  }
  l.watch->qt(l.now(), active, focus);
  changed();
}

}  // namespace

void startLayers() {
  Layers& l = layers();
  if (l.on) {
    return;
  }
  l.on = true;
  const QString platform = QGuiApplication::platformName();
  long long settle = kSettleX11Us;
  if (platform == "xcb") {
    l.below = "x";
  } else if (platform.startsWith("wayland")) {
    l.below = "wayland";
    settle = kSettleWaylandUs;
  } else {
    l.why = "the " + platform.toStdString() +
            " platform has no window system below Qt to observe";
  }
  // With nothing below Qt to compare with, nothing waits to settle.
  l.watch.emplace(l.below != nullptr ? settle : 0);
  l.settleTimer = std::make_unique<QTimer>();
  l.settleTimer->setSingleShot(true);
  QObject::connect(l.settleTimer.get(), &QTimer::timeout, [] { settleNow(); });
  l.tellSettled = std::make_unique<QTimer>();
  l.tellSettled->setSingleShot(true);
  l.tellSettled->setInterval(0);
  QObject::connect(l.tellSettled.get(), &QTimer::timeout, [] {
    if (layers().settled) {
      layers().settled();
    }
  });
  QObject::connect(qApp, &QGuiApplication::focusWindowChanged,
                   [] { qtChanged(); });
  QObject::connect(qApp, &QApplication::focusChanged, [] { qtChanged(); });
  qAddPostRoutine([] {
    layers().settleTimer.reset();
    layers().tellSettled.reset();
  });
  if (l.below != nullptr) {
    const bool watching = std::string_view(l.below) == "x"
                              ? watchX11(l.why)
                              : watchWayland(l.why);
    if (!watching) {
      l.below = nullptr;
    }
  }
}

bool layersOn() { return layers().on; }

void setLayerRecords(std::function<void(std::string)> write) {
  layers().write = std::move(write);
}

void setLayerClock(long long (*now)()) { layers().now = now; }

void setLayerEntries(long (*last)()) { layers().lastEntry = last; }

void setLayersSettled(std::function<void()> settled) {
  layers().settled = std::move(settled);
}

std::string layersAnswer() {
  const Layers& l = layers();
  if (!l.on) {
    return {};
  }
  // A comparison that is due is made before the answer, timer or not.
  settleNow();
  std::string out = viewsText();
  out += " divergence=";
  out += divergenceName(l.watch->divergence());
  out += l.watch->dueAt() < 0 ? " settled=yes" : " settled=no";
  return out;
}

namespace {

std::string viewsText() {
  const Layers& l = layers();
  const LayerViews& v = l.watch->views();
  std::string out;
  if (l.below != nullptr) {
    const std::string keyboard = holderName(v.keyboard, v.keyboardWindow);
    out += std::string(l.below) + "=" +
           (keyboard.empty() ? "unknown" : keyboard) + " ";
    if (std::string_view(l.below) == "x") {
      const std::string wm = holderName(v.wm, v.wmWindow);
      out += "wm=" + (wm.empty() ? "unknown" : wm) + " ";
    }
  }
  out += "qt=" + (v.active.empty() ? "none" : v.active);
  out += " focus=" + (v.focus.empty() ? "none" : v.focus);
  return out;
}

}  // namespace

bool layersAgreed() {
  const Layers& l = layers();
  if (!l.on) {
    return false;
  }
  settleNow();
  return l.watch->agreed();
}

std::string layersStartValue() {
  const Layers& l = layers();
  if (!l.on) {
    return "null";
  }
  std::string out = "{\"observed\":[";
  if (l.below != nullptr) {
    out += std::string_view(l.below) == "x" ? "\"x\",\"wm\"," : "\"wayland\",";
  }
  out += "\"qt\"]";
  appendNumber(out, "settle_us", l.watch->settleUs(), l.below == nullptr);
  appendText(out, "unobserved", l.why, l.below != nullptr);
  out += '}';
  return out;
}

void noteLayer(const LayerRecord& record) {
  std::string r = recordHead("layer");
  appendText(r, "layer", record.layer, false);
  appendText(r, "event", record.event, false);
  appendText(r, "window", record.window, false);
  appendText(r, "id", record.id, record.id.empty());
  appendText(r, "mode", record.mode != nullptr ? record.mode : "",
             record.mode == nullptr);
  appendText(r, "detail", record.detail != nullptr ? record.detail : "",
             record.detail == nullptr);
  appendNumber(r, "sequence", record.sequence, record.sequence < 0);
  appendNumber(r, "serial", record.serial, record.serial < 0);
  appendText(r, "focus", "", true);
  put(std::move(r));
}

void noteKeyboard(Holder holder, const std::string& window) {
  Layers& l = layers();
  l.watch->keyboard(l.now(), holder, window);
  changed();
}

void noteWindowManager(Holder holder, const std::string& window) {
  Layers& l = layers();
  l.watch->wm(l.now(), holder, window);
  changed();
}

std::string windowName(const QWindow* window) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() == window) {
      return widgetName(top);
    }
  }
  return "window";
}

}  // namespace tk::detail
