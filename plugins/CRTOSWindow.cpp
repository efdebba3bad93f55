// The RTOS window: its task views, the refresh that finds the running task, the context menu,
// and the two tables through which the native plug-in host and the breakpoints reach it.
#include "plugins/CRTOSWindow.h"

#include <QAction>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <algorithm>

#include "device/CDevice.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/breakpoints/CBreakpoint.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptManager.h"
#include "plugins/CTaskDataModel.h"
#include "plugins/osplugin.h"
#include "plugins/taskstate.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

enum : int {
  ACTION_FILE_OPEN = ACTION_ID("File.Open"),
  ACTION_PROJECT_SET_OS_PLUGIN = ACTION_ID("Project.SetOSPlugin"),
};

// AddColumn creates the view under this name and GetTaskListView finds it by the same text.
const char* const TASK_LIST = "Task List";

// The lambdas in the two tables below capture nothing and reach the window through this pointer.
// It is null before the first window and after the registered one is gone; the table entries then
// do nothing or return neutral values.
CRTOSWindow* _pInstance = nullptr;

// The RTOS script when one is loaded and valid; null otherwise.
CJavaScriptRTOS* _Script() {
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  if (!pManager->HasScript(JS_TYPE_RTOS)) return nullptr;
  CJavaScript* pScript = pManager->GetScript(JS_TYPE_RTOS);
  // A script of kind 0 that is no CJavaScriptRTOS (a test engine's) has no RTOS functions.
  return pScript != nullptr && pScript->IsValid() ? dynamic_cast<CJavaScriptRTOS*>(pScript)
                                                  : nullptr;
}

// The list view the native plug-in host addresses.
const OSPLUGIN_LISTVIEW _ListView = {
    [] { return _pInstance != nullptr ? _pInstance->GetListViewHandle() : 0u; },
    [](const QString& Command, const QVariantList& Args) {
      if (_pInstance != nullptr)
        _pInstance->ExecCommand(Command, Args.value(0), Args.value(1), Args.value(2));
    },
    [] {
      if (_pInstance != nullptr) _pInstance->Clear();
    },
    [](int Row, int Column) {
      return _pInstance != nullptr ? _pInstance->GetCellText(Row, Column) : QString();
    },
    [] { return _pInstance != nullptr ? _pInstance->GetColumnCount() : -1; },
    [](const QString& Name) {
      return _pInstance != nullptr ? _pInstance->GetColumnIndex(Name) : -1;
    },
    [] { return _pInstance != nullptr ? _pInstance->GetRowCount() : -1; },
};

// The task list the breakpoints' task filter asks.
int _TaskRowCount() {
  CTreeView* pView = _pInstance != nullptr ? _pInstance->GetTaskListView() : nullptr;
  return pView != nullptr && pView->model() != nullptr ? pView->model()->rowCount() : 0;
}

const BP_TASK_LIST _TaskList = {
    [](bool Force) {
      if (_pInstance != nullptr) _pInstance->Refresh(Force);
    },
    []() -> U64 {
      return _pInstance != nullptr ? _pInstance->GetTaskInfo(_pInstance->GetActiveRow()).Id : 0;
    },
    [](const QString& Name) { return _pInstance != nullptr ? _pInstance->FindTaskRow(Name) : 0; },
    [](int Row) -> U64 { return _pInstance != nullptr ? _pInstance->GetTaskInfo(Row).Id : 0; },
    _TaskRowCount,
    [](int Row) { return _pInstance != nullptr ? _pInstance->GetTaskInfo(Row).Name : QString(); },
};

} // namespace

// The window constructed last is the one the plug-in host and the breakpoints see, because each
// construction overwrites the instance pointer.
CRTOSWindow::CRTOSWindow(QWidget* pParent, const QString& Name, Qt::WindowFlags Flags)
    : CPluginWindow(pParent, Name, Flags) {
  setFocusPolicy(Qt::NoFocus);
  _pInstance = this;
  OSPLUGIN_SetListView(&_ListView);
  CBreakpoint::SetTaskList(&_TaskList);
}

