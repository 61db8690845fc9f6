// The event loop and Main: dispatch before any test, Escape, the close
// request, the end asked for while other events wait, and what Main hands
// back at the end.

#include <QCloseEvent>

#include <functional>
#include <vector>

#include "expected_log.h"
#include "tk_test.h"

namespace {

// A control that notes every event dispatched to it.
template <class T>
struct Recording : T {
  Recording(tk::Window* parent, std::vector<long>* seen)
      : T(parent, nullptr, {0, 0}, {300, 200}, ControlPresentation()),
        seen(seen) {
    T::create();
  }
  void dispatch(long code, long mp1, long mp2) override {
    seen->push_back(code);
    T::dispatch(code, mp1, mp2);
  }
  std::vector<long>* seen;
};

// Queues the end of a run for a target, and what comes before it; gives
// the codes of what the loop must dispatch of that.
using QueueEnd = std::function<std::vector<long>(tk::Window* target)>;

// Queues events of the bench's window as a test's row does, and the
// entries they make.
using QueueSome = std::function<void(TestWindow&, Expected&)>;

// As the window system asks for the dialog to close: the native window
// first.
void requestClose(TestWindow& b) {
  QCloseEvent close;
  QCoreApplication::sendEvent(tk::widgetOf(b.oDlg)->windowHandle(), &close);
}

void typeEscape() {
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
}

}  // namespace

Q_DECLARE_METATYPE(QueueEnd)
Q_DECLARE_METATYPE(QueueSome)

class TestLoop : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    drainQueue();
    cLF = "";
    nOrder = 0;
  }
  void endsAfterDispatch_data();
  void endsAfterDispatch();
  void closeRequestEndsTheLoop();
  void endsOnceWithEventsQueued_data();
  void endsOnceWithEventsQueued();
  void mainHandsBackFocusAndAppWindow();
};

void TestLoop::endsAfterDispatch_data() {
  QTest::addColumn<Control>("who");
  QTest::addColumn<QueueEnd>("end");
  QTest::addColumn<QString>("log");

  const QueueEnd escapeKey = [](tk::Window* target) {
    tk::postEvent(tk::ev::Keyboard, tk::key::Escape, 0, target);
    return std::vector<long>{tk::ev::Keyboard};
  };
  const QueueEnd posted27 = [](tk::Window*) {
    tk::postEvent(tk::ev::Escape);
    return std::vector<long>{};
  };
  QTest::newRow("Escape key to the dialog")
      << Control::Dialog << escapeKey << "0001 Dlg       Set  Input";
  QTest::newRow("Escape key to the drawing area")
      << Control::Draw << escapeKey << "0001    Draw   Set  Input";
  QTest::newRow("Escape key to the log view")
      << Control::Log << escapeKey << "0001    MultiLineEd Set  Input";
  QTest::newRow("27 posted without target")
      << Control::Dialog << posted27 << "0001 Dlg       Set  Input";
  QTest::newRow("27 with a target")
      << Control::Log << QueueEnd([](tk::Window* target) {
           tk::postEvent(tk::ev::Escape, 0, 0, target);
           return std::vector<long>{tk::ev::Escape};
         })
      << "0001    MultiLineEd Set  Input";
  // 27 in mp1 is Escape only in a key event: in a press it is the
  // position, 27 pixels from the control's left edge.
  QTest::newRow("presses 27 pixels from the left edge go on to the Escape")
      << Control::Draw << QueueEnd([](tk::Window* target) {
           tk::postEvent(tk::ev::LbDown, 27, 10, target);
           tk::postEvent(tk::ev::RbDown, 27, 27, target);
           tk::postEvent(tk::ev::LbDblClick, 27, 0, target);
           tk::postEvent(tk::ev::KillInputFocus, 27, 27, target);
           tk::postEvent(tk::ev::Keyboard, tk::key::Escape, 0, target);
           return std::vector<long>{tk::ev::LbDown, tk::ev::RbDown,
                                    tk::ev::LbDblClick, tk::ev::KillInputFocus,
                                    tk::ev::Keyboard};
         })
      << "0001    Draw   Set  Input\r\n\r\n0002    Draw   LbDown\r\n\r\n"
         "0003    Draw   RbDown\r\n0004    Draw   Kill Input";
}

