// DWARF library interface: set-up on an ELF file of the parser, DIE navigation by child,
// sibling and offset, attribute values by kind and attribute forms.
//
// Public operations (no leading underscore) answer DWARF_RES_OK (0), DWARF_RES_ERROR (1, the
// error was reported through the handle's handler) or DWARF_RES_NO_ENTRY (-1). Internal
// operations answer 0 or a library code (35 = no entry). The line, location list, call frame
// and range operations are declared by their own modules.
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_attr.h"
#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_debug.h"
#include "elf/dwarf/dwarf_info.h"
#include "elf/dwarf/dwarf_sect.h"

// ---- Set-up ---------------------------------------------------------------------------------

// Creates a handle on an open ELF file that reads through the host's access methods and reports
// to its handler, and scans the file's sections. 0 with the handle; -1 when the file holds no
// DWARF debug information (code 7 reported); 1 on any other failure. The handle is released
// with _dwarf_debug_free.
I32 dwarf_elf_init(ELF_FILE* pFile, const DWARF_HOST* pHost, DWARF_DEBUG** ppDebug);

// ---- DIE navigation (every DIE handed out is a new record that the caller frees) ----------

// The first child of a DIE, in ".debug_info" (IsInfo) or ".debug_types" within the DIE's unit.
// 35 without report when the DIE has no children; 0 with the child; -1 for a null entry or
// when the walk runs off the unit (then code 4 is reported); 1 on other failures.
I32 dwarf_child_b(DWARF_DIE* pDie, DWARF_DIE** ppChild, U8 IsInfo);
// The next sibling of a DIE in the handle's current unit of the section chosen by IsInfo, or
// with no DIE the unit's first DIE. Results as dwarf_child_b; code 36 without a current unit.
I32 dwarf_siblingof_b(DWARF_DEBUG* pDebug, DWARF_DIE* pDie, DWARF_DIE** ppSibling, U8 IsInfo);
// The DIE at a section offset within a unit, in the unit's section: the code of
// _dwarf_die_parse; 1 (code 28 reported) for a missing argument.
I32 _dwarf_search_die_within_cu(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Offset,
                                DWARF_DIE** ppDie);
// The DIE at a section offset of ".debug_info" (IsInfo) or ".debug_types". 0; -1 when no DIE
// lies there (code 33 reported with the offset); 1 on other failures.
I32 dwarf_offdie_b(DWARF_DEBUG* pDebug, U64 Offset, U8 IsInfo, DWARF_DIE** ppDie);

// Visitor of a DIE walk: the DIE, its parent (null for the walk's first DIE) and the caller's
// argument. Both DIEs stay valid during the call only.
typedef void DWARF_DIE_VISITOR(DWARF_DIE* pDie, const DWARF_DIE* pParent, void* pArg);
// Visits pDie and every DIE below it in section order (depth first: first child, then next
// sibling, with the handle's current unit of the DIE's section) and frees each, pDie
// included. Ancestors wait on a heap stack, so deep nesting costs no call depth. A DIE's next
// sibling is where DW_AT_sibling says, else where reading its children ended (a subtree is
// read once); visited DIEs' records are read into again, so the walk allocates nothing per
// DIE. A read that fails (reported) ends its level and the walk goes on above it. Gives the
// failed reads.
U64 _dwarf_walk_dies(DWARF_DEBUG* pDebug, DWARF_DIE* pDie, DWARF_DIE_VISITOR* pfVisit, void* pArg);

// ---- Attribute values of a DIE (missing: the DIE has no such attribute) --------------------

// data1, flag and flag_present: 1 when the stored value is not 0. -1 without report when
// missing; 1 (code 6) for another form.
I32 dwarf_attrval_flag(DWARF_DIE* pDie, U16 Attr, I32* pValue);
// The text of a string form. -1 (code 32) when missing; 1 (code 6) for another form.
I32 dwarf_attrval_string(DWARF_DIE* pDie, U16 Attr, const char** psText);
// A signed constant form, sign-extended by its width. 1 without report for another form; -1
// (code 32, into the caller's record when given) when missing.
I32 dwarf_attrval_signed(DWARF_DIE* pDie, U16 Attr, I64* pValue, DWARF_ERROR* pError);
// addr, the unsigned constant forms and the unit-relative references (kept unit-relative);
// the index forms give their resolved value. 1 for another form; -1 (code 32) when missing. A
// missing DW_AT_type is looked for once on the DIE named by DW_AT_abstract_origin.
I32 dwarf_attrval_unsigned(DWARF_DIE* pDie, U16 Attr, U64* pValue, DWARF_ERROR* pError);

// ---- Attribute forms (a decoded attribute in; 1 with code 28 for a missing argument or a
// form outside the operation's list) ---------------------------------------------------------

// addr, or the resolved address of addrx and addrx1..4.
I32 dwarf_formaddr(const DWARF_ATTR* pAttr, U64* pValue);
// The unsigned constant forms; the resolved value of the index forms.
I32 dwarf_formudata(const DWARF_ATTR* pAttr, U64* pValue);
// The signed constant forms, sign-extended by their width.
I32 dwarf_formsdata(const DWARF_ATTR* pAttr, I64* pValue);
// A section offset: section-relative references as stored, unit-relative ones plus the unit's
// offset, index forms their resolved value; handed out in 32 bits.
I32 dwarf_global_formref(const DWARF_ATTR* pAttr, U32* pOffset);
