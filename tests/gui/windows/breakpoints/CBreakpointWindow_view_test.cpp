// The breakpoint window's user side on the simulated board with basic_m3_O0.elf: its 30
// actions' visibility, enabled state and texts for every kind and state of current record, the
// action slots echoing their commands and changing the target's lists, the panes, the records
// that selections give, the extra actions of a hit and drops onto the window. Both models run
// under the fatal model tester while the window is driven.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "bpwin_fixture.h"
#include "core/appsettings.h"
#include "core/hostif.h"
#include "core/sysvar.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/breakpoints/tprec.h"
#include "gui/windows/breakpoints/wprec.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/cmdecho.h"
#include "symbols/symdb.h"
#include "tests/support/test_prompt.h"
#include "tests/values/values_oracle.h"

namespace {

QStringList _LogLines; // console lines of the application log

void _OnConsole(const QString& Text, I32) {
  _LogLines << Text;
}

// The main window's bodies of the commands that act on every breakpoint.
void _AllBody(I32 Id) {
  CBreakpointWindow* p = CBreakpointWindow::GetInstance();
  const QString Name = ACTION_GetCommandName(Id);
  if (Name == QLatin1String("Break.ClearAll")) p->ClearAllBPs();
  if (Name == QLatin1String("Break.ClearAllOnData")) p->ClearAllWatchpointsOnTarget();
  if (Name == QLatin1String("Break.EnableAll")) {
    p->EnableAllBPs();
    p->EnableAllWPs();
    p->EnableAllTPs();
  }
  if (Name == QLatin1String("Break.DisableAll")) {
    p->DisableAllBPs();
    p->DisableAllWPs();
    p->DisableAllTPs();
  }
}
const char* const _asAllCommands[] = {"Break.ClearAll", "Break.ClearAllOnData", "Break.EnableAll",
                                      "Break.DisableAll"};

// The window docked as in the main window, shown and activated; undocked again at the end so
// that the fixture deletes it.
struct DOCKED {
  explicit DOCKED(CBreakpointWindow* pWin) : p(pWin) {
    Host.setCentralWidget(p);
    Host.resize(600, 400);
    Host.show();
    Host.activateWindow();
  }
  ~DOCKED() { p->setParent(nullptr); }
  QMainWindow Host;
  CBreakpointWindow* p;
};

class BpView : public BpCmd {
protected:
  void SetUp() override {
    BpCmd::SetUp();
    static QWidget* pHost = nullptr;
    for (const char* s : _asAllCommands)
      CMDBODY_Register(ACTION_FindByCommandName(QLatin1String(s)), _AllBody);
    if (pHost == nullptr) {
      pHost = new QWidget();
      for (const char* s : {"Break.ClearAll", "Break.ClearAllOnData", "Break.EnableAll",
                            "Break.DisableAll", "Show.Source", "Show.Disassembly"}) {
        const int Id = ACTION_FindByCommandName(QLatin1String(s));
        QAction* a = new QAction(pHost);
        a->setObjectName(ACTION_Get(Id).sObjectName);
        QObject::connect(a, &QAction::triggered, [Id, a] {
          CMDECHO_OnActionTriggered(a);
          CMDBODY_Run(Id);
        });
      }
    }
    ACTION_LinkWidgetActions(pHost);
    TesterBP = std::make_unique<QAbstractItemModelTester>(
        &pWin->GetDataModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    TesterVC = std::make_unique<QAbstractItemModelTester>(
        &pWin->GetVectorCatchModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    FileNo = ELF_GetSrcFileNo("basic.c");
    pWin->resize(600, 400);
    pWin->Update();
  }
  void TearDown() override {
    TesterBP.reset();
    TesterVC.reset();
    BpCmd::TearDown();
  }
  QString Action(int a) const { return pWin->GetAction(a)->objectName(); }
  // The names of the actions among 368 to 397 that are visible; each must be enabled too.
  QStringList Shown() const {
    QStringList Names;
    for (int a = 0; a < BPWIN_NUM_ACTIONS; a++) {
      QAction* p = pWin->GetAction(a);
      EXPECT_EQ(p->isVisible(), p->isEnabled() || a == BPA_CLEAR_ALL_BP || a == BPA_CLEAR_ALL_WP ||
                                    a == BPA_CLEAR_ALL_TP)
          << p->objectName().toStdString();
      if (a < BPA_SET_VC) {
        EXPECT_EQ(p->isEnabled(), ACTION_IsEnabled(BPWIN_FIRST_ACTION_ID + a))
            << p->objectName().toStdString();
      }
      if (p->isVisible()) Names << p->objectName();
    }
    return Names;
  }
  CSrcLoc Line(U32 n) const { return CSrcLoc(FileNo, n); }
  // A line of basic.c with code, from n on.
  U32 CodeLine(U32 n) const {
    while (!ELF_SrcLocHasCode(Line(n)))
      n++;
    return n;
  }
  U32 FileNo = 0;
  std::unique_ptr<QAbstractItemModelTester> TesterBP;
  std::unique_ptr<QAbstractItemModelTester> TesterVC;
};

// Every kind and state of current record against the visibility tables; the vector-catch row
// with its bit set and clear.
TEST_F(BpView, ActionTableForEveryRecord) {
  const U32 L = CodeLine(150);
  const U64 A = ELF_GetSrcLocAddr(Line(L));
  auto Bp = [&](I32 State, bool Derived, bool OnSrc) {
    CBreakpoint b = OnSrc ? CBreakpoint(Line(L)) : CBreakpoint(A, State, BP_TYPE_ANY);
    b.State = State;
    b.IsDerived = Derived;
    return b;
  };
  auto Wp = [&](U32 State) {
    CWatchpoint w = WP_Default();
    if (State != BP_STATE_UNKNOWN) w.Addr = 0x20000000;
    w.State = State;
    return w;
  };
  auto Tp = [&](U8 Op, U8 State) {
    TP t = TP_Empty();
    t.Addr = A;
    t.Op = Op;
    t.State = State;
    return t;
  };
  const QStringList Always = {"actionBPSetDialog",  "actionBPClearAllBP",  "actionBPSetDialogWP",
                              "actionBPClearAllWP", "actionBPSetDialogTP", "actionBPClearAllTP",
                              "actionBPClearAllVC", "actionBPToggleViewVC"};
  struct CASE {
    const char* sWhat;
    CBreakpoint BP;
    CWatchpoint WP;
    TP Tp;
    QStringList Extra; // visible besides the always-visible ones
  };
  const CWatchpoint NoWP = WP_Default();
  const TP NoTP = TP_Empty();
  const CASE aCases[] = {
      {"nothing", CBreakpoint(), NoWP, NoTP, {}},
      {"source off", Bp(BP_STATE_OFF, false, true), NoWP, NoTP, {"actionBPSet"}},
      {"source on",
       Bp(BP_STATE_ON, false, true),
       NoWP,
       NoTP,
       {"actionBPClear", "actionBPDisable", "actionBPEditDialog"}},
      {"source disabled",
       Bp(BP_STATE_DISABLED, false, true),
       NoWP,
       NoTP,
       {"actionBPClear", "actionBPEnable", "actionBPEditDialog"}},
      {"source mixed",
       Bp(BP_STATE_MIXED, false, true),
       NoWP,
       NoTP,
       {"actionBPClear", "actionBPEnable", "actionBPDisable", "actionBPEditDialog"}},
      {"derived on",
       Bp(BP_STATE_ON, true, false),
       NoWP,
       NoTP,
       {"actionBPDisable", "actionBPEditDialog"}},
      {"derived disabled",
       Bp(BP_STATE_DISABLED, true, false),
       NoWP,
       NoTP,
       {"actionBPEnable", "actionBPEditDialog"}},
      {"data off", CBreakpoint(), Wp(BP_STATE_OFF), NoTP, {"actionBPSetWP"}},
      {"data on",
       CBreakpoint(),
       Wp(BP_STATE_ON),
       NoTP,
       {"actionBPClearWP", "actionBPDisableWP", "actionBPEditDialogWP"}},
      {"data disabled",
       CBreakpoint(),
       Wp(BP_STATE_DISABLED),
       NoTP,
       {"actionBPClearWP", "actionBPEnableWP", "actionBPEditDialogWP"}},
      {"start off",
       CBreakpoint(),
       NoWP,
       Tp(TP_OP_START_TRACE, 0),
       {"actionBPSetStartTP", "actionBPDisableStartTP", "actionBPSetStopTP"}},
      {"start on",
       CBreakpoint(),
       NoWP,
       Tp(TP_OP_START_TRACE, 1),
       {"actionBPClearStartTP", "actionBPDisableStartTP"}},
      {"start disabled",
       CBreakpoint(),
       NoWP,
       Tp(TP_OP_START_TRACE, 2),
       {"actionBPClearStartTP", "actionBPEnableStartTP"}},
      {"stop off",
       CBreakpoint(),
       NoWP,
       Tp(TP_OP_STOP_TRACE, 0),
       {"actionBPSetStartTP", "actionBPSetStopTP", "actionBPDisableStopTP"}},
      {"stop on",
       CBreakpoint(),
       NoWP,
       Tp(TP_OP_STOP_TRACE, 1),
       {"actionBPClearStopTP", "actionBPDisableStopTP"}},
      {"stop disabled",
       CBreakpoint(),
       NoWP,
       Tp(TP_OP_STOP_TRACE, 2),
       {"actionBPClearStopTP", "actionBPEnableStopTP"}},
  };
  pWin->GetVectorCatchView()->setCurrentIndex(QModelIndex());
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    pWin->CurrentBP = c.BP;
    pWin->CurrentWP = c.WP;
    pWin->CurrentTP = c.Tp;
    pWin->UpdateActions();
    QStringList Expected = Always + c.Extra;
    QStringList Got = Shown();
    Expected.sort();
    Got.sort();
    EXPECT_EQ(Expected.join(' ').toStdString(), Got.join(' ').toStdString());
    // Nothing is set: neither enable all nor disable all applies.
    EXPECT_FALSE(pWin->GetAction(BPA_ENABLE_ALL)->isVisible());
    EXPECT_FALSE(pWin->GetAction(BPA_DISABLE_ALL)->isVisible());
  }
  // A vector-catch row: set offered while its bit is clear, clear while it is set.
  QAbstractItemModel& VC = pWin->GetVectorCatchModel();
  ASSERT_GT(VC.rowCount(), 1);
  pWin->GetVectorCatchView()->setCurrentIndex(VC.index(1, 0));
  for (U32 Mask : {0u, 2u}) {
    Run(QStringLiteral("Break.SetVectorCatch(%1)").arg(Mask));
    pWin->UpdateActions();
    EXPECT_EQ(Mask == 0, pWin->GetAction(BPA_SET_VC)->isVisible()) << Mask;
    EXPECT_EQ(Mask != 0, pWin->GetAction(BPA_CLEAR_VC)->isVisible()) << Mask;
  }
  // The probe keeps its catches across tests.
  Run(QStringLiteral("Break.SetVectorCatch(0)"));
}

// Short texts after the window's own selection, long ones after another window's; the owner of
// Ctrl+Shift+F9 follows what is enabled.
TEST_F(BpView, TextsAndTheSharedKey) {
  QObject::connect(pWin, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected), pWin,
                   qOverload<CSrcLoc, int>(&CBreakpointWindow::OnSrcLocSelected));
  const U32 L = CodeLine(150);
  pWin->OnSrcLocSelected(Line(L), 0);
  EXPECT_EQ("Set &Breakpoint", pWin->GetAction(BPA_SET)->text().toStdString());
  EXPECT_EQ("&Clear All Tracepoint", pWin->GetAction(BPA_CLEAR_ALL_TP)->text().toStdString());
  EXPECT_EQ("Set Tracepoint (Stop)", pWin->GetAction(BPA_SET_STOP_TP)->text().toStdString());
  EXPECT_FALSE(pWin->ShortActionTexts);
  emit pWin->SrcLocSelected(Line(L), 0);
  EXPECT_TRUE(pWin->ShortActionTexts);
  EXPECT_EQ("&Set", pWin->GetAction(BPA_SET)->text().toStdString());
  EXPECT_EQ("Enable all", pWin->GetAction(BPA_ENABLE_ALL)->text().toStdString());
  // The vector-catch actions keep their form texts.
  EXPECT_EQ("Clear All", pWin->GetAction(BPA_CLEAR_ALL_VC)->text().toStdString());
  const QKeySequence Key(QStringLiteral("Ctrl+Shift+F9"));
  const QString Text = QStringLiteral("\"basic.c:%1\"").arg(L);
  struct STEP {
    QString Line;     // console line
    bool EnableOwns;  // Ctrl+Shift+F9 enables all
    bool EnableShown; // something is disabled
  };
  const STEP aSteps[] = {{"Break.SetOnSrc(" + Text + ")", false, false},
                         {"Break.DisableOnSrc(" + Text + ")", true, true},
                         {"Trace.SetPoint(TP_OP_START_TRACE, " + Text + ")", false, true},
                         {"Trace.DisablePoint(" + Text + ")", true, true}};
  for (const STEP& s : aSteps) {
    SCOPED_TRACE(s.Line.toStdString());
    EXPECT_EQ("", Run(s.Line).toStdString());
    pWin->Update();
    EXPECT_EQ(s.EnableOwns, pWin->GetAction(BPA_ENABLE_ALL)->shortcut() == Key);
    EXPECT_EQ(!s.EnableOwns, pWin->GetAction(BPA_DISABLE_ALL)->shortcut() == Key);
    EXPECT_EQ(s.EnableShown, pWin->GetAction(BPA_ENABLE_ALL)->isVisible());
  }
}

// Each slot runs its command through the registry (echoed) and the target's lists follow.
TEST_F(BpView, ActionSlotsEchoTheirCommands) {
  const U32 L = CodeLine(150);
  const QString Sym = QStringLiteral("g_int");
  const U64 SymAddr = ELF_ResolveLocationAddr(Sym);
  auto BPState = [&] { return pWin->GetBPBySrcLoc(Line(L)).State; };
  auto WPState = [&] { return WP_IsValid(pWin->CurrentWP) ? (I32)pWin->CurrentWP.State : -1; };
  auto TPState = [&] {
    return (I32)pWin->GetTPByLocationText(QStringLiteral("basic.c:%1").arg(L)).State;
  };
  auto SelLine = [&] { pWin->OnSrcLocSelected(Line(L), 0); };
  auto SelSym = [&] {
    pWin->_SelectSymbol(Sym);
    pWin->UpdateActions();
  };
  struct ROW {
    std::function<void()> Select; // makes the current record
    int Action;                   // triggered
    const char* sCommand;         // echoed command
    std::function<I32()> State;   // afterwards
    I32 Expected;
  };
  // Triggers the row's action on its record: the echo's first line and the state after.
  auto RunRow = [&](const ROW& r) {
    SCOPED_TRACE(Action(r.Action).toStdString());
    r.Select();
    ASSERT_TRUE(pWin->GetAction(r.Action)->isEnabled());
    EchoLines.clear();
    pWin->GetAction(r.Action)->trigger();
    ASSERT_TRUE(Settle());
    pWin->Update();
    ASSERT_FALSE(EchoLines.isEmpty());
    EXPECT_TRUE(EchoLines.first().startsWith(QLatin1String(r.sCommand)))
        << EchoLines.first().toStdString();
    EXPECT_EQ(r.Expected, r.State());
  };
  const ROW aRows[] = {
      {SelLine, BPA_SET, "Break.SetOnSrc", BPState, BP_STATE_ON},
      {SelLine, BPA_DISABLE, "Break.DisableOnSrc", BPState, BP_STATE_DISABLED},
      {SelLine, BPA_ENABLE, "Break.EnableOnSrc", BPState, BP_STATE_ON},
      {SelLine, BPA_DISABLE_ALL, "Break.DisableAll", BPState, BP_STATE_DISABLED},
      {SelLine, BPA_ENABLE_ALL, "Break.EnableAll", BPState, BP_STATE_ON},
      {SelLine, BPA_CLEAR, "Break.ClearOnSrc", BPState, BP_STATE_OFF},
      {SelLine, BPA_SET, "Break.SetOnSrc", BPState, BP_STATE_ON},
      {SelLine, BPA_CLEAR_ALL_BP, "Break.ClearAll", BPState, BP_STATE_OFF},
      {SelLine, BPA_SET_START_TP, "Trace.SetPoint", TPState, 1},
      {SelLine, BPA_DISABLE_START_TP, "Trace.DisablePoint", TPState, 2},
      {SelLine, BPA_ENABLE_START_TP, "Trace.EnablePoint", TPState, 1},
      {SelLine, BPA_CLEAR_START_TP, "Trace.ClearPoint", TPState, 0},
      {SelLine, BPA_SET_STOP_TP, "Trace.SetPoint", TPState, 1},
      {SelLine, BPA_CLEAR_ALL_TP, "Trace.ClearAllPoints", TPState, 0},
  };
  for (const ROW& r : aRows)
    RunRow(r);
  // Data breakpoints on a symbol: set by command, then cleared and so on by the actions.
  ASSERT_NE(~0ULL, SymAddr);
  EXPECT_EQ("", Run("Break.SetOnSymbol(\"" + Sym + "\", 1, 0)").toStdString());
  pWin->Update();
  const ROW aWPRows[] = {
      {SelSym, BPA_DISABLE_WP, "Break.DisableOnSymbol", WPState, BP_STATE_DISABLED},
      {SelSym, BPA_ENABLE_WP, "Break.EnableOnSymbol", WPState, BP_STATE_ON},
      {SelSym, BPA_CLEAR_WP, "Break.ClearOnSymbol", WPState, BP_STATE_OFF},
  };
  for (const ROW& r : aWPRows)
    RunRow(r);
  EXPECT_EQ("", Run("Break.SetOnSymbol(\"" + Sym + "\", 1, 0)").toStdString());
  pWin->Update();
  EchoLines.clear();
  pWin->GetAction(BPA_CLEAR_ALL_WP)->trigger();
  ASSERT_TRUE(Settle());
  pWin->Update();
  EXPECT_TRUE(pWin->GetWPs().isEmpty());
  ASSERT_FALSE(EchoLines.isEmpty());
  EXPECT_TRUE(EchoLines.first().startsWith(QLatin1String("Break.ClearAllOnData")));
}

// The vector-catch actions: the current row's bit on and off; Clear All asks first, and the
// answer No sends nothing.
TEST_F(BpView, VectorCatchActions) {
  QAbstractItemModel& VC = pWin->GetVectorCatchModel();
  ASSERT_GT(VC.rowCount(), 2);
  pWin->GetVectorCatchView()->setCurrentIndex(VC.index(2, 0));
  struct STEP {
    int Action; // triggered
    U32 Mask;   // kept afterwards
  };
  const STEP aSteps[] = {{BPA_SET_VC, 4}, {BPA_CLEAR_VC, 0}, {BPA_SET_VC, 4}};
  for (const STEP& s : aSteps) {
    SCOPED_TRACE(Action(s.Action).toStdString());
    pWin->UpdateActions();
    ASSERT_TRUE(pWin->GetAction(s.Action)->isVisible());
    EchoLines.clear();
    pWin->GetAction(s.Action)->trigger();
    EXPECT_EQ(s.Mask, pWin->VectorCatchMask);
    EXPECT_EQ(QStringLiteral("Break.SetVectorCatch (%1);").arg(s.Mask).toStdString(),
              EchoLines.join('|').toStdString());
  }
  CPromptAnswerer Prompt;
  Prompt.Push(PROMPT_Click(QMessageBox::No));
  EchoLines.clear();
  pWin->GetAction(BPA_CLEAR_ALL_VC)->trigger();
  EXPECT_EQ(4u, pWin->VectorCatchMask);
  EXPECT_EQ(0, Prompt.Pending());
  EXPECT_TRUE(EchoLines.isEmpty()) << EchoLines.join('|').toStdString();
  Prompt.Push(PROMPT_Click(QMessageBox::Yes));
  pWin->GetAction(BPA_CLEAR_ALL_VC)->trigger();
  EXPECT_EQ(0u, pWin->VectorCatchMask);
  EXPECT_EQ(0, Prompt.Unexpected());
}

// A click on a row announces its line and makes it current; a right click opens the menu of
// what applies to it, with the short texts.
TEST_F(BpView, RowClickAndMenu) {
  const U32 L = CodeLine(150);
  EXPECT_EQ("", Run(QStringLiteral("Break.SetOnSrc(\"basic.c:%1\")").arg(L)).toStdString());
  pWin->Update();
  // The main window's wiring: the application's focus changes reach every window.
  struct FOCUS_LINK {
    QMetaObject::Connection c;
    ~FOCUS_LINK() { QObject::disconnect(c); }
  } Link{QObject::connect(qApp, &QApplication::focusChanged, pWin,
                          qOverload<QWidget*, QWidget*>(&CWindow::OnFocusChanged))};
  // Docked as in the main window: a window is found from its widgets below the top level.
  DOCKED Docked(pWin);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Docked.Host));
  CTreeView* pView = pWin->GetTreeView();
  pView->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->HasFocus() && pView->hasFocus(); }, 5000));
  U32 Announced = 0;
  QObject::connect(pWin, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected),
                   [&](CSrcLoc Loc, int) { Announced = Loc.Line; });
  const QModelIndex Row = pView->model()->index(0, 2);
  pView->setCurrentIndex(Row);
  pWin->OnItemClicked(pWin->MapToModel(Row));
  EXPECT_EQ(L, Announced);
  EXPECT_EQ(L, pWin->CurrentBP.Loc.Line);
  EXPECT_FALSE(TP_HoldsSomething(pWin->CurrentTP));
  // Activation shows the row's source line; the check-box cell is left to the model.
  EchoLines.clear();
  pWin->OnItemActivated(pWin->MapToModel(pView->model()->index(0, 0)));
  EXPECT_TRUE(EchoLines.isEmpty()) << EchoLines.join('|').toStdString();
  pWin->OnItemActivated(pWin->MapToModel(Row));
  EXPECT_EQ(1, EchoLines.filter(QStringLiteral("Show.Source")).size())
      << EchoLines.join('|').toStdString();
  QStringList Shown;
  QTimer::singleShot(0, [&] {
    QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu == nullptr) return;
    for (QAction* a : pMenu->actions()) {
      if (a->isVisible() && !a->isSeparator()) Shown << a->text();
    }
    pMenu->close();
  });
  pWin->ShortActionTexts = false;
  pWin->OnContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(pWin->ShortActionTexts);
  for (const char* s :
       {"&Clear", "&Disable", "&Edit...", "Set &Breakpoint...", "Set &Data Breakpoint...",
        "Set &Tracepoint...", "Disable all", "Clear &All", "Vector Catches"}) {
    EXPECT_TRUE(Shown.contains(QLatin1String(s))) << s << ": " << Shown.join('|').toStdString();
  }
  for (const char* s : {"&Set", "&Enable", "Enable all"})
    EXPECT_FALSE(Shown.contains(QLatin1String(s))) << s << ": " << Shown.join('|').toStdString();
}

