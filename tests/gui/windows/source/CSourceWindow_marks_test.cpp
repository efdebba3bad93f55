// The source side bar's icons and the source window's export over basic_m3_O0.elf on the
// simulated board, with breakpoints and tracepoints set through the Break and Trace commands:
// one table of line states (a line's breakpoint and its instruction rows, a disabled one, an
// address breakpoint inside a line, start, stop and disabled tracepoints, the PC with the
// innermost and with the caller's frame selected, a modified document) read
// from the real side bar, and the CSV export of the same state parsed back by Python's csv
// module, its instruction addresses against arm-none-eabi-objdump -d -l.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sstream>

#include "core/coreif.h"
#include "device/CDevice.h"
#include "device/CCallStack.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/widgets/colors.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"
#include "tests/gui/windows/breakpoints/bpwin_fixture.h"
#include "platform/probe/yelkin_probe.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"
#include "tests/support/test_tool.h"

namespace {

// basic.c's lines of the cases.
enum : U32 {
  LINE_MAIN = 183,     // "int main(void) {": code, nothing set
  LINE_BLANK = 182,    // no code
  LINE_ADDR_BP = 189,  // an address breakpoint on its second instruction
  LINE_BP_OFF = 186,   // the line's breakpoint, disabled
  LINE_BP = 188,       // the line's breakpoint; the PC stops here
  LINE_TP_START = 194, // tracepoint starting trace
  LINE_TP_STOP = 196,  // tracepoint stopping trace
  LINE_TP_OFF = 197,   // tracepoint, disabled
  LINE_CALLEE = 152,   // in copy_text, called from LINE_BP
};

// arm-none-eabi-objdump -d -l: the instruction addresses listed under each line of basic.c.
std::map<U32, QList<U64>> _ObjdumpLines(const QString& Elf) {
  std::map<U32, QList<U64>> Out;
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -d -l '" + Elf.toStdString() + "'"));
  static const QRegularExpression Where(R"(^\S*basic\.c:(\d+))");
  static const QRegularExpression Other(R"(^\S+:\d+( |$))");
  static const QRegularExpression Inst(R"(^\s+([0-9a-f]+):\t[0-9a-f ]+\t(.*)$)");
  U32 Line = 0;
  for (std::string s; std::getline(In, s);) {
    const QString q = QString::fromStdString(s);
    if (const auto m = Where.match(q); m.hasMatch()) {
      Line = m.captured(1).toUInt();
    } else if (Other.match(q).hasMatch()) {
      Line = 0;
    } else if (const auto m = Inst.match(q); m.hasMatch() && Line > 0) {
      if (!m.captured(2).startsWith('.')) Out[Line] << m.captured(1).toULongLong(nullptr, 16);
    }
  }
  return Out;
}

// The rows of a CSV file as Python's csv module reads them; empty when it could not.
QList<QStringList> _ReadCsv(const QString& Path) {
  QProcess p;
  p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                      QStringLiteral("import csv,json,sys\n"
                                                     "with open(sys.argv[1], newline='') as f:\n"
                                                     "  print(json.dumps(list(csv.reader(f))))"),
                                      Path});
  QList<QStringList> Rows;
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return Rows;
  for (const QJsonValue& r : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
    QStringList Fields;
    for (const QJsonValue& f : r.toArray())
      Fields << f.toString();
    Rows << Fields;
  }
  return Rows;
}

// The breakpoint window the source window's edits move breakpoints in, as the main window
// installs it.
CBreakpointWindow* _pShiftWin = nullptr;
void _ShiftInBreakpointWindow(const CSrcLoc& EditLoc, int LineDelta) {
  if (_pShiftWin != nullptr) _pShiftWin->ShiftSrcLocBPs(EditLoc, LineDelta);
}

