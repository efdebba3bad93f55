// Line tables of real compiler output: every unit of ".debug_line" of the host and ARM
// fixtures decoded on its own and set beside readelf (rows and file tables), and the same
// units cut short or damaged byte by byte, which must give a clear code and never a read
// outside the unit (the tests run under the sanitizers).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "elf/dwarf/dwarf_line.h"
#include "elf/dwarf/dwarf_reader.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "tests/support/test_tool.h"
#include "line_test_util.h"

namespace {

// The line sections of one fixture, copied out of the parser's image.
struct LINE_SECTIONS {
  std::vector<U8> Line;    // ".debug_line"
  std::vector<U8> Str;     // ".debug_str"
  std::vector<U8> LineStr; // ".debug_line_str"
  bool BigEndian;          // the file's byte order
  U8 AddrSize;             // 4 or 8
};

std::string FixturePath(const std::string& sName) {
  if (sName.find(".elf") != std::string::npos) {
    return std::string(TAVIO_FIRMWARE_ELF_FIXTURES) + "/" + sName;
  }
  return std::string(TAVIO_HOST_FIXTURES) + "/" + sName;
}

std::vector<U8> SectionBytes(ELF_FILE* pFile, const char* sName) {
  I32 Index = ELFP_FindSection(pFile, sName);
  if (Index < 0) return {};
  const U8* p = ELFP_GetSectionData(pFile, (U32)Index);
  U64 Size = ELFP_GetSectionSize(pFile, (U32)Index);
  return p != nullptr ? std::vector<U8>(p, p + Size) : std::vector<U8>();
}

bool LoadSections(const std::string& sPath, LINE_SECTIONS* pSects) {
  ELF_FILE* pFile = ELFP_Open(sPath.c_str(), false);
  if (pFile == nullptr) return false;
  pSects->Line = SectionBytes(pFile, ".debug_line");
  pSects->Str = SectionBytes(pFile, ".debug_str");
  pSects->LineStr = SectionBytes(pFile, ".debug_line_str");
  pSects->BigEndian = ELFP_GetByteOrder(pFile) == 1;
  pSects->AddrSize = ELFP_GetFileClass(pFile) == ELFCLASS64 ? 8 : 4;
  ELFP_Close(pFile);
  return !pSects->Line.empty();
}

DWARF_LINE_SRC SourceOf(const LINE_SECTIONS& S, const std::vector<U8>& Line) {
  DWARF_LINE_SRC Src = {};
  Src.pLine = Line.data();
  Src.LineSize = Line.size();
  Src.pStr = S.Str.empty() ? nullptr : S.Str.data();
  Src.StrSize = S.Str.size();
  Src.pLineStr = S.LineStr.empty() ? nullptr : S.LineStr.data();
  Src.LineStrSize = S.LineStr.size();
  Src.pfRead = S.BigEndian ? CURSOR_ReadBE : CURSOR_ReadLE;
  Src.AddrSize = S.AddrSize;
  return Src;
}

// One unit of the section: where it starts and how long its length field is.
struct UNIT_AT {
  U64 Offset;     // offset of the length field
  U32 LengthSize; // 4, or 12 in the 64-bit format
  U64 Total;      // bytes of the unit with its length field
};

std::vector<UNIT_AT> UnitsOf(const LINE_SECTIONS& S) {
  std::vector<UNIT_AT> Units;
  DWARF_READ_CURSOR_FUNC* pfRead = S.BigEndian ? CURSOR_ReadBE : CURSOR_ReadLE;
  U64 Offset = 0;
  while (Offset < S.Line.size()) {
    CURSOR Cur;
    CURSOR_Init(&Cur, S.Line.data() + Offset, S.Line.size() - Offset);
    U64 Length = pfRead(&Cur, 4);
    U32 LengthSize = 4;
    if (Length == 0xFFFFFFFF) {
      Length = pfRead(&Cur, 8);
      LengthSize = 12;
    }
    if (Cur.Error) break;
    Units.push_back({Offset, LengthSize, LengthSize + Length});
    Offset += LengthSize + Length;
  }
  return Units;
}

bool IsNumber(const std::string& s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return isdigit((unsigned char)c); });
}

