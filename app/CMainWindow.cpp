// The main window: construction, the start-up steps of the core and the GUI, the window-shown
// handler and the close.
#include "app/CMainWindow.h"
#include "app/snapshothost.h"
#include "app/CMainWindow_session_priv.h"
#include "app/scriptbusy.h"
#include "plugins/CJavaScript.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLocale>
#include <QMenu>
#include <QMetaType>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/itrace.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceEventWorker.h"
#include "device/corehost.h"
#include "device/devsession.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/viewdata.h"
#include "project/CProject.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/syntax.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/widgets/icons.h"
#include "script/action.h"
#include "script/projscript.h"
#include "script/action_table.h"

namespace {

CMainWindow* _pInstance = nullptr; // published once the constructor has returned

// The form's actions that the main window does not take: Copy and Select All reach the
// focused widget, the others run only from their menus, panels and the command line.
// clang-format off
const char* const _asNotAdded[] = {
  "actionEditCopy", "actionEditSelectAll",
  "actionBreakClearAllOnData", "actionBreakClearOnData", "actionBreakClearOnSymbol",
  "actionBreakDisableAll", "actionBreakDisableOnData", "actionBreakDisableOnSymbol",
  "actionBreakEnableAll", "actionBreakEnableOnData", "actionBreakEnableOnSymbol",
  "actionBreakSetOnData", "actionBreakSetOnSymbol", "actionDebugAttach", "actionDebugAttachHalt",
  "actionDebugDownloadReset", "actionDebugExecAddCommandOnOpen", "actionDebugResetBreakAtSymbol",
  "actionDebugResetHalt", "actionDebugResetRun", "actionElfGetFileClass", "actionExecConnect",
  "actionExecDownload", "actionExecReset", "actionExportCodeProfileDlg", "actionExportDasmDlg",
  "actionExportDataGraphsDlg", "actionExportPowerGraphsDlg", "actionExportTraceDlg",
  "actionFileOpenTavioFolder", "actionFileOpenProgramFolder", "actionFileOpenProjectFolder",
  "actionFileOpenSrcFolder", "actionProjSetSWO", "actionSetFlashLoader", "actionSetYelkinLogFile",
  "actionSetYelkinScript", "actionWindowNewMemoryWindow", "actionWindowNewRegistersWindow",
  "actionWindowNewSmartViewWindow", "actionWindowNewWatchWindow",
};
// clang-format on
static_assert(sizeof(_asNotAdded) / sizeof(_asNotAdded[0]) == 41, "Copy, Select All and 39");

// A timer of the main window.
struct TIMER_ROW {
  CTimer* CMainWindow::*pTimer;
  int IntervalMs;
  bool SingleShot;
  void (CMainWindow::*pfSlot)();
};

// The style draws a dock separator of its own when its extent is more than a pixel.
bool _IsDockSeparatorVisible(const QWidget* pDock) {
  return pDock->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, pDock) > 1;
}

} // namespace

class CMainWindowTimers {
public:
  static const TIMER_ROW aRows[6];
};
// In the order of creation.
const TIMER_ROW CMainWindowTimers::aRows[6] = {
    {&CMainWindow::m_OnlineUpdateTimer, 200, false,
     &CMainWindow::OnOnlinePeriodicUpdateTimerTimeout},
    {&CMainWindow::m_StateRestoreTimer, 100, true, &CMainWindow::OnWindowStateRestoreTimeout},
    {&CMainWindow::m_StateSaveTimer, 300, true, &CMainWindow::OnWindowStateSaveTimeout},
    {&CMainWindow::m_TabBarUpdateTimer, 200, true, &CMainWindow::OnTabBarUpdateTimerTimeout},
    {&CMainWindow::m_WindowShownTimer, 10, true, &CMainWindow::OnWindowShown},
    {&CMainWindow::m_TargetHaltedTimer, 100, true, &CMainWindow::OnTargetHaltedAndTOElapsed},
};

CMainWindow* CMainWindow::GetInstance(QWidget* pParent) {
  if (_pInstance == nullptr) _pInstance = new CMainWindow(pParent, {});
  return _pInstance;
}

CMainWindow* CMainWindow::GetIfCreated() {
  return _pInstance;
}

CMainWindow::CMainWindow(QWidget* pParent, Qt::WindowFlags Flags)
    : CWindow(pParent, "MainWindow", Flags) {
  m_DeviceEventWorker = new CDeviceEventWorker(this);
  DEVSESSION_SetMainListener(this);
  DEVSESSION_SetPCRegIndexFunc(&CMainWindow::GetPCProbeRegIndex);
  qInstallMessageHandler(&_LogQtMessage);
  _RegisterMetaTypes();
  AppSettings::Load();
  _InitCore();
  _InitGui();
  _ConnectSignals();
  _RegisterRecentBodies();
  _RegisterWindowModeBody();
  _LoadAppData();
  _RestorePerspective();
  OnSysVarResetModeChanged(1);
  OnSysVarConnectModeChanged(0);
  UpdateWindowTitle();
  OnTabBarUpdateTimerTimeout();
  UpdateActions();
  qApp->installEventFilter(this);
  LOG_FileOnly("Main window created");
}

