// The timeline window's reactions to target events and to the other windows, through the real
// main window: the clear-event policy over the power samples and the window's reset, the run
// clock on the panes' clock, cursor synchronisation without echoes, Timeline.Reset answered
// through the prompt answerer, and the edge cases of status, preferences, variables, Escape,
// pane titles and drops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLibrary>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include "app/CMainWindow.h"
#include "core/const.h"
#include "core/coreif.h"
#include "core/hostif.h"
#include "core/itrace.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "gui/framework/power.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/windows/timeline/timeline_priv.h"
#include "script/action.h"
#include "script/action_table.h"
#include "tests/gui/windows/timeline/timeline_main_util.h"
#include "tests/support/test_prompt.h"

namespace {

const I32 kTimelineReset = ACTION_ID("Timeline.Reset");

CTimelineWindow* _Shown() {
  CTimelineWindow* p = TEST_ShownTimeline();
  if (p != nullptr) {
    const GRAPH_WINDOW_FORM& f = p->Form();
    for (QToolButton* b : {f.buttonShowData, f.buttonShowPower, f.buttonShowCode})
      b->setChecked(true);
  }
  return p;
}

bool _Focus(QWidget* p) {
  QApplication::setActiveWindow(p->window());
  p->setFocus();
  return QTest::qWaitFor([p] { return p->hasFocus(); }, 3000);
}

// Power samples in the store: a few records of (stamp, value).
void _FillPower() {
  U64 a[4];
  for (U32 i = 0; i < 4; i++)
    a[i] = ((U64)(100 + i) << 32) | (i * 10);
  POWER_AddSamples(a, 4);
}

U64 _PowerBytes() {
  return POWER_GetStore()->RawSamples.NumBytes;
}

// Two functions the test adds to the timeline's function table.
const U64 kFunc0 = 0x1000;
const U64 kFunc1 = 0x2000;

bool _IsHandlerFunc(I64 Idx) {
  return Idx < _TL.Funcs.NumItems && ((const TIMELINE_FUNC*)_TL.Funcs.papItems[Idx])->IsHandler;
}

// The test core plug-in with the context query, loaded into the main window for a core of the
// simulated board in place of the plug-in loaded before (none in a project without a device),
// and its controls.
struct CONTEXT_PLUGIN {
  typedef void SET_CONTEXT_FUNC(U64 Context);
  typedef U32 GET_QUERIES_FUNC();
  QLibrary Lib{QStringLiteral(TEST_CONTEXT_PLUGIN)};
  SET_CONTEXT_FUNC* pfSetContext = nullptr;
  GET_QUERIES_FUNC* pfGetHandlerQueries = nullptr;
  QString OldPath;
  QString Error;
  bool Load() {
    U64 CoreId = 0;
    if (CDevice::GetInstance()->GetDeviceInfo("SIM-M3-256K", &CoreId) != 0) {
      Error = "no core id";
      return false;
    }
    OldPath = PROJECT_GetCorePluginPath();
    PROJECT_SetCorePluginPath(Lib.fileName());
    if (CMainWindow::GetIfCreated()->LoadCorePlugin((int)CoreId, false) != Core::SELECT_LOADED) {
      Error = "not loaded";
      return false;
    }
    // The library the core module loaded: the same file, so the same instance.
    pfSetContext = (SET_CONTEXT_FUNC*)Lib.resolve("TEST_PLUGIN_SetContext");
    pfGetHandlerQueries = (GET_QUERIES_FUNC*)Lib.resolve("TEST_PLUGIN_GetHandlerQueries");
    if (!pfSetContext || !pfGetHandlerQueries) Error = Lib.errorString();
    return pfSetContext && pfGetHandlerQueries && Core::GetPluginAPI()->pfContextQuery;
  }
  ~CONTEXT_PLUGIN() {
    if (pfSetContext) pfSetContext(0);
    Core::DeinitPlugin();
    PROJECT_SetCorePluginPath(OldPath);
  }
};

I64 s_NowMs = 0;
qint64 _Clock() {
  return s_NowMs;
}

} // namespace

