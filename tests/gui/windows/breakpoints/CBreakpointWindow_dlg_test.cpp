// The breakpoint window's set and edit dialogs on the simulated board with basic_m3_O0.elf,
// driven as a user does: the window's key shortcuts open them, keys go into their fields, OK or
// Escape closes them; then the command echoed in the console (read back from its line store)
// and the device's lists are checked. One table per dialog.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>

#include "bpwin_fixture.h"
#include "core/appsettings.h"
#include "core/strconv.h"
#include "device/CDevice.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/breakpoints/CBreakpointDialog.h"
#include "gui/windows/breakpoints/CWatchpointDialog.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "script/action.h"
#include "symbols/symdb.h"
#include "tests/support/test_prompt.h"
#include "tests/values/values_oracle.h"
#include "values/CExpression.h"

namespace {

template <class T> T* _Child(QDialog* p, const char* sName) {
  T* pChild = p->findChild<T*>(QLatin1String(sName));
  EXPECT_NE(nullptr, pChild) << sName;
  return pChild;
}

QPushButton* _Ok(QDialog* p) {
  QDialogButtonBox* pBox = _Child<QDialogButtonBox>(p, "buttonBox");
  return pBox != nullptr ? pBox->button(QDialogButtonBox::Ok) : nullptr;
}

// Replaces a line edit's text by typing.
void _Type(QLineEdit* p, const QString& Text) {
  p->setFocus();
  p->selectAll();
  QTest::keyClick(p, Qt::Key_Delete);
  QTest::keyClicks(p, Text);
}

// An answer that runs Do on the shown dialog, then clicks OK or presses Escape.
PROMPT_ANSWER _Answer(std::function<void(QDialog*)> Do, bool Accept) {
  PROMPT_ANSWER a = Accept ? PROMPT_Click(QDialogButtonBox::Ok) : PROMPT_Escape();
  a.Action = std::move(Do);
  return a;
}

class BpDlg : public BpCmd {
protected:
  void SetUp() override {
    BpCmd::SetUp();
    AppSettings::Clear();
    // The console takes the command echo over: it is read back from its line store.
    pConsole = CConsoleWindow::CreateInstance(nullptr);
    Tester = std::make_unique<QAbstractItemModelTester>(
        &pWin->GetDataModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    FileNo = ELF_GetSrcFileNo("basic.c");
    Host.setCentralWidget(pWin);
    Host.resize(600, 400);
    Host.show();
    Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
    pWin->Update();
    pWin->GetTreeView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->GetTreeView()->hasFocus(); }, 5000));
  }
  void TearDown() override {
    // The probe keeps its lists across tests: a masked data breakpoint would stop later ones.
    pWin->ClearAllWatchpointsOnTarget();
    pWin->ClearAllTracepointsOnTarget();
    pWin->ClearAllBPs();
    EXPECT_TRUE(Settle());
    Tester.reset();
    pWin->setParent(nullptr);
    CBreakpoint::SetTaskList(nullptr);
    delete pConsole;
    BpCmd::TearDown();
  }
  // Presses a key of the window with the breakpoint view focused, the dialog answered; the
  // echoed lines.
  QStringList Press(int Key, Qt::KeyboardModifiers Mods, const PROMPT_ANSWER& Answer) {
    pWin->UpdateActions();
    // A closed dialog hands the activation back late: wait for the window and its view.
    Host.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&Host));
    pWin->GetTreeView()->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return pWin->GetTreeView()->hasFocus(); }, 5000));
    CPromptAnswerer Prompt;
    Prompt.Push(Answer);
    const int Before = pConsole->GetText().size();
    QTest::keyClick(pWin->GetTreeView(), (Qt::Key)Key, Mods);
    EXPECT_EQ(0, Prompt.Pending());
    EXPECT_EQ(0, Prompt.Unexpected());
    EXPECT_TRUE(Settle());
    pWin->Update();
    return pConsole->GetText().mid(Before).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  CSrcLoc Line(U32 n) const { return CSrcLoc(FileNo, n); }
  U32 CodeLine(U32 n) const {
    while (!ELF_SrcLocHasCode(Line(n)))
      n++;
    return n;
  }
  U64 Addr(const char* s) const { return ELF_ResolveLocationAddr(QLatin1String(s)); }
  QString Full(U64 a) const {
    return StrConv::HexToStr(a, 2 * Core::Info.CodeAddrSize, true, false, false);
  }
  QMainWindow Host;
  CConsoleWindow* pConsole = nullptr;
  U32 FileNo = 0;
  std::unique_ptr<QAbstractItemModelTester> Tester;
};

