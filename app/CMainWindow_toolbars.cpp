// The main window's tool bars beyond the form: their appearance and the Breakpoints bar's
// contents, the Toolbar.Show and Toolbar.Close commands with the Toolbars check actions, and
// their lines in the per-user file with the re-layout that applies them.
#include <QMenu>
#include <QToolButton>

#include "app/CMainWindow.h"
#include "app/CMainWindow_layout_priv.h"
#include "core/const.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "gui/framework/CToolBar.h"
#include "gui/widgets/winhelpers.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

// Command ids of the tool-bar commands.
enum : int {
  ID_TOOLBAR_SHOW = ACTION_ID("Toolbar.Show"),
  ID_TOOLBAR_CLOSE = ACTION_ID("Toolbar.Close"),
  ID_TOOLBAR_SHOW_FILE = ACTION_ID("actionToolbarShowFile"),
  ID_TOOLBAR_SHOW_DEBUG = ACTION_ID("actionToolbarShowDebug"),
  ID_TOOLBAR_SHOW_VIEWS = ACTION_ID("actionToolbarShowViews"),
  ID_TOOLBAR_SHOW_BREAKPOINTS = ACTION_ID("actionToolbarShowBreakpoints"),
};

// The Breakpoints tool bar's commands, in their order on the bar.
const int _aBreakpointBarIds[] = {
    ACTION_ID("actionBPSetDialog"),   ACTION_ID("actionBPClearAllBP"),
    ACTION_ID("actionBPSetDialogWP"), ACTION_ID("actionBPClearAllWP"),
    ACTION_ID("actionBPSetDialogTP"), ACTION_ID("actionBPClearAllTP")};

// The check actions of the Toolbars sub-menu: command id and action, in the order their marks
// are set after a re-layout.
struct CHECK_ROW {
  int Id;
  const char* sAction;
};
const CHECK_ROW _aChecks[] = {
    {ID_TOOLBAR_SHOW_BREAKPOINTS, "actionToolbarShowBreakpoints"},
    {ID_TOOLBAR_SHOW_DEBUG, "actionToolbarShowDebug"},
    {ID_TOOLBAR_SHOW_FILE, "actionToolbarShowFile"},
    {ID_TOOLBAR_SHOW_VIEWS, "actionToolbarShowViews"},
};

// Rows of docked tool bars that the re-layout places; later rows are not shown.
const int _NUM_TOOLBAR_ROWS = 10;
const int _TOOLBAR_HEIGHT = 26;

// A tool-bar title as a check action's caption gives it.
QString _CaptionTitle(const QAction* pAction) {
  return pAction->text().remove(QLatin1Char('&'));
}

int _BarValue(QToolBar* pBar, int Id) {
  const CToolBar* pOwn = qobject_cast<CToolBar*>(pBar);
  return pOwn != nullptr ? pOwn->GetConfiguredValue(Id) : 0;
}

// Fixed height; a button whose action has a menu opens it at once.
void _InitToolBarAppearance(QToolBar* pBar) {
  pBar->setFixedHeight(_TOOLBAR_HEIGHT);
  for (QToolButton* pButton : pBar->findChildren<QToolButton*>()) {
    if (pButton->defaultAction() != nullptr && pButton->defaultAction()->menu() != nullptr)
      pButton->setPopupMode(QToolButton::InstantPopup);
  }
}

} // namespace

void CMainWindow::_InitToolBars() {
  for (QToolBar* pBar : findChildren<QToolBar*>())
    _InitToolBarAppearance(pBar);
  m_Ui.toolBarBreakpoints->clear();
  for (int Id : _aBreakpointBarIds) {
    if (QAction* pAction = ACTION_GetQAction(Id)) m_Ui.toolBarBreakpoints->addAction(pAction);
  }
  _RegisterToolBarBodies();
}

// The main window is looked up at each run: a body outlives the window it was made by.
void CMainWindow::_RegisterToolBarBodies() {
  for (const bool Show : {true, false}) {
    CMDBODY_Register(Show ? ID_TOOLBAR_SHOW : ID_TOOLBAR_CLOSE, [Show](I32 Id) {
      CMainWindow* pMain = CMainWindow::GetIfCreated();
      if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
      pMain->_RunToolBarCommand(Id, Show);
    });
  }
  for (const CHECK_ROW& Row : _aChecks) {
    const char* sAction = Row.sAction;
    CMDBODY_Register(Row.Id, [sAction](I32 Id) {
      CMainWindow* pMain = CMainWindow::GetIfCreated();
      if (pMain == nullptr) return CMDBODY_SetNotAvailable(Id);
      pMain->_RunToolBarCheckAction(sAction);
    });
  }
}

// Titles compare case-sensitively, after one pair of surrounding quotes is removed.
QToolBar* CMainWindow::_FindToolBar(QString Name) const {
  Name = StrConv::RemoveQuotes(Name);
  for (QToolBar* pBar : m_ToolBars) {
    if (pBar != nullptr && pBar->windowTitle() == Name) return pBar;
  }
  return nullptr;
}

