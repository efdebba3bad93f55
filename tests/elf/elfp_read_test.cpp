// ELF parser, reading: files that point outside themselves are refused, and damaged headers
// never lead to a read outside the image (the sanitizers watch every query).

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "elf_builder.h"
#include "elfp_test_util.h"

namespace {

class ElfpReadTest : public CElfpTest {
protected:
  // Opens the bytes; an open file has all its queries run and is closed. Returns the message
  // code of a refusal, 0 for an open file. A refusal must send exactly one message.
  I32 OpenAndExercise(const std::vector<U8>& Bytes) {
    s_Msgs.clear();
    m_Path = TB_WriteTemp(Bytes, "damaged");
    ELF_FILE* pFile = ELFP_Open(m_Path.c_str(), false);
    I32 Code = 0;
    if (pFile != nullptr) {
      ExerciseQueries(pFile);
      ELFP_Close(pFile);
    } else {
      EXPECT_EQ(s_Msgs.size(), 1u);
      Code = s_Msgs.empty() ? -1 : s_Msgs[0].Code;
    }
    EXPECT_TRUE(NoSlotTaken());
    return Code;
  }
  std::string m_Path; // the file of the last OpenAndExercise
};

std::string Hex(U64 Value) {
  char acBuf[32];
  snprintf(acBuf, sizeof(acBuf), "%llx", (unsigned long long)Value);
  return acBuf;
}

std::vector<std::string> _AllFixtures() {
  return {HostFixture("c_dwarf4"),
          HostFixture("c_dwarf64"),
          HostFixture("c_o2"),
          HostFixture("cpp_prog"),
          FirmwareFixture("thumb_le_dw4.elf"),
          FirmwareFixture("thumb_be_dw4.elf")};
}

// Header regions of an image: ELF header, program header table, section header table.
std::vector<std::pair<U64, U64>> _HeaderRegions(const ELF_FILE* pFile) {
  const Elf64_Ehdr* h = pFile->pEhdr;
  return {{0, h->e_ehsize},
          {h->e_phoff, (U64)h->e_phnum * h->e_phentsize},
          {h->e_shoff, (U64)h->e_shnum * h->e_shentsize}};
}

} // namespace

TEST_F(ElfpReadTest, TruncatedCopiesAreRefused) {
  for (const std::string& Path : _AllFixtures()) {
    SCOPED_TRACE(Path);
    std::vector<U8> Image = TB_ReadFile(Path);
    ASSERT_GT(Image.size(), 1000u);
    std::vector<U64> Cuts = {1, 3, 4, 5, 16, 17, 51, 52, 53, 63, 64, 65, Image.size() - 1};
    for (U64 Step = Image.size() / 61, c = Step; c < Image.size(); c += Step)
      Cuts.push_back(c);
    for (U64 Cut : Cuts) {
      SCOPED_TRACE(Cut);
      std::vector<U8> Copy(Image.begin(), Image.begin() + Cut);
      // The section header table sits at the end, so every cut leaves part of it outside.
      EXPECT_EQ(OpenAndExercise(Copy), Cut < 4 ? ELFP_MSG_NO_MAGIC : ELFP_MSG_FILE_SIZE);
    }
  }
  TakeMsgs(); // OpenAndExercise checked each refusal
}

TEST_F(ElfpReadTest, FlippedHeaderBytesNeverReadOutsideTheImage) {
  std::mt19937 Random(20240613);
  for (const std::string& Path : _AllFixtures()) {
    SCOPED_TRACE(Path);
    std::vector<U8> Image = TB_ReadFile(Path);
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), false);
    ASSERT_NE(pFile, nullptr);
    std::vector<std::pair<U64, U64>> Regions = _HeaderRegions(pFile);
    ELFP_Close(pFile);
    U32 NumOpened = 0;
    for (int Round = 0; Round < 250; ++Round) {
      std::vector<U8> Copy = Image;
      for (U32 n = 1 + Random() % 3; n > 0; --n) {
        const std::pair<U64, U64>& r = Regions[Random() % Regions.size()];
        Copy[r.first + Random() % r.second] ^= (U8)(1 + Random() % 255);
      }
      NumOpened += OpenAndExercise(Copy) == 0;
    }
    // Most flips land in fields that do not matter; the file must still open then.
    EXPECT_GT(NumOpened, 0u);
  }
}

