// The log view under an input method: the program's writes leave the
// user's composition, selection and text as they were, the composition
// shows at the caret whatever the user does, and no key freezes the view.
#include <QClipboard>
#include <QMimeData>

#include <string>

#include "log_view.h"

namespace {

const std::string kLine1 = "0001    Draw   LbDown";
const std::string kLine2 = "0002    Draw   Set  Input";
const std::string kEntry = "0003    Draw   Kill Input";
const QString kPreedit = QString::fromUtf8("にほ");

// The document's text as the program reads it, a selection put in place of
// `selected`: what the input method's commit leaves.
std::string replacingSelection(const QPlainTextEdit* edit,
                               const QString& replacement) {
  const QTextCursor caret = edit->textCursor();
  QString text = edit->toPlainText();
  text.replace(caret.selectionStart(),
               caret.selectionEnd() - caret.selectionStart(), replacement);
  text.replace(QChar::LineSeparator, '\n').replace("\n", "\r\n");
  return text.toStdString();
}

}  // namespace

class TestCompose : public QObject {
  Q_OBJECT

 private slots:
  void aWriteKeepsEveryCharacter_data();
  void aWriteKeepsEveryCharacter();
  void aLineSplitTakesTheCompositionAlong_data();
  void aLineSplitTakesTheCompositionAlong();
  void pageKeysReturnAfterALineBreak_data();
  void pageKeysReturnAfterALineBreak();
};

enum class Composing { AtTheEnd, FirstLine };
enum class Selecting {
  None,
  ShiftLeft,
  ShiftRight,
  AcrossLines,
  ShiftHome,
  CtrlA,
  MenuSelectAll,
  ByInputMethod
};
enum class Write { Entry, OnTheLastLine, OtherText };
Q_DECLARE_METATYPE(Composing)
Q_DECLARE_METATYPE(Selecting)
Q_DECLARE_METATYPE(Write)

void TestCompose::aWriteKeepsEveryCharacter_data() {
  QTest::addColumn<Composing>("where");
  QTest::addColumn<Selecting>("selecting");
  QTest::addColumn<Write>("write");
  const std::pair<const char*, Composing> wheres[] = {
      {"at the end", Composing::AtTheEnd},
      {"in the first line", Composing::FirstLine},
  };
  const std::pair<const char*, Selecting> selections[] = {
      {"no selection", Selecting::None},
      {"Shift+Left twice", Selecting::ShiftLeft},
      {"Shift+Right twice", Selecting::ShiftRight},
      {"Shift+Up or Down, across the line break", Selecting::AcrossLines},
      {"Shift+Home", Selecting::ShiftHome},
      {"Ctrl+A", Selecting::CtrlA},
      {"Select All from the context menu", Selecting::MenuSelectAll},
      {"the input method's own selection", Selecting::ByInputMethod},
  };
  const std::pair<const char*, Write> writes[] = {
      {"an entry", Write::Entry},
      {"text at the end of the last line", Write::OnTheLastLine},
      {"another text in place of the log", Write::OtherText},
  };
  for (const auto& [whereName, where] : wheres) {
    for (const auto& [selectionName, selecting] : selections) {
      for (const auto& [writeName, write] : writes) {
        QTest::addRow("composing %s, %s, %s", whereName, selectionName,
                      writeName)
            << where << selecting << write;
      }
    }
  }
}

