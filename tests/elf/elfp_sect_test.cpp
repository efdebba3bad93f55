// ELF parser, sections, segments and relocation entries.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "elf/elfp.h"
#include "elf/elfp_priv.h"
#include "elf_builder.h"
#include "elfp_test_util.h"

namespace {

// Opens ELF files through ELFP_Open and compares what the section, segment and relocation queries
// return with fixed values, with images assembled by CElfBuilder and with the text of readelf.
// Fixtures are opened by path, while built or patched images are first written out by
// TB_WriteTemp. Two helpers turn readelf output into ELF_RELOC and FILE_RANGE records, which the
// tests compare one by one with the parser's answers. Segment flags are asked without a file
// argument, so a current file has to be set first. The byte-sharing test closes and reopens its
// file for each read order, because a buffer left from one order would change the next.
class ElfpSectTest : public CElfpTest {};

} // namespace

TEST_F(ElfpSectTest, SectionQueriesOfTheFirmware) {
  ELF_FILE* pFile = ELFP_Open(FirmwareFixture("thumb_le_dw4.elf").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  I32 Text = ELFP_FindSection(pFile, ".text");
  I32 Data = ELFP_FindSection(pFile, ".data");
  I32 Bss = ELFP_FindSection(pFile, ".bss");
  I32 Info = ELFP_FindSection(pFile, ".debug_info");
  // Index 0 is the ELF null section and -1 means not found, so a section that exists must come
  // back above 0.
  ASSERT_GT(Text, 0);
  ASSERT_GT(Data, 0);
  ASSERT_GT(Bss, 0);
  ASSERT_GT(Info, 0);
  // ".debug" is a prefix of ".debug_info", which the file does have, so a prefix comparison would
  // return an index here.
  EXPECT_EQ(ELFP_FindSection(pFile, ".debug"), -1) << "names compare whole";
  EXPECT_EQ(ELFP_FindSection(pFile, nullptr), -1);
  // ELF_FILE keeps the indexes of these special sections as fields; -1 stands for one the file
  // does not have.
  EXPECT_EQ(pFile->DebugInfoIndex, Info);
  EXPECT_EQ(pFile->SymtabIndex, ELFP_FindSection(pFile, ".symtab"));
  EXPECT_EQ(pFile->StrtabIndex, ELFP_FindSection(pFile, ".strtab"));
  EXPECT_EQ(pFile->SymtabShndxIndex, -1);
  EXPECT_EQ(pFile->DebugTypesIndex, -1);

  EXPECT_EQ(ELFP_GetSectionFlags(pFile, Text), (U32)(SHF_ALLOC | SHF_EXECINSTR));
  EXPECT_EQ(ELFP_GetSectionType(pFile, Bss), (U32)SHT_NOBITS);
  // An SHT_NOBITS section takes no room in the file, so there are no bytes to point at and callers
  // have to expect null.
  EXPECT_EQ(ELFP_GetSectionData(pFile, Bss), nullptr);
  U8* p = ELFP_GetSectionData(pFile, Text);
  ASSERT_NE(p, nullptr);
  U64 Size = ELFP_GetSectionSize(pFile, Text);
  // Size - 1 is the last valid offset and Size is already outside. The section must not be empty,
  // or Size - 1 would wrap round.
  EXPECT_EQ(ELFP_GetSectionDataAt(pFile, Text, Size - 1), p + Size - 1);
  EXPECT_EQ(ELFP_GetSectionDataAt(pFile, Text, Size), nullptr);
  U32 Num = ELFP_GetNumSections(pFile);
  // Valid indexes run from 0 to Num - 1. Past the end, look-ups that return a pointer give null
  // and those that return an address give ~0, because 0 can be a real address.
  EXPECT_EQ(_ELFP_GetSectionHdr(pFile, Num), nullptr);
  EXPECT_EQ(ELFP_GetSectionAddr(pFile, Num), ~0ull);
  EXPECT_EQ(_ELFP_GetSectionAddrChecked(pFile, Num), ~0ull);
  // A null file gives 0 and not ~0, so the two failures of this function look different to a
  // caller.
  EXPECT_EQ(_ELFP_GetSectionAddrChecked(nullptr, 0), 0u);
  EXPECT_EQ(ELFP_GetSectionName(pFile, Num), nullptr);

  // Code lies in the first segment, initialised data in the second, debug data in none.
  EXPECT_EQ(ELFP_GetSegmentOfSection(pFile, Text), 0);
  EXPECT_EQ(ELFP_GetSegmentOfSection(pFile, Data), 1);
  EXPECT_EQ(ELFP_GetSegmentOfSection(pFile, Info), -1);
  EXPECT_EQ(ELFP_GetLowestLoadAddr(pFile), 0x08000000u);
  // .data runs at its RAM address and is loaded from flash.
  EXPECT_EQ(ELFP_GetSegmentVAddr(pFile, 1), 0x20000000u);
  EXPECT_NE(ELFP_GetSegmentPAddr(pFile, 1), 0x20000000u);
  // The memory beyond the file size has no bytes in the file, which is why the comparison below
  // covers p_filesz bytes and not p_memsz.
  EXPECT_LT(ELFP_GetSegmentFileSize(pFile, 1), ELFP_GetSegmentMemSize(pFile, 1));
  const U8* pSeg = ELFP_GetSegmentData(pFile, 1);
  ASSERT_NE(pSeg, nullptr);
  const std::vector<U8> Image = TB_ReadFile(FirmwareFixture("thumb_le_dw4.elf"));
  const Elf64_Phdr* pPhdr = ELFP_GetSegment(pFile, 1);
  EXPECT_EQ(memcmp(pSeg, &Image[pPhdr->p_offset], pPhdr->p_filesz), 0);
  EXPECT_EQ(ELFP_GetSegmentData(pFile, 1), pSeg) << "read once";
  // ELFP_GetSegmentFlags takes no file argument and works on the current file, so this call has to
  // come first.
  ELFP_SetCurFile(pFile);
  EXPECT_EQ(ELFP_GetSegmentFlags(0), (U32)(PF_R | PF_X));
  EXPECT_EQ(ELFP_GetSegmentCount(pFile), 2u);
}

// A section of 0x20 bytes at 0xFFFFFFFFFFFFFFF0 would run past the 64-bit address space. The
// reported size is cut to 0xFFFFFFFFFFFFFFFF - 0xFFFFFFFFFFFFFFF0 = 0xF, so that address plus size
// does not wrap. The raw header still holds 0x20.
TEST_F(ElfpSectTest, SizesAreClippedAtTheEndOfTheAddressSpace) {
  CElfBuilder B(true, false);
  TB_SECTION High;
  High.Name = ".high";
  High.Addr = 0xFFFFFFFFFFFFFFF0ull;
  High.Data = std::vector<U8>(0x20, 0);
  U32 h = B.AddSection(High);
  ELF_FILE* pFile = ELFP_Open(TB_WriteTemp(B.Build(), "clip").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(ELFP_GetSectionSize(pFile, h), 0xFu);
  EXPECT_EQ(_ELFP_GetSectionHdr(pFile, h)->sh_size, 0x20u);
}

// With this many sections the count no longer fits the 16-bit e_shnum, which is then 0 while the
// real count stands in section header 0. The null section, 70,000 added ones and .shstrtab make
// 70,002. The added ones take indexes 1 to 70,000, so i = 69999 becomes section 70,000 and
// .shstrtab follows at 70,001.
TEST_F(ElfpSectTest, ExtendedSectionNumbering) {
  CElfBuilder B(true, false);
  B.ExtendedNumbering = true;
  for (U32 i = 0; i < 70000; ++i) {
    TB_SECTION s;
    s.Name = i == 69999 ? ".last" : "";
    // NOBITS sections add headers but no data, which keeps the image small.
    s.Type = SHT_NOBITS;
    B.AddSection(s);
  }
  ELF_FILE* pFile = ELFP_Open(TB_WriteTemp(B.Build(), "many").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(pFile->pEhdr->e_shnum, 0);
  EXPECT_EQ(ELFP_GetNumSections(pFile), 70002u);
  EXPECT_EQ(ELFP_GetSectionNameIndex(pFile), 70001);
  EXPECT_EQ(ELFP_FindSection(pFile, ".last"), 70000);
  EXPECT_EQ(ELFP_FindSection(pFile, ".shstrtab"), 70001);
  // Only the first 65,536 sections reach the DWARF library.
  EXPECT_EQ(_ELFP_DwarfGetSectionCount(pFile), 70002u);
}

namespace {

// The relocation entries of readelf -rW for one section: offset, type and symbol index come
// from the offset, info and addend columns.
std::vector<ELF_RELOC> _ReadelfRelocs(const std::string& Path, const char* sSection) {
  std::vector<ELF_RELOC> Out;
  std::istringstream In(TEST_RunTool("readelf -rW '" + Path + "'"));
  std::string Line;
  bool On = false;
  while (std::getline(In, Line)) {
    // Each table starts with a heading that names its section, and On holds until the next
    // heading. The quotes are part of the search, so ".rela.text" does not match a longer name
    // that begins the same way.
    if (Line.rfind("Relocation section", 0) == 0) {
      On = Line.find(std::string("'") + sSection + "'") != std::string::npos;
      continue;
    }
    std::istringstream Fields(Line);
    std::string Offset, Info, Type, Value, Name, Sign;
    // A 64-bit entry has an offset of 16 hex digits. This test also drops the column titles and
    // blank lines, and it means the helper reads 64-bit files only.
    if (!On || !(Fields >> Offset >> Info) || Offset.size() != 16) continue;
    ELF_RELOC r = {};
    r.Offset = strtoull(Offset.c_str(), nullptr, 16);
    // In a 64-bit file the info word holds the symbol index in its upper 32 bits and the type in
    // the lower 32: 000500000002 is symbol 5, type 2.
    U64 i = strtoull(Info.c_str(), nullptr, 16);
    r.Type = (U32)i;
    r.SymIndex = (U32)(i >> 32);
    // The addend is the last field, with its sign as a separate word after a symbol.
    std::vector<std::string> Rest;
    for (std::string w; Fields >> w;)
      Rest.push_back(w);
    std::string Addend = Rest.back();
    // "foo - 4" ends in the words "-" and "4" and gives -4, "foo + 4" gives 4, and a lone "-4" is
    // handled by the next line. The sign is stripped before the digits are read as unsigned hex.
    bool Negative = Rest.size() >= 2 && Rest[Rest.size() - 2] == "-";
    if (Addend[0] == '-') Negative = true;
    if (Addend[0] == '-' || Addend[0] == '+') Addend = Addend.substr(1);
    r.Addend = (I64)strtoull(Addend.c_str(), nullptr, 16) * (Negative ? -1 : 1);
    Out.push_back(r);
  }
  return Out;
}

} // namespace

TEST_F(ElfpSectTest, RelocationEntriesMatchReadelf) {
  // The object file is refused as it is; marked executable, its relocations can be read.
  std::string Path = HostFixture("object.o");
  std::vector<U8> Image = TB_ReadFile(Path);
  ASSERT_GT(Image.size(), 64u);
  // Byte 16 is the low byte of e_type, directly after the 16 identification bytes, in a
  // little-endian file. The size check above makes sure that a whole 64-byte header is there.
  Image[16] = ET_EXEC;
  ELF_FILE* pFile = ELFP_Open(TB_WriteTemp(Image, "object_exec").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  I32 Text = ELFP_FindSection(pFile, ".text");
  I32 Rela = ELFP_FindRelocSection(pFile, Text);
  ASSERT_EQ(Rela, ELFP_FindSection(pFile, ".rela.text"));
  EXPECT_EQ(ELFP_FindRelocSection(pFile, Text), Rela) << "second look-up from the last hit";
  // The section count is one past the last index, so no relocation section can apply to it.
  EXPECT_EQ(ELFP_FindRelocSection(pFile, ELFP_GetNumSections(pFile)), -1);

  // readelf runs on the unpatched object. Changing e_type alters nothing in .rela.text, so both
  // files hold the same entries.
  std::vector<ELF_RELOC> Expected = _ReadelfRelocs(Path, ".rela.text");
  ASSERT_FALSE(Expected.empty());
  for (U32 e = 0; e < Expected.size(); ++e) {
    SCOPED_TRACE(e);
    ELF_RELOC r;
    ASSERT_EQ(ELFP_GetRelocEntry(pFile, Rela, e, &r), 0);
    EXPECT_EQ(r.Offset, Expected[e].Offset);
    EXPECT_EQ(r.Type, Expected[e].Type);
    EXPECT_EQ(r.SymIndex, Expected[e].SymIndex);
    EXPECT_EQ(r.Addend, Expected[e].Addend);
  }
  ELF_RELOC r;
  // Entries count from 0, so the number of entries is the first index that fails. The function
  // returns 0 for success and -1 for failure.
  EXPECT_EQ(ELFP_GetRelocEntry(pFile, Rela, (U32)Expected.size(), &r), -1);
  EXPECT_EQ(ELFP_GetRelocEntry(pFile, Text, 0, &r), -1) << "not a relocation section";
  EXPECT_EQ(ELFP_GetRelocEntry(pFile, -1, 0, &r), -1);
}

TEST_F(ElfpSectTest, RelocationEntriesOfA32BitBigEndianFile) {
  CElfBuilder B(false, true);
  TB_SECTION Text;
  Text.Name = ".text";
  Text.Data = std::vector<U8>(16, 0);
  U32 t = B.AddSection(Text);
  TB_SECTION Rel;
  Rel.Name = ".rel.text";
  Rel.Type = SHT_REL;
  Rel.Info = t;
  Rel.EntSize = 8;
  B.Put(&Rel.Data, 0, 0x10, 4);
  // In a 32-bit file the info word is the symbol index shifted left by 8 plus an 8-bit type: (5 <<
  // 8) | 0x1C = 0x51C is symbol 5, type 0x1C.
  B.Put(&Rel.Data, 4, (5 << 8) | 0x1C, 4);
  U32 r = B.AddSection(Rel);
  TB_SECTION Rela;
  Rela.Name = ".rela.text";
  Rela.Type = SHT_RELA;
  // This index points away from .text, so the search for t must go by sh_info and return
  // .rel.text, although this section's name would fit too.
  Rela.Info = t + 100;
  Rela.EntSize = 12;
  B.Put(&Rela.Data, 0, 0x20, 4);
  B.Put(&Rela.Data, 4, (7 << 8) | 2, 4);
  // -12 is stored as the four bytes of 0xFFFFFFF4. The parser has to sign-extend it to 64 bits, or
  // the addend would read as 4294967284.
  B.Put(&Rela.Data, 8, (U32)-12, 4);
  U32 a = B.AddSection(Rela);
  ELF_FILE* pFile = ELFP_Open(TB_WriteTemp(B.Build(), "rel32").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(ELFP_FindRelocSection(pFile, t), (I32)r);
  ELF_RELOC Entry;
  ASSERT_EQ(ELFP_GetRelocEntry(pFile, r, 0, &Entry), 0);
  EXPECT_EQ(Entry.Offset, 0x10u);
  EXPECT_EQ(Entry.Type, 0x1Cu);
  EXPECT_EQ(Entry.SymIndex, 5u);
  // An SHT_REL entry has no addend field, so the addend is reported as 0.
  EXPECT_EQ(Entry.Addend, 0);
  ASSERT_EQ(ELFP_GetRelocEntry(pFile, a, 0, &Entry), 0);
  EXPECT_EQ(Entry.Offset, 0x20u);
  EXPECT_EQ(Entry.SymIndex, 7u);
  EXPECT_EQ(Entry.Addend, -12);
  // The section holds 12 bytes and its entry size is 12, so entry 0 is the last one.
  EXPECT_EQ(ELFP_GetRelocEntry(pFile, a, 1, &Entry), -1);
}

namespace {

// The file range of each section with bytes, and of each PT_LOAD segment, as readelf lists them.
struct FILE_RANGE {
  // The section's name, or the word LOAD for a segment.
  std::string Name;
  U64 Offset;
  // For a segment this is the size in the file, not the size in memory.
  U64 Size;
};

std::vector<FILE_RANGE> ReadelfRanges(const std::string& Path, bool Segments) {
  std::istringstream In(TEST_RunTool((Segments ? "readelf -lW '" : "readelf -SW '") + Path + "'"));
  std::vector<FILE_RANGE> v;
  for (std::string Line; std::getline(In, Line);) {
    // The number may be padded, as in "[ 1]", so the line is cut after the bracket to make the
    // name the first word. Without a bracket, find returns npos, npos + 1 is 0 and the whole line
    // is kept.
    std::istringstream Words(Segments ? Line : Line.substr(Line.find(']') + 1));
    std::string Name, Type, Addr, Off, Size, Phys;
    if (Segments) {
      Words >> Type >> Off >> Addr >> Phys >> Size;
      if (Type == "LOAD")
        v.push_back({Type, std::stoull(Off, nullptr, 16), std::stoull(Size, nullptr, 16)});
    } else if (Line.find("  [") == 0 && Line.find("[Nr]") == std::string::npos &&
               Line.find("[ 0]") == std::string::npos &&
               Words >> Name >> Type >> Addr >> Off >> Size && Type != "NOBITS" && Type != "NULL" &&
               std::stoull(Size, nullptr, 16) != 0) {
      // The size is converted only after all five fields were read, because std::stoull throws on
      // an empty string. Sections without file bytes are left out, as there is nothing to compare.
      v.push_back({Name, std::stoull(Off, nullptr, 16), std::stoull(Size, nullptr, 16)});
    }
  }
  return v;
}

} // namespace

TEST_F(ElfpSectTest, SectionsInBytesReadBeforeShareThem) {
  // A section whose bytes lie in a segment or the whole file read before points into them; the
  // others are read alone. Either way every section's bytes are the file's, at readelf's offsets,
  // and the close frees each read once.
  for (const char* sName : {"thumb_le_dw4.elf", "thumb_le_dw5.elf", "thumb_be_dw4.elf"}) {
    SCOPED_TRACE(sName);
    const std::string Path = FirmwareFixture(sName);
    const std::vector<U8> Image = TB_ReadFile(Path);
    const std::vector<FILE_RANGE> Sections = ReadelfRanges(Path, false);
    const std::vector<FILE_RANGE> Segments = ReadelfRanges(Path, true);
    ASSERT_GE(Sections.size(), 8u);
    // Segments[k] from readelf and Segs[k] from the parser are paired by index below, which needs
    // both to list the segments in the same order.
    ASSERT_EQ(Segments.size(), 2u);
    for (int Order = 0; Order < 3; ++Order) { // segments first, sections first, whole file first
      SCOPED_TRACE(Order);
      ELF_FILE* pFile = ELFP_Open(Path.c_str(), false);
      ASSERT_NE(pFile, nullptr);
      std::vector<const U8*> Segs;
      const U8* pWhole = Order == 2 ? _ELFP_LoadFileBytes(pFile) : nullptr;
      // Only the first order fills Segs. In the other two it stays empty, so the loops over it do
      // nothing.
      for (U32 i = 0; i < ELFP_GetSegmentCount(pFile) && Order == 0; ++i)
        Segs.push_back(ELFP_GetSegmentData(pFile, i));
      for (const FILE_RANGE& s : Sections) {
        SCOPED_TRACE(s.Name);
        const I32 Index = ELFP_FindSection(pFile, s.Name.c_str());
        ASSERT_GE(Index, 0);
        const U8* p = ELFP_GetSectionData(pFile, (U32)Index);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(ELFP_GetSectionSize(pFile, (U32)Index), s.Size);
        EXPECT_EQ(memcmp(p, &Image[s.Offset], s.Size), 0);
        // The open itself reads the section names and the symbol names, before any whole file.
        const bool ReadByOpen = s.Name == ".shstrtab" || s.Name == ".strtab";
        const U8* pShared = Order == 2 && !ReadByOpen ? pWhole + s.Offset : nullptr;
        for (size_t k = 0; k < Segs.size(); ++k) {
          // The section must lie wholly inside the segment's file range. With a segment at 0x1000
          // of 0x200 bytes, a section at 0x1100 of 0x80 bytes is expected 0x100 bytes into the
          // segment's buffer.
          if (s.Offset >= Segments[k].Offset &&
              s.Offset + s.Size <= Segments[k].Offset + Segments[k].Size)
            pShared = Segs[k] + (s.Offset - Segments[k].Offset);
        }
        if (pShared != nullptr) {
          EXPECT_EQ(p, pShared);
        } else {
          // A section outside both segments must not point into a segment's buffer.
          for (size_t k = 0; k < Segs.size(); ++k)
            EXPECT_TRUE(p < Segs[k] || p >= Segs[k] + Segments[k].Size);
        }
      }
      // Here the sections were read first. The segments must still come out complete, whatever was
      // loaded for their sections.
      for (U32 i = 0; i < ELFP_GetSegmentCount(pFile) && Order == 1; ++i) {
        const Elf64_Phdr* pPhdr = ELFP_GetSegment(pFile, i);
        const U8* pSeg = ELFP_GetSegmentData(pFile, i);
        ASSERT_NE(pSeg, nullptr);
        EXPECT_EQ(memcmp(pSeg, &Image[pPhdr->p_offset], pPhdr->p_filesz), 0);
      }
      ELFP_Close(pFile);
    }
  }
}
