// The RTOS window in the main window on the simulated board, stopped at the first task switch
// after the tenth tick of rtos_m3_O1.elf, against gdb-multiarch on QEMU stopped at the same
// place: the rows the RTOS script and the native plug-in fill, the state squares and the arrow
// as painted, a waiting task activated by a double click (its call stack as gdb's backtrace
// from the task's saved registers, the source window's PC line as addr2line gives it), and a
// step that restores the CPU's own context.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTest>

#include "app/CMainWindow.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/breakpoints/CBreakpointDialog.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/plugin/CPluginDataModel.h"
#include "gui/windows/source/CSourceWindow.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/CRTOSWindow.h"
#include "plugins/osplugin.h"
#include "script/yapi.h"
#include "symbols/symdb.h"
#include "tests/app/board_session_util.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_screenshot.h"
#include "tests/values/values_oracle.h"

namespace {
struct CThisFile;
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_rtos_test"); }
  static CRTOSWindow* Rtos() { return qobject_cast<CRTOSWindow*>(Main()->m_RTOSWindow); }
  static CSourceWindow* Source() { return qobject_cast<CSourceWindow*>(Main()->m_SourceWindow); }
  static Ui_MainWindow& Ui() { return Main()->m_Ui; }
};

namespace {

using T = CMainWindowTest<CThisFile>;

// The stop: the first task switch at or after the tenth tick away from the idle task while the
// worker sleeps. QEMU's tick runs on the host's clock, so the tick alone does not fix which
// task runs there; with the other two conditions the rows are the same on both targets
// (counter ready, worker waiting in task_delay, idle running).
constexpr U32 TICKS = 10;
const char* const _sStop =
    "rtos_switch if rtos_ticks >= 10 && rtos_current == 2 && rtos_tasks[1].sleeping != 0";
const char* const _sElf = "rtos_m3_O1.elf";
const char* const _asNames[3] = {"counter", "worker", "idle"};
constexpr QRgb RUNNING_SQUARE = 0xff77ff6d;
constexpr QRgb WAITING_SQUARE = 0xffffaaaa;

CDevice* _Device() {
  return CDevice::GetInstance();
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(T::Main(), sCommand, Args);
}

U64 _GdbNumber(const QString& Output) {
  const QRegularExpressionMatch M = QRegularExpression("^(?:\\([^)]*\\)\\s*)?(0x[0-9a-fA-F]+|\\d+)")
                                        .match(ORACLE_PrintValue(Output));
  return M.hasMatch() ? M.captured(1).toULongLong(nullptr, 0) : ~0ULL;
}

QList<U64> _GdbWords(const QString& Output) {
  QList<U64> Words;
  for (const QString& Line : Output.split('\n'))
    for (const QString& Word :
         Line.section(':', 1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
      Words << Word.toULongLong(nullptr, 16);
  return Words;
}

// What gdb shows at the stop on QEMU.
struct GDB_STOP {
  U64 Pc = 0;          // of rtos_switch
  U64 CurrentAddr = 0; // &rtos_current
  U64 Base = 0;        // &rtos_tasks
  U64 Current = 0;     // rtos_current
  U64 Ticks = 0;       // rtos_ticks
  U64 TicksAddr = 0;   // &rtos_ticks
  bool abSleeping[3] = {};
  QList<U64> aRegs[3]; // r0-r12, sp, lr, pc, xpsr of each task from its saved frames
};

bool _GdbStop(GDB_STOP* p, QString* pWhy) {
  QStringList Commands = {"print/x $pc",      "print/x &rtos_tasks", "print rtos_current",
                          "print rtos_ticks", "print/x &rtos_ticks", "print/x &rtos_current"};
  for (int i = 0; i < 3; i++)
    Commands << QString("print rtos_tasks[%1].sleeping").arg(i)
             << QString("print/x rtos_tasks[%1].sp").arg(i)
             << QString("x/16xw rtos_tasks[%1].sp").arg(i);
  QList<ORACLE_REPLY> R;
  if (!ORACLE_RunGdb(ORACLE_Firmware(_sElf), QString::fromLatin1(_sStop), Commands, &R, pWhy))
    return false;
  if (R.size() != Commands.size()) return false;
  p->Pc = _GdbNumber(R[0].Output);
  p->Base = _GdbNumber(R[1].Output);
  p->Current = _GdbNumber(R[2].Output);
  p->Ticks = _GdbNumber(R[3].Output);
  p->TicksAddr = _GdbNumber(R[4].Output);
  p->CurrentAddr = _GdbNumber(R[5].Output);
  for (int i = 0; i < 3; i++) {
    p->abSleeping[i] = _GdbNumber(R[6 + 3 * i].Output) != 0;
    const U64 Sp = _GdbNumber(R[7 + 3 * i].Output);
    const QList<U64> W = _GdbWords(R[8 + 3 * i].Output);
    if (W.size() != 16) continue; // the running task's frame may not be valid
    QList<U64>& Regs = p->aRegs[i];
    for (int k = 8; k < 12; k++)
      Regs << W[k];
    for (int k = 0; k < 8; k++)
      Regs << W[k];
    Regs << W[12] << Sp + 64 << W[13] << W[14] << W[15];
  }
  return true;
}

// One frame of gdb's backtrace.
struct GDB_FRAME {
  U64 Pc;       // the return address gdb shows (frame 0: none, 0)
  QString Func; // the function gdb names
};

// The frames of gdb's "bt" output.
QList<GDB_FRAME> _ParseBacktrace(const QString& Output) {
  static const QRegularExpression Frame(QStringLiteral("^#\\d+\\s+(?:(0x[0-9a-f]+) in )?(\\w+)"));
  QList<GDB_FRAME> Frames;
  for (const QString& Line : Output.split('\n')) {
    const QRegularExpressionMatch M = Frame.match(Line);
    // A frame past the task's stack (its return address 0) has no function: left out.
    if (M.hasMatch() && !M.captured(2).startsWith("0x"))
      Frames << GDB_FRAME{M.captured(1).toULongLong(nullptr, 16), M.captured(2)};
  }
  return Frames;
}

// gdb's backtrace after the task's registers were set at the same stop.
QList<GDB_FRAME> _GdbBacktrace(const QList<U64>& Regs, QString* pWhy) {
  const char* const asRegs[17] = {"r0", "r1",  "r2",  "r3",  "r4", "r5", "r6", "r7",  "r8",
                                  "r9", "r10", "r11", "r12", "sp", "lr", "pc", "xpsr"};
  QStringList Commands;
  for (int r = 0; r < 17; r++)
    Commands << QString("set $%1 = 0x%2").arg(asRegs[r]).arg(Regs[r], 0, 16);
  Commands << "bt";
  QList<ORACLE_REPLY> Bt;
  QList<GDB_FRAME> Frames;
  if (!ORACLE_RunGdb(ORACLE_Firmware(_sElf), QString::fromLatin1(_sStop), Commands, &Bt, pWhy))
    return Frames;
  return _ParseBacktrace(Bt.last().Output);
}

// Where the call stack names another function than gdb, on purpose.
struct FRAME_DIFFERENCE {
  const char* sGdb;  // the function gdb names
  const char* sOurs; // the one the call stack names
};
// The worker's entry frame returns into task_exit, which task_init stored as its return
// address: no call ends there, so the frame stands at task_exit itself. gdb looks every
// caller up one byte before its return address, in the function before task_exit.
const FRAME_DIFFERENCE _aFrameDifferences[] = {
    {"task_idle", "task_exit"},
};

QString _OurFuncFor(const QString& GdbFunc) {
  for (const FRAME_DIFFERENCE& d : _aFrameDifferences)
    if (GdbFunc == QLatin1String(d.sGdb)) return QLatin1String(d.sOurs);
  return GdbFunc;
}

QStringList _WantFuncs(const QList<GDB_FRAME>& GdbFrames) {
  QStringList Funcs;
  for (const GDB_FRAME& f : GdbFrames)
    Funcs << _OurFuncFor(f.Func);
  return Funcs;
}

// Every caller's frame of the view against gdb's: its callee returns where gdb's frame stands;
// the frame stands at the call that ends there, or at the return address itself where no call
// precedes it.
void _CheckCallerFrames(const QList<GDB_FRAME>& GdbFrames) {
  CViewData* pData = CViewData::GetInstance();
  const QStringList WantFuncs = _WantFuncs(GdbFrames);
  for (int i = 1; i < GdbFrames.size() && i < pData->GetNumFrames(); i++) {
    SCOPED_TRACE(GdbFrames[i].Func.toStdString());
    const U64 Ret = pData->GetFrame(i - 1).ReturnAddr & ~1ULL;
    const U64 Pc = pData->GetFrame(i).PC & ~1ULL;
    EXPECT_EQ(Ret, GdbFrames[i].Pc);
    if (WantFuncs[i] != GdbFrames[i].Func) {
      EXPECT_EQ(Pc, GdbFrames[i].Pc);
    } else {
      EXPECT_TRUE(Pc < GdbFrames[i].Pc && GdbFrames[i].Pc - Pc <= 4) << std::hex << Pc;
    }
  }
}

// The line addr2line gives for the address.
int _Addr2Line(U64 Addr) {
  QProcess P;
  P.start("arm-none-eabi-addr2line",
          {"-e", ORACLE_Firmware(_sElf), QString("0x%1").arg(Addr, 0, 16)});
  if (!P.waitForFinished(30000)) return -1;
  return QString::fromLatin1(P.readAllStandardOutput())
      .trimmed()
      .section(':', -1)
      .section(' ', 0, 0)
      .toInt();
}

// The lines of the line table's rows at exactly the address, in table order (objdump).
QList<int> _LineRows(U64 Addr) {
  QProcess P;
  P.start("arm-none-eabi-objdump", {"--dwarf=decodedline", ORACLE_Firmware(_sElf)});
  QList<int> Lines;
  if (!P.waitForFinished(30000)) return Lines;
  const QString Hex = QString("0x%1").arg(Addr, 0, 16);
  for (const QString& Line : QString::fromLatin1(P.readAllStandardOutput()).split('\n')) {
    const QStringList F = Line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    if (F.size() >= 3 && F[2] == Hex) Lines << F[1].toInt();
  }
  return Lines;
}

// Whether the simulated target is at the stop's condition.
bool _AtStop(const GDB_STOP& Gdb, bool* pAt) {
  U32 Ticks = 0, Current = 0, Sleeping = 0;
  if (YAPI::TargetReadMemory(Gdb.TicksAddr, 4, &Ticks, true) != 4 ||
      YAPI::TargetReadMemory(Gdb.CurrentAddr, 4, &Current, true) != 4 ||
      YAPI::TargetReadMemory(Gdb.Base + 16 + 8, 4, &Sleeping, true) != 4) // rtos_tasks[1].sleeping
    return false;
  *pAt = Ticks >= TICKS && Current == 2 && Sleeping != 0;
  return true;
}

// Continues to the switch until the stop's condition holds.
bool _RunToStop(const GDB_STOP& Gdb) {
  const U64 Pc = Gdb.Pc;
  CBreakpointWindow* pBPs = CBreakpointWindow::GetInstance();
  for (int i = 0; i < 500; i++) {
    bool At = false;
    if (!_AtStop(Gdb, &At)) return false;
    if (At) return true;
    pBPs->SetBPOnAddrAsync(Pc, BP_STATE_ON, BP_TYPE_ANY);
    if (!QTest::qWaitFor([&] { return pBPs->GetBPByAddr(Pc).State == BP_STATE_ON; }, 20000))
      return false;
    if (!_Run("Debug.Continue").isEmpty()) return false;
    if (!QTest::qWaitFor(
            [&] {
              return !_Device()->IsJobScheduled(JT_CONTINUE, 1) &&
                     !_Device()->IsJobExecuting(JT_CONTINUE) && _Device()->IsHalted() &&
                     (_Device()->GetCurrentPC() & ~1ull) == (Pc & ~1ull);
            },
            30000))
      return false;
    pBPs->ClearAllBPs();
    TargetToGUI_DrainEvents();
    QCoreApplication::processEvents();
  }
  return false;
}

QList<QStringList> _Rows(CRTOSWindow* pWindow) {
  QList<QStringList> Rows;
  for (int r = 0; r < pWindow->GetRowCount(); r++) {
    QStringList Row;
    for (int c = 0; c < pWindow->GetColumnCount(); c++)
      Row << pWindow->GetCellText(r, c);
    Rows << Row;
  }
  return Rows;
}

// The view's rectangle of a source row's cell.
QRect _CellRect(CTreeView* pView, int Row, int Column) {
  QModelIndex Index = pView->model()->index(Row, Column);
  if (auto* pProxy = qobject_cast<QSortFilterProxyModel*>(pView->model()))
    Index = pProxy->mapFromSource(pProxy->sourceModel()->index(Row, Column));
  return pView->visualRect(Index);
}

QStringList _ViewFuncs() {
  CViewData* pView = CViewData::GetInstance();
  QStringList Funcs;
  for (I32 i = 0; i < pView->GetNumFrames(); i++)
    // A frame past the task's stack (return address 0) has no function; gdb's is left out too.
    if (!pView->GetFrame(i).GetFuncName().startsWith('@'))
      Funcs << pView->GetFrame(i).GetFuncName();
  return Funcs;
}

// Kept under the screenshot folder of the Xvfb run only: the session's current folder is the
// firmware's, in the source tree.
void _Shot(const QImage& Image, const QString& Name) {
  if (qEnvironmentVariableIsSet("TAVIO_SCREENSHOT_DIR")) TEST_SaveScreenshot(Image, Name);
}

// The address nm gives for the symbol.
U64 _NmAddr(const char* sName) {
  QProcess P;
  P.start("arm-none-eabi-nm", {ORACLE_Firmware(_sElf)});
  if (!P.waitForFinished(30000)) return 0;
  for (const QString& Line : QString::fromLatin1(P.readAllStandardOutput()).split('\n')) {
    const QStringList F = Line.split(' ', Qt::SkipEmptyParts);
    if (F.size() == 3 && F[2] == QLatin1String(sName)) return F[0].toULongLong(nullptr, 16);
  }
  return 0;
}

// The breakpoint properties dialog's task box lists the window's tasks, the running one
// marked with the arrow.
void _CheckTaskBox(const GDB_STOP& Gdb) {
  CBreakpointDialog Dialog(T::Main());
  auto* pBox = Dialog.findChild<QComboBox*>("comboBoxTaskFilter");
  ASSERT_NE(pBox, nullptr);
  ASSERT_EQ(pBox->count(), 4);
  EXPECT_EQ(pBox->itemText(0), "none");
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const QString Id = QString("%1").arg(Gdb.Base + 16 * i, 8, 16, QChar('0'));
    EXPECT_TRUE(pBox->itemText(i + 1).startsWith(QString(_asNames[i]) + " ("));
    EXPECT_TRUE(pBox->itemText(i + 1).contains(Id, Qt::CaseInsensitive));
    EXPECT_EQ(pBox->itemData(i + 1).toString(), _asNames[i]);
    EXPECT_EQ(!pBox->itemIcon(i + 1).isNull(), (U64)i == Gdb.Current);
  }
}

// A breakpoint on task_delay, which the counter and the worker call, filtered to the worker:
// every halt there is the worker's (the active row's name read back at each).
void _CheckTaskFilter() {
  const U64 Delay = _NmAddr("task_delay");
  ASSERT_NE(Delay, 0u);
  CBreakpointWindow* pBPs = CBreakpointWindow::GetInstance();
  pBPs->SetBPOnAddrAsync(Delay, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return pBPs->GetBPByAddr(Delay).State == BP_STATE_ON; }, 20000));
  CBreakpoint BP = pBPs->GetBPByAddr(Delay);
  BP.TaskName = QStringLiteral("worker");
  pBPs->EditBP(BP);
  CRTOSWindow* pWindow = T::Rtos();
  // A task's context shown when the target halts: the CPU's comes back first. The
  // activation's own stop settles before the run.
  CViewData* pView = CViewData::GetInstance();
  pWindow->Refresh(true);
  const int Shown = pWindow->GetActiveRow() == 1 ? 0 : 1;
  const U32 Before = pView->GetStopSerial();
  pWindow->ActivateTask(Shown);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return pView->GetSelectedTask() != 0 && pView->GetStopSerial() - Before >= 2 &&
               pView->IsStopReady() && pView->GetNumFrames() > 0 &&
               (pView->GetFrame(0).PC & ~1ULL) == (_Device()->GetCurrentPC() & ~1ULL);
      },
      20000));
  for (int n = 0; n < 3; n++) {
    SCOPED_TRACE(n);
    // A halt the breakpoint's task refuses resumes at once: only a halt the windows hear of
    // (a new stop of the view) counts.
    CViewData* pData = CViewData::GetInstance();
    const U32 Serial = pData->GetStopSerial();
    const QString Refused = _Run("Debug.Continue");
    ASSERT_TRUE(Refused.isEmpty()) << Refused.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return pData->GetStopSerial() != Serial && pData->IsStopReady() &&
                 _Device()->IsHalted() && (_Device()->GetCurrentPC() & ~1ull) == Delay;
        },
        30000));
    TargetToGUI_DrainEvents();
    QCoreApplication::processEvents();
    pWindow->Refresh(true);
    EXPECT_EQ(pWindow->GetTaskInfo(pWindow->GetActiveRow()).Name, "worker");
    EXPECT_EQ(pData->GetSelectedTask(), 0);
  }
  // The counter's calls reached the breakpoint too and were refused.
  U32 CounterLoops = 0;
  ASSERT_EQ(YAPI::TargetReadMemory(_NmAddr("counter_a"), 4, &CounterLoops, true), 4);
  EXPECT_GT(pBPs->GetBPByAddr(Delay).HitCount, 3u) << CounterLoops;
  pBPs->ClearAllBPs();
}

