// The trace settings dialog on its real widgets, without a connection: the form, the variables
// loaded when it is shown, the command lines of each mode for the settings the user changes,
// the instruction count texts, OK running the changed lines through the console's command path,
// Save to Project handing the non-default lines to the installed writer, the timing dialog
// opened from "...", and the SWO controls without SWO capability.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <functional>

#include "device/CDevice.h"
#include "device/CDevice_priv.h"
#include "gui/widgets/CSpinBox.h"
#include "gui/widgets/CTraceSettingsDialog.h"
#include "gui/widgets/CTraceTimingDialog.h"
#include "tests/gui/widgets/trace_dialog_fixture.h"
#include "tests/support/test_prompt.h"

namespace {

// Fixture for the tests below. They share the SYSVAR variables and pDialog, and work in a fixed
// order: set the variables, Show() a dialog that loads them, act on its widgets, then compare
// GetCommands() or, after a button click, the lines from TakeEcho().
class TraceSettingsDialogTest : public TraceDialogTest {
protected:
  // The settings writer belongs to the class, not to a dialog, and
  // SaveToProjectHandsTheNonDefaultLinesOverAndApplies installs one that refers to a local of the
  // test. It is cleared here so that no later test can call it. The dialog goes before the device
  // instance. Destroying that instance also drops the capability flag changed by
  // WithoutSWOCapabilityTheSWOControlsAreOff.
  void TearDown() override {
    CTraceSettingsDialog::SetSettingsWriter(nullptr);
    pDialog.reset();
    CDevice::DestroyInstance();
    TraceDialogTest::TearDown();
  }
  // A new dialog, shown.
  void Show() {
    // The new dialog is constructed before the assignment destroys the previous one, so both exist
    // for a moment when a test calls Show() again. Pointers got from Child() before that call are
    // dangling afterwards.
    pDialog = std::make_unique<CTraceSettingsDialog>();
    pDialog->show();
  }
  // Finds a widget by object name and type, so Child<QWidget> accepts a widget of whatever class
  // has that name. The check is EXPECT because ASSERT needs a void function. A wrong name is
  // therefore reported but still returns null to the caller.
  template <typename T> T* Child(const char* sName) {
    T* p = pDialog->findChild<T*>(QLatin1String(sName));
    EXPECT_NE(p, nullptr) << sName;
    return p;
  }
  QPushButton* Button(QDialogButtonBox::StandardButton Which) {
    return Child<QDialogButtonBox>("buttonBox")->button(Which);
  }
  // Chooses by the visible text, so a test does not depend on the order of the entries. findText
  // gives -1 for an unknown text. The ASSERT then leaves this helper only, and the test itself
  // goes on.
  void Select(const char* sCombo, const char* sText) {
    QComboBox* p = Child<QComboBox>(sCombo);
    const int Index = p->findText(QLatin1String(sText));
    ASSERT_GE(Index, 0) << sText;
    p->setCurrentIndex(Index);
  }
  // Typed into a line edit, or into a combo box's edit field.
  void Type(const char* sEdit, const char* sText) {
    QWidget* pWidget = Child<QWidget>(sEdit);
    auto* pCombo = qobject_cast<QComboBox*>(pWidget);
    // lineEdit() is null for a combo box that is not editable, and the cast is null for other
    // widgets. Both end in the ASSERT below instead of a crash.
    QLineEdit* p = pCombo != nullptr ? pCombo->lineEdit() : qobject_cast<QLineEdit*>(pWidget);
    ASSERT_NE(p, nullptr) << sEdit;
    p->selectAll();
    // The old text is removed and the new one entered with key events, so the field sees the edits
    // as it would from a keyboard, which setText would not give.
    QTest::keyClick(p, Qt::Key_Delete);
    QTest::keyClicks(p, QLatin1String(sText));
  }
  void Click(const char* sName) { QTest::mouseClick(Child<QWidget>(sName), Qt::LeftButton); }
  // A check box clicked on its indicator, as a user does.
  void Toggle(const char* sName) {
    QCheckBox* p = Child<QCheckBox>(sName);
    // A check box reacts only to clicks on its indicator or label. The middle of a box stretched
    // wider than its label can miss both, so the click goes 4 pixels from the left edge at half
    // height.
    QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, QPoint(4, p->height() / 2));
  }

  std::unique_ptr<CTraceSettingsDialog> pDialog;
};

