// The source window's part of the per-user project file: one line per document with a tab, in
// tab order, so that the next opening of the project shows the documents again at their
// scroll positions.
#include <QStringList>

#include "core/const.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/source/CSrcFile.h"

namespace {

const QString& _DocLineKey() {
  static const QString s_Key = CSrcFile::GetUserSettingName(CSrcFile::USER_OPEN_DOCUMENT);
  return s_Key;
}

} // namespace

QStringList CSourceWindow::_GetOpenDocLines(CSourceWindow* pWindow) {
  QStringList Lines;
  if (pWindow == nullptr) return Lines;
  pWindow->_StoreViewState(); // the shown document's record lags behind its scroll bar
  for (const CSrcFile& File : pWindow->GetOpenDocs())
    Lines << CSrcFile::GetUserConfigStr(File);
  return Lines;
}

// Each document line ends with "\n": the window's own settings line, always empty, comes last.
QString CSourceWindow::GetUserConfigStr(CUserFile File) {
  QStringList Lines = IsSessionInfoSaveDisabled(DISABLE_SAVE_OPEN_FILES)
                          ? File.GetLines(_DocLineKey())
                          : _GetOpenDocLines(this);
  if (Lines.isEmpty()) return QString();
  Lines << CWindow::GetUserConfigStr(File);
  return Lines.join(QLatin1Char('\n'));
}

// Documents already in a tab keep their tab and view; the others are appended in line order.
void CSourceWindow::ConfigureUser(CUserFile File) {
  for (const QString& Line : File.GetLines(QString())) {
    CSrcFile Record;
    if (CSrcFile::ConfigureUser(&Record, Line) == 0 || !Record.Exists) continue;
    if (GetFile(Record.FilePath).TabIdx != -1) continue;
    Open(Record.FilePath, DOC_OPEN_LAST_TAB, Record.SliderPos, QPoint(0, 0));
  }
  const int LineNo = GetUserConfigLineNo(File);
  if (LineNo != -1) ApplyUserSettingsStr(File.GetLine(LineNo));
}

QList<int> CSourceWindow::GetUserSettings() {
  return {};
}
