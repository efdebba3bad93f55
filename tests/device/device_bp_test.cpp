// The breakpoint, watchpoint and tracepoint lists on the simulated board: the probe calls
// behind each list operation, the full list, hardware units running out, hidden breakpoints
// over disabled ones, data events halting after the access, trace events and vector catch.
#include <algorithm>
#include <cstring>

#include "core/coreif.h"
#include "core_device_fixture.h"
#include "device/CDevice_priv.h"
#include "probe_recorder.h"

namespace {

using Calls = std::vector<std::string>;

// The Cortex-M Debug Exception and Monitor Control Register; its bit 0 is the reset vector catch,
// which the last test switches on and off and reads back.
constexpr U32 DEMCR = 0xE000EDFC;

// The base fixture supplies the device, the firmware loading, the job runner and the recorded
// texts; this class adds only the lock and a number format.
class BpTest : public CoreDeviceTest {
protected:
  // The lock is held for as long as the returned object lives, so callers keep it in a named
  // variable. The mutex is recursive: the same thread may take it again.
  std::unique_lock<std::recursive_mutex> Lock() {
    return std::unique_lock<std::recursive_mutex>(CDevice::GetLock());
  }
  // Gives upper-case digits without leading zeros, for example 0x1F for 31, so that a handle can
  // be pasted into an expected probe call.
  static std::string Hex(U64 v) {
    char ac[32];
    snprintf(ac, sizeof(ac), "0x%llX", (unsigned long long)v);
    return ac;
  }
};

TEST_F(BpTest, FullListRefusesWithoutPlantingAndSameTypeMakesNoProbeCall) {
  auto Guard = Lock();
  // Fills every slot with a different address: 0x1000, 0x1002, 0x1004 and so on. A repeated
  // address would update its entry and leave a slot free.
  for (U32 i = 0; i < DEVBP_LIST_SIZE; i++) {
    ASSERT_EQ(0, pDevice->SetBreakpoint(0x1000 + 2 * i, BP_STATE_ON, BP_TYPE_ANY)) << i;
  }
  EXPECT_EQ(DEVBP_LIST_SIZE, DEVICE_PEEK::BpList(pDevice).Count());
  // Drops the texts collected while filling, so that the comparison below sees the refusal alone.
  TakeTexts();
  CProbeRecorder Rec;
  // The list is checked before the probe is asked: the call fails with -1, the recorder stays
  // empty and the probe finds nothing at 0x3000.
  EXPECT_EQ(-1, pDevice->SetBreakpoint(0x3000, BP_STATE_ON, BP_TYPE_ANY));
  EXPECT_EQ(Rec.Calls(), Calls{});
  EXPECT_EQ(TakeTexts(), Calls{"breakpoint list full."});
  EXPECT_EQ(0, YELKINARM_FindBP(0x3000));
  // Again with the type it has: only the look-up; the entry is updated, not added.
  Rec.Clear();
  // A full list does not hinder this call, because 0x1000 already has an entry and needs no new
  // slot.
  EXPECT_EQ(0, pDevice->SetBreakpoint(0x1000, BP_STATE_ON, BP_TYPE_ANY));
  EXPECT_EQ(Rec.Calls(), Calls{"YELKINARM_FindBP(0x1000)"});
  EXPECT_EQ(DEVBP_LIST_SIZE, DEVICE_PEEK::BpList(pDevice).Count());
  // Removal moves the rest down and frees the last slot.
  const U64 Next = DEVICE_PEEK::BpList(pDevice)[4].Addr;
  // Entry 3 goes and the former entry 4 takes its index, so an index kept from before a removal
  // may name another breakpoint afterwards.
  EXPECT_EQ(0, pDevice->ClearBreakpoint(DEVICE_PEEK::BpList(pDevice)[3].Addr));
  EXPECT_EQ(Next, DEVICE_PEEK::BpList(pDevice)[3].Addr);
  EXPECT_EQ(0, DEVICE_PEEK::BpList(pDevice)[DEVBP_LIST_SIZE - 1].InUse);
  EXPECT_EQ(DEVBP_LIST_SIZE - 1, DEVICE_PEEK::BpList(pDevice).Count());
  EXPECT_EQ(0, pDevice->ClearAllBreakpoints());
  EXPECT_EQ(0, DEVICE_PEEK::BpList(pDevice).Count());
  EXPECT_EQ(0, YELKINARM_FindBP(0x1000));
}

// SIM-M3-256K has six hardware units: the seventh hardware-only breakpoint is refused, "any"
// takes a flash breakpoint, and the implementation types are read back.
TEST_F(BpTest, HardwareUnitsRunOutAndAnyFallsBackToFlash) {
  auto Guard = Lock();
  // Takes all six units with 0x200, 0x204 up to 0x214; the next hardware request finds none left.
  for (U32 i = 0; i < 6; i++) {
    ASSERT_EQ(0, pDevice->SetBreakpoint(0x200 + 4 * i, BP_STATE_ON, BP_TYPE_HARD)) << i;
  }
  TakeTexts();
  EXPECT_EQ(-1, pDevice->SetBreakpoint(0x300, BP_STATE_ON, BP_TYPE_HARD));
  EXPECT_EQ(TakeTexts(), (Calls{"SetBPEx_64: no breakpoint unit of type 0xFFFFFF01 left for "
                                "0x00000300",
                                "SetBreakpoint: YELKIN API call failed"}));
  // A breakpoint the probe refused leaves no entry behind, so the same address can be tried again
  // with another type.
  EXPECT_EQ(-1, pDevice->BpListFind(0x300));
  EXPECT_EQ(0, pDevice->SetBreakpoint(0x300, BP_STATE_ON, BP_TYPE_ANY));
  // Fetches from the probe how each breakpoint was really made; the ImplType checks below depend
  // on it, as 0x300 was requested with "any".
  EXPECT_EQ(0, pDevice->UpdateBPImplTypes());
  BP Entry;
  pDevice->GetBreakpoint(0x300, &Entry);
  EXPECT_EQ((U32)BP_TYPE_FLASH, Entry.ImplType);
  pDevice->GetBreakpoint(0x200, &Entry);
  EXPECT_EQ((U32)BP_TYPE_HARD, Entry.ImplType);
  // For an address without an entry InUse comes back as 0, although Entry still held the data of
  // 0x200 from the call before.
  pDevice->GetBreakpoint(0x302, &Entry);
  EXPECT_EQ(0, Entry.InUse);
  // Another type is planted again; disabled keeps the entry without a probe breakpoint.
  const std::string H200 = Hex(YELKINARM_FindBP(0x200)), H204 = Hex(YELKINARM_FindBP(0x204));
  // The handles are read before the recorder starts, so these look-ups stay out of its list, and
  // before the calls below clear the breakpoints they belong to.
  const std::string H208 = Hex(YELKINARM_FindBP(0x208));
  CProbeRecorder Rec;
  EXPECT_EQ(0, pDevice->SetBreakpoint(0x200, BP_STATE_ON, BP_TYPE_SOFT));
  EXPECT_EQ(0, pDevice->SetBreakpoint(0x204, BP_STATE_DISABLED, BP_TYPE_HARD));
  // Both changes look the breakpoint up twice and clear it by handle. Only the enabled one is then
  // set again; its type goes out as 0xF1 while the core plug-in is present, against 0xF0 without
  // it further down.
  const Calls Expected = {
      "YELKINARM_FindBP(0x200)",         "YELKINARM_FindBP(0x200)",
      "YELKINARM_ClrBPEx(" + H200 + ")", "YELKIN_SetBPEx_64(0x200, 0xF1)",
      "YELKINARM_FindBP(0x204)",         "YELKINARM_FindBP(0x204)",
      "YELKINARM_ClrBPEx(" + H204 + ")",
  };
  EXPECT_EQ(Rec.Calls(), Expected);
  EXPECT_EQ(0, YELKINARM_FindBP(0x204));
  // Planting with another type keeps the entry at its old index 0; the disabled one stays at index
  // 1.
  EXPECT_EQ(0, pDevice->BpListFind(0x200));
  EXPECT_EQ((U32)BP_STATE_DISABLED, DEVICE_PEEK::BpList(pDevice)[1].State);
  // Without a breakpoint mode from the core the requested type goes unchanged to the probe.
  Core::SetPluginAPI(nullptr);
  Rec.Clear();
  EXPECT_EQ(0, pDevice->SetBreakpoint(0x208, BP_STATE_ON, BP_TYPE_SOFT));
  EXPECT_EQ(Rec.Calls(),
            (Calls{"YELKINARM_FindBP(0x208)", "YELKINARM_FindBP(0x208)",
                   "YELKINARM_ClrBPEx(" + H208 + ")", "YELKIN_SetBPEx_64(0x208, 0xF0)"}));
}

TEST_F(BpTest, HiddenBreakpointSwitchesADisabledOneOnUntilHiddenOnesAreCleared) {
  auto Guard = Lock();
  ASSERT_EQ(0, pDevice->SetBreakpoint(0x400, BP_STATE_DISABLED, BP_TYPE_ANY));
  ASSERT_EQ(0, pDevice->SetBreakpoint(0x404, BP_STATE_ON, BP_TYPE_ANY));
  // The three hidden requests meet three cases: 0x400 is listed but disabled, 0x404 is already on,
  // and 0x408 is not listed at all.
  ASSERT_EQ(0, pDevice->SetBreakpoint(0x400, BP_STATE_ON_HIDDEN, BP_TYPE_ANY));
  ASSERT_EQ(0, pDevice->SetBreakpoint(0x404, BP_STATE_ON_HIDDEN, BP_TYPE_ANY));
  ASSERT_EQ(0, pDevice->SetBreakpoint(0x408, BP_STATE_ON_HIDDEN, BP_TYPE_ANY));
  EXPECT_EQ((U32)BP_STATE_ON, DEVICE_PEEK::BpList(pDevice)[0].State);
  EXPECT_EQ((U32)BP_STATE_ON, DEVICE_PEEK::BpList(pDevice)[1].State);
  EXPECT_EQ(1, pDevice->IsHiddenBPSet(0x400));
  // An enabled user breakpoint already halts there, so the hidden request leaves no mark on it and
  // clearing the hidden ones will not touch it.
  EXPECT_EQ(0, pDevice->IsHiddenBPSet(0x404));
  EXPECT_EQ(1, pDevice->IsHiddenBPSet(0x408));
  EXPECT_GT(YELKINARM_FindBP(0x400), 0);
  // Writes a count straight into the entry, to show that clearing restores the entry rather than
  // making a new one.
  DEVICE_PEEK::BpList(pDevice).Change(0, [](BP& e) { e.HitCount = 5; });
  // Of three entries two remain: 0x408 existed only as hidden and is removed, while 0x400 returns
  // to disabled and loses its probe breakpoint.
  EXPECT_EQ(0, pDevice->ClearAllBreakpoints(BP_STATE_ON_HIDDEN));
  EXPECT_EQ(2, DEVICE_PEEK::BpList(pDevice).Count());
  EXPECT_EQ((U32)BP_STATE_DISABLED, DEVICE_PEEK::BpList(pDevice)[0].State);
  EXPECT_EQ(5u, DEVICE_PEEK::BpList(pDevice)[0].HitCount); // the user's entry keeps its count
  EXPECT_EQ(0, YELKINARM_FindBP(0x400));
  EXPECT_EQ(0, YELKINARM_FindBP(0x408));
  EXPECT_EQ(0, pDevice->IsHiddenBPSet(0x400));
  // Resetting zeroes the hit counts but keeps the entries and their states.
  EXPECT_EQ(0, pDevice->ResetBreakpoints());
  EXPECT_EQ(0u, DEVICE_PEEK::BpList(pDevice)[0].HitCount);
  EXPECT_EQ((U32)BP_STATE_ON, DEVICE_PEEK::BpList(pDevice)[1].State);
}

TEST_F(BpTest, BreakpointJobsReadTheImplementationBack) {
  // The connection's own halt report comes first, so that the jobs' replies are the last calls.
  ASSERT_TRUE(PumpUntil([&] {
    // Compares only the start of the text, so whatever follows the name in the report does not
    // matter.
    return std::any_of(aRecCalls.begin(), aRecCalls.end(),
                       [](const std::string& s) { return s.rfind("R:HaltDone", 0) == 0; });
  }));
  const U64 aAddr[2] = {0x500, 0x504};
  // The set request is issued before the clear job, so once the clear job has finished both
  // replies are there, in that order.
  ASSERT_EQ(0, pDevice->SetBreakpointsAsync(2, aAddr, BP_STATE_ON, BP_TYPE_ANY));
  DEVICE_JOB Job = {};
  Job.JobType = JT_CLEAR_BP;
  Job.Para0 = 0x500;
  ASSERT_TRUE(RunJob(&Job));
  BP Entry;
  pDevice->GetBreakpoint(0x504, &Entry);
  // No UpdateBPImplTypes call is made here; the job itself has filled in the type.
  EXPECT_EQ((U32)BP_TYPE_HARD, Entry.ImplType);
  EXPECT_EQ(1, Entry.InUse);
  pDevice->GetBreakpoint(0x500, &Entry);
  EXPECT_EQ(0, Entry.InUse);
  BP aAll[DEVBP_LIST_SIZE];
  EXPECT_EQ(1, pDevice->GetBreakpoints(aAll));
  EXPECT_EQ(Calls(aRecCalls.end() - 2, aRecCalls.end()),
            (Calls{"R:JT_SET_BPS 0", "R:JT_CLEAR_BP 0"}));
}

//
// Data events
//

struct WATCH_CASE {
  const char* sVar;      // watched global
  U32 AccessType;        // ACCESS_TYPES
  U32 AccessSize;        // ACCESS_WIDTHS
  const char* sFunc;     // function whose access halts
  const char* sMnemonic; // its accessing instruction
};

// clang-format off
const WATCH_CASE _aWatch[] = {
  {"w_word", AT_WRITE_ONLY, AW_WORD,      "step_write_word", "str"},
  {"w_half", AT_READ_WRITE, AW_HALF_WORD, "step_write_half", "strh"},
  {"w_byte", AT_READ_ONLY,  AW_BYTE,      "step_read_byte",  "ldrb"},
  {"w_word", AT_READ_ONLY,  AW_ANY,       "step_read_word",  "ldr"},
};
// clang-format on

// The address of the instruction after the function's first data access with the mnemonic.
U32 _AfterAccess(const std::vector<TEST_INSN>& aInsn, const WATCH_CASE& c) {
  // Stops one short of the end because the result is the following entry; an empty listing or one
  // with a single instruction ends in the failure below.
  for (size_t i = 0; i + 1 < aInsn.size(); i++) {
    const TEST_INSN& In = aInsn[i];
    // A bracket marks a memory operand. Loads such as ldr r3, [pc, #16] fetch a constant beside
    // the code and would otherwise be taken for the access to the variable.
    const bool Data = In.sOperands.find('[') != std::string::npos &&
                      In.sOperands.find("pc") == std::string::npos; // not a literal load
    // The mnemonic must match exactly, so "str" does not stop at a "strh".
    if (In.sFunc == c.sFunc && In.sMnemonic == c.sMnemonic && Data) return aInsn[i + 1].Addr;
  }
  ADD_FAILURE() << "no " << c.sMnemonic << " in " << c.sFunc;
  return 0;
}

TEST_F(BpTest, WatchpointHaltsRightAfterTheAccess) {
  const std::string sElf = TEST_FirmwarePath("watch_m3_O0.elf");
  const std::vector<TEST_INSN> aInsn = TEST_Disassemble(sElf);
  for (const WATCH_CASE& c : _aWatch) {
    SCOPED_TRACE(std::string(c.sFunc) + " " + c.sVar);
    const TEST_ELF Elf = LoadFirmware("watch_m3_O0.elf");
    const U32 Main = TEST_Sym(Elf, "main");
    {
      auto Guard = Lock();
      // Halting at main gives each case the same starting point, before the watched access has
      // run. The lock is released at the end of this block, ahead of the run.
      ASSERT_EQ(0, pDevice->SetBreakpoint(Main, BP_STATE_ON, BP_TYPE_ANY));
    }
    ASSERT_TRUE(RunToHalt());
    ASSERT_EQ(Main, TEST_Reg(YELKINSIM_REG_PC));
    WP wp;
    memset(&wp, 0, sizeof(wp));
    wp.Addr = TEST_Sym(Elf, c.sVar);
    wp.ValueMask = ~0ull;
    wp.State = BP_STATE_ON;
    wp.AccessType = c.AccessType;
    wp.AccessSize = c.AccessSize;
    DEVICE_JOB Job = {};
    Job.JobType = JT_SET_WPS;
    Job.Para0 = 1;
    // Attaches the one watchpoint to the job as its parameter 0; Para0 above says how many there
    // are.
    ASSERT_EQ(0, pDevice->SetJobDynParam(&Job, 0, sizeof(wp), &wp));
    ASSERT_TRUE(RunJob(&Job));
    WP aList[DEVBP_LIST_SIZE];
    ASSERT_EQ(1, pDevice->GetWatchpoints(aList));
    EXPECT_EQ(0u, aList[0].ErrorCode);
    {
      auto Guard = Lock();
      // A positive result means the probe holds a data event for this watchpoint; after clearing,
      // the same search gives -1.
      EXPECT_GT(pDevice->_FindDataEvent(wp), 0);
    }
    ASSERT_TRUE(RunToHalt());
    // The access completes before the core halts, so the program counter stands on the next
    // instruction, not on the load or store itself.
    EXPECT_EQ(_AfterAccess(aInsn, c), TEST_Reg(YELKINSIM_REG_PC));
    auto Guard = Lock();
    EXPECT_EQ(1, pDevice->ClearWatchpoints(1, &wp));
    EXPECT_EQ(0, DEVICE_PEEK::WpList(pDevice).Count());
    EXPECT_EQ(-1, pDevice->_FindDataEvent(wp));
    // Takes the breakpoint at main away as well, so the next case starts with empty lists.
    EXPECT_EQ(0, pDevice->ClearAllBreakpoints());
  }
}

TEST_F(BpTest, RefusedDataEventDisablesTheWatchpoint) {
  auto Guard = Lock();
  WP wp;
  memset(&wp, 0, sizeof(wp));
  wp.ValueMask = ~0ull;
  wp.State = BP_STATE_ON;
  wp.AccessType = AT_WRITE_ONLY;
  // Four different words, 0x20000000 to 0x2000000C, occupy one comparator each.
  for (U32 i = 0; i < 4; i++) { // the board has four comparators
    wp.Addr = 0x20000000 + 4 * i;
    EXPECT_EQ(0, pDevice->SetWatchpoint(&wp));
  }
  TakeTexts();
  wp.Addr = 0x20000100;
  // The refusal also changes the caller's structure: State goes from on to disabled.
  EXPECT_EQ(YELKIN_ERR_NO_RESOURCE, pDevice->SetWatchpoint(&wp));
  EXPECT_EQ((U32)BP_STATE_DISABLED, wp.State);
  EXPECT_EQ(TakeTexts(), (Calls{"SetDataEvent: all 4 data comparators in use",
                                "SetWatchpoint: YELKIN API call failed with error code -6"}));
  // Unlike a refused breakpoint, the refused watchpoint stays listed: four enabled and one
  // disabled make five.
  EXPECT_EQ(5, DEVICE_PEEK::WpList(pDevice).Count());
  EXPECT_EQ(1, pDevice->ClearAllWatchpoints(BP_STATE_DISABLED));
  // Returns 0 although it removes four entries, whereas the call with a state returned the number
  // removed.
  EXPECT_EQ(0, pDevice->ClearAllWatchpoints());
  EXPECT_EQ(0, DEVICE_PEEK::WpList(pDevice).Count());
}

//
// Trace events and vector catch
//

TEST_F(BpTest, ClearingAnUnlistedTracepointLeavesTheListedOne) {
  auto Guard = Lock();
  TP tp;
  memset(&tp, 0, sizeof(tp));
  tp.Addr = 0x600;
  tp.State = 1;
  CProbeRecorder Rec;
  const I32 Handle = pDevice->SetTracepoint(&tp);
  EXPECT_GT(Handle, 0);
  TP Other = tp;
  Other.Addr = 0x700;
  // Clearing an address that is not listed counts as success and makes no probe call, as the
  // recorded calls at the end show.
  EXPECT_EQ(0, pDevice->ClearTracepoint(&Other));
  EXPECT_EQ(1, DEVICE_PEEK::TpList(pDevice).Count());
  TP Listed;
  pDevice->GetTracepoint(0x600, &Listed);
  EXPECT_EQ(Handle, Listed.Handle);
  EXPECT_EQ(1, Listed.InUse);
  EXPECT_EQ(0, pDevice->ClearTracepoint(&tp));
  EXPECT_EQ(0, DEVICE_PEEK::TpList(pDevice).Count());
  // Setting passes command 0x0 with a structure; clearing the only tracepoint passes 0x2 with a
  // null pointer.
  EXPECT_EQ(Rec.Calls(),
            (Calls{"YELKIN_STRACE_Control(0x0, ptr)", "YELKIN_STRACE_Control(0x2, null)"}));
}

// A disabled tracepoint (State 2) is listed without a trace event; disabling an enabled one
// takes its event away, and enabling it again programs a new one.
TEST_F(BpTest, DisabledTracepointIsListedWithoutTraceEvent) {
  auto Guard = Lock();
  TP tp;
  memset(&tp, 0, sizeof(tp));
  tp.Addr = 0x600;
  tp.State = 2;
  CProbeRecorder Rec;
  // Returns 0 instead of a handle, since no trace event was programmed; enabling it below returns
  // a positive handle.
  EXPECT_EQ(0, pDevice->SetTracepoint(&tp));
  EXPECT_EQ(Rec.Calls(), Calls{});
  TP Listed;
  pDevice->GetTracepoint(0x600, &Listed);
  EXPECT_EQ(1, Listed.InUse);
  EXPECT_EQ(2, Listed.State);
  tp.State = 1;
  EXPECT_GT(pDevice->SetTracepoint(&tp), 0);
  tp.State = 2;
  EXPECT_EQ(0, pDevice->SetTracepoint(&tp));
  pDevice->GetTracepoint(0x600, &Listed);
  EXPECT_EQ(2, Listed.State);
  // Three calls for the same address leave one entry, which was updated each time.
  EXPECT_EQ(1, DEVICE_PEEK::TpList(pDevice).Count());
  // Disabling uses command 0x1 with a structure; the first call, made while disabled, adds nothing
  // to the list.
  EXPECT_EQ(Rec.Calls(),
            (Calls{"YELKIN_STRACE_Control(0x0, ptr)", "YELKIN_STRACE_Control(0x1, ptr)"}));
}

TEST_F(BpTest, VectorCatchGoesThroughTheCorePlugin) {
  auto Guard = Lock();
  YELKINARM_Halt();
  EXPECT_EQ(0, pDevice->WriteVectorCatch(1));
  // Only bit 0 is compared, so other bits set in the register do not disturb the check.
  EXPECT_EQ(1u, TEST_Read32(DEMCR) & 1);
  EXPECT_EQ(0, pDevice->WriteVectorCatch(0));
  EXPECT_EQ(0u, TEST_Read32(DEMCR) & 1);
  // Without the plug-in's functions the request fails with -1 and a text, as the device has no
  // other way to set the catch.
  Core::SetPluginAPI(nullptr);
  TakeTexts();
  EXPECT_EQ(-1, pDevice->WriteVectorCatch(1));
  EXPECT_EQ(TakeTexts(), Calls{"SetVectorCatch: CORE API call failed"});
}

} // namespace
