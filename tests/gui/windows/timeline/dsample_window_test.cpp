// The data sampling window on the simulated board (rtos_m3_O1.elf on SIM-M3-256K), through
// the real window with both models under the fatal model tester: expressions by Window.Add,
// DataGraph.Add and a text drop, their types against gdb's ptype on QEMU, the frequency combo
// box and Edit.SysVar, the capture from main to test_done against the simulator's memory, the
// sample table and its export, the clear question, the status text, Tab and the add row's menu.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/const.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/CTreeView.h"
#include "gui/framework/CDataSampler.h"
#include "gui/windows/timeline/CDataSamplingModel.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "gui/framework/dsample.h"
#include "gui/framework/viewstreams.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "tests/device/stream_fixture.h"
#include "tests/gui/windows/timeline/dsample_gdb.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tools/exprctl/exprtarget.h"

namespace {

const char* kFirmware = "rtos_m3_O1.elf";
const int kWindowAdd = ACTION_ID("Window.Add");
const int kWindowRemove = ACTION_ID("Window.Remove");
const int kDataGraphAdd = ACTION_ID("DataGraph.Add");

CDataSamplingWindow* _pWindow = nullptr;
std::vector<std::pair<I32, I64>> _aSaved;  // the project's recorded settings
std::vector<std::pair<I32, I64>> _aEdited; // Edit.SysVar as it ran

I32 _Save(I32 Id, I64 Value) {
  _aSaved.push_back({Id, Value});
  return 0;
}
void _Edited(I32 Id, I64 Value) {
  _aEdited.push_back({Id, Value});
  if (_pWindow != nullptr) _pWindow->OnSysVarChanged(Id, Value);
}

class DataSamplingWindowTest : public StreamTest {
protected:
  std::unique_ptr<CDataSamplingWindow> pWindow;
  std::unique_ptr<QAbstractItemModelTester> pSetupTester, pSamplesTester;
  std::unique_ptr<CPromptAnswerer> pPrompt;
  I64 SavedSpeed = 0, SavedStartup = 0;

  static void SetUpTestSuite() {
    TEST_App("dsample_window_test");
    ACTION_InitTable();
    MSG_InitCatalogue();
    // The main window's answers to Window.Add, Window.Remove and Edit.SysVar.
    static QWidget Host;
    const struct {
      const char* sName;
      std::function<void()> Run;
    } aRows[] = {
        {"actionWindowAdd",
         [] {
           if (_pWindow) _pWindow->AddItem(ACTION_GetArgs(kWindowAdd).value(1));
         }},
        {"actionWindowRemove",
         [] {
           if (_pWindow) _pWindow->RemoveItem(ACTION_GetArgs(kWindowRemove).value(1));
         }},
        {"actionEditSysVar", [] { ACTION_EditSysVar(); }},
    };
    for (const auto& Row : aRows) {
      QAction* pAction = new QAction(&Host);
      pAction->setObjectName(Row.sName);
      Host.addAction(pAction);
      QObject::connect(pAction, &QAction::triggered, &Host, Row.Run);
    }
    ACTION_LinkWidgetActions(&Host);
  }
  void SetUp() override {
    StreamTest::SetUp();
    SavedSpeed = SYSVAR_GetInt(VAR_HSS_SPEED);
    SavedStartup = SYSVAR_GetInt(VAR_STARTUP_COMPLETE);
    SYSVAR_SetInt(VAR_HSS_SPEED, 0);
    SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 0);
    _aSaved.clear();
    _aEdited.clear();
    CDataSamplingWindow::s_pfSaveSysVar = &_Save;
    ACTION_SetSysVarEditedFuncs(&_Edited, nullptr);
    DSAMPLE_SetDataLimit(16000);
    pPrompt = std::make_unique<CPromptAnswerer>();
  }
  void TearDown() override {
    pSamplesTester.reset();
    pSetupTester.reset();
    _pWindow = nullptr;
    pWindow.reset();
    EXPECT_EQ(pPrompt->Unexpected(), 0);
    pPrompt.reset();
    ACTION_SetSysVarEditedFuncs(nullptr, nullptr);
    CDataSamplingWindow::s_pfSaveSysVar = nullptr;
    DSAMPLE_Clear();
    DSAMPLE_ResetBuffer();
    SYSVAR_SetInt(VAR_HSS_SPEED, SavedSpeed);
    SYSVAR_SetInt(VAR_STARTUP_COMPLETE, SavedStartup);
    ELF_Close();
    StreamTest::TearDown();
  }
  void MakeWindow() {
    pWindow = std::make_unique<CDataSamplingWindow>();
    _pWindow = pWindow.get();
    pWindow->OnGuiInitComplete();
    pWindow->resize(630, 388);
    pWindow->show();
    pSetupTester = std::make_unique<QAbstractItemModelTester>(
        pWindow->GetSetupModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    pSamplesTester = std::make_unique<QAbstractItemModelTester>(
        pWindow->GetSampleModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  TEST_ELF OpenBoard() {
    const QString ElfPath = QString::fromStdString(TEST_FirmwarePath(kFirmware));
    QString Why;
    EXPECT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), ElfPath, &Why))
        << Why.toStdString();
    return StartProgram(kFirmware);
  }
  // The Setup view's rows (without the add row): "TEXT|TYPE".
  QStringList Rows() const {
    QStringList a;
    CDataSamplingSetupModel* p = pWindow->GetSetupModel();
    for (int r = 0; r < p->Expressions.size(); r++) {
      a << p->data(p->index(r, DSSCOL_EXPRESSION), Qt::DisplayRole).toString() + "|" +
               p->data(p->index(r, DSSCOL_TYPE), Qt::DisplayRole).toString();
    }
    return a;
  }
  void Drop(const QString& Text) {
    QWidget* pViewport = pWindow->GetTreeView()->viewport();
    QMimeData Mime;
    Mime.setText(Text);
    // Without a drag under way the application routes a drop to no widget, so the event
    // goes to the filter that the view's viewport has installed.
    QDropEvent Event(QPointF(10, 10), Qt::CopyAction, &Mime, Qt::LeftButton, Qt::NoModifier);
    pWindow->eventFilter(pViewport, &Event);
  }
  void Choose(const QString& Text) {
    QComboBox* pBox = pWindow->GetSamplingFreqComboBox();
    pBox->setCurrentIndex(pBox->findText(Text));
    ASSERT_EQ(pBox->currentText(), Text);
  }
};

