// The main window's form, from tables.
#include "app/mainform.h"

#include <QAction>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "gui/framework/CDockWindow.h"
#include "gui/framework/CToolBar.h"
#include "gui/widgets/icons.h"

namespace {

// What an entry row puts into its container.
enum ENTRY_KIND : int {
  ENTRY_MENU,      // the sub-menu sName titled sText (created on its first row)
  ENTRY_ACTION,    // the action sName with the text sText (created on its first row)
  ENTRY_SEPARATOR, // a separator
};

// One entry of the menu bar, a menu or a tool bar, in the order it appears there.
struct ENTRY {
  const char* sIn; // "menubar", a menu's or a tool bar's object name
  ENTRY_KIND Kind;
  const char* sName; // object name of the menu or action
  const char* sText; // menu title or action text
};

#define MENU(In, Name, Text)                                                                       \
  { In, ENTRY_MENU, Name, Text }
#define ACT(In, Name, Text)                                                                        \
  { In, ENTRY_ACTION, Name, Text }
#define SEP(In)                                                                                    \
  { In, ENTRY_SEPARATOR, "", "" }

// clang-format off
const ENTRY _aEntries[] = {
  MENU("menubar", "menuFile", "&File"),
  MENU("menuFile", "menuFileNew", "&New"),
  ACT("menuFileNew", "actionFileNewProject", "&Project"),
  SEP("menuFileNew"),
  ACT("menuFileNew", "actionFileNewProjectWizard", "New Project &Wizard..."),
  ACT("menuFile", "actionFileOpen", "&Open..."),
  MENU("menuFile", "menuOpenFolder", "Open Folder..."),
  ACT("menuOpenFolder", "actionFileOpenProjectFolder", "Project Folder"),
  ACT("menuOpenFolder", "actionFileOpenProgramFolder", "Application Folder"),
  ACT("menuOpenFolder", "actionFileOpenSrcFolder", "Source Folder"),
  ACT("menuOpenFolder", "actionFileOpenTavioFolder", "Tavio Folder"),
  ACT("menuFile", "actionFileOpenProjectInEditor", "Edit Project File"),
  SEP("menuFile"),
  ACT("menuFile", "actionFileSaveProjAs", "Save &Project as..."),
  ACT("menuFile", "actionFileSave", "&Save"),
  ACT("menuFile", "actionFileSaveAs", "&Save As"),
  ACT("menuFile", "actionFileSaveCopyAs", "&Save Copy As"),
  ACT("menuFile", "actionFileSaveAll", "Save &all"),
  SEP("menuFile"),
  MENU("menuFile", "menuFileRecentProjects", "&Recent Projects"),
  MENU("menuFile", "menuFileRecentPrograms", "Re&cent Programs"),
  SEP("menuFile"),
  MENU("menuFile", "menuExport", "&Export"),
  ACT("menuExport", "actionExportCodeProfileDlg", "&Code Profile..."),
  ACT("menuExport", "actionExportDasmDlg", "&Disassembly..."),
  ACT("menuExport", "actionExportTraceDlg", "&Instruction Trace..."),
  ACT("menuExport", "actionExportPowerGraphsDlg", "&Power Graphs..."),
  ACT("menuExport", "actionExportDataGraphsDlg", "&Data Graphs..."),
  SEP("menuFile"),
  ACT("menuFile", "actionFileExit", "E&xit"),
  MENU("menubar", "menuView", "&View"),
  SEP("menuView"),
  ACT("menuView", "actionWindowShowBreakpoints", "&Break && Tracepoints"),
  ACT("menuView", "actionWindowShowCallStack", "Call Stac&k"),
  ACT("menuView", "actionWindowShowDisassembly", "&Disassembly"),
  ACT("menuView", "actionWindowShowGlobalData", "&Global Data"),
  ACT("menuView", "actionWindowShowLocalData", "&Local Data"),
  ACT("menuView", "actionWindowShowMemory", "&Memory"),
  ACT("menuView", "actionWindowShowRegisters", "&Registers"),
  ACT("menuView", "actionWindowShowTerminal", "&Terminal"),
  ACT("menuView", "actionWindowShowWatchedData", "&Watched Data"),
  SEP("menuView"),
  ACT("menuView", "actionWindowShowCodeProfile", "C&ode Profile"),
  ACT("menuView", "actionWindowShowDataGraph", "Data Gra&ph"),
  ACT("menuView", "actionWindowShowInstTrace", "&Instruction Trace"),
  ACT("menuView", "actionWindowShowPowerGraph", "Power Gr&aph"),
  ACT("menuView", "actionWindowShowSmartView", "SmartView"),
  ACT("menuView", "actionWindowShowTimeline", "Timeli&ne"),
  ACT("menuView", "actionWindowShowOS", "&OS"),
  SEP("menuView"),
  ACT("menuView", "actionWindowShowCallGraph", "Call Grap&h"),
  ACT("menuView", "actionWindowShowFindResults", "Find R&esults"),
  ACT("menuView", "actionWindowShowFunctions", "&Functions"),
  ACT("menuView", "actionWindowShowMemoryUsage", "Memory U&sage"),
  ACT("menuView", "actionWindowShowSrcFiles", "So&urce Files"),
  SEP("menuView"),
  ACT("menuView", "actionWindowShowConsole", "&Console"),
  ACT("menuView", "actionWindowShowYelkinCtrlPanel", "&Yelkin Control Panel"),
  SEP("menuView"),
  MENU("menuView", "menuViewToolbars", "Toolbars"),
  ACT("menuViewToolbars", "actionToolbarShowBreakpoints", "&Breakpoints"),
  ACT("menuViewToolbars", "actionToolbarShowDebug", "&Debug"),
  ACT("menuViewToolbars", "actionToolbarShowFile", "&File"),
  ACT("menuViewToolbars", "actionToolbarShowViews", "&View"),
  ACT("menuView", "actionWindowShowFullScreen", "Enter F&ull Screen"),
  MENU("menubar", "menu_Debug", "&Debug"),
  MENU("menu_Debug", "menuConnect", "&Start Debug Session"),
  ACT("menuConnect", "actionDebugDownloadReset", "Download && Reset &Program"),
  ACT("menuConnect", "actionDebugAttach", "Attach to &Running Program"),
  ACT("menuConnect", "actionDebugAttachHalt", "Attach && &Halt Program"),
  ACT("menu_Debug", "actionDebugStop", "S&top Debug Session"),
  ACT("menu_Debug", "actionDebugContinue", "&Continue"),
  ACT("menu_Debug", "actionDebugHalt", "&Halt"),
  MENU("menu_Debug", "menuReset", "&Reset"),
  ACT("menuReset", "actionDebugResetBreakAtSymbol", "Reset && &Break At Symbol"),
  ACT("menuReset", "actionDebugResetHalt", "Reset && &Halt"),
  ACT("menuReset", "actionDebugResetRun", "Reset && &Run"),
  SEP("menu_Debug"),
  ACT("menu_Debug", "actionDebugStepOver", "Step O&ver"),
  ACT("menu_Debug", "actionDebugStepInto", "Step I&nto"),
  ACT("menu_Debug", "actionDebugStepOut", "Step &Out"),
  SEP("menu_Debug"),
  ACT("menu_Debug", "actionDebugLoadSnapshot", "&Load Snapshot..."),
  ACT("menu_Debug", "actionDebugSaveSnapshot", "&Save Snapshot..."),
  MENU("menubar", "menuWindow", "&Window"),
  ACT("toolBarFile", "actionFileNewProject", ""),
  ACT("toolBarFile", "actionFileOpen", ""),
  ACT("toolBarFile", "actionFileSaveAll", ""),
  ACT("toolBarDebug", "actionDebugStop", ""),
  ACT("toolBarDebug", "actionDebugContinue", ""),
  ACT("toolBarDebug", "actionDebugHalt", ""),
  ACT("toolBarDebug", "actionDebugStepOver", ""),
  ACT("toolBarDebug", "actionDebugStepInto", ""),
  ACT("toolBarDebug", "actionDebugStepOut", ""),
};

// The window's own actions that no menu shows yet: their keys work wherever the focus is.
const char* const _asUnlistedActions[] = {
  "actionEditCopy", "actionEditSelectAll",
};
// clang-format on

#undef MENU
#undef ACT
#undef SEP

// The Debug tool bar's split-button panels.
struct PANEL_FORM {
  const char* sPanel;    // panel object name
  const char* sTitle;    // panel window title
  const char* sButton;   // main button
  const char* sMenuBtn;  // menu button
  const char* sIcon;     // main button icon
  const char* sMenuIcon; // menu button icon
  int RightMargin;       // layout's right margin
};
const PANEL_FORM _aPanels[2] = {
    {"ResetPanel", "Reset Panel", "buttonReset", "buttonResetMenu", "reset.png",
     "menu-indicator.png", 2},
    {"ConnectPanel", "Connect Panel", "buttonConnect", "buttonConnectMenu",
     "control-power-green.png", "menu-indicator-green.png", 0},
};

const char _sWindowStyle[] =
    "QStatusBar::item {border: 0px solid black}\n"
    "QTabBar{qproperty-drawBase:0}\n"
    "QTabBar::tab:bottom {padding-top:0px; padding-bottom:3px; padding-left:12px; "
    "padding-right:12px;}\n"
    "QTabBar::tab:top {padding-top:2px; padding-bottom:3px; padding-left:12px; "
    "padding-right:12px;}\n"
    "QToolBar {background-color:palette(window);border-top:1px solid palette(light); "
    "border-bottom:1px solid palette(dark)}\n"
    "QTabWidget::tab-bar{left:0px;}";

const char _sDockStyle[] =
    "QDockWidget::close-button {icon-size: 10px; padding: 0px; min-height: 16px; "
    "subcontrol-position: right;}\n"
    "QDockWidget::float-button {padding: 0px; icon-size: 0px; subcontrol-position: right;}";

QString _Tr(const char* sText) {
  return QCoreApplication::translate("MainWindow", sText);
}

Qt::DockWidgetArea _ToQtArea(MAINFORM_AREA Area) {
  switch (Area) {
  case MAINFORM_LEFT:
    return Qt::LeftDockWidgetArea;
  case MAINFORM_RIGHT:
    return Qt::RightDockWidgetArea;
  case MAINFORM_BOTTOM:
    return Qt::BottomDockWidgetArea;
  }
  return Qt::BottomDockWidgetArea;
}

} // namespace

