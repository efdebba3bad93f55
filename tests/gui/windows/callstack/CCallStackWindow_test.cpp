// The call stack window docked in a main-window stand-in on the simulated board, driven by the
// device's own halt events: after gdb's first stop at "return n;" in fib its rows equal
// gdb-multiarch's "bt" on QEMU and end with the stop-reason line (on a real X server, with a
// screenshot kept); 64 fib frames come out while a 10 ms GUI timer keeps firing; a hidden
// window ends each unwind after the caller of frame 0 and unwinds all when shown. Every case
// runs the model under the fatal model tester.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/coreif.h"
#include "core/memcache.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/CDeviceDataManager.h"
#include "device/CDevice_priv.h"
#include "device/devsession.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/callstack/CCallStackDataModel.h"
#include "gui/windows/callstack/CCallStackWindow.h"
#include "platform/probe/yelkin_probe.h"
#include "symbols/symdb.h"
#include "tests/device/core_device_fixture.h"
#include "tests/device/qemu_lines.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"
#include "tests/values/values_oracle.h"
#include "values/CExpression.h"
#include "script/action.h"
#include "script/action_table.h"
#include <QMenu>

namespace {

// gdb's function names of "bt" at the first stop at Location, and the stop PC.
bool _GdbBacktrace(const char* sElf, const QString& Location, QStringList* pNames, U64* pStopPc,
                   QString* pWhy) {
  const QStringList Cmds = {QStringLiteral("set backtrace past-main on"),
                            QStringLiteral("print/x $pc"), QStringLiteral("bt")};
  QList<ORACLE_REPLY> Replies;
  if (!ORACLE_RunGdb(ORACLE_Firmware(sElf), Location, Cmds, &Replies, pWhy)) return false;
  *pStopPc = ORACLE_PrintValue(Replies[1].Output).toULongLong(nullptr, 16);
  static const QRegularExpression BtLine(QStringLiteral("^#\\d+\\s+(?:0x[0-9a-f]+ in )?(\\S+)"),
                                         QRegularExpression::MultilineOption);
  for (auto It = BtLine.globalMatch(Replies[2].Output); It.hasNext();)
    pNames->append(It.next().captured(1));
  return !pNames->isEmpty();
}

// gdb's "bt" at the first stop at Location: "function file:line" per frame, innermost first
// (a caller's line is its call's), and the stop PC.
bool _GdbFrames(const char* sElf, const QString& Location, QStringList* pFrames, U64* pStopPc,
                QString* pWhy) {
  const QStringList Cmds = {QStringLiteral("print/x $pc"), QStringLiteral("bt")};
  QList<ORACLE_REPLY> Replies;
  if (!ORACLE_RunGdb(ORACLE_Firmware(sElf), Location, Cmds, &Replies, pWhy)) return false;
  *pStopPc = ORACLE_PrintValue(Replies[0].Output).toULongLong(nullptr, 16);
  static const QRegularExpression BtLine(
      QStringLiteral("^#\\d+\\s+(?:0x[0-9a-f]+ in )?(\\S+) \\(.*\\) at (\\S+):(\\d+)$"),
      QRegularExpression::MultilineOption);
  for (auto It = BtLine.globalMatch(Replies[1].Output); It.hasNext();) {
    const QRegularExpressionMatch m = It.next();
    pFrames->append(
        QString("%1 %2:%3").arg(m.captured(1), QFileInfo(m.captured(2)).fileName(), m.captured(3)));
  }
  return !pFrames->isEmpty();
}

// The entry address of every inlined instance of the program, as readelf lists them.
QList<U64> _InlinedEntries(const char* sElf) {
  QProcess Readelf;
  Readelf.start("readelf", {"--debug-dump=info", ORACLE_Firmware(sElf)});
  QList<U64> Entries;
  if (!Readelf.waitForFinished(60000)) return Entries;
  static const QRegularExpression Attr(
      QStringLiteral("DW_AT_(?:entry_pc|low_pc)\\s*: (0x[0-9a-f]+)"));
  bool InInline = false;
  for (const QByteArray& Line : Readelf.readAllStandardOutput().split('\n')) {
    if (Line.contains("Abbrev Number")) {
      InInline = Line.contains("DW_TAG_inlined_subroutine");
      continue;
    }
    const QRegularExpressionMatch m = Attr.match(QString::fromLatin1(Line));
    if (!InInline || !m.hasMatch()) continue;
    const U64 Addr = m.captured(1).toULongLong(nullptr, 16);
    if (!Entries.contains(Addr)) Entries.append(Addr);
    InInline = false; // the entry, not the low end of a range after it
  }
  std::sort(Entries.begin(), Entries.end());
  return Entries;
}

// The main-window stand-in with the call stack window in its dock.
struct CALLSTACK_MAIN {
  CALLSTACK_MAIN() {
    pMain = std::make_unique<QMainWindow>();
    pMain->setCentralWidget(new QWidget(pMain.get()));
    pDock = new CDockWindow(pMain.get());
    pDock->setObjectName("dockWidgetCallStack");
    pDock->setWindowTitle("Call Stack");
    pWindow = CCallStackWindow::CreateInstance(pDock);
    pDock->setWidget(pWindow);
    pMain->addDockWidget(Qt::RightDockWidgetArea, pDock);
    pModel = pWindow->GetCallStackModel();
    pTester = std::make_unique<QAbstractItemModelTester>(
        pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    pMain->resize(1000, 480);
    pDock->setMinimumWidth(860);
  }
  ~CALLSTACK_MAIN() {
    pTester.reset();
    pMain.reset();
  }
  // "function file:line" of every frame row, innermost first.
  QStringList FrameRows() const {
    QStringList Rows;
    for (int r = 0; r < pModel->rowCount() - 1; r++) {
      const QString Src = pModel->index(r, CCallStackDataModel::COLUMN_SOURCE).data().toString();
      // "file:line:column" as the window shows it; gdb's frames name file and line.
      Rows << pModel->index(r, 0).data().toString() + " " +
                  QFileInfo(Src).fileName().section(':', 0, 1);
    }
    return Rows;
  }
  // The rows as the view shows them, column 0.
  QStringList ViewRows() const {
    QStringList Rows;
    const QAbstractItemModel* pView = pWindow->GetTreeView()->model();
    for (int r = 0; r < pView->rowCount(); r++)
      Rows << pView->index(r, 0).data().toString();
    return Rows;
  }

  std::unique_ptr<QMainWindow> pMain;
  CDockWindow* pDock = nullptr;
  CCallStackWindow* pWindow = nullptr;
  CCallStackDataModel* pModel = nullptr;
  std::unique_ptr<QAbstractItemModelTester> pTester;
};

class CallStackWindowTest : public CoreDeviceTest {
protected:
  static void SetUpTestSuite() { TEST_App("gui_callstack_test"); }
  void SetUp() override {
    CoreDeviceTest::SetUp();
    MEMCACHE_Select(4, 0);
    REGCACHE_Init(Core::Info.MaxProbeRegIdx + 1);
    Core::PluginLoaded = true; // as a session has it once the plug-in passed its checks
    SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    pMgr = CDeviceDataManager::GetInstance();
    CCallStack::ApplyDepthLimit();
    DEVSESSION_SetDataManager(pMgr);
    ASSERT_TRUE(PumpUntil([&] { return HaltsFrom(0) > 0; }));
    QObject::connect(CCallStack::GetInstance(), &CCallStack::UnwindComplete, &Ctx,
                     [this] { NumPublished++; });
  }
  void TearDown() override {
    QObject::disconnect(CCallStack::GetInstance(), nullptr, &Ctx, nullptr);
    pMgr->ClearPendingRequests();
    DEVSESSION_SetDataManager(nullptr);
    SYSVAR_Reset();
    CCallStack::ApplyDepthLimit();
    CCallStack::GetInstance()->Clear();
    ELF_Close();
    MEMCACHE_API.Exit();
    REGCACHE_Exit();
    Core::PluginLoaded = false;
    CoreDeviceTest::TearDown();
  }