// One run through the window: the rows against gdb, the squares and the arrow, the double
// click on the waiting task, the call stack and the PC line, the step.
void _CheckWindow(const GDB_STOP& Gdb, int Waiting, const QList<GDB_FRAME>& GdbFrames,
                  const QString& Shot, bool Step) {
  const QStringList WantFuncs = _WantFuncs(GdbFrames);
  CRTOSWindow* pWindow = T::Rtos();
  pWindow->OnActionRefreshTriggered();
  CTreeView* pView = pWindow->GetTaskListView();
  ASSERT_NE(pView, nullptr);
  QAbstractItemModelTester Tester(pWindow->GetModel(pView->objectName()),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  QList<QStringList> Want;
  for (int i = 0; i < 3; i++) {
    const QString State = (U64)i == Gdb.Current ? "Running"
                          : Gdb.abSleeping[i]   ? "Waiting"
                                                : "Ready";
    Want << QStringList(
        {_asNames[i], QString("%1").arg(Gdb.Base + 16 * i, 8, 16, QChar('0')).toUpper(), State});
  }
  EXPECT_EQ(_Rows(pWindow), Want);
  EXPECT_EQ(pWindow->GetActiveRow(), (int)Gdb.Current);
  EXPECT_EQ(pWindow->GetSelectedRow(), (int)Gdb.Current);

  // The squares and the running row's arrow as painted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pView->isVisible(); }, 5000));
  QCoreApplication::processEvents();
  const QImage Shown = pView->viewport()->grab().toImage();
  _Shot(Shown, Shot + "_view");
  const int Running = (int)Gdb.Current;
  EXPECT_GT(TEST_CountColors(Shown, _CellRect(pView, Running, 2), {RUNNING_SQUARE}), 0);
  EXPECT_GT(TEST_CountColors(Shown, _CellRect(pView, Running, 0), {RUNNING_SQUARE}), 0);
  EXPECT_GT(TEST_CountColors(Shown, _CellRect(pView, Waiting, 2), {WAITING_SQUARE}), 0);
  EXPECT_EQ(TEST_CountColors(Shown, _CellRect(pView, Waiting, 0), {WAITING_SQUARE}), 0);
  _Shot(T::Main()->grab().toImage(), Shot + "_tasks");

  // A double click on the waiting task shows its context.
  CViewData* pData = CViewData::GetInstance();
  const U32 Serial = pData->GetStopSerial();
  const QRect Cell = _CellRect(pView, Waiting, 0);
  // The first click selects the row (and focuses the view), the double click activates it.
  QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.center());
  QCoreApplication::processEvents();
  QTest::mouseDClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.center());
  const U32 TaskId = (U32)(Gdb.Base + 16 * Waiting);
  EXPECT_EQ(pWindow->GetSelectedRow(), Waiting);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return pData->GetSelectedTask() == (I32)TaskId && pData->GetStopSerial() != Serial &&
               pData->IsStopReady() && _ViewFuncs() == WantFuncs;
      },
      20000))
      << _ViewFuncs().join(' ').toStdString() << " / want " << WantFuncs.join(' ').toStdString();
  _CheckCallerFrames(GdbFrames);
  const U64 TaskPc = Gdb.aRegs[Waiting][15] & ~1ULL;
  EXPECT_EQ(pData->GetFrame(0).PC & ~1ULL, TaskPc);
  // addr2line takes the last row of an address the line table lists more than once (an
  // inlined call's end and its caller's line); the source window takes the first. Either is
  // a row of that address, and neither is the CPU's own line.
  const int Line = _Addr2Line(TaskPc);
  const QList<int> Rows = _LineRows(TaskPc);
  const int CpuLine = _Addr2Line(Gdb.Pc);
  const int WantLine = Rows.size() > 1 ? Rows.first() : Line;
  EXPECT_TRUE(Rows.isEmpty() || Rows.last() == Line) << Line;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (int)T::Source()->GetPcLoc().Line == WantLine; }, 20000))
      << T::Source()->GetPcLoc().Line << " / addr2line " << Line << ", first row " << WantLine;
  EXPECT_NE(WantLine, CpuLine);
  // The arrow moved to the activated row.
  QCoreApplication::processEvents();
  const QImage Activated = pView->viewport()->grab().toImage();
  EXPECT_GT(TEST_CountColors(Activated, _CellRect(pView, Waiting, 0), {WAITING_SQUARE}), 0);
  EXPECT_EQ(TEST_CountColors(Activated, _CellRect(pView, Running, 0), {RUNNING_SQUARE}), 0);
  _Shot(T::Main()->grab().toImage(), Shot + "_activated");

  // A step, or a double click on the running task's row, restores the CPU's own context.
  const U32 Before = pData->GetStopSerial();
  if (Step)
    ASSERT_TRUE(_Run("Debug.StepInto").isEmpty());
  else {
    const QPoint At = _CellRect(pView, Running, 0).center();
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, At);
    QCoreApplication::processEvents();
    QTest::mouseDClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, At);
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return pData->GetStopSerial() != Before && pData->GetSelectedTask() == 0 &&
               _Device()->IsHalted() && pData->IsStopReady() && pData->GetNumFrames() > 0 &&
               (pData->GetFrame(0).PC & ~1ULL) == (_Device()->GetCurrentPC() & ~1ULL);
      },
      30000));
  if (Step) {
    EXPECT_EQ(pWindow->GetSelectedRow(), pWindow->GetActiveRow());
  } else {
    EXPECT_EQ(pWindow->GetSelectedRow(), Running);
    EXPECT_EQ(_Device()->GetCurrentPC() & ~1ULL, Gdb.Pc & ~1ULL); // the target did not move
  }
}

} // namespace

