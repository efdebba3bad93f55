// The writer of settings lines into the project file, also for the command line's update.
#include "project/CProject.h"

#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"
#include "project/projedit.h"
#include "script/action.h"
#include "script/projscript.h"

I32 CProject::UpdateFileFromCmdLine(const CMD_LINE_PARAS& Paras) {
  QStringList Lines;
  if (!BuildFromCmdLine(Paras, Lines, false) || Lines.isEmpty()) return PROJEDIT_OK;
  // Busy: the warning, and the lines go into the text loaded now.
  PROJSCRIPT_Open(Paras.sProjectFile);
  QStringList Keys = ACTION_GetCommandNames(Lines);
  Keys.removeAll(QStringLiteral("Project.AddSvdFile"));
  const I32 r = WriteSettingsLines(Lines, Keys, false, Paras.sProjectFile);
  PROJSCRIPT_SetFilePath(QString());
  return r;
}

I32 CProject::WriteSettingsLines(const QStringList& Lines, const QStringList& Keys, bool RegExp,
                                 const QString& Path) {
  const I32 r = PROJEDIT_WriteSettings(Path, true, Lines, Keys, RegExp);
  if (r != PROJEDIT_OK) return r;
  char acMsg[MSG_TEXT_SIZE];
  LOG_Info(
      QString::fromUtf8(MSG_FormatPlain(MSG_PROJECT_SETTINGS_WRITTEN, acMsg, (I32)sizeof(acMsg))));
  emit Saved(GetFilePath());
  return r;
}
