// How Qt's deliveries become queue events: once per native occurrence,
// addressed to the control, in Qt's order; popups keep their own input.
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <functional>

#include "tk_test.h"

namespace {

// An event as "code target-class", so that a failure shows the sequence;
// a press with its position in the control, "code target-class at x,y".
QString queued(long code, const QString& targetClass) {
  return QString("%1 %2").arg(code).arg(targetClass);
}
QString pressed(long code, const QString& targetClass, QPoint at) {
  return queued(code, targetClass) +
         QString(" at %1,%2").arg(at.x()).arg(at.y());
}

bool isPress(long code) {
  return code == tk::ev::LbDown || code == tk::ev::RbDown ||
         code == tk::ev::LbDblClick || code == tk::ev::RbDblClick;
}

// The queue, fetched and dropped.
QStringList takeQueued() {
  QStringList out;
  for (const QueuedEvent& e : takeQueue()) {
    const QString target = e.target != nullptr
                               ? QString::fromStdString(e.target->className())
                               : QString("none");
    out.append(isPress(e.code)
                   ? pressed(e.code, target, QPoint(int(e.mp1), int(e.mp2)))
                   : queued(e.code, target));
  }
  return out;
}

// The bench's dialog with a static and an edit field besides its log view.
struct Bench : BenchDialog {
  tk::Static* stat = makeControl<tk::Static>(oDraw, {20, 20}, {150, 24},
                                             ControlPresentation());
  tk::SingleLineEdit* edit = makeControl<tk::SingleLineEdit>(
      oDraw, {20, 80}, {150, 24}, ControlPresentation());

  Bench() : BenchDialog(NotShown{}) { start(); }
};

// What a test does in the bench's window.
using Act = std::function<void(Bench&)>;

// How the combo box's list is opened.
enum class Opened { ByClick, ByKey };

}  // namespace

Q_DECLARE_METATYPE(Opened)
Q_DECLARE_METATYPE(Act)

class TestCapture : public QObject {
  Q_OBJECT

 private slots:
  void queuedOncePerOccurrence_data();
  void queuedOncePerOccurrence();
  void popupKeepsItsKeys();
  void comboListTakesTheFocusOnce_data();
  void comboListTakesTheFocusOnce();
  void setFocusReportsPrevious();
  void classNames_data();
  void classNames();
};

