// The register selection dialog on the real widget over a register window's tree: clicks on
// the check column, OK, Save and Cancel, and the static setters; the stored ids, ranges and
// keys against the description files' own addresses and names.

#include "gui/windows/registers/CRegisterSelectionDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "gui/widgets/CTreeView.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "tests/gui/windows/registers/regtest_util.h"

namespace {

QList<CRegisterWindow*> _Windows; // the main window's list as the tests install it

class RegSelectionDialogTest : public CRegTest {
public: // the cases' steps call the helpers
  void SetUp() override {
    CRegTest::SetUp();
    REGWIN_HOST_FUNCS Funcs = {};
    Funcs.pfGetWindows = [] { return _Windows; };
    CRegisterWindow::SetHostFuncs(Funcs);
    pMain = std::make_unique<QMainWindow>();
    pWin = RegAddDockedWindow(pMain.get(), &_Windows);
    // A peripheral with a register narrower than a byte beside the value fixtures.
    const QString Narrow = RegWriteNarrowSvd(Dir.path());
    pWin->GetRegistersModel()->Init(
        {RegFixture("cpu_values.xml"), RegFixture("svd_values.svd"), Narrow});
    pDialog = std::make_unique<CRegisterSelectionDialog>(pMain.get());
  }
  void TearDown() override {
    pTester.reset();
    pDialog.reset();
    pMain.reset();
    _Windows.clear();
    CRegisterWindow::SetHostFuncs({});
    CRegTest::TearDown();
  }
  void Show() {
    pDialog->show();
    ASSERT_NE(nullptr, CRegisterSelectionDialog::GetModel());
    pTester = std::make_unique<QAbstractItemModelTester>(
        CRegisterSelectionDialog::GetModel(),
        QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  // A click on the check box of the row of that key: along the check cell until it toggles.
  void ClickCheck(const char* sKey) {
    CRegistersDataModel* pModel = CRegisterSelectionDialog::GetModel();
    CTreeView* pView = CRegisterSelectionDialog::GetView();
    const QModelIndex Row = pModel->FindItemIndex(QLatin1String(sKey), 1);
    ASSERT_TRUE(Row.isValid()) << sKey;
    const QModelIndex Check = Row.siblingAtColumn(1);
    for (QModelIndex p = Row.parent(); p.isValid(); p = p.parent())
      pView->expand(p);
    pView->scrollTo(Check);
    const int Before = Check.data(Qt::CheckStateRole).toInt();
    const QRect r = pView->visualRect(Check);
    for (int x = r.left(); x < r.right() && Check.data(Qt::CheckStateRole).toInt() == Before; x++)
      QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, QPoint(x, r.center().y()));
    ASSERT_NE(Before, Check.data(Qt::CheckStateRole).toInt()) << sKey;
  }
  void Click(QDialogButtonBox::StandardButton Button) {
    QTest::mouseClick(pDialog->GetButtonBox()->button(Button), Qt::LeftButton);
  }
  // The ids of a group's registers, in tree order.
  QList<int> GroupIds(const char* sKey) {
    QList<int> Ids;
    const REG_ITEM* pGroup = pWin->GetRegistersModel()->FindItem(QLatin1String(sKey), 1);
    for (const REG_ITEM* p : pGroup->Children)
      Ids.append((int)CRegistersDataModel::GetRegisterId(p));
    return Ids;
  }
  static std::string Ranges() {
    QStringList Texts;
    for (const CAddrRange& r : CRegisterSelectionDialog::GetSelectedMemRanges())
      Texts.append(QStringLiteral("%1+%2").arg(r.Start, 0, 16).arg(r.Size));
    return Texts.join(' ').toStdString();
  }
  static std::string Keys() {
    return CRegisterSelectionDialog::GetSelectedKeys().join(' ').toStdString();
  }

  QTemporaryDir Dir;
  std::unique_ptr<QMainWindow> pMain;
  CRegisterWindow* pWin = nullptr;
  std::unique_ptr<CRegisterSelectionDialog> pDialog;
  std::unique_ptr<QAbstractItemModelTester> pTester;
};

const char _sRangesP[] = "4000+4 4004+4 4008+4 400c+4 4010+4 4014+4 4018+4 401c+4 4024+4 4020+4";

} // namespace

TEST_F(RegSelectionDialogTest, BuildsTheFormWithItsThreeButtons) {
  EXPECT_EQ("Select Registers", pDialog->windowTitle().toStdString());
  EXPECT_EQ("  Save to Project  ", pDialog->GetSaveButton()->text().toStdString());
  QStringList Texts;
  for (QAbstractButton* p : pDialog->GetButtonBox()->buttons())
    Texts.append(QString::number(pDialog->GetButtonBox()->standardButton(p)));
  EXPECT_EQ("2048 1024 4194304", Texts.join(' ').toStdString());
  EXPECT_EQ(nullptr, CRegisterSelectionDialog::GetModel());
  Show();
  CTreeView* pView = CRegisterSelectionDialog::GetView();
  EXPECT_TRUE(pView->isColumnHidden(2));
  EXPECT_FALSE(pView->isColumnHidden(1));
  EXPECT_EQ(0, pView->header()->visualIndex(1));
  Click(QDialogButtonBox::Cancel);
  EXPECT_EQ(CRegisterSelectionDialog::RESULT_CANCEL, pDialog->ResultCode);
  EXPECT_EQ(nullptr, CRegisterSelectionDialog::GetModel());
}

// Each row: the user clears the marks the stored keys left (Unselect All), checks rows and ends
// the dialog with a button, or a static setter runs; the stored lists afterwards.
TEST_F(RegSelectionDialogTest, StoresIdsRangesAndTopmostKeys) {
  const QList<int> Core = GroupIds("CPU.Core");
  const QList<int> Special = GroupIds("CPU.Special");
  QList<int> Probe;
  for (const REG_ITEM* p : pWin->GetRegistersModel()->FindItem("CPU.Core", 1)->Children) {
    if (CRegistersDataModel::IsProbeRegister(p))
      Probe.append((int)CRegistersDataModel::GetRegisterId(p));
  }
  ASSERT_FALSE(Probe.isEmpty());
  // The default's topmost checked rows: the Core group when all its registers are probe
  // registers, else each probe register.
  std::string ProbeKeys = "CPU.Core";
  if (Probe.size() != Core.size()) {
    QStringList Names;
    for (const REG_ITEM* p : pWin->GetRegistersModel()->FindItem("CPU.Core", 1)->Children) {
      if (CRegistersDataModel::IsProbeRegister(p))
        Names.append(CRegistersDataModel::GetQualifiedName(p));
    }
    ProbeKeys = Names.join(' ').toStdString();
  }
  const struct {
    const char* sWhat;
    std::function<void(RegSelectionDialogTest*)> Run;
    int Result;         // result code; 0: no dialog
    std::string Keys;   // stored keys
    QList<int> Ids;     // stored register ids
    std::string Ranges; // stored ranges
  } aCase[] = {
      {"a whole peripheral, OK",
       [](RegSelectionDialogTest* t) {
         t->Show();
         t->pDialog->OnActionUnselectAllTriggered();
         t->ClickCheck("Peripherals.P");
         t->Click(QDialogButtonBox::Ok);
       },
       1024,
       "Peripherals.P",
       {},
       _sRangesP},
      {"a CPU group, Save",
       [](RegSelectionDialogTest* t) {
         t->Show();
         t->pDialog->OnActionUnselectAllTriggered();
         t->ClickCheck("CPU.Core");
         t->Click(QDialogButtonBox::Save);
       },
       2048, "CPU.Core", Core, ""},
      {"the group of system registers and a narrow register, OK",
       [](RegSelectionDialogTest* t) {
         t->Show();
         t->pDialog->OnActionUnselectAllTriggered();
         t->ClickCheck("CPU.Special");
         t->ClickCheck("Peripherals.Q.NIB");
         t->Click(QDialogButtonBox::Ok);
       },
       1024, "CPU.Special Peripherals.Q.NIB", Special, "8000+0"},
      {"Cancel keeps the lists",
       [](RegSelectionDialogTest* t) {
         t->Show();
         t->ClickCheck("Peripherals.P");
         t->Click(QDialogButtonBox::Cancel);
       },
       4194304, "CPU.Special Peripherals.Q.NIB", Special, "8000+0"},
      {"SetSelection with a peripheral's key",
       [](RegSelectionDialogTest*) { CRegisterSelectionDialog::SetSelection({"Peripherals.P"}); },
       0,
       "Peripherals.P",
       {},
       _sRangesP},
      {"SetSelection without keys",
       [](RegSelectionDialogTest*) { CRegisterSelectionDialog::SetSelection({}); },
       0,
       "",
       {},
       ""},
      {"SetDefaultSelection",
       [](RegSelectionDialogTest*) { CRegisterSelectionDialog::SetDefaultSelection(); }, 0,
       ProbeKeys, Probe, ""},
  };
  for (const auto& c : aCase) {
    pDialog->ResultCode = -1;
    c.Run(this);
    pTester.reset();
    if (c.Result != 0) {
      EXPECT_EQ(c.Result, pDialog->ResultCode) << c.sWhat;
    }
    EXPECT_EQ(nullptr, CRegisterSelectionDialog::GetModel()) << c.sWhat;
    EXPECT_EQ(c.Keys, Keys()) << c.sWhat;
    EXPECT_EQ(c.Ids, CRegisterSelectionDialog::GetSelectedRegisterIds()) << c.sWhat;
    EXPECT_EQ(c.Ranges, Ranges()) << c.sWhat;
  }
}

// Opening the dialog again shows the stored keys checked, and nothing else.
TEST_F(RegSelectionDialogTest, ShowsTheStoredKeysChecked) {
  CRegisterSelectionDialog::SetSelection({"CPU.Core.R4", "Peripherals.P"});
  EXPECT_EQ("CPU.Core.R4 Peripherals.P", Keys());
  Show();
  CRegistersDataModel* pModel = CRegisterSelectionDialog::GetModel();
  auto State = [&](const char* sKey) {
    return pModel->FindItemIndex(QLatin1String(sKey), 1)
        .siblingAtColumn(1)
        .data(Qt::CheckStateRole)
        .toInt();
  };
  EXPECT_EQ(Qt::Checked, State("CPU.Core.R4"));
  EXPECT_EQ(Qt::Unchecked, State("CPU.Core.R5"));
  EXPECT_EQ(Qt::PartiallyChecked, State("CPU.Core"));
  EXPECT_EQ(Qt::Checked, State("Peripherals.P"));
  EXPECT_EQ(Qt::Unchecked, State("Peripherals.Q"));
  pDialog->OnActionSelectAllTriggered();
  EXPECT_EQ(Qt::Checked, State("CPU.Special"));
  pDialog->OnActionUnselectAllTriggered();
  EXPECT_EQ(Qt::Unchecked, State("Peripherals.P"));
  Click(QDialogButtonBox::Ok);
  EXPECT_EQ("", Keys());
}

// Without a constructed dialog the setters have no view for their model: the stored lists
// stay as they were.
TEST_F(RegSelectionDialogTest, SettersWithoutADialogKeepTheLists) {
  CRegisterSelectionDialog::SetSelection({"Peripherals.Q"});
  ASSERT_EQ("Peripherals.Q", Keys());
  pDialog.reset();
  EXPECT_EQ(nullptr, CRegisterSelectionDialog::GetView());
  CRegisterSelectionDialog::SetSelection({"Peripherals.P"});
  CRegisterSelectionDialog::SetDefaultSelection();
  EXPECT_EQ("Peripherals.Q", Keys());
  EXPECT_EQ("8000+0 8008+4", Ranges());
}
