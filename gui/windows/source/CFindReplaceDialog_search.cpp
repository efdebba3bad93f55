// The find dialog's searches: the pattern, Find Next / Find Previous, Find All.
#include <QComboBox>
#include <QGuiApplication>
#include <QStringMatcher>

#include "core/log.h"
#include "core/msg.h"
#include "device/devsession.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/windows/source/CFindReplaceDialog.h"
#include "gui/windows/source/CFindReplaceDialog_priv.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/source/CSourceWindow.h"

namespace {

// Finds text in the rows of source documents, either one match at a time from a remembered
// position or all at once. Find walks the scope's files from m_FileIdx and m_TextPos, wraps round,
// and emits MatchFound; FindAll sweeps every file and hands each non-empty match to the results
// window. Both build the expression through CreateRegExp and search single rows with
// FINDDLG_SearchRow. FindAll has to open its page before it searches, because results go to
// whichever page is current. Long searches test for application exit between rows or files and
// stop early.
bool _IsClosing() {
  return DEVSESSION_IsAppExiting();
}

// The last match that starts at or before column From; trying each start column finds
// overlapping matches, which a global match from the row's start would skip.
int _LastMatch(const QRegularExpression& Re, const QString& Row, int From, int* pLen) {
  for (int c = std::min(From, (int)Row.size()); c >= 0; c--) {
    // The match has to begin exactly at c; unanchored, it could start further right and c would be
    // the wrong column. Passing the whole row with an offset lets lookbehind and word boundaries
    // see the text before c.
    const QRegularExpressionMatch m = Re.match(Row, c, QRegularExpression::NormalMatch,
                                               QRegularExpression::AnchorAtOffsetMatchOption);
    if (m.hasMatch()) {
      *pLen = (int)m.capturedLength();
      return c;
    }
  }
  return -1;
}

// The rows of one document from TextPos on (forward) or back from it; the match length, 0
// when none (or when the match found is empty). TextPos becomes the match's position.
int _SearchDocument(const QRegularExpression& Re, const QString& Path, QPoint& TextPos,
                    bool Backward, bool IncludeInlineAsmCode) {
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  const QStringList Rows = pSource->GetDocTextLines(Path, IncludeInlineAsmCode);
  const int Last = (int)Rows.size() - 1;
  // An out-of-range row is clamped, so INT_MAX from _NextDocument means the last row. For an empty
  // document Last is -1, Row becomes -1 and the loop is skipped.
  int Row = std::min(std::max(TextPos.y(), 0), Last);
  int Col = TextPos.x();
  while (Row >= 0 && Row <= Last) {
    int Len = 0;
    const int Idx = FINDDLG_SearchRow(Re, Rows[Row], Col, Backward, &Len);
    if (Idx != -1) {
      TextPos = QPoint(Idx, Row);
      return Len;
    }
    Row += Backward ? -1 : 1;
    // Only the first row is searched from the given column; later rows are searched whole, which
    // is -1 backward and 0 forward.
    Col = Backward ? -1 : 0;
  }
  return 0;
}

// pLiteral, when given, is a text every match contains: rows without it are skipped before
// the expression runs.
int _SearchLines(const QRegularExpression& Re, const QStringMatcher* pLiteral, U32 FileNo,
                 const QStringList& Rows, const QList<int>& LineNumbers) {
  CFindResultsWindow* pResults = CFindResultsWindow::GetInstance();
  int Count = 0;
  for (int i = 0; i < Rows.size(); i++) {
    const QString& Row = Rows[i];
    if (pLiteral != nullptr && pLiteral->indexIn(Row) < 0) continue;
    int Len = 0;
    int Idx = FINDDLG_SearchRow(Re, Row, 0, false, &Len);
    while (Idx != -1) {
      // Empty matches, such as those of "a*", are stepped over and neither counted nor listed.
      if (Len > 0) {
        Count++;
        const int Line = i < LineNumbers.size() ? LineNumbers[i] : i + 1;
        // Row index in the high half, column in the low half: row 3, column 5 gives
        // 0x0000000300000005. CFindResultsWindow::ShowCurrentResult takes it apart again.
        const U64 TextPos = ((U64)(U32)i << 32) | (U32)Idx;
        pResults->AddTextResult(TRIPLE{(I32)FileNo, Line, Idx}, TextPos, Len, Row);
      }
      // Resumes one column after the match's start, not after its end, so overlapping matches are
      // listed: "aa" in "aaa" is found at 0 and 1.
      Idx = Idx + 1 <= Row.size() ? FINDDLG_SearchRow(Re, Row, Idx + 1, false, &Len) : -1;
    }
    if (_IsClosing()) break;
  }
  return Count;
}

int _SearchFiles(const QRegularExpression& Re, const QStringMatcher* pLiteral,
                 const QStringList& Paths, bool IncludeInlineAsmCode) {
  CSourceWindow* pSource = CSourceWindow::GetInstance();
  int Total = 0;
  for (const QString& Path : Paths) {
    const U32 FileNo = pSource->GetFileNo(Path);
    const QStringList Rows = pSource->GetDocTextLines(Path, IncludeInlineAsmCode);
    const QList<int> Lines = pSource->GetDocSrcLineNumbers(FileNo, (U32)Rows.size());
    Total += _SearchLines(Re, pLiteral, FileNo, Rows, Lines);
    // The break in _SearchLines leaves only that file's rows; this one ends the loop over the
    // files.
    if (_IsClosing()) break;
  }
  return Total;
}

} // namespace

