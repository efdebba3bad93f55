// The script commands: entry points, argument texts, results and waits, against recording
// slots bound through the action registry.
#include <gtest/gtest.h>

#include <QSet>
#include <QTimer>

#include <string>
#include <vector>

#include "core/coreif.h"
#include "core/sysvar.h"
#include "device/devsession.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "script/cmdwait.h"
#include "script/yapi.h"
#include "script/yapi_priv.h"
#include "yapi_fixture.h"

namespace {

// A command returning int gives the script its -1 as 32 bits without sign extension, while one
// with a wider result reads as plain -1. A row that sets -1 in the slot thus also pins the return
// width: File.Open reads INT_FAIL, File.CloseAll reads -1.
const I64 INT_FAIL = 0xFFFFFFFF; // an int -1 as the script reads it

// A command call and what its slot must find.
struct ARG_CASE {
  // Stands after "return" in the wrapper function, so it is one expression without a semicolon; it
  // also labels the row in failure messages.
  const char* sBody; // the call, as the script writes it
  int Id;            // the action it runs
  QStringList Args;  // the argument texts the slot finds
  // 64 bits wide, so that a row can show what the command keeps of it: 0x123456789 comes back
  // whole from Snapshot.ReadReg, while 0xFFFFFFFF comes back as -1 from Elf.GetFileClass.
  I64 SlotResult;    // the result value the slot sets
  I64 Expected;      // what the script reads
  // Decides how many digits a code address text has: 0x8000 is "0x00008000" with 4 and
  // "0x0000000000008000" with 8. It stands last so that rows for a 32-bit core can leave it out.
  U32 AddrSize = 4;  // the core's code address size
};

// A call that must fail before any action runs.
struct REFUSED_CASE {
  // There is no action id or argument list beside it, because no slot may run at all.
  const char* sBody; // the call
  I64 Expected;      // what the script reads
};

// The tests change process-wide state (core info, session flags, system variables) that outlives
// each CCommandHost, so the fixture puts it back after every test, also after one that an ASSERT
// ended early.
class YapiTest : public ::testing::Test {
protected:
  // An exit flag left set would end the next start-up wait with -1, and a start-up flag left set
  // would end it too early. The breakpoint window function is not reset here; the test that
  // installs it removes it itself.
  void TearDown() override {
    Core::Info.CodeAddrSize = 0;
    DEVSESSION_SetAppExiting(false);
    DEVSESSION_SetStartupComplete(0);
    SYSVAR_Reset();
  }

  // Takes the table by reference to an array so that N is deduced. Each row gets a new host,
  // because OnlyRunArgs accepts exactly one recorded run and results set for one row must not
  // reach the next.
  template <size_t N> void CheckArgs(const ARG_CASE (&aCases)[N]) {
    for (const ARG_CASE& c : aCases) {
      SCOPED_TRACE(c.sBody);
      CCommandHost Host;
      // Written for every row, so that the 8 of one row does not carry over to the next one, which
      // may rely on the default 4.
      Core::Info.CodeAddrSize = c.AddrSize;
      // Keyed by the expected action: if the command ran another one, that slot would give 0 and
      // OnlyRunArgs would find no run under c.Id.
      Host.Results[c.Id] = c.SlotResult;
      EXPECT_EQ(Host.Run(c.sBody), c.Expected);
      EXPECT_EQ(Host.OnlyRunArgs(c.Id), c.Args);
      EXPECT_TRUE(Host.aScriptErrors.empty());
    }
  }

  // Works with a 4-byte code address only, so address rows here test the 32-bit limit. The empty
  // run list is the decisive check: the value alone could also come from a slot that ran and
  // failed.
  void CheckRefused(const std::vector<REFUSED_CASE>& aCases) {
    for (const REFUSED_CASE& c : aCases) {
      SCOPED_TRACE(c.sBody);
      CCommandHost Host;
      Core::Info.CodeAddrSize = 4;
      EXPECT_EQ(Host.Run(c.sBody), c.Expected);
      EXPECT_TRUE(Host.aRuns.empty());
    }
  }
};

} // namespace

