// DWARF attribute decoding: every form of a built DIE in either byte order, the DIE name taken
// at read time, index forms with and without their unit's base attributes, DW_FORM_ref_addr
// by unit version, and a form the library cannot read.

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dwarf_builder.h"
#include "dwarf_test_util.h"

namespace {

// Builds small DWARF units byte by byte with CDwarfBuilder, writes them to a temporary ELF file,
// opens that file through the library and compares what is decoded with what was written. A test
// fills the abbreviation table, then the unit, then calls WriteElf and Init, and moves to the
// first unit before it reads a DIE. BuildForms, driven by the FormCases table, serves the first
// two tests, and CheckCase compares one row of that table with its slot. Tests that open several
// files in a loop call TearDown and SetUp after each, because the fixture's m_pDebug holds one
// handle at a time.
class DwarfAttrTest : public CDwarfTest {};

// How a case's decoded value is checked.
enum CHECK : U8 {
  NUM,   // Value0.u and Value1.u
  BYTES, // Value0.u is the length, Value1.pBytes the bytes (sText)
  TEXT0, // Value0.sText
  TEXT1, // Value0.u and Value1.sText
};

// One attribute of the built DIE and what decoding it must give.
struct FORM_CASE {
  U64 Form;              // form in the abbreviation
  std::vector<U8> Bytes; // value bytes when Size is 0 (for indirect: the actual form)
  U64 Number;            // value written in the file's byte order when Size is not 0
  U32 Size;              // bytes of Number
  U64 SlotForm;          // the slot's form after reading
  CHECK Check;           // how the decoded value is checked
  U64 Value0;            // expected Value0.u (a length for BYTES)
  U64 Value1;            // expected Value1.u for NUM
  const char* sText;     // expected text or bytes
};

// With 8-byte entries, index 1 is read at 8 + 1 * 8 = 16, where BuildForms puts 0x2000.
const U64 ADDR_BASE = 8;    // DW_AT_addr_base of the unit: past the ".debug_addr" header
// Entries here are 4 bytes, so index 1 is read at 8 + 1 * 4 = 12 and leads to "second".
const U64 STR_OFF_BASE = 8; // DW_AT_str_offsets_base likewise
// BuildForms writes no list section, so the list forms are checked only up to the entry's position
// in the offsets array: index 2 gives 12 + 2 * 4 = 20, index 3 gives 24.
const U64 LISTS_BASE = 12;  // DW_AT_loclists_base and DW_AT_rnglists_base

// The forms, each as the value of a different attribute code of one DIE.
std::vector<FORM_CASE> FormCases(const CDwarfBuilder& B, U64 StrText, U64 LineStrText) {
  (void)B;
  // Size 0 marks values whose bytes are the same in both byte orders (LEB128 numbers, single
  // bytes, texts, blocks) or that take no bytes at all, as flag_present and implicit_const. For
  // example E5 8E 26 is 0x65 + (0x0E << 7) + (0x26 << 14) = 624485, and the signed byte 7F is -1.
  // The DW_FORM_indirect row has to stay last: IndirectSlotPointsPastTheFormCode looks for it in
  // the DIE's last slot.
  return {
      {DW_FORM_addr, {}, 0x8000123456, 8, DW_FORM_addr, NUM, 0x8000123456, 0, nullptr},
      {DW_FORM_data1, {}, 0xF0, 1, DW_FORM_data1, NUM, 0xF0, 0, nullptr},
      {DW_FORM_data2, {}, 0xF00D, 2, DW_FORM_data2, NUM, 0xF00D, 0, nullptr},
      {DW_FORM_data4, {}, 0xDEADBEEF, 4, DW_FORM_data4, NUM, 0xDEADBEEF, 0, nullptr},
      {DW_FORM_data8,
       {},
       0x0102030405060708,
       8,
       DW_FORM_data8,
       NUM,
       0x0102030405060708,
       0,
       nullptr},
      {DW_FORM_sdata, {0x7F}, 0, 0, DW_FORM_sdata, NUM, (U64)-1, 0, nullptr},
      {DW_FORM_udata, {0xE5, 0x8E, 0x26}, 0, 0, DW_FORM_udata, NUM, 624485, 0, nullptr},
      {DW_FORM_flag, {1}, 0, 0, DW_FORM_flag, NUM, 1, 0, nullptr},
      {DW_FORM_flag_present, {}, 0, 0, DW_FORM_flag_present, NUM, 1, 0, nullptr},
      {DW_FORM_implicit_const, {}, 0, 0, DW_FORM_implicit_const, NUM, (U64)-42, 0, nullptr},
      {DW_FORM_sec_offset, {}, 0x1234, 4, DW_FORM_sec_offset, NUM, 0x1234, 0, nullptr},
      {DW_FORM_ref1, {0x20}, 0, 0, DW_FORM_ref1, NUM, 0x20, 0, nullptr},
      {DW_FORM_ref2, {}, 0x120, 2, DW_FORM_ref2, NUM, 0x120, 0, nullptr},
      {DW_FORM_ref4, {}, 0x12345, 4, DW_FORM_ref4, NUM, 0x12345, 0, nullptr},
      {DW_FORM_ref8, {}, 0x123456789, 8, DW_FORM_ref8, NUM, 0x123456789, 0, nullptr},
      {DW_FORM_ref_udata, {0x80, 0x01}, 0, 0, DW_FORM_ref_udata, NUM, 0x80, 0, nullptr},
      {DW_FORM_ref_addr, {}, 0x4444, 4, DW_FORM_ref_addr, NUM, 0x4444, 0, nullptr},
      {DW_FORM_data16, {}, 0x11, 8, DW_FORM_data16, NUM, 0, 0x11, nullptr}, // after 8 zeros
      {DW_FORM_block1, {3, 0xA, 0xB, 0xC}, 0, 0, DW_FORM_block1, BYTES, 3, 0, "\x0a\x0b\x0c"},
      {DW_FORM_block, {2, 0xD, 0xE}, 0, 0, DW_FORM_block, BYTES, 2, 0, "\x0d\x0e"},
      {DW_FORM_exprloc, {1, 0x9C}, 0, 0, DW_FORM_exprloc, BYTES, 1, 0, "\x9c"},
      {DW_FORM_string, {'i', 'n', 't', 0}, 0, 0, DW_FORM_string, TEXT0, 0, 0, "int"},
      {DW_FORM_strp, {}, StrText, 4, DW_FORM_strp, TEXT1, StrText, 0, "in str"},
      {DW_FORM_line_strp,
       {},
       LineStrText,
       4,
       DW_FORM_line_strp,
       TEXT1,
       LineStrText,
       0,
       "in line str"},
      {DW_FORM_strx, {1}, 0, 0, DW_FORM_strx, TEXT1, 1, 0, "second"},
      {DW_FORM_strx1, {0}, 0, 0, DW_FORM_strx1, TEXT1, 0, 0, "first"},
      {DW_FORM_strx2, {}, 1, 2, DW_FORM_strx2, TEXT1, 1, 0, "second"},
      {DW_FORM_strx3, {}, 0, 3, DW_FORM_strx3, TEXT1, 0, 0, "first"},
      {DW_FORM_strx4, {}, 1, 4, DW_FORM_strx4, TEXT1, 1, 0, "second"},
      {DW_FORM_addrx, {1}, 0, 0, DW_FORM_addrx, NUM, 1, 0x2000, nullptr},
      {DW_FORM_addrx1, {0}, 0, 0, DW_FORM_addrx1, NUM, 0, 0x1000, nullptr},
      {DW_FORM_addrx2, {}, 1, 2, DW_FORM_addrx2, NUM, 1, 0x2000, nullptr},
      {DW_FORM_addrx3, {}, 0, 3, DW_FORM_addrx3, NUM, 0, 0x1000, nullptr},
      {DW_FORM_addrx4, {}, 1, 4, DW_FORM_addrx4, NUM, 1, 0x2000, nullptr},
      {DW_FORM_loclistx, {2}, 0, 0, DW_FORM_loclistx, NUM, 2, LISTS_BASE + 8, nullptr},
      {DW_FORM_rnglistx, {3}, 0, 0, DW_FORM_rnglistx, NUM, 3, LISTS_BASE + 12, nullptr},
      {DW_FORM_indirect, {DW_FORM_data2}, 0x0BAD, 2, DW_FORM_data2, NUM, 0x0BAD, 0, nullptr},
  };
}

// Each case gets a code of its own so that a look-up by attribute can find only that case's slot.
// The codes must stay within 16 bits, since CheckCase narrows them to U16.
const U64 FIRST_ATTR = 0x3000; // attribute codes of the cases: FIRST_ATTR + case index

// A version 5 unit: the unit DIE with the four base attributes, then one DIE holding every
// case's attribute. Gives the offset of the second DIE.
U64 BuildForms(CDwarfBuilder* pB, std::vector<FORM_CASE>* pCases) {
  CDwarfBuilder& B = *pB;
  // Both texts are added before FormCases runs, because their section offsets become the values to
  // write and the values to expect.
  U64 StrText = B.AddStr("in str");
  U64 LineStrText = B.AddLineStr("in line str");
  *pCases = FormCases(B, StrText, LineStrText);
  // ".debug_str_offsets" and ".debug_addr": an 8-byte header, then the entries.
  B.PutFixed(&B.StrOffsets, 0, 8);
  // "in str" and its NUL fill the first 7 bytes of ".debug_str", so "first" lands at offset 7 and
  // "second" at 13; those two numbers are the entries.
  B.PutFixed(&B.StrOffsets, B.AddStr("first"), 4);
  B.PutFixed(&B.StrOffsets, B.AddStr("second"), 4);
  // The 8 zero bytes stand in the header's place; the unit's base attribute points past them, so
  // their content plays no part in the look-ups.
  B.PutFixed(&B.Addr, 0, 8);
  B.PutFixed(&B.Addr, 0x1000, 8);
  B.PutFixed(&B.Addr, 0x2000, 8);
  std::vector<CDwarfBuilder::ATTR_SPEC> Specs;
  for (size_t i = 0; i < pCases->size(); ++i) {
    // Every specification carries -42, but Abbrev writes it only for DW_FORM_implicit_const, whose
    // value lives in the abbreviation and not in the DIE.
    Specs.push_back({FIRST_ATTR + i, (*pCases)[i].Form, -42});
  }
  B.BeginAbbrevTable();
  // Three bases use sec_offset and the range list base uses udata, so a base given as a plain
  // constant is covered too. The values of the unit DIE must follow in this order and in these
  // forms.
  B.Abbrev(1, DW_TAG_compile_unit, true,
           {{DW_AT_addr_base, DW_FORM_sec_offset},
            {DW_AT_str_offsets_base, DW_FORM_sec_offset},
            {DW_AT_loclists_base, DW_FORM_sec_offset},
            {DW_AT_rnglists_base, DW_FORM_udata}});
  B.Abbrev(2, DW_TAG_variable, false, Specs);
  B.EndAbbrevTable();
  B.BeginUnit(5, 8, 0);
  // The last base is a ULEB128 to match its udata form: 12 is the single byte 0x0C, where the
  // others take 4 bytes.
  B.Uleb(1).Fixed(ADDR_BASE, 4).Fixed(STR_OFF_BASE, 4).Fixed(LISTS_BASE, 4).Uleb(LISTS_BASE);
  // Taken before the abbreviation code is written, as a DIE's offset is that of its code. Here it
  // is 26: a 12-byte unit header, then 14 bytes of unit DIE (1 + 4 + 4 + 4 + 1).
  U64 DieOffset = B.Pos();
  B.Uleb(2);
  for (const FORM_CASE& c : *pCases) {
    // An indirect value starts with the actual form as a ULEB128; the 2 bytes of 0x0BAD then
    // follow through the Size branch.
    if (c.Form == DW_FORM_indirect) B.Uleb(c.Bytes[0]);
    // The halves go by file order, not by weight: in either byte order Value0.u is expected to
    // hold the first 8 bytes (0) and Value1.u the next 8 (0x11).
    if (c.Form == DW_FORM_data16) B.Fixed(0, 8); // the second half, after the first
    if (c.Size != 0) {
      B.Fixed(c.Number, c.Size);
    } else {
      // Writes nothing for flag_present and implicit_const, whose Bytes are empty.
      B.Bytes(c.Bytes);
    }
  }
  // The null entry that ends the unit DIE's children, needed because abbreviation 1 says it has
  // some.
  B.Uleb(0);
  B.EndUnit();
  return DieOffset;
}

// Checks one case both through its slot and through the attribute decoded by look-up. pSlot must
// be the slot of case c in pDie. A failed ASSERT leaves only this helper, so the caller goes on
// with the next case.
void CheckCase(DWARF_DIE* pDie, const DWARF_ATTR_SLOT* pSlot, const FORM_CASE& c) {
  // SlotForm differs from Form only for the indirect case, where the slot must already hold the
  // actual form, DW_FORM_data2.
  EXPECT_EQ(pSlot->Form, c.SlotForm);
  DWARF_ATTR* pAttr = _dwarf_attr_lookup(pDie, (U16)pSlot->Attr);
  ASSERT_NE(pAttr, nullptr);
  EXPECT_EQ(pAttr->Form, c.SlotForm);
  EXPECT_EQ(pAttr->pDie, pDie);
  switch (c.Check) {
  case NUM:
    EXPECT_EQ(pAttr->Value0.u, c.Value0);
    // Compared for single-value forms too, where the table expects 0, so a stray second value is
    // caught.
    EXPECT_EQ(pAttr->Value1.u, c.Value1);
    break;
  case BYTES: {
    EXPECT_EQ(pAttr->Value0.u, c.Value0);
    ASSERT_NE(pAttr->Value1.pBytes, nullptr);
    // The length comes from the case and not from a terminator, since block bytes are not text.
    EXPECT_EQ(memcmp(pAttr->Value1.pBytes, c.sText, c.Value0), 0);
    bool IsBlock = c.Form != DW_FORM_exprloc; // an expression leaves the block fields empty
    EXPECT_EQ(pAttr->BlockLength, IsBlock ? c.Value0 : 0);
    EXPECT_EQ(pAttr->pBlockData, IsBlock ? pAttr->Value1.pBytes : nullptr);
    break;
  }
  case TEXT0:
    EXPECT_STREQ(pAttr->Value0.sText, c.sText);
    break;
  case TEXT1:
    // Value0 keeps the raw offset or index beside the resolved text: DW_FORM_strx with index 1
    // gives 1 here and "second" in Value1.
    EXPECT_EQ(pAttr->Value0.u, c.Value0);
    EXPECT_STREQ(pAttr->Value1.sText, c.sText);
    break;
  }
  // The look-up hands over an allocated attribute that the caller frees; the DIE has its own
  // release routine.
  free(pAttr);
}

TEST_F(DwarfAttrTest, DecodesEveryFormInEitherByteOrder) {
  for (bool BigEndian : {false, true}) {
    SCOPED_TRACE(BigEndian ? "big-endian" : "little-endian");
    CDwarfBuilder B(BigEndian);
    std::vector<FORM_CASE> Cases;
    U64 DieOffset = BuildForms(&B, &Cases);
    ASSERT_EQ(Init(B.WriteElf("forms")), DWARF_RES_OK);
    ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
    DWARF_DIE* pDie = DieAt(m_pDebug, DieOffset);
    ASSERT_NE(pDie, nullptr);
    // The loop below steps through slots and cases side by side, so their counts must agree before
    // any slot is read.
    ASSERT_EQ(pDie->NumSlots, Cases.size());
    const DWARF_ATTR_SLOT* pSlot = _dwarf_die_slots(pDie);
    for (const FORM_CASE& c : Cases) {
      SCOPED_TRACE(_dwarf_form_name_text((U32)c.Form));
      CheckCase(pDie, pSlot, c);
      ++pSlot;
    }
    // The 1 is the null entry after the DIE. If any form were measured with a wrong size, the DIE
    // would not end exactly one byte before the unit does.
    EXPECT_EQ(pDie->NextOffset + 1, m_pDebug->pCurrentCompileUnit->NextOffset);
    _dwarf_die_free(pDie);
    EXPECT_TRUE(s_Msgs.empty());
    // Closes this byte order's file and readies the fixture for the next Init. SetUp also runs
    // after the last round, because the test framework calls TearDown once more when the test
    // ends.
    TearDown();
    SetUp();
  }
}

// A slot of an indirect attribute must describe the value itself: the actual form, and an offset
// past the form code, so that later decoding need not see the indirection.
TEST_F(DwarfAttrTest, IndirectSlotPointsPastTheFormCode) {
  CDwarfBuilder B;
  std::vector<FORM_CASE> Cases;
  U64 DieOffset = BuildForms(&B, &Cases);
  ASSERT_EQ(Init(B.WriteElf("indirect")), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
  DWARF_DIE* pDie = DieAt(m_pDebug, DieOffset);
  ASSERT_NE(pDie, nullptr);
  const DWARF_ATTR_SLOT* pSlot = _dwarf_die_last_attr(pDie);
  // Makes sure the last slot is the indirect case before its offsets are checked.
  ASSERT_EQ(pSlot->Attr, FIRST_ATTR + Cases.size() - 1);
  EXPECT_EQ(pSlot->Form, (U32)DW_FORM_data2);
  EXPECT_EQ(pSlot->Offset + 2, pDie->NextOffset); // the value ends the DIE
  // The form code is below 0x80 and so takes one byte, which makes it the byte just before the
  // value.
  EXPECT_EQ(m_pDebug->pInfoSection->pData[pSlot->Offset - 1], DW_FORM_data2); // the form code
  _dwarf_die_free(pDie);
}

// A name given by index is left null while the DIE is read and is resolved only by a later
// look-up, which can use the unit's string offsets base.
TEST_F(DwarfAttrTest, NameIsTakenAtReadTimeOnlyForTextsInPlaceOrInStringSections) {
  struct NAME_CASE {
    U64 Form;
    const char* sName; // of the DIE after reading
  };
  CDwarfBuilder B;
  // Both texts sit at offset 0 of their own sections, so a reader that took the wrong string
  // section would return the other name.
  U64 Strp = B.AddStr("strp name");
  U64 LineStrp = B.AddLineStr("line_strp name");
  B.PutFixed(&B.StrOffsets, 0, 8);
  // The only entry, at offset 8, where the unit's string offsets base points.
  B.PutFixed(&B.StrOffsets, B.AddStr("strx name"), 4);
  const NAME_CASE aCases[] = {
      {DW_FORM_string, "string name"},
      {DW_FORM_strp, "strp name"},
      {DW_FORM_line_strp, "line_strp name"},
      {DW_FORM_strx1, nullptr},
  };
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, true, {{DW_AT_str_offsets_base, DW_FORM_sec_offset}});
  // Abbreviation codes 2 to 5 follow the order of aCases; the DIEs below must be written in that
  // order for Offsets[i] to match aCases[i].
  for (U64 i = 0; i < 4; ++i)
    B.Abbrev(2 + i, DW_TAG_variable, false, {{DW_AT_name, aCases[i].Form}});
  B.EndAbbrevTable();
  B.BeginUnit(5, 8, 0);
  B.Uleb(1).Fixed(8, 4);
  std::vector<U64> Offsets;
  Offsets.push_back(B.Pos());
  B.Uleb(2).Text("string name");
  Offsets.push_back(B.Pos());
  B.Uleb(3).Fixed(Strp, 4);
  Offsets.push_back(B.Pos());
  B.Uleb(4).Fixed(LineStrp, 4);
  Offsets.push_back(B.Pos());
  // Index 0 in one byte, the size DW_FORM_strx1 calls for.
  B.Uleb(5).Fixed(0, 1);
  B.Uleb(0);
  B.EndUnit();
  ASSERT_EQ(Init(B.WriteElf("names")), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
  for (size_t i = 0; i < 4; ++i) {
    DWARF_DIE* pDie = DieAt(m_pDebug, Offsets[i]);
    ASSERT_NE(pDie, nullptr);
    if (aCases[i].sName == nullptr) {
      EXPECT_EQ(pDie->sName, nullptr);
      DWARF_ATTR* pAttr = _dwarf_attr_lookup(pDie, DW_AT_name);
      ASSERT_NE(pAttr, nullptr);
      // The index stays readable next to the text it was resolved to.
      EXPECT_EQ(pAttr->Value0.u, 0u);
      EXPECT_STREQ(pAttr->Value1.sText, "strx name");
      free(pAttr);
    } else {
      EXPECT_STREQ(pDie->sName, aCases[i].sName);
    }
    _dwarf_die_free(pDie);
  }
}

// The unit DIE carries neither an address base nor a range list base. The look-ups must still
// succeed, with the index in Value0 and 0 in Value1.
TEST_F(DwarfAttrTest, IndexFormsWithoutBaseKeepTheirIndex) {
  CDwarfBuilder B;
  B.PutFixed(&B.Addr, 0, 8);
  B.PutFixed(&B.Addr, 0, 8);
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, false,
           {{DW_AT_low_pc, DW_FORM_addrx}, {DW_AT_ranges, DW_FORM_rnglistx}});
  B.EndAbbrevTable();
  B.BeginUnit(5, 8, 0);
  // Different indexes, 5 and 6, so that a mix-up of the two attributes would show.
  B.Uleb(1).Uleb(5).Uleb(6);
  B.EndUnit();
  ASSERT_EQ(Init(B.WriteElf("nobase")), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
  DWARF_DIE* pDie = _dwarf_unit_die_parse(m_pDebug, m_pDebug->pCurrentCompileUnit);
  ASSERT_NE(pDie, nullptr);
  for (U16 Attr : {DW_AT_low_pc, DW_AT_ranges}) {
    DWARF_ATTR* pAttr = _dwarf_attr_lookup(pDie, Attr);
    ASSERT_NE(pAttr, nullptr);
    EXPECT_EQ(pAttr->Value0.u, Attr == DW_AT_low_pc ? 5u : 6u);
    EXPECT_EQ(pAttr->Value1.u, 0u);
    free(pAttr);
  }
  _dwarf_die_free(pDie);
}

TEST_F(DwarfAttrTest, RefAddrHasTheAddressSizeOnlyInVersion2) {
  for (U16 Version : {2, 3, 4}) {
    SCOPED_TRACE(Version);
    CDwarfBuilder B;
    B.BeginAbbrevTable();
    B.Abbrev(1, DW_TAG_compile_unit, false,
             {{DW_AT_specification, DW_FORM_ref_addr}, {DW_AT_name, DW_FORM_string}});
    B.EndAbbrevTable();
    B.BeginUnit(Version, 8, 0);
    // The name comes right after the reference, so it exposes a wrong size. Reading 8 bytes in
    // version 3 would swallow "afte" and leave "r"; reading 4 in version 2 would leave zero bytes
    // and an empty name.
    B.Uleb(1).Fixed(0x77, Version == 2 ? 8 : 4).Text("after");
    B.EndUnit();
    ASSERT_EQ(Init(B.WriteElf("ref_addr")), DWARF_RES_OK);
    ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
    DWARF_DIE* pDie = _dwarf_unit_die_parse(m_pDebug, m_pDebug->pCurrentCompileUnit);
    ASSERT_NE(pDie, nullptr);
    EXPECT_STREQ(pDie->sName, "after");
    DWARF_ATTR* pAttr = _dwarf_attr_lookup(pDie, DW_AT_specification);
    ASSERT_NE(pAttr, nullptr);
    EXPECT_EQ(pAttr->Value0.u, 0x77u);
    free(pAttr);
    _dwarf_die_free(pDie);
    TearDown();
    SetUp();
  }
}

// Units of other address and offset sizes that share one abbreviation table: each unit's values
// are measured with its own sizes, whichever unit read the table first.
TEST_F(DwarfAttrTest, UnitsOfOtherSizesShareAnAbbreviationTable) {
  struct UNIT_CASE {
    U16 Version;
    U8 AddrSize;
    bool Dwarf64;
    // Worked out by hand: the address size for version 2, otherwise the offset size, which is 8 in
    // the 64-bit format and 4 in the 32-bit one.
    U32 RefAddrSize;
  };
  // Neighbouring units differ in address size, offset size or both, so sizes kept from an earlier
  // unit would misread a later one. The last unit has 2-byte addresses but 4-byte references,
  // which tells the two sizes apart.
  const UNIT_CASE aUnits[] = {
      {4, 4, false, 4}, {2, 8, false, 8}, {4, 8, true, 8}, {3, 2, false, 4}};
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, false,
           {{DW_AT_low_pc, DW_FORM_addr},
            {DW_AT_specification, DW_FORM_ref_addr},
            {DW_AT_name, DW_FORM_string},
            {DW_AT_byte_size, DW_FORM_data1}});
  B.EndAbbrevTable();
  for (const UNIT_CASE& u : aUnits) {
    B.BeginUnit(u.Version, u.AddrSize, 0, u.Dwarf64);
    // The address depends on its size, such as 0x1236 for 2 bytes, and still fits the smallest
    // one.
    B.Uleb(1).Fixed(0x1234 + u.AddrSize, u.AddrSize).Fixed(0x77, u.RefAddrSize);
    // The name and the final byte stand after the fields of varying size, so an error in measuring
    // either field shifts them.
    B.Text("unit" + std::to_string(u.Version) + "_" + std::to_string(u.AddrSize)).Fixed(9, 1);
    B.EndUnit();
  }
  ASSERT_EQ(Init(B.WriteElf("shared_abbrevs")), DWARF_RES_OK);
  // Code carries the result of the latest unit step: each round requires 0 before it reads, and
  // after the last round it must say that no unit is left.
  I32 Code = _dwarf_info_first_cu(m_pDebug);
  for (const UNIT_CASE& u : aUnits) {
    SCOPED_TRACE(testing::Message() << u.Version << "/" << (int)u.AddrSize << "/" << u.Dwarf64);
    ASSERT_EQ(Code, 0);
    DWARF_DIE* pDie = _dwarf_unit_die_parse(m_pDebug, m_pDebug->pCurrentCompileUnit);
    ASSERT_NE(pDie, nullptr);
    const std::string Name = "unit" + std::to_string(u.Version) + "_" + std::to_string(u.AddrSize);
    EXPECT_STREQ(pDie->sName, Name.c_str());
    // This DIE has no children and no null entry follows it, so it ends exactly where its unit
    // ends.
    EXPECT_EQ(pDie->NextOffset, m_pDebug->pCurrentCompileUnit->NextOffset);
    for (const auto& [Attr, Value] :
         std::vector<std::pair<U16, U64>>{{DW_AT_low_pc, 0x1234u + u.AddrSize},
                                          {DW_AT_specification, 0x77},
                                          {DW_AT_byte_size, 9}}) {
      DWARF_ATTR* pAttr = _dwarf_attr_lookup(pDie, Attr);
      ASSERT_NE(pAttr, nullptr) << Attr;
      EXPECT_EQ(pAttr->Value0.u, Value) << Attr;
      free(pAttr);
    }
    _dwarf_die_free(pDie);
    Code = _dwarf_info_next_cu(m_pDebug);
  }
  EXPECT_EQ(Code, DWARF_ERR_NO_ENTRY);
}

// The report names the attribute, the DIE name read so far and the form, by number when it has no
// known name. Both DIEs must come back as null.
TEST_F(DwarfAttrTest, UnreadableFormFailsTheDieWithItsNames) {
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, true, {});
  // The name stands before the unreadable form, so it is already known when reading fails and
  // appears in the report as "v".
  B.Abbrev(2, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_string}, {DW_AT_byte_size, 0x02}});
  // No name is read in this DIE, so the report's second argument is empty.
  B.Abbrev(3, DW_TAG_variable, false, {{DW_AT_byte_size, 0x1f20}});
  B.EndAbbrevTable();
  B.BeginUnit(4, 8, 0);
  B.Uleb(1);
  U64 First = B.Pos();
  B.Uleb(2).Text("v").Fixed(0, 4);
  // Recorded while building, so the second DIE can be read without first finding where the
  // unreadable one ends.
  U64 Second = B.Pos();
  B.Uleb(3).Fixed(0, 4);
  B.Uleb(0);
  B.EndUnit();
  ASSERT_EQ(Init(B.WriteElf("form02")), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
  EXPECT_EQ(DieAt(m_pDebug, First), nullptr);
  EXPECT_EQ(DieAt(m_pDebug, Second), nullptr);
  std::vector<DWARF_TEST_MSG> v = Msgs(DWARF_ERR_FORM);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].Args, (std::vector<std::string>{"DW_AT_byte_size", "v", "0x2"}));
  EXPECT_EQ(v[1].Args, (std::vector<std::string>{"DW_AT_byte_size", "", "DW_FORM_GNU_ref_alt"}));
}

} // namespace

