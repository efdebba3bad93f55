// Line rows, unit source files, compilation directories and producers beside llvm-dwarfdump,
// and the macro definitions beside readelf, on the host and ARM fixtures.

#include <map>
#include <sstream>

#include "core/coreif.h"
#include "dwarf/dwarf_builder.h"
#include "dwarf/line_builder.h"
#include "elf/dwarf/dwarf_codes.h"
#include "elf/dwarf/dwarf_macro.h"
#include "elf/elfp_priv.h"
#include "elfp_test_util.h"

namespace {

// One row of llvm-dwarfdump --debug-line (end-of-sequence rows left out: they make no row, they
// mark the row before them).
struct LL_ROW {
  U64 Addr;
  U32 Line;
  U32 Column;
  U32 File;
  bool IsStmt;
  bool BasicBlock;
  bool EndSeq = false; // the last row of its sequence
  U64 SeqEnd = ~0ull;  // the end-of-sequence row's address; ~0 where the table does not show it
};

// One line table of llvm-dwarfdump --debug-line.
struct LL_TABLE {
  std::map<U32, std::string> Files; // file index -> name
  U32 NumFiles = 0;
  std::string Dir0; // include_directories[0]
  std::vector<LL_ROW> Rows;
};

std::string _Quoted(const std::string& Line) {
  size_t a = Line.find('"'), b = Line.rfind('"');
  return a != std::string::npos && b > a ? Line.substr(a + 1, b - a - 1) : std::string();
}

std::vector<LL_TABLE> ReadLineTables(const std::string& Path) {
  std::istringstream In(TEST_RunTool("llvm-dwarfdump-14 --debug-line '" + Path + "'"));
  std::vector<LL_TABLE> Tables;
  std::string Line;
  I64 File = -1;
  bool SeqRows = false; // the sequence in progress has rows
  // The last row of a sequence: before an end-of-sequence row, before an address that goes
  // back (a DW_LNE_set_address to dropped code) and at the end of the table.
  auto EndSeq = [&](U64 End) {
    if (SeqRows) Tables.back().Rows.back().EndSeq = true;
    if (SeqRows) Tables.back().Rows.back().SeqEnd = End;
    SeqRows = false;
  };
  while (std::getline(In, Line)) {
    if (Line.rfind("debug_line[", 0) == 0) {
      if (!Tables.empty()) EndSeq(~0ull);
      Tables.emplace_back();
    } else if (Tables.empty()) {
      continue;
    } else if (Line.rfind("include_directories[  0]", 0) == 0) {
      Tables.back().Dir0 = _Quoted(Line);
    } else if (Line.rfind("file_names[", 0) == 0) {
      File = std::stoll(Line.substr(11));
      ++Tables.back().NumFiles;
    } else if (File >= 0 && Line.find(" name: ") != std::string::npos) {
      Tables.back().Files[(U32)File] = _Quoted(Line);
      File = -1;
    } else if (Line.rfind("0x", 0) == 0) {
      std::istringstream w(Line);
      std::string Addr;
      U32 l, c, f;
      w >> Addr >> l >> c >> f;
      const U64 a = std::stoull(Addr, nullptr, 16);
      if (Line.find("end_sequence") != std::string::npos) {
        EndSeq(a);
        continue;
      }
      if (SeqRows && a < Tables.back().Rows.back().Addr) EndSeq(~0ull);
      Tables.back().Rows.push_back({a, l, c, f, Line.find("is_stmt") != std::string::npos,
                                    Line.find("basic_block") != std::string::npos});
      SeqRows = true;
    }
  }
  if (!Tables.empty()) EndSeq(~0ull);
  return Tables;
}

// Header offsets and attributes of the compile units by llvm-dwarfdump --debug-info.
struct LL_UNIT {
  U64 Offset;
  std::string Producer; // DW_AT_producer
  std::string CompDir;  // DW_AT_comp_dir
};

std::vector<LL_UNIT> ReadUnits(const std::string& Path) {
  std::istringstream In(TEST_RunTool("llvm-dwarfdump-14 --debug-info '" + Path + "'"));
  std::vector<LL_UNIT> Units;
  std::string Line;
  bool InUnitDie = false;
  while (std::getline(In, Line)) {
    if (Line.find(": Compile Unit: ") != std::string::npos) {
      Units.push_back({std::stoull(Line, nullptr, 16), "", ""});
    } else if (Line.find("DW_TAG_") != std::string::npos) {
      InUnitDie = Line.find("DW_TAG_compile_unit") != std::string::npos;
    } else if (InUnitDie && Line.find("DW_AT_producer") != std::string::npos) {
      Units.back().Producer = _Quoted(Line);
    } else if (InUnitDie && Line.find("DW_AT_comp_dir") != std::string::npos) {
      Units.back().CompDir = _Quoted(Line);
    }
  }
  return Units;
}

struct FILE_CASE {
  const char* sName; // fixture
  bool Arm;          // an ARM firmware fixture
};

const FILE_CASE _aLineCases[] = {
    {"c_dwarf2", false},
    {"c_dwarf3", false},
    {"c_dwarf4", false},
    {"c_dwarf5", false},
    {"c_o2", false},
    {"cpp_prog", false},
    {"c_dwarf64", false},
    {"thumb_le_dw4.elf", true},
    {"thumb_be_dw4.elf", true},
    {"thumb_le_dw5.elf", true},
};

std::string _Path(const FILE_CASE& c) {
  return c.Arm ? FirmwareFixture(c.sName) : HostFixture(c.sName);
}

class ElfpLinesTest : public CElfpTest {
protected:
  ELF_FILE* Open(const std::string& Path, bool Arm) {
    Core::InstAlignment = Arm ? 2 : 1;
    ELF_FILE* pFile = ELFP_Open(Path.c_str(), true);
    TakeMsgs(); // the loader's own findings are not under test here
    ELFP_SetProgramFileFunc([] { return ELFP_GetCurFile(); });
    return pFile;
  }
  // A program of one unit "a.c" whose line table is L's.
  ELF_FILE* OpenOneUnit(const char* sName, CLineBuilder& L) {
    CDwarfBuilder B;
    B.BeginAbbrevTable();
    B.Abbrev(1, DW_TAG_compile_unit, false,
             {{DW_AT_name, DW_FORM_string}, {DW_AT_stmt_list, DW_FORM_sec_offset}});
    B.EndAbbrevTable();
    B.BeginUnit(4, 8, 0);
    B.Uleb(1).Text("a.c").Fixed(0, 4);
    B.EndUnit();
    return Open(B.WriteElf(sName, {{".debug_line", L.Build()}}), false);
  }
};

bool _EndsWith(const std::string& s, const std::string& End) {
  return s.size() >= End.size() && s.compare(s.size() - End.size(), End.size(), End) == 0;
}

// Every row, in unit order and program order: address, line, column, statement and basic-block
// flags, a file key of the unit's offset plus the file index, and the path of the file entry.
void CheckRows(const ELF_FILE* pFile, const std::vector<LL_TABLE>& Tables,
               const std::vector<LL_UNIT>& Units) {
  U32 Index = 0;
  for (size_t t = 0; t < Tables.size(); ++t) {
    std::map<U32, std::string> Files = Tables[t].Files;
    for (const LL_ROW& r : Tables[t].Rows) {
      SCOPED_TRACE(r.Addr);
      ELF_LINE_ROW Row = {};
      Row.Flags = 0x80; // a caller's own bit stays
      ASSERT_EQ(ELFP_GetLineSrcFile(pFile, Index++, &Row), 0);
      EXPECT_EQ(Row.Addr, r.Addr);
      EXPECT_EQ(Row.Line, r.Line);
      EXPECT_EQ(Row.Column, r.Column);
      EXPECT_EQ(Row.Flags, 0x80u | (r.IsStmt ? (U32)ELF_LINE_FLAG_IS_STMT : 0u) |
                               (r.BasicBlock ? (U32)ELF_LINE_FLAG_BASIC_BLOCK : 0u) |
                               (r.EndSeq ? (U32)ELF_LINE_FLAG_END_SEQUENCE : 0u));
      if (r.SeqEnd != ~0ull || !r.EndSeq) {
        EXPECT_EQ(Row.SeqEnd, r.EndSeq ? r.SeqEnd : 0u);
      }
      EXPECT_EQ(Row.FileKey, (U32)(Units[t].Offset + r.File));
      EXPECT_TRUE(_EndsWith(Row.sFilePath, "/" + Files[r.File]) || Row.sFilePath == Files[r.File])
          << Row.sFilePath;
    }
  }
  EXPECT_EQ(ELFP_GetNumSrcLines(), Index);
  ELF_LINE_ROW Row = {};
  EXPECT_EQ(ELFP_GetLineSrcFile(pFile, Index, &Row), -1);
  EXPECT_EQ(ELFP_GetLineSrcFile(pFile, 0, nullptr), -1);
  // Read in stretches (across blocks and tables), the rows are those read one by one; the last
  // stretch is cut at the row count.
  for (U32 Stretch : {1u, 7u, 256u, 1000u}) {
    SCOPED_TRACE(Stretch);
    std::vector<ELF_LINE_ROW> Rows(Stretch);
    for (U32 First = 0; First < Index; First += Stretch) {
      const U32 Got = ELFP_GetLineRows(pFile, First, Rows.data(), Stretch);
      ASSERT_EQ(Got, std::min(Stretch, Index - First));
      for (U32 k = 0; k < Got; ++k) {
        ELF_LINE_ROW One = {};
        ASSERT_EQ(ELFP_GetLineSrcFile(pFile, First + k, &One), 0);
        const ELF_LINE_ROW& r = Rows[k];
        EXPECT_TRUE(r.Addr == One.Addr && r.Line == One.Line && r.Column == One.Column &&
                    r.Flags == One.Flags && r.FileKey == One.FileKey && r.SeqEnd == One.SeqEnd &&
                    std::string(r.sFilePath) == One.sFilePath)
            << First + k;
      }
    }
  }
  EXPECT_EQ(ELFP_GetLineRows(pFile, Index, &Row, 1), 0u);
  EXPECT_EQ(ELFP_GetLineRows(pFile, 0, nullptr, 1), 0u);
}

// Source files, compilation directory and producer of each unit.
void CheckUnits(ELF_FILE* pFile, const std::vector<LL_TABLE>& Tables,
                const std::vector<LL_UNIT>& Units) {
  ASSERT_EQ(ELFP_GetNumCompileUnits(pFile), Units.size());
  EXPECT_STREQ(ELFP_GetProducer(pFile), Units[0].Producer.c_str());
  for (I32 u = 0; u < (I32)Units.size(); ++u) {
    SCOPED_TRACE(u);
    std::map<U32, std::string> Files = Tables[u].Files;
    EXPECT_STREQ(ELFP_GetCompileUnitDir(pFile, u), Units[u].CompDir.c_str());
    if (!Tables[u].Dir0.empty() && Files.count(0) != 0) { // version 5
      EXPECT_EQ(Tables[u].Dir0, ELFP_GetCompileUnitDir(pFile, u));
    }
    U32 n = ELFP_GetNumUnitSrcFiles(pFile, u);
    EXPECT_EQ(n, Tables[u].NumFiles);
    U32 First = Files.count(0) != 0 ? 0 : 1;
    for (U32 i = 0; i < n; ++i) {
      std::string Ours = ELFP_GetUnitSrcFile(pFile, u, i);
      EXPECT_TRUE(Ours == Files[i + First] || _EndsWith(Ours, "/" + Files[i + First])) << Ours;
    }
    EXPECT_EQ(ELFP_GetUnitSrcFile(pFile, u, n), nullptr);
  }
  EXPECT_STREQ(ELFP_GetCompileUnitDir(pFile, -1), "");
  EXPECT_STREQ(ELFP_GetCompileUnitDir(pFile, (I32)Units.size()), "");
  EXPECT_EQ(ELFP_GetNumUnitSrcFiles(pFile, (I32)Units.size()), 0u);
}

TEST_F(ElfpLinesTest, RowsFilesAndProducerMatchLlvmDwarfdump) {
  for (const FILE_CASE& c : _aLineCases) {
    SCOPED_TRACE(c.sName);
    std::vector<LL_TABLE> Tables = ReadLineTables(_Path(c));
    std::vector<LL_UNIT> Units = ReadUnits(_Path(c));
    ASSERT_EQ(Tables.size(), Units.size());
    ELF_FILE* pFile = Open(_Path(c), c.Arm);
    ASSERT_NE(pFile, nullptr);
    CheckRows(pFile, Tables, Units);
    CheckUnits(pFile, Tables, Units);
    ELFP_Close(pFile);
    ELF_LINE_ROW Row = {};
    EXPECT_EQ(ELFP_GetLineSrcFile(pFile, 0, &Row), -1);
    EXPECT_EQ(ELFP_GetNumSrcLines(), 0u);
  }
}

// Rows released after the open are read again on the next read, one by one or in stretches,
// and are the tool's rows again; the path texts handed out before stay the same texts.
TEST_F(ElfpLinesTest, RowsReadAgainAfterTheReleaseMatchLlvmDwarfdump) {
  for (const FILE_CASE& c : _aLineCases) {
    SCOPED_TRACE(c.sName);
    std::vector<LL_TABLE> Tables = ReadLineTables(_Path(c));
    std::vector<LL_UNIT> Units = ReadUnits(_Path(c));
    ELF_FILE* pFile = Open(_Path(c), c.Arm);
    ASSERT_NE(pFile, nullptr);
    const U32 Count = ELFP_GetNumSrcLines();
    ASSERT_GT(Count, 0u);
    std::vector<const char*> Paths(Count);
    for (U32 i = 0; i < Count; ++i) {
      ELF_LINE_ROW Row = {};
      ASSERT_EQ(ELFP_GetLineSrcFile(pFile, i, &Row), 0);
      Paths[i] = Row.sFilePath;
    }
    ELFP_ReleaseLineRows(pFile);
    ELFP_ReleaseLineRows(pFile); // twice: nothing more
    EXPECT_EQ(ELFP_GetNumSrcLines(), Count);
    CheckRows(pFile, Tables, Units); // one by one first
    for (U32 i = 0; i < Count; ++i) {
      ELF_LINE_ROW Row = {};
      ASSERT_EQ(ELFP_GetLineSrcFile(pFile, i, &Row), 0);
      ASSERT_EQ(Row.sFilePath, Paths[i]) << i;
    }
    // A stretch first, from the middle.
    ELFP_ReleaseLineRows(pFile);
    std::vector<ELF_LINE_ROW> Rows(Count - Count / 2);
    ASSERT_EQ(ELFP_GetLineRows(pFile, Count / 2, Rows.data(), (U32)Rows.size()), Rows.size());
    for (U32 i = Count / 2; i < Count; ++i)
      ASSERT_EQ(Rows[i - Count / 2].sFilePath, Paths[i]) << i;
    CheckRows(pFile, Tables, Units);
    CheckUnits(pFile, Tables, Units);
    EXPECT_TRUE(TakeMsgs().empty());
    ELFP_Close(pFile);
  }
}

// A file of DW_LNE_define_file is in the unit's list once after its rows were read again, and
// its rows still name it.
TEST_F(ElfpLinesTest, DefinedFileIsListedOnceAfterTheRowsAreReadAgain) {
  CLineBuilder L(4);
  L.AddFile("a.c", 0);
  L.SetAddress(0x401000).Standard(DW_LNS_copy);
  L.DefineFile("b.c", 0).Standard(DW_LNS_set_file, 2).Special(0x20).EndSequence();
  ELF_FILE* pFile = OpenOneUnit("define_file_again", L);
  ASSERT_NE(pFile, nullptr);
  ASSERT_EQ(ELFP_GetNumSrcLines(), 2u);
  for (int Round = 0; Round < 3; ++Round) {
    SCOPED_TRACE(Round);
    ELF_LINE_ROW aRows[2] = {};
    ASSERT_EQ(ELFP_GetLineRows(pFile, 0, aRows, 2), 2u);
    EXPECT_STREQ(aRows[0].sFilePath, "a.c");
    EXPECT_STREQ(aRows[1].sFilePath, "b.c");
    EXPECT_EQ(aRows[1].Addr, 0x401000u + (0x20 - 13) / 14);
    EXPECT_EQ(ELFP_GetNumUnitSrcFiles(pFile, 0), 2u);
    EXPECT_STREQ(ELFP_GetUnitSrcFile(pFile, 0, 1), "b.c");
    ELFP_ReleaseLineRows(pFile);
  }
  EXPECT_TRUE(TakeMsgs().empty());
  ELFP_Close(pFile);
}

// Two units that both use file index 1 for different files have different file keys.
TEST_F(ElfpLinesTest, FileKeysTellUnitsApart) {
  ELF_FILE* pFile = Open(HostFixture("c_dwarf4"), false);
  ASSERT_NE(pFile, nullptr);
  std::map<U32, std::string> KeyPath;
  std::map<std::string, U32> PathKey;
  ELF_LINE_ROW Row = {};
  for (U32 i = 0; ELFP_GetLineSrcFile(pFile, i, &Row) == 0; ++i) {
    auto k = KeyPath.emplace(Row.FileKey, Row.sFilePath);
    EXPECT_EQ(k.first->second, Row.sFilePath); // one path per key
    PathKey.emplace(Row.sFilePath, Row.FileKey);
  }
  EXPECT_GE(KeyPath.size(), 3u);
  EXPECT_EQ(KeyPath.size(), PathKey.size());
}

// A built unit without producer or compilation directory, whose first row names a file its
// table does not have: that row has the empty path (the library reports the file index), the
// next one its file; the unit has neither producer nor directory.
TEST_F(ElfpLinesTest, RowOfAnUnknownFileHasTheEmptyPath) {
  CLineBuilder L(4);
  L.AddFile("a.c", 0);
  L.Standard(DW_LNS_set_file, 5).SetAddress(0x401000).Standard(DW_LNS_copy);
  L.Standard(DW_LNS_set_file, 1).Special(0x20).EndSequence();
  ELF_FILE* pFile = OpenOneUnit("unknown_file", L);
  ASSERT_NE(pFile, nullptr);
  ASSERT_EQ(ELFP_GetNumSrcLines(), 2u);
  ELF_LINE_ROW Row = {};
  ASSERT_EQ(ELFP_GetLineSrcFile(pFile, 0, &Row), 0);
  EXPECT_STREQ(Row.sFilePath, "");
  EXPECT_EQ(Row.Addr, 0x401000u);
  std::vector<TEST_MSG> Msgs = TakeMsgs();
  ASSERT_EQ(Msgs.size(), 1u);
  EXPECT_EQ(Msgs[0].Code, DWARF_ERR_LINE_FILE);
  ASSERT_EQ(ELFP_GetLineSrcFile(pFile, 1, &Row), 0);
  EXPECT_STREQ(Row.sFilePath, "a.c");
  ELF_LINE_ROW aRows[2] = {}; // read together: the same paths and report
  ASSERT_EQ(ELFP_GetLineRows(pFile, 0, aRows, 2), 2u);
  EXPECT_STREQ(aRows[0].sFilePath, "");
  EXPECT_STREQ(aRows[1].sFilePath, "a.c");
  Msgs = TakeMsgs();
  ASSERT_EQ(Msgs.size(), 1u);
  EXPECT_EQ(Msgs[0].Code, DWARF_ERR_LINE_FILE);
  EXPECT_STREQ(ELFP_GetProducer(pFile), "");
  EXPECT_STREQ(ELFP_GetCompileUnitDir(pFile, 0), "");
  EXPECT_EQ(ELFP_GetNumUnitSrcFiles(pFile, 0), 1u);
  EXPECT_STREQ(ELFP_GetUnitSrcFile(pFile, 0, 0), "a.c");
  ELFP_Close(pFile);
}

// A file opened without debug information has no unit, producer, rows or macros.
TEST_F(ElfpLinesTest, NothingWithoutDebugInformation) {
  ELF_FILE* pFile = ELFP_Open(HostFixture("c_dwarf5").c_str(), false);
  ASSERT_NE(pFile, nullptr);
  ELFP_SetProgramFileFunc([] { return ELFP_GetCurFile(); });
  EXPECT_STREQ(ELFP_GetProducer(pFile), "");
  EXPECT_STREQ(ELFP_GetCompileUnitDir(pFile, 0), "");
  EXPECT_EQ(ELFP_GetNumUnitSrcFiles(pFile, 0), 0u);
  EXPECT_EQ(ELFP_GetNumSrcLines(), 0u);
  EXPECT_EQ(ELFP_GetNumMacros(), 0u);
  EXPECT_EQ(ELFP_GetMacro(0), nullptr);
  ELFP_Close(pFile);
}

// Macro definitions by readelf --debug-dump=macro: "DW_MACRO_define... - lineno : N macro : TEXT".
std::vector<std::pair<U64, std::string>> ReadDefines(const std::string& Path, bool Arm) {
  std::string Tool = Arm ? "arm-none-eabi-readelf" : "readelf";
  std::istringstream In(TEST_RunTool(Tool + " --debug-dump=macro '" + Path + "'"));
  std::vector<std::pair<U64, std::string>> Defines;
  std::string Line;
  while (std::getline(In, Line)) {
    bool Define = Line.find("DW_MACRO_define") != std::string::npos ||
                  Line.find("DW_MACINFO_define") != std::string::npos;
    size_t LinePos = Line.find("lineno : "), Text = Line.find(" macro : ");
    if (!Define || LinePos == std::string::npos || Text == std::string::npos) continue;
    Defines.emplace_back(std::stoull(Line.substr(LinePos + 9)), Line.substr(Text + 9));
  }
  return Defines;
}

// The definitions in section order with their lines and texts; undefinitions are left out.
TEST_F(ElfpLinesTest, MacroDefinitionsMatchReadelf) {
  const FILE_CASE aCases[] = {
      {"c_g3", false}, {"c_g3_dwarf4", false}, {"values_m3_O0_g3.elf", true}};
  for (const FILE_CASE& c : aCases) {
    SCOPED_TRACE(c.sName);
    std::string Path = c.Arm ? std::string(TAVIO_SIM_FIXTURES) + "/" + c.sName : _Path(c);
    std::vector<std::pair<U64, std::string>> Ref = ReadDefines(Path, c.Arm);
    ASSERT_GT(Ref.size(), 100u);
    ELF_FILE* pFile = Open(Path, c.Arm);
    ASSERT_NE(pFile, nullptr);
    ASSERT_EQ(ELFP_GetNumMacros(), Ref.size());
    for (U32 i = 0; i < Ref.size(); ++i) {
      const DWARF_MACRO* pMacro = ELFP_GetMacro(i);
      ASSERT_NE(pMacro, nullptr);
      EXPECT_EQ(pMacro->Line, Ref[i].first);
      EXPECT_STREQ(pMacro->sText, Ref[i].second.c_str());
      EXPECT_TRUE(pMacro->Type == 1 || pMacro->Type == 5 || pMacro->Type == 8 ||
                  pMacro->Type == 11);
    }
    EXPECT_EQ(ELFP_GetMacro((U32)Ref.size()), nullptr);
    ELFP_Close(pFile);
  }
}

} // namespace
