// The action registry: lookups, binding, arguments, results and running commands.
#include "script/action.h"

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QWidget>

#include <vector>

#include "core/const.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"

namespace {

// Pairs of a legacy command name and its current name, searched in this order; either side
// finds the other. Columns: name, other name.
// clang-format off
#define ACTION_ALIAS_LIST(X) \
  X("Watch",                    "Watch.Add") \
  X("Window.SetNumberBase",     "Window.SetDisplayFormat") \
  X("Break.Edit",               "Edit.Break") \
  X("Project.SetPeripheralFile", "Project.AddSvdFile") \
  X("Project.SetRootPath",      "Project.AddRootPath") \
  X("Project.SetTIFScanChain",  "Project.SetJTAGConfig") \
  X("Profile.Export",           "Export.CodeProfile") \
  X("Debug.SetNextStmnt",       "Debug.SetNextStatement") \
  X("Debug.ReadIntoTraceCache", "Debug.ReadIntoInstCache") \
  X("Edit.YelkinSettings",      "Tools.YelkinSettings") \
  X("Edit.Preferences",         "Tools.Preferences") \
  X("Edit.TraceSettings",       "Tools.TraceSettings") \
  X("Edit.SysVars",             "Tools.SysVars") \
  X("Edit.Find",                "Find.Text") \
  X("File.Find",                "Find.TextInFiles") \
  X("File.ExportDisassembly",   "Export.Disassembly") \
  X("File.ExportPowerGraphs",   "Export.PowerGraphs") \
  X("File.ExportDataGraphs",    "Export.DataGraphs") \
  X("Trace.ExportCSV",          "Export.Trace") \
  X("Trace",                    "Trace.Add") \
  X("Help.Manual",              "Help.UserGuide") \
  X("View.InstrTrace",          "Show.InstTrace") \
  X("View.InstTrace",           "Show.InstTrace") \
  X("View.Source",              "Show.Source") \
  X("View.MemoryMap",           "Show.MemoryMap") \
  X("View.Data",                "Show.Data") \
  X("View.Disassembly",         "Show.Disassembly") \
  X("View.CallGraph",           "Show.CallGraph") \
  X("View.Memory",              "Show.Memory") \
  X("View.Line",                "Show.Line") \
  X("View.PC",                  "Show.PC") \
  X("View.PCLine",              "Show.PCLine") \
  X("View.NextResult",          "Show.NextResult") \
  X("View.PrevResult",          "Show.PrevResult")

// A record's shortcut text and a second key text that also runs it.
#define ACTION_SHORTCUT_ALIAS_LIST(X) \
  X("Ctrl++", "Ctrl+=") \
  X("Alt++",  "Alt+=")  \
  X("+",      "=")      \
  X("Ctrl+C", "Ctrl+Ins")

// The breakpoint state that a breakpoint command implies. Columns: command name, state.
#define ACTION_BP_STATE_LIST(X) \
  X("Break.SetOnSrc",         BP_STATE_ON)        X("Break.EnableOnSrc",      BP_STATE_ON)     \
  X("Break.SetOnData",        BP_STATE_ON)        X("Break.EnableOnData",     BP_STATE_ON)     \
  X("Break.SetOnSymbol",      BP_STATE_ON)        X("Break.EnableOnSymbol",   BP_STATE_ON)     \
  X("Break.Set",              BP_STATE_ON)        X("Break.Enable",           BP_STATE_ON)     \
  X("Break.ClearOnSrc",       BP_STATE_OFF)       X("Break.ClearOnData",      BP_STATE_OFF)    \
  X("Break.ClearOnSymbol",    BP_STATE_OFF)       X("Break.Clear",            BP_STATE_OFF)    \
  X("Break.DisableOnSrc",     BP_STATE_DISABLED)  X("Break.DisableOnData",    BP_STATE_DISABLED) \
  X("Break.DisableOnSymbol",  BP_STATE_DISABLED)  X("Break.Disable",          BP_STATE_DISABLED)
// clang-format on

struct NAME_PAIR {
  const char* sLeft;  // name, or the record's shortcut text
  const char* sRight; // other name, or the second key text
};

#define ACTION_PAIR_ROW(a, b) {a, b},
const NAME_PAIR _aAlias[] = {ACTION_ALIAS_LIST(ACTION_PAIR_ROW)};
const NAME_PAIR _aShortcutAlias[] = {ACTION_SHORTCUT_ALIAS_LIST(ACTION_PAIR_ROW)};
#undef ACTION_PAIR_ROW
static_assert(sizeof(_aAlias) / sizeof(_aAlias[0]) == 34, "34 command alias pairs");

struct BP_STATE_ROW {
  const char* sName; // command name
  int State;         // BP_STATES value
};
#define ACTION_BP_ROW(n, s) {n, s},
const BP_STATE_ROW _aBpState[] = {ACTION_BP_STATE_LIST(ACTION_BP_ROW)};
#undef ACTION_BP_ROW

GUI_ACTION _MakeEmpty(I32 Id) {
  GUI_ACTION Rec{};
  Rec.Id = Id;
  Rec.SysVarId = ACTION_NO_SYSVAR;
  return Rec;
}

GUI_ACTION _MakeDefault() {
  GUI_ACTION Rec{};
  Rec.Id = ACTION_DEFAULT_ID;
  Rec.bClearArgs = 1;
  return Rec;
}

// What the registry reads from a record's prototype, parsed once when the table is installed.
// The dynamic property that marks an action without a command of its own.
const char* const _sNoCommandProperty = "tavioNoCommand";

struct PARSED_PROTOTYPE {
  QString sName;       // command name; empty for actions that are no command
  QString sAlias;      // legacy name of the command; empty when none
  QStringList aParams; // parameter declarations ("const char* sFilePath")
};

struct REGISTRY {
  std::vector<GUI_ACTION> aTable;       // the records, index = id
  std::vector<PARSED_PROTOTYPE> aProto; // parsed prototypes, index = id
  QHash<QString, int> NameToId;         // command name (case kept) to the first id with it
  GUI_ACTION Default = _MakeDefault();  // stands in for unknown ids
  QHash<QAction*, int> ActionMap;       // bound QAction to id
  std::vector<bool> aMark;              // per id: the command may run (its logical enabled state)
  QHash<QString, int> ObjectNameToId;   // case-folded object name to the first id with it
  QHash<int, I64> ResultValues;         // id to result value
  QHash<int, QByteArray> ResultData;    // id to result bytes
  QStringList UnlinkedNames;            // object names that matched no record
  bool bFromScript = false;             // a command runs through ExecuteFromScript
  ACTION_HOST Host{};                   // services of the upper layers
  REGISTRY() : aProto(ACTION_NUM_ACTIONS), aMark(ACTION_NUM_ACTIONS, false) {
    for (I32 i = 0; i < ACTION_NUM_ACTIONS; i++)
      aTable.push_back(_MakeEmpty(i));
  }
};

REGISTRY& _Reg() {
  static REGISTRY Reg;
  return Reg;
}

bool _IsKnown(int Id) {
  return (unsigned)Id < (unsigned)ACTION_NUM_ACTIONS;
}

// The record of an id (the table is indexed by id); the default record for unknown ids.
GUI_ACTION& _Rec(int Id) {
  REGISTRY& Reg = _Reg();
  return _IsKnown(Id) ? Reg.aTable[Id] : Reg.Default;
}

QAction* _Bound(int Id) {
  return _IsKnown(Id) ? _Rec(Id).pAction : nullptr;
}

QString _ShortcutAlias(const QString& Shortcut) {
  for (const NAME_PAIR& Pair : _aShortcutAlias) {
    if (Shortcut == QLatin1String(Pair.sLeft)) return QLatin1String(Pair.sRight);
  }
  return QString();
}

const PARSED_PROTOTYPE& _Proto(int Id) {
  static const PARSED_PROTOTYPE None;
  return _IsKnown(Id) ? _Reg().aProto[Id] : None;
}

QString _FindAlias(const QString& Name) {
  if (Name.isEmpty()) return QString();
  for (const NAME_PAIR& Pair : _aAlias) {
    if (Name.compare(QLatin1String(Pair.sLeft), Qt::CaseInsensitive) == 0)
      return QLatin1String(Pair.sRight);
    if (Name.compare(QLatin1String(Pair.sRight), Qt::CaseInsensitive) == 0)
      return QLatin1String(Pair.sLeft);
  }
  return QString();
}

PARSED_PROTOTYPE _Parse(const QString& Prototype) {
  PARSED_PROTOTYPE Parsed;
  bool Ok = false;
  const QString Name = ACTION_ParseCommandName(Prototype, &Ok);
  if (Ok) Parsed.sName = Name;
  Parsed.sAlias = _FindAlias(Parsed.sName);
  QList<bool> Quoted;
  Parsed.aParams = ACTION_SplitArgs(Prototype, Quoted);
  return Parsed;
}

QStringList _VariantsToTexts(int Id, const QVariant* paArg, int NumArgs, bool Normalise) {
  const bool Raw = _Rec(Id).bRawArgs != 0;
  QStringList Texts;
  for (int i = 0; i < NumArgs; i++) {
    if (!paArg[i].isValid()) continue;
    QString Text = paArg[i].toString();
    if (Normalise && !Raw) Text = StrConv::RemoveQuotes(Text.remove(QChar(0x2008)));
    Texts.append(Text);
  }
  return Texts;
}

void _LinkAction(int Id, QAction* pAction) {
  GUI_ACTION& Rec = _Rec(Id);
  pAction->setShortcut(QKeySequence(Rec.sShortcut));
  pAction->setStatusTip(Rec.sDescription);
  pAction->setToolTip(Rec.sShortText);
  if (!pAction->shortcut().isEmpty()) {
    pAction->setToolTip(Rec.sShortText + QStringLiteral(" (") +
                        pAction->shortcut().toString(QKeySequence::PortableText) +
                        QStringLiteral(")"));
  }
  Rec.pAction = pAction;
  _Reg().ActionMap.insert(pAction, Id);
  ACTION_SetEnabled(Id, pAction->isEnabled());
  // A window's actions die with it: the record lets go, so that no command reaches a freed one.
  QObject::connect(pAction, &QObject::destroyed, [Id, pAction] {
    REGISTRY& Reg = _Reg();
    if (_Rec(Id).pAction == pAction) _Rec(Id).pAction = nullptr;
    if (Reg.ActionMap.value(pAction, -1) == Id) Reg.ActionMap.remove(pAction);
  });
}

int _FindByObjectName(const QString& Name) {
  if (Name.isEmpty()) return -1;
  return _Reg().ObjectNameToId.value(Name.toCaseFolded(), -1);
}

} // namespace