// The set/clear dialog (Ctrl+Alt+B): the preset, OK's state and label while typing, and the
// command accepting runs; a disabled breakpoint's address is labelled Clear, as accepting does.
TEST_F(BpDlg, SetOrClearByText) {
  const U32 L = CodeLine(150);
  const QString Mul = Full(Addr("mul"));
  const QString Fib = Full(Addr("fib"));
  EXPECT_EQ("", Run("Break.Set(" + Fib + ")").toStdString());
  EXPECT_EQ("", Run("Break.Disable(" + Fib + ")").toStdString());
  pWin->LastDialogInput = QStringLiteral("main");
  struct ROW {
    QString Typed;     // replaces the preset
    QString Preset;    // expected in the field when the dialog opens
    bool OkEnabled;    // OK while the text stands
    const char* sOk;   // OK's label
    const char* sEcho; // the command accepting runs; null: Escape, nothing runs
    U64 At;            // the breakpoint's address afterwards
    I32 State;         // its state there
  };
  const U64 MainAddr = ELF_GetSrcLocAddr(CSrcLoc::FromText(QStringLiteral("main"), 1));
  const ROW aRows[] = {
      {Mul, "main", true, "Set", "Break.Set", Addr("mul"), BP_STATE_ON},
      {Mul, Mul, true, "Clear", "Break.Clear", Addr("mul"), BP_STATE_OFF},
      {"main", Mul, true, "Set", "Break.SetOnSrc", MainAddr, BP_STATE_ON},
      {QStringLiteral("basic.c:%1").arg(L), "main", true, "Set", "Break.SetOnSrc",
       ELF_GetSrcLocAddr(Line(L)), BP_STATE_ON},
      {"no_such_thing_anywhere", QStringLiteral("basic.c:%1").arg(L), false, nullptr, nullptr,
       Addr("add"), BP_STATE_OFF},
      {"add", QStringLiteral("basic.c:%1").arg(L), true, "Set", "Break.Set", Addr("add"),
       BP_STATE_ON},
      {Fib, "add", true, "Clear", "Break.Clear", Addr("fib"), BP_STATE_OFF},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.Typed.toStdString());
    QString Preset, Help, Title;
    bool Enabled = false;
    QString OkText;
    auto Do = [&](QDialog* p) {
      Title = p->windowTitle();
      QLineEdit* pEdit = _Child<QLineEdit>(p, "lineEdit");
      Preset = pEdit->text();
      Help = _Child<QPlainTextEdit>(p, "textEdit")->toPlainText();
      _Type(pEdit, r.Typed);
      Enabled = _Ok(p)->isEnabled();
      OkText = _Ok(p)->text();
    };
    const QStringList Echo =
        Press(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, _Answer(Do, r.sEcho != nullptr));
    EXPECT_EQ("Set/Clear Breakpoint", Title.toStdString());
    EXPECT_TRUE(Help.startsWith(QLatin1String("Address:")));
    EXPECT_EQ(r.Preset.toStdString(), Preset.toStdString());
    EXPECT_EQ(r.OkEnabled, Enabled);
    if (r.sOk != nullptr) {
      EXPECT_EQ(r.sOk, OkText.toStdString());
    }
    if (r.sEcho == nullptr) {
      EXPECT_TRUE(Echo.isEmpty()) << Echo.join('|').toStdString();
    } else {
      ASSERT_EQ(1, Echo.size()) << Echo.join('|').toStdString();
      EXPECT_TRUE(Echo[0].startsWith(QLatin1String(r.sEcho) + QLatin1Char(' ')) ||
                  Echo[0].startsWith(QLatin1String(r.sEcho) + QLatin1Char('(')))
          << Echo[0].toStdString();
      EXPECT_TRUE(Echo[0].contains(r.Typed)) << Echo[0].toStdString();
    }
    EXPECT_EQ(r.State, pWin->GetBPByAddr(r.At).State);
  }
}

