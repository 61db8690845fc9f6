// The test controls: focus feedback, the push button, the combo box, the
// text the controls hold, and the focus handed to an edit field.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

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

// Where a text goes into a control, and how.
enum class Holder {
  Sle1,       // setData
  Sle2Typed,  // typed by the user
  ComboEntryField,
  ComboEntryFieldTyped,
  ComboItem,      // addItem
  StaticCaption,  // setCaption
  StaticBeforeCreate,
  StaticSetCaptionBeforeCreate,
  PushBeforeCreate,
};

// Calls on a combo box of three entries.
using ComboCalls = std::function<void(tk::ComboBox*)>;

// Text far from Latin-1: accents, CJK, and a character outside the BMP.
const QString kWideText =
    QString::fromUtf8("a\u00e7\u00e3o \u65e5\u672c \U0001F600");

}  // namespace

Q_DECLARE_METATYPE(Holder)
Q_DECLARE_METATYPE(ComboCalls)

class TestControls : public QObject {
  Q_OBJECT

 private slots:
  void focusFeedback_data();
  void focusFeedback();
  void pushButtonMovesFocus_data();
  void pushButtonMovesFocus();
  void pushButtonSlidOff_data();
  void pushButtonSlidOff();
  void comboDropsDownWhole();
  void comboReturnAddsNoEntry();
  void comboCalls_data();
  void comboCalls();
  void comboEntriesKeepTheText();
  void textOutsideLatin1_data();
  void textOutsideLatin1();
  void setFocusLeavesTextUnselected_data();
  void setFocusLeavesTextUnselected();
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
  tk::Window* w = b.control(control);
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
  QTest::addColumn<Control>("start");  // the holder of the input focus
  QTest::addColumn<QString>("log");
  const QString pushed =
      "0%1        Push    Set  Input\r\n"
      "\r\n"
      "0%2        Push    LbDown\r\n"
      "0%3        Push    Kill Input\r\n"
      "0%4        Sle1    Set  Input";
  QTest::newRow("from no holder")
      << Control::None << pushed.arg("001", "002", "003", "004");
  QTest::newRow("from the second edit field")
      << Control::Sle2
      << "0001        Sle2    Kill Input\r\n" +
             pushed.arg("002", "003", "004", "005");
  QTest::newRow("from the combo box")
      << Control::Combo
      << "0001        Combo   Kill Input\r\n" +
             pushed.arg("002", "003", "004", "005");
  QTest::newRow("from the log view")
      << Control::Log
      << "0001    MultiLineEd Kill Input\r\n" +
             pushed.arg("002", "003", "004", "005");
}

void TestControls::pushButtonMovesFocus() {
  QFETCH(Control, start);
  QFETCH(QString, log);
  Bench b;
  if (start == Control::None) {
    QApplication::focusWidget()->clearFocus();
  } else {
    tk::setFocus(b.control(start));
  }
  QVERIFY(b.run());
  QCOMPARE(tk::setFocus(), b.control(start));
  resetLog(b.oEvents);

  b.click(b.oPush);
  QVERIFY(b.run());
  QCOMPARE(logText(b.oEvents), log);
  QCOMPARE(tk::setFocus(), b.oSle1);
  QCOMPARE(shownText(b.oSle1), QString("Sle1:setInputFocus()"));
}

void TestControls::pushButtonSlidOff_data() {
  QTest::addColumn<bool>("back");
  QTest::addColumn<QString>("log");
  const QString pressed =
      "0001    MultiLineEd Kill Input\r\n"
      "0002        Push    Set  Input\r\n"
      "\r\n"
      "0003        Push    LbDown";
  QTest::newRow("released off the button: no press, the focus stays")
      << false << pressed;
  QTest::newRow("slid off and back before the release: pressed")
      << true
      << pressed +
             "\r\n0004        Push    Kill Input\r\n0005        Sle1    Set  "
             "Input";
}

// The button is pressed by a release on it: sliding off before the release
// takes the press back, as a person expects of a button.  Input through the
// window, as the window system sends it.
void TestControls::pushButtonSlidOff() {
  QFETCH(bool, back);
  QFETCH(QString, log);
  Bench b;
  QWidget* push = b.widget(b.oPush);
  QWindow* window = b.widget(b.oDlg)->windowHandle();
  auto at = [push, window](QPoint p) {
    return window->mapFromGlobal(push->mapToGlobal(p));
  };
  const QPoint on(20, push->height() / 2);
  const QPoint off(20, push->height() + 40);
  QTest::mousePress(window, Qt::LeftButton, {}, at(on));
  QTest::mouseMove(window, at(off));
  if (back) {
    QTest::mouseMove(window, at(on));
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, at(back ? on : off));
  QVERIFY(b.run());
  QCOMPARE(logText(b.oEvents), log);
  QCOMPARE(tk::setFocus(), back ? static_cast<tk::Window*>(b.oSle1) : b.oPush);
}

