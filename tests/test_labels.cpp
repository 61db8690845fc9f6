// Source labels: class tests first, then identity, else the class name.
#include "tk_test.h"

namespace {

enum class Target {
  None,
  Dialog,
  Draw,
  Log,
  Push,
  Sle1,
  Sle2,
  Static,
  Combo,
  Container
};

// One of each kind of control on the bench's dialog.
struct Controls : BenchDialog {
  tk::PushButton* push = make<tk::PushButton>(oDraw);
  tk::SingleLineEdit* sle1 = make<tk::SingleLineEdit>(oDraw);
  tk::SingleLineEdit* sle2 = make<tk::SingleLineEdit>(oDraw);
  tk::Static* container = make<tk::Static>(oDraw);
  tk::ComboBox* combo = make<tk::ComboBox>(container);
  tk::Static* stat = make<tk::Static>(oDlg);

  Controls() : BenchDialog(NotShown{}) { start(); }

  template <class T>
  static T* make(tk::Window* parent) {
    return makeControl<T>(parent, {0, 0}, {100, 20});
  }

  tk::Window* get(Target t) const {
    switch (t) {
      case Target::None:
        return nullptr;
      case Target::Dialog:
        return oDlg;
      case Target::Draw:
        return oDraw;
      case Target::Log:
        return oEvents;
      case Target::Push:
        return push;
      case Target::Sle1:
        return sle1;
      case Target::Sle2:
        return sle2;
      case Target::Static:
        return stat;
      case Target::Combo:
        return combo;
      case Target::Container:
        return container;
    }
    return nullptr;
  }
};

}  // namespace

Q_DECLARE_METATYPE(Target)

class TestLabels : public QObject {
  Q_OBJECT

 private slots:
  void label_data();
  void label();
};

void TestLabels::label_data() {
  QTest::addColumn<Target>("target");
  QTest::addColumn<Target>("knownAsPush");
  QTest::addColumn<QString>("expected");

  auto row = [](const char* tag, Target t, Target asPush, const char* label) {
    QTest::newRow(tag) << t << asPush << QString::fromLatin1(label);
  };
  row("dialog by class", Target::Dialog, Target::Push, "Dlg      ");
  row("drawing area by class", Target::Draw, Target::Push, "   Draw  ");
  row("push button by identity", Target::Push, Target::Push, "       Push   ");
  row("first edit field by identity", Target::Sle1, Target::Push,
      "       Sle1   ");
  row("second edit field by identity", Target::Sle2, Target::Push,
      "       Sle2   ");
  row("static by identity", Target::Static, Target::Push, "       Static ");
  row("combo box by identity", Target::Combo, Target::Push, "       Combo  ");
  row("class test wins over identity: dialog", Target::Dialog, Target::Dialog,
      "Dlg      ");
  row("class test wins over identity: drawing area", Target::Draw, Target::Draw,
      "   Draw  ");
  row("log view falls back, class name cut to 14", Target::Log, Target::Push,
      "   MultiLineEd");
  row("container static falls back, padded to 14", Target::Container,
      Target::Push, "   Static     ");
  row("an unknown push button falls back", Target::Push, Target::None,
      "   PushButton ");
  row("no target", Target::None, Target::Push, "              ");
  row("no target, with a control not made", Target::None, Target::None,
      "              ");
}

void TestLabels::label() {
  QFETCH(Target, target);
  QFETCH(Target, knownAsPush);
  QFETCH(QString, expected);
  Controls c;
  const Sources known{c.get(knownAsPush), c.sle1, c.sle2, c.stat, c.combo};
  const std::string label = SourceLabel(c.get(target), known);
  QCOMPARE(QString::fromStdString(label), expected);
  QCOMPARE(label.size(), expected.size());
}

TK_TEST_MAIN(TestLabels)
#include "test_labels.moc"
