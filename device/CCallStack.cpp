// Call frames and the call stack unwinder.
#include "device/CCallStack.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/codeimg.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/regcache.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/CDeviceQueue.h"
#include "device/CCallStack_priv.h"
#include "device/coremod.h"
#include "device/corequery.h"
#include "device/regmap.h"
#include "elf/elfp.h"
#include "symbols/symdb.h"

namespace {

const U64 ALL_ONES = ~0ull;
const U32 TAG_INLINED_SUBROUTINE = 0x1D;
const U32 TAG_SUBPROGRAM = 0x2E;
const int MAX_REG_CHAIN = 256; // nested register rules followed before giving up

// The stop texts by reason; "%s" receives the value shown.
// clang-format off
const char* const _aStopFormat[CCallStack::NUM_STOP_REASONS] = {
  nullptr,                                            // STOP_NONE
  "return address out of range: %s",                  // STOP_RET_ADDR_OUT_OF_RANGE
  "no unwinding symbols at %s",                       // STOP_NO_SP_RULE
  "no unwinding symbols at %s",                       // STOP_NO_PC_RULE
  "frame base pointer location out of range: %s",     // STOP_FRAME_BASE_READ
  "stack pointer location out of range: %s",          // STOP_SP_READ
  "return address location out of range: %s",         // STOP_RET_ADDR_READ
  "invalid stack pointer location: %s",               // STOP_SP_LOC_INVALID
  "invalid return address location: %s",              // STOP_RET_ADDR_LOC_INVALID
  "PC out of range",                                  // STOP_PC_OUT_OF_RANGE
  "depth limit reached",                              // STOP_DEPTH_LIMIT
};
// clang-format on

const CCallFrame& _Unset() {
  static const CCallFrame s_Frame;
  return s_Frame;
}

U32 _SpReg() {
  return Core::DwarfSpReg;
}
U32 _PcReg() {
  return Core::DwarfPcReg;
}
// The register the return address is kept in: the return-address column, else the PC.
U32 _RetAddrReg() {
  const I64 r = ELFP_GetReturnAddrReg();
  return r >= 0 ? (U32)r : _PcReg();
}
U32 _Width(U32 Size) {
  return std::min<U32>(Size, 8);
}
U32 _Align() {
  return std::max<U32>(Core::InstAlignment.load(), 1);
}

bool _IsRegKind(U32 Kind) {
  return Kind == LOC_REG || Kind == LOC_REG_OFFSET;
}
bool _IsUndefined(const ELF_LOC_PIECE& p) {
  return _IsRegKind(p.Kind) && p.Reg == ELF_LOC_REG_UNDEFINED;
}
bool _IsSameValue(const ELF_LOC_PIECE& p) {
  return _IsRegKind(p.Kind) && p.Reg == ELF_LOC_REG_SAME_VALUE;
}

ELF_SYM_LOC _OnePiece(const ELF_LOC_PIECE& p) {
  ELF_SYM_LOC L = {};
  L.NumPieces = 1;
  L.aPieces[0] = p;
  return L;
}

// Two locations are the same request: equal counts and every used field equal.
bool _SamePiece(const ELF_LOC_PIECE& a, const ELF_LOC_PIECE& b) {
  return a.Kind == b.Kind && a.Addr == b.Addr && a.Size == b.Size && a.Reg == b.Reg &&
         a.Offset == b.Offset && a.Value == b.Value && a.SubKind == b.SubKind &&
         a.SubAddr == b.SubAddr && a.SubReg == b.SubReg && a.SubOffset == b.SubOffset;
}
bool _SameLoc(const ELF_SYM_LOC& a, const ELF_SYM_LOC& b) {
  if (a.NumPieces != b.NumPieces || a.NumPieces > 2) return false;
  for (U32 i = 0; i < a.NumPieces; i++) {
    if (!_SamePiece(a.aPieces[i], b.aPieces[i])) return false;
  }
  return true;
}

// A location the target data cache reads as memory at Addr + Offset; a memory piece that an
// evaluated register piece made (kind 3) means the value at Addr plus Offset. Strips that
// offset and returns it.
I64 _TakeValueOffset(ELF_SYM_LOC* pLoc) {
  if (pLoc->NumPieces != 1 || pLoc->aPieces[0].Kind != LOC_ADDR_OFFSET) return 0;
  const I64 Off = pLoc->aPieces[0].Offset;
  pLoc->aPieces[0].Offset = 0;
  return Off;
}

// A frame-independent location read at once: its value (plus its value offset), or false.
bool _ReadLocValue(ELF_SYM_LOC Loc, U32 Len, U64* pValue) {
  *pValue = 0;
  Len = _Width(Len);
  if (Loc.NumPieces == 0 || Len == 0 || !ELFP_LocIsFrameIndependent(&Loc)) return false;
  const I64 Add = _TakeValueOffset(&Loc);
  U8 ab[8] = {};
  if (CDeviceDataManager::GetInstance()->ReadSymData(Loc, Len, nullptr, ab) != 0) return false;
  memcpy(pValue, ab, Len);
  *pValue += (U64)Add;
  return true;
}

// An exception return value of an M-profile core (EXC_RETURN): back to handler mode, or to
// thread mode on the main or the process stack, with or without a floating-point context.
bool _IsExcReturn(U64 v) {
  if (Core::Info.PCRegSize != 4 || (v & ~0x1Full) != 0xFFFFFFE0ull) return false;
  const U64 Mode = v & 0xF;
  return Mode == 0x1 || Mode == 0x9 || Mode == 0xD;
}

// R0-R3, R12, LR, PC and xPSR: the words every exception frame starts with.
const U64 EXC_BASIC_FRAME_SIZE = 0x20;

// Bytes the core stacked on exception entry: R0-R3, R12, LR, PC and xPSR, with the
// floating-point context (bit 4 of the value clear) S0-S15, FPSCR and a reserved word too, and
// a word of padding where the core aligned the stack to 8 bytes (bit 9 of the stacked xPSR).
U64 _ExcFrameSize(U64 ExcReturn, U64 Xpsr) {
  const U64 Size = (ExcReturn & 0x10) != 0 ? EXC_BASIC_FRAME_SIZE : 0x68;
  return Size + ((Xpsr & 0x200) != 0 ? 4 : 0);
}

// The stacked registers of an exception frame by core register number (r0-r3, r12, lr, pc),
// with their offsets in the frame.
const struct {
  U32 Reg;
  U32 Offset;
} _aExcStacked[] = {{0, 0}, {1, 4}, {2, 8}, {3, 12}, {12, 16}, {14, 20}, {15, 24}};

ELF_SYM_LOC _WordAt(U64 Addr) {
  ELF_SYM_LOC L = {};
  L.NumPieces = 1;
  L.aPieces[0].Kind = LOC_ADDR;
  L.aPieces[0].Addr = Addr;
  L.aPieces[0].Size = 4;
  return L;
}

// A core register from the register cache (or the target): 0 status when read.
U8 _ReadCoreReg(U32 RegNum, U64* pValue) {
  *pValue = ALL_ONES;
  const I32 Index = CDevice::GetProbeRegIndex(RegNum); // as symbol data reads registers
  if (Index < 0) return 1;
  U32 Idx = (U32)Index;
  U8 Status = 1;
  if (CDeviceDataManager::GetInstance()->ReadRegs(1, &Idx, pValue, &Status) != 0) return 1;
  if (Status != 0) *pValue = ALL_ONES;
  return Status;
}

bool _IsRegCached(U32 RegNum) {
  const I32 Index = CDevice::GetProbeRegIndex(RegNum);
  return Index >= 0 && REGCACHE_GetReg((U32)Index, nullptr) == MEMCACHE_VALID;
}

bool _IsTargetConnected() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice != nullptr && pDevice->IsConnected();
}

