// DWARF macro information: ".debug_macinfo" units with the file in force, ".debug_macro"
// headers (64-bit offsets, the operand table of vendor opcodes), string indexes looked up per
// compile unit, and damaged units. The fixtures' macros are set beside readelf and
// llvm-dwarfdump by lists_compare.py.

#include <algorithm>
#include <cstring>

#include "elf/dwarf/dwarf_macro.h"
#include "lists_test_util.h"

namespace {

class DwarfMacroTest : public CListTest {
protected:
  // The records of every set, one vector per set.
  std::vector<std::vector<DWARF_MACRO>> Sets() {
    U64 Count = 0;
    DWARF_MACRO_SET* const* papSets = _dwarf_macinfo_sets(m_pDebug, &Count);
    std::vector<std::vector<DWARF_MACRO>> v;
    for (U64 i = 0; i < Count; ++i) {
      v.emplace_back(papSets[i]->paMacros, papSets[i]->paMacros + papSets[i]->NumMacros);
    }
    return v;
  }
};

const CDwarfBuilder _LittleEndian;
const U64 OUTER = ~0ull; // file index at the outermost level

// What a record must hold (its offset is not checked).
struct MACRO {
  U8 Type;
  U64 Line;
  U64 File;
  const char* sText; // null: no text
};

void ExpectRecords(const std::vector<DWARF_MACRO>& Got, const std::vector<MACRO>& Expected) {
  ASSERT_EQ(Got.size(), Expected.size());
  for (size_t i = 0; i < Got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Got[i].Type, Expected[i].Type);
    EXPECT_EQ(Got[i].Line, Expected[i].Line);
    EXPECT_EQ(Got[i].File, Expected[i].File);
    if (Expected[i].sText == nullptr) {
      EXPECT_EQ(Got[i].sText, nullptr);
    } else {
      EXPECT_STREQ(Got[i].sText, Expected[i].sText);
    }
  }
}

std::string BuildFile(const char* sName, const char* sSection, const std::vector<U8>& Bytes,
                      CDwarfBuilder* pB = nullptr) {
  CDwarfBuilder Own;
  CDwarfBuilder& B = pB != nullptr ? *pB : Own;
  BuildListUnit(&B, 5, {}, {});
  return B.WriteElf(sName, {{sSection, Bytes}});
}

} // namespace

TEST_F(DwarfMacroTest, NoMacroSectionIsReported) {
  ASSERT_EQ(Init(HostFixture("c_dwarf4")), DWARF_RES_OK);
  EXPECT_EQ(_dwarf_macinfo_init(m_pDebug), 0);
  EXPECT_EQ(Msgs(DWARF_ERR_NO_MACRO).size(), 1u);
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(m_pDebug->MacroVersion, 0);
}

TEST_F(DwarfMacroTest, MacinfoRecordsTakeTheFileInForce) {
  CSectionBytes M(_LittleEndian);
  M.Uleb(3).Uleb(0).Uleb(2);              // start file 2
  M.Uleb(1).Uleb(3).Text("A 1");          // define at line 3 inside it
  M.Uleb(4);                              // end file
  M.Uleb(1).Uleb(5).Text("B");            // define at the outermost level
  M.Bytes({0xff}).Uleb(7).Text("vendor"); // a vendor extension, skipped
  M.Uleb(4);                              // an end file too many is ignored
  M.Uleb(0);
  M.Uleb(2).Uleb(1).Text("A").Uleb(0); // a second unit
  ASSERT_EQ(Init(BuildFile("macinfo", ".debug_macinfo", M.Data)), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_macinfo_init(m_pDebug), 0);
  EXPECT_EQ(m_pDebug->MacroVersion, 4);
  auto v = Sets();
  ASSERT_EQ(v.size(), 2u);
  ExpectRecords(v[0], {{DW_MACRO_start_file, 0, 2, nullptr},
                       {DW_MACRO_define, 3, 2, "A 1"},
                       {DW_MACRO_end_file, 0, 2, nullptr},
                       {DW_MACRO_define, 5, OUTER, "B"},
                       {DW_MACINFO_vendor_ext, 0, OUTER, nullptr},
                       {DW_MACRO_end_file, 0, OUTER, nullptr},
                       {0, 0, OUTER, nullptr}});
  ExpectRecords(v[1], {{DW_MACRO_undef, 1, OUTER, "A"}, {0, 0, OUTER, nullptr}});
  EXPECT_EQ(v[0][0].Offset, 0u);
  EXPECT_EQ(v[1][0].Offset, M.Data.size() - 5);
  EXPECT_EQ(_dwarf_macinfo_init(m_pDebug), 0); // read once
  EXPECT_EQ(Sets().size(), 2u);
  EXPECT_TRUE(s_Msgs.empty());
}

