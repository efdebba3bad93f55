// The variable windows of the real main window against gdb-multiarch on QEMU: each firmware
// fixture runs to the stops of a table (a marked line at its n-th hit; the blocks firmware
// names its sources by paths of another machine, and its lines are written as a user writes
// them); at each stop the PC and every frame's function equal gdb's, and every local and
// argument of every frame gdb shows, and the globals the fixture watches, are exported with
// Window.Export from Local Data (every row opened) and from Watched Data 1 (more than 30 rows,
// hidden, shown, then every row opened), Global Data (every row opened) and the Quick Watch
// dialog's tree; each row's value equals gdb's "print" of the same object. An export taken as
// soon as the target halted has the new stop's values. The only differences allowed are the
// notation rows of gdb_notation.h. An RTOS task selected through the view is what the call
// stack, variable and register windows show, as gdb shows the frame the task's context is.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "app/CMainWindow.h"
#include "device/CCallStack.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "device/targettogui.h"
#include "device/coremod.h"
#include "gui/framework/viewdata.h"
#include "project/CProject.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/callstack/CCallStackDataModel.h"
#include "gui/windows/callstack/CCallStackWindow.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/symbols/CLocalsWindow.h"
#include "gui/windows/symbols/CQuickWatchDialog.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "symbols/symdb.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/device/code_image_util.h"
#include "tests/gui/windows/symbols/gdb_notation.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_tool.h"
#include "tests/values/expr_test_util.h"
#include "tests/values/values_oracle.h"

namespace {
struct CThisFile;
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_values_test"); }
};

namespace {

using T = CMainWindowTest<CThisFile>;

const char _sDevice[] = "SIM-M3-256K";
// The one listing difference: gdb's second copy of an inlined function's block locals.
const char _sAbstractCopies[] = "listing: gdb's copies of inlined block locals";
const int _MAX_FRAMES = 3;
const int _MIN_WATCH_ROWS = 32;

// A stop: the line holding the marker, at its Hit-th hit after the stop before it.
struct VALUES_STOP {
  const char* sMarker;
  int Hit = 1;
};

// A fixture: its build, its source, the stops (in the order the program reaches them) and
// the globals watched at every stop.
struct VALUES_FIXTURE {
  const char* sElf;
  const char* sSource;
  QList<VALUES_STOP> Stops;
  QStringList Globals;
};

const QStringList _aRowsGlobals = {"g_recs", "g_word", "g_table", "g_cmp", "g_in"};
const QStringList _aPtrsGlobals = {"p_ints", "p_bytes", "p_mid", "p_ubyte", "p_in"};
const QStringList _aValuesGlobals = {"v_char",   "v_int",   "v_uint",  "v_llong",  "v_utext",
                                     "v_flags",  "v_point", "v_shape", "v_matrix", "v_names",
                                     "v_points", "v_small", "v_wide",  "v_bool"};
const QStringList _aBlocksGlobals = {"recs",   "cells",  "colours", "buf",    "ch_ctl",   "ch_high",
                                     "ch_neg", "ch_del", "ch_bell", "ch_max", "ch_plain", "b_sink"};
const QStringList _aCastsGlobals = {"c_cells", "c_ptr",    "c_bits", "c_s8",   "c_u8",
                                    "c_s16",   "c_u16",    "c_s32",  "c_u32",  "c_s64",
                                    "c_u64",   "c_states", "c_negs", "c_sink", "c_keep"};
const QStringList _aDeadcodeGlobals = {"g_seed", "g_out"};
const QList<VALUES_STOP> _aBlocksStops = {
    {"/* first loop */", 3}, {"/* innermost x */"}, {"/* block locals */", 4}};
const QList<VALUES_STOP> _aCastsStops = {{"/* casts here */"}, {"/* casts here */"}};
const QList<VALUES_STOP> _aDeadcodeStops = {{"acc = clamp(scramble(acc + g_seed)", 3},
                                            {"sum += i * g_seed;", 5}};
const QStringList _aBasicGlobals = {
    "g_char",   "g_schar",  "g_uchar",   "g_short",  "g_ushort",  "g_int",     "g_uint",
    "g_llong",  "g_ullong", "g_float",   "g_double", "g_ldouble", "g_bool",    "g_color",
    "g_array",  "g_matrix", "g_records", "g_head",   "g_word",    "g_int_ptr", "g_text",
    "g_buffer", "g_op",     "g_table",   "g_sum",    "g_fib"};
// A loop's second turn in build_list, checksum at its third byte, main after the calls.
const QList<VALUES_STOP> _aBasicStops = {{"r->next = g_head;", 2},
                                         {"sum = ((sum << 5) | (sum >> 27)) ^ p[i];", 3},
                                         {"g_int_ptr = &g_matrix[2][3];"}};

// clang-format off
const VALUES_FIXTURE _aFixtures[] = {
  {"rows_m3_O0.elf", "rows.c", {{"step here"}, {"loop here"}}, _aRowsGlobals},
  {"rows_m3_O2.elf", "rows.c", {{"step here"}, {"loop here"}}, _aRowsGlobals},
  {"ptrs_m3_O0.elf", "ptrs.c", {{"pointers here"}, {"pieces here"}}, _aPtrsGlobals},
  {"ptrs_m3_O2.elf", "ptrs.c", {{"pointers here"}, {"pieces here"}}, _aPtrsGlobals},
  {"values_m3_O0.elf", "values.c", {{"inspect here"}}, _aValuesGlobals},
  {"values_m3_O2.elf", "values.c", {{"inspect here"}}, _aValuesGlobals},
  {"blocks_m3_O0.elf", "blocks.c", _aBlocksStops, _aBlocksGlobals},
  {"casts_m3_O0.elf", "casts.c", _aCastsStops, _aCastsGlobals},
  {"deadcode_m3_O0.elf", "deadcode.c", _aDeadcodeStops, _aDeadcodeGlobals},
  {"blocks_m3_O2.elf", "blocks.c", _aBlocksStops, _aBlocksGlobals},
  {"basic_m3_O0.elf", "basic.c", _aBasicStops, _aBasicGlobals},
  {"basic_m3_O2.elf", "basic.c", _aBasicStops, _aBasicGlobals},
  {"deadcode_m3_O2.elf", "deadcode.c", _aDeadcodeStops, _aDeadcodeGlobals},
};
// clang-format on
const int _NUM_FIXTURES = (int)(sizeof(_aFixtures) / sizeof(_aFixtures[0]));

CDevice* _Device() {
  return CDevice::GetInstance();
}

// The stop's line as a user writes it: "file.c:line".
QString _Location(const VALUES_FIXTURE& Fix, int Stop) {
  return EXPRTEST_MarkedLine(Fix.sSource, Fix.Stops[Stop].sMarker);
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(T::Main(), sCommand, Args);
}

bool _Stop() {
  if (!QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000))
    return false;
  return QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000);
}

