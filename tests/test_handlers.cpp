// Focus handlers that move the focus themselves: each change they make
// queued behind what is there and logged in order, never one handler
// inside another, and a pair that keeps at it for ever still ended by an
// Escape.
#include <QTimer>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "expected_log.h"
#include "tk_test.h"

namespace {

// Sets the pair's focus handlers, counting in `moved` the focus changes
// they make, and the entries they must log; gives the steps that set them
// off.
using SetHandlers = std::function<std::vector<std::function<void()>>(
    Pair& p, long& moved, Expected& expected)>;

// The hand-overs of a ping-pong that stops by itself, and the one at which
// an Escape may be typed.
constexpr long kHandOvers = 500;
constexpr long kEscapeAt = 250;

// Two set handlers that send the focus to each other kHandOvers times;
// with `escape`, typing an Escape at hand-over kEscapeAt.
SetHandlers pingPong(bool escape) {
  return [escape](Pair& p, long& moved, Expected& expected) {
    auto handler = p.slot([&p, &moved, escape](tk::Window* self) {
      if (moved == kHandOvers) {
        return;
      }
      ++moved;
      tk::setFocus(self == p.a ? static_cast<tk::Window*>(p.b) : p.a);
      if (escape && moved == kEscapeAt) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      }
    });
    p.a->setInputFocus = handler;
    p.b->setInputFocus = handler;
    expected.change(kLog, kSle1);
    const long logged = escape ? kEscapeAt : kHandOvers;
    for (long n = 0; n < logged; ++n) {
      expected.change(n % 2 == 0 ? kSle1 : kSle2, n % 2 == 0 ? kSle2 : kSle1);
    }
    return std::vector<std::function<void()>>{[&p] { tk::setFocus(p.a); }};
  };
}

// Where an Escape is typed into the bench's dialog.
using SendEscape = std::function<void(tk::Window* dialog)>;

}  // namespace

Q_DECLARE_METATYPE(SetHandlers)
Q_DECLARE_METATYPE(SendEscape)

class TestHandlers : public QObject {
  Q_OBJECT

 private slots:
  void focusMovedByHandlers_data();
  void focusMovedByHandlers();
  void escapeEndsAnEndlessPingPong_data();
  void escapeEndsAnEndlessPingPong();
};

void TestHandlers::focusMovedByHandlers_data() {
  QTest::addColumn<SetHandlers>("handlers");
  QTest::addColumn<long>("moved");    // the changes the handlers made
  QTest::addColumn<bool>("escaped");  // whether a handler typed Escape
  QTest::addColumn<int>("left");      // events queued after the end
  QTest::newRow("a set handler moves the focus on")
      << SetHandlers([](Pair& p, long& moved, Expected& expected) {
           p.a->setInputFocus = p.slot([&p, &moved](tk::Window*) {
             if (moved++ == 0) {
               tk::setFocus(p.b);
             }
           });
           expected.change(kLog, kSle1);
           expected.change(kSle1, kSle2);
           return std::vector<std::function<void()>>{
               [&p] { tk::setFocus(p.a); }};
         })
      << 1L << false << 0;
  QTest::newRow("a kill handler takes it back")
      << SetHandlers([](Pair& p, long& moved, Expected& expected) {
           p.a->killInputFocus = p.slot([&p, &moved](tk::Window*) {
             if (moved++ == 0) {
               tk::setFocus(p.a);
             }
           });
           expected.change(kLog, kSle1);
           expected.change(kSle1, kSle2);
           expected.change(kSle2, kSle1);
           return std::vector<std::function<void()>>{
               [&p] { tk::setFocus(p.a); }, [&p] { tk::setFocus(p.b); }};
         })
      << 1L << false << 0;
  QTest::newRow("two set handlers send it back and forth")
      << pingPong(false) << kHandOvers << false << 0;
  // The loop ends at the typed Escape, with the next hand-over queued
  // behind it and never dispatched.
  QTest::newRow("Escape typed while the two keep at it")
      << pingPong(true) << kEscapeAt + 1 << true << 2;
}

// A focus change made in a handler is queued behind what is already
// there and logged in order; handlers never run inside one another.
void TestHandlers::focusMovedByHandlers() {
  QFETCH(SetHandlers, handlers);
  QFETCH(long, moved);
  QFETCH(bool, escaped);
  QFETCH(int, left);
  Pair p;
  long changes = 0;
  Expected expected;
  const std::vector<std::function<void()>> steps =
      handlers(p, changes, expected);
  const bool ended = runLoop(p.oEvents, p.known(), steps, LoopEnd::TypedEscape);

  COMPARE_LOG(p.oEvents->getData().str(), expected.text);
  QCOMPARE(p.deepest, 1);
  QCOMPARE(changes, moved);
  QCOMPARE(tk::Application::pending(), std::size_t(left));
  QVERIFY2(ended != escaped,
           escaped ? "the loop did not end at the handler's Escape"
                   : "the loop did not end at the Escape after "
                     "the last step");
  drainQueue();
}

void TestHandlers::escapeEndsAnEndlessPingPong_data() {
  QTest::addColumn<SendEscape>("escape");
  QTest::newRow("Escape sent to the widget holding the focus")
      << SendEscape([](tk::Window*) {
           QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
         });
  QTest::newRow("Escape sent to the native window, as the window system does")
      << SendEscape([](tk::Window* dialog) {
           QTest::keyClick(tk::widgetOf(dialog)->windowHandle(),
                           Qt::Key_Escape);
         });
}

// Two handlers that send the focus back and forth for ever keep the queue
// full; Qt's own events still come in between, and an Escape then ends the
// run.
void TestHandlers::escapeEndsAnEndlessPingPong() {
  QFETCH(SendEscape, escape);
  Pair p;
  p.a->setInputFocus = [&p](long, long, tk::Window*) { tk::setFocus(p.b); };
  p.b->setInputFocus = [&p](long, long, tk::Window*) { tk::setFocus(p.a); };
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] { escape(p.oDlg); });
  timer.start(50);
  tk::setFocus(p.a);
  {
    const Watchdog dog("the ping-pong until the Escape");
    EventLoop(p.oEvents, p.known());
    QVERIFY(!dog.fired());
  }

  QVERIFY(!timer.isActive());
  // Numbered without a gap, and still going when the Escape came.
  const QStringList lines = logText(p.oEvents).split("\r\n");
  QVERIFY2(lines.size() > 20, qPrintable(QString::number(lines.size())));
  for (int i = 0; i < lines.size(); ++i) {
    QVERIFY2(lines[i].startsWith(QString("%1 ").arg(i + 1, 4, 10, QChar('0'))),
             qPrintable(lines[i]));
  }
  p.a->setInputFocus = nullptr;
  p.b->setInputFocus = nullptr;
  drainQueue();
}

TK_TEST_MAIN(TestHandlers)
#include "test_handlers.moc"