CMainWindow::~CMainWindow() {
  qApp->removeEventFilter(this);
  // Focused children lose their focus while the base class destroys them: no focus tracking
  // then.
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);
  // The device thread goes first, so that nothing it posts while it ends reaches the worker;
  // then the worker's published address is cleared with it.
  CDevice::DestroyInstance();
  delete m_DeviceEventWorker;
  m_DeviceEventWorker = nullptr;
  if (DEVSESSION_GetMainListener() == this) DEVSESSION_SetMainListener(nullptr);
  DEVSESSION_SetPCRegIndexFunc(nullptr);
  CFileFinder::SetSrcRecordPathFunc(nullptr);
  SYNTAX_SetRegisterLocationFunc(nullptr);
  if (_pInstance == this) _pInstance = nullptr;
}

void CMainWindow::_RegisterMetaTypes() {
  qRegisterMetaType<QStringList>("QStringList&");
  qRegisterMetaType<QList<U32>>("QList<U32>");
  qRegisterMetaType<QList<I64>>("QList<I64>");
  qRegisterMetaType<QList<QString>>("QList<QString>");
  qRegisterMetaType<U32>("U32");
  qRegisterMetaType<I32>("I32");
  qRegisterMetaType<I64>("I64");
  qRegisterMetaType<U64>("U64");
  qRegisterMetaType<U8>("U8");
  qRegisterMetaType<ELF_SYM_HANDLE>("ELF_SYM_HANDLE");
  qRegisterMetaType<CSrcLoc>("CSrcLoc");
  qRegisterMetaType<PLUGIN_TYPES>("PLUGIN_TYPES");
}

void CMainWindow::_InitCore() {
  InstallSnapshotHost();
  // The device binds its three configuration variables when the system variables reset.
  CDevice::InstallSysVarBinder();
  SYSVAR_Reset();
  SYSVAR_LoadPreferences();
  ResetAppearance();
  LoadAppearancePreferences();
  // The hook table and the hook test the session routines ask.
  PROJSCRIPT_Init();
  // A long-running script function keeps the window painting and stops on Escape.
  PROJSCRIPT_SetBusyFunc(&SCRIPTBUSY_Poll);
  JS_SetBusyFunc(&SCRIPTBUSY_Poll);
  // The core asks the project for its folder and its program file.
  APP_SetProjectDirFunc([] { return CProject::GetInstance()->GetFileDir(); });
  APP_SetProgramFileFunc([] { return CProject::GetInstance()->GetProgramFile(); });
  ITRACE_Init((U64)SYSVAR_GetInt(VAR_TRACE_MAX_INST_CNT), (U64)SYSVAR_GetInt(VAR_TRACE_CORE_CLOCK));
}

void CMainWindow::_InitGui() {
  m_Ui.setupUi(this);
  setFocusPolicy(Qt::TabFocus);
  setWindowIcon(GetIcon("magnifier-32.png"));
  QCoreApplication::setOrganizationName("Korvan");
  QCoreApplication::setApplicationName(APP_GetTitle(0));
  _CreateResetPanel();
  _CreateConnectPanel();
  _CreateStatusBar();
  QLocale::setDefault(QLocale(QLocale::English, QLocale::AnyTerritory));
  setLocale(QLocale(QLocale::English, QLocale::AnyTerritory));
  // The window's own display-format and clear keys (Alt+1..5, Alt+Del) belong to the debug
  // window that has the focus; on the main window they act only on the main window itself.
  for (QAction* pAction : actions())
    pAction->setShortcutContext(Qt::WidgetShortcut);
  ACTION_InitTable();
  ACTION_LinkWidgetActions(this);
  _AddActionsToWindow();
  _InitMenus();
  // The session's view of the stop hears of each stop before any window.
  CViewData::CreateInstance(this);
  _CreateDebugWindows();
  _InitToolBars();
  _CreateTimers();
}

void CMainWindow::_CreateResetPanel() {
  QWidget* pPanel = new QWidget(m_Ui.toolBarDebug);
  pPanel->setMaximumHeight(20);
  m_ResetPanel.setupUi(pPanel, false);
  m_ResetPanel.pButtonMenu->setMenu(m_Ui.menuReset);
  m_Ui.toolBarDebug->insertWidget(m_Ui.Action("actionDebugStepOver"), pPanel);
  m_Ui.menuReset->menuAction()->setObjectName("actionDebugReset");
  m_Ui.menuReset->menuAction()->setStatusTip("Resets the Program");
}

