// The timeline window's target events and synchronisation on the simulated SIM-M3-256K board,
// through the real main window: rtos_m3_O1.elf with the trace on the board's pins, data
// sampling of rtos_ticks and counter_a and power sampling at 10 kHz, halted at each SysTick
// (every millisecond of the program). The clear-event policy as one table over the four stores
// (trace, data samples, power samples, code profile counts), counted at the event itself; the
// cursor through the trace window, the code pane and the data sampling window's sample table;
// the step hold of the code pane; "Reset Data" from three windows' context menus and
// Timeline.Reset typed into the console.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "app/CMainWindow.h"
#include "core/const.h"
#include "core/itrace.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "gui/framework/dsample.h"
#include "gui/framework/power.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "gui/windows/timeline/CTimelineInputHandler.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/windows/timeline/timeline.h"
#include "gui/windows/timeline/timeline_priv.h"
#include "gui/windows/timeline/timeline_update.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/prof.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/gui/windows/trace/trace_e2e.h"
#include "tests/gui/windows/trace/trace_fixture.h"
#include "tests/support/test_prompt.h"

namespace {

const char* const kElf = "rtos_m3_O1.elf";

CMainWindow* _Main() {
  return TEST_MainWindow("gui_timeline_board_test");
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args);
}

QString _Hex(U64 Addr) {
  return QStringLiteral("0x%1").arg(Addr, 0, 16);
}

// The four stores the timeline shows.
enum STORE { TRACE, DATA, POWER, PROFILE, NUM_STORES };
const char* const kStoreNames[NUM_STORES] = {"trace", "data samples", "power samples",
                                             "profile counts"};

struct STORE_COUNTS {
  U64 a[NUM_STORES] = {};
  bool AllFilled() const {
    for (U64 n : a) {
      if (n == 0) return false;
    }
    return true;
  }
};

STORE_COUNTS _Counts() {
  STORE_COUNTS c;
  c.a[TRACE] = ITRACE_GetNumInsts();
  c.a[DATA] = DSAMPLE_GetCount();
  c.a[POWER] = POWER_NumStored(&POWER_GetStore()->RawSamples);
  c.a[PROFILE] = PROF_GetTotalFetchCount();
  return c;
}

QString _Text(const STORE_COUNTS& c) {
  QStringList l;
  for (int s = 0; s < NUM_STORES; s++)
    l << QStringLiteral("%1 %2").arg(c.a[s]).arg(kStoreNames[s]);
  return l.join(", ");
}

// The events of the clear-event policy, in the order a command raises them.
enum EVENT { CONNECT, RESUME, RUN_TO, RESET, RUN_TO_DONE, NUM_EVENTS };
const char* const kEventNames[NUM_EVENTS] = {"connect", "resume", "run-to", "reset", "run-to done"};

// The stores as they stand when each event reaches the listeners after the timeline window
// (the main window's run-to report after its own handlers), and the halts and steps seen.
class CStoreWatch : public CDeviceEventListener {
public:
  CStoreWatch() {
    SetRank(RANK_DEFAULT); // behind the windows
    m_Conn = QObject::connect(_Main(), &CMainWindow::RunToSymbolDone, _Main(),
                              [this](U64) { _Note(RUN_TO_DONE); });
  }
  ~CStoreWatch() override { QObject::disconnect(m_Conn); }
  void OnDeviceConnectDone(I32) override { _Note(CONNECT); }
  void OnDeviceAboutToResume(I32 Mode) override { _Note(Mode == GO_RUN_TO ? RUN_TO : RESUME); }
  void OnDeviceResetDone(U64, I32) override { _Note(RESET); }
  void OnDeviceHaltDone(U64, I32) override { Halts++; }
  void OnDeviceStepped(U64) override { Steps++; }
  void Forget() {
    for (bool& b : Seen)
      b = false;
  }
  bool Seen[NUM_EVENTS] = {};
  STORE_COUNTS At[NUM_EVENTS];
  int Halts = 0;
  int Steps = 0;

private:
  void _Note(EVENT e) {
    if (Seen[e]) return; // the first of its kind in a command
    Seen[e] = true;
    At[e] = _Counts();
  }
  QMetaObject::Connection m_Conn;
};