// One row per preference and event: whether the power samples survive and whether the whole
// reset (trace, data, power, code profile; it ends in BacktraceSelected(-1)) ran; then the
// halt and step rows with the core plug-in's context query.
TEST(TimelineEvents, ClearEventPolicy) {
  CTimelineWindow* pWin = _Shown();
  ASSERT_NE(pWin, nullptr);
  enum EVENT { CONNECT, RESUME, RUN_TO, RUN_TO_DONE, RESET };
  const struct {
    I64 Pref;
    EVENT Event;
    bool PowerCleared;
    bool ResetRan;
  } aRows[] = {
      {CLEAR_ON_RESUME, RESUME, true, true},       {CLEAR_ON_RESUME, RUN_TO, false, false},
      {CLEAR_ON_RESUME, RUN_TO_DONE, true, false}, {CLEAR_ON_RESUME, RESET, false, false},
      {CLEAR_ON_RESET, RESET, true, true},         {CLEAR_ON_RESET, RESUME, false, false},
      {CLEAR_ON_RESET, RUN_TO_DONE, true, false},  {CLEAR_NEVER, RESET, false, false},
      {CLEAR_NEVER, RESUME, false, false},         {CLEAR_NEVER, RUN_TO, false, false},
      {CLEAR_NEVER, RUN_TO_DONE, false, false},    {CLEAR_NEVER, CONNECT, true, true},
      {CLEAR_ON_RESET, CONNECT, true, true},
  };
  const I64 Old = SYSVAR_GetInt(PREF_TIMELINE_CLEAR_EVENT);
  int Row = 0;
  for (const auto& r : aRows) {
    SYSVAR_SetInt(PREF_TIMELINE_CLEAR_EVENT, r.Pref);
    POWER_ClearStore();
    _FillPower();
    ASSERT_GT(_PowerBytes(), 0u);
    int Resets = 0;
    auto Conn = QObject::connect(pWin, &CWindow::BacktraceSelected, pWin, [&](I64 Idx) {
      if (Idx == -1) Resets++;
    });
    switch (r.Event) {
    case CONNECT:
      pWin->OnDeviceConnectDone(0);
      break;
    case RESUME:
      pWin->OnDeviceAboutToResume(0);
      break;
    case RUN_TO:
      pWin->OnDeviceAboutToResume(1);
      break;
    case RUN_TO_DONE:
      pWin->OnRunToSymbolDone(0);
      break;
    case RESET:
      pWin->OnDeviceResetDone(0, 0);
      break;
    }
    QObject::disconnect(Conn);
    EXPECT_EQ(_PowerBytes() == 0, r.PowerCleared) << "row " << Row;
    EXPECT_EQ(Resets > 0, r.ResetRan) << "row " << Row;
    if (r.Event == RUN_TO_DONE) {
      EXPECT_TRUE(pWin->IsScrollToEndPending()) << "row " << Row;
    }
    Row++;
  }

  // A halt and a step clear nothing under any preference. Each asks the core plug-in's context
  // query (the test plug-in's, over two functions added to the timeline's table); only a
  // changed context re-evaluates which functions are exception handlers, each asked once.
  CONTEXT_PLUGIN Plugin;
  ASSERT_TRUE(Plugin.Load()) << Plugin.Error.toStdString();
  ASSERT_EQ(_TIMELINE_AddFunc(-1, kFunc0, kFunc0 + 0x10, 0), 0);
  ASSERT_EQ(_TIMELINE_AddFunc(-1, kFunc1, kFunc1 + 0x10, 0), 0);
  ASSERT_EQ(_TL.Funcs.NumItems, 2) << "a project without a program: no functions of its own";
  const struct {
    I64 Pref;
    bool Step;        // a step, else a halt
    U64 Context;      // the target context the plug-in reports: the running handler's entry
    bool Reevaluated; // the handler flags were asked for again
  } aStopRows[] = {
      {CLEAR_ON_RESUME, false, kFunc1, true}, {CLEAR_ON_RESET, false, kFunc1, false},
      {CLEAR_NEVER, false, 0, true},          {CLEAR_ON_RESUME, true, kFunc0, true},
      {CLEAR_ON_RESET, true, kFunc0, false},  {CLEAR_NEVER, true, kFunc1, true},
  };
  for (const auto& r : aStopRows) {
    SCOPED_TRACE(testing::Message() << (r.Step ? "step" : "halt") << ", preference " << r.Pref
                                    << ", context 0x" << std::hex << r.Context);
    SYSVAR_SetInt(PREF_TIMELINE_CLEAR_EVENT, r.Pref);
    POWER_ClearStore();
    _FillPower();
    int Resets = 0;
    auto Conn = QObject::connect(pWin, &CWindow::BacktraceSelected, pWin, [&](I64 Idx) {
      if (Idx == -1) Resets++;
    });
    const bool Was0 = _IsHandlerFunc(0), Was1 = _IsHandlerFunc(1);
    Plugin.pfSetContext(r.Context);
    const U32 Queries = Plugin.pfGetHandlerQueries();
    if (r.Step)
      pWin->OnDeviceStepped(kFunc0 + 4);
    else
      pWin->OnDeviceHaltDone(kFunc0 + 4, 0);
    QObject::disconnect(Conn);
    EXPECT_GT(_PowerBytes(), 0u);
    EXPECT_EQ(Resets, 0);
    EXPECT_EQ(Plugin.pfGetHandlerQueries() - Queries, r.Reevaluated ? 2u : 0u);
    EXPECT_EQ(_IsHandlerFunc(0), r.Reevaluated ? r.Context == kFunc0 : Was0);
    EXPECT_EQ(_IsHandlerFunc(1), r.Reevaluated ? r.Context == kFunc1 : Was1);
  }
  SYSVAR_SetInt(PREF_TIMELINE_CLEAR_EVENT, Old);
  POWER_ClearStore();
  pWin->OnInstCacheUpdated(); // the program's table again, without the two functions
}

