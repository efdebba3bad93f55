// The device selection: the device table's model and proxy (under QAbstractItemModelTester) on
// the simulated probe's supported devices and on a probe table serving 200 made-up devices, the
// filter patterns, and the dialog through its real widgets (typed filters, a double click,
// Escape, and the settings texts it reads and rewrites, checked by xmllint and read back).
#include "gui/widgets/CDeviceSelectionDialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "device/CDevice_priv.h"
#include "gui/framework/UtilFilterHeader.h"
#include "probe_recorder.h"
#include "project/probesettings.h"
#include "sim_device_fixture.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_tool.h"

namespace {

// Made-up device records served in place of the library's.
struct FAKE_DEVICE {
  // The record owns its strings and blocks. _FakeGetInfo hands out raw pointers into them, so a
  // served record must be neither changed nor moved.
  std::string Name;
  std::string Manu;
  U32 Core;
  std::vector<YELKINARM_FLASH_BLOCK> aBlocks; // one bank, ended by {0, 0}; none when empty
};

// Global because the probe table takes a plain function pointer, which cannot carry a fixture
// along. Filled by LoadFakeItems and emptied in TearDown.
std::vector<FAKE_DEVICE> _aFake;

// Answers two kinds of call. Index -1 with a null record asks for the number of devices; an index
// from 0 to size - 1 with a record fills that record and returns 0. Other combinations return -1.
int _FakeGetInfo(int Index, YELKINARM_DEVICE_INFO* pInfo) {
  // Must stay ahead of the next check, which would turn the count query into an error because of
  // its null record.
  if (Index == -1 && pInfo == nullptr) return (int)_aFake.size();
  if (pInfo == nullptr || Index < 0 || Index >= (int)_aFake.size()) return -1;
  const FAKE_DEVICE& d = _aFake[Index];
  pInfo->sName = d.Name.c_str();
  pInfo->sManu = d.Manu.c_str();
  pInfo->Core = d.Core;
  // Without blocks the bank fields stay as the caller passed them; that is how a device without
  // flash is served.
  if (!d.aBlocks.empty()) {
    pInfo->aFlashBank[0].sName = "Bank";
    pInfo->aFlashBank[0].paBlocks = d.aBlocks.data();
  }
  return 0;
}

// The made-up devices of the edge cases, then fillers up to 200.
enum : int {
  // The values are indexes into _aFake and also rows of the source model. Records that are not
  // renamed keep their number in the name, so the tests know FAKE_64K (7) as FILL007 and FAKE_3G
  // (9) as FILL009. An entry inserted further up shifts those names and breaks the literals in the
  // tests.
  FAKE_LONG,     // a 150-character name
  FAKE_NO_FLASH, // no flash bank
  FAKE_UNKNOWN,  // a core the core table does not name
  FAKE_UNSPEC_A, // manufacturer "Unspecified"
  FAKE_UNSPEC_B, //
  FAKE_LOWER,    // manufacturer "acme"
  FAKE_UPPER,    // manufacturer "ACME"
  FAKE_64K,      // 0x10000 bytes of flash
  FAKE_128K,     // 0x20000 bytes
  FAKE_3G,       // 0xC0000000 bytes, more than 2 GiB beyond the others
  FAKE_STAR,     // a name with a star inside
  FAKE_NUM_SPECIAL,
  FAKE_COUNT = 200
};

// Gives all 200 records ordinary values first, then overwrites just the fields that make an edge
// case. What is not overwritten stays that of a filler, such as the name FILL005 of FAKE_LOWER.
std::vector<FAKE_DEVICE> _EdgeDevices() {
  // 32 * 1024 = 0x8000 bytes, less than the sizes set further down, so the fillers sort between
  // the device without flash and FAKE_64K.
  const std::vector<YELKINARM_FLASH_BLOCK> k32K = {{32, 1024}, {0, 0}};
  std::vector<FAKE_DEVICE> a(FAKE_COUNT);
  for (int i = 0; i < FAKE_COUNT; i++) {
    char acName[32];
    // Three digits with leading zeros keep the names unique and of equal length, and make "fill1*"
    // stand for exactly FILL100 to FILL199.
    snprintf(acName, sizeof(acName), "FILL%03d", i);
    a[i] = {acName, "Made Up", 0x03000030u, k32K};
  }
  a[FAKE_LONG].Name = std::string(150, 'L');
  a[FAKE_NO_FLASH] = {"NOFLASH", "Made Up", 0x03000030u, {}};
  a[FAKE_UNKNOWN].Core = 0x06000001u;
  a[FAKE_UNKNOWN].Name = "ODDCORE";
  a[FAKE_UNSPEC_A].Manu = "Unspecified";
  a[FAKE_UNSPEC_B].Manu = "Unspecified";
  a[FAKE_LOWER].Manu = "acme";
  a[FAKE_UPPER].Manu = "ACME";
  a[FAKE_64K].aBlocks = {{1, 0x10000}, {0, 0}};
  a[FAKE_128K].aBlocks = {{1, 0x20000}, {0, 0}};
  // 3 * 0x40000000 = 0xC0000000. This is above 0x7FFFFFFF, so a comparison by signed 32-bit values
  // or differences would put the largest device in the wrong place.
  a[FAKE_3G].aBlocks = {{3, 0x40000000}, {0, 0}};
  a[FAKE_STAR].Name = "CORE*X";
  return a;
}

// Shared set-up for the tests. A test fills aItem with LoadItems or LoadFakeItems and then calls
// MakeDialog; Column, Choices and SetFilter work on pDialog and need it to exist. Tests that go
// through SelectDevice use aItem alone and leave pDialog empty.
class DeviceSelectionTest : public SimProbeTest {
protected:
  void SetUp() override {
    TEST_App("project_devicesel_test");
    SimProbeTest::SetUp();
  }
  // Takes things down from user to source: the dialog first, then the recorder with the replaced
  // probe table, and last the records that table points into.
  void TearDown() override {
    pDialog.reset();
    pRec.reset();
    _aFake.clear();
    SimProbeTest::TearDown();
  }
  // The supported devices as the device layer offers them.
  void LoadItems() {
    const int n = pDevice->GetNumDevices();
    // At least one element, so that data() is a real pointer even when the device layer reports no
    // devices.
    aItem.assign(n > 0 ? n : 1, DEVICE_LIST_ITEM());
    // Cuts the list to the number of items actually written, which may be lower than the number
    // asked for.
    aItem.resize(CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), n));
  }
  // The made-up devices, served through the probe table as the device layer sees them.
  void LoadFakeItems() {
    // Filled before the table is replaced, so that _FakeGetInfo already has its records when the
    // first call arrives.
    _aFake = _EdgeDevices();
    // A copy, so the library's own table stays as it is. Only the device query is exchanged; the
    // other entries still reach the simulated probe.
    PROBE_API Api = *PROBE_GetLibraryAPI();
    Api.YELKINARM_DEVICE_GetInfo = &_FakeGetInfo;
    pRec = std::make_unique<CProbeRecorder>(Api);
    // Has to follow the change of table: LoadItems sizes its array by the device layer's count,
    // which must now be that of the made-up devices.
    pDevice->UpdateYelkinNumDevices();
    DEVICE_PEEK::NumSupportedCores(pDevice) = 0;
    LoadItems();
    // A fatal assertion in a helper leaves only the helper. The calling test carries on, which is
    // why it checks the row count again with its own ASSERT.
    ASSERT_EQ((int)aItem.size(), FAKE_COUNT);
  }
  // The returned pointer is borrowed: pDialog owns the dialog, and a further call replaces it.
  CDeviceSelectionDialog* MakeDialog(const QString& Name = QString()) {
    pDialog =
        std::make_unique<CDeviceSelectionDialog>(nullptr, aItem.data(), (int)aItem.size(), Name);
    // The testers listen to the model signals, so later sorts and filter changes are checked too.
    // In Fatal mode a broken model rule ends the test program at once instead of being counted as
    // a failed check.
    pTester = std::make_unique<QAbstractItemModelTester>(
        pDialog->GetProxy(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    pSourceTester = std::make_unique<QAbstractItemModelTester>(
        pDialog->GetModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    return pDialog.get();
  }
  // The column's cells as the proxy shows them, top to bottom.
  QStringList Column(int c) const {
    QStringList a;
    const QAbstractItemModel* p = pDialog->GetProxy();
    for (int r = 0; r < p->rowCount(); r++)
      a.append(p->index(r, c).data().toString());
    return a;
  }
  // The choices of a drop-down filter, without its empty entry.
  QStringList Choices(int c) const {
    QStringList a;
    auto* pBox = qobject_cast<QComboBox*>(pDialog->GetFilterHeader()->GetEditor(c));
    // The marker lets a test tell a column without a drop-down from a drop-down without choices,
    // which gives an empty list.
    if (pBox == nullptr) return {QStringLiteral("<no drop-down>")};
    for (int i = 0; i < pBox->count(); i++)
      if (!pBox->itemText(i).isEmpty()) a.append(pBox->itemText(i));
    return a;
  }
  // Works for both kinds of editor: the cast that does not fit gives null and is passed over.
  void SetFilter(int c, const QString& Text) {
    QWidget* p = pDialog->GetFilterHeader()->GetEditor(c);
    if (auto* pEdit = qobject_cast<QLineEdit*>(p)) pEdit->setText(Text);
    if (auto* pBox = qobject_cast<QComboBox*>(p)) pBox->setEditText(Text);
    // Called directly, so the rows are filtered when SetFilter returns, whatever the header does
    // with a text set by code.
    pDialog->GetProxy()->OnColFilterChanged();
  }

  std::vector<DEVICE_LIST_ITEM> aItem;
  std::unique_ptr<CProbeRecorder> pRec;
  std::unique_ptr<CDeviceSelectionDialog> pDialog;
  std::unique_ptr<QAbstractItemModelTester> pTester, pSourceTester;
};

TEST_F(DeviceSelectionTest, SimulatedDevicesGiveThreeRows) {
  LoadItems();
  ASSERT_EQ(aItem.size(), 3u);
  MakeDialog();
  const QAbstractItemModel* pModel = pDialog->GetModel();
  EXPECT_EQ(pModel->objectName(), QStringLiteral("DeviceDataModel"));
  ASSERT_EQ(pModel->rowCount(), 3);
  ASSERT_EQ(pModel->columnCount(), 5);
  const QStringList aHeader = {"Manufacturer", "Device", "Core", "NumCores", "Flash Size"};
  for (int c = 0; c < 5; c++)
    EXPECT_EQ(pModel->headerData(c, Qt::Horizontal).toString(), aHeader[c]);
  EXPECT_FALSE(pModel->headerData(5, Qt::Horizontal).isValid());
  EXPECT_FALSE(pModel->headerData(0, Qt::Vertical).isValid());
  const QStringList aCore = {"Cortex-M0", "Cortex-M3", "Cortex-M4"};
  for (int r = 0; r < 3; r++) {
    SCOPED_TRACE(r);
    EXPECT_EQ(pModel->index(r, 0).data().toString(), QStringLiteral("Tavio Sim"));
    EXPECT_EQ(pModel->index(r, 1).data().toString(), QString::fromUtf8(aItem[r].acName));
    EXPECT_EQ(pModel->index(r, 1).data(Qt::ToolTipRole), pModel->index(r, 1).data());
    EXPECT_EQ(pModel->index(r, 2).data().toString(), aCore[r]);
    EXPECT_EQ(pModel->index(r, 3).data().toInt(), 1);
    EXPECT_EQ(pModel->index(r, 4).data().toString(), QString::fromUtf8(aItem[r].acFlashSize));
    EXPECT_EQ(pModel->index(r, 4).data(Qt::UserRole).toUInt(), aItem[r].FlashTotal);
    EXPECT_FALSE(pModel->index(r, 1).data(Qt::UserRole).isValid());
    // Compared as a whole, so an additional flag such as Qt::ItemIsEditable fails the test as
    // well.
    EXPECT_EQ(pModel->flags(pModel->index(r, 1)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  }
  EXPECT_EQ(pModel->flags(QModelIndex()), Qt::NoItemFlags);
  EXPECT_EQ(Choices(0), QStringList{"Tavio Sim"});
  EXPECT_EQ(Choices(2), aCore);
  EXPECT_EQ(pDialog->GetModel()->FindDevice(QStringLiteral("SIM-M4-1M")), 2);
  // The lookup by name minds upper and lower case, unlike the filters.
  EXPECT_EQ(pDialog->GetModel()->FindDevice(QStringLiteral("sim-m4-1m")), -1);
  // Without a name the array's first item is current.
  EXPECT_EQ(pDialog->GetCurrentDevice(), 0);
}

TEST_F(DeviceSelectionTest, FilterPatterns) {
  LoadItems();
  MakeDialog();
  struct ROW {
    int Column;
    const char* sFilter;
    QStringList Rows; // Device column after filtering
  };
  const QStringList All = {"SIM-M0-64K", "SIM-M3-256K", "SIM-M4-1M"};
  // A star counts only at one end: "sim*" asks for a beginning, "*1m" for an ending. Without a
  // star the Device and Flash Size filters look for the text anywhere, while the drop-downs of
  // columns 0 and 2 compare the whole cell. Case is ignored throughout.
  const ROW aRow[] = {
      {1, "*", All},
      {1, "sim*", All},
      {1, "Sim-M3*", {"SIM-M3-256K"}},
      {1, "256", {"SIM-M3-256K"}},
      {1, "*1m", {"SIM-M4-1M"}},
      {1, "SIM*1M", {}}, // a star inside is literal
      {1, "*M4*", {}},   // the second star of two is literal
      {0, "tavio sim", All},
      {0, "TAVIO SIM", All},
      {0, "tavio", {}}, // the drop-down wants the whole name
      {0, "tavio*", All},
      {2, "cortex-m3", {"SIM-M3-256K"}},
      {2, "cortex", {}},
      {4, "kb", All},
      {4, "2 x", {}},
      {3, "1", All},
  };
  for (const ROW& Row : aRow) {
    SCOPED_TRACE(std::to_string(Row.Column) + " " + Row.sFilter);
    SetFilter(Row.Column, QString::fromUtf8(Row.sFilter));
    EXPECT_EQ(Column(1), Row.Rows);
    // Cleared after each row, so that no filter is still at work when the next row sets one in
    // another column.
    SetFilter(Row.Column, QString());
    EXPECT_EQ(Column(1), All);
  }
}

TEST_F(DeviceSelectionTest, MatchFilterText) {
  struct ROW {
    const char* sValue;
    const char* sPattern;
    // Matters only for patterns without a star at either end: "im-m" is found inside "SIM-M4" when
    // false and refused when true, whereas "sim*" matches both ways.
    bool Exact;
    bool Match;
  };
  // A leading star is taken off first and the rest is compared as an ending, further stars
  // included. "*E*X" thus looks for the ending "E*X", which "CORE*X" has. "*E*" looks for the
  // ending "E*", which "CORE*" has and "CORE*X" has not.
  const ROW aRow[] = {
      {"anything", "", true, true},     {"", "", false, true},
      {"SIM-M4", "sim*", false, true},  {"SIM-M4", "sim*", true, true},
      {"SIM-M4", "*m4", true, true},    {"SIM-M4", "*sim", false, false},
      {"SIM-M4", "im-m", false, true},  {"SIM-M4", "im-m", true, false},
      {"SIM-M4", "sim-m4", true, true}, {"CORE*X", "*E*X", false, true},
      {"CORE*X", "*E*", false, false},  {"CORE*", "*E*", false, true},
      {"abc", "*", false, true},        {"a*b", "a*b", false, true},
      {"axb", "a*b", false, false},
  };
  for (const ROW& Row : aRow)
    EXPECT_EQ(CDeviceDataProxyModel::_MatchFilterText(QString::fromUtf8(Row.sValue),
                                                      QString::fromUtf8(Row.sPattern), Row.Exact),
              Row.Match)
        << Row.sValue << " " << Row.sPattern << " " << Row.Exact;
}

// The steps build on one another: the proxy remembers earlier sorts, so moving or removing a sort
// changes what the later ones should show.
TEST_F(DeviceSelectionTest, EdgeCasesOfTheMadeUpList) {
  LoadFakeItems();
  MakeDialog();
  CDeviceDataModel* pModel = pDialog->GetModel();
  QAbstractItemModel* pProxy = pDialog->GetProxy();
  ASSERT_EQ(pModel->rowCount(), FAKE_COUNT);
  // 150 characters go in and 127 come out: the name is cut to its field rather than refused.
  EXPECT_EQ(pModel->GetDeviceName(FAKE_LONG), QString(127, QLatin1Char('L')));
  EXPECT_EQ(pModel->index(FAKE_NO_FLASH, 4).data().toString(), QStringLiteral("-"));
  EXPECT_EQ(pModel->GetFlashSize(FAKE_NO_FLASH), 0u);
  EXPECT_EQ(pModel->index(FAKE_UNKNOWN, 2).data().toString(), QStringLiteral("???"));
  EXPECT_EQ(Choices(2), (QStringList{"???", "Cortex-M3"}));
  EXPECT_EQ(pModel->index(FAKE_LOWER, 0).data().toString(), QStringLiteral("acme"));
  EXPECT_EQ(pModel->index(FAKE_UPPER, 0).data().toString(), QStringLiteral("ACME"));
  // The two spellings make one choice although the cells above keep their own. "ACME" is the one
  // shown, even though "acme" stands first in the list.
  EXPECT_EQ(Choices(0), (QStringList{"ACME", "Made Up", "Unspecified"}));
  // Lookups outside the rows.
  EXPECT_EQ(pModel->GetReserved(FAKE_COUNT), -1);
  EXPECT_EQ(pModel->GetCoreId(-1), -1);
  EXPECT_EQ(pModel->GetDeviceName(FAKE_COUNT), QString());
  EXPECT_EQ(pModel->GetFlashSizeText(FAKE_COUNT), QString());
  EXPECT_EQ(pModel->GetFlashSize(FAKE_COUNT), 0u);
  EXPECT_FALSE(pModel->GetIndexOfDevice(FAKE_COUNT).isValid());
  EXPECT_EQ(pModel->GetIndexOfDevice(FAKE_3G).row(), (int)FAKE_3G);
  EXPECT_EQ(pModel->FindDevice(QStringLiteral("fill100")), -1);
  EXPECT_EQ(pModel->FindDevice(QStringLiteral("FILL100")), 100);

  // "Unspecified" first ascending, last descending.
  pProxy->sort(0, Qt::AscendingOrder);
  // Not alphabetical, since "ACME" and "Made Up" would come before it. Exactly two records carry
  // this manufacturer, so the third row has to be another one.
  EXPECT_EQ(Column(0).mid(0, 2), (QStringList{"Unspecified", "Unspecified"}));
  EXPECT_NE(Column(0)[2], QStringLiteral("Unspecified"));
  pProxy->sort(0, Qt::DescendingOrder);
  EXPECT_EQ(Column(0).mid(FAKE_COUNT - 2), (QStringList{"Unspecified", "Unspecified"}));

  // Flash sizes: none first, 0x10000 before 0x20000, 0xC0000000 last.
  pProxy->sort(4, Qt::AscendingOrder);
  const QStringList Devices = Column(1);
  EXPECT_EQ(Devices.first(), QStringLiteral("NOFLASH"));
  EXPECT_LT(Devices.indexOf(QStringLiteral("FILL007")), Devices.indexOf(QStringLiteral("FILL008")));
  EXPECT_EQ(Devices.last(), QStringLiteral("FILL009"));
  pProxy->sort(4, Qt::DescendingOrder);
  EXPECT_EQ(Column(1).first(), QStringLiteral("FILL009"));
  EXPECT_EQ(Column(1).last(), QStringLiteral("NOFLASH"));

  // NumCores ties: the order of the column sorted before, in its direction.
  pProxy->sort(1, Qt::AscendingOrder);
  // The names are unique, so this sort gives one definite order to compare the ties with.
  const QStringList ByName = Column(1);
  pProxy->sort(3, Qt::AscendingOrder);
  EXPECT_EQ(Column(1), ByName);
  pProxy->sort(1, Qt::DescendingOrder);
  const QStringList ByNameDown = Column(1);
  // Makes sure that the order really turned round; otherwise the next comparison would prove
  // nothing.
  EXPECT_NE(ByNameDown, ByName);
  pProxy->sort(3, Qt::AscendingOrder);
  EXPECT_EQ(Column(1), ByNameDown);

  // A tie in the Core column follows the column before: by name, descending.
  pProxy->sort(1, Qt::DescendingOrder);
  pProxy->sort(2, Qt::AscendingOrder);
  // 199 rows tie on Cortex-M3 and must keep the descending names. Only ODDCORE leaves its place,
  // so the expected list is the old one with that name moved to the front.
  QStringList Expected = ByNameDown;
  Expected.removeAll(QStringLiteral("ODDCORE"));
  Expected.prepend(QStringLiteral("ODDCORE")); // "???" before "Cortex-M3"
  EXPECT_EQ(Column(1), Expected);

  // The filters on the made-up list.
  SetFilter(1, QStringLiteral("*"));
  EXPECT_EQ(pProxy->rowCount(), FAKE_COUNT);
  SetFilter(1, QStringLiteral("fill1*"));
  EXPECT_EQ(pProxy->rowCount(), 100);
  SetFilter(1, QStringLiteral("*E*X"));
  EXPECT_EQ(Column(1), QStringList{"CORE*X"});
  // The Device filter is emptied first, so that it cannot narrow the count for the manufacturer.
  SetFilter(1, QString());
  SetFilter(0, QStringLiteral("acme"));
  EXPECT_EQ(Column(1).size(), 2);
}

TEST_F(DeviceSelectionTest, NoItems) {
  MakeDialog();
  EXPECT_EQ(pDialog->GetModel()->rowCount(), 0);
  EXPECT_EQ(pDialog->GetCurrentDevice(), -1);
  EXPECT_EQ(Choices(0), QStringList{"<no drop-down>"});
  // Items given with a count of 0.
  aItem.assign(1, DEVICE_LIST_ITEM());
  // Built by hand because MakeDialog would pass the vector's size, which is 1 here.
  pDialog = std::make_unique<CDeviceSelectionDialog>(nullptr, aItem.data(), 0, QString());
  EXPECT_EQ(pDialog->GetModel()->rowCount(), 0);
  EXPECT_TRUE(Choices(0).isEmpty() || Choices(0) == QStringList{"<no drop-down>"});
}

//
// The dialog through its widgets
//

QTableView* _Table(QDialog* pDialog) {
  return pDialog->findChild<QTableView*>(QStringLiteral("tableView"));
}

// The Device column as the dialog's table shows it.
QStringList _Shown(QDialog* pDialog) {
  // Reads whatever model the table displays, so it also serves dialogs opened by SelectDevice, for
  // which the fixture's pDialog is not set.
  QStringList a;
  const QAbstractItemModel* p = _Table(pDialog)->model();
  for (int r = 0; r < p->rowCount(); r++)
    a.append(p->index(r, 1).data().toString());
  return a;
}

// SelectDevice returns only after the dialog has closed, so the answer is queued beforehand. Its
// action works the open dialog and stores what it sees in local variables, which are checked
// afterwards.
TEST_F(DeviceSelectionTest, TypedFilterNarrowsAndADoubleClickAccepts) {
  LoadItems();
  CPromptAnswerer Answerer;
  QStringList Narrowed;
  QString FocusName;
  PROMPT_ANSWER Answer;
  Answer.Action = [&](QDialog* pDialog) {
    pDialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(pDialog));
    QWidget* pFocus = pDialog->focusWidget();
    ASSERT_NE(pFocus, nullptr);
    FocusName = pFocus != nullptr ? QString::fromLatin1(pFocus->metaObject()->className()) : "";
    // Typed into whatever has the focus, not into a filter looked up by name, so the test also
    // covers where the focus is on opening.
    QTest::keyClicks(pFocus, QStringLiteral("*256k"));
    Narrowed = _Shown(pDialog);
    QTableView* pTable = _Table(pDialog);
    // Row 0 of the narrowed table is item 1 of the array. The DeviceIndex of 1 expected below
    // therefore shows that the row is mapped back through the proxy.
    const QRect Cell = pTable->visualRect(pTable->model()->index(0, 1));
    // The view takes a double click on a cell that was not pressed before as a mere press, so an
    // ordinary click goes first.
    QTest::mouseClick(pTable->viewport(), Qt::LeftButton, {}, Cell.center());
    QTest::mouseDClick(pTable->viewport(), Qt::LeftButton, {}, Cell.center());
    if (pDialog->isVisible()) pDialog->done(-5); // not accepted: the checks below fail
  };
  Answerer.Push(Answer);
  QString Text;
  // Opens with another device preset, so SIM-M3-256K can only come from the double click.
  const DEVICE_SELECTION s = CDeviceSelectionDialog::SelectDevice(
      nullptr, aItem.data(), (int)aItem.size(), &Text, 0, QStringLiteral("SIM-M4-1M"));
  EXPECT_EQ(Answerer.Unexpected(), 0);
  EXPECT_EQ(FocusName, QStringLiteral("QLineEdit")); // the Device filter
  EXPECT_EQ(Narrowed, QStringList{"SIM-M3-256K"});
  EXPECT_EQ(s.Accepted, 1);
  EXPECT_EQ(s.DeviceName, QStringLiteral("SIM-M3-256K"));
  EXPECT_EQ(s.DeviceIndex, 1);
  EXPECT_EQ(s.CoreId, (I32)aItem[1].CoreId);
  EXPECT_EQ(s.Reserved, 0);
  EXPECT_EQ(s.CoreIndex, 0);
  EXPECT_EQ(s.BigEndian, 0);
  EXPECT_TRUE(Text.isEmpty()); // an empty settings text stays empty
}

TEST_F(DeviceSelectionTest, EscapeInAFilterMovesToTheTableThenCancels) {
  LoadItems();
  CPromptAnswerer Answerer;
  bool OpenAfterFirst = false, TableFocused = false;
  PROMPT_ANSWER Answer;
  Answer.Action = [&](QDialog* pDialog) {
    pDialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(pDialog));
    ASSERT_NE(qobject_cast<QLineEdit*>(pDialog->focusWidget()), nullptr);
    QTest::keyClick(pDialog->focusWidget(), Qt::Key_Escape);
    OpenAfterFirst = pDialog->isVisible();
    TableFocused = pDialog->focusWidget() == _Table(pDialog);
    // Sent to the widget focused by then, which should be the table; there Escape closes the
    // dialog.
    QTest::keyClick(pDialog->focusWidget(), Qt::Key_Escape);
    if (pDialog->isVisible()) pDialog->accept(); // not cancelled: the checks below fail
  };
  Answerer.Push(Answer);
  QString Text = QStringLiteral("<TargetDevice>");
  const DEVICE_SELECTION s = CDeviceSelectionDialog::SelectDevice(
      nullptr, aItem.data(), (int)aItem.size(), &Text, 0, QString());
  EXPECT_TRUE(OpenAfterFirst);
  EXPECT_TRUE(TableFocused);
  EXPECT_EQ(s.Accepted, 0);
  EXPECT_EQ(s.DeviceIndex, -1);
  EXPECT_EQ(s.CoreIndex, -1);
  EXPECT_EQ(s.CoreId, -1);
  EXPECT_EQ(s.Reserved, -1);
  EXPECT_TRUE(s.DeviceName.isEmpty());
  EXPECT_EQ(Text, QStringLiteral("<TargetDevice>")); // unchanged on cancel
}

TEST_F(DeviceSelectionTest, SettingsTextsReadAndRewritten) {
  LoadItems();
  struct ROW {
    const char* sText;    // settings text given
    int BigEndianDefault; // the opener's byte order
    const char* sName;    // device name given
    int Current;          // item current at OK
    const char* sLabel;   // label at OK: the current device, else the one shown before
    // -1 means that no entry is selected. A core index of 1 on a device with a single core gives
    // this, as does an Endian of 2.
    int Core, Endian;     // the boxes' indexes at OK
    // An unselected byte order counts as big endian: the row with Endian 2 has box index -1 and
    // reports 1.
    U8 BigEndian;         // reported
    const char* sWritten; // the rewritten text
  };
  // Already in the form the dialog writes, so it serves as input and as expected output: rewriting
  // must not change it.
  const char* const sM3 = "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>0</Endian>\n"
                          "<DeviceName>\"SIM-M3-256K\"</DeviceName>\n</TargetDevice>";
  // Names are taken with double quotes, single quotes or none, and blanks around them are dropped,
  // but the case must fit: "sim-m4-1m" finds no device. Numbers may be written "0x1" or "01", and
  // "zz" counts as 0. A text that yields no device leaves no row current and is written back with
  // an empty name, even if the opener gave one.
  const ROW aRow[] = {
      // No row current; the label keeps the device preset by the opener.
      {"<TargetDevice>", 0, "SIM-M4-1M", -1, "SIM-M4-1M", 0, 0, 0,
       "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>0</Endian>\n"
       "<DeviceName>\"\"</DeviceName>\n</TargetDevice>"},
      {sM3, 0, "", 1, "SIM-M3-256K", 0, 0, 0, sM3},
      {"<TargetDevice><CoreIndex>1</CoreIndex><DeviceName>\"SIM-M3-256K\"</DeviceName>"
       "</TargetDevice>",
       0, "", 1, "SIM-M3-256K", -1, 0, 0,
       "<TargetDevice>\n<CoreIndex>-1</CoreIndex>\n<Endian>0</Endian>\n"
       "<DeviceName>\"SIM-M3-256K\"</DeviceName>\n</TargetDevice>"},
      {"<Endian>2</Endian><DeviceName>SIM-M0-64K</DeviceName>", 0, "", 0, "SIM-M0-64K", 0, -1, 1,
       "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>-1</Endian>\n"
       "<DeviceName>\"SIM-M0-64K\"</DeviceName>\n</TargetDevice>"},
      {"<Endian>0x1</Endian><DeviceName>'SIM-M4-1M'</DeviceName>", 0, "", 2, "SIM-M4-1M", 0, 1, 1,
       "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>1</Endian>\n"
       "<DeviceName>\"SIM-M4-1M\"</DeviceName>\n</TargetDevice>"},
      {"<Endian>01</Endian><DeviceName> \"SIM-M4-1M\" </DeviceName>", 1, "", 2, "SIM-M4-1M", 0, 1,
       1,
       "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>1</Endian>\n"
       "<DeviceName>\"SIM-M4-1M\"</DeviceName>\n</TargetDevice>"},
      // The text's byte order wins over the opener's.
      {"<Endian>0</Endian>", 1, "", -1, "SIM-M0-64K", 0, 0, 0,
       "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>0</Endian>\n"
       "<DeviceName>\"\"</DeviceName>\n</TargetDevice>"},
      // The closing tag before the opening one: no name.
      {"</DeviceName><DeviceName>\"SIM-M4-1M\"</DeviceName>", 0, "SIM-M4-1M", -1, "SIM-M4-1M", 0, 0,
       0,
       "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>0</Endian>\n"
       "<DeviceName>\"\"</DeviceName>\n</TargetDevice>"},
      {"<CoreIndex>zz</CoreIndex><DeviceName>sim-m4-1m</DeviceName>", 0, "", -1, "SIM-M0-64K", 0, 0,
       0,
       "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>0</Endian>\n"
       "<DeviceName>\"\"</DeviceName>\n</TargetDevice>"},
  };
  for (const ROW& Row : aRow) {
    SCOPED_TRACE(Row.sText);
    CPromptAnswerer Answerer;
    // -2 is no possible index, so a value left at -2 shows that the action never ran.
    int Current = -2, Core = -2, Endian = -2;
    QString Label;
    PROMPT_ANSWER Answer;
    Answer.Action = [&](QDialog* pDialog) {
      auto* p = static_cast<CDeviceSelectionDialog*>(pDialog);
      Current = p->GetCurrentDevice();
      Label = p->findChild<QLabel*>(QStringLiteral("labelSelectedDevice"))->text();
      Core = p->findChild<QComboBox*>(QStringLiteral("comboBoxSelectedCore"))->currentIndex();
      Endian = p->findChild<QComboBox*>(QStringLiteral("comboBoxEndian"))->currentIndex();
      // Pressed without a release, since the button already acts on the press. If the dialog is
      // still open afterwards, reject() ends it and the Accepted check fails.
      QTest::mousePress(p->findChild<QPushButton*>(QStringLiteral("buttonOk")), Qt::LeftButton);
      if (pDialog->isVisible()) pDialog->reject();
    };
    Answerer.Push(Answer);
    QString Text = QString::fromUtf8(Row.sText);
    const DEVICE_SELECTION s =
        CDeviceSelectionDialog::SelectDevice(nullptr, aItem.data(), (int)aItem.size(), &Text,
                                             Row.BigEndianDefault, QString::fromUtf8(Row.sName));
    EXPECT_EQ(Current, Row.Current);
    EXPECT_EQ(Label, QString::fromUtf8(Row.sLabel));
    EXPECT_EQ(Core, Row.Core);
    EXPECT_EQ(Endian, Row.Endian);
    EXPECT_EQ(s.Accepted, 1);
    EXPECT_EQ(s.BigEndian, Row.BigEndian);
    EXPECT_EQ(s.CoreIndex, Row.Core);
    EXPECT_EQ(s.DeviceIndex, Row.Current);
    // OK is accepted without a current device too; the device fields are then -1 while Accepted
    // stays 1.
    EXPECT_EQ(s.CoreId, Row.Current < 0 ? -1 : (I32)aItem[Row.Current].CoreId);
    EXPECT_EQ(s.Reserved, Row.Current < 0 ? -1 : 0);
    EXPECT_EQ(Text, QString::fromUtf8(Row.sWritten));
    // Wrapped in a root element it is XML, and reads back to the same choice ("-1" reads as 0).
    const QString Whole = QStringLiteral("<YelkinSettings>") + Text + "</YelkinSettings>";
    EXPECT_EQ(TEST_Xmllint(Whole), QString());
    PROBE_SETTINGS Back = {};
    CYelkinSettingsDialog::ParseSettings(Whole, &Back);
    EXPECT_EQ(Back.DeviceName, s.DeviceName);
    EXPECT_EQ(Back.CoreIndex, (U32)(Row.Core < 0 ? 0 : Row.Core));
    EXPECT_EQ(Back.Endian, Row.Endian < 0 ? 0 : Row.Endian);
  }
}

TEST_F(DeviceSelectionTest, BigEndianDefaultWithoutText) {
  LoadItems();
  // Both values are tried, so a fixed byte order could not pass.
  for (int Default : {0, 1}) {
    CPromptAnswerer Answerer;
    int Endian = -2, Current = -2;
    PROMPT_ANSWER Answer;
    Answer.Action = [&](QDialog* pDialog) {
      Endian = pDialog->findChild<QComboBox*>(QStringLiteral("comboBoxEndian"))->currentIndex();
      Current = static_cast<CDeviceSelectionDialog*>(pDialog)->GetCurrentDevice();
      QTest::mousePress(pDialog->findChild<QPushButton*>(QStringLiteral("buttonCancel")),
                        Qt::LeftButton);
      if (pDialog->isVisible()) pDialog->accept();
    };
    Answerer.Push(Answer);
    // With a null settings text the byte order can come only from the default. The device differs
    // from the test before: there a text without a name leaves no row current, here the first item
    // stays current.
    const DEVICE_SELECTION s = CDeviceSelectionDialog::SelectDevice(
        nullptr, aItem.data(), (int)aItem.size(), nullptr, Default, QString());
    EXPECT_EQ(Endian, Default);
    EXPECT_EQ(Current, 0); // the array's first item
    EXPECT_EQ(s.Accepted, 0);
  }
}

} // namespace
