// Find.TextInFiles and the find dialog's program files; Find.TextInTrace.
#include "app/findcmd.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMutexLocker>

#include "app/CMainWindow.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CFindReplaceDialog.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/trace/CFindInTraceDialog.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "symbols/symdb.h"

namespace {

enum : int {
  ACTION_FIND_TEXT_IN_FILES = ACTION_ID("Find.TextInFiles"),
  ACTION_FIND_TEXT_IN_TRACE = ACTION_ID("Find.TextInTrace")
};

// The command's argument (the text may be left out), else the selection or the word at the
// cursor of the focused window.
void _RunFindTextInFiles(int Id) {
  if (!ACTION_CheckArgCount(Id, 0)) return;
  CFindReplaceDialog* pDialog = CFindReplaceDialog::GetInstance();
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  const QString Text = CMainWindow::GetFindText(Id);
  pDialog->m_OpenDocs = pSource->GetFilePaths();
  pDialog->m_ProjectFiles = FINDCMD_GetProgramSrcFiles();
  const CSrcFile* pActive = pSource->GetActiveFile();
  pDialog->SetCurrentDocument(pActive != nullptr ? pActive->FilePath : QString());
  if (!Text.isEmpty()) pDialog->m_FindText = Text;
  pDialog->UpdateControls();
  QLineEdit* pEdit = pDialog->Ui.comboBoxFindWhat->lineEdit();
  pEdit->setFocus();
  pEdit->selectAll();
  SetFontRecursive(pDialog, GetAppFont(FONT_APP));
  pDialog->m_ShownAt = CFindReplaceDialog::NowMs();
  pDialog->show();
  ACTION_SetResultValue(Id, 0);
}

// The command's argument, else the selection or the word at the cursor of the focused window,
// into the find-in-trace dialog, which it shows; it does not search. The echo names the
// arguments given: a pre-filled text is not what the user then searches.
void _RunFindTextInTrace(int Id) {
  if (!ACTION_CheckArgCount(Id, 0)) return;
  CFindInTraceDialog* pDialog = CFindInTraceDialog::GetInstance();
  const QStringList Given = ACTION_GetArgs(Id);
  pDialog->SetFindText(CMainWindow::GetFindText(Id));
  ACTION_SetArgs(Id, Given);
  SetFontRecursive(pDialog, GetAppFont(FONT_APP));
  pDialog->m_ShownAt = CFindInTraceDialog::NowMs();
  pDialog->show();
  ACTION_SetResultValue(Id, 0);
}

} // namespace

QStringList FINDCMD_GetProgramSrcFiles() {
  QStringList Paths;
  {
    QMutexLocker Lock(&ELF_Mutex());
    Paths = ELF_GetSrcFilePaths();
  }
  QStringList Found;
  CFileFinder* pFinder = CFileFinder::GetInstance();
  for (const QString& Path : Paths) {
    const QString Resolved = pFinder->FindFile(Path, false);
    if (!Resolved.isEmpty()) Found.append(Resolved);
  }
  Found.removeDuplicates();
  return Found;
}

void FINDCMD_Install(CMainWindow* pMain) {
  CMDBODY_Register(ACTION_FIND_TEXT_IN_FILES, _RunFindTextInFiles);
  CMDBODY_Register(ACTION_FIND_TEXT_IN_TRACE, _RunFindTextInTrace);
  // The dialog is made when first used and then takes the list itself.
  CFindReplaceDialog::SetProjectFilesFunc(&FINDCMD_GetProgramSrcFiles);
  QObject::connect(pMain, &CMainWindow::ProgramFileOpened, pMain, [] {
    if (CFindReplaceDialog* pDialog = CFindReplaceDialog::GetIfCreated())
      pDialog->m_ProjectFiles = FINDCMD_GetProgramSrcFiles();
  });
}
