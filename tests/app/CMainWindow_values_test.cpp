// The variable windows of the real main window against gdb-multiarch on QEMU: each firmware
// fixture at -O0 and -O2 runs to the breakpoints of a table; at each stop every local and
// argument of every frame gdb shows, and the globals the fixture watches, are exported with
// Window.Export from Local Data (every row opened) and from Watched Data 1 (more than 30 rows,
// hidden, shown, then every row opened), and each row's value equals gdb's "print" of the same
// object. The only differences allowed are the notation rows of gdb_notation.h.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "app/CMainWindow.h"
#include "device/CCallStack.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "device/targettogui.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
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
const int _MAX_FRAMES = 3;
const int _MIN_WATCH_ROWS = 32;

// A fixture: its build, its source, the markers of the lines it stops at (in the order the
// program reaches them) and the globals watched at every stop.
struct VALUES_FIXTURE {
  const char* sElf;
  const char* sSource;
  QStringList Stops;
  QStringList Globals;
};

const QStringList _aRowsGlobals = {"g_recs", "g_word", "g_table", "g_cmp", "g_in"};
const QStringList _aPtrsGlobals = {"p_ints", "p_bytes", "p_mid", "p_ubyte", "p_in"};
const QStringList _aValuesGlobals = {"v_char",   "v_int",   "v_uint",  "v_llong",  "v_utext",
                                     "v_flags",  "v_point", "v_shape", "v_matrix", "v_names",
                                     "v_points", "v_small", "v_wide",  "v_bool"};

// clang-format off
const VALUES_FIXTURE _aFixtures[] = {
  {"rows_m3_O0.elf", "rows.c", {"step here", "loop here"}, _aRowsGlobals},
  {"rows_m3_O2.elf", "rows.c", {"step here", "loop here"}, _aRowsGlobals},
  {"ptrs_m3_O0.elf", "ptrs.c", {"pointers here", "pieces here"}, _aPtrsGlobals},
  {"ptrs_m3_O2.elf", "ptrs.c", {"pointers here", "pieces here"}, _aPtrsGlobals},
  {"values_m3_O0.elf", "values.c", {"inspect here"}, _aValuesGlobals},
  {"values_m3_O2.elf", "values.c", {"inspect here"}, _aValuesGlobals},
};
// clang-format on
const int _NUM_FIXTURES = (int)(sizeof(_aFixtures) / sizeof(_aFixtures[0]));

