// ELF parser: symbol handles, the DIE index with its side records, DIE look-ups and
// navigation, and the per-handle readers.

#include "elf/elfp_handle.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "core/util.h"
#include "elf/dwarf/dwarf.h"
#include "elf/elfp_die.h"
#include "elf/elfp_priv.h"

namespace {

const U32 NO_KIND = 0xFFFF;     // kind of an invalid handle, or of a DIE without library handle
const U64 TABLE_MIN = 1024;     // slots of an empty DIE table at least
const U64 TABLE_BYTES_PER = 8;  // bytes of the debug sections per slot of a new table
const U64 PROBE_RUN_MAX = 1024; // slots a new key may pass over before the table grows
const U32 SLOT_TAG_SHIFT = 48;  // a slot key's tag bits; below them its position + 1
const U64 SLOT_POS_MASK = (1ull << SLOT_TAG_SHIFT) - 1;
const U32 DIE_REF_OWNED_BIT = 1u << 31; // a slot's DIE reference: an entry of OwnedDies

// What a handle names once it passed the checks.
struct HANDLE_REF {
  ELF_FILE* pFile; // the file of its slot
  DWARF_DIE* pDie; // the registered DIE (DIE handles)
  U32 Index;       // the symbol index (ELF symbol handles)
  bool IsElf;      // an ELF symbol handle
  U64 Tag;         // the DIE's tag as its slot keeps it (at most 0xFFFF)
};

// ---- The DIE table ------------------------------------------------------------------------------

// The index position of a key; false when it lies outside the index. An offset outside its own
// section has no position, so that the two sections never share one.
bool _Position(const ELF_FILE* pFile, U64 Key, U64* pPos) {
  U64 Offset = Key & ELF_DIE_KEY_OFFSET_MASK;
  bool IsInfo = (Key & ELF_DIE_KEY_INFO_BIT) != 0;
  if (Offset >= (IsInfo ? pFile->DebugInfoSize : pFile->DebugTypesSize)) return false;
  *pPos = IsInfo ? Offset : Offset + pFile->DebugInfoSize;
  return *pPos < pFile->DebugIndexSize && *pPos < SLOT_POS_MASK;
}

// The home slot of a key in a table of that capacity: keys map to slots in their order, the
// whole index below the capacity (Key >> Shift, with the smallest Shift that does it: some 4 to
// 8 bytes of the sections per slot at first). A walk through a unit meets its DIEs in position
// order and so touches the table in one run; DIEs of a usual size (12 bytes on average) rarely
// share a home.
U64 _HomeIn(U64 Capacity, U64 IndexSize, U64 Key) {
  const U32 Bits = IndexSize != 0 ? 64 - (U32)__builtin_clzll(IndexSize) : 0;
  const U32 CapacityBits = (U32)__builtin_ctzll(Capacity);
  return Key >> (Bits > CapacityBits ? Bits - CapacityBits : 0);
}

U64 _Home(const ELFP_DIE_TABLE* pTable, U64 IndexSize, U64 Key) {
  return _HomeIn(pTable->Capacity, IndexSize, Key);
}

bool _TableInit(ELFP_DIE_TABLE* pTable, U64 Capacity, U64 IndexSize) {
  pTable->paSlots = (ELFP_DIE_SLOT*)calloc(Capacity, sizeof(ELFP_DIE_SLOT));
  pTable->Capacity = pTable->paSlots != nullptr ? Capacity : 0;
  pTable->NumEntries = 0;
  // A probe reads a slot before it takes it: on a fresh page that read maps the shared zero
  // page and the write after it faults again. The pages of the homes (and of a run past the
  // last) are given their frames here in one step instead (best effort); the slots above them
  // are reached only by runs past the end, and their pages stay unused until then.
  U64 Used = _HomeIn(Capacity, IndexSize, IndexSize) + 1 + PROBE_RUN_MAX;
  if (Used > Capacity) Used = Capacity;
  if (pTable->paSlots != nullptr)
    OSUTIL_PopulateForWrite(pTable->paSlots, Used * sizeof(ELFP_DIE_SLOT));
  return pTable->paSlots != nullptr;
}

// The slot of Key, or the free slot where it belongs, from its home on; the table always has a
// free slot. *pDistance, when given, counts the slots passed over.
ELFP_DIE_SLOT* _Probe(const ELFP_DIE_TABLE* pTable, U64 IndexSize, U64 Key,
                      U64* pDistance = nullptr) {
  const U64 Mask = pTable->Capacity - 1;
  const U64 Home = _Home(pTable, IndexSize, Key) & Mask;
  for (U64 i = Home;; i = (i + 1) & Mask) {
    ELFP_DIE_SLOT* pSlot = &pTable->paSlots[i];
    if ((pSlot->Key & SLOT_POS_MASK) == Key || pSlot->Key == 0) {
      if (pDistance != nullptr) *pDistance = (i - Home) & Mask;
      return pSlot;
    }
  }
}

bool _TableGrow(ELFP_DIE_TABLE* pTable, U64 IndexSize) {
  ELFP_DIE_TABLE Old = *pTable;
  if (!_TableInit(pTable, Old.Capacity * 2, IndexSize)) {
    *pTable = Old;
    return false;
  }
  for (U64 i = 0; i < Old.Capacity; ++i) {
    if (Old.paSlots[i].Key != 0)
      *_Probe(pTable, IndexSize, Old.paSlots[i].Key & SLOT_POS_MASK) = Old.paSlots[i];
  }
  pTable->NumEntries = Old.NumEntries;
  free(Old.paSlots);
  return true;
}

// The slot of a key's position when it is in use; null when it is not, or for a key outside
// the index.
ELFP_DIE_SLOT* _FindSlot(const ELF_FILE* pFile, U64 Key) {
  U64 Pos = 0;
  if (!_ELFP_IsKnown(pFile) || !_Position(pFile, Key, &Pos) || pFile->Dies.paSlots == nullptr) {
    return nullptr;
  }
  ELFP_DIE_SLOT* pSlot = _Probe(&pFile->Dies, pFile->DebugIndexSize, Pos + 1);
  return pSlot->Key != 0 ? pSlot : nullptr;
}

// The slot of a key's position, taken into use; null for a key outside the index or when the
// table cannot grow.
ELFP_DIE_SLOT* _MakeSlot(ELF_FILE* pFile, U64 Key) {
  U64 Pos = 0;
  ELFP_DIE_TABLE* pTable = &pFile->Dies;
  if (!_ELFP_IsKnown(pFile) || !_Position(pFile, Key, &Pos) || pTable->paSlots == nullptr) {
    return nullptr;
  }
  U64 Distance = 0;
  ELFP_DIE_SLOT* pSlot = _Probe(pTable, pFile->DebugIndexSize, Pos + 1, &Distance);
  if (pSlot->Key != 0) return pSlot;
  // A fuller table, or a long run of DIEs denser than the slots (a damaged or odd file): more
  // slots, and so fewer bytes per slot, down to a slot of its own for every position.
  while ((pTable->NumEntries + 1) * 4 > pTable->Capacity * 3 ||
         (Distance > PROBE_RUN_MAX && pTable->Capacity <= pFile->DebugIndexSize)) {
    if (!_TableGrow(pTable, pFile->DebugIndexSize)) {
      if ((pTable->NumEntries + 1) * 4 > pTable->Capacity * 3) return nullptr;
      break;
    }
    pSlot = _Probe(pTable, pFile->DebugIndexSize, Pos + 1, &Distance);
  }
  pSlot->Key = Pos + 1;
  ++pTable->NumEntries;
  return pSlot;
}

// The registered DIE of a slot; null before.
DWARF_DIE* _SlotDie(const ELF_FILE* pFile, const ELFP_DIE_SLOT* pSlot) {
  const U32 Ref = pSlot->DieRef;
  if (Ref == 0) return nullptr;
  if (Ref & DIE_REF_OWNED_BIT)
    return (DWARF_DIE*)(uintptr_t)pFile->Dies.OwnedDies.paItems[Ref & ~DIE_REF_OWNED_BIT];
  return (DWARF_DIE*)_dwarf_arena_at(&pFile->Arena, Ref);
}

// The side record of a slot; null before.
ELF_DIE_INFO* _SlotInfo(const ELF_FILE* pFile, const ELFP_DIE_SLOT* pSlot) {
  return pSlot->InfoRef != 0 ? (ELF_DIE_INFO*)_dwarf_arena_at(&pFile->Arena, pSlot->InfoRef)
                             : nullptr;
}

// The reference a slot keeps for a DIE: into the file's arena where it lies there, else an entry
// of OwnedDies (the close frees the heap's DIEs of that list); 0 when the list is full.
U32 _DieRef(ELF_FILE* pFile, DWARF_DIE* pDie) {
  if (pDie->InArena) {
    const U32 Ref = _dwarf_arena_ref(&pFile->Arena, pDie);
    if (Ref != 0) return Ref;
  }
  VEC_U64& Owned = pFile->Dies.OwnedDies;
  if (Owned.NumItems >= DIE_REF_OWNED_BIT - 1) return 0;
  const U64 Index = Owned.NumItems;
  VEC_PushU64(&Owned, (U64)(uintptr_t)pDie);
  return Owned.NumItems > Index ? DIE_REF_OWNED_BIT | (U32)Index : 0;
}

U64 _SectionSize(const ELF_FILE* pFile, I32 SectId) {
  I32 Index = ELFP_FindSection(pFile, ELFP_GetDebugSectionName(SectId));
  return Index < 0 ? 0 : ELFP_GetSectionSize(pFile, (U32)Index);
}

ELF_FILE* _FileOf(const DWARF_DIE* pDie) {
  return _ELFP_FileOfDie(pDie);
}

U8 _IsInfo(const DWARF_DIE* pDie) {
  return _ELFP_DieIsInfo(pDie);
}

bool _IsRegistered(const DWARF_DIE* pDie) {
  ELF_FILE* pFile = _FileOf(pDie);
  return pFile != nullptr && _ELFP_GetIndexedDie(pFile, ELFP_GetDieKey(pDie)) == pDie;
}

U64 _Tag(const DWARF_DIE* pDie) {
  return _ELFP_DieTag(pDie);
}

// Links a definition to the declaration that its DW_AT_specification names.
void _LinkSpecOf(ELF_FILE* pFile, DWARF_DIE* pDie) {
  DWARF_ATTR* pAttr = _dwarf_attr_lookup(pDie, DW_AT_specification);
  U32 DeclOffset = 0;
  if (pAttr != nullptr && dwarf_global_formref(pAttr, &DeclOffset) == DWARF_RES_OK) {
    _ELFP_LinkSpecification(pFile, DeclOffset, pDie->Offset, _IsInfo(pDie));
  }
  free(pAttr);
}

// ---- Handles ------------------------------------------------------------------------------------

// Runs the checks of a handle: tag, reserved slot bit, an open file in the slot, then a
// registered DIE or a symbol index below the symbol count.
bool _Resolve(ELF_SYM_HANDLE Handle, HANDLE_REF* pRef) {
  if (Handle == 0 || (Handle >> ELF_HANDLE_TAG_SHIFT) != ELF_HANDLE_TAG) return false;
  if (Handle & ELF_HANDLE_SLOT2_BIT) return false;
  ELF_FILE* pFile = ELFP_GetSlotFile((I32)((Handle >> ELF_HANDLE_SLOT_SHIFT) & 1));
  if (!_ELFP_IsFileOpen(pFile)) return false;
  *pRef = HANDLE_REF{pFile, nullptr, 0, (Handle & ELF_HANDLE_ELF_BIT) != 0, 0};
  if (pRef->IsElf) {
    I32 Index = (I32)(U32)Handle;
    pRef->Index = (U32)Index;
    return Index >= 0 && (U32)Index < pFile->NumElfSyms;
  }
  const ELFP_DIE_SLOT* pSlot = _FindSlot(pFile, Handle & ELF_DIE_KEY_MASK);
  if (pSlot == nullptr || pSlot->DieRef == 0) return false;
  pRef->pDie = _SlotDie(pFile, pSlot);
  pRef->Tag = pSlot->Key >> SLOT_TAG_SHIFT;
  return true;
}

U64 _SlotBits(const ELF_FILE* pFile) {
  I32 Slot = ELFP_GetFileSlot(pFile);
  return (ELF_HANDLE_TAG << ELF_HANDLE_TAG_SHIFT) | ((U64)Slot << ELF_HANDLE_SLOT_SHIFT);
}

} // namespace

