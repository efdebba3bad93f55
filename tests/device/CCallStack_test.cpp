// The innermost call frame's resolution of locations: frame-relative pieces become addresses
// or values from the frame's stack pointer and frame base; pieces the frame cannot resolve,
// and every piece in an empty frame, stay as they are. The innermost frame from the register
// cache, built again only when the cache changes. The edge cases of frames and of the unwinder
// on a synthetic target: registers in the register cache, stack words in the memory cache
// (with no device connected the data cache answers every read at once), and register rules
// from a test plug-in's unwind operation.
#include <gtest/gtest.h>

#include <QObject>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "core/codeimg.h"
#include "core/coreif.h"
#include "core/hostif.h"
#include "core/instinfo.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CCallStack.h"
#include "device/CCallStack_priv.h"
#include "device/CDeviceDataManager.h"
#include "device/coremod.h"
#include "symbols/symdb.h"

namespace {

const U64 SP = 0x2000FF00;
const U64 FB = 0x2000FFC8;

ELF_SYM_LOC _Loc(U32 Kind, I64 Offset) {
  ELF_SYM_LOC L = {};
  L.NumPieces = 1;
  L.aPieces[0].Kind = Kind;
  L.aPieces[0].Offset = Offset;
  L.aPieces[0].Addr = 0x1234;
  L.aPieces[0].Size = 4;
  return L;
}

TEST(CallFrame, ResolvesFrameRelativePieces) {
  CCallFrame f;
  f.StatusPC = f.StatusSP = f.StatusFrameBase = f.StatusCallerSP = 0;
  f.PC = 0x100, f.SP = SP, f.FrameBase = FB, f.CallerSP = FB;
  const struct {
    U32 Kind;     // piece kind given
    I64 Offset;   // its offset
    U32 Want;     // kind resolved
    U64 WantWord; // its address (memory) or value (constant)
  } aCase[] = {
      {LOC_MEM_SP_OFFSET, 8, LOC_ADDR, SP + 8},
      {LOC_MEM_BP_OFFSET, -24, LOC_ADDR, FB - 24},
      {LOC_MEM_CFA_OFFSET, -4, LOC_ADDR, FB - 4},
      {LOC_SP_OFFSET, 16, LOC_CONST, SP + 16},
      {LOC_BP_OFFSET, 0, LOC_CONST, FB},
      {LOC_CFA_OFFSET, -8, LOC_CONST, FB - 8},
      {LOC_ADDR, 0, LOC_ADDR, 0x1234},
  };
  for (const auto& c : aCase) {
    const ELF_SYM_LOC L = f.EvalSymLoc(_Loc(c.Kind, c.Offset));
    ASSERT_EQ(1u, L.NumPieces);
    EXPECT_EQ(c.Want, L.aPieces[0].Kind) << "kind " << c.Kind;
    EXPECT_EQ(c.WantWord, c.Want == LOC_ADDR ? L.aPieces[0].Addr : L.aPieces[0].Value)
        << "kind " << c.Kind;
    EXPECT_EQ(4u, L.aPieces[0].Size);
  }
  // Without a frame base, its pieces stay; an empty frame resolves nothing.
  f.StatusFrameBase = 1;
  EXPECT_EQ((U32)LOC_MEM_BP_OFFSET, f.EvalSymLoc(_Loc(LOC_MEM_BP_OFFSET, 8)).aPieces[0].Kind);
  EXPECT_EQ((U32)LOC_ADDR, f.EvalSymLoc(_Loc(LOC_MEM_SP_OFFSET, 8)).aPieces[0].Kind);
  const CCallFrame Empty;
  EXPECT_EQ((U32)LOC_MEM_SP_OFFSET, Empty.EvalSymLoc(_Loc(LOC_MEM_SP_OFFSET, 8)).aPieces[0].Kind);
  EXPECT_FALSE(Empty.HoldsFunc(0));
}

// The plug-in's register map, counting its calls: probe index = core register number.
int _NumIndexCalls = 0;
int _CountedProbeRegIndex(U32 CoreReg) {
  _NumIndexCalls++;
  return (int)CoreReg;
}

// Without a device, only the register cache answers register reads.
TEST(CallStack, InnermostFrameFollowsTheRegisterCache) {
  CORE_PLUGIN_API API = {};
  API.pfProbeRegIndex = _CountedProbeRegIndex;
  Core::SetPluginAPI(&API);
  Core::PluginLoaded = true;
  ASSERT_EQ(0, REGCACHE_Init(16));
  U32 aIdx[2] = {Core::DwarfPcReg, Core::DwarfSpReg};
  U64 aValue[2] = {0x1000, SP};
  ASSERT_EQ(0, REGCACHE_PutRegs(2, aIdx, aValue));
  CCallStack* pStack = CCallStack::GetInstance();
  ASSERT_EQ(1, pStack->GetNumFrames());
  EXPECT_EQ(0x1000u, pStack->GetFrame(0).PC);
  EXPECT_EQ(SP, pStack->GetFrame(0).SP);
  // Queries of an unchanged cache take the frame built.
  _NumIndexCalls = 0;
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(0, pStack->GetSelectedFrameIndex());
    EXPECT_EQ(0x1000u, pStack->GetFrame(0).PC);
    EXPECT_EQ(-1, pStack->FindFrameOfFunc(1));
  }
  EXPECT_EQ(0, _NumIndexCalls);
  // A register written into the cache shows at once.
  aValue[0] = 0x2000;
  ASSERT_EQ(0, REGCACHE_PutRegs(1, aIdx, aValue));
  EXPECT_EQ(0x2000u, pStack->GetFrame(0).PC);
  // A resume drops the cache: with no target to ask, there is no frame, and none comes back
  // from the old one.
  REGCACHE_Invalidate();
  EXPECT_EQ(0, pStack->GetNumFrames());
  EXPECT_FALSE(pStack->GetFrame(0).IsValid());
  EXPECT_EQ(-1, pStack->GetSelectedFrameIndex());
  // The next halt's values.
  aValue[0] = 0x3000;
  ASSERT_EQ(0, REGCACHE_PutRegs(2, aIdx, aValue));
  EXPECT_EQ(0x3000u, pStack->GetFrame(0).PC);
  REGCACHE_Exit();
  EXPECT_EQ(0, pStack->GetNumFrames());
  Core::PluginLoaded = false;
  Core::SetPluginAPI(nullptr);
}

