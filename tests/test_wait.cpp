// The fetch's wait for an event: a fetch made while another one waits
// (from a slot that Qt runs during that wait) waits on its own, and the
// outer one still wakes for the next event.
#include "tk_test.h"

class TestWait : public QObject {
  Q_OBJECT

 private slots:
  void fetchInsideAWait();
};

namespace {

long fetchCode() {
  long mp1 = 0;
  long mp2 = 0;
  tk::Window* target = nullptr;
  return tk::fetchEvent(mp1, mp2, target);
}

}  // namespace

void TestWait::fetchInsideAWait() {
  const BenchDialog b;
  const long innerCode = 4001;
  const long outerCode = 4002;
  long inner = 0;
  // Timers with a delay, so that each fetch finds nothing and waits.
  QTimer::singleShot(20, [&] {
    QTimer::singleShot(20, [] { tk::postEvent(innerCode); });
    inner = fetchCode();
    QTimer::singleShot(20, [] { tk::postEvent(outerCode); });
  });
  long outer = 0;
  {
    const Watchdog dog("the outer fetch, once the inner one has its event");
    outer = fetchCode();
    QVERIFY(!dog.fired());
  }
  QCOMPARE(inner, innerCode);
  QCOMPARE(outer, outerCode);
  QCOMPARE(tk::Application::pending(), std::size_t{0});
}

TK_TEST_MAIN(TestWait)
#include "test_wait.moc"