// ---- The DIE index ------------------------------------------------------------------------------

I32 _ELFP_InitDieIndex(ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile)) return -1;
  pFile->DebugInfoSize = _SectionSize(pFile, DWARF_SECT_DEBUG_INFO);
  pFile->DebugTypesSize = _SectionSize(pFile, DWARF_SECT_DEBUG_TYPES);
  pFile->DebugIndexSize = pFile->DebugInfoSize + pFile->DebugTypesSize;
  pFile->NumDwarfSyms = 0;
  _ELFP_FreeDieIndex(pFile);
  U64 Capacity = TABLE_MIN;
  while (Capacity < pFile->DebugIndexSize / TABLE_BYTES_PER)
    Capacity *= 2;
  return _TableInit(&pFile->Dies, Capacity, pFile->DebugIndexSize) ? 0 : -1;
}

namespace {

// Enters a DIE into its free slot of the index (see _ELFP_RegisterDie). The slot keeps the tag
// too, so that the kind of a handle needs no read of its DIE.
I32 _Enter(ELF_FILE* pFile, ELFP_DIE_SLOT* pSlot, DWARF_DIE* pDie) {
  // Tags end at 0xFFFF (DW_TAG_hi_user); a larger one names no tag either.
  const U64 Tag = std::min<U64>(_Tag(pDie), 0xFFFF);
  pSlot->DieRef = _DieRef(pFile, pDie);
  if (pSlot->DieRef == 0) return 0;
  pSlot->Key |= Tag << SLOT_TAG_SHIFT;
  ++pFile->NumDwarfSyms;
  // The look-ups below may grow the table and move pSlot.
  ELF_DIE_INFO* pInfo =
      pSlot->InfoRef != 0 ? _SlotInfo(pFile, pSlot) : ELFP_GetDieInfo(pFile, ELFP_GetDieKey(pDie));
  if (pInfo != nullptr) pInfo->Tag = (U16)Tag;
  _LinkSpecOf(pFile, pDie);
  return 1;
}

} // namespace

