// The timeline window in the real main window with its dock shown: a project for rtos_m3_O1.elf
// on the simulated SIM-M3-256K board, the trace on the board's pins with time stamps, data
// sampling of rtos_ticks and counter_a at 1 kHz and power sampling at 1 kHz, all set through
// Edit.SysVar and Window.Add as a script sets them; Debug.Start (the trace starts at main)
// and a continue to a breakpoint at test_done. Once the periodic update has taken the whole
// newest trace block (and the PC before it), the code pane holds every instruction of the
// trace store, each of its records named as arm-none-eabi-nm names the function that ran at
// the record's first address (the instruction cache's update gave the pane the program's
// function table), and so again after a later update of the cache; the data legend lists the
// two expressions, shown, with colour buttons in the graph palette's first two colours, the
// power legend the power window's channels in mA from the palette's first colour on; the data
// pane's painter draws both curves in their colours. The grab is kept as a screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/CMainWindow.h"
#include "core/chunkbuf.h"
#include "core/itrace.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CPowerSamplingModel.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "gui/framework/power.h"
#include "gui/windows/timeline/timeline.h"
#include "gui/windows/timeline/timeline_update.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "project/CProject.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/gui/windows/trace/trace_e2e.h"
#include "tests/gui/windows/trace/trace_fixture.h"
#include "tests/support/test_screenshot.h"

namespace {

const char* const kElf = "rtos_m3_O1.elf";

// The graph palette's first two colours, as a user sees them on the screen.
const QRgb kPalette0 = qRgb(229, 106, 111);
const QRgb kPalette1 = qRgb(53, 121, 43);

CMainWindow* _Main() {
  return TEST_MainWindow("gui_timeline_e2e_test");
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args);
}

// The widget at a legend row's column, null when the row has none.
QWidget* _LegendCell(QGridLayout* pNames, int Row, int Column) {
  QLayoutItem* pItem = pNames->itemAtPosition(Row, Column);
  return pItem ? pItem->widget() : nullptr;
}

// The rows of a legend that hold widgets.
int _LegendRows(QGridLayout* pNames) {
  int n = 0;
  while (_LegendCell(pNames, n, 0) != nullptr)
    n++;
  return n;
}

// A widget's area in a grab of pTop, in the grab's pixels (a scaled screen has more of them).
QRect _InShot(const QImage& Shot, QWidget* pTop, QWidget* p) {
  const QRectF Logical(p->mapTo(pTop, QPoint(0, 0)), p->size());
  const qreal r = Shot.devicePixelRatio();
  return QRectF(Logical.topLeft() * r, Logical.size() * r).toAlignedRect();
}

// The pixel at the centre of a widget in a grab of pTop.
QRgb _CentrePixel(const QImage& Shot, QWidget* pTop, QWidget* p) {
  return Shot.pixel(_InShot(Shot, pTop, p).center()) | 0xFF000000u;
}

// The longest horizontal run of Color in pWidget's area of a grab of pTop, outside pExcluded's
// area: a curve's flat stretch is longer than any value label's frame.
int _LongestRun(const QImage& Shot, QWidget* pTop, QWidget* pWidget, QWidget* pExcluded,
                QRgb Color) {
  const QRect Out = _InShot(Shot, pTop, pExcluded);
  const QRect R = _InShot(Shot, pTop, pWidget).intersected(Shot.rect());
  int Longest = 0;
  for (int y = R.top(); y <= R.bottom(); y++) {
    int Run = 0;
    for (int x = R.left(); x <= R.right(); x++) {
      const bool On = !Out.contains(x, y) && (Shot.pixel(x, y) & 0xFFFFFFu) == (Color & 0xFFFFFFu);
      Run = On ? Run + 1 : 0;
      Longest = std::max(Longest, Run);
    }
  }
  return Longest;
}

// The instruction counts of the trace reads that reach the device listeners.
class CTraceReads : public CDeviceEventListener {
public:
  void OnDeviceReadInstTraceDone(U32, I32 NumRead, I32, I32, U64*, void*, I32) override {
    Counts.append(NumRead);
  }
  // Reads brought instructions, and the last three none: the trace window's reads ended.
  bool Ended() const {
    const qsizetype n = Counts.size();
    return n > 3 && Counts[n - 1] <= 0 && Counts[n - 2] <= 0 && Counts[n - 3] <= 0 &&
           *std::max_element(Counts.begin(), Counts.end()) > 0;
  }
  QList<I32> Counts;
};

