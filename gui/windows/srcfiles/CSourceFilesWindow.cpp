#include "gui/windows/srcfiles/CSourceFilesWindow.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>

#include "core/strconv.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/actionrow.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/srcfiles/CSourceFilesDataModel.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"

namespace {

const int _FORM_WIDTH = 220;  // initial width, also the minimum and maximum until content
const int _FORM_HEIGHT = 245; // initial height

// The commands the window runs or gives arguments to.
enum : int {
  _CMD_FILE_OPEN = ACTION_ID("File.Open"),
  _CMD_FILE_SELECT_IN_EXPLORER = ACTION_ID("File.SelectInExplorer"),
  _CMD_FILE_LOCATE = ACTION_ID("File.Locate"),
  _CMD_SRC_FILES_OPEN = ACTION_ID("actionSrcFilesOpen"),
};

CSourceFilesWindow* g_pInstance = nullptr;

// The window's one action, the command table's entry 404.
const FORM_ACTION_ROW _OpenRow = {"actionSrcFilesOpen",
                                  "&Show Source",
                                  "Show In Source Viewer",
                                  nullptr,
                                  "Open File",
                                  "Return",
                                  "document-attribute-c.png",
                                  false,
                                  false,
                                  false};

} // namespace

CSourceFilesWindow* CSourceFilesWindow::GetInstance(QWidget* pParent) {
  if (g_pInstance == nullptr) g_pInstance = new CSourceFilesWindow(pParent);
  return g_pInstance;
}

CSourceFilesWindow* CSourceFilesWindow::GetIfCreated() {
  return g_pInstance;
}

CSourceFilesWindow::CSourceFilesWindow(QWidget* pParent)
    : CModelViewWindow(pParent, QStringLiteral("Source Files")) {
  setObjectName(QStringLiteral("SourceFilesWindow"));
  CTreeView* pView = new CTreeView(this);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  pView->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
  SetTreeView(pView, true);
  _pModel = new CSourceFilesDataModel(pView);
  _pModel->setParent(this); // deleted with the window, after the view and its proxy
  SetDataModel(_pModel, nullptr);
  resize(_FORM_WIDTH, _FORM_HEIGHT);
  setMinimumWidth(_FORM_WIDTH);
  setMaximumWidth(_FORM_WIDTH);
  setWindowTitle(GetName());
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/document-attribute-c.png")));
  pActionOpen = ACTIONROW_Make(this, _OpenRow);
  ConnectAction(pActionOpen, this, &CSourceFilesWindow::OnActionOpenTriggered);
  ACTION_LinkWidgetActions(this);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
}

CSourceFilesWindow::~CSourceFilesWindow() {
  if (g_pInstance == this) g_pInstance = nullptr;
}

QString CSourceFilesWindow::GetEmptyWindowText(DEBUG_STATES) {
  return QStringLiteral("No source files");
}

//
// The table of records
//

bool CSourceFilesWindow::_IsLoaded() const {
  const U64 Generation = _pModel->GetGeneration();
  return Generation != 0 && Generation == ELF_GetGeneration();
}

void CSourceFilesWindow::_EnsureLoaded() {
  if (_pModel->IsLoading() || _Reloading || _IsLoaded()) return;
  // Loaded again for the same program, the view keeps its selection as a program open keeps it
  // (the backup reads the records as they are).
  const bool Keep = !_ProgramChangedHidden;
  _ProgramChangedHidden = false;
  _Reloading = true;
  if (Keep) BackupState();
  _pModel->Load();
  if (Keep) RestoreState(VSE_RESTORE_ALL);
  _Reloading = false;
}

const QSrcFiles& CSourceFilesWindow::Files() {
  _EnsureLoaded();
  return _pModel->GetFiles();
}

const CSrcFile& CSourceFilesWindow::FindFile(U32 FileNo) {
  _EnsureLoaded();
  return _pModel->FindFile(_pModel->IsLoading() ? SRCLOC_NO_FILE : FileNo);
}

QStringList CSourceFilesWindow::GetSrcFilePaths() {
  QStringList Paths;
  for (const CSrcFile& File : Files())
    Paths.append(File.FilePath);
  return Paths;
}

void CSourceFilesWindow::UpdateResolvedPath(const QString& OrigPath, const QString& ResolvedPath) {
  _pModel->SetFilePath(OrigPath, ResolvedPath);
}

void CSourceFilesWindow::Init() {
  QElapsedTimer Watch;
  Watch.start();
  _ProgramChangedHidden = false;
  _pModel->Load();
  const qint64 Us = Watch.nsecsElapsed() / 1000;
  qDebug("Source files window initialized in %d.%03d ms", (int)(Us / 1000), (int)(Us % 1000));
  emit ContentChanged();
}

void CSourceFilesWindow::Update() {
  _pModel->Update();
}

//
// Events
//

