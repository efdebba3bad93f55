// The action registry: lookups, binding, arguments, results and running commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QWidget>

#include "action_fixture.h"
#include "script/action.h"

namespace {

// Drives the ACTION_ functions with fixed ids and compares what they return with what the bound
// QAction objects then hold. A CActionFixture opens nearly all tests and must exist before the
// first lookup, since the ids resolve through state that the calls share and do not pass along.
// Commands run through the fixture: its OnRun hook acts as the command's body, and aRuns records
// the arguments and origin of a run. Arguments travel in the QAction's data, while result text,
// value and bytes are read back by id.
QStringList _Warnings;

// Keeps only the warnings about unlinked actions, so that other Qt messages arriving while the
// handler is installed cannot upset the exact list comparison. Qt takes a plain function pointer
// here, which is why the texts go into a namespace-level list.
void _OnQtMessage(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
  if (Type == QtWarningMsg && Text.startsWith("Unknown GUI action")) _Warnings.append(Text);
}

// Shows the arguments as stored, before ACTION_GetArgs treats them. The id must be bound, because
// the action is used without a null check.
QStringList _Data(int Id) {
  return ACTION_GetQAction(Id)->data().toStringList();
}

} // namespace

TEST(ActionRegistry, UnknownIdsGiveTheDefaultRecord) {
  CActionFixture Fix(false);
  // 419 is an input here and also the id in the record returned for the other two, so a caller
  // recognises an unknown id by Rec.Id being 419, not by the id it asked for.
  for (int Id : {-1, 419, 100000}) {
    const GUI_ACTION Rec = ACTION_Get(Id);
    EXPECT_EQ(Rec.Id, 419);
    EXPECT_EQ(Rec.bClearArgs, 1);
    EXPECT_EQ(Rec.SysVarId, 0);
    EXPECT_TRUE(ACTION_GetCommandName(Id).isEmpty());
    EXPECT_EQ(ACTION_GetQAction(Id), nullptr);
    EXPECT_EQ(ACTION_Trigger(Id), -1);
    EXPECT_EQ(ACTION_Execute(Id, 1), -1);
  }
  EXPECT_EQ(ACTION_GetId(nullptr), -1);
}

TEST(ActionRegistry, NamesAliasesAndShortcuts) {
  CActionFixture Fix(false);
  EXPECT_EQ(ACTION_GetCommandName(FIX_FILE_OPEN), "File.Open");
  EXPECT_EQ(ACTION_GetCommandName(FIX_FIND_TEXT), "Find.Text"); // no blank before "("
  EXPECT_EQ(ACTION_FindByCommandName("File.Open"), FIX_FILE_OPEN);
  // Command names match by exact case, unlike object names, which are found in any case.
  EXPECT_EQ(ACTION_FindByCommandName("file.open"), -1);
  EXPECT_EQ(ACTION_GetCommandAlias(FIX_SHOW_INST_TRACE), "View.InstrTrace");
  EXPECT_EQ(ACTION_GetCommandAlias(FIX_BREAK_EDIT), "Edit.Break");
  EXPECT_EQ(ACTION_GetCommandAlias(FIX_WATCH_ADD), "Watch");
  EXPECT_EQ(ACTION_GetCommandAlias(FIX_FIND_TEXT), "Edit.Find");
  EXPECT_EQ(ACTION_GetCommandAlias(FIX_FILE_OPEN), "");
  // The prototype is given under the alias, View.Source; an action without an alias gives an empty
  // text.
  EXPECT_EQ(ACTION_GetAliasPrototype(FIX_SHOW_SOURCE),
            "__api__ int View.Source (const char* sAny);");
  EXPECT_EQ(ACTION_GetAliasPrototype(FIX_FILE_OPEN), "");

  // The searched text and the stored one differ for this key: the row holds "Ctrl++" but is found
  // as "Ctrl+=", and searching for the stored spelling finds nothing.
  const QList<GUI_ACTION> Found = ACTION_FindByShortcut("Ctrl+=");
  ASSERT_EQ(Found.size(), 1);
  EXPECT_EQ(Found[0].Id, FIX_SRC_EXPAND_LINE);
  EXPECT_EQ(Found[0].sShortcut, "Ctrl++");
  EXPECT_TRUE(ACTION_FindByShortcut("Ctrl++").isEmpty());
  ASSERT_EQ(ACTION_FindByShortcut("Ctrl+Ins").size(), 1);
  EXPECT_EQ(ACTION_FindByShortcut("Ctrl+Ins")[0].Id, FIX_EDIT_COPY);
}