// The size of the item at the address: a data item, else an instruction.
U32 _ItemSize(U64 Addr) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  return Core::IsDataAddr(Addr) ? Core::GetDataItemSize(Addr) : Core::GetInstSize(Addr);
}

QString _HexShort(U64 Value) {
  return QStringLiteral("0x") + QString::number(Value, 16);
}

U64 _SelectedFramePC() {
  CCallStack* p = CCallStack::GetInstance();
  const I32 i = p->GetSelectedFrameIndex();
  return i < 0 ? ALL_ONES : p->GetFrame(i).PC;
}

bool _EvalInSelectedFrame(const ELF_SYM_LOC* pIn, ELF_SYM_LOC* pOut) {
  *pOut = {};
  CCallStack* p = CCallStack::GetInstance();
  const I32 i = p->GetSelectedFrameIndex();
  if (i < 0 || pIn == nullptr) return false;
  *pOut = p->GetFrame(i).EvalSymLoc(*pIn);
  return pOut->NumPieces != 0;
}

} // namespace

bool CALLSTACK_InCodeImage(U64 Addr) {
  const CODEIMG_IMAGE* p = CODEIMG_GetImage();
  for (U32 i = 0; p != nullptr && i < p->NumSegments; i++) {
    const CODEIMG_SEGMENT& s = p->paSegments[i];
    if (s.Addr <= Addr && Addr - s.Addr < s.Size) return true;
  }
  return false;
}

namespace {

// The call instruction that ends at the return address, as the instruction store records it or
// else as the core decodes it: while the store has no record, the item size is only the
// distance to the next known boundary, which cuts a wide call in two.
bool _FindCallEndingAt(U64 RetAddr, U64 Start, U64* pPos) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  for (U64 Pos = Start; Pos < RetAddr; Pos += _Align()) {
    INST_INFO i;
    if (!Core::IsDataAddr(Pos) && Core::GetInstInfo(Pos, &i) == 0 &&
        (i.Flags & CORE_INST_CALL) != 0 && Pos + i.Size == RetAddr) {
      *pPos = Pos;
      return true;
    }
  }
  return false;
}

U64 _CallSearchStart(U64 RetAddr) {
  const U32 MaxLen = Core::Info.MaxInstLen;
  const U64 Start = RetAddr >= MaxLen ? RetAddr - MaxLen : 0;
  return Start - Start % _Align();
}

// Whether a function of the program begins at the address.
bool _StartsFunction(U64 Addr) {
  const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(Addr, true);
  return f != 0 && ELF_GetFuncAddrRange(f).Start == Addr;
}

} // namespace

U64 CALLSTACK_FindCallInst(U64 RetAddr) {
  const U64 Start = _CallSearchStart(RetAddr);
  U64 Call = 0;
  if (_FindCallEndingAt(RetAddr, Start, &Call)) return Call;
  // No call decodes there: the first item that reaches the return address.
  for (U64 Pos = Start; Pos <= RetAddr; Pos += _Align()) {
    if (Pos + _ItemSize(Pos) >= RetAddr) return Pos;
  }
  return RetAddr;
}

U64 CALLSTACK_GetCallerPC(U64 RetAddr) {
  // Outside the program's code there is no call instruction to find.
  if (!CALLSTACK_InCodeImage(RetAddr)) return RetAddr;
  // A return address that begins a function with no call ending there was set, not called
  // from (a task's entry frame returns into its exit function): the code before it belongs
  // to another function. A call that ends a function (one that does not return) still counts.
  U64 Call = 0;
  if (_StartsFunction(RetAddr) && !_FindCallEndingAt(RetAddr, _CallSearchStart(RetAddr), &Call))
    return RetAddr;
  return CALLSTACK_FindCallInst(RetAddr);
}

// ---- CCallFrame ---------------------------------------------------------------------------------

CCallFrame::CCallFrame() {
  NumRegs = Core::Info.MaxUnwindRegIdx + 1;
}

bool CCallFrame::IsUsable() const {
  return StatusPC == 0 && StatusSP == 0 && (StackKind == 0 || StackKind == 1);
}

bool CCallFrame::HoldsFunc(ELF_SYM_HANDLE Func) const {
  return Func != 0 && IsValid() && (Func == hFunc || Func == hOuterFunc);
}

FRAME_REG_SET* CCallFrame::GetRegSet() const {
  if (StackKind < 0 || StackKind > 1 || FrameIdx < 0) return nullptr;
  if (Core::AllocFrameRegSet((U32)StackKind, (U32)FrameIdx) != 0) return nullptr;
  return Core::GetFrameRegSet((U32)StackKind, (U32)FrameIdx);
}

ELF_LOC_PIECE CCallFrame::GetRule(U32 Reg) const {
  const FRAME_REG_SET* p = GetRegSet();
  ELF_LOC_PIECE Same = {};
  Same.Kind = LOC_REG;
  Same.Reg = ELF_LOC_REG_SAME_VALUE;
  if (p == nullptr || p->paLoc == nullptr || Reg >= p->NumRegs) return Same;
  const ELF_LOC_PIECE& r = ((const ELF_SYM_LOC*)p->paLoc)[Reg].aPieces[0];
  return r.Kind == LOC_NONE ? Same : r;
}

// The whole rule of a register: empty when the frame has none.
static ELF_SYM_LOC _RuleLoc(const CCallFrame& f, U32 Reg) {
  const FRAME_REG_SET* p = f.GetRegSet();
  if (p == nullptr || p->paLoc == nullptr || Reg >= p->NumRegs) return {};
  ELF_SYM_LOC L = ((const ELF_SYM_LOC*)p->paLoc)[Reg];
  if (L.NumPieces > 2) L.NumPieces = 2; // the plug-in's answer is outside input
  return L;
}

void CCallFrame::_WriteReg(U32 Reg, U64 Value, U8 Status) const {
  if (StackKind < 0 || StackKind > 1 || FrameIdx < 0) return;
  Core::SetFrameRegValue((U32)StackKind, (U32)FrameIdx, Reg, Value, Status);
}

// The return address into its register's entry; without a return-address column the entry
// would be the PC's, which holds this frame's own PC.
void CCallFrame::_WriteRetAddrReg(U64 Value, U8 Status) const {
  if (_RetAddrReg() != _PcReg()) _WriteReg(_RetAddrReg(), Value, Status);
}

CCallFrame CCallFrame::GetCalleeFrame() const {
  if (FrameIdx <= 0) return _Unset();
  return CCallStack::GetInstance()->GetFrame(FrameIdx - 1, StackKind);
}

// A register of this frame: where the callee saved it, or the live register in frame 0.
ELF_LOC_PIECE CCallFrame::_EvalRegPiece(const ELF_LOC_PIECE& In) const {
  static thread_local int s_Depth = 0;
  if (s_Depth >= MAX_REG_CHAIN) return ELF_LOC_PIECE{};
  CCallFrame Callee = GetCalleeFrame();
  ELF_LOC_PIECE Rule = {};
  // A register the callees left unchanged lies where the first callee that saved it put it.
  for (;;) {
    if (!Callee.IsUsable()) return In;
    Rule = Callee.GetRule(In.Reg);
    if (!_IsSameValue(Rule)) break;
    Callee = Callee.GetCalleeFrame();
  }
  if (_IsUndefined(Rule)) return ELF_LOC_PIECE{};
  s_Depth++;
  ELF_LOC_PIECE r = Callee._EvalPiece(Rule);
  s_Depth--;
  if (r.Kind != LOC_NONE && r.Size == 0) r.Size = In.Size;
  if (In.Kind != LOC_REG_OFFSET) return r;
  switch (r.Kind) {
  case LOC_CONST:
    r.Value += (U64)In.Offset;
    break;
  case LOC_ADDR:
    r.Kind = LOC_ADDR_OFFSET;
    r.Offset = In.Offset;
    break;
  case LOC_ADDR_OFFSET:
  case LOC_REG_OFFSET:
  case LOC_MEM_REG_OFFSET:
    r.Offset += In.Offset;
    break;
  case LOC_REG:
    r.Kind = LOC_REG_OFFSET;
    r.Offset = In.Offset;
    break;
  default:
    break;
  }
  return r;
}

