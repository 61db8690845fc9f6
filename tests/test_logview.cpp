// The log view: appending what is new, reading back CR LF, keeping the
// user's cursor, selection, scrolling and text, through whatever the user
// does to it and where Qt's own text edit fails.
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "expected_log.h"
#include "log_view.h"
#include "tk_test.h"
#include "window/window.h"

namespace {

// The document's text as the program must read it, worked out afresh: each
// paragraph and line separator a CR LF.
QString documentText(const QPlainTextEdit* edit) {
  // toPlainText would not do here: it turns no-break spaces into plain ones and both separators
  // into LF, which would hide differences the tests look for.
  QString raw = edit->document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, "\r\n");
  raw.replace(QChar::LineSeparator, "\r\n");
  return raw;
}

// The dialog with its log view; `log` and `edit` are the view as the
// program and as Qt see it.
struct View : BenchDialog {
  tk::MultiLineEdit* log = oEvents;
  QPlainTextEdit* edit = logEdit(log);

  // One entry as the log writer makes it: read all, extend, write back.
  void add(int n) const {
    // The line break belongs to the entry, so add(1) on an empty log gives "\r\nentry 1", with an
    // empty first line. What is written begins with what was just read, which makes it an
    // extension and not another text.
    log->setData(log->getData() + ("\r\nentry " + std::to_string(n)));
  }
  QScrollBar* bar() const { return edit->verticalScrollBar(); }
  // Whether the newest line is in sight.
  bool showsNewest() const {
    const QRect newest =
        edit->cursorRect(QTextCursor(edit->document()->lastBlock()));
    // cursorRect is in viewport coordinates: a line scrolled off above has a negative top, and one
    // below the view has a bottom past the height.
    return newest.top() >= 0 && newest.bottom() <= edit->viewport()->height();
  }

  // The input method's composition at the caret: its text, "" if none.
  QString composition() const {
    const QTextCursor caret = edit->textCursor();
    const QTextLayout* layout = caret.block().layout();
    return layout != nullptr &&
                   layout->preeditAreaPosition() == caret.positionInBlock()
               ? layout->preeditAreaText()
               : QString();
  }
  // A composition that shows anywhere but at the caret, described; "" if
  // there is none.
  QString strayComposition() const {
    const QTextCursor caret = edit->textCursor();
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
      const QTextLayout* layout = b.layout();
      if (layout != nullptr && !layout->preeditAreaText().isEmpty() &&
          (b != caret.block() ||
           layout->preeditAreaPosition() != caret.positionInBlock())) {
        return QString("'%1' in block %2 at %3, the caret in block %4 at %5")
            .arg(layout->preeditAreaText())
            .arg(b.blockNumber())
            .arg(layout->preeditAreaPosition())
            .arg(caret.blockNumber())
            .arg(caret.positionInBlock());
      }
    }
    return {};
  }
  // An input method's event: a new composition, and text committed.
  void inputMethod(const QString& preedit, const QString& commit = {}) const {
    sendInputMethod(edit, preedit, commit);
  }
  // Text dragged in from elsewhere and dropped at `at` in the viewport.
  void drop(const QString& text, QPoint at) const { dropText(edit, text, at); }

  // Both ends are included and there is no break at the end: lines(1, 2) is "entry 1\r\nentry 2".
  // So lines(1, n + 1) begins with lines(1, n), and writing it after lines(1, n) extends the log.
  std::string lines(int from, int to) const {
    std::string text;
    for (int i = from; i <= to; ++i) {
      if (i > from) text += "\r\n";
      text += "entry " + std::to_string(i);
    }
    return text;
  }
};

// Adds whole numbered lines until the text has at least the given number of UTF-8 bytes, so it may
// run over by part of a line. Each line begins with its LF, so the text starts with a line break
// and ends without one.
QString hugeText(qsizetype bytes) {
  // Accents, combining marks, CJK, right-to-left scripts, emoji with skin
  // tone, a family joined by ZWJ, a flag, characters outside the BMP.
  const QString mix = QString::fromUtf8(
      "ação ñ ß Tiếng Việt e\u0301 日本語テキスト 中文 한국어 العربية עברית "
      "Ελληνικά Русский \U0001F600 \U0001F44D\U0001F3FD "
      "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 "
      "\U0001F1E7\U0001F1F7 \U0001D11E \U0001D54F\tfim\u00a0.");
  QString text;
  qsizetype size = 0;
  for (int n = 1; size < bytes; ++n) {
    const QString line =
        QString("\nlinha %1: ").arg(n, 6, 10, QChar('0')) + mix;
    text += line;
    // Counted in UTF-8, the form in which the program reads the text; QString's own size counts
    // UTF-16 units, which are fewer for this mix.
    size += line.toUtf8().size();
  }
  return text;
}

// What a test does to the log view.
using ViewAct = std::function<void(View&)>;

// Changes the log view, or ends it, after a reading of `now`, the text the
// log holds; `now` becomes the text it holds after.
using Change = std::function<void(std::unique_ptr<View>& v, std::string& now)>;

// Takes the log view down a path where Qt's own text edit fails; sets
// `expected` where the row cannot know it beforehand.
using QtFault = std::function<void(View& v, QString& expected)>;

// The caret put where the user puts it, then left there.
void placeCaret(View& v, int at) {
  QTextCursor c(v.edit->document());
  c.setPosition(at);
  v.edit->setTextCursor(c);
}

}  // namespace