TEST(ActionRegistry, ArgumentCountsAndKinds) {
  CActionFixture Fix(false);
  EXPECT_EQ(ACTION_GetArgCount(FIX_DEBUG_HALT), 0); // "(void)"
  EXPECT_EQ(ACTION_GetArgCount(20), 0);             // "()"
  EXPECT_EQ(ACTION_GetArgCount(FIX_BREAK_EDIT), 7);
  EXPECT_TRUE(ACTION_IsStringArg(FIX_BREAK_EDIT, 0)); // unsigned char* sLocation
  EXPECT_TRUE(ACTION_IsStringArg(FIX_BREAK_EDIT, 1));
  EXPECT_FALSE(ACTION_IsStringArg(FIX_BREAK_EDIT, 2));
  // Seven arguments have the indices 0 to 6. An index past them is no string, whereas an unbound
  // or unknown id answers true for whatever index is asked below.
  EXPECT_FALSE(ACTION_IsStringArg(FIX_BREAK_EDIT, 7)); // past the last
  EXPECT_TRUE(ACTION_IsStringArg(300, 0));             // unbound
  EXPECT_TRUE(ACTION_IsStringArg(-5, 3));              // unknown
}

TEST(ActionRegistry, BindingByObjectNameFirstWins) {
  CActionFixture Fix(false);
  // The list outlives a test, so it is emptied before the handler can add to it.
  _Warnings.clear();
  qInstallMessageHandler(&_OnQtMessage);
  QAction* pOpen = ACTION_GetQAction(FIX_FILE_OPEN);
  ASSERT_NE(pOpen, nullptr);
  EXPECT_EQ(ACTION_GetId(pOpen), FIX_FILE_OPEN);
  EXPECT_EQ(pOpen->statusTip(), "Opens a document");
  EXPECT_EQ(pOpen->toolTip(), "Opens a document (Ctrl+O)");
  EXPECT_EQ(ACTION_GetShortcut(FIX_FILE_OPEN), "Ctrl+O");
  EXPECT_EQ(ACTION_GetShortcut(30), ""); // no row bound there

  QWidget Second;
  QAction* pDup = new QAction(&Second);
  pDup->setObjectName("ACTIONFILEOPEN"); // same record, other case
  pDup->setShortcut(QKeySequence("F12"));
  // One name occurs twice and the names are out of order; the report below names each once, with
  // actionAardvark first.
  for (const char* sName : {"actionNobody", "actionAardvark", "actionNobody"}) {
    QAction* p = new QAction(&Second);
    p->setObjectName(sName);
  }
  ACTION_LinkWidgetActions(&Second);
  // A null widget is accepted and changes none of the bindings checked below.
  ACTION_LinkWidgetActions(nullptr);
  EXPECT_EQ(ACTION_GetQAction(FIX_FILE_OPEN), pOpen);
  EXPECT_EQ(ACTION_GetId(pDup), -1);
  // The action that lost keeps its own shortcut; the record's Ctrl+O is not put on it.
  EXPECT_EQ(pDup->shortcut(), QKeySequence("F12"));

  ACTION_ReportUnlinkedActions();
  // Null brings back Qt's default handler, so messages of later tests do not land in the list.
  qInstallMessageHandler(nullptr);
  EXPECT_EQ(_Warnings, QStringList({"Unknown GUI action could not be linked: actionAardvark",
                                    "Unknown GUI action could not be linked: actionNobody"}));
}

