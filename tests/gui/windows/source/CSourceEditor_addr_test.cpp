// Addresses of the editor's rows over basic.c with the ARM plug-in loaded, against
// arm-none-eabi-objdump; row counts of every source file of the -O0 fixture.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <map>
#include <sstream>

#include "core/coreif.h"
#include "core/sysvar.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_tool.h"

namespace {

bool _IsBasic(const std::string& sFile) {
  return sFile == "basic.c" || (sFile.size() > 8 && sFile.substr(sFile.size() - 8) == "/basic.c");
}

// The lowest address of every line of basic.c among objdump's decoded line rows.
std::map<int, U64> _LowestAddrs(const std::string& sElf) {
  std::map<int, U64> Out;
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump --dwarf=decodedline '" + sElf + "'"));
  for (std::string s; std::getline(In, s);) {
    std::istringstream Fields(s);
    std::vector<std::string> w;
    for (std::string t; Fields >> t;)
      w.push_back(t);
    if (w.size() < 3 || !_IsBasic(w[0]) || w[2].rfind("0x", 0) != 0) continue;
    if (w[1].find_first_not_of("0123456789") != std::string::npos) continue;
    const int Line = std::stoi(w[1]);
    const U64 Addr = std::stoull(w[2], nullptr, 16);
    if (!Out.count(Line) || Addr < Out[Line]) Out[Line] = Addr;
  }
  return Out;
}

// The last instruction start of every line of basic.c in objdump -dl: instructions count for
// the line of the last "file:line" header above them within the same function.
std::map<int, U64> _LastInstAddrs(const std::string& sElf) {
  std::map<int, U64> Out;
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -dl '" + sElf + "'"));
  static const QRegularExpression Header(R"(^(\S+):(\d+)( \(discriminator \d+\))?$)");
  static const QRegularExpression Func(R"(^(\S+\(\):|[0-9a-f]+ <.*>:)$)");
  static const QRegularExpression Inst(R"(^\s+([0-9a-f]+):\t[0-9a-f ]+\t(\S+))");
  int Line = 0; // 0: not in basic.c
  for (std::string s; std::getline(In, s);) {
    const QString q = QString::fromStdString(s);
    if (const auto m = Header.match(q); m.hasMatch()) {
      Line = _IsBasic(m.captured(1).toStdString()) ? m.captured(2).toInt() : 0;
    } else if (Func.match(q).hasMatch()) {
      Line = 0;
    } else if (const auto m = Inst.match(q); m.hasMatch() && Line != 0) {
      if (m.captured(2).startsWith('.')) continue; // data: .word, .short
      const U64 Addr = m.captured(1).toULongLong(nullptr, 16);
      if (!Out.count(Line) || Addr > Out[Line]) Out[Line] = Addr;
    }
  }
  return Out;
}

class SourceEditorAddrTest : public ::testing::Test {
protected:
  void SetUp() override {
    SRCTEST_App();
    SYSVAR_Reset();
  }
  void Open(const std::string& sName) {
    m_Path = TEST_FirmwarePath(sName);
    ASSERT_NE(TEST_OpenProgram(m_Path, true), nullptr);
    TEST_InitArmCore(CORE_PLUGIN_PATH);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(ELF_Open(QString::fromStdString(m_Path)), 0); // the symbol database
  }
  void Close() {
    ELF_Close();
    Core::ClearInstCache();
    Core::Deinit();
    TEST_CloseProgram();
  }
  void TearDown() override { Close(); }
  std::string m_Path;
};

TEST_F(SourceEditorAddrTest, RowAddressesOfEveryLineOfBasicMatchObjdump) {
  const QString Source = QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c");
  QFile f(Source);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(f.readAll());
  // The -O2 build is read for the cache check only: its line rows differ from objdump's on
  // lines whose code the optimiser moved (an open question for the symbol database).
  for (const char* sElf : {"basic_m3_O0.elf", "basic_m3_O2.elf"}) {
    SCOPED_TRACE(sElf);
    const bool Compare = std::string(sElf).find("_O0") != std::string::npos;
    Open(sElf);
    const std::map<int, U64> Lowest = _LowestAddrs(m_Path), Last = _LastInstAddrs(m_Path);
    ASSERT_GT(Lowest.size(), 20u);
    // The file finder's part: the checkout's copy stands for the compiler's path.
    ELF_SetSrcFileAlias(ELF_GetSrcFilePath(ELF_GetSrcFileNo("basic.c")), Source);
    CSourceEditor Editor;
    Editor.SetDocument(Text, Source);
    ASSERT_EQ(Editor.GetDocFileNo(), ELF_GetSrcFileNo("basic.c"));
    ASSERT_NE(Editor.GetDocFileNo(), ELF_GetSrcFileNo("no_such_file.c"));
    std::vector<U64> First, End;
    int WithCode = 0;
    for (int Row = 0; Row < Editor.GetRowCount(); Row++) {
      const int Line = Editor.GetRow(Row).Line;
      const U64 WantFirst = Lowest.count(Line) ? Lowest.at(Line) : ~0ULL;
      const U64 WantEnd = Last.count(Line) ? Last.at(Line) : WantFirst;
      First.push_back(Editor.GetRowAddr(Row));
      End.push_back(Editor.GetRowEndAddr(Row));
      if (Compare) {
        EXPECT_EQ(First.back(), WantFirst) << "line " << Line;
        EXPECT_EQ(End.back(), WantEnd) << "line " << Line;
      }
      WithCode += WantFirst != ~0ULL;
    }
    EXPECT_GT(WithCode, 20);
    // The second call answers from the row: the program is closed by now.
    Close();
    for (int Row = 0; Row < Editor.GetRowCount(); Row++) {
      EXPECT_EQ(Editor.GetRowAddr(Row), First[Row]);
      EXPECT_EQ(Editor.GetRowEndAddr(Row), End[Row]);
    }
    EXPECT_EQ(Editor.GetRowAddr(-1), ~0ULL);
    EXPECT_EQ(Editor.GetRowAddr(Editor.GetRowCount()), ~0ULL);
  }
}

// Every source file of the program that is at hand: as many rows as the file has line feeds,
// plus one for a non-empty text.
TEST_F(SourceEditorAddrTest, EverySourceFileOfTheProgramGivesItsRows) {
  Open("basic_m3_O0.elf");
  const QList<U32> Files = ELF_GetSrcFileNos();
  ASSERT_FALSE(Files.isEmpty());
  CSourceEditor Editor;
  int Found = 0;
  for (U32 No : Files) {
    const QString Name = QFileInfo(ELF_GetSrcFilePath(No)).fileName();
    const QString Path = QStringLiteral(TAVIO_FIRMWARE_DIR "/") + Name;
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) continue; // newlib's sources are not here
    const QByteArray Bytes = f.readAll();
    ELF_SetSrcFileAlias(ELF_GetSrcFilePath(No), Path);
    const int Want = Bytes.isEmpty() ? 0 : (int)Bytes.count('\n') + 1;
    Editor.SetDocument(QString::fromUtf8(Bytes), Path);
    EXPECT_EQ(Editor.GetRowCount(), Want) << Name.toStdString();
    EXPECT_EQ(Editor.GetLineCount(), Want);
    EXPECT_EQ(Editor.GetDocFileNo(), No) << Name.toStdString(); // the database's number
    Found++;
  }
  EXPECT_GE(Found, 2); // basic.c and sim_startup.c
}

} // namespace