Q_DECLARE_METATYPE(ViewAct)
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(QtFault)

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
  void followsWhateverTheTextEndsWith_data();
  void followsWhateverTheTextEndsWith();
  void typingLandsAfterTheNewestEntry();
  void aPlacedCaretStaysPut_data();
  void aPlacedCaretStaysPut();
  void focusKeysAreNeverTyped_data();
  void focusKeysAreNeverTyped();
  void aCaretBackAtTheEndFollowsIt_data();
  void aCaretBackAtTheEndFollowsIt();
  void replacedByAnotherText_data();
  void replacedByAnotherText();
  void followsEditsAnywhere_data();
  void followsEditsAnywhere();
  void aReadingEndsWhenTheTextChanges_data();
  void aReadingEndsWhenTheTextChanges();
  void aConvertedExtensionReadsBackAsShown();
  void undoTakesNoEntryBack();
  void matchesTheDocumentThroughRandomEdits_data();
  void matchesTheDocumentThroughRandomEdits();
  void survivesWhereQtFails_data();
  void survivesWhereQtFails();
  void hugePasteIntoTheLog();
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
  QTest::newRow("Qt's frame marks become line breaks")
      << QString::fromUtf8("a\uFDD0b\uFDD1c") << "a\r\nb\r\nc";
  QTest::newRow("a lone line separator becomes CR LF")
      << QString::fromUtf8("a\u2028b") << "a\r\nb";
  // The mark stands inside the text on purpose: QString::fromStdString drops one at the start, so
  // this comparison could not see it there. survivesWhereQtFails covers the start by comparing
  // bytes.
  QTest::newRow("U+FEFF inside the text kept")
      << QString::fromUtf8("a\uFEFFb") << QString::fromUtf8("a\uFEFFb");
  QTest::newRow("empty") << ""
                         << "";
}

void TestLogView::roundTrip() {
  QFETCH(QString, written);
  QFETCH(QString, readBack);
  View v;
  v.log->setData(written.toStdString());
  QCOMPARE(logText(v.log), readBack);
  // Extending a text that needed converting reads back converted too.
  v.log->setData(v.log->getData() + "\r\nend\n");
  QCOMPARE(logText(v.log), readBack + "\r\nend\r\n");
}

void TestLogView::extendingInsertsOnlyWhatIsNew() {
  View v;
  v.log->setData(v.lines(1, 50));
  // The count includes the separator that ends the last paragraph, so the text ends at position
  // before - 1.
  const int before = v.edit->document()->characterCount();
  QSignalSpy changes(v.edit->document(), &QTextDocument::contentsChange);
  v.log->setData(v.lines(1, 51));
  // One insertion at the end, nothing removed.
  QCOMPARE(changes.size(), 1);
  // The signal carries the position, the characters removed and those added. "\r\nentry 51" has 10
  // bytes, but the document holds the line break as one character, so 9 are added.
  QCOMPARE(changes[0],
           (QVariantList{before - 1, 0,
                         int(std::string("\r\nentry 51").size()) - 1}));
  QCOMPARE(v.log->getData().str(), v.lines(1, 51));
}

void TestLogView::otherTextReplacesTheWhole() {
  View v;
  v.log->setData(v.lines(1, 5));
  // Does not begin with the log's text, so nothing can be appended and the old text must go.
  v.log->setData("something else");
  QCOMPARE(v.log->getData().str(), std::string("something else"));
  QCOMPARE(v.edit->toPlainText(), QString("something else"));
  // The caret, never placed, is still at the end.
  QVERIFY(v.edit->textCursor().atEnd());
}

// Whatever came before, a reading is the whole text as it stands.
void TestLogView::readsBackWhateverCameBefore() {
  View v;
  v.log->setData(v.lines(1, 3));
  v.log->setData(v.lines(1, 4));
  // Two readings with no change between them must agree; taking one must not use anything up for
  // the next.
  const std::string unused = v.log->getData().str();
  QCOMPARE(v.log->getData().str(), v.lines(1, 4));
  QCOMPARE(unused, v.lines(1, 4));

  v.log->setData(v.lines(1, 5));
  // Here the log begins with the new text and not the other way round, so this is a replacement by
  // something shorter. The write after it extends the shortened log again.
  v.log->setData(v.lines(1, 2));
  QCOMPARE(v.log->getData().str(), v.lines(1, 2));
  v.log->setData(v.lines(1, 3));
  QCOMPARE(v.log->getData().str(), v.lines(1, 3));

  // Typed at the very start, after an extension.
  v.log->setData(v.lines(1, 4));
  v.edit->moveCursor(QTextCursor::Start);
  typeText(v.edit, "typed ");
  QCOMPARE(v.log->getData().str(), "typed " + v.lines(1, 4));
  v.log->setData(v.log->getData() + "\r\nentry 5");
  QCOMPARE(v.log->getData().str(), "typed " + v.lines(1, 5));
  // The typed text joined the first line and made no block of its own, so five entries are five
  // blocks.
  QCOMPARE(v.edit->document()->blockCount(), 5);

  // A reading of another log view, extended, is that view's text and more.
  const View other;
  // A reading may be written to a view it was not taken from. The last comparison checks that v
  // itself is left alone.
  other.log->setData(v.log->getData() + "\r\nmore");
  QCOMPARE(other.log->getData().str(), "typed " + v.lines(1, 5) + "\r\nmore");
  QCOMPARE(v.log->getData().str(), "typed " + v.lines(1, 5));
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

  // A selection that ends at the very end stays as it was too.
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  v.edit->setTextCursor(c);
  // Taken before the next entry is written: c is itself a cursor of this document, and Qt moves a
  // cursor that stands where text is inserted.
  const int end = c.position();
  v.log->setData(v.lines(1, 22));
  QCOMPARE(v.edit->textCursor().anchor(), 12);
  QCOMPARE(v.edit->textCursor().position(), end);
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
  // Rules out a log that fits into the view, where value and maximum would both be 0 and the
  // comparison above would prove nothing.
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
  // QPlainTextEdit scrolls by lines, so this is ten lines down, far from both ends of the 200.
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
  // Return starts a new paragraph, while Shift+Return puts a line separator inside the same one.
  // Both must come back as CR LF.
  QTest::keyClick(v.edit, Qt::Key_Return, Qt::ShiftModifier);
  typeText(v.edit, "more");
  QCOMPARE(v.log->getData().str(), std::string("0001 first\r\ntyped\r\nmore"));
}

