// A small in-memory ELF writer for the parser tests.

#include "elf_builder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

const U64 DATA_ALIGN = 8;

U64 _AlignUp(U64 v) {
  // The mask works because DATA_ALIGN is a power of two: 13 becomes 20 & ~7 = 16, and 16 stays 16.
  return (v + DATA_ALIGN - 1) & ~(DATA_ALIGN - 1);
}

} // namespace

CElfBuilder::CElfBuilder(bool Is64, bool BigEndian) : m_Is64(Is64), m_BigEndian(BigEndian) {}

U32 CElfBuilder::AddSection(const TB_SECTION& Section) {
  m_Sections.push_back(Section);
  // The count after the push is the ELF index, since index 0 belongs to the null section: the
  // first section added gets 1.
  return (U32)m_Sections.size();
}

U32 CElfBuilder::AddText(U64 Addr, U32 Size, U8 Fill) {
  TB_SECTION Text;
  Text.Name = ".text";
  Text.Flags = SHF_ALLOC | SHF_EXECINSTR;
  Text.Addr = Addr;
  Text.Data = std::vector<U8>(Size, Fill);
  return AddSection(Text);
}

void CElfBuilder::AddSegment(const TB_SEGMENT& Segment) {
  m_Segments.push_back(Segment);
}

void CElfBuilder::Put(std::vector<U8>* pBytes, U64 Offset, U64 Value, U32 Size) const {
  // Grows the buffer with zeros when the value ends past it, which lets AddSymbols append entries
  // and Build fill in reserved space with the same call.
  if (pBytes->size() < Offset + Size) pBytes->resize(Offset + Size);
  for (U32 i = 0; i < Size; ++i) {
    // For 0x1234 in 2 bytes, big-endian shifts by 8 and then 0, giving 12 34; little-endian shifts
    // by 0 and then 8, giving 34 12. Bits above Size bytes are dropped.
    U32 Shift = m_BigEndian ? 8 * (Size - 1 - i) : 8 * i;
    (*pBytes)[Offset + i] = (U8)(Value >> Shift);
  }
}

U32 CElfBuilder::AddSymbols(const char* sTable, U32 TableType, const char* sStrtab,
                            const std::vector<TB_SYM>& Syms) {
  TB_SECTION Str;
  Str.Name = sStrtab;
  Str.Type = SHT_STRTAB;
  // Offset 0 holds an empty text, so a symbol without a name can keep NameOff 0.
  Str.Data.push_back(0);
  TB_SECTION Tab;
  Tab.Name = sTable;
  Tab.Type = TableType;
  Tab.EntSize = m_Is64 ? sizeof(Elf64_Sym) : sizeof(Elf32_Sym);
  Tab.Data.resize(Tab.EntSize); // the null symbol
  for (const TB_SYM& s : Syms) {
    U64 NameOff = 0;
    if (!s.Name.empty()) {
      NameOff = Str.Data.size();
      Str.Data.insert(Str.Data.end(), s.Name.begin(), s.Name.end());
      Str.Data.push_back(0);
    }
    U64 o = Tab.Data.size();
    // Binding goes in the high four bits and type in the low four: binding 1 with type 2 gives
    // 0x12.
    U8 Info = (U8)((s.Bind << 4) | (s.Type & 0xF));
    if (m_Is64) {
      Put(&Tab.Data, o, NameOff, 4);
      Put(&Tab.Data, o + 4, Info, 1);
      Put(&Tab.Data, o + 5, 0, 1);
      Put(&Tab.Data, o + 6, s.Shndx, 2);
      Put(&Tab.Data, o + 8, s.Value, 8);
      Put(&Tab.Data, o + 16, s.Size, 8);
    } else {
      // The 32-bit entry has value and size before the info byte, unlike the 64-bit one, so the
      // two classes differ in order as well as in width.
      Put(&Tab.Data, o, NameOff, 4);
      Put(&Tab.Data, o + 4, s.Value, 4);
      Put(&Tab.Data, o + 8, s.Size, 4);
      Put(&Tab.Data, o + 12, Info, 1);
      Put(&Tab.Data, o + 13, 0, 1);
      Put(&Tab.Data, o + 14, s.Shndx, 2);
    }
  }
  // The string table is added first because the symbol table's Link needs its index.
  U32 StrIndex = AddSection(Str);
  Tab.Link = StrIndex;
  return AddSection(Tab);
}

