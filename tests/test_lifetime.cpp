// The lifetime of controls as the loop sees it: controls destroyed while
// their events wait, by a handler, with their parent or holding the focus,
// and a control gone before Main hands the focus back to it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "expected_log.h"
#include "tk_test.h"

namespace {

enum class Gone {
  Posted,
  FocusedBeforeDispatch,
  WithParent,
  ByHandler,
  ByItsOwnHandler,
  ParentByFocusedChild,
  ParentOfFocusedByHandler
};

}  // namespace

Q_DECLARE_METATYPE(Gone)

class TestLifetime : public QObject {
  Q_OBJECT

 private slots:
  void eventsOfDestroyedControls_data();
  void eventsOfDestroyedControls();
  void focusHandedBackToAControlThatIsGone();
  void controlMadeWhereAnotherWas();
  void orderKeptAsTheQueueGrows();
};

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

// A static holding an edit field, on the drawing area.
static std::pair<tk::Static*, tk::SingleLineEdit*> containerWithEdit(Pair& p) {
  auto* box = new tk::Static(p.oDraw, nullptr, {50, 420}, {200, 40},
                             ControlPresentation());
  box->create();
  auto* inner = new tk::SingleLineEdit(box, nullptr, {5, 5}, {150, 20},
                                       ControlPresentation());
  inner->create();
  return {box, inner};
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
      const auto made = containerWithEdit(p);
      tk::Static* box = made.first;
      tk::SingleLineEdit* inner = made.second;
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
      const auto made = containerWithEdit(p);
      tk::Static* box = made.first;
      tk::SingleLineEdit* inner = made.second;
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

  COMPARE_LOG(p.oEvents->getData().str(), expected.text);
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

// A control made where a destroyed one was (the allocator hands the same
// addresses out again) is a control of its own: nothing known of the one
// gone sticks to the addresses.
void TestLifetime::controlMadeWhereAnotherWas() {
  Pair p;
  tk::setFocus(p.b);
  drainQueue();
  tk::Window* const gone = p.b;
  gone->destroy();
  QCOMPARE(tk::widgetOf(gone), nullptr);
  tk::postEvent(tk::ev::Activate, 0, 0, gone);
  const std::vector<QueuedEvent> toNobody = takeQueue();
  QCOMPARE(toNobody.size(), std::size_t{1});
  QCOMPARE(toNobody.front().target, nullptr);

  p.b = p.make({50, 320});
  QVERIFY(tk::widgetOf(p.b) != nullptr);
  tk::setFocus(p.b);
  const std::vector<QueuedEvent> queued = takeQueue();
  QCOMPARE(queued.size(), std::size_t{1});
  QCOMPARE(queued.front().code, tk::ev::SetInputFocus);
  QCOMPARE(queued.front().target, static_cast<tk::Window*>(p.b));
}

// Events come out as they went in, each with its own values, however the
// queue's store wraps round and grows while fetches take from it; a control
// destroyed meanwhile leaves every one of its waiting events without a
// target, and no other event.
void TestLifetime::orderKeptAsTheQueueGrows() {
  Pair p;
  drainQueue();
  std::vector<QueuedEvent> posted;
  std::vector<QueuedEvent> fetched;
  long next = 0;
  const auto post = [&](int n) {
    for (int i = 0; i < n; ++i, ++next) {
      tk::Window* to = next % 3 == 0 ? p.b : p.a;
      tk::postEvent(tk::ev::LbDown, next, -next, to);
      posted.push_back({tk::ev::LbDown, next, -next, to});
    }
  };
  const auto fetch = [&](int n) {
    for (int i = 0; i < n; ++i) {
      QueuedEvent e;
      e.code = tk::fetchEvent(e.mp1, e.mp2, e.target);
      fetched.push_back(e);
    }
  };
  post(40);
  fetch(30);
  post(100);  // full with the oldest in the middle of the store: it grows
  fetch(100);
  post(60);  // round the end of the store again
  QCOMPARE(tk::Application::pending(), std::size_t{70});
  tk::Window* const gone = p.b;
  gone->destroy();
  for (std::size_t i = fetched.size(); i < posted.size(); ++i) {
    if (posted[i].target == gone) {
      posted[i].target = nullptr;
    }
  }
  fetch(70);
  QCOMPARE(tk::Application::pending(), std::size_t{0});
  QCOMPARE(fetched.size(), posted.size());
  for (std::size_t i = 0; i < posted.size(); ++i) {
    QCOMPARE(fetched[i].code, posted[i].code);
    QCOMPARE(fetched[i].mp1, posted[i].mp1);
    QCOMPARE(fetched[i].mp2, posted[i].mp2);
    QCOMPARE(fetched[i].target, posted[i].target);
  }
}

TK_TEST_MAIN(TestLifetime)
#include "test_lifetime.moc"