  int HaltsFrom(size_t Pos) const {
    return (int)std::count_if(aRecCalls.begin() + (long)Pos, aRecCalls.end(),
                              [](auto& s) { return s.rfind("R:HaltDone", 0) == 0; });
  }
  static std::unique_lock<std::recursive_mutex> Lock() {
    return std::unique_lock<std::recursive_mutex>(CDevice::GetLock());
  }

  // Loads the firmware and runs it to main (to the reset handler for a stop at main's start)
  // through the probe, writes the variables, then lets the device continue to Addr: the halt
  // reaches the windows as the device's own event.
  bool ContinueTo(const char* sElf, const std::vector<std::pair<const char*, U32>>& Pokes,
                  U64 Addr) {
    const TEST_ELF Elf = LoadFirmware(sElf);
    if (ELF_Open(ORACLE_Firmware(sElf)) != 0) return false;
    CExpression::InstallSrcLocServices(); // source locations name files as a session does
    U32 hBp = 0;
    {
      auto Guard = Lock();
      // A stop at main's first instruction is reached from the reset handler.
      const U32 Main = TEST_Sym(Elf, "main");
      const U32 First = (Addr & ~1ull) == Main ? TEST_Sym(Elf, "Reset_Handler") : Main;
      if (TEST_Reg(YELKINSIM_REG_PC) != First) {
        const U32 h = (U32)YELKIN_SetBPEx_64(First, YELKINARM_BP_TYPE_ANY);
        if (h == 0 || !TEST_RunAndWait() || TEST_Reg(YELKINSIM_REG_PC) != First) return false;
        YELKINARM_ClrBPEx(h);
      }
      for (const auto& p : Pokes)
        YELKINARM_WriteU32(TEST_Sym(Elf, p.first), p.second);
      hBp = (U32)YELKIN_SetBPEx_64(Addr, YELKINARM_BP_TYPE_ANY);
      if (hBp == 0) return false;
      DEVICE_PEEK::IsHalted(pDevice).store(true);
      DEVICE_PEEK::IsHaltReported(pDevice).store(true);
      MEMCACHE_API.InvalidateAll();
      REGCACHE_Invalidate();
    }
    const size_t Pos = aRecCalls.size();
    const int Before = NumPublished;
    pDevice->ContinueAsync(0);
    const bool Halted = PumpUntil([&] { return HaltsFrom(Pos) > 0; }, 30000);
    {
      auto Guard = Lock();
      YELKINARM_ClrBPEx(hBp);
    }
    if (!Halted || (TEST_Reg(YELKINSIM_REG_PC) & ~1u) != (Addr & ~1ull)) return false;
    Published = PumpUntil([&] { return NumPublished > Before; }, 60000);
    return true;
  }

  // Shows the window and runs basic_m3_O0.elf to "return n;" in fib, the view's unwind of the
  // halt published.
  ::testing::AssertionResult ShowAndStopAtTheDeepestFibReturn(CALLSTACK_MAIN& m) {
    m.pMain->show();
    if (!QTest::qWaitForWindowExposed(m.pMain.get()))
      return ::testing::AssertionFailure() << "not exposed";
    const char* sElf = "basic_m3_O0.elf";
    if (ELF_Open(ORACLE_Firmware(sElf)) != 0) return ::testing::AssertionFailure() << "ELF";
    const U64 Line88 = ELF_ResolveLocationAddr(QStringLiteral("basic.c:88"));
    if (!ContinueTo(sElf, {}, Line88) || !Published)
      return ::testing::AssertionFailure() << "no published halt at basic.c:88";
    return ::testing::AssertionSuccess();
  }