TEST_F(DataSamplingWindowTest, ExpressionsFrequencyAndCaptureToTestDone) {
  const TEST_ELF Elf = OpenBoard();
  MakeWindow();
  QSignalSpy Content(pWindow.get(), &CWindow::ContentChanged);

  // Each way in gives one row.
  ACTION_Execute(kWindowAdd, QStringLiteral("Data Sampling"), QStringLiteral("rtos_ticks"));
  ACTION_Execute(kDataGraphAdd, QStringLiteral("counter_a"));
  Drop(QStringLiteral("idle_count"));
  Drop(QString()); // an empty text is ignored
  ASSERT_EQ(pWindow->GetExpressions(), (QStringList{"rtos_ticks", "counter_a", "idle_count"}));
  EXPECT_EQ(Content.count(), 3);
  const QStringList Got = Rows();
  const QMap<QString, QString> Gdb = DSAMPLE_TEST_GdbTypes(
      QStringLiteral(QEMU_REFERENCE_SCRIPT), QString::fromStdString(TEST_FirmwarePath(kFirmware)),
      pWindow->GetExpressions());
  for (int r = 0; r < Got.size() && !Gdb.isEmpty(); r++) {
    const QString Name = pWindow->GetExpressionText(r);
    EXPECT_EQ(Got[r], Name + "|" + Gdb.value(Name)) << "against gdb's ptype";
  }
  EXPECT_TRUE(pWindow->GetSymbol(0).IsValid());
  // No sample yet: the bounds say so, not the start values of the statistics.
  const QAbstractItemModel* pShown = pWindow->GetTreeView()->model();
  for (int r = 0; r < 3; r++) {
    for (int c : {DSSCOL_MIN, DSSCOL_MAX, DSSCOL_MIN_CHANGE, DSSCOL_MAX_CHANGE})
      EXPECT_EQ(pShown->index(r, c).data().toString(), "N/A") << r << " " << c;
  }

  // An unsamplable text and a listed one change nothing.
  Content.clear();
  ACTION_Execute(kWindowAdd, QStringLiteral("Data Sampling"), QStringLiteral("counter_a"));
  ACTION_Execute(kWindowAdd, QStringLiteral("Data Sampling"), QStringLiteral("no_such_name"));
  EXPECT_EQ(pWindow->GetExpressions().size(), 3);
  EXPECT_EQ(Content.count(), 0);

  // "10 kHz" records the setting and runs Edit.SysVar; the current item does nothing.
  Choose(QStringLiteral("10 kHz"));
  EXPECT_EQ(_aSaved, (std::vector<std::pair<I32, I64>>{{VAR_HSS_SPEED, 10000}}));
  EXPECT_EQ(_aEdited, _aSaved);
  EXPECT_EQ(SYSVAR_GetInt(VAR_HSS_SPEED), 10000);
  pWindow->OnComboBoxSamplFreqIdxChanged(pWindow->GetSamplingFreqComboBox()->currentIndex());
  EXPECT_EQ(_aEdited.size(), 1u);
  EXPECT_EQ(pWindow->GetRefreshRate(), 10000);

  // Start-up complete starts the capture; it runs to test_done and the read loop ends.
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
  size_t Pos = aRecCalls.size();
  CViewStreams::GetInstance()->OnStartupComplete(0); // as the main window broadcasts it
  ASSERT_TRUE(WaitForJob(JT_START_HSS, Pos));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->IsUpdating(); }, 20000));
  ASSERT_TRUE(TEST_RunAndWait());
  ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), TEST_Sym(Elf, "test_done"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pWindow->IsUpdating(); }, 30000));
  pWindow->Repaint();

  const U64 n = DSAMPLE_GetCount();
  ASSERT_GT(n, 100u);
  CTableWidget* pTable = pWindow->GetTable();
  EXPECT_EQ(pTable->RowCount(), (I64)n);
  EXPECT_EQ(pWindow->GetSampleModel()->rowCount(), (int)n);
  U32 Ticks = 0, Counter = 0;
  U8 Status = 0;
  Locked([&] { return YELKINARM_ReadMemU32(TEST_Sym(Elf, "rtos_ticks"), 1, &Ticks, &Status); });
  Locked([&] { return YELKINARM_ReadMemU32(TEST_Sym(Elf, "counter_a"), 1, &Counter, &Status); });
  EXPECT_EQ(Ticks, 30u) << "the simulator's memory at test_done";
  const double Last = DSAMPLE_GetValue(0, n - 1);
  EXPECT_TRUE(Last == Ticks || Last == Ticks - 1) << Last;
  EXPECT_LE(DSAMPLE_GetValue(1, n - 1), (double)Counter);

  // The export: the header and one line per sample with the ring's values.
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("data.csv"));
  ASSERT_TRUE(pTable->ExportCSV(Path));
  const QStringList Lines = QString::fromUtf8(YFile::ReadData(Path, 0)).split('\n');
  ASSERT_GE(Lines.size(), (int)n + 1);
  EXPECT_EQ(Lines[0], QStringLiteral("Index,Time,rtos_ticks,counter_a,idle_count"));
  for (U64 k = 0; k < n; k += 97) {
    const QStringList f = Lines[(int)k + 1].split(',');
    ASSERT_EQ(f.size(), 5) << k;
    EXPECT_EQ(f[1], DSAMPLE_FormatTimeCsv(k)) << k;
    EXPECT_EQ(f[2].toDouble(), DSAMPLE_GetValue(0, k)) << k;
  }

  // A selected sample row gives its time.
  QSignalSpy Times(pWindow.get(), &CWindow::TimeSelected);
  pTable->SelectRow(5, true);
  ASSERT_EQ(Times.count(), 1);
  EXPECT_EQ(Times[0][0].toLongLong(),
            DSAMPLE_GetTimeOffset() + CDataSamplingSetupModel::GetSampleTime(5));
  EXPECT_TRUE(pWindow->GetStatusText().startsWith(QStringLiteral("Data Sampling: ") +
                                                  QString::number(n).left(1)));

  // With samples, the clear question: no leaves rows and samples, yes empties the samples.
  pPrompt->Push(PROMPT_Click(QMessageBox::No));
  ACTION_Execute(kDataGraphAdd, QStringLiteral("counter_b"));
  EXPECT_EQ(pPrompt->Last().Title.trimmed(), QStringLiteral("Edit Data Sampling"));
  EXPECT_EQ(pWindow->GetExpressions().size(), 3);
  EXPECT_EQ(DSAMPLE_GetCount(), n);
  pPrompt->Push(PROMPT_Click(QMessageBox::Yes));
  ACTION_Execute(kDataGraphAdd, QStringLiteral("counter_b"));
  ASSERT_EQ(pWindow->GetExpressions().size(), 4);
  EXPECT_EQ(DSAMPLE_GetCount(), 0u);
  EXPECT_EQ(pWindow->GetSampleModel()->rowCount(), 0);
  EXPECT_EQ(pTable->GetTable()->columnCount(), pWindow->GetSampleModel()->columnCount())
      << "the table follows the new column while the ring was already empty";
  pWindow->RemoveExpression(QStringLiteral("idle_count"));
  EXPECT_EQ(pTable->GetTable()->columnCount(), pWindow->GetSampleModel()->columnCount());

  // Edit.SysVar to 20 from a script restarts the capture, the combo box stays.
  Pos = aRecCalls.size();
  ACTION_ExecEditSysVar(VAR_HSS_SPEED, 20, false);
  EXPECT_EQ(pWindow->GetSamplingFreqComboBox()->currentText(), QStringLiteral("10 kHz"));
  ASSERT_TRUE(WaitForJob(JT_START_HSS, Pos));

  Pos = aRecCalls.size();
  pWindow->StopSampling();
  ASSERT_TRUE(WaitForJob(JT_STOP_HSS, Pos));
}

