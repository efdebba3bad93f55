// ELF parser, symbols: symbol queries and handles, the symbol indexes built during the open
// (sorted by address, inferred sizes, one function per address, source-file symbols) and the
// choice of the preferred symbol at an address.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"

namespace {

// Looks up ELF symbols by index, address and handle, and builds the sorted pointer lists that the
// address searches bisect. _ELFP_BuildSymIndexes sorts the symbols by address, fills in missing
// object and function sizes, then picks one function per address and lists the source-file
// symbols; each step relies on the ones before it. The lists hold pointers into paSyms, and
// results are mostly given as an index into that table, with -1 for nothing found. The size and
// file steps write into the symbol records themselves, so later queries see the changed values.
// The last part serves the DWARF symbol lists, whose stored keys are turned into handles.
const U64 MAX_INFERRED_SIZE = 10000000;
// An object's end is sought only among this many following entries of the sorted list.
const I32 OBJECT_END_LOOKAHEAD = 9;
const U32 MAX_CANDIDATES = 128;
// A symbol type has four bits, 0 to 15, so 16 cannot clash with a real one.
const I32 TYPE_ANY = 16;
const U8 STT_THUMB_FUNC = 13; // processor-specific function type of Thumb code
const U32 INDEX_CHUNK_SIZE = 1000000;

enum KEEP_FUNC { KEEP_SKIP = 0, KEEP_APPEND = 1, KEEP_REPLACE = 2 };

U8 _Type(const Elf64_Sym* p) {
  return ELF64_ST_TYPE(p->st_info);
}

bool _IsFuncType(U8 Type) {
  return Type == STT_FUNC || Type == STT_THUMB_FUNC;
}

U32 _IndexOf(const ELF_FILE* pFile, const Elf64_Sym* p) {
  // Valid only for a pointer into paSyms; the entries of the sorted lists are such pointers.
  return (U32)(p - pFile->paSyms);
}

U64 _SymAddrAt(const ELF_FILE* pFile, I64 Pos) {
  // Pos is not checked here, so callers must stay within 0 to NumElfSyms - 1.
  return _ELFP_GetElfSymAddr(pFile, pFile->papSymsByAddr[Pos]);
}

// ---- Searches
// ------------------------------------------------------------------------------------

typedef U64 SYM_KEY_FUNC(const ELF_FILE* pFile, const Elf64_Sym* p);

U64 _RawValue(const ELF_FILE*, const Elf64_Sym* p) {
  return p->st_value;
}

// Bisection over an index ascending by key: an entry equal to the key, else the last entry
// below it; -1 when every entry lies above.
I64 _Bisect(const ELF_FILE* pFile, Elf64_Sym* const* papSyms, U32 Num, U64 Key,
            SYM_KEY_FUNC* pfKey) {
  I64 Lo = 0;
  I64 Hi = (I64)Num - 1;
  // Floor remembers the last entry seen below the key. For the keys 10, 20, 20, 40 and a search
  // for 30, the middles are positions 1, 2 and 3, and position 2 is returned. Among equal keys
  // whichever entry the bisection meets first is returned, so a caller that needs them all must
  // look both ways. An empty list gives -1.
  I64 Floor = -1;
  while (Lo <= Hi) {
    I64 Mid = Lo + (Hi - Lo) / 2;
    U64 v = pfKey(pFile, papSyms[Mid]);
    if (Key == v) return Mid;
    if (Key < v) {
      Hi = Mid - 1;
    } else {
      Floor = Mid;
      Lo = Mid + 1;
    }
  }
  return Floor;
}

// ---- Building the indexes -----------------------------------------------------------------------

// Sorts the positions paPos[0 .. Num) of the symbols by their addresses paAddr[position],
// stably, a byte of the address per pass (a byte that is the same in every address takes no
// pass); paBuf holds Num more positions. Returns the array that holds the result. Linear in the
// number of symbols, where a comparison sort of a large table is not.
U32* _RadixSort(const U64* paAddr, U32* paPos, U32* paBuf, U32 Num) {
  // Or ^ And has a bit set where at least two addresses differ. 0x08000100 and 0x08000204 give
  // 0x304, so only the two lowest bytes need a pass.
  U64 Or = 0, And = ~0ull;
  for (U32 i = 0; i < Num; ++i)
    Or |= paAddr[i], And &= paAddr[i];
  for (U32 Shift = 0; Shift < 64; Shift += 8) {
    if ((((Or ^ And) >> Shift) & 0xFF) == 0) continue; // every address has this byte
    // Counts are stored one place up, so that after the running sum aStart[d] is the first slot
    // for byte value d. With three addresses of byte 0 and two of byte 1, aStart[1] is 3 and
    // aStart[2] is 5.
    U32 aStart[257] = {};
    for (U32 i = 0; i < Num; ++i)
      aStart[((paAddr[paPos[i]] >> Shift) & 0xFF) + 1]++;
    for (U32 d = 1; d < 257; ++d)
      aStart[d] += aStart[d - 1];
    // Taking the positions in their present order keeps each pass stable. The sort depends on it:
    // a pass over a higher byte must not undo the order made by the lower ones.
    for (U32 i = 0; i < Num; ++i)
      paBuf[aStart[(paAddr[paPos[i]] >> Shift) & 0xFF]++] = paPos[i];
    // Source and target change roles after a pass, so the result may end up in either array and
    // the caller must use the returned pointer.
    std::swap(paPos, paBuf);
  }
  return paPos;
}

bool _SortSymsByAddr(ELF_FILE* pFile) {
  U32 Num = pFile->NumElfSyms;
  pFile->papSymsByAddr = (Elf64_Sym**)_ELFP_Alloc(pFile, (U64)Num * sizeof(Elf64_Sym*));
  if (pFile->papSymsByAddr == nullptr) return false;
  // Sorted by address, computed once per symbol; equal addresses keep table order, so that
  // results do not depend on the sort.
  U64* paAddr = (U64*)calloc((U64)Num * (sizeof(U64) + 2 * sizeof(U32)) + 1, 1);
  if (paAddr == nullptr) return false;
  // One block holds Num addresses, then Num positions, then Num positions of sort buffer. The
  // 8-byte values come first, which keeps them aligned, and the extra byte keeps the request above
  // zero for an empty table.
  U32* paPos = (U32*)(paAddr + Num);
  for (U32 i = 0; i < Num; ++i) {
    paAddr[i] = _ELFP_GetElfSymAddr(pFile, &pFile->paSyms[i]);
    paPos[i] = i;
  }
  const U32* paSorted = _RadixSort(paAddr, paPos, paPos + Num, Num);
  for (U32 i = 0; i < Num; ++i)
    pFile->papSymsByAddr[i] = &pFile->paSyms[paSorted[i]];
  free(paAddr);
  return true;
}

// Address and clipped size of the symbol's section; false when it names no section with size.
bool _SymSection(const ELF_FILE* pFile, const Elf64_Sym* p, U64* pAddr, U64* pSize) {
  // Both outputs are written even when the result is false; _InferFuncSize relies on that and
  // ignores the result.
  I64 Sect = ELFP_GetElfSymSectionIndex(pFile, _IndexOf(pFile, p));
  *pAddr = Sect < 0 ? ~0ull : ELFP_GetSectionAddr(pFile, (U32)Sect);
  *pSize = Sect < 0 ? 0 : ELFP_GetSectionSize(pFile, (U32)Sect);
  return *pAddr != ~0ull && *pSize != 0;
}

// A size above the sanity limit is reported and becomes 0.
U64 _CheckedSize(U64 Size, U64 Addr) {
  if (Size > MAX_INFERRED_SIZE) _ELFP_ReportSizeCheckFailed(&Size, Addr);
  return Size;
}

U64 _FindObjectEnd(const ELF_FILE* pFile, I64 j, U64 Own) {
  I64 Last = std::min<I64>(j + OBJECT_END_LOOKAHEAD, (I64)pFile->NumElfSyms - 1);
  for (I64 k = j + 1; k <= Last; ++k) {
    U64 a = _SymAddrAt(pFile, k);
    // Symbols at the same address are aliases and say nothing about the end. If no higher address
    // turns up in the window, Own is returned and the size stays 0.
    if (a > Own) return a;
  }
  return Own;
}

void _InferObjectSizes(ELF_FILE* pFile) {
  for (I64 j = 0; j < (I64)pFile->NumElfSyms; ++j) {
    Elf64_Sym* p = pFile->papSymsByAddr[j];
    if (_Type(p) != STT_OBJECT || p->st_size != 0) continue;
    U64 A = 0, Z = 0;
    if (!_SymSection(pFile, p, &A, &Z)) continue;
    U64 Own = _ELFP_GetElfSymAddr(pFile, p);
    // The next symbol or the section end counts, whichever comes first. An object at 0x2000 with
    // the next symbol at 0x2010 and a section end at 0x2008 gets size 8.
    U64 E = std::min(_FindObjectEnd(pFile, j, Own), A + Z);
    p->st_size = _CheckedSize(E > Own ? E - Own : 0, Own);
  }
}

// First later symbol above D: of a function type, or of any type; -1 when there is none.
U64 _FindNextAddr(const ELF_FILE* pFile, I64 j, U64 D, bool FuncsOnly) {
  for (I64 k = j + 1; k < (I64)pFile->NumElfSyms; ++k) {
    const Elf64_Sym* p = pFile->papSymsByAddr[k];
    if (FuncsOnly && !_IsFuncType(_Type(p))) continue;
    U64 a = _ELFP_GetElfSymAddr(pFile, p);
    if (a > D) return a;
  }
  return ~0ull;
}

// Size of a function symbol at D from the next function or its section's end. False when
// neither is known: the pass ends there.
bool _InferFuncSize(ELF_FILE* pFile, I64 j, Elf64_Sym* p, U64 D) {
  U64 A = 0, Z = 0;
  _SymSection(pFile, p, &A, &Z);
  // Without a section A is ~0 and Z is 0, so S is ~0 and is not taken as an end.
  U64 S = A + Z;
  U64 F = _FindNextAddr(pFile, j, D, true);
  // An absolute symbol belongs to no section that could bound it, so a following symbol of any
  // type will do.
  if (F == ~0ull && p->st_shndx == SHN_ABS) F = _FindNextAddr(pFile, j, D, false);
  if (F == ~0ull) {
    if (Z == 0 || S == ~0ull) return false;
    F = S;
  }
  // A section end below the next function wins. A function at 0x1000 with the next one at 0x1040
  // and a section end at 0x1030 gets 0x30 bytes.
  U64 End = (Z != 0 && S < F) ? S : F;
  p->st_size = _CheckedSize(End - D, D);
  return true;
}

void _InferFuncSizes(ELF_FILE* pFile) {
  for (I64 j = 0; j < (I64)pFile->NumElfSyms; ++j) {
    Elf64_Sym* p = pFile->papSymsByAddr[j];
    if (!_IsFuncType(_Type(p)) || p->st_size != 0) continue;
    U64 D = _ELFP_GetElfSymAddr(pFile, p);
    if (D == 0 || D == ~0ull) continue;
    // At this point no function has a known address above D, so the pass gives up only functions
    // that share D.
    if (!_InferFuncSize(pFile, j, p, D)) return;
  }
}

bool _HasPlainName(const ELF_FILE* pFile, const Elf64_Sym* p) {
  const char* s = ELFP_GetElfSymName(pFile, _IndexOf(pFile, p));
  // Names beginning with '$' include the mapping symbols of ARM code ($a, $t, $d), which mark code
  // and data areas and not functions.
  return s != nullptr && s[0] != 0 && s[0] != '?' && s[0] != '$';
}

KEEP_FUNC _KeepFuncSym(const ELF_FILE* pFile, const Elf64_Sym* s, const Elf64_Sym* pPrev) {
  if (!_IsFuncType(_Type(s)) || _ELFP_GetElfSymAddr(pFile, s) == ~0ull) return KEEP_SKIP;
  if (!_HasPlainName(pFile, s)) return KEEP_SKIP;
  if (pPrev == nullptr || _ELFP_GetElfSymAddr(pFile, s) != _ELFP_GetElfSymAddr(pFile, pPrev))
    return KEEP_APPEND;
  // At one address the larger symbol wins: after an alias of 0x10 bytes, one of 0x40 bytes
  // replaces it. This is why sizes must be inferred before the index is built. With equal sizes
  // the lower table position wins.
  if (_ELFP_GetElfSymSizeClipped(s) > _ELFP_GetElfSymSizeClipped(pPrev)) return KEEP_REPLACE;
  return s < pPrev ? KEEP_REPLACE : KEEP_SKIP;
}

// Copies a temporary pointer list into an arena array; false (after message 72) on failure.
bool _CopyIndex(ELF_FILE* pFile, CHUNKBUF* pBuf, Elf64_Sym*** ppaOut, U32* pNum) {
  U64 Num = (U64)pBuf->NumItems;
  Elf64_Sym** pa = (Elf64_Sym**)_ELFP_Alloc(pFile, Num * sizeof(Elf64_Sym*));
  bool Ok = pa != nullptr && CHUNKBUF_Read(pBuf, 0, Num, pa) == Num;
  // The temporary list is freed here on success and on failure, so callers must not free it again.
  // The outputs are set only on success.
  CHUNKBUF_Free(pBuf);
  if (!Ok) {
    _ELFP_ReportError(ELFP_MSG_OUT_OF_MEMORY);
    return false;
  }
  *ppaOut = pa;
  *pNum = (U32)Num;
  return true;
}

void _BuildFuncSymIndex(ELF_FILE* pFile) {
  CHUNKBUF Buf;
  CHUNKBUF_Init(&Buf, INDEX_CHUNK_SIZE, sizeof(Elf64_Sym*), nullptr);
  const Elf64_Sym* pPrev = nullptr;
  bool Ok = true;
  for (U32 j = 0; j < pFile->NumElfSyms && Ok; ++j) {
    Elf64_Sym* s = pFile->papSymsByAddr[j];
    KEEP_FUNC Keep = _KeepFuncSym(pFile, s, pPrev);
    if (Keep == KEEP_SKIP) continue;
    // pPrev is the last entry of the list, so replacing it means removing the tail and appending.
    // The list thus keeps ascending addresses with one entry for each, as the bisection in
    // _ELFP_FindFuncSymPos needs.
    if (Keep == KEEP_REPLACE) CHUNKBUF_Remove(&Buf, (U64)Buf.NumItems - 1, 1);
    Ok = CHUNKBUF_Append(&Buf, &s) == 0;
    pPrev = s;
  }
  if (!Ok) {
    CHUNKBUF_Free(&Buf);
    // Running out of memory is reported but does not fail the build; the index is just not set.
    _ELFP_ReportError(ELFP_MSG_OUT_OF_MEMORY);
    return;
  }
  _CopyIndex(pFile, &Buf, &pFile->papFuncSyms, &pFile->NumFuncSyms);
}

void _BuildFileSymIndex(ELF_FILE* pFile) {
  CHUNKBUF Buf;
  CHUNKBUF_Init(&Buf, INDEX_CHUNK_SIZE, sizeof(Elf64_Sym*), nullptr);
  bool Ok = true;
  for (U32 i = 0; i < pFile->NumElfSyms && Ok; ++i) {
    Elf64_Sym* s = &pFile->paSyms[i];
    if (_Type(s) != STT_FILE) continue;
    // The value of a file symbol is replaced by its own table index, which _ELFP_FindFileSymPos
    // uses as key. The table is walked upwards, so the list ascends by that key. The address sort
    // reads st_value as an address and therefore has to run first.
    s->st_value = i;
    Ok = CHUNKBUF_Append(&Buf, &s) == 0;
  }
  if (!Ok) {
    CHUNKBUF_Free(&Buf);
    _ELFP_ReportError(ELFP_MSG_OUT_OF_MEMORY);
    return;
  }
  _CopyIndex(pFile, &Buf, &pFile->papFileSyms, &pFile->NumFileSyms);
}

// ---- Preferred symbol at an address ---------------------------------------------------------

struct CANDIDATES {
  I64 aPos[MAX_CANDIDATES]; // positions in papSymsByAddr, in collection order
  U32 Num;                  // positions held
};

bool _MatchesAddr(const ELF_FILE* pFile, I64 Pos, U64 Addr, bool Align) {
  U64 a = _SymAddrAt(pFile, Pos);
  // With Align both sides are rounded down, so that a function matches whether or not either
  // address carries the Thumb bit.
  return Align ? _ELFP_AlignDown(pFile, a) == _ELFP_AlignDown(pFile, Addr) : a == Addr;
}

void _Collect(const ELF_FILE* pFile, I64 c, U64 Addr, bool Align, CANDIDATES* pCand) {
  pCand->Num = 0;
  // The search may have landed anywhere in a run of equal addresses, so the run is followed
  // downwards first and then upwards from c. For a run at positions 4 to 7 and c = 6 the order is
  // 5, 4, 6, 7. The first suitable candidate wins later, so this order decides between equals.
  for (I64 k = c - 1; k >= 0 && pCand->Num < MAX_CANDIDATES; --k) {
    if (!_MatchesAddr(pFile, k, Addr, Align)) break;
    pCand->aPos[pCand->Num++] = k;
  }
  for (I64 k = c; k < (I64)pFile->NumElfSyms && pCand->Num < MAX_CANDIDATES; ++k) {
    if (!_MatchesAddr(pFile, k, Addr, Align)) break;
    pCand->aPos[pCand->Num++] = k;
  }
}

// For type 0: the first untyped candidate whose name does not begin with '.', '$' or '?'.
I64 _FirstPlainUntyped(const ELF_FILE* pFile, const CANDIDATES& Cand) {
  for (U32 i = 0; i < Cand.Num; ++i) {
    const Elf64_Sym* p = pFile->papSymsByAddr[Cand.aPos[i]];
    if (_Type(p) != STT_NOTYPE) continue;
    const char* s = ELFP_GetElfSymName(pFile, _IndexOf(pFile, p));
    // A symbol without a readable name is accepted too.
    if (s == nullptr || (s[0] != '.' && s[0] != '$' && s[0] != '?')) return _IndexOf(pFile, p);
  }
  return -1;
}

I64 _FirstOfType(const ELF_FILE* pFile, const CANDIDATES& Cand, I32 Type) {
  for (U32 i = 0; i < Cand.Num; ++i) {
    const Elf64_Sym* p = pFile->papSymsByAddr[Cand.aPos[i]];
    if (Type == TYPE_ANY || _Type(p) == Type) return _IndexOf(pFile, p);
  }
  return -1;
}

// The section of the ".symtab_shndx"-type table that belongs to a symbol table; -1.
I32 _FindShndxSection(const ELF_FILE* pFile, U32 TableSect) {
  I32 Known = pFile->SymtabShndxIndex;
  // The section recorded for the file is tried first. sh_link names the symbol table an index
  // table belongs to, which matters when a file has more than one symbol table.
  if (Known >= 0 && pFile->paShdrs[Known].sh_link == TableSect) return Known;
  for (U32 i = 0; i < pFile->NumSections; ++i) {
    const Elf64_Shdr* p = &pFile->paShdrs[i];
    if (p->sh_type == SHT_SYMTAB_SHNDX && p->sh_link == TableSect) return (I32)i;
  }
  return -1;
}

} // namespace