class SourceMarks : public BpCmd {
protected:
  void SetUp() override {
    BpCmd::SetUp();
    // The program as a session has it, decoded by the ARM plug-in (call-frame unwinding).
    ASSERT_NE(nullptr, TEST_OpenProgram(ElfPath.toStdString(), true));
    TEST_InitArmCore(CORE_PLUGIN_PATH);
    pMain = std::make_unique<QMainWindow>();
    delete CSourceWindow::GetIfCreated(); // one of an earlier test's
    pSource = CSourceWindow::GetInstance(pMain.get());
    pMain->setCentralWidget(pSource);
    pMain->resize(900, 2400); // every line of interest in view at once
    pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
    pSource->Open(QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c"));
    FileNo = CSrcLoc::FromText(QStringLiteral("basic.c:1")).FileNo;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Editor()->GetDocFileNo() == FileNo; }, 5000));
  }
  void TearDown() override {
    pMain.reset();
    CCallStack::GetInstance()->Clear();
    Core::ClearInstCache();
    Core::Deinit();
    TEST_CloseProgram();
    BpCmd::TearDown();
  }
  CSourceEditor* Editor() { return pSource->GetEditor(); }
  // The row of a line's source row and of its instruction rows, scrolled so that the line's
  // source row is the view's second row.
  int RowOfLine(U32 Line) { return Editor()->GetRowOfSrcLoc(CSrcLoc(FileNo, Line)).y(); }
  void Refresh(U32 TopLine) {
    Editor()->ScrollToRow(RowOfLine(TopLine), false);
    QCoreApplication::processEvents();
    pSource->UpdateSidebar();
  }
  // The two icons of a row as the side bar holds them.
  std::pair<I32, I32> Icons(int Row) {
    const int v = Editor()->GetViewRowOfRow(Row);
    return {pSource->GetSideBar()->RowIcons1.value(v), pSource->GetSideBar()->RowIcons2.value(v)};
  }
  void Expand(U32 Line) {
    const int Row = RowOfLine(Line);
    if (!Editor()->GetRow(Row).Expanded) Editor()->ToggleLineExpansion(Row);
    ASSERT_TRUE(Editor()->GetRow(Row).Expanded);
  }
  // Runs the console line and checks it answered without an error.
  void Ok(const QString& Line) { EXPECT_EQ(QString(), Run(Line)) << Line.toStdString(); }
  // Unwinds the call stack of the halted target.
  bool Unwind() { return UnwindCallStack() && CCallStack::GetInstance()->GetNumFrames() >= 2; }
  // The line states of the cases: breakpoints and tracepoints through the commands, the PC
  // at LINE_BP.
  void SetLineStates() {
    const QList<U64> AddrBPLine = _ObjdumpLines(ElfPath)[LINE_ADDR_BP];
    ASSERT_GE(AddrBPLine.size(), 2);
    AddrBP = AddrBPLine[1];
    Ok(QStringLiteral("Break.SetOnSrc(\"basic.c:%1\")").arg(LINE_BP));
    Ok(QStringLiteral("Break.SetOnSrc(\"basic.c:%1\")").arg(LINE_BP_OFF));
    Ok(QStringLiteral("Break.DisableOnSrc(\"basic.c:%1\")").arg(LINE_BP_OFF));
    Ok(QStringLiteral("Break.Set(0x%1)").arg(AddrBP, 0, 16));
    Ok(QStringLiteral("Trace.SetPoint(TP_OP_START_TRACE, \"basic.c:%1\")").arg(LINE_TP_START));
    Ok(QStringLiteral("Trace.SetPoint(TP_OP_STOP_TRACE, \"basic.c:%1\")").arg(LINE_TP_STOP));
    Ok(QStringLiteral("Trace.SetPoint(TP_OP_STOP_TRACE, \"basic.c:%1\")").arg(LINE_TP_OFF));
    Ok(QStringLiteral("Trace.DisablePoint(\"basic.c:%1\")").arg(LINE_TP_OFF));
    const U64 BpAddr = ELF_GetSrcLocAddr(CSrcLoc(FileNo, LINE_BP));
    ASSERT_EQ(BpAddr, RunToHalt());
    pSource->Update(BpAddr, 0);
    Expand(LINE_BP);
    Expand(LINE_TP_START);
  }

  // The halted target sent on in the default handler's endless loop, so that it keeps running
  // until halted again.
  void RunForever() {
    {
      std::unique_lock<std::recursive_mutex> Guard(CDevice::GetLock());
      const U32 Reg = YELKINSIM_REG_PC;
      const U64 Loop = ELF_GetSymAddr(
          ELF_FindSymsByName("Default_Handler", true, false, false, false, false).value(0), true);
      ASSERT_NE(~0ULL, Loop);
      U8 Status = 0;
      ASSERT_EQ(0, YELKINSIM_WriteRegs(&Reg, &Loop, &Status, 1));
    }
    ASSERT_GE(pDevice->ContinueAsync(0), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsHalted(); }, 10000));
  }
  void HaltAgain() {
    ASSERT_EQ(0, pDevice->HaltAsync());
    ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsHalted(); }, 10000));
  }

  std::unique_ptr<QMainWindow> pMain;
  CPromptAnswerer Prompts; // questions and notices are answered, never left open
  CSourceWindow* pSource = nullptr;
  U32 FileNo = 0;
  U64 AddrBP = ~0ULL;
};

