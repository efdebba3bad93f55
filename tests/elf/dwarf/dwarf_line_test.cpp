// Line tables through the library's public operations: rows, source files and the file of a
// row for every compile unit of real fixtures, damaged line programs reported with the
// library's error, and the answers without a line table.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "elf/dwarf/dwarf.h"
#include "elf/dwarf/dwarf_line.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "elf/elfp_priv.h"
#include "../elfp_test_util.h"

namespace {

// One message as the parser's handler passed it on.
struct LINE_MSG {
  I32 Code;
  I32 Location;
  std::string Operation;
  std::vector<std::string> Args;
};

std::vector<LINE_MSG> s_Msgs;

void _Capture(const ELF_MSG* pMsg) {
  LINE_MSG m = {pMsg->Code, pMsg->Location, pMsg->sOperation ? pMsg->sOperation : "", {}};
  for (U32 i = 0; i < pMsg->NumArgs; ++i)
    m.Args.push_back(pMsg->apArgs[i] ? pMsg->apArgs[i] : "");
  s_Msgs.push_back(m);
}

bool FileExists(const std::string& sPath) {
  struct stat St;
  return stat(sPath.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

// A fixture opened with its debug information; the library handle is the file's.
class DwarfLineApi : public ::testing::Test {
protected:
  void SetUp() override {
    s_Msgs.clear();
    ELFP_SetMsgCallback(_Capture);
    _ELFP_bDwarfSetUpOnly = true; // the rows are read from the library directly
  }
  void TearDown() override {
    for (const LINE_MSG& m : s_Msgs)
      ADD_FAILURE() << "message nobody took: code " << m.Code << " in " << m.Operation;
    for (DWARF_DIE* p : m_Dies)
      _dwarf_die_free(p);
    ELFP_Close(m_pFile);
    ELFP_SetMsgCallback(nullptr);
    _ELFP_bDwarfSetUpOnly = false;
  }
  void Open(const std::string& sPath) {
    m_pFile = ELFP_Open(sPath.c_str(), true);
    ASSERT_NE(m_pFile, nullptr) << sPath;
    m_pDebug = m_pFile->pDwarf;
    ASSERT_NE(m_pDebug, nullptr);
  }
  // The unit DIEs of every compile unit, in section order.
  std::vector<DWARF_DIE*> UnitDies() {
    std::vector<DWARF_DIE*> Dies;
    for (I32 r = _dwarf_info_first_cu(m_pDebug); r == 0; r = _dwarf_info_next_cu(m_pDebug)) {
      DWARF_DIE* p = _dwarf_unit_die_parse(m_pDebug, m_pDebug->pCurrentCompileUnit);
      if (p != nullptr) Dies.push_back(p);
    }
    m_Dies.insert(m_Dies.end(), Dies.begin(), Dies.end());
    return Dies;
  }
  ELF_FILE* m_pFile = nullptr;
  DWARF_DEBUG* m_pDebug = nullptr;
  std::vector<DWARF_DIE*> m_Dies;
};

class DwarfLineApiFixture : public DwarfLineApi,
                            public ::testing::WithParamInterface<const char*> {};

std::string FixturePath(const char* sName) {
  return strstr(sName, ".elf") ? FirmwareFixture(sName) : HostFixture(sName);
}

// A copy of a host fixture with bytes of its ".debug_line" changed by Spoil.
std::string DamagedCopy(const char* sName, void (*pfSpoil)(U8* pLine, U64 Size)) {
  std::string sPath = HostFixture(sName);
  std::ifstream In(sPath, std::ios::binary);
  std::vector<U8> Image((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  ELF_FILE* pFile = ELFP_Open(sPath.c_str(), false);
  I32 Index = ELFP_FindSection(pFile, ".debug_line");
  const Elf64_Shdr* pHdr = _ELFP_GetSectionHdr(pFile, (U32)Index);
  pfSpoil(Image.data() + pHdr->sh_offset, pHdr->sh_size);
  ELFP_Close(pFile);
  std::string sOut = TEST_ScratchPath(std::string("line_damaged_") + sName);
  std::ofstream Out(sOut, std::ios::binary);
  Out.write((const char*)Image.data(), (std::streamsize)Image.size());
  return sOut;
}

// Sets the first unit's length past the section.
void _SpoilUnitLength(U8* pLine, U64) {
  pLine[0] = pLine[1] = pLine[2] = 0xF0;
}

// Makes the first DW_LNE_set_address (length 9) claim a length of 256, past the unit.
void _SpoilExtendedLength(U8* pLine, U64 Size) {
  for (U64 i = 0; i + 2 < Size; ++i) {
    if (pLine[i] == 0 && pLine[i + 1] == 9 && pLine[i + 2] == DW_LNE_set_address) {
      pLine[i + 1] = 0x80;
      return;
    }
  }
}

} // namespace

// Every source file a unit names exists (the host fixtures are compiled from absolute paths,
// the firmware with its folder mapped to "."), and every row's file is one of them.
TEST_P(DwarfLineApiFixture, SourceFilesAndRowFilesOfEveryUnit) {
  std::string sPath = FixturePath(GetParam());
  Open(sPath);
  std::string sDir = sPath.substr(0, sPath.rfind('/') + 1);
  std::vector<DWARF_DIE*> Dies = UnitDies();
  ASSERT_FALSE(Dies.empty());
  for (DWARF_DIE* pDie : Dies) {
    const char** pasFiles = nullptr;
    I64 NumFiles = 0;
    ASSERT_EQ(dwarf_srcfiles(pDie, &pasFiles, &NumFiles), DWARF_RES_OK);
    for (I64 i = 0; i < NumFiles; ++i) {
      std::string sFile = pasFiles[i];
      EXPECT_TRUE(FileExists(sFile[0] == '/' ? sFile : sDir + sFile)) << sFile;
    }
    DWARF_LINE** papLines = nullptr;
    I64 NumLines = 0;
    ASSERT_EQ(dwarf_srclines(pDie, &papLines, &NumLines), DWARF_RES_OK);
    const DWARF_LINEINFO* pInfo = pDie->pUnit->pLineInfo;
    ASSERT_EQ((U64)NumLines, pInfo->RowCount);
    U64 First = pInfo->Version >= 5 ? 0 : 1;
    for (I64 i = 0; i < NumLines; ++i) {
      const char* sText = nullptr;
      ASSERT_EQ(dwarf_linesrc(papLines[i], &sText), DWARF_RES_OK);
      EXPECT_EQ(sText, pasFiles[dwarf_line_filereg(papLines[i]) - First]);
    }
    // A second call hands out the same arrays.
    DWARF_LINE** papAgain = nullptr;
    ASSERT_EQ(dwarf_srclines(pDie, &papAgain, &NumLines), DWARF_RES_OK);
    EXPECT_EQ(papAgain, papLines);
    // Released, the array is made again with the same rows in the same order.
    const std::vector<DWARF_LINE*> Rows(papLines, papLines + NumLines);
    dwarf_srclines_release(pDie);
    EXPECT_EQ(pInfo->papRows, nullptr);
    ASSERT_EQ(dwarf_srclines(pDie, &papAgain, &NumLines), DWARF_RES_OK);
    EXPECT_EQ(std::vector<DWARF_LINE*>(papAgain, papAgain + NumLines), Rows);
  }
  EXPECT_TRUE(s_Msgs.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DwarfLineApiFixture,
                         ::testing::Values("c_dwarf2", "c_dwarf4", "c_dwarf5", "c_dwarf64",
                                           "cpp_prog", "thumb_le_dw4.elf", "thumb_le_dw5.elf",
                                           "thumb_be_dw4.elf"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                           std::string s = Info.param;
                           for (char& c : s)
                             c = isalnum((unsigned char)c) ? c : '_';
                           return s;
                         });

// A damaged line program is reported with code 12 under "_dwarf_lineno_init", leaves its unit
// without a table (asking again fails the same way) and does not spill into the next unit.
class DwarfLineDamage : public DwarfLineApi {
protected:
  void ExpectReported(void (*pfSpoil)(U8* pLine, U64 Size), I32 Location) {
    Open(DamagedCopy("c_dwarf4", pfSpoil));
    std::vector<DWARF_DIE*> Dies = UnitDies();
    ASSERT_GE(Dies.size(), 2u);
    for (int Try = 0; Try < 2; ++Try) {
      s_Msgs.clear();
      DWARF_LINE** papLines = nullptr;
      I64 Count = 0;
      EXPECT_EQ(dwarf_srclines(Dies[0], &papLines, &Count), DWARF_RES_ERROR);
      EXPECT_EQ(Count, 0);
      EXPECT_EQ(Dies[0]->pUnit->pLineInfo, nullptr);
      ASSERT_EQ(s_Msgs.size(), 1u);
      EXPECT_EQ(s_Msgs[0].Code, DWARF_ERR_LINE_SIZE);
      EXPECT_EQ(s_Msgs[0].Operation, "_dwarf_lineno_init");
      EXPECT_EQ(s_Msgs[0].Location, Location);
    }
    const char** pasFiles = nullptr;
    I64 NumFiles = 0;
    s_Msgs.clear();
    EXPECT_EQ(dwarf_srcfiles(Dies[0], &pasFiles, &NumFiles), DWARF_RES_ERROR);
    ASSERT_EQ(s_Msgs.size(), 1u);
    EXPECT_EQ(s_Msgs[0].Code, DWARF_ERR_LINE_SIZE);
    s_Msgs.clear();
    m_Dies2 = Dies;
  }
  std::vector<DWARF_DIE*> m_Dies2;
};

TEST_F(DwarfLineDamage, UnitLengthPastTheSection) {
  ExpectReported(_SpoilUnitLength, DWARF_LINE_STEP_HEADER);
}

TEST_F(DwarfLineDamage, ExtendedOpcodePastTheUnit) {
  ExpectReported(_SpoilExtendedLength, DWARF_LINE_STEP_PROGRAM);
  ASSERT_GE(m_Dies2.size(), 2u);
  DWARF_LINE** papLines = nullptr;
  I64 Count = 0;
  EXPECT_EQ(dwarf_srclines(m_Dies2[1], &papLines, &Count), DWARF_RES_OK);
  EXPECT_GT(Count, 0);
}

TEST_F(DwarfLineApi, AnswersWithoutALineTable) {
  Open(HostFixture("c_dwarf5"));
  std::vector<DWARF_DIE*> Dies = UnitDies();
  ASSERT_FALSE(Dies.empty());

  // A DIE of a unit whose table was not read, without DW_AT_stmt_list of its own.
  DWARF_DIE* pChild = nullptr;
  ASSERT_EQ(dwarf_child_b(Dies[0], &pChild, 1), DWARF_RES_OK);
  m_Dies.push_back(pChild);
  DWARF_LINE** papLines = nullptr;
  I64 Count = 7;
  EXPECT_EQ(dwarf_srclines(pChild, &papLines, &Count), DWARF_RES_NO_ENTRY);
  EXPECT_EQ(Count, 0);
  ASSERT_EQ(s_Msgs.size(), 1u);
  EXPECT_EQ(s_Msgs[0].Code, DWARF_ERR_NO_ATTR);
  ASSERT_FALSE(s_Msgs[0].Args.empty());
  EXPECT_EQ(s_Msgs[0].Args[0], "DW_AT_stmt_list");

  // A row whose file register lies past the file list.
  s_Msgs.clear();
  ASSERT_EQ(dwarf_srclines(Dies[0], &papLines, &Count), DWARF_RES_OK);
  ASSERT_EQ(papLines[0]->Wide, 0u);
  const U16 Saved = papLines[0]->File16;
  papLines[0]->File16 = (U16)Dies[0]->pUnit->pLineInfo->FileCount;
  const char* sText = "x";
  EXPECT_EQ(dwarf_linesrc(papLines[0], &sText), DWARF_RES_ERROR);
  EXPECT_EQ(sText, nullptr);
  papLines[0]->File16 = Saved;
  ASSERT_EQ(s_Msgs.size(), 1u);
  EXPECT_EQ(s_Msgs[0].Code, DWARF_ERR_LINE_FILE);

  // Missing arguments: a missing output is reported, a missing line or DIE is not.
  s_Msgs.clear();
  EXPECT_EQ(dwarf_linesrc(nullptr, &sText), DWARF_RES_ERROR);
  EXPECT_EQ(dwarf_linesrc(papLines[0], nullptr), DWARF_RES_ERROR);
  EXPECT_EQ(dwarf_srclines(nullptr, &papLines, &Count), DWARF_RES_ERROR);
  EXPECT_EQ(dwarf_srcfiles(Dies[0], nullptr, &Count), DWARF_RES_ERROR);
  ASSERT_EQ(s_Msgs.size(), 2u);
  EXPECT_EQ(s_Msgs[0].Code, DWARF_ERR_ARGUMENT);
  EXPECT_EQ(s_Msgs[0].Operation, "dwarf_linesrc");
  EXPECT_EQ(s_Msgs[1].Code, DWARF_ERR_ARGUMENT);
  EXPECT_EQ(s_Msgs[1].Operation, "dwarf_srcfiles");
  s_Msgs.clear();
}
