// The source window's step front ends on the simulated board against gdb-multiarch's next and
// step on QEMU: from main of basic_m3_O0.elf and basic_m3_O2.elf, 20 steps over and 20 steps
// into give gdb's file:line and PC sequence (the device step oracle's difference table applies);
// after each step the PC row is painted in the PC colour, call-site rows in the call-site
// colour, and the side bar shows the PC arrow; each step is one zeroed job after one
// about-to-step event (on a real X server, with screenshots kept).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <memory>
#include <sstream>

#include "core/memcache.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/CDeviceDataManager.h"
#include "device/CDevice_priv.h"
#include "device/devjob.h"
#include "device/devsession.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "platform/probe/yelkin_probe.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/device/step_diff.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"
#include "tests/values/values_oracle.h"

namespace {

bool _Near(QRgb a, QRgb b, int Tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= Tolerance && std::abs(qGreen(a) - qGreen(b)) <= Tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= Tolerance;
}

int _CountNear(const QImage& Image, const QRect& Area, const QColor& Color) {
  int n = 0;
  const QRect r = Area.intersected(Image.rect());
  for (int y = r.top(); y <= r.bottom(); y++)
    for (int x = r.left(); x <= r.right(); x++)
      n += _Near(Image.pixel(x, y), Color.rgb(), 6);
  return n;
}

// main's address (arm-none-eabi-nm).
U64 _MainAddr(const std::string& sElf) {
  std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm " + sElf));
  std::string sAddr, sKind, sName;
  while (Nm >> sAddr >> sKind >> sName)
    if (sName == "main") return std::stoull(sAddr, nullptr, 16);
  return 0;
}

// Every job the device processed, with its ring and parameters, and the about-to-step events.
class CJobRecorder : public CDeviceEventListener {
public:
  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
    const bool Zero = pJob->Para0 == 0 && pJob->Para1 == 0 && pJob->Para2 == 0 &&
                      pJob->Para3 == 0 && pJob->Para4 == 0 && pJob->Para5 == 0 &&
                      pJob->apDynPara[0] == nullptr;
    aEvents.push_back(std::string(CDevice::GetJobTypeName(pJob->JobType)) +
                      (Zero ? "" : " with parameters"));
    CDeviceEventListener::OnDeviceJobProcessed(pJob);
  }
  void OnDeviceAboutToStep() override { aEvents.push_back("AboutToStep"); }
  std::vector<std::string> aEvents;
};

class SourceWindowStepTest : public SimBoardTest {
protected:
  static void SetUpTestSuite() { TEST_App("gui_source_step_test"); }
  // Loads the firmware, runs it to main and shows the source window with the PC there.
  bool StartAtMain(const char* sElf) {
    if (!RunToSym(sElf, "main")) return false;
    pMain = std::make_unique<QMainWindow>();
    pWin = CSourceWindow::GetInstance(pMain.get());
    pMain->setCentralWidget(pWin);
    pWin->SetUpdatePolicy(UPDATE_ALWAYS);
    pMain->resize(900, 700);
    pMain->show();
    if (!QTest::qWaitForWindowExposed(pMain.get())) return false;
    pWin->SetActive(true);
    pWin->Update(TEST_Reg(YELKINSIM_REG_PC), 0);
    return pWin->GetPcLoc().Line != 0;
  }
  // Where the window shows the PC now.
  TEST_LINE_STOP Shown() const {
    TEST_LINE_STOP s = {};
    const CSrcLoc& Loc = pWin->GetPcLoc();
    const QString Path = ELF_GetSrcFilePath(Loc.FileNo);
    s.sFile = Path.isEmpty() ? "??" : Path.section('/', -1).toStdString();
    s.Line = Loc.Line;
    s.PC = pWin->GetPc();
    return s;
  }
  // Runs one step through the front end and waits for the PC it leads to.
  bool Step(bool Into) {
    const size_t Pos = aRecCalls.size();
    Into ? pWin->StepIntoAsync() : pWin->StepOverAsync();
    const char* sDone = Into ? "R:JT_STEP_INTO" : "R:JT_STEP_OVER";
    return PumpUntil(
        [&] {
          for (size_t i = Pos; i < aRecCalls.size(); i++)
            if (aRecCalls[i].rfind(sDone, 0) == 0 || aRecCalls[i].rfind("R:HaltDone", 0) == 0)
              return !pDevice->IsStepping() && pDevice->IsHalted();
          return false;
        },
        30000);
  }
  // The rectangle of an editor row in the main window.
  QRect RowRect(int Row) const {
    CSourceEditor* e = pWin->GetEditor();
    const QPoint o = e->GetCanvas()->mapTo(pMain.get(), QPoint(0, 0));
    return QRect(o.x() + e->GetTextStartX(), o.y() + e->GetViewRowOfRow(Row) * e->GetRowHeight(),
                 e->GetCanvas()->width() - e->GetTextStartX(), e->GetRowHeight());
  }