void ACTION_InstallTable(const GUI_ACTION* paRows, I32 NumRows) {
  REGISTRY& Reg = _Reg();
  Reg = REGISTRY();
  for (I32 i = 0; i < NumRows; i++) {
    if (!_IsKnown(paRows[i].Id)) continue;
    Reg.aTable[paRows[i].Id] = paRows[i];
    Reg.aTable[paRows[i].Id].pAction = nullptr;
  }
  for (I32 Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    Reg.aProto[Id] = _Parse(Reg.aTable[Id].sPrototype);
    const QString& Name = Reg.aProto[Id].sName;
    if (!Name.isEmpty() && !Reg.NameToId.contains(Name)) Reg.NameToId.insert(Name, Id);
    const QString Folded = Reg.aTable[Id].sObjectName.toCaseFolded();
    if (!Folded.isEmpty() && !Reg.ObjectNameToId.contains(Folded))
      Reg.ObjectNameToId.insert(Folded, Id);
  }
}

void ACTION_SetHost(const ACTION_HOST* pHost) {
  _Reg().Host = pHost ? *pHost : ACTION_HOST{};
}

//
// Lookups
//

GUI_ACTION ACTION_Get(int Id) {
  return _Rec(Id);
}

QAction* ACTION_GetQAction(int Id) {
  return _Bound(Id);
}

