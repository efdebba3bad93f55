// ELF parser, symbol relocation: the parser-wide rule list, the mappings between link-time and
// target addresses, and the queries that apply them.

#include <cstdlib>
#include <cstring>

#include "elf/dwarf/dwarf_frame.h"
#include "elf/elfp.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"

namespace {

// Keeps an ordered list of rules, each a link-time address range with an offset, and uses it to
// move addresses between link time and target. ELFP_AddRelocation fills the list,
// _ELFP_ResolveRelocations parses the range texts again, and both mappings walk the rules in order
// and take the first that fits. Queries that receive a target address take it back to link time,
// ask the parser, and relocate the addresses in the answer. The list is global and shared by all
// files; ~0 stands for "no address" and passes through both mappings unchanged.
ELF_SYM_RELOC* _paSymRelocs; // the rules in the order they were added (heap)
U32 _NumSymRelocs;           // rules in use
U32 _SymRelocCapacity;       // slots allocated

const U32 RANGE_TEXT_MAX = 64;             // characters of a range text that a rule keeps
const U64 ALL_END = 0xFFFFFFFFFFFFFFFEull; // end of the range "*"

// a + d when that does not wrap; false otherwise.
bool _AddOffset(U64 a, I64 d, U64* pOut) {
  if (d > 0 && a > ~0ull - (U64)d) return false;
  // The amount to subtract is formed in unsigned arithmetic, so even INT64_MIN is handled. With a
  // = 0x10 and d = -0x20 the test 0x10 < 0x20 refuses the sum.
  if (d <= 0 && a < (U64)0 - (U64)d) return false;
  *pOut = a + (U64)d;
  return true;
}

// Before and After choose which ends of the range count. (1, 0) tests Start <= a < End, for the
// address of a byte; (0, 1) tests Start < a <= End, for an exclusive end address. With the range
// 0x1000-0x2000, a = 0x2000 fails the first form and passes the second, since 0x1FFF < 0x2000.
bool _Applies(const ELF_SYM_RELOC* p, U64 a, U8 Before, U8 After) {
  return p->StartAddr < a + Before && a - After < p->EndAddr;
}

bool _Active() {
  return _NumSymRelocs != 0;
}

U64 _RelocIfActive(U64 Addr, U8 Before, U8 After) {
  return _Active() ? ELFP_RelocateAddr(Addr, Before, After) : Addr;
}

// The first address range of the symbol; false without one or when it starts at -1.
bool _SymRange(I32 Sym, U64* pStart, U64* pEnd) {
  U64 aRange[2] = {~0ull, ~0ull};
  U64 Handle = ELFP_GetElfSymHandle(ELFP_GetCurFile(), (U32)Sym);
  // The array starts as ~0, so a call that reports a range without storing one is refused too.
  if (ELFP_GetSymAddrRanges(Handle, 1, aRange) <= 0 || aRange[0] == ~0ull) return false;
  *pStart = aRange[0];
  *pEnd = aRange[1];
  return true;
}

// Grows the list for one more rule; false (the list unchanged) when it cannot.
bool _MakeRoom() {
  // One slot stays spare: with 4 slots the list already grows to 8 when the fourth rule is added.
  if (_NumSymRelocs + 1 < _SymRelocCapacity) return true;
  U32 Capacity = _SymRelocCapacity == 0 ? 4 : _SymRelocCapacity * 2;
  void* p = realloc(_paSymRelocs, (size_t)Capacity * sizeof(ELF_SYM_RELOC));
  if (p == nullptr) return false;
  _paSymRelocs = (ELF_SYM_RELOC*)p;
  _SymRelocCapacity = Capacity;
  return true;
}

// The FDE of the program file at a position; null.
const DWARF_FDE* _ProgramFde(U32 Index) {
  const ELF_FILE* pFile = ELFP_GetProgramFile();
  if (!_ELFP_IsKnown(pFile) || pFile->paFdes == nullptr || Index >= pFile->NumFdes) return nullptr;
  return (const DWARF_FDE*)pFile->paFdes[Index];
}

} // namespace

// ---- The rule list ------------------------------------------------------------------------------

I32 ELFP_AddRelocation(const char* sRange, I64 Offset) {
  ELF_SYM_RELOC Rule = {};
  if (sRange != nullptr) strncpy(Rule.acRange, sRange, RANGE_TEXT_MAX);
  Rule.AddrOffset = Offset;
  // Without a text the range stays 0 to 0. Such a rule matches nothing, because no unsigned
  // address is below an end of 0.
  if (Rule.acRange[0] != '\0') ELFP_ParseRelocRange(Rule.acRange, &Rule.StartAddr, &Rule.EndAddr);
  if (_MakeRoom()) _paSymRelocs[_NumSymRelocs++] = Rule;
  return 0;
}

void ELFP_ClearRelocations() {
  free(_paSymRelocs);
  _paSymRelocs = nullptr;
  _NumSymRelocs = 0;
  _SymRelocCapacity = 0;
}