// One frame gdb shows at a stop: its function and its arguments' and locals' texts.
struct GDB_FRAME {
  QString Func;
  QList<QPair<QString, QString>> Values; // name, value text
};

// One stop as gdb saw it: its frames and the globals' texts.
struct GDB_STOP {
  U64 Pc = ~0ull; // where gdb stopped
  QList<GDB_FRAME> Frames;
  QStringList Globals;
};

// One exported row: its level and its name and value texts.
struct EXPORTED_ROW {
  int Level;
  QString Name;
  QString Value;
};

// gdb's texts by name, in gdb's order: a shadowed local after the one that shadows it.
using GDB_VALUES = QHash<QString, QStringList>;

class WindowsAgainstGdb : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    T::Main();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "the windows are driven on a real X server (the xvfb test)";
    ORACLE_SKIP_WITHOUT_TOOLS();
    OldDir = QDir::currentPath();
    // Every array opens whole, without the question of how many elements to show.
    SYSVAR_SetInt(PREF_ASK_MAX_SYM_MEMBERS, 0);
  }
  void TearDown() override {
    if (_Device() != nullptr && _Device()->IsConnected()) _Stop();
    ELF_Close();
    TEST_CloseProgram();
    QDir::setCurrent(OldDir);
  }
  static bool _Fails(const char* sStep) {
    ADD_FAILURE() << sStep << "; PC " << std::hex << _Device()->GetCurrentPC();
    return false;
  }
  // The main window shown, the program open, F5 attaches; the firmware is programmed and
  // Debug.Reset runs it to main.
  bool StartAtMain(const char* sElf) {
    CMainWindow* pMain = T::Main();
    if (!TEST_PrepareSimBoard(pMain, _sDevice)) return _Fails("the device and the core plug-in");
    pMain->resize(1200, 800);
    pMain->show();
    if (!QTest::qWaitForWindowExposed(pMain)) return _Fails("the window shown");
    const std::string sPath = TEST_FirmwarePath(sElf);
    QDir::setCurrent(QString::fromStdString(TEST_FirmwarePath("")));
    if (ELF_Open(ORACLE_Firmware(sElf)) != 0) return _Fails("the symbols");
    ELF_InstallSrcLocServices();
    if (TEST_OpenProgram(sPath, true) == nullptr) return _Fails("the code image");
    if (!_Run("Debug.SetConnectMode", {"CM_ATTACH_HALT"}).isEmpty()) return _Fails("the mode");
    if (!_Run("Debug.Start").isEmpty()) return _Fails("Debug.Start");
    if (!QTest::qWaitFor([] { return _Device()->IsConnected() && _Device()->IsHalted(); }, 20000))
      return _Fails("attaching and halting");
    if (!QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 1; }, 20000))
      return _Fails("the start-up");
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
      TEST_Load(TEST_ReadElf(sPath));
      if (testing::Test::HasFatalFailure()) return _Fails("the download");
    }
    return RunTo(ELF_ResolveLocationAddr("main"));
  }
  // A breakpoint at Addr, Debug.Continue (Debug.Reset from a reset vector), the stop there;
  // with Heard, the windows have heard of it, else no event of the device after the continue
  // has reached them.
  bool RunTo(U64 Addr, bool Heard = true) {
    CBreakpointWindow* pBPs = CBreakpointWindow::GetInstance();
    // The clearing after the stop before has ended: else the breakpoint at the same address
    // would seem set and be cleared after.
    if (!QTest::qWaitFor([&] { return pBPs->GetBPs(false).isEmpty(); }, 20000))
      return _Fails("the breakpoints cleared");
    pBPs->SetBPOnAddrAsync(Addr, BP_STATE_ON, BP_TYPE_ANY);
    if (!QTest::qWaitFor([&] { return pBPs->GetBPByAddr(Addr).State == BP_STATE_ON; }, 20000))
      return _Fails("the breakpoint");
    if (!_Run("Debug.Continue").isEmpty()) return _Fails("Debug.Continue");
    const auto Wait = [Heard](const std::function<bool()>& IsDone, int Ms) {
      if (Heard) return QTest::qWaitFor(IsDone, Ms);
      QDeadlineTimer Deadline(Ms);
      while (!IsDone()) {
        if (Deadline.hasExpired()) return false;
        QThread::msleep(1);
      }
      return true;
    };
    // The target has resumed: a stop at the address it left is not taken for the new one.
    if (!Wait(
            [] {
              return !_Device()->IsJobScheduled(JT_CONTINUE, 1) &&
                     !_Device()->IsJobExecuting(JT_CONTINUE);
            },
            20000))
      return _Fails("the target resumed");
    const bool Stopped = Wait(
        [&] {
          return _Device()->IsHalted() && (_Device()->GetCurrentPC() & ~1ull) == (Addr & ~1ull);
        },
        30000);
    pBPs->ClearAllBPs();
    if (Heard) Settle();
    return Stopped || _Fails("the stop at the breakpoint");
  }
  // The device's events up to the stop's unwind reach their listeners, and nothing else of the
  // event loop runs: the passes those events queued are still to come.
  static bool HearWithoutPasses() {
    const CViewData* pView = CViewData::GetInstance();
    QDeadlineTimer Deadline(30000);
    while (pView->IsStopAwaited() || !pView->IsStopReady()) {
      if (Deadline.hasExpired()) return _Fails("the stop heard");
      TargetToGUI_DispatchBatch(TARGETTOGUI_BATCH);
      QThread::msleep(1);
    }
    return true;
  }
  // The windows have heard of every event of the device so far.
  static void Settle() {
    TargetToGUI_DrainEvents();
    QCoreApplication::processEvents();
  }
  // The frames and the globals' texts gdb prints at each stop.
  static std::vector<GDB_STOP> GdbStops(const VALUES_FIXTURE& Fix, const QStringList& Globals) {
    // gdb's own settings: repeated elements written out, bytes above 127 as octal escapes.
    QStringList Commands = {"set print repeats unlimited", "set charset ASCII"};
    for (int s = 0; s < Fix.Stops.size(); ++s) {
      const QString Location = _Location(Fix, s);
      for (int h = s > 0 ? 0 : 1; h < Fix.Stops[s].Hit; ++h)
        Commands << "tbreak " + Location << "continue";
      Commands << "print/x $pc";
      for (int f = 0; f < _MAX_FRAMES; ++f)
        Commands << QString("frame %1").arg(f) << "info symbol $pc"
                 << "info args"
                 << "info locals";
      Commands << "frame 0";
      for (const QString& g : Globals)
        Commands << "print " + g;
    }
    QList<ORACLE_REPLY> Replies;
    QString Why;
    const QString First = _Location(Fix, 0);
    std::vector<GDB_STOP> Stops;
    if (!ORACLE_RunGdb(ORACLE_Firmware(Fix.sElf), First, Commands, &Replies, &Why) ||
        Replies.size() != Commands.size()) {
      ADD_FAILURE() << Why.toStdString();
      return Stops;
    }
    int i = 2;
    for (int s = 0; s < Fix.Stops.size(); ++s) {
      GDB_STOP Stop;
      i += 2 * (Fix.Stops[s].Hit - (s > 0 ? 0 : 1));
      GDB_Number(Replies[i++].Output, &Stop.Pc);
      for (int f = 0; f < _MAX_FRAMES; ++f, i += 4) {
        if (Replies[i].Failed || Replies[i + 1].Failed) continue; // no such frame
        GDB_FRAME Frame;
        Frame.Func = Replies[i + 1].Output.section(' ', 0, 0);
        if (Frame.Func == "Reset_Handler" || Frame.Func.startsWith("No")) continue;
        for (int k : {2, 3})
          if (!Replies[i + k].Failed) Frame.Values += GDB_NamedValues(Replies[i + k].Output);
        Stop.Frames << Frame;
      }
      ++i; // frame 0
      for (int g = 0; g < Globals.size(); ++g, ++i)
        Stop.Globals << (Replies[i].Failed ? QString() : ORACLE_PrintValue(Replies[i].Output));
      Stops.push_back(Stop);
    }
    return Stops;
  }
  // Window.Export of a window: its rows with their level, name and value.
  static QList<EXPORTED_ROW> Export(const QString& Window) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("window.csv");
    EXPECT_EQ("", _Run("Window.Export", {Window, Path}).toStdString()) << Window.toStdString();
    return ReadExport(Path);
  }
  // The rows of an exported file.
  static QList<EXPORTED_ROW> ReadExport(const QString& Path) {
    QString Why;
    const QList<QStringList> Rows = TEST_ReadCsv(Path, &Why);
    QList<EXPORTED_ROW> List;
    if (Rows.isEmpty()) return List;
    int NameCol = (int)Rows[0].indexOf("Name");
    if (NameCol < 0) NameCol = (int)Rows[0].indexOf("Expression");
    const int ValueCol = (int)Rows[0].indexOf("Value");
    EXPECT_TRUE(NameCol > 0 && ValueCol > 0) << Rows[0].join("|").toStdString();
    for (int i = 1; i < Rows.size(); ++i)
      List.append({Rows[i].value(0).trimmed().toInt(), Rows[i].value(NameCol).trimmed(),
                   Rows[i].value(ValueCol)});
    return List;
  }
  // Every exported row against gdb's tree of the top-level row it lies in: a top-level row's
  // text with gdb's whole value, each row below with the item at its place.
  // With Each, the top-level rows of one name (Local Data lists shadowed locals too) take
  // gdb's texts of that name one each; else each takes the first (the one in scope).
  void Compare(const QString& Where, const QList<EXPORTED_ROW>& Rows, const GDB_VALUES& Gdb,
               bool Children, bool Each = false) {
    QList<GDB_NODE> Path;      // gdb's node of each level, while it has one
    QList<int> Index;          // the row's number under its parent, per level
    QHash<QString, int> Seen;  // top-level rows of each name so far
    QHash<QString, int> Shown; // top-level rows of each name
    for (const EXPORTED_ROW& Row : Rows)
      if (Row.Level == 0) ++Shown[Row.Name];
    if (Each) {
      // gdb lists the locals of an inlined function's blocks a second time, as it finds them
      // through the abstract instance, each "<optimized out>"; the window lists each once.
      for (auto It = Shown.constBegin(); It != Shown.constEnd(); ++It) {
        const QStringList Extra = Gdb.value(It.key()).mid(It.value());
        for (const QString& Text : Extra)
          if (Text != QLatin1String("<optimized out>"))
            Differences << Where + " " + It.key() + ": gdb lists more than the window, " + Text;
        if (!Extra.isEmpty() && !Used.contains(_sAbstractCopies)) Used << _sAbstractCopies;
      }
    }
    for (const EXPORTED_ROW& Row : Rows) {
      if (Row.Level == 0) {
        Path.clear();
        Index.clear();
        if (!Gdb.contains(Row.Name)) continue; // a row gdb does not list (auto globals)
        // gdb lists the innermost of same-named locals first, Local Data the outermost.
        const QStringList& Texts = Gdb[Row.Name];
        const int n = qMin((int)Texts.size(), Shown[Row.Name]);
        const int k = Each ? Seen[Row.Name]++ : 0;
        Path << GDB_Parse(Texts.value(Each && k < n ? n - 1 - k : 0));
        Index << 0;
        Check(Where + " " + Row.Name, Path.last(), Row.Value);
        continue;
      }
      if (!Children || Path.isEmpty() || Row.Level > Path.size()) continue;
      while (Path.size() > Row.Level)
        Path.removeLast(), Index.removeLast();
      // The item under the node of the level above: by its name (the view may sort the
      // members), else the next one.
      const GDB_NODE Up = Path.last();
      int n = Index.last()++;
      for (int k = 0; k < Up.Items.size(); ++k)
        if (!Up.Items[k].Name.isEmpty() && Up.Items[k].Name == Row.Name) n = k;
      if (!Up.Aggregate || n >= Up.Items.size()) {
        // A pointer's target, or a row beyond gdb's items: nothing of gdb's to compare.
        Path << GDB_NODE();
        Index << 0;
        Path.last().Aggregate = false;
        Path.last().Text = QString();
        continue;
      }
      Path << Up.Items[n];
      Index << 0;
      if (!Up.Items[n].Name.isEmpty() && Up.Items[n].Name != Row.Name) {
        Differences << Where + " " + Row.Name + ": gdb names " + Up.Items[n].Name;
        continue;
      }
      Check(Where + " " + Row.Name, Path.last(), Row.Value);
    }
  }
  void Check(const QString& Where, const GDB_NODE& Gdb, const QString& Shown) {
    if (!Gdb.Aggregate && Gdb.Text.isEmpty()) return;
    ++Compared;
    const QString Why = GDB_CompareTexts(Gdb, GDB_ParseShown(Shown), &Used, Where);
    if (!Why.isEmpty()) Differences << Why + "  [window " + Shown + "]";
  }
  // Watch.Quick on the first text, then each text entered in the dialog's box with Return;
  // the dialog's value tree of each exported and compared with gdb's.
  void QuickWatch(const QString& Where, const QStringList& Texts, const GDB_VALUES& Gdb) {
    if (Texts.isEmpty()) return;
    bool Opened = false;
    auto* pPoll = new QTimer(qApp);
    pPoll->setInterval(10);
    QObject::connect(pPoll, &QTimer::timeout, pPoll, [&, pPoll] {
      auto* pDialog = qobject_cast<CQuickWatchDialog*>(QApplication::activeModalWidget());
      if (pDialog == nullptr) return;
      pPoll->stop();
      pPoll->deleteLater();
      Opened = true;
      QTemporaryDir Dir;
      for (const QString& Text : Texts) {
        QLineEdit* pEdit = pDialog->GetComboBox()->lineEdit();
        // The whole text at once: typed, the box would complete it from its history.
        pEdit->setText(Text);
        QTest::keyClick(pEdit, Qt::Key_Return);
        const QString Path = Dir.filePath("quick.csv");
        QString Error;
        EXPECT_TRUE(pDialog->GetWatchWindow()->Export(Path, Error)) << Error.toStdString();
        const QList<EXPORTED_ROW> Rows = ReadExport(Path);
        EXPECT_TRUE(!Rows.isEmpty() && Rows[0].Name == Text) << Text.toStdString();
        Compare(Where, Rows, Gdb, true);
      }
      QTest::mouseClick(pDialog->findChild<QPushButton*>("buttonClose"), Qt::LeftButton);
    });
    pPoll->start();
    EXPECT_EQ("", _Run("Watch.Quick", {Texts[0]}).toStdString());
    EXPECT_TRUE(Opened) << Where.toStdString();
  }
  QString OldDir;
  QStringList Used, Differences;
  int Compared = 0;
};

} // namespace

