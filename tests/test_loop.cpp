// The event loop and Main: dispatch before any test, Escape, the close
// request, the end asked for while other events wait, and what Main hands
// back at the end.

#include <QCloseEvent>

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

enum class End { EscapeKey, Posted27, Targeted27 };
enum class Queued {
  TwoCloses,
  CloseBetweenChanges,
  EscapeFirst,
  CloseThenEscape
};

}  // namespace

Q_DECLARE_METATYPE(End)
Q_DECLARE_METATYPE(Queued)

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
  QTest::addColumn<End>("end");
  QTest::addColumn<QString>("entry");

  QTest::newRow("Escape key to the dialog")
      << Control::Dialog << End::EscapeKey << "0001 Dlg       Set  Input";
  QTest::newRow("Escape key to the drawing area")
      << Control::Draw << End::EscapeKey << "0001    Draw   Set  Input";
  QTest::newRow("Escape key to the log view")
      << Control::Log << End::EscapeKey << "0001    MultiLineEd Set  Input";
  QTest::newRow("27 posted without target")
      << Control::Dialog << End::Posted27 << "0001 Dlg       Set  Input";
  QTest::newRow("27 with a target")
      << Control::Log << End::Targeted27 << "0001    MultiLineEd Set  Input";
}

void TestLoop::endsAfterDispatch() {
  QFETCH(Control, who);
  QFETCH(End, end);
  QFETCH(QString, entry);

  std::vector<long> seen;
  auto* dlg = new Recording<tk::Dialog>(tk::desktop(), &seen);
  auto* area = new Recording<tk::DrawingArea>(dlg, &seen);
  auto* log = new Recording<tk::MultiLineEdit>(dlg, &seen);
  drainQueue();
  tk::Window* target = who == Control::Dialog ? static_cast<tk::Window*>(dlg)
                       : who == Control::Draw ? static_cast<tk::Window*>(area)
                                              : log;

  const long unknown = 4242;
  tk::postEvent(unknown, 0, 0, target);
  tk::postEvent(tk::ev::Keyboard, 'a', 0, target);
  tk::postEvent(tk::ev::SetInputFocus, 0, 0, target);
  std::vector<long> dispatched{unknown, tk::ev::Keyboard,
                               tk::ev::SetInputFocus};
  switch (end) {
    case End::EscapeKey:
      tk::postEvent(tk::ev::Keyboard, tk::key::Escape, 0, target);
      dispatched.push_back(tk::ev::Keyboard);
      break;
    case End::Posted27:
      tk::postEvent(tk::ev::Escape);
      break;
    case End::Targeted27:
      tk::postEvent(tk::ev::Escape, 0, 0, target);
      dispatched.push_back(tk::ev::Escape);
      break;
  }
  tk::postEvent(tk::ev::LbDown, 0, 0, target);  // after the end: never fetched

  {
    const Watchdog dog("the loop over what was queued");
    EventLoop(log, Sources{});
  }

  QCOMPARE(seen, dispatched);
  QCOMPARE(logText(log), entry);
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
void TestLoop::endsOnceWithEventsQueued() {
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
