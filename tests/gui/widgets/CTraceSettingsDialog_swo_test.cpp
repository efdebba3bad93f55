// The trace settings dialog with the simulated board through the real device thread: entering
// the SWO page measures the core clock, the speed list is the device's compatible speeds for
// it, and the SWO line OK runs, handed to the device, gives itm.c's ITM output in the SWO
// stream at the chosen speed.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "core/const.h"
#include "gui/widgets/CSpinBox.h"
#include "gui/widgets/CTraceSettingsDialog.h"
#include "gui/widgets/CTraceTimingDialog.h"
#include "probe_recorder.h"
#include "sim_device_fixture.h"
#include "tests/gui/widgets/trace_dialog_fixture.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

const U32 kMeasuredHz = 50000000; // SIM-M3-256K's core clock

// The SWO stream as the device's read jobs deliver it.
class CSwoListener : public CDeviceEventListener {
public:
  void OnDeviceReadSWOTraceDone(U32, U32, I32 NumRead, U8* paData) override {
    Swo.append((const char*)paData, std::max(NumRead, 0));
    LastRead = NumRead;
    Reads++;
  }
  void OnDeviceStartSWOTraceDone(U32, U32, U32) override { Started = 1; }
  void OnDeviceStartSWOTraceFailed(U32, U32, U32) override { Started = -1; }
  std::string Swo;
  I32 LastRead = -1;
  int Reads = 0;
  int Started = 0; // 1 done, -1 failed
};

class TraceSettingsSWOTest : public SimProbeTest {
protected:
  void SetUp() override {
    TEST_App("gui_widgets_trace_dialogs_test"); // before the device's fixture makes one
    SimProbeTest::SetUp();
    pEcho = std::make_unique<CTraceEcho>();
    SYSVAR_Reset();
    m_Elf = TEST_ReadElf(TEST_FirmwarePath("itm_m3_O1.elf"));
    const size_t Pos = aRecCalls.size();
    ASSERT_EQ(pDevice->SetConfigParamStrAsync(DCP_DEVICE_NAME, "SIM-M3-256K"), 0);
    ASSERT_TRUE(WaitForJob(JT_SET_CONFIG_PARAM, Pos));
    *(U32*)pDevice->GetConfigParamPtr(DCP_TARGET_IF) = SWD;
    ASSERT_TRUE(RunConnectJob(CM_ATTACH));
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
      TEST_Load(m_Elf);
    }
    QTest::qWait(60); // the halt query answers the probe at most every 50 ms
  }
  void TearDown() override {
    pDialog.reset();
    pEcho.reset();
    SimProbeTest::TearDown();
    SYSVAR_Reset();
  }

  TEST_ELF m_Elf;
  std::unique_ptr<CTraceEcho> pEcho;
  std::unique_ptr<CTraceSettingsDialog> pDialog;
};

TEST_F(TraceSettingsSWOTest, SWOPageMeasuresTheClockListsItsSpeedsAndCarriesTheITMText) {
  pDialog = std::make_unique<CTraceSettingsDialog>();
  pDialog->show();
  auto* pSource = pDialog->findChild<QComboBox*>(QStringLiteral("comboBoxTraceSource"));
  auto* pSpin = pDialog->findChild<QSpinBox*>(QStringLiteral("spinBoxCpuClockSWO"));
  auto* pSpeeds = pDialog->findChild<QComboBox*>(QStringLiteral("comboBoxSWOClock"));
  EXPECT_EQ(pSpin->value(), 0); // nothing measured yet
  pSource->setCurrentIndex(pSource->findText(QStringLiteral("SWO")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pSpin->value() == (int)kMeasuredHz; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pSpeeds->count() > 0; }, 20000));

  // The device's compatible speeds for the measured clock, fastest first.
  U32 aSpeed[CDevice::NUM_SWO_SPEEDS] = {};
  I32 n = 0;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    n = pDevice->GetCompatibleSWOSpeeds(kMeasuredHz, CDevice::NUM_SWO_SPEEDS, aSpeed);
  }
  ASSERT_GT(n, 1);
  QStringList Expected;
  for (I32 i = 0; i < n; i++)
    Expected << QString::number(aSpeed[i]);
  QStringList Shown;
  for (int i = 0; i < pSpeeds->count(); i++)
    Shown << pSpeeds->itemText(i);
  EXPECT_EQ(Shown, Expected);
  EXPECT_EQ(pSpeeds->currentIndex(), 0); // "Auto" takes the first

  // A measurement that gives no clock shows the one measured last.
  pDialog->OnDeviceMeasureCoreSpeedDone(0);
  EXPECT_EQ(pSpin->value(), (int)kMeasuredHz);

  // The second speed chosen by hand, then OK.
  auto* pAuto = pDialog->findChild<QCheckBox*>(QStringLiteral("checkBoxAutoSelectSWOClock"));
  QTest::mouseClick(pAuto, Qt::LeftButton, Qt::NoModifier, QPoint(4, pAuto->height() / 2));
  ASSERT_FALSE(pAuto->isChecked());
  EXPECT_TRUE(pSpeeds->isEnabled());
  pSpeeds->setCurrentIndex(1);
  const U32 Chosen = aSpeed[1];
  auto* pBox = pDialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QTest::mouseClick(pBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
  const QStringList Echo = CTraceEcho::Take();
  const QString SwoLine = QStringLiteral("Project.ConfigSWO (\"%1\", \"Automatic\");")
                              .arg(QString::fromUtf8(CONST_FormatSpeed(Chosen, true)));
  ASSERT_EQ(Echo, (QStringList{"Project.SetTraceSource (\"SWO\");", SwoLine}))
      << Echo.join('\n').toStdString();

  // The line's speeds as its command reads them reach the device; itm.c's text arrives.
  const QString Arg = SwoLine.section(QLatin1Char('"'), 1, 1);
  const I64 SwoHz = CONST_ParseSpeed(Arg.toUtf8().constData());
  ASSERT_EQ(SwoHz, (I64)Chosen);
  CSwoListener Swo;
  CProbeRecorder Rec;
  ASSERT_EQ(pDevice->StartSWOTraceAsync(0, (U32)SwoHz), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Swo.Started != 0; }, 20000));
  ASSERT_EQ(Swo.Started, 1) << pDevice->GetErrorMsg(CDevice::ERR_MSG_SWO);
  const std::string Enable = "YELKINARM_SWO_EnableTarget(0x" +
                             QString::number(kMeasuredHz, 16).toUpper().toStdString() + ", 0x" +
                             QString::number(Chosen, 16).toUpper().toStdString();
  bool Enabled = false;
  for (const std::string& Call : Rec.Calls())
    Enabled = Enabled || Call.rfind(Enable, 0) == 0;
  EXPECT_TRUE(Enabled) << Enable;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_TRUE(TEST_RunAndWait());
    ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), TEST_Sym(m_Elf, "test_done"));
  }
  do {
    const int Reads = Swo.Reads;
    ASSERT_EQ(pDevice->ReadSWOTraceAsync(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Swo.Reads > Reads; }, 20000));
  } while (Swo.LastRead > 0);
  EXPECT_EQ(Swo.Swo, "ITM port 0: hello, SWO\nport 0 again\n");
}

} // namespace
