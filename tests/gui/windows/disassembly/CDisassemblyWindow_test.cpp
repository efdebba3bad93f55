// The disassembly window's navigation, actions and instruction steps on the simulated board:
// Run To Cursor and Set Next PC hand their commands the cursor's address and refuse without a
// cursor line; Go To "main" puts main's address (arm-none-eabi-nm) at the cursor and Go Back
// returns; the step over the recursive bl of fib stops where gdb's nexti on QEMU does (PC and
// SP), and a breakpoint inside the callee still stops it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <cstring>
#include <map>
#include <set>
#include <QTest>
#include <sstream>

#include "core/hostif.h"
#include "core/sysvar.h"
#include "device/corequery.h"
#include "device/regmap.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/backtrace.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/syntax.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/widgets/CLineTextCache_priv.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "device/CCallStack.h"
#include "symbols/code.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "tests/device/qemu_lines.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

enum : int {
  CMD_SET_NEXT_PC = ACTION_ID("Debug.SetNextPC"),
  CMD_RUN_TO = ACTION_ID("Debug.RunTo")
};

// A symbol's address (arm-none-eabi-nm).
U64 _NmAddr(const std::string& sElf, const std::string& sSym) {
  std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm " + sElf));
  std::string sAddr, sKind, sName;
  while (Nm >> sAddr >> sKind >> sName)
    if (sName == sSym) return std::stoull(sAddr, nullptr, 16);
  return ~0ULL;
}

// The address of the n-th "bl <Callee>" in Func (arm-none-eabi-objdump).
U64 _BlAddr(const std::string& sElf, const std::string& sFunc, const std::string& sCallee, int n) {
  std::istringstream Dump(TEST_RunTool("arm-none-eabi-objdump -d " + sElf));
  std::string sLine;
  bool In = false;
  while (std::getline(Dump, sLine)) {
    if (sLine.find("<" + sFunc + ">:") != std::string::npos)
      In = true;
    else if (In && sLine.empty())
      break;
    if (In && sLine.find("\tbl\t") != std::string::npos &&
        sLine.find("<" + sCallee + ">") != std::string::npos && n-- == 0)
      return std::stoull(sLine, nullptr, 16);
  }
  return ~0ULL;
}

// One instruction or data line of objdump -d.
struct DUMP_INST {
  U64 Addr;
  QString Encoding; // as objdump groups it
  QString Text;     // lower case, comment cut, blanks collapsed, no blank after a comma
  QString Func;     // the function whose block holds it
};

// An instruction text as the tests compare it: comment cut, blanks collapsed, no blank after a
// comma, lower case; a symbol-relative target as its address (symbols that share an address
// are the same place); objdump's data directives in the core's words.
QString _InstText(QString Text, const std::map<QString, U64>& Syms) {
  for (const char* sCut : {"@", ";"}) {
    const qsizetype k = Text.indexOf(QLatin1String(sCut));
    if (k >= 0) Text.truncate(k);
  }
  Text = Text.simplified().toLower().replace(QLatin1String(", "), QLatin1String(","));
  static const QRegularExpression Target(R"(<([^+>]+)(\+0x([0-9a-f]+))?>)");
  if (const auto m = Target.match(Text); m.hasMatch() && Syms.count(m.captured(1))) {
    const U64 Addr = Syms.at(m.captured(1)) + m.captured(3).toULongLong(nullptr, 16);
    Text.replace(m.capturedStart(), m.capturedLength(),
                 QStringLiteral("<%1>").arg(Addr & ~1ULL, 0, 16));
  }
  static const char* const aDirective[][2] = {
      {".word", "dc32"}, {".short", "dc16"}, {".byte", "dc8"}};
  for (const auto& d : aDirective) {
    if (Text.startsWith(QLatin1String(d[0]) + ' '))
      Text.replace(0, (qsizetype)strlen(d[0]), QLatin1String(d[1]));
  }
  return Text;
}

// The symbols by lower-case name (arm-none-eabi-nm).
std::map<QString, U64> _NmSyms(const std::string& sElf) {
  std::map<QString, U64> Out;
  std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm " + sElf));
  std::string sAddr, sKind, sName;
  while (Nm >> sAddr >> sKind >> sName)
    Out[QString::fromStdString(sName).toLower()] = std::stoull(sAddr, nullptr, 16);
  return Out;
}

// Every line of the code section's disassembly (arm-none-eabi-objdump -d, zero padding
// between functions decoded too), in address order.
std::vector<DUMP_INST> _DumpInsts(const std::string& sElf, const std::map<QString, U64>& Syms) {
  std::vector<DUMP_INST> Out;
  std::istringstream Dump(TEST_RunTool("arm-none-eabi-objdump -d -z " + sElf));
  static const QRegularExpression Func(R"(^[0-9a-f]+ <(.+)>:$)");
  static const QRegularExpression Inst(R"(^\s+([0-9a-f]+):\t([0-9a-f ]+)\t(.*)$)");
  QString Name;
  for (std::string s; std::getline(Dump, s);) {
    const QString q = QString::fromStdString(s);
    if (const auto m = Func.match(q); m.hasMatch()) {
      Name = m.captured(1);
    } else if (const auto m = Inst.match(q); m.hasMatch()) {
      Out.push_back({m.captured(1).toULongLong(nullptr, 16), m.captured(2).trimmed().toUpper(),
                     _InstText(m.captured(3), Syms), Name});
    }
  }
  return Out;
}

// The file and line of an address (arm-none-eabi-addr2line).
std::pair<QString, int> _Addr2Line(const std::string& sElf, U64 Addr) {
  char acCmd[64];
  snprintf(acCmd, sizeof(acCmd), " 0x%llx", (unsigned long long)Addr);
  const QString s =
      QString::fromStdString(TEST_RunTool("arm-none-eabi-addr2line -e " + sElf + acCmd)).trimmed();
  const qsizetype k = s.lastIndexOf(QLatin1Char(':'));
  return {s.left(k), s.mid(k + 1).section(QLatin1Char(' '), 0, 0).toInt()};
}

class DisassemblyWindowTest : public SimBoardTest {
public:
  // The board's run to the symbol; then the source window comes anew, so that its document
  // services replace the symbol database's plain ones as in a session.
  bool RunToSym(const char* sElf, const char* sSym) {
    if (!SimBoardTest::RunToSym(sElf, sSym)) return false;
    delete CSourceWindow::GetInstance();
    CSourceWindow::GetInstance(pMain.get());
    return true;
  }

protected:
  static void SetUpTestSuite() {
    TEST_App("gui_disassembly_test");
    ACTION_InitTable();
  }
  void SetUp() override {
    SimBoardTest::SetUp();
    pMain = std::make_unique<QMainWindow>();
    // The command dispatch the main window gives the two commands: record their arguments.
    for (int Id : {CMD_SET_NEXT_PC, CMD_RUN_TO}) {
      QAction* p = new QAction(pMain.get());
      p->setObjectName(ACTION_Get(Id).sObjectName);
      pMain->addAction(p);
      QObject::connect(p, &QAction::triggered, [this, Id] {
        aCommands.push_back({Id, ACTION_GetArg(Id)});
      });
    }
    ACTION_LinkWidgetActions(pMain.get());
    pWin = CDisassemblyWindow::GetInstance(pMain.get());
    pMain->setCentralWidget(pWin);
    // The register names as the main window gives them to the tokenizer.
    SYNTAX_SetRegisterLocationFunc(&REGMAP_GetRegisterDataLocation);
  }
  void TearDown() override {
    SYNTAX_SetRegisterLocationFunc(nullptr);
    SimBoardTest::TearDown();
  }
  // Waits for the device's next halt report after Pos and the end of the step.
  ::testing::AssertionResult WaitForHalt(size_t Pos) {
    if (PumpUntil(
            [&] { return HaltsFrom(Pos) > 0 && pDevice->IsHalted() && !pWin->IsSteppingOver(); },
            30000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << ::testing::PrintToString(
               std::vector<std::string>(aRecCalls.begin() + (long)Pos, aRecCalls.end()));
  }
  // Shows the PC in the source window at the line of Addr and expands that line as the main
  // window would once the code is analysed; the line's row, or -1.
  int ExpandPcLineAt(U64 Addr) {
    CSourceWindow* pSource = CSourceWindow::GetInstance();
    pSource->SetPc(pDevice->GetCurrentPC());
    pSource->ShowPcLoc(ELF_GetSrcLoc(Addr));
    CSourceEditor* pEditor = pSource->GetEditor();
    const int Row = pEditor->GetRowOfSrcLoc(ELF_GetSrcLoc(Addr)).y();
    if (Row < 0) return -1;
    if (!pEditor->GetRow(Row).Expanded) pEditor->ToggleLineExpansion(Row);
    pEditor->ExpandPendingLines();
    return pEditor->GetRow(Row).Expanded ? Row : -1;
  }
  CDisassemblyWindow* pWin = nullptr;
  std::vector<std::pair<int, QString>> aCommands;
};

TEST_F(DisassemblyWindowTest, RunToCursorAndSetNextPcNeedACursorLine) {
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  struct CASE {
    U64 Cursor;
    bool Enabled;
    const char* sArg;
  };
  const CASE aCase[] = {
      {~0ULL, false, ""},          // no cursor line: disabled, refused, nothing written
      {0x188, true, "0x00000188"}, // "0x" and eight digits
      {0x1a0, true, "0x000001A0"}, //
      {~0ULL, false, ""},          // the cursor line gone again
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sArg);
    aCommands.clear();
    pWin->SetCursorAddr(c.Cursor);
    EXPECT_EQ(c.Enabled, pWin->GetAction(DASM_ACTION_RUN_TO_CURSOR)->isEnabled());
    EXPECT_EQ(c.Enabled, pWin->GetAction(DASM_ACTION_SET_NEXT_PC)->isEnabled());
    EXPECT_EQ(c.Enabled, pWin->RunToCursor());
    EXPECT_EQ(c.Enabled, pWin->SetNextPC());
    if (c.Enabled) {
      const std::vector<std::pair<int, QString>> aWant = {{CMD_RUN_TO, c.sArg},
                                                          {CMD_SET_NEXT_PC, c.sArg}};
      EXPECT_EQ(aWant, aCommands);
    } else {
      EXPECT_TRUE(aCommands.empty());
    }
  }
  // A running target: the execution actions are off whatever the cursor.
  pWin->SetCursorAddr(0x188);
  DEVICE_PEEK::IsHalted(pDevice).store(false);
  pWin->UpdateActions();
  for (DASM_ACTIONS Id : {DASM_ACTION_RUN_TO_CURSOR, DASM_ACTION_SET_NEXT_PC, DASM_ACTION_SHOW_PC,
                          DASM_ACTION_STEP_INST, DASM_ACTION_STEP_OVER_INST})
    EXPECT_FALSE(pWin->GetAction(Id)->isEnabled()) << Id;
  EXPECT_TRUE(pWin->GetAction(DASM_ACTION_GO_TO)->isEnabled());
  DEVICE_PEEK::IsHalted(pDevice).store(true);
}

TEST_F(DisassemblyWindowTest, GoToMainAndBackThroughTheWaypoints) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  const U64 Main = _NmAddr(sElf, "main"), Fib = _NmAddr(sElf, "fib");
  ASSERT_NE(~0ULL, Main);
  EXPECT_FALSE(pWin->CanGoBack());
  pWin->GoBack(); // nothing to go back to
  EXPECT_EQ(~0ULL, pWin->GetCursorAddr());
  pWin->SetCursorAddr(0x100);
  ASSERT_TRUE(pWin->GoTo(QStringLiteral("main")));
  EXPECT_EQ(Main & ~1ULL, pWin->GetCursorAddr());
  EXPECT_EQ(QStringLiteral("main"), CDisassemblyWindow::GetLastGotoText());
  EXPECT_TRUE(pWin->GetAction(DASM_ACTION_GO_BACK)->isEnabled());
  // A name without an address changes nothing.
  EXPECT_FALSE(pWin->GoTo(QStringLiteral("no_such_function")));
  EXPECT_FALSE(pWin->GoTo(QString()));
  EXPECT_EQ(Main & ~1ULL, pWin->GetCursorAddr());
  // The same place twice is one waypoint.
  ASSERT_TRUE(pWin->GoTo(QStringLiteral("main")));
  EXPECT_EQ(2, pWin->GetHistory().size());
  ASSERT_TRUE(pWin->GoTo(QStringLiteral("fib")));
  EXPECT_EQ(Fib & ~1ULL, pWin->GetCursorAddr());
  pWin->GoBack();
  EXPECT_EQ(Main & ~1ULL, pWin->GetCursorAddr());
  pWin->GoBack();
  EXPECT_EQ(0x100u, pWin->GetCursorAddr());
  EXPECT_FALSE(pWin->CanGoBack());
  pWin->GoForward();
  pWin->GoForward();
  EXPECT_EQ(Fib & ~1ULL, pWin->GetCursorAddr());
  EXPECT_FALSE(pWin->GetAction(DASM_ACTION_GO_FORWARD)->isEnabled());
  // A new place after going back drops the places ahead.
  pWin->GoBack();
  ASSERT_TRUE(pWin->GoTo(QStringLiteral("0x188")));
  EXPECT_FALSE(pWin->CanGoForward());
  // Show PC puts the PC at the cursor.
  pWin->ShowPC();
  EXPECT_EQ(pDevice->GetCurrentPC(), pWin->GetCursorAddr());
  // The same place twice in a row is recorded once.
  const qsizetype Places = pWin->GetHistory().size();
  pWin->PushWaypoint();
  pWin->PushWaypoint();
  EXPECT_EQ(Places, pWin->GetHistory().size());
  // The remembered text is cut when loaded.
  QSettings().setValue(QStringLiteral("AppData/DisassemblyWindow/Last Input Text"),
                       QString(5000, QLatin1Char('a')));
  EXPECT_EQ((qsizetype)CDisassemblyWindow::MAX_GOTO_TEXT,
            CDisassemblyWindow::GetLastGotoText().size());
}

