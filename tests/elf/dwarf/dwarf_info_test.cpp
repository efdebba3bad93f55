// DWARF units, abbreviations and DIEs: unit headers of real files beside readelf, built units
// of every header layout, abbreviation tables, DIE reads, and damaged units (built, cut short
// and corrupted copies of real files) that must be reported without reading past them.

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "../elf_builder.h"
#include "../elfp_test_util.h"
#include "dwarf_builder.h"
#include "dwarf_test_util.h"

namespace {

// Checks how DWARF units and DIEs are read, by feeding ELF files to the parser and comparing its
// lists, return codes and messages with expected ones. Most tests open a fixture or a file written
// by CDwarfBuilder through Init, then step through the units on m_pDebug and read DIEs from them.
// Reports gather in s_Msgs, which the tests count by code. Loops over several inputs call TearDown
// and SetUp by hand after each case, so that the next Init starts from a fresh state. The last two
// tests instead change a real file's image and pass it to WalkCopy, which opens, walks and closes
// it itself.
class DwarfInfoTest : public CDwarfTest {};

// A unit header as readelf prints it.
struct REF_UNIT {
  U64 Offset = 0, Length = 0, AbbrevOffset = 0;
  // UnitType stays 0 when no "Unit Type" line was printed, which is also what the parser is
  // expected to hold for units before version 5.
  U32 Version = 0, UnitType = 0, AddressSize = 0;
  bool Dwarf64 = false;
};

U64 _Number(const std::string& s) {
  // Base 0 takes both "0x4a" and "74". Leading blanks are skipped and parsing stops at the first
  // character that doesn't fit, so " 0x4a (32-bit)" gives 0x4a; text without a number gives 0.
  return std::strtoull(s.c_str(), nullptr, 0);
}

std::vector<REF_UNIT> ReadelfUnits(const std::string& Path) {
  // Works line by line: a "Compilation Unit" line opens a new record, and the "Key: Value" lines
  // after it fill the newest record. DIE lines pass through here as well, but the text before
  // their first colon matches none of the keys.
  std::istringstream In(TEST_RunTool("readelf --debug-dump=info '" + Path + "'"));
  std::vector<REF_UNIT> Units;
  std::string Line;
  while (std::getline(In, Line)) {
    size_t p = Line.find("Compilation Unit @ offset ");
    if (p != std::string::npos) {
      Units.push_back(REF_UNIT());
      // 26 is the length of the searched text, so the substring starts at the number.
      Units.back().Offset = _Number(Line.substr(p + 26));
      continue;
    }
    if (Units.empty()) continue;
    REF_UNIT& u = Units.back();
    size_t Colon = Line.find(':');
    if (Colon == std::string::npos) continue;
    std::string Key = Line.substr(0, Colon), Value = Line.substr(Colon + 1);
    Key.erase(0, Key.find_first_not_of(' '));
    if (Key == "Length") {
      u.Length = _Number(Value);
      u.Dwarf64 = Value.find("64-bit") != std::string::npos;
    } else if (Key == "Version") {
      u.Version = (U32)_Number(Value);
    } else if (Key == "Unit Type") {
      // The number stands in parentheses after the name: "DW_UT_compile (1)" is cut to "1)" and
      // read as 1. Without a parenthesis npos + 1 wraps to 0 and the whole value is parsed.
      u.UnitType = (U32)_Number(Value.substr(Value.find('(') + 1));
    } else if (Key == "Abbrev Offset") {
      u.AbbrevOffset = _Number(Value);
    } else if (Key == "Pointer Size") {
      u.AddressSize = (U32)_Number(Value);
    }
  }
  return Units;
}

TEST_F(DwarfInfoTest, UnitHeadersEqualReadelf) {
  for (const std::string& Path :
       {HostFixture("c_dwarf4"), HostFixture("c_dwarf5"), HostFixture("c_dwarf64"),
        HostFixture("c_dwarf2"), DwarfFixture("clang_dwarf5_o2"),
        FirmwareFixture("thumb_be_dw4.elf")}) {
    SCOPED_TRACE(Path);
    std::vector<REF_UNIT> Ref = ReadelfUnits(Path);
    ASSERT_FALSE(Ref.empty());
    ASSERT_EQ(Init(Path), DWARF_RES_OK);
    ASSERT_EQ(_dwarf_info_load(m_pDebug, 1, 1), 0);
    EXPECT_EQ(m_pDebug->InfoLoaded, 1);
    const DWARF_UNIT* pUnit = m_pDebug->pFirstCompileUnit;
    // Both lists are walked in step. The ASSERT catches a parser list that is too short, and the
    // check for nullptr after the loop catches one that is too long.
    for (const REF_UNIT& r : Ref) {
      ASSERT_NE(pUnit, nullptr);
      EXPECT_EQ(pUnit->Offset, r.Offset);
      EXPECT_EQ(pUnit->Length, r.Length);
      EXPECT_EQ(pUnit->Version, r.Version);
      EXPECT_EQ(pUnit->UnitType, r.UnitType);
      EXPECT_EQ(pUnit->AbbrevOffset, r.AbbrevOffset);
      EXPECT_EQ(pUnit->AddressSize, r.AddressSize);
      EXPECT_EQ(pUnit->OffsetSize, r.Dwarf64 ? 8 : 4);
      // In the 64-bit format the length field is a 4-byte escape followed by an 8-byte length,
      // hence 12.
      EXPECT_EQ(pUnit->LengthSize, r.Dwarf64 ? 12 : 4);
      // The stored length doesn't count the length field itself, so both are added to reach the
      // next unit.
      EXPECT_EQ(pUnit->NextOffset, r.Offset + pUnit->LengthSize + r.Length);
      pUnit = pUnit->pNext;
    }
    EXPECT_EQ(pUnit, nullptr);
    TearDown();
    SetUp();
  }
}

// One version 4 unit whose unit DIE has no attributes and no children.
CDwarfBuilder OneUnit(U16 Version) {
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, false, {});
  B.EndAbbrevTable();
  // Version goes into the header as given, so callers can also build units with a version that the
  // parser has to refuse.
  B.BeginUnit(Version, 8, 0);
  B.Uleb(1);
  B.EndUnit();
  return B;
}

