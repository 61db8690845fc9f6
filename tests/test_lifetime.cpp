// The loop under load and in awkward moments: a flood of focus changes,
// handlers that move the focus themselves, controls destroyed while their
// events wait, a huge paste into the log, and the ways a run ends with
// events still queued.
#include <QClipboard>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "expected_log.h"
#include "tk_test.h"

namespace {

// The dialog, its log view and two plain edit fields, logged as Sle1 and
// Sle2, whose focus handlers each test sets.
struct Pair : BenchDialog {
  tk::SingleLineEdit* a = make({50, 220});
  tk::SingleLineEdit* b = make({50, 320});
  int depth = 0;
  int deepest = 0;

  Pair() : BenchDialog(NotShown{}) { start(); }
  tk::SingleLineEdit* make(tk::Point at) {
    return makeControl<tk::SingleLineEdit>(oDraw, at, {200, 20},
                                           ControlPresentation());
  }
  Sources known() const { return {nullptr, a, b, nullptr, nullptr}; }
  // A handler that notes how deeply handlers are nested while it runs.
  tk::Slot slot(const std::function<void(tk::Window*)>& body) {
    return [this, body](long, long, tk::Window* self) {
      deepest = std::max(deepest, ++depth);
      body(self);
      --depth;
    };
  }
};

QString hugeText(qsizetype bytes) {
  // Accents, combining marks, CJK, right-to-left scripts, emoji with skin
  // tone, a family joined by ZWJ, a flag, characters outside the BMP.
  const QString mix = QString::fromUtf8(
      "ação ñ ß Tiếng Việt e\u0301 日本語テキスト 中文 한국어 العربية עברית "
      "Ελληνικά Русский \U0001F600 \U0001F44D\U0001F3FD "
      "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 "
      "\U0001F1E7\U0001F1F7 \U0001D11E \U0001D54F\tfim\u00a0.");
  QString text;
  qsizetype size = 0;
  for (int n = 1; size < bytes; ++n) {
    const QString line =
        QString("\nlinha %1: ").arg(n, 6, 10, QChar('0')) + mix;
    text += line;
    size += line.toUtf8().size();
  }
  return text;
}

enum class Handlers { MovesOn, KillTakesBack, BackAndForth, EscapeMidway };
enum class Gone {
  Posted,
  FocusedBeforeDispatch,
  WithParent,
  ByHandler,
  ByItsOwnHandler,
  ParentByFocusedChild,
  ParentOfFocusedByHandler
};
enum class Queued {
  TwoCloses,
  CloseBetweenChanges,
  EscapeFirst,
  CloseThenEscape
};

}  // namespace

Q_DECLARE_METATYPE(Handlers)
Q_DECLARE_METATYPE(Gone)
Q_DECLARE_METATYPE(Queued)

class TestLifetime : public QObject {
  Q_OBJECT

 private slots:
  void focusMovedByHandlers_data();
  void focusMovedByHandlers();
  void eventsOfDestroyedControls_data();
  void eventsOfDestroyedControls();
  void focusHandedBackToAControlThatIsGone();
  void hugePasteIntoTheLog();
  void escapeEndsAnEndlessPingPong();
  void endsOnceWithEventsQueued_data();
  void endsOnceWithEventsQueued();
};