TEST(RtosWindowSession, ScriptAndNativePluginAgreeWithGdb) {
  CMainWindow* pMain = T::Main();
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString OldDir = QDir::currentPath();
  GDB_STOP Gdb;
  QString Why;
  ASSERT_TRUE(_GdbStop(&Gdb, &Why)) << Why.toStdString();
  ASSERT_GE(Gdb.Ticks, TICKS);
  // The waiting task the user activates.
  int Waiting = -1;
  for (int i = 0; i < 3; i++)
    if (Gdb.abSleeping[i] && (U64)i != Gdb.Current && Gdb.aRegs[i].size() == 17) Waiting = i;
  ASSERT_GE(Waiting, 0);
  const QList<GDB_FRAME> GdbFrames = _GdbBacktrace(Gdb.aRegs[Waiting], &Why);
  ASSERT_FALSE(GdbFrames.isEmpty()) << Why.toStdString();

  ASSERT_TRUE(TEST_StartAndRunTo(pMain, _sElf, Gdb.Pc,
                                 TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml"));
  ASSERT_TRUE(_RunToStop(Gdb));
  ASSERT_TRUE(TEST_ShowMainWindow(pMain));
  CRTOSWindow* pWindow = T::Rtos();
  ASSERT_NE(pWindow, nullptr);
  EXPECT_EQ(pWindow->GetName(), "RTOS");
  QAction* pShow = T::Ui().Action("actionWindowShowOS");
  ASSERT_NE(pShow, nullptr);
  pShow->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->IsVisible(); }, 5000));

  // The RTOS script: the window is titled with its OS name.
  {
    SCOPED_TRACE("script");
    const QString Path = TEST_SOURCE_DIR "/tests/fixtures/plugins/rtos_m3.js";
    CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
    ASSERT_EQ(pManager->LoadScript(JS_TYPE_RTOS, Path), 0);
    pMain->OnJavaScriptLoaded(Path);
    EXPECT_EQ(pWindow->GetName(), "Test RTOS");
    EXPECT_EQ(pWindow->GetWindowTitle(), "Test RTOS");
    _CheckWindow(Gdb, Waiting, GdbFrames, "rtos_script", false);
    pManager->UnloadAll();
  }
  if (HasFatalFailure()) return;
  // The native plug-in at the same stop (the script's run left the target where it was).
  {
    SCOPED_TRACE("native");
    pWindow->RemoveViews();
    const QString Lib = QStringLiteral(RTOS_NATIVE_LIB);
    ASSERT_TRUE(OSPLUGIN_Load(Lib)) << OSPLUGIN_GetError().toStdString();
    pMain->OnPluginLoaded(Lib, (PLUGIN_TYPES)1);
    EXPECT_EQ(pWindow->GetName(), OSPLUGIN_GetName());
    _CheckWindow(Gdb, Waiting, GdbFrames, "rtos_native", true);
    _CheckTaskBox(Gdb);
    _CheckTaskFilter();
    pMain->OnProjectFileClosed(QString());
    EXPECT_FALSE(OSPLUGIN_IsLoaded());
  }
  _Run("Debug.Stop");
  EXPECT_TRUE(QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000));
  OSPLUGIN_OnDebugEnd();
  ELF_Close();
  TEST_CloseProgram();
  QDir::setCurrent(OldDir);
}