// The legends of the three panes, data, power and code.
QList<QWidget*> _Legends(CTimelineWindow* pWin) {
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  return {f.widgetDataLegend, f.widgetPowerLegend, f.widgetCodeLegend};
}

// Whether each legend shows from its top to its bottom inside its pane's painter. A legend
// snapped to the pane's lower edge hides its last row of pixels (its frame) below it.
bool _LegendsInside(CTimelineWindow* pWin) {
  for (QWidget* p : _Legends(pWin)) {
    if (!p->isVisible() || p->y() < 0 || p->geometry().bottom() > p->parentWidget()->height())
      return false;
  }
  return true;
}

// Gives every pane the room its legend needs below the legend's place: the main window grows
// when it is too small, the dock and the splitter's panes are sized as a user drags them.
bool _MakeRoomForLegends(CTimelineWindow* pWin) {
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  QList<int> Heights;
  int Sum = 0;
  for (QWidget* p : _Legends(pWin)) {
    Heights << p->sizeHint().height() + 80;
    Sum += Heights.last();
  }
  const int DockHeight = Sum + f.frameToolbar->sizeHint().height() + 120;
  CMainWindow* pMain = _Main();
  pMain->resize(std::max(pMain->width(), 1200), std::max(pMain->height(), DockHeight + 400));
  pMain->resizeDocks({pWin->GetDock()}, {DockHeight}, Qt::Vertical);
  pMain->resizeDocks({pWin->GetDock()}, {std::max(pMain->width() / 2, 700)}, Qt::Horizontal);
  if (!QTest::qWaitFor([&] { return f.splitter->height() >= Sum; }, 5000)) return false;
  f.splitter->setSizes(Heights);
  return QTest::qWaitFor([&] { return _LegendsInside(pWin); }, 5000);
}

// The address executed at a position of the code pane: position p is trace index
// TotalSteps - 1 - p, index 0 the PC the first batch led with, index n store record n - 1.
U64 _AddrAtPos(U64 Pos, U64 Pc) {
  const U64 Idx = TIMELINE_GetTotalSteps() - 1 - Pos;
  if (Idx == 0) return Pc;
  U64 a = ~0ull;
  CHUNKBUF_Read(ITRACE_GetInstBuffer(), Idx - 1, 1, &a);
  return a;
}

// The name nm gives the function that holds the address; "<unknown>" outside every function.
std::string _NmNameAt(const std::map<std::string, NM_FUNC>& Funcs, U64 Addr) {
  for (const auto& [sName, f] : Funcs) {
    if (Addr >= f.Start && Addr < f.Start + f.Size) return sName;
  }
  return "<unknown>";
}

// Every record of every call level of the code pane named as nm names the function that ran at
// the record's first position; the number of records checked.
int _ExpectRecordsNamedAsNm(CTimelineWindow* pWin, const std::map<std::string, NM_FUNC>& Funcs,
                            U64 Pc) {
  CTimelinePainter* pPainter = pWin->Form().timelinePainter;
  int Checked = 0;
  const U32 Levels = (U32)(TIMELINE_GetHighestLevel() - TIMELINE_GetLowestLevel()) + 1;
  for (U32 Rel = 0; Rel < Levels; Rel++) {
    for (I64 k = 0; k < TIMELINE_GetNumRecords(Rel); k++) {
      TIMELINE_REC Rec;
      if (TIMELINE_GetRecord(Rel, k, &Rec) != 0) {
        ADD_FAILURE() << "record " << k << " of level " << Rel;
        continue;
      }
      const U64 a = _AddrAtPos(Rec.Start, Pc);
      const std::string sName = pPainter->GetFuncName(Rec.FuncIdx, false).toStdString();
      EXPECT_EQ(sName, _NmNameAt(Funcs, a))
          << "record " << k << " of level " << Rel << " at 0x" << std::hex << a;
      EXPECT_NE(sName, "<unknown>") << "record " << k << " of level " << Rel;
      Checked++;
    }
  }
  return Checked;
}

} // namespace