// A bound action that is deleted with its window unbinds: commands then find no action, and
// the next window's action of that name binds.
TEST(ActionRegistry, ADeletedActionUnbinds) {
  CActionFixture Fix(false);
  QAction* pOpen = ACTION_GetQAction(FIX_FILE_OPEN);
  ASSERT_NE(pOpen, nullptr);
  // A QObject being deleted removes itself from its parent, so the parent does not delete it a
  // second time.
  delete pOpen;
  EXPECT_EQ(ACTION_GetQAction(FIX_FILE_OPEN), nullptr);
  ACTION_SetArgs(FIX_FILE_OPEN, {"a.c"}); // reached the freed action before
  EXPECT_TRUE(ACTION_GetArgs(FIX_FILE_OPEN).isEmpty());
  // Declared after the fixture and therefore destroyed before it, taking pNext along while the
  // fixture still exists.
  QWidget Next;
  QAction* pNext = new QAction(&Next);
  pNext->setObjectName(ACTION_Get(FIX_FILE_OPEN).sObjectName);
  ACTION_LinkWidgetActions(&Next);
  EXPECT_EQ(ACTION_GetQAction(FIX_FILE_OPEN), pNext);
  EXPECT_EQ(ACTION_GetId(pNext), FIX_FILE_OPEN);
}

TEST(ActionRegistry, EnabledStateIsKeptBesideQtsOwn) {
  CActionFixture Fix(false);
  EXPECT_TRUE(ACTION_IsEnabled(FIX_DEBUG_HALT));
  ACTION_SetEnabled(FIX_DEBUG_HALT, false);
  EXPECT_FALSE(ACTION_IsEnabled(FIX_DEBUG_HALT));
  EXPECT_FALSE(ACTION_GetQAction(FIX_DEBUG_HALT)->isEnabled());
  QStringList Disabled;
  // A static pointer is reachable from a lambda without a capture, which lets the callback append
  // to the local list.
  static QStringList* s_pDisabled;
  s_pDisabled = &Disabled;
  ACTION_HOST Host{};
  Host.pfPrintCommandDisabled = [](const QString& Text) { s_pDisabled->append(Text); };
  ACTION_SetHost(&Host);
  EXPECT_EQ(ACTION_Trigger(FIX_DEBUG_HALT), -1);
  EXPECT_EQ(ACTION_Execute(FIX_DEBUG_HALT), -1);
  EXPECT_EQ(ACTION_Trigger(300), -1); // unbound counts as disabled
  EXPECT_TRUE(Fix.aRuns.empty());
  // One text for each refused call above. The unbound action is reported by its object name, the
  // other by its command name.
  EXPECT_EQ(Disabled, QStringList({"Debug.Halt", "Debug.Halt", "actionSrcCollapseAllLines"}));
  // The disabled command is skipped without a placeholder: two ids give one result, so results
  // cannot be matched to ids by position.
  EXPECT_EQ(ACTION_ExecuteList({FIX_DEBUG_HALT, FIX_SHOW_SOURCE}), QList<I64>({0}));
}