// ---- Symbol queries -----------------------------------------------------------------------------

U32 ELFP_GetNumElfSyms(const ELF_FILE* pFile) {
  return _ELFP_IsFileOpen(pFile) ? pFile->NumElfSyms : 0;
}

U32 _ELFP_GetNumElfSymsRaw(const ELF_FILE* pFile) {
  // Asks only that the file is known, not that it is open. Name and section lookups rest on this
  // count, and the index building uses them while the file is being opened.
  return _ELFP_IsKnown(pFile) ? pFile->NumElfSyms : 0;
}

const Elf64_Sym* ELFP_GetElfSymRecord(const ELF_FILE* pFile, U32 Index) {
  if (Index >= _ELFP_GetNumElfSymsRaw(pFile)) return nullptr;
  return &pFile->paSyms[Index];
}

U8 ELFP_GetElfSymType(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Sym* p = ELFP_GetElfSymRecord(pFile, Index);
  // A bad index gives 0, the same value as STT_NOTYPE.
  return p ? _Type(p) : 0;
}

U8 ELFP_GetElfSymBind(const ELF_FILE* pFile, U32 Index) {
  const Elf64_Sym* p = ELFP_GetElfSymRecord(pFile, Index);
  // A binding has four bits, so 16 cannot be a real one and marks a bad index.
  return p ? ELF64_ST_BIND(p->st_info) : 16;
}