  CDeviceDataManager* pMgr = nullptr;
  QObject Ctx;
  int NumPublished = 0;   // unwinds the displayed stack published
  bool Published = false; // the last ContinueTo saw a publication after its halt
};

const char* const _TOP = "Top of stack";

TEST_F(CallStackWindowTest, ScreenRowsEqualGdbBacktraceAtTheFirstStopInFib) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "the screenshot needs a real X server (the xvfb test runs it)";
  TEST_PinLook();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  for (const char* sElf : {"basic_m3_O0.elf", "basic_m3_O2.elf"}) {
    SCOPED_TRACE(sElf);
    QStringList Gdb;
    U64 StopPc = 0;
    QString Why;
    ASSERT_TRUE(_GdbBacktrace(sElf, QStringLiteral("basic.c:88"), &Gdb, &StopPc, &Why))
        << Why.toStdString();
    CALLSTACK_MAIN m;
    m.pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.pMain.get()));
    ASSERT_TRUE(m.pWindow->IsOpen());
    ASSERT_TRUE(ContinueTo(sElf, {}, StopPc));
    ASSERT_TRUE(Published);
    const QStringList Rows = m.ViewRows();
    ASSERT_EQ(Gdb.size() + 1, Rows.size()) << Rows.join(" | ").toStdString();
    EXPECT_EQ(Gdb.join(' ').toStdString(),
              QStringList(Rows.mid(0, Gdb.size())).join(' ').toStdString());
    EXPECT_TRUE(Rows.last().startsWith(_TOP)) << Rows.last().toStdString();
    if (strcmp(sElf, "basic_m3_O0.elf") == 0) {
      EXPECT_EQ(12, Rows.count("fib"));
    }
    // Frame 0 stands in fib's source file; its PC is the stop.
    EXPECT_TRUE(m.pModel->index(0, CCallStackDataModel::COLUMN_SOURCE)
                    .data()
                    .toString()
                    .startsWith("basic.c:"))
        << m.pModel->index(0, CCallStackDataModel::COLUMN_SOURCE).data().toString().toStdString();
    EXPECT_EQ(
        StopPc,
        m.pModel->index(0, CCallStackDataModel::COLUMN_PC).data(ROLE_RAW_VALUE).toULongLong());
    EXPECT_EQ(QString("0x%1").arg(StopPc, 8, 16, QChar('0')),
              m.pModel->index(0, CCallStackDataModel::COLUMN_PC).data(ROLE_EXPORT_TEXT));

    QCoreApplication::processEvents();
    const QImage Shot = m.pMain->grab().toImage();
    const QString Name = QString("CallStack_%1").arg(QString(sElf).section('.', 0, 0));
    EXPECT_FALSE(TEST_SaveScreenshot(Shot, Name).isEmpty());
    EXPECT_TRUE(m.pDock->isVisible());
    // The stop-reason line runs across the table, past the first column's right edge.
    CTreeView* pView = m.pWindow->GetTreeView();
    const QImage Viewport = pView->viewport()->grab().toImage();
    const QRect Last = pView->visualRect(pView->model()->index(Rows.size() - 1, 0));
    const int Right = pView->columnViewportPosition(0) + pView->columnWidth(0);
    const QRect Beyond(Right + 2, Last.top(), 60, Last.height());
    ASSERT_LT(Beyond.right(), Viewport.width());
    EXPECT_GT(TEST_CountInkRuns(Viewport, Beyond, Viewport.pixelColor(Beyond.topRight())), 0)
        << "no text of the stop-reason line beyond the first column";
    ELF_Close();
  }
}

// At the entry of every inlined instance of the -O2 fixtures the rows equal gdb's "bt",
// function and file:line, frame by frame: an inlined frame's caller is the function that holds
// the call and stands at the call's line. gdb's backtrace ends at main, ours goes on to the
// reset handler (the one deliberate difference, a row of the table).
TEST_F(CallStackWindowTest, InlinedCallersEqualGdbBacktraceAtEveryInlinedEntry) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  struct DIFF {
    const char* sRow; // the frame row beyond gdb's backtrace
    const char* sWhy;
  };
  static const DIFF aBeyondGdb[] = {
      {"Reset_Handler sim_startup.c:", "gdb's backtrace stops at main; the unwind goes on to "
                                       "the reset handler that called it"},
  };
  for (const char* sElf : {"basic_m3_O2.elf", "work_m3_O2.elf"}) {
    SCOPED_TRACE(sElf);
    const QList<U64> Entries = _InlinedEntries(sElf);
    ASSERT_FALSE(Entries.isEmpty());
    for (U64 Entry : Entries) {
      const QString Location = QString("*0x%1").arg(Entry, 0, 16);
      SCOPED_TRACE(Location.toStdString());
      QStringList Gdb;
      U64 StopPc = 0;
      QString Why;
      if (!_GdbFrames(sElf, Location, &Gdb, &StopPc, &Why)) {
        // An instance that the program never reaches has no stop to compare.
        EXPECT_TRUE(Why.contains("stopped at")) << Why.toStdString();
        continue;
      }
      CALLSTACK_MAIN m;
      m.pMain->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(m.pMain.get()));
      ASSERT_TRUE(ContinueTo(sElf, {}, StopPc));
      ASSERT_TRUE(Published);
      QStringList Rows = m.FrameRows();
      while (Rows.size() > Gdb.size()) {
        const QString Extra = Rows.takeLast();
        EXPECT_TRUE(std::any_of(std::begin(aBeyondGdb), std::end(aBeyondGdb), [&](const DIFF& d) {
          return Extra.startsWith(d.sRow);
        })) << Extra.toStdString();
      }
      EXPECT_EQ(Gdb.join(" | ").toStdString(), Rows.join(" | ").toStdString());
      ELF_Close();
    }
  }
}

// The function symbols of the program, as readelf lists them.
std::vector<std::string> _FunctionNames(const char* sElf) {
  QProcess Readelf;
  Readelf.start("arm-none-eabi-readelf", {"-sW", ORACLE_Firmware(sElf)});
  std::vector<std::string> aName;
  if (!Readelf.waitForFinished(60000)) return aName;
  for (const QByteArray& Line : Readelf.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> aField = Line.simplified().split(' ');
    if (aField.size() >= 8 && aField[3] == "FUNC") aName.push_back(aField[7].toStdString());
  }
  std::sort(aName.begin(), aName.end());
  aName.erase(std::unique(aName.begin(), aName.end()), aName.end());
  return aName;
}