I32 _ELFP_RegisterDie(ELF_FILE* pFile, DWARF_DIE* pDie) {
  if (pDie == nullptr) return 0;
  ELFP_DIE_SLOT* pSlot = _MakeSlot(pFile, ELFP_GetDieKey(pDie));
  if (pSlot == nullptr || pSlot->DieRef != 0) return 0;
  return _Enter(pFile, pSlot, pDie);
}

I32 _ELFP_RegisterCopy(ELF_FILE* pFile, const DWARF_DIE* pDie) {
  if (pDie == nullptr) return 0;
  return _ELFP_RegisterCopyAt(pFile, _MakeSlot(pFile, ELFP_GetDieKey(pDie)), pDie);
}

I32 _ELFP_RegisterCopyAt(ELF_FILE* pFile, ELFP_DIE_SLOT* pSlot, const DWARF_DIE* pDie) {
  if (pDie == nullptr || pSlot == nullptr || pSlot->DieRef != 0) return 0;
  DWARF_DIE* pCopy = _dwarf_die_copy_to(pDie, &pFile->Arena);
  return pCopy != nullptr ? _Enter(pFile, pSlot, pCopy) : 0;
}

void _ELFP_FreeIndexedDies(ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile)) return;
  VEC_U64& Owned = pFile->Dies.OwnedDies;
  for (U64 i = 0; i < Owned.NumItems; ++i)
    _dwarf_die_free((DWARF_DIE*)(uintptr_t)Owned.paItems[i]);
  VEC_FreeU64(&Owned);
  pFile->NumDwarfSyms = 0;
}

