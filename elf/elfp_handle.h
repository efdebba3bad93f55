// ELF parser: symbol handles and DIE records.
//
// Every program symbol that leaves the parser is named by one 64-bit ELF_SYM_HANDLE: an entry
// of the file's combined ELF symbol table, or a DIE of ".debug_info" or ".debug_types" that is
// registered in the file's DIE index. A handle carries its file slot and can be checked
// without any table of the caller's. Beside each DIE the parser keeps a side record
// (ELF_DIE_INFO) in the file's arena.
//
// Handle layout (0 is none):
//   bits 52-63  tag 0xB23
//   bit 51      1: ELF symbol (index in bits 0-31, bits 32-48 zero); 0: DIE (key in bits 0-48)
//   bits 49-50  file slot (bit 50 always 0)
// DIE key: bits 0-47 the DIE's section offset, bit 48 set for ".debug_info". The index
// position of a key is the offset, plus the size of ".debug_info" for a ".debug_types" key.
//
// Registered DIEs belong to the file until it is closed; the DIEs that the navigation helpers
// hand out are transient and released by their reader. Not reentrant: callers hold the
// symbol-database lock.
#pragma once

#include "core/types.h"
#include "core/vec.h"
#include "elf/elfp.h"

typedef U64 ELF_SYM_HANDLE;

const U64 ELF_HANDLE_TAG = 0xB23; // bits 52-63 of every handle
const U32 ELF_HANDLE_TAG_SHIFT = 52;
const U64 ELF_HANDLE_ELF_BIT = 1ull << 51;   // an ELF symbol, not a DIE
const U64 ELF_HANDLE_SLOT2_BIT = 1ull << 50; // reserved slot bit: always 0
const U32 ELF_HANDLE_SLOT_SHIFT = 49;
const U64 ELF_DIE_KEY_INFO_BIT = 1ull << 48; // a ".debug_info" DIE
const U64 ELF_DIE_KEY_OFFSET_MASK = (1ull << 48) - 1;
const U64 ELF_DIE_KEY_MASK = (1ull << 49) - 1;

// The lists, cached text and declaration links of a DIE that has any (file arena), made zeroed
// on first use. Most DIEs have none, so they live apart from the side record every DIE gets.
struct ELF_DIE_EXTRA {
  char* sTypeName;       // cached type text; null until asked
  VEC_U64* pLocals;      // DIE keys of the locals and parameters of a function or block
  VEC_U64* pMembers;     // DIE keys of the members of a class, structure, union or enumeration
  VEC_U64* pBaseClasses; // DIE keys of the inheritance entries of a class or structure
  U32 DeclOffset;        // offset of the declaration that DW_AT_specification names
  U32 DefOffset;         // offset of a definition whose DW_AT_specification names this DIE
};

// One list of ELF_DIE_EXTRA.
typedef VEC_U64* ELF_DIE_EXTRA::*ELF_DIE_LIST;

// The parser's side record of one DIE (file arena), created zeroed on first use, never moved.
// A large program has one per DIE, hundreds of thousands: 16 bytes.
struct ELF_DIE_INFO {
  U32 ParentOffset; // section offset of the parent DIE; 0 for a unit DIE or when unknown
  U16 Tag;          // DW_TAG_* once the DIE is registered (0xFFFF past the tag range); 0 before
  U8 Visited;       // the unit walk's callbacks have run for this DIE
  ELF_DIE_EXTRA* pExtra; // lists, cached text and links; null while the DIE has none
};
static_assert(sizeof(ELF_DIE_INFO) == 16, "a side record is 16 bytes");

// The offset of the declaration a definition's DW_AT_specification names, and of the definition
// that names a declaration; 0 without.
inline U32 ELFP_DieDeclOffset(const ELF_DIE_INFO* pInfo) {
  return pInfo != nullptr && pInfo->pExtra != nullptr ? pInfo->pExtra->DeclOffset : 0;
}
inline U32 ELFP_DieDefOffset(const ELF_DIE_INFO* pInfo) {
  return pInfo != nullptr && pInfo->pExtra != nullptr ? pInfo->pExtra->DefOffset : 0;
}

