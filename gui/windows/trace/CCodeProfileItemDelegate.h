// CCodeProfileItemDelegate: paints the cells of the code profile view. Under a cell with bar
// values (two fractions of 10,000 in the delegate role) it draws a two-part bar; source-line
// cells get their line-number prefix dimmed; instruction cells are painted as disassembly
// lines. The model marks source-line and instruction cells by their text colours. It keeps
// no state. GUI thread only.
#pragma once

#include "gui/widgets/CItemDelegate.h"

class CCodeProfileItemDelegate : public CItemDelegate {
  Q_OBJECT
public:
  explicit CCodeProfileItemDelegate(QAbstractItemView* pView) : CItemDelegate(pView) {}

  // The bar's primary colour: the progress colour, saturated when the fraction is whole.
  static QColor PrimaryColor(float Fraction);
  // The bar's secondary colour.
  static QColor SecondaryColor();
  // The colour of a source line's dimmed number.
  static QColor DimmedPrefixColor();

protected:
  void drawDisplay(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                   const QString& Text) const override;

private:
  void _DrawBars(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                 const QModelIndex& Index) const;
  void _DrawSrcLineText(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                        const QString& Text, const QModelIndex& Index, bool Highlighted) const;
  void _DrawInstLine(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                     U64 Addr, bool Highlighted) const;
};
