// CCodeProfileItemDelegate: bars, dimmed line numbers and instruction lines.
#include "gui/windows/trace/CCodeProfileItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <cmath>

#include "core/styleids.h"
#include "core/sysvar.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/colors.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"

namespace {

const float _BAR_UNIT = 10000.0f;     // bar fractions are in units of 1/10000
const int _PREFIX_SEARCH = 10;        // a line number's ":" within this many characters
const int _INST_LINE_WIDTH = 2000;    // an instruction line is never elided
// One step of blue away from black: it looks black, yet the exact comparison in drawDisplay tells
// it from true black.
const QColor _SRC_LINE_MARK(0, 0, 1); // text colour of source-line cells

// drawDisplay compares for equality, so the model must colour instruction cells with this same
// adjustment of the same text colour.
QColor _InstLineMark() {
  return AdjustColor(GetTextColor(false), 80);
}

} // namespace

QColor CCodeProfileItemDelegate::PrimaryColor(float Fraction) {
  QColor c = GetAppColor(COLOR_PROGRESS_BAR_PROGRESS);
  c.setAlpha(255);
  // Neighbouring floats near 1 lie much further apart than this tolerance, so it accepts exactly
  // 1.0, which is what 10000 / 10000 gives.
  if (std::fabs(Fraction - 1.0f) < 1e-15) {
    // A saturation of 100 becomes 250; from 102 upwards the cap of 255 applies.
    const int s = std::min(255, (int)(c.hsvSaturation() * 2.5));
    c.setHsv(c.hsvHue(), s, c.value());
  }
  return c;
}

QColor CCodeProfileItemDelegate::SecondaryColor() {
  return GetAppColor(COLOR_EXEC_PROFILE_BAD_INSTR).lighter(170);
}

QColor CCodeProfileItemDelegate::DimmedPrefixColor() {
  return AdjustColor(GetTextColor(false), 120);
}

void CCodeProfileItemDelegate::drawDisplay(QPainter* pPainter, const QStyleOptionViewItem& Option,
                                           const QRect& Rect, const QString& Text) const {
  const QAbstractItemView* pView = qobject_cast<const QAbstractItemView*>(parent());
  // The call brings no index, so it is found again from the position in the view. Without a parent
  // view the index is invalid, its data are empty and no bar is drawn.
  const QModelIndex Index = pView ? pView->indexAt(Rect.topLeft()) : QModelIndex();
  const QVariant Back = Index.data(Qt::BackgroundRole);
  const bool Highlighted =
      Back.canConvert<QColor>() && Back.value<QColor>() == GetHighlightColor(true);
  // The bar fills its area, so it has to come before the text.
  _DrawBars(pPainter, Option, Rect, Index);
  const QColor TextColor = Option.palette.color(QPalette::Text);
  if (TextColor == _SRC_LINE_MARK) {
    _DrawSrcLineText(pPainter, Option, Rect, Text, Index, Highlighted);
  } else if (TextColor == _InstLineMark()) {
    // For instruction cells ROLE_PROFILE_BAR delivers the address of the instruction.
    _DrawInstLine(pPainter, Option, Rect, Index.data(ROLE_PROFILE_BAR).toULongLong(), Highlighted);
  } else {
    CItemDelegate::drawDisplay(pPainter, Option, Rect, Text);
  }
}

