// ELF parser, post-open address tables of the current file: program segments with host pointers
// into the image, code and data sections sorted by address and searched from a cached index,
// the end of the highest symbol; and the questions answered from them.

#include <algorithm>
#include <cstdlib>

#include "elf/elfp.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"

namespace {

// The current file when its tables may be read; null otherwise.
ELF_FILE* _TableFile() {
  ELF_FILE* pFile = ELFP_GetCurFile();
  return _ELFP_IsKnown(pFile) ? pFile : nullptr;
}

// True when [Addr, Addr + Size) lies in [Base, Base + Len), without wrapping.
bool _Inside(U64 Addr, U64 Size, U64 Base, U64 Len) {
  return Addr >= Base && Addr - Base <= Len && Size <= Len - (Addr - Base);
}

// Fills one record from program header i, the lead gap taken off a loadable segment.
void _FillSegInfo(const ELF_FILE* pFile, U32 i, ELF_SEG_INFO* p) {
  U64 VAddr = ELFP_GetSegmentVAddr(pFile, i), PAddr = ELFP_GetSegmentPAddr(pFile, i);
  if (VAddr == ~0ull || PAddr == ~0ull) return;
  p->VAddr = VAddr;
  p->PAddr = PAddr;
  p->SegFileSize = ELFP_GetSegmentFileSize(pFile, i);
  p->SegMemSize = ELFP_GetSegmentMemSize(pFile, i);
  p->SegFlags = ELFP_GetSegmentFlags(i);
  p->SegType = ELFP_GetSegmentType(pFile, i);
  U64 Gap = _ELFP_GetSegmentLeadGap(pFile, i);
  if (Gap == 0 || p->SegFileSize < Gap) return;
  p->VAddr += Gap;
  p->PAddr += Gap;
  p->SegFileSize -= Gap;
  p->SegMemSize = p->SegMemSize > Gap ? p->SegMemSize - Gap : 0;
  p->LeadGap = Gap;
}

void _BuildSegmentTable(ELF_FILE* pFile) {
  U32 n = ELFP_GetSegmentCount(pFile);
  free(pFile->paSegInfos);
  pFile->paSegInfos = nullptr;
  pFile->NumSegInfos = 0;
  pFile->ImageSegCache = 0;
  pFile->pImageSegBytes = nullptr;
  if (n == 0) return;
  pFile->paSegInfos = (ELF_SEG_INFO*)calloc(n, sizeof(ELF_SEG_INFO));
  if (pFile->paSegInfos == nullptr) return;
  pFile->NumSegInfos = n;
  for (U32 i = 0; i < n; ++i)
    _FillSegInfo(pFile, i, &pFile->paSegInfos[i]);
}

bool _IsCodeSection(U32 Flags) {
  return (Flags & SHF_EXECINSTR) != 0;
}

bool _IsDataSection(U32 Flags) {
  return (Flags & SHF_ALLOC) != 0 && (Flags & SHF_EXECINSTR) == 0;
}

// The sections that pass the test, sorted by address, into a new table; false when it cannot
// be allocated.
bool _BuildSectionTable(const ELF_FILE* pFile, bool (*pfTest)(U32), ELF_SECT_RANGE** ppaTable,
                        U32* pNum) {
  U32 NumSects = ELFP_GetNumSections(pFile), n = 0;
  for (U32 i = 0; i < NumSects; ++i)
    n += pfTest(ELFP_GetSectionFlags(pFile, i)) ? 1 : 0;
  ELF_SECT_RANGE* pa = (ELF_SECT_RANGE*)calloc(n > 0 ? n : 1, sizeof(ELF_SECT_RANGE));
  if (pa == nullptr) return false;
  U32 k = 0;
  for (U32 i = 0; i < NumSects; ++i) {
    if (!pfTest(ELFP_GetSectionFlags(pFile, i))) continue;
    pa[k++] = ELF_SECT_RANGE{ELFP_GetSectionAddr(pFile, i), ELFP_GetSectionSize(pFile, i), i};
  }
  std::sort(pa, pa + n, [](const ELF_SECT_RANGE& a, const ELF_SECT_RANGE& b) {
    return a.SectAddr < b.SectAddr;
  });
  *ppaTable = pa;
  *pNum = n;
  return true;
}

I32 _BuildSectionTables(ELF_FILE* pFile) {
  free(pFile->paCodeSections);
  free(pFile->paDataSections);
  pFile->paCodeSections = pFile->paDataSections = nullptr;
  pFile->NumCodeSections = pFile->NumDataSections = 0;
  pFile->CodeSectionCache = pFile->DataSectionCache = 0;
  bool Ok =
      _BuildSectionTable(pFile, _IsCodeSection, &pFile->paCodeSections, &pFile->NumCodeSections) &&
      _BuildSectionTable(pFile, _IsDataSection, &pFile->paDataSections, &pFile->NumDataSections);
  if (Ok) return 0;
  free(pFile->paCodeSections);
  pFile->paCodeSections = nullptr;
  pFile->NumCodeSections = 0;
  return -1;
}

void _CalcSymAddrEnd(ELF_FILE* pFile) {
  U64 End = 0;
  U32 Num = ELFP_GetNumElfSyms(pFile);
  for (U32 i = 0; i < Num; ++i) {
    U64 Handle = ELFP_GetElfSymHandle(pFile, i);
    U64 v = ELFP_GetElfSymValueReloc(Handle);
    if (v == ~0ull) continue;
    U64 z = ELFP_GetSymSize(Handle);
    U64 e = v + z < v ? ~0ull : v + z;
    End = std::max(End, e);
  }
  pFile->SymAddrEnd = End;
}

// The start of the first record from Index on that starts above the address; -1.
U64 _NextStartAbove(const ELF_SECT_RANGE* paTable, U32 Count, I32 Index, U64 Addr) {
  for (U32 i = (U32)Index; i < Count; ++i) {
    if (paTable[i].SectAddr > Addr) return paTable[i].SectAddr;
  }
  return ~0ull;
}

// Index of the first of Count entries of Stride bytes whose first word equals the address,
// else of the last one below it; -1 when every entry lies above.
I64 _FindEntryAtOrBelow(const ELF_FILE* pFile, const U8* pData, U64 Count, U64 Stride, U32 Word,
                        U64 Addr) {
  U64 Lo = 0, Hi = Count; // the first entry at or above the address lies in [Lo, Hi]
  while (Lo < Hi) {
    U64 Mid = Lo + (Hi - Lo) / 2;
    if (_ELFP_LoadValue(pFile, pData + Mid * Stride, Word) < Addr) {
      Lo = Mid + 1;
    } else {
      Hi = Mid;
    }
  }
  if (Lo < Count && _ELFP_LoadValue(pFile, pData + Lo * Stride, Word) == Addr) return (I64)Lo;
  return (I64)Lo - 1;
}

} // namespace