// Checks the static parts of the form by their texts and object names. These names are what the
// other tests use to reach the widgets.
TEST_F(TraceSettingsDialogTest, FormHasTheSourcesPagesAndButtons) {
  Show();
  EXPECT_EQ(pDialog->windowTitle(), QStringLiteral("Trace Settings"));
  QComboBox* pSource = Child<QComboBox>("comboBoxTraceSource");
  QStringList Sources, Widths;
  for (int i = 0; i < pSource->count(); i++)
    Sources << pSource->itemText(i);
  EXPECT_EQ(Sources, (QStringList{"None", "Trace Pins", "Trace Buffer", "SWO"}));
  QComboBox* pWidth = Child<QComboBox>("comboBoxTracePortWidth");
  for (int i = 0; i < pWidth->count(); i++)
    Widths << pWidth->itemText(i);
  EXPECT_EQ(Widths, (QStringList{"1 bit", "2 bit", "4 bit"}));
  EXPECT_EQ(Button(QDialogButtonBox::Save)->text(), QStringLiteral("  Save to Project  "));
  QList<QAbstractButton*> aButton = Child<QDialogButtonBox>("buttonBox")->buttons();
  EXPECT_EQ(aButton.size(), 3);
  QStackedWidget* pStack = Child<QStackedWidget>("stackedWidget");
  QStringList Pages;
  for (int i = 0; i < pStack->count(); i++)
    Pages << pStack->widget(i)->objectName();
  // The pages are not in the order of the sources: "Trace Buffer" is source 2 but page 3, and
  // "SWO" is source 3 but page 2. The source index therefore cannot serve as the page index, which
  // the loop below checks by page name.
  EXPECT_EQ(Pages, (QStringList{"pageNone", "pageTracePort", "pageSWO", "pageBuffer"}));
  const struct {
    const char* sSource;
    const char* sPage;
  } aPage[] = {{"Trace Pins", "pageTracePort"},
               {"Trace Buffer", "pageBuffer"},
               {"SWO", "pageSWO"},
               {"None", "pageNone"}};
  // "None" comes last, so that its page has to be switched back to and is not just the one shown
  // at the start.
  for (const auto& r : aPage) {
    Select("comboBoxTraceSource", r.sSource);
    EXPECT_EQ(pStack->currentWidget()->objectName(), QLatin1String(r.sPage));
  }
  EXPECT_TRUE(Child<QLineEdit>("editBoxTraceTiming")->isReadOnly());
  EXPECT_LE(Child<QPushButton>("buttonTraceTiming")->width(), 24);
  // One less than the largest 32-bit int. The maximum is 0 when the device has no SWO capability.
  EXPECT_EQ(Child<QSpinBox>("spinBoxCpuClockSWO")->maximum(), 2147483646);
}

// The variables as shown; each state opened and confirmed with OK runs nothing.
struct STATE_ROW {
  const char* sName;
  std::function<void()> Set; // the variables before showing
};

// The setters run inside the test, after SYSVAR_Reset(), and not when the table is built. Each row
// therefore gives only its differences from the defaults.
const STATE_ROW _aState[] = {
    {"defaults", [] {}},
    {"trace pins", [] { SYSVAR_SetInt(VAR_TRACE_SOURCE, 1); }},
    {"trace pins, changed",
     [] {
       SYSVAR_SetInt(VAR_TRACE_SOURCE, 1);
       SYSVAR_SetInt(VAR_TRACE_PORT_WIDTH, 2);
       // Must be a count whose text reads back as the same number. One with more than nine
       // significant digits would be rounded for display and count as a change, see
       // InstructionCountTexts.
       SYSVAR_SetInt(VAR_TRACE_MAX_INST_CNT, 50000);
       SYSVAR_SetInt(VAR_TRACE_TIMESTAMPS_ENABLED, 0);
       SYSVAR_SetInt(VAR_TRACE_CORE_CLOCK, 72000000);
       SYSVAR_SetInt(VAR_TRACE_PORT_DELAY_1, 1500);
       SYSVAR_SetInt(VAR_TRACE_OVERRIDE_TIMINGS, 1); // as the delays need
     }},
    {"trace buffer", [] { SYSVAR_SetInt(VAR_TRACE_SOURCE, 2); }},
    {"SWO, automatic", [] { SYSVAR_SetInt(VAR_TRACE_SOURCE, 3); }},
    {"SWO, fixed",
     [] {
       SYSVAR_SetInt(VAR_TRACE_SOURCE, 3);
       SYSVAR_SetInt(VAR_SWO_CPU_SPEED, 50000000);
       SYSVAR_SetInt(VAR_SWO_SPEED, 1000000);
     }},
};