// One row of the table: a line (its source row, or its n-th instruction row from 1) and the
// icons of the side bar's two columns, halted and while the target runs (the first column's
// stays).
struct MARK_CASE {
  const char* sWhat;
  U32 Line;
  int InstRow; // 0 the source row
  I32 Icon1, Icon2, Icon2Running;
};

const MARK_CASE _aMarkCases[] = {
    {"line without code", LINE_BLANK, 0, SIDEBAR_ICON_NONE, SIDEBAR_ICON_NONE, SIDEBAR_ICON_NONE},
    {"line with code", LINE_MAIN, 0, SIDEBAR_ICON_GREY_DOT, SIDEBAR_ICON_NONE, SIDEBAR_ICON_NONE},
    {"line breakpoint, PC, frame 0", LINE_BP, 0, SIDEBAR_ICON_BP_SMALL, SIDEBAR_ICON_PC,
     SIDEBAR_ICON_NONE},
    {"its first instruction", LINE_BP, 1, SIDEBAR_ICON_BP, SIDEBAR_ICON_NONE, SIDEBAR_ICON_NONE},
    {"its second instruction: code", LINE_BP, 2, SIDEBAR_ICON_GREY_DOT, SIDEBAR_ICON_NONE,
     SIDEBAR_ICON_NONE},
    {"disabled line breakpoint", LINE_BP_OFF, 0, SIDEBAR_ICON_BP_CLEAR_SMALL, SIDEBAR_ICON_NONE,
     SIDEBAR_ICON_NONE},
    {"address breakpoint in the line", LINE_ADDR_BP, 0, SIDEBAR_ICON_BP, SIDEBAR_ICON_NONE,
     SIDEBAR_ICON_NONE},
    {"start tracepoint", LINE_TP_START, 0, SIDEBAR_ICON_TP_SMALL, SIDEBAR_ICON_TRACE_START,
     SIDEBAR_ICON_TRACE_START},
    {"its instruction", LINE_TP_START, 1, SIDEBAR_ICON_TP, SIDEBAR_ICON_NONE, SIDEBAR_ICON_NONE},
    {"stop tracepoint", LINE_TP_STOP, 0, SIDEBAR_ICON_TP_SMALL, SIDEBAR_ICON_TRACE_STOP,
     SIDEBAR_ICON_TRACE_STOP},
    {"disabled tracepoint", LINE_TP_OFF, 0, SIDEBAR_ICON_TP_DISABLED_SMALL, SIDEBAR_ICON_TRACE_STOP,
     SIDEBAR_ICON_TRACE_STOP},
};

