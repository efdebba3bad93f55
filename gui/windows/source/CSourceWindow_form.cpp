// The source window's form: the tab row, the header bar, the side bar, the editor and the
// scroll bars in one grid, and the window's actions as one table.
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "core/sysvar.h"
#include "gui/framework/actionrow.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// One action of the form: how it is made, what it runs and, for a view toggle, the preference
// it edits. Linking to the command table gives the shortcuts and tips that count.
struct SRCWIN_ACTION_ROW {
  FORM_ACTION_ROW Row;             // how it is made
  // The slot takes no arguments, so a view toggle's slot is not handed the new checked state and
  // has to get it in another way.
  void (CSourceWindow::*pfSlot)(); // what it runs
  // _InitActions tests this with >= 0, so 0 counts as a preference id and only a negative value
  // means none.
  I32 Pref;                        // the preference a view toggle edits; -1 none
  bool Off;                        // made disabled: the action pass turns it on where it acts
};

// The arguments come in another order than the members they fill: the shortcut is passed second
// but lands after the text and three null members. The initializer is positional, so a member
// added to or moved in FORM_ACTION_ROW has to be followed here. The macro is undefined again right
// after the table.
#define SRCWIN_ROW(Name, Shortcut, Text, Icon, Checkable, NoMenuIcon)                              \
  { Name, Text, nullptr, nullptr, nullptr, Shortcut, Icon, Checkable, NoMenuIcon, false }

// The close button shows its dimmed picture at rest and the full one under the mouse. The scroller
// width of 0 leaves the scroll buttons no room, although _InitTabWidget turns them on; having them
// on still lets the bar become narrower than the sum of its tabs. The qproperty- entry sets the
// bar's drawBase property through the style sheet.
const char* const TAB_WIDGET_STYLE =
    "QTabBar::close-button {image: url(:/Resources/Icons/cross-disabled.png);padding-top:2px;} \n"
    "QTabBar::close-button:hover {image: url(:/Resources/Icons/cross.png);padding-top:2px;}\n"
    "QTabBar::tab{margin-left:-4px; left:4px; right:4px}\n"
    "QTabBar::tab {padding-top:2px; padding-bottom:3px; padding-left:12px; padding-right:12px}\n"
    "QTabBar::tab:selected{font-weight:bold}\n"
    "QTabBar::tab:selected{color:white}\n"
    "QTabBar::tab:selected{background:white}\n"
    "QTabBar::scroller {width: 0px}\n"
    "QTabWidget::tab-bar{left:0px}\n"
    "QTabBar{qproperty-drawBase:0}\n\n\n";

// The parent owns the line, so callers never delete it. The object name is what style sheets and
// child lookups can address it by.
QFrame* _MakeLine(QWidget* pParent, const char* sName) {
  auto* pLine = new QFrame(pParent);
  pLine->setObjectName(QLatin1String(sName));
  pLine->setFrameShape(QFrame::HLine);
  pLine->setFrameShadow(QFrame::Sunken);
  return pLine;
}

// Used for both header bar boxes. With TabFocus the box is reached with the Tab key, while a mouse
// click on it does not give it the keyboard focus.
QComboBox* _MakeCombo(QWidget* pParent, const char* sName) {
  auto* pCombo = new QComboBox(pParent);
  pCombo->setObjectName(QLatin1String(sName));
  pCombo->setFrame(false);
  pCombo->setFocusPolicy(Qt::TabFocus);
  // A disabled box keeps its normal background.
  QPalette Palette = pCombo->palette();
  // The palette here is a copy, so the change counts only once it is set on the box again below.
  Palette.setColor(QPalette::Disabled, QPalette::Base,
                   Palette.color(QPalette::Active, QPalette::Base));
  pCombo->setPalette(Palette);
  return pCombo;
}

} // namespace