void TestLogView::undoTakesNoEntryBack() {
  View v;
  v.log->setData("0001 first");
  v.log->setData("0001 first\r\n0002 second");
  v.edit->setFocus();
  // Undo is tried by key and by the edit's own slot; neither may take out the entry that setData
  // appended.
  QTest::keyClick(v.edit, Qt::Key_Z, Qt::ControlModifier);
  v.edit->undo();
  QCOMPARE(v.log->getData().str(), std::string("0001 first\r\n0002 second"));
}

void TestLogView::followsWhateverTheTextEndsWith_data() {
  QTest::addColumn<ViewAct>("start");  // the text and its ending
  QTest::addColumn<bool>("scrolledUp");
  // The log of 200 entries, the caret put at its end, and then `ending`.
  auto endingWith = [](const ViewAct& ending) {
    return ViewAct([ending](View& v) {
      v.log->setData(v.lines(1, 200));
      v.edit->setFocus();
      v.edit->moveCursor(QTextCursor::End);
      ending(v);
    });
  };
  const std::pair<const char*, ViewAct> endings[] = {
      {"an entry", [](View&) {}},
      {"a CR LF the program wrote",
       [](View& v) { v.log->setData(v.log->getData() + "\r\n"); }},
      {"a typed newline",
       [](View& v) { QTest::keyClick(v.edit, Qt::Key_Return); }},
      {"a pasted block ending in a newline",
       [](View& v) {
         QApplication::clipboard()->setText("pasted\nblock\n");
         v.edit->paste();
       }},
  };
  for (const auto& [name, ending] : endings) {
    QTest::addRow("ends with %s, shown to the end", name)
        << endingWith(ending) << false;
    QTest::addRow("ends with %s, scrolled up", name)
        << endingWith(ending) << true;
  }
  QTest::newRow("starts empty, shown to the end") << ViewAct([](View& v) {
    v.edit->setFocus();
    v.edit->moveCursor(QTextCursor::End);
  }) << false;
}

// While the view shows the end of the log, new entries keep it there; once
// the user has scrolled up, it stays where the user put it.  The caret,
// never placed, stays at the end either way.
void TestLogView::followsWhateverTheTextEndsWith() {
  QFETCH(ViewAct, start);
  QFETCH(bool, scrolledUp);
  View v;
  start(v);
  QVERIFY(v.edit->textCursor().atEnd());
  const int scrolled = scrolledUp ? 10 : v.bar()->maximum();
  v.bar()->setValue(scrolled);

  // Painted between entries, as the event loop does.
  for (int i = 201; i <= 260; ++i) {
    v.add(i);
    QCoreApplication::processEvents();
  }
  QVERIFY(v.bar()->maximum() > 10);
  if (scrolledUp) {
    QCOMPARE(v.bar()->value(), scrolled);
  } else {
    QCOMPARE(v.bar()->value(), v.bar()->maximum());
    QVERIFY(v.showsNewest());
  }
  QVERIFY(v.edit->textCursor().atEnd());
  QVERIFY(!v.edit->textCursor().hasSelection());
  QCOMPARE(v.edit->document()->lastBlock().text(), QString("entry 260"));
}

void TestLogView::typingLandsAfterTheNewestEntry() {
  View v;
  // The log starts empty, so the text begins with a CR LF. The caret is not moved by hand anywhere
  // in this test: " typed" lands after entry 3 and " more" after entry 4 because the caret goes
  // along with the entries.
  for (int i = 1; i <= 3; ++i) {
    v.add(i);
  }
  v.edit->setFocus();
  typeText(v.edit, " typed");
  v.add(4);
  typeText(v.edit, " more");
  QCOMPARE(v.log->getData(),
           std::string("\r\nentry 1\r\nentry 2\r\nentry 3 typed"
                       "\r\nentry 4 more"));
}

void TestLogView::aPlacedCaretStaysPut_data() {
  QTest::addColumn<ViewAct>("place");
  QTest::newRow("a click on the first line") << ViewAct([](View& v) {
    QTest::mouseClick(
        v.edit->viewport(), Qt::LeftButton, {},
        v.edit->cursorRect(QTextCursor(v.edit->document())).center());
  });
  QTest::newRow("an arrow key")
      << ViewAct([](View& v) { QTest::keyClick(v.edit, Qt::Key_Up); });
  QTest::newRow("a selection by Shift+arrow") << ViewAct([](View& v) {
    QTest::keyClick(v.edit, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(v.edit, Qt::Key_Left, Qt::ShiftModifier);
  });
  QTest::newRow("select all") << ViewAct(
      [](View& v) { QTest::keyClick(v.edit, Qt::Key_A, Qt::ControlModifier); });
}

// Once the user has placed the caret, new entries leave it, and any
// selection, where they are, and what is typed lands there.
void TestLogView::aPlacedCaretStaysPut() {
  QFETCH(ViewAct, place);
  View v;
  v.log->setData(v.lines(1, 5));
  v.edit->setFocus();
  place(v);
  const int anchor = v.edit->textCursor().anchor();
  const int position = v.edit->textCursor().position();
  QVERIFY(anchor != position || !v.edit->textCursor().atEnd());

  v.add(6);
  v.add(7);
  QCOMPARE(v.edit->textCursor().anchor(), anchor);
  QCOMPARE(v.edit->textCursor().position(), position);
  if (anchor == position) {
    typeText(v.edit, "#");
    v.add(8);
    // Positions in the document count a line break as one character.
    QString expected = QString::fromStdString(v.lines(1, 8));
    expected.replace("\r\n", "\n").insert(position, '#').replace("\n", "\r\n");
    QCOMPARE(logText(v.log), expected);
  }
}

void TestLogView::focusKeysAreNeverTyped_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier);
  QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier);
  QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier);
  QTest::newRow("Ctrl+Shift+Tab")
      << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier);
}