// The stored pane sizes: 100 collapses the vector-catch pane; a value that is not a number
// reads as the default, equal halves.
TEST_F(BpView, StoredSplitterPositions) {
  const QStringList Group = {QStringLiteral("AppData"), QStringLiteral("Break & Tracepoints")};
  struct CASE {
    QVariant Stored;
    bool Collapsed;
  };
  const CASE aCases[] = {{QVariant(100), true},
                         {QVariant(QStringLiteral("abc")), false},
                         {QVariant(QStringList{"1", "2"}), false}};
  TesterBP.reset();
  TesterVC.reset();
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Stored.toString().toStdString());
    delete pWin;
    AppSettings::SetValue(Group, QStringLiteral("SplitterPos"), c.Stored);
    ACTION_InitTable(); // the new window's actions are bound anew
    pWin = CBreakpointWindow::GetInstance();
    const QList<int> Sizes = pWin->GetSplitter()->sizes();
    if (c.Collapsed) {
      EXPECT_EQ(0, Sizes.value(1));
      EXPECT_FALSE(pWin->GetAction(BPA_TOGGLE_VIEW_VC)->isChecked());
    } else {
      EXPECT_EQ(Sizes.value(0), Sizes.value(1));
      EXPECT_GT(Sizes.value(1), 0);
    }
  }
  AppSettings::Remove(AppSettings::MakeKey(Group, QStringLiteral("SplitterPos")));
}

