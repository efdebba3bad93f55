// The demonstration project as a new user first meets it, on the real main window with the
// simulated target: what the first F5 shows, where the docks first go, what a restart with the
// same per-user file brings back, and which of the source window's actions its menus offer.
#include <gtest/gtest.h>
#include <functional>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/CMainWindow.h"
#include "app/startproject.h"
#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/probeif.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/symbols/CSymbolsWindow.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "tests/app/demo_install.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/onscreen_test_util.h"
#include "tests/support/test_screenshot.h"

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

const int WAIT_MS = 30000;

CMainWindow* _Main() {
  return TEST_MainWindow("app_mainwindow_firstuse_test");
}

CDevice* _Device() {
  return CDevice::GetInstance();
}

CSourceWindow* _Source() {
  return CSourceWindow::GetIfCreated();
}

// These tests click and read what a real X server shows; ctest runs them under Xvfb.
#define FIRSTUSE_SKIP_WITHOUT_X() ONSCREEN_SKIP_WITHOUT_X(_Main())

// The main window shown, as the program entry leaves it; the simulated board unthrottled.
bool _ShowMain() {
  return ONSCREEN_ShowMain(_Main());
}

// The demonstration project opened as the program entry opens it.
bool _OpenDemo(const CDemoInstallDir& Install) {
  return ONSCREEN_OpenDemo(_Main(), Install);
}

// F5 from the main window: the session starts and halts at main.
bool _F5ToMain() {
  return ONSCREEN_F5ToMain(_Main());
}

bool _Stop() {
  return ONSCREEN_Stop();
}

// The file names of the source window's tabs, in tab order.
QStringList _TabNames() {
  QStringList Names;
  for (const CSrcFile& File : _Source()->GetOpenDocs())
    Names << File.FileName;
  return Names;
}

} // namespace

// The first F5 of the demonstration project resets the board, which halts in the start-up code,
// and runs on to main: only the stop at main shows its source. No tab opens for the start-up
// file on the way, and demo.c is the current tab with the PC's line.
TEST(FirstUseOnScreen, FirstF5OpensOnlyTheSourceOfMain) {
  FIRSTUSE_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  QSignalSpy Opened(_Source(), &CSourceWindow::DocumentOpened);
  ASSERT_TRUE(_F5ToMain());
  ASSERT_TRUE(
      QTest::qWaitFor([] { return _Source()->GetPc() == _Device()->GetCurrentPC(); }, WAIT_MS));
  QCoreApplication::processEvents();
  EXPECT_EQ(_TabNames(), QStringList{"demo.c"});
  for (const QList<QVariant>& Args : Opened)
    EXPECT_FALSE(Args.at(0).toString().endsWith("sim_startup.c"))
        << Args.at(0).toString().toStdString();
  EXPECT_EQ(_Source()->GetActiveFileNo(), _Source()->GetFileNo(Install.Demo("demo.c")));
  EXPECT_EQ(_Source()->GetPcLoc().FileNo, _Source()->GetActiveFileNo());
  EXPECT_FALSE(TEST_SaveScreenshot(_Main()->grab().toImage(), "FirstUse_FirstF5").isEmpty());
  // Debug > Reset in the same mode: the board halts in the start-up code again and runs on.
  QSignalSpy AtSymbol(_Main(), &CMainWindow::RunToSymbolDone);
  QAction* pReset = ACTION_GetQAction(ACTION_FindByCommandName("Debug.Reset"));
  ASSERT_NE(pReset, nullptr);
  pReset->trigger();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, WAIT_MS));
  ASSERT_TRUE(
      QTest::qWaitFor([] { return _Source()->GetPc() == _Device()->GetCurrentPC(); }, WAIT_MS));
  QCoreApplication::processEvents();
  EXPECT_EQ(_TabNames(), QStringList{"demo.c"});
  EXPECT_EQ(_Source()->GetPcLoc().FileNo, _Source()->GetActiveFileNo());
  EXPECT_TRUE(_Stop());
  _Source()->CloseAll();
  CProject::GetInstance()->Close();
}

//
// A restart with the same per-user file: this process shows the Disassembly window and closes
// the project and the main window, as File > Exit does; a second run of this program, in the
// same folders, opens the project again, presses F5 and checks the restored dock without a
// click.
//

namespace {

// Set in the second run of the restart test.
const char _ENV_RESTART[] = "TAVIO_FIRSTUSE_RESTART_PROJECT";

// The rows of ink in an area of a widget's picture, on the colour of the area's bottom right
// corner.
int _InkRuns(QWidget* pWidget, const QRect& Area) {
  const QImage Shot = pWidget->grab().toImage();
  const qreal Dpr = Shot.devicePixelRatio();
  const QRect Pixels(Area.topLeft() * Dpr, Area.size() * Dpr);
  const QColor Background = Shot.pixelColor(Pixels.bottomRight() - QPoint(2, 2));
  return TEST_CountInkRuns(Shot, Pixels, Background);
}

} // namespace

