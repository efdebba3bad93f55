// The code profile of a real run on the simulated board: with the trace started at main and a
// run to test_done, the trace window's reads are counted (PROF_AddFetches of every address
// read) and the tree's run counts and fetch counts are checked against the PCs that
// gdb-multiarch's stepi gives on QEMU for the same ELF file (both sides without the
// instructions of IT blocks, which the simulated trace leaves out when they are skipped).
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <set>

#include "core/itrace.h"
#include "core/strconv.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/viewtick.h"
#include "gui/windows/trace/CCodeProfileDataModel.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/prof.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/gui/windows/trace/trace_fixture.h"
#include "tests/gui/windows/trace/trace_qemu.h"

namespace {

class CodeProfileBoardTest : public SimBoardTest {
protected:
  static void SetUpTestSuite() { TEST_App("trace_tests"); }
};

const CCodeProfileItem* _FuncAt(const CCodeProfileItem& Root, U64 Addr) {
  for (const CCodeProfileItem& Item : Root.Children) {
    if (Item.Type == CPI_FUNC && Item.Addr == Addr) return &Item;
  }
  return nullptr;
}

I64 g_EpochMs = 1000; // the live update's wall clock, moved by the test
I64 _Epoch() {
  return g_EpochMs;
}
I64 _Monotonic() {
  return g_EpochMs;
}

// The window, counting the statistics results and those after the last one with new data.
class CountingProfileWindow : public CCodeProfileWindow {
public:
  void OnDeviceReadInstStatsDone(U32 NumRanges, U64* paRanges, I32 NumRead, U64 Result2,
                                 U64 Result3, void* paStats1, void* paStats2) override {
    Results++;
    SinceNew = Result2 != LastTotal ? 0 : SinceNew + 1;
    LastTotal = Result2;
    CCodeProfileWindow::OnDeviceReadInstStatsDone(NumRanges, paRanges, NumRead, Result2, Result3,
                                                  paStats1, paStats2);
  }
  int Results = 0;   // results taken
  int SinceNew = 0;  // results since the last one with a new total
  U64 LastTotal = 0; // the last total
};

} // namespace

// With Trace Pins on the streaming simulated probe the profile comes from statistics reads,
// decided by the window's ticks on the test's clock: while halted, exactly three reads after
// the last one with new data, three more after an update request, none with Trace Buffer.
// The counts of a run from main to test_done equal gdb's stepi on QEMU.
TEST_F(CodeProfileBoardTest, LiveStatisticsReadsOfARunMatchQemu) {
  const char* const sElf = "trace_m3_O1.elf";
  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  ASSERT_TRUE(RunToSym(sElf, "main"));
  const std::string Elf = TEST_FirmwarePath(sElf);
  const auto Funcs = TRACE_NmFuncs(Elf);
  CCodeProfileWindow::SetClocks(&_Epoch, &_Monotonic);
  auto* pWin = new CountingProfileWindow();
  pWin->resize(800, 600);
  pWin->show();
  pWin->OnProgramFileOpened(QString::fromStdString(Elf));
  ASSERT_FALSE(pWin->GetModel()->StatRanges.isEmpty());
  ASSERT_TRUE(pDevice->GetStreamingTraceCapability());
  CTickSource* pTimer = pWin->GetStatsPoll();
  pDevice->StartSimpleInstTraceAsync();
  ASSERT_TRUE(PumpUntil([&] { return pTimer->isActive(); }));
  pTimer->stop(); // the test ticks
  // One tick 10 ms on; true when it read statistics (then after the result came).
  const auto Tick = [&] {
    g_EpochMs += 10;
    const int Before = pWin->Results;
    pWin->OnUpdateTimerTimeout();
    if (!pWin->IsUpdating()) return false;
    EXPECT_TRUE(PumpUntil([&] { return pWin->Results > Before; }));
    return true;
  };
  const auto Ticks = [&](int n) {
    int Reads = 0;
    for (int i = 0; i < n; i++)
      Reads += Tick();
    return Reads;
  };
  Ticks(10);
  EXPECT_EQ(pWin->SinceNew, 3) << "halted at main";
  EXPECT_EQ(Ticks(10), 0);
  pWin->Update(0, 0);
  EXPECT_EQ(Ticks(10), 3) << "after an update request";
  ASSERT_TRUE(ContinueTo(Funcs.at("test_done").Start));
  const int Before = pWin->Results;
  Ticks(10);
  EXPECT_EQ(pWin->SinceNew, 3) << "halted at test_done";
  EXPECT_EQ(pWin->Results - Before, 4) << "one with the run's counts, three without";
  g_EpochMs += 200;
  pWin->OnUpdateTimerTimeout(); // the refresh
  const U64 Total = PROF_GetTotalFetchCount();
  EXPECT_GT(Total, 500u);
  EXPECT_TRUE(pWin->GetStatusText().startsWith(
      "Code Profile Instruction Count: " + StrConv::U64ToStr(Total, true) + " in "))
      << pWin->GetStatusText().toStdString();
  // Trace Buffer: the statistics are left to the simple-trace reads.
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_BUFFER);
  pWin->Update(0, 0);
  EXPECT_EQ(Ticks(10), 0);
  pDevice->StopSimpleInstTraceAsync();
  PumpUntil([&] { return !pDevice->GetTraceState().IsInstTraceStarted.load(); });
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
  CCodeProfileWindow::SetClocks(nullptr, nullptr);

  std::string Why;
  std::vector<U64> aQemu = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Funcs.at("main").Start,
                                           Funcs.at("test_done").Start, &Why);
  if (aQemu.empty()) {
    delete pWin;
    GTEST_SKIP() << "QEMU reference: " << Why;
  }
  aQemu.pop_back(); // up to test_done, without it
  const CCodeProfileItem& Root = pWin->GetModel()->Root;
  for (const char* sName : {"prof_square", "prof_sum", "loop_plain", "loop_mem"}) {
    SCOPED_TRACE(sName);
    const NM_FUNC f = Funcs.at(sName);
    const CCodeProfileItem* pFunc = _FuncAt(Root, f.Start);
    ASSERT_TRUE(pFunc);
    EXPECT_EQ(pFunc->Stats[0].RunCnt, (U64)std::count(aQemu.begin(), aQemu.end(), f.Start));
    const U64 Inside = std::count_if(aQemu.begin(), aQemu.end(),
                                     [&](U64 a) { return a >= f.Start && a < f.Start + f.Size; });
    EXPECT_EQ(pFunc->Stats[0].FetchCnt, Inside);
  }
  delete pWin;
  PROF_Reset();
}

