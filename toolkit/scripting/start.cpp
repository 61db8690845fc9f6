// The trace and the control channel started at the command line's asking,
// and tied to the core while either runs: the queue tells them of each
// event queued and fetched, the program of each entry it writes.
#include "toolkit/scripting/start.h"

#include "toolkit/qt/queue.h"
#include "toolkit/scriptable.h"
#include "toolkit/scripting/control.h"
#include "toolkit/scripting/record.h"
#include "toolkit/scripting/trace.h"
#include "toolkit/scripting/wait.h"
#include "toolkit/scripting/watchlayers.h"

namespace tk {
namespace {

void queued(std::size_t serial, long code, const Window* target,
            const QEvent* from) {
  if (detail::tracing()) {
    detail::traceQueued(serial, code, target, from);
  }
}

void fetched(std::size_t serial, long code, long mp1, long mp2,
             const Window* target) {
  const bool toControl = detail::isControlPort(target);
  detail::recordFetched(code, mp1, mp2, toControl);
  if (!toControl) {
    detail::noteActivity();
  }
  if (detail::tracing()) {
    detail::traceFetched(serial);
  }
}

constexpr detail::QueueObserver kObserver{queued, fetched};

}  // namespace

void noteEntry(long number, std::string_view label, const Window* target,
               std::string_view event, const MultiLineEdit* log) {
  if (!detail::recording()) {
    return;
  }
  detail::recordEntry(number, label, target);
  if (detail::tracing()) {
    detail::traceEntry(number, label, target, event, log);
  }
  // With its record written, the entry may answer a wait.
  detail::noteActivity();
  detail::checkControlWaits();
}

namespace detail {

std::string startScripting(const std::string& trace, const std::string& control,
                           bool layers) {
  // The control path first: a run refused for it leaves the trace file,
  // which another run may be writing, as it was.
  std::string refused;
  if (!control.empty()) {
    refused = openControl(control);
  }
  if (refused.empty() && !trace.empty()) {
    refused = openTrace(trace);
    if (!refused.empty() && !control.empty()) {
      closeControl();
    }
  }
  if (refused.empty() && layers) {
    setLayerRecords([](std::string record) {
      if (tracing()) {
        traceRecord(std::move(record));
      }
    });
    setLayerClock(traceClock);
    setLayerEntries([] { return entries().last; });
    // A wait for the layers to agree is checked at each comparison.
    setLayersSettled(checkControlWaits);
    startLayers();
    scriptingChanged();
  }
  return refused;
}

void scriptingChanged() {
  const bool on = tracing() || controlOpen() || layersOn();
  setRecording(on);
  observeQueue(on ? &kObserver : nullptr);
}

}  // namespace detail
}  // namespace tk