TEST(FirstUseRestart, DisassemblyDockComesBackFilled) {
  if (qEnvironmentVariableIsSet(_ENV_RESTART)) GTEST_SKIP() << "the second run";
  FIRSTUSE_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  QAction* pShow = _Main()->findChild<QAction*>("actionWindowShowDisassembly");
  ASSERT_NE(pShow, nullptr);
  pShow->trigger();
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetIfCreated();
  ASSERT_NE(pDasm, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDasm->IsVisible(); }, WAIT_MS));
  const QString Project = Install.Demo("demo.ydebug");
  CProject::GetInstance()->Close();
  _Main()->close();
  AppSettings::Save();
  QProcess Child;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("TAVIO_TEST_KEEP_HOME", "1");
  Env.insert(_ENV_RESTART, Project);
  Child.setProcessEnvironment(Env);
  Child.setProcessChannelMode(QProcess::MergedChannels);
  Child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=FirstUseRestart.SecondRunShowsTheDisassembly"});
  ASSERT_TRUE(Child.waitForFinished(120000));
  const QString Output = QString::fromUtf8(Child.readAll());
  EXPECT_EQ(Child.exitCode(), 0) << Output.toStdString();
  EXPECT_TRUE(Output.contains("[  PASSED  ] 1 test")) << Output.toStdString();
  _Main()->show();
}

// F5 with the restored Disassembly dock: its rows are there, the PC's among them, and drawn,
// without a click into the window.
TEST(FirstUseRestart, SecondRunShowsTheDisassembly) {
  if (!qEnvironmentVariableIsSet(_ENV_RESTART)) GTEST_SKIP() << "run by the first run";
  const QString Project = qEnvironmentVariable(_ENV_RESTART);
  APP_SetInstallDir(QFileInfo(Project).absolutePath() + "/../..");
  ASSERT_TRUE(_ShowMain());
  CProject::GetInstance()->Open(Project);
  ASSERT_TRUE(TEST_WaitProjectLoaded(Project));
  CDisassemblyWindow* pDasm = CDisassemblyWindow::GetIfCreated();
  ASSERT_NE(pDasm, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDasm->IsVisible(); }, WAIT_MS));
  ASSERT_TRUE(_F5ToMain());
  EXPECT_TRUE(QTest::qWaitFor([&] { return pDasm->ShowsPC(); }, WAIT_MS)) << pDasm->GetLineCount();
  const int PcLine = pDasm->GetLineOfAddr(_Device()->GetCurrentPC() & ~1ULL);
  ASSERT_GE(PcLine, 0);
  EXPECT_FALSE(pDasm->GetLineText(PcLine).isEmpty());
  // Drawn where the main window shows the dock's lines: a run of ink per visible row, well more
  // than a few. The canvas alone is measured: the scroll bars beside it are ink on every row.
  QWidget* pCanvas = pDasm->GetCanvas();
  EXPECT_TRUE(pCanvas->isVisible());
  const QRect Area(pCanvas->mapTo(_Main(), QPoint(0, 0)), pCanvas->size());
  EXPECT_TRUE(QTest::qWaitFor([&] { return _InkRuns(_Main(), Area) >= 5; }, WAIT_MS))
      << _InkRuns(_Main(), Area);
  EXPECT_FALSE(
      TEST_SaveScreenshot(_Main()->grab().toImage(), "FirstUse_RestoredDisassembly").isEmpty());
  EXPECT_TRUE(_Stop());
}

namespace {

// The entries (visible or not: the main window decides that) of the context menu a right click at a
// column of a line of the source text opens, read while it is open, then closed.
QList<QAction*> _SourceMenuAt(U32 Line, int Col, std::function<void(QMenu*)> Inspect = nullptr) {
  CSourceEditor* e = _Source()->GetEditor();
  const int Row = (int)Line - 1;
  e->ScrollToRow(Row, true);
  QCoreApplication::processEvents();
  const QPoint At(e->GetTextStartX() + e->GetXOfCol(Row, Col) + 1,
                  e->GetViewRowOfRow(Row) * e->GetRowHeight() + e->GetRowHeight() / 2);
  QList<QAction*> Actions;
  bool Seen = false;
  QTimer Poll;
  Poll.setInterval(10);
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu == nullptr) return;
    Poll.stop();
    Seen = true;
    for (QAction* p : pMenu->actions()) {
      if (!p->isSeparator()) Actions << p;
    }
    if (Inspect) Inspect(pMenu);
    pMenu->close();
  });
  Poll.start();
  QTest::mouseClick(e->GetCanvas(), Qt::RightButton, {}, At);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Seen; }, WAIT_MS));
  return Actions;
}

} // namespace