// A list of a side record; null when the record or the list does not exist.
inline const VEC_U64* ELFP_DieList(const ELF_DIE_INFO* pInfo, ELF_DIE_LIST List) {
  return pInfo != nullptr && pInfo->pExtra != nullptr ? pInfo->pExtra->*List : nullptr;
}
// The number of items of a list of a side record; 0 without the list.
inline U32 ELFP_DieListSize(const ELF_DIE_INFO* pInfo, ELF_DIE_LIST List) {
  const VEC_U64* pVec = ELFP_DieList(pInfo, List);
  return pVec != nullptr ? (U32)pVec->NumItems : 0;
}

// A DIE accessor handed to the related-symbol readers.
typedef DWARF_DIE* ELFP_DIE_ACCESSOR(DWARF_DIE* pDie);
typedef DWARF_DIE* ELFP_DIE_INDEXED_ACCESSOR(DWARF_DIE* pDie, U32 Index);

// ---- The DIE index ---------------------------------------------------------------------------

// Sets the section sizes of a file with a library handle and makes its DIE index empty, over
// every index position. 0, or -1 when it cannot be allocated.
I32 _ELFP_InitDieIndex(ELF_FILE* pFile);
// Enters a DIE into the DIE index: its side record gets the tag, and a DW_AT_specification links
// the declaration and this definition. 1 when entered (the DIE then belongs to the file); 0
// for null, a file not in the table, a position outside the index or a taken slot.
I32 _ELFP_RegisterDie(ELF_FILE* pFile, DWARF_DIE* pDie);
// Enters a copy of a transient DIE, cut from the file's arena (it goes with the arena), unless
// its position is taken or outside the index: 1 when entered, else 0.
I32 _ELFP_RegisterCopy(ELF_FILE* pFile, const DWARF_DIE* pDie);
// The same into the key's slot of the index, which the caller took (_ELFP_GetDieInfoAt) with no
// growth of the table since (ELFP_DIE_TABLE::Capacity unchanged); 0 for a null slot.
I32 _ELFP_RegisterCopyAt(ELF_FILE* pFile, ELFP_DIE_SLOT* pSlot, const DWARF_DIE* pDie);
// Releases every registered DIE (the slots keep their references: _ELFP_FreeDieIndex goes next),
// and the item arrays of every side record's lists.
void _ELFP_FreeIndexedDies(ELF_FILE* pFile);
void _ELFP_FreeDieInfoLists(ELF_FILE* pFile);
// Releases the DIE index itself (after the two above).
void _ELFP_FreeDieIndex(ELF_FILE* pFile);

// ---- Keys and handles --------------------------------------------------------------------------

U64 _ELFP_MakeDieKey(U64 Offset, U8 IsInfo);
// The key of a DIE (a DIE without unit counts as ".debug_info"); 0 for none.
U64 ELFP_GetDieKey(const DWARF_DIE* pDie);
// The handle of a DIE; 0 for none or a file that is not in the table.
ELF_SYM_HANDLE _ELFP_MakeDieHandle(const ELF_FILE* pFile, const DWARF_DIE* pDie);
// The handle of the DIE registered under a key (what _ELFP_MakeDieHandle gives for it, without
// reading the DIE); 0 when none is.
ELF_SYM_HANDLE _ELFP_MakeKeyHandle(const ELF_FILE* pFile, U64 Key);
// The handle of the program's main function; 0 without one.
ELF_SYM_HANDLE ELFP_GetMainFuncHandle(const ELF_FILE* pFile);

// ---- DIE-level look-ups -------------------------------------------------------------------------

