// The hex editor's layout and painting: font metrics, the bytes per line, the text of one line,
// the painting of the dirty lines with selection, change marks and the cursor, and the title.
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolBar>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/memcache.h"
#include "gui/windows/memory/CEditOverlay.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"

namespace {

// Text colours of change marks by age 1, 2 and 3; older marks are not painted.
const U32 _aMarkColors[] = {0xFFFF0000, 0xFFAA0000, 0xFF770000};
// Taken from the table's size, so a fourth colour would make age 4 painted too, with no other
// change.
const int NUM_MARK_AGES = (int)(sizeof(_aMarkColors) / sizeof(_aMarkColors[0]));
enum : U32 { CURSOR_IN_SELECTION_COLOR = 0xFF778899 };
enum : int {
  MIN_COLUMNS = 25,         // a narrower text area shows nothing
  TOOLBAR_EXTRA_HEIGHT = 11 // tool bar height over the font's line height
};
const char _acHexDigits[] = "0123456789ABCDEF";

// Whether a valid byte shows as itself in the character column (Latin-1).
bool _IsShownChar(U8 b) {
  // Control codes (below 0x20 and 0x7F to 0x9F), the no-break space 0xA0 and the soft hyphen 0xAD
  // have no visible glyph of their own, so the caller puts a '.' in their place.
  return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b != 0xAD);
}

// The last address of a range, cut to the address space. With a MaxAddr of 0xFFFFFFFF, 16 bytes
// from 0xFFFFFFF8 would end at 0x100000007 and are cut to 0xFFFFFFFF; a sum that wraps past 64
// bits gives Max as well. Length must not be 0, which would also give Max, so the callers rule
// that out first.
U64 _LastOf(U64 Addr, U64 Length) {
  const U64 Max = _HexShared().MaxAddr;
  const U64 Last = Addr + Length - 1;
  if (Last < Addr) return Max;
  return Last > Max ? Max : Last;
}

// The youngest painted change-mark age of n bytes from Addr; 0 when none.
int _YoungestMark(const QHash<U64, U8>& Marks, U64 Addr, U32 n) {
  int Age = 0;
  for (U32 i = 0; i < n; ++i) {
    // Ages of 0 or above NUM_MARK_AGES count as unmarked: bytes aged 3, 1 and 5 give 1.
    const auto it = Marks.constFind(Addr + i);
    if (it != Marks.constEnd() && it.value() >= 1 && it.value() <= NUM_MARK_AGES &&
        (Age == 0 || it.value() < Age)) {
      Age = it.value();
    }
  }
  return Age;
}

// Queues one mark for the line being formatted; _PaintLine draws the queue after the plain text.
// Age counts from 1, hence the index Age - 1. Marks beyond the table's capacity are dropped, and
// those bytes keep the normal text colour.
void _AddMark(int Column, int Width, int Age, U32 Background) {
  HEXEDIT_SHARED& S = _HexShared();
  if (Age == 0 || S.NumMarks >= (int)HEXEDIT_MAX_MARKS) return;
  S.aMarkTable[S.NumMarks++] = {Column, Width, _aMarkColors[Age - 1], Background};
}

} // namespace

//
// Font and geometry
//

void CHexEditor::SetFont(const QFont& Font) {
  setFont(Font);
  pEditOverlay->setFont(Font);
  // Every character of the metrics font advances by exactly CharWidth pixels, so text columns
  // fall on whole pixels as the cell arithmetic assumes.
  QFont MetricsFont(Font);
  const qreal Advance = QFontMetricsF(MetricsFont).horizontalAdvance(QLatin1Char('0'));
  CharWidth = std::max(1, qRound(Advance));
  // An advance of 7.4 pixels gives a CharWidth of 7 and a spacing of -0.4. Without this the error
  // would add up along the line, and the selection, marks and cursor would drift away from their
  // characters.
  MetricsFont.setLetterSpacing(QFont::AbsoluteSpacing, CharWidth - Advance);
  LineHeight = std::max(1, QFontMetrics(MetricsFont).height());
  Form.pTextEditor->setFont(MetricsFont);
  Form.pToolBar->setFixedHeight(QFontMetrics(Font).height() + TOOLBAR_EXTRA_HEIGHT);
  RepaintAll();
}

