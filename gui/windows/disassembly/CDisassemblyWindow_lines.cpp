// The disassembly window's lines: the arranged block of label, source and instruction lines,
// the instruction line texts and the painting of the visible lines.
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>
#include <algorithm>

#include "core/codeimg.h"
#include "core/coreif.h"
#include "elf/elfp.h"
#include "core/instinfo.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/util.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/corequery.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/backtrace.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/syntax.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSideBar.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

namespace {

// Instruction starts one arrangement takes at most.
const U32 MAX_ARRANGED_INSTS = 10000;
// The view rows checked for call sites at most.
const int MAX_CALL_SITE_ROWS = 10000;
// The lines a hidden window counts as its view.
const int HIDDEN_PAGE_LINES = 40;
// The comment column of AlignComment.
const int COMMENT_COLUMN = 45;

QColor _Color(U32 c) {
  return c <= DASM_MAX_COLOR_ID ? GetAppColor((I32)c) : QColor::fromRgba(c);
}

// Whether the connected device holds memory at the address: in one of its flash or RAM areas, in
// the program's code image, or anywhere while the device lists no areas. A PC outside (the
// erased flash's reset vector before the download) has nothing to read.
bool _DeviceHolds(const CDevice* pDevice, U64 Addr) {
  const std::vector<DEVCONFIG_RANGE>& Flash = pDevice->GetFlashAreas();
  const std::vector<DEVCONFIG_RANGE>& Ram = pDevice->GetRamAreas();
  if (Flash.empty() && Ram.empty()) return true;
  for (const std::vector<DEVCONFIG_RANGE>* pList : {&Flash, &Ram}) {
    for (const DEVCONFIG_RANGE& r : *pList) {
      if (Addr >= r.Start && Addr - r.Start < r.Size) return true;
    }
  }
  return CODEIMG_GetHostPtr(Addr, 1) != nullptr;
}

} // namespace

// The canvas: paints the visible lines from the top line; its input goes through the window's
// event filter.
class CDasmCanvas : public QWidget {
public:
  explicit CDasmCanvas(CDisassemblyWindow* pWin) : QWidget(pWin), m_pWin(pWin) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(GetAppFont(FONT_ASM_CODE));
  }
  int LineHeight() const { return std::max(QFontMetrics(font()).height(), 1); }
  int CharWidth() const { return std::max(QFontMetrics(font()).horizontalAdvance('0'), 1); }
  // Repaints the bands of the lines whose colours changed since their last paint, the whole
  // canvas when the view did, nothing when nothing did.
  void UpdateChangedLines();

protected:
  void paintEvent(QPaintEvent* pEvent) override;
  void focusInEvent(QFocusEvent* e) override {
    QWidget::focusInEvent(e);
    m_pWin->_OnCanvasFocusChanged(true);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QWidget::focusOutEvent(e);
    m_pWin->_OnCanvasFocusChanged(false);
  }

private:
  // What decides the colours of the lines in a paint.
  struct PAINT_STATE {
    int PcLine = -1, CursorLine = -1; // lines of the PC and of the cursor's address
    bool Active = false;              // the window is the active code window
    bool TraceSync = false;           // the cursor line follows the instruction trace
    QList<int> CallSiteLines;         // lines of the stack's call sites, while halted
  };
  // The colours of a visible line's band.
  struct BAND_LOOK {
    bool Known = false; // painted whole in the view of m_PaintedView
    int Line = -1;      // the block's line shown
    QRgb Back = 0;      // background; 0 none
    QRgb Text = 0;      // text colour
    bool Plain = false; // an instruction in plain colours on the cursor's highlight
    bool operator==(const BAND_LOOK& o) const {
      return Known == o.Known && Line == o.Line && Back == o.Back && Text == o.Text &&
             Plain == o.Plain;
    }
  };
  // What every band depends on: a change repaints the whole canvas.
  struct VIEW_LOOK {
    int TopLine = -1, LineCount = -1; // the view's first line, the block's lines
    U64 BlockStart = 0;               // the block shown
    QSize Size;                       // of the canvas
    QPoint Cursor, Anchor;            // cursor and selection
    bool Column = false, CursorShown = false, Focus = false, Encodings = false, Indent = false;
    int HScroll = 0; // the horizontal offset
    bool operator==(const VIEW_LOOK& o) const {
      return HScroll == o.HScroll && TopLine == o.TopLine && LineCount == o.LineCount &&
             BlockStart == o.BlockStart && Size == o.Size && Cursor == o.Cursor &&
             Anchor == o.Anchor && Column == o.Column && CursorShown == o.CursorShown &&
             Focus == o.Focus && Encodings == o.Encodings && Indent == o.Indent;
    }
  };
  PAINT_STATE _PaintState() const;
  BAND_LOOK _BandLook(int Row, const PAINT_STATE& s) const;
  VIEW_LOOK _ViewLook() const;
  void _RecordPaintedLooks(const QRegion& Painted);

  CDisassemblyWindow* m_pWin;
  VIEW_LOOK m_PaintedView;           // the view of the last paint
  QVector<BAND_LOOK> m_PaintedBands; // by visible row: the looks it painted
};

