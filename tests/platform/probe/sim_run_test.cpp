// Run control, breakpoints, data events, exceptions and faults of the simulated board,
// through the probe library's C functions as the device layer calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "tests/platform/probe/probe_test_util.h"

namespace {

const U32 kDemcr = 0xE000EDFCu;
const U32 kDfsr = 0xE000ED30u;

std::vector<U32> _ReadRegs(U32 First, U32 Last) {
  std::vector<U32> a;
  for (U32 i = First; i <= Last; ++i) {
    a.push_back(TEST_Reg(i));
  }
  return a;
}

std::vector<U8> _ReadBlock(U32 Addr, U32 Size) {
  std::vector<U8> a(Size);
  EXPECT_EQ((int)Size, YELKINARM_ReadMemEx(Addr, Size, a.data(), 0));
  return a;
}

const U32 kRamAddr = 0x20000000u;
const U32 kRamSize = 0x10000;

// Where a run ended: the cycles it took, the registers, RAM.
struct RUN_END {
  U64 Cycles;
  std::vector<U32> aRegs;
  std::vector<U8> aRam;
};

void _ClearRam() {
  std::vector<U8> aZeros(kRamSize);
  ASSERT_EQ((int)kRamSize, YELKINARM_WriteMemEx(kRamAddr, kRamSize, aZeros.data(), 0));
}

RUN_END _RunEnd(U64 StartCycles) {
  return {TEST_Cycles() - StartCycles, _ReadRegs(0, YELKINSIM_REG_LAST),
          _ReadBlock(kRamAddr, kRamSize)};
}

void _ExpectSameEnd(const RUN_END& a, const RUN_END& b) {
  EXPECT_EQ(a.Cycles, b.Cycles);
  EXPECT_EQ(a.aRegs, b.aRegs);
  EXPECT_TRUE(a.aRam == b.aRam);
}

// Loads and resets Elf on sDevice, to run on the fast path (Fast) or the precise path only.
void _StartOnPath(bool Fast, const char* sDevice, const TEST_ELF& Elf) {
  char acErr[128];
  ASSERT_EQ(0,
            YELKINARM_ExecCommand(Fast ? "SimFastPath=1" : "SimFastPath=0", acErr, sizeof(acErr)));
  TEST_Connect(sDevice);
  TEST_Load(Elf);
}

// The same for a firmware file of the fixtures.
void _StartOnPath(bool Fast, const char* sDevice, const char* sElf) {
  _StartOnPath(Fast, sDevice, TEST_ReadElf(TEST_FirmwarePath(sElf)));
}

// The halts of a series of runs on the precise path ([0]) and on the fast path ([1]) agree,
// and so do the ends of the runs.
void _ExpectSameHalts(const std::vector<YELKINSIM_HALT_INFO> aHalt[2],
                      const std::vector<RUN_END> aEnd[2]) {
  EXPECT_EQ(aHalt[0].size(), aHalt[1].size());
  for (size_t i = 0; i < aEnd[0].size() && i < aEnd[1].size(); ++i) {
    SCOPED_TRACE("halt " + std::to_string(i));
    EXPECT_EQ(aHalt[0][i].Cause, aHalt[1][i].Cause);
    EXPECT_EQ(aHalt[0][i].Addr, aHalt[1][i].Addr);
    EXPECT_EQ(aHalt[0][i].Value, aHalt[1][i].Value);
    _ExpectSameEnd(aEnd[0][i], aEnd[1][i]);
  }
}

// The instruction after the first access of mnemonic sMnemonic in function sFunc that is not
// a literal or stack access.
U32 _AddrAfterAccess(const std::vector<TEST_INSN>& aInsn, const std::string& sFunc,
                     const std::string& sMnemonic) {
  for (size_t i = 0; i + 1 < aInsn.size(); ++i) {
    const TEST_INSN& in = aInsn[i];
    bool Local = in.sOperands.find("[pc") != std::string::npos ||
                 in.sOperands.find("[sp") != std::string::npos ||
                 in.sOperands.find("[r7") != std::string::npos;
    std::string sBare = in.sMnemonic.substr(0, in.sMnemonic.find('.')); // str.w is str
    if (in.sFunc == sFunc && sBare == sMnemonic && !Local) {
      return aInsn[i + 1].Addr;
    }
  }
  ADD_FAILURE() << "no " << sMnemonic << " in " << sFunc;
  return 0;
}

} // namespace

// Every device resets from its vector table (through the boot alias on SIM-M4-1M) and runs
// its build of basic.c to test_done.
TEST(ProbeRun, ResetFromVectorTableAndRunToEnd) {
  struct CASE {
    const char* sDevice;
    const char* sElf;
  } aCases[] = {{"SIM-M0-64K", "basic_m0_Os.elf"},
                {"SIM-M3-256K", "basic_m3_O0.elf"},
                {"SIM-M3-256K", "basic_m3_O2.elf"},
                {"SIM-M4-1M", "basic_m4_O1.elf"}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sElf);
    TEST_ELF Elf = TEST_Start(c.sDevice, c.sElf);
    EXPECT_EQ(YELKINSIM_HALT_RESET, TEST_HaltInfo().Cause);
    EXPECT_EQ(TEST_Sym(Elf, "Reset_Handler"), TEST_Reg(YELKINSIM_REG_PC));
    EXPECT_EQ(TEST_Sym(Elf, "_estack"), TEST_Reg(YELKINSIM_REG_MSP));
    EXPECT_EQ(TEST_Reg(YELKINSIM_REG_MSP), TEST_Reg(YELKINSIM_REG_SP));
    EXPECT_EQ(0x01000000u, TEST_Reg(YELKINSIM_REG_XPSR));
    EXPECT_EQ(0xFFFFFFFFu, TEST_Reg(YELKINSIM_REG_LR));
    ASSERT_TRUE(TEST_RunAndWait());
    YELKINSIM_HALT_INFO Info = TEST_HaltInfo();
    EXPECT_EQ(YELKINSIM_HALT_BKPT, Info.Cause);
    EXPECT_EQ(TEST_Sym(Elf, "test_done"), Info.Addr);
    EXPECT_EQ(TEST_Sym(Elf, "test_done"), TEST_Reg(YELKINSIM_REG_PC)); // BKPT does not advance
    EXPECT_TRUE(TEST_TakeErrors().empty());
  }
}

TEST(ProbeRun, HaltStepAndRefusedStep) {
  TEST_ELF Elf = TEST_Start("SIM-M3-256K", "rtos_m3_O1.elf");
  U32 Pc = TEST_Reg(YELKINSIM_REG_PC);
  ASSERT_EQ(0, YELKINARM_Step());
  EXPECT_EQ(YELKINSIM_HALT_STEP, TEST_HaltInfo().Cause);
  EXPECT_NE(Pc, TEST_Reg(YELKINSIM_REG_PC));
  EXPECT_EQ(1u, TEST_Read32(kDfsr) & 1); // HALTED

  ASSERT_EQ(0, YELKINARM_GoEx(0xFFFFFFFFu, 0));
  EXPECT_EQ(0, YELKINARM_IsHalted());
  EXPECT_EQ(YELKIN_ERR_NOT_HALTED, YELKINARM_Step());
  EXPECT_EQ(std::vector<std::string>{"Step: target is running"}, TEST_TakeErrors());
  U32 Regs[1] = {YELKINSIM_REG_PC};
  U64 Value;
  EXPECT_EQ(YELKIN_ERR_NOT_HALTED, YELKINSIM_ReadRegs(Regs, &Value, nullptr, 1));
  EXPECT_EQ(std::vector<std::string>{"ReadRegs: target is running"}, TEST_TakeErrors());

  ASSERT_EQ(0, YELKINARM_Halt());
  EXPECT_EQ(1, YELKINARM_IsHalted());
  EXPECT_EQ(YELKINSIM_HALT_HALTREQ, TEST_HaltInfo().Cause);
  EXPECT_EQ(0, YELKINARM_Halt()); // also when already halted
}

