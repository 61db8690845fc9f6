// The log writer: exact log text after a script of entries, text typed
// into the log kept before the entries after it, and presses as the
// window system sends them.
#include <QPlainTextEdit>
#include <QWindow>

#include <string>
#include <vector>

#include "tk_test.h"

namespace {

// The strings are kept as bare pointers, so they must outlive the row; every row here passes
// string literals, which do.
struct Entry {
  Control target;
  const char* label;
  const char* name;
};

// The test window, with the entries of a script written to its log.
struct Bench : TestWindow {
  // The label goes in with its padding intact, because the log line is built around it: "0001", a
  // space, "   Draw  ", a space and "LbDown" give "0001    Draw   LbDown".
  void write(const Entry& e) {
    Eventos(e.label, control(e.target), e.name, oEvents);
  }
};

}  // namespace

// Lets a vector of entries travel as a test data column; the macro has to stand at global scope,
// hence after the unnamed namespace closes.
Q_DECLARE_METATYPE(std::vector<Entry>)

class TestLog : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs the slots by name: script() runs once for each row that script_data() adds.
  void script_data();
  void script();
  void typedTextStays();
  void numberPastFourDigits();
  void doubleClickIsOnePress_data();
  void doubleClickIsOnePress();
};

void TestLog::script_data() {
  QTest::addColumn<std::vector<Entry>>("entries");
  QTest::addColumn<QString>("expected");

  // The empty line that sets off a mouse entry is left out when the log holds nothing yet.
  QTest::newRow("first entry at the very start, even a mouse entry")
      << std::vector<Entry>{{Control::Draw, "   Draw  ", "LbDown"}}
      << "0001    Draw   LbDown";
  // A mouse entry after existing text is preceded by two CR LFs, any other entry by one: 0002 and
  // 0003 each follow an empty line, 0004 does not.
  QTest::newRow(
      "CR LF between entries, an empty line before later mouse entries")
      << std::vector<Entry>{{Control::Log, "   MultiLineEd", "Set  Input"},
                            {Control::Draw, "   Draw  ", "RbDown"},
                            {Control::Draw, "   Draw  ", "LbDown"},
                            {Control::Log, "   MultiLineEd", "Kill Input"}}
      << "0001    MultiLineEd Set  Input\r\n"
         "\r\n"
         "0002    Draw   RbDown\r\n"
         "\r\n"
         "0003    Draw   LbDown\r\n"
         "0004    MultiLineEd Kill Input";
  // Both conditions count: entry 2 has the arrow, entry 1 lacks it because its target is the
  // dialog, entry 5 because it is input focus. Entry 6 shows that the empty line, unlike the
  // arrow, applies to the dialog too.
  QTest::newRow("arrow only for display focus of anything but the dialog")
      << std::vector<Entry>{{Control::Dialog, "Dlg      ", "Set  Display"},
                            {Control::Draw, "   Draw  ", "Set  Display"},
                            {Control::Log, "   MultiLineEd", "Kill Display"},
                            {Control::Dialog, "Dlg      ", "Kill Display"},
                            {Control::Log, "   MultiLineEd", "Set  Input"},
                            {Control::Dialog, "Dlg      ", "LbDown"}}
      << "0001 Dlg       Set  Display\r\n"
         "0002    Draw    ==> Set  Display\r\n"
         "0003    MultiLineEd  ==> Kill Display\r\n"
         "0004 Dlg       Kill Display\r\n"
         "0005    MultiLineEd Set  Input\r\n"
         "\r\n"
         "0006 Dlg       LbDown";
  QTest::newRow("numbers run without gaps across all six kinds")
      << std::vector<Entry>{{Control::Dialog, "Dlg      ", "Kill Display"},
                            {Control::Dialog, "Dlg      ", "Set  Display"},
                            {Control::Log, "   MultiLineEd", "Kill Input"},
                            {Control::Log, "   MultiLineEd", "Set  Input"},
                            {Control::Log, "   MultiLineEd", "LbDown"},
                            {Control::Log, "   MultiLineEd", "RbDown"},
                            {Control::Log, "   MultiLineEd", "Set  Input"}}
      << "0001 Dlg       Kill Display\r\n"
         "0002 Dlg       Set  Display\r\n"
         "0003    MultiLineEd Kill Input\r\n"
         "0004    MultiLineEd Set  Input\r\n"
         "\r\n"
         "0005    MultiLineEd LbDown\r\n"
         "\r\n"
         "0006    MultiLineEd RbDown\r\n"
         "0007    MultiLineEd Set  Input";
}