// The largest power of two that fits the width, up to the maximum, or 0 when nothing can be shown;
// callers that divide by it or loop over it must check for 0. With 80 columns, 4-byte addresses,
// 1-byte items and groups of 4, a byte costs 4.25 columns and 69 are left after the fixed part, so
// n is 16.2 and the result 16.
U32 CHexEditor::GetBytesPerLine() const {
  if (CharWidth <= 0 || BytesPerItem == 0 || GroupSize == 0) return 0;
  const int Cols = Form.pTextEditor->width() / CharWidth;
  if (Cols < MIN_COLUMNS) return 0;
  // The cost of one byte: two digits and a character, a share of the item and group blanks.
  const float Cost = 3.0f + 1.0f / (float)BytesPerItem + 1.0f / (float)GroupSize;
  // The address digits, the two blanks after them and the blank before the characters, as
  // _FormatLine writes them.
  const float Fixed = (float)(2 * _HexShared().AddrWidth + 3);
  const float n = ((float)Cols - Fixed) / Cost;
  U32 Result = 1;
  while (Result < HEXEDIT_MAX_BYTES_PER_LINE && (float)(Result * 2) <= n)
    Result *= 2;
  return Result;
}

U32 CHexEditor::GetVisibleLines() const {
  if (!Form.pTextEditor->isVisible() || LineHeight <= 0) return 0;
  // One line more than fits whole, so that a line cut by the lower edge is painted too: a height
  // of 205 at 16 pixels a line gives 12 + 1 lines.
  const U32 Lines = (U32)std::max(0, Form.pTextEditor->height() / LineHeight) + 1;
  const U32 Bpl = GetBytesPerLine();
  // The page buffers bound what one view shows.
  return Bpl == 0 ? Lines : std::min(Lines, (U32)HEXEDIT_PAGE_SIZE / Bpl);
}

U32 CHexEditor::GetVisibleBytes() const {
  return GetVisibleLines() * GetBytesPerLine();
}

// Columns from the first hex digit to the last, without the blank after the last item. For 16
// bytes in 4-byte items and groups of 8 that is 4 + 32 - 1 + 1 = 36. It must match what
// _FormatHexItems writes, since OnMouseButtonPressed uses it to tell a click on the characters
// from one on the digits.
int CHexEditor::GetHexAreaWidth() const {
  const U32 Bpl = GetBytesPerLine();
  if (BytesPerItem == 0 || Bpl / BytesPerItem == 0) return 0;
  const int Items = (int)(Bpl / BytesPerItem);
  const int Groups = GroupSize > 0 ? std::max(0, (int)Bpl / GroupSize - 1) : 0;
  return Items + 2 * (int)Bpl - 1 + Groups;
}

U64 CHexEditor::AlignToItem(U64 Addr) const {
  if (BytesPerItem == 0) return Addr;
  // Items are counted from the start of the line, not from address 0, because a view may begin at
  // an unaligned address. With a line start of 0x1002 and 4-byte items, 0x1007 is 5 bytes in, 5 %
  // 4 is 1, and the item starts at 0x1006.
  return Addr - (Addr - GetLineStart(Addr)) % BytesPerItem;
}

bool CHexEditor::IsLineVisible(int Line) const {
  return Line >= 0 && (U32)Line < GetVisibleLines();
}

// Only marks the lines. Nothing is painted until an update of the viewport brings a paint event,
// which RepaintAll requests as well.
void CHexEditor::InvalidateAllLines() {
  DirtyLines.clear();
  const U32 Lines = GetVisibleLines();
  for (U32 i = 0; i < Lines; ++i)
    DirtyLines.insert((int)i);
}

void CHexEditor::RepaintAll() {
  InvalidateAllLines();
  Form.pTextEditor->viewport()->update();
}

QRect CHexEditor::_LineBand(int Line) const {
  return QRect(0, Line * LineHeight, Form.pTextEditor->viewport()->width(), LineHeight);
}