// ---- Building -----------------------------------------------------------------------------------

U64 _ELFP_GetSegmentLeadGap(const ELF_FILE* pFile, U32 Index) {
  U64 VAddr = ELFP_GetSegmentVAddr(pFile, Index);
  U64 FileSize = ELFP_GetSegmentFileSize(pFile, Index);
  if (ELFP_GetSegmentType(pFile, Index) != PT_LOAD || VAddr == ~0ull || FileSize == 0) return 0;
  U64 Lowest = ~0ull;
  U32 NumSects = ELFP_GetNumSections(pFile);
  for (U32 i = 0; i < NumSects; ++i) {
    U64 Addr = ELFP_GetSectionAddr(pFile, i), Size = ELFP_GetSectionSize(pFile, i);
    if ((ELFP_GetSectionFlags(pFile, i) & SHF_ALLOC) == 0 || Size == 0) continue;
    if (_Inside(Addr, Size, VAddr, FileSize)) Lowest = std::min(Lowest, Addr);
  }
  return Lowest == ~0ull ? 0 : Lowest - VAddr;
}

I32 _ELFP_BuildPostOpenTables(ELF_FILE* pFile) {
  if (!_ELFP_IsFileOpen(pFile)) return -1;
  _BuildSegmentTable(pFile);
  I32 Result = _BuildSectionTables(pFile);
  _CalcSymAddrEnd(pFile);
  return Result;
}