// The side record of a key, created on first use; null for a file not in the table, a
// position outside the index, or an exhausted arena.
ELF_DIE_INFO* ELFP_GetDieInfo(ELF_FILE* pFile, U64 Key);
// The same, with the key's slot of the index into *ppSlot (null when there is none). The slot
// stays the key's until the table grows (the taking of a new key may grow it).
ELF_DIE_INFO* _ELFP_GetDieInfoAt(ELF_FILE* pFile, U64 Key, ELFP_DIE_SLOT** ppSlot);
// The lists and cached text of a side record, made on first use; null for a null record or an
// exhausted arena.
ELF_DIE_EXTRA* _ELFP_GetDieExtra(ELF_FILE* pFile, ELF_DIE_INFO* pInfo);
// Tag of the side record: 0 without one; 0xFFFF for a file that is not in the table.
U64 _ELFP_GetDieInfoTag(ELF_FILE* pFile, U64 Offset, U8 IsInfo);
// ParentOffset of the side record, 0 without one.
U32 _ELFP_GetParentOffset(ELF_FILE* pFile, U64 Offset, U8 IsInfo);
// Records that the DIE at DefOffset is the definition of the declaration at DeclOffset.
void _ELFP_LinkSpecification(ELF_FILE* pFile, U64 DeclOffset, U64 DefOffset, U8 IsInfo);
// Whether the side-record tag of the offset is one of the tags.
bool _ELFP_HasTagIn(ELF_FILE* pFile, U64 Offset, U8 IsInfo, U32 Count, const U64* paTags);
// The registered DIE of a key; null without one. Never reads the file.
DWARF_DIE* _ELFP_GetIndexedDie(const ELF_FILE* pFile, U64 Key);
// The DIE at an offset: the registered one, else read (its unit becomes the handle's current
// unit) and registered. Null for offset 0, a DIE that cannot be read or does not start at the
// offset, or one that cannot be registered.
DWARF_DIE* ELFP_FindDie(ELF_FILE* pFile, U64 Offset, U8 IsInfo);
// A transient first child of a DIE in its own section, whose side record gets the DIE as
// parent; null without children or on error.
DWARF_DIE* _ELFP_GetFirstChild(DWARF_DIE* pDie);
// A transient next sibling of a DIE, read in its unit, with the same parent. The given DIE
// is released in every case (a registered one stays with the file).
DWARF_DIE* _ELFP_GetNextSibling(DWARF_DIE* pDie, U8 IsInfo);
// Releases a transient DIE; registered DIEs and DIEs without a library handle stay.
void _ELFP_FreeDie(DWARF_DIE* pDie);

// ---- Per-handle readers (each answers its none value for an invalid handle) ---------------------

DWARF_DIE* ELFP_GetDie(ELF_SYM_HANDLE Handle);      // the registered DIE; null
U32 ELFP_GetSymKind(ELF_SYM_HANDLE Handle);         // DIE tag or ELF symbol type; 0xFFFF
U64 ELFP_GetElfSymValue(ELF_SYM_HANDLE Handle);     // ELF symbols only; -1
U8 ELFP_GetElfSymBinding(ELF_SYM_HANDLE Handle);    // ELF symbols only; 16
I64 ELFP_GetSymSectionIndex(ELF_SYM_HANDLE Handle); // -1
// The compile-unit DIE of a DIE, or the file symbol (STT_FILE) at or before an ELF symbol; 0.
ELF_SYM_HANDLE ELFP_GetSymParent(ELF_SYM_HANDLE Handle);
// The handle of the DIE that the accessor gives for a DIE handle; 0 for ELF symbols, invalid
// handles and when the accessor gives none.
ELF_SYM_HANDLE ELFP_GetRelatedSym(ELFP_DIE_ACCESSOR* pfAccessor, ELF_SYM_HANDLE Handle);
ELF_SYM_HANDLE ELFP_GetRelatedSymIdx(ELFP_DIE_INDEXED_ACCESSOR* pfAccessor, ELF_SYM_HANDLE Handle,
                                     U32 Index);
// The DIE's name (elfp_type.cpp) or the symbol's name; null.
const char* ELFP_GetSymName(ELF_SYM_HANDLE Handle);
// The DIE's byte size, or the symbol's clipped size; 0.
U64 ELFP_GetSymSize(ELF_SYM_HANDLE Handle);
// Address ranges as start and end pairs (the first Max written); the number of ranges; 0.
I32 ELFP_GetSymAddrRanges(ELF_SYM_HANDLE Handle, I32 Max, U64* paRanges);
// The location description at the PC: the DIE's by its tag; an address for an object symbol,
// a constant for a symbol without type; empty otherwise.
void ELFP_GetSymLoc(ELF_SYM_LOC* pLoc, ELF_SYM_HANDLE Handle, U64 Pc);
// Whether the symbol's location is a location list, so that where it lives depends on the PC.
bool ELFP_SymLocIsList(ELF_SYM_HANDLE Handle);