// IT blocks run as a unit in the emulator; steps, breakpoints and instruction limits inside
// one still stop at every instruction, skipped ones included, as on the hardware.
TEST(ProbeRun, ItBlockStepsBreakpointsAndLimits) {
  TEST_ELF Elf = TEST_ReadElf(IT_BLOCK_ELF);
  std::vector<TEST_INSN> aInsn = TEST_Disassemble(IT_BLOCK_ELF);
  TEST_Connect("SIM-M3-256K");
  TEST_Load(Elf);
  U32 Done = TEST_Sym(Elf, "it_done");
  std::vector<U32> aExpected;
  for (const TEST_INSN& in : aInsn) {
    if (in.Addr >= TEST_Sym(Elf, "reset") && in.Addr <= Done) {
      aExpected.push_back(in.Addr);
    }
  }
  U64 Start = TEST_Cycles();
  std::vector<U32> aSeen = {TEST_Reg(YELKINSIM_REG_PC)};
  while (aSeen.back() != Done && aSeen.size() < 20) {
    ASSERT_EQ(0, YELKINARM_Step());
    aSeen.push_back(TEST_Reg(YELKINSIM_REG_PC));
  }
  EXPECT_EQ(aExpected, aSeen);
  EXPECT_EQ(0x109u, TEST_Reg(YELKINSIM_REG_R0));
  U64 Stepped = TEST_Cycles() - Start;

  // Run as one unit, the block takes the same time as stepped.
  ASSERT_EQ(0, YELKINARM_Reset());
  Start = TEST_Cycles();
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(Done, TEST_Reg(YELKINSIM_REG_PC));
  EXPECT_EQ(Stepped, TEST_Cycles() - Start);

  // A breakpoint on the 32-bit instruction inside the block.
  ASSERT_EQ(0, YELKINARM_Reset());
  U32 Inside = aExpected[6];
  int Handle = YELKIN_SetBPEx_64(Inside, YELKINARM_BP_TYPE_ANY);
  ASSERT_GT(Handle, 0);
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(Inside, TEST_Reg(YELKINSIM_REG_PC));
  EXPECT_EQ(YELKINSIM_HALT_BREAKPOINT, TEST_HaltInfo().Cause);
  EXPECT_EQ((U32)Handle, TEST_HaltInfo().Handle);
  EXPECT_EQ(1u, TEST_Reg(YELKINSIM_REG_R0));
  ASSERT_TRUE(TEST_RunAndWait()); // resumes inside the block
  EXPECT_EQ(Done, TEST_Reg(YELKINSIM_REG_PC));
  EXPECT_EQ(0x109u, TEST_Reg(YELKINSIM_REG_R0));
  ASSERT_EQ(0, YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL));

  // Instruction limits ending inside the block.
  ASSERT_EQ(0, YELKINARM_Reset());
  ASSERT_TRUE(TEST_RunAndWait(5));
  EXPECT_EQ(YELKINSIM_HALT_MAXINSTS, TEST_HaltInfo().Cause);
  EXPECT_EQ(aExpected[5], TEST_Reg(YELKINSIM_REG_PC));
  ASSERT_TRUE(TEST_RunAndWait(1));
  EXPECT_EQ(aExpected[6], TEST_Reg(YELKINSIM_REG_PC));
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(0x109u, TEST_Reg(YELKINSIM_REG_R0));
}

TEST(ProbeRun, BreakpointUnitsKindsAndHits) {
  TEST_ELF Elf = TEST_Start("SIM-M3-256K", "basic_m3_O0.elf");
  U32 Main = TEST_Sym(Elf, "main");
  // The six hardware units first, then flash breakpoints once software ones are allowed.
  std::vector<int> aHandles;
  for (U32 i = 0; i < 6; ++i) {
    aHandles.push_back(YELKIN_SetBPEx_64(Main + 2 * i, YELKINARM_BP_TYPE_ANY));
    ASSERT_GT(aHandles.back(), 0);
  }
  EXPECT_EQ(0, YELKIN_SetBPEx_64(Main + 12, YELKINARM_BP_TYPE_ANY));
  EXPECT_EQ(1u, TEST_TakeErrors().size());
  ASSERT_EQ(0, YELKINARM_EnableSoftBPs(1));
  int Flash = YELKIN_SetBPEx_64(Main + 12, YELKINARM_BP_TYPE_ANY);
  ASSERT_GT(Flash, 0);
  int Ram = YELKIN_SetBPEx_64(0x20000100u, YELKINARM_BP_TYPE_SW);
  ASSERT_GT(Ram, 0);
  EXPECT_EQ(0, YELKIN_SetBPEx_64(Main + 14, YELKINARM_BP_TYPE_HW)); // no hardware unit left
  EXPECT_EQ(0, YELKIN_SetBPEx_64(0x1ull << 32, YELKINARM_BP_TYPE_ANY));
  TEST_TakeErrors();
  struct {
    int Handle;
    U32 Imp;
  } aImp[] = {{aHandles[0], YELKINARM_BP_IMP_HW},
              {Flash, YELKINARM_BP_IMP_SW_FLASH},
              {Ram, YELKINARM_BP_IMP_SW_RAM}};
  for (const auto& c : aImp) {
    YELKINARM_BP_INFO Info;
    memset(&Info, 0, sizeof(Info));
    Info.SizeOfStruct = sizeof(Info);
    Info.Handle = (U32)c.Handle;
    EXPECT_EQ(8, YELKINARM_GetBPInfoEx(-1, &Info));
    EXPECT_EQ(c.Imp, Info.ImpFlags);
  }
  EXPECT_EQ(Flash, YELKINARM_FindBP(Main + 12));
  EXPECT_EQ(0, YELKINARM_FindBP(Main + 40));
  // Memory is never patched: reads show the program, not a BKPT.
  U16 Insn;
  U8 Status;
  ASSERT_EQ(1, YELKINARM_ReadMemU16(Main, 1, &Insn, &Status));
  EXPECT_NE(0xBE00, Insn & 0xFF00);

  // Only the flash breakpoint stays: the run halts there, and a resume there does not hit it
  // again at once.
  aHandles.push_back(Flash);
  aHandles.push_back(Ram);
  for (int h : aHandles) {
    ASSERT_EQ(0, YELKINARM_ClrBPEx((U32)h));
  }
  U32 Loop = TEST_Sym(Elf, "spin");
  int Hit = YELKIN_SetBPEx_64(Loop, YELKINARM_BP_TYPE_ANY);
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(YELKINSIM_HALT_BREAKPOINT, TEST_HaltInfo().Cause);
  EXPECT_EQ(Loop, TEST_Reg(YELKINSIM_REG_PC));
  EXPECT_EQ((U32)Hit, TEST_HaltInfo().Handle);
  ASSERT_EQ(0, YELKINARM_ClrBPEx((U32)Hit));
  EXPECT_EQ(YELKIN_ERR_BAD_ARG, YELKINARM_ClrBPEx((U32)Hit));
  EXPECT_EQ(std::vector<std::string>{"ClrBPEx: no breakpoint with handle " + std::to_string(Hit)},
            TEST_TakeErrors());
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(YELKINSIM_HALT_BKPT, TEST_HaltInfo().Cause);
}