// The entries, the one selected and the text shown are pinned with the
// other controls' looks (test_presentation); here, how the list drops down.
void TestControls::comboDropsDownWhole() {
  Bench b;
  auto* combo = qobject_cast<QComboBox*>(b.widget(b.oCombo));
  // The entry field is whole: the container is at least as tall as it.
  QVERIFY(combo->height() >= combo->minimumSizeHint().height());
  QVERIFY(combo->parentWidget()->height() >= combo->height());
  // All eleven entries drop down without scrolling.
  QVERIFY(combo->maxVisibleItems() >= 11);
}

// Return in the entry field takes the text typed, and adds no entry.
void TestControls::comboReturnAddsNoEntry() {
  Bench b;
  auto* combo = qobject_cast<QComboBox*>(b.widget(b.oCombo));
  tk::setFocus(b.oCombo);
  QVERIFY(b.run());
  combo->lineEdit()->selectAll();
  typeText(QApplication::focusWidget(), "Nova");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(combo->count(), 11);
  QCOMPARE(combo->itemText(10), QString("Item 10"));
  QCOMPARE(b.oCombo->getData(), std::string("Nova"));
}

void TestControls::comboCalls_data() {
  QTest::addColumn<ComboCalls>("calls");
  QTest::addColumn<QString>("selected");  // the entry the list marks
  QTest::addColumn<QString>("text");
  QTest::newRow("an entry selected shows in the entry field")
      << ComboCalls([](tk::ComboBox* c) { c->setData({3}, true); }) << "c"
      << "c";
  QTest::newRow("the selected entry deselected")
      << ComboCalls([](tk::ComboBox* c) {
           c->setData({3}, true);
           c->setData({3}, false);
         })
      << ""
      << "";
  QTest::newRow("another entry deselected: the selection stays")
      << ComboCalls([](tk::ComboBox* c) {
           c->setData({3}, true);
           c->setData({2}, false);
         })
      << "c"
      << "c";
  QTest::newRow("positions outside the list: nothing changes")
      << ComboCalls([](tk::ComboBox* c) {
           c->setData({2}, true);
           c->setData({0, 4}, true);
           c->setData({0, -1}, false);
         })
      << "b"
      << "b";
}

// The combo box's calls on a box of entries a, b and c, none selected.
void TestControls::comboCalls() {
  QFETCH(ComboCalls, calls);
  QFETCH(QString, selected);
  QFETCH(QString, text);
  Bench b;
  auto* combo = makeControl<tk::ComboBox>(b.oDraw, {300, 560}, {200, 0});
  for (const char* entry : {"a", "b", "c"}) {
    combo->addItem(entry);
  }
  auto* shown = qobject_cast<QComboBox*>(b.widget(combo));
  // Qt makes the first entry added the current one.
  combo->setData({1}, false);
  QCOMPARE(shown->currentIndex(), -1);
  calls(combo);
  QCOMPARE(shown->itemText(shown->currentIndex()), selected);
  QCOMPARE(shown->currentText(), text);
  QCOMPARE(shown->count(), 3);
}

// Entries added to an empty combo box leave its entry field's text alone,
// the first one too.
void TestControls::comboEntriesKeepTheText() {
  Bench b;
  auto* combo = makeControl<tk::ComboBox>(b.oDraw, {300, 560}, {200, 0});
  combo->setData(std::string("typed"));
  combo->addItem("a");
  combo->addItem("b");
  QCOMPARE(combo->getData(), std::string("typed"));
  QCOMPARE(qobject_cast<QComboBox*>(b.widget(combo))->count(), 2);
}