U64 ELFP_GetElfSymAddrByIndex(const ELF_FILE* pFile, U32 Index) {
  return _ELFP_GetElfSymAddr(pFile, ELFP_GetElfSymRecord(pFile, Index));
}

U64 _ELFP_GetElfSymAddr(const ELF_FILE* pFile, const Elf64_Sym* pSym) {
  if (pSym == nullptr) return ~0ull;
  U64 v = pSym->st_value;
  // Only function values are rounded, since the value of a Thumb function carries bit 0 as a mode
  // mark and not as part of the address. ~0 is returned as it is.
  if (v == ~0ull || !_IsFuncType(_Type(pSym))) return v;
  return _ELFP_AlignDown(pFile, v);
}

U64 _ELFP_GetElfSymSizeClipped(const Elf64_Sym* pSym) {
  return pSym ? _ELFP_ClipSize(pSym->st_value, pSym->st_size) : 0;
}

I32 _ELFP_GetElfSymTable(const ELF_FILE* pFile, U32 Index) {
  if (Index >= _ELFP_GetNumElfSymsRaw(pFile)) return -1;
  for (U32 t = 0; t < pFile->NumSymtabs; ++t) {
    const ELF_SYMTAB* p = &pFile->paSymtabs[t];
    // Symbol indexes run on through all tables of the file. With tables of 100 and 50 symbols,
    // index 120 is entry 20 of the second. For an index below FirstSym the unsigned difference
    // wraps, hence the second test.
    if (Index - p->FirstSym < p->NumSyms && Index >= p->FirstSym) return (I32)t;
  }
  return -1;
}

