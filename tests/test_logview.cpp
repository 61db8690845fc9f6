// The log view: appending what is new, reading back CR LF, keeping the
// user's cursor, selection, scrolling and text.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "tk_test.h"
#include "window/window.h"

namespace {

struct View {
  tk::Dialog* dlg = CreateDialog(DialogPresentation());
  tk::MultiLineEdit* log =
      CreateLogView(dlg->drawingArea(), ControlPresentation());
  QPlainTextEdit* edit = qobject_cast<QPlainTextEdit*>(tk::widgetOf(log));

  View() {
    dlg->show();
    if (!QTest::qWaitForWindowExposed(tk::widgetOf(dlg))) {
      qFatal("the log view never showed");
    }
  }
  ~View() { dlg->destroy(); }

  std::string lines(int from, int to) const {
    std::string text;
    for (int i = from; i <= to; ++i) {
      if (i > from) text += "\r\n";
      text += "entry " + std::to_string(i);
    }
    return text;
  }
};

}  // namespace

class TestLogView : public QObject {
  Q_OBJECT

 private slots:
  void roundTrip_data();
  void roundTrip();
  void extendingInsertsOnlyWhatIsNew();
  void otherTextReplacesTheWhole();
  void readsBackWhateverCameBefore();
  void keepsCursorAndSelection();
  void scrolledToEndFollowsNewest();
  void scrolledUpStaysPut();
  void typedLineBreaksReadBackAsCrLf();
  void undoTakesNoEntryBack();
};

void TestLogView::roundTrip_data() {
  QTest::addColumn<QString>("written");
  QTest::addColumn<QString>("readBack");
  QTest::newRow("CR LF kept") << "a\r\nb\r\n\r\nc"
                              << "a\r\nb\r\n\r\nc";
  QTest::newRow("any script, emoji and no-break space")
      << QString::fromUtf8("ação\r\n日本語 😀\u00a0x\r\nمرحبا")
      << QString::fromUtf8("ação\r\n日本語 😀\u00a0x\r\nمرحبا");
  QTest::newRow("lone LF and lone CR become CR LF") << "a\nb\rc"
                                                    << "a\r\nb\r\nc";
  QTest::newRow("empty") << ""
                         << "";
}

void TestLogView::roundTrip() {
  QFETCH(QString, written);
  QFETCH(QString, readBack);
  View v;
  v.log->setData(written.toStdString());
  QCOMPARE(QString::fromStdString(v.log->getData()), readBack);
  // Extending a text that needed converting reads back converted too.
  v.log->setData(v.log->getData() + "\r\nend\n");
  QCOMPARE(QString::fromStdString(v.log->getData()), readBack + "\r\nend\r\n");
}

void TestLogView::extendingInsertsOnlyWhatIsNew() {
  View v;
  v.log->setData(v.lines(1, 50));
  const int before = v.edit->document()->characterCount();
  QList<QList<int>> changes;
  connect(v.edit->document(), &QTextDocument::contentsChange,
          [&](int at, int removed, int added) {
            changes.append({at, removed, added});
          });
  v.log->setData(v.lines(1, 51));
  // One insertion at the end, nothing removed.
  QCOMPARE(changes.size(), 1);
  QCOMPARE(changes[0][0], before - 1);
  QCOMPARE(changes[0][1], 0);
  QCOMPARE(changes[0][2], int(std::string("\r\nentry 51").size()) - 1);
  QCOMPARE(v.log->getData(), v.lines(1, 51));
}

void TestLogView::otherTextReplacesTheWhole() {
  View v;
  v.log->setData(v.lines(1, 5));
  v.log->setData("something else");
  QCOMPARE(v.log->getData(), std::string("something else"));
  QCOMPARE(v.edit->toPlainText(), QString("something else"));
}

