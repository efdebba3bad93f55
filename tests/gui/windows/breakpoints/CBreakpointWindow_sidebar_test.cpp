// Breakpoints from the source side bar on a real X server: a click on basic.c's row sets the
// line's breakpoint through the window's set action and Break.SetOnSrc; run from reset, the
// target halts where gdb-multiarch's "break basic.c:N" stops on QEMU, at -O0 and on an -O2
// line of several locations (one job carrying gdb's "<MULTIPLE>" addresses). The grab shows
// the breakpoint icon on the row; a second click clears it and the run passes the line.
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QSplitter>
#include <QMainWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "bpwin_fixture.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/textspan.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdwait.h"
#include "symbols/symdb.h"
#include "tests/support/test_screenshot.h"
#include "tests/values/values_oracle.h"

namespace {

const int _CMD_SET_ON_SRC = ACTION_ID("Break.SetOnSrc");
const int _CMD_CLEAR_ON_SRC = ACTION_ID("Break.ClearOnSrc");

// gdb's breakpoint of a line: the PC of its first stop, its addresses ("info breakpoints").
struct GDB_BREAK {
  QSet<U64> Addrs;
  U64 StopPc = ~0ULL;
};

bool _GdbBreak(const QString& Elf, U32 Line, GDB_BREAK* pOut, QString* pWhy) {
  QList<ORACLE_REPLY> Replies;
  if (!ORACLE_RunGdb(Elf, QStringLiteral("basic.c:%1").arg(Line),
                     {QStringLiteral("print/x $pc"), QStringLiteral("break basic.c:%1").arg(Line),
                      QStringLiteral("info breakpoints $bpnum")},
                     &Replies, pWhy))
    return false;
  static const QRegularExpression Row(QStringLiteral("(0x[0-9a-f]+) in \\S+ at \\S+:\\d+"));
  auto It = Row.globalMatch(Replies[2].Output);
  while (It.hasNext())
    pOut->Addrs.insert(It.next().captured(1).toULongLong(nullptr, 16));
  pOut->StopPc = ORACLE_PrintValue(Replies[0].Output).toULongLong(nullptr, 16);
  return !pOut->Addrs.isEmpty();
}

class BpSideBar : public BpWinTest {
protected:
  static void SetUpTestSuite() {
    BpWinTest::SetUpTestSuite();
    TEST_PinLook();
    ACTION_InitTable();
  }
  void SetUp() override {
    BpWinTest::SetUp();
    pMain = std::make_unique<QMainWindow>();
    // The command dispatch the main window gives these two commands.
    for (int Id : {_CMD_SET_ON_SRC, _CMD_CLEAR_ON_SRC}) {
      QAction* p = new QAction(pMain.get());
      p->setObjectName(ACTION_Get(Id).sObjectName);
      QObject::connect(p, &QAction::triggered, [Id] { CBreakpointWindow::RunBreakCommand(Id); });
    }
    ACTION_LinkWidgetActions(pMain.get());
    pSource = CSourceWindow::GetInstance(pMain.get());
    pMain->setCentralWidget(pSource);
    QObject::connect(pSource, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected), pWin,
                     qOverload<CSrcLoc, int>(&CBreakpointWindow::OnSrcLocSelected));
    pMain->resize(900, 700);
    pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
  }
  void TearDown() override {
    pMain.reset();
    BpWinTest::TearDown();
  }
  // Shows basic.c with line N in view: the side bar's view row of it.
  int Show(U32 Line) {
    pSource->Open(QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c"));
    CSourceEditor* e = pSource->GetEditor();
    e->ScrollToRow((int)Line - 1, true);
    QCoreApplication::processEvents();
    pSource->UpdateSidebarRowAddrs();
    pSource->UpdateSidebarIcons();
    return e->GetViewRowOfRow((int)Line - 1);
  }
  void Click(int ViewRow) {
    CSideBar* b = pSource->GetSideBar();
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, ViewRow * b->RowHeight + b->RowHeight / 2));
  }
  // Reddish pixels of the side bar's row in the grab.
  int RedPixels(const QImage& Shot, int ViewRow) {
    CSideBar* b = pSource->GetSideBar();
    const QPoint o = b->mapTo(pMain.get(), QPoint(0, ViewRow * b->RowHeight));
    int n = 0;
    for (int y = o.y(); y < o.y() + b->RowHeight; y++)
      for (int x = o.x(); x < o.x() + b->width(); x++) {
        const QColor c = Shot.pixelColor(x, y);
        n += c.red() > 150 && c.green() < 100 && c.blue() < 100 ? 1 : 0;
      }
    return n;
  }

  std::unique_ptr<QMainWindow> pMain;
  CSourceWindow* pSource = nullptr;
};

