// The trace and the control channel: one record per log entry with Qt's
// reasons, records any JSON reader and the schema take, a reader that
// stops reading, and the commands, answered in the queue's order.
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <thread>

#include "tk_test.h"
#include "toolkit/qt/queue.h"
#include "toolkit/scripting/control.h"
#include "toolkit/scripting/json.h"
#include "toolkit/scripting/record.h"
#include "toolkit/scripting/trace.h"

namespace {

// Splits at line feeds and skips empty pieces, so a closing line feed adds no record. One line
// that is no JSON object throws away the whole list, so a caller's check on size or content fails
// and does not pass on a part of the trace.
QList<QJsonObject> parseRecords(const QByteArray& text) {
  QList<QJsonObject> out;
  for (const QByteArray& line : text.split('\n')) {
    if (line.isEmpty()) {
      continue;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
      qWarning("not a JSON object: %s", line.constData());
      return {};
    }
    out << doc.object();
  }
  return out;
}

// A trace into a file of a scratch directory, for the fixture's life.
struct Traced {
  // The members depend on their order: path needs dir, and fd opens path. The directory goes after
  // the destructor's body has run, when the descriptor is already closed.
  QTemporaryDir dir;
  QString path = dir.filePath("trace");
  int fd = ::open(QFile::encodeName(path).constData(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

  // The trace writes to the descriptor, but closing it stays with this fixture.
  Traced() { tk::detail::traceTo(fd); }
  ~Traced() {
    // The trace ends before the descriptor is closed, since ending it writes a last record.
    // schemaTakesEveryRecord has already ended the trace by then, so a second call must do no
    // harm.
    tk::detail::endTrace(0);
    ::close(fd);
  }
  // A copy would end the trace and close the same descriptor a second time.
  Traced(const Traced&) = delete;
  Traced& operator=(const Traced&) = delete;

  // Opens the file afresh at each call, so it can be read while the trace is still being written;
  // there is no end record until endTrace. A file that cannot be opened gives an empty list.
  QList<QJsonObject> records() const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? parseRecords(f.readAll())
                                       : QList<QJsonObject>();
  }
  QList<QJsonObject> entries() const {
    QList<QJsonObject> out;
    for (const QJsonObject& r : records()) {
      if (r["record"] == "entry") {
        out << r;
      }
    }
    return out;
  }
};

// An entry as "line | reason | previous | next", "-" for none.
QString summary(const QJsonObject& e) {
  // Only a JSON null becomes "-". A key that is missing altogether is undefined, not null, and
  // gives empty text, so a record without its "next" does not pass for one with "next":null.
  auto text = [](const QJsonValue& v) {
    return v.isNull() ? QString("-") : v.toString();
  };
  return QStringList{e["line"].toString(), text(e["reason"]),
                     text(e["previous"]), text(e["next"])}
      .join(" | ");
}

// The log's lines without the empty ones before presses.
QStringList logLines(const tk::MultiLineEdit* log) {
  QStringList out;
  for (const QString& line : logText(log).split("\r\n")) {
    if (!line.isEmpty()) {
      out << line;
    }
  }
  return out;
}

// A peer of the control channel, reading without waiting.
class Client {
 public:
  // Connects at once, though nothing accepts yet: on a Unix socket the connection only has to fit
  // the listener's backlog. This lets a test connect and send from the thread that later runs the
  // loop. The path must fit sun_path with its closing NUL, as its length is not checked here.
  explicit Client(const QString& path) {
    // Zeroed, so the path copied in without its NUL is still terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(),
                static_cast<std::size_t>(name.size()));
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address),
                           sizeof address) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  void sendRaw(const QByteArray& bytes) {
    QVERIFY(::send(fd_, bytes.constData(),
                   static_cast<std::size_t>(bytes.size()),
                   MSG_NOSIGNAL) == bytes.size());
  }
  // Whether the bench has closed the connection (all it sent is read).
  bool closed() {
    char byte = 0;
    answers();
    return ::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
  }
  // Whether the bench has read everything sent so far.
  bool allRead() const {
    int unread = 0;
    return ::ioctl(fd_, SIOCOUTQ, &unread) == 0 && unread == 0;
  }
  // Each command on a line of its own; `thenEnd`: the last without its
  // line feed, and nothing more to come.
  void send(const QStringList& commands, bool thenEnd = false) {
    const QByteArray text =
        (commands.join('\n') + (thenEnd ? "" : "\n")).toUtf8();
    QVERIFY(::send(fd_, text.constData(), static_cast<std::size_t>(text.size()),
                   MSG_NOSIGNAL) == text.size());
    if (thenEnd) {
      QVERIFY(::shutdown(fd_, SHUT_WR) == 0);
    }
  }
  // The answers so far, whole lines only.
  QStringList answers() {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      partial_.append(buffer, n);
    }
    QStringList out = QString::fromUtf8(partial_).split('\n');
    out.removeLast();
    return out;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  QByteArray partial_;
};

// The control channel in a scratch directory, for the fixture's life.
struct Controlled {
  // Opening the channel is part of initialising the members, in this order: directory, path, then
  // refused, which is empty if the channel opened. A test must check refused before it connects.
  QTemporaryDir dir;
  QString path = dir.filePath("control");
  QString refused =
      QString::fromStdString(tk::detail::openControl(path.toStdString()));
  // Runs before the directory is removed, while the socket's file is still there to be cleared.
  ~Controlled() { tk::detail::closeControl(); }
  // Has to be spelled out: declaring the copy constructor, even as deleted, takes away the
  // implicit default one.
  Controlled() = default;
  Controlled(const Controlled&) = delete;
  Controlled& operator=(const Controlled&) = delete;
};