// A deliberate difference between the rows and gdb's "bt" (backtrace past-main off).
struct BT_DIFF {
  const char* sRow; // the start of the row of ours it lets go
  bool BeyondGdb;   // the row lies past gdb's last frame
  const char* sWhy;
};
const BT_DIFF _aBtDiff[] = {
    {"Reset_Handler sim_startup.c:", true,
     "gdb's backtrace ends at main (backtrace past-main off); the unwind goes on to the reset "
     "handler that called main, as the call stack window shows it"},
};

// At every breakpoint of the -O2 fixtures with inlined calls (gdb's tbreak, past the prologue,
// on every function, and on the entry of every inlined instance), the rows equal gdb's "bt",
// function and file:line, frame by frame, from one gdb run per program on QEMU. Stops before
// main (the start-up code) are not reached by a run that starts at main; a frame of ours past
// gdb's last one is let go only by a row of the table above.
TEST_F(CallStackWindowTest, RowsEqualGdbBacktraceAtEveryBreakpointOfTheInlinedFixtures) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  for (const char* sElf : {"basic_m3_O2.elf", "deadcode_m3_O2.elf", "work_m3_O2.elf"}) {
    SCOPED_TRACE(sElf);
    std::vector<std::string> aBreak = _FunctionNames(sElf);
    const QList<U64> Inlined = _InlinedEntries(sElf);
    ASSERT_FALSE(Inlined.isEmpty()) << "no inlined call left in the fixture";
    for (U64 Entry : Inlined)
      aBreak.push_back(QString("*0x%1").arg(Entry, 0, 16).toStdString());
    std::string sWhy;
    const std::vector<TEST_BACKTRACE> aGdb =
        TEST_QemuBacktraces(ORACLE_Firmware(sElf).toStdString(), aBreak, &sWhy);
    ASSERT_FALSE(aGdb.empty()) << sWhy;
    int nCompared = 0;
    for (const TEST_BACKTRACE& Bt : aGdb) {
      const QString Where = QString("stop at 0x%1").arg(Bt.PC, 0, 16);
      SCOPED_TRACE(Where.toStdString());
      QStringList Gdb;
      for (const TEST_BT_FRAME& f : Bt.aFrame)
        Gdb << QString::fromStdString(f.sFunc + " " + f.sFile + ":" + std::to_string(f.Line));
      if (!std::any_of(Bt.aFrame.begin(), Bt.aFrame.end(),
                       [](const TEST_BT_FRAME& f) { return f.sFunc == "main"; })) {
        continue; // the start-up code before main
      }
      CALLSTACK_MAIN m;
      m.pMain->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(m.pMain.get()));
      ASSERT_TRUE(ContinueTo(sElf, {}, Bt.PC));
      ASSERT_TRUE(Published);
      QStringList Rows = m.FrameRows();
      while (Rows.size() > Gdb.size()) {
        const QString Extra = Rows.takeLast();
        const bool Listed =
            std::any_of(std::begin(_aBtDiff), std::end(_aBtDiff),
                        [&](const BT_DIFF& d) { return d.BeyondGdb && Extra.startsWith(d.sRow); });
        EXPECT_TRUE(Listed) << "a frame past gdb's last: " << Extra.toStdString();
      }
      EXPECT_EQ(Gdb.join(" | ").toStdString(), Rows.join(" | ").toStdString());
      nCompared++;
      ELF_Close();
    }
    EXPECT_GT(nCompared, (int)Inlined.size() / 2) << "too few stops reached after main";
  }
}

// While the target runs, the rows keep the last halt's frames, however often the model is read
// (as every repaint reads it): no row reads the running stack. The next halt shows its own.
TEST_F(CallStackWindowTest, WhileRunningTheRowsKeepTheLastHalt) {
  CALLSTACK_MAIN m;
  ASSERT_TRUE(ShowAndStopAtTheDeepestFibReturn(m));
  auto AllCells = [&] {
    QStringList Cells;
    for (int r = 0; r < m.pModel->rowCount(); r++) {
      for (int c = 0; c < m.pModel->columnCount(); c++)
        Cells << m.pModel->index(r, c).data().toString();
    }
    return Cells;
  };
  const QStringList Halted = AllCells();
  ASSERT_TRUE(Halted.contains("fib"));
  {
    // The target goes on in the default handler's endless loop, so it keeps running.
    auto Guard = Lock();
    const U32 Reg = YELKINSIM_REG_PC;
    const U64 Loop = ELF_GetSymAddr(
        ELF_FindSymsByName("Default_Handler", true, false, false, false, false).value(0), true);
    ASSERT_NE(~0ull, Loop);
    U8 Status = 0;
    ASSERT_EQ(0, YELKINSIM_WriteRegs(&Reg, &Loop, &Status, 1));
  }
  const size_t Pos = aRecCalls.size();
  pDevice->ContinueAsync(0);
  ASSERT_TRUE(PumpUntil([&] { return !pDevice->IsHalted(); }));
  for (int i = 0; i < 5; i++) {
    QTest::qWait(20); // the 10 ms passes of the windows run meanwhile
    const QStringList Running = AllCells();
    ASSERT_EQ(Halted.join(" | ").toStdString(), Running.join(" | ").toStdString());
    EXPECT_FALSE(Running.join(" ").contains("@ FFFF FFFF")) << Running.join(" | ").toStdString();
  }
  const int Before = NumPublished;
  pDevice->HaltAsync();
  ASSERT_TRUE(PumpUntil([&] { return HaltsFrom(Pos) > 0 && NumPublished > Before; }, 30000));
  EXPECT_FALSE(m.ViewRows().join(" ").contains("@ FFFF FFFF"));
  EXPECT_TRUE(m.ViewRows().last().startsWith(_TOP));
}

