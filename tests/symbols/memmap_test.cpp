// The memory-map model: memory-map files, adds, nesting, gap removal and searches, and the
// program lists beside readelf on committed firmware.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "symbols/memmap.h"
#include "symbols/memmap_priv.h"
#include "tests/elf/elfp_test_util.h"

namespace {

// Shared between the tests and the callback below. The message hook is a plain function with no
// context argument, so the captured text has to live at file level. It outlives each test, which
// is why SetUp and the table loops clear it.
std::vector<std::string> s_Warnings;
I32 _Capture(const char* sMsg, U32 Flags) {
  // Each message that goes through the hook is checked for this one flag value, so a message
  // raised with other flags fails the test that caused it, even if its text is right.
  EXPECT_EQ(Flags, 0x1Au);
  s_Warnings.push_back(sMsg);
  return 0;
}

// A failed lookup is recorded but does not stop the test, and the pointer then stays at its null
// start value unless the call set it. Tests that are unsure of the number of entries assert the
// count before they read fields through the result.
MEMORY_SEGMENT* Seg(int Type, int Index) {
  MEMORY_SEGMENT* p = nullptr;
  EXPECT_EQ(MEMMAP_GetSegment(Type, Index, &p), 0);
  return p;
}

class CMemMapTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The map is module-wide state rather than an object owned by the fixture, so each test
    // brackets its work with MEMMAP_Init and MEMMAP_Exit.
    MEMMAP_Init();
    _MEMMAP_SetMsgFunc(&_Capture);
    s_Warnings.clear();
  }
  void TearDown() override { MEMMAP_Exit(); }
  // Writes a memory-map file and loads it.
  I32 Load(const std::string& Text) {
    std::string Path = m_Dir.filePath("map.xml").toStdString();
    // Binary mode keeps line ends and the byte-order mark exactly as the test wrote them. It also
    // truncates, so a second Load in the same test replaces the earlier text under the same path.
    FILE* f = fopen(Path.c_str(), "wb");
    fwrite(Text.data(), 1, Text.size(), f);
    // Closing flushes the buffered text to disk. The loader opens the file by its path and could
    // otherwise see it empty or cut short.
    fclose(f);
    return MEMMAP_LoadFile(Path.c_str());
  }
  static std::string Name(const MEMORY_SEGMENT* p) {
    const char* s = nullptr;
    return MEMMAP_GetSegmentName(p, &s) == 0 ? s : "<none>";
  }
  // Adds one entry only: it neither sorts nor lays out the list. Tests that read depths, indexes
  // or display addresses call MEMMAP_UpdateLayout afterwards, and MEMMAP_SortSegments first where
  // they depend on the order. A failed ASSERT here leaves just this helper, so the calling test
  // goes on.
  static void Add(int Type, U64 Addr, U64 Size, const char* sName = nullptr) {
    MEMORY_SEGMENT s = {};
    s.Addr = s.DisplayAddr = Addr;
    s.Size = Size;
    s.Type = (U8)Type;
    ASSERT_EQ(MEMMAP_AddSegment(&s, sName), 0);
  }
  QTemporaryDir m_Dir;
};

std::string Element(const std::string& Attrs, const std::string& Tag = "MemorySegment") {
  // The attributes are pasted in as they are, without escaping, so the caller supplies the quotes
  // and can pass malformed or incomplete text on purpose.
  return "<" + Tag + " " + Attrs + "/>";
}
std::string Map(const std::string& Body) {
  return "<Map>" + Body + "</Map>";
}

// ---- Memory-map files ----------------------------------------------------------------------

TEST_F(CMemMapTest, OneSegmentFile) {
  EXPECT_EQ(
      Load(Map(Element(R"(start="0x20000000" size="0x8000" access="read/write" name="RAM")"))), 1);
  ASSERT_EQ(MEMMAP_GetCount(MEMMAP_REGION), 1u);
  MEMORY_SEGMENT* p = Seg(MEMMAP_REGION, 0);
  EXPECT_EQ(p->Addr, 0x20000000u);
  EXPECT_EQ(p->Size, 0x8000u);
  EXPECT_EQ(p->Access, 2u);
  // A region alone in the map is expected at display address 0, although its real start is
  // 0x20000000.
  EXPECT_EQ(p->DisplayAddr, 0u);
  EXPECT_EQ(Name(p), "RAM");
  EXPECT_TRUE(s_Warnings.empty());
}

