// The action table installed in the registry: names, object names, shortcuts, the records'
// fields, the script commands' registration and the console over the whole table.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QSet>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "action_fixture.h"
#include "core/const.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdecho.h"
#include "script/projscript.h"
#include "script/script.h"
#include "script/yapi.h"

namespace {

// The commands without an entry point: the console and the menus run them, scripts cannot.
const std::set<int> _aNotScriptable = {ACTION_ID("File.SelectInExplorer"),
                                       ACTION_ID("File.Locate"),
                                       ACTION_ID("Edit.Copy"),
                                       ACTION_ID("Edit.SelectAll"),
                                       ACTION_ID("Break.OnChange"),
                                       ACTION_ID("Source.OpenIncludeFile"),
                                       ACTION_ID("Trace.SetSyncWithCode"),
                                       ACTION_ID("DataGraph.Add")};

// Having a prototype is what makes a row a command; the other rows are plain menu or window
// actions, known by their object names.
bool _IsCommand(int Id) {
  return !ACTION_GetPrototype(Id).isEmpty();
}

// The names a command is known by in a script: its name, and its legacy name when it has one.
QStringList _ScriptNames(int Id) {
  QStringList Names{ACTION_GetCommandName(Id)};
  if (!ACTION_GetCommandAlias(Id).isEmpty()) Names.append(ACTION_GetCommandAlias(Id));
  return Names;
}

// The lookup takes a pointer and a length, so the UTF-8 copy is held in a local that lives through
// the call.
bool _IsDeclared(SCRIPT_CONTEXT* pCtx, const QString& Name) {
  const QByteArray Utf8 = Name.toUtf8();
  return SCRIPT_FindSymbol(pCtx, Utf8.constData(), (U32)Utf8.size()) != nullptr;
}

} // namespace

TEST(ActionTable, CommandNamesRoundTrip) {
  CActionFixture Fix(false);
  std::set<QString> aNames;
  int NumCommands = 0;
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    const QString Name = ACTION_GetCommandName(Id);
    // A name is parsed from the prototype, so a row has both or neither.
    EXPECT_EQ(Name.isEmpty(), !_IsCommand(Id)) << Id;
    if (Name.isEmpty()) continue;
    NumCommands++;
    aNames.insert(Name);
    // If two rows had the same name, the search could return only one of their ids and the other
    // row would fail here.
    EXPECT_EQ(ACTION_FindByCommandName(Name), Id) << Name.toStdString();
    EXPECT_TRUE(ACTION_GetPrototype(Id).startsWith("__api__ int " + Name)) << Id;
  }
  EXPECT_EQ(NumCommands, 233);
  // The set drops duplicates, so equal counts prove that the 233 names are distinct.
  EXPECT_EQ(aNames.size(), 233u);
}

// ACTION_ID's lookup finds every row by the name code gives it: a command by its name as the
// registry parses it from the prototype, an action that is no command by its object name. A
// command is not found by its object name or legacy name, nor a row by a part of its name or a
// longer one.
TEST(ActionTable, EveryRowIsFoundByItsName) {
  CActionFixture Fix(false);
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    const GUI_ACTION Rec = ACTION_Get(Id);
    const QString Command = ACTION_GetCommandName(Id);
    const QByteArray Name = (Command.isEmpty() ? Rec.sObjectName : Command).toUtf8();
    // Fatal, because the next checks cut one character off the name.
    ASSERT_FALSE(Name.isEmpty()) << Id;
    EXPECT_EQ(ACTION_FindTableId(Name.constData()), Id) << Name.constData();
    // One character less, one more, or a trailing blank must each miss: the lookup compares whole
    // names.
    EXPECT_EQ(ACTION_FindTableId(Name.left(Name.size() - 1).constData()), -1) << Name.constData();
    EXPECT_EQ(ACTION_FindTableId((Name + "X").constData()), -1) << Name.constData();
    EXPECT_EQ(ACTION_FindTableId((Name + " ").constData()), -1) << Name.constData();
    if (!Command.isEmpty()) {
      EXPECT_EQ(ACTION_FindTableId(Rec.sObjectName.toUtf8().constData()), -1) << Id;
      const QString Alias = ACTION_GetCommandAlias(Id);
      if (!Alias.isEmpty()) {
        // Compared with this id and not with -1, since a legacy name could be the current name of
        // a different row. It just must not lead to this command.
        EXPECT_NE(ACTION_FindTableId(Alias.toUtf8().constData()), Id) << Id;
      }
    }
  }
  // "file.open" is not found here although the console accepts it: this lookup respects case, the
  // console's does not.
  for (const char* sName : {"", "File", "File.", ".Open", "file.open", "File.Open (", "action"})
    EXPECT_EQ(ACTION_FindTableId(sName), -1) << sName;
}