void TestCapture::queuedOncePerOccurrence_data() {
  QTest::addColumn<Act>("act");
  QTest::addColumn<QStringList>("queue");
  QTest::newRow("a press on a label is the label's, once")
      << Act([](Bench& b) {
           // A label ignores presses, and Qt hands them on to the drawing
           // area.
           QTest::mousePress(tk::widgetOf(b.stat), Qt::LeftButton, {}, {5, 5});
           QTest::mouseRelease(tk::widgetOf(b.stat), Qt::LeftButton, {},
                               {5, 5});
         })
      << QStringList{queued(tk::ev::KillInputFocus, "MultiLineEdit"),
                     queued(tk::ev::SetInputFocus, "Static"),
                     pressed(tk::ev::LbDown, "Static", {5, 5})};
  // The viewport stands inside the log view's frame: a press on it is the
  // log view's, at the point of the log view's own.
  QTest::newRow("a press inside a control's viewport is the control's")
      << Act([](Bench& b) {
           QPlainTextEdit* view = logEdit(b.oEvents);
           view->setContextMenuPolicy(Qt::NoContextMenu);
           QTest::mouseClick(view->viewport(), Qt::RightButton, {},
                             view->viewport()->mapFrom(view, QPoint(27, 30)));
           QTest::mouseClick(tk::widgetOf(b.oDraw), Qt::LeftButton, {},
                             {250, 500});
         })
      << QStringList{pressed(tk::ev::RbDown, "MultiLineEdit", {27, 30}),
                     pressed(tk::ev::LbDown, "DrawingArea", {250, 500})};
  // The scroll bar is a widget of the log view's own, beside the viewport.
  QTest::newRow("a press on the log view's scroll bar is the log view's")
      << Act([](Bench& b) {
           QPlainTextEdit* view = logEdit(b.oEvents);
           QWidget* bar = view->verticalScrollBar();
           const QPoint at(view->width() - 5, 30);
           QCOMPARE(view->childAt(at), bar);
           QTest::mouseClick(bar, Qt::LeftButton, {}, bar->mapFrom(view, at));
         })
      << QStringList{pressed(tk::ev::LbDown, "MultiLineEdit", {295, 30})};
  QTest::newRow("the focus moves before the press reaches the control")
      << Act([](Bench& b) {
           QTest::mouseClick(tk::widgetOf(b.edit), Qt::LeftButton, {}, {5, 5});
         })
      << QStringList{queued(tk::ev::KillInputFocus, "MultiLineEdit"),
                     queued(tk::ev::SetInputFocus, "SingleLineEdit"),
                     pressed(tk::ev::LbDown, "SingleLineEdit", {5, 5})};
  QTest::newRow("the second press of a double click is a double click")
      << Act([](Bench& b) {
           QTest::mouseClick(tk::widgetOf(b.oDraw), Qt::LeftButton, {},
                             {250, 500});
           QTest::mouseDClick(tk::widgetOf(b.oDraw), Qt::LeftButton, {},
                              {250, 500});
         })
      << QStringList{pressed(tk::ev::LbDown, "DrawingArea", {250, 500}),
                     pressed(tk::ev::LbDblClick, "DrawingArea", {250, 500})};
  QTest::newRow("a close asked of the native window is one request")
      << Act([](Bench& b) {
           // As the window system asks: first the native window, then the
           // widget.
           QCloseEvent close;
           QCoreApplication::sendEvent(tk::widgetOf(b.oDlg)->windowHandle(),
                                       &close);
           QVERIFY(!close.isAccepted());
           QVERIFY(tk::widgetOf(b.oDlg)->isVisible());
         })
      << QStringList{queued(tk::ev::Close, "Dialog")};
  QTest::newRow("another window activated and back: one change per window")
      << Act([](Bench& b) {
           tk::setFocus(b.edit);
           drainQueue();
           QWidget other;
           other.resize(100, 100);
           other.show();
           other.activateWindow();
           QVERIFY(QTest::qWaitForWindowActive(&other));
           QWidget* bench = tk::widgetOf(b.oDlg);
           bench->activateWindow();
           QVERIFY(QTest::qWaitForWindowActive(bench));
         })
      << QStringList{queued(tk::ev::KillDisplayFocus, "Dialog"),
                     queued(tk::ev::KillDisplayFocus, "SingleLineEdit"),
                     queued(tk::ev::KillInputFocus, "SingleLineEdit"),
                     queued(tk::ev::SetDisplayFocus, "Dialog"),
                     queued(tk::ev::SetDisplayFocus, "SingleLineEdit"),
                     queued(tk::ev::SetInputFocus, "SingleLineEdit")};
}

// What Qt delivers for one thing done in the window is queued once, each
// event addressed to its control, in Qt's order: the log view holding the
// focus before.
void TestCapture::queuedOncePerOccurrence() {
  QFETCH(Act, act);
  QFETCH(QStringList, queue);
  Bench b;
  act(b);
  if (QTest::currentTestFailed()) {
    return;
  }
  QCOMPARE(takeQueued().join(" | "), queue.join(" | "));
}

void TestCapture::popupKeepsItsKeys() {
  Bench b;
  auto* view = logEdit(b.oEvents);
  tk::setFocus(b.oEvents);
  drainQueue();
  emit view->customContextMenuRequested({20, 20});
  QMenu* menu = nullptr;
  QTRY_VERIFY((menu = qobject_cast<QMenu*>(
                   QApplication::activePopupWidget())) != nullptr);
  QTest::keyClick(menu, Qt::Key_Escape);
  QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
  // The menu took the focus and gave it back; its Escape is no event.  (The
  // offscreen platform also activates the menu's window, which the X11
  // platform does not: only the start of the sequence is Qt's own.)
  const QStringList events = takeQueued();
  QCOMPARE(events.mid(0, 2).join(" | "),
           queued(tk::ev::KillInputFocus, "MultiLineEdit") + " | " +
               queued(tk::ev::SetInputFocus, "MultiLineEdit"));
  for (const QString& e : events) {
    QVERIFY2(!e.startsWith(QString::number(tk::ev::Keyboard)), qPrintable(e));
  }
}

void TestCapture::comboListTakesTheFocusOnce_data() {
  QTest::addColumn<Opened>("opened");
  QTest::addColumn<QStringList>("entries");
  QTest::newRow("the list opened by a click on the arrow, closed by Escape")
      << Opened::ByClick
      << QStringList{"       Combo   LbDown", "       Combo   Kill Input",
                     "       Combo   Set  Input"};
  QTest::newRow("the list opened by Alt+Down, closed by Escape")
      << Opened::ByKey
      << QStringList{"       Combo   Kill Input", "       Combo   Set  Input"};
}

