// ELF parser, symbols: names per table, section indexes, handles, the symbol indexes with
// inferred sizes, and the preferred symbol at an address.

#include <gtest/gtest.h>

#include <cstring>

#include "core/coreif.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "elf/elfp_priv.h"
#include "elf_builder.h"
#include "elfp_test_util.h"

namespace {

// Builds small ELF images from lists of symbols, opens them and checks symbol names, address
// look-ups, the sorted, function and file-symbol indexes, inferred sizes and handles. OpenWithSyms
// supplies a fixed code and data section, so a test states only its symbols, and Find turns a name
// back into the table index that the parser's functions take. Each symbol table starts with a null
// symbol, so the first listed symbol has index 1. Tests that need another layout use CElfBuilder
// directly, and some open host or firmware fixtures. Sizes are read back from the symbol records
// themselves, where the open has already filled in the inferred ones.
class ElfpSymTest : public CElfpTest {
protected:
  // Opens an image of one code section at 0x1000 (0x100 bytes) and one data section at
  // 0x2000 (0x40 bytes) with the given symbols; Shndx 1 is the code, 2 the data section.
  ELF_FILE* OpenWithSyms(const std::vector<TB_SYM>& Syms, bool Is64 = false) {
    CElfBuilder B(Is64, false);
    // The order of these calls fixes the section numbers: the null section is 0, the code 1 and
    // the data 2. CODE and DATA depend on it, so a new section has to go after these two.
    B.AddText(0x1000, 0x100);
    TB_SECTION Data;
    Data.Name = ".data";
    Data.Flags = SHF_ALLOC | SHF_WRITE;
    Data.Addr = 0x2000;
    Data.Data = std::vector<U8>(0x40, 0);
    B.AddSection(Data);
    B.AddSymbols(".symtab", SHT_SYMTAB, ".strtab", Syms);
    return ELFP_Open(TB_WriteTemp(B.Build(), "syms").c_str(), false);
  }

  // Scans the table from the start and returns the first symbol with this name, or -1. Symbols
  // without a name are skipped. Callers cast the result to U32, where -1 would become 0xFFFFFFFF,
  // so the name has to be in the table.
  I64 Find(ELF_FILE* pFile, const char* sName) {
    for (U32 i = 0; i < ELFP_GetNumElfSyms(pFile); ++i) {
      const char* s = ELFP_GetElfSymName(pFile, i);
      if (s && strcmp(s, sName) == 0) return i;
    }
    return -1;
  }
};

const U16 CODE = 1;
const U16 DATA = 2;

} // namespace

