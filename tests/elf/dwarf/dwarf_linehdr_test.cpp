// Line table headers: fields, the directory and file tables of versions 2 to 4 and 5, full
// file paths, and headers that do not fit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_line.h"
#include "line_builder.h"
#include "line_test_util.h"

namespace {

// Builds single line table units in memory with CLineBuilder, parses them and compares the table,
// or the error code and step, with what is expected. Tests that need only a unit and a compilation
// directory go through ParseBuilt, which hands the table to a LINEINFO_PTR. Tests that change
// section sizes, the string resolver or the unit's offset build the bytes and the DWARF_LINE_SRC
// themselves and call _dwarf_lineno_parse, so they also release the table by hand. The error tests
// start from a builder that parses and spoil one thing just before the build. Each test makes its
// own builder, so their order does not matter.
typedef CLineBuilder::VALUE VALUE;

VALUE Text(const char* s) {
  VALUE v;
  v.Text = s;
  return v;
}

VALUE Num(U64 n) {
  VALUE v;
  v.Num = n;
  return v;
}

// A version 5 unit as GCC writes it: directories and file paths in ".debug_line_str", file
// entries with a ULEB128 directory index; directory 0 is the compilation directory.
CLineBuilder Version5(const char* sCompDir) {
  CLineBuilder B(5);
  B.DirFormat = {{DW_LNCT_path, DW_FORM_line_strp}};
  // Directories count from 0 here: 0 is sCompDir, 1 is "src", 2 is "/usr/include". The indexes in
  // the tests' file entries rely on this order.
  B.DirEntries = {{Text(sCompDir)}, {Text("src")}, {Text("/usr/include")}};
  // The values of a file entry are matched to these pairs by position, so a test that replaces
  // FileFormat must also supply its entries in the new order.
  B.FileFormat = {{DW_LNCT_path, DW_FORM_line_strp}, {DW_LNCT_directory_index, DW_FORM_udata}};
  return B;
}

// Stands in for the lookup of indexed strings. The texts are static, so a name taken from here
// stays valid after the call.
I32 _StrxOk(void*, U64 Index, const char** psText) {
  static const char* const s_asTexts[] = {"zero.c", "one.c", "two.c"};
  // The parser passes this code on as its own result; *psText is left untouched.
  if (Index >= 3) return 28;
  *psText = s_asTexts[Index];
  return 0;
}

} // namespace

TEST(DwarfLineHeader, PathIsRelative) {
  struct CASE {
    const char* sPath;
    I32 Relative;
  };
  // One letter or underscore before a colon makes a drive, also after leading spaces, so "_:x" and
  // "  D:\\lib" are not relative. In "ab:c" two characters precede the colon, so it is an ordinary
  // relative name. Empty and null paths also give 0, which means that 0 alone does not prove a
  // path absolute.
  const CASE aCases[] = {
      {"main.c", 1},       {"src/main.c", 1},  {"./main.c", 1}, {"../inc/a.h", 1}, {".hidden", 1},
      {"/usr/include", 0}, {"\\server\\x", 0}, {"C:\\work", 0}, {"c:/work", 0},    {"_:x", 0},
      {"  D:\\lib", 0},    {"ab:c", 1},        {" x y:z", 1},   {"", 0},           {nullptr, 0},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sPath ? c.sPath : "(none)");
    I32 Len = c.sPath ? (I32)strlen(c.sPath) : 0;
    EXPECT_EQ(_dwarf_path_is_relative(c.sPath, Len), c.Relative);
  }
}

