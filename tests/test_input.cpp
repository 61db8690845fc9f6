// The window system's input in step with the loop: keys and clicks that
// come in while the queue holds earlier events reach their widgets after
// those are dispatched and logged, one at a time and in order, each key to
// the control holding the focus by then; Escape in an open popup closes
// only the popup; and an application-wide quit ends a loop that waits.
// The input comes as a window system sends it, through Qt's native window
// of the dialog.
#include <QComboBox>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

#include "expected_log.h"
#include "tk_test.h"

namespace {

QWindow* nativeWindow(tk::Window* control) {
  return tk::widgetOf(control)->window()->windowHandle();
}

void type(QWindow* window, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    QTest::keyClick(window, *c);
  }
}

// Notes whether a popup was shown.
struct PopupShown : QObject {
  PopupShown() { qApp->installEventFilter(this); }
  ~PopupShown() override { qApp->removeEventFilter(this); }
  PopupShown(const PopupShown&) = delete;
  PopupShown& operator=(const PopupShown&) = delete;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->windowType() == Qt::Popup) {
      seen = true;
    }
    return false;
  }
  bool seen = false;
};

// Sends input to the bench's window, as one step of the loop's run;
// `window` is the dialog's native window.
using Send = std::function<void(TestWindow& w, QWindow* window)>;

// Where an Escape goes once a popup is open: the window below it or the
// popup's own.
using EscapeTo = std::function<QWindow*(QWindow* window, QWidget* popup)>;

// Two changes of the input focus to Sle2, queued: two entries to wait.
void queueTwoEntries(TestWindow& w) {
  tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
  tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
}

// The ways a popup of the bench is opened.
void openComboByKey(TestWindow& /*w*/, QWindow* window) {
  QTest::keyClick(window, Qt::Key_Down, Qt::AltModifier);
}
void openComboByClick(TestWindow& /*w*/, QWindow* window) {
  QTest::mouseClick(window, Qt::LeftButton, {}, at::combo_arrow);
}
void openLogMenu(TestWindow& /*w*/, QWindow* window) {
  QTest::mouseClick(window, Qt::RightButton, {}, at::log_mid);
}

}  // namespace

Q_DECLARE_METATYPE(Send)
Q_DECLARE_METATYPE(EscapeTo)

class TestInput : public QObject {
  Q_OBJECT

 private slots:
  void init() { drainQueue(); }
  void handedOutWhenTheQueueRunsDry_data();
  void handedOutWhenTheQueueRunsDry();
  void escapeClosesOnlyThePopup_data();
  void escapeClosesOnlyThePopup();
  void heldInputReachesAnInnerEventLoop();
  void quitEndsAWaitingLoop();
};

