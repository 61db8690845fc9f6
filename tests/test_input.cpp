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

const std::string kPush = "       Push   ";
const std::string kDraw = "   Draw  ";

QWindow* nativeWindow(tk::Window* control) {
  return tk::widgetOf(control)->window()->windowHandle();
}

// A point of a control in its native window's coordinates; by default
// its centre.
QPoint inWindow(tk::Window* control, QPoint at = {-1, -1}) {
  QWidget* w = tk::widgetOf(control);
  return w->mapTo(w->window(), at.x() < 0 ? w->rect().center() : at);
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

enum class Burst {
  TextWhileEntriesWait,
  InputMethodTextWhileEntriesWait,
  TextWhileTheButtonsClickWaits,
  ReturnThenTab,
  SpaceThenTab,
  ClickThenText,
  DoubleClickWhileAnEntryWaits,
  TextIntoAWindowGoneSince,
};
enum class Popup { ComboByKey, ComboByClick, LogMenu };
enum class EscapeTo { WindowBelow, PopupWindow, AtOnce };

}  // namespace

Q_DECLARE_METATYPE(Burst)
Q_DECLARE_METATYPE(Popup)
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
  QTest::addColumn<Burst>("burst");
  QTest::addColumn<QString>("log");
  QTest::addColumn<QString>("sle1");  // the first edit field's text after

  Expected entries;
  entries.entry(kSle2, "Set  Input");
  entries.entry(kSle2, "Set  Input");
  QTest::newRow("text typed while entries wait lands after them")
      << Burst::TextWhileEntriesWait
      << QString::fromStdString(entries.text + "ab") << "Sle1 Showing Focus";

  QTest::newRow(
      "the input method's text, sent while entries wait, lands "
      "after them")
      << Burst::InputMethodTextWhileEntriesWait
      << QString::fromStdString(entries.text) + QString::fromUtf8("ação")
      << "Sle1 Showing Focus";

  Expected toSle1;
  toSle1.change(kLog, kSle1);
  QTest::newRow(
      "a key typed while the push button's click waits goes to "
      "the field the click sends the focus to")
      << Burst::TextWhileTheButtonsClickWaits
      << QString::fromStdString(toSle1.text) << "Sle1:setInputFocus()x";

  Expected onToSle2;
  onToSle2.change(kPush, kSle1);
  onToSle2.change(kSle1, kSle2);
  QTest::newRow("Tab after Return on the push button goes on from Sle1")
      << Burst::ReturnThenTab << QString::fromStdString(onToSle2.text)
      << "Sle1:killInputFocus()";
  QTest::newRow("Tab after Space on the push button goes on from Sle1")
      << Burst::SpaceThenTab << QString::fromStdString(onToSle2.text)
      << "Sle1:killInputFocus()";

  Expected clicked;
  clicked.change(kLog, kSle1);
  clicked.entry(kSle1, "LbDown");
  QTest::newRow(
      "text typed right after a click into Sle1 follows the text "
      "its handler writes")
      << Burst::ClickThenText << QString::fromStdString(clicked.text)
      << "Sle1:setInputFocus()xy";

  Expected once;
  once.entry(kSle2, "Set  Input");
  once.entry(kDraw, "LbDown");
  QTest::newRow(
      "a double click held behind an entry is one press and a "
      "double click")
      << Burst::DoubleClickWhileAnEntryWaits
      << QString::fromStdString(once.text) << "Sle1 Showing Focus";

  QTest::newRow(
      "text typed into a window that is gone before it is handed out "
      "goes to the control holding the focus")
      << Burst::TextIntoAWindowGoneSince
      << QString::fromStdString(entries.text + "z") << "Sle1 Showing Focus";
}