TEST_F(DwarfInfoTest, IteratesUnitsAndEndsWithNoCurrentUnit) {
  ASSERT_EQ(Init(OneUnit(4).WriteElf("one_unit")), DWARF_RES_OK);
  EXPECT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
  ASSERT_NE(m_pDebug->pCurrentCompileUnit, nullptr);
  // 4 bytes length + 2 version + 4 abbreviation offset + 1 address size = 11.
  EXPECT_EQ(m_pDebug->pCurrentCompileUnit->FirstDieOffset, 11u);
  EXPECT_EQ(_dwarf_info_next_cu(m_pDebug), DWARF_ERR_NO_ENTRY);
  EXPECT_EQ(m_pDebug->pCurrentCompileUnit, nullptr);
  EXPECT_EQ(_dwarf_info_first_cu(m_pDebug), 0); // from the known list again
  EXPECT_EQ(m_pDebug->pCurrentCompileUnit, m_pDebug->pFirstCompileUnit);
  EXPECT_EQ(_dwarf_info_first_tu(m_pDebug), DWARF_ERR_NO_ENTRY); // no ".debug_types"
  EXPECT_TRUE(s_Msgs.empty());
}

TEST_F(DwarfInfoTest, UnsupportedVersionStopsTheIterationAtThatUnit) {
  for (U16 Version : {1, 6}) {
    SCOPED_TRACE(Version);
    ASSERT_EQ(Init(OneUnit(Version).WriteElf("bad_version")), DWARF_RES_OK);
    EXPECT_EQ(_dwarf_info_first_cu(m_pDebug), DWARF_ERR_VERSION);
    // The refused unit isn't added to the list, so a second call starts at the same header and
    // reports it again; that is why two messages are expected below.
    EXPECT_EQ(_dwarf_info_first_cu(m_pDebug), DWARF_ERR_VERSION); // the same header again
    EXPECT_EQ(m_pDebug->pFirstCompileUnit, nullptr);
    std::vector<DWARF_TEST_MSG> v = Msgs(DWARF_ERR_VERSION);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].Args, std::vector<std::string>{"'compilation unit @ 0x0'"});
    TearDown();
    SetUp();
  }
}

struct UNIT_LAYOUT {
  U16 Version;
  U8 UnitType;
  bool Dwarf64;
  U64 FirstDieOffset;
};