// Keys that move the focus on never reach the text; the keys around them
// do.
void TestLogView::focusKeysAreNeverTyped() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  View v;
  v.log->setData("0001 first");
  v.edit->setFocus();
  typeText(v.edit, "a");
  QTest::keyClick(v.edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
  // The key may have given the focus to another control, so the edit gets it back before "b" is
  // typed. A tab character that had reached the text would show between "a" and "b".
  v.edit->setFocus();
  typeText(v.edit, "b");
  QCOMPARE(v.log->getData().str(), std::string("0001 firstab"));
}

void TestLogView::aCaretBackAtTheEndFollowsIt_data() {
  QTest::addColumn<ViewAct>("move");
  QTest::newRow("Page Up, then Ctrl+End") << ViewAct([](View& v) {
    QTest::keyClick(v.edit, Qt::Key_PageUp);
    QVERIFY(!v.edit->textCursor().atEnd());
    QTest::keyClick(v.edit, Qt::Key_End, Qt::ControlModifier);
  });
  QTest::newRow("Up, then Down and End on the last line")
      << ViewAct([](View& v) {
           QTest::keyClick(v.edit, Qt::Key_Up);
           QTest::keyClick(v.edit, Qt::Key_Home);
           QVERIFY(!v.edit->textCursor().atEnd());
           QTest::keyClick(v.edit, Qt::Key_Down);
           QTest::keyClick(v.edit, Qt::Key_End);
         });
  QTest::newRow("a click past the end of the last line")
      << ViewAct([](View& v) {
           QTest::keyClick(v.edit, Qt::Key_Home);
           QVERIFY(!v.edit->textCursor().atEnd());
           QTextCursor end(v.edit->document());
           end.movePosition(QTextCursor::End);
           const QRect last = v.edit->cursorRect(end);
           QTest::mouseClick(
               v.edit->viewport(), Qt::LeftButton, {},
               QPoint(v.edit->viewport()->width() - 5, last.center().y()));
         });
  QTest::newRow("select all, then Right") << ViewAct([](View& v) {
    QTest::keyClick(v.edit, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(v.edit->textCursor().hasSelection());
    QTest::keyClick(v.edit, Qt::Key_Right);
  });
}

// However the caret comes back to the end, once it stands there without a
// selection it keeps to the end again: what is typed after later entries
// goes after them.
void TestLogView::aCaretBackAtTheEndFollowsIt() {
  QFETCH(ViewAct, move);
  View v;
  v.log->setData(v.lines(1, 200));
  v.edit->setFocus();
  move(v);
  if (QTest::currentTestFailed()) {
    return;
  }
  QVERIFY(v.edit->textCursor().atEnd());
  v.add(201);
  v.add(202);
  QVERIFY(v.edit->textCursor().atEnd());
  typeText(v.edit, "#");
  QCOMPARE(v.log->getData().str(), v.lines(1, 202) + "#");
}

void TestLogView::replacedByAnotherText_data() {
  QTest::addColumn<QString>("other");
  QTest::addColumn<int>("placedAt");    // -1: never placed, at the end
  QTest::addColumn<int>("caretAfter");  // -1: at the new end
  QTest::addColumn<bool>("follows");    // whether entries then carry it
  // The log is "entry 1" to "entry 5", 39 characters; a placed caret
  // stands at 20, in "entry 3".
  const QString shorter = "short\r\ntext";  // 10
  const QString same = "other 1\r\nother 2\r\nother 3\r\nother 4\r\nother 5";
  const QString longer = same + "\r\nother 6\r\nother 7";  // 55
  QTest::newRow("a shorter text, the caret following")
      << shorter << -1 << -1 << true;
  QTest::newRow("a text of the same length, the caret following")
      << same << -1 << -1 << true;
  QTest::newRow("a longer text, the caret following")
      << longer << -1 << -1 << true;
  QTest::newRow("a shorter text, the caret placed beyond its end")
      << shorter << 20 << -1 << true;
  QTest::newRow("a text of the same length, the caret placed")
      << same << 20 << 20 << false;
  QTest::newRow("a longer text, the caret placed")
      << longer << 20 << 20 << false;
}

// The program writes a text that does not start with the log's: the log
// becomes that text, whatever its length.  The caret keeps its place, or
// the end if it followed it or the text now ends before it; entries after
// carry it along only if it stands at the end.
void TestLogView::replacedByAnotherText() {
  QFETCH(QString, other);
  QFETCH(int, placedAt);
  QFETCH(int, caretAfter);
  QFETCH(bool, follows);
  View v;
  v.log->setData(v.lines(1, 5));
  v.edit->setFocus();
  if (placedAt >= 0) {
    placeCaret(v, placedAt);
  }
  v.log->setData(other.toStdString());
  QCOMPARE(logText(v.log), other);
  QCOMPARE(documentText(v.edit), other);
  const int end = v.edit->document()->characterCount() - 1;
  QCOMPARE(v.edit->textCursor().position(), caretAfter < 0 ? end : caretAfter);
  QVERIFY(!v.edit->textCursor().hasSelection());

  v.add(6);
  const int now = v.edit->document()->characterCount() - 1;
  QCOMPARE(v.edit->textCursor().position(), follows ? now : caretAfter);
  typeText(v.edit, "#");
  // Positions in the document count a line break as one character.
  QString expected = other + "\r\nentry 6";
  expected.replace("\r\n", "\n").insert(follows ? now : caretAfter, '#');
  QCOMPARE(logText(v.log), expected.replace("\n", "\r\n"));
}

void TestLogView::followsEditsAnywhere_data() {
  QTest::addColumn<double>("where");  // a fraction of the document
  QTest::addColumn<ViewAct>("edit");  // done with the caret there
  const ViewAct type = [](View& v) {
    typeText(v.edit, QString::fromUtf8("ü😀"));
  };
  const ViewAct cutToEnd = [](View& v) {
    QTextCursor c = v.edit->textCursor();
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    v.edit->setTextCursor(c);
    v.edit->cut();
  };
  QTest::newRow("a character typed at the start") << 0.0 << type;
  QTest::newRow("a character typed in the middle") << 0.5 << type;
  QTest::newRow("a character typed at the end") << 1.0 << type;
  QTest::newRow("Return in the middle")
      << 0.3
      << ViewAct([](View& v) { QTest::keyClick(v.edit, Qt::Key_Return); });
  QTest::newRow("Shift+Return in the middle") << 0.6 << ViewAct([](View& v) {
    QTest::keyClick(v.edit, Qt::Key_Return, Qt::ShiftModifier);
  });
  QTest::newRow("Backspace joining two lines") << 0.7 << ViewAct([](View& v) {
    v.edit->moveCursor(QTextCursor::StartOfBlock);
    QTest::keyClick(v.edit, Qt::Key_Backspace);
  });
  QTest::newRow("a paste of many lines") << 0.4 << ViewAct([](View& v) {
    QString block;
    for (int i = 0; i < 2000; ++i) {
      block += QString("pasted %1\n").arg(i);
    }
    QApplication::clipboard()->setText(block);
    v.edit->paste();
  });
  QTest::newRow("a cut across many lines") << 0.2 << ViewAct([](View& v) {
    QTextCursor c = v.edit->textCursor();
    c.setPosition(c.position() + 15000, QTextCursor::KeepAnchor);
    v.edit->setTextCursor(c);
    QVERIFY(v.edit->textCursor().hasSelection());
    v.edit->cut();
  });
  QTest::newRow("a cut from the middle to the end") << 0.5 << cutToEnd;
  QTest::newRow("everything cut") << 0.0 << cutToEnd;
}

// Whatever the user changes, and wherever, the next entry reads the whole
// text back as it stands and only appends.
void TestLogView::followsEditsAnywhere() {
  QFETCH(double, where);
  QFETCH(ViewAct, edit);
  View v;
  v.log->setData(v.lines(1, 3000));
  v.edit->setFocus();
  const int end = v.edit->document()->characterCount() - 1;
  placeCaret(v, static_cast<int>(where * end));
  edit(v);
  if (QTest::currentTestFailed()) {
    return;
  }
  const QString edited = documentText(v.edit);
  QCOMPARE(logText(v.log), edited);

  const int before = v.edit->document()->characterCount();
  QSignalSpy changes(v.edit->document(), &QTextDocument::contentsChange);
  v.add(3001);
  QCOMPARE(changes.size(), 1);
  QCOMPARE(changes[0], (QVariantList{before - 1, 0, 11}));
  QCOMPARE(logText(v.log), edited + "\r\nentry 3001");
}

void TestLogView::aReadingEndsWhenTheTextChanges_data() {
  QTest::addColumn<Change>("change");
  QTest::addColumn<bool>("ends");
  QTest::newRow("an entry written")
      << Change([](std::unique_ptr<View>& v, std::string& now) {
           v->add(101);
           now = v->lines(1, 101);
         })
      << true;
  QTest::newRow("a character typed")
      << Change([](std::unique_ptr<View>& v, std::string& now) {
           v->edit->setFocus();
           typeText(v->edit, "x");
           now += "x";
         })
      << true;
  QTest::newRow("the text replaced")
      << Change([](std::unique_ptr<View>& v, std::string& now) {
           v->log->setData("other");
           now = "other";
         })
      << true;
  QTest::newRow("the view gone")
      << Change([](std::unique_ptr<View>& v, std::string&) { v.reset(); })
      << true;
  QTest::newRow("only the caret and the view moved")
      << Change([](std::unique_ptr<View>& v, std::string&) {
           v->edit->setFocus();
           QTest::keyClick(v->edit, Qt::Key_PageUp);
           QTest::keyClick(v->edit, Qt::Key_Up, Qt::ShiftModifier);
           v->bar()->setValue(0);
           QCoreApplication::processEvents();
         })
      << false;
}

// A reading stands for the text as it was read: once the text has changed
// any use of it is refused at once, and the log keeps what it holds.
void TestLogView::aReadingEndsWhenTheTextChanges() {
  QFETCH(Change, change);
  QFETCH(bool, ends);
  auto v = std::make_unique<View>();
  v->log->setData(v->lines(1, 100));
  tk::Text read = v->log->getData();
  std::string now = v->lines(1, 100);
  change(v, now);
  if (!ends) {
    QCOMPARE(read.str(), now);
    read += "\r\nentry 101";
    v->log->setData(read);
    QCOMPARE(v->log->getData().str(), v->lines(1, 101));
    return;
  }
  QVERIFY_THROWS_EXCEPTION(std::logic_error, read.str());
  QVERIFY_THROWS_EXCEPTION(std::logic_error, read.size());
  QVERIFY_THROWS_EXCEPTION(std::logic_error, read += "more");
  QVERIFY_THROWS_EXCEPTION(std::logic_error, (void)(read == now));
  if (v != nullptr) {
    QVERIFY_THROWS_EXCEPTION(std::logic_error, v->log->setData(read));
    QCOMPARE(v->log->getData().str(), now);
    QCOMPARE(QString::fromStdString(now), documentText(v->edit));
  }
}

// An extension that Qt reads back otherwise is read back as Qt has it, and
// the next entry extends that.
void TestLogView::aConvertedExtensionReadsBackAsShown() {
  View v;
  v.log->setData(v.lines(1, 1000));
  v.log->setData(v.log->getData() + "\nlone\rbreaks\u2028and a separator");
  const std::string shown =
      v.lines(1, 1000) + "\r\nlone\r\nbreaks\r\nand a separator";
  QCOMPARE(v.log->getData().str(), shown);
  QCOMPARE(logText(v.log), documentText(v.edit));
  v.add(1001);
  QCOMPARE(v.log->getData().str(), shown + "\r\nentry 1001");
  QCOMPARE(v.edit->document()->blockCount(), 1003);
}

void TestLogView::matchesTheDocumentThroughRandomEdits_data() {
  QTest::addColumn<quint32>("seed");
  // The same seed gives the same random numbers, so a failing row can be run again by itself.
  for (const quint32 seed : {1U, 2U, 3U, 4U, 5U}) {
    QTest::addRow("seed %u", seed) << seed;
  }
}

// What a person may do to the log in any order, between entries, with
// whatever text: after every step the log reads what the document shows,
// and every entry goes after everything before it.
void TestLogView::matchesTheDocumentThroughRandomEdits() {
  QFETCH(quint32, seed);
  QRandomGenerator random(seed);
  View v;
  v.log->setData(v.lines(1, 300));
  v.edit->setFocus();
  int entry = 300;
  // Whether a composition is up. It decides if one must be committed before the other edits below,
  // so every step that can start or end one has to keep it up to date.
  bool composing = false;
  QStringList done;  // the steps so far, for a failure's message

  auto pick = [&](const QStringList& from) {
    return from[static_cast<qsizetype>(random.bounded(from.size()))];
  };
  const QStringList printable = {"a", "Z",      " ",      "ç", "日本",
                                 "😀", "\u00a0", "\uFEFF", "ü"};
  const QStringList breaks = {"\n", "\r\n", "\r", "\u2028", "\u2029"};
  auto someText = [&](int pieces, bool withBreaks) {
    QString text;
    for (int i = 0; i < pieces; ++i) {
      // Where breaks are allowed, about one piece in four is a break. Several in a row, or one at
      // either end, are possible and wanted.
      text +=
          withBreaks && random.bounded(4) == 0 ? pick(breaks) : pick(printable);
    }
    return text;
  };
  auto anywhere = [&] {
    // bounded leaves out its upper limit and the count includes the final separator, so the result
    // runs from 0 to the end of the text, both included.
    return static_cast<int>(
        random.bounded(v.edit->document()->characterCount()));
  };
  auto select = [&](int from, int to) {
    // from becomes the anchor and to the caret, so a larger from gives a selection made backwards,
    // and equal values give none.
    QTextCursor c(v.edit->document());
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    v.edit->setTextCursor(c);
  };
  auto paste = [&](const QString& text) {
    // Goes by the clipboard and the key, as a user does. The text may be empty, since the callers
    // can ask for 0 pieces.
    QApplication::clipboard()->setText(text);
    QTest::keyClick(v.edit, Qt::Key_V, Qt::ControlModifier);
  };

  for (int step = 1; step <= 400; ++step) {
    // The limits below add up as percentages: 25 in 100 steps write an entry, the next 10 compose
    // or commit, and so on to the last 5, where the program writes a text of its own. A new kind
    // of step has to take its share from a neighbour.
    const int what = static_cast<int>(random.bounded(100));
    // Other edits wait until a composition is committed, as with a real
    // input method, which takes the keys while it composes.
    if (composing && what >= 45 && what < 90) {
      v.inputMethod({}, QString::fromUtf8("確定"));
      composing = false;
      done << "commit";
    }
    if (what < 25) {
      // The document just before the entry, so the check below shows that the entry came after
      // everything and changed nothing ahead of it.
      const QByteArray before = documentText(v.edit).toUtf8();
      v.add(++entry);
      done << "entry";
      const QByteArray entryLine = "\r\nentry " + QByteArray::number(entry);
      QVERIFY2(documentText(v.edit).toUtf8() == before + entryLine,
               qPrintable(done.join(", ")));
    } else if (what < 35) {
      const bool breakLine = random.bounded(3) == 0;
      // A commit with a line break comes with a new composition every time, so that the break is
      // inserted while one is up. Without a break it is an even chance.
      const QString preedit = breakLine || random.bounded(2) == 0
                                  ? QString::fromUtf8("にほ")
                                  : QString();
      if (!composing || random.bounded(2) == 0) {
        v.inputMethod(QString::fromUtf8("にほん"));
        done << "compose";
      } else {
        v.inputMethod(preedit,
                      "x" + (breakLine ? pick(breaks) : QString()) + "y");
        done << (breakLine ? "commit with a line break" : "commit");
      }
      // Read back from the caret's block and not assumed, because a commit may or may not leave a
      // new composition.
      composing =
          !v.edit->textCursor().block().layout()->preeditAreaText().isEmpty();
    } else if (what < 40) {
      v.inputMethod({});
      composing = false;
      done << "composition dropped";
    } else if (what < 45) {
      const QRect area = v.edit->viewport()->rect();
      QTest::mouseClick(
          v.edit->viewport(), Qt::LeftButton, {},
          QPoint(static_cast<int>(random.bounded(area.width())),
                 static_cast<int>(random.bounded(area.height()))));
      composing = false;
      done << "click";
    } else if (what < 55) {
      typeText(v.edit,
               someText(1 + static_cast<int>(random.bounded(6)), false));
      done << "typing";
    } else if (what < 60) {
      QTest::keyClick(
          v.edit, Qt::Key_Return,
          random.bounded(2) == 0 ? Qt::NoModifier : Qt::ShiftModifier);
      done << "Return";
    } else if (what < 67) {
      // Selects up to 2999 characters. The limit to last keeps the end inside the document, as Qt
      // would refuse a position past it and select nothing.
      const int from = anywhere();
      const int last = v.edit->document()->characterCount() - 1;
      select(from,
             std::min(last, from + static_cast<int>(random.bounded(3000))));
      // Three ways of removing the selection: Delete, Backspace and Ctrl+X. If the selection is
      // empty, the first two still take one character after or before the caret.
      const int how = static_cast<int>(random.bounded(3));
      QTest::keyClick(v.edit,
                      how == 0   ? Qt::Key_Delete
                      : how == 1 ? Qt::Key_Backspace
                                 : Qt::Key_X,
                      how == 2 ? Qt::ControlModifier : Qt::NoModifier);
      done << "delete across lines";
    } else if (what < 74) {
      paste(someText(static_cast<int>(random.bounded(200)), true));
      done << "paste";
    } else if (what < 79) {
      // Any two places, in either order, so the paste may replace nothing, a few characters or
      // almost the whole log.
      select(anywhere(), anywhere());
      paste(someText(static_cast<int>(random.bounded(40)), true));
      done << "replace by a paste";
    } else if (what < 84) {
      const QRect area = v.edit->viewport()->rect();
      v.drop(someText(1 + static_cast<int>(random.bounded(3000)), true),
             QPoint(static_cast<int>(random.bounded(area.width())),
                    static_cast<int>(random.bounded(area.height()))));
      done << "drop";
    } else if (what < 90) {
      const Qt::Key keys[] = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Up,
                              Qt::Key_Right,  Qt::Key_End,      Qt::Key_Home};
      const Qt::Key key = keys[random.bounded(6)];
      QTest::keyClick(
          v.edit, key,
          random.bounded(3) == 0 ? Qt::ControlModifier : Qt::NoModifier);
      done << "caret moved";
    } else if (what < 95) {
      QCoreApplication::processEvents();
      done << "painted";
    } else {
      // The program writes a text of its own: the log extended, or cut
      // short at a line break.
      const std::string now = v.log->getData().str();
      // Looks backwards from the middle for a break, so that neither a CR LF nor a character of
      // several bytes is split. In "entry 1\r\nentry 2", 16 bytes, the search starts at 8 and
      // finds the break at 7, leaving "entry 1". If there is none, the text written is empty.
      const std::size_t cut = now.rfind("\r\n", now.size() / 2);
      const std::string other =
          random.bounded(2) == 0
              ? now + "\r\nwritten"
              : now.substr(0, cut == std::string::npos ? 0 : cut);
      v.log->setData(other);
      done << "a text written";
      QVERIFY2(
          documentText(v.edit).toUtf8() == QByteArray::fromStdString(other),
          qPrintable(done.join(", ")));
    }
    // Keeps the last twelve steps, enough to show what led to a failure without a message of
    // hundreds.
    if (done.size() > 12) {
      done.removeFirst();
    }
    const QString where = QString("step %1: %2").arg(step).arg(done.join(", "));
    // Compared as bytes, since the random text can put a U+FEFF at the very start, where
    // QString::fromStdString would drop it from one side.
    QVERIFY2(QByteArray::fromStdString(v.log->getData().str()) ==
                 documentText(v.edit).toUtf8(),
             qPrintable(where));
    QVERIFY2(v.strayComposition().isEmpty(),
             qPrintable(where + ": " + v.strayComposition()));
  }
}

