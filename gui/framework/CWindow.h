// CWindow: the base of every debug window and of the main window. A QMainWindow, so that a
// window can carry its own tool bar and central widget, and a device-event listener, so that
// it hears of halts, steps, resets and connections.
//
// The base gives every window: a name with old alias names and a title; the option word
// (WINDOW_FLAGS); a display format with five display-format actions; an empty-window frame
// that says why there is nothing to show; the rule for when a halt refreshes the window
// (UPDATE_POLICY); enabled, active and focus states with signals; scroll helpers; Clear, Add,
// Export and tool-bar actions whose effects run as commands through the registry, so that
// they are echoed and scriptable.
//
// A command's QAction is connected through ConnectAction, which puts the window's own handlers
// before and after the command's slot, so every triggered command is announced
// (ActionTriggered) before its slot runs and (ActionPerformed) after it, synchronously and in
// that order.
//
// The virtual interface is the slot list below, in a fixed order (callers invoke slots by
// name). GUI thread only.
#pragma once

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFont>
#include <QGestureEvent>
#include <QList>
#include <QMainWindow>
#include <QPinchGesture>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/const.h" // DISPLAY_FORMATS
#include "core/srcloc.h"
#include "core/types.h"
#include "device/CDeviceEventListener.h"
#include "elf/elfp_handle.h"
#include "elf/elfp_srclang.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CUserFile.h"

class CTimer;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;

// Option bits of a window; the base reads some, the model-view windows and their models others.
enum WINDOW_FLAGS : int {
  WF_ACTIVATE_ON_HALT = 0x0001,       // halts make the window active
  WF_EDIT_WHEN_INACTIVE = 0x0002,     // model cells stay editable while inactive
  WF_CLEAR_WHEN_HIDDEN = 0x0004,      // cleared when hidden
  WF_CLEAR_ON_DISCONNECT = 0x0008,    // cleared when the target disconnects
  WF_CLEAR_ON_PROJECT_CLOSE = 0x0010, // cleared when the project closes
  WF_CONTENTS_MODIFIABLE = 0x0020,    // the Window.Clear command may clear it
  WF_CONFIRM_CLEAR = 0x0040,          // the Clear action asks first
  WF_RESIZE_COL_ON_EXPAND = 0x0080,   // auto-size a column on expansion
  WF_RESIZE_COL_ON_COLLAPSE = 0x0100, // auto-size a column on collapse
  WF_FILTER_BAR_SHOWN = 0x0200,       // mirrors the filter bar setting
  WF_TOTAL_VALUE_BAR_SHOWN = 0x0400,  // mirrors the total-value bar setting
  WF_TOOL_BAR_SHOWN = 0x0800,         // mirrors the tool bar setting
  WF_WINDOW_SPECIFIC = 0x1000,        // free for one window class's own use
  WF_DUPLICATE_KEYS = 0x2000,         // top-level items with equal keys are told apart by order
  WF_ADD_ROW = 0x4000,                // the last top-level row is an entry row
};
static_assert((WF_CLEAR_WHEN_HIDDEN | WF_CLEAR_ON_DISCONNECT | WF_CONFIRM_CLEAR) == 76,
              "initial flags");

// When halt-type events call Update.
enum UPDATE_POLICY : int {
  UPDATE_WHEN_VISIBLE = 0, // only while IsVisible()
  UPDATE_WHEN_OPEN = 1,    // while IsOpen()
  UPDATE_ALWAYS = 2,       // any other value: always
};

// The state the empty-window texts describe.
enum DEBUG_STATES : int {
  DEBUG_STATE_RUNNING = 1,      // connected, target running
  DEBUG_STATE_HALTED = 2,       // connected, target halted
  DEBUG_STATE_DISCONNECTED = 3, // no target connection
};

