// The source editor: construction, the document and its rows, edit buffers and highlights.
#include "gui/windows/source/CSourceEditor.h"

#include <cmath>

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "core/yfile.h"
#include "device/corequery.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/srcdoc.h"
#include "symbols/symdb.h"

namespace {

const int BLINK_MS = 500;
const int FORM_WIDTH = 615, FORM_HEIGHT = 720;

// The row every index outside the list reads.
const EDITOR_ROW g_EmptyRow;

// Paths the editor numbered itself, by number: a path the symbol database does not know
// keeps the number it got first, and a path whose hash another path holds gets the next
// free number.
QHash<U32, QString>& _OwnFileNos() {
  // One map for all editors, so a path has the same number in each of them.
  static QHash<U32, QString> Map;
  return Map;
}

QString _PathKey(const QString& Path) {
  // Lower case makes the comparison ignore case, so two spellings of one path share a number and
  // an edit buffer.
  return YFile::CleanPath(Path).toLower();
}

bool _IsFreeFileNo(U32 No, const QString& Key) {
  // Both values are reserved and never given to a path.
  if (No == 0 || No == SRCLOC_NO_FILE) return false;
  const auto It = _OwnFileNos().constFind(No);
  // A number already handed out is free only to the path that holds it. That lets a repeated
  // request stop at the number the path got before.
  if (It != _OwnFileNos().constEnd()) return *It == Key;
  const QString DbPath = ELF_GetSrcFilePath(No);
  return DbPath.isEmpty() || _PathKey(DbPath) == Key;
}

} // namespace

bool EDITOR_SELECTION::IsEmpty() const {
  // A negative coordinate marks a selection that was never set.
  if (StartCol < 0 || StartRow < 0 || EndCol < 0 || EndRow < 0) return true;
  // Both coordinates must match, so a block over several rows with equal columns does not count as
  // empty.
  return StartCol == EndCol && StartRow == EndRow;
}

QRect EDITOR_SELECTION::Normalized() const {
  // A block sorts columns and rows independently, and its bottom is one past the last row. From
  // column 8, row 5 to column 2, row 3 it gives left 2, top 3, right 8, bottom 6.
  if (Block) {
    const int Left = std::min(StartCol, EndCol), Top = std::min(StartRow, EndRow);
    const int Right = std::max(StartCol, EndCol), Bottom = std::max(StartRow, EndRow) + 1;
    return QRect(QPoint(Left, Top), QPoint(Right, Bottom));
  }
  QPoint a(StartCol, StartRow), b(EndCol, EndRow);
  if (a.x() < 0 || a.y() < 0) a = QPoint(0, 0);
  if (b.x() < 0 || b.y() < 0) b = QPoint(0, 0);
  // A running selection is ordered by row first and by column only within one row. From column 10,
  // row 2 to column 3, row 4 nothing is swapped, so right can be smaller than left. Callers must
  // read the corners, not the width.
  if (b.y() < a.y() || (b.y() == a.y() && b.x() < a.x())) std::swap(a, b);
  return QRect(a, b); // left/top the earlier position, right/bottom the later one
}

void Ui_SourceEditor::setupUi(QFrame* pSourceEditor) {
  pSourceEditor->setObjectName(QStringLiteral("SourceEditor"));
  pSourceEditor->resize(FORM_WIDTH, FORM_HEIGHT);
  gridLayout = new QGridLayout(pSourceEditor);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setSpacing(0);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  canvasWidget = new QWidget(pSourceEditor);
  canvasWidget->setObjectName(QStringLiteral("canvasWidget"));
  QSizePolicy Policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  Policy.setHorizontalStretch(0);
  Policy.setVerticalStretch(0);
  Policy.setHeightForWidth(canvasWidget->sizePolicy().hasHeightForWidth());
  canvasWidget->setSizePolicy(Policy);
  // The only item of a layout without margins or spacing, so the canvas fills the frame.
  gridLayout->addWidget(canvasWidget, 0, 0, 2, 1);
  pSourceEditor->setWindowTitle(QCoreApplication::translate("SourceEditor", "SourceEditor"));
}