TEST_F(DwarfInfoTest, ReadsEveryHeaderLayout) {
  // The last column is the header size. Version 4 in the 64-bit format: 12 + 2 + 8 + 1 = 23.
  // Version 5 adds a unit type byte: 4 + 2 + 1 + 1 + 4 = 12, or 24 in the 64-bit format. Skeleton
  // and split units add an 8-byte id (20 and 32); a type unit adds an 8-byte signature and an
  // offset of 4 bytes here (24).
  const UNIT_LAYOUT aCases[] = {
      {2, 0, false, 11},
      {4, 0, true, 23},
      {5, DW_UT_compile, false, 12},
      {5, DW_UT_partial, true, 24},
      {5, DW_UT_skeleton, false, 20},
      {5, DW_UT_split_compile, true, 32},
      {5, DW_UT_type, false, 24},
  };
  for (const UNIT_LAYOUT& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.Version << " " << (int)c.UnitType << " " << c.Dwarf64);
    CDwarfBuilder B;
    B.BeginAbbrevTable();
    B.Abbrev(1, DW_TAG_compile_unit, false, {});
    B.EndAbbrevTable();
    B.BeginUnit(c.Version, 4, 0, c.Dwarf64, c.UnitType, 0x1122334455667788);
    // The test itself writes the signature and type offset that end a type unit's header. The type
    // offset 24 counts from the start of the unit and so points at its first DIE.
    if (c.UnitType == DW_UT_type) B.Fixed(0x0102030405060708, 8).Fixed(24, 4);
    B.Uleb(1);
    B.EndUnit();
    ASSERT_EQ(Init(B.WriteElf("layout")), DWARF_RES_OK);
    ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
    const DWARF_UNIT* pUnit = m_pDebug->pCurrentCompileUnit;
    EXPECT_EQ(pUnit->FirstDieOffset, c.FirstDieOffset);
    EXPECT_EQ(pUnit->AddressSize, 4);
    EXPECT_EQ(pUnit->UnitType, c.UnitType);
    bool HasId = c.UnitType == DW_UT_skeleton || c.UnitType == DW_UT_split_compile;
    // The id is handed to the builder in every case, but only skeleton and split units may show
    // it; for the others the field must stay 0.
    EXPECT_EQ(pUnit->UnitId, HasId ? 0x1122334455667788u : 0u);
    if (c.UnitType == DW_UT_type) {
      // The signature is kept as bytes, not as a number, so its first byte is the low byte of
      // 0x0102030405060708.
      EXPECT_EQ(pUnit->aTypeSignature[0], 0x08); // as stored
      EXPECT_EQ(pUnit->TypeOffset, 24u);
    }
    DWARF_DIE* pDie = _dwarf_unit_die_parse(m_pDebug, m_pDebug->pCurrentCompileUnit);
    ASSERT_NE(pDie, nullptr);
    EXPECT_EQ(pDie->Offset, c.FirstDieOffset);
    _dwarf_die_free(pDie);
    TearDown();
    SetUp();
  }
}

// Unit DIE (children) > A (children, no DW_AT_sibling) > A1, A2 ; B > B1; and an empty unit.
struct TREE {
  std::string Path;
  // Offsets in ".debug_info", taken just before each entry is written. ANull is the null entry
  // that closes A's children.
  U64 A, A1, A2, B, B1, ANull, Unit2;
};

TREE BuildTree() {
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
  B.Abbrev(2, DW_TAG_subprogram, true, {{DW_AT_name, DW_FORM_string}});
  B.Abbrev(3, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_string}});
  B.EndAbbrevTable();
  TREE t;
  B.BeginUnit(4, 8, 0);
  B.Uleb(1).Text("cu");
  t.A = B.Pos();
  B.Uleb(2).Text("A");
  t.A1 = B.Pos();
  B.Uleb(3).Text("A1");
  t.A2 = B.Pos();
  B.Uleb(3).Text("A2");
  t.ANull = B.Pos();
  B.Uleb(0);
  t.B = B.Pos();
  B.Uleb(2).Text("B");
  t.B1 = B.Pos();
  B.Uleb(3).Text("B1");
  // The first null entry closes B's children, the second those of the unit DIE.
  B.Uleb(0).Uleb(0);
  B.EndUnit();
  t.Unit2 = B.BeginUnit(4, 8, 0); // empty: no unit DIE at all
  B.EndUnit();
  t.Path = B.WriteElf("tree");
  return t;
}