ELF_LOC_PIECE CCallFrame::_EvalPiece(const ELF_LOC_PIECE& In) const {
  ELF_LOC_PIECE r = In;
  const auto Resolve = [&](U8 Status, U64 Base, U32 Kind) {
    if (Status != 0) return;
    r.Kind = Kind;
    if (Kind == LOC_ADDR) {
      r.Addr = Base + (U64)In.Offset;
    } else {
      r.Value = Base + (U64)In.Offset;
    }
    r.Offset = 0;
  };
  ELF_LOC_PIECE Nested = {};
  Nested.Kind = In.SubKind;
  Nested.Addr = In.SubAddr;
  Nested.Reg = (U32)In.SubReg;
  Nested.Offset = In.SubOffset;
  switch (In.Kind) {
  case LOC_MEM_BP_OFFSET:
    Resolve(StatusFrameBase, FrameBase, LOC_ADDR);
    break;
  case LOC_MEM_SP_OFFSET:
    Resolve(StatusSP, SP, LOC_ADDR);
    break;
  case LOC_MEM_CFA_OFFSET:
    Resolve(StatusCallerSP, CallerSP, LOC_ADDR);
    break;
  case LOC_SP_OFFSET:
    Resolve(StatusSP, SP, LOC_CONST);
    break;
  case LOC_BP_OFFSET:
    Resolve(StatusFrameBase, FrameBase, LOC_CONST);
    break;
  case LOC_CFA_OFFSET:
    Resolve(StatusCallerSP, CallerSP, LOC_CONST);
    break;
  case LOC_REG:
  case LOC_REG_OFFSET:
    r = _EvalRegPiece(In);
    if (r.Kind == LOC_NONE) return r; // undefined in the caller: no message
    break;
  case LOC_MEM_REG_OFFSET: {
    // Memory at the address the nested location holds; read here, so the result is plain.
    const ELF_LOC_PIECE e = _EvalPiece(Nested);
    U64 Addr = 0;
    const U32 Len = Core::GetAddrSize(In.SubAddr);
    if (ELFP_LocPieceIsFrameIndependent(&e) && _ReadLocValue(_OnePiece(e), Len ? Len : 4, &Addr)) {
      r = {};
      r.Kind = LOC_ADDR;
      r.Addr = Addr + (U64)In.Offset;
      r.Size = In.Size;
    }
    break;
  }
  case LOC_ENTRY_VALUE: {
    if (StackKind < 0 || FrameIdx < 0) break;
    const CCallFrame& Caller = CCallStack::GetInstance()->GetFrame(FrameIdx + 1, StackKind);
    if (Caller.IsUsable()) r = Caller._EvalPiece(Nested);
    break;
  }
  case LOC_STACK_VALUE: {
    const ELF_LOC_PIECE e = _EvalPiece(Nested);
    if (e.Kind != LOC_NONE || Nested.Kind == LOC_NONE) {
      r = {};
      r.Kind = LOC_CONST;
      r.Value = e.Addr;
      r.Size = In.Size;
    }
    break;
  }
  default:
    break; // constants and addresses need no frame
  }
  if (r.Kind == LOC_NONE && In.Kind != LOC_NONE) {
    LOG_FileOnly(QStringLiteral("Failed to evaluate register data location: ") +
                 ELF_GetSymLocText(_OnePiece(In), true));
  }
  return r;
}

ELF_SYM_LOC CCallFrame::EvalSymLoc(const ELF_SYM_LOC& Loc) const {
  ELF_SYM_LOC Out = Loc;
  if (!IsValid()) return Out;
  for (U32 i = 0; i < Out.NumPieces && i < 2; ++i)
    Out.aPieces[i] = _EvalPiece(Loc.aPieces[i]);
  return Out;
}

I32 CCallFrame::ReadSymData(U32 RegIdx, U32 Len, void* pData, U8* pStatus) const {
  U64 Value = 0;
  U8 Status = 1;
  const FRAME_REG_SET* pTop = FrameIdx == 0 ? Core::GetFrameRegSet(0, 0) : nullptr;
  const bool Failed = pTop != nullptr && pTop->paStatus != nullptr && RegIdx < pTop->NumRegs &&
                      pTop->paStatus[RegIdx] == MEMCACHE_FAILED;
  if (!IsValid() || Failed) {
    Status = 1;
  } else if (RegIdx == _SpReg()) {
    Value = SP, Status = StatusSP;
  } else if (RegIdx == _PcReg()) {
    Value = PC, Status = StatusPC;
  } else if (RegIdx == _RetAddrReg() && StatusRetAddr == 0 && GetCalleeFrame().ExcPC == ~0ull) {
    // (an interrupted frame's LR is the one the core stacked, not its return address)
    Value = ReturnAddr, Status = 0;
  } else {
    ELF_LOC_PIECE p = {};
    p.Kind = LOC_REG;
    p.Reg = RegIdx;
    p.Size = Core::Info.RegSize ? _Width(Core::Info.RegSize) : 4;
    const ELF_SYM_LOC L = EvalSymLoc(_OnePiece(p));
    Status = _ReadLocValue(L, (U32)p.Size, &Value) ? 0 : 1;
  }
  if (pStatus != nullptr) *pStatus = Status;
  if (Status != 0) return -1;
  if (pData != nullptr) memcpy(pData, &Value, _Width(Len));
  return 0;
}

namespace {

// The function or inlined instance that holds the call site of an inlined instance: its
// nearest enclosing function scope; 0 none.
ELF_SYM_HANDLE _CallSiteFunc(ELF_SYM_HANDLE Inline) {
  for (ELF_SYM_HANDLE h : ELF_GetSymScopeChain(Inline)) {
    const U32 Kind = ELF_GetSymKind(h);
    if (h != Inline && (Kind == TAG_SUBPROGRAM || Kind == TAG_INLINED_SUBROUTINE)) return h;
  }
  return 0;
}

} // namespace

void CCallFrame::LookUpFunc() {
  hFunc = StatusPC == 0 ? ELF_GetFuncAtAddr(PC, false) : 0;
  hOuterFunc = StatusPC == 0 ? ELF_GetFuncAtAddr(GetRulesPC(), true) : 0;
  // The caller of an inlined instance runs the scope that holds the call, whatever lies at the
  // address before the inlined code (a sibling instance, another function, padding).
  const CCallFrame Callee = GetCalleeFrame();
  if (StatusPC == 0 && Callee.IsValid() && Callee.IsInline) {
    const ELF_SYM_HANDLE Site = _CallSiteFunc(Callee.hFunc);
    if (Site != 0) hFunc = Site;
  }
  IsInline = hFunc != 0 && ELF_GetSymKind(hFunc) == TAG_INLINED_SUBROUTINE;
  FRAME_REG_SET* p = GetRegSet();
  if (p == nullptr) return;
  const CAddrRange R = ELF_GetFuncAddrRange(hFunc);
  p->Reserved1 = R.Start;
  p->Reserved2 = R.End();
}