  CSourceWindow* pWin = nullptr;
};

TEST_F(SourceWindowStepTest, TwentyStepsOverAndIntoFollowGdbWithThePcAndCallSitesPainted) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "the screenshots need a real X server (the xvfb test runs it)";
  TEST_PinLook();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  const int NUM_STEPS = 20;
  for (const char* sElf : {"basic_m3_O0.elf", "basic_m3_O2.elf"}) {
    for (bool Into : {false, true}) {
      SCOPED_TRACE(std::string(sElf) + (Into ? " step" : " next"));
      const std::string sPath = TEST_FirmwarePath(sElf);
      const STEP_PROGRAM Program = STEP_ReadProgram(sPath);
      // gdb takes more steps than ours, so that its sequence reaches past our last stop where
      // it stops at rows we pass over; its nexts at -O2 end early: the 18th returns into the
      // start-up code, whose breakpoint instruction gdb's next on QEMU never gets over (ours
      // stay in main's loop, which gdb runs out).
      const bool O2 = strstr(sElf, "O2") != nullptr;
      const int NumGdb = (!Into && O2) ? 18 : NUM_STEPS + 10;
      char acMain[32];
      snprintf(acMain, sizeof(acMain), "break *0x%llx", (unsigned long long)_MainAddr(sPath));
      std::string sGdb = std::string(acMain) + ";continue;delete";
      for (int i = 0; i < NumGdb; i++)
        sGdb += Into ? ";step" : ";next";
      std::string sWhy;
      std::vector<TEST_LINE_STOP> aGdb = TEST_QemuLines(sPath, sGdb, &sWhy);
      if (aGdb.empty()) GTEST_SKIP() << sWhy;
      aGdb.erase(aGdb.begin(), aGdb.begin() + 2); // reset, main: the start is after delete

      ASSERT_TRUE(StartAtMain(sElf));
      CJobRecorder Jobs;
      std::vector<TEST_LINE_STOP> aOurs = {aGdb[0]};
      for (int i = 0; i < NUM_STEPS; i++) {
        Jobs.aEvents.clear();
        const size_t Pos = aRecCalls.size();
        ASSERT_TRUE(Step(Into)) << "step " << i << ": "
                                << testing::PrintToString(std::vector<std::string>(
                                       aRecCalls.begin() + (long)Pos, aRecCalls.end()));
        Pump(20);
        aOurs.push_back(Shown());
        // One zeroed job of the step's type after one about-to-step event (a step that runs
        // to a return address continues the target as a job of its own).
        const std::string sJob = Into ? "JT_STEP_INTO" : "JT_STEP_OVER";
        ASSERT_FALSE(Jobs.aEvents.empty());
        EXPECT_EQ("AboutToStep", Jobs.aEvents[0]) << "step " << i;
        EXPECT_EQ(1, std::count(Jobs.aEvents.begin(), Jobs.aEvents.end(), "AboutToStep"));
        EXPECT_EQ(1, std::count(Jobs.aEvents.begin(), Jobs.aEvents.end(), sJob)) << "step " << i;
        EXPECT_EQ(0,
                  std::count(Jobs.aEvents.begin(), Jobs.aEvents.end(), sJob + " with parameters"));
        if (pWin->GetPcLoc().Line == 0) continue;
        // The PC row in the PC colour, the side bar's PC arrow beside it.
        QCoreApplication::processEvents();
        const QImage Shot = pMain->grab().toImage();
        const int PcRow = pWin->GetPcTextPos().y();
        EXPECT_GT(_CountNear(Shot, RowRect(PcRow), GetAppColor(COLOR_PC_ACTIVE)), 20)
            << "step " << i << " " << STEP_Text(aOurs.back());
        const int ViewRow = pWin->GetEditor()->GetViewRowOfRow(PcRow);
        EXPECT_EQ(SIDEBAR_ICON_PC, pWin->GetSideBar()->RowIcons2.value(ViewRow)) << "step " << i;
        for (const CSrcLoc& Loc : CCallStack::GetInstance()->GetCallSiteSrcLocs()) {
          if (Loc.FileNo != pWin->GetActiveFileNo() || Loc.Line == pWin->GetPcLoc().Line) continue;
          const int Row = pWin->GetEditor()->GetRowOfSrcLoc(CSrcLoc(Loc.FileNo, Loc.Line)).y();
          // A caller's line scrolled out of the view has no pixels to show.
          const int CallViewRow = pWin->GetEditor()->GetViewRowOfRow(Row);
          if (CallViewRow < 0 || CallViewRow >= pWin->GetEditor()->GetVisibleRowCount()) continue;
          EXPECT_GT(_CountNear(Shot, RowRect(Row), GetAppColor(COLOR_CALL_SITE_ACTIVE)), 20)
              << "step " << i << " call site line " << Loc.Line;
        }
        if (i % 5 == 4) {
          const QString Name = QString("SourceStep_%1_%2_%3")
                                   .arg(QString(sElf).section('.', 0, 0))
                                   .arg(Into ? "into" : "over")
                                   .arg(i + 1);
          EXPECT_FALSE(TEST_SaveScreenshot(Shot, Name).isEmpty());
        }
      }
      // Every stop the same in file, line and PC, or a deliberate difference of the shared
      // table.
      for (size_t k = 0; k < std::max(aOurs.size(), aGdb.size()); k++)
        printf("  %2zu ours %-22s gdb %s\n", k, k < aOurs.size() ? STEP_Text(aOurs[k]).c_str() : "",
               k < aGdb.size() ? STEP_Text(aGdb[k]).c_str() : "");
      STEP_Compare(Program, aOurs, aGdb);
      // The window inactive: the PC row turns to the inactive colour.
      pWin->SetActive(false);
      QCoreApplication::processEvents();
      if (pWin->GetPcLoc().Line != 0) {
        const QImage Shot = pMain->grab().toImage();
        EXPECT_GT(
            _CountNear(Shot, RowRect(pWin->GetPcTextPos().y()), GetAppColor(COLOR_PC_INACTIVE)),
            20);
      }
      pMain.reset();
      ELF_Close();
      Core::ClearInstCache();
      Core::Deinit();
      CoreInit = false;
      TEST_CloseProgram();
    }
  }
}