CRTOSWindow::~CRTOSWindow() {
  // Only the registered window unregisters, so destroying an older one leaves a newer window's
  // registration in place. The breakpoints' list is removed only while it is still this table.
  if (_pInstance == this) {
    _pInstance = nullptr;
    OSPLUGIN_SetListView(nullptr);
    if (CBreakpoint::GetTaskList() == &_TaskList) CBreakpoint::SetTaskList(nullptr);
  }
  _TaskHandles.clear();
  _TaskRegs.clear();
}

CRTOSWindow* CRTOSWindow::Create(QWidget* pParent) {
  return new CRTOSWindow(pParent, QString(), {});
}

CRTOSWindow* CRTOSWindow::GetInstance() {
  return _pInstance;
}

// A handle lasts until the next Refresh, which clears the map. The values 0 and -1 mark the
// running task for _FindActiveRow.
void CRTOSWindow::SetTaskHandle(int Row, int Handle) {
  _TaskHandles.insert(Row, Handle);
}

// The position in the list is the register index. _GetTaskRegsFromScript copies entry i to
// register i once the script's SetActiveTask has returned, so the list has to be set by then.
void CRTOSWindow::SetTaskRegs(const QList<int>& Regs) {
  _TaskRegs = Regs;
}

void CRTOSWindow::SetColorRules(const QList<QRegularExpression>& Rules) {
  CTaskDataModel* pModel = qobject_cast<CTaskDataModel*>(GetCurrentModel());
  if (pModel == nullptr) return;
  pModel->SetColorRules(Rules);
  TASKSTATE_RebuildIcons();
}

// A plug-in may name its view differently; the first view then stands in for the task list.
CTreeView* CRTOSWindow::GetTaskListView() {
  if (CTreeView* pView = GetView(QLatin1String(TASK_LIST))) return pView;
  return GetFirstView();
}

// Uses the columns found by the last Refresh. The ID text "1F" gives 31, while "idle" is no
// hexadecimal number, so row 4 gets the ID 5. A row without a handle reads 0 here, which in the
// map would mean running; ActivateTask therefore also asks whether the map contains the row.
CRTOSWindow::TASK_INFO CRTOSWindow::GetTaskInfo(int Row) {
  TASK_INFO Info{};
  bool Ok = false;
  Info.Id = GetCellText(Row, _IdColumn).toUInt(&Ok, 16);
  if (!Ok) Info.Id = (U32)(Row + 1);
  Info.Handle = _TaskHandles.value(Row, 0);
  Info.Name = GetCellText(Row, _NameColumn);
  Info.State = GetCellText(Row, _StateColumn);
  return Info;
}

// Compares the whole name, case included. Row 0 is the result for a match in the first row and
// also when nothing matches.
int CRTOSWindow::FindTaskRow(const QString& TaskName) {
  CTreeView* pView = GetTaskListView();
  CPluginDataModel* pModel = pView != nullptr ? GetModel(pView->objectName()) : nullptr;
  const int NumRows = pModel != nullptr ? pModel->rowCount() : 0;
  for (int Row = 0; Row < NumRows; Row++) {
    if (GetTaskInfo(Row).Name == TaskName) return Row;
  }
  return 0;
}

//
// Views
//

int CRTOSWindow::AddTaskView(const QString& ViewName, bool DefaultColumns, bool StateColouring) {
  if (GetView(ViewName) != nullptr) {
    SetCurrentView(ViewName);
    return -1;
  }
  if (GetSplitter() == nullptr) return -1;
  CTreeView* pView = new CTreeView(GetSplitter(), true);
  pView->setSortingEnabled(true);
  CTaskDataModel* pModel = new CTaskDataModel(pView, StateColouring ? 1 : 0);
  const int Result = CPluginWindow::AddView(ViewName, pView, pModel);
  if (CTaskDataModel* pCurrent = qobject_cast<CTaskDataModel*>(GetCurrentModel()))
    pCurrent->SetColorRules(TASKSTATE_MakeRules(TASKSTATE_DefaultPatterns()));
  // Default columns go in only while there are none, so existing ones are not doubled. Priority
  // sorts by number because as text "10" would come before "9".
  if (DefaultColumns && GetColumnCount() <= 0) {
    CPluginWindow::AddColumn(QStringLiteral("Name"));
    CPluginWindow::AddColumn(QStringLiteral("Priority"));
    CPluginWindow::AddColumn(QStringLiteral("State"));
    SetSortByNumber(QStringLiteral("Priority"), true);
  }
  return Result;
}