// Rows as readelf --debug-dump=decodedline prints them: "ADDRESS LINE NAME", end-of-sequence
// rows (line "-") left out; readelf prints address 0 as "0".
std::vector<std::string> ReadelfRows(const std::string& sPath) {
  std::vector<std::string> Rows;
  std::istringstream In(TEST_RunTool("readelf -W --debug-dump=decodedline '" + sPath + "'"));
  std::string sLine;
  while (std::getline(In, sLine)) {
    std::istringstream Words(sLine);
    std::string sName, sNum, sAddr;
    Words >> sName >> sNum >> sAddr;
    if (sAddr == "0") sAddr = "0x0";
    if (IsNumber(sNum) && sAddr.compare(0, 2, "0x") == 0) {
      Rows.push_back(sAddr + " " + sNum + " " + sName);
    }
  }
  return Rows;
}

// Removes readelf's "(indirect line string, offset: 0x..): " in front of texts.
std::string WithoutIndirect(std::string s) {
  for (size_t At; (At = s.find("(indirect")) != std::string::npos;) {
    size_t End = s.find("): ", At);
    if (End == std::string::npos) break;
    s.erase(At, End + 3 - At);
  }
  std::replace(s.begin(), s.end(), '\t', ' ');
  return s;
}

// Directory and file table entries as readelf -wl prints them, unit after unit:
// "dir INDEX NAME" and "file INDEX DIR NAME" (versions 2 to 4 add time and size before NAME).
std::vector<std::string> ReadelfTables(const std::string& sPath) {
  std::vector<std::string> Out;
  std::istringstream In(TEST_RunTool("readelf -wl '" + sPath + "'"));
  std::string sLine, sMode;
  while (std::getline(In, sLine)) {
    if (sLine.find("The Directory Table") != std::string::npos) sMode = "dir";
    if (sLine.find("The File Name Table") != std::string::npos) sMode = "file";
    if (sLine.find("Line Number Statements") != std::string::npos) sMode = "";
    size_t Tab = sLine.find('\t');
    if (sMode.empty() || sLine.compare(0, 2, "  ") != 0 || Tab == std::string::npos) continue;
    std::string sIndex = sLine.substr(2, Tab - 2);
    if (!IsNumber(sIndex)) continue;
    Out.push_back(sMode + " " + sIndex + " " + WithoutIndirect(sLine.substr(Tab + 1)));
  }
  return Out;
}

void AppendRows(const DWARF_LINEINFO* pInfo, std::vector<std::string>* pOut) {
  char acBuf[64];
  for (const DWARF_LINE* p : RowList(pInfo)) {
    snprintf(acBuf, sizeof(acBuf), "0x%llx %llu ", (unsigned long long)dwarf_line_addr(p),
             (unsigned long long)dwarf_line_lineno(p));
    const DWARF_LINEFILE* pEntry = _dwarf_lineno_file(p);
    pOut->push_back(acBuf + std::string(pEntry != nullptr ? pEntry->sName : "?"));
  }
}

void AppendTables(const DWARF_LINEINFO* pInfo, std::vector<std::string>* pOut) {
  U64 First = pInfo->Version >= 5 ? 0 : 1;
  for (U64 i = 0; i < pInfo->DirCount; ++i) {
    pOut->push_back("dir " + std::to_string(i + First) + " " + pInfo->pasDirNames[i]);
  }
  U64 i = First;
  for (const DWARF_LINEFILE* p = pInfo->pFirstFile; p != nullptr; p = p->pNext, ++i) {
    std::string s = "file " + std::to_string(i) + " " + std::to_string(p->DirIndex) + " ";
    if (pInfo->Version < 5) s += std::to_string(p->ModTime) + " " + std::to_string(p->Size) + " ";
    pOut->push_back(s + p->sName);
  }
}

class DwarfLineFixture : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    ELFP_SetMsgCallback(nullptr);
    ASSERT_TRUE(LoadSections(FixturePath(GetParam()), &m_Sects)) << GetParam();
    m_Units = UnitsOf(m_Sects);
    ASSERT_FALSE(m_Units.empty());
  }
  LINE_SECTIONS m_Sects;
  std::vector<UNIT_AT> m_Units;
};

const char* const s_asFixtures[] = {
    "c_dwarf2",
    "c_dwarf3",
    "c_dwarf4",
    "c_dwarf5",
    "c_o2",
    "c_g3",
    "c_dwarf64",
    "c_funcsect",
    "cpp_prog",
    "thumb_le_dw4.elf",
    "thumb_le_dw5.elf",
    "thumb_be_dw4.elf",
};

std::string FixtureName(const ::testing::TestParamInfo<const char*>& Info) {
  std::string s = Info.param;
  for (char& c : s) {
    if (!isalnum((unsigned char)c)) c = '_';
  }
  return s;
}

} // namespace