int ACTION_GetId(QAction* pAction) {
  return _Reg().ActionMap.value(pAction, -1);
}

QString ACTION_GetShortcut(int Id) {
  return _Bound(Id) ? _Rec(Id).sShortcut : QString();
}

QString ACTION_GetPrototype(int Id) {
  return _Rec(Id).sPrototype;
}

QString ACTION_GetCommandName(int Id) {
  return _Proto(Id).sName;
}

QString ACTION_GetCommandAlias(int Id) {
  return _Proto(Id).sAlias;
}

QString ACTION_GetAliasPrototype(int Id) {
  const PARSED_PROTOTYPE& Proto = _Proto(Id);
  if (Proto.sAlias.isEmpty()) return QString();
  QString Prototype = _Rec(Id).sPrototype;
  return Prototype.replace(Proto.sName, Proto.sAlias, Qt::CaseSensitive);
}

int ACTION_FindByCommandName(const QString& Name) {
  if (Name.isEmpty()) return -1;
  return _Reg().NameToId.value(Name, -1);
}

QList<GUI_ACTION> ACTION_FindByShortcut(const QString& KeyText) {
  QList<GUI_ACTION> Found;
  for (int Id = 0; Id < ACTION_NUM_ACTIONS; Id++) {
    const QString Alias = _ShortcutAlias(_Rec(Id).sShortcut);
    if (!Alias.isEmpty() && Alias == KeyText) Found.append(_Rec(Id));
  }
  return Found;
}

int ACTION_GetArgCount(int Id) {
  return (int)_Proto(Id).aParams.size();
}