// clang-format off
const MAINFORM_DOCK MAINFORM_aDocks[] = {
  {"dockWidgetDisassembly", "Disassembly", MAINFORM_RIGHT, "dockWidgetContents5"},
  {"dockWidgetConsole", "Console", MAINFORM_BOTTOM, "dockWidgetContents7"},
  {"dockWidgetGlobals", "Global Data", MAINFORM_RIGHT, "dockWidgetContents6_2"},
  {"dockWidgetWatches", "Watches", MAINFORM_RIGHT, "dockWidgetContents"},
  {"dockWidgetInstrTrace", "Execution Trace", MAINFORM_LEFT, "dockWidgetContents_2"},
  {"dockWidgetBreakpoints", "Breakpoints", MAINFORM_LEFT, "dockWidgetContents_3"},
  {"dockWidgetLocals", "Local Data", MAINFORM_RIGHT, "dockWidgetContents_4"},
  {"dockWidgetFunctions", "Functions", MAINFORM_LEFT, "dockWidgetContents_5"},
  {"dockWidgetCallStack", "Call Stack", MAINFORM_RIGHT, "dockWidgetContents_6"},
  {"dockWidgetFindResults", "Find Results", MAINFORM_RIGHT, "dockWidgetContents_7"},
  {"dockWidgetSrcFiles", "Source Files", MAINFORM_LEFT, "dockWidgetContents_8"},
  {"dockWidgetTerminal", "Terminal", MAINFORM_BOTTOM, "dockWidgetContents_9"},
  {"dockWidgetCallGraph", "Call Graph", MAINFORM_LEFT, "dockWidgetContents_10"},
  {"dockWidgetCodeProfile", "Code Profile", MAINFORM_LEFT, "dockWidgetContents_11"},
  {"dockWidgetDataGraph", "Data Sampling", MAINFORM_BOTTOM, "dockWidgetContents_12"},
  {"dockWidgetTimeline", "Timeline", MAINFORM_BOTTOM, "dockWidgetContents_13"},
  {"dockWidgetPowerGraph", "Power Graph", MAINFORM_BOTTOM, "dockWidgetContents_14"},
  {"dockWidgetMemoryUsage", "Memory Usage", MAINFORM_LEFT, "dockWidgetContents_15"},
  {"dockWidgetOS", "OS", MAINFORM_RIGHT, "dockWidgetContents_16"},
};
// clang-format on
const int MAINFORM_NUM_DOCKS = sizeof(MAINFORM_aDocks) / sizeof(MAINFORM_aDocks[0]);
static_assert(sizeof(MAINFORM_aDocks) / sizeof(MAINFORM_aDocks[0]) == 19, "the form's docks");

