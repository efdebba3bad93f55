// Address and source line queries beyond the build's own: line starts, the next line for
// stepping, neighbouring lines with code, the function of a line and the instruction
// addresses of a line.
#include <algorithm>

#include "core/coreif.h"
#include "elf/elfp.h"
#include "symbols/symdb_priv.h"

namespace {

const U64 LINE_SCAN_LIMIT = 256;       // bytes after a line start that its instructions may span
const U64 NEXT_LINE_LIMIT = 1000;      // bytes that the step scan looks ahead
const U32 NEXT_CODE_LINE_LIMIT = 1000; // lines that the next-line-with-code search tries

U64 _AlignDown(U64 Addr) {
  const U64 Align = Core::InstAlignment.load();
  return Addr - Addr % Align;
}

U64 _InstAlign() {
  return Core::InstAlignment.load();
}

bool _SameLine(const CSrcLoc& a, const CSrcLoc& b) {
  return a.FileNo == b.FileNo && a.Line == b.Line;
}

bool _IsLine(const SYMDB_ADDR_LOC& l, const CSrcLoc& Loc) {
  return l.FileNo == Loc.FileNo && l.Line == Loc.Line;
}

// Whether the line begins at the line address whose locations are [pFirst, pEnd): the build
// marks a location where a kept row of its line follows a kept row of another line, or none.
bool _LineBeginsAt(const SYMDB_ADDR_LOC* pFirst, const SYMDB_ADDR_LOC* pEnd, const CSrcLoc& Loc) {
  for (const SYMDB_ADDR_LOC* p = pFirst; p != pEnd; ++p) {
    if (_IsLine(*p, Loc)) return p->Begins;
  }
  return false;
}

} // namespace

int _ELF_GetAddrKind(U64 Addr) {
  const I64 Index = Core::FindMappingSymbol(Addr);
  U8 Kind = 0;
  if (Index >= 0 && Core::GetMappingSymbol(Index, &Kind, nullptr) == 0 && Kind == 1) return 1;
  const ELF_SYM_HANDLE Elf = ELF_GetElfSymAtAddr(Addr);
  if (Elf != 0 && ELF_GetSymKind(Elf) == ELF_STT_OBJECT) return 1;
  const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
  if (Loc.IsValid() && ELF_GetSrcLocAddr(Loc) == Addr) return 0;
  return -1;
}

bool ELF_IsLineStartAddr(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  const SYMDB_ADDR_LOC *pFirst, *pEnd;
  if (!_ELF_FindAddrLocs(Addr, &pFirst, &pEnd)) {
    const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Addr, false);
    return Func != 0 && ELF_GetSymAddr(Func, false) == Addr;
  }
  return std::any_of(pFirst, pEnd, [](const SYMDB_ADDR_LOC& l) { return l.Begins; });
}

bool ELF_IsSrcLineStartAddr(const CSrcLoc& Loc, U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  const SYMDB_ADDR_LOC *pFirst, *pEnd;
  return _ELF_FindAddrLocs(Addr, &pFirst, &pEnd) && _LineBeginsAt(pFirst, pEnd, Loc);
}

int ELF_FindNextSrcLineAddr(U64 Addr, U64* pResult) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Addr == ELF_NO_ADDR) return -1;
  const CSrcLoc Start = ELF_GetSrcLoc(Addr);
  const U64 Limit = Addr + NEXT_LINE_LIMIT < Addr ? ELF_NO_ADDR : Addr + NEXT_LINE_LIMIT;
  for (U64 c = _AlignDown(Addr); c < Limit && c < g_SymDb.HighestFuncSymAddr; c += _InstAlign()) {
    const CSrcLoc Loc = ELF_GetSrcLoc(c);
    if (Loc.IsValid() && !_SameLine(Loc, Start) && pResult != nullptr) {
      *pResult = c;
      return 0;
    }
    if (c + _InstAlign() < c) break;
  }
  return -1;
}

bool ELF_SrcLocHasStatementAddr(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!Loc.IsValid() || !ELF_SrcLocHasCode(Loc)) return false;
  for (U64 Addr : ELF_GetSrcLocAddrs(Loc)) {
    if (_SameLine(ELF_GetSrcLoc(Addr), Loc) && ELF_IsSrcLineStartAddr(Loc, Addr)) return true;
  }
  return false;
}

CSrcLoc ELF_GetNextCodeSrcLoc(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  if ((U64)Loc.Line + NEXT_CODE_LINE_LIMIT > 0xFFFFFFFFull) return CSrcLoc();
  for (U32 Line = Loc.Line + 1; Line <= Loc.Line + NEXT_CODE_LINE_LIMIT; Line++) {
    const CSrcLoc Try(Loc.FileNo, Line, 0, 0);
    if (ELF_SrcLocHasCode(Try)) return Try;
  }
  return CSrcLoc();
}