// The tracepoint dialog (Ctrl+Alt+E): preset from the selected line, a start and a stop set, the
// same place again cleared, a text naming nothing refused by the command.
TEST_F(BpDlg, Tracepoints) {
  const U32 L = CodeLine(150);
  const U32 L2 = CodeLine(L + 1);
  const QString Text2 = QStringLiteral("basic.c:%1").arg(L2);
  struct ROW {
    bool Stop;         // pick "Trace Stop"
    QString Typed;     // replaces the preset; empty keeps it
    const char* sEcho; // the command run
    U64 At;            // the device's tracepoint afterwards
    U8 State;          // its state
    U8 Op;             // its operation when set
  };
  const ROW aRows[] = {
      {false, QString(), "Trace.SetPoint", ELF_GetSrcLocAddr(Line(L)), 1, TP_OP_START_TRACE},
      {false, QString(), "Trace.ClearPoint", ELF_GetSrcLocAddr(Line(L)), 0, 0},
      {true, Text2, "Trace.SetPoint", ELF_GetSrcLocAddr(Line(L2)), 1, TP_OP_STOP_TRACE},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sEcho);
    pWin->OnSrcLocSelected(Line(L), 0);
    QString Title, Preset;
    bool StartChecked = false;
    auto Do = [&](QDialog* p) {
      Title = p->windowTitle();
      StartChecked = _Child<QRadioButton>(p, "radioButtonStart")->isChecked();
      QLineEdit* pEdit = _Child<QLineEdit>(p, "lineEditLocation");
      Preset = pEdit->text();
      if (r.Stop) QTest::mouseClick(_Child<QRadioButton>(p, "radioButtonStop"), Qt::LeftButton);
      if (!r.Typed.isEmpty()) _Type(pEdit, r.Typed);
    };
    const QStringList Echo =
        Press(Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, _Answer(Do, true));
    EXPECT_EQ("Set Tracepoint", Title.toStdString());
    EXPECT_TRUE(StartChecked);
    EXPECT_TRUE(Preset.endsWith(QStringLiteral(":%1").arg(L))) << Preset.toStdString();
    ASSERT_EQ(1, Echo.size()) << Echo.join('|').toStdString();
    EXPECT_TRUE(Echo[0].startsWith(QLatin1String(r.sEcho))) << Echo[0].toStdString();
    TP t = TP_Empty();
    pDevice->GetTracepoint(r.At, &t);
    EXPECT_EQ(r.State, t.State);
    if (r.State != 0) {
      EXPECT_EQ(r.Op, t.Op);
    }
  }
  // A text naming nothing: the command refuses it.
  auto Do = [&](QDialog* p) { _Type(_Child<QLineEdit>(p, "lineEditLocation"), "nothing_here"); };
  const QStringList Echo =
      Press(Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, _Answer(Do, true));
  ASSERT_EQ(1, Echo.size());
  EXPECT_TRUE(Echo[0].startsWith(QLatin1String("Trace.SetPoint")));
  const int Id = ACTION_FindByCommandName(QStringLiteral("Trace.SetPoint"));
  EXPECT_TRUE(ACTION_GetResultText(Id).startsWith(QLatin1String("Invalid parameter")))
      << ACTION_GetResultText(Id).toStdString() << " / " << Echo[0].toStdString();
  // Escape leaves the lists alone.
  const int Rows = pWin->GetDataModel().rowCount();
  EXPECT_TRUE(
      Press(Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, _Answer([](QDialog*) {}, false))
          .isEmpty());
  EXPECT_EQ(Rows, pWin->GetDataModel().rowCount());
}

// A recording task list: two tasks, the second running.
struct TASKS {
  QStringList Calls;
};
TASKS* g_pTasks = nullptr;
const BP_TASK_LIST _TaskList = {
    [](bool Force) { g_pTasks->Calls << QStringLiteral("Refresh(%1)").arg(Force); },
    []() -> U64 { return 0x20000200; },
    [](const QString& Name) { return Name == QLatin1String("Idle") ? 1 : 0; },
    [](int Row) -> U64 { return Row == 0 ? 0x20000100 : 0x20000200; },
    []() { return 2; },
    [](int Row) { return Row == 0 ? QStringLiteral("Main") : QStringLiteral("Idle"); },
};
const BP_TASK_LIST _OldTaskList = {_TaskList.pfRefresh,
                                   _TaskList.pfGetActiveTaskId,
                                   _TaskList.pfFindTaskRow,
                                   _TaskList.pfGetTaskRowId,
                                   nullptr,
                                   nullptr};