// The grid: tab row, line, header bar, then side bar, editor and vertical scroll bar, then the
// horizontal scroll bar under the side bar and the editor.
void CSourceWindow::_InitForm() {
  // The order below follows the parents: the central widget comes first because the grid, the tab
  // frame, the header bar, the side bar, the editor and the scroll bars are all made in it. The
  // two helper calls create members that the layouts then use, so neither may move behind the
  // addWidget calls that need its result.
  m_pCentralWidget = new QWidget(this);
  m_pCentralWidget->setObjectName(QStringLiteral("centralwidget"));
  m_pCentralWidget->setAutoFillBackground(true);
  m_pGridLayout = new QGridLayout(m_pCentralWidget);
  m_pGridLayout->setObjectName(QStringLiteral("gridLayout_2"));
  m_pGridLayout->setSpacing(0);
  m_pGridLayout->setContentsMargins(0, 0, 0, 0);
  m_pFrameTabBar = new QFrame(m_pCentralWidget);
  m_pFrameTabBar->setObjectName(QStringLiteral("frameTabBar"));
  m_pFrameTabBar->setFrameShape(QFrame::NoFrame);
  auto* pRow = new QHBoxLayout(m_pFrameTabBar);
  pRow->setObjectName(QStringLiteral("horizontalLayout_2"));
  pRow->setSpacing(0);
  pRow->setContentsMargins(0, 0, 0, 0);
  m_pSpacerWidget = new QWidget(m_pFrameTabBar);
  m_pSpacerWidget->setObjectName(QStringLiteral("spacerWidget"));
  // Takes no room at first; the tabs start at the left edge until the fixed width is changed.
  m_pSpacerWidget->setFixedWidth(0);
  // Makes m_pTabWidget inside m_pFrameTabBar, so it has to run after the frame exists and before
  // the row takes the tab widget in.
  _InitTabWidget();
  m_pTabBarDropDownButton = new QToolButton(m_pFrameTabBar);
  m_pTabBarDropDownButton->setObjectName(QStringLiteral("tabBarDropDownButton"));
  m_pTabBarDropDownButton->setMaximumSize(17, 10);
  pRow->addWidget(m_pSpacerWidget);
  // The stretch of 1 gives the tabs all the spare width, which keeps the drop-down button at the
  // right end.
  pRow->addWidget(m_pTabWidget, 1);
  pRow->addWidget(m_pTabBarDropDownButton);
  // A sunken line draws in the palette's dark and light shades, whatever its text colour.
  m_pLineHeaderBarTop = _MakeLine(m_pCentralWidget, "lineHeaderBarTop");
  // Sets m_pHeaderBar, which goes into grid row 2 below. The bar is hidden from the start, and a
  // hidden widget takes no height in the grid.
  _InitHeaderBarWidgets();
  m_pSideBar = new CSideBar(m_pCentralWidget);
  m_pSideBar->setObjectName(QStringLiteral("sideBar"));
  m_pSideBar->setMinimumWidth(20);
  m_pTextEditor = new CSourceEditor(m_pCentralWidget);
  m_pTextEditor->setObjectName(QStringLiteral("textEditor"));
  // The policy reaches the editor's canvas, its focus proxy: a click into the text must take
  // the keyboard focus (the step keys and F9 follow it).
  m_pTextEditor->setFocusPolicy(Qt::StrongFocus);
  m_pTextEditor->setAutoFillBackground(true);
  m_pTextEditor->setFrameShape(QFrame::NoFrame);
  // The scroll bars are widgets of the window, placed in the grid beside the editor. The
  // observation points read and restore their values directly, so these members must exist before
  // a point is added or shown.
  m_pVerticalScrollBar = new QScrollBar(Qt::Vertical, m_pCentralWidget);
  m_pVerticalScrollBar->setObjectName(QStringLiteral("verticalScrollBar"));
  m_pHorizontalScrollBar = new QScrollBar(Qt::Horizontal, m_pCentralWidget);
  m_pHorizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
  // The numbers are row, column, row span and column span. The grid has three columns (side bar,
  // editor, vertical scroll bar), so a span of 3 covers the full width.
  m_pGridLayout->addWidget(m_pFrameTabBar, 0, 0, 1, 3);
  m_pGridLayout->addWidget(m_pLineHeaderBarTop, 1, 0, 1, 3);
  m_pGridLayout->addWidget(m_pHeaderBar, 2, 0, 1, 3);
  // Row 3 is the missing-file bar's, below the header bar, so that both can be used.
  m_pGridLayout->addWidget(m_pSideBar, 4, 0);
  m_pGridLayout->addWidget(m_pTextEditor, 4, 1);
  m_pGridLayout->addWidget(m_pVerticalScrollBar, 4, 2);
  // A span of 2 ends at the editor's right edge and leaves the corner under the vertical scroll
  // bar empty.
  m_pGridLayout->addWidget(m_pHorizontalScrollBar, 5, 0, 1, 2);
  setCentralWidget(m_pCentralWidget);
  setWindowTitle(QStringLiteral("SourceWindow"));
  // Comes last because the slots it connects, such as the find steps, use the editor without a
  // null check.
  _InitActions();
}