// Base attributes given in the index forms they are meant to resolve are not followed (they
// would name themselves): the index forms keep their index, unresolved.
TEST_F(DwarfAttrTest, BaseAttributesInIndexFormsAreNotFollowed) {
  CDwarfBuilder B;
  B.PutFixed(&B.Addr, 0, 8);
  B.PutFixed(&B.StrOffsets, 0, 8);
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, false,
           {{DW_AT_addr_base, DW_FORM_addrx},
            {DW_AT_str_offsets_base, DW_FORM_strx1},
            {DW_AT_loclists_base, DW_FORM_loclistx},
            {DW_AT_rnglists_base, DW_FORM_rnglistx},
            {DW_AT_low_pc, DW_FORM_addrx},
            {DW_AT_name, DW_FORM_strx1},
            {DW_AT_location, DW_FORM_loclistx},
            {DW_AT_ranges, DW_FORM_rnglistx}});
  B.EndAbbrevTable();
  B.BeginUnit(5, 8, 0);
  // After the abbreviation code come four bases with index 0, then four ordinary attributes with
  // index 1. The two strx1 values are written as fixed single bytes, the others as ULEB128.
  B.Uleb(1).Uleb(0).Fixed(0, 1).Uleb(0).Uleb(0).Uleb(1).Fixed(1, 1).Uleb(1).Uleb(1);
  B.EndUnit();
  ASSERT_EQ(Init(B.WriteElf("selfbase")), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
  DWARF_DIE* pDie = _dwarf_unit_die_parse(m_pDebug, m_pDebug->pCurrentCompileUnit);
  ASSERT_NE(pDie, nullptr);
  const struct {
    U16 Attr;
    U64 Index;
  } aCases[] = {{DW_AT_addr_base, 0},     {DW_AT_str_offsets_base, 0},
                {DW_AT_loclists_base, 0}, {DW_AT_rnglists_base, 0},
                {DW_AT_low_pc, 1},        {DW_AT_name, 1},
                {DW_AT_location, 1},      {DW_AT_ranges, 1}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.Attr);
    DWARF_ATTR* pAttr = _dwarf_attr_lookup(pDie, c.Attr);
    ASSERT_NE(pAttr, nullptr);
    // Every look-up must return with the index as written, 0 for the bases and 1 for the rest.
    EXPECT_EQ(pAttr->Value0.u, c.Index);
    EXPECT_EQ(pAttr->Value1.u, 0u); // no address, text or offsets-array position
    free(pAttr);
  }
  _dwarf_die_free(pDie);
}

