// The source window's four context menus: the editor's, the side bar's, the tab bar's and the
// header bar's. Entries given by a command id appear only when their owner made the action;
// the owners decide their visibility and enabling.
#include <QContextMenuEvent>
#include <QTabBar>
#include <QTabWidget>

#include "core/sysvar.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// Command ids of the entries other windows own.
enum : int {
  MENU_EDIT_COPY = ACTION_ID("Edit.Copy"),
  MENU_FIND_TEXT = ACTION_ID("Find.Text"),
  MENU_FIND_TEXT_IN_TRACE = ACTION_ID("Find.TextInTrace"),
  MENU_FILE_CLOSE = ACTION_ID("File.Close"),
  MENU_FILE_CLOSE_ALL_BUT_THIS = ACTION_ID("File.CloseAllButThis"),
  MENU_FILE_CLOSE_ALL_UNEDITED = ACTION_ID("File.CloseAllUnedited"),
  MENU_FILE_SELECT_IN_EXPLORER = ACTION_ID("File.SelectInExplorer"),
  MENU_FILE_LOCATE = ACTION_ID("File.Locate"),
  MENU_FILE_RELOAD = ACTION_ID("File.Reload"),
  MENU_SHOW_PSEUDO_INSTS = ACTION_ID("actionAsmShowPseudoInsts"),
};

// The breakpoint and tracepoint entries: clear, clear start, clear stop, set, edit, then (editor
// only) break on change, then set start, set stop. 0 stands for break on change.
const int s_aBPIds[] = {ACTION_ID("actionBPClear"),       ACTION_ID("actionBPClearStartTP"),
                        ACTION_ID("actionBPClearStopTP"), ACTION_ID("actionBPSet"),
                        ACTION_ID("actionBPEditDialog"),  0,
                        ACTION_ID("actionBPSetStartTP"),  ACTION_ID("actionBPSetStopTP")};
// Show value in source, disassembly and data, definition, declaration, disassembly, data, call
// graph, memory map.
const int s_aShowIds[] = {ACTION_ID("Show.ValueSource"), ACTION_ID("Show.ValueDisassembly"),
                          ACTION_ID("Show.ValueData"),   ACTION_ID("Show.Definition"),
                          ACTION_ID("Show.Declaration"), ACTION_ID("Show.Disassembly"),
                          ACTION_ID("Show.Data"),        ACTION_ID("Show.CallGraph"),
                          ACTION_ID("Show.MemoryMap")};
// Watch, quick watch, data graph: each followed by the copy and paste icons.
const int s_aWatchIds[] = {ACTION_ID("Watch.Add"), ACTION_ID("Watch.Quick"),
                           ACTION_ID("DataGraph.Add")};

void _AddId(QMenu* pMenu, int Id) {
  if (QAction* pAction = ACTION_GetQAction(Id)) pMenu->addAction(pAction);
}

void _Separator(QMenu* pMenu) {
  CWindow::AddMenuSeparator(pMenu, QString());
}

} // namespace

void CSourceWindow::_ExecMenu(QMenu* pMenu, const QPoint& GlobalPos, bool Prepare) {
  if (!pMenu->isEmpty()) {
    if (Prepare) {
      ExecPopupMenu(pMenu, GlobalPos);
    } else {
      pMenu->exec(GlobalPos);
    }
  }
  delete pMenu;
}

void CSourceWindow::OnContextMenuRequested(QPoint EditorPos) {
  // Open before the action pass, so that the symbol actions follow this window's cursor.
  m_ContextMenuOpen = true;
  UpdateActions();
  auto* pMenu = new CPopupMenu(this);
  m_LastMousePressPos = QPoint(0, 0);
  // The cursor's display line and the source line that owns it.
  const int Row = m_pTextEditor->GetCursor().y();
  const bool HasRow = Row >= 0 && Row < m_pTextEditor->GetRowCount();
  const bool IsSrcRow = !HasRow || m_pTextEditor->GetRow(Row).Kind == 1;
  const int SrcRow = HasRow ? m_pTextEditor->GetParentRow(Row) : -1;
  pMenu->addAction(m_apAction[SRCWIN_ACTION_OPEN_INCLUDE_FILE]);
  _Separator(pMenu);
  for (int Id : s_aBPIds) {
    if (Id == 0) {
      pMenu->addAction(m_apAction[SRCWIN_ACTION_BREAK_ON_CHANGE]);
    } else {
      _AddId(pMenu, Id);
    }
  }
  _Separator(pMenu);
  pMenu->addAction(m_apAction[IsSrcRow ? SRCWIN_ACTION_SET_NEXT_STMNT : SRCWIN_ACTION_SET_NEXT_PC]);
  pMenu->addAction(m_apAction[SRCWIN_ACTION_RUN_TO_CURSOR]);
  _Separator(pMenu);
  // The show and watch entries where they apply to the text at the cursor, as the pass above
  // decided (other windows' passes also set the shared actions' visibility).
  for (int Id : s_aShowIds) {
    if (m_SymbolActionsShown.contains(Id)) _AddId(pMenu, Id);
  }
  _Separator(pMenu);
  for (int Id : s_aWatchIds) {
    if (!m_SymbolActionsShown.contains(Id)) continue;
    _AddId(pMenu, Id);
    SetCopyPasteActionIcons(pMenu);
  }
  _Separator(pMenu);
  for (SRCWIN_ACTIONS Id :
       {SRCWIN_ACTION_SHOW_PC, SRCWIN_ACTION_SHOW_LINE, SRCWIN_ACTION_GOTO_HEADER_FILE})
    pMenu->addAction(m_apAction[Id]);
  _AddId(pMenu, MENU_FIND_TEXT);
  _AddId(pMenu, MENU_FIND_TEXT_IN_TRACE);
  _Separator(pMenu);
  if (SrcRow >= 0 && m_pTextEditor->IsRowExpandable(SrcRow)) {
    const bool Expanded = m_pTextEditor->GetRow(SrcRow).Expanded != 0;
    pMenu->addAction(
        m_apAction[Expanded ? SRCWIN_ACTION_COLLAPSE_LINE : SRCWIN_ACTION_EXPAND_LINE]);
    if (!m_pTextEditor->IsAllExpanded())
      pMenu->addAction(m_apAction[SRCWIN_ACTION_EXPAND_ALL_LINES]);
    if (!m_pTextEditor->IsAllCollapsed())
      pMenu->addAction(m_apAction[SRCWIN_ACTION_COLLAPSE_ALL_LINES]);
  }
  _Separator(pMenu);
  pMenu->addAction(m_apAction[SRCWIN_ACTION_CUT]);
  _AddId(pMenu, MENU_EDIT_COPY);
  pMenu->addAction(m_apAction[SRCWIN_ACTION_PASTE]);
  _Separator(pMenu);
  pMenu->addAction(m_apAction[SRCWIN_ACTION_SHOW_CODE_PROFILE]);
  pMenu->addAction(m_apAction[SRCWIN_ACTION_SHOW_INST_ENCODINGS]);
  _AddId(pMenu, MENU_SHOW_PSEUDO_INSTS);
  pMenu->addMenu(_CreateLineNumberMenu(pMenu));
  _Separator(pMenu);
  pMenu->addAction(_Form.pExport);
  _ExecMenu(pMenu, m_pTextEditor->GetCanvas()->mapToGlobal(EditorPos), true);
  m_ContextMenuOpen = false;
}