int CRTOSWindow::AddView(QString ViewName, bool DefaultColumns) {
  return AddTaskView(ViewName, DefaultColumns, false);
}

int CRTOSWindow::AddView(QString ViewName) {
  return AddView(ViewName, false);
}

int CRTOSWindow::AddRow() {
  return CPluginWindow::AddRow();
}

int CRTOSWindow::AddColumn(QString ColumnName) {
  // A plug-in may add columns without making a view first. The first column then creates the task
  // list with state colouring but without default columns, which would stand beside the plug-in's
  // own.
  if (GetViewCount() == 0) {
    AddTaskView(QLatin1String(TASK_LIST), false, true);
    ShowView(QLatin1String(TASK_LIST), true);
  }
  return CPluginWindow::AddColumn(ColumnName);
}

//
// Refresh
//

void CRTOSWindow::Refresh(bool Force) {
  CTreeView* pTaskList = GetTaskListView();
  // The old handles have to go before the update sets new ones. A leftover 0 or -1 would make
  // _FindActiveRow pick a row of the former list.
  _TaskHandles.clear();
  if (Force || IsVisible()) {
    // A script of the RTOS kind shuts out the native plug-in, even when _Script finds that script
    // unusable.
    if (CJavaScriptManager::GetInstance()->HasScript(JS_TYPE_RTOS)) {
      const CDevice* pDevice = CDevice::GetIfCreated();
      // The script is not asked while the target runs. No device or no connection counts as
      // stopped.
      const bool Stopped = pDevice == nullptr || !pDevice->IsConnected() || pDevice->IsHalted();
      if (CJavaScriptRTOS* pScript = _Script(); pScript != nullptr && Stopped) pScript->Update();
    } else {
      OSPLUGIN_OnUpdate((U32)GetUpdateParam());
    }
  }
  CPluginWindow::Refresh(Force);
  if (pTaskList == nullptr) pTaskList = GetTaskListView(); // the update may have made it
  if (pTaskList == nullptr) return;
  // The columns come first, since _FindActiveRow reads the state column. The selection then
  // returns to the running task, whatever row was activated before.
  _FindColumns();
  _FindActiveRow();
  _SelectedRow = _ActiveRow;
  _SelectActiveRow(pTaskList);
}

// Looked up anew at each refresh because an update can change the columns. "Status" wins over
// "State" when both exist.
void CRTOSWindow::_FindColumns() {
  _IdColumn = GetColumnIndex(QStringLiteral("ID"));
  _NameColumn = GetColumnIndex(QStringLiteral("Name"));
  _StateColumn = GetColumnIndex(QStringLiteral("Status"));
  if (_StateColumn == -1) _StateColumn = GetColumnIndex(QStringLiteral("State"));
}

// Handles go before texts: if rows 2 and 5 have the handles 0 and -1, row 2 is active, being the
// lowest. The state cells are searched only when no handle marks a running task.
void CRTOSWindow::_FindActiveRow() {
  QList<int> Running;
  for (auto It = _TaskHandles.cbegin(); It != _TaskHandles.cend(); ++It) {
    if (It.value() == 0 || It.value() == -1) Running << It.key();
  }
  std::sort(Running.begin(), Running.end());
  if (!Running.isEmpty()) {
    _ActiveRow = Running.first();
    return;
  }
  _ActiveRow = -1;
  const int NumRows = GetRowCount();
  for (int Row = 0; Row < NumRows; Row++) {
    const QString State = GetCellText(Row, _StateColumn);
    // The whole cell has to match apart from case: "RUNNING" counts, "Running (2)" does not.
    if (State.compare(QLatin1String("Executing"), Qt::CaseInsensitive) == 0 ||
        State.compare(QLatin1String("Running"), Qt::CaseInsensitive) == 0) {
      _ActiveRow = Row;
      return;
    }
  }
}

// _ActiveRow counts rows of the source model, while the view may sort them through a proxy, so the
// index is mapped. Row -1 gives an invalid index, which clears the view's current item.
void CRTOSWindow::_SelectActiveRow(CTreeView* pView) {
  CPluginDataModel* pModel = GetModel(pView->objectName());
  if (pModel == nullptr) return;
  QModelIndex Index = pModel->index(_ActiveRow, 0);
  if (QSortFilterProxyModel* pProxy = qobject_cast<QSortFilterProxyModel*>(pView->model()))
    Index = pProxy->mapFromSource(Index);
  pView->setCurrentIndex(Index);
}

