// The memory usage window's block lists, painting, title and tool tips.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "core/coreif.h"
#include "core/strconv.h"
#include "elf/dwarf/dwarf_codes.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/framework/viewdata.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow_priv.h"
#include "symbols/symdb.h"

namespace {

// The next top-level entry after list index i; -1 when none.
int _NextTop(int Type, int i) {
  // Nested entries follow their top-level entry in the list, so a linear scan for the next Depth
  // of 0 skips them. Slots without an entry are passed over and do not end the scan.
  const int n = (int)MEMMAP_GetCount(Type);
  for (int j = i + 1; j < n; j++) {
    const MEMORY_SEGMENT* p = MEMUSAGE_Seg(Type, j);
    if (p && p->Depth == 0) return j;
  }
  return -1;
}

// Types without a case of their own get the plain base colour, the same one the canvas is filled
// with.
QColor _FillColor(int Type) {
  switch (Type) {
  case MEMMAP_REGION:
    return QColor(0xF2, 0xF2, 0xF7);
  case MEMMAP_SECTION:
    return GetShadedBaseColor(0);
  case MEMMAP_SYMBOL:
    return QColor(0xFF, 0xFD, 0xF7);
  default:
    return GetBaseColor();
  }
}

} // namespace

// World y counts bytes and grows upwards, with y at the entry's lowest address, so a distance in
// world units is also an address offset. For an entry at 0x1000 of size 0x400 with y = 100 and
// viewY = 356, the view starts 256 bytes into it and First is 0x1100 when the bottom is clipped.
// The bottom-only case reaches the same value from the other end: 100 + 1024 - 356 = 0x300, and
// 0x1400 - 0x300 = 0x1100.
MEMUSAGE_RANGE MEMUSAGE_VisibleRange(const MEMORY_SEGMENT* pSeg, double y, double viewY,
                                     double viewH, bool TopClipped, bool BottomClipped) {
  // Inclusive end: 0x1000 with size 0x400 ends at 0x13FF.
  const U64 Last = pSeg->Addr + pSeg->Size - 1;
  if (TopClipped && BottomClipped) {
    const U64 First = pSeg->Addr + (U64)(viewY - y);
    return {First, First + (U64)viewH};
  }
  if (TopClipped) return {pSeg->Addr, pSeg->Addr + (U64)(viewY + viewH - y)};
  if (BottomClipped) return {pSeg->Addr + pSeg->Size - (U64)(y + (double)pSeg->Size - viewY), Last};
  return {pSeg->Addr, Last};
}

QString CMemoryUsageWindow::_GetDisplayName(const MEMORY_SEGMENT* pSeg) {
  // A symbol: the name of the debug information's function at its address, looked up once.
  if (pSeg && pSeg->Type == MEMMAP_SYMBOL) {
    // Painting asks for names again and again, so the search result is kept per symbol Index. A
    // symbol without a function is stored as a null string, which keeps "searched, nothing found"
    // apart from "not searched yet".
    auto It = _p->NameCache.constFind(pSeg->Index);
    if (It == _p->NameCache.constEnd()) {
      static const U32 s_Subprogram = DW_TAG_subprogram;
      const QSymList Funcs =
          ELF_FilterSymsByKind(ELF_FindSymsByAddr(pSeg->Addr, true, true, true), 1, &s_Subprogram);
      It = _p->NameCache.insert(pSeg->Index,
                                Funcs.isEmpty() ? QString() : ELF_GetSymDisplayName(Funcs.first()));
    }
    // A cached null string falls through to the name from the memory map below.
    if (!It->isNull()) return *It;
  }
  // The null test must come first, because the name lookup dereferences nothing only if it is
  // never reached. A failed lookup gives a null string.
  const char* sName = nullptr;
  if (pSeg == nullptr || MEMMAP_GetSegmentName(pSeg, &sName) != 0 || sName == nullptr)
    return QString();
  QString Name = QString::fromUtf8(sName);
  // An AliasIndex of 0 means no alias. The second name is fetched through a local copy of the
  // entry with the alias as its Index, so the model's entry stays unchanged, and it goes on a line
  // of its own.
  if (pSeg->AliasIndex && pSeg->Type != MEMMAP_REGION) {
    MEMORY_SEGMENT Alias = *pSeg;
    Alias.Index = pSeg->AliasIndex;
    Alias.AliasIndex = 0;
    const char* sAlias = nullptr;
    if (MEMMAP_GetSegmentName(&Alias, &sAlias) == 0 && sAlias)
      Name += QLatin1Char('\n') + QString::fromUtf8(sAlias);
  }
  return Name;
}

