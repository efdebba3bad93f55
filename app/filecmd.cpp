// The File commands around the project and the source window's documents. Dialogs and
// questions that are cancelled put the reset marker and change nothing; the arguments actually
// used are stored back, quoted when they contain blanks, so that the console echoes a call
// that does the same again.
#include "app/filecmd.h"

#include <QDir>
#include <QFileInfo>

#include "app/CMainWindow.h"
#include "app/CMainWindow_session_priv.h"
#include "app/cmdframe.h"
#include "core/appinfo.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/projscript.h"
#include "symbols/symdb.h"

namespace {

// Command ids of the bodies here and of the commands they run.
enum : int {
  ID_FILE_NEW_PROJECT = ACTION_ID("File.NewProject"),
  ID_FILE_OPEN_PROJECT_IN_EDITOR = ACTION_ID("File.OpenProjectInEditor"),
  ID_FILE_SELECT_IN_EXPLORER = ACTION_ID("File.SelectInExplorer"),
  ID_FILE_LOCATE = ACTION_ID("File.Locate"),
  ID_FILE_RELOAD = ACTION_ID("File.Reload"),
  ID_FILE_SAVE = ACTION_ID("File.Save"),
  ID_FILE_SAVE_AS = ACTION_ID("File.SaveAs"),
  ID_FILE_SAVE_COPY_AS = ACTION_ID("File.SaveCopyAs"),
  ID_FILE_SAVE_PROJECT_AS = ACTION_ID("File.SaveProjectAs"),
  ID_FILE_SAVE_ALL = ACTION_ID("File.SaveAll"),
};

// The answers of the questions.
enum : int { ANSWER_YES = 1, ANSWER_CANCEL = 2 };

// An argument without its quotes and blanks around it.
QString _Arg(const QStringList& Args, int Index) {
  return StrConv::RemoveQuotes(Args.value(Index).trimmed());
}

// A path given to a save, close or locate command: macros and variables expanded, cleaned.
QString _ExpandPath(const QString& Text) {
  return Text.isEmpty() ? QString() : YFile::CleanPath(CFileFinder::ExpandPath(Text));
}

// Full resolution of the file finder; empty stays empty.
QString _FindPath(const QString& Text) {
  if (Text.isEmpty()) return QString();
  return CFileFinder::GetInstance()->FindFile(CFileFinder::ExpandPath(Text), false);
}

bool _ExistsAsFile(const QString& Path) {
  return !Path.isEmpty() && (YFile::FindVirtualFile(Path) != nullptr || QFileInfo(Path).isFile());
}

// File.NewProject: a running session is stopped first (declined: the reset marker); then the
// documents and the project are closed and an empty project takes its place, without a
// program file and without running any hook.
void _RunNewProject(I32 Id) {
  ACTION_SetResult(Id, QString());
  if (!ACTION_CheckArgCount(Id, -1)) return;
  CMainWindow* pMain = CMainWindow::GetIfCreated();
  if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
  if (MAINWIN_IsConnected()) {
    if (AskStopDebugging() != ANSWER_YES) {
      ACTION_ResetArgs(Id);
      return;
    }
    ACTION_Execute(ACTION_FindByCommandName(QStringLiteral("Debug.Stop")));
  }
  if (pMain->CloseAllDocuments() == ANSWER_CANCEL) {
    ACTION_ResetArgs(Id);
    return;
  }
  CProject* pProject = CProject::GetInstance();
  pProject->Close();
  pProject->CreateFromText(nullptr, {});
  pMain->OpenProgramFile(QString());
  pMain->UpdateWindowTitle();
  pMain->UpdateActions();
}

// File.OpenProjectInEditor: the project file as a new first tab (arguments not checked).
void _RunOpenProjectInEditor(I32 Id) {
  ACTION_SetResult(Id, QString());
  CSourceWindow* pSource = CSourceWindow::GetIfCreated();
  const QString Path = PROJSCRIPT_GetFilePath();
  if (pSource == nullptr || Path.isEmpty()) return;
  pSource->Open(Path, DOC_OPEN_FIRST_TAB);
}

// File.SelectInExplorer: a folder as it is, anything else through the file finder; an
// existing file, folder or virtual file is shown in the file browser.
void _RunSelectInExplorer(I32 Id) {
  ACTION_SetResult(Id, QString());
  if (!ACTION_CheckArgCount(Id, 1)) return;
  QString Path = _ExpandPath(_Arg(ACTION_GetArgs(Id), 0));
  if (!Path.isEmpty() && !QFileInfo(Path).isDir()) Path = _FindPath(Path);
  if (Path.isEmpty() || (!QFileInfo::exists(Path) && YFile::FindVirtualFile(Path) == nullptr))
    return CMDFRAME_SetError(Id, MSG_INVALID_PATH, Path);
  APP_ShowInExplorer(Path);
}

// File.Locate: the user finds the file the program's debug information names, in the program
// file's folder; the choice becomes a file alias. A file of another name is accepted: the
// build may have renamed it (arguments not checked).
void _RunLocate(I32 Id) {
  ACTION_SetResult(Id, QString());
  const QString Name = _Arg(ACTION_GetArgs(Id), 0);
  if (Name.isEmpty()) return;
  const QString Folder = YFile::GetDirPath(ELF_GetFilePath());
  QWidget* pParent = GetMainWindowWidget();
  const QString Chosen = ShowOpenFileDialog(pParent, pParent, QStringLiteral("Locate File"), Folder,
                                            YFile::AllFilesFilter());
  if (Chosen.isEmpty()) {
    ACTION_ResetArgs(Id);
    return;
  }
  ACTION_Execute(ACTION_FindByCommandName(QStringLiteral("Project.AddFileAlias")),
                 StrConv::QuoteIfBlanks(Name), StrConv::QuoteIfBlanks(Chosen));
}

// File.Reload: a document reloaded from the file the finder resolves.
void _RunReload(I32 Id) {
  ACTION_SetResult(Id, QString());
  if (!ACTION_CheckArgCount(Id, 1)) return;
  const QString Arg = _Arg(ACTION_GetArgs(Id), 0);
  const QString Path = _FindPath(Arg);
  CSourceWindow* pSource = CSourceWindow::GetIfCreated();
  if (pSource == nullptr || !_ExistsAsFile(Path))
    return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Arg);
  pSource->ReopenDocument(Path, true);
  ACTION_SetArgs(Id, {StrConv::QuoteIfBlanks(Path)});
}