TEST_F(ElfpSymTest, EachTableReadsNamesFromItsOwnStringSection) {
  CElfBuilder B(true, false);
  B.AddSymbols(".dynsym", SHT_DYNSYM, ".dynstr",
               {{"dyn_only", 0x10, 0, STT_FUNC, STB_GLOBAL, SHN_ABS}});
  B.AddSymbols(".symtab", SHT_SYMTAB, ".strtab",
               {{"first_in_strtab", 0x20, 0, STT_OBJECT, STB_LOCAL, SHN_ABS},
                {"second", 0x30, 0, STT_OBJECT, STB_LOCAL, SHN_ABS}});
  ELF_FILE* pFile = ELFP_Open(TB_WriteTemp(B.Build(), "dyn").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  // The tables share one run of indexes: 0 is the null symbol of .dynsym, 1 is dyn_only, 2 is the
  // null symbol of .symtab, and 3 and 4 are its two names. The table look-ups below therefore
  // change from 0 to 1 between indexes 1 and 2.
  ASSERT_EQ(ELFP_GetNumElfSyms(pFile), 5u) << "tables in section order, each with its null symbol";
  EXPECT_STREQ(ELFP_GetElfSymName(pFile, 1), "dyn_only");
  EXPECT_STREQ(ELFP_GetElfSymName(pFile, 3), "first_in_strtab");
  EXPECT_STREQ(ELFP_GetElfSymName(pFile, 4), "second");
  EXPECT_EQ(ELFP_GetElfSymName(pFile, 5), nullptr);
  EXPECT_EQ(_ELFP_GetElfSymTable(pFile, 1), 0);
  EXPECT_EQ(_ELFP_GetElfSymTable(pFile, 2), 1);
  EXPECT_EQ(ELFP_GetElfSymAddrByIndex(pFile, 1), 0x10u);
  EXPECT_EQ(ELFP_GetElfSymSectionIndex(pFile, 1), SHN_ABS);
}

TEST_F(ElfpSymTest, ThumbFunctionAddressesDropBitZero) {
  // With two-byte instruction alignment, bit 0 of a function's address cannot be part of the
  // address, so 0x1001 is reported as 0x1000. The data symbol at 0x2001 keeps its odd address.
  Core::InstAlignment = 2;
  ELF_FILE* pFile = OpenWithSyms({{"thumb_fn", 0x1001, 0x10, STT_FUNC, STB_GLOBAL, CODE},
                                  {"arm_data", 0x2001, 4, STT_OBJECT, STB_GLOBAL, DATA}});
  ASSERT_NE(pFile, nullptr);
  I64 f = Find(pFile, "thumb_fn");
  EXPECT_EQ(ELFP_GetElfSymAddrByIndex(pFile, (U32)f), 0x1000u);
  EXPECT_EQ(ELFP_GetElfSymAddrByIndex(pFile, (U32)Find(pFile, "arm_data")), 0x2001u);
  EXPECT_EQ(ELFP_FindElfSymByAddr(pFile, 0x1001, false), f);
  // An exact search compares the address as given, so 0x1001 misses the function now held at
  // 0x1000. The search by type further down does find it from the odd address.
  EXPECT_EQ(ELFP_FindElfSymByAddr(pFile, 0x1001, true), -1);
  EXPECT_EQ(ELFP_FindElfSymByAddr(pFile, 0x1000, true), f);
  // The function ends at 0x1010, but a search that is not exact takes the nearest symbol at or
  // below the address and does not look at its size.
  EXPECT_EQ(ELFP_FindElfSymByAddr(pFile, 0x10F0, false), f);
  // Only the null symbol at address 0 lies below 0xFFF, and it is not returned.
  EXPECT_EQ(ELFP_FindElfSymByAddr(pFile, 0xFFF, false), -1);
  EXPECT_EQ(ELFP_FindElfSymsAtAddr(pFile, 0x1001, true, STT_FUNC), f);
  EXPECT_EQ(ELFP_GetNumFuncSyms(pFile), 1u);
}

TEST_F(ElfpSymTest, PreferredSymbolAtAnAddress) {
  ELF_FILE* pFile = OpenWithSyms({{"$t", 0x1010, 0, STT_NOTYPE, STB_LOCAL, CODE},
                                  {"func", 0x1010, 8, STT_FUNC, STB_GLOBAL, CODE},
                                  {"label", 0x1010, 0, STT_NOTYPE, STB_LOCAL, CODE},
                                  {"$d", 0x1020, 0, STT_NOTYPE, STB_LOCAL, CODE},
                                  {"var", 0x2000, 4, STT_OBJECT, STB_GLOBAL, DATA}});
  ASSERT_NE(pFile, nullptr);
  struct CASE {
    U64 Addr;
    // True asks for a symbol at exactly this address; false accepts the nearest address at or
    // below it.
    bool Exact;
    I32 Type;
    const char* sExpected; // null for none
  };
  // "$t" stands before "label" in the table, so plain table order would return the wrong one in
  // the first row. The last row shows that ~0 is not taken as a very high address: "var" lies
  // below it, and still no symbol is expected.
  const CASE aCases[] = {
      {0x1010, true, STT_NOTYPE, "label"}, // the ordinary untyped symbol before "$t"
      {0x1010, true, STT_FUNC, "func"},
      {0x1010, true, 16, "$t"}, // any type: the first collected
      {0x1010, true, STT_OBJECT, nullptr},
      {0x1020, true, STT_NOTYPE, "$d"},     // only a '$' symbol there: still given
      {0x1018, true, STT_NOTYPE, nullptr},  // nothing exactly there
      {0x1018, false, STT_NOTYPE, "label"}, // nearest address at or below
      {0x2002, false, STT_OBJECT, "var"},
      {0x0FFF, false, 16, nullptr}, // below every symbol but the null one at 0
      {~0ull, false, 16, nullptr},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Addr);
    SCOPED_TRACE(c.Type);
    I64 s = ELFP_FindElfSymsAtAddr(pFile, c.Addr, c.Exact, c.Type);
    // The null symbol sits at address 0 and may be the nearest one below, so a result at address 0
    // counts as none, just like -1.
    if (c.sExpected == nullptr) {
      EXPECT_TRUE(s == -1 || ELFP_GetElfSymAddrByIndex(pFile, (U32)s) == 0) << s;
      continue;
    }
    ASSERT_GE(s, 0);
    EXPECT_STREQ(ELFP_GetElfSymName(pFile, (U32)s), c.sExpected);
  }
}

