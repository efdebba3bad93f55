// Source-level steps: step into, step over and step out by instruction steps, with run-to
// phases where stepping would take too long, and the end of a step whose run-to halted.
#include <unordered_set>

#include "core/coreif.h"
#include "core/instinfo.h"
#include "core/msg.h"
#include "device/CDevice.h"
#include "device/corequery.h"
#include "device/devrun.h"
#include "device/targettogui.h"
#include "elf/dwarf/dwarf_codes.h"
#include "symbols/symdb.h"

namespace {

constexpr U64 _NONE = ~0ULL;

void _PostStatusMsg(MSG_ID MsgId) {
  char acMsg[MSG_TEXT_SIZE];
  TargetToGUI_PostStatusMsg(MSG_FormatPlain(MsgId, acMsg, sizeof(acMsg)));
}

U64 _ValueOrNone(U64 Value, U8 Status) {
  return Status == 0 ? Value : _NONE;
}

bool _SameLine(const CSrcLoc& Loc, U32 FileNo, U32 Line) {
  return Loc.FileNo == FileNo && Loc.Line == Line;
}

// The function of an address has no source lines at all.
bool _FuncHasNoLines(ELF_SYM_HANDLE Func) {
  return !ELF_RangeHasSrcLines(ELF_GetFuncAddrRange(Func));
}

// The PC and the SP as the instruction steps read them.
struct REGS {
  U32 PCIdx = (U32)CDevice::GetProbeRegIndex(Core::Info.PCRegIdx);
  U32 SPIdx = (U32)CDevice::GetProbeRegIndex(Core::Info.SPRegIdx);
  U64 PC = _NONE;
  U64 SP = _NONE;
  void Read(CDevice* p) { p->ReadRegPair(PCIdx, SPIdx, &PC, &SP); }
};

// Whether the instruction at the address is a call; its size in *pSize (0 when unknown).
bool _IsCallInst(U64 Addr, U32* pSize) {
  INST_INFO Info;
  if (Core::GetInstInfo(Addr, &Info) != 0) return *pSize = 0, false;
  *pSize = Info.Size;
  return (Info.Flags & CORE_INST_CALL) != 0;
}

U64 _AlignDown(U64 Addr) {
  const U64 A = Core::Info.InstAlignment ? Core::Info.InstAlignment : 1;
  return Addr == _NONE ? _NONE : Addr - Addr % A;
}

// The function a step is in at the PC, given the one it was in at the instruction before: an
// inlined instance it was in still holds a gap no wider than one instruction between two of
// its pieces, where the compiler scheduled an instruction of the caller.
ELF_SYM_HANDLE _StepFunc(ELF_SYM_HANDLE AtPC, ELF_SYM_HANDLE Before, U64 PC) {
  if (AtPC == Before || Before == 0 || ELF_GetSymKind(Before) != DW_TAG_inlined_subroutine)
    return AtPC;
  return ELF_SymRangesHold(Before, PC) ? Before : AtPC;
}

// The breakpoint list holds a user breakpoint that is on at the address.
bool _IsUserBPOn(const CDevBpList<BP>& List, U64 Addr) {
  const I32 i = List.Find(Addr);
  return i >= 0 && List[i].State == BP_STATE_ON;
}

// What the instruction steps of a source step need to know of each PC: its line, whether it
// has one and its function, from the symbol database's block of the PC. The database is asked
// again only when a PC leaves the block, so the instructions of one line cost no query.
class CStepBlock {
public:
  const ELF_ADDR_BLOCK& At(U64 PC) {
    if (!m_Block.Holds(PC)) m_Block = ELF_GetAddrBlock(PC);
    return m_Block;
  }
  // The function of the last block has no source lines at all.
  bool FuncHasNoLines() {
    if (!m_IsLinesFuncKnown || m_LinesFunc != m_Block.Func) {
      m_LinesFunc = m_Block.Func;
      m_HasNoLines = _FuncHasNoLines(m_LinesFunc);
      m_IsLinesFuncKnown = true;
    }
    return m_HasNoLines;
  }

private:
  ELF_ADDR_BLOCK m_Block;          // the block of the last PC asked for
  ELF_SYM_HANDLE m_LinesFunc = 0;  // the function m_HasNoLines is of
  bool m_IsLinesFuncKnown = false; // m_HasNoLines was computed
  bool m_HasNoLines = false;       // m_LinesFunc has no source lines
};

// The SP at End when the code from Start runs straight with the SP at Start: the stack
// adjustments of its instructions added (calls give back what they take); -1 when an
// instruction is not known.
U64 _SPAfterStraightCode(U64 SP, U64 Start, U64 End) {
  if (SP == _NONE) return _NONE;
  for (U64 a = Start; a < End;) {
    INST_INFO Info;
    if (Core::GetInstInfo(a, &Info) != 0 || Info.Size == 0) return _NONE;
    SP += (U64)(I64)Info.StackAdjust;
    a += Info.Size;
  }
  return SP;
}

// Whether a conditional instruction (in an IT block) was skipped: the step went on to the
// next instruction. A skipped call or return transfers nothing.
bool _WasSkipped(const INST_INFO& Inst, U64 Addr, U64 NextPC) {
  return (Inst.Flags & CORE_INST_CONDITIONAL) != 0 && Inst.Size != 0 && NextPC == Addr + Inst.Size;
}

} // namespace