// Every row's argument forms fit its prototype, every command registers under its prototype
// (and its legacy name), and the console-only commands have no entry point.
TEST_F(YapiTest, TableRowsFitTheirPrototypes) {
  I32 NumRows = 0;
  const YAPI_ROW* paRows = YAPI_GetRows(&NumRows);
  QSet<int> Ids;
  QSet<void*> Entries;
  for (I32 i = 0; i < NumRows; i++) {
    const YAPI_ROW& Row = paRows[i];
    SCOPED_TRACE(Row.sName);
    // Filled by YAPI_GetParamTypes, which returns the number of parameters; only the first n
    // entries are read below.
    U8 aType[YAPI_MAX_ARGS];
    const I32 n = YAPI_GetParamTypes(Row, aType);
    // An ASSERT, because the loop below indexes sForms up to n and must not run past a shorter
    // string.
    ASSERT_EQ(n, (I32)strlen(Row.sForms));
    for (I32 k = 0; k < n; k++) {
      const char Form = Row.sForms[k];
      // A '-' form is exempt from the type check. For the others the test works both ways: a
      // string parameter must have form 't', and 't' must not stand at a parameter of another
      // type.
      if (Form != '-') {
        EXPECT_EQ(aType[k] == YAPI_PT_STR, Form == 't') << k;
      }
    }
    // Ids and entry points must both be unique, so a row copied without changing its id or its
    // function is caught here.
    EXPECT_FALSE(Ids.contains(Row.Id));
    Ids.insert(Row.Id);
    void* pEntry = (void*)YAPI_GetEntryPoint(Row.Id);
    EXPECT_NE(pEntry, nullptr);
    EXPECT_FALSE(Entries.contains(pEntry));
    Entries.insert(pEntry);
  }
  // The lookup must answer null for these ids, -1 included, rather than return some row's
  // function.
  for (int Id : {10, 11, 19, 20, 307, 308, 345, 346, 59, 419, -1})
    EXPECT_EQ(YAPI_GetEntryPoint(Id), nullptr) << Id;
  CCommandHost Host; // registers every prototype and alias prototype with the interpreter
  EXPECT_EQ(Host.Run("View.Source(\"main.c:3\")"), 0);
  EXPECT_EQ(Host.OnlyRunArgs(167), QStringList{"main.c:3"});
}

// A string parameter that is no text of the script heap fails the call before the command
// runs, with the command's name in the error line.
TEST_F(YapiTest, StringArgumentsAreCheckedFirst) {
  // sArg is declared as const char* but carries the number 5 given to Run, so the call compiles
  // and only the check at run time can catch it. In the Break.Edit row the literals before it are
  // proper script texts, so the fifth argument is the one reported.
  static const struct {
    const char* sBody;
    const char* sLog;
  } aCases[] = {
      {"File.Load(sArg, 0)", "String argument expected in command \"FileLoad\": 0x5 (5)"},
      {"Break.Edit(\"m.c:1\", \"\", 0, 0, sArg, \"\", \"\")",
       "String argument expected in command \"BreakEdit\": 0x5 (5)"},
      {"Register.Addr(sArg)", "String argument expected in command \"RegisterAddr\": 0x5 (5)"},
  };
  for (const auto& c : aCases) {
    CCommandHost Host;
    EXPECT_EQ(Host.Run(c.sBody, 5), INT_FAIL) << c.sBody;
    EXPECT_TRUE(Host.aRuns.empty()) << c.sBody;
    // Compares the whole log, so the bad argument must be reported exactly once.
    EXPECT_EQ(Host.aLog, std::vector<std::string>{c.sLog});
  }
}

// The rows pin how numbers become texts. -1 turns into 18446744073709551615 or 4294967295 where
// the parameter is unsigned with 64 or 32 bits, while signed ones keep "-2". A number without a
// name, such as color 41 or font 11, gives an empty text and the action still runs. UTF-8 bytes in
// the script arrive as the matching QString characters. The literal in the Find.Text row is split
// because "\x9F" would otherwise take the following "e" as a further hex digit.
TEST_F(YapiTest, FileExportEditFindAndTools) {
  // clang-format off
  static const ARG_CASE aCases[] = {
      {"File.Load(\"fw.elf\", 0x8000)", 5, {"fw.elf", "0x00008000"}, 0, 0},
      {"File.Load(\"fw.elf\", 0x8000)", 5, {"fw.elf", "0x0000000000008000"}, 0, 0, 8},
      {"File.Open(\"/tmp/\xC3\xBC.elf\")", 2, {"/tmp/\u00FC.elf"}, -1, INT_FAIL},
      {"File.CloseAll()", 7, {}, -1, -1},
      {"File.OpenRecent(-2)", 4, {"-2"}, 0, 0},
      {"File.SaveAs(\"a\", \"b\")", 14, {"a", "b"}, 0, 0},
      {"Export.Trace(\"t.csv\", -1)", 246, {"t.csv", "18446744073709551615"}, 0, 0},
      {"Export.Disassembly(\"d.txt\", \"main\", -1)", 245, {"d.txt", "main", "4294967295"}, 0, 0},
      {"Profile.ExportCSV(\"f\", 1, -2, \"all\")", 249, {"f", "1", "-2", "all"}, 0, 0},
      {"Export.CodeProfile(\"f\", 3, \"x\")", 244, {"f", "3", "x"}, -1, -1},
      {"Edit.Color(0, \"#ff0000\")", 23, {"COLOR_ASM_BACKG", "#ff0000"}, 0, 0},
      {"Edit.Color(41, \"#ff0000\")", 23, {"", "#ff0000"}, 0, 0},
      {"Edit.Font(10, \"Mono,9\")", 24, {"FONT_TABLE_HEADER", "Mono,9"}, 0, 0},
      {"Edit.Font(11, \"Mono,9\")", 24, {"", "Mono,9"}, 0, 0},
      {"Edit.DisplayFormat(\"x\", 16)", 25, {"x", "16"}, 0, 0},
      {"Edit.RefreshRate(\"x\", 10)", 26, {"x", "10"}, 0, 0},
      {"Edit.MemZone(\"x\", \"AHB-AP\")", 27, {"x", "AHB-AP"}, 0, 0},
      {"Find.Text(\"Gr\xC3\xBC\xC3\x9F" "e\")", 28, {"Gr\u00FC\u00DFe"}, 0, 0},
      {"Find.SourceFile(\"main.c\")", 31, {"main.c"}, -1, INT_FAIL},
      {"Edit.Find(\"x\")", 28, {"x"}, 0, 0},
      {"Tools.YelkinSettings()", 34, {}, 7, 7},
      {"Tools.YelkinSettings()", 34, {}, -3, -3},
      {"Tools.SysVars()", 38, {}, 0, 0},
  };
  // clang-format on
  CheckArgs(aCases);
}

