// The memory usage window's selection and what it tells the rest of the program.
#include <QPainter>
#include <QPalette>

#include "core/strconv.h"
#include "gui/widgets/colors.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow_priv.h"
#include "script/action.h"
#include "symbols/symdb.h"

// -1 means that the type has no column; the rectangle functions below turn that into a null
// rectangle.
int CMemoryUsageWindow::_ColumnOf(int Type) const {
  for (size_t c = 0; c < _p->aColumns.size(); c++)
    if (_p->aColumns[c].Type == Type) return (int)c;
  return -1;
}

// The rectangle from a's bottom to b's top in a's column (world).
QRectF CMemoryUsageWindow::_SpanRect(const MEMORY_SEGMENT* a, const MEMORY_SEGMENT* b) const {
  // Only a's type is looked up, so both entries must be of the same column, with b not below a.
  const int c = _ColumnOf(a->Type);
  if (c < 0) return QRectF();
  const MEMUSAGE_COLUMN& Col = _p->aColumns[c];
  const double y0 = MEMUSAGE_WorldY(_p->Gaps, _p->sy, a->DisplayAddr);
  const double y1 = MEMUSAGE_WorldY(_p->Gaps, _p->sy, b->DisplayAddr + b->Size);
  return QRectF(Col.Left, y0, Col.Width, y1 - y0);
}

// The entry's rectangle (world): nested entries are narrower the deeper they lie.
QRectF CMemoryUsageWindow::_EntryRect(const MEMORY_SEGMENT* pSeg) const {
  const int c = _ColumnOf(pSeg->Type);
  if (c < 0) return QRectF();
  const MEMUSAGE_COLUMN& Col = _p->aColumns[c];
  // Height + 1 parts out of MaxDepth + 1: with a MaxDepth of 2, a nested entry of Height 1 gets
  // two thirds of the column and one of Height 0 a third. Top-level entries take the full width
  // whatever their Height.
  const double f = pSeg->Depth ? (pSeg->Height + 1.0) / (Col.MaxDepth + 1.0) : 1.0;
  const double y = MEMUSAGE_WorldY(_p->Gaps, _p->sy, pSeg->DisplayAddr);
  // The height is the plain Size, because one world unit is one byte.
  return QRectF(Col.Left, y, Col.Width * f, (double)pSeg->Size);
}