// The session of every test here: the project, the trace with time stamps, both samplings at
// 10 kHz with the two expressions, the timeline shown, started at main with a breakpoint at
// SysTick_Handler.
struct BOARD {
  TRACE_INSTALL Install{kElf};
  std::map<std::string, NM_FUNC> Funcs;
  CTimelineWindow* pWin = nullptr;
  CInstTraceWindow* pTrace = nullptr;
  CDevice* pDevice = nullptr;
  U64 Tick = 0; // SysTick_Handler
};

bool _Start(BOARD* b) {
  if (!TEST_ShowMainWindow(_Main())) return false;
  QString Error;
  if (!TRACE_OpenProject(_Main(), b->Install, &Error)) {
    ADD_FAILURE() << Error.toStdString();
    return false;
  }
  const struct {
    const char* sVar;
    const char* sValue;
  } aVars[] = {{"VAR_TRACE_SOURCE", "1"},
               {"VAR_TRACE_TIMESTAMPS_ENABLED", "1"},
               {"VAR_HSS_SPEED", "10000"},
               {"VAR_POWER_SAMPLING_SPEED", "10000"}};
  for (const auto& v : aVars) {
    if (!_Run("Edit.SysVar", {v.sVar, v.sValue}).isEmpty()) return false;
  }
  if (!_Run("Window.Add", {"Data Sampling", "rtos_ticks"}).isEmpty() ||
      !_Run("Window.Add", {"Data Sampling", "counter_a"}).isEmpty() ||
      !_Run("Window.Show", {"Timeline"}).isEmpty())
    return false;
  b->pWin = CTimelineWindow::GetIfCreated();
  // The trace window the cursor drives, made hidden in its dock.
  b->pTrace = CInstTraceWindow::GetMade();
  b->pDevice = CDevice::GetInstance();
  if (b->pWin == nullptr || b->pTrace == nullptr ||
      !QTest::qWaitFor([b] { return b->pWin->isVisible(); }, 10000))
    return false;
  SYSVAR_SetInt(PREF_TIMELINE_CLEAR_EVENT, CLEAR_ON_RESET);
  if (!TRACE_StartAtMain(_Main())) return false;
  b->Funcs = TRACE_NmFuncs(TEST_FirmwarePath(kElf));
  if (b->Funcs.count("SysTick_Handler") != 1) return false;
  b->Tick = b->Funcs.at("SysTick_Handler").Start;
  return _Run("Break.Set", {_Hex(b->Tick)}).isEmpty();
}

// Waits for the halt a command started and for its trace read.
bool _WaitHalt(BOARD* b, const CStoreWatch& Watch, int HaltsBefore) {
  return QTest::qWaitFor([&] { return Watch.Halts > HaltsBefore && b->pDevice->IsHalted(); },
                         60000) &&
         QTest::qWaitFor([&] { return !b->pTrace->IsUpdating(); }, 30000);
}

// Runs to the next SysTick with "Clear Never" until every store holds data.
bool _Fill(BOARD* b, CStoreWatch& Watch) {
  const I64 Pref = SYSVAR_GetInt(PREF_TIMELINE_CLEAR_EVENT);
  SYSVAR_SetInt(PREF_TIMELINE_CLEAR_EVENT, CLEAR_NEVER);
  bool Filled = false;
  for (int Try = 0; Try < 6 && !Filled; Try++) {
    const int Halts = Watch.Halts;
    if (!_Run("Debug.Continue").isEmpty() || !_WaitHalt(b, Watch, Halts)) break;
    Filled = QTest::qWaitFor([] { return _Counts().AllFilled(); }, 3000);
  }
  SYSVAR_SetInt(PREF_TIMELINE_CLEAR_EVENT, Pref);
  return Filled;
}

// Whether the code pane took the whole trace store (each instruction and the PC first).
bool _CodePaneTookAll() {
  return TIMELINE_GetTotalAddrs() == ITRACE_GetInstsToBlockEnd(0) + 1;
}