// ---- A synthetic target ------------------------------------------------------------------------

const U32 R4 = 4, R7 = 7, SPR = 13, PCR = 15;
const U64 CODE = 0x100, CODE_END = 0x10000; // the code image
const U64 STACK = 0x20001000;               // SP of frame 0

// Per PC: the frame size the plug-in reports (CFA = SP + Size; the return address at CFA - 4),
// and whether it sets the stack break. A PC missing here has no rules.
struct SYN_FUNC {
  I64 Size;
  U8 StackBreak;
};
std::map<U64, SYN_FUNC> _Funcs;

int _Unwind(FRAME_REG_SET* pSet, FRAME_UNWIND_REQ* pReq) {
  const U64 Pc = *(const U64*)((const U8*)pSet->paValue + (size_t)PCR * pSet->ValueWidth);
  const auto it = _Funcs.find(Pc);
  if (it == _Funcs.end()) return -1;
  ELF_SYM_LOC* a = (ELF_SYM_LOC*)pReq->paRules;
  a[SPR].NumPieces = a[PCR].NumPieces = a[R7].NumPieces = 1;
  a[SPR].aPieces[0].Kind = LOC_REG_OFFSET, a[SPR].aPieces[0].Reg = SPR;
  a[SPR].aPieces[0].Offset = it->second.Size;
  a[PCR].aPieces[0].Kind = LOC_MEM_CFA_OFFSET, a[PCR].aPieces[0].Offset = -4;
  a[R7].aPieces[0].Kind = LOC_MEM_CFA_OFFSET, a[R7].aPieces[0].Offset = -8;
  pReq->StackBreak = it->second.StackBreak;
  return 0;
}
int _ProbeRegIndex(U32 CoreReg) {
  return (int)CoreReg;
}