TEST(ActionTable, ObjectNamesAreUniqueAndLinkIgnoringCase) {
  // Binds all rows, because the loop below needs an action for each id.
  CActionFixture Fix(false, true);
  QSet<QString> aLower;
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    const QString Name = ACTION_Get(Id).sObjectName;
    EXPECT_TRUE(Name.startsWith("action")) << Id;
    aLower.insert(Name.toLower());
    QAction* pAction = ACTION_GetQAction(Id);
    ASSERT_NE(pAction, nullptr) << Id;
    EXPECT_EQ(ACTION_GetId(pAction), Id);
    EXPECT_EQ(pAction->objectName(), Name);
  }
  // Linking ignores case, so two names that differ only in case would compete for one action. The
  // set of lower-case names shows that there are none.
  EXPECT_EQ(aLower.size(), ACTION_NUM_ACTIONS);

  // The same names in capitals link to the same ids in a fresh registry.
  ACTION_InitTable();
  // Declared after Fix and so destroyed before it: these actions are gone by the time the
  // fixture's destructor takes the table out.
  QWidget Window;
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    QAction* pAction = new QAction(&Window);
    pAction->setObjectName(ACTION_Get(Id).sObjectName.toUpper());
  }
  ACTION_LinkWidgetActions(&Window);
  // The expected name is looked up through the id the action was linked to, so an action linked to
  // the wrong row shows a different name.
  for (QAction* pAction : Window.findChildren<QAction*>())
    EXPECT_EQ(pAction->objectName(), ACTION_Get(ACTION_GetId(pAction)).sObjectName.toUpper());
}

TEST(ActionTable, EveryShortcutIsOneKeyThatSurvivesItsText) {
  CActionFixture Fix(false, true);
  QSet<QString> aTexts;
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    const QString Text = ACTION_Get(Id).sShortcut;
    if (Text.isEmpty()) continue;
    aTexts.insert(Text);
    // The portable form reads the same on every platform and in every language, unlike the native
    // text.
    const QKeySequence Key = QKeySequence::fromString(Text, QKeySequence::PortableText);
    // Fatal, since Key[0] is read next; it also rules out sequences of several keys.
    ASSERT_EQ(Key.count(), 1) << Text.toStdString();
    EXPECT_NE(Key[0].toCombined(), 0) << Text.toStdString();
    const QString Again = Key.toString(QKeySequence::PortableText);
    // Keys are compared, not texts, because printing may reorder the modifiers: "Shift+Alt+D" and
    // "Alt+Shift+D" are the same key.
    EXPECT_EQ(QKeySequence::fromString(Again, QKeySequence::PortableText), Key)
        << Text.toStdString() << " printed as " << Again.toStdString();
    // Linking gives the action that key, and the registry reports the table's text.
    EXPECT_EQ(ACTION_GetQAction(Id)->shortcut(), Key) << Id;
    // The registry returns the table's own spelling, not the one Qt would print.
    EXPECT_EQ(ACTION_GetShortcut(Id), Text);
  }
  // Counts distinct texts, not rows: F5, F9 and Ctrl+F9 each belong to more than one action and
  // count once.
  EXPECT_EQ(aTexts.size(), 122);
  EXPECT_EQ(QKeySequence::fromString("Shift+Alt+D", QKeySequence::PortableText),
            QKeySequence::fromString("Alt+Shift+D", QKeySequence::PortableText));
  // Shared keys stay shared.
  EXPECT_EQ(ACTION_Get(ACTION_ID("Debug.Start")).sShortcut, "F5");
  EXPECT_EQ(ACTION_Get(ACTION_ID("Debug.Continue")).sShortcut, "F5");
  EXPECT_EQ(ACTION_Get(ACTION_ID("actionBPSet")).sShortcut, "F9");
  EXPECT_EQ(ACTION_Get(ACTION_ID("actionBPClear")).sShortcut, "F9");
  EXPECT_EQ(ACTION_Get(ACTION_ID("actionBPEnable")).sShortcut, "Ctrl+F9");
  EXPECT_EQ(ACTION_Get(ACTION_ID("actionBPDisable")).sShortcut, "Ctrl+F9");
}