//
// The window's interface
//

void CRTOSWindow::SetColor(int ColorID, QColor& Color) {
  (void)ColorID, (void)Color;
  TASKSTATE_RebuildIcons();
}

QString CRTOSWindow::GetName() {
  QString Name;
  if (CJavaScriptManager::GetInstance()->HasScript(JS_TYPE_RTOS)) {
    if (CJavaScriptRTOS* pScript = _Script()) Name = pScript->GetName();
  } else if (OSPLUGIN_IsLoaded()) {
    Name = OSPLUGIN_GetName();
  }
  return Name.isEmpty() ? QStringLiteral("RTOS") : Name;
}

void CRTOSWindow::OnItemActivated(QObject* pSource, const QModelIndex& Index) {
  CTreeView* pTaskList = GetTaskListView();
  if (pSource == nullptr || pSource != pTaskList) return;
  QModelIndex Source = Index;
  if (QSortFilterProxyModel* pProxy = qobject_cast<QSortFilterProxyModel*>(pTaskList->model()))
    Source = pProxy->mapToSource(Index);
  // Has to be set before ActivateTask, which passes _SelectedRow to the script as the task whose
  // registers are wanted.
  _SelectedRow = Source.row();
  ActivateTask(_SelectedRow);
  if (CPluginDataModel* pModel = GetModel(pTaskList->objectName())) pModel->NotifyAllDataChanged();
}

void CRTOSWindow::OnContextMenuRequested(QPoint Pos) {
  if (!IsVisible() || IsEmpty()) return;
  const QPoint Global = mapToGlobal(Pos);
  CPopupMenu* pMenu = new CPopupMenu(Global);
  auto Add = [&](const char* sText, const char* sIcon, void (CRTOSWindow::*pfSlot)()) {
    QAction* pAction = pMenu->addAction(QIcon(GetPixmap(sIcon)), sText);
    connect(pAction, &QAction::triggered, this, pfSlot);
  };
  Add("&Refresh", "arrow-refresh.png", &CRTOSWindow::OnActionRefreshTriggered);
  if (CJavaScriptManager::GetInstance()->HasScript(JS_TYPE_RTOS)) {
    Add("Reload &Plugin", "script--reload.png", &CRTOSWindow::OnActionReloadTriggered);
    Add("&Edit Plugin", "script--pencil.png", &CRTOSWindow::OnActionEditTriggered);
  }
  AddMenuSeparator(pMenu, QString());
  if (GetViewCount() > 1) {
    QStringList Names = GetViewNames();
    std::sort(Names.begin(), Names.end());
    for (const QString& Name : Names) {
      QAction* pAction = pMenu->addAction(Name);
      pAction->setCheckable(true);
      pAction->setChecked(IsViewVisible(Name));
    }
    // The menu sends this signal for its command entries too; OnMenuActionTriggered tells the view
    // entries apart by their being checkable.
    connect(pMenu, &QMenu::triggered, this, &CRTOSWindow::OnMenuActionTriggered);
  }
  if (!pMenu->actions().isEmpty()) ExecPopupMenu(pMenu, Global);
  delete pMenu;
}

void CRTOSWindow::OnMenuActionTriggered(QAction* pAction) {
  if (pAction == nullptr || !pAction->isCheckable()) return;
  // Qt toggles the check mark before it sends the signal, so isChecked is already the wanted
  // visibility.
  ShowView(pAction->text(), pAction->isChecked());
  Refresh(false);
}

void CRTOSWindow::OnActionEditTriggered() {
  if (CJavaScriptRTOS* pScript = _Script())
    ACTION_Execute(ACTION_FILE_OPEN, pScript->GetFilePath());
}

void CRTOSWindow::OnActionRefreshTriggered() {
  Refresh(true);
}

void CRTOSWindow::OnActionReloadTriggered() {
  // Reloading means setting the script's own path again through the project command.
  if (CJavaScriptRTOS* pScript = _Script())
    ACTION_Execute(ACTION_PROJECT_SET_OS_PLUGIN, pScript->GetFilePath());
}