TEST_P(WindowsAgainstGdb, LocalDataAndWatchedDataExportsEqualGdbAtEveryStop) {
  const VALUES_FIXTURE& Fix = _aFixtures[GetParam()];
  SCOPED_TRACE(Fix.sElf);
  ASSERT_TRUE(StartAtMain(Fix.sElf));
  // The watched globals first, then every other global the program has, for Global Data; a
  // name two globals share is left to the watched ones.
  QStringList Globals = Fix.Globals, Shared;
  for (ELF_SYM_HANDLE h : ELF_GetGlobalVars()) {
    const QString Name = ELF_GetSymName(h);
    if (Globals.contains(Name) && !Fix.Globals.contains(Name)) Shared << Name;
    if (!Globals.contains(Name)) Globals << Name;
  }
  for (const QString& Name : Shared)
    Globals.removeAll(Name);
  const std::vector<GDB_STOP> Stops = GdbStops(Fix, Globals);
  ASSERT_EQ((size_t)Fix.Stops.size(), Stops.size());
  const QString Watch = "Watched Data 1";
  const QString Locals = "Local Data";
  for (int s = 0; s < Fix.Stops.size(); ++s) {
    const VALUES_STOP& At = Fix.Stops[s];
    const QString Where =
        QString(Fix.sElf) + " at \"" + At.sMarker + "\" hit " + QString::number(At.Hit);
    // The marked line's address, as a user writes the line.
    const GDB_STOP& Stop = Stops[(size_t)s];
    const U64 Addr = ELF_ResolveLocationAddr(_Location(Fix, s));
    ASSERT_NE(~0ull, Addr) << Where.toStdString();
    for (int h = 0; h < At.Hit; ++h)
      ASSERT_TRUE(RunTo(Addr, h + 1 < At.Hit)) << Where.toStdString();
    EXPECT_EQ(Stop.Pc, _Device()->GetCurrentPC() & ~1ull) << Where.toStdString();
    // An export as soon as the target halted, before the windows are known to have heard of
    // the stop (every other stop: heard, but before the event loop ran the windows' passes):
    // the rows left from the stop before (frame 0's names and the watched globals) have this
    // stop's values.
    if (s % 2 == 0 && s > 0) {
      ASSERT_TRUE(HearWithoutPasses()) << Where.toStdString();
    }
    if (s > 0) {
      GDB_VALUES Now;
      if (!Stop.Frames.isEmpty())
        for (const auto& Value : Stop.Frames[0].Values)
          Now[Value.first] << Value.second;
      for (int g = 0; g < Fix.Globals.size(); ++g)
        if (!Stop.Globals[g].isEmpty() && !Now.contains(Fix.Globals[g]))
          Now[Fix.Globals[g]] << Stop.Globals[g];
      Compare(Where + " Watched Data (at the halt)", Export(Watch), Now, false);
    }
    Settle();
    CCallStack* pStack = CCallStack::GetInstance();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pStack->GetNumFrames() >= (int)Stop.Frames.size(); }, 20000));
    for (int f = 0; f < Stop.Frames.size(); ++f)
      EXPECT_EQ(Stop.Frames[f].Func.toStdString(),
                ELF_GetSymName(pStack->GetFrame(f).hOuterFunc).toStdString())
          << Where.toStdString() << " frame " << f;
    for (int f = 0; f < Stop.Frames.size(); ++f) {
      const GDB_FRAME& Frame = Stop.Frames[f];
      const QString In = Where + " frame " + QString::number(f) + " " + Frame.Func;
      pStack->SelectFrame(f);
      pStack->EvalFrame(f);
      Settle();
      GDB_VALUES Gdb;
      QStringList Names;
      for (const auto& Value : Frame.Values) {
        Gdb[Value.first] << Value.second;
        Names << Value.first;
      }
      // Local Data, every row opened.
      ASSERT_EQ("", _Run("Window.Show", {Locals}).toStdString());
      ASSERT_EQ("", _Run("Window.ExpandAll", {Locals}).toStdString());
      QList<EXPORTED_ROW> Rows = Export(Locals);
      QStringList Listed;
      for (const EXPORTED_ROW& Row : Rows)
        if (Row.Level == 0) Listed << Row.Name;
      for (const QString& Name : Names)
        EXPECT_TRUE(Listed.contains(Name))
            << (In + ": " + Name + " not in Local Data").toStdString();
      Compare(In + " Local Data", Rows, Gdb, true, true);
      // Watched Data: the frame's names and the globals, as more rows than the window shows.
      GDB_VALUES WatchGdb = Gdb;
      QStringList Texts = Names;
      for (int g = 0; g < Fix.Globals.size(); ++g) {
        if (Stop.Globals[g].isEmpty()) continue;
        if (!WatchGdb.contains(Fix.Globals[g])) WatchGdb[Fix.Globals[g]] << Stop.Globals[g];
        Texts << Fix.Globals[g];
      }
      for (int k = 0; Texts.size() < _MIN_WATCH_ROWS; ++k)
        Texts << Texts[k];
      ASSERT_EQ("", _Run("Window.Show", {Watch}).toStdString());
      ASSERT_EQ("", _Run("Window.Clear", {Watch}).toStdString());
      ASSERT_EQ("", _Run("Window.Close", {Watch}).toStdString());
      for (const QString& Text : Texts)
        ASSERT_EQ("", _Run("Window.Add", {Watch, Text}).toStdString()) << Text.toStdString();
      Rows = Export(Watch);
      EXPECT_EQ(Texts.size(), Rows.size());
      Compare(In + " Watched Data (hidden)", Rows, WatchGdb, false);
      ASSERT_EQ("", _Run("Window.Show", {Watch}).toStdString());
      Compare(In + " Watched Data (shown)", Export(Watch), WatchGdb, false);
      ASSERT_EQ("", _Run("Window.ExpandAll", {Watch}).toStdString());
      Compare(In + " Watched Data (opened)", Export(Watch), WatchGdb, true);
    }
    pStack->SelectFrame(0);
    pStack->EvalFrame(0);
    Settle();
    GDB_VALUES GlobalGdb, QuickGdb;
    for (int g = 0; g < Globals.size(); ++g)
      if (!Stop.Globals[g].isEmpty()) GlobalGdb[Globals[g]] << Stop.Globals[g];
    // Global Data, every row opened: each global gdb prints.
    ASSERT_EQ("", _Run("Window.Show", {"Global Data"}).toStdString());
    ASSERT_EQ("", _Run("Window.ExpandAll", {"Global Data"}).toStdString());
    const QList<EXPORTED_ROW> GlobalRows = Export("Global Data");
    EXPECT_FALSE(GlobalRows.isEmpty()) << Where.toStdString();
    Compare(Where + " Global Data", GlobalRows, GlobalGdb, true);
    // Quick Watch: frame 0's names and the watched globals, one after the other.
    if (!Stop.Frames.isEmpty())
      for (const auto& Value : Stop.Frames[0].Values)
        QuickGdb[Value.first] << Value.second;
    for (const QString& Name : Fix.Globals)
      if (GlobalGdb.contains(Name) && !QuickGdb.contains(Name)) QuickGdb[Name] = GlobalGdb[Name];
    const QStringList Texts = QuickGdb.keys();
    QuickWatch(Where + " Quick Watch", Texts, QuickGdb);
  }
  printf("  %d values compared; notation rows used: %s\n", Compared,
         Used.join("; ").toStdString().c_str());
  EXPECT_TRUE(Differences.isEmpty()) << Differences.join("\n").toStdString();
  EXPECT_GT(Compared, 50);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WindowsAgainstGdb, ::testing::Range(0, _NUM_FIXTURES));

