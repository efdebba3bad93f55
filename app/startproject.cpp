// The project opened at start.
#include "app/startproject.h"

#include "app/CMainWindow.h"
#include "app/cmdframe.h"
#include "core/appinfo.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/widgets/CWelcomeScreen.h"
#include "script/action.h"

QString APP_GetDemoProjectPath() {
  return YFile::CleanPath(APP_GetInstallDir() + QStringLiteral("/Examples/demo/demo.ydebug"));
}

// The first recent project when the preference asks to start with it; recent entries are kept
// only while their files exist.
static QString _MostRecentProject() {
  if (SYSVAR_GetInt(PREF_START_WITH_MOST_RECENT_PROJ) == 0) return QString();
  const CMainWindow* pMain = CMainWindow::GetIfCreated();
  const QStringList Recent = pMain != nullptr ? pMain->GetRecentProjects() : QStringList();
  return Recent.isEmpty() ? QString() : Recent.first();
}

// A command line that names a device or a program file describes a project of its own; the
// most recent project or the demonstration would only be in its way.
QString APP_GetStartProjectPath() {
  const CMD_LINE_PARAS& Paras = APP_GetCmdLine();
  QString Path = Paras.sProjectFile;
  if (Path.isEmpty() && Paras.sDevice.isEmpty() && Paras.sProgramFile.isEmpty()) {
    Path = _MostRecentProject();
    if (Path.isEmpty() || !YFile::FileExists(Path)) Path = APP_GetDemoProjectPath();
  }
  return !Path.isEmpty() && YFile::FileExists(Path) ? Path : QString();
}

// A record with connection or program options beside an existing project file updates that
// file; with a device but no such file it makes a new project.
APP_START_KIND APP_GetStartKind() {
  const CMD_LINE_PARAS& p = APP_GetCmdLine();
  const bool Options = !p.sDevice.isEmpty() || !p.sHostIF.isEmpty() || !p.sTargetIF.isEmpty() ||
                       !p.sSpeed.isEmpty() || !p.sProgramFile.isEmpty() ||
                       !p.sYelkinScriptFile.isEmpty() || !p.sJTAGConfig.isEmpty();
  const bool ProjectExists = !p.sProjectFile.isEmpty() && YFile::FileExists(p.sProjectFile);
  if (Options && ProjectExists) return APP_START_UPDATE;
  if (!p.sDevice.isEmpty() && !ProjectExists) return APP_START_CREATE;
  return APP_GetStartProjectPath().isEmpty() ? APP_START_NONE : APP_START_OPEN;
}

namespace {

// A project file the command line names that is not there is said as File.Open says it; nothing
// opens in its place.
void _ReportMissingProject() {
  const QString Path = APP_GetCmdLine().sProjectFile;
  if (Path.isEmpty() || YFile::FileExists(Path)) return;
  LOG_Error(CMDFRAME_Text(MSG_FILE_NOT_FOUND) + QStringLiteral(": ") + Path);
}

} // namespace

QString APP_OpenStartProject(CMainWindow* pMain) {
  if (pMain == nullptr) return QString();
  switch (APP_GetStartKind()) {
  case APP_START_UPDATE:
    return pMain->UpdateProjectFromCmdLine() ? APP_GetCmdLine().sProjectFile : QString();
  case APP_START_CREATE:
    pMain->CreateProjectFromCmdLine();
    return QString();
  case APP_START_OPEN: {
    const QString Path = APP_GetStartProjectPath();
    pMain->OpenProjectAsync(Path);
    return Path;
  }
  default:
    _ReportMissingProject();
    return QString();
  }
}

APP_FIRST_CHOICE APP_GetFirstChoice(const CMainWindow* pMain) {
  const CMD_LINE_PARAS& p = APP_GetCmdLine();
  if (!p.sProjectFile.isEmpty() || !p.sDevice.isEmpty() || !p.sProgramFile.isEmpty())
    return APP_FIRST_COMMAND_LINE;
  const QStringList Recent = pMain != nullptr ? pMain->GetRecentProjects() : QStringList();
  if (Recent.isEmpty())
    return YFile::FileExists(APP_GetDemoProjectPath()) ? APP_FIRST_DEMO : APP_FIRST_NEW;
  if (SYSVAR_GetInt(PREF_START_WITH_MOST_RECENT_PROJ) != 0) return APP_FIRST_COMMAND_LINE;
  return APP_FIRST_WELCOME;
}

namespace {

void _Execute(const char* sCommand, const QString& Arg = QString()) {
  const int Id = ACTION_FindByCommandName(QString::fromLatin1(sCommand));
  if (Arg.isEmpty())
    ACTION_Execute(Id);
  else
    ACTION_Execute(Id, StrConv::QuoteIfBlanks(Arg));
}

// An empty project, then the wizard for the new one.
void _StartNewProject(CMainWindow* pMain) {
  ACTION_ClearArgsAndResult(ACTION_FindByCommandName(QStringLiteral("File.NewProject")));
  pMain->OnActionFileNewProjectTriggered();
  _Execute("File.NewProjectWizard");
}

} // namespace

void APP_RunWelcomeScreen(CMainWindow* pMain) {
  if (pMain == nullptr) return;
  CWelcomeScreen* pScreen = new CWelcomeScreen(pMain);
  pScreen->SetRecentProjects(pMain->GetRecentProjects());
  CWelcomeScreen::ExecWithAppFont(pScreen);
  const int Choice = pScreen->GetChoice();
  const QString Path = pScreen->GetProjectPath();
  delete pScreen;
  switch (Choice) {
  case WELCOME_START_EMPTY:
    _Execute("File.NewProject");
    break;
  case WELCOME_CREATE_NEW:
    _StartNewProject(pMain);
    break;
  case WELCOME_OPEN_EXISTING:
    pMain->ShowOpenProjectDialog();
    break;
  case WELCOME_OPEN_RECENT:
    _Execute("File.Open", Path);
    break;
  default:
    break;
  }
}

// The windows learn of the project through connections made when the window is first shown:
// the open waits for them.
void APP_OpenStartProjectWhenReady(CMainWindow* pMain, std::function<void()> pfDone) {
  if (pMain == nullptr) return;
  auto pfOpen = [pMain, pfDone] {
    // A start that reports when it is ready (pfDone) runs unattended: it asks nobody and
    // opens the most recent or the demonstration project, as without a choice.
    const APP_FIRST_CHOICE First = pfDone ? APP_FIRST_COMMAND_LINE : APP_GetFirstChoice(pMain);
    if (First == APP_FIRST_NEW || First == APP_FIRST_WELCOME) { // asks the user at once
      if (First == APP_FIRST_NEW)
        _StartNewProject(pMain);
      else
        APP_RunWelcomeScreen(pMain);
      if (pfDone) pfDone();
      return;
    }
    const APP_START_KIND Kind = APP_GetStartKind();
    if (Kind == APP_START_NONE || Kind == APP_START_CREATE) { // a new project is made at once
      APP_OpenStartProject(pMain);
      if (pfDone) pfDone();
      return;
    }
    if (pfDone) {
      QObject::connect(
          pMain, &CMainWindow::ProjectOpenCompleted, pMain, [pfDone](QString) { pfDone(); },
          Qt::SingleShotConnection);
    }
    APP_OpenStartProject(pMain);
  };
  if (pMain->IsGuiInitComplete()) return pfOpen();
  QObject::connect(pMain, &CMainWindow::InitComplete, pMain, pfOpen, Qt::SingleShotConnection);
}