TEST_F(BpSideBar, ClickSetsTheLineBreakpointWhereGdbBreaksAndAgainClears) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  struct CASE {
    const char* sElf;
    U32 Line; // 0: the first line with several code addresses
  };
  const CASE aCases[] = {{"basic_m3_O0.elf", 194}, {"basic_m3_O2.elf", 0}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sElf);
    ASSERT_TRUE(Load(c.sElf));
    // The first line of several addresses whose locations gdb lists alike ("<MULTIPLE>").
    GDB_BREAK Gdb;
    QString Why;
    U32 Line = c.Line;
    const U32 FileNo = CSrcLoc::FromText(QStringLiteral("basic.c:1")).FileNo;
    if (Line != 0) {
      ASSERT_TRUE(_GdbBreak(ElfPath, Line, &Gdb, &Why)) << Why.toStdString();
    }
    for (U32 n = 1; Line == 0 && n <= 204; n++) {
      const QList<U64> a = CBreakpointWindow::GetSrcLocCodeAddrs(CSrcLoc(FileNo, n));
      if (a.size() < 2) continue;
      GDB_BREAK g;
      if (_GdbBreak(ElfPath, n, &g, &Why) && g.Addrs == QSet<U64>(a.begin(), a.end())) {
        Line = n;
        Gdb = g;
      }
    }
    ASSERT_NE(0u, Line);
    const CSrcLoc Loc(FileNo, Line);
    const QList<U64> Ours = CBreakpointWindow::GetSrcLocCodeAddrs(Loc);
    EXPECT_EQ(Gdb.Addrs, QSet<U64>(Ours.begin(), Ours.end()));
    EXPECT_EQ(0, pWin->BreakSet(QStringLiteral("test_done"), BP_TYPE_ANY));
    ASSERT_TRUE(Settle());

    // The click: selection, set action, Break.SetOnSrc, one job for the line.
    const int Row = Show(Line);
    size_t Pos = aRecCalls.size();
    Click(Row);
    EXPECT_EQ(Line, CBreakpointWindow::LastSelectedSrcLoc.Line);
    EXPECT_TRUE(pWin->IsUpdating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pWin->IsUpdating(); }, 20000));
    EXPECT_EQ(1, CountJobs(Ours.size() > 1 ? "JT_SET_BPS" : "JT_SET_BP", Pos));
    EXPECT_TRUE(pWin->IsBPOnSrcLoc(Loc, BP_STATE_ON, BP_TYPE_ANY));
    EXPECT_EQ(SIDEBAR_ICON_BP_SMALL, pSource->GetSideBar()->RowIcons1.value(Row));
    const QImage Shot = pMain->grab().toImage();
    TEST_SaveScreenshot(Shot, QStringLiteral("bp_sidebar_%1").arg(c.sElf));
    EXPECT_GT(RedPixels(Shot, Row), 10);
    EXPECT_EQ(0, RedPixels(Shot, Row + 2));
    EXPECT_EQ(Gdb.StopPc, RunToHalt());

    // The second click clears it: the run passes the line to test_done.
    Click(Show(Line));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pWin->IsUpdating(); }, 20000));
    EXPECT_FALSE(pWin->GetBPBySrcLoc(Loc).HoldsSomething());
    EXPECT_NE(SIDEBAR_ICON_BP_SMALL, pSource->GetSideBar()->RowIcons1.value(Row));
    ASSERT_TRUE(Load(c.sElf));
    EXPECT_EQ(ELF_ResolveLocationAddr(QStringLiteral("test_done")), RunToHalt());

    // A project script's Break.SetOnSrc returns once the window is up to date.
    ACTION_ExecuteFromScript(_CMD_SET_ON_SRC, QStringLiteral("basic.c:%1").arg(Line));
    EXPECT_TRUE(_WaitForBpWinUpdateComplete());
    EXPECT_FALSE(pWin->IsUpdating());
    EXPECT_TRUE(pWin->IsBPOnSrcLoc(Loc, BP_STATE_ON, BP_TYPE_ANY));
    pWin->ClearAllBPs();
    ASSERT_TRUE(Settle());
  }
}

