// The writer of settings lines into the project file, also for the command line's update.
#include "project/CProject.h"

#include "core/appinfo.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "gui/windows/source/CFileFinder.h"
#include "project/projedit.h"
#include "script/action.h"
#include "script/projscript.h"

I32 CProject::UpdateFileFromCmdLine(const CMD_LINE_PARAS& Paras) {
  QStringList Lines;
  if (!BuildFromCmdLine(Paras, Lines, false) || Lines.isEmpty()) return PROJEDIT_OK;
  // Busy: the warning, and the lines go into the text loaded now.
  PROJSCRIPT_Open(Paras.sProjectFile);
  const QStringList Keys = GetCmdLineUpdateKeys(Lines, PROJSCRIPT_GetText());
  const I32 r = WriteSettingsLines(Lines, Keys, false, Paras.sProjectFile);
  PROJSCRIPT_SetFilePath(QString());
  return r;
}

void CProject::AppendCpuRegisterFileCommand(const QString& Device, QStringList& Lines) {
  CDevice* pDevice = CDevice::GetIfCreated();
  const CPU_REG_FILE_FUNC& pfFile = GetInstance()->_pfCpuRegFile;
  if (Device.isEmpty() || pDevice == nullptr || !pfFile) return;
  U64 CoreId = 0;
  if (pDevice->GetDeviceInfo(Device.toUtf8().constData(), &CoreId) != 0) return;
  const QString File = pfFile(CoreId);
  if (File.isEmpty()) return;
  AppendCommand(QStringLiteral("Project.AddSvdFile"),
                CFileFinder::CollapsePath(File, QStringLiteral("$(InstallDir)")), QString(), Lines);
}

QStringList CProject::GetCpuSvdCommandLines(const QString& Text) {
  QStringList Names;
  for (const QString& Path : YFile::ListFiles(APP_GetCPUDir(), QStringList(), false))
    Names.append(YFile::GetFileName(Path));
  Names.removeAll(QString());
  QStringList Found;
  for (const QString& Line : PROJEDIT_GetSvdFileLines(Text)) {
    if (Found.contains(Line)) continue;
    for (const QString& Name : Names) {
      if (Line.contains(Name)) {
        Found.append(Line);
        break;
      }
    }
  }
  return Found;
}

// The project's CPU folder register file lines give way only to the line of a new device's
// register file: an update that brings none keeps them.
QStringList CProject::GetCmdLineUpdateKeys(const QStringList& Lines, const QString& Text) {
  QStringList Keys = GetCommandNames(Lines);
  const qsizetype Before = Keys.size();
  Keys.removeAll(QStringLiteral("Project.AddSvdFile"));
  if (Keys.size() == Before) return Keys;
  return Keys + GetCpuSvdCommandLines(Text);
}