CSourceEditor::CSourceEditor(QWidget* pParent) : QFrame(pParent) {
  m_TabWidth = (I32)SYSVAR_GetInt(PREF_TAB_SPACING);
  m_ShowLineNumbers = SYSVAR_GetInt(PREF_LINE_NUMBER_FREQ) != 0;
  m_ShowExpIndicators = SYSVAR_GetInt(PREF_SHOW_EXP_INDICATORS) != 0;
  m_Ui.setupUi(this);
  m_pBlinkTimer = new CTimer(this);
  m_pBlinkTimer->setInterval(BLINK_MS);
  m_pBlinkTimer->setSingleShot(false);
  QWidget* pCanvas = m_Ui.canvasWidget;
  pCanvas->setCursor(Qt::IBeamCursor);
  pCanvas->setMouseTracking(true);
  pCanvas->setFocusPolicy(Qt::StrongFocus);
  pCanvas->setAutoFillBackground(false);
  // The background is not erased before painting, so Paint has to cover the whole region it is
  // asked for.
  pCanvas->setAttribute(Qt::WA_OpaquePaintEvent);
  // Focus given to the editor goes to the canvas, where the filter below picks up the keys.
  setFocusProxy(pCanvas);
  setAttribute(Qt::WA_AcceptTouchEvents);
  connect(this, &CSourceEditor::DocumentEdited, this, &CSourceEditor::OnDocumentEdited);
  connect(m_pBlinkTimer, &QTimer::timeout, this, &CSourceEditor::OnCursorBlinkTimerTimeout);
  // The canvas is filtered for painting, keys, mouse and focus, the editor itself for the wheel.
  pCanvas->installEventFilter(this);
  installEventFilter(this);
  // Needs the form and the blink timer made above: it stops the timer and updates the canvas.
  Clear();
  DiscardAllEdits();
}

CSourceEditor::~CSourceEditor() {
  // The filters go first, so that no event reaches eventFilter while the members are being taken
  // down.
  removeEventFilter(this);
  m_Ui.canvasWidget->removeEventFilter(this);
  // The edit widgets have no parent, so nothing but this class deletes them.
  DiscardAllEdits();
}