TEST(DwarfLineHeader, FullPathsOfVersion2To4Entries) {
  struct CASE {
    const char* sCompDir; // null: no DW_AT_comp_dir
    const char* sDir;     // include directory 1
    const char* sName;
    U64 DirIndex;
    const char* sFullPath; // "" for none
  };
  // Parts are joined with '/', even behind a Windows directory. A relative directory goes behind
  // the compilation directory, while an absolute one replaces it. A name that is absolute already
  // gets no full path of its own. Index 0 means the compilation directory, so the last case, which
  // has none, has nothing to put in front of the name.
  const CASE aCases[] = {
      {"C:\\work", "src", "main.c", 1, "C:\\work/src/main.c"},
      {"C:\\work", "D:\\lib", "main.c", 1, "D:\\lib/main.c"},
      {"C:\\work", "src", "C:\\abs\\main.c", 1, ""},
      {"/home/u", "src", "./gen/x.c", 0, "/home/u/./gen/x.c"},
      {"/work", "/usr/include", "stdio.h", 1, "/usr/include/stdio.h"},
      {nullptr, "src", "main.c", 1, "src/main.c"},
      {nullptr, "src", "main.c", 0, ""},
  };
  for (U16 Version : {2, 4}) {
    for (const CASE& c : aCases) {
      SCOPED_TRACE(std::string(c.sName) + " version " + std::to_string(Version));
      CLineBuilder B(Version);
      B.AddDir(c.sDir);
      B.AddFile(c.sName, c.DirIndex, 1234, 56);
      LINEINFO_PTR pInfo;
      ASSERT_EQ(ParseBuilt(B, &pInfo, c.sCompDir), 0);
      ASSERT_EQ(pInfo->DirCount, 1u);
      // In versions 2 to 4 the compilation directory has no entry in the table, so directory index
      // 1 is element 0 of the array.
      EXPECT_STREQ(pInfo->pasDirNames[0], c.sDir);
      EXPECT_EQ(pInfo->paDirNameLengths[0], strlen(c.sDir));
      EXPECT_EQ(Files(pInfo.get()),
                (std::vector<TEST_FILE>{{c.sName, c.sFullPath, c.DirIndex, 1234, 56}}));
    }
  }
}

TEST(DwarfLineHeader, HeaderFieldsInBothFormatsAndByteOrders) {
  for (bool BigEndian : {false, true}) {
    for (bool Dwarf64 : {false, true}) {
      SCOPED_TRACE(std::to_string(BigEndian) + std::to_string(Dwarf64));
      CLineBuilder B(4, BigEndian, Dwarf64);
      B.MinInstLength = 2;
      B.MaxOpsPerInst = 1;
      B.DefaultIsStmt = 0;
      B.LineBase = -3;
      B.LineRange = 12;
      B.AddFile("a.c", 0);
      // The operand of fixed_advance_pc is not multiplied by MinInstLength: the row below must be
      // at 0x1234, not at 0x2468. Its two different bytes also show a wrong byte order, which
      // would give 0x3412.
      B.FixedAdvancePc(0x1234).Standard(DW_LNS_copy);
      LINEINFO_PTR pInfo;
      ASSERT_EQ(ParseBuilt(B, &pInfo), 0);
      std::vector<U8> Unit = B.Build();
      // The unit length does not count its own field, which takes 4 bytes in 32-bit DWARF and 12
      // in 64-bit DWARF (a 4-byte escape and an 8-byte length).
      EXPECT_EQ(pInfo->UnitLength, Unit.size() - (Dwarf64 ? 12 : 4));
      EXPECT_EQ(pInfo->Version, 4);
      EXPECT_EQ(pInfo->MinInstLength, 2);
      EXPECT_EQ(pInfo->DefaultIsStmt, 0);
      EXPECT_EQ(pInfo->LineBase, -3);
      EXPECT_EQ(pInfo->LineRange, 12);
      EXPECT_EQ(pInfo->OpcodeBase, 13);
      // The array is indexed by the opcode itself, not from the first opcode: element 9 is
      // fixed_advance_pc with its one operand, whereas counting from 0 would find
      // set_prologue_end, which has none.
      EXPECT_EQ(pInfo->paStdOpcodeLengths[2], 1);
      EXPECT_EQ(pInfo->paStdOpcodeLengths[9], 1);
      ASSERT_EQ(pInfo->RowCount, 1u);
      EXPECT_EQ(dwarf_line_addr(pInfo->pFirstRow), 0x1234u);
      EXPECT_EQ(pInfo->pFirstRow->IsStmt, 0u);
    }
  }
}