TEST(TimelineInMainWindow, RunToTestDoneFillsTheThreePanes) {
  TRACE_INSTALL Install(kElf);
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  // The instruction-cache updates of the session, and whether the timeline window heard each.
  int CacheUpdates = 0, HeardByTimeline = 0;
  auto CacheConn = QObject::connect(_Main(), &CMainWindow::InstCacheUpdated, [&] {
    CacheUpdates++;
    HeardByTimeline += CTimelineWindow::GetIfCreated() != nullptr ? 1 : 0;
  });
  QString Error;
  ASSERT_TRUE(TRACE_OpenProject(_Main(), Install, &Error)) << Error.toStdString();

  // The trace on the pins with time stamps, both samplings at 1 kHz, the two expressions.
  ASSERT_EQ(_Run("Edit.SysVar", {"VAR_TRACE_SOURCE", "1"}), QString());
  ASSERT_EQ(_Run("Edit.SysVar", {"VAR_TRACE_TIMESTAMPS_ENABLED", "1"}), QString());
  ASSERT_EQ(_Run("Edit.SysVar", {"VAR_HSS_SPEED", "1000"}), QString());
  ASSERT_EQ(_Run("Edit.SysVar", {"VAR_POWER_SAMPLING_SPEED", "1000"}), QString());
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_SOURCE), CDevice::TRACE_SOURCE_PINS);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_TIMESTAMPS_ENABLED), 1);
  EXPECT_EQ(SYSVAR_GetInt(VAR_HSS_SPEED), 1000);
  EXPECT_EQ(SYSVAR_GetInt(VAR_POWER_SAMPLING_SPEED), 1000);
  ASSERT_EQ(_Run("Window.Add", {"Data Sampling", "rtos_ticks"}), QString());
  ASSERT_EQ(_Run("Window.Add", {"Data Sampling", "counter_a"}), QString());
  CDataSamplingWindow* pData = CDataSamplingWindow::GetIfCreated();
  ASSERT_NE(pData, nullptr);
  ASSERT_EQ(pData->GetExpressions(), (QStringList{"rtos_ticks", "counter_a"}));

  ASSERT_EQ(_Run("Window.Show", {"Timeline"}), QString());
  CTimelineWindow* pWin = CTimelineWindow::GetIfCreated();
  ASSERT_NE(pWin, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->isVisible(); }, 10000));
  // Made hidden in its dock: its rows follow the reads once it is shown.
  CInstTraceWindow* pTrace = CInstTraceWindow::GetMade();
  ASSERT_NE(pTrace, nullptr);
  ASSERT_EQ(pTrace->GetDock(), _Main()->findChild<CDockWindow*>("Instruction Trace"));

  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(TRACE_StartAtMain(_Main()));
  const auto Funcs = TRACE_NmFuncs(TEST_FirmwarePath(kElf));
  ASSERT_EQ(Funcs.count("test_done"), 1u);
  const U64 End = Funcs.at("test_done").Start;
  ASSERT_EQ(_Run("Break.Set", {QStringLiteral("0x%1").arg(End, 0, 16)}), QString());
  CTraceReads Reads;
  ASSERT_EQ(_Run("Debug.Continue"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsHalted() && pDevice->GetCurrentPC() == End; },
                              60000));

  // The trace window's reads end after three empty ones; the tick has then taken the newest
  // block whole, after the PC it leads with.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Reads.Ended() && !pTrace->IsUpdating() &&
               TIMELINE_GetTotalAddrs() == ITRACE_GetInstsToBlockEnd(0) + 1;
      },
      60000))
      << Reads.Counts.size() << " reads; " << TIMELINE_GetTotalAddrs() << " taken of "
      << ITRACE_GetInstsToBlockEnd(0);
  // Every entry handed over is placed on the call levels: each instruction of the store and
  // the PC the first batch leads with.
  EXPECT_EQ(TIMELINE_GetTotalSteps(), TIMELINE_GetTotalAddrs());
  EXPECT_EQ(TIMELINE_GetTotalSteps(), ITRACE_GetNumInsts() + 1);
  EXPECT_GT(ITRACE_GetNumTimestamps(), 0u);
  // The program's code was analysed before the window was made (on its first use, the
  // expressions added), and its function table is the program's all the same: each record
  // names the function nm finds at the record's first address.
  QObject::disconnect(CacheConn);
  EXPECT_GT(CacheUpdates, 0);
  EXPECT_EQ(HeardByTimeline, 0);
  const int Records = _ExpectRecordsNamedAsNm(pWin, Funcs, End);
  EXPECT_GT(Records, 1);
  // A later update of the instruction cache rebuilds the table (here emptied first, as a window
  // made before the program was opened holds it) and the code pane takes the trace again.
  TIMELINE_Deinit();
  TIMELINE_Init(nullptr, nullptr);
  emit _Main()->InstCacheUpdated();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return TIMELINE_GetTotalAddrs() == ITRACE_GetInstsToBlockEnd(0) + 1; }, 30000))
      << TIMELINE_GetTotalAddrs() << " taken of " << ITRACE_GetInstsToBlockEnd(0);
  EXPECT_EQ(_ExpectRecordsNamedAsNm(pWin, Funcs, End), Records);
  // Both sample rings were taken into their panes.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return DSAMPLE_GetCount() > 1 && TIMELINE_GetFifoPending(DSAMPLE_GetRing()) == 0 &&
               POWER_NumStored(&POWER_GetStore()->RawSamples) > 1 &&
               TIMELINE_GetFifoPending(&POWER_GetStore()->RawSamples) == 0;
      },
      30000))
      << DSAMPLE_GetCount() << " data samples, " << POWER_NumStored(&POWER_GetStore()->RawSamples)
      << " power samples";

  // The data legend: one row per expression, its colour button in its palette colour.
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  ASSERT_EQ(GRAPH_GetCount(GRAPH_PANE_DATA), 2);
  ASSERT_EQ(_LegendRows(f.layoutDataGraphNames), 2);
  ASSERT_EQ(f.layoutDataGraphSelection->count(), 2);
  const QStringList Names{"rtos_ticks", "counter_a"};
  for (int r = 0; r < 2; r++) {
    auto* pLabel = qobject_cast<QLabel*>(_LegendCell(f.layoutDataGraphNames, r, 1));
    ASSERT_NE(pLabel, nullptr) << r;
    EXPECT_EQ(pLabel->text(), Names[r]);
    ASSERT_NE(qobject_cast<QToolButton*>(_LegendCell(f.layoutDataGraphNames, r, 0)), nullptr) << r;
    auto* pCheck = qobject_cast<QCheckBox*>(f.layoutDataGraphSelection->itemAt(r)->widget());
    ASSERT_NE(pCheck, nullptr) << r;
    EXPECT_TRUE(pCheck->isChecked()) << r;
  }
  // The power legend: the power window's channels, in mA.
  const CPowerSamplingModel* pPowerModel = CPowerSamplingWindow::GetModel();
  ASSERT_NE(pPowerModel, nullptr);
  const int Channels = pPowerModel->columnCount() - 2;
  ASSERT_GT(Channels, 0);
  ASSERT_EQ(_LegendRows(f.layoutPowerGraphNames), Channels);
  for (int r = 0; r < Channels; r++) {
    auto* pLabel = qobject_cast<QLabel*>(_LegendCell(f.layoutPowerGraphNames, r, 1));
    ASSERT_NE(pLabel, nullptr) << r;
    EXPECT_EQ(pLabel->text(),
              pPowerModel->headerData(r + 2, Qt::Horizontal).toString() + QStringLiteral(" [mA]"));
  }

  // The picture: the colour buttons and a curve in the data pane, outside the legend, with
  // each pane tall enough for its legend whatever the screen's size.
  ASSERT_TRUE(_MakeRoomForLegends(pWin));
  const QImage Shot = _Main()->grab().toImage();
  EXPECT_FALSE(TEST_SaveScreenshot(Shot, QStringLiteral("timeline_in_main_window")).isEmpty());
  ASSERT_TRUE(f.widgetDataLegend->isVisible());
  EXPECT_EQ(_CentrePixel(Shot, _Main(), _LegendCell(f.layoutDataGraphNames, 0, 0)), kPalette0);
  EXPECT_EQ(_CentrePixel(Shot, _Main(), _LegendCell(f.layoutDataGraphNames, 1, 0)), kPalette1);
  EXPECT_EQ(_CentrePixel(Shot, _Main(), _LegendCell(f.layoutPowerGraphNames, 0, 0)), kPalette0);
  // The view ends at the data's end, where both values stay put: two flat curves.
  const int MinCurve = 50;
  EXPECT_GE(_LongestRun(Shot, _Main(), f.graphPainterData, f.widgetDataLegend, kPalette0),
            MinCurve);
  EXPECT_GE(_LongestRun(Shot, _Main(), f.graphPainterData, f.widgetDataLegend, kPalette1),
            MinCurve);

  ASSERT_TRUE(QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsConnected(); }, 20000));
}

