// The innermost call frame from the register cache, and the database's call-stack entries.
#include "device/CCallStack.h"

#include <cstring>
#include <vector>

#include "core/coreif.h"
#include "core/regcache.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "elf/elfp.h"
#include "symbols/symdb.h"

namespace {

const CCallFrame _EmptyFrame{};

U64 _SelectedFramePC() {
  CCallStack* p = CCallStack::GetInstance();
  const I32 i = p->GetSelectedFrameIndex();
  return i < 0 ? ~0ull : p->GetFrame(i).PC;
}

bool _EvalInSelectedFrame(const ELF_SYM_LOC* pIn, ELF_SYM_LOC* pOut) {
  *pOut = {};
  CCallStack* p = CCallStack::GetInstance();
  const I32 i = p->GetSelectedFrameIndex();
  if (i < 0 || pIn == nullptr) return false;
  *pOut = p->GetFrame(i).EvalSymLoc(*pIn);
  return pOut->NumPieces != 0;
}

// A core register's value from the register cache (or the target): 0 status when read.
U8 _ReadCoreReg(U32 RegNum, U64* pValue) {
  *pValue = 0;
  const I32 Index = CDevice::GetProbeRegIndex(RegNum); // as symbol data reads registers
  if (Index < 0) return 1;
  U32 Idx = (U32)Index;
  U8 Status = 1;
  if (CDeviceDataManager::GetInstance()->ReadRegs(1, &Idx, pValue, &Status) != 0) return 1;
  return Status;
}

// Whether the register cache holds a valid value of the core register.
bool _IsRegCached(U32 RegNum) {
  const I32 Index = CDevice::GetProbeRegIndex(RegNum);
  return Index >= 0 && REGCACHE_GetReg((U32)Index, nullptr) == MEMCACHE_VALID;
}

// A resolved piece: memory at an address, or a constant value.
void _SetAddr(ELF_LOC_PIECE* pPiece, U64 Addr) {
  const U64 Size = pPiece->Size;
  *pPiece = {};
  pPiece->Kind = LOC_ADDR;
  pPiece->Addr = Addr;
  pPiece->Size = Size;
}
void _SetConst(ELF_LOC_PIECE* pPiece, U64 Value) {
  const U64 Size = pPiece->Size;
  *pPiece = {};
  pPiece->Kind = LOC_CONST;
  pPiece->Value = Value;
  pPiece->Size = Size;
}

} // namespace

// ---- CCallFrame ---------------------------------------------------------------------------------

bool CCallFrame::HoldsFunc(ELF_SYM_HANDLE Func) const {
  return Func != 0 && IsValid() && (Func == hFunc || Func == hOuterFunc);
}

bool CCallFrame::_RegValue(U32 Reg, U64* pValue) const {
  U8 Status = 1;
  return ReadSymData(Reg, 8, pValue, &Status) == 0;
}

I32 CCallFrame::ReadSymData(U32 RegNum, U32 Size, void* pDst, U8* pStatus) const {
  U64 Value = 0;
  U8 Status = 1;
  if (IsValid()) {
    if (RegNum == Core::DwarfPcReg) {
      Value = PC, Status = StatusPC;
    } else if (RegNum == Core::DwarfSpReg) {
      Value = SP, Status = StatusSP;
    } else {
      Status = _ReadCoreReg(RegNum, &Value);
    }
  }
  if (pStatus != nullptr) *pStatus = Status;
  if (Status != 0) return -1;
  if (pDst != nullptr) memcpy(pDst, &Value, Size < 8 ? Size : 8);
  return 0;
}

bool CCallFrame::_EvalPiece(ELF_LOC_PIECE* pPiece) const {
  const I64 Off = pPiece->Offset;
  U64 Reg = 0;
  switch (pPiece->Kind) {
  case LOC_MEM_REG_OFFSET:
    if (pPiece->SubKind != LOC_REG_OFFSET || !_RegValue((U32)pPiece->SubReg, &Reg)) return false;
    _SetAddr(pPiece, Reg + (U64)pPiece->SubOffset + (U64)Off);
    return true;
  case LOC_SP_OFFSET:
  case LOC_MEM_SP_OFFSET:
    if (StatusSP != 0) return false;
    Reg = SP;
    break;
  case LOC_BP_OFFSET:
  case LOC_MEM_BP_OFFSET:
  case LOC_CFA_OFFSET:
  case LOC_MEM_CFA_OFFSET:
    if (StatusFrameBase != 0) return false;
    Reg = FrameBase;
    break;
  default:
    return true; // constants, addresses and registers need no frame
  }
  const bool InMemory = ELFP_LocPieceIsInMemory(pPiece);
  if (InMemory) {
    _SetAddr(pPiece, Reg + (U64)Off);
  } else {
    _SetConst(pPiece, Reg + (U64)Off);
  }
  return true;
}