// The form's two placeholder tabs are never made: the bar starts empty.
void CSourceWindow::_InitTabWidget() {
  m_pTabWidget = new QTabWidget(m_pFrameTabBar);
  m_pTabWidget->setObjectName(QStringLiteral("tabWidget"));
  m_pTabWidget->setTabPosition(QTabWidget::North);
  m_pTabWidget->setTabShape(QTabWidget::Triangular);
  m_pTabWidget->setIconSize(QSize(8, 8));
  m_pTabWidget->setUsesScrollButtons(true);
  m_pTabWidget->setDocumentMode(true);
  // Qt only emits tabCloseRequested for a click on the close button and leaves the tab in place;
  // removing it is up to the connected slot.
  m_pTabWidget->setTabsClosable(true);
  // Dragging a tab changes the indices of the tabs it passes, so an index kept elsewhere is stale
  // after a move. The tabMoved connection below reports the old and the new position.
  m_pTabWidget->setMovable(true);
  // Set before the focus proxy on purpose of order: Qt passes a focus policy on to an existing
  // proxy, so with the two calls swapped the window itself would get TabFocus.
  m_pTabWidget->setFocusPolicy(Qt::TabFocus);
  m_pTabWidget->setFocusProxy(this);
  m_pTabWidget->setStyleSheet(QLatin1String(TAB_WIDGET_STYLE));
  // As high as its bar: the pages are empty, the editor shows the document.
  m_pTabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Without this policy the tab bar would not emit customContextMenuRequested, and the menu slot
  // connected below would not run.
  m_pTabWidget->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
  // Emitted for changes made by the program too, not just for clicks: adding the first tab to the
  // empty bar gives index 0, and removing the last one gives -1. The slot must cope with both.
  connect(m_pTabWidget, &QTabWidget::currentChanged, this, &CSourceWindow::OnTabIndexChanged);
  connect(m_pTabWidget, &QTabWidget::tabCloseRequested, this, &CSourceWindow::OnTabCloseRequested);
  // Connected to the inner tab bar because QTabWidget has no such signal of its own.
  connect(m_pTabWidget->tabBar(), &QTabBar::tabMoved, this, &CSourceWindow::OnTabMoved);
  connect(m_pTabWidget->tabBar(), &QWidget::customContextMenuRequested, this,
          &CSourceWindow::OnTabBarContextMenuRequested);
}