// Data events on watch.c: the core halts right after the accessing instruction, which
// arm-none-eabi-objdump shows, when address, mask, direction, size and value select it.
TEST(ProbeRun, DataEventsHaltAfterTheAccess) {
  std::string sPath = TEST_FirmwarePath("watch_m3_O0.elf");
  std::vector<TEST_INSN> aInsn = TEST_Disassemble(sPath);
  TEST_ELF Elf = TEST_ReadElf(sPath);
  U32 Byte = TEST_Sym(Elf, "w_byte");
  U32 Half = TEST_Sym(Elf, "w_half");
  U32 Word = TEST_Sym(Elf, "w_word");
  U32 Block = TEST_Sym(Elf, "w_block");
  const U8 W = YELKINARM_DE_ACCESS_WRITE;
  const U8 H = YELKINARM_DE_ACCESS_SIZE_HALF;
  const U8 Wd = YELKINARM_DE_ACCESS_SIZE_WORD;
  struct CASE {
    const char* sWhat;
    U32 Addr, AddrMask, Data, DataMask;
    U8 Access, AccessMask;
    U32 Step;          // w_step at the halt
    const char* sFunc; // function holding the access
    const char* sInsn; // its mnemonic
    U32 Value;         // value of the access (watch.c's comments give them)
  } aCases[] = {
      {"byte write", Byte, 0, 0, ~0u, W, 0x10, 1, "step_write_byte", "strb", 0x5A},
      {"byte read skips the write", Byte, 0, 0, ~0u, 0, 0x10, 4, "step_read_byte", "ldrb", 0x5A},
      {"half write", Half, 0, 0, ~0u, W | H, 0x10, 2, "step_write_half", "strh", 0x1234},
      {"any size or direction", Half, 0, 0, ~0u, 0, 0x17, 2, "step_write_half", "strh", 0x1234},
      {"word write", Word, 0, 0, ~0u, W | Wd, 0x10, 3, "step_write_word", "str", 0xCAFEF00D},
      {"word read", Word, 0, 0, ~0u, Wd, 0x10, 6, "step_read_word", "ldr", 0xCAFEF00D},
      {"byte inside a word", Word + 2, 0, 0, ~0u, W, 0x10, 9, "step_write_byte_of_word", "strb",
       0x77},
      {"value", Word, 0, 0x07070707, 0, W | Wd, 0x10, 8, "step_write_values", "str", 0x07070707},
      {"masked block", Block, 0xF, 0, ~0u, W | Wd, 0x10, 7, "step_write_block", "str", 0xB0000100},
      {"masked block and value", Block, 0xF, 0xB0000102, 0, W | Wd, 0x10, 7, "step_write_block",
       "str", 0xB0000102},
      {"half read in block", Block + 6, 0, 0, ~0u, H, 0x10, 10, "step_read_half_of_block", "ldrh",
       0xB000},
  };
  TEST_Connect("SIM-M3-256K");
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    TEST_Load(Elf);
    // Past the start-up code, whose word copies of .data also match some events.
    int Main = YELKIN_SetBPEx_64(TEST_Sym(Elf, "main"), YELKINARM_BP_TYPE_ANY);
    ASSERT_TRUE(TEST_RunAndWait());
    ASSERT_EQ(0, YELKINARM_ClrBPEx((U32)Main));
    YELKINARM_DATA_EVENT Ev = {
        sizeof(Ev), YELKINARM_DE_TYPE_ADDR, c.Addr, c.AddrMask, c.Data, c.DataMask,
        c.Access,   c.AccessMask,           {0, 0}};
    U32 Handle = 0;
    ASSERT_EQ(0, YELKINARM_SetDataEvent(&Ev, &Handle));
    ASSERT_TRUE(TEST_RunAndWait());
    YELKINSIM_HALT_INFO Info = TEST_HaltInfo();
    EXPECT_EQ(YELKINSIM_HALT_DATA_EVENT, Info.Cause);
    EXPECT_EQ(Handle, Info.Handle);
    EXPECT_EQ(c.Step, TEST_Read32(TEST_Sym(Elf, "w_step")));
    EXPECT_EQ(_AddrAfterAccess(aInsn, c.sFunc, c.sInsn), TEST_Reg(YELKINSIM_REG_PC));
    EXPECT_EQ(c.Value, Info.Value);
    EXPECT_EQ(4u, TEST_Read32(kDfsr) & 4); // DWTTRAP
    // The comparator that matched says so in its FUNCTION register, once: the read clears it.
    YELKINARM_WP_INFO Wp;
    Wp.SizeOfStruct = sizeof(Wp);
    ASSERT_EQ(1, YELKINARM_GetWPInfoEx(0, &Wp));
    for (U32 Unit = 0; Unit < 4; ++Unit) {
      const U32 Function = 0xE0001028u + 16 * Unit;
      EXPECT_EQ((Wp.UnitMask >> Unit) & 1, (TEST_Read32(Function) >> 24) & 1) << Unit;
      EXPECT_EQ(0u, TEST_Read32(Function) & (1u << 24)) << Unit;
    }
    ASSERT_EQ(0, YELKINARM_ClrDataEvent(Handle));
  }
  // The stored mask says the size; the units run out.
  YELKINARM_DATA_EVENT Ev = {sizeof(Ev), YELKINARM_DE_TYPE_ADDR, Word, 0, 0, ~0u, Wd, 0x11, {0, 0}};
  U32 Handle;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(0, YELKINARM_SetDataEvent(&Ev, &Handle));
  }
  YELKINARM_WP_INFO Wp;
  ASSERT_EQ(4, YELKINARM_GetWPInfoEx(3, &Wp));
  EXPECT_EQ(3u, Wp.AddrMask);
  EXPECT_EQ(YELKIN_ERR_NO_RESOURCE, YELKINARM_SetDataEvent(&Ev, &Handle));
  EXPECT_EQ(std::vector<std::string>{"SetDataEvent: all 4 data comparators in use"},
            TEST_TakeErrors());
  EXPECT_EQ(0, YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL));
  EXPECT_EQ(0, YELKINARM_GetWPInfoEx(-1, &Wp));
}

// The fast path (whole translated blocks, costed per block) ends every program where the
// precise path (every instruction hooked) ends it: same halt, cycles, registers and RAM. The
// programs run to their end or, when they never end, for a number of instructions; those with
// interrupts, faults, IT blocks and peripheral accesses leave the fast path in the middle.
TEST(ProbeRun, FastPathEndsAsThePrecisePath) {
  struct CASE {
    const char* sDevice; // device
    const char* sElf;    // firmware
    U32 RamSize;         // RAM compared from 0x20000000
    U32 MaxInsts;        // run length, 0xFFFFFFFF to the end
  };
  const CASE aCases[] = {
      {"SIM-M3-256K", "work_m3_O2.elf", kRamSize, 1500000},
      {"SIM-M3-256K", "work_m3_O2.elf", kRamSize, 654321},
      {"SIM-M3-256K", "basic_m3_O2.elf", kRamSize, 0xFFFFFFFFu},
      {"SIM-M3-256K", "basic_m3_O0.elf", kRamSize, 0xFFFFFFFFu},
      {"SIM-M0-64K", "basic_m0_Os.elf", 0x2000, 0xFFFFFFFFu},
      {"SIM-M4-1M", "basic_m4_O1.elf", kRamSize, 0xFFFFFFFFu},
      {"SIM-M3-256K", "values_m3_O2.elf", kRamSize, 0xFFFFFFFFu},
      {"SIM-M3-256K", "trace_m3_O1.elf", kRamSize, 0xFFFFFFFFu},
      {"SIM-M3-256K", "faults2_m3_O0.elf", kRamSize, 0xFFFFFFFFu},
      {"SIM-M3-256K", "irqs_m3_O0.elf", kRamSize, 0xFFFFFFFFu},
      {"SIM-M3-256K", "rtos_m3_O1.elf", kRamSize, 400000},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sElf);
    RUN_END aEnd[2];
    YELKINSIM_HALT_INFO aHalt[2];
    std::vector<std::string> aErrors[2];
    for (int Fast = 0; Fast < 2; ++Fast) {
      _StartOnPath(Fast, c.sDevice, c.sElf);
      U64 Start = TEST_Cycles();
      ASSERT_TRUE(TEST_RunAndWait(c.MaxInsts));
      aHalt[Fast] = TEST_HaltInfo();
      aErrors[Fast] = TEST_TakeErrors();
      aEnd[Fast] = {TEST_Cycles() - Start, _ReadRegs(0, YELKINSIM_REG_PRIMASK), // all cores
                    _ReadBlock(kRamAddr, c.RamSize)};
      aEnd[Fast].aRegs.push_back(TEST_Reg(YELKINSIM_REG_CONTROL));
    }
    EXPECT_EQ(aHalt[0].Cause, aHalt[1].Cause);
    EXPECT_EQ(aHalt[0].Addr, aHalt[1].Addr);
    _ExpectSameEnd(aEnd[0], aEnd[1]);
    EXPECT_EQ(aErrors[0], aErrors[1]);
  }
}

// Breakpoints set, and code rewritten, after the fast path ran a program take effect as on
// the precise path: the fast path remembers which blocks run without a look inside, and must
// forget that when the breakpoints or the code change. The addresses lie inside hot blocks of
// work.c: fib's first block, and the loops of mix64 and copy inlined into main; the rewritten
// instruction keeps the emulator's block as it was, but adds a data access.
TEST(ProbeRun, FastPathFollowsBreakpointsAndCodeSetLater) {
  const U32 kBp = YELKINSIM_HALT_BREAKPOINT;
  struct STOP {
    const char* sSym;
    U32 Off;
    U16 Insn;  // written into flash there (0: a breakpoint is set there)
    U32 Cause; // of the halt, at that address unless the instruction limit ends the run
  };
  const STOP aStops[] = {
      {"main", 0xA4, 0, kBp},
      {"fib", 0x6, 0, kBp},
      {"main", 0xCA, 0, kBp},
      {"main", 0xA4, 0x9800, YELKINSIM_HALT_MAXINSTS}, // lsrs r0, r1, #29 to ldr r0, [sp]
      {"main", 0xCA, 0xBE07, YELKINSIM_HALT_BKPT},
  };
  TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath("work_m3_O2.elf"));
  std::vector<RUN_END> aEnd[2];
  std::vector<YELKINSIM_HALT_INFO> aHalt[2];
  for (int Fast = 0; Fast < 2; ++Fast) {
    _StartOnPath(Fast, "SIM-M3-256K", "work_m3_O2.elf");
    U64 Start = TEST_Cycles();
    ASSERT_TRUE(TEST_RunAndWait(3000000));
    for (const STOP& Stop : aStops) {
      U32 Addr = TEST_Sym(Elf, Stop.sSym) + Stop.Off;
      SCOPED_TRACE(Addr);
      if (Stop.Insn != 0) {
        ASSERT_TRUE(TEST_RunAndWait(300000)); // with the breakpoints as they are now
        U32 Shift = (Addr & 2) * 8;
        U32 Word = (TEST_Read32(Addr & ~3u) & ~(0xFFFFu << Shift)) | (U32)Stop.Insn << Shift;
        ASSERT_EQ(0, YELKIN_WriteZonedU32(Addr & ~3u, Word, "Direct"));
      } else {
        ASSERT_GT(YELKIN_SetBPEx_64(Addr, YELKINARM_BP_TYPE_HW), 0);
      }
      ASSERT_TRUE(TEST_RunAndWait(300000));
      aHalt[Fast].push_back(TEST_HaltInfo());
      aEnd[Fast].push_back(_RunEnd(Start));
      EXPECT_EQ(Stop.Cause, aHalt[Fast].back().Cause);
      if (Stop.Cause != YELKINSIM_HALT_MAXINSTS) {
        EXPECT_EQ(Addr, TEST_Reg(YELKINSIM_REG_PC));
      }
      YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
    }
  }
  _ExpectSameHalts(aHalt, aEnd);
}