// Runs the loop until `client` has `count` answers and the queue is dry,
// or until a command ends the loop.  Returns the answers.
QStringList exchange(TestWindow& w, Client& client, int count) {
  QStringList answers;
  // The end is asked for once. The timer fires again and again, and a second Escape left in the
  // queue would end the next loop before its time.
  bool asked = false;
  QTimer idle;
  // With an interval of 0 the timer fires whenever the Qt event loop has nothing else to do, so
  // the answers are looked at between events.
  idle.setInterval(0);
  QObject::connect(&idle, &QTimer::timeout, [&] {
    answers = client.answers();
    // Enough answers alone are not the end: "focus Sle1" may be answered while the two focus
    // changes it caused still wait. The empty queue makes sure they are dispatched and logged
    // first.
    if (!asked && answers.size() >= count && tk::Application::pending() == 0) {
      asked = true;
      tk::postEvent(tk::ev::Escape);
    }
  });
  idle.start();
  {
    // If an answer never comes, no Escape is posted and nothing else ends the loop; the watchdog
    // is for that case.
    const Watchdog dog("until every command is answered");
    EventLoop(w.oEvents, w.known());
  }
  // The answer to a command that ended the loop is on its way already.
  waitUntil([&] { return (answers = client.answers()).size() >= count; },
            1000 * FOCUS_BENCH_SLOWDOWN);
  // The list may hold more than `count` answers, so an answer too many makes the caller's
  // comparison fail.
  return answers;
}

// What reasons() does to move the input focus, one value to a row of its data.
enum class Action {
  Tab,
  Backtab,
  Click,
  PushButton,
  FocusCommand,
  ComboList,
  ContextMenu,
  WindowSwitch
};

}  // namespace

// Has to stand at global scope, outside the unnamed namespace; it lets the enum travel in a test
// data column.
Q_DECLARE_METATYPE(Action)

class TestTrace : public QObject {
  Q_OBJECT

 private slots:
  void init() { drainQueue(); }
  void oneRecordPerEntry();
  void reasons_data();
  void reasons();
  void droppedEventsTakeTheirNotes();
  void schemaTakesEveryRecord_data();
  void schemaTakesEveryRecord();
  void jsonOfAnyText_data();
  void jsonOfAnyText();
  void stalledReaderHoldsNothingUp_data();
  void stalledReaderHoldsNothingUp();
  void goneReaderEndsOnlyTheTrace();
  void farBehindReaderEndsOnlyTheTrace();
  void syncAfterABurst();
  void stalledPeerGetsEveryAnswer();
  void commands_data();
  void commands();
  void waits_data();
  void waits();
  void waitQuiet();
  void commandsSplitOverReads();
  void subscribers();
  void stalledSubscriberIsDropped();
  void refusedPaths_data();
  void refusedPaths();
};

// The trace and the log tell the same entries, line for line, after a
// first record about the run.
void TestTrace::oneRecordPerEntry() {
  TestWindow w;
  Traced trace;
  QVERIFY(runLoop(
      w.oEvents, w.known(),
      std::vector<std::function<void()>>{
          [&] {
            QTest::mouseClick(tk::widgetOf(w.oSle2), Qt::LeftButton, {},
                              {7, 9});
          },
          [&] {
            // At the control's corner, a position of 0,0: through the
            // window, since QTest takes a widget's 0,0 for its centre.
            QWidget* sle1 = tk::widgetOf(w.oSle1);
            QTest::mouseClick(sle1->window()->windowHandle(), Qt::RightButton,
                              {}, sle1->mapTo(sle1->window(), QPoint(0, 0)));
          },
          [&] { QTest::keyClick(tk::widgetOf(w.oSle1), Qt::Key_Tab); },
          // A position is a press's only: in a focus event the
          // same parameters are none.
          [&] { tk::postEvent(tk::ev::SetInputFocus, 27, 10, w.oSle2); },
      }));
  const QList<QJsonObject> records = trace.records();
  QVERIFY(!records.isEmpty());
  QCOMPARE(records.first()["record"], "start");
  QCOMPARE(records.first()["platform"], "offscreen");
  QCOMPARE(records.first()["format"], 2);
  QCOMPARE(records.first()["geometry"]["width"], 800);

  QStringList lines;
  QList<int> numbers;
  QJsonObject press;
  for (const QJsonObject& e : trace.entries()) {
    lines << e["line"].toString();
    numbers << e["entry"].toInt();
    if (e["kind"] == "LbDown") {
      press = e;
    } else if (e["kind"] == "RbDown") {
      QCOMPARE(e["position"].toObject(), (QJsonObject{{"x", 0}, {"y", 0}}));
    } else {
      QVERIFY2(e["position"].isNull(), qPrintable(e["line"].toString()));
    }
  }
  const QStringList log = logLines(w.oEvents);
  QCOMPARE(lines, log);
  QCOMPARE(numbers.size(), log.size());
  for (int i = 0; i < numbers.size(); ++i) {
    QCOMPARE(numbers[i], i + 1);
  }
  QCOMPARE(press["control"], "Sle2");
  QCOMPARE(press["position"].toObject(), (QJsonObject{{"x", 7}, {"y", 9}}));
}

// The entries are in the form summary() gives. A Kill entry can name the control the focus goes
// to, a Set entry the one it came from; the other place is "-".
void TestTrace::reasons_data() {
  QTest::addColumn<Action>("action");
  QTest::addColumn<QStringList>("entries");
  QTest::newRow("Tab from the log view")
      << Action::Tab
      << QStringList{"0001    MultiLineEd Kill Input | Tab | - | Push",
                     "0002        Push    Set  Input | Tab | MultiLineEd | -"};
  QTest::newRow("Shift+Tab from the log view")
      << Action::Backtab
      << QStringList{
             "0001    MultiLineEd Kill Input | Backtab | - | Combo",
             "0002        Combo   Set  Input | Backtab | MultiLineEd | -"};
  QTest::newRow("a click on the second edit field")
      << Action::Click
      << QStringList{
             "0001    MultiLineEd Kill Input | Mouse | - | Sle2",
             "0002        Sle2    Set  Input | Mouse | MultiLineEd | -"};
  // Space only presses the button. The focus then moves by a call in the program, which Qt reports
  // as Other, just as for the focus command below.
  QTest::newRow("Space on the push button")
      << Action::PushButton
      << QStringList{"0001        Push    Kill Input | Other | - | Sle1",
                     "0002        Sle1    Set  Input | Other | Push | -"};
  QTest::newRow("the focus command")
      << Action::FocusCommand
      << QStringList{
             "0001    MultiLineEd Kill Input | Other | - | Sle2",
             "0002        Sle2    Set  Input | Other | MultiLineEd | -"};
  // The list and the menu are popups: they belong to no control.
  QTest::newRow("the combo box's list opened and closed")
      << Action::ComboList
      << QStringList{"0001        Combo   Kill Input | Popup | - | -",
                     "0002        Combo   Set  Input | Popup | - | -"};
  QTest::newRow("the log view's context menu opened and closed")
      << Action::ContextMenu
      << QStringList{"0001    MultiLineEd Kill Input | Popup | - | -",
                     "0002    MultiLineEd Set  Input | Popup | - | -"};
  // Entries of other kinds take the numbers in between, 0001, 0002, 0004 and 0005. reasons()
  // leaves them out, but the numbers here still count them.
  QTest::newRow("another window active, then the bench again")
      << Action::WindowSwitch
      << QStringList{"0003    MultiLineEd Kill Input | ActiveWindow | - | -",
                     "0006    MultiLineEd Set  Input | ActiveWindow | - | -"};
}