// GetCommands() has to find no difference between the widgets and the variables they were loaded
// from. This holds only if each text converts back exactly, for example 72000000 to "72 MHz" and
// back to 72000000.
TEST_F(TraceSettingsDialogTest, OpeningAndOkWithoutChangeRunsNothing) {
  for (const STATE_ROW& r : _aState) {
    SCOPED_TRACE(r.sName);
    // The rows share the variables, so without the reset a row would also start with the settings
    // of the rows before it.
    SYSVAR_Reset();
    r.Set();
    Show();
    EXPECT_EQ(pDialog->GetCommands(CTraceTimingDialog::MODE_CHANGED), QStringList());
    QTest::mouseClick(Button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(pDialog->result(), QDialog::Accepted);
    EXPECT_EQ(TakeEcho(), QStringList());
  }
}

TEST_F(TraceSettingsDialogTest, VariablesAreShownInTheirTexts) {
  SYSVAR_SetInt(VAR_TRACE_SOURCE, 1);
  SYSVAR_SetInt(VAR_TRACE_PORT_WIDTH, 2);
  SYSVAR_SetInt(VAR_TRACE_CORE_CLOCK, 72000000);
  SYSVAR_SetInt(VAR_TRACE_OVERRIDE_TIMINGS, 1);
  // With a port width of 2, only delays 0 and 1 count for the summary. Both are 1500, so it
  // becomes the single text "Delay +1.50 ns", although delays 2 and 3 keep their default of 2000.
  // Different values would be listed per line, as in TwoBitShowsTwoDelayRowsInTheTimingDialog.
  SYSVAR_SetInt(VAR_TRACE_PORT_DELAY_0, 1500);
  SYSVAR_SetInt(VAR_TRACE_PORT_DELAY_1, 1500);
  SYSVAR_SetInt(VAR_SWO_CPU_SPEED, 48000000);
  SYSVAR_SetInt(VAR_SWO_SPEED, 3000000);
  Show();
  EXPECT_EQ(Child<QComboBox>("comboBoxTracePortWidth")->currentText(), QStringLiteral("2 bit"));
  EXPECT_EQ(Child<QLineEdit>("editBoxMaxInstCnt")->text(), QStringLiteral("10M"));
  EXPECT_EQ(Child<QLineEdit>("editBoxCpuClock")->text(), QStringLiteral("72 MHz"));
  // The trace pins page and the trace buffer page have separate fields for the same variable, and
  // both are filled whichever source is chosen.
  EXPECT_EQ(Child<QLineEdit>("editBoxCpuClockTraceBuffer")->text(), QStringLiteral("72 MHz"));
  EXPECT_EQ(Child<QLineEdit>("editBoxTraceTiming")->text(), QStringLiteral("Delay +1.50 ns"));
  EXPECT_TRUE(Child<QCheckBox>("checkBoxTimestamps")->isChecked());
  EXPECT_EQ(Child<QSpinBox>("spinBoxCpuClockSWO")->value(), 48000000);
  // A fixed speed in the variable clears the "Auto" box belonging to it.
  EXPECT_FALSE(Child<QCheckBox>("checkBoxAutoSelectCpuClock")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>("checkBoxAutoSelectSWOClock")->isChecked());
  // The combo box shows plain digits in Hz, while the command line gives the same kind of value
  // with a unit, such as "1 MHz".
  EXPECT_EQ(Child<QComboBox>("comboBoxSWOClock")->currentText(), QStringLiteral("3000000"));
}

TEST_F(TraceSettingsDialogTest, ASourceOutsideTheChoicesShowsAsNone) {
  SYSVAR_SetInt(VAR_TRACE_SOURCE, 7);
  Show();
  EXPECT_EQ(Child<QComboBox>("comboBoxTraceSource")->currentText(), QStringLiteral("None"));
  EXPECT_EQ(Child<QStackedWidget>("stackedWidget")->currentWidget()->objectName(),
            QStringLiteral("pageNone"));
  // The dialog shows "None" but the variable still holds 7, so this counts as a change although
  // the user touched nothing.
  EXPECT_EQ(pDialog->GetCommands(CTraceTimingDialog::MODE_CHANGED),
            QStringList{"Project.SetTraceSource (\"None\");"});
}

// What the user changes, and the lines of modes 0, 1 and 2.
struct COMMAND_ROW {
  const char* sName;
  std::function<void()> Set;                            // variables before showing
  // Takes the base fixture because TraceSettingsCommandsTest is declared further down. The rows
  // cast it down, which is valid because ChangesGiveTheLinesOfEachMode, the test that runs them,
  // passes an object of that class.
  std::function<void(TraceSettingsDialogTest*)> Change; // through the widgets
  // Indexed by mode. As the rows show, mode 0 gives the lines of the chosen source's page, mode 1
  // those that differ from the variables as loaded, and mode 2 those that differ from the
  // defaults.
  QStringList aMode[3];
};

// The argument must be a string literal, since it is joined to its neighbours at compile time.
#define SRC(s) "Project.SetTraceSource (\"" s "\");"
// Both arguments are turned into text exactly as written, so the value must have the plain decimal
// form the dialog produces: 4000000, not 4'000'000 or a constant's name.
#define SYSVAR(n, v) "Edit.SysVar (" #n ", " #v ");"

// The fixture's helpers for the table.
class TraceSettingsCommandsTest : public TraceSettingsDialogTest {
public:
  // These forwarders are public because the table's lambdas are not members and cannot call the
  // protected Select, Type and Toggle.
  void Sel(const char* c, const char* t) { Select(c, t); }
  void Typ(const char* e, const char* t) { Type(e, t); }
  void Tog(const char* c) { Toggle(c); }
};

// The order of the lines matters, because the lists are compared element by element: the source
// first, then the settings of its page.
const COMMAND_ROW _aCommand[] = {
    {"defaults", [] {}, [](TraceSettingsDialogTest*) {}, {{SRC("None")}, {}, {}}},
    {"trace pins chosen",
     [] {},
     [](TraceSettingsDialogTest* t) {
       static_cast<TraceSettingsCommandsTest*>(t)->Sel("comboBoxTraceSource", "Trace Pins");
     },
     {{SRC("Trace Pins"), "Project.SetTracePortWidth (4);",
       "Project.SetTraceTiming (2000, 2000, 2000, 2000);", SYSVAR(VAR_TRACE_MAX_INST_CNT, 10000000),
       SYSVAR(VAR_TRACE_TIMESTAMPS_ENABLED, 1), SYSVAR(VAR_TRACE_CORE_CLOCK, 100000000)},
      {SRC("Trace Pins")},
      {SRC("Trace Pins")}}},
    {"the trace pins page changed",
     [] { SYSVAR_SetInt(VAR_TRACE_SOURCE, 1); },
     [](TraceSettingsDialogTest* tt) {
       // The source was already 1 when the dialog opened, so mode 1 leaves its line out, while
       // mode 2 has it because the default is "None". The delays stay at 2000, so the timing line
       // appears in mode 0 only.
       auto* t = static_cast<TraceSettingsCommandsTest*>(tt);
       t->Sel("comboBoxTracePortWidth", "1 bit");
       t->Typ("editBoxMaxInstCnt", "4M");
       t->Tog("checkBoxTimestamps");
       t->Typ("editBoxCpuClock", "200MHz");
     },
     {{SRC("Trace Pins"), "Project.SetTracePortWidth (1);",
       "Project.SetTraceTiming (2000, 2000, 2000, 2000);", SYSVAR(VAR_TRACE_MAX_INST_CNT, 4000000),
       SYSVAR(VAR_TRACE_TIMESTAMPS_ENABLED, 0), SYSVAR(VAR_TRACE_CORE_CLOCK, 200000000)},
      {"Project.SetTracePortWidth (1);", SYSVAR(VAR_TRACE_MAX_INST_CNT, 4000000),
       SYSVAR(VAR_TRACE_TIMESTAMPS_ENABLED, 0), SYSVAR(VAR_TRACE_CORE_CLOCK, 200000000)},
      {SRC("Trace Pins"), "Project.SetTracePortWidth (1);", SYSVAR(VAR_TRACE_MAX_INST_CNT, 4000000),
       SYSVAR(VAR_TRACE_TIMESTAMPS_ENABLED, 0), SYSVAR(VAR_TRACE_CORE_CLOCK, 200000000)}}},
    {"a count equal in its low 32 bits is still a change",
     [] {
       SYSVAR_SetInt(VAR_TRACE_SOURCE, 1);
       // 0x100000005 is 4294967301, and its low 32 bits are 5. Typing "5" would look like no
       // change if the two counts were compared as 32-bit values.
       SYSVAR_SetInt(VAR_TRACE_MAX_INST_CNT, 0x100000005LL);
     },
     [](TraceSettingsDialogTest* t) {
       static_cast<TraceSettingsCommandsTest*>(t)->Typ("editBoxMaxInstCnt", "5");
     },
     {{SRC("Trace Pins"), "Project.SetTracePortWidth (4);",
       "Project.SetTraceTiming (2000, 2000, 2000, 2000);", SYSVAR(VAR_TRACE_MAX_INST_CNT, 5),
       SYSVAR(VAR_TRACE_TIMESTAMPS_ENABLED, 1), SYSVAR(VAR_TRACE_CORE_CLOCK, 100000000)},
      {SYSVAR(VAR_TRACE_MAX_INST_CNT, 5)},
      {SRC("Trace Pins"), SYSVAR(VAR_TRACE_MAX_INST_CNT, 5)}}},
    {"a clock that is no frequency is not written, a count that is none is 0",
     [] { SYSVAR_SetInt(VAR_TRACE_SOURCE, 1); },
     [](TraceSettingsDialogTest* tt) {
       auto* t = static_cast<TraceSettingsCommandsTest*>(tt);
       // The two fields treat unreadable text differently. The clock line is missing even from
       // mode 0, so the variable keeps its value, while the count is written as 0.
       t->Typ("editBoxCpuClock", "fast");
       t->Typ("editBoxMaxInstCnt", "many");
     },
     {{SRC("Trace Pins"), "Project.SetTracePortWidth (4);",
       "Project.SetTraceTiming (2000, 2000, 2000, 2000);", SYSVAR(VAR_TRACE_MAX_INST_CNT, 0),
       SYSVAR(VAR_TRACE_TIMESTAMPS_ENABLED, 1)},
      {SYSVAR(VAR_TRACE_MAX_INST_CNT, 0)},
      {SRC("Trace Pins"), SYSVAR(VAR_TRACE_MAX_INST_CNT, 0)}}},
    {"the trace buffer's clock",
     [] {},
     [](TraceSettingsDialogTest* tt) {
       auto* t = static_cast<TraceSettingsCommandsTest*>(tt);
       t->Sel("comboBoxTraceSource", "Trace Buffer");
       // 0.2 GHz gives 200000000, which differs from the default 100000000 and so appears in all
       // three modes. This page has no width, timing, count or timestamp lines.
       t->Typ("editBoxCpuClockTraceBuffer", "0.2GHz");
     },
     {{SRC("Trace Buffer"), SYSVAR(VAR_TRACE_CORE_CLOCK, 200000000)},
      {SRC("Trace Buffer"), SYSVAR(VAR_TRACE_CORE_CLOCK, 200000000)},
      {SRC("Trace Buffer"), SYSVAR(VAR_TRACE_CORE_CLOCK, 200000000)}}},
    {"SWO with both automatic",
     [] {},
     [](TraceSettingsDialogTest* t) {
       static_cast<TraceSettingsCommandsTest*>(t)->Sel("comboBoxTraceSource", "SWO");
     },
     {{SRC("SWO"), "Project.ConfigSWO (\"Automatic\", \"Automatic\");",
       SYSVAR(VAR_TRACE_TIMESTAMPS_ENABLED, 1)},
      {SRC("SWO")},
      {SRC("SWO")}}},
    {"SWO with fixed speeds",
     [] {
       // The SWO speed is the first argument of the command and the core clock the second, hence
       // "1 MHz" before "50 MHz". Nothing is changed in the dialog, so mode 1 is empty, but mode 2
       // still lists what is not default.
       SYSVAR_SetInt(VAR_TRACE_SOURCE, 3);
       SYSVAR_SetInt(VAR_SWO_CPU_SPEED, 50000000);
       SYSVAR_SetInt(VAR_SWO_SPEED, 1000000);
     },
     [](TraceSettingsDialogTest*) {},
     {{SRC("SWO"), "Project.ConfigSWO (\"1 MHz\", \"50 MHz\");",
       SYSVAR(VAR_TRACE_TIMESTAMPS_ENABLED, 1)},
      {},
      {SRC("SWO"), "Project.ConfigSWO (\"1 MHz\", \"50 MHz\");"}}},
    {"SWO speed that is no speed, timestamps off",
     [] { SYSVAR_SetInt(VAR_TRACE_SOURCE, 3); },
     [](TraceSettingsDialogTest* tt) {
       auto* t = static_cast<TraceSettingsCommandsTest*>(tt);
       // "Auto" has to go off first: while it is on, the combo box is disabled and would ignore
       // the typed keys. The unreadable "fast" then gives "0", which differs from "Automatic" and
       // so counts as a change.
       t->Tog("checkBoxAutoSelectSWOClock");
       t->Typ("comboBoxSWOClock", "fast");
       // This box and the one on the trace pins page write the same variable.
       t->Tog("checkBoxTimestampsSWO");
     },
     {{SRC("SWO"), "Project.ConfigSWO (\"0\", \"Automatic\");",
       SYSVAR(VAR_TRACE_TIMESTAMPS_ENABLED, 0)},
      {"Project.ConfigSWO (\"0\", \"Automatic\");", SYSVAR(VAR_TRACE_TIMESTAMPS_ENABLED, 0)},
      {SRC("SWO"), "Project.ConfigSWO (\"0\", \"Automatic\");",
       SYSVAR(VAR_TRACE_TIMESTAMPS_ENABLED, 0)}}},
};

TEST_F(TraceSettingsCommandsTest, ChangesGiveTheLinesOfEachMode) {
  for (const COMMAND_ROW& r : _aCommand) {
    SCOPED_TRACE(r.sName);
    SYSVAR_Reset();
    r.Set();
    Show();
    r.Change(this);
    // All modes are read from the open dialog before OK is clicked. Asking for one mode must not
    // affect the next, nor the lines OK runs afterwards.
    for (int Mode = 0; Mode < 3; Mode++)
      EXPECT_EQ(pDialog->GetCommands(Mode), r.aMode[Mode]) << "mode " << Mode;
    // OK runs the mode 1 lines, each echoed as it runs.
    QTest::mouseClick(Button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(TakeEcho(), r.aMode[1]);
  }
}

TEST_F(TraceSettingsDialogTest, InstructionCountTexts) {
  // Counts below 100000 stay plain digits, and from there on a unit is used. At most nine
  // significant digits are kept: 1234567891 loses its last digit and becomes "1.23456789G".
  const struct {
    U64 Count;
    const char* sShown;
  } aShown[] = {{10000000, "10M"},
                {50000, "50000"},
                {99999, "99999"},
                {100000, "100k"},
                {0, "0"},
                {2200000000ull, "2.2G"},
                {1234567891, "1.23456789G"},
                {12345678912ull, "12.3456789G"}};
  for (const auto& r : aShown)
    EXPECT_EQ(CTraceSettingsDialog::FormatInstCount(r.Count), QLatin1String(r.sShown)) << r.Count;
  // Commas are skipped, and text that is no count, including an empty or negative one, gives 0.
  // The last row is the rounded text of 12345678912 above, which comes back as 12345678900.
  const struct {
    const char* sText;
    U64 Count;
  } aRead[] = {{"1,000,000", 1000000},
               {"10M", 10000000},
               {"4M", 4000000},
               {"2.2G", 2200000000ull},
               {"50000", 50000},
               {"abc", 0},
               {"", 0},
               {"-5", 0},
               {"12.3456789G", 12345678900ull}};
  for (const auto& r : aRead)
    EXPECT_EQ(CTraceSettingsDialog::ParseInstCount(QLatin1String(r.sText)), r.Count) << r.sText;
  // Typed into the field: the grouped text reads as the count.
  SYSVAR_SetInt(VAR_TRACE_SOURCE, 1);
  Show();
  Type("editBoxMaxInstCnt", "1,000,000");
  EXPECT_EQ(pDialog->GetCommands(CTraceTimingDialog::MODE_CHANGED),
            QStringList{SYSVAR(VAR_TRACE_MAX_INST_CNT, 1000000)});
  // A count of more than nine significant digits does not read back as its variable.
  SYSVAR_SetInt(VAR_TRACE_MAX_INST_CNT, 12345678912ll);
  Show();
  // Nothing is typed here. The field shows "12.3456789G", which reads as 12345678900 and differs
  // from the variable by 12, so the line appears as a change.
  EXPECT_EQ(pDialog->GetCommands(CTraceTimingDialog::MODE_CHANGED),
            QStringList{SYSVAR(VAR_TRACE_MAX_INST_CNT, 12345678900)});
}

TEST_F(TraceSettingsDialogTest, SaveToProjectHandsTheNonDefaultLinesOverAndApplies) {
  QList<QStringList> aWritten;
  // The lambda refers to the local aWritten, so it must not stay installed after the test.
  CTraceSettingsDialog::SetSettingsWriter([&aWritten](const QStringList& Lines) {
    aWritten.append(Lines);
    return (I32)0;
  });
  Show();
  Select("comboBoxTraceSource", "Trace Pins");
  QTest::mouseClick(Button(QDialogButtonBox::Save), Qt::LeftButton);
  // Comparing the whole list also checks that the writer was called exactly once.
  EXPECT_EQ(aWritten, QList<QStringList>{{SRC("Trace Pins")}});
  EXPECT_EQ(pDialog->result(), QDialog::Accepted);
  EXPECT_EQ(TakeEcho(), QStringList{SRC("Trace Pins")});
  // Without a writer the settings are still applied.
  CTraceSettingsDialog::SetSettingsWriter(nullptr);
  Show();
  Select("comboBoxTraceSource", "Trace Buffer");
  QTest::mouseClick(Button(QDialogButtonBox::Save), Qt::LeftButton);
  // Only the second line is expected, so TakeEcho() must have emptied the record when it returned
  // the first.
  EXPECT_EQ(TakeEcho(), QStringList{SRC("Trace Buffer")});
}

TEST_F(TraceSettingsDialogTest, CancelAndEscapeRunNothing) {
  for (bool Escape : {false, true}) {
    Show();
    // Leaves a pending change, so that an empty echo shows it was dropped and not that there was
    // nothing to run.
    Select("comboBoxTraceSource", "Trace Pins");
    if (Escape) {
      QTest::keyClick(pDialog.get(), Qt::Key_Escape);
    } else {
      QTest::mouseClick(Button(QDialogButtonBox::Cancel), Qt::LeftButton);
    }
    EXPECT_FALSE(pDialog->isVisible());
    EXPECT_EQ(TakeEcho(), QStringList());
  }
}

TEST_F(TraceSettingsDialogTest, TwoBitShowsTwoDelayRowsInTheTimingDialog) {
  SYSVAR_SetInt(VAR_TRACE_SOURCE, 1);
  Show();
  // The width is changed in the widget only and not yet applied. The timing dialog must take it
  // from there, as the variable still has the default of 4 bits.
  Select("comboBoxTracePortWidth", "2 bit");
  CPromptAnswerer Answerer;
  QStringList Rows;
  PROMPT_ANSWER Answer = PROMPT_Click(QDialogButtonBox::Ok);
  // Runs while the timing dialog is open. The rows have to be collected here, since isVisible() is
  // false for the children of a closed dialog.
  Answer.Action = [&Rows](QDialog* p) {
    // All four rows are tried, so the comparison with two names also checks that rows 3 and 4 are
    // hidden.
    for (int i = 1; i <= 4; i++) {
      auto* pRow = p->findChild<QFrame*>(QStringLiteral("frameDelay%1").arg(i));
      if (pRow != nullptr && pRow->isVisible()) Rows << pRow->objectName();
    }
    // Different delays on the two lines.
    QTest::mouseClick(p->findChild<QCheckBox*>(QStringLiteral("checkBoxOverrideTimings")),
                      Qt::LeftButton);
    p->findChild<QCheckBox*>(QStringLiteral("checkBoxIdenticalDelays"))->setChecked(false);
    // The widget names count from 1 and the trace lines from 0, so comboBoxDelay2 belongs to D1.
    auto* pD1 = p->findChild<QComboBox*>(QStringLiteral("comboBoxDelay2"));
    pD1->setCurrentIndex(pD1->findText(QStringLiteral("+1.50 ns")));
  };
  // The answer must be queued before the click that opens the dialog.
  Answerer.Push(Answer);
  Click("buttonTraceTiming");
  EXPECT_EQ(Answerer.Unexpected(), 0);
  EXPECT_EQ(Rows, (QStringList{"frameDelay1", "frameDelay2"}));
  EXPECT_EQ(pDialog->GetTimingDialog()->PortWidth, 2);
  // The timing dialog's OK ran its line and set the override.
  const QStringList Echo = TakeEcho();
  // "+1.50 ns" becomes 1500 in second place. The command has four values even when two lines are
  // in use, and the others keep 2000.
  EXPECT_EQ(Echo, QStringList{"Project.SetTraceTiming (2000, 1500, 2000, 2000);"})
      << Echo.join('\n').toStdString();
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_OVERRIDE_TIMINGS), 1);
  // With the delays the command sets, the summary names the two lines in use.
  SYSVAR_SetInt(VAR_TRACE_PORT_DELAY_1, 1500);
  // The timing dialog is opened once more and left with Cancel. The summary must follow the
  // variable set above even though nothing was accepted.
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Cancel));
  Click("buttonTraceTiming");
  EXPECT_EQ(Answerer.Unexpected(), 0);
  EXPECT_EQ(Child<QLineEdit>("editBoxTraceTiming")->text(),
            QStringLiteral("D0 +2.00ns, D1 +1.50ns"));
}

