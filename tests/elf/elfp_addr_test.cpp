// ELF parser, post-open address tables: segments and host pointers, the sorted section tables
// and their searches, relocation entries at an address and the symbol end, beside readelf.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/coreif.h"
#include "elf/elfp.h"
#include "elf/elfp_priv.h"
#include "elf_builder.h"
#include "elfp_test_util.h"

namespace {

class ElfpAddrTest : public CElfpTest {};

// Stands for "no address". As the largest U64 it gives way to any real address in std::min.
const U64 NONE = ~0ull;

// The lead gap of a loadable segment by readelf's sections: up to its first allocated section
// that lies in its file bytes.
U64 _LeadGap(const RE_SEGMENT& Seg, const std::vector<RE_SECTION>& Sects) {
  U64 Lowest = NONE;
  for (const RE_SECTION& s : Sects) {
    // Sections that are not loaded or are empty cannot mark where the segment's contents begin.
    if (s.Flags.find('A') == std::string::npos || s.Size == 0) continue;
    // The section has to lie wholly in the file bytes, which leaves out zero-filled data behind
    // them.
    if (s.Addr >= Seg.VAddr && s.Addr + s.Size <= Seg.VAddr + Seg.FileSize) {
      Lowest = std::min(Lowest, s.Addr);
    }
  }
  // A segment at 0x1000 whose first such section is at 0x1040 has a gap of 0x40; without any such
  // section the gap is 0.
  return Lowest == NONE ? 0 : Lowest - Seg.VAddr;
}

// The file bytes of every loadable segment, from its first section to the end of its file
// bytes, come from the image; one byte more does not.
void _CheckImageBytes(const std::string& Path, I64 Offset) {
  ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  // The parser then answers for shifted addresses, while the expected bytes stay where they are in
  // the file.
  if (Offset != 0) ELFP_AddRelocation("*", Offset);
  std::vector<U8> File = TB_ReadFile(Path);
  std::vector<RE_SECTION> Sects = ReadelfSections(Path);
  U32 Loads = 0;
  for (const RE_SEGMENT& Seg : ReadelfSegments(Path)) {
    if (Seg.Type != "LOAD" || Seg.FileSize == 0) continue;
    ++Loads;
    U64 Gap = _LeadGap(Seg, Sects);
    // With VAddr 0x1000, a gap of 0x40, file size 0x200 and Offset 0x100, the range runs from
    // 0x1140 up to, but not including, 0x1300.
    U64 Start = Seg.VAddr + Gap + (U64)Offset, End = Seg.VAddr + Seg.FileSize + (U64)Offset;
    const U8* p = ELFP_GetImageBytes(Start, End);
    ASSERT_NE(p, nullptr) << Path << " segment at 0x" << std::hex << Seg.VAddr;
    // The file position moves by the gap but not by Offset, since a relocation changes addresses
    // and not file contents.
    EXPECT_EQ(memcmp(p, File.data() + Seg.Offset + Gap, End - Start), 0) << Path;
    EXPECT_EQ(ELFP_GetImageBytes(Start, End + 1), nullptr) << Path;
    EXPECT_EQ(ELFP_GetImageBytes(Start, Start), nullptr) << "an empty range";
    // The last byte alone must resolve into the same block of memory as the whole range.
    EXPECT_EQ(ELFP_GetImageBytes(End - 1, End), p + (End - 1 - Start));
  }
  // Without this, a path whose readelf output has no usable LOAD line would pass with nothing
  // checked.
  EXPECT_GT(Loads, 0u);
  // The relocation would otherwise still apply to the next file, which is checked with unshifted
  // addresses.
  ELFP_ClearRelocations();
  ELFP_CloseFile(pFile);
}

// The sections of a table as readelf sees them: executable ones, or allocated ones that are
// not executable; by address.
std::vector<RE_SECTION> _TableOf(const std::vector<RE_SECTION>& Sects, bool Code) {
  std::vector<RE_SECTION> Out;
  for (const RE_SECTION& s : Sects) {
    bool X = s.Flags.find('X') != std::string::npos, A = s.Flags.find('A') != std::string::npos;
    // An executable section counts as code even without the allocated flag; a data section needs
    // that flag and must not be executable.
    if (Code ? X : (A && !X)) Out.push_back(s);
  }
  // The stable sort keeps sections with equal addresses in readelf's order, so the comparison by
  // position expects that order from the parser too.
  std::stable_sort(Out.begin(), Out.end(),
                   [](const RE_SECTION& a, const RE_SECTION& b) { return a.Addr < b.Addr; });
  return Out;
}

// The next-section answer computed from readelf's tables.
U64 _ExpectedNext(const std::vector<RE_SECTION>& Code, const std::vector<RE_SECTION>& Data,
                  U64 Addr, U64* pOffset) {
  U64 Best = NONE;
  // Each table is judged by itself: it takes part if one of its sections starts at or below Addr.
  // With code at 0x100 and 0x300, data at 0x400 and Addr 0x250, the data table drops out, and the
  // answer is 0x300 with offset 0x150.
  for (const std::vector<RE_SECTION>* pTable : {&Code, &Data}) {
    bool Below = false;
    U64 Next = NONE;
    for (const RE_SECTION& s : *pTable) {
      if (s.Addr <= Addr) {
        // The tables are sorted, so the last write within a table is for the nearest start. The
        // data table comes second and replaces the offset from the code table. If nothing starts
        // at or below Addr, *pOffset keeps the caller's value.
        Below = true;
        *pOffset = Addr - s.Addr;
      } else {
        Next = std::min(Next, s.Addr);
      }
    }
    if (Below) Best = std::min(Best, Next);
  }
  // NONE is also the answer when no section starts above Addr in a table that takes part.
  return Best;
}

} // namespace