TEST_F(SourceMarks, SideBarIconsFollowTheLineStates) {
  ASSERT_NO_FATAL_FAILURE(SetLineStates());
  Refresh(LINE_CALLEE - 1);
  for (const MARK_CASE& c : _aMarkCases) {
    SCOPED_TRACE(c.sWhat);
    const int Row = RowOfLine(c.Line) + c.InstRow;
    ASSERT_LT(Editor()->GetViewRowOfRow(Row), Editor()->GetVisibleRowCount());
    EXPECT_EQ(std::make_pair(c.Icon1, c.Icon2), Icons(Row));
  }

  // A row out of range: no marks, no icons.
  const int Last = Editor()->GetRowCount();
  Editor()->ScrollToRow(Last - 1, false);
  QCoreApplication::processEvents();
  pSource->UpdateSidebar();
  for (int v = Editor()->GetViewRowOfRow(Last); v < Editor()->GetVisibleRowCount(); v++)
    EXPECT_FALSE(pSource->GetSideBar()->RowIcons1.contains(v)) << v;

  // The caller's frame: halted in the callee, frame 1 selected shows the frame arrow on the
  // call's line and no PC arrow; frame 0 gives the PC arrow back.
  Ok(QStringLiteral("Break.SetOnSrc(\"basic.c:%1\")").arg(LINE_CALLEE));
  const U64 CalleeAddr = ELF_GetSrcLocAddr(CSrcLoc(FileNo, LINE_CALLEE));
  pSource->GetEditor()->CollapseAll(false);
  ASSERT_EQ(CalleeAddr, RunToHalt());
  pSource->Update(CalleeAddr, 0);
  ASSERT_TRUE(Unwind());
  CCallStack* pStack = CCallStack::GetInstance();
  Refresh(LINE_CALLEE - 1);
  EXPECT_EQ(SIDEBAR_ICON_PC, Icons(RowOfLine(LINE_CALLEE)).second);
  EXPECT_EQ(SIDEBAR_ICON_NONE, Icons(RowOfLine(LINE_BP)).second);
  pStack->SelectFrame(1);
  ASSERT_EQ(LINE_BP, pStack->GetSelectedFrame().GetSrcLoc().Line);
  pSource->UpdateSidebar();
  EXPECT_EQ(SIDEBAR_ICON_NONE, Icons(RowOfLine(LINE_CALLEE)).second);
  EXPECT_EQ(SIDEBAR_ICON_CALL_SITE, Icons(RowOfLine(LINE_BP)).second);
  // Running, the outer frame still selected: no frame arrow.
  ASSERT_NO_FATAL_FAILURE(RunForever());
  ASSERT_EQ(LINE_BP, pStack->GetSelectedFrame().GetSrcLoc().Line);
  pSource->UpdateSidebar();
  EXPECT_EQ(SIDEBAR_ICON_NONE, Icons(RowOfLine(LINE_BP)).second);
  ASSERT_NO_FATAL_FAILURE(HaltAgain());
  pStack->SelectFrame(0);

  // A modified document: no grey dots; breakpoints stay.
  pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pMain.get()));
  Editor()->GetCanvas()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pSource->HasFocus(); }, 3000));
  Editor()->SetCursor(QPoint(0, RowOfLine(LINE_BLANK)));
  Prompts.Push(PROMPT_Click(QMessageBox::Yes)); // edit while connected: yes
  QTest::keyClick(Editor()->GetCanvas(), Qt::Key_Space);
  ASSERT_TRUE(pSource->IsDocumentModified(FileNo));
  pSource->UpdateSidebar();
  EXPECT_EQ(SIDEBAR_ICON_NONE, Icons(RowOfLine(LINE_MAIN)).first);
  EXPECT_EQ(SIDEBAR_ICON_BP_SMALL, Icons(RowOfLine(LINE_BP)).first);
  QTest::keyClick(Editor()->GetCanvas(), Qt::Key_Z, Qt::ControlModifier);
}

