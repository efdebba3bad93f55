// The power sampling window on the simulated board (SIM-M3-256K), through the real window: the
// frequency drop-down, the read loop from main to test_done against devicectl's samples of the
// same run, the start rules on attach and on a download with reset, "Off", the export header,
// Go To Time past the end, the timeline's time from a selected row and the context menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QMenu>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "core/const.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CPowerSamplingModel.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "gui/windows/timeline/combochoice.h"
#include "gui/framework/power.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/viewtick.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "tests/device/stream_fixture.h"
#include "tests/gui/windows/timeline/power_oracle.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"
#include "tests/support/test_tool.h"

namespace {

const char* kFirmware = "rtos_m3_O1.elf";

// Value in the upper 32 bits, time stamp in microseconds in the lower, as the read completions
// deliver them.
U64 _Rec(U32 Stamp, U32 Value) {
  return ((U64)Value << 32) | Stamp;
}

std::vector<std::pair<I32, I64>> _aSaved;  // the project's recorded settings
std::vector<std::pair<I32, I64>> _aEdited; // Edit.SysVar as it ran
// A plain pointer to the fixture's window for the free functions below, which cannot reach the
// fixture. It must be nulled before the window is destroyed, or a broadcast would call a dead
// object.
CPowerSamplingWindow* _pWindow = nullptr;
const int kExportPowerGraphs = ACTION_ID("Export.PowerGraphs");
QStringList _aExportArgs; // the arguments Export.PowerGraphs ran with
I64 _NowMs = 0;           // the window's throttle clock
// Returns the time the case has set, so the 50 ms throttle can be tested to the millisecond
// without waiting.
I64 _Clock() {
  return _NowMs;
}

// Takes the project's place behind s_pfSaveSysVar and just notes what the window asks to have
// recorded.
I32 _Save(I32 Id, I64 Value) {
  _aSaved.push_back({Id, Value});
  return 0;
}
// A variable's change as the main window broadcasts it: to the view's stream reads and the window.
void _Broadcast(I32 Id, I64 Value) {
  CViewStreams::GetInstance()->OnSysVarChanged(Id, Value);
  // Some tests run without a window; the stream reads must get the change all the same.
  if (_pWindow != nullptr) _pWindow->OnSysVarChanged(Id, Value);
}

// Notes the edit first and then broadcasts it, so a choice in the drop-down comes back to the
// window by the same path as a variable changed elsewhere.
void _Edited(I32 Id, I64 Value) {
  _aEdited.push_back({Id, Value});
  _Broadcast(Id, Value);
}

CViewStreams* _Streams() {
  return CViewStreams::GetInstance();
}

// Runs the real window on the simulated board, with the project's save function and the
// Edit.SysVar hook replaced by recorders. The system variables, the hooks and the power store
// belong to the process, so TearDown puts them back or empties them for the next test.
class PowerWindowTest : public StreamTest {
protected:
  std::unique_ptr<CPowerSamplingWindow> pWindow;
  I64 SavedSpeed = 0, SavedStartup = 0;