// Each way the input focus moves gives its entries Qt's reason, and the
// control the focus came from or went to where Qt tells it.
void TestTrace::reasons() {
  QFETCH(Action, action);
  QFETCH(QStringList, entries);
  TestWindow w;
  Controlled control;
  QVERIFY2(control.refused.isEmpty(), qPrintable(control.refused));
  tk::setFocus(action == Action::PushButton ? static_cast<tk::Window*>(w.oPush)
               : action == Action::ComboList
                   ? static_cast<tk::Window*>(w.oCombo)
                   : w.oEvents);
  QVERIFY(runLoop(w.oEvents, w.known()));
  resetLog(w.oEvents);
  Traced trace;
  QWidget other;
  Client client(control.path);
  switch (action) {
    case Action::Tab:
      QTest::keyClick(tk::widgetOf(w.oEvents), Qt::Key_Tab);
      break;
    case Action::Backtab:
      QTest::keyClick(tk::widgetOf(w.oEvents), Qt::Key_Backtab,
                      Qt::ShiftModifier);
      break;
    case Action::Click:
      QTest::mouseClick(tk::widgetOf(w.oSle2), Qt::LeftButton, {}, {5, 5});
      break;
    case Action::PushButton:
      QTest::keyClick(tk::widgetOf(w.oPush), Qt::Key_Space);
      break;
    case Action::FocusCommand:
      QVERIFY(client.connected());
      client.send({"focus Sle2"});
      break;
    case Action::ComboList: {
      auto* combo = qobject_cast<QComboBox*>(tk::widgetOf(w.oCombo));
      QTest::keyClick(combo->lineEdit(), Qt::Key_Down, Qt::AltModifier);
      QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
      QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
      break;
    }
    case Action::ContextMenu: {
      auto* view = logEdit(w.oEvents);
      emit view->customContextMenuRequested({20, 20});
      QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
      QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
      QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
      break;
    }
    case Action::WindowSwitch:
      other.resize(100, 100);
      other.show();
      other.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&other));
      tk::widgetOf(w.oDlg)->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(tk::widgetOf(w.oDlg)));
      break;
  }
  if (action == Action::FocusCommand) {
    QCOMPARE(exchange(w, client, 1), QStringList{"ok"});
  }
  QVERIFY(runLoop(w.oEvents, w.known()));
  // Only the input focus: the offscreen platform also activates a popup's
  // window, which other platforms do not, when it gets round to it (after
  // the popup has closed, on a busy machine): the dialog's display focus
  // changes, and the input focus with it, for the reason ActiveWindow.
  const bool popup =
      action == Action::ComboList || action == Action::ContextMenu;
  QStringList got;
  bool windowChanged = false;
  for (const QJsonObject& e : trace.entries()) {
    const QString kind = e["kind"].toString();
    windowChanged = windowChanged || kind.endsWith("DisplayFocus");
    if (kind.endsWith("InputFocus") &&
        !(popup && windowChanged && e["reason"] == "ActiveWindow")) {
      got << summary(e);
    }
  }
  QVERIFY2(got == entries, qPrintable("the entries:\n" + got.join('\n')));
}

// Events dropped from the queue take what the trace noted of them along:
// the entries of the next focus change tell its own neighbours.
void TestTrace::droppedEventsTakeTheirNotes() {
  TestWindow w;
  const Controlled named;  // the controls by their labels from the start
  tk::setFocus(w.oEvents);
  QVERIFY(runLoop(w.oEvents, w.known()));
  resetLog(w.oEvents);
  Traced trace;
  tk::setFocus(w.oPush);
  QCOMPARE(tk::detail::queued(), std::size_t{2});
  tk::detail::clearQueue();
  tk::setFocus(w.oSle2);
  QVERIFY(runLoop(w.oEvents, w.known()));
  QStringList got;
  for (const QJsonObject& e : trace.entries()) {
    got << summary(e);
  }
  QCOMPARE(got,
           (QStringList{"0001        Push    Kill Input | Other | - | Sle2",
                        "0002        Sle2    Set  Input | Other | Push | -"}));
}

// Each row replaces the first `from` in the trace by `to`; the empty pair leaves it as it is. The
// changed text is still well-formed JSON, so it is the schema that has to refuse it, not the
// parser.
void TestTrace::schemaTakesEveryRecord_data() {
  QTest::addColumn<QByteArray>("from");
  QTest::addColumn<QByteArray>("to");
  QTest::addColumn<bool>("valid");
  QTest::newRow("the trace as written") << QByteArray() << QByteArray() << true;
  QTest::newRow("an unknown kind") << QByteArray("\"kind\":\"LbDown\"")
                                   << QByteArray("\"kind\":\"LbUp\"") << false;
  QTest::newRow("an entry without its line")
      << QByteArray("\"line\":") << QByteArray("\"lime\":") << false;
  // The old object moves to a key "x", as in "position":null,"x":{"x":5,"y":5}, which keeps the
  // braces balanced.
  QTest::newRow("a press without its position")
      << QByteArray("\"position\":{") << QByteArray("\"position\":null,\"x\":{")
      << false;
  QTest::newRow("an end without its status")
      << QByteArray("\"status\":") << QByteArray("\"state\":") << false;
}

