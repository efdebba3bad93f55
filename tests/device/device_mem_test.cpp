// Target memory and register access on the simulated board: the probe calls each access
// form makes, the checks and their texts, background access, the download bracket against
// the ELF file's own bytes, registers against gdb-multiarch on QEMU, and the innermost call
// frame's register reads through the device.
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "core/coreif.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "core_device_fixture.h"
#include "device/CCallStack.h"
#include "device/CDevice_priv.h"
#include "device/devsession.h"
#include "probe_recorder.h"

namespace {

using Calls = std::vector<std::string>;

constexpr U64 RAM = 0x20000000;
constexpr U64 RAM_END = 0x20010000;

class MemTest : public CoreDeviceTest {
protected:
  // Device-thread operations called from the test hold the device lock, as jobs do.
  std::unique_lock<std::recursive_mutex> Lock() {
    return std::unique_lock<std::recursive_mutex>(CDevice::GetLock());
  }
  U32 DefaultFlags() { return pDevice->GetDefaultMemAccFlags(); }
};

// The calls without the halt-status queries, whose number depends on timing.
Calls _WithoutStatusQueries(const Calls& a) {
  Calls b;
  for (const std::string& s : a) {
    if (s != "YELKINARM_IsHalted()") b.push_back(s);
  }
  return b;
}

std::vector<U8> _ReadFile(const std::string& sPath) {
  std::ifstream In(sPath, std::ios::binary);
  return std::vector<U8>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Address and bytes of one section, from readelf and objcopy.
struct SECTION {
  U32 Addr = 0;
  std::vector<U8> Data;
};

SECTION _Section(const std::string& sElf, const std::string& sName) {
  SECTION s;
  std::istringstream In(TEST_RunTool("arm-none-eabi-readelf -SW " + sElf));
  std::string sLine;
  while (std::getline(In, sLine)) {
    std::istringstream Fields(sLine.substr(sLine.find(']') + 1));
    std::string sSect, sType, sAddr;
    Fields >> sSect >> sType >> sAddr;
    if (sSect == sName) s.Addr = (U32)std::stoul(sAddr, nullptr, 16);
  }
  const std::string sOut = TEST_ScratchPath("device_mem_section.bin");
  TEST_RunTool("arm-none-eabi-objcopy -O binary --only-section=" + sName + " " + sElf + " " + sOut);
  s.Data = _ReadFile(sOut);
  return s;
}

//
// Access forms
//

struct FORM_CASE {
  U64 Addr;          // address
  U32 NumBytes;      // bytes
  I8 AW;             // access width
  U32 ExtraFlags;    // flags added to the default word
  const char* sZone; // zone, null none
  const char* sCall; // the one probe call expected
};

// clang-format off
const FORM_CASE _aReadForm[] = {
  {RAM,     4, 0, 0,    nullptr,  "YELKINARM_ReadMemU32(0x20000000, 0x1, ptr, ptr)"},
  {RAM,     2, 0, 0,    nullptr,  "YELKINARM_ReadMemU16(0x20000000, 0x1, ptr, ptr)"},
  {RAM,     8, 0, 0,    nullptr,  "YELKINARM_ReadMemU64(0x20000000, 0x1, ptr, ptr)"},
  {RAM + 1, 1, 0, 0,    nullptr,  "YELKINARM_ReadMemU8(0x20000001, 0x1, ptr, ptr)"},
  {RAM + 2, 4, 0, 0,    nullptr,  "YELKINARM_ReadMemEx(0x20000002, 0x4, ptr, 0x0)"},
  {RAM,     3, 2, 0,    nullptr,  "YELKINARM_ReadMemEx(0x20000000, 0x3, ptr, 0x2)"},
  {RAM,     4, 4, 0x20, nullptr,  "YELKINARM_ReadMemEx(0x20000000, 0x4, ptr, 0x4)"},
  {RAM,     4, 0, 0,    "Direct", "YELKIN_ReadMemZonedU32(0x20000000, 0x1, ptr, ptr, \"Direct\")"},
  {RAM,     2, 0, 0,    "",       "YELKIN_ReadMemZonedU16(0x20000000, 0x1, ptr, ptr, \"\")"},
  {RAM,     8, 0, 0,    "Direct", "YELKIN_ReadMemZonedEx(0x20000000, 0x8, ptr, 0x0, \"Direct\")"},
  {RAM,     1, 0, 0,    "Direct", "YELKIN_ReadMemZonedEx(0x20000000, 0x1, ptr, 0x0, \"Direct\")"},
};
const FORM_CASE _aWriteForm[] = {
  {RAM,     4, 0, 0,    nullptr,  "YELKINARM_WriteU32(0x20000000, 0x4030201)"},
  {RAM,     2, 0, 0,    nullptr,  "YELKINARM_WriteU16(0x20000000, 0x201)"},
  {RAM,     1, 0, 0,    nullptr,  "YELKINARM_WriteU8(0x20000000, 0x1)"},
  {RAM + 2, 4, 0, 0,    nullptr,  "YELKINARM_WriteMemEx(0x20000002, 0x4, ptr, 0x0)"},
  {RAM,     4, 4, 0x20, nullptr,  "YELKINARM_WriteMemEx(0x20000000, 0x4, ptr, 0x4)"},
  {RAM,     4, 0, 0,    "Direct", "YELKIN_WriteZonedU32(0x20000000, 0x4030201, \"Direct\")"},
};
// clang-format on

TEST_F(MemTest, EachAccessFormMakesOneProbeCallOfItsKind) {
  auto Guard = Lock();
  U8 ab[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  U8 abStatus[8];
  for (const FORM_CASE& c : _aReadForm) {
    CProbeRecorder Rec;
    const U32 Flags = DefaultFlags() | c.ExtraFlags;
    EXPECT_EQ((I32)c.NumBytes,
              pDevice->ReadMem(c.Addr, c.NumBytes, 0, c.AW, Flags, c.sZone, ab, abStatus));
    EXPECT_EQ(Rec.Calls(), Calls{c.sCall});
  }
  const U8 abOut[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const FORM_CASE& c : _aWriteForm) {
    memcpy(ab, abOut, sizeof(ab));
    CProbeRecorder Rec;
    const U32 Flags = DefaultFlags() & ~(U32)MAF_DOWNLOAD; // no bracket for RAM
    EXPECT_EQ((I32)c.NumBytes,
              pDevice->WriteMem(c.Addr, c.NumBytes, 0, c.AW, Flags | c.ExtraFlags, c.sZone, ab));
    EXPECT_EQ(Rec.Calls(), Calls{c.sCall});
  }
}

// A big-endian target: the typed write takes the value from a reversed copy and leaves the
// caller's bytes as they were.
TEST_F(MemTest, BigEndianTypedWriteKeepsTheCallersBytes) {
  auto Guard = Lock();
  DEVICE_PEEK::DataEndian(pDevice).store(1);
  U8 ab[4] = {0x11, 0x22, 0x33, 0x44};
  CProbeRecorder Rec;
  EXPECT_EQ(4, pDevice->WriteMemSimple(RAM, 4, 0, 0, nullptr, ab));
  EXPECT_EQ(Rec.Calls(), Calls{"YELKINARM_WriteU32(0x20000000, 0x11223344)"});
  EXPECT_EQ(0x11, ab[0]);
  EXPECT_EQ(0x44, ab[3]);
  DEVICE_PEEK::DataEndian(pDevice).store(0);
}

TEST_F(MemTest, ReadAcrossTheEndOfRamGivesTheBytesUpToIt) {
  auto Guard = Lock();
  U8 abFill[16];
  memset(abFill, 0xA5, sizeof(abFill));
  ASSERT_EQ(8, pDevice->WriteMem(RAM_END - 8, 8, 0, 0, 0x13, nullptr, abFill));
  U8 ab[16];
  U8 abStatus[16];
  memset(ab, 0xEE, sizeof(ab));
  EXPECT_EQ(8, pDevice->ReadMem(RAM_END - 8, 16, 0, 0, DefaultFlags(), nullptr, ab, abStatus));
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(i < 8 ? 0xA5 : 0, ab[i]) << i;
    EXPECT_EQ(i < 8 ? 0 : 1, abStatus[i]) << i;
  }
}

TEST_F(MemTest, ChecksRefuseWithTheirTexts) {
  auto Guard = Lock();
  U8 ab[4];
  U8 abStatus[4];
  TakeTexts();
  EXPECT_EQ(-1, pDevice->ReadMemSimple(0xFFFFFFFF, 2, 0, 0x13, nullptr, ab, abStatus));
  EXPECT_EQ(0, pDevice->ValidateMemoryAccessParams(true, 0xFFFFFFFF, 1, 0, 0x13, ab, abStatus));
  EXPECT_EQ(-1, pDevice->ValidateMemoryAccessParams(true, ~0ull, 1, 0, 0x13, ab, abStatus));
  EXPECT_EQ(-1, pDevice->WriteMem(RAM, 0, 0, 0, 0x13, nullptr, ab));
  EXPECT_EQ(0, pDevice->ReadMem(RAM, 4, 0, 0, 0x13, nullptr, ab, nullptr));
  EXPECT_EQ(-1, pDevice->ValidateMemoryAccessParams(true, RAM, 4, 0, 0x13, ab, nullptr));
  // Before the initial program operation only the default word (0x01) passes.
  EXPECT_EQ(-1, pDevice->ReadMemSimple(RAM, 4, 0, pDevice->GetDeferredMemAccFlags(false), nullptr,
                                       ab, abStatus));
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  EXPECT_EQ(4, pDevice->ReadMemSimple(RAM, 4, 0, pDevice->GetDeferredMemAccFlags(false), nullptr,
                                      ab, abStatus));
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 0);
  const Calls Expected = {
      "ReadMem: attempting to access 2 bytes at invalid address FFFFFFFF",
      "ReadMem: attempting to access 1 bytes at invalid address FFFFFFFFFFFFFFFF",
      "WriteMem: byte count is 0",
      "ReadMem: invalid status buffer",
      "ReadMem: cannot access memory 20000000, 4 before startup completion or while target is "
      "running",
  };
  EXPECT_EQ(TakeTexts(), Expected);
}

// A failed first transfer goes on in chunks, a short one item by item with 0x04, and a big
// one reports progress.
TEST_F(MemTest, ShortTransferFallsBackToChunksAndItems) {
  static std::vector<U32> s_aSize;
  PROBE_API Inner = *PROBE_GetLibraryAPI();
  Inner.YELKINARM_ReadMemEx = [](U32 Addr, U32 n, void* p, U32 W) {
    s_aSize.push_back(n);
    if (n == 2500 || n == 4001) return -1;
    return PROBE_GetLibraryAPI()->YELKINARM_ReadMemEx(Addr, n == 10 ? 6 : n, p, W);
  };
  CProbeRecorder Rec(Inner);
  auto Guard = Lock();
  std::vector<U8> a(4001), aStatus(4001);
  s_aSize.clear();
  EXPECT_EQ(2500, pDevice->ReadMem(RAM, 2500, 1000, 0, 0x13, nullptr, a.data(), aStatus.data()));
  EXPECT_EQ(s_aSize, (std::vector<U32>{2500, 1000, 1000, 500}));
  // Without a chunk size one transfer only; with 0x04 the rest byte by byte.
  s_aSize.clear();
  Rec.Clear();
  EXPECT_EQ(6, pDevice->ReadMem(RAM, 10, 0, 0, 0x13, nullptr, a.data(), aStatus.data()));
  EXPECT_EQ(Rec.Calls(), Calls{"YELKINARM_ReadMemEx(0x20000000, 0xA, ptr, 0x0)"});
  EXPECT_EQ(aStatus[5] + aStatus[6], 1);
  Rec.Clear();
  EXPECT_EQ(10, pDevice->ReadMem(RAM, 10, 4, 1, 0x17, nullptr, a.data(), aStatus.data()));
  const Calls ItemWise = {
      "YELKINARM_ReadMemEx(0x20000000, 0xA, ptr, 0x1)",
      "YELKINARM_ReadMemU8(0x20000006, 0x1, ptr, ptr)",
      "YELKINARM_ReadMemU8(0x20000007, 0x1, ptr, ptr)",
      "YELKINARM_ReadMemU8(0x20000008, 0x1, ptr, ptr)",
      "YELKINARM_ReadMemU8(0x20000009, 0x1, ptr, ptr)",
  };
  EXPECT_EQ(Rec.Calls(), ItemWise);
  Pump(30);
  s_aSize.clear();
  aRecCalls.clear();
  DEVICE_PEEK::IsHalted(pDevice).store(true);
  EXPECT_EQ(4001, pDevice->ReadMem(RAM, 4001, 2000, 0, 0x13, nullptr, a.data(), aStatus.data()));
  DEVICE_PEEK::IsHalted(pDevice).store(false);
  EXPECT_EQ(s_aSize, (std::vector<U32>{4001, 2000, 2000})); // and one typed byte
  Pump(30);
  EXPECT_EQ(aRecCalls, (Calls{"R:ProgressValue 0", "R:ProgressValue 1", "R:ProgressValue 2",
                              "R:EndProgress"}));
}

//
// Background access
//

class BackgroundTest : public MemTest {
protected:
  // Runs a branch to itself in RAM.
  void StartLoop() {
    const U16 Loop = TEST_ThumbBranchToSelf();
    ASSERT_EQ(0, YELKINARM_WriteU16((U32)RAM + 0x1000, Loop));
    TEST_SetReg(YELKINSIM_REG_PC, (U32)RAM + 0x1000);
    ASSERT_EQ(0, YELKINARM_GoEx(0xFFFFFFFF, 0));
    auto Guard = Lock();
    pDevice->TestConnectionLost(); // the device learns that the target runs
  }
  void SetBMA(const char* sCmd) {
    ProbeCmd(sCmd);
    auto Guard = Lock();
    pDevice->UpdateHWCapabilityFlags();
  }
};

TEST_F(BackgroundTest, WithoutBackgroundAccessARunningTargetIsRefused) {
  SetBMA("SimBMA=0");
  StartLoop();
  auto Guard = Lock();
  TakeTexts();
  U8 ab[4];
  U8 abStatus[4];
  CProbeRecorder Rec;
  EXPECT_EQ(0, pDevice->ReadMem(RAM, 4, 0, 0, DefaultFlags(), nullptr, ab, abStatus));
  EXPECT_EQ(_WithoutStatusQueries(Rec.Calls()), Calls{});
  EXPECT_EQ(TakeTexts(), Calls{"ReadMem: cannot access memory 20000000, 4 before startup "
                               "completion or while target is running"});
  YELKINARM_Halt();
}

TEST_F(BackgroundTest, EmulatedBackgroundAccessHaltsAroundTheRead) {
  SetBMA("SimBMA=2");
  SYSVAR_SetInt(VAR_ALLOW_BMA_EMULATION, 1);
  StartLoop();
  {
    auto Guard = Lock();
    EXPECT_EQ(0x1Bu, DefaultFlags());
    U8 ab[2];
    U8 abStatus[2];
    CProbeRecorder Rec;
    EXPECT_EQ(2, pDevice->ReadMem(RAM + 0x1000, 2, 0, 0, DefaultFlags(), nullptr, ab, abStatus));
    const Calls Expected = {
        "YELKINARM_Halt()",
        "YELKINARM_ReadMemU16(0x20001000, 0x1, ptr, ptr)",
        "YELKINARM_GoEx(0xFFFFFFFF, 0x1)",
    };
    EXPECT_EQ(_WithoutStatusQueries(Rec.Calls()), Expected);
    EXPECT_EQ(0xFE, ab[0]);
  }
  EXPECT_EQ(0, YELKINARM_IsHalted()); // the board runs on
  SYSVAR_SetInt(VAR_ALLOW_BMA_EMULATION, 0);
  YELKINARM_Halt();
}

// The flag words of each background access capability. The deferred words serve reads of
// symbol values and frames: they never carry the download bracket, which only a write into
// the program's code gets; without true background access the target is halted around.
TEST_F(MemTest, FlagWordsOfEachCapability) {
  struct CASE {
    I32 Capability; // BMACapability
    U32 Halt;       // the halt bit the words carry
  };
  const CASE aCase[] = {{0, MAF_HALT_AROUND}, {1, 0}, {2, MAF_HALT_AROUND}, {3, MAF_HALT_AROUND}};
  const U64 Code = 0x100;
  pDevice->SetProgCodeRanges({{0, 0x1000}});
  const I32 Saved = pDevice->GetBMACapability();
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.Capability);
    DEVICE_PEEK::BMACapability(pDevice).store(c.Capability);
    const U32 Default = MAF_BEFORE_STARTUP | MAF_FROM_TARGET | c.Halt;
    EXPECT_EQ(Default | MAF_DOWNLOAD, pDevice->GetDefaultMemAccFlags());
    EXPECT_EQ(Default | MAF_DOWNLOAD, pDevice->GetDefaultMemAccFlagsAt(Code));
    EXPECT_EQ(Default, pDevice->GetDefaultMemAccFlagsAt(RAM));
    EXPECT_EQ(c.Halt, pDevice->GetDeferredMemAccFlags(false));
    EXPECT_EQ(c.Halt | MAF_ITEM_RETRY, pDevice->GetDeferredMemAccFlags(true));
    EXPECT_EQ(c.Halt | MAF_DOWNLOAD, pDevice->GetDeferredMemAccFlagsAt(Code));
    EXPECT_EQ(c.Halt, pDevice->GetDeferredMemAccFlagsAt(RAM));
  }
  DEVICE_PEEK::BMACapability(pDevice).store(Saved);
  pDevice->SetProgCodeRanges({});
}