// The worker stopped in its own loop, the CPU's context shown: its entry frame returns into
// task_exit, which no call precedes. The Call Stack's frames against gdb's backtrace at the
// same line on QEMU, every frame, the deliberate difference of the table above included.
TEST(RtosWindowSession, TaskEntryFrameStandsAtItsReturnAddress) {
  CMainWindow* pMain = T::Main();
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString OldDir = QDir::currentPath();
  QList<ORACLE_REPLY> R;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(_sElf), QStringLiteral("rtos.c:217"),
                            {"print/x $pc", "bt"}, &R, &Why))
      << Why.toStdString();
  ASSERT_EQ(R.size(), 2);
  const U64 Pc = _GdbNumber(R[0].Output);
  const QList<GDB_FRAME> GdbFrames = _ParseBacktrace(R[1].Output);
  ASSERT_GE(GdbFrames.size(), 2) << R[1].Output.toStdString();
  ASSERT_TRUE(
      TEST_StartAndRunTo(pMain, _sElf, Pc, TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml"));
  ASSERT_TRUE(TEST_ShowMainWindow(pMain));
  QAction* pShow = T::Ui().Action("actionWindowShowCallStack");
  ASSERT_NE(pShow, nullptr);
  pShow->trigger();
  CViewData* pData = CViewData::GetInstance();
  const QStringList WantFuncs = _WantFuncs(GdbFrames);
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return pData->IsStopReady() && _ViewFuncs() == WantFuncs; }, 20000))
      << _ViewFuncs().join(' ').toStdString() << " / want " << WantFuncs.join(' ').toStdString();
  _CheckCallerFrames(GdbFrames);
  _Run("Debug.Stop");
  EXPECT_TRUE(QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000));
  ELF_Close();
  TEST_CloseProgram();
  QDir::setCurrent(OldDir);
}