// Elements of a view's state that RestoreState leaves alone (bits; others are not examined).
enum VIEW_STATE_ELEM_FLAGS : int {
  VSE_RESTORE_ALL = 0x01,   // names no element: everything is restored
  VSE_SECTION_SIZES = 0x02, // column widths
  VSE_EXPANSION = 0x04,     // expanded items
  VSE_SCROLL_POS = 0x08,    // scroll positions
  VSE_SORT = 0x10,          // sort indicator
  VSE_CURRENT_ITEM = 0x20,  // current item
};

// Kind of a native plug-in in the plug-in notifications.
enum PLUGIN_TYPES : int {
  PLUGIN_TYPE_CORE = 0, // target core support plug-in
  PLUGIN_TYPE_RTOS = 1, // RTOS plug-in
};

class CWindow : public QMainWindow, public CDeviceEventListener {
  Q_OBJECT
public:
  explicit CWindow(QWidget* pParent = nullptr, const QString& Name = QString(),
                   Qt::WindowFlags Flags = {});
  ~CWindow() override;

  // Connects the action's triggered() to the receiver's slot between the window's handlers.
  template <typename Receiver, typename Slot>
  void ConnectAction(QAction* pAction, Receiver* pReceiver, Slot pfSlot) {
    _ConnectBefore(pAction);
    connect(pAction, &QAction::triggered, pReceiver, pfSlot);
    _ConnectAfter(pAction);
  }
  // The same by signal and slot texts (SIGNAL()/SLOT()); only a QAction's "2triggered()" gets
  // the window's handlers around it. False when Qt refuses the main connection.
  bool ConnectAction(QObject* pSender, const char* sSignal, QObject* pReceiver, const char* sSlot);
  // The same for the action's triggered() and a slot already looked up.
  bool ConnectActionSlot(QAction* pAction, QObject* pReceiver, const QMetaMethod& Slot);

  // A sub-menu "Display &All As" with the display-format actions; nothing for a null menu.
  void AddDisplayAllAsMenu(QMenu* pMenu);
  // Fixes the tool bar's height to the font's line height plus 9 pixels.
  void UpdateToolBarHeight();

  // A separator with Title through the free AddMenuSeparator, except in a still empty QMenu.
  static void AddMenuSeparator(QWidget* pMenu, const QString& Title);
  // The window name that the alias table gives for Text, else Text.
  static QString ResolveAliasName(const QString& Text);
  // The first window from the widget up through its parents, stopping at a top-level widget
  // (which is not returned); null when none.
  static CWindow* GetWindowOfWidget(QWidget* pWidget);
  // The first window among the widget's descendants; null when none or for a null widget.
  static CWindow* FindChildWindow(QWidget* pWidget);
  // The first window found from the widget upwards through its parents; null when none.
  static CWindow* FindWindow(QWidget* pWidget);

  // Whether PC is the device's current PC (both rounded down to the instruction alignment;
  // all ones unrounded). A device PC whose status is not valid counts as all ones.
  bool IsCurrentPC(U64 PC) const;
  // "<folder>/Tavio_<name>_<yymmdd>.csv", or the file name alone when the path is not valid.
  QString GetDefaultExportPath();

  // The save-file dialog of the Export action: returns the chosen path, empty when cancelled.
  typedef QString SAVE_FILE_FUNC(QWidget* pParent, const QString& Title, const QString& Dir,
                                 const QString& Filter);
  // Replaces the dialog (tests answer it); null restores the file dialog.
  static void SetSaveFileFunc(SAVE_FILE_FUNC* pfFunc);
  // An export the user asked for through the window's own Export entry is under way: only its
  // file is shown once written (a script's exports open nothing and take no focus).
  bool IsExportByUser() const { return _ExportByUser; }

  // The update policy (UPDATE_POLICY; any int).
  int GetUpdatePolicy() const { return _UpdatePolicy; }
  void SetUpdatePolicy(int Policy) { _UpdatePolicy = Policy; }
  QString GetProgramFilePath() const { return _ProgramFilePath; }
  QToolBar* GetToolBar() const { return _pToolBar; }