TEST_F(ElfpSymTest, AtMost128CandidatesAreLookedAt) {
  std::vector<TB_SYM> Syms;
  for (int i = 0; i < 129; ++i)
    Syms.push_back({"$x", 0x1040, 0, STT_NOTYPE, STB_LOCAL, CODE});
  // This is the 130th symbol at the address, behind 129 names that start with '$', so a search
  // that stops after 128 never reaches it.
  Syms.push_back({"plain", 0x1040, 0, STT_NOTYPE, STB_LOCAL, CODE});
  ELF_FILE* pFile = OpenWithSyms(Syms);
  ASSERT_NE(pFile, nullptr);
  I64 s = ELFP_FindElfSymsAtAddr(pFile, 0x1040, true, STT_NOTYPE);
  ASSERT_GE(s, 0);
  EXPECT_STREQ(ELFP_GetElfSymName(pFile, (U32)s), "$x") << "the last symbol is out of reach";
  // With fewer symbols at the address the ordinary one wins.
  ELFP_Close(pFile);
  // 119 of the '$' symbols remain. With "plain" that makes 120 candidates, all within the limit.
  Syms.erase(Syms.begin(), Syms.begin() + 10);
  pFile = OpenWithSyms(Syms);
  s = ELFP_FindElfSymsAtAddr(pFile, 0x1040, true, STT_NOTYPE);
  EXPECT_STREQ(ELFP_GetElfSymName(pFile, (U32)s), "plain");
}