TEST_F(TraceSettingsDialogTest, WithoutSWOCapabilityTheSWOControlsAreOff) {
  // Set before Show(), as a dialog takes the capability over when it is opened. The second half of
  // the test therefore needs a new dialog as well.
  DEVICE_PEEK::SWOCapability(CDevice::GetInstance()).store(false);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, 3);
  // A fixed clock turns its "Auto" off, which would normally enable the spin box. That it is
  // disabled here can then only come from the missing capability.
  SYSVAR_SetInt(VAR_SWO_CPU_SPEED, 50000000);
  Show();
  for (const char* sName : {"checkBoxAutoSelectCpuClock", "checkBoxAutoSelectSWOClock",
                            "checkBoxTimestampsSWO", "spinBoxCpuClockSWO", "comboBoxSWOClock"})
    EXPECT_FALSE(Child<QWidget>(sName)->isEnabled()) << sName;
  EXPECT_EQ(Child<QSpinBox>("spinBoxCpuClockSWO")->maximum(), 0);
  EXPECT_EQ(Child<QComboBox>("comboBoxSWOClock")->count(), 0);
  DEVICE_PEEK::SWOCapability(CDevice::GetInstance()).store(true);
  Show();
  EXPECT_TRUE(Child<QWidget>("spinBoxCpuClockSWO")->isEnabled()); // its "Auto" is off
  EXPECT_FALSE(Child<QWidget>("comboBoxSWOClock")->isEnabled());  // its "Auto" is on
}

