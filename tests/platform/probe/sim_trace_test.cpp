// Instruction trace, its time stamps and statistics, trace events and the clock measurement
// of the simulated board, on trace.c as the device layer drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/probe/sim_trace.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

const char* kFirmware = "trace_m3_O1.elf";
const U32 kReadChunk = 700; // a size that splits the trace over several reads

struct TRACE {
  std::vector<U32> aPc;                          // newest first
  std::vector<YELKIN_STRACE_TIMESTAMP_INFO> aTs; // one per address
};

void _Exec(const char* sCmd) {
  char acErr[256];
  ASSERT_EQ(YELKINARM_ExecCommand(sCmd, acErr, sizeof acErr), 0) << acErr;
}

// Reads everything the recorder holds, in several reads; the time stamp indices are made
// absolute (each read counts from 0).
TRACE _ReadAll() {
  TRACE t;
  for (;;) {
    std::vector<U32> aPc(kReadChunk);
    std::vector<YELKIN_STRACE_TIMESTAMP_INFO> aTs(kReadChunk);
    int NumTs = -1;
    int n = YELKIN_STRACE_ReadEx(aPc.data(), kReadChunk, aTs.data(), &NumTs, 0);
    EXPECT_GE(n, 0);
    if (n <= 0) {
      break;
    }
    EXPECT_EQ(NumTs, n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(aTs[(size_t)i].InstIndex, (U32)i);
      t.aPc.push_back(aPc[(size_t)i]);
      t.aTs.push_back(aTs[(size_t)i]);
    }
  }
  return t;
}

// trace.c loaded, run to main by a breakpoint; the trace of main to test_done recorded.
class TraceTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_Elf = TEST_Start("SIM-M3-256K", kFirmware);
    _Exec("TRACE_SetEnableTimestamps=1");
    _RunTo(TEST_Sym(m_Elf, "main"));
  }
  void TearDown() override {
    YELKINARM_Halt();
    YELKIN_STRACE_Control(YELKIN_STRACE_CMD_CLR_ALL_EVENTS, nullptr);
    YELKIN_STRACE_Stop();
    _Exec("SimTraceBufferSize=1048576");
    YELKINARM_Close();
    for (const std::string& s : TEST_TakeErrors()) {
      ADD_FAILURE() << "error handler: " << s;
    }
  }

  void _RunTo(U32 Addr) {
    int h = YELKIN_SetBPEx_64(Addr, YELKINARM_BP_TYPE_ANY);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(TEST_RunAndWait());
    ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), Addr);
    ASSERT_EQ(YELKINARM_ClrBPEx((U32)h), 0);
  }

  // Records from the current PC to test_done.
  TRACE _RecordToEnd() {
    EXPECT_EQ(YELKIN_STRACE_Start(), 0);
    EXPECT_TRUE(TEST_RunAndWait());
    EXPECT_EQ(TEST_Reg(YELKINSIM_REG_PC), TEST_Sym(m_Elf, "test_done"));
    EXPECT_EQ(YELKIN_STRACE_Stop(), 0);
    return _ReadAll();
  }

  // Fetch and skip counters of [Addr, Addr + 2n) and their totals.
  void _Stats(U32 Addr, U32 n, std::vector<U64>* paFetch, std::vector<U64>* paSkip,
              U64* pFetchTotal, U64* pSkipTotal) {
    std::vector<YELKIN_STRACE_INST_STAT> a(2 * n + 2);
    ASSERT_EQ(YELKIN_STRACE_GetInstStats(a.data(), Addr, 2 * n + 2, 8, 9), (int)(2 * n + 2));
    paFetch->clear();
    paSkip->clear();
    for (U32 i = 0; i < n; ++i) {
      paFetch->push_back(a[i].Count);
      paSkip->push_back(a[n + 1 + i].Count);
    }
    *pFetchTotal = a[n].Count;
    *pSkipTotal = a[2 * n + 1].Count;
  }

  TEST_ELF m_Elf;
};

