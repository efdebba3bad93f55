// DWARF location expressions and location lists: an expression is decoded into an array of
// operation records (DWARF_LOC), nothing is evaluated here; a location list of ".debug_loc"
// (units up to version 4) or ".debug_loclists" (version 5) becomes an array of location
// descriptions, each with the address range it applies to.
//
// List entries come out with absolute addresses in both sections: entries relative to a base
// address are rebased on the unit's DW_AT_low_pc, or on the base that a base-address entry of
// the list set. Lists are read once per handle and kept in two offset-indexed caches, one per
// section; their records live in the arena. Every read is bounded by its section (and, in
// ".debug_loclists", by the contribution that holds the list).
#pragma once

#include "core/types.h"
#include "elf/dwarf/dwarf_info.h"

struct DWARF_ATTR;

// One decoded operation (32 bytes). The operands by operation:
//   address, constants, LEB128 operands     operand1 the value (sign-extended where signed)
//   DW_OP_bregx                             register / offset
//   DW_OP_bit_piece, *_regval_type          first / second operand
//   DW_OP_call_ref                          DIE offset
//   *_implicit_pointer                      DIE offset / byte offset
//   DW_OP_implicit_value, *_entry_value     block length / pointer to the block
//   DW_OP_addrx, DW_OP_constx and the GNU   index / the ".debug_addr" entry (both 0 when
//   index forms                             it cannot be read)
//   *_const_type                            constant size / pointer to the constant bytes
//   *_deref_type, DW_OP_xderef_type         size / type offset
struct DWARF_LOC {
  U8 Op;        // DW_OP_*
  U64 Operand1; // first operand, 0 without
  U64 Operand2; // second operand, 0 without
  U64 Offset;   // offset of the operation within its expression
};

// One location description: an expression and the addresses where it applies, [LowPC, HighPC).
// A single expression has LowPC 0 and HighPC all ones. In a ".debug_loc" list a base-address
// entry keeps its stored values (LowPC all ones, HighPC the new base) and the closing entry
// (0, 0); both have no operations.
struct DWARF_LOCDESC {
  U64 LowPC;        // first address
  U64 HighPC;       // address after the last one
  U16 NumOps;       // operations in paOps
  DWARF_LOC* paOps; // the operations; null for an empty expression
};

// One location list (arena record).
struct DWARF_LOCLIST {
  DWARF_LOCDESC** papDescs; // the entries in list order (arena records)
  U64 NumDescs;             // entries
  U64 Offset;               // section offset the list was asked for
  U64 Length;               // bytes of a ".debug_loc" list, its closing entry included; 0 for
                            // a ".debug_loclists" list
};

// ---- Expressions ------------------------------------------------------------------------------

// How the operands of an operation are encoded, and so what its DWARF_LOC holds.
enum DWARF_LOC_OPND : U8 {
  OPND_REFUSED = 0, // not decoded: the expression fails
  OPND_NONE,        // no operand
  OPND_ADDR,        // an address of the expression's address size
  OPND_U1,
  OPND_S1, // 1 byte, unsigned or sign-extended
  OPND_U2,
  OPND_S2, // 2 bytes
  OPND_U4,
  OPND_S4,          // 4 bytes
  OPND_U8,          // 8 bytes
  OPND_ULEB,        // ULEB128
  OPND_SLEB,        // SLEB128
  OPND_ULEB_SLEB,   // ULEB128 register, SLEB128 offset
  OPND_ULEB_ULEB,   // two ULEB128
  OPND_REF,         // a DIE offset: the address size in DWARF 2, else the unit's offset size
  OPND_REF_SLEB,    // a DIE offset, then an SLEB128 byte offset
  OPND_BLOCK,       // ULEB128 length and that many bytes
  OPND_ADDR_INDEX,  // ULEB128 index into ".debug_addr"
  OPND_TYPED_CONST, // ULEB128 type offset (dropped), 1-byte size, that many bytes
  OPND_TYPED_DEREF, // 1-byte size, ULEB128 type offset
};

// The operand class of an operation code.
DWARF_LOC_OPND _dwarf_loc_op_class(U8 Op);

// Decodes the expression of Length bytes at pStart: counts its operations and, with a
// description, fills its operation array (at most NumOps entries). The number of operations,
// or -1 for an operation that is not decoded or runs past the end (code 10 reported with the
// operation's name, or its hex code).
I32 _dwarf_loc_fill_loc(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, DWARF_LOCDESC* pDesc,
                        I32 AddressSize, const U8* pStart, I32 Length);
