// ELF parser: what the symbol database asks of one DIE. Attribute values with inheritance
// (declaration, abstract origin, definition, namespace extension), relations between DIEs, the
// accessors handed to ELFP_GetRelatedSym (elfp_die.cpp); names, C type texts, byte sizes,
// array layouts, bit offsets, address ranges and source file names (elfp_type.cpp).
//
// Every accessor takes a DIE and gives a registered DIE of the same file or null. Texts come
// back in module buffers that the next call of the same family overwrites. Not reentrant:
// callers hold the symbol-database lock.
#pragma once

#include "core/types.h"
#include "elf/elfp_handle.h"

struct DWARF_DIE;

enum { ELF_MAX_SCOPES = 64, ELF_MAX_ARRAY_DIMS = 10, ELF_NAME_BUF_SIZE = 2048 };

// Layout of an array type; all zero for a DIE that is not an array.
struct ELF_ARRAY_INFO {
  U64 TotalSize;                 // NumElems x ElemSize
  U64 ElemSize;                  // byte size of the element type
  U64 NumElems;                  // product of the dimension counts
  U64 NumDims;                   // dimensions (at most ELF_MAX_ARRAY_DIMS)
  U64 aDims[ELF_MAX_ARRAY_DIMS]; // element count per dimension, outermost first
};

// ---- Attribute values (elfp_die.cpp) ------------------------------------------------------------

// The attribute (with inheritance) as a number of any address, constant, flag or reference
// form; 0 with *pFound 0 when it cannot be read.
U64 ELFP_GetDieAttrUInt(DWARF_DIE* pDie, U16 Attr, U8* pFound);
// The bytes of a block-form DW_AT_const_value in a buffer shared by all calls; the byte count,
// 0 for another form, a missing value or a block over the size limit (warning 45).
U64 ELFP_GetDieBlockAttr(DWARF_DIE* pDie, const U8** ppData);

// ---- Accessors (elfp_die.cpp) -------------------------------------------------------------------

// Index 0, or a DIE not of a type tag: the first type-tag DIE along DW_AT_type (typedefs and
// qualifiers looked through); a non-zero index on a type DIE starts from the DIE. A
// declaration gives way to its definition.
DWARF_DIE* ELFP_DieGetType(DWARF_DIE* pDie, U32 Index);
DWARF_DIE* ELFP_DieGetMember(DWARF_DIE* pDie, U32 Index);
DWARF_DIE* ELFP_DieGetLocal(DWARF_DIE* pDie, U32 Index);
DWARF_DIE* ELFP_DieGetBaseClass(DWARF_DIE* pDie, U32 Index);
DWARF_DIE* ELFP_DieGetAbstractOrigin(DWARF_DIE* pDie);
DWARF_DIE* ELFP_DieGetObjectPointer(DWARF_DIE* pDie);
// The definition of a declaration (by link, else by name and tag); null for other DIEs.
DWARF_DIE* ELFP_DieGetDefinition(DWARF_DIE* pDie);
// The declaration of a definition (by link, else by name and tag); null without a name.
DWARF_DIE* ELFP_DieGetDeclaration(DWARF_DIE* pDie);
DWARF_DIE* ELFP_DieGetParent(DWARF_DIE* pDie);
// The unit DIE of the DIE's unit.
DWARF_DIE* ELFP_GetCompileUnitDie(DWARF_DIE* pDie);

// ---- Relations and members (elfp_die.cpp) -------------------------------------------------------

// The handle of the DIE's direct DW_AT_type target (typedefs and qualifiers kept); 0.
ELF_SYM_HANDLE ELFP_GetTypeHandle(DWARF_DIE* pDie);
// The enclosing scopes, innermost first, as handles into paScopes (at most ELF_MAX_SCOPES;
// paScopes may be null); the number of scopes.
U32 ELFP_GetScopeChain(DWARF_DIE* pDie, ELF_SYM_HANDLE* paScopes);
// Members of the DIE, else of its definition or of the declaration it completes.
U32 ELFP_GetDieNumMembers(DWARF_DIE* pDie, I32 Depth);
// 1 public, 2 protected, 3 private; 0 outside a class, structure or union.
U32 ELFP_GetDieAccess(DWARF_DIE* pDie);

// ---- Names, types, sizes and ranges (elfp_type.cpp) ---------------------------------------------

// The C text of the DIE's type, cached in its side record; "" without one.
const char* ELFP_GetDieTypeName(DWARF_DIE* pDie);
// The byte size of a symbol: of its type chain, else of its code range.
U64 ELFP_GetDieByteSize(DWARF_DIE* pDie);
void ELFP_GetArrayInfo(ELF_ARRAY_INFO* pInfo, DWARF_DIE* pDie);
U64 ELFP_GetDieBitSize(DWARF_DIE* pDie);
// Bit offset of a bit field from the least significant bit of its storage unit.
U64 ELFP_GetDieBitOffset(DWARF_DIE* pDie);
// The file that DW_AT_decl_file or DW_AT_call_file names; "" without one.
const char* ELFP_GetDieSrcFileName(DWARF_DIE* pDie, U16 Attr);
// Configuration flags of the parser (bit 0: judge bit numbering by the first member).
extern U32 ELFP_ConfigFlags;

// ---- Locations (elfp_loc.cpp) -------------------------------------------------------------------

// The offset of a data member, enumerator or member function in its parent; 0.
U64 ELFP_GetMemberOffset(DWARF_DIE* pDie);