// Where gdb's "break basic.c:N" landed: the line and the locations' addresses.
struct GDB_LANDING {
  U32 Line = 0;
  QSet<U64> Addrs;
};

// gdb's landings of "break basic.c:N" for every line in one session, by line asked for.
QMap<U32, GDB_LANDING> _GdbBreaks(const QString& Elf, const QList<U32>& Lines, QString* pWhy) {
  QStringList Commands;
  for (U32 n : Lines)
    Commands << QStringLiteral("break basic.c:%1").arg(n);
  Commands << QStringLiteral("info breakpoints");
  QList<ORACLE_REPLY> Replies;
  QMap<U32, GDB_LANDING> Map;
  if (!ORACLE_RunGdb(Elf, QStringLiteral("main"), Commands, &Replies, pWhy) ||
      Replies.size() != Commands.size()) {
    return Map;
  }
  // Each "break" reply names its number; "info breakpoints" lists each number's locations.
  static const QRegularExpression Num(QStringLiteral("Breakpoint (\\d+) at"));
  static const QRegularExpression Loc(
      QStringLiteral("^(\\d+)(?:\\.\\d+)?\\s.*?(0x[0-9a-f]+) in \\S+ at \\S+:(\\d+)"),
      QRegularExpression::MultilineOption);
  QMap<int, U32> LineOfNum;
  for (int i = 0; i < Lines.size(); i++) {
    const QRegularExpressionMatch m = Num.match(Replies[i].Output);
    if (m.hasMatch()) LineOfNum.insert(m.captured(1).toInt(), Lines[i]);
  }
  auto It = Loc.globalMatch(Replies.last().Output);
  while (It.hasNext()) {
    const QRegularExpressionMatch m = It.next();
    const U32 Asked = LineOfNum.value(m.captured(1).toInt());
    if (Asked == 0) continue;
    Map[Asked].Addrs.insert(m.captured(2).toULongLong(nullptr, 16));
    Map[Asked].Line = m.captured(3).toUInt();
  }
  return Map;
}