void _ELFP_FreeDieInfoLists(ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile)) return;
  VEC_U64& Extras = pFile->Dies.Extras;
  for (U64 i = 0; i < Extras.NumItems; ++i) {
    const ELF_DIE_EXTRA* pExtra = (const ELF_DIE_EXTRA*)(uintptr_t)Extras.paItems[i];
    for (VEC_U64* pList : {pExtra->pLocals, pExtra->pMembers, pExtra->pBaseClasses}) {
      if (pList != nullptr) VEC_FreeU64(pList);
    }
  }
  VEC_FreeU64(&Extras);
}

void _ELFP_FreeDieIndex(ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile)) return;
  VEC_FreeU64(&pFile->Dies.OwnedDies);
  VEC_FreeU64(&pFile->Dies.Extras);
  free(pFile->Dies.paSlots);
  pFile->Dies = ELFP_DIE_TABLE{};
}

// ---- Keys and handles ---------------------------------------------------------------------------

U64 _ELFP_MakeDieKey(U64 Offset, U8 IsInfo) {
  return (Offset & ELF_DIE_KEY_OFFSET_MASK) | (IsInfo ? ELF_DIE_KEY_INFO_BIT : 0);
}

U64 ELFP_GetDieKey(const DWARF_DIE* pDie) {
  return pDie == nullptr ? 0 : _ELFP_MakeDieKey(pDie->Offset, _IsInfo(pDie));
}