// One element per case: what it reads as (count 0: skipped), and the warnings.
TEST_F(CMemMapTest, ElementForms) {
  struct CASE {
    const char* sElement;
    int Count;
    U64 Addr, Size;
    U32 Access;
    std::string Warning;
  };
  auto Miss = [](const char* sAttr) {
    return "Cannot parse segment description. '" + std::string(sAttr) +
           "' attribute expected but missing.";
  };
  // The rows pin the lenient parsing. Attribute names and access words match in any case, but the
  // tag must contain "MemorySegment" in exact case. Access reads as 1, 2 or 4, and an unknown word
  // as 0. "010" is decimal 10, "-1" and "0x" give 0, and "12abc" gives 12. Only the low 32 bits of
  // a start survive: 4294967297 is 2^32 + 1 and reads as 1. A zero size skips the element
  // silently, and a missing attribute skips it with one warning.
  const CASE aCases[] = {
      {R"(<MemorySegment START="16" Size="32" ACCESS="READONLY" NaMe="a"/>)", 1, 16, 32, 1, ""},
      {R"(<MyMemorySegment start="1" size="2" access="WriteOnly" name="b"/>)", 1, 1, 2, 4, ""},
      {R"(<memorysegment start="1" size="2" access="WriteOnly" name="c"/>)", 0, 0, 0, 0, ""},
      {R"(<MemorySegment start="536870912" size="1" access="x" name="d"/>)", 1, 0x20000000, 1, 0,
       ""},
      {R"(<MemorySegment start="0x20000000" size="1" access="" name="e"/>)", 1, 0x20000000, 1, 0,
       ""},
      {R"(<MemorySegment start="010" size="1" access="Read/Write" name="f"/>)", 1, 10, 1, 2, ""},
      {R"(<MemorySegment start="-1" size="1" access="ReadOnly" name="g"/>)", 1, 0, 1, 1, ""},
      {R"(<MemorySegment start="0x" size="1" access="ReadOnly" name="h"/>)", 1, 0, 1, 1, ""},
      {R"(<MemorySegment start="0x123456789" size="0X10" access="ReadOnly" name="i"/>)", 1,
       0x23456789, 16, 1, ""},
      {R"(<MemorySegment start="4294967297" size="12abc" access="ReadOnly" name="j"/>)", 1, 1, 12,
       1, ""},
      {R"(<MemorySegment start="1" size="0" access="ReadOnly" name="k"/>)", 0, 0, 0, 0, ""},
      {R"(<MemorySegment start="1" size="zz" access="ReadOnly" name="l"/>)", 0, 0, 0, 0, ""},
      {R"(<MemorySegment start="1" size="1" name="m"/>)", 0, 0, 0, 0, Miss("access")},
      {R"(<MemorySegment start="1" size="1"/>)", 0, 0, 0, 0, Miss("access")},
      {R"(<MemorySegment size="1" access="ReadOnly" name="n"/>)", 0, 0, 0, 0, Miss("start")},
      {R"(<MemorySegment start="1" access="ReadOnly" name="o"/>)", 0, 0, 0, 0, Miss("size")},
      {R"(<MemorySegment start="1" size="1" access="ReadOnly"/>)", 0, 0, 0, 0, Miss("name")},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sElement);
    // Loads add to the regions already present, so without this the entry at index 0 could come
    // from an earlier row.
    MEMMAP_Clear(MEMMAP_REGION);
    s_Warnings.clear();
    EXPECT_EQ(Load(Map(c.sElement)), c.Count);
    EXPECT_EQ(s_Warnings,
              c.Warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Warning});
    // A skipped element leaves the list empty, so there is no entry 0 whose fields could be
    // compared.
    if (c.Count != 1) continue;
    MEMORY_SEGMENT* p = Seg(MEMMAP_REGION, 0);
    EXPECT_EQ(p->Addr, c.Addr);
    EXPECT_EQ(p->Size, c.Size);
    EXPECT_EQ(p->Access, c.Access);
    EXPECT_EQ(p->Type, MEMMAP_REGION);
  }
}

// Bad elements are skipped, the rest of the file is read, the list is sorted and an identical
// element is dropped; a load adds to the regions that are there.
TEST_F(CMemMapTest, FileReadsEveryGoodElement) {
  // Of the two elements with the same range, the later one, "A2", is the one that stays. The
  // element inside the group lacks size, access and name, so reading it would add a second
  // warning. The single warning expected below, from "bad", shows that only direct children are
  // read.
  std::string Body = Element(R"(start="0x2000" size="0x100" access="ReadOnly" name="B")") +
                     Element(R"(start="0x1000" size="0x100" name="bad")") +
                     Element(R"(start="0x1000" size="0x100" access="ReadOnly" name="A")") +
                     Element(R"(start="0x1000" size="0x100" access="ReadOnly" name="A2")") +
                     "<Other/>" + R"(<Group><MemorySegment start="1"/></Group>)";
  EXPECT_EQ(Load(Map(Body)), 2);
  ASSERT_EQ(MEMMAP_GetCount(MEMMAP_REGION), 2u);
  EXPECT_EQ(Name(Seg(MEMMAP_REGION, 0)), "A2");
  EXPECT_EQ(Name(Seg(MEMMAP_REGION, 1)), "B");
  EXPECT_EQ(s_Warnings.size(), 1u);
  // The result counts what this load contributed, 1, and not the total of 3. The new region starts
  // at 0 and so moves to the front, which shows that the whole list is sorted again after a load.
  EXPECT_EQ(Load(Map(Element(R"(start="0" size="1" access="ReadOnly" name="Z")"))), 1);
  EXPECT_EQ(Name(Seg(MEMMAP_REGION, 0)), "Z");
  EXPECT_EQ(MEMMAP_GetCount(MEMMAP_REGION), 3u);
}

// Missing and empty files add nothing; a text that does not parse adds nothing and says so,
// naming the file.
TEST_F(CMemMapTest, UnreadableFilesAddNothing) {
  // The results tell the cases apart: -1 for no path, 0 for a missing or empty file, and -2 for
  // text that does not parse. Only the last one warns.
  EXPECT_EQ(MEMMAP_LoadFile(nullptr), -1);
  EXPECT_EQ(MEMMAP_LoadFile(m_Dir.filePath("missing.xml").toUtf8().constData()), 0);
  EXPECT_EQ(Load(""), 0);
  EXPECT_TRUE(s_Warnings.empty());
  EXPECT_EQ(Load("<Map>\n<MemorySegment start=\"1\" size=\"1\" access=\"x\" name=\"n"), -2);
  EXPECT_EQ(MEMMAP_GetCount(MEMMAP_REGION), 0u);
  ASSERT_EQ(s_Warnings.size(), 1u);
  EXPECT_EQ(s_Warnings[0], "memory map file " + m_Dir.filePath("map.xml").toStdString() +
                               " not loaded: its text is not XML of the memory-map format "
                               "(near line 2)");
}