// Edit.SysVar sets the variable before its action runs; an unknown id runs nothing.
TEST_F(YapiTest, EditSysVarAndPreference) {
  CheckRefused({{"Edit.SysVar(118, 0)", INT_FAIL},
                {"Edit.SysVar(-1, 0)", INT_FAIL},
                {"Edit.Preference(118, 0)", INT_FAIL}});
  {
    // The slot only records here, so the value 4 found afterwards was stored by the command
    // itself. The slot finds the value's display text, "4 Bytes", not the bare number.
    CCommandHost Host;
    EXPECT_EQ(Host.Run("Edit.SysVar(" + std::to_string(VAR_ACCESS_WIDTH) + ", 4)"), 0);
    EXPECT_EQ(Host.OnlyRunArgs(22), (QStringList{"VAR_ACCESS_WIDTH", "4 Bytes"}));
    EXPECT_EQ(SYSVAR_GetInt(VAR_ACCESS_WIDTH), 4);
    EXPECT_TRUE(SYSVAR_IsChanged(SYSVAR_GetEntry(VAR_ACCESS_WIDTH)));
    // A number the variable does not take is left for the action to report.
    Host.aRuns.clear();
    EXPECT_EQ(Host.Run("Edit.SysVar(" + std::to_string(VAR_ACCESS_WIDTH) + ", 5)"), 0);
    EXPECT_EQ(Host.OnlyRunArgs(22), (QStringList{"VAR_ACCESS_WIDTH", "5"}));
    EXPECT_EQ(SYSVAR_GetInt(VAR_ACCESS_WIDTH), 4);
  }
  {
    // A text variable takes the script's text; a number there is reported, and the action
    // still runs with the current text, which stays.
    CCommandHost Host;
    const std::string Id = std::to_string(VAR_MEM_ZONE_RUNNING);
    EXPECT_EQ(Host.Run("Edit.SysVar(" + Id + ", \"AHB-AP\")"), 0);
    EXPECT_EQ(Host.OnlyRunArgs(22), (QStringList{"VAR_MEM_ZONE_RUNNING", "AHB-AP"}));
    EXPECT_EQ(SYSVAR_GetText(VAR_MEM_ZONE_RUNNING), "AHB-AP");
    // Emptied before the second call, since OnlyRunArgs fails when more than one run is recorded.
    Host.aRuns.clear();
    EXPECT_EQ(Host.Run("Edit.SysVar(" + Id + ", 7)"), 0);
    EXPECT_EQ(Host.OnlyRunArgs(22), (QStringList{"VAR_MEM_ZONE_RUNNING", "AHB-AP"}));
    EXPECT_EQ(SYSVAR_GetText(VAR_MEM_ZONE_RUNNING), "AHB-AP");
    EXPECT_EQ(Host.aLog, std::vector<std::string>{
                             "String argument expected in command \"EditSysVar\": 0x7 (7)"});
  }
  {
    // With the command's body in the slot, as the main window runs it.
    CCommandHost Host;
    // Runs the real command body inside the recording slot, so the checks below cover the command
    // and its action together.
    Host.OnRun = [](int Id) {
      if (Id == ACTION_ID_EDIT_SYSVAR) ACTION_EditSysVar();
    };
    const std::string Id = std::to_string(VAR_BREAK_AT_THIS_SYMBOL);
    EXPECT_EQ(Host.Run("Edit.SysVar(" + Id + ", \"start\")"), 0);
    EXPECT_EQ(SYSVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL), "start");
    // The body runs for this call too, yet the log below holds one line: the wrong type is
    // reported once and the call still reads 0.
    EXPECT_EQ(Host.Run("Edit.SysVar(" + Id + ", 1)"), 0);
    EXPECT_EQ(SYSVAR_GetText(VAR_BREAK_AT_THIS_SYMBOL), "start");
    EXPECT_EQ(Host.aLog, std::vector<std::string>{
                             "String argument expected in command \"EditSysVar\": 0x1 (1)"});
    // A negative number must survive the way through the text argument with its sign.
    EXPECT_EQ(Host.Run("Edit.SysVar(" + std::to_string(VAR_TRACE_PORT_DELAY_1) + ", -3)"), 0);
    EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_PORT_DELAY_1), -3);
    // Here the body is present to reject the number, so the script reads a failure and the
    // variable keeps 3. In the first block, with a slot that only records, the unsuitable 5 still
    // read as 0.
    EXPECT_EQ(Host.Run("Edit.SysVar(" + std::to_string(PREF_MAX_STRUCT_DEPTH) + ", 500)"),
              INT_FAIL);
    EXPECT_EQ(SYSVAR_GetInt(PREF_MAX_STRUCT_DEPTH), 3);
  }
  {
    CCommandHost Host;
    EXPECT_EQ(Host.Run("Edit.Preference(" + std::to_string(PREF_MAX_STRING_LEN) + ", 64)"), 0);
    EXPECT_EQ(Host.aRuns.size(), 1u);
    // The action finds two texts more than the one for Edit.SysVar; both are "true" and neither
    // comes from the script call.
    EXPECT_EQ(Host.aRuns[0].Args, (QStringList{"PREF_MAX_STRING_LEN", "64", "true", "true"}));
  }
}