  // Device events.
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceSetBPDone(U64 Addr) override;
  void OnDeviceSetBPFailed(U64 Addr) override;
  void OnDeviceClearBPDone(U64 Addr) override;
  void OnDeviceClearBPFailed(U64 Addr) override;
  void OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) override;
  void OnDeviceWPStateChanged() override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceTPStateChanged() override;

  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  QSize sizeHint() const override;

signals:
  void ActionTriggered(QAction* pAction);
  void ActionPerformed(QAction* pAction);
  void ActivationChanged(bool Active);
  void BacktraceSelected(I64 InstIdx);
  void BacktraceSelectionChanged(I64 InstIdx);
  void ContentChanged();
  void DisplayFormatChanged(int Format);
  void FuncSelected(ELF_SYM_HANDLE hFunc);
  void FocusChanged(bool HasFocus);
  void FlagChanged(WINDOW_FLAGS Flag, bool Value);
  void FloatingStateChanged(bool IsFloating);
  void InstSelected(U64 Addr);
  void SrcLocSelected(CSrcLoc Location, int Type);
  void SrcLocSelected(CSrcLoc Location);
  void SymbolSelected(U64 SymID);
  void StatusTextChanged();
  void SizeChanged(int w, int h);
  void StateChanged(bool Enabled);
  void TimeReferencesChanged();
  void TimeSelected(I64 Time);
  void VisibilityChanged(bool Visible);
  void FileExported(QString FilePath);

  // The virtual interface, in its fixed order.
