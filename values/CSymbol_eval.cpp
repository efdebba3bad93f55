// Computed symbol locations: a local whose location at its frame's PC the location record
// cannot describe (a value computed from registers and memory, an entry value, a value split
// into many pieces) runs its location operations against the frame. The pieces give the
// location of any byte range of the value: memory or a register where one piece holds it whole,
// else the bytes themselves as a constant, which has no address and cannot be written.
#include <cstring>
#include <vector>

#include "core/coreif.h"
#include "device/CCallStack.h"
#include "device/CDeviceDataManager.h"
#include "device/regmap.h"
#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_loceval.h"
#include "symbols/symdb.h"
#include "values/CSymbol.h"
#include "values/CSymbol_priv.h"

namespace {

const U32 MAX_RULE_REG = 255; // highest register whose call frame rule is asked for

// The frame an expression runs in: the call frame itself, or (for the values passed at its
// call site) its caller, whose registers come from the call frame rules at the frame's PC.
struct EVAL_VIEW {
  const CCallFrame* pFrame;       // the innermost frame the view starts from
  bool Caller;                    // the view is the caller of pFrame
  std::vector<ELF_SYM_LOC> Rules; // the rules at pFrame's PC (caller views)
  U64 CallerPc;                   // the caller's PC (caller views)
  bool Outer = false;             // pFrame is the unwound caller of the frame asked about
};

U32 _AddrSize() {
  const U32 n = Core::Info.CodeAddrSize;
  return n == 0 || n > 8 ? 4 : n;
}

bool _ReadMem(void*, U64 Addr, U32 Size, U64* pValue) {
  ELF_SYM_LOC L = {};
  L.NumPieces = 1;
  L.aPieces[0].Kind = LOC_ADDR;
  L.aPieces[0].Addr = Addr;
  *pValue = 0;
  return CDeviceDataManager::GetInstance()->ReadSymData(L, Size, nullptr, (U8*)pValue) == 0;
}

bool _FrameReg(const CCallFrame& f, U32 Reg, U64* pValue) {
  return f.ReadSymData(Reg, 8, pValue, nullptr) == 0;
}

bool _FrameCfa(const CCallFrame& f, U64* pValue) {
  if (f.StatusCallerSP == 0) {
    *pValue = f.CallerSP;
    return true;
  }
  if (f.StatusFrameBase != 0) return false;
  *pValue = f.FrameBase;
  return true;
}

// The rules of registers 0 to Count - 1 at the PC.
std::vector<ELF_SYM_LOC> _Rules(U64 Pc, U32 Count) {
  std::vector<ELF_SYM_LOC> Rules(Count);
  if (ELF_GetFrameRegRules(Pc, Count, Rules.data()) < (int)Count) Rules.clear();
  return Rules;
}

// A caller's register value by the callee's rule for it: kept in a register (the same one or
// another), saved in the callee's frame, or a value relative to the callee's CFA.
bool _RuleValue(const CCallFrame& f, const ELF_SYM_LOC& Rule, U64* pValue) {
  if (Rule.NumPieces != 1) return false;
  const ELF_LOC_PIECE& p = Rule.aPieces[0];
  U64 Base = 0;
  switch (p.Kind) {
  case LOC_REG:
    return p.Reg != ELF_LOC_REG_UNDEFINED && p.Reg != ELF_LOC_REG_SAME_VALUE &&
           _FrameReg(f, p.Reg, pValue);
  case LOC_REG_OFFSET:
    if (!_FrameReg(f, p.Reg, &Base)) return false;
    *pValue = Base + (U64)p.Offset;
    return true;
  case LOC_CFA_OFFSET:
    if (!_FrameCfa(f, &Base)) return false;
    *pValue = Base + (U64)p.Offset;
    return true;
  case LOC_MEM_CFA_OFFSET:
    return _FrameCfa(f, &Base) && _ReadMem(nullptr, Base + (U64)p.Offset, _AddrSize(), pValue);
  default:
    return false;
  }
}

bool _ViewReg(void* pUser, U32 Reg, U64* pValue) {
  const EVAL_VIEW* v = (const EVAL_VIEW*)pUser;
  if (!v->Caller) return _FrameReg(*v->pFrame, Reg, pValue);
  return Reg < v->Rules.size() && _RuleValue(*v->pFrame, v->Rules[Reg], pValue);
}

// The CFA of the view: the frame's, or the caller's by the rule at the caller's PC.
bool _ViewCfa(void* pUser, U64* pValue) {
  const EVAL_VIEW* v = (const EVAL_VIEW*)pUser;
  if (!v->Caller) return _FrameCfa(*v->pFrame, pValue);
  const U32 Sp = Core::DwarfSpReg;
  const std::vector<ELF_SYM_LOC> Rules = _Rules(v->CallerPc, Sp + 1);
  if (Rules.empty() || Rules[Sp].NumPieces != 1) return false;
  const ELF_LOC_PIECE& p = Rules[Sp].aPieces[0];
  if (p.Kind != LOC_REG && p.Kind != LOC_REG_OFFSET) return false;
  if (!_ViewReg(pUser, p.Reg, pValue)) return false;
  if (p.Kind == LOC_REG_OFFSET) *pValue += (U64)p.Offset;
  return true;
}

I32 _Eval(const ELF_LOC_OPS& Ops, EVAL_VIEW* pView, DWARF_EVAL_RESULT* pResult);

// The value register Reg held on entry to the frame's function: what the caller's call site
// says it passed there, evaluated in the caller.
bool _EntryValue(void* pUser, U32 Reg, U64* pValue) {
  const EVAL_VIEW* v = (const EVAL_VIEW*)pUser;
  // One level: no entry values of the caller.
  if (v->Caller || v->Outer || Reg > MAX_RULE_REG) return false;
  EVAL_VIEW Caller = {v->pFrame, true, {}, 0};
  const CCallFrame& f = *v->pFrame;
  const CCallFrame& Up =
      f.FrameIdx < 0 ? f : CCallStack::GetInstance()->GetFrame(f.FrameIdx + 1, f.StackKind);
  if (f.StatusRetAddr == 0 && f.FrameIdx >= 0 && Up.IsUsable()) {
    // The unwinder's caller: its registers are computed there, by the same rules.
    Caller = {&Up, false, {}, f.ReturnAddr, true};
  } else {
    const U32 Pc = Core::DwarfPcReg, Sp = Core::DwarfSpReg;
    Caller.Rules = _Rules(f.PC, qMax(Reg, qMax(Pc, Sp)) + 1);
    if (Caller.Rules.empty() || !_RuleValue(f, Caller.Rules[Pc], &Caller.CallerPc)) return false;
  }
  Caller.CallerPc &= ~(U64)(Core::InstAlignment - 1); // the Thumb bit of a return address
  const ELF_LOC_OPS Ops = ELF_GetCallSiteValueOps(Caller.CallerPc, Reg);
  DWARF_EVAL_RESULT R;
  if (Ops.isEmpty() || _Eval(Ops, &Caller, &R) != DWARF_EVAL_OK || R.NumPieces != 1) return false;
  const DWARF_PIECE& p = R.aPieces[0];
  // A value expression leaves its value on the stack, which reads as a memory piece.
  if (p.Kind == DWARF_PIECE_MEMORY || p.Kind == DWARF_PIECE_VALUE) {
    *pValue = p.Value;
    return true;
  }
  return p.Kind == DWARF_PIECE_REGISTER && _ViewReg(&Caller, (U32)p.Value, pValue);
}

I32 _Eval(const ELF_LOC_OPS& Ops, EVAL_VIEW* pView, DWARF_EVAL_RESULT* pResult) {
  const DWARF_EVAL_CTX Ctx = {pView,    _AddrSize(), _ViewReg,   _ReadMem,
                              _ViewCfa, _ViewCfa,    _EntryValue};
  return DWARF_EvalLoc(Ops.Ops.constData(), (U32)Ops.Ops.size(), &Ctx, pResult);
}

// Byte i of a piece (counted from its start, in target order); false when it cannot be read.
bool _PieceByte(EVAL_VIEW* pView, const DWARF_PIECE& p, U64 i, U8* pByte) {
  U64 v = 0;
  switch (p.Kind) {
  case DWARF_PIECE_MEMORY:
    if (!_ReadMem(pView, p.Value + p.BitOffset / 8 + i, 1, &v)) return false;
    break;
  case DWARF_PIECE_REGISTER:
    if (!_ViewReg(pView, (U32)p.Value, &v)) return false;
    v = p.BitOffset / 8 + i < 8 ? v >> (8 * (p.BitOffset / 8 + i)) : 0;
    break;
  case DWARF_PIECE_VALUE:
  case DWARF_PIECE_IMPLICIT:
    return _SymConstPieceByte(p, i, pByte);
  default:
    return false;
  }
  *pByte = (U8)v;
  return true;
}

QString _PieceText(const DWARF_PIECE& p) {
  switch (p.Kind) {
  case DWARF_PIECE_MEMORY:
    return QString::number(p.Value, 16);
  case DWARF_PIECE_REGISTER: {
    const QStringList Names = REGMAP_GetRegisterNames((U32)p.Value);
    return Names.isEmpty() ? QStringLiteral("R%1").arg(p.Value) : Names.first();
  }
  case DWARF_PIECE_OPTIMIZED_OUT:
    return QStringLiteral("<optimized out>");
  default:
    return QStringLiteral("computed");
  }
}

} // namespace