void TestLifetime::focusMovedByHandlers_data() {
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
void TestLifetime::focusMovedByHandlers() {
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

  COMPARE_LOG(p.oEvents->getData(), expected.text);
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

void TestLifetime::eventsOfDestroyedControls_data() {
  QTest::addColumn<Gone>("gone");
  QTest::newRow("posted to a control, then destroyed") << Gone::Posted;
  QTest::newRow("focus given, control destroyed before dispatch")
      << Gone::FocusedBeforeDispatch;
  QTest::newRow("destroyed with its parent") << Gone::WithParent;
  QTest::newRow("destroyed by a handler while its events wait")
      << Gone::ByHandler;
  QTest::newRow("destroyed by its own handler") << Gone::ByItsOwnHandler;
  QTest::newRow(
      "a container destroyed by its child's handler, the child "
      "holding the focus")
      << Gone::ParentByFocusedChild;
  QTest::newRow(
      "a container destroyed by another's handler while its child "
      "holds the focus")
      << Gone::ParentOfFocusedByHandler;
}

// Events still queued for a control that no longer exists come out with
// no target: dispatched to nobody and logged with a blank label.  (The
// sanitizer build turns any use of the freed control into a failure.)
void TestLifetime::eventsOfDestroyedControls() {
  QFETCH(Gone, gone);
  Pair p;
  Expected expected;
  std::vector<std::function<void()>> steps;

  switch (gone) {
    case Gone::Posted:
      steps.emplace_back([&] {
        tk::postEvent(tk::ev::SetInputFocus, 0, 0, p.b);
        tk::postEvent(tk::ev::LbDown, 3, 4, p.b);
        tk::postEvent(tk::ev::Activate, 0, 0, p.b);
        p.b->destroy();
      });
      expected.entry(kNone, "Set  Input");
      expected.entry(kNone, "LbDown");
      break;
    case Gone::FocusedBeforeDispatch:
      // Qt gives the focus to nobody when its holder goes.
      steps.emplace_back([&] {
        tk::setFocus(p.b);
        p.b->destroy();
      });
      expected.entry(kLog, "Kill Input");
      expected.entry(kNone, "Set  Input");
      break;
    case Gone::WithParent: {
      auto* box = new tk::Static(p.oDraw, nullptr, {50, 420}, {200, 40},
                                 ControlPresentation());
      box->create();
      auto* inner = new tk::SingleLineEdit(box, nullptr, {5, 5}, {150, 20},
                                           ControlPresentation());
      inner->create();
      steps.emplace_back([&p, box, inner] {
        tk::setFocus(inner);
        tk::postEvent(tk::ev::RbDown, 1, 1, box);
        tk::postEvent(tk::ev::SetInputFocus, 0, 0, p.a);
        box->destroy();
      });
      expected.entry(kLog, "Kill Input");
      expected.entry(kNone, "Set  Input");
      expected.entry(kNone, "RbDown");
      expected.entry(kSle1, "Set  Input");
      break;
    }
    case Gone::ByHandler:
      // Kill a and set b are queued together; a's kill handler destroys b
      // before its set comes out.
      p.a->killInputFocus = p.slot([&](tk::Window*) { p.b->destroy(); });
      steps.emplace_back([&] { tk::setFocus(p.a); });
      steps.emplace_back([&] { tk::setFocus(p.b); });
      expected.change(kLog, kSle1);
      expected.change(kSle1, kNone);
      break;
    case Gone::ByItsOwnHandler:
      // Nothing may touch the control once its handler has returned.
      p.a->setInputFocus = [](long, long, tk::Window* self) {
        self->destroy();
      };
      steps.emplace_back([&] { tk::setFocus(p.a); });
      expected.change(kLog, kSle1);
      break;
    case Gone::ParentByFocusedChild:
    case Gone::ParentOfFocusedByHandler: {
      // The focus inside the container goes with it, to nobody: no other
      // control gets it until one is given it.
      auto* box = new tk::Static(p.oDraw, nullptr, {50, 420}, {200, 40},
                                 ControlPresentation());
      box->create();
      auto* inner = new tk::SingleLineEdit(box, nullptr, {5, 5}, {150, 20},
                                           ControlPresentation());
      inner->create();
      const std::string innerLabel = "   SingleLineE";
      if (gone == Gone::ParentByFocusedChild) {
        inner->setInputFocus = p.slot([box](tk::Window*) { box->destroy(); });
        steps.emplace_back([inner] { tk::setFocus(inner); });
        expected.change(kLog, innerLabel);
      } else {
        // a's loss is dispatched once inner holds the focus.
        p.a->killInputFocus = p.slot([box](tk::Window*) { box->destroy(); });
        steps.emplace_back([&p] { tk::setFocus(p.a); });
        steps.emplace_back([inner] { tk::setFocus(inner); });
        expected.change(kLog, kSle1);
        expected.change(kSle1, kNone);
      }
      steps.emplace_back([&p] { tk::setFocus(p.b); });
      expected.entry(kSle2, "Set  Input");
      break;
    }
  }

  const bool ended = runLoop(p.oEvents, p.known(), steps, LoopEnd::TypedEscape);

  COMPARE_LOG(p.oEvents->getData(), expected.text);
  QVERIFY2(ended, "the loop did not end at the Escape after the last step");
}

// Main hands the focus back to whoever held it before the run; if that
// control is gone by then, the hand-back only reports.
void TestLifetime::focusHandedBackToAControlThatIsGone() {
  EarlierWindow before;
  QTRY_COMPARE(tk::setFocus(), before.edit);
  tk::setAppWindow(before.dlg);
  tk::Window* const gone = before.edit;

  bool destroyed = false;
  QVERIFY(runMainUntilEscape([&] {
    before.dlg->destroy();
    destroyed = true;
  }));
  QVERIFY(destroyed);
  QVERIFY(benchWindowGone());

  // Handing the focus to a control that is gone changes nothing and
  // queues nothing; it names the holder, here none.
  drainQueue();
  QCOMPARE(tk::setFocus(gone), nullptr);
  QCoreApplication::processEvents();
  QCOMPARE(tk::Application::pending(), std::size_t{0});
  QCOMPARE(QApplication::focusWidget(), nullptr);
  // Nor is the application window handed back to a window that is gone.
  QCOMPARE(tk::setAppWindow(nullptr), nullptr);
}

// 5 MB pasted into the log view stay byte for byte, and the entries after
// them go after them.
// Two handlers that send the focus back and forth for ever keep the queue
// full; an Escape the user types still comes in and ends the run.
void TestLifetime::escapeEndsAnEndlessPingPong() {
  Pair p;
  p.a->setInputFocus = [&p](long, long, tk::Window*) { tk::setFocus(p.b); };
  p.b->setInputFocus = [&p](long, long, tk::Window*) { tk::setFocus(p.a); };
  QTimer escape;
  escape.setSingleShot(true);
  QObject::connect(&escape, &QTimer::timeout, [] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  });
  escape.start(50);
  tk::setFocus(p.a);
  {
    const Watchdog dog("the ping-pong until the Escape");
    EventLoop(p.oEvents, p.known());
  }

  QVERIFY(!escape.isActive());
  // Numbered without a gap, and still going when the Escape came.
  const QStringList lines =
      QString::fromStdString(p.oEvents->getData()).split("\r\n");
  QVERIFY2(lines.size() > 20, qPrintable(QString::number(lines.size())));
  for (int i = 0; i < lines.size(); ++i) {
    QVERIFY2(lines[i].startsWith(QString("%1 ").arg(i + 1, 4, 10, QChar('0'))),
             qPrintable(lines[i]));
  }
}

void TestLifetime::hugePasteIntoTheLog() {
  TestWindow b;
  auto* view = qobject_cast<QPlainTextEdit*>(tk::widgetOf(b.oEvents));
  const QString pasted = hugeText(qsizetype{5} * 1024 * 1024);
  QString pastedCrLf = pasted;
  pastedCrLf.replace("\n", "\r\n");

  Expected expected;
  std::string holder = kLog;
  auto change = [&](tk::Window* to, const std::string& label) {
    tk::setFocus(to);
    expected.change(holder, label);
    holder = label;
  };
  std::string afterPaste;
  std::string beforePaste;
  std::vector<std::function<void()>> steps{
      [&] {
        change(b.oSle1, kSle1);
        change(b.oEvents, kLog);
      },
      [&] {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        beforePaste = expected.text;
        afterPaste = b.oEvents->getData();
        expected.text += pastedCrLf.toStdString();
      }};
  for (int n = 0; n < 50; ++n) {
    steps.emplace_back([&, n] {
      if (n % 2 == 0) {
        change(b.oSle1, kSle1);
      } else {
        change(b.oSle2, kSle2);
      }
    });
  }
  const bool ended = runLoop(b.oEvents, b.known(), steps, LoopEnd::TypedEscape);

  COMPARE_LOG(afterPaste, beforePaste + pastedCrLf.toStdString());
  QCOMPARE(nOrder, long{4 + 100});
  COMPARE_LOG(b.oEvents->getData(), expected.text);
  QVERIFY2(ended, "the loop did not end at the Escape after the last step");
}

void TestLifetime::endsOnceWithEventsQueued_data() {
  QTest::addColumn<Queued>("queued");
  QTest::addColumn<int>("left");
  QTest::newRow("close requested twice") << Queued::TwoCloses << 1;
  QTest::newRow("close requested between focus changes")
      << Queued::CloseBetweenChanges << 0;
  QTest::newRow("Escape with focus changes behind it")
      << Queued::EscapeFirst << 2;
  QTest::newRow("close requested, then Escape") << Queued::CloseThenEscape << 1;
}

// However the end is asked for while other events wait, the loop ends
// once, at the first Escape or 27, with everything before it logged once;
// what is left is dispatched to nobody once the dialog is gone.
void TestLifetime::endsOnceWithEventsQueued() {
  QFETCH(Queued, queued);
  QFETCH(int, left);
  TestWindow b;
  QWidget* window = tk::widgetOf(b.oDlg);
  auto requestClose = [window] {
    // As the window system asks: the native window first.
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
  };
  auto typeEscape = [] {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  };
  Expected expected;
  switch (queued) {
    case Queued::TwoCloses:
      requestClose();
      requestClose();
      break;
    case Queued::CloseBetweenChanges:
      // The 27 of the close slot goes behind the changes queued after it.
      tk::setFocus(b.oSle1);
      requestClose();
      tk::setFocus(b.oSle2);
      expected.change(kLog, kSle1);
      expected.change(kSle1, kSle2);
      break;
    case Queued::EscapeFirst:
      tk::setFocus(b.oSle1);
      typeEscape();
      tk::setFocus(b.oSle2);
      expected.change(kLog, kSle1);
      break;
    case Queued::CloseThenEscape:
      requestClose();
      typeEscape();
      break;
  }
  QVERIFY(window->isVisible());

  {
    const Watchdog dog("the loop with the end queued");
    EventLoop(b.oEvents, b.known());
  }
  COMPARE_LOG(b.oEvents->getData(), expected.text);
  QCOMPARE(nOrder, expected.entries);
  QCOMPARE(tk::Application::pending(), std::size_t(left));

  // As Main ends the run: the dialog goes, the leftovers lose their target.
  b.oDlg->destroy();
  b.oDlg = nullptr;
  long mp1 = 0;
  long mp2 = 0;
  tk::Window* target = nullptr;
  while (tk::Application::pending() > 0) {
    tk::fetchEvent(mp1, mp2, target);
    QCOMPARE(target, nullptr);
  }
}

TK_TEST_MAIN(TestLifetime)
#include "test_lifetime.moc"
