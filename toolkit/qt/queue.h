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
// came from, for the queue's observer.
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

// One who watches the queue (the trace): told of each event as it goes in,
// with the Qt event it came from (none for one posted or queued by the
// queue itself), and as the loop fetches it.  An event is known by its
// serial number, queuedSoFar() once it is in; the loop fetches in that
// order, fetchedSoFar() reaching each serial in turn, and the events
// clearQueue() drops are never fetched: their serials are skipped.
struct QueueObserver {
  void (*queued)(std::size_t serial, long code, const Window* target,
                 const QEvent* from);
  void (*fetched)(std::size_t serial, long code, long mp1, long mp2,
                  const Window* target);
};
// Sets the observer, or none (nullptr); it must outlive its watch.
void observeQueue(const QueueObserver* observer);

}  // namespace detail
}  // namespace tk