// The cost of one iteration of the loop [Body, End) under the board's cost model: 1 cycle per
// instruction, 1 per data access, 2 for the taken branch back to the body.
U64 _LoopCost(const std::vector<TEST_INSN>& aInsn, U32 Body, U32 End) {
  U64 Cost = 2;
  for (const TEST_INSN& i : aInsn) {
    if (i.Addr >= Body && i.Addr < End) {
      bool Access = i.sMnemonic.rfind("ldr", 0) == 0 || i.sMnemonic.rfind("str", 0) == 0;
      Cost += Access ? 2 : 1;
    }
  }
  return Cost;
}

TEST_F(TraceTest, LoopTimeStampsFollowTheCostModelAndFetchCountersTheLoopCounts) {
  const TRACE t = _RecordToEnd();
  ASSERT_FALSE(t.aPc.empty());
  const std::vector<TEST_INSN> aInsn = TEST_Disassemble(TEST_FirmwarePath(kFirmware));
  for (const char* sLoop : {"loop_plain", "loop_mem"}) {
    SCOPED_TRACE(sLoop);
    const U32 Body = TEST_Sym(m_Elf, std::string(sLoop) + "_body");
    const U32 End = TEST_Sym(m_Elf, std::string(sLoop) + "_end");
    const U32 Count = TEST_Read32(TEST_Sym(m_Elf, std::string(sLoop) + "_count"));
    const U64 Cost = _LoopCost(aInsn, Body, End);
    std::vector<U64> aStamps; // newest first
    for (size_t i = 0; i < t.aPc.size(); ++i) {
      if (t.aPc[i] == Body) {
        aStamps.push_back(t.aTs[i].Cycles);
      }
    }
    ASSERT_EQ(aStamps.size(), Count);
    for (size_t k = 1; k < aStamps.size(); ++k) {
      EXPECT_EQ(aStamps[k - 1] - aStamps[k], Cost) << "iteration " << k;
    }
    std::vector<U64> aFetch, aSkip;
    U64 FetchTotal, SkipTotal;
    _Stats(Body, (End - Body) / 2, &aFetch, &aSkip, &FetchTotal, &SkipTotal);
    for (const TEST_INSN& i : aInsn) {
      if (i.Addr >= Body && i.Addr < End) {
        EXPECT_EQ(aFetch[(i.Addr - Body) / 2], Count) << i.sMnemonic << " at " << i.Addr;
      }
    }
    EXPECT_EQ(FetchTotal, t.aPc.size() + SkipTotal); // a skipped instruction was fetched
  }
  for (size_t i = 1; i < t.aTs.size(); ++i) { // cycles fall as the index rises
    ASSERT_LT(t.aTs[i].Cycles, t.aTs[i - 1].Cycles) << i;
  }
}

TEST_F(TraceTest, ReadsGoOnIntoOlderEntriesAndAResumeDiscardsTheRest) {
  ASSERT_EQ(YELKIN_STRACE_Start(), 0);
  ASSERT_TRUE(TEST_RunAndWait(40));
  U32 aFirst[10], aRest[100];
  ASSERT_EQ(YELKIN_STRACE_Read(aFirst, 10), 10);
  ASSERT_EQ(YELKIN_STRACE_Read(aRest, 100), 30);
  EXPECT_EQ(YELKIN_STRACE_Read(aRest, 100), 0);
  EXPECT_EQ(aRest[29], TEST_Sym(m_Elf, "main"));
  ASSERT_TRUE(TEST_RunAndWait(5));
  ASSERT_EQ(YELKINARM_Step(), 0);
  EXPECT_EQ(YELKIN_STRACE_Read(aRest, 100), 1); // only the step's instruction
}

TEST_F(TraceTest, FullRingKeepsTheNewestEntries) {
  const TRACE Full = _RecordToEnd();
  ASSERT_GT(Full.aPc.size(), 200u);
  YELKINARM_Close();
  m_Elf = TEST_Start("SIM-M3-256K", kFirmware);
  _Exec("TRACE_SetEnableTimestamps=1");
  _Exec("SimTraceBufferSize=100");
  _RunTo(TEST_Sym(m_Elf, "main"));
  const TRACE Small = _RecordToEnd();
  ASSERT_EQ(Small.aPc.size(), 100u);
  EXPECT_TRUE(std::equal(Small.aPc.begin(), Small.aPc.end(), Full.aPc.begin()));
}