// The run to the address after the bl stops first where a deeper call of the recursion
// returns there; the device runs on until the step's own frame does, as gdb's nexti, and the
// windows hear of one stop only.
TEST_F(DisassemblyWindowTest, StepOverTheRecursiveBlOfFibStopsInTheSameFrameAsGdbsNexti) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  const U64 Bl = _BlAddr(sElf, "fib", "fib", 0);
  ASSERT_NE(~0ULL, Bl);
  char acBreak[40];
  snprintf(acBreak, sizeof(acBreak), "break *0x%llx", (unsigned long long)Bl);
  std::string sWhy;
  const std::vector<TEST_LINE_STOP> aGdb =
      TEST_QemuLines(sElf, std::string(acBreak) + ";continue;delete;nexti", &sWhy);
  if (aGdb.empty()) GTEST_SKIP() << sWhy;
  const TEST_LINE_STOP& Gdb = aGdb.back();
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  ASSERT_TRUE(ContinueTo(Bl));
  const U64 StartSP = TEST_Reg(YELKINSIM_REG_SP);
  EXPECT_EQ(aGdb[aGdb.size() - 2].SP, StartSP);
  const size_t Pos = aRecCalls.size();
  const U32 Serial = CViewData::GetInstance()->GetStopSerial();
  pWin->StepOverInst();
  ASSERT_TRUE(WaitForHalt(Pos));
  Pump(50);
  EXPECT_EQ(Gdb.PC, TEST_Reg(YELKINSIM_REG_PC) & ~1u);
  EXPECT_EQ(Gdb.SP, TEST_Reg(YELKINSIM_REG_SP));
  EXPECT_EQ(StartSP, TEST_Reg(YELKINSIM_REG_SP));
  EXPECT_EQ(Serial + 1, CViewData::GetInstance()->GetStopSerial()) << "one stop announced";
}

// A breakpoint inside the callee ends the step over the call there.
TEST_F(DisassemblyWindowTest, StepOverABlStopsAtABreakpointInTheCallee) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  const U64 Bl = _BlAddr(sElf, "main", "fib", 0), Fib = _NmAddr(sElf, "fib");
  ASSERT_NE(~0ULL, Bl);
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  ASSERT_TRUE(ContinueTo(Bl));
  U32 h = 0;
  {
    auto Guard = Lock();
    h = (U32)YELKIN_SetBPEx_64(Fib + 2, YELKINARM_BP_TYPE_ANY);
    ASSERT_NE(0u, h);
  }
  const size_t Pos = aRecCalls.size();
  pWin->StepOverInst();
  ASSERT_TRUE(WaitForHalt(Pos));
  Pump(100);
  {
    auto Guard = Lock();
    YELKINARM_ClrBPEx(h);
  }
  EXPECT_EQ(Fib + 2, TEST_Reg(YELKINSIM_REG_PC) & ~1u);
  EXPECT_TRUE(pDevice->IsHalted());
}

// The arranged block over the whole code section against objdump -d: one instruction line per
// line objdump lists (literal-pool words too), at its address, with its text; the function
// labels above their first lines; the source line of a function's first address as
// addr2line names it; the instruction text at the column the address width sets.
void _CheckLinesAgainstObjdump(DisassemblyWindowTest* pTest, CDisassemblyWindow* pWin,
                               const char* sName) {
  {
    const std::string sElf = TEST_FirmwarePath(sName);
    const std::map<QString, U64> Syms = _NmSyms(sElf);
    const std::vector<DUMP_INST> aWant = _DumpInsts(sElf, Syms);
    ASSERT_GT(aWant.size(), 100u);
    ASSERT_TRUE(pTest->RunToSym(sName, "main"));
    ASSERT_TRUE(pWin->ArrangeRange(aWant.front().Addr, aWant.back().Addr + 4));
    std::map<U64, int> LineOf;
    for (int Line = 0; Line < pWin->GetLineCount(); Line++) {
      if (!pWin->IsTextLine(Line)) LineOf[pWin->GetLineAddr(Line)] = Line;
    }
    std::set<U64> Extra;
    for (const auto& [Addr, Line] : LineOf)
      Extra.insert(Addr);
    for (const DUMP_INST& w : aWant)
      Extra.erase(w.Addr);
    EXPECT_TRUE(Extra.empty()) << ::testing::PrintToString(Extra);
    QString Func;
    int SrcChecked = 0;
    for (const DUMP_INST& w : aWant) {
      SCOPED_TRACE(QString::number(w.Addr, 16).toStdString());
      ASSERT_TRUE(LineOf.count(w.Addr));
      const int Line = LineOf[w.Addr];
      EXPECT_EQ(Line, pWin->GetLineOfAddr(w.Addr));
      const QString Text = pWin->GetInstLineText(w.Addr, false, false, false);
      EXPECT_EQ(QStringLiteral("%1").arg(w.Addr, 8, 16, QLatin1Char('0')).toUpper().toStdString(),
                Text.left(8).toStdString());
      EXPECT_EQ("   ", Text.mid(8, 3).toStdString());
      EXPECT_EQ(w.Text.toStdString(), _InstText(Text.mid(11), Syms).toStdString());
      // With the encoding: objdump's bytes in its grouping, the text at its column.
      const QString WithEnc = pWin->GetInstLineText(w.Addr, true, false, false);
      EXPECT_EQ(w.Encoding.toStdString(), WithEnc.mid(11, 12).trimmed().toStdString());
      EXPECT_EQ(Text.mid(11).toStdString(), WithEnc.mid(23).toStdString());
      // The function's first line: its label and its source line head the run.
      if (w.Func == Func) continue;
      Func = w.Func;
      const int First = pWin->GetFirstLineOfRun(Line);
      QStringList Texts;
      for (int k = First; k < Line; k++)
        Texts.append(pWin->GetBlock().Lines[k].Text);
      EXPECT_TRUE(Texts.contains(w.Func)) << Texts.join('|').toStdString();
      const auto [sFile, SrcLine] = _Addr2Line(sElf, w.Addr);
      QFile f(sFile);
      if (SrcLine <= 0 || !f.open(QIODevice::ReadOnly)) continue;
      const QString Src = QString::fromUtf8(f.readAll()).split('\n').value(SrcLine - 1).trimmed();
      SrcChecked++;
      bool Found = false;
      for (int k = First; k < Line; k++) {
        const DASM_LINE& l = pWin->GetBlock().Lines[k];
        if (l.Loc.Line == (U32)SrcLine) Found = l.Text == Src;
      }
      EXPECT_TRUE(Found) << sFile.toStdString() << ":" << SrcLine << " " << Src.toStdString()
                         << " | " << Texts.join('|').toStdString();
    }
    EXPECT_GE(SrcChecked, 10); // the functions of basic.c at least
  }
}