TEST(ActionTable, RecordsCarryTheirFlagsAndTexts) {
  CActionFixture Fix(false);
  // Id, flags as letters, shortcut, prototype, argument names, description, object name,
  // system variable.
  struct CASE {
    int Id;
    const char* sFlags;
    const char* sShortcut;
    const char* sPrototype;
    const char* sArgNames;
    const char* sDescription;
    const char* sObjectName;
    int SysVarId;
  };
  // The flag letters are E echo, M multi, R raw arguments, C clear arguments, V has a result, A
  // echo afterwards, U untyped arguments, and they must be written in that order. Row 22, "EMCAU",
  // thus has neither R nor V. The blank at the end of row 217's description belongs to the record;
  // only the help list trims it. Row 232 shows that 0 is a system variable id a real row can have,
  // although the fallback record holds 0 as well.
  const CASE aCase[] = {
      {0, "ECA", "Ctrl+N", "__api__ int File.NewProject (void);", "", "Creates a new project",
       "actionFileNewProject", 118},
      {19, "RCA", "Ctrl+C", "__api__ int Edit.Copy (const char* sText);", "Text",
       "Copies the selected text to the clipboard", "actionEditCopy", 118},
      {22, "EMCAU", "", "__api__ int Edit.SysVar (int VarID, __int64 Value);", "ID, Value",
       "Edits a system variable", "actionEditSysVar", 118},
      {53, "EC", "", "__api__ int Debug.SetResetMode (int Mode);", "Mode", "Sets the reset mode",
       "actionDebugSetResetMode", 16},
      {59, "C", "", "", "", "Connects by downloading the program and resetting the target",
       "actionDebugDownloadReset", 118},
      {84, "EC", "Shift+Alt+D", "", "", "Shows the disassembly window",
       "actionWindowShowDisassembly", 118},
      {110, "EMC", "", "", "", "Undocks the active window", "actionWindowUndock", 118},
      {119, "EMCA", "Shift+Alt+M", "", "", "Opens a new memory window",
       "actionWindowNewMemoryWindow", 118},
      {165, "E", "Ctrl+T", "__api__ int Show.Data (const char* sAny);", "Symbol/Address/SrcLoc",
       "Displays the data location of a symbol", "actionShowData", 118},
      {217, "EMCA", "", "__api__ int Target.SetReg (const char* sRegName, unsigned int Value);",
       "Register, Value", "Writes a target device register ", "actionTargetSetReg", 118},
      {232, "EC", "", "__api__ int Target.SetAccessWidth (int Width);", "Value",
       "Specifies the default memory access width", "actionTargetSetAccessWidth", 0},
      {237, "EMC", "", "__api__ int Target.EraseChip ();", "", "Erases FLASH memory",
       "actionTargetEraseChip", 118},
      {268, "C", "", "", "On/Off", "Echoes terminal input", "actionTerminalEchoInput", 118},
      {270, "EMA", "Shift+F9", "__api__ int Watch.Quick (const char* sExpr);", "Expression",
       "Quick watch expression", "actionWatchQuick", 118},
      {309, "MC", "Ctrl+X", "", "", "Cuts the selected text to the clipboard", "actionSrcCut", 118},
      {362, "C", "", "", "", "Prints the command list to the console window", "actionConsoleHelp",
       118},
      {410, "C", "Alt+Shift++", "", "", "Adds an item to the window", "actionWinAdd", 118},
      {418, "C", "Alt+2", "", "", "Sets the window display format to hexadecimal",
       "actionWinSetDisplayFormatHex", 118},
  };
  for (const CASE& c : aCase) {
    const GUI_ACTION Rec = ACTION_Get(c.Id);
    // Builds the letters in a fixed order, so one string comparison checks all seven flags and a
    // failure shows which one differs.
    const std::string Flags = std::string(Rec.bEcho ? "E" : "") + (Rec.bMulti ? "M" : "") +
                              (Rec.bRawArgs ? "R" : "") + (Rec.bClearArgs ? "C" : "") +
                              (Rec.bHasResult ? "V" : "") + (Rec.bEchoAfter ? "A" : "") +
                              (Rec.bUntypedArgs ? "U" : "");
    EXPECT_EQ(Rec.Id, c.Id);
    EXPECT_EQ(Flags, c.sFlags) << c.Id;
    EXPECT_EQ(Rec.sShortcut, c.sShortcut) << c.Id;
    EXPECT_EQ(Rec.sPrototype, c.sPrototype) << c.Id;
    EXPECT_EQ(Rec.sArgNames, c.sArgNames) << c.Id;
    EXPECT_EQ(Rec.sDescription, c.sDescription) << c.Id;
    // The short text has no column of its own in the cases: it must equal the description.
    EXPECT_EQ(Rec.sShortText, c.sDescription) << c.Id;
    EXPECT_EQ(Rec.sObjectName, c.sObjectName) << c.Id;
    EXPECT_EQ(Rec.SysVarId, c.SysVarId) << c.Id;
    // Only the fixture ids are bound here, so this covers bound rows such as 19 as well as unbound
    // ones such as 0; record and registry must agree on both.
    EXPECT_EQ(Rec.pAction, ACTION_GetQAction(c.Id)) << c.Id;
  }
  // The commands that report a value, echoed with it afterwards.
  QStringList WithResult;
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    if (ACTION_Get(Id).bHasResult) WithResult.append(ACTION_GetCommandName(Id));
  }
  // Collected by rising id, so the comparison fixes the order of these rows too.
  EXPECT_EQ(
      WithResult,
      QStringList({"Debug.IsHalted", "Snapshot.ReadReg", "Snapshot.ReadU32", "Target.GetReg",
                   "Target.ReadU64", "Target.ReadU32", "Target.ReadU16", "Target.ReadU8",
                   "Target.ReadMemory", "Register.Addr", "Elf.GetBaseAddr", "Elf.GetFileClass",
                   "Elf.GetEntryPointPC", "Elf.GetEntryFuncPC", "Elf.GetExprValue",
                   "Elf.GetEndianess", "Elf.SetConfig", "Elf.PrintSectionInfo"}));
}

