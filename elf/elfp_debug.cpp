// ELF parser, debug information of a file: the loader walks every type unit and then every
// compile unit once, keeps the DIEs that the symbol lists need, links parents, declarations
// and definitions in the side records, fills the name index, and reads the line rows, macros
// and call frames; then the release of all of it.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/print.h"
#include "core/util.h"
#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_frame.h"
#include "elf/dwarf/dwarf_line.h"
#include "elf/dwarf/dwarf_macro.h"
#include "elf/elfmsg.h"
#include "elf/elfp_die.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_priv.h"

// Name index: an open-addressing table from a name key to DIE keys. Keys may repeat (names
// whose hashes meet), so a look-up checks every entry of its key; key 0 marks a free slot. A
// name holds one entry: a later DIE of the same name and key takes over its slot.
struct U64MAP_SLOT {
  U64 Key;           // name key; 0 free
  U64 Value;         // DIE key
  const char* sName; // the name, in the section data
};
struct U64MAP {
  U64MAP_SLOT* paSlots; // Capacity slots (heap): a probe reads one place per slot
  U64 Capacity;         // slots, a power of two
  U64 NumEntries;       // slots in use
};

namespace {

// clang-format off
// The list tables of the loader: table and largest chunk size in bytes.
struct LIST_TABLE {
  CHUNKBUF ELF_FILE::* pTable; // the table
  U32 ChunkSize;               // bytes per chunk
};
const LIST_TABLE _aListTables[] = {
  {&ELF_FILE::CuOffsets, 10000},      {&ELF_FILE::TuOffsets, 10000},
  {&ELF_FILE::GlobalVars, 1000000},   {&ELF_FILE::Namespaces, 100000},
  {&ELF_FILE::NamespaceExts, 10000},  {&ELF_FILE::Types, 1000000},
  {&ELF_FILE::CompileUnits, 1000000}, {&ELF_FILE::Funcs, 1000000},
  {&ELF_FILE::InlineFuncs, 1000000},
  {&ELF_FILE::Macros, 1000000},
};
// clang-format on

// The chunked tables of the debug information, released together.
CHUNKBUF ELF_FILE::*const _apTables[] = {
    &ELF_FILE::GlobalVars, &ELF_FILE::Funcs,         &ELF_FILE::InlineFuncs,  &ELF_FILE::Types,
    &ELF_FILE::Namespaces, &ELF_FILE::NamespaceExts, &ELF_FILE::CompileUnits, &ELF_FILE::Macros,
    &ELF_FILE::CuOffsets,  &ELF_FILE::TuOffsets,
};

const U64 NAME_MAP_MIN = 1024;   // slots of a new name index
const U32 LIST_CHUNK_MIN = 4096; // bytes of a list table's chunk for a small program

// A list table's chunk: as many bytes as the debug information has, within the table's
// largest chunk, so that a small program does not take a megabyte per table.
U32 _ListChunkSize(const ELF_FILE* pFile, U32 Largest) {
  U64 Size = pFile->DebugIndexSize;
  if (Size < LIST_CHUNK_MIN) Size = LIST_CHUNK_MIN;
  return Size < Largest ? (U32)Size : Largest;
}

// The clock of the timing lines: monotonic milliseconds.
I64 _NowMs() {
  using namespace std::chrono;
  return (I64)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---- Name index -------------------------------------------------------------------------------

U32 _Djb2(const char* sText) {
  U32 h = 5381;
  for (const signed char* p = (const signed char*)sText; *p != 0; ++p)
    h = h * 33 + (U32)(I32)*p;
  return h;
}

U64 _NameKey(const char* sName, U64 Tag, U8 IsDecl) {
  if (sName == nullptr || sName[0] == '\0') return 0;
  U64 Key = 961ull * ((U64)_Djb2(sName) + 713) + 31 * Tag + IsDecl;
  return Key != 0 ? Key : 1;
}

U64 _MapSlot(const U64MAP* pMap, U64 Key) {
  return (Key * 0x9E3779B97F4A7C15ull >> 17) & (pMap->Capacity - 1);
}

bool _MapInit(U64MAP* pMap, U64 Capacity) {
  pMap->paSlots = (U64MAP_SLOT*)calloc(Capacity, sizeof(U64MAP_SLOT));
  pMap->Capacity = Capacity;
  pMap->NumEntries = 0;
  // A probe reads a slot before it takes it, at scattered places: frames for all pages at once
  // rather than a zero-page fault and a write fault on each (see OSUTIL_PopulateForWrite).
  if (pMap->paSlots != nullptr)
    OSUTIL_PopulateForWrite(pMap->paSlots, Capacity * sizeof(U64MAP_SLOT));
  return pMap->paSlots != nullptr;
}

void _MapRelease(U64MAP* pMap) {
  free(pMap->paSlots);
}

void _MapFree(U64MAP* pMap) {
  if (pMap == nullptr) return;
  _MapRelease(pMap);
  free(pMap);
}

void _MapPlace(U64MAP* pMap, U64 Key, U64 Value, const char* sName) {
  U64 i = _MapSlot(pMap, Key);
  while (pMap->paSlots[i].Key != 0)
    i = (i + 1) & (pMap->Capacity - 1);
  pMap->paSlots[i] = U64MAP_SLOT{Key, Value, sName};
  ++pMap->NumEntries;
}

// Doubles the table, keeping the probe order of equal keys (and so which came last).
bool _MapGrow(U64MAP* pMap) {
  U64MAP Old = *pMap;
  if (!_MapInit(pMap, Old.Capacity * 2)) {
    _MapRelease(pMap);
    *pMap = Old;
    return false;
  }
  // Re-insert in probe order from each key's home slot: walk runs of occupied slots starting
  // after a free one, so that equal keys keep their relative order.
  U64 Start = 0;
  while (Start < Old.Capacity && Old.paSlots[Start].Key != 0)
    ++Start;
  for (U64 n = 0; n < Old.Capacity; ++n) {
    const U64MAP_SLOT& e = Old.paSlots[(Start + n) & (Old.Capacity - 1)];
    if (e.Key != 0) _MapPlace(pMap, e.Key, e.Value, e.sName);
  }
  _MapRelease(&Old);
  return true;
}

// Enters a DIE under its name's key. The same name under the same key means the same tag and
// declaration flag, and a look-up answers the last DIE entered for a name: such a DIE replaces
// the entry, so that a name shared by thousands of DIEs (a parameter "p") keeps one slot.
void _MapPut(U64MAP* pMap, U64 Key, U64 Value, const char* sName) {
  for (U64 i = _MapSlot(pMap, Key); pMap->paSlots[i].Key != 0; i = (i + 1) & (pMap->Capacity - 1)) {
    U64MAP_SLOT& e = pMap->paSlots[i];
    if (e.Key == Key && strcmp(e.sName, sName) == 0) {
      e.Value = Value;
      return;
    }
  }
  if ((pMap->NumEntries + 1) * 2 > pMap->Capacity && !_MapGrow(pMap)) {
    if (pMap->NumEntries + 1 >= pMap->Capacity) return;
  }
  _MapPlace(pMap, Key, Value, sName);
}

// ---- The unit walk ------------------------------------------------------------------------------

// One ancestor of the DIE being visited.
struct ANCESTOR {
  U64 Offset;              // section offset
  U64 Tag;                 // DW_TAG_*
  U64 Func;                // offset of the nearest function or function type at or above it; 0
  ELF_DIE_INFO* pInfo;     // its side record as its visit got it; null when that failed
  ELF_DIE_INFO* pFuncInfo; // the same of Func's DIE
};

// What a DIE callback is told.
struct DIE_VISIT {
  ELF_FILE* pFile;           // the file
  DWARF_DIE* pDie;           // the DIE (transient during the walk)
  U64 Tag;                   // its tag
  U8 IsInfo;                 // its section
  U64 Parent;                // offset of the parent, 0 for the unit DIE
  U64 ParentTag;             // tag of the parent, 0 for the unit DIE
  U64 Func;                  // offset of the nearest enclosing function or function type; 0
  ELF_DIE_INFO* pInfo;       // the DIE's side record; null when it cannot have one
  ELF_DIE_INFO* pParentInfo; // the parent's, as its visit got it (null: look it up again)
  ELF_DIE_INFO* pFuncInfo;   // the same of Func's DIE
};

// Acts on a DIE whose tag its row names; 1 when the DIE is to be kept.
typedef I32 DIE_CALLBACK(const DIE_VISIT* pV);

// A DIE callback and the tags it acts on; the walk calls it for these tags only.
struct DIE_CALLBACK_ROW {
  DIE_CALLBACK* pfCallback; // the callback
  U32 aTags[6];             // its tags, ending at the first 0
};

const U32 CALLBACK_TAG_LIMIT = 64; // every callback tag lies below

// Per tag below CALLBACK_TAG_LIMIT, the rows (bit i for row i) that act on it.
struct CALLBACK_MASKS {
  U16 aMask[CALLBACK_TAG_LIMIT];
};

// The state of one unit walk.
struct UNIT_WALK {
  ELF_FILE* pFile;                // the file
  const DIE_CALLBACK_ROW* paRows; // callbacks in order
  const CALLBACK_MASKS* pMasks;   // the rows of each tag
  ANCESTOR* paStack;              // ancestors of the DIE being visited (heap)
  U32 Depth;                      // entries of paStack in use
  U32 Capacity;                   // entries allocated
};

bool _NotDeclaration(DWARF_DIE* pDie) {
  return !_ELFP_GetOwnFlag(pDie, DW_AT_declaration);
}

bool _NotArtificial(DWARF_DIE* pDie) {
  return !_ELFP_GetOwnFlag(pDie, DW_AT_artificial);
}

I32 _AddKey(CHUNKBUF* pTable, const DIE_VISIT* pV) {
  return CHUNKBUF_AppendU64(pTable, ELFP_GetDieKey(pV->pDie)) == 0 ? 1 : 0;
}

// Appends an item key to a list of the owner's side record (pOwnerInfo when the walk has it).
I32 _AddToList(ELF_FILE* pFile, U64 OwnerKey, ELF_DIE_INFO* pOwnerInfo, ELF_DIE_LIST List,
               U64 ItemKey, I32* pCount) {
  if (pOwnerInfo == nullptr) pOwnerInfo = ELFP_GetDieInfo(pFile, OwnerKey);
  ELF_DIE_EXTRA* pExtra = _ELFP_GetDieExtra(pFile, pOwnerInfo);
  if (pExtra == nullptr) return -1;
  if (pExtra->*List == nullptr) {
    VEC_U64* pVec = (VEC_U64*)_ELFP_Alloc(pFile, sizeof(VEC_U64));
    if (pVec == nullptr || VEC_InitU64(pVec, 0) != 0) {
      _ELFP_ReportError(ELFP_MSG_OUT_OF_MEMORY);
      return -1;
    }
    pExtra->*List = pVec;
  }
  VEC_PushU64(pExtra->*List, ItemKey);
  if (pCount != nullptr) ++*pCount;
  return 0;
}

I32 _OnGlobalVarDie(const DIE_VISIT* pV) {
  if (!_NotDeclaration(pV->pDie) || !_NotArtificial(pV->pDie)) return 0;
  if (pV->Func != 0 && !_ELFP_HasStaticAddr(pV->pDie)) return 0;
  return _AddKey(&pV->pFile->GlobalVars, pV);
}

I32 _OnFuncDie(const DIE_VISIT* pV) {
  if (!_NotDeclaration(pV->pDie) || !_NotArtificial(pV->pDie)) return 0;
  return _AddKey(&pV->pFile->Funcs, pV);
}

I32 _OnInlinedFuncDie(const DIE_VISIT* pV) {
  if (!_NotDeclaration(pV->pDie) || !_NotArtificial(pV->pDie)) return 0;
  return _AddKey(&pV->pFile->InlineFuncs, pV);
}

bool _IsAggregateTag(U64 Tag) {
  return Tag == DW_TAG_class_type || Tag == DW_TAG_structure_type || Tag == DW_TAG_union_type ||
         Tag == DW_TAG_enumeration_type;
}

I32 _OnTypeDie(const DIE_VISIT* pV) {
  if (pV->Tag == DW_TAG_typedef || pV->Tag == DW_TAG_enumerator) {
    return _AddKey(&pV->pFile->Types, pV);
  }
  if (!_NotDeclaration(pV->pDie) || !_NotArtificial(pV->pDie)) return 0;
  U8 Found = 0;
  if (_ELFP_GetDieAttrNumber(pV->pDie, DW_AT_byte_size, &Found) == 0) return 0;
  return _AddKey(&pV->pFile->Types, pV);
}

I32 _OnNamespaceDie(const DIE_VISIT* pV) {
  if (pV->pFile->pDwarf == nullptr) return 0;
  return _AddKey(&pV->pFile->Namespaces, pV);
}

I32 _OnNamespaceExtDie(const DIE_VISIT* pV) {
  if (_ELFP_FindSlot(pV->pDie, DW_AT_extension) == nullptr) return 0;
  return _AddKey(&pV->pFile->NamespaceExts, pV);
}

I32 _OnMemberDie(const DIE_VISIT* pV) {
  if (pV->Parent == 0 || !_IsAggregateTag(pV->ParentTag) || !_NotArtificial(pV->pDie)) return 0;
  DWARF_DIE* pDef = ELFP_DieGetDefinition(pV->pDie);
  U64 Key = pDef != nullptr ? ELFP_GetDieKey(pDef) : ELFP_GetDieKey(pV->pDie);
  U64 Owner = _ELFP_MakeDieKey(pV->Parent, pV->IsInfo);
  if (_AddToList(pV->pFile, Owner, pV->pParentInfo, &ELF_DIE_EXTRA::pMembers, Key,
                 &pV->pFile->NumMembers) != 0) {
    return 0;
  }
  return Key == ELFP_GetDieKey(pV->pDie) ? 1 : 0;
}

I32 _OnLocalDie(const DIE_VISIT* pV) {
  if (pV->Func == 0 || !_NotDeclaration(pV->pDie)) return 0;
  U64 Owner = _ELFP_MakeDieKey(pV->Func, pV->IsInfo);
  U64 Key = ELFP_GetDieKey(pV->pDie);
  return _AddToList(pV->pFile, Owner, pV->pFuncInfo, &ELF_DIE_EXTRA::pLocals, Key,
                    &pV->pFile->NumLocals) == 0;
}

I32 _OnBaseClassDie(const DIE_VISIT* pV) {
  if (pV->Parent == 0 || !_NotArtificial(pV->pDie)) return 0;
  U64 Owner = _ELFP_MakeDieKey(pV->Parent, pV->IsInfo);
  return _AddToList(pV->pFile, Owner, pV->pParentInfo, &ELF_DIE_EXTRA::pBaseClasses,
                    ELFP_GetDieKey(pV->pDie), nullptr) == 0;
}

// The callbacks of each kind of unit, in calling order, with their tags.
constexpr DIE_CALLBACK_ROW TYPE_ROW = {_OnTypeDie,
                                       {DW_TAG_typedef, DW_TAG_enumerator, DW_TAG_class_type,
                                        DW_TAG_structure_type, DW_TAG_union_type,
                                        DW_TAG_enumeration_type}};
constexpr DIE_CALLBACK_ROW MEMBER_ROW = {_OnMemberDie,
                                         {DW_TAG_member, DW_TAG_subprogram, DW_TAG_enumerator}};
constexpr DIE_CALLBACK_ROW BASE_CLASS_ROW = {_OnBaseClassDie, {DW_TAG_inheritance}};
constexpr DIE_CALLBACK_ROW _aTypeUnitRows[] = {TYPE_ROW, MEMBER_ROW, BASE_CLASS_ROW};
constexpr DIE_CALLBACK_ROW _aCompileUnitRows[] = {
    {_OnGlobalVarDie, {DW_TAG_variable}},
    {_OnFuncDie, {DW_TAG_subprogram}},
    {_OnInlinedFuncDie, {DW_TAG_inlined_subroutine}},
    TYPE_ROW,
    {_OnNamespaceDie, {DW_TAG_namespace}},
    {_OnNamespaceExtDie, {DW_TAG_namespace}},
    MEMBER_ROW,
    {_OnLocalDie, {DW_TAG_variable, DW_TAG_formal_parameter}},
    BASE_CLASS_ROW,
};

// The filter of a callback table: per tag, the rows that act on it.
template <size_t N> constexpr CALLBACK_MASKS _MakeMasks(const DIE_CALLBACK_ROW (&aRows)[N]) {
  static_assert(N <= 16, "a mask holds 16 rows");
  CALLBACK_MASKS Masks = {};
  for (size_t i = 0; i < N; ++i) {
    for (U32 Tag : aRows[i].aTags) {
      if (Tag == 0) break;
      if (Tag >= CALLBACK_TAG_LIMIT) throw "a callback tag lies past CALLBACK_TAG_LIMIT";
      Masks.aMask[Tag] |= (U16)(1u << i);
    }
  }
  return Masks;
}
constexpr CALLBACK_MASKS _TypeUnitMasks = _MakeMasks(_aTypeUnitRows);
constexpr CALLBACK_MASKS _CompileUnitMasks = _MakeMasks(_aCompileUnitRows);

bool _IsFuncTag(U64 Tag) {
  return Tag == DW_TAG_subprogram || Tag == DW_TAG_inlined_subroutine ||
         Tag == DW_TAG_subroutine_type;
}

// Tags whose named DIEs enter the name index: the type tags and the data and function tags.
bool _IsIndexedTag(U64 Tag) {
  return _ELFP_IsTypeTag(Tag) || Tag == DW_TAG_formal_parameter || Tag == DW_TAG_member ||
         Tag == DW_TAG_inlined_subroutine || Tag == DW_TAG_constant || Tag == DW_TAG_variable;
}

// Brings the ancestor stack to the DIE's parent and gives the visit record.
DIE_VISIT _Enter(UNIT_WALK* pW, DWARF_DIE* pDie, const DWARF_DIE* pParent) {
  if (pParent == nullptr) {
    pW->Depth = 0;
  } else {
    while (pW->Depth > 0 && pW->paStack[pW->Depth - 1].Offset != pParent->Offset)
      --pW->Depth;
  }
  DIE_VISIT V = {pW->pFile, pDie,   _ELFP_DieTag(pDie), _ELFP_DieIsInfo(pDie), 0, 0, 0, nullptr,
                 nullptr,   nullptr};
  if (pW->Depth > 0) {
    const ANCESTOR& Top = pW->paStack[pW->Depth - 1];
    V.Parent = Top.Offset;
    V.ParentTag = Top.Tag;
    V.Func = Top.Func;
    V.pParentInfo = Top.pInfo;
    V.pFuncInfo = Top.pFuncInfo;
  }
  return V;
}

void _Push(UNIT_WALK* pW, const DIE_VISIT& V) {
  if (pW->Depth == pW->Capacity) {
    U32 NewCapacity = pW->Capacity == 0 ? 64 : pW->Capacity * 2;
    ANCESTOR* paNew = (ANCESTOR*)realloc(pW->paStack, NewCapacity * sizeof(ANCESTOR));
    if (paNew == nullptr) return;
    pW->paStack = paNew;
    pW->Capacity = NewCapacity;
  }
  const bool IsFunc = _IsFuncTag(V.Tag);
  pW->paStack[pW->Depth++] = ANCESTOR{V.pDie->Offset, V.Tag, IsFunc ? (U64)V.pDie->Offset : V.Func,
                                      V.pInfo, IsFunc ? V.pInfo : V.pFuncInfo};
}

// Keeps a DIE of the walk: a copy of the transient DIE (not a second read) is registered, into
// the slot its visit took when the table has not grown since. The copies live as long as the
// file's arena, which frees them at the close in a few blocks.
void _Keep(ELF_FILE* pFile, DWARF_DIE* pDie, ELFP_DIE_SLOT* pSlot, U64 Capacity) {
  if (pFile->Dies.Capacity == Capacity) {
    _ELFP_RegisterCopyAt(pFile, pSlot, pDie);
  } else {
    _ELFP_RegisterCopy(pFile, pDie);
  }
}

void _VisitDie(DWARF_DIE* pDie, const DWARF_DIE* pParent, void* pArg) {
  UNIT_WALK* pW = (UNIT_WALK*)pArg;
  DWARF_DEBUG* pDebug = _dwarf_die_debug(pDie);
  // Look-ups by the callbacks may read DIEs of other units; the walk goes on in this one.
  DWARF_UNIT* pCompileUnit = pDebug->pCurrentCompileUnit;
  DWARF_UNIT* pTypeUnit = pDebug->pCurrentTypeUnit;
  DIE_VISIT V = _Enter(pW, pDie, pParent);
  ELFP_DIE_SLOT* pSlot = nullptr;
  ELF_DIE_INFO* pInfo =
      _ELFP_GetDieInfoAt(pW->pFile, _ELFP_MakeDieKey(pDie->Offset, V.IsInfo), &pSlot);
  const U64 Capacity = pW->pFile->Dies.Capacity; // the slot holds while the table does not grow
  V.pInfo = pInfo;
  if (pInfo != nullptr && V.Parent != 0) pInfo->ParentOffset = (U32)V.Parent;
  I32 Keep = 0;
  if (pInfo != nullptr && !pInfo->Visited) {
    U32 Rows = V.Tag < CALLBACK_TAG_LIMIT ? pW->pMasks->aMask[V.Tag] : 0;
    for (; Rows != 0; Rows &= Rows - 1)
      Keep |= pW->paRows[__builtin_ctz(Rows)].pfCallback(&V);
    pInfo->Visited = 1;
  }
  _ELFP_IndexName(pW->pFile, pDie);
  if (Keep && pParent != nullptr) _Keep(pW->pFile, pDie, pSlot, Capacity);
  _Push(pW, V);
  pDebug->pCurrentCompileUnit = pCompileUnit;
  pDebug->pCurrentTypeUnit = pTypeUnit;
}

// C 1, C++ 2, else 0, by DW_AT_language or the unit's name.
I32 _UnitLang(DWARF_DIE* pUnitDie) {
  U8 Found = 0;
  U64 Lang = _ELFP_GetDieAttrNumber(pUnitDie, DW_AT_language, &Found);
  if (Found) {
    if (Lang == 1 || Lang == 2 || Lang == 12 || Lang == 29) return 1;
    if (Lang == 4 || Lang == 25 || Lang == 26 || Lang == 33) return 2;
    return 0;
  }
  const char* sName = _ELFP_GetOwnString(pUnitDie, DW_AT_name);
  if (sName == nullptr) return 0;
  if (strstr(sName, ".cpp") != nullptr) return 2;
  return strstr(sName, ".c") != nullptr ? 1 : 0;
}

I32 _WalkUnit(ELF_FILE* pFile, DWARF_DIE* pUnitDie) {
  if (pFile == nullptr || pUnitDie == nullptr) return -1;
  UNIT_WALK W = {pFile, _aCompileUnitRows, &_CompileUnitMasks, nullptr, 0, 0};
  if (!_ELFP_DieIsInfo(pUnitDie)) W = {pFile, _aTypeUnitRows, &_TypeUnitMasks, nullptr, 0, 0};
  // The walk releases what it reads, its first DIE too: it runs on a copy of the unit DIE.
  DWARF_DIE* pCopy = _dwarf_die_at_offset(pUnitDie, pUnitDie->Offset);
  if (pCopy == nullptr) return -1;
  _dwarf_walk_dies(pFile->pDwarf, pCopy, _VisitDie, &W);
  free(W.paStack);
  if (_UnitLang(pUnitDie) == 2) pFile->SrcLang = 2;
  return 0;
}

// ---- Messages with arguments --------------------------------------------------------------------

// Sends a warning of a parser code with up to two argument texts.
void _WarnWithArgs(I32 Code, const char* sArg0, const char* sArg1) {
  ELF_MSG Msg = {};
  Msg.Code = Code;
  Msg.Flags = ELFP_FLAGS_WARNING;
  Msg.sText = ELFP_GetMsgText(Code);
  Msg.apArgs[0] = sArg0;
  Msg.apArgs[1] = sArg1;
  Msg.NumArgs = sArg1 != nullptr ? 2 : 1;
  _ELFP_SendMsg(&Msg);
}

void _WarnUnit(I32 Code, const DWARF_UNIT* pUnit) {
  char acOffset[24] = "";
  if (pUnit != nullptr) {
    PRINT_Format(acOffset, sizeof(acOffset), "0x%llX", (unsigned long long)pUnit->Offset);
  }
  _WarnWithArgs(Code, acOffset, nullptr);
}

// ---- Passes -------------------------------------------------------------------------------------

// The times of the loader's steps in milliseconds.
struct LOAD_TIMES {
  I64 Types;  // type-unit walks
  I64 Info;   // compile-unit walks
  I64 Lines;  // line rows
  I64 Macros; // macros
  I64 Frames; // call frames
};

} // namespace

I32 _ELFP_IndexSrcLines(ELF_FILE* pFile, DWARF_DIE* pUnitDie) {
  if (_ELFP_FindSlot(pUnitDie, DW_AT_stmt_list) == nullptr) return 0;
  DWARF_LINEINFO* pInfo = nullptr;
  I32 Result = dwarf_srclines_table(pUnitDie, &pInfo);
  if (Result == DWARF_RES_ERROR) return -1;
  if (Result != DWARF_RES_OK) return 0;
  // The rows of a block follow each other in row order: the blocks, with the index of their
  // first row, find every row (ELFP_GetLineSrcFile). The blocks come newest first, each but the
  // newest full; the rows are the table's first RowCount, block by block.
  pInfo->UnitOffset = pUnitDie->pUnit->Offset;
  std::vector<std::pair<DWARF_LINE_BLOCK*, U64>> InOrder; // block, rows used
  U64 End = pInfo->RowCount;
  for (DWARF_LINE_BLOCK* pBlock = pInfo->pRowBlocks; pBlock != nullptr; pBlock = pBlock->pNext) {
    const U64 Used = pBlock->Used <= End ? pBlock->Used : End;
    End -= Used;
    if (Used != 0) InOrder.push_back({pBlock, Used});
  }
  VEC_U64& Blocks = pFile->SrcLineBlocks;
  VEC_U64& Starts = pFile->SrcLineStarts;
  for (auto It = InOrder.rbegin(); It != InOrder.rend(); ++It) {
    VEC_PushU64(&Starts, pFile->NumSrcLines);
    VEC_PushU64(&Blocks, (U64)(uintptr_t)It->first);
    if (Blocks.NumItems != Starts.NumItems) { // out of memory: this table's rows go
      Starts.NumItems = Blocks.NumItems = std::min(Starts.NumItems, Blocks.NumItems);
      return -1;
    }
    pFile->NumSrcLines += It->second;
  }
  return 0;
}

namespace {

// One pass over the type units (IsInfo 0) or the compile units (IsInfo 1).
void _UnitPass(ELF_FILE* pFile, U8 IsInfo, LOAD_TIMES* pTimes) {
  DWARF_DEBUG* pDebug = pFile->pDwarf;
  I32 Code = IsInfo ? _dwarf_info_first_cu(pDebug) : _dwarf_info_first_tu(pDebug);
  I32 MsgCode = IsInfo ? ELFP_MSG_COMPILE_UNIT_FAILED : ELFP_MSG_TYPE_UNIT_FAILED;
  while (Code == 0) {
    DWARF_UNIT* pUnit = IsInfo ? pDebug->pCurrentCompileUnit : pDebug->pCurrentTypeUnit;
    if (IsInfo && pUnit->Version > pFile->MaxDwarfVersion) pFile->MaxDwarfVersion = pUnit->Version;
    U8 NoEntry = 0;
    DWARF_DIE* pUnitDie = _ELFP_LoadDieAt(pDebug, 0, IsInfo, 0, &NoEntry);
    if (pUnitDie == nullptr) {
      _WarnUnit(MsgCode, pUnit);
    } else {
      if (_ELFP_RegisterDie(pFile, pUnitDie) != 1) {
        _dwarf_die_free(pUnitDie);
        pUnitDie = _ELFP_GetIndexedDie(pFile, _ELFP_MakeDieKey(pUnit->FirstDieOffset, IsInfo));
      }
      if (IsInfo && pUnitDie != nullptr) {
        CHUNKBUF_AppendU64(&pFile->CompileUnits, ELFP_GetDieKey(pUnitDie));
      }
      CHUNKBUF_AppendU64(IsInfo ? &pFile->CuOffsets : &pFile->TuOffsets, pUnit->FirstDieOffset);
      I64 Start = _NowMs();
      if (_WalkUnit(pFile, pUnitDie) < 0) _WarnUnit(MsgCode, pUnit);
      (IsInfo ? pTimes->Info : pTimes->Types) += _NowMs() - Start;
      if (IsInfo) {
        Start = _NowMs();
        if (_ELFP_IndexSrcLines(pFile, pUnitDie) < 0) _ELFP_ReportWarning(ELFP_MSG_LINES_FAILED);
        pTimes->Lines += _NowMs() - Start;
      }
    }
    pDebug->pCurrentCompileUnit = IsInfo ? pUnit : pDebug->pCurrentCompileUnit;
    pDebug->pCurrentTypeUnit = IsInfo ? pDebug->pCurrentTypeUnit : pUnit;
    Code = IsInfo ? _dwarf_info_next_cu(pDebug) : _dwarf_info_next_tu(pDebug);
  }
}

bool _HasSection(const ELF_FILE* pFile, I32 SectId) {
  return pFile->pDwarf->aDebugSectionIndex[SectId] >= 0;
}

I32 _LoadMacros(ELF_FILE* pFile) {
  if (!_HasSection(pFile, DWARF_SECT_DEBUG_MACINFO) &&
      !_HasSection(pFile, DWARF_SECT_DEBUG_MACRO)) {
    return 0;
  }
  _dwarf_macinfo_init(pFile->pDwarf);
  U64 NumSets = 0;
  DWARF_MACRO_SET* const* papSets = _dwarf_macinfo_sets(pFile->pDwarf, &NumSets);
  for (U64 s = 0; s < NumSets && papSets != nullptr; ++s) {
    for (U64 i = 0; papSets[s] != nullptr && i < papSets[s]->NumMacros; ++i) {
      DWARF_MACRO* pMacro = &papSets[s]->paMacros[i];
      if (pMacro->Type == 1 || pMacro->Type == 5 || pMacro->Type == 8 || pMacro->Type == 11) {
        CHUNKBUF_AppendU64(&pFile->Macros, (U64)(uintptr_t)pMacro);
      }
    }
  }
  return 0;
}

I32 _LoadCallFrames(ELF_FILE* pFile) {
  if (ELFP_FindSection(pFile, ".note.iar") >= 0) pFile->CfaOffsetScale = 4;
  if (!_HasSection(pFile, DWARF_SECT_DEBUG_FRAME)) return 0;
  DWARF_CIE** papCies = nullptr;
  DWARF_FDE** papFdes = nullptr;
  I64 NumCies = 0, NumFdes = 0;
  if (dwarf_get_fde_list(pFile->pDwarf, &papCies, &NumCies, &papFdes, &NumFdes) != DWARF_RES_OK) {
    return -1;
  }
  if (NumCies > 0) pFile->RetAddrReg = (U32)papCies[0]->ReturnAddressReg;
  pFile->NumCies = (U32)NumCies;
  pFile->NumFdes = (U32)NumFdes;
  pFile->paCies = (void**)papCies;
  pFile->paFdes = (void**)papFdes;
  return 0;
}

DWARF_DIE* _FindMainFuncDie(ELF_FILE* pFile) {
  for (I64 i = 0; i < pFile->Funcs.NumItems; ++i) {
    DWARF_DIE* pDie = _ELFP_GetIndexedDie(pFile, CHUNKBUF_GetU64(&pFile->Funcs, i));
    if (_ELFP_FindSlot(pDie, DW_AT_main_subprogram) != nullptr) return pDie;
  }
  for (I64 i = 0; i < pFile->Funcs.NumItems; ++i) {
    DWARF_DIE* pDie = _ELFP_GetIndexedDie(pFile, CHUNKBUF_GetU64(&pFile->Funcs, i));
    const char* sName = pDie != nullptr ? _ELFP_GetDieName(pDie, 0) : nullptr;
    if (sName != nullptr && strcmp(sName, "main") == 0) return pDie;
  }
  return nullptr;
}

// ---- Statistics ---------------------------------------------------------------------------------

template <typename... ARGS> void _Info(const char* sFormat, ARGS... Args) {
  PRINT_Format(ELFP_acMsgBuf, sizeof(ELFP_acMsgBuf), sFormat, Args...);
  _ELFP_ReportInfo();
}

void _ReportStatistics(const ELF_FILE* pFile, const LOAD_TIMES& T) {
  typedef long long LL;
  typedef unsigned long long ULL;
  _Info("parsed debug types section in ms: %ld", (long)T.Types);
  _Info("parsed debug info section in ms: %ld", (long)T.Info);
  _Info("parsed source line info in ms: %ld", (long)T.Lines);
  _Info("parsed macro info in ms: %ld", (long)T.Macros);
  _Info("parsed call frame info in ms: %ld", (long)T.Frames);
  _Info("File Size: %llu", (ULL)pFile->FileSize);
  _Info("debug_info size: %llu", (ULL)pFile->DebugInfoSize);
  _Info("debug_types size: %llu", (ULL)pFile->DebugTypesSize);
  _Info("DWARF Version: %d", (int)pFile->MaxDwarfVersion);
  I32 Order = ELFP_GetByteOrder(pFile);
  _Info("Data Encoding: %s", Order == 0   ? "Little Endian"
                             : Order == 1 ? "Big Endian"
                                          : "Unknown data encoding");
  _Info("Source Language: %s", pFile->SrcLang == 2 ? "C++" : "C");
  _Info("%8u ELF symbols", (unsigned)pFile->NumElfSyms);
  _Info("%8u DWARF symbols", (unsigned)pFile->NumDwarfSyms);
  _Info("%8lld Funcs", (LL)pFile->Funcs.NumItems);
  _Info("%8lld InlineFuncs", (LL)pFile->InlineFuncs.NumItems);
  _Info("%8lld Global variables", (LL)pFile->GlobalVars.NumItems);
  _Info("%8lld Types", (LL)pFile->Types.NumItems);
  _Info("%8u Members", (unsigned)pFile->NumMembers);
  _Info("%8u Local variables", (unsigned)pFile->NumLocals);
  _Info("%8lld Compilation units", (LL)pFile->CompileUnits.NumItems);
  _Info("%8lld SrcLines", (LL)pFile->NumSrcLines);
  _Info("%8lld Namespaces", (LL)pFile->Namespaces.NumItems);
  _Info("%8lld Namespace extensions", (LL)pFile->NamespaceExts.NumItems);
  _Info("%8lld Macros", (LL)pFile->Macros.NumItems);
  _Info("%8u FDEs", (unsigned)pFile->NumFdes);
  _Info("%8u CIEs", (unsigned)pFile->NumCies);
  _Info("Total init time: %ld ms", (long)(T.Types + T.Info + T.Lines + T.Macros + T.Frames));
}

// Steps 3 and 4 of the loader: counters and empty tables. -1 when the DIE table or the name
// index cannot be allocated.
I32 _InitTables(ELF_FILE* pFile) {
  pFile->SrcLang = 1;
  pFile->NumMembers = pFile->NumLocals = 0;
  pFile->CfaOffsetScale = 1;
  pFile->pMainFuncDie = nullptr;
  // The DIE index first: it measures the debug information that sizes the tables' chunks.
  const I32 DieIndex = _ELFP_InitDieIndex(pFile);
  for (const LIST_TABLE& t : _aListTables) {
    CHUNKBUF_Init(&(pFile->*t.pTable), _ListChunkSize(pFile, t.ChunkSize), sizeof(U64),
                  CHUNKBUF_CompareI64);
  }
  if (DieIndex != 0) return -1;
  U64MAP* pMap = (U64MAP*)calloc(1, sizeof(U64MAP));
  U64 Capacity = NAME_MAP_MIN;
  // One entry per name and tag: a few per kilobyte of debug information; the table grows.
  while (Capacity < pFile->DebugIndexSize / 128)
    Capacity *= 2;
  if (pMap == nullptr || !_MapInit(pMap, Capacity)) {
    _MapFree(pMap);
    return -1;
  }
  pFile->pNameIndex = pMap;
  return 0;
}

} // namespace

// ---- Name index ---------------------------------------------------------------------------------

void _ELFP_IndexName(ELF_FILE* pFile, DWARF_DIE* pDie) {
  if (pFile == nullptr || pFile->pNameIndex == nullptr) return;
  U64 Tag = _ELFP_DieTag(pDie);
  if (!_IsIndexedTag(Tag) && !_IsAggregateTag(Tag)) return;
  if (_IsAggregateTag(Tag) && _ELFP_GetDieOwnByteSize(pDie) == 0) return;
  if (pDie->sName == nullptr) pDie->sName = _ELFP_GetOwnString(pDie, DW_AT_name);
  U64 Key = _NameKey(pDie->sName, Tag, _ELFP_GetOwnFlag(pDie, DW_AT_declaration) ? 1 : 0);
  if (Key != 0) _MapPut(pFile->pNameIndex, Key, ELFP_GetDieKey(pDie), pDie->sName);
}

DWARF_DIE* _ELFP_FindNamedDie(ELF_FILE* pFile, const char* sName, U64 Tag, U8 IsDecl) {
  if (pFile == nullptr || pFile->pNameIndex == nullptr) return nullptr;
  const U64MAP* pMap = pFile->pNameIndex;
  U64 Key = _NameKey(sName, Tag, IsDecl);
  if (Key == 0) return nullptr;
  U64 Found = 0;
  for (U64 i = _MapSlot(pMap, Key); pMap->paSlots[i].Key != 0; i = (i + 1) & (pMap->Capacity - 1)) {
    if (pMap->paSlots[i].Key != Key) continue;
    // Equal keys may come from other names: the last entry with this name and tag wins.
    U64 DieKey = pMap->paSlots[i].Value;
    DWARF_DIE* pDie = ELFP_FindDie(pFile, DieKey & ELF_DIE_KEY_OFFSET_MASK,
                                   (DieKey & ELF_DIE_KEY_INFO_BIT) ? 1 : 0);
    if (pDie == nullptr || _ELFP_DieTag(pDie) != Tag) continue;
    if (pDie->sName == nullptr) pDie->sName = _ELFP_GetOwnString(pDie, DW_AT_name);
    if (pDie->sName != nullptr && strcmp(pDie->sName, sName) == 0) Found = DieKey;
  }
  return Found != 0 ? _ELFP_GetIndexedDie(pFile, Found) : nullptr;
}

// ---- Reading DIEs
// --------------------------------------------------------------------------------

namespace {

// The library's unit that holds the offset, for a file whose debug information was only set up
// (no unit tables); null when no loaded unit does.
DWARF_UNIT* _LoadedUnitAt(DWARF_DEBUG* pDebug, U64 Offset, U8 IsInfo) {
  DWARF_UNIT* pUnit = IsInfo ? pDebug->pFirstCompileUnit : pDebug->pFirstTypeUnit;
  while (pUnit != nullptr && !(pUnit->Offset <= Offset && Offset < pUnit->NextOffset))
    pUnit = pUnit->pNext;
  return pUnit;
}

} // namespace

void _ELFP_SelectUnitOf(DWARF_DEBUG* pDebug, U64 Offset, U8 IsInfo) {
  ELF_FILE* pFile = pDebug != nullptr ? pDebug->pUserData : nullptr;
  if (!_ELFP_IsKnown(pFile)) return;
  DWARF_UNIT*& pCurrent = IsInfo ? pDebug->pCurrentCompileUnit : pDebug->pCurrentTypeUnit;
  const CHUNKBUF* pTable = IsInfo ? &pFile->CuOffsets : &pFile->TuOffsets;
  if (pTable->NumItems == 0) {
    DWARF_UNIT* pUnit = _LoadedUnitAt(pDebug, Offset, IsInfo);
    if (pUnit != nullptr) pCurrent = pUnit;
    return;
  }
  I64 Index = CHUNKBUF_Search(pTable, &Offset, CHUNKBUF_CompareI64);
  if (Index < 0 || Index >= pTable->NumItems) return;
  U64 UnitDieOffset = CHUNKBUF_GetU64(pTable, Index);
  if (UnitDieOffset > Offset) {
    if (Index == 0) return;
    UnitDieOffset = CHUNKBUF_GetU64(pTable, Index - 1);
  }
  // The loader registers every unit DIE; reading one here would select its unit again.
  DWARF_DIE* pUnitDie = _ELFP_GetIndexedDie(pFile, _ELFP_MakeDieKey(UnitDieOffset, IsInfo));
  if (pUnitDie == nullptr && UnitDieOffset != Offset) {
    pUnitDie = ELFP_FindDie(pFile, UnitDieOffset, IsInfo);
  }
  if (pUnitDie != nullptr && pUnitDie->pUnit != nullptr) pCurrent = pUnitDie->pUnit;
}

DWARF_DIE* _ELFP_LoadDieAt(DWARF_DEBUG* pDebug, U64 Offset, U8 IsInfo, U8 SelectUnit,
                           U8* pNoEntry) {
  *pNoEntry = 0;
  DWARF_DIE* pDie = nullptr;
  I32 Result = DWARF_RES_ERROR;
  if (Offset == 0) {
    // The unit DIE of the current unit (library error 36 without one).
    Result = dwarf_siblingof_b(pDebug, nullptr, &pDie, IsInfo);
  } else {
    if (SelectUnit) _ELFP_SelectUnitOf(pDebug, Offset, IsInfo);
    Result = dwarf_offdie_b(pDebug, Offset, IsInfo, &pDie);
  }
  if (Result == DWARF_RES_OK) return pDie;
  if (Result == DWARF_RES_NO_ENTRY) {
    *pNoEntry = 1;
  } else if (Offset != 0) {
    char acOffset[24];
    PRINT_Format(acOffset, sizeof(acOffset), "0x%llX", (unsigned long long)Offset);
    _WarnWithArgs(ELFP_MSG_DIE_FAILED, acOffset, IsInfo ? "debug.info" : "debug.types");
  }
  return nullptr;
}

// ---- Loading and release ------------------------------------------------------------------------

bool _ELFP_bDwarfSetUpOnly = false;

I32 _ELFP_LoadDebugInfo(ELF_FILE* pFile) {
  if (!_ELFP_IsKnown(pFile)) return -1;
  ELFP_MsgArgs = {};
  if (dwarf_elf_init(pFile, &ELFP_DwarfHost, &pFile->pDwarf) != DWARF_RES_OK) {
    pFile->pDwarf = nullptr;
    _ELFP_ReportError(ELFP_MSG_DWARF_INIT_FAILED);
    return -1;
  }
  pFile->pDwarf->pUserData = pFile;
  if (_ELFP_bDwarfSetUpOnly) return 0;
  if (_InitTables(pFile) != 0) {
    _ELFP_ReportError(ELFP_MSG_OUT_OF_MEMORY);
    return -1;
  }
  LOAD_TIMES Times = {};
  _UnitPass(pFile, 0, &Times);
  _UnitPass(pFile, 1, &Times);
  pFile->pMainFuncDie = _FindMainFuncDie(pFile);
  I64 Start = _NowMs();
  if (_LoadMacros(pFile) < 0) _ELFP_ReportWarning(ELFP_MSG_MACROS_FAILED);
  Times.Macros = _NowMs() - Start;
  Start = _NowMs();
  I32 Result = _LoadCallFrames(pFile);
  if (Result < 0) _ELFP_ReportWarning(ELFP_MSG_CFI_FAILED);
  Times.Frames = _NowMs() - Start;
  _ReportStatistics(pFile, Times);
  return Result;
}

void _ELFP_FreeDebugInfo(ELF_FILE* pFile) {
  _ELFP_FreeIndexedDies(pFile);
  _ELFP_FreeDieInfoLists(pFile);
  _ELFP_FreeDieIndex(pFile);
  for (CHUNKBUF ELF_FILE::*pTable : _apTables)
    CHUNKBUF_Free(&(pFile->*pTable));
  VEC_FreeU64(&pFile->SrcLineBlocks);
  VEC_FreeU64(&pFile->SrcLineStarts);
  pFile->NumSrcLines = 0;
  pFile->SrcLinesReleased = 0;
  _MapFree(pFile->pNameIndex);
  pFile->pNameIndex = nullptr;
  _ELFP_FreeTypeTexts(pFile);
  _dwarf_debug_free(pFile->pDwarf);
  pFile->pDwarf = nullptr;
}