// A file that opens with the standard XML declaration (and a byte-order mark) loads its regions.
TEST_F(CMemMapTest, XmlDeclarationIsRead) {
  // The root is called MemoryMap here and Map in the other tests, and both load, so the result
  // does not hang on that one root name. The escape \xBF ends before "<" because that is no
  // hexadecimal digit.
  EXPECT_EQ(Load("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MemoryMap>\n"
                 "  <MemorySegment name=\"RAM\" start=\"0x20000000\" size=\"0x1000\" "
                 "access=\"Read/Write\"/>\n</MemoryMap>\n"),
            1);
  EXPECT_TRUE(s_Warnings.empty());
  ASSERT_EQ(MEMMAP_GetCount(MEMMAP_REGION), 1u);
  EXPECT_EQ(Name(Seg(MEMMAP_REGION, 0)), "RAM");
}

TEST_F(CMemMapTest, CommittedMemoryMapFixture) {
  std::string Path = std::string(TAVIO_SOURCE_DIR) + "/tests/fixtures/xml/memmap.xml";
  // The path is built from the source directory, so the test does not depend on the folder it is
  // started from. The five names are compared in list order, including one that holds a comma and
  // parentheses.
  EXPECT_EQ(MEMMAP_LoadFile(Path.c_str()), 5);
  std::vector<std::string> Names;
  for (U32 i = 0; i < MEMMAP_GetCount(MEMMAP_REGION); i++)
    Names.push_back(Name(Seg(MEMMAP_REGION, (int)i)));
  EXPECT_EQ(Names, (std::vector<std::string>{"FLASH", "OTP area (1 KiB), locked", "SRAM1", "SRAM2",
                                             "Peripherals"}));
}

// ---- Import for the region dialog --------------------------------------------------------------

struct IMPORTED {
  std::string Name;
  U64 Start, Size;
  bool operator==(const IMPORTED& o) const {
    return Name == o.Name && Start == o.Start && Size == o.Size;
  }
};
void _Collect(void* pContext, const char* sName, U64 Start, U64 Size) {
  // The context must point to a std::vector<IMPORTED>, since the cast from void* is unchecked. The
  // name is copied into a std::string, so the collected entries do not depend on the importer's
  // buffer after the call returns.
  static_cast<std::vector<IMPORTED>*>(pContext)->push_back({sName, Start, Size});
}

// Hexadecimal numbers, names in any case, the read stopping at the first bad child; the map
// itself stays as it was.
TEST_F(CMemMapTest, ImportStopsAtFirstBadElement) {
  struct CASE {
    std::string Body;
    std::vector<IMPORTED> Regions;
    std::string Warning;
  };
  // The import reads numbers differently from MEMMAP_LoadFile: "8000" without a prefix is 0x8000,
  // and " 10" is 0x10 despite the blank. A size of "zz" becomes 0 and the region is still
  // reported. A child with another tag ends the read silently and one with a missing attribute
  // ends it with a warning. Either way, regions already reported stay reported and are counted in
  // the result.
  const CASE aCases[] = {
      {Element(R"(Start="0x20000000" SIZE="8000" Name="RAM")") +
           Element(R"(start=" 10" size="zz" name="B")"),
       {{"RAM", 0x20000000, 0x8000}, {"B", 0x10, 0}},
       ""},
      {Element(R"(start="1" size="2" name="A")") + Element(R"(start="3" name="B")") +
           Element(R"(start="5" size="6" name="C")"),
       {{"A", 1, 2}},
       "Cannot parse segment description. 'size' attribute expected but missing."},
      {Element(R"(start="1" size="2" name="A")") + "<Other/>" +
           Element(R"(start="5" size="6" name="C")"),
       {{"A", 1, 2}},
       ""},
      {Element(R"(size="2")"),
       {},
       "Cannot parse segment description. 'start' attribute expected but missing."},
      {Element(R"(start="1" size="2")"),
       {},
       "Cannot parse segment description. 'name' attribute expected but missing."},
  };
  std::string Path = m_Dir.filePath("import.xml").toStdString();
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Body);
    s_Warnings.clear();
    FILE* f = fopen(Path.c_str(), "wb");
    std::string Text = Map(c.Body);
    fwrite(Text.data(), 1, Text.size(), f);
    fclose(f);
    std::vector<IMPORTED> Got;
    EXPECT_EQ(MEMMAP_ImportFile(Path.c_str(), &_Collect, &Got), (I32)c.Regions.size());
    EXPECT_EQ(Got, c.Regions);
    EXPECT_EQ(s_Warnings,
              c.Warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Warning});
  }
  EXPECT_EQ(MEMMAP_GetCount(MEMMAP_ALL_TYPES), 0u);
}

// ---- Adds, counts and indexes ---------------------------------------------------------------

TEST_F(CMemMapTest, AddsThatChangeNothing) {
  // Address and size are valid here, so the type 3 is the only reason for the first refusals.
  // Those warn, and an absent name shows as "<?>" in the text. The refusals after the warnings are
  // cleared return -1 without any message.
  MEMORY_SEGMENT s = {};
  s.Addr = 0x100;
  s.Size = 0x10;
  s.Type = 3;
  EXPECT_EQ(MEMMAP_AddSegment(&s, "R"), -1);
  EXPECT_EQ(s_Warnings,
            std::vector<std::string>{"cannot add region R to the memory map: unknown region type"});
  EXPECT_EQ(MEMMAP_AddSegment(&s, nullptr), -1);
  EXPECT_EQ(s_Warnings.back(), "cannot add region <?> to the memory map: unknown region type");
  s_Warnings.clear();
  s.Type = MEMMAP_REGION;
  s.Size = 0;
  EXPECT_EQ(MEMMAP_AddSegment(&s, "R"), -1);
  EXPECT_EQ(MEMMAP_AddSegment(nullptr, "R"), -1);
  // The start is 0xFFFFFFFFFFFFF000, so adding 0x2000 wraps round to 0x1000, an end below the
  // start.
  s.Addr = ~(U64)0 - 0xFFF; // the range would wrap past the end of the address space
  s.Size = 0x2000;
  EXPECT_EQ(MEMMAP_AddSegment(&s, "R"), -1);
  s.Size = 0x1000; // ends exactly at the top: its end wraps to 0
  EXPECT_EQ(MEMMAP_AddSegment(&s, "R"), -1);
  EXPECT_TRUE(s_Warnings.empty());
  EXPECT_EQ(MEMMAP_GetCount(MEMMAP_ALL_TYPES), 0u);
}