TEST(DwarfLineHeader, Version5TablesAndFullPaths) {
  CLineBuilder B = Version5("/work");
  B.FileEntries = {{Text("a.c"), Num(0)}, {Text("b.c"), Num(1)}, {Text("stdio.h"), Num(2)}};
  // Directory 0 is used as it stands, "src" goes behind it, and the absolute "/usr/include" takes
  // no prefix.
  const std::vector<TEST_FILE> WithCompDir = {{"a.c", "/work/a.c", 0, 0, 0},
                                              {"b.c", "/work/src/b.c", 1, 0, 0},
                                              {"stdio.h", "/usr/include/stdio.h", 2, 0, 0}};
  LINEINFO_PTR pInfo;
  ASSERT_EQ(ParseBuilt(B, &pInfo, "/work"), 0);
  ASSERT_EQ(pInfo->DirCount, 3u);
  EXPECT_STREQ(pInfo->pasDirNames[0], "/work");
  EXPECT_EQ(pInfo->paDirNameLengths[2], strlen("/usr/include"));
  EXPECT_EQ(pInfo->FileFormatCount, 2);
  EXPECT_EQ(pInfo->paFileFormatForms[1], (U64)DW_FORM_udata);
  EXPECT_EQ(Files(pInfo.get()), WithCompDir);

  // Without DW_AT_comp_dir directory 0 is not put in front of relative directories.
  ASSERT_EQ(ParseBuilt(B, &pInfo), 0);
  EXPECT_EQ(Files(pInfo.get())[1].FullPath, "src/b.c");

  // A relative compilation directory (a prefix-mapped build) is not joined twice.
  CLineBuilder Rel = Version5(".");
  Rel.FileEntries = {{Text("a.c"), Num(0)}, {Text("b.c"), Num(1)}};
  ASSERT_EQ(ParseBuilt(Rel, &pInfo, "."), 0);
  // Directory 0 is "." and thus relative itself; treated like the other relative directories it
  // would give "././a.c".
  EXPECT_EQ(Files(pInfo.get())[0].FullPath, "./a.c");
  EXPECT_EQ(Files(pInfo.get())[1].FullPath, "./src/b.c");
}

TEST(DwarfLineHeader, Version5EntryForms) {
  CLineBuilder B = Version5("/w");
  // The 16-byte MD5 and the block of an unknown content type must be stepped over by their exact
  // sizes, or the last size would be read from the wrong place. DW_LNCT_size comes twice, and the
  // later value counts: 9, not 4000.
  B.FileFormat = {{DW_LNCT_path, DW_FORM_string},     {DW_LNCT_directory_index, DW_FORM_data2},
                  {DW_LNCT_timestamp, DW_FORM_data4}, {DW_LNCT_size, DW_FORM_udata},
                  {DW_LNCT_MD5, DW_FORM_data16},      {0x2001, DW_FORM_block},
                  {DW_LNCT_size, DW_FORM_data1}};
  B.FileEntries = {{Text("in.c"), Num(2), Num(0x5F000000), Num(4000), Num(7), Num(3), Num(9)}};
  LINEINFO_PTR pInfo;
  ASSERT_EQ(ParseBuilt(B, &pInfo, "/w"), 0);
  EXPECT_EQ(Files(pInfo.get()),
            (std::vector<TEST_FILE>{{"in.c", "/usr/include/in.c", 2, 0x5F000000, 9}}));

  // A directory index in DW_FORM_data2 keeps its full value.
  CLineBuilder Many(5);
  Many.DirFormat = {{DW_LNCT_path, DW_FORM_string}};
  // 301 directories make 300 the last valid index. Cut to one byte it would be 44, which is also
  // valid, so only the comparison of the index can show the loss.
  for (int i = 0; i <= 300; ++i)
    Many.DirEntries.push_back({Text("d")});
  Many.FileFormat = {{DW_LNCT_path, DW_FORM_string}, {DW_LNCT_directory_index, DW_FORM_data2}};
  Many.FileEntries = {{Text("x.c"), Num(300)}};
  ASSERT_EQ(ParseBuilt(Many, &pInfo), 0);
  EXPECT_EQ(pInfo->pFirstFile->DirIndex, 300u);

  // Values in forms their content type does not keep are read past; an entry without a path
  // keeps an empty name, so that later entries keep their numbers.
  CLineBuilder Odd = Version5("/w");
  // Both values are 4-byte numbers. The indexes 1 and 2 would be valid directories, yet the
  // entries must keep index 0, because this form is not taken for a directory index.
  Odd.FileFormat = {{DW_LNCT_path, DW_FORM_data4}, {DW_LNCT_directory_index, DW_FORM_data4}};
  Odd.FileEntries = {{Num(1), Num(1)}, {Num(2), Num(2)}};
  ASSERT_EQ(ParseBuilt(Odd, &pInfo, "/w"), 0);
  EXPECT_EQ(Files(pInfo.get()), (std::vector<TEST_FILE>{{"", "", 0, 0, 0}, {"", "", 0, 0, 0}}));
}

