// The real-input benchmark's floor: the test window in plain Qt, with no
// toolkit and no event loop of its own.  The same dialog and controls at
// the same places, in the same fonts and colours, the first edit field and
// the static showing their focus the same way, and one application filter
// that appends the log's lines with appendPlainText on the same events.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <map>

#include "bench/bare.h"

namespace {

const QColor kLightYellow(255, 255, 153);
const QColor kBlue(0, 102, 255);
const QColor kGreen(0, 255, 0);
const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);

// Starts from the palette the widget has now and changes just the given roles, in every colour
// group, so calls add up: a later call overrides the roles it names and leaves the rest.
void paint(QWidget* w, std::initializer_list<QPalette::ColorRole> roles,
           const QColor& colour) {
  QPalette palette = w->palette();
  for (QPalette::ColorRole role : roles) {
    palette.setColor(role, colour);
  }
  w->setPalette(palette);
}

// The controls' look as the program gives it: white on red text in 11
// point Cousine, edit fields light yellow with blue text.
void present(QWidget* w, std::initializer_list<QPalette::ColorRole> bg,
             std::initializer_list<QPalette::ColorRole> fg) {
  paint(w, bg, kWhite);
  // A plain child widget such as a label does not fill its background by itself, so without this
  // the white set above would not show.
  w->setAutoFillBackground(true);
  paint(w, fg, kRed);
  w->setFont(bare::controlFont());
}

