// The writers of settings lines into the project file, and Save As.
#include "project/CProject.h"

#include <QDir>
#include <QFileInfo>

#include "core/const.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/source/CFileFinder.h"
#include "project/projedit.h"
#include "script/action.h"
#include "script/projscript.h"

namespace {

const char _sInstallDirMacro[] = "$(InstallDir)";
const char _sProjectDirMacro[] = "$(ProjectDir)";

// Texts of the host and target interface codes; other codes give an empty text.
struct CODE_NAME {
  U32 Code;
  const char* sName;
};
const CODE_NAME _aHostIFs[] = {{1, "USB"}, {2, "IP"}};
const CODE_NAME _aTargetIFs[] = {{0, "JTAG"}, {1, "SWD"}, {3, "FINE"}, {7, "cJTAG"}};

template <size_t N> QString _CodeName(const CODE_NAME (&aRows)[N], U32 Code) {
  for (const CODE_NAME& Row : aRows) {
    if (Row.Code == Code) return QLatin1String(Row.sName);
  }
  return QStringLiteral("");
}

// Appends the command's call text with the arguments (the second only when not null), unless
// an argument cannot stand in a project line; the stored arguments are cleared.
void _AppendCall(QStringList* pLines, const char* sCommand, const QString& Arg1,
                 const QString& Arg2 = QString()) {
  const int Id = ACTION_FindByCommandName(QLatin1String(sCommand));
  if (Id < 0) return;
  const QString Setting = QLatin1String(sCommand);
  if (!PROJEDIT_CheckValueText(Setting, Arg1) || !PROJEDIT_CheckValueText(Setting, Arg2)) return;
  if (Arg2.isNull()) {
    ACTION_SetArgVariants(Id, Arg1);
  } else {
    ACTION_SetArgVariants(Id, Arg1, Arg2);
  }
  pLines->append(ACTION_FormatCall(Id));
  ACTION_SetArgs(Id, QStringList());
}

} // namespace

I32 CProject::_AnnounceWrite(I32 Result, MSG_ID Written) {
  if (Result != PROJEDIT_OK) return Result;
  char acMsg[MSG_TEXT_SIZE];
  LOG_Info(QString::fromUtf8(MSG_FormatPlain(Written, acMsg, (I32)sizeof(acMsg))));
  emit Saved(GetFilePath());
  return Result;
}

// The dialogs' keys hold patterns: they are regular expressions.
I32 CProject::SaveProbeSettings(const QStringList& Lines) {
  return _AnnounceWrite(
      PROJEDIT_WriteSettings(GetFilePath(), true, Lines, PROJEDIT_GetProbeSettingKeys(), true),
      MSG_PROBE_SETTINGS_WRITTEN);
}

I32 CProject::SaveTraceSettings(const QStringList& Lines) {
  return _AnnounceWrite(
      PROJEDIT_WriteSettings(GetFilePath(), true, Lines, PROJEDIT_GetTraceSettingKeys(), true),
      MSG_TRACE_SETTINGS_WRITTEN);
}

I32 CProject::SaveMemoryMapSettings(const QStringList& Lines) {
  return _AnnounceWrite(
      PROJEDIT_WriteSettings(GetFilePath(), false, Lines, PROJEDIT_GetMemoryMapSettingKeys(), true),
      MSG_MEMORY_MAP_WRITTEN);
}

I32 CProject::SaveSystemSettings() {
  I32 r = PROJEDIT_OK;
  const QStringList Lines = PROJEDIT_GetSystemSettingLines(&r);
  if (r != PROJEDIT_OK) return r;
  return _AnnounceWrite(
      PROJEDIT_WriteSettings(GetFilePath(), true, Lines, PROJEDIT_GetSystemSettingKeys(), true),
      MSG_SYSTEM_SETTINGS_WRITTEN);
}

I32 CProject::SaveSysVar(I32 Id, I64 Value) {
  const I32 r = PROJEDIT_WriteSysVar(GetFilePath(), Id, Value);
  if (r == PROJEDIT_OK) emit Saved(GetFilePath());
  return r;
}