TEST_F(CMemMapTest, CountsAndCombinedIndexes) {
  Add(MEMMAP_REGION, 0x0, 0x1000, "R0");
  Add(MEMMAP_REGION, 0x1000, 0x1000, nullptr);
  Add(MEMMAP_SECTION, 0x0, 0x100);
  Add(MEMMAP_SYMBOL, 0x10, 0x4);
  Add(MEMMAP_SYMBOL, 0x20, 0x4);
  MEMMAP_UpdateLayout();
  EXPECT_EQ(MEMMAP_GetCount(MEMMAP_REGION), 2u);
  EXPECT_EQ(MEMMAP_GetCount(MEMMAP_ALL_TYPES), 5u);
  EXPECT_EQ(MEMMAP_GetCount(3), 0u);
  EXPECT_EQ(MEMMAP_GetCount(-1), 0u);
  // Type 4: symbols, then sections, then regions.
  EXPECT_EQ(Seg(MEMMAP_ALL_TYPES, 1)->Addr, 0x20u);
  // With two symbols, one section and two regions, the combined indexes are 0 and 1 for symbols, 2
  // for the section, and 3 and 4 for regions. Index 4 is therefore the region at 0x1000, and 5 is
  // one past the end.
  EXPECT_EQ(Seg(MEMMAP_ALL_TYPES, 2)->Type, MEMMAP_SECTION);
  EXPECT_EQ(Seg(MEMMAP_ALL_TYPES, 4)->Addr, 0x1000u);
  MEMORY_SEGMENT* p = nullptr;
  for (auto [Type, Index] :
       std::vector<std::pair<int, int>>{{MEMMAP_ALL_TYPES, 5}, {MEMMAP_REGION, 2}, {0, -1}, {3, 0}})
    EXPECT_EQ(MEMMAP_GetSegment(Type, Index, &p), -1) << Type << " " << Index;
  // Region names by their position in the name list; a region without one answers "".
  EXPECT_EQ(Seg(MEMMAP_REGION, 1)->Index, 1u);
  EXPECT_EQ(Name(Seg(MEMMAP_REGION, 0)), "R0");
  EXPECT_EQ(Name(Seg(MEMMAP_REGION, 1)), "");
  // Without a program file no section or symbol has a name.
  EXPECT_EQ(Name(Seg(MEMMAP_SECTION, 0)), "<none>");
  EXPECT_EQ(Name(Seg(MEMMAP_SYMBOL, 0)), "<none>");
  MEMMAP_BOUNDS b;
  MEMMAP_GetBounds(&b);
  EXPECT_EQ(b.LowAddr, 0u);
  // HighAddr is the highest start address, not the highest end. DisplayEnd is the end on the
  // display axis, which equals the real end 0x2000 here because the two regions leave no gap.
  EXPECT_EQ(b.HighAddr, 0x1000u);
  EXPECT_EQ(b.DisplayEnd, 0x2000u);
  EXPECT_EQ(b.NumSegments, 5u);
  MEMMAP_Clear(MEMMAP_REGION);
  // An unknown type clears nothing: the section and the two symbols are still counted.
  MEMMAP_Clear(7);
  EXPECT_EQ(MEMMAP_GetCount(MEMMAP_ALL_TYPES), 3u);
  Add(MEMMAP_REGION, 0x0, 0x10, "new");
  // Clearing the regions also restarts their name numbering. A stale name list would give this
  // region a later index or an old name.
  EXPECT_EQ(Seg(MEMMAP_REGION, 0)->Index, 0u);
  EXPECT_EQ(Name(Seg(MEMMAP_REGION, 0)), "new");
}

TEST_F(CMemMapTest, EmptyMapBounds) {
  MEMMAP_UpdateLayout();
  MEMMAP_BOUNDS b;
  MEMMAP_GetBounds(&b);
  // With no entries the low bound is the largest 64-bit value, so LowAddr above HighAddr or
  // DisplayEnd can mean an empty map and must not be used as an address.
  EXPECT_EQ(b.LowAddr, ~(U64)0);
  EXPECT_EQ(b.DisplayEnd, 0u);
  EXPECT_EQ(b.NumSegments, 0u);
  for (int Type : {0, 1, 2, 4})
    EXPECT_EQ(MEMMAP_Find(Type, MEMMAP_KEY_START, 0), -1);
}

// ---- Nesting ---------------------------------------------------------------------------------