class SynStackTest : public testing::Test {
protected:
  void SetUp() override {
    API.pfProbeRegIndex = _ProbeRegIndex;
    API.pfUnwind = _Unwind;
    Core::SetPluginAPI(&API);
    Core::PluginLoaded = true;
    Core::Info = CORE_INFO{};
    Core::Info.CodeAddrSize = Core::Info.DefaultAddrSize = 4;
    Core::Info.RegSize = Core::Info.SPRegSize = Core::Info.PCRegSize = 4;
    Core::Info.InstAlignment = 2, Core::Info.MinInstLen = 2, Core::Info.MaxInstLen = 4;
    Core::Info.MaxUnwindRegIdx = PCR, Core::Info.SPRegIdx = SPR, Core::Info.PCRegIdx = PCR;
    Core::InstAlignment = 2;
    ASSERT_EQ(0, Core::InitFrameRegSets(64, PCR + 1));
    ASSERT_EQ(0, REGCACHE_Init(PCR + 1));
    MEMCACHE_Select(4, 0);
    INSTINFO_Select(4);
    SetCode(CODE, CODE_END);
    _Funcs.clear();
    pStack = CCallStack::GetInstance();
    QObject::connect(pStack, &CCallStack::UnwindNextFrameDone, &Ctx, [this] {
      if (Continue) pStack->UnwindNextFrame();
    });
    QObject::connect(pStack, &CCallStack::UnwindComplete, &Ctx, [this] { NumComplete++; });
  }
  void TearDown() override {
    QObject::disconnect(pStack, nullptr, &Ctx, nullptr);
    pStack->Clear(); // a later test of the process finds no frames of this one
    CALLSTACK_PRIV::Work()->Clear();
    DDM::RtosTaskSelected = 0;
    SYSVAR_Reset();
    CODEIMG_Clear();
    INSTINFO_API.Clear();
    MEMCACHE_API.Exit();
    REGCACHE_Exit();
    Core::FreeFrameRegSets();
    Core::Info = CORE_INFO{};
    Core::PluginLoaded = false;
    Core::SetPluginAPI(nullptr);
  }
  static void SetCode(U64 Start, U64 End) {
    CODEIMG_SEGMENT Seg = {};
    Seg.Addr = Seg.LoadAddr = Start;
    Seg.Size = End - Start;
    ASSERT_EQ(0, CODEIMG_SetSegments(1, &Seg));
  }
  static void SetReg(U32 Reg, U64 Value) { ASSERT_EQ(0, REGCACHE_PutRegs(1, &Reg, &Value)); }
  static void SetWord(U64 Addr, U32 Value) {
    ASSERT_EQ(4, CDeviceDataManager::GetInstance()->WriteMemToCache(Addr, 4, (const U8*)&Value));
  }
  // Frames at the PCs, each of that size, called from the next PC; the outermost returns to
  // Last.
  void Build(const std::vector<std::pair<U64, I64>>& aFrames, U64 Last) {
    SetReg(SPR, STACK);
    SetReg(PCR, aFrames[0].first);
    SetReg(R7, 0x77);
    BuildStack(STACK, aFrames, Last);
  }
  // The same in memory only, from the SP given.
  void BuildStack(U64 Sp, const std::vector<std::pair<U64, I64>>& aFrames, U64 Last) {
    for (size_t i = 0; i < aFrames.size(); i++) {
      _Funcs[aFrames[i].first] = {aFrames[i].second, 0};
      const U64 Cfa = Sp + (U64)aFrames[i].second;
      // The caller's PC is the 2-byte call before the return address.
      SetWord(Cfa - 4, (U32)(i + 1 < aFrames.size() ? aFrames[i + 1].first + 2 : Last));
      Sp = Cfa;
    }
  }
  // One unwind as the window drives it; the frames published.
  void Unwind() {
    pStack->StartUnwind();
    pStack->UnwindNextFrame();
  }