// 64 fib frames: the cold unwind reads every frame through the event worker while a GUI timer
// keeps firing; the warm one (the window updated again) gives the same rows from the cache.
TEST_F(CallStackWindowTest, SixtyFourFibFramesWhileAGuiTimerKeepsFiring) {
  CALLSTACK_MAIN m;
  m.pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m.pMain.get()));
  SYSVAR_SetInt(PREF_CALLSTACK_DEPTH_LIMIT, 100);
  CViewData::GetInstance()->ApplyDepthLimit();
  const char* sElf = "basic_m3_O0.elf";
  ASSERT_TRUE(ELF_Open(ORACLE_Firmware(sElf)) == 0);
  const U64 Line88 = ELF_ResolveLocationAddr(QStringLiteral("basic.c:88"));
  ASSERT_NE(~0ull, Line88);
  // The ticks while the unwind runs: from its first frame to its publication. A zero timer
  // ticks on every pass of the event loop, so the count does not depend on the machine's speed.
  QTimer Timer;
  int Ticks = 0, TicksAtFirstFrame = -1, TicksAtEnd = -1;
  QObject::connect(&Timer, &QTimer::timeout, [&] { Ticks++; });
  QObject Watch;
  QObject::connect(CCallStack::GetInstance(), &CCallStack::UnwindNextFrameDone, &Watch, [&] {
    if (TicksAtFirstFrame < 0) TicksAtFirstFrame = Ticks;
  });
  QObject::connect(CCallStack::GetInstance(), &CCallStack::UnwindComplete, &Watch, [&] {
    if (TicksAtEnd < 0) TicksAtEnd = Ticks;
  });
  Timer.start(0);
  ASSERT_TRUE(ContinueTo(sElf, {{"g_fib_n", 64}}, Line88));
  ASSERT_TRUE(Published);
  Timer.stop();
  ASSERT_GE(TicksAtFirstFrame, 0);
  EXPECT_GE(TicksAtEnd - TicksAtFirstFrame, 3) << "the GUI timer stood still while unwinding";
  const QStringList Cold = m.ViewRows();
  EXPECT_EQ(64, Cold.count("fib"));
  EXPECT_TRUE(Cold.last().startsWith(_TOP)) << Cold.last().toStdString();
  const int Before = NumPublished;
  CViewData::GetInstance()->Unwind(); // the session's view unwinds the stop again
  EXPECT_EQ(Before + 1, NumPublished) << "a warm unwind ends inside the call";
  EXPECT_EQ(Cold, m.ViewRows());
}

// The session's view unwinds the whole stack whether the window is open or not: hidden, the
// window holds every frame; shown, it shows them without another unwind.
TEST_F(CallStackWindowTest, AHiddenWindowHoldsTheWholeStackTheViewUnwound) {
  CALLSTACK_MAIN m;
  m.pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m.pMain.get()));
  m.pDock->hide();
  QCoreApplication::processEvents();
  ASSERT_FALSE(m.pWindow->IsOpen());
  const char* sElf = "basic_m3_O0.elf";
  ASSERT_TRUE(ELF_Open(ORACLE_Firmware(sElf)) == 0);
  const U64 Line88 = ELF_ResolveLocationAddr(QStringLiteral("basic.c:88"));
  ASSERT_TRUE(ContinueTo(sElf, {}, Line88));
  ASSERT_TRUE(Published);
  auto CheckWhole = [&](const QStringList& Rows) {
    EXPECT_EQ(12, Rows.count("fib")) << Rows.join(" | ").toStdString();
    EXPECT_TRUE(Rows.contains("main"));
    EXPECT_TRUE(Rows.last().startsWith(_TOP)) << Rows.last().toStdString();
  };
  CheckWhole(m.ViewRows());
  EXPECT_TRUE(CViewData::GetInstance()->IsStopReady());
  EXPECT_EQ(0, CViewData::GetInstance()->GetSelectedFrameIndex());
  const int Before = NumPublished;
  m.pDock->show();
  QCoreApplication::processEvents();
  emit m.pWindow->VisibilityChanged(true); // as the dock announces it
  Pump(20);
  EXPECT_EQ(Before, NumPublished) << "shown, the window unwound again";
  CheckWhole(m.ViewRows());
}

// The view's delegate, counting the rows whose size it is asked for.
class CSizeHintCounter : public CCallStackItemDelegate {
public:
  using CCallStackItemDelegate::CCallStackItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    aRow.append(Index.row());
    return CCallStackItemDelegate::sizeHint(Option, Index);
  }
  mutable QList<int> aRow; // the row of every request
};

