// The loop under a flood of 100,000 focus changes, queued in bursts of
// every size: each change logged once, in order, numbered without a gap,
// and the run still ends at the next Escape.  Its own test, labelled slow:
// the log grows to megabytes and every entry is written from its whole text.
#include <algorithm>
#include <iterator>
#include <string>

#include "expected_log.h"
#include "tk_test.h"

class TestFlood : public QObject {
  Q_OBJECT

 private slots:
  void floodOfFocusChanges();
};

void TestFlood::floodOfFocusChanges() {
  TestWindow b;
  const long changes = 100000;
  // Bursts of every size, so that the queue holds from one change to
  // thousands when the loop takes them.
  const long bursts[] = {1, 2, 7, 100, 1000, 3};
  std::size_t burst = 0;
  long made = 0;
  Expected expected;
  std::string holder = kLog;

  const bool ended = runLoop(
      b.oEvents, b.known(),
      [&] {
        if (made == changes) {
          return false;
        }
        const long n =
            std::min(bursts[burst++ % std::size(bursts)], changes - made);
        for (long i = 0; i < n; ++i, ++made) {
          const bool first = made % 2 == 0;
          tk::setFocus(first ? b.oSle1 : b.oSle2);
          expected.change(holder, first ? kSle1 : kSle2);
          holder = first ? kSle1 : kSle2;
        }
        return true;
      },
      LoopEnd::TypedEscape);

  COMPARE_LOG(b.oEvents->getData().str(), expected.text);
  QCOMPARE(nOrder, 2 * changes);
  QVERIFY2(ended, "the loop did not end at the Escape after the flood");
}

TK_TEST_MAIN(TestFlood)
#include "test_flood.moc"