// The combo box's list takes the input focus while it is open and gives it
// back when it closes: one focus change each way, and the Escape that
// closes it is no event.  The offscreen platform also activates the list's
// window, when it gets round to it: the dialog's display focus may change,
// the combo box sharing the change, before or after the list closes.  What
// is left once those entries are set aside is exact; so is the whole log
// on X (ends.sh, keyboard.sh).
void TestCapture::comboListTakesTheFocusOnce() {
  QFETCH(Opened, opened);
  QFETCH(QStringList, entries);
  TestWindow w;
  tk::setFocus(w.oCombo);
  QVERIFY(runLoop(w.oEvents, w.known()));
  resetLog(w.oEvents);
  auto* combo = qobject_cast<QComboBox*>(tk::widgetOf(w.oCombo));
  if (opened == Opened::ByClick) {
    QTest::mouseClick(combo, Qt::LeftButton, {},
                      {combo->width() - 6, combo->height() / 2});
  } else {
    QTest::keyClick(combo->lineEdit(), Qt::Key_Down, Qt::AltModifier);
  }
  QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
  QVERIFY(runLoop(w.oEvents, w.known()));

  const QString log = logText(w.oEvents);
  QStringList list;  // the entries of the list's focus changes
  bool windowChangedSince = false;
  int number = 0;
  for (const QString& line : log.split("\r\n", Qt::SkipEmptyParts)) {
    QVERIFY2(line.startsWith(QString("%1 ").arg(++number, 4, 10, QChar('0'))),
             qPrintable(log));
    const QString entry = line.mid(5);
    if (entry.endsWith("Display")) {
      QVERIFY2(entry.startsWith("Dlg       ") ||
                   entry.startsWith("       Combo    ==> "),
               qPrintable(log));
      windowChangedSince = list.size() >= entries.size();
    } else if (list.size() < entries.size() || !windowChangedSince) {
      list << entry;
    } else {
      // The combo box's share of the window's change, after the list.
      QVERIFY2(entry.startsWith("       Combo   "), qPrintable(log));
    }
  }
  QCOMPARE(list.join(" | "), entries.join(" | "));
}

void TestCapture::setFocusReportsPrevious() {
  Bench b;
  tk::setFocus(b.oEvents);
  QCOMPARE(tk::setFocus(), b.oEvents);
  QCOMPARE(tk::setFocus(b.edit), b.oEvents);
  QCOMPARE(tk::setFocus(), b.edit);
  QCOMPARE(tk::setFocus(nullptr), b.edit);
  QCOMPARE(tk::setFocus(), b.edit);
}

void TestCapture::classNames_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("className");
  QTest::addColumn<QStringList>("derivesFrom");
  QTest::addColumn<QStringList>("notFrom");
  QTest::newRow("dialog") << "dialog"
                          << "Dialog" << QStringList{"Dialog", "Window"}
                          << QStringList{"DrawingArea", "Static"};
  QTest::newRow("drawing area")
      << "draw"
      << "DrawingArea" << QStringList{"DrawingArea", "Window"}
      << QStringList{"Dialog"};
  QTest::newRow("log view")
      << "log"
      << "MultiLineEdit" << QStringList{"MultiLineEdit", "Window"}
      << QStringList{"Dialog", "DrawingArea", "SingleLineEdit"};
  QTest::newRow("static") << "static"
                          << "Static" << QStringList{"Static", "Window"}
                          << QStringList{"Dialog", "DrawingArea"};
}

void TestCapture::classNames() {
  QFETCH(QString, kind);
  QFETCH(QString, className);
  QFETCH(QStringList, derivesFrom);
  QFETCH(QStringList, notFrom);
  Bench b;
  tk::Window* w = kind == "dialog" ? static_cast<tk::Window*>(b.oDlg)
                  : kind == "draw" ? static_cast<tk::Window*>(b.oDraw)
                  : kind == "log"  ? static_cast<tk::Window*>(b.oEvents)
                                   : b.stat;
  QCOMPARE(QString::fromStdString(w->className()), className);
  for (const QString& c : derivesFrom) {
    QVERIFY2(w->isDerivedFrom(c.toStdString()), qPrintable(c));
  }
  for (const QString& c : notFrom) {
    QVERIFY2(!w->isDerivedFrom(c.toStdString()), qPrintable(c));
  }
}

TK_TEST_MAIN(TestCapture)
#include "test_capture.moc"