// The same with data events and breakpoints set on work.c, up to three halts in a row: the
// fast path maps watched RAM pages as windows (a hot page, the stack, a page nothing
// touches), and keeps memory hooks where it cannot (a flash range, a mask over many pages).
TEST(ProbeRun, FastPathWithDataEventsEndsAsThePrecisePath) {
  const U8 W = YELKINARM_DE_ACCESS_WRITE;
  const U32 kDe = YELKINSIM_HALT_DATA_EVENT;
  const U32 kMax = YELKINSIM_HALT_MAXINSTS;
  struct CASE {
    const char* sWhat;
    const char* sSym; // address: this symbol's plus Addr
    U32 Addr, AddrMask, Data, DataMask;
    U8 Access, AccessMask;
    U32 MaxInsts;   // per run
    U32 FirstCause; // of the first halt
  } aCases[] = {
      {"word write", "work_result", 0, 0, 0, ~0u, W, 0x16, 500000, kDe},
      {"value never written on a hot page", "dst", 0x100, 0, 0xDEADBEEF, 0, W, 0x16, 200000, kMax},
      {"stack read", nullptr, 0x2000FF00, 0xFF, 0, ~0u, 0, 0x16, 200000, kDe},
      {"block read, any size", "src", 0, 0x3FF, 0, ~0u, 0, 0x17, 200000, kDe},
      {"page nothing touches", nullptr, 0x2000F000, 0, 0, ~0u, W, 0x16, 500000, kMax},
      {"literal loads from flash", nullptr, 0, 0x3FFF, 0, ~0u, 0, 0x16, 200000, kDe},
      {"mask over all of RAM", nullptr, kRamAddr, 0xFFFF, 0x12345678, 0, W, 0x16, 200000, kMax},
  };
  TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath("work_m3_O2.elf"));
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    std::vector<RUN_END> aEnd[2];
    std::vector<YELKINSIM_HALT_INFO> aHalt[2];
    for (int Fast = 0; Fast < 2; ++Fast) {
      _StartOnPath(Fast, "SIM-M3-256K", "work_m3_O2.elf");
      _ClearRam();
      for (U32 i = 0; i < 6; ++i) { // never reached
        ASSERT_GT(YELKIN_SetBPEx_64(0x30000 + 0x40 * i, YELKINARM_BP_TYPE_ANY), 0);
      }
      YELKINARM_DATA_EVENT Ev = {sizeof(Ev),
                                 YELKINARM_DE_TYPE_ADDR,
                                 (c.sSym ? TEST_Sym(Elf, c.sSym) : 0) + c.Addr,
                                 c.AddrMask,
                                 c.Data,
                                 c.DataMask,
                                 c.Access,
                                 c.AccessMask,
                                 {0, 0}};
      U32 Handle;
      ASSERT_EQ(0, YELKINARM_SetDataEvent(&Ev, &Handle));
      U64 Start = TEST_Cycles();
      for (int Run = 0; Run < 3; ++Run) {
        ASSERT_TRUE(TEST_RunAndWait(c.MaxInsts));
        aHalt[Fast].push_back(TEST_HaltInfo());
        aEnd[Fast].push_back(_RunEnd(Start));
      }
      YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
      YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
    }
    EXPECT_EQ(c.FirstCause, aHalt[0][0].Cause);
    _ExpectSameHalts(aHalt, aEnd);
  }
  EXPECT_TRUE(TEST_TakeErrors().empty());
}

namespace {

// A data event of page_cross.s and the cause of the first of three halts.
struct PAGE_CROSS_CASE {
  const char* sWhat;
  U32 Addr, AddrMask, Data, DataMask;
  U8 Access, AccessMask;
  U32 FirstCause;
};

const U32 kPageEdge = 0x20001000u;

// Runs page_cross.s three times with the data event of each case, on the precise path and
// on the fast path: the halts, registers, RAM and cycle counts agree.
void _ExpectPageCrossAsPrecise(const std::vector<PAGE_CROSS_CASE>& aCases) {
  TEST_ELF Elf = TEST_ReadElf(PAGE_CROSS_ELF);
  for (const PAGE_CROSS_CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    std::vector<RUN_END> aEnd[2];
    std::vector<YELKINSIM_HALT_INFO> aHalt[2];
    for (int Fast = 0; Fast < 2; ++Fast) {
      _StartOnPath(Fast, "SIM-M3-256K", Elf);
      _ClearRam();
      YELKINARM_DATA_EVENT Ev = {
          sizeof(Ev), YELKINARM_DE_TYPE_ADDR, c.Addr, c.AddrMask, c.Data, c.DataMask,
          c.Access,   c.AccessMask,           {0, 0}};
      U32 Handle;
      ASSERT_EQ(0, YELKINARM_SetDataEvent(&Ev, &Handle));
      U64 Start = TEST_Cycles();
      for (int Run = 0; Run < 3; ++Run) {
        ASSERT_TRUE(TEST_RunAndWait(150000));
        aHalt[Fast].push_back(TEST_HaltInfo());
        aEnd[Fast].push_back(_RunEnd(Start));
      }
      YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
    }
    EXPECT_EQ(c.FirstCause, aHalt[0][0].Cause);
    _ExpectSameHalts(aHalt, aEnd);
  }
  char acErr[128];
  EXPECT_EQ(0, YELKINARM_ExecCommand("SimFastPath=1", acErr, sizeof(acErr)));
  EXPECT_TRUE(TEST_TakeErrors().empty());
}

} // namespace

// Data events on both sides of a page boundary, met by unaligned and multi-byte loads and
// stores that cross it (page_cross.s): the fast path, whose windows see such an access in
// pieces, halts where the precise path does, with the same value, registers and RAM, and
// where nothing matches, its windows store what memory would.
TEST(ProbeRun, FastPathDataEventsAcrossAPageBoundary) {
  const U8 W = YELKINARM_DE_ACCESS_WRITE;
  const U8 Word = YELKINARM_DE_ACCESS_SIZE_WORD;
  const U8 Half = YELKINARM_DE_ACCESS_SIZE_HALF;
  const U32 kDe = YELKINSIM_HALT_DATA_EVENT;
  const U32 kBkpt = YELKINSIM_HALT_BKPT;
  const U32 e = kPageEdge;
  _ExpectPageCrossAsPrecise({
      {"any write, upper page's first byte", e, 0, 0, ~0u, W, 0x16, kDe},
      {"any write, lower page's last byte", e - 1, 0, 0, ~0u, W, 0x16, kDe},
      {"word writes only, upper page", e + 1, 0, 0, ~0u, W | Word, 0x10, kDe},
      {"half-word writes only, upper page", e, 0, 0, ~0u, W | Half, 0x10, kDe},
      {"third word of the multiple store", e + 4, 0, 0, ~0u, W, 0x16, kDe},
      {"word reads only, upper page", e, 0, 0, ~0u, Word, 0x10, kDe},
      {"any read, lower page", e - 3, 0, 0, ~0u, 0, 0x16, kDe},
      {"value never written, both pages", e - 8, 0xF, 0xDEADBEEF, 0, W, 0x16, kBkpt},
      {"untouched word on the upper page", e + 0x100, 0, 0, ~0u, W, 0x16, kBkpt},
  });
}

// Loads that cross the page boundary cost one access each, as they do on the fast path,
// whichever page is watched: the emulator reports such a load three times.
TEST(ProbeRun, FastPathCyclesWithOneOfThePagesWatchedForReads) {
  _ExpectPageCrossAsPrecise({
      {"untouched word on the lower page", kPageEdge - 0x100, 0, 0, ~0u, 0, 0x17,
       YELKINSIM_HALT_BKPT},
      {"untouched word on the upper page", kPageEdge + 0x100, 0, 0, ~0u, 0, 0x17,
       YELKINSIM_HALT_BKPT},
  });
}