// ---- Searches -----------------------------------------------------------------------------------

I32 ELFP_FindRangeIndex(U64 Addr, U64* pOffset, bool MustContain, I32 Count,
                        const ELF_SECT_RANGE* paTable, I32* pCache) {
  if (Count <= 0 || paTable == nullptr || pCache == nullptr) return -1;
  I32 c = *pCache;
  bool Cached = c >= 0 && c < Count;
  if (!Cached) c = *pCache = 0;
  U64 b = Cached ? paTable[c].SectAddr : ~0ull;
  I32 r;
  if (Cached && Addr == b) {
    r = c;
  } else if (Addr > b || !Cached) {
    I32 i = c;
    while (i < Count && paTable[i].SectAddr < Addr)
      ++i;
    r = (i < Count && paTable[i].SectAddr == Addr) ? i : i - 1;
  } else {
    r = c;
    while (r >= 0 && paTable[r].SectAddr > Addr)
      --r;
    if (r < 0) return -1;
  }
  *pCache = r >= 0 ? r : 0;
  if (r < 0 || r >= Count) return -1;
  const ELF_SECT_RANGE* p = &paTable[r];
  if (MustContain && Addr - p->SectAddr >= p->SectSize) return -1;
  if (pOffset != nullptr) *pOffset = Addr - p->SectAddr;
  return r;
}

U64 ELFP_GetNextSectionAddr(U64 Addr, U64* pOffset) {
  ELF_FILE* pFile = _TableFile();
  if (pFile == nullptr) return ~0ull;
  I32 i = ELFP_FindRangeIndex(Addr, pOffset, false, (I32)pFile->NumCodeSections,
                              pFile->paCodeSections, &pFile->CodeSectionCache);
  U64 a = i < 0 ? ~0ull : _NextStartAbove(pFile->paCodeSections, pFile->NumCodeSections, i, Addr);
  I32 j = ELFP_FindRangeIndex(Addr, pOffset, false, (I32)pFile->NumDataSections,
                              pFile->paDataSections, &pFile->DataSectionCache);
  U64 r = j < 0 ? ~0ull : _NextStartAbove(pFile->paDataSections, pFile->NumDataSections, j, Addr);
  return std::min(a, r);
}

namespace {

// Whether the file bytes of a segment record before Index share an address with Index's.
bool _OverlapsEarlierSegment(const ELF_FILE* pFile, U32 Index) {
  const ELF_SEG_INFO* p = &pFile->paSegInfos[Index];
  for (U32 i = 0; i < Index; ++i) {
    const ELF_SEG_INFO* q = &pFile->paSegInfos[i];
    if (q->SegFileSize == 0) continue;
    if ((p->VAddr >= q->VAddr && p->VAddr - q->VAddr < q->SegFileSize) ||
        (q->VAddr >= p->VAddr && q->VAddr - p->VAddr < p->SegFileSize)) {
      return true;
    }
  }
  return false;
}

} // namespace

// The disassembly asks for the bytes of one instruction after another, nearly all in the same
// segment: the segment that answered last answers again without the search and the segment
// read, where no record before it could hold any of its addresses (the first record that holds
// a range is the one that answers).
const U8* ELFP_GetImageBytes(U64 Start, U64 End) {
  ELF_FILE* pFile = _TableFile();
  if (pFile == nullptr || pFile->NumSegInfos == 0 || Start >= End) return nullptr;
  U64 a = ELFP_UnrelocateAddr(Start, 1);
  U64 n = End - Start;
  if (pFile->ImageSegCache != 0) {
    const ELF_SEG_INFO* p = &pFile->paSegInfos[pFile->ImageSegCache - 1];
    if (_Inside(a, n, p->VAddr, p->SegFileSize)) return pFile->pImageSegBytes + (a - p->VAddr);
  }
  for (U32 i = 0; i < pFile->NumSegInfos; ++i) {
    const ELF_SEG_INFO* p = &pFile->paSegInfos[i];
    if (!_Inside(a, n, p->VAddr, p->SegFileSize)) continue;
    const U8* pData = ELFP_GetSegmentData(pFile, i); // read on first use, kept until the close
    if (pData == nullptr) return nullptr;
    if (!_OverlapsEarlierSegment(pFile, i)) {
      pFile->ImageSegCache = i + 1;
      pFile->pImageSegBytes = pData + p->LeadGap;
    }
    return pData + p->LeadGap + (a - p->VAddr);
  }
  return nullptr;
}

