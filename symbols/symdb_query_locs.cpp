// Symbol locations and addresses: location descriptions at a PC, call-frame rules, and the
// source locations of declarations, functions and use sites.
#include "elf/dwarf/dwarf_codes.h"
#include "core/coreif.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "elf/elfp_die.h"
#include "elf/elfp_locops.h"
#include "symbols/symdb_priv.h"

namespace {

// The attributes of the two source-location rules.
struct SRCLOC_ATTRS {
  // The tables below fill these fields by position, and all three are U16, so reordering them
  // would still compile and silently read the wrong attributes.
  U16 Line, Column, File;
};
const SRCLOC_ATTRS _aDeclAttrs = {DW_AT_decl_line, DW_AT_decl_column, DW_AT_decl_file};
const SRCLOC_ATTRS _aCallAttrs = {DW_AT_call_line, DW_AT_call_column, DW_AT_call_file};

// The exclusive end of the range, or ELF_NO_ADDR when the sum wraps: Start 0xFFFFFFFFFFFFFFF0 with
// Size 0x20 would give 0x10, below Start.
U64 _RangeEnd(const CAddrRange& R) {
  return R.Start + R.Size < R.Start ? ELF_NO_ADDR : R.Start + R.Size;
}

// Tries sources in order: the use site for an inlined instance, the declaration if it lies in the
// same file as the code, the line of the code itself, then the declaration of the parent function.
// The definition's DIE stands in for the handle where there is one.
CSrcLoc _FuncSrcLoc(ELF_SYM_HANDLE Handle) {
  ELF_SYM_HANDLE d = ELFP_GetRelatedSym(ELFP_DieGetDefinition, Handle);
  if (d == 0) d = Handle;
  // ELF_GetSymSrcLoc takes ELF_Mutex again while ELF_GetFuncSrcLoc holds it, so the mutex has to
  // be recursive. An instance without a valid use site goes on with the rules for ordinary
  // functions.
  if (ELF_GetSymKind(d) == ELF_KIND_INLINED) {
    const CSrcLoc Use = ELF_GetSymSrcLoc(d);
    if (Use.IsValid()) return Use;
  }
  const U64 Addr = ELF_GetSymAddr(d, false);
  const CSrcLoc Code = ELF_HasSrcLoc(Addr) ? ELF_GetSrcLoc(Addr) : CSrcLoc();
  const CSrcLoc Decl = _ELF_GetDieSrcLoc(d, false);
  // A declaration in another file than the code, such as a header, gives way to the line of the
  // code.
  if (Decl.IsValid() && Decl.FileNo == Code.FileNo) return Decl;
  if (Code.IsValid()) return Code;
  const ELF_SYM_HANDLE Parent = ELF_GetParentFunc(d);
  const CSrcLoc ParentDecl = Parent != 0 ? _ELF_GetDieSrcLoc(Parent, false) : CSrcLoc();
  return ParentDecl.IsValid() ? ParentDecl : CSrcLoc();
}

// Prefers the call-site attributes. Without them it picks, among the locations at the symbol's
// address, one that lies within the lines of the enclosing function.
CSrcLoc _UseSrcLoc(ELF_SYM_HANDLE Handle) {
  const CSrcLoc Call = _ELF_GetDieSrcLoc(Handle, true);
  // Only the line is tested, so a call site whose file could not be found is still returned, with
  // ELF_NO_FILE as its file.
  if (Call.Line != 0) return Call;
  const U64 Addr = ELF_GetSymAddr(Handle, false);
  const ELF_SYM_HANDLE Func = ELF_GetParentFunc(Handle);
  if (Addr == ELF_NO_ADDR || Func == 0) return CSrcLoc();
  const CAddrRange R = ELF_GetFuncAddrRange(Func);
  const CSrcLoc First = ELF_GetSrcLoc(R.Start);
  const U32 LastLine = ELF_GetSrcLoc(ELF_GetPrevLineAddr(_RangeEnd(R))).Line;
  const QSrcLoc Locs = ELF_GetSrcLocs(Addr);
  for (qsizetype i = Locs.size(); i-- > 0;) {
    const CSrcLoc& l = Locs[i];
    if (l.FileNo == First.FileNo && l.Line >= First.Line && l.Line <= LastLine) return l;
  }
  return CSrcLoc();
}

// Whether the operation's Operand2 points to a block of Operand1 bytes in the section data.
bool _HasBlock(U8 Op) {
  const DWARF_LOC_OPND Class = _dwarf_loc_op_class(Op);
  return Class == OPND_BLOCK || Class == OPND_TYPED_CONST;
}

// Operations that own their blocks, with their target addresses relocated (inside form), as
// ELFP_RelocateLoc does for a location record.
ELF_LOC_OPS _OwnedOps(DWARF_LOC* aOps, I32 n) {
  ELF_LOC_OPS Out;
  for (I32 i = 0; i < n; ++i) {
    DWARF_LOC& Op = aOps[i];
    if (_HasBlock(Op.Op) && Op.Operand2 != 0)
      Out.Bytes.append((const char*)(uintptr_t)Op.Operand2, (qsizetype)Op.Operand1);
    if (ELFP_GetNumSymRelocs() == 0) continue;
    // A direct address is in Operand1, but for the indexed forms it is Operand2 that holds the
    // address to relocate. The caller's array is changed in place, before it is copied into
    // Out.Ops.
    if (Op.Op == DW_OP_addr) Op.Operand1 = ELFP_RelocateAddr(Op.Operand1, 1, 0);
    if (Op.Op == DW_OP_addrx || Op.Op == DW_OP_GNU_addr_index)
      Op.Operand2 = ELFP_RelocateAddr(Op.Operand2, 1, 0);
  }
  // Re-pointed once the bytes are all in place: appending may move them.
  U64 Pos = 0;
  for (I32 i = 0; i < n; ++i) {
    DWARF_LOC& Op = aOps[i];
    if (!_HasBlock(Op.Op) || Op.Operand2 == 0) continue;
    // Must accept the same operations in the same order as the loop above, or the offsets drift:
    // blocks of 4 and 8 bytes get the offsets 0 and 4. The pointers lead into Out.Bytes, so they
    // hold only while that buffer lives and is not changed.
    Op.Operand2 = (U64)(uintptr_t)(Out.Bytes.constData() + Pos);
    Pos += Op.Operand1;
  }
  Out.Ops = QList<DWARF_LOC>(aOps, aOps + n);
  return Out;
}

} // namespace