// A stored split is a share of the height: sizes below the panes' minimum sizes keep their
// ratio once the window is shown. A window never shown saves the stored split as it found it.
TEST_F(BpView, StoredSplitIsAShareOfTheShownHeight) {
  const QStringList Group = {QStringLiteral("AppData"), QStringLiteral("Break & Tracepoints")};
  auto Stored = [&] { return AppSettings::Value(Group, QStringLiteral("SplitterPos")).toInt(); };
  auto Reopen = [&](int Pos) {
    delete pWin; // saves the settings
    if (Pos >= 0) AppSettings::SetValue(Group, QStringLiteral("SplitterPos"), Pos);
    ACTION_InitTable();
    pWin = CBreakpointWindow::GetInstance();
  };
  Reopen(300010); // 10 and 30 pixels
  Reopen(-1);
  EXPECT_EQ(Stored(), 300010);
  pWin->resize(500, 420);
  pWin->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pWin));
  QCoreApplication::processEvents();
  const QList<int> Sizes = pWin->GetSplitter()->sizes();
  EXPECT_GT(Sizes.value(0), pWin->GetSplitter()->widget(0)->minimumSizeHint().height());
  EXPECT_LE(qAbs(3 * Sizes.value(0) - Sizes.value(1)), 3)
      << Sizes.value(0) << "/" << Sizes.value(1);
  Reopen(-1);
  EXPECT_EQ(Stored(), Sizes.value(0) + 10000 * Sizes.value(1));
  AppSettings::Remove(AppSettings::MakeKey(Group, QStringLiteral("SplitterPos")));
}