//
// Step into
//

// A step that ends without letting the target run: the state re-read, the stop's reason.
I32 CDevice::_EndSrcStep(I32 Reason) {
  OnStepped();
  IsSrcStepActive.store(false);
  _NoteFiredWatchpoints(0);
  LastStopCause.store(Reason);
  return 0;
}

// Instruction steps until the PC reaches another source line, enters a function without
// lines or leaves every function; at most DEVRUN_MAX_STEPS of them. Borrows the visited list.
// The cached state stays as it was: the caller reads it again.
I32 CDevice::StepIntoSimple() {
  STEP_CONTEXT& c = _StepContext;
  const U64 StartPC = GetCurrentPC();
  const U32 StartFile = ExecState.PCFileId, StartLine = ExecState.PCLine;
  const ELF_SYM_HANDLE StartFunc = (ELF_SYM_HANDLE)ExecState.PCFunc;
  CStepBlock Block;
  const bool StartHasLoc = Block.At(StartPC).HasLoc;
  std::unordered_set<U64> Visited;
  REGS r;
  r.PC = StartPC;
  U32 n = 0, Steps = 0;
  while (n < DEVRUN_MAX_STEPS) {
    c.aVisited[n++] = r.PC;
    Visited.insert(r.PC);
    if (StepInstBasic() != 0) break;
    ReadReg(r.PCIdx, &r.PC);
    const ELF_ADDR_BLOCK& At = Block.At(r.PC);
    Steps++;
    const bool NewLine = !_SameLine(At.Loc, StartFile, StartLine);
    if (NewLine && _IsUserBPOn(BpList, r.PC)) {
      LogDebugMsg("User breakpoint hit");
      break;
    }
    if (Visited.count(r.PC) != 0) {
      LogDebugMsg("Circular step sequence encountered");
      break;
    }
    if ((!StartHasLoc && At.HasLoc) || (StartHasLoc && At.HasLoc && NewLine)) {
      LogDebugMsg("PC is on a new source line");
      break;
    }
    if (At.Func == 0 && StartFunc != 0) {
      LogDebugMsg("Unknown function was entered");
      break;
    }
    if (Block.FuncHasNoLines()) {
      LogDebugMsg("Function was entered that has no source line info");
      break;
    }
    if (StopRequested.load()) break;
  }
  LogDebugMsg("Stepped %d machine instruction(s)", (int)Steps);
  return 0;
}

I32 CDevice::StepInto() {
  if (!_CheckCanStep()) return -1;
  LogDebugMsg("-------------------- Step Into -------------------------");
  IsSrcStepActive.store(true);
  StepIntoSimple();
  return _EndSrcStep(HALT_REASON_STEP_INTO);
}

//
// Step over
//

void CDevice::_StoreStepContext() {
  STEP_CONTEXT& c = _StepContext;
  c = STEP_CONTEXT();
  const EXEC_STATE& s = ExecState;
  c.StartPC = _ValueOrNone(s.PC, s.StatusPC);
  c.StartSP = _ValueOrNone(s.SP, s.StatusSP);
  c.StartRetAddr = _ValueOrNone(s.RetAddr, s.StatusRetAddr);
  c.StartPCStatus = s.StatusPC;
  c.StartSPStatus = s.StatusSP;
  c.StartRetAddrStatus = s.StatusRetAddr;
  c.StartFunc = (ELF_SYM_HANDLE)s.PCFunc; // the function of StartPC
  c.CallerFunc = ELF_GetFuncAtAddr(c.StartRetAddr, false);
  c.StartFileId = s.PCFileId;
  c.StartLine = s.PCLine;
}