void CMainWindow::_RunToolBarCommand(int Id, bool Show) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QStringList Args = ACTION_GetArgs(Id);
  const QString Name = Args.isEmpty() ? QString() : Args[0];
  QToolBar* pBar = _FindToolBar(Name);
  if (pBar == nullptr) {
    char acMsg[256];
    ACTION_SetResult(Id,
                     QString::fromUtf8(MSG_FormatPlain(MSG_UNKNOWN_TOOLBAR, acMsg, sizeof(acMsg))),
                     StrConv::QuoteIfBlanks(Name));
    return;
  }
  pBar->setVisible(Show);
  _UpdateToolBarCheckMarks();
  OnTabBarUpdateTimerTimeout();
}

void CMainWindow::_RunToolBarCheckAction(const char* sAction) {
  const QAction* pAction = m_Ui.Action(sAction);
  if (pAction == nullptr) return;
  ACTION_Execute(pAction->isChecked() ? ID_TOOLBAR_SHOW : ID_TOOLBAR_CLOSE, _CaptionTitle(pAction));
}

void CMainWindow::_UpdateToolBarCheckMarks() {
  for (const CHECK_ROW& Row : _aChecks) {
    QAction* pAction = m_Ui.Action(Row.sAction);
    QToolBar* pBar = pAction ? _FindToolBar(_CaptionTitle(pAction)) : nullptr;
    if (pBar != nullptr) pAction->setChecked(!pBar->isHidden());
  }
}

//
// Lines of the per-user file
//

void CMainWindow::_GetToolBarLines(QStringList& Lines, const CUserFile& Old) {
  if (IsSessionInfoSaveDisabled(DISABLE_SAVE_WINDOW_LAYOUT)) {
    Lines << Old.GetLines(GetToolBarSettingName(TOOLBAR_SETTING_OPEN_TOOLBAR));
    return;
  }
  for (QToolBar* pBar : m_ToolBars) {
    if (pBar == nullptr || pBar->isHidden()) continue;
    QString Line;
    GetToolBarConfigStr(pBar, Line);
    if (!Line.isEmpty()) Lines << Line;
  }
}

bool CMainWindow::_ApplyToolBarLines(const CUserFile& File) {
  bool Taken = false;
  for (QToolBar* pBar : m_ToolBars) {
    CToolBar* pOwn = qobject_cast<CToolBar*>(pBar);
    if (pOwn == nullptr) continue;
    pOwn->ResetUserConfig();
    for (int N = 0; N < File.GetLineCount(); N++) {
      const QString Line = File.GetLine(N);
      if (!Line.isEmpty() && pOwn->ParseUserConfigLine(Line)) Taken = true;
    }
  }
  return Taken;
}

void CMainWindow::_RelayoutToolBars() {
  _RemoveToolBars();
  _AddDockedToolBars();
  _AddFloatingToolBars();
  _UpdateToolBarCheckMarks();
}

void CMainWindow::_RemoveToolBars() {
  for (QToolBar* pBar : m_ToolBars) {
    if (pBar == nullptr) continue;
    pBar->hide();
    removeToolBar(pBar);
  }
}

QList<QToolBar*> CMainWindow::_GetToolBarsInRow(int Row) const {
  QList<LAYOUT_BAR_PLACE> Places;
  for (QToolBar* pBar : m_ToolBars) {
    const int Floating = _BarValue(pBar, TOOLBAR_SETTING_FLOATING);
    Places << LAYOUT_BAR_PLACE{Floating, _BarValue(pBar, TOOLBAR_SETTING_X),
                               _BarValue(pBar, TOOLBAR_SETTING_Y)};
  }
  QList<QToolBar*> Bars;
  for (int i : LAYOUT_OrderToolBarsInRow(Places, Row))
    Bars << m_ToolBars[i];
  return Bars;
}

// Bars configured for row 10 or later stay hidden.
void CMainWindow::_AddDockedToolBars() {
  for (int r = 0; r < _NUM_TOOLBAR_ROWS; r++) {
    const QList<QToolBar*> Bars = _GetToolBarsInRow(r);
    if (r > 0 && !Bars.isEmpty()) addToolBarBreak(Qt::TopToolBarArea);
    for (QToolBar* pBar : Bars) {
      pBar->setWindowFlags(Qt::Widget);
      addToolBar(Qt::TopToolBarArea, pBar);
      pBar->show();
    }
    if (r != 0) continue;
    for (QToolBar* pBar : m_ToolBars) {
      if (pBar != nullptr && _BarValue(pBar, TOOLBAR_SETTING_FLOATING) == 0)
        addToolBar(Qt::TopToolBarArea, pBar);
    }
  }
}

void CMainWindow::_AddFloatingToolBars() {
  for (QToolBar* pBar : m_ToolBars) {
    if (pBar == nullptr || _BarValue(pBar, TOOLBAR_SETTING_FLOATING) != DOCK_AREA_FLOATING)
      continue;
    addToolBar(Qt::TopToolBarArea, pBar);
    pBar->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    pBar->move(_BarValue(pBar, TOOLBAR_SETTING_X), _BarValue(pBar, TOOLBAR_SETTING_Y));
    pBar->show();
    KeepWidgetOnScreen(pBar);
  }
}