TEST_F(CodeProfileBoardTest, RunCountsAndFetchCountsOfARunMatchQemu) {
  const char* const sElf = "trace_m3_O1.elf";
  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  ITRACE_Init(10000000, 1000000);
  ASSERT_TRUE(RunToSym(sElf, "main"));
  const std::string Elf = TEST_FirmwarePath(sElf);
  const auto Funcs = TRACE_NmFuncs(Elf);
  const U64 Main = Funcs.at("main").Start, End = Funcs.at("test_done").Start;
  CInstTraceWindow* pWin = CInstTraceWindow::GetInstance();
  pWin->show();
  pWin->Clear();
  pDevice->StartSimpleInstTraceAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetTraceState().IsInstTraceStarted.load(); }));
  ASSERT_TRUE(ContinueTo(End));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pWin->IsUpdating(); }, 30000));
  std::vector<U64> aRead;
  for (I64 i = pWin->GetTotalInstCount() - 1; i >= 1; i--)
    aRead.push_back(pWin->GetInstAddr(i));
  pDevice->StopSimpleInstTraceAsync();
  PumpUntil([&] { return !pDevice->GetTraceState().IsInstTraceStarted.load(); });
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
  ASSERT_GT(aRead.size(), 500u);

  CCodeProfileDataModel Model;
  PROF_Reset();
  PROF_AddFetches((U32)aRead.size(), aRead.data());
  Model.Rebuild(false, true);
  std::string Why;
  std::vector<U64> aQemu = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Main, End, &Why);
  if (aQemu.empty()) GTEST_SKIP() << "QEMU reference: " << Why;
  ASSERT_EQ(aQemu.back(), End) << "test_done not reached";
  aQemu.pop_back(); // up to test_done, without it
  const std::set<U64> It = TRACE_ItBlockAddrs(TEST_Disassemble(Elf));
  std::vector<U64> Reference;
  std::copy_if(aQemu.begin(), aQemu.end(), std::back_inserter(Reference),
               [&](U64 a) { return !It.count(a); });
  for (const char* sName : {"prof_square", "prof_sum", "it_patterns", "loop_plain", "loop_mem"}) {
    SCOPED_TRACE(sName);
    const NM_FUNC f = Funcs.at(sName);
    const CCodeProfileItem* pFunc = _FuncAt(Model.Root, f.Start);
    ASSERT_TRUE(pFunc);
    EXPECT_EQ(pFunc->Stats[0].RunCnt, (U64)std::count(Reference.begin(), Reference.end(), f.Start));
    if (std::string(sName).rfind("loop_", 0) != 0) continue;
    const U64 Inside = std::count_if(Reference.begin(), Reference.end(),
                                     [&](U64 a) { return a >= f.Start && a < f.Start + f.Size; });
    EXPECT_EQ(pFunc->Stats[0].FetchCnt, Inside);
  }
  // The root accounts for every fetch; "[Unaccounted]" holds what no top-level item has.
  const U64 Total = PROF_GetTotalFetchCount();
  EXPECT_EQ(Model.Root.Stats[1].FetchCnt, Total);
  U64 Items = 0;
  for (const CCodeProfileItem& Top : Model.Root.Children) {
    if (Top.Type != CPI_UNACCOUNTED) Items += Top.Stats[0].FetchCnt;
  }
  ASSERT_EQ(Model.Root.Children.back().Type, CPI_UNACCOUNTED);
  EXPECT_EQ(Model.Root.Children.back().Stats[0].FetchCnt, Total - Items);
  PROF_Reset();
}
