// The project's command lines from the command-line options. They need neither the project
// object nor a window library, so the fuzz build has them as well.
#include "project/CProject.h"

#include "core/hostif.h"
#include "core/log.h"
#include "script/action.h"

// Turns command-line options into project script lines. BuildFromCmdLine checks the required
// options, then hands the values to AppendCommand, which formats a call through the action's
// stored arguments. This pointer is an optional step that adds register file lines for the device;
// while it is null, the step is skipped.
void (*CProject::_pfAppendCpuRegisterFile)(const QString& Device, QStringList& Lines) = nullptr;

bool CProject::BuildFromCmdLine(CMD_LINE_PARAS Paras, QStringList& Lines, bool Required) {
  // Without Required, a missing option merely yields no line and the result is still true. With
  // it, the first missing option is logged and Lines stays untouched.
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
  if (_pfAppendCpuRegisterFile) _pfAppendCpuRegisterFile(Paras.sDevice, Lines);
  AppendCommand(QStringLiteral("File.Open"), Paras.sProgramFile, QString(), Lines);
  Lines.removeAll(QString());
  return true;
}

void CProject::AppendCommand(const QString& Command, const QString& Arg1, const QString& Arg2,
                             QStringList& Lines) {
  const int Id = ACTION_FindByCommandName(Command);
  if (Id < 0) return;
  if (!Arg1.isEmpty()) {
    // Null and empty differ here: a null Arg2 gives a call with one argument, an empty one a call
    // with two.
    if (Arg2.isNull()) {
      ACTION_SetArgVariants(Id, Arg1);
    } else {
      ACTION_SetArgVariants(Id, Arg1, Arg2);
    }
    Lines.append(ACTION_FormatCall(Id));
  }
  // Clears the stored arguments even when no line was added, so a later use of the action does not
  // inherit them.
  ACTION_SetArgs(Id, QStringList());
}

void CProject::AppendJtagConfigCommand(const QString& Text, QStringList& Lines) {
  const QStringList Parts = Text.split(QLatin1Char(','));
  // Exactly one comma is needed: "1,2" gives two arguments, while an empty text or "1,2,3" adds
  // nothing.
  if (Parts.size() != 2) return;
  AppendCommand(QStringLiteral("Project.SetJTAGConfig"), Parts[0], Parts[1], Lines);
}