// The same program opened again keeps the breakpoints, another one clears them; a core
// plug-in's load writes the kept vector catches; the dock's title follows the floating state.
TEST_F(BpView, ProgramFilesPluginsAndTitle) {
  const U32 L = CodeLine(150);
  EXPECT_EQ("", Run(QStringLiteral("Break.SetOnSrc(\"basic.c:%1\")").arg(L)).toStdString());
  pWin->OnProgramFileOpened(ElfPath);
  pWin->OnProgramFileOpened(ElfPath);
  ASSERT_TRUE(Settle());
  pWin->Update();
  EXPECT_EQ(BP_STATE_ON, pWin->GetBPBySrcLoc(Line(L)).State);
  pWin->OnProgramFileOpened(ElfPath + QStringLiteral(".other"));
  ASSERT_TRUE(Settle());
  pWin->Update();
  EXPECT_TRUE(pWin->GetBPs(false).isEmpty());

  pWin->VectorCatchMask = 6;
  const size_t Pos = aRecCalls.size();
  pWin->OnPluginLoaded(QStringLiteral("rtos.so"), PLUGIN_TYPE_RTOS);
  EXPECT_EQ(0, CountJobs("JT_WRITE_VECTOR_CATCH", Pos));
  pWin->OnPluginLoaded(QStringLiteral("core.so"), PLUGIN_TYPE_CORE);
  EXPECT_TRUE(PumpUntil([&] { return CountJobs("JT_WRITE_VECTOR_CATCH", Pos) == 1; }));
  EXPECT_EQ(6u, pWin->VectorCatchMask);

  QDockWidget Dock;
  struct UNDOCK {
    CBreakpointWindow* p;
    ~UNDOCK() { p->setParent(nullptr); }
  } Undock{pWin};
  Dock.setWidget(pWin);
  pWin->OnFloatingStateChanged(true);
  EXPECT_EQ("Break & Tracepoints", Dock.windowTitle().toStdString());
  pWin->OnFloatingStateChanged(false);
  EXPECT_EQ("Break && Tracepoints", Dock.windowTitle().toStdString());
}

