// The memory usage window's block lists, painting, title and tool tips.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "core/coreif.h"
#include "core/strconv.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/colors.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow_priv.h"

namespace {

// The next top-level entry after list index i; -1 when none.
int _NextTop(int Type, int i) {
  const int n = (int)MEMMAP_GetCount(Type);
  for (int j = i + 1; j < n; j++) {
    const MEMORY_SEGMENT* p = MEMUSAGE_Seg(Type, j);
    if (p && p->Depth == 0) return j;
  }
  return -1;
}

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

QString CMemoryUsageWindow::_GetDisplayName(const MEMORY_SEGMENT* pSeg) {
  const char* sName = nullptr;
  if (pSeg == nullptr || MEMMAP_GetSegmentName(pSeg, &sName) != 0 || sName == nullptr)
    return QString();
  QString Name = QString::fromUtf8(sName);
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
  const double Bottom = _p->viewY - MEMUSAGE_BAND * sy;
  for (MEMUSAGE_COLUMN& Col : _p->aColumns) {
    Col.Blocks.clear();
    const U64 D = MEMUSAGE_DisplayAt(_p->Gaps, sy, Bottom);
    int i = MEMMAP_Find(Col.Type, MEMMAP_KEY_DISPLAY, D);
    while (i > 0 && MEMUSAGE_Seg(Col.Type, i) && MEMUSAGE_Seg(Col.Type, i)->Depth > 0)
      i--;
    MEMUSAGE_BLOCK Open = {nullptr, nullptr, 0};
    for (; i >= 0; i = _NextTop(Col.Type, i)) {
      const MEMORY_SEGMENT* e = MEMUSAGE_Seg(Col.Type, i);
      if (e == nullptr) break;
      const int Mode = MEMUSAGE_DrawMode(e, (double)e->Size / sy, _p->LineH);
      const bool Joins = Open.pFirst && Open.Mode == MEMUSAGE_TINY && Mode == MEMUSAGE_TINY &&
                         (double)(e->Addr - Open.pLast->Addr) < MEMUSAGE_GROUP_DIST * sy &&
                         !e->GapBefore;
      if (Open.pFirst && !Joins) {
        Col.Blocks.push_back(Open);
        Open.pFirst = nullptr;
      }
      if (Open.pFirst == nullptr) Open = {e, e, Mode};
      Open.pLast = e;
      const double Top =
          _p->ToPixel.map(QPointF(0, MEMUSAGE_WorldY(_p->Gaps, sy, e->DisplayAddr))).y();
      if (Top <= -MEMUSAGE_BAND) break;
    }
    if (Open.pFirst) Col.Blocks.push_back(Open);
  }
}

// "Memory Usage" and the range of addresses the first column shows.
void CMemoryUsageWindow::_UpdateTitle() {
  QString Title = QStringLiteral("Memory Usage  ");
  if (!_p->aColumns.empty()) {
    const int Type = _p->aColumns[0].Type;
    const double sy = _p->sy;
    auto At = [&](double y, bool Low) -> U64 {
      U64 D = MEMUSAGE_DisplayAt(_p->Gaps, sy, y);
      if (!Low && D) D--;
      const MEMORY_SEGMENT* p = MEMUSAGE_Seg(Type, MEMMAP_Find(Type, MEMMAP_KEY_DISPLAY, D));
      if (p == nullptr || D < p->DisplayAddr || D >= p->DisplayAddr + p->Size) return 0;
      return p->Addr + (D - p->DisplayAddr);
    };
    const U64 First = At(std::max(0.0, _p->viewY - MEMUSAGE_BAND * sy), true);
    const U64 Last = At(_p->viewY + _p->viewH + MEMUSAGE_BAND * sy, false);
    Title += StrConv::AddrRangeToStr(First, Last, MEMUSAGE_AddrDigits());
  }
  SetWindowTitle(Title);
}

bool CMemoryUsageWindow::OnPaint(QWidget* pWidget) {
  if (pWidget != _p->pCanvas) return false;
  QPainter Painter(pWidget);
  Painter.fillRect(pWidget->rect(), GetBaseColor());
  Painter.setFont(_p->Font);
  for (size_t c = 0; c < _p->aColumns.size(); c++) {
    const MEMUSAGE_COLUMN& Col = _p->aColumns[c];
    for (const MEMUSAGE_BLOCK& Block : Col.Blocks) {
      if (Block.Mode == MEMUSAGE_TINY && Block.pFirst != Block.pLast) {
        _PaintGroup(Painter, (int)c, Block.pFirst, Block.pLast);
        continue;
      }
      _PaintEntry(Painter, (int)c, Block.pFirst, Block.Mode != MEMUSAGE_NORMAL);
      // The entries nested in it, level by level.
      const int Top = (int)Block.pFirst->ListIndex;
      const int End = _NextTop(Col.Type, Top);
      for (U32 Depth = 1; Depth <= Col.MaxDepth; Depth++) {
        for (int j = Top + 1; j >= 0 && (End < 0 || j < End); j++) {
          const MEMORY_SEGMENT* p = MEMUSAGE_Seg(Col.Type, j);
          if (p == nullptr) break;
          if (p->Depth == Depth)
            _PaintEntry(Painter, (int)c, p,
                        MEMUSAGE_DrawMode(p, p->Size / _p->sy, _p->LineH) != MEMUSAGE_NORMAL);
        }
      }
    }
  }
  _PaintSelection(Painter);
  return true;
}

void CMemoryUsageWindow::_PaintEntry(QPainter& Painter, int Column, const MEMORY_SEGMENT* pSeg,
                                     bool Small) {
  const MEMUSAGE_COLUMN& Col = _p->aColumns[Column];
  const double f = pSeg->Depth ? (pSeg->Height + 1.0) / (Col.MaxDepth + 1.0) : 1.0;
  const double y = MEMUSAGE_WorldY(_p->Gaps, _p->sy, pSeg->DisplayAddr);
  QRectF World(Col.Left, y, Col.Width * f, (double)pSeg->Size);
  // Clip to the view widened by the bands, so huge entries stay in pixel range.
  const double Lo = _p->viewY - MEMUSAGE_BAND * _p->sy;
  const double Hi = _p->viewY + _p->viewH + MEMUSAGE_BAND * _p->sy;
  const double y0 = std::max(World.top(), Lo), y1 = std::min(World.bottom(), Hi);
  if (y1 < y0) return;
  QRectF R = _p->ToPixel.mapRect(QRectF(World.left(), y0, World.width(), y1 - y0));
  const QColor Secondary = AdjustColor(GetTextColor(true), 30);
  Painter.setBrush(_FillColor(pSeg->Type));
  Painter.setPen(QPen(AdjustColor(Secondary, 150), 1));
  Painter.drawRect(R);
  _PaintNameLabel(Painter, Column, pSeg, R);
  if (!Small && R.height() > 5 * _p->LineH) _PaintAddrLabels(Painter, pSeg, R, R);
}

void CMemoryUsageWindow::_PaintGroup(QPainter& Painter, int Column, const MEMORY_SEGMENT* pFirst,
                                     const MEMORY_SEGMENT* pLast) {
  const MEMUSAGE_COLUMN& Col = _p->aColumns[Column];
  const double y0 = MEMUSAGE_WorldY(_p->Gaps, _p->sy, pFirst->DisplayAddr);
  const double y1 = MEMUSAGE_WorldY(_p->Gaps, _p->sy, pLast->DisplayAddr + pLast->Size);
  QRectF R = _p->ToPixel.mapRect(QRectF(Col.Left, y0, Col.Width, y1 - y0));
  const QColor Secondary = AdjustColor(GetTextColor(true), 30);
  Painter.setBrush(_FillColor(pFirst->Type));
  Painter.setPen(QPen(AdjustColor(Secondary, 180), 1));
  Painter.drawRect(R);
  if (R.height() < 1) return;
  Painter.setPen(Secondary);
  const QString Text =
      QString::number(pLast->ListIndex - pFirst->ListIndex + 1) + QStringLiteral(" regions");
  const int Align =
      (pFirst->Type == MEMMAP_SYMBOL ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
  Painter.drawText(R.adjusted(_p->CharW, 0, -_p->CharW, 0), Align, Text);
}

void CMemoryUsageWindow::_PaintNameLabel(QPainter& Painter, int Column, const MEMORY_SEGMENT* pSeg,
                                         QRectF R) {
  if (R.height() < 1) return;
  const MEMUSAGE_COLUMN& Col = _p->aColumns[Column];
  QRectF Label(R.x() + _p->CharW, R.y(), R.width() - 2 * _p->CharW + 1, R.height());
  if (pSeg->Height) {
    const double Shift = Col.Width / (Col.MaxDepth + 1.0) * pSeg->Height;
    Label.adjust(Shift, 0, 0, 0);
  }
  QFont Font = _p->Font;
  if (R.height() < _p->LineH) Font.setPixelSize(std::max(1, (int)(0.8 * R.height())));
  Painter.setFont(Font);
  Painter.setPen(GetTextColor(true));
  const int Align =
      (pSeg->Type == MEMMAP_SYMBOL ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
  Painter.drawText(Label, Align, _GetDisplayName(pSeg));
  Painter.setFont(_p->Font);
}

// The first and last visible address of a region or section tall enough for them.
void CMemoryUsageWindow::_PaintAddrLabels(QPainter& Painter, const MEMORY_SEGMENT* pSeg, QRectF,
                                          QRectF Label) {
  if (pSeg->Type == MEMMAP_SYMBOL || Label.height() <= 4 * _p->LineH) return;
  const double y = MEMUSAGE_WorldY(_p->Gaps, _p->sy, pSeg->DisplayAddr);
  const double Top = y + (double)pSeg->Size;
  const bool TopClipped = Top > _p->viewY + _p->viewH;
  const bool BottomClipped = y < _p->viewY;
  U64 F = pSeg->Addr, L = pSeg->Addr + pSeg->Size - 1;
  if (BottomClipped) F = pSeg->Addr + (U64)(_p->viewY - y);
  if (TopClipped) L = pSeg->Addr + (U64)(_p->viewY + _p->viewH - y);
  Painter.setPen(AdjustColor(GetTextColor(true), 30));
  const QRectF Inner = Label.adjusted(_p->CharW, _p->LineH / 2, -_p->CharW, -_p->LineH / 2);
  Painter.drawText(Inner, Qt::AlignHCenter | Qt::AlignBottom,
                   StrConv::HexToStr(F, MEMUSAGE_AddrDigits(), false, true, false));
  Painter.drawText(Inner, Qt::AlignHCenter | Qt::AlignTop,
                   StrConv::HexToStr(L, MEMUSAGE_AddrDigits(), false, true, false));
}

// The entry under a world point: the column under x gives the list; up to ten entries at or
// below the display address are tried.
const MEMORY_SEGMENT* CMemoryUsageWindow::_HitTest(QPointF World, bool Lower) const {
  int Type = MEMMAP_ALL_TYPES;
  for (const MEMUSAGE_COLUMN& Col : _p->aColumns)
    if (World.x() >= Col.Left && World.x() <= Col.Left + Col.Width) Type = Col.Type;
  U64 D = MEMUSAGE_DisplayAt(_p->Gaps, _p->sy, World.y());
  if (Lower && D) D--;
  int i = MEMMAP_Find(Type, MEMMAP_KEY_DISPLAY, D);
  for (int n = 0; n < 10 && i >= 0; n++, i--) {
    MEMORY_SEGMENT* p = nullptr;
    if (MEMMAP_GetSegment(Type, i, &p) != 0 || p == nullptr) return nullptr;
    const int c = _ColumnOf(p->Type);
    if (c < 0) return nullptr;
    const MEMUSAGE_COLUMN& Col = _p->aColumns[c];
    const double f = p->Depth ? (p->Height + 1.0) / (Col.MaxDepth + 1.0) : 1.0;
    const double y = MEMUSAGE_WorldY(_p->Gaps, _p->sy, p->DisplayAddr);
    const bool Holds = World.x() >= Col.Left && World.x() <= Col.Left + Col.Width * f &&
                       World.y() >= y && World.y() < y + (double)p->Size;
    if (Holds) return p;
    if (p->Depth == 0) return nullptr;
  }
  return nullptr;
}

bool CMemoryUsageWindow::_ToolTipAllowed(QPoint CanvasPos) const {
  CToolTip* pTip = CToolTip::GetInstance();
  // A suppressed tool tip ignores ShowAt by itself.
  return _p->pCanvas->rect().contains(CanvasPos) && pTip->isEnabled() && _p->Focus;
}

void CMemoryUsageWindow::_OnCanvasMouseMove(QMouseEvent* pEvent) {
  _p->MousePos = pEvent->position().toPoint();
  if (!_ToolTipAllowed(_p->MousePos)) {
    CToolTip::GetInstance()->Hide();
    return;
  }
  _p->pTipTimer->setInterval(CToolTip::GetInstance()->isVisible() ? 75 : 900);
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
  for (const MEMUSAGE_COLUMN& Col : _p->aColumns) {
    if (World.x() < Col.Left || World.x() > Col.Left + Col.Width) continue;
    for (const MEMUSAGE_BLOCK& b : Col.Blocks) {
      if (b.pFirst == b.pLast || D < b.pFirst->DisplayAddr ||
          D >= b.pLast->DisplayAddr + b.pLast->Size)
        continue;
      pTip->Clear();
      const U32 n = b.pLast->ListIndex - b.pFirst->ListIndex + 1;
      pTip->SetTitle(
          QString::number(n) + QStringLiteral(" Regions: ") +
          Range(b.pFirst->Addr, b.pLast->DisplayAddr + b.pLast->Size - b.pFirst->DisplayAddr));
      QStringList Keys, Values;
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
  if (pSeg == nullptr) return pTip->Hide();
  pTip->Clear();
  pTip->SetTitle(_GetDisplayName(pSeg) + QStringLiteral(": ") + Range(pSeg->Addr, pSeg->Size));
  pTip->ShowAt(Global, 0);
}