//
// Download bracket
//

TEST_F(MemTest, DownloadWritesTheImageBetweenClearAndRestoreOfBreakpoints) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  const std::string sImage = TEST_ScratchPath("device_mem_image.bin");
  TEST_RunTool("arm-none-eabi-objcopy -O binary " + sElf + " " + sImage);
  std::vector<U8> aImage = _ReadFile(sImage);
  ASSERT_FALSE(aImage.empty());
  const TEST_ELF Elf = TEST_ReadElf(sElf);
  const U32 Main = TEST_Sym(Elf, "main");
  const U32 Done = TEST_Sym(Elf, "test_done");
  auto Guard = Lock();
  ASSERT_EQ(0, pDevice->SetBreakpoint(Main, BP_STATE_ON, BP_TYPE_ANY));
  ASSERT_EQ(0, pDevice->SetBreakpoint(Done, BP_STATE_DISABLED, BP_TYPE_ANY));
  CProbeRecorder Rec;
  ASSERT_EQ(MAF_DOWNLOAD, DefaultFlags() & MAF_DOWNLOAD);
  EXPECT_EQ((I32)aImage.size(),
            pDevice->WriteMem(0, (U32)aImage.size(), 0, 0, DefaultFlags(), nullptr, aImage.data()));
  char acMain[32];
  snprintf(acMain, sizeof(acMain), "0x%X", Main);
  const Calls Expected = {
      "YELKINARM_ClrBPEx(0xFFFFFFFF)",
      "YELKINARM_BeginDownload(0x0)",
      "YELKINARM_WriteMemEx(0x0, 0x" +
          (std::ostringstream() << std::hex << std::uppercase << aImage.size()).str() +
          ", ptr, 0x0)",
      "YELKINARM_EndDownload()",
      // the breakpoints again: the enabled one planted, the disabled one only listed
      std::string("YELKINARM_FindBP(") + acMain + ")",
      "YELKIN_SetBPEx_64(" + std::string(acMain) + ", 0xFFFFFFF1)",
      "YELKINARM_FindBP(0x" + (std::ostringstream() << std::hex << std::uppercase << Done).str() +
          ")",
      "YELKINARM_IsHalted()",
  };
  EXPECT_EQ(Rec.Calls(), Expected);
  EXPECT_EQ(0, pDevice->GetLastDownloadError());
  EXPECT_EQ(2, DEVICE_PEEK::BpList(pDevice).Count());
  // The code and constants (the fixtures keep .rodata inside .text) read back as the file has them.
  const SECTION Text = _Section(sElf, ".text");
  ASSERT_FALSE(Text.Data.empty());
  std::vector<U8> aRead(Text.Data.size()), aStatus(Text.Data.size());
  EXPECT_EQ((I32)aRead.size(), pDevice->ReadMem(Text.Addr, (U32)aRead.size(), 0, 0, DefaultFlags(),
                                                nullptr, aRead.data(), aStatus.data()));
  EXPECT_EQ(aRead, Text.Data);
}