TEST_F(CMemMapTest, NestingDepthsAndHeights) {
  struct CASE {
    std::vector<std::pair<U64, U64>> Ranges; // in start order
    std::vector<int> Depths, Heights;
    U32 MaxDepth;
  };
  // Depth counts the entries still open around one, and height the levels stacked inside it. In
  // the third case the entry at 0x1000 has depth 1, not 2, because the range 0 to 0x1000 ends
  // exactly there and ends are exclusive. In the last case the entry at 0x180 is back at depth 0
  // for the same reason.
  const CASE aCases[] = {
      {{{0x0, 0x1000}, {0x1000, 0x1000}}, {0, 0}, {0, 0}, 0},
      {{{0x0, 0x2000}, {0x1000, 0x100}}, {0, 1}, {1, 0}, 1},
      {{{0x0, 0x2000}, {0x0, 0x1000}, {0x0, 0x100}, {0x1000, 0x10}}, {0, 1, 2, 1}, {2, 1, 0, 0}, 2},
      // Overlapping the entry before it counts as nested even when it reaches beyond it.
      {{{0x0, 0x100}, {0x80, 0x100}, {0x180, 0x10}}, {0, 1, 0}, {1, 0, 0}, 1},
  };
  for (const CASE& c : aCases) {
    MEMMAP_Clear(MEMMAP_SECTION);
    for (auto [Addr, Size] : c.Ranges)
      Add(MEMMAP_SECTION, Addr, Size);
    // Sorting puts lower starts first and, at equal starts, the longer range first, so that an
    // enclosing entry comes before what it holds. The layout relies on this order.
    MEMMAP_SortSegments(MEMMAP_SECTION);
    MEMMAP_UpdateLayout();
    for (size_t i = 0; i < c.Ranges.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Seg(MEMMAP_SECTION, (int)i)->Depth, c.Depths[i]);
      EXPECT_EQ(Seg(MEMMAP_SECTION, (int)i)->Height, c.Heights[i]);
      EXPECT_EQ(Seg(MEMMAP_SECTION, (int)i)->ListIndex, i);
    }
    EXPECT_EQ(MEMMAP_GetMaxDepth(MEMMAP_SECTION), c.MaxDepth);
  }
}

// The nesting walk's plain form: every open entry's height raised at each start, the ended
// entry searched from the bottom of the open list.
void _NaiveNesting(const std::vector<std::pair<U64, U64>>& Ranges, std::vector<int>* pDepths,
                   std::vector<int>* pHeights) {
  // The walk merges two orders: s runs through the ranges by start and e through ByEnd by end.
  // Open holds the ranges that have started but not ended, in start order, so its size before a
  // push is the depth of the new range.
  const size_t n = Ranges.size();
  std::vector<size_t> ByEnd(n), Open;
  for (size_t i = 0; i < n; i++)
    ByEnd[i] = i;
  auto End = [&](size_t i) { return Ranges[i].first + Ranges[i].second; };
  std::stable_sort(ByEnd.begin(), ByEnd.end(), [&](size_t a, size_t b) {
    return End(a) != End(b) ? End(a) < End(b) : Ranges[a].second > Ranges[b].second;
  });
  pDepths->assign(n, 0);
  pHeights->assign(n, 0);
  size_t s = 0, e = 0;
  while (s < n) {
    // The strict comparison closes a range before one that starts at its end is opened, so ranges
    // that merely touch are not nested.
    if (e >= n || Ranges[s].first < End(ByEnd[e])) {
      Open.push_back(s);
      (*pDepths)[s] = (int)std::min<size_t>(Open.size() - 1, 255);
      // The entry at position m has Open.size() - 1 - m entries above it. With three open, the
      // bottom one gets height 2 and the next one 1. The maximum keeps a greater height reached
      // earlier, before some inner ranges closed.
      for (size_t m = 0; m + 1 < Open.size(); m++)
        (*pHeights)[Open[m]] =
            std::max((*pHeights)[Open[m]], (int)std::min<size_t>(Open.size() - 1 - m, 255));
      s++;
    } else {
      // The ended range need not be the newest one. With 0 to 0x100 and 0x80 to 0x180, the first
      // ends while the second is still open, so it is removed from the middle or bottom instead of
      // popped.
      auto It = std::find(Open.begin(), Open.end(), ByEnd[e]);
      if (It != Open.end()) Open.erase(It);
      e++;
    }
  }
}