// Code addresses are padded to the core's width, but sizes are not: 0x100 stays "0x100".
// Util.LogHex takes 64 bits, so -1 prints sixteen F digits, and Util.Sleep keeps the sign of -5.
// Reset mode 5 has no name and arrives as an empty text. Debug.SetNextStatement hands on positive
// and negative slot results unchanged.
TEST_F(YapiTest, DebugHelpUtilScriptAndOS) {
  // clang-format off
  static const ARG_CASE aCases[] = {
      {"Debug.SetResetMode(1)", 53, {"RM_BREAK_AT_SYMBOL"}, 0, 0},
      {"Debug.SetResetMode(5)", 53, {""}, 0, 0},
      {"Debug.SetConnectMode(2)", 54, {"CM_ATTACH_HALT"}, 0, 0},
      {"Debug.SetNextPC(0x8000)", 50, {"0x00008000"}, -1, INT_FAIL},
      {"Debug.SetNextStatement(\"main.c:12\")", 51, {"main.c:12"}, 3, 3},
      {"Debug.SetNextStatement(\"main.c:12\")", 51, {"main.c:12"}, -2, -2},
      {"Debug.ReadIntoInstCache(0x8000, 0x100)", 55, {"0x00008000", "0x100"}, 0, 0},
      {"Debug.SaveSnapshot(\"s.snap\", -1)", 58, {"s.snap", "4294967295"}, 0, 0},
      {"Debug.IsHalted()", 56, {}, 1, 1},
      {"Debug.Halt()", 45, {}, -1, -1},
      {"Util.LogHex(\"v\", 255)", 77, {"v", "0xFF"}, 0, 0},
      {"Util.LogHex(\"v\", -1)", 77, {"v", "0xFFFFFFFFFFFFFFFF"}, 0, 0},
      {"Util.Sleep(-5)", 75, {"-5"}, 0, 0},
      {"Util.Error(\"bad\", 1)", 78, {"bad", "1"}, 0, 0},
      {"Script.DefineConst(\"N\", \"3\")", 80, {"N", "3"}, 0, 0},
      {"OS.AddContextSwitchSymbol(\"sw\")", 81, {"sw"}, 0, 0},
      {"Help.Manual()", 72, {}, 0, 0},
      {"Timeline.Reset()", 82, {}, 0, 0},
  };
  // clang-format on
  CheckArgs(aCases);
  // An address beyond the core's width is refused rather than cut to another address.
  CheckRefused({{"Debug.SetNextPC(0x100008000)", INT_FAIL},
                {"Debug.ReadIntoInstCache(0x100000000, 4)", INT_FAIL}});
}

// Debug.Reset waits for the session's start-up whatever its action gave: the action's result
// once the start-up completed, -1 when the application exits first.
TEST_F(YapiTest, DebugResetWaitsForTheStartup) {
  CCommandHost Host;
  Host.Results[46] = 0;
  // Completes the start-up from within the slot, so the wait that follows the action finds it done
  // and the call returns the slot's 0.
  Host.OnRun = [](int) { DEVSESSION_SetStartupComplete(1); };
  EXPECT_EQ(Host.Run("Debug.Reset()"), 0);
  // Without this the second call would find the first call's completion and never depend on the
  // exit flag.
  DEVSESSION_SetStartupComplete(0);
  Host.Results[46] = -1;
  // The start-up never completes in this call; only the exit flag set here lets the wait end.
  Host.OnRun = [](int) { DEVSESSION_SetAppExiting(true); };
  EXPECT_EQ(Host.Run("Debug.Reset()"), INT_FAIL);
  // Both calls must have run the action, as the exit flag is raised only inside the second run.
  ASSERT_EQ(Host.aRuns.size(), 2u);
}

