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

enum class Handlers { MovesOn, KillTakesBack, BackAndForth, EscapeMidway };

// Where an Escape is typed into the bench's dialog.
using SendEscape = std::function<void(tk::Window* dialog)>;

}  // namespace

Q_DECLARE_METATYPE(Handlers)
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
  QTest::addColumn<Handlers>("handlers");
  QTest::newRow("a set handler moves the focus on") << Handlers::MovesOn;
  QTest::newRow("a kill handler takes it back") << Handlers::KillTakesBack;
  QTest::newRow("two set handlers send it back and forth")
      << Handlers::BackAndForth;
  QTest::newRow("Escape typed while the two keep at it")
      << Handlers::EscapeMidway;
}

// A focus change made in a handler is queued behind what is already
// there and logged in order; handlers never run inside one another.
void TestHandlers::focusMovedByHandlers() {
  QFETCH(Handlers, handlers);
  Pair p;
  const long handOvers = 500;
  const long escapeAt = 250;
  long moved = 0;
  Expected expected;

  auto other = [&p](tk::Window* self) -> tk::Window* {
    return self == p.a ? static_cast<tk::Window*>(p.b) : p.a;
  };
  switch (handlers) {
    case Handlers::MovesOn:
      p.a->setInputFocus = p.slot([&](tk::Window*) {
        if (moved++ == 0) {
          tk::setFocus(p.b);
        }
      });
      expected.change(kLog, kSle1);
      expected.change(kSle1, kSle2);
      break;
    case Handlers::KillTakesBack:
      p.a->killInputFocus = p.slot([&](tk::Window*) {
        if (moved++ == 0) {
          tk::setFocus(p.a);
        }
      });
      expected.change(kLog, kSle1);
      expected.change(kSle1, kSle2);
      expected.change(kSle2, kSle1);
      break;
    case Handlers::BackAndForth:
    case Handlers::EscapeMidway: {
      const bool typesEscape = handlers == Handlers::EscapeMidway;
      auto pingPong = p.slot([&, typesEscape](tk::Window* self) {
        if (moved == handOvers) {
          return;
        }
        ++moved;
        tk::setFocus(other(self));
        if (typesEscape && moved == escapeAt) {
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
      });
      p.a->setInputFocus = pingPong;
      p.b->setInputFocus = pingPong;
      expected.change(kLog, kSle1);
      const long logged = typesEscape ? escapeAt : handOvers;
      for (long n = 0; n < logged; ++n) {
        expected.change(n % 2 == 0 ? kSle1 : kSle2, n % 2 == 0 ? kSle2 : kSle1);
      }
      break;
    }
  }

  std::vector<std::function<void()>> steps{[&] { tk::setFocus(p.a); }};
  if (handlers == Handlers::KillTakesBack) {
    steps.emplace_back([&] { tk::setFocus(p.b); });
  }
  const bool ended = runLoop(p.oEvents, p.known(), steps, LoopEnd::TypedEscape);

  COMPARE_LOG(p.oEvents->getData().str(), expected.text);
  QCOMPARE(p.deepest, 1);
  if (handlers == Handlers::EscapeMidway) {
    // The loop ended at the typed Escape, with the next hand-over queued
    // behind it and never dispatched.
    QVERIFY(!ended);
    QCOMPARE(moved, escapeAt + 1);
    QCOMPARE(tk::Application::pending(), std::size_t{2});
  } else {
    QVERIFY2(ended, "the loop did not end at the Escape after the last step");
    QCOMPARE(tk::Application::pending(), std::size_t{0});
  }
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