// Deep and wide nestings, past the 255 levels a depth or height holds: the layout agrees with
// the plain walk; 100,000 regions each inside the one before take one pass each.
TEST_F(CMemMapTest, NestingOfManyRegionsAgreesWithThePlainWalk) {
  std::vector<std::vector<std::pair<U64, U64>>> aCases(3);
  // Range i ends at i + 2 * (100000 - i) = 200000 - i, so each range starts one later and ends one
  // earlier than the one before it, and all of them are nested in a single chain.
  for (U64 i = 0; i < 100000; i++)
    aCases[0].push_back({i, 2 * (100000 - i)});
  // The fixed seed gives the same ranges on every run, so a failure can be repeated.
  std::mt19937 Random(7);
  for (U64 i = 0; i < 2000; i++)
    aCases[1].push_back({i * 4, 4 + Random() % 4000});
  // Every third range ends at exactly 2000, since i + (2000 - i) = 2000, which tests many equal
  // ends mixed with shorter ranges of random size.
  for (U64 i = 0; i < 600; i++)
    aCases[2].push_back({i, i % 3 == 0 ? 2000 - i : 1 + Random() % 700});
  for (auto& Ranges : aCases) {
    SCOPED_TRACE(Ranges.size());
    std::stable_sort(Ranges.begin(), Ranges.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    MEMMAP_Clear(MEMMAP_REGION);
    for (auto [Addr, Size] : Ranges)
      Add(MEMMAP_REGION, Addr, Size);
    MEMMAP_SortSegments(MEMMAP_REGION);
    MEMMAP_UpdateLayout();
    std::vector<int> Depths, Heights;
    // The plain walk touches every open entry at each start, about five billion steps for the
    // 100,000-range chain. For that chain the answer is known directly: range i has i ranges
    // around it and 99999 - i inside it, both capped at 255.
    if (Ranges.size() <= 2000) {
      _NaiveNesting(Ranges, &Depths, &Heights);
    } else {
      for (size_t i = 0; i < Ranges.size(); i++) {
        Depths.push_back((int)std::min<size_t>(i, 255));
        Heights.push_back((int)std::min<size_t>(Ranges.size() - 1 - i, 255));
      }
    }
    ASSERT_EQ(MEMMAP_GetCount(MEMMAP_REGION), Ranges.size());
    for (size_t i = 0; i < Ranges.size(); i++) {
      const MEMORY_SEGMENT* p = Seg(MEMMAP_REGION, (int)i);
      // ASSERT stops at the first mismatch, where EXPECT could print a failure for each of the
      // 100,000 entries.
      ASSERT_EQ(p->Addr, Ranges[i].first) << i;
      ASSERT_EQ(p->Depth, Depths[i]) << i;
      ASSERT_EQ(p->Height, Heights[i]) << i;
    }
  }
}

TEST_F(CMemMapTest, FindAtDepth) {
  // [0] 0..0x1000 depth 0, [1] 0..0x100 depth 1, [2] 0x200 depth 1, [3] 0x210 depth 2,
  // [4] 0x1000 depth 0.
  for (auto [Addr, Size] : std::vector<std::pair<U64, U64>>{
           {0x0, 0x1000}, {0x0, 0x100}, {0x200, 0x100}, {0x210, 0x10}, {0x1000, 0x10}})
    Add(MEMMAP_SYMBOL, Addr, Size);
  MEMMAP_UpdateLayout();
  U32 a[8] = {};
  // The search covers the top-level group that holds the given index, and the result is the number
  // of entries at that depth, even when the array takes fewer. A capacity of 0 with a null array
  // therefore just counts. From index 3 at depth 0 it walks back to entry 0, the head of its
  // group.
  EXPECT_EQ(MEMMAP_FindAtDepth(MEMMAP_SYMBOL, 0, 0, 8, a), 1);
  EXPECT_EQ(a[0], 0u);
  EXPECT_EQ(MEMMAP_FindAtDepth(MEMMAP_SYMBOL, 0, 1, 8, a), 2);
  EXPECT_EQ(a[0], 1u);
  EXPECT_EQ(a[1], 2u);
  EXPECT_EQ(MEMMAP_FindAtDepth(MEMMAP_SYMBOL, 0, 1, 1, a), 2); // more found than stored
  EXPECT_EQ(MEMMAP_FindAtDepth(MEMMAP_SYMBOL, 0, 2, 0, nullptr), 1);
  EXPECT_EQ(MEMMAP_FindAtDepth(MEMMAP_SYMBOL, 3, 0, 1, a), 1); // back to the top level
  EXPECT_EQ(a[0], 0u);
  EXPECT_EQ(MEMMAP_FindAtDepth(MEMMAP_SYMBOL, 4, 0, 1, a), 1);
  EXPECT_EQ(a[0], 4u);
  EXPECT_EQ(MEMMAP_FindAtDepth(MEMMAP_SYMBOL, 5, 0, 1, a), 0);
  EXPECT_EQ(MEMMAP_FindAtDepth(MEMMAP_SYMBOL, -1, 0, 1, a), 0);
  // The section follows the five symbols, so its combined index is 5. The stored result is a
  // combined index as well: 5 below, not 0.
  Add(MEMMAP_SECTION, 0, 4);
  EXPECT_EQ(MEMMAP_FindAtDepth(MEMMAP_ALL_TYPES, 3, 0, 1, a), 1); // combined indexes
  EXPECT_EQ(a[0], 0u);
  EXPECT_EQ(MEMMAP_FindAtDepth(MEMMAP_ALL_TYPES, 5, 0, 1, a), 1);
  EXPECT_EQ(a[0], 5u);
}

// ---- Gap removal and searches ---------------------------------------------------------------

TEST_F(CMemMapTest, GapRemoval) {
  Add(MEMMAP_SECTION, 0x0, 0x100);
  Add(MEMMAP_SECTION, 0x20000000, 0x100);
  MEMMAP_UpdateLayout();
  EXPECT_EQ(Seg(MEMMAP_SECTION, 0)->DisplayAddr, 0u);
  EXPECT_EQ(Seg(MEMMAP_SECTION, 0)->GapBefore, 0);
  // Nothing covers 0x100 up to 0x20000000, so the second section moves down to follow the first
  // directly. The display then ends at 0x100 + 0x100 = 0x200.
  EXPECT_EQ(Seg(MEMMAP_SECTION, 1)->DisplayAddr, 0x100u);
  EXPECT_EQ(Seg(MEMMAP_SECTION, 1)->GapBefore, 1);
  MEMMAP_BOUNDS b;
  MEMMAP_GetBounds(&b);
  EXPECT_EQ(b.DisplayEnd, 0x200u);
  // A region holding both closes the gap, in every list; a nested entry never extends it.
  Add(MEMMAP_REGION, 0x10, 0x30000000, "all");
  Add(MEMMAP_SYMBOL, 0x40000000, 0x10);
  Add(MEMMAP_SYMBOL, 0x40000004, 0x100); // nested: reaches beyond, but extends nothing
  Add(MEMMAP_SYMBOL, 0x40000200, 0x10);
  MEMMAP_UpdateLayout();
  EXPECT_EQ(Seg(MEMMAP_SECTION, 1)->DisplayAddr, 0x20000000u);
  EXPECT_EQ(Seg(MEMMAP_SECTION, 1)->GapBefore, 0);
  EXPECT_EQ(Seg(MEMMAP_REGION, 0)->DisplayAddr, 0x10u);
  // The region ends at 0x10 + 0x30000000 = 0x30000010, and the first symbol is moved down to that
  // point.
  EXPECT_EQ(Seg(MEMMAP_SYMBOL, 0)->DisplayAddr, 0x30000010u);
  EXPECT_EQ(Seg(MEMMAP_SYMBOL, 0)->GapBefore, 1);
  EXPECT_EQ(Seg(MEMMAP_SYMBOL, 1)->Depth, 1);
  // The first symbol is 0x10 long, so the third follows at 0x30000020. Had the nested symbol,
  // which ends at 0x40000104, extended the used range, the third would sit at 0x30000114 instead.
  EXPECT_EQ(Seg(MEMMAP_SYMBOL, 2)->DisplayAddr, 0x30000010u + 0x10);
  EXPECT_EQ(Seg(MEMMAP_SYMBOL, 2)->GapBefore, 1);
  // The lowest entry lands at 0 and is not marked.
  MEMMAP_Clear(MEMMAP_REGION);
  MEMMAP_Clear(MEMMAP_SECTION);
  MEMMAP_UpdateLayout();
  EXPECT_EQ(Seg(MEMMAP_SYMBOL, 0)->DisplayAddr, 0u);
  EXPECT_EQ(Seg(MEMMAP_SYMBOL, 0)->GapBefore, 0);
}

TEST_F(CMemMapTest, Find) {
  EXPECT_EQ(MEMMAP_Find(MEMMAP_SECTION, MEMMAP_KEY_START, 0x100), -1);
  Add(MEMMAP_SECTION, 0x100, 0x100);
  Add(MEMMAP_SECTION, 0x100, 0x10);
  Add(MEMMAP_SECTION, 0x20000000, 0x100);
  MEMMAP_SortSegments(MEMMAP_SECTION);
  MEMMAP_UpdateLayout(); // display: 0, 0, 0x100
  struct CASE {
    int Key;
    U64 Value;
    int Index;
  };
  // The search gives the last entry whose key is not above the value, so the two entries starting
  // at 0x100 answer with index 1. A value below every key gives 0, not -1. The ends are 0x200,
  // 0x110 and 0x20000100: 0x110 finds entry 1, while 0x10F is below them all and gives 0.
  const CASE aCases[] = {
      {MEMMAP_KEY_START, 0x0, 0},        {MEMMAP_KEY_START, 0x100, 1},
      {MEMMAP_KEY_START, 0x1FF, 1},      {MEMMAP_KEY_START, 0x20000000, 2},
      {MEMMAP_KEY_START, 0x20000080, 2}, {MEMMAP_KEY_START, ~(U64)0, 2},
      {MEMMAP_KEY_END, 0x110, 1},        {MEMMAP_KEY_END, 0x10F, 0},
      {MEMMAP_KEY_DISPLAY, 0x0, 1},      {MEMMAP_KEY_DISPLAY, 0x100, 2},
      {MEMMAP_KEY_DISPLAY, 0xFF, 1},
  };
  for (const CASE& c : aCases)
    EXPECT_EQ(MEMMAP_Find(MEMMAP_SECTION, c.Key, c.Value), c.Index) << c.Key << " " << c.Value;
  EXPECT_EQ(MEMMAP_Find(MEMMAP_SECTION, 3, 0), -1);
  EXPECT_EQ(MEMMAP_Find(3, 0, 0), -1);
  // Type 4 searches the first non-empty list: symbols, then sections.
  EXPECT_EQ(MEMMAP_Find(MEMMAP_ALL_TYPES, MEMMAP_KEY_START, 0x20000000), 2);
  Add(MEMMAP_SYMBOL, 0x104, 4);
  // The symbol list is no longer empty, so it alone is searched. The section starting exactly at
  // this address is ignored, and the answer is the only symbol, index 0.
  EXPECT_EQ(MEMMAP_Find(MEMMAP_ALL_TYPES, MEMMAP_KEY_START, 0x20000000), 0);
}

// ---- The program lists beside readelf ---------------------------------------------------------

class CMemMapProgramTest : public CElfpTest, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    CElfpTest::SetUp();
    MEMMAP_Init();
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the map is shut down before the base fixture it
    // was set up on top of.
    MEMMAP_Exit();
    CElfpTest::TearDown();
  }
};

