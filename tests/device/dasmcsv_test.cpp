// The disassembly export's CSV table of basic_m3_O2 against arm-none-eabi-objdump -d and nm:
// every row's address, length, opcode and type, labels at symbol starts; every row of a range
// longer than 30000 rows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "core/codeimg.h"
#include "core/sysvar.h"
#include "device/coremod.h"
#include "device/dasmcsv.h"
#include "device/instcache.h"
#include "elf/elfp.h"
#include "symbols/symdb.h"
#include "code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_tool.h"

namespace {

// One row of the table as read back.
struct ROW {
  QString Number, Address, Encoding, Length, Type, Opcode, Operands, Label, Source;
};

// Splits a CSV line: quoted fields with doubled quotes inside.
QStringList _Fields(const QString& Line) {
  QStringList a;
  QString Field;
  bool Quoted = false;
  for (qsizetype i = 0; i < Line.size(); i++) {
    const QChar c = Line[i];
    if (Quoted && c == '"' && i + 1 < Line.size() && Line[i + 1] == '"') {
      Field += '"';
      i++;
    } else if (c == '"') {
      Quoted = !Quoted;
    } else if (c == ',' && !Quoted) {
      a << Field;
      Field.clear();
    } else {
      Field += c;
    }
  }
  a << Field;
  return a;
}

std::vector<ROW> _Rows(const QByteArray& Table) {
  std::vector<ROW> a;
  const QStringList Lines = QString::fromUtf8(Table).split('\n');
  for (qsizetype i = 1; i < Lines.size(); i++) {
    if (Lines[i].isEmpty()) continue;
    const QStringList f = _Fields(Lines[i]);
    EXPECT_EQ(f.size(), 9) << Lines[i].toStdString();
    if (f.size() != 9) continue;
    a.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]});
  }
  return a;
}

// Symbol names in code by nm (functions and objects, aliases together), and mapping symbols by
// address.
void _Nm(const std::string& sElf, std::map<U64, std::set<std::string>>* pSyms,
         std::map<U64, char>* pMap) {
  std::istringstream In(TEST_RunTool("arm-none-eabi-nm -n --special-syms " + sElf));
  for (std::string s; std::getline(In, s);) {
    std::istringstream Row(s);
    std::string sValue, sType, sName;
    if (!(Row >> sValue >> sType >> sName)) continue;
    const U64 v = std::stoull(sValue, nullptr, 16);
    if (sName == "$t" || sName == "$d") {
      (*pMap)[v] = sName[1];
      (*pSyms)[v].insert(sName); // the symbol database names it as any other symbol there
    } else if (sType == "T" || sType == "t" || sType == "W" || sType == "w") {
      (*pSyms)[v & ~1ULL].insert(sName);
    }
  }
}

// The raw bytes column of arm-none-eabi-objdump -d by address (instructions and data words).
std::map<U64, QString> _ObjdumpRaw(const std::string& sElf) {
  std::map<U64, QString> m;
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -d " + sElf));
  const QRegularExpression Line(R"(^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*\t)");
  for (std::string s; std::getline(In, s);) {
    const QRegularExpressionMatch x = Line.match(QString::fromStdString(s));
    if (x.hasMatch()) m[x.captured(1).toULongLong(nullptr, 16)] = x.captured(2);
  }
  return m;
}

class DasmCsvTest : public ::testing::Test {
protected:
  void SetUp() override { SYSVAR_Reset(); }
  void TearDown() override {
    Core::ClearInstCache();
    Core::Deinit();
    ELF_Close();
    CODEIMG_Clear();
    SYSVAR_Reset();
  }
  // The program as a session loads it: symbol database, code image, core plug-in.
  void Open(const std::string& sElf) {
    ASSERT_EQ(ELF_Open(QString::fromStdString(sElf)), 0);
    TEST_SetCodeImage(ELFP_GetProgramFile());
    TEST_InitArmCore(CORE_PLUGIN_PATH);
  }
};

} // namespace