// Whether the windows' reads ended and the three panes took everything the stores hold: no
// cursor jump to new data is still to come.
bool _Settled(CTimelineWindow* pWin) {
  (void)pWin;
  CInstTraceWindow* pTrace = CInstTraceWindow::GetIfCreated();
  return pTrace != nullptr && !pTrace->IsUpdating() && _CodePaneTookAll() &&
         TIMELINE_GetFifoPending(DSAMPLE_GetRing()) == 0 &&
         TIMELINE_GetFifoPending(&POWER_GetStore()->RawSamples) == 0;
}

I64 s_NowMs = 0;
qint64 _Clock() {
  return s_NowMs;
}

// Opens pTarget's context menu with a right click at Pos and chooses the entry with the text;
// the number of menus that opened in *pMenus (a further one is closed). False when no menu
// opened or the entry is missing or disabled.
bool _ClickMenuEntry(QWidget* pTarget, QPoint Pos, const QString& Entry, int* pMenus) {
  bool Clicked = false;
  QMenu* pSeen = nullptr;
  *pMenus = 0;
  // Looks for menus from the timer; each is handled on the tick after the one that first saw
  // it, inside the menu's own event loop.
  QTimer Timer;
  Timer.setInterval(20);
  QObject::connect(&Timer, &QTimer::timeout, [&] {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu == nullptr || pMenu != pSeen) {
      pSeen = pMenu;
      return;
    }
    pSeen = nullptr;
    if (++*pMenus > 1) {
      pMenu->close();
      return;
    }
    for (QAction* a : pMenu->actions()) {
      if (a->text().remove('&') == Entry && a->isVisible() && a->isEnabled()) {
        Clicked = true;
        const QPoint c = pMenu->actionGeometry(a).center();
        QTest::mouseMove(pMenu, c);
        QTest::mouseClick(pMenu, Qt::LeftButton, {}, c);
        return;
      }
    }
    pMenu->close();
  });
  Timer.start();
  QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos, pTarget->mapToGlobal(Pos));
  QApplication::sendEvent(pTarget, &Event);
  Timer.stop();
  return Clicked;
}

} // namespace

// Each test's session ends with it, also after a failure, so the next one starts disconnected.
class TimelineOnBoard : public ::testing::Test {
protected:
  void TearDown() override {
    PLOTPANE_SetClock(nullptr);
    SYSVAR_SetInt(PREF_TIMELINE_CLEAR_EVENT, CLEAR_ON_RESET);
    CDevice* pDevice = CDevice::GetInstance();
    if (!pDevice->IsConnected()) return;
    EXPECT_TRUE(
        QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([pDevice] { return !pDevice->IsConnected(); }, 20000));
  }
};