TEST_F(TraceTest, TraceEventsStartAndStopRecording) {
  YELKIN_STRACE_EVENT Ev = {};
  Ev.SizeOfStruct = sizeof Ev;
  Ev.Op = YELKIN_STRACE_OP_START;
  Ev.Addr = TEST_Sym(m_Elf, "loop_mem_body");
  ASSERT_GT(YELKIN_STRACE_Control(YELKIN_STRACE_CMD_SET_EVENT, &Ev), 0);
  Ev.Op = YELKIN_STRACE_OP_STOP;
  Ev.Addr = TEST_Sym(m_Elf, "loop_mem_end");
  ASSERT_GT(YELKIN_STRACE_Control(YELKIN_STRACE_CMD_SET_EVENT, &Ev), 0);
  const TRACE t = _RecordToEnd();
  const U32 Count = TEST_Read32(TEST_Sym(m_Elf, "loop_mem_count"));
  ASSERT_EQ(t.aPc.size(), 5 * Count + 1); // the body's five instructions, then BX LR
  EXPECT_EQ(t.aPc.front(), TEST_Sym(m_Elf, "loop_mem_end"));
  EXPECT_EQ(t.aPc.back(), TEST_Sym(m_Elf, "loop_mem_body"));
}

TEST_F(TraceTest, TwoRunsGiveIdenticalTraces) {
  const TRACE a = _RecordToEnd();
  YELKINARM_Close();
  m_Elf = TEST_Start("SIM-M3-256K", kFirmware);
  _Exec("TRACE_SetEnableTimestamps=1");
  _RunTo(TEST_Sym(m_Elf, "main"));
  const TRACE b = _RecordToEnd();
  EXPECT_EQ(a.aPc, b.aPc);
  ASSERT_EQ(a.aTs.size(), b.aTs.size());
  for (size_t i = 0; i < a.aTs.size(); ++i) {
    ASSERT_EQ(a.aTs[i].Cycles - a.aTs.back().Cycles, b.aTs[i].Cycles - b.aTs.back().Cycles);
  }
}

TEST_F(TraceTest, WithoutTimeStampsReadExGivesNone) {
  _Exec("TRACE_SetEnableTimestamps=0");
  ASSERT_EQ(YELKIN_STRACE_Start(), 0);
  ASSERT_TRUE(TEST_RunAndWait(20));
  U32 aPc[30];
  YELKIN_STRACE_TIMESTAMP_INFO aTs[30];
  int NumTs = -1;
  EXPECT_EQ(YELKIN_STRACE_ReadEx(aPc, 30, aTs, &NumTs, 0), 20);
  EXPECT_EQ(NumTs, 0);
}

TEST_F(TraceTest, CapabilitiesAndClockMeasurement) {
  U32 aCaps[8] = {};
  ASSERT_EQ(YELKINARM_RAWTRACE_Control(YELKINARM_RAWTRACE_CMD_GET_CAPS, aCaps), 0);
  EXPECT_NE(aCaps[0] & (1u << 5), 0u);
  EXPECT_EQ(YELKINARM_MeasureCPUSpeedEx(0x20000000u, 1, 1), 50000000);
  EXPECT_EQ(YELKINARM_MeasureCPUSpeedEx(0x100u, 1, 1), YELKIN_ERR_BAD_ARG);
  EXPECT_EQ(TEST_TakeErrors().size(), 1u);
  ASSERT_EQ(YELKINARM_WriteU16(0x20008000u, TEST_ThumbBranchToSelf()), 0);
  TEST_SetReg(YELKINSIM_REG_PC, 0x20008000u);
  ASSERT_EQ(YELKINARM_GoEx(0xFFFFFFFFu, 0), 0);
  EXPECT_EQ(YELKINARM_MeasureCPUSpeedEx(0x20000000u, 1, 1), YELKIN_ERR_NOT_HALTED);
  EXPECT_EQ(TEST_TakeErrors().size(), 1u);
  EXPECT_EQ(YELKIN_STRACE_Config("PortWidth=2"), 0);
  EXPECT_EQ(YELKIN_STRACE_Config("PortWidth=3"), YELKIN_ERR_BAD_ARG);
  EXPECT_EQ(TEST_TakeErrors().size(), 1u);
}