// A multi-range write brackets all ranges once; the job reports a short write as done with
// its count and a write of nothing as failed.
TEST_F(MemTest, WriteJobsReportWhatWasWritten) {
  U8 ab[24];
  for (U32 i = 0; i < sizeof(ab); i++)
    ab[i] = (U8)i;
  U64 aRange[4] = {0x100, 0x108, RAM, RAM + 16};
  {
    auto Guard = Lock();
    CProbeRecorder Rec;
    EXPECT_EQ(24, pDevice->WriteMemMultiple(2, aRange, sizeof(ab), ab, 0, 0, 0x13, nullptr));
    const Calls Expected = {
        "YELKINARM_BeginDownload(0x0)",
        "YELKINARM_WriteU64(0x100, 0x706050403020100)",
        "YELKINARM_WriteMemEx(0x20000000, 0x10, ptr, 0x0)",
        "YELKINARM_EndDownload()",
        "YELKINARM_IsHalted()",
    };
    EXPECT_EQ(Rec.Calls(), Expected);
  }
  struct RESULTS : CDeviceEventListener {
    void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
      // Only the writes: a loaded machine lets the device thread's own polls finish between.
      if (pJob->JobType == JT_WRITE_MEM) a.push_back({pJob->Status, pJob->Result});
      CDeviceEventListener::OnDeviceJobProcessed(pJob);
    }
    void OnDeviceWriteMemDone(U64 Addr, U32 n, U8* p) override {
      Done.push_back(Addr);
      EXPECT_EQ(16u, n);
      EXPECT_EQ(0, p[3] - 3);
    }
    std::vector<std::pair<I32, U64>> a;
    std::vector<U64> Done;
  } Res;
  ASSERT_EQ(0, pDevice->WriteMemAsync(RAM_END - 8, 16, ab, 0, -1, 0x03, nullptr));
  ASSERT_EQ(0, pDevice->WriteMemAsync(0x30000000, 16, ab, 0, -1, 0x03, nullptr));
  ASSERT_TRUE(PumpUntil([&] { return Res.a.size() == 2; }));
  EXPECT_EQ(Res.a[0], (std::pair<I32, U64>{DEVJOB_STATUS_DONE, 8}));
  EXPECT_EQ(Res.a[1].first, DEVJOB_STATUS_FAILED);
  EXPECT_EQ(Res.Done, std::vector<U64>{RAM_END - 8});
}