public slots:
  virtual void ApplyEditFocus() {}
  virtual void BackupState() {}
  virtual void Clear();
  virtual void ClearStateBackup() {}
  virtual void CancelOperation() {}
  virtual void CollapseAll() {}
  virtual bool Export(QString FilePath, QString& OutErrorMsg);
  virtual void ExportDialog();
  virtual void ExpandAll() {}
  virtual void Init() {}
  virtual I64 PerformAction(int ActionID, QVariant v1 = QVariant(), QVariant v2 = QVariant(),
                            QVariant v3 = QVariant(), QVariant v4 = QVariant());
  virtual void Repaint();
  virtual void RestoreState(VIEW_STATE_ELEM_FLAGS DoNotRestoreFlags = VSE_RESTORE_ALL);
  virtual void SelectAll() {}
  virtual void SetRefreshRate(int FreqHz);
  virtual void SetDisplayFormat(int DisplayFormat);
  virtual void SetFont(int FontID, QFont& Font);
  virtual void SetColor(int ColorID, QColor& Color);
  virtual void SetPreference(int SysVarID, I64 Value);
  virtual void SetWindowTitle(QString Title);
  virtual void ShowContextMenu(QPoint Pos);
  virtual void SetSrcLanguage(ELF_SRC_LANG Lang);
  virtual void SetEnabled(bool Enabled);
  virtual void SetActive(bool Active);
  virtual void ScrollToTop();
  virtual void ScrollToBottom();
  virtual void ScrollToLeft();
  virtual void ScrollToRight();
  virtual void ScrollBy(int dx, int dy);
  virtual void SetName(QString Name);
  virtual void SetFlag(WINDOW_FLAGS Flag, bool Enabled);
  virtual bool TestFlag(WINDOW_FLAGS Flag) { return (_Flags & Flag) != 0; }
  virtual void UnselectAll() {}
  virtual void Update(U64 NewPC, U8 StatusPC);
  virtual int GetRefreshRate() { return 0; }
  virtual U8 GetDisplayFormat() { return (U8)_DisplayFormat; }
  virtual QStringList GetAliasNames();
  virtual QString GetName();
  virtual QString GetDisplayName() { return GetName(); }
  virtual QString GetWindowTitle() { return _WindowTitle; }
  virtual QString GetClearAllPostfix() { return QString(); }
  virtual QString GetSelectedText() { return QString(); }
  virtual QString GetWordUnderCursor() { return QString(); }
  virtual QString GetEmptyWindowText(DEBUG_STATES State);
  virtual QString GetEmptyWindowButtonText(DEBUG_STATES State);
  virtual QPoint GetContextMenuPos(QContextMenuEvent* pEvent);
  CDockWindow* GetDock();
  virtual QString GetStatusText() { return QString(); }
  virtual WINDOW_FLAGS GetFlags() { return (WINDOW_FLAGS)_Flags; }
  virtual bool HasFocus() { return _HasFocus; }
  virtual bool IsMatched(QString Input);
  virtual bool IsContentsModifiable() { return TestFlag(WF_CONTENTS_MODIFIABLE); }
  virtual bool IsEnabled() { return _Enabled; }
  virtual bool IsEmpty() { return false; }
  virtual bool IsOpen() { return IsVisible() || IsObscured(); }
  virtual bool IsVisible();
  virtual bool IsObscured();
  virtual bool IsFloating();
  virtual bool IsActive() { return _Active; }
  virtual bool IsUpdating() { return false; }
  virtual bool IsEscapeKeyOpActive() { return false; }
  virtual bool IsBackgrMemAccRequired() { return false; }
  virtual void ConfigureUser(CUserFile File);
  virtual QList<int> GetUserSettings();
  virtual int GetUserSetting(QString Name);
  virtual QString GetUserSettingName(int Setting);
  virtual QString GetUserSettingValueStr(int Setting);
  virtual int GetUserSettingValue(int Setting, bool GetConfiguredValue);
  virtual int GetUserConfigLineNo(CUserFile File);
  virtual QString GetUserConfigStr(CUserFile File);
  virtual bool IsUserSettingSaveDisabled(int Setting);
  virtual int ParseUserSettingValueStr(int Setting, QString ValueStr);
  virtual void ResetUserConfig();
  virtual bool SetUserSetting(QString Name, QString ValueStr);
  virtual void OnCallFrameEvaluated(int StackPos, U32 Cnt, U64* paValues, U8* paStatus);
  virtual void OnCallStackUnwinded() {}
  virtual void OnSysVarChanged(int VarID, I64 Value);
  virtual void OnPluginLoaded(QString FilePath, PLUGIN_TYPES Type);
  virtual void OnPluginUnloaded(QString FilePath, PLUGIN_TYPES Type);
  virtual void OnPluginReconfigured(QString FilePath, PLUGIN_TYPES Type);
  virtual void OnDebugSnapshotLoaded() {}
  virtual void OnProgramFileOpened(QString FilePath) { _ProgramFilePath = FilePath; }
  virtual void OnProgramFileAboutToDownload(QString FilePath);
  virtual void OnProgramFileDownloaded(QString FilePath);
  virtual void OnProjectFileOpened(QString FileName);
  virtual void OnProjectFileClosed(QString FileName);
  virtual void OnProjectFileAboutToOpen(QString FileName);
  virtual void OnTimeReferencesChanged() { Repaint(); }
  virtual void OnInstCacheUpdated() {}
  virtual void OnRunToSymbolDone(U64 PC);
  virtual void OnStartupComplete(U64 PC);
  virtual bool OnPaint(QWidget* pWidget);
  virtual void OnFocusChanged(QWidget* pOld, QWidget* pNew);
  virtual void OnDragEnter(QDragEnterEvent* pEvent);
  virtual void OnDragLeave(QDragLeaveEvent* pEvent);
  virtual void OnDragMove(QDragMoveEvent* pEvent);
  virtual void OnDragDrop(QDropEvent* pEvent);
  virtual void OnDisplayFormatChanged(int Format);
  virtual void OnSizeChanged(int w, int h);
  virtual void OnFlagChanged(WINDOW_FLAGS Flag, bool Value);
  virtual void OnFocusChanged(bool HasFocus);
  virtual void OnStateChanged(bool Enabled);
  virtual void OnStatusChanged() {}
  virtual void OnGestureEvent(QGestureEvent* pEvent);
  virtual void OnPinchGestureEvent(QPinchGesture* pEvent);
  virtual void OnFloatingStateChanged(bool IsFloating);
  virtual void OnVisibilityChanged(bool Visible);
  virtual void OnActivationChanged(bool Active);
  virtual void OnContextMenuRequested(QPoint Pos);
  virtual void OnGuiInitComplete() {}
  virtual void OnEmptyWindowButtonClicked() {}
  virtual void OnContentChanged();
  virtual void OnActionAddTriggered() {}
  virtual void OnActionClearTriggered();
  virtual void OnActionTriggered();
  virtual void OnActionPerformed();
  virtual void OnActionSetDispFormTriggered();
  virtual void OnActionShowToolbarTriggered();
  virtual void OnActionExportTriggered();
  virtual void OnDeactivateTimerTimeout();
  virtual void OnWindowOpened(CWindow* pWindow);
  virtual void OnWindowClosed(CWindow* pWindow);
  virtual void OnBacktraceSelected(I64 InstIdx);
  virtual void OnBacktraceSelectionChanged(I64 InstIdx);
  virtual void OnTimeSelected(I64 Time);
  virtual void OnSrcLocSelected(CSrcLoc Loc, int Type = 0);
  virtual void OnFuncSelected(ELF_SYM_HANDLE ElfHandle);
  virtual void OnSymbolSelected(U64 SymID);
  virtual void OnInstSelected(U64 Addr);