TEST(ActionTable, EdgeCases) {
  // The console observers are needed because the end of this test runs command lines, and all ids
  // are bound because those commands are not all among the fixture ids.
  CActionFixture Fix(true, true);
  // Ids outside the table: the fallback record.
  for (int Id : {419, -1}) {
    const GUI_ACTION Rec = ACTION_Get(Id);
    // The fallback record calls itself 419 even when asked for -1, so its Id need not be the id
    // that was passed in.
    EXPECT_EQ(Rec.Id, 419);
    EXPECT_EQ(Rec.bClearArgs, 1);
    // The sum is zero only if all six flags are clear; bClearArgs is left out because the fallback
    // record sets it.
    EXPECT_EQ(Rec.bEcho + Rec.bMulti + Rec.bRawArgs + Rec.bHasResult + Rec.bEchoAfter +
                  Rec.bUntypedArgs,
              0);
    EXPECT_EQ(Rec.pfScriptFunc, nullptr);
    EXPECT_TRUE(Rec.sPrototype.isEmpty() && Rec.sObjectName.isEmpty());
    EXPECT_EQ(Rec.SysVarId, 0);
    EXPECT_EQ(ACTION_GetCommandName(Id), "");
  }
  // Prototypes whose form is irregular still give their names.
  struct NAME_CASE {
    int Id;
    const char* sPrototype;
    const char* sName;
  };
  // The first has no blank before the parenthesis and no semicolon at the end, the others have
  // several blanks after the name. The prototype must come back unchanged, while the name comes
  // out clean and finds its row again.
  const NAME_CASE aName[] = {
      {308, "__api__ int Source.OpenIncludeFile(const char* sFilePath)", "Source.OpenIncludeFile"},
      {246, "__api__ int Export.Trace       (const char* sFilePath, __int64 MaxInstCnt);",
       "Export.Trace"},
      {248, "__api__ int Export.DataGraphs  (const char* sFilePath);", "Export.DataGraphs"},
      {249,
       "__api__ int Profile.ExportCSV  (const char* sFilterStr, int Format, int Opts, const "
       "char* sItems);",
       "Profile.ExportCSV"},
      {258, "__api__ int Profile.Exclude  (const char* sFilterStr);", "Profile.Exclude"},
      {259, "__api__ int Profile.Include  (const char* sFilterStr);", "Profile.Include"},
  };
  for (const NAME_CASE& c : aName) {
    EXPECT_EQ(ACTION_GetPrototype(c.Id), c.sPrototype);
    EXPECT_EQ(ACTION_GetCommandName(c.Id), c.sName);
    EXPECT_EQ(ACTION_FindByCommandName(c.sName), c.Id);
  }
  EXPECT_EQ(ACTION_GetArgCount(ACTION_ID("Profile.ExportCSV")), 4);
  EXPECT_EQ(ACTION_GetArgCount(ACTION_ID("Source.OpenIncludeFile")), 1);

  // The commands without an entry point: not declared to a fresh interpreter, accepted by
  // the console.
  std::vector<U8> Heap(SCRIPT_HEAP_SIZE);
  SCRIPT_CONTEXT* pCtx = SCRIPT_Create(Heap.data(), (U32)Heap.size(), "", nullptr, nullptr);
  ASSERT_NE(pCtx, nullptr);
  ASSERT_EQ(PROJSCRIPT_RegisterAPIFuncs(pCtx), 0);
  for (int Id : _aNotScriptable) {
    EXPECT_EQ(ACTION_Get(Id).pfScriptFunc, nullptr) << Id;
    for (const QString& Name : _ScriptNames(Id))
      EXPECT_FALSE(_IsDeclared(pCtx, Name)) << Name.toStdString();
    // Emptied for each command, so the single run checked below belongs to this line.
    Fix.aRuns.clear();
    QString Line = ACTION_GetCommandName(Id);
    // Gives the command one argument of the kind it takes, because the console refuses the wrong
    // kind: Edit.Copy becomes Edit.Copy "x", and an integer parameter gets a plain 1. Commands
    // with no parameter or several run without arguments.
    if (ACTION_GetArgCount(Id) == 1) Line += ACTION_IsStringArg(Id, 0) ? " \"x\"" : " 1";
    EXPECT_EQ(CMDECHO_ExecuteCommand(Line), 1) << Line.toStdString();
    ASSERT_EQ(Fix.aRuns.size(), 1u) << Line.toStdString();
    EXPECT_EQ(Fix.aRuns[0].Id, Id);
  }
}