CDasmCanvas::PAINT_STATE CDasmCanvas::_PaintState() const {
  PAINT_STATE s;
  const CDevice* pDevice = CDevice::GetInstance();
  const bool Halted = !pDevice->IsConnected() || pDevice->IsHalted();
  s.PcLine = Halted ? m_pWin->GetLineOfAddr(pDevice->GetCurrentPC()) : -1;
  if (Halted) {
    // The call sites of the stack (frames 1 and up) with a line among the visible rows.
    const int First = m_pWin->m_TopLine;
    const int Last = First + std::min(m_pWin->GetVisibleLineCount(), MAX_CALL_SITE_ROWS);
    const U64 Align = std::max<U32>(Core::InstAlignment.load(), 1);
    for (U64 a : CViewData::GetInstance()->GetCallSiteAddrs()) {
      const int Line = a == ~0ULL ? -1 : m_pWin->GetLineOfAddr(a - a % Align);
      if (Line >= First && Line < Last) s.CallSiteLines.append(Line);
    }
  }
  s.CursorLine = m_pWin->HasSelection() ? -1 : m_pWin->GetLineOfAddr(m_pWin->GetCursorAddr());
  s.Active = m_pWin->IsActive();
  s.TraceSync = IsBacktraceSyncActive() && GetBacktraceSelection().Position >= 0;
  return s;
}

CDasmCanvas::BAND_LOOK CDasmCanvas::_BandLook(int Row, const PAINT_STATE& s) const {
  BAND_LOOK b;
  b.Known = true;
  b.Line = m_pWin->m_TopLine + Row;
  if (b.Line < 0 || b.Line >= m_pWin->GetLineCount()) return b;
  const DASM_LINE& l = m_pWin->m_Block.Lines[b.Line];
  QColor Back, Text = GetTextColor(true);
  if (b.Line == s.CursorLine && s.TraceSync) {
    Back = GetAppColor(COLOR_PC_BACKTRACE);
    Text = Qt::black;
  } else if (b.Line == s.PcLine) {
    Back = GetAppColor(s.Active ? COLOR_PC_ACTIVE : COLOR_PC_INACTIVE);
  } else if (s.CallSiteLines.contains(b.Line)) {
    Back = GetAppColor(s.Active ? COLOR_CALL_SITE_ACTIVE : COLOR_CALL_SITE_INACTIVE);
  } else if (b.Line == s.CursorLine) {
    Back = GetHighlightColor(hasFocus());
    Text = GetHighlightedTextColor(hasFocus());
  } else if (l.BackColor != 0) {
    Back = _Color(l.BackColor);
  }
  const bool TextLine = m_pWin->IsTextLine(b.Line);
  if (TextLine && b.Line != s.PcLine && b.Line != s.CursorLine) Text = _Color(l.TextColor);
  b.Back = Back.isValid() ? Back.rgba() : 0;
  b.Text = Text.rgba();
  b.Plain = !TextLine && b.Line == s.CursorLine && b.Line != s.PcLine && !s.TraceSync;
  return b;
}

CDasmCanvas::VIEW_LOOK CDasmCanvas::_ViewLook() const {
  VIEW_LOOK v;
  v.TopLine = m_pWin->m_TopLine;
  v.LineCount = m_pWin->GetLineCount();
  v.BlockStart = m_pWin->m_Block.Start;
  v.Size = size();
  v.Cursor = m_pWin->GetCursorPos();
  v.Anchor = m_pWin->GetAnchorPos();
  v.Column = m_pWin->m_ColumnSelection;
  v.CursorShown = m_pWin->IsCursorShown();
  v.Focus = hasFocus();
  v.Encodings = SYSVAR_GetInt(PREF_SHOW_ENCODINGS_ASM) != 0;
  v.Indent = m_pWin->_ShowsText();
  v.HScroll = m_pWin->_HScroll();
  return v;
}

// Keeps the looks of the bands the painted area covered whole; a new view forgets the others.
void CDasmCanvas::_RecordPaintedLooks(const QRegion& Painted) {
  const VIEW_LOOK v = _ViewLook();
  const int h = LineHeight(), n = (height() + h - 1) / h;
  if (!(v == m_PaintedView) || m_PaintedBands.size() != n) {
    m_PaintedView = v;
    m_PaintedBands.fill(BAND_LOOK(), n);
  }
  const PAINT_STATE s = _PaintState();
  for (int r = 0; r < n; r++) {
    const QRect Band = QRect(0, r * h, width(), h) & rect();
    if ((QRegion(Band) - Painted).isEmpty()) m_PaintedBands[r] = _BandLook(r, s);
  }
}

void CDasmCanvas::UpdateChangedLines() {
  if (!(_ViewLook() == m_PaintedView)) {
    update();
    return;
  }
  const PAINT_STATE s = _PaintState();
  for (int r = 0; r < m_PaintedBands.size(); r++) {
    if (!(_BandLook(r, s) == m_PaintedBands[r])) m_pWin->MarkRowDirty(m_pWin->m_TopLine + r);
  }
}