TEST_F(DisassemblyWindowTest, InstructionLinesOfEveryFunctionMatchObjdumpAtO0) {
  _CheckLinesAgainstObjdump(this, pWin, "basic_m3_O0.elf");
}

TEST_F(DisassemblyWindowTest, InstructionLinesOfEveryFunctionMatchObjdumpAtO2) {
  _CheckLinesAgainstObjdump(this, pWin, "basic_m3_O2.elf");
}

} // namespace

namespace {

// The layout of an instruction line: the instruction text's column by encoding and indent, and
// comments moved to their column.
TEST_F(DisassemblyWindowTest, InstructionLineColumnsAndCommentAlignment) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  const U64 Main = _NmAddr(sElf, "main") & ~1ULL;
  const int MaxLen = (int)Core::Info.MaxInstLen;
  ASSERT_EQ(4, MaxLen);
  pWin->GetInstLineText(Main, false, false, false);
  const QString Text = CODE_GetInstText(Main);
  ASSERT_FALSE(Text.isEmpty());
  struct CASE {
    bool Encoding, Indent, ShowText;
    int Column;
  };
  const CASE aCase[] = {
      {false, false, true, 11},             // 8 address digits and 3 blanks
      {false, true, true, 12},              // indented below label and source lines
      {false, true, false, 11},             // nothing to indent below
      {true, false, true, 15 + 2 * MaxLen}, // the encoding field
      {true, true, true, 16 + 2 * MaxLen},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(::testing::Message() << c.Encoding << c.Indent << c.ShowText);
    SYSVAR_SetInt(PREF_SHOW_ASM_SOURCE, c.ShowText);
    SYSVAR_SetInt(PREF_SHOW_ASM_LABELS, c.ShowText);
    const QString Line = pWin->GetInstLineText(Main, c.Encoding, false, c.Indent);
    EXPECT_EQ(Text.toStdString(), Line.mid(c.Column).toStdString());
    const QString Addr = QStringLiteral("%1").arg(Main, 8, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(((c.Indent && c.ShowText ? " " : "") + Addr).toStdString(),
              Line.left(c.Indent && c.ShowText ? 9 : 8).toStdString());
  }
  EXPECT_TRUE(pWin->GetInstLineText(~0ULL, false, false, false).isEmpty());
  // Comments: "//", else ';', at column 45 with at least one blank before them.
  const QString At20 = QString(20, 'a') + "; c";
  EXPECT_EQ(45, CDisassemblyWindow::AlignComment(At20).indexOf(';'));
  const QString At50 = QString(50, 'a') + "; c";
  EXPECT_EQ(51, CDisassemblyWindow::AlignComment(At50).indexOf(';'));
  const QString Slashes = QString(10, 'a') + "// c ; d";
  EXPECT_EQ(45, CDisassemblyWindow::AlignComment(Slashes).indexOf("//"));
  EXPECT_EQ(QStringLiteral("mov r0, r1"), CDisassemblyWindow::AlignComment("mov r0, r1"));
  // Addresses without code show no decoded instruction: data as the core formats it, only the
  // data item's bytes (the char at the start of .data), or "?" where nothing is known.
  struct FAR {
    U64 Addr;
    const char* sEncoding;
    const char* sText;
  };
  const FAR aFar[] = {
      {0x10000, "", "?"},             // beyond the code image
      {0x20000000, "41", "DC8 0x41"}, // the initial value of .data's first byte
      {0xFFFFFFF0, "", "?"},          // the end of the address space
  };
  for (const FAR& f : aFar) {
    const QString Far = pWin->GetInstLineText(f.Addr, true, true, false);
    EXPECT_EQ(f.sEncoding, Far.mid(8, 15).trimmed().toStdString()) << Far.toStdString();
    EXPECT_EQ(f.sText, Far.mid(23).simplified().toStdString());
  }
}

} // namespace

namespace {

// The lines of the current block that are text lines of one kind.
int _CountTextLines(CDisassemblyWindow* pWin, bool Source) {
  int n = 0;
  for (int Line = 0; Line < pWin->GetLineCount(); Line++) {
    if (pWin->IsTextLine(Line) && (pWin->GetBlock().Lines[Line].Loc.Line != 0) == Source) n++;
  }
  return n;
}

// Following a branch: only from a line with a known target, recorded as a waypoint; the
// core's disassembly anchor is the last address shown, and none once the window is gone.
TEST_F(DisassemblyWindowTest, FollowBranchOnlyToAKnownTargetAndTheAnchorFollowsTheView) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  const U64 Main = _NmAddr(sElf, "main") & ~1ULL;
  const U64 Bl = _BlAddr(sElf, "main", "update_scalars", 0);
  const U64 Callee = _NmAddr(sElf, "update_scalars") & ~1ULL;
  ASSERT_NE(~0ULL, Bl);
  EXPECT_EQ(~0ULL, Core::DasmAnchorAddr.load());
  // An empty window follows nothing.
  pWin->SetCursorAddr(Bl);
  EXPECT_TRUE(pWin->IsEmpty());
  EXPECT_FALSE(pWin->FollowBranch());
  EXPECT_FALSE(pWin->GetAction(DASM_ACTION_SHOW_TARGET_ADDR)->isEnabled());
  ASSERT_TRUE(pWin->GoTo(QStringLiteral("main")));
  EXPECT_EQ(Main, Core::DasmAnchorAddr.load());
  EXPECT_EQ(Main, pWin->GetLastTargetAddr());
  // The view starts with main's label line, its instruction line follows its text lines.
  const int MainLine = pWin->GetLineOfAddr(Main);
  ASSERT_GE(MainLine, 0);
  EXPECT_EQ(pWin->GetFirstLineOfRun(MainLine), pWin->GetTopLine());
  EXPECT_EQ("main", pWin->GetLineText(pWin->GetTopLine()).toStdString());
  EXPECT_EQ(pWin->GetTopLine(), pWin->FindTextLineAbove(MainLine));
  EXPECT_FALSE(pWin->IsTextLine(MainLine));
  EXPECT_EQ(~0ULL, pWin->GetLineAddr(-1));
  EXPECT_EQ(~0ULL, pWin->GetLineAddr(pWin->GetLineCount()));
  EXPECT_TRUE(pWin->GetLineText(-1).isEmpty());
  EXPECT_EQ(-1, pWin->GetLineOfAddr(Main + 1)); // not an instruction start
  struct CASE {
    U64 Cursor;
    bool Follows;
    U64 Target;
  };
  const CASE aCase[] = {
      {Main, false, Main},   // push: no target
      {Bl, true, Callee},    // bl update_scalars
      {~0ULL, false, ~0ULL}, // no cursor line
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.Cursor);
    pWin->SetCursorAddr(c.Cursor);
    const int Waypoints = (int)pWin->GetHistory().size();
    EXPECT_EQ(c.Follows, pWin->GetAction(DASM_ACTION_SHOW_TARGET_ADDR)->isEnabled());
    EXPECT_EQ(c.Follows, pWin->FollowBranch());
    EXPECT_EQ(c.Target, pWin->GetCursorAddr());
    if (!c.Follows) {
      EXPECT_EQ(Waypoints, pWin->GetHistory().size());
      continue;
    }
    EXPECT_EQ(c.Target, Core::DasmAnchorAddr.load());
    EXPECT_GE(pWin->GetLineOfAddr(c.Target), 0);
    pWin->GoBack();
    EXPECT_EQ(c.Cursor, pWin->GetCursorAddr());
  }
  // A new program file: nothing of the old one's places or cursor stays, and its entry
  // function (the parser's, main) is shown from its label line.
  ASSERT_TRUE(pWin->GoTo(QStringLiteral("update_scalars")));
  pWin->OnProgramFileOpened(QString::fromStdString(sElf));
  EXPECT_FALSE(pWin->IsEmpty());
  EXPECT_TRUE(pWin->GetHistory().isEmpty());
  EXPECT_FALSE(pWin->CanGoBack());
  EXPECT_EQ(~0ULL, pWin->GetCursorAddr());
  EXPECT_EQ(Main, Core::DasmAnchorAddr.load());
  EXPECT_EQ(pWin->GetFirstLineOfRun(pWin->GetLineOfAddr(Main)), pWin->GetTopLine());
  // The same file again keeps the view; closing it empties the window.
  ASSERT_TRUE(pWin->GoTo(QStringLiteral("update_scalars")));
  const U64 Top = pWin->GetLineAddr(pWin->GetTopLine());
  pWin->OnProgramFileOpened(QString::fromStdString(sElf));
  EXPECT_EQ(Top, pWin->GetLineAddr(pWin->GetTopLine()));
  EXPECT_TRUE(pWin->GetHistory().isEmpty());
  pWin->OnProgramFileOpened(QString());
  EXPECT_TRUE(pWin->IsEmpty()); // connected, no lines
  EXPECT_EQ(~0ULL, Core::DasmAnchorAddr.load());
  ASSERT_TRUE(pWin->GoTo(QStringLiteral("main")));
  EXPECT_EQ(Main, Core::DasmAnchorAddr.load());
  pMain.reset();
  EXPECT_EQ(~0ULL, Core::DasmAnchorAddr.load());
}