// Cuts each column's visible range into blocks, from the canvas bottom upwards.
void CMemoryUsageWindow::_UpdateBlocks() {
  const double sy = _p->sy;
  // The lowest world y that gets painted. The band is in pixels and sy is bytes per pixel, so at
  // sy = 16 it reaches 14 * 16 = 224 bytes below the view.
  const double Bottom = _p->viewY - MEMUSAGE_BAND * sy;
  for (MEMUSAGE_COLUMN& Col : _p->aColumns) {
    Col.Blocks.clear();
    const U64 D = MEMUSAGE_DisplayAt(_p->Gaps, sy, Bottom);
    int i = MEMMAP_Find(Col.Type, MEMMAP_KEY_DISPLAY, D);
    // The entry found may be a nested one. Blocks are built from top-level entries, so step back
    // to the one that encloses it; OnPaint draws the nested ones from there.
    while (i > 0 && MEMUSAGE_Seg(Col.Type, i) && MEMUSAGE_Seg(Col.Type, i)->Depth > 0)
      i--;
    MEMUSAGE_BLOCK Open = {nullptr, nullptr, 0};
    // A negative index from the search leaves the column without blocks. Blocks keep pointers to
    // the model's entries, not copies, so they have to be rebuilt when those entries change.
    for (; i >= 0; i = _NextTop(Col.Type, i)) {
      const MEMORY_SEGMENT* e = MEMUSAGE_Seg(Col.Type, i);
      if (e == nullptr) break;
      const int Mode = MEMUSAGE_DrawMode(e, (double)e->Size / sy, _p->LineH);
      // Two tiny neighbours join when their start addresses are less than 10 pixels apart and no
      // gap was removed between them. At sy = 16 the limit is 160 bytes: 0x1000 and 0x1080 join,
      // 0x1000 and 0x10A0 do not. The distance is taken from the last entry of the run, not the
      // first, so a group can grow well beyond 10 pixels.
      const bool Joins = Open.pFirst && Open.Mode == MEMUSAGE_TINY && Mode == MEMUSAGE_TINY &&
                         (double)(e->Addr - Open.pLast->Addr) < MEMUSAGE_GROUP_DIST * sy &&
                         !e->GapBefore;
      // Close the open block before a new one starts; otherwise its entries would be lost.
      if (Open.pFirst && !Joins) {
        Col.Blocks.push_back(Open);
        Open.pFirst = nullptr;
      }
      if (Open.pFirst == nullptr) Open = {e, e, Mode};
      Open.pLast = e;
      // DisplayAddr is the entry's low end, so this is the pixel row of its lower edge. Pixel rows
      // grow downwards: once that edge is at or above the upper band, what follows lies outside
      // the canvas. The test comes after the entry was added, so the loop never ends with an entry
      // half handled.
      const double Top =
          _p->ToPixel.map(QPointF(0, MEMUSAGE_WorldY(_p->Gaps, sy, e->DisplayAddr))).y();
      if (Top <= -MEMUSAGE_BAND) break;
    }
    // The last block has no successor to close it, so it is stored here, also after a break.
    if (Open.pFirst) Col.Blocks.push_back(Open);
  }
}

