// The window as a person sees it when a run starts: every control's text,
// colours, font, place and size, read from the live widgets of the window
// Main builds, and what the screen shows of them; a line longer than the
// log view, and colours given to a control before it is created.
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <cstdlib>

#include "tk_test.h"

namespace {

// What one control looks like.  The colours are those of the palette roles
// the widget paints its background and its text with.
struct Look {
  QString text;
  QColor background;
  QColor foreground;
  QString face;
  int points = 0;
  QRect geometry;
  QSize naturalSize;
  QImage shown;
  QImage whole;  // the widget itself, all of it
  QString scrollBars;
  QStringList entries;
  QString selected;
};

// The widget that paints the text and the background a person reads: the
// combo box's entry field, not its frame.
QWidget* face(QWidget* w) {
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    return combo->lineEdit();
  }
  return w;
}

QString policy(Qt::ScrollBarPolicy p) {
  switch (p) {
    case Qt::ScrollBarAlwaysOn:
      return "always";
    case Qt::ScrollBarAlwaysOff:
      return "never";
    case Qt::ScrollBarAsNeeded:
      return "as needed";
  }
  return "?";
}

Look lookOf(QWidget* w) {
  Look look;
  QWidget* painted = face(w);
  QPalette::ColorRole background = QPalette::Window;
  QPalette::ColorRole foreground = QPalette::WindowText;
  if (qobject_cast<QLineEdit*>(painted) != nullptr ||
      qobject_cast<QPlainTextEdit*>(painted) != nullptr) {
    background = QPalette::Base;
    foreground = QPalette::Text;
  } else if (qobject_cast<QPushButton*>(painted) != nullptr) {
    background = QPalette::Button;
    foreground = QPalette::ButtonText;
  }
  look.background = painted->palette().color(background);
  look.foreground = painted->palette().color(foreground);
  const QFontInfo font(painted->font());
  look.face = font.family();
  look.points = font.pointSize();
  look.geometry = w->geometry();
  look.naturalSize = w->sizeHint();
  // Cut from the whole window as drawn, so that what shows through or
  // covers the control shows here too.
  QWidget* window = w->window();
  look.shown =
      window
          ->grab(painted == window ? window->rect()
                                   : QRect(painted->mapTo(window, QPoint(0, 0)),
                                           painted->size()))
          .toImage();
  look.whole = w->grab().toImage();

  if (w->isWindow()) {
    look.text = w->windowTitle();
  } else if (auto* edit = qobject_cast<QLineEdit*>(painted)) {
    look.text = edit->text();
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    look.text = label->text();
  } else if (auto* push = qobject_cast<QPushButton*>(w)) {
    look.text = push->text();
  } else if (auto* view = qobject_cast<QPlainTextEdit*>(w)) {
    look.text = view->toPlainText();
  }
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
    look.scrollBars =
        QString("vertical %1%2, horizontal %3%4")
            .arg(policy(area->verticalScrollBarPolicy()),
                 area->verticalScrollBar()->isVisible() ? " (shown)" : "",
                 policy(area->horizontalScrollBarPolicy()),
                 area->horizontalScrollBar()->isVisible() ? " (shown)" : "");
  }
  if (auto* combo = qobject_cast<QComboBox*>(w)) {
    for (int i = 0; i < combo->count(); ++i) {
      look.entries << combo->itemText(i);
    }
    look.selected = combo->itemText(combo->currentIndex());
  }
  return look;
}

// The controls of the window Main builds, found by the names assistive
// technology announces for them.
const QMap<QString, Control> kControls{
    {"Drawing area", Control::Draw},
    {"Event log", Control::Log},
    {"SetAppFocus(Sle1)", Control::Push},
    {"Sle1", Control::Sle1},
    {"Sle2", Control::Sle2},
    {"Combo container", Control::ComboContainer},
    {"Combo", Control::Combo},
    {"Static", Control::Static}};

// The window Main builds, as it looks once it is up and active.
QMap<Control, Look> looks;

// Where text is drawn on a plain background: the box of every pixel that
// is not the background, a frame's width in from the edges.
QRect ink(const QImage& image, const QColor& background) {
  const int frame = 2;
  QRect box;
  for (int y = frame; y < image.height() - frame; ++y) {
    for (int x = frame; x < image.width() - frame; ++x) {
      if (image.pixelColor(x, y).rgb() != background.rgb()) {
        box |= QRect(x, y, 1, 1);
      }
    }
  }
  return box;
}

