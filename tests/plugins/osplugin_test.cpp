// The native RTOS plug-in host over the fixture library and its variants: loading and its
// failures, the once-per-session start, unloading; the host API on the simulated board
// stopped at the first rtos_switch of rtos_m3_O1.elf against gdb-multiarch on QEMU and nm.
// The entries that read the target through the commands run in the main-window session test.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QLibrary>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include "gui/windows/timeline/timeline.h"
#include "gui/windows/timeline/timeline_panes.h"
#include "device/devsession.h"
#include "plugins/osplugin.h"
#include "tests/values/values_oracle.h"
#include "tools/exprctl/exprtarget.h"

namespace {

// How often the loaded fixture's entry ran ("init", "start", "end", "update"); -1 without it.
int _Count(const char* sWhich) {
  QLibrary Lib(OSPLUGIN_GetPath());
  auto pfCount = reinterpret_cast<int (*)(const char*)>(Lib.resolve("RTOS_NATIVE_Count"));
  return pfCount != nullptr ? pfCount(sWhich) : -1;
}

// Whether the library at the path is mapped into the process.
bool _IsMapped(const QString& Path) {
  void* h = dlopen(QFile::encodeName(Path).constData(), RTLD_LAZY | RTLD_NOLOAD);
  if (h == nullptr) return false;
  dlclose(h);
  return true;
}

// A list view as the RTOS window offers it to the host API: one table of texts.
struct TEST_VIEW {
  QStringList Columns;
  QList<QStringList> Rows;
  QStringList Commands; // the commands received, in order
};
TEST_VIEW _View;
constexpr U32 _VIEW_HANDLE = 0x1234abcd;

const OSPLUGIN_LISTVIEW _ListView = {
    [] { return _VIEW_HANDLE; },
    [](const QString& Cmd, const QVariantList& Args) {
      _View.Commands << Cmd;
      if (Cmd == "AddColumn") {
        _View.Columns << Args[0].toString();
      } else if (Cmd == "AddRow") {
        _View.Rows << QStringList();
      } else if (Cmd == "SetValue") {
        const int Row = Args[0].toInt(), Col = Args[1].toInt();
        if (Row < 0 || Row >= _View.Rows.size() || Col < 0 || Col >= _View.Columns.size()) return;
        while (_View.Rows[Row].size() <= Col)
          _View.Rows[Row] << QString();
        _View.Rows[Row][Col] = Args[2].toString();
      }
    },
    [] { _View.Rows.clear(); },
    [](int Row, int Col) {
      return Row >= 0 && Row < _View.Rows.size() && Col >= 0 && Col < _View.Rows[Row].size()
                 ? _View.Rows[Row][Col]
                 : QString();
    },
    [] { return (int)_View.Columns.size(); },
    [](const QString& Name) {
      for (int i = 0; i < _View.Columns.size(); i++)
        if (_View.Columns[i].compare(Name, Qt::CaseInsensitive) == 0) return i;
      return -1;
    },
    [] { return (int)_View.Rows.size(); },
};

// gdb's number in "$1 = 48", "$2 = 0x20000c34" or "$3 = (uint32_t *) 0x4 <sim_vectors+4>".
U64 _GdbNumber(const QString& Output) {
  const QRegularExpressionMatch M = QRegularExpression("^(?:\\([^)]*\\)\\s*)?(0x[0-9a-fA-F]+|\\d+)")
                                        .match(ORACLE_PrintValue(Output));
  return M.hasMatch() ? M.captured(1).toULongLong(nullptr, 0) : ~0ULL;
}

U64 _NmAddr(const QString& Elf, const QString& Name) {
  QProcess Nm;
  Nm.start(QStringLiteral(ARM_NM), {Elf});
  if (!Nm.waitForFinished(30000)) return 0;
  for (const QString& Line : QString::fromLatin1(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList Fields = Line.split(' ', Qt::SkipEmptyParts);
    if (Fields.size() == 3 && Fields[2] == Name) return Fields[0].toULongLong(nullptr, 16);
  }
  return 0;
}

} // namespace

// The fixture and its variants: what a load gives, and what the host keeps of it.
TEST(NativeRtosHost, LoadOutcomes) {
  const struct {
    const char* sPath;
    bool Loads;
    const char* sError;
    const char* sName;
    int Version;
    bool KeepsPath;
  } aCases[] = {
      {RTOS_NATIVE_LIB, true, "", "Test RTOS native", 102, true},
      {RTOS_NATIVE_BAD_NAME_LIB, false, OSPLUGIN_ERR_NAME, "", 0, true},
      {RTOS_NATIVE_BAD_VERSION_LIB, true, "", "Test RTOS native", 0, true},
      {RTOS_NATIVE_NO_SETAPI_LIB, false, OSPLUGIN_ERR_EXPORTS, "", 0, false},
      {"/nonexistent/rtos_plugin.so", false, OSPLUGIN_ERR_NOT_LOADED, "", 0, false},
  };
  for (const auto& Case : aCases) {
    SCOPED_TRACE(Case.sPath);
    EXPECT_EQ(OSPLUGIN_Load(QString::fromUtf8(Case.sPath)), Case.Loads);
    EXPECT_EQ(OSPLUGIN_IsLoaded(), Case.Loads);
    EXPECT_EQ(OSPLUGIN_GetError(), QString::fromLatin1(Case.sError));
    EXPECT_EQ(OSPLUGIN_GetName(), QString::fromLatin1(Case.sName));
    EXPECT_EQ(OSPLUGIN_GetVersion(), Case.Version);
    EXPECT_EQ(OSPLUGIN_GetPath(), Case.KeepsPath ? QString::fromUtf8(Case.sPath) : QString());
    // A failed load calls nothing of the library.
    const PLUGIN_API* pApi = OSPLUGIN_GetPluginAPI();
    EXPECT_EQ(pApi->NumEntries, OSPLUGIN_API_COUNT);
    EXPECT_EQ(pApi->pfOnUpdate != nullptr, Case.Loads);
    if (!Case.Loads) {
      EXPECT_EQ(OSPLUGIN_OnUpdate(0), -1);
    }
  }
  EXPECT_TRUE(OSPLUGIN_Exit());
  EXPECT_FALSE(OSPLUGIN_IsLoaded());
  EXPECT_TRUE(OSPLUGIN_GetPath().isEmpty());
  EXPECT_TRUE(OSPLUGIN_GetError().isEmpty());
}

// OnDebugStart reaches the plug-in once per session; OnDebugEnd always, and re-arms it.
TEST(NativeRtosHost, DebugStartOncePerSession) {
  ASSERT_TRUE(OSPLUGIN_Load(RTOS_NATIVE_LIB));
  OSPLUGIN_OnDebugEnd();
  const int Ends = _Count("end");
  EXPECT_EQ(_Count("start"), 0);
  EXPECT_EQ(OSPLUGIN_OnDebugStart(), 0);
  EXPECT_EQ(OSPLUGIN_OnDebugStart(), 0);
  EXPECT_EQ(_Count("start"), 1);
  EXPECT_EQ(OSPLUGIN_OnDebugEnd(), 0);
  EXPECT_EQ(OSPLUGIN_OnDebugEnd(), 0);
  EXPECT_EQ(_Count("end"), Ends + 2);
  OSPLUGIN_OnDebugStart();
  EXPECT_EQ(_Count("start"), 2);
  // While the main window closes the update is not passed on.
  DEVSESSION_SetAppExiting(true);
  EXPECT_EQ(OSPLUGIN_OnUpdate(0), -1);
  DEVSESSION_SetAppExiting(false);
  EXPECT_EQ(_Count("update"), 0);
  OSPLUGIN_Exit();
  OSPLUGIN_OnDebugEnd();
}

// Loading a second library unloads the first before anything of the second runs; exit
// unloads the library itself; a stand-in table clears the library's entries.
TEST(NativeRtosHost, SecondLibraryReplacesTheFirst) {
  ASSERT_TRUE(OSPLUGIN_Load(RTOS_NATIVE_LIB));
  EXPECT_TRUE(_IsMapped(RTOS_NATIVE_LIB));
  ASSERT_TRUE(OSPLUGIN_Load(RTOS_NATIVE_BAD_VERSION_LIB));
  EXPECT_FALSE(_IsMapped(RTOS_NATIVE_LIB));
  EXPECT_TRUE(_IsMapped(RTOS_NATIVE_BAD_VERSION_LIB));
  EXPECT_EQ(OSPLUGIN_GetPath(), QString(RTOS_NATIVE_BAD_VERSION_LIB));
  EXPECT_TRUE(OSPLUGIN_Exit());
  EXPECT_FALSE(_IsMapped(RTOS_NATIVE_BAD_VERSION_LIB));
  EXPECT_FALSE(OSPLUGIN_IsLoaded());
  EXPECT_EQ(OSPLUGIN_GetPluginAPI()->pfGetTaskRegsV2, nullptr);
  EXPECT_EQ(OSPLUGIN_GetTaskRegsV2(1, nullptr, nullptr, "", 0), -1);
  EXPECT_EQ(OSPLUGIN_GetTaskRegs(1, nullptr, nullptr, "", 0), -1);
  EXPECT_EQ(OSPLUGIN_OnDebugEnd(), -1);
  int Result = 0;
  EXPECT_FALSE(OSPLUGIN_CallInit(&Result));
}

// The host API on the board at the first rtos_switch: the symbol queries against gdb and nm,
// the list-view entries on a stand-in view, the context-switch address against nm; the
// refusals.
TEST(NativeRtosApi, OnTheRtosFirmware) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString Elf = ORACLE_Firmware("rtos_m3_O1.elf");
  const QStringList Commands = {"print &((struct task *) 0)->wake",
                                "print &((struct task *) 0)->sp", "print sizeof(rtos_tasks)",
                                "print/x &rtos_tasks"};
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, QStringLiteral("rtos_switch"), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Replies.size(), Commands.size());
  const U64 PendSV = _NmAddr(Elf, "PendSV_Handler");
  ASSERT_NE(PendSV, 0u);

  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  ASSERT_TRUE(EXPRTARGET_RunTo(QStringLiteral("rtos_switch"), &Why)) << Why.toStdString();
  ASSERT_TRUE(OSPLUGIN_Load(RTOS_NATIVE_LIB)) << OSPLUGIN_GetError().toStdString();
  const DEBUGGER_API* pApi = OSPLUGIN_GetDebuggerAPI();
  ASSERT_EQ(pApi->NumEntries, OSPLUGIN_DEBUGGER_API_COUNT);

  // Symbols: a missing name, members as offsets, a variable's address and size.
  const struct {
    const char* sSym;
    const char* sMember;
    int Result;
    U64 Addr, Size;
  } aSyms[] = {
      {"no_such_symbol_here", nullptr, 0, 0, 0},
      {"task", "wake", 0, _GdbNumber(Replies[0].Output), 4},
      {"task", "sp", 0, _GdbNumber(Replies[1].Output), 4},
      {"task", "no_such_member", -1, 0, 0},
      {"rtos_tasks", nullptr, 0, _GdbNumber(Replies[3].Output), _GdbNumber(Replies[2].Output)},
  };
  for (const auto& Case : aSyms) {
    SCOPED_TRACE(Case.sMember != nullptr ? Case.sMember : Case.sSym);
    uint32_t Addr = 0xdead, Size = 0xbeef;
    EXPECT_EQ(pApi->pfGetSymInfo(Case.sSym, Case.sMember, &Addr, &Size), Case.Result);
    EXPECT_EQ(Addr, Case.Addr);
    EXPECT_EQ(Size, Case.Size);
  }
  EXPECT_EQ(pApi->pfGetSymInfo("rtos_tasks", nullptr, nullptr, nullptr), 0);

  // Memory: null buffers and zero counts are refused before any target access.
  uint32_t CurAddr = 0, Size = 0, Current = 0xffffffff;
  ASSERT_EQ(pApi->pfGetSymInfo("rtos_current", nullptr, &CurAddr, &Size), 0);
  EXPECT_EQ(pApi->pfReadMem(CurAddr, 0, &Current), -1);
  EXPECT_EQ(pApi->pfReadMem(CurAddr, 4, nullptr), -1);
  EXPECT_EQ(Current, 0xffffffffu);
  char acBuf[8] = {};
  EXPECT_EQ(pApi->pfGetVar(nullptr, acBuf, 4), -5);
  EXPECT_EQ(pApi->pfGetVar("rtos_current", nullptr, 4), -5);
  EXPECT_EQ(pApi->pfGetVar("rtos_current", acBuf, 0), -5);
  EXPECT_LT(pApi->pfGetVar("rtos_current +", acBuf, 4), 0);

  // Without a window every list-view entry refuses; so does handle 0 with one.
  _View = {};
  for (int WithView = 0; WithView < 2; WithView++) {
    SCOPED_TRACE(WithView);
    OSPLUGIN_SetListView(WithView != 0 ? &_ListView : nullptr);
    EXPECT_EQ(pApi->pfGetListViewHandle(0), WithView != 0 ? _VIEW_HANDLE : 0u);
    EXPECT_EQ(pApi->pfGetListViewHandle(1), 0u);
    const U32 h = WithView != 0 ? 0 : _VIEW_HANDLE;
    char acCell[4] = {};
    const int aResults[] = {pApi->pfAddColumn(h, "X"),
                            pApi->pfAddRow(h),
                            pApi->pfClearListView(h),
                            pApi->pfRemoveColumn(h, 0),
                            pApi->pfRemoveRow(h, 0),
                            pApi->pfGetCellText(h, 0, 0, acCell, 4),
                            pApi->pfGetColumnCount(h),
                            pApi->pfGetColumnIndex(h, "X"),
                            pApi->pfGetRowCount(h),
                            pApi->pfSetValue(h, 0, 0, "x"),
                            pApi->pfSetIcon(h, 0, 0, "a.png"),
                            pApi->pfSetColumnWidth(h, 0, 10),
                            pApi->pfSetSelectedRow(h, 0)};
    for (int Result : aResults)
      EXPECT_EQ(Result, -1);
  }
  EXPECT_TRUE(_View.Commands.isEmpty());

  // With the window's handle the entries reach it; their commands' results are not passed on.
  const U32 h = _VIEW_HANDLE;
  EXPECT_EQ(pApi->pfAddColumn(h, "Name"), 0);
  EXPECT_EQ(pApi->pfAddColumn(h, "State"), 0);
  EXPECT_EQ(pApi->pfAddRow(h), 0);
  EXPECT_EQ(pApi->pfSetValue(h, 0, 0, "worker"), 0);
  EXPECT_EQ(pApi->pfSetValue(h, 0, 1, "Running"), 0);
  EXPECT_EQ(pApi->pfSetValue(h, 5, 1, "outside"), 0);
  EXPECT_EQ(pApi->pfSetIcon(h, 0, 0, "a.png"), 0);
  EXPECT_EQ(pApi->pfSetColumnWidth(h, 0, 10), 0);
  EXPECT_EQ(pApi->pfSetSelectedRow(h, 0), 0);
  EXPECT_EQ(pApi->pfRemoveRow(h, 7), 0);
  EXPECT_EQ(pApi->pfRemoveColumn(h, 7), 0);
  EXPECT_EQ(_View.Commands, QStringList({"AddColumn", "AddColumn", "AddRow", "SetValue", "SetValue",
                                         "SetValue", "SetIcon", "SetColumnWidth", "SetSelectedRow",
                                         "RemoveRow", "RemoveColumn"}));
  EXPECT_EQ(pApi->pfGetColumnIndex(h, "state"), 1);
  EXPECT_EQ(pApi->pfGetColumnIndex(h, "Priority"), -1);
  EXPECT_EQ(pApi->pfGetColumnCount(h), 2);
  EXPECT_EQ(pApi->pfGetRowCount(h), 1);
  // A cell read into 4 bytes: three bytes and the zero; a cell outside the table is empty.
  char acCell[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(pApi->pfGetCellText(h, 0, 1, acCell, 4), 0);
  EXPECT_STREQ(acCell, "Run");
  EXPECT_EQ(pApi->pfGetCellText(h, 99, 1, acCell, 4), 0);
  EXPECT_STREQ(acCell, "");
  EXPECT_EQ(pApi->pfGetCellText(h, 0, 1, nullptr, 4), 0);
  EXPECT_EQ(pApi->pfClearListView(h), 0);
  EXPECT_EQ(pApi->pfGetRowCount(h), 0);
  EXPECT_EQ(pApi->pfGetColumnCount(h), 2);

  // The context-switch address reaches the timeline through the installed source.
  TIMELINE_SPLIT_ADDRS Rec;
  ASSERT_EQ(TIMELINE_GetContextSwitchAddrs(&Rec), 0);
  ASSERT_GE(Rec.NumFuncAddrs + Rec.NumOtherAddrs, 1u);
  const U64 Got = Rec.NumFuncAddrs > 0 ? Rec.FuncAddrs[0] : Rec.OtherAddrs[0];
  EXPECT_EQ(Got, PendSV & ~1ULL);

  OSPLUGIN_SetListView(nullptr);
  EXPECT_TRUE(OSPLUGIN_Exit());
  ASSERT_EQ(TIMELINE_GetContextSwitchAddrs(&Rec), 0);
  EXPECT_EQ(Rec.NumFuncAddrs + Rec.NumOtherAddrs, 0u);
  EXPRTARGET_Disconnect();
}