// The source text's menu offers the show and watch entries where they apply to what is under
// the click: on a variable of a line with code all of them but the pointer entries (an int is no
// pointer); on an empty line without code none.
TEST(FirstUseOnScreen, SourceMenuOffersTheSymbolEntriesThatApply) {
  FIRSTUSE_SKIP_WITHOUT_X();
  CDemoInstallDir Install;
  ASSERT_TRUE(_OpenDemo(Install));
  ASSERT_TRUE(_F5ToMain());
  _Source()->Open(Install.Demo("demo.c"));
  CSourceEditor* e = _Source()->GetEditor();
  const int VarCol = e->GetRowDisplayText(17).indexOf("g_total");
  ASSERT_GE(VarCol, 0);
  ASSERT_TRUE(e->GetRowDisplayText(19).trimmed().isEmpty());
  // Show value in source, disassembly and data; definition, declaration, disassembly, data,
  // call graph, memory map; watch, quick watch, data graph.
  const int aPointerIds[] = {ACTION_ID("Show.ValueSource"), ACTION_ID("Show.ValueDisassembly"),
                             ACTION_ID("Show.ValueData")};
  const int aTextIds[] = {
      ACTION_ID("Show.Definition"), ACTION_ID("Show.Declaration"), ACTION_ID("Show.Disassembly"),
      ACTION_ID("Show.Data"),       ACTION_ID("Show.CallGraph"),   ACTION_ID("Show.MemoryMap"),
      ACTION_ID("Watch.Add"),       ACTION_ID("Watch.Quick"),      ACTION_ID("DataGraph.Add")};
  const struct {
    const char* sWhere;
    U32 Line;
    int Col;
    bool TextEntries;
    bool Sampling; // the can-sample test of start-up installed, else none
  } aCases[] = {
      {"on g_total in line 18", 18, VarCol + 2, true, true},
      {"on the empty line 20", 20, 0, false, true},
      {"on g_total without a can-sample test", 18, VarCol + 2, true, false},
  };
  // The test the main window installs at start-up.
  CSymbolsWindow::CAN_SAMPLE_FUNC* pfInstalled = &CDataSamplingWindow::CanSampleExpression;
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sWhere);
    CSymbolsWindow::SetCanSampleTest(c.Sampling ? pfInstalled : nullptr);
    const QList<QAction*> Menu = _SourceMenuAt(c.Line, c.Col);
    CSymbolsWindow::SetCanSampleTest(pfInstalled);
    ASSERT_FALSE(Menu.isEmpty());
    for (int Id : aTextIds) {
      QAction* p = ACTION_GetQAction(Id);
      ASSERT_NE(p, nullptr) << Id;
      const bool Offered = c.TextEntries && (Id != ACTION_ID("DataGraph.Add") || c.Sampling);
      EXPECT_EQ(Menu.contains(p), Offered) << p->objectName().toStdString();
    }
    for (int Id : aPointerIds)
      EXPECT_FALSE(Menu.contains(ACTION_GetQAction(Id))) << Id;
  }
  // The line-number menu checks exactly the current frequency; its entries set it.
  for (I64 Freq : {2, 4, 0}) {
    SCOPED_TRACE(Freq);
    ACTION_ExecEditPreference(PREF_LINE_NUMBER_FREQ, Freq, false, false);
    QStringList Checked, Names;
    _SourceMenuAt(18, VarCol + 2, [&](QMenu* pMenu) {
      QMenu* pNumbers = pMenu->findChild<QMenu*>("menuLineNumbers");
      if (pNumbers == nullptr) return;
      for (QAction* p : pNumbers->actions()) {
        Names << p->text();
        if (p->isChecked()) Checked << p->text();
      }
      // Choosing "Every 5 Lines" in the last round.
      if (Freq == 0) pNumbers->actions().value(3)->trigger();
    });
    EXPECT_EQ("Off|Current Line|All Lines|Every 5 Lines|Every 10 Lines",
              Names.join('|').toStdString());
    ASSERT_EQ(1, Checked.size()) << Checked.join('|').toStdString();
    EXPECT_EQ(Names.value((int)Freq).toStdString(), Checked[0].toStdString());
  }
  EXPECT_EQ(3, SYSVAR_GetInt(PREF_LINE_NUMBER_FREQ));
  ACTION_ExecEditPreference(PREF_LINE_NUMBER_FREQ, 2, false, false);
  // The menu key opens the menu one line below the text cursor, which the last right click put
  // on line 18.
  QWidget* pCanvas = e->GetCanvas();
  const QPoint Cursor = e->GetCursor();
  ASSERT_EQ(17, Cursor.y());
  const QPoint Expected =
      pCanvas->mapToGlobal(QPoint(e->GetTextStartX() + e->GetXOfCol(Cursor.y(), Cursor.x()),
                                  (e->GetViewRowOfRow(Cursor.y()) + 1) * e->GetRowHeight()));
  QPoint Shown(-1, -1);
  QTimer Poll;
  Poll.setInterval(10);
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu == nullptr) return;
    Poll.stop();
    Shown = pMenu->pos();
    pMenu->close();
  });
  Poll.start();
  // The menu key's event as the platform sends it, at the widget's corner.
  QContextMenuEvent Key(QContextMenuEvent::Keyboard, QPoint(0, 0), e->mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(e, &Key);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Shown != QPoint(-1, -1); }, WAIT_MS));
  EXPECT_EQ(Expected, Shown);
  EXPECT_TRUE(_Stop());
  _Source()->CloseAll();
  CProject::GetInstance()->Close();
}