// The properties dialog (F8) on a line's breakpoint: every field edited and read back, the
// derived title, the collapsing extra actions, a grouped skip count kept, the task list, no set
// operation without a change of state or type, the script function reaching the record.
TEST_F(BpDlg, Properties) {
  TASKS Tasks;
  g_pTasks = &Tasks;
  const U32 L = CodeLine(194);
  const QString Loc = QStringLiteral("\"basic.c:%1\"").arg(L);
  EXPECT_EQ("", Run("Break.SetOnSrc(" + Loc + ")").toStdString());
  pWin->Update();
  auto Select = [&] {
    pWin->OnSrcLocSelected(Line(L), 0);
    ASSERT_TRUE(pWin->CurrentBP.HoldsSomething());
  };
  struct ROW {
    const char* sWhat;
    const BP_TASK_LIST* pTasks;                    // installed task list
    std::function<void(QDialog*)> Do;              // the edits
    QStringList TaskItems;                         // the task box's entries
    std::function<void(const CBreakpoint&)> Check; // the stored breakpoint afterwards
    bool SetsTarget;                               // a set operation runs
  };
  const ROW aRows[] = {
      {"every field",
       &_TaskList,
       [](QDialog* p) {
         _Type(_Child<QComboBox>(p, "comboBoxExpression")->lineEdit(), "i == 5");
         QTest::mouseClick(_Child<QRadioButton>(p, "radioButtonTriggerWhenChanged"),
                           Qt::LeftButton);
         _Type(_Child<QLineEdit>(p, "lineEditSkipCount"), "12345");
         _Child<QCheckBox>(p, "checkBoxReloadSkip")->click();
         _Child<QComboBox>(p, "comboBoxTaskFilter")->setCurrentIndex(2);
         _Child<QGroupBox>(p, "groupBoxExtraActions")->setChecked(true);
         _Type(_Child<QLineEdit>(p, "lineEditConsoleText"), "console line");
         _Type(_Child<QLineEdit>(p, "lineEditMsgBoxText"), "popup line");
         _Type(_Child<QLineEdit>(p, "lineEditScriptCallback"), "OnHit");
       },
       {"none", "Main (0x20000100)", "Idle (0x20000200)"},
       [](const CBreakpoint& b) {
         EXPECT_EQ("i == 5", b.Condition.toStdString());
         EXPECT_TRUE(b.TriggerOnChange);
         EXPECT_EQ(12345, b.SkipCount);
         EXPECT_TRUE(b.ReloadSkip);
         EXPECT_EQ("Idle", b.TaskName.toStdString());
         EXPECT_EQ("console line", b.ConsoleMsg.toStdString());
         EXPECT_EQ("popup line", b.PopupMsg.toStdString());
         EXPECT_EQ("OnHit", b.ScriptCallback.toStdString());
         EXPECT_EQ(BP_STATE_ON, b.State);
       },
       false},
      {"unchanged keeps the grouped count",
       &_OldTaskList,
       [](QDialog* p) {
         EXPECT_EQ("i == 5",
                   _Child<QComboBox>(p, "comboBoxExpression")->currentText().toStdString());
         EXPECT_EQ(StrConv::I32ToStr(12345, true).toStdString(),
                   _Child<QLineEdit>(p, "lineEditSkipCount")->text().toStdString());
         // The task typed by hand, as the list cannot name it.
         EXPECT_EQ("Idle", _Child<QComboBox>(p, "comboBoxTaskFilter")->currentText().toStdString());
       },
       {"none"},
       [](const CBreakpoint& b) {
         EXPECT_EQ(12345, b.SkipCount);
         EXPECT_EQ("Idle", b.TaskName.toStdString());
       },
       false},
      {"disabled, software, task typed, extras off",
       nullptr,
       [](QDialog* p) {
         _Child<QCheckBox>(p, "checkBoxEnabled")->click();
         _Child<QComboBox>(p, "comboBoxType")->setCurrentIndex(2);
         _Type(_Child<QComboBox>(p, "comboBoxTaskFilter")->lineEdit(), "5");
         _Child<QGroupBox>(p, "groupBoxExtraActions")->setChecked(false);
       },
       {"none"},
       [](const CBreakpoint& b) {
         EXPECT_EQ(BP_STATE_DISABLED, b.State);
         EXPECT_EQ(BP_TYPE_SOFT, b.PermittedImpl);
         EXPECT_EQ("5", b.TaskName.toStdString());
         EXPECT_TRUE(b.ConsoleMsg.isEmpty());
         EXPECT_TRUE(b.PopupMsg.isEmpty());
       },
       true},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sWhat);
    CBreakpoint::SetTaskList(r.pTasks);
    Select();
    QStringList Items;
    QString Title, Group;
    bool ActiveHasIcon = false;
    auto Do = [&](QDialog* p) {
      Title = p->windowTitle();
      Group = _Child<QGroupBox>(p, "groupBox")->title();
      QComboBox* pTasks = _Child<QComboBox>(p, "comboBoxTaskFilter");
      for (int i = 0; i < pTasks->count(); i++)
        Items << pTasks->itemText(i);
      ActiveHasIcon =
          pTasks->count() > 2 && !pTasks->itemIcon(2).isNull() && pTasks->itemIcon(1).isNull();
      r.Do(p);
    };
    const size_t Pos = aRecCalls.size();
    const QStringList Echo = Press(Qt::Key_F8, Qt::NoModifier, _Answer(Do, true));
    EXPECT_EQ("Breakpoint Properties", Title.toStdString());
    EXPECT_EQ("Breakpoint", Group.toStdString());
    EXPECT_EQ(r.TaskItems.join('|').toStdString(), Items.join('|').toStdString());
    if (r.TaskItems.size() > 2) {
      EXPECT_TRUE(ActiveHasIcon);
    }
    ASSERT_FALSE(Echo.isEmpty());
    EXPECT_TRUE(Echo[0].startsWith(QLatin1String("Break.Edit"))) << Echo[0].toStdString();
    // A script function goes to the record through its own command, after the edit.
    const CBreakpoint Stored = pWin->GetBPBySrcLoc(Line(L));
    const bool Callback = !Stored.ScriptCallback.isEmpty();
    ASSERT_EQ(Callback ? 2 : 1, Echo.size()) << Echo.join('|').toStdString();
    if (Callback) {
      EXPECT_TRUE(Echo[1].startsWith(QLatin1String("Break.SetCommand"))) << Echo[1].toStdString();
      EXPECT_TRUE(Echo[1].contains(Stored.ScriptCallback)) << Echo[1].toStdString();
    }
    r.Check(Stored);
    EXPECT_EQ(r.SetsTarget, CountJobs("JT_SET_BPS", Pos) + CountJobs("JT_SET_BP", Pos) > 0);
  }
  EXPECT_TRUE(Tasks.Calls.contains(QStringLiteral("Refresh(1)")));
  g_pTasks = nullptr;
  // The last acceptance's inputs are stored, the condition first.
  const QStringList Group = {QStringLiteral("AppData"), QStringLiteral("BreakpointDialog")};
  auto Stored = [&](const char* sKey) { return AppSettings::Value(Group, QLatin1String(sKey)); };
  EXPECT_EQ("i == 5", Stored("RecentExpressionsList").toStringList().value(0).toStdString());
  EXPECT_TRUE(Stored("DoTriggerOnChange").toBool());
  EXPECT_EQ(StrConv::I32ToStr(12345, true).toStdString(),
            Stored("SkipCount").toString().toStdString());
  EXPECT_EQ("", Stored("FilterTaskID").toString().toStdString());
  EXPECT_EQ("popup line", Stored("ExtraActionMsgBoxText").toString().toStdString());
  EXPECT_EQ("console line", Stored("ExtraActionConsoleText").toString().toStdString());
  EXPECT_EQ("OnHit", Stored("ScriptCallback").toString().toStdString());
}