TEST_F(ElfpAddrTest, ImageBytesOfEveryLoadSegmentMatchTheFile) {
  _CheckImageBytes(HostFixture("c_dwarf5"), 0);
  // The same file once more, with its addresses shifted by a relocation.
  _CheckImageBytes(HostFixture("c_dwarf5"), 0x100);
  _CheckImageBytes(FirmwareFixture("thumb_le_dw4.elf"), 0);
  _CheckImageBytes(FirmwareFixture("thumb_be_dw4.elf"), 0);
  _CheckImageBytes(std::string(TAVIO_SIM_FIXTURES) + "/basic_m3_O0.elf", 0);
}

// Segment records that share addresses, holding different bytes: a range comes from the first
// record (in program-header order) that holds all of it, whichever record answered the read
// before. The ranges walk every segment forward, back again, and then jump between them; the
// expected bytes come from readelf's program headers and the file.
TEST_F(ElfpAddrTest, ImageBytesComeFromTheFirstSegmentThatHoldsThem) {
  CElfBuilder B(false, false);
  auto Pattern = [](U32 Size, U8 Seed) {
    std::vector<U8> v(Size);
    for (U32 i = 0; i < Size; ++i)
      v[i] = (U8)(Seed + i * 7);
    return v;
  };
  TB_SECTION Text{".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, 0x1000, Pattern(0x400, 1)};
  TB_SECTION Data{".data", SHT_PROGBITS, SHF_ALLOC | SHF_WRITE, 0x2000, Pattern(0x100, 0x80)};
  // The indices 1 and 2 go into the segments below, where the builder turns them into file
  // offsets.
  const I32 t = (I32)B.AddSection(Text), d = (I32)B.AddSection(Data);
  B.AddSegment({PT_LOAD, PF_R | PF_X, t, 0, 0x1000, 0x1000, 0x400, 0x400, 4});
  B.AddSegment({PT_LOAD, PF_R, d, 0, 0x1200, 0x1200, 0x80, 0x80, 4});        // inside the first
  B.AddSegment({PT_LOAD, PF_R | PF_W, d, 0, 0x3000, 0x3000, 0x80, 0x80, 4}); // .data again
  B.AddSegment({PT_LOAD, PF_R, t, 0, 0x3040, 0x3040, 0x100, 0x100, 4}); // overlaps the one before
  B.AddSegment({PT_LOAD, PF_R, d, 0, 0x2000, 0x2000, 0x100, 0x100, 4});
  const std::string Path = TB_WriteTemp(B.Build(), "overlapping_segments.elf");
  const std::vector<U8> File = TB_ReadFile(Path);
  const std::vector<RE_SEGMENT> Segs = ReadelfSegments(Path);
  ASSERT_EQ(Segs.size(), 5u);
  // The bytes readelf's first holding segment gives, or none.
  auto Expected = [&](U64 Start, U64 End) -> const U8* {
    for (const RE_SEGMENT& g : Segs) {
      // Both ends have to fit in one record. 0x3070-0x3080 just fits the third segment, while
      // 0x3078-0x3088 runs past its end and comes from the fourth.
      if (Start >= g.VAddr && End <= g.VAddr + g.FileSize) {
        return File.data() + g.Offset + (Start - g.VAddr);
      }
    }
    return nullptr;
  };
  std::vector<std::pair<U64, U64>> Ranges;
  for (const RE_SEGMENT& g : Segs) {
    // Starts 4 bytes below the segment and runs to just past its end, so some ranges lie outside
    // and others straddle a boundary.
    for (U64 a = g.VAddr - 4; a < g.VAddr + g.FileSize + 4; a += 2)
      Ranges.push_back({a, a + 4});
  }
  // Appends the same ranges in reverse. The size is read once at the start, so the added entries
  // are not walked themselves.
  for (size_t i = Ranges.size(); i-- > 0;)
    Ranges.push_back(Ranges[i]);
  for (U64 a : {0x3050ull, 0x3100ull, 0x3050ull, 0x1210ull, 0x1010ull, 0x1210ull, 0x3060ull,
                0x2010ull, 0x3070ull, 0x1300ull, 0x3078ull, 0x1204ull})
    Ranges.push_back({a, a + 16});
  ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  TakeMsgs(); // the notes of a file without debug information
  ASSERT_EQ(pFile->NumSegInfos, 5u);
  U32 Found = 0;
  for (const auto& r : Ranges) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << r.first << "-0x" << r.second);
    const U8* pWant = Expected(r.first, r.second);
    const U8* p = ELFP_GetImageBytes(r.first, r.second);
    // The parser must also refuse the ranges that no single segment holds; those have no bytes to
    // compare.
    ASSERT_EQ(p == nullptr, pWant == nullptr);
    if (p == nullptr) continue;
    EXPECT_EQ(memcmp(p, pWant, r.second - r.first), 0);
    ++Found;
  }
  // Makes sure that most ranges really compared bytes, so agreement on null alone cannot pass the
  // test.
  EXPECT_GT(Found, Ranges.size() / 2);
  ELFP_CloseFile(pFile);
}