// Without a target: the empty status, Tab's cycle, the add row's menu, "max" and Remove All.
TEST_F(DataSamplingWindowTest, StatusTabsMenusAndFrequencyWithoutSamples) {
  MakeWindow();
  EXPECT_EQ(pWindow->GetStatusText(),
            QStringLiteral("Data Sampling: 0 samples (0ms). Max delta: 0 us @ 0 us"));
  EXPECT_EQ(pWindow->GetName(), QStringLiteral("Data Sampling"));
  EXPECT_EQ(pWindow->GetSamplingFreqComboBox()->count(), 9);
  EXPECT_EQ(pWindow->objectName(), QStringLiteral("DataSamplingWindow"));
  EXPECT_EQ(pWindow->GetTable()->objectName(), QStringLiteral("Data Sampling Table"));

  // Tab: Setup view -> sample table -> combo box -> Setup view.
  QApplication::setActiveWindow(pWindow.get());
  QWidget* pViewport = pWindow->GetTreeView()->viewport();
  pViewport->setFocus();
  QTest::keyClick(pWindow->GetTreeView(), Qt::Key_Tab);
  EXPECT_EQ(pWindow->GetTabWidget()->currentIndex(), 1);
  EXPECT_EQ(pWindow->GetStackedWidget()->currentIndex(), 1);
  const auto InTable = [&] {
    QWidget* p = QApplication::focusWidget();
    return p == pWindow->GetTable() || pWindow->GetTable()->isAncestorOf(p);
  };
  EXPECT_TRUE(InTable());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), pWindow->GetSamplingFreqComboBox());
  QTest::keyClick(pWindow->GetSamplingFreqComboBox(), Qt::Key_Tab);
  EXPECT_EQ(pWindow->GetTabWidget()->currentIndex(), 0);
  EXPECT_TRUE(QApplication::focusWidget() == pViewport ||
              QApplication::focusWidget() == pWindow->GetTreeView());
  // With the tool bar hidden the combo box is left out: the table leads back to the Setup view.
  pWindow->findChild<QAction*>(QStringLiteral("actionWinShowToolbar"))->trigger();
  ASSERT_FALSE(pWindow->GetSamplingFreqComboBox()->isVisible());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(InTable());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(pWindow->GetTabWidget()->currentIndex(), 0);
  EXPECT_TRUE(QApplication::focusWidget() == pViewport ||
              QApplication::focusWidget() == pWindow->GetTreeView());
  pWindow->findChild<QAction*>(QStringLiteral("actionWinShowToolbar"))->trigger();

  // The add row offers "&Remove", which removes nothing.
  CTreeView* pView = pWindow->GetTreeView();
  const QModelIndex AddRow = pView->model()->index(0, 0);
  ASSERT_TRUE(AddRow.isValid());
  pView->setCurrentIndex(AddRow);
  QMenu* pMenu = pWindow->BuildContextMenu(pView->visualRect(AddRow).center());
  if (pMenu != nullptr) {
    EXPECT_TRUE(pMenu->actions().contains(pWindow->GetRemoveAction()));
    delete pMenu;
  }
  QSignalSpy Content(pWindow.get(), &CWindow::ContentChanged);
  pWindow->OnActionRemoveTriggered();
  EXPECT_EQ(Content.count(), 0);

  // "max" is 1000000 Hz through Edit.SysVar; the value text without an item keeps the box.
  Choose(QStringLiteral("max"));
  EXPECT_EQ(_aSaved, (std::vector<std::pair<I32, I64>>{{VAR_HSS_SPEED, 1000000}}));
  EXPECT_EQ(SYSVAR_GetInt(VAR_HSS_SPEED), 1000000);
  EXPECT_EQ(DSAMPLE_GetIntervalUs(1000000), 1);
}

