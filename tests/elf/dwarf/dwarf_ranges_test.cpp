// DWARF range lists: ".debug_ranges" entries kept as stored with their kinds, every
// ".debug_rnglists" entry kind, one cache per section, and damaged lists. The fixtures' lists
// are set beside readelf and llvm-dwarfdump by lists_compare.py.

#include "elf/dwarf/dwarf_ranges.h"
#include "lists_test_util.h"

// Entries compare by value; gtest prints them through PrintTo (both found by argument lookup).
bool operator==(const DWARF_RANGE& a, const DWARF_RANGE& b) {
  return a.Value1 == b.Value1 && a.Value2 == b.Value2 && a.Kind == b.Kind;
}

void PrintTo(const DWARF_RANGE& r, std::ostream* os) {
  *os << "(" << std::hex << r.Value1 << ", " << r.Value2 << ", kind " << r.Kind << ")";
}

namespace {

class DwarfRangesTest : public CListTest {
protected:
  // The entries of the list at Offset for the n-th unit; an empty vector when the read fails.
  std::vector<DWARF_RANGE> Ranges(U32 UnitIndex, U64 Offset, I32* pResult = nullptr) {
    DWARF_RANGE* paRanges = nullptr;
    U64 Count = 0;
    U64 Bytes = 0;
    I32 r = _dwarf_get_ranges(m_pDebug, Unit(UnitIndex), Offset, &paRanges, &Count, &Bytes);
    if (pResult != nullptr) *pResult = r;
    if (r != DWARF_RES_OK) return {};
    EXPECT_EQ(Bytes, 2 * 8 * Count);
    return std::vector<DWARF_RANGE>(paRanges, paRanges + Count);
  }
};

const CDwarfBuilder _LittleEndian;
const U64 ALL_ONES = ~0ull;

// ".debug_addr" of the built version 5 units: a header, then 0x1000 and 0x2000.
void PutAddrTable(CDwarfBuilder* pB) {
  pB->PutFixed(&pB->Addr, 0, 8);
  pB->PutFixed(&pB->Addr, 0x1000, 8);
  pB->PutFixed(&pB->Addr, 0x2000, 8);
}

// A file with a version 4 and a version 5 unit (in that order) and the two range sections.
std::string BuildFile(const char* sName, const std::vector<U8>& Ranges,
                      const std::vector<U8>& Rnglists) {
  CDwarfBuilder B;
  PutAddrTable(&B);
  BuildListUnit(&B, 4, {{DW_AT_low_pc, DW_FORM_addr, 0, 8}}, {});
  BuildListUnit(&B, 5, {{DW_AT_addr_base, DW_FORM_sec_offset, 8, 4}}, {});
  std::vector<std::pair<std::string, std::vector<U8>>> Extra;
  if (!Ranges.empty()) Extra.push_back({".debug_ranges", Ranges});
  if (!Rnglists.empty()) Extra.push_back({".debug_rnglists", Rnglists});
  return B.WriteElf(sName, Extra);
}

} // namespace

TEST_F(DwarfRangesTest, Dwarf4EntriesKeepTheirKindsAndValues) {
  CSectionBytes R(_LittleEndian);
  R.Fixed(0x1000, 8).Fixed(0x1010, 8).Fixed(ALL_ONES, 8).Fixed(0x8000, 8).Fixed(0, 8).Fixed(0, 8);
  ASSERT_EQ(Init(BuildFile("ranges4", R.Data, {})), DWARF_RES_OK);
  std::vector<DWARF_RANGE> Expected = {{0x1000, 0x1010, DWARF_RANGE_OFFSET_PAIR},
                                       {ALL_ONES, 0x8000, DWARF_RANGE_BASE},
                                       {0, 0, DWARF_RANGE_END}};
  EXPECT_EQ(Ranges(0, 0), Expected);
  // Served from the cache the second time: the same entry array.
  DWARF_RANGE* paFirst = nullptr;
  DWARF_RANGE* paSecond = nullptr;
  U64 Count = 0;
  ASSERT_EQ(_dwarf_get_ranges(m_pDebug, Unit(0), 0, &paFirst, &Count, nullptr), 0);
  ASSERT_EQ(_dwarf_get_ranges(m_pDebug, Unit(0), 0, &paSecond, &Count, nullptr), 0);
  EXPECT_EQ(paFirst, paSecond);
  // A list starting inside: the rest of it.
  EXPECT_EQ(Ranges(0, 16).size(), 2u);
  EXPECT_TRUE(s_Msgs.empty());
}

TEST_F(DwarfRangesTest, Dwarf5EntriesOfEveryKind) {
  CSectionBytes R(_LittleEndian);
  R.BeginContribution(5, 0);
  U64 Base = R.Pos();
  R.Uleb(5).Fixed(0x8000, 8).Uleb(4).Uleb(0).Uleb(16).Uleb(0); // base, pair, end
  U64 Every = R.Pos();
  R.Uleb(1).Uleb(1);                           // base_addressx 1
  R.Uleb(2).Uleb(0).Uleb(1);                   // startx_endx
  R.Uleb(3).Uleb(1).Uleb(0x10);                // startx_length
  R.Uleb(6).Fixed(0x3000, 8).Fixed(0x3100, 8); // start_end
  R.Uleb(7).Fixed(0x4000, 8).Uleb(0x20);       // start_length
  R.Uleb(0);
  R.EndContribution();
  ASSERT_EQ(Init(BuildFile("rnglists", {}, R.Data)), DWARF_RES_OK);
  std::vector<DWARF_RANGE> Expected = {{ALL_ONES, 0x8000, DWARF_RANGE_BASE},
                                       {0, 16, DWARF_RANGE_OFFSET_PAIR},
                                       {0, 0, DWARF_RANGE_END}};
  EXPECT_EQ(Ranges(1, Base), Expected);
  Expected = {
      {ALL_ONES, 0x2000, DWARF_RANGE_BASE},       {0x1000, 0x2000, DWARF_RANGE_ADDRESS_PAIR},
      {0x2000, 0x2010, DWARF_RANGE_ADDRESS_PAIR}, {0x3000, 0x3100, DWARF_RANGE_ADDRESS_PAIR},
      {0x4000, 0x4020, DWARF_RANGE_ADDRESS_PAIR}, {0, 0, DWARF_RANGE_END}};
  EXPECT_EQ(Ranges(1, Every), Expected);
  EXPECT_TRUE(s_Msgs.empty());
}