// The run clock adds each resume-to-halt span of the panes' clock and restarts at a reset; a
// halt without a resume adds nothing.
TEST(TimelineEvents, RunClockIsMonotonicAndRestartsAtReset) {
  CTimelineWindow* pWin = _Shown();
  ASSERT_NE(pWin, nullptr);
  const I64 Old = SYSVAR_GetInt(PREF_TIMELINE_CLEAR_EVENT);
  SYSVAR_SetInt(PREF_TIMELINE_CLEAR_EVENT, CLEAR_NEVER);
  PLOTPANE_SetClock(&_Clock);
  s_NowMs = 5000;
  pWin->OnDeviceResetDone(0, 0);
  EXPECT_EQ(pWin->GetRunClockTotal(), 0u);
  pWin->OnDeviceAboutToResume(0);
  s_NowMs = 5600;
  pWin->OnDeviceHaltDone(0, 0);
  EXPECT_EQ(pWin->GetRunClockTotal(), 600u);
  s_NowMs = 9000;
  pWin->OnDeviceHaltDone(0, 0);
  EXPECT_EQ(pWin->GetRunClockTotal(), 600u) << "no resume before it";
  pWin->OnDeviceAboutToResume(1);
  s_NowMs = 9100;
  pWin->OnDeviceHaltDone(0, 0);
  EXPECT_EQ(pWin->GetRunClockTotal(), 700u);
  pWin->OnDeviceResetDone(0, 0);
  EXPECT_EQ(pWin->GetRunClockTotal(), 0u);
  PLOTPANE_SetClock(nullptr);
  SYSVAR_SetInt(PREF_TIMELINE_CLEAR_EVENT, Old);
}

// A time selected elsewhere moves all three cursors and is not echoed back by the tick; a move
// of the window's own cursor is announced once with TimeSelected.
TEST(TimelineEvents, CursorFollowsOtherWindowsWithoutEcho) {
  CTimelineWindow* pWin = _Shown();
  ASSERT_NE(pWin, nullptr);
  QList<I64> Times;
  auto Conn = QObject::connect(pWin, &CWindow::TimeSelected, pWin, [&](I64 t) { Times << t; });
  // Data in every pane over the first second (the cursors stay within the data).
  auto SetRange = [pWin] {
    for (int n = 0; n < PLOTPANE_NUM; n++) {
      pWin->GetPlotInfo(n)->DataLeft = 0;
      pWin->GetPlotInfo(n)->DataRight = 1000000000000;
      pWin->GetPlotInfo(n)->CursorPinPercent = -1;
    }
  };
  pWin->OnPeriodicUpdateTimeout();
  Times.clear();
  SetRange();
  const I64 T = pWin->GetPlotInfo(PLOTPANE_CODE)->Cursor + 5000000;
  pWin->OnTimeSelected(T);
  for (int n = 0; n < PLOTPANE_NUM; n++)
    EXPECT_EQ(pWin->GetPlotInfo(n)->Cursor, T) << "pane " << n;
  pWin->OnPeriodicUpdateTimeout();
  EXPECT_TRUE(Times.isEmpty()) << "no echo of a time another window selected";
  pWin->OnTimeSelected(T);
  EXPECT_TRUE(Times.isEmpty());
  SetRange();
  for (int n = 0; n < PLOTPANE_NUM; n++)
    pWin->GetInputHandler(n)->MoveCursorTo(T + 1000000);
  pWin->OnPeriodicUpdateTimeout();
  EXPECT_EQ(Times, QList<I64>{T + 1000000}) << "not connected counts as halted";
  Times.clear();
  pWin->OnBacktraceSelectionChanged(-1);
  EXPECT_EQ(pWin->GetPlotInfo(PLOTPANE_CODE)->Cursor, T + 1000000) << "negative ignored";
  QObject::disconnect(Conn);
}

