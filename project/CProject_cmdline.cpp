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