  CORE_PLUGIN_API API = {};
  CCallStack* pStack = nullptr;
  QObject Ctx;
  bool Continue = true;
  int NumComplete = 0;
};

// Frame-level cases: how a frame resolves registers, frame bases and its caller's PC.
TEST_F(SynStackTest, CallFrameEdgeCases) {
  Build({{0x200, 16}, {0x300, 32}}, 0xFFFFFFFE);
  Unwind();
  ASSERT_EQ(1, NumComplete);
  ASSERT_EQ(2, pStack->GetNumFrames());
  const CCallFrame f0 = pStack->GetFrame(0), f1 = pStack->GetFrame(1);
  ELF_SYM_LOC Reg = _Loc(LOC_REG, 0);
  Reg.aPieces[0].Reg = R4;
  ELF_SYM_LOC RegOff = _Loc(LOC_REG_OFFSET, 12);
  RegOff.aPieces[0].Reg = R7;
  CCallFrame NoBase = f1, WithBase = f1;
  NoBase.StatusFrameBase = 3;
  WithBase.EvalFrameBase(f1.SP); // no function: the SP given
  struct {
    const char* sCase;
    const CCallFrame* pFrame;
    ELF_SYM_LOC In;
    U32 Kind;   // kind of the result
    U64 Word;   // its address (memory), value (constant) or register
    I64 Offset; // its offset
  } aCase[] = {
      {"register in frame 0: the live register", &f0, Reg, LOC_REG, R4, 0},
      {"register in frame 1, same as caller in frame 0", &f1, Reg, LOC_REG, R4, 0},
      {"register + 12 in frame 1, saved at CFA - 8: the saved value + 12", &f1, RegOff,
       LOC_ADDR_OFFSET, f0.CallerSP - 8, 12},
      {"frame base + 8 before the frame base is known", &NoBase, _Loc(LOC_MEM_BP_OFFSET, 8),
       LOC_MEM_BP_OFFSET, 0x1234, 8},
      {"frame base + 8 after", &WithBase, _Loc(LOC_MEM_BP_OFFSET, 8), LOC_ADDR, f1.SP + 8, 0},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sCase);
    const ELF_LOC_PIECE p = c.pFrame->EvalSymLoc(c.In).aPieces[0];
    EXPECT_EQ(c.Kind, p.Kind);
    EXPECT_EQ(c.Word, p.Kind == LOC_REG ? p.Reg : p.Kind == LOC_CONST ? p.Value : p.Addr);
    EXPECT_EQ(c.Offset, p.Offset);
  }
  // The saved register reads as the caller had it; the frame base without a function is SP.
  SetWord(f0.CallerSP - 8, 0x1000);
  U64 Value = 0;
  EXPECT_EQ(0, f1.ReadSymData(R7, 4, &Value, nullptr));
  EXPECT_EQ(0x1000u, Value);
  CCallFrame Base = f1;
  Base.EvalFrameBase(0x4444);
  EXPECT_EQ(0x4444u, Base.FrameBase);
  EXPECT_EQ(0, Base.StatusFrameBase);
  // The call instruction before a return address of 0x104: a 4-byte one at 0x100, else the
  // 2-byte one at 0x102.
  INST_INFO i4 = {}, i2 = {};
  i4.Size = 4, i2.Size = 2;
  ASSERT_EQ(0, INSTINFO_API.Put(0x100, &i4));
  EXPECT_EQ(0x100u, CALLSTACK_FindCallInst(0x104));
  ASSERT_EQ(0, INSTINFO_API.Put(0x100, &i2));
  ASSERT_EQ(0, INSTINFO_API.Put(0x102, &i2));
  EXPECT_EQ(0x102u, CALLSTACK_FindCallInst(0x104));
}