U32 ELFP_GetNumSymRelocs() {
  return _NumSymRelocs;
}

// The pointer goes stale when a later rule makes realloc move the list, and when the list is
// cleared.
const ELF_SYM_RELOC* _ELFP_GetSymReloc(U32 Index) {
  return Index < _NumSymRelocs ? &_paSymRelocs[Index] : nullptr;
}

void _ELFP_ResolveRelocations() {
  for (U32 i = 0; i < _NumSymRelocs; ++i) {
    ELF_SYM_RELOC* p = &_paSymRelocs[i];
    // A name that was not found when its rule was added gets another lookup here. A failed name
    // lookup writes nothing, so a numeric range, whose text was cut at the dash, keeps its values
    // unless the remaining text names a section or symbol.
    if (p->acRange[0] != '\0') ELFP_ParseRelocRange(p->acRange, &p->StartAddr, &p->EndAddr);
  }
}

I32 ELFP_ParseRelocRange(char* sText, U64* pStart, U64* pEnd) {
  if (sText == nullptr || pStart == nullptr || pEnd == nullptr) return -1;
  if (strcmp(sText, "*") == 0) {
    *pStart = 0;
    *pEnd = ALL_END;
    return 0;
  }
  // A text with a dash is read as two numbers and is not looked up as a name. The dash is
  // overwritten in the caller's buffer: "0x1000-0x2000" leaves "0x1000" there. Base 0 accepts
  // decimal, 0x and leading-zero octal numbers.
  char* pDash = strchr(sText, '-');
  if (pDash != nullptr) {
    *pDash = '\0';
    *pStart = strtoull(sText, nullptr, 0);
    *pEnd = strtoull(pDash + 1, nullptr, 0);
    return (*pStart == 0 && *pEnd == 0) ? -1 : 0;
  }
  const ELF_FILE* pFile = ELFP_GetCurFile();
  // A section takes precedence over a symbol of the same name.
  I32 Sect = _ELFP_FindSectionByName(sText);
  if (Sect >= 0) {
    *pStart = ELFP_GetSectionAddr(pFile, (U32)Sect);
    *pEnd = *pStart + ELFP_GetSectionSize(pFile, (U32)Sect);
    return 0;
  }
  I32 Sym = _ELFP_FindElfSymByName(sText);
  if (Sym < 0) return -1;
  return _SymRange(Sym, pStart, pEnd) ? 0 : -1;
}

I32 _ELFP_FindSectionByName(const char* sText) {
  return ELFP_FindSection(ELFP_GetCurFile(), sText);
}

I32 _ELFP_FindElfSymByName(const char* sText) {
  const ELF_FILE* pFile = ELFP_GetCurFile();
  if (sText == nullptr) return -1;
  U32 Num = ELFP_GetNumElfSyms(pFile);
  for (U32 i = 0; i < Num; ++i) {
    const char* s = ELFP_GetSymDemangledName(ELFP_GetElfSymHandle(pFile, i));
    if (s != nullptr && strcmp(s, sText) == 0) return (I32)i;
  }
  return -1;
}

// ---- Mappings -----------------------------------------------------------------------------------

U64 ELFP_RelocateAddr(U64 Addr, U8 Before, U8 After) {
  if (Addr == ~0ull) return Addr;
  for (U32 i = 0; i < _NumSymRelocs; ++i) {
    const ELF_SYM_RELOC* p = &_paSymRelocs[i];
    U64 Out;
    // A rule whose sum would wrap is passed over, and a later rule can still apply. Without a
    // fitting rule the address comes back as it was.
    if (_Applies(p, Addr, Before, After) && _AddOffset(Addr, p->AddrOffset, &Out)) return Out;
  }
  return Addr;
}

// The range test runs on the link-time address t - offset, so that a negative offset larger
// than a rule's start does not wrap the test.
U64 ELFP_UnrelocateAddr(U64 Addr, U8 After) {
  if (Addr == ~0ull) return Addr;
  for (U32 i = 0; i < _NumSymRelocs; ++i) {
    const ELF_SYM_RELOC* p = &_paSymRelocs[i];
    U64 Link;
    // INT64_MIN has no positive counterpart, so its negation must not be computed. For the range
    // 0x1000-0x2000 with offset 0x80000000, the target address 0x80001234 gives 0x1234, which lies
    // in the range and is returned.
    if (p->AddrOffset == INT64_MIN || !_AddOffset(Addr, -p->AddrOffset, &Link)) continue;
    if (_Applies(p, Link, 1, After)) return Link;
  }
  return Addr;
}

ELF_SYM_LOC* ELFP_RelocateLoc(ELF_SYM_LOC* pOut, const ELF_SYM_LOC* pIn) {
  *pOut = *pIn;
  // Entries past the second are copied but not relocated, whatever NumPieces says.
  U32 n = pOut->NumPieces < 2 ? pOut->NumPieces : 2;
  for (U32 i = 0; i < n; ++i) {
    ELF_LOC_PIECE* p = &pOut->aPieces[i];
    p->Addr = ELFP_RelocateAddr(p->Addr, 1, 0);
    p->SubAddr = ELFP_RelocateAddr(p->SubAddr, 1, 0);
  }
  return pOut;
}