// Asks for a repaint of the dirty bands alone. The set is left as it is, because OnPaint reads it
// when the event arrives and clears it then.
void CHexEditor::_UpdateDirtyLines() {
  if (DirtyLines.isEmpty()) return;
  QRegion Region;
  for (int Line : DirtyLines)
    Region += _LineBand(Line);
  Form.pTextEditor->viewport()->update(Region);
}

//
// Line text
//

void CHexEditor::_FillPage(U64 Addr, U64 Length) const {
  HEXEDIT_SHARED& S = _HexShared();
  Length = std::min(Length, (U64)HEXEDIT_PAGE_SIZE);
  if (Length == 0) return;
  // Bytes the cache does not cover keep this state and show as dots.
  memset(S.abPageData, 0, (size_t)Length);
  memset(S.abPageStatus, MEMCACHE_NOT_CACHED, (size_t)Length);
  // The copies below trust Cache.Size, so a cache whose arrays are shorter than it claims is
  // treated as empty.
  if (Cache.Size == 0 || (U64)Cache.Data.size() < Cache.Size ||
      (U64)Cache.Status.size() < Cache.Size || Cache.Address > S.MaxAddr) {
    return;
  }
  // Inclusive ends, because an exclusive end would wrap to 0 at the top of a 64-bit space. For a
  // line of 16 bytes at 0x100 and a cache starting at 0x108, From is 0x108 and To 0x10F, so 8
  // bytes go to offset 8 of the page.
  const U64 LineLast = _LastOf(Addr, Length), CacheLast = _LastOf(Cache.Address, Cache.Size);
  if (LineLast < Cache.Address || Addr > CacheLast) return;
  const U64 From = std::max(Addr, Cache.Address), To = std::min(LineLast, CacheLast);
  const size_t n = (size_t)(To - From + 1);
  memcpy(S.abPageData + (From - Addr), Cache.Data.constData() + (From - Cache.Address), n);
  memcpy(S.abPageStatus + (From - Addr), Cache.Status.constData() + (From - Cache.Address), n);
}

// Builds the line in the shared text buffer and returns its length; the text is not
// zero-terminated, so callers must use that length. _FillPage must have run for the same range
// just before, as index 0 of the page buffers is taken to be address a. The marks of the previous
// line are dropped here.
int CHexEditor::_FormatLine(U64 a, U64 b) {
  HEXEDIT_SHARED& S = _HexShared();
  S.NumMarks = 0;
  b = std::min(b, (U64)HEXEDIT_MAX_BYTES_PER_LINE);
  // 1: a line passing the end of the address space has no bytes to show.
  const bool NoBytes = b == 0 || a + b - 1 < a || a + b - 1 > S.MaxAddr;
  // 2: the address, cut to the address width, and two blanks.
  const U64 Shown = S.AddrWidth >= 8 ? a : a & S.MaxAddr;
  int n = snprintf(S.acLineText, HEXEDIT_LINE_TEXT_SIZE, "%0*llX  ", (int)(2 * S.AddrWidth),
                   (unsigned long long)Shown);
  // 3-5: the items, a blank, the characters.
  n = _FormatHexItems(a, b, NoBytes, n);
  S.acLineText[n++] = ' ';
  return _FormatChars(a, b, NoBytes, n);
}