bool anyPixel(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y).rgb() == colour.rgb()) {
        return true;
      }
    }
  }
  return false;
}

// Whether a pixel is within a quarter of the scale of `colour`, channel by
// channel: the edge of a glyph drawn in it.
bool anyPixelNear(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= 64 &&
          std::abs(c.green() - colour.green()) <= 64 &&
          std::abs(c.blue() - colour.blue()) <= 64) {
        return true;
      }
    }
  }
  return false;
}

// Whether text drawn in `box` sits in the picture as `align` says, give or
// take the margins and the glyphs' own shapes.
bool placed(const QRect& box, const QSize& size, Qt::Alignment align) {
  const int slack = 3;
  const int margin = 8;
  // Twice the middle of the box against the picture's extent.
  auto centred = [slack](int twiceMiddle, int extent) {
    return std::abs(twiceMiddle - extent) <= 2 * slack;
  };
  const bool horizontal =
      (align & Qt::AlignHCenter) != 0
          ? centred(box.left() + box.right() + 1, size.width())
          : box.left() <= margin;
  const bool vertical =
      (align & Qt::AlignVCenter) != 0
          ? centred(box.top() + box.bottom() + 1, size.height())
          : box.top() <= margin;
  return horizontal && vertical;
}

// The face a control shows for a face asked for: that face, or the general
// sans face when the machine lacks it.
QString faceShown(const QString& asked) {
  if (QFontDatabase::families().contains(asked, Qt::CaseInsensitive)) {
    return asked;
  }
  return QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont))
      .family();
}

const QColor kNone;  // not checked

enum class Kind { Window, SingleLineEdit, PushButton, Static, ComboBox, Log };

// A control of that kind on the drawing area, constructed with the control
// presentation set and not yet created.
tk::Window* construct(Kind kind, tk::DrawingArea* oDraw, tk::Point at) {
  const tk::PresParams aPP = ControlPresentation();
  const tk::Size size{200, 60};
  switch (kind) {
    case Kind::Window:
      return new tk::Window(oDraw, nullptr, at, size, aPP);
    case Kind::SingleLineEdit:
      return new tk::SingleLineEdit(oDraw, nullptr, at, size, aPP);
    case Kind::PushButton: {
      auto* push = new tk::PushButton(oDraw, nullptr, at, size, aPP);
      push->caption = "HHHH";
      return push;
    }
    case Kind::Static: {
      auto* label = new tk::Static(oDraw, nullptr, at, size, aPP);
      label->caption = "HHHH";
      return label;
    }
    case Kind::ComboBox:
      return new tk::ComboBox(oDraw, nullptr, at, size, aPP);
    case Kind::Log:
      return new tk::MultiLineEdit(oDraw, nullptr, at, size, aPP);
  }
  return nullptr;
}

// Gives a created control the text it shows, where the program sets it
// after create.
void fill(tk::Window* w) {
  if (auto* edit = dynamic_cast<tk::SingleLineEdit*>(w)) {
    edit->setData("HHHH");
  } else if (auto* combo = dynamic_cast<tk::ComboBox*>(w)) {
    combo->setData(std::string("HHHH"));
  } else if (auto* log = dynamic_cast<tk::MultiLineEdit*>(w)) {
    log->setData("HHHH");
  }
}

}  // namespace

Q_DECLARE_METATYPE(Kind)

class TestPresentation : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void startUp_data();
  void startUp();
  void comboBoxEntries();
  void comboBoxButton();
  void hiddenUntilShown();
  void longLineWraps_data();
  void longLineWraps();
  void coloursBeforeCreate_data();
  void coloursBeforeCreate();
  void staticCaptionPlaced_data();
  void staticCaptionPlaced();
};

void TestPresentation::initTestCase() {
  QVERIFY(runMainUntilEscape([] {
    QWidget* dialog = QApplication::activeWindow();
    looks.insert(Control::Dialog, lookOf(dialog));
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
      if (kControls.contains(w->accessibleName())) {
        looks.insert(kControls[w->accessibleName()], lookOf(w));
      }
    }
  }));
  QCOMPARE(looks.size(), kControls.size() + 1);
}

