// CRTOSWindow: the one RTOS window of the process. Its task list and further views are filled
// by the RTOS plug-in script through the Threads host object or by a native RTOS plug-in
// through the host API; a refresh asks the plug-in, finds the running task's row and selects
// it. Activating another row shows the program as that task sees it: the task's saved
// registers become the session view's selected task (CViewData::SelectTask), which the call
// stack, locals, watch and register windows follow; a halt or step shows the CPU's own
// context again first. The window installs itself as the native host's list view and as the
// breakpoints' task list.
//
// GUI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>

#include "core/types.h"
#include "gui/windows/plugin/CPluginWindow.h"

struct FRAME_REG_SET;
class CTaskDataModel;
class QAction;

class CRTOSWindow : public CPluginWindow {
  Q_OBJECT
public:
  // One task row as the window reads it.
  struct TASK_INFO {
    U32 Id;        // ID column read as hexadecimal; row + 1 when it is not a number
    int Handle;    // the row's handle; 0 when it has none
    QString Name;  // Name column
    QString State; // State (or Status) column
  };

  CRTOSWindow(QWidget* pParent, const QString& Name, Qt::WindowFlags Flags = {});
  ~CRTOSWindow() override;

  // Constructs the window with an empty name and registers it.
  static CRTOSWindow* Create(QWidget* pParent);
  // The registered window; null when there is none.
  static CRTOSWindow* GetInstance();

  void SetTaskHandle(int Row, int Handle);
  void SetTaskRegs(const QList<int>& Regs);
  const QList<int>& GetTaskRegs() const { return _TaskRegs; }
  const QMap<int, int>& GetTaskHandles() const { return _TaskHandles; }
  void SetColorRules(const QList<QRegularExpression>& Rules);
  CTreeView* GetTaskListView();
  TASK_INFO GetTaskInfo(int Row);
  int FindTaskRow(const QString& TaskName);
  int GetActiveRow() const { return _ActiveRow; }
  int GetSelectedRow() const { return _SelectedRow; }
  int GetIdColumn() const { return _IdColumn; }
  int GetNameColumn() const { return _NameColumn; }
  int GetStateColumn() const { return _StateColumn; }
  // Shows the task of the row (-1: the active row); the running task's row restores the CPU's
  // own context. Nothing changes while the target runs or the task's registers are unknown.
  void ActivateTask(int Row);
  // Creates a task view (with state colouring when asked); -1 when the view existed.
  int AddView(QString ViewName, bool DefaultColumns);
  int AddTaskView(const QString& ViewName, bool DefaultColumns, bool StateColouring);

  // Overrides of the window's interface.
  void SetColor(int ColorID, QColor& Color) override;
  QString GetName() override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceStepped(U64 NewPC) override;
  // A loaded debug snapshot shows the CPU's context of the loaded state.
  void OnDebugSnapshotLoaded() override;

  // Overrides of the plug-in window.
  using CPluginWindow::AddView;
  int AddView(QString ViewName) override;
  int AddRow() override;
  int AddColumn(QString ColumnName) override;
  void Refresh(bool Force) override;

public slots:
  void OnItemActivated(QObject* pSource, const QModelIndex& Index) override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnMenuActionTriggered(QAction* pAction);
  void OnActionEditTriggered();
  void OnActionRefreshTriggered();
  void OnActionReloadTriggered();

private:
  void _FindColumns();
  void _FindActiveRow();
  void _SelectActiveRow(CTreeView* pView);
  I32 _GetTaskRegsFromScript(int Row, FRAME_REG_SET* pSet);
  I32 _GetTaskRegsFromPlugin(U32 TaskId, FRAME_REG_SET* pSet);
  void _RestoreCpuContext();
  // Frame 0 of the view's stack becomes the device's execution state.
  void _SetExecStateFromFrame0();

  int _ActiveRow = 0;          // row of the running task; -1 when none is known
  int _SelectedRow = 0;        // row activated last; the active row after every refresh
  int _IdColumn = -1;          // column headed "ID"
  int _NameColumn = -1;        // column headed "Name"
  int _StateColumn = -1;       // column headed "Status", else "State"
  QMap<int, int> _TaskHandles; // handle per row, as SetTaskHandle told
  QList<int> _TaskRegs;        // registers of the task being activated
};