// Snapshot addresses are not held to the code address width: 0x100000000 passes on a 4-byte core,
// unpadded. Snapshot.ReadU32 reads 0xFFFFFFFF as data and does not turn it into -1. The same -1
// stays "-1" for the signed argument of Watch.Insert but becomes 4294967295 for
// Window.WaitForUpdateComplete.
TEST_F(YapiTest, SnapshotWatchWindowAndToolbar) {
  // clang-format off
  static const ARG_CASE aCases[] = {
      {"Snapshot.SaveU32(0x2000, 0)", 66, {"0x2000", "0x0"}, 0, 0},
      {"Snapshot.LoadU32(0x100000000)", 68, {"0x100000000"}, 0, 0},
      {"Snapshot.ReadU32(0x2000)", 70, {"0x2000"}, 0xFFFFFFFF, 0xFFFFFFFF},
      {"Snapshot.ReadReg(\"R0\")", 69, {"R0"}, 0x123456789, 0x123456789},
      {"Watch.Insert(\"x\", -1)", 272, {"x", "-1"}, 0, 0},
      {"Watch(\"x\")", 271, {"x"}, 0, 0},
      {"Window.Insert(\"Watch\", \"x\", -1)", 113, {"Watch", "x", "-1"}, -1, INT_FAIL},
      {"Window.SetDisplayFormat(\"Memory\", 16)", 111, {"Memory", "16"}, 0, 0},
      {"Window.WaitForUpdateComplete(-1)", 123, {"4294967295"}, 0, 0},
      {"Window.Export(\"Watch\", \"/tmp/\xC3\xBC.csv\")", 124, {"Watch", "/tmp/\u00FC.csv"}, 0, 0},
      {"Toolbar.Close(\"Debug\")", 126, {"Debug"}, 0, 0},
      {"Show.Data(\"x\")", 165, {"x"}, 0, 0},
      {"Show.MemoryMap(\"x\")", 166, {"x"}, 0, 0},
  };
  // clang-format on
  CheckArgs(aCases);
}

// Show.Memory is run with both core widths, as its address is padded to that width. View.PC runs
// action 175, the same one that Show.PC runs below.
TEST_F(YapiTest, Show) {
  // clang-format off
  static const ARG_CASE aCases[] = {
      {"Show.Memory(0x1234)", 173, {"0x00001234"}, 0, 0},
      {"Show.Memory(0x1234)", 173, {"0x0000000000001234"}, 0, 0, 8},
      {"Show.Memory(0x100000000)", 173, {"0x0000000100000000"}, -1, INT_FAIL, 8},
      {"Show.Line(-1)", 174, {"-1"}, 0, 0},
      {"Show.InstTrace(3)", 172, {"3"}, 0, 0},
      {"Show.ValueData(\"p\")", 181, {"p"}, 0, 0},
      {"View.PC()", 175, {}, 0, 0},
      {"Window.ShowFullScreen(1)", 118, {"1"}, -1, INT_FAIL},
  };
  // clang-format on
  CheckArgs(aCases);
  // The same call passes in the table above with an 8-byte code address; with 4 bytes it is
  // refused before its action.
  CheckRefused({{"Show.Memory(0x100000000)", INT_FAIL}});
  // A command whose action does not run returns -1, also those whose slots set no value.
  for (int Id : {175, 177, 178}) {
    CCommandHost Host;
    // A value other than 0 or -1, so that the first call shows the slot's value getting through
    // and the second shows that it is not returned again.
    Host.Results[Id] = 5;
    const std::string Call = Id == 175   ? "Show.PC()"
                             : Id == 177 ? "Show.NextResult()"
                                         : "Show.PrevResult()";
    EXPECT_EQ(Host.Run(Call), 5);
    ACTION_SetEnabled(Id, false);
    EXPECT_EQ(Host.Run(Call), -1) << Call;
    // Still one run: the disabled action did not reach its slot.
    EXPECT_EQ(Host.aRuns.size(), 1u);
  }
}

// Trace.SetPoint turns its number into a name: 0 gives "TP_OP_START_TRACE", while 2 has none and
// gives an empty text, with the action still run.
TEST_F(YapiTest, TraceProfileAndCoverage) {
  // clang-format off
  static const ARG_CASE aCases[] = {
      {"Trace.SetPoint(0, \"main\")", 182, {"TP_OP_START_TRACE", "main"}, 0, 0},
      {"Trace.SetPoint(2, \"main\")", 182, {"", "main"}, -1, INT_FAIL},
      {"Trace.ClearPoint(\"main\")", 183, {"main"}, 0, 0},
      {"Trace.ClearAllPoints()", 186, {}, 0, 0},
      {"Trace.Reset()", 187, {}, -1, -1},
      {"Profile.Exclude(\"*.c\")", 258, {"*.c"}, 0, 0},
      {"Profile.Reset()", 260, {}, 0, 0},
      {"Coverage.ExcludeNOPs()", 263, {}, 0, 0},
  };
  // clang-format on
  CheckArgs(aCases);
  CCommandHost Host;
  // 186 belongs to Trace.ClearAllPoints and 259 to Profile.Include. Both fail for the same reason,
  // yet the script reads INT_FAIL from one and -1 from the other because their results differ in
  // width.
  for (int Id : {186, 259})
    ACTION_SetEnabled(Id, false);
  EXPECT_EQ(Host.Run("Trace.ClearAllPoints()"), INT_FAIL);
  EXPECT_EQ(Host.Run("Profile.Include(\"x\")"), -1);
  EXPECT_TRUE(Host.aRuns.empty());
}

