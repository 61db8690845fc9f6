// The application event queue: post, fetch, the wait for an event, and the
// fairness that lets Qt's own events in while handlers keep the queue full.
// Held input is handed out here, when the loop is ready for it (input.cpp).
#include <QCoreApplication>
#include <QEventLoop>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <vector>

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

// A moment not yet set.
constexpr qint64 kUnset = std::numeric_limits<qint64>::min();

struct Queue {
  // A ring of the events, `count` of them from `head` on, oldest first;
  // its size, a power of two, grows when a push finds it full.
  std::vector<Event> ring;
  std::size_t head = 0;
  std::size_t count = 0;
  std::size_t queuedSoFar = 0;
  std::size_t fetchedSoFar = 0;
  QEventLoop* waiting = nullptr;     // the loop a fetch waits in, until woken
  std::unique_ptr<QEventLoop> loop;  // the one to wait in, made once
  const detail::QueueObserver* observer = nullptr;
  // When a fetch first found the queue busy since it was last dry; and
  // when, busy on, it lets Qt run next (nowNs()).  kUnset until a fetch
  // finds the queue busy: only such a fetch reads the clock.
  qint64 busySinceDry = kUnset;
  qint64 qtDue = kUnset;
  timespec clockRead{};  // nowNs()'s, here rather than on the stack

  bool empty() const { return count == 0; }
  Event& at(std::size_t i) { return ring[(head + i) & (ring.size() - 1)]; }
};

// At namespace scope, so that reaching it on every event costs no
// initialisation check.
Queue theQueue;

Queue& queue() { return theQueue; }

// Nanoseconds on the monotonic clock, the coarse way where the system has
// one: the busy check reads it on every fetch that finds the queue busy,
// and its 10 ms need no finer grain than the kernel's tick.
qint64 nowNs(Queue& q) {
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &q.clockRead);
  return qint64{q.clockRead.tv_sec} * 1'000'000'000 + q.clockRead.tv_nsec;
#else
  Q_UNUSED(q);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}

constexpr qint64 kBusyForNs = qint64{detail::kBusyForMs} * 1'000'000;

void push(Queue& q, long code, long mp1, long mp2, Window* target,
          const QEvent* from);

// A full ring, twice the size, the events in order from its start.
Q_NEVER_INLINE void pushGrowing(Queue& q, long code, long mp1, long mp2,
                                Window* target, const QEvent* from) {
  std::vector<Event> ring(std::max<std::size_t>(64, 2 * q.ring.size()));
  for (std::size_t i = 0; i < q.count; ++i) {
    ring[i] = q.at(i);
  }
  q.ring = std::move(ring);
  q.head = 0;
  push(q, code, mp1, mp2, target, from);
}

void push(Queue& q, long code, long mp1, long mp2, Window* target,
          const QEvent* from) {
  if (q.count == q.ring.size()) {
    pushGrowing(q, code, mp1, mp2, target, from);
    return;
  }
  q.at(q.count) = {code, mp1, mp2, target};
  ++q.count;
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
  while (q.empty()) {
    q.waiting = loop;
    {
      const detail::QtRunsForTheLoop qt;
      loop->exec();
    }
    q.waiting = outer;
    if (q.empty()) {
      // Only an application-wide quit ends the wait without an event:
      // end the run the way a close request does.
      push(q, ev::Escape, 0, 0, nullptr, nullptr);
    }
  }
}

// Whether a fetch that finds the queue busy must do more than take the
// next event: let Qt run, or hand out held input.  Slots that keep the
// queue full (two focus handlers sending the focus back and forth) must
// not shut the window system out: input, an Escape among it, and painting
// still come in, behind what is queued.
bool busyFetchHasMore(Queue& q) {
  const qint64 now = nowNs(q);
  if (q.busySinceDry == kUnset) {
    q.busySinceDry = now;
  }
  if (q.qtDue == kUnset) {
    q.qtDue = now + kBusyForNs;
  }
  return now >= q.qtDue || detail::inputHeld();
}

// What a fetch does besides taking the next event, out of its quick path:
// lets Qt run when the queue is dry or has been busy for long, hands out
// held input, and waits for an event when there is none.
Q_NEVER_INLINE void refill(Queue& q) {
  qint64 busyForMs = 0;
  if (q.empty()) {
    q.busySinceDry = kUnset;
    q.qtDue = kUnset;
  } else {
    const qint64 now = nowNs(q);
    busyForMs = (now - q.busySinceDry) / 1'000'000;
    // A queue that runs dry between held input events (a backlog of
    // clicks) is not kept full: Qt runs, and paints, once that backlog is
    // handed out, as it paints once for a backlog of its own.
    if (now >= q.qtDue) {
      const detail::QtRunsForTheLoop qt;
      QCoreApplication::processEvents();
      q.qtDue = kUnset;
    }
  }
  if (detail::inputHeld()) {
    detail::handOutDueInput(busyForMs);
  }
  if (q.empty()) {
    Q_ASSERT(!detail::inputHeld());
    // What Qt has in already is taken in first, without waiting: that
    // needs no wake-up to end it.
    {
      const detail::QtRunsForTheLoop qt;
      QCoreApplication::processEvents();
    }
    if (q.empty()) {
      waitForEvent(q);
    }
    q.qtDue = kUnset;
  }
}

// Tells the observer of a fetch, out of the quick path.
Q_NEVER_INLINE void tellFetched(const Queue& q, long code, long mp1, long mp2,
                                const Window* target) {
  q.observer->fetched(q.fetchedSoFar, code, mp1, mp2, target);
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
  Queue& q = queue();
  for (std::size_t i = 0; i < q.count; ++i) {
    if (q.at(i).target == window) {
      q.at(i).target = nullptr;
    }
  }
}

void clearQueue() {
  Queue& q = queue();
  q.fetchedSoFar += q.count;
  q.count = 0;
  q.head = 0;
  if (q.loop != nullptr && !q.loop->isRunning()) {
    q.loop.reset();
  }
}

std::size_t queued() { return queue().count; }

std::size_t queuedSoFar() { return queue().queuedSoFar; }

std::size_t fetchedSoFar() { return queue().fetchedSoFar; }

void observeQueue(const QueueObserver* observer) {
  queue().observer = observer;
}

}  // namespace detail

long fetchEvent(long& mp1, long& mp2, Window*& target) {
  detail::deleteDestroyed();
  Queue& q = queue();
  if (q.empty() || busyFetchHasMore(q)) {
    refill(q);
  }
  const Event& e = q.at(0);
  const long code = e.code;
  mp1 = e.mp1;
  mp2 = e.mp2;
  target = e.target;
  q.head = (q.head + 1) & (q.ring.size() - 1);
  --q.count;
  ++q.fetchedSoFar;
  Q_ASSERT(q.fetchedSoFar <= q.queuedSoFar);
  if (q.observer != nullptr) {
    tellFetched(q, code, mp1, mp2, target);
  }
  return code;
}

void postEvent(long code) { detail::enqueue(code, 0, 0, nullptr); }

void postEvent(long code, long mp1, long mp2, Window* target) {
  detail::enqueue(code, mp1, mp2, detail::isLive(target) ? target : nullptr);
}

}  // namespace tk