TEST_F(ElfpAddrTest, TablesFollowReadelfAndGoWithTheFile) {
  for (const char* sPath : {"c_dwarf5", "cpp_prog"}) {
    std::string Path = HostFixture(sPath);
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
    ASSERT_NE(pFile, nullptr);
    std::vector<RE_SECTION> Sects = ReadelfSections(Path);
    std::vector<RE_SEGMENT> Segs = ReadelfSegments(Path);
    ASSERT_EQ(pFile->NumSegInfos, Segs.size());
    for (U32 i = 0; i < Segs.size(); ++i) {
      // The gap is expected for loadable segments with file bytes; other segments must keep
      // readelf's values.
      U64 Gap = Segs[i].Type == "LOAD" && Segs[i].FileSize > 0 ? _LeadGap(Segs[i], Sects) : 0;
      EXPECT_EQ(pFile->paSegInfos[i].VAddr, Segs[i].VAddr + Gap) << Path << " " << i;
      EXPECT_EQ(pFile->paSegInfos[i].PAddr, Segs[i].PAddr + Gap);
      // The start moves up by the gap and both sizes shrink by the same amount, so the end of the
      // segment stays in place.
      EXPECT_EQ(pFile->paSegInfos[i].SegFileSize, Segs[i].FileSize - Gap);
      EXPECT_EQ(pFile->paSegInfos[i].SegMemSize, Segs[i].MemSize - Gap);
    }
    for (bool Code : {true, false}) {
      std::vector<RE_SECTION> Expected = _TableOf(Sects, Code);
      const ELF_SECT_RANGE* pa = Code ? pFile->paCodeSections : pFile->paDataSections;
      ASSERT_EQ(Code ? pFile->NumCodeSections : pFile->NumDataSections, Expected.size());
      for (U32 i = 0; i < Expected.size(); ++i) {
        EXPECT_EQ(pa[i].SectAddr, Expected[i].Addr) << Path << " " << Expected[i].Name;
        EXPECT_EQ(pa[i].SectSize, Expected[i].Size);
        // SectIndex is the section's number in the file, not its position in the sorted table.
        EXPECT_EQ(pa[i].SectIndex, Expected[i].Index);
      }
    }
    // The highest symbol end over readelf's symbols.
    U64 End = 0;
    for (const RE_SYMBOL& s : ReadelfSymbols(Path))
      End = std::max(End, s.Value + s.Size);
    EXPECT_EQ(pFile->SymAddrEnd, End);
    ELFP_CloseFile(pFile);
  }
  // Without debug information no tables are built.
  ELF_FILE* pFile = ELFP_Open(HostFixture("c_dwarf5").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(pFile->NumSegInfos, 0u);
  // The file itself is open here; the lookup fails because there is no segment table to search.
  EXPECT_EQ(ELFP_GetImageBytes(0x401000, 0x401001), nullptr);
}

TEST_F(ElfpAddrTest, RangeSearchFromTheCachedIndex) {
  const ELF_SECT_RANGE aTable[] = {{0x100, 0x10, 1}, {0x200, 0x10, 2}, {0x300, 0x10, 3}};
  // The cases share this cache and run in order, each starting from the index the one before left.
  // Reordering them changes which direction of the search is tested.
  I32 Cache = 0;
  U64 Offset = 0;
  // clang-format off
  struct { U64 Addr; bool Contain; I32 Expected; I32 CacheAfter; } aCases[] = {
    {0x100, false,  0, 0},  // at a start
    {0x205, true,   1, 1},  // inside, walking forward
    {0x250, false,  1, 1},  // in a gap: the lower section
    {0x250, true,  -1, 1},  // ... but not with containment
    {0x300, false,  2, 2},  // at a start above the cache
    {0x400, false,  2, 2},  // above everything
    {0x150, false,  0, 0},  // walking backward
    {0x050, false, -1, 0},  // below everything: the cache stays
  };
  // clang-format on
  for (const auto& c : aCases) {
    EXPECT_EQ(ELFP_FindRangeIndex(c.Addr, &Offset, c.Contain, 3, aTable, &Cache), c.Expected)
        << std::hex << c.Addr;
    EXPECT_EQ(Cache, c.CacheAfter) << std::hex << c.Addr;
    // The offset is defined by the section found, so it is not compared when the result is -1.
    if (c.Expected >= 0) {
      EXPECT_EQ(Offset, c.Addr - aTable[c.Expected].SectAddr);
    }
  }
  // An index past the three entries, as left by a larger table, must not be used to read the
  // table.
  Cache = 7;
  EXPECT_EQ(ELFP_FindRangeIndex(0x300, nullptr, true, 3, aTable, &Cache), 2) << "a stale cache";
  // With no entries the cache is again out of range and the search must report -1. The null offset
  // pointer is allowed in both calls.
  EXPECT_EQ(ELFP_FindRangeIndex(0x300, nullptr, true, 0, aTable, &Cache), -1);
}

TEST_F(ElfpAddrTest, NextSectionAddressLikeReadelf) {
  for (const std::string& Path : {HostFixture("c_dwarf5"), FirmwareFixture("thumb_le_dw4.elf")}) {
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
    ASSERT_NE(pFile, nullptr);
    std::vector<RE_SECTION> Sects = ReadelfSections(Path);
    std::vector<RE_SECTION> Code = _TableOf(Sects, true), Data = _TableOf(Sects, false);
    std::vector<U64> Probes = {0, NONE - 1};
    for (const RE_SECTION& s : Sects) {
      if (s.Flags.find('A') == std::string::npos) continue;
      // Probes both edges of each section: the byte before it, its first and last byte, and the
      // first byte after it.
      for (U64 a : {s.Addr - 1, s.Addr, s.Addr + s.Size - 1, s.Addr + s.Size})
        Probes.push_back(a);
    }
    for (U64 a : Probes) {
      // Both offsets start with the same filler. If no section starts at or below the address, the
      // expected one keeps it, and the check below then requires the parser to leave its own
      // alone.
      U64 Offset = 0x5A5A, Expected = 0x5A5A;
      U64 Next = _ExpectedNext(Code, Data, a, &Expected);
      EXPECT_EQ(ELFP_GetNextSectionAddr(a, &Offset), Next) << Path << " 0x" << std::hex << a;
      EXPECT_EQ(Offset, Expected) << Path << " 0x" << std::hex << a;
    }
    ELFP_CloseFile(pFile);
  }
}

TEST_F(ElfpAddrTest, RelocationTargetsLikeReadelf) {
  std::string Path = HostFixture("c_relocs");
  ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
  ASSERT_NE(pFile, nullptr);
  std::vector<RE_SYMBOL> Syms = ReadelfSymbols(Path);
  std::istringstream In(TEST_RunTool("readelf -rW '" + Path + "'"));
  bool On = false;
  U32 Named = 0, Entry = 0;
  for (std::string Line; std::getline(In, Line);) {
    if (Line.rfind("Relocation section", 0) == 0) {
      // Several relocation sections may be listed; the entries of .rela.text alone are compared,
      // and their count restarts with each heading.
      On = Line.find("'.rela.text'") != std::string::npos;
      Entry = 0;
      continue;
    }
    std::istringstream Fields(Line);
    std::string Offset, Info;
    // An entry line begins with an offset of 16 digits, which sorts out column headings and blank
    // lines.
    if (!On || !(Fields >> Offset >> Info) || Offset.size() != 16) continue;
    U64 At = strtoull(Offset.c_str(), nullptr, 16);
    // A 64-bit relocation keeps the symbol index in the upper half of its info field:
    // 0x0000000500000002 means symbol 5 with type 2.
    U32 SymIndex = (U32)(strtoull(Info.c_str(), nullptr, 16) >> 32);
    I32 Sect = -1;
    U32 Found = 0;
    ASSERT_EQ(ELFP_FindRelocEntryAt(At, &Sect, &Found), 0);
    // The entry number has to follow readelf's order; the increment prepares the next line.
    EXPECT_EQ(Found, Entry++);
    EXPECT_EQ(Sect, ELFP_FindSection(pFile, ".rela.text"));
    auto It = std::find_if(Syms.begin(), Syms.end(),
                           [&](const RE_SYMBOL& x) { return x.Index == SymIndex; });
    ASSERT_NE(It, Syms.end());
    const RE_SYMBOL& s = *It;
    const char* sName = nullptr;
    U64 Value = 0;
    I32 r = ELFP_GetRelocTargetAtAddr(At, s.Value, &sName, &Value);
    // Such a symbol has no name to return, so the lookup must refuse it even though the relocation
    // entry exists.
    if (s.Type == "SECTION" || s.Name.empty()) {
      EXPECT_EQ(r, -1) << "a symbol without a name";
      continue;
    }
    ++Named;
    // On success the result is the symbol's index, not 0.
    ASSERT_EQ(r, (I32)SymIndex) << Line;
    EXPECT_EQ(sName, s.Name);
    EXPECT_EQ(Value, s.Value);
    // The value has to match the symbol's exactly; one more is refused.
    EXPECT_EQ(ELFP_GetRelocTargetAtAddr(At, s.Value + 1, &sName, &Value), -1) << "other value";
    // Entry has already been advanced, so Found + 1 == Entry means that the search from two bytes
    // further on still landed on this entry. The search accepts a lower entry, but the target
    // lookup needs the exact address.
    if (ELFP_FindRelocEntryAt(At + 2, &Sect, &Found) == 0 && Found + 1 == Entry) {
      EXPECT_EQ(ELFP_GetRelocTargetAtAddr(At + 2, s.Value, &sName, &Value), -1)
          << "an entry below the address does not count";
    }
  }
  // Shows that at least four relocations with named symbols went through the full comparison.
  EXPECT_GT(Named, 3u);
  const RE_SECTION* pText = nullptr;
  std::vector<RE_SECTION> Sects = ReadelfSections(Path);
  for (const RE_SECTION& s : Sects) {
    // Points into Sects, which lives to the end of the test, so the address is still usable after
    // the file is closed.
    if (s.Name == ".text") pText = &s;
  }
  ASSERT_NE(pText, nullptr);
  // The first address past .text.
  EXPECT_EQ(ELFP_FindRelocEntryAt(pText->Addr + pText->Size, nullptr, nullptr), -1)
      << "outside the code sections";
  ELFP_CloseFile(pFile);
  // A second file without such relocations has to give -1, so nothing of the closed file may
  // answer here.
  pFile = ELFP_Open(HostFixture("c_dwarf5").c_str(), true);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(ELFP_FindRelocEntryAt(pText->Addr, nullptr, nullptr), -1) << "no relocation section";
}