void CCodeProfileItemDelegate::_DrawBars(QPainter* pPainter, const QStyleOptionViewItem& Option,
                                         const QRect& Rect, const QModelIndex& Index) const {
  const QVariant v = Index.data(ROLE_PROFILE_DELEGATE);
  if (!v.isValid()) return;
  const U64 Value = v.toULongLong();
  // Bits 32 to 47 hold the primary part and bits 0 to 15 the secondary one: 5000 and 2500 give 0.5
  // and 0.25.
  const float Primary = (float)((Value >> 32) & 0xFFFF) / _BAR_UNIT;
  const float Secondary = (float)(Value & 0xFFFF) / _BAR_UNIT;
  QRect Bar = Option.rect.translated(1, 0);
  // Text that starts further right than the bar has something in front of it, so the bar gives up
  // the width of one indicator.
  if (Rect.left() > Bar.left()) {
    const QStyle* pStyle = Option.widget ? Option.widget->style() : QApplication::style();
    Bar.setLeft(Bar.left() +
                pStyle->pixelMetric(QStyle::PM_IndicatorWidth, &Option, Option.widget));
  }
  const int w = Bar.right() - Bar.left() + 1;
  const int e1 = Bar.left() + (int)(w * Primary);
  // Taken from the sum, so both parts meet without a rounding gap. With w = 200 and the fractions
  // 0.5 and 0.25, e1 is 100 and e2 is 150 pixels from the left. QRect corners are inclusive, hence
  // the -1 in the fills; a fraction of 0 gives an empty rectangle.
  const int e2 = Bar.left() + (int)(w * (Primary + Secondary));
  pPainter->fillRect(Bar, GetBaseColor());
  pPainter->fillRect(QRect(QPoint(Bar.left(), Bar.top()), QPoint(e1 - 1, Bar.bottom())),
                     PrimaryColor(Primary));
  pPainter->fillRect(QRect(QPoint(e1, Bar.top()), QPoint(e2 - 1, Bar.bottom())), SecondaryColor());
}

void CCodeProfileItemDelegate::_DrawSrcLineText(QPainter* pPainter,
                                                const QStyleOptionViewItem& Option,
                                                const QRect& Rect, const QString& Text,
                                                const QModelIndex& Index, bool Highlighted) const {
  // The whole line is drawn first; below, its number is painted over and drawn again in the dimmed
  // colour. Highlighted rows keep a single text colour.
  CItemDelegate::drawDisplay(pPainter, Option, Rect, Text);
  if (Highlighted || SYSVAR_GetInt(PREF_CP_SHOW_LINE_NUMBERS) == 0) return;
  // "123: x" gives p = 3 and the prefix "123:". A colon beyond the first 10 characters is taken as
  // part of the source text, and nothing is dimmed.
  const int p = Text.left(_PREFIX_SEARCH).indexOf(QLatin1Char(':'));
  if (p < 0) return;
  const QString Prefix = Text.left(p + 1);
  const QFontMetrics Metrics(Option.font);
  // Must span the same width as the prefix drawn before, in the same font, or remains of the
  // brighter digits would show.
  const QRect Cover(Rect.left() + TextMargin, Rect.top(), Metrics.horizontalAdvance(Prefix),
                    Rect.height());
  // Rows without a background of their own show the view's base colour.
  const QVariant Back = Index.data(Qt::BackgroundRole);
  pPainter->fillRect(Cover, Back.canConvert<QColor>() ? Back.value<QColor>()
                                                      : Option.palette.color(QPalette::Base));
  pPainter->setPen(DimmedPrefixColor());
  DrawCellText(pPainter, Rect.adjusted(TextMargin, 0, 0, 0), Prefix, Option);
}

void CCodeProfileItemDelegate::_DrawInstLine(QPainter* pPainter, const QStyleOptionViewItem& Option,
                                             const QRect& Rect, U64 Addr, bool Highlighted) const {
  QRect Line = Rect;
  Line.setRight(Line.left() + _INST_LINE_WIDTH - 1);
  // Font and pen change below; restoring them keeps the changes out of the cells painted next.
  pPainter->save();
  pPainter->setFont(Option.font);
  bool Plain = SYSVAR_GetInt(PREF_CP_HIGHLIGHT_ASM) == 0;
  // A highlighted row is drawn as if assembly highlighting were off, in the one colour that goes
  // with the highlight background.
  if (Highlighted) {
    pPainter->setPen(GetHighlightedTextColor(true));
    Plain = true;
  } else {
    pPainter->setPen(Option.palette.color(QPalette::Text));
  }
  CDisassemblyWindow::GetInstance()->PaintInstLine(
      *pPainter, Line, Addr, Plain, SYSVAR_GetInt(PREF_CP_SHOW_ENCODINGS) != 0, false, 255);
  pPainter->restore();
}