void TestInput::handedOutWhenTheQueueRunsDry_data() {
  QTest::addColumn<Control>("from");  // the control holding the focus before
  QTest::addColumn<Send>("send");
  QTest::addColumn<QString>("log");
  QTest::addColumn<QString>("sle1");  // the first edit field's text after

  Expected entries;
  entries.entry(kSle2, "Set  Input");
  entries.entry(kSle2, "Set  Input");
  QTest::newRow("text typed while entries wait lands after them")
      << Control::Log << Send([](TestWindow& w, QWindow* window) {
           queueTwoEntries(w);
           type(window, "ab");
         })
      << QString::fromStdString(entries.text + "ab") << "Sle1 Showing Focus";

  QTest::newRow(
      "the input method's text, sent while entries wait, lands "
      "after them")
      << Control::Log << Send([](TestWindow& w, QWindow*) {
           queueTwoEntries(w);
           // As a platform's input method commits its text: to the focus
           // object.
           QInputMethodEvent commit;
           commit.setCommitString(QString::fromUtf8("ação"));
           QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
         })
      << QString::fromStdString(entries.text) + QString::fromUtf8("ação")
      << "Sle1 Showing Focus";

  Expected toSle1;
  toSle1.change(kLog, kSle1);
  QTest::newRow(
      "a key typed while the push button's click waits goes to "
      "the field the click sends the focus to")
      << Control::Log << Send([](TestWindow& w, QWindow* window) {
           tk::postEvent(tk::ev::Activate, 0, 0, w.oPush);
           type(window, "x");
         })
      << QString::fromStdString(toSle1.text) << "Sle1:setInputFocus()x";

  Expected onToSle2;
  onToSle2.change(label::push, kSle1);
  onToSle2.change(kSle1, kSle2);
  QTest::newRow("Tab after Return on the push button goes on from Sle1")
      << Control::Push << Send([](TestWindow&, QWindow* window) {
           QTest::keyClick(window, Qt::Key_Return);
           QTest::keyClick(window, Qt::Key_Tab);
         })
      << QString::fromStdString(onToSle2.text) << "Sle1:killInputFocus()";
  QTest::newRow("Tab after Space on the push button goes on from Sle1")
      << Control::Push << Send([](TestWindow&, QWindow* window) {
           QTest::keyClick(window, Qt::Key_Space);
           QTest::keyClick(window, Qt::Key_Tab);
         })
      << QString::fromStdString(onToSle2.text) << "Sle1:killInputFocus()";

  Expected clicked;
  clicked.change(kLog, kSle1);
  clicked.entry(kSle1, "LbDown");
  QTest::newRow(
      "text typed right after a click into Sle1 follows the text "
      "its handler writes")
      << Control::Log << Send([](TestWindow&, QWindow* window) {
           // 27 pixels from Sle1's left edge (at x 50): 27 in the press's
           // mp1, where it is no Escape.
           QTest::mouseClick(window, Qt::LeftButton, {},
                             QPoint(50 + 27, at::sle1.y()));
           type(window, "xy");
         })
      << QString::fromStdString(clicked.text) << "Sle1:setInputFocus()xy";

  Expected once;
  once.entry(kSle2, "Set  Input");
  once.entry(label::draw, "LbDown");
  QTest::newRow(
      "a double click held behind an entry is one press and a "
      "double click")
      << Control::Log << Send([](TestWindow& w, QWindow* window) {
           tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
           QTest::mouseDClick(window, Qt::LeftButton, {}, at::draw);
         })
      << QString::fromStdString(once.text) << "Sle1 Showing Focus";

  QTest::newRow(
      "text typed into a window that is gone before it is handed out "
      "goes to the control holding the focus")
      << Control::Log << Send([](TestWindow& w, QWindow*) {
           // As a menu's window that closed and went while its key waited.
           queueTwoEntries(w);
           auto gone = std::make_unique<QWidget>();
           gone->winId();
           type(gone->windowHandle(), "z");
         })
      << QString::fromStdString(entries.text + "z") << "Sle1 Showing Focus";
}

void TestInput::handedOutWhenTheQueueRunsDry() {
  QFETCH(Control, from);
  QFETCH(Send, send);
  QFETCH(QString, log);
  QFETCH(QString, sle1);
  TestWindow w;
  QWindow* window = nativeWindow(w.oDlg);
  if (from != Control::Log) {
    tk::setFocus(w.control(from));
    QVERIFY(runLoop(w.oEvents, w.known()));
    resetLog(w.oEvents);
  }

  const std::vector<std::function<void()>> steps{[&] { send(w, window); }};
  QVERIFY(runLoop(w.oEvents, w.known(), steps));

  QCOMPARE(logText(w.oEvents), log);
  QCOMPARE(QString::fromStdString(w.oSle1->getData()), sle1);
}