TEST_F(DwarfMacroTest, MacroHeaderFlagsAndVendorOpcodes) {
  CDwarfBuilder B;
  U64 Text = B.AddStr("X 1");
  CSectionBytes M(B);
  // 64-bit offsets (flag 1) and a line offset (flag 2): the string offset has 8 bytes.
  M.Fixed(5, 2).Fixed(3, 1).Fixed(0x1234, 8);
  M.Uleb(DW_MACRO_define_strp).Uleb(7).Fixed(Text, 8);
  M.Uleb(DW_MACRO_import).Fixed(0x40, 8);
  M.Uleb(0);
  // An operand table (flag 4): opcode 0xe0 takes a ULEB128 and a string.
  M.Fixed(5, 2).Fixed(4, 1).Fixed(1, 1).Fixed(0xe0, 1).Uleb(2);
  M.Bytes({DW_FORM_udata, DW_FORM_string});
  M.Bytes({0xe0}).Uleb(300).Text("skipped");
  M.Uleb(DW_MACRO_define).Uleb(2).Text("C");
  M.Uleb(0);
  ASSERT_EQ(Init(BuildFile("macro", ".debug_macro", M.Data, &B)), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_macinfo_init(m_pDebug), 0);
  EXPECT_EQ(m_pDebug->MacroVersion, 5);
  auto v = Sets();
  ASSERT_EQ(v.size(), 2u);
  ExpectRecords(v[0], {{DW_MACRO_define_strp, 7, OUTER, "X 1"},
                       {DW_MACRO_import, 0, OUTER, nullptr},
                       {0, 0, OUTER, nullptr}});
  EXPECT_EQ(v[0][1].Offset, 0x40u); // the imported offset
  ExpectRecords(
      v[1], {{0xe0, 0, OUTER, nullptr}, {DW_MACRO_define, 2, OUTER, "C"}, {0, 0, OUTER, nullptr}});
  EXPECT_TRUE(s_Msgs.empty());
}

TEST_F(DwarfMacroTest, DamagedUnitsStopTheReading) {
  CSectionBytes Good(_LittleEndian);
  Good.Fixed(5, 2).Fixed(0, 1).Uleb(DW_MACRO_define).Uleb(1).Text("OK").Uleb(0);
  auto With = [&](const std::vector<U8>& Bad) {
    std::vector<U8> v = Good.Data;
    v.insert(v.end(), Bad.begin(), Bad.end());
    return v;
  };
  struct DAMAGED {
    const char* sName;
    std::vector<U8> Bytes;
    I32 Code;
  };
  const DAMAGED aCases[] = {
      {"type 13", With({5, 0, 0, 13, 0}), DWARF_ERR_MACRO_TYPE},
      {"vendor opcode without operand table", With({5, 0, 0, 0xe5, 0}), DWARF_ERR_MACRO_TYPE},
      {"operand table past the section", With({5, 0, 4, 1, 0xe0, 9, 0x0f}), DWARF_ERR_MACRO_SIZE},
      {"define text without its end", With({5, 0, 0, 1, 1, 'A', 'B'}), DWARF_ERR_MACRO_SIZE},
      {"string offset past the section", With({5, 0, 0, 5, 1, 0}), DWARF_ERR_MACRO_SIZE},
  };
  for (const DAMAGED& c : aCases) {
    SCOPED_TRACE(c.sName);
    ASSERT_EQ(Init(BuildFile("damaged_macro", ".debug_macro", c.Bytes)), DWARF_RES_OK);
    s_Msgs.clear();
    EXPECT_EQ(_dwarf_macinfo_init(m_pDebug), c.Code);
    EXPECT_EQ(Msgs(c.Code).size(), 1u);
    auto v = Sets(); // the unit read before the bad one stays
    ASSERT_EQ(v.size(), 1u);
    ExpectRecords(v[0], {{DW_MACRO_define, 1, OUTER, "OK"}, {0, 0, OUTER, nullptr}});
    TearDown();
    SetUp();
  }
}

TEST_F(DwarfMacroTest, StringIndexesUseTheUnitsOwnStringOffsets) {
  // Three compile units, each with a ".debug_str_offsets" contribution of its own.
  ASSERT_EQ(Init(DwarfFixture("clang_dwarf5_macro")), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_macinfo_init(m_pDebug), 0);
  auto v = Sets();
  ASSERT_EQ(v.size(), 3u);
  std::vector<std::string> Last;
  for (const DWARF_MACRO& m : v[2]) {
    if (m.Type == DW_MACRO_define_strx) Last.push_back(m.sText ? m.sText : "(null)");
  }
  // What llvm-dwarfdump --debug-macro shows for the last unit's own defines.
  EXPECT_NE(std::find(Last.begin(), Last.end(), "FIXTURE_LIMIT 4"), Last.end());
  EXPECT_NE(std::find(Last.begin(), Last.end(), "UTIL_BIAS 3"), Last.end());
  const DWARF_MACRO* pUndef = nullptr;
  const DWARF_MACRO* pFirst = nullptr;
  for (const DWARF_MACRO& m : v[0]) {
    if (m.Type == DW_MACRO_undef_strx) pUndef = &m;
    if (m.Type == DW_MACRO_define_strx && pFirst == nullptr) pFirst = &m;
  }
  ASSERT_NE(pFirst, nullptr);
  EXPECT_STREQ(pFirst->sText, "__STDC__ 1");
  ASSERT_NE(pUndef, nullptr);
  EXPECT_STREQ(pUndef->sText, "FIXTURE_BUILD");
  EXPECT_TRUE(s_Msgs.empty());
}
