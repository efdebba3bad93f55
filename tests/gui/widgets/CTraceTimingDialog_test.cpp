// The trace timing dialog on its real widgets: the delay lists, the rows by port width, the
// variables loaded when it is shown, the summary, the Project.SetTraceTiming line of each mode
// and the line OK runs through the console's command path.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QPushButton>
#include <QTest>

#include "gui/widgets/CTraceTimingDialog.h"
#include "tests/gui/widgets/trace_dialog_fixture.h"

namespace {

// Widgets are reached by object name rather than through accessors, so renaming one in the form
// breaks these tests at run time and not at compile time. Lines count from 0 in the helpers and
// tests, delays are picoseconds, and the texts on screen are nanoseconds.
class TraceTimingDialogTest : public TraceDialogTest {
protected:
  // EXPECT is used because an ASSERT can only stand in a function that returns void. A missing
  // widget is therefore reported by name, and null still goes back to the caller.
  template <typename T> static T* Child(QWidget* p, const char* sName) {
    T* pChild = p->findChild<T*>(QLatin1String(sName));
    EXPECT_NE(pChild, nullptr) << sName;
    return pChild;
  }
  static QComboBox* Delay(QWidget* p, int Line) {
    return Child<QComboBox>(p, QStringLiteral("comboBoxDelay%1").arg(Line + 1).toLatin1());
  }
  static QFrame* Row(QWidget* p, int Line) {
    return Child<QFrame>(p, QStringLiteral("frameDelay%1").arg(Line + 1).toLatin1());
  }
  // The array reference fixes the size, so a braced list with more than four values does not
  // compile. The variables reach a dialog when it is shown, so tests call this before show().
  static void SetDelays(const int (&aPs)[4]) {
    const SYSVAR_ID aVar[4] = {VAR_TRACE_PORT_DELAY_0, VAR_TRACE_PORT_DELAY_1,
                               VAR_TRACE_PORT_DELAY_2, VAR_TRACE_PORT_DELAY_3};
    for (int i = 0; i < 4; i++)
      SYSVAR_SetInt(aVar[i], aPs[i]);
  }
  // The click goes to the real button, so the dialog's own handling of OK or Cancel runs instead
  // of a direct call to it.
  static void ClickButton(QWidget* p, QDialogButtonBox::StandardButton Button) {
    QTest::mouseClick(Child<QDialogButtonBox>(p, "buttonBox")->button(Button), Qt::LeftButton);
  }
};

TEST_F(TraceTimingDialogTest, ListsHoldTheGridFromMinusToPlusFiveNanoseconds) {
  CTraceTimingDialog Dialog;
  EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Trace Timing"));
  for (int Line = 0; Line < 4; Line++) {
    QComboBox* pCombo = Delay(&Dialog, Line);
    // From -5.00 to +5.00 ns in steps of 0.05 ns gives 200 steps and 201 entries. Entry i stands
    // for (i - 100) * 50 ps, so 140 is 40 * 50 = 2000 ps and 99 is -50 ps.
    ASSERT_EQ(pCombo->count(), 201);
    EXPECT_EQ(pCombo->itemText(0), QStringLiteral("-5.00 ns"));
    EXPECT_EQ(pCombo->itemText(99), QStringLiteral("-0.05 ns"));
    EXPECT_EQ(pCombo->itemText(100), QStringLiteral("0.00 ns"));
    EXPECT_EQ(pCombo->itemText(101), QStringLiteral("+0.05 ns"));
    EXPECT_EQ(pCombo->itemText(140), QStringLiteral("+2.00 ns"));
    EXPECT_EQ(pCombo->itemText(200), QStringLiteral("+5.00 ns"));
    // Nothing has been shown yet, so +2.00 ns must already be selected after construction.
    EXPECT_EQ(pCombo->currentIndex(), 140);
  }
  // The second argument decides whether a space stands before the unit; the summary's list by line
  // goes without it.
  EXPECT_EQ(CTraceTimingDialog::FormatDelay(2000, false), QStringLiteral("+2.00ns"));
  EXPECT_EQ(CTraceTimingDialog::FormatDelay(-1500, true), QStringLiteral("-1.50 ns"));
}

// Rows by width: the rows the port uses and the identical-delays box from two lines on.
TEST_F(TraceTimingDialogTest, PortWidthDecidesTheRowsShown) {
  struct ROW {
    int Width;
    bool aRow[4];
    bool Identical;
  } aRow[] = {
      {1, {true, false, false, false}, false},
      {2, {true, true, false, false}, true},
      {4, {true, true, true, true}, true},
  };
  for (const ROW& r : aRow) {
    SCOPED_TRACE(r.Width);
    CTraceTimingDialog Dialog;
    Dialog.SetPortWidth(r.Width);
    // isVisible() is true only when the ancestors are shown too, so the dialog has to be shown
    // before its rows can be checked.
    Dialog.show();
    for (int Line = 0; Line < 4; Line++)
      EXPECT_EQ(Row(&Dialog, Line)->isVisible(), r.aRow[Line]) << Line;
    EXPECT_EQ(Child<QCheckBox>(&Dialog, "checkBoxIdenticalDelays")->isVisible(), r.Identical);
  }
}

// The variables as the dialog shows them, and what it reports in each mode.
struct TIMING_ROW {
  const char* sName;
  int Width;             // VAR_TRACE_PORT_WIDTH and the dialog's port width
  // Picoseconds, with four values even where Width uses fewer lines.
  int aPs[4];            // the delay variables
  int Override;          // VAR_TRACE_OVERRIDE_TIMINGS
  // Set by the override variable, or by a used line whose delay is not 2000: 2025 on D0 ticks the
  // box with Override 0, while 1500 on lines beyond a width of 1 does not.
  bool Checked;          // "Override Timings" after loading
  bool Identical;        // "Identical delays for all data lines" after loading
  const char* sShown;    // the combo boxes' texts, joined by "|"
  // One of three forms: the word Default, one delay for lines that agree, or a list by line where
  // they differ.
  const char* sSummary;  // GetSummaryText
  // Mode 0 gives the line in each row of the table. Mode 1 gives it only where the form's delays
  // differ from the variables, and mode 2 only where the override box is checked.
  const char* asMode[3]; // GetCommands of modes 0, 1, 2 ("" none)
};

#define ALL2000 "Project.SetTraceTiming (2000, 2000, 2000, 2000);"

// Loading puts a delay on the 50 ps grid: 2025 lies halfway between entries 140 and 141 and lands
// on 140, so the form's 2000 differs from the variable and mode 1 has a line although nobody
// touched the form. A value outside the list, such as 6000, falls back to +2.00 ns and is not
// clamped to +5.00 ns.
const TIMING_ROW _aTiming[] = {
    {"defaults",
     4,
     {2000, 2000, 2000, 2000},
     0,
     false,
     true,
     "+2.00 ns|+2.00 ns|+2.00 ns|+2.00 ns",
     "Default",
     {ALL2000, "", ""}},
    {"one line differs with the override on",
     4,
     {2000, 2000, 1500, 2000},
     1,
     true,
     false,
     "+2.00 ns|+2.00 ns|+1.50 ns|+2.00 ns",
     "D0 +2.00ns, D1 +2.00ns, D2 +1.50ns, D3 +2.00ns",
     {"Project.SetTraceTiming (2000, 2000, 1500, 2000);", "",
      "Project.SetTraceTiming (2000, 2000, 1500, 2000);"}},
    {"equal delays give one delay",
     4,
     {1000, 1000, 1000, 1000},
     1,
     true,
     true,
     "+1.00 ns|+1.00 ns|+1.00 ns|+1.00 ns",
     "Delay +1.00 ns",
     {"Project.SetTraceTiming (1000, 1000, 1000, 1000);", "",
      "Project.SetTraceTiming (1000, 1000, 1000, 1000);"}},
    {"a negative delay equal to its variable",
     4,
     {-50, -50, -50, -50},
     1,
     true,
     true,
     "-0.05 ns|-0.05 ns|-0.05 ns|-0.05 ns",
     "Delay -0.05 ns",
     {"Project.SetTraceTiming (-50, -50, -50, -50);", "",
      "Project.SetTraceTiming (-50, -50, -50, -50);"}},
    {"an off-grid delay is shown and written on the grid",
     4,
     {2025, 2000, 2000, 2000},
     0,
     true,
     false,
     "+2.00 ns|+2.00 ns|+2.00 ns|+2.00 ns",
     "Default",
     {ALL2000, ALL2000, ALL2000}},
    {"a delay beyond 5 ns",
     1,
     {6000, 2000, 2000, 2000},
     1,
     true,
     true,
     "+2.00 ns|+2.00 ns|+2.00 ns|+2.00 ns",
     "Delay +6.00 ns",
     {ALL2000, ALL2000, ALL2000}},
    // One line always counts as identical, so D0's choice fills the unused rows, which then
    // differ from their variables.
    {"lines the width does not use",
     1,
     {2000, 1500, 1500, 1500},
     0,
     false,
     true,
     "+2.00 ns|+2.00 ns|+2.00 ns|+2.00 ns",
     "Default",
     {ALL2000, ALL2000, ""}},
};

TEST_F(TraceTimingDialogTest, VariablesLoadIntoTheFormAndGiveTheSummaryAndCommands) {
  for (const TIMING_ROW& r : _aTiming) {
    SCOPED_TRACE(r.sName);
    // Each row starts from reset variables and a new dialog, so nothing set for the row before
    // leaks in.
    SYSVAR_Reset();
    SYSVAR_SetInt(VAR_TRACE_PORT_WIDTH, r.Width);
    SYSVAR_SetInt(VAR_TRACE_OVERRIDE_TIMINGS, r.Override);
    SetDelays(r.aPs);
    CTraceTimingDialog Dialog;
    Dialog.show();
    EXPECT_EQ(Child<QCheckBox>(&Dialog, "checkBoxOverrideTimings")->isChecked(), r.Checked);
    EXPECT_EQ(Child<QFrame>(&Dialog, "frameTraceTiming")->isEnabled(), r.Checked);
    EXPECT_EQ(Child<QCheckBox>(&Dialog, "checkBoxIdenticalDelays")->isChecked(), r.Identical);
    QStringList Shown;
    for (int Line = 0; Line < 4; Line++)
      Shown << Delay(&Dialog, Line)->currentText();
    // Identical delays copy D0's choice into the rows after loading.
    EXPECT_EQ(Shown.join('|'), QLatin1String(r.sShown));
    EXPECT_EQ(Dialog.GetSummaryText(), QLatin1String(r.sSummary));
    for (int Mode = 0; Mode < 3; Mode++) {
      // An empty table entry means an empty list, not a list holding one empty string.
      const QString Line = QLatin1String(r.asMode[Mode]);
      EXPECT_EQ(Dialog.GetCommands(Mode), Line.isEmpty() ? QStringList() : QStringList{Line})
          << "mode " << Mode;
    }
    // A mode past the three in the table yields no line.
    EXPECT_TRUE(Dialog.GetCommands(3).isEmpty());
  }
}

TEST_F(TraceTimingDialogTest, WithoutOverrideEveryDelayIsTheDefault) {
  SetDelays({1000, 1500, 500, 0});
  SYSVAR_SetInt(VAR_TRACE_PORT_WIDTH, 4);
  CTraceTimingDialog Dialog;
  Dialog.show();
  QCheckBox* pOverride = Child<QCheckBox>(&Dialog, "checkBoxOverrideTimings");
  // The override variable is not set in this test: delays other than 2000 tick the box by
  // themselves on loading.
  ASSERT_TRUE(pOverride->isChecked());
  EXPECT_EQ(Dialog.GetDelay(1), 1500);
  QTest::mouseClick(pOverride, Qt::LeftButton);
  EXPECT_FALSE(pOverride->isChecked());
  EXPECT_FALSE(Child<QFrame>(&Dialog, "frameTraceTiming")->isEnabled());
  // With the box clear, GetDelay answers 2000 for each line whatever was loaded, and the summary
  // agrees with it.
  for (int Line = 0; Line < 4; Line++)
    EXPECT_EQ(Dialog.GetDelay(Line), 2000);
  EXPECT_EQ(Dialog.GetSummaryText(), QStringLiteral("Default"));
}

TEST_F(TraceTimingDialogTest, IdenticalDelaysCopyTheD0ChoiceToTheOtherRows) {
  // Four different values keep the identical-delays box clear on loading; with equal ones the
  // copying could not be told from what was loaded.
  SetDelays({2000, 1500, 1000, 500});
  CTraceTimingDialog Dialog;
  Dialog.SetPortWidth(4);
  Dialog.show();
  QCheckBox* pIdentical = Child<QCheckBox>(&Dialog, "checkBoxIdenticalDelays");
  ASSERT_FALSE(pIdentical->isChecked());
  EXPECT_TRUE(Row(&Dialog, 3)->isEnabled());
  Delay(&Dialog, 0)->setCurrentIndex(Delay(&Dialog, 0)->findText(QStringLiteral("-1.00 ns")));
  EXPECT_EQ(Delay(&Dialog, 2)->currentText(), QStringLiteral("+1.00 ns"));
  QTest::mouseClick(pIdentical, Qt::LeftButton);
  for (int Line = 1; Line < 4; Line++) {
    EXPECT_EQ(Delay(&Dialog, Line)->currentText(), QStringLiteral("-1.00 ns")) << Line;
    // Copied rows are disabled because D0 now decides for them.
    EXPECT_FALSE(Row(&Dialog, Line)->isEnabled()) << Line;
  }
  // A later D0 choice follows into the others.
  Delay(&Dialog, 0)->setCurrentIndex(Delay(&Dialog, 0)->findText(QStringLiteral("+0.50 ns")));
  EXPECT_EQ(Delay(&Dialog, 3)->currentText(), QStringLiteral("+0.50 ns"));
  // +0.50 ns is 500 ps, which differs from the 2000, 1500 and 1000 in the first three variables,
  // so the changed mode has a line to give.
  EXPECT_EQ(Dialog.GetCommands(CTraceTimingDialog::MODE_CHANGED),
            QStringList{"Project.SetTraceTiming (500, 500, 500, 500);"});
}

TEST_F(TraceTimingDialogTest, OkRunsTheChangedLineThroughTheConsoleAndSetsTheOverride) {
  // 2025 loads as 2000, so the form differs from the variables with no input at all and OK has a
  // line to run.
  SetDelays({2025, 2000, 2000, 2000});
  CTraceTimingDialog Dialog;
  Dialog.show();
  ClickButton(&Dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(Dialog.GetResult(), 1);
  EXPECT_FALSE(Dialog.isVisible());
  EXPECT_EQ(TakeEcho(), QStringList{ALL2000});
  // The test never sets this variable; the 1 comes from the box, which loading ticked because of
  // 2025.
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_OVERRIDE_TIMINGS), 1);

