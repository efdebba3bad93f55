// CExpression: the services that answer one question about a text: where its data lives,
// which address it gives, which source location its symbol has.
#include <cstring>

#include "core/coreif.h"
#include "core/strconv.h"
#include "device/CDeviceDataManager.h"
#include "device/regmap.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"
#include "values/COperator_priv.h"

namespace {

bool _IsSingleConstant(const ELF_SYM_LOC& L) {
  return L.NumPieces == 1 && L.aPieces[0].Kind == LOC_CONST;
}

bool _IsRegisterPiece(const ELF_LOC_PIECE& p) {
  return p.Kind == LOC_REG || p.Kind == LOC_REG_OFFSET;
}

// Registers only: one register piece, or several without a memory piece.
bool _IsRegisterLocation(const ELF_SYM_LOC& L) {
  if (L.NumPieces == 0 || ELF_LocIsInMemory(L)) return false;
  for (U32 i = 0; i < L.NumPieces && i < 2; ++i) {
    if (!_IsRegisterPiece(L.aPieces[i])) return false;
  }
  return true;
}

// A number or a source line, the last forms a location text may take.
bool _AddressOrLine(const QString& Text, bool IsInt, U64 Int, ELF_SYM_LOC* pLoc, U32* pSize) {
  if (IsInt) {
    *pLoc = _OperOnePiece(LOC_ADDR, Int);
    return true;
  }
  const CSrcLoc Line = CSrcLoc::FromText(Text);
  // A line without code has no address to offer, so it is refused before the address is asked for.
  if (!Line.IsValid() || !ELF_SrcLocHasCode(Line)) return false;
  *pLoc = _OperOnePiece(LOC_ADDR, ELF_GetSrcLocAddr(Line));
  *pSize = Core::Info.CodeAddrSize;
  return true;
}

} // namespace

CSymbol& CExpression::GetEmptySymbol() {
  static CSymbol Empty;
  // Callers get a reference they can write through, so the shared object is reset on each call; a
  // reference from an earlier call sees the reset too.
  Empty = CSymbol();
  return Empty;
}

bool CExpression::ParseDataLocation(const QString& Text, ELF_SYM_LOC* pLoc, U32* pSize,
                                    CSymbol* pSymbol) {
  if (pSymbol != nullptr) *pSymbol = CSymbol();
  *pLoc = ELF_SYM_LOC{};
  *pSize = 0;
  if (Text.isEmpty()) return false;
  U64 Start, End;
  if (StrConv::ParseAddrRange(Text, &Start, &End)) {
    *pLoc = _OperOnePiece(LOC_ADDR, Start);
    *pSize = (U32)(End - Start);
    return true;
  }
  bool IsInt = false;
  // Base 16 makes a bare "100" mean address 0x100 here; the result is used only if the text gives
  // no better location below.
  const U64 Int = (U64)StrConv::StrToInt(Text, 16, &IsInt);
  CSymbol Result = EvaluateText(Text, CSrcLoc());
  const ELF_SYM_LOC L = Result.GetDataLocation();
  // A plain number also evaluates to a single constant. It must not end here, or the caller would
  // get a constant piece instead of the address that _AddressOrLine builds from Int.
  if (L.NumPieces > 0 && !(IsInt && _IsSingleConstant(L))) {
    if (pSymbol != nullptr) *pSymbol = Result;
    *pLoc = L;
    *pSize = (U32)Result.ByteSize;
    return true;
  }
  // Register names are tried only when the expression has no location, so a variable named like a
  // register takes precedence.
  if (L.NumPieces == 0) {
    const ELF_SYM_LOC Reg = REGMAP_GetRegisterDataLocation(Text);
    if (Reg.NumPieces > 0) {
      *pLoc = Reg;
      *pSize = (U32)Reg.aPieces[0].Size;
      return true;
    }
  }
  return _AddressOrLine(Text, IsInt, Int, pLoc, pSize);
}

bool CExpression::ParseAddressLocation(const QString& Text, ELF_SYM_LOC* pLoc, U32* pSize,
                                       CSymbol* pSymbol) {
  CSymbol Sym;
  const bool Parsed = ParseDataLocation(Text, pLoc, pSize, &Sym);
  if (pSymbol != nullptr) *pSymbol = Sym;
  // Ranges, registers and plain addresses come without a symbol and pass; an expression that gave
  // a valid symbol must be a pointer. The outputs are filled in even when this returns false.
  if (!Parsed || (Sym.IsValid() && Sym.Kind != TYPE_KIND_POINTER)) return false;
  if (*pSize == 0) *pSize = Core::Info.DefaultAddrSize;
  return true;
}

bool CExpression::EvaluateAddress(const QString& Text, U64* pAddr, U32* pSize) {
  ELF_SYM_LOC L;
  if (!ParseDataLocation(Text, &L, pSize)) return false;
  if (ELF_LocIsInMemory(L)) {
    *pAddr = L.aPieces[0].Addr;
    return true;
  }
  if (_IsRegisterLocation(L)) {
    const U32 Size = Core::Info.RegSize;
    // The buffer below holds 8 bytes, so a wider register size has to be refused before the read.
    if (L.aPieces[0].Reg == 0xFFFFFFFFu || Size == 0 || Size > 8) return false;
    U8 ab[8] = {};
    if (CDeviceDataManager::GetInstance()->ReadSymData(L, Size, nullptr, ab) != 0) return false;
    *pAddr = 0;
    // Only Size bytes go over the zeroed address: on a little-endian host a 4-byte register
    // holding 0x20000000 gives 0x0000000020000000.
    memcpy(pAddr, ab, Size);
    return true;
  }
  if (_IsSingleConstant(L)) {
    *pAddr = L.aPieces[0].Value;
    return true;
  }
  return false;
}

CSrcLoc CExpression::GetSymbolSrcLoc(const QString& Text) {
  const CSymbol Sym = EvaluateText(Text, CSrcLoc());
  return Sym.hSym != 0 ? ELF_GetSymNavSrcLoc(Sym.hSym) : CSrcLoc();
}

void CExpression::FillSrcLocServices(SRCIF_SERVICES* pServices) {
  // The ELF layer fills the table first, so that the entry set next is not overwritten.
  ELF_FillSrcLocServices(pServices);
  pServices->pfSymbolSrcLoc = GetSymbolSrcLoc;
}

void CExpression::InstallSrcLocServices() {
  SRCIF_SERVICES Services = {};
  FillSrcLocServices(&Services);
  SRCIF_SetServices(&Services);
}