// Needs m_pCentralWidget and leaves the bar hidden with two empty boxes; filling them and showing
// the bar happen elsewhere.
void CSourceWindow::_InitHeaderBarWidgets() {
  m_pHeaderBar = new QFrame(m_pCentralWidget);
  m_pHeaderBar->setObjectName(QStringLiteral("frameHeaderBar"));
  m_pHeaderBar->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* pGrid = new QGridLayout(m_pHeaderBar);
  pGrid->setObjectName(QStringLiteral("gridLayout"));
  pGrid->setSpacing(0);
  pGrid->setContentsMargins(0, 0, 0, 0);
  m_pComboBoxScope = _MakeCombo(m_pHeaderBar, "comboBoxScope");
  m_pComboBoxSymbols = _MakeCombo(m_pHeaderBar, "comboBoxSymbols");
  m_pHeaderBarLine = _MakeLine(m_pHeaderBar, "line");
  // Grid rows 0 and 1 stay unused; empty rows take no height and the spacing is 0, so the boxes
  // still sit at the top edge.
  pGrid->addWidget(m_pComboBoxScope, 2, 0);
  pGrid->addWidget(m_pComboBoxSymbols, 2, 1);
  pGrid->addWidget(m_pHeaderBarLine, 3, 0, 1, 2);
  // An explicit hide, so that showing the window does not show the bar along with its other
  // children.
  m_pHeaderBar->hide();
  // The activated signal comes only from a choice by the user, also when the same entry is chosen
  // again. Filling a box or setting its index from code therefore does not run these slots.
  // QOverload picks the int form where Qt also has one with a text.
  connect(m_pComboBoxScope, QOverload<int>::of(&QComboBox::activated), this,
          &CSourceWindow::OnComboBoxScopeIndexChanged);
  connect(m_pComboBoxSymbols, QOverload<int>::of(&QComboBox::activated), this,
          &CSourceWindow::OnComboBoxSymbolsIndexChanged);
  connect(m_pHeaderBar, &QWidget::customContextMenuRequested, this,
          &CSourceWindow::OnHeaderBarContextMenuRequested);
}