public:
  // Applies one settings line ("key=value" items separated by ","); the number of items taken.
  int ApplyUserSettingsStr(const QString& Line);

  // A list-valued part of the per-user file: one line per element (a watched expression, an
  // open document), each beginning with Key. The framework writes the lines before the
  // window's settings line and hands the file's lines back; a window names its part and gives
  // and takes the lines. While the session-save flag NoSaveFlag is set, the stored lines that
  // are the window's own are written back instead of the window's.
  struct USER_LIST_PART {
    QString Key;    // key that begins each line; empty: the window has no list part
    U32 NoSaveFlag; // DISABLE_SAVE_* flag under which the stored lines stay
  };
  virtual USER_LIST_PART GetUserListPart() { return {QString(), 0}; }
  // The window's element lines, in order.
  virtual QStringList GetUserListLines() { return QStringList(); }
  // Whether a stored element line belongs to this window (windows of one kind share a key).
  virtual bool IsOwnUserListLine(const QString& Line);
  // Takes the file's element lines (every line beginning with Key, in file order).
  virtual void ConfigureUserList(const QStringList& Lines);
  // The keys of every kind of line the window writes besides its settings line (its list
  // part's key by default). A stored line of such a kind is the window's to write or drop, so
  // the file keeps no old copy of it beside the window's own.
  virtual QStringList GetUserLineKeys();

  // The view's one notice (CViewData::Changed): Mask is VIEW_CHANGES. The default calls the
  // named slots: OnCallFrameEvaluated for frame registers, OnCallStackUnwinded for a complete
  // stack, the halt rule for a task selection, Repaint for a breakpoint change in a window
  // that draws breakpoint marks, OnDeviceWriteAccess for a target write (a window hears of
  // writes only so, not from the device). A window that overrides it calls the base.
  virtual void OnViewChanged(U32 Mask);
  // Whether the window draws breakpoint marks, so that a breakpoint change repaints it.
  virtual bool DrawsBreakpointMarks() { return false; }

  // Schedules a repaint of the window's content view: here the central widget (the window
  // itself when it has none); model-view windows their view's viewport, the console its text.
  virtual void UpdateViewport();
  // Refreshes the empty-window frame from the device state and the window's texts.
  virtual void UpdateEmptyWindowFrame();
  // An empty window gives way to the empty-window frame; one that keeps its own view when
  // empty (an empty editor, say) answers true.
  virtual bool KeepsViewWhenEmpty() const { return false; }
  // Refreshes the state of the window's actions; subclasses extend it and call the base.
  virtual void UpdateActions();

  // Enters Update for the standing stop when the window passed its halt over (hidden or
  // closed then), so that a command reading the window now reads that stop.
  void CatchUpWithStop();