// "Memory Usage" and the range of addresses the first column shows.
void CMemoryUsageWindow::_UpdateTitle() {
  QString Title = QStringLiteral("Memory Usage  ");
  if (!_p->aColumns.empty()) {
    const int Type = _p->aColumns[0].Type;
    const double sy = _p->sy;
    // Turns a world y into an address. The upper end is exclusive, so one is taken off to land on
    // the last byte shown, except at 0, where it would wrap. The offset into the entry carries
    // over: with DisplayAddr 0x400 and Addr 0x20000000, display address 0x410 becomes 0x20000010.
    auto At = [&](double y, bool Low) -> U64 {
      U64 D = MEMUSAGE_DisplayAt(_p->Gaps, sy, y);
      if (!Low && D) D--;
      const MEMORY_SEGMENT* p = MEMUSAGE_Seg(Type, MEMMAP_Find(Type, MEMMAP_KEY_DISPLAY, D));
      // The search can return an entry that does not contain D, and adding the offset would then
      // give an address outside it; 0 is returned instead.
      if (p == nullptr || D < p->DisplayAddr || D >= p->DisplayAddr + p->Size) return 0;
      return p->Addr + (D - p->DisplayAddr);
    };
    // Near the bottom of the map the band reaches below world y 0, hence the clamp.
    const U64 First = At(std::max(0.0, _p->viewY - MEMUSAGE_BAND * sy), true);
    const U64 Last = At(_p->viewY + _p->viewH + MEMUSAGE_BAND * sy, false);
    Title += StrConv::AddrRangeToStr(First, Last, MEMUSAGE_AddrDigits());
  }
  SetWindowTitle(Title);
}

// Paints back to front: background, blocks with their nested entries, selection, rubber band.
// Relies on the block lists that _UpdateBlocks left behind. False tells the caller that the widget
// is not the canvas and nothing was drawn.
bool CMemoryUsageWindow::OnPaint(QWidget* pWidget) {
  if (pWidget != _p->pCanvas) return false;
  QPainter Painter(pWidget);
  Painter.fillRect(pWidget->rect(), GetBaseColor());
  Painter.setFont(_p->Font);
  for (size_t c = 0; c < _p->aColumns.size(); c++) {
    const MEMUSAGE_COLUMN& Col = _p->aColumns[c];
    for (const MEMUSAGE_BLOCK& Block : Col.Blocks) {
      // A tiny block with a single entry is not a group; it goes on to be drawn as a small entry.
      if (Block.Mode == MEMUSAGE_TINY && Block.pFirst != Block.pLast) {
        _PaintGroup(Painter, (int)c, Block.pFirst, Block.pLast);
        continue;
      }
      const bool Small = Block.Mode != MEMUSAGE_NORMAL;
      _PaintEntry(Painter, (int)c, Block.pFirst, Small);
      // The entries nested in it, level by level, drawn the way the block is.
      const int Top = (int)Block.pFirst->ListIndex;
      const int End = _NextTop(Col.Type, Top);
      // Shallow levels first, so that deeper entries are painted over the ones that enclose them.
      // A negative End means this is the last top-level entry, and the inner loop then runs until
      // the list has no more entries.
      for (U32 Depth = 1; Depth <= Col.MaxDepth; Depth++) {
        for (int j = Top + 1; j >= 0 && (End < 0 || j < End); j++) {
          const MEMORY_SEGMENT* p = MEMUSAGE_Seg(Col.Type, j);
          if (p == nullptr) break;
          if (p->Depth == Depth) _PaintEntry(Painter, (int)c, p, Small);
        }
      }
    }
  }
  // After the blocks, so that no later fill covers the frame.
  _PaintSelection(Painter);
  // The rubber band, kept inside the map area.
  if (_p->BandA != _p->BandB) {
    const QRectF Map(_p->X0, _p->Y0, _p->X1 - _p->X0, _p->Y1 - _p->Y0 + 1);
    // The corners are kept in world coordinates and mapped here. A drag can go in any direction,
    // so the rectangle is normalized before it is cut to the map area.
    const QRectF Band = QRectF(_p->ToPixel.map(_p->BandA), _p->ToPixel.map(_p->BandB))
                            .normalized()
                            .intersected(Map);
    DrawSelectionRect(&Painter, Band, true);
  }
  return true;
}