void TestControls::textOutsideLatin1_data() {
  QTest::addColumn<Holder>("holder");
  QTest::newRow("the first edit field, by setData") << Holder::Sle1;
  QTest::newRow("the second edit field, typed") << Holder::Sle2Typed;
  QTest::newRow("the combo box's entry field, by setData")
      << Holder::ComboEntryField;
  QTest::newRow("the combo box's entry field, typed")
      << Holder::ComboEntryFieldTyped;
  QTest::newRow("an entry of the combo box, by addItem") << Holder::ComboItem;
  QTest::newRow("the static, by setCaption") << Holder::StaticCaption;
  QTest::newRow("a static's caption given before create")
      << Holder::StaticBeforeCreate;
  QTest::newRow("a static's caption by setCaption before create")
      << Holder::StaticSetCaptionBeforeCreate;
  QTest::newRow("a push button's caption given before create")
      << Holder::PushBeforeCreate;
}

// Text is UTF-8 on the program's side: what goes in shows as written, and
// what the control holds reads back byte for byte.
void TestControls::textOutsideLatin1() {
  QFETCH(Holder, holder);
  Bench b;
  const std::string utf8 = kWideText.toStdString();
  auto* sle2 = qobject_cast<QLineEdit*>(b.widget(b.oSle2));
  auto* combo = qobject_cast<QComboBox*>(b.widget(b.oCombo));
  QString shown;
  std::optional<std::string> read;
  switch (holder) {
    case Holder::Sle1:
      b.oSle1->setData(utf8);
      shown = qobject_cast<QLineEdit*>(b.widget(b.oSle1))->text();
      read = b.oSle1->getData();
      break;
    case Holder::Sle2Typed:
      sle2->clear();
      typeText(sle2, kWideText);
      shown = sle2->text();
      read = b.oSle2->getData();
      break;
    case Holder::ComboEntryField:
      b.oCombo->setData(utf8);
      shown = combo->currentText();
      read = b.oCombo->getData();
      break;
    case Holder::ComboEntryFieldTyped:
      combo->lineEdit()->clear();
      typeText(combo->lineEdit(), kWideText);
      shown = combo->currentText();
      read = b.oCombo->getData();
      break;
    case Holder::ComboItem:
      b.oCombo->addItem(utf8);
      // Nothing reads an entry back but the list itself.
      shown = combo->itemText(combo->count() - 1);
      break;
    case Holder::StaticCaption:
      b.oSTatic->setCaption(utf8);
      shown = qobject_cast<QLabel*>(b.widget(b.oSTatic))->text();
      read = b.oSTatic->getCaption();
      break;
    case Holder::StaticBeforeCreate:
    case Holder::StaticSetCaptionBeforeCreate: {
      auto* made = new tk::Static(b.oDraw, nullptr, {300, 560}, {200, 20}, {});
      if (holder == Holder::StaticBeforeCreate) {
        made->caption = utf8;
      } else {
        made->setCaption(utf8);
      }
      made->create();
      shown = qobject_cast<QLabel*>(b.widget(made))->text();
      read = made->getCaption();
      break;
    }
    case Holder::PushBeforeCreate: {
      auto* made =
          new tk::PushButton(b.oDraw, nullptr, {300, 560}, {200, 20}, {});
      made->caption = utf8;
      made->create();
      // Nothing reads a button's caption back.
      shown = qobject_cast<QPushButton*>(b.widget(made))->text();
      break;
    }
  }
  QCOMPARE(shown, kWideText);
  if (read) {
    QCOMPARE(QByteArray::fromStdString(*read), kWideText.toUtf8());
  }
}

void TestControls::setFocusLeavesTextUnselected_data() {
  QTest::addColumn<Control>("field");
  QTest::addColumn<QString>("typed");
  QTest::newRow("the second edit field") << Control::Sle2 << "XbpSle 2x";
  QTest::newRow("the combo box's entry field") << Control::Combo << "Escolhax";
}

// Focus handed over by the program is not a Tab: the field's text is not
// selected, and a key typed next goes after it instead of replacing it.
void TestControls::setFocusLeavesTextUnselected() {
  QFETCH(Control, field);
  QFETCH(QString, typed);
  Bench b;
  tk::Window* control = b.control(field);
  QWidget* q = b.widget(control);
  auto* edit = qobject_cast<QLineEdit*>(q);
  if (auto* combo = qobject_cast<QComboBox*>(q)) {
    edit = combo->lineEdit();
  }
  tk::setFocus(control);
  QVERIFY(b.run());
  QVERIFY(q->hasFocus());
  QCOMPARE(edit->selectedText(), QString());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
  QCOMPARE(edit->text(), typed);
}

TK_TEST_MAIN(TestControls)
#include "test_controls.moc"