// The frame base of a caller whose frame-base register the callee saved at an address that
// is not word-aligned (a callee frame of 18 bytes puts the saved R7 at CFA - 8 = SP + 10): the
// address is rounded down to the word, once, with its log line. fib of the -O0 fixture has the
// frame base of GCC: the CFA, R7 + 24 at its call of fib(n - 1).
TEST_F(SynStackTest, AnUnalignedFrameBaseLocationIsRoundedDownAndLogged) {
  ASSERT_EQ(0, ELF_Open(QStringLiteral(TAVIO_FIRMWARE_DIR "/basic_m3_O0.elf")));
  const U64 CallSite = 0x1a0; // bl fib, in fib at 0x188 (arm-none-eabi-objdump)
  ASSERT_EQ(0x188u, ELF_GetSymAddr(ELF_GetFuncAtAddr(CallSite, true), true));
  QTemporaryDir Dir;
  const QString LogPath = Dir.filePath(QStringLiteral("tavio.log"));
  CMD_LINE_PARAS Paras;
  Paras.sLogFile = LogPath;
  Paras.sLogInterval = QStringLiteral("0");
  APP_SetCmdLine(Paras);
  LOG_Reset();
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_APP, APP_GetLogFilePath()));
  Build({{0x200, 18}, {CallSite, 32}}, 0xFFFFFFFE);
  SetWord(STACK + 8, 0x20003000); // the word holding the callee's save slot of R7
  Unwind();
  LOG_Close();
  APP_SetCmdLine(CMD_LINE_PARAS());
  LOG_Reset();
  ASSERT_EQ(2, pStack->GetNumFrames());
  const CCallFrame& f1 = pStack->GetFrame(1);
  ASSERT_EQ(1u, f1.FrameBaseLoc.NumPieces);
  EXPECT_EQ(STACK + 8, f1.FrameBaseLoc.aPieces[0].Addr);
  EXPECT_EQ(0, f1.StatusFrameBase);
  EXPECT_EQ(0x20003000u + 24, f1.FrameBase);
  QFile Log(LogPath);
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(Log.readAll());
  EXPECT_EQ(1, Text.count(QStringLiteral("unction base pointer memory location not word-aligned. "
                                         "Function @ 0x00000188 BP @ 0x2000100A")))
      << Text.toStdString();
  ELF_Close();
}

