// DWARF location expressions and lists: decoding every operand class, refused and truncated
// operations, ".debug_loc" lists with base-address entries rebased, ".debug_loclists" lists of
// every entry kind reached through the offsets array, and the failures dwarf_loclist_n
// reports. The fixtures' lists are set beside readelf by lists_compare.py.

#include <cstdlib>

#include "elf/dwarf/dwarf_loc.h"
#include "lists_test_util.h"

namespace {

class DwarfLocTest : public CListTest {
protected:
  // dwarf_loclist_n of DW_AT_location of the DIE at DieOffset.
  I32 Read(U64 DieOffset, DWARF_LOCDESC*** ppapDescs, I64* pCount) {
    DWARF_ATTR* pAttr = AttrOf(DieOffset, DW_AT_location);
    if (pAttr == nullptr) return -2;
    I32 r = dwarf_loclist_n(pAttr, ppapDescs, pCount);
    free(pAttr);
    return r;
  }
};

const CDwarfBuilder _LittleEndian; // byte order of the built sections

const U64 LOW_PC = 0x1000; // DW_AT_low_pc of the built units that have one

// One expected operation; Operand2 of a block operation is the offset of the block in the
// expression (the record holds its address).
struct OP {
  U8 Op;
  U64 Operand1;
  U64 Operand2;
  U64 Offset;
  bool BlockOperand2 = false;
};

struct EXPR_CASE {
  const char* sName;
  std::vector<U8> Bytes;
  std::vector<OP> Ops;
};

const std::vector<EXPR_CASE> _aExprCases = {
    {"fbreg -8", {0x91, 0x78}, {{DW_OP_fbreg, (U64)-8, 0, 0}}},
    {"const1s and const1u of 0xff",
     {0x09, 0xff, 0x08, 0xff},
     {{DW_OP_const1s, (U64)-1, 0, 0}, {DW_OP_const1u, 255, 0, 2}}},
    {"pieces around a register",
     {0x93, 4, 0x51, 0x93, 4},
     {{DW_OP_piece, 4, 0, 0}, {DW_OP_reg1, 0, 0, 2}, {DW_OP_piece, 4, 0, 3}}},
    {"signed 2 and 4 bytes",
     {0x0b, 0x00, 0x80, 0x2f, 0xfe, 0xff, 0x0d, 0, 0, 0, 0x80},
     {{DW_OP_const2s, (U64)-32768, 0, 0},
      {DW_OP_skip, (U64)-2, 0, 3},
      {DW_OP_const4s, (U64)(I64)INT32_MIN, 0, 6}}},
    {"address of 8 bytes",
     {0x03, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11},
     {{DW_OP_addr, 0x1122334455667788, 0, 0}}},
    {"ULEB128 over three bytes", {0x10, 0xe5, 0x8e, 0x26}, {{DW_OP_constu, 624485, 0, 0}}},
    {"register and offset", {0x92, 3, 0x7e}, {{DW_OP_bregx, 3, (U64)-2, 0}}},
    {"two ULEB128", {0x9d, 8, 16}, {{DW_OP_bit_piece, 8, 16, 0}}},
    // The DIE offset has the unit's offset size (4), not the handle's (8).
    {"implicit pointer",
     {0xa0, 0x2a, 0, 0, 0, 0x7c, 0x96},
     {{DW_OP_implicit_pointer, 0x2a, (U64)-4, 0}, {DW_OP_nop, 0, 0, 6}}},
    {"counted block",
     {0x9e, 2, 0xaa, 0xbb, 0x9f},
     {{DW_OP_implicit_value, 2, 2, 0, true}, {DW_OP_stack_value, 0, 0, 4}}},
    {"entry value",
     {0xf3, 1, 0x55, 0x9f},
     {{DW_OP_GNU_entry_value, 1, 2, 0, true}, {DW_OP_stack_value, 0, 0, 3}}},
    {"typed constant",
     {0xa4, 0x2a, 2, 0x34, 0x12, 0x96},
     {{DW_OP_const_type, 2, 3, 0, true}, {DW_OP_nop, 0, 0, 5}}},
    {"typed dereference", {0xa6, 4, 0x2a}, {{DW_OP_deref_type, 4, 0x2a, 0}}},
};

// A version 4 file whose unit has DW_AT_low_pc and a variable with DW_AT_location (a
// ".debug_loc" offset), plus the given sections.
std::string BuildLocFile(const char* sName, const std::vector<U8>& DebugLoc, U64* pVarOffset,
                         bool WithLoc = true) {
  CDwarfBuilder B;
  *pVarOffset = BuildListUnit(&B, 4, {{DW_AT_low_pc, DW_FORM_addr, LOW_PC, 8}},
                              {{DW_AT_location, DW_FORM_sec_offset, 0, 4}});
  if (!WithLoc) return B.WriteElf(sName);
  return B.WriteElf(sName, {{".debug_loc", DebugLoc}});
}

} // namespace