// The per-user file's lines through a real file, written by the window and read back.
TEST_F(DataSamplingWindowTest, UserFileLinesRoundTrip) {
  QString Why;
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH),
                              QString::fromStdString(TEST_FirmwarePath(kFirmware)), &Why))
      << Why.toStdString();
  MakeWindow();
  const I64 SavedFlags = SYSVAR_GetInt(PREF_SESSION_SAVE_FLAGS);
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, 0);
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("user.txt"));
  const auto Written = [&] {
    const QString Text = pWindow->GetUserConfigStr(CUserFile(Path));
    EXPECT_TRUE(CUserFile::Write(Path, Text.split('\n')));
    return CUserFile(Path).GetLines(QStringLiteral("GraphedExpression"));
  };

  // rtos_ticks in the default format, idle_count in hexadecimal, counter_a in decimal with
  // memory zone RAM and the third palette colour.
  pWindow->AddExpressions({"rtos_ticks", "idle_count", "counter_a"}, false);
  CDataSamplingSetupModel* pModel = pWindow->GetSetupModel();
  pModel->setData(pModel->index(1, 0), DISPLAY_FORMAT_HEX, ROLE_DISPLAY_FORMAT);
  pModel->setData(pModel->index(2, 0), DISPLAY_FORMAT_DEC, ROLE_DISPLAY_FORMAT);
  pModel->setData(pModel->index(2, 0), QStringLiteral("RAM"), ROLE_MEMORY_ZONE);
  pModel->Colors = {QColor(Qt::transparent), QColor(0x12, 0x34, 0x56)};
  const QStringList Lines = Written();
  EXPECT_EQ(Lines, (QStringList{
                       "GraphedExpression=\"rtos_ticks\", Color=#e56a6f",
                       "GraphedExpression=\"idle_count\", DisplayFormat=DISPLAY_FORMAT_HEX, "
                       "Color=#123456",
                       "GraphedExpression=\"counter_a\", DisplayFormat=DISPLAY_FORMAT_DEC, "
                       "MemoryZone=\"RAM\", Color=#769dda",
                   }));

  // Read back into an empty window: the same rows, formats, zones and colours.
  pWindow->Clear();
  pWindow->ConfigureUser(CUserFile(Path));
  EXPECT_EQ(pWindow->GetExpressions(), (QStringList{"rtos_ticks", "idle_count", "counter_a"}));
  EXPECT_EQ(pModel->GetDisplayFormat(0), 0);
  EXPECT_EQ(pModel->GetDisplayFormat(1), DISPLAY_FORMAT_HEX);
  EXPECT_EQ(pModel->GetDisplayFormat(2), DISPLAY_FORMAT_DEC);
  EXPECT_EQ(pModel->index(2, 0).data(ROLE_MEMORY_ZONE).toString(), QStringLiteral("RAM"));
  EXPECT_EQ(Written(), Lines);

  // Edge cases of reading, one file each.
  struct CASE {
    const char* sLine;
    const char* sExpect; // "TEXT|FORMAT|ZONE" of the last row, after the three above
    int Rows;
  };
  const CASE aCases[] = {
      {"GraphedExpression=\"counter_b\", DisplayFormat=16", "counter_b|16|", 4},
      {"GraphedExpression=\"counter_b\", DisplayFormat=DISPLAY_FORMAT_HEX", "counter_b|16|", 4},
      {"GraphedExpression=\"counter_b\", DisplayFormat=nonsense, Color=#zz", "counter_b|0|", 4},
      // A listed expression takes only its unset format and zone.
      {"GraphedExpression=\"counter_a\", DisplayFormat=DISPLAY_FORMAT_HEX, "
       "MemoryZone=\"FLASH\"",
       "counter_a|10|RAM", 3},
      {"GraphedExpression=\"rtos_ticks\", DisplayFormat=2, MemoryZone=\"FLASH\"",
       "counter_a|10|RAM", 3},
      // An expression that cannot be sampled adds no row.
      {"GraphedExpression=\"no_such_name\", Color=#ffffff", "counter_a|10|RAM", 3},
  };
  for (const CASE& c : aCases) {
    pWindow->Clear();
    pWindow->ConfigureUser(CUserFile(Path));
    pWindow->ConfigureUser(CUserFile::FromText(Path, QString::fromUtf8(c.sLine)));
    ASSERT_EQ(pWindow->GetExpressions().size(), c.Rows) << c.sLine;
    const int r = c.Rows - 1;
    EXPECT_EQ(pWindow->GetExpressionText(r) + "|" + QString::number(pModel->GetDisplayFormat(r)) +
                  "|" + pModel->index(r, 0).data(ROLE_MEMORY_ZONE).toString(),
              QString::fromUtf8(c.sExpect))
        << c.sLine;
  }

  // Texts with "," and "=" inside quotes read back whole.
  const QList<GRAPHED_EXPR> Parsed = CDataSamplingWindow::_ParseGraphedExpressionLines(
      CUserFile::FromText(Path, "GraphedExpression=\"a[1,2] == b\", MemoryZone=\"X=Y\"\n"
                                "Other=1\nGraphedExpressionX=\"c\""));
  ASSERT_EQ(Parsed.size(), 1);
  EXPECT_EQ(Parsed[0].Expression, QStringLiteral("a[1,2] == b"));
  EXPECT_EQ(Parsed[0].MemoryZone, QStringLiteral("X=Y"));
  EXPECT_FALSE(Parsed[0].Color.isValid());

  // With the session-save flag 16 the file keeps its lines.
  pWindow->Clear();
  pWindow->ConfigureUser(CUserFile(Path));
  ASSERT_TRUE(CUserFile::Write(Path, Lines));
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, DISABLE_SAVE_EXPRESSIONS);
  pWindow->RemoveExpression(QStringLiteral("idle_count"));
  EXPECT_EQ(Written(), Lines);
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, 0);

  // The window's own settings: VisibleTab and UniformSampleSpacing.
  EXPECT_TRUE(pWindow->SetUserSetting(QStringLiteral("VisibleTab"), QStringLiteral("1")));
  EXPECT_EQ(pWindow->GetTabWidget()->currentIndex(), 1);
  EXPECT_EQ(pWindow->GetStackedWidget()->currentIndex(), 1);
  EXPECT_TRUE(
      pWindow->SetUserSetting(QStringLiteral("UniformSampleSpacing"), QStringLiteral("yes")));
  EXPECT_TRUE(pModel->GetUniformSampleSpacing());
  EXPECT_EQ(pWindow->GetUserSettingValueStr(USER_SETTING_VISIBLE_TAB), QStringLiteral("1"));
  EXPECT_TRUE(pWindow->GetUserSettings().contains(USER_SETTING_UNIFORM_SAMPLE_SPACING));
  EXPECT_EQ(pWindow->GetUserSetting(QStringLiteral("NoSuchKey")), -1);
  pWindow->SetUserSetting(QStringLiteral("UniformSampleSpacing"), QStringLiteral("0"));

  // The backup keeps the rows across a rebuild.
  pWindow->BackupState();
  pWindow->RestoreState(VSE_RESTORE_ALL);
  EXPECT_EQ(pWindow->GetExpressions(), (QStringList{"rtos_ticks", "counter_a"}));

  // The data limit resizes the ring and empties it.
  pWindow->SetPreference(PREF_DATA_SAMPLING_DATA_LIMIT, 32);
  EXPECT_EQ(DSAMPLE_GetCount(), 0u);
  const double Bytes = (double)(DSAMPLE_GetCapacity() * DSAMPLE_GetRing()->ItemSize);
  EXPECT_NEAR(Bytes, 32000.0, (double)DSAMPLE_GetRing()->ItemSize);
  EXPECT_TRUE(CDataSamplingWindow::GetDefaultExportFileName().startsWith("Tavio_DataSampling_"));
  EXPECT_TRUE(CDataSamplingWindow::GetDefaultExportFileName().endsWith(".csv"));
  SYSVAR_SetInt(PREF_SESSION_SAVE_FLAGS, SavedFlags);
}

} // namespace