// The three save commands: the document, the save operation and the texts of its dialog.
enum SAVE_KIND { SAVE_IN_PLACE, SAVE_AS, SAVE_COPY_AS };

// The open document an argument names (empty: the current one); null when it is not open.
const CSrcFile* _FindOpenDocument(const CSourceWindow* pSource, const QString& Arg) {
  if (pSource == nullptr) return nullptr;
  const QString Path = _ExpandPath(Arg);
  const CSrcFile* pFile = Path.isEmpty() ? pSource->GetActiveFile() : &pSource->GetFile(Path);
  if (pFile == nullptr || pFile->FilePath.isEmpty() || pFile->TabIdx < 0) return nullptr;
  return pFile;
}

// The new path of a save-as: the second argument expanded, else the user's choice.
QString _AskNewPath(SAVE_KIND Kind, const CSrcFile& File, const QString& Arg) {
  if (!Arg.isEmpty()) return _ExpandPath(Arg);
  const QString Title = Kind == SAVE_AS ? QStringLiteral("Save %1 As").arg(File.FileName)
                                        : QStringLiteral("Save Copy of %1 As").arg(File.FileName);
  QWidget* pParent = GetMainWindowWidget();
  return ShowSaveFileDialog(pParent, pParent, Title, YFile::GetDirPath(File.FilePath),
                            YFile::AllFilesFilter(), false);
}