namespace {

// gdb's "info registers" lines ("r7   0x2000ffd0   536936400") as name -> value; a register
// gdb cannot give in the frame ("<not saved>") is left out.
QMap<QString, U64> _GdbRegisters(const QString& Output) {
  QMap<QString, U64> Regs;
  static const QRegularExpression Re(QStringLiteral("^(\\w+)\\s+0x([0-9a-fA-F]+)"),
                                     QRegularExpression::MultilineOption);
  for (auto It = Re.globalMatch(Output); It.hasNext();) {
    const QRegularExpressionMatch m = It.next();
    Regs.insert(m.captured(1), m.captured(2).toULongLong(nullptr, 16));
  }
  return Regs;
}

// The number of a value the windows show in hexadecimal: "0x2000_FFD0", "0000 02A8",
// "0x08 (nzCvq)"; false for none (dashes).
bool _HexShown(QString Text, U64* pValue) {
  Text = Text.section(QLatin1Char('('), 0, 0).remove(QLatin1String("0x"));
  static const QRegularExpression NotHex(QStringLiteral("[^0-9A-Fa-f]"));
  Text.remove(NotHex);
  bool Ok = false;
  *pValue = Text.toULongLong(&Ok, 16);
  return Ok && !Text.isEmpty();
}

// One task of a task list recorded at a stop, as an RTOS plug-in hands it over: its id and its
// saved core registers (r0..r12, sp, lr, pc as the core plug-in numbers them).
struct RECORDED_TASK {
  I32 Id;
  std::vector<U64> aValue;
  std::vector<U8> aStatus; // 0 saved, 1 not
  FRAME_REG_SET Set;
};

RECORDED_TASK _RecordTask(I32 Id, const QMap<QString, U64>& Regs, U32 NumRegs) {
  RECORDED_TASK t = {Id, std::vector<U64>(NumRegs, 0), std::vector<U8>(NumRegs, 1), {}};
  for (U32 r = 0; r < NumRegs && r < 16; r++) {
    const QString Name = r == 13 ? "sp" : r == 14 ? "lr" : r == 15 ? "pc" : QString("r%1").arg(r);
    if (!Regs.contains(Name)) continue;
    t.aValue[r] = Regs.value(Name);
    t.aStatus[r] = 0;
  }
  t.Set.NumRegs = NumRegs;
  t.Set.ValueWidth = 8;
  t.Set.paValue = t.aValue.data();
  t.Set.paStatus = t.aStatus.data();
  return t;
}

// A call stack row: its function, and its PC (the context's own row) or its source line (a
// caller's row), as the window shows them.
struct SHOWN_FRAME {
  QString Func;
  U64 PC;   // ~0: not compared
  U32 Line; // 0: not compared
  bool operator==(const SHOWN_FRAME& o) const {
    return Func == o.Func && (PC == ~0ull || o.PC == ~0ull || PC == o.PC) &&
           (Line == 0 || o.Line == 0 || Line == o.Line);
  }
};

std::string _FramesText(const QList<SHOWN_FRAME>& a) {
  QStringList Texts;
  for (const SHOWN_FRAME& f : a)
    Texts << QStringLiteral("%1 0x%2 :%3").arg(f.Func).arg(f.PC, 0, 16).arg(f.Line);
  return Texts.join(QStringLiteral(" | ")).toStdString();
}

// The frame rows of the call stack window down to main (gdb's backtrace ends there).
QList<SHOWN_FRAME> _ShownFrames() {
  QList<SHOWN_FRAME> Frames;
  const CCallStackWindow* pWindow = T::Main()->findChild<CCallStackWindow*>();
  if (pWindow == nullptr) return Frames;
  const CCallStackDataModel* pModel = pWindow->GetCallStackModel();
  for (int Row = 0; Row < pModel->rowCount(); Row++) {
    if (pModel->IsStopReasonRow(Row)) continue;
    auto Text = [&](int Column) {
      return pModel->index(Row, Column).data(Qt::DisplayRole).toString();
    };
    // "values.c:130:3": the line, the column left out.
    static const QRegularExpression FileLine(QStringLiteral("[^/\\\\:]+:\\s*(\\d+)"));
    SHOWN_FRAME f = {Text(CCallStackDataModel::COLUMN_FUNCTION).section('(', 0, 0).trimmed(), ~0ull,
                     FileLine.match(Text(CCallStackDataModel::COLUMN_SOURCE)).captured(1).toUInt()};
    if (!_HexShown(Text(CCallStackDataModel::COLUMN_PC), &f.PC)) f.PC = ~0ull;
    Frames << f;
    if (f.Func == QLatin1String("main")) break;
  }
  return Frames;
}

class TaskContextAgainstGdb : public WindowsAgainstGdb {};

} // namespace