// The writes of a download join the probe's download session and leave it open; its end
// carries the result: bytes where the board has no memory (the probe refuses them at the
// end) or a write the device refuses on the way fail it, RAM alone passes. A write with a bracket
// of its own whose end fails wrote nothing.
TEST_F(MemTest, DownloadSessionEndCarriesTheWritesResult) {
  U8 ab[16];
  for (U32 i = 0; i < sizeof(ab); i++)
    ab[i] = (U8)(0xA0 + i);
  constexpr U64 NOWHERE = 0x70000000; // no memory of the board there
  struct ROW {
    const char* sName;
    U64 SecondAddr;
    bool Fails;
  };
  const ROW aRows[] = {
      {"RAM only", RAM + 0x100, false},
      {"no memory", NOWHERE, true},
  };
  const U32 Flags = MAF_BEFORE_STARTUP | MAF_BYTE_STREAM | MAF_DOWNLOAD_SESSION;
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    auto Guard = Lock();
    U64 aRange[4] = {RAM, RAM + 8, Row.SecondAddr, Row.SecondAddr + 8};
    CProbeRecorder Rec;
    EXPECT_EQ(16, pDevice->WriteMemMultiple(2, aRange, sizeof(ab), ab, 0, 0, Flags, nullptr));
    // The session is still open: nothing reached the board yet, the end job closes it.
    const Calls aCalls = Rec.Calls();
    EXPECT_EQ(std::count(aCalls.begin(), aCalls.end(), "YELKINARM_EndDownload()"), 0);
    const I32 r = pDevice->EndDownload(false);
    EXPECT_EQ(r < 0, Row.Fails) << r;
    EXPECT_EQ(pDevice->GetLastDownloadError() < 0, Row.Fails);
    U8 abRead[8] = {}, abStatus[8] = {};
    EXPECT_EQ(8, pDevice->ReadMem(RAM, 8, 0, 0, MAF_BEFORE_STARTUP | MAF_FROM_TARGET, nullptr,
                                  abRead, abStatus));
    EXPECT_EQ(0, memcmp(abRead, ab, 8));
  }
  // A write of the open session that the device's checks refuse fails its end too.
  {
    auto Guard = Lock();
    U64 aRange[2] = {RAM, RAM + 8};
    EXPECT_EQ(8, pDevice->WriteMemMultiple(1, aRange, 8, ab, 0, 0, Flags, nullptr));
    EXPECT_EQ(-1, pDevice->WriteMem(~0ull, 8, 0, 0, Flags, nullptr, ab));
    EXPECT_LT(pDevice->EndDownload(false), 0);
  }
  // A bracket of its own around a write where there is no memory: nothing written.
  auto Guard = Lock();
  EXPECT_EQ(0, pDevice->WriteMem(NOWHERE, 8, 0, 0, MAF_BEFORE_STARTUP | MAF_DOWNLOAD, nullptr, ab));
  EXPECT_LT(pDevice->GetLastDownloadError(), 0);
  EXPECT_EQ(8, pDevice->WriteMem(RAM, 8, 0, 0, MAF_BEFORE_STARTUP | MAF_DOWNLOAD, nullptr, ab));
  EXPECT_EQ(0, pDevice->GetLastDownloadError());
}

