// DWARF library interface: DIE navigation by child, sibling and offset, attribute values by
// kind, and attribute forms, on built units and on real files.

#include <cstdlib>
#include <utility>
#include <vector>

#include "../elfp_test_util.h"
#include "dwarf_builder.h"
#include "dwarf_test_util.h"

namespace {

// Fixture for reading attributes and moving between DIEs. Tests that call BuildValues get a small
// two-unit file opened in m_pDebug and look up DIEs by the offsets it records. The other tests
// write their own file or open a host fixture.
class DwarfNavTest : public CDwarfTest {
protected:
  // Unit DIE (children) > V (a variable with one attribute per form below), W (DW_AT_sibling
  // pointing back at V); a second unit with one DIE.
  void BuildValues() {
    CDwarfBuilder B;
    m_Strp = B.AddStr("the name");
    // DW_AT_addr_base is 0, so entries count from the start of the section: index 0 is this zero
    // and index 1, at byte 8, is 0x4000. V's DW_FORM_addrx value of 1 therefore resolves to
    // 0x4000.
    B.PutFixed(&B.Addr, 0, 8);
    B.PutFixed(&B.Addr, 0x4000, 8);
    B.BeginAbbrevTable();
    B.Abbrev(1, DW_TAG_compile_unit, true, {{DW_AT_addr_base, DW_FORM_sec_offset}});
    // The order here fixes the order of the bytes written for V and X below. DW_FORM_flag_present
    // and DW_FORM_implicit_const take no bytes in the DIE; the -3 lives in the abbreviation and so
    // applies to both variables.
    B.Abbrev(2, DW_TAG_variable, false,
             {{DW_AT_name, DW_FORM_strp},
              {DW_AT_external, DW_FORM_flag_present},
              {DW_AT_declaration, DW_FORM_flag},
              {DW_AT_const_value, DW_FORM_data1},
              {DW_AT_byte_size, DW_FORM_sdata},
              {DW_AT_decl_line, DW_FORM_implicit_const, -3},
              {DW_AT_low_pc, DW_FORM_addrx},
              {DW_AT_entry_pc, DW_FORM_addr},
              {DW_AT_type, DW_FORM_ref4},
              {DW_AT_specification, DW_FORM_ref_addr},
              {DW_AT_stmt_list, DW_FORM_sec_offset},
              {DW_AT_producer, DW_FORM_string},
              {DW_AT_location, DW_FORM_exprloc}});
    // Declared with children, so a W without any still needs a null entry of its own to close the
    // list.
    B.Abbrev(3, DW_TAG_subprogram, true, {{DW_AT_sibling, DW_FORM_ref4}});
    B.EndAbbrevTable();
    m_Unit = B.BeginUnit(5, 8, 0);
    B.Uleb(1).Fixed(0, 4); // DW_AT_addr_base
    m_V = B.Pos();
    // In order: abbreviation code 2, name, declaration 0, const_value 0xFF, byte_size -2, address
    // index 1, entry_pc 0x1234. The next line goes on with type, specification, stmt_list,
    // producer and a one-byte location expression.
    B.Uleb(2).Fixed(m_Strp, 4).Fixed(0, 1).Fixed(0xFF, 1).Sleb(-2).Uleb(1).Fixed(0x1234, 8);
    B.Fixed(0x40, 4).Fixed(0x99, 4).Fixed(0xFFFFFFF0, 4).Text("p").Bytes({1, 0x9C});
    m_W = B.Pos();
    // DW_FORM_ref4 counts from the start of the unit. The section offset m_V can be stored
    // unchanged only because this unit starts at offset 0.
    B.Uleb(3).Fixed(m_V, 4);
    // The first null ends W's empty child list, the second ends the children of the unit DIE.
    B.Uleb(0).Uleb(0);
    B.EndUnit();
    m_Unit2 = B.BeginUnit(4, 8, 0);
    m_X = B.Pos();
    // X shares V's abbreviation and name but has other values. A version 4 header is 11 bytes
    // against 12 in version 5, so m_X is m_Unit2 + 11.
    B.Uleb(2).Fixed(m_Strp, 4).Fixed(1, 1).Fixed(0, 1).Sleb(0).Uleb(0).Fixed(0, 8);
    B.Fixed(0, 4).Fixed(0, 4).Fixed(0, 4).Text("x").Bytes({0});
    B.EndUnit();
    ASSERT_EQ(Init(B.WriteElf("values")), DWARF_RES_OK);
    // Navigation by sibling works on the current unit, so one has to be selected before the tests
    // start. A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
  }
  // Section offsets filled in by BuildValues: m_Strp in the string section, the others where the
  // units and their DIEs begin. They are 0 until it has run.
  U64 m_Strp = 0, m_Unit = 0, m_V = 0, m_W = 0, m_Unit2 = 0, m_X = 0;
};

// A flag can come from either flag form or from a constant, and an absent one gives
// DWARF_RES_NO_ENTRY without a message. A string form is an error, reported with the attribute,
// the DIE's name and the form.
TEST_F(DwarfNavTest, FlagValues) {
  BuildValues();
  DWARF_DIE* pDie = DieAt(m_pDebug, m_V);
  ASSERT_NE(pDie, nullptr);
  // Starts at a value no flag has, so the first check also proves that the call wrote its result.
  I32 Flag = -5;
  EXPECT_EQ(dwarf_attrval_flag(pDie, DW_AT_external, &Flag), DWARF_RES_OK);
  EXPECT_EQ(Flag, 1);
  EXPECT_EQ(dwarf_attrval_flag(pDie, DW_AT_declaration, &Flag), DWARF_RES_OK);
  EXPECT_EQ(Flag, 0);
  // The stored byte is 0xFF, yet the result is 1: a nonzero constant is reduced to 1, not passed
  // through.
  EXPECT_EQ(dwarf_attrval_flag(pDie, DW_AT_const_value, &Flag), DWARF_RES_OK); // data1
  EXPECT_EQ(Flag, 1);
  EXPECT_EQ(dwarf_attrval_flag(pDie, DW_AT_artificial, &Flag), DWARF_RES_NO_ENTRY);
  EXPECT_TRUE(s_Msgs.empty());
  EXPECT_EQ(dwarf_attrval_flag(pDie, DW_AT_producer, &Flag), DWARF_RES_ERROR);
  ASSERT_EQ(s_Msgs.size(), 1u);
  EXPECT_EQ(s_Msgs[0].Code, DWARF_ERR_FORM);
  EXPECT_EQ(s_Msgs[0].Args,
            (std::vector<std::string>{"DW_AT_producer", "the name", "DW_FORM_string"}));
  _dwarf_die_free(pDie);
  TakeMsgs();
}

// Both an offset into the string section and an inline string yield text. Unlike a missing flag, a
// missing string is reported, although the result is still DWARF_RES_NO_ENTRY; a numeric form is
// an error.
TEST_F(DwarfNavTest, StringValues) {
  BuildValues();
  DWARF_DIE* pDie = DieAt(m_pDebug, m_V);
  ASSERT_NE(pDie, nullptr);
  const char* sText = nullptr;
  EXPECT_EQ(dwarf_attrval_string(pDie, DW_AT_name, &sText), DWARF_RES_OK);
  EXPECT_STREQ(sText, "the name");
  EXPECT_EQ(dwarf_attrval_string(pDie, DW_AT_producer, &sText), DWARF_RES_OK);
  EXPECT_STREQ(sText, "p");
  EXPECT_EQ(dwarf_attrval_string(pDie, DW_AT_comp_dir, &sText), DWARF_RES_NO_ENTRY);
  EXPECT_EQ(dwarf_attrval_string(pDie, DW_AT_byte_size, &sText), DWARF_RES_ERROR);
  ASSERT_EQ(s_Msgs.size(), 2u);
  EXPECT_EQ(s_Msgs[0].Code, DWARF_ERR_NO_ATTR);
  EXPECT_EQ(s_Msgs[0].Args, (std::vector<std::string>{"DW_AT_comp_dir", "the name"}));
  EXPECT_EQ(s_Msgs[1].Code, DWARF_ERR_FORM);
  _dwarf_die_free(pDie);
  TakeMsgs();
}

// The same stored bytes are read as signed and as unsigned. Fixed-size data is sign-extended from
// its own width: the byte 0xFF gives -1 or 255, and the four bytes 0xFFFFFFF0 give -16 or
// 4294967280.
TEST_F(DwarfNavTest, SignedAndUnsignedValues) {
  BuildValues();
  DWARF_DIE* pDie = DieAt(m_pDebug, m_V);
  ASSERT_NE(pDie, nullptr);
  struct VALUE_CASE {
    U16 Attr;
    I32 SignedResult;
    I64 Signed;
    I32 UnsignedResult;
    U64 Unsigned;
  };
  // Expected values are compared only where the matching result is DWARF_RES_OK; the zeros beside
  // an error are placeholders. The implicit constant -3 is accepted as unsigned with its 64-bit
  // pattern kept, while the DW_FORM_sdata value -2 is refused.
  const VALUE_CASE aCases[] = {
      {DW_AT_const_value, DWARF_RES_OK, -1, DWARF_RES_OK, 0xFF},      // data1
      {DW_AT_byte_size, DWARF_RES_OK, -2, DWARF_RES_ERROR, 0},        // sdata
      {DW_AT_decl_line, DWARF_RES_OK, -3, DWARF_RES_OK, (U64)-3},     // implicit_const
      {DW_AT_low_pc, DWARF_RES_ERROR, 0, DWARF_RES_OK, 0x4000},       // addrx: the address
      {DW_AT_entry_pc, DWARF_RES_ERROR, 0, DWARF_RES_OK, 0x1234},     // addr
      {DW_AT_type, DWARF_RES_ERROR, 0, DWARF_RES_OK, 0x40},           // ref4 stays relative
      {DW_AT_specification, DWARF_RES_ERROR, 0, DWARF_RES_ERROR, 0},  // ref_addr
      {DW_AT_stmt_list, DWARF_RES_OK, -16, DWARF_RES_OK, 0xFFFFFFF0}, // sec_offset
  };
  for (const VALUE_CASE& c : aCases) {
    SCOPED_TRACE(_dwarf_attr_name_text(c.Attr));
    I64 s = 0;
    U64 u = 0;
    EXPECT_EQ(dwarf_attrval_signed(pDie, c.Attr, &s, nullptr), c.SignedResult);
    if (c.SignedResult == DWARF_RES_OK) {
      EXPECT_EQ(s, c.Signed);
    }
    EXPECT_EQ(dwarf_attrval_unsigned(pDie, c.Attr, &u, nullptr), c.UnsignedResult);
    if (c.UnsignedResult == DWARF_RES_OK) {
      EXPECT_EQ(u, c.Unsigned);
    }
  }
  // The refused forms above were asked for with a null error record and still produced no message.
  // Only the missing attribute below is reported that way.
  EXPECT_TRUE(s_Msgs.empty());
  // A missing attribute goes into the caller's record, or is reported.
  DWARF_ERROR Error = {};
  U64 u = 0;
  EXPECT_EQ(dwarf_attrval_unsigned(pDie, DW_AT_bit_size, &u, &Error), DWARF_RES_NO_ENTRY);
  EXPECT_EQ(Error.Code, DWARF_ERR_NO_ATTR);
  EXPECT_TRUE(s_Msgs.empty());
  I64 s = 0;
  EXPECT_EQ(dwarf_attrval_signed(pDie, DW_AT_bit_size, &s, nullptr), DWARF_RES_NO_ENTRY);
  EXPECT_EQ(Msgs(DWARF_ERR_NO_ATTR).size(), 1u);
  _dwarf_die_free(pDie);
}

// Here the attribute is fetched first and then converted by form. The accepted forms differ from
// the calls by attribute name: DW_FORM_ref_addr, refused there, is a valid global reference here.
TEST_F(DwarfNavTest, FormOperations) {
  BuildValues();
  DWARF_DIE* pDie = DieAt(m_pDebug, m_V);
  ASSERT_NE(pDie, nullptr);
  enum OP { ADDR, UDATA, SDATA, GLOBALREF };
  struct FORM_OP_CASE {
    U16 Attr;
    OP Op;
    I32 Result;
    U64 Value;
  };
  const FORM_OP_CASE aCases[] = {
      {DW_AT_entry_pc, ADDR, DWARF_RES_OK, 0x1234},
      {DW_AT_low_pc, ADDR, DWARF_RES_OK, 0x4000},
      {DW_AT_const_value, ADDR, DWARF_RES_ERROR, 0},
      {DW_AT_const_value, UDATA, DWARF_RES_OK, 0xFF},
      {DW_AT_low_pc, UDATA, DWARF_RES_OK, 0x4000},
      {DW_AT_byte_size, UDATA, DWARF_RES_ERROR, 0},
      {DW_AT_const_value, SDATA, DWARF_RES_OK, (U64)-1},
      {DW_AT_byte_size, SDATA, DWARF_RES_OK, (U64)-2},
      {DW_AT_entry_pc, SDATA, DWARF_RES_ERROR, 0},
      {DW_AT_type, GLOBALREF, DWARF_RES_OK, 0x40},          // unit at offset 0
      {DW_AT_specification, GLOBALREF, DWARF_RES_OK, 0x99}, // ref_addr as stored
      {DW_AT_stmt_list, GLOBALREF, DWARF_RES_OK, 0xFFFFFFF0},
      {DW_AT_low_pc, GLOBALREF, DWARF_RES_OK, 0x4000},
      {DW_AT_producer, GLOBALREF, DWARF_RES_ERROR, 0},
  };
  for (const FORM_OP_CASE& c : aCases) {
    SCOPED_TRACE(testing::Message() << _dwarf_attr_name_text(c.Attr) << " op " << c.Op);
    // Messages are counted per case, so those of the case before must go first.
    s_Msgs.clear();
    DWARF_ATTR* pAttr = _dwarf_attr_lookup(pDie, c.Attr);
    ASSERT_NE(pAttr, nullptr);
    U64 u = 0;
    I64 s = 0;
    // Global references come back in 32 bits, unlike the other results; 0xFFFFFFF0 still fits.
    U32 Ref = 0;
    I32 r = c.Op == ADDR    ? dwarf_formaddr(pAttr, &u)
            : c.Op == UDATA ? dwarf_formudata(pAttr, &u)
            : c.Op == SDATA ? dwarf_formsdata(pAttr, &s)
                            : dwarf_global_formref(pAttr, &Ref);
    EXPECT_EQ(r, c.Result);
    // Signed and narrow results are brought into u so that one comparison serves all four
    // operations; -2 becomes the same bit pattern as (U64)-2 in the table.
    if (c.Op == SDATA) u = (U64)s;
    if (c.Op == GLOBALREF) u = Ref;
    if (r == DWARF_RES_OK) {
      EXPECT_EQ(u, c.Value);
    }
    // Each refused conversion must report exactly one argument error, and a successful one none.
    EXPECT_EQ(Msgs(DWARF_ERR_ARGUMENT).size(), r == DWARF_RES_OK ? 0u : 1u);
    free(pAttr);
  }
  _dwarf_die_free(pDie);
}

// An offset is matched to its unit without regard to the current one. A null entry inside a unit
// is a quiet DWARF_RES_NO_ENTRY, while a header byte or an offset beyond the units gives the same
// result with a message naming the offset in hex.
TEST_F(DwarfNavTest, OffdieFindsTheUnitOfAnOffset) {
  BuildValues();
  struct OFFDIE_CASE {
    U64 Offset;
    I32 Result;
    I32 Code; // reported, 0 for none
  };
  const OFFDIE_CASE aCases[] = {
      {m_V, DWARF_RES_OK, 0},
      {m_X, DWARF_RES_OK, 0},                         // in the second unit, which is not current
      {m_W + 5, DWARF_RES_NO_ENTRY, 0},               // W's closing null entry
      {m_Unit, DWARF_RES_NO_ENTRY, DWARF_ERR_NO_DIE}, // the first unit's header
      {m_Unit2 + 3, DWARF_RES_NO_ENTRY, DWARF_ERR_NO_DIE},
      {0x10000, DWARF_RES_NO_ENTRY, DWARF_ERR_NO_DIE},
  };
  for (const OFFDIE_CASE& c : aCases) {
    SCOPED_TRACE(c.Offset);
    s_Msgs.clear();
    DWARF_DIE* pDie = nullptr;
    EXPECT_EQ(dwarf_offdie_b(m_pDebug, c.Offset, 1, &pDie), c.Result);
    if (c.Result == DWARF_RES_OK) {
      ASSERT_NE(pDie, nullptr);
      EXPECT_EQ(pDie->Offset, c.Offset);
      EXPECT_STREQ(pDie->sName, "the name");
    }
    // Reached by the failing cases too, where pDie began as null.
    _dwarf_die_free(pDie);
    ASSERT_EQ(s_Msgs.size(), c.Code ? 1u : 0u);
    if (c.Code) {
      EXPECT_EQ(s_Msgs[0].Code, c.Code);
      EXPECT_EQ(s_Msgs[0].Args, std::vector<std::string>{_dwarf_hex_text(c.Offset)});
    }
  }
  TakeMsgs();
}

// A unit with an unknown version must not hide the DIEs of the units before it. Its version is
// reported once during the first lookup.
TEST_F(DwarfNavTest, OffdieStillFindsDiesBeforeADamagedUnit) {
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, false, {{DW_AT_name, DW_FORM_string}});
  B.EndAbbrevTable();
  B.BeginUnit(4, 8, 0);
  U64 Die = B.Pos();
  B.Uleb(1).Text("kept");
  B.EndUnit();
  U64 Bad = B.BeginUnit(7, 8, 0);
  B.Uleb(1).Text("lost");
  B.EndUnit();
  ASSERT_EQ(Init(B.WriteElf("bad_second")), DWARF_RES_OK);
  DWARF_DIE* pDie = nullptr;
  ASSERT_EQ(dwarf_offdie_b(m_pDebug, Die, 1, &pDie), DWARF_RES_OK);
  EXPECT_STREQ(pDie->sName, "kept");
  _dwarf_die_free(pDie);
  EXPECT_EQ(Msgs(DWARF_ERR_VERSION).size(), 1u);
  // An offset within the refused unit is an error, in contrast to the DWARF_RES_NO_ENTRY given for
  // an offset that belongs to no DIE of a readable file.
  EXPECT_EQ(dwarf_offdie_b(m_pDebug, Bad + 11, 1, &pDie), DWARF_RES_ERROR);
  TakeMsgs();
}