// The fast path traces whole blocks from their decoded instructions, holds the entries of a
// slice back and drops them with the slice when it is undone (interrupts, peripheral
// accesses, faults). Over runs of programs that run long on it (work.c), take exceptions
// and write peripherals (rtos.c with SysTick, irqs.c through STIR), and wrap a small ring,
// every entry with its time stamp and every fetch counter equal the precise path's. Each
// run is read whole before the next, which discards what was not read.
TEST(TraceFastPath, TracesAsThePrecisePath) {
  struct CASE {
    const char* sElf;
    U32 RingSize; // entries
    U32 RunInsts; // per run
    int NumRuns;
    bool Watch; // a data event on work_result's writes, of a value never written: each write
                // on the fast path undoes its slice
  } aCases[] = {{"work_m3_O2.elf", 1u << 20, 300000, 4, false},
                {"work_m3_O2.elf", 100000, 300000, 4, false},
                {"work_m3_O2.elf", 1u << 20, 300000, 4, true},
                {"rtos_m3_O1.elf", 1u << 20, 400000, 3, false},
                {"irqs_m3_O0.elf", 1u << 20, 0xFFFFFFFFu, 1, false}};
  const U32 kCounters = 0x8000; // flash from 0: the programs' code
  for (const CASE& c : aCases) {
    SCOPED_TRACE(std::string(c.sElf) + ", ring " + std::to_string(c.RingSize) +
                 (c.Watch ? ", data event" : ""));
    TRACE aTrace[2];
    std::vector<YELKIN_STRACE_INST_STAT> aStats[2];
    for (int Fast = 0; Fast < 2; ++Fast) {
      _Exec(Fast ? "SimFastPath=1" : "SimFastPath=0");
      _Exec(("SimTraceBufferSize=" + std::to_string(c.RingSize)).c_str());
      TEST_ELF Elf = TEST_Start("SIM-M3-256K", c.sElf);
      _Exec("TRACE_SetEnableTimestamps=1");
      if (c.Watch) {
        YELKINARM_DATA_EVENT Ev = {sizeof(Ev),
                                   YELKINARM_DE_TYPE_ADDR,
                                   TEST_Sym(Elf, "work_result"),
                                   0,
                                   0xDEADBEEFu,
                                   0,
                                   YELKINARM_DE_ACCESS_WRITE | YELKINARM_DE_ACCESS_SIZE_WORD,
                                   0x10,
                                   {0, 0}};
        U32 Handle = 0;
        ASSERT_EQ(0, YELKINARM_SetDataEvent(&Ev, &Handle));
      }
      ASSERT_EQ(YELKIN_STRACE_Start(), 0);
      for (int Run = 0; Run < c.NumRuns; ++Run) {
        ASSERT_TRUE(TEST_RunAndWait(c.RunInsts));
        TRACE t = _ReadAll();
        aTrace[Fast].aPc.insert(aTrace[Fast].aPc.end(), t.aPc.begin(), t.aPc.end());
        aTrace[Fast].aTs.insert(aTrace[Fast].aTs.end(), t.aTs.begin(), t.aTs.end());
      }
      aStats[Fast].resize(2 * kCounters + 2);
      ASSERT_EQ(YELKIN_STRACE_GetInstStats(aStats[Fast].data(), 0, 2 * kCounters + 2, 8, 9),
                (int)(2 * kCounters + 2));
      EXPECT_EQ(YELKIN_STRACE_Stop(), 0);
      YELKINARM_Close();
    }
    ASSERT_GT(aTrace[0].aPc.size(), 10000u);
    EXPECT_EQ(aTrace[0].aPc, aTrace[1].aPc);
    ASSERT_EQ(aTrace[0].aTs.size(), aTrace[1].aTs.size());
    for (size_t i = 0; i < aTrace[0].aTs.size(); ++i) { // the clock runs on across connections
      ASSERT_EQ(aTrace[0].aTs[i].Cycles - aTrace[0].aTs.back().Cycles,
                aTrace[1].aTs[i].Cycles - aTrace[1].aTs.back().Cycles)
          << "entry " << i;
    }
    ASSERT_GT(aStats[0][kCounters].Count, 0u); // the fetch total
    for (size_t i = 0; i < aStats[0].size(); ++i) {
      ASSERT_EQ(aStats[0][i].Count, aStats[1][i].Count) << "statistics entry " << i;
    }
  }
  _Exec("SimFastPath=1");
  _Exec("SimTraceBufferSize=1048576");
  EXPECT_TRUE(TEST_TakeErrors().empty());
}