// A step over "return n;" in the deepest fib frame changes frame 0's line and PC alone: the
// model notifies each changed row once, from its first to its last changed cell (the cells
// read before and after the step are the oracle), and the view measures that row alone.
TEST_F(CallStackWindowTest, AStepWithinTheTopFrameNotifiesAndMeasuresItsChangedCellsAlone) {
  CALLSTACK_MAIN m;
  ASSERT_TRUE(ShowAndStopAtTheDeepestFibReturn(m));
  auto* pCounter = new CSizeHintCounter(m.pWindow->GetTreeView());
  m.pWindow->GetTreeView()->setItemDelegate(pCounter);
  QCoreApplication::processEvents();
  auto Cells = [&] {
    QList<QStringList> Rows;
    for (int r = 0; r < m.pModel->rowCount(); r++) {
      QStringList Row;
      for (int c = 0; c < m.pModel->columnCount(); c++)
        Row << m.pModel->index(r, c).data().toString();
      Rows << Row;
    }
    return Rows;
  };
  const QList<QStringList> Before = Cells();
  QList<QPair<QModelIndex, QModelIndex>> aChanged;
  QObject Watch;
  QObject::connect(m.pModel, &QAbstractItemModel::dataChanged, &Watch,
                   [&](const QModelIndex& a, const QModelIndex& b) {
                     aChanged.append({a, b});
                   });
  pCounter->aRow.clear();
  const int Published0 = NumPublished;
  const size_t Pos = aRecCalls.size();
  pDevice->StepOverAsync();
  const auto Stopped = [&] {
    for (size_t i = Pos; i < aRecCalls.size(); i++) {
      if (aRecCalls[i].rfind("R:JT_STEP_OVER", 0) == 0 || aRecCalls[i].rfind("R:HaltDone", 0) == 0)
        return !pDevice->IsStepping() && pDevice->IsHalted();
    }
    return false;
  };
  ASSERT_TRUE(PumpUntil([&] { return Stopped() && NumPublished > Published0; }, 30000))
      << testing::PrintToString(
             std::vector<std::string>(aRecCalls.begin() + (long)Pos, aRecCalls.end()));
  QCoreApplication::processEvents();
  const QList<QStringList> After = Cells();
  ASSERT_EQ(Before.size(), After.size());
  EXPECT_EQ("fib", After[0][0].toStdString());
  // The ranges the cells' change asks for: per row, the first to the last changed column.
  QStringList Want, Got;
  for (int r = 0; r < After.size(); r++) {
    int First = -1, Last = -1;
    for (int c = 0; c < After[r].size(); c++) {
      if (Before[r][c] == After[r][c]) continue;
      if (First < 0) First = c;
      Last = c;
    }
    if (First >= 0) Want << QString("%1:%2-%3").arg(r).arg(First).arg(Last);
  }
  for (const auto& c : aChanged)
    Got << QString("%1:%2-%3").arg(c.first.row()).arg(c.first.column()).arg(c.second.column());
  EXPECT_EQ(QStringList({QString("0:%1-%2")
                             .arg(CCallStackDataModel::COLUMN_SOURCE)
                             .arg(CCallStackDataModel::COLUMN_PC)}),
            Want)
      << "the step changes frame 0's line and PC alone";
  EXPECT_EQ(Want, Got);
  // The view measured frame 0's row alone.
  ASSERT_FALSE(pCounter->aRow.isEmpty());
  EXPECT_EQ(pCounter->aRow.size(), pCounter->aRow.count(0));
}

// With the three parameter preferences on, at fib depth 5 the Function column reads as gdb's
// "bt" frame lines (name, argument names and values); the types preference puts each
// parameter's type before its name. A function declared with (void) shows "(void)" where gdb
// shows "()" (the one deliberate difference); the context menu's entries read back.
TEST_F(CallStackWindowTest, ParameterTextsEqualGdbBacktraceAtFibDepthFive) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sElf = "basic_m3_O0.elf";
  const QStringList Cmds = {"tbreak basic.c:87 if n == 8", "continue", "print/x $pc", "bt"};
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(sElf), "basic.c:87", Cmds, &Replies, &Why))
      << Why.toStdString();
  const U64 StopPc = ORACLE_PrintValue(Replies[2].Output).toULongLong(nullptr, 16);
  static const QRegularExpression BtLine("^#\\d+\\s+(?:0x[0-9a-f]+ in )?(\\S+ \\(.*\\)) at ",
                                         QRegularExpression::MultilineOption);
  QStringList Gdb;
  for (auto It = BtLine.globalMatch(Replies[3].Output); It.hasNext();)
    Gdb << It.next().captured(1);
  ASSERT_EQ(6, Gdb.size()) << Replies[3].Output.toStdString(); // fib x5, main
  EXPECT_EQ("fib (n=8)", Gdb[0].toStdString());
  CALLSTACK_MAIN m;
  m.pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m.pMain.get()));
  ASSERT_TRUE(ContinueTo(sElf, {}, StopPc)); // fib(12): depth 1
  for (int Depth = 2; Depth <= 5; ++Depth) {
    const size_t Pos = aRecCalls.size();
    const int Before = NumPublished;
    U32 h = 0;
    {
      auto Guard = Lock();
      h = (U32)YELKIN_SetBPEx_64(StopPc, YELKINARM_BP_TYPE_ANY);
    }
    pDevice->ContinueAsync(0);
    ASSERT_TRUE(PumpUntil([&] { return HaltsFrom(Pos) > 0; }, 30000));
    {
      auto Guard = Lock();
      YELKINARM_ClrBPEx(h);
    }
    ASSERT_TRUE(PumpUntil([&] { return NumPublished > Before; }, 60000));
  }
  // The preferences come back to the window as a preference change does.
  for (int Pref : {PREF_CALLSTACK_SHOW_PARAM_NAMES, PREF_CALLSTACK_SHOW_PARAM_VALUES}) {
    SYSVAR_SetInt((SYSVAR_ID)Pref, 1);
    m.pWindow->SetPreference(Pref, 1);
  }
  QStringList Rows;
  for (int r = 0; r < Gdb.size(); ++r)
    Rows << m.pModel->index(r, 0).data().toString();
  QStringList Want = Gdb;
  Want.last() = "main (void)"; // gdb: "main ()"
  EXPECT_EQ(Want.join(" | ").toStdString(), Rows.join(" | ").toStdString());
  EXPECT_TRUE(m.pWindow->pActionShowParamNames->isChecked());
  EXPECT_FALSE(m.pWindow->pActionShowParamTypes->isChecked());
  SYSVAR_SetInt(PREF_CALLSTACK_SHOW_PARAM_TYPES, 1);
  m.pWindow->SetPreference(PREF_CALLSTACK_SHOW_PARAM_TYPES, 1);
  EXPECT_EQ("fib (int n=8)", m.pModel->index(0, 0).data().toString().toStdString());
  EXPECT_EQ("fib (int n=9)", m.pModel->index(1, 0).data().toString().toStdString());
  // Types and values without names: "int 8".
  SYSVAR_SetInt(PREF_CALLSTACK_SHOW_PARAM_NAMES, 0);
  m.pWindow->SetPreference(PREF_CALLSTACK_SHOW_PARAM_NAMES, 0);
  EXPECT_EQ("fib (int 8)", m.pModel->index(0, 0).data().toString().toStdString());
  // The unknown and empty parameter lists.
  EXPECT_EQ("?", CCallStackDataModel::ParamText({}, -1).toStdString());
  EXPECT_EQ("void", CCallStackDataModel::ParamText({}, 0).toStdString());

  // Icons: the selected frame 0 an arrow, the others none; a caller selected its own arrow.
  const QImage Top =
      m.pModel->Icons[CCallStackDataModel::ICON_ARROW_TOP].value<QPixmap>().toImage();
  EXPECT_EQ(Top, m.pModel->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage());
  EXPECT_FALSE(m.pModel->index(1, 0).data(Qt::DecorationRole).isValid());
  EXPECT_FALSE(m.pModel->index(6, 0).data(Qt::DecorationRole).isValid()); // stop-reason row

  // The context menu of a frame row and of no row.
  ACTION_InitTable();
  m.pWindow->SetCurrentIndex(m.pWindow->MapToView(m.pModel->index(0, 0)));
  QMenu Menu;
  m.pWindow->BuildContextMenu(&Menu);
  QStringList Texts;
  for (QAction* p : Menu.actions())
    if (!p->isSeparator() && !p->text().isEmpty()) Texts << p->text();
  for (const char* s :
       {"Parameter &Names", "Parameter &Values", "Parameter &Types", "Current Fra&me on Top"})
    EXPECT_TRUE(Texts.contains(s)) << s << " in " << Texts.join("|").toStdString();
  EXPECT_EQ(Texts.indexOf("Parameter &Names") + 3, Texts.indexOf("Current Fra&me on Top"));
  SYSVAR_SetInt(PREF_CALLSTACK_SHOW_PARAM_TYPES, 0);
  SYSVAR_SetInt(PREF_CALLSTACK_SHOW_PARAM_VALUES, 0);
  ELF_Close();
}

