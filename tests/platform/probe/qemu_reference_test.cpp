// Compares the simulated SIM-M3-256K board with QEMU's lm3s6965evb, which has the same memory
// map, driven by gdb-multiarch through qemu_reference.py: the same firmware run to test_done
// leaves the same bytes in every file-scope variable, and single steps from reset visit the
// same PCs (including instructions an IT block skips, which a step executes as a no-op, and
// interrupts, which both take between steps).
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/probe/yelkin_probe.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

const U32 STEP_COUNT = 5000;
const U32 IRQ_STEP_COUNT = 20000;
const U32 RUN_MAX_INSTS = 2000000;        // far beyond what the programs need
const int SCRIPT_TIMEOUT_MS = 570 * 1000; // the script bounds its own waits below this
const U32 RAM_ADDR = 0x20000000;
const U32 RAM_SIZE = 64 * 1024;

struct REF_VARIABLE {
  std::string Name;      // variable name
  U32 Addr;              // address
  std::vector<U8> Bytes; // contents at test_done
  std::string Text;      // gdb's rendering, for messages
};

struct REF_GLOBALS {
  U32 StopPC = 0;                  // where the reference run stopped
  std::vector<REF_VARIABLE> aVars; // file-scope variables
};

std::string _MissingTools() {
  std::string Missing;
  for (const char* sTool : {"python3", "qemu-system-arm", "gdb-multiarch"}) {
    if (QStandardPaths::findExecutable(sTool).isEmpty()) {
      Missing += std::string(Missing.empty() ? "" : ", ") + sTool;
    }
  }
  return Missing;
}

// Runs the reference script; returns its standard output, or an empty text with the reason.
std::string _RunReference(const QStringList& Args, std::string* pError) {
  QProcess Script;
  Script.start("python3", QStringList{QEMU_REFERENCE_SCRIPT} + Args);
  if (!Script.waitForFinished(SCRIPT_TIMEOUT_MS)) {
    Script.kill();
    Script.waitForFinished(10000);
    *pError = "qemu_reference.py did not finish";
    return std::string();
  }
  if (Script.exitStatus() != QProcess::NormalExit || Script.exitCode() != 0) {
    *pError = "qemu_reference.py failed: " + Script.readAllStandardError().toStdString();
    return std::string();
  }
  return Script.readAllStandardOutput().toStdString();
}

std::vector<U8> _Hex(const std::string& Text) {
  std::vector<U8> Bytes;
  for (size_t i = 0; i + 1 < Text.size(); i += 2) {
    Bytes.push_back((U8)std::stoul(Text.substr(i, 2), nullptr, 16));
  }
  return Bytes;
}

// Parses "$pc ADDR" and "NAME ADDR SIZE HEX VALUE..." lines.
REF_GLOBALS _ParseGlobals(const std::string& Out) {
  REF_GLOBALS Ref;
  std::istringstream Lines(Out);
  std::string Line;
  while (std::getline(Lines, Line)) {
    std::istringstream Fields(Line);
    std::string Name, Addr, Size, Hex, Text;
    Fields >> Name >> Addr;
    if (Name == "$pc") {
      Ref.StopPC = (U32)std::stoul(Addr, nullptr, 16);
      continue;
    }
    Fields >> Size >> Hex;
    std::getline(Fields, Text);
    Ref.aVars.push_back({Name, (U32)std::stoul(Addr, nullptr, 16), _Hex(Hex), Text});
  }
  return Ref;
}

std::vector<U32> _ParseSteps(const std::string& Out) {
  std::vector<U32> aPC;
  std::istringstream Lines(Out);
  std::string Line;
  while (std::getline(Lines, Line)) {
    aPC.push_back((U32)std::stoul(Line, nullptr, 16));
  }
  return aPC;
}

std::string _HexText(const std::vector<U8>& Bytes) {
  std::string Text;
  char ac[4];
  for (U8 b : Bytes) {
    snprintf(ac, sizeof ac, "%02x", b);
    Text += ac;
  }
  return Text;
}

std::string _Hex32(U32 v) {
  char ac[16];
  snprintf(ac, sizeof ac, "0x%08X", v);
  return ac;
}

// The firmware loaded on a clean board; the reference runs of it.
class QemuReferenceBase {
protected:
  // False (the test skipped) when a tool is missing.
  bool _Start(const char* sFile) {
    const std::string Missing = _MissingTools();
    if (!Missing.empty()) {
      return false;
    }
    m_Path = TEST_FirmwarePath(sFile);
    const TEST_ELF Elf = TEST_ReadElf(m_Path);
    EXPECT_FALSE(Elf.aSegments.empty()) << m_Path;
    TEST_Connect("SIM-M3-256K");
    _ClearMemory();
    TEST_Load(Elf);
    return true;
  }

  static void _Finish() {
    YELKINARM_Halt();
    YELKINARM_Close();
    for (const std::string& Line : TEST_TakeErrors()) {
      ADD_FAILURE() << "error handler: " << Line;
    }
  }