TEST_F(DwarfInfoTest, DieParseHandsOutDiesSiblingsAndNullEntries) {
  TREE t = BuildTree();
  ASSERT_EQ(Init(t.Path), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
  DWARF_UNIT* pUnit = m_pDebug->pCurrentCompileUnit;
  DWARF_SECTION* pSection = m_pDebug->pInfoSection;
  struct PARSE_CASE {
    U64 Offset;
    I32 Search;
    I32 Result;
    const char* sName; // of the DIE handed out
  };
  // With Search set, the parse runs along the siblings to the null entry that closes their list
  // and hands out what follows it. From A1 it passes A2 and ANull and arrives at B; from B1 it
  // passes one null entry and meets the next, so there is no DIE and the result is -1.
  const PARSE_CASE aCases[] = {
      {t.A, 0, 0, "A"},
      {t.ANull, 0, -1, nullptr}, // a null entry lies there
      {t.A1, 1, 0, "B"},         // from the first child of A: A's sibling
      {t.B1, 1, -1, nullptr},    // from the first child of B, the last DIE
      {pUnit->NextOffset, 0, DWARF_ERR_NO_ENTRY, nullptr},
  };
  for (const PARSE_CASE& c : aCases) {
    SCOPED_TRACE(c.Offset);
    DWARF_DIE* pDie = nullptr;
    EXPECT_EQ(_dwarf_die_parse(m_pDebug, pSection, pUnit, 4, c.Offset, pUnit->NextOffset, &pDie,
                               c.Search, nullptr),
              c.Result);
    if (c.sName != nullptr) {
      ASSERT_NE(pDie, nullptr);
      EXPECT_STREQ(pDie->sName, c.sName);
      EXPECT_EQ(pDie->pUnit, pUnit);
    }
    _dwarf_die_free(pDie);
  }
  ASSERT_EQ(_dwarf_info_next_cu(m_pDebug), 0);
  EXPECT_EQ(m_pDebug->pCurrentCompileUnit->Offset, t.Unit2);
  // A unit that ends right after its header is valid: no DIE comes back, and no message either.
  EXPECT_EQ(_dwarf_unit_die_parse(m_pDebug, m_pDebug->pCurrentCompileUnit), nullptr);
  EXPECT_TRUE(s_Msgs.empty());
}

TEST_F(DwarfInfoTest, UnitsShareTheirAbbreviationTable) {
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_compile_unit, false, {{DW_AT_name, DW_FORM_string}});
  B.EndAbbrevTable();
  for (int i = 0; i < 2; ++i) {
    B.BeginUnit(4, 8, 0);
    B.Uleb(1).Text("cu");
    B.EndUnit();
  }
  ASSERT_EQ(Init(B.WriteElf("shared")), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_info_load(m_pDebug, 1, 1), 0);
  DWARF_DIE* p0 = _dwarf_unit_die_parse(m_pDebug, m_pDebug->pFirstCompileUnit);
  DWARF_DIE* p1 = _dwarf_unit_die_parse(m_pDebug, m_pDebug->pFirstCompileUnit->pNext);
  ASSERT_TRUE(p0 && p1);
  // Compares the pointers, not the contents: both units name abbreviation offset 0 and must use
  // one and the same loaded entry.
  EXPECT_EQ(p0->pAbbrev, p1->pAbbrev);
  _dwarf_die_free(p0);
  _dwarf_die_free(p1);
}