CDevice* _Device() {
  return CDevice::GetInstance();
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

class WindowsAgainstGdb : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    T::Main();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "the windows are driven on a real X server (the xvfb test)";
    ORACLE_SKIP_WITHOUT_TOOLS();
    OldDir = QDir::currentPath();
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
  // A breakpoint at Addr, Debug.Continue (Debug.Reset from a reset vector), the stop there.
  bool RunTo(U64 Addr) {
    CBreakpointWindow* pBPs = CBreakpointWindow::GetInstance();
    pBPs->SetBPOnAddrAsync(Addr, BP_STATE_ON, BP_TYPE_ANY);
    if (!QTest::qWaitFor([&] { return pBPs->GetBPByAddr(Addr).State == BP_STATE_ON; }, 20000))
      return _Fails("the breakpoint");
    if (!_Run("Debug.Continue").isEmpty()) return _Fails("Debug.Continue");
    const bool Stopped = QTest::qWaitFor(
        [&] {
          return _Device()->IsHalted() && (_Device()->GetCurrentPC() & ~1ull) == (Addr & ~1ull);
        },
        30000);
    pBPs->ClearAllBPs();
    Settle();
    return Stopped || _Fails("the stop at the breakpoint");
  }
  // The windows have heard of every event of the device so far.
  static void Settle() {
    TargetToGUI_DrainEvents();
    QCoreApplication::processEvents();
  }
  // The frames and the globals' texts gdb prints at each stop.
  static std::vector<GDB_STOP> GdbStops(const VALUES_FIXTURE& Fix) {
    // gdb's own settings: repeated elements written out, bytes above 127 as octal escapes.
    QStringList Commands = {"set print repeats unlimited", "set charset ASCII"};
    for (int s = 0; s < Fix.Stops.size(); ++s) {
      const QString Location = EXPRTEST_MarkedLine(Fix.sSource, qPrintable(Fix.Stops[s]));
      if (s > 0) Commands << "tbreak " + Location << "continue";
      Commands << "print/x $pc";
      for (int f = 0; f < _MAX_FRAMES; ++f)
        Commands << QString("frame %1").arg(f) << "info symbol $pc"
                 << "info args"
                 << "info locals";
      Commands << "frame 0";
      for (const QString& g : Fix.Globals)
        Commands << "print " + g;
    }
    QList<ORACLE_REPLY> Replies;
    QString Why;
    const QString First = EXPRTEST_MarkedLine(Fix.sSource, qPrintable(Fix.Stops[0]));
    std::vector<GDB_STOP> Stops;
    if (!ORACLE_RunGdb(ORACLE_Firmware(Fix.sElf), First, Commands, &Replies, &Why) ||
        Replies.size() != Commands.size()) {
      ADD_FAILURE() << Why.toStdString();
      return Stops;
    }
    int i = 2;
    for (int s = 0; s < Fix.Stops.size(); ++s) {
      GDB_STOP Stop;
      if (s > 0) i += 2;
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
      for (int g = 0; g < Fix.Globals.size(); ++g, ++i)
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
  void Compare(const QString& Where, const QList<EXPORTED_ROW>& Rows,
               const QHash<QString, QString>& Gdb, bool Children) {
    QList<GDB_NODE> Path; // gdb's node of each level, while it has one
    QList<int> Index;     // the row's number under its parent, per level
    for (const EXPORTED_ROW& Row : Rows) {
      if (Row.Level == 0) {
        Path.clear();
        Index.clear();
        if (!Gdb.contains(Row.Name)) continue; // a row gdb does not list (auto globals)
        Path << GDB_Parse(Gdb.value(Row.Name));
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
  QString OldDir;
  QStringList Used, Differences;
  int Compared = 0;
};

} // namespace

TEST_P(WindowsAgainstGdb, LocalDataAndWatchedDataExportsEqualGdbAtEveryStop) {
  const VALUES_FIXTURE& Fix = _aFixtures[GetParam()];
  SCOPED_TRACE(Fix.sElf);
  const std::vector<GDB_STOP> Stops = GdbStops(Fix);
  ASSERT_EQ((size_t)Fix.Stops.size(), Stops.size());
  ASSERT_TRUE(StartAtMain(Fix.sElf));
  const QString Watch = "Watched Data 1";
  const QString Locals = "Local Data";
  for (int s = 0; s < Fix.Stops.size(); ++s) {
    const QString Where = QString(Fix.sElf) + " at \"" + Fix.Stops[s] + "\"";
    // The marked line's address; gdb's stop where the line does not resolve (a fixture built
    // elsewhere names its sources by a path of that machine).
    const GDB_STOP& Stop = Stops[(size_t)s];
    U64 Addr = ELF_ResolveLocationAddr(EXPRTEST_MarkedLine(Fix.sSource, qPrintable(Fix.Stops[s])));
    if (Addr == ~0ull) Addr = Stop.Pc;
    ASSERT_NE(~0ull, Addr);
    ASSERT_TRUE(RunTo(Addr)) << Where.toStdString();
    CCallStack* pStack = CCallStack::GetInstance();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return pStack->GetNumFrames() >= (int)Stop.Frames.size(); }, 20000));
    for (int f = 0; f < Stop.Frames.size(); ++f) {
      const GDB_FRAME& Frame = Stop.Frames[f];
      const QString In = Where + " frame " + QString::number(f) + " " + Frame.Func;
      pStack->SelectFrame(f);
      pStack->EvalFrame(f);
      Settle();
      QHash<QString, QString> Gdb;
      QStringList Names;
      for (const auto& Value : Frame.Values) {
        Gdb.insert(Value.first, Value.second);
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
      Compare(In + " Local Data", Rows, Gdb, true);
      // Watched Data: the frame's names and the globals, as more rows than the window shows.
      QHash<QString, QString> WatchGdb = Gdb;
      QStringList Texts = Names;
      for (int g = 0; g < Fix.Globals.size(); ++g) {
        if (Stop.Globals[g].isEmpty()) continue;
        WatchGdb.insert(Fix.Globals[g], Stop.Globals[g]);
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
  }
  printf("  %d values compared; notation rows used: %s\n", Compared,
         Used.join("; ").toStdString().c_str());
  EXPECT_TRUE(Differences.isEmpty()) << Differences.join("\n").toStdString();
  EXPECT_GT(Compared, 50);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WindowsAgainstGdb, ::testing::Range(0, _NUM_FIXTURES));