// The dialog on its own: a derived breakpoint's title; the extra actions collapse and expand
// after the timer; Escape stores nothing.
TEST_F(BpDlg, PropertiesForm) {
  CBreakpoint b(Addr("mul"), BP_STATE_ON, BP_TYPE_FLASH);
  b.IsDerived = true;
  CBreakpointDialog Dialog;
  Dialog.SetBreakpoint(b);
  EXPECT_EQ("Derived Breakpoint", Dialog.pGroupBox->title().toStdString());
  EXPECT_EQ("Any", Dialog.pComboBoxType->currentText().toStdString());
  EXPECT_FALSE(Dialog.pGroupBoxExtraActions->isChecked());
  Dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
  const int Collapsed = Dialog.height();
  EXPECT_FALSE(Dialog.pFrameConsole->isVisible());
  QTest::mouseClick(Dialog.pGroupBoxExtraActions, Qt::LeftButton, Qt::NoModifier, QPoint(12, 8));
  ASSERT_TRUE(Dialog.pGroupBoxExtraActions->isChecked());
  EXPECT_TRUE(QTest::qWaitFor([&] { return Dialog.pFrameConsole->isVisible(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Dialog.height() > Collapsed; }, 5000));
  // Unticked again: the frames go and the dialog shrinks back after the timer; the texts the
  // fields hold are not part of the result.
  const int Expanded = Dialog.height();
  Dialog.pLineEditConsoleText->setText(QStringLiteral("kept text"));
  QTest::mouseClick(Dialog.pGroupBoxExtraActions, Qt::LeftButton, Qt::NoModifier, QPoint(12, 8));
  ASSERT_FALSE(Dialog.pGroupBoxExtraActions->isChecked());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Dialog.pFrameConsole->isVisible(); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Dialog.height() < Expanded; }, 5000));
  EXPECT_TRUE(Dialog.GetBreakpoint().ConsoleMsg.isEmpty());
  QTest::mouseClick(Dialog.pGroupBoxExtraActions, Qt::LeftButton, Qt::NoModifier, QPoint(12, 8));
  ASSERT_TRUE(Dialog.pGroupBoxExtraActions->isChecked());
  const CBreakpoint e = Dialog.GetBreakpoint();
  EXPECT_EQ(BP_TYPE_ANY, e.PermittedImpl);
  EXPECT_EQ(Addr("mul"), e.Addr);
  QTest::keyClick(&Dialog, Qt::Key_Escape);
  EXPECT_FALSE(
      AppSettings::Contains({QStringLiteral("AppData"), QStringLiteral("BreakpointDialog")},
                            QStringLiteral("SkipCount")));
}