TEST_F(DwarfLocTest, DecodesEveryOperandClass) {
  U64 Var = 0;
  ASSERT_EQ(Init(BuildLocFile("expr", {}, &Var, false)), DWARF_RES_OK);
  DWARF_UNIT* pUnit = Unit(0);
  ASSERT_NE(pUnit, nullptr);
  for (const EXPR_CASE& c : _aExprCases) {
    SCOPED_TRACE(c.sName);
    DWARF_LOCDESC* pDesc = nullptr;
    ASSERT_EQ(
        _dwarf_loc_fill_locexpr(m_pDebug, pUnit, &pDesc, c.Bytes.data(), (I32)c.Bytes.size(), 8),
        0);
    EXPECT_EQ(pDesc->LowPC, 0u);
    EXPECT_EQ(pDesc->HighPC, ~0ull);
    ASSERT_EQ(pDesc->NumOps, c.Ops.size());
    for (size_t i = 0; i < c.Ops.size(); ++i) {
      const OP& e = c.Ops[i];
      const DWARF_LOC& Loc = pDesc->paOps[i];
      EXPECT_EQ(Loc.Op, e.Op);
      EXPECT_EQ(Loc.Operand1, e.Operand1);
      U64 Operand2 = e.BlockOperand2 ? (U64)(uintptr_t)(c.Bytes.data() + e.Operand2) : e.Operand2;
      EXPECT_EQ(Loc.Operand2, Operand2);
      EXPECT_EQ(Loc.Offset, e.Offset);
    }
    _dwarf_locdesc_free(pDesc);
  }
  EXPECT_TRUE(s_Msgs.empty());
}

TEST_F(DwarfLocTest, RefusesUnknownAndTruncatedOperations) {
  U64 Var = 0;
  ASSERT_EQ(Init(BuildLocFile("refused", {}, &Var, false)), DWARF_RES_OK);
  struct REFUSED {
    std::vector<U8> Bytes;
    const char* sArg;
  };
  const REFUSED aCases[] = {
      {{0x51, 0xe1}, "0xE1"},                 // no operation has that code
      {{0x00}, "0x0"},                        // nor 0
      {{0x51, 0x08}, "DW_OP_const1u"},        // its operand is missing
      {{0x9e, 5, 1}, "DW_OP_implicit_value"}, // its block runs past the end
  };
  for (const REFUSED& c : aCases) {
    SCOPED_TRACE(c.sArg);
    s_Msgs.clear();
    EXPECT_EQ(
        _dwarf_loc_fill_loc(m_pDebug, Unit(0), nullptr, 8, c.Bytes.data(), (I32)c.Bytes.size()),
        -1);
    DWARF_LOCDESC* pDesc = nullptr;
    EXPECT_EQ(
        _dwarf_loc_fill_locexpr(m_pDebug, Unit(0), &pDesc, c.Bytes.data(), (I32)c.Bytes.size(), 8),
        DWARF_ERR_LOC_OP);
    EXPECT_EQ(pDesc, nullptr);
    {
      std::vector<DWARF_TEST_MSG> Reports = Msgs(DWARF_ERR_LOC_OP);
      ASSERT_EQ(Reports.size(), 2u);
      EXPECT_EQ(Reports[0].Args, std::vector<std::string>{c.sArg});
    }
  }
  DWARF_LOCDESC* pEmpty = nullptr;
  ASSERT_EQ(_dwarf_loc_fill_locexpr(m_pDebug, Unit(0), &pEmpty, nullptr, 0, 8), 0);
  EXPECT_EQ(pEmpty->NumOps, 0u);
  EXPECT_EQ(pEmpty->paOps, nullptr);
  _dwarf_locdesc_free(pEmpty);
  TakeMsgs();
}