const char* ELFP_GetElfSymName(const ELF_FILE* pFile, U32 Index) {
  I32 t = _ELFP_GetElfSymTable(pFile, Index);
  if (t < 0) return nullptr;
  // Each symbol table has its own string section, so the table must be found before the name
  // offset means anything.
  U32 StrSect = pFile->paSymtabs[t].StrSectIndex;
  const U8* pStr = ELFP_GetSectionData(pFile, StrSect);
  U64 Size = ELFP_GetSectionSize(pFile, StrSect);
  U32 Name = pFile->paSyms[Index].st_name;
  if (pStr == nullptr || Name >= Size) return nullptr;
  const char* s = (const char*)pStr + Name;
  // A name without a terminating zero inside the section is refused, as reading it would run past
  // the data.
  return memchr(s, 0, Size - Name) ? s : nullptr;
}

I64 ELFP_GetElfSymSectionIndex(const ELF_FILE* pFile, U32 Index) {
  I32 t = _ELFP_GetElfSymTable(pFile, Index);
  if (t < 0) return -1;
  U16 Shndx = pFile->paSyms[Index].st_shndx;
  // Reserved values such as SHN_ABS are returned as they stand, so a result need not be the index
  // of an existing section.
  if (Shndx != SHN_XINDEX) return Shndx;
  const ELF_SYMTAB* pTab = &pFile->paSymtabs[t];
  I32 Sect = _FindShndxSection(pFile, pTab->SectIndex);
  if (Sect < 0) return -1;
  // SHN_XINDEX says that the index did not fit into 16 bits and stands in a parallel table of
  // 4-byte words. Symbol 120 in a table that starts at symbol 100 has its word at byte 80.
  U64 Entry = (U64)(Index - pTab->FirstSym) * 4;
  const U8* p = ELFP_GetSectionData(pFile, (U32)Sect);
  if (p == nullptr || ELFP_GetSectionSize(pFile, (U32)Sect) < Entry + 4) return -1;
  U64 v = _ELFP_LoadValue(pFile, p + Entry, 4);
  return v == SHN_XINDEX ? -1 : (I64)v;
}