  // Flash erased and RAM zero, as a fresh QEMU machine has it.
  static void _ClearMemory() {
    ASSERT_EQ(YELKINARM_Halt(), 0);
    ASSERT_GE(YELKIN_EraseChip(), 0);
    const std::vector<U8> Zero(RAM_SIZE, 0);
    ASSERT_EQ(YELKINARM_WriteMemEx(RAM_ADDR, RAM_SIZE, Zero.data(), 0), (int)RAM_SIZE);
  }

  // Runs to the BKPT at test_done (bounded by an instruction limit) and checks the stop.
  static void _RunToTestDone(U32 StopPC) {
    ASSERT_TRUE(TEST_RunAndWait(RUN_MAX_INSTS)) << "the simulated board did not halt";
    const YELKINSIM_HALT_INFO Info = TEST_HaltInfo();
    EXPECT_EQ(Info.Cause, (U32)YELKINSIM_HALT_BKPT);
    EXPECT_EQ(Info.Number, 0u);
    ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), StopPC) << "not stopped at test_done";
  }

  // Runs both to test_done; every file-scope variable holds the same bytes. MinVars guards
  // against a reference run that lists too little.
  void _CompareGlobals(size_t MinVars) {
    std::string Error;
    const std::string Out = _RunReference({"globals", m_Path.c_str()}, &Error);
    ASSERT_FALSE(Out.empty()) << Error;
    const REF_GLOBALS Ref = _ParseGlobals(Out);
    ASSERT_NE(Ref.StopPC, 0u);
    ASSERT_GE(Ref.aVars.size(), MinVars) << "too few variables in the reference output";
    _RunToTestDone(Ref.StopPC);
    for (const REF_VARIABLE& Var : Ref.aVars) {
      std::vector<U8> Sim(Var.Bytes.size(), 0xEE);
      ASSERT_EQ(YELKINARM_ReadMemEx(Var.Addr, (U32)Sim.size(), Sim.data(), 0), (int)Sim.size())
          << Var.Name;
      EXPECT_EQ(_HexText(Sim), _HexText(Var.Bytes))
          << Var.Name << " at " << _Hex32(Var.Addr) << ", reference:" << Var.Text;
    }
  }

  // Count single steps from reset visit the same PCs.
  void _CompareSteps(U32 Count) {
    std::string Error;
    const std::string Out =
        _RunReference({"steps", m_Path.c_str(), QString::number(Count)}, &Error);
    ASSERT_FALSE(Out.empty()) << Error;
    const std::vector<U32> aRef = _ParseSteps(Out);
    ASSERT_EQ(aRef.size(), Count + 1) << "the program ends before " << Count << " steps";
    ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), aRef[0]) << "PC after reset";
    for (U32 i = 1; i <= Count; ++i) {
      ASSERT_EQ(YELKINARM_Step(), 0) << "step " << i;
      const U32 PC = TEST_Reg(YELKINSIM_REG_PC);
      ASSERT_EQ(PC, aRef[i]) << "step " << i << " from " << _Hex32(aRef[i - 1]) << ": simulator "
                             << _Hex32(PC) << ", reference " << _Hex32(aRef[i]);
    }
  }

  std::string m_Path; // firmware file
};

class QemuReferenceTest : public ::testing::TestWithParam<const char*>,
                          protected QemuReferenceBase {
protected:
  void SetUp() override {
    if (!_Start(GetParam())) {
      GTEST_SKIP() << "reference run needs " << _MissingTools() << " (scripts/test installs them)";
    }
  }
  void TearDown() override {
    if (!IsSkipped()) {
      _Finish();
    }
  }
};

TEST_P(QemuReferenceTest, RunToTestDoneLeavesTheSameGlobals) {
  _CompareGlobals(30);
}

TEST_P(QemuReferenceTest, SingleStepsFromResetVisitTheSamePCs) {
  _CompareSteps(STEP_COUNT);
}

// -O0 keeps every statement; -O2 adds IT blocks, tail calls and scheduled code.
INSTANTIATE_TEST_SUITE_P(Basic, QemuReferenceTest,
                         ::testing::Values("basic_m3_O0.elf", "basic_m3_O2.elf"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                           std::string Name = Info.param;
                           return Name.substr(0, Name.find('.'));
                         });

class QemuReferenceOne : public ::testing::Test, protected QemuReferenceBase {
protected:
  void TearDown() override {
    if (!IsSkipped()) {
      _Finish();
    }
  }
};

// faults2.c without its rule cases: the faults QEMU models (division by zero with DIV_0_TRP,
// unaligned LDRD, STRD, LDM, STM, LDREX, CCR.UNALIGN_TRP, FAULTMASK cleared on return) leave
// the same records. sim_run_test.cpp checks them against the architecture too.
TEST_F(QemuReferenceOne, FaultCasesLeaveTheSameRecords) {
  if (!_Start("faults2_m3_O0.elf")) {
    GTEST_SKIP() << "reference run needs " << _MissingTools();
  }
  _CompareGlobals(10);
}