void CDasmCanvas::paintEvent(QPaintEvent* pEvent) {
  QPainter p(this);
  const QColor Base = palette().color(QPalette::Base);
  p.fillRect(rect(), Base.value() <= 100 ? Base : GetAppColor(COLOR_ASM_BACKG));
  const PAINT_STATE s = _PaintState();
  const int h = LineHeight();
  const bool Indent = m_pWin->_ShowsText();
  const QRegion& Painted = pEvent->region();
  // Backgrounds, texts, selection and cursor move left by the horizontal offset.
  const int H = m_pWin->_HScroll();
  p.translate(-H, 0);
  const int CharW0 = CharWidth();
  int Widest = m_pWin->m_MaxTextWidth;
  for (int r = 0; r * h < height(); r++) {
    const int Line = m_pWin->m_TopLine + r;
    if (Line < 0 || Line >= m_pWin->GetLineCount()) continue;
    const QRect Band(0, r * h, width() + H, h);
    // Only bands whose glyphs can reach the painted area (one band either side) are drawn.
    if (!Painted.intersects(Band.translated(-H, 0).adjusted(0, -h, 0, h))) continue;
    Widest = std::max(Widest, (int)m_pWin->GetLineText(Line).size() * CharW0);
    const DASM_LINE& l = m_pWin->m_Block.Lines[Line];
    const BAND_LOOK b = _BandLook(r, s);
    if (b.Back != 0) p.fillRect(Band, QColor::fromRgba(b.Back));
    p.setPen(QColor::fromRgba(b.Text));
    if (m_pWin->IsTextLine(Line)) {
      m_pWin->m_LineTexts.Draw(p, Band, l.Text);
    } else {
      // Instruction lines in syntax colours, plain on the highlight colour.
      const QRect Inst = Band.adjusted(Indent ? CharWidth() : 0, 0, 0, 0);
      m_pWin->PaintInstLine(p, Inst, l.Addr, b.Plain, SYSVAR_GetInt(PREF_SHOW_ENCODINGS_ASM) != 0,
                            true, 255);
    }
  }
  // The selection: each row's selected part on the highlight colour.
  const int CharW = CharWidth();
  for (int r = 0; r * h < height() && m_pWin->HasSelection(); r++) {
    const int Line = m_pWin->m_TopLine + r;
    int Begin = 0, End = 0;
    if (!m_pWin->_ClipLineToSelection(Line, &Begin, &End) || End <= Begin) continue;
    const QRect Part(Begin * CharW, r * h, (End - Begin) * CharW, h);
    p.fillRect(Part, GetHighlightColor(hasFocus()));
    p.setPen(GetHighlightedTextColor(hasFocus()));
    p.drawText(Part, Qt::AlignLeft | Qt::AlignVCenter,
               m_pWin->GetLineText(Line).mid(Begin, End - Begin));
  }
  // The cursor: a bar 2 pixels wide at its column.
  const QPoint Cursor = m_pWin->GetCursorPos();
  const int CursorRow = Cursor.y() - m_pWin->m_TopLine;
  if (m_pWin->IsCursorShown() && Cursor.y() >= 0 && CursorRow >= 0 && CursorRow * h < height())
    p.fillRect(QRect(Cursor.x() * CharW, CursorRow * h, 2, h),
               palette().color(QPalette::HighlightedText));
  p.end();
  _RecordPaintedLooks(Painted);
  m_pWin->m_DirtyRows.clear();
  m_pWin->UpdateSideBar(); // the rows just painted
  m_pWin->_RefreshVScrollBar();
  m_pWin->m_MaxTextWidth = Widest;
  m_pWin->_RefreshHScrollBar(); // also after a resize of the canvas
}

QPoint CDisassemblyWindow::GetPosAtPoint(QPoint Pt) const {
  const auto* pCanvas = static_cast<const CDasmCanvas*>(m_pCanvas);
  const int CharW = pCanvas->CharWidth();
  return QPoint(std::max((Pt.x() + CharW / 2 + _HScroll()) / CharW, 0),
                m_TopLine + std::max(Pt.y(), 0) / pCanvas->LineHeight());
}

void CDisassemblyWindow::_InitSideBar() {
  const int h = static_cast<const CDasmCanvas*>(m_pCanvas)->LineHeight();
  m_pSideBar->RowHeight = h;
  _ReloadSideBarIcons();
  m_pSideBar->Clear();
}

void CDisassemblyWindow::_ReloadSideBarIcons() {
  m_pSideBar->IsActive = IsActive();
  m_pSideBar->LoadIcons();
  m_pSideBar->ScaleIcons(std::max(m_pSideBar->RowHeight - 5, 1));
}

// The icons of an instruction row at A: the breakpoint (large when it came from a source line)
// or else the tracepoint in the first column; the PC or the selected frame's arrow (all ones:
// none, the target runs) or else the trace marker of a tracepoint in the second.
CDisassemblyWindow::SIDEBAR_ICON_PAIR CDisassemblyWindow::_SideBarIcons(U64 A, U64 Pc, U64 FramePc,
                                                                        U64 Align) {
  SIDEBAR_ICON_PAIR p;
  bool Derived = false;
  const I32 State = _GetAddrBPState(A, &Derived);
  const TP Tp = _GetTPByAddr(A);
  const bool HasTp = Tp.State != 0 && Tp.Addr == A;
  if (State == BP_STATE_ON) {
    p.First = Derived ? SIDEBAR_ICON_BP : SIDEBAR_ICON_BP_SMALL;
  } else if (State == BP_STATE_DISABLED) {
    p.First = Derived ? SIDEBAR_ICON_BP_DISABLED : SIDEBAR_ICON_BP_CLEAR_SMALL;
  } else if (HasTp && Tp.State == BP_STATE_ON) {
    p.First = SIDEBAR_ICON_TP_SMALL;
  } else if (HasTp && Tp.State == BP_STATE_DISABLED) {
    p.First = SIDEBAR_ICON_TP_DISABLED_SMALL;
  }
  if (Pc != ~0ULL && A == Pc - Pc % Align) {
    p.Second = SIDEBAR_ICON_PC;
  } else if (FramePc != ~0ULL && A == FramePc - FramePc % Align) {
    p.Second = SIDEBAR_ICON_CALL_SITE;
  } else if (HasTp) {
    p.Second = Tp.Op == TP_OP_START_TRACE ? SIDEBAR_ICON_TRACE_START : SIDEBAR_ICON_TRACE_STOP;
  }
  return p;
}