I32 CSymbol::_EvalComputed(const CCallFrame& Frame, DWARF_EVAL_RESULT* pResult) const {
  pResult->NumPieces = 0;
  const bool Var = SymTag == DW_TAG_variable || SymTag == DW_TAG_formal_parameter;
  if (hSym == 0 || !Var || !Frame.IsValid() || GetParent() != nullptr || !IsLocal()) return -1;
  // An aggregate's members are placed relative to one piece; more need the operations.
  const bool Aggregate = Kind == TYPE_KIND_ARRAY || Kind == TYPE_KIND_STRUCT ||
                         Kind == TYPE_KIND_CLASS || Kind == TYPE_KIND_UNION;
  const ELF_LOC_OPS Ops = ELF_GetSymLocOps(hSym, Frame.PC, Aggregate ? 1 : 2);
  if (Ops.isEmpty()) return -1;
  EVAL_VIEW View = {&Frame, false, {}, 0};
  return _Eval(Ops, &View, pResult);
}

bool CSymbol::_ComputedSlice(const CCallFrame& Frame, U64 Off, U64 Size, ELF_SYM_LOC* pOut) const {
  DWARF_EVAL_RESULT R;
  return _SliceComputed(Frame, _EvalComputed(Frame, &R), R, Off, Size, pOut);
}