void CCallFrame::EvalFrameBaseLoc() {
  FrameBaseLoc = {};
  if (StatusPC != 0) return;
  const ELF_SYM_HANDLE Outer = ELF_GetFuncAtAddr(PC, true);
  if (Outer == 0) return;
  FrameBaseLoc = EvalSymLoc(ELF_GetSymLoc(Outer, GetRulesPC()));
  const U32 Size = Core::Info.SPRegSize;
  if (Size == 0 || !ELFP_LocIsInMemory(&FrameBaseLoc) ||
      !ELFP_LocIsFrameIndependent(&FrameBaseLoc)) {
    return;
  }
  ELF_LOC_PIECE& p = FrameBaseLoc.aPieces[0];
  if (p.Addr % Size == 0) return;
  const U32 Digits = Core::Info.CodeAddrSize * 2;
  LOG_FileOnly(QStringLiteral("function base pointer memory location not word-aligned. "
                              "Function @ ") +
               StrConv::HexToStr(ELF_GetSymAddr(Outer, true), Digits, true, false, false) +
               QStringLiteral(" BP @ ") + StrConv::HexToStr(p.Addr, Digits, true, false, false));
  p.Addr -= p.Addr % Size;
}

void CCallFrame::EvalFrameBase(U64 FallbackSP) {
  EvalFrameBaseLoc();
  U64 Value = 0;
  if (FrameBaseLoc.NumPieces != 0 && _ReadLocValue(FrameBaseLoc, Core::Info.SPRegSize, &Value)) {
    FrameBase = Value;
    StatusFrameBase = 0;
    return;
  }
  if (hFunc != 0) {
    LOG_FileOnly(QStringLiteral("Invalid BP data location for function ") +
                 ELF_GetSymQualifiedName(hFunc, false) + QStringLiteral(". Falling back to SP"));
  }
  FrameBase = FallbackSP;
  StatusFrameBase = 0;
}

void CCallFrame::UnwindRegs() {
  FRAME_REG_SET* p = GetRegSet();
  if (p == nullptr || StatusPC != 0 || p->paLoc == nullptr) return;
  const U32 n = std::min(NumRegs, p->NumRegs);
  ELF_SYM_LOC* paRules = (ELF_SYM_LOC*)p->paLoc;
  memset(paRules, 0, (size_t)p->NumRegs * sizeof(ELF_SYM_LOC));
  FRAME_UNWIND_REQ Req = {};
  Req.NumRegs = n;
  Req.SP = Req.PC = ALL_ONES;
  Req.paRules = paRules;
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  // Without the plug-in's operation, the call-frame information answers, as when it fails.
  if (pAPI != nullptr && pAPI->pfUnwind != nullptr && pAPI->pfUnwind(p, &Req) == 0) {
    UnwoundByPlugin = 1;
    StackBreak = Req.StackBreak;
    RetAddrAdvance = Req.RetAddrAdvance;
    if (Req.SP != ALL_ONES) SP = Req.SP, StatusSP = 0, _WriteReg(_SpReg(), SP, 0);
    if (Req.PC != ALL_ONES) PC = Req.PC, StatusPC = 0, _WriteReg(_PcReg(), PC, 0);
    return;
  }
  UnwoundByPlugin = 0;
  if (!IsInline) {
    ELF_GetFrameRegRules(GetRulesPC(), n, paRules);
    return;
  }
  // An inlined instance shares the registers of the function it is inlined into.
  for (U32 r = 0; r < n; r++) {
    paRules[r] = {};
    paRules[r].NumPieces = 1;
    paRules[r].aPieces[0].Kind = LOC_REG;
    paRules[r].aPieces[0].Reg = ELF_LOC_REG_SAME_VALUE;
  }
}

void CCallFrame::SetReturnAddr(U64 Addr, U8 Status) {
  if (Status == 0 && RetAddrAdvance) Addr += _ItemSize(Addr);
  ReturnAddr = Addr;
  StatusRetAddr = Status;
  _WriteRetAddrReg(Addr, Status);
}

CCallFrame CCallFrame::_GetInlineCallerFrame() {
  LookUpFunc();
  CallerSP = SP;
  StatusCallerSP = 0;
  FrameSize = 0;
  const CAddrRange R = ELF_GetFuncAddrRange(hFunc);
  U64 CallerPC = 0;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    if (Core::FindPrevInstAddr(R.Start, &CallerPC) != 0) CallerPC = R.Start - _Align();
  }
  U64 Ret = R.End();
  for (U32 i = 0; i < MAX_INLINE_NESTING; i++) {
    const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(Ret, false);
    if (f == 0 || ELF_GetSymKind(f) != TAG_INLINED_SUBROUTINE) break;
    Ret = ELF_GetFuncAddrRange(f).End();
  }
  SetReturnAddr(Ret, 0);
  CCallFrame c;
  c.StackKind = 1;
  c.FrameIdx = FrameIdx + 1;
  c.FrameBase = FrameBase, c.StatusFrameBase = StatusFrameBase;
  c.SP = CallerSP, c.StatusSP = StatusCallerSP;
  c.PC = CallerPC, c.StatusPC = 0;
  c.RulesPC = GetRulesPC();
  c._WriteReg(_SpReg(), c.SP, c.StatusSP);
  c._WriteReg(_PcReg(), c.PC, 0);
  c.LookUpFunc(); // named also when the unwind ends with it
  return c;
}

// The rules of an exception frame's caller registers: those the core stacked, and the SP past
// them; nothing for other frames. Kept apart from the call-frame rules, which a refresh of
// frame 0 computes again.
void CCallFrame::_ApplyExcRules() const {
  if (ExcFrame == ~0ull || ExcPC == ~0ull || ExcXpsr == ~0ull) return;
  const U64 Sp = ExcFrame + _ExcFrameSize(ReturnAddr, ExcXpsr);
  if (FRAME_REG_SET* p = GetRegSet(); p != nullptr && p->paLoc != nullptr) {
    ELF_SYM_LOC* paRules = (ELF_SYM_LOC*)p->paLoc;
    for (const auto& e : _aExcStacked) {
      if (e.Reg < p->NumRegs) paRules[e.Reg] = _WordAt(ExcFrame + e.Offset);
    }
    if (_SpReg() < p->NumRegs) {
      ELF_SYM_LOC L = {};
      L.NumPieces = 1;
      L.aPieces[0].Kind = LOC_CONST;
      L.aPieces[0].Value = Sp;
      L.aPieces[0].Size = 4;
      paRules[_SpReg()] = L;
    }
  }
}

// The context an exception interrupted: registers r0-r3, r12, lr and pc as the core stacked
// them, the SP past the stacked frame, the PC where it was interrupted (no call before it).
CCallFrame CCallFrame::_GetExceptionCallerFrame() {
  const U64 Sp = ExcFrame + _ExcFrameSize(ReturnAddr, ExcXpsr);
  _ApplyExcRules();
  CCallFrame c;
  c.StackKind = 1;
  c.FrameIdx = FrameIdx + 1;
  c.SP = Sp, c.StatusSP = 0;
  c.PC = ExcPC - ExcPC % _Align(), c.StatusPC = 0;
  c._WriteReg(_SpReg(), c.SP, 0);
  c._WriteReg(_PcReg(), c.PC, 0);
  c.LookUpFunc();
  return c;
}

CCallFrame CCallFrame::GetCallerFrame() {
  if (IsInline) return _GetInlineCallerFrame();
  if (StatusRetAddr == 0 && ExcFrame != ~0ull && ExcPC != ~0ull && ExcXpsr != ~0ull)
    return _GetExceptionCallerFrame();
  if (StatusCallerSP != 0 || StatusRetAddr != 0) return _Unset();
  CCallFrame c;
  c.StackKind = 1;
  c.FrameIdx = FrameIdx + 1;
  c.SP = CallerSP, c.StatusSP = 0;
  c.PC = CALLSTACK_GetCallerPC(ReturnAddr);
  c.StatusPC = 0;
  c._WriteReg(_SpReg(), c.SP, 0);
  c._WriteReg(_PcReg(), c.PC, 0);
  c.LookUpFunc();
  return c;
}