TEST_F(DwarfInfoTest, TablesWhoseKeysMeetStayApart) {
  // Table 0 uses code 60, whose key (0 + 60) lies inside table 1 at the key of its code 1.
  CDwarfBuilder B;
  B.BeginAbbrevTable();
  B.Abbrev(60, DW_TAG_compile_unit, false, {});
  B.EndAbbrevTable();
  // Pads the section with zero bytes, each an empty table, so that table 1 starts at 59. Its code
  // 1 then has the key 59 + 1 = 60, equal to the key of code 60 in table 0.
  while (B.Abbrevs.size() < 59)
    B.Abbrevs.push_back(0); // more empty tables
  U64 Table1 = B.BeginAbbrevTable();
  B.Abbrev(1, DW_TAG_partial_unit, false, {});
  B.Abbrev(500, DW_TAG_type_unit, false, {}); // a key past the end of the section
  B.EndAbbrevTable();
  // Guards the set-up: if table 1 started elsewhere, the two keys wouldn't meet and the test would
  // prove nothing.
  ASSERT_EQ(Table1 + 1, 60u);
  B.BeginUnit(4, 8, 0);
  B.Uleb(60);
  B.EndUnit();
  B.BeginUnit(4, 8, Table1);
  B.Uleb(1);
  B.EndUnit();
  B.BeginUnit(4, 8, Table1);
  B.Uleb(500);
  B.EndUnit();
  ASSERT_EQ(Init(B.WriteElf("collide")), DWARF_RES_OK);
  ASSERT_EQ(_dwarf_info_load(m_pDebug, 1, 1), 0);
  const U64 aTags[] = {DW_TAG_compile_unit, DW_TAG_partial_unit, DW_TAG_type_unit};
  for (int Round = 0; Round < 2; ++Round) { // the second round finds them indexed
    DWARF_UNIT* pUnit = m_pDebug->pFirstCompileUnit;
    for (U64 Tag : aTags) {
      DWARF_DIE* pDie = _dwarf_unit_die_parse(m_pDebug, pUnit);
      ASSERT_NE(pDie, nullptr);
      EXPECT_EQ(pDie->pAbbrev->Tag, Tag);
      _dwarf_die_free(pDie);
      pUnit = pUnit->pNext;
    }
  }
}

// ---- Damaged units -----------------------------------------------------------------------------

struct DAMAGE_CASE {
  const char* sName;
  U64 Form;              // of the unit DIE's one attribute
  std::vector<U8> Value; // its bytes, as the unit ends after them
  I32 Code;              // of the failed DIE read
};

TEST_F(DwarfInfoTest, ValuesRunningPastTheirUnitAreReported) {
  // Each unit ends inside its DIE's value; a second unit follows whose bytes would complete it.
  const DAMAGE_CASE aCases[] = {
      {"block", DW_FORM_block1, {8, 1, 2}, DWARF_ERR_UNIT_SIZE},
      {"exprloc", DW_FORM_exprloc, {0x80}, DWARF_ERR_UNIT_SIZE},
      {"string", DW_FORM_string, {'a', 'b'}, DWARF_ERR_UNIT_SIZE},
      {"data4", DW_FORM_data4, {1, 2}, DWARF_ERR_UNIT_SIZE},
      {"data16", DW_FORM_data16, {1, 2, 3}, DWARF_ERR_UNIT_SIZE},
      {"udata", DW_FORM_udata, {0x81, 0x82}, DWARF_ERR_UNIT_SIZE},
      {"indirect", DW_FORM_indirect, {0x85}, DWARF_ERR_UNIT_SIZE},
      {"unknown form", 0x02, {}, DWARF_ERR_FORM},
  };
  for (const DAMAGE_CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    CDwarfBuilder B;
    B.BeginAbbrevTable();
    B.Abbrev(1, DW_TAG_compile_unit, false, {{DW_AT_name, c.Form}});
    B.Abbrev(2, DW_TAG_compile_unit, false, {});
    B.EndAbbrevTable();
    B.BeginUnit(4, 8, 0);
    B.Uleb(1).Bytes(c.Value);
    B.EndUnit();
    B.BeginUnit(4, 8, 0);
    // The zero bytes would end an open string or LEB128 number, so a reader that took the section
    // end as its limit would succeed here instead of failing.
    B.Uleb(2).Bytes(std::vector<U8>(20, 0));
    B.EndUnit();
    ASSERT_EQ(Init(B.WriteElf("damaged")), DWARF_RES_OK);
    ASSERT_EQ(_dwarf_info_first_cu(m_pDebug), 0);
    DWARF_DIE* pDie = nullptr;
    EXPECT_EQ(dwarf_siblingof_b(m_pDebug, nullptr, &pDie, 1), DWARF_RES_ERROR);
    EXPECT_EQ(pDie, nullptr);
    // The call above returns just a general error; the exact cause is in the message, which must
    // come once.
    EXPECT_EQ(Msgs(c.Code).size(), 1u);
    // The next unit is read as it is.
    ASSERT_EQ(_dwarf_info_next_cu(m_pDebug), 0);
    EXPECT_EQ(dwarf_siblingof_b(m_pDebug, nullptr, &pDie, 1), DWARF_RES_OK);
    _dwarf_die_free(pDie);
    TearDown();
    SetUp();
  }
}

