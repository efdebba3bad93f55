// The source window's locations: the header or implementation file of the current document
// and the observation points, the cursor history that Alt+Left and Alt+Right walk.
#include <QScrollBar>

#include "core/yfile.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "symbols/symdb.h"

namespace {

// The extensions of each kind, in the order they are tried.
const char* const _asHeaderExt[] = {"h", "hpp", "hh", "H", "hxx"};
const char* const _asImplExt[] = {"c", "cpp", "cc", "C", "cxx"};

} // namespace

//
// Header and implementation file
//

// The current document's base name with each extension, as a source file of the program; the
// first that the Source Files window has a record of.
QString CSourceWindow::_FindCompanionFile(const char* const* asExtensions, int Count) const {
  const CSrcFile* pActive = GetActiveFile();
  if (pActive == nullptr) return QString();
  const QString Name = YFile::GetFileName(pActive->FilePath);
  const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
  if (Dot < 0) return QString();
  const QString Base = Name.left(Dot + 1);
  for (int i = 0; i < Count; i++) {
    const U32 FileNo = ELF_GetSrcFileNo(Base + QLatin1String(asExtensions[i]));
    if (FileNo == SRCLOC_NO_FILE) continue;
    const QString Path = CFileFinder::GetSrcRecordPath(FileNo);
    if (!Path.isEmpty()) return Path;
  }
  return QString();
}

QString CSourceWindow::GetHeaderFilePath() {
  return _FindCompanionFile(_asHeaderExt, (int)(sizeof(_asHeaderExt) / sizeof(_asHeaderExt[0])));
}

QString CSourceWindow::GetImplFilePath() {
  return _FindCompanionFile(_asImplExt, (int)(sizeof(_asImplExt) / sizeof(_asImplExt[0])));
}

//
// Observation points
//

// The document shown, the line and column and the scroll position; not twice the same file
// and line in a row. The index then points to the last entry.
void CSourceWindow::_AddObsvPoint(I32 Line, I32 Column) {
  OBSV_POINT Point;
  Point.FileNo = m_ActiveFileNo;
  Point.Line = Line;
  Point.Column = std::max(Column, 0);
  Point.HScroll = m_pHorizontalScrollBar->value();
  Point.VScroll = m_pVerticalScrollBar->value();
  const bool Same = !m_ObsvPoints.isEmpty() && m_ObsvPoints.last().FileNo == Point.FileNo &&
                    m_ObsvPoints.last().Line == Point.Line;
  if (!Same) m_ObsvPoints.append(Point);
  m_ObsvPointIndex = (int)m_ObsvPoints.size() - 1;
}

void CSourceWindow::_ShowObsvPoint() {
  if (m_ObsvPointIndex < 0 || m_ObsvPointIndex >= m_ObsvPoints.size()) return;
  const OBSV_POINT Point = m_ObsvPoints[m_ObsvPointIndex];
  SelectSrcLoc(CSrcLoc(Point.FileNo, (U32)Point.Line, (U32)Point.Column), 0, true, false);
  m_pHorizontalScrollBar->setValue(Point.HScroll);
  m_pVerticalScrollBar->setValue(Point.VScroll);
}

void CSourceWindow::SelectNextObsvPoint() {
  if (m_ObsvPointIndex >= (int)m_ObsvPoints.size() - 1) return;
  m_ObsvPointIndex++;
  _ShowObsvPoint();
}

void CSourceWindow::SelectPrevObsvPoint() {
  if (m_ObsvPointIndex <= 0) return;
  m_ObsvPointIndex--;
  _ShowObsvPoint();
}

void CSourceWindow::OnActionShowNextObsvPointTriggered() {
  SelectNextObsvPoint();
}

void CSourceWindow::OnActionShowPrevObsvPointTriggered() {
  SelectPrevObsvPoint();
}

//
// Columns
//

// The column of the name's first occurrence in the location's line (the document registered
// first); without it, a 1-based column becomes 0-based, and column 0 gives false.
bool CSourceWindow::ResolveSrcLineColumn(CSrcLoc& Loc, QString SymbolName) {
  Loc.GetDocument(true);
  const QString Line = GetFileTextLine(Loc);
  const qsizetype Index = SymbolName.isEmpty() ? -1 : Line.indexOf(SymbolName);
  if (Index >= 0) {
    Loc.Column = (U32)Index;
    return true;
  }
  if (Loc.Column == 0) return false;
  Loc.Column--;
  return true;
}