// DEBUGGER_GetVar of an 8-byte variable into 4 bytes: its first four value bytes, as gdb
// shows them in memory.
TEST(NativeRtosApi, GetVarCutsToTheBuffer) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString Elf = ORACLE_Firmware("basic_m3_O0.elf");
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(Elf, QStringLiteral("main"), {"x/2xw &g_ullong"}, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Replies.size(), 1);
  const QStringList Words =
      Replies[0].Output.section(':', 1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  ASSERT_EQ(Words.size(), 2) << Replies[0].Output.toStdString();
  ASSERT_TRUE(EXPRTARGET_Open(QStringLiteral(CORE_PLUGIN_PATH), Elf, &Why)) << Why.toStdString();
  ASSERT_TRUE(EXPRTARGET_RunTo(QStringLiteral("main"), &Why)) << Why.toStdString();
  const DEBUGGER_API* pApi = OSPLUGIN_GetDebuggerAPI();
  U32 aBuf[2] = {0xaaaaaaaa, 0xbbbbbbbb};
  EXPECT_EQ(pApi->pfGetVar("g_ullong", aBuf, 4), 8);
  EXPECT_EQ(aBuf[0], Words[0].toUInt(nullptr, 16));
  EXPECT_EQ(aBuf[1], 0xbbbbbbbbu);
  EXPRTARGET_Disconnect();
}