TEST_F(DwarfInfoTest, UnitsLongerThanTheirSectionOrShorterThanTheirHeaderAreReported) {
  struct LENGTH_CASE {
    const char* sName;
    U64 Length;
    bool Dwarf64;
  };
  // The second length has its top bit set and would turn negative in signed arithmetic. The third
  // ends inside the header, which needs 7 more bytes after the length field (2 + 4 + 1).
  const LENGTH_CASE aCases[] = {
      {"longer than the section", 0x1000, false},
      {"64-bit length past the section", 0x8000000000000000ull, true},
      {"shorter than its header", 3, false},
  };
  for (const LENGTH_CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    CDwarfBuilder B = OneUnit(4);
    if (c.Dwarf64) {
      // Drops only the unit and keeps the abbreviation table, so the 64-bit unit built next can
      // refer to offset 0 again.
      B.Info.clear();
      B.BeginUnit(4, 8, 0, true);
      B.Uleb(1);
      B.EndUnit();
      // The length starts at byte 4, behind the 4-byte escape of the 64-bit format.
      B.Patch(4, c.Length, 8);
    } else {
      B.Patch(0, c.Length, 4);
    }
    ASSERT_EQ(Init(B.WriteElf("length")), DWARF_RES_OK);
    EXPECT_EQ(_dwarf_info_first_cu(m_pDebug), DWARF_ERR_UNIT_SIZE);
    EXPECT_EQ(Msgs(DWARF_ERR_UNIT_SIZE).size(), 1u);
    EXPECT_EQ(m_pDebug->pFirstCompileUnit, nullptr);
    TearDown();
    SetUp();
  }
}

// The ".debug_info" or ".debug_abbrev" section header of an ELF image (64-bit, little-endian).
Elf64_Shdr* SectionHeader(std::vector<U8>* pImage, const char* sName) {
  // The result points into the image's own buffer, so writing to it changes the image, and it is
  // valid only while that buffer stays in place. It is nullptr when no section has the name.
  const Elf64_Ehdr* pEhdr = (const Elf64_Ehdr*)pImage->data();
  Elf64_Shdr* paShdr = (Elf64_Shdr*)(pImage->data() + pEhdr->e_shoff);
  const char* pNames = (const char*)pImage->data() + paShdr[pEhdr->e_shstrndx].sh_offset;
  for (U32 i = 0; i < pEhdr->e_shnum; ++i) {
    if (strcmp(pNames + paShdr[i].sh_name, sName) == 0) return &paShdr[i];
  }
  return nullptr;
}

// Walks a changed copy of a real file from set-up to the last DIE; the sanitizers watch.
DWARF_WALK WalkCopy(CDwarfTest* pTest, const std::vector<U8>& Image, ELF_FILE** ppFile,
                    DWARF_DEBUG** ppDebug) {
  (void)pTest;
  *ppFile = ELFP_Open(TB_WriteTemp(Image, "changed").c_str(), true);
  EXPECT_NE(*ppFile, nullptr);
  DWARF_WALK Walk;
  if (*ppFile == nullptr) return Walk;
  // Without DWARF data in the opened file there is nothing to walk, and the default DWARF_WALK is
  // returned.
  if ((*ppFile)->pDwarf != nullptr) Walk = WalkAllDies((*ppFile)->pDwarf);
  *ppDebug = nullptr;
  ELFP_Close(*ppFile);
  *ppFile = nullptr;
  return Walk;
}