ELF_SYM_HANDLE _ELFP_MakeDieHandle(const ELF_FILE* pFile, const DWARF_DIE* pDie) {
  if (pDie == nullptr || ELFP_GetFileSlot(pFile) < 0) return 0;
  return _SlotBits(pFile) | ELFP_GetDieKey(pDie);
}

ELF_SYM_HANDLE _ELFP_MakeKeyHandle(const ELF_FILE* pFile, U64 Key) {
  // A DIE is registered under its own key, which names one index position.
  if (_ELFP_GetIndexedDie(pFile, Key) == nullptr || ELFP_GetFileSlot(pFile) < 0) return 0;
  return _SlotBits(pFile) | (Key & ELF_DIE_KEY_MASK);
}

ELF_SYM_HANDLE ELFP_GetMainFuncHandle(const ELF_FILE* pFile) {
  if (ELFP_GetFileSlot(pFile) < 0) return 0;
  return _ELFP_MakeDieHandle(pFile, pFile->pMainFuncDie);
}

// ---- DIE-level look-ups -------------------------------------------------------------------------

ELF_DIE_INFO* ELFP_GetDieInfo(ELF_FILE* pFile, U64 Key) {
  ELFP_DIE_SLOT* pSlot = nullptr;
  return _ELFP_GetDieInfoAt(pFile, Key, &pSlot);
}

ELF_DIE_INFO* _ELFP_GetDieInfoAt(ELF_FILE* pFile, U64 Key, ELFP_DIE_SLOT** ppSlot) {
  ELFP_DIE_SLOT* pSlot = _MakeSlot(pFile, Key);
  *ppSlot = pSlot;
  if (pSlot == nullptr) return nullptr;
  if (pSlot->InfoRef != 0) return _SlotInfo(pFile, pSlot);
  ELF_DIE_INFO* pInfo = (ELF_DIE_INFO*)_ELFP_Alloc(pFile, sizeof(ELF_DIE_INFO));
  const U32 Ref = pInfo != nullptr ? _dwarf_arena_ref(&pFile->Arena, pInfo) : 0;
  if (Ref == 0) { // no memory, or an arena past what a reference names
    _dwarf_report_lib_error(nullptr, DWARF_ERR_MEMORY, "_dwarf_calloc_mem", 0);
    return nullptr;
  }
  pSlot->InfoRef = Ref;
  return pInfo;
}

ELF_DIE_EXTRA* _ELFP_GetDieExtra(ELF_FILE* pFile, ELF_DIE_INFO* pInfo) {
  if (pInfo == nullptr) return nullptr;
  if (pInfo->pExtra == nullptr) {
    pInfo->pExtra = (ELF_DIE_EXTRA*)_ELFP_Alloc(pFile, sizeof(ELF_DIE_EXTRA));
    if (pInfo->pExtra == nullptr) {
      _dwarf_report_lib_error(nullptr, DWARF_ERR_MEMORY, "_dwarf_calloc_mem", 0);
    } else {
      VEC_PushU64(&pFile->Dies.Extras, (U64)(uintptr_t)pInfo->pExtra);
    }
  }
  return pInfo->pExtra;
}