  static void SetUpTestSuite() {
    TEST_App("power_window_test");
    ACTION_InitTable();
    MSG_InitCatalogue();
    // Static, because the actions are its children and have to live on after this function, for as
    // long as tests trigger them.
    static QWidget Host;
    QAction* pEdit = new QAction(&Host);
    pEdit->setObjectName(QStringLiteral("actionEditSysVar"));
    Host.addAction(pEdit);
    QObject::connect(pEdit, &QAction::triggered, &Host, [] { ACTION_EditSysVar(); });
    QAction* pExport = new QAction(&Host);
    pExport->setObjectName(QStringLiteral("actionExportPowerGraphs"));
    Host.addAction(pExport);
    // Keeps the arguments of the command instead of exporting, so the export case can check the
    // path without a file being written.
    QObject::connect(pExport, &QAction::triggered, &Host,
                     [] { _aExportArgs = ACTION_GetArgs(kExportPowerGraphs); });
    // Comes last, when the host already holds both actions, named and connected.
    ACTION_LinkWidgetActions(&Host);
  }
  void SetUp() override {
    StreamTest::SetUp();
    SavedSpeed = SYSVAR_GetInt(VAR_POWER_SAMPLING_SPEED);
    SavedStartup = SYSVAR_GetInt(VAR_STARTUP_COMPLETE);
    // Speed 0 is "Off", so a test begins without a sampling rate until it picks one itself.
    SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, 0);
    _aSaved.clear();
    _aEdited.clear();
    CPowerSamplingWindow::s_pfSaveSysVar = &_Save;
    ACTION_SetSysVarEditedFuncs(&_Edited, nullptr);
  }
  void TearDown() override {
    // The pointer is cleared first, then the window goes while the hooks, the store and the device
    // it uses are still there. The base class is torn down last, after the variables have their
    // old values again.
    _pWindow = nullptr;
    pWindow.reset();
    ACTION_SetSysVarEditedFuncs(nullptr, nullptr);
    CPowerSamplingWindow::s_pfSaveSysVar = nullptr;
    POWER_SetAvgFilterLen(0);
    POWER_ClearStore();
    SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, SavedSpeed);
    SYSVAR_SetInt(VAR_STARTUP_COMPLETE, SavedStartup);
    StreamTest::TearDown();
  }
  // Kept out of SetUp so that a test decides whether the window is made before or after the
  // program starts, or not at all.
  void MakeWindow() {
    pWindow = std::make_unique<CPowerSamplingWindow>();
    _pWindow = pWindow.get();
    // Room for far more samples than the run yields. In a smaller ring the oldest would be
    // overwritten, and the row count could not match devicectl's.
    pWindow->SetPreference(PREF_MAX_POWER_SAMPLES, 1000000);
    pWindow->resize(600, 500);
  }
  // Pos is the length of the call record taken earlier by the caller, so starts from before that
  // moment do not count.
  bool StartScheduledSince(size_t Pos) const {
    for (size_t i = Pos; i < aRecCalls.size(); i++) {
      if (aRecCalls[i].find("StartPowerTrace") != std::string::npos) return true;
    }
    return false;
  }
  // Selects the drop-down item as a user types its text; the choice is applied once the
  // keyboard search settled.
  void Choose(const QString& Text) {
    QComboBox* pBox = pWindow->GetSamplingFreqComboBox();
    pBox->setFocus();
    QTest::keyClicks(pBox, Text);
    // These checks leave only this helper when they fail; the calling test goes on and reports its
    // own failures after them.
    ASSERT_EQ(pBox->currentText(), Text);
    ASSERT_TRUE(QTest::qWaitFor([pBox] { return !COMBOCHOICE_IsPending(pBox); }, 5000));
  }
};

// Takes the whole path through the window: a typed rate, the start at start-up complete, the read
// loop during a run to test_done, then the table, export and screen against devicectl's samples,
// and the stop at the end.
TEST_F(PowerWindowTest, SamplesAt10kHzFromMainToTestDone) {
  const TEST_ELF Elf = StartProgram(kFirmware);
  MakeWindow();
  pWindow->show();
  // The frequency is chosen before start-up completes, so that the 1 kHz that typing passes
  // on the way starts nothing; start-up complete then starts the trace at 10 kHz.
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 0);
  size_t Pos = aRecCalls.size();
  Choose(QStringLiteral("10 kHz"));
  // Typing passes "1 kHz" on the way, as the drop-down's keyboard search does for a user; only
  // the settled choice is one frequency change.
  EXPECT_EQ(_aSaved, (std::vector<std::pair<I32, I64>>{{VAR_POWER_SAMPLING_SPEED, 10000}}));
  EXPECT_EQ(_aEdited, _aSaved);
  // The choice has been recorded and edited by now, but with start-up incomplete it must not have
  // scheduled a start.
  EXPECT_FALSE(pDevice->IsJobScheduled(JT_START_POWER_TRACE, 1));
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
  // The variable is set before the broadcast, so whoever reacts to the broadcast finds start-up
  // marked as complete.
  _Streams()->OnStartupComplete(0);
  ASSERT_TRUE(WaitForJob(JT_START_POWER_TRACE, Pos));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->IsUpdating(); }, 20000));
  // A scale of 1,000,000 means that the probe delivers microamperes, which the store turns into
  // mA.
  EXPECT_EQ(POWER_GetStore()->ValueScale, 1000000);
  EXPECT_EQ(Data.PowerFreq, 10000u);

  ASSERT_TRUE(TEST_RunAndWait());
  // devicectl's samples cover main to test_done, so the counts can only agree if this run has
  // halted at the same place.
  ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), TEST_Sym(Elf, "test_done"));
  const std::vector<U64> Oracle = POWER_DevicectlSamples(TEST_FirmwarePath(kFirmware));
  ASSERT_GT(Oracle.size(), 100u);
  CTableWidget* pTable = pWindow->GetTable();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pTable->RowCount() >= (I64)Oracle.size(); }, 30000))
      << pTable->RowCount() << " of " << Oracle.size();
  // The wait above ends as soon as enough rows are there. One more pass through the event loop
  // lets surplus samples arrive, so that the exact comparison can catch them.
  QTest::qWait(0);
  EXPECT_EQ(pTable->RowCount(), (I64)Oracle.size());
  EXPECT_TRUE(pWindow->IsUpdating()) << "halted, connected: the loop goes on";
  POWER_ExpectStoredRun(pTable->GetModel(), pTable->RowCount());
  EXPECT_TRUE(pWindow->GetStatusText().startsWith(QStringLiteral("Power Sampling: ")));
  POWER_ExpectExportMatches(pTable, Oracle);
  POWER_ExpectSelectedRowInGrab(pWindow.get(), pTable, 3, QStringLiteral("power_sampling_window"));

  // The position is taken before the stop, so that the wait cannot be met by an earlier entry in
  // the record.
  Pos = aRecCalls.size();
  pWindow->StopPowerSampling();
  ASSERT_TRUE(WaitForJob(JT_STOP_POWER_TRACE, Pos));
}