// The data breakpoint dialog (Ctrl+Alt+D): a manual address with masks, a global in expression
// mode at nm's address, a function and bad hexadecimal text disabling OK, the value frame
// hidden while ignored, the remembered inputs after a cancelled run, edit mode (F8) keeping the
// location.
TEST_F(BpDlg, DataBreakpoints) {
  const QMap<QString, U64> Nm = BpWinTest::NmAddrs(ElfPath);
  ASSERT_FALSE(Nm.isEmpty()) << "arm-none-eabi-nm did not answer";
  struct ROW {
    const char* sWhat;
    std::function<void(QDialog*)> Do; // the inputs
    bool OkEnabled;                   // OK afterwards
    const char* sEcho;                // the command; null when cancelled
    U64 Addr;                         // the data breakpoint's address afterwards
  };
  const ROW aRows[] = {
      {"manual with masks",
       [](QDialog* p) {
         QTest::mouseClick(_Child<QRadioButton>(p, "radioButtonManual"), Qt::LeftButton);
         EXPECT_TRUE(_Child<QLineEdit>(p, "editBoxAddress")->isVisible());
         _Type(_Child<QLineEdit>(p, "editBoxAddress"), "20000000");
         _Child<QComboBox>(p, "comboBoxAddrMask")->setCurrentIndex(1);
         EXPECT_FALSE(_Child<QLineEdit>(p, "editBoxValue")->isVisible());
         _Child<QCheckBox>(p, "checkBoxIgnoreValue")->click();
         EXPECT_TRUE(_Child<QLineEdit>(p, "editBoxValue")->isVisible());
         _Type(_Child<QLineEdit>(p, "editBoxValue"), "5A");
       },
       true, "Break.SetOnData", 0x20000000},
      {"bad hexadecimal",
       [](QDialog* p) {
         EXPECT_TRUE(_Child<QRadioButton>(p, "radioButtonManual")->isChecked());
         _Type(_Child<QLineEdit>(p, "editBoxAddress"), "2000zz");
       },
       false, nullptr, 0},
      {"a function",
       [](QDialog* p) {
         QTest::mouseClick(_Child<QRadioButton>(p, "radioButtonExpression"), Qt::LeftButton);
         _Type(_Child<QComboBox>(p, "comboBoxExpression")->lineEdit(), "main");
         _Type(_Child<QLineEdit>(p, "editBoxValue"), "77");
       },
       false, nullptr, 0},
      {"a global",
       [](QDialog* p) {
         // The value typed in the cancelled run is remembered.
         EXPECT_EQ("77", _Child<QLineEdit>(p, "editBoxValue")->text().toStdString());
         QTest::mouseClick(_Child<QRadioButton>(p, "radioButtonExpression"), Qt::LeftButton);
         _Child<QCheckBox>(p, "checkBoxIgnoreValue")->click();
         EXPECT_FALSE(_Child<QLineEdit>(p, "editBoxValue")->isVisible());
         _Type(_Child<QComboBox>(p, "comboBoxExpression")->lineEdit(), "g_int");
         EXPECT_EQ("4 Bytes",
                   _Child<QComboBox>(p, "comboBoxAccessSize")->currentText().toStdString());
       },
       true, "Break.SetOnSymbol", Nm.value(QStringLiteral("g_int"))},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sWhat);
    QString Title;
    bool Enabled = false;
    auto Do = [&](QDialog* p) {
      Title = p->windowTitle();
      r.Do(p);
      Enabled = _Ok(p)->isEnabled();
    };
    const QStringList Echo =
        Press(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier, _Answer(Do, r.sEcho != nullptr));
    EXPECT_EQ("Set Data Breakpoint", Title.toStdString());
    EXPECT_EQ(r.OkEnabled, Enabled);
    if (r.sEcho == nullptr) {
      EXPECT_TRUE(Echo.isEmpty()) << Echo.join('|').toStdString();
      continue;
    }
    ASSERT_EQ(1, Echo.size()) << Echo.join('|').toStdString();
    EXPECT_TRUE(Echo[0].startsWith(QLatin1String(r.sEcho))) << Echo[0].toStdString();
    EXPECT_EQ(1, pWin->GetWPsByAddr(r.Addr).size()) << Echo[0].toStdString();
  }
  const QList<CWatchpoint> Manual = pWin->GetWPsByAddr(0x20000000);
  ASSERT_EQ(1, Manual.size());
  EXPECT_EQ(0xFFu, Manual[0].AddrMask);
  EXPECT_EQ(0x5Au, Manual[0].Value);
  // Edit mode on the global: the location group is disabled and keeps it.
  pWin->_SelectSymbol(QStringLiteral("g_int"));
  pWin->UpdateActions();
  ASSERT_TRUE(pWin->GetAction(BPA_EDIT_DIALOG_WP)->isEnabled());
  QString Title;
  bool LocationEnabled = true;
  auto Do = [&](QDialog* p) {
    Title = p->windowTitle();
    LocationEnabled = _Child<QGroupBox>(p, "groupBoxDataLocation")->isEnabled();
    _Child<QComboBox>(p, "comboBoxAccessType")->setCurrentIndex(0);
  };
  const QStringList Echo = Press(Qt::Key_F8, Qt::NoModifier, _Answer(Do, true));
  EXPECT_EQ("Edit Data Breakpoint", Title.toStdString());
  EXPECT_FALSE(LocationEnabled);
  ASSERT_FALSE(Echo.isEmpty());
  EXPECT_TRUE(Echo[0].startsWith(QLatin1String("Break.EditOnSymbol"))) << Echo[0].toStdString();
  const QList<CWatchpoint> Edited = pWin->GetWPsByAddr(Nm.value(QStringLiteral("g_int")));
  ASSERT_EQ(1, Edited.size());
  EXPECT_EQ((U32)AT_READ_ONLY, Edited[0].AccessType);
}