// Steps over main's lines repaint, while the view keeps its place and size, the strips of the old
// and the new PC rows in the editor and the side bar rows whose icons changed, nothing else; the
// screen then shows what a whole paint of the editor shows.
TEST_F(SourceWindowStepTest, AStepRepaintsOnlyTheOldAndTheNewPcRows) {
  ASSERT_TRUE(StartAtMain("basic_m3_O0.elf"));
  CSourceEditor* e = pWin->GetEditor();
  QWidget* pCanvas = e->GetCanvas();
  CSideBar* pBar = pWin->GetSideBar();
  CPaintCounter Canvas(pCanvas), Bar(pBar);
  const int H = e->GetRowHeight();
  const auto Strip = [&](int Row) {
    return QRect(0, e->GetViewRowOfRow(Row) * H, pCanvas->width(), H);
  };
  int Checked = 0;
  for (int i = 0; i < 10; i++) {
    SCOPED_TRACE(i);
    const int OldRow = pWin->GetPcTextPos().y(), OldFirst = e->GetRowOfViewRow(0);
    const QSize OldSize = pCanvas->size();
    pCanvas->repaint();
    pBar->repaint();
    QCoreApplication::processEvents();
    Canvas.Reset();
    Bar.Reset();
    ASSERT_TRUE(Step(false));
    const int NewRow = pWin->GetPcTextPos().y();
    // A scroll or a new layout draws it all.
    if (pWin->GetPcLoc().Line == 0 || e->GetRowOfViewRow(0) != OldFirst || NewRow == OldRow ||
        pCanvas->size() != OldSize)
      continue;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Canvas.Painted.contains(Strip(NewRow).center()); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Canvas.Painted, QRegion(Strip(OldRow)) + Strip(NewRow));
    const QRect BarRows(0, -H, pBar->width(), 3 * H); // a row's icons and the rows beside it
    const QRegion BarArea = QRegion(BarRows.translated(0, e->GetViewRowOfRow(OldRow) * H)) +
                            BarRows.translated(0, e->GetViewRowOfRow(NewRow) * H);
    EXPECT_FALSE(Bar.Painted.isEmpty());
    EXPECT_TRUE((Bar.Painted - BarArea).isEmpty());
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
      // The caret blinks on the new PC row: a blink between the screen's paint and the whole
      // paint shows as a difference until its own repaint comes, which the wait lets through.
      // A row the window failed to repaint stays different.
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return TEST_WidgetOnScreen(pCanvas) == TEST_WidgetPaintedWhole(pCanvas); }));
    }
    Checked++;
  }
  EXPECT_GE(Checked, 3) << "too few steps moved the PC within the view";
}