// While the target runs the second column shows neither the PC nor a frame arrow, the trace
// markers and the first column's icons stay; the export then writes no execution marks.
TEST_F(SourceMarks, RunningTargetKeepsTheTraceMarkersOnly) {
  ASSERT_NO_FATAL_FAILURE(SetLineStates());
  Refresh(LINE_CALLEE - 1);
  ASSERT_EQ(SIDEBAR_ICON_PC, Icons(RowOfLine(LINE_BP)).second);
  ASSERT_NO_FATAL_FAILURE(RunForever());
  pSource->UpdateSidebar();
  for (const MARK_CASE& c : _aMarkCases) {
    SCOPED_TRACE(c.sWhat);
    EXPECT_EQ(std::make_pair(c.Icon1, c.Icon2Running), Icons(RowOfLine(c.Line) + c.InstRow));
  }
  // The export written meanwhile: no execution marks, the breakpoint indicators as halted.
  QTemporaryDir Dir;
  const QString Csv = Dir.filePath(QStringLiteral("running.csv"));
  QString Error;
  ASSERT_TRUE(pSource->Export(Csv, Error)) << Error.toStdString();
  const QList<QStringList> Rows = _ReadCsv(Csv);
  ASSERT_EQ(Editor()->GetRowCount() + 1, Rows.size());
  for (int r = 1; r < Rows.size(); r++)
    EXPECT_EQ(QStringLiteral("  "), Rows[r].value(1)) << r;
  EXPECT_EQ(QStringLiteral("B"), Rows[RowOfLine(LINE_BP) + 1].value(2));
  ASSERT_NO_FATAL_FAILURE(HaltAgain());
}

// Two lines inserted above a line with a breakpoint move the breakpoint window's row and the
// side bar's icon two lines down; three lines deleted above it move both three lines up.
TEST_F(SourceMarks, EditsMoveTheBreakpointRowAndItsIcon) {
  BindModel(&pWin->GetDataModel());
  _pShiftWin = pWin;
  CSourceWindow::SetShiftBPsFunc(&_ShiftInBreakpointWindow);
  Ok(QStringLiteral("Break.SetOnSrc(\"basic.c:%1\")").arg(LINE_BP));
  ASSERT_TRUE(Settle());
  Prompts.Push(PROMPT_Click(QMessageBox::Yes)); // edit while connected: yes
  // A key to the editor, which has the focus again after the question.
  auto Key = [&](Qt::Key Key, Qt::KeyboardModifiers Modifiers) {
    pMain->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(pMain.get()));
    Editor()->GetCanvas()->setFocus();
    QTest::keyClick(Editor()->GetCanvas(), Key, Modifiers);
  };
  // The breakpoint window's one row, its location's line; the side bar's breakpoint lines.
  auto RowLine = [&] {
    const QAbstractItemModel* m = &pWin->GetDataModel();
    if (m->rowCount() != 1) return -1;
    const QString Loc =
        m->index(0, CBreakpointsDataModel::COL_LOCATION).data(ROLE_EXPORT_TEXT).toString();
    return Loc.section(QLatin1Char(':'), -1).toInt();
  };
  auto IconLines = [&] {
    QList<U32> Lines;
    Refresh(LINE_CALLEE - 1);
    for (U32 Line = LINE_CALLEE; Line < LINE_TP_OFF + 4; Line++) {
      if (Icons(RowOfLine(Line)).first == SIDEBAR_ICON_BP_SMALL) Lines << Line;
    }
    return Lines;
  };
  ASSERT_EQ((int)LINE_BP, RowLine());
  ASSERT_EQ(QList<U32>{LINE_BP}, IconLines());
  struct EDIT_CASE {
    const char* sWhat;
    U32 Line;    // where the edit starts (column 0)
    int Keys;    // Return presses, or with Delete lines selected downwards and deleted
    bool Delete; // lines deleted instead of inserted
    U32 Expect;  // the breakpoint's line afterwards
  };
  const EDIT_CASE aCases[] = {
      {"two lines inserted above", LINE_MAIN, 2, false, LINE_BP + 2},
      {"three lines deleted above", LINE_MAIN, 3, true, LINE_BP - 1},
  };
  for (const EDIT_CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    Editor()->SetCursor(QPoint(0, RowOfLine(c.Line)));
    for (int i = 0; i < c.Keys; i++)
      Key(c.Delete ? Qt::Key_Down : Qt::Key_Return, c.Delete ? Qt::ShiftModifier : Qt::NoModifier);
    if (c.Delete) Key(Qt::Key_Delete, Qt::NoModifier);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowLine() == (int)c.Expect; }, 5000)) << RowLine();
    EXPECT_EQ(QList<U32>{c.Expect}, IconLines());
  }
  EXPECT_EQ(0, Prompts.Unexpected());
  CSourceWindow::SetShiftBPsFunc(nullptr);
  _pShiftWin = nullptr;
}