U64 _ELFP_GetDieInfoTag(ELF_FILE* pFile, U64 Offset, U8 IsInfo) {
  if (!_ELFP_IsKnown(pFile)) return NO_KIND;
  ELF_DIE_INFO* pInfo = ELFP_GetDieInfo(pFile, _ELFP_MakeDieKey(Offset, IsInfo));
  return pInfo != nullptr ? pInfo->Tag : 0;
}

U32 _ELFP_GetParentOffset(ELF_FILE* pFile, U64 Offset, U8 IsInfo) {
  ELF_DIE_INFO* pInfo = ELFP_GetDieInfo(pFile, _ELFP_MakeDieKey(Offset, IsInfo));
  return pInfo != nullptr ? pInfo->ParentOffset : 0;
}

void _ELFP_LinkSpecification(ELF_FILE* pFile, U64 DeclOffset, U64 DefOffset, U8 IsInfo) {
  ELF_DIE_INFO* pDecl = ELFP_GetDieInfo(pFile, _ELFP_MakeDieKey(DeclOffset, IsInfo));
  ELF_DIE_INFO* pDef = ELFP_GetDieInfo(pFile, _ELFP_MakeDieKey(DefOffset, IsInfo));
  ELF_DIE_EXTRA* pDeclExtra = _ELFP_GetDieExtra(pFile, pDecl);
  if (pDeclExtra != nullptr) pDeclExtra->DefOffset = (U32)DefOffset;
  ELF_DIE_EXTRA* pDefExtra = _ELFP_GetDieExtra(pFile, pDef);
  if (pDefExtra != nullptr) pDefExtra->DeclOffset = (U32)DeclOffset;
}

bool _ELFP_HasTagIn(ELF_FILE* pFile, U64 Offset, U8 IsInfo, U32 Count, const U64* paTags) {
  U64 Tag = _ELFP_GetDieInfoTag(pFile, Offset, IsInfo);
  for (U32 i = 0; i < Count && paTags != nullptr; ++i) {
    if (paTags[i] == Tag) return true;
  }
  return false;
}

DWARF_DIE* _ELFP_GetIndexedDie(const ELF_FILE* pFile, U64 Key) {
  ELFP_DIE_SLOT* pSlot = _FindSlot(pFile, Key);
  return pSlot != nullptr ? _SlotDie(pFile, pSlot) : nullptr;
}

DWARF_DIE* ELFP_FindDie(ELF_FILE* pFile, U64 Offset, U8 IsInfo) {
  if (Offset == 0 || !_ELFP_IsKnown(pFile) || pFile->pDwarf == nullptr) return nullptr;
  DWARF_DIE* pDie = _ELFP_GetIndexedDie(pFile, _ELFP_MakeDieKey(Offset, IsInfo));
  if (pDie != nullptr) return pDie;
  U8 NoEntry = 0;
  pDie = _ELFP_LoadDieAt(pFile->pDwarf, Offset, IsInfo, 1, &NoEntry);
  if (pDie == nullptr) return nullptr;
  if (pDie->Offset == Offset && _ELFP_RegisterDie(pFile, pDie) == 1) return pDie;
  _dwarf_die_free(pDie);
  return nullptr;
}

DWARF_DIE* _ELFP_GetFirstChild(DWARF_DIE* pDie) {
  ELF_FILE* pFile = _FileOf(pDie);
  if (pFile == nullptr) return nullptr;
  DWARF_DIE* pChild = nullptr;
  if (dwarf_child_b(pDie, &pChild, _IsInfo(pDie)) != DWARF_RES_OK) return nullptr;
  ELF_DIE_INFO* pInfo = ELFP_GetDieInfo(pFile, ELFP_GetDieKey(pChild));
  if (pInfo != nullptr) pInfo->ParentOffset = (U32)pDie->Offset;
  return pChild;
}