// A slot keeps attribute codes in 16 bits; 0xFFFF and larger codes (damaged or odd producers)
// read back in full from the abbreviation, in the slot's, the look-up's and the decoded
// attribute's answers, in a copy too, and a larger code is not found under its low 16 bits.
TEST_F(DwarfAttrTest, LargeAttributeCodesReadBackInFull) {
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, true, {});
  // 0xFFFE lies just below the special range, 0xFFFF on its edge and 0x12345 beyond 16 bits.
  B.Abbrev(2, DW_TAG_variable, false,
           {{DW_AT_byte_size, DW_FORM_data1},
            {0x12345, DW_FORM_data1},
            {0xFFFF, DW_FORM_data2},
            {0xFFFE, DW_FORM_data1}});
  B.EndAbbrevTable();
  B.BeginUnit(4, 8, 0);
  B.Uleb(1);
  U64 DieOffset = B.Pos();
  // Each value is different, so a slot matched to the wrong code shows up in the decoded number.
  B.Uleb(2).Fixed(4, 1).Fixed(0x11, 1).Fixed(0x2222, 2).Fixed(0x33, 1);
  B.Uleb(0);
  B.EndUnit();
  ASSERT_EQ(Init(B.WriteElf("large_attrs")), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
  DWARF_DIE* pDie = DieAt(m_pDebug, DieOffset);
  ASSERT_NE(pDie, nullptr);
  ASSERT_EQ(pDie->NumSlots, 4u);
  DWARF_DIE* pCopy = _dwarf_die_copy(pDie);
  ASSERT_NE(pCopy, nullptr);
  const struct {
    U32 Attr;
    U64 Value;
  } aCases[] = {{DW_AT_byte_size, 4}, {0x12345, 0x11}, {0xFFFF, 0x2222}, {0xFFFE, 0x33}};
  // The copy must answer from its own slots, just as the original does.
  for (DWARF_DIE* p : {pDie, pCopy}) {
    for (U32 i = 0; i < 4; ++i) {
      SCOPED_TRACE(aCases[i].Attr);
      const DWARF_ATTR_SLOT* pSlot = &_dwarf_die_slots(p)[i];
      EXPECT_EQ(_dwarf_slot_attr(p, pSlot), aCases[i].Attr);
      // Compares addresses, so finding a different slot with an equal value would still fail.
      EXPECT_EQ(_dwarf_die_find_slot(p, aCases[i].Attr), pSlot);
      DWARF_ATTR* pAttr = _dwarf_attr_decode(p, pSlot);
      ASSERT_NE(pAttr, nullptr);
      EXPECT_EQ(pAttr->Attr, aCases[i].Attr);
      EXPECT_EQ(pAttr->Value0.u, aCases[i].Value);
      free(pAttr);
    }
    // 0x2345 is 0x12345 cut to 16 bits, a code that this DIE does not have.
    EXPECT_EQ(_dwarf_die_find_slot(p, 0x2345), nullptr);
  }
  _dwarf_die_free(pCopy);
  _dwarf_die_free(pDie);
  EXPECT_TRUE(s_Msgs.empty());
}