void CDisassemblyWindow::UpdateSideBar() {
  if (m_pSideBar == nullptr || m_TopLine < 0) return;
  if (m_pSideBar->IsActive != IsActive()) _InitSideBar();
  const CDevice* pDevice = CDevice::GetInstance();
  const bool Halted = !pDevice->IsConnected() || pDevice->IsHalted();
  U64 Pc = ~0ULL, FramePc = ~0ULL;
  if (Halted) {
    CViewData* pView = CViewData::GetInstance();
    const I32 Frame = pView->GetSelectedFrameIndex();
    if (Frame <= 0) {
      Pc = pDevice->GetCurrentPC();
    } else {
      const CCallFrame& f = pView->GetSelectedFrame();
      if (f.IsValid()) FramePc = f.PC;
    }
  }
  const U64 Align = std::max<U32>(Core::InstAlignment.load(), 1);
  QList<int> Rows, AddrRows;
  QList<I32> Icons1, Icons2;
  QList<U64> Addrs;
  const int n = GetVisibleLineCount();
  for (int r = 0; r < n; r++) {
    const int Line = m_TopLine + r;
    if (Line >= GetLineCount()) break;
    if (IsTextLine(Line)) continue;
    const U64 A = m_Block.Lines[Line].Addr;
    AddrRows.append(r);
    Addrs.append(A);
    const SIDEBAR_ICON_PAIR Pair = _SideBarIcons(A, Pc, FramePc, Align);
    if (Pair.First == SIDEBAR_ICON_NONE && Pair.Second == SIDEBAR_ICON_NONE) continue;
    Rows.append(r);
    Icons1.append(Pair.First);
    Icons2.append(Pair.Second);
  }
  m_pSideBar->SetIcons(Rows, Icons1, Icons2); // repaints the rows that changed
  m_pSideBar->SetRowAddrs(AddrRows, Addrs, Addrs);
}

void CDisassemblyWindow::MarkRowDirty(int Line) {
  if (m_pCanvas == nullptr) return;
  const int Row = Line - m_TopLine, h = _LineHeight();
  if (Row < 0 || h <= 0 || Row * h >= m_pCanvas->height()) return;
  m_DirtyRows.insert(Row);
  m_pCanvas->update(QRect(0, Row * h, m_pCanvas->width(), h));
}

void CDisassemblyWindow::_MarkAllRowsDirty() {
  for (int r = 0; r < GetVisibleLineCount(); r++)
    MarkRowDirty(m_TopLine + r);
}

void CDisassemblyWindow::Repaint() {
  if (IsEmpty()) return CWindow::Repaint(); // the empty frame's texts
  _MarkAllRowsDirty();
  if (m_pWorkTimer && !m_pWorkTimer->isActive()) m_pWorkTimer->start();
  if (m_pCanvas) m_pCanvas->update();
}

void CDisassemblyWindow::_UpdateChangedLines() {
  if (m_pCanvas) static_cast<CDasmCanvas*>(m_pCanvas)->UpdateChangedLines();
}

QWidget* CDisassemblyWindow::_MakeCanvas(CDisassemblyWindow* pWin) {
  return new CDasmCanvas(pWin);
}

//
// Lines of the block
//

bool CDisassemblyWindow::_ShowsText() {
  return SYSVAR_GetInt(PREF_SHOW_ASM_SOURCE) != 0 || SYSVAR_GetInt(PREF_SHOW_ASM_LABELS) != 0;
}

// The run of one address: its label lines, its source lines, then its instruction line.
void CDisassemblyWindow::_AppendLines(U64 Addr, bool WithText, QList<DASM_LINE>* pLines) const {
  const QColor Base = palette().color(QPalette::Base);
  const bool Dark = Base.value() <= 100;
  if (WithText && SYSVAR_GetInt(PREF_SHOW_ASM_LABELS) != 0) {
    QStringList Seen;
    for (ELF_SYM_HANDLE h : ELF_FindSymsByAddr(Addr, false, false, true)) {
      QString Text = ELF_GetSymName(h);
      if (Text.startsWith(QLatin1Char('$'))) { // a mapping symbol
        if (SYSVAR_GetInt(PREF_HIDE_MAPPING_SYMBOL_LABELS) != 0) continue;
        Text = ELF_GetMappingSymText(Addr, true);
      } else {
        Text = ELF_GetSymDisplayName(h);
      }
      if (Text.isEmpty() || Text.startsWith(QLatin1Char('.')) || Seen.contains(Text)) continue;
      Seen.append(Text);
      DASM_LINE l;
      l.Text = Text;
      l.Addr = Addr;
      if (Dark) {
        l.TextColor = AdjustColor(GetTextColor(true), 100).rgba();
        l.BackColor = AdjustColor(Base, 15).rgba();
      } else {
        l.TextColor = AdjustColor(GetAppColor(COLOR_ASM_LABEL_BACKG), 200).rgba();
        l.BackColor = COLOR_ASM_LABEL_BACKG;
      }
      pLines->append(l);
    }
  }
  if (WithText && SYSVAR_GetInt(PREF_SHOW_ASM_SOURCE) != 0 && !Core::IsDataAddr(Addr) &&
      ELF_IsLineStartAddr(Addr)) {
    const QSrcLoc Locs = ELF_GetSrcLocs(Addr);
    if (!Locs.isEmpty() && Locs.first().IsValid()) {
      for (const CSrcLoc& Loc : Locs) {
        if (Loc.Line == 0) continue;
        DASM_LINE l;
        l.Text = Loc.GetTextLine().trimmed(); // the source window's document
        if (l.Text.isEmpty()) {
          const QString Path = Loc.GetFilePath();
          l.Text = QStringLiteral("%1 , Line %2")
                       .arg(Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1))
                       .arg(Loc.Line);
        }
        l.TextColor = AdjustColor(GetTextColor(true), 100).rgba();
        l.BackColor = AdjustColor(GetAppColor(COLOR_ASM_BACKG), 15).rgba();
        l.Addr = Addr;
        l.Loc = Loc;
        pLines->append(l);
      }
    }
  }
  DASM_LINE l;
  l.Text = QStringLiteral(" ");
  l.TextColor = GetTextColor(true).rgba();
  l.Addr = Addr;
  pLines->append(l);
}

