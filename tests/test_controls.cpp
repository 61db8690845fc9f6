// The test controls: focus feedback, the push button, the combo box.
#include <QComboBox>
#include <QLineEdit>

#include "tk_test.h"

namespace {

// The test window, driven by the real loop.
struct Bench : TestWindow {
  // Lets the loop handle everything queued so far, and whatever that
  // queues in turn.
  bool run(Where where = {__builtin_FILE(), __builtin_LINE()}) {
    return runLoop(oEvents, known(), std::function<bool()>(), LoopEnd::Posted27,
                   where);
  }
  QWidget* widget(tk::Window* w) const { return tk::widgetOf(w); }
  void click(tk::Window* w) {
    QWidget* q = widget(w);
    if (auto* combo = qobject_cast<QComboBox*>(q)) {
      q = combo->lineEdit();
    }
    QTest::mouseClick(q, Qt::LeftButton, {}, {6, q->height() / 2});
  }
};

QColor shownColour(QWidget* w, QPoint at) {
  return w->grab().toImage().pixelColor(at);
}

QString shownText(tk::Window* w) {
  if (auto* sle = dynamic_cast<tk::SingleLineEdit*>(w)) {
    return QString::fromStdString(sle->getData());
  }
  return QString::fromStdString(dynamic_cast<tk::Static*>(w)->getCaption());
}

enum class Control { Sle1, Static };
enum class Start { None, Sle2, Combo, Log };

}  // namespace

Q_DECLARE_METATYPE(Control)
Q_DECLARE_METATYPE(Start)

class TestControls : public QObject {
  Q_OBJECT

 private slots:
  void focusFeedback_data();
  void focusFeedback();
  void pushButtonMovesFocus_data();
  void pushButtonMovesFocus();
  void comboContents();
};

void TestControls::focusFeedback_data() {
  QTest::addColumn<Control>("control");
  QTest::addColumn<bool>("thenLoses");
  QTest::addColumn<QColor>("background");
  QTest::addColumn<QString>("text");
  QTest::newRow("first edit field gains the focus")
      << Control::Sle1 << false << QColor(0, 255, 0) << "Sle1:setInputFocus()";
  QTest::newRow("first edit field loses it, typed text replaced")
      << Control::Sle1 << true << QColor(255, 255, 153)
      << "Sle1:killInputFocus()";
  QTest::newRow("static gains the focus")
      << Control::Static << false << QColor(0, 255, 0)
      << "Sle1:setInputFocus()";
  QTest::newRow("static loses it")
      << Control::Static << true << QColor(255, 255, 255)
      << "Sle1:killInputFocus()";
}

void TestControls::focusFeedback() {
  QFETCH(Control, control);
  QFETCH(bool, thenLoses);
  QFETCH(QColor, background);
  QFETCH(QString, text);
  Bench b;
  tk::Window* w =
      control == Control::Sle1 ? static_cast<tk::Window*>(b.oSle1) : b.oSTatic;
  QWidget* q = b.widget(w);

  b.click(w);
  QVERIFY(b.run());
  if (control == Control::Sle1 && thenLoses) {
    auto* edit = qobject_cast<QLineEdit*>(q);
    edit->selectAll();
    typeText(edit, QString::fromUtf8("digitado à mão"));
    QCOMPARE(edit->text(), QString::fromUtf8("digitado à mão"));
  }
  if (thenLoses) {
    b.click(b.oSle2);
    QVERIFY(b.run());
  }
  QCOMPARE(shownText(w), text);
  // A point of plain background: left of the centred text of the edit
  // field, right of the static's caption.
  const QPoint at = control == Control::Sle1
                        ? QPoint(4, q->height() / 2)
                        : QPoint(q->width() - 4, q->height() / 2);
  QCOMPARE(shownColour(q, at), background);
}

void TestControls::pushButtonMovesFocus_data() {
  QTest::addColumn<Start>("start");
  QTest::addColumn<QString>("log");
  const QString pushed =
      "0%1        Push    Set  Input\r\n"
      "\r\n"
      "0%2        Push    LbDown\r\n"
      "0%3        Push    Kill Input\r\n"
      "0%4        Sle1    Set  Input";
  QTest::newRow("from no holder")
      << Start::None << pushed.arg("001", "002", "003", "004");
  QTest::newRow("from the second edit field")
      << Start::Sle2
      << "0001        Sle2    Kill Input\r\n" +
             pushed.arg("002", "003", "004", "005");
  QTest::newRow("from the combo box")
      << Start::Combo
      << "0001        Combo   Kill Input\r\n" +
             pushed.arg("002", "003", "004", "005");
  QTest::newRow("from the log view")
      << Start::Log
      << "0001    MultiLineEd Kill Input\r\n" +
             pushed.arg("002", "003", "004", "005");
}

void TestControls::pushButtonMovesFocus() {
  QFETCH(Start, start);
  QFETCH(QString, log);
  Bench b;
  switch (start) {
    case Start::None:
      QApplication::focusWidget()->clearFocus();
      break;
    case Start::Sle2:
      tk::setFocus(b.oSle2);
      break;
    case Start::Combo:
      tk::setFocus(b.oCombo);
      break;
    case Start::Log:
      tk::setFocus(b.oEvents);
      break;
  }
  QVERIFY(b.run());
  QCOMPARE(tk::setFocus() == nullptr, start == Start::None);
  resetLog(b.oEvents);

  b.click(b.oPush);
  QVERIFY(b.run());
  QCOMPARE(QString::fromStdString(b.oEvents->getData().str()), log);
  QCOMPARE(tk::setFocus(), b.oSle1);
  QCOMPARE(shownText(b.oSle1), QString("Sle1:setInputFocus()"));
}

void TestControls::comboContents() {
  Bench b;
  QStringList items;
  for (int i = 1; i <= b.oCombo->numItems(); ++i) {
    items << QString::fromStdString(b.oCombo->getItem(i));
  }
  QCOMPARE(items, (QStringList{"XbpComboBox", "Item 01", "Item 02", "Item 03",
                               "Item 04", "Item 05", "Item 06", "Item 07",
                               "Item 08", "Item 09", "Item 10"}));
  QCOMPARE(b.oCombo->getSelection(), std::vector<int>{3});
  QCOMPARE(b.oCombo->getData(), std::string("Escolha"));

  auto* combo = qobject_cast<QComboBox*>(b.widget(b.oCombo));
  QCOMPARE(combo->currentText(), QString("Escolha"));
  QCOMPARE(combo->itemText(combo->currentIndex()), QString("Item 02"));
  // The entry field is whole: the container is at least as tall as it.
  QVERIFY(combo->height() >= combo->minimumSizeHint().height());
  QVERIFY(combo->parentWidget()->height() >= combo->height());
  // All eleven entries drop down without scrolling.
  QVERIFY(combo->maxVisibleItems() >= 11);
}

TK_TEST_MAIN(TestControls)
#include "test_controls.moc"