TEST(ActionTable, ScriptCommandsRegisterWithTheirEntryPoints) {
  CActionFixture Fix(false);
  std::vector<U8> Heap(SCRIPT_HEAP_SIZE);
  SCRIPT_CONTEXT* pCtx = SCRIPT_Create(Heap.data(), (U32)Heap.size(), "", nullptr, nullptr);
  ASSERT_NE(pCtx, nullptr);
  EXPECT_EQ(PROJSCRIPT_RegisterAPIFuncs(pCtx), 0);
  int NumEntries = 0, NumAliases = 0;
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    const GUI_ACTION Rec = ACTION_Get(Id);
    EXPECT_EQ(Rec.pfScriptFunc, YAPI_GetEntryPoint(Id)) << Id;
    // The entry point exists exactly when the row is a command and not in the list above, so
    // adding or removing one means changing that list and the counts below.
    EXPECT_EQ(Rec.pfScriptFunc != nullptr, _IsCommand(Id) && !_aNotScriptable.count(Id)) << Id;
    // The table row's own script flag must tell the same story as the entry point in the record.
    EXPECT_EQ((bool)ACTION_aTableRows[Id].bScript, Rec.pfScriptFunc != nullptr) << Id;
    if (Rec.pfScriptFunc == nullptr) continue;
    NumEntries++;
    for (const QString& Name : _ScriptNames(Id))
      EXPECT_TRUE(_IsDeclared(pCtx, Name)) << Name.toStdString();
    // Reached only by rows with an entry point, so a legacy name of a command that scripts cannot
    // call is not counted.
    NumAliases += ACTION_GetAliasPrototype(Id).isEmpty() ? 0 : 1;
  }
  // 233 commands less the 8 in _aNotScriptable.
  EXPECT_EQ(NumEntries, 225);
  // 34 pairs: "Trace" names Trace.Add, which is no command, and Show.InstTrace answers to the
  // first of its two legacy names only.
  EXPECT_EQ(NumAliases, 32);
  EXPECT_EQ(YAPI_GetEntryPoint(419), nullptr);
  EXPECT_EQ(YAPI_GetEntryPoint(-1), nullptr);
}