// What a watched page's window stores: window_store.s stores bytes, half-words, words, a
// double word and a multiple store, aligned and unaligned, to a page that a data event
// watches (its value is never written) and one word across the page's lower edge, and loads
// each back into a sum. On both paths the sum is that of the values stored, and the page holds
// exactly what the last pass stored, worked out here from the pass count, and nothing else.
TEST(ProbeRun, WatchedPageWindowsStoreWhatMemoryWould) {
  const U32 kPage = 0x20001000u;
  const U32 kFrom = kPage - 0x10;
  const U32 kPasses = 6000;
  const U32 r6 = kPasses;
  const U32 r7 = kPasses * 0x01010101u;
  const U32 r8 = r7 ^ 0xA5A5A5A5u;
  std::vector<U8> Expected(0x60);
  auto Put = [&](U32 Addr, U32 Value, U32 Size) {
    for (U32 i = 0; i < Size; ++i)
      Expected[Addr - kFrom + i] = (U8)(Value >> (8 * i));
  };
  Put(kPage + 0x10, r6, 1);
  Put(kPage + 0x13, r7, 2);
  Put(kPage + 0x16, r8, 2);
  Put(kPage + 0x19, r8, 4);
  Put(kPage + 0x20, r7, 4);
  Put(kPage + 0x28, r6, 4);
  Put(kPage + 0x2C, r8, 4);
  Put(kPage + 0x30, r6, 4);
  Put(kPage + 0x34, r7, 4);
  Put(kPage + 0x38, r8, 4);
  Put(kPage - 2, r7, 4);
  U32 Sum = 0;
  for (U32 i = 1; i <= kPasses; ++i) {
    const U32 a = i * 0x01010101u;
    const U32 x = a ^ 0xA5A5A5A5u;
    Sum += (i & 0xFF) + (a & 0xFFFF) + (x & 0xFFFF) + x + a + i + x + i + a + x + a;
  }
  TEST_ELF Elf = TEST_ReadElf(WINDOW_STORE_ELF);
  for (int Fast = 0; Fast < 2; ++Fast) {
    SCOPED_TRACE(Fast ? "fast path" : "precise path");
    _StartOnPath(Fast, "SIM-M3-256K", Elf);
    _ClearRam();
    YELKINARM_DATA_EVENT Ev = {
        sizeof(Ev), YELKINARM_DE_TYPE_ADDR,    kPage + 0x80, 0,     0xDEADBEEF,
        0,          YELKINARM_DE_ACCESS_WRITE, 0x16,         {0, 0}};
    U32 Handle;
    ASSERT_EQ(0, YELKINARM_SetDataEvent(&Ev, &Handle));
    ASSERT_TRUE(TEST_RunAndWait(1000000));
    EXPECT_EQ(YELKINSIM_HALT_BKPT, TEST_HaltInfo().Cause);
    EXPECT_EQ(TEST_Sym(Elf, "window_store_done"), TEST_Reg(YELKINSIM_REG_PC));
    EXPECT_EQ(kPasses, TEST_Reg(YELKINSIM_REG_R0 + 6));
    EXPECT_EQ(Sum, TEST_Reg(YELKINSIM_REG_R0 + 9));
    EXPECT_EQ(Expected, _ReadBlock(kFrom, (U32)Expected.size()));
    YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
  }
  char acErr[128];
  EXPECT_EQ(0, YELKINARM_ExecCommand("SimFastPath=1", acErr, sizeof(acErr)));
  EXPECT_TRUE(TEST_TakeErrors().empty());
}

// gdb's "watch" of the word at Addr on QEMU, set at Start in probe_loop.s (not at its first
// instruction, where the core starts: a breakpoint there is passed over): the PC after the
// first store and R0 then; false when QEMU or gdb-multiarch is missing.
bool _GdbWatchFirstStore(U32 Start, U32 Addr, U32* pPc, U32* pR0) {
  const std::string sCmds = TEST_ScratchPath("probe_loop_watch.gdb");
  FILE* f = fopen(sCmds.c_str(), "w");
  if (f == nullptr) return false;
  fprintf(f, "watch *(int *)0x%x\ncontinue\nprint/x $pc\nprint/x $r0\n", Addr);
  fclose(f);
  const std::string sOut =
      TEST_RunTool(std::string("python3 ") + QEMU_REFERENCE_SCRIPT + " gdb " + PROBE_LOOP_ELF +
                   " '*" + std::to_string(Start) + "' " + sCmds + " 2>/dev/null");
  std::vector<U32> aValue;
  for (size_t Pos = sOut.find(" = 0x"); Pos != std::string::npos; Pos = sOut.find(" = 0x", Pos + 1))
    aValue.push_back((U32)std::stoul(sOut.substr(Pos + 3), nullptr, 16));
  if (aValue.size() != 2) return false;
  *pPc = aValue[0];
  *pR0 = aValue[1];
  return true;
}

// The probe benchmark's loop (probe_loop.s) stores R0, counting up, to one word on every pass.
// A data event on that word fires at the first store, as gdb's watch does on QEMU (the PC
// after the store, R0 = 1), then at each later one, on both paths; also when it is set after
// the fast path ran the loop for a while with its page as plain memory. The event the
// benchmark sets, on the same page but another word, never fires.
TEST(ProbeRun, DataEventOnTheBenchmarkLoopsStoreFiresAtTheFirstOne) {
  const TEST_ELF Elf = TEST_ReadElf(PROBE_LOOP_ELF);
  const U32 kAfter = _AddrAfterAccess(TEST_Disassemble(PROBE_LOOP_ELF), "loop", "str");
  U32 GdbPc = 0, GdbR0 = 0;
  if (_GdbWatchFirstStore(TEST_Sym(Elf, "loop"), kRamAddr, &GdbPc, &GdbR0)) {
    EXPECT_EQ(kAfter, GdbPc);
    EXPECT_EQ(1u, GdbR0);
  } else {
    printf("  no reference: qemu-system-arm or gdb-multiarch missing\n");
  }
  const U8 W = YELKINARM_DE_ACCESS_WRITE;
  const U8 Wd = YELKINARM_DE_ACCESS_SIZE_WORD;
  struct CASE {
    const char* sWhat;
    U32 Addr, AddrMask, Data, DataMask;
    U8 Access, AccessMask;
    U32 Warm; // instructions run before the event is set
  } aCases[] = {
      {"word write", kRamAddr, 0, 0, ~0u, W | Wd, 0x10, 0},
      {"any access", kRamAddr, 0, 0, ~0u, 0, 0x17, 0},
      {"masked range", kRamAddr + 0x10, 0xFF, 0, ~0u, W, 0x16, 0},
      {"set after a warm run", kRamAddr, 0, 0, ~0u, W, 0x16, 3000000},
  };
  for (const CASE& c : aCases) {
    for (int Fast = 0; Fast < 2; ++Fast) {
      SCOPED_TRACE(std::string(c.sWhat) + (Fast ? ", fast path" : ", precise path"));
      _StartOnPath(Fast, "SIM-M3-256K", Elf);
      U32 First = 1;
      if (c.Warm != 0) {
        ASSERT_TRUE(TEST_RunAndWait(c.Warm));
        // Halted at the 16-bit store, R0 is counted up already.
        First = TEST_Reg(YELKINSIM_REG_R0) + (TEST_Reg(YELKINSIM_REG_PC) == kAfter - 2 ? 0 : 1);
      }
      YELKINARM_DATA_EVENT Ev = {
          sizeof(Ev), YELKINARM_DE_TYPE_ADDR, c.Addr, c.AddrMask, c.Data, c.DataMask,
          c.Access,   c.AccessMask,           {0, 0}};
      U32 Handle;
      ASSERT_EQ(0, YELKINARM_SetDataEvent(&Ev, &Handle));
      for (U32 n = First; n < First + 3; ++n) {
        ASSERT_TRUE(TEST_RunAndWait(1000000));
        EXPECT_EQ(YELKINSIM_HALT_DATA_EVENT, TEST_HaltInfo().Cause);
        EXPECT_EQ(kRamAddr, TEST_HaltInfo().Addr);
        EXPECT_EQ(n, TEST_HaltInfo().Value);
        EXPECT_EQ(n, TEST_Reg(YELKINSIM_REG_R0));
        EXPECT_EQ(kAfter, TEST_Reg(YELKINSIM_REG_PC));
      }
      YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
    }
  }
  // The benchmark's event: a word on the loop's page that the loop never writes.
  _StartOnPath(true, "SIM-M3-256K", Elf);
  YELKINARM_DATA_EVENT Ev = {
      sizeof(Ev), YELKINARM_DE_TYPE_ADDR, kRamAddr + 0x100, 0, 0, ~0u, W, 0x16, {0, 0}};
  U32 Handle;
  ASSERT_EQ(0, YELKINARM_SetDataEvent(&Ev, &Handle));
  ASSERT_TRUE(TEST_RunAndWait(1000000));
  EXPECT_EQ(YELKINSIM_HALT_MAXINSTS, TEST_HaltInfo().Cause);
  YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
  char acErr[128];
  EXPECT_EQ(0, YELKINARM_ExecCommand("SimFastPath=1", acErr, sizeof(acErr)));
  EXPECT_TRUE(TEST_TakeErrors().empty());
}