// ---- Relocating queries -------------------------------------------------------------------------

U64 ELFP_GetSectionRelocAddr(const ELF_FILE* pFile, U32 Index) {
  return _RelocIfActive(_ELFP_GetSectionAddrChecked(pFile, Index), 1, 0);
}

U64 ELFP_GetElfSymValueReloc(U64 Handle) {
  return _RelocIfActive(ELFP_GetElfSymValue(Handle), 1, 0);
}

I64 ELFP_FindElfSymsAtAddrReloc(const ELF_FILE* pFile, U64 Addr, bool Exact, I32 Type) {
  U64 Link = ELFP_UnrelocateAddr(Addr, 0);
  if (!_ELFP_IsFileOpen(pFile)) return -1;
  return ELFP_FindElfSymsAtAddr(pFile, Link, Exact, Type);
}

I64 ELFP_GetBestElfSymAtAddr(U64 Addr, bool Exact, I32 Type) {
  const ELF_FILE* pFile = ELFP_GetProgramFile();
  if (_Active()) return ELFP_FindElfSymsAtAddrReloc(pFile, Addr, Exact, Type);
  if (!_ELFP_IsFileOpen(pFile)) return -1;
  return ELFP_FindElfSymsAtAddr(pFile, Addr, Exact, Type);
}

void ELFP_GetSymLocReloc(ELF_SYM_LOC* pLoc, U64 Handle, U64 Pc) {
  ELF_SYM_LOC Loc = {};
  U64 Link = ELFP_UnrelocateAddr(Pc, 0);
  // A handle without the tag skips the query, and the caller receives the zeroed location with no
  // pieces.
  if ((Handle >> ELF_HANDLE_TAG_SHIFT) == ELF_HANDLE_TAG) ELFP_GetSymLoc(&Loc, Handle, Link);
  ELFP_RelocateLoc(pLoc, &Loc);
}

U32 ELFP_GetFrameRegRulesReloc(const ELF_FILE* pFile, U64 Pc, U32 Count, ELF_SYM_LOC* paLocs) {
  const U64 Link = ELFP_UnrelocateAddr(Pc, 0);
  if (!_ELFP_IsFileOpen(pFile)) return 0;
  const U32 n = ELFP_GetRegRulesAtPC(pFile, Link, Count, paLocs);
  for (U32 i = 0; i < n; ++i) {
    // The copy keeps source and destination apart, since the result goes back into the same array
    // entry.
    const ELF_SYM_LOC Loc = paLocs[i];
    ELFP_RelocateLoc(&paLocs[i], &Loc);
  }
  return n;
}

U32 ELFP_GetFrameRegRules(U64 Pc, U32 Count, ELF_SYM_LOC* paLocs) {
  const ELF_FILE* pFile = ELFP_GetProgramFile();
  if (_Active()) return ELFP_GetFrameRegRulesReloc(pFile, Pc, Count, paLocs);
  if (!_ELFP_IsFileOpen(pFile)) return 0;
  return ELFP_GetRegRulesAtPC(pFile, Pc, Count, paLocs);
}

I32 ELFP_GetSymAddrRangesReloc(U64 Handle, I32 Max, U64* paRanges) {
  if (Max <= 0 || paRanges == nullptr) return 0;
  memset(paRanges, 0, (size_t)Max * 2 * sizeof(U64));
  I32 n = ELFP_GetSymAddrRanges(Handle, Max, paRanges);
  // The second bound keeps the loop inside paRanges should the reported count exceed Max.
  for (I32 i = 0; i < n && i < Max; ++i) {
    U64 Start = paRanges[2 * i], End = paRanges[2 * i + 1];
    U64 NewStart = ELFP_RelocateAddr(Start, 1, 0);
    U64 NewEnd = ELFP_RelocateAddr(End, 1, 0);
    // A pair is replaced only when both ends move, so no range is left with just one end
    // relocated.
    if (NewStart == Start || NewEnd == End) continue;
    paRanges[2 * i] = NewStart;
    paRanges[2 * i + 1] = NewEnd;
  }
  return n;
}

U64 ELFP_GetFdeStart(U32 Index) {
  const DWARF_FDE* p = _ProgramFde(Index);
  return _RelocIfActive(p ? p->InitialLocation : ~0ull, 1, 0);
}

U64 ELFP_GetFdeEnd(U32 Index) {
  const DWARF_FDE* p = _ProgramFde(Index);
  // The end is exclusive, so it is tested as (0, 1). An FDE from 0x1F00 with length 0x100 ends at
  // 0x2000 and still belongs to a rule for 0x1000-0x2000.
  return _RelocIfActive(p ? p->InitialLocation + p->AddressRange : ~0ull, 0, 1);
}
