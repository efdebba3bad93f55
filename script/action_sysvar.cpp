// The preference and system-variable commands.
#include "script/action_sysvar.h"

#include <QStringList>

#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "script/action.h"

namespace {

ACTION_SYSVAR_EDITED_FUNC* _pfSysVarEdited = nullptr;
ACTION_SYSVAR_EDITED_FUNC* _pfPreferenceEdited = nullptr;

// The catalogue text as the action's result (-1), with a detail after it.
void _Fail(int ActionId, MSG_ID MsgId, const QString& Detail = QString()) {
  char acMsg[256];
  ACTION_SetResult(ActionId, QString::fromUtf8(MSG_FormatPlain(MsgId, acMsg, sizeof(acMsg))),
                   Detail);
}

// An argument read as a boolean; Default when missing or no boolean text.
bool _BoolArg(const QStringList& Args, int Index, bool Default) {
  if (Args.size() <= Index) return Default;
  bool Ok = false;
  const bool Value = StrConv::StrToBool(Args[Index].trimmed(), &Ok);
  return Ok ? Value : Default;
}

// A name as the messages show it: quoted when it contains blanks.
QString _ShownName(const QString& Name) {
  return Name.contains(QLatin1Char(' ')) ? StrConv::AddQuotes(Name) : Name;
}

// A value text as a number the variable takes; false when it does not convert or is no
// value of the variable.
bool _ValueOf(const SYSVAR* pVar, const QString& Text, I64* pValue) {
  bool Ok = false;
  *pValue = SYSVAR_TextToValue(pVar, Text.toUtf8().constData(), &Ok);
  return Ok && SYSVAR_CheckValue(pVar, *pValue) == 0;
}

// Sets the variable from its value text; false (reported) when the text is refused.
bool _SetFromText(int ActionId, const SYSVAR* pVar, const QString& Text, bool AlsoShadow,
                  I64* pValue) {
  *pValue = 0;
  const bool Done =
      SYSVAR_IsString(pVar)
          ? SYSVAR_SetValueFromText(pVar, Text.toUtf8().constData(), AlsoShadow) == 0
          : _ValueOf(pVar, Text, pValue) && SYSVAR_SetValue(pVar, *pValue, AlsoShadow) == 0;
  if (!Done) _Fail(ActionId, MSG_INVALID_PARAM, Text);
  return Done;
}

// The arguments after a successful run: name and value text for the echo, or none.
void _LeaveForEcho(int ActionId, const SYSVAR* pVar, bool Echo) {
  if (!Echo) {
    ACTION_ResetArgs(ActionId);
    return;
  }
  ACTION_SetArgs(ActionId, {QLatin1String(pVar->sName), SYSVAR_GetValueText(pVar)});
}

QString _ValueText(I32 Id, I64 Value) {
  const QString Text = SYSVAR_FormatValue(SYSVAR_GetEntry(Id), Value);
  return Text.isEmpty() ? QString::number(Value) : Text;
}

QString _FlagText(bool Flag) {
  return QLatin1String(Flag ? "true" : "false");
}

} // namespace

void ACTION_SetSysVarEditedFuncs(ACTION_SYSVAR_EDITED_FUNC* pfSysVarEdited,
                                 ACTION_SYSVAR_EDITED_FUNC* pfPreferenceEdited) {
  _pfSysVarEdited = pfSysVarEdited;
  _pfPreferenceEdited = pfPreferenceEdited;
}

void ACTION_EditSysVar() {
  const int Id = ACTION_ID_EDIT_SYSVAR;
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.size() < 2) return _Fail(Id, MSG_WRONG_PARAM_COUNT);
  const SYSVAR* pVar = SYSVAR_FindByName(Args[0].trimmed().toUtf8().constData());
  if (pVar == nullptr) return _Fail(Id, MSG_UNKNOWN_SYSVAR, _ShownName(Args[0]));
  I64 Value = 0;
  if (!_SetFromText(Id, pVar, Args[1], false, &Value)) return;
  if (_pfSysVarEdited != nullptr) _pfSysVarEdited(pVar->Id, Value);
  _LeaveForEcho(Id, pVar, _BoolArg(Args, 2, true));
}

void ACTION_EditPreference() {
  const int Id = ACTION_ID_EDIT_PREFERENCE;
  const QStringList Args = ACTION_GetArgs(Id);
  if (Args.size() < 2) return _Fail(Id, MSG_WRONG_PARAM_COUNT);
  const SYSVAR* pVar =
      SYSVAR_GetEntry(SYSVAR_GetIdByName(Args[0].trimmed().toUtf8().constData(), false));
  if (pVar == nullptr) return _Fail(Id, MSG_UNKNOWN_PREFERENCE, _ShownName(Args[0]));
  if (SYSVAR_IsString(pVar)) return _Fail(Id, MSG_INVALID_PARAM, Args[1]); // texts: Edit.SysVar
  I64 Value = 0;
  if (!_SetFromText(Id, pVar, Args[1], _BoolArg(Args, 2, false), &Value)) return;
  if (_pfPreferenceEdited != nullptr) _pfPreferenceEdited(pVar->Id, Value);
  _LeaveForEcho(Id, pVar, _BoolArg(Args, 3, true));
}

bool ACTION_ExecEditPreference(I32 Id, I64 Value, bool AlsoShadow, bool Echo) {
  const SYSVAR* pVar = SYSVAR_GetEntry(Id);
  if (pVar == nullptr) return false;
  ACTION_SetResultValue(ACTION_ID_EDIT_PREFERENCE, 0);
  return ACTION_Execute(ACTION_ID_EDIT_PREFERENCE, QLatin1String(pVar->sName),
                        _ValueText(Id, Value), _FlagText(AlsoShadow), _FlagText(Echo)) != -1;
}

bool ACTION_ExecEditSysVar(I32 Id, I64 Value, bool Echo) {
  const SYSVAR* pVar = SYSVAR_GetEntry(Id);
  if (pVar == nullptr) return false;
  ACTION_SetResultValue(ACTION_ID_EDIT_SYSVAR, 0);
  return ACTION_Execute(ACTION_ID_EDIT_SYSVAR, QLatin1String(pVar->sName), _ValueText(Id, Value),
                        _FlagText(Echo)) != -1;
}