// One row per preference and command: the command's events and, for each, which stores are
// empty at that moment; the others hold at least what they held at the row's event before
// (before the command, for its first). The run to the break-at symbol after a reset is a plain
// resume (the main window's resume routine), so "Clear On Resume" empties every store at its
// start; its completion then empties the two sample stores once more.
TEST_F(TimelineOnBoard, ClearEventPolicy) {
  BOARD b;
  ASSERT_TRUE(_Start(&b));
  CStoreWatch Watch;
  enum COMMAND { CONTINUE, RUN_TO_SWITCH, TARGET_RESET, RECONNECT };
  const U8 ALL = 0xF, SAMPLES = 1 << DATA | 1 << POWER, NONE = 0;
  struct EXPECT {
    EVENT Event;
    U8 Cleared; // bits of STORE
  };
  const struct {
    I64 Pref;
    COMMAND Command;
    std::vector<EXPECT> Events;
  } aRows[] = {
      {CLEAR_ON_RESUME, CONTINUE, {{RESUME, ALL}}},
      {CLEAR_ON_RESUME, RUN_TO_SWITCH, {{RUN_TO, NONE}}},
      {CLEAR_ON_RESUME, TARGET_RESET, {{RESET, NONE}, {RESUME, ALL}, {RUN_TO_DONE, SAMPLES}}},
      {CLEAR_ON_RESET, CONTINUE, {{RESUME, NONE}}},
      {CLEAR_ON_RESET, RUN_TO_SWITCH, {{RUN_TO, NONE}}},
      {CLEAR_ON_RESET, TARGET_RESET, {{RESET, ALL}, {RESUME, NONE}, {RUN_TO_DONE, SAMPLES}}},
      {CLEAR_NEVER, CONTINUE, {{RESUME, NONE}}},
      {CLEAR_NEVER, RUN_TO_SWITCH, {{RUN_TO, NONE}}},
      {CLEAR_NEVER, TARGET_RESET, {{RESET, NONE}, {RESUME, NONE}, {RUN_TO_DONE, NONE}}},
      {CLEAR_NEVER, RECONNECT, {{CONNECT, ALL}}},
      {CLEAR_ON_RESUME, RECONNECT, {{CONNECT, ALL}}},
      {CLEAR_ON_RESET, RECONNECT, {{CONNECT, ALL}}},
  };
  const U64 Switch = b.Funcs.at("rtos_switch").Start;
  int Row = 0;
  for (const auto& r : aRows) {
    SCOPED_TRACE(QStringLiteral("row %1").arg(Row++).toStdString());
    ASSERT_TRUE(_Fill(&b, Watch)) << _Text(_Counts()).toStdString();
    SYSVAR_SetInt(PREF_TIMELINE_CLEAR_EVENT, r.Pref);
    const STORE_COUNTS Before = _Counts();
    Watch.Forget();
    const int Halts = Watch.Halts;
    switch (r.Command) {
    case CONTINUE:
      ASSERT_EQ(_Run("Debug.Continue"), QString());
      ASSERT_TRUE(_WaitHalt(&b, Watch, Halts));
      break;
    case RUN_TO_SWITCH: // ends at the SysTick breakpoint before it
      ASSERT_EQ(_Run("Debug.RunTo", {_Hex(Switch)}), QString());
      ASSERT_TRUE(_WaitHalt(&b, Watch, Halts));
      break;
    case TARGET_RESET: // "Reset & Break at Symbol": the run to main follows the reset
      ASSERT_EQ(_Run("Debug.Reset"), QString());
      ASSERT_TRUE(QTest::qWaitFor([&] { return Watch.Seen[RUN_TO_DONE]; }, 60000));
      ASSERT_TRUE(_WaitHalt(&b, Watch, Halts));
      break;
    case RECONNECT:
      ASSERT_TRUE(
          QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
      ASSERT_TRUE(QTest::qWaitFor([&] { return !b.pDevice->IsConnected(); }, 20000));
      ASSERT_TRUE(_Counts().AllFilled()) << "the stores outlive the connection";
      ASSERT_TRUE(TRACE_StartAtMain(_Main())); // the breakpoint stays with the project
      break;
    }
    const STORE_COUNTS* pPrev = &Before;
    for (const EXPECT& e : r.Events) {
      SCOPED_TRACE(kEventNames[e.Event]);
      ASSERT_TRUE(Watch.Seen[e.Event]);
      const STORE_COUNTS& At = Watch.At[e.Event];
      // The main window flushes the probe's trace at every target reset, which restarts the
      // probe's statistics: from the first statistics read after it (its time varies) the
      // profile holds what the probe counted since, whatever the preference.
      const bool ProbeRestarted = r.Command == TARGET_RESET && e.Event != RESET;
      for (int s = 0; s < NUM_STORES; s++) {
        if (s == PROFILE && ProbeRestarted && (e.Cleared & (1 << s)) == 0) continue;
        if (e.Cleared & (1 << s)) {
          EXPECT_EQ(At.a[s], 0u) << kStoreNames[s] << " cleared; " << _Text(At).toStdString();
        } else {
          EXPECT_GE(At.a[s], pPrev->a[s])
              << kStoreNames[s] << " kept; before " << _Text(*pPrev).toStdString() << "; then "
              << _Text(At).toStdString();
        }
      }
      pPrev = &At;
    }
  }
}

// The cursor through the real windows, halted at a SysTick with the trace window shown and
// expanded: a trace line clicked moves the three cursors to the middle of its instruction and
// into view, the same line again changes nothing; a click in the code pane announces the time
// and the instruction, which the trace window then selects (inside the function of the code
// pane's record there); the jump to new data after a run announces the time only; a row of the
// sample table moves the cursors to its sample's time.
TEST_F(TimelineOnBoard, CursorFollowsAndDrivesTheTraceAndSampleWindows) {
  BOARD b;
  ASSERT_TRUE(_Start(&b));
  CStoreWatch Watch;
  ASSERT_TRUE(_Fill(&b, Watch));
  CTimelineWindow* pWin = b.pWin;
  CInstTraceWindow* pTrace = b.pTrace;
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  _Main()->resize(std::max(_Main()->width(), 1200), std::max(_Main()->height(), 900));
  _Main()->ShowDebugWindow(pTrace, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pTrace->isVisible() && pWin->isVisible(); }, 10000));
  pTrace->ExpandAll();
  ASSERT_TRUE(QTest::qWaitFor([pWin] { return _Settled(pWin); }, 30000));
  auto CursorsAt = [pWin](I64 t) {
    for (int n = 0; n < PLOTPANE_NUM; n++) {
      if (pWin->GetPlotInfo(n)->Cursor != t) return false;
    }
    return true;
  };
  auto CursorInView = [pWin](int n) {
    const PLOT_INFO* p = pWin->GetPlotInfo(n);
    return p->Cursor >= p->ViewportLeft && p->Cursor <= p->ViewportRight;
  };

  // A shown instruction line with an index of at least 2, not the one under the cursor.
  const I64 Under = CTimelineWindow::InstIdxAtTime(pWin->GetPlotInfo(PLOTPANE_CODE)->Cursor);
  TRIPLE Line;
  for (I32 Row = 0; Row < pTrace->GetRowCount() && Line.IsNull(); Row++) {
    for (I32 k = 0; k < pTrace->GetRowInstCount(Row); k++) {
      const TRIPLE t{Row, k, 0};
      const I64 Idx = pTrace->GetItemInstIdx(t);
      if (Idx >= 2 && Idx != Under && pTrace->GetViewRect().contains(pTrace->GetLineRect(t))) {
        Line = t;
        break;
      }
    }
  }
  ASSERT_FALSE(Line.IsNull()) << "no instruction line in view";
  const QRect Rect = pTrace->GetLineRect(Line);
  const QPoint At(Rect.left() + 20, Rect.center().y());
  QSignalSpy TraceBack(pTrace, &CWindow::BacktraceSelected);
  QTest::mouseClick(pTrace->GetCanvas(), Qt::LeftButton, {}, At);
  ASSERT_EQ(TraceBack.size(), 1);
  const I64 Idx = TraceBack[0][0].toLongLong();
  EXPECT_EQ(Idx, pTrace->GetItemInstIdx(Line));
  const I64 T = CTimelineWindow::TimeOfInstIdx(Idx);
  ASSERT_TRUE(QTest::qWaitFor([&] { return CursorsAt(T); }, 5000))
      << T << " " << pWin->GetPlotInfo(PLOTPANE_CODE)->Cursor;
  for (int n = 0; n < PLOTPANE_NUM; n++)
    EXPECT_TRUE(CursorInView(n)) << "pane " << n;
  EXPECT_EQ(CTimelineWindow::InstIdxAtTime(T), Idx);
  // The same line again: the cursor stands on it already.
  const I64 Left = pWin->GetPlotInfo(PLOTPANE_CODE)->ViewportLeft;
  QSignalSpy Times(pWin, &CWindow::TimeSelected);
  QTest::mouseClick(pTrace->GetCanvas(), Qt::LeftButton, {}, At);
  pWin->OnPeriodicUpdateTimeout();
  EXPECT_TRUE(CursorsAt(T));
  EXPECT_EQ(pWin->GetPlotInfo(PLOTPANE_CODE)->ViewportLeft, Left);
  EXPECT_EQ(Times.size(), 0) << "no echo of the trace window's selection";

  // Late power batches repeating the newest sample's time: the first brings the cursor to the
  // data's end, the second leaves it there; the next move the user makes is still the user's
  // (the old code took it for the data's and selected no instruction).
  POWER_STORE* pPower = POWER_GetStore();
  for (int Batch = 0; Batch < 2; Batch++) {
    ASSERT_TRUE(QTest::qWaitFor([pWin] { return _Settled(pWin); }, 30000));
    const U64 Stored = POWER_NumStored(&pPower->RawSamples);
    ASSERT_GT(Stored, 0u);
    const POWER_SAMPLE Last = POWER_ReadRecord(&pPower->RawSamples, Stored - 1);
    const POWER_SAMPLE Again =
        (Last & 0xFFFFFFFF00000000ull) | (U32)((U32)Last + pPower->TimeStampOffset);
    const POWER_SAMPLE aLate[2] = {Again, Again};
    const I64 Before = pWin->GetPlotInfo(PLOTPANE_CODE)->Cursor;
    ASSERT_GT(POWER_AddSamples(aLate, 2), 0u);
    ASSERT_TRUE(QTest::qWaitFor([pWin] { return _Settled(pWin); }, 30000));
    if (Batch == 1) {
      ASSERT_EQ(pWin->GetPlotInfo(PLOTPANE_CODE)->Cursor, Before);
    }
  }

  // A click in the code pane with the timeline focused, halted.
  _Main()->activateWindow();
  QApplication::setActiveWindow(_Main());
  ASSERT_TRUE(QTest::qWaitForWindowActive(_Main()));
  QSignalSpy Back(pWin, &CWindow::BacktraceSelected);
  Times.clear();
  CTimelinePainter* pCode = f.timelinePainter;
  const QPoint Click(pCode->width() / 2, pCode->height() / 2);
  QTest::mouseClick(pCode, Qt::LeftButton, {}, Click);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Times.size() > 0 && Back.size() > 0; }, 5000))
      << Times.size() << " " << Back.size();
  const I64 Clicked = pWin->GetPlotInfo(PLOTPANE_CODE)->Cursor;
  EXPECT_EQ(Times.last()[0].toLongLong(), Clicked);
  const I64 ClickedIdx = Back.last()[0].toLongLong();
  EXPECT_EQ(ClickedIdx, CTimelineWindow::InstIdxAtTime(Clicked));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pTrace->GetItemInstIdx(pTrace->GetCursor()) == ClickedIdx; }, 5000))
      << pTrace->GetItemInstIdx(pTrace->GetCursor()) << " " << ClickedIdx;
  const auto* pHandler = qobject_cast<CTimelineInputHandler*>(pWin->GetInputHandler(PLOTPANE_CODE));
  ASSERT_NE(pHandler, nullptr);
  TIMELINE_REC Rec{};
  ASSERT_EQ(const_cast<CTimelineInputHandler*>(pHandler)->FindCursorRec(Clicked, &Rec), 0);
  ASSERT_GE(Rec.FuncIdx, 0);
  ASSERT_LT(Rec.FuncIdx, _TL.Funcs.NumItems);
  const auto* pFunc = (const TIMELINE_FUNC*)_TL.Funcs.papItems[Rec.FuncIdx];
  const U64 Addr = pTrace->GetInstAddr(ClickedIdx);
  EXPECT_TRUE(Addr >= pFunc->Start && Addr < pFunc->End)
      << std::hex << Addr << " outside " << pFunc->Start << ".." << pFunc->End;

  // A run: nothing while it runs, then the jump to the new data end announces the time only.
  Back.clear();
  Times.clear();
  int TimesWhileRunning = -1;
  const int Halts = Watch.Halts;
  auto Running = [&] { return b.pDevice->IsConnected() && !b.pDevice->IsHalted(); };
  auto Conn = QObject::connect(pWin, &CWindow::TimeSelected, pWin, [&] {
    if (Running()) TimesWhileRunning++;
  });
  auto BackConn = QObject::connect(pWin, &CWindow::BacktraceSelected, pWin, [&](I64 i) {
    if (Running() && i >= 0) TimesWhileRunning++;
  });
  TimesWhileRunning = 0;
  ASSERT_EQ(_Run("Debug.Continue"), QString());
  ASSERT_TRUE(_WaitHalt(&b, Watch, Halts));
  ASSERT_TRUE(QTest::qWaitFor([&] { return _CodePaneTookAll() && Times.size() > 0; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([pWin] { return _Settled(pWin); }, 30000));
  QObject::disconnect(Conn);
  QObject::disconnect(BackConn);
  EXPECT_EQ(TimesWhileRunning, 0) << "announced while running";
  // The code pane starts over with the run's new trace block and withdraws the selection (-1);
  // the jump itself selects no instruction.
  for (const QList<QVariant>& Args : Back)
    EXPECT_EQ(Args[0].toLongLong(), -1) << "the jump to new data selects no instruction";
  EXPECT_GT(pWin->GetPlotInfo(PLOTPANE_CODE)->Cursor, Clicked);

  // A row of the data sampling window's sample table.
  ASSERT_EQ(_Run("Window.Show", {"Data Sampling"}), QString());
  CDataSamplingWindow* pData = CDataSamplingWindow::GetIfCreated();
  ASSERT_NE(pData, nullptr);
  auto* pTabs = pData->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
  ASSERT_NE(pTabs, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pTabs->isVisible(); }, 5000));
  QTest::mouseClick(pTabs->tabBar(), Qt::LeftButton, {}, pTabs->tabBar()->tabRect(1).center());
  ASSERT_EQ(pData->GetStackedWidget()->currentIndex(), 1);
  CTableWidget* pTable = pData->GetTable();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pTable->isVisible() && pTable->RowCount() > 3; }, 5000));
  const QRect Cell = pTable->CellRect(1, 0);
  QTest::mouseClick(pTable->GetTable()->viewport(), Qt::LeftButton, {},
                    QPoint(20, Cell.center().y()));
  const I64 SampleRow = pTable->GetSelectedRow();
  ASSERT_GE(SampleRow, 0);
  const I64 SampleTime =
      DSAMPLE_GetTimeOffset() + CDataSamplingSetupModel::GetSampleTime((U64)SampleRow);
  EXPECT_TRUE(QTest::qWaitFor([&] { return CursorsAt(SampleTime); }, 5000))
      << SampleTime << " " << pWin->GetPlotInfo(PLOTPANE_CODE)->Cursor;
}

