// The project opened at start.
#include "app/startproject.h"

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/hostif.h"
#include "core/yfile.h"

QString APP_GetDemoProjectPath() {
  return YFile::CleanPath(APP_GetInstallDir() + QStringLiteral("/Examples/demo/demo.ydebug"));
}

// A command line that names a device or a program file describes a project of its own; the
// demonstration would only be in its way.
QString APP_GetStartProjectPath() {
  const CMD_LINE_PARAS& Paras = APP_GetCmdLine();
  QString Path = Paras.sProjectFile;
  if (Path.isEmpty() && Paras.sDevice.isEmpty() && Paras.sProgramFile.isEmpty())
    Path = APP_GetDemoProjectPath();
  return !Path.isEmpty() && YFile::FileExists(Path) ? Path : QString();
}

QString APP_OpenStartProject(CMainWindow* pMain) {
  const QString Path = APP_GetStartProjectPath();
  if (pMain == nullptr || Path.isEmpty()) return QString();
  pMain->OpenProjectAsync(Path);
  return Path;
}

// The windows learn of the project through connections made when the window is first shown:
// the open waits for them.
void APP_OpenStartProjectWhenReady(CMainWindow* pMain, std::function<void()> pfDone) {
  if (pMain == nullptr) return;
  auto pfOpen = [pMain, pfDone] {
    const QString Path = APP_GetStartProjectPath();
    if (Path.isEmpty()) {
      if (pfDone) pfDone();
      return;
    }
    if (pfDone) {
      QObject::connect(
          pMain, &CMainWindow::ProjectOpenCompleted, pMain, [pfDone](QString) { pfDone(); },
          Qt::SingleShotConnection);
    }
    pMain->OpenProjectAsync(Path);
  };
  if (pMain->IsGuiInitComplete()) return pfOpen();
  QObject::connect(pMain, &CMainWindow::InitComplete, pMain, pfOpen, Qt::SingleShotConnection);
}
