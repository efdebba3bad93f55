// ELF parser: symbol handles, the dense DIE index with its side records, DIE look-ups and
// navigation, and the per-handle readers.

#include "elf/elfp_handle.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "elf/dwarf/dwarf.h"
#include "elf/elfp_die.h"
#include "elf/elfp_priv.h"

namespace {

const U32 INDEX_CHUNK_SIZE = 1000000;                       // bytes per chunk of the dense tables
const U64 INDEX_PER_CHUNK = INDEX_CHUNK_SIZE / sizeof(U64); // positions per chunk
const U32 NO_KIND = 0xFFFF;                                 // kind of an invalid handle, or of a
                                                            // DIE without library handle

// What a handle names once it passed the checks.
struct HANDLE_REF {
  ELF_FILE* pFile; // the file of its slot
  DWARF_DIE* pDie; // the registered DIE (DIE handles)
  U32 Index;       // the symbol index (ELF symbol handles)
  bool IsElf;      // an ELF symbol handle
};

// ---- Dense tables ---------------------------------------------------------------------------

// The index position of a key; false when it lies outside the index. An offset outside its own
// section has no position, so that the two sections never share one.
bool _Position(const ELF_FILE* pFile, U64 Key, U64* pPos) {
  U64 Offset = Key & ELF_DIE_KEY_OFFSET_MASK;
  bool IsInfo = (Key & ELF_DIE_KEY_INFO_BIT) != 0;
  if (Offset >= (IsInfo ? pFile->DebugInfoSize : pFile->DebugTypesSize)) return false;
  *pPos = IsInfo ? Offset : Offset + pFile->DebugInfoSize;
  return *pPos < pFile->DebugIndexSize;
}

// The 8-byte slot of a position in a dense table; null when its chunk does not exist.
U64* _Slot(const CHUNKBUF& Table, U64 Pos) {
  U64 Chunk = Pos / INDEX_PER_CHUNK;
  if (Table.papChunks == nullptr || Chunk >= Table.NumChunks) return nullptr;
  return (U64*)Table.papChunks[Chunk] + Pos % INDEX_PER_CHUNK;
}

I32 _InitDense(CHUNKBUF* pTable, U64 Size) {
  CHUNKBUF_Init(pTable, INDEX_CHUNK_SIZE, sizeof(U64), CHUNKBUF_CompareI64);
  U64 NumChunks = (Size + INDEX_PER_CHUNK - 1) / INDEX_PER_CHUNK;
  if (NumChunks > 0 && CHUNKBUF_AddChunks(pTable, (U32)NumChunks) != 0) return -1;
  pTable->NumItems = (I64)Size;
  return 0;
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
  *pRef = HANDLE_REF{pFile, nullptr, 0, (Handle & ELF_HANDLE_ELF_BIT) != 0};
  if (pRef->IsElf) {
    I32 Index = (I32)(U32)Handle;
    pRef->Index = (U32)Index;
    return Index >= 0 && (U32)Index < pFile->NumElfSyms;
  }
  pRef->pDie = _ELFP_GetIndexedDie(pFile, Handle & ELF_DIE_KEY_MASK);
  return pRef->pDie != nullptr;
}

U64 _SlotBits(const ELF_FILE* pFile) {
  I32 Slot = ELFP_GetFileSlot(pFile);
  return (ELF_HANDLE_TAG << ELF_HANDLE_TAG_SHIFT) | ((U64)Slot << ELF_HANDLE_SLOT_SHIFT);
}

} // namespace

// ---- Dense tables -------------------------------------------------------------------------------

I32 _ELFP_InitDieIndex(ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile)) return -1;
  pFile->DebugInfoSize = _SectionSize(pFile, DWARF_SECT_DEBUG_INFO);
  pFile->DebugTypesSize = _SectionSize(pFile, DWARF_SECT_DEBUG_TYPES);
  pFile->DebugIndexSize = pFile->DebugInfoSize + pFile->DebugTypesSize;
  pFile->NumDwarfSyms = 0;
  if (_InitDense(&pFile->DieIndex, pFile->DebugIndexSize) != 0 ||
      _InitDense(&pFile->DieInfoIndex, pFile->DebugIndexSize) != 0) {
    CHUNKBUF_Free(&pFile->DieIndex);
    CHUNKBUF_Free(&pFile->DieInfoIndex);
    return -1;
  }
  return 0;
}