bool ACTION_IsStringArg(int Id, int Index) {
  if (_Bound(Id) == nullptr) return true;
  const QStringList& Params = _Proto(Id).aParams;
  if (Index < 0 || Index >= Params.size()) return false;
  return Params[Index].contains(QLatin1String("char")) && Params[Index].contains(QLatin1Char('*'));
}

bool ACTION_IsEnabled(int Id) {
  QAction* pAction = _Bound(Id);
  return pAction != nullptr && _Reg().aMark[Id];
}

void ACTION_SetEnabled(int Id, bool Enabled) {
  QAction* pAction = _Bound(Id);
  if (pAction == nullptr) return;
  _Reg().aMark[Id] = Enabled;
  pAction->setEnabled(Enabled);
}

void ACTION_SetEnabled(int Id, bool Command, int Condition) {
  QAction* pAction = _Bound(Id);
  if (pAction == nullptr) return;
  _Reg().aMark[Id] = Command;
  pAction->setEnabled(Command && (Condition == -1 || Condition != 0));
}

int ACTION_FindByObjectName(const QString& Name) {
  return _FindByObjectName(Name);
}

//
// Binding
//

void ACTION_MarkWithoutCommand(QAction* pAction) {
  if (pAction != nullptr) pAction->setProperty(_sNoCommandProperty, true);
}

void ACTION_LinkWidgetActions(QWidget* pWidget) {
  if (pWidget == nullptr) return;
  REGISTRY& Reg = _Reg();
  const QList<QAction*> aActions = pWidget->findChildren<QAction*>();
  for (QAction* pAction : aActions) {
    if (pAction->property(_sNoCommandProperty).toBool()) continue;
    const QString Name = pAction->objectName();
    const int Id = _FindByObjectName(Name);
    if (Id < 0) {
      if (!Name.isEmpty() && !Reg.UnlinkedNames.contains(Name)) Reg.UnlinkedNames.append(Name);
      continue;
    }
    if (_Rec(Id).pAction != nullptr) continue; // the first binding wins
    _LinkAction(Id, pAction);
  }
}

void ACTION_ReportUnlinkedActions() {
  QStringList Names = _Reg().UnlinkedNames;
  Names.sort();
  for (const QString& Name : Names)
    qWarning("Unknown GUI action could not be linked: %s", qUtf8Printable(Name));
}

//
// Arguments
//

void ACTION_SetArgs(int Id, const QStringList& Args) {
  if (QAction* pAction = _Bound(Id)) pAction->setData(Args);
}

void ACTION_SetArgVariants(int Id, QVariant A1, QVariant A2, QVariant A3, QVariant A4, QVariant A5,
                           QVariant A6, QVariant A7, QVariant A8) {
  const QVariant aArg[] = {A1, A2, A3, A4, A5, A6, A7, A8};
  ACTION_SetArgs(Id, _VariantsToTexts(Id, aArg, 8, true));
}

QStringList ACTION_GetArgs(int Id) {
  QAction* pAction = _Bound(Id);
  if (pAction == nullptr || pAction->data().typeId() != QMetaType::QStringList) return {};
  QStringList Args = pAction->data().toStringList();
  if (!_Rec(Id).bRawArgs) {
    for (QString& Arg : Args)
      Arg.remove(QLatin1Char('"'));
  }
  return Args;
}

QString ACTION_GetArg(int Id) {
  QAction* pAction = _Bound(Id);
  if (pAction == nullptr) {
    LOG_FileOnly(QStringLiteral("failed to get GUI element of action with ID %1").arg(Id));
    return QString();
  }
  if (pAction->data().typeId() != QMetaType::QStringList) return QString();
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.size() != 1) {
    char acMsg[128];
    ACTION_SetResult(
        Id, QString::fromUtf8(MSG_FormatPlain(MSG_WRONG_PARAM_COUNT, acMsg, sizeof(acMsg))));
    return QString();
  }
  return Args[0];
}

QAction* ACTION_ResetArgs(int Id) {
  QAction* pAction = _Bound(Id);
  if (pAction != nullptr) pAction->setData(QVariant(0));
  return pAction;
}

bool ACTION_AreArgsReset(int Id) {
  QAction* pAction = _Bound(Id);
  if (pAction == nullptr) return false;
  const QVariant Data = pAction->data();
  return Data.typeId() == QMetaType::Int && Data.toInt() == 0;
}

bool ACTION_CheckArgCount(int Id, int MinCount) {
  if (_Bound(Id) == nullptr) return true;
  const int Count = (int)ACTION_GetArgs(Id).size();
  const int Declared = ACTION_GetArgCount(Id);
  const bool Ok = (MinCount == -1) ? Count == Declared : (Count >= MinCount && Count <= Declared);
  if (!Ok) {
    char acMsg[128];
    ACTION_SetResult(
        Id, QString::fromUtf8(MSG_FormatPlain(MSG_WRONG_PARAM_COUNT, acMsg, sizeof(acMsg))));
  }
  return Ok;
}