bool CSymbol::_SliceComputed(const CCallFrame& Frame, I32 Err, const DWARF_EVAL_RESULT& R, U64 Off,
                             U64 Size, ELF_SYM_LOC* pOut) const {
  if (Err >= 0) {
    EVAL_VIEW View = {&Frame, false, {}, 0};
    const SYM_PIECE_READER Read = [&View](const DWARF_PIECE& p, U64 i, U8* pByte) {
      return _PieceByte(&View, p, i, pByte);
    };
    *pOut = Err == DWARF_EVAL_OK ? _SymSlicePieces(R, ByteSize, Off, Size, Read) : ELF_SYM_LOC{};
    return true;
  }
  const CSymbol* pParent = GetLocationParent();
  if (Loc.NumPieces != 1 || Loc.aPieces[0].Kind != LOC_PARENT_LOC_OFFSET || pParent == nullptr)
    return false;
  return pParent->_ComputedSlice(Frame, Off + (U64)Loc.aPieces[0].Offset, Size, pOut);
}

QString CSymbol::_ComputedLocText(const CCallFrame& Frame) const {
  // One evaluation serves both the slice and the piece names.
  DWARF_EVAL_RESULT R;
  const I32 Err = _EvalComputed(Frame, &R);
  ELF_SYM_LOC Slice;
  if (!_SliceComputed(Frame, Err, R, 0, ByteSize, &Slice)) return {};
  if (Slice.NumPieces != 0) return Slice.aPieces[0].Kind == LOC_CONST ? "computed" : QString();
  // A value in many pieces names them; a part of one that cannot be placed has no text.
  if (Err != DWARF_EVAL_OK) return {};
  QStringList Parts;
  for (U32 i = 0; i < R.NumPieces; ++i)
    Parts << _PieceText(R.aPieces[i]);
  return Parts.join(QLatin1String(", "));
}

bool CSymbol::IsComputed() const {
  const I32 Index = _GetFrameIndex();
  if (Index < 0) return false;
  ELF_SYM_LOC Slice;
  if (!_ComputedSlice(CCallStack::GetInstance()->GetFrame(Index), 0, ByteSize, &Slice))
    return false;
  return Slice.NumPieces == 0 || Slice.aPieces[0].Kind == LOC_CONST;
}

bool CSymbol::_ComputedCover(const CCallFrame& Frame, U64 Off, U64 Size, U64* pPlaced,
                             U64* pMissing) const {
  DWARF_EVAL_RESULT R;
  const I32 Err = _EvalComputed(Frame, &R);
  if (Err >= 0) {
    if (Err != DWARF_EVAL_OK) return false;
    _SymCoverPieces(R, ByteSize, Off, Size, pPlaced, pMissing);
    return true;
  }
  const CSymbol* pParent = GetLocationParent();
  if (Loc.NumPieces != 1 || Loc.aPieces[0].Kind != LOC_PARENT_LOC_OFFSET || pParent == nullptr)
    return false;
  return pParent->_ComputedCover(Frame, Off + (U64)Loc.aPieces[0].Offset, Size, pPlaced, pMissing);
}

