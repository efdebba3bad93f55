// The watch window's live update on the watch firmware: the rate mapping, the refresh-rate
// submenu, and the due scan under an injected millisecond clock, whose reads per row over 10 s
// of 50 ms ticks fall on the first tick after each period; halted, the live timer never runs.
// Under the real clock, the counter firmware's count shown while it runs follows the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

#include "core/msg.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "script/action_table.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/gui/windows/symbols/watch_commands.h"
#include "tests/support/test_app.h"

namespace {

I64 s_Now = 0; // the injected clock

// A read the symbols models asked for: when (the injected clock) and in which zone.
struct LIVE_READ {
  I64 Time;
  QString Zone; // empty: the default zone
};
QMap<U32, QList<LIVE_READ>> s_Reads; // by length: the three watched words differ in size

void _RecordRead(const ELF_SYM_LOC&, U32 Len, const char* sZone) {
  s_Reads[Len].append({s_Now, sZone ? QString::fromLatin1(sZone) : QString()});
}

} // namespace

class WatchLiveTest : public SimBoardTest {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_symbols_live_test");
    ACTION_InitTable();
    MSG_InitCatalogue();
  }
  void TearDown() override {
    CSymbolsWindow::SetClock(nullptr);
    SimBoardTest::TearDown();
  }
  void MakeWatch() {
    pMain = std::make_unique<QMainWindow>();
    CDockWindow* pDock = new CDockWindow(pMain.get());
    pDock->setObjectName("Watched Data 1");
    pWatch = new CWatchWindow(pDock);
    pWatch->SetName("Watched Data 1");
    pDock->setWidget(pWatch);
    pMain->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    pMain->resize(800, 600);
    pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
  }
  CWatchWindow* pWatch = nullptr;
};

TEST_F(WatchLiveTest, RatesMenuAndDueTicks) {
  ASSERT_TRUE(RunToSym("watch_m3_O0.elf", "main"));
  MakeWatch();
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  QAbstractItemModelTester Tester(pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const char* s : {"w_word", "w_half", "w_byte"})
    pWatch->AddItem(s);
  ASSERT_EQ(3, pModel->Expressions.size());
  // The rate mapping.
  const int aMap[][2] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 5}, {7, 5}};
  const QModelIndex First = pModel->index(0, 0);
  for (const auto& m : aMap) {
    pWatch->SetRefreshRate(First, m[0]);
    EXPECT_EQ(m[1], First.data(ROLE_REFRESH_RATE).toInt()) << m[0];
  }
  // The submenu marks the item's rate.
  const int aRates[] = {1, 2, 5};
  for (int i = 0; i < 3; ++i)
    pWatch->SetRefreshRate(pModel->index(i, 0), aRates[i]);
  QMenu Menu;
  pWatch->AddRefreshRateMenu(&Menu, pModel->index(1, 0));
  ASSERT_EQ(1, Menu.actions().size());
  QStringList Texts, Checked;
  for (QAction* p : Menu.actions()[0]->menu()->actions()) {
    Texts << p->text();
    if (p->isChecked()) Checked << p->text();
  }
  EXPECT_EQ("Off|1 Hz|2 Hz|5 Hz", Texts.join("|").toStdString());
  EXPECT_EQ("2 Hz", Checked.join("|").toStdString());
  EXPECT_TRUE(pWatch->HasLiveItems());
  // Halted: the timer decides not to run.
  pWatch->UpdateLiveTimer();
  EXPECT_FALSE(pWatch->LiveTimer->isActive());

  // 10 s of 50 ms ticks: each row is due at the first tick after its period.
  CSymbolsWindow::SetClock([] { return s_Now; });
  QMap<int, QList<I64>> Reads; // row -> tick times
  for (s_Now = 100000; s_Now < 110000; s_Now += 50) {
    for (const QModelIndex& Item : pWatch->GetDueItems())
      Reads[Item.row()].append(s_Now);
  }
  const I64 aWant[] = {1050, 550, 250}; // the first 50 ms tick after 1000, 500 and 200 ms
  for (int Row = 0; Row < 3; ++Row) {
    SCOPED_TRACE("rate " + std::to_string(aRates[Row]));
    const QList<I64>& t = Reads[Row];
    ASSERT_FALSE(t.isEmpty());
    EXPECT_EQ(100000, t.first());
    for (int i = 1; i < t.size(); ++i)
      EXPECT_EQ(aWant[Row], t[i] - t[i - 1]);
    EXPECT_EQ((10000 + aWant[Row] - 1) / aWant[Row], t.size());
  }
  // A row without a rate is never due.
  pWatch->SetRefreshRate(pModel->index(2, 0), 0);
  s_Now += 100000;
  for (const QModelIndex& Item : pWatch->GetDueItems())
    EXPECT_NE(2, Item.row());
}