int CHexEditor::_FormatHexItems(U64 a, U64 b, bool NoBytes, int n) {
  HEXEDIT_SHARED& S = _HexShared();
  char* p = S.acLineText;
  const U32 s = BytesPerItem;
  // Bytes that make no whole item get no digits, only characters: 4 bytes a line with 8-byte items
  // give 0 items.
  const U32 Items = s != 0 ? (U32)(b / s) : 0;
  const bool AnyMarks = !ChangeMarks.isEmpty() && !NoBytes;
  const U32 Base = QApplication::palette().color(QPalette::Base).rgba();
  for (U32 i = 0; i < Items; ++i) {
    // Each item by the status of its first byte.
    const U32 o = i * s;
    const U8 Status = NoBytes ? (U8)MEMCACHE_NOT_CACHED : S.abPageStatus[o];
    if (Status == MEMCACHE_NOT_CACHED || Status == MEMCACHE_FAILED) {
      memset(p + n, Status == MEMCACHE_FAILED ? '-' : '.', 2 * s);
    } else {
      // The item's bytes in display order: the first byte leftmost when big-endian.
      for (U32 k = 0; k < s; ++k) {
        // Little-endian items are read from their last byte: 78 56 34 12 in memory shows as
        // 12345678.
        const U8 Byte = S.abPageData[BigEndian ? o + k : o + s - 1 - k];
        p[n + 2 * k] = _acHexDigits[Byte >> 4];
        p[n + 2 * k + 1] = _acHexDigits[Byte & 0xF];
      }
      // One mark spans all digits of the item, in the colour of its most recently changed byte.
      // Items shown as dots or dashes get none.
      if (AnyMarks) _AddMark(n, (int)(2 * s), _YoungestMark(ChangeMarks, a + o, s), Base);
    }
    n += (int)(2 * s);
    p[n++] = ' ';
    // The second blank between groups, left out after the last item; GetHexAreaWidth counts the
    // same blanks.
    if (i + 1 < Items && GroupSize != 0 && ((i + 1) * s) % (U32)GroupSize == 0) p[n++] = ' ';
  }
  return n;
}

int CHexEditor::_FormatChars(U64 a, U64 b, bool NoBytes, int n) {
  HEXEDIT_SHARED& S = _HexShared();
  const bool AnyMarks = !ChangeMarks.isEmpty() && !NoBytes;
  const U32 Base = QApplication::palette().color(QPalette::Base).rgba();
  for (U32 k = 0; k < b; ++k) {
    // Stricter than the hex digits: any status other than valid gives a '.', and so does a failed
    // read, which shows dashes there.
    const bool Valid = !NoBytes && S.abPageStatus[k] == MEMCACHE_VALID;
    S.acLineText[n + (int)k] = Valid && _IsShownChar(S.abPageData[k]) ? (char)S.abPageData[k] : '.';
    if (AnyMarks) _AddMark(n + (int)k, 1, _YoungestMark(ChangeMarks, a + k, 1), Base);
  }
  return n + (int)b;
}

QString CHexEditor::GetLineText(int Line) {
  const U64 Bpl = GetBytesPerLine();
  if (Bpl == 0 || Line < 0) return QString();
  const U64 Start = Cache.Address + (U64)Line * Bpl;
  _FillPage(Start, Bpl);
  return QString::fromLatin1(_HexShared().acLineText, _FormatLine(Start, Bpl));
}

//
// Painting
//

void CHexEditor::_SelectionColumns(int Line, int* pHexFirst, int* pHexLast, int* pCharFirst,
                                   int* pCharLast) const {
  *pHexFirst = *pHexLast = *pCharFirst = *pCharLast = -1;
  const U64 Bpl = GetBytesPerLine();
  if (Selection.Length == 0 || Bpl == 0) return;
  const U64 Lo = std::min(Selection.Anchor, Selection.End);
  const U64 Hi = std::max(Selection.Anchor, Selection.End);
  const U64 LineStart = Cache.Address + (U64)Line * Bpl;
  const U64 LineLast = _LastOf(LineStart, Bpl);
  if (Hi < LineStart || Lo > LineLast) return;
  const U64 From = std::max(Lo, LineStart), To = std::min(Hi, LineLast);
  // Every byte is visited because address order is not column order: in a little-endian item the
  // lowest address is rightmost. The loop leaves at To before stepping, since x <= To would hold
  // forever if To were the highest 64-bit address.
  for (U64 x = From;; ++x) {
    const int First = GetHexColumn(x, 0), Last = GetHexColumn(x, 1);
    if (*pHexFirst < 0 || First < *pHexFirst) *pHexFirst = First;
    if (Last > *pHexLast) *pHexLast = Last;
    if (x == To) break;
  }
  *pCharFirst = GetAsciiColumn(From);
  *pCharLast = GetAsciiColumn(To);
}