// Panes, records from selections, records after a clear, the clear question, the moved-line
// note and the preferences that refresh.
TEST_F(BpView, PanesRecordsAndNotes) {
  // The fresh settings store splits 50:50 (equal halves of a hidden window's splitter); 100
  // collapses; toggling back selects the first row.
  EXPECT_EQ(pWin->GetSplitter()->sizes().value(0), pWin->GetSplitter()->sizes().value(1));
  EXPECT_TRUE(pWin->GetAction(BPA_TOGGLE_VIEW_VC)->isChecked());
  pWin->_SetSplitterPos(BPWIN_COLLAPSED_SPLITTER_POS);
  pWin->GetVectorCatchView()->setCurrentIndex(QModelIndex());
  pWin->UpdateActions();
  EXPECT_EQ(0, pWin->GetSplitter()->sizes().value(1));
  EXPECT_FALSE(pWin->GetAction(BPA_TOGGLE_VIEW_VC)->isChecked());
  pWin->GetAction(BPA_TOGGLE_VIEW_VC)->trigger();
  EXPECT_GE(pWin->GetSplitter()->sizes().value(1), 3);
  EXPECT_EQ(0, pWin->GetVectorCatchView()->currentIndex().row());
  EXPECT_EQ(pWin->GetSplitter()->sizes().value(0), pWin->GetSplitter()->sizes().value(1));
  EXPECT_TRUE(pWin->GetAction(BPA_TOGGLE_VIEW_VC)->isChecked());
  pWin->GetAction(BPA_TOGGLE_VIEW_VC)->trigger();
  EXPECT_EQ(0, pWin->GetSplitter()->sizes().value(1));

  // A line without tracepoint: a start record at its first address; an instruction without
  // data breakpoint: a write record on it.
  const U32 L = CodeLine(150);
  const U64 A = ELF_GetSrcLocAddr(Line(L));
  pWin->_SelectSrcLoc(Line(L));
  EXPECT_EQ(A, pWin->CurrentTP.Addr);
  EXPECT_EQ(TP_OP_START_TRACE, pWin->CurrentTP.Op);
  EXPECT_EQ(0, pWin->CurrentTP.State);
  EXPECT_EQ(L, pWin->CurrentTP.Line);
  EXPECT_FALSE(WP_IsValid(pWin->CurrentWP));
  EXPECT_EQ(BP_STATE_OFF, pWin->CurrentBP.State);
  pWin->_SelectInst(A);
  EXPECT_EQ(A & 0xFFFFFFFF, pWin->CurrentWP.Addr);
  EXPECT_EQ((U32)BP_STATE_OFF, pWin->CurrentWP.State);
  EXPECT_EQ(AT_WRITE_ONLY, pWin->CurrentWP.AccessType);
  EXPECT_EQ(A, pWin->CurrentBP.Addr);

  // The clear question names what Clear() clears, whatever pane has focus.
  struct POSTFIX {
    std::function<void()> Select;
    const char* sPostfix;
  };
  const POSTFIX aPostfix[] = {
      {[&] { pWin->_SelectSrcLoc(Line(L)); }, "Breakpoints"},
      {[&] { pWin->_SelectSymbol(QStringLiteral("g_int")); }, "Data Breakpoints"},
      {[&] {
         pWin->CurrentBP = CBreakpoint();
         pWin->CurrentWP = WP_Default();
         pWin->CurrentTP = TP_FromText(TP_OP_START_TRACE, QStringLiteral("basic.c:%1").arg(L));
       },
       "Tracepoints"},
      {[&] {
         pWin->CurrentBP = CBreakpoint();
         pWin->CurrentWP = WP_Default();
         pWin->CurrentTP = TP_Empty();
       },
       ""},
  };
  pWin->GetVectorCatchView()->setFocus();
  for (const POSTFIX& p : aPostfix) {
    p.Select();
    EXPECT_EQ(p.sPostfix, pWin->GetClearAllPostfix().toStdString());
  }

  // CurrentBP keeps its location in state off once the breakpoint is gone.
  pWin->OnSrcLocSelected(Line(L), 0);
  EXPECT_EQ("", Run(QStringLiteral("Break.SetOnSrc(\"basic.c:%1\")").arg(L)).toStdString());
  pWin->Update();
  EXPECT_EQ(BP_STATE_ON, pWin->CurrentBP.State);
  EXPECT_EQ("", Run(QStringLiteral("Break.ClearAll()")).toStdString());
  pWin->Update();
  EXPECT_EQ(BP_STATE_OFF, pWin->CurrentBP.State);
  EXPECT_EQ(L, pWin->CurrentBP.Loc.Line);

  // Preferences 64 and 90 refresh at once: a breakpoint set behind the window's back shows.
  for (int Pref : {(int)PREF_PREFIX_FUNC_CLASS_NAMES, (int)PREF_SHOW_FUNC_TYPE_SIGNATURES}) {
    SCOPED_TRACE(Pref);
    pWin->SetBPOnSrcLoc(Line(L), BP_STATE_ON, BP_TYPE_ANY);
    ASSERT_TRUE(Settle());
    pWin->SetPreference(Pref, 1);
    EXPECT_EQ(BP_STATE_ON, pWin->CurrentBP.State);
    pWin->ClearAllBPs();
    ASSERT_TRUE(Settle());
    pWin->SetPreference(Pref, 0);
    EXPECT_EQ(BP_STATE_OFF, pWin->CurrentBP.State);
  }

  // A line without code: the breakpoint goes to the next code line, with the note.
  U32 NoCode = L + 1;
  while (ELF_SrcLocHasCode(Line(NoCode)))
    NoCode++;
  const U32 Next = CodeLine(NoCode);
  _LogLines.clear();
  CONSOLE_SetAddTextFunc(&_OnConsole);
  pWin->OnSrcLocSelected(Line(NoCode), 0);
  EXPECT_EQ(Next, pWin->CurrentBP.Loc.Line);
  pWin->GetAction(BPA_SET)->trigger();
  ASSERT_TRUE(Settle());
  CONSOLE_SetAddTextFunc(nullptr);
  const U32 Col = pWin->CurrentBP.Loc.Column;
  const QString NextText = QStringLiteral("basic.c:%1").arg(Next) +
                           (Col != 0 ? QStringLiteral(":%1").arg(Col) : QString());
  const QString Note = QStringLiteral("Cannot set breakpoint on source location \"basic.c:%1\". "
                                      "Setting breakpoint on next code line \"%2\" instead.")
                           .arg(NoCode)
                           .arg(NextText);
  EXPECT_TRUE(_LogLines.filter(Note).size() == 1) << _LogLines.join('\n').toStdString();
  pWin->Update();
  EXPECT_EQ(BP_STATE_ON, pWin->GetBPBySrcLoc(Line(Next)).State);
}