// The constructor builds the widgets, labels them and then installs this object as the
// application's event filter. From there eventFilter() sorts the events, focus() updates the two
// fields that show their focus, and entry() writes the numbered line into the log.
class Window : public QObject {
 public:
  Window() {
    dialog_.setWindowTitle(QStringLiteral("TESTE DE EVENTOS DE FOCO"));
    dialog_.setMinimumSize(800, 600);
    dialog_.setGeometry(0, 26, 800, 600);
    paint(&dialog_, {QPalette::Window}, QColor(255, 153, 153));
    paint(&dialog_, {QPalette::WindowText}, kBlue);
    dialog_.setFont(bare::dialogFont());
    auto* layout = new QVBoxLayout(&dialog_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The area fills the dialog through a layout with no margins, so positions in it equal
    // positions in the dialog.
    auto* draw = new QWidget(&dialog_);
    layout->addWidget(draw);
    paint(draw, {QPalette::Window}, QColor(153, 255, 153));
    draw->setAutoFillBackground(true);

    log_ = new QPlainTextEdit(draw);
    present(log_, {QPalette::Base, QPalette::Window},
            {QPalette::Text, QPalette::WindowText});
    bare::shapeLog(*log_);
    // Tab moves the focus on instead of typing a tab into the log.
    log_->setTabChangesFocus(true);

    auto* push = new QPushButton(QStringLiteral("SetAppFocus(Sle1)"), draw);
    push->setFont(bare::controlFont());
    push->setAutoDefault(true);
    push->setGeometry(50, 120, 200, 20);
    sle1_ = edit(draw, 220, QStringLiteral("Sle1 Showing Focus"));
    auto* sle2 = edit(draw, 320, QStringLiteral("XbpSle 2"));
    connect(push, &QPushButton::clicked, sle1_,
            [this] { sle1_->setFocus(Qt::OtherFocusReason); });

    auto* container = new QLabel(draw);
    present(container, {QPalette::Window}, {QPalette::WindowText});
    container->setFrameStyle(QFrame::Box | QFrame::Plain);
    // A label takes no focus by default; with this a click gives it the focus, and the filter sees
    // the change.
    container->setFocusPolicy(Qt::ClickFocus);
    container->setGeometry(50, 420, 200, 20);
    auto* combo = new QComboBox(container);
    present(combo, {QPalette::Base, QPalette::Button},
            {QPalette::Text, QPalette::ButtonText});
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // These two calls must follow present(), which has just painted the same roles white and red.
    paint(combo, {QPalette::Base, QPalette::Button}, kLightYellow);
    paint(combo, {QPalette::Text, QPalette::ButtonText}, kBlue);
    combo->addItem(QStringLiteral("XbpComboBox"));
    for (int n = 1; n <= 10; ++n) {
      combo->addItem(QStringLiteral("Item %1").arg(n, 2, 10, QChar('0')));
    }
    combo->setCurrentIndex(2);
    // Index 2 is "Item 02", since "XbpComboBox" holds index 0. Selecting it writes its text into
    // the field, so the edit text has to be set afterwards to stay visible.
    combo->setEditText(QStringLiteral("Escolha"));
    combo->setGeometry(0, 0, 200, combo->sizeHint().height());

    static_ = new QLabel(QStringLiteral("XbpStatic"), &dialog_);
    present(static_, {QPalette::Window}, {QPalette::WindowText});
    static_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    static_->setFocusPolicy(Qt::ClickFocus);
    static_->setGeometry(50, 520, 200, 20);
    static_->raise();

    // Keyed by object address. Objects absent from this table, such as the log's viewport, are
    // passed over by entry().
    labels_ = {
        {&dialog_, "Dlg      "},       {draw, "   Draw  "},
        {push, "       Push   "},      {sle1_, "       Sle1   "},
        {sle2, "       Sle2   "},      {static_, "       Static "},
        {combo, "       Combo  "},     {log_, "   MultiLineEd"},
        {container, "   Static     "},
    };
    // Installed once the labels and widget pointers are set, as the filter uses them, but before
    // show(), so that the first activation and focus changes are logged.
    qApp->installEventFilter(this);
    dialog_.show();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        focus(watched, event->type() == QEvent::FocusIn);
        break;
      case QEvent::MouseButtonPress: {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button == Qt::LeftButton || button == Qt::RightButton) {
          entry(watched, button == Qt::LeftButton ? "LbDown" : "RbDown", true);
        }
        break;
      }
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
        // Qt sends activation changes to the window's child widgets too; this test logs each
        // change once.
        if (watched == &dialog_) {
          const char* name = event->type() == QEvent::WindowActivate
                                 ? "Set  Display"
                                 : "Kill Display";
          entry(&dialog_, name, false);
          // The dialog remembers its focus widget even while inactive, so the second entry names
          // the control that loses or regains the input. It is null when no control has held the
          // focus, and then the dialog's entry stands alone.
          if (QWidget* holder = dialog_.focusWidget()) {
            entry(holder, name, false, " ==> ");
          }
        }
        break;
      case QEvent::KeyPress:
        // As in the bench: Escape in a popup closes the popup only.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            QApplication::activePopupWidget() == nullptr) {
          QApplication::quit();
        }
        break;
      default:
        break;
    }
    // The filter just watches: every event goes on to its receiver.
    return false;
  }

 private:
  QLineEdit* edit(QWidget* parent, int y, const QString& text) {
    auto* e = new QLineEdit(parent);
    present(e, {QPalette::Base}, {QPalette::Text});
    paint(e, {QPalette::Base}, kLightYellow);
    paint(e, {QPalette::Text}, kBlue);
    e->setAlignment(Qt::AlignCenter);
    e->setGeometry(50, y, 200, 20);
    e->setText(text);
    return e;
  }

  // The text is replaced on both gain and loss, so whatever the user typed into the first field is
  // gone at the next focus change. Other widgets get the log entry alone.
  void focus(QObject* watched, bool in) {
    if (watched == sle1_) {
      paint(sle1_, {QPalette::Base}, in ? kGreen : kLightYellow);
      sle1_->setText(in ? QStringLiteral("Sle1:setInputFocus()")
                        : QStringLiteral("Sle1:killInputFocus()"));
    } else if (watched == static_) {
      paint(static_, {QPalette::Window}, in ? kGreen : kWhite);
      static_->setText(in ? QStringLiteral("Sle1:setInputFocus()")
                          : QStringLiteral("Sle1:killInputFocus()"));
    }
    entry(watched, in ? "Set  Input" : "Kill Input", false);
  }

  void entry(QObject* watched, const char* name, bool spaced,
             const char* arrow = "") {
    const auto label = labels_.find(watched);
    // Returning before the counter moves keeps the log's numbers free of gaps.
    if (label == labels_.end()) {
      return;
    }
    char number[24];
    // Pads to four digits, so 7 gives 0007, while 10000 simply grows to five.
    std::snprintf(number, sizeof number, "%04ld", ++order_);
    QString line = QStringLiteral("%1 %2 %3%4")
                       .arg(QLatin1String(number), QLatin1String(label->second),
                            QLatin1String(arrow), QLatin1String(name));
    // A leading line break leaves an empty line above a mouse entry. The counter has already been
    // raised, so the very first entry, number 1, gets none.
    if (spaced && order_ > 1) {
      line.prepend(u'\n');
    }
    log_->appendPlainText(line);
  }

  // Owns the widgets below through Qt's parent links; the pointers are not to be deleted.
  QWidget dialog_;
  QPlainTextEdit* log_ = nullptr;
  QLineEdit* sle1_ = nullptr;
  QLabel* static_ = nullptr;
  std::map<const QObject*, const char*> labels_;
  long order_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Must come after the application object, which widgets and the event filter need, and is
  // destroyed before it.
  Window window;
  return QApplication::exec();
}