// Timeline.Reset asks first: No leaves the stores and withdraws the arguments (the reset
// marker); Yes empties them. Not connected, it still asks.
TEST(TimelineEvents, TimelineResetCommandAsksFirst) {
  CMainWindow* pMain = TEST_MainWindow("gui_timeline_window_main_test");
  ASSERT_NE(_Shown(), nullptr);
  CPromptAnswerer Answerer;
  // The window's reset ends with BacktraceSelected(-1): it counts the resets that ran.
  int Resets = 0;
  auto Conn = QObject::connect(CTimelineWindow::GetIfCreated(), &CWindow::BacktraceSelected,
                               [&](I64 Idx) { Resets += Idx == -1 ? 1 : 0; });
  Answerer.Push(PROMPT_Click(QMessageBox::No));
  TEST_RunCommandSlot(pMain, "Timeline.Reset", {});
  EXPECT_EQ(Answerer.Seen.size(), 1);
  EXPECT_EQ(Resets, 0) << "answered No";
  EXPECT_TRUE(ACTION_AreArgsReset(kTimelineReset));
  _FillPower();
  ASSERT_GT(_PowerBytes(), 0u);
  Answerer.Push(PROMPT_Click(QMessageBox::Yes));
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Timeline.Reset", {}), QString());
  EXPECT_EQ(Answerer.Seen.size(), 2);
  EXPECT_EQ(Resets, 1) << "answered Yes";
  EXPECT_EQ(_PowerBytes(), 0u) << "answered Yes";
  QObject::disconnect(Conn);
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

// Closing the project and opening a program (not connected) empty the timeline's stores.
TEST(TimelineEvents, ProjectCloseAndProgramOpenEmptyTheStores) {
  CMainWindow* pMain = TEST_MainWindow("gui_timeline_window_main_test");
  ASSERT_NE(_Shown(), nullptr);
  QTemporaryDir Dir;
  TEST_OpenQuiet(TEST_WriteTimelineProject(Dir, {}));
  _FillPower();
  ASSERT_GT(_PowerBytes(), 0u);
  CProject::GetInstance()->Close();
  EXPECT_EQ(_PowerBytes(), 0u) << "project closed";
  _FillPower();
  ASSERT_GT(_PowerBytes(), 0u);
  pMain->OnProgramFileOpened(QString());
  EXPECT_EQ(_PowerBytes(), 0u) << "program opened";
}

// The other edge cases, one row each.
TEST(TimelineEvents, EdgeCases) {
  CTimelineWindow* pWin = _Shown();
  ASSERT_NE(pWin, nullptr);
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  const U64 OldFreq = ITRACE_GetCpuFreq();
  const struct {
    const char* sName;
    std::function<void()> Run;
  } aCases[] = {
      {"core clock 0 is taken as 1 Hz",
       [&] {
         pWin->OnSysVarChanged(VAR_TRACE_CORE_CLOCK, 0);
         EXPECT_EQ(ITRACE_GetCpuFreq(), 1u);
         pWin->OnSysVarChanged(VAR_TRACE_CORE_CLOCK, 72000000);
         EXPECT_EQ(ITRACE_GetCpuFreq(), 72000000u);
       }},
      {"Escape on a combo box gives the focus back and leaves the offset prompt",
       [&] {
         f.labelSetOffset->show();
         pWin->GetPlotInfo(PLOTPANE_DATA)->OffsetEditActive = true;
         ASSERT_TRUE(_Focus(f.comboBoxTimeScale));
         EXPECT_TRUE(pWin->IsEscapeKeyOpActive());
         pWin->CancelOperation();
         EXPECT_FALSE(f.comboBoxTimeScale->hasFocus());
         EXPECT_TRUE(f.labelSetOffset->isVisible());
         EXPECT_TRUE(pWin->GetPlotInfo(PLOTPANE_DATA)->OffsetEditActive);
         EXPECT_TRUE(pWin->IsEscapeKeyOpActive()) << "the prompt is still shown";
         pWin->CancelOperation();
         EXPECT_FALSE(f.labelSetOffset->isVisible());
         EXPECT_FALSE(pWin->GetPlotInfo(PLOTPANE_DATA)->OffsetEditActive);
       }},
      {"the focused pane's title is highlighted and bold",
       [&] {
         ASSERT_TRUE(_Focus(f.graphPainterPower));
         EXPECT_EQ(f.labelPowerTitle->backgroundRole(), QPalette::Highlight);
         EXPECT_EQ(f.labelPowerTitle->foregroundRole(), QPalette::HighlightedText);
         EXPECT_TRUE(f.labelPowerTitle->font().bold());
         for (QLabel* p : {f.labelDataTitle, f.labelCodeTitle}) {
           EXPECT_EQ(p->backgroundRole(), QPalette::Window);
           EXPECT_FALSE(p->font().bold());
         }
         ASSERT_TRUE(_Focus(f.timelinePainter));
         EXPECT_TRUE(f.labelCodeTitle->font().bold());
         EXPECT_FALSE(f.labelPowerTitle->font().bold());
       }},
      {"status texts by focused pane",
       [&] {
         ASSERT_TRUE(_Focus(f.timelinePainter));
         EXPECT_TRUE(pWin->GetStatusText().startsWith("Timeline: "))
             << pWin->GetStatusText().toStdString();
         EXPECT_TRUE(pWin->GetStatusText().contains(" instructions ("));
         ASSERT_TRUE(_Focus(f.graphPainterPower));
         EXPECT_EQ(pWin->GetStatusText(), CPowerSamplingWindow::GetInstance()->GetStatusText());
         ASSERT_TRUE(_Focus(f.graphPainterData));
         EXPECT_EQ(pWin->GetStatusText(), CDataSamplingWindow::GetInstance()->GetStatusText());
         ASSERT_TRUE(_Focus(f.comboBoxTimeScale));
         EXPECT_EQ(pWin->GetStatusText(), QString()) << "no painter focused";
       }},
      {"the clear-event preference selects its entry",
       [&] {
         pWin->SetPreference(PREF_TIMELINE_CLEAR_EVENT, CLEAR_NEVER);
         EXPECT_EQ(f.comboBoxClearEvent->currentText(), QStringLiteral("Clear Never"));
         pWin->SetPreference(PREF_TIMELINE_CLEAR_EVENT, SYSVAR_GetInt(PREF_TIMELINE_CLEAR_EVENT));
       }},
      {"the data sampling frequency variable selects its entry",
       [&] {
         const I64 Old = SYSVAR_GetInt(VAR_HSS_SPEED);
         pWin->OnSysVarChanged(VAR_HSS_SPEED, 1000);
         EXPECT_EQ(f.comboBoxDataSamplingFreq->currentText(), QStringLiteral("1 kHz"));
         SYSVAR_SetInt(VAR_HSS_SPEED, Old);
       }},
      {"a text drop is accepted; an empty one adds nothing",
       [&] {
         QMimeData Data;
         Data.setText(QString());
         QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
         CDataSamplingSetupModel* pModel = CDataSamplingWindow::GetInstance()->GetSetupModel();
         const int Rows = pModel->rowCount();
         pWin->OnDragDrop(&Drop);
         EXPECT_EQ(pModel->rowCount(), Rows);
         Data.setText(QStringLiteral("x"));
         QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
         Enter.setDropAction(Qt::IgnoreAction);
         Enter.ignore();
         pWin->OnDragEnter(&Enter);
         EXPECT_TRUE(Enter.isAccepted());
       }},
      {"the index at a time and the time of an index are inverse at the middle",
       [&] {
         for (I64 n : {1, 2, 5}) {
           const I64 t = CTimelineWindow::TimeOfInstIdx(n);
           EXPECT_EQ(CTimelineWindow::InstIdxAtTime(t), n) << n;
         }
       }},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sName);
    c.Run();
  }
  ITRACE_SetCpuFreq(OldFreq);
}