I32 CProject::WriteSettingsLines(const QStringList& Lines, const QStringList& Keys, bool RegExp,
                                 const QString& Path) {
  return _AnnounceWrite(PROJEDIT_WriteSettings(Path, true, Lines, Keys, RegExp),
                        MSG_PROJECT_SETTINGS_WRITTEN);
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

//
// Saving
//

QStringList CProject::BuildSettingsCommands(bool ProgramFileOnly) {
  QStringList Lines;
  if (!ProgramFileOnly) {
    const DEV_CONFIG& Config = CDevice::GetInstance()->GetConfig();
    _AppendCall(&Lines, "Project.SetDevice", QString::fromUtf8(Config.acDeviceName));
    _AppendCall(&Lines, "Project.SetHostIF", _CodeName(_aHostIFs, Config.HostIF),
                QStringLiteral(""));
    _AppendCall(&Lines, "Project.SetTargetIF", _CodeName(_aTargetIFs, Config.TargetIF));
    // With its unit: Project.SetTIFSpeed reads a plain number as kHz.
    _AppendCall(&Lines, "Project.SetTIFSpeed",
                QString::fromUtf8(CONST_FormatSpeed(Config.Speed, true)));
    for (const QString& Svd : _SvdFiles) {
      _AppendCall(&Lines, "Project.AddSvdFile",
                  CFileFinder::CollapsePath(Svd, QLatin1String(_sInstallDirMacro)));
    }
  }
  if (!_ProgramFile.isEmpty()) {
    const QString Dir = GetFileDir();
    const QString Macro = QLatin1String(_sProjectDirMacro);
    _AppendCall(&Lines, "File.Open", CFileFinder::CollapsePath(_ProgramFile, Macro));
    _AppendCall(&Lines, "Project.AddPathSubstitute", Dir, Macro);
    _AppendCall(&Lines, "Project.AddPathSubstitute", Dir.toLower(), Macro);
  }
  return Lines;
}

// A settings write that fails does not stop the save; it is remembered for the result.
I32 CProject::SaveAs(const QString& Path) {
  const QString OldPath = GetFilePath();
  const bool OldExists = !OldPath.isEmpty() && YFile::FileExists(OldPath);
  PROJSCRIPT_SetFilePath(Path);
  bool SettingsFailed = false;
  bool WriteFailed = false;
  if (_CreatedFromCmdLine && YFile::IsProjectFile(Path) && YFile::FileExists(Path)) {
    // The options go into the file there; the file is written only when they change it.
    QStringList Lines;
    BuildFromCmdLine(APP_GetCmdLine(), Lines, false);
    SettingsFailed = WriteSettingsLines(Lines, GetCommandNames(Lines), true, Path) < 0;
  } else if (PROJSCRIPT_GetText().isEmpty()) {
    PROJSCRIPT_Load(PROJSCRIPT_BuildProjectFileText(nullptr, BuildSettingsCommands(false), Path));
    WriteFailed = PROJSCRIPT_SaveFile(Path, QString()) != 0;
  } else {
    QString Text;
    if (OldPath != Path && OldExists) {
      // The other file gets the old file as it is on disk, not edits made only in memory. In
      // another folder its project-folder paths would name files that are not there: they
      // name the old folder.
      Text = YFile::ReadText(OldPath);
      const QString OldDir = QFileInfo(OldPath).absolutePath();
      if (OldDir != QFileInfo(Path).absolutePath())
        Text.replace(QLatin1String(_sProjectDirMacro), OldDir, Qt::CaseInsensitive);
      // A running script function (a hook that saves) keeps its script: a reload would wait
      // for the function that asked for it. The file gets the text all the same.
      if (PROJSCRIPT_GetCallLevel() == 0) {
        PROJSCRIPT_Load(Text);
        Text = QString();
      }
    } else if (!OldExists) {
      SettingsFailed = WriteCommands(BuildSettingsCommands(true), QString()) < 0;
    }
    WriteFailed = PROJSCRIPT_SaveFile(Path, Text.isEmpty() ? PROJSCRIPT_GetText() : Text) != 0;
  }
  if (WriteFailed) {
    PROJSCRIPT_SetFilePath(OldPath);
    return SAVE_WRITE_FAILED;
  }
  _EmitModifiedUnlessBlocked(false);
  return SettingsFailed ? SAVE_SETTINGS_FAILED : SAVE_OK;
}

QString CProject::AskSaveAsPath() {
  const QString Current = GetInstance()->GetFilePath();
  const QString Path = ShowSaveFileDialog(
      nullptr, GetMainWindowWidget(), QStringLiteral("Save Project As..."),
      Current.isEmpty() ? QDir::homePath() : Current,
      YFile::ProjectFileFilter() + QStringLiteral(";;") + YFile::AllFilesFilter(), false);
  return Path.isEmpty() ? QString() : Path;
}