// An enabled breakpoint at the PC: script function, console line, then the popup titled
// "Breakpoint"; the same breakpoint disabled runs none.
TEST_F(BpView, ExtraActionsOfAHit) {
  static QStringList s_Order;
  s_Order.clear();
  CBreakpointWindow::SetMainWindowHooks(nullptr, [](const QString& Func) {
    s_Order << QStringLiteral("script ") + Func;
    return 0;
  });
  CConsoleWindow* pConsole = CConsoleWindow::CreateInstance(nullptr);
  const U32 L = CodeLine(194);
  const QString Loc = QStringLiteral("\"basic.c:%1\"").arg(L);
  EXPECT_EQ("", Run("Break.SetOnSrc(" + Loc + ")").toStdString());
  EXPECT_EQ("", Run("Break.SetCommand(" + Loc + ", \"OnHit\")").toStdString());
  pWin->Update();
  CBreakpoint b = pWin->GetBPBySrcLoc(Line(L));
  b.ConsoleMsg = QStringLiteral("hit the loop");
  b.PopupMsg = QStringLiteral("stopped in the loop");
  pWin->EditBP(b);
  ASSERT_TRUE(Settle());
  const U64 PC = RunToHalt();
  ASSERT_EQ(ELF_GetSrcLocAddr(Line(L)), PC);
  CPromptAnswerer Prompt;
  PROMPT_ANSWER Ok = PROMPT_Click(QMessageBox::Ok);
  Ok.Action = [&](QDialog*) {
    s_Order << QStringLiteral("popup");
    s_Order << QStringLiteral("console %1")
                   .arg(pConsole->GetText().contains(QLatin1String("hit the loop")));
  };
  Prompt.Push(Ok);
  pWin->RunBPActions(PC);
  EXPECT_EQ("script OnHit|popup|console 1", s_Order.join('|').toStdString());
  EXPECT_EQ("Breakpoint", Prompt.Last().Title.trimmed().toStdString());
  EXPECT_EQ("stopped in the loop", Prompt.Last().Text.toStdString());
  s_Order.clear();
  EXPECT_EQ("", Run("Break.DisableOnSrc(" + Loc + ")").toStdString());
  pWin->RunBPActions(PC);
  EXPECT_TRUE(s_Order.isEmpty());
  EXPECT_EQ(0, Prompt.Unexpected());
  CBreakpointWindow::SetMainWindowHooks(nullptr, nullptr);
  delete pConsole;
}