// ---- Handles ------------------------------------------------------------------------------------

U64 ELFP_GetElfSymHandle(const ELF_FILE* pFile, U32 Index) {
  return _ELFP_IsFileOpen(pFile) ? _ELFP_MakeElfSymHandle(pFile, Index) : 0;
}

U64 _ELFP_MakeElfSymHandle(const ELF_FILE* pFile, U32 Index) {
  I32 Slot = ELFP_GetFileSlot(pFile);
  if (Slot < 0 || Index >= pFile->NumElfSyms) return 0;
  // The tag is at the top, followed by the mark for ELF symbols and the file slot, with the symbol
  // index in the low 32 bits. ELFP_GetElfSymIndex takes the same layout apart, so both must change
  // together. 0 means no handle.
  return (ELF_HANDLE_TAG << ELF_HANDLE_TAG_SHIFT) | ELF_HANDLE_ELF_BIT |
         ((U64)Slot << ELF_HANDLE_SLOT_SHIFT) | Index;
}

I64 ELFP_GetElfSymIndex(U64 Handle) {
  if ((Handle >> ELF_HANDLE_TAG_SHIFT) != ELF_HANDLE_TAG) return -1;
  if ((Handle & ELF_HANDLE_ELF_BIT) == 0 || (Handle & ELF_HANDLE_SLOT2_BIT) != 0) return -1;
  const ELF_FILE* pFile = ELFP_GetSlotFile((I32)((Handle >> ELF_HANDLE_SLOT_SHIFT) & 1));
  if (!_ELFP_IsFileOpen(pFile)) return -1;
  // As a signed number an index above 0x7FFFFFFF turns negative and is refused.
  I32 Index = (I32)(U32)Handle;
  return (Index >= 0 && (U32)Index < pFile->NumElfSyms) ? Index : -1;
}