  // Unchanged: nothing runs; the override follows the box.
  SYSVAR_Reset();
  Dialog.show();
  ClickButton(&Dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(TakeEcho(), QStringList());
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_OVERRIDE_TIMINGS), 0);
}

TEST_F(TraceTimingDialogTest, CancelRunsNothingAndTheNextShowingReloadsTheVariables) {
  CTraceTimingDialog Dialog;
  Dialog.show();
  // The box is ticked first because GetDelay reports 2000 while it is clear, which would hide the
  // choice made next.
  QTest::mouseClick(Child<QCheckBox>(&Dialog, "checkBoxOverrideTimings"), Qt::LeftButton);
  // Entry 10 is (10 - 100) * 50 = -4500 ps, the value that has to survive Cancel.
  Delay(&Dialog, 0)->setCurrentIndex(10);
  ClickButton(&Dialog, QDialogButtonBox::Cancel);
  EXPECT_EQ(Dialog.GetResult(), 0);
  EXPECT_EQ(TakeEcho(), QStringList());
  // Until shown again the form keeps the user's choice.
  EXPECT_EQ(Dialog.GetDelay(0), -4500);
  Dialog.show();
  EXPECT_FALSE(Child<QCheckBox>(&Dialog, "checkBoxOverrideTimings")->isChecked());
  EXPECT_EQ(Delay(&Dialog, 0)->currentIndex(), 140);
}

} // namespace