// Of two functions at one address the larger is kept, whichever comes first in the table; the two
// pairs have opposite orders to show this. Names that start with '$' or '?' and empty names are
// left out, as is the data object, while type 13 counts as a function. That leaves 0x1000, 0x1040
// and 0x10B0.
TEST_F(ElfpSymTest, FunctionIndexKeepsOneFunctionPerAddress) {
  ELF_FILE* pFile = OpenWithSyms({{"small_first", 0x1000, 0x10, STT_FUNC, STB_GLOBAL, CODE},
                                  {"large", 0x1000, 0x20, STT_FUNC, STB_GLOBAL, CODE},
                                  {"large_first", 0x1040, 0x20, STT_FUNC, STB_GLOBAL, CODE},
                                  {"small", 0x1040, 0x10, STT_FUNC, STB_GLOBAL, CODE},
                                  {"$t", 0x1080, 0x10, STT_FUNC, STB_LOCAL, CODE},
                                  {"?anon", 0x1090, 0x10, STT_FUNC, STB_LOCAL, CODE},
                                  {"", 0x10A0, 0x10, STT_FUNC, STB_LOCAL, CODE},
                                  {"thumb", 0x10B0, 0x10, 13, STB_GLOBAL, CODE},
                                  {"data", 0x2000, 4, STT_OBJECT, STB_GLOBAL, DATA}});
  ASSERT_NE(pFile, nullptr);
  ASSERT_EQ(ELFP_GetNumFuncSyms(pFile), 3u);
  const char* asExpected[] = {"large", "large_first", "thumb"};
  for (U32 i = 0; i < 3; ++i) {
    EXPECT_STREQ(ELFP_GetElfSymName(pFile, (U32)_ELFP_FuncSymAtPos(pFile, i)), asExpected[i]);
  }
  // Positions run from 0 to 2, so 3 is the first one outside.
  EXPECT_EQ(_ELFP_FuncSymAtPos(pFile, 3), -1);
  // 0x1050 lies between the functions at 0x1040 and 0x10B0, so the lower one, at position 1, is
  // the answer. Below the first function there is none.
  EXPECT_EQ(_ELFP_FindFuncSymPos(pFile, 0x1050), 1);
  EXPECT_EQ(_ELFP_FindFuncSymPos(pFile, 0xFFF), -1);
}

TEST_F(ElfpSymTest, SortedIndexIsAscending) {
  ELF_FILE* pFile = ELFP_Open(HostFixture("cpp_prog").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  U32 Num = ELFP_GetNumElfSyms(pFile);
  ASSERT_GT(Num, 10u);
  for (U32 i = 1; i < Num; ++i) {
    // Several symbols may share an address, so neighbours may be equal but must not descend.
    EXPECT_LE(ELFP_GetElfSymAddrByIndex(pFile, (U32)_ELFP_SymAtSortedPos(pFile, i - 1)),
              ELFP_GetElfSymAddrByIndex(pFile, (U32)_ELFP_SymAtSortedPos(pFile, i)));
  }
  EXPECT_EQ(_ELFP_SymAtSortedPos(pFile, Num), -1);
  // The position is signed, and both ends are checked: one past the last and -1.
  EXPECT_EQ(_ELFP_SymAtSortedPos(pFile, -1), -1);
  // Each symbol is found at its own address.
  for (U32 i = 0; i < Num; ++i) {
    I64 Pos = _ELFP_FindSortedPos(pFile, ELFP_GetElfSymAddrByIndex(pFile, i));
    ASSERT_GE(Pos, 0);
    // The search may land on another symbol with the same address, so the addresses are compared
    // and not the symbol indexes.
    EXPECT_EQ(ELFP_GetElfSymAddrByIndex(pFile, (U32)_ELFP_SymAtSortedPos(pFile, Pos)),
              ELFP_GetElfSymAddrByIndex(pFile, i));
  }
}

// The sorted index of a 64-bit table whose addresses differ in low, middle and high bytes:
// ascending by address, equal addresses in table order.
TEST_F(ElfpSymTest, SortedIndexKeepsTableOrderAtEqualAddresses) {
  // SortedPos is the expected place without the null symbol. The pairs at 0x1001 and 0x2001 must
  // keep their table order, so low_a comes before low_a2 and low_b before low_c. "top" has its
  // highest bit set and comes last only if addresses compare as unsigned; a signed comparison
  // would put it first.
  const struct {
    const char* sName;
    U64 Value;
    int SortedPos;
  } aRows[] = {
      {"high", 0x100000000001ull, 6}, {"low_b", 0x2001, 3},
      {"mid", 0x1020001, 5},          {"low_a", 0x1001, 1},
      {"low_c", 0x2001, 4},           {"zero", 0, 0},
      {"low_a2", 0x1001, 2},          {"top", 0xFF00000000000000ull, 7},
  };
  std::vector<TB_SYM> Syms;
  for (const auto& Row : aRows)
    Syms.push_back({Row.sName, Row.Value, 0, STT_NOTYPE, STB_GLOBAL, SHN_ABS});
  ELF_FILE* pFile = OpenWithSyms(Syms, true);
  ASSERT_NE(pFile, nullptr);
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    // The null symbol at table position 0 sorts first, at address 0 before "zero".
    const I64 Pos = _ELFP_SymAtSortedPos(pFile, Row.SortedPos + 1);
    ASSERT_GE(Pos, 0);
    EXPECT_STREQ(ELFP_GetElfSymName(pFile, (U32)Pos), Row.sName);
  }
}