TEST_F(MemTest, ReadJobAndDirectReadGiveTheSameBytes) {
  U8 abPattern[6000];
  for (U32 i = 0; i < sizeof(abPattern); i++)
    abPattern[i] = (U8)(i * 7);
  {
    auto Guard = Lock();
    ASSERT_EQ(6000, pDevice->WriteMem(RAM, 6000, 0, 0, 0x13, nullptr, abPattern));
  }
  for (U32 n : {16u, 6000u}) {
    std::vector<U8> a(n);
    EXPECT_EQ((I32)n, pDevice->ReadMemDirect(RAM, nullptr, n, 0, 0, 0x13, a.data(), nullptr));
    EXPECT_EQ(0, memcmp(a.data(), abPattern, n));
  }
  EXPECT_EQ(-1, pDevice->ReadMemDirect(RAM, nullptr, 0, 0, 0, 0x13, abPattern, nullptr));
  struct READ : CDeviceEventListener {
    void OnDeviceReadMemDone(U64, U32 n, const char* sZone, U8* p, U8* pSt) override {
      Bytes.assign(p, p + n), Status.assign(pSt, pSt + n);
      Zone = sZone ? sZone : "(null)";
    }
    std::vector<U8> Bytes, Status;
    std::string Zone;
  } Read;
  DEVSESSION_SetDataManager(&Read); // read completions go to the data manager alone
  ASSERT_EQ(0, pDevice->ReadMemAsync(RAM + 10, 6, 0, -1, 0x13, "Direct", CDevice::PRIO_DEFAULT));
  const bool Got = PumpUntil([&] { return !Read.Bytes.empty(); });
  DEVSESSION_SetDataManager(nullptr);
  ASSERT_TRUE(Got);
  EXPECT_EQ(Read.Bytes, std::vector<U8>(abPattern + 10, abPattern + 16));
  EXPECT_EQ(Read.Status, std::vector<U8>(6, 0));
  EXPECT_EQ(Read.Zone, "Direct");
}