namespace {

// The pane painters with their legends, data, power and code.
QList<CPlotPainter*> _Painters(CTimelineWindow* pWin) {
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  return {f.graphPainterData, f.graphPainterPower, f.timelinePainter};
}

// Every shown legend has taken its place, and what shows of it lies above its painter's time
// axis.
bool _LegendsPlacedOffTheAxis(CTimelineWindow* pWin, QString* pWhy) {
  const QList<QWidget*> Legends = _Legends(pWin);
  const QList<CPlotPainter*> Painters = _Painters(pWin);
  for (int n = 0; n < Legends.size(); n++) {
    auto* p = static_cast<CDockableWidget*>(Legends[n]);
    if (!Painters[n]->isVisible() || p->isHidden()) continue;
    const QRect Axis = Painters[n]->GetTimeAxisRect();
    *pWhy = QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7, axis from %8")
                .arg(p->objectName())
                .arg(p->x())
                .arg(p->y())
                .arg(p->width())
                .arg(p->height())
                .arg(Painters[n]->width())
                .arg(Painters[n]->height())
                .arg(Axis.top());
    if (p->IsPosRequested() || !p->isVisible()) return false;
    // What shows of it: a legend too tall for the room above the axis is cut off there.
    const QRect Shown =
        p->mask().isEmpty() ? p->geometry() : p->mask().boundingRect().translated(p->pos());
    if (Axis.height() > 0 && Shown.bottom() >= Axis.top()) return false;
  }
  return true;
}

// The code pane's newest record: the one that ends last, on any level.
bool _NewestRecord(TIMELINE_REC* pNewest) {
  bool Found = false;
  const U32 Levels = (U32)(TIMELINE_GetHighestLevel() - TIMELINE_GetLowestLevel()) + 1;
  for (U32 Rel = 0; Rel < Levels; Rel++) {
    const I64 n = TIMELINE_GetNumRecords(Rel);
    TIMELINE_REC Rec;
    if (n <= 0 || TIMELINE_GetRecord(Rel, n - 1, &Rec) != 0) continue;
    if (!Found || Rec.End > pNewest->End) *pNewest = Rec;
    Found = true;
  }
  return Found;
}

// The legends' positions as the project's user file holds them.
QStringList _SavedLegendItems(const QString& Project) {
  QFile File(CProject::GetUserFilePath(Project));
  if (!File.open(QIODevice::ReadOnly)) return {};
  QStringList Items;
  for (const QString& Line : QString::fromUtf8(File.readAll()).split('\n')) {
    for (const QString& Item : Line.split(", ")) {
      if (Item.contains("LegendPosition")) Items << Item.trimmed();
    }
  }
  return Items;
}

} // namespace

