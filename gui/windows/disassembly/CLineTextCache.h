// CLineTextCache: single-line texts drawn as QPainter::drawText(Rect, Qt::AlignLeft |
// Qt::AlignVCenter, Text) draws them, pixel for pixel, from a layout kept per text. drawText
// itemizes, shapes and lays a text out on every call; here that is done once per text and font,
// and a draw only places the laid-out line. GUI thread only.
#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class QPainter;
class QRect;
class QTextLayout;

class CLineTextCache {
public:
  CLineTextCache();
  ~CLineTextCache();
  CLineTextCache(const CLineTextCache&) = delete;
  CLineTextCache& operator=(const CLineTextCache&) = delete;

  // Draws the text in the painter's font and pen. A text with a line end, or a painter laying
  // out right to left, goes to drawText itself.
  void Draw(QPainter& p, const QRect& Rect, const QString& Text);
  // The advance of '0' in the painter's font, as p.fontMetrics() gives it.
  int GetCharWidth(QPainter& p);
  int GetCount() const;
  void Clear() { m_Slots.clear(); }

  // The texts kept at most per font; past it the font's texts start over.
  static constexpr int MAX_ENTRIES = 4096;

private:
  struct ENTRY;
  // The layouts made for one font on devices of one resolution.
  struct FONT_SLOT {
    QFont Font;
    int Dpi = 0;
    int CharWidth = -1; // not measured yet
    QHash<QString, std::shared_ptr<ENTRY>> Entries;
  };
  // The slot of the painter's font and device, made when missing (the least recently made
  // slot goes when more fonts than MAX_FONTS are in use).
  FONT_SLOT& _Slot(const QPainter& p);

  static constexpr int MAX_FONTS = 4;
  QList<FONT_SLOT> m_Slots;
};
