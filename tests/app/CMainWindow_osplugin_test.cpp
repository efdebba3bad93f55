// The native RTOS plug-in fixture in a debug session of the main window on the simulated board
// stopped at the first task switch of rtos_m3_O1.elf, against gdb-multiarch on QEMU stopped at
// the same place: its task rows from DEBUGGER_API's symbol and memory entries, a waiting task's
// registers from its saved frames and the call stack of its context; the main window's load
// notification and the project close.
#include <gtest/gtest.h>

#include <QDir>
#include <QLibrary>
#include <QRegularExpression>
#include <QTest>

#include "app/CMainWindow.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "device/targettogui.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "device/CCallStack.h"
#include "device/coremod.h"
#include "gui/framework/viewdata.h"
#include "plugins/osplugin.h"
#include "plugins/rtostask.h"
#include "symbols/symdb.h"
#include "tests/app/board_session_util.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/device/code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/values/values_oracle.h"

namespace {
struct CThisFile;
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_osplugin_test"); }
};

namespace {

using T = CMainWindowTest<CThisFile>;

CDevice* _Device() {
  return CDevice::GetInstance();
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(T::Main(), sCommand, Args);
}

// The session on the board: attached, the firmware programmed, stopped at Addr.
bool _StartAndRunTo(const char* sElf, U64 Addr) {
  return TEST_StartAndRunTo(T::Main(), sElf, Addr,
                            TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml");
}

// The number of a gdb print answer ("$1 = 2", "$2 = 0x20000c34").
U64 _GdbNumber(const QString& Output) {
  const QRegularExpressionMatch M = QRegularExpression("^(?:\\([^)]*\\)\\s*)?(0x[0-9a-fA-F]+|\\d+)")
                                        .match(ORACLE_PrintValue(Output));
  return M.hasMatch() ? M.captured(1).toULongLong(nullptr, 0) : ~0ULL;
}

// How often the loaded fixture's entry ran ("init", "start", "end", "update").
int _Count(const QString& Path, const char* sWhich) {
  QLibrary Lib(Path);
  auto pfCount = reinterpret_cast<int (*)(const char*)>(Lib.resolve("RTOS_NATIVE_Count"));
  return pfCount != nullptr ? pfCount(sWhich) : -1;
}

// A list view as the RTOS window offers it to the host API: one table of texts.
QStringList _Columns;
QList<QStringList> _Rows;
constexpr U32 _VIEW_HANDLE = 0x5eed;

const OSPLUGIN_LISTVIEW _ListView = {
    [] { return _VIEW_HANDLE; },
    [](const QString& Cmd, const QVariantList& Args) {
      if (Cmd == "AddColumn") {
        _Columns << Args[0].toString();
      } else if (Cmd == "AddRow") {
        _Rows << QStringList(_Columns.size(), QString());
      } else if (Cmd == "SetValue") {
        const int Row = Args[0].toInt(), Col = Args[1].toInt();
        if (Row >= 0 && Row < _Rows.size() && Col >= 0 && Col < _Rows[Row].size())
          _Rows[Row][Col] = Args[2].toString();
      }
    },
    [] { _Rows.clear(); },
    [](int Row, int Col) {
      return Row >= 0 && Row < _Rows.size() && Col >= 0 && Col < _Rows[Row].size() ? _Rows[Row][Col]
                                                                                   : QString();
    },
    [] { return (int)_Columns.size(); },
    [](const QString& Name) {
      for (int i = 0; i < _Columns.size(); i++)
        if (_Columns[i].compare(Name, Qt::CaseInsensitive) == 0) return i;
      return -1;
    },
    [] { return (int)_Rows.size(); },
};

} // namespace

TEST(NativeRtosSession, TasksAndRegistersAgreeWithGdb) {
  T::Main();
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString OldDir = QDir::currentPath();
  const char* sElf = "rtos_m3_O1.elf";
  const QStringList Commands = {"print/x $pc",
                                "print/x &rtos_tasks",
                                "print rtos_current",
                                "print rtos_tasks[0].sleeping",
                                "print rtos_tasks[1].sleeping",
                                "print rtos_tasks[2].sleeping",
                                "print/x rtos_tasks[1].sp",
                                "x/16xw rtos_tasks[1].sp"};
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(
      ORACLE_RunGdb(ORACLE_Firmware(sElf), QStringLiteral("rtos_switch"), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Replies.size(), Commands.size());
  const U64 Pc = _GdbNumber(Replies[0].Output);
  const U64 Base = _GdbNumber(Replies[1].Output);
  const U64 Current = _GdbNumber(Replies[2].Output);
  QList<U64> Words;
  for (const QString& Line : Replies[7].Output.split('\n'))
    for (const QString& Word :
         Line.section(':', 1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
      Words << Word.toULongLong(nullptr, 16);
  ASSERT_EQ(Words.size(), 16) << Replies[7].Output.toStdString();
  ASSERT_TRUE(_StartAndRunTo(sElf, Pc));

  // Loaded and announced while the target is halted: initialised once, its session started.
  const QString Lib = QStringLiteral(RTOS_NATIVE_LIB);
  ASSERT_TRUE(OSPLUGIN_Load(Lib)) << OSPLUGIN_GetError().toStdString();
  T::Main()->OnPluginLoaded(Lib, (PLUGIN_TYPES)1);
  EXPECT_EQ(_Count(Lib, "init"), 1);
  EXPECT_EQ(_Count(Lib, "start"), 1);
  EXPECT_EQ(OSPLUGIN_OnDebugStart(), 0);
  EXPECT_EQ(_Count(Lib, "start"), 1);

  // The update fills the rows through the symbol and memory entries.
  const DEBUGGER_API* pApi = OSPLUGIN_GetDebuggerAPI();
  uint32_t CurAddr = 0, Size = 0, Cur = 0xffffffff;
  ASSERT_EQ(pApi->pfGetSymInfo("rtos_current", nullptr, &CurAddr, &Size), 0);
  EXPECT_EQ(pApi->pfReadMem(CurAddr, 4, &Cur), 4);
  EXPECT_EQ(Cur, Current);
  _Columns.clear();
  _Rows.clear();
  OSPLUGIN_SetListView(&_ListView);
  ASSERT_EQ(OSPLUGIN_OnUpdate(0), 0);
  ASSERT_EQ(_Columns, QStringList({"Name", "ID", "State"}));
  ASSERT_EQ(_Rows.size(), 3);
  const QStringList Names = {"counter", "worker", "idle"};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const bool Sleeping = _GdbNumber(Replies[3 + i].Output) != 0;
    const QString State = (U64)i == Current ? QString("Running")
                          : Sleeping        ? QString("Waiting")
                                            : QString("Ready");
    const QString Id = QString("%1").arg(Base + 16 * i, 8, 16, QChar('0')).toUpper();
    EXPECT_EQ(_Rows[i], QStringList({Names[i], Id, State}));
  }
  // A second update rebuilds the same rows.
  ASSERT_EQ(OSPLUGIN_OnUpdate(0), 0);
  EXPECT_EQ(_Rows.size(), 3);

  // Task 1 waits at the first switch: its registers from its saved frames.
  ASSERT_NE(Current, 1u);
  U64 aValues[17] = {};
  U8 abStates[17];
  memset(abStates, 3, sizeof(abStates));
  ASSERT_EQ(OSPLUGIN_GetTaskRegsV2((U32)(Base + 16), aValues, abStates, "", 17), 0);
  QList<U64> Want;
  for (int i = 8; i < 12; i++)
    Want << Words[i];
  for (int i = 0; i < 8; i++)
    Want << Words[i];
  Want << Words[12] << _GdbNumber(Replies[6].Output) + 64 << Words[13] << Words[14] << Words[15];
  EXPECT_EQ(QList<U64>(aValues, aValues + 17), Want);
  for (U8 State : abStates)
    EXPECT_EQ(State, 0);
  OSPLUGIN_SetListView(nullptr);

  // Task 1's context selected through the view: the call stack's functions are gdb's
  // backtrace after r0 to r12, sp, lr, pc and xpsr were set from the same saved frames.
  ASSERT_EQ(Core::AllocFrameRegSet(0, 0), 0);
  const FRAME_REG_SET* pCpu = Core::GetFrameRegSet(0, 0);
  ASSERT_NE(pCpu, nullptr);
  ASSERT_GE(pCpu->NumRegs, 16u);
  const U32 NumRegs = pCpu->NumRegs;
  const int Given = (int)qMin<U32>(NumRegs, 17); // r0 to r15, and xPSR when the core counts it
  std::vector<U64> aTaskValues(NumRegs);
  std::vector<U8> aTaskStatus(NumRegs);
  std::vector<U8> aTaskLoc(NumRegs * 168);
  FRAME_REG_SET Task{};
  Task.NumRegs = NumRegs;
  Task.ValueWidth = 8;
  Task.paValue = aTaskValues.data();
  Task.paStatus = aTaskStatus.data();
  Task.paLoc = aTaskLoc.data();
  ASSERT_EQ(
      RTOSTASK_GetTaskRegsFromPlugin((U32)(Base + 16), RTOSTASK_JoinRegNames({}, NumRegs), &Task),
      0);
  EXPECT_EQ(QList<U64>(aTaskValues.begin(), aTaskValues.begin() + Given), Want.mid(0, Given));
  for (U32 r = (U32)Given; r < NumRegs; r++)
    EXPECT_EQ(aTaskStatus[r], 3) << r;
  QStringList SetRegs;
  const char* const asGdbRegs[17] = {"r0", "r1",  "r2",  "r3",  "r4", "r5", "r6", "r7",  "r8",
                                     "r9", "r10", "r11", "r12", "sp", "lr", "pc", "xpsr"};
  for (int r = 0; r < 17; r++)
    SetRegs << QString("set $%1 = 0x%2").arg(asGdbRegs[r]).arg(Want[r], 0, 16);
  QList<ORACLE_REPLY> Bt;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(sElf), QStringLiteral("rtos_switch"),
                            SetRegs + QStringList({"bt"}), &Bt, &Why))
      << Why.toStdString();
  QStringList GdbFuncs;
  static const QRegularExpression Frame(QStringLiteral("^#\\d+\\s+(?:0x[0-9a-f]+ in )?(\\w+)"));
  for (const QString& Line : Bt.last().Output.split('\n')) {
    const QRegularExpressionMatch M = Frame.match(Line);
    if (M.hasMatch()) GdbFuncs << M.captured(1);
  }
  ASSERT_FALSE(GdbFuncs.isEmpty()) << Bt.last().Output.toStdString();
  // The worker's entry frame returns into task_exit, which task_init stored as its return
  // address; no call ends there, so the call stack names task_exit where gdb, looking one byte
  // before the return address, names the function before it.
  for (int i = 1; i < GdbFuncs.size(); i++)
    if (GdbFuncs[i] == QLatin1String("task_idle")) GdbFuncs[i] = QStringLiteral("task_exit");
  CViewData* pView = CViewData::GetInstance();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pView->IsStopReady(); }, 20000));
  const U32 Serial = pView->GetStopSerial();
  pView->SelectTask((I32)(Base + 16), &Task);
  EXPECT_EQ(pView->GetSelectedTask(), (I32)(Base + 16));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pView->GetStopSerial() != Serial && pView->IsStopReady(); }, 20000));
  QStringList Funcs;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        Funcs.clear();
        for (I32 i = 0; i < pView->GetNumFrames(); i++)
          Funcs << pView->GetFrame(i).GetFuncName();
        return Funcs == GdbFuncs;
      },
      20000))
      << Funcs.join(' ').toStdString() << " / gdb " << GdbFuncs.join(' ').toStdString();
  pView->SelectTask(0, nullptr);

  // Closing the project drops the plug-in.
  T::Main()->OnProjectFileClosed(QString());
  EXPECT_FALSE(OSPLUGIN_IsLoaded());
  EXPECT_TRUE(OSPLUGIN_GetPath().isEmpty());
  EXPECT_EQ(OSPLUGIN_GetPluginAPI()->pfOnUpdate, nullptr);
  _Run("Debug.Stop");
  EXPECT_TRUE(QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000));
  OSPLUGIN_OnDebugEnd();
  ELF_Close();
  TEST_CloseProgram();
  QDir::setCurrent(OldDir);
}