// Project.SetTraceFile reduces its last argument to a flag, so 5 arrives as "1", and takes its
// size as unsigned 64 bits. Project.DisableSessionSave shows its mask as 32-bit hex, giving
// "0xFFFFFFFF" for -1, while the JTAG and trace timing numbers keep their signs. The paths with
// non-ASCII letters check the UTF-8 conversion.
TEST_F(YapiTest, Project) {
  // clang-format off
  static const ARG_CASE aCases[] = {
      {"Project.SetDevice(\"SIM-M3-256K\")", 131, {"SIM-M3-256K"}, -1, INT_FAIL},
      {"Project.SetHostIF(\"USB\", \"123\")", 136, {"USB", "123"}, 0, 0},
      {"Project.SetJTAGConfig(-1, 4)", 139, {"-1", "4"}, 0, 0},
      {"Project.SetSWO(0, \"1MHz\", \"64MHz\")", 141, {"0", "1MHz", "64MHz"}, 0, 0},
      {"Project.SetQBX(1)", 144, {"1"}, 0, 0},
      {"Project.AddQBXSearchRange(0x20000000, 0x400)", 145, {"0x20000000", "0x400"}, 0, 0},
      {"Project.AddFileAlias(\"C:/\xC3\xA4/a.c\", \"/src/\xC3\xB6/a.c\")", 148,
       {"C:/\u00E4/a.c", "/src/\u00F6/a.c"}, 0, 0},
      {"Project.SetCorePlugin(\"/opt/p\xC3\xBC.so\")", 151, {"/opt/p\u00FC.so"}, 0, 0},
      {"Project.SetBPType(2)", 154, {"2"}, -1, -1},
      {"Project.SetTraceTiming(1, -2, 3, -4)", 158, {"1", "-2", "3", "-4"}, 0, 0},
      {"Project.SetTraceFile(\"t.bin\", -1, 5)", 159, {"t.bin", "18446744073709551615", "1"}, 0, 0},
      {"Project.SetTraceFile(\"t.bin\", 100, 0)", 159, {"t.bin", "100", "0"}, 0, 0},
      {"Project.DisableSessionSave(-1)", 162, {"0xFFFFFFFF"}, 0, 0},
      {"Project.ConfigDisassembly(0x12)", 164, {"0x12"}, 0, 0},
      {"Project.SetPeripheralFile(\"a.svd\")", 135, {"a.svd"}, 0, 0},
  };
  // clang-format on
  CheckArgs(aCases);
}

// The script gives no value for the last text, "false", of the memory and register commands.
// Target.ReadMemory accepts addresses above 32 bits on a 4-byte core, and Target.SetReg cuts -1 to
// "0xFFFFFFFF". Elf.GetFileClass reads a slot's 0xFFFFFFFF as -1, whereas Elf.GetBaseAddr keeps
// all bits of 0x100000000.
TEST_F(YapiTest, TargetRegisterExecAndElf) {
  // clang-format off
  static const ARG_CASE aCases[] = {
      {"Target.ReadMemory(0, 16)", 227, {"0x0", "0x10", "false"}, 16, 16},
      {"Target.ReadMemory(0x100000000, 16)", 227, {"0x100000000", "0x10", "false"}, 0, 0},
      {"Target.GetReg(\"R0\")", 218, {"R0", "false"}, 0x12345678, 0x12345678},
      {"Target.SetReg(\"PC\", -1)", 217, {"PC", "0xFFFFFFFF", "false"}, 0, 0},
      {"Target.SetAccessWidth(4)", 232, {"4"}, 0, 0},
      {"Target.AddMemorySegment(\"RAM\", 0x20000000, 0x10000)", 235,
       {"RAM", "0x20000000", "0x10000"}, 0, 0},
      {"Register.Addr(\"R0\")", 238, {"R0"}, 0xE000ED00, 0xE000ED00},
      {"Exec.Command(\"SetQBXAddr 0x20000000\")", 242, {"SetQBXAddr 0x20000000"}, 0, 0},
      {"Exec.AddCommandOnOpen(\"SimBMA=1\", 1)", 243, {"SimBMA=1", "1"}, 0, 0},
      {"Elf.GetFileClass()", 251, {}, -1, -1},
      {"Elf.GetFileClass()", 251, {}, 0xFFFFFFFF, -1},
      {"Elf.GetBaseAddr()", 250, {}, 0x100000000, 0x100000000},
      {"Elf.SetConfig(-1)", 256, {"4294967295"}, -1, INT_FAIL},
  };
  // clang-format on
  CheckArgs(aCases);
  // Sizes beyond what a device job carries are refused before any buffer is allocated;
  // Target.GetReg whose action did not run returns -1, not the last value.
  CheckRefused(
      {{"Target.ReadMemory(0, 1000000001)", INT_FAIL}, {"Target.ReadMemory(0, -1)", INT_FAIL}});
  // The refusal is said, naming the size.
  for (const char* sSize : {"0x7FFFFFFF", "0x80000000"}) {
    // The two sizes lie on either side of the signed 32-bit limit and both exceed 0x3b9aca00,
    // which is 1000000000; the second must not pass as a negative number.
    CCommandHost Host;
    EXPECT_EQ(Host.Run(std::string("Target.ReadMemory(0x20000000, ") + sSize + ")"), INT_FAIL);
    // The message prints hex digits in lower case, so 0x7FFFFFFF is expected as 0x7fffffff. One
    // arg() call fills both places marked %1.
    const QString Size = QString::fromLatin1(sSize).toLower();
    EXPECT_EQ(Host.aLog,
              std::vector<std::string>{QStringLiteral("Target.ReadMemory (0x20000000, %1): Invalid "
                                                      "parameter: %1 (more than 0x3b9aca00 bytes)")
                                           .arg(Size)
                                           .toStdString()});
  }
  CCommandHost Host;
  // The successful call comes first so that a previous value, 42, exists which the disabled call
  // could wrongly repeat.
  Host.Results[218] = 42;
  EXPECT_EQ(Host.Run("Target.GetReg(\"R0\")"), 42);
  ACTION_SetEnabled(ACTION_ID("Target.GetReg"), false);
  EXPECT_EQ(Host.Run("Target.GetReg(\"R0\")"), -1);
}