// Whatever the user has selected while a composition shows, the program's
// write changes nothing of the user's: the text reads the log and what was
// written, the selection stays, the composition shows at the caret, and
// the input method's commit then lands there, in place of the selection.
void TestCompose::aWriteKeepsEveryCharacter() {
  QFETCH(Composing, where);
  QFETCH(Selecting, selecting);
  QFETCH(Write, write);
  LogView v;
  v.log->setData(kLine1 + "\r\n" + kLine2);
  v.edit->moveCursor(QTextCursor::End);
  if (where == Composing::FirstLine) {
    QTextCursor at(v.edit->document());
    at.setPosition(10);
    v.edit->setTextCursor(at);
  }
  v.inputMethod(kPreedit);
  switch (selecting) {
    case Selecting::None:
      break;
    case Selecting::ShiftLeft:
      QTest::keyClick(v.edit, Qt::Key_Left, Qt::ShiftModifier);
      QTest::keyClick(v.edit, Qt::Key_Left, Qt::ShiftModifier);
      break;
    case Selecting::ShiftRight:
      QTest::keyClick(v.edit, Qt::Key_Left);
      QTest::keyClick(v.edit, Qt::Key_Left);
      QTest::keyClick(v.edit, Qt::Key_Right, Qt::ShiftModifier);
      QTest::keyClick(v.edit, Qt::Key_Right, Qt::ShiftModifier);
      break;
    case Selecting::AcrossLines:
      QTest::keyClick(v.edit,
                      where == Composing::FirstLine ? Qt::Key_Down : Qt::Key_Up,
                      Qt::ShiftModifier);
      break;
    case Selecting::ShiftHome:
      QTest::keyClick(v.edit, Qt::Key_Home, Qt::ShiftModifier);
      break;
    case Selecting::CtrlA:
      QTest::keyClick(v.edit, Qt::Key_A, Qt::ControlModifier);
      break;
    case Selecting::MenuSelectAll:
      QVERIFY(v.fromContextMenu("select-all"));
      break;
    case Selecting::ByInputMethod: {
      // Reconverting the four characters before the caret.
      const int in = v.edit->textCursor().positionInBlock();
      QInputMethodEvent event(
          kPreedit, {{QInputMethodEvent::Selection, in - 4, 4, QVariant()}});
      QCoreApplication::sendEvent(v.edit, &event);
      break;
    }
  }
  const int anchor = v.edit->textCursor().anchor();
  const int position = v.edit->textCursor().position();
  const bool follows = v.edit->textCursor().atEnd() && anchor == position;
  QVERIFY2(selecting == Selecting::None || anchor != position,
           "the keys made no selection");
  QCOMPARE(v.compositions(), QStringList{v.atCaret(kPreedit)});

  std::string expected;
  switch (write) {
    case Write::Entry:
      v.add(kEntry);
      expected = kLine1 + "\r\n" + kLine2 + "\r\n" + kEntry;
      break;
    case Write::OnTheLastLine:
      v.log->setData(v.log->getData() + " x");
      expected = kLine1 + "\r\n" + kLine2 + " x";
      break;
    case Write::OtherText:
      expected = "other text\r\n" + kEntry + "\r\n" + kEntry;
      v.log->setData(expected);
      break;
  }
  QCOMPARE(v.text(), expected);
  // A caret at the end without a selection keeps to the end.
  if (follows) {
    QVERIFY(v.edit->textCursor().atEnd());
  } else if (write != Write::OtherText) {
    QCOMPARE(v.edit->textCursor().anchor(), anchor);
    QCOMPARE(v.edit->textCursor().position(), position);
  }
  QCOMPARE(v.compositions(), QStringList{v.atCaret(kPreedit)});

  const std::string committed = replacingSelection(v.edit, "日本");
  v.inputMethod({}, QString::fromUtf8("日本"));
  QCOMPARE(v.text(), committed);
  QCOMPARE(v.compositions(), QStringList());
}

enum class Split { Return, ShiftReturn, Paste, PasteFromMenu, Drop };
Q_DECLARE_METATYPE(Split)

void TestCompose::aLineSplitTakesTheCompositionAlong_data() {
  QTest::addColumn<Split>("split");
  QTest::addColumn<int>("at");  // where the caret stands in the first line
  QTest::addColumn<std::string>("expected");
  const std::string entry = "\r\n" + kEntry;
  QTest::newRow("Return at the end")
      << Split::Return << 21 << kLine1 + "\r\n" + entry;
  QTest::newRow("Return in the middle of a line")
      << Split::Return << 4 << "0001\r\n    Draw   LbDown" + entry;
  QTest::newRow("Shift+Return in the middle of a line")
      << Split::ShiftReturn << 4 << "0001\r\n    Draw   LbDown" + entry;
  QTest::newRow("a paste of two lines in the middle")
      << Split::Paste << 4 << "0001a\r\nb    Draw   LbDown" + entry;
  QTest::newRow("a paste from the context menu at the end")
      << Split::PasteFromMenu << 21 << kLine1 + "a\r\nb" + entry;
  QTest::newRow("a drop of two lines at the start")
      << Split::Drop << 21 << "a\r\nb" + kLine1 + entry;
}

