// The recent projects and programs, most recent first, shown as the File menu's sub-menus, and
// the default folder of the file dialogs; all kept in the settings store across runs.
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "app/CMainWindow.h"
#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/yfile.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

// Command ids of File.Open, which a recent entry runs with its path, and of File.OpenRecent.
enum : int {
  ID_FILE_OPEN = ACTION_ID("File.Open"),
  ID_FILE_OPEN_RECENT = ACTION_ID("File.OpenRecent")
};

// A list grows by dropping its last entry only when it holds this many.
const int _MAX_RECENT = 10;

const char _PROJECT_FILTER[] = "*.ydebug";

// The settings-store group and keys.
const char _KEY_DEFAULT_DIR[] = "DefaultDirOpen";
const char _KEY_PROJECTS[] = "RecentProjects";
const char _KEY_PROGRAMS[] = "RecentPrograms";
const char _KEY_VERSION[] = "Version";

// The main window's keys: "AppData/MainWindow/<key>".
QStringList _Group() {
  return {"AppData", "MainWindow"};
}

bool _Exists(const QString& Path) {
  if (YFile::FindVirtualFile(Path) != nullptr) return true;
  const QFileInfo Info(Path);
  return Info.exists() && Info.isFile();
}

// Steps of AddRecentProject: an old path in the list is renamed wherever it occurs (an empty
// one never is); else the new path enters, dropping the last entry of a full list; then the
// new path stands first, once.
QStringList _AddRecent(QStringList List, const QString& OldPath, const QString& NewPath) {
  if (!OldPath.isEmpty() && List.contains(OldPath)) {
    List.replaceInStrings(OldPath, NewPath);
  } else if (!List.contains(NewPath)) {
    if (List.size() >= _MAX_RECENT) List.removeLast();
    List.prepend(NewPath);
  }
  List.removeAll(NewPath);
  List.prepend(NewPath);
  return List;
}

// Each entry holds its path as data, shown as its text with "&" doubled (no mnemonic), and
// runs the slot when triggered.
void _RebuildMenu(QMenu* pMenu, const QStringList& List, QObject* pReceiver, const char* sSlot) {
  if (pMenu == nullptr) return;
  pMenu->clear();
  for (const QString& Path : List) {
    QAction* pAction =
        new QAction(QString(Path).replace(QLatin1Char('&'), QLatin1String("&&")), pMenu);
    pAction->setData(QVariant(Path));
    pMenu->addAction(pAction);
    QObject::connect(pAction, SIGNAL(triggered()), pReceiver, sSlot);
  }
}

} // namespace

void CMainWindow::AddRecentProject(QString OldPath, QString NewPath) {
  if (NewPath.isEmpty()) return;
  SetRecentProjects(_AddRecent(m_RecentProjects, OldPath, NewPath));
}

void CMainWindow::AddRecentProgram(QString OldPath, QString NewPath) {
  if (NewPath.isEmpty()) return;
  SetRecentPrograms(_AddRecent(m_RecentPrograms, OldPath, NewPath));
}

void CMainWindow::SetRecentProjects(QStringList Paths) {
  m_RecentProjects.clear();
  for (const QString& Path : Paths) {
    if (YFile::MatchesFilter(Path, _PROJECT_FILTER) && _Exists(Path)) m_RecentProjects << Path;
  }
  _UpdateRecentProjectsMenu();
}

void CMainWindow::SetRecentPrograms(QStringList Paths) {
  m_RecentPrograms.clear();
  for (const QString& Path : Paths) {
    if (_Exists(Path) && YFile::IsProgramFile(Path)) m_RecentPrograms << Path;
  }
  _UpdateRecentProgramsMenu();
}

void CMainWindow::_UpdateRecentProjectsMenu() {
  _RebuildMenu(m_Ui.menuFileRecentProjects, m_RecentProjects, this,
               SLOT(OnActionFileOpenRecentProjectTriggered()));
  if (m_Ui.menuFileRecentProjects)
    m_Ui.menuFileRecentProjects->setEnabled(!m_RecentProjects.isEmpty());
}

void CMainWindow::_UpdateRecentProgramsMenu() {
  _RebuildMenu(m_Ui.menuFileRecentPrograms, m_RecentPrograms, this,
               SLOT(OnRecentFileEntryTriggered()));
  if (m_Ui.menuFileRecentPrograms)
    m_Ui.menuFileRecentPrograms->setEnabled(!m_RecentPrograms.isEmpty());
}

void CMainWindow::OnRecentFileEntryTriggered() {
  const QAction* pAction = qobject_cast<QAction*>(sender());
  if (pAction != nullptr) ACTION_Execute(ID_FILE_OPEN, pAction->data().toString());
}

// A recent-project entry opens the path it holds; without an entry as sender, nothing.
void CMainWindow::OnActionFileOpenRecentProjectTriggered() {
  OnRecentFileEntryTriggered();
}

// File.OpenRecent with an index opens the recent program of that index with File.Open when the
// index is below the list's length; other indexes and texts that are no number open nothing.
// The main window is looked up at each run: a body outlives the window it was made by.
void CMainWindow::_RegisterRecentBodies() {
  CMDBODY_Register(ID_FILE_OPEN_RECENT, [](I32 Id) {
    CMainWindow* pMain = CMainWindow::GetIfCreated();
    if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
    if (!ACTION_CheckArgCount(Id, 0) || ACTION_GetArgs(Id).isEmpty()) return;
    bool Ok = false;
    const int Index = ACTION_GetArgs(Id).first().trimmed().toInt(&Ok, 0);
    if (Ok && Index >= 0 && Index < pMain->m_RecentPrograms.size())
      ACTION_Execute(ID_FILE_OPEN, pMain->m_RecentPrograms[Index]);
  });
}

void CMainWindow::_LoadAppData() {
  const QStringList Group = _Group();
  m_DefaultDir = AppSettings::Value(Group, _KEY_DEFAULT_DIR).toString();
  SetRecentProjects(AppSettings::Value(Group, _KEY_PROJECTS).toStringList());
  SetRecentPrograms(AppSettings::Value(Group, _KEY_PROGRAMS).toStringList());
}

// The folder the open-file dialogs start in: the kept one; without one that exists, the open
// project's folder, else the home folder.
QString CMainWindow::_GetOpenDialogDir() const {
  if (!m_DefaultDir.isEmpty() && QFileInfo(m_DefaultDir).isDir()) return m_DefaultDir;
  const QString Project = CProject::GetInstance()->GetFilePath();
  if (!Project.isEmpty() && QFileInfo(Project).absoluteDir().exists())
    return QFileInfo(Project).absolutePath();
  return QDir::homePath();
}

// A chosen file's folder is kept at once, so that the next run starts there too.
void CMainWindow::_KeepOpenDialogDir(const QString& FilePath) {
  m_DefaultDir = QFileInfo(FilePath).absolutePath();
  AppSettings::SetValue(_Group(), _KEY_DEFAULT_DIR, m_DefaultDir);
}

void CMainWindow::_SaveAppData() {
  const QStringList Group = _Group();
  AppSettings::SetValue(Group, _KEY_DEFAULT_DIR, m_DefaultDir);
  AppSettings::SetValue(Group, _KEY_PROJECTS, m_RecentProjects);
  AppSettings::SetValue(Group, _KEY_PROGRAMS, m_RecentPrograms);
  AppSettings::SetValue(Group, _KEY_VERSION, APP_GetVersionText());
}
