// The dialog with its log view as the log view's tests drive it: the view
// as the program and as Qt see it, entries as the log writer makes them,
// an input method's events, and what a person sees of the view.
#pragma once

#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <string>

#include "tk_test.h"

// An input method's event to `edit`: a new composition, and text committed.
inline void sendInputMethod(QPlainTextEdit* edit, const QString& preedit,
                            const QString& commit = {}) {
  QInputMethodEvent event(preedit, {});
  event.setCommitString(commit);
  QCoreApplication::sendEvent(edit, &event);
}

// Text dragged in from elsewhere and dropped at `at` in the viewport of
// `edit`.
inline void dropText(QPlainTextEdit* edit, const QString& text, QPoint at) {
  QMimeData data;
  data.setText(text);
  QWidget* to = edit->viewport();
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(to, &enter);
  QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(to, &move);
  QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
  QCoreApplication::sendEvent(to, &dropped);
}

struct LogView : BenchDialog {
  tk::MultiLineEdit* log = oEvents;
  QPlainTextEdit* edit = qobject_cast<QPlainTextEdit*>(tk::widgetOf(log));

  LogView() { edit->setFocus(); }

  // One entry as the log writer makes it: read all, extend, write back.
  void add(const std::string& line) const {
    log->setData(log->getData() + ("\r\n" + line));
  }
  std::string text() const { return log->getData().str(); }
  QScrollBar* bar() const { return edit->verticalScrollBar(); }

  // Whether the newest line is wholly in sight.
  bool showsNewest() const {
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    const QRect newest = edit->cursorRect(end);
    return newest.top() >= 0 && newest.bottom() <= edit->viewport()->height();
  }

  // An input method's event: a new composition, and text committed.
  void inputMethod(const QString& preedit, const QString& commit = {}) const {
    sendInputMethod(edit, preedit, commit);
  }
  // Text dragged in from elsewhere and dropped at `at` in the viewport.
  void drop(const QString& text, QPoint at) const { dropText(edit, text, at); }

  // Opens the view's context menu and picks the action named `name` (Qt's
  // names: "edit-paste", "select-all"...) by a click; says whether it was
  // there.
  bool fromContextMenu(const QString& name) const {
    const QPoint at(10, 10);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at,
                              edit->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(edit->viewport(), &request);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) {
      return false;
    }
    for (QAction* action : menu->actions()) {
      if (action->objectName() == name && action->isEnabled()) {
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(action).center());
        return QApplication::activePopupWidget() == nullptr;
      }
    }
    menu->close();
    return false;
  }

  // Every composition the document shows, as "text@position" in document
  // positions, in order.
  QStringList compositions() const {
    QStringList found;
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
      const QTextLayout* layout = b.layout();
      if (layout != nullptr && !layout->preeditAreaText().isEmpty()) {
        found << QString("%1@%2")
                     .arg(layout->preeditAreaText())
                     .arg(b.position() + layout->preeditAreaPosition());
      }
    }
    return found;
  }
  // The composition the view shows at the caret, as compositions() names
  // it.
  QString atCaret(const QString& preedit) const {
    return QString("%1@%2").arg(preedit).arg(edit->textCursor().position());
  }
};