U8 ELFP_GetSymFileClass(U64 Handle) {
  // The ELF mark is not tested, so other tagged handles get an answer as well.
  if ((Handle >> ELF_HANDLE_TAG_SHIFT) != ELF_HANDLE_TAG || (Handle & ELF_HANDLE_SLOT2_BIT) != 0)
    return 0;
  return ELFP_GetFileClass(ELFP_GetSlotFile((I32)((Handle >> ELF_HANDLE_SLOT_SHIFT) & 1)));
}

// ---- Index positions and searches ---------------------------------------------------------------

I64 _ELFP_SymAtSortedPos(const ELF_FILE* pFile, I64 Pos) {
  U32 Num = _ELFP_GetNumElfSymsRaw(pFile);
  if (Pos < 0 || Pos >= (I64)Num || pFile->papSymsByAddr == nullptr) return -1;
  return _IndexOf(pFile, pFile->papSymsByAddr[Pos]);
}

I64 _ELFP_FuncSymAtPos(const ELF_FILE* pFile, I64 Pos) {
  // A negative position is allowed, so the result of a search can be passed on unchecked.
  if (!_ELFP_IsKnown(pFile) || Pos < 0 || Pos >= (I64)pFile->NumFuncSyms) return -1;
  U32 Index = _IndexOf(pFile, pFile->papFuncSyms[Pos]);
  return Index < pFile->NumElfSyms ? Index : -1;
}