// The actions live in a holder of their own, so that linking them to the command table does
// not link the editor's actions too. Each command is echoed through ConnectAction.
void CSourceWindow::_InitActions() {
  // clang-format off
  static const SRCWIN_ACTION_ROW _aActionRow[SRCWIN_NUM_ACTIONS] = {
    {SRCWIN_ROW("actionSrcShowPC", "Ctrl+P", "Go To &PC", "arrow-pc.png", false, false),
     &CSourceWindow::OnActionShowPCTriggered, -1, false},
    {SRCWIN_ROW("actionSrcBreakOnChange", nullptr, "Break on &Change",
                "watchpoint-16.png", false, false),
     &CSourceWindow::OnActionBreakOnChangeTriggered, -1, false},
    {SRCWIN_ROW("actionSrcOpenIncludeFile", "Ctrl+Shift+G", "Open Incl&ude File",
                "document-attribute-h.png", false, false),
     &CSourceWindow::OnActionOpenIncludeFileTriggered, -1, false},
    {SRCWIN_ROW("actionSrcShowLine", "Ctrl+L", "Go To &Line...", nullptr, false, false),
     &CSourceWindow::OnActionGotoLineTriggered, -1, false},
    {SRCWIN_ROW("actionSrcFindNext", "F3", "Find Ne&xt",
                "document-search-result.png", false, false),
     &CSourceWindow::OnActionFindNextTriggered, -1, false},
    {SRCWIN_ROW("actionSrcFindNextUnderCursor", "Ctrl+F3", "Find Ne&xt",
                "document-search-result.png", false, false),
     &CSourceWindow::OnActionFindNextUnderCursorTriggered, -1, false},
    {SRCWIN_ROW("actionSrcFindPrev", "Shift+F3", "Find Pre&vious",
                "document-search-result.png", false, false),
     &CSourceWindow::OnActionFindPrevTriggered, -1, false},
    {SRCWIN_ROW("actionSrcShowNextDocument", "Ctrl+Tab", "Show Ne&xt Document",
                "document-search-result.png", false, false),
     &CSourceWindow::OnActionShowNextDocumentTriggered, -1, false},
    {SRCWIN_ROW("actionSrcShowPrevDocument", "Ctrl+Shift+Tab", "Show &Previous Document",
                "document-search-result.png", false, false),
     &CSourceWindow::OnActionShowPrevDocumentTriggered, -1, false},
    {SRCWIN_ROW("actionSrcSetNextStmnt", "Shift+F10", "Set Ne&xt Statement",
                "set-next-statement.png", false, false),
     &CSourceWindow::OnActionSetNextStmntTriggered, -1, true},
    {SRCWIN_ROW("actionSrcSetNextPC", nullptr, "Set Ne&xt PC",
                "set-next-statement.png", false, false),
     &CSourceWindow::OnActionSetNextPCTriggered, -1, true},
    {SRCWIN_ROW("actionSrcRunToCursor", "Ctrl+F10", "&Run To Cursor",
                "arrow-cursor.png", false, false),
     &CSourceWindow::OnActionRunToCursorTriggered, -1, true},
    {SRCWIN_ROW("actionSrcExpandLine", "Ctrl++", "E&xpand Line", nullptr, false, false),
     &CSourceWindow::OnActionExpandLineTriggered, -1, true},
    {SRCWIN_ROW("actionSrcCollapseLine", "Ctrl+-", "C&ollapse Line", nullptr, false, false),
     &CSourceWindow::OnActionCollapseLineTriggered, -1, true},
    {SRCWIN_ROW("actionSrcExpandAllLines", "Alt++", "E&xpand All",
                "toggle-small-expand-all.png", false, false),
     &CSourceWindow::OnActionExpandAllLinesTriggered, -1, true},
    {SRCWIN_ROW("actionSrcCollapseAllLines", "Alt+-", "C&ollapse All",
                "toggle-small-all.png", false, false),
     &CSourceWindow::OnActionCollapseAllLinesTriggered, -1, true},
    {SRCWIN_ROW("actionSrcShowPrevObsvPoint", "Alt+Left", "Previous O&bservation Point",
                nullptr, false, false),
     &CSourceWindow::OnActionShowPrevObsvPointTriggered, -1, true},
    {SRCWIN_ROW("actionSrcShowNextObsvPoint", "Alt+Right", "Next O&bservation Point",
                nullptr, false, false),
     &CSourceWindow::OnActionShowNextObsvPointTriggered, -1, true},
    {SRCWIN_ROW("actionSrcShowCodeProfile", "Ctrl+E", "&Execution Counters", nullptr, true, false),
     &CSourceWindow::OnActionShowCodeProfileTriggered, PREF_SHOW_EXEC_COUNTERS_SRC, true},
    {SRCWIN_ROW("actionSrcShowInstEncodings", nullptr, "&Instruction Encodings",
                nullptr, true, false),
     &CSourceWindow::OnActionShowInstEncodingsTriggered, PREF_SHOW_ENCODINGS_SRC, true},
    {SRCWIN_ROW("actionSrcLockHeaderBar", nullptr, "Loc&k Header Bar", nullptr, true, false),
     &CSourceWindow::OnActionLockHeaderBarTriggered, PREF_LOCK_HEADER_BAR, true},
    {SRCWIN_ROW("actionSrcResetCodeProfile", "Ctrl+R", "&Reset Execution Counters",
                nullptr, false, false),
     &CSourceWindow::ResetExecCounters, -1, true},
    {SRCWIN_ROW("actionSrcGotoHeaderFile", "Ctrl+I", "Go To &Header File",
                "document-attribute-h.png", false, false),
     &CSourceWindow::OnActionGotoHeaderFileTriggered, -1, false},
    {SRCWIN_ROW("actionSrcCut", "Ctrl+X", "Cut", "Cut.png", false, true),
     &CSourceWindow::OnActionCutTriggered, -1, false},
    {SRCWIN_ROW("actionSrcPaste", "Ctrl+V", "Paste", "Paste.png", false, true),
     &CSourceWindow::OnActionPasteTriggered, -1, false},
  };
// clang-format on
#undef SRCWIN_ROW
  // The window owns the holder, so the holder and what is parented to it go away with the window.
  auto* pHolder = new QWidget(this);
  pHolder->setObjectName(QStringLiteral("sourceActions"));
  // Without this the holder would appear as an empty child widget over the window's top left
  // corner.
  pHolder->hide();
  // The row's position in the table is its index in m_apAction, so reordering the rows changes
  // which action each index gives. The array has a fixed size: one row too many does not compile,
  // but a missing row is filled with zeros and would reach this loop with a null name and a null
  // slot.
  for (int i = 0; i < SRCWIN_NUM_ACTIONS; i++) {
    const SRCWIN_ACTION_ROW& r = _aActionRow[i];
    QAction* pAction = ACTIONROW_Make(pHolder, r.Row);
    m_apAction[i] = pAction;
    pAction->setEnabled(!r.Off); // before the link, which gives the command its mark from it
    // For example, the "actionSrcLockHeaderBar" row has PREF_LOCK_HEADER_BAR and starts checked
    // when that preference is not 0. This is done before the action is connected, so setting the
    // stored state cannot run its slot. Rows with -1 skip the block and are not in m_PrefActions,
    // which finds the action by its preference.
    if (r.Pref >= 0) {
      pAction->setChecked(SYSVAR_GetInt((SYSVAR_ID)r.Pref) != 0);
      m_PrefActions.insert(r.Pref, pAction);
    }
    ConnectAction(pAction, this, r.pfSlot);
    addAction(pAction); // the find steps work before the program's GUI is complete
  }
  // Called once after the loop, when each row's action has its enabled state, check mark and slot.
  ACTION_LinkWidgetActions(pHolder);
}

