// The source window's find steps: Find Next (F3), Find Previous (Shift+F3) and Find Next
// Under Cursor (Ctrl+F3), run with the find dialog's state whether it is shown or not; while
// the quick find popup is shown, Find Next and Find Previous step its matches instead. Also the
// document-cycle actions (Ctrl+Tab, Ctrl+Shift+Tab) and the view toggles, which share the find
// actions' holder.
#include <QAction>

#include "core/sysvar.h"
#include "gui/framework/actionrow.h"
#include "gui/widgets/CQuickFindWidget.h"
#include "gui/windows/source/CFindReplaceDialog.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"

namespace {

struct SRCWIN_FIND_ACTION {
  FORM_ACTION_ROW Row;             // how it is made
  void (CSourceWindow::*pfSlot)(); // what it runs
  I32 Pref;                        // the preference a view toggle edits; -1 none
};

// The quick find popup while it is shown, else null.
CQuickFindWidget* _ShownQuickFind() {
  CQuickFindWidget* pQuickFind = CQuickFindWidget::GetInstance();
  return pQuickFind != nullptr && pQuickFind->isVisible() ? pQuickFind : nullptr;
}

} // namespace

void CSourceWindow::_InitFindActions() {
  // clang-format off
  static const SRCWIN_FIND_ACTION _aFindActions[] = {
    {{"actionSrcFindNext", "Find &Next", nullptr, nullptr, nullptr, "F3", nullptr, false, false,
      false}, &CSourceWindow::OnActionFindNextTriggered, -1},
    {{"actionSrcFindNextUnderCursor", "Find Next &Under Cursor", nullptr, nullptr, nullptr,
      "Ctrl+F3", nullptr, false, false, false}, &CSourceWindow::OnActionFindNextUnderCursorTriggered, -1},
    {{"actionSrcFindPrev", "Find &Previous", nullptr, nullptr, nullptr, "Shift+F3", nullptr, false,
      false, false}, &CSourceWindow::OnActionFindPrevTriggered, -1},
    {{"actionSrcShowNextDocument", "Show Ne&xt Document",
      "Shows the next document in the list of open documents", nullptr, nullptr, "Ctrl+Tab",
      "document-search-result.png", false, false, false},
     &CSourceWindow::OnActionShowNextDocumentTriggered, -1},
    {{"actionSrcShowPrevDocument", "Show &Previous Document",
      "Shows the previous document in the list of open documents", nullptr, nullptr,
      "Ctrl+Shift+Tab", "document-search-result.png", false, false, false},
     &CSourceWindow::OnActionShowPrevDocumentTriggered, -1},
    {{"actionSrcShowCodeProfile", "&Execution Counters", "Displays instruction execution counts",
      nullptr, nullptr, "Ctrl+E", nullptr, true, false, false},
     &CSourceWindow::OnActionShowCodeProfileTriggered, PREF_SHOW_EXEC_COUNTERS_SRC},
    {{"actionSrcShowInstEncodings", "&Instruction Encodings", "Displays instruction encodings",
      nullptr, nullptr, nullptr, nullptr, true, false, false},
     &CSourceWindow::OnActionShowInstEncodingsTriggered, PREF_SHOW_ENCODINGS_SRC},
    {{"actionSrcLockHeaderBar", "Loc&k Header Bar", "Lock header bar", nullptr, nullptr, nullptr,
      nullptr, true, false, false}, &CSourceWindow::OnActionLockHeaderBarTriggered, PREF_LOCK_HEADER_BAR},
    {{"actionSrcResetCodeProfile", "&Reset Execution Counters", "Reset instruction counters",
      nullptr, nullptr, "Ctrl+R", nullptr, false, false, false},
     &CSourceWindow::ResetExecCounters, -1},
  };
  // clang-format on
  // The actions live in a holder of their own, so that linking them to the action table does
  // not link the editor's actions too.
  auto* pHolder = new QWidget(this);
  pHolder->setObjectName(QStringLiteral("findActions"));
  pHolder->hide();
  for (const SRCWIN_FIND_ACTION& a : _aFindActions) {
    QAction* pAction = ACTIONROW_Make(pHolder, a.Row);
    addAction(pAction);
    connect(pAction, &QAction::triggered, this, a.pfSlot);
    if (a.Pref < 0) continue;
    pAction->setChecked(SYSVAR_GetInt((SYSVAR_ID)a.Pref) != 0);
    m_PrefActions.insert(a.Pref, pAction);
  }
  ACTION_LinkWidgetActions(pHolder);
}

void CSourceWindow::_FindStep(QString Text, QPoint Pos, bool Backward) {
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetInstance();
  const CSrcFile* pFile = GetActiveFile();
  const QString Path = pFile != nullptr ? pFile->FilePath : QString();
  pDialog->SetCurrentDocument(Path);
  const bool WasBackward = pDialog->m_SearchBackward;
  pDialog->m_SearchBackward = Backward;
  pDialog->Find(Text, Path, Pos);
  pDialog->m_SearchBackward = WasBackward;
}

void CSourceWindow::OnActionFindNextTriggered() {
  if (CQuickFindWidget* pQuickFind = _ShownQuickFind()) {
    pQuickFind->OnButtonFindNextPressed();
    return;
  }
  _FindStep(CFindReplaceDialog::GetInstance()->GetFindText(), m_pTextEditor->GetCursor(), false);
}

// From the selection's start, so a selected match is not found again.
void CSourceWindow::OnActionFindPrevTriggered() {
  if (CQuickFindWidget* pQuickFind = _ShownQuickFind()) {
    pQuickFind->OnButtonFindPrevPressed();
    return;
  }
  QPoint Pos = m_pTextEditor->GetCursor();
  const EDITOR_SELECTION& Sel = m_pTextEditor->GetSelection();
  if (!Sel.IsEmpty()) Pos = Sel.Normalized().topLeft();
  _FindStep(CFindReplaceDialog::GetInstance()->GetFindText(), Pos, true);
}

void CSourceWindow::OnActionFindNextUnderCursorTriggered() {
  QString Text = m_pTextEditor->GetSelectedText();
  if (Text.isEmpty()) Text = m_pTextEditor->GetTextAtCursor(0);
  if (Text.isEmpty()) return;
  _FindStep(Text, m_pTextEditor->GetCursor(), false);
}