bool CSourceEditor::eventFilter(QObject* pWatched, QEvent* pEvent) {
  QWidget* pCanvas = m_Ui.canvasWidget;
  const QEvent::Type Type = pEvent->type();
  if (pWatched == pCanvas && Type == QEvent::Paint) {
    // Done at each paint, before Paint runs, so the bars match the rows about to be drawn.
    UpdateScrollBars();
    // The region is kept only while Paint runs and emptied right after it.
    m_PaintRegion = static_cast<QPaintEvent*>(pEvent)->region();
    Paint();
    m_PaintRegion = QRegion();
    // Returning true keeps the canvas's own paint handler from running.
    return true;
  }
  if (pWatched == pCanvas && Type == QEvent::KeyPress && HasFocus())
    return OnKeyPressed(static_cast<QKeyEvent*>(pEvent));
  // Painting and keys are handled above and so work without rows. Mouse, focus and wheel events
  // are not, so a focus gained while there are no rows does not start the caret; SetDocument makes
  // up for that.
  if (m_Rows.isEmpty()) return QFrame::eventFilter(pWatched, pEvent);
  if (pWatched == pCanvas) {
    switch (Type) {
    case QEvent::MouseButtonPress:
      OnMouseButtonClicked(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::MouseButtonDblClick:
      OnMouseButtonDoubleClicked(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::MouseMove:
      OnMouseMoved(static_cast<QMouseEvent*>(pEvent));
      break;
    case QEvent::FocusIn:
      m_pBlinkTimer->start();
      break;
    case QEvent::FocusOut:
      m_pBlinkTimer->stop();
      pCanvas->update();
      break;
    default:
      break;
    }
  } else if (pWatched == this && Type == QEvent::Wheel) {
    OnMouseWheelScrolled(static_cast<QWheelEvent*>(pEvent));
  }
  // Handled mouse, focus and wheel events still go on to the normal processing.
  return QFrame::eventFilter(pWatched, pEvent);
}

//
// Setters
//

void CSourceEditor::SetScrollBars(QScrollBar* pHorizontal, QScrollBar* pVertical) {
  m_pHScrollBar = pHorizontal;
  m_pVScrollBar = pVertical;
}

void CSourceEditor::SetShowLineNumbers(bool Show) {
  m_ShowLineNumbers = Show;
  m_Ui.canvasWidget->update();
}

void CSourceEditor::SetShowExpansionIndicators(bool Show) {
  m_ShowExpIndicators = Show;
  m_Ui.canvasWidget->update();
}

void CSourceEditor::SetSyntaxColoring(bool On) {
  m_SyntaxColoring = On;
  m_Ui.canvasWidget->update();
}

void CSourceEditor::SetEditorFont(const QFont& Font) {
  setFont(Font);
  m_Ui.canvasWidget->setFont(Font);
  OnFontChanged(Font);
}

void CSourceEditor::SetTabSpacing(int Width) {
  m_TabWidth = std::max(Width, 0);
  // -1 is the not-yet-known mark; GetRowIndent works the value out again when it is next asked
  // for.
  for (EDITOR_ROW& r : m_Rows)
    r.Indent = -1;
  m_SpanGen++;
  m_WidestRow = -1;
}

void CSourceEditor::ClearSpanCaches() {
  m_SpanGen++; // a new generation, so clearing does not walk the rows
}

void CSourceEditor::SetPcLoc(const CSrcLoc& Loc) {
  m_PcLoc = Loc;
  // The PC location stands for a whole line, so its column is dropped.
  m_PcLoc.Column = 0;
}

void CSourceEditor::SetSavedScrollPos(I32 Horizontal, I32 Vertical) {
  m_SavedHScroll = Horizontal;
  m_SavedVScroll = Vertical;
}

//
// Document
//

U32 CSourceEditor::GetFileNo(const QString& FilePathOrName) {
  const U32 DbNo = ELF_GetSrcFileNo(FilePathOrName);
  // A number from the symbol database always wins; the editor's own numbering is only for paths
  // the database does not know.
  if (DbNo != SRCLOC_NO_FILE) return DbNo;
  const QString Key = _PathKey(FilePathOrName);
  U32 No = CSrcLoc::CalcFileNo(FilePathOrName);
  // Counts up from the path's hash until a number is free or already belongs to this path. If
  // another path holds the hash 5, this one gets 6 when that is free. Past the largest value the
  // counter wraps to 0, which is refused, and goes on from 1.
  while (!_IsFreeFileNo(No, Key))
    No++;
  _OwnFileNos().insert(No, Key);
  return No;
}

const CSourceEditor::EDIT_BUFFER* CSourceEditor::_FindBuffer(U32 FileNo,
                                                             const QString& Path) const {
  const auto It = m_EditBuffers.constFind(FileNo);
  // The number alone is not enough, since it may have come to mean another path; the stored path
  // has to match too. The pointer returned is good only until m_EditBuffers changes.
  if (It == m_EditBuffers.constEnd() || _PathKey(It->Path) != _PathKey(Path)) return nullptr;
  return &*It;
}

void CSourceEditor::SetDocument(const QString& Text, const QString& FilePath) {
  const EDIT_BUFFER* pBuffer = _FindBuffer(GetFileNo(FilePath), FilePath);
  // An edit buffer for the path takes precedence over the text passed in, so opening a file again
  // keeps its unsaved edits.
  _BuildRows(pBuffer ? pBuffer->pEdit->toPlainText() : Text, FilePath);
  RestoreExpansions();
  // The focus may have arrived while there were no rows, when eventFilter ignores it, so the caret
  // timer is started here.
  if (!Text.isEmpty() && HasFocus()) m_pBlinkTimer->start();
  _HideToolTip();
  UpdateScrollBars();
  m_Ui.canvasWidget->update();
}

void CSourceEditor::_BuildRows(const QString& Text, const QString& FilePath) {
  m_InstTexts.clear();
  // Line highlights belong to the file being replaced. Address highlights do not depend on the
  // file and are kept.
  m_LineHighlights.clear();
  m_Path = FilePath;
  m_Extension = YFile::GetExtension(FilePath);
  m_FileNo = FilePath.isEmpty() ? SRCLOC_NO_FILE : GetFileNo(FilePath);
  m_Text = Text;
  m_Rows.clear();
  m_WidestRow = -1;
  // Row texts are views into m_Text, not copies. m_Text must therefore stay unchanged as long as
  // these rows are in use, and the views must not be taken from the Text parameter, which the
  // caller owns.
  const QStringView All(m_Text);
  for (const SRCDOC_LINE& l : SRCDOC_GetLines(All)) {
    EDITOR_ROW r;
    // Lines count from 1; the size is read before the row is appended.
    r.Line = (I32)m_Rows.size() + 1;
    r.TextStart = l.Start;
    r.TextLen = l.Len;
    r.Text = All.mid(l.Start, l.Len);
    // True when each character is ASCII, which includes tabs and an empty line; one accented
    // letter makes it false.
    r.FixedWidth =
        std::all_of(r.Text.begin(), r.Text.end(), [](QChar c) { return c.unicode() < 128; });
    r.CommentState = l.CommentState;
    m_Rows.append(r);
  }
  // Taken while there is exactly one row per source line; SetDocument restores the expansions only
  // afterwards.
  m_LineCount = m_Rows.size();
}

void CSourceEditor::Clear() {
  m_pBlinkTimer->stop();
  // Has to come before SetDocument, which sets m_FileNo to SRCLOC_NO_FILE for the empty path; the
  // edits would then no longer be found.
  DiscardEdits(m_FileNo);
  SetDocument(QString(), QString());
  m_Cursor = QPoint(-1, -1);
  m_CaretPhase = false;
  m_PreferredCol = 0;
  m_Selection = EDITOR_SELECTION();
}

void CSourceEditor::_EnsureTextEdit() {
  if (_FindBuffer(m_FileNo, m_Path)) return;
  DiscardEdits(m_FileNo); // a buffer of another path under this number
  QPlainTextEdit* pEdit = new QPlainTextEdit();
  pEdit->hide();
  // Setting the plain text resets the undo history, so a new buffer starts with 0 undo steps, the
  // base for the unsaved-changes test.
  pEdit->setPlainText(m_Text);
  pEdit->document()->setMetaInformation(QTextDocument::DocumentUrl, m_Path);
  m_EditBuffers.insert(m_FileNo, EDIT_BUFFER{pEdit, m_Path});
}

QPlainTextEdit* CSourceEditor::GetTextEdit() {
  if (const EDIT_BUFFER* p = _FindBuffer(m_FileNo, m_Path)) return p->pEdit;
  // Shared by all editors without a buffer for their file, so text written into it would turn up
  // in each of them.
  static QPlainTextEdit* s_pEmpty = new QPlainTextEdit(); // never shown
  return s_pEmpty;
}

QString CSourceEditor::GetEditedText(const QString& FilePath) const {
  const EDIT_BUFFER* p = _FindBuffer(GetFileNo(FilePath), FilePath);
  // An empty result means either no buffer or a text edited down to nothing.
  return p ? p->pEdit->toPlainText() : QString();
}

void CSourceEditor::DiscardEdits(U32 FileNo) {
  const auto It = m_EditBuffers.find(FileNo);
  if (It == m_EditBuffers.end()) return;
  delete It->pEdit;
  m_EditBuffers.erase(It);
  m_SaveStates.remove(FileNo);
  // Sent after buffer and save state are gone, so a receiver that asks HasUnsavedChanges gets the
  // same answer. The rows are not rebuilt here; that takes a new SetDocument.
  emit DocumentStateChanged(FileNo, false);
  m_Ui.canvasWidget->update();
}

// Sends no DocumentStateChanged, unlike DiscardEdits, and so can also run from the destructor.
void CSourceEditor::DiscardAllEdits() {
  for (EDIT_BUFFER& b : m_EditBuffers)
    delete b.pEdit;
  m_EditBuffers.clear();
  m_SaveStates.clear();
}

void CSourceEditor::MarkDocumentSaved(U32 FileNo) {
  const auto It = m_EditBuffers.constFind(FileNo);
  EDIT_SAVE_STATE s;
  // The undo step count at the time of saving identifies the saved state; without a buffer it is
  // 0.
  s.SavedUndoSteps =
      It != m_EditBuffers.constEnd() ? It->pEdit->document()->availableUndoSteps() : 0;
  m_SaveStates.insert(FileNo, s);
  emit DocumentStateChanged(FileNo, HasUnsavedChanges(FileNo));
}

bool CSourceEditor::HasUnsavedChanges(U32 FileNo) const {
  const auto It = m_SaveStates.constFind(FileNo);
  if (It == m_SaveStates.constEnd()) return false;
  if (It->EditedSinceSave) return true;
  const auto b = m_EditBuffers.constFind(FileNo);
  const int Steps = b != m_EditBuffers.constEnd() ? b->pEdit->document()->availableUndoSteps() : 0;
  // Catches undoing past a save. Saved at 5 steps and undone to 0, OnDocumentEdited clears the
  // edited flag, but 0 differs from 5 and the file still counts as changed.
  return Steps != It->SavedUndoSteps;
}

void CSourceEditor::OnDocumentEdited(EDIT_EVENT) {
  const auto b = m_EditBuffers.constFind(m_FileNo);
  const int Steps = b != m_EditBuffers.constEnd() ? b->pEdit->document()->availableUndoSteps() : 0;
  // The index operator creates the entry on the first edit; until then HasUnsavedChanges finds
  // none and answers false.
  m_SaveStates[m_FileNo].EditedSinceSave = Steps > 0;
  emit DocumentStateChanged(m_FileNo, HasUnsavedChanges(m_FileNo));
}

//
// Rows
//

const EDITOR_ROW& CSourceEditor::GetRow(int Row) const {
  return Row >= 0 && Row < m_Rows.size() ? m_Rows[Row] : g_EmptyRow;
}

QPoint CSourceEditor::GetRowOfSrcLoc(const CSrcLoc& Loc) const {
  const I32 Line = (I32)std::min<U32>(Loc.Line, 0x7FFFFFFF);
  const auto First = m_Rows.begin() + std::min<qsizetype>(std::max(Line - 1, 0), m_Rows.size());
  const auto It = std::lower_bound(First, m_Rows.end(), Line,
                                   [](const EDITOR_ROW& r, I32 l) { return r.Line < l; });
  const int Row = (int)(It - m_Rows.begin());
  // A line past the end gives the row count as the row, which GetRow answers with the empty row.
  if (Loc.Column == 0 || It == m_Rows.end()) return QPoint(0, Row);
  const EDITOR_ROW& r = *It;
  // A column beyond the line's text falls back to the start of the row.
  if (r.Text.isEmpty() || Loc.Column >= (U32)r.TextLen) return QPoint(0, Row);
  return QPoint(StrConv::IndexToColumn(r.Text, (int)Loc.Column, m_TabWidth), Row);
}

U64 CSourceEditor::GetRowAddr(int Row) {
  if (Row < 0 || Row >= m_Rows.size()) return ~0ULL;
  EDITOR_ROW& r = m_Rows[Row];
  // Looked up on first use and kept in the row. A result of ~0 equals the not-yet-known mark, so
  // such a row is looked up again at the next call.
  if (r.Addr == ~0ULL) r.Addr = ELF_GetSrcLocAddr(CSrcLoc(m_FileNo, (U32)r.Line));
  return r.Addr;
}

bool CSourceEditor::IsRamCodeLine(int Row) {
  if (Row < 0 || Row >= m_Rows.size() || m_Rows[Row].Kind != 1 || m_Rows[Row].Line <= 0)
    return false;
  const CSrcLoc Loc(m_FileNo, (U32)m_Rows[Row].Line);
  if (!ELF_SrcLocHasCode(Loc)) return false;
  const U64 Addr = GetRowAddr(Row);
  // Counts as RAM code when the line has an address without instruction info there, yet the
  // symbols know a function at it.
  if (Addr == ~0ULL || Core::HasInstInfo(Addr)) return false;
  return ELF_GetFuncAtAddr(Addr, false) != 0;
}

U64 CSourceEditor::GetRowEndAddr(int Row) {
  if (Row < 0 || Row >= m_Rows.size()) return ~0ULL;
  if (m_Rows[Row].EndAddr == ~0ULL) {
    const QList<U64> Addrs = ELF_GetSrcLineAddrs(CSrcLoc(m_FileNo, (U32)m_Rows[Row].Line));
    // Without listed addresses the row ends where it starts.
    m_Rows[Row].EndAddr = Addrs.isEmpty() ? GetRowAddr(Row) : Addrs.last();
  }
  return m_Rows[Row].EndAddr;
}

int CSourceEditor::GetParentRow(int Row) const {
  // Inserted rows stand below their source line, so walking up reaches it. Row 0 ends the walk
  // whatever its kind.
  while (Row > 0 && GetRow(Row).Kind != 1)
    Row--;
  return std::max(Row, 0);
}

int CSourceEditor::GetRowIndent(int Row) {
  if (Row < 0 || Row >= m_Rows.size()) return 0;
  if (m_Rows[Row].Indent != -1) return m_Rows[Row].Indent;
  int Indent = 0;
  if (m_Rows[Row].Kind != 1 && SYSVAR_GetInt(PREF_INDENT_INLINE_ASSEMBLY) != 0) {
    // An inserted row is indented by up to 5 columns, but less than its source line's length: 20
    // characters give 5, 3 characters give 2. The result is cached, so a change of the preference
    // shows only after Indent is set back to -1.
    const int Parent = GetParentRow(Row);
    // An empty source line must not give -1, the not-yet-known mark.
    Indent = std::max(GetRowIndent(Parent) + std::min(m_Rows[Parent].TextLen - 1, 5), 0);
  }
  m_Rows[Row].Indent = Indent;
  return Indent;
}

int CSourceEditor::GetRowWidth(int Row) {
  const EDITOR_ROW& r = GetRow(Row);
  // In columns, not pixels, with tabs expanded.
  const int Width = StrConv::IndexToColumn(r.Text, r.TextLen, m_TabWidth);
  return r.Kind == 1 ? Width : Width + GetRowIndent(Row);
}

QString CSourceEditor::GetRowDisplayText(int Row) {
  const EDITOR_ROW& r = GetRow(Row);
  // Tabs are expanded before the indent is put in front, so tab stops count from the start of the
  // text. GetRowWidth adds the indent in the same way, and the two have to agree.
  QString Text = StrConv::ExpandTabs(r.Text.toString(), m_TabWidth, 0);
  if (r.Kind != 1 && !Text.isEmpty())
    Text.prepend(QLatin1String(UTIL_GetBlanks(GetRowIndent(Row))));
  return Text;
}

//
// Highlights, font, focus
//

void CSourceEditor::HighlightLine(const CSrcLoc& Loc, const QColor& Color) {
  m_LineHighlights[(I32)Loc.Line] = Color.rgba();
}

void CSourceEditor::HighlightAddr(U64 Addr, const QColor& Color) {
  m_AddrHighlights[Addr] = Color.rgba();
  UpdateChangedRows();
}

void CSourceEditor::ClearHighlights(const QColor& Color) {
  if (m_Path.isEmpty()) return;
  // An invalid colour stands for all colours; a valid one removes only highlights with exactly
  // that value, alpha included.
  if (!Color.isValid()) {
    m_LineHighlights.clear();
    m_AddrHighlights.clear();
  } else {
    const QRgb v = Color.rgba();
    m_LineHighlights.removeIf([v](const auto& e) { return e.value() == v; });
    m_AddrHighlights.removeIf([v](const auto& e) { return e.value() == v; });
  }
  UpdateChangedRows();
}

void CSourceEditor::OnFontChanged(QFont Font) {
  m_pFm = std::make_unique<QFontMetricsF>(Font);
  // Column width in whole pixels, the fraction dropped; a height of 17.2 becomes 18 below.
  m_W = (I32)m_pFm->horizontalAdvance(QLatin1Char('0'));
  // Rounded up: a truncated height cuts off the descent, where underscores are drawn.
  m_H = (I32)std::ceil(m_pFm->height());
  m_StrokeWidth = GetFontStrokeWidth(Font);
  m_DigitWidth = GetAppFontTextWidth(FONT_LINE_NUMBERS, QStringLiteral("0"));
  m_WidestRow = -1;
  m_Ui.canvasWidget->update();
}

bool CSourceEditor::HasFocus() const {
  // The nearest CWindow above decides, so the editor counts as focused along with its window. The
  // walk stops at a top-level widget without asking it; then the canvas and the frame decide.
  for (QWidget* p = parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
    if (CWindow* pWindow = qobject_cast<CWindow*>(p)) return pWindow->HasFocus();
  }
  if (!m_Ui.canvasWidget) return hasFocus();
  return m_Ui.canvasWidget->hasFocus() || hasFocus();
}

void CSourceEditor::_HideToolTip() {
  CToolTip::GetInstance()->Hide();
}

void CSourceEditor::OnCursorBlinkTimerTimeout() {
  // A full blink takes two ticks, one second at 500 ms each.
  m_CaretPhase = !m_CaretPhase;
  UpdateChangedRows();
}

void CSourceEditor::OnHScrollBarValueChanged(int) {
  m_Ui.canvasWidget->update();
}

void CSourceEditor::OnVScrollBarValueChanged(int) {
  m_Ui.canvasWidget->update();
}

bool CSourceEditor::OnPaint(QWidget* pWidget) {
  if (pWidget != m_Ui.canvasWidget) return false;
  // Repaints at once: the paint event comes back through eventFilter, which calls Paint.
  m_Ui.canvasWidget->repaint(); // a painter needs the paint event
  return true;
}
