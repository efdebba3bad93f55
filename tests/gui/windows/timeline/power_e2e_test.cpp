// The power sampling window in the real main window: a project for rtos_m3_O1.elf (its idle task
// sleeps in WFI) on the simulated SIM-M3-256K board, the window opened through the main window's
// "Power Sampling" row, 10 kHz typed into its drop-down, Debug.Start (the trace starts at main,
// where start-up completes) and a continue to a breakpoint at test_done. The table's samples are
// 100 us apart between the board's sleep and run currents, shown in mA with three decimals; the
// export holds devicectl's samples of the same run; the grab shows the selected row in the
// focused selection colour. The model runs under the fatal model tester throughout. Before it,
// the same run with the window closed until the run is over.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "app/CMainWindow.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "gui/framework/power.h"
#include "gui/framework/viewstreams.h"
#include "project/CProject.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/gui/windows/timeline/power_oracle.h"
#include "tests/gui/windows/trace/trace_e2e.h"

namespace {

const char* const kElf = "rtos_m3_O1.elf";

CMainWindow* _Main() {
  return TEST_MainWindow("gui_power_e2e_test");
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args);
}

// Debug.Start, the power trace started where start-up completes (Updating: the reads poll),
// then a continue to a breakpoint at test_done; devicectl's samples of that run in *pOracle.
void _RunMainToTestDone(const std::function<bool()>& Updating, std::vector<U64>* pOracle) {
  const std::string Elf = TEST_FirmwarePath(kElf);
  const U64 End = POWER_NmAddr(Elf, "test_done");
  ASSERT_NE(End, 0u);
  CDevice* pDevice = CDevice::GetInstance();
  QSignalSpy AtSymbol(_Main(), &CMainWindow::RunToSymbolDone);
  ASSERT_EQ(_Run("Debug.Start"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return AtSymbol.count() == 1 && pDevice->IsHalted(); }, 30000));
  // The trace starts where start-up completes, and its start sets the probe's value scale.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return pDevice->GetStreamState().IsPowerTraceActive.load() &&
               POWER_GetStore()->ValueScale == 1000000 && Updating();
      },
      20000))
      << "the trace starts where start-up completes";
  ASSERT_EQ(_Run("Break.Set", {QStringLiteral("0x%1").arg(End, 0, 16)}), QString());
  ASSERT_EQ(_Run("Debug.Continue"), QString());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsHalted() && pDevice->GetCurrentPC() == End; },
                              60000));
  *pOracle = POWER_DevicectlSamples(Elf);
  ASSERT_GT(pOracle->size(), 100u);
}

} // namespace

// The same run with the power window closed: the speed set by Edit.SysVar before the session,
// the view's stream reads start the trace where start-up completes and fill the store with
// devicectl's samples of the run; the window, opened afterwards through the main window, shows
// all of them. (First in the program: the window has never been shown.)
TEST(PowerSamplingInMainWindow, TheStoreFillsWithThePowerWindowClosed) {
  TRACE_INSTALL Install(kElf);
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  QString Error;
  ASSERT_TRUE(TRACE_OpenProject(_Main(), Install, &Error)) << Error.toStdString();
  const auto Closed = [] {
    const CPowerSamplingWindow* p = CPowerSamplingWindow::GetIfCreated();
    return p == nullptr || !p->isVisible();
  };
  ASSERT_TRUE(Closed());
  ASSERT_EQ(_Run("Edit.SysVar", {"VAR_POWER_SAMPLING_SPEED", "10000"}), QString());

  CDevice* pDevice = CDevice::GetInstance();
  CViewStreams* pStreams = CViewStreams::GetInstance();
  std::vector<U64> Oracle;
  ASSERT_NO_FATAL_FAILURE(
      _RunMainToTestDone([pStreams] { return pStreams->IsPowerUpdating(); }, &Oracle));
  const FIFO_BUFFER* pRaw = &POWER_GetStore()->RawSamples;
  ASSERT_TRUE(QTest::qWaitFor([&] { return POWER_NumStored(pRaw) >= Oracle.size(); }, 30000))
      << POWER_NumStored(pRaw) << " of " << Oracle.size();
  QTest::qWait(0);
  EXPECT_EQ(POWER_NumStored(pRaw), (U64)Oracle.size());
  EXPECT_TRUE(Closed());

  ASSERT_EQ(_Run("Window.Show", {"Power Sampling"}), QString());
  CPowerSamplingWindow* pWin = CPowerSamplingWindow::GetIfCreated();
  ASSERT_NE(pWin, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->isVisible(); }, 10000));
  CTableWidget* pTable = pWin->GetTable();
  EXPECT_TRUE(QTest::qWaitFor([&] { return pTable->RowCount() == (I64)Oracle.size(); }, 10000))
      << pTable->RowCount() << " of " << Oracle.size();
  POWER_ExpectStoredRun(pTable->GetModel(), pTable->RowCount());
  POWER_ExpectExportMatches(pTable, Oracle);

  ASSERT_TRUE(QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsConnected(); }, 20000));
}

TEST(PowerSamplingInMainWindow, SamplesFromMainToTestDoneAsDevicectlReadsThem) {
  TRACE_INSTALL Install(kElf);
  ASSERT_TRUE(TEST_ShowMainWindow(_Main()));
  QString Error;
  ASSERT_TRUE(TRACE_OpenProject(_Main(), Install, &Error)) << Error.toStdString();
  ASSERT_EQ(_Run("Window.Show", {"Power Sampling"}), QString());
  CPowerSamplingWindow* pWin = CPowerSamplingWindow::GetIfCreated();
  ASSERT_NE(pWin, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->isVisible(); }, 10000));
  CTableWidget* pTable = pWin->GetTable();
  QAbstractItemModelTester Tester(pTable->GetModel(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);

  // 10 kHz as a user types it into the drop-down, before the session: the window records it in
  // the project and starts nothing while no target is connected.
  QComboBox* pBox = pWin->GetSamplingFreqComboBox();
  pBox->setFocus();
  QTest::keyClicks(pBox, QStringLiteral("10 kHz"));
  ASSERT_EQ(pBox->currentText(), QStringLiteral("10 kHz"));
  // The typed choice applies once the drop-down's keyboard search has settled.
  EXPECT_TRUE(
      QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_POWER_SAMPLING_SPEED) == 10000; }, 10000));
  EXPECT_FALSE(pWin->IsUpdating());

  // The read loop already polls since the run to main resumed the target.
  CDevice* pDevice = CDevice::GetInstance();
  std::vector<U64> Oracle;
  ASSERT_NO_FATAL_FAILURE(_RunMainToTestDone([pWin] { return pWin->IsUpdating(); }, &Oracle));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pTable->RowCount() >= (I64)Oracle.size(); }, 30000))
      << pTable->RowCount() << " of " << Oracle.size();
  QTest::qWait(0);
  EXPECT_EQ(pTable->RowCount(), (I64)Oracle.size());
  POWER_ExpectStoredRun(pTable->GetModel(), pTable->RowCount());
  POWER_ExpectExportMatches(pTable, Oracle);
  POWER_ExpectSelectedRowInGrab(pWin, pTable, 3, QStringLiteral("power_sampling_in_main_window"));

  ASSERT_TRUE(QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsConnected(); }, 20000));
}
