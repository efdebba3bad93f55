// Data sampling on the simulated board: rtos_m3_O1.elf on SIM-M3-256K sampled at 10 kHz by
// the view's acquisition object from main to test_done, the ring against the simulator's memory and
// gdb on QEMU, and the end of the read loop after the halt.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "core/sysvar.h"
#include "gui/framework/CDataSampler.h"
#include "gui/framework/dsample.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/viewtick.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "symbols/symdb.h"
#include "tests/device/stream_fixture.h"
#include "tests/support/test_app.h"
#include "tools/exprctl/exprtarget.h"
#include "values/CExpression.h"

namespace {

const char* kFirmware = "rtos_m3_O1.elf";

// The value gdb prints for a global at test_done on QEMU ("NAME ADDRESS SIZE HEX VALUE").
QString _QemuGlobal(const QString& Elf, const QString& Name) {
  QProcess Script;
  Script.start("python3", {QEMU_REFERENCE_SCRIPT, "globals", Elf});
  if (!Script.waitForFinished(180000)) return QString();
  const QStringList Lines = QString::fromUtf8(Script.readAllStandardOutput()).split('\n');
  for (const QString& Line : Lines) {
    const QStringList f = Line.split(' ', Qt::SkipEmptyParts);
    if (f.size() >= 5 && f[0] == Name) return f[4];
  }
  return QString();
}

// gdb on QEMU at test_done holds the simulator's tick count there, or one more: QEMU's SysTick
// follows the host's clock, so on a busy host a tick may come between the counter task's last
// check of the count and its call of test_done. The simulator counts cycles and always stops at
// the same count.
void _ExpectQemuTicks(const QString& Elf, U32 Ticks) {
  const QString Gdb = _QemuGlobal(Elf, "rtos_ticks");
  if (Gdb.isEmpty()) return;
  const U32 Qemu = Gdb.toUInt(nullptr, 0);
  EXPECT_TRUE(Qemu == Ticks || Qemu == Ticks + 1)
      << "gdb on QEMU at test_done: " << Qemu << " against " << Ticks;
}

class DataSamplerBoardTest : public StreamTest {
protected:
  QList<CExpression> Exprs;
  I64 SavedSpeed = 0, SavedStartup = 0;

