// The log writer: exact log text after a script of entries, and after
// presses as the window system sends them.
#include <QPlainTextEdit>
#include <QWindow>

#include "tk_test.h"

namespace {

enum class Who { Dialog, Draw, Log };

struct Entry {
  Who who;
  const char* label;
  const char* name;
};

// The bench's dialog, with the entries of a script written to its log.
struct Bench : BenchDialog {
  tk::Window* target(Who who) const {
    switch (who) {
      case Who::Dialog:
        return oDlg;
      case Who::Draw:
        return oDraw;
      case Who::Log:
        return oEvents;
    }
    return nullptr;
  }
  void write(const Entry& e) {
    Eventos(e.label, target(e.who), e.name, oEvents);
  }
};

}  // namespace

Q_DECLARE_METATYPE(std::vector<Entry>)

class TestLog : public QObject {
  Q_OBJECT

 private slots:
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

  QTest::newRow("first entry at the very start, even a mouse entry")
      << std::vector<Entry>{{Who::Draw, "   Draw  ", "LbDown"}}
      << "0001    Draw   LbDown";
  QTest::newRow(
      "CR LF between entries, an empty line before later mouse entries")
      << std::vector<Entry>{{Who::Log, "   MultiLineEd", "Set  Input"},
                            {Who::Draw, "   Draw  ", "RbDown"},
                            {Who::Draw, "   Draw  ", "LbDown"},
                            {Who::Log, "   MultiLineEd", "Kill Input"}}
      << "0001    MultiLineEd Set  Input\r\n"
         "\r\n"
         "0002    Draw   RbDown\r\n"
         "\r\n"
         "0003    Draw   LbDown\r\n"
         "0004    MultiLineEd Kill Input";
  QTest::newRow("arrow only for display focus of anything but the dialog")
      << std::vector<Entry>{{Who::Dialog, "Dlg      ", "Set  Display"},
                            {Who::Draw, "   Draw  ", "Set  Display"},
                            {Who::Log, "   MultiLineEd", "Kill Display"},
                            {Who::Dialog, "Dlg      ", "Kill Display"},
                            {Who::Log, "   MultiLineEd", "Set  Input"},
                            {Who::Dialog, "Dlg      ", "LbDown"}}
      << "0001 Dlg       Set  Display\r\n"
         "0002    Draw    ==> Set  Display\r\n"
         "0003    MultiLineEd  ==> Kill Display\r\n"
         "0004 Dlg       Kill Display\r\n"
         "0005    MultiLineEd Set  Input\r\n"
         "\r\n"
         "0006 Dlg       LbDown";
  QTest::newRow("numbers run without gaps across all six kinds")
      << std::vector<Entry>{{Who::Dialog, "Dlg      ", "Kill Display"},
                            {Who::Dialog, "Dlg      ", "Set  Display"},
                            {Who::Log, "   MultiLineEd", "Kill Input"},
                            {Who::Log, "   MultiLineEd", "Set  Input"},
                            {Who::Log, "   MultiLineEd", "LbDown"},
                            {Who::Log, "   MultiLineEd", "RbDown"},
                            {Who::Log, "   MultiLineEd", "Set  Input"}}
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
  Bench bench;
  for (const Entry& e : entries) {
    bench.write(e);
  }
  QCOMPARE(QString::fromStdString(bench.oEvents->getData().str()), expected);
  // What the user sees is the same text, paragraph by paragraph.
  auto* view = qobject_cast<QPlainTextEdit*>(tk::widgetOf(bench.oEvents));
  QVERIFY(view != nullptr);
  QCOMPARE(view->toPlainText(), QString(expected).replace("\r\n", "\n"));
}

void TestLog::typedTextStays() {
  Bench bench;
  auto* view = qobject_cast<QPlainTextEdit*>(tk::widgetOf(bench.oEvents));
  bench.write({Who::Log, "   MultiLineEd", "Set  Input"});

  view->setFocus();
  view->moveCursor(QTextCursor::End);
  QTest::keyClick(view, Qt::Key_Return);
  typeText(view, QString::fromUtf8("ação ü € 日本 😀"));

  bench.write({Who::Draw, "   Draw  ", "LbDown"});
  bench.write({Who::Log, "   MultiLineEd", "Kill Input"});
  QCOMPARE(bench.oEvents->getData().str(),
           std::string("0001    MultiLineEd Set  Input\r\n"
                       "ação ü € 日本 😀\r\n"
                       "\r\n"
                       "0002    Draw   LbDown\r\n"
                       "0003    MultiLineEd Kill Input"));
}

void TestLog::numberPastFourDigits() {
  Bench bench;
  nOrder = 9998;
  bench.write({Who::Dialog, "Dlg      ", "Set  Display"});
  bench.write({Who::Dialog, "Dlg      ", "Kill Display"});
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
  QTest::mouseDClick(tk::widgetOf(bench.oDlg)->windowHandle(), button, {},
                     {100, 300});
  QVERIFY(runLoop(bench.oEvents, Sources{}));
  QCOMPARE(QString::fromStdString(bench.oEvents->getData().str()), log);
}

TK_TEST_MAIN(TestLog)
#include "test_log.moc"