// The GUI thread's direct reads run beside the read jobs of the device thread; each reader
// gets the bytes of its own range.
TEST_F(MemTest, DirectReadsBesideReadJobsKeepTheirBytes) {
  U8 abPattern[256];
  for (U32 i = 0; i < sizeof(abPattern); i++)
    abPattern[i] = (U8)i;
  {
    auto Guard = Lock();
    ASSERT_EQ(256, pDevice->WriteMem(RAM, 256, 0, 0, 0x13, nullptr, abPattern));
  }
  struct READS : CDeviceEventListener {
    void OnDeviceReadMemDone(U64 Addr, U32 n, const char*, U8* p, U8*) override {
      for (U32 k = 0; k < n; k++)
        Bad += p[k] != (U8)(Addr - RAM + k) ? 1 : 0;
      Count++;
    }
    int Count = 0;
    int Bad = 0;
  } Reads;
  DEVSESSION_SetDataManager(&Reads);
  constexpr int N = 200;
  for (int k = 0; k < N; k++) {
    ASSERT_EQ(
        0, pDevice->ReadMemAsync(RAM + k % 128, 100, 0, -1, 0x13, nullptr, CDevice::PRIO_DEFAULT));
  }
  int BadDirect = 0;
  for (int k = 0; k < N; k++) {
    U8 ab[64];
    const U32 Off = 64 + (U32)k % 128;
    EXPECT_EQ(64, pDevice->ReadMemDirect(RAM + Off, nullptr, 64, 0, 0, 0x13, ab, nullptr));
    for (U32 j = 0; j < 64; j++)
      BadDirect += ab[j] != (U8)(Off + j) ? 1 : 0;
  }
  const bool Done = PumpUntil([&] { return Reads.Count == N; });
  DEVSESSION_SetDataManager(nullptr);
  ASSERT_TRUE(Done);
  EXPECT_EQ(0, Reads.Bad);
  EXPECT_EQ(0, BadDirect);
}

