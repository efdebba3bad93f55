// Painting helpers shared by the windows.
#include "gui/widgets/drawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QSplitter>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QWidget>
#include <cmath>

#include "gui/framework/sharedstyle.h"
#include "gui/widgets/colors.h"

namespace {

const QRgb _OUTLINE = 0xFF777777;   // outline of the generated pixmaps
const QRgb _BOX_FRAME = 0xFF999999; // frame of the expand box
const QRgb _BOX_SIGN = 0xFF222222;  // its plus and minus
const int _PAD_LEFT = 10;           // pixels PadImageLeft adds
// Well above the point where 1 / scale would overflow a double, so a scale that passes the test
// has a finite reciprocal.
const double _MIN_SCALE = 1e-19;    // smaller scales do not invert
const int _SELECTION_ALPHA = 80;    // alpha of the selection fill
// The largest U64, 18,446,744,073,709,551,615, has exactly seven groups of up to three digits.
const int _MAX_GROUPS = 7;          // groups of a 64-bit count
const U64 _GROUP = 1000;            // one group of digits

// A new QPixmap has undefined content, so the fill is needed before a shape that leaves part of
// the 16 x 16 area uncovered is painted on it.
QPixmap _TransparentPixmap() {
  QPixmap Pixmap(16, 16);
  Pixmap.fill(Qt::transparent);
  return Pixmap;
}

} // namespace

QPixmap CreateColorSwatchPixmap(const QColor& Color) {
  QPixmap Pixmap = _TransparentPixmap();
  QPainter Painter(&Pixmap);
  Painter.setPen(QColor::fromRgba(_OUTLINE));
  Painter.setBrush(Color);
  // This QRect constructor includes both corner points, so the box is 11 pixels wide and high, not
  // 10.
  Painter.drawRoundedRect(QRect(QPoint(2, 2), QPoint(12, 12)), 1, 1, Qt::AbsoluteSize);
  return Pixmap;
}

QPixmap CreateTrianglePixmap(const QColor& Color) {
  QPixmap Pixmap = _TransparentPixmap();
  QPainter Painter(&Pixmap);
  Painter.setPen(QColor::fromRgba(_OUTLINE));
  Painter.setBrush(Color);
  const QPoint aCorner[] = {QPoint(2, 2), QPoint(14, 8), QPoint(2, 14)};
  Painter.drawPolygon(aCorner, 3);
  return Pixmap;
}

// Replaces the caller's pixmap instead of painting on it: the old content and size are lost and
// the result is 16 x 16. The pointer must not be null.
void DrawBoxPixmap(QPixmap* pPixmap, const QColor& Color) {
  *pPixmap = CreateColorSwatchPixmap(Color);
}

void DrawArrowPixmap(QPixmap* pPixmap, const QColor& Color) {
  *pPixmap = CreateTrianglePixmap(Color);
}

void PadImageLeft(QImage& Image, const QColor& Color) {
  QImage Padded(Image.width() + _PAD_LEFT, Image.height(), Image.format());
  Padded.fill(Color);
  {
    // The inner scope ends the painter before Padded is assigned below; a QImage that is still
    // being painted on would be deep-copied instead of shared.
    QPainter Painter(&Padded);
    Painter.drawImage(_PAD_LEFT, 0, Image);
  }
  Image = Padded;
}

// Inverts scale and translation only; rotation and shear are ignored. With m11 = 2 and dx = 10, x
// = 5 maps to 20, and the result maps it back: 20 / 2 - 10 / 2 = 5. A scale too close to zero
// yields the identity, so callers get a usable transform in every case.
QTransform InvertScaleTransform(const QTransform& Transform) {
  const double m11 = Transform.m11();
  const double m22 = Transform.m22();
  if (std::fabs(m22) < _MIN_SCALE || std::fabs(m11) < _MIN_SCALE) return QTransform();
  return QTransform(1 / m11, 0, 0, 1 / m22, -Transform.dx() / m11, -Transform.dy() / m22);
}