void CMainWindow::_CreateConnectPanel() {
  QWidget* pPanel = new QWidget(m_Ui.toolBarDebug);
  pPanel->setMaximumHeight(20);
  m_ConnectPanel.setupUi(pPanel, true);
  m_ConnectPanel.pButtonMenu->setMenu(m_Ui.menuConnect);
  m_Ui.toolBarDebug->insertWidget(m_Ui.Action("actionDebugStop"), pPanel);
  m_Ui.menuConnect->menuAction()->setObjectName("actionDebugStart");
  m_Ui.menuConnect->menuAction()->setStatusTip("Start Debug Session");
}

void CMainWindow::_CreateStatusBar() {
  m_StatusBar = CStatusBar::GetInstance(this);
  setStatusBar(m_StatusBar); // deletes the form's status bar
  m_Ui.statusbar = m_StatusBar;
  m_StatusBar->setSizeGripEnabled(false);
}

void CMainWindow::_AddActionsToWindow() {
  addActions(m_Ui.menuConnect->actions());
  addActions(m_Ui.menuReset->actions());
  for (QAction* pAction : m_Ui.GetActions()) {
    bool Add = true;
    for (const char* sName : _asNotAdded)
      Add = Add && pAction->objectName() != sName;
    if (Add)
      addAction(pAction);
    else
      removeAction(pAction);
  }
}

void CMainWindow::_InitMenus() {
  QAction* pSysVars = m_Ui.Action("actionToolsSysVars");
  if (pSysVars != nullptr) {
    const bool Dark = palette().color(QPalette::Text).lightness() >= 100;
    pSysVars->setIcon(GetIcon(Dark ? "edit-mathematics-white.png" : "edit-mathematics.png"));
  }
  _ConnectWindowMenu();
  _ConnectFocusTracking();
}

void CMainWindow::_CreateTimers() {
  for (const TIMER_ROW& Row : CMainWindowTimers::aRows) {
    CTimer* pTimer = new CTimer(this);
    pTimer->setInterval(Row.IntervalMs);
    pTimer->setSingleShot(Row.SingleShot);
    connect(pTimer, &QTimer::timeout, this, Row.pfSlot);
    this->*Row.pTimer = pTimer;
  }
}

void CMainWindow::OnWindowShown() {
  LOG_Info(APP_GetTitle(APP_TITLE_VERSION));
  RestoreWindowState(m_RestoreFullScreen, m_RestoreMaximized, true);
  EnsureFullyVisible();
  _RestoreTableHeaderStates();
  _SetSeparatorStyle();
  _LogProbeLibraryPath();
  LOG_FileOnly(LogDesktopScreenInfo().trimmed());
  _ConnectAllWindows();
  ACTION_ReportUnlinkedActions();
}

// The main button shows the chosen mode's entry: its icon and tips, the tool tip followed by
// the key of the panel's command.
static void _ShowMode(QToolButton* pButton, const Ui_MainWindow& Ui, const MAINWIN_MODE_ROW* paRows,
                      int Mode, const QAction* pCommand) {
  for (int i = 0; i < MAINWIN_NUM_MODES; i++) {
    const QAction* pEntry = Ui.Action(paRows[i].sAction);
    if (paRows[i].Mode != Mode || pEntry == nullptr) continue;
    const QString Key = ACTION_GetShortcut(ACTION_GetId(const_cast<QAction*>(pCommand)));
    pButton->setIcon(pEntry->icon());
    pButton->setToolTip(Key.isEmpty() ? pEntry->toolTip() : pEntry->toolTip() + " (" + Key + ")");
    pButton->setStatusTip(pEntry->statusTip());
  }
}

void CMainWindow::_ShowSplitMode(bool Connect, int Mode) {
  if (Connect)
    _ShowMode(m_ConnectPanel.pButton, m_Ui, MAINWIN_aConnectModes, Mode,
              m_Ui.menuConnect->menuAction());
  else
    _ShowMode(m_ResetPanel.pButton, m_Ui, MAINWIN_aResetModes, Mode, m_Ui.menuReset->menuAction());
}

void CMainWindow::_SetSeparatorStyle() {
  CDockWindow* pConsole = m_Ui.Dock("dockWidgetConsole");
  if (pConsole == nullptr || _IsDockSeparatorVisible(pConsole)) return;
  const QString Colour = palette().color(QPalette::Dark).lighter(115).name();
  setStyleSheet(styleSheet() + "\nQMainWindow::separator:vertical {background: " + Colour +
                "; width: 1px; height: 1px;}");
}

void CMainWindow::_LogProbeLibraryPath() {
  if (m_ConsoleWindow == nullptr) return;
  const CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return;
  LOG_Info(QString("Yelkin software found at: ") + QString::fromUtf8(pDevice->GetLibPath()));
}

void CMainWindow::SetSrcLanguage(ELF_SRC_LANG Lang) {
  for (CWindow* pWindow : m_Windows) {
    if (pWindow != nullptr && pWindow != this) pWindow->SetSrcLanguage(Lang);
  }
}