//
// Registers
//

TEST_F(MemTest, RegistersAtTestDoneEqualGdbOnQemu) {
  for (const char* sTool : {"python3", "qemu-system-arm", "gdb-multiarch"}) {
    if (QStandardPaths::findExecutable(sTool).isEmpty()) GTEST_SKIP() << sTool << " missing";
  }
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  QProcess Script;
  Script.start("python3", QStringList{QEMU_REFERENCE_SCRIPT, "regs", QString::fromStdString(sElf)});
  LoadFirmware("basic_m3_O0.elf");
  ASSERT_TRUE(RunToHalt());
  U32 aIdx[17];
  for (U32 i = 0; i < 17; i++)
    aIdx[i] = i;
  U64 aVal[17];
  U8 aStatus[17];
  ASSERT_EQ(0, pDevice->ReadRegs(17, aIdx, aVal, aStatus));
  ASSERT_TRUE(Script.waitForFinished(240000));
  ASSERT_EQ(0, Script.exitCode()) << Script.readAllStandardError().toStdString();
  std::istringstream In(Script.readAllStandardOutput().toStdString());
  std::string sName, sValue;
  for (U32 i = 0; In >> sName >> sValue; i++) {
    ASSERT_LT(i, 17u);
    EXPECT_EQ(std::stoull(sValue, nullptr, 16), aVal[i]) << sName;
    EXPECT_EQ(0, aStatus[i]) << sName;
  }
}

// The plug-in's register read with an odd PC, as a core with 2-byte instructions never has.
int _ReadRegsOddPC(U32 n, const U32* paIdx, U32 Size, U64* paVal, U8* paStatus) {
  static CORE_PLUGIN_API s_Real;
  if (s_Real.pfReadRegs == nullptr) s_Real = *Core::GetPluginAPI();
  const int r = s_Real.pfReadRegs(n, paIdx, Size, paVal, paStatus);
  for (U32 i = 0; i < n; i++) {
    if (paIdx[i] == YELKINSIM_REG_PC) paVal[i] = 0x1001;
  }
  return r;
}

