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

TK_TEST_MAIN(TestLogGuards)
#include "test_logguards.moc"
