// The project's settings from the command line, and the writer of settings lines into the
// project file.
#include "project/CProject.h"

#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"
#include "project/projedit.h"
#include "script/action.h"
#include "script/projscript.h"

bool CProject::BuildFromCmdLine(CMD_LINE_PARAS Paras, QStringList& Lines, bool Required) {
  if (Required) {
    struct REQUIRED {
      const QString* pValue;
      const char* sName;
    };
    const REQUIRED aRequired[] = {
        {&Paras.sDevice, "device"},
        {&Paras.sHostIF, "host interface"},
        {&Paras.sTargetIF, "target interface"},
    };
    for (const REQUIRED& r : aRequired) {
      if (!r.pValue->isEmpty()) continue;
      LOG_Error(QStringLiteral("failed to create project from command line arguments: required "
                               "argument \"%1\" is missing.")
                    .arg(QLatin1String(r.sName)));
      return false;
    }
  }
  // Project.SetHostIF always gets two arguments.
  if (Paras.sHostIFArg.isNull()) Paras.sHostIFArg = QStringLiteral("");
  AppendCommand(QStringLiteral("Project.SetDevice"), Paras.sDevice, QString(), Lines);
  AppendCommand(QStringLiteral("Project.SetHostIF"), Paras.sHostIF, Paras.sHostIFArg, Lines);
  AppendCommand(QStringLiteral("Project.SetTargetIF"), Paras.sTargetIF, QString(), Lines);
  AppendCommand(QStringLiteral("Project.SetTIFSpeed"), Paras.sSpeed, QString(), Lines);
  AppendCommand(QStringLiteral("Project.SetYelkinScript"), Paras.sYelkinScriptFile, QString(),
                Lines);
  AppendJtagConfigCommand(Paras.sJTAGConfig, Lines);
  // No CPU register description file line: no register window offers one yet.
  AppendCommand(QStringLiteral("File.Open"), Paras.sProgramFile, QString(), Lines);
  Lines.removeAll(QString());
  return true;
}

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

void CProject::AppendCommand(const QString& Command, const QString& Arg1, const QString& Arg2,
                             QStringList& Lines) {
  const int Id = ACTION_FindByCommandName(Command);
  if (Id < 0) return;
  if (!Arg1.isEmpty()) {
    if (Arg2.isNull()) {
      ACTION_SetArgVariants(Id, Arg1);
    } else {
      ACTION_SetArgVariants(Id, Arg1, Arg2);
    }
    Lines.append(ACTION_FormatCall(Id));
  }
  ACTION_SetArgs(Id, QStringList());
}

void CProject::AppendJtagConfigCommand(const QString& Text, QStringList& Lines) {
  const QStringList Parts = Text.split(QLatin1Char(','));
  if (Parts.size() != 2) return;
  AppendCommand(QStringLiteral("Project.SetJTAGConfig"), Parts[0], Parts[1], Lines);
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
