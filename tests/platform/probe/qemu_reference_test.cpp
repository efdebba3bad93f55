// Compares the simulated SIM-M3-256K board with QEMU's lm3s6965evb, which has the same memory
// map, driven by gdb-multiarch through qemu_reference.py: the same firmware run to test_done
// leaves the same bytes in every file-scope variable, and single steps from reset visit the
// same PCs (including instructions an IT block skips, which a step executes as a no-op).
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/probe/yelkin_probe.h"

namespace {

const U32 STEP_COUNT = 5000;
const U32 RUN_MAX_INSTS = 2000000;        // far beyond what the programs need
const int SCRIPT_TIMEOUT_MS = 400 * 1000; // the script bounds its own waits below this
const U32 RAM_ADDR = 0x20000000;
const U32 RAM_SIZE = 64 * 1024;

struct SEGMENT {
  U32 Addr;             // load (physical) address
  std::vector<U8> Data; // file bytes of the segment
};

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

std::vector<std::string> _ErrorLines;

void _OnError(const char* sText) {
  _ErrorLines.push_back(sText);
}

std::string _FirmwarePath(const std::string& Name) {
  return std::string(FIRMWARE_DIR) + "/" + Name;
}

U32 _Le(const std::vector<U8>& File, size_t Off, int Size) {
  U32 v = 0;
  for (int i = Size - 1; i >= 0; --i) {
    v = (v << 8) | File[Off + i];
  }
  return v;
}

// The file bytes of every PT_LOAD segment of a little-endian ELF32 ARM file, at their load
// addresses (where a debugger downloads them: initialised data goes to its flash image).
bool _ReadSegments(const std::string& Path, std::vector<SEGMENT>* paSeg) {
  std::ifstream In(Path, std::ios::binary);
  std::vector<U8> File((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  if (File.size() < 52 || File[0] != 0x7F || File[1] != 'E' || File[4] != 1 || File[5] != 1 ||
      _Le(File, 18, 2) != 40) {
    return false;
  }
  const U32 PhOff = _Le(File, 28, 4), PhEntSize = _Le(File, 42, 2), PhNum = _Le(File, 44, 2);
  for (U32 i = 0; i < PhNum; ++i) {
    const size_t Ph = PhOff + (size_t)i * PhEntSize;
    if (PhEntSize < 32 || Ph + 32 > File.size()) {
      return false;
    }
    const U32 Offset = _Le(File, Ph + 4, 4), PAddr = _Le(File, Ph + 12, 4);
    const U32 FileSize = _Le(File, Ph + 16, 4);
    if (_Le(File, Ph, 4) != 1 || FileSize == 0) {
      continue;
    }
    if ((size_t)Offset + FileSize > File.size()) {
      return false;
    }
    paSeg->push_back(
        {PAddr, std::vector<U8>(File.begin() + Offset, File.begin() + Offset + FileSize)});
  }
  return !paSeg->empty();
}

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

std::string _Hex32(U32 v) {
  char ac[16];
  snprintf(ac, sizeof ac, "0x%08X", v);
  return ac;
}

U32 _ReadPC() {
  const U32 Index = YELKINSIM_REG_PC;
  U64 Value = 0;
  U8 Status = 1;
  EXPECT_EQ(YELKINSIM_ReadRegs(&Index, &Value, &Status, 1), 0);
  EXPECT_EQ(Status, 0);
  return (U32)Value;
}

class QemuReferenceTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    const std::string Missing = _MissingTools();
    if (!Missing.empty()) {
      GTEST_SKIP() << "reference run needs " << Missing << " (scripts/test installs them)";
    }
    _ErrorLines.clear();
    YELKINARM_SetErrorOutHandler(_OnError);
    ASSERT_EQ(YELKINARM_SelectUSB(0), 0);
    ASSERT_EQ(YELKINARM_Open(), nullptr);
    char acError[256] = {0};
    ASSERT_EQ(YELKINARM_ExecCommand("device=SIM-M3-256K", acError, sizeof acError), 0) << acError;
    ASSERT_GE(YELKINARM_Connect(), 0);
    _Download();
  }

  void TearDown() override {
    if (YELKINARM_IsOpen()) {
      YELKINARM_Halt();
      YELKINARM_Close();
    }
    YELKINARM_SetErrorOutHandler(nullptr);
    for (const std::string& Line : _ErrorLines) {
      ADD_FAILURE() << "error handler: " << Line;
    }
  }

  // Erases flash, clears RAM as a fresh QEMU machine has it, programs the ELF and resets.
  void _Download() {
    std::vector<SEGMENT> aSeg;
    ASSERT_TRUE(_ReadSegments(_FirmwarePath(GetParam()), &aSeg)) << GetParam();
    ASSERT_GE(YELKIN_EraseChip(), 0);
    const std::vector<U8> Zero(RAM_SIZE, 0);
    ASSERT_EQ(YELKINARM_WriteMemEx(RAM_ADDR, RAM_SIZE, Zero.data(), 0), (int)RAM_SIZE);
    ASSERT_GE(YELKINARM_BeginDownload(0), 0);
    for (const SEGMENT& Seg : aSeg) {
      ASSERT_EQ(YELKINARM_WriteMemEx(Seg.Addr, (U32)Seg.Data.size(), Seg.Data.data(), 0),
                (int)Seg.Data.size());
    }
    ASSERT_GT(YELKINARM_EndDownload(), 0);
    ASSERT_EQ(YELKINARM_Reset(), 0);
  }

  // Runs to the BKPT at test_done (bounded by an instruction limit) and checks the stop.
  void _RunToTestDone(U32 StopPC) {
    ASSERT_EQ(YELKINARM_GoEx(RUN_MAX_INSTS, 0), 0);
    for (int i = 0; i < 60000 && YELKINARM_IsHalted() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(YELKINARM_IsHalted(), 1) << "the simulated board did not halt";
    YELKINSIM_HALT_INFO Info = {};
    Info.SizeOfStruct = sizeof Info;
    ASSERT_EQ(YELKINSIM_GetHaltInfo(&Info), 0);
    EXPECT_EQ(Info.Cause, (U32)YELKINSIM_HALT_BKPT);
    EXPECT_EQ(Info.Number, 0u);
    ASSERT_EQ(_ReadPC(), StopPC) << "not stopped at test_done";
  }
};

TEST_P(QemuReferenceTest, RunToTestDoneLeavesTheSameGlobals) {
  std::string Error;
  const std::string Out = _RunReference({"globals", _FirmwarePath(GetParam()).c_str()}, &Error);
  ASSERT_FALSE(Out.empty()) << Error;
  const REF_GLOBALS Ref = _ParseGlobals(Out);
  ASSERT_NE(Ref.StopPC, 0u);
  ASSERT_GE(Ref.aVars.size(), 30u) << "too few variables in the reference output";
  _RunToTestDone(Ref.StopPC);
  for (const REF_VARIABLE& Var : Ref.aVars) {
    std::vector<U8> Sim(Var.Bytes.size(), 0xEE);
    ASSERT_EQ(YELKINARM_ReadMemEx(Var.Addr, (U32)Sim.size(), Sim.data(), 0), (int)Sim.size())
        << Var.Name;
    EXPECT_EQ(Sim, Var.Bytes) << Var.Name << " at " << _Hex32(Var.Addr)
                              << ", reference:" << Var.Text;
  }
}

TEST_P(QemuReferenceTest, SingleStepsFromResetVisitTheSamePCs) {
  std::string Error;
  const std::string Out = _RunReference(
      {"steps", _FirmwarePath(GetParam()).c_str(), QString::number(STEP_COUNT)}, &Error);
  ASSERT_FALSE(Out.empty()) << Error;
  const std::vector<U32> aRef = _ParseSteps(Out);
  ASSERT_EQ(aRef.size(), STEP_COUNT + 1) << "the program ends before " << STEP_COUNT << " steps";
  ASSERT_EQ(_ReadPC(), aRef[0]) << "PC after reset";
  for (U32 i = 1; i <= STEP_COUNT; ++i) {
    ASSERT_EQ(YELKINARM_Step(), 0) << "step " << i;
    const U32 PC = _ReadPC();
    ASSERT_EQ(PC, aRef[i]) << "step " << i << " from " << _Hex32(aRef[i - 1]) << ": simulator "
                           << _Hex32(PC) << ", reference " << _Hex32(aRef[i]);
  }
}

// -O0 keeps every statement; -O2 adds IT blocks, tail calls and scheduled code.
INSTANTIATE_TEST_SUITE_P(Basic, QemuReferenceTest,
                         ::testing::Values("basic_m3_O0.elf", "basic_m3_O2.elf"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                           std::string Name = Info.param;
                           return Name.substr(0, Name.find('.'));
                         });

} // namespace