DASM_BLOCK CDisassemblyWindow::_BuildBlock(U64 Start, U64 End, bool WithText) const {
  DASM_BLOCK b;
  if (Start >= End) return b;
  for (U64 a : m_InstAddrs) {
    if (a < Start) continue;
    if (a >= End) break;
    _AppendLines(a, WithText, &b.Lines);
  }
  if (b.Lines.isEmpty()) return b;
  const U64 Last = b.Lines.last().Addr;
  const U32 Len =
      std::max(Core::IsDataAddr(Last) ? Core::GetDataItemSize(Last) : Core::GetInstSize(Last),
               std::max<U32>(Core::Info.MinInstLen, 1));
  b.Start = b.Lines.first().Addr;
  b.Size = Last + Len > b.Start ? Last + Len - b.Start : 0;
  return b;
}

bool CDisassemblyWindow::ArrangeRange(U64 Start, U64 End) {
  m_InstAddrs.fill(~0ULL, MAX_ARRANGED_INSTS);
  U32 Num = 0;
  if (CODE_GetInstAddrs(Start, End, MAX_ARRANGED_INSTS, m_InstAddrs.data(), &Num) != 0) {
    return false;
  }
  m_InstAddrs.resize(std::min(Num, MAX_ARRANGED_INSTS));
  const bool WasEmpty = IsEmpty();
  m_Block = _BuildBlock(Start, End, _ShowsText());
  m_TopLine = 0;
  UpdateActions();
  // The framework hides the view while the window is empty and shows it again on this notice
  // (a dock restored before the first stop stayed blank until clicked).
  if (IsEmpty() != WasEmpty) emit ContentChanged();
  if (m_pCanvas) m_pCanvas->update();
  return true;
}

// Grows the block by the lines the view lacks: upwards while the top line is above it,
// downwards while the view reaches past its end.
void CDisassemblyWindow::_Extend(int Direction) {
  if (m_Block.Lines.isEmpty()) return;
  const U64 Max = GetMaxInstLen();
  if (Direction < 0 && m_TopLine < 0) {
    const U64 F = m_Block.Lines.first().Addr;
    const U64 B = (U64)(-m_TopLine) * Max;
    const U64 S = CODE_FindDasmSyncAddr(F > B ? F - B : 0);
    DASM_BLOCK Old = m_Block;
    const int Top = m_TopLine;
    if (S < F && ArrangeRange(S, F)) {
      const int Added = (int)m_Block.Lines.size();
      m_Block.Lines += Old.Lines;
      m_Block.Size = Old.Start + Old.Size - m_Block.Start;
      m_TopLine = Top + Added;
      // Lines came above: the selection's lines moved down with them.
      if (m_Cursor.y() >= 0) m_Cursor.ry() += Added;
      if (m_Anchor.y() >= 0) m_Anchor.ry() += Added;
    } else {
      m_Block = Old;
      OnDisassArangeFailed(S, F);
    }
    m_TopLine = std::max(m_TopLine, 0);
  } else if (Direction > 0 && m_TopLine + GetVisibleLineCount() > m_Block.Lines.size()) {
    const U64 E = m_Block.Lines.last().Addr;
    const U64 Want = (U64)(m_TopLine + GetVisibleLineCount() - m_Block.Lines.size() + 1);
    const U64 Limit = _AddrSpaceEnd();
    const U64 End = std::min<U64>(E + Want * Max, Limit != 0 ? Limit : ~0ULL);
    DASM_BLOCK Old = m_Block;
    const int Top = m_TopLine;
    if (E < End && ArrangeRange(E, End)) {
      // The new lines start at the old block's last instruction: drop the overlap. The old
      // lines are moved, not copied: a long block grows by a page without a copy of itself.
      const size_t OldCount = (size_t)Old.Lines.size();
      QList<DASM_LINE> Lines = std::move(Old.Lines);
      while (!Lines.isEmpty() && !m_Block.Lines.isEmpty() &&
             Lines.last().Addr >= m_Block.Lines.first().Addr) {
        Lines.removeLast();
      }
      Lines += m_Block.Lines;
      const U64 NewEnd = std::max(Old.Start + Old.Size, m_Block.Start + m_Block.Size);
      m_Block.Lines = std::move(Lines);
      m_Block.Start = Old.Start;
      m_Block.Size = NewEnd > Old.Start ? NewEnd - Old.Start : 0;
      m_TopLine = Top;
      // Nothing past the old end (the end of the address space): the step failed.
      if ((size_t)m_Block.Lines.size() == OldCount) OnDisassArangeFailed(E, End);
    } else {
      m_Block = Old;
      m_TopLine = Top;
      OnDisassArangeFailed(E, End);
    }
  }
  m_TopLine = std::clamp(m_TopLine, 0, std::max((int)m_Block.Lines.size() - 1, 0));
  if (m_pCanvas) m_pCanvas->update();
}