void TestPresentation::startUp_data() {
  QTest::addColumn<Control>("control");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QColor>("background");
  QTest::addColumn<QColor>("foreground");
  QTest::addColumn<QString>("face");
  QTest::addColumn<int>("points");
  // A height of 0: the control's natural height.
  QTest::addColumn<QRect>("geometry");
  // A point of plain background in the control as drawn, or none.
  QTest::addColumn<QPoint>("plain");
  // Where its text is drawn, in the foreground colour: the stems of the
  // glyphs are, whatever the anti-aliasing does at their edges.  None: not
  // checked.
  QTest::addColumn<Qt::Alignment>("textAt");
  QTest::addColumn<QString>("scrollBars");

  const QColor pink(255, 153, 153);
  const QColor blue(0, 102, 255);
  const QColor lightGreen(153, 255, 153);
  const QColor lightYellow(255, 255, 153);
  const QColor red(255, 0, 0);
  const QColor white(255, 255, 255);
  const QPalette button = QApplication::palette("QPushButton");
  const QPoint none(-1, -1);
  const Qt::Alignment noText;
  const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  const Qt::Alignment centred = Qt::AlignCenter;

  // The offscreen platform draws a frame 2 pixels wide and keeps it on the
  // screen: the client area asked for at (0, 26) lands at (2, 26).
  QTest::newRow("the dialog is titled, 800 by 600 at (0, 26), blue on pink")
      << Control::Dialog << "TESTE DE EVENTOS DE FOCO" << pink << blue
      << "Segoe UI" << 20 << QRect(2, 26, 800, 600) << none << noText << "";
  QTest::newRow("the drawing area fills the dialog in light green")
      << Control::Draw << "" << lightGreen << kNone << "" << 0
      << QRect(0, 0, 800, 600) << QPoint(10, 10) << noText << "";
  // By the time the window is up the loop has logged its activation.
  QTest::newRow(
      "the log view shows the start entries, red on white in "
      "Cousine 11")
      << Control::Log
      << "0001 Dlg       Set  Display\n0002    MultiLineEd Set  Input" << white
      << red << "Cousine" << 11 << QRect(300, 20, 300, 520) << QPoint(150, 260)
      << topLeft << "vertical always (shown), horizontal never";
  QTest::newRow(
      "the push button has its caption in Cousine 11, "
      "in the button colours")
      << Control::Push << "SetAppFocus(Sle1)" << button.color(QPalette::Button)
      << button.color(QPalette::ButtonText) << "Cousine" << 11
      << QRect(50, 120, 200, 20) << none << noText << "";
  QTest::newRow(
      "the first edit field shows its own text, blue on "
      "light yellow")
      << Control::Sle1 << "Sle1 Showing Focus" << lightYellow << blue
      << "Cousine" << 11 << QRect(50, 220, 200, 20) << QPoint(4, 10) << centred
      << "";
  QTest::newRow("the second edit field shows its text, blue on light yellow")
      << Control::Sle2 << "XbpSle 2" << lightYellow << blue << "Cousine" << 11
      << QRect(50, 320, 200, 20) << QPoint(4, 10) << centred << "";
  QTest::newRow(
      "the combo box's container is red on white, "
      "as tall as the combo box")
      << Control::ComboContainer << "" << white << red << "Cousine" << 11
      << QRect(50, 420, 200, 0) << none << noText << "";
  QTest::newRow(
      "the combo box shows Escolha, blue on light yellow, "
      "at its natural height")
      << Control::Combo << "Escolha" << lightYellow << blue << "Cousine" << 11
      << QRect(0, 0, 200, 0) << QPoint(-4, 10) << left << "";
  QTest::newRow("the static on the dialog shows XbpStatic, red on white")
      << Control::Static << "XbpStatic" << white << red << "Cousine" << 11
      << QRect(50, 520, 200, 20) << QPoint(196, 10) << left << "";
}

