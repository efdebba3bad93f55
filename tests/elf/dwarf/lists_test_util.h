// Shared set-up of the location-list, range-list and macro tests: built compile units with a
// DIE whose attributes name lists, section bytes written value by value, and a fixture class
// that empties the library-wide list caches and macro sets after each test.
#pragma once

#include <string>
#include <vector>

#include "../elfp_test_util.h"
#include "dwarf_builder.h"
#include "dwarf_test_util.h"

// One attribute of a built DIE: its value of Size bytes, or ULEB128 when Size is 0.
struct LIST_ATTR {
  U64 Attr;
  U64 Form;
  U64 Value;
  U32 Size;
};

// Appends a unit of that version (address size 8) with its own abbreviation table: the unit
// DIE with CuAttrs, one child DW_TAG_variable with VarAttrs. Gives the child's offset.
U64 BuildListUnit(CDwarfBuilder* pB, U16 Version, const std::vector<LIST_ATTR>& CuAttrs,
                  const std::vector<LIST_ATTR>& VarAttrs);

// Section bytes in the builder's byte order.
class CSectionBytes {
public:
  explicit CSectionBytes(const CDwarfBuilder& B) : m_B(B) {}
  CSectionBytes& Fixed(U64 Value, U32 Size);
  CSectionBytes& Uleb(U64 Value);
  CSectionBytes& Sleb(I64 Value);
  CSectionBytes& Bytes(const std::vector<U8>& v);
  CSectionBytes& Text(const std::string& s); // with its NUL
  // A DWARF 5 list contribution header (32-bit format, address size 8) whose unit length is
  // patched by EndContribution; gives its offset.
  U64 BeginContribution(U16 Version, U32 OffsetEntryCount);
  void EndContribution();
  U64 Pos() const { return Data.size(); }
  void Patch(U64 Offset, U64 Value, U32 Size);
  std::vector<U8> Data;

private:
  const CDwarfBuilder& m_B;
  U64 m_Start = 0;
};

class CListTest : public CDwarfTest {
protected:
  void TearDown() override;
  // The decoded attribute of the DIE at DieOffset of the first compile unit (made current);
  // the caller frees it. The DIE is kept until the test ends.
  DWARF_ATTR* AttrOf(U64 DieOffset, U16 Attr);
  // The unit of the n-th compile unit (0 first), all unit headers loaded.
  DWARF_UNIT* Unit(U32 Index);

  std::vector<DWARF_DIE*> m_Dies;
};