// Leaves its own pen and brush set on the painter; a caller that needs the old ones must save
// them.
void DrawExpandBox(const QRect& Rect, QPainter* pPainter, bool Expanded) {
  pPainter->setPen(QColor::fromRgb(_BOX_FRAME));
  pPainter->setBrush(Qt::white);
  pPainter->drawRect(Rect);
  pPainter->setPen(QColor::fromRgb(_BOX_SIGN));
  pPainter->setBrush(Qt::NoBrush);
  const int y = (Rect.top() + Rect.bottom()) / 2 + (Rect.top() > 0 ? 1 : 0);
  pPainter->drawLine(Rect.left() + 2, y, Rect.right() - 1, y);
  if (!Expanded) {
    // The frame's pen reaches one pixel past right(), hence the + 1. For left 0 and right 7 the
    // frame covers 0 to 8, x is 4, and the horizontal stroke runs from 2 to 6 around it.
    const int x = (Rect.left() + Rect.right()) / 2 + 1;
    pPainter->drawLine(x, Rect.top() + 2, x, Rect.bottom() - 1);
  }
}

void DrawSelectionRect(QPainter* pPainter, const QRectF& Rect, bool Outline) {
  // An empty or negative rect returns before the painter's pen and brush are changed.
  if (Rect.width() <= 0 || Rect.height() <= 0) return;
  QColor Fill(Qt::gray);
  Fill.setAlpha(_SELECTION_ALPHA);
  pPainter->setBrush(Fill);
  pPainter->setPen(Outline ? QPen(GetHighlightColor(true)) : QPen(Qt::transparent));
  pPainter->drawRect(Rect);
}

// Draws from the lowest group leftwards, so the number ends at the right edge of Rect. DigitWidth
// must fit the font in the requested weight, since positions come from it and not from measuring.
// 1234567 with DigitWidth 8 gives "567", "234" and "1", starting 24, 52 and 64 pixels left of that
// edge, with gaps of 4.
void DrawDigitGroups(U64 Count, QPainter* pPainter, const QRect& Rect, int DigitWidth, bool Bold) {
  const QFont OldFont = pPainter->font();
  if (OldFont.bold() != Bold) {
    QFont Font = OldFont;
    Font.setBold(Bold);
    pPainter->setFont(Font);
  }
  // Groups by integer division: exact over the whole 64-bit range.
  int NumGroups = 1;
  for (U64 Rest = Count / _GROUP; Rest != 0 && NumGroups < _MAX_GROUPS; Rest /= _GROUP) {
    ++NumGroups;
  }
  // Starts one full width to the right, because each group first moves the cell left by its own
  // text width and then draws left-aligned.
  QRect Cell = Rect.translated(Rect.width(), 0);
  U64 Rest = Count;
  for (int i = 0; i < NumGroups; ++i) {
    const U64 Value = Rest % _GROUP;
    Rest /= _GROUP;
    // Only the highest group goes without leading zeros: 1005 becomes "1" and "005", and 0 is a
    // single "0".
    const QString Text =
        i == NumGroups - 1 ? QString::number(Value) : QString::number(Value).rightJustified(3, '0');
    Cell.translate(-(int)Text.size() * DigitWidth, 0);
    pPainter->drawText(Cell, Qt::AlignLeft | Qt::AlignVCenter, Text);
    Cell.translate(-(DigitWidth / 2), 0);
  }
  if (OldFont.bold() != Bold) pPainter->setFont(OldFont);
}

// Replaces any sheet the widget had. The QWidget selector also matches child widgets, and name()
// gives #rrggbb, so alpha is dropped.
void SetWidgetBackgroundColor(QWidget* pWidget, const QColor& Color) {
  if (pWidget == nullptr) return;
  pWidget->setStyleSheet(QStringLiteral("QWidget {background:") + Color.name() +
                         QStringLiteral("}"));
}

void SetWidgetBackgroundRole(QWidget* pWidget, QPalette::ColorRole Role) {
  if (pWidget == nullptr) return;
  // The role is resolved once to a fixed colour; a later palette change does not reach the sheet.
  SetWidgetBackgroundColor(pWidget, pWidget->palette().color(Role));
}