// The view toggles edit their preferences and the block is arranged again with or without the
// label and source lines; the actions follow their rules.
TEST_F(DisassemblyWindowTest, ViewTogglesRearrangeAndActionsFollowTheirRules) {
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  ASSERT_TRUE(pWin->GoTo(QStringLiteral("main")));
  struct CASE {
    bool Labels, Source;
  };
  const CASE aCase[] = {{true, true}, {false, true}, {true, false}, {false, false}, {true, true}};
  for (const CASE& c : aCase) {
    SCOPED_TRACE(::testing::Message() << c.Labels << c.Source);
    QAction* pLabels = pWin->GetAction(DASM_ACTION_SHOW_LABELS);
    QAction* pSource = pWin->GetAction(DASM_ACTION_SHOW_SOURCE);
    if (pLabels->isChecked() != c.Labels) pLabels->trigger();
    if (pSource->isChecked() != c.Source) pSource->trigger();
    EXPECT_EQ(c.Labels, SYSVAR_GetInt(PREF_SHOW_ASM_LABELS) != 0);
    EXPECT_EQ(c.Source, SYSVAR_GetInt(PREF_SHOW_ASM_SOURCE) != 0);
    EXPECT_EQ(c.Labels, _CountTextLines(pWin, false) > 0);
    EXPECT_EQ(c.Source, _CountTextLines(pWin, true) > 0);
    // Instruction lines are indented exactly when text lines may be shown.
    const int Line = pWin->GetLineOfAddr(pWin->GetLineAddr(pWin->GetLineCount() - 1));
    EXPECT_EQ(c.Labels || c.Source, pWin->GetLineText(Line).startsWith(' '));
  }
  struct ENABLED {
    DASM_ACTIONS Id;
    bool Enabled;
  };
  const ENABLED aEnabled[] = {
      {DASM_ACTION_GO_TO, true},
      {DASM_ACTION_SHOW_PC, true},
      {DASM_ACTION_SHOW_INST_ENCODINGS, true},
      {DASM_ACTION_SET_PLUGIN, true},
      {DASM_ACTION_SHOW_CODE_PROFILE, true}, // the simulated board's trace source records
      {DASM_ACTION_RESET_CODE_PROFILE, true},
      {DASM_ACTION_EDIT_SCRIPT, false}, // no disassembly plug-in script loaded
      {DASM_ACTION_RELOAD_PLUGIN, false},
  };
  pWin->UpdateActions();
  for (const ENABLED& e : aEnabled)
    EXPECT_EQ(e.Enabled, pWin->GetAction(e.Id)->isEnabled()) << e.Id;
  // The command table's entries know the actions by their object names and give their
  // shortcuts; the shortcuts work while the window has the focus.
  for (int Id = ACTION_ID("actionAsmGotoAddr"); Id <= ACTION_ID("actionAsmReloadPlugin"); Id++) {
    const QAction* pFound = nullptr;
    for (int i = 0; i < DASM_NUM_ACTIONS; i++) {
      if (pWin->GetAction((DASM_ACTIONS)i)->objectName() == ACTION_Get(Id).sObjectName)
        pFound = pWin->GetAction((DASM_ACTIONS)i);
    }
    ASSERT_NE(nullptr, pFound) << Id;
    EXPECT_EQ(QKeySequence(ACTION_Get(Id).sShortcut), pFound->shortcut()) << Id;
    EXPECT_EQ(Qt::WidgetWithChildrenShortcut, pFound->shortcutContext()) << Id;
    EXPECT_FALSE(pFound->toolTip().isEmpty()) << Id;
    EXPECT_FALSE(pFound->statusTip().isEmpty()) << Id;
  }
  // The navigation, run and plug-in actions carry their icons; the view toggles none.
  for (DASM_ACTIONS Id :
       {DASM_ACTION_GO_BACK, DASM_ACTION_GO_FORWARD, DASM_ACTION_GO_TO, DASM_ACTION_SHOW_PC,
        DASM_ACTION_RUN_TO_CURSOR, DASM_ACTION_SET_NEXT_PC, DASM_ACTION_SHOW_TARGET_ADDR,
        DASM_ACTION_SET_PLUGIN, DASM_ACTION_EDIT_SCRIPT, DASM_ACTION_RELOAD_PLUGIN})
    EXPECT_FALSE(pWin->GetAction(Id)->icon().isNull()) << Id;
  EXPECT_TRUE(pWin->GetAction(DASM_ACTION_SHOW_SOURCE)->icon().isNull());
}

} // namespace

namespace {

// The pixels of a side bar row that differ from the side bar's background: its icons.
int _SideBarInk(CSideBar* pBar, int ViewRow) {
  const QImage Image = pBar->grab().toImage();
  const QRgb Back = GetSideBarColor().rgb() | 0xFF000000u;
  const int h = pBar->RowHeight;
  int n = 0;
  for (int y = ViewRow * h; y < (ViewRow + 1) * h && y < Image.height(); y++) {
    for (int x = 0; x < pBar->GetIconColumnWidth() && x < Image.width(); x++)
      n += (Image.pixel(x, y) | 0xFF000000u) != Back;
  }
  return n;
}

// The colour of a view row of the canvas, sampled right of any text.
QRgb _RowColor(QWidget* pCanvas, const QImage& Image, int Row, int LineHeight) {
  return Image.pixel(pCanvas->width() - 3, Row * LineHeight + LineHeight / 2);
}

// The shown window paints its lines: the PC line in the PC colour of its activation, label
// lines on the label background, and it follows the PC to a halt outside its block.
TEST_F(DisassemblyWindowTest, ThePcLineIsPaintedAndFollowedAtHalts) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  pMain->resize(900, 700);
  pMain->show();
  Pump(50);
  QWidget* pCanvas = pWin->GetCanvas();
  const int h = QFontMetrics(pCanvas->font()).height();
  ASSERT_GT(pWin->GetVisibleLineCount(), 10);
  pWin->ShowPC();
  const U64 PC = pDevice->GetCurrentPC();
  const int PcRow = pWin->GetLineOfAddr(PC) - pWin->GetTopLine();
  ASSERT_GE(PcRow, 0);
  ASSERT_LT(PcRow, pWin->GetVisibleLineCount());
  const int LabelRow = pWin->GetFirstLineOfRun(pWin->GetLineOfAddr(PC)) - pWin->GetTopLine();
  ASSERT_TRUE(pWin->IsTextLine(pWin->GetTopLine() + LabelRow));
  for (bool Active : {false, true}) {
    SCOPED_TRACE(Active);
    pWin->SetActive(Active);
    const QImage Image = pCanvas->grab().toImage();
    EXPECT_EQ(GetAppColor(Active ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE).rgb(),
              _RowColor(pCanvas, Image, PcRow, h) | 0xFF000000u);
    EXPECT_EQ(GetAppColor(COLOR_ASM_LABEL_BACKG).rgb(),
              _RowColor(pCanvas, Image, LabelRow, h) | 0xFF000000u);
  }
  // A halt in another function: the block is arranged around the new PC.
  const U64 Fib = _NmAddr(sElf, "fib") & ~1ULL;
  ASSERT_TRUE(ContinueTo(Fib));
  Pump(50);
  EXPECT_EQ(Fib, pDevice->GetCurrentPC() & ~1ULL);
  const int FibLine = pWin->GetLineOfAddr(Fib);
  ASSERT_GE(FibLine, 0);
  EXPECT_GE(FibLine, pWin->GetTopLine());
  EXPECT_LT(FibLine, pWin->GetTopLine() + pWin->GetVisibleLineCount());
  pWin->ShowPC();
  setenv("TAVIO_SCREENSHOT_DIR", TAVIO_DEFAULT_SCREENSHOT_DIR, 0);
  EXPECT_FALSE(TEST_SaveScreenshot(pMain->grab().toImage(), "CDisassemblyWindow_PcLine").isEmpty());
}

// Instruction steps that keep the view and its block repaint the bands of the old and the new PC
// lines alone; the screen then shows what a whole paint shows.
TEST_F(DisassemblyWindowTest, AnInstructionStepRepaintsTheOldAndTheNewPcLinesAlone) {
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  CSourceWindow::GetInstance()->hide(); // outside any layout, it would cover the canvas
  pMain->resize(900, 700);
  pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
  pWin->ShowPC();
  QWidget* pCanvas = pWin->GetCanvas();
  const int h = QFontMetrics(pCanvas->font()).height();
  QRegion Painted;
  struct CFilter : QObject {
    explicit CFilter(QRegion* p) : pPainted(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) *pPainted += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
    QRegion* pPainted;
  } Filter(&Painted);
  pCanvas->installEventFilter(&Filter);
  const auto Band = [&](U64 Addr) {
    return QRect(0, (pWin->GetLineOfAddr(Addr) - pWin->GetTopLine()) * h, pCanvas->width(), h);
  };
  int Checked = 0;
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    const U64 Old = pDevice->GetCurrentPC() & ~1ULL;
    const int Top = pWin->GetTopLine(), OldLine = pWin->GetLineOfAddr(Old);
    pCanvas->repaint();
    QCoreApplication::processEvents();
    Painted = QRegion();
    const size_t Pos = aRecCalls.size();
    pDevice->StepInstAsync();
    ASSERT_TRUE(PumpUntil(
        [&] {
          return std::any_of(
                     aRecCalls.begin() + (long)Pos, aRecCalls.end(),
                     [](const std::string& c) { return c.rfind("R:JT_STEP_INST", 0) == 0; }) &&
                 pDevice->IsHalted() && !pDevice->IsStepping();
        },
        30000));
    const U64 New = pDevice->GetCurrentPC() & ~1ULL;
    // A scroll or a block arranged anew draws it all.
    if (pWin->GetTopLine() != Top || New == Old || pWin->GetLineOfAddr(New) < 0 || OldLine < Top ||
        pWin->GetLineOfAddr(Old) != OldLine)
      continue;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Painted.contains(Band(New).center()); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Painted, QRegion(Band(Old)) + Band(New));
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
      EXPECT_EQ(TEST_WidgetOnScreen(pCanvas), TEST_WidgetPaintedWhole(pCanvas));
    }
    Checked++;
  }
  pCanvas->removeEventFilter(&Filter);
  EXPECT_GE(Checked, 3) << "too few steps moved the PC within the view";
}