namespace {

// The bytes placed and left out of the whole value, in the frame the symbol belongs to.
bool _Cover(const CSymbol& Sym, U64* pPlaced, U64* pMissing) {
  const I32 Index = Sym._GetFrameIndex();
  if (Index < 0) return false;
  const CCallFrame& Frame = CCallStack::GetInstance()->GetFrame(Index);
  return Sym._ComputedCover(Frame, 0, Sym.ByteSize, pPlaced, pMissing);
}

} // namespace

bool CSymbol::IsOptimizedOut() const {
  U64 Placed = 0, Missing = 0;
  return _Cover(*this, &Placed, &Missing) && Missing != 0;
}

bool CSymbol::IsPartlyOptimizedOut() const {
  U64 Placed = 0, Missing = 0;
  return _Cover(*this, &Placed, &Missing) && Missing != 0 && Placed != 0;
}

bool _SymConstPieceByte(const DWARF_PIECE& p, U64 i, U8* pByte) {
  // A bit piece's offset skips bits of the value as it does of a memory or register location.
  const U64 j = p.BitOffset / 8 + i;
  if (j < i) return false;
  switch (p.Kind) {
  case DWARF_PIECE_VALUE:
    *pByte = j < 8 ? (U8)(p.Value >> (8 * j)) : 0;
    return true;
  case DWARF_PIECE_IMPLICIT:
    if (j >= p.Size || p.pBytes == nullptr) return false;
    *pByte = p.pBytes[j];
    return true;
  default:
    return false;
  }
}

// ---- Slices of the pieces -----------------------------------------------------------------------

namespace {

// Bits of a piece: its own size, else (a location without pieces) the whole value's.
U64 _PieceBits(const DWARF_PIECE& p, U64 WholeSize) {
  return p.BitSize != 0 ? p.BitSize : WholeSize * 8;
}

} // namespace

void _SymCoverPieces(const DWARF_EVAL_RESULT& R, U64 WholeSize, U64 Off, U64 Size, U64* pPlaced,
                     U64* pMissing) {
  *pPlaced = *pMissing = 0;
  if (Off > WholeSize || Size > WholeSize - Off) return;
  const U64 End = Off + Size;
  U64 Start = 0; // byte where the piece starts
  for (U32 i = 0; i < R.NumPieces && Start < End; ++i) {
    const DWARF_PIECE& p = R.aPieces[i];
    const U64 Bytes = qMin(_PieceBits(p, WholeSize) / 8, WholeSize - Start);
    const U64 Lo = qMax(Start, Off), Hi = qMin(Start + Bytes, End);
    if (Lo < Hi) *(p.Kind == DWARF_PIECE_OPTIMIZED_OUT ? pMissing : pPlaced) += Hi - Lo;
    Start += Bytes;
  }
  if (Start < End) *pMissing += End - qMax(Start, Off); // past the last piece
}

ELF_SYM_LOC _SymSlicePieces(const DWARF_EVAL_RESULT& R, U64 WholeSize, U64 Off, U64 Size,
                            const SYM_PIECE_READER& ReadByte) {
  ELF_SYM_LOC Out = {};
  ELF_LOC_PIECE& o = Out.aPieces[0];
  U64 Start = 0; // byte where the piece starts
  U8 ab[8] = {};
  U64 Got = 0;
  if (Off > WholeSize || Size > WholeSize - Off) return {};
  for (U32 i = 0; i < R.NumPieces && Got < Size; ++i) {
    const DWARF_PIECE& p = R.aPieces[i];
    const U64 Bits = _PieceBits(p, WholeSize);
    if (Bits % 8 != 0 || p.BitOffset % 8 != 0) return {};
    // A piece that runs past the value (or wraps) is malformed: nothing of it is placed.
    if (Bits / 8 > WholeSize - Start) return {};
    const U64 End = Start + Bits / 8;
    if (Got == 0 && Off >= Start && Off + Size <= End && p.BitOffset == 0 &&
        (p.Kind == DWARF_PIECE_MEMORY || (p.Kind == DWARF_PIECE_REGISTER && Off == Start))) {
      Out.NumPieces = 1;
      o.Kind = p.Kind == DWARF_PIECE_MEMORY ? LOC_ADDR : LOC_REG;
      o.Addr = p.Kind == DWARF_PIECE_MEMORY ? p.Value + (Off - Start) : 0;
      o.Reg = p.Kind == DWARF_PIECE_REGISTER ? (U32)p.Value : 0;
      return Out;
    }
    for (U64 b = qMax(Start, Off + Got); b < End && Got < Size; ++b, ++Got) {
      if (Size > 8 || !ReadByte(p, b - Start, &ab[Got])) return {};
    }
    Start = End;
  }
  if (Got != Size || Size == 0) return {};
  Out.NumPieces = 1;
  o.Kind = LOC_CONST;
  o.Size = Size;
  memcpy(&o.Value, ab, Size);
  return Out;
}