// The mark decides whether a command runs; a greyed-out menu entry does not stop it.
TEST(ActionRegistry, AMarkedCommandRunsWhileItsEntryIsGreyed) {
  CActionFixture Fix(false);
  const struct {
    bool Command;
    // The menu entry is enabled when Command is true and Condition is not 0. With -1 it follows
    // Command alone; a Condition of 1 cannot enable an entry whose command is off.
    int Condition;
    bool Enabled; // the QAction's state
    int Result;   // ACTION_Trigger's
  } aCase[] = {{true, -1, true, 0},
               {true, 1, true, 0},
               {true, 0, false, 0},
               {false, 1, false, -1},
               {false, -1, false, -1}};
  for (const auto& c : aCase) {
    SCOPED_TRACE(::testing::Message() << c.Command << " " << c.Condition);
    ACTION_SetEnabled(FIX_DEBUG_HALT, c.Command, c.Condition);
    EXPECT_EQ(ACTION_IsEnabled(FIX_DEBUG_HALT), c.Command);
    EXPECT_EQ(ACTION_GetQAction(FIX_DEBUG_HALT)->isEnabled(), c.Enabled);
    // aRuns grows over all cases, so each case compares with the count taken just before its
    // trigger.
    const size_t Runs = Fix.aRuns.size();
    EXPECT_EQ(ACTION_Trigger(FIX_DEBUG_HALT), c.Result);
    EXPECT_EQ(Fix.aRuns.size(), Runs + (c.Result == 0 ? 1 : 0));
    // The greyed state stays.
    EXPECT_EQ(ACTION_GetQAction(FIX_DEBUG_HALT)->isEnabled(), c.Enabled);
  }
  EXPECT_EQ(ACTION_FindByObjectName("ACTIONDEBUGHALT"), FIX_DEBUG_HALT);
  EXPECT_EQ(ACTION_FindByObjectName("actionNobody"), -1);
  EXPECT_EQ(ACTION_FindByObjectName(""), -1);
}

TEST(ActionRegistry, ExecuteStoresValidArgumentsAndReturnsTheResultValue) {
  CActionFixture Fix(false);
  Fix.OnRun = [](int Id) { ACTION_SetResultValue(Id, 42); };
  // The invalid QVariant in the middle is left out and does not end the list: "Watch1", nothing, 7
  // is stored as "Watch1", "7".
  EXPECT_EQ(ACTION_Execute(FIX_WINDOW_ADD, "Watch1", QVariant(), 7), 42);
  EXPECT_EQ(Fix.aRuns.back().Args, QStringList({"Watch1", "7"}));
  // No valid argument: the previous run's arguments stay.
  EXPECT_EQ(ACTION_Execute(FIX_WINDOW_ADD), 42);
  EXPECT_EQ(Fix.aRuns.back().Args, QStringList({"Watch1", "7"}));
  EXPECT_FALSE(Fix.aRuns.back().bFromScript);
  EXPECT_EQ(ACTION_ExecuteFromScript(FIX_SHOW_SOURCE, "main"), 42);
  EXPECT_TRUE(Fix.aRuns.back().bFromScript);
  // The script origin holds only for the run itself and is gone once the call returns.
  EXPECT_FALSE(ACTION_IsFromScript());
  // Returns 0 for a command that ran, not the 42 that OnRun sets; ACTION_Execute is the call that
  // hands back the result value.
  EXPECT_EQ(ACTION_TriggerWithArgs(FIX_FIND_TEXT, {"x"}), 0);
  EXPECT_EQ(Fix.aRuns.back().Args, QStringList({"x"}));
  EXPECT_EQ(ACTION_TriggerWithArgs(419, {"x"}), -1);
}