// The entry's rectangle clipped to the view widened by the bands, in pixels; empty when the
// entry lies outside.
QRectF CMemoryUsageWindow::_ClippedRect(const QRectF& World) const {
  const double Lo = _p->viewY - MEMUSAGE_BAND * _p->sy;
  const double Hi = _p->viewY + _p->viewH + MEMUSAGE_BAND * _p->sy;
  const double y0 = std::max(World.top(), Lo), y1 = std::min(World.bottom(), Hi);
  // Callers test isNull to skip an entry outside the view. One that only touches the edge gives a
  // rectangle of height 0, which still has a width, so it is not null and passes that test.
  if (y1 < y0) return QRectF();
  return _p->ToPixel.mapRect(QRectF(World.left(), y0, World.width(), y1 - y0));
}

// The canvas font sized for a rectangle of pixel height h.
QFont CMemoryUsageWindow::_FontFor(double h) const {
  QFont Font = _p->Font;
  // Below one text line the font takes 80 percent of the height: 10 pixels give a font of 8. The
  // lower bound of 1 is there because Qt accepts only pixel sizes above 0.
  if (h < _p->LineH) Font.setPixelSize(std::max(1, (int)(0.8 * h)));
  return Font;
}

void CMemoryUsageWindow::_PaintEntry(QPainter& Painter, int Column, const MEMORY_SEGMENT* pSeg,
                                     bool Small) {
  const QRectF World = _EntryRect(pSeg);
  const QRectF R = _ClippedRect(World);
  if (R.isNull()) return;
  if (Small) return _PaintSmallEntry(Painter, Column, pSeg, R);
  // Drawn clipped: the clipped edges lie in the bands outside the canvas, and huge entries
  // stay within pixel range.
  const double h = (double)pSeg->Size / _p->sy; // height of the whole entry in pixels
  Painter.setBrush(_FillColor(pSeg->Type));
  Painter.setPen(QPen(AdjustColor(AdjustColor(GetTextColor(true), 30), 150), 1));
  Painter.drawRect(R);
  Painter.setFont(_FontFor(h));
  const QRectF Label = _LabelRect(Column, pSeg, R);
  // This tests the whole entry; _PaintAddrLabels tests again with the height of the visible label.
  if (h > 5 * _p->LineH) _PaintAddrLabels(Painter, pSeg, Label);
  _PaintNameLabel(Painter, pSeg, Label);
  // The painter is shared with the entries drawn next, so the canvas font is put back.
  Painter.setFont(_p->Font);
}

