// The texts of watch rows against gdb's "print" on QEMU at the same stop, kind by kind: the
// member rows of a structure the compiler split over registers, the summaries of arrays and
// structures no row has opened, and character arrays whose first byte is zero. Each text is
// checked in the row's cell, in its hover tip and in the window's export, and the export is
// taken from a window with more rows than it shows and from a hidden window, both set up
// before the stop. Deliberate notation differences are the rows of gdb_notation.h.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include "core/msg.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/gui/windows/symbols/gdb_notation.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"
#include "tests/values/expr_test_util.h"

namespace {

// One stop: the build, where it stops (a function, or a marker of a line of sSource) and the
// texts watched there; the rows that must equal gdb's text without any notation row.
struct GDBTEXT_CASE {
  const char* sElf;
  const char* sSource; // the source of the marker; null: sStop is a function
  const char* sStop;
  QStringList Rows;  // watched in this order
  QStringList Exact; // rows whose text equals gdb's as it stands
};

QStringList _RowsPadded(QStringList Rows, const QStringList& Pad) {
  for (int i = 0; Rows.size() < 40; ++i)
    Rows << Pad[i % Pad.size()];
  return Rows;
}

QStringList _RowsPad() {
  QStringList Pad;
  for (int i = 0; i < 6; ++i)
    Pad << QString("g_recs[%1].arr").arg(i) << QString("g_recs[%1].id").arg(i);
  for (int i = 0; i < 5; ++i)
    Pad << QString("g_table[%1]").arg(i);
  return Pad;
}

QStringList _BlocksPad() {
  QStringList Pad;
  for (int i = 0; i < 5; ++i)
    Pad << QString("cells[%1].b").arg(i) << QString("cells[%1]").arg(i);
  for (int i = 0; i < 6; ++i)
    Pad << QString("recs[%1].tag").arg(i) << QString("recs[%1].id").arg(i);
  return Pad;
}

const QStringList _aSplit = {"r.x", "r.y", "r.z", "r.h", "r", "loc", "g_recs[1]", "g_recs"};

std::vector<GDBTEXT_CASE> _Cases() {
  return {
      {"rows_m3_O2.elf",
       "rows.c",
       "step here",
       _RowsPadded(_aSplit, _RowsPad()),
       {"r.x", "r.y", "r.z", "r.h", "r", "loc"}},
      {"rows_m3_O0.elf",
       "rows.c",
       "step here",
       _RowsPadded(_aSplit, _RowsPad()),
       {"r.x", "r.y", "r.z", "r.h", "r", "loc"}},
      // At main the byte arrays are all zero; at test_done buf begins with a zero byte.
      {"blocks_m3_O0.elf",
       nullptr,
       "main",
       _RowsPadded({"buf", "cells[0].b", "cells[0]", "recs[1]"}, _BlocksPad()),
       {"buf", "cells[0].b", "cells[0]"}},
      {"blocks_m3_O0.elf",
       nullptr,
       "test_done",
       _RowsPadded({"buf", "cells[1].b", "cells[2]", "recs[1]"}, _BlocksPad()),
       {}},
      // Pointers in registers at -O2.
      {"ptrs_m3_O2.elf",
       "ptrs.c",
       "pointers here",
       _RowsPadded({"p", "q", "u", "b"}, {"p_in"}),
       {}},
  };
}

class WatchGdbText : public SimBoardTest, public ::testing::WithParamInterface<int> {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_symbols_oracle_test");
    ACTION_InitTable();
    MSG_InitCatalogue();
  }
  void TearDown() override {
    pHidden.reset();
    SimBoardTest::TearDown();
  }
  // A shown window of about a dozen rows, and a window in a main window never shown.
  void MakeWindows() {
    pMain = std::make_unique<QMainWindow>();
    pHidden = std::make_unique<QMainWindow>();
    QMainWindow* apMain[2] = {pMain.get(), pHidden.get()};
    for (int i = 0; i < 2; ++i) {
      CDockWindow* pDock = new CDockWindow(apMain[i]);
      const QString Name = QString("Watched Data %1").arg(i + 1);
      pDock->setObjectName(Name);
      apWatch[i] = new CWatchWindow(pDock);
      apWatch[i]->SetName(Name);
      pDock->setWidget(apWatch[i]);
      apMain[i]->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    }
    pMain->resize(900, 260);
    pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
    for (CWatchWindow* p : apWatch)
      p->SetActive(true);
  }
  // The export's value column, one text per top-level row.
  QStringList ExportValues(CWatchWindow* pWatch) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("watch.csv");
    QString Error;
    EXPECT_TRUE(pWatch->Export(Path, Error)) << Error.toStdString();
    QString Why;
    const QList<QStringList> Rows = TEST_ReadCsv(Path, &Why);
    QStringList Values;
    if (Rows.isEmpty()) return Values;
    const int ValueCol = (int)Rows[0].indexOf("Value");
    for (int i = 1; i < Rows.size(); ++i)
      Values << Rows[i].value(ValueCol);
    return Values;
  }
  // The Value row of the hover tip over a row's value cell.
  static QString TipValue(const QModelIndex& Item) {
    Item.siblingAtColumn(SYMCOL_VALUE).data(Qt::ToolTipRole);
    CToolTip* pTip = CToolTip::GetInstance();
    const int i = (int)pTip->GetKeys().indexOf("Value");
    return i < 0 ? QString() : pTip->GetValues().value(i);
  }
  std::unique_ptr<QMainWindow> pHidden;
  CWatchWindow* apWatch[2] = {};
};