void TestLog::script() {
  QFETCH(std::vector<Entry>, entries);
  QFETCH(QString, expected);
  // A fresh window for each row, as every expected text starts again at 0001 with an empty log.
  Bench bench;
  for (const Entry& e : entries) {
    bench.write(e);
  }
  QCOMPARE(logText(bench.oEvents), expected);
  // What the user sees is the same text, paragraph by paragraph.
  auto* view = logEdit(bench.oEvents);
  QVERIFY(view != nullptr);
  // toPlainText() separates paragraphs with a bare LF. QString::replace works in place, so a copy
  // is converted.
  QCOMPARE(view->toPlainText(), QString(expected).replace("\r\n", "\n"));
}

void TestLog::typedTextStays() {
  Bench bench;
  auto* view = logEdit(bench.oEvents);
  bench.write({Control::Log, "   MultiLineEd", "Set  Input"});

  // The expected numbers run from 0001 to 0003 over three written entries, so moving the focus
  // here must add no entry.
  view->setFocus();
  view->moveCursor(QTextCursor::End);
  QTest::keyClick(view, Qt::Key_Return);
  typeText(view, QString::fromUtf8("ação ü € 日本 😀"));

  // A mouse entry straight after typed text: its empty line must follow what the user typed, not
  // the last entry.
  bench.write({Control::Draw, "   Draw  ", "LbDown"});
  bench.write({Control::Log, "   MultiLineEd", "Kill Input"});
  QCOMPARE(bench.oEvents->getData().str(),
           std::string("0001    MultiLineEd Set  Input\r\n"
                       "ação ü € 日本 😀\r\n"
                       "\r\n"
                       "0002    Draw   LbDown\r\n"
                       "0003    MultiLineEd Kill Input"));
}

void TestLog::numberPastFourDigits() {
  Bench bench;
  // The counter holds the last number used and is raised before writing, so 9998 yields 9999, then
  // 10000: four digits are a minimum width, not a limit.
  nOrder = 9998;
  bench.write({Control::Dialog, "Dlg      ", "Set  Display"});
  bench.write({Control::Dialog, "Dlg      ", "Kill Display"});
  QCOMPARE(bench.oEvents->getData().str(),
           std::string("9999 Dlg       Set  Display\r\n"
                       "10000 Dlg       Kill Display"));
}

void TestLog::doubleClickIsOnePress_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<QString>("log");
  QTest::newRow("left") << Qt::LeftButton << "0001    Draw   LbDown";
  QTest::newRow("right") << Qt::RightButton << "0001    Draw   RbDown";
}

// The second press of a double click arrives as a double click, which is
// not logged: a double click on the drawing area is one press entry.
void TestLog::doubleClickIsOnePress() {
  QFETCH(Qt::MouseButton, button);
  QFETCH(QString, log);
  Bench bench;
  // Sent to the native window, not to a widget, so Qt itself finds the target and turns the second
  // press into a double click. The point is in window coordinates and must fall on the drawing
  // area.
  QTest::mouseDClick(tk::widgetOf(bench.oDlg)->windowHandle(), button, {},
                     {100, 300});
  QVERIFY(runLoop(bench.oEvents, Sources{}));
  QCOMPARE(logText(bench.oEvents), log);
}

TK_TEST_MAIN(TestLog)
#include "test_log.moc"