void Ui_MainWindow::setupUi(QMainWindow* pMain) {
  if (pMain->objectName().isEmpty()) pMain->setObjectName("MainWindow");
  pMain->resize(1193, 960);
  pMain->setContextMenuPolicy(Qt::NoContextMenu);
  pMain->setWindowIcon(GetIcon("magnifier-32.png"));
  pMain->setStyleSheet(_sWindowStyle);
  pMain->setAnimated(true);
  pMain->setDocumentMode(true);
  pMain->setTabShape(QTabWidget::Triangular);
  pMain->setDockNestingEnabled(true);
  pMain->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks |
                        QMainWindow::AllowTabbedDocks);
  centralwidget = new QWidget(pMain);
  centralwidget->setObjectName("centralwidget");
  gridLayout = new QGridLayout(centralwidget);
  gridLayout->setObjectName("gridLayout");
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  pMain->setCentralWidget(centralwidget);
  menubar = new QMenuBar(pMain);
  menubar->setObjectName("menubar");
  menubar->setGeometry(QRect(0, 0, 1193, 22));
  pMain->setMenuBar(menubar);
  statusbar = new QStatusBar(pMain);
  statusbar->setObjectName("statusbar");
  pMain->setStatusBar(statusbar);
  toolBarFile = _AddToolBar(pMain, "toolBarFile", "File");
  toolBarView = _AddToolBar(pMain, "toolBarView", "View");
  toolBarDebug = _AddToolBar(pMain, "toolBarDebug", "Debug");
  toolBarBreakpoints = _AddToolBar(pMain, "toolBarBreakpoints", "Breakpoints");
  toolBarBreakpoints->setToolTip(_Tr("Clears All Breakpoints"));
  _AddDocks(pMain);
  _AddEntries(pMain);
  for (const char* sName : _asUnlistedActions)
    _GetAction(pMain, sName, "");
  menuFile = Menu("menuFile");
  menu_Debug = Menu("menu_Debug");
  menuReset = Menu("menuReset");
  menuConnect = Menu("menuConnect");
  menuWindow = Menu("menuWindow");
  menuReset->setEnabled(false);
  menuReset->setIcon(GetIcon("arrow-stop-180.png"));
  menuConnect->setIcon(GetIcon("control-power-green.png"));
}