// The block stays. A failed step downwards leaves the view's last row on the block's last
// line; any other failed step shows the block from its top.
void CDisassemblyWindow::OnDisassArangeFailed(U64 Start, U64 End) {
  (void)End;
  const int Count = GetLineCount(), Visible = GetVisibleLineCount();
  if (Count > 0 && Start > m_Block.Start && m_TopLine + Visible >= Count) {
    m_TopLine = std::max(Count - Visible, 0);
    if (m_Cursor.y() >= 0) SetCursor(m_Cursor, true, false); // the column clamped again
  } else {
    m_TopLine = 0;
  }
  UpdateActions();
  _RefreshVScrollBar();
  _RefreshHScrollBar();
  UpdateSideBar();
  if (m_pCanvas) m_pCanvas->update();
}

int CDisassemblyWindow::GetVisibleLineCount() const {
  // A hidden window has no view yet: it arranges a default page.
  const auto* pCanvas = static_cast<const CDasmCanvas*>(m_pCanvas);
  if (pCanvas == nullptr || !pCanvas->isVisible()) return HIDDEN_PAGE_LINES;
  return std::max(pCanvas->height() / pCanvas->LineHeight(), 1);
}

int CDisassemblyWindow::GetLineOfAddr(U64 Addr) const {
  if (Addr == ~0ULL) return -1;
  const auto It = std::lower_bound(m_Block.Lines.begin(), m_Block.Lines.end(), Addr,
                                   [](const DASM_LINE& l, U64 a) { return l.Addr < a; });
  if (It == m_Block.Lines.end() || It->Addr != Addr) return -1;
  return GetLastLineOfRun((int)(It - m_Block.Lines.begin()));
}

int CDisassemblyWindow::GetFirstLineOfRun(int Line) const {
  if (Line < 0 || Line >= m_Block.Lines.size()) return -1;
  while (Line > 0 && m_Block.Lines[Line - 1].Addr == m_Block.Lines[Line].Addr)
    Line--;
  return Line;
}

int CDisassemblyWindow::GetLastLineOfRun(int Line) const {
  if (Line < 0 || Line >= m_Block.Lines.size()) return -1;
  while (IsTextLine(Line))
    Line++;
  return Line;
}

int CDisassemblyWindow::FindTextLineAbove(int Line) const {
  const int First = GetFirstLineOfRun(Line);
  if (First < 0) return -1;
  return IsTextLine(First) ? First : -1;
}

bool CDisassemblyWindow::IsTextLine(int Line) const {
  if (Line < 0 || Line >= m_Block.Lines.size()) return false;
  if (Line + 1 == m_Block.Lines.size()) return m_Block.Lines[Line].Addr == ~0ULL;
  return m_Block.Lines[Line + 1].Addr == m_Block.Lines[Line].Addr;
}

U64 CDisassemblyWindow::GetLineAddr(int Line) const {
  return Line < 0 || Line >= m_Block.Lines.size() ? ~0ULL : m_Block.Lines[Line].Addr;
}

QString CDisassemblyWindow::GetLineText(int Line) const {
  if (Line < 0 || Line >= m_Block.Lines.size()) return QString();
  if (IsTextLine(Line)) return m_Block.Lines[Line].Text;
  return GetInstLineText(m_Block.Lines[Line].Addr, SYSVAR_GetInt(PREF_SHOW_ENCODINGS_ASM) != 0,
                         true, true);
}

void CDisassemblyWindow::ScrollToLine(int Line) {
  if (Line < 0 || Line >= m_Block.Lines.size()) return;
  const int T = FindTextLineAbove(Line);
  int B = GetFirstLineOfRun(T >= 0 ? T : Line);
  const int Visible = GetVisibleLineCount();
  if (B >= m_TopLine && B < m_TopLine + Visible - 1) {
    if (Line >= m_TopLine && Line < m_TopLine + Visible - 1) return;
  }
  if (Line - B >= Visible - 2) B = Line;
  m_TopLine = B;
  if (m_pCanvas) m_pCanvas->update();
}

//
// Showing addresses
//

// The same file again keeps the view (arranged anew); a new one shows its initial address, and
// nothing of the old one's lines, places or cursor stays.
void CDisassemblyWindow::OnProgramFileOpened(QString FilePath) {
  const QString Last = GetProgramFilePath();
  CWindow::OnProgramFileOpened(FilePath);
  m_History.clear();
  m_HistoryPos = -1;
  m_StepOverRetAddr = ~0ULL;
  if (!FilePath.isEmpty() && FilePath == Last && !m_Block.Lines.isEmpty()) {
    Rearrange();
  } else {
    if (FilePath.isEmpty()) m_CorePluginConfig = -1; // closed: the next reading is a first one
    m_Block = DASM_BLOCK();
    m_TopLine = 0;
    _SetLastTargetAddr(~0ULL);
    SetCursorAddr(~0ULL);
    if (!FilePath.isEmpty()) ShowAddr(_InitialAddr(), true, false);
  }
  UpdateActions();
  emit ContentChanged(); // the code image came or went with the file
}