// V's abbreviation declares no children; W's does, but its list holds only the closing null. The
// sibling checks then cover a backward link, a plain step and a missing current unit.
TEST_F(DwarfNavTest, ChildAndSiblingEdges) {
  BuildValues();
  DWARF_DIE* pV = DieAt(m_pDebug, m_V);
  DWARF_DIE* pW = DieAt(m_pDebug, m_W);
  ASSERT_TRUE(pV && pW);
  DWARF_DIE* pOut = nullptr;
  EXPECT_EQ(dwarf_child_b(pV, &pOut, 1), DWARF_ERR_NO_ENTRY); // no children
  EXPECT_EQ(dwarf_child_b(pW, &pOut, 1), DWARF_RES_NO_ENTRY); // an empty child list
  EXPECT_TRUE(s_Msgs.empty());
  // W's DW_AT_sibling points back at V: refused instead of walking in circles.
  EXPECT_EQ(dwarf_siblingof_b(m_pDebug, pW, &pOut, 1), DWARF_RES_ERROR);
  EXPECT_EQ(Msgs(DWARF_ERR_DIE_REF).size(), 1u);
  s_Msgs.clear();
  // V is the last but one DIE; W is followed by the unit's null entry.
  ASSERT_EQ(dwarf_siblingof_b(m_pDebug, pV, &pOut, 1), DWARF_RES_OK);
  // V has neither children nor DW_AT_sibling, so its sibling is simply the DIE that starts where
  // V's attributes end.
  EXPECT_EQ(pOut->Offset, m_W);
  _dwarf_die_free(pOut);
  // Even with a DIE passed in, the sibling call relies on the current unit and must report its
  // absence.
  m_pDebug->pCurrentCompileUnit = nullptr;
  EXPECT_EQ(dwarf_siblingof_b(m_pDebug, pV, &pOut, 1), DWARF_RES_ERROR);
  EXPECT_EQ(Msgs(DWARF_ERR_NO_CURRENT_UNIT).size(), 1u);
  _dwarf_die_free(pV);
  _dwarf_die_free(pW);
}