// Under an X server: the grab of the side bar holds each icon's own main colour in its row (the
// breakpoint of an instruction row, the PC arrow over the line's breakpoint, the trace start
// marker over the tracepoint) and nothing but the bar's colour on a line without code.
TEST_F(SourceMarks, SideBarPixelsShowTheIcons) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "pixels are checked under an X server";
  ASSERT_NO_FATAL_FAILURE(SetLineStates());
  Refresh(LINE_CALLEE - 1);
  QCoreApplication::processEvents();
  CSideBar* pBar = pSource->GetSideBar();
  const QImage Shot = pMain->grab().toImage();
  EXPECT_FALSE(TEST_SaveScreenshot(Shot, QStringLiteral("SourceWindow_SideBarMarks")).isEmpty());
  const QPoint Origin = pBar->mapTo(pMain.get(), QPoint(0, 0));
  // A row's icon column, and below it as far as a trace marker reaches (8/5 of a row).
  auto Area = [&](int Row) {
    return QRect(Origin.x(), Origin.y() + Editor()->GetViewRowOfRow(Row) * pBar->RowHeight,
                 pBar->GetIconColumnWidth(), pBar->RowHeight * 8 / 5);
  };
  struct PIXEL_CASE {
    const char* sWhat;
    U32 Line;
    int InstRow;
    I32 Icon; // the icon painted on top
  };
  const PIXEL_CASE aCases[] = {
      {"breakpoint of an instruction row", LINE_BP, 1, SIDEBAR_ICON_BP},
      {"PC arrow over the line's breakpoint", LINE_BP, 0, SIDEBAR_ICON_PC},
      {"trace start over the tracepoint", LINE_TP_START, 0, SIDEBAR_ICON_TRACE_START},
  };
  const QSet<QRgb> Bar = {GetSideBarColor().rgb() | 0xFF000000u};
  QRect Blank = Area(RowOfLine(LINE_BLANK));
  Blank.setHeight(pBar->RowHeight);
  EXPECT_EQ(Blank.width() * Blank.height(), TEST_CountColors(Shot, Blank, Bar));
  for (const PIXEL_CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    int Opaque = 0;
    QSet<QRgb> Ink = TEST_OpaqueColors(pBar->GetScaledIcon(c.Icon), &Opaque);
    Ink.subtract(Bar);
    ASSERT_GT(Opaque, 3);
    // The icon painted on top keeps its opaque pixels (all but a clipped edge).
    EXPECT_GE(TEST_CountColors(Shot, Area(RowOfLine(c.Line) + c.InstRow), Ink), Opaque * 3 / 4);
  }
}