// The icon of column 0 of a model row, as an image; null when the row has none.
QImage _RowIcon(const CCallStackDataModel* pModel, int Row) {
  return pModel->index(Row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
}

// Clicks the frame's row in the view, as the user selects a frame.
void _ClickRow(const CALLSTACK_MAIN& m, int Row) {
  CTreeView* pView = m.pWindow->GetTreeView();
  const QModelIndex Index = m.pWindow->MapToView(m.pModel->index(Row, 0));
  pView->scrollTo(Index);
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, pView->visualRect(Index).center());
}

// A breakpoint on the line of fib's start: the fib rows carry the breakpoint window's icon of
// that address, the selected frame's row the breakpoint arrow instead (green for frame 0,
// yellow for a caller); main's row, without a breakpoint, carries none, and the plain arrow
// while selected. Frames are selected by mouse click. Cleared, frame 0 shows the plain arrow.
TEST_F(CallStackWindowTest, ABreakpointInTheFramesFunctionShowsTheBreakpointArrow) {
  CALLSTACK_MAIN m;
  m.pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m.pMain.get()));
  const char* sElf = "basic_m3_O0.elf";
  ASSERT_TRUE(ELF_Open(ORACLE_Firmware(sElf)) == 0);
  const U64 Line88 = ELF_ResolveLocationAddr(QStringLiteral("basic.c:88"));
  ASSERT_TRUE(ContinueTo(sElf, {}, Line88));
  ASSERT_TRUE(Published);
  CCallStack* pStack = CCallStack::GetInstance();
  const int Main = m.ViewRows().indexOf("main");
  ASSERT_EQ(12, Main) << m.ViewRows().join(" | ").toStdString(); // fib x12 above main
  const U64 Fib = pStack->GetFrame(0, 2).GetFuncAddr();
  ASSERT_EQ(Fib, pStack->GetFrame(Main - 1, 2).GetFuncAddr());
  const CSrcLoc FibLoc = ELF_GetSrcLoc(Fib);
  ASSERT_TRUE(FibLoc.IsValid());

  std::unique_ptr<CBreakpointWindow> pBPs(CBreakpointWindow::GetInstance());
  pBPs->SetBPOnSrcLoc(FibLoc, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(
      PumpUntil([&] { return !pBPs->IsUpdating() && pBPs->GetBPIcon(Fib, true).isValid(); }));
  EXPECT_FALSE(pBPs->GetBPIcon(pStack->GetFrame(Main, 2).GetFuncAddr(), true).isValid());
  const QImage BP = pBPs->GetBPIcon(Fib, true).value<QPixmap>().toImage();

  enum { NONE = -1, OWN_BP = -2 }; // else a CCallStackDataModel::ICON
  auto Want = [&](int Kind) {
    if (Kind == NONE) return QImage();
    if (Kind == OWN_BP) return BP;
    return m.pModel->Icons[Kind].value<QPixmap>().toImage();
  };
  // Every row icon exists, and the four kinds a row can show differ from each other.
  for (int i = 0; i < CCallStackDataModel::NUM_ICONS; ++i)
    EXPECT_FALSE(Want(i).isNull()) << "row icon " << i;
  const int aKinds[] = {CCallStackDataModel::ICON_ARROW_TOP, CCallStackDataModel::ICON_ARROW_CALLER,
                        CCallStackDataModel::ICON_BP_ARROW_TOP,
                        CCallStackDataModel::ICON_BP_ARROW_CALLER, OWN_BP};
  for (int a : aKinds)
    for (int b : aKinds)
      if (a < b) {
        EXPECT_NE(Want(a), Want(b)) << a << " " << b;
      }
  struct CASE {
    bool BPSet;
    int Selected; // the frame clicked
    int Row;
    int Kind;
  };
  const CASE aCase[] = {
      {true, 0, 0, CCallStackDataModel::ICON_BP_ARROW_TOP},
      {true, 0, 1, OWN_BP},
      {true, 0, Main, NONE},
      {true, 1, 0, OWN_BP},
      {true, 1, 1, CCallStackDataModel::ICON_BP_ARROW_CALLER},
      {true, 1, 2, OWN_BP},
      {true, Main, Main, CCallStackDataModel::ICON_ARROW_CALLER},
      {true, Main, Main - 1, OWN_BP},
      {false, 0, 0, CCallStackDataModel::ICON_ARROW_TOP},
      {false, 0, 1, NONE},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(testing::Message()
                 << "bp " << c.BPSet << " frame " << c.Selected << " row " << c.Row);
    if (!c.BPSet && pBPs->GetBPIcon(Fib, true).isValid()) {
      pBPs->ClearAllBPs();
      ASSERT_TRUE(
          PumpUntil([&] { return !pBPs->IsUpdating() && !pBPs->GetBPIcon(Fib, true).isValid(); }));
    }
    if (CViewData::GetInstance()->GetSelectedFrameIndex() != c.Selected) {
      _ClickRow(m, c.Selected);
      ASSERT_TRUE(PumpUntil(
          [&] { return CViewData::GetInstance()->GetSelectedFrameIndex() == c.Selected; }));
    }
    EXPECT_EQ(Want(c.Kind), _RowIcon(m.pModel, c.Row));
  }
  // Every other row of the table stands in a fib frame without the breakpoint.
  EXPECT_EQ(QImage(), _RowIcon(m.pModel, Main - 1));
  pBPs.reset();
  ELF_Close();
}