// The walk knows where a subtree ends from reading it, and follows DW_AT_sibling where a DIE
// has one: a sibling that skips DIEs is followed, and the parent of such a list, which has no
// DW_AT_sibling of its own, ends where reading its list from the start ends.
TEST_F(DwarfNavTest, WalkFollowsSiblingsThatSkipDies) {
  for (bool Skip : {true, false}) {
    SCOPED_TRACE(Skip);
    CDwarfBuilder B;
    B.BeginAbbrevTable();
    B.Abbrev(1, DW_TAG_compile_unit, true, {});
    B.Abbrev(2, DW_TAG_subprogram, true, {});
    B.Abbrev(3, DW_TAG_lexical_block, true, {{DW_AT_sibling, DW_FORM_ref4}});
    B.Abbrev(4, DW_TAG_variable, false, {});
    B.EndAbbrevTable();
    U64 Unit = B.BeginUnit(5, 8, 0);
    U64 UnitDie = B.Pos();
    B.Uleb(1);
    U64 P = B.Pos();
    B.Uleb(2);
    U64 C = B.Pos();
    // With the unit at offset 0 and its DIE at 12, P is at 13, C at 14, H at 20, Q at 21 and R at
    // 23, after the null at 22.
    U64 H = C + 1 + 4 + 1; // after C's code, its sibling and its empty child list
    U64 Q = H + 1;
    // The reference is unit-relative: 21 jumps over H to Q, 20 leads to H, the DIE that follows
    // anyway.
    B.Uleb(3).Fixed((Skip ? Q : H) - Unit, 4).Uleb(0);
    B.Uleb(4); // H, which C's sibling may skip
    B.Uleb(4); // Q
    B.Uleb(0); // end of P's children
    U64 R = B.Pos();
    B.Uleb(4).Uleb(0);
    B.EndUnit();
    ASSERT_EQ(Init(B.WriteElf(Skip ? "skip" : "noskip")), DWARF_RES_OK);
    ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
    DWARF_DIE* pUnitDie = nullptr;
    // A null DIE asks for the first DIE of the current unit.
    ASSERT_EQ(dwarf_siblingof_b(m_pDebug, nullptr, &pUnitDie, 1), DWARF_RES_OK);
    std::vector<std::pair<U64, U64>> Visits; // offset, parent offset (0 for none)
    // The walk passes its context as a void pointer, so the lambda captures nothing and reaches
    // Visits through pArg.
    auto Visit = [](DWARF_DIE* pDie, const DWARF_DIE* pParent, void* pArg) {
      ((std::vector<std::pair<U64, U64>>*)pArg)
          ->push_back({pDie->Offset, pParent ? pParent->Offset : 0});
    };
    EXPECT_EQ(_dwarf_walk_dies(m_pDebug, pUnitDie, Visit, &Visits), 0u);
    std::vector<std::pair<U64, U64>> Want = {{UnitDie, 0}, {P, UnitDie}, {C, P}};
    // H is the only difference between the two runs. R must be visited in both, under the unit
    // DIE, which shows that P's list ended at the right null.
    if (!Skip) Want.push_back({H, P});
    Want.push_back({Q, P});
    Want.push_back({R, UnitDie});
    EXPECT_EQ(Visits, Want);
    EXPECT_TRUE(s_Msgs.empty());
    // Closes this file and prepares the fixture again, since the next round calls Init anew.
    TearDown();
    SetUp();
  }
}