// Target.ReadMemory copies no more than asked even when the slot leaves more data.
TEST_F(YapiTest, ReadMemoryCopiesAtMostTheRequestedSize) {
  CCommandHost Host;
  Host.Results[227] = 4;
  // Two bytes more than the four requested and reported, to tempt the copy past its limit.
  Host.ResultData[227] = QByteArray("\x11\x22\x33\x44\x55\x66", 6);
  // As long as the slot's data, so an excessive copy would show up in the last two bytes, which
  // must stay 0.
  U8 aBuf[6] = {};
  // Called directly as C++ because the caller's buffer is what is tested; the final true reaches
  // the slot as its third text.
  EXPECT_EQ(YAPI::TargetReadMemory(0x20000000, 4, aBuf, true), 4);
  EXPECT_EQ(Host.OnlyRunArgs(227), (QStringList{"0x20000000", "0x4", "true"}));
  EXPECT_EQ(std::vector<U8>(aBuf, aBuf + 6), (std::vector<U8>{0x11, 0x22, 0x33, 0x44, 0, 0}));
}

// Access types 0 to 3 and access widths 0, 1, 2 and 4 have names; type 4 and width 3 give empty
// texts. Type 257 is "BP_TYPE_HARD" for Break.SetEx but nameless for Break.SetOnSrcEx, and
// Break.SetType passes 258 (0x102) as "2". With an 8-byte code address the last value of
// Break.EnableOnSymbol grows to sixteen digits, while those of Break.SetOnData and
// Break.EditOnSymbol stay at eight.
TEST_F(YapiTest, Break) {
  // clang-format off
  static const ARG_CASE aCases[] = {
      {"Break.SetEx(0x1000, 257)", 204, {"0x00001000", "BP_TYPE_HARD"}, 0, 0},
      {"Break.SetOnSrcEx(\"main.c:3\", 257)", 189, {"main.c:3", ""}, 0, 0},
      {"Break.SetOnSrcEx(\"main.c:3\", 5)", 189, {"main.c:3", "BP_TYPE_PENDING"}, 0, 0},
      {"Break.SetOnData(0x20000000, 0xFFFFFFFF, 0, 3, 5, 0xFF)", 195,
       {"0x20000000", "0xFFFFFFFF", "AT_READ_ONLY", "", "0x5", "0x000000FF"}, 0, 0},
      {"Break.SetOnData(0x20000000, -1, 4, 4, 5, 0xFF)", 195,
       {"0x0000000020000000", "0xFFFFFFFFFFFFFFFF", "", "AW_WORD", "0x5", "0x000000FF"}, 0, 0, 8},
      {"Break.ClearOnData(0x20000000, 0, 1, 2, 0, 0)", 196,
       {"0x20000000", "0x00000000", "AT_WRITE_ONLY", "AW_HALF_WORD", "0x0", "0x00000000"}, -1, INT_FAIL},
      {"Break.EnableOnSymbol(\"x\", 2, 1, 7, 0xFF)", 201,
       {"x", "AT_READ_WRITE", "AW_BYTE", "0x7", "0x00000000000000FF"}, 0, 0, 8},
      {"Break.DisableOnSymbol(\"x\", 2, 1, 7, 0xFF)", 202,
       {"x", "AT_READ_WRITE", "AW_BYTE", "0x7", "0x000000FF"}, 0, 0},
      {"Break.EditOnSymbol(\"x\", 3, 0, 7, 0xFF)", 212,
       {"x", "AT_NO_ACCESS", "AW_ANY", "0x7", "0x000000FF"}, 0, 0, 8},
      {"Break.Edit(\"m.c:1\", \"x>1\", 1, -1, \"t\", \"m\", \"b\")", 210,
       {"m.c:1", "x>1", "1", "-1", "t", "m", "b"}, -1, -1},
      {"Edit.Break(\"m.c:1\", \"\", 0, 0, \"\", \"\", \"\")", 210,
       {"m.c:1", "", "0", "0", "", "", ""}, 0, 0},
      {"Break.SetType(\"m.c:1\", 258)", 214, {"m.c:1", "2"}, 0, 0},
      {"Break.SetVectorCatch(-1)", 213, {"4294967295"}, 0, 0},
      {"Break.SetCmdOnAddr(0x8000, \"OnHit\")", 216, {"0x00008000", "OnHit"}, 0, 0},
      {"Break.ClearAll()", 208, {}, 0, 0},
  };
  // clang-format on
  CheckArgs(aCases);
  // 0x100000000 is the first address that 32 bits cannot hold; the zeros after it in the second
  // call are acceptable, so the address alone causes the refusal.
  CheckRefused({{"Break.Set(0x100000000)", INT_FAIL},
                {"Break.SetOnData(0x100000000, 0, 0, 0, 0, 0)", INT_FAIL}});
  CCommandHost Host;
  ACTION_SetEnabled(ACTION_ID("Break.ClearAll"), false);
  EXPECT_EQ(Host.Run("Break.ClearAll()"), INT_FAIL);
}