// Drawn three times larger into an image and scaled down, so that thin entries stay legible.
void CMemoryUsageWindow::_PaintSmallEntry(QPainter& Painter, int Column, const MEMORY_SEGMENT* pSeg,
                                          const QRectF& R) {
  // Rows or columns that come to 0 would give an image that cannot be painted on, so such an entry
  // is skipped.
  const int w3 = (int)(3 * R.width()), h3 = (int)(3 * R.height());
  if (h3 <= 0 || w3 <= 0) return;
  QImage Image(w3, h3, QImage::Format_ARGB32_Premultiplied);
  Image.fill(GetBaseColor());
  {
    // The inner scope ends this painter before the image is scaled; the image must not be read
    // while it is still being painted on.
    QPainter Big(&Image);
    Big.setRenderHint(QPainter::Antialiasing);
    Big.setBrush(_FillColor(pSeg->Type));
    // The width is cut to a whole number in the enlarged image: 2 for symbols and 5 for the rest,
    // which is about 0.7 and 1.7 pixels after scaling down.
    const int PenW = pSeg->Type == MEMMAP_SYMBOL ? (int)(3 * 0.77) : (int)(3 * 1.667);
    Big.setPen(QPen(AdjustColor(AdjustColor(GetTextColor(true), 30), 150), PenW));
    Big.drawRect(QRectF(0, 0, 3 * R.width(), 3 * R.height()));
    QFont Font = _p->Font;
    // For a height of 10 pixels this is 3 * 10 * 0.698 = 20, about 7 pixels on the canvas. An
    // entry with an alias gets half of it, to make room for a name of two lines.
    int Px = (int)(3 * R.height() * 0.698);
    if (pSeg->AliasIndex) Px /= 2;
    Font.setPixelSize(std::max(1, Px));
    Big.setFont(Font);
    Big.setPen(AdjustColor(GetTextColor(true), 30));
    QRectF Text(0, 0, 3 * R.width(), 3 * R.height());
    int Align = Qt::AlignCenter;
    if (pSeg->Type == MEMMAP_SYMBOL) {
      Align = Qt::AlignLeft | Qt::AlignVCenter;
      // The margin and the nesting shift are canvas pixels and need the factor 3 in this image.
      Text.adjust(3 * (_p->CharW + _NestShift(Column, pSeg)), 0, 0, 0);
    }
    Big.drawText(Text, Align, _GetDisplayName(pSeg));
  }
  const QImage Scaled = Image.scaled((int)std::lround(R.width() + 1), (int)std::lround(R.height()),
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Save and restore keep the antialiasing hint from reaching the entries painted later.
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.drawImage(R.topLeft(), Scaled);
  Painter.restore();
}

void CMemoryUsageWindow::_PaintGroup(QPainter& Painter, int Column, const MEMORY_SEGMENT* pFirst,
                                     const MEMORY_SEGMENT* pLast) {
  const MEMUSAGE_COLUMN& Col = _p->aColumns[Column];
  // One rectangle from the low end of the first entry to the high end of the last, holes between
  // the entries included.
  const double y0 = MEMUSAGE_WorldY(_p->Gaps, _p->sy, pFirst->DisplayAddr);
  const double y1 = MEMUSAGE_WorldY(_p->Gaps, _p->sy, pLast->DisplayAddr + pLast->Size);
  const QRectF R = _ClippedRect(QRectF(Col.Left, y0, Col.Width, y1 - y0));
  if (R.isNull()) return;
  const QColor Secondary = AdjustColor(GetTextColor(true), 30);
  Painter.setBrush(_FillColor(pFirst->Type));
  Painter.setPen(QPen(AdjustColor(Secondary, 180), 1));
  Painter.drawRect(R);
  // Too thin for text, so the outline alone stands for the group.
  if (R.height() < 1) return;
  Painter.setFont(_FontFor(R.height()));
  Painter.setPen(Secondary);
  // Counted by list index, so entries nested between the first and the last count too: indexes 12
  // to 17 give 6.
  const QString Text =
      QString::number(pLast->ListIndex - pFirst->ListIndex + 1) + QStringLiteral(" regions");
  const int Align =
      (pFirst->Type == MEMMAP_SYMBOL ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
  Painter.drawText(R.adjusted(_p->CharW, 0, -_p->CharW, 0), Align, Text);
  Painter.setFont(_p->Font);
}

// How far the label of an entry with entries nested in it moves right, clear of them.
double CMemoryUsageWindow::_NestShift(int Column, const MEMORY_SEGMENT* pSeg) const {
  const MEMUSAGE_COLUMN& Col = _p->aColumns[Column];
  // Matches the widths in _EntryRect. With a column width of 300, a MaxDepth of 2 and a Height of
  // 1, the shift is 100, and a nested entry of Height 0 is 300 * 1 / 3 = 100 wide, so the label
  // starts right where it ends.
  return pSeg->Height ? Col.Width / (Col.MaxDepth + 1.0) * pSeg->Height : 0;
}

// Whether the entry runs past the top of the canvas, and past the bottom of the map area by
// more than half a pixel.
void CMemoryUsageWindow::_Clipping(const MEMORY_SEGMENT* pSeg, bool* pTop, bool* pBottom) const {
  // World y grows upwards and pixel y downwards, so the entry's top edge is at y + Size and counts
  // as clipped when it maps above row 0.
  const double y = MEMUSAGE_WorldY(_p->Gaps, _p->sy, pSeg->DisplayAddr);
  const double PxTop = _p->ToPixel.map(QPointF(0, y + (double)pSeg->Size)).y();
  const double PxBottom = _p->ToPixel.map(QPointF(0, y)).y();
  *pTop = PxTop < 0;
  *pBottom = PxBottom > _p->Y1 + 1 + 0.5;
}

// The rectangle the name and address labels are placed in.
QRectF CMemoryUsageWindow::_LabelRect(int Column, const MEMORY_SEGMENT* pSeg,
                                      const QRectF& R) const {
  // One character of margin on both sides. The right margin is also where _PaintAddrLabels draws
  // its dashes.
  QRectF Label(R.x() + _p->CharW, R.y(), R.width() - 2 * _p->CharW + 1, R.height());
  const double L = _p->LineH;
  if (pSeg->Type != MEMMAP_SYMBOL && R.height() > 4 * L) {
    bool Top = false, Bottom = false;
    _Clipping(pSeg, &Top, &Bottom);
    const double Rows = _p->viewH / _p->sy;
    // An unclipped end keeps half a line of distance. A clipped end lies a band outside the map
    // area, and the inset of 14 - L / 2 puts the middle of the text row on the map's edge: 6
    // pixels for a line of 16, plus the fraction of a pixel in the view height.
    const double Inset = Top ? MEMUSAGE_BAND - L / 2 + (Rows - std::floor(Rows)) : L / 2;
    Label.setTop(Label.top() + Inset);
    // Has to follow setTop, which changes the height as well. For a height of 200, a line of 16
    // and no clipping, the label gets 200 - 8 - 8 = 184 pixels and ends 8 above the lower edge.
    Label.setHeight(R.height() + (Bottom ? L / 2 - MEMUSAGE_BAND : -L / 2) - Inset);
  }
  const double Shift = _NestShift(Column, pSeg);
  Label.adjust(Shift, 0, 0, 0);
  return Label;
}

// Label is passed by value because the icon moves its left edge.
void CMemoryUsageWindow::_PaintNameLabel(QPainter& Painter, const MEMORY_SEGMENT* pSeg,
                                         QRectF Label) {
  if (Label.height() < 1) return;
  // A breakpoint at the entry's address shows its icon before the name.
  {
    // A variant that holds no pixmap converts to a null one, which means no icon.
    const QPixmap Icon = CViewData::GetBPIcon(pSeg->Addr, false).value<QPixmap>();
    if (!Icon.isNull()) {
      // The size in logical pixels, so an icon made for a high-density screen does not take up too
      // much room.
      const QSizeF Size = Icon.deviceIndependentSize();
      Painter.drawPixmap(QPointF(Label.left(), Label.center().y() - Size.height() / 2), Icon);
      Label.setLeft(Label.left() + Size.width() + 4);
    }
  }
  Painter.setPen(GetTextColor(true));
  const int Align =
      (pSeg->Type == MEMMAP_SYMBOL ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
  Painter.drawText(Label, Align, _GetDisplayName(pSeg));
}

// The first and last visible address of a region or section tall enough for them; a dash marks
// an end that runs past the view.
void CMemoryUsageWindow::_PaintAddrLabels(QPainter& Painter, const MEMORY_SEGMENT* pSeg,
                                          const QRectF& Label) {
  // Label covers only the visible part, so an entry that is mostly scrolled out loses its
  // addresses although it is tall as a whole.
  if (pSeg->Type == MEMMAP_SYMBOL || Label.height() <= 4 * _p->LineH) return;
  bool Top = false, Bottom = false;
  _Clipping(pSeg, &Top, &Bottom);
  const double y = MEMUSAGE_WorldY(_p->Gaps, _p->sy, pSeg->DisplayAddr);
  const MEMUSAGE_RANGE Visible = MEMUSAGE_VisibleRange(pSeg, y, _p->viewY, _p->viewH, Top, Bottom);
  const U32 Digits = MEMUSAGE_AddrDigits();
  Painter.setPen(AdjustColor(GetTextColor(true), 30));
  // Addresses grow upwards on the canvas, so the first one goes to the bottom of the label.
  Painter.drawText(Label, Qt::AlignHCenter | Qt::AlignBottom,
                   StrConv::HexToStr(Visible.First, Digits, false, true, false));
  Painter.drawText(Label, Qt::AlignHCenter | Qt::AlignTop,
                   StrConv::HexToStr(Visible.Last, Digits, false, true, false));
  const double L = _p->LineH;
  Painter.setPen(QPen(Qt::darkGray, 1));
  // The label ends CharW - 1 pixels before the entry's right edge, so a dash of this length just
  // reaches that edge.
  const double Dash = _p->CharW - 1;
  if (Top) {
    const double yDash = Label.top() + L / 2;
    Painter.drawLine(QPointF(Label.right(), yDash), QPointF(Label.right() + Dash, yDash));
  }
  if (Bottom) {
    const double yDash = Label.bottom() - L / 2;
    Painter.drawLine(QPointF(Label.right(), yDash), QPointF(Label.right() + Dash, yDash));
  }
}

// The entry under a world point: the column under x gives the list; up to ten entries at or
// below the display address are tried.
const MEMORY_SEGMENT* CMemoryUsageWindow::_HitTest(QPointF World, bool Lower) const {
  // Left at all types when x is in no column; the rectangle test below then decides. Both column
  // edges count as inside, so on a shared edge the later column wins.
  int Type = MEMMAP_ALL_TYPES;
  for (const MEMUSAGE_COLUMN& Col : _p->aColumns)
    if (World.x() >= Col.Left && World.x() <= Col.Left + Col.Width) Type = Col.Type;
  U64 D = MEMUSAGE_DisplayAt(_p->Gaps, _p->sy, World.y());
  // Lets a caller that stands on a boundary get the entry below it.
  if (Lower && D) D--;
  int i = MEMMAP_Find(Type, MEMMAP_KEY_DISPLAY, D);
  // The entry found by address may be a nested one that is too narrow to reach x. Its enclosing
  // entries come earlier in the list, so step back towards them.
  for (int n = 0; n < 10 && i >= 0; n++, i--) {
    MEMORY_SEGMENT* p = nullptr;
    if (MEMMAP_GetSegment(Type, i, &p) != 0 || p == nullptr) return nullptr;
    const QRectF R = _EntryRect(p);
    if (R.isNull()) return nullptr;
    // The upper y edge is excluded, so a point on the border of two stacked entries belongs to the
    // upper one alone.
    const bool Holds = World.x() >= R.left() && World.x() <= R.right() && World.y() >= R.top() &&
                       World.y() < R.bottom();
    if (Holds) return p;
    // A top-level entry has the full column width; if it does not hold the point, none before it
    // will.
    if (p->Depth == 0) return nullptr;
  }
  return nullptr;
}

// Used twice: when the mouse moves and again when the delay is over, since focus, menu or tool tip
// state can change in between.
bool CMemoryUsageWindow::_ToolTipAllowed(QPoint CanvasPos) const {
  CToolTip* pTip = CToolTip::GetInstance();
  // A suppressed tool tip ignores ShowAt by itself.
  return _p->pCanvas->rect().contains(CanvasPos) && !IsContextMenuOpen() && pTip->isEnabled() &&
         _p->Focus;
}

void CMemoryUsageWindow::_OnCanvasMouseMove(QMouseEvent* pEvent) {
  // Stored before any return, because OnTooltipDelayTimeout works with this position.
  _p->MousePos = pEvent->position().toPoint();
  if (!_ToolTipAllowed(_p->MousePos)) {
    CToolTip::GetInstance()->Hide();
    return;
  }
  // While a tip is showing, the next one comes after 75 ms; the first takes 900 ms.
  _p->pTipTimer->setInterval(CToolTip::GetInstance()->isVisible() ? 75 : 900);
  // Within 5 pixels of the last press the timer is stopped, so a click does not bring up a tip.
  // The initial press position lies far outside the canvas, which lets moves before the first
  // press through.
  const QPoint d = _p->MousePos - _p->PressPos;
  if (std::abs(d.x()) > 5 || std::abs(d.y()) > 5)
    _p->pTipTimer->start();
  else
    _p->pTipTimer->stop();
}

// The entry or group tool tip at the cursor.
void CMemoryUsageWindow::OnTooltipDelayTimeout() {
  CToolTip* pTip = CToolTip::GetInstance();
  if (!_ToolTipAllowed(_p->MousePos) || QApplication::mouseButtons() != Qt::NoButton ||
      QApplication::activeWindow() == nullptr)
    return;
  const QPointF World = _p->ToWorld.map(QPointF(_p->MousePos));
  const U64 D = MEMUSAGE_DisplayAt(_p->Gaps, _p->sy, World.y());
  const U32 Digits = MEMUSAGE_AddrDigits();
  auto Range = [&](U64 Start, U64 Size) {
    return StrConv::HexToStr(Start, Digits, false, true, false) + QStringLiteral(", ") +
           StrConv::ScaledValueToStr(Size, 1, false, false, 1) + QStringLiteral(" Byte");
  };
  const QPoint Global = _p->pCanvas->mapToGlobal(_p->MousePos);
  // Groups come first: the canvas shows them as one box, so the tip describes the run and not the
  // single entry that _HitTest would find.
  for (const MEMUSAGE_COLUMN& Col : _p->aColumns) {
    if (World.x() < Col.Left || World.x() > Col.Left + Col.Width) continue;
    for (const MEMUSAGE_BLOCK& b : Col.Blocks) {
      if (b.pFirst == b.pLast || D < b.pFirst->DisplayAddr ||
          D >= b.pLast->DisplayAddr + b.pLast->Size)
        continue;
      pTip->Clear();
      const U32 n = b.pLast->ListIndex - b.pFirst->ListIndex + 1;
      // The size is the distance in display addresses from the first entry's start to the last
      // one's end.
      pTip->SetTitle(
          QString::number(n) + QStringLiteral(" Regions: ") +
          Range(b.pFirst->Addr, b.pLast->DisplayAddr + b.pLast->Size - b.pFirst->DisplayAddr));
      QStringList Keys, Values;
      // From the highest entry down, in the order seen on the canvas. The index is unsigned, so it
      // is compared before it is decremented: indexes 3 to 5 run as 5, 4, 3, and a first index of
      // 0 ends the loop as well.
      for (U32 i = b.pLast->ListIndex + 1; i-- > b.pFirst->ListIndex;) {
        const MEMORY_SEGMENT* p = MEMUSAGE_Seg(Col.Type, (int)i);
        if (p == nullptr) continue;
        Keys.append(_GetDisplayName(p).trimmed());
        Values.append(Range(p->Addr, p->Size));
      }
      pTip->SetItems(Keys, Values);
      pTip->ShowAt(Global, 0);
      return;
    }
  }
  const MEMORY_SEGMENT* pSeg = _HitTest(World, false);
  // Nothing under the cursor, so a tip left from an earlier position is taken down.
  if (pSeg == nullptr) return pTip->Hide();
  pTip->Clear();
  pTip->SetTitle(_GetDisplayName(pSeg) + QStringLiteral(": ") + Range(pSeg->Addr, pSeg->Size));
  pTip->ShowAt(Global, 0);
}
