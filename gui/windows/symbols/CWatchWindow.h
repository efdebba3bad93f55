// CWatchWindow: the "Watched Data" window: one top-level row per watched expression, each
// evaluated in the scope of the frame selected in the session's view of the stop (CViewData),
// once in the update pass after every halt, step and reset and when another frame is selected.
// Expressions come from the add-entry row, drops, and the Window and Watch commands; the Remove
// action, Window.Remove and "&Remove All" take them away. Several instances may exist ("Watched
// Data 1", ...).
#pragma once

#include <QList>
#include <QMap>

#include "gui/framework/CUserFile.h"
#include "gui/windows/symbols/CSymbolsWindow.h"
#include "gui/windows/symbols/CWatchDataModel.h"

class CPopupMenu;
class CTimer;
class QMenu;

class CWatchWindow : public CSymbolsWindow {
  Q_OBJECT
public:
  explicit CWatchWindow(QWidget* pParent = nullptr, int Flags = 0);
  ~CWatchWindow() override;

  CWatchDataModel* GetWatchModel() const { return _pWatchModel; }
  static int GetNumWindows();
  // A user-file line that opens a watch window.
  static bool IsWatchWindowLine(const QString& Line);

  CSymbol EvaluateExpression(CExpression& Expr, int Row);
  CSymbol EvaluateNewExpression(CExpression& Expr, int Row);
  QList<CSymbol> EvaluateExpressions(const QList<QModelIndex>& Rows);
  void SetLocalScope();
  void InsertExpression(CExpression Expr, int Row);
  int RemoveRow(const QModelIndex& Index);
  int RemoveExpression(const QString& Text);