void CHexEditor::_PaintLine(QPainter& P, int Line, bool Enabled) {
  HEXEDIT_SHARED& S = _HexShared();
  const QRect Band = _LineBand(Line);
  const QColor BaseColor = Form.pTextEditor->palette().color(QPalette::Base);
  P.fillRect(Band, BaseColor);
  const U64 Bpl = GetBytesPerLine();
  const U64 Start = Cache.Address + (U64)Line * Bpl;
  if (Start >= S.MaxAddr || Start < Cache.Address) return; // beyond the address space: blank
  // Turns a span of text columns, both ends included, into pixels: columns 3 to 4 at 8 pixels each
  // start at Margin + 24 and are 16 wide.
  auto Cells = [this, &Band](int First, int Last) {
    return QRect(Margin + First * CharWidth, Band.top(), (Last - First + 1) * CharWidth,
                 Band.height());
  };
  const bool Focus = Form.pTextEditor->hasFocus();
  const QPalette::ColorGroup Group = Focus ? QPalette::Active : QPalette::Inactive;
  const QPalette AppPalette = QApplication::palette();
  const QColor Highlight = AppPalette.color(Group, QPalette::Highlight);
  const QColor HighlightedText = AppPalette.color(Group, QPalette::HighlightedText);
  const QColor Text = Form.pTextEditor->palette().color(QPalette::Active, QPalette::Text);
  int HexFirst, HexLast, CharFirst, CharLast;
  _SelectionColumns(Line, &HexFirst, &HexLast, &CharFirst, &CharLast);
  const QRect HexSel = HexFirst >= 0 ? Cells(HexFirst, HexLast) : QRect();
  const QRect CharSel = CharFirst >= 0 ? Cells(CharFirst, CharLast) : QRect();
  if (Enabled) {
    P.fillRect(HexSel, Highlight);
    P.fillRect(CharSel, Highlight);
  }
  // The line text, widened into the shared string without reallocating it.
  _FillPage(Start, Bpl);
  const int n = Bpl != 0 ? _FormatLine(Start, Bpl) : 0;
  S.LineString.resize(n);
  QChar* pText = S.LineString.data();
  for (int i = 0; i < n; ++i)
    pText[i] = QChar((uchar)S.acLineText[i]);
  const int Baseline = Band.top() + P.fontMetrics().ascent();
  P.setPen(Text);
  if (HexSel.isEmpty()) {
    P.drawText(Margin, Baseline, S.LineString);
  } else {
    // The whole string is drawn twice under complementary clips, so the colour changes exactly at
    // the selection's edge and the text keeps its positions. The clip must be off again before the
    // marks and the cursor are drawn.
    const QRegion Selected = QRegion(HexSel) + QRegion(CharSel);
    P.setClipRegion(Selected);
    P.setPen(HighlightedText);
    P.drawText(Margin, Baseline, S.LineString);
    P.setClipRegion(QRegion(Band) - Selected);
    P.setPen(Text);
    P.drawText(Margin, Baseline, S.LineString);
    P.setClipping(false);
  }
  // The change marks.
  for (int i = 0; i < S.NumMarks; ++i) {
    const HEXEDIT_MARK& m = S.aMarkTable[i];
    if (m.Column < 0 || m.Column + m.Width >= (int)HEXEDIT_LINE_TEXT_SIZE || m.Column >= n) {
      continue;
    }
    const QRect Cell = Cells(m.Column, m.Column + m.Width - 1);
    // The plain text is already there, so the cell is wiped before its characters are drawn again
    // in the mark's colour. A mark on the normal background gets the selection's highlight put
    // back; one with its own background covers it.
    if (m.Background == BaseColor.rgba()) {
      P.fillRect(Cell, BaseColor);
      if (Enabled) {
        P.fillRect(Cell & HexSel, Highlight);
        P.fillRect(Cell & CharSel, Highlight);
      }
    } else {
      P.fillRect(Cell, QColor::fromRgba(m.Background));
    }
    P.setPen(QColor::fromRgba(m.Color));
    P.drawText(Cell.left(), Baseline, S.LineString.mid(m.Column, m.Width));
  }
  // The cursor, in both columns.
  if (!Enabled || GetLineOfAddress(Cursor.Address) != Line) return;
  // Drawn last, so that it lies over selection and marks.
  const int aColumn[2] = {GetHexColumn(Cursor.Address, Cursor.Digit),
                          GetAsciiColumn(Cursor.Address)};
  const QRect aSel[2] = {HexSel, CharSel};
  for (int k = 0; k < 2; ++k) {
    const QRect Cell = Cells(aColumn[k], aColumn[k]);
    // The cursor normally has the highlight colour, which would vanish inside a highlighted
    // selection.
    const bool InSelection = Focus && Cell.intersects(aSel[k]);
    P.fillRect(Cell, InSelection ? QColor::fromRgba(CURSOR_IN_SELECTION_COLOR) : Highlight);
    if (aColumn[k] >= 0 && aColumn[k] < n) {
      P.setPen(HighlightedText);
      P.drawText(Cell.left(), Baseline, QString(S.LineString[aColumn[k]]));
    }
  }
}