// The schema in the repository takes every record the trace writes, and
// is no schema that takes anything.
void TestTrace::schemaTakesEveryRecord() {
  QFETCH(QByteArray, from);
  QFETCH(QByteArray, to);
  QFETCH(bool, valid);
  const QString schema = QFINDTESTDATA("../docs/trace.schema.json");
  const QString checker = QFINDTESTDATA("lib/trace.py");
  // QFINDTESTDATA gives an empty string for a file it cannot find.
  QVERIFY(!schema.isEmpty() && !checker.isEmpty());
  QProcess probe;
  probe.start("/usr/bin/python3", {"-c", "import jsonschema"});
  // Also true when python3 itself cannot be started. Without the module the test is skipped on a
  // developer's machine but fails where CI is set, so that the check cannot drop out there
  // unnoticed. QSKIP returns, so QFAIL is reached only under CI.
  if (!probe.waitForFinished() || probe.exitCode() != 0) {
    if (qEnvironmentVariableIsEmpty("CI")) {
      QSKIP("python3-jsonschema is missing (scripts/setup installs it)");
    }
    QFAIL("python3-jsonschema is missing (scripts/setup installs it)");
  }

  QByteArray text;
  {
    TestWindow w;
    Traced trace;
    // The steps are chosen to give each kind looked for below. The display focus is not lost by
    // itself in this run, so that event is posted by hand.
    QVERIFY(runLoop(
        w.oEvents, w.known(),
        std::vector<std::function<void()>>{
            [&] {
              QTest::mouseClick(tk::widgetOf(w.oSle1), Qt::LeftButton, {},
                                {5, 5});
            },
            [&] {
              QTest::mouseClick(tk::widgetOf(w.oDraw), Qt::RightButton, {},
                                {250, 500});
            },
            [&] { QTest::keyClick(tk::widgetOf(w.oSle1), Qt::Key_Tab); },
            [&] { tk::postEvent(tk::ev::KillDisplayFocus, 0, 0, w.oDlg); },
        }));
    // Writes the end record before the file is read; the checker is told with --ended to expect a
    // finished trace.
    tk::detail::endTrace(0);
    QFile f(trace.path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    text = f.readAll();
  }
  for (const char* kind :
       {"\"start\"", "\"end\"", "\"SetInputFocus\"", "\"KillInputFocus\"",
        "\"KillDisplayFocus\"", "\"LbDown\"", "\"RbDown\""}) {
    // A kind that never occurred would be accepted without having been checked.
    QVERIFY2(text.contains(kind), kind);
  }
  if (!from.isEmpty()) {
    // Without this, a `from` that no longer matches what the trace writes would leave the text
    // unchanged, and the failure below would point at the schema.
    QVERIFY(text.contains(from));
    text.replace(text.indexOf(from), from.size(), to);
  }
  QTemporaryDir dir;
  QFile copy(dir.filePath("trace"));
  QVERIFY(copy.open(QIODevice::WriteOnly));
  copy.write(text);
  // Closing writes out what is buffered, before another process reads the file.
  copy.close();
  QProcess check;
  check.start("/usr/bin/python3",
              {checker, "check", schema, copy.fileName(), "--ended"});
  QVERIFY(check.waitForFinished());
  // Exit status 0 means accepted, and has to agree with `valid` in both directions.
  QVERIFY2((check.exitCode() == 0) == valid, check.readAllStandardError());
}

void TestTrace::jsonOfAnyText_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("json");
  QTest::newRow("plain") << QByteArray("0001 Dlg")
                         << QByteArray("\"0001 Dlg\"");
  QTest::newRow("quote and backslash")
      << QByteArray("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
  QTest::newRow("control characters")
      << QByteArray("\t\r\n\x01\x1f", 5)
      << QByteArray("\"\\t\\r\\n\\u0001\\u001f\"");
  // The length is given because a QByteArray made from a plain literal would stop at the NUL.
  QTest::newRow("a NUL") << QByteArray("a\0b", 3)
                         << QByteArray("\"a\\u0000b\"");
  // Valid sequences of two, three and four bytes pass through unescaped.
  QTest::newRow("UTF-8 of every length")
      << QByteArray("\xc3\xa7\xe6\x97\xa5\xf0\x9f\x98\x80")
      << QByteArray("\"\xc3\xa7\xe6\x97\xa5\xf0\x9f\x98\x80\"");
  // Each byte that is not part of valid UTF-8 becomes a replacement character of its own, three
  // bytes long: two stray bytes give two of them, and the letters around them stay.
  QTest::newRow("stray bytes") << QByteArray("a\xff\x80z")
                               << QByteArray("\"a\xef\xbf\xbd\xef\xbf\xbdz\"");
  QTest::newRow("an overlong form")
      << QByteArray("\xc0\xaf") << QByteArray("\"\xef\xbf\xbd\xef\xbf\xbd\"");
  QTest::newRow("a surrogate")
      << QByteArray("\xed\xa0\x80")
      << QByteArray("\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\"");
  // The two bytes of the unfinished sequence count one by one here too, and give two replacement
  // characters, not one.
  QTest::newRow("cut off at the end")
      << QByteArray("ab\xe2\x82")
      << QByteArray("\"ab\xef\xbf\xbd\xef\xbf\xbd\"");
}

// Any text becomes a JSON string that any reader takes: escaped where
// JSON asks it, and valid UTF-8.
void TestTrace::jsonOfAnyText() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, json);
  std::string out;
  tk::detail::appendJson(
      out, std::string_view(text.constData(),
                            static_cast<std::size_t>(text.size())));
  QCOMPARE(QByteArray::fromStdString(out), json);
  QJsonParseError error{};
  // Set in an array because QJsonDocument expects an array or an object at the top level. This has
  // Qt's own parser judge the expected text, apart from the comparison above.
  QJsonDocument::fromJson("[" + json + "]", &error);
  QCOMPARE(error.error, QJsonParseError::NoError);
}

void TestTrace::stalledReaderHoldsNothingUp_data() {
  QTest::addColumn<bool>("readsBeforeTheEnd");
  QTest::newRow("the reader reads again while the run goes on") << true;
  QTest::newRow("the reader reads again only as the run ends") << false;
}