TEST_F(MemTest, RegisterReadsRoundThePCAndRefuseWhileRunning) {
  LoadFirmware("basic_m3_O0.elf");
  DEVICE_PEEK::IsHalted(pDevice).store(true); // as the halt handling marks it
  TakeTexts();
  U32 R0 = YELKINSIM_REG_R0;
  U64 Value = 0x1234;
  ASSERT_EQ(0, pDevice->WriteRegs(1, &R0, &Value));
  CORE_PLUGIN_API API = *Core::GetPluginAPI();
  const CORE_PLUGIN_API* pReal = Core::GetPluginAPI();
  API.pfReadRegs = _ReadRegsOddPC;
  _ReadRegsOddPC(1, &R0, 8, &Value, nullptr); // takes the real table first
  Core::SetPluginAPI(&API);
  U64 PC = 0;
  U32 aIdx[2] = {YELKINSIM_REG_PC, YELKINSIM_REG_R0};
  U64 aVal[2];
  EXPECT_EQ(0, pDevice->ReadReg(YELKINSIM_REG_PC, &PC));
  EXPECT_EQ(0, pDevice->ReadRegs(2, aIdx, aVal, nullptr));
  EXPECT_EQ(0x1000u, PC);
  EXPECT_EQ(0x1000u, aVal[0]);
  EXPECT_EQ(0x1234u, aVal[1]);
  EXPECT_EQ(0, pDevice->ReadRegSimple(YELKINSIM_REG_PC, &PC));
  EXPECT_EQ(0x1001u, PC); // no rounding there
  // A plug-in without a register map: the PC's probe index is its core register number.
  API.pfProbeRegIndex = nullptr;
  EXPECT_EQ(0, pDevice->ReadReg(YELKINSIM_REG_PC, &PC));
  EXPECT_EQ(0, pDevice->ReadRegs(2, aIdx, aVal, nullptr));
  EXPECT_EQ(0x1000u, PC);
  EXPECT_EQ(0x1000u, aVal[0]);
  Core::SetPluginAPI(pReal);
  U64 Xpsr = 0;
  EXPECT_EQ(0, pDevice->ReadSysReg("xPSR", &Xpsr));
  EXPECT_EQ(0x01000000u, Xpsr & 0xFF000000u);
  EXPECT_EQ(-1, pDevice->ReadSysReg("NOSUCH", &Xpsr));
  EXPECT_EQ(~0ull, Xpsr);
  aIdx[1] = 0xFFFFFFFF;
  EXPECT_EQ(-1, pDevice->ReadRegs(2, aIdx, aVal, nullptr));
  DEVICE_PEEK::IsHalted(pDevice).store(false);
  const U16 Loop = TEST_ThumbBranchToSelf();
  ASSERT_EQ(0, YELKINARM_WriteU16((U32)RAM + 0x1000, Loop));
  TEST_SetReg(YELKINSIM_REG_PC, (U32)RAM + 0x1000);
  ASSERT_EQ(0, YELKINARM_GoEx(0xFFFFFFFF, 0));
  aIdx[1] = 0;
  EXPECT_EQ(-1, pDevice->ReadRegs(2, aIdx, aVal, nullptr));
  YELKINARM_Halt();
  EXPECT_EQ(TakeTexts(), (Calls{"ReadSysReg: YELKIN API call failed",
                                "ReadRegs: Invalid register index", "ReadRegs: not halted"}));
}

// The plug-in's register read, failing once for the SP, as a busy probe may.
CORE_PLUGIN_API _RealAPI;
bool _FailSPOnce = false;
int _ReadRegsFailingSPOnce(U32 n, const U32* paIdx, U32 Size, U64* paVal, U8* paStatus) {
  if (_FailSPOnce && std::find(paIdx, paIdx + n, (U32)YELKINSIM_REG_SP) != paIdx + n) {
    _FailSPOnce = false;
    return -1;
  }
  return _RealAPI.pfReadRegs(n, paIdx, Size, paVal, paStatus);
}

TEST_F(MemTest, InnermostFrameReadsAFailedRegisterAgain) {
  LoadFirmware("basic_m3_O0.elf");
  DEVICE_PEEK::IsHalted(pDevice).store(true); // as the halt handling marks it
  TakeTexts();
  ASSERT_EQ(0, REGCACHE_Init(Core::Info.MaxProbeRegIdx + 1));
  const CORE_PLUGIN_API* pReal = Core::GetPluginAPI();
  _RealAPI = *pReal;
  CORE_PLUGIN_API API = _RealAPI;
  API.pfReadRegs = _ReadRegsFailingSPOnce;
  Core::SetPluginAPI(&API);
  Core::PluginLoaded = true;
  _FailSPOnce = true;
  CCallStack* pStack = CCallStack::GetInstance();
  const CCallFrame& f = pStack->GetFrame(0);
  EXPECT_EQ(0, f.StatusPC);
  EXPECT_NE(0, f.StatusSP);
  // The PC is cached by now and nothing changed the cache since, yet the SP is asked again.
  EXPECT_EQ(0, pStack->GetFrame(0).StatusSP);
  EXPECT_EQ(TEST_Reg(YELKINSIM_REG_SP), pStack->GetFrame(0).SP);
  EXPECT_EQ(TEST_Reg(YELKINSIM_REG_PC) & ~1u, pStack->GetFrame(0).PC);
  Core::PluginLoaded = false;
  Core::SetPluginAPI(pReal);
  REGCACHE_Exit();
  EXPECT_EQ(TakeTexts(), (Calls{"ReadRegs: YELKIN API call failed"}));
}

} // namespace