// The text of one row against gdb's: empty when they agree, up to the notation table unless
// the row must agree without it ("[...]" for gdb's "{...}" of an array is no notation row).
QString _Differs(const QString& Row, const QString& Gdb, const QString& Shown, bool Exact,
                 QStringList* pUsed) {
  QStringList Rows;
  const QString Why = GDB_CompareTexts(GDB_Parse(Gdb), GDB_ParseShown(Shown), &Rows, Row);
  if (!Why.isEmpty()) return Why;
  if (Exact && !Rows.isEmpty()) return Row + ": gdb " + Gdb + ", window " + Shown;
  for (const QString& Name : Rows)
    if (!pUsed->contains(Name)) *pUsed << Name;
  return QString();
}

} // namespace

TEST_P(WatchGdbText, RowsSummariesAndTextsEqualGdbShownHiddenAndExported) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const GDBTEXT_CASE Case = _Cases()[(size_t)GetParam()];
  SCOPED_TRACE(std::string(Case.sElf) + " at " + Case.sStop);
  const QString Location =
      Case.sSource ? EXPRTEST_MarkedLine(Case.sSource, Case.sStop) : QString(Case.sStop);
  ASSERT_FALSE(Location.isEmpty());
  // 1. gdb's texts at the stop.
  QStringList Commands = {"set print repeats unlimited", "set charset ASCII"};
  for (const QString& Row : Case.Rows)
    Commands << "print " + Row;
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(Case.sElf), Location, Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Commands.size(), Replies.size());
  QStringList Gdb;
  for (int i = 2; i < Replies.size(); ++i) {
    ASSERT_FALSE(Replies[i].Failed) << Replies[i].Output.toStdString();
    Gdb << ORACLE_PrintValue(Replies[i].Output);
  }
  // 2. The windows watch the rows before the stop: the shown one shows only the first rows.
  ASSERT_TRUE(RunToSym(Case.sElf, "main"));
  MakeWindows();
  for (CWatchWindow* p : apWatch)
    for (const QString& Row : Case.Rows)
      p->AddItem(Row);
  if (Location != QLatin1String("main")) {
    const U64 Addr = ELF_ResolveLocationAddr(Location);
    ASSERT_NE(~0ull, Addr);
    ASSERT_TRUE(ContinueTo(Addr));
  }
  ASSERT_TRUE(UnwindCallStack());
  CCallStack::GetInstance()->SelectFrame(0);
  CCallStack::GetInstance()->EvalFrame(0);
  // 3. The shown window's visible rows once its own pass has read them.
  CWatchWindow* pShown = apWatch[0];
  CWatchDataModel* pModel = pShown->GetWatchModel();
  pShown->OnUpdateTimerTimeout();
  const auto Waiting = [&] {
    pShown->UpdateVisibleItems();
    for (const QModelIndex& Row : GetVisibleRowIndexes(pShown->GetTreeView(), 0)) {
      const QModelIndex Item = pShown->MapToModel(Row);
      if (pModel->SymbolOf(Item) && Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID)
        return true;
    }
    return false;
  };
  ASSERT_TRUE(PumpUntil([&] { return !Waiting(); }, 10000));
  const int NumShown = (int)GetVisibleRowIndexes(pShown->GetTreeView(), 0).size();
  EXPECT_LT(NumShown, Case.Rows.size() / 2) << "the window shows only some of its rows";
  QStringList Used, Differences;
  int Compared = 0;
  for (int Row = 0; Row < Case.Rows.size(); ++Row) {
    const QModelIndex Item = pModel->index(Row, 0);
    if (!pModel->IsItemVisible(Item) && Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID)
      continue;
    const bool Exact = Case.Exact.contains(Case.Rows[Row]);
    const QString Shown = Item.siblingAtColumn(SYMCOL_VALUE).data().toString();
    for (const QString& Text : {Shown, TipValue(Item)}) {
      const QString Diff = _Differs(Case.Rows[Row], Gdb[Row], Text, Exact, &Used);
      if (!Diff.isEmpty()) Differences << "shown " + Diff;
      ++Compared;
    }
  }
  // 4. Both exports: every row at this stop, read for the export where needed.
  for (CWatchWindow* p : apWatch) {
    const QStringList Values = ExportValues(p);
    ASSERT_EQ(Case.Rows.size(), Values.size());
    const char* sWhich =
        p == pShown ? "export of the shown window " : "export of the hidden window ";
    for (int Row = 0; Row < Case.Rows.size(); ++Row) {
      const bool Exact = Case.Exact.contains(Case.Rows[Row]);
      const QString Diff = _Differs(Case.Rows[Row], Gdb[Row], Values[Row], Exact, &Used);
      if (!Diff.isEmpty()) Differences << sWhich + Diff;
      ++Compared;
    }
  }
  printf("  %d texts compared, notation rows used: %s\n", Compared,
         Used.join("; ").toStdString().c_str());
  EXPECT_TRUE(Differences.isEmpty()) << Differences.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WatchGdbText, ::testing::Range(0, 5));
