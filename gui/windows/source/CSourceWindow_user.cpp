// The source window's part of the per-user project file: one line per document with a tab, in
// tab order, so that the next opening of the project shows the documents again at their
// scroll positions.
#include <QStringList>

#include "core/const.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/source/CSrcFile.h"

QStringList CSourceWindow::_GetOpenDocLines(CSourceWindow* pWindow) {
  QStringList Lines;
  if (pWindow == nullptr) return Lines;
  pWindow->_StoreViewState(); // the shown document's record lags behind its scroll bar
  for (const CSrcFile& File : pWindow->GetOpenDocs())
    Lines << CSrcFile::GetUserConfigStr(File);
  return Lines;
}

// With open documents not saved the file's document lines stay.
CWindow::USER_LIST_PART CSourceWindow::GetUserListPart() {
  return {CSrcFile::GetUserSettingName(CSrcFile::USER_OPEN_DOCUMENT), DISABLE_SAVE_OPEN_FILES};
}

// Documents already in a tab keep their tab and view; the others are appended in line order.
void CSourceWindow::ConfigureUserList(const QStringList& Lines) {
  for (const QString& Line : Lines) {
    CSrcFile Record;
    if (CSrcFile::ConfigureUser(&Record, Line) == 0 || !Record.Exists) continue;
    if (GetFile(Record.FilePath).TabIdx != -1) continue;
    Open(Record.FilePath, DOC_OPEN_LAST_TAB, Record.SliderPos, QPoint(0, 0));
  }
}

QList<int> CSourceWindow::GetUserSettings() {
  return {};
}