DWARF_DIE* _ELFP_GetNextSibling(DWARF_DIE* pDie, U8 IsInfo) {
  ELF_FILE* pFile = _FileOf(pDie);
  DWARF_DIE* pSibling = nullptr;
  if (pFile != nullptr) {
    _ELFP_SelectUnitOf(_dwarf_die_debug(pDie), pDie->Offset, _IsInfo(pDie));
    if (dwarf_siblingof_b(_dwarf_die_debug(pDie), pDie, &pSibling, IsInfo) != DWARF_RES_OK) {
      pSibling = nullptr;
    }
  }
  if (pSibling != nullptr) {
    U32 Parent = _ELFP_GetParentOffset(pFile, pDie->Offset, _IsInfo(pDie));
    ELF_DIE_INFO* pInfo = ELFP_GetDieInfo(pFile, ELFP_GetDieKey(pSibling));
    if (Parent != 0 && pInfo != nullptr) pInfo->ParentOffset = Parent;
  }
  _ELFP_FreeDie(pDie);
  return pSibling;
}

void _ELFP_FreeDie(DWARF_DIE* pDie) {
  if (pDie == nullptr || _dwarf_die_debug(pDie) == nullptr || _IsRegistered(pDie)) return;
  _dwarf_die_free(pDie);
}

// ---- Per-handle readers -------------------------------------------------------------------------

DWARF_DIE* ELFP_GetDie(ELF_SYM_HANDLE Handle) {
  HANDLE_REF Ref;
  return _Resolve(Handle, &Ref) ? Ref.pDie : nullptr;
}

U32 ELFP_GetSymKind(ELF_SYM_HANDLE Handle) {
  HANDLE_REF Ref;
  if (!_Resolve(Handle, &Ref)) return NO_KIND;
  if (Ref.IsElf) return ELFP_GetElfSymType(Ref.pFile, Ref.Index);
  return Ref.Tag < 0xFFFF ? (U32)Ref.Tag : (U32)_Tag(Ref.pDie);
}

U64 ELFP_GetElfSymValue(ELF_SYM_HANDLE Handle) {
  HANDLE_REF Ref;
  if (!_Resolve(Handle, &Ref) || !Ref.IsElf) return ~0ull;
  return ELFP_GetElfSymAddrByIndex(Ref.pFile, Ref.Index);
}

U8 ELFP_GetElfSymBinding(ELF_SYM_HANDLE Handle) {
  HANDLE_REF Ref;
  if (!_Resolve(Handle, &Ref) || !Ref.IsElf) return 16;
  return ELFP_GetElfSymBind(Ref.pFile, Ref.Index);
}

I64 ELFP_GetSymSectionIndex(ELF_SYM_HANDLE Handle) {
  HANDLE_REF Ref;
  if (!_Resolve(Handle, &Ref)) return -1;
  if (Ref.IsElf) return ELFP_GetElfSymSectionIndex(Ref.pFile, Ref.Index);
  I32 SectId = _IsInfo(Ref.pDie) ? DWARF_SECT_DEBUG_INFO : DWARF_SECT_DEBUG_TYPES;
  return ELFP_FindSection(Ref.pFile, ELFP_GetDebugSectionName(SectId));
}

ELF_SYM_HANDLE ELFP_GetSymParent(ELF_SYM_HANDLE Handle) {
  HANDLE_REF Ref;
  if (!_Resolve(Handle, &Ref)) return 0;
  if (Ref.IsElf) {
    I64 Pos = _ELFP_FindFileSymPos(Ref.pFile, Ref.Index);
    if (Pos < 0) return 0;
    return _ELFP_MakeElfSymHandle(Ref.pFile, (U32)Ref.pFile->papFileSyms[Pos]->st_value);
  }
  DWARF_UNIT* pUnit = Ref.pDie->pUnit;
  if (pUnit == nullptr) return 0;
  return _ELFP_MakeDieHandle(Ref.pFile,
                             ELFP_FindDie(Ref.pFile, pUnit->FirstDieOffset, _IsInfo(Ref.pDie)));
}

ELF_SYM_HANDLE ELFP_GetRelatedSym(ELFP_DIE_ACCESSOR* pfAccessor, ELF_SYM_HANDLE Handle) {
  HANDLE_REF Ref;
  if (pfAccessor == nullptr || (Handle & ELF_HANDLE_ELF_BIT) || !_Resolve(Handle, &Ref)) return 0;
  return _ELFP_MakeDieHandle(Ref.pFile, pfAccessor(Ref.pDie));
}