// Remembered inputs of the wrong type read as the defaults; a long text is cut.
TEST_F(BpDlg, RememberedInputsOfTheWrongType) {
  const QStringList Group = {QStringLiteral("AppData"), QStringLiteral("DataBreakpointDialog")};
  AppSettings::SetValue(Group, QStringLiteral("Manual Data Location"), QStringList{"x"});
  AppSettings::SetValue(Group, QStringLiteral("Ingnore Value Conditon"), 3.5);
  AppSettings::SetValue(Group, QStringLiteral("Address"), QString(400, QLatin1Char('1')));
  AppSettings::SetValue(Group, QStringLiteral("Value Mask"), QStringList{"y"});
  CWatchpointDialog Dialog;
  EXPECT_FALSE(Dialog.pRadioButtonManual->isChecked());
  EXPECT_TRUE(Dialog.pCheckBoxIgnoreValue->isChecked());
  EXPECT_EQ(255, Dialog.pEditBoxAddress->text().size());
  EXPECT_EQ("FFFFFFFF", Dialog.pComboBoxValueMask->currentText().toStdString());
}

// The context menu's set entries open the same dialogs: the entry chosen with Return, the
// dialog answered with Escape runs nothing.
TEST_F(BpDlg, ContextMenuOpensTheDialogs) {
  struct ROW {
    const char* sEntry; // the menu text
    const char* sTitle; // the dialog's title
  };
  const ROW aRows[] = {{"Set &Breakpoint...", "Set/Clear Breakpoint"},
                       {"Set &Data Breakpoint...", "Set Data Breakpoint"},
                       {"Set &Tracepoint...", "Set Tracepoint"}};
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sEntry);
    bool Chosen = false;
    QStringList Shown;
    Host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
    QTimer::singleShot(0, [&] {
      QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (pMenu == nullptr) return;
      for (QAction* a : pMenu->actions()) {
        Shown << a->text();
        if (a->text() != QLatin1String(r.sEntry) || !a->isVisible()) continue;
        pMenu->setActiveAction(a);
        QTest::keyClick(pMenu, Qt::Key_Return);
        Chosen = true;
        return;
      }
      pMenu->close();
    });
    CPromptAnswerer Prompt;
    Prompt.Push(PROMPT_Escape());
    const int Before = pConsole->GetText().size();
    pWin->OnContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(Chosen) << Shown.join('|').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Prompt.Pending() == 0; }, 5000));
    EXPECT_EQ(r.sTitle, Prompt.Last().Title.toStdString());
    EXPECT_EQ(0, Prompt.Unexpected());
    EXPECT_EQ("", pConsole->GetText().mid(Before).toStdString());
  }
}

// gdb-multiarch on QEMU: the printed values of the commands run from main.
QList<ORACLE_REPLY> _Gdb(const QString& Elf, const QStringList& Commands) {
  QList<ORACLE_REPLY> Replies;
  QString Why;
  if (!ORACLE_RunGdb(Elf, QStringLiteral("main"), Commands, &Replies, &Why))
    ADD_FAILURE() << Why.toStdString();
  return Replies;
}

U64 _Hex(const ORACLE_REPLY& r) {
  return ORACLE_PrintValue(r.Output).toULongLong(nullptr, 16);
}

class BpDlgGdb : public BpDlg {
protected:
  // Runs to main and takes its breakpoint away again.
  void ToMain() {
    EXPECT_EQ(QString(), Run(QStringLiteral("Break.Set(main)")));
    EXPECT_EQ(Addr("main"), RunToHalt());
    EXPECT_EQ(QString(), Run(QStringLiteral("Break.Clear(main)")));
  }
  // The loop line's breakpoint set, then edited in the properties dialog by Do.
  void EditLoopBreakpoint(U32 L, std::function<void(QDialog*)> Do) {
    EXPECT_EQ("", Run(QStringLiteral("Break.SetOnSrc(\"basic.c:%1\")").arg(L)).toStdString());
    pWin->Update();
    pWin->OnSrcLocSelected(Line(L), 0);
    const QStringList Echo = Press(Qt::Key_F8, Qt::NoModifier, _Answer(Do, true));
    ASSERT_FALSE(Echo.isEmpty());
    EXPECT_TRUE(Echo[0].startsWith(QLatin1String("Break.Edit"))) << Echo[0].toStdString();
    EXPECT_EQ(QString(), Run(QStringLiteral("Break.Set(test_done)")));
  }
  // The value of a variable in the scope of the PC, as the debugger shows it.
  QString Value(const char* sName, U64 Pc) {
    const CSymbol s = CExpression::EvaluateText(QLatin1String(sName), ELF_GetSrcLoc(Pc));
    bool Ok = false;
    const I64 v = s.GetValueI64(&Ok);
    return Ok ? QString::number(v) : QStringLiteral("?");
  }
};