// A reader that takes nothing for a while holds up nothing: the loop logs
// on; once the reader reads again every record is there, and the records
// after come as they are logged.  A reader that starts reading again only
// as the run ends still gets the whole trace, the end record last.
void TestTrace::stalledReaderHoldsNothingUp() {
  QFETCH(bool, readsBeforeTheEnd);
  int ends[2] = {-1, -1};
  QCOMPARE(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  TestWindow w;
  tk::detail::traceTo(ends[1]);
  // Far more than a pipe holds.
  const long count = 3000;
  for (long i = 0; i < count; ++i) {
    tk::postEvent(i % 2 == 0 ? tk::ev::SetInputFocus : tk::ev::KillInputFocus,
                  0, 0, w.oSle2);
  }
  QVERIFY(runLoop(w.oEvents, w.known()));
  QCOMPARE(nOrder, count);

  QByteArray read;
  auto entriesRead = [&] { return read.count("\"record\":\"entry\""); };
  auto takeAll = [&](long entries) {
    return [&, entries] {
      char buffer[65536];
      ssize_t n = 0;
      while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) {
        read.append(buffer, n);
      }
      return entriesRead() == entries;
    };
  };
  long logged = count;
  if (readsBeforeTheEnd) {
    QVERIFY2(waitUntil(takeAll(count), 5000 * FOCUS_BENCH_SLOWDOWN),
             qPrintable(QString("%1 entries read").arg(entriesRead())));
    // The reader has caught up: what is logged from now on is written as
    // it is logged, the run going on.
    const long more = 10;
    for (long i = 0; i < more; ++i) {
      tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle1);
    }
    QVERIFY(runLoop(w.oEvents, w.known()));
    logged += more;
    QVERIFY2(waitUntil(takeAll(logged), 2000 * FOCUS_BENCH_SLOWDOWN),
             qPrintable(QString("%1 entries read after the reader caught up")
                            .arg(entriesRead())));
    tk::detail::endTrace(0);
    takeAll(logged)();
  } else {
    // The pipe is full as the trace ends: the end waits for the reader,
    // which reads from another thread, as a reader's process would.
    std::thread reader([&] {
      const auto until = std::chrono::steady_clock::now() +
                         std::chrono::seconds(10 * FOCUS_BENCH_SLOWDOWN);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      while (!read.contains("\"record\":\"end\"") &&
             std::chrono::steady_clock::now() < until) {
        pollfd p{ends[0], POLLIN, 0};
        ::poll(&p, 1, 100);
        takeAll(logged)();
      }
    });
    tk::detail::endTrace(0);
    reader.join();
  }
  const QList<QJsonObject> records = parseRecords(read);
  QCOMPARE(records.size(), logged + 2);
  QCOMPARE(records.last()["record"], "end");
  QCOMPARE(records[static_cast<int>(logged)]["entry"],
           static_cast<int>(logged));
  ::close(ends[0]);
  ::close(ends[1]);
}

// A reader that goes away ends the trace; the run and its log go on.
void TestTrace::goneReaderEndsOnlyTheTrace() {
  int ends[2] = {-1, -1};
  // The read end is closed before the trace starts. A write then fails with EPIPE and raises
  // SIGPIPE, which by default kills the process, so the run must withstand both.
  QCOMPARE(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  ::close(ends[0]);
  TestWindow w;
  tk::detail::traceTo(ends[1]);
  // That the reader is gone does not show yet; tracing stops in the course of the run below.
  QVERIFY(tk::detail::tracing());
  tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle1);
  tk::postEvent(tk::ev::KillInputFocus, 0, 0, w.oSle1);
  QVERIFY(runLoop(w.oEvents, w.known()));
  QVERIFY(!tk::detail::tracing());
  QCOMPARE(logLines(w.oEvents),
           (QStringList{"0001        Sle1    Set  Input",
                        "0002        Sle1    Kill Input"}));
  ::close(ends[1]);
}