// The side bar's arrows: the PC arrow on the PC's row with frame 0 selected; with the caller's
// frame selected, the frame arrow on the row of that frame's PC (gdb's "frame 1" address) and
// no PC arrow; every visible instruction row carries its address.
TEST_F(DisassemblyWindowTest, SideBarArrowsFollowTheSelectedFrame) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  pMain->resize(900, 700);
  pMain->show();
  const U64 Fib = _NmAddr(sElf, "fib") & ~1ULL;
  ASSERT_TRUE(ContinueTo(Fib));
  Pump(50);
  ASSERT_TRUE(UnwindCallStack());
  CCallStack* pStack = CCallStack::GetInstance();
  ASSERT_GE(pStack->GetNumFrames(), 2);
  CSideBar* pBar = pWin->GetSideBar();
  // The rows of an icon, by view row.
  auto RowsOf = [pBar](I32 Icon) {
    QList<int> Rows;
    for (auto It = pBar->RowIcons2.cbegin(); It != pBar->RowIcons2.cend(); ++It) {
      if (It.value() == Icon) Rows << It.key();
    }
    return Rows;
  };
  pWin->ShowPC();
  pWin->UpdateSideBar();
  EXPECT_EQ(QList<int>{pWin->GetLineOfAddr(Fib) - pWin->GetTopLine()}, RowsOf(SIDEBAR_ICON_PC));
  EXPECT_TRUE(RowsOf(SIDEBAR_ICON_CALL_SITE).isEmpty());
  int Visible = 0;
  for (int r = 0; r < pWin->GetVisibleLineCount(); r++) {
    const int Line = pWin->GetTopLine() + r;
    if (Line >= pWin->GetLineCount() || pWin->IsTextLine(Line)) continue;
    ASSERT_TRUE(pBar->RowAddrs.contains(r)) << r;
    EXPECT_EQ(pWin->GetLineAddr(Line), pBar->RowAddrs[r].Start);
    Visible++;
  }
  EXPECT_GT(Visible, 5);
  // The caller's frame: its PC is the call site, a "bl" to fib in objdump's listing.
  pStack->SelectFrame(1);
  const U64 CallerPc = pStack->GetSelectedFrame().PC & ~1ULL;
  bool IsCall = false;
  for (const DUMP_INST& w : _DumpInsts(sElf, _NmSyms(sElf))) {
    if (w.Addr == CallerPc)
      IsCall = w.Text.startsWith("bl ") && w.Text.endsWith(QStringLiteral("<%1>").arg(Fib, 0, 16));
  }
  EXPECT_TRUE(IsCall) << std::hex << CallerPc;
  pWin->ShowAddr(CallerPc, true, false);
  pWin->UpdateSideBar();
  EXPECT_EQ(QList<int>{pWin->GetLineOfAddr(CallerPc) - pWin->GetTopLine()},
            RowsOf(SIDEBAR_ICON_CALL_SITE));
  EXPECT_TRUE(RowsOf(SIDEBAR_ICON_PC).isEmpty());
  pStack->SelectFrame(0);
}

} // namespace

namespace {

// The tokens of an instruction text's operands as objdump writes them, comments cut: the
// texts of <symbol+offset> references, immediates and register names (objdump's ARM names).
struct DUMP_TOKENS {
  QStringList Refs, Immediates, Regs;
};
DUMP_TOKENS _DumpTokens(const QString& Operands) {
  static const QRegularExpression Token(R"(<[^>]*>|#[-0-9a-fA-FxX.]+|[A-Za-z_][A-Za-z_0-9.]*)");
  static const QRegularExpression RegName(R"(^(r[0-9]|sl|fp|ip|sp|lr|pc)$)");
  DUMP_TOKENS Out;
  QString Text = Operands;
  for (const char* sCut : {"@", ";"}) {
    const qsizetype k = Text.indexOf(QLatin1String(sCut));
    if (k >= 0) Text.truncate(k);
  }
  for (auto It = Token.globalMatch(Text); It.hasNext();) {
    const QString t = It.next().captured(0);
    if (t.startsWith('<'))
      Out.Refs << t;
    else if (t.startsWith('#'))
      Out.Immediates << t;
    else if (RegName.match(t.toLower()).hasMatch())
      Out.Regs << t.toLower();
  }
  return Out;
}

// Mode 4 over every instruction line of the code section, as the window writes it, with the
// ARM core's register map: the mnemonic objdump names is a mnemonic token at the mnemonic
// column, and in the operands (comments cut) objdump's <symbol+offset> references are labels,
// its immediates immediates and its register names registers, each in objdump's order; no
// other word is a mnemonic or a register.
TEST_F(DisassemblyWindowTest, InstructionLineTokensMatchObjdumpClasses) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  QStringList Regs = {"sl", "fp", "ip", "sp", "lr", "pc"};
  for (int r = 0; r <= 9; r++)
    Regs << QStringLiteral("r%1").arg(r);
  for (const QString& r : Regs)
    EXPECT_TRUE(SYNTAX_IsCpuRegisterName(r.toUpper())) << r.toStdString();
  EXPECT_FALSE(SYNTAX_IsCpuRegisterName(QStringLiteral("fib")));
  EXPECT_FALSE(SYNTAX_IsCpuRegisterName(QString()));
  // objdump's own texts, not the normalized ones of _DumpInsts.
  std::map<U64, std::pair<QString, QString>> Dump; // mnemonic, operands
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -d -z " + sElf));
  static const QRegularExpression Inst(R"(^\s+([0-9a-f]+):\t[0-9a-f ]+\t(\S+)\s*(.*)$)");
  for (std::string l; std::getline(In, l);) {
    if (const auto m = Inst.match(QString::fromStdString(l)); m.hasMatch())
      Dump[m.captured(1).toULongLong(nullptr, 16)] = {m.captured(2), m.captured(3)};
  }
  ASSERT_GT(Dump.size(), 500u);
  ASSERT_TRUE(pWin->ArrangeRange(Dump.begin()->first, Dump.rbegin()->first + 4));
  const int Col = 11; // 8 address digits and 3 blanks, no encoding
  int Lines = 0, NumRegs = 0, NumRefs = 0, NumImms = 0;
  for (const auto& [Addr, Want] : Dump) {
    const QString Text = pWin->GetInstLineText(Addr, false, false, false);
    SCOPED_TRACE(Text.toStdString());
    ASSERT_FALSE(Text.isEmpty());
    QList<SYNTAX_RANGE> Ranges;
    QList<I32> Classes;
    I32 State = 0;
    SYNTAX_Tokenize(SYNTAX_MODE_DISASM, Col, Text, Ranges, Classes, State);
    qsizetype Comment = Text.size();
    for (const char* sCut : {"@", ";"}) {
      const qsizetype k = Text.indexOf(QLatin1String(sCut), Col);
      if (k >= 0) Comment = qMin(Comment, k);
    }
    QString Mnemonic;
    DUMP_TOKENS Got;
    for (int k = 0; k < Ranges.size(); k++) {
      if (Ranges[k].Start >= Comment) break;
      const QString Word = Text.mid(Ranges[k].Start, Ranges[k].Len);
      if (Ranges[k].Start == Col && Classes[k] == SYNTAX_MNEMONIC) {
        Mnemonic = Word;
        continue;
      }
      EXPECT_NE(SYNTAX_MNEMONIC, Classes[k]) << Word.toStdString();
      if (Classes[k] == SYNTAX_REGISTER) Got.Regs << Word.toLower();
      if (Classes[k] == SYNTAX_IMMEDIATE) Got.Immediates << Word;
      if (Classes[k] == SYNTAX_LABEL && Word.startsWith('<')) Got.Refs << Word;
    }
    const DUMP_TOKENS Expect = _DumpTokens(Want.second);
    static const std::map<QString, QString> Directive = {
        {".word", "dc32"}, {".short", "dc16"}, {".byte", "dc8"}};
    const QString WantMnemonic =
        Directive.count(Want.first) ? Directive.at(Want.first) : Want.first;
    EXPECT_EQ(WantMnemonic.toLower().toStdString(), Mnemonic.toLower().toStdString());
    EXPECT_EQ(Expect.Regs.join(' ').toStdString(), Got.Regs.join(' ').toStdString());
    EXPECT_EQ(Expect.Immediates.size(), Got.Immediates.size());
    EXPECT_EQ(Expect.Refs.size(), Got.Refs.size());
    Lines++;
    NumRegs += (int)Got.Regs.size();
    NumRefs += (int)Got.Refs.size();
    NumImms += (int)Got.Immediates.size();
  }
  EXPECT_EQ((int)Dump.size(), Lines);
  EXPECT_GT(NumRegs, 1000);
  EXPECT_GT(NumRefs, 40);
  EXPECT_GT(NumImms, 100);
}

// The painted instruction line: over main's instructions, every mnemonic, label, immediate and
// register token is drawn in its class's colour and in no other token colour, from the column
// GetInstLineText gives it; plain painting uses the pen alone. Unsmoothed glyphs, so that the
// drawn pixels carry the colours exactly.
TEST_F(DisassemblyWindowTest, PaintedInstructionTokensTakeTheirClassColors) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  const std::map<QString, U64> Syms = _NmSyms(sElf);
  QFont Font(QStringLiteral("DejaVu Sans Mono"), 10);
  Font.setStyleStrategy(QFont::NoAntialias);
  const int CharW = QFontMetrics(Font).horizontalAdvance(QLatin1Char('0'));
  const int h = QFontMetrics(Font).height();
  const QColor Pen(1, 2, 3);
  const I32 aClass[] = {SYNTAX_MNEMONIC, SYNTAX_LABEL, SYNTAX_IMMEDIATE, SYNTAX_REGISTER};
  // Four colours apart from each other and from the palette's text colour.
  const struct {
    I32 Id;
    QColor Color;
  } aColor[] = {{COLOR_SYNTAX_MNEMONIC, QColor(200, 0, 0)},
                {COLOR_SYNTAX_LABEL, QColor(0, 150, 0)},
                {COLOR_SYNTAX_IMMEDIATE, QColor(0, 0, 200)},
                {COLOR_SYNTAX_REGISTER, QColor(150, 0, 150)}};
  std::vector<QColor> Saved;
  for (const auto& c : aColor) {
    Saved.push_back(GetAppColor(c.Id));
    SetAppColor(c.Id, c.Color, false);
  }
  std::map<I32, int> Seen;
  int Checked = 0;
  for (const DUMP_INST& w : _DumpInsts(sElf, Syms)) {
    if (w.Func != "main") continue;
    const QString Line = pWin->GetInstLineText(w.Addr, false, true, false);
    const int Col = 11; // 8 address digits and 3 blanks
    const QString Text = Line.mid(Col);
    SCOPED_TRACE(Line.toStdString());
    for (bool Plain : {false, true}) {
      QImage Image((int)(Line.size() + 2) * CharW, h, QImage::Format_RGB32);
      Image.fill(Qt::white);
      QPainter p(&Image);
      p.setFont(Font);
      p.setPen(Pen);
      EXPECT_EQ((int)Line.size(),
                pWin->PaintInstLine(p, Image.rect(), w.Addr, Plain, false, true, 255));
      p.end();
      // The colours found in a column range.
      auto ColorsIn = [&](int From, int Len) {
        std::set<QRgb> Out;
        for (int x = From * CharW; x < (From + Len) * CharW && x < Image.width(); x++) {
          for (int y = 0; y < h; y++)
            Out.insert(Image.pixel(x, y) & 0xFFFFFFu);
        }
        return Out;
      };
      QList<SYNTAX_RANGE> Ranges;
      QList<I32> Classes;
      I32 State = 0;
      SYNTAX_Tokenize(SYNTAX_MODE_DISASM, 0, Text, Ranges, Classes, State);
      for (int k = 0; k < Ranges.size(); k++) {
        const std::set<QRgb> In = ColorsIn(Col + Ranges[k].Start, Ranges[k].Len);
        for (I32 c : aClass) {
          const QRgb Rgb = SYNTAX_GetTokenColor(c).rgb() & 0xFFFFFFu;
          const bool Want = !Plain && c == Classes[k];
          EXPECT_EQ(Want, In.count(Rgb) > 0)
              << Text.mid(Ranges[k].Start, Ranges[k].Len).toStdString() << " class " << c
              << " plain " << Plain;
          Seen[c] += Want;
        }
        if (Plain) {
          EXPECT_TRUE(In.count(Pen.rgb() & 0xFFFFFFu));
        }
      }
      EXPECT_TRUE(ColorsIn(0, 8).count(Pen.rgb() & 0xFFFFFFu)); // the address in the pen
      Checked++;
    }
  }
  EXPECT_GT(Checked, 20);
  for (I32 c : aClass)
    EXPECT_GT(Seen[c], 0) << c;
  for (size_t k = 0; k < Saved.size(); k++)
    SetAppColor(aColor[k].Id, Saved[k], false);
}