CSrcLoc _ELF_GetDieSrcLoc(ELF_SYM_HANDLE Handle, bool CallSite) {
  DWARF_DIE* pDie = ELFP_GetDie(Handle);
  if (pDie == nullptr) return CSrcLoc();
  const SRCLOC_ATTRS& A = CallSite ? _aCallAttrs : _aDeclAttrs;
  U8 Found = 0;
  const U32 Line = (U32)ELFP_GetDieAttrUInt(pDie, A.Line, &Found);
  // A line of 0 counts as no location at all, whereas a missing column or file still gives a
  // result.
  if (!Found || Line == 0) return CSrcLoc();
  const U32 Column = (U32)ELFP_GetDieAttrUInt(pDie, A.Column, &Found);
  const char* sPath = ELFP_GetDieSrcFileName(pDie, A.File);
  U32 FileNo = sPath != nullptr && sPath[0] != '\0' ? _ELF_CalcFileNo(sPath) : ELF_NO_FILE;
  // Without a usable path, the file is taken from the first line row at the symbol's address. If
  // there is none either, the line is returned with ELF_NO_FILE.
  if (FileNo == ELF_NO_FILE) {
    const QSrcLoc Locs = ELF_GetSrcLocs(ELF_GetSymAddr(Handle, false));
    FileNo = Locs.isEmpty() ? ELF_NO_FILE : Locs.first().FileNo;
  }
  // Found now tells of the column, as the column read was the last to set it.
  return CSrcLoc(FileNo, Line, Found ? Column : 0, 0);
}

ELF_SYM_LOC _ELF_GetParserSymLoc(ELF_SYM_HANDLE Handle, U64 Pc) {
  ELF_SYM_LOC Loc = {};
  if ((Handle >> ELF_HANDLE_TAG_SHIFT) != ELF_HANDLE_TAG) return Loc;
  if (ELFP_GetNumSymRelocs() != 0) {
    ELFP_GetSymLocReloc(&Loc, Handle, Pc);
  } else {
    ELFP_GetSymLoc(&Loc, Handle, Pc);
  }
  return Loc;
}