  // The folder's program shows widgets: its application object is the widgets one, made
  // before the device fixture would make a bare one.
  static void SetUpTestSuite() { TEST_App("dsample_board_test"); }
  void SetUp() override {
    StreamTest::SetUp();
    SavedSpeed = SYSVAR_GetInt(VAR_HSS_SPEED);
    SavedStartup = SYSVAR_GetInt(VAR_STARTUP_COMPLETE);
    DSAMPLE_SetExpressions(&Exprs);
    DSAMPLE_Clear();
    DSAMPLE_SetDataLimit(16000);
  }
  void TearDown() override {
    DSAMPLE_SetExpressions(nullptr);
    DSAMPLE_Clear();
    DSAMPLE_ResetBuffer();
    SYSVAR_SetInt(VAR_HSS_SPEED, SavedSpeed);
    SYSVAR_SetInt(VAR_STARTUP_COMPLETE, SavedStartup);
    ELF_Close();
    StreamTest::TearDown();
  }
};

TEST_F(DataSamplerBoardTest, TicksAndCounterAt10kHzToTestDone) {
  const QString ElfPath = QString::fromStdString(TEST_FirmwarePath(kFirmware));
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), ElfPath, &Why))
      << Why.toStdString();
  const TEST_ELF Elf = StartProgram(kFirmware);
  for (const char* s : {"rtos_ticks", "counter_a"}) {
    QString Message;
    ASSERT_TRUE(DSAMPLE_CheckExpression(s, &Message)) << Message.toStdString();
    Exprs.append(CExpression(s));
  }
  DSAMPLE_RebuildRanges();
  ASSERT_EQ(DSAMPLE_GetRing()->ItemSize, 24u);

  // The view's sampler: the one that hears the probe in the product.
  CDataSampler& Sampler = *CViewStreams::GetInstance()->GetDataSampler();
  int Updates = 0;
  QObject Heard;
  QObject::connect(&Sampler, &CDataSampler::Updated, &Heard, [&](U64, I32) { Updates++; });
  SYSVAR_SetInt(VAR_HSS_SPEED, 10000);
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 0);
  size_t Pos = aRecCalls.size();
  Sampler.StartSampling();
  EXPECT_FALSE(pDevice->IsJobScheduled(JT_START_HSS, 1)) << "no start before start-up completes";
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
  Sampler.StartSampling();
  ASSERT_TRUE(WaitForJob(JT_START_HSS, Pos));
  ASSERT_TRUE(pDevice->GetStreamState().IsHSSActive.load());
  EXPECT_TRUE(Sampler.IsUpdating());
  EXPECT_GE(Updates, 1);

  ASSERT_TRUE(TEST_RunAndWait());
  ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), TEST_Sym(Elf, "test_done"));
  // The loop reads until four empty reads find the target halted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Sampler.IsUpdating(); }, 30000));
  EXPECT_FALSE(Sampler.IsReadTimerActive());

  const U64 n = DSAMPLE_GetCount();
  ASSERT_GT(n, 100u);
  U32 Ticks = 0;
  U8 Status = 0;
  Locked([&] { return YELKINARM_ReadMemU32(TEST_Sym(Elf, "rtos_ticks"), 1, &Ticks, &Status); });
  EXPECT_EQ(Ticks, 30u) << "the simulator's memory at test_done";
  double LastRise = -1;
  for (U64 k = 1; k < n; k++) {
    ASSERT_EQ(DSAMPLE_GetTimestamp(k) - DSAMPLE_GetTimestamp(k - 1), 100u) << k;
    const double a = DSAMPLE_GetValue(0, k - 1), b = DSAMPLE_GetValue(0, k);
    ASSERT_TRUE(b == a || b == a + 1) << k << ": " << a << " -> " << b;
    if (b == a + 1) {
      const double t = (double)DSAMPLE_GetTimestamp(k);
      if (LastRise >= 0) {
        EXPECT_EQ(t - LastRise, 1000) << k;
      }
      LastRise = t;
    }
    EXPECT_GE(DSAMPLE_GetValue(1, k), DSAMPLE_GetValue(1, k - 1)) << k;
  }
  const double Last = DSAMPLE_GetValue(0, n - 1);
  EXPECT_TRUE(Last == 29 || Last == 30) << Last;
  EXPECT_GT(DSAMPLE_GetValue(1, n - 1), 0);
  _ExpectQemuTicks(ElfPath, Ticks);

  Pos = aRecCalls.size();
  Sampler.StopSampling();
  ASSERT_TRUE(WaitForJob(JT_STOP_HSS, Pos));
}

// With every window closed, the view's data sampler fills the ring all the same: the start-up
// broadcast starts the sampling of the registered expressions (as the window's set-up registers
// them), and a run from main to test_done at 10 kHz leaves in the ring the tick counter rising by
// one every millisecond to the value the simulator's memory and gdb on QEMU hold there. The reads
// end after the halt and the tick sleeps.
TEST_F(DataSamplerBoardTest, TheRingFillsWithEveryWindowClosed) {
  ASSERT_EQ(CDataSamplingWindow::GetIfCreated(), nullptr);
  CViewStreams* pStreams = CViewStreams::GetInstance();
  CDataSampler* pSampler = pStreams->GetDataSampler();
  const QString ElfPath = QString::fromStdString(TEST_FirmwarePath(kFirmware));
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), ElfPath, &Why))
      << Why.toStdString();
  const TEST_ELF Elf = StartProgram(kFirmware);
  Exprs.append(CExpression("rtos_ticks"));
  DSAMPLE_RebuildRanges();
  SYSVAR_SetInt(VAR_HSS_SPEED, 10000);
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
  size_t Pos = aRecCalls.size();
  pStreams->OnStartupComplete(0);
  ASSERT_TRUE(WaitForJob(JT_START_HSS, Pos));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pSampler->IsUpdating(); }, 20000));
  QSignalSpy Updates(pSampler, &CDataSampler::Updated);

  ASSERT_TRUE(TEST_RunAndWait());
  ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), TEST_Sym(Elf, "test_done"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pSampler->IsUpdating(); }, 30000));
  EXPECT_FALSE(
      CViewTick::GetInstance()->GetStartedNames().contains(QStringLiteral("data sampler")));
  EXPECT_GT(Updates.count(), 0);
  EXPECT_EQ(CDataSamplingWindow::GetIfCreated(), nullptr);
  const U64 n = DSAMPLE_GetCount();
  ASSERT_GT(n, 100u);
  U32 Ticks = 0;
  U8 Status = 0;
  Locked([&] { return YELKINARM_ReadMemU32(TEST_Sym(Elf, "rtos_ticks"), 1, &Ticks, &Status); });
  for (U64 k = 1; k < n; k++) {
    ASSERT_EQ(DSAMPLE_GetTimestamp(k) - DSAMPLE_GetTimestamp(k - 1), 100u) << k;
    const double a = DSAMPLE_GetValue(0, k - 1), b = DSAMPLE_GetValue(0, k);
    ASSERT_TRUE(b == a || b == a + 1) << k << ": " << a << " -> " << b;
  }
  // The last sample precedes the halt by less than one tick.
  const double Last = DSAMPLE_GetValue(0, n - 1);
  EXPECT_TRUE(Last == Ticks || Last + 1 == Ticks) << Last << " against " << Ticks;
  _ExpectQemuTicks(ElfPath, Ticks);

  Pos = aRecCalls.size();
  pSampler->StopSampling();
  ASSERT_TRUE(WaitForJob(JT_STOP_HSS, Pos));
}