// irqs.c triggers its interrupts through STIR, so both take them at the same instruction:
// entry, preemption, tail-chaining and return agree step by step.
TEST_F(QemuReferenceOne, StepsThroughInterruptsVisitTheSamePCs) {
  if (!_Start("irqs_m3_O0.elf")) {
    GTEST_SKIP() << "reference run needs " << _MissingTools();
  }
  _CompareSteps(IRQ_STEP_COUNT);
}

// trace.c: the trace from a breakpoint at main to test_done, oldest first, is the reference's
// single steps over the same stretch without the instructions its IT blocks skip (a step
// visits those); the skip counters count exactly the left-out ones, the fetch counters every
// step. The known patterns of it_patterns skip 6, 6, 7 and 2 instructions for x = 0..3, twice
// over.
TEST_F(QemuReferenceOne, TraceFromMainEqualsStepsWithoutSkippedInstructions) {
  if (!_Start("trace_m3_O1.elf")) {
    GTEST_SKIP() << "reference run needs " << _MissingTools();
  }
  const TEST_ELF Elf = TEST_ReadElf(m_Path);
  const U32 Main = TEST_Sym(Elf, "main");
  std::string Error;
  const std::string Out = _RunReference({"steps", m_Path.c_str(), "5000"}, &Error);
  ASSERT_FALSE(Out.empty()) << Error;
  std::vector<U32> aRef = _ParseSteps(Out);
  ASSERT_EQ(aRef.back(), TEST_Sym(Elf, "test_done")) << "the reference did not reach test_done";
  aRef.pop_back(); // the BKPT there does not execute
  aRef.erase(aRef.begin(), std::find(aRef.begin(), aRef.end(), Main));
  ASSERT_FALSE(aRef.empty());

  const int Bp = YELKIN_SetBPEx_64(Main, YELKINARM_BP_TYPE_ANY);
  ASSERT_TRUE(TEST_RunAndWait(RUN_MAX_INSTS));
  ASSERT_EQ(YELKINARM_ClrBPEx((U32)Bp), 0);
  ASSERT_EQ(YELKIN_STRACE_Start(), 0);
  _RunToTestDone(TEST_Sym(Elf, "test_done"));
  ASSERT_EQ(YELKIN_STRACE_Stop(), 0);
  std::vector<U32> aTrace(aRef.size() + 1);
  const int n = YELKIN_STRACE_Read(aTrace.data(), (U32)aTrace.size());
  ASSERT_GT(n, 0);
  aTrace.resize((size_t)n);
  std::reverse(aTrace.begin(), aTrace.end());

  const U32 ItFirst = TEST_Sym(Elf, "it_patterns_blocks");
  const U32 ItEnd = TEST_Sym(Elf, "it_patterns_end");
  std::map<U32, U64> Missing; // reference PCs the trace leaves out, by address
  U64 MissingInPatterns = 0;
  size_t j = 0;
  for (size_t i = 0; i < aRef.size(); ++i) {
    if (j < aTrace.size() && aTrace[j] == aRef[i]) {
      ++j;
      continue;
    }
    Missing[aRef[i]]++;
    MissingInPatterns += aRef[i] >= ItFirst && aRef[i] < ItEnd;
  }
  ASSERT_EQ(j, aTrace.size()) << "the trace holds instructions the reference never ran";
  EXPECT_EQ(MissingInPatterns, 2u * (6 + 6 + 7 + 2));
  U64 MissingTotal = 0;
  for (const auto& [Addr, Count] : Missing) {
    YELKIN_STRACE_INST_STAT aStat[4];
    ASSERT_EQ(YELKIN_STRACE_GetInstStats(aStat, Addr, 4, 8, 9), 4);
    EXPECT_EQ(aStat[2].Count, Count) << "skip counter at " << _Hex32(Addr);
    MissingTotal += Count;
  }
  YELKIN_STRACE_INST_STAT aStat[4];
  ASSERT_EQ(YELKIN_STRACE_GetInstStats(aStat, Main, 4, 8, 9), 4);
  EXPECT_EQ(aStat[3].Count, MissingTotal);
  EXPECT_EQ(aStat[1].Count, aTrace.size() + MissingTotal) << "skipped instructions were fetched";
  // Each fetch counter is the address's count among the reference's steps, skips included.
  std::map<U32, U64> Steps;
  for (U32 a : aRef)
    Steps[a]++;
  for (const auto& [Addr, Count] : Steps) {
    ASSERT_EQ(YELKIN_STRACE_GetInstStats(aStat, Addr, 4, 8, 9), 4);
    EXPECT_EQ(aStat[0].Count, Count) << "fetch counter at " << _Hex32(Addr);
  }
}

} // namespace