// The painting it replaced: the prefix, then each token in its class colour in a rectangle of
// its columns and one more, each by drawText.
void _PaintInstLineByDrawText(QPainter& p, const QRect& Rect, U64 Addr, bool Plain, bool Enc,
                              int Alpha) {
  const int CharW = std::max(p.fontMetrics().horizontalAdvance(QLatin1Char('0')), 1);
  const QString Line = CDisassemblyWindow::GetInstLineText(Addr, Enc, true, false);
  const int Col = CDisassemblyWindow::GetInstTextColumn(Enc);
  ASSERT_GE(Line.size(), Col);
  const QString Prefix = Line.left(Col), Text = Line.mid(Col);
  const int Flags = Qt::AlignLeft | Qt::AlignVCenter;
  p.drawText(Rect, Flags, Prefix);
  const int x0 = Rect.left() + Col * CharW;
  if (Plain) {
    p.drawText(QRect(x0, Rect.top(), Rect.right() - x0 + 1, Rect.height()), Flags, Text);
    return;
  }
  QList<SYNTAX_RANGE> Ranges;
  QList<I32> Classes;
  I32 State = 0;
  SYNTAX_Tokenize(SYNTAX_MODE_DISASM, 0, Text, Ranges, Classes, State);
  SYNTAX_FillGaps(Ranges, Classes, (I32)Text.size());
  for (int k = 0; k < Ranges.size(); k++) {
    QColor c = SYNTAX_GetTokenColor(Classes[k]);
    if (Alpha != 255) c.setAlpha(Alpha);
    p.setPen(c);
    p.drawText(
        QRect(x0 + Ranges[k].Start * CharW, Rect.top(), (Ranges[k].Len + 1) * CharW, Rect.height()),
        Flags, Text.mid(Ranges[k].Start, Ranges[k].Len));
  }
}

// The instruction lines from kept layouts against the token-by-token drawText they replaced:
// every line of main and fib (several coloured tokens each), coloured and plain, with and
// without encodings, opaque and translucent, in the text pen on the base and in the highlighted
// pen on the highlight, each painted twice (laid out, then kept). Then the whole canvas with the
// PC line, the cursor and a selection over three lines, against the canvas drawn by drawText.
TEST_F(DisassemblyWindowTest, KeptLayoutsPaintAsDrawTextDid) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  const std::map<QString, U64> Syms = _NmSyms(sElf);
  const QFont Font = pWin->GetCanvas()->font();
  const int h = QFontMetrics(Font).height() + 1;
  struct LOOK {
    QColor Back, Pen;
  };
  const LOOK aLook[] = {{GetBaseColor(), GetTextColor(true)},
                        {GetHighlightColor(true), GetHighlightedTextColor(true)}};
  int Checked = 0;
  for (const DUMP_INST& w : _DumpInsts(sElf, Syms)) {
    if (w.Func != "main" && w.Func != "fib") continue;
    for (int Mode = 0; Mode < 16; Mode++) {
      const bool Plain = Mode & 1, Enc = Mode & 2;
      const int Alpha = Mode & 4 ? 128 : 255;
      const LOOK& Look = aLook[(Mode >> 3) & 1];
      SCOPED_TRACE(pWin->GetInstLineText(w.Addr, Enc, true, false).toStdString() + " mode " +
                   std::to_string(Mode));
      auto Paint = [&](bool Old) {
        QImage Image(560, h + 4, QImage::Format_RGB32);
        Image.fill(Look.Back);
        QPainter p(&Image);
        p.setFont(Font);
        p.setPen(Look.Pen);
        const QRect Rect(3, 2, 550, h);
        if (Old)
          _PaintInstLineByDrawText(p, Rect, w.Addr, Plain, Enc, Alpha);
        else
          pWin->PaintInstLine(p, Rect, w.Addr, Plain, Enc, true, Alpha);
        return Image;
      };
      const QImage Want = Paint(true);
      EXPECT_TRUE(Paint(false) == Want) << "laid out";
      EXPECT_TRUE(Paint(false) == Want) << "kept";
      Checked++;
    }
  }
  EXPECT_GT(Checked, 16 * 20);
  // The canvas.
  const U64 Main = _NmAddr(sElf, "main") & ~1ULL;
  pMain->resize(900, 700);
  pMain->show();
  Pump(50);
  pWin->ShowAddr(Main, false, false);
  const int L = pWin->GetLineOfAddr(Main);
  ASSERT_GE(L, 0);
  pWin->SetCursor(QPoint(4, L), false, false);
  pWin->SetCursor(QPoint(12, L + 2), true, false);
  ASSERT_TRUE(pWin->HasSelection());
  QWidget* pCanvas = pWin->GetCanvas();
  LINETEXTCACHE_SetDrawTextOnly(true);
  const QImage Want = pCanvas->grab().toImage();
  LINETEXTCACHE_SetDrawTextOnly(false);
  EXPECT_TRUE(pCanvas->grab().toImage() == Want) << "laid out";
  EXPECT_TRUE(pCanvas->grab().toImage() == Want) << "kept";
}

} // namespace

namespace {

// The selection's text as a table of anchor and cursor positions against the line texts cut by
// hand, the clamp of a column past the end, the word under the cursor, select all and unselect.
TEST_F(DisassemblyWindowTest, SelectedTextFollowsAnchorAndCursor) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  const U64 Main = _NmAddr(sElf, "main") & ~1ULL;
  pWin->ShowAddr(Main, false, false);
  const int L = pWin->GetLineOfAddr(Main);
  ASSERT_GE(L, 0);
  ASSERT_LT(L + 2, pWin->GetLineCount());
  auto T = [this](int Line) { return pWin->GetLineText(Line); };
  struct CASE {
    const char* sName;
    QPoint Anchor, Cursor;
    bool Column;
    QString Want;
  };
  const CASE aCase[] = {
      {"empty", {3, L}, {3, L}, false, QString()},
      {"one line", {11, L}, {15, L}, false, T(L).mid(11, 4)},
      {"three lines",
       {5, L},
       {3, L + 2},
       false,
       T(L).mid(5) + "\n" + T(L + 1) + "\n" + T(L + 2).left(3)},
      {"cursor above the anchor",
       {3, L + 2},
       {5, L},
       false,
       T(L).mid(5) + "\n" + T(L + 1) + "\n" + T(L + 2).left(3)},
      {"columns",
       {2, L},
       {10, L + 2},
       true,
       T(L).mid(2, 8) + "\n" + T(L + 1).mid(2, 8) + "\n" + T(L + 2).mid(2, 8)},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    pWin->SetCursor(c.Anchor, false, false);
    pWin->SetColumnSelection(c.Column);
    pWin->SetCursor(c.Cursor, true, false);
    EXPECT_EQ(c.Want.toStdString(), pWin->GetSelectedText().toStdString());
    EXPECT_EQ(!c.Want.isEmpty(), pWin->IsEscapeKeyOpActive());
  }
  // A column past the line's end is clamped to it; the cursor address follows the line.
  pWin->SetCursor(QPoint(9999, L), false, false);
  EXPECT_EQ(QPoint((int)T(L).size(), L), pWin->GetCursorPos());
  EXPECT_EQ(Main, pWin->GetCursorAddr());
  // The word under the cursor: the mnemonic at the instruction text's column.
  const int Col = 12; // indented below the label and source lines
  pWin->SetCursor(QPoint(Col + 1, L), false, false);
  EXPECT_EQ(T(L).mid(Col).section(' ', 0, 0).toStdString(),
            pWin->GetWordUnderCursor().toStdString());
  // All lines, then none.
  pWin->SelectAll();
  QStringList All;
  for (int Line = 0; Line < pWin->GetLineCount(); Line++)
    All << T(Line);
  EXPECT_EQ(All.join('\n').toStdString(), pWin->GetSelectedText().toStdString());
  pWin->UnselectAll();
  EXPECT_TRUE(pWin->GetSelectedText().isEmpty());
}

// The mouse: a press places the cursor, a drag selects, Shift with a press extends; the
// selected part is painted on the highlight colour and the cursor line is not.
TEST_F(DisassemblyWindowTest, MouseSelectionIsPaintedOnTheHighlight) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  pMain->resize(900, 700);
  pMain->show();
  Pump(50);
  const U64 Main = _NmAddr(sElf, "main") & ~1ULL;
  pWin->ShowAddr(Main, false, false);
  QWidget* pCanvas = pWin->GetCanvas();
  const int h = QFontMetrics(pCanvas->font()).height();
  const int w = QFontMetrics(pCanvas->font()).horizontalAdvance(QLatin1Char('0'));
  const int L = pWin->GetLineOfAddr(Main);
  const int Row = L - pWin->GetTopLine();
  ASSERT_GE(Row, 0);
  const QPoint From(1 * w, Row * h + h / 2), To(9 * w, (Row + 1) * h + h / 2);
  QTest::mousePress(pCanvas, Qt::LeftButton, Qt::NoModifier, From);
  EXPECT_EQ(QPoint(1, L), pWin->GetCursorPos());
  QMouseEvent Move(QEvent::MouseMove, QPointF(To), pCanvas->mapToGlobal(QPointF(To)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pCanvas, &Move);
  QTest::mouseRelease(pCanvas, Qt::LeftButton, Qt::NoModifier, To);
  EXPECT_EQ(QPoint(1, L), pWin->GetAnchorPos());
  EXPECT_EQ(QPoint(9, L + 1), pWin->GetCursorPos());
  EXPECT_EQ((pWin->GetLineText(L).mid(1) + "\n" + pWin->GetLineText(L + 1).left(9)).toStdString(),
            pWin->GetSelectedText().toStdString());
  const QImage Image = pCanvas->grab().toImage();
  const QRgb Highlight = GetHighlightColor(pCanvas->hasFocus()).rgb();
  // Column 0 of the first row lies before the selection; column 5 of the second inside.
  EXPECT_NE(Highlight, Image.pixel(w / 2, Row * h + 1));
  EXPECT_EQ(Highlight, Image.pixel(5 * w + w / 2, (Row + 1) * h + 1));
  // Shift and a press: the anchor stays.
  QTest::mousePress(pCanvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(3 * w, Row * h + 2));
  EXPECT_EQ(QPoint(1, L), pWin->GetAnchorPos());
  EXPECT_EQ(QPoint(3, L), pWin->GetCursorPos());
}

} // namespace