const std::string kMark = "\xEF\xBB\xBF";  // U+FEFF

void TestLogView::survivesWhereQtFails_data() {
  QTest::addColumn<QtFault>("fault");
  QTest::addColumn<QString>("expected");
  QTest::newRow("Ctrl+V with nothing on the clipboard")
      << QtFault([](View& v, QString&) {
           v.log->setData("0001 first");
           QApplication::clipboard()->setMimeData(new QMimeData);
           QTest::keyClick(v.edit, Qt::Key_V, Qt::ControlModifier);
           v.add(2);
         })
      << "0001 first\r\nentry 2";
  QTest::newRow("a composition up while an entry is written, then Page Up")
      << QtFault([](View& v, QString&) {
           v.log->setData("0001 first");
           v.inputMethod(QString::fromUtf8("にほ"));
           v.add(2);
           // The composition goes on where its text will land.
           QCOMPARE(v.strayComposition(), QString());
           QCOMPARE(v.composition(), QString::fromUtf8("にほ"));
           v.inputMethod({}, QString::fromUtf8("日本"));
           QCOMPARE(v.strayComposition(), QString());
           const Watchdog dog("Page Up after the commit");
           QTest::keyClick(v.edit, Qt::Key_PageUp);
           QTest::keyClick(v.edit, Qt::Key_End, Qt::ControlModifier);
           v.add(3);
         })
      << QString::fromUtf8("0001 first\r\nentry 2日本\r\nentry 3");
  const std::pair<const char*, QString> breaks[] = {
      {"LF", "\n"},
      {"U+2029", QString(QChar::ParagraphSeparator)},
      {"U+FDD0", QString(QChar(0xfdd0))},
  };
  for (const auto& [name, lineBreak] : breaks) {
    QTest::addRow("a commit holding a %s while a composition is up", name)
        << QtFault([lineBreak](View& v, QString&) {
             v.log->setData("0001 first");
             v.inputMethod(QString::fromUtf8("にほ"));
             v.inputMethod(QString::fromUtf8("ご"), "a" + lineBreak + "b");
             QCOMPARE(v.strayComposition(), QString());
             QCOMPARE(v.composition(), QString::fromUtf8("ご"));
             v.add(2);
             QCOMPARE(v.strayComposition(), QString());
             QCOMPARE(v.composition(), QString::fromUtf8("ご"));
             v.inputMethod({}, QString::fromUtf8("語"));
             QApplication::clipboard()->setText("pasted");
             QTest::keyClick(v.edit, Qt::Key_V, Qt::ControlModifier);
             v.add(3);
           })
        << QString::fromUtf8("0001 firsta\r\nb\r\nentry 2語pasted\r\nentry 3");
  }
  // What the drop leaves depends on where in the wrapped line it lands:
  // the row works it out.
  QTest::newRow("a long drop into a long line")
      << QtFault([](View& v, QString& expected) {
           QString line;
           for (int n = 0; line.size() < 4238; ++n) {
             line += QString("word%1 ").arg(n);
           }
           QString dropped;
           for (int n = 0; dropped.size() < 4000; ++n) {
             dropped += QString("drop%1 ").arg(n);
           }
           dropped[1000] = QChar::LineSeparator;
           dropped[3000] = QChar::LineSeparator;
           v.log->setData(v.lines(1, 30) + "\r\n" + line.toStdString());
           QCoreApplication::processEvents();
           const QRect area = v.edit->viewport()->rect();
           const QPoint at(area.width() / 2, area.height() / 3);
           const int from = v.edit->cursorForPosition(at).position();
           v.drop(dropped, at);
           QString shown =
               QString::fromStdString(v.lines(1, 30)).replace("\r\n", "\n") +
               "\n" + line;
           shown.insert(from, dropped);
           expected =
               shown.replace(QChar::LineSeparator, '\n').replace("\n", "\r\n");
           expected += "\r\nentry 31";
           v.add(31);
         })
      << QString();
  QTest::newRow("U+FEFF at the start of the text")
      << QtFault([](View& v, QString&) {
           v.log->setData(kMark + "a");
           v.add(2);
         })
      << QChar(0xfeff) + QString("a\r\nentry 2");
  QTest::newRow("U+FEFF at the start of an extension")
      << QtFault([](View& v, QString&) {
           v.log->setData("a");
           v.log->setData(v.log->getData() + (kMark + "b"));
           v.add(2);
         })
      << "a" + QString(QChar(0xfeff)) + "b\r\nentry 2";
}