// The loop line edited to the condition i == 5 halts once, where gdb's conditional breakpoint
// halts, with the same i.
TEST_F(BpDlgGdb, ConditionFromThePropertiesDialogHaltsAsGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const U32 L = CodeLine(194);
  const QList<ORACLE_REPLY> Gdb =
      _Gdb(ElfPath, {QStringLiteral("break basic.c:%1 if i == 5").arg(L), "continue", "print i",
                     "print/x $pc"});
  ASSERT_EQ(4, Gdb.size());
  ToMain();
  EditLoopBreakpoint(L, [](QDialog* p) {
    _Type(_Child<QComboBox>(p, "comboBoxExpression")->lineEdit(), "i == 5");
  });
  EXPECT_EQ("i == 5", pWin->GetBPBySrcLoc(Line(L)).Condition.toStdString());
  const U64 Pc = RunToHalt();
  EXPECT_EQ(_Hex(Gdb[3]), Pc);
  EXPECT_EQ(ORACLE_PrintValue(Gdb[2].Output).toStdString(), Value("i", Pc).toStdString());
  // Once only: the run goes on to the end.
  EXPECT_EQ(Addr("test_done"), RunToHalt());
}

// Edited to trigger on a change of i: the first hit passes, every later pass of the line halts,
// one fewer than the loop's passes.
TEST_F(BpDlgGdb, TriggerOnChangeHaltsAtEveryLaterPass) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const U32 L = CodeLine(194);
  const QList<ORACLE_REPLY> Gdb =
      _Gdb(ElfPath, {QStringLiteral("break basic.c:%1").arg(L), "continue", "print/x $pc"});
  ASSERT_EQ(3, Gdb.size());
  ToMain();
  EditLoopBreakpoint(L, [](QDialog* p) {
    _Type(_Child<QComboBox>(p, "comboBoxExpression")->lineEdit(), "i");
    QTest::mouseClick(_Child<QRadioButton>(p, "radioButtonTriggerWhenChanged"), Qt::LeftButton);
  });
  int Halts = 0;
  QStringList Seen;
  for (int n = 0; n < 20; n++) {
    const U64 Pc = RunToHalt();
    if (Pc != _Hex(Gdb[2])) break;
    Halts++;
    Seen << Value("i", Pc);
  }
  EXPECT_EQ(9, Halts) << Seen.join(' ').toStdString();
  EXPECT_EQ("1 2 3 4 5 6 7 8 9", Seen.join(' ').toStdString());
}

// The data breakpoint dialog on the globals of watch_m3_O0.elf: the access size follows each
// one's type, the address is nm's, and a write breakpoint on w_word halts where gdb's watch does.
TEST_F(BpDlgGdb, DataBreakpointFromTheDialogHaltsAsGdbWatch) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  ASSERT_TRUE(Load("watch_m3_O0.elf"));
  const QMap<QString, U64> Nm = BpWinTest::NmAddrs(ElfPath);
  ASSERT_FALSE(Nm.isEmpty()) << "arm-none-eabi-nm did not answer";
  const QList<ORACLE_REPLY> Gdb = _Gdb(ElfPath, {"watch w_word", "continue", "print/x $pc"});
  ASSERT_EQ(3, Gdb.size());
  ToMain();
  QStringList Sizes;
  auto Do = [&](QDialog* p) {
    QTest::mouseClick(_Child<QRadioButton>(p, "radioButtonExpression"), Qt::LeftButton);
    QComboBox* pExpr = _Child<QComboBox>(p, "comboBoxExpression");
    QComboBox* pSize = _Child<QComboBox>(p, "comboBoxAccessSize");
    for (const char* s : {"w_byte", "w_half", "w_block", "w_word"}) {
      _Type(pExpr->lineEdit(), QLatin1String(s));
      Sizes << QLatin1String(s) + QLatin1Char('=') + pSize->currentText();
    }
    _Child<QComboBox>(p, "comboBoxAccessType")->setCurrentIndex(1);
  };
  const QStringList Echo =
      Press(Qt::Key_D, Qt::ControlModifier | Qt::AltModifier, _Answer(Do, true));
  EXPECT_EQ("w_byte=1 Byte|w_half=2 Bytes|w_block=Automatic|w_word=4 Bytes",
            Sizes.join('|').toStdString());
  ASSERT_EQ(1, Echo.size());
  EXPECT_EQ("Break.SetOnSymbol (\"w_word\", AT_WRITE_ONLY, AW_WORD, 0x0, 0xFFFFFFFFFFFFFFFF);",
            Echo[0].toStdString());
  ASSERT_EQ(1, pWin->GetWPs().size());
  EXPECT_EQ(Nm.value(QStringLiteral("w_word")), pWin->GetWPs()[0].Addr);
  EXPECT_EQ(_Hex(Gdb[2]), RunToHalt());
}

} // namespace
