// The layers' comparison: which sequences of views are flagged as a
// divergence once they settle, which pass as transients, and when a
// divergence ends.  Each row is a scenario as the window system and Qt
// tell it, replayed with the settle timer firing when it is due.
#include <QStringList>
#include <QTest>

#include "toolkit/scripting/layers.h"

using tk::detail::Divergence;
using tk::detail::Holder;
using tk::detail::LayerWatch;

namespace {

// Scripted views of the keyboard, the window manager and Qt go into a LayerWatch with made-up
// times, so no real time passes. The replay plays the timer's part: it asks the watch when it is
// due and calls settle() at that moment, collecting what is told. Steps and outcomes are in
// milliseconds, the watch counts microseconds, and a change at 500 is therefore judged at 800
// unless another puts it off.
constexpr long long kSettleUs = 300'000;

Holder holderOf(const QString& word) {
  if (word == "foreign") {
    return Holder::Foreign;
  }
  if (word == "none") {
    return Holder::None;
  }
  if (word == "PointerRoot") {
    return Holder::PointerRoot;
  }
  // Any other word, such as "Dlg", names a window of the bench.
  return Holder::Ours;
}

// Replays steps "MS LAYER VIEW..." (x WINDOW, wm WINDOW, qt ACTIVE FOCUS,
// "-" for none), the settle timer firing whenever it is due, and at the
// end once the views are quiet.  Returns the outcomes as
// "MS diverged|agreed KIND", MS being when each was told.
QStringList replay(LayerWatch& watch, const QStringList& steps) {
  QStringList told;
  const auto settleUntil = [&](long long now) {
    // A negative dueAt() means that no settle time is running. One settle() can tell two outcomes,
    // both stamped with the same time.
    while (watch.dueAt() >= 0 && watch.dueAt() <= now) {
      const long long at = watch.dueAt();
      for (const auto& o : watch.settle(at)) {
        told << QStringLiteral("%1 %2 %3")
                    .arg(at / 1000)
                    .arg(o.what == LayerWatch::Outcome::Diverged ? "diverged"
                                                                 : "agreed")
                    .arg(tk::detail::divergenceName(o.kind));
      }
    }
  };
  for (const QString& step : steps) {
    const QStringList w = step.split(' ');
    const long long now = w[0].toLongLong() * 1000;
    // Stopping one microsecond short lets steps of the same time all arrive before the views are
    // compared, and lets a step at the very due time come first.
    settleUntil(now - 1);
    const auto name = [&](int i) {
      return w.value(i) == "-" ? std::string() : w.value(i).toStdString();
    };
    if (w[1] == "x") {
      watch.keyboard(now, holderOf(w[2]), name(2));
    } else if (w[1] == "wm") {
      watch.wm(now, holderOf(w[2]), name(2));
    } else {
      watch.qt(now, name(2), name(3));
    }
  }
  // Later than any due time in the rows, so the settle time left running by the last step runs out
  // too.
  settleUntil(1LL << 60);
  return told;
}

}  // namespace

class TestLayers : public QObject {
  Q_OBJECT

 private slots:
  void divergences_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("told");
    // These agree and settle silently at 300, before the rows' own steps begin at 500.
    const QStringList active{"0 x Dlg", "0 wm Dlg", "0 qt Dlg Sle1"};

    // Keyboard and Qt disagree from 500 to 600 only; the comparison falls at 900, when both say
    // the bench is out.
    QTest::newRow("a click out: Qt deactivates 100 ms after the FocusOut")
        << active + QStringList{"500 x foreign", "500 wm foreign", "600 qt - -"}
        << QStringList{};
    QTest::newRow("a click back in")
        << QStringList{"0 x foreign", "0 qt - -", "200 x Dlg",
                       "200 qt Dlg Sle1", "210 wm Dlg"}
        << QStringList{};
    QTest::newRow("Alt+Tab flicker: a grab shorter than the settle time")
        << active + QStringList{"500 qt - -", "650 qt Dlg Sle1"}
        << QStringList{};
    QTest::newRow("a keyboard grab by another client for a second")
        << active + QStringList{"500 qt - -", "1600 qt Dlg Sle1"}
        << QStringList{"800 diverged keyboard-without-active",
                       "1900 agreed keyboard-without-active"};
    QTest::newRow("the bench's own popup keeps Qt's active window")
        << active + QStringList{"500 qt Dlg -", "2000 qt Dlg Combo"}
        << QStringList{};
    QTest::newRow("the focus set to None behind Qt's back")
        << active + QStringList{"500 x none", "3000 x Dlg"}
        << QStringList{"800 diverged active-without-keyboard",
                       "3300 agreed active-without-keyboard"};
    // Nothing ends this divergence, so no "agreed" follows.
    QTest::newRow("PointerRoot is not the bench's keyboard")
        << active + QStringList{"500 x PointerRoot"}
        << QStringList{"800 diverged active-without-keyboard"};
    // An active window counts as lacking the keyboard only when it also has a focus widget.
    QTest::newRow("active without a focus widget, keyboard elsewhere")
        << QStringList{"0 x foreign", "0 qt Dlg -"} << QStringList{};
    QTest::newRow("no view of the keyboard yet: nothing to compare")
        << QStringList{"0 qt - -", "0 wm foreign"} << QStringList{};
    // The repeats at 200 and 250 must not move the due time from 300 to 550.
    QTest::newRow("views that change nothing leave the settle time running")
        << QStringList{"0 x Dlg", "0 qt - -", "200 x Dlg", "250 qt - -"}
        << QStringList{"300 diverged keyboard-without-active"};
    QTest::newRow("the window manager's view alone puts off the comparison")
        << QStringList{"0 x Dlg", "0 qt - -", "200 wm foreign"}
        << QStringList{"500 diverged keyboard-without-active"};
    // Both changes at 1000 are judged together at 1300, and the old divergence is ended before the
    // new one is told.
    QTest::newRow("one divergence turning into the other")
        << active +
               QStringList{"500 qt - -", "1000 x foreign", "1000 qt Dlg Sle1"}
        << QStringList{"800 diverged keyboard-without-active",
                       "1300 agreed keyboard-without-active",
                       "1300 diverged active-without-keyboard"};
  }
  void divergences() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    LayerWatch watch(kSettleUs);
    QCOMPARE(replay(watch, steps), told);
    // The replay has let every settle time run out, so what decides here is whether a divergence
    // still stands.
    QCOMPARE(watch.agreed(),
             watch.divergence() == Divergence::None && watch.dueAt() < 0);
  }

  // agreed() holds only once the views have settled.
  void agreedWaitsForTheSettleTime() {
    LayerWatch watch(kSettleUs);
    watch.keyboard(0, Holder::Ours, "Dlg");
    watch.qt(0, "Dlg", "Sle1");
    QVERIFY(!watch.agreed());
    // One microsecond early, settle() must tell nothing and leave the views unsettled.
    QVERIFY(watch.settle(kSettleUs - 1).empty());
    QVERIFY(!watch.agreed());
    QVERIFY(watch.settle(kSettleUs).empty());
    QVERIFY(watch.agreed());
    watch.qt(kSettleUs + 10, "", "");
    QVERIFY(!watch.agreed());
    QCOMPARE(watch.settle(2 * kSettleUs + 10).size(), std::size_t{1});
    QVERIFY(!watch.agreed());
    // The divergence dates from the change of view, 300010, not from 600010, when it was told.
    QCOMPARE(watch.divergedSince(), kSettleUs + 10);
  }
};

// The watch gets its times as arguments, so the test needs no application object or event loop.
QTEST_APPLESS_MAIN(TestLayers)
#include "test_layers.moc"
