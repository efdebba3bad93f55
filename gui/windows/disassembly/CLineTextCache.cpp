// The laid-out texts of CLineTextCache, made and placed as QPainter::drawText makes and places
// a single line aligned left and centred vertically.
#include "gui/windows/disassembly/CLineTextCache.h"
#include "gui/windows/disassembly/CLineTextCache_priv.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

namespace {
bool _DrawTextOnly = false;
} // namespace

void LINETEXTCACHE_SetDrawTextOnly(bool On) {
  _DrawTextOnly = On;
}

struct CLineTextCache::ENTRY {
  QTextLayout Layout;
  qreal Width = 0;  // the widest line's natural width
  qreal Height = 0; // the lines' height with the leading between them
};

CLineTextCache::CLineTextCache() = default;
CLineTextCache::~CLineTextCache() = default;

int CLineTextCache::GetCount() const {
  int n = 0;
  for (const FONT_SLOT& s : m_Slots)
    n += (int)s.Entries.size();
  return n;
}

CLineTextCache::FONT_SLOT& CLineTextCache::_Slot(const QPainter& p) {
  const int Dpi = p.device() ? p.device()->logicalDpiY() : 0;
  const QFont& Font = p.font();
  // A font set anew on the painter is a new copy: it is compared once, then kept as the slot's.
  for (FONT_SLOT& s : m_Slots)
    if (s.Dpi == Dpi && s.Font.isCopyOf(Font)) return s;
  for (FONT_SLOT& s : m_Slots)
    if (s.Dpi == Dpi && s.Font == Font) {
      s.Font = Font;
      return s;
    }
  if (m_Slots.size() >= MAX_FONTS) m_Slots.removeFirst();
  m_Slots.append(FONT_SLOT{Font, Dpi, -1, {}});
  return m_Slots.last();
}

int CLineTextCache::GetCharWidth(QPainter& p) {
  if (_DrawTextOnly) return p.fontMetrics().horizontalAdvance(QLatin1Char('0'));
  FONT_SLOT& Slot = _Slot(p);
  if (Slot.CharWidth < 0) Slot.CharWidth = p.fontMetrics().horizontalAdvance(QLatin1Char('0'));
  return Slot.CharWidth;
}

void CLineTextCache::Draw(QPainter& p, const QRect& Rect, const QString& Text) {
  const int Flags = Qt::AlignLeft | Qt::AlignVCenter;
  if (Text.isEmpty() || !p.isActive() || p.pen().style() == Qt::NoPen) return;
  if (_DrawTextOnly || p.layoutDirection() == Qt::RightToLeft || Text.contains(QLatin1Char('\n')) ||
      Text.contains(QChar(0x9C))) {
    p.drawText(Rect, Flags, Text);
    return;
  }
  FONT_SLOT& Slot = _Slot(p);
  if (Slot.Entries.size() >= MAX_ENTRIES && !Slot.Entries.contains(Text)) Slot.Entries.clear();
  std::shared_ptr<ENTRY>& pEntry = Slot.Entries[Text];
  if (!pEntry) {
    // drawText shows a tab or a carriage return as a blank.
    QString s = Text;
    s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    pEntry = std::make_shared<ENTRY>();
    QTextLayout& L = pEntry->Layout;
    L.setText(s);
    L.setFont(Slot.Font);
    L.setCacheEnabled(true);
    QTextOption Option;
    Option.setTextDirection(Qt::LeftToRight);
    Option.setAlignment(Qt::AlignLeft);
    L.setTextOption(Option);
    const qreal Leading = QFontMetricsF(Slot.Font).leading();
    qreal h = -Leading;
    L.beginLayout();
    for (QTextLine Line = L.createLine(); Line.isValid(); Line = L.createLine()) {
      Line.setLineWidth(0x01000000);
      h += Leading;
      Line.setPosition(QPointF(0, h));
      h += Line.ascent() + Line.descent(); // unrounded, as drawText adds the lines' heights
      pEntry->Width = std::max(pEntry->Width, Line.naturalTextWidth());
    }
    L.endLayout();
    pEntry->Height = h;
  }
  const ENTRY& e = *pEntry;
  // Centred vertically, unrounded as drawText places it.
  const QRectF r(Rect);
  const qreal y = (r.height() - e.Height) / 2;
  const bool Clip = !r.contains(QRectF(r.x(), r.y() + y, e.Width, e.Height));
  if (Clip) {
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
  }
  for (int k = 0; k < e.Layout.lineCount(); k++)
    e.Layout.lineAt(k).draw(&p, QPointF(r.x(), r.y() + y));
  if (Clip) p.restore();
}