namespace {

// Activation: the source window goes inactive and this window active, the cursor's address
// (the PC without a cursor) is announced, and a source location when the cursor sits on a
// source line (without a cursor: the PC's).
TEST_F(DisassemblyWindowTest, ActivationAnnouncesTheCursorPlace) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  const U64 Pc = pDevice->GetCurrentPC();
  const U64 Main = _NmAddr(sElf, "main") & ~1ULL;
  pWin->ShowAddr(Main, false, false);
  const int L = pWin->GetLineOfAddr(Main);
  int SrcLine = -1; // a source line of main's run
  for (int k = pWin->GetFirstLineOfRun(L); k < L; k++) {
    if (pWin->GetBlock().Lines[k].Loc.Line != 0) SrcLine = k;
  }
  ASSERT_GE(SrcLine, 0);
  const CSrcLoc SrcLoc = pWin->GetBlock().Lines[SrcLine].Loc;
  struct CASE {
    const char* sName;
    int Line; // of the cursor; -1 none
    U64 WantAddr;
    CSrcLoc WantLoc; // invalid: none announced
  };
  const CASE aCase[] = {
      {"no cursor", -1, Pc, ELF_GetSrcLoc(Pc)},
      {"instruction line", L, Main, CSrcLoc()},
      {"source line", SrcLine, Main, SrcLoc},
  };
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    if (c.Line < 0)
      pWin->SetCursorAddr(~0ULL);
    else
      pWin->SetCursor(QPoint(0, c.Line), false, false);
    pSource->SetActive(true);
    pWin->SetActive(false);
    std::vector<U64> Addrs;
    std::vector<CSrcLoc> Locs;
    QObject Ctx;
    QObject::connect(pWin, &CWindow::InstSelected, &Ctx, [&](U64 a) { Addrs.push_back(a); });
    QObject::connect(pWin, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected), &Ctx,
                     [&](CSrcLoc l, int) { Locs.push_back(l); });
    pWin->Activate();
    EXPECT_TRUE(pWin->IsActive());
    EXPECT_FALSE(pSource->IsActive());
    EXPECT_EQ(std::vector<U64>{c.WantAddr}, Addrs);
    ASSERT_EQ(c.WantLoc.IsValid() ? 1u : 0u, Locs.size());
    if (!Locs.empty()) {
      EXPECT_EQ(c.WantLoc.FileNo, Locs[0].FileNo);
      EXPECT_EQ(c.WantLoc.Line, Locs[0].Line);
    }
  }
}

// The instruction trace's selected position: position 0 (the PC) puts the cursor on the PC's
// line, arranging it when the block lies elsewhere; no position changes nothing.
TEST_F(DisassemblyWindowTest, BacktraceSelectionPlacesTheCursor) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  const U64 Pc = pDevice->GetCurrentPC() & ~1ULL;
  const U64 Fib = _NmAddr(sElf, "fib") & ~1ULL;
  pWin->ShowAddr(Fib, false, false);
  pWin->SetCursorAddr(Fib);
  SelectBacktracePosition(-1);
  pWin->OnBacktraceSelectionChanged(-1);
  EXPECT_EQ(Fib, pWin->GetCursorAddr());
  SelectBacktracePosition(0);
  pWin->OnBacktraceSelectionChanged(0);
  EXPECT_EQ(Pc, pWin->GetCursorAddr());
  EXPECT_EQ(Pc, pWin->GetLastTargetAddr());
  EXPECT_EQ(QPoint(0, pWin->GetLineOfAddr(Pc)), pWin->GetCursorPos());
  SelectBacktracePosition(-1);
}

// At the end of the start-up the window takes the shared copy, show and breakpoint actions
// that exist, so that their shortcuts work inside it.
TEST_F(DisassemblyWindowTest, SharedActionsJoinTheWindowAtStartUpEnd) {
  const int aShared[] = {19, 167, 368, 372};
  for (int Id : aShared) {
    QAction* p = new QAction(pMain.get());
    p->setObjectName(ACTION_Get(Id).sObjectName);
    pMain->addAction(p);
  }
  ACTION_LinkWidgetActions(pMain.get());
  pWin->OnGuiInitComplete();
  for (int Id : aShared) {
    ASSERT_NE(nullptr, ACTION_GetQAction(Id)) << Id;
    EXPECT_TRUE(pWin->actions().contains(ACTION_GetQAction(Id))) << Id;
  }
  EXPECT_TRUE(pWin->actions().contains(pWin->GetAction(DASM_ACTION_STEP_INST)));
}

} // namespace

namespace {

// The word tool tip of an instruction line: a word in the operand columns that names a symbol
// fills the shared tool tip with the symbol's rows (g_int's decimal value as gdb prints it);
// an empty word, a word left of the operands and an unknown name show nothing.
TEST_F(DisassemblyWindowTest, WordToolTipsNameSymbolsInTheOperands) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  const int w = QFontMetrics(pWin->GetCanvas()->font()).horizontalAdvance(QLatin1Char('0'));
  const int Operands = (8 + 3 + (int)Core::Info.MaxMnemonicLen) * w; // no encoding
  struct CASE {
    const char* sWord;
    int x;
    bool Shown;
    const char* sTitle;
  };
  const CASE aCase[] = {
      {"", Operands, false, ""},
      {"g_int", Operands - w, false, ""},
      {"no_such_symbol", Operands, false, ""},
      {"g_int", Operands, true, "g_int"},
      {"fib", Operands + 5 * w, true, "fib"},
  };
  CToolTip* pTip = CToolTip::GetInstance();
  for (const CASE& c : aCase) {
    SCOPED_TRACE(std::string(c.sWord) + " at " + std::to_string(c.x));
    pTip->Clear();
    EXPECT_EQ(c.Shown, pWin->ShowWordToolTip(QPoint(c.x, 5), c.sWord, false, 0));
    EXPECT_EQ(c.sTitle, pTip->GetTitle().toStdString());
  }
  // The rows are the symbol's: g_int's decimal value equals the firmware's initial value.
  pWin->ShowWordToolTip(QPoint(Operands, 5), QStringLiteral("g_int"), false, 0);
  const int Dec = pTip->GetKeys().indexOf(QStringLiteral("Dec"));
  ASSERT_GE(Dec, 0);
  EXPECT_EQ("-123456", pTip->GetValues().value(Dec).toStdString());
}

} // namespace

namespace {

bool _ScriptUsable = true;

// Edit Plugin opens the loaded script's file (File.Open) and Reload Plugin loads it again
// (Project.SetDisassemblyPlugin); without a usable script both are disabled and run nothing.
TEST_F(DisassemblyWindowTest, EditAndReloadPluginRunTheScriptFile) {
  const int aCmd[] = {2, 152};
  for (int Id : aCmd) {
    QAction* p = new QAction(pMain.get());
    p->setObjectName(ACTION_Get(Id).sObjectName);
    pMain->addAction(p);
    QObject::connect(p, &QAction::triggered, [this, Id] {
      aCommands.push_back({Id, ACTION_GetArg(Id)});
    });
  }
  ACTION_LinkWidgetActions(pMain.get());
  DASMSCRIPT_FUNCS Script = {};
  Script.pfIsValid = [] { return _ScriptUsable; };
  Script.pfGetFilePath = [] { return QStringLiteral("/proj/dasm.js"); };
  struct CASE {
    const char* sName;
    bool Loaded, Usable;
    std::vector<std::pair<int, QString>> Want;
  };
  const CASE aCase[] = {
      {"no script", false, true, {}},
      {"script not usable", true, false, {}},
      {"script", true, true, {{2, "/proj/dasm.js"}, {152, "/proj/dasm.js"}}},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    DASMSCRIPT_Set(c.Loaded ? &Script : nullptr);
    _ScriptUsable = c.Usable;
    pWin->UpdateActions();
    aCommands.clear();
    EXPECT_EQ(!c.Want.empty(), pWin->GetAction(DASM_ACTION_EDIT_SCRIPT)->isEnabled());
    EXPECT_EQ(!c.Want.empty(), pWin->GetAction(DASM_ACTION_RELOAD_PLUGIN)->isEnabled());
    pWin->GetAction(DASM_ACTION_EDIT_SCRIPT)->trigger();
    pWin->GetAction(DASM_ACTION_RELOAD_PLUGIN)->trigger();
    EXPECT_EQ(c.Want, aCommands);
  }
  DASMSCRIPT_Set(nullptr);
  _ScriptUsable = true;
}

} // namespace