// Called by eventFilter for the viewport's paint events; true keeps the text area from painting
// there itself. A null region with no dirty lines means all lines.
bool CHexEditor::OnPaint(QWidget* pWidget, const QRegion* pRegion) {
  QWidget* pViewport = Form.pTextEditor->viewport();
  if (pWidget != pViewport) return false;
  QPainter P(pViewport);
  P.setFont(Form.pTextEditor->font());
  const QColor BaseColor = Form.pTextEditor->palette().color(QPalette::Base);
  if (GetVisibleBytes() == 0 || Cache.Size == 0) {
    P.fillRect(pViewport->rect(), BaseColor);
    DirtyLines.clear();
    return true;
  }
  if (DirtyLines.isEmpty() && pRegion == nullptr) InvalidateAllLines();
  const bool Enabled = IsEditorEnabled();
  const int Lines = (int)GetVisibleLines();
  // Top to bottom: the dirty lines and every line the paint region meets (an expose).
  for (int Line = 0; Line < Lines; ++Line) {
    if (DirtyLines.contains(Line) || (pRegion != nullptr && pRegion->intersects(_LineBand(Line)))) {
      _PaintLine(P, Line, Enabled);
    }
  }
  // Not empty only when the page buffer's limit allows fewer lines than the viewport has room for.
  const QRect Below(0, Lines * LineHeight, pViewport->width(),
                    std::max(0, pViewport->height() - Lines * LineHeight));
  if (!Below.isEmpty() && (pRegion == nullptr || pRegion->intersects(Below))) {
    P.fillRect(Below, BaseColor);
  }
  DirtyLines.clear();
  // The slider's position is read as a percentage by _ScrollbarAddress, so the range has to end at
  // 100.
  Form.pScrollBar->setMaximum(100);
  return true;
}

//
// Title
//

void CHexEditor::UpdateTitle() {
  HEXEDIT_SHARED& S = _HexShared();
  const U64 Shown = S.AddrWidth >= 8 ? Cache.Address : Cache.Address & S.MaxAddr;
  snprintf(S.acTitleText, sizeof(S.acTitleText), "%0*llX", (int)(2 * S.AddrWidth),
           (unsigned long long)Shown);
  QString Title = objectName() + QStringLiteral(" @ ") + QString::fromLatin1(S.acTitleText);
  if (AutoUpdateTimer.isActive()) {
    Title += QStringLiteral(", ") + Form.pRefreshBox->currentText().trimmed() +
             QStringLiteral(" refresh");
  }
  if (acMemZone[0] != 0) Title += QStringLiteral(", Zone: ") + QString::fromLatin1(acMemZone);
  if (Title == windowTitle()) return;
  setWindowTitle(Title);
  // The dock window of the memory window carries the title too.
  if (parentWidget() != nullptr && parentWidget()->parentWidget() != nullptr) {
    parentWidget()->parentWidget()->setWindowTitle(Title);
  }
}