TEST(ActionTable, HelpListsEveryEchoedCommand) {
  CActionFixture Fix(true, true);
  // The fixture's slot only records the run, so the help text is printed from here. The slot looks
  // at OnRun when it runs, which is why setting it after construction works.
  Fix.OnRun = [](int Id) {
    if (Id == ACTION_ID_HELP_COMMANDS) CMDECHO_PrintCommandHelp();
  };
  EXPECT_EQ(CMDECHO_ExecuteCommand("help"), 1);
  std::vector<QString> aLines;
  for (const QString& Line : Fix.aLines) {
    // Cuts off the fixture's two-character mark, so that the columns below are counted from the
    // start of the printed line.
    if (Line.startsWith("I ")) aLines.push_back(Line.mid(2));
  }
  // The header is searched for and not expected at a fixed index, since other console lines may
  // come before it.
  auto itHeader = std::find_if(aLines.begin(), aLines.end(),
                               [](const QString& Line) { return Line.startsWith("Command "); });
  ASSERT_NE(itHeader, aLines.end());
  EXPECT_EQ(itHeader->indexOf("Arguments"), 29);
  EXPECT_EQ(itHeader->indexOf("Hotkey"), 56);
  EXPECT_EQ(itHeader->indexOf("Description"), 76);
  QStringList Listed;
  // Skips the header and the line beneath it; everything after that must be a command.
  for (auto it = itHeader + 2; it != aLines.end(); ++it) {
    const QString Name = it->left(29).trimmed();
    const int Id = ACTION_FindByCommandName(Name);
    ASSERT_GE(Id, 0) << it->toStdString();
    const GUI_ACTION Rec = ACTION_Get(Id);
    // Negative widths pad on the right: 29, 27 and 20 characters put the next columns at 29, 56
    // and 76. A text longer than its width is not cut but pushes the rest along, and the printed
    // line must do the same.
    EXPECT_EQ(*it, QString("%1%2%3%4")
                       .arg(Name, -29)
                       .arg(Rec.sArgNames, -27)
                       .arg(Rec.sShortcut, -20)
                       .arg(Rec.sDescription.trimmed()))
        << Id;
    Listed.append(Name);
  }
  // Every command with E, once, in name order; the five without E are not listed.
  QStringList Expected, Unlisted;
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    if (!_IsCommand(Id)) continue;
    (ACTION_Get(Id).bEcho ? Expected : Unlisted).append(ACTION_GetCommandName(Id));
  }
  Expected.sort(Qt::CaseSensitive);
  // Listed is left in the order it was printed, so this also catches a wrong order, a repeated
  // command or a missing one.
  EXPECT_EQ(Listed, Expected);
  // 228 listed and 5 unlisted make up the 233 commands. Unlisted is not sorted and stays in id
  // order.
  EXPECT_EQ(Listed.size(), 228);
  EXPECT_EQ(Unlisted, QStringList({"Edit.Copy", "Edit.SelectAll", "Break.OnChange",
                                   "Source.OpenIncludeFile", "DataGraph.Add"}));
}