TEST_F(DwarfLocTest, DebugLocEntriesAreRebasedOnTheUnitAndOnBaseEntries) {
  CSectionBytes Loc((_LittleEndian));
  Loc.Fixed(0x10, 8).Fixed(0x20, 8).Fixed(1, 2).Bytes({0x51});     // reg1
  Loc.Fixed(~0ull, 8).Fixed(0x8000, 8);                            // new base
  Loc.Fixed(0x4, 8).Fixed(0x8, 8).Fixed(2, 2).Bytes({0x30, 0x9f}); // lit0 stack_value
  Loc.Fixed(0, 8).Fixed(0, 8);                                     // end
  U64 Var = 0;
  ASSERT_EQ(Init(BuildLocFile("debug_loc", Loc.Data, &Var)), DWARF_RES_OK);
  DWARF_LOCDESC** papDescs = nullptr;
  I64 Count = 0;
  ASSERT_EQ(Read(Var, &papDescs, &Count), DWARF_RES_OK);
  ASSERT_EQ(Count, 4);
  const struct {
    U64 Low, High;
    U16 NumOps;
    U8 FirstOp;
  } aExpected[] = {{LOW_PC + 0x10, LOW_PC + 0x20, 1, DW_OP_reg1},
                   {~0ull, 0x8000, 0, 0},
                   {0x8004, 0x8008, 2, DW_OP_lit0},
                   {0, 0, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(papDescs[i]->LowPC, aExpected[i].Low);
    EXPECT_EQ(papDescs[i]->HighPC, aExpected[i].High);
    ASSERT_EQ(papDescs[i]->NumOps, aExpected[i].NumOps);
    if (aExpected[i].NumOps > 0) {
      EXPECT_EQ(papDescs[i]->paOps[0].Op, aExpected[i].FirstOp);
    }
  }
  // The list is read once: the second ask is served from the cache.
  DWARF_LOCDESC** papAgain = nullptr;
  ASSERT_EQ(Read(Var, &papAgain, &Count), DWARF_RES_OK);
  EXPECT_EQ(papAgain, papDescs);
  U64 Offset = 0;
  DWARF_LOCLIST* pList = nullptr;
  ASSERT_EQ(_dwarf_loclist_add(m_pDebug, Unit(0), &Offset, &pList), 0);
  EXPECT_EQ(Offset, Loc.Data.size());
  EXPECT_EQ(pList->Length, Loc.Data.size());
  EXPECT_TRUE(s_Msgs.empty());
}

TEST_F(DwarfLocTest, DamagedDebugLocListsAreReported) {
  struct DAMAGED {
    const char* sName;
    std::vector<U8> Bytes; // ".debug_loc"; empty: no section
    I32 Result;            // of dwarf_loclist_n
    std::vector<I32> Codes;
  };
  CSectionBytes Long((_LittleEndian));
  Long.Fixed(0x10, 8).Fixed(0x20, 8).Fixed(9, 2).Bytes({0x51});
  CSectionBytes Bad((_LittleEndian));
  Bad.Fixed(0x10, 8).Fixed(0x20, 8).Fixed(1, 2).Bytes({0xe1}).Fixed(0, 8).Fixed(0, 8);
  const DAMAGED aCases[] = {
      {"expression past the section", Long.Data, DWARF_RES_ERROR, {DWARF_ERR_LOC_SIZE}},
      {"addresses past the section", std::vector<U8>(12, 1), DWARF_RES_ERROR, {DWARF_ERR_LOC_SIZE}},
      {"undecodable operation", Bad.Data, DWARF_RES_ERROR, {DWARF_ERR_LOC_OP}},
      {"no section", {}, DWARF_RES_NO_ENTRY, {DWARF_ERR_NO_SECTION, DWARF_ERR_LOCLIST_REF}},
  };
  for (const DAMAGED& c : aCases) {
    SCOPED_TRACE(c.sName);
    U64 Var = 0;
    ASSERT_EQ(Init(BuildLocFile("damaged_loc", c.Bytes, &Var, !c.Bytes.empty())), DWARF_RES_OK);
    s_Msgs.clear();
    DWARF_LOCDESC** papDescs = nullptr;
    I64 Count = 0;
    for (int Round = 0; Round < 2; ++Round) { // a failed list is not cached
      EXPECT_EQ(Read(Var, &papDescs, &Count), c.Result);
    }
    std::vector<I32> Codes;
    for (const DWARF_TEST_MSG& m : s_Msgs)
      Codes.push_back(m.Code);
    std::vector<I32> Twice = c.Codes;
    Twice.insert(Twice.end(), c.Codes.begin(), c.Codes.end());
    EXPECT_EQ(Codes, Twice);
    TakeMsgs();
    TearDown();
    SetUp();
  }
  TakeMsgs();
}

namespace {

// A version 5 unit without DW_AT_low_pc whose ".debug_addr" holds 0x1000 and 0x2000, with two
// variables' worth of references to one ".debug_loclists" list: loclistx 0 (the offsets
// array) and its direct offset. The list holds every entry kind.
struct LOCLISTS_FILE {
  std::string Path;
  U64 ByIndex;  // DIE whose DW_AT_location is loclistx 0
  U64 ByOffset; // DIE whose DW_AT_location is the list's offset
  U64 ListStart;
};

LOCLISTS_FILE BuildLoclistsFile(U16 HeaderVersion) {
  CDwarfBuilder B;
  B.PutFixed(&B.Addr, 0, 8); // the ".debug_addr" header
  B.PutFixed(&B.Addr, 0x1000, 8);
  B.PutFixed(&B.Addr, 0x2000, 8);
  CSectionBytes L(B);
  L.BeginContribution(HeaderVersion, 1);
  U64 Array = L.Pos();
  L.Fixed(0, 4);
  U64 Start = L.Pos();
  L.Patch(Array, Start - Array, 4);
  L.Uleb(4).Uleb(0).Uleb(4).Uleb(1).Bytes({0x50});       // offset pair, no base yet: code 39
  L.Uleb(1).Uleb(1);                                     // base_addressx 1: base 0x2000
  L.Uleb(4).Uleb(0x10).Uleb(0x20).Uleb(1).Bytes({0x51}); // [0x2010, 0x2020) reg1
  L.Uleb(3).Uleb(0).Uleb(8).Uleb(2).Bytes({0xa1, 1});    // [0x1000, 0x1008) addrx 1
  L.Uleb(5).Uleb(1).Bytes({0x52});                       // default: [0, all ones) reg2
  L.Uleb(7).Fixed(0x3000, 8).Fixed(0x3010, 8).Uleb(0);   // empty expression
  L.Uleb(8).Fixed(0x4000, 8).Uleb(0x10).Uleb(1).Bytes({0x53});
  L.Uleb(9).Uleb(0).Uleb(1); // a view pair: no entry
  L.Uleb(0);
  L.EndContribution();
  LOCLISTS_FILE f;
  f.ListStart = Start;
  std::vector<LIST_ATTR> Cu = {{DW_AT_addr_base, DW_FORM_sec_offset, 8, 4},
                               {DW_AT_loclists_base, DW_FORM_sec_offset, Array, 4}};
  f.ByIndex = BuildListUnit(&B, 5, Cu, {{DW_AT_location, DW_FORM_loclistx, 0, 0}});
  f.ByOffset = BuildListUnit(&B, 5, Cu, {{DW_AT_location, DW_FORM_sec_offset, Start, 4}});
  f.Path = B.WriteElf("loclists", {{".debug_loclists", L.Data}});
  return f;
}

} // namespace

TEST_F(DwarfLocTest, DebugLoclistsEntriesOfEveryKind) {
  LOCLISTS_FILE f = BuildLoclistsFile(5);
  ASSERT_EQ(Init(f.Path), DWARF_RES_OK);
  for (U64 Die : {f.ByIndex, f.ByOffset}) {
    SCOPED_TRACE(Die);
    s_Msgs.clear();
    DWARF_LOCDESC** papDescs = nullptr;
    I64 Count = 0;
    ASSERT_EQ(Read(Die, &papDescs, &Count), DWARF_RES_OK);
    const struct {
      U64 Low, High;
      U16 NumOps;
      U8 Op;
    } aExpected[] = {{0, 0, 0, 0},
                     {0x2010, 0x2020, 1, DW_OP_reg1},
                     {0x1000, 0x1008, 1, DW_OP_addrx},
                     {0, ~0ull, 1, DW_OP_reg2},
                     {0x3000, 0x3010, 0, 0},
                     {0x4000, 0x4010, 1, DW_OP_reg3}};
    ASSERT_EQ(Count, 6);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(papDescs[i]->LowPC, aExpected[i].Low);
      EXPECT_EQ(papDescs[i]->HighPC, aExpected[i].High);
      ASSERT_EQ(papDescs[i]->NumOps, aExpected[i].NumOps);
      if (aExpected[i].NumOps > 0) {
        EXPECT_EQ(papDescs[i]->paOps[0].Op, aExpected[i].Op);
      }
    }
    EXPECT_EQ(papDescs[2]->paOps[0].Operand1, 1u); // the index and the address it gives
    EXPECT_EQ(papDescs[2]->paOps[0].Operand2, 0x2000u);
    EXPECT_EQ(Msgs(DWARF_ERR_NO_BASE_ADDR).size(), 1u);
  }
}