void ACTION_ClearArgsAndResult(int Id) {
  QAction* pAction = _Bound(Id);
  if (pAction == nullptr) return;
  pAction->setData(QVariant());
  pAction->setWhatsThis(QString());
}

//
// Running
//

int ACTION_Trigger(int Id) {
  if (!_IsKnown(Id)) return -1;
  if (!ACTION_IsEnabled(Id)) {
    if (_Reg().Host.pfPrintCommandDisabled) {
      QString Name = ACTION_GetCommandName(Id);
      _Reg().Host.pfPrintCommandDisabled(Name.isEmpty() ? _Rec(Id).sObjectName : Name);
    }
    return -1;
  }
  // QAction::trigger does nothing while the action is disabled; a command whose mark is on
  // runs even while its menu entry is greyed out.
  QAction* pAction = _Rec(Id).pAction;
  if (pAction->isEnabled())
    pAction->trigger();
  else
    emit pAction->triggered(pAction->isChecked());
  return 0;
}

int ACTION_TriggerWithArgs(int Id, const QStringList& Args) {
  if (!_IsKnown(Id)) return -1;
  ACTION_SetArgs(Id, Args);
  return ACTION_Trigger(Id);
}

I64 ACTION_Execute(int Id, QVariant A1, QVariant A2, QVariant A3, QVariant A4, QVariant A5,
                   QVariant A6, QVariant A7, QVariant A8) {
  if (!_IsKnown(Id)) return -1;
  const QVariant aArg[] = {A1, A2, A3, A4, A5, A6, A7, A8};
  const QStringList Args = _VariantsToTexts(Id, aArg, 8, false);
  if (!Args.isEmpty()) ACTION_SetArgs(Id, Args);
  if (ACTION_Trigger(Id) < 0) return -1;
  return ACTION_GetResultValue(Id);
}

I64 ACTION_ExecuteFromScript(int Id, QVariant A1, QVariant A2, QVariant A3, QVariant A4,
                             QVariant A5, QVariant A6, QVariant A7, QVariant A8) {
  _Reg().bFromScript = true;
  const I64 Result = ACTION_Execute(Id, A1, A2, A3, A4, A5, A6, A7, A8);
  _Reg().bFromScript = false;
  return Result;
}

QList<I64> ACTION_ExecuteList(const QList<int>& Ids) {
  QList<I64> Results;
  for (int Id : Ids) {
    if (ACTION_IsEnabled(Id)) Results.append(ACTION_Execute(Id));
  }
  return Results;
}

bool ACTION_IsFromScript() {
  return _Reg().bFromScript;
}

//
// Results
//

void ACTION_SetResult(int Id, const QString& Text, const QString& Detail) {
  QAction* pAction = _Bound(Id);
  if (pAction == nullptr) return;
  QString Result = Text;
  if (ACTION_GetArgs(Id).size() > 1 && !Detail.isEmpty()) {
    if (Result.endsWith(QLatin1Char('.'))) Result.chop(1);
    Result += QStringLiteral(": ") + Detail;
  }
  pAction->setWhatsThis(Result);
  ACTION_SetResultValue(Id, Text.isEmpty() ? 0 : -1);
}

QString ACTION_GetResultText(int Id) {
  QAction* pAction = _Bound(Id);
  return pAction ? pAction->whatsThis() : QString();
}

void ACTION_SetResultValue(int Id, I64 Value) {
  _Reg().ResultValues.insert(Id, Value);
}

I64 ACTION_GetResultValue(int Id) {
  return _Reg().ResultValues.value(Id, 0);
}

void ACTION_SetResultData(int Id, const QByteArray& Data) {
  _Reg().ResultData.insert(Id, Data);
}

void _SetResultDataCopy(int Id, QByteArray Data) {
  ACTION_SetResultData(Id, Data);
}

QByteArray ACTION_GetResultData(int Id) {
  return _Reg().ResultData.value(Id);
}

//
// Texts
//

QString ACTION_FormatCall(int Id) {
  return ACTION_FormatCallText(_Rec(Id));
}

int _GetBreakActionBpState(int Id) {
  const QString Name = ACTION_GetCommandName(Id);
  for (const BP_STATE_ROW& Row : _aBpState) {
    if (!Name.isEmpty() && Name == QLatin1String(Row.sName)) return Row.State;
  }
  return BP_STATE_UNKNOWN;
}