TEST_F(DwarfRangesTest, EachSectionHasItsOwnCache) {
  // A list at offset 12 in both sections, asked for by a unit of each version, in both orders.
  CSectionBytes R4(_LittleEndian);
  R4.Fixed(0, 8).Fixed(0, 4).Fixed(0x100, 8).Fixed(0x200, 8).Fixed(0, 8).Fixed(0, 8);
  CSectionBytes R5(_LittleEndian);
  R5.BeginContribution(5, 0);
  R5.Uleb(6).Fixed(0x500, 8).Fixed(0x600, 8).Uleb(0);
  R5.EndContribution();
  std::vector<DWARF_RANGE> V4 = {{0x100, 0x200, DWARF_RANGE_OFFSET_PAIR}, {0, 0, DWARF_RANGE_END}};
  std::vector<DWARF_RANGE> V5 = {{0x500, 0x600, DWARF_RANGE_ADDRESS_PAIR}, {0, 0, DWARF_RANGE_END}};
  for (bool V5First : {false, true}) {
    SCOPED_TRACE(V5First);
    ASSERT_EQ(Init(BuildFile("both", R4.Data, R5.Data)), DWARF_RES_OK);
    if (V5First) {
      EXPECT_EQ(Ranges(1, 12), V5);
    }
    EXPECT_EQ(Ranges(0, 12), V4);
    EXPECT_EQ(Ranges(1, 12), V5);
    EXPECT_EQ(Ranges(0, 12), V4);
    TearDown();
    SetUp();
  }
}

TEST_F(DwarfRangesTest, DamagedListsAreRefused) {
  CSectionBytes Header4(_LittleEndian);
  Header4.BeginContribution(4, 0);
  Header4.Uleb(0);
  Header4.EndContribution();
  CSectionBytes Unknown(_LittleEndian);
  Unknown.BeginContribution(5, 0);
  Unknown.Uleb(8).Uleb(0);
  Unknown.EndContribution();
  CSectionBytes Cut(_LittleEndian);
  Cut.BeginContribution(5, 0);
  Cut.Uleb(6).Fixed(0x500, 8);
  Cut.EndContribution();
  CSectionBytes LongUnit(_LittleEndian);
  LongUnit.BeginContribution(5, 0);
  LongUnit.Uleb(0);
  LongUnit.EndContribution();
  LongUnit.Patch(0, 0x100, 4);
  CSectionBytes Addrx(_LittleEndian);
  Addrx.BeginContribution(5, 0);
  Addrx.Uleb(3).Uleb(7).Uleb(1).Uleb(0); // ".debug_addr" has no entry 7
  Addrx.EndContribution();
  struct DAMAGED {
    const char* sName;
    std::vector<U8> Ranges, Rnglists;
    U32 UnitIndex;
    U64 Offset;
    I32 Code; // reported
  };
  const DAMAGED aCases[] = {
      {"rnglists version 4", {}, Header4.Data, 1, 12, DWARF_ERR_RNGLISTS_HEADER},
      {"unknown entry kind", {}, Unknown.Data, 1, 12, DWARF_ERR_RNGLISTS_HEADER},
      {"entry past its contribution", {}, Cut.Data, 1, 12, DWARF_ERR_RNGLISTS_HEADER},
      {"contribution past the section", {}, LongUnit.Data, 1, 12, DWARF_ERR_RNGLISTS_HEADER},
      {"address index past .debug_addr", {}, Addrx.Data, 1, 12, DWARF_ERR_ARGUMENT},
      {"ranges entry past the section", std::vector<U8>(12, 1), {}, 0, 0, DWARF_ERR_RANGE_OFFSET},
      {"offset past the section", std::vector<U8>(16, 0), {}, 0, 16, DWARF_ERR_ARGUMENT},
      {"no section", {}, {}, 0, 0, DWARF_ERR_NO_SECTION},
  };
  for (const DAMAGED& c : aCases) {
    SCOPED_TRACE(c.sName);
    ASSERT_EQ(Init(BuildFile("damaged", c.Ranges, c.Rnglists)), DWARF_RES_OK);
    s_Msgs.clear();
    I32 Result = 0;
    EXPECT_TRUE(Ranges(c.UnitIndex, c.Offset, &Result).empty());
    EXPECT_EQ(Result, DWARF_RES_ERROR);
    EXPECT_FALSE(Msgs(c.Code).empty());
    TakeMsgs();
    TearDown();
    SetUp();
  }
  DWARF_RANGELIST* pList = nullptr;
  ASSERT_EQ(Init(BuildFile("header4", {}, Header4.Data)), DWARF_RES_OK);
  EXPECT_EQ(_dwarf_ranges_add(m_pDebug, Unit(1), 12, &pList), DWARF_ERR_RNGLISTS_HEADER);
  TakeMsgs();
}