TEST(ActionRegistry, ArgVariantsDropDigitSeparatorsAndQuotesUnlessRaw) {
  CActionFixture Fix(false);
  const QString Grouped = QString("0x2000") + QChar(0x2008) + "0000";
  ACTION_SetArgVariants(FIX_WINDOW_ADD, Grouped, "\"say \"hi\"\"");
  // Storing removes the separator and one outer pair of quotes, so the inner quotes around hi are
  // still in the data. ACTION_GetArgs removes those too, as the "say hi" below shows.
  // FIX_EDIT_COPY is a raw command and keeps both texts untouched in either view.
  EXPECT_EQ(_Data(FIX_WINDOW_ADD), QStringList({"0x20000000", "say \"hi\""}));
  ACTION_SetArgVariants(FIX_EDIT_COPY, Grouped, "\"q\"");
  EXPECT_EQ(_Data(FIX_EDIT_COPY), QStringList({Grouped, "\"q\""}));
  EXPECT_EQ(ACTION_GetArgs(FIX_EDIT_COPY), QStringList({Grouped, "\"q\""}));
  EXPECT_EQ(ACTION_GetArgs(FIX_WINDOW_ADD), QStringList({"0x20000000", "say hi"}));
  ACTION_SetArgVariants(FIX_WINDOW_ADD);
  EXPECT_TRUE(_Data(FIX_WINDOW_ADD).isEmpty());
  // No arguments leaves an empty string list, which is still a valid QVariant;
  // ACTION_ClearArgsAndResult leaves an invalid one.
  EXPECT_EQ(ACTION_GetQAction(FIX_WINDOW_ADD)->data().typeId(), QMetaType::QStringList);
}

TEST(ActionRegistry, ResetMarkerAndClearing) {
  CActionFixture Fix(false);
  ACTION_SetArgs(FIX_UTIL_SLEEP, {"100"});
  ACTION_SetResult(FIX_UTIL_SLEEP, "failed");
  EXPECT_EQ(ACTION_ResetArgs(FIX_UTIL_SLEEP), ACTION_GetQAction(FIX_UTIL_SLEEP));
  EXPECT_TRUE(ACTION_AreArgsReset(FIX_UTIL_SLEEP));
  EXPECT_TRUE(ACTION_GetArgs(FIX_UTIL_SLEEP).isEmpty());
  EXPECT_EQ(ACTION_GetArg(FIX_UTIL_SLEEP), ""); // no message for the marker
  // Resetting touches the arguments only. The old text also proves that ACTION_GetArg wrote no
  // parameter count message over it.
  EXPECT_EQ(ACTION_GetResultText(FIX_UTIL_SLEEP), "failed");
  ACTION_ClearArgsAndResult(FIX_UTIL_SLEEP);
  EXPECT_FALSE(ACTION_AreArgsReset(FIX_UTIL_SLEEP));
  EXPECT_FALSE(ACTION_GetQAction(FIX_UTIL_SLEEP)->data().isValid());
  EXPECT_EQ(ACTION_GetResultText(FIX_UTIL_SLEEP), "");
  EXPECT_EQ(ACTION_GetResultValue(FIX_UTIL_SLEEP), -1); // the value stays
  EXPECT_EQ(ACTION_ResetArgs(300), nullptr);
}

TEST(ActionRegistry, SetResultComposesTextAndDetail) {
  CActionFixture Fix(false);
  struct CASE {
    QStringList Args;
    QString Text, Detail, Expected;
    I64 Value;
  };
  // The detail replaces the final full stop: "Cannot open file." with "a.elf" becomes "Cannot open
  // file: a.elf". It is left out when it is the command's sole argument, or empty. The value
  // depends on the text passed in, not on the composed one: an empty text gives 0 even though ":
  // a.elf" results.
  const CASE aCase[] = {
      {{"a.elf"}, "Cannot open file.", "a.elf", "Cannot open file.", -1},
      {{"a.elf", "0x100"}, "Cannot open file.", "a.elf", "Cannot open file: a.elf", -1},
      {{"a.elf", "0x100"}, "Cannot open file.", "", "Cannot open file.", -1},
      {{"a.elf", "0x100"}, "", "a.elf", ": a.elf", 0},
  };
  for (const CASE& c : aCase) {
    // The arguments have to be set first, as the composed text depends on them.
    ACTION_SetArgs(FIX_FILE_LOAD, c.Args);
    ACTION_SetResult(FIX_FILE_LOAD, c.Text, c.Detail);
    EXPECT_EQ(ACTION_GetResultText(FIX_FILE_LOAD), c.Expected);
    EXPECT_EQ(ACTION_GetResultValue(FIX_FILE_LOAD), c.Value);
  }
  ACTION_SetResult(300, "x"); // unbound: nothing
  EXPECT_EQ(ACTION_GetResultValue(300), 0);
  ACTION_SetResultData(FIX_TARGET_READ_MEMORY, QByteArray("\x01\x02", 2));
  _SetResultDataCopy(FIX_TARGET_READ_U32, QByteArray(3, 'x'));
  EXPECT_EQ(ACTION_GetResultData(FIX_TARGET_READ_MEMORY), QByteArray("\x01\x02", 2));
  EXPECT_EQ(ACTION_GetResultData(FIX_TARGET_READ_U32), QByteArray(3, 'x'));
  EXPECT_TRUE(ACTION_GetResultData(FIX_FILE_OPEN).isEmpty());
}