namespace {

// Colours each handle of its splitter once polished (a handle is made with the pane it goes
// before): the fill is the handle's whole picture, as the style draws nothing on a thin handle.
class CHandleColorFilter : public QObject {
public:
  // The splitter is the parent and deletes the filter, so _pSplitter stays valid for the filter's
  // life.
  CHandleColorFilter(QSplitter* pSplitter, const QColor& Color)
      : QObject(pSplitter), _pSplitter(pSplitter), _Color(Color) {}
  void Apply() {
    for (int i = 0; i < _pSplitter->count(); ++i)
      _Fill(_pSplitter->handle(i));
  }

protected:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    // ChildAdded would be too early: the child may still be under construction then, and the cast
    // to QSplitterHandle would fail.
    if (pObject == _pSplitter && pEvent->type() == QEvent::ChildPolished) {
      auto* pChild = static_cast<QChildEvent*>(pEvent)->child();
      if (auto* pHandle = qobject_cast<QSplitterHandle*>(pChild)) _Fill(pHandle);
    }
    return false;
  }

private:
  void _Fill(QWidget* pHandle) {
    // The fill flag doubles as the mark of a finished handle, so one reached by both Apply and the
    // event is set up once.
    if (pHandle == nullptr || pHandle->autoFillBackground()) return;
    QPalette Palette = pHandle->palette();
    Palette.setColor(QPalette::Window, _Color);
    pHandle->setPalette(Palette);
    pHandle->setAutoFillBackground(true);
  }
  QSplitter* _pSplitter;
  QColor _Color;
};

// Sets the sheet on the first show (before the first paint: a paint is a later, low-priority
// event) and goes.
class CSheetOnShow : public QObject {
public:
  CSheetOnShow(QWidget* pWidget, const QString& Sheet) : QObject(pWidget), _Sheet(Sheet) {}

protected:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Show && pObject == parent()) {
      static_cast<QWidget*>(pObject)->setStyleSheet(_Sheet);
      // Deferred, because the object is still running its own event filter here.
      deleteLater();
    }
    return false;
  }

private:
  QString _Sheet;
};

// No panel, frame or focus mark; the label alone, unshifted when pressed, in the button's rect
// widened by one pixel on the right.
class CBareIconButtonLook : public QProxyStyle {
public:
  // QProxyStyle takes ownership of the base style, so it needs an instance that nobody else owns.
  CBareIconButtonLook() : QProxyStyle(NewApplicationStyle()) {}
  void drawComplexControl(ComplexControl Control, const QStyleOptionComplex* pOption,
                          QPainter* pPainter, const QWidget* pWidget) const override {
    const auto* pButton = qstyleoption_cast<const QStyleOptionToolButton*>(pOption);
    if (Control != CC_ToolButton || pButton == nullptr)
      return QProxyStyle::drawComplexControl(Control, pOption, pPainter, pWidget);
    // The option arrives const, so the changes go into a copy.
    QStyleOptionToolButton Label(*pButton);
    Label.rect = pButton->rect.adjusted(0, 0, 1, 0);
    Label.state &= ~State_Sunken;
    QProxyStyle::drawControl(CE_ToolButtonLabel, &Label, pPainter, pWidget);
  }
};

} // namespace

void SetBareIconButtonLook(QToolButton* pButton) {
  if (pButton == nullptr) return;
  pButton->setAutoFillBackground(false);
  // setStyle does not take ownership, which lets many buttons use the one shared instance.
  pButton->setStyle(GetSharedStyle<CBareIconButtonLook>());
}

bool HasBareIconButtonLook(const QWidget* pWidget) {
  // Compares pointers, so it relies on GetSharedStyle returning the same instance for the same
  // type.
  return pWidget != nullptr && pWidget->style() == GetSharedStyle<CBareIconButtonLook>();
}

void SetStyleSheetWhenShown(QWidget* pWidget, const QString& Sheet) {
  if (pWidget == nullptr) return;
  // A visible widget gets no Show event until it is hidden and shown again, so its sheet is set at
  // once.
  if (pWidget->isVisible()) {
    pWidget->setStyleSheet(Sheet);
    return;
  }
  pWidget->installEventFilter(new CSheetOnShow(pWidget, Sheet));
}

void SetSplitterHandleColor(QSplitter* pSplitter, const QColor& Color) {
  if (pSplitter == nullptr) return;
  auto* pFilter = new CHandleColorFilter(pSplitter, Color);
  pSplitter->installEventFilter(pFilter);
  // Handles the existing panes; the filter covers those added later.
  pFilter->Apply();
}