// After a step the shown code pane neither takes the new trace nor starts over for 200 ms of
// the panes' clock (set here); one millisecond later it has taken the whole store.
TEST_F(TimelineOnBoard, StepHoldsTheCodePaneFor200ms) {
  BOARD b;
  ASSERT_TRUE(_Start(&b));
  CStoreWatch Watch;
  ASSERT_TRUE(_Fill(&b, Watch));
  ASSERT_TRUE(QTest::qWaitFor(_CodePaneTookAll, 30000));
  s_NowMs = PLOTPANE_GetTimeMs();
  PLOTPANE_SetClock(&_Clock);
  const I64 T0 = s_NowMs;
  const U64 Taken = TIMELINE_GetTotalAddrs();
  const int Steps = Watch.Steps;
  ASSERT_EQ(_Run("Debug.StepInto"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Watch.Steps > Steps && b.pDevice->IsHalted(); }, 30000));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !b.pTrace->IsUpdating() && !_CodePaneTookAll(); }, 30000))
      << "the step brought trace data";
  const struct {
    I64 SinceStep;
    bool Taken;
  } aRows[] = {{0, false}, {100, false}, {199, false}, {200, false}, {201, true}};
  for (const auto& r : aRows) {
    SCOPED_TRACE(QStringLiteral("%1 ms after the step").arg(r.SinceStep).toStdString());
    s_NowMs = T0 + r.SinceStep;
    if (r.Taken) {
      EXPECT_TRUE(QTest::qWaitFor(_CodePaneTookAll, 10000))
          << TIMELINE_GetTotalAddrs() << " of " << ITRACE_GetInstsToBlockEnd(0) + 1;
      continue;
    }
    for (int Tick = 0; Tick < 5; Tick++) {
      b.pWin->OnPeriodicUpdateTimeout();
      QTest::qWait(0);
    }
    EXPECT_EQ(TIMELINE_GetTotalAddrs(), Taken);
  }
}