TEST(ActionTable, ConsoleRefusesUnknownCommandsAndWrongArgumentKinds) {
  CActionFixture Fix(true, true);
  struct CASE {
    const char* sLine;
    const char* sError;
  };
  // Each error repeats the line as typed and then names the argument at fault. Quotes turn even a
  // known constant into a string, so "RM_RESET_HALT" is refused for an integer parameter just like
  // "no_constant". The other way round, a bare a.elf or m.h is refused where a string is wanted.
  const CASE aCase[] = {
      {"Debug.Frobnicate", "E Debug.Frobnicate: unknown command"},
      {"Target.ReadU33 0x0", "E Target.ReadU33 0x0: unknown command"},
      {"Debug.SetResetMode \"RM_RESET_HALT\"",
       "E Debug.SetResetMode \"RM_RESET_HALT\": wrong argument type: RM_RESET_HALT"},
      {"Debug.SetResetMode \"no_constant\"",
       "E Debug.SetResetMode \"no_constant\": wrong argument type: no_constant"},
      {"Show.Memory \"0x20000000\"",
       "E Show.Memory \"0x20000000\": wrong argument type: 0x20000000"},
      {"File.Open a.elf", "E File.Open a.elf: wrong argument type: a.elf"},
      {"Source.OpenIncludeFile m.h", "E Source.OpenIncludeFile m.h: wrong argument type: m.h"},
  };
  for (const CASE& c : aCase) {
    Fix.aRuns.clear();
    Fix.aLines.clear();
    EXPECT_EQ(CMDECHO_ExecuteCommand(c.sLine), 0) << c.sLine;
    EXPECT_TRUE(Fix.aRuns.empty()) << c.sLine;
    // Exactly one line: a refused command is not echoed before its error.
    ASSERT_EQ(Fix.aLines.size(), 1u) << c.sLine;
    EXPECT_EQ(Fix.aLines[0], c.sError);
  }
}

// Follows a constant all the way: the script calls Script.DefineConst, its entry point triggers
// the action, the slot records the run and calls OnRun, which defines the constant, and a console
// line then uses it as an argument.
TEST(ActionTable, ConstantsDefinedByAScriptReachTheConsole) {
  CActionFixture Fix(true, true);
  // The Script.DefineConst handler's part that matters here: name, value.
  Fix.OnRun = [](int Id) {
    // Row 80 is Script.DefineConst. Debug.SetResetMode, run at the end of the test, comes through
    // this function too and must define nothing.
    if (Id != 80) return;
    const QStringList Args = ACTION_GetArgs(Id);
    // A fatal check inside a lambda leaves only the lambda, not the test, but that is enough to
    // protect the two reads below.
    ASSERT_EQ(Args.size(), 2);
    // The limit is 127 characters, applied before the conversion, so the UTF-8 name can be longer
    // in bytes.
    const QByteArray Name = Args[0].left(127).toUtf8();
    // The value arrives as text, and the constant lookup turns "2" into the number 2.
    CONST_Define(Name.constData(), Name.constData(), CONST_GetValue(Args[1].toUtf8().constData()));
  };
  std::vector<U8> Heap(SCRIPT_HEAP_SIZE);
  const char* sText = "int F(void) { return Script.DefineConst(\"MY_RESET_MODE\", \"2\"); }\n";
  SCRIPT_CONTEXT* pCtx = SCRIPT_Create(Heap.data(), (U32)Heap.size(), sText, nullptr, nullptr);
  ASSERT_NE(pCtx, nullptr);
  // SCRIPT_CallFunc takes no context and works on the current one, so it must be set before the
  // call.
  SCRIPT_SetCurrent(pCtx);
  // The commands are declared before the text is parsed, so that the parser knows
  // Script.DefineConst when it reaches F.
  ASSERT_EQ(PROJSCRIPT_RegisterAPIFuncs(pCtx), 0);
  ASSERT_EQ(SCRIPT_Parse(pCtx), 0);
  EXPECT_EQ(SCRIPT_CallFunc("F"), SCRIPT_OK);
  // Cleared before Heap goes out of scope, so no current context is left pointing into freed
  // memory.
  SCRIPT_SetCurrent(nullptr);
  ASSERT_EQ(Fix.aRuns.size(), 1u);
  EXPECT_EQ(Fix.aRuns[0].Args, QStringList({"MY_RESET_MODE", "2"}));
  EXPECT_EQ(CONST_GetValue("MY_RESET_MODE"), 2);
  // Constants are found in any case, which the console line below relies on.
  EXPECT_EQ(CONST_GetValue("my_reset_mode"), 2);
  // The console echoes the command with the constant's name.
  Fix.aLines.clear();
  EXPECT_EQ(CMDECHO_ExecuteCommand("Debug.SetResetMode my_reset_mode"), 1);
  // The slot gets the argument as typed; only the echo uses the spelling the constant was defined
  // with.
  EXPECT_EQ(Fix.aRuns.back().Args, QStringList({"my_reset_mode"}));
  EXPECT_EQ(Fix.aLines, std::vector<QString>({"I Debug.SetResetMode (MY_RESET_MODE);"}));
}