// Drops: a global gives a read/write data breakpoint at nm's address, a file-and-line text a
// source breakpoint, a function name a code breakpoint; a text naming nothing changes nothing.
TEST_F(BpView, DroppedTexts) {
  const QMap<QString, U64> Nm = BpWinTest::NmAddrs(ElfPath);
  ASSERT_FALSE(Nm.isEmpty()) << "arm-none-eabi-nm did not answer";
  const U32 L = CodeLine(150);
  auto Drop = [&](const QString& Text) {
    QMimeData Data;
    Data.setText(Text);
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWin->GetTreeView()->viewport(), &Enter);
    EXPECT_TRUE(Enter.isAccepted()) << Text.toStdString();
    QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWin->GetTreeView()->viewport(), &Drop);
    EXPECT_TRUE(Settle());
    pWin->Update();
  };
  Drop(QStringLiteral("g_int"));
  ASSERT_EQ(1, pWin->GetWPs().size());
  EXPECT_EQ(Nm.value(QStringLiteral("g_int")), pWin->GetWPs()[0].Addr);
  EXPECT_EQ(AT_READ_WRITE, pWin->GetWPs()[0].AccessType);
  Drop(QStringLiteral("basic.c:%1").arg(L));
  EXPECT_EQ(BP_STATE_ON, pWin->GetBPBySrcLoc(Line(L)).State);
  Drop(QStringLiteral("main"));
  EXPECT_EQ(1, pWin->GetWPs().size());
  EXPECT_EQ(2, pWin->GetDataModel().GetNonDerivedBPs().size());
  const int Rows = pWin->GetDataModel().rowCount();
  Drop(QStringLiteral("no_such_thing_anywhere"));
  EXPECT_EQ(Rows, pWin->GetDataModel().rowCount());
  EXPECT_EQ(1, pWin->GetWPs().size());
}

} // namespace