void TestPresentation::startUp() {
  QFETCH(Control, control);
  QFETCH(QString, text);
  QFETCH(QColor, background);
  QFETCH(QColor, foreground);
  QFETCH(QString, face);
  QFETCH(int, points);
  QFETCH(QRect, geometry);
  QFETCH(QPoint, plain);
  QFETCH(Qt::Alignment, textAt);
  QFETCH(QString, scrollBars);
  QVERIFY(looks.contains(control));
  const Look& look = looks[control];

  QCOMPARE(look.text, text);
  QCOMPARE(look.background, background);
  if (foreground.isValid()) {
    QCOMPARE(look.foreground, foreground);
  }
  if (!face.isEmpty()) {
    QCOMPARE(look.face, faceShown(face));
    QCOMPARE(look.points, points);
  }
  if (geometry.height() == 0) {
    const int natural = control == Control::Combo
                            ? look.naturalSize.height()
                            : looks[Control::Combo].geometry.height();
    geometry.setHeight(natural);
  }
  QCOMPARE(look.geometry, geometry);
  QCOMPARE(look.scrollBars, scrollBars);

  if (plain.x() != -1 || plain.y() != -1) {
    // From the right edge for a negative x.
    const QPoint at(plain.x() < 0 ? look.shown.width() + plain.x() : plain.x(),
                    plain.y());
    QCOMPARE(look.shown.pixelColor(at), background);
  }
  if (textAt != Qt::Alignment()) {
    const QRect box = ink(look.shown, background);
    QVERIFY2(!box.isEmpty(), "no text drawn");
    QVERIFY2(anyPixel(look.shown, foreground),
             "no text in the foreground colour");
    QVERIFY2(placed(box, look.shown.size(), textAt),
             qPrintable(QString("text drawn at %1,%2 %3x%4 in %5x%6")
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height())
                            .arg(look.shown.width())
                            .arg(look.shown.height())));
  }
}

void TestPresentation::comboBoxEntries() {
  QVERIFY(looks.contains(Control::Combo));
  const Look& combo = looks[Control::Combo];
  QCOMPARE(combo.entries,
           (QStringList{"XbpComboBox", "Item 01", "Item 02", "Item 03",
                        "Item 04", "Item 05", "Item 06", "Item 07", "Item 08",
                        "Item 09", "Item 10"}));
  QCOMPARE(combo.selected, QString("Item 02"));
  QCOMPARE(combo.text, QString("Escolha"));
}

// The combo box's drop-down button is in its colours too: a light yellow
// box, which the style shades, with a blue arrow.
void TestPresentation::comboBoxButton() {
  QVERIFY(looks.contains(Control::Combo));
  const QImage& combo = looks[Control::Combo].whole;
  const int x = combo.width() - 4;  // the box, right of the arrow
  for (int y = 4; y < combo.height() - 4; ++y) {
    const QColor c = combo.pixelColor(x, y);
    QVERIFY2(
        std::abs(c.hsvHue() - 60) <= 10 && c.hsvSaturation() > 20,
        qPrintable(
            QString("the box at %1,%2 is %3").arg(x).arg(y).arg(c.name())));
  }
  bool blue = false;
  for (int y = 0; y < combo.height() && !blue; ++y) {
    for (int x = combo.width() - 20; x < combo.width() && !blue; ++x) {
      const QColor c = combo.pixelColor(x, y);
      blue = std::abs(c.hsvHue() - 216) <= 30 && c.hsvSaturation() > 40;
    }
  }
  QVERIFY2(blue, "no blue arrow");
}

// The dialog, made not visible, stays off the screen until it is shown,
// however many controls are made on it first.
void TestPresentation::hiddenUntilShown() {
  tk::Dialog* oDlg = CreateDialog(DialogPresentation());
  QWidget* dialog = tk::widgetOf(oDlg);
  CreateLogView(oDlg->drawingArea(), ControlPresentation());
  CreateStatic(oDlg, ControlPresentation());
  QCoreApplication::processEvents();
  QVERIFY(!dialog->isVisible());
  oDlg->show();
  QVERIFY(dialog->isVisible());
  oDlg->destroy();
}

void TestPresentation::longLineWraps_data() {
  QTest::addColumn<QString>("line");
  QTest::newRow("words") << QString("typed into the log ").repeated(12);
  QTest::newRow("one long word") << QString("x").repeated(150);
  QTest::newRow("wide characters")
      << QString::fromUtf8("\u65e5\u672c\u8a9e").repeated(30);
}