TEST_F(DwarfLocTest, DebugLoclistsHeaderOfAnotherVersionIsRefused) {
  LOCLISTS_FILE f = BuildLoclistsFile(4);
  ASSERT_EQ(Init(f.Path), DWARF_RES_OK);
  DWARF_LOCLIST* pList = nullptr;
  EXPECT_EQ(_dwarf_loclists_add(m_pDebug, Unit(0), f.ListStart, &pList), DWARF_ERR_LOCLISTS_HEADER);
  EXPECT_TRUE(s_Msgs.empty()); // the reader leaves the report to its caller
  DWARF_LOCDESC** papDescs = nullptr;
  I64 Count = 0;
  EXPECT_EQ(Read(f.ByIndex, &papDescs, &Count), DWARF_RES_ERROR);
  EXPECT_EQ(Msgs(DWARF_ERR_LOCLISTS_HEADER).size(), 1u);
}

TEST_F(DwarfLocTest, LoclistNChoosesByForm) {
  CDwarfBuilder C;
  U64 Abbrevs = C.BeginAbbrevTable();
  C.Abbrev(1, DW_TAG_compile_unit, true, {});
  C.Abbrev(2, DW_TAG_variable, false,
           {{DW_AT_location, DW_FORM_block1},
            {DW_AT_frame_base, DW_FORM_data2},
            {DW_AT_data_member_location, DW_FORM_exprloc},
            {DW_AT_name, DW_FORM_data1}});
  C.EndAbbrevTable();
  C.BeginUnit(4, 8, Abbrevs);
  C.Uleb(1);
  U64 Var = C.Pos();
  // block1 fbreg -8; data2; an expression; a name that is no location
  C.Uleb(2).Uleb(2).Bytes({0x91, 0x78}).Fixed(0, 2).Uleb(1).Bytes({0x50}).Fixed(0, 1);
  C.Uleb(0);
  C.EndUnit();
  ASSERT_EQ(Init(C.WriteElf("forms")), DWARF_RES_OK);
  DWARF_LOCDESC** papDescs = nullptr;
  I64 Count = 0;
  DWARF_ATTR* pAttr = AttrOf(Var, DW_AT_location);
  ASSERT_NE(pAttr, nullptr);
  ASSERT_EQ(dwarf_loclist_n(pAttr, &papDescs, &Count), DWARF_RES_OK);
  ASSERT_EQ(Count, 1);
  EXPECT_EQ(papDescs[0]->paOps[0].Op, DW_OP_fbreg);
  EXPECT_EQ(papDescs[0]->paOps[0].Operand1, (U64)-8);
  _dwarf_locdesc_free(pAttr->pLocDesc); // the asker releases the decoded expression
  free(pAttr);
  EXPECT_TRUE(s_Msgs.empty());
  const struct {
    U16 Attr;
    I32 Result;
    I32 Code; // reported, 0 for none
  } aCases[] = {{DW_AT_frame_base, DWARF_RES_NO_ENTRY, 0},
                {DW_AT_data_member_location, DWARF_RES_NO_ENTRY, DWARF_ERR_FORM},
                {DW_AT_name, DWARF_RES_ERROR, DWARF_ERR_ARGUMENT}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.Attr);
    s_Msgs.clear();
    pAttr = AttrOf(Var, c.Attr);
    ASSERT_NE(pAttr, nullptr);
    EXPECT_EQ(dwarf_loclist_n(pAttr, &papDescs, &Count), c.Result);
    free(pAttr);
    ASSERT_EQ(s_Msgs.size(), c.Code ? 1u : 0u);
    if (c.Code) {
      EXPECT_EQ(s_Msgs[0].Code, c.Code);
    }
  }
  TakeMsgs();
}