// The export of the same states, read back by Python's csv module: one row per display row,
// the indicators of the marks, the expanded rows' addresses objdump's for the line.
TEST_F(SourceMarks, ExportWritesTheDisplayRowsWithTheirIndicators) {
  ASSERT_NO_FATAL_FAILURE(SetLineStates());
  QTemporaryDir Dir;
  const QString Csv = Dir.filePath(QStringLiteral("basic.csv"));
  QString Error;
  ASSERT_TRUE(pSource->Export(Csv, Error)) << Error.toStdString();
  QFile f(Csv);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray Bytes = f.readAll();
  EXPECT_EQ(Bytes.count("\r\n"), Bytes.count('\n')); // CR+LF only
  EXPECT_FALSE(Bytes.endsWith('\n'));
  const QList<QStringList> Rows = _ReadCsv(Csv);
  ASSERT_EQ(Editor()->GetRowCount() + 1, Rows.size());
  EXPECT_EQ(QStringList({"LineNo", "ExecIndicator", "BreakPointIndicator", "TracePointIndicator",
                         "LineExpansionIndicator", "Address", "SrcLine"}),
            Rows[0]);
  for (int r = 0; r < Editor()->GetRowCount(); r++) {
    const QStringList& Row = Rows[r + 1];
    ASSERT_EQ(7, Row.size()) << r;
    const EDITOR_ROW& e = Editor()->GetRow(r);
    if (e.Kind == 1) {
      EXPECT_EQ(e.Text.toString(), Row[6]) << r; // quotes and commas read back
    }
    const U64 a = Editor()->GetRowAddr(r);
    EXPECT_EQ(a == ~0ULL ? QString(10, ' ') : QStringLiteral("0x%1").arg(a, 8, 16, QChar('0')),
              Row[5]);
  }
  // By line: its source row's fields, and its instruction rows' addresses against objdump.
  struct EXPORT_CASE {
    U32 Line;
    const char *sExec, *sBP, *sTP, *sExpansion, *sInstBP, *sInstTP;
  };
  const EXPORT_CASE aCases[] = {
      {LINE_BLANK, "  ", " ", " ", " ", nullptr, nullptr},
      {LINE_MAIN, "  ", " ", " ", "+", nullptr, nullptr},
      {LINE_BP, "->", "B", " ", "-", "b", " "},
      {LINE_BP_OFF, "  ", "X", " ", "+", nullptr, nullptr},
      {LINE_ADDR_BP, "  ", "b", " ", "+", nullptr, nullptr},
      {LINE_TP_START, "  ", " ", "T", "-", " ", "t"},
      {LINE_TP_STOP, "  ", " ", "T", "+", nullptr, nullptr},
      {LINE_TP_OFF, "  ", " ", "X", "+", nullptr, nullptr},
  };
  const std::map<U32, QList<U64>> Objdump = _ObjdumpLines(ElfPath);
  for (const EXPORT_CASE& c : aCases) {
    SCOPED_TRACE(c.Line);
    const int r = RowOfLine(c.Line) + 1;
    EXPECT_EQ(QStringList({QString::number(c.Line), c.sExec, c.sBP, c.sTP, c.sExpansion}),
              Rows[r].mid(0, 5));
    if (c.sInstBP == nullptr) continue;
    QList<U64> Addrs;
    for (int i = r + 1; i < Rows.size() && Rows[i][0] == QLatin1String("  "); i++) {
      Addrs << Rows[i][5].toULongLong(nullptr, 16);
      EXPECT_EQ(i == r + 1 ? c.sInstBP : " ", Rows[i][2]) << i; // the line's one breakpoint
    }
    EXPECT_EQ(c.sInstTP, Rows[r + 1][3]);
    ASSERT_TRUE(Objdump.count(c.Line));
    EXPECT_EQ(Objdump.at(c.Line), Addrs);
  }

  // The caller's line with frame 1 selected: " >", and no "->".
  Ok(QStringLiteral("Break.SetOnSrc(\"basic.c:%1\")").arg(LINE_CALLEE));
  const U64 CalleeAddr = ELF_GetSrcLocAddr(CSrcLoc(FileNo, LINE_CALLEE));
  ASSERT_EQ(CalleeAddr, RunToHalt());
  pSource->Update(CalleeAddr, 0);
  ASSERT_TRUE(Unwind());
  CCallStack::GetInstance()->SelectFrame(1);
  ASSERT_TRUE(pSource->Export(Csv, Error));
  const QList<QStringList> Framed = _ReadCsv(Csv);
  ASSERT_GT(Framed.size(), RowOfLine(LINE_BP) + 1);
  EXPECT_EQ(" >", Framed[RowOfLine(LINE_BP) + 1][1]);
  for (const QStringList& Row : Framed)
    EXPECT_NE("->", Row.value(1));
  CCallStack::GetInstance()->SelectFrame(0);

  // Without a document: the message and no file.
  pSource->CloseAll();
  const QString None = Dir.filePath(QStringLiteral("none.csv"));
  EXPECT_FALSE(pSource->Export(None, Error));
  EXPECT_EQ(QStringLiteral("No active file selected"), Error);
  EXPECT_FALSE(QFile::exists(None));
}

} // namespace
