// The source window's find steps: Find Next (F3), Find Previous (Shift+F3) and Find Next
// Under Cursor (Ctrl+F3), run with the find dialog's state whether it is shown or not; while
// the quick find popup is shown, Find Next and Find Previous step its matches instead.
#include "gui/widgets/CQuickFindWidget.h"
#include "gui/windows/source/CFindReplaceDialog.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"

namespace {

// The quick find popup while it is shown, else null.
CQuickFindWidget* _ShownQuickFind() {
  CQuickFindWidget* pQuickFind = CQuickFindWidget::GetInstance();
  return pQuickFind != nullptr && pQuickFind->isVisible() ? pQuickFind : nullptr;
}

} // namespace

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