// The device's background-access capability decides the Refresh column and whether live
// updating may run: without any capability the column is withdrawn and hidden; an access by
// emulation keeps the column offered but allows live reads only while the system variable
// permits it. Rates stay on the items throughout and take effect once access is possible.
TEST_F(WatchLiveTest, WithoutBackgroundAccessTheRefreshColumnHidesAndNothingTicks) {
  ASSERT_TRUE(RunToSym("watch_m3_O0.elf", "main"));
  MakeWatch();
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  QAbstractItemModelTester Tester(pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  pWatch->AddItem("w_word");
  const QModelIndex Item = pModel->index(0, 0);
  pWatch->SetRefreshRate(Item, 5);
  auto* pHeader = qobject_cast<CTableHeader*>(pWatch->GetHeader());
  ASSERT_NE(nullptr, pHeader);
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
  ASSERT_TRUE(pDevice->IsConnected());
  DEVICE_PEEK::IsHalted(pDevice).store(false); // running, as far as the window asks
  struct CASE {
    I32 Capability; // the device's byte: 0 none, 1 background access, 2 by emulation
    int AllowEmu;   // VAR_ALLOW_BMA_EMULATION
    bool Column;    // the Refresh column offered and shown
    bool Live;      // background access available: the live timer runs
  };
  const CASE aCase[] = {
      {1, 0, true, true}, {0, 0, false, false}, {2, 0, true, false},
      {2, 1, true, true}, {0, 1, false, false}, {1, 0, true, true},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(testing::Message()
                 << "capability " << c.Capability << " emulation " << c.AllowEmu);
    DEVICE_PEEK::BMACapability(pDevice).store(c.Capability);
    SYSVAR_SetInt(VAR_ALLOW_BMA_EMULATION, c.AllowEmu);
    pWatch->OnSysVarChanged(VAR_ALLOW_BMA_EMULATION, c.AllowEmu);
    pWatch->OnDeviceConfigParamChanged(0, 0); // the device announces its capability anew
    EXPECT_EQ(c.Column, pHeader->IsColumnAvailable(SYMCOL_REFRESH));
    EXPECT_EQ(!c.Column, pWatch->GetTreeView()->isColumnHidden(SYMCOL_REFRESH));
    EXPECT_EQ(c.Live, pWatch->TestFlag(WF_EDIT_WHEN_INACTIVE));
    pWatch->UpdateLiveTimer();
    EXPECT_EQ(c.Live, pWatch->LiveTimer->isActive());
    EXPECT_EQ(5, Item.data(ROLE_REFRESH_RATE).toInt());
  }
  DEVICE_PEEK::IsHalted(pDevice).store(true);
  pWatch->UpdateLiveTimer();
  EXPECT_FALSE(pWatch->LiveTimer->isActive());
}

// While an editor is open in the table, a live tick reads nothing, whether the timer runs live
// or a kick waits for its decision (the kick then decides again at its next timeout); once the
// editor closes, the next tick reads the rated row and a kick turns into the live timer.
TEST_F(WatchLiveTest, AnOpenEditorStopsTheLiveTicks) {
  ASSERT_TRUE(RunToSym("watch_m3_O0.elf", "main"));
  MakeWatch();
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  QAbstractItemModelTester Tester(pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  pWatch->AddItem("w_word");
  const QModelIndex Item = pModel->index(0, 0);
  const U64 Id = Item.data(ROLE_ITEM_ID).toULongLong();
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
  DEVICE_PEEK::BMACapability(pDevice).store(1);
  pWatch->OnDeviceConfigParamChanged(0, 0);
  CSymbolsWindow::SetClock([] { return s_Now; });
  s_Now = 200000;
  pWatch->SetRefreshRate(Item, 5);
  DEVICE_PEEK::IsHalted(pDevice).store(false); // running, as far as the window asks
  CTreeView* pView = pWatch->GetTreeView();
  const QModelIndex Cell = pWatch->MapToView(Item.siblingAtColumn(SYMCOL_NAME));
  struct CASE {
    bool Editor;  // an editor open on the expression cell
    int Interval; // the timer's interval before the tick: 50 live, 100 a kick
    bool Read;    // the tick reads the row
    int After;    // the interval after it
  };
  const CASE aCase[] = {
      {true, 50, false, 50}, {true, 100, false, 100}, {false, 100, false, 50},
      {false, 50, true, 50}, {true, 50, false, 50},   {false, 50, true, 50},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(testing::Message() << "editor " << c.Editor << " interval " << c.Interval);
    if (c.Editor && !pView->IsEditing()) {
      pView->setCurrentIndex(Cell);
      static_cast<QAbstractItemView*>(pView)->edit(Cell); // the override hides it
      ASSERT_TRUE(pView->IsEditing());
    } else if (!c.Editor && pView->IsEditing()) {
      QWidget* pEditor = pView->indexWidget(Cell);
      ASSERT_NE(nullptr, pEditor);
      QTest::keyClick(pEditor, Qt::Key_Escape);
      ASSERT_FALSE(pView->IsEditing());
    }
    pWatch->LiveTimer->setInterval(c.Interval);
    pWatch->LiveTimer->start();
    s_Now += 1000; // every rate's period has passed
    const U64 Before = pWatch->LastReadTimes.value(Id, 0);
    pWatch->OnLiveUpdateTimerTimeout();
    EXPECT_EQ(c.Read, pWatch->LastReadTimes.value(Id, 0) != Before);
    EXPECT_TRUE(pWatch->LiveTimer->isActive());
    EXPECT_EQ(c.After, pWatch->LiveTimer->interval());
  }
  DEVICE_PEEK::IsHalted(pDevice).store(true);
  pWatch->UpdateLiveTimer();
  EXPECT_FALSE(pWatch->LiveTimer->isActive());
  pMgr->ClearPendingRequests();
}

// The live run counted by the reads the model asks the data manager for: three rows at 1, 2
// and 5 Hz over 10 s of 50 ms ticks under the injected clock are read exactly on the ticks
// their period gives (computed here from the tick times: a row is due at the first tick more
// than its period after its last read); the zone chosen from the menu goes with every read of
// its row; halted, nothing is read.
TEST_F(WatchLiveTest, LiveReadsFallOnTheirTicksInTheChosenZone) {
  ASSERT_TRUE(RunToSym("watch_m3_O0.elf", "main"));
  MakeWatch();
  WATCHTEST_BindItemCommands();
  g_pActiveWatch = pWatch;
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  QAbstractItemModelTester Tester(pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const char* const asExpr[] = {"w_word", "w_half", "w_byte"};
  const U32 aLen[] = {4, 2, 1};
  const int aRate[] = {1, 2, 5};
  for (const char* sExpr : asExpr)
    pWatch->AddItem(sExpr);
  for (int Row = 0; Row < 3; ++Row)
    pWatch->SetRefreshRate(pModel->index(Row, 0), aRate[Row]);
  // The zone of the first row from its menu.
  ASSERT_GT(pDevice->GetNumMemZones(), 1);
  pWatch->SetCurrentIndex(pWatch->MapToView(pModel->index(0, 0)));
  QMenu Menu;
  pWatch->AddMemZoneMenu(&Menu, pModel->index(0, 0));
  ASSERT_EQ(1, Menu.actions().size());
  QAction* pDirect = nullptr;
  for (QAction* p : Menu.actions()[0]->menu()->actions()) {
    if (p->text().trimmed() == "Direct") pDirect = p;
  }
  ASSERT_NE(nullptr, pDirect);
  pWatch->OnMemZoneMenuActionTriggered(pDirect);
  ASSERT_EQ("Direct", pModel->index(0, 0).data(ROLE_MEMORY_ZONE).toString().toStdString());

  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
  DEVICE_PEEK::BMACapability(pDevice).store(1);
  pWatch->OnDeviceConfigParamChanged(0, 0);
  CSymbolsWindow::SetClock([] { return s_Now; });
  CSymbolsDataModel::pfReadObserver = _RecordRead;
  s_Reads.clear();
  DEVICE_PEEK::IsHalted(pDevice).store(false); // running, as far as the window asks
  QList<I64> Ticks;
  for (s_Now = 300000; s_Now < 310000; s_Now += 50) {
    Ticks.append(s_Now);
    pWatch->LiveTimer->setInterval(50); // a live tick, not a kick
    pWatch->OnLiveUpdateTimerTimeout();
  }
  for (int Row = 0; Row < 3; ++Row) {
    SCOPED_TRACE(asExpr[Row]);
    QList<I64> Want;
    I64 Last = 0;
    for (I64 t : Ticks) {
      if (t - Last > 1000 / aRate[Row]) {
        Want.append(t);
        Last = t;
      }
    }
    QList<I64> Got;
    for (const LIVE_READ& r : s_Reads.value(aLen[Row])) {
      Got.append(r.Time);
      EXPECT_EQ(Row == 0 ? "Direct" : "", r.Zone.toStdString()) << r.Time;
    }
    EXPECT_EQ(Want, Got);
  }
  // Halted: the ticks read nothing.
  DEVICE_PEEK::IsHalted(pDevice).store(true);
  s_Reads.clear();
  for (int i = 0; i < 40; ++i, s_Now += 50)
    pWatch->OnLiveUpdateTimerTimeout();
  EXPECT_TRUE(s_Reads.isEmpty());
  EXPECT_FALSE(pWatch->LiveTimer->isActive());
  CSymbolsDataModel::pfReadObserver = nullptr;
  g_pActiveWatch = nullptr;
  pMgr->ClearPendingRequests();
}

// The counter firmware running on the simulated board under the real clock: a row on its
// counter at 5 Hz shows rising values while the board runs, each read again by the live timer;
// halted right after a value is shown, the counter read back from the target is ahead of the
// shown value by at most one period's worth of increments at the rate the shown values rose,
// and the update pass then shows the count itself.
TEST_F(WatchLiveTest, WhileRunningTheShownCounterFollowsTheFirmwaresCount) {
  const char* sElf = "counter_m3_O0.elf";
  const U32 Count = TEST_Sym(TEST_ReadElf(TEST_FirmwarePath(sElf)), "c_count");
  ASSERT_NE(0u, Count);
  ASSERT_TRUE(RunToSym(sElf, "main"));
  MakeWatch();
  CWatchDataModel* pModel = pWatch->GetWatchModel();
  QAbstractItemModelTester Tester(pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
  ASSERT_TRUE(pDevice->IsBMAAvailable()); // the simulated probe reads while the core runs
  pWatch->AddItem("c_count");
  const int Rate = 5;
  pWatch->SetRefreshRate(pModel->index(0, 0), Rate);
  const I64 PeriodMs = 1000 / Rate;
  // The number the value cell shows, hexadecimal or decimal; false while it shows none. The
  // update passes build the rows again, so the cell is looked up each time.
  auto Shown = [&](U64* pValue) {
    const QString t = pModel->index(0, SYMCOL_VALUE).data().toString().trimmed();
    bool Ok = false;
    *pValue = t.startsWith("0x") ? t.mid(2).remove('_').toULongLong(&Ok, 16) : t.toULongLong(&Ok);
    return Ok;
  };
  pWatch->OnUpdateTimerTimeout();
  U64 First = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        pWatch->UpdateVisibleItems();
        return Shown(&First);
      },
      30000))
      << pModel->index(0, SYMCOL_VALUE).data().toString().toStdString();
  EXPECT_EQ(0u, First); // at main, before the first increment
  ASSERT_EQ(Rate, pModel->index(0, 0).data(ROLE_REFRESH_RATE).toInt());

  // Each change of the shown value, with the real time it reached the cell.
  struct SEEN {
    U64 Value;
    qint64 Ms;
  };
  QList<SEEN> Seen;
  QElapsedTimer Clock;
  Clock.start();
  const int Wanted = 8; // distinct values before the halt
  bool HaltAsked = false;
  auto Record = [&] {
    U64 v = 0;
    if (HaltAsked || !Shown(&v) || (!Seen.isEmpty() && Seen.last().Value == v)) return;
    if (v == First && Seen.isEmpty()) return;
    Seen.append({v, Clock.elapsed()});
    if (Seen.size() == Wanted) {
      // Halted at once, so that the counter has gone on for as short a time as possible.
      HaltAsked = true;
      pDevice->HaltAsync();
    }
  };
  QObject Ctx;
  QObject::connect(pModel, &QAbstractItemModel::dataChanged, &Ctx, Record);
  const size_t Pos = aRecCalls.size();
  pDevice->ContinueAsync(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsHalted(); }, 30000));
  qint64 HaltedMs = 0; // when the halt was reported
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        Record();
        HaltedMs = Clock.elapsed();
        return HaltAsked && HaltsFrom(Pos) > 0;
      },
      120000))
      << Seen.size() << " values seen";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pWatch->LiveTimer->isActive(); }, 30000));
  U32 Target = 0;
  {
    auto Guard = Lock();
    Target = TEST_Read32(Count);
  }
  ASSERT_EQ(Wanted, Seen.size());
  // Every value a new read, each higher than the one before.
  for (int i = 1; i < Seen.size(); ++i)
    EXPECT_GT(Seen[i].Value, Seen[i - 1].Value) << i;
  // The rate the shown values rose at, and the increments at that rate in one period plus the
  // time the halt took to arrive (long on a loaded machine; the counter ran on meanwhile).
  const double PerMs = double(Seen.last().Value - Seen.first().Value) /
                       double(std::max<qint64>(1, Seen.last().Ms - Seen.first().Ms));
  const U64 Allowance =
      (U64)std::ceil(PerMs * (double)(PeriodMs + std::max<qint64>(0, HaltedMs - Seen.last().Ms)));
  SCOPED_TRACE(testing::Message() << PerMs << " per ms, allowance " << Allowance);
  EXPECT_GT(Allowance, 0u);
  EXPECT_GE((U64)Target, Seen.last().Value);
  EXPECT_LE((U64)Target - Seen.last().Value, Allowance);
  // Halted, the update pass shows the count itself.
  pWatch->OnUpdateTimerTimeout();
  U64 Halted = 0;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        pWatch->UpdateVisibleItems();
        return Shown(&Halted) && Halted == Target;
      },
      30000))
      << Halted << " shown, " << Target << " read back";
}