// The view reuses what it read back before; whatever came in between, a
// reading is the whole text as it stands.
void TestLogView::readsBackWhateverCameBefore() {
  View v;
  v.log->setData(v.lines(1, 3));
  v.log->setData(v.lines(1, 4));
  const std::string unused = v.log->getData();
  QCOMPARE(v.log->getData(), v.lines(1, 4));
  QCOMPARE(unused, v.lines(1, 4));

  v.log->setData(v.lines(1, 5));
  v.log->setData(v.lines(1, 2));
  QCOMPARE(v.log->getData(), v.lines(1, 2));
  v.log->setData(v.lines(1, 3));
  QCOMPARE(v.log->getData(), v.lines(1, 3));

  // Typed at the very start, after an extension.
  v.log->setData(v.lines(1, 4));
  v.edit->moveCursor(QTextCursor::Start);
  typeText(v.edit, "typed ");
  QCOMPARE(v.log->getData(), "typed " + v.lines(1, 4));
  v.log->setData(v.log->getData() + "\r\nentry 5");
  QCOMPARE(v.log->getData(), "typed " + v.lines(1, 5));
  QCOMPARE(v.edit->document()->blockCount(), 5);
}

void TestLogView::keepsCursorAndSelection() {
  View v;
  v.log->setData(v.lines(1, 20));
  QTextCursor c(v.edit->document());
  c.setPosition(12);
  c.setPosition(30, QTextCursor::KeepAnchor);
  v.edit->setTextCursor(c);
  v.log->setData(v.lines(1, 21));
  QCOMPARE(v.edit->textCursor().anchor(), 12);
  QCOMPARE(v.edit->textCursor().position(), 30);

  // A cursor at the very end is not carried along by the new entry.
  c.movePosition(QTextCursor::End);
  v.edit->setTextCursor(c);
  const int end = c.position();
  v.log->setData(v.lines(1, 22));
  QCOMPARE(v.edit->textCursor().position(), end);
  QVERIFY(!v.edit->textCursor().hasSelection());
}

void TestLogView::scrolledToEndFollowsNewest() {
  View v;
  v.log->setData(v.lines(1, 200));
  QScrollBar* bar = v.edit->verticalScrollBar();
  bar->setValue(bar->maximum());
  for (int i = 201; i <= 260; ++i) {
    v.log->setData(v.lines(1, i));
  }
  QCOMPARE(bar->value(), bar->maximum());
  QVERIFY(bar->maximum() > 0);
  const QTextBlock last = v.edit->document()->lastBlock();
  QCOMPARE(last.text(), QString("entry 260"));
  const QRect newest = v.edit->cursorRect(QTextCursor(last));
  QVERIFY(newest.top() >= 0);
  QVERIFY(newest.bottom() <= v.edit->viewport()->height());
}

void TestLogView::scrolledUpStaysPut() {
  View v;
  v.log->setData(v.lines(1, 200));
  QScrollBar* bar = v.edit->verticalScrollBar();
  bar->setValue(10);
  v.log->setData(v.lines(1, 230));
  QCOMPARE(bar->value(), 10);
}

void TestLogView::typedLineBreaksReadBackAsCrLf() {
  View v;
  v.log->setData("0001 first");
  v.edit->setFocus();
  v.edit->moveCursor(QTextCursor::End);
  QTest::keyClick(v.edit, Qt::Key_Return);
  typeText(v.edit, "typed");
  QTest::keyClick(v.edit, Qt::Key_Return, Qt::ShiftModifier);
  typeText(v.edit, "more");
  QCOMPARE(v.log->getData(), std::string("0001 first\r\ntyped\r\nmore"));
}

void TestLogView::undoTakesNoEntryBack() {
  View v;
  v.log->setData("0001 first");
  v.log->setData("0001 first\r\n0002 second");
  v.edit->setFocus();
  QTest::keyClick(v.edit, Qt::Key_Z, Qt::ControlModifier);
  v.edit->undo();
  QCOMPARE(v.log->getData(), std::string("0001 first\r\n0002 second"));
}

TK_TEST_MAIN(TestLogView)
#include "test_logview.moc"
