// The data sampling window in the real main window with a project for rtos_m3_O1.elf on the
// simulated SIM-M3-256K board: expressions arrive by typing into the Setup view's add row,
// through "Add &Expression..." answered by the prompt answerer, by Window.Add and DataGraph.Add
// typed into the console, and by a text drop on the Setup view, their Type cells as gdb gives
// them on QEMU; a listed text changes nothing. Choosing "max" runs Edit.SysVar, echoed in the
// console, and writes the line into the project file's OnProjectLoad; the capture then started
// carries the 1 us interval. While the target runs the window repaints at most every 50 ms of
// its settable clock, halted not at all. With samples a time selected elsewhere selects its
// row and a clicked row gives its time, the status signal follows the clock at most every
// 200 ms, the status text counts the held samples and their span, the Samples tab lists them
// all, the export writes them with the ring's values, Tab cycles through the view, the table
// and the combo box, and the clear question answered no keeps them, yes empties them. Edit.SysVar
// to 20 typed into the console restarts the capture at 50 ms with the combo box left on its item.
// Both models run under the fatal model tester.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDockWidget>
#include <QDropEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/CMainWindow.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/CDeviceEventListener.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/timeline/CDataSamplingModel.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "project/CProject.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/gui/windows/timeline/dsample_gdb.h"
#include "tests/gui/windows/trace/trace_e2e.h"
#include "tests/support/test_prompt.h"

namespace {

const char* const kElf = "rtos_m3_O1.elf";

CMainWindow* _Main() {
  return TEST_MainWindow("gui_dsample_e2e_test");
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args);
}

// Types a command into the console's command line and presses Return.
void _TypeInConsole(const QString& Command) {
  QLineEdit* pEdit = CConsoleWindow::GetInstance()->GetForm().pLineEdit;
  pEdit->setFocus();
  QTest::keyClicks(pEdit, Command);
  QTest::keyClick(pEdit, Qt::Key_Return);
}

// Whether a console line holds the text.
bool _ConsoleShows(const QString& Text) {
  CConsoleWindow* p = CConsoleWindow::GetInstance();
  for (int i = p->GetLineCount() - 1; i >= 0; i--) {
    if (p->_GetDisplayLine(i).contains(Text)) return true;
  }
  return false;
}

// The window's settable clock, in ms.
I64 s_NowMs = 0;
I64 _Clock() {
  return s_NowMs;
}

bool _Exec(const char* sCommand) {
  char acErr[256];
  return YELKINARM_ExecCommand(sCommand, acErr, sizeof(acErr)) == 0;
}

// The sampling intervals of the capture starts that reach the device listeners.
class CHssStarts : public CDeviceEventListener {
public:
  void OnDeviceStartHSSDone(U32, U64*, I32 Interval_us, I32) override {
    Intervals.append(Interval_us);
  }
  void OnDeviceStartHSSFailed(U32, U64*, I32 Interval_us, I32) override {
    Intervals.append(Interval_us);
  }
  QList<I32> Intervals;
};

} // namespace