TEST_P(DwarfLineFixture, RowsAndFileTablesMatchReadelf) {
  std::vector<std::string> Rows, Tables;
  DWARF_LINE_SRC Src = SourceOf(m_Sects, m_Sects.Line);
  for (const UNIT_AT& u : m_Units) {
    DWARF_LINEINFO* p = nullptr;
    I32 Step = 0;
    ASSERT_EQ(_dwarf_lineno_parse(&Src, u.Offset, &p, &Step), 0) << "unit at " << u.Offset;
    LINEINFO_PTR pInfo(p);
    EXPECT_EQ(pInfo->UnitLength + u.LengthSize, u.Total);
    AppendRows(pInfo.get(), &Rows);
    AppendTables(pInfo.get(), &Tables);
  }
  std::string sPath = FixturePath(GetParam());
  std::vector<std::string> RefRows = ReadelfRows(sPath);
  ASSERT_FALSE(RefRows.empty());
  EXPECT_EQ(Rows, RefRows);
  ASSERT_FALSE(Tables.empty());
  EXPECT_EQ(Tables, ReadelfTables(sPath));
}

// Every unit cut at every byte (its length field saying so): a cut inside the header gives 12;
// a cut in the program gives 12, or the rows up to the cut when it falls between opcodes.
TEST_P(DwarfLineFixture, UnitsCutShortGiveCode12) {
  for (const UNIT_AT& u : m_Units) {
    SCOPED_TRACE("unit at " + std::to_string(u.Offset));
    std::vector<U8> Whole(m_Sects.Line.begin() + u.Offset,
                          m_Sects.Line.begin() + u.Offset + u.Total);
    DWARF_LINE_SRC Src = SourceOf(m_Sects, Whole);
    DWARF_LINEINFO* p = nullptr;
    I32 Step = 0;
    ASSERT_EQ(_dwarf_lineno_parse(&Src, 0, &p, &Step), 0);
    U64 HeaderEnd =
        u.LengthSize + (p->Version >= 5 ? 4 : 2) + (u.LengthSize == 12 ? 8 : 4) + p->HeaderLength;
    U64 FullRows = p->RowCount;
    _dwarf_lineno_release(p);
    for (U64 Cut = u.LengthSize; Cut < u.Total; ++Cut) {
      std::vector<U8> Unit(Whole.begin(), Whole.begin() + Cut);
      CLineBuilder Enc(2, m_Sects.BigEndian);
      std::vector<U8> Length;
      Enc.PutFixed(&Length, Cut - u.LengthSize, u.LengthSize == 12 ? 8 : 4);
      std::copy(Length.begin(), Length.end(), Unit.begin() + (u.LengthSize == 12 ? 4 : 0));
      Src = SourceOf(m_Sects, Unit);
      I32 r = _dwarf_lineno_parse(&Src, 0, &p, &Step);
      if (Cut < HeaderEnd) {
        ASSERT_EQ(r, 12) << "cut at " << Cut;
      } else {
        ASSERT_TRUE(r == 0 || r == 12) << "cut at " << Cut << ": " << r;
      }
      if (r == 0) {
        EXPECT_LE(p->RowCount, FullRows);
        _dwarf_lineno_release(p);
      }
    }
  }
}

// Every header byte and the first program bytes set to values that break lengths, counts,
// LEB128 numbers and opcodes: the result is a table or a clear code.
TEST_P(DwarfLineFixture, DamagedUnitsGiveAClearCode) {
  const U8 aValues[] = {0x00, 0x80, 0xFF};
  for (const UNIT_AT& u : m_Units) {
    SCOPED_TRACE("unit at " + std::to_string(u.Offset));
    std::vector<U8> Unit(m_Sects.Line.begin() + u.Offset,
                         m_Sects.Line.begin() + u.Offset + u.Total);
    U64 Last = std::min<U64>(u.Total, 512);
    for (U64 Pos = 0; Pos < Last; ++Pos) {
      for (U8 v : aValues) {
        U8 Saved = Unit[Pos];
        Unit[Pos] = v;
        DWARF_LINE_SRC Src = SourceOf(m_Sects, Unit);
        DWARF_LINEINFO* p = nullptr;
        I32 Step = 0;
        I32 r = _dwarf_lineno_parse(&Src, 0, &p, &Step);
        ASSERT_TRUE(r == 0 || r == 12 || r == 14 || r == 28)
            << "byte " << Pos << " = " << (int)v << ": " << r;
        EXPECT_EQ(r == 0, p != nullptr);
        _dwarf_lineno_release(p);
        Unit[Pos] = Saved;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DwarfLineFixture, ::testing::ValuesIn(s_asFixtures),
                         FixtureName);