// The completions as the device delivers them: a buffer of ten places ending in empty ones.
TEST_F(TraceSettingsDialogTest, SpeedListCompletionsFillAndSelect) {
  SYSVAR_SetInt(VAR_TRACE_SOURCE, 3);
  // The last speed in the list below, so that selecting it cannot be confused with taking the
  // first entry.
  SYSVAR_SetInt(VAR_SWO_SPEED, 2000000);
  Show();
  QComboBox* pSpeed = Child<QComboBox>("comboBoxSWOClock");
  // The six places not given a value are 0, and the completion is called with all ten. They must
  // not become entries, hence the count of 4.
  U32 aSpeed[10] = {6000000, 4000000, 3000000, 2000000};
  struct ROW {
    const char* sName;
    bool Auto;          // "Auto" of the SWO frequency
    const char* sTyped; // the combo's text before the completion
    const char* sShown; // afterwards
  } aRow[] = {{"the variable's speed is listed", false, nullptr, "2000000"},
              {"a typed speed in the list", false, "3000000", "3000000"},
              {"a typed speed not in the list", false, "1500000", "1500000"},
              {"no speed typed: the variable", false, "slow", "2000000"},
              {"automatic: the first", true, nullptr, "6000000"}};
  // The rows run on one dialog and build on each other: a row without typed text starts with what
  // the previous one left. In the last row that is "2000000", which "Auto" has to replace with the
  // first speed.
  for (const ROW& r : aRow) {
    SCOPED_TRACE(r.sName);
    QCheckBox* pAuto = Child<QCheckBox>("checkBoxAutoSelectSWOClock");
    if (pAuto->isChecked() != r.Auto) Toggle("checkBoxAutoSelectSWOClock");
    if (r.sTyped != nullptr) pSpeed->setEditText(QLatin1String(r.sTyped));
    pDialog->OnDeviceGetCompatSWOSpeedsDone(50000000, 10, aSpeed);
    // Still 4 after each completion, so a new list replaces the old one, and a typed speed such as
    // 1500000 stays in the edit field without becoming an entry.
    EXPECT_EQ(pSpeed->count(), 4);
    EXPECT_EQ(pSpeed->currentText(), QLatin1String(r.sShown));
  }
}

} // namespace
