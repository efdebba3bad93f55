// The quick find popup's services from the main window: the Find commands open it over the
// source window, Text mode reads the active document's lines and shows matches in it, and a
// text search is handed over to the find dialog.
#include <QComboBox>
#include <QLineEdit>

#include "app/CMainWindow.h"
#include "script/action.h"
#include "gui/widgets/CQuickFindWidget.h"
#include "gui/windows/source/CFindReplaceDialog.h"
#include "gui/windows/source/CSourceWindow.h"

namespace {

// Looked up at each use: the popup may outlive the window that installed this.
CSourceWindow* _Source() {
  return CSourceWindow::GetIfCreated();
}

void _HandOverToFindDialog(const QString& Pattern) {
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetInstance();
  pDialog->m_FindText = Pattern;
  pDialog->UpdateControls();
  QLineEdit* pEdit = pDialog->Ui.comboBoxFindWhat->lineEdit();
  if (pEdit != nullptr) {
    pEdit->setFocus();
    pEdit->selectAll();
  }
  pDialog->Ui.comboBoxLookIn->setCurrentIndex(0);
}

} // namespace

QString CMainWindow::GetFindText(int Id) {
  QString Text = ACTION_GetArgs(Id).value(0);
  if (Text.isEmpty()) {
    CWindow* pWindow = _GetFocusWindow();
    if (pWindow != nullptr) Text = pWindow->GetSelectedText();
    if (pWindow != nullptr && Text.isEmpty()) Text = pWindow->GetWordUnderCursor();
  }
  ACTION_SetArgVariants(Id, Text);
  return Text;
}

void CMainWindow::_InstallQuickFind() {
  QUICKFIND_HOST Host;
  Host.pfGetOwner = []() -> QWidget* {
    CMainWindow* pMain = CMainWindow::GetIfCreated();
    if (pMain == nullptr) return nullptr;
    return pMain->m_SourceWindow != nullptr ? static_cast<QWidget*>(pMain->m_SourceWindow)
                                            : static_cast<QWidget*>(pMain);
  };
  Host.pfGetActiveFile = []() -> QString {
    const CSourceWindow* pSource = _Source();
    const CSrcFile* pFile = pSource != nullptr ? pSource->GetActiveFile() : nullptr;
    return pFile != nullptr ? pFile->FilePath : QString();
  };
  Host.pfGetActiveFileNo = []() -> U32 {
    const CSourceWindow* pSource = _Source();
    return pSource != nullptr ? pSource->GetActiveFileNo() : (U32)SRCLOC_NO_FILE;
  };
  Host.pfGetDocTextLines = [](const QString& Path, bool InlineAsm) -> QStringList {
    CSourceWindow* pSource = _Source();
    return pSource != nullptr ? pSource->GetDocTextLines(Path, InlineAsm) : QStringList();
  };
  Host.pfGetCaretPos = []() -> QPoint {
    const CSourceWindow* pSource = _Source();
    return pSource != nullptr ? pSource->GetCursorTextPos() : QPoint(0, 0);
  };
  Host.pfSelectTextIn = [](U32 FileNo, QPoint Pos, int Len) {
    CSourceWindow::GetInstance(CMainWindow::GetIfCreated())->SelectTextIn(FileNo, Pos, Len);
  };
  Host.pfHandOverToFindDialog = _HandOverToFindDialog;
  Host.pfGetFindText = &CMainWindow::GetFindText;
  QUICKFIND_SetHost(Host);
  QUICKFIND_RegisterCommands();
}