CSrcLoc CCallFrame::GetSrcLoc() const {
  const CCallFrame Callee = GetCalleeFrame();
  CSrcLoc L;
  if (Callee.IsValid() && Callee.IsInline) L = ELF_GetSymSrcLoc(Callee.hFunc); // the call site
  if ((!L.IsValid()) && StatusPC == 0) L = ELF_GetSrcLoc(PC);
  return L;
}

U64 CCallFrame::GetFuncAddr() const {
  if (UnwoundByPlugin == 1) {
    const FRAME_REG_SET* p = GetRegSet();
    return p != nullptr ? p->Reserved1 : ALL_ONES;
  }
  return hFunc != 0 ? ELF_GetSymAddr(hFunc, true) : PC;
}

QString CCallFrame::GetFuncName() const {
  if (UnwoundByPlugin == 1) {
    FRAME_REG_SET* p = GetRegSet();
    const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
    if (p == nullptr || pAPI == nullptr || pAPI->pfFrameName == nullptr) return {};
    char acName[NAME_BUFFER_SIZE] = {};
    FRAME_REG_SET* pCaller = Core::GetFrameRegSet((U32)StackKind, (U32)FrameIdx + 1);
    if (pAPI->pfFrameName(p, acName, sizeof(acName), pCaller) != 0) return {};
    acName[sizeof(acName) - 1] = 0; // the plug-in may fill the buffer to the end
    return QString::fromUtf8(acName);
  }
  if (hFunc != 0) {
    QString Name = ELF_GetSymDisplayName(hFunc);
    if (SYSVAR_GetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES) != 0) {
      const int Paren = Name.indexOf('(');
      if (Paren >= 0) Name.truncate(Paren);
    }
    return Name;
  }
  return QStringLiteral("@ ") +
         StrConv::HexToStr(PC, Core::Info.CodeAddrSize * 2, false, true, false);
}

QString CCallFrame::GetSrcFileText() const {
  // The caller of an inlined instance stands at the call, not at the code before the instance.
  const CCallFrame Callee = GetCalleeFrame();
  if (Callee.IsValid() && Callee.IsInline) {
    const CSrcLoc Site = ELF_GetSymSrcLoc(Callee.hFunc);
    if (Site.IsValid()) return Site.ToString();
  }
  if (StatusPC == 0) {
    const CSrcLoc L = ELF_GetSrcLoc(PC);
    if (L.IsValid()) return L.ToString();
  }
  return ELF_GetFuncSrcFilePath(hFunc);
}

QString CCallFrame::GetRetAddrText(bool Display) const {
  const QString NA = QStringLiteral("N/A");
  QString Where;
  if (IsInline) {
    Where = QStringLiteral("<inline>");
  } else {
    const ELF_SYM_LOC Rule = _RuleLoc(*this, _PcReg());
    Where = ELF_GetSymLocText(EvalSymLoc(Rule), Display);
    if (Where == NA) Where = ELF_GetSymLocText(Rule, Display);
    if (Where == NA) return QStringLiteral("<no symbols>");
  }
  return Where + QStringLiteral(": ") +
         StrConv::HexToStr(ReturnAddr, Core::Info.CodeAddrSize * 2, !Display, Display, false);
}

// ---- CCallStack ---------------------------------------------------------------------------------

CCallStack::CCallStack(I32 Kind) : _Kind(Kind) {
  if (Kind == 0) _pWork = new CCallStack(1);
}

CCallStack::~CCallStack() {
  delete _pWork;
}

CCallStack* CCallStack::GetInstance() {
  // Both stacks live to the end of the program: windows and the plug-in reach them until then.
  static CCallStack* pInstance = [] {
    qRegisterMetaType<CCallFrame>("CCallFrame");
    CCallStack* p = new CCallStack(0);
    ELF_CALLSTACK_SERVICES s = {};
    s.pfGetSelectedFramePC = _SelectedFramePC;
    s.pfEvalSymLoc = _EvalInSelectedFrame;
    ELF_SetCallStackServices(&s);
    return p;
  }();
  return pInstance;
}

CCallStack* CCallStack::_Work() {
  return _Kind == 0 ? _pWork : this;
}

U32 CCallStack::GetDepthLimit() {
  return (U32)std::max<I64>(SYSVAR_GetInt(PREF_CALLSTACK_DEPTH_LIMIT), 0);
}

void CCallStack::ApplyDepthLimit() {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  Core::InitFrameRegSets(std::max<U32>(GetDepthLimit(), 1), Core::Info.MaxUnwindRegIdx + 1);
  CCallStack* p = GetInstance();
  p->_pWork->_NumUsedSets = 0;
  p->_RegGeneration = REGCACHE_GetGeneration() - 1; // frame 0's register set is new
}

// Frame 0 follows the register cache: built again after a halt, a register write or a new
// program, never while the target runs; the deeper frames stay while its PC and SP are the
// same.
void CCallStack::_RefreshTop() {
  if (DDM::RtosTaskSelected != 0) return; // frame 0 is the selected task's, not the CPU's
  // A running target's registers are no frame: the last halt's frames stay until the next.
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr && pDevice->IsConnected() && !pDevice->IsHalted()) return;
  if (_TopFromCache && _RegGeneration == REGCACHE_GetGeneration() &&
      _ElfGeneration == ELFP_GetGeneration() && _TopConnected == _IsTargetConnected()) {
    return;
  }
  const CCallFrame Old = _Frames.value(0, _Unset());
  InitTopFrame(nullptr);
  const CCallFrame& New = _Frames[0];
  const bool Same = Old.IsUsable() && New.IsUsable() && Old.PC == New.PC && Old.SP == New.SP;
  if (Same && _ElfGeneration == ELFP_GetGeneration()) {
    _Frames[0] = Old;
    _Frames[0]._ApplyExcRules();
  } else {
    while (_Frames.size() > 1)
      _Frames.removeLast();
  }
}