// A table larger than the parser reads at a time (64 KiB): every entry is read, in order, in
// both widths.
TEST_F(ElfpSymTest, LargeTablesAreReadWhole) {
  // With the null symbol the table has 6,001 entries: 96,016 bytes at 16 bytes each in the 32-bit
  // file and 144,024 at 24 bytes each in the 64-bit file. Both exceed 65,536. As 65,536 is not a
  // multiple of 24, some 64-bit entries lie across a 64 KiB mark.
  for (bool Is64 : {false, true}) {
    SCOPED_TRACE(Is64);
    std::vector<TB_SYM> Syms;
    for (U32 i = 0; i < 6000; ++i)
      Syms.push_back(
          {"s" + std::to_string(i), 0x3000 + 7 * (U64)i, i % 5, STT_OBJECT, STB_GLOBAL, SHN_ABS});
    ELF_FILE* pFile = OpenWithSyms(Syms, Is64);
    ASSERT_NE(pFile, nullptr);
    ASSERT_EQ(ELFP_GetNumElfSyms(pFile), 6001u); // with the null symbol
    for (U32 i = 0; i < 6000; ++i) {
      // Listed symbol i has index i + 1, after the null symbol. Names and values differ for each
      // i, so a skipped or repeated entry shows up at once.
      ASSERT_STREQ(ELFP_GetElfSymName(pFile, i + 1), Syms[i].Name.c_str());
      ASSERT_EQ(ELFP_GetElfSymRecord(pFile, i + 1)->st_value, Syms[i].Value);
    }
    ELFP_Close(pFile);
  }
}

TEST_F(ElfpSymTest, ObjectSizesAreInferred) {
  std::vector<TB_SYM> Syms = {
      {"sized_by_next", 0x2000, 0, STT_OBJECT, STB_GLOBAL, DATA},
      {"next", 0x2008, 4, STT_OBJECT, STB_GLOBAL, DATA},
      {"to_section_end", 0x2030, 0, STT_OBJECT, STB_GLOBAL, DATA},
      {"absolute", 0x5000, 0, STT_OBJECT, STB_GLOBAL, SHN_ABS},
      {"crowded", 0x2010, 0, STT_OBJECT, STB_GLOBAL, DATA},
  };
  // These ten share the address of "crowded" and stand between it and "above" in the sorted order.
  // Without them its size would be 0x2018 - 0x2010 = 8.
  for (int i = 0; i < 10; ++i)
    Syms.push_back({"same", 0x2010, 4, STT_NOTYPE, STB_LOCAL, DATA});
  Syms.push_back({"above", 0x2018, 4, STT_NOTYPE, STB_LOCAL, DATA});
  ELF_FILE* pFile = OpenWithSyms(Syms);
  ASSERT_NE(pFile, nullptr);
  // The size comes from the symbol record after the open, so it shows either the stored size or
  // the inferred one that replaced a zero.
  auto Size = [&](const char* s) {
    return ELFP_GetElfSymRecord(pFile, (U32)Find(pFile, s))->st_size;
  };
  // The next symbol is at 0x2008, which leaves 8 bytes.
  EXPECT_EQ(Size("sized_by_next"), 8u);
  // The next higher symbol is at 0x5000, far beyond the section, so the section's end at 0x2040 is
  // the limit: 0x2040 - 0x2030 = 0x10.
  EXPECT_EQ(Size("to_section_end"), 0x10u);
  // An absolute symbol has no section whose end could limit it, so its size stays 0.
  EXPECT_EQ(Size("absolute"), 0u);
  EXPECT_EQ(Size("crowded"), 0u) << "the next higher address is more than nine positions away";
  // A size given in the file is kept, although the next symbol at 0x2010 would allow 8 bytes.
  EXPECT_EQ(Size("next"), 4u);
}