QAction* Ui_MainWindow::_GetAction(QMainWindow* pMain, const char* sName, const char* sText) {
  QAction* pAction = _Actions.value(sName);
  if (pAction != nullptr) return pAction;
  pAction = new QAction(pMain);
  pAction->setObjectName(sName);
  pAction->setText(_Tr(sText));
  _Actions.insert(sName, pAction);
  _aActions.append(pAction);
  return pAction;
}

QMenu* Ui_MainWindow::_GetMenu(QMainWindow* pMain, const char* sName) {
  if (QMenu* pMenu = _Menus.value(sName)) return pMenu;
  (void)pMain;
  return nullptr;
}

QToolBar* Ui_MainWindow::_AddToolBar(QMainWindow* pMain, const char* sName, const char* sTitle) {
  QToolBar* pBar = new CToolBar(pMain);
  pBar->setObjectName(sName);
  pBar->setWindowTitle(_Tr(sTitle));
  pBar->setAllowedAreas(Qt::TopToolBarArea);
  pBar->setIconSize(QSize(16, 16));
  pMain->addToolBar(Qt::TopToolBarArea, pBar);
  return pBar;
}

void Ui_MainWindow::_AddEntries(QMainWindow* pMain) {
  for (const ENTRY& Row : _aEntries) {
    const QString In = Row.sIn;
    QWidget* pIn = In == "menubar" ? static_cast<QWidget*>(menubar)
                                   : static_cast<QWidget*>(_GetMenu(pMain, Row.sIn));
    if (pIn == nullptr) pIn = pMain->findChild<QToolBar*>(In, Qt::FindDirectChildrenOnly);
    if (pIn == nullptr) continue;
    switch (Row.Kind) {
    case ENTRY_MENU: {
      QMenu* pMenu = new QMenu(pIn);
      pMenu->setObjectName(Row.sName);
      pMenu->setTitle(_Tr(Row.sText));
      _Menus.insert(Row.sName, pMenu);
      pIn->addAction(pMenu->menuAction());
      break;
    }
    case ENTRY_ACTION:
      pIn->addAction(_GetAction(pMain, Row.sName, Row.sText));
      break;
    case ENTRY_SEPARATOR:
      if (QMenu* pMenu = qobject_cast<QMenu*>(pIn))
        pMenu->addSeparator();
      else if (QToolBar* pBar = qobject_cast<QToolBar*>(pIn))
        pBar->addSeparator();
      break;
    }
  }
}