QMenu* CSourceWindow::_CreateLineNumberMenu(QWidget* pParent) {
  auto* pMenu = new QMenu(QStringLiteral("Line Number&s"), pParent);
  pMenu->setObjectName(QStringLiteral("menuLineNumbers"));
  const SYSVAR* pVar = SYSVAR_GetEntry(PREF_LINE_NUMBER_FREQ);
  const QStringList Names = SYSVAR_GetChoiceNames(pVar);
  const QList<I64> Values = SYSVAR_GetChoiceValues(pVar);
  const I64 Current = SYSVAR_GetInt(PREF_LINE_NUMBER_FREQ);
  for (int i = 0; i < Names.size() && i < Values.size(); i++) {
    QAction* pAction = pMenu->addAction(Names[i].trimmed());
    pAction->setCheckable(true);
    pAction->setChecked(Values[i] == Current);
    pAction->setData(QVariant::fromValue((qlonglong)Values[i]));
  }
  connect(pMenu, &QMenu::triggered, this, &CSourceWindow::OnActionLineNumberFreqTriggered);
  return pMenu;
}

void CSourceWindow::OnSideBarContextMenuRequested(QPoint Pos) {
  auto* pMenu = new CPopupMenu(this);
  m_ContextMenuOpen = true;
  const int Row = m_pSideBar->RowHeight != 0 ? Pos.y() / m_pSideBar->RowHeight : -1;
  const bool HasCode = m_pSideBar->RowAddrs.contains(Row);
  CToolTip::GetInstance()->Hide();
  UpdateActions();
  if (HasCode) {
    for (int Id : s_aBPIds) {
      if (Id != 0) _AddId(pMenu, Id);
    }
    _Separator(pMenu);
  }
  pMenu->addAction(m_apAction[SRCWIN_ACTION_SHOW_CODE_PROFILE]);
  pMenu->addAction(m_apAction[SRCWIN_ACTION_RESET_CODE_PROFILE]);
  _ExecMenu(pMenu, m_pSideBar->mapToGlobal(Pos), true);
  m_ContextMenuOpen = false;
}

void CSourceWindow::OnTabBarContextMenuRequested(QPoint Pos) {
  auto* pMenu = new CPopupMenu(this);
  UpdateActions();
  QTabBar* pBar = GetTabBar();
  const CSrcFile& File = GetFile(pBar->tabAt(Pos)); // the empty record beside the tabs
  _AddId(pMenu, MENU_FILE_CLOSE);
  _AddId(pMenu, MENU_FILE_CLOSE_ALL_BUT_THIS);
  _AddId(pMenu, File.Exists ? MENU_FILE_SELECT_IN_EXPLORER : MENU_FILE_LOCATE);
  _AddId(pMenu, MENU_FILE_RELOAD);
  _Separator(pMenu);
  _AddId(pMenu, MENU_FILE_CLOSE_ALL_UNEDITED);
  _ExecMenu(pMenu, pBar->mapToGlobal(Pos), true);
}

void CSourceWindow::OnHeaderBarContextMenuRequested(QPoint Pos) {
  auto* pMenu = new CPopupMenu(this);
  m_ContextMenuOpen = true;
  pMenu->addAction(m_apAction[SRCWIN_ACTION_LOCK_HEADER_BAR]);
  _ExecMenu(pMenu, m_pHeaderBar->mapToGlobal(Pos), false);
  m_ContextMenuOpen = false;
}

// The menu key over the editor: the editor's menu at the cursor. A right click has opened the
// menu on its press already, so the context menu event that follows it is taken here.
bool CSourceWindow::_OnEditorContextMenuEvent(QContextMenuEvent* pEvent) {
  if (pEvent->reason() == QContextMenuEvent::Keyboard)
    OnContextMenuRequested(m_pTextEditor->GetCanvas()->mapFrom(this, GetContextMenuPos(pEvent)));
  pEvent->accept();
  return true;
}
