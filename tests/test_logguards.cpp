// The log view where a plain reading of "at the end" goes wrong, and the
// guards against Qt's own faults: each row fails without the code it
// names.
#include <QClipboard>
#include <QMimeData>

#include <string>

#include "log_view.h"

namespace {

std::string lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    text +=
        (i > from ? "\r\n" : "") + std::string("entry ") + std::to_string(i);
  }
  return text;
}

}  // namespace

class TestLogGuards : public QObject {
  Q_OBJECT

 private slots:
  void theEndInSightKeepsFollowing();
  void anEntryLeavesTheViewWhereItWas_data();
  void anEntryLeavesTheViewWhereItWas();
  void aCaretAtAnotherEndStaysPut_data();
  void aCaretAtAnotherEndStaysPut();
  void aPasteTakesThePlainText_data();
  void aPasteTakesThePlainText();
  void typedTextReadsBackWhole_data();
  void typedTextReadsBackWhole();
};

// A Return typed at the end scrolls only as far as the caret's new line
// needs: the scroll bar stands short of its maximum while the end is in
// sight, and the entries after it still keep the newest line in sight.
// Scrolled up until the newest line is out of sight, the view stays.
void TestLogGuards::theEndInSightKeepsFollowing() {
  LogView v;
  v.log->setData(lines(1, 200));
  v.edit->moveCursor(QTextCursor::End);
  v.bar()->setValue(v.bar()->maximum());
  QCoreApplication::processEvents();
  QTest::keyClick(v.edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  QVERIFY(v.showsNewest());
  QVERIFY2(v.bar()->value() < v.bar()->maximum(),
           "the fixture no longer leaves the scroll bar short of the end");
  for (int i = 201; i <= 230; ++i) {
    v.add("entry " + std::to_string(i));
    QCoreApplication::processEvents();
    QVERIFY2(v.showsNewest(), qPrintable(QString("after entry %1").arg(i)));
  }
  // Two lines short, the newest is out of sight, and the view stays.
  const int shy = v.bar()->maximum() - 2;
  v.bar()->setValue(shy);
  QCoreApplication::processEvents();
  QVERIFY(!v.showsNewest());
  v.add("entry 231");
  QCOMPARE(v.bar()->value(), shy);
}

enum class Selected { Nothing, MenuSelectAll, CtrlA, ShiftDown };
Q_DECLARE_METATYPE(Selected)

void TestLogGuards::anEntryLeavesTheViewWhereItWas_data() {
  QTest::addColumn<Selected>("selected");
  QTest::newRow("no selection") << Selected::Nothing;
  QTest::newRow("Select All from the context menu") << Selected::MenuSelectAll;
  QTest::newRow("Ctrl+A") << Selected::CtrlA;
  QTest::newRow("Shift+Down from the dropped line") << Selected::ShiftDown;
}

// Scrolled into the middle of a long log, a long line dropped in: an
// entry, written off-screen, leaves the view showing what it showed,
// whatever the user has selected.
void TestLogGuards::anEntryLeavesTheViewWhereItWas() {
  QFETCH(Selected, selected);
  LogView v;
  v.log->setData(lines(1, 20000));
  v.bar()->setValue(v.bar()->maximum() / 2);
  QCoreApplication::processEvents();
  QString dropped;
  for (int n = 0; dropped.size() < 5502; ++n) {
    dropped += QString("drop%1 ").arg(n);
  }
  dropped.truncate(5502);
  v.drop(dropped, QPoint(20, v.edit->viewport()->height() / 2));
  QCoreApplication::processEvents();
  switch (selected) {
    case Selected::Nothing:
      break;
    case Selected::MenuSelectAll:
      QVERIFY(v.fromContextMenu("select-all"));
      break;
    case Selected::CtrlA:
      QTest::keyClick(v.edit, Qt::Key_A, Qt::ControlModifier);
      break;
    case Selected::ShiftDown:
      QTest::keyClick(v.edit, Qt::Key_Down, Qt::ShiftModifier);
      break;
  }
  QCoreApplication::processEvents();
  auto topLeft = [&v] {
    return v.edit->cursorForPosition(QPoint(1, 1)).position();
  };
  const int shown = topLeft();
  const int scrolled = v.bar()->value();
  QVERIFY(!v.showsNewest());
  v.add("entry 20001");
  QCoreApplication::processEvents();
  QCOMPARE(topLeft(), shown);
  QCOMPARE(v.bar()->value(), scrolled);
  QVERIFY(v.text().ends_with("\r\nentry 20000\r\nentry 20001"));
}

enum class OtherEnd {
  EndOfAnEarlierLine,
  EndOfTheLastLineInSight,
  EndOfAWrappedVisualLine,
  EndOfTheFirstLine
};
Q_DECLARE_METATYPE(OtherEnd)

void TestLogGuards::aCaretAtAnotherEndStaysPut_data() {
  QTest::addColumn<OtherEnd>("end");
  QTest::newRow("End on an earlier line") << OtherEnd::EndOfAnEarlierLine;
  QTest::newRow("End on the last line in sight, the log going on below")
      << OtherEnd::EndOfTheLastLineInSight;
  QTest::newRow("End in the first row of a wrapped last line")
      << OtherEnd::EndOfAWrappedVisualLine;
  QTest::newRow("Ctrl+Home, then End") << OtherEnd::EndOfTheFirstLine;
}

// Only the end of the log carries the caret along with the entries: at the
// end of another line, of the lines in sight, or of a row of a wrapped
// line, it stays, and what is typed lands there.
void TestLogGuards::aCaretAtAnotherEndStaysPut() {
  QFETCH(OtherEnd, end);
  LogView v;
  std::string text = lines(1, 200);
  if (end == OtherEnd::EndOfAWrappedVisualLine) {
    text += "\r\n" + std::string(300, 'w');
  }
  v.log->setData(text);
  v.edit->moveCursor(QTextCursor::End);
  switch (end) {
    case OtherEnd::EndOfAnEarlierLine:
      QTest::keyClick(v.edit, Qt::Key_Up);
      QTest::keyClick(v.edit, Qt::Key_Up);
      QTest::keyClick(v.edit, Qt::Key_End);
      break;
    case OtherEnd::EndOfTheLastLineInSight: {
      QTest::keyClick(v.edit, Qt::Key_Home, Qt::ControlModifier);
      QCoreApplication::processEvents();
      const QPoint bottom(5, v.edit->viewport()->height() - 5);
      v.edit->setTextCursor(v.edit->cursorForPosition(bottom));
      QTest::keyClick(v.edit, Qt::Key_End);
      break;
    }
    case OtherEnd::EndOfAWrappedVisualLine:
      v.edit->moveCursor(QTextCursor::StartOfBlock);
      QTest::keyClick(v.edit, Qt::Key_End);
      break;
    case OtherEnd::EndOfTheFirstLine:
      QTest::keyClick(v.edit, Qt::Key_Home, Qt::ControlModifier);
      QTest::keyClick(v.edit, Qt::Key_End);
      break;
  }
  const QTextCursor caret = v.edit->textCursor();
  QVERIFY(!caret.atEnd());
  QVERIFY(end == OtherEnd::EndOfAWrappedVisualLine || caret.atBlockEnd());
  const int position = caret.position();
  v.add("entry 201");
  v.add("entry 202");
  QCOMPARE(v.edit->textCursor().position(), position);
  typeText(v.edit, "#");
  // Positions in the document count a line break as one character.
  QString expected =
      QString::fromStdString(text + "\r\nentry 201\r\nentry 202");
  expected.replace("\r\n", "\n").insert(position, '#').replace("\n", "\r\n");
  QCOMPARE(QString::fromStdString(v.text()), expected);
}

enum class Clipboard { Empty, MarkdownFirst, MarkdownOnly };
Q_DECLARE_METATYPE(Clipboard)

void TestLogGuards::aPasteTakesThePlainText_data() {
  QTest::addColumn<Clipboard>("clipboard");
  QTest::addColumn<std::string>("pasted");
  QTest::newRow("nothing on the clipboard")
      << Clipboard::Empty << std::string();
  QTest::newRow("Markdown first, with its plain text")
      << Clipboard::MarkdownFirst << std::string("**bold** _it_");
  QTest::newRow("Markdown only") << Clipboard::MarkdownOnly << std::string();
}

// Ctrl+V puts in the clipboard's plain text as it is, or nothing: no crash
// on data without any format, no Markdown rendered (see
// LogEdit::insertFromMimeData), and the entry after goes after it.
void TestLogGuards::aPasteTakesThePlainText() {
  QFETCH(Clipboard, clipboard);
  QFETCH(std::string, pasted);
  LogView v;
  v.log->setData("0001 first");
  v.edit->moveCursor(QTextCursor::End);
  auto* data = new QMimeData;
  switch (clipboard) {
    case Clipboard::Empty:
      break;
    case Clipboard::MarkdownFirst:
      data->setData("text/markdown", "**bold** _it_");
      data->setText("**bold** _it_");
      break;
    case Clipboard::MarkdownOnly:
      data->setData("text/markdown", "# Title");
      break;
  }
  QApplication::clipboard()->setMimeData(data);
  QTest::keyClick(v.edit, Qt::Key_V, Qt::ControlModifier);
  v.add("0002 second");
  QCOMPARE(v.text(), "0001 first" + pasted + "\r\n0002 second");
}

void TestLogGuards::typedTextReadsBackWhole_data() {
  QTest::addColumn<QString>("typed");
  // Not through fromUtf8, which drops a U+FEFF at the start.
  QTest::newRow("U+FEFF first") << QChar(0xfeff) + QString("a");
  QTest::newRow("U+FEFF inside") << QString::fromUtf8("a\uFEFFb");
  QTest::newRow("outside the basic plane, and a joiner")
      << QString::fromUtf8("\U0001F468\u200D\U0001F469 \U0001D11E");
}

// What typeText types reaches the log whole, every character of it, and
// the next entry goes after it: the tests that type "any text" type it
// all.
void TestLogGuards::typedTextReadsBackWhole() {
  QFETCH(QString, typed);
  LogView v;
  v.log->setData("0001 first");
  v.edit->moveCursor(QTextCursor::End);
  typeText(v.edit, typed);
  v.add("0002 second");
  // As bytes: QString::fromStdString would drop a U+FEFF at the start.
  QCOMPARE(QByteArray::fromStdString(v.text()),
           "0001 first" + typed.toUtf8() + "\r\n0002 second");
}

TK_TEST_MAIN(TestLogGuards)
#include "test_logguards.moc"