// Continues the step over of _StepContext. A function counts as entered when the PC left
// the start and caller functions, or when a call instruction brought it there (a recursive
// call lands in the start function), unless the SP rose above its start value (a return).
I32 CDevice::StepOverSimple(I32 MaxSingleSteps) {
  STEP_CONTEXT& c = _StepContext;
  const bool StartHasLoc = ELF_HasSrcLoc(c.StartPC);
  const bool NoLinesHere = _FuncHasNoLines(ExecState.PCFunc);
  CStepBlock Block;
  REGS r;
  r.PC = GetCurrentPC();
  U64 RetAddr = _NONE;
  bool Stepped = false;
  ELF_SYM_HANDLE Before = c.StartFunc; // the function of the instruction before
  I32 Code;
  for (;;) {
    if (c.Count >= DEVRUN_MAX_STEPS) {
      Code = STEP_OVER_FAILED;
      break;
    }
    c.aVisited[c.Count++] = r.PC;
    c.VisitedSet.insert(r.PC);
    if (StepInstBasic() != 0) {
      Code = STEP_OVER_FAILED;
      break;
    }
    r.Read(this);
    Stepped = true;
    const ELF_ADDR_BLOCK& At = Block.At(r.PC);
    const ELF_SYM_HANDLE Func = _StepFunc(At.Func, Before, r.PC);
    // In a gap of the instance the step was in: not the caller's line yet, step on.
    const bool InGap = Func != At.Func;
    Before = Func;
    const U64 Prev = c.aVisited[c.Count - 1];
    U32 PrevSize;
    const bool ByCall = _IsCallInst(Prev, &PrevSize);
    const bool Entered =
        Func != 0 && r.SP <= c.StartSP && (ByCall || (Func != c.StartFunc && Func != c.CallerFunc));
    const bool Inlined = Entered && !ByCall && ELF_GetSymKind(Func) == DW_TAG_inlined_subroutine;
    const bool NewLine = !_SameLine(At.Loc, c.StartFileId, c.StartLine);
    if (NewLine && _IsUserBPOn(BpList, r.PC)) {
      LogDebugMsg("User breakpoint hit");
      Code = STEP_OVER_DONE;
      break;
    }
    if (c.VisitedSet.count(r.PC) != 0) {
      LogDebugMsg("Circular step sequence encountered");
      Code = STEP_OVER_CIRCULAR;
      break;
    }
    if (Entered && !Inlined) {
      RetAddr = PrevSize ? Prev + PrevSize : _NONE;
      LogDebugMsg("Function was entered");
      Code = STEP_OVER_ENTERED;
      break;
    }
    if (!Entered && !InGap && ((!StartHasLoc && At.HasLoc) || (StartHasLoc && NewLine))) {
      LogDebugMsg("PC is on a new source line");
      Code = STEP_OVER_DONE;
      break;
    }
    if (Func == 0 && c.StartFunc != 0) {
      RetAddr = PrevSize ? Prev + PrevSize : _NONE;
      LogDebugMsg("Unknown function was entered");
      Code = STEP_OVER_ENTERED;
      break;
    }
    if (NoLinesHere) {
      LogDebugMsg("Function was entered that has no source line info");
      Code = STEP_OVER_DONE;
      break;
    }
    if ((I32)c.Count >= MaxSingleSteps) {
      LogDebugMsg("Maximum step count reached");
      Code = STEP_OVER_MAX_STEPS;
      break;
    }
    if (StopRequested.load()) {
      Code = STEP_OVER_FAILED;
      break;
    }
  }
  LogDebugMsg("Stepped a total of %d machine instruction(s)", (int)c.Count);
  if (Code == STEP_OVER_ENTERED) {
    ExecState.RetAddr = _AlignDown(RetAddr);
    ExecState.StatusRetAddr = 0;
  }
  if (Stepped) {
    ExecState.PC = ExecState.StepPC = r.PC;
    ExecState.SP = r.SP;
    ExecState.StatusPC = ExecState.StatusStepPC = ExecState.StatusSP = 0;
  }
  return Code;
}