// ---- Relocation entries -------------------------------------------------------------------------

I32 ELFP_FindRelocEntryAt(U64 Addr, I32* pRelocSect, U32* pEntry) {
  ELF_FILE* pFile = _TableFile();
  if (pFile == nullptr) return -1;
  I32 i = ELFP_FindRangeIndex(Addr, nullptr, true, (I32)pFile->NumCodeSections,
                              pFile->paCodeSections, &pFile->CodeSectionCache);
  if (i < 0 || !_ELFP_IsFileOpen(pFile)) return -1;
  I32 r = ELFP_FindRelocSection(pFile, pFile->paCodeSections[i].SectIndex);
  if (r < 0) return -1;
  U64 Size = ELFP_GetSectionSize(pFile, (U32)r), Stride = ELFP_GetSectionEntSize(pFile, (U32)r);
  const U8* pData = ELFP_GetSectionData(pFile, (U32)r);
  U32 Word = ELFP_GetFileClass(pFile) == ELFCLASS64 ? 8 : 4;
  // An entry must hold its offset word, and every entry must lie in the section's bytes.
  if (Size == 0 || Stride < Word || pData == nullptr) return -1;
  U64 Count = Size / Stride;
  I64 e = _FindEntryAtOrBelow(pFile, pData, Count, Stride, Word, Addr);
  if (e < 0 || (U64)e >= Count || (U64)e > 0xFFFFFFFFull) return -1;
  if (pRelocSect != nullptr) *pRelocSect = r;
  if (pEntry != nullptr) *pEntry = (U32)e;
  return 0;
}

namespace {

// The combined symbol index of a relocation entry's symbol: its index in the symbol table that
// the relocation section names; -1.
I64 _RelocSymIndex(const ELF_FILE* pFile, I32 RelocSect, U32 SymIndex) {
  const Elf64_Shdr* p = _ELFP_GetSectionHdr(pFile, (U32)RelocSect);
  if (p == nullptr) return -1;
  for (U32 t = 0; t < pFile->NumSymtabs; ++t) {
    const ELF_SYMTAB* pTab = &pFile->paSymtabs[t];
    if (pTab->SectIndex != p->sh_link) continue;
    return SymIndex < pTab->NumSyms ? (I64)pTab->FirstSym + SymIndex : -1;
  }
  return -1;
}

} // namespace

I32 ELFP_GetRelocTargetAtAddr(U64 Addr, U64 Value, const char** psName, U64* pSymValue) {
  I32 RelocSect;
  U32 Entry;
  if (ELFP_FindRelocEntryAt(Addr, &RelocSect, &Entry) < 0) return -1;
  const ELF_FILE* pFile = ELFP_GetCurFile();
  ELF_RELOC Reloc;
  if (!_ELFP_IsFileOpen(pFile) || ELFP_GetRelocEntry(pFile, RelocSect, Entry, &Reloc) < 0 ||
      Reloc.Offset != Addr) {
    return -1;
  }
  I64 Sym = _RelocSymIndex(pFile, RelocSect, Reloc.SymIndex);
  U64 Handle = Sym >= 0 ? ELFP_GetElfSymHandle(pFile, (U32)Sym) : 0;
  if (Handle == 0) return -1;
  U64 c = ELFP_GetElfSymValueReloc(Handle);
  U32 Kind = ELFP_GetSymKind(Handle);
  bool IsFunc = Kind == STT_FUNC || Kind == STT_LOPROC;
  auto Align = [&](U64 v) { return v == ~0ull ? v : _ELFP_AlignDown(pFile, v); };
  if (IsFunc ? Align(Value) != Align(c) : Value != c) return -1;
  const char* sName = ELFP_GetSymDemangledName(Handle);
  if (sName == nullptr || sName[0] == '\0') return -1;
  if (psName != nullptr) *psName = sName;
  if (pSymValue != nullptr) *pSymValue = c;
  return (I32)Sym;
}