// Paths where Qt's own text edit crashes, hangs or shows the text wrong:
// the log keeps every character, and entries still go after them.
void TestLogView::survivesWhereQtFails() {
  QFETCH(QtFault, fault);
  QFETCH(QString, expected);
  View v;
  v.edit->setFocus();
  fault(v, expected);
  if (QTest::currentTestFailed()) {
    return;
  }
  // As bytes: QString::fromStdString would drop a U+FEFF at the start.
  const QByteArray read = QByteArray::fromStdString(v.log->getData().str());
  QCOMPARE(read, expected.toUtf8());
  QCOMPARE(read, documentText(v.edit).toUtf8());
}

// 5 MB pasted into the log view with the loop running stay byte for byte,
// and the entries after them go after them.
void TestLogView::hugePasteIntoTheLog() {
  TestWindow b;
  auto* view = logEdit(b.oEvents);
  const QString pasted = hugeText(qsizetype{5} * 1024 * 1024);
  QString pastedCrLf = pasted;
  pastedCrLf.replace("\n", "\r\n");

  Expected expected;
  std::string holder = kLog;
  auto change = [&](tk::Window* to, const std::string& label) {
    tk::setFocus(to);
    expected.change(holder, label);
    holder = label;
  };
  std::string afterPaste;
  std::string beforePaste;
  std::vector<std::function<void()>> steps{
      [&] {
        change(b.oSle1, kSle1);
        change(b.oEvents, kLog);
      },
      [&] {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
        beforePaste = expected.text;
        afterPaste = b.oEvents->getData().str();
        expected.text += pastedCrLf.toStdString();
      }};
  for (int n = 0; n < 50; ++n) {
    steps.emplace_back([&, n] {
      if (n % 2 == 0) {
        change(b.oSle1, kSle1);
      } else {
        change(b.oSle2, kSle2);
      }
    });
  }
  const bool ended = runLoop(b.oEvents, b.known(), steps, LoopEnd::TypedEscape);

  COMPARE_LOG(afterPaste, beforePaste + pastedCrLf.toStdString());
  QCOMPARE(nOrder, long{4 + 100});
  COMPARE_LOG(b.oEvents->getData().str(), expected.text);
  QVERIFY2(ended, "the loop did not end at the Escape after the last step");
}

TK_TEST_MAIN(TestLogView)
#include "test_logview.moc"