void CCallStack::InitTopFrame(const FRAME_REG_SET* pRegs) {
  U64 Pc = ALL_ONES, Sp = ALL_ONES;
  U8 StatusPc = 1, StatusSp = 1;
  const U32 Row = (U32)std::min(_Kind, 1);
  FRAME_REG_SET* pSet =
      Core::AllocFrameRegSet(Row, 0) == 0 ? Core::GetFrameRegSet(Row, 0) : nullptr;
  if (pSet != nullptr) Core::ClearFrameRegSet(pSet);
  _TopConnected = _IsTargetConnected();
  if (pRegs == nullptr) {
    // Without a target only the cache answers: a frame asked for by every row of a window
    // must not ask the device each time.
    const bool Cached = _IsRegCached(_PcReg()) && _IsRegCached(_SpReg());
    if (Core::PluginLoaded && (_TopConnected || Cached)) {
      StatusPc = _ReadCoreReg(_PcReg(), &Pc);
      StatusSp = _ReadCoreReg(_SpReg(), &Sp);
    }
    _TopFromCache = Cached || !_TopConnected;
  } else if (pSet != nullptr && pRegs->paValue != nullptr && pRegs->paStatus != nullptr) {
    const U32 n = std::min(pRegs->NumRegs, pSet->NumRegs);
    for (U32 r = 0; r < n; r++) {
      U64 v = 0;
      memcpy(&v, (const U8*)pRegs->paValue + (size_t)r * pRegs->ValueWidth,
             _Width(pRegs->ValueWidth));
      Core::SetFrameRegValue(Row, 0, r, v, pRegs->paStatus[r]);
    }
    const auto Take = [&](U32 r, U64* pValue, U8* pStatus) {
      if (r >= n) return;
      memcpy(pValue, (const U8*)pRegs->paValue + (size_t)r * pRegs->ValueWidth,
             _Width(pRegs->ValueWidth));
      *pStatus = pRegs->paStatus[r];
    };
    Take(_PcReg(), &Pc, &StatusPc);
    Take(_SpReg(), &Sp, &StatusSp);
    _TopFromCache = true;
  }
  _RegGeneration = REGCACHE_GetGeneration();
  _ElfGeneration = ELFP_GetGeneration();
  if (pSet != nullptr) pSet->FrameIndex = 0;
  if (_Frames.isEmpty()) _Frames.append(CCallFrame());
  CCallFrame& f = _Frames[0];
  f = CCallFrame();
  f.StackKind = _Kind;
  f.FrameIdx = 0;
  f.SP = StatusSp == 0 ? Sp : ALL_ONES, f.StatusSP = StatusSp;
  f.PC = StatusPc == 0 ? Pc : ALL_ONES, f.StatusPC = StatusPc;
  f._WriteReg(_SpReg(), f.SP, f.StatusSP);
  f._WriteReg(_PcReg(), f.PC, f.StatusPC);
  if (!f.IsValid()) return;
  f.LookUpFunc();
  f.EvalFrameBase(f.SP);
  // The CFA at once too, from registers: values need it before an unwind has read it.
  f.UnwindRegs();
  const ELF_SYM_LOC Cfa = f.EvalSymLoc(_RuleLoc(f, _SpReg()));
  U64 Value = 0;
  if (!_IsUndefined(Cfa.aPieces[0]) && _ReadLocValue(Cfa, Core::Info.SPRegSize, &Value)) {
    f.CallerSP = Value, f.StatusCallerSP = 0;
    f.FrameSize =
        Value >= f.SP && Value - f.SP <= CCallFrame::MAX_FRAME_SIZE ? (U32)(Value - f.SP) : 0;
  }
}

I32 CCallStack::GetSelectedTask() {
  return DDM::RtosTaskSelected;
}

void CCallStack::SelectTask(I32 TaskId, const FRAME_REG_SET* pRegs) {
  CCallStack* d = GetInstance();
  if (TaskId == 0 || pRegs == nullptr) {
    DDM::RtosTaskSelected = 0;
    d->_RegGeneration = REGCACHE_GetGeneration() - 1; // frame 0 from the registers again
    d->StartUnwind();
    d->UnwindNextFrame();
    return;
  }
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice != nullptr && pDevice->IsConnected() && !pDevice->IsHalted()) return;
  DDM::RtosTaskSelected = TaskId;
  d->InitTopFrame(pRegs);
  while (d->_Frames.size() > 1) // the callers were the CPU's
    d->_Frames.removeLast();
  d->StartUnwind();
  d->UnwindNextFrame();
}

void CCallStack::Clear() {
  _Frames.clear();
  _SelectedFrame = 0;
  _StepNo = STEP_IDLE;
  _PendingLoc = {};
  _PendingAdd = 0;
  if (_Kind == 1) {
    // Earlier requests are never answered now: their replies belong to an earlier unwind.
    if (CDeviceDataManager* p = CDeviceDataManager::GetIfCreated()) p->_DropListenerRequests(this);
  }
}

void CCallStack::StartUnwind() {
  CCallStack* w = _Work();
  CCallStack* d = GetInstance();
  if (DDM::RtosTaskSelected == 0) {
    const CDevice* pDevice = CDevice::GetIfCreated();
    if (pDevice != nullptr && pDevice->IsConnected() && !pDevice->IsHalted()) return;
    d->InitTopFrame(nullptr);
  }
  w->_StopReason = STOP_NONE;
  // Only the sets the previous unwind used: the table may have 100000 columns.
  for (U32 i = 0; i < std::max<U32>(w->_NumUsedSets, 1); i++)
    Core::InvalidateFrameRegSet(1, i);
  if (FRAME_REG_SET* p = Core::GetFrameRegSet(0, 0)) p->FrameIndex = 0;
  Core::CopyFrameRegSets(1, 1, 0);
  w->Clear();
  w->_NumUsedSets = 1;
  if (!d->_Frames.isEmpty() && d->_Frames[0].IsUsable()) {
    CCallFrame f = d->_Frames[0];
    f.StackKind = 1;
    f.FrameIdx = 0;
    w->_Frames.append(f);
  }
}

void CCallStack::UnwindNextFrame() {
  CCallStack* w = _Work();
  w->_NextRequested = true;
  if (w->_InLoop) return; // asked from inside the loop: it continues
  w->_InLoop = true;
  while (w->_NextRequested) {
    w->_NextRequested = false;
    if (w->_Frames.isEmpty()) {
      w->OnUnwindComplete();
      break;
    }
    if ((U32)w->_Frames.size() > GetDepthLimit()) {
      w->_SetReason(STOP_DEPTH_LIMIT);
      w->OnUnwindComplete();
      break;
    }
    CCallFrame& f = w->_Frames.last();
    f.LookUpFunc();
    f.UnwindRegs();
    f.EvalFrameBaseLoc();
    f.CallerSP = ALL_ONES, f.StatusCallerSP = 3;
    f.FrameSize = 0;
    f.ReturnAddr = ALL_ONES, f.StatusRetAddr = 3;
    f._WriteRetAddrReg(ALL_ONES, 3);
    w->_NumUsedSets = std::max(w->_NumUsedSets, (U32)w->_Frames.size());
    w->_RunStep();
  }
  w->_InLoop = false;
}

void CCallStack::_RunStep() {
  const I32 r = _ReadNextFrameReg();
  if (r == 1) return;
  if (r == 0 && _AddCallerFrame() == 0) {
    OnUnwindNextFrameDone();
  } else {
    OnUnwindComplete();
  }
}

void CCallStack::_SetReason(I32 Reason) {
  if (_StopReason == STOP_NONE) _StopReason = Reason;
}

void CCallStack::_FailReturnAddr(CCallFrame& f) {
  f.ReturnAddr = ALL_ONES;
  f.StatusRetAddr = 1;
  f._WriteRetAddrReg(ALL_ONES, 1);
}

I32 CCallStack::_ReadNextFrameReg() {
  CCallFrame& f = _Frames.last();
  const ELF_SYM_LOC SpRule = _RuleLoc(f, _SpReg());
  const ELF_SYM_LOC PcRule = _RuleLoc(f, _PcReg());
  const auto FailCallerSP = [&](I32 Reason) {
    _SetReason(Reason);
    f.CallerSP = f.SP, f.StatusCallerSP = 1, f.FrameSize = 0;
    return -1;
  };
  if (SpRule.NumPieces == 0 || _IsUndefined(SpRule.aPieces[0])) {
    return FailCallerSP(STOP_NO_SP_RULE);
  }
  if (PcRule.NumPieces == 0 || _IsUndefined(PcRule.aPieces[0])) {
    _SetReason(STOP_NO_PC_RULE);
    _FailReturnAddr(f);
    return -1;
  }
  if (f.StatusFrameBase == 3) {
    if (f.FrameBaseLoc.NumPieces != 0 && ELFP_LocIsFrameIndependent(&f.FrameBaseLoc)) {
      return _Request(f.FrameBaseLoc, Core::Info.SPRegSize, STEP_FRAME_BASE);
    }
    f.FrameBase = ALL_ONES, f.StatusFrameBase = 1;
  }
  if (f.IsInline) return 0;
  if (f.StatusCallerSP == 3) {
    const ELF_SYM_LOC L = f.EvalSymLoc(SpRule);
    if (L.NumPieces != 0 && L.aPieces[0].Kind != LOC_NONE && ELFP_LocIsFrameIndependent(&L)) {
      return _Request(L, Core::Info.SPRegSize, STEP_CALLER_SP);
    }
    return FailCallerSP(STOP_SP_LOC_INVALID);
  }
  if (f.StatusRetAddr != 3) return _ReadExceptionFrame(f);
  const ELF_SYM_LOC L = f.EvalSymLoc(PcRule);
  if (L.NumPieces != 0 && L.aPieces[0].Kind != LOC_NONE && ELFP_LocIsFrameIndependent(&L)) {
    return _Request(L, Core::Info.PCRegSize, STEP_RET_ADDR);
  }
  _SetReason(STOP_RET_ADDR_LOC_INVALID);
  _FailReturnAddr(f);
  return -1;
}