// With every window closed, the view's stream reads fill the power store all the same: the
// start-up broadcast starts the trace at 10 kHz, the "power reads" source reads while the target
// runs, and a run from main to test_done leaves devicectl's samples of the same run in the store:
// the same values in the same order, their time stamps one constant apart.
TEST_F(PowerWindowTest, TheStoreFillsWithEveryWindowClosed) {
  CViewStreams* pStreams = _Streams(); // made with the view, before the session
  ASSERT_EQ(CPowerSamplingWindow::GetIfCreated(), nullptr);
  const TEST_ELF Elf = StartProgram(kFirmware);
  pStreams->SetPreference(PREF_MAX_POWER_SAMPLES, 1000000);
  // Starts the count at zero, since the number stored is later compared exactly with devicectl's.
  POWER_ClearStore();
  // No drop-down exists here, so the rate goes straight into the variable, and the start-up
  // broadcast below has to pick it up.
  SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, 10000);
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
  size_t Pos = aRecCalls.size();
  pStreams->OnStartupComplete(0);
  ASSERT_TRUE(WaitForJob(JT_START_POWER_TRACE, Pos));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pStreams->IsPowerUpdating(); }, 20000));
  // Both spies are set before the target runs. Made after the run, they could miss the reads that
  // filled the store and count nothing.
  QSignalSpy Rounds(pStreams->GetPowerReads(), &CTickSource::timeout);
  QSignalSpy Reads(pStreams, &CViewStreams::PowerRead);

  ASSERT_TRUE(TEST_RunAndWait());
  ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), TEST_Sym(Elf, "test_done"));
  const std::vector<U64> Oracle = POWER_DevicectlSamples(TEST_FirmwarePath(kFirmware));
  ASSERT_GT(Oracle.size(), 100u);
  const FIFO_BUFFER* pRaw = &POWER_GetStore()->RawSamples;
  ASSERT_TRUE(QTest::qWaitFor([&] { return POWER_NumStored(pRaw) >= Oracle.size(); }, 30000))
      << POWER_NumStored(pRaw) << " of " << Oracle.size();
  QTest::qWait(0);
  ASSERT_EQ(POWER_NumStored(pRaw), (U64)Oracle.size());
  EXPECT_GT(Rounds.count(), 0) << "the view's source made the reads";
  EXPECT_GT(Reads.count(), 0) << "and announced them";
  EXPECT_EQ(CPowerSamplingWindow::GetIfCreated(), nullptr);
  // Without a model the check of the table texts is skipped; the spacing and the range of the
  // currents are still tested.
  POWER_ExpectStoredRun(nullptr, (I64)Oracle.size());
  // The store re-bases its stamps, so they differ from devicectl's by a constant. If devicectl
  // starts at 5000 and the store at 0, each pair must differ by 5000. The subtraction in 32 bits
  // stays right when a stamp wraps.
  const U32 Offset = (U32)Oracle[0] - (U32)POWER_ReadRecord(pRaw, 0);
  for (size_t k = 0; k < Oracle.size(); k++) {
    const POWER_SAMPLE r = POWER_ReadRecord(pRaw, k);
    // The upper halves hold the values, which re-basing must leave untouched, so they are compared
    // bit for bit.
    ASSERT_EQ(r >> 32, Oracle[k] >> 32) << k;
    ASSERT_EQ((U32)Oracle[k] - (U32)r, Offset) << k;
  }

  Pos = aRecCalls.size();
  ASSERT_TRUE(pStreams->StopPowerSampling());
  ASSERT_TRUE(WaitForJob(JT_STOP_POWER_TRACE, Pos));
}