// Unwinder cases, each from one synthetic stack: frames, sizes, the last line.
TEST_F(SynStackTest, UnwinderEdgeCases) {
  struct {
    const char* sCase;
    std::vector<std::pair<U64, I64>> aFrames; // PC and size of each frame
    U64 Last;                                 // return address of the outermost
    I32 DepthLimit;                           // -1 the default
    bool NoCode;                              // empty code image (no program file)
    int NumFrames;                            // frames published
    std::vector<U32> aSizes;                  // their FrameSize
    const char* sStop;                        // the last line
  } aCase[] = {
      {"three frames to a return address outside the code",
       {{0x200, 16}, {0x300, 32}, {0x400, 8}},
       0xFFFFFFFE,
       -1,
       false,
       3,
       {16, 32, 8},
       "Top of stack - return address out of range: 0xfffffffe"},
      {"depth limit 1",
       {{0x200, 16}, {0x300, 32}},
       0xFFFFFFFE,
       1,
       false,
       1,
       {16},
       "Top of stack - depth limit reached"},
      {"depth limit 0",
       {{0x200, 16}, {0x300, 32}},
       0xFFFFFFFE,
       0,
       false,
       1,
       {16},
       "Top of stack - depth limit reached"},
      {"a caller SP below SP",
       {{0x200, -16}, {0x300, 32}},
       0xFFFFFFFE,
       -1,
       false,
       2,
       {0, 32},
       "Top of stack - return address out of range: 0xfffffffe"},
      {"a frame above 100000 bytes",
       {{0x200, 100004}, {0x300, 32}},
       0xFFFFFFFE,
       -1,
       false,
       2,
       {0, 32},
       "Top of stack - return address out of range: 0xfffffffe"},
      {"return address 0x105 inside the code",
       {{0x200, 16}, {0x103, 32}},
       0xFFFFFFFE,
       -1,
       false,
       2,
       {16, 0},
       "Top of stack - no unwinding symbols at 0x102"},
      {"return address 0x20000105 outside the code",
       {{0x200, 16}},
       0x20000105,
       -1,
       false,
       1,
       {16},
       "Top of stack - return address out of range: 0x20000105"},
      {"frame 0 outside the code",
       {{0x20000200, 16}},
       0x200,
       -1,
       false,
       0,
       {},
       "Top of stack - return address out of range: 0x0"},
      {"no program file",
       {{0x200, 16}},
       0x300,
       -1,
       true,
       0,
       {},
       "Top of stack - return address out of range: 0x0"},
      {"no call-frame information",
       {{0x200, 16}, {0x300, 8}},
       0x400,
       -1,
       false,
       2,
       {16, 0},
       "Top of stack - no unwinding symbols at 0x300"},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sCase);
    _Funcs.clear();
    MEMCACHE_API.InvalidateAll();
    REGCACHE_Invalidate();
    SYSVAR_Reset();
    if (c.DepthLimit >= 0) SYSVAR_SetInt(PREF_CALLSTACK_DEPTH_LIMIT, c.DepthLimit);
    if (c.NoCode) CODEIMG_Clear();
    Build(c.aFrames, c.Last);
    // Functions without rules: the plug-in and the program know nothing of them.
    const std::string sCase = c.sCase;
    if (sCase == "no call-frame information") _Funcs.erase(0x300);
    if (sCase == "return address 0x105 inside the code") _Funcs.erase(0x103);
    if (sCase == "frame 0 outside the code" || sCase == "no program file") _Funcs.clear();
    const int Before = NumComplete;
    Unwind();
    ASSERT_EQ(Before + 1, NumComplete);
    ASSERT_EQ(c.NumFrames, pStack->GetNumFrames());
    for (int i = 0; i < c.NumFrames; i++)
      EXPECT_EQ(c.aSizes[i], pStack->GetFrame(i).FrameSize) << i;
    // 0x105 read, rounded to the instruction alignment inside the code.
    if (sCase == "return address 0x105 inside the code") {
      EXPECT_EQ(0x104u, pStack->GetFrame(0).ReturnAddr);
    }
    EXPECT_EQ(c.sStop, pStack->GetStopReasonText().toStdString());
    if (c.NoCode) SetCode(CODE, CODE_END);
  }
}

TEST_F(SynStackTest, FrameZeroWithoutPcOrSpPublishesNothing) {
  SetReg(SPR, STACK); // no PC
  Unwind();
  EXPECT_EQ(1, NumComplete);
  EXPECT_EQ(0, pStack->GetNumFrames());
  EXPECT_EQ("Top of stack", pStack->GetStopReasonText().toStdString());
}

// A stack break restarts the sums: the frames outside it and the one directly inside it are
// not counted.
TEST_F(SynStackTest, StackUsedRestartsAtAStackBreak) {
  Build({{0x200, 16}, {0x300, 32}, {0x400, 8}, {0x500, 64}}, 0xFFFFFFFE);
  Unwind();
  ASSERT_EQ(4, pStack->GetNumFrames());
  EXPECT_EQ(120u, pStack->GetStackUsed(0));
  EXPECT_EQ(104u, pStack->GetStackUsed(1));
  EXPECT_EQ(64u, pStack->GetMaxFrameSize());
  _Funcs[0x400].StackBreak = 1;
  Unwind();
  EXPECT_EQ(16u, pStack->GetStackUsed(0));
  EXPECT_EQ(0u, pStack->GetStackUsed(1));
}

// Two halts in a row: an unwind that was not finished is never published.
TEST_F(SynStackTest, ASecondHaltRestartsAnUnfinishedUnwind) {
  Build({{0x200, 16}, {0x300, 32}}, 0xFFFFFFFE);
  Continue = false; // the window was closed after the first frame
  Unwind();
  EXPECT_EQ(0, NumComplete);
  Continue = true;
  Build({{0x600, 8}, {0x700, 8}, {0x800, 8}}, 0xFFFFFFFE);
  Unwind();
  EXPECT_EQ(1, NumComplete);
  ASSERT_EQ(3, pStack->GetNumFrames());
  EXPECT_EQ(0x700u, pStack->GetFrame(1).PC);
  EXPECT_EQ(QList<U64>({0x700, 0x800}), pStack->GetCallSiteAddrs());
}