// Counts, allocates the operation array from the arena and fills it. 0; 1 when the array
// cannot be allocated; 10 for an expression that cannot be decoded. An empty expression gives
// no operations and no array.
I32 _dwarf_loc_fill_locdesc(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, DWARF_LOCDESC* pDesc,
                            const U8* pStart, I32 Length, I32 AddressSize);
// A new description (low PC 0, high PC all ones) filled from the expression, on the heap, so
// that the caller releases it with _dwarf_locdesc_free. 0, or the code of the failing step
// (then nothing is handed out).
I32 _dwarf_loc_fill_locexpr(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, DWARF_LOCDESC** ppDesc,
                            const U8* pStart, I32 Length, I32 AddressSize);
// Releases a description made by _dwarf_loc_fill_locexpr or _dwarf_loc_add (null: nothing).
void _dwarf_locdesc_free(DWARF_LOCDESC* pDesc);
// Decodes the block of a location attribute (Value0 length, Value1 bytes) with the unit's
// address size into pAttr->pLocDesc; the asker releases it with _dwarf_locdesc_free before
// freeing the attribute. An attribute without length does nothing. 0; 28 for a missing
// argument, unit or handle; the code of _dwarf_loc_fill_locexpr.
I32 _dwarf_loc_add(DWARF_DIE* pDie, DWARF_ATTR* pAttr);

// ---- ".debug_loc" -------------------------------------------------------------------------------

// Reads the list at *pOffset and moves the offset past it. 0; 35 without the section (29
// reported) or for an offset outside it (28 reported); 1, 10 or 11 (reported) when the list
// cannot be read.
I32 _dwarf_loclist_add(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64* pOffset,
                       DWARF_LOCLIST** ppList);
// The entry reader: counts the entries from *pOffset and, with an array, fills them; the
// offset ends after the list. 0, 10 or 11.
I32 _dwarf_loclist_add_locdesc(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit,
                               const DWARF_SECTION* pSection, U64* pOffset,
                               DWARF_LOCDESC** papDescs, U64* pCount, U64* pLength);

// ---- ".debug_loclists" ------------------------------------------------------------------------

// Reads the list at Offset (a list's start, or the position of an entry of its contribution's
// offsets array). 0; 35 without the section (29 reported) or for an offset outside it (28
// reported); 26 for a contribution that cannot be read (not reported); 1 or 10 (reported); the
// code of a failing ".debug_addr" look-up.
I32 _dwarf_loclists_add(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, U64 Offset, DWARF_LOCLIST** ppList);
// The entry reader of ".debug_loclists"; codes as _dwarf_loclists_add.
I32 _dwarf_loclists_add_locdesc(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit,
                                const DWARF_SECTION* pSection, U64 Offset, DWARF_LOCDESC** papDescs,
                                U64* pCount, U64* pLength);
// The start of the contribution that holds Offset. 0, or 26.
I32 _dwarf_loclists_find_header(DWARF_DEBUG* pDebug, const DWARF_SECTION* pSection, U64 Offset,
                                U64* pHeaderOffset);
// Reads one counted expression (ULEB128 length, then the bytes) at the cursor and with an
// array fills entry Index with the range and the operations. 0, 10 or 26.
I32 _dwarf_loclists_read_expr(DWARF_DEBUG* pDebug, DWARF_UNIT* pUnit, CURSOR* pCur,
                              DWARF_LOCDESC** papDescs, I32 Index, U64 LowPC, U64 HighPC);

// ---- Public ------------------------------------------------------------------------------------

// The location descriptions of a location attribute. Block forms give the attribute's one
// decoded expression (count 1); data4, data8 and sec_offset give the list at that offset of
// ".debug_loc" (".debug_loclists" in a unit of version 5 or later); loclistx the
// ".debug_loclists" list of its offsets-array entry. 0 with the entries (they stay the
// library's); -1 for data1 and data2 (no report), another form (code 6) or a list that cannot
// be found (code 5); 1 on other failures (reported).
I32 dwarf_loclist_n(DWARF_ATTR* pAttr, DWARF_LOCDESC*** ppapDescs, I64* pCount);

// Empties both list caches (the lists are arena records). Runs when a handle is released.
void _dwarf_loclist_cleanup(DWARF_DEBUG* pDebug);