TEST(ActionRegistry, ArgumentCountChecks) {
  CActionFixture Fix(false);
  struct CASE {
    int MinCount, NumArgs;
    bool Ok;
  };
  // The command takes 7 arguments. A minimum of 1 accepts 1 to 7, so 0 and 8 fail; -1 demands the
  // full count, so 6 fails and 7 passes.
  const CASE aCase[] = {{1, 0, false}, {1, 1, true},   {1, 4, true}, {1, 7, true},
                        {1, 8, false}, {-1, 6, false}, {-1, 7, true}};
  for (const CASE& c : aCase) {
    // Clears the message of a failed row, so that it cannot show up in a following row that
    // expects an empty text.
    ACTION_ClearArgsAndResult(FIX_BREAK_EDIT);
    QStringList Args;
    for (int i = 0; i < c.NumArgs; i++)
      Args.append(QString::number(i));
    ACTION_SetArgs(FIX_BREAK_EDIT, Args);
    EXPECT_EQ(ACTION_CheckArgCount(FIX_BREAK_EDIT, c.MinCount), c.Ok)
        << c.MinCount << " " << c.NumArgs;
    EXPECT_EQ(ACTION_GetResultText(FIX_BREAK_EDIT), c.Ok ? "" : "Wrong parameter count");
  }
  EXPECT_TRUE(ACTION_CheckArgCount(300, -1));

  // ACTION_GetArg wants exactly one argument; with two it returns an empty text and records the
  // failure as the command's result.
  ACTION_SetArgs(FIX_FILE_OPEN, {"a", "b"});
  EXPECT_EQ(ACTION_GetArg(FIX_FILE_OPEN), "");
  EXPECT_EQ(ACTION_GetResultText(FIX_FILE_OPEN), "Wrong parameter count");
  EXPECT_EQ(ACTION_GetResultValue(FIX_FILE_OPEN), -1);
  ACTION_SetArgs(FIX_FILE_OPEN, {"\"a.elf\""});
  EXPECT_EQ(ACTION_GetArg(FIX_FILE_OPEN), "a.elf");
}

TEST(ActionRegistry, BreakCommandsImplyTheirStates) {
  // This test needs no fixture: it installs a table with a single row. Ids 2 and -1 have no row in
  // it and give state 5.
  const GUI_ACTION aRows[] = {
      {195, 1, 1, 0, 1, 0, 0, 0, nullptr, "",
       "__api__ int Break.SetOnData (__int64 Addr, __int64 AddrMask, unsigned char AccessType, "
       "unsigned char AccessSize, unsigned int MatchValue, unsigned int ValueMask);",
       "Symbol/Address", "Sets a data breakpoint", "", "actionBreakSetOnData", nullptr, 118},
  };
  ACTION_InstallTable(aRows, 1);
  EXPECT_EQ(_GetBreakActionBpState(195), 1);
  EXPECT_EQ(_GetBreakActionBpState(2), 5);
  EXPECT_EQ(_GetBreakActionBpState(-1), 5);
  // The rows are local to this test, so an empty table replaces them before they go out of scope.
  ACTION_InstallTable(nullptr, 0);
}