// A task selected through the view, as the RTOS window or a plug-in window selects one, is
// what every window shows. The task list is recorded at the values firmware's inspect stop
// from gdb on QEMU: the running task with frame 0's registers, a second task whose saved
// context is frame 1's (it resumes in main at the return address). Selecting the second, then
// the running task, the call stack window's rows equal gdb's frames from that frame on (the
// function; the context's own PC, a caller's source line), the Local Data rows (as the window
// holds them, then exported) and the Watched Data rows gdb's "info args" and "info locals"
// there, and the Registers window's R7, SP and PC its "info registers"; the CPU's own context
// again shows frame 0. A caller's call-site PC is left out: it is found from the instruction
// store, which the device change empties and the session may not have refilled by then.
TEST_F(TaskContextAgainstGdb, EveryWindowFollowsATaskSelectedThroughTheView) {
  const VALUES_FIXTURE* pFix = nullptr;
  for (const VALUES_FIXTURE& f : _aFixtures)
    if (QLatin1String(f.sElf) == QLatin1String("values_m3_O0.elf")) pFix = &f;
  ASSERT_NE(pFix, nullptr);
  const VALUES_FIXTURE& Fix = *pFix;
  const std::vector<GDB_STOP> Stops = GdbStops(Fix, {});
  ASSERT_EQ(Stops.size(), 1u);
  ASSERT_EQ(Stops[0].Frames.size(), 2) << "inspect and main";
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(Fix.sElf), _Location(Fix, 0),
                            {"info registers", "frame 1", "info registers", "info frame"}, &Replies,
                            &Why))
      << Why.toStdString();
  ASSERT_EQ(Replies.size(), 4);
  const QMap<QString, U64> aGdbRegs[2] = {_GdbRegisters(Replies[0].Output),
                                          _GdbRegisters(Replies[2].Output)};
  // "pc = 0x3fc in main (values.c:130); saved pc = ...": the line of main's call.
  static const QRegularExpression PcIn(
      QStringLiteral("pc = 0x[0-9a-f]+ in \\S+ \\([^:()]+:(\\d+)\\)"));
  const U32 CallLine = PcIn.match(Replies[3].Output).captured(1).toUInt();
  ASSERT_NE(CallLine, 0u) << Replies[3].Output.toStdString();
  for (const QMap<QString, U64>& Regs : aGdbRegs)
    ASSERT_TRUE(Regs.contains("sp") && Regs.contains("pc") && Regs.contains("r7"));

  // The device as a project names it, so that the register window describes its core.
  ASSERT_EQ("", _Run("Project.SetDevice", {_sDevice}).toStdString());
  ASSERT_TRUE(StartAtMain(Fix.sElf));
  const QString Watch = "Watched Data 1";
  const QString Locals = "Local Data";
  for (const QString& Name :
       {QStringLiteral("Call Stack"), Locals, Watch, QStringLiteral("Registers")})
    ASSERT_EQ("", _Run("Window.Show", {Name}).toStdString()) << Name.toStdString();
  // The core's CPU register description, as a project names it.
  const QString CpuFile = QStringLiteral(TEST_INSTALL_DIR "/Plugins/Core/cpu_armv7m.xml");
  ASSERT_EQ("", _Run("Project.AddSvdFile", {"\"" + CpuFile + "\""}).toStdString());
  ASSERT_TRUE(RunTo(ELF_ResolveLocationAddr(_Location(Fix, 0))));
  ASSERT_EQ(aGdbRegs[0].value("pc"), _Device()->GetCurrentPC() & ~1ull);
  CViewData* pView = CViewData::GetInstance();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pView->IsStopReady(); }, 20000));
  ASSERT_EQ(Core::AllocFrameRegSet(0, 0), 0);
  const FRAME_REG_SET* pCpu = Core::GetFrameRegSet(0, 0);
  ASSERT_NE(pCpu, nullptr);
  ASSERT_GE(pCpu->NumRegs, 16u);
  // The core plug-in numbers the PC 15 and the SP 13, as the task contexts do.
  ASSERT_EQ(pCpu->paStatus[15], 0);
  ASSERT_EQ(pCpu->paValue[15] & ~1ull, aGdbRegs[0].value("pc"));
  const RECORDED_TASK aTask[] = {_RecordTask(1, aGdbRegs[0], pCpu->NumRegs),
                                 _RecordTask(2, aGdbRegs[1], pCpu->NumRegs)};

  // Each selection: the task, gdb's frame its context is, and what the windows show then.
  const struct {
    const char* sWhat;
    const RECORDED_TASK* pTask; // null: the CPU's own context
    int GdbFrame;
  } aSelect[] = {
      {"the second task, saved in main", &aTask[1], 1},
      {"the running task", &aTask[0], 0},
      {"the CPU's own context", nullptr, 0},
  };
  for (const auto& s : aSelect) {
    SCOPED_TRACE(s.sWhat);
    const U32 Serial = pView->GetStopSerial();
    pView->SelectTask(s.pTask ? s.pTask->Id : 0, s.pTask ? &s.pTask->Set : nullptr);
    EXPECT_EQ(pView->GetSelectedTask(), s.pTask ? s.pTask->Id : 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pView->GetStopSerial() != Serial && pView->IsStopReady(); }, 20000));
    // The call stack: gdb's frames from the context's frame on; the context's own PC, the
    // callers' lines.
    QList<SHOWN_FRAME> Want;
    for (int f = s.GdbFrame; f < 2; f++) {
      if (f == s.GdbFrame) {
        Want << SHOWN_FRAME{Stops[0].Frames[f].Func, aGdbRegs[f].value("pc"), 0};
      } else {
        Want << SHOWN_FRAME{Stops[0].Frames[f].Func, ~0ull, CallLine};
      }
    }
    QList<SHOWN_FRAME> Shown;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (Shown = _ShownFrames()) == Want; }, 20000))
        << "shown " << _FramesText(Shown) << "\ngdb   " << _FramesText(Want);
    // Local Data and Watched Data: gdb's "info args" and "info locals" of that frame.
    const GDB_FRAME& Frame = Stops[0].Frames[s.GdbFrame];
    const QString In = QString(s.sWhat) + " " + Frame.Func;
    GDB_VALUES Gdb;
    QStringList Names;
    for (const auto& Value : Frame.Values) {
      Gdb[Value.first] << Value.second;
      Names << Value.first;
    }
    ASSERT_FALSE(Names.isEmpty());
    Names.sort();
    // The window's own rows follow, before any command asks it.
    const CSymbolsDataModel* pLocals = T::Main()->findChild<CLocalsWindow*>()->GetSymbolsModel();
    QStringList Roots;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          Roots.clear();
          for (int r = 0; r < pLocals->GetNumRoots(); r++)
            Roots << pLocals->GetRoot(r)->Name;
          Roots.sort();
          return Roots == Names;
        },
        20000))
        << In.toStdString() << ": " << Roots.join(",").toStdString();
    ASSERT_EQ("", _Run("Window.ExpandAll", {Locals}).toStdString());
    const QList<EXPORTED_ROW> Rows = Export(Locals);
    QStringList Listed;
    for (const EXPORTED_ROW& Row : Rows)
      if (Row.Level == 0) Listed << Row.Name;
    Listed.sort();
    EXPECT_EQ(Names.join(",").toStdString(), Listed.join(",").toStdString()) << In.toStdString();
    Compare(In + " Local Data", Rows, Gdb, true, true);
    ASSERT_EQ("", _Run("Window.Clear", {Watch}).toStdString());
    for (const QString& Name : Names)
      ASSERT_EQ("", _Run("Window.Add", {Watch, Name}).toStdString()) << Name.toStdString();
    Compare(In + " Watched Data", Export(Watch), Gdb, false);
    // Registers: the frame's R7, SP and PC, as the rows show them.
    ASSERT_EQ("", _Run("Window.ExpandAll", {"Registers"}).toStdString());
    const CRegisterWindow* pRegs = qobject_cast<CRegisterWindow*>(T::Main()->GetRegisterWindow(0));
    ASSERT_NE(pRegs, nullptr);
    const CRegistersDataModel* pRegModel = pRegs->GetRegistersModel();
    for (const char* sReg : {"R7", "SP", "PC"}) {
      const QString Key = QStringLiteral("CPU.Core.") + sReg;
      QModelIndex Row;
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return (Row = pRegModel->FindItemIndex(Key, 1)).isValid(); }, 20000))
          << sReg << " rows " << pRegModel->rowCount() << " files "
          << CProject::GetInstance()->GetSvdFiles().join(",").toStdString();
      const U64 Gdb = aGdbRegs[s.GdbFrame].value(QString(sReg).toLower());
      QString Text;
      U64 v = ~0ull;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            Text = Row.sibling(Row.row(), 2).data(ROLE_EXPORT_TEXT).toString();
            return _HexShown(Text, &v) && v == Gdb;
          },
          20000))
          << sReg << " shown " << Text.toStdString() << ", gdb 0x" << std::hex << Gdb;
    }
  }
  printf("  %d values compared; notation rows used: %s\n", Compared,
         Used.join("; ").toStdString().c_str());
  EXPECT_TRUE(Differences.isEmpty()) << Differences.join("\n").toStdString();
}