TEST_F(ElfpReadTest, TablesAndSectionsOutsideTheImageAreRefused) {
  CElfBuilder B(true, false);
  U32 t = B.AddText(0, 32, 0x90);
  TB_SECTION Bss;
  Bss.Name = ".bss";
  Bss.Type = SHT_NOBITS;
  Bss.NobitsSize = 0x7FFFFFFFFFull;
  U32 b = B.AddSection(Bss);
  B.AddSegment({PT_LOAD, PF_R, (I32)t, 0, 0x400000, 0x400000, 32, 32, 8});
  U32 s = B.AddSymbols(".symtab", SHT_SYMTAB, ".strtab",
                       {{"f", 0x400000, 4, STT_FUNC, STB_GLOBAL, (U16)t}});
  std::vector<U8> Good = B.Build();
  ASSERT_EQ(OpenAndExercise(Good), 0) << "a huge .bss occupies no file bytes";

  U64 ShOff = *(const U64*)&Good[40];
  auto Shdr = [&](U32 Index, U32 Field) { return ShOff + Index * 64 + Field; };
  auto Patched = [&](U64 Offset, U64 Value, U32 Size) {
    std::vector<U8> Copy = Good;
    B.Put(&Copy, Offset, Value, Size);
    return Copy;
  };
  const std::string Outside = ") lies outside the file (0x" + Hex(Good.size()) + " bytes)";
  const std::string TextAt = "section 1 '.text' (offset 0x";
  struct CASE {
    const char* sWhat;
    std::vector<U8> Bytes;
    std::string Part; // what the message names after the file
  };
  const CASE aCases[] = {
      {"program headers past the end", Patched(32, Good.size() - 8, 8),
       "the program header table (offset 0x" + Hex(Good.size() - 8) + ", size 0x38" + Outside},
      {"program header entry smaller than a record", Patched(54, 40, 2),
       "the program header table has entries of 40 bytes, a record needs 56"},
      {"section headers past the end", Patched(40, Good.size() - 64, 8),
       "the section header table (offset 0x" + Hex(Good.size() - 64) + ", size 0x"},
      {"section header entry smaller than a record", Patched(58, 32, 2),
       "the section header table has entries of 32 bytes, a record needs 64"},
      {"section header entry larger than the table allows", Patched(58, 4096, 2),
       "the section header table (offset 0x"},
      {"section count beyond the table", Patched(60, 0x7000, 2),
       "the section header table (offset 0x" + Hex(ShOff) + ", size 0x1c0000" + Outside},
      {"section bytes past the end", Patched(Shdr(t, 24), Good.size() - 4, 8),
       TextAt + Hex(Good.size() - 4) + ", size 0x20" + Outside},
      {"section size past the end", Patched(Shdr(t, 32), Good.size(), 8), TextAt},
      {"section offset wraps", Patched(Shdr(t, 24), ~0ull - 8, 8), TextAt + "fffffffffffffff7"},
      {"symbol entry smaller than a symbol", Patched(Shdr(s, 56), 8, 8),
       "section " + std::to_string(s) + " '.symtab' has entries of 8 bytes, a record needs 24"},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    EXPECT_EQ(OpenAndExercise(c.Bytes), ELFP_MSG_FILE_SIZE);
    // The catalogue's text, then the file, then what lies outside it.
    ASSERT_EQ(s_Msgs.size(), 1u);
    const std::string Head = "unexpected file size: '" + m_Path + "': ";
    EXPECT_EQ(s_Msgs[0].Text.substr(0, Head.size()), Head);
    EXPECT_NE(s_Msgs[0].Text.find(c.Part, Head.size()), std::string::npos) << s_Msgs[0].Text;
  }
  (void)b;
  TakeMsgs();
}

TEST_F(ElfpReadTest, NamesOutsideTheirTablesAreNotRead) {
  CElfBuilder B(false, false);
  U32 s = B.AddSymbols(".symtab", SHT_SYMTAB, ".strtab", {{"abc", 4, 0, STT_OBJECT, STB_LOCAL, 0}});
  std::vector<U8> Good = B.Build();
  U64 ShOff = *(const U32*)&Good[32];
  U32 Str = s - 1;
  // The string table loses its last byte (the terminator of "abc"); the name table points
  // the symbol table's name beyond its end.
  std::vector<U8> Copy = Good;
  U64 SizeField = ShOff + Str * 40 + 20;
  B.Put(&Copy, SizeField, *(const U32*)&Good[SizeField] - 1, 4);
  B.Put(&Copy, ShOff + s * 40, 0xFFFF, 4);
  ELF_FILE* pFile = ELFP_Open(TB_WriteTemp(Copy, "names").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(ELFP_GetElfSymName(pFile, 1), nullptr);
  EXPECT_STREQ(ELFP_GetElfSymName(pFile, 0), "");
  EXPECT_EQ(ELFP_GetSectionName(pFile, s), nullptr);
  EXPECT_STREQ(ELFP_GetSectionName(pFile, Str), ".strtab");
  EXPECT_EQ(ELFP_FindSection(pFile, ".symtab"), -1);
}