// After an exception return value as return address: the stacked xPSR and PC of the frame the
// value names (the main stack at the caller SP, or the process stack), one read at a time; 0
// when there is nothing (more) to read.
I32 CCallStack::_ReadExceptionFrame(CCallFrame& f) {
  if (f.StatusRetAddr != 0 || !_IsExcReturn(f.ReturnAddr)) return 0;
  if (f.ExcFrame == ALL_ONES) {
    U64 Base = f.CallerSP;
    U8 Status = f.StatusCallerSP;
    if ((f.ReturnAddr & 4) != 0) { // thread mode on the process stack
      const ELF_SYM_LOC Psp = REGMAP_GetRegisterDataLocation(QStringLiteral("psp"));
      Status = Psp.NumPieces == 1 ? _ReadCoreReg(Psp.aPieces[0].Reg, &Base) : 1;
    }
    if (Status != 0 || Base == ALL_ONES) return 0;
    f.ExcFrame = Base;
  }
  if (f.ExcXpsr == ALL_ONES) return _Request(_WordAt(f.ExcFrame + 28), 4, STEP_EXC_XPSR);
  if (f.ExcPC == ALL_ONES) return _Request(_WordAt(f.ExcFrame + 24), 4, STEP_EXC_PC);
  return 0;
}

// A read of a word in the stack of a frame of the unwind first asks for all of that frame's
// words, from its SP up to its caller SP, in one read; a word of an exception frame, for the
// words the core stacked there. The frame's other saved words, and those the caller's rules
// take from it, then come from the cache instead of a round trip to the target each. The words
// are read in 4-byte chunks, so a word that cannot be read fails alone, as its own read would.
void CCallStack::_PrefetchFrameWords(const ELF_SYM_LOC& Loc, U32 Len) {
  if (Loc.NumPieces != 1) return;
  const ELF_LOC_PIECE& Piece = Loc.aPieces[0];
  if (Piece.Kind != LOC_ADDR && Piece.Kind != LOC_ADDR_OFFSET) return;
  const U64 Addr = Piece.Kind == LOC_ADDR_OFFSET ? Piece.Addr + (U64)Piece.Offset : Piece.Addr;
  if (Addr + Len < Addr) return;
  const auto Holds = [&](U64 Begin, U64 End) { return Begin <= Addr && Addr + Len <= End; };
  for (int i = (int)_Frames.size() - 1; i >= 0; i--) {
    const CCallFrame& f = _Frames[i];
    U64 Begin = f.SP, End = f.CallerSP;
    if (f.ExcFrame != ALL_ONES && Holds(f.ExcFrame, f.ExcFrame + EXC_BASIC_FRAME_SIZE)) {
      Begin = f.ExcFrame, End = f.ExcFrame + EXC_BASIC_FRAME_SIZE;
    } else if (f.StatusSP != 0 || f.StatusCallerSP != 0 || End <= Begin || !Holds(Begin, End)) {
      continue;
    }
    if (End - Begin > PREFETCH_MAX_BYTES) return;
    CDeviceDataManager::GetInstance()->ReadMemAsync(
        this, Begin, (U32)(End - Begin), nullptr, 4, (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH),
        CDevice::GetDeferredMemAccFlags(false), CDeviceQueue::PRIO_DEFAULT);
    return;
  }
}

// Asks the target data cache for the value and waits (1). A refused request is answered as
// a failed read here, so the unwind ends with the reason of its step instead of waiting for a
// reply that never comes.
I32 CCallStack::_Request(const ELF_SYM_LOC& Loc, U32 Len, I32 Step) {
  ELF_SYM_LOC L = Loc;
  const I64 Add = _TakeValueOffset(&L);
  _PendingLoc = L;
  _PendingAdd = Add;
  _PendingSerial = 0;
  _StepNo = Step;
  const U32 n = _Width(Len);
  if (n != 0) _PrefetchFrameWords(L, n);
  // The serial is known before a reply that the cache gives from inside the request.
  const I32 r =
      n == 0 ? (I32)CDeviceDataManager::ASYNC_REFUSED
             : CDeviceDataManager::GetInstance()->ReadSymDataAsync(
                   this, L, n, CDevice::GetDeferredMemAccFlags(false), nullptr, &_PendingSerial);
  if (r == CDeviceDataManager::ASYNC_REFUSED && _StepNo == Step && _SameLoc(_PendingLoc, L)) {
    _PendingLoc = {};
    _TakeReply(0, 0);
  }
  return 1;
}

void CCallStack::OnDeviceReadSymDataDone(const void* pLocation, U32 Len, const char* sZone,
                                         U8* pData) {
  if (_Kind != 1 || _Frames.isEmpty() || sZone != nullptr || pLocation == nullptr) return;
  if (_StepNo == STEP_IDLE || !_SameLoc(*(const ELF_SYM_LOC*)pLocation, _PendingLoc)) return;
  const CDeviceDataManager* pMgr = CDeviceDataManager::GetInstance();
  if (pMgr->GetReplySerial() != _PendingSerial || !pMgr->IsReplyCurrent()) {
    // An older request of the same location, or one asked before the target ran or stopped
    // again: the value is not this halt's.
    _NumDropped++;
    return;
  }
  U64 Value = 0;
  if (pData != nullptr) memcpy(&Value, pData, _Width(Len));
  _PendingLoc = {};
  _TakeReply(Value + (U64)_PendingAdd, pData != nullptr ? Len : 0);
}

void CCallStack::OnDeviceReadSymDataFailed(const void* pLocation, U32, const char* sZone) {
  OnDeviceReadSymDataDone(pLocation, 0, sZone, nullptr);
}

void CCallStack::_TakeReply(U64 Value, U32 Len) {
  CCallFrame& f = _Frames.last();
  const I32 Step = _StepNo;
  _StepNo = STEP_IDLE;
  _PendingAdd = 0;
  switch (Step) {
  case STEP_FRAME_BASE:
    f.FrameBase = Len ? Value : ALL_ONES;
    f.StatusFrameBase = Len ? 0 : 1;
    if (Len == 0) _SetReason(STOP_FRAME_BASE_READ);
    break;
  case STEP_CALLER_SP:
    if (Len == 0) {
      f.CallerSP = f.SP, f.StatusCallerSP = 1, f.FrameSize = 0;
      _SetReason(STOP_SP_READ);
      break;
    }
    f.CallerSP = Value, f.StatusCallerSP = 0;
    f.FrameSize =
        Value >= f.SP && Value - f.SP <= CCallFrame::MAX_FRAME_SIZE ? (U32)(Value - f.SP) : 0;
    break;
  case STEP_RET_ADDR: {
    if (Len == 0) {
      _FailReturnAddr(f);
      _SetReason(STOP_RET_ADDR_READ);
      break;
    }
    const U64 Rounded = Value == ALL_ONES ? Value : Value - Value % _Align();
    f.SetReturnAddr(Value != ALL_ONES && CALLSTACK_InCodeImage(Value) ? Rounded : Value, 0);
    if (f.FrameIdx == 0) {
      // Step out runs to the return address of the current function.
      if (CDevice* pDevice = CDevice::GetIfCreated()) pDevice->SetExecRetAddr(Rounded);
    }
    break;
  }
  case STEP_EXC_XPSR:
  case STEP_EXC_PC:
    if (Len == 0) {
      _FailReturnAddr(f);
      _SetReason(STOP_RET_ADDR_READ);
      break;
    }
    (Step == STEP_EXC_XPSR ? f.ExcXpsr : f.ExcPC) = Value & 0xFFFFFFFFu;
    break;
  default:
    return;
  }
  _RunStep();
}