// The function of the entry point, else the entry point, else the lowest load address of the
// code image's segments with bytes; all ones without any.
U64 CDisassemblyWindow::_InitialAddr() {
  QMutexLocker Lock(&ELF_Mutex());
  if (const ELF_SYM_HANDLE h = ELF_GetEntryFunc()) {
    const U64 a = ELF_GetSymAddr(h, true);
    if (a != ~0ULL) return a;
  }
  if (const ELF_FILE* pFile = ELFP_GetProgramFile()) {
    const U64 a = ELFP_GetEntryPoint(pFile);
    if (a != ~0ULL) return a;
  }
  U64 Lowest = ~0ULL;
  if (const CODEIMG_IMAGE* p = CODEIMG_GetImage()) {
    for (U32 i = 0; i < p->NumSegments; i++)
      if (p->paSegments[i].FileSize != 0) Lowest = std::min(Lowest, p->paSegments[i].LoadAddr);
  }
  return Lowest;
}

bool CDisassemblyWindow::IsEmpty() {
  if (!Core::PluginLoaded) return true;
  if (!CDevice::GetInstance()->IsConnected()) {
    const CODEIMG_IMAGE* p = CODEIMG_GetImage();
    return p == nullptr || p->NumSegments == 0;
  }
  return m_Block.Lines.isEmpty();
}

void CDisassemblyWindow::_SetLastTargetAddr(U64 Addr) {
  m_LastTargetAddr = Addr;
  Core::DasmAnchorAddr.store(Addr);
}

void CDisassemblyWindow::ShowAddr(U64 Addr, bool Sync, bool AddToHistory) {
  if (Addr == ~0ULL) return;
  if (AddToHistory) PushWaypoint();
  const U64 Align = std::max<U32>(Core::InstAlignment.load(), 1);
  Addr -= Addr % Align;
  _SetLastTargetAddr(Addr);
  m_MaxTextWidth = 0;
  const U64 Start = Sync ? CODE_FindDasmSyncAddr(Addr) : Addr;
  const U64 Span = (U64)GetVisibleLineCount() * GetMaxInstLen();
  U64 End = Addr + Span + 1 > Addr ? Addr + Span + 1 : ~0ULL;
  // The lines end with the core's address space: nothing past it is asked for.
  const U64 Limit = _AddrSpaceEnd();
  if (Limit != 0) End = std::min(End, Limit);
  ArrangeRange(Start, End);
  // New lines: the selection collapses onto the cursor address's line.
  const int C = GetLineOfAddr(m_CursorAddr);
  m_Cursor = m_Anchor = C >= 0 ? QPoint(0, C) : QPoint(-1, -1);
  const int L = GetLineOfAddr(Addr);
  const int T = FindTextLineAbove(L);
  m_TopLine = std::max(GetFirstLineOfRun(T >= 0 ? T : L), 0);
  if (m_pCanvas) m_pCanvas->update();
}

void CDisassemblyWindow::GotoAddr(U64 Addr, bool Rearrange, bool AddToHistory) {
  if (Addr == ~0ULL) return;
  _SetLastTargetAddr(Addr);
  const int L = GetLineOfAddr(Addr);
  if (L < 0 || Rearrange) {
    ShowAddr(Addr, true, AddToHistory);
    ScrollToLine(GetLineOfAddr(Addr & ~(U64)(std::max<U32>(Core::InstAlignment, 1) - 1)));
    return;
  }
  if (AddToHistory) PushWaypoint();
  ScrollToLine(L);
}

void CDisassemblyWindow::_ShowPCLine(U64 PC) {
  if (PC == ~0ULL) return;
  if (!_DeviceHolds(CDevice::GetInstance(), PC)) return; // the lines shown stay
  const U64 Align = std::max<U32>(Core::InstAlignment.load(), 1);
  PC -= PC % Align;
  if (PC >= m_Block.Start && PC - m_Block.Start < m_Block.Size && GetLineOfAddr(PC) >= 0) {
    ScrollToLine(GetLineOfAddr(PC));
  } else {
    ShowAddr(PC, true, false);
  }
  _UpdateChangedLines();
}

//
// Instruction line texts
//

int CDisassemblyWindow::_AddrDigits(U64 Addr) {
  const U32 Size = Core::Info.CodeAddrSize != 0 ? Core::Info.CodeAddrSize : 4;
  return Size == 8 && Addr <= 0xFFFFFFFFULL ? 8 : (int)(2 * std::min<U32>(Size, 8));
}

namespace {

// Upper-case hexadecimal digits, at least Digits of them (made for every painted line).
QString _Hex(U64 Value, int Digits) {
  char acBuf[24];
  const U32 n = std::max<U32>((U32)Digits, UTIL_NumHexDigits(Value));
  return QString::fromLatin1(UTIL_U64ToHexEx(acBuf, Value, false, std::min<U32>(n, 16)));
}

} // namespace

U64 CDisassemblyWindow::_AddrSpaceEnd() {
  const U32 Size = Core::Info.CodeAddrSize != 0 ? Core::Info.CodeAddrSize : 4;
  return Size < 8 ? 1ULL << (8 * Size) : 0;
}

QString CDisassemblyWindow::_AddrText(U64 Addr) {
  const U32 Size = Core::Info.CodeAddrSize != 0 ? Core::Info.CodeAddrSize : 4;
  if (Size < 8) Addr &= (1ULL << (8 * Size)) - 1;
  // Grouped in blocks of four digits by the user's separator; the half space counts as none,
  // so that every column of the line stays one character wide.
  const I64 Separator = SYSVAR_GetInt(PREF_HEX_BLOCK_SEPARATOR);
  if (Separator >= 2 && Separator <= 6)
    return StrConv::HexToStr(Addr, (U32)_AddrDigits(Addr), false, true, true);
  return _Hex(Addr, _AddrDigits(Addr));
}