// Section bytes are placed first and their offsets noted in DataOff; the headers that refer to
// them are then written into zeroed space. The builder's state is not changed, so a test may build
// again after adding more.
std::vector<U8> CElfBuilder::Build() const {
  U32 W = m_Is64 ? 8 : 4;
  U64 EhSize = m_Is64 ? 64 : 52;
  U64 PhEnt = m_Is64 ? 56 : 32;
  U64 ShEnt = m_Is64 ? 64 : 40;
  U64 NumSect = m_Sections.size() + 2; // null section and ".shstrtab"
  // The name table comes last: two added sections make NumSect 4 and this index 3.
  U32 ShstrIndex = (U32)NumSect - 1;

  // Section names, then the layout: header, program headers, section bytes, name table,
  // section header table.
  std::vector<U8> Names(1, 0);
  std::vector<U64> NameOff;
  for (const TB_SECTION& s : m_Sections) {
    NameOff.push_back(Names.size());
    Names.insert(Names.end(), s.Name.begin(), s.Name.end());
    Names.push_back(0);
  }
  U64 ShstrName = Names.size();
  const char* sShstr = ".shstrtab";
  // Ten bytes are the nine characters and the closing NUL.
  Names.insert(Names.end(), sShstr, sShstr + 10);

  std::vector<U8> Out;
  // With one segment, the 32-bit headers take 52 + 32 = 84 bytes and the data starts at 88; the
  // 64-bit ones take 64 + 56 = 120, which is already aligned.
  U64 Pos = _AlignUp(EhSize + PhEnt * m_Segments.size());
  std::vector<U64> DataOff;
  Out.resize(Pos);
  for (const TB_SECTION& s : m_Sections) {
    // A section without bytes is still given an offset, and shares it with whatever follows.
    DataOff.push_back(Pos);
    Out.insert(Out.end(), s.Data.begin(), s.Data.end());
    Pos = _AlignUp(Out.size());
    Out.resize(Pos);
  }
  U64 ShstrOff = Pos;
  Out.insert(Out.end(), Names.begin(), Names.end());
  U64 ShOff = _AlignUp(Out.size());
  Out.resize(ShOff + ShEnt * NumSect);

  // ELF header.
  const U8 Ident[] = {ELFMAG0,
                      ELFMAG1,
                      ELFMAG2,
                      ELFMAG3,
                      (U8)(m_Is64 ? ELFCLASS64 : ELFCLASS32),
                      (U8)(m_BigEndian ? ELFDATA2MSB : ELFDATA2LSB),
                      EV_CURRENT};
  // The identification bytes after the version stay 0 from the resize.
  std::copy(std::begin(Ident), std::end(Ident), Out.begin());
  bool Ext = ExtendedNumbering;
  Put(&Out, 16, Type, 2);
  Put(&Out, 18, Machine, 2);
  Put(&Out, 20, EV_CURRENT, 4);
  Put(&Out, 24, Entry, W);
  Put(&Out, 24 + W, m_Segments.empty() ? 0 : EhSize, W);
  Put(&Out, 24 + 2 * W, ShOff, W);
  // Steps over three word-sized fields and the 4 bytes of e_flags, which stay 0: o is 52 for
  // 64-bit and 40 for 32-bit.
  U64 o = 24 + 3 * W + 4;
  Put(&Out, o, EhSize, 2);
  Put(&Out, o + 2, PhEnt, 2);
  Put(&Out, o + 4, m_Segments.size(), 2);
  Put(&Out, o + 6, ShEnt, 2);
  // With extended numbering a reader finds 0 and SHN_XINDEX here, and has to take the real numbers
  // from size and link of section 0.
  Put(&Out, o + 8, Ext ? 0 : NumSect, 2);
  Put(&Out, o + 10, Ext ? SHN_XINDEX : ShstrIndex, 2);

  // Program headers.
  for (size_t i = 0; i < m_Segments.size(); ++i) {
    const TB_SEGMENT& p = m_Segments[i];
    // Section numbers count from 1, so section 1 uses DataOff[0]; a number below 1 takes p.Offset.
    U64 Off = p.Section >= 1 ? DataOff[p.Section - 1] : p.Offset;
    U64 b = EhSize + i * PhEnt;
    if (m_Is64) {
      Put(&Out, b, p.Type, 4);
      // The flags come second in a 64-bit program header but next to last in a 32-bit one.
      Put(&Out, b + 4, p.Flags, 4);
      Put(&Out, b + 8, Off, 8);
      Put(&Out, b + 16, p.VAddr, 8);
      Put(&Out, b + 24, p.PAddr, 8);
      Put(&Out, b + 32, p.FileSz, 8);
      Put(&Out, b + 40, p.MemSz, 8);
      Put(&Out, b + 48, p.Align, 8);
    } else {
      Put(&Out, b, p.Type, 4);
      Put(&Out, b + 4, Off, 4);
      Put(&Out, b + 8, p.VAddr, 4);
      Put(&Out, b + 12, p.PAddr, 4);
      Put(&Out, b + 16, p.FileSz, 4);
      Put(&Out, b + 20, p.MemSz, 4);
      Put(&Out, b + 24, p.Flags, 4);
      Put(&Out, b + 28, p.Align, 4);
    }
  }

  // Section headers: 0 carries the extended count and name-table index.
  auto PutShdr = [&](U64 i, U64 Name, U64 Type, U64 Flags, U64 Addr, U64 Off, U64 Size, U64 Link,
                     U64 Info, U64 EntSize) {
    // Four fields after the type have the word size W, so Link lands at 8 + 4 * W: byte 40 for
    // 64-bit and 24 for 32-bit.
    U64 b = ShOff + i * ShEnt;
    Put(&Out, b, Name, 4);
    Put(&Out, b + 4, Type, 4);
    Put(&Out, b + 8, Flags, W);
    Put(&Out, b + 8 + W, Addr, W);
    Put(&Out, b + 8 + 2 * W, Off, W);
    Put(&Out, b + 8 + 3 * W, Size, W);
    Put(&Out, b + 8 + 4 * W, Link, 4);
    Put(&Out, b + 12 + 4 * W, Info, 4);
    Put(&Out, b + 16 + 4 * W, 1, W);
    Put(&Out, b + 16 + 5 * W, EntSize, W);
  };
  PutShdr(0, 0, SHT_NULL, 0, 0, 0, Ext ? NumSect : 0, Ext ? ShstrIndex : 0, 0, 0);
  for (size_t i = 0; i < m_Sections.size(); ++i) {
    const TB_SECTION& s = m_Sections[i];
    // A SHT_NOBITS section states a size that its file bytes do not have to match.
    U64 Size = s.Type == SHT_NOBITS ? s.NobitsSize : s.Data.size();
    PutShdr(i + 1, NameOff[i], s.Type, s.Flags, s.Addr, DataOff[i], Size, s.Link, s.Info,
            s.EntSize);
  }
  PutShdr(ShstrIndex, ShstrName, SHT_STRTAB, 0, 0, ShstrOff, Names.size(), 0, 0, 0);
  return Out;
}

namespace {

// Files written by this process, removed when it ends; test processes may run side by side.
struct TEMP_FILES {
  std::vector<std::string> Paths;
  ~TEMP_FILES() {
    for (const std::string& p : Paths)
      std::remove(p.c_str());
  }
};
// A static object, so its destructor removes the files at normal process exit, after the tests
// have run.
TEMP_FILES _TempFiles;

} // namespace

std::string TB_WriteTemp(const std::vector<U8>& Bytes, const std::string& Name) {
  // The process id keeps parallel test processes apart. Within one process, the same Name
  // overwrites the earlier file.
  std::string Path = testing::TempDir() + "/tavio_elf_" + std::to_string(getpid()) + "_" + Name;
  if (std::find(_TempFiles.Paths.begin(), _TempFiles.Paths.end(), Path) == _TempFiles.Paths.end()) {
    _TempFiles.Paths.push_back(Path);
  }
  // The stream closes on return, so the bytes are flushed before the caller opens the path.
  std::ofstream f(Path, std::ios::binary | std::ios::trunc);
  f.write((const char*)Bytes.data(), (std::streamsize)Bytes.size());
  return Path;
}

std::vector<U8> TB_ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  return std::vector<U8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
