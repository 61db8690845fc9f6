// The application event queue: post, fetch, the wait for an event, and the
// fairness that lets Qt's own events in while handlers keep the queue full.
// Held input is handed out here, when the loop is ready for it (input.cpp).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <deque>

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

struct Queue {
  std::deque<Event> events;
  std::size_t queuedSoFar = 0;
  std::size_t fetchedSoFar = 0;
  QEventLoop* waiting = nullptr;  // the loop a fetch is blocked in
  const detail::QueueObserver* observer = nullptr;
  QElapsedTimer sinceQt;   // since Qt last took in the window system's events
  QElapsedTimer sinceDry;  // since a fetch last found the queue empty
};

Queue& queue() {
  static Queue q;
  return q;
}

void push(Queue& q, long code, long mp1, long mp2, Window* target,
          const QEvent* from) {
  q.events.push_back({code, mp1, mp2, target});
  ++q.queuedSoFar;
  if (q.observer != nullptr) {
    q.observer->queued(q.queuedSoFar, code, target, from);
  }
}

}  // namespace

namespace detail {

void enqueue(long code, long mp1, long mp2, Window* target,
             const QEvent* from) {
  Queue& q = queue();
  push(q, code, mp1, mp2, target, from);
  if (q.waiting != nullptr) {
    q.waiting->exit();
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
  if (!q.sinceQt.isValid()) {
    q.sinceQt.start();
    q.sinceDry.start();
  }
  if (q.events.empty()) {
    q.sinceDry.start();
  }
  // Slots that keep the queue full (two focus handlers sending the focus
  // back and forth) must not shut the window system out: input, an Escape
  // among it, and painting still come in, behind what is queued.
  if (!q.events.empty() && q.sinceQt.elapsed() >= detail::kBusyForMs) {
    const detail::QtRunsForTheLoop qt;
    QCoreApplication::processEvents();
    q.sinceQt.start();
  }
  if (detail::inputHeld()) {
    detail::handOutInput(q.sinceDry.elapsed());
  }
  if (q.events.empty()) {
    Q_ASSERT(!detail::inputHeld());
    QEventLoop loop;
    q.waiting = &loop;
    while (q.events.empty()) {
      {
        const detail::QtRunsForTheLoop qt;
        loop.exec();
      }
      if (q.events.empty()) {
        // Only an application-wide quit ends the wait without an event:
        // end the run the way a close request does.
        push(q, ev::Escape, 0, 0, nullptr, nullptr);
      }
    }
    q.waiting = nullptr;
    q.sinceQt.start();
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