namespace {

// Cache hits do not count, nor do calls made while relocation rules are set; a description that
// was made but not kept does.
U64 _NumPcLocsMade = 0; // descriptions _PcDependentLoc asked the parser for

// The description of a function's frame base or of a local at Pc, kept per handle and PC
// while no relocation rules are set (they may change under it). A description whose making
// sent a message is made again, so that it reports again.
ELF_SYM_LOC _PcDependentLoc(ELF_SYM_HANDLE Handle, U64 Pc) {
  if (ELFP_GetNumSymRelocs() != 0) return _ELF_GetParserSymLoc(Handle, Pc);
  SYMDB_QUERIES& q = g_SymDb.Query;
  // What the descriptions depend on besides handle and PC: the core's register columns.
  const U64 Basis = ((U64)Core::DwarfSpReg << 32) | (U64)Core::DwarfPcReg;
  // The limit is checked before the lookup, so once 1024 descriptions are held the next call drops
  // them all, even if its own key is among them. For columns 13 and 14 the basis is
  // 0x0000000D0000000E.
  if (q.PcSymLocsBasis != Basis || q.PcSymLocs.size() >= SYMDB_PC_LOCS_MAX) {
    q.PcSymLocs.clear();
    q.PcSymLocsBasis = Basis;
  }
  const QPair<ELF_SYM_HANDLE, U64> Key(Handle, Pc);
  auto It = q.PcSymLocs.constFind(Key);
  if (It != q.PcSymLocs.constEnd()) return It.value();
  const U32 Serial = _ELFP_GetMsgSerial();
  const ELF_SYM_LOC Loc = _ELF_GetParserSymLoc(Handle, Pc);
  _NumPcLocsMade++;
  // Empty descriptions are kept here too, unlike those of globals, because the PC is part of the
  // key.
  if (Serial == _ELFP_GetMsgSerial()) q.PcSymLocs.insert(Key, Loc);
  return Loc;
}

} // namespace

U64 _ELF_GetNumPcLocsMade() {
  return _NumPcLocsMade;
}

// Functions and locals are looked up by handle and PC, other data symbols by handle alone, so the
// first description found for a global answers for later PCs as well.
ELF_SYM_LOC ELF_GetSymLoc(ELF_SYM_HANDLE Handle, U64 Pc) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!ELF_IsDataSym(Handle) && !ELF_IsFunc(Handle)) return ELF_SYM_LOC{};
  // Has to come before the lookup: the cache key must hold the real frame PC, since the selected
  // frame can change while the caller keeps passing ELF_NO_ADDR.
  if (Pc == ELF_NO_ADDR) Pc = _ELF_GetSelectedFramePC();
  if (ELF_IsFunc(Handle) || ELF_IsLocalSym(Handle)) return _PcDependentLoc(Handle, Pc);
  auto It = g_SymDb.Query.SymLocs.constFind(Handle);
  if (It != g_SymDb.Query.SymLocs.constEnd()) return It.value();
  const ELF_SYM_LOC Loc = _ELF_GetParserSymLoc(Handle, Pc);
  // An empty description of a global is not kept: at another PC it may have one.
  if (Loc.NumPieces != 0) g_SymDb.Query.SymLocs.insert(Handle, Loc);
  return Loc;
}

bool ELF_SymLocIsList(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  if ((Handle >> ELF_HANDLE_TAG_SHIFT) != ELF_HANDLE_TAG) return false;
  return ELFP_SymLocIsList(Handle);
}

int ELF_GetFrameRegRules(U64 Pc, U32 Count, ELF_SYM_LOC* paLocs) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!g_SymDb.IsOpen || paLocs == nullptr) return 0;
  return (int)ELFP_GetFrameRegRules(Pc, qMin<U32>(Count, ELF_MAX_REG_RULES), paLocs);
}

ELF_LOC_OPS ELF_GetSymLocOps(ELF_SYM_HANDLE Handle, U64 Pc, U32 MaxPieces) {
  QMutexLocker Lock(&ELF_Mutex());
  if (!g_SymDb.IsOpen || !ELF_IsDataSym(Handle)) return {};
  // The parser is asked with the address mapped back; _OwnedOps then relocates the addresses in
  // what it returns.
  if (ELFP_GetNumSymRelocs() != 0) Pc = ELFP_UnrelocateAddr(Pc, 0);
  DWARF_LOC aOps[ELF_MAX_LOC_OPS];
  const I32 n = ELFP_GetSymLocOps(Handle, Pc, aOps, ELF_MAX_LOC_OPS);
  if (n <= 0) return {};
  U32 Pieces = 0;
  for (I32 i = 0; i < n; ++i)
    Pieces += aOps[i].Op == DW_OP_piece;
  // The operations are returned only when the fixed-size record cannot hold them or there are too
  // many pieces: 6 DW_OP_piece operations with MaxPieces 4 are returned, 3 that fit the record are
  // not. An empty result therefore does not mean that the symbol has no location.
  if (ELFP_LocOpsFitRecord(aOps, (U32)n) && Pieces <= MaxPieces) return {};
  return _OwnedOps(aOps, n);
}

ELF_LOC_OPS ELF_GetCallSiteValueOps(U64 ReturnPc, U32 Reg) {
  QMutexLocker Lock(&ELF_Mutex());
  // A return address of 0 would wrap to the highest address when 1 is subtracted below.
  if (!g_SymDb.IsOpen || ReturnPc == 0 || ReturnPc == ELF_NO_ADDR) return {};
  // The call instruction lies before the return address, in the caller.
  const ELF_SYM_HANDLE Caller = ELF_GetFuncAtAddr(ReturnPc - 1, true);
  // Kept after the caller's lookup, which uses the address as passed in; only the parser gets the
  // mapped-back one.
  if (ELFP_GetNumSymRelocs() != 0) ReturnPc = ELFP_UnrelocateAddr(ReturnPc, 0);
  DWARF_LOC aOps[ELF_MAX_LOC_OPS];
  const I32 n = ELFP_GetCallSiteValueOps(Caller, ReturnPc, Reg, aOps, ELF_MAX_LOC_OPS);
  return n <= 0 ? ELF_LOC_OPS() : _OwnedOps(aOps, n);
}