void Ui_MainWindow::_AddDocks(QMainWindow* pMain) {
  for (int i = 0; i < MAINFORM_NUM_DOCKS; i++) {
    const MAINFORM_DOCK& Row = MAINFORM_aDocks[i];
    CDockWindow* pDock = new CDockWindow(pMain, Qt::SubWindow);
    pDock->setObjectName(Row.sName);
    pDock->setStyleSheet(_sDockStyle);
    pDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea |
                           Qt::BottomDockWidgetArea);
    QWidget* pContents = new QWidget();
    pContents->setObjectName(Row.sWidget);
    pDock->setWidget(pContents);
    pDock->setWindowTitle(_Tr(Row.sTitle));
    pMain->addDockWidget(_ToQtArea(Row.Area), pDock);
    _Docks.insert(Row.sName, pDock);
  }
}

void Ui_SplitPanel::setupUi(QWidget* pPanel, bool IsConnect) {
  const PANEL_FORM& Form = _aPanels[IsConnect ? 1 : 0];
  if (pPanel->objectName().isEmpty()) pPanel->setObjectName(Form.sPanel);
  pPanel->resize(98, 22);
  pPanel->setMaximumSize(98, 22);
  QSizePolicy Policy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  Policy.setHeightForWidth(pPanel->sizePolicy().hasHeightForWidth());
  pPanel->setSizePolicy(Policy);
  if (IsConnect) pPanel->setWindowIcon(GetIcon(Form.sIcon));
  pPanel->setWindowTitle(QCoreApplication::translate(Form.sPanel, Form.sTitle));
  horizontalLayout = new QHBoxLayout(pPanel);
  horizontalLayout->setObjectName("horizontalLayout");
  horizontalLayout->setSpacing(0);
  horizontalLayout->setContentsMargins(2, 0, Form.RightMargin, 0);
  pButton = new QToolButton(pPanel);
  pButton->setObjectName(Form.sButton);
  if (IsConnect) pButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  pButton->setMaximumSize(20, 22);
  pButton->setFocusPolicy(Qt::NoFocus);
  pButton->setIcon(GetIcon(Form.sIcon));
  pButton->setIconSize(QSize(16, 16));
  pButton->setAutoRaise(true);
  pButtonMenu = new QToolButton(pPanel);
  pButtonMenu->setObjectName(Form.sMenuBtn);
  pButtonMenu->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  pButtonMenu->setMaximumSize(18, 22);
  pButtonMenu->setFocusPolicy(Qt::NoFocus);
  pButtonMenu->setStyleSheet("QToolButton::menu-indicator{image: none;}");
  pButtonMenu->setIcon(GetIcon(Form.sMenuIcon));
  pButtonMenu->setIconSize(QSize(13, 13));
  pButtonMenu->setPopupMode(QToolButton::InstantPopup);
  pButtonMenu->setAutoRaise(true);
  horizontalLayout->addWidget(pButton);
  horizontalLayout->addWidget(pButtonMenu);
}
