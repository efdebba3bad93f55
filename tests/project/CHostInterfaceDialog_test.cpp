// The host interface dialog through its real widgets, on the simulated probe and on a probe
// table that serves made-up network probes: the settings texts it reads and the sections it
// prints (checked by xmllint, compared with the probe settings' own printer and read back), the
// OK state while typing, the probe tables and the row and text synchronisation.
#include "gui/widgets/CHostInterfaceDialog.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/sysvar.h"
#include "probe_recorder.h"
#include "project/probesettings.h"
#include "sim_device_fixture.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_tool.h"

namespace {

// The network probes the double reports; its count is returned as it stands.
std::vector<YELKINARM_EMU_CONNECT_INFO> _aNet;
int _NetCount;
int (*_pfInnerList)(int, YELKINARM_EMU_CONNECT_INFO*, int);

int _FakeList(int HostIFs, YELKINARM_EMU_CONNECT_INFO* paInfo, int MaxInfos) {
  if (HostIFs != 2) return _pfInnerList(HostIFs, paInfo, MaxInfos);
  const int n = std::min((int)_aNet.size(), MaxInfos);
  for (int i = 0; i < n; i++)
    paInfo[i] = _aNet[i];
  return _NetCount;
}

YELKINARM_EMU_CONNECT_INFO _NetProbe(U32 Serial, const char* sProduct, U8 Last) {
  YELKINARM_EMU_CONNECT_INFO r;
  memset(&r, 0, sizeof(r));
  r.SerialNumber = Serial;
  r.Connection = 2;
  const U8 aAddr[4] = {192, 0, 2, Last};
  memcpy(r.aIPAddr, aAddr, 4);
  strncpy(r.acProduct, sProduct, sizeof(r.acProduct));
  strncpy(r.acNickName, "net", sizeof(r.acNickName));
  return r;
}

class HostInterfaceTest : public SimProbeTest {
protected:
  void SetUp() override {
    TEST_App("project_hostif_test");
    SimProbeTest::SetUp();
    SYSVAR_SetInt(VAR_ALLOW_ENUMERATE_EMUS, 1);
  }
  void TearDown() override {
    pRec.reset();
    _aNet.clear();
    SYSVAR_SetInt(VAR_ALLOW_ENUMERATE_EMUS, 1);
    SimProbeTest::TearDown();
  }
  // The recorder in front of the library, with the network probes of the double.
  void Serve(std::vector<YELKINARM_EMU_CONNECT_INFO> aNet, int Count) {
    _aNet = std::move(aNet);
    _NetCount = Count;
    PROBE_API Api = *PROBE_GetLibraryAPI();
    _pfInnerList = Api.YELKINARM_EMU_GetList;
    Api.YELKINARM_EMU_GetList = &_FakeList;
    pRec.reset();
    pRec = std::make_unique<CProbeRecorder>(Api);
  }
  int ListCalls() {
    const std::vector<std::string> a = pRec->Calls();
    return (int)std::count_if(a.begin(), a.end(), [](const std::string& s) {
      return s.rfind("YELKINARM_EMU_GetList(", 0) == 0;
    });
  }
  static QStringList Row(QTableWidget* pTable, int r) {
    QStringList a;
    for (int c = 0; c < pTable->columnCount(); c++)
      a.append(pTable->item(r, c) != nullptr ? pTable->item(r, c)->text()
                                             : QStringLiteral("<none>"));
    return a;
  }
  std::unique_ptr<CProbeRecorder> pRec;
};

template <class T> T* _Find(QWidget* pDialog, const char* sName) {
  return pDialog->findChild<T*>(QString::fromLatin1(sName));
}
QPushButton* _Ok(QWidget* pDialog) {
  return _Find<QDialogButtonBox>(pDialog, "buttonBox")->button(QDialogButtonBox::Ok);
}

TEST_F(HostInterfaceTest, SettingsTextsInAndSectionsOut) {
  struct ROW {
    const char* sText;   // HostInterface element given
    bool IP;             // TCP/IP checked
    const char* sSerial; // serial box
    const char* sHost;   // host box
    bool Ok;             // OK enabled
  };
  const ROW aRow[] = {
      {"<HostInterface><ConnectMode>0x1</ConnectMode><USBSerialNo>0x75BCD15</USBSerialNo>"
       "<UseSerialNo>0x1</UseSerialNo></HostInterface>",
       false, "123456789", "", true},
      {"<HostInterface><ConnectMode>1</ConnectMode><USBSerialNo>0x1234</USBSerialNo>"
       "<UseSerialNo>0</UseSerialNo></HostInterface>",
       false, "", "", true},
      {"<HostInterface><ConnectMode>0</ConnectMode><USBSerialNo>5</USBSerialNo>"
       "<UseSerialNo>1</UseSerialNo></HostInterface>",
       false, "", "", true},
      {"<YelkinSettings><HostInterface><ConnectMode>0x2</ConnectMode>"
       "<HostName>192.0.2.7</HostName></HostInterface></YelkinSettings>",
       true, "", "192.0.2.7", true},
      {"<HostInterface><ConnectMode>2</ConnectMode><HostName>probe.example</HostName>"
       "<USBSerialNo>0x10</USBSerialNo><UseSerialNo>1</UseSerialNo></HostInterface>",
       true, "", "probe.example", true},
      {"<HostInterface><ConnectMode>2</ConnectMode></HostInterface>", true, "", "", false},
      {"<HostInterface><UseSerialNo>1</UseSerialNo><USBSerialNo>0xFFFFFFFF</USBSerialNo>"
       "</HostInterface>",
       false, "4294967295", "", true},
      {"", false, "", "", true},
      {"<HostInterface><ConnectMode>2", false, "", "", true}, // does not parse: the defaults
  };
  for (const ROW& Row : aRow) {
    SCOPED_TRACE(Row.sText);
    CHostInterfaceDialog Dialog;
    Dialog.SetSettings(QString::fromUtf8(Row.sText));
    EXPECT_EQ(_Find<QRadioButton>(&Dialog, "radioButtonIP")->isChecked(), Row.IP);
    EXPECT_EQ(_Find<QRadioButton>(&Dialog, "radioButtonUSB")->isChecked(), !Row.IP);
    EXPECT_EQ(_Find<QLineEdit>(&Dialog, "lineEditSerialNo")->text(),
              QString::fromUtf8(Row.sSerial));
    EXPECT_EQ(_Find<QLineEdit>(&Dialog, "lineEditHostName")->text(), QString::fromUtf8(Row.sHost));
    EXPECT_EQ(_Find<QLineEdit>(&Dialog, "lineEditSerialNo")->isVisibleTo(&Dialog), !Row.IP);
    EXPECT_EQ(_Find<QLineEdit>(&Dialog, "lineEditHostName")->isVisibleTo(&Dialog), Row.IP);
    EXPECT_EQ(_Find<QWidget>(&Dialog, "groupBoxUSB")->isVisibleTo(&Dialog), !Row.IP);
    EXPECT_EQ(_Find<QWidget>(&Dialog, "groupBoxIP")->isVisibleTo(&Dialog), Row.IP);
    EXPECT_EQ(_Ok(&Dialog)->isEnabled(), Row.Ok);
    // The section: XML, the probe settings' own print of what it reads back to.
    const QString Section = Dialog.GetSettings();
    EXPECT_EQ(TEST_Xmllint(Section), QString()) << Section.toStdString();
    PROBE_SETTINGS Back = {};
    CYelkinSettingsDialog::ParseSettings(Section, &Back);
    EXPECT_EQ(Back.ConnectMode, Row.IP ? 2 : 1);
    EXPECT_EQ(Back.HostName, QString::fromUtf8(Row.sHost));
    EXPECT_EQ(Back.UseSerialNo, *Row.sSerial != 0 ? 1 : 0);
    EXPECT_EQ(Back.USBSerialNo, (U32)QString::fromUtf8(Row.sSerial).toUInt());
    EXPECT_EQ(CYelkinSettingsDialog::PrintHostInterfaceSection(Back), Section);
  }
}

TEST_F(HostInterfaceTest, TypingAndRowPicking) {
  Serve({_NetProbe(1001, "NetProbe A", 10), _NetProbe(1002, "NetProbe B", 11)}, 2);
  CPromptAnswerer Answerer;
  struct SEEN {
    QStringList USBRow;
    bool OkLetter = true, OkCleared = false, OkEmptyHost = true, OkHost = false;
    QString SerialAfterPick;
    int SelectedAfterPick = -1;
    QStringList IPRows;
    QString HostAfterPick;
  } Seen;
  PROMPT_ANSWER Answer;
  Answer.Action = [&](QDialog* pDialog) {
    auto* pSerial = _Find<QLineEdit>(pDialog, "lineEditSerialNo");
    auto* pUSB = _Find<QTableWidget>(pDialog, "tableWidgetUSB");
    ASSERT_EQ(pUSB->rowCount(), 1);
    Seen.USBRow = Row(pUSB, 0);
    QTest::keyClicks(pSerial, QStringLiteral("12a"));
    Seen.OkLetter = _Ok(pDialog)->isEnabled();
    pSerial->selectAll();
    QTest::keyClick(pSerial, Qt::Key_Backspace);
    Seen.OkCleared = _Ok(pDialog)->isEnabled();
    // Picking the row fills the serial box and keeps the row selected.
    QTest::mouseClick(pUSB->viewport(), Qt::LeftButton, {},
                      pUSB->visualItemRect(pUSB->item(0, 0)).center());
    Seen.SerialAfterPick = pSerial->text();
    Seen.SelectedAfterPick = pUSB->selectionModel()->selectedRows().isEmpty()
                                 ? -1
                                 : pUSB->selectionModel()->selectedRows()[0].row();
    // TCP/IP: the network probes of the double; an empty host disables OK.
    QTest::mouseClick(_Find<QRadioButton>(pDialog, "radioButtonIP"), Qt::LeftButton);
    Seen.OkEmptyHost = _Ok(pDialog)->isEnabled();
    auto* pIP = _Find<QTableWidget>(pDialog, "tableWidgetIP");
    for (int r = 0; r < pIP->rowCount(); r++)
      Seen.IPRows.append(Row(pIP, r).join(QLatin1Char('|')));
    if (pIP->rowCount() > 1)
      QTest::mouseClick(pIP->viewport(), Qt::LeftButton, {},
                        pIP->visualItemRect(pIP->item(1, 0)).center());
    Seen.HostAfterPick = _Find<QLineEdit>(pDialog, "lineEditHostName")->text();
    Seen.OkHost = _Ok(pDialog)->isEnabled();
    QTest::mouseClick(_Ok(pDialog), Qt::LeftButton);
    if (pDialog->isVisible()) pDialog->reject();
  };
  Answerer.Push(Answer);
  CHostInterfaceDialog Dialog;
  Dialog.SetSettings(QStringLiteral("<HostInterface><ConnectMode>1</ConnectMode></HostInterface>"));
  Dialog.exec();
  EXPECT_EQ(Answerer.Unexpected(), 0);
  EXPECT_EQ(Seen.USBRow, (QStringList{"Tavio Simulated Probe", "sim0", "770001"}));
  EXPECT_FALSE(Seen.OkLetter);
  EXPECT_TRUE(Seen.OkCleared);
  EXPECT_EQ(Seen.SerialAfterPick, QStringLiteral("770001"));
  EXPECT_EQ(Seen.SelectedAfterPick, 0);
  EXPECT_FALSE(Seen.OkEmptyHost);
  EXPECT_EQ(Seen.IPRows,
            (QStringList{"NetProbe A|net|1001|192.0.2.10", "NetProbe B|net|1002|192.0.2.11"}));
  EXPECT_EQ(Seen.HostAfterPick, QStringLiteral("192.0.2.11"));
  EXPECT_TRUE(Seen.OkHost);
  EXPECT_EQ(Dialog.Result, 1);
  // OK with TCP/IP: the address as HostName; the serial box still holds the picked number.
  PROBE_SETTINGS Back = {};
  CYelkinSettingsDialog::ParseSettings(Dialog.GetSettings(), &Back);
  EXPECT_EQ(Back.ConnectMode, 2);
  EXPECT_EQ(Back.HostName, QStringLiteral("192.0.2.11"));
  EXPECT_EQ(Back.UseSerialNo, 1);
  EXPECT_EQ(Back.USBSerialNo, 770001u);
}

TEST_F(HostInterfaceTest, ProbeRecordsAreOutsideInput) {
  // 150 reported, names filling their fields without a terminator, one cut inside a character.
  std::vector<YELKINARM_EMU_CONNECT_INFO> aNet;
  for (int i = 0; i < 150; i++)
    aNet.push_back(_NetProbe(2000 + i, "P", (U8)i));
  memset(aNet[0].acProduct, 'x', sizeof(aNet[0].acProduct));
  memset(aNet[0].acNickName, 'y', sizeof(aNet[0].acNickName));
  memset(aNet[1].acProduct, 'u', sizeof(aNet[1].acProduct));
  aNet[1].acProduct[30] = '\xC3'; // the first byte of a two-byte character, cut by the field end
  aNet[1].acProduct[31] = '\0';
  Serve(aNet, 150);
  CHostInterfaceDialog Dialog;
  Dialog.SetSettings(QStringLiteral("<HostInterface><ConnectMode>2</ConnectMode></HostInterface>"));
  auto* pIP = _Find<QTableWidget>(&Dialog, "tableWidgetIP");
  Dialog.FillProbeList(CHostInterfaceDialog::HOSTIF_MASK_IP);
  ASSERT_EQ(pIP->rowCount(), 100);
  // The device layer's completion ends the product name in its last byte.
  EXPECT_EQ(pIP->item(0, 0)->text(), QString(31, QLatin1Char('x')));
  EXPECT_EQ(pIP->item(0, 1)->text(), QString(32, QLatin1Char('y')));
  EXPECT_EQ(pIP->item(1, 0)->text(), QString(30, QLatin1Char('u')));
  EXPECT_EQ(pIP->item(99, 2)->text(), QStringLiteral("2099"));
  EXPECT_EQ(pIP->item(99, 0)->textAlignment(), (int)Qt::AlignCenter);
  // None found: the rows stay.
  _NetCount = 0;
  Dialog.FillProbeList(CHostInterfaceDialog::HOSTIF_MASK_IP);
  EXPECT_EQ(pIP->rowCount(), 100);
  EXPECT_EQ(pIP->item(99, 2)->text(), QStringLiteral("2099"));
  // A negative count clears the cells and keeps the rows.
  _NetCount = -3;
  Dialog.FillProbeList(CHostInterfaceDialog::HOSTIF_MASK_IP);
  EXPECT_EQ(pIP->rowCount(), 100);
  EXPECT_EQ(pIP->item(0, 0), nullptr);
  // A host name that makes the section longer than 1023 bytes gives no section.
  _Find<QLineEdit>(&Dialog, "lineEditHostName")->setText(QString(1000, QLatin1Char('h')));
  EXPECT_EQ(Dialog.GetSettings(), QString());
}

TEST_F(HostInterfaceTest, NoListingWhenEnumerationIsOff) {
  Serve({_NetProbe(1001, "NetProbe A", 10)}, 1);
  SYSVAR_SetInt(VAR_ALLOW_ENUMERATE_EMUS, 0);
  CPromptAnswerer Answerer;
  int USBRows = -1, IPRows = -1;
  PROMPT_ANSWER Answer;
  Answer.Action = [&](QDialog* pDialog) {
    USBRows = _Find<QTableWidget>(pDialog, "tableWidgetUSB")->rowCount();
    QTest::mouseClick(_Find<QRadioButton>(pDialog, "radioButtonIP"), Qt::LeftButton);
    IPRows = _Find<QTableWidget>(pDialog, "tableWidgetIP")->rowCount();
    QTest::keyClick(pDialog, Qt::Key_Escape);
    if (pDialog->isVisible()) pDialog->accept();
  };
  Answerer.Push(Answer);
  CHostInterfaceDialog Dialog;
  Dialog.exec();
  EXPECT_EQ(USBRows, 0);
  EXPECT_EQ(IPRows, 0);
  EXPECT_EQ(ListCalls(), 0);
  EXPECT_EQ(Dialog.Result, 0); // Escape
  // With it on, the first show lists USB.
  SYSVAR_SetInt(VAR_ALLOW_ENUMERATE_EMUS, 1);
  Answerer.Push(PROMPT_Escape());
  CHostInterfaceDialog Again;
  Again.exec();
  EXPECT_EQ(ListCalls(), 1);
}

} // namespace