// A run with an instruction limit halts after exactly that many instructions on the fast path
// too, wherever the limit falls in a block of the benchmark's loop (two set-up instructions,
// then adds, str and b on every pass), also when a run resumes inside a block: R0 counts the
// passes begun, and the PC, the registers, the cycle count and RAM are those of the precise
// path.
TEST(ProbeRun, InstructionLimitEndsAFastRunExactly) {
  const TEST_ELF Elf = TEST_ReadElf(PROBE_LOOP_ELF);
  const U32 kLoop = TEST_Sym(Elf, "loop");
  for (U32 Limit : {100000u, 100001u, 100002u, 1234567u}) {
    std::vector<YELKINSIM_HALT_INFO> aHalt[2];
    std::vector<RUN_END> aEnd[2];
    for (int Fast = 0; Fast < 2; ++Fast) {
      SCOPED_TRACE(std::to_string(Limit) + (Fast ? ", fast path" : ", precise path"));
      _StartOnPath(Fast, "SIM-M3-256K", Elf);
      U64 Start = TEST_Cycles();
      for (U32 Runs = 1; Runs <= 2; ++Runs) {
        ASSERT_TRUE(TEST_RunAndWait(Limit));
        aHalt[Fast].push_back(TEST_HaltInfo());
        aEnd[Fast].push_back(_RunEnd(Start));
        EXPECT_EQ(YELKINSIM_HALT_MAXINSTS, TEST_HaltInfo().Cause);
        U32 InLoop = Runs * Limit - 2;
        EXPECT_EQ(InLoop / 3 + (InLoop % 3 != 0 ? 1 : 0), TEST_Reg(YELKINSIM_REG_R0));
        EXPECT_EQ(kLoop + 2 * (InLoop % 3), TEST_Reg(YELKINSIM_REG_PC));
      }
    }
    _ExpectSameHalts(aHalt, aEnd);
  }
  char acErr[128];
  EXPECT_EQ(0, YELKINARM_ExecCommand("SimFastPath=1", acErr, sizeof(acErr)));
  EXPECT_TRUE(TEST_TakeErrors().empty());
}

// rtos.c switches tasks through PendSV from SysTick; runs of the same length end in the same
// state, also when the debugger reads memory while it runs.
TEST(ProbeRun, RtosIsDeterministic) {
  TEST_ELF Elf = TEST_Start("SIM-M3-256K", "rtos_m3_O1.elf");
  const U32 kInsts = 300000;
  U32 Ticks = TEST_Sym(Elf, "rtos_ticks");
  RUN_END aRuns[2];
  for (int Run = 0; Run < 2; ++Run) {
    ASSERT_EQ(0, YELKINARM_Reset());
    _ClearRam();
    U64 Start = TEST_Cycles(); // the cycle counter runs on over resets
    ASSERT_EQ(0, YELKINARM_GoEx(kInsts, 0));
    U32 LastTicks = 0;
    while (Run == 1 && YELKINARM_IsHalted() == 0) { // background reads
      U32 t = TEST_Read32(Ticks);
      EXPECT_GE(t, LastTicks);
      LastTicks = t;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    ASSERT_TRUE(TEST_WaitHalted());
    EXPECT_EQ(YELKINSIM_HALT_MAXINSTS, TEST_HaltInfo().Cause);
    aRuns[Run] = _RunEnd(Start);
  }
  _ExpectSameEnd(aRuns[0], aRuns[1]);
  EXPECT_GT(TEST_Read32(Ticks), 3u);

  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(TEST_Sym(Elf, "test_done"), TEST_Reg(YELKINSIM_REG_PC));
  EXPECT_EQ(30u, TEST_Read32(Ticks));
  EXPECT_GT(TEST_Read32(TEST_Sym(Elf, "rtos_switches")), 30u);
  EXPECT_GT(TEST_Read32(TEST_Sym(Elf, "idle_count")), 0u); // WFI idle
  EXPECT_GT(TEST_Read32(TEST_Sym(Elf, "irq0_count")), 0u); // simulation timer
  EXPECT_EQ(6u, TEST_Read32(TEST_Sym(Elf, "irq1_count"))); // every fifth tick
  EXPECT_EQ(0u, TEST_Read32(TEST_Sym(Elf, "torn_reads"))); // BASEPRI critical sections
  EXPECT_EQ(0u, TEST_Reg(YELKINSIM_REG_CONTROL) & 1);
}

// A read while the board runs returns current memory without halting it, and the program
// takes exactly as many cycles as without the reads.
TEST(ProbeRun, BackgroundReadsCostNoCycles) {
  TEST_ELF Elf = TEST_Start("SIM-M0-64K", "rtos_m0_O1.elf");
  U64 Start = TEST_Cycles();
  ASSERT_TRUE(TEST_RunAndWait());
  U64 Quiet = TEST_Cycles() - Start;
  EXPECT_EQ(30u, TEST_Read32(TEST_Sym(Elf, "rtos_ticks")));
  TEST_Load(TEST_ReadElf(TEST_FirmwarePath("rtos_m0_O1.elf"))); // the same RAM contents again
  // Paced to real time, so that the reads below meet the board running on any machine.
  char acErr[256];
  ASSERT_EQ(0, YELKINARM_ExecCommand("SimPace=100", acErr, sizeof(acErr))) << acErr;
  Start = TEST_Cycles();
  ASSERT_EQ(0, YELKINARM_GoEx(0xFFFFFFFFu, 0));
  int Reads = 0;
  int Running = 0;
  while (YELKINARM_IsHalted() == 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    TEST_Read32(TEST_Sym(Elf, "rtos_ticks"));
    U64 c;
    EXPECT_EQ(0, YELKINSIM_GetCycles(&c));
    ++Reads;
    Running += YELKINARM_IsHalted() == 0 ? 1 : 0;
  }
  EXPECT_GT(Reads, 0);
  EXPECT_GT(Running, 0);
  EXPECT_EQ(YELKINSIM_HALT_BKPT, TEST_HaltInfo().Cause);
  EXPECT_EQ(Quiet, TEST_Cycles() - Start);
}

// faults.c: each fault enters HardFault; vector catch halts at its handler; a fault inside
// HardFault locks the core up.
TEST(ProbeRun, FaultsEnterHardFault) {
  struct CASE {
    U32 Kind;
    U32 Cfsr;      // fault status the handler saw
    U32 ExcReturn; // LR at entry
  } aCases[] = {{1, 0x8200, 0xFFFFFFF9},
                {2, 0x8200, 0xFFFFFFF9},
                {3, 0x10000, 0xFFFFFFF9},
                {4, 0x40000, 0xFFFFFFF1}};
  std::string sPath = TEST_FirmwarePath("faults_m3_O0.elf");
  TEST_ELF Elf = TEST_ReadElf(sPath);
  TEST_Connect("SIM-M3-256K");
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Kind);
    TEST_Load(Elf);
    ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "fault_select"), c.Kind));
    ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "fault_in_handler"), 0)); // kept over resets
    ASSERT_TRUE(TEST_RunAndWait());
    EXPECT_EQ(YELKINSIM_HALT_BKPT, TEST_HaltInfo().Cause);
    EXPECT_EQ(1u, TEST_Read32(TEST_Sym(Elf, "fault_count")));
    EXPECT_EQ(c.Cfsr, TEST_Read32(TEST_Sym(Elf, "fault_cfsr")));
    EXPECT_EQ(0x40000000u, TEST_Read32(TEST_Sym(Elf, "fault_hfsr")));
    EXPECT_EQ(c.ExcReturn, TEST_Read32(TEST_Sym(Elf, "fault_exc_return")));
    EXPECT_EQ(0u, TEST_Read32(TEST_Sym(Elf, "fault_reached")));

    // With the HardFault catch, the core halts at the handler's first instruction.
    TEST_Load(Elf);
    ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "fault_select"), c.Kind));
    ASSERT_EQ(0, YELKINARM_WriteU32(kDemcr, 1u << 10));
    ASSERT_TRUE(TEST_RunAndWait());
    EXPECT_EQ(YELKINSIM_HALT_VECTOR_CATCH, TEST_HaltInfo().Cause);
    EXPECT_EQ(3u, TEST_HaltInfo().Number);
    EXPECT_EQ(TEST_Sym(Elf, "HardFault_Handler"), TEST_Reg(YELKINSIM_REG_PC));
    EXPECT_EQ(3u, TEST_Reg(YELKINSIM_REG_XPSR) & 0x1FF);
    ASSERT_EQ(0, YELKINARM_WriteU32(kDemcr, 0));

    // A second fault inside the handler.
    TEST_Load(Elf);
    ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "fault_select"), c.Kind));
    ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "fault_in_handler"), 1));
    ASSERT_TRUE(TEST_RunAndWait());
    EXPECT_EQ(YELKINSIM_HALT_LOCKUP, TEST_HaltInfo().Cause);
    std::vector<std::string> aErr = TEST_TakeErrors();
    ASSERT_EQ(1u, aErr.size());
    EXPECT_NE(std::string::npos, aErr[0].find("locked up")) << aErr[0];
  }
  // No fault: the program ends normally.
  TEST_Load(Elf);
  ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "fault_select"), 0));
  ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "fault_in_handler"), 0));
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(1u, TEST_Read32(TEST_Sym(Elf, "fault_reached")));
  EXPECT_EQ(0u, TEST_Read32(TEST_Sym(Elf, "fault_count")));
}