// The start of the next source line after StartPC, when the code up to it runs straight
// (calls allowed) and stays in the function: 0 with *pAddr, else -1.
I32 CDevice::_GetNextLineAddrInFunc(U64 StartPC, U64* pAddr) {
  if (StartPC == _NONE) return -1;
  const CSrcLoc Loc = ELF_GetSrcLoc(StartPC);
  U64 a = StartPC;
  do {
    a = ELF_GetNextLineAddr(a);
    if (a == _NONE) return -1;
  } while (_SameLine(ELF_GetSrcLoc(a), Loc.FileNo, Loc.Line));
  if (a <= StartPC || !Core::IsStraightLineCode(StartPC, a)) return -1;
  if (ELF_GetFuncAtAddr(a, false) != ELF_GetFuncAtAddr(StartPC, false)) return -1;
  *pAddr = a;
  return 0;
}

// A run-to phase of a source step: 1 when the target runs, else -1 with the step's job type
// as it was. A halt at the address in a frame below the step's start runs on (recursion).
I32 CDevice::_RunToForStep(I32 JobType, U64 Addr) {
  const I32 Prev = SrcStepJobType.exchange(JobType);
  if (RunTo(Addr) == 1) return 1;
  SrcStepJobType.store(Prev);
  return -1;
}

I32 CDevice::StepOver(U8 DoStoreContext) {
  if (!_CheckCanStep()) return -1;
  LogDebugMsg("-------------------- Step Over -------------------------");
  IsSrcStepActive.store(true);
  STEP_CONTEXT& c = _StepContext;
  if (DoStoreContext) _StoreStepContext();
  _RunToFunc = 0;
  I32 r = StepOverSimple(2);
  U64 Next;
  if (r != STEP_OVER_DONE && _GetNextLineAddrInFunc(c.StartPC, &Next) == 0) {
    _RunToMinSP = _SPAfterStraightCode(c.StartSP, c.StartPC, Next);
    if (_RunToForStep(JT_STEP_OVER, Next) == 1) return 1;
    r = STEP_OVER_FAILED;
  }
  if (r == STEP_OVER_MAX_STEPS) r = StepOverSimple(DEVRUN_MAX_STEPS);
  _PostStatusMsg(MSG_CPU_HALTED);
  const U64 PC = GetCurrentPC();
  if (r == STEP_OVER_ENTERED) {
    LogDebugMsg("Stepping out");
    const U64 Ret = _ValueOrNone(ExecState.RetAddr, ExecState.StatusRetAddr);
    _RunToMinSP = _ValueOrNone(ExecState.SP, ExecState.StatusSP); // the SP of the call
    if (Ret != PC && _RunToForStep(JT_STEP_OVER, Ret) == 1) return 1;
  } else if (r == STEP_OVER_CIRCULAR && PC != c.StartPC) {
    LogDebugMsg("Stepping out of circular instruction sequence");
    U64 Addr;
    _RunToMinSP = _ValueOrNone(ExecState.SP, ExecState.StatusSP);
    if (ELF_FindNextSrcLineAddr(PC, &Addr) == 0 &&
        ELF_GetFuncAtAddr(Addr, false) == ELF_GetFuncAtAddr(PC, false) &&
        _RunToForStep(JT_STEP_OVER, Addr) == 1) {
      return 1;
    }
  }
  return _EndSrcStep(HALT_REASON_STEP_OVER);
}

//
// Step out
//