// The log view has no horizontal scroll bar: a line longer than the view
// wraps, and all of it shows, down to its last character.
void TestPresentation::longLineWraps() {
  QFETCH(QString, line);
  BenchDialog d;
  d.oEvents->setData("0001 Dlg       Set  Display\r\n" + line.toStdString());
  auto* view = logEdit(d.oEvents);
  view->grab();  // laid out as on screen
  QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
  const QTextBlock block = view->document()->lastBlock();
  QVERIFY2(block.layout()->lineCount() > 1,
           qPrintable(QString::number(block.layout()->lineCount())));
  QTextCursor end(block);
  end.movePosition(QTextCursor::EndOfBlock);
  const QRect last = view->cursorRect(end);
  QVERIFY2(view->viewport()->rect().contains(last),
           qPrintable(QString("the end of the line at %1,%2 in a view %3 wide")
                          .arg(last.x())
                          .arg(last.y())
                          .arg(view->viewport()->width())));
}

void TestPresentation::coloursBeforeCreate_data() {
  QTest::addColumn<Kind>("kind");
  QTest::newRow("a plain window") << Kind::Window;
  QTest::newRow("an edit field") << Kind::SingleLineEdit;
  QTest::newRow("a push button") << Kind::PushButton;
  QTest::newRow("a static") << Kind::Static;
  QTest::newRow("a combo box") << Kind::ComboBox;
  QTest::newRow("a multi-line edit field") << Kind::Log;
}

// Colours given before create, over a presentation set's own, paint what
// the same colours given after create paint: the same roles, the set's
// colours replaced.
void TestPresentation::coloursBeforeCreate() {
  QFETCH(Kind, kind);
  BenchDialog d;
  const tk::Colour background = tk::makeColour(0, 0, 160);
  const tk::Colour foreground = tk::makeColour(255, 255, 0);
  tk::Window* before = construct(kind, d.oDraw, {20, 20});
  before->setColorBG(background);
  before->setColorFG(foreground);
  before->create();
  fill(before);
  tk::Window* after = construct(kind, d.oDraw, {20, 100});
  after->create();
  after->setColorBG(background);
  after->setColorFG(foreground);
  fill(after);

  const QImage shown = tk::widgetOf(before)->grab().toImage();
  QCOMPARE(shown, tk::widgetOf(after)->grab().toImage());
  QVERIFY2(anyPixel(shown, QColor::fromRgb(background.rgb)),
           "no background in the colour given");
  if (kind != Kind::Window) {
    // Text this small has no pixel wholly covered by a glyph.
    QVERIFY2(anyPixelNear(shown, QColor::fromRgb(foreground.rgb)),
             "no text in the colour given");
  }
}

void TestPresentation::staticCaptionPlaced_data() {
  QTest::addColumn<int>("options");
  QTest::addColumn<Qt::Alignment>("textAt");
  QTest::newRow("centred in its height, as the bench's static")
      << int(tk::staticopt::VCenter) << (Qt::AlignLeft | Qt::AlignVCenter);
  QTest::newRow("at the top without the option")
      << 0 << (Qt::AlignLeft | Qt::AlignTop);
}

// A static's caption sits at its left, centred in its height when the
// options say so, else at its top: in a static three times the caption's
// height, where the two cannot be mistaken.
void TestPresentation::staticCaptionPlaced() {
  QFETCH(int, options);
  QFETCH(Qt::Alignment, textAt);
  BenchDialog d;
  auto* label =
      static_cast<tk::Static*>(construct(Kind::Static, d.oDraw, {20, 20}));
  label->options = options;
  label->create();
  const QImage shown = tk::widgetOf(label)->grab().toImage();
  const QRect box = ink(shown, QColor(255, 255, 255));
  QVERIFY2(!box.isEmpty(), "no caption drawn");
  QVERIFY2(placed(box, shown.size(), textAt),
           qPrintable(QString("caption drawn at %1,%2 %3x%4 in %5x%6")
                          .arg(box.x())
                          .arg(box.y())
                          .arg(box.width())
                          .arg(box.height())
                          .arg(shown.width())
                          .arg(shown.height())));
}

TK_TEST_MAIN(TestPresentation)
#include "test_presentation.moc"