protected:
  // Target writes reach a window through the view's notice (VIEW_TARGET_WRITTEN).
  bool HearsWriteAccess() const override { return false; }
  void mousePressEvent(QMouseEvent* pEvent) override;
  void paintEvent(QPaintEvent* pEvent) override;
  void resizeEvent(QResizeEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

  CTimer* GetDeactivateTimer() const { return _pDeactivateTimer; }
  // Which stop and frame the window's rows show: IsShownFrame is true when they are the
  // view's stop and selected frame; NoteShownFrame records Frame of the view's stop;
  // ForgetShownFrame returns to none shown (serial 0, frame -1).
  bool IsShownFrame() const;
  void NoteShownFrame(int Frame);
  void ForgetShownFrame() { _ShownSerial = 0, _ShownFrame = -1; }
  int GetShownFrame() const { return _ShownFrame; }
  U32 GetShownSerial() const { return _ShownSerial; }
  // The halt rule: activation, superseded PCs (with a debug line when Log), the update policy.
  void HandleHalt(U64 PC, U8 StatusPC, bool Log);

  // The "Window" form: the standard actions and the empty-window frame.
  struct FORM {
    QAction* apDispFormat[5];        // Default, Binary, Decimal, Hexadecimal, Character
    QAction* pClear;                 // actionWinClear
    QAction* pAdd;                   // actionWinAdd
    QAction* pShowToolbar;           // actionWinShowToolbar
    QAction* pExport;                // actionWinExport
    QFrame* pButtonFrame;            // the empty-window frame
    QFrame* pFrameOuter;             // centred box holding label and button
    QFrame* pFrameLabel;             // rounded border around the label
    QLabel* pLabelEmptyWindow;       // why the window is empty (plain text)
    QFrame* pButtonFrameInner;       // row of the button
    QPushButton* pButtonEmptyWindow; // optional action of an empty window
  };
  FORM _Form;                    // the window's standard actions and empty frame
  QToolBar* _pToolBar = nullptr; // the window's own tool bar; a subclass that creates one sets it

private:
  void _BuildForm();
  void _ConnectAll();
  void _ConnectBefore(QAction* pAction);
  void _ConnectAfter(QAction* pAction);
  void _ReleaseFixedSize();
  void _RunCommand(int Id, const QVariant& A1, const QVariant& A2 = QVariant());
  QString _GetUserSettingsLine(const CUserFile& File);
  QStringList _GetUserListPartLines(const CUserFile& File, const USER_LIST_PART& Part);

  bool _Enabled = true;                                                          // IsEnabled()
  bool _Active = false;                                                          // IsActive()
  bool _ExportByUser = false;                                                    // IsExportByUser()
  bool _HasFocus = false;                                                        // HasFocus()
  int _DisplayFormat = DISPLAY_FORMAT_DEFAULT;                                   // format
  int _UpdatePolicy = UPDATE_WHEN_VISIBLE;                                       // halt rule
  int _aConfiguredSetting[USER_SETTING_NUM_CONFIGURED] = {};                     // user file
  QString _WindowTitle;                                                          // title
  QString _ProgramFilePath;                                                      // last opened
  int _Flags = WF_CLEAR_WHEN_HIDDEN | WF_CLEAR_ON_DISCONNECT | WF_CONFIRM_CLEAR; // option bits
  CTimer* _pDeactivateTimer = nullptr; // ends the active state 500 ms after a resume
  U32 _ShownSerial = 0;                // stop serial of the frame the rows show; 0 none
  U32 _HaltSerial = 0;                 // stop serial of the last halt whose Update ran; 0 none
  int _ShownFrame = -1;                // index of that frame; -1 none
};
