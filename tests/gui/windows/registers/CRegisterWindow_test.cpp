// The register window without a target: its form and tool bar, the refresh rates, its two
// user settings with their bounds, the title, the Auto column without background access and
// the rows a call frame's evaluation marks.

#include "gui/windows/registers/CRegisterWindow.h"

#include <QHeaderView>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/regcache.h"
#include "core/sysvar.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/registers/CRegisterProxyModel.h"
#include "tests/gui/windows/registers/regtest_util.h"

namespace {

QList<CRegisterWindow*> _Windows; // the main window's list as the tests install it

class RegWindowTest : public CRegTest {
protected:
  void SetUp() override {
    CRegTest::SetUp();
    REGWIN_HOST_FUNCS Funcs = {};
    Funcs.pfGetWindows = [] { return _Windows; };
    CRegisterWindow::SetHostFuncs(Funcs);
    pMain = std::make_unique<QMainWindow>();
  }
  void TearDown() override {
    pWinTesters.clear();
    pMain.reset();
    _Windows.clear();
    CRegisterWindow::SetHostFuncs({});
    SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, 0);
    CRegTest::TearDown();
  }
  // A register window in a dock named as the main window names it, with the value files.
  CRegisterWindow* AddWindow(bool Load = true) {
    CRegisterWindow* pWin = RegAddDockedWindow(pMain.get(), &_Windows);
    pWinTesters.push_back(std::make_unique<QAbstractItemModelTester>(
        pWin->GetRegistersModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
    if (Load) {
      pWin->GetRegistersModel()->Init({RegFixture("cpu_values.xml"), RegFixture("svd_values.svd")});
      emit pWin->ContentChanged();
    }
    return pWin;
  }
  std::unique_ptr<QMainWindow> pMain;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> pWinTesters;
};

TEST_F(RegWindowTest, BuildsTheFormWithItsToolBarAndColumns) {
  CRegisterWindow* pWin = AddWindow();
  EXPECT_EQ("Registers 1", pWin->objectName().toStdString());
  EXPECT_EQ("Registers 1", pWin->GetName().toStdString());
  EXPECT_EQ(pWin, CRegisterWindow::GetInstance(0));
  EXPECT_EQ(nullptr, CRegisterWindow::GetInstance(1));
  EXPECT_EQ(nullptr, CRegisterWindow::GetInstance(-1));
  EXPECT_EQ("&Display Registers...", pWin->pActionShowFilterDialog->text().toStdString());
  EXPECT_EQ("Select Register Groups to Display",
            pWin->pActionShowFilterDialog->toolTip().toStdString());
  EXPECT_EQ("&Add SVD File...", pWin->pActionAddSvdFile->text().toStdString());
  EXPECT_EQ(QKeySequence(QStringLiteral("Alt+Shift++")), pWin->pActionAddSvdFile->shortcut());
  QStringList Rates;
  for (int i = 0; i < pWin->GetRateComboBox()->count(); i++)
    Rates.append(pWin->GetRateComboBox()->itemText(i));
  EXPECT_EQ("| Off| 1 Hz| 2 Hz| 5 Hz", ("|" + Rates.join('|')).toStdString());
  EXPECT_EQ(1, pWin->GetRefreshRate());
  EXPECT_TRUE(pWin->GetRefreshTimer()->isSingleShot());
  CTreeView* pView = pWin->GetTreeView();
  EXPECT_TRUE(pView->isColumnHidden(1));
  EXPECT_TRUE(pView->isColumnHidden(3));
  EXPECT_FALSE(pView->isColumnHidden(2));
  EXPECT_EQ(0, pView->header()->visualIndex(1)); // Auto before Name
  EXPECT_EQ(1, pView->header()->visualIndex(0));
  EXPECT_EQ(Qt::CustomContextMenu, pView->contextMenuPolicy());
}

TEST_F(RegWindowTest, SelectsRefreshRatesByNumber) {
  CRegisterWindow* pWin = AddWindow(false);
  const struct {
    int Set;  // rate asked for
    int Want; // rate selected
  } aCase[] = {{5, 5}, {2, 2}, {3, 0}, {1, 1}, {-1, 0}, {0, 0}};
  for (const auto& c : aCase) {
    pWin->SetRefreshRate(c.Set);
    EXPECT_EQ(c.Want, pWin->GetRefreshRate()) << c.Set;
  }
}

// "FilteredItems" and "RefreshRate": written as the window holds them, read back with empty
// parts dropped and bounds kept; the session-save flag 0x20 leaves the keys out.
TEST_F(RegWindowTest, KeepsFilteredItemsAndRefreshRateInTheUserFile) {
  CRegisterWindow* pWin = AddWindow();
  EXPECT_EQ(QList<int>({12, 13}), pWin->GetUserSettings().mid(pWin->GetUserSettings().size() - 2));
  EXPECT_EQ(12, pWin->GetUserSetting(QStringLiteral("FilteredItems")));
  EXPECT_EQ("RefreshRate", pWin->GetUserSettingName(13).toStdString());
  const struct {
    const char* sValue; // "FilteredItems" read
    const char* sWant;  // written back
  } aCase[] = {
      {"[;Peripherals.P;;CPU.Core;]", "[Peripherals.P;CPU.Core]"},
      {"[]", "[]"},
      {"Peripherals.P", "[Peripherals.P]"},
  };
  for (const auto& c : aCase) {
    EXPECT_TRUE(pWin->SetUserSetting(QStringLiteral("FilteredItems"), QLatin1String(c.sValue)));
    EXPECT_EQ(c.sWant, pWin->GetUserSettingValueStr(12).toStdString()) << c.sValue;
  }
  const struct {
    const char* sValue; // "RefreshRate" read
    int Want;           // rate selected
  } aRate[] = {{"5", 5}, {"x", 0}, {"2", 2}, {"", 0}};
  for (const auto& c : aRate) {
    EXPECT_TRUE(pWin->SetUserSetting(QStringLiteral("RefreshRate"), QLatin1String(c.sValue)));
    EXPECT_EQ(c.Want, pWin->GetRefreshRate()) << c.sValue;
    EXPECT_EQ(QString::number(c.Want), pWin->GetUserSettingValueStr(13));
  }
  // Outside input: at most 1000 keys of at most 1024 characters.
  QStringList Keys;
  for (int i = 0; i < 1001; i++)
    Keys.append(QStringLiteral("K%1").arg(i));
  Keys.insert(1, QString(1025, QLatin1Char('x')));
  pWin->SetFilteredItemsStr(QLatin1Char('[') + Keys.join(';') + QLatin1Char(']'));
  const QStringList Kept = pWin->GetRegisterProxy()->GetItems();
  ASSERT_EQ(1000, Kept.size());
  EXPECT_EQ("K0", Kept.first().toStdString());
  EXPECT_EQ("K999", Kept.last().toStdString());
  EXPECT_FALSE(pWin->IsUserSettingSaveDisabled(12));
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, 0x20);
  EXPECT_TRUE(pWin->IsUserSettingSaveDisabled(12));
  EXPECT_FALSE(pWin->IsUserSettingSaveDisabled(13));
}

TEST_F(RegWindowTest, NamesItselfAfterItsTopLevelRowsAndMatchesTheNewestWindow) {
  CRegisterWindow* pWin = AddWindow();
  EXPECT_EQ("Registers 1 (CPU, Peripherals)", pWin->GetDisplayName().toStdString());
  pWin->SetFilteredItemsStr(QStringLiteral("[CPU]"));
  EXPECT_EQ("Registers 1 (Peripherals)", pWin->GetDisplayName().toStdString());
  pWin->SetFilteredItemsStr(QStringLiteral("[CPU;Peripherals]"));
  EXPECT_EQ("Registers 1", pWin->GetDisplayName().toStdString());
  // The title names no frame without a target.
  pWin->SetFilteredItemsStr(QStringLiteral("[]"));
  pWin->UpdateTitle();
  EXPECT_EQ("Registers 1 (CPU, Peripherals)", pWin->GetDock()->windowTitle().toStdString());
  AddWindow(false);
  CRegisterWindow* pThird = AddWindow(false);
  EXPECT_EQ(3, CRegisterWindow::GetNumInstances());
  EXPECT_FALSE(pWin->IsMatched(QStringLiteral("Registers")));
  EXPECT_TRUE(pThird->IsMatched(QStringLiteral("Registers")));
  EXPECT_TRUE(pWin->IsMatched(QStringLiteral("Registers 1")));
  const struct {
    const char* sLine; // user-file line
    bool Want;         // opens a register window
  } aLine[] = {
      {"OpenWindow=\"Registers 2\", DockArea=LEFT", true},
      {"OpenWindow=\"Registers\"", true},
      {"OpenWindow=\"Local Data\"", false},
      {"openwindow=\"Registers 2\"", false},
      {"OpenWindow=Registers 2", false},
  };
  for (const auto& c : aLine)
    EXPECT_EQ(c.Want, CRegisterWindow::IsRegisterWindowConfigLine(QLatin1String(c.sLine)))
        << c.sLine;
}

// Without a probe that reads memory in the background column 1 stays hidden, even when the
// user wants it; the wish is kept.
TEST_F(RegWindowTest, HidesTheAutoColumnWithoutBackgroundAccess) {
  CRegisterWindow* pWin = AddWindow();
  pWin->SetColumnVisible(1, true, false);
  EXPECT_TRUE(pWin->IsAutoColumnWanted());
  pWin->UpdateAutoColumn();
  EXPECT_TRUE(pWin->GetTreeView()->isColumnHidden(1));
  EXPECT_TRUE(pWin->IsAutoColumnWanted());
}

// After a frame's evaluation in the current context only the CPU groups whose probe indices
// are exactly the evaluated registers' turn up to date, with their expanded rows.
TEST_F(RegWindowTest, MarksTheGroupsOfTheEvaluatedRegisters) {
  CRegistersDataModel* pRegs = AddWindow()->GetRegistersModel();
  QList<QModelIndex> Rows;
  for (const char* s : {"CPU", "CPU.Core", "CPU.Core.R4", "CPU.Special", "Peripherals"}) {
    Rows.append(pRegs->FindItemIndex(QLatin1String(s), 1));
    pRegs->setData(Rows.last(), 1, ROLE_EXPANDED);
  }
  auto States = [&] {
    QString Text;
    for (const QModelIndex& i : Rows)
      Text += QString::number(i.data(ROLE_UPDATE_STATE).toInt());
    return Text.toStdString();
  };
  const QVector<I32> aCore = {4, 5, 4, 5, 13, 6, 6, 7, 8, 9, 10};
  const struct {
    U32 Cnt;           // registers evaluated
    QVector<I32> aMap; // core register -> probe index
    const char* sWant; // states of the rows
  } aCase[] = {
      {9, aCore, "01100"},  {8, aCore, "00000"},
      {10, aCore, "00000"}, {9, {5, 4, 4, 5, 13, 6, 6, 7, 8}, "00000"},
      {0, aCore, "00000"},
  };
  for (const auto& c : aCase) {
    pRegs->InvalidateUpdateStates();
    pRegs->MarkRegsUpdated(Rows, c.Cnt, c.aMap);
    EXPECT_EQ(c.sWant, States()) << c.Cnt;
  }
}

// The context menu: nothing in an empty window; otherwise the rate submenu with the current
// rate checked, whose entries select the rate by position, and the window's own actions.
TEST_F(RegWindowTest, OffersTheRefreshRatesInItsContextMenu) {
  CRegisterWindow* pEmpty = AddWindow(false);
  QMenu None;
  pEmpty->BuildContextMenu(&None);
  EXPECT_TRUE(None.isEmpty());
  CRegisterWindow* pWin = AddWindow();
  pWin->SetRefreshRate(2);
  QMenu Menu;
  pWin->BuildContextMenu(&Menu);
  QMenu* pRates = nullptr;
  QStringList Texts;
  for (QAction* pAction : Menu.actions()) {
    if (!pAction->isSeparator()) Texts.append(pAction->text());
    if (pAction->menu() != nullptr && pAction->text() == "Re&fresh Rate") pRates = pAction->menu();
  }
  ASSERT_NE(nullptr, pRates) << RegJoin(Texts);
  for (const char* s : {"&Add SVD File...", "&Display Registers..."})
    EXPECT_TRUE(Texts.contains(QLatin1String(s))) << s << "\n" << RegJoin(Texts);
  QStringList Rates;
  for (QAction* pAction : pRates->actions())
    Rates.append(pAction->text() + (pAction->isChecked() ? "*" : ""));
  EXPECT_EQ("| Off| 1 Hz| 2 Hz*| 5 Hz", ("|" + Rates.join('|')).toStdString());
  pRates->actions()[3]->trigger();
  EXPECT_EQ(5, pWin->GetRefreshRate());
  pRates->actions()[0]->trigger();
  EXPECT_EQ(0, pWin->GetRefreshRate());
}

// The services by name: ranges in tree order and unmerged, the data location of a register or
// of the first merged block, names found in any case, a register narrower than a byte.
TEST_F(RegWindowTest, GivesRangesAndDataLocationsByName) {
  QTemporaryDir Dir;
  const QString Narrow = RegWriteNarrowSvd(Dir.path());
  CRegisterWindow* pWin = AddWindow(false);
  pWin->GetRegistersModel()->Init(
      {RegFixture("cpu_values.xml"), RegFixture("svd_values.svd"), Narrow});
  auto Ranges = [&](const char* sName) {
    QStringList Texts;
    for (const CAddrRange& r : pWin->GetRegisterMemRanges(QLatin1String(sName)))
      Texts.append(QStringLiteral("%1+%2").arg(r.Start, 0, 16).arg(r.Size));
    return Texts.join(' ').toStdString();
  };
  auto Location = [&](const char* sName) {
    const ELF_SYM_LOC Loc = pWin->GetRegisterDataLocation(QLatin1String(sName));
    if (Loc.NumPieces == 0) return std::string("none");
    const ELF_LOC_PIECE& p = Loc.aPieces[0];
    return QStringLiteral("%1:%2:%3+%4")
        .arg(p.Kind)
        .arg(p.Reg)
        .arg(p.Addr, 0, 16)
        .arg(p.Size)
        .toStdString();
  };
  const struct {
    const char* sName;     // name asked
    const char* sRanges;   // GetRegisterMemRanges: start+size
    const char* sLocation; // GetRegisterDataLocation: kind:reg:addr+size
  } aCase[] = {
      {"Peripherals.P", "4000+4 4004+4 4008+4 400c+4 4010+4 4014+4 4018+4 401c+4 4024+4 4020+4",
       "2:0:4000+40"},
      {"peripherals.p.next", "4018+4", "2:0:4018+4"},
      {"Peripherals.Q", "8000+0 8008+4", "2:0:8000+0"},
      {"cpu.core.r4", "", "4:4:0+4"},
      {"CPU.Special.CTRL", "", "none"},
      {"NOSUCH", "", "none"},
      {"ZZZ", "", "none"},
  };
  for (const auto& c : aCase) {
    EXPECT_EQ(c.sRanges, Ranges(c.sName)) << c.sName;
    EXPECT_EQ(c.sLocation, Location(c.sName)) << c.sName;
  }
  // By register id, the index of the CPU registers: R4 is core register 4; without a target
  // its value goes to the register cache.
  REGCACHE_Init(64);
  EXPECT_TRUE(pWin->WriteRegisterValue(4, 0x55));
  U64 Value = 0;
  EXPECT_TRUE(pWin->ReadRegisterValue(4, &Value));
  EXPECT_EQ(0x55u, Value);
  EXPECT_FALSE(pWin->ReadRegisterValue(0x4018, &Value)); // memory-mapped: not in the index
  EXPECT_FALSE(pWin->WriteRegisterValue(0x123456, 1));
  REGCACHE_Exit();
  EXPECT_EQ(QStringList({"R4"}), pWin->GetRegisterNames(4));
  EXPECT_TRUE(pWin->HasCpuRegisters());
  // The tool tip compares names with case.
  EXPECT_TRUE(pWin->ShowRegisterToolTip(QStringLiteral("NEXT"), 100000));
  EXPECT_TRUE(CToolTip::GetInstance()->GetKeys().contains(QStringLiteral("Address")));
  EXPECT_FALSE(pWin->ShowRegisterToolTip(QStringLiteral("next"), 100000));
  CToolTip::GetInstance()->Clear();
  CRegisterWindow* pSvdOnly = AddWindow(false);
  pSvdOnly->GetRegistersModel()->Init({RegFixture("svd_values.svd")});
  EXPECT_FALSE(pSvdOnly->HasCpuRegisters());
}

// The display name a description file gives ahead of its groups within its first 1000 bytes.
TEST_F(RegWindowTest, ReadsTheDisplayNameOfADescriptionFile) {
  QTemporaryDir Dir;
  const QByteArray Pad(1000, ' ');
  const struct {
    const char* sFile; // file name
    QByteArray Text;   // contents
    const char* sWant; // display name
  } aCase[] = {
      {"a.xml", "<cpu><DISPLAYNAME>My Core</DISPLAYNAME><groups>", "My Core"},
      {"b.svd", "<cpu><displayName>M</displayName><Groups></Groups>", "M"},
      {"c.xml", "<cpu><groups><displayName>Late</displayName>", ""},
      {"d.xml", "<cpu><displayName></displayName><groups>", ""},
      {"e.xml", "<cpu>" + Pad + "<displayName>Far</displayName><groups>", ""},
      {"f.xml", "<cpu><displayName>Near</displayName>" + Pad + "<groups>", ""},
      {"g.txt", "<cpu><displayName>Txt</displayName><groups>", ""},
  };
  for (const auto& c : aCase) {
    const QString Path = Dir.filePath(QLatin1String(c.sFile));
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(c.Text);
    File.close();
    EXPECT_EQ(c.sWant, CRegisterWindow::GetDescriptionFileDisplayName(Path).toStdString())
        << c.sFile;
  }
  EXPECT_EQ("",
            CRegisterWindow::GetDescriptionFileDisplayName(Dir.filePath("none.xml")).toStdString());
}

} // namespace

// Expanding a register marks its field rows unchanged, so that they are not shown as changed
// when first seen.
TEST_F(RegWindowTest, ExpandingARegisterMarksItsFieldsUnchanged) {
  CRegisterWindow* pWin = AddWindow();
  CRegistersDataModel* pRegs = pWin->GetRegistersModel();
  const QModelIndex Reg = pRegs->FindItemIndex(QStringLiteral("Peripherals.P.PLAIN"), 1);
  const QModelIndex Field = pRegs->FindItemIndex(QStringLiteral("Peripherals.P.PLAIN.F"), 1);
  ASSERT_TRUE(Field.isValid());
  pRegs->setData(Field, 1, ROLE_CHANGE_AGE);
  for (QModelIndex p = Reg; p.isValid(); p = p.parent())
    pWin->GetTreeView()->expand(pWin->MapToView(p));
  EXPECT_EQ(4, Field.data(ROLE_CHANGE_AGE).toInt());
}