int CDisassemblyWindow::_AddrColumnWidth() {
  return (int)_AddrText(~0ULL).size() + 3;
}

U32 CDisassemblyWindow::GetMaxInstLen() {
  return std::max<U32>(Core::Info.MaxInstLen, 1);
}

int CDisassemblyWindow::GetInstTextColumn(bool ShowEncoding) {
  return _AddrColumnWidth() + (ShowEncoding ? 2 * (int)GetMaxInstLen() + 4 : 0);
}

QString CDisassemblyWindow::AlignComment(const QString& Text) {
  qsizetype k = Text.indexOf(QLatin1String("//"));
  if (k < 0) k = Text.indexOf(QLatin1Char(';'));
  if (k < 0) return Text;
  return Text.left(k) + QString(std::max<int>(1, COMMENT_COLUMN - (int)k), QLatin1Char(' ')) +
         Text.mid(k);
}

QString CDisassemblyWindow::_InstLinePrefix(U64 Addr, bool ShowEncoding, bool Indented) {
  const QString AddrText = _AddrText(Addr);
  QString s = Indented ? QStringLiteral(" ") : QString();
  s += AddrText;
  if (ShowEncoding) {
    // The encoding of the instruction's (or data item's) own bytes from the code image, in
    // units of the shortest instruction (a data item as one unit): nothing past them is read.
    QString Enc;
    const bool Data = Core::IsDataAddr(Addr);
    const U32 Size = std::min(Data ? Core::GetDataChunkSize(Addr, Core::GetDataItemSize(Addr))
                                   : Core::GetInstSize(Addr),
                              GetMaxInstLen());
    const U32 Unit = std::clamp<U32>(Data ? Size : Core::Info.MinInstLen, 1, 8);
    if (const U8* p = Size > 0 ? CODEIMG_GetHostPtr(Addr, Size) : nullptr) {
      for (U32 k = 0; k + Unit <= Size; k += Unit) {
        U64 v = 0;
        for (U32 b = 0; b < Unit; b++)
          v |= (U64)p[k + b] << (ELF_GetEndianess() == 1 ? 8 * (Unit - 1 - b) : 8 * b);
        if (k > 0) Enc += QLatin1Char(' ');
        Enc += _Hex(v, (int)(2 * Unit));
      }
    }
    s += QStringLiteral("   ") + Enc;
  }
  const int Column = GetInstTextColumn(ShowEncoding) + (Indented ? 1 : 0);
  if (s.size() < Column) s += QString(Column - s.size(), QLatin1Char(' '));
  return s;
}

QString CDisassemblyWindow::_InstText(U64 Addr, bool AlignComm) {
  if (!CODE_HasInstText(Addr)) CODE_AnalyzeInst(Addr);
  QString Text = CODE_GetInstText(Addr);
  if (Text.isEmpty()) {
    // Nothing decodes the bytes: the data of one instruction's length.
    char acData[Core::CORE_INST_TEXT_SIZE] = {};
    const U32 Size = std::min(Core::GetInstSize(Addr), GetMaxInstLen());
    Text = Core::DataText(Addr, Size, acData, sizeof(acData)) > 0 ? QString::fromLatin1(acData)
                                                                  : QStringLiteral("?");
  }
  return AlignComm ? AlignComment(Text) : Text;
}

QString CDisassemblyWindow::GetInstLineText(U64 Addr, bool ShowEncoding, bool AlignComm,
                                            bool Indent) {
  if (Addr == ~0ULL) return QString();
  return _InstLinePrefix(Addr, ShowEncoding, Indent && _ShowsText()) + _InstText(Addr, AlignComm);
}

int CDisassemblyWindow::PaintInstLine(QPainter& p, const QRect& Rect, U64 Addr, bool Plain,
                                      bool ShowEncoding, bool AlignComm, int Alpha) const {
  if (Addr == ~0ULL) return 0;
  const int CharW = std::max(m_LineTexts.GetCharWidth(p), 1);
  const QString Prefix = _InstLinePrefix(Addr, ShowEncoding, false);
  const QString Text = _InstText(Addr, AlignComm);
  m_LineTexts.Draw(p, Rect, Prefix);
  const int x0 = Rect.left() + (int)Prefix.size() * CharW;
  if (Plain) {
    m_LineTexts.Draw(p, QRect(x0, Rect.top(), Rect.right() - x0 + 1, Rect.height()), Text);
    return (int)(Prefix.size() + Text.size());
  }
  // The tokens in their classes' colours; the pen changes only with the colour.
  QList<SYNTAX_RANGE> Ranges;
  QList<I32> Classes;
  I32 State = 0;
  SYNTAX_Tokenize(SYNTAX_MODE_DISASM, 0, Text, Ranges, Classes, State);
  SYNTAX_FillGaps(Ranges, Classes, (I32)Text.size());
  QColor Pen = p.pen().color();
  for (int k = 0; k < Ranges.size(); k++) {
    QColor c = SYNTAX_GetTokenColor(Classes[k]);
    if (Alpha != 255) c.setAlpha(Alpha);
    if (c != Pen) {
      p.setPen(c);
      Pen = c;
    }
    const int x = x0 + Ranges[k].Start * CharW;
    m_LineTexts.Draw(p, QRect(x, Rect.top(), Ranges[k].Len * CharW + CharW, Rect.height()),
                     Text.mid(Ranges[k].Start, Ranges[k].Len));
  }
  return (int)(Prefix.size() + Text.size());
}