void TestInput::escapeClosesOnlyThePopup_data() {
  QTest::addColumn<Control>("from");  // the control holding the focus before
  QTest::addColumn<Send>("open");
  QTest::addColumn<EscapeTo>("to");  // none: the opening typed it at once
  const EscapeTo below = [](QWindow* window, QWidget*) { return window; };
  const EscapeTo popup = [](QWindow*, QWidget* open) {
    return open->windowHandle();
  };
  QTest::newRow(
      "the combo box's list opened by Alt+Down, Escape to the "
      "window below it (as on Wayland)")
      << Control::Combo << Send(openComboByKey) << below;
  QTest::newRow("the same, Escape to the list's window (as on X11)")
      << Control::Combo << Send(openComboByKey) << popup;
  QTest::newRow("the same, Escape typed right after Alt+Down")
      << Control::Combo << Send([](TestWindow& w, QWindow* window) {
           openComboByKey(w, window);
           QTest::keyClick(window, Qt::Key_Escape);
         })
      << EscapeTo();
  QTest::newRow(
      "the list opened by a click on the arrow, Escape to the "
      "window below it")
      << Control::Combo << Send(openComboByClick) << below;
  QTest::newRow("the same, Escape to the list's window")
      << Control::Combo << Send(openComboByClick) << popup;
  QTest::newRow("the log view's context menu, Escape to the window below it")
      << Control::Log << Send(openLogMenu) << below;
  QTest::newRow("the same, Escape to the menu's window")
      << Control::Log << Send(openLogMenu) << popup;
  // The press waits behind an event queued, the Escape behind the press:
  // the menu opens in an event loop of its own while the press is handed
  // out, and the Escape, handed out there, is the menu's, though the log
  // view keeps the focus.
  QTest::newRow(
      "the log view's context menu opened by a click held back, and "
      "Escape typed right after the click")
      << Control::Log << Send([](TestWindow& w, QWindow* window) {
           const long nothingLogged = 4242;
           tk::postEvent(nothingLogged, 0, 0, w.oEvents);
           openLogMenu(w, window);
           QTest::keyClick(window, Qt::Key_Escape);
         })
      << EscapeTo();
}

// The run goes on after the Escape, and the popup is gone.
void TestInput::escapeClosesOnlyThePopup() {
  QFETCH(Control, from);
  QFETCH(Send, open);
  QFETCH(EscapeTo, to);
  TestWindow w;
  QWindow* window = nativeWindow(w.oDlg);
  tk::setFocus(w.control(from));
  const PopupShown shown;
  bool closed = false;
  const std::vector<std::function<void()>> steps{
      [&] { open(w, window); },
      [&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (to && popup != nullptr) {
          QTest::keyClick(to(window, popup), Qt::Key_Escape);
        }
      },
      [&] { closed = QApplication::activePopupWidget() == nullptr; }};
  QVERIFY2(runLoop(w.oEvents, w.known(), steps),
           "the run ended before the steps were done");
  QVERIFY2(shown.seen, "the popup did not open");
  QVERIFY2(closed, "Escape did not close the popup");
}

// A widget that runs an event loop of its own while its press is handed
// out (as a drag does), until a key reaches it.
struct LoopOnPress : QWidget {
  using QWidget::QWidget;
  void mousePressEvent(QMouseEvent* /*event*/) override {
    QEventLoop loop;
    inner = &loop;
    loop.exec();
    inner = nullptr;
  }
  void keyPressEvent(QKeyEvent* event) override {
    typed += event->text();
    if (inner != nullptr) {
      inner->quit();
    }
  }
  QEventLoop* inner = nullptr;
  QString typed;
};

// The input held behind a press whose handling runs an event loop of its
// own reaches that loop; else the loop, and the run with it, never ends.
void TestInput::heldInputReachesAnInnerEventLoop() {
  TestWindow w;
  QWindow* window = nativeWindow(w.oDlg);
  auto* inner = new LoopOnPress(tk::widgetOf(w.oDraw));
  inner->setGeometry(650, 50, 100, 100);
  inner->setFocusPolicy(Qt::ClickFocus);
  inner->show();
  const std::vector<std::function<void()>> steps{[&] {
    const long nothingLogged = 4242;
    tk::postEvent(nothingLogged, 0, 0, w.oEvents);
    QTest::mouseClick(window, Qt::LeftButton, {},
                      QPoint(700, 100));  // on `inner`
    type(window, "xy");
  }};
  QVERIFY(runLoop(w.oEvents, w.known(), steps));
  QCOMPARE(inner->typed, QString("xy"));
  delete inner;
}

// QCoreApplication::exit() while the loop waits for an event ends the run
// as a close request does, and does not leave the loop spinning.
void TestInput::quitEndsAWaitingLoop() {
  TestWindow w;
  QTimer::singleShot(50, [] { QCoreApplication::exit(0); });
  {
    const Watchdog dog("the waiting loop after QCoreApplication::exit()");
    EventLoop(w.oEvents, w.known());
    QVERIFY(!dog.fired());
  }
  QCOMPARE(w.oEvents->getData(), std::string());
  // Until the application's own loop has run, every event loop would end
  // at once: let it run and end.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

TK_TEST_MAIN(TestInput)
#include "test_input.moc"
