// The laid-out texts of CLineTextCache: laid out as QPainter::drawText lays out a single line,
// kept as glyph runs, placed as drawText places a line aligned left or right and centred
// vertically.
#include "gui/widgets/CLineTextCache.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include "gui/widgets/CLineTextCache_priv.h"

namespace {

bool _DrawTextOnly = false;

// Pixels that antialiasing and hinting may set beyond a glyph's bounding box.
const qreal _INK_MARGIN = 2;

} // namespace

void LINETEXTCACHE_SetDrawTextOnly(bool On) {
  _DrawTextOnly = On;
}

struct CLineTextCache::ENTRY {
  QList<QGlyphRun> Runs; // placed with the layout's top left at (0, 0)
  qreal Width = 0;       // the line's natural width, as drawText bounds the text
  qreal Advance = 0;     // the line's advance, from which drawText aligns it right
  qreal Height = 0;      // the line's unrounded height
  QRectF Ink;            // the glyphs' bounding boxes with the margin
  int FontAdvance = -1;  // QFontMetrics::horizontalAdvance of the text; not measured yet
};

size_t CLineTextCache::HASH::operator()(const QString& s) const {
  size_t h = 1469598103934665603ULL; // FNV-1a: short texts, looked up many times a paint
  for (QChar c : s) {
    h ^= c.unicode();
    h *= 1099511628211ULL;
  }
  return h;
}

CLineTextCache::CLineTextCache() = default;
CLineTextCache::~CLineTextCache() = default;

int CLineTextCache::GetCount() const {
  int n = 0;
  for (const std::shared_ptr<FONT_SLOT>& s : m_Slots)
    n += (int)s->Entries.size();
  return n;
}

CLineTextCache::FONT_SLOT& CLineTextCache::_Slot(const QPainter& p) {
  const int Dpi = p.device() ? p.device()->logicalDpiY() : 0;
  const QFont& Font = p.font();
  // A font set anew on the painter is a new copy: it is compared once, then kept as the slot's.
  for (const std::shared_ptr<FONT_SLOT>& s : m_Slots)
    if (s->Dpi == Dpi && s->Font.isCopyOf(Font)) return *s;
  for (const std::shared_ptr<FONT_SLOT>& s : m_Slots)
    if (s->Dpi == Dpi && s->Font == Font) {
      s->Font = Font;
      return *s;
    }
  if (m_Slots.size() >= MAX_FONTS) m_Slots.removeFirst();
  auto pSlot = std::make_shared<FONT_SLOT>();
  pSlot->Font = Font;
  pSlot->Dpi = Dpi;
  m_Slots.append(pSlot);
  return *pSlot;
}

CLineTextCache::ENTRY& CLineTextCache::_Entry(FONT_SLOT& Slot, const QString& Text) {
  auto It = Slot.Entries.find(Text);
  if (It != Slot.Entries.end()) return *It->second;
  if ((int)Slot.Entries.size() >= MAX_ENTRIES) Slot.Entries.clear();
  auto pEntry = std::make_unique<ENTRY>();
  // drawText shows a tab or a carriage return as a blank.
  QString s = Text;
  s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
  QTextLayout L;
  L.setText(s);
  L.setFont(Slot.Font);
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
    pEntry->Advance = Line.horizontalAdvance();
  }
  L.endLayout();
  pEntry->Height = h;
  pEntry->Runs = L.glyphRuns();
  for (const QGlyphRun& Run : pEntry->Runs) {
    const QRawFont Font = Run.rawFont();
    const QList<quint32> Glyphs = Run.glyphIndexes();
    const QList<QPointF> Pos = Run.positions();
    for (qsizetype k = 0; k < Glyphs.size() && k < Pos.size(); k++)
      pEntry->Ink |= Font.boundingRect(Glyphs[k]).translated(Pos[k]);
  }
  if (!pEntry->Ink.isNull())
    pEntry->Ink.adjust(-_INK_MARGIN, -_INK_MARGIN, _INK_MARGIN, _INK_MARGIN);
  ENTRY& e = *pEntry;
  Slot.Entries.emplace(Text, std::move(pEntry));
  return e;
}

int CLineTextCache::GetCharWidth(QPainter& p) {
  if (_DrawTextOnly) return p.fontMetrics().horizontalAdvance(QLatin1Char('0'));
  FONT_SLOT& Slot = _Slot(p);
  if (Slot.CharWidth < 0) Slot.CharWidth = p.fontMetrics().horizontalAdvance(QLatin1Char('0'));
  return Slot.CharWidth;
}

int CLineTextCache::GetAdvance(QPainter& p, const QString& Text) {
  if (_DrawTextOnly || Text.isEmpty()) return p.fontMetrics().horizontalAdvance(Text);
  ENTRY& e = _Entry(_Slot(p), Text);
  if (e.FontAdvance < 0) e.FontAdvance = p.fontMetrics().horizontalAdvance(Text);
  return e.FontAdvance;
}

void CLineTextCache::Draw(QPainter& p, const QRect& Rect, const QString& Text,
                          Qt::Alignment Align) {
  const bool Right = Align & Qt::AlignRight;
  const int Flags = (Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
  if (Text.isEmpty() || !p.isActive() || p.pen().style() == Qt::NoPen) return;
  if (_DrawTextOnly || p.layoutDirection() == Qt::RightToLeft || Text.contains(QLatin1Char('\n')) ||
      Text.contains(QChar(0x9C))) {
    p.drawText(Rect, Flags, Text);
    return;
  }
  const ENTRY& e = _Entry(_Slot(p), Text);
  // Centred vertically, unrounded as drawText places it; drawText bounds a right-aligned text
  // by its natural width and places it by its advance.
  const QRectF r(Rect);
  const qreal y = (r.height() - e.Height) / 2;
  const qreal BoundsX = Right ? r.width() - e.Width : 0;
  const QPointF At(r.x() + (Right ? r.width() - e.Advance : 0), r.y() + y);
  // drawText clips to the rectangle when the text's bounds leave it; the clip is left out when
  // no glyph can set a pixel outside the rectangle.
  const bool Clip =
      !r.contains(QRectF(r.x() + BoundsX, r.y() + y, e.Width, e.Height)) &&
      !(p.transform().type() <= QTransform::TxTranslate && r.contains(e.Ink.translated(At)));
  if (Clip) {
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
  }
  for (const QGlyphRun& Run : e.Runs)
    p.drawGlyphRun(At, Run);
  if (Clip) p.restore();
}