// After success every breakpoint command but Break.Edit waits until the breakpoint window
// has finished updating; a failed one returns at once.
TEST_F(YapiTest, BreakCommandsWaitForTheBreakpointWindow) {
  // Static, so that the lambdas need no capture and a timer that fires after the test still writes
  // to a live variable.
  static bool s_bUpdating;
  CMDWAIT_SetBpWinIsUpdatingFunc([] { return s_bUpdating; });
  CCommandHost Host;
  Core::Info.CodeAddrSize = 4;
  // Plays the breakpoint window: each run marks it busy and a timer frees it 30 ms later. The
  // timer can fire only while events are processed, so the flag goes back to false only if the
  // command waits and lets them run.
  Host.OnRun = [](int) {
    s_bUpdating = true;
    QTimer::singleShot(30, [] { s_bUpdating = false; });
  };
  EXPECT_EQ(Host.Run("Break.Set(0x1000)"), 0);
  EXPECT_FALSE(s_bUpdating);
  EXPECT_EQ(Host.Run("Break.Edit(\"m.c:1\", \"\", 0, 0, \"\", \"\", \"\")"), 0);
  // Still busy, so Break.Edit returned without waiting. Its timer is pending and may be the one
  // that ends the next command's wait.
  EXPECT_TRUE(s_bUpdating);
  EXPECT_EQ(Host.Run("Break.SetOnSymbol(\"x\", 0, 0, 0, 0)"), 0);
  EXPECT_FALSE(s_bUpdating);
  // 205 is the action of Break.Clear; its failure must skip the wait, which the flag still being
  // true shows.
  Host.Results[205] = -1;
  EXPECT_EQ(Host.Run("Break.Clear(0x1000)"), INT_FAIL);
  EXPECT_TRUE(s_bUpdating);
  // The function is process-wide and would otherwise go on answering for commands in later tests.
  CMDWAIT_SetBpWinIsUpdatingFunc(nullptr);
}

// An address beyond a 32-bit core's address space is refused before the command runs, with an
// error that names the command and the address.
TEST_F(YapiTest, AddressBeyondTheCoreIsRefusedWithAnError) {
  CCommandHost Host;
  Core::Info.CodeAddrSize = 4;
  // The address is 2^32, one past the last valid one. The error counts arguments from 1, so with
  // "X" first the address is argument 2.
  EXPECT_EQ(Host.Run("Target.AddMemorySegment(\"X\", 0x100000000, 0x10)"), INT_FAIL);
  EXPECT_TRUE(Host.aRuns.empty());
  // An ASSERT, because the next check reads the first log line.
  ASSERT_EQ(Host.aLog.size(), 1u);
  EXPECT_NE(Host.aLog[0].find("Target.AddMemorySegment: address 0x100000000 (argument 2) is "
                              "beyond the 32-bit address space of the core"),
            std::string::npos)
      << Host.aLog[0];
  // The segment's last byte is 0xFFFFFFF0 + 0x10 - 1 = 0xFFFFFFFF, the top of the address space,
  // so it is accepted and the log gains no second line.
  EXPECT_EQ(Host.Run("Target.AddMemorySegment(\"X\", 0xFFFFFFF0, 0x10)"), 0);
  EXPECT_EQ(Host.aLog.size(), 1u);
}