// Double click on a frame runs Show Source at the frame's PC when its source file exists; on a
// frame without one, at the PC of the next frame out that has its source, the clicked frame
// becoming the selected one; with no such frame, Show Disassembly at the frame's own PC. The
// program's debug information names another machine's folder: no source file is found until
// the start-up file is given its place here, so the fib and main frames have none and the
// reset handler's frame has its own.
TEST_F(CallStackWindowTest, DoubleClickOnAFrameWithoutSourceShowsTheNextFrameWithSource) {
  CALLSTACK_MAIN m;
  m.pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m.pMain.get()));
  // The program's code is basic_m3_O0.elf's, where the line is looked up: a line of a file
  // that is not found here does not resolve in every working folder.
  ASSERT_TRUE(ELF_Open(ORACLE_Firmware("basic_m3_O0.elf")) == 0);
  const U64 Line88 = ELF_ResolveLocationAddr(QStringLiteral("basic.c:88"));
  ASSERT_NE(~0ull, Line88);
  ELF_Close();
  const char* sElf = "basic_m3_O0_elsewhere.elf";
  ASSERT_TRUE(ContinueTo(sElf, {}, Line88));
  ASSERT_TRUE(Published);
  const QStringList Rows = m.ViewRows();
  const int Main = Rows.indexOf("main"), Reset = Rows.indexOf("Reset_Handler");
  ASSERT_EQ(12, Main) << Rows.join(" | ").toStdString();
  ASSERT_EQ(Main + 1, Reset) << Rows.join(" | ").toStdString();

  // The two commands the activation runs, with the arguments they were run with.
  ACTION_InitTable();
  QWidget Holder;
  QStringList Runs;
  for (const char* sName : {"actionShowSource", "actionShowDisassembly"}) {
    QAction* pAction = new QAction(&Holder);
    pAction->setObjectName(QLatin1String(sName));
    QObject::connect(pAction, &QAction::triggered, [&Runs, pAction, sName] {
      Runs << QString::fromLatin1(sName) + " " + ACTION_GetArgs(ACTION_GetId(pAction)).join(',');
    });
  }
  ACTION_LinkWidgetActions(&Holder);
  auto Pc = [&](int Row) {
    return m.pModel->index(Row, CCallStackDataModel::COLUMN_PC).data(ROLE_EXPORT_TEXT).toString();
  };
  auto DoubleClick = [&](int Row) {
    Runs.clear();
    CTreeView* pView = m.pWindow->GetTreeView();
    const QModelIndex Index = m.pWindow->MapToView(m.pModel->index(Row, 0));
    pView->scrollTo(Index);
    QTest::mouseDClick(pView->viewport(), Qt::LeftButton, {}, pView->visualRect(Index).center());
    return Runs.join(" | ");
  };

  struct CASE {
    bool StartupFound; // sim_startup.c given its place
    int Row;           // the frame double-clicked
    int NextWithSource;
    QString Runs;
  };
  const CASE aCase[] = {
      {false, 0, -1, "actionShowDisassembly " + Pc(0)},
      {false, Reset, -1, "actionShowDisassembly " + Pc(Reset)},
      {true, 0, Reset, "actionShowSource " + Pc(Reset)},
      {true, 1, Reset, "actionShowSource " + Pc(Reset)},
      {true, Main, Reset, "actionShowSource " + Pc(Reset)},
      {true, Reset, -1, "actionShowSource " + Pc(Reset)},
  };
  const QString Startup = QFileInfo(ORACLE_Firmware("basic_m3_O0.elf")).absolutePath() +
                          QStringLiteral("/sim_startup.c");
  ASSERT_TRUE(QFileInfo::exists(Startup));
  for (const CASE& c : aCase) {
    SCOPED_TRACE(testing::Message() << "startup " << c.StartupFound << " row " << c.Row);
    if (c.StartupFound) {
      ELF_SetSrcFileAlias(QStringLiteral("/home/builder/elsewhere/firmware/sim_startup.c"),
                          Startup);
    }
    EXPECT_EQ(c.NextWithSource, m.pWindow->FindNextFrameWithSource(c.Row));
    EXPECT_EQ(c.Runs.toStdString(), DoubleClick(c.Row).toStdString());
    EXPECT_TRUE(
        PumpUntil([&] { return CViewData::GetInstance()->GetSelectedFrameIndex() == c.Row; }));
  }
  ACTION_InstallTable(nullptr, 0);
  ELF_Close();
}

} // namespace