// Covers DIEs that have an abstract origin but no type of their own. The plain lookup sees only
// the DIE's own attributes, whereas dwarf_attrval_unsigned goes on to the origin, so the two can
// be set against each other.
TEST_F(DwarfNavTest, TypeOfAConcreteInlinedEntityComesFromItsAbstractOrigin) {
  ASSERT_EQ(Init(HostFixture("c_o2")), DWARF_RES_OK);
  int NumChecked = 0;
  DWARF_WALK Walk = WalkAllDies(m_pDebug, [&](DWARF_DIE* pDie) {
    DWARF_ATTR* pOrigin = _dwarf_attr_lookup(pDie, DW_AT_abstract_origin);
    DWARF_ATTR* pType = _dwarf_attr_lookup(pDie, DW_AT_type);
    if (pOrigin != nullptr && pType == nullptr) {
      // The reference is taken as relative to the unit, so the unit's offset is added to get a
      // section offset.
      DWARF_DIE* pOriginDie = _dwarf_die_at_offset(pDie, pDie->pUnit->Offset + pOrigin->Value0.u);
      ASSERT_NE(pOriginDie, nullptr);
      DWARF_ATTR* pOriginType = _dwarf_attr_lookup(pOriginDie, DW_AT_type);
      U64 Type = 0;
      I32 r = dwarf_attrval_unsigned(pDie, DW_AT_type, &Type, nullptr);
      if (pOriginType != nullptr) {
        EXPECT_EQ(r, DWARF_RES_OK);
        // Both values are unit-relative and compared as stored.
        EXPECT_EQ(Type, pOriginType->Value0.u);
        ++NumChecked;
      } else {
        EXPECT_EQ(r, DWARF_RES_NO_ENTRY);
      }
      // May be null when the origin has no type either, which free accepts.
      free(pOriginType);
      _dwarf_die_free(pOriginDie);
    }
    free(pOrigin);
    free(pType);
  });
  EXPECT_EQ(Walk.Failures, 0);
  // Without this the test would pass even if the fixture held no such DIE.
  EXPECT_GT(NumChecked, 0);
  EXPECT_TRUE(s_Msgs.empty());
}

} // namespace