// After a run with the timeline in its default dock, at the default scale, the code legend
// leaves the newest trace at the pane's right end in view, and no legend covers the time
// axis. Legends dragged elsewhere come back where they were when the project opens again.
TEST(TimelineInMainWindow, LegendsLeaveTheNewestTraceAndTheAxisFreeAndComeBackWhereSaved) {
  TRACE_INSTALL Install(kElf);
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  QString Error;
  ASSERT_TRUE(TRACE_OpenProject(_Main(), Install, &Error)) << Error.toStdString();
  ASSERT_EQ(_Run("Edit.SysVar", {"VAR_TRACE_SOURCE", "1"}), QString());
  ASSERT_EQ(_Run("Window.Show", {"Timeline"}), QString());
  CTimelineWindow* pWin = CTimelineWindow::GetIfCreated();
  ASSERT_NE(pWin, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->isVisible(); }, 10000));
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  for (QToolButton* b : {f.buttonShowData, f.buttonShowPower, f.buttonShowCode})
    b->setChecked(true);

  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(TRACE_StartAtMain(_Main()));
  const auto Funcs = TRACE_NmFuncs(TEST_FirmwarePath(kElf));
  const U64 End = Funcs.at("test_done").Start;
  ASSERT_EQ(_Run("Break.Set", {QStringLiteral("0x%1").arg(End, 0, 16)}), QString());
  ASSERT_EQ(_Run("Debug.Continue"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsHalted() && pDevice->GetCurrentPC() == End; },
                              60000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return TIMELINE_GetTotalAddrs() == ITRACE_GetInstsToBlockEnd(0) + 1; }, 60000));

  QString Why;
  EXPECT_TRUE(QTest::qWaitFor([&] { return _LegendsPlacedOffTheAxis(pWin, &Why); }, 10000))
      << Why.toStdString();
  // The newest record's last pixel column, at the middle of its row, is not under the legend.
  TIMELINE_REC Newest;
  ASSERT_TRUE(_NewestRecord(&Newest));
  CTimelinePainter* pCode = f.timelinePainter;
  const QRectF Rect = pCode->RecRect(Newest).intersected(QRectF(pCode->GetPlotRect()));
  ASSERT_FALSE(Rect.isEmpty());
  const QPoint Last((int)std::ceil(Rect.right()) - 1, (int)Rect.center().y());
  EXPECT_FALSE(f.widgetCodeLegend->isVisible() && f.widgetCodeLegend->geometry().contains(Last))
      << "newest trace at " << Last.x() << "," << Last.y() << ", legend at "
      << f.widgetCodeLegend->x() << "," << f.widgetCodeLegend->y() << " "
      << f.widgetCodeLegend->width() << "x" << f.widgetCodeLegend->height();
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), QStringLiteral("timeline_default_legends"))
          .isEmpty());

  // With room for them, the data and the code legend dragged by their titles as a user does,
  // each to a place nearer the left edge than the right one.
  ASSERT_TRUE(_MakeRoomForLegends(pWin));
  _Main()->resizeDocks({pWin->GetDock()}, {_Main()->width() * 4 / 5}, Qt::Horizontal);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _LegendsInside(pWin); }, 5000));
  const struct {
    CDockableWidget* pLegend;
    double Fraction; // of the free width to the left of the legend: nearer the left edge
  } aDrags[] = {{f.widgetDataLegend, 0.45}, {f.widgetCodeLegend, 0.4}};
  QList<QPoint> Placed;
  for (const auto& d : aDrags) {
    QWidget* pParent = d.pLegend->parentWidget();
    const QPoint Want((int)((pParent->width() - d.pLegend->width()) * d.Fraction), 0);
    const QPoint Grip(d.pLegend->width() / 2, 3);
    const QPoint To = Grip + Want - d.pLegend->pos();
    QTest::mousePress(d.pLegend, Qt::LeftButton, Qt::NoModifier, Grip);
    QMouseEvent Move(QEvent::MouseMove, QPointF(To), QPointF(d.pLegend->mapToGlobal(To)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.pLegend, &Move);
    QTest::mouseRelease(d.pLegend, Qt::LeftButton, Qt::NoModifier, Grip);
    EXPECT_EQ(d.pLegend->pos(), Want) << d.pLegend->objectName().toStdString();
    Placed << d.pLegend->pos();
  }
  ASSERT_TRUE(QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsConnected(); }, 20000));
  CProject::GetInstance()->Close();
  const QStringList Saved = _SavedLegendItems(Install.Project);
  EXPECT_TRUE(Saved.contains("DataGraphLegendPosition=" + CTimelineWindow::PosToStr(Placed[0])))
      << Saved.join(" | ").toStdString();
  EXPECT_TRUE(Saved.contains("CodeGraphLegendPosition=" + CTimelineWindow::PosToStr(Placed[1])))
      << Saved.join(" | ").toStdString();

  // Opened again in a narrow dock, as a start lays the window out before its last sizes: once
  // the dock has its room again, each legend stands where it was saved.
  const int Wide = pWin->GetDock()->width();
  _Main()->resizeDocks({pWin->GetDock()}, {Wide / 3}, Qt::Horizontal);
  ASSERT_TRUE(TRACE_OpenProject(_Main(), Install, &Error)) << Error.toStdString();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->isVisible(); }, 10000));
  _Main()->resizeDocks({pWin->GetDock()}, {Wide / 3}, Qt::Horizontal);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return !f.widgetDataLegend->IsPosRequested() && !f.widgetCodeLegend->IsPosRequested();
      },
      10000));
  ASSERT_TRUE(_MakeRoomForLegends(pWin));
  const auto Back = [&] {
    return f.widgetDataLegend->pos() == Placed[0] && f.widgetCodeLegend->pos() == Placed[1];
  };
  EXPECT_TRUE(QTest::qWaitFor(Back, 10000))
      << f.widgetDataLegend->x() << "," << f.widgetDataLegend->y() << " and "
      << f.widgetCodeLegend->x() << "," << f.widgetCodeLegend->y();
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), QStringLiteral("timeline_legends_restored"))
          .isEmpty());
  CProject::GetInstance()->Close();
}
