// Shared set-up of the location-list, range-list and macro tests.

#include "lists_test_util.h"

#include <cstdlib>

#include "elf/dwarf/dwarf_loc.h"
#include "elf/dwarf/dwarf_macro.h"
#include "elf/dwarf/dwarf_ranges.h"

namespace {

// Writes the bare value. The attribute's name and form reach the abbreviation table through
// _Specs, so Size has to suit the form chosen by the test.
void _PutAttr(CDwarfBuilder* pB, const LIST_ATTR& a) {
  if (a.Size == 0) {
    pB->Uleb(a.Value);
  } else {
    pB->Fixed(a.Value, a.Size);
  }
}

std::vector<CDwarfBuilder::ATTR_SPEC> _Specs(const std::vector<LIST_ATTR>& Attrs) {
  std::vector<CDwarfBuilder::ATTR_SPEC> v;
  for (const LIST_ATTR& a : Attrs)
    v.push_back({a.Attr, a.Form, 0});
  return v;
}

} // namespace

U64 BuildListUnit(CDwarfBuilder* pB, U16 Version, const std::vector<LIST_ATTR>& CuAttrs,
                  const std::vector<LIST_ATTR>& VarAttrs) {
  U64 Abbrevs = pB->BeginAbbrevTable();
  pB->Abbrev(1, DW_TAG_compile_unit, true, _Specs(CuAttrs));
  pB->Abbrev(2, DW_TAG_variable, false, _Specs(VarAttrs));
  pB->EndAbbrevTable();
  pB->BeginUnit(Version, 8, Abbrevs);
  // Codes 1 and 2 pick the abbreviations declared above. The values have to follow in the order of
  // the specs, because a DIE stores no attribute names beside them.
  pB->Uleb(1);
  for (const LIST_ATTR& a : CuAttrs)
    _PutAttr(pB, a);
  // Taken before the abbreviation code is written, so it is the offset of the DIE itself, which
  // AttrOf expects.
  U64 VarOffset = pB->Pos();
  pB->Uleb(2);
  for (const LIST_ATTR& a : VarAttrs)
    _PutAttr(pB, a);
  // The unit DIE is declared with children, so a zero code has to end their list.
  pB->Uleb(0);
  pB->EndUnit();
  return VarOffset;
}

CSectionBytes& CSectionBytes::Fixed(U64 Value, U32 Size) {
  m_B.PutFixed(&Data, Value, Size);
  return *this;
}

CSectionBytes& CSectionBytes::Uleb(U64 Value) {
  CDwarfBuilder::PutUleb(&Data, Value);
  return *this;
}

CSectionBytes& CSectionBytes::Sleb(I64 Value) {
  CDwarfBuilder::PutSleb(&Data, Value);
  return *this;
}

CSectionBytes& CSectionBytes::Bytes(const std::vector<U8>& v) {
  Data.insert(Data.end(), v.begin(), v.end());
  return *this;
}

CSectionBytes& CSectionBytes::Text(const std::string& s) {
  Data.insert(Data.end(), s.begin(), s.end());
  Data.push_back(0);
  return *this;
}

U64 CSectionBytes::BeginContribution(U16 Version, U32 OffsetEntryCount) {
  m_Start = Data.size();
  Fixed(0, 4).Fixed(Version, 2).Fixed(8, 1).Fixed(0, 1).Fixed(OffsetEntryCount, 4);
  return m_Start;
}

void CSectionBytes::EndContribution() {
  // The length leaves out its own 4 bytes: a bare header of 12 bytes gets the value 8.
  Patch(m_Start, Data.size() - m_Start - 4, 4);
}

void CSectionBytes::Patch(U64 Offset, U64 Value, U32 Size) {
  std::vector<U8> v;
  m_B.PutFixed(&v, Value, Size);
  // Overwrites in place without growing Data, so Offset + Size must lie within the bytes already
  // written.
  for (U32 i = 0; i < Size; ++i)
    Data[Offset + i] = v[i];
}

void CListTest::TearDown() {
  for (DWARF_DIE* pDie : m_Dies)
    _dwarf_die_free(pDie);
  m_Dies.clear();
  _dwarf_loclist_cleanup(m_pDebug);
  _dwarf_ranges_cleanup(m_pDebug);
  _dwarf_macinfo_release(m_pDebug);
  CDwarfTest::TearDown();
}

DWARF_ATTR* CListTest::AttrOf(U64 DieOffset, U16 Attr) {
  if (m_pDebug->pCurrentCompileUnit == nullptr && _dwarf_info_first_cu(m_pDebug) != 0) {
    return nullptr;
  }
  DWARF_DIE* pDie = DieAt(m_pDebug, DieOffset);
  if (pDie == nullptr) return nullptr;
  // Kept before the lookup, so TearDown frees the DIE even when the attribute is missing.
  m_Dies.push_back(pDie);
  return _dwarf_attr_lookup(pDie, Attr);
}

DWARF_UNIT* CListTest::Unit(U32 Index) {
  _dwarf_info_load(m_pDebug, 1, 1);
  DWARF_UNIT* pUnit = m_pDebug->pFirstCompileUnit;
  // An Index past the last unit ends the walk with null.
  for (U32 i = 0; i < Index && pUnit != nullptr; ++i)
    pUnit = pUnit->pNext;
  return pUnit;
}