void TestInput::handedOutWhenTheQueueRunsDry() {
  QFETCH(Burst, burst);
  QFETCH(QString, log);
  QFETCH(QString, sle1);
  TestWindow w;
  QWindow* window = nativeWindow(w.oDlg);
  if (burst == Burst::ReturnThenTab || burst == Burst::SpaceThenTab) {
    tk::setFocus(w.oPush);
    QVERIFY(runLoop(w.oEvents, w.known()));
    resetLog(w.oEvents);
  }

  const std::vector<std::function<void()>> steps{[&] {
    switch (burst) {
      case Burst::TextWhileEntriesWait:
        tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
        tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
        type(window, "ab");
        break;
      case Burst::InputMethodTextWhileEntriesWait: {
        tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
        tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
        // As a platform's input method commits its text: to the focus
        // object.
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8("ação"));
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
        break;
      }
      case Burst::TextWhileTheButtonsClickWaits:
        tk::postEvent(tk::ev::Activate, 0, 0, w.oPush);
        type(window, "x");
        break;
      case Burst::ReturnThenTab:
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window, Qt::Key_Tab);
        break;
      case Burst::SpaceThenTab:
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Tab);
        break;
      case Burst::ClickThenText:
        QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(w.oSle1));
        type(window, "xy");
        break;
      case Burst::DoubleClickWhileAnEntryWaits:
        tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
        QTest::mouseDClick(window, Qt::LeftButton, {},
                           inWindow(w.oDraw, {20, 580}));
        break;
      case Burst::TextIntoAWindowGoneSince: {
        // As a menu's window that closed and went while its key waited.
        tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
        tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
        auto gone = std::make_unique<QWidget>();
        gone->winId();
        type(gone->windowHandle(), "z");
        break;
      }
    }
  }};
  QVERIFY(runLoop(w.oEvents, w.known(), steps));

  QCOMPARE(logText(w.oEvents), log);
  QCOMPARE(QString::fromStdString(w.oSle1->getData()), sle1);
}

void TestInput::escapeClosesOnlyThePopup_data() {
  QTest::addColumn<Popup>("popup");
  QTest::addColumn<EscapeTo>("to");
  QTest::newRow(
      "the combo box's list opened by Alt+Down, Escape to the "
      "window below it (as on Wayland)")
      << Popup::ComboByKey << EscapeTo::WindowBelow;
  QTest::newRow("the same, Escape to the list's window (as on X11)")
      << Popup::ComboByKey << EscapeTo::PopupWindow;
  QTest::newRow("the same, Escape typed right after Alt+Down")
      << Popup::ComboByKey << EscapeTo::AtOnce;
  QTest::newRow(
      "the list opened by a click on the arrow, Escape to the "
      "window below it")
      << Popup::ComboByClick << EscapeTo::WindowBelow;
  QTest::newRow("the same, Escape to the list's window")
      << Popup::ComboByClick << EscapeTo::PopupWindow;
  QTest::newRow("the log view's context menu, Escape to the window below it")
      << Popup::LogMenu << EscapeTo::WindowBelow;
  QTest::newRow("the same, Escape to the menu's window")
      << Popup::LogMenu << EscapeTo::PopupWindow;
}

// The run goes on after the Escape, and the popup is gone.
void TestInput::escapeClosesOnlyThePopup() {
  QFETCH(Popup, popup);
  QFETCH(EscapeTo, to);
  TestWindow w;
  QWindow* window = nativeWindow(w.oDlg);
  if (popup != Popup::LogMenu) {
    tk::setFocus(w.oCombo);
  }
  const PopupShown shown;
  bool closed = false;
  auto escape = [&](QWindow* at) { QTest::keyClick(at, Qt::Key_Escape); };
  const std::vector<std::function<void()>> steps{
      [&] {
        auto* combo = qobject_cast<QComboBox*>(tk::widgetOf(w.oCombo));
        switch (popup) {
          case Popup::ComboByKey:
            QTest::keyClick(window, Qt::Key_Down, Qt::AltModifier);
            break;
          case Popup::ComboByClick:
            QTest::mouseClick(
                window, Qt::LeftButton, {},
                inWindow(w.oCombo, {combo->width() - 6, combo->height() / 2}));
            break;
          case Popup::LogMenu:
            QTest::mouseClick(window, Qt::RightButton, {},
                              inWindow(w.oEvents, {40, 40}));
            break;
        }
        if (to == EscapeTo::AtOnce) {
          escape(window);
        }
      },
      [&] {
        QWidget* open = QApplication::activePopupWidget();
        if (to != EscapeTo::AtOnce && open != nullptr) {
          escape(to == EscapeTo::PopupWindow ? open->windowHandle() : window);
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
                      inWindow(w.oDraw, {700, 100}));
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