void _RunSave(SAVE_KIND Kind, I32 Id) {
  ACTION_SetResult(Id, QString());
  const QStringList Args = ACTION_GetArgs(Id);
  CSourceWindow* pSource = CSourceWindow::GetIfCreated();
  const CSrcFile* pFile = _FindOpenDocument(pSource, _Arg(Args, 0));
  if (pFile == nullptr) return CMDFRAME_SetError(Id, MSG_FILE_NOT_OPEN, _Arg(Args, 0));
  const CSrcFile File = *pFile;
  const QString Quoted = StrConv::QuoteIfBlanks(File.FilePath);
  QString NewPath;
  if (Kind != SAVE_IN_PLACE) {
    NewPath = _AskNewPath(Kind, File, _Arg(Args, 1));
    if (NewPath.isEmpty()) return CMDFRAME_SetError(Id, MSG_INVALID_FILENAME, Quoted);
  }
  // A document loaded blank for a file that is still missing has never been saved.
  const bool NeverSaved = !File.Exists && !_ExistsAsFile(File.FilePath);
  int r = -1;
  if (Kind == SAVE_IN_PLACE && !NeverSaved)
    r = pSource->Save(File.FilePath);
  else if (Kind == SAVE_AS)
    r = pSource->SaveAs(File.FilePath, NewPath);
  else if (Kind == SAVE_COPY_AS)
    r = pSource->SaveCopyAs(File.FilePath, NewPath);
  if (Kind == SAVE_IN_PLACE)
    ACTION_SetArgs(Id, {Quoted});
  else
    ACTION_SetArgs(Id, {Quoted, StrConv::QuoteIfBlanks(NewPath)});
  if (r < 0) CMDFRAME_SetError(Id, MSG_INVALID_PATH, Kind == SAVE_IN_PLACE ? Quoted : NewPath);
}

// File.SaveAll: the project in place, or through File.SaveProjectAs's dialog while it has no
// file; then every modified document.
void _RunSaveAll(I32 Id) {
  ACTION_SetResult(Id, QString());
  if (!ACTION_CheckArgCount(Id, -1)) return;
  CMainWindow* pMain = CMainWindow::GetIfCreated();
  if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
  const QString ProjectPath = CProject::GetInstance()->GetFilePath();
  if (!ProjectPath.isEmpty() && QFileInfo(ProjectPath).isFile()) {
    pMain->SaveProject(ProjectPath);
  } else {
    ACTION_ClearArgsAndResult(ID_FILE_SAVE_PROJECT_AS);
    ACTION_Trigger(ID_FILE_SAVE_PROJECT_AS);
  }
  if (CSourceWindow* pSource = CSourceWindow::GetIfCreated()) pSource->SaveAll();
}

} // namespace

void FILECMD_RegisterBodies() {
  CMDBODY_Register(ID_FILE_NEW_PROJECT, &_RunNewProject);
  CMDBODY_Register(ID_FILE_OPEN_PROJECT_IN_EDITOR, &_RunOpenProjectInEditor);
  CMDBODY_Register(ID_FILE_SELECT_IN_EXPLORER, &_RunSelectInExplorer);
  CMDBODY_Register(ID_FILE_LOCATE, &_RunLocate);
  CMDBODY_Register(ID_FILE_RELOAD, &_RunReload);
  CMDBODY_Register(ID_FILE_SAVE, [](I32 Id) { _RunSave(SAVE_IN_PLACE, Id); });
  CMDBODY_Register(ID_FILE_SAVE_AS, [](I32 Id) { _RunSave(SAVE_AS, Id); });
  CMDBODY_Register(ID_FILE_SAVE_COPY_AS, [](I32 Id) { _RunSave(SAVE_COPY_AS, Id); });
  CMDBODY_Register(ID_FILE_SAVE_ALL, &_RunSaveAll);
}