// "Reset Data" in the context menus of the data sampling, power sampling and code profile
// windows, and Timeline.Reset typed into the console: each asks first; answered Yes it empties
// the four stores, answered No it leaves them. One right click opens one menu.
TEST_F(TimelineOnBoard, ResetDataFromTheContextMenusAndTheConsole) {
  BOARD b;
  ASSERT_TRUE(_Start(&b));
  CStoreWatch Watch;
  ASSERT_EQ(_Run("Window.Show", {"Data Sampling"}), QString());
  ASSERT_EQ(_Run("Window.Show", {"Power Sampling"}), QString());
  ASSERT_EQ(_Run("Window.Show", {"Code Profile"}), QString());
  ASSERT_EQ(_Run("Window.Show", {"Console"}), QString());
  CDataSamplingWindow* pData = CDataSamplingWindow::GetIfCreated();
  CPowerSamplingWindow* pPower = CPowerSamplingWindow::GetIfCreated();
  CCodeProfileWindow* pProfile = CCodeProfileWindow::GetIfCreated();
  ASSERT_TRUE(pData != nullptr && pPower != nullptr && pProfile != nullptr);
  CPromptAnswerer Answerer;
  const QString kEntry = QStringLiteral("Reset Data");
  int Menus = 1; // menus the last right click opened
  // A new place for each click: the main window drops the first repeat at one place in a run.
  int Clicks = 0;
  auto At = [&Clicks] {
    Clicks++;
    return QPoint(8 + 3 * Clicks, 12);
  };
  // Each way in: true once the command ran (its menu entry clicked or the line entered).
  const struct {
    const char* sName;
    std::function<bool()> Run;
  } aWays[] = {
      {"data sampling window",
       [&] {
         _Main()->ShowDebugWindow(pData, true); // its Setup page, the expressions listed
         QWidget* p = pData->GetTreeView()->viewport();
         return QTest::qWaitFor([p] { return p->isVisible(); }, 5000) &&
                _ClickMenuEntry(p, At(), kEntry, &Menus);
       }},
      {"power sampling window",
       [&] {
         _Main()->ShowDebugWindow(pPower, true);
         QWidget* p = pPower->GetTable()->GetTable()->viewport();
         return QTest::qWaitFor([p] { return p->isVisible(); }, 5000) &&
                _ClickMenuEntry(p, At(), kEntry, &Menus);
       }},
      {"code profile window",
       [&] {
         _Main()->ShowDebugWindow(pProfile, true);
         QWidget* p = pProfile->GetTreeView()->viewport();
         return QTest::qWaitFor([p] { return p->isVisible(); }, 5000) &&
                _ClickMenuEntry(p, At(), kEntry, &Menus);
       }},
      {"console",
       [&] {
         CConsoleWindow* pConsole = CConsoleWindow::GetInstance();
         _Main()->ShowDebugWindow(pConsole, true);
         QLineEdit* pEdit = pConsole->GetForm().pLineEdit;
         if (!QTest::qWaitFor([pEdit] { return pEdit->isVisible(); }, 5000)) return false;
         pEdit->setFocus();
         QTest::keyClicks(pEdit, QStringLiteral("Timeline.Reset()"));
         QTest::keyClick(pEdit, Qt::Key_Return);
         return true;
       }},
  };
  for (const auto& w : aWays) {
    for (const bool Yes : {false, true}) {
      SCOPED_TRACE(
          QStringLiteral("%1, answered %2").arg(w.sName).arg(Yes ? "Yes" : "No").toStdString());
      ASSERT_TRUE(_Fill(&b, Watch)) << _Text(_Counts()).toStdString();
      const STORE_COUNTS Before = _Counts();
      const qsizetype Asked = Answerer.Seen.size();
      Answerer.Push(PROMPT_Click(Yes ? QMessageBox::Yes : QMessageBox::No));
      Menus = 1;
      ASSERT_TRUE(w.Run());
      EXPECT_EQ(Menus, 1) << "menus opened by one right click";
      ASSERT_TRUE(QTest::qWaitFor([&] { return Answerer.Seen.size() > Asked; }, 5000))
          << "the question";
      const STORE_COUNTS After = _Counts();
      for (int s = 0; s < NUM_STORES; s++) {
        if (Yes) {
          EXPECT_EQ(After.a[s], 0u) << kStoreNames[s];
        } else { // the profile counts may still take the last read's fetches
          EXPECT_GE(After.a[s], Before.a[s]) << kStoreNames[s];
          EXPECT_GT(After.a[s], 0u) << kStoreNames[s];
        }
      }
    }
  }
  EXPECT_EQ(Answerer.Unexpected(), 0);
}