I32 _ELFP_RegisterDie(ELF_FILE* pFile, DWARF_DIE* pDie) {
  if (pDie == nullptr || !_ELFP_IsKnown(pFile)) return 0;
  U64 Pos = 0;
  if (!_Position(pFile, ELFP_GetDieKey(pDie), &Pos)) return 0;
  U64* pSlot = _Slot(pFile->DieIndex, Pos);
  if (pSlot == nullptr || *pSlot != 0) return 0;
  *pSlot = (U64)(uintptr_t)pDie;
  ++pFile->NumDwarfSyms;
  ELF_DIE_INFO* pInfo = ELFP_GetDieInfo(pFile, ELFP_GetDieKey(pDie));
  if (pInfo != nullptr) pInfo->Tag = _Tag(pDie);
  _LinkSpecOf(pFile, pDie);
  return 1;
}

void _ELFP_FreeIndexedDies(ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile)) return;
  for (U64 Pos = 0; Pos < pFile->DebugIndexSize; ++Pos) {
    U64* pSlot = _Slot(pFile->DieIndex, Pos);
    if (pSlot == nullptr || *pSlot == 0) continue;
    _dwarf_die_free((DWARF_DIE*)(uintptr_t)*pSlot);
    *pSlot = 0;
  }
  pFile->NumDwarfSyms = 0;
}

void _ELFP_FreeDieInfoLists(ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile)) return;
  for (U64 Pos = 0; Pos < pFile->DebugIndexSize; ++Pos) {
    U64* pSlot = _Slot(pFile->DieInfoIndex, Pos);
    if (pSlot == nullptr || *pSlot == 0) continue;
    ELF_DIE_INFO* pInfo = (ELF_DIE_INFO*)(uintptr_t)*pSlot;
    for (VEC_U64* pList : {pInfo->pLocals, pInfo->pMembers, pInfo->pBaseClasses}) {
      if (pList != nullptr) VEC_FreeU64(pList);
    }
  }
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

ELF_SYM_HANDLE ELFP_GetMainFuncHandle(const ELF_FILE* pFile) {
  if (ELFP_GetFileSlot(pFile) < 0) return 0;
  return _ELFP_MakeDieHandle(pFile, pFile->pMainFuncDie);
}

// ---- DIE-level look-ups -------------------------------------------------------------------------

ELF_DIE_INFO* ELFP_GetDieInfo(ELF_FILE* pFile, U64 Key) {
  U64 Pos = 0;
  if (!_ELFP_IsKnown(pFile) || !_Position(pFile, Key, &Pos)) return nullptr;
  U64* pSlot = _Slot(pFile->DieInfoIndex, Pos);
  if (pSlot == nullptr) return nullptr;
  if (*pSlot != 0) return (ELF_DIE_INFO*)(uintptr_t)*pSlot;
  ELF_DIE_INFO* pInfo = (ELF_DIE_INFO*)_ELFP_Alloc(pFile, sizeof(ELF_DIE_INFO));
  if (pInfo == nullptr) {
    _dwarf_report_lib_error(nullptr, DWARF_ERR_MEMORY, "_dwarf_calloc_mem", 0);
    return nullptr;
  }
  *pSlot = (U64)(uintptr_t)pInfo;
  return pInfo;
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
  if (pDecl != nullptr) pDecl->DefOffset = (U32)DefOffset;
  if (pDef != nullptr) pDef->DeclOffset = (U32)DeclOffset;
}

bool _ELFP_HasTagIn(ELF_FILE* pFile, U64 Offset, U8 IsInfo, U32 Count, const U64* paTags) {
  U64 Tag = _ELFP_GetDieInfoTag(pFile, Offset, IsInfo);
  for (U32 i = 0; i < Count && paTags != nullptr; ++i) {
    if (paTags[i] == Tag) return true;
  }
  return false;
}

DWARF_DIE* _ELFP_GetIndexedDie(const ELF_FILE* pFile, U64 Key) {
  U64 Pos = 0;
  if (!_ELFP_IsKnown(pFile) || !_Position(pFile, Key, &Pos)) return nullptr;
  U64* pSlot = _Slot(pFile->DieIndex, Pos);
  return pSlot != nullptr ? (DWARF_DIE*)(uintptr_t)*pSlot : nullptr;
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
    _ELFP_SelectUnitOf(pDie->pDebug, pDie->Offset, _IsInfo(pDie));
    if (dwarf_siblingof_b(pDie->pDebug, pDie, &pSibling, IsInfo) != DWARF_RES_OK) {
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
  if (pDie == nullptr || pDie->pDebug == nullptr || _IsRegistered(pDie)) return;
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
  return (U32)_Tag(Ref.pDie);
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
    if (paRanges[i] != ~0ull) paRanges[i] = _ELFP_AlignDown(paRanges[i]);
  }
  return n;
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