I64 _ELFP_FindSortedPos(const ELF_FILE* pFile, U64 Addr) {
  if (Addr == ~0ull || !_ELFP_IsKnown(pFile) || pFile->papSymsByAddr == nullptr) return -1;
  return _Bisect(pFile, pFile->papSymsByAddr, pFile->NumElfSyms, Addr, _ELFP_GetElfSymAddr);
}

I64 _ELFP_FindFuncSymPos(const ELF_FILE* pFile, U64 Addr) {
  if (Addr == ~0ull || !_ELFP_IsKnown(pFile)) return -1;
  // The keys in the list are rounded down, so the address must be too; otherwise an exact hit
  // could be missed.
  return _Bisect(pFile, pFile->papFuncSyms, pFile->NumFuncSyms, _ELFP_AlignDown(pFile, Addr),
                 _ELFP_GetElfSymAddr);
}

I64 _ELFP_FindFileSymPos(const ELF_FILE* pFile, U64 SymIndex) {
  if (SymIndex == ~0ull || !_ELFP_IsKnown(pFile)) return -1;
  // Gives the last file symbol at or before SymIndex. With file symbols at table indexes 1 and 40,
  // index 57 finds position 1, the one at 40.
  return _Bisect(pFile, pFile->papFileSyms, pFile->NumFileSyms, SymIndex, _RawValue);
}

U32 ELFP_GetNumFuncSyms(const ELF_FILE* pFile) {
  return _ELFP_IsFileOpen(pFile) ? pFile->NumFuncSyms : 0;
}

I64 ELFP_GetFuncSymIndex(const ELF_FILE* pFile, U32 Pos) {
  return _ELFP_IsFileOpen(pFile) ? _ELFP_FuncSymAtPos(pFile, Pos) : -1;
}

I64 ELFP_FindElfSymByAddr(const ELF_FILE* pFile, U64 Addr, bool Exact) {
  if (!_ELFP_IsFileOpen(pFile)) return -1;
  I64 s = _ELFP_FuncSymAtPos(pFile, _ELFP_FindFuncSymPos(pFile, Addr));
  if (s < 0 || !Exact) return s;
  // Without Exact the nearest function at or below Addr is returned, even if Addr lies beyond its
  // size. With Exact the symbol's rounded address must equal Addr as it was given.
  return ELFP_GetElfSymAddrByIndex(pFile, (U32)s) == Addr ? s : -1;
}

I64 ELFP_FindElfSymsAtAddr(const ELF_FILE* pFile, U64 Addr, bool Exact, I32 Type) {
  I64 c = _ELFP_FindSortedPos(pFile, Addr);
  if (c < 0) return -1;
  // The search gives the nearest entry at or below Addr. Without Exact its address takes the place
  // of Addr; with Exact an entry that lies lower fails the match in _Collect and the result is -1.
  if (!Exact) Addr = _SymAddrAt(pFile, c);
  CANDIDATES Cand;
  _Collect(pFile, c, Addr, _IsFuncType((U8)Type), &Cand);
  if (Type == STT_NOTYPE) {
    I64 s = _FirstPlainUntyped(pFile, Cand);
    // If no untyped candidate has a plain name, the search below takes the first untyped one under
    // any name.
    if (s >= 0) return s;
  }
  return _FirstOfType(pFile, Cand, Type);
}

U64 ELFP_GetMaxElfSymSize(I32 Kind) {
  const ELF_FILE* pFile = ELFP_GetCurFile();
  if (!_ELFP_IsFileOpen(pFile)) return 0;
  U64 Max = 0;
  for (U32 i = 0; i < pFile->NumElfSyms; ++i) {
    const Elf64_Sym* p = &pFile->paSyms[i];
    if (_Type(p) == Kind) Max = std::max(Max, _ELFP_GetElfSymSizeClipped(p));
  }
  return Max;
}