// A read that cannot be asked for ends the unwind with its step's reason; the frames found so
// far are published at once.
TEST_F(SynStackTest, ARefusedReadEndsTheUnwindAtOnce) {
  Build({{0x200, 16}, {0x300, 32}}, 0xFFFFFFFE);
  Core::Info.SPRegSize = 0; // nothing to read
  Unwind();
  EXPECT_EQ(1, NumComplete);
  EXPECT_EQ(1, pStack->GetNumFrames());
  EXPECT_EQ("Top of stack - stack pointer location out of range: R13 + 16",
            pStack->GetStopReasonText().toStdString());
}

// An RTOS task's context: frame 0 from the task's registers and the unwind from its stack;
// the CPU's registers change nothing until the CPU's own context is selected again.
TEST_F(SynStackTest, ASelectedTaskUnwindsFromItsOwnRegisters) {
  Build({{0x200, 16}, {0x300, 32}}, 0xFFFFFFFE); // the CPU's context
  const U64 TaskSp = STACK + 0x400;
  BuildStack(TaskSp, {{0x600, 8}, {0x700, 24}, {0x800, 8}}, 0xFFFFFFFE);
  std::vector<U64> aValue(PCR + 1, 0);
  std::vector<U8> aStatus(PCR + 1, 0);
  aValue[SPR] = TaskSp, aValue[PCR] = 0x600, aValue[R7] = 0x7777;
  FRAME_REG_SET Regs = {};
  Regs.NumRegs = PCR + 1, Regs.ValueWidth = 8;
  Regs.paValue = aValue.data(), Regs.paStatus = aStatus.data();
  const auto Pcs = [&] {
    std::vector<U64> a;
    for (I32 i = 0; i < pStack->GetNumFrames(); i++)
      a.push_back(pStack->GetFrame(i).PC);
    return a;
  };
  const auto R7Of = [&](I32 Frame) {
    U64 Value = 0;
    return pStack->GetFrame(Frame).ReadSymData(R7, 4, &Value, nullptr) == 0 ? Value : ~0ull;
  };
  pStack->SelectTask(5, &Regs);
  EXPECT_EQ(5, CCallStack::GetSelectedTask());
  EXPECT_EQ(1, NumComplete);
  EXPECT_EQ(std::vector<U64>({0x600, 0x700, 0x800}), Pcs());
  EXPECT_EQ(TaskSp, pStack->GetFrame(0).SP);
  EXPECT_EQ(0x7777u, R7Of(0));
  // A write into the CPU's registers and a new halt's unwind keep the task's context.
  SetReg(R7, 0x1234);
  EXPECT_EQ(0x7777u, R7Of(0));
  Unwind();
  EXPECT_EQ(2, NumComplete);
  EXPECT_EQ(std::vector<U64>({0x600, 0x700, 0x800}), Pcs());
  // The CPU's own context again.
  pStack->SelectTask(0, nullptr);
  EXPECT_EQ(0, CCallStack::GetSelectedTask());
  EXPECT_EQ(3, NumComplete);
  EXPECT_EQ(std::vector<U64>({0x200, 0x300}), Pcs());
  EXPECT_EQ(0x1234u, R7Of(0));
}

// The stop text is formatted into its bounded buffer whatever the reason's value.
TEST_F(SynStackTest, StopTextsOfEveryReason) {
  Build({{0x200, 16}}, 0xFFFFFFFE);
  Unwind();
  for (I32 r = -1; r <= CCallStack::NUM_STOP_REASONS; r++) {
    CALLSTACK_PRIV::SetStopReason(pStack, r);
    const QString Text = pStack->GetStopReasonText();
    EXPECT_TRUE(Text.startsWith(QStringLiteral("Top of stack"))) << r;
    EXPECT_LT(Text.size(), (int)CCallStack::STOP_TEXT_SIZE) << r;
  }
}

} // namespace
