// Source labels: class tests first, then identity, else the class name;
// and the tests' and scripts' names of the controls, which must be the
// bench's.
#include "tk_test.h"

class TestLabels : public QObject {
  Q_OBJECT

 private slots:
  void label_data();
  void label();
  void vocabularyIsTheBenchs_data();
  void vocabularyIsTheBenchs();
};

void TestLabels::label_data() {
  QTest::addColumn<Control>("target");
  // The control the loop knows as the push button.
  QTest::addColumn<Control>("knownAsPush");
  QTest::addColumn<QString>("expected");

  // Values are streamed in the order of the addColumn calls. The first two share a type, so QTest
  // could not tell them apart if they were swapped.
  auto row = [](const char* tag, Control t, Control asPush, const char* label) {
    QTest::newRow(tag) << t << asPush << QString::fromLatin1(label);
  };
  row("dialog by class", Control::Dialog, Control::Push, "Dlg      ");
  row("drawing area by class", Control::Draw, Control::Push, "   Draw  ");
  row("push button by identity", Control::Push, Control::Push,
      "       Push   ");
  row("first edit field by identity", Control::Sle1, Control::Push,
      "       Sle1   ");
  row("second edit field by identity", Control::Sle2, Control::Push,
      "       Sle2   ");
  row("static by identity", Control::Static, Control::Push, "       Static ");
  row("combo box by identity", Control::Combo, Control::Push, "       Combo  ");
  row("class test wins over identity: dialog", Control::Dialog, Control::Dialog,
      "Dlg      ");
  row("class test wins over identity: drawing area", Control::Draw,
      Control::Draw, "   Draw  ");
  // Three leading spaces and eleven letters of the class name make 14 characters; in the next row
  // five trailing spaces fill "Static" up to the same width.
  row("log view falls back, class name cut to 14", Control::Log, Control::Push,
      "   MultiLineEd");
  row("container static falls back, padded to 14", Control::ComboContainer,
      Control::Push, "   Static     ");
  row("an unknown push button falls back", Control::Push, Control::None,
      "   PushButton ");
  row("no target", Control::None, Control::Push, "              ");
  row("no target, with a control not made", Control::None, Control::None,
      "              ");
}

void TestLabels::label() {
  QFETCH(Control, target);
  QFETCH(Control, knownAsPush);
  QFETCH(QString, expected);
  const TestWindow w;
  // Filled by position: the row's push button first, then four fixed controls.
  const Sources known{w.control(knownAsPush), w.oSle1, w.oSle2, w.oSTatic,
                      w.oCombo};
  const std::string label = SourceLabel(w.control(target), known);
  QCOMPARE(QString::fromStdString(label), expected);
  QCOMPARE(label.size(), expected.size());
}

void TestLabels::vocabularyIsTheBenchs_data() {
  QTest::addColumn<Control>("control");
  QTest::addColumn<QString>("label");  // none for a point
  QTest::addColumn<QPoint>("at");
  for (const NamedLabel& l : kLabels) {
    QTest::addRow("label %s", l.name)
        << l.control << QString::fromLatin1(l.text) << QPoint();
  }
  for (const NamedPoint& p : kPoints) {
    QTest::addRow("point %s", p.name) << p.control << QString() << p.at;
  }
}

// What tests/lib/controls.def says of a control holds in the bench's own
// window: its entries carry that label, and a click at that point of the
// client area lands on that control.
void TestLabels::vocabularyIsTheBenchs() {
  QFETCH(Control, control);
  QFETCH(QString, label);
  QFETCH(QPoint, at);
  const TestWindow w;
  if (!label.isNull()) {
    QCOMPARE(QString::fromStdString(SourceLabel(w.control(control), w.known())),
             label);
    return;
  }
  QWidget* dialog = tk::widgetOf(w.oDlg);
  QCOMPARE(dialog->size(), QSize(800, 600));
  QWidget* hit = dialog->childAt(at);
  QVERIFY(hit != nullptr);
  QCOMPARE(tk::windowOf(hit), w.control(control));
}

TK_TEST_MAIN(TestLabels)
#include "test_labels.moc"