TEST(DataSamplingInMainWindow, ExpressionsArriveByEveryWayAndMaxReachesTheProject) {
  TRACE_INSTALL Install(kElf);
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  ASSERT_TRUE(TRACE_OpenProject(_Main(), Install));
  ASSERT_EQ(_Run("Window.Show", {"Data Sampling"}), QString());
  CDataSamplingWindow* pWin = CDataSamplingWindow::GetIfCreated();
  ASSERT_NE(pWin, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->isVisible(); }, 10000));
  CDataSamplingSetupModel* pSetup = pWin->GetSetupModel();
  QAbstractItemModelTester SetupTester(pSetup,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester SampleTester(pWin->GetSampleModel(),
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
  QSignalSpy Content(pWin, &CWindow::ContentChanged);

  // Typed into the add row: the view's editor on the add row's expression cell.
  CTreeView* pView = pWin->GetTreeView();
  // With no expression the view (through its proxy) shows the add row alone.
  ASSERT_EQ(pSetup->rowCount(), 1);
  ASSERT_EQ(pView->model()->rowCount(), 1);
  const QModelIndex AddRow = pView->model()->index(0, DSSCOL_EXPRESSION);
  pWin->activateWindow();
  pView->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pView->hasFocus(); }));
  pView->setCurrentIndex(AddRow);
  QTest::keyClick(pView, Qt::Key_F2);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QWidget* p = QApplication::focusWidget();
    return p && p != pView && pView->isAncestorOf(p);
  })) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                      : "no focus");
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("rtos_ticks"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->GetExpressions().size() == 1; }));
  EXPECT_EQ(pWin->GetExpressions(), QStringList{QStringLiteral("rtos_ticks")});

  // "Add &Expression..." through its input dialog.
  QAction* pAdd = pWin->findChild<QAction*>(QStringLiteral("actionWinAdd"));
  ASSERT_NE(pAdd, nullptr);
  EXPECT_EQ(pAdd->text(), QStringLiteral("Add &Expression..."));
  {
    CPromptAnswerer Prompt;
    Prompt.Push(
        PROMPT_Type(QStringLiteral("rtos_switches"), Qt::Key_Return, QStringLiteral("lineEdit")));
    pAdd->trigger();
    EXPECT_EQ(Prompt.Pending(), 0);
    EXPECT_EQ(Prompt.Unexpected(), 0);
  }
  ASSERT_EQ(pWin->GetExpressions().size(), 2);

  // Typed into the console: Window.Add and DataGraph.Add.
  _TypeInConsole(QStringLiteral("Window.Add(\"Data Sampling\", \"counter_a\")"));
  _TypeInConsole(QStringLiteral("DataGraph.Add(\"counter_b\")"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->GetExpressions().size() == 4; }, 10000))
      << pWin->GetExpressions().join(',').toStdString();

  // A text dropped on the Setup view; an empty text is ignored.
  QWidget* pViewport = pView->viewport();
  for (const QString& Text : {QStringLiteral("idle_count"), QString()}) {
    QMimeData Mime;
    Mime.setText(Text);
    // Without a drag under way the application routes a drop to no widget, so the event goes
    // to the filter the view's viewport has installed.
    QDropEvent Event(QPointF(10, 10), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    pWin->eventFilter(pViewport, &Event);
  }
  const QStringList All{"rtos_ticks", "rtos_switches", "counter_a", "counter_b", "idle_count"};
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->GetExpressions() == All; }, 10000))
      << pWin->GetExpressions().join(',').toStdString();
  EXPECT_EQ(Content.count(), 5);
  // Each row's Type cell is gdb's type of the expression on QEMU.
  const QMap<QString, QString> Gdb = DSAMPLE_TEST_GdbTypes(
      QStringLiteral(QEMU_REFERENCE_SCRIPT), QString::fromStdString(TEST_FirmwarePath(kElf)), All);
  for (int r = 0; r < All.size(); r++) {
    const QString Type = pSetup->data(pSetup->index(r, DSSCOL_TYPE), Qt::DisplayRole).toString();
    EXPECT_FALSE(Type.isEmpty()) << All[r].toStdString();
    if (!Gdb.isEmpty()) {
      EXPECT_EQ(Type, Gdb.value(All[r])) << All[r].toStdString();
    }
  }

  // A listed text changes nothing.
  Content.clear();
  _TypeInConsole(QStringLiteral("DataGraph.Add(\"counter_a\")"));
  QTest::qWait(0);
  EXPECT_EQ(pWin->GetExpressions(), All);
  EXPECT_EQ(Content.count(), 0);

  // "max" in the frequency combo box: Edit.SysVar echoed, its line in the project file.
  QComboBox* pBox = pWin->GetSamplingFreqComboBox();
  const int Max = pBox->findText(QStringLiteral("max"));
  ASSERT_GE(Max, 0);
  pBox->setCurrentIndex(Max);
  EXPECT_EQ(SYSVAR_GetInt(VAR_HSS_SPEED), 1000000);
  EXPECT_TRUE(QTest::qWaitFor([] { return _ConsoleShows(QStringLiteral("1000000")); }, 5000));
  EXPECT_TRUE(_ConsoleShows(QStringLiteral("Edit.SysVar")));
  const QString Project = YFile::ReadText(Install.Project);
  const qsizetype Load = Project.indexOf(QStringLiteral("OnProjectLoad"));
  const qsizetype Line = Project.indexOf(QStringLiteral("VAR_HSS_SPEED"));
  EXPECT_GT(Line, Load) << Project.toStdString();
  EXPECT_TRUE(Project.mid(Line, 40).contains(QStringLiteral("1000000"))) << Project.toStdString();
  // The current item again does nothing.
  const int Lines = CConsoleWindow::GetInstance()->GetLineCount();
  pWin->OnComboBoxSamplFreqIdxChanged(Max);
  EXPECT_EQ(CConsoleWindow::GetInstance()->GetLineCount(), Lines);

  // The session: the capture started where start-up completes carries the 1 us interval.
  CHssStarts Starts;
  CDevice* pDevice = CDevice::GetInstance();
  QSignalSpy AtSymbol(_Main(), &CMainWindow::RunToSymbolDone);
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return AtSymbol.count() == 1 && pDevice->IsHalted(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Starts.Intervals.isEmpty(); }, 20000));
  EXPECT_EQ(Starts.Intervals.first(), 1);
  // Repaints: the Setup page's whole model reported changed at once.
  int Repaints = 0;
  const QMetaObject::Connection Repainted = QObject::connect(
      pSetup, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        if (a == pSetup->index(0, 0) &&
            b == pSetup->index(pSetup->rowCount() - 1, pSetup->columnCount() - 1)) {
          Repaints++;
        }
      });
  // While the target runs (the board at 1 % of its clock, so that it still runs when looked
  // at) the periodic work repaints at most every 50 ms of the window's clock.
  ASSERT_TRUE(_Exec("SimPace=1"));
  const U64 MainPC = pDevice->GetCurrentPC();
  ASSERT_EQ(_Run("Debug.Continue"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsConnected() && !pDevice->IsHalted(); }));
  s_NowMs = QDateTime::currentMSecsSinceEpoch() + 10000;
  CDataSamplingWindow::SetClock(&_Clock);
  Repaints = 0; // those of the run's start
  pWin->OnUpdateTimerTimeout();
  EXPECT_EQ(Repaints, 1);
  s_NowMs += 50;
  pWin->OnUpdateTimerTimeout();
  EXPECT_EQ(Repaints, 1) << "50 ms after the last repaint";
  s_NowMs += 1;
  pWin->OnUpdateTimerTimeout();
  EXPECT_EQ(Repaints, 2) << "51 ms after the last repaint";
  ASSERT_TRUE(pDevice->IsConnected() && !pDevice->IsHalted()) << "the run ended under the test";
  // Every program ends in a BKPT at test_done, where the target halts again.
  ASSERT_TRUE(_Exec("SimPace=0"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pDevice->IsHalted() && pDevice->GetCurrentPC() != MainPC; }, 60000));
  // Halted, the periodic work repaints no more.
  const int Halted = Repaints;
  s_NowMs += 1000;
  pWin->OnUpdateTimerTimeout();
  EXPECT_EQ(Repaints, Halted);
  QObject::disconnect(Repainted);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return DSAMPLE_GetCount() > 0 && !pWin->IsUpdating(); }, 30000));

  const U64 n = DSAMPLE_GetCount();

  // A time selected elsewhere selects the sample row at it, without a signal back.
  QSignalSpy Times(pWin, &CWindow::TimeSelected);
  const I64 Picked = CDataSamplingSetupModel::GetSampleTime(n / 2);
  pWin->OnTimeSelected(DSAMPLE_GetTimeOffset() + Picked);
  const I64 Row = pWin->GetTable()->GetSelectedRow();
  ASSERT_GE(Row, 0);
  EXPECT_EQ(CDataSamplingSetupModel::GetSampleTime((U64)Row), Picked);
  EXPECT_EQ(Times.count(), 0);

  // The status signal of the periodic work comes at most every 200 ms of the window's clock.
  s_NowMs += 10000;
  QSignalSpy Status(pWin, &CWindow::StatusTextChanged);
  pWin->OnUpdateTimerTimeout();
  EXPECT_EQ(Status.count(), 1);
  s_NowMs += 200;
  pWin->OnUpdateTimerTimeout();
  EXPECT_EQ(Status.count(), 1);
  s_NowMs += 1;
  pWin->OnUpdateTimerTimeout();
  EXPECT_EQ(Status.count(), 2);
  CDataSamplingWindow::SetClock(nullptr);

  // The status text: the count and the span in ms of the held sample times; the largest gap
  // with the time of the sample that ends it is the data pane's statistic, which stays zero
  // while no timeline window has put the expressions' graphs into the pane.
  I64 MaxDelta = 0;
  U64 MaxAt = 0;
  if (GRAPH_GetCount(GRAPH_PANE_DATA) > 0) {
    for (U64 i = 1; i < n; i++) {
      const I64 d =
          CDataSamplingSetupModel::GetSampleTime(i) - CDataSamplingSetupModel::GetSampleTime(i - 1);
      if (d > MaxDelta) {
        MaxDelta = d;
        MaxAt = i;
      }
    }
  }
  const I64 SpanPs =
      CDataSamplingSetupModel::GetSampleTime(n - 1) - CDataSamplingSetupModel::GetSampleTime(0);
  const auto Num = [](I64 v) { return StrConv::U64ToStr((U64)v, true); };
  EXPECT_EQ(pWin->GetStatusText().toStdString(),
            QStringLiteral("Data Sampling: %1 samples (%2ms). Max delta: %3 us @ %4 us")
                .arg(Num((I64)n), Num(SpanPs / 1000000000), Num(MaxDelta / 1000000),
                     Num(MaxAt ? CDataSamplingSetupModel::GetSampleTime(MaxAt) / 1000000 : 0))
                .toStdString());

  // The Samples tab, clicked on the tab bar, lists every sample held.
  QTabBar* pTabs = pWin->GetTabWidget()->tabBar();
  ASSERT_EQ(pTabs->tabText(1), QStringLiteral("Samples"));
  QTest::mouseClick(pTabs, Qt::LeftButton, Qt::NoModifier, pTabs->tabRect(1).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->GetTable()->isVisible(); }));
  EXPECT_EQ(pWin->GetStackedWidget()->currentIndex(), 1);
  CTableWidget* pTable = pWin->GetTable();
  EXPECT_EQ(pTable->RowCount(), (I64)n);
  EXPECT_EQ(pWin->GetSampleModel()->rowCount(), (int)n);

  // A sample row clicked in the table gives the time of the sample it shows.
  {
    QWidget* pRows = pTable->GetTable()->viewport();
    const int RowHeight = pTable->GetRowHeight();
    ASSERT_GT(RowHeight, 0);
    QSignalSpy Clicked(pWin, &CWindow::TimeSelected);
    QTest::mouseClick(pRows, Qt::LeftButton, Qt::NoModifier, QPoint(20, RowHeight * 5 / 2));
    ASSERT_EQ(Clicked.count(), 1);
    const I64 Picked = pTable->GetSelectedRow();
    ASSERT_GE(Picked, 2);
    EXPECT_EQ(Clicked[0][0].toLongLong(),
              DSAMPLE_GetTimeOffset() + CDataSamplingSetupModel::GetSampleTime((U64)Picked));
  }

  // The export: the header, then one line per sample with its index, its time in seconds
  // with six decimals and the ring's values.
  QTemporaryDir Dir;
  const QString Csv = Dir.filePath(QStringLiteral("samples.csv"));
  ASSERT_TRUE(pTable->ExportCSV(Csv));
  QStringList Rows = QString::fromUtf8(YFile::ReadData(Csv, 0)).split('\n');
  while (!Rows.isEmpty() && Rows.last().isEmpty())
    Rows.removeLast();
  ASSERT_EQ(Rows.size(), (qsizetype)n + 1);
  EXPECT_EQ(Rows[0], QStringLiteral("Index,Time,") + All.join(','));
  const QRegularExpression SixDecimals(QStringLiteral("^-?[0-9]+\\.[0-9]{6}$"));
  for (U64 k = 0; k < n; k++) {
    const QStringList f = Rows[(qsizetype)k + 1].split(',');
    ASSERT_EQ(f.size(), All.size() + 2) << k;
    EXPECT_EQ(f[0], QString::number(k));
    const double Seconds =
        (double)(DSAMPLE_GetTimeOffset() + CDataSamplingSetupModel::GetSampleTime(k)) / 1e12;
    EXPECT_TRUE(SixDecimals.match(f[1]).hasMatch()) << f[1].toStdString();
    EXPECT_EQ(f[1], QString::number(Seconds, 'f', 6)) << k;
    for (int e = 0; e < All.size(); e++)
      EXPECT_EQ(f[2 + e].toDouble(), DSAMPLE_GetValue(e, k)) << k << " " << e;
  }

  // Tab cycles Setup view -> sample table -> combo box -> Setup view, with the window's tool
  // bar shown through its menu action and the dock widened to hold the combo box (a narrow
  // tool bar moves it into its extension menu).
  QAction* pShowBar = pWin->findChild<QAction*>(QStringLiteral("actionWinShowToolbar"));
  ASSERT_NE(pShowBar, nullptr);
  if (!pShowBar->isChecked()) pShowBar->trigger();
  QDockWidget* pDock = nullptr;
  for (QWidget* p = pWin; p != nullptr && pDock == nullptr; p = p->parentWidget())
    pDock = qobject_cast<QDockWidget*>(p);
  if (pDock != nullptr) {
    _Main()->resizeDocks({pDock}, {_Main()->width() * 3 / 4}, Qt::Horizontal);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return pBox->isVisible(); }))
      << "dock " << (pDock ? pDock->width() : -1) << " main " << _Main()->width();
  pTabs->setCurrentIndex(0);
  _Main()->activateWindow();
  pView->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pView->hasFocus(); }));
  const auto FocusIn = [](QWidget* p) {
    QWidget* f = QApplication::focusWidget();
    return f != nullptr && (f == p || p->isAncestorOf(f));
  };
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(pWin->GetStackedWidget()->currentIndex(), 1);
  EXPECT_TRUE(FocusIn(pTable));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), pBox)
      << QApplication::focusWidget()->metaObject()->className() << " "
      << QApplication::focusWidget()->objectName().toStdString();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(pWin->GetStackedWidget()->currentIndex(), 0);
  EXPECT_TRUE(FocusIn(pView));

  // With samples, the clear question: no leaves rows and samples, yes empties the samples.
  {
    CPromptAnswerer Prompt;
    Prompt.Push(PROMPT_Click(QMessageBox::No));
    _TypeInConsole(QStringLiteral("DataGraph.Add(\"irq0_count\")"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Prompt.Pending() == 0; }, 5000));
    EXPECT_EQ(Prompt.Last().Title.trimmed(), QStringLiteral("Edit Data Sampling"));
    EXPECT_EQ(pWin->GetExpressions(), All);
    EXPECT_EQ(DSAMPLE_GetCount(), n);
    Prompt.Push(PROMPT_Click(QMessageBox::Yes));
    _TypeInConsole(QStringLiteral("DataGraph.Add(\"irq0_count\")"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->GetExpressions().size() == 6; }, 5000));
    EXPECT_EQ(DSAMPLE_GetCount(), 0u);
    EXPECT_EQ(Prompt.Unexpected(), 0);
  }

  // Edit.SysVar to 20 from a script restarts the capture at 50 ms; the combo box keeps "max". The
  // restart at "max" of the clear above may still be announced after this point.
  const qsizetype Started = Starts.Intervals.size();
  _TypeInConsole(QStringLiteral("Edit.SysVar(VAR_HSS_SPEED, 20)"));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return Starts.Intervals.mid(Started).contains(50000); }, 20000));
  EXPECT_EQ(Starts.Intervals.last(), 50000);
  EXPECT_EQ(SYSVAR_GetInt(VAR_HSS_SPEED), 20);
  EXPECT_EQ(pBox->currentText(), QStringLiteral("max"));

  ASSERT_TRUE(QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsConnected(); }, 20000));
}