ELF_SYM_LOC CCallFrame::EvalSymLoc(const ELF_SYM_LOC& Loc) const {
  ELF_SYM_LOC Out = Loc;
  if (!IsValid()) return Out;
  for (U32 i = 0; i < Out.NumPieces && i < 2; ++i) {
    ELF_LOC_PIECE Piece = Out.aPieces[i];
    if (_EvalPiece(&Piece)) Out.aPieces[i] = Piece;
  }
  return Out;
}

// ---- CCallStack ---------------------------------------------------------------------------------

CCallStack* CCallStack::GetInstance() {
  static CCallStack* pInstance = [] {
    static CCallStack Instance;
    ELF_CALLSTACK_SERVICES s = {};
    s.pfGetSelectedFramePC = _SelectedFramePC;
    s.pfEvalSymLoc = _EvalInSelectedFrame;
    ELF_SetCallStackServices(&s);
    return &Instance;
  }();
  return pInstance;
}

bool CCallStack::_IsFrame0Current() const {
  return _Frame0Cached && _RegGeneration == REGCACHE_GetGeneration() &&
         _ElfGeneration == ELFP_GetGeneration();
}

void CCallStack::_Update() {
  if (_IsFrame0Current()) return;
  // A frame with a register read that failed is built again at the next query.
  _Frame0 = _BuildFrame0(&_Frame0Cached);
  _RegGeneration = REGCACHE_GetGeneration();
  _ElfGeneration = ELFP_GetGeneration();
}

// *pFromCache tells whether every register the frame was built from is held valid in the
// register cache, tested after each read, which may have filled the cache.
CCallFrame CCallStack::_BuildFrame0(bool* pFromCache) {
  *pFromCache = false;
  CCallFrame f;
  if (Core::PluginLoaded) {
    f.StatusPC = _ReadCoreReg(Core::DwarfPcReg, &f.PC);
    f.StatusSP = _ReadCoreReg(Core::DwarfSpReg, &f.SP);
  }
  if (f.StatusPC != 0) return CCallFrame{};
  *pFromCache = _IsRegCached(Core::DwarfPcReg) && _IsRegCached(Core::DwarfSpReg);
  f.hFunc = ELF_GetFuncAtAddr(f.PC, false);
  f.hOuterFunc = ELF_GetFuncAtAddr(f.PC, true);
  // The frame base is the CFA, which the rule of the stack pointer's column gives.
  const U32 SpReg = Core::DwarfSpReg;
  std::vector<ELF_SYM_LOC> aRules(SpReg + 1);
  U64 Cfa = 0;
  if (ELF_GetFrameRegRules(f.PC, SpReg + 1, aRules.data()) > (int)SpReg &&
      aRules[SpReg].NumPieces == 1) {
    const ELF_LOC_PIECE& r = aRules[SpReg].aPieces[0];
    if (r.Kind == LOC_REG || r.Kind == LOC_REG_OFFSET) {
      if (f.ReadSymData(r.Reg, 8, &Cfa, nullptr) == 0) {
        f.FrameBase = Cfa + (r.Kind == LOC_REG_OFFSET ? (U64)r.Offset : 0);
        f.StatusFrameBase = 0;
      }
      *pFromCache = *pFromCache && _IsRegCached(r.Reg);
    }
  }
  return f;
}

I32 CCallStack::GetNumFrames() {
  _Update();
  return _Frame0.IsValid() ? 1 : 0;
}

const CCallFrame& CCallStack::GetFrame(I32 Index, I32 Kind) {
  (void)Kind;
  if (Index != 0) return _EmptyFrame;
  _Update();
  return _Frame0;
}

I32 CCallStack::GetSelectedFrameIndex() {
  return _Selected < GetNumFrames() ? _Selected : -1;
}

void CCallStack::SelectFrame(I32 Index) {
  _Selected = Index;
}

I32 CCallStack::FindFrameOfFunc(ELF_SYM_HANDLE Func) {
  return GetFrame(0).HoldsFunc(Func) ? 0 : -1;
}
