// CLineTextCache: single-line texts drawn as QPainter::drawText(Rect, Align | Qt::AlignVCenter,
// Text) draws them (Align left or right), pixel for pixel, from glyph runs kept per text.
// drawText itemizes, shapes and lays a text out on every call; here that is done once per text
// and font, and a draw only places the kept glyphs. GUI thread only.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <memory>
#include <unordered_map>

class QPainter;
class QRect;

class CLineTextCache {
public:
  CLineTextCache();
  ~CLineTextCache();
  CLineTextCache(const CLineTextCache&) = delete;
  CLineTextCache& operator=(const CLineTextCache&) = delete;

  // Draws the text in the painter's font and pen, aligned left, or right with Qt::AlignRight. A
  // text with a line end, or a painter laying out right to left, goes to drawText itself.
  void Draw(QPainter& p, const QRect& Rect, const QString& Text,
            Qt::Alignment Align = Qt::AlignLeft);
  // The advance of '0', and of the text, in the painter's font as p.fontMetrics() gives them.
  int GetCharWidth(QPainter& p);
  int GetAdvance(QPainter& p, const QString& Text);
  int GetCount() const;
  void Clear() { m_Slots.clear(); }

  // The texts kept at most per font; past it the font's texts start over.
  static constexpr int MAX_ENTRIES = 4096;

private:
  struct ENTRY;
  struct HASH {
    size_t operator()(const QString& s) const;
  };
  // The texts laid out in one font on devices of one resolution.
  struct FONT_SLOT {
    QFont Font;
    int Dpi = 0;
    int CharWidth = -1; // not measured yet
    std::unordered_map<QString, std::unique_ptr<ENTRY>, HASH> Entries;
  };
  // The slot of the painter's font and device, made when missing (the least recently made
  // slot goes when more fonts than MAX_FONTS are in use).
  FONT_SLOT& _Slot(const QPainter& p);
  // The text's entry in the slot, laid out when new.
  ENTRY& _Entry(FONT_SLOT& Slot, const QString& Text);

  static constexpr int MAX_FONTS = 4;
  QList<std::shared_ptr<FONT_SLOT>> m_Slots;
};