ELF_SYM_HANDLE ELFP_GetRelatedSymIdx(ELFP_DIE_INDEXED_ACCESSOR* pfAccessor, ELF_SYM_HANDLE Handle,
                                     U32 Index) {
  HANDLE_REF Ref;
  if (pfAccessor == nullptr || (Handle & ELF_HANDLE_ELF_BIT) || !_Resolve(Handle, &Ref)) return 0;
  return _ELFP_MakeDieHandle(Ref.pFile, pfAccessor(Ref.pDie, Index));
}

const char* ELFP_GetSymName(ELF_SYM_HANDLE Handle) {
  HANDLE_REF Ref;
  if (!_Resolve(Handle, &Ref)) return nullptr;
  if (Ref.IsElf) return ELFP_GetElfSymName(Ref.pFile, Ref.Index);
  return _ELFP_GetDieName(Ref.pDie, 0);
}

U64 ELFP_GetSymSize(ELF_SYM_HANDLE Handle) {
  HANDLE_REF Ref;
  if (!_Resolve(Handle, &Ref)) return 0;
  if (!Ref.IsElf) return ELFP_GetDieByteSize(Ref.pDie);
  return _ELFP_GetElfSymSizeClipped(ELFP_GetElfSymRecord(Ref.pFile, Ref.Index));
}

I32 ELFP_GetSymAddrRanges(ELF_SYM_HANDLE Handle, I32 Max, U64* paRanges) {
  HANDLE_REF Ref;
  if (!_Resolve(Handle, &Ref)) return 0;
  if (Ref.IsElf) {
    U64 Start = ELFP_GetElfSymAddrByIndex(Ref.pFile, Ref.Index);
    U64 Size = _ELFP_GetElfSymSizeClipped(ELFP_GetElfSymRecord(Ref.pFile, Ref.Index));
    if (Max > 0 && paRanges != nullptr) {
      paRanges[0] = Start;
      paRanges[1] = Start + Size;
    }
    return 1;
  }
  I32 n = 1;
  if (!_ELFP_GetDieAddrRange(Ref.pDie, Max, paRanges,
                             paRanges != nullptr ? paRanges + 1 : nullptr)) {
    n = _ELFP_GetDieRanges(Ref.pDie, Max, paRanges);
  }
  // The assembler gives a Thumb function's DW_AT_low_pc with the Thumb bit set, as its ELF
  // symbol value; rounded down as that value is, the range ends where the next function starts.
  for (I32 i = 0; paRanges != nullptr && i < 2 * std::min(n, Max); ++i) {
    if (paRanges[i] != ~0ull) paRanges[i] = _ELFP_AlignDown(Ref.pFile, paRanges[i]);
  }
  return n;
}

bool ELFP_SymLocIsList(ELF_SYM_HANDLE Handle) {
  HANDLE_REF Ref;
  return _Resolve(Handle, &Ref) && !Ref.IsElf && _ELFP_DieLocIsList(Ref.pDie);
}

void ELFP_GetSymLoc(ELF_SYM_LOC* pLoc, ELF_SYM_HANDLE Handle, U64 Pc) {
  HANDLE_REF Ref;
  *pLoc = {};
  if (!_Resolve(Handle, &Ref)) return;
  if (!Ref.IsElf) {
    _ELFP_GetDieLocByTag(pLoc, Ref.pDie, Pc);
    return;
  }
  U8 Type = ELFP_GetElfSymType(Ref.pFile, Ref.Index);
  if (Type != STT_OBJECT && Type != STT_NOTYPE) return;
  U64 Value = ELFP_GetElfSymRecord(Ref.pFile, Ref.Index)->st_value;
  pLoc->NumPieces = 1;
  pLoc->aPieces[0].Kind = Type == STT_OBJECT ? LOC_ADDR : LOC_CONST;
  pLoc->aPieces[0].Addr = Type == STT_OBJECT ? Value : 0;
  pLoc->aPieces[0].Value = Type == STT_OBJECT ? 0 : Value;
}