// A selected line with a breakpoint also offers to disable a start tracepoint there, and both
// actions carry Ctrl+F9: the key goes to the breakpoint's action alone, so pressing it in the
// window switches the line's breakpoint; no key is shared among the visible actions.
TEST_F(BpView, CtrlF9SwitchesTheLinesBreakpoint) {
  const U32 L = CodeLine(150);
  const QString Text = QStringLiteral("\"basic.c:%1\"").arg(L);
  EXPECT_EQ("", Run("Break.SetOnSrc(" + Text + ")").toStdString());
  pWin->Update();
  DOCKED Docked(pWin);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Docked.Host));
  CTreeView* pView = pWin->GetTreeView();
  pView->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pView->hasFocus(); }, 5000));
  struct STEP {
    QString Before;     // console line run before the key, empty for none
    const char* sOwner; // the action that owns Ctrl+F9
    const char* sOther; // a visible action whose own key is also Ctrl+F9
    const char* sEcho;  // the command the key runs
    I32 After;          // the line's breakpoint state after the key
    U8 TpAfter;         // the line's tracepoint state after the key
  };
  const STEP aSteps[] = {
      {QString(), "actionBPDisable", "actionBPDisableStartTP", "Break.DisableOnSrc",
       BP_STATE_DISABLED, 0},
      {QString(), "actionBPEnable", "actionBPDisableStartTP", "Break.EnableOnSrc", BP_STATE_ON, 0},
      {"Trace.SetPoint(TP_OP_START_TRACE, " + Text + ")", "actionBPDisable",
       "actionBPDisableStartTP", "Break.DisableOnSrc", BP_STATE_DISABLED, BP_STATE_ON},
  };
  for (const STEP& s : aSteps) {
    SCOPED_TRACE(s.sOwner);
    if (!s.Before.isEmpty()) {
      EXPECT_EQ("", Run(s.Before).toStdString());
    }
    pWin->Update();
    pWin->OnSrcLocSelected(Line(L), 0);
    const QKeySequence Key(QStringLiteral("Ctrl+F9"));
    QMap<QString, QString> KeyOwner; // key text -> the visible action holding it
    for (QAction* a : pWin->actions()) {
      if (!a->isVisible() || !a->isEnabled() || a->shortcut().isEmpty()) continue;
      const QString k = a->shortcut().toString();
      EXPECT_FALSE(KeyOwner.contains(k))
          << k.toStdString() << ": " << KeyOwner.value(k).toStdString() << " and "
          << a->objectName().toStdString();
      KeyOwner.insert(k, a->objectName());
    }
    EXPECT_EQ(s.sOwner, KeyOwner.value(Key.toString()).toStdString());
    // The other action is shown and the command table gives it the same key.
    const int OtherId = ACTION_FindByObjectName(QLatin1String(s.sOther));
    ASSERT_GE(OtherId, BPWIN_FIRST_ACTION_ID);
    EXPECT_TRUE(pWin->GetAction(OtherId - BPWIN_FIRST_ACTION_ID)->isVisible());
    EXPECT_EQ(Key, QKeySequence(ACTION_GetShortcut(OtherId)));
    EchoLines.clear();
    QTest::keyClick(pView, Qt::Key_F9, Qt::ControlModifier);
    ASSERT_TRUE(Settle());
    pWin->Update();
    EXPECT_EQ(1, EchoLines.filter(QLatin1String(s.sEcho)).size())
        << EchoLines.join('|').toStdString();
    EXPECT_EQ(s.After, pWin->GetBPBySrcLoc(Line(L)).State);
    EXPECT_EQ(s.TpAfter, pWin->GetDataModel().GetTPBySrcLoc(Line(L)).State);
  }
}