namespace {

// Show.Disassembly and Show.PC through the dispatch point the main window gives them: the
// location forms (function, address, source location, an expression's value) put the cursor on the
// address's line; a text naming nothing ends the command with an error; Show.PC shows the PC.
TEST_F(DisassemblyWindowTest, ShowCommandsPlaceTheCursor) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  for (int Id : {170, 175}) {
    QAction* p = new QAction(pMain.get());
    p->setObjectName(ACTION_Get(Id).sObjectName);
    pMain->addAction(p);
    QObject::connect(p, &QAction::triggered, [Id] { CMDBODY_Run(Id); });
  }
  ACTION_LinkWidgetActions(pMain.get());
  const U64 Fib = _NmAddr(sElf, "fib") & ~1ULL;
  const U64 Pc = pDevice->GetCurrentPC() & ~1ULL;
  // basic.c's line of fib's first row, as addr2line names it.
  const auto [sFile, FibLine] = _Addr2Line(sElf, Fib);
  const QString FibLoc = QStringLiteral("basic.c:%1").arg(FibLine);
  const U64 FibLocAddr = ELF_ResolveLocationAddr(FibLoc) & ~1ULL;
  struct CASE {
    const char* sName;
    QString Text;
    I64 Result;
    U64 Cursor; // all ones: unchanged
  };
  const CASE aCase[] = {
      {"function", "fib", 0, Fib},
      {"address", QStringLiteral("0x%1").arg(Pc, 0, 16), 0, Pc},
      {"source location", FibLoc, 0, FibLocAddr},
      {"expression", QStringLiteral("0x%1 + 4").arg(Fib, 0, 16), 0, Fib + 4},
      {"nothing", "no_such_place", -1, ~0ULL},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    pWin->SetCursorAddr(Fib + 2);
    EXPECT_EQ(c.Result, ACTION_Execute(ACTION_ID("Show.Disassembly"), c.Text));
    EXPECT_EQ(c.Cursor == ~0ULL ? Fib + 2 : c.Cursor, pWin->GetCursorAddr());
  }
  EXPECT_NE(~0ULL, FibLocAddr);
  pWin->SetCursorAddr(Fib);
  EXPECT_EQ(0, ACTION_Execute(ACTION_ID("Show.PC")));
  EXPECT_EQ(Pc, pWin->GetCursorAddr());
}

} // namespace

namespace {

// The source window with its PC line expanded shows the PC on an instruction row, which
// carries the PC arrow, so its steps go by instruction: step into from main's bl to fib is one
// instruction step (not a source step) and stops where gdb's stepi does, step over stops where
// gdb's nexti does.
TEST_F(DisassemblyWindowTest, ExpandedPcLineStepsOneInstructionAsGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  const U64 Bl = _BlAddr(sElf, "main", "fib", 0);
  ASSERT_NE(~0ULL, Bl);
  char acBreak[40];
  snprintf(acBreak, sizeof(acBreak), "break *0x%llx", (unsigned long long)Bl);
  std::string sWhy;
  const std::vector<TEST_LINE_STOP> aGdb =
      TEST_QemuLines(sElf, std::string(acBreak) + ";continue;delete;nexti", &sWhy);
  if (aGdb.empty()) GTEST_SKIP() << sWhy;
  const std::vector<TEST_LINE_STOP> aGdbInto =
      TEST_QemuLines(sElf, std::string(acBreak) + ";continue;delete;stepi", &sWhy);
  ASSERT_FALSE(aGdbInto.empty()) << sWhy;
  for (bool Over : {false, true}) {
    SCOPED_TRACE(Over ? "step over" : "step into");
    ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
    ASSERT_TRUE(ContinueTo(Bl));
    Pump(50);
    const int Row = ExpandPcLineAt(Bl);
    ASSERT_GE(Row, 0);
    CSourceWindow* pSource = CSourceWindow::GetInstance();
    CSourceEditor* pEditor = pSource->GetEditor();
    Pump(20);
    // The bl is not the line's first address: its instruction row carries the arrow.
    const int PcRow = pSource->GetPcTextPos().y();
    ASSERT_GT(PcRow, Row);
    EXPECT_EQ(0, pEditor->GetRow(PcRow).Kind);
    EXPECT_EQ(Bl, pEditor->GetRow(PcRow).Addr);
    pSource->EnsurePcVisible(true);
    pSource->UpdateSidebarIcons();
    EXPECT_EQ(SIDEBAR_ICON_PC,
              pSource->GetSideBar()->RowIcons2.value(pEditor->GetViewRowOfRow(PcRow), -1));
    EXPECT_NE(SIDEBAR_ICON_PC,
              pSource->GetSideBar()->RowIcons2.value(pEditor->GetViewRowOfRow(Row), -1));
    // The arrow is drawn on the PC row, whatever the font's line height.
    EXPECT_GT(_SideBarInk(pSource->GetSideBar(), pEditor->GetViewRowOfRow(PcRow)), 0);
    const size_t Pos = aRecCalls.size();
    if (!Over) {
      pSource->StepIntoAsync();
      ASSERT_TRUE(PumpUntil(
          [&] {
            return std::find(aRecCalls.begin() + (long)Pos, aRecCalls.end(), "R:JT_STEP_INST 0") !=
                       aRecCalls.end() &&
                   pDevice->IsHalted() && !pDevice->IsStepping();
          },
          30000));
      Pump(50);
      const std::vector<std::string> Calls(aRecCalls.begin() + (long)Pos, aRecCalls.end());
      EXPECT_EQ(Calls.end(), std::find(Calls.begin(), Calls.end(), "R:JT_STEP_INTO 0"));
      EXPECT_EQ(aGdbInto.back().PC, TEST_Reg(YELKINSIM_REG_PC) & ~1u);
      EXPECT_EQ(aGdbInto.back().SP, TEST_Reg(YELKINSIM_REG_SP));
      EXPECT_EQ(aGdbInto.back().PC, pDevice->GetCurrentPC() & ~1u);
      continue;
    }
    pSource->StepOverAsync();
    ASSERT_TRUE(WaitForHalt(Pos));
    Pump(50);
    EXPECT_EQ(aGdb.back().PC, TEST_Reg(YELKINSIM_REG_PC) & ~1u);
    EXPECT_EQ(aGdb.back().SP, TEST_Reg(YELKINSIM_REG_SP));
  }
}

// The PC at the first address of its expanded line (main's entry): the source row carries the
// arrow and the steps stay source steps.
TEST_F(DisassemblyWindowTest, ExpandedPcLineAtItsFirstAddressKeepsTheArrowOnTheSourceRow) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  Pump(50);
  const U64 Main = _NmAddr(sElf, "main") & ~1ULL;
  ASSERT_EQ(Main, pDevice->GetCurrentPC() & ~1ULL);
  const int Row = ExpandPcLineAt(Main);
  ASSERT_GE(Row, 0);
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  CSourceEditor* pEditor = pSource->GetEditor();
  ASSERT_EQ(Main, pEditor->GetRow(Row).Addr);
  Pump(20);
  EXPECT_EQ(Row, pSource->GetPcTextPos().y());
  pSource->EnsurePcVisible(true);
  pSource->UpdateSidebarIcons();
  EXPECT_EQ(SIDEBAR_ICON_PC,
            pSource->GetSideBar()->RowIcons2.value(pEditor->GetViewRowOfRow(Row), -1));
  EXPECT_NE(SIDEBAR_ICON_PC,
            pSource->GetSideBar()->RowIcons2.value(pEditor->GetViewRowOfRow(Row + 1), -1));
  const size_t Pos = aRecCalls.size();
  pSource->StepOverAsync();
  ASSERT_TRUE(PumpUntil(
      [&] {
        return std::find_if(aRecCalls.begin() + (long)Pos, aRecCalls.end(), [](auto& c) {
                 return c.rfind("R:JT_STEP_OVER", 0) == 0;
               }) != aRecCalls.end();
      },
      30000))
      << ::testing::PrintToString(
             std::vector<std::string>(aRecCalls.begin() + (long)Pos, aRecCalls.end()));
  Pump(50);
}

} // namespace

namespace {

// Activating the disassembly window leaves the source window inactive: its PC line takes the
// inactive PC colour, and the active one again once the source window is active.
TEST_F(DisassemblyWindowTest, SourcePcLineIsInactiveWhileTheDisassemblyIsActive) {
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  // Both windows side by side in the main window.
  QWidget* pBoth = new QWidget();
  QHBoxLayout* pLayout = new QHBoxLayout(pBoth);
  pLayout->addWidget(pSource);
  pLayout->addWidget(pWin);
  pMain->setCentralWidget(pBoth);
  pMain->resize(1200, 700);
  pMain->show();
  const U64 Pc = pDevice->GetCurrentPC();
  pSource->SetPc(Pc);
  pSource->ShowPcLoc(ELF_GetSrcLoc(Pc));
  Pump(50);
  CSourceEditor* pEditor = pSource->GetEditor();
  const int Row = pEditor->GetRowOfSrcLoc(ELF_GetSrcLoc(Pc)).y();
  int ViewRow = -1;
  for (int r = 0; r < pEditor->GetVisibleRowCount(); r++) {
    if (pEditor->GetRowOfViewRow(r) == Row) ViewRow = r;
  }
  ASSERT_GE(ViewRow, 0);
  QWidget* pCanvas = pEditor->GetCanvas();
  const int h = pEditor->GetRowHeight();
  auto PcRowColor = [&] {
    const QImage Image = pCanvas->grab().toImage();
    return Image.pixel(pCanvas->width() - 3, ViewRow * h + h / 2) | 0xFF000000u;
  };
  pSource->SetActive(true);
  EXPECT_EQ(GetAppColor(COLOR_PC_ACTIVE).rgb(), PcRowColor());
  pWin->Activate();
  EXPECT_FALSE(pSource->IsActive());
  EXPECT_EQ(GetAppColor(COLOR_PC_INACTIVE).rgb(), PcRowColor());
  pSource->SetActive(true);
  EXPECT_EQ(GetAppColor(COLOR_PC_ACTIVE).rgb(), PcRowColor());
}

} // namespace

namespace {

// The cursor bar: shown in the blink phase at the cursor's column in the highlighted-text
// colour, gone in the other phase.
TEST_F(DisassemblyWindowTest, CursorBarBlinksAtTheCursorColumn) {
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  ASSERT_TRUE(RunToSym("basic_m3_O0.elf", "main"));
  pMain->resize(900, 700);
  pMain->show();
  Pump(50);
  const U64 Main = _NmAddr(sElf, "main") & ~1ULL;
  pWin->ShowAddr(Main, false, false);
  const int L = pWin->GetLineOfAddr(Main);
  pWin->SetCursor(QPoint(10, L), false, false); // a blank column between address and text
  QWidget* pCanvas = pWin->GetCanvas();
  const int h = QFontMetrics(pCanvas->font()).height();
  const int w = QFontMetrics(pCanvas->font()).horizontalAdvance(QLatin1Char('0'));
  const QPoint At(10 * w, (L - pWin->GetTopLine()) * h + h / 2);
  const QRgb Bar = pCanvas->palette().color(QPalette::HighlightedText).rgb();
  for (int k = 0; k < 2; k++) {
    pWin->OnCursorBlinkTimeout();
    SCOPED_TRACE(pWin->IsCursorShown());
    const QImage Image = pCanvas->grab().toImage();
    EXPECT_EQ(pWin->IsCursorShown(), (Image.pixel(At) | 0xFF000000u) == Bar);
  }
}

} // namespace