// The window cases on the board at main, start-up complete, the window made after connecting.
class PowerWindowCases : public PowerWindowTest {
public:
  // The cases are plain lambdas and not members, so they reach the protected parts of the fixture
  // through these public functions.
  CPowerSamplingWindow* Window() { return pWindow.get(); }
  size_t Calls() const { return aRecCalls.size(); }
  bool Wait(I32 Type, size_t Pos) { return WaitForJob(Type, Pos); }
  void Pick(const QString& Text) { Choose(Text); }
  bool StartScheduled() { return pDevice->IsJobScheduled(JT_START_POWER_TRACE, 1); }
  // The first start since Pos comes after the first stop since Pos.
  bool StartAfterStop(size_t Pos) const {
    // SIZE_MAX stands for "not found". A stop at entry 12 and a start at entry 15 give true; if
    // either is missing the result is false.
    size_t Stop = SIZE_MAX, Start = SIZE_MAX;
    for (size_t i = Pos; i < aRecCalls.size(); i++) {
      // The test for SIZE_MAX keeps the first match, so later stops do not move the position.
      if (Stop == SIZE_MAX && aRecCalls[i].find("JT_STOP_POWER_TRACE") != std::string::npos)
        Stop = i;
      if (Start == SIZE_MAX && aRecCalls[i].find("JT_START_POWER_TRACE") != std::string::npos)
        Start = i;
    }
    return Stop != SIZE_MAX && Start != SIZE_MAX && Stop < Start;
  }
  // No start scheduled now and none completed since Pos after a while.
  bool NoStartSince(size_t Pos) {
    // A start may be waiting in the queue without an entry in the call record yet, so the queue is
    // asked first. Pumping then gives a delayed start the time to show up in the record.
    if (pDevice->IsJobScheduled(JT_START_POWER_TRACE, 1)) return false;
    Pump(100);
    return !StartScheduledSince(Pos);
  }
};

using CASE_FUNC = std::function<void(PowerWindowCases&)>;
// The case gets the fixture by reference and works on the window that EdgeCases has just made for
// it.
struct CASE {
  const char* sName;
  CASE_FUNC Run;
};