TEST(DwarfLineHeader, Version5PathStringForms) {
  CLineBuilder B = Version5("/w");
  B.FileFormat = {{DW_LNCT_path, DW_FORM_strp},
                  {DW_LNCT_path, DW_FORM_strx},
                  {DW_LNCT_path, DW_FORM_strx1},
                  {DW_LNCT_directory_index, DW_FORM_udata}};
  // The three paths are "p.c", then "one.c" and "two.c" from _StrxOk by index 1 and 2.
  B.FileEntries = {{Text("p.c"), Num(1), Num(2), Num(0)}};
  std::vector<U8> Unit = B.Build();
  DWARF_LINE_SRC Src = B.Src(Unit);
  Src.pfStrx = _StrxOk;
  DWARF_LINEINFO* p = nullptr;
  I32 Step = 0;
  // The last path wins; each is looked up through its own section or the resolver.
  ASSERT_EQ(_dwarf_lineno_parse(&Src, 0, &p, &Step), 0);
  EXPECT_STREQ(p->pFirstFile->sName, "two.c");
  _dwarf_lineno_release(p);

  B.FileFormat = {{DW_LNCT_path, DW_FORM_strp}, {DW_LNCT_directory_index, DW_FORM_udata}};
  Unit = B.Build();
  Src = B.Src(Unit);
  ASSERT_EQ(_dwarf_lineno_parse(&Src, 0, &p, &Step), 0);
  EXPECT_STREQ(p->pFirstFile->sName, "p.c");
  _dwarf_lineno_release(p);

  // Texts that cannot be looked up give code 28.
  struct CASE {
    const char* sWhat;
    U64 Form;
    U64 Value;
  };
  const CASE aCases[] = {
      {"strx without a resolver", DW_FORM_strx, 0},
      {"strx the resolver does not know", DW_FORM_strx1, 5},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    B.FileFormat = {{DW_LNCT_path, c.Form}, {DW_LNCT_directory_index, DW_FORM_udata}};
    B.FileEntries = {{Num(c.Value), Num(0)}};
    Unit = B.Build();
    Src = B.Src(Unit);
    // The first case fails for want of a resolver; in the second, index 5 is past the three texts
    // of _StrxOk.
    Src.pfStrx = c.Form == DW_FORM_strx ? nullptr : _StrxOk;
    EXPECT_EQ(_dwarf_lineno_parse(&Src, 0, &p, &Step), 28);
    // A failed parse leaves null in the output, so there is nothing to release here.
    EXPECT_EQ(p, nullptr);
  }
  // A ".debug_line_str" text that does not end inside the section, or lies past it.
  B.FileFormat = {{DW_LNCT_path, DW_FORM_line_strp}, {DW_LNCT_directory_index, DW_FORM_udata}};
  B.FileEntries = {{Text("far.c"), Num(0)}};
  Unit = B.Build();
  Src = B.Src(Unit);
  // "far.c" is the last text in the section and takes 6 bytes with its NUL, so this is the offset
  // where it starts.
  U64 FarOffset = B.LineStr().size() - sizeof("far.c");
  // The first size leaves only "fa" without a NUL; the second ends the section exactly where the
  // text would start.
  for (U64 Size : {FarOffset + 2, FarOffset}) {
    Src.LineStrSize = Size;
    EXPECT_EQ(_dwarf_lineno_parse(&Src, 0, &p, &Step), 28);
    EXPECT_EQ(p, nullptr);
  }
}

