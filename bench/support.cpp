/*
 * Starts benchmark programs, fills a log view with generated text and sets up plain Qt widgets and
 * filters for comparison. LogWindow gets its label from SourceLabel once; write() and logText()
 * both combine it with the name from entryEvent(), so their results can be compared. fill() also
 * sets the globals nOrder and cLF that Eventos reads, so a later write() continues the numbering.
 */
#include "bench/support.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "monitor/events.h"
#include "monitor/main.h"
#include "window/window.h"

namespace bench {

void defaultToOffscreen() {
  // The final 0 keeps a value already in the environment. Qt reads these while the application
  // object is built, so they must be set before it.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_LOGGING_RULES", "qt.qpa.*=false", 0);
}

int runBenchmarks(int argc, char** argv, const std::function<void()>& atEnd) {
  defaultToOffscreen();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  tk::Application app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (atEnd) {
    atEnd();
  }
  benchmark::Shutdown();
  return 0;
}

namespace {

// The kind every benchmark entry is of, by the log writer's own name for it.
std::string_view entryEvent() {
  // A press kind would not fit: Eventos puts an extra line break before presses, and logText()
  // does not.
  for (const EventRow& row : aEvents) {
    if (row.code == tk::ev::SetInputFocus) {
      return row.name;
    }
  }
  return {};
}

}  // namespace

LogWindow::LogWindow() {
  source = makeControl<tk::SingleLineEdit>(oDraw, {20, 20}, {200, 30},
                                           ControlPresentation());
  Sources known;
  known.oSle1 = source;
  label = SourceLabel(source, known);
}

QPlainTextEdit* LogWindow::view() const {
  return qobject_cast<QPlainTextEdit*>(tk::widgetOf(oEvents));
}

void LogWindow::write() { Eventos(label, source, entryEvent(), oEvents); }

void LogWindow::fill(long entries) {
  oEvents->setData(logText(label, entries));
  nOrder = entries;
  // After fill(3) the next entry is 0004 behind a line break; after fill(0) it is 0001 with none.
  cLF = entries > 0 ? "\r\n" : "";
}

bool LogWindow::fillMatchesWriter() {
  fill(0);
  for (int i = 0; i < 3; ++i) {
    write();
  }
  return oEvents->getData() == logText(label, 3);
}

void LogWindow::scrollToEnd() {
  QScrollBar* bar = view()->verticalScrollBar();
  bar->setValue(bar->maximum());
}

std::string entryLine(const std::string& label, long n) {
  char number[24];
  std::snprintf(number, sizeof number, "%04ld", n);
  std::string line = number;
  line += ' ';
  line += label;
  line += ' ';
  line += entryEvent();
  return line;
}

std::string logText(const std::string& label, long entries) {
  std::string text;
  // Besides the label, an entry takes 4 digits, 2 spaces, 10 characters of event name and 2 of CR
  // LF: 18, so 20 has room for six-digit numbers.
  text.reserve(static_cast<std::size_t>(entries) * (label.size() + 20));
  for (long n = 1; n <= entries; ++n) {
    if (n > 1) {
      text += "\r\n";
    }
    text += entryLine(label, n);
  }
  return text;
}

bool activate(QWidget* window) {
  window->activateWindow();
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (QApplication::activeWindow() != window && Clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return QApplication::activeWindow() == window;
}

BareFilter::BareFilter() {
  // The application object is its own filter, so it is removed from itself. Both ends use qApp,
  // which must outlive this object.
  qApp->removeEventFilter(qApp);
  qApp->installEventFilter(this);
}

BareFilter::~BareFilter() {
  qApp->removeEventFilter(this);
  qApp->installEventFilter(qApp);
}

bool BareFilter::eventFilter(QObject*, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    ++keyPresses;
  } else if (event->type() == QEvent::FocusIn) {
    ++focusIns;
  }
  // False lets the event go on to its receiver, so counting changes nothing.
  return false;
}

void shapeLikeLog(QPlainTextEdit& edit, const QPlainTextEdit& like) {
  edit.setFont(like.font());
  edit.setLineWrapMode(like.lineWrapMode());
  edit.setVerticalScrollBarPolicy(like.verticalScrollBarPolicy());
  edit.setHorizontalScrollBarPolicy(like.horizontalScrollBarPolicy());
  edit.setUndoRedoEnabled(like.isUndoRedoEnabled());
  edit.resize(like.size());
}

}  // namespace bench