TEST_F(DwarfLocTest, EmptyBlockGivesOneDescriptionWithoutOperations) {
  CDwarfBuilder C;
  U64 Abbrevs = C.BeginAbbrevTable();
  C.Abbrev(1, DW_TAG_compile_unit, true, {});
  C.Abbrev(2, DW_TAG_variable, false, {{DW_AT_location, DW_FORM_block1}});
  C.EndAbbrevTable();
  C.BeginUnit(4, 8, Abbrevs);
  C.Uleb(1);
  U64 Var = C.Pos();
  C.Uleb(2).Uleb(0); // a location block of no bytes: the variable has no location
  C.Uleb(0);
  C.EndUnit();
  ASSERT_EQ(Init(C.WriteElf("empty_block")), DWARF_RES_OK);
  DWARF_ATTR* pAttr = AttrOf(Var, DW_AT_location);
  ASSERT_NE(pAttr, nullptr);
  DWARF_LOCDESC** papDescs = nullptr;
  I64 Count = 0;
  ASSERT_EQ(dwarf_loclist_n(pAttr, &papDescs, &Count), DWARF_RES_OK);
  ASSERT_EQ(Count, 1);
  ASSERT_NE(papDescs[0], nullptr);
  EXPECT_EQ(papDescs[0]->NumOps, 0);
  EXPECT_EQ(papDescs[0]->LowPC, 0u);
  EXPECT_EQ(papDescs[0]->HighPC, ~0ull);
  _dwarf_locdesc_free(pAttr->pLocDesc);
  free(pAttr);
  EXPECT_TRUE(s_Msgs.empty());
}
