// ACTION_: the registry of the action table. Every menu entry, tool-bar button, key, console
// command and project-script command is one GUI_ACTION record, indexed by its action id. The
// registry looks records up, binds them to the QActions that the windows create (by object
// name), stores a command's arguments in its QAction, runs it by triggering the QAction and
// keeps its result (a text, a value and bytes).
//
// The rows come from the action table (action_table.h, ACTION_InitTable) or a test's own rows
// through ACTION_InstallTable; until then every record is empty. The console language (parsing
// typed lines, call texts, the help table) lives in action_lang.cpp with the same prefix.
//
// GUI thread only; nothing here takes a lock.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/types.h"

class QAction;
class QWidget;

enum : I32 {
  ACTION_NUM_ACTIONS = 419, // ids 0..418
  ACTION_DEFAULT_ID = 419,  // id of the record that stands in for unknown ids
  ACTION_NO_SYSVAR = 118,   // SysVarId of a record that sets no system variable
};

// A script entry point (script/script.h SCRIPT_API_ENTRY).
typedef void ACTION_SCRIPT_FUNC();

struct GUI_ACTION {
  I32 Id;                           // action id; equals the record's index in the table
  U8 bEcho;                         // the console prints the call text when it runs
  U8 bMulti;                        // may stand several times in a project file
  U8 bRawArgs;                      // arguments stored and returned unchanged
  U8 bClearArgs;                    // console clears arguments and result text after a run
  U8 bHasResult;                    // the echo shows the result value and data
  U8 bEchoAfter;                    // the echo is printed after the run instead of before
  U8 bUntypedArgs;                  // script arguments reach it without conversion
  ACTION_SCRIPT_FUNC* pfScriptFunc; // script entry point; null when not offered to scripts
  QString sShortcut;                // key sequence text ("Ctrl+O"); empty for none
  QString sPrototype;               // C prototype of the command; empty for plain GUI actions
  QString sArgNames;                // argument names for the help ("File, Address")
  QString sDescription;             // status tip and help text
  QString sShortText;               // tool tip
  QString sObjectName;              // object name of the QAction it binds to
  QAction* pAction;                 // bound QAction, null until bound; not owned
  I32 SysVarId;                     // system variable the command sets; 118 none
};

// The table's owner installs its rows (each at the index of its Id; rows with an Id outside
// 0..418 are ignored, missing ids stay empty records). Bindings, maps and the unlinked-name
// list start anew; each prototype's command name, alias and parameters are parsed here once.
void ACTION_InstallTable(const GUI_ACTION* paRows, I32 NumRows);

// Services of the upper layers; null entries are not available.
struct ACTION_HOST {
  // Prints "<name>: Command disabled" in the console (creating it when needed).
  void (*pfPrintCommandDisabled)(const QString& Text);
};
void ACTION_SetHost(const ACTION_HOST* pHost); // copied; null removes all

// Lookups
GUI_ACTION ACTION_Get(int Id);
QAction* ACTION_GetQAction(int Id);
int ACTION_GetId(QAction* pAction);
QString ACTION_GetShortcut(int Id);
QString ACTION_GetPrototype(int Id);
QString ACTION_GetCommandName(int Id);
QString ACTION_GetCommandAlias(int Id);
QString ACTION_GetAliasPrototype(int Id);
int ACTION_FindByCommandName(const QString& Name);
QList<GUI_ACTION> ACTION_FindByShortcut(const QString& KeyText);
int ACTION_GetArgCount(int Id);
bool ACTION_IsStringArg(int Id, int Index);
bool ACTION_IsEnabled(int Id);
// The command mark and the enabled state of the linked QAction both follow Enabled; an id
// without a linked QAction is skipped.
void ACTION_SetEnabled(int Id, bool Enabled);
// The mark follows Command; the enabled state is Command and Condition, where a Condition of
// -1 is none (the enabled state then follows Command alone).
void ACTION_SetEnabled(int Id, bool Command, int Condition);
// The id of the row whose QAction object name is Name (any case); -1 when none has it.
int ACTION_FindByObjectName(const QString& Name);

// Binding
void ACTION_LinkWidgetActions(QWidget* pWidget);
void ACTION_ReportUnlinkedActions();
// Marks an action that runs no command of its own (it opens a dialog or a folder): linking
// passes it by, and it is not reported as unknown.
void ACTION_MarkWithoutCommand(QAction* pAction);

// Arguments
void ACTION_SetArgs(int Id, const QStringList& Args);
void ACTION_SetArgVariants(int Id, QVariant A1 = QVariant(), QVariant A2 = QVariant(),
                           QVariant A3 = QVariant(), QVariant A4 = QVariant(),
                           QVariant A5 = QVariant(), QVariant A6 = QVariant(),
                           QVariant A7 = QVariant(), QVariant A8 = QVariant());
QStringList ACTION_GetArgs(int Id);
QString ACTION_GetArg(int Id);
QAction* ACTION_ResetArgs(int Id);
bool ACTION_AreArgsReset(int Id);
bool ACTION_CheckArgCount(int Id, int MinCount);
void ACTION_ClearArgsAndResult(int Id);

// Running
int ACTION_Trigger(int Id);
int ACTION_TriggerWithArgs(int Id, const QStringList& Args);
I64 ACTION_Execute(int Id, QVariant A1 = QVariant(), QVariant A2 = QVariant(),
                   QVariant A3 = QVariant(), QVariant A4 = QVariant(), QVariant A5 = QVariant(),
                   QVariant A6 = QVariant(), QVariant A7 = QVariant(), QVariant A8 = QVariant());
I64 ACTION_ExecuteFromScript(int Id, QVariant A1 = QVariant(), QVariant A2 = QVariant(),
                             QVariant A3 = QVariant(), QVariant A4 = QVariant(),
                             QVariant A5 = QVariant(), QVariant A6 = QVariant(),
                             QVariant A7 = QVariant(), QVariant A8 = QVariant());
QList<I64> ACTION_ExecuteList(const QList<int>& Ids);
// True while a command runs through ACTION_ExecuteFromScript.
bool ACTION_IsFromScript();

// Results
void ACTION_SetResult(int Id, const QString& Text, const QString& Detail = QString());
QString ACTION_GetResultText(int Id);
void ACTION_SetResultValue(int Id, I64 Value);
I64 ACTION_GetResultValue(int Id);
void ACTION_SetResultData(int Id, const QByteArray& Data);
void _SetResultDataCopy(int Id, QByteArray Data);
QByteArray ACTION_GetResultData(int Id);

// Texts
QString ACTION_FormatCall(int Id);
// BP_STATES value a breakpoint command implies (BP_STATE_UNKNOWN 5 for other ids).
int _GetBreakActionBpState(int Id);

//
// The console command language (action_lang.cpp)
//

QString ACTION_ParseCommandName(const QString& Text, bool* pOk = nullptr);
QStringList ACTION_SplitArgs(const QString& Text, QList<bool>& Quoted);
GUI_ACTION ACTION_ParseCommandLine(const QString& Line, QString& ErrorText, bool& Ok);
QString ACTION_FormatCallText(const GUI_ACTION& Record);
QStringList ACTION_GetHelpLines();
QStringList ACTION_GetCommandNames(const QStringList& Lines);