void CMemoryUsageWindow::SelectSegment(const MEMORY_SEGMENT* pSeg) {
  if (pSeg == nullptr) return;
  // 1. The group block of its column that holds it, else the entry alone.
  _p->pSelFirst = _p->pSelLast = pSeg;
  // Mode of the entry by itself; a group found below replaces it.
  _p->SelMode = MEMUSAGE_DrawMode(pSeg, pSeg->Size / _p->sy, _p->LineH);
  const int c = _ColumnOf(pSeg->Type);
  if (c >= 0) {
    for (const MEMUSAGE_BLOCK& b : _p->aColumns[c].Blocks) {
      // Skips single-entry blocks and groups that do not overlap the entry. The overlap test uses
      // display addresses with exclusive ends, so an entry that merely borders a group does not
      // join it, while one nested in a group selects the whole group.
      if (b.pFirst == b.pLast || pSeg->DisplayAddr + pSeg->Size <= b.pFirst->DisplayAddr ||
          pSeg->DisplayAddr >= b.pLast->DisplayAddr + b.pLast->Size)
        continue;
      _p->pSelFirst = b.pFirst;
      _p->pSelLast = b.pLast;
      _p->SelMode = b.Mode;
      break;
    }
  }
  const bool Group = _p->pSelFirst != _p->pSelLast;
  // 2. The noted centres, kept while they stay inside the selection.
  const QRectF World = _SpanRect(_p->pSelFirst, _p->pSelLast);
  const QRectF Pixels = _p->ToPixel.mapRect(World);
  // Without a column or an extent there is no centre to note, and the earlier one stays.
  if (!World.isEmpty() && !Pixels.isEmpty()) {
    // Only the vertical position counts, and both the pixel and the world centre must lie inside.
    // Selecting the same entry again therefore keeps its noted centre.
    const bool Outside = _p->SelPY < Pixels.top() || _p->SelPY > Pixels.bottom() ||
                         _p->SelCY < World.top() || _p->SelCY > World.bottom();
    if (!_p->HaveSelCentre || Outside) {
      _p->SelPX = Pixels.center().x();
      _p->SelPY = Pixels.center().y();
      _p->SelCX = World.center().x();
      _p->SelCY = World.center().y();
      _p->HaveSelCentre = true;
    }
  }
  // 3. The symbol at the first selected address.
  const U64 Addr = _p->pSelFirst->Addr;
  const QSymList Syms = ELF_FindSymsByAddr(Addr, true, true, true);
  const QString SymText = Syms.isEmpty() ? QString() : ELF_GetSymQualifiedName(Syms.first(), false);
  // 4. Tell the rest of the program.
  if (Group) {
    // A group has no single instruction, so the all-ones address is sent in place of one.
    emit InstSelected(~(U64)0);
  } else {
    // A source location needs a line and a file number that is neither 0 nor all ones; otherwise
    // the address itself is announced.
    const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
    if (Loc.Line != 0 && Loc.FileNo != 0 && Loc.FileNo != 0xFFFFFFFFu)
      emit SrcLocSelected(Loc, 0);
    else
      emit InstSelected(Addr);
  }
  // 5. The arguments of the context commands.
  const QString AddrText = StrConv::HexToStr(Addr, 0, true, false, false);
  // These arguments stay in force until the next selection, so each one is set anew, including
  // when no symbol was found.
  ACTION_SetArgVariants(MEMUSAGE_CMD_SHOW_VALUE_SOURCE, SymText);
  ACTION_SetArgVariants(MEMUSAGE_CMD_SHOW_VALUE_DISASSEMBLY, SymText);
  ACTION_SetArgVariants(MEMUSAGE_CMD_SHOW_VALUE_DATA, SymText);
  ACTION_SetArgVariants(MEMUSAGE_CMD_SHOW_DATA, AddrText,
                        StrConv::HexToStr(pSeg->Size, 0, true, false, false));
  ACTION_SetArgVariants(MEMUSAGE_CMD_SHOW_DISASSEMBLY, AddrText);
  ACTION_SetArgVariants(MEMUSAGE_CMD_SHOW_SOURCE, SymText);
  Repaint();
}

// Leaves the selection alone when no entry is found or the one found starts above Addr.
void CMemoryUsageWindow::SelectRegion(REGION_TYPES Type, U64 Addr) {
  const int i = MEMMAP_Find(Type, MEMMAP_KEY_START, Addr);
  MEMORY_SEGMENT* pSeg = nullptr;
  if (i < 0 || MEMMAP_GetSegment(Type, i, &pSeg) != 0 || pSeg == nullptr) return;
  if (Addr < pSeg->Addr) return;
  SelectSegment(pSeg);
}

void CMemoryUsageWindow::_PaintSelection(QPainter& Painter) {
  if (_p->pSelFirst == nullptr) return;
  // Recomputed from the selected entries at each paint, so the frame follows scrolling and
  // zooming.
  const QRectF R = _p->ToPixel.mapRect(_SpanRect(_p->pSelFirst, _p->pSelLast));
  // Without the focus the frame takes the inactive highlight colour, darkened to half its
  // brightness.
  const QColor Colour = _p->Focus
                            ? GetHighlightColor(true)
                            : palette().color(QPalette::Inactive, QPalette::Highlight).darker(200);
  // No fill, or the frame would hide the entries it surrounds.
  Painter.setBrush(Qt::NoBrush);
  Painter.setPen(QPen(Colour, 2));
  Painter.drawRect(R);
  Painter.setPen(QPen(Colour, 1));
}