// Every address outside the device's memories and peripherals faults alike, wherever it lies:
// also just below 0xA0000000, where the library keeps a block without access rights for the
// emulator's sake. A load, a store and a fetch there enter HardFault (its handler halts at
// BKPT #1) with the status of an access to 0x30000000; the debugger cannot read there.
TEST(ProbeRun, NoMemoryFaultsAlikeEverywhere) {
  const U32 kCfsr = 0xE000ED28u;
  const U32 kBfar = 0xE000ED38u;
  const U16 aAccess[] = {0x6808, 0x6008, 0x4708}; // ldr r0, [r1]; str r0, [r1]; bx r1
  const U32 aAddr[] = {0x30000000u, 0x9FF00000u, 0x9FF40000u, 0x9FFFFFFCu};
  const U32 kCode = 0x20000000u;
  const U32 kHandler = 0x20000100u;
  const struct {
    const char* sDevice;
    U32 Vectors; // flash base: the reset VTOR
  } aDevice[] = {{"SIM-M0-64K", 0}, {"SIM-M3-256K", 0}, {"SIM-M4-1M", 0x08000000u}};
  for (const auto& d : aDevice) {
    SCOPED_TRACE(d.sDevice);
    TEST_Connect(d.sDevice);
    ASSERT_EQ(0, YELKINARM_WriteU32(d.Vectors, kCode + 0x1000));
    ASSERT_EQ(0, YELKINARM_WriteU32(d.Vectors + 4, kCode | 1));
    ASSERT_EQ(0, YELKINARM_WriteU32(d.Vectors + 12, kHandler | 1));
    ASSERT_EQ(0, YELKINARM_WriteU16(kHandler, TEST_ThumbBkpt(1)));
    for (U16 Access : aAccess) {
      ASSERT_EQ(0, YELKINARM_WriteU16(kCode, Access));
      ASSERT_EQ(0, YELKINARM_WriteU16(kCode + 2, TEST_ThumbBkpt(0)));
      std::vector<U32> aFirst; // the fault at aAddr[0]
      for (U32 Addr : aAddr) {
        SCOPED_TRACE(testing::Message() << std::hex << Access << " at " << Addr);
        ASSERT_EQ(0, YELKINARM_Reset());
        TEST_SetReg(YELKINSIM_REG_R0 + 1, Addr | (Access == 0x4708 ? 1 : 0));
        ASSERT_TRUE(TEST_RunAndWait());
        EXPECT_EQ(YELKINSIM_HALT_BKPT, TEST_HaltInfo().Cause);
        EXPECT_EQ(1u, TEST_HaltInfo().Number);
        U32 Value;
        int Read = YELKINARM_ReadMemU32(Addr, 1, &Value, nullptr);
        EXPECT_LT(Read, 1);
        U32 Cfsr = TEST_Read32(kCfsr);
        U32 Bfar = TEST_Read32(kBfar) - ((Cfsr & 0x8000) ? Addr : 0); // BFARVALID: the address
        std::vector<U32> aFault = {TEST_Reg(YELKINSIM_REG_XPSR) & 0x1FF, Cfsr, Bfar, (U32)Read};
        EXPECT_EQ(3u, aFault[0]); // HardFault
        if (aFirst.empty()) {
          aFirst = aFault;
        }
        EXPECT_EQ(aFirst, aFault);
      }
    }
    TEST_TakeErrors();
  }
}

// AIRCR.SYSRESETREQ from the program resets the core and runs on, unless DEMCR.VC_CORERESET
// asks to halt there.
TEST(ProbeRun, SystemResetRequest) {
  TEST_ELF Elf = TEST_ReadElf(RESET_REQ_ELF);
  TEST_Connect("SIM-M3-256K");
  TEST_Load(Elf);
  const U32 Starts = 0x20000100u;
  ASSERT_EQ(0, YELKINARM_WriteU32(Starts, 0));
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(YELKINSIM_HALT_BKPT, TEST_HaltInfo().Cause);
  EXPECT_EQ(TEST_Sym(Elf, "done"), TEST_Reg(YELKINSIM_REG_PC));
  EXPECT_EQ(3u, TEST_Read32(Starts));

  ASSERT_EQ(0, YELKINARM_Reset());
  ASSERT_EQ(0, YELKINARM_WriteU32(Starts, 0));
  ASSERT_EQ(0, YELKINARM_WriteU32(kDemcr, 1)); // VC_CORERESET
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(YELKINSIM_HALT_RESET, TEST_HaltInfo().Cause);
  EXPECT_EQ(TEST_Sym(Elf, "reset"), TEST_Reg(YELKINSIM_REG_PC));
  EXPECT_EQ(1u, TEST_Read32(Starts));
  EXPECT_EQ(1u, TEST_Read32(kDemcr)); // DEMCR survives the reset
}

// A reset vector without the Thumb bit locks the core up at the first instruction; code in
// data-only RAM does not run.
TEST(ProbeRun, UnusableCodeLocksUp) {
  TEST_Connect("SIM-M3-256K");
  ASSERT_EQ(0, YELKIN_EraseChip());
  ASSERT_EQ(0, YELKINARM_WriteU32(0, 0x20001000u));
  ASSERT_EQ(0, YELKINARM_WriteU32(4, 0x100u));
  ASSERT_EQ(0, YELKINARM_Reset());
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(YELKINSIM_HALT_LOCKUP, TEST_HaltInfo().Cause);
  EXPECT_EQ(1u, TEST_TakeErrors().size());

  TEST_Connect("SIM-M4-1M");
  const U32 Data = 0x10000000u;
  U16 aCode[2] = {TEST_ThumbMovs(0, 1), TEST_ThumbBkpt(0)};
  ASSERT_EQ(4, YELKINARM_WriteMemEx(Data, 4, aCode, 0));
  TEST_SetReg(YELKINSIM_REG_R0, 0);
  TEST_SetReg(YELKINSIM_REG_PC, Data);
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(YELKINSIM_HALT_LOCKUP, TEST_HaltInfo().Cause); // the fetch faults; flash is erased
  EXPECT_EQ(0u, TEST_Reg(YELKINSIM_REG_R0));
}

