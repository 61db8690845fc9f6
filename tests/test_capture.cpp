// How Qt's deliveries become queue events: once per native occurrence,
// addressed to the control, in Qt's order; popups keep their own input.
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>

#include "monitor/main.h"
#include "tk_test.h"
#include "window/window.h"

namespace {

// An event as "code target-class", so that a failure shows the sequence.
QString queued(long code, const tk::Window* target) {
  return QString("%1 %2").arg(code).arg(
      target != nullptr ? QString::fromStdString(target->className()) : "none");
}

QStringList takeQueue() {
  QCoreApplication::processEvents();
  QStringList out;
  long mp1 = 0;
  long mp2 = 0;
  tk::Window* target = nullptr;
  while (tk::Application::pending() > 0) {
    const long code = tk::fetchEvent(mp1, mp2, target);
    out.append(queued(code, target));
  }
  return out;
}

// The dialog with its log view, a static and an edit field, shown and active.
struct Bench {
  tk::Dialog* dlg = CreateDialog(DialogPresentation());
  tk::DrawingArea* draw = dlg->drawingArea();
  tk::MultiLineEdit* log = CreateLogView(draw, ControlPresentation());
  tk::Static* stat = make<tk::Static>(draw, {20, 20});
  tk::SingleLineEdit* edit = make<tk::SingleLineEdit>(draw, {20, 80});

  template <class T>
  T* make(tk::Window* parent, tk::Point at) {
    auto* w = new T(parent, nullptr, at, {150, 24}, ControlPresentation());
    w->create();
    return w;
  }
  Bench() {
    dlg->show();
    if (!QTest::qWaitForWindowActive(tk::widgetOf(dlg))) {
      qFatal("the dialog never became active");
    }
    takeQueue();
  }
  ~Bench() { dlg->destroy(); }
};

}  // namespace

class TestCapture : public QObject {
  Q_OBJECT

 private slots:
  void pressPassedToParentIsOneEvent();
  void pressInsideControlIsTheControls();
  void focusChangeInQtsOrder();
  void nativeCloseIsOneRequest();
  void activationIsOneEventPerWindow();
  void doubleClickIsItsOwnEvent();
  void popupKeepsItsKeys();
  void setFocusReportsPrevious();
  void classNames_data();
  void classNames();
};

void TestCapture::pressPassedToParentIsOneEvent() {
  Bench b;
  // A label ignores presses, and Qt hands them on to the drawing area.
  QTest::mousePress(tk::widgetOf(b.stat), Qt::LeftButton, {}, {5, 5});
  QTest::mouseRelease(tk::widgetOf(b.stat), Qt::LeftButton, {}, {5, 5});
  const QStringList expected{queued(tk::ev::KillInputFocus, b.log),
                             queued(tk::ev::SetInputFocus, b.stat),
                             queued(tk::ev::LbDown, b.stat)};
  QCOMPARE(takeQueue().join(" | "), expected.join(" | "));
}

void TestCapture::pressInsideControlIsTheControls() {
  Bench b;
  auto* view = qobject_cast<QPlainTextEdit*>(tk::widgetOf(b.log));
  view->setContextMenuPolicy(Qt::NoContextMenu);
  QTest::mouseClick(view->viewport(), Qt::RightButton, {}, {30, 30});
  QTest::mouseClick(tk::widgetOf(b.draw), Qt::LeftButton, {}, {250, 500});
  const QStringList expected{queued(tk::ev::RbDown, b.log),
                             queued(tk::ev::LbDown, b.draw)};
  QCOMPARE(takeQueue().join(" | "), expected.join(" | "));
}

void TestCapture::focusChangeInQtsOrder() {
  Bench b;
  tk::setFocus(b.log);
  takeQueue();
  // Focus moves before the press reaches the control clicked.
  QTest::mouseClick(tk::widgetOf(b.edit), Qt::LeftButton, {}, {5, 5});
  const QStringList expected{queued(tk::ev::KillInputFocus, b.log),
                             queued(tk::ev::SetInputFocus, b.edit),
                             queued(tk::ev::LbDown, b.edit)};
  QCOMPARE(takeQueue().join(" | "), expected.join(" | "));
}

void TestCapture::nativeCloseIsOneRequest() {
  Bench b;
  // As the window system asks: first the native window, then the widget.
  QCloseEvent close;
  QCoreApplication::sendEvent(tk::widgetOf(b.dlg)->windowHandle(), &close);
  QVERIFY(!close.isAccepted());
  QVERIFY(tk::widgetOf(b.dlg)->isVisible());
  const QStringList expected{queued(tk::ev::Close, b.dlg)};
  QCOMPARE(takeQueue().join(" | "), expected.join(" | "));
}

void TestCapture::activationIsOneEventPerWindow() {
  Bench b;
  tk::setFocus(b.edit);
  takeQueue();
  QWidget other;
  other.resize(100, 100);
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  QWidget* bench = tk::widgetOf(b.dlg);
  bench->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(bench));
  const QStringList expected{queued(tk::ev::KillDisplayFocus, b.dlg),
                             queued(tk::ev::KillDisplayFocus, b.edit),
                             queued(tk::ev::KillInputFocus, b.edit),
                             queued(tk::ev::SetDisplayFocus, b.dlg),
                             queued(tk::ev::SetDisplayFocus, b.edit),
                             queued(tk::ev::SetInputFocus, b.edit)};
  QCOMPARE(takeQueue().join(" | "), expected.join(" | "));
}

void TestCapture::doubleClickIsItsOwnEvent() {
  Bench b;
  // Qt delivers the second press of a double click as a double click.
  QTest::mouseClick(tk::widgetOf(b.draw), Qt::LeftButton, {}, {250, 500});
  QTest::mouseDClick(tk::widgetOf(b.draw), Qt::LeftButton, {}, {250, 500});
  const QStringList expected{queued(tk::ev::LbDown, b.draw),
                             queued(tk::ev::LbDblClick, b.draw)};
  QCOMPARE(takeQueue().join(" | "), expected.join(" | "));
}

void TestCapture::popupKeepsItsKeys() {
  Bench b;
  auto* view = qobject_cast<QPlainTextEdit*>(tk::widgetOf(b.log));
  tk::setFocus(b.log);
  takeQueue();
  emit view->customContextMenuRequested({20, 20});
  QMenu* menu = nullptr;
  QTRY_VERIFY((menu = qobject_cast<QMenu*>(
                   QApplication::activePopupWidget())) != nullptr);
  QTest::keyClick(menu, Qt::Key_Escape);
  QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
  // The menu took the focus and gave it back; its Escape is no event.  (The
  // offscreen platform also activates the menu's window, which the X11
  // platform does not: only the start of the sequence is Qt's own.)
  const QStringList events = takeQueue();
  QCOMPARE(events.mid(0, 2).join(" | "),
           queued(tk::ev::KillInputFocus, b.log) + " | " +
               queued(tk::ev::SetInputFocus, b.log));
  for (const QString& e : events) {
    QVERIFY2(!e.startsWith(QString::number(tk::ev::Keyboard)), qPrintable(e));
  }
}

void TestCapture::setFocusReportsPrevious() {
  Bench b;
  tk::setFocus(b.log);
  QCOMPARE(tk::setFocus(), b.log);
  QCOMPARE(tk::setFocus(b.edit), b.log);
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
  tk::Window* w = kind == "dialog" ? static_cast<tk::Window*>(b.dlg)
                  : kind == "draw" ? static_cast<tk::Window*>(b.draw)
                  : kind == "log"  ? static_cast<tk::Window*>(b.log)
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