// The same program again keeps the view's selection and scroll position. A hidden window
// passes the load over: counting every file's instructions is a large part of opening a big
// program, and the readers of the records (Files, FindFile) load them on first use; the window
// catches up when it is shown.
void CSourceFilesWindow::OnProgramFileOpened(QString FilePath) {
  if (!IsVisible()) {
    if (FilePath != _LastProgramPath) _ProgramChangedHidden = !_LastProgramPath.isEmpty();
    PassOverRebuild();
  } else {
    TakePassedOverRebuild();
    _Reinit(FilePath == _LastProgramPath && !_ProgramChangedHidden);
  }
  _LastProgramPath = FilePath;
  CWindow::OnProgramFileOpened(FilePath);
}

// A program opened while hidden is shown as a program open shows it: another program's rows
// keep no selection. Records a reader loaded since are the program's already.
void CSourceFilesWindow::CatchUpHidden() {
  if (!TakePassedOverRebuild() || GetProgramFilePath().isEmpty() || _IsLoaded()) return;
  _Reinit(!_ProgramChangedHidden);
}

// The records loaded again: the same program keeps the view's selection and scroll position,
// another program's rows keep none.
void CSourceFilesWindow::_Reinit(bool SameProgram) {
  if (SameProgram) {
    BackupState();
    Init();
    RestoreState(VSE_RESTORE_ALL);
    return;
  }
  if (!_LastProgramPath.isEmpty()) Clear();
  Init();
}

void CSourceFilesWindow::OnInstCacheUpdated() {
  Update();
}

void CSourceFilesWindow::OnDeviceDisconnectDone() {
  _pModel->InvalidateCache(0);
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  Repaint();
  UpdateActions();
}

//
// Actions
//

const CSrcFile& CSourceFilesWindow::_CurrentFile() {
  return _pModel->GetFile(MapToModel(GetCurrentIndex(-1)));
}

void CSourceFilesWindow::UpdateActions() {
  for (int Id : {_CMD_SRC_FILES_OPEN, _CMD_FILE_LOCATE, _CMD_FILE_SELECT_IN_EXPLORER})
    ACTION_ClearArgsAndResult(Id);
  const CSrcFile& File = _CurrentFile();
  if (!File.FilePath.isEmpty()) {
    if (File.Exists) {
      ACTION_SetArgVariants(_CMD_FILE_SELECT_IN_EXPLORER, File.FilePath);
      ACTION_SetArgVariants(_CMD_SRC_FILES_OPEN, File.FilePath);
    }
    ACTION_SetArgVariants(_CMD_FILE_LOCATE, File.FilePath);
  }
  CModelViewWindow::UpdateActions();
}

// Return while a Path cell is edited ends the edit, as it would in the editor, which the
// window's Return shortcut otherwise never lets see the key.
void CSourceFilesWindow::OnActionOpenTriggered() {
  CTreeView* pView = GetTreeView();
  if (pView != nullptr && pView->IsEditing()) {
    QWidget* pEditor = QApplication::focusWidget();
    if (pEditor != nullptr && pView->viewport()->isAncestorOf(pEditor)) {
      QAbstractItemDelegate* pDelegate = pView->itemDelegate();
      emit pDelegate->commitData(pEditor);
      emit pDelegate->closeEditor(pEditor, QAbstractItemDelegate::SubmitModelCache);
    }
    return;
  }
  const CSrcFile& File = _CurrentFile();
  if (!File.FilePath.isEmpty()) ACTION_Execute(_CMD_FILE_OPEN, StrConv::AddQuotes(File.FilePath));
}

// Double click or Return: opens the row's file, unless the cell is the editable Path cell.
void CSourceFilesWindow::OnItemActivated(const QModelIndex& Index) {
  if (GetTreeView() != nullptr && GetTreeView()->IsEditing()) return; // Return ends the edit
  if (!Index.isValid() || (_pModel->flags(Index) & Qt::ItemIsEditable)) return;
  const CSrcFile& File = _pModel->GetFile(Index);
  if (!File.FilePath.isEmpty()) ACTION_Execute(_CMD_FILE_OPEN, StrConv::AddQuotes(File.FilePath));
}

void CSourceFilesWindow::BuildContextMenu(QMenu* pMenu) {
  UpdateActions();
  if (!ACTION_GetArgs(_CMD_SRC_FILES_OPEN).isEmpty()) {
    pMenu->addAction(pActionOpen);
    if (QAction* p = ACTION_GetQAction(_CMD_FILE_SELECT_IN_EXPLORER)) pMenu->addAction(p);
  } else if (QAction* p = ACTION_GetQAction(_CMD_FILE_LOCATE)) {
    pMenu->addAction(p);
  }
  AddContextMenuActions(pMenu);
}

void CSourceFilesWindow::OnContextMenuRequested(QPoint Pos) {
  CPopupMenu Menu(this);
  BuildContextMenu(&Menu);
  ExecViewportMenu(&Menu, Pos);
}