// The loop dispatches every event before it looks at it, and ends at an
// Escape key or a 27, whatever came before; what is queued after the end
// is never fetched.
void TestLoop::endsAfterDispatch() {
  QFETCH(Control, who);
  QFETCH(QueueEnd, end);
  QFETCH(QString, log);

  std::vector<long> seen;
  auto* dlg = new Recording<tk::Dialog>(tk::desktop(), &seen);
  auto* area = new Recording<tk::DrawingArea>(dlg, &seen);
  auto* view = new Recording<tk::MultiLineEdit>(dlg, &seen);
  drainQueue();
  tk::Window* target = who == Control::Dialog ? static_cast<tk::Window*>(dlg)
                       : who == Control::Draw ? static_cast<tk::Window*>(area)
                                              : view;

  // Each with 27 in mp1, which in these events is no key code.
  const long unknown = 4242;
  tk::postEvent(unknown, 27, 0, target);
  tk::postEvent(tk::ev::Keyboard, 'a', 27, target);
  tk::postEvent(tk::ev::SetInputFocus, 27, 0, target);
  std::vector<long> dispatched{unknown, tk::ev::Keyboard,
                               tk::ev::SetInputFocus};
  for (const long code : end(target)) {
    dispatched.push_back(code);
  }
  tk::postEvent(tk::ev::LbDown, 0, 0, target);  // after the end: never fetched

  {
    const Watchdog dog("the loop over what was queued");
    EventLoop(view, Sources{});
  }

  QCOMPARE(seen, dispatched);
  QCOMPARE(logText(view), log);
  QCOMPARE(tk::Application::pending(), std::size_t{1});
  dlg->destroy();
}

void TestLoop::closeRequestEndsTheLoop() {
  BenchDialog b;
  QWidget* window = tk::widgetOf(b.oDlg);

  // The close slot does nothing but post 27, without target.
  b.oDlg->close(0, 0, b.oDlg);
  QCOMPARE(tk::Application::pending(), std::size_t{1});
  long mp1 = 0;
  long mp2 = 0;
  tk::Window* target = b.oDlg;
  QCOMPARE(tk::fetchEvent(mp1, mp2, target), tk::ev::Escape);
  QCOMPARE(target, nullptr);

  // Qt's own close is refused: the request goes through the queue.
  QVERIFY(!window->close());
  QVERIFY(window->isVisible());
  QCOMPARE(tk::Application::pending(), std::size_t{1});

  {
    const Watchdog dog("the loop with the close request queued");
    EventLoop(b.oEvents, Sources{});
  }
  // The loop has ended and nothing was logged; the dialog is still there
  // until Main destroys it.
  QCOMPARE(b.oEvents->getData().str(), std::string());
  QVERIFY(window->isVisible());
  QCOMPARE(tk::widgetOf(b.oDlg), window);
}

void TestLoop::endsOnceWithEventsQueued_data() {
  QTest::addColumn<QueueSome>("queue");
  QTest::addColumn<int>("left");
  QTest::newRow("close requested twice")
      << QueueSome([](TestWindow& b, Expected&) {
           requestClose(b);
           requestClose(b);
         })
      << 1;
  QTest::newRow("close requested between focus changes")
      << QueueSome([](TestWindow& b, Expected& expected) {
           // The 27 of the close slot goes behind the changes queued after
           // it.
           tk::setFocus(b.oSle1);
           requestClose(b);
           tk::setFocus(b.oSle2);
           expected.change(kLog, kSle1);
           expected.change(kSle1, kSle2);
         })
      << 0;
  QTest::newRow("Escape with focus changes behind it")
      << QueueSome([](TestWindow& b, Expected& expected) {
           tk::setFocus(b.oSle1);
           typeEscape();
           tk::setFocus(b.oSle2);
           expected.change(kLog, kSle1);
         })
      << 2;
  QTest::newRow("close requested, then Escape")
      << QueueSome([](TestWindow& b, Expected&) {
           requestClose(b);
           typeEscape();
         })
      << 1;
}

// However the end is asked for while other events wait, the loop ends
// once, at the first Escape or 27, with everything before it logged once;
// what is left is dispatched to nobody once the dialog is gone.
void TestLoop::endsOnceWithEventsQueued() {
  QFETCH(QueueSome, queue);
  QFETCH(int, left);
  TestWindow b;
  QWidget* window = tk::widgetOf(b.oDlg);
  Expected expected;
  queue(b, expected);
  QVERIFY(window->isVisible());

  {
    const Watchdog dog("the loop with the end queued");
    EventLoop(b.oEvents, b.known());
  }
  COMPARE_LOG(b.oEvents->getData().str(), expected.text);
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

void TestLoop::mainHandsBackFocusAndAppWindow() {
  EarlierWindow before;
  QTRY_COMPARE(tk::setFocus(), before.edit);
  tk::setAppWindow(before.dlg);

  QVERIFY(runMainUntilEscape());
  QVERIFY(benchWindowGone());
  QTRY_COMPARE(tk::setFocus(), before.edit);
  QCOMPARE(tk::setAppWindow(nullptr), before.dlg);
  before.dlg->destroy();
}

TK_TEST_MAIN(TestLoop)
#include "test_loop.moc"