TEST_F(DwarfInfoTest, CutShortCopiesOfRealFilesAreReadUpToTheDamage) {
  for (const std::string& Path : {HostFixture("c_dwarf5"), DwarfFixture("clang_dwarf5_o2")}) {
    SCOPED_TRACE(Path);
    std::vector<U64> UnitEnds;
    for (const REF_UNIT& u : ReadelfUnits(Path))
      UnitEnds.push_back(u.Offset + 4 + u.Length);
    const std::vector<U8> Original = TB_ReadFile(Path);
    std::vector<U8> Image = Original;
    const U64 InfoSize = SectionHeader(&Image, ".debug_info")->sh_size;
    // The unit ends above assume 4-byte length fields; the last one meeting the section end
    // confirms this for the fixture.
    ASSERT_EQ(UnitEnds.back(), InfoSize);
    // Steps down by 7, and at the end by what is left (10, 3, 0), because the unsigned Size would
    // otherwise wrap below zero.
    for (U64 Size = InfoSize - 1; Size > 0; Size -= Size > 7 ? 7 : Size) {
      Image = Original;
      // Only the size in the section header shrinks; the bytes behind the cut stay in the file.
      SectionHeader(&Image, ".debug_info")->sh_size = Size;
      // Cleared for each size, as the message count below is meant for this copy alone.
      s_Msgs.clear();
      DWARF_WALK Walk = WalkCopy(this, Image, &m_pFile, &m_pDebug);
      // The unit that the cut runs through is reported; those before it are read whole.
      U64 Whole = 0;
      while (Whole < UnitEnds.size() && UnitEnds[Whole] <= Size)
        ++Whole;
      // With units ending at 100 and 250, a size of 180 leaves one whole unit and one report. A
      // size of 100 falls on a boundary: the section looks complete and nothing may be reported.
      bool AtBoundary = Whole > 0 && UnitEnds[Whole - 1] == Size;
      EXPECT_EQ(Walk.Failures > 0, !AtBoundary) << Size;
      EXPECT_EQ(Msgs(DWARF_ERR_UNIT_SIZE).size(), AtBoundary ? 0u : 1u) << Size;
      EXPECT_EQ(Walk.NumUnits, Whole) << Size;
    }
    // Image is still the last cut copy here, but only its ".debug_info" header was changed, so
    // this size is the original one.
    const U64 AbbrevSize = SectionHeader(&Image, ".debug_abbrev")->sh_size;
    for (U64 Cut = 1; Cut < AbbrevSize; Cut += 5) {
      Image = Original;
      SectionHeader(&Image, ".debug_abbrev")->sh_size = AbbrevSize - Cut;
      // No result is compared for cut abbreviation tables; the walk only has to get through, with
      // the sanitizers watching.
      WalkCopy(this, Image, &m_pFile, &m_pDebug);
    }
  }
  TakeMsgs();
}

TEST_F(DwarfInfoTest, CorruptedCopiesOfRealFilesAreReadWithoutReadingPastTheirData) {
  U32 Seed = 1;
  // A linear congruential generator with a fixed seed, so each run damages the same bytes. The low
  // 8 bits are dropped because they repeat after short periods.
  auto Random = [&Seed]() {
    Seed = Seed * 1664525u + 1013904223u;
    return Seed >> 8;
  };
  for (const std::string& Path :
       {HostFixture("c_dwarf4"), HostFixture("c_dwarf64"), DwarfFixture("clang_dwarf5_o2")}) {
    SCOPED_TRACE(Path);
    const std::vector<U8> Original = TB_ReadFile(Path);
    std::vector<U8> Image = Original;
    for (const char* sSection : {".debug_info", ".debug_abbrev", ".debug_str_offsets"}) {
      const Elf64_Shdr* pShdr = SectionHeader(&Image, sSection);
      if (pShdr == nullptr) continue;
      for (int Round = 0; Round < 60; ++Round) {
        // Starts from the original again, so damage doesn't add up over the rounds. pShdr points
        // into Image, whose size must therefore not change in this loop.
        Image = Original;
        for (int n = 0; n < 4; ++n) {
          U64 Pos = pShdr->sh_offset + Random() % pShdr->sh_size;
          // The first 30 rounds write random bytes. The others flip the top bit, which in a LEB128
          // number says whether another byte follows: 0x05 becomes 0x85 and swallows the byte
          // after it.
          Image[Pos] = (U8)(Round < 30 ? Random() : Image[Pos] ^ 0x80);
        }
        WalkCopy(this, Image, &m_pFile, &m_pDebug);
      }
    }
  }
  // damaged copies report; which reports is not the subject here
  TakeMsgs();
}

} // namespace