  void BackupState() override;
  void CancelOperation() override;
  void RestoreState(VIEW_STATE_ELEM_FLAGS Flags = VSE_RESTORE_ALL) override;
  void SetName(QString Name) override;
  QString GetClearAllPostfix() override { return "expressions"; }
  QString GetEmptyWindowText(DEBUG_STATES) override { return "No variables watched"; }
  bool IsMatched(QString Text) override;
  bool IsEmpty() override;
  bool IsEscapeKeyOpActive() override;
  void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus) override;
  void OnDragEnter(QDragEnterEvent* pEvent) override;
  void OnDragMove(QDragMoveEvent* pEvent) override;
  void OnDragDrop(QDropEvent* pEvent) override;
  void OnFlagChanged(WINDOW_FLAGS Flag, bool On) override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnContentChanged() override;
  void OnActionAddTriggered() override;
  void AddItem(QString Text) override;
  QDrag* CreateDrag(const QModelIndex& Index) override;
  void InsertItem(QString Text, int Row) override;
  void RemoveItem(QString Text) override;
  void Clear() override;
  void OnDeviceWriteAccess(bool IsRegAccess) override;
  // The watched expressions outlive the program: they are evaluated again on the new one.
  void OnProgramFileOpened(QString FilePath) override;
  void OnUpdateTimerTimeout() override;
  void OnItemExpanded(const QModelIndex& Index) override;
  void OnItemCollapsed(const QModelIndex& Index) override;
  QList<QAction*> GetContextMenuActions() override;

  void RenameItem(const QModelIndex& Index, QString Text);

  // The per-user file: one "WatchedExpression" line per watched row before the window's own
  // line (the framework writes and reads both). With expression saving off, the file's stored
  // lines of this window stay instead.
  USER_LIST_PART GetUserListPart() override;
  // The rows' lines, then the window's stored lines past the read bound, as they were.
  QStringList GetUserListLines() override { return GetUserConfigLines() + _KeptUserLines; }
  bool IsOwnUserListLine(const QString& Line) override;
  // Reads at most USER_SETTING_MAX_EXPRESSIONS of the window's records; the window's lines past
  // them are kept for the next save, and a warning says so once.
  void ConfigureUserList(const QStringList& Lines) override;
  // The lines kept past the bound belong to the project that closes.
  void OnProjectFileClosed(QString FileName) override;
  // The expression lines of the rows: the quoted expression (cut to 2047 characters), the
  // refresh rate, display format and memory zone where the row has them, and the window.
  QStringList GetUserConfigLines();
  // Reads up to ElemCnt of the file's expression records that belong to this window (its name
  // in the Window item, or no Window item and the name "Watched Data 1"); their count.
  int ParseUserFileExpressions(const CUserFile& File, int ElemCnt, USER_EXPRESSION* paExpressions);
  // The refresh rate of a row and its expanded descendants: below 1 none, 1, 2 up to 4, else 5.
  using CSymbolsWindow::SetRefreshRate;
  void SetRefreshRate(const QModelIndex& Item, int Rate);

  // ---- live update while the target runs (CWatchWindow_live.cpp) ----
  // A rated row in the viewport.
  bool HasLiveItems();
  bool IsBackgrMemAccRequired() override { return HasLiveItems(); }
  // Window flag 2 follows the device's background memory access; kicks the timer.
  void UpdateBMAFlag();
  // The Refresh column is offered only when the device has a background-access capability
  // (an emulation the system variable forbids still counts: the rates then wait for it).
  void UpdateRefreshColumn();
  // Starts or stops the live timer as the device, the flags and the rows allow.
  void UpdateLiveTimer();
  // The rated rows in the viewport (the add-entry row left out) whose period has passed since
  // their last live read; each is stamped with the time now.
  QList<QModelIndex> GetDueItems();
  // The timer's next timeout decides again whether live updating runs (100 ms).
  void KickLiveTimer();
  void AddRefreshRateMenu(QMenu* pMenu, const QModelIndex& Item);
  void AddMemZoneMenu(QMenu* pMenu, const QModelIndex& Item);
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceConfigParamChanged(I32 ParamId, I32 Value) override;
  void OnSysVarChanged(int VarID, I64 Value) override;
  void OnStartupComplete(U64 PC) override;
  QMap<U64, U64> LastReadTimes; // item id -> time of its last live read (symbols windows' clock)

  QAction* pActionMoveUp = nullptr;   // actionWatchMoveUp
  QAction* pActionMoveDown = nullptr; // actionWatchMoveDown
  CPopupMenu* ContextMenu = nullptr;  // shown unchanged when set; owned
  CTimer* LiveTimer = nullptr;        // live update of items with a refresh rate
  U32 NumEvaluations = 0;             // expressions evaluated so far (tests count them)

public slots:
  void OnLiveUpdateTimerTimeout();
  void OnRefreshRateMenuActionTriggered(QAction* pAction);
  void OnMemZoneMenuActionTriggered(QAction* pAction);
  void OnActionMoveDownTriggered();
  void OnActionMoveUpTriggered();

private:
  void _BuildForm();
  void _BuildToolBar();
  void _MoveCurrent(int Delta);
  void _SelectTopLevelRow(int Row);
  void _RemoveAt(int Row);
  int _ParseExpressionLines(const QStringList& Lines, int ElemCnt, USER_EXPRESSION* paExpressions);
  QStringList _GetOwnLinesPast(const QStringList& Lines, int Bound);
  // Removes the rows whose expression text passes the test, walking forward; the last row
  // removed, or -1.
  template <typename Test> int _RemoveMatching(Test IsMatch);

  CWatchDataModel* _pWatchModel = nullptr; // the model, owned by the base
  ELF_SYM_HANDLE _LastFunc = 0;            // function of the selected frame at the last update
  U32 _ExprRevision = 1;      // counts changes of the expressions (added, removed, moved, written)
  U32 _ShownRevision = 0;     // the revision the rows were evaluated in
  bool _Loading = false;      // rows are being read from the per-user file: one update at the end
  QStringList _KeptUserLines; // the window's stored lines past the read bound, written back
  static int _NumWindows;     // watch windows alive
  static QPersistentModelIndex _DraggedItem; // view index of the last drag from any watch window
};