namespace {

// One case of faults2.c and what the architecture rules say its record holds: a fault
// escalates to HardFault (FORCED) with the named status bits, stacked at the faulting
// instruction, which does not take effect.
struct F2_CASE {
  const char* sName;  // case, for messages
  U32 Index;          // record number in f2_rec
  U32 Count;          // HardFault entries
  U32 Cfsr;           // CFSR the handler saw
  U32 Bfar;           // BFAR when CFSR.BFARVALID is set
  const char* sLabel; // the faulting instruction (stacked PC); null: the pc field as Pc says
  U32 Pc;             // pc field when sLabel is null
  U32 XpsrMask;       // stacked xPSR bits checked ...
  U32 Xpsr;           // ... and their value
  U32 Value;          // the case's result
};

const U32 kF2Words = 7;             // words of one record
const U32 kUnaligned = 0x01000000u; // CFSR.UNALIGNED
const U32 kDivByZero = 0x02000000u; // CFSR.DIVBYZERO
const U32 kPrecise = 0x00008200u;   // CFSR.PRECISERR and BFARVALID
const U32 kStkBit = 1u << 9;        // stacked xPSR: the frame was realigned
const U32 kItBits = 0x0600FC00u;    // xPSR IT bits

// Compared with QEMU too (qemu_reference_test.cpp): the emulator there models these.
// clang-format off
const F2_CASE kF2Architecture[] = {
    // name               idx cnt cfsr        bfar label           pc xmask xpsr value
    {"udiv by 0, trap",    0, 1, kDivByZero, 0, "f2_udiv0",        0, 0, 0, 5},
    {"sdiv by 0, trap",    1, 1, kDivByZero, 0, "f2_sdiv0",        0, 0, 0, 5},
    {"udiv by 0",          2, 0, 0,          0, nullptr,           0, 0, 0, 0},
    {"ldrd",               3, 1, kUnaligned, 0, "f2_ldrd",         0, 0, 0, 5},
    {"strd",               4, 1, kUnaligned, 0, "f2_strd",         0, 0, 0, 5 ^ 0x77665544u ^ 0xBBAA9988u},
    {"ldm",                5, 1, kUnaligned, 0, "f2_ldm",          0, 0, 0, 5},
    {"stmia!",             6, 1, kUnaligned, 0, "f2_stm",          0, 0, 0, 2 ^ 0x33221100u ^ 0x77665544u},
    {"ldr, trap",          7, 1, kUnaligned, 0, "f2_ldr",          0, 0, 0, 5},
    {"ldrh, trap",         8, 1, kUnaligned, 0, "f2_ldrh",         0, 0, 0, 5},
    {"str, trap",          9, 1, kUnaligned, 0, "f2_str",          0, 0, 0, 5 ^ 0xBBAA9988u ^ 0xFFEEDDCCu},
    {"strh, trap",        10, 1, kUnaligned, 0, "f2_strh",         0, 0, 0, 5 ^ 0xBBAA9988u},
    {"ldr.w reg, trap",   11, 1, kUnaligned, 0, "f2_ldrw_reg",     0, 0, 0, 5},
    {"ldr",               12, 0, 0,          0, nullptr,           0, 0, 0, 0x44332211u},
    {"ldrex",             13, 1, kUnaligned, 0, "f2_ldrex",        0, 0, 0, 5},
    {"faultmask",         14, 0, 0,          0, nullptr,           0, 0, 0, 0x100}, // 0, 1 PendSV
};

// Against the rule alone: QEMU tests the exclusive monitor before the alignment of STREX,
// keeps CCR.STKALIGN at 1, lets unprivileged code write the system control space, and
// QEMU's gdb stub has no halt causes or hit counts to compare.
const F2_CASE kF2Rules[] = {
    {"strex",             15, 1, kUnaligned, 0,           "f2_strex",     0,  0,       0,           7},
    {"stkalign 0",        16, 0, 0,          0,           nullptr,        32, kStkBit, 0,           0},
    {"stkalign 1",        17, 0, 0,          0,           nullptr,        36, kStkBit, kStkBit,     kStkBit},
    {"busfault in itte",  18, 1, kPrecise,   0x30000000u, "f2_it_load",   0,  kItBits, 0x04000400u, 1}, // state 0x06
    {"user icsr",         19, 1, kPrecise,   0xE000ED04u, "f2_user_icsr", 0,  0,       0,           0},
    {"user read",         20, 1, kPrecise,   0xE000ED14u, "f2_user_read", 0,  0,       0,           5},
    {"user stir",         21, 1, kPrecise,   0xE000EF00u, "f2_user_stir", 0,  0,       0,           0},
    {"user stir allowed", 22, 0, 0,          0,           nullptr,        0,  0,       0,           1},
};
// clang-format on

void _CheckF2Cases(const TEST_ELF& Elf, const F2_CASE* paCase, size_t NumCases) {
  U32 Rec = TEST_Sym(Elf, "f2_rec");
  for (size_t i = 0; i < NumCases; ++i) {
    const F2_CASE& c = paCase[i];
    SCOPED_TRACE(c.sName);
    U32 a = Rec + 4 * kF2Words * c.Index;
    EXPECT_EQ(c.Count, TEST_Read32(a));
    EXPECT_EQ(c.Cfsr, TEST_Read32(a + 4));
    EXPECT_EQ(c.Count ? 0x40000000u : 0u, TEST_Read32(a + 8)); // HFSR.FORCED
    EXPECT_EQ(c.Bfar, TEST_Read32(a + 12));
    EXPECT_EQ(c.sLabel ? TEST_Sym(Elf, c.sLabel) : c.Pc, TEST_Read32(a + 16));
    EXPECT_EQ(c.Xpsr, TEST_Read32(a + 20) & c.XpsrMask);
    EXPECT_EQ(c.Value, TEST_Read32(a + 24));
  }
}

} // namespace

// faults2.c with its rule cases: every record as the table says, and two runs end in the same
// state.
TEST(ProbeRun, ExceptionModelCases) {
  TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath("faults2_m3_O0.elf"));
  TEST_Connect("SIM-M3-256K");
  RUN_END aRuns[2];
  for (RUN_END& Run : aRuns) {
    TEST_Load(Elf);
    _ClearRam();
    ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "rule_cases"), 1));
    U64 Start = TEST_Cycles();
    ASSERT_TRUE(TEST_RunAndWait());
    ASSERT_EQ(YELKINSIM_HALT_BKPT, TEST_HaltInfo().Cause);
    ASSERT_EQ(TEST_Sym(Elf, "test_done"), TEST_Reg(YELKINSIM_REG_PC));
    Run = _RunEnd(Start);
  }
  _CheckF2Cases(Elf, kF2Architecture, sizeof(kF2Architecture) / sizeof(kF2Architecture[0]));
  _CheckF2Cases(Elf, kF2Rules, sizeof(kF2Rules) / sizeof(kF2Rules[0]));
  EXPECT_EQ(0u, TEST_Reg(YELKINSIM_REG_FAULTMASK));
  EXPECT_EQ(0u, TEST_Reg(YELKINSIM_REG_CONTROL) & 1);
  _ExpectSameEnd(aRuns[0], aRuns[1]);
}

// The same cases stepped one instruction at a time end with the same records (the board
// steps IT blocks and faulting instructions itself there).
TEST(ProbeRun, ExceptionModelCasesStepped) {
  TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath("faults2_m3_O0.elf"));
  TEST_Connect("SIM-M3-256K");
  TEST_Load(Elf);
  ASSERT_EQ(0, YELKINARM_WriteU32(TEST_Sym(Elf, "rule_cases"), 1));
  U32 Done = TEST_Sym(Elf, "test_done");
  for (int i = 0; i < 200000 && TEST_Reg(YELKINSIM_REG_PC) != Done; ++i) {
    ASSERT_EQ(0, YELKINARM_Step());
  }
  ASSERT_EQ(Done, TEST_Reg(YELKINSIM_REG_PC));
  _CheckF2Cases(Elf, kF2Architecture, sizeof(kF2Architecture) / sizeof(kF2Architecture[0]));
  _CheckF2Cases(Elf, kF2Rules, sizeof(kF2Rules) / sizeof(kF2Rules[0]));
}

// An enabled UsageFault is taken itself, without HFSR.FORCED; v6-M keeps CCR.STKALIGN at 1.
TEST(ProbeRun, ConfigurableFaultAndFixedStackAlignment) {
  TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath("faults2_m3_O0.elf"));
  TEST_Connect("SIM-M3-256K");
  TEST_Load(Elf);
  const U32 kShcsr = 0xE000ED24u;
  ASSERT_EQ(0, YELKINARM_WriteU32(kShcsr, 1u << 18)); // USGFAULTENA
  ASSERT_TRUE(TEST_RunAndWait(100000));
  EXPECT_EQ(6u, TEST_Reg(YELKINSIM_REG_XPSR) & 0x1FF); // the default handler's loop
  EXPECT_EQ(kDivByZero, TEST_Read32(0xE000ED28u));
  EXPECT_EQ(0u, TEST_Read32(0xE000ED2Cu));

  TEST_Connect("SIM-M0-64K");
  const U32 kCcr = 0xE000ED14u;
  ASSERT_EQ(0, YELKINARM_WriteU32(kCcr, 0));
  EXPECT_EQ(kStkBit, TEST_Read32(kCcr));
}

// A hardware breakpoint on a BKPT instruction halts as a breakpoint and counts the hit; the
// BKPT itself halts on the resume.
TEST(ProbeRun, BreakpointOnBkptInstructionComesFirst) {
  TEST_ELF Elf = TEST_Start("SIM-M3-256K", "faults2_m3_O0.elf");
  U32 Done = TEST_Sym(Elf, "test_done");
  int Handle = YELKIN_SetBPEx_64(Done, YELKINARM_BP_TYPE_HW);
  ASSERT_GT(Handle, 0);
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(YELKINSIM_HALT_BREAKPOINT, TEST_HaltInfo().Cause);
  EXPECT_EQ((U32)Handle, TEST_HaltInfo().Handle);
  EXPECT_EQ(Done, TEST_Reg(YELKINSIM_REG_PC));
  YELKINARM_BP_INFO Info = {sizeof(Info), (U32)Handle, 0, 0, 0, 0, 0};
  ASSERT_EQ(1, YELKINARM_GetBPInfoEx(-1, &Info));
  EXPECT_EQ(1u, Info.UseCnt);
  ASSERT_TRUE(TEST_RunAndWait());
  EXPECT_EQ(YELKINSIM_HALT_BKPT, TEST_HaltInfo().Cause);
  EXPECT_EQ(Done, TEST_Reg(YELKINSIM_REG_PC));
  YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
}