I32 _ELFP_BuildSymIndexes(ELF_FILE* pFile) {
  // Only a failed sort fails the build, since every later step but the file list reads the sorted
  // list.
  if (!_SortSymsByAddr(pFile)) return -1;
  _InferObjectSizes(pFile);
  _InferFuncSizes(pFile);
  _BuildFuncSymIndex(pFile);
  _BuildFileSymIndex(pFile);
  return 0;
}

// ---- DWARF symbol lists and helpers
// ---------------------------------------------------------------

namespace {
U32 _ListCount(const ELF_FILE* pFile, const CHUNKBUF ELF_FILE::*pList) {
  return _ELFP_IsFileOpen(pFile) ? (U32)(pFile->*pList).NumItems : 0;
}

U64 _ListItem(const ELF_FILE* pFile, const CHUNKBUF ELF_FILE::*pList, U32 Index) {
  if (Index >= _ListCount(pFile, pList)) return 0;
  // The list stores keys; the file is added here to make a handle that stands on its own. A bad
  // index or a file that is not open gives 0.
  return _ELFP_MakeKeyHandle(pFile, CHUNKBUF_GetU64(&(pFile->*pList), Index));
}
} // namespace

U32 ELFP_GetNumCompileUnits(const ELF_FILE* pFile) {
  return _ListCount(pFile, &ELF_FILE::CompileUnits);
}

U32 ELFP_GetNumGlobalVars(const ELF_FILE* pFile) {
  return _ListCount(pFile, &ELF_FILE::GlobalVars);
}

U32 ELFP_GetNumTypes(const ELF_FILE* pFile) {
  return _ListCount(pFile, &ELF_FILE::Types);
}

U32 ELFP_GetNumNamespaces(const ELF_FILE* pFile) {
  return _ListCount(pFile, &ELF_FILE::Namespaces);
}

U32 ELFP_GetNumFuncs(const ELF_FILE* pFile) {
  return _ListCount(pFile, &ELF_FILE::Funcs);
}

U32 ELFP_GetNumInlineFuncs(const ELF_FILE* pFile) {
  return _ListCount(pFile, &ELF_FILE::InlineFuncs);
}

U64 ELFP_GetCompileUnit(const ELF_FILE* pFile, U32 Index) {
  return _ListItem(pFile, &ELF_FILE::CompileUnits, Index);
}

U64 ELFP_GetGlobalVar(const ELF_FILE* pFile, U32 Index) {
  return _ListItem(pFile, &ELF_FILE::GlobalVars, Index);
}

U64 ELFP_GetType(const ELF_FILE* pFile, U32 Index) {
  return _ListItem(pFile, &ELF_FILE::Types, Index);
}

U64 ELFP_GetNamespace(const ELF_FILE* pFile, U32 Index) {
  return _ListItem(pFile, &ELF_FILE::Namespaces, Index);
}

U64 ELFP_GetFunc(const ELF_FILE* pFile, U32 Index) {
  return _ListItem(pFile, &ELF_FILE::Funcs, Index);
}

U64 ELFP_GetInlineFunc(const ELF_FILE* pFile, U32 Index) {
  return _ListItem(pFile, &ELF_FILE::InlineFuncs, Index);
}

U32 ELFP_GetNumLocals(U64 Handle) {
  DWARF_DIE* pDie = ELFP_GetDie(Handle);
  if (pDie == nullptr) return 0;
  // The info belongs to the file that owns the DIE, which is found from the DIE itself and not
  // taken from the current file.
  ELF_DIE_INFO* pInfo = ELFP_GetDieInfo(_ELFP_FileOfDie(pDie), ELFP_GetDieKey(pDie));
  return ELFP_DieListSize(pInfo, &ELF_DIE_EXTRA::pLocals);
}

U64 ELFP_GetEntryFunc() {
  ELF_FILE* pFile = ELFP_GetProgramFile();
  return _ELFP_IsFileOpen(pFile) ? ELFP_GetMainFuncHandle(pFile) : 0;
}

bool ELFP_IsBuiltinFileName(const char* sName) {
  if (sName == nullptr) return false;
  size_t Len = strlen(sName);
  for (const char* sPattern : {"<built-in>", "<stdin>"}) {
    size_t n = strlen(sPattern);
    // Only the end of the name is compared, so a directory in front does no harm:
    // "/src/<built-in>" has 15 characters, and its last 10 match.
    if (Len >= n && strcmp(sName + Len - n, sPattern) == 0) return true;
  }
  return false;
}