// The edge cases of the execution display, one state after the other on the PC at main.
TEST_F(SourceWindowStepTest, EdgeCasesOfTheExecutionDisplay) {
  ASSERT_TRUE(StartAtMain("basic_m3_O0.elf"));
  CSourceEditor* e = pWin->GetEditor();
  const int PcRow = pWin->GetPcTextPos().y();
  auto PcPixels = [&](int Color) {
    QCoreApplication::processEvents();
    return _CountNear(pMain->grab().toImage(), RowRect(PcRow), GetAppColor(Color));
  };
  auto PcArrow = [&] {
    return pWin->GetSideBar()->RowIcons2.value(e->GetViewRowOfRow(PcRow)) == SIDEBAR_ICON_PC;
  };
  EXPECT_GT(PcPixels(COLOR_PC_ACTIVE), 20);
  EXPECT_TRUE(PcArrow());
  // Inactive: the inactive colour.
  pWin->SetActive(false);
  EXPECT_EQ(0, PcPixels(COLOR_PC_ACTIVE));
  EXPECT_GT(PcPixels(COLOR_PC_INACTIVE), 20);
  pWin->SetActive(true);
  // A running target shows no PC line and no arrow.
  DEVICE_PEEK::IsHalted(pDevice).store(false);
  pWin->HighlightPcLine();
  pWin->UpdateSidebarIcons();
  EXPECT_EQ(0, PcPixels(COLOR_PC_ACTIVE));
  EXPECT_FALSE(PcArrow());
  DEVICE_PEEK::IsHalted(pDevice).store(true);
  pWin->HighlightPcLine();
  EXPECT_GT(PcPixels(COLOR_PC_ACTIVE), 20);
  // Without a cursor line a change of several expansions brings the PC into view.
  e->ScrollToRow(e->GetRowCount() - 1, false);
  e->SetCursor(QPoint(-1, -1));
  ASSERT_TRUE(QMetaObject::invokeMethod(pWin, "OnLineExpansionStateToggled", Q_ARG(int, -1)));
  const int ViewRow = e->GetViewRowOfRow(PcRow);
  EXPECT_TRUE(ViewRow >= 0 && ViewRow < e->GetVisibleRowCount()) << ViewRow;
  // A resume forgets the PC and leaves no highlight and no selection.
  e->SelectText(QPoint(0, PcRow), 3);
  ASSERT_FALSE(pWin->GetSelectedText().isEmpty());
  pWin->OnDeviceResumeDone(0);
  EXPECT_TRUE(pWin->GetSelectedText().isEmpty());
  EXPECT_EQ(~0ULL, pWin->GetPc());
  EXPECT_EQ(0u, pWin->GetPcLoc().Line);
  EXPECT_EQ(0, PcPixels(COLOR_PC_ACTIVE));
  EXPECT_FALSE(PcArrow());
  // Neither an entry point nor main: nothing changes.
  ELF_Close();
  const QPoint Cursor = e->GetCursor();
  const U32 Shown = pWin->GetActiveFileNo();
  pWin->ShowProgramEntryPoint();
  EXPECT_EQ(Cursor, e->GetCursor());
  EXPECT_EQ(Shown, pWin->GetActiveFileNo());
}

} // namespace