// The recorder's ring alone: executions held back in stretches (the fast path's) enter the
// ring when committed, across its end, the newest Cap of them kept also when a stretch
// holds more than the ring; an undo leaves the entries and counters as they were. The
// expected ring is a plain list of every committed execution, of which the last Cap are kept.
TEST(TraceRing, HeldExecutionsWrapCommitAndUndo) {
  const U32 kCap = 1000;
  const U32 kCode = 0x1000;
  SIMEV Ev;
  SIMEV_Init(&Ev);
  SIMTRACE t;
  SIMTRACE_Init(&t);
  SIMTRACE_Start(&t, kCap, {{kCode, 0x100, 0}}, &Ev);
  std::vector<U32> aAll; // committed, oldest first
  U32 Next = 0;          // the cycle count, for an entry's number
  struct STRETCH {
    U32 N;       // executions held, in blocks of three (the last may be shorter)
    bool Commit; // else undone
  } aStretches[] = {{600, true},   {300, false}, {900, true}, {32768, true},
                    {98304, true}, {30, false},  {1200, true}};
  for (const STRETCH& st : aStretches) {
    SCOPED_TRACE(std::to_string(st.N) + (st.Commit ? " committed" : " undone"));
    std::vector<U64> aFetchBefore = t.aFetch;
    U64 FetchTotalBefore = t.FetchTotal;
    for (U32 i = 0; i < st.N; i += 3) {
      U32 Len = std::min<U32>(3, st.N - i);
      U64* pCycle;
      U32* pPc = SIMTRACE_Later(&t, Len, &pCycle);
      for (U32 k = 0; k < Len; ++k) {
        pPc[k] = kCode + 2 * ((i + k) % 0x80);
        pCycle[k] = Next + i + k;
        SIMTRACE_CountFetch(&t, pPc[k]);
      }
      t.FetchTotal += Len;
    }
    if (!st.Commit) {
      SIMTRACE_DropLater(&t);
      EXPECT_EQ(aFetchBefore, t.aFetch);
      EXPECT_EQ(FetchTotalBefore, t.FetchTotal);
    } else {
      SIMTRACE_Commit(&t, &Ev);
      for (U32 i = 0; i < st.N; ++i) {
        aAll.push_back(Next + i);
      }
      Next += st.N;
    }
    std::vector<U32> aPc(kCap + 10);
    std::vector<YELKIN_STRACE_TIMESTAMP_INFO> aTs(aPc.size());
    t.ReadPos = 0; // read again from the newest
    U32 n = SIMTRACE_Read(&t, aPc.data(), (U32)aPc.size(), aTs.data());
    ASSERT_EQ(std::min<size_t>(aAll.size(), kCap), n);
    for (U32 i = 0; i < n; ++i) {
      ASSERT_EQ(aAll[aAll.size() - 1 - i], aTs[i].Cycles) << "entry " << i;
    }
  }
  EXPECT_EQ(aAll.size(), t.FetchTotal);
}

} // namespace
