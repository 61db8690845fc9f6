// The code a key press is queued with: the bench's own code for the keys
// it names, the character a key types when it is printable, else Qt's key.
#include "tk_test.h"

// Each row gives a Qt key, the text the press carries and the mp1 its Keyboard event must have.
// The test sends that press straight to the log view's widget, takes everything off the queue and
// compares the codes of the Keyboard events found there.
class TestKeyCodes : public QObject {
  Q_OBJECT

 private slots:
  void pressIsQueuedWithItsCode_data();
  void pressIsQueuedWithItsCode();
};

void TestKeyCodes::pressIsQueuedWithItsCode_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("text");
  QTest::addColumn<long>("code");
  QTest::newRow("a letter") << int(Qt::Key_A) << "a" << long('a');
  QTest::newRow("a capital letter") << int(Qt::Key_A) << "A" << long('A');
  QTest::newRow("a letter outside ASCII")
      << int(Qt::Key_Eacute) << QString(QChar(0xE9)) << 0xE9L;
  // The text is the two UTF-16 units D83D and DE00, which must be joined into the one code
  // 0x1F600; with key 0, only the text can give it.
  QTest::newRow("a character outside the basic plane, in two halves")
      << 0 << QString::fromUcs4(U"\U0001F600", 1) << 0x1F600L;
  QTest::newRow("a lone half of a pair is not a character")
      << int(Qt::Key_unknown) << QString(QChar(0xD83D))
      << long(Qt::Key_unknown);
  QTest::newRow("a control character leaves Qt's key")
      << int(Qt::Key_A) << "\x01" << long(Qt::Key_A);
  QTest::newRow("a key that types nothing")
      << int(Qt::Key_F1) << "" << long(Qt::Key_F1);
  QTest::newRow("Escape") << int(Qt::Key_Escape) << "\x1b" << tk::key::Escape;
  QTest::newRow("Shift+Tab is a Tab")
      << int(Qt::Key_Backtab) << "" << tk::key::Tab;
  QTest::newRow("keypad Enter is a Return")
      << int(Qt::Key_Enter) << "\r" << tk::key::Return;
  QTest::newRow("Delete") << int(Qt::Key_Delete) << "\x7f" << tk::key::Delete;
}

void TestKeyCodes::pressIsQueuedWithItsCode() {
  QFETCH(int, key);
  QFETCH(QString, text);
  QFETCH(long, code);
  BenchDialog b;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(tk::widgetOf(b.oEvents), &press);
  QStringList keyboard;
  // Events of other kinds are passed over. Joining the codes makes a missing or a second Keyboard
  // event fail too: two presses of 'a' would give "97 97".
  for (const QueuedEvent& e : takeQueue()) {
    if (e.code == tk::ev::Keyboard) {
      keyboard.append(QString::number(e.mp1));
    }
  }
  QCOMPARE(keyboard.join(" "), QString::number(code));
}

TK_TEST_MAIN(TestKeyCodes)
#include "test_keycodes.moc"