// Works on the button that _InitForm makes, so it may only be called after that.
void CSourceWindow::_InitTabArrowButton() {
  QIcon Icon;
  // The full arrow is for the Active mode and the dimmed one for Normal, so the button looks faint
  // at rest and lights up under the mouse. Qt's common style uses the Active picture only for a
  // button with auto raise, which is set below.
  Icon.addFile(QStringLiteral(":/Resources/Icons/arrow-down.png"), QSize(16, 16), QIcon::Active,
               QIcon::Off);
  Icon.addFile(QStringLiteral(":/Resources/Icons/arrow-down-disabled.png"), QSize(16, 16),
               QIcon::Normal, QIcon::Off);
  m_pTabBarDropDownButton->setIcon(Icon);
  m_pTabBarDropDownButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_pTabBarDropDownButton->setAutoRaise(true);
  SetBareIconButtonLook(m_pTabBarDropDownButton);
  // Uses pressed instead of clicked, so the slot runs when the mouse button goes down and does not
  // wait for its release.
  connect(m_pTabBarDropDownButton, &QToolButton::pressed, this,
          &CSourceWindow::OnTabBarArrowButtonPressed);
}

// The base class runs first, then the flag is set. The commands added here are not in the form's
// own table; they are fetched by id from the command table, which is why this waits until the GUI
// is complete.
void CSourceWindow::OnGuiInitComplete() {
  CWindow::OnGuiInitComplete();
  m_GuiInitComplete = true;
  // Built on the first call and kept, so the ids are looked up just once.
  static const int s_aLinked[] = {ACTION_ID("Edit.Copy"),       ACTION_ID("Edit.SelectAll"),
                                  ACTION_ID("Find.Text"),       ACTION_ID("Show.CallGraph"),
                                  ACTION_ID("DataGraph.Add"),   ACTION_ID("actionBPSet"),
                                  ACTION_ID("actionBPClear"),   ACTION_ID("actionBPEnable"),
                                  ACTION_ID("actionBPDisable"), ACTION_ID("actionBPEditDialog")};
  for (int Id : s_aLinked) {
    // A command without a QAction is skipped. addAction does not take ownership, it makes the
    // command's shortcut work in this window too; adding an action that is already there moves it
    // to the end and makes no duplicate.
    if (QAction* pAction = ACTION_GetQAction(Id)) addAction(pAction);
  }
}