CSrcLoc ELF_GetSymDeclSrcLoc(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Handle == 0) return CSrcLoc();
  return _ELF_Cached(g_SymDb.Query.DeclLocs, Handle, [Handle] {
    const ELF_SYM_HANDLE Def = ELFP_GetRelatedSym(ELFP_DieGetDefinition, Handle);
    return _ELF_GetDieSrcLoc(Def != 0 ? Def : Handle, false);
  });
}

CSrcLoc ELF_GetFuncSrcLoc(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Handle == 0) return CSrcLoc();
  return _ELF_Cached(g_SymDb.Query.FuncLocs, Handle, [Handle] { return _FuncSrcLoc(Handle); });
}

CSrcLoc ELF_GetSymSrcLoc(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Handle == 0) return CSrcLoc();
  return _ELF_Cached(g_SymDb.Query.UseLocs, Handle, [Handle] { return _UseSrcLoc(Handle); });
}

CSrcLoc ELF_GetSymNavSrcLoc(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  if (Handle == 0) return CSrcLoc();
  if (ELF_IsFunc(Handle)) return ELF_GetFuncSrcLoc(Handle);
  const CSrcLoc Decl = ELF_GetSymDeclSrcLoc(Handle);
  if (Decl.IsValid()) return Decl;
  // The scopes come innermost first, so this finds the nearest enclosing subprogram; inlined
  // instances are passed over.
  for (ELF_SYM_HANDLE Scope : ELF_GetSymScopes(Handle)) {
    if (ELF_GetSymKind(Scope) == ELF_KIND_SUBPROGRAM) return ELF_GetFuncSrcLoc(Scope);
  }
  return CSrcLoc();
}

// For a function without a valid location, the name of its parent symbol is taken as a path.
QString ELF_GetFuncSrcFileName(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  const CSrcLoc Loc = ELF_GetFuncSrcLoc(Handle);
  if (Loc.IsValid()) return _ELF_GetFileNameCached(g_SymDb.FilePaths.value(Loc.FileNo));
  const ELF_SYM_HANDLE Parent = ELFP_GetSymParent(Handle);
  const char* sName = Parent != 0 ? ELFP_GetSymName(Parent) : nullptr;
  return sName != nullptr ? _ELF_GetFileNameCached(_ELF_DecodePath(sName)) : QString();
}

QString ELF_GetFuncSrcFilePath(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  const CSrcLoc Loc = ELF_GetFuncSrcLoc(Handle);
  if (Loc.IsValid()) return g_SymDb.FilePaths.value(Loc.FileNo);
  const ELF_SYM_HANDLE Parent = ELFP_GetSymParent(Handle);
  const char* sName = Parent != 0 ? ELFP_GetSymName(Parent) : nullptr;
  return sName != nullptr ? _ELF_DecodePath(sName) : QString();
}

ELF_FUNC_SRC_RANGE ELF_GetFuncSrcRange(ELF_SYM_HANDLE Handle) {
  QMutexLocker Lock(&ELF_Mutex());
  ELF_FUNC_SRC_RANGE Result;
  if (!ELF_IsFunc(Handle)) return Result;
  const CAddrRange R = ELF_GetFuncAddrRange(Handle);
  CSrcLoc First = ELF_GetSymDeclSrcLoc(Handle);
  if (!First.IsValid()) {
    First = ELF_HasSrcLoc(R.Start) ? ELF_GetSrcLoc(R.Start)
                                   : ELF_GetSrcLoc(ELF_GetNextLineAddr(R.Start));
  }
  if (!First.IsValid()) return Result;
  const U64 P1 = ELF_GetPrevLineAddr(_RangeEnd(R));
  const U64 P2 = ELF_GetPrevLineAddr(P1);
  const U64 Last = ELF_GetSrcLoc(P1).Line >= ELF_GetSrcLoc(P2).Line ? P1 : P2;
  Result.First = First;
  if (Last == ELF_NO_ADDR) {
    Result.Last = First;
  } else {
    const CSrcLoc l = ELF_GetSrcLoc(Last);
    // Takes the file of First even if the last row names another, so both ends of the range lie in
    // one file.
    Result.Last = CSrcLoc(First.FileNo, l.Line, l.Column, l.Status);
  }
  return Result;
}