int FINDDLG_SearchRow(const QRegularExpression& Re, const QString& Row, int Col, bool Backward,
                      int* pLen) {
  *pLen = 0;
  if (!Backward) {
    if (Col > Row.size()) return -1;
    QRegularExpressionMatch m;
    // QString::indexOf counts a negative start from the end of the string, hence the clamp to 0.
    const int Idx = (int)Row.indexOf(Re, std::max(Col, 0), &m);
    if (Idx != -1) *pLen = (int)m.capturedLength();
    return Idx;
  }
  // Nothing in this row starts before column 0, so the caller goes on to the row above.
  if (Col == 0) return -1;
  // Col itself is excluded, so a repeated backward search does not find the same match again: Col
  // 5 tries 4 down to 0. An empty row with Col -1 gives From -1, no match.
  const int From = Col < 0 ? (int)Row.size() - 1 : Col - 1;
  return From < 0 ? -1 : _LastMatch(Re, Row, From, pLen);
}

//
// Pattern and scope
//

QRegularExpression CFindReplaceDialog::CreateRegExp() const {
  // An invalid expression is logged but still returned; callers must test isValid before searching
  // with it.
  const QRegularExpression Re = MatchPattern();
  if (!Re.isValid()) {
    LOG_Warning(QStringLiteral("Find: invalid regular expression \"%1\": %2")
                    .arg(m_FindText, Re.errorString()));
  }
  return Re;
}

QStringList CFindReplaceDialog::GetScopeFiles() const {
  switch (m_LookIn) {
  case LOOK_IN_CURRENT_DOC:
    return m_CurrentDoc;
  case LOOK_IN_OPEN_DOCS:
    return m_OpenDocs;
  case LOOK_IN_PROJECT:
    return m_ProjectFiles;
  default:
    return QStringList();
  }
}

U32 CFindReplaceDialog::_GetFileNo(const QString& Path) const {
  return CSourceWindow::GetInstance()->GetFileNo(Path);
}

void CFindReplaceDialog::_AddToHistory(const QString& Text) {
  m_LastSearched = Text;
  // A text already used in this session keeps its place in the list; only m_LastSearched changes.
  if (m_SessionHistory.contains(Text)) return;
  m_IsUpdatingHistory = true;
  m_SessionHistory.append(Text);
  Ui.comboBoxFindWhat->insertItem(0, Text);
  while (Ui.comboBoxFindWhat->count() > MAX_HISTORY)
    Ui.comboBoxFindWhat->removeItem(Ui.comboBoxFindWhat->count() - 1);
  m_IsUpdatingHistory = false;
}

//
// Find Next / Find Previous
//

