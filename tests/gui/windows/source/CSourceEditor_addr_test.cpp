// Addresses of the editor's rows over basic.c with the ARM plug-in loaded, against
// arm-none-eabi-objdump; row counts of every source file of the -O0 fixture.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "core/coreif.h"
#include "core/hostif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSourceWindow.h"
#include "symbols/code.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"
#include "tests/gui/windows/source/srctest_program.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_tool.h"

namespace {

bool _IsBasic(const std::string& sFile) {
  return sFile == "basic.c" || (sFile.size() > 8 && sFile.substr(sFile.size() - 8) == "/basic.c");
}

// The line rows of basic.c in objdump's decoded line table, by address in row order: the
// line and whether the row is a statement.
std::map<U64, std::vector<std::pair<int, bool>>> _LineRows(const std::string& sElf,
                                                           std::set<U64>* pSeqEnds) {
  std::map<U64, std::vector<std::pair<int, bool>>> Out;
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump --dwarf=decodedline '" + sElf + "'"));
  for (std::string s; std::getline(In, s);) {
    std::istringstream Fields(s);
    std::vector<std::string> w;
    for (std::string t; Fields >> t;)
      w.push_back(t);
    if (w.size() < 3 || !_IsBasic(w[0]) || w[2].rfind("0x", 0) != 0) continue;
    if (w[1] == "-") pSeqEnds->insert(std::stoull(w[2], nullptr, 16)); // end of a sequence
    if (w[1].find_first_not_of("0123456789") != std::string::npos) continue;
    Out[std::stoull(w[2], nullptr, 16)].push_back({std::stoi(w[1]), w.back() == "x"});
  }
  return Out;
}

// objdump -d: the instruction starts (data words left out) and the function starts.
void _Insts(const std::string& sElf, std::set<U64>* pInsts, std::set<U64>* pFuncs) {
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -d '" + sElf + "'"));
  static const QRegularExpression Func(R"(^([0-9a-f]+) <.*>:$)");
  static const QRegularExpression Inst(R"(^\s+([0-9a-f]+):\t[0-9a-f ]+\t(\S+))");
  for (std::string s; std::getline(In, s);) {
    const QString q = QString::fromStdString(s);
    if (const auto m = Func.match(q); m.hasMatch()) {
      pFuncs->insert(m.captured(1).toULongLong(nullptr, 16));
    } else if (const auto m = Inst.match(q); m.hasMatch() && !m.captured(2).startsWith('.')) {
      pInsts->insert(m.captured(1).toULongLong(nullptr, 16));
    }
  }
}

// What a line's row must show, from the DWARF line table as debuggers read it: only statement
// rows count, and the last statement row at an address decides the address's line. First:
// the line's lowest statement address. End: the last instruction start of the line's code,
// each piece running from an address the line decides up to the next address that another
// line decides (or the function's or the sequence's end); a line that decides no address has
// its first address.
struct ROW_ADDRS {
  std::map<int, U64> First, End;
};
ROW_ADDRS _StatementRowAddrs(const std::string& sElf) {
  ROW_ADDRS Out;
  std::map<U64, int> Decides; // statement address to the line it decides
  std::set<U64> SeqEnds;      // first addresses behind the line table's sequences
  for (const auto& [Addr, Rows] : _LineRows(sElf, &SeqEnds)) {
    for (const auto& [Line, Stmt] : Rows) {
      if (!Stmt) continue;
      if (!Out.First.count(Line) || Addr < Out.First[Line]) Out.First[Line] = Addr;
      Decides[Addr] = Line;
    }
  }
  std::set<U64> Insts, Funcs;
  _Insts(sElf, &Insts, &Funcs);
  for (auto It = Decides.begin(); It != Decides.end(); ++It) {
    const int Line = It->second;
    auto Next = std::next(It);
    while (Next != Decides.end() && Next->second == Line)
      ++Next;
    U64 Stop = Next == Decides.end() ? ~0ULL : Next->first;
    const auto Func = Funcs.upper_bound(It->first);
    if (Func != Funcs.end()) Stop = std::min(Stop, *Func);
    const auto SeqEnd = SeqEnds.upper_bound(It->first);
    if (SeqEnd != SeqEnds.end()) Stop = std::min(Stop, *SeqEnd);
    const auto Last = Insts.lower_bound(Stop);
    if (Last != Insts.begin() && *std::prev(Last) >= It->first) Out.End[Line] = *std::prev(Last);
  }
  for (const auto& [Line, Addr] : Out.First) {
    if (!Out.End.count(Line)) Out.End[Line] = Addr;
  }
  return Out;
}

// The checked-in differences from objdump of a fixture: per line the first and the end
// address the editor gives, "-" for none.
std::map<int, std::pair<U64, U64>> _AcceptedDiffs(const std::string& sElf) {
  std::map<int, std::pair<U64, U64>> Out;
  QFile f(QStringLiteral(TAVIO_SOURCE_TEST_DIR "/row_addr_diffs.txt"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  for (const QString& s : QString::fromUtf8(f.readAll()).split('\n')) {
    const QStringList w = s.simplified().split(' ');
    if (s.startsWith('#') || w.size() < 4 || w[0].toStdString() != sElf) continue;
    auto Addr = [](const QString& t) { return t == "-" ? ~0ULL : t.toULongLong(nullptr, 16); };
    Out[w[1].toInt()] = {Addr(w[2]), Addr(w[3])};
  }
  return Out;
}

class SourceEditorAddrTest : public SRCTEST_PROGRAM<::testing::Test> {};

TEST_F(SourceEditorAddrTest, RowAddressesOfEveryLineOfBasicMatchObjdump) {
  const QString Source = QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c");
  QFile f(Source);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(f.readAll());
  for (const char* sElf : {"basic_m3_O0.elf", "basic_m3_O2.elf"}) {
    SCOPED_TRACE(sElf);
    Open(sElf);
    const ROW_ADDRS Want = _StatementRowAddrs(m_Path);
    std::map<int, U64> Lowest = Want.First, Last = Want.End;
    // The accepted differences replace objdump's rows; each must still be one.
    std::map<int, std::pair<U64, U64>> Accepted = _AcceptedDiffs(sElf);
    for (const auto& [Line, Addrs] : Accepted) {
      const U64 Objdump = Lowest.count(Line) ? Lowest.at(Line) : ~0ULL;
      const U64 ObjdumpEnd = Last.count(Line) ? Last.at(Line) : Objdump;
      EXPECT_TRUE(Objdump != Addrs.first || ObjdumpEnd != Addrs.second)
          << "line " << Line << " agrees with objdump now: drop its row";
      if (Addrs.first == ~0ULL) {
        Lowest.erase(Line);
        Last.erase(Line);
      } else {
        Lowest[Line] = Addrs.first;
        Last[Line] = Addrs.second;
      }
    }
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
      EXPECT_EQ(First.back(), WantFirst) << "line " << Line;
      EXPECT_EQ(End.back(), WantEnd) << "line " << Line;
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

// One instruction: its address, its encoding (upper case, blanks collapsed) and its text as
// SRCTEST_InstText compares it.
struct LINE_INST {
  U64 Addr = 0;
  QString Encoding, Text;
};

// objdump -d -l: per line of basic.c the instructions listed under it; every instruction of
// the program by address into *pAll.
std::map<int, std::vector<LINE_INST>> _ObjdumpLineInsts(const std::string& sElf,
                                                        std::map<U64, LINE_INST>* pAll) {
  std::map<int, std::vector<LINE_INST>> Out;
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -d -l '" + sElf + "'"));
  static const QRegularExpression Where(R"(^\S*basic\.c:(\d+))");
  static const QRegularExpression Other(R"(^\S+:\d+( |$))");
  static const QRegularExpression Inst(R"(^\s+([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$)");
  int Line = 0;
  for (std::string s; std::getline(In, s);) {
    const QString q = QString::fromStdString(s);
    if (const auto m = Where.match(q); m.hasMatch()) {
      Line = m.captured(1).toInt();
    } else if (Other.match(q).hasMatch()) {
      Line = 0;
    } else if (const auto m = Inst.match(q); m.hasMatch()) {
      // Literal-pool words are data: objdump lists them under the line before them, the
      // line's rows hold instructions only.
      if (m.captured(3).startsWith('.')) continue;
      const LINE_INST i{m.captured(1).toULongLong(nullptr, 16),
                        m.captured(2).simplified().toUpper(), SRCTEST_InstText(m.captured(3))};
      (*pAll)[i.Addr] = i;
      if (Line > 0) Out[Line].push_back(i);
    }
  }
  return Out;
}

// The checked-in differences of the inline rows: fixture, line, address, the editor's text.
std::set<std::string> _InlineDiffs() {
  std::set<std::string> Out;
  QFile f(QStringLiteral(TAVIO_SOURCE_TEST_DIR "/inline_row_diffs.txt"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  for (const QString& s : QString::fromUtf8(f.readAll()).split('\n')) {
    if (!s.startsWith('#') && !s.trimmed().isEmpty()) Out.insert(s.trimmed().toStdString());
  }
  return Out;
}

// Expanding and collapsing lines of basic.c at -O0: the cursor stays on its line, the
// signals name one line or -1, requests are recorded, addresses find their rows, history.
TEST_F(SourceEditorAddrTest, ExpansionEdgeCases) {
  const QString Source = QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c");
  QFile f(Source);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  Open("basic_m3_O0.elf");
  ELF_SetSrcFileAlias(ELF_GetSrcFilePath(ELF_GetSrcFileNo("basic.c")), Source);
  CSourceEditor Editor;
  Editor.SetDocument(QString::fromUtf8(f.readAll()), Source);
  const U32 File = Editor.GetDocFileNo();
  std::vector<int> Code; // lines with code
  for (int Row = 0; Row < Editor.GetRowCount(); Row++)
    if (Editor.IsRowExpandable(Row)) Code.push_back(Editor.GetRow(Row).Line);
  ASSERT_GE(Code.size(), 3u);
  const int L1 = Code[0], L2 = Code[1], L3 = Code[2];
  const int n1 = (int)ELF_GetSrcLineAddrs(CSrcLoc(File, (U32)L1)).size();
  ASSERT_GT(n1, 0);
  QSignalSpy Requested(&Editor, &CSourceEditor::LineExpansionRequested);
  QSignalSpy Toggled(&Editor, &CSourceEditor::LineExpansionStateToggled);
  // The cursor below an expanded line keeps its line, through expand and collapse.
  Editor.SetCursor(QPoint(0, L3 + 5));
  Editor.RequestLineExpansion(CSrcLoc(File, (U32)L1));
  EXPECT_EQ(Requested.size(), 1);
  EXPECT_EQ(Editor.GetPendingExpansionAddrs().size(), n1);
  Editor.ExpandPendingLines();
  ASSERT_EQ(Toggled.size(), 1);
  EXPECT_EQ(Toggled.last()[0].toInt(), L1);
  EXPECT_EQ(Editor.GetRowCount(), Editor.GetLineCount() + n1);
  EXPECT_EQ(Editor.GetRow(Editor.GetCursor().y()).Line, L3 + 6);
  // A second request before a collapse inserts nothing again.
  Editor.ExpandPendingLines();
  Editor.ClearPendingExpansion();
  EXPECT_EQ(Editor.GetRowCount(), Editor.GetLineCount() + n1);
  // Addresses to rows: the instruction row while expanded, (0, 0) once collapsed.
  const U64 Addr = ELF_GetSrcLineAddrs(CSrcLoc(File, (U32)L1)).first();
  const int Row1 = Editor.GetRowOfSrcLoc(CSrcLoc(File, (U32)L1)).y();
  EXPECT_EQ(Editor.GetRowOfAddr(Addr), QPoint(0, Row1 + 1));
  Editor.CollapseLine(Row1);
  EXPECT_EQ(Editor.GetRowOfAddr(Addr), QPoint(0, 0));
  EXPECT_EQ(Editor.GetRowCount(), Editor.GetLineCount());
  EXPECT_EQ(Editor.GetCursor(), QPoint(0, L3 + 5));
  EXPECT_FALSE(Editor.IsInExpansionHistory(CSrcLoc(File, (U32)L1)));
  // Three pending lines: one signal with -1.
  Toggled.clear();
  Editor.RequestLineExpansions(
      {CSrcLoc(File, (U32)L1), CSrcLoc(File, (U32)L2), CSrcLoc(File, (U32)L3)});
  Editor.ExpandPendingLines();
  Editor.ClearPendingExpansion();
  ASSERT_EQ(Toggled.size(), 1);
  EXPECT_EQ(Toggled.last()[0].toInt(), -1);
  EXPECT_FALSE(Editor.IsAllCollapsed());
  // An empty request emits nothing and empties the pending sets.
  Editor.RequestLineExpansion(CSrcLoc(File, (U32)L1));
  const int Before = Requested.size();
  Editor.RequestLineExpansions({});
  EXPECT_EQ(Requested.size(), Before);
  EXPECT_TRUE(Editor.GetPendingExpansionAddrs().isEmpty());
  // Collapse all without history, then restore: the same lines again.
  const int Rows = Editor.GetRowCount();
  Editor.CollapseAll(false);
  EXPECT_EQ(Editor.GetRowCount(), Editor.GetLineCount());
  EXPECT_TRUE(Editor.IsAllCollapsed());
  Editor.RestoreExpansions();
  Editor.ExpandPendingLines();
  Editor.ClearPendingExpansion();
  EXPECT_EQ(Editor.GetRowCount(), Rows);
  for (int Line : {L1, L2, L3}) {
    EXPECT_TRUE(Editor.IsInExpansionHistory(CSrcLoc(File, (U32)Line)));
    EXPECT_TRUE(Editor.GetRow(Editor.GetRowOfSrcLoc(CSrcLoc(File, (U32)Line)).y()).Expanded);
  }
  // The instruction texts of a line are those of its rows.
  EXPECT_EQ(Editor.GetLineInstTexts(CSrcLoc(File, (U32)L1)).size(), n1);
}

// Every line of basic.c expanded, encodings off and on. Each row has the disassembly line
// layout: eight address digits and three blanks; with encodings the encoding (halfwords)
// padded to the widest, four bytes, and three blanks; then the instruction text. Its address,
// text and encoding are objdump's under that line, the line's instruction texts are its rows'
// and a new address run starts exactly where the gap exceeds the widest encoding.
TEST_F(SourceEditorAddrTest, InlineRowsOfEveryLineOfBasicMatchObjdump) {
  const QString Source = QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c");
  QFile f(Source);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(f.readAll());
  std::set<std::string> Accepted = _InlineDiffs();
  for (const char* sElf : {"basic_m3_O0.elf", "basic_m3_O2.elf"}) {
    SCOPED_TRACE(sElf);
    Open(sElf);
    std::map<U64, LINE_INST> AllInsts;
    const auto Want = _ObjdumpLineInsts(m_Path, &AllInsts);
    ASSERT_GT(Want.size(), 20u);
    ELF_SetSrcFileAlias(ELF_GetSrcFilePath(ELF_GetSrcFileNo("basic.c")), Source);
    // The rows of every line, read back from their texts, and their address runs.
    std::map<int, std::vector<I32>> Blocks;
    auto Expand = [&](bool Encoding) {
      SCOPED_TRACE(Encoding ? "encodings" : "no encodings");
      SYSVAR_SetInt(PREF_SHOW_ENCODINGS_SRC, Encoding ? 1 : 0);
      CSourceEditor Editor;
      Editor.SetDocument(Text, Source);
      QList<CSrcLoc> All;
      for (int Row = 0; Row < Editor.GetRowCount(); Row++)
        All.append(CSrcLoc(Editor.GetDocFileNo(), (U32)Editor.GetRow(Row).Line));
      Editor.RequestLineExpansions(All);
      Editor.ExpandPendingLines();
      Editor.ClearPendingExpansion();
      const int TextCol = Encoding ? 23 : 11;
      std::map<int, std::vector<LINE_INST>> Got;
      std::map<int, QStringList> RowTexts;
      Blocks.clear();
      for (int Row = 0; Row < Editor.GetRowCount(); Row++) {
        const EDITOR_ROW& r = Editor.GetRow(Row);
        if (r.Kind != 0) continue;
        const QString t = r.Text.toString();
        EXPECT_EQ(t.left(8), QStringLiteral("%1").arg(r.Addr, 8, 16, QLatin1Char('0')).toUpper());
        EXPECT_EQ(t.mid(8, 3), QStringLiteral("   ")) << t.toStdString();
        if (Encoding) {
          EXPECT_EQ(t.mid(20, 3), QStringLiteral("   ")) << t.toStdString();
        }
        EXPECT_NE(t.mid(TextCol, 1), QStringLiteral(" ")) << t.toStdString();
        Got[r.Line].push_back({r.Addr, Encoding ? t.mid(11, 9).simplified() : QString(),
                               SRCTEST_InstText(t.mid(TextCol))});
        RowTexts[r.Line].append(t);
        Blocks[r.Line].push_back(r.Block);
      }
      for (const auto& [Line, Texts] : RowTexts)
        EXPECT_EQ(Editor.GetLineInstTexts(CSrcLoc(Editor.GetDocFileNo(), (U32)Line)), Texts);
      SYSVAR_SetInt(PREF_SHOW_ENCODINGS_SRC, 0);
      return Got;
    };
    const auto WithEncodings = Expand(true);
    const auto Got = Expand(false);
    // With encodings: the same rows, each encoding objdump's.
    ASSERT_EQ(WithEncodings.size(), Got.size());
    for (const auto& [Line, Insts] : WithEncodings) {
      ASSERT_EQ(Insts.size(), Got.at(Line).size()) << "line " << Line;
      for (size_t k = 0; k < Insts.size(); k++) {
        const LINE_INST& i = Insts[k];
        EXPECT_EQ(i.Addr, Got.at(Line)[k].Addr);
        EXPECT_EQ(i.Text, Got.at(Line)[k].Text);
        ASSERT_TRUE(AllInsts.count(i.Addr)) << std::hex << i.Addr;
        EXPECT_EQ(i.Encoding, AllInsts.at(i.Addr).Encoding) << std::hex << i.Addr;
      }
    }
    for (const auto& [Line, Insts] : Want) {
      const std::vector<LINE_INST> Mine = Got.count(Line) ? Got.at(Line) : std::vector<LINE_INST>();
      std::vector<U64> a, b;
      for (const LINE_INST& i : Insts)
        a.push_back(i.Addr);
      for (const LINE_INST& i : Mine)
        b.push_back(i.Addr);
      const std::string Key = std::string(sElf) + " " + std::to_string(Line) + " addrs";
      std::map<U64, QString> Texts;
      for (const LINE_INST& i : Insts)
        Texts[i.Addr] = i.Text;
      for (const LINE_INST& i : Mine) {
        if (!Texts.count(i.Addr) || Texts[i.Addr] == i.Text) continue;
        const std::string Diff = std::string(sElf) + " " +
                                 QString::number(i.Addr, 16).toStdString() + " " +
                                 i.Text.toStdString();
        EXPECT_TRUE(Accepted.erase(Diff)) << Diff << " objdump: " << Texts[i.Addr].toStdString();
      }
      if (a != b) {
        EXPECT_TRUE(Accepted.erase(Key)) << Key;
        continue;
      }
      // A new run starts exactly where the gap exceeds the widest encoding (4 bytes).
      for (size_t k = 1; k < Mine.size(); k++) {
        const bool Gap = Mine[k].Addr - Mine[k - 1].Addr > 4;
        EXPECT_EQ(Blocks[Line][k] - Blocks[Line][k - 1], Gap ? 1 : 0) << "line " << Line;
      }
    }
    for (const auto& [Line, Mine] : Got) {
      const std::string Key = std::string(sElf) + " " + std::to_string(Line) + " addrs";
      if (!Want.count(Line)) {
        EXPECT_TRUE(Accepted.erase(Key)) << Key;
      }
    }
    Close();
  }
  for (const std::string& s : Accepted)
    ADD_FAILURE() << "accepted difference no longer seen: " << s;
}

// basic.c of basic_m3_O0 in the source window's editor, with its first expandable row, that
// row's location and its addresses.
class SourceWindowExpansionTest : public SourceEditorAddrTest {
protected:
  void SetUp() override {
    SourceEditorAddrTest::SetUp();
    APP_SetGuiThread();
    MSG_InitCatalogue();
    Open("basic_m3_O0.elf");
    W = CSourceWindow::GetInstance();
    E = W->GetTextEditor();
    const QString Source = QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c");
    QFile f(Source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ELF_SetSrcFileAlias(ELF_GetSrcFilePath(ELF_GetSrcFileNo("basic.c")), Source);
    E->SetDocument(QString::fromUtf8(f.readAll()), Source);
    while (Row < E->GetRowCount() && !E->IsRowExpandable(Row))
      Row++;
    ASSERT_LT(Row, E->GetRowCount());
    // The editor's expansion history outlives its documents: an earlier test's expansion of
    // the line comes back with the document.
    E->CollapseLine(Row);
    Loc = CSrcLoc(E->GetDocFileNo(), (U32)E->GetRow(Row).Line);
    Addrs = ELF_GetSrcLineAddrs(Loc);
    ASSERT_FALSE(Addrs.isEmpty());
  }
  void TearDown() override {
    if (E != nullptr) E->Clear();
    SourceEditorAddrTest::TearDown();
  }
  CSourceWindow* W = nullptr;
  CSourceEditor* E = nullptr;
  int Row = 0;
  CSrcLoc Loc;
  QList<U64> Addrs;
};

// The source window builds expanded lines again when a preference of the instruction rows'
// texts changes: collapsed with the history kept, then requested again; other preferences
// leave them alone.
TEST_F(SourceWindowExpansionTest, InstTextPreferencesRebuildExpandedLines) {
  E->RequestLineExpansion(Loc);
  E->ExpandPendingLines();
  E->ClearPendingExpansion();
  ASSERT_EQ(E->GetRowCount(), E->GetLineCount() + Addrs.size());
  QSignalSpy Requested(E, &CSourceEditor::LineExpansionRequested);
  const struct {
    int VarID;
    I64 Value;
    bool Rebuilt;
    bool Encoding; // of the rows built again
  } aCase[] = {{PREF_SHOW_ENCODINGS_SRC, 1, true, true},
               {PREF_HEX_BLOCK_SEPARATOR, 0, true, true},
               {PREF_LINE_NUMBER_FREQ, 2, false, true},
               {PREF_SHOW_ENCODINGS_SRC, 0, true, false}};
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.VarID);
    Requested.clear();
    SYSVAR_SetInt((SYSVAR_ID)c.VarID, c.Value);
    W->SetPreference(c.VarID, c.Value);
    EXPECT_EQ(Requested.size(), c.Rebuilt ? 1 : 0);
    EXPECT_TRUE(E->IsInExpansionHistory(Loc));
    // The window applies the request at once: nothing stays pending.
    EXPECT_TRUE(E->GetPendingExpansionAddrs().isEmpty());
    ASSERT_EQ(E->GetRowCount(), E->GetLineCount() + Addrs.size());
    for (int k = 0; k < Addrs.size(); k++) {
      const QString Want = CDisassemblyWindow::GetInstLineText(Addrs[k], c.Encoding, true, false);
      EXPECT_EQ(E->GetRow(Row + 1 + k).Text.toString(), Want);
    }
  }
}

// The window answers the editor's requests as they come: a toggled line and the PC's line expand
// with their code disassembled first, and nothing stays pending.
TEST_F(SourceWindowExpansionTest, TheWindowAppliesExpansionRequests) {
  CODE_ResetCaches();
  ASSERT_FALSE(CODE_HasInstText(Addrs.first()));
  E->ToggleLineExpansion(Row);
  EXPECT_TRUE(E->GetRow(Row).Expanded);
  EXPECT_EQ(E->GetRowCount(), E->GetLineCount() + Addrs.size());
  EXPECT_TRUE(E->GetPendingExpansionAddrs().isEmpty());
  for (U64 a : Addrs)
    EXPECT_TRUE(CODE_HasInstText(a)) << std::hex << a;
  E->ToggleLineExpansion(Row);
  EXPECT_FALSE(E->GetRow(Row).Expanded);
  W->SetPcLoc(Loc);
  W->ExpandPcLine();
  EXPECT_TRUE(E->GetRow(Row).Expanded);
  EXPECT_TRUE(E->GetPendingExpansionAddrs().isEmpty());
}

} // namespace