// A reader that stops for good does not keep the run's records piling up
// in the bench: some megabytes behind, the trace ends, the run goes on.
void TestTrace::farBehindReaderEndsOnlyTheTrace() {
  int ends[2] = {-1, -1};
  QCOMPARE(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  TestWindow w;
  tk::detail::traceTo(ends[1]);
  const long count = 20000;  // 5 MB of records
  for (long i = 0; i < count; ++i) {
    tk::postEvent(i % 2 == 0 ? tk::ev::SetInputFocus : tk::ev::KillInputFocus,
                  0, 0, w.oSle2);
  }
  QVERIFY(runLoop(w.oEvents, w.known()));
  QCOMPARE(nOrder, count);
  QVERIFY(!tk::detail::tracing());
  QCOMPARE(logLines(w.oEvents).size(), count);
  ::close(ends[0]);
  ::close(ends[1]);
}

// sync answers once everything queued before it is dispatched and logged.
void TestTrace::syncAfterABurst() {
  TestWindow w;
  Controlled control;
  QVERIFY2(control.refused.isEmpty(), qPrintable(control.refused));
  // All queued before the client connects, so sync has a thousand events ahead of it.
  for (int i = 0; i < 1000; ++i) {
    tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
  }
  Client client(control.path);
  QVERIFY(client.connected());
  client.send({"sync"});
  // The number is the count of entries logged when sync is answered: each posted event gives one,
  // even for a control told the same thing again. The answer itself logs nothing.
  QCOMPARE(exchange(w, client, 1), QStringList{"ok 1000"});
  QCOMPARE(nOrder, 1000L);
}

// A peer that sends on but reads no answer for a while stalls nothing:
// the commands are carried out, and once the peer reads again every
// answer comes, in order, without another command to set it off.
void TestTrace::stalledPeerGetsEveryAnswer() {
  TestWindow w;
  Controlled control;
  QVERIFY2(control.refused.isEmpty(), qPrintable(control.refused));
  Client client(control.path);
  QVERIFY(client.connected());
  // Each round a focus change and an unknown command of some 70 bytes,
  // whose answer is twice as long: the answers come to far more than a
  // socket holds.
  const QString wrong = "frobnicate" + QString(60, 'x');
  const int rounds = 1500;
  const int perStep = 100;
  int sent = 0;
  // Answers unread, until every focus change is carried out or the bench
  // stops taking commands from this peer (its answers past their bound);
  // which of the two depends on what the kernel's buffers hold.
  long before = -1;
  int still = 0;
  QVERIFY(runLoop(w.oEvents, w.known(), [&] {
    if (sent < rounds) {
      QStringList commands;
      for (int i = 0; i < perStep; ++i, ++sent) {
        commands << (sent % 2 == 0 ? "focus Sle1" : "focus Sle2") << wrong;
      }
      client.send(commands);
      return true;
    }
    still = nOrder == before ? still + 1 : 0;
    before = nOrder;
    return nOrder < 2L * rounds && still < 50;
  }));

  // Read now, the peer gets every answer, and every command is carried out.
  const QStringList answers = exchange(w, client, 2 * rounds);
  QCOMPARE(nOrder, 2L * rounds);
  QCOMPARE(answers.size(), 2 * rounds);
  QCOMPARE(answers.first(), QString("ok"));
  QVERIFY2(answers.last().startsWith("error unknown command 'frobnicate"),
           qPrintable(answers.last()));
  QCOMPARE(answers.count("ok"), rounds);
}

void TestTrace::commands_data() {
  QTest::addColumn<QStringList>("commands");
  QTest::addColumn<QStringList>("answers");
  QTest::addColumn<QStringList>("log");
  QTest::addColumn<bool>("quits");
  QTest::addColumn<bool>("thenEnd");
  const QStringList toSle1{"0001    MultiLineEd Kill Input",
                           "0002        Sle1    Set  Input"};
  QTest::newRow("focus, then sync")
      << QStringList{"focus Sle1", "sync"} << QStringList{"ok", "ok 2"}
      << toSle1 << false << false;
  QTest::newRow("lines ended by CR LF, as some tools send them")
      << QStringList{"focus Sle1\r", "sync\r"} << QStringList{"ok", "ok 2"}
      << toSle1 << false << false;
  QTest::newRow("focus by the label as the log shows it")
      << QStringList{"focus        Sle1   "} << QStringList{"ok"} << toSle1
      << false << false;
  QTest::newRow("the static, not the combo box's container of that name")
      << QStringList{"focus Static"} << QStringList{"ok"}
      << QStringList{"0001    MultiLineEd Kill Input",
                     "0002        Static  Set  Input"}
      << false << false;
  QTest::newRow("the combo box's container, by a name of its own")
      << QStringList{"focus Combo.container", "state"}
      << QStringList{"ok", "ok focus=Combo.container active=no entry=2"}
      << QStringList{"0001    MultiLineEd Kill Input",
                     "0002    Static      Set  Input"}
      << false << false;
  QTest::newRow("state before and after")
      << QStringList{"state", "focus Push", "state"}
      << QStringList{"ok focus=none active=no entry=0", "ok",
                     "ok focus=Push active=no entry=2"}
      << QStringList{"0001    MultiLineEd Kill Input",
                     "0002        Push    Set  Input"}
      << false << false;
  QTest::newRow("a bad command, and the run goes on")
      << QStringList{"frobnicate now", "sync", "sync please", ""}
      << QStringList{"error unknown command 'frobnicate': the commands are "
                     "sync, wait, state, layers, focus NAME, open, close, "
                     "activate, subscribe, quit",
                     "ok 0", "error sync takes nothing after it",
                     "error empty line"}
      << QStringList{} << false << false;
  QTest::newRow("layers, not watched without --layers")
      << QStringList{"layers", "layers x"}
      << QStringList{"error the layers are not watched: start the bench "
                     "with --layers",
                     "error layers takes nothing after it"}
      << QStringList{} << false << false;
  QTest::newRow("subscribe without the trace")
      << QStringList{"subscribe all"}
      << QStringList{"error subscribe needs the trace: start the bench with "
                     "--trace=FILE (--trace=/dev/null to keep no file)"}
      << QStringList{} << false << false;
  QTest::newRow("no control of that name")
      << QStringList{"focus Nobody", "focus"}
      << QStringList{"error no control is named 'Nobody'",
                     "error focus needs the name of a control, as the log "
                     "shows it: focus Sle1"}
      << QStringList{} << false << false;
  QTest::newRow("quit ends the run, and nothing after it is answered")
      << QStringList{"focus Sle1", "quit", "sync"} << QStringList{"ok", "ok"}
      << toSle1 << true << false;
  QTest::newRow("the last line without its line feed, then the end")
      << QStringList{"focus Sle1", "sync"} << QStringList{"ok", "ok 2"}
      << toSle1 << false << true;
}

// Each command is answered with one line, in order; only the focus changes
// they cause are logged.
void TestTrace::commands() {
  QFETCH(QStringList, commands);
  QFETCH(QStringList, answers);
  QFETCH(QStringList, log);
  QFETCH(bool, quits);
  QFETCH(bool, thenEnd);
  TestWindow w;
  Controlled control;
  QVERIFY2(control.refused.isEmpty(), qPrintable(control.refused));
  Client client(control.path);
  QVERIFY(client.connected());
  // Everything is sent before the loop runs and waits in the socket until then.
  client.send(commands, thenEnd);
  QCOMPARE(exchange(w, client, static_cast<int>(answers.size())), answers);
  // After quit the loop is not entered again, so `ended` below still tells how the exchange ended.
  // In the other rows one more run shows that the commands left nothing behind to log.
  if (!quits) {
    QVERIFY(runLoop(w.oEvents, w.known()));
  }
  QCOMPARE(logLines(w.oEvents), log);
  QCOMPARE(tk::detail::fetched().ended, quits ? "quit" : "close");
}

void TestTrace::waits_data() {
  QTest::addColumn<QStringList>("commands");
  // Sent by a second connection once the first one's commands are all in
  // the queue and the loop has run dry: what the first waits for.
  QTest::addColumn<QStringList>("meanwhile");
  QTest::addColumn<QStringList>("answers");
  const QString none = "focus=none active=no entry=0";
  QTest::newRow("what holds already is answered at once")
      << QStringList{"wait entry 0", "wait focus none", "wait active no 0",
                     "wait quiet 0"}
      << QStringList{}
      << QStringList{"ok " + none, "ok " + none, "ok " + none, "ok " + none};
  // (Long time limits: a wait answered only at its limit fails.)
  QTest::newRow("a wait answers once the entries say so")
      << QStringList{"wait focus Sle1 60000", "wait entry 2", "state"}
      << QStringList{"focus Sle1"}
      << QStringList{"ok focus=Sle1 active=no entry=2",
                     "ok focus=Sle1 active=no entry=2",
                     "ok focus=Sle1 active=no entry=2"};
  QTest::newRow("the time limit, then the next command")
      << QStringList{"wait entry 1 50", "wait focus Push 20", "sync"}
      << QStringList{}
      << QStringList{"error timeout after 50 ms: " + none,
                     "error timeout after 20 ms: " + none, "ok 0"};
  QTest::newRow("waits that are none")
      << QStringList{"wait",
                     "wait entry x",
                     "wait entry -1",
                     "wait active maybe",
                     "wait focus Nobody",
                     "wait entry 1 soon",
                     "wait quiet",
                     "wait entry 1 2 3",
                     "wait agreed soon",
                     "wait agreed 10 20",
                     "wait agreed"}
      << QStringList{}
      << QStringList{
             "error wait for what: wait entry N, wait focus NAME, wait "
             "active yes|no, wait quiet MS, wait agreed, each with a time "
             "limit in ms after it (default 5000)",
             "error wait entry takes an entry's number, not 'x'",
             "error wait entry takes an entry's number, not '-1'",
             "error wait active takes yes or no",
             "error no control is named 'Nobody'",
             "error a wait's time limit is in ms, 0 to 3600000, not 'soon'",
             "error wait for what: wait entry N, wait focus NAME, wait "
             "active yes|no, wait quiet MS, wait agreed, each with a time "
             "limit in ms after it (default 5000)",
             "error wait for what: wait entry N, wait focus NAME, wait "
             "active yes|no, wait quiet MS, wait agreed, each with a time "
             "limit in ms after it (default 5000)",
             "error a wait's time limit is in ms, 0 to 3600000, not 'soon'",
             "error wait for what: wait entry N, wait focus NAME, wait "
             "active yes|no, wait quiet MS, wait agreed, each with a time "
             "limit in ms after it (default 5000)",
             "error the layers are not watched: start the bench with "
             "--layers"};
}

// A wait answers as soon as its condition holds, checked as each entry is
// written, or with the state it saw once its time is up; the connection's
// next command waits behind it, another connection's does not.
void TestTrace::waits() {
  QFETCH(QStringList, commands);
  QFETCH(QStringList, meanwhile);
  QFETCH(QStringList, answers);
  TestWindow w;
  Controlled control;
  QVERIFY2(control.refused.isEmpty(), qPrintable(control.refused));
  Client waiting(control.path);
  Client other(control.path);
  QVERIFY(waiting.connected() && other.connected());
  waiting.send(commands);
  int dry = 0;
  bool sent = meanwhile.isEmpty();
  QStringList got;
  // Every wait here answers well within this, unless it is left to its
  // time limit.
  QElapsedTimer since;
  since.start();
  QVERIFY(runLoop(w.oEvents, w.known(), [&] {
    got = waiting.answers();
    if (!sent && ++dry >= 3 && got.isEmpty()) {
      other.send(meanwhile);
      sent = true;
    }
    return got.size() < answers.size() &&
           since.elapsed() < 3000 * FOCUS_BENCH_SLOWDOWN;
  }));
  QCOMPARE(got, answers);
}

// `wait quiet MS`: answered once no input has come and no entry has been
// written for MS; input held or queued is no quiet.
void TestTrace::waitQuiet() {
  TestWindow w;
  Controlled control;
  QVERIFY2(control.refused.isEmpty(), qPrintable(control.refused));
  Client client(control.path);
  QVERIFY(client.connected());
  for (int i = 0; i < 20; ++i) {
    tk::postEvent(tk::ev::SetInputFocus, 0, 0, i % 2 ? w.oSle1 : w.oSle2);
  }
  QElapsedTimer since;
  since.start();
  client.send({"wait quiet 200", "wait quiet 1000 100"});
  QStringList got;
  QVERIFY(runLoop(w.oEvents, w.known(), [&] {
    got = client.answers();
    return got.size() < 2;
  }));
  QVERIFY(since.elapsed() >= 200);
  QCOMPARE(got.value(0), QString("ok focus=Sle1 active=no entry=20"));
  QVERIFY2(got.value(1).startsWith("error timeout after 100 ms: focus=Sle1 "
                                   "active=no entry=20 quiet="),
           qPrintable(got.value(1)));
}

// Commands that arrive split over several reads, a line cut anywhere, are
// answered one at a time, in order.
void TestTrace::commandsSplitOverReads() {
  TestWindow w;
  Controlled control;
  QVERIFY2(control.refused.isEmpty(), qPrintable(control.refused));
  Client client(control.path);
  QVERIFY(client.connected());
  const QList<QByteArray> pieces{"sta", "te\nfo", "cus Sle", "1\nsy",
                                 "nc\nstate\n"};
  qsizetype next = 0;
  QStringList got;
  QVERIFY(runLoop(w.oEvents, w.known(), [&] {
    got = client.answers();
    // The next piece once the bench has read all of the one before.
    if (next < pieces.size() && client.allRead()) {
      client.sendRaw(pieces[next++]);
    }
    return next < pieces.size() || got.size() < 4;
  }));
  QCOMPARE(got, (QStringList{"ok focus=none active=no entry=0", "ok", "ok 2",
                             "ok focus=Sle1 active=no entry=2"}));
}

// subscribe: every record from then on, as the trace file has it;
// subscribe all: the records so far first.  Both after their "ok", and
// the last record once the channel closes.
void TestTrace::subscribers() {
  TestWindow w;
  Traced traced;
  Controlled control;
  QVERIFY2(control.refused.isEmpty(), qPrintable(control.refused));
  Client late(control.path);
  Client all(control.path);
  QVERIFY(late.connected() && all.connected());
  tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle1);
  tk::postEvent(tk::ev::KillInputFocus, 0, 0, w.oSle1);
  bool sent = false;
  QVERIFY(runLoop(w.oEvents, w.known(), [&] {
    if (!sent) {
      sent = true;
      all.send({"subscribe all"});
      late.send({"subscribe", "subscribe now"});
      return true;
    }
    if (late.answers().size() < 2 || all.answers().isEmpty()) {
      return true;
    }
    // Two more entries once both are subscribed.
    if (nOrder == 2) {
      tk::postEvent(tk::ev::SetInputFocus, 0, 0, w.oSle2);
      tk::postEvent(tk::ev::KillInputFocus, 0, 0, w.oSle2);
      return true;
    }
    return false;
  }));
  tk::detail::closeControl();  // as at the end of a run
  QFile file(traced.path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
  lines.removeLast();
  QCOMPARE(lines.size(), 6);  // start, four entries, end
  QCOMPARE(all.answers(), QStringList{"ok"} + lines);
  QCOMPARE(
      late.answers(),
      QStringList({"ok", "error subscribe takes nothing after it, or all"}) +
          lines.mid(3));
}

// A subscriber that stops reading holds nothing up: once a bounded backlog
// of records waits for it, it gets a last line and is dropped; the log,
// the trace and the other connections go on.
void TestTrace::stalledSubscriberIsDropped() {
  TestWindow w;
  Traced traced;
  Controlled control;
  QVERIFY2(control.refused.isEmpty(), qPrintable(control.refused));
  Client stalled(control.path);
  Client other(control.path);
  QVERIFY(stalled.connected() && other.connected());
  stalled.send({"subscribe"});
  // Records, some hundreds each time the loop runs dry, until the
  // subscriber has fallen past what the socket and its backlog hold and
  // is dropped; it then has a second to take its last line, so it reads
  // right after that.
  const long most = 20000;
  long posted = 0;
  bool subscribed = false;
  QVERIFY(runLoop(w.oEvents, w.known(), [&] {
    if (!subscribed) {
      // Once subscribed (its "ok" is the one line it reads until then).
      if (stalled.answers().isEmpty()) {
        return true;
      }
      subscribed = true;
    }
    if (tk::detail::subscribers() == 0 || posted >= most) {
      return false;
    }
    for (int i = 0; i < 200; ++i, ++posted) {
      tk::postEvent(
          posted % 2 == 0 ? tk::ev::SetInputFocus : tk::ev::KillInputFocus, 0,
          0, w.oSle2);
    }
    return true;
  }));
  QCOMPARE(tk::detail::subscribers(), std::size_t{0});
  QCOMPARE(nOrder, posted);
  QCOMPARE(traced.entries().size(), posted);
  QStringList got;
  QVERIFY(waitUntil(
      [&] {
        QCoreApplication::processEvents();
        // Closed first: what came in before the end is read by then.
        const bool closed = stalled.closed();
        got = stalled.answers();
        return closed;
      },
      5000 * FOCUS_BENCH_SLOWDOWN));
  // The other connection is served as before.
  other.send({"sync"});
  QCOMPARE(exchange(w, other, 1), QStringList{"ok " + QString::number(posted)});
  QVERIFY(got.size() > 2);
  QCOMPARE(got.first(), QString("ok"));
  QCOMPARE(got.last(),
           QString("error you stopped reading: more than 256 KiB of "
                   "records waited for you; the subscription ends, the "
                   "connection closes"));
  // Whole records up to there, one after another.
  const QList<QJsonObject> records =
      parseRecords(got.mid(1, got.size() - 2).join('\n').toUtf8());
  QCOMPARE(records.size(), got.size() - 2);
  QVERIFY(records.size() < posted);
  for (int i = 0; i < records.size(); ++i) {
    QCOMPARE(records[i]["entry"], i + 1);
  }
}

enum class Path { RegularFile, LiveSocket, StaleSocket, TooLong };
Q_DECLARE_METATYPE(Path)

void TestTrace::refusedPaths_data() {
  // An empty refusal means that the path is to be accepted.
  QTest::addColumn<Path>("path");
  QTest::addColumn<QString>("refusal");
  QTest::newRow("a file") << Path::RegularFile
                          << "it exists, and is no socket of this user's";
  QTest::newRow("a socket someone listens on")
      << Path::LiveSocket << "another program is listening there";
  QTest::newRow("a socket nobody listens on any more")
      << Path::StaleSocket << QString();
  // On Linux sun_path has 108 bytes, one of them for the closing NUL.
  QTest::newRow("a path too long for a socket")
      << Path::TooLong << "a socket's path has 1 to 107 bytes";
}

// The channel takes a path that is free or holds a stale socket, and only
// this user can connect to it; anything else there stays as it was.
void TestTrace::refusedPaths() {
  QFETCH(Path, path);
  QFETCH(QString, refusal);
  QTemporaryDir dir;
  QString at = dir.filePath("control");
  const QByteArray name = QFile::encodeName(at);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Uses the short path, made before the switch; TooLong changes `at` later but does not bind this
  // address.
  std::memcpy(address.sun_path, name.constData(),
              static_cast<std::size_t>(name.size()));
  const int other = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  switch (path) {
    case Path::RegularFile: {
      QFile f(at);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("keep me");
      break;
    }
    case Path::LiveSocket:
    case Path::StaleSocket:
      QCOMPARE(::bind(other, reinterpret_cast<const sockaddr*>(&address),
                      sizeof address),
               0);
      QCOMPARE(::listen(other, 1), 0);
      // Closing the listener leaves the socket's file in place, with nobody behind it: that makes
      // it stale. The descriptor is gone from here on, hence the condition at the end of the test.
      if (path == Path::StaleSocket) {
        ::close(other);
      }
      break;
    case Path::TooLong:
      // The 120 characters exceed the limit by themselves, whatever directory they are in.
      at = dir.filePath(QString(120, 'x'));
      break;
  }
  // A mask of 022 would leave others the right to read, so the mode 0600 checked below has to come
  // from openControl.
  const mode_t umask = ::umask(022);
  const std::string refused = tk::detail::openControl(at.toStdString());
  // Puts the old mask back and, by what it returns, checks that openControl left the mask at 022.
  QCOMPARE(::umask(umask), mode_t{022});
  if (refusal.isEmpty()) {
    QCOMPARE(QString::fromStdString(refused), QString());
    struct stat s {};
    // lstat looks at the path itself, so a symbolic link to a socket would not pass.
    QCOMPARE(::lstat(name.constData(), &s), 0);
    QVERIFY(S_ISSOCK(s.st_mode));
    QCOMPARE(s.st_mode & 0777, mode_t{0600});
    Client client(at);
    QVERIFY(client.connected());
    tk::detail::closeControl();
    // Closing the channel also removes the socket's file, which leaves the path free for the next
    // run.
    QVERIFY(!QFile::exists(at));
  } else {
    QCOMPARE(QString::fromStdString(refused),
             "cannot listen for commands at " + at + ": " + refusal);
    QVERIFY(!tk::detail::controlOpen());
  }
  if (path == Path::RegularFile) {
    QFile f(at);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The refusal must not have truncated or replaced the file.
    QCOMPARE(f.readAll(), QByteArray("keep me"));
  }
  if (path != Path::StaleSocket) {
    ::close(other);
  }
}

TK_TEST_MAIN(TestTrace)
#include "test_trace.moc"