TEST_F(DasmCsvTest, EveryRowOfTheProgramAgainstObjdumpAndNm) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O2.elf");
  Open(sElf);
  const U64 TextSize = 0x58c; // readelf -S: .text
  U64 Done = 0;
  const QByteArray Table = DASMCSV_MakeTable(
      {{0, TextSize}}, [](U64 n, void* p) { *static_cast<U64*>(p) = n; }, &Done);
  EXPECT_EQ(Done, TextSize);
  ASSERT_TRUE(
      Table.startsWith("Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source\n"));
  const std::map<U64, TEST_OBJDUMP_INSN> Insns = TEST_ObjdumpInsns(sElf);
  std::map<U64, std::set<std::string>> Syms;
  std::map<U64, char> Map;
  _Nm(sElf, &Syms, &Map);
  const std::map<U64, QString> Raw = _ObjdumpRaw(sElf);
  const std::vector<ROW> Rows = _Rows(Table);
  ASSERT_GT(Rows.size(), 300u);
  U64 Next = 0;
  U32 Number = 1;
  size_t NumInsns = 0;
  for (const ROW& r : Rows) {
    const U64 a = r.Address.toULongLong(nullptr, 16);
    SCOPED_TRACE(r.Address.toStdString());
    EXPECT_EQ(r.Address.size(), 8);
    EXPECT_EQ(r.Number, QString::number(Number++).rightJustified(5, ' '));
    EXPECT_EQ(a, Next); // rows follow each other without gaps
    Next = a + r.Length.toUInt();
    const auto E = Raw.find(a);
    if (E != Raw.end()) {
      EXPECT_EQ(r.Encoding, E->second);
    }
    auto M = Map.upper_bound(a);
    const char Kind = M == Map.begin() ? 't' : std::prev(M)->second;
    EXPECT_EQ(r.Type, Kind == 'd' ? "Data" : "Thumb code");
    auto It = Insns.find(a);
    if (Kind == 't') {
      ASSERT_NE(It, Insns.end());
      NumInsns++;
      EXPECT_EQ(r.Length.toUInt(), It->second.Size);
      // Accepted spelling: a shifted move is written as the shift (the same encoding).
      const bool Shift = It->second.sMnemonic.rfind("mov", 0) == 0 &&
                         QString::fromStdString(It->second.sOperands)
                             .contains(QRegularExpression("(lsl|lsr|asr) #"));
      if (!Shift) {
        EXPECT_EQ(r.Opcode.toStdString(), It->second.sMnemonic);
      }
    } else {
      EXPECT_TRUE(r.Opcode.startsWith("DC")) << r.Opcode.toStdString();
    }
    const auto S = Syms.find(a);
    if (S != Syms.end()) {
      EXPECT_EQ(S->second.count(r.Label.toStdString()), 1u) << "[" << r.Label.toStdString() << "]";
    } else {
      EXPECT_TRUE(r.Label.isEmpty()) << r.Label.toStdString();
    }
  }
  EXPECT_EQ(Next, TextSize);
  EXPECT_EQ(NumInsns, Insns.size());
}

// A range of more than 30000 items is cut after its 30000th row (past the program's code every
// two bytes make a row); the next range follows whole.
TEST_F(DasmCsvTest, ALongRangeIsCutAfterItsMaximumRows) {
  Open(TEST_FirmwarePath("basic_m3_O2.elf"));
  const U64 Size = 100000 * 2;
  const std::vector<ROW> Rows = _Rows(DASMCSV_MakeTable({{0, Size}, {0x100, 4}}, nullptr, nullptr));
  ASSERT_EQ(Rows.size(), 30000u + 2u);
  EXPECT_EQ(Rows[29999].Number.trimmed(), "30000");
  EXPECT_LT(Rows[29999].Address.toULongLong(nullptr, 16), Size);
  EXPECT_EQ(Rows[30000].Number.trimmed(), "1");
  EXPECT_EQ(Rows[30000].Address.toULongLong(nullptr, 16), 0x100u);
  // Two ranges are apart by one empty line; skipped ranges write nothing.
  const QByteArray Two = DASMCSV_MakeTable({{0x100, 4}, {~0ULL, 4}, {0x104, 2}}, nullptr, nullptr);
  EXPECT_EQ(Two.count("\n\n"), 1); // the skipped range writes nothing, its empty line too
  EXPECT_EQ(_Rows(Two).size(), 3u);
}
