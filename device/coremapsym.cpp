// The program's mapping symbols (the ELF symbols that mark code and data stretches, as the
// plug-in names them): the table, the per-byte cache and the code-or-data decision.
#include <algorithm>
#include <cstring>

#include <QByteArray>
#include <elf.h>

#include "core/coreif.h"
#include "device/coreanalyze.h"
#include "device/coremod_priv.h"
#include "device/corequery_priv.h"
#include "elf/elfp.h"

namespace Core {

namespace {

// The stretch of the last mapping symbol this thread found and where it holds: a walk over
// consecutive addresses searches once per symbol.
struct MAP_MEMO {
  U64 Generation; // of the table it was found in (CORE_MAP_STATE::Generation)
  U64 Lo, Hi;     // the addresses [Lo, Hi) the symbol covers
  I64 Index;      // its list index
};
thread_local MAP_MEMO _Memo = {0, 0, 0, -1};

char _acMapSymText[64]; // the shared buffer of GetMappingSymbolText

// The symbol lies in an executable section, or in none.
bool _InCodeSection(const ELF_FILE* pFile, U32 Sym) {
  const I64 Sect = ELFP_GetElfSymSectionIndex(pFile, Sym);
  if (Sect == SHN_UNDEF || Sect >= SHN_LORESERVE) return true;
  return Sect > 0 && (ELFP_GetSectionFlags(pFile, (U32)Sect) & SHF_EXECINSTR) != 0;
}

// The plug-in's prefix of mapping-symbol names, empty when it uses none.
QByteArray _MapSymPrefix() {
  const CORE_PLUGIN_API& API = _State().API;
  char acPrefix[8] = "";
  if (API.pfMapSymPrefix == nullptr || API.pfMapSymCheck == nullptr ||
      API.pfMapSymPrefix(acPrefix, sizeof(acPrefix)) == 0) {
    return QByteArray();
  }
  return QByteArray(acPrefix, (int)strnlen(acPrefix, sizeof(acPrefix)));
}

void _CollectSymbols(const ELF_FILE* pFile, const QByteArray& Prefix) {
  CORE_MAP_STATE& m = _MapState();
  const CORE_PLUGIN_API& API = _State().API;
  const U32 NumSyms = ELFP_GetNumElfSyms(pFile);
  for (U32 i = 0; i < NumSyms; i++) {
    const char* sName = ELFP_GetElfSymName(pFile, i);
    if (sName == nullptr || ELFP_GetElfSymType(pFile, i) != STT_NOTYPE ||
        ELFP_GetElfSymBind(pFile, i) != STB_LOCAL || !_InCodeSection(pFile, i) ||
        strncmp(sName, Prefix.constData(), (size_t)Prefix.size()) != 0) {
      continue;
    }
    U8 Kind = 0;
    char acText[64];
    if (API.pfMapSymCheck(sName, &Kind, acText, sizeof(acText)) != 0) continue;
    const U64 Addr = ELFP_GetElfSymAddrByIndex(pFile, i);
    acText[sizeof(acText) - 1] = 0;
    if (Addr != ~0ULL) m.aSym.push_back({Addr, i, Kind, sName, acText});
  }
  std::stable_sort(m.aSym.begin(), m.aSym.end(),
                   [](const CORE_MAP_SYM& a, const CORE_MAP_SYM& b) { return a.Addr < b.Addr; });
  m.aSym.shrink_to_fit(); // a large program has them by the ten thousand, kept while it is open
  m.aSymToList.assign(NumSyms, -1);
  for (size_t i = 0; i < m.aSym.size(); i++)
    m.aSymToList[m.aSym[i].SymIndex] = (I64)i;
}

// The loadable segments of the program.
void _CollectSegments(const ELF_FILE* pFile) {
  CORE_MAP_STATE& m = _MapState();
  for (U32 i = 0; i < ELFP_GetNumSegments(pFile); i++) {
    const U64 Size = ELFP_GetSegmentMemSize(pFile, i);
    if (ELFP_GetSegmentType(pFile, i) != PT_LOAD || Size == 0) continue;
    CORE_MAP_SEG Seg = {ELFP_GetSegmentVAddr(pFile, i), Size};
    if (Seg.Addr + Size < Seg.Addr) continue;
    m.ImageEnd = std::max(m.ImageEnd, Seg.Addr + Size);
    m.aSeg.push_back(std::move(Seg));
  }
}

CORE_MAP_SEG* _FindSegment(U64 Addr) {
  for (CORE_MAP_SEG& s : _MapState().aSeg) {
    if (Addr >= s.Addr && Addr - s.Addr < s.Size) return &s;
  }
  return nullptr;
}

// Index of the code section of the program holding the (not relocated) address, -1.
I32 _FindCodeSection(U64 Addr) {
  CORE_MAP_STATE& m = _MapState();
  const ELF_FILE* p = m.pFile;
  return ELFP_FindRangeIndex(Addr, nullptr, true, (I32)p->NumCodeSections, p->paCodeSections,
                             &m.SectionPos);
}

// The list index covering the (not relocated) address within its code section, -1.
// Sets [*pLo, *pHi) to the addresses of the section that the symbol found covers.
I64 _SearchMappingSymbol(U64 Addr, U64* pLo, U64* pHi) {
  const CORE_MAP_STATE& m = _MapState();
  const I32 Sect = _FindCodeSection(Addr);
  if (Sect < 0) return -1;
  auto It = std::upper_bound(m.aSym.begin(), m.aSym.end(), Addr,
                             [](U64 a, const CORE_MAP_SYM& s) { return a < s.Addr; });
  if (It == m.aSym.begin()) return -1;
  const U64 Next = It != m.aSym.end() ? It->Addr : ~0ULL;
  --It;
  // A symbol of an earlier section does not cover the stretch before this section's first.
  const ELF_SECT_RANGE& r = m.pFile->paCodeSections[Sect];
  if (It->Addr < r.SectAddr) return -1;
  *pLo = It->Addr;
  *pHi = std::min(Next, r.SectAddr + r.SectSize);
  return It - m.aSym.begin();
}

I32 _SetProgramFile(const ELF_FILE* pFile) {
  _LoadMappingSymbols(pFile);
  return 0;
}

I64 _FindMappingSymbolService(U64 Addr) {
  return FindMappingSymbolUnrelocated(ELFP_UnrelocateAddr(Addr, 0));
}

I32 _GetMappingSymbol(I64 Index, U8* pKind, U64* pStart) {
  const CORE_MAP_STATE& m = _MapState();
  if (Index < 0 || (U64)Index >= m.aSym.size()) return -1;
  if (pKind) *pKind = m.aSym[(size_t)Index].Kind != 0 ? 1 : 0;
  if (pStart) *pStart = ELFP_RelocateAddr(m.aSym[(size_t)Index].Addr, 1, 0);
  return 0;
}

// The text of table entry Index for the core interface's callers.
I32 _GetMappingSymbolTextService(I64 Index, char* sText, U32 Capacity) {
  const CORE_MAP_SYM* pSym = GetMapSym(Index);
  if (pSym == nullptr) return -1;
  qstrncpy(sText, pSym->Text.c_str(), Capacity);
  return 0;
}

} // namespace

CORE_MAP_STATE& _MapState() {
  static CORE_MAP_STATE State = {};
  return State;
}

void _FreeMappingSymbols() {
  CORE_MAP_STATE& m = _MapState();
  m.Generation++;
  m.pFile = nullptr;
  m.aSym = {};
  m.aSymToList = {};
  m.aSeg = {};
  m.ImageEnd = 0;
  m.ByteOrder = 0;
  m.SectionPos = 0;
  m.DataRangePos = 0;
}

void _LoadMappingSymbols(const ELF_FILE* pFile) {
  _FreeMappingSymbols();
  CORE_MAP_STATE& m = _MapState();
  m.InstAlignment = std::max<U32>(Info.InstAlignment, 1);
  m.SPRegIdx = Info.SPRegIdx;
  m.PCRegIdx = Info.PCRegIdx;
  if (pFile == nullptr) return;
  m.pFile = pFile;
  _CollectSegments(pFile);
  const CORE_PLUGIN_API& API = _State().API;
  U32 ByteOrder = 0;
  U8 aHeader[ELFP_HEADER32_SIZE];
  if (API.pfProgInfo != nullptr && ELFP_GetHeader32(pFile, aHeader) &&
      API.pfProgInfo(CORE_PROG_INFO_BYTE_ORDER, aHeader, nullptr, &ByteOrder) == 0) {
    m.ByteOrder = ByteOrder;
  }
  const QByteArray Prefix = _MapSymPrefix();
  if (!Prefix.isEmpty()) _CollectSymbols(pFile, Prefix);
}

I64 FindMappingSymbolUnrelocated(U64 Addr) {
  U64 End = 0;
  return _FindMappingSymbolRun(Addr, &End);
}

I64 _FindMappingSymbolRun(U64 Addr, U64* pEnd) {
  const CORE_MAP_STATE& m = _MapState();
  *pEnd = Addr + 1;
  if (m.pFile == nullptr || m.aSym.empty()) return -1;
  if (_Memo.Generation == m.Generation && Addr >= _Memo.Lo && Addr < _Memo.Hi) {
    *pEnd = _Memo.Hi;
    return _Memo.Index;
  }
  const CORE_MAP_SEG* pSeg = _FindSegment(Addr);
  if (pSeg == nullptr) return -1;
  U64 Lo = 0, Hi = 0;
  const I64 Found = _SearchMappingSymbol(Addr, &Lo, &Hi);
  if (Found >= 0) {
    _Memo = {m.Generation, std::max(Lo, pSeg->Addr), std::min(Hi, pSeg->Addr + pSeg->Size), Found};
    *pEnd = _Memo.Hi;
  }
  return Found;
}

const CORE_MAP_SYM* GetMapSym(I64 Index) {
  const CORE_MAP_STATE& m = _MapState();
  return Index >= 0 && (U64)Index < m.aSym.size() ? &m.aSym[(size_t)Index] : nullptr;
}

U64 NextMapSymOrImageEnd(U64 Addr) {
  const CORE_MAP_STATE& m = _MapState();
  auto It = std::upper_bound(m.aSym.begin(), m.aSym.end(), Addr,
                             [](U64 a, const CORE_MAP_SYM& s) { return a < s.Addr; });
  return It != m.aSym.end() ? It->Addr : m.ImageEnd;
}

U64 CodeSectionEnd(U64 Addr) {
  const CORE_MAP_STATE& m = _MapState();
  const I32 Sect = m.pFile ? _FindCodeSection(Addr) : -1;
  if (Sect < 0) return 0;
  const ELF_SECT_RANGE& r = m.pFile->paCodeSections[Sect];
  return r.SectAddr + r.SectSize;
}

bool _IsDataAddrImpl(U64 Addr) {
  CORE_MAP_STATE& m = _MapState();
  const ELF_FILE* p = m.pFile;
  if (p == nullptr) return false;
  const U64 a = ELFP_UnrelocateAddr(Addr, 0);
  if (_FindCodeSection(a) >= 0) {
    const CORE_MAP_SYM* pSym = GetMapSym(FindMappingSymbolUnrelocated(a));
    return pSym != nullptr && pSym->Kind != 0;
  }
  return ELFP_FindRangeIndex(a, nullptr, true, (I32)p->NumDataSections, p->paDataSections,
                             &m.DataRangePos) >= 0;
}

// The run of a (not relocated) address inside code section Sect: its mapping symbol's stretch;
// the section when the program has no mapping symbols; else the address alone. A run ends
// before the next code section, whose search may answer otherwise.
bool _CodeSectionRun(I32 Sect, U64 Addr, U64* pLast) {
  const CORE_MAP_STATE& m = _MapState();
  const ELF_FILE* p = m.pFile;
  U64 End = Addr + 1;
  const I64 Index = _FindMappingSymbolRun(Addr, &End);
  const ELF_SECT_RANGE& r = p->paCodeSections[Sect];
  if (m.aSym.empty()) End = r.SectAddr + r.SectSize;
  if ((U32)Sect + 1 < p->NumCodeSections) {
    const U64 Next = p->paCodeSections[Sect + 1].SectAddr;
    End = Next > Addr ? std::min(End, Next) : Addr + 1;
  }
  *pLast = End - 1;
  const CORE_MAP_SYM* pSym = GetMapSym(Index);
  return pSym != nullptr && pSym->Kind != 0;
}

bool _IsDataAddrRunImpl(U64 Addr, U64* pLast) {
  CORE_MAP_STATE& m = _MapState();
  *pLast = Addr;
  if (m.pFile == nullptr) {
    *pLast = ~0ull;
    return false;
  }
  // A relocation rule may begin or end inside a run of program-file addresses.
  if (ELFP_GetNumSymRelocs() != 0) return _IsDataAddrImpl(Addr);
  const I32 Sect = _FindCodeSection(Addr);
  return Sect >= 0 ? _CodeSectionRun(Sect, Addr, pLast) : _IsDataAddrImpl(Addr);
}

I32 GetMappingSymbolText(U32 SymIndex, const char** psText) {
  const CORE_MAP_STATE& m = _MapState();
  const CORE_PLUGIN_API& API = _State().API;
  _acMapSymText[0] = 0;
  if (psText) *psText = _acMapSymText;
  if (m.pFile == nullptr || API.pfMapSymCheck == nullptr) return -256;
  const char* sName = ELFP_GetElfSymName(m.pFile, SymIndex);
  U8 Kind = 0;
  if (sName == nullptr ||
      API.pfMapSymCheck(sName, &Kind, _acMapSymText, sizeof(_acMapSymText)) != 0) {
    _acMapSymText[0] = 0;
    return -256;
  }
  _acMapSymText[sizeof(_acMapSymText) - 1] = 0;
  return 1;
}

void _InstallMapSymServices(SERVICES* p) {
  p->pfSetProgramFile = _SetProgramFile;
  p->pfFindMappingSymbol = _FindMappingSymbolService;
  p->pfGetMappingSymbol = _GetMappingSymbol;
  p->pfIsDataAddr = _IsDataAddrImpl;
  p->pfIsDataAddrRun = _IsDataAddrRunImpl;
  p->pfGetMappingSymbolText = _GetMappingSymbolTextService;
}

} // namespace Core