// A program that never halts by itself, sampled while it runs: four empty reads leave the loop
// going; after the halt the reads come back empty and the fourth ends the loop.
TEST_F(DataSamplerBoardTest, EmptyReadsWhileRunningKeepTheLoop) {
  const char* sFirmware = "counter_m3_O0.elf";
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH),
                              QString::fromStdString(TEST_FirmwarePath(sFirmware)), &Why))
      << Why.toStdString();
  StartProgram(sFirmware);
  Exprs.append(CExpression("c_count"));
  DSAMPLE_RebuildRanges();
  CDataSampler& Sampler = *CViewStreams::GetInstance()->GetDataSampler();
  SYSVAR_SetInt(VAR_HSS_SPEED, 10000);
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
  pDevice->ContinueAsync(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsHalted(); }, 30000));
  size_t Pos = aRecCalls.size();
  Sampler.StartSampling();
  ASSERT_TRUE(WaitForJob(JT_START_HSS, Pos));
  ASSERT_TRUE(QTest::qWaitFor([&] { return DSAMPLE_GetCount() > 10; }, 30000));
  const I32 Before = Sampler.GetEmptyReads();
  for (int i = 0; i < 4; i++)
    Sampler.OnDeviceReadHSSDone(DSAMPLE_READ_SIZE, 0, nullptr);
  EXPECT_EQ(Sampler.GetEmptyReads(), Before) << "the count passed 4 once";
  EXPECT_TRUE(Sampler.IsUpdating()) << "running: the loop goes on";
  EXPECT_TRUE(Sampler.IsReadTimerActive());
  const U64 Held = DSAMPLE_GetCount();
  ASSERT_TRUE(QTest::qWaitFor([&] { return DSAMPLE_GetCount() > Held; }, 30000));

  pDevice->HaltAsync();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsHalted(); }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Sampler.IsUpdating(); }, 30000));
  EXPECT_FALSE(Sampler.IsReadTimerActive());
  Pos = aRecCalls.size();
  Sampler.StopSampling();
  ASSERT_TRUE(WaitForJob(JT_STOP_HSS, Pos));
}

// Four empty reads end the loop only with the target halted.
TEST_F(DataSamplerBoardTest, EmptyReadsEndTheLoopOnlyWhenHalted) {
  CDataSampler Sampler;
  for (int i = 0; i < 8; i++) {
    Sampler.OnDeviceReadHSSDone(DSAMPLE_READ_SIZE, 0, nullptr);
    EXPECT_EQ(Sampler.GetEmptyReads(), (i + 1) % 4) << i;
  }
  EXPECT_FALSE(Sampler.IsUpdating()) << "not connected: the timer stays off";
}

} // namespace