TEST(DwarfLineHeader, HeadersThatDoNotFitGiveTheirCode) {
  struct CASE {
    const char* sWhat;
    void (*pfSpoil)(CLineBuilder* pB);
    I32 Code;
    I32 Step;
  };
  // The tables must end exactly where the header length says, so one byte less or more is an error
  // found while reading them. A length past the unit is already caught in the header step. So is
  // line range 0, by which special opcodes would divide. With one include directory, indexes 0 and
  // 1 are valid and 2 is not.
  const CASE aCases[] = {
      {"header length short of the file table", [](CLineBuilder* p) { p->HeaderLengthDelta = -1; },
       12, DWARF_LINE_STEP_TABLES},
      {"header length past the file table", [](CLineBuilder* p) { p->HeaderLengthDelta = 1; }, 12,
       DWARF_LINE_STEP_TABLES},
      {"header length past the unit", [](CLineBuilder* p) { p->HeaderLengthDelta = 1000; }, 12,
       DWARF_LINE_STEP_HEADER},
      {"line range 0", [](CLineBuilder* p) { p->LineRange = 0; }, 12, DWARF_LINE_STEP_HEADER},
      {"directory index past the directories", [](CLineBuilder* p) { p->AddFile("x.c", 2); }, 14,
       DWARF_LINE_STEP_TABLES},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    CLineBuilder B(4);
    B.AddDir("src");
    B.AddFile("a.c", 1);
    B.Standard(DW_LNS_copy);
    c.pfSpoil(&B);
    LINEINFO_PTR pInfo;
    I32 Step = 0;
    EXPECT_EQ(ParseBuilt(B, &pInfo, nullptr, &Step), c.Code);
    EXPECT_EQ(pInfo, nullptr);
    EXPECT_EQ(Step, c.Step);
  }
}

TEST(DwarfLineHeader, Version5TablesThatDoNotFitGiveTheirCode) {
  struct CASE {
    const char* sWhat;
    void (*pfSpoil)(CLineBuilder* pB);
    I32 Code;
  };
  // Version 5 indexes count from 0, so with three directories 2 is the last valid one and 3
  // already fails. In versions 2 to 4 an index equal to the count is still valid.
  const CASE aCases[] = {
      {"directory index equal to the directory count",
       [](CLineBuilder* p) {
         p->FileEntries = {{Text("a.c"), Num(3)}};
       },
       14},
      {"a form of unknown size",
       [](CLineBuilder* p) {
         // A value whose form has no known size cannot be stepped over, so the parse must stop
         // even though the content type itself would be ignored.
         p->FileFormat.push_back({0x2001, 0x7F});
       },
       12},
      {"more directories than header bytes",
       [](CLineBuilder* p) {
         p->DirEntries.resize(200, {Text("")});
         // Without a format each of the 200 entries takes no bytes, so reading them would never
         // run out of data. The count itself has to be held against the bytes left in the header.
         p->DirFormat.clear();
       },
       12},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    CLineBuilder B = Version5("/w");
    B.FileEntries = {{Text("a.c"), Num(0)}};
    c.pfSpoil(&B);
    LINEINFO_PTR pInfo;
    EXPECT_EQ(ParseBuilt(B, &pInfo, "/w"), c.Code);
    EXPECT_EQ(pInfo, nullptr);
  }
}

TEST(DwarfLineHeader, UnitsThatDoNotFitTheSection) {
  CLineBuilder B(4);
  B.AddFile("a.c", 0);
  B.Standard(DW_LNS_copy);
  std::vector<U8> Unit = B.Build();
  DWARF_LINE_SRC Src = B.Src(Unit);
  DWARF_LINEINFO* p = nullptr;
  I32 Step = 0;
  // An empty section, one too short for the 4-byte unit length, and one that cuts off the unit's
  // last byte.
  for (U64 Size : {(U64)0, (U64)3, (U64)Unit.size() - 1}) {
    SCOPED_TRACE(Size);
    Src.LineSize = Size;
    EXPECT_EQ(_dwarf_lineno_parse(&Src, 0, &p, &Step), 12);
    EXPECT_EQ(p, nullptr);
  }
  Src.LineSize = Unit.size();
  EXPECT_EQ(_dwarf_lineno_parse(&Src, Unit.size(), &p, &Step), 12);
  // An offset this large wraps when a size is added to it (~0 + 4 gives 3), so a bounds check must
  // not rely on that sum.
  EXPECT_EQ(_dwarf_lineno_parse(&Src, ~0ull, &p, &Step), 12);
}