void CFindReplaceDialog::Find(QString Text, QString Path, QPoint& TextPos) {
  // An empty Text repeats the search with the previous pattern.
  if (!Text.isEmpty()) m_FindText = Text;
  if (m_FindText.isEmpty()) return;
  const QStringList Scope = GetScopeFiles();
  const int Idx = Path.isEmpty() ? -1 : (int)Scope.indexOf(Path);
  // A path outside the scope leaves the file index where the last search put it.
  if (Idx >= 0) m_FileIdx = Idx;
  m_TextPos = TextPos;
  const QRegularExpression Re = CreateRegExp();
  const int Len = Re.isValid() ? _FindInScope(Re) : 0;
  CStatusBar* pStatus = CStatusBar::GetIfCreated();
  if (Len > 0) {
    // The caller's position is changed only when something was found.
    TextPos = m_TextPos;
    emit MatchFound(_GetFileNo(Scope.value(m_FileIdx)), m_TextPos, Len);
    // The bar keeps temporary messages itself and empties Qt's own at once, so showMessage
    // with an empty text would be dropped as "no change"; its slot takes the empty text.
    if (pStatus != nullptr)
      QMetaObject::invokeMethod(pStatus, "OnTempStatusMsgChanged", Q_ARG(QString, QString()));
  } else {
    char ac[512];
    const QString Msg =
        QString::fromUtf8(MSG_Format(MSG_SEARCH_NOT_FOUND, ac, sizeof(ac),
                                     CSourceWindow::GetInstance()->GetName().toUtf8().constData(),
                                     m_FindText.toUtf8().constData()));
    LOG_Info(Msg);
    if (pStatus != nullptr) pStatus->showMessage(Msg);
  }
  _AddToHistory(m_FindText);
}

int CFindReplaceDialog::_FindInScope(const QRegularExpression& Re) {
  const int n = (int)GetScopeFiles().size();
  // One pass more than there are files, so the starting file is visited again from its far end
  // after the wrap. With three files and index 1 the order is 1, 2, 0, 1.
  for (int i = 0; i <= n; i++) {
    const QString Path = GetScopeFiles().value(m_FileIdx);
    const int Len = _SearchDocument(Re, Path, m_TextPos, m_SearchBackward, m_SearchInlineAsmCode);
    if (Len > 0) return Len;
    _NextDocument();
    if (_IsClosing()) break;
  }
  return 0;
}

void CFindReplaceDialog::_NextDocument() {
  const int n = (int)GetScopeFiles().size();
  if (n == 0) return;
  m_FileIdx = (m_FileIdx + 1) % n;
  // Column -1 with row INT_MAX stands for the document's end; _SearchDocument clamps the row.
  m_TextPos = m_SearchBackward ? QPoint(-1, INT_MAX) : QPoint(0, 0);
}

//
// Find All
//

QString CFindReplaceDialog::GetFindAllTitle() const {
  QString Title = QStringLiteral("Find all '") + m_FindText + QLatin1Char('\'');
  const struct {
    bool Set;
    const char* sText;
  } aOptions[] = {
      {m_MatchCase, ", Match Case"},
      {m_MatchWholeWord, ", Whole Word"},
      {m_SearchInlineAsmCode, ", Include Inline Assembly Code"},
      {m_UseWildcards, ", Use Wildcards"},
      {m_UseRegexp, ", Use Regexp"},
      {m_ShowFilePaths, ", Show Filepaths"},
  };
  for (const auto& o : aOptions) {
    if (o.Set) Title += QLatin1String(o.sText);
  }
  return Title + QStringLiteral(", ") + Ui.comboBoxLookIn->currentText();
}

int CFindReplaceDialog::FindAll() {
  if (m_FindText.isEmpty()) return 0;
  const QRegularExpression Re = CreateRegExp();
  if (!Re.isValid()) return 0;
  CFindResultsWindow* pResults = CFindResultsWindow::GetInstance();
  pResults->AddPage(m_FindText, GetFindAllTitle(), true, m_SearchInlineAsmCode ? 1 : 0,
                    m_ShowFilePaths ? 1 : 0);
  pResults->ShowAndFocus();
  // _NextDocument adds one, so starting at -1 lands on the first file.
  m_FileIdx = -1;
  m_TextPos = QPoint(0, 0);
  UpdateControls();
  _NextDocument();
  // Plain text, whole word or not: every match contains the text itself.
  const bool Plain = !m_UseWildcards && !m_UseRegexp;
  // The matcher needs the same case rule as the expression; a stricter one would skip rows that
  // match.
  const QStringMatcher Literal(m_FindText, m_MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
  const int Total =
      _SearchFiles(Re, Plain ? &Literal : nullptr, GetScopeFiles(), m_SearchInlineAsmCode);
  // Adding results does not repaint the viewer, so this comes after the last one.
  pResults->UpdateSummary();
  _AddToHistory(m_FindText);
  return Total;
}