I32 CCallStack::_AddCallerFrame() {
  CCallFrame& f = _Frames.last();
  if (f.FrameIdx >= (I32)GetDepthLimit() - 1) {
    _SetReason(STOP_DEPTH_LIMIT);
    return -1;
  }
  CCallFrame c = f.GetCallerFrame();
  if (c.StatusPC != 0) {
    _SetReason(STOP_PC_OUT_OF_RANGE);
    return -1;
  }
  c.StackKind = _Kind;
  c.FrameIdx = (I32)_Frames.size();
  _Frames.append(c);
  return 0;
}

void CCallStack::OnUnwindNextFrameDone() {
  emit GetInstance()->UnwindNextFrameDone();
}

void CCallStack::OnUnwindComplete() {
  CCallStack* w = _Work();
  if (!w->_Frames.isEmpty()) {
    const CCallFrame& Last = w->_Frames.last();
    if (Last.StatusPC == 0 && !CALLSTACK_InCodeImage(Last.PC)) {
      w->_Frames.removeLast();
      w->_StopReason = STOP_RET_ADDR_OUT_OF_RANGE;
    }
  }
  GetInstance()->PublishFrames();
}

void CCallStack::_AssignFrom(const CCallStack& Src) {
  _Frames = Src._Frames;
  for (CCallFrame& f : _Frames)
    f.StackKind = 0;
  _SelectedFrame = Src._SelectedFrame;
  _StopReason = Src._StopReason;
  _StepNo = STEP_IDLE;
  _PendingLoc = {};
}

void CCallStack::PublishFrames() {
  CCallStack* w = _Work();
  CCallStack* d = GetInstance();
  for (I32 i = 0; i < w->_Frames.size(); i++) {
    if (FRAME_REG_SET* p = Core::GetFrameRegSet(1, (U32)i)) p->FrameIndex = (U32)i;
  }
  Core::CopyFrameRegSets((U32)w->_Frames.size(), 0, 1);
  d->_AssignFrom(*w);
  d->_MaxFrameSize = 0;
  d->_CallSiteAddrs.clear();
  d->_CallSiteSrcLocs.clear();
  for (I32 i = 0; i < d->_Frames.size(); i++) {
    d->_MaxFrameSize = std::max(d->_MaxFrameSize, d->_Frames[i].FrameSize);
    if (i == 0) continue;
    d->_CallSiteAddrs.append(d->_Frames[i].PC);
    d->_CallSiteSrcLocs.append(d->_Frames[i].GetSrcLoc());
  }
  emit d->UnwindComplete();
}

const CCallFrame& CCallStack::GetFrame(I32 Index, I32 Kind) {
  CCallStack* s = Kind == 0 ? GetInstance() : Kind == 1 ? GetInstance()->_pWork : this;
  if (s->_Kind == 0) s->_RefreshTop();
  if (Index < 0 || Index >= s->_Frames.size()) return _Unset();
  return s->_Frames[Index];
}

I32 CCallStack::GetNumFrames() {
  if (_Kind == 0) _RefreshTop();
  return _Frames.isEmpty() || !_Frames[0].IsValid() ? 0 : (I32)_Frames.size();
}

const CCallFrame& CCallStack::GetSelectedFrame() {
  return GetFrame(_SelectedFrame, 2);
}

const CCallFrame& CCallStack::GetLastFrame() {
  return GetFrame(GetNumFrames() - 1, 2);
}

I32 CCallStack::GetSelectedFrameIndex() {
  return _SelectedFrame < GetNumFrames() ? _SelectedFrame : -1;
}

void CCallStack::SelectFrame(I32 Index) {
  _SelectedFrame = Index;
}

I32 CCallStack::FindFrameOfFunc(ELF_SYM_HANDLE Func) {
  const I32 n = GetNumFrames();
  for (I32 i = 0; i < n; i++) {
    if (_Frames[i].HoldsFunc(Func)) return i;
  }
  return -1;
}

void CCallStack::EvalFrame(int StackPos) {
  if (!Core::PluginLoaded) return;
  const CCallFrame f = GetFrame(StackPos, _Kind);
  if (!f.IsUsable()) return;
  if (StackPos == 0) emit EvalFrameDone(0, 0, nullptr, nullptr);
  const U32 n = f.NumRegs;
  _aEvalValue.fill(0, (int)n);
  _aEvalStatus.fill(1, (int)n);
  for (U32 i = 0; i < n; i++)
    f.ReadSymData(i, 8, &_aEvalValue[(int)i], &_aEvalStatus[(int)i]);
  emit EvalFrameDone(StackPos, n, _aEvalValue.data(), _aEvalStatus.data());
}

U32 CCallStack::GetStackUsed(int From) {
  U64 Sum = 0;
  const I32 n = (I32)_Frames.size();
  for (I32 i = n - 1; i >= std::max(From, 0); i--) {
    Sum += _Frames[i].FrameSize;
    if (i + 1 < n && _Frames[i + 1].StackBreak) Sum = 0;
  }
  return (U32)std::min<U64>(Sum, 0xFFFFFFFFu);
}

QString CCallStack::GetStopReasonText() const {
  const QString Top = QStringLiteral("Top of stack");
  if (_StopReason <= STOP_NONE || _StopReason >= NUM_STOP_REASONS) return Top;
  const CCallFrame& Last = _Frames.isEmpty() ? _Unset() : _Frames.last();
  QString Value;
  switch (_StopReason) {
  case STOP_RET_ADDR_OUT_OF_RANGE:
    Value = _HexShort(Last.ReturnAddr);
    break;
  case STOP_NO_SP_RULE:
  case STOP_NO_PC_RULE:
    Value = _HexShort(Last.PC);
    break;
  case STOP_FRAME_BASE_READ:
    Value = ELF_GetSymLocText(Last.FrameBaseLoc, true);
    break;
  case STOP_SP_READ:
  case STOP_SP_LOC_INVALID:
    Value = ELF_GetSymLocText(_RuleLoc(Last, _SpReg()), true);
    break;
  case STOP_RET_ADDR_READ:
  case STOP_RET_ADDR_LOC_INVALID:
    Value = ELF_GetSymLocText(_RuleLoc(Last, _PcReg()), true);
    break;
  default:
    break;
  }
  char acText[STOP_TEXT_SIZE];
  snprintf(acText, sizeof(acText), _aStopFormat[_StopReason], Value.toUtf8().constData());
  return Top + QStringLiteral(" - ") + QString::fromUtf8(acText);
}

// ---- White-box access ---------------------------------------------------------------------------

CCallStack* CALLSTACK_PRIV::Work() {
  return CCallStack::GetInstance()->_pWork;
}
U32 CALLSTACK_PRIV::NumDropped() {
  return Work()->_NumDropped;
}
I32 CALLSTACK_PRIV::PendingStep() {
  return Work()->_StepNo;
}
ELF_SYM_LOC CALLSTACK_PRIV::PendingLoc() {
  return Work()->_PendingLoc;
}
QList<CCallFrame>& CALLSTACK_PRIV::Frames(CCallStack* p) {
  return p->_Frames;
}
void CALLSTACK_PRIV::SetStopReason(CCallStack* p, I32 Reason) {
  p->_StopReason = Reason;
}
