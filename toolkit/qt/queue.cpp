// The application event queue: post, fetch, the wait for an event, and the
// fairness that lets Qt's own events in while handlers keep the queue full.
// Held input is handed out here, when the loop is ready for it (input.cpp).
#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <deque>
#include <memory>

#include "toolkit/application.h"
#include "toolkit/codes.h"
#include "toolkit/qt/input.h"
#include "toolkit/qt/lifetime.h"
#include "toolkit/qt/queue.h"

namespace tk {
namespace {

struct Event {
  long code;
  long mp1;
  long mp2;
  Window* target;
};

using Clock = std::chrono::steady_clock;

struct Queue {
  std::deque<Event> events;
  std::size_t queuedSoFar = 0;
  std::size_t fetchedSoFar = 0;
  QEventLoop* waiting = nullptr;     // the loop a fetch waits in, until woken
  std::unique_ptr<QEventLoop> loop;  // the one to wait in, made once
  const detail::QueueObserver* observer = nullptr;
  // When a fetch first found the queue busy since it was last dry, and
  // since Qt last ran; Clock::time_point{} until one does.  Only a fetch
  // that finds the queue busy reads the clock.
  Clock::time_point busySinceDry{};
  Clock::time_point busySinceQt{};
};

// At namespace scope, so that reaching it on every event costs no
// initialisation check.
Queue theQueue;

Queue& queue() { return theQueue; }

// Milliseconds from `since` to `now`; `since` starts now if it had not
// begun.
qint64 busyFor(Clock::time_point& since, Clock::time_point now) {
  if (since == Clock::time_point{}) {
    since = now;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - since)
      .count();
}

void push(Queue& q, long code, long mp1, long mp2, Window* target,
          const QEvent* from) {
  q.events.push_back({code, mp1, mp2, target});
  ++q.queuedSoFar;
  if (q.observer != nullptr) {
    q.observer->queued(q.queuedSoFar, code, target, from);
  }
}

// Lets Qt run until an event is queued, in the one loop kept for it; a
// fetch from inside a wait (a handler's own) waits in a loop of its own.
void waitForEvent(Queue& q) {
  std::unique_ptr<QEventLoop> nested;
  QEventLoop* loop = q.loop.get();
  if (loop == nullptr || loop->isRunning()) {
    nested = std::make_unique<QEventLoop>();
    loop = nested.get();
    if (q.loop == nullptr) {
      q.loop = std::move(nested);
    }
  }
  QEventLoop* const outer = q.waiting;
  while (q.events.empty()) {
    q.waiting = loop;
    {
      const detail::QtRunsForTheLoop qt;
      loop->exec();
    }
    q.waiting = outer;
    if (q.events.empty()) {
      // Only an application-wide quit ends the wait without an event:
      // end the run the way a close request does.
      push(q, ev::Escape, 0, 0, nullptr, nullptr);
    }
  }
}

}  // namespace

namespace detail {

void enqueue(long code, long mp1, long mp2, Window* target,
             const QEvent* from) {
  Queue& q = queue();
  push(q, code, mp1, mp2, target, from);
  // One wake-up ends the wait: what Qt hands on in the same pass is queued
  // behind this event without waking the dispatcher again.
  if (q.waiting != nullptr) {
    q.waiting->exit();
    q.waiting = nullptr;
  }
}

void dropTarget(const Window* window) {
  for (Event& e : queue().events) {
    if (e.target == window) {
      e.target = nullptr;
    }
  }
}

void clearQueue() {
  Queue& q = queue();
  q.fetchedSoFar += q.events.size();
  q.events.clear();
  if (q.loop != nullptr && !q.loop->isRunning()) {
    q.loop.reset();
  }
}

std::size_t queued() { return queue().events.size(); }

std::size_t queuedSoFar() { return queue().queuedSoFar; }

std::size_t fetchedSoFar() { return queue().fetchedSoFar; }

void observeQueue(const QueueObserver* observer) {
  queue().observer = observer;
}

}  // namespace detail

long fetchEvent(long& mp1, long& mp2, Window*& target) {
  detail::deleteDestroyed();
  Queue& q = queue();
  qint64 busyForMs = 0;
  if (q.events.empty()) {
    q.busySinceDry = {};
    q.busySinceQt = {};
  } else {
    const Clock::time_point now = Clock::now();
    busyForMs = busyFor(q.busySinceDry, now);
    // Slots that keep the queue full (two focus handlers sending the focus
    // back and forth) must not shut the window system out: input, an
    // Escape among it, and painting still come in, behind what is queued.
    // A queue that runs dry between held input events (a backlog of
    // clicks) is not kept full: Qt runs, and paints, once that backlog is
    // handed out, as it paints once for a backlog of its own.
    if (busyFor(q.busySinceQt, now) >= detail::kBusyForMs) {
      const detail::QtRunsForTheLoop qt;
      QCoreApplication::processEvents();
      q.busySinceQt = {};
    }
  }
  if (detail::inputHeld()) {
    detail::handOutDueInput(busyForMs);
  }
  if (q.events.empty()) {
    Q_ASSERT(!detail::inputHeld());
    // What Qt has in already is taken in first, without waiting: that
    // needs no wake-up to end it.
    {
      const detail::QtRunsForTheLoop qt;
      QCoreApplication::processEvents();
    }
    if (q.events.empty()) {
      waitForEvent(q);
    }
    q.busySinceQt = {};
  }
  const Event e = q.events.front();
  q.events.pop_front();
  ++q.fetchedSoFar;
  Q_ASSERT(q.fetchedSoFar <= q.queuedSoFar);
  if (q.observer != nullptr) {
    q.observer->fetched(q.fetchedSoFar, e.code, e.mp1, e.mp2, e.target);
  }
  mp1 = e.mp1;
  mp2 = e.mp2;
  target = e.target;
  return e.code;
}

void postEvent(long code) { detail::enqueue(code, 0, 0, nullptr); }

void postEvent(long code, long mp1, long mp2, Window* target) {
  detail::enqueue(code, mp1, mp2, detail::isLive(target) ? target : nullptr);
}

}  // namespace tk