// Instruction steps until the function returns: a return instruction that is not matched
// by a call made during the step, with the SP not below its start value, so the step ends at
// the return address; a conditional call or return that was skipped counts as neither. From
// outside every program function it also ends when the PC enters one with the SP back at its
// start value. At most DEVRUN_MAX_STEPS instructions: 1 when that limit ended the step, else
// 0. The cached state stays as it was: the caller reads it again.
I32 CDevice::StepOutSimple() {
  const U64 StartPC = GetCurrentPC();
  const U64 StartSP = _ValueOrNone(ExecState.SP, ExecState.StatusSP);
  const bool StartInFunc = ExecState.PCFunc != 0;
  REGS r;
  r.PC = StartPC;
  r.SP = StartSP;
  U32 n = 0, Depth = 0;
  I32 Code = 0;
  for (;;) {
    INST_INFO Inst;
    const U64 InstAddr = r.PC;
    const bool Known = Core::GetInstInfo(InstAddr, &Inst) == 0;
    if (StepInstBasic() != 0) break;
    n++;
    r.Read(this);
    const bool Ran = Known && !_WasSkipped(Inst, InstAddr, r.PC);
    bool Returned = false;
    if (Ran && (Inst.Flags & CORE_INST_CALL) != 0) Depth++;
    if (Ran && (Inst.Flags & CORE_INST_RETURN) != 0) {
      Returned = Depth == 0;
      Depth -= Depth != 0;
    }
    // Without the instruction's record, the SP above its start value tells.
    if (Known ? Returned && r.SP >= StartSP : r.SP > StartSP) {
      LogDebugMsg("Function was exited");
      break;
    }
    if (!StartInFunc && r.SP == StartSP && ELF_GetFuncAtAddr(r.PC, false) != 0) {
      LogDebugMsg("PC entered a program function from a non-program function");
      break;
    }
    if (StopRequested.load()) break;
    if (n >= DEVRUN_MAX_STEPS) {
      LogInfoMsg("Step out: no return within %u instructions, stopped inside the function",
                 (unsigned)DEVRUN_MAX_STEPS);
      Code = 1;
      break;
    }
  }
  LogDebugMsg("Stepped %d machine instruction(s)", (int)n);
  return Code;
}

I32 CDevice::StepOut() {
  if (!_CheckCanStep()) return -1;
  LogDebugMsg("-------------------- Step Out -------------------------");
  _PostStatusMsg(MSG_STEPPING_OUT);
  IsSrcStepActive.store(true);
  if (ExecState.StatusRetAddr == 0) {
    // The caller's frame lies at or above the SP of the function stepped out of; at that SP
    // in the same function it is a deeper call of a recursion.
    _RunToMinSP = _ValueOrNone(ExecState.SP, ExecState.StatusSP);
    _RunToFunc = ExecState.PCFunc;
    if (_RunToForStep(JT_STEP_OUT, ExecState.RetAddr) == 1) return 1;
  }
  const bool AtLimit = StepOutSimple() == 1;
  return _EndSrcStep(AtLimit ? HALT_REASON_STEP_LIMIT : HALT_REASON_STEP_OUT);
}

//
// The halt at a step's run-to address
//

// The halt at the run-to address happened in a frame deeper than the step's: the SP lies
// below the SP the step's own frame has there.
bool CDevice::_IsRunToInDeeperFrame() {
  const U64 SP = _ValueOrNone(ExecState.SP, ExecState.StatusSP);
  if (_RunToMinSP == _NONE || SP == _NONE) return false;
  return SP < _RunToMinSP ||
         (SP == _RunToMinSP && _RunToFunc != 0 && _RunToFunc == ExecState.PCFunc);
}

// The state is the one read at the halt (the callers see to it); a step that goes on and ends
// reads it again itself.
void CDevice::CompleteSrcStepFollowingRunTo(U64 PC) {
  if (_IsRunToInDeeperFrame()) {
    LogDebugMsg("Run-to address reached in a deeper frame, running on");
    ContinueAsync(GO_RUN_TO); // the hidden breakpoint and the run-to address stay
    IsHaltHandlingActive.store(false);
    return;
  }
  const I32 Type = SrcStepJobType.load();
  if (Type == JT_STEP_INTO || Type == JT_STEP_OVER) {
    const STEP_CONTEXT& c = _StepContext;
    bool GoesOn = !ELF_HasSrcLoc(PC);
    if (!GoesOn && PC != c.StartPC) {
      const CSrcLoc Start = ELF_GetSrcLoc(c.StartPC);
      const QSrcLoc Locs = ELF_GetSrcLocs(PC);
      for (qsizetype i = Locs.size() - 1; i >= 0 && !GoesOn; i--) {
        GoesOn = _SameLine(Locs[i], Start.FileNo, Start.Line);
      }
    }
    if (GoesOn) {
      LogDebugMsg("Continueing source step after resume/halt cycle");
      ClearAllBreakpoints(BP_STATE_ON_HIDDEN);
      if (StepOver(0) == 1) return;
    }
  }
  HandleHalt_Step3_SemihostingIRQ(GetCurrentPC(), false);
  IsSrcStepActive.store(false);
  RunToAddr.store(_NONE);
}