// A key or a paste that breaks the line the composition shows in takes the
// composition along to the caret, where its text will land; none stays
// behind in the line the caret left, then or after the next entry.
void TestCompose::aLineSplitTakesTheCompositionAlong() {
  QFETCH(Split, split);
  QFETCH(int, at);
  QFETCH(std::string, expected);
  LogView v;
  v.log->setData(kLine1);
  QTextCursor caret(v.edit->document());
  caret.setPosition(at);
  v.edit->setTextCursor(caret);
  v.inputMethod(kPreedit);
  QApplication::clipboard()->setText("a\nb");
  switch (split) {
    case Split::Return:
      QTest::keyClick(v.edit, Qt::Key_Return);
      break;
    case Split::ShiftReturn:
      QTest::keyClick(v.edit, Qt::Key_Return, Qt::ShiftModifier);
      break;
    case Split::Paste:
      QTest::keyClick(v.edit, Qt::Key_V, Qt::ControlModifier);
      break;
    case Split::PasteFromMenu:
      QVERIFY(v.fromContextMenu("edit-paste"));
      break;
    case Split::Drop:
      v.drop("a\nb",
             v.edit->cursorRect(QTextCursor(v.edit->document())).topLeft());
      break;
  }
  QCOMPARE(v.compositions(), QStringList{v.atCaret(kPreedit)});
  v.add(kEntry);
  QCOMPARE(v.text(), expected);
  QCOMPARE(v.compositions(), QStringList{v.atCaret(kPreedit)});
}

void TestCompose::pageKeysReturnAfterALineBreak_data() {
  QTest::addColumn<QList<int>>("keys");  // key and modifiers combined
  QTest::addColumn<std::string>("expected");
  const int shiftReturn = (Qt::ShiftModifier | Qt::Key_Return).toCombined();
  const int shiftPageUp = (Qt::ShiftModifier | Qt::Key_PageUp).toCombined();
  const std::string three = kLine1 + "\r\n\r\n\r\n\r\n" + kEntry;
  const std::string one = kLine1 + "\r\n\r\n" + kEntry;
  QTest::newRow("Shift+Return, Return twice, Page Up")
      << QList<int>{shiftReturn, Qt::Key_Return, Qt::Key_Return, Qt::Key_PageUp}
      << three;
  QTest::newRow("Shift+Return, Return twice, Page Down")
      << QList<int>{shiftReturn, Qt::Key_Return, Qt::Key_Return,
                    Qt::Key_PageDown}
      << three;
  QTest::newRow("Shift+Return, Return twice, Shift+Page Up")
      << QList<int>{shiftReturn, Qt::Key_Return, Qt::Key_Return, shiftPageUp}
      << three;
  QTest::newRow("Shift+Return, Page Up, Page Down")
      << QList<int>{shiftReturn, Qt::Key_PageUp, Qt::Key_PageDown} << one;
  QTest::newRow("Shift+Return, Up, Down")
      << QList<int>{shiftReturn, Qt::Key_Up, Qt::Key_Down} << one;
}

// A few keys under a composition: Qt 6.4 moves the caret by lines through
// the composition's layout, and then either never returns from a page key
// or puts the caret past the end of the document (see
// LogEdit::keyPressEvent).  Every key returns, the caret stays in the
// text, and the entry after goes after everything.  A hang ends the run
// through the watchdog's backstop.
void TestCompose::pageKeysReturnAfterALineBreak() {
  QFETCH(QList<int>, keys);
  QFETCH(std::string, expected);
  LogView v;
  v.log->setData(kLine1);
  v.edit->moveCursor(QTextCursor::End);
  v.inputMethod(kPreedit);
  const Watchdog dog("keys under a composition");
  for (const int combined : keys) {
    const QKeyCombination key = QKeyCombination::fromCombined(combined);
    QTest::keyClick(v.edit, key.key(), key.keyboardModifiers());
    QVERIFY2(
        v.edit->textCursor().position() < v.edit->document()->characterCount(),
        qPrintable(QKeySequence(key).toString() +
                   " put the caret past the end"));
  }
  QCOMPARE(v.compositions(), QStringList{v.atCaret(kPreedit)});
  QTest::keyClick(v.edit, Qt::Key_End, Qt::ControlModifier);
  v.add(kEntry);
  QCOMPARE(v.text(), expected);
  QCOMPARE(v.compositions(), QStringList{v.atCaret(kPreedit)});
}

TK_TEST_MAIN(TestCompose)
#include "test_compose.moc"