// F9 on every line of basic.c with code, the source window focused: the breakpoint pane's rows
// are the lines, with gdb's addresses where gdb keeps the line; the grab shows the pane with
// its rows above the vector-catch pane as the settings split them.
TEST_F(BpSideBar, F9OnEveryCodeLineFillsThePane) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  ASSERT_TRUE(Load("basic_m3_O2.elf"));
  auto* pDock = new QDockWidget(QStringLiteral("Break && Tracepoints"), pMain.get());
  pDock->setWidget(pWin);
  pMain->addDockWidget(Qt::BottomDockWidgetArea, pDock);
  // The fixture deletes the window: the dock lets it go first, however the test ends.
  struct UNDOCK {
    CBreakpointWindow* p;
    ~UNDOCK() { p->setParent(nullptr); }
  } Undock{pWin};
  QObject::connect(pSource, &CWindow::InstSelected, pWin, &CBreakpointWindow::OnInstSelected);
  const U32 FileNo = CSrcLoc::FromText(QStringLiteral("basic.c:1")).FileNo;
  QList<U32> Lines;
  for (U32 n = 1; n <= 204; n++) {
    if (ELF_SrcLocHasCode(CSrcLoc(FileNo, n))) Lines << n;
  }
  ASSERT_FALSE(Lines.isEmpty());
  QString Why;
  const QMap<U32, GDB_LANDING> Gdb = _GdbBreaks(ElfPath, Lines, &Why);
  ASSERT_FALSE(Gdb.isEmpty()) << Why.toStdString();
  Show(Lines.first());
  CSourceEditor* e = pSource->GetEditor();
  pMain->activateWindow();
  e->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pSource->HasFocus(); }, 5000));
  // The cursor walks down the file with the arrow key; F9 on each line with code.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
  for (U32 n = 1; n <= Lines.last(); n++) {
    SCOPED_TRACE(n);
    if (n > 1) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    if (!Lines.contains(n)) continue;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return CBreakpointWindow::LastSelectedSrcLoc.Line == n; }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pWin->IsUpdating(); }, 20000));
  }
  pWin->Update();
  // The rows read back through the model: one source row per line, its addresses below it.
  CBreakpointsDataModel& M = pWin->GetDataModel();
  QMap<U32, QSet<U64>> Rows;
  for (const CBreakpoint& b : M.GetNonDerivedBPs()) {
    QSet<U64>& a = Rows[b.Loc.Line];
    for (const CBreakpoint& c : M.GetSrcBPChildren(b))
      a.insert(c.Addr);
  }
  EXPECT_EQ(Lines.size(), Rows.size());
  int Same = 0;
  for (U32 n : Lines) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(Rows.contains(n));
    const GDB_LANDING g = Gdb.value(n);
    // Where gdb keeps the line, its locations are ours, or the first block of ours.
    if (g.Line != n) continue;
    EXPECT_TRUE(Rows[n].contains(g.Addrs));
    Same += Rows[n] == g.Addrs ? 1 : 0;
  }
  EXPECT_GT(Same, Lines.size() / 2);
  const QImage Shot = pMain->grab().toImage();
  TEST_SaveScreenshot(Shot, QStringLiteral("bp_pane_every_line"));
  EXPECT_TRUE(pWin->GetTreeView()->isVisible());
  EXPECT_GE(M.rowCount(), Rows.size());
  const QList<int> Sizes = pWin->GetSplitter()->sizes();
  EXPECT_LE(qAbs(Sizes.value(0) - Sizes.value(1)), 1); // the default split: equal halves
  EXPECT_GT(Sizes.value(1), 2);
  // The coloured runs of a row's Extras text are drawn in their colours: sampled in a grab of
  // the pane's rows.
  CTreeView* pView = pWin->GetTreeView();
  pView->setColumnWidth(CBreakpointsDataModel::COL_EXTRAS, 400);
  QCoreApplication::processEvents();
  const QImage RowShot = pView->viewport()->grab().toImage();
  TEST_SaveScreenshot(RowShot, QStringLiteral("bp_pane_rows"));
  const qreal Dpr = RowShot.devicePixelRatio();
  int Checked = 0;
  for (int r = 0; r < pView->model()->rowCount() && Checked < 3; r++) {
    const QModelIndex Cell = pView->model()->index(r, CBreakpointsDataModel::COL_EXTRAS);
    const QRect Rect = pView->visualRect(Cell);
    if (!Rect.isValid() || Rect.bottom() >= pView->viewport()->height()) break;
    QList<TEXT_SPAN> Spans;
    const QString Text = M.GetBPOfIndex(Cell).GetDescription(Spans);
    if (Spans.isEmpty() || Text != Cell.data().toString()) continue;
    const QColor Want = QColor::fromRgb(Spans[0].Color);
    int Near = 0;
    for (int y = Rect.top(); y <= Rect.bottom(); y++)
      for (int x = Rect.left(); x <= Rect.right(); x++) {
        const QColor c = RowShot.pixelColor(QPoint(x, y) * Dpr);
        Near += qAbs(c.red() - Want.red()) + qAbs(c.green() - Want.green()) +
                            qAbs(c.blue() - Want.blue()) <
                        60
                    ? 1
                    : 0;
      }
    EXPECT_GT(Near, 3) << r << " " << Text.toStdString();
    Checked++;
  }
  EXPECT_GT(Checked, 0);
}

} // namespace
