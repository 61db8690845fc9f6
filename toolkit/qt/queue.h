// The application event queue, Qt side: what capture, input and the
// lifetime of controls put into it or take out of it.
#pragma once

#include <cstddef>

class QEvent;

namespace tk {

class Window;

namespace detail {

// A loop kept busy this long (the queue never dry) lets the window system
// in: Qt runs once, and held input is handed out behind what was queued
// before it.
constexpr int kBusyForMs = 10;

// Queues an event and wakes a waiting fetch; `from` is the Qt event it
// came from, for the trace.
void enqueue(long code, long mp1, long mp2, Window* target,
             const QEvent* from = nullptr);
// The window's queued events lose their target.
void dropTarget(const Window* window);
void clearQueue();
std::size_t queued();
// Events queued and fetched since the start, for the input gate's
// fairness: all that was queued before a moment is fetched once
// fetchedSoFar() reaches queuedSoFar() of that moment.
std::size_t queuedSoFar();
std::size_t fetchedSoFar();

}  // namespace detail
}  // namespace tk