ELF_SYM_HANDLE ELF_GetSrcLocFunc(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  const CSrcLoc Line = ELF_SrcLocHasCode(Loc) ? Loc : ELF_GetPrevCodeSrcLoc(Loc);
  const U64 Addr = ELF_GetSrcLocAddr(Line);
  return Addr == ELF_NO_ADDR ? 0 : ELF_GetFuncAtAddr(Addr, false);
}

namespace {

// ELF_GetLineInstAddrs; *pFuncStop is set to the address where the scan met another function or
// a function's start without a line row, else to -1.
QList<U64> _LineInstAddrs(U64 Addr, U64* pFuncStop) {
  *pFuncStop = ELF_NO_ADDR;
  QList<U64> Result;
  if (Addr == ELF_NO_ADDR || !Core::PluginLoaded) return Result;
  U64 c = _AlignDown(Addr);
  const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(c, false);
  const U64 End = Addr + LINE_SCAN_LIMIT < Addr ? ELF_NO_ADDR : Addr + LINE_SCAN_LIMIT;
  // The code runs on up to a line address whose last row (which decides its line) names another
  // line; a line that begins at an address of this line's does not end it.
  const CSrcLoc Line = ELF_GetSrcLoc(Addr);
  bool TookInst = false;
  while (c < End) {
    const ELF_SYM_HANDLE At = ELF_GetFuncAtAddr(c, false);
    const SYMDB_ADDR_LOC *pFirst, *pEnd;
    const bool LineAddr = _ELF_FindAddrLocs(c, &pFirst, &pEnd);
    // Another function, or (as ELF_IsLineStartAddr says of an address without a row) the entry
    // of an inlined instance that begins without a line row of its own.
    if (At != Func ||
        (!Result.isEmpty() && TookInst && !LineAddr && At != 0 && ELF_GetSymAddr(At, false) == c)) {
      if (At != 0) *pFuncStop = c;
      break;
    }
    if (!Result.isEmpty() && TookInst && LineAddr && !_IsLine(*(pEnd - 1), Line)) break;
    U64 Step;
    if (Core::IsDataAddr(c)) {
      Step = Core::GetAddrSize(c);
      TookInst = false;
    } else {
      Result.append(c);
      INST_INFO Info;
      Core::GetInstInfo(c, &Info);
      Step = qMax<U64>(Info.Size, _InstAlign());
      TookInst = true;
    }
    if (Step == 0 || c + Step < c) break;
    c += Step;
  }
  return Result;
}

} // namespace

QList<U64> ELF_GetLineInstAddrs(U64 Addr) {
  QMutexLocker Lock(&ELF_Mutex());
  U64 FuncStop;
  return _LineInstAddrs(Addr, &FuncStop);
}

QList<U64> ELF_GetSrcLineAddrs(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  QList<U64> Result;
  QList<U64> Block;
  for (U64 x : ELF_GetSrcLocAddrs(Loc)) {
    // A line whose row another row at the same address follows owns no code there.
    if (Block.contains(x) || !_SameLine(ELF_GetSrcLoc(x), Loc)) continue;
    Block.clear();
    // A line's code runs on into an inlined instance that begins without a row of its own
    // (its entry a range of no bytes at the line's row): the addresses there still answer with
    // the line, so their instructions are the line's too.
    for (U64 At = x; At != ELF_NO_ADDR && Block.size() < (qsizetype)LINE_SCAN_LIMIT;) {
      U64 FuncStop;
      QList<U64> Piece = _LineInstAddrs(At, &FuncStop);
      if (!Piece.isEmpty() && _ELF_GetAddrKind(Piece.last()) == 1) Piece.removeLast();
      Block += Piece;
      const SYMDB_ADDR_LOC *pFirst, *pEnd;
      const bool Continues = FuncStop != ELF_NO_ADDR && !Piece.isEmpty() &&
                             !_ELF_FindAddrLocs(FuncStop, &pFirst, &pEnd) &&
                             ELF_GetFuncAtAddr(FuncStop, true) == ELF_GetFuncAtAddr(x, true) &&
                             _SameLine(ELF_GetSrcLoc(FuncStop), Loc);
      At = Continues ? FuncStop : ELF_NO_ADDR;
    }
    Result += Block;
  }
  return Result;
}

QList<U64> ELF_GetSrcLineFirstInstAddrs(const CSrcLoc& Loc) {
  QMutexLocker Lock(&ELF_Mutex());
  const U64 First = ELF_GetSrcLocAddr(Loc);
  return First == ELF_NO_ADDR ? QList<U64>() : ELF_GetLineInstAddrs(First);
}
