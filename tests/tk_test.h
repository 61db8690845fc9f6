// Test main for QtTest cases: the toolkit's own application object must be
// the QApplication, since it is what turns Qt's events into queue events.
#pragma once

#include <QKeyEvent>
#include <QTest>

#include "toolkit/qt_toolkit.h"

// Types text into a widget one character at a time, as a keyboard would:
// any script, characters outside the basic plane included.
inline void typeText(QWidget* widget, const QString& text) {
  for (const uint code : text.toUcs4()) {
    const QString one =
        QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, one);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  }
}

#define TK_TEST_MAIN(TestObject)          \
  int main(int argc, char** argv) {       \
    tk::Application app(argc, argv);      \
    TestObject tc;                        \
    QTEST_SET_MAIN_SOURCE_PATH            \
    return QTest::qExec(&tc, argc, argv); \
  }