const CASE _aCases[] = {
    {"Off records the setting, runs Edit.SysVar and does not restart",
     [](PowerWindowCases& t) {
       size_t Pos = t.Calls();
       SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, 1000);
       // The change comes from outside the window here: the drop-down has to follow it, and
       // nothing may be saved back.
       _Broadcast(VAR_POWER_SAMPLING_SPEED, 1000);
       EXPECT_EQ(t.Window()->GetSamplingFreqComboBox()->currentText(), QStringLiteral("1 kHz"));
       EXPECT_TRUE(_aSaved.empty()) << "the variable's own value is not recorded again";
       ASSERT_TRUE(t.Wait(JT_START_POWER_TRACE, Pos));
       Pos = t.Calls();
       t.Pick(QStringLiteral("Off"));
       EXPECT_EQ(_aSaved, (std::vector<std::pair<I32, I64>>{{VAR_POWER_SAMPLING_SPEED, 0}}));
       // Calling back() on an empty vector is undefined, so this has to be an ASSERT.
       ASSERT_FALSE(_aEdited.empty());
       EXPECT_EQ(_aEdited.back(), (std::pair<I32, I64>{VAR_POWER_SAMPLING_SPEED, 0}));
       EXPECT_EQ(SYSVAR_GetInt(VAR_POWER_SAMPLING_SPEED), 0);
       // A restart would come from the completion of the stop, so the search for a start makes
       // sense only after that completion.
       ASSERT_TRUE(t.Wait(JT_STOP_POWER_TRACE, Pos));
       EXPECT_TRUE(t.NoStartSince(Pos));
     }},
    {"a speed change restarts the trace only once the stop is done",
     [](PowerWindowCases& t) {
       SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, 1000);
       size_t Pos = t.Calls();
       _Broadcast(VAR_POWER_SAMPLING_SPEED, 1000);
       ASSERT_TRUE(t.Wait(JT_START_POWER_TRACE, Pos));
       // Moved past the first start; otherwise that one could satisfy the wait for the restart
       // below.
       Pos = t.Calls();
       SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, 10000);
       _Broadcast(VAR_POWER_SAMPLING_SPEED, 10000);
       // Checked right after the broadcast, before the event loop runs again and the stop can
       // complete.
       EXPECT_FALSE(t.StartScheduled()) << "nothing started before the stop completed";
       ASSERT_TRUE(t.Wait(JT_STOP_POWER_TRACE, Pos));
       ASSERT_TRUE(t.Wait(JT_START_POWER_TRACE, Pos)) << "restarted from the stop's completion";
       EXPECT_TRUE(t.StartAfterStop(Pos));
       Pos = t.Calls();
       t.Window()->StopPowerSampling();
       ASSERT_TRUE(t.Wait(JT_STOP_POWER_TRACE, Pos));
       EXPECT_TRUE(t.NoStartSince(Pos)) << "a plain stop restarts nothing";
     }},
    {"attach starts at once; a download with reset only on start-up complete",
     [](PowerWindowCases& t) {
       // Set without a broadcast, so that the connect and start-up events below are what starts
       // the trace.
       SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, 10000);
       size_t Pos = t.Calls();
       // Flag 0 stands for a connection with download and reset, where the start has to wait for
       // start-up complete. CM_ATTACH below has no such phase to wait for.
       _Streams()->OnDeviceConnectDone(0);
       EXPECT_TRUE(t.NoStartSince(Pos)) << "download and reset";
       _Streams()->OnStartupComplete(0);
       ASSERT_TRUE(t.Wait(JT_START_POWER_TRACE, Pos));
       Pos = t.Calls();
       t.Window()->StopPowerSampling();
       ASSERT_TRUE(t.Wait(JT_STOP_POWER_TRACE, Pos));
       Pos = t.Calls();
       _Streams()->OnDeviceConnectDone(CM_ATTACH);
       // The flag makes the store join the first block of the new trace to the samples it already
       // holds, instead of using the probe's new time stamps as they are.
       EXPECT_TRUE(POWER_GetStore()->RestartPending);
       ASSERT_TRUE(t.Wait(JT_START_POWER_TRACE, Pos)) << "attach";
       Pos = t.Calls();
       t.Window()->StopPowerSampling();
       ASSERT_TRUE(t.Wait(JT_STOP_POWER_TRACE, Pos));
     }},
    {"three columns and the export header with the average off",
     [](PowerWindowCases& t) {
       CTableWidget* pTable = t.Window()->GetTable();
       EXPECT_EQ(pTable->GetModel()->columnCount(), 3);
       EXPECT_EQ(pTable->objectName(), QStringLiteral("Power Sampling"));
       QTemporaryDir Dir;
       const QString Path = Dir.filePath(QStringLiteral("empty.csv"));
       ASSERT_TRUE(pTable->ExportCSV(Path));
       // With no samples stored the file is the header and a single line end, without an empty
       // row.
       EXPECT_EQ(YFile::ReadData(Path, 0), QByteArray("Index,Time,Ch 0 [mA]\n"));
     }},
    {"Go To Time past the end selects the last row",
     [](PowerWindowCases& t) {
       std::vector<U64> Block;
       for (U32 i = 0; i < 50; i++)
         Block.push_back(_Rec(i * 100, 5000));
       // The samples go straight into the store, without a trace. The last of the 50 lies at 49 *
       // 100 us = 4.9 ms, so the typed 9 is past the end.
       POWER_AddSamples(Block.data(), 50);
       CTableWidget* pTable = t.Window()->GetTable();
       CPromptAnswerer Answerer;
       // The answer is queued before the action is triggered, because the prompt is open and
       // waiting while trigger() runs.
       Answerer.Push(PROMPT_Type(QStringLiteral("9"), Qt::Key_Return, QStringLiteral("lineEdit")));
       pTable->GetGotoTimeAction()->trigger();
       EXPECT_EQ(Answerer.Unexpected(), 0);
       EXPECT_EQ(pTable->GetSelectedRow(), 49);
     }},
    {"a selected row moves the timeline's time",
     [](PowerWindowCases& t) {
       std::vector<U64> Block;
       for (U32 i = 0; i < 50; i++)
         Block.push_back(_Rec(i * 100, 5000));
       POWER_AddSamples(Block.data(), 50);
       // The offset between the sample times and the timeline's time, 7 us in picoseconds. It is
       // added when the window announces a time and taken off when it receives one.
       POWER_GetStore()->PaneTimeOffset = 7000000;
       QList<I64> Times;
       QObject::connect(t.Window(), &CWindow::TimeSelected, t.Window(),
                        [&](I64 Time) { Times << Time; });
       t.Window()->GetTable()->SelectRow(4, true);
       // Row 4 lies at 4 * 100 us, so the announced time is 407 us.
       EXPECT_EQ(Times, QList<I64>{7000000 + 400000000});
       // Less the offset this is 1250 us, between row 12 at 1200 us and row 13 at 1300 us; the
       // earlier one is selected.
       t.Window()->OnTimeSelected(7000000 + 1250000000);
       EXPECT_EQ(t.Window()->GetTable()->GetSelectedRow(), 12) << "the sample at 1.25 ms";
       // Selecting a row because of the timeline must not announce a time again, or the two views
       // would keep answering each other.
       EXPECT_EQ(Times.size(), 1) << "no echo back to the timeline";
     }},
    {"a completion beyond its request or without a buffer is ignored; a stale one too",
     [](PowerWindowCases& t) {
       SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, 10000);
       std::vector<U64> Block;
       for (U32 i = 0; i < 20; i++)
         Block.push_back(_Rec(i * 100, 5000));
       // Completions are taken only while the read timer is active, as the last step of this case
       // shows, so it is switched on before the first one.
       t.Window()->SetReadTimerActive(true);
       // The arguments are the number asked for, the number read and the buffer. Twenty samples
       // for a request of ten are refused as a whole and not cut to ten.
       _Streams()->OnDeviceReadPowerTraceDone(10, 20, Block.data());
       _Streams()->OnDeviceReadPowerTraceDone(10, 5, nullptr);
       EXPECT_EQ(t.Window()->GetTable()->RowCount(), 0);
       _Streams()->OnDeviceReadPowerTraceDone(10, 3, Block.data());
       EXPECT_EQ(t.Window()->GetTable()->RowCount(), 3);
       t.Window()->SetReadTimerActive(false);
       // Passes the next three records, so a table that still has three rows proves that the block
       // was refused and not merely repeated.
       _Streams()->OnDeviceReadPowerTraceDone(10, 3, Block.data() + 3);
       EXPECT_EQ(t.Window()->GetTable()->RowCount(), 3) << "read after the timer stopped";
     }},
    {"empty reads end polling only at reset, after three; status at most every 50 ms",
     [](PowerWindowCases& t) {
       SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, 10000);
       CPowerSamplingWindow* w = t.Window();
       w->SetReadTimerActive(true);
       // The target is halted but not at reset, so even five empty reads in a row must not end the
       // polling.
       for (int i = 0; i < 5; i++)
         _Streams()->OnDeviceReadPowerTraceDone(10000, 0, nullptr);
       EXPECT_TRUE(w->IsUpdating()) << "halted and connected: polling goes on";
       // The resume between the two resets takes the target away from reset; the last call leaves
       // it there, and from then on empty reads count.
       _Streams()->OnDeviceResetDone(0, 0);
       _Streams()->OnDeviceAboutToResume(0);
       _Streams()->OnDeviceResetDone(0, 0);
       // Three empty reads bring the count to its limit with polling still on. The next one goes
       // over it, stops the timer and schedules the stop of the trace.
       for (int i = 0; i < 3; i++)
         _Streams()->OnDeviceReadPowerTraceDone(10000, 0, nullptr);
       EXPECT_TRUE(w->IsUpdating());
       EXPECT_EQ(w->GetReadMissCount(), 3u);
       const size_t Pos = t.Calls();
       _Streams()->OnDeviceReadPowerTraceDone(10000, 0, nullptr);
       EXPECT_FALSE(w->IsUpdating()) << "the fourth empty read at reset";
       EXPECT_FALSE(w->IsReadTimerRunning());
       t.Wait(JT_STOP_POWER_TRACE, Pos); // scheduled (the trace was not running)
       // Replaced only now, just before the part that depends on the throttle.
       CPowerSamplingWindow::SetClock(&_Clock);
       std::vector<U64> Block = {_Rec(0, 1), _Rec(100, 2)};
       int Emits = 0;
       QObject::connect(w, &CWindow::StatusTextChanged, w, [&] { Emits++; });
       // The gaps count from the last announcement: 1030 and 1049 come 30 and 49 ms after 1000 and
       // stay silent, 1051 comes 51 ms after it and announces. 1080 is again too early, and 1102
       // is 51 ms after 1051.
       for (I64 Ms : {1000, 1030, 1049, 1051, 1080, 1102}) {
         _NowMs = Ms;
         // The fourth empty read has ended polling, and a completion is ignored while the timer is
         // off.
         w->SetReadTimerActive(true);
         _Streams()->OnDeviceReadPowerTraceDone(2, 2, Block.data());
       }
       // The clock is static and would outlast this window, so it is put back before the checks.
       CPowerSamplingWindow::SetClock(nullptr);
       EXPECT_EQ(Emits, 3) << "at 1000, 1051 and 1102";
       // The samples taken in the loop have cleared the flag, so later blocks follow on without
       // losing their first sample.
       EXPECT_FALSE(POWER_GetStore()->RestartPending);
     }},
    {"the export action proposes the default path and runs Export.PowerGraphs",
     [](PowerWindowCases& t) {
       QTemporaryDir Dir;
       const QString Path = Dir.filePath(QStringLiteral("chosen.csv"));
       EXPECT_TRUE(t.Window()->GetDefaultExportFilePath().endsWith(
           QStringLiteral("Tavio_PowerSampling_") + QDate::currentDate().toString("yyMMdd") +
           QStringLiteral(".csv")));
       // Emptied first, so that arguments found afterwards must come from this trigger.
       _aExportArgs.clear();
       CPromptAnswerer Answerer;
       Answerer.Push(PROMPT_File(Path));
       // The whole chain runs inside this call: the prompt, its answer with the chosen path, and
       // the command that hands over its arguments.
       t.Window()->GetTable()->GetExportAction()->trigger();
       EXPECT_EQ(Answerer.Unexpected(), 0);
       EXPECT_EQ(Answerer.Last().Title, QStringLiteral("Export Power Sampling Data"));
       ASSERT_FALSE(_aExportArgs.isEmpty());
       EXPECT_EQ(_aExportArgs[0], Path);
     }},
    {"no menu while hidden; the frequency submenu first when shown",
     [](PowerWindowCases& t) {
       EXPECT_EQ(t.Window()->BuildContextMenu(), nullptr);
       t.Window()->show();
       // The caller owns the menu that BuildContextMenu returns, hence the unique_ptr.
       std::unique_ptr<QMenu> pMenu(t.Window()->BuildContextMenu());
       ASSERT_NE(pMenu, nullptr);
       const QList<QAction*> Actions = pMenu->actions();
       // An ASSERT, since the lines below index the list.
       ASSERT_GE(Actions.size(), 3);
       EXPECT_EQ(Actions[0]->text(), QStringLiteral("Sampling Fre&quency"));
       ASSERT_NE(Actions[0]->menu(), nullptr);
       // One entry for each item of the drop-down, which lets the pick below use the same index in
       // both.
       EXPECT_EQ(Actions[0]->menu()->actions().size(),
                 t.Window()->GetSamplingFreqComboBox()->count());
       EXPECT_EQ(Actions[1]->objectName(), QStringLiteral("actionGotoTime"));
       EXPECT_EQ(Actions[2]->objectName(), QStringLiteral("actionExport"));
       // A pick in the submenu moves the drop-down.
       SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 0);
       Actions[0]->menu()->actions()[5]->trigger();
       EXPECT_EQ(t.Window()->GetSamplingFreqComboBox()->currentIndex(), 5);
     }},
};

// The program is started once and the cases share its session, each with a new window. The store
// and the variables are reset before MakeWindow, so the window comes up with the speed at "Off"
// and no samples.
TEST_F(PowerWindowCases, EdgeCases) {
  StartProgram(kFirmware);
  for (const CASE& Case : _aCases) {
    SCOPED_TRACE(Case.sName);
    // As in TearDown, the plain pointer is cleared before the window it points to is destroyed.
    _pWindow = nullptr;
    pWindow.reset();
    POWER_ClearStore();
    POWER_GetStore()->PaneTimeOffset = 0;
    SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
    SYSVAR_SetInt(VAR_POWER_SAMPLING_SPEED, 0);
    MakeWindow();
    Case.Run(*this);
  }
}

} // namespace