// Common form for both sides of the comparison: entries read back from the map and entries built
// from readelf output become lists of this type and are compared whole, in order.
struct EXPECTED {
  U64 Addr, Size;
  std::string Name, Alias; // Alias: "" for none
  bool operator==(const EXPECTED& o) const {
    return Addr == o.Addr && Size == o.Size && Name == o.Name && Alias == o.Alias;
  }
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EXPECTED. A mismatch then prints as hexadecimal address and size with both names, not as raw
// bytes.
void PrintTo(const EXPECTED& e, std::ostream* os) {
  *os << std::hex << e.Addr << "+" << e.Size << " " << e.Name << "/" << e.Alias;
}

// Sorted in start order (index order within equal ranges), identical ranges merged: the last
// of a run keeps its name and takes the one before it as alias.
std::vector<EXPECTED> SortAndMerge(std::vector<EXPECTED> List) {
  // The sort must be stable: which of several identical ranges comes last decides whose name
  // survives the merge.
  std::stable_sort(List.begin(), List.end(), [](const EXPECTED& a, const EXPECTED& b) {
    return a.Addr != b.Addr ? a.Addr < b.Addr : a.Size > b.Size;
  });
  std::vector<EXPECTED> Out;
  for (const EXPECTED& e : List) {
    if (!Out.empty() && Out.back().Addr == e.Addr && Out.back().Size == e.Size) {
      // The name is saved before the entry is overwritten. For a, b and c with the same range, the
      // entry becomes b with alias a, then c with alias b, and a is no longer mentioned.
      std::string Alias = Out.back().Name;
      Out.back() = e;
      Out.back().Alias = Alias;
    } else {
      Out.push_back(e);
    }
  }
  return Out;
}

std::vector<EXPECTED> ModelList(int Type, ELF_FILE* pFile) {
  std::vector<EXPECTED> Out;
  for (U32 i = 0; i < MEMMAP_GetCount(Type); i++) {
    MEMORY_SEGMENT* p = nullptr;
    MEMMAP_GetSegment(Type, (int)i, &p);
    const char* sName = "";
    MEMMAP_GetSegmentName(p, &sName);
    std::string Alias;
    // Index 0 can mean "no alias" because ELF reserves entry 0 of both the section table and the
    // symbol table, so no real name is lost.
    if (p->AliasIndex) {
      Alias = Type == MEMMAP_SECTION
                  ? ELFP_GetSectionName(pFile, p->AliasIndex)
                  : ELFP_GetSymDemangledName(ELFP_GetElfSymHandle(pFile, p->AliasIndex));
    }
    Out.push_back({p->Addr, p->Size, sName, Alias});
  }
  return Out;
}

TEST_P(CMemMapProgramTest, ListsMatchReadelf) {
  std::string Path = std::string(TAVIO_SOURCE_DIR) + "/tests/fixtures/firmware/sim/" + GetParam();
  ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(MEMMAP_AddProgramSegments(pFile), 0);

  std::vector<EXPECTED> Sections;
  for (const RE_SECTION& s : ReadelfSections(Path)) {
    // In readelf's flag letters A marks a section that occupies memory at run time and X an
    // executable one. Debug sections usually have neither and so stay out of the expected list.
    bool Mapped = s.Flags.find('A') != std::string::npos || s.Flags.find('X') != std::string::npos;
    if (Mapped && s.Size) Sections.push_back({s.Addr, s.Size, s.Name, ""});
  }
  EXPECT_EQ(ModelList(MEMMAP_SECTION, pFile), SortAndMerge(Sections));

  std::vector<EXPECTED> Symbols;
  for (const RE_SYMBOL& s : ReadelfSymbols(Path)) {
    bool Kind = s.Type == "FUNC" || s.Type == "OBJECT";
    bool Label = !s.Name.empty() && std::string("$.?").find(s.Name[0]) != std::string::npos;
    U64 Addr = s.Type == "FUNC" ? s.Value & ~(U64)1 : s.Value; // the Thumb bit is no address
    if (Kind && s.Size && Addr != ~(U64)0 && !Label) Symbols.push_back({Addr, s.Size, s.Name, ""});
  }
  std::vector<EXPECTED> Merged = SortAndMerge(Symbols);
  // Two empty lists would compare equal, so this makes sure that the fixture really supplies
  // symbols to compare.
  EXPECT_GT(Merged.size(), 10u);
  EXPECT_EQ(ModelList(MEMMAP_SYMBOL, pFile), Merged);

  // Display addresses by the gap rule: an entry is top level when no entry of its list that
  // comes before it in start order reaches past its start; the unused ranges below the top-level
  // ranges of all lists are squeezed out.
  std::vector<std::pair<U64, U64>> TopLevel;
  for (int Type : {MEMMAP_SECTION, MEMMAP_SYMBOL}) {
    U64 ReachedEnd = 0;
    for (U32 i = 0; i < MEMMAP_GetCount(Type); i++) {
      MEMORY_SEGMENT* p = nullptr;
      MEMMAP_GetSegment(Type, (int)i, &p);
      bool Top = i == 0 || p->Addr >= ReachedEnd;
      EXPECT_EQ(p->Depth == 0, Top) << Type << " " << i;
      if (Top) TopLevel.push_back({p->Addr, p->Addr + p->Size});
      // Nested entries push the reached end forward too, so an entry overlapping only a nested one
      // is still not top level. Only top-level ranges go into TopLevel, though, so the nested ones
      // never fill a gap.
      ReachedEnd = std::max(ReachedEnd, p->Addr + p->Size);
    }
  }
  std::sort(TopLevel.begin(), TopLevel.end());
  // Adds up the uncovered stretches below an address. With ranges 0 to 0x100 and 0x200 to 0x300,
  // Unused(0x201) is 0x100. The early break needs TopLevel sorted by start, and the maximum keeps
  // overlapping ranges of the two lists from being counted twice.
  auto Unused = [&](U64 Below) {
    U64 R = 0, Sum = 0;
    for (auto [Start, End] : TopLevel) {
      if (Start >= Below) break;
      if (Start > R) Sum += Start - R;
      R = std::max(R, End);
    }
    return Sum;
  };
  for (int Type : {MEMMAP_SECTION, MEMMAP_SYMBOL}) {
    for (U32 i = 0; i < MEMMAP_GetCount(Type); i++) {
      MEMORY_SEGMENT* p = nullptr;
      MEMMAP_GetSegment(Type, (int)i, &p);
      // The + 1 lets a range that starts exactly at this address take part, so that the gap
      // directly in front of it is counted. In the example above, the entry at 0x200 is then shown
      // at 0x100.
      EXPECT_EQ(p->DisplayAddr, p->Addr - Unused(p->Addr + 1)) << Type << " " << i;
    }
  }
  EXPECT_EQ(Seg(MEMMAP_ALL_TYPES, 0)->Type, MEMMAP_SYMBOL);
  // The file must stay open until here, because ModelList and the alias lookups read names from
  // it. The map entries themselves remain after the close, and only their names can no longer be
  // found.
  ELFP_Close(pFile);
  // A closed program file names nothing.
  const char* sName = nullptr;
  EXPECT_EQ(MEMMAP_GetSegmentName(Seg(MEMMAP_SECTION, 0), &sName), -1);
}

// Each file name becomes a test of its own, and GetParam appends it to the fixture folder. A
// further firmware file needs just its name here, provided it yields more than ten merged symbols.
INSTANTIATE_TEST_SUITE_P(Firmware, CMemMapProgramTest,
                         ::testing::Values("basic_m3_O0.elf", "blocks_m3_O2.elf"));

} // namespace
