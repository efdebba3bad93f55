// The writers of settings lines into the project file.
#include "project/CProject.h"

#include "core/log.h"
#include "core/msg.h"
#include "core/yfile.h"
#include "project/projedit.h"
#include "script/action.h"
#include "script/projscript.h"

namespace {

void _LogWritten(MSG_ID Id) {
  char acMsg[MSG_TEXT_SIZE];
  LOG_Info(QString::fromUtf8(MSG_FormatPlain(Id, acMsg, (I32)sizeof(acMsg))));
}

} // namespace

// The dialogs' keys hold patterns: they are regular expressions.
I32 CProject::SaveProbeSettings(const QStringList& Lines) {
  const I32 r =
      PROJEDIT_WriteSettings(GetFilePath(), true, Lines, PROJEDIT_GetProbeSettingKeys(), true);
  if (r != PROJEDIT_OK) return r;
  _LogWritten(MSG_PROBE_SETTINGS_WRITTEN);
  emit Saved(GetFilePath());
  return r;
}

I32 CProject::SaveTraceSettings(const QStringList& Lines) {
  const I32 r =
      PROJEDIT_WriteSettings(GetFilePath(), true, Lines, PROJEDIT_GetTraceSettingKeys(), true);
  if (r != PROJEDIT_OK) return r;
  _LogWritten(MSG_TRACE_SETTINGS_WRITTEN);
  emit Saved(GetFilePath());
  return r;
}

I32 CProject::SaveMemoryMapSettings(const QStringList& Lines) {
  const I32 r =
      PROJEDIT_WriteSettings(GetFilePath(), false, Lines, PROJEDIT_GetMemoryMapSettingKeys(), true);
  if (r != PROJEDIT_OK) return r;
  _LogWritten(MSG_MEMORY_MAP_WRITTEN);
  emit Saved(GetFilePath());
  return r;
}

I32 CProject::SaveSystemSettings() {
  I32 r = PROJEDIT_OK;
  const QStringList Lines = PROJEDIT_GetSystemSettingLines(&r);
  if (r != PROJEDIT_OK) return r;
  r = PROJEDIT_WriteSettings(GetFilePath(), true, Lines, PROJEDIT_GetSystemSettingKeys(), true);
  if (r != PROJEDIT_OK) return r;
  _LogWritten(MSG_SYSTEM_SETTINGS_WRITTEN);
  emit Saved(GetFilePath());
  return r;
}

I32 CProject::SaveSysVar(I32 Id, I64 Value) {
  const I32 r = PROJEDIT_WriteSysVar(GetFilePath(), Id, Value);
  if (r == PROJEDIT_OK) emit Saved(GetFilePath());
  return r;
}

I32 CProject::WriteSettingsLines(const QStringList& Lines, const QStringList& Keys, bool RegExp,
                                 const QString& Path) {
  const I32 r = PROJEDIT_WriteSettings(Path, true, Lines, Keys, RegExp);
  if (r != PROJEDIT_OK) return r;
  _LogWritten(MSG_PROJECT_SETTINGS_WRITTEN);
  emit Saved(GetFilePath());
  return r;
}

I32 CProject::WriteCommands(const QStringList& Lines, const QString& Path) {
  return WriteSettingsLines(Lines, GetCommandNames(Lines), true, Path);
}

I32 CProject::RemoveCommands(const QStringList& Lines, const QString& Path) {
  const I32 r = PROJEDIT_WriteSettings(Path, true, QStringList(), GetCommandNames(Lines), true);
  if (r == PROJEDIT_OK) emit Saved(Path);
  return r;
}

QStringList CProject::GetCommandNames(const QStringList& Lines) {
  return ACTION_GetCommandNames(Lines);
}

bool CProject::IsCommandInOnProjectLoad(const QString& Name) {
  const QString Text = YFile::ReadText(GetInstance()->GetFilePath());
  qsizetype Start = 0, End = 0;
  if (Text.isEmpty() || Name.isEmpty() || PROJEDIT_FindProjectLoadBody(Text, &Start, &End) != 0)
    return false;
  const qsizetype At = Text.indexOf(Name, Start);
  return At >= 0 && At + Name.size() <= End;
}