TEST_F(ElfpSymTest, FunctionSizesAreInferred) {
  CElfBuilder B(true, false);
  U16 t = (U16)B.AddText(0x1000, 0x100);
  TB_SECTION Big;
  Big.Name = ".big";
  // NOBITS gives the section 20,000,000 bytes of addresses without putting them in the file. It
  // has to be this large so that the next function, and not the section's end, sets the distance
  // for "huge".
  Big.Type = SHT_NOBITS;
  Big.Flags = SHF_ALLOC | SHF_EXECINSTR;
  Big.Addr = 0x10000000;
  Big.NobitsSize = 20000000;
  U16 b = (U16)B.AddSection(Big);
  B.AddSymbols(".symtab", SHT_SYMTAB, ".strtab",
               {{"f1", 0x1000, 0, STT_FUNC, STB_GLOBAL, t},
                {"f2", 0x1020, 0, STT_FUNC, STB_GLOBAL, t},
                {"huge", 0x10000000 + 1000, 0, STT_FUNC, STB_GLOBAL, b},
                {"next_far", 0x10000000 + 10001001 + 1000, 0, STT_FUNC, STB_GLOBAL, b}});
  ELF_FILE* pFile = ELFP_Open(TB_WriteTemp(B.Build(), "fsize").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  // f1 runs to f2: 0x1020 - 0x1000 = 0x20.
  EXPECT_EQ(ELFP_GetElfSymRecord(pFile, 1)->st_size, 0x20u) << "up to the next function";
  // f2 has no later function in .text, so it runs to 0x1100: 0x1100 - 0x1020 = 0xE0.
  EXPECT_EQ(ELFP_GetElfSymRecord(pFile, 2)->st_size, 0xE0u) << "up to its section's end";
  EXPECT_EQ(ELFP_GetElfSymRecord(pFile, 3)->st_size, 0u) << "10,000,001 bytes is too large";
  // An information line (code 0, information flags).
  EXPECT_TRUE(s_Msgs.empty());
  // One line only: "huge" is rejected, while "next_far" has 20,000,000 - 10,002,001 = 9,997,999
  // bytes to the section's end and passes. The address in the text is hexadecimal, 0x10000000 +
  // 1000 = 0x100003E8.
  ASSERT_EQ(s_Infos.size(), 1u);
  EXPECT_EQ(s_Infos[0], "Symbol at address 100003E8: did not pass allocation size sanity check");
}

TEST_F(ElfpSymTest, ExtendedSymbolSectionIndexes) {
  CElfBuilder B(false, false);
  TB_SECTION Text;
  Text.Name = ".text";
  Text.Data = std::vector<U8>(4, 0);
  B.AddSection(Text);
  U32 s = B.AddSymbols(".symtab", SHT_SYMTAB, ".strtab",
                       {{"via_shndx", 0, 0, STT_OBJECT, STB_LOCAL, SHN_XINDEX},
                        {"direct", 0, 0, STT_OBJECT, STB_LOCAL, 1}});
  // Built before the index section is added, so this image has the same symbols but nothing to
  // resolve SHN_XINDEX with.
  std::vector<U8> WithoutShndx = B.Build();
  TB_SECTION Shndx;
  Shndx.Name = ".symtab_shndx";
  Shndx.Type = SHT_SYMTAB_SHNDX;
  Shndx.Link = s;
  Shndx.EntSize = 4;
  // The section runs parallel to the symbol table with four bytes per symbol, so offset 4 belongs
  // to symbol 1 and offset 8 to symbol 2. 77777 does not fit the symbol's own 16-bit field, which
  // is why this section is needed.
  B.Put(&Shndx.Data, 4, 77777, 4);
  B.Put(&Shndx.Data, 8, 0, 4);
  B.AddSection(Shndx);
  ELF_FILE* pFile = ELFP_Open(TB_WriteTemp(B.Build(), "shndx").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  EXPECT_GE(pFile->SymtabShndxIndex, 0);
  // The value is returned as stored; it is not checked against the number of sections, which is
  // far smaller here.
  EXPECT_EQ(ELFP_GetElfSymSectionIndex(pFile, 1), 77777);
  // This symbol holds its section number itself, so the 0 in the index section is not used.
  EXPECT_EQ(ELFP_GetElfSymSectionIndex(pFile, 2), 1);
  EXPECT_EQ(ELFP_GetElfSymSectionIndex(pFile, 3), -1);
  ELFP_Close(pFile);
  pFile = ELFP_Open(TB_WriteTemp(WithoutShndx, "noshndx").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  // SHN_XINDEX without an index section cannot be resolved and gives -1, not the reserved number
  // itself.
  EXPECT_EQ(ELFP_GetElfSymSectionIndex(pFile, 1), -1);
}

TEST_F(ElfpSymTest, FileSymbolsNameTheSourceOfLocalSymbols) {
  ELF_FILE* pFile = ELFP_Open(HostFixture("c_dwarf4").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  U32 Num = ELFP_GetNumElfSyms(pFile);
  std::vector<U32> Files;
  for (U32 i = 0; i < Num; ++i) {
    if (ELFP_GetElfSymType(pFile, i) != STT_FILE) continue;
    Files.push_back(i);
    EXPECT_EQ(ELFP_GetElfSymRecord(pFile, i)->st_value, i) << "a file symbol's value is its index";
  }
  ASSERT_EQ(pFile->NumFileSyms, Files.size());
  ASSERT_GE(Files.size(), 3u);
  // Every local symbol after a file symbol belongs to it.
  for (U32 i = 0; i < Num; ++i) {
    I64 Pos = _ELFP_FindFileSymPos(pFile, i);
    // Symbols ahead of the first file symbol belong to no file.
    if (i < Files[0]) {
      EXPECT_EQ(Pos, -1);
      continue;
    }
    ASSERT_GE(Pos, 0);
    // papFileSyms points into paSyms, so the difference of the two pointers is the file symbol's
    // table index.
    U32 File = (U32)(pFile->papFileSyms[Pos] - pFile->paSyms);
    EXPECT_LE(File, i);
    // Together with the line above this pins the result to the nearest file symbol: it is at or
    // before i, and the next one, if there is one, comes after i.
    EXPECT_TRUE(Pos + 1 == (I64)Files.size() || Files[Pos + 1] > i);
  }
  // The static helper of util.c follows the file symbol "util.c".
  I64 UtilHelper = -1;
  // The loop goes on after a match, so if the name occurs more than once the last one is used.
  for (U32 i = 0; i < Num; ++i) {
    const char* s = ELFP_GetElfSymName(pFile, i);
    if (s && strcmp(s, "helper") == 0) UtilHelper = i;
  }
  ASSERT_GE(UtilHelper, 0);
  I64 Pos = _ELFP_FindFileSymPos(pFile, (U64)UtilHelper);
  EXPECT_STREQ(ELFP_GetElfSymName(pFile, (U32)(pFile->papFileSyms[Pos] - pFile->paSyms)), "util.c");
}

TEST_F(ElfpSymTest, SymbolHandles) {
  ELF_FILE* a = ELFP_Open(HostFixture("c_dwarf4").c_str(), false);
  ELF_FILE* b = ELFP_Open(FirmwareFixture("thumb_le_dw4.elf").c_str(), false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  U64 h = ELFP_GetElfSymHandle(b, 5);
  // The top 12 bits of a handle are a fixed mark. Bit 51 tells a symbol from a DIE, bits 49 and 50
  // number the file, here 1 for the second one opened, and the low 32 bits hold the symbol index.
  EXPECT_EQ(h >> 52, 0xB23u);
  EXPECT_NE(h & (1ull << 51), 0u);
  EXPECT_EQ((h >> 49) & 3, 1u);
  EXPECT_EQ(ELFP_GetElfSymIndex(h), 5);
  EXPECT_EQ(ELFP_GetSymFileClass(h), ELFCLASS32);
  EXPECT_EQ(ELFP_GetSymFileClass(ELFP_GetElfSymHandle(a, 5)), ELFCLASS64);
  // An index outside the table gives handle 0, which lacks the mark.
  EXPECT_EQ(ELFP_GetElfSymHandle(b, ELFP_GetNumElfSyms(b)), 0u);
  EXPECT_EQ(ELFP_GetElfSymIndex(h & ~(1ull << 51)), -1) << "a DIE handle";
  // Setting bit 50 turns file number 1 into 3, and no such file is open.
  EXPECT_EQ(ELFP_GetElfSymIndex(h | (1ull << 50)), -1);
  // Bit 60 belongs to the mark, which changes from 0xB23 to 0xA23.
  EXPECT_EQ(ELFP_GetElfSymIndex(h ^ (1ull << 60)), -1);
  // The mark and file are right here, but the index is far outside the table.
  EXPECT_EQ(ELFP_GetElfSymIndex((h & ~0xFFFFFFFFull) | 0xFFFFFFFFull), -1);
  ELFP_Close(b);
  // A handle carries no pointer, only numbers that are looked up on each use, so after the close
  // it gives -1, and 0 for the class.
  EXPECT_EQ(ELFP_GetElfSymIndex(h), -1);
  EXPECT_EQ(ELFP_GetSymFileClass(h), 0);
}

TEST_F(ElfpSymTest, LargestSymbolSizeOfAKind) {
  ELF_FILE* pFile = OpenWithSyms({{"a", 0x1000, 0x30, STT_FUNC, STB_GLOBAL, CODE},
                                  {"b", 0x1040, 0x50, STT_FUNC, STB_GLOBAL, CODE},
                                  {"v", 0x2000, 0x8, STT_OBJECT, STB_GLOBAL, DATA}});
  ASSERT_NE(pFile, nullptr);
  // The function takes no file argument, so its answer depends on what is open. It gives the
  // largest size of the type, 0x50 out of 0x30 and 0x50, and 0 when there is no symbol of that
  // type or the file has been closed.
  EXPECT_EQ(ELFP_GetMaxElfSymSize(STT_FUNC), 0x50u);
  EXPECT_EQ(ELFP_GetMaxElfSymSize(STT_OBJECT), 0x8u);
  EXPECT_EQ(ELFP_GetMaxElfSymSize(STT_TLS), 0u);
  ELFP_Close(pFile);
  EXPECT_EQ(ELFP_GetMaxElfSymSize(STT_FUNC), 0u);
}

// The last part of the path must start with '<' and end with '>'. A directory in front is allowed,
// but a missing '<' or an ending after the '>' rules the name out, and so does null.
TEST(ElfpHelpers, BuiltinFileNames) {
  EXPECT_TRUE(ELFP_IsBuiltinFileName("/src/<built-in>"));
  EXPECT_TRUE(ELFP_IsBuiltinFileName("<stdin>"));
  EXPECT_FALSE(ELFP_IsBuiltinFileName("stdin"));
  EXPECT_FALSE(ELFP_IsBuiltinFileName("in>"));
  EXPECT_FALSE(ELFP_IsBuiltinFileName("<built-in>.c"));
  EXPECT_FALSE(ELFP_IsBuiltinFileName(nullptr));
}
