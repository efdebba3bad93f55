// The line canvas: form, geometry, painting, cursor and selection, keys and mouse.
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/CTextViewer_priv.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QTimerEvent>
#include <QWheelEvent>
#include <climits>

namespace {

// Rows are drawn this wide so that neither long text nor the highlight of the cursor's line ends
// inside the canvas; the painter's clip cuts them at its edge.
const int _UNBOUNDED_WIDTH = 0x00FFFFFF; // "practically unbounded" row width in pixels
const int _BLINK_MS = 500;               // cursor blink period
const int _ADVANCES_MAX = 4096;          // measured texts kept; all are forgotten beyond

// A character that drawText without Qt::TextSingleLine would start a new line at.
bool _BreaksDrawnLine(const QString& Text) {
  for (QChar c : Text) {
    const char16_t u = c.unicode();
    // GetDrawnText has already turned \n and \r into spaces in the texts _PaintRow receives, so
    // for them the other three characters decide.
    if (u == u'\n' || u == u'\r' || u == 0x9C || u == QChar::LineSeparator ||
        u == QChar::ParagraphSeparator)
      return true;
  }
  return false;
}

// The start and end of a selection, ordered by line, then column.
void _Order(QPoint a, QPoint b, QPoint* pStart, QPoint* pEnd) {
  // In these points x is the column and y the line. An anchor at column 5 and a cursor at column 1
  // of the same line are swapped, so dragging backwards selects the same text.
  const bool Swap = a.y() > b.y() || (a.y() == b.y() && a.x() > b.x());
  *pStart = Swap ? b : a;
  *pEnd = Swap ? a : b;
}

// The columns [From, To) of a line that a selection from Start to End covers.
void _PieceColumns(int Line, int Length, QPoint Start, QPoint End, int* pFrom, int* pTo) {
  *pFrom = Line == Start.y() ? qMin(Start.x(), Length) : 0;
  *pTo = Line == End.y() ? qMin(End.x(), Length) : Length;
  // Keeps the range empty rather than reversed, for instance when an unclamped end column is
  // negative.
  if (*pTo < *pFrom) *pTo = *pFrom;
}

} // namespace

//
// Scroll bars
//

CTextViewerScrollBar::LOOK CTextViewerScrollBar::_Look() const {
  // Takes a snapshot of what the bar's appearance depends on, so that sliderChange and paintEvent
  // can compare the present look with the last one painted.
  QStyleOptionSlider Opt;
  initStyleOption(&Opt);
  LOOK Look;
  Look.Rect = Opt.rect;
  Look.Slider =
      style()->subControlRect(QStyle::CC_ScrollBar, &Opt, QStyle::SC_ScrollBarSlider, this);
  Look.State = Opt.state;
  Look.NoRange = Opt.minimum == Opt.maximum;
  Look.AtMin = Opt.sliderPosition <= Opt.minimum;
  Look.AtMax = Opt.sliderPosition >= Opt.maximum;
  return Look;
}

// The styles whose scroll bar fills its whole rectangle in every state, with no style sheet
// in force (Fusion and Windows; a style sheet or a transient bar may leave pixels unpainted).
void CTextViewerScrollBar::_FollowStyle() {
  // WA_OpaquePaintEvent tells Qt not to draw the background behind the bar, so it may be set only
  // for a style that covers every pixel. _OnlySliderMoved also requires it before it allows a
  // partial update.
  const char* sClass = style()->metaObject()->className();
  const bool Fills =
      (qstrcmp(sClass, "QFusionStyle") == 0 || qstrcmp(sClass, "QWindowsStyle") == 0) &&
      !style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
  setAttribute(Qt::WA_OpaquePaintEvent, Fills);
}

bool CTextViewerScrollBar::event(QEvent* pEvent) {
  const bool Done = QScrollBar::event(pEvent);
  // The base class handles the event first, so the style is read after the bar has been polished.
  if (pEvent->type() == QEvent::Polish) _FollowStyle();
  return Done;
}

void CTextViewerScrollBar::changeEvent(QEvent* pEvent) {
  if (pEvent->type() == QEvent::StyleChange) _FollowStyle();
  QScrollBar::changeEvent(pEvent);
}

// Tells whether the painted pixels can be kept except around the slider. Hovering, a pressed mouse
// button, a new size or state, and reaching or leaving an end of the range all rule that out. A
// false answer costs no more than a full repaint.
bool CTextViewerScrollBar::_OnlySliderMoved(const LOOK& Now) const {
  return _PaintedValid && testAttribute(Qt::WA_OpaquePaintEvent) &&
         !(Now.State & QStyle::State_MouseOver) && QApplication::mouseButtons() == Qt::NoButton &&
         !isSliderDown() && Now.Rect == _Painted.Rect && Now.State == _Painted.State &&
         Now.NoRange == _Painted.NoRange && Now.AtMin == _Painted.AtMin &&
         Now.AtMax == _Painted.AtMax;
}

QRegion CTextViewerScrollBar::_SliderChange(const QRect& From, const QRect& To) const {
  const int Edge = 2; // the outline's reach beyond the slider's rectangle, and its width
  const QRect Bar = rect();
  // The whole bar across, from a to b along it.
  const bool Vertical = orientation() == Qt::Vertical;
  auto Across = [&](int a, int b) {
    return Vertical ? QRect(Bar.left(), a, Bar.width(), b - a + 1)
                    : QRect(a, Bar.top(), b - a + 1, Bar.height());
  };
  auto Start = [&](const QRect& r) { return Vertical ? r.top() : r.left(); };
  auto End = [&](const QRect& r) { return Vertical ? r.bottom() : r.right(); };
  // The exclusive-or leaves the strips covered by just one of the two positions. For a vertical
  // slider moving from 10..29 to 14..33 these are 10..13 and 30..33; the edges added below widen
  // them to 8..16 and 27..35, and rows 17..26 keep their pixels.
  QRegion Changed = QRegion(Across(Start(From), End(From))) ^ Across(Start(To), End(To));
  // An end that stays keeps its pixels.
  for (const QRect& r : {From, To}) {
    if (Start(From) != Start(To)) Changed += Across(Start(r) - Edge, Start(r) + Edge);
    if (End(From) != End(To)) Changed += Across(End(r) - Edge, End(r) + Edge);
  }
  return Changed & Bar;
}

void CTextViewerScrollBar::sliderChange(SliderChange Change) {
  if (_Held) {
    _ChangedWhileHeld = true;
    return;
  }
  if (_PaintedValid && isVisible()) {
    const LOOK Now = _Look();
    // In a long text the value can change without moving the slider by a whole pixel; nothing
    // needs painting then.
    if (Now == _Painted) return;
    if (_OnlySliderMoved(Now)) {
      // Returning here skips the base class, which would update the whole bar.
      update(_SliderChange(_Painted.Slider, Now.Slider));
      return;
    }
  }
  QScrollBar::sliderChange(Change);
}

void CTextViewerScrollBar::Hold() {
  _Held = true;
}

// The flag is cleared first, or sliderChange would only note the change again. However many
// changes came in while held, they end in one update for the final look.
void CTextViewerScrollBar::Release() {
  _Held = false;
  if (_ChangedWhileHeld) sliderChange(SliderValueChange);
  _ChangedWhileHeld = false;
}

void CTextViewerScrollBar::paintEvent(QPaintEvent* pEvent) {
  // A partial paint leaves the rest of the bar as it was: the bar shows the new look only when
  // it is a whole paint, or when only the slider moved and the paint covers what that changed.
  const LOOK Now = _Look();
  const QRegion Left = QRegion(rect()) - pEvent->region();
  // The right side still reads the old _PaintedValid, so a partial paint cannot validate a bar
  // that was invalid before it. While the flag is false, the next sliderChange goes to the base
  // class and the whole bar is updated.
  _PaintedValid = Left.isEmpty() || (_OnlySliderMoved(Now) &&
                                     !Left.intersects(_SliderChange(_Painted.Slider, Now.Slider)));
  if (_PaintedValid) _Painted = Now;
  QScrollBar::paintEvent(pEvent);
}

//
// Construction
//

CTextViewer::CTextViewer(QWidget* pParent) : QWidget(pParent), _Metrics(font()) {
  _BuildForm();
}

CTextViewer::~CTextViewer() {
  if (_BlinkTimer != 0) killTimer(_BlinkTimer);
}

void CTextViewer::_BuildForm() {
  if (objectName().isEmpty()) setObjectName("TextViewerClass");
  resize(600, 400);
  setProperty("midLineWidth", 0);
  _pGridLayout = new QGridLayout(this);
  _pGridLayout->setObjectName("pGridLayout");
  _pGridLayout->setSpacing(0);
  _pGridLayout->setContentsMargins(0, 0, 0, 0);
  _pScrollBarY = new CTextViewerScrollBar(Qt::Vertical, this);
  _pScrollBarY->setObjectName("pScrollBarY");
  _pGridLayout->addWidget(_pScrollBarY, 0, 2);
  _pScrollBarX = new CTextViewerScrollBar(Qt::Horizontal, this);
  _pScrollBarX->setObjectName("pScrollBarX");
  _pGridLayout->addWidget(_pScrollBarX, 1, 0, 1, 2);
  _pCanvas = new QWidget(this);
  _pCanvas->setObjectName("pCanvas");
  _pCanvas->setFocusPolicy(Qt::WheelFocus);
  _pCanvas->setCursor(Qt::IBeamCursor);
  _pCanvas->setAttribute(Qt::WA_OpaquePaintEvent); // the paint fills every pixel
  _pGridLayout->addWidget(_pCanvas, 0, 0, 1, 2);
  // The bars start hidden with an empty range; UpdateScrollBars shows them once the content
  // outgrows the canvas.
  for (QScrollBar* pBar : {_pScrollBarX, _pScrollBarY}) {
    pBar->setRange(0, 0);
    pBar->hide();
  }
  // A horizontal move redraws the whole canvas, while a vertical one may shift the existing pixels
  // instead.
  connect(_pScrollBarX, &QScrollBar::valueChanged, _pCanvas, qOverload<>(&QWidget::update));
  connect(_pScrollBarY, &QScrollBar::valueChanged, this, &CTextViewer::_OnVerticalValueChanged);
  SetFont(font());
  setFocusProxy(_pCanvas);
  // The canvas is a plain QWidget without drawing or input code of its own; eventFilter does that
  // work for it.
  _pCanvas->installEventFilter(this);
}

void CTextViewer::SetCallbacks(GET_LINE_FUNC pfGetLine, GET_LINE_COUNT_FUNC pfGetLineCount,
                               GET_LINE_COLORS_FUNC pfGetLineColors) {
  // Cursor, selection and the widest line seen are kept. Clear resets them when the new source
  // holds other text.
  _pfGetLine = std::move(pfGetLine);
  _pfGetLineCount = std::move(pfGetLineCount);
  _pfGetLineColors = std::move(pfGetLineColors);
  _pCanvas->update();
}

void CTextViewer::SetFont(const QFont& Font) {
  // A font sized in pixels reports a point size of -1 and so takes the default strategy.
  QFont f(Font);
  const QFont::StyleStrategy Strategy =
      f.pointSizeF() > 0 && f.pointSizeF() < 6 ? QFont::PreferAntialias : QFont::PreferDefault;
  f.setStyleStrategy(Strategy); // Qt 6 metrics are whole pixels already
  setFont(f);
  _pCanvas->setFont(f);
  // A line height equal to the old font height counts as not set separately. With 16 and 16, a new
  // font of height 20 gives 20, while a line height of 24 stays 24. This must run before
  // _FontHeight is overwritten.
  if (_LineHeight == _FontHeight) _LineHeight = 0; // the line height follows the font
  _Metrics = QFontMetrics(f);
  // The stored widths were measured with the old font.
  _Advances.clear();
  _FontHeight = _Metrics.height();
  if (_LineHeight == 0) _LineHeight = _FontHeight;
  _pCanvas->update();
}

void CTextViewer::SetLeftMargin(int Pixels) {
  _LeftMargin = Pixels;
  _pCanvas->update();
}

QRect CTextViewer::GetCanvasRect() const {
  return _pCanvas->geometry();
}

//
// Lines and geometry
//

int CTextViewer::_GetLineCount() const {
  return _pfGetLineCount ? qMax(_pfGetLineCount(), 0) : 0;
}

// A line out of range reads as an empty text, so callers may ask for line -1 or for the last line
// of an empty text without a test of their own.
QString CTextViewer::_GetLine(int Line) const {
  if (!_pfGetLine || Line < 0 || Line >= _GetLineCount()) return QString();
  return _pfGetLine(Line);
}

// Replaces one character by one, so a column means the same place in the original and the drawn
// text. A tab therefore takes a single space.
QString CTextViewer::GetDrawnText(const QString& Text) {
  QString Drawn = Text;
  for (QChar& c : Drawn) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QLatin1Char(' ');
  }
  return Drawn;
}

// Width of the first Count characters of a drawn text.
int CTextViewer::_TextWidth(const QString& Drawn, int Count) const {
  if (Count <= 0) return 0;
  return _Metrics.horizontalAdvance(Drawn.left(Count));
}

// The advance of a drawn text (a line or a run of it), measured once per text and font: every
// paint measures each line it draws for the widest line.
int CTextViewer::_Advance(const QString& Drawn) {
  const auto It = _Advances.constFind(Drawn);
  if (It != _Advances.constEnd()) return *It;
  if (_Advances.size() >= _ADVANCES_MAX) _Advances.clear();
  const int Width = _Metrics.horizontalAdvance(Drawn);
  _Advances.insert(Drawn, Width);
  return Width;
}

int CTextViewer::_ColumnWidth() const {
  return _Metrics.horizontalAdvance(QLatin1Char('0'));
}

int CTextViewer::GetFirstVisibleLine() const {
  return _LineHeight > 0 ? _pScrollBarY->value() / _LineHeight : 0;
}

// The extra one stands for a line cut off at the bottom: a height of 100 with 16-pixel lines gives
// 6 + 1 = 7. Callers that need the last whole line subtract 2 from first line plus page.
int CTextViewer::GetPageLineCount() const {
  return _LineHeight > 0 ? _pCanvas->height() / _LineHeight + 1 : 0;
}

int CTextViewer::CharIndexAtX(const QFontMetrics& Metrics, const QString& Text, int x) {
  // Midpoints grow with k, so the first one at or right of x is found by bisection.
  const QString Drawn = GetDrawnText(Text);
  auto Mid = [&](int k) {
    return (Metrics.horizontalAdvance(Drawn.left(k)) +
            Metrics.horizontalAdvance(Drawn.left(k + 1))) /
           2;
  };
  // With characters 10 pixels wide the midpoints are 5, 15 and 25. An x of 12 gives 1, the
  // boundary nearest to it; an x left of the text gives 0 and one beyond the last midpoint gives
  // the length.
  int Lo = 0;
  int Hi = Drawn.size(); // answer in [Lo, Hi]
  while (Lo < Hi) {
    const int k = Lo + (Hi - Lo) / 2;
    if (Mid(k) >= x) {
      Hi = k;
    } else {
      Lo = k + 1;
    }
  }
  return Lo;
}

// Undoes the shift _Paint applies for margin and horizontal scroll. The line may lie beyond the
// text, where the column is 0; callers clamp the result.
QPoint CTextViewer::HitTest(QPoint CanvasPos) const {
  const int Line = GetFirstVisibleLine() + (_LineHeight > 0 ? CanvasPos.y() / _LineHeight : 0);
  const int x = CanvasPos.x() + _pScrollBarX->value() - _LeftMargin;
  return QPoint(CharIndexAtX(_Metrics, _GetLine(Line), x), Line);
}

// The lower bound is applied first, so with no lines at all the result is line -1, column 0, which
// _GetLine reads as empty.
QPoint CTextViewer::ClampPosition(QPoint Pos) const {
  const int Count = _GetLineCount();
  int Line = qMax(Pos.y(), 0);
  if (Line > Count - 1) Line = Count - 1;
  const int Length = _GetLine(Line).size();
  return QPoint(qBound(0, Pos.x(), Length), Line);
}

// Two pixels wide, in the coordinates of the text: left margin and horizontal scroll are left out,
// because _Paint has translated the painter by them.
QRect CTextViewer::GetCursorRect() const {
  const int w = _TextWidth(GetDrawnText(_GetLine(_Cursor.y())), _Cursor.x());
  const int y = _LineHeight * (_Cursor.y() - GetFirstVisibleLine());
  return QRect(QPoint(w - 1, y), QPoint(w, y + _LineHeight - 1));
}

//
// Cursor and selection
//

void CTextViewer::Clear() {
  // Makes the next vertical scroll redraw the whole canvas, since the pixels there belong to the
  // old text.
  _ShownFirst = -1;
  _MaxLineWidth = 0;
  _ContentHeight = 0;
  _Cursor = QPoint(0, 0);
  _Anchor = QPoint(0, 0);
  _pCanvas->update();
}

void CTextViewer::SelectAll() {
  const int Count = _GetLineCount();
  _Anchor = ClampPosition(QPoint(0, 0));
  _Cursor = ClampPosition(QPoint(_GetLine(Count - 1).size(), Count - 1));
  _GoalColumn = _Cursor.x();
  _pCanvas->update();
}

void CTextViewer::ClearSelection() {
  _Anchor = _Cursor;
  _pCanvas->update();
}

// Stores the position as given; _SetClamped is the variant that first brings it into the text. The
// goal column follows, so later moves up or down aim at this column.
void CTextViewer::SetCursorPosition(QPoint Pos, bool KeepAnchor) {
  _Cursor = Pos;
  _GoalColumn = Pos.x();
  if (!KeepAnchor) _Anchor = _Cursor;
  _pCanvas->update();
}

void CTextViewer::MoveCursorKeepColumn(QPoint Pos, bool KeepAnchor) {
  // Uses the goal column rather than Pos.x() and leaves it unchanged. Going down from column 20
  // over a line of 5 characters puts the cursor at 5, and on the next long line it is back at 20.
  _Cursor = ClampPosition(QPoint(_GoalColumn, Pos.y()));
  if (!KeepAnchor) _Anchor = _Cursor;
  _pCanvas->update();
}

void CTextViewer::_SetClamped(QPoint Pos, bool KeepAnchor) {
  SetCursorPosition(ClampPosition(Pos), KeepAnchor);
}

QString CTextViewer::GetSelectedText() const {
  // Without a selection the cursor's whole line is returned, so Ctrl+C copies that line.
  if (!HasSelection()) return _GetLine(_Cursor.y());
  QPoint Start, End;
  _Order(_Anchor, _Cursor, &Start, &End);
  QStringList Pieces;
  for (int Line = Start.y(); Line <= End.y(); Line++) {
    const QString Text = _GetLine(Line);
    int From, To;
    _PieceColumns(Line, Text.size(), Start, End, &From, &To);
    Pieces.append(Text.mid(From, To - From));
  }
  return Pieces.join(QLatin1Char('\n'));
}

void CTextViewer::EnsureCursorVisible() {
  const int ColWidth = _ColumnWidth();
  if (_LineHeight <= 0 || ColWidth <= 0) return;
  // setValue is limited to the bar's range, so the range must take in newly added lines before the
  // bars are moved.
  UpdateScrollBars();
  const int First = GetFirstVisibleLine();
  const int Page = GetPageLineCount();
  if (_Cursor.y() < First) _pScrollBarY->setValue(_LineHeight * _Cursor.y());
  if (_Cursor.y() - First >= Page - 2) {
    _pScrollBarY->setValue(_LineHeight * (_Cursor.y() - Page + 2));
  }
  const int CanvasWidth = _pCanvas->width();
  if (_Cursor.x() - 2 < _pScrollBarX->value() / ColWidth) {
    // Leaves two columns of room to the left of the cursor; a negative value is raised to 0 by the
    // bar.
    _pScrollBarX->setValue(ColWidth * (_Cursor.x() - 2));
  }
  if (ColWidth * (_Cursor.x() + 1) >= _pScrollBarX->value() + CanvasWidth) {
    // With 10-pixel columns and a canvas of 100, column 12 gives (12 - 10 + 1) * 10 = 30, which
    // brings the end of that column to the right edge.
    _pScrollBarX->setValue((_Cursor.x() - CanvasWidth / ColWidth + 1) * ColWidth);
  }
}

void CTextViewer::ScrollToBottomLeft() {
  // The bars are drawn for where they end up, not for the range before the value follows it.
  CTextViewerScrollBar* apBar[] = {static_cast<CTextViewerScrollBar*>(_pScrollBarX),
                                   static_cast<CTextViewerScrollBar*>(_pScrollBarY)};
  for (CTextViewerScrollBar* pBar : apBar)
    pBar->Hold();
  // Must precede setValue, because the maximum used below is only now that of the current line
  // count.
  UpdateScrollBars();
  _pScrollBarX->setValue(0);
  _pScrollBarY->setValue(_pScrollBarY->maximum());
  for (CTextViewerScrollBar* pBar : apBar)
    pBar->Release();
}

void CTextViewer::UpdateScrollBars() {
  const int ColWidth = _ColumnWidth();
  _ContentHeight = _GetLineCount() * _LineHeight;
  const int H = _MaxLineWidth + ColWidth - _pCanvas->width();
  const int V = _ContentHeight + _LineHeight - _pCanvas->height();
  struct BAR {
    QScrollBar* pBar; // the bar
    int Max;          // its wanted maximum
    int Step;         // single step
    int Page;         // page step
  } const aBar[] = {
      {_pScrollBarX, H, ColWidth, _pCanvas->width()},
      {_pScrollBarY, V, _LineHeight, _pCanvas->height()},
  };
  for (const BAR& b : aBar) {
    // isHidden is the bar's own state, even while the viewer itself is not shown. Touching
    // visibility only on a change avoids needless layout work, since showing or hiding a bar
    // resizes the canvas and brings the control back here.
    if (b.pBar->isHidden() == (b.Max > 0)) b.pBar->setVisible(b.Max > 0);
    b.pBar->setRange(0, qMax(b.Max, 0));
    b.pBar->setSingleStep(b.Step > 0 ? b.Step : 1);
    b.pBar->setPageStep(qMax(b.Page, 1));
  }
}

//
// Painting
//

// The line at the top of the canvas: the first visible one, kept on the last line.
int CTextViewer::_FirstPaintedLine() const {
  const int Count = _GetLineCount();
  const int First = qMax(GetFirstVisibleLine(), 0);
  // With no lines this gives -1, which the callers test for.
  return First >= Count - 1 ? Count - 1 : First;
}

// A move by whole lines within a page shifts the canvas's pixels; only the uncovered strip is
// drawn again. Anything else draws the whole canvas.
void CTextViewer::_OnVerticalValueChanged() {
  const int First = _FirstPaintedLine();
  const int Lines = First - _ShownFirst;
  if (_ShownFirst < 0 || First < 0 || Lines == 0 || qAbs(Lines) >= GetPageLineCount() ||
      !_pCanvas->isVisible()) {
    _pCanvas->update();
    return;
  }
  _ShownFirst = First;
  _pCanvas->scroll(0, -Lines * _LineHeight);
}

void CTextViewer::UpdateLinesFrom(int Line) {
  const int First = _FirstPaintedLine();
  // Line may equal the line count: after lines were removed at the end, the area below the
  // remaining ones must be cleared.
  if (_LineHeight <= 0 || Line <= First || Line > _GetLineCount()) {
    _pCanvas->update();
    return;
  }
  const int y = (Line - First) * _LineHeight;
  if (y < _pCanvas->height()) _pCanvas->update(0, y, _pCanvas->width(), _pCanvas->height() - y);
}

void CTextViewer::_Paint(const QRect& Exposed) {
  if (_LineHeight <= 0) {
    UpdateScrollBars();
    return;
  }
  const int Count = _GetLineCount();
  const int Visible = GetFirstVisibleLine();
  const int First = _FirstPaintedLine();
  int Last = qMax(Visible + GetPageLineCount(), 0);
  if (Last >= Count - 1) Last = Count - 1;

  QPainter Painter(_pCanvas);
  const QRect Canvas = _pCanvas->rect();
  // A partial paint says nothing about the pixels outside it, so it must not mark the whole canvas
  // as showing this first line.
  if (First >= 0 && Exposed.contains(Canvas)) _ShownFirst = First;
  // The canvas is declared opaque, so Qt clears nothing and this fill has to cover the exposed
  // area.
  Painter.fillRect(Canvas, palette().color(QPalette::Base));
  Painter.setClipRect(Canvas);
  // From here on x = 0 is the left edge of a line's first character.
  Painter.translate(_LeftMargin - _pScrollBarX->value(), 0);
  Painter.setFont(font());
  if (First >= 0) {
    // Only the lines the exposed part touches: the rest is clipped away.
    const int Top = qMax(First, First + Exposed.top() / _LineHeight);
    const int Bottom = qMin(Last, First + Exposed.bottom() / _LineHeight);
    for (int Line = Top; Line <= Bottom; Line++) {
      _PaintLine(Painter, Line, (Line - First) * _LineHeight);
    }
    // Drawn over the plain lines, with the cursor on top of both.
    _PaintSelection(Painter, First);
    if (_CursorShown) {
      // GetCursorRect counts rows from the first visible line, the painter from First; the shift
      // makes up for the difference when the view is kept on the last line.
      const QRect r = GetCursorRect().translated(0, (Visible - First) * _LineHeight);
      Painter.fillRect(r, palette().color(QPalette::HighlightedText));
    }
  }
  Painter.end();
  // Comes last because painting may have found a wider line, and after the painter has ended
  // because showing a bar can resize the canvas.
  UpdateScrollBars();
}

void CTextViewer::_PaintRow(QPainter& Painter, const QRect& Rect, const QString& Drawn,
                            const QColor& Back, const QColor& Fore) {
  if (Back.isValid()) Painter.fillRect(Rect, Back);
  Painter.setPen(Fore);
  // The text box is not limited to the width of Rect, so a run is not cut where its measured width
  // ends.
  const QRect Box(Rect.left(), Rect.top(), _UNBOUNDED_WIDTH, Rect.height());
  // A line without a line break of any kind is laid out once and its glyphs placed from then
  // on; one with a break is drawn as a single line by drawText itself.
  if (!_BreaksDrawnLine(Drawn)) {
    _Texts.Draw(Painter, Box, Drawn);
    return;
  }
  Painter.drawText(Box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Drawn);
}

void CTextViewer::_PaintLine(QPainter& Painter, int Line, int y) {
  const QString Text = _GetLine(Line);
  const QString Drawn = GetDrawnText(Text);
  const QRect Row(0, y, _UNBOUNDED_WIDTH, _LineHeight);
  // The whole line is drawn in the plain colour first. Each coloured run then covers its part with
  // the base colour and draws the text again, so later runs win where they overlap.
  _PaintRow(Painter, Row, Drawn, QColor(), palette().color(QPalette::Text));
  if (!Text.isEmpty() && _pfGetLineColors) {
    QList<int> aStart, aLength;
    QList<QColor> aColor;
    _pfGetLineColors(Line, Text, aStart, aLength, aColor);
    for (int i = 0; i < aStart.size() && i < aLength.size(); i++) {
      // Runs from the callback are cut to the line: start 8 and length 10 in a line of 12
      // characters leave 4.
      const int s = qBound(0, aStart[i], (int)Drawn.size());
      const int n = qBound(0, aLength[i], (int)Drawn.size() - s);
      const int x = _TextWidth(Drawn, s);
      const QString Run = Drawn.mid(s, n);
      const QRect r(x, y, _Advance(Run), _LineHeight);
      _PaintRow(Painter, r, Run, palette().color(QPalette::Base), aColor.value(i));
    }
  }
  // The width only grows while lines are painted, so the horizontal range covers the lines seen so
  // far, not the whole text. Clear starts it again.
  _MaxLineWidth = qMax(_MaxLineWidth, _Advance(Drawn));
}

void CTextViewer::_PaintSelection(QPainter& Painter, int First) {
  // Without keyboard focus the highlight takes the palette's inactive colours, which is why a
  // focus change redraws the canvas.
  const QPalette::ColorGroup Group = _pCanvas->hasFocus() ? QPalette::Active : QPalette::Inactive;
  const QColor Back = palette().color(Group, QPalette::Highlight);
  const QColor Fore = palette().color(Group, QPalette::HighlightedText);
  const int Visible = GetFirstVisibleLine();
  const int LastPainted = Visible + GetPageLineCount();
  if (!HasSelection()) {
    const int Line = _Cursor.y();
    if (Line < First || Line > LastPainted) return;
    // Without a selection the cursor's line is highlighted over its full width, not just behind
    // its text.
    const QRect Row(0, (Line - First) * _LineHeight, _UNBOUNDED_WIDTH, _LineHeight);
    _PaintRow(Painter, Row, GetDrawnText(_GetLine(Line)), Back, Fore);
    return;
  }
  QPoint Start, End;
  _Order(_Anchor, _Cursor, &Start, &End);
  for (int Line = qMax(Start.y(), Visible); Line <= End.y() && Line <= LastPainted; Line++) {
    if (Line < First) continue;
    const QString Drawn = GetDrawnText(_GetLine(Line));
    int From, To;
    _PieceColumns(Line, Drawn.size(), Start, End, &From, &To);
    const int x0 = _TextWidth(Drawn, From);
    const int x1 = _TextWidth(Drawn, To);
    // An empty line within the selection has zero width and shows no highlight.
    const QRect r(x0, (Line - First) * _LineHeight, x1 - x0, _LineHeight);
    _PaintRow(Painter, r, Drawn.mid(From, To - From), Back, Fore);
  }
}

//
// Events of the canvas
//

bool CTextViewer::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pWatched != _pCanvas) return QWidget::eventFilter(pWatched, pEvent);
  switch (pEvent->type()) {
  case QEvent::Paint:
    _Paint(static_cast<QPaintEvent*>(pEvent)->rect());
    // The paint is done, so the canvas's own paint handler must not run after it.
    return true;
  case QEvent::KeyPress:
    _OnKey(static_cast<QKeyEvent*>(pEvent));
    break;
  case QEvent::MouseButtonPress:
  case QEvent::MouseMove:
    _OnMouse(static_cast<QMouseEvent*>(pEvent));
    break;
  case QEvent::Wheel: {
    QWheelEvent* pWheel = static_cast<QWheelEvent*>(pEvent);
    // The wheel event goes to the bar of the larger movement; equal movements go to the vertical
    // one.
    const bool Horizontal = qAbs(pWheel->angleDelta().x()) > qAbs(pWheel->angleDelta().y());
    QCoreApplication::sendEvent(Horizontal ? _pScrollBarX : _pScrollBarY, pEvent);
    break;
  }
  case QEvent::FocusIn:
    _FocusChanged(true);
    break;
  case QEvent::FocusOut:
    _FocusChanged(false);
    break;
  case QEvent::Resize:
    // Both maximums depend on the canvas size.
    UpdateScrollBars();
    break;
  default:
    break;
  }
  return false; // key and mouse events go on to the owner
}

void CTextViewer::_FocusChanged(bool In) {
  // Ending the old timer first keeps a repeated focus-in from leaving two timers running, of which
  // just one could be stopped later.
  if (_BlinkTimer != 0) killTimer(_BlinkTimer);
  _BlinkTimer = In ? startTimer(_BLINK_MS) : 0;
  _CursorShown = In;
  _pCanvas->update();
}

void CTextViewer::timerEvent(QTimerEvent* pEvent) {
  if (pEvent->timerId() != _BlinkTimer) {
    QWidget::timerEvent(pEvent);
    return;
  }
  _CursorShown = !_CursorShown;
  _pCanvas->update();
}

void CTextViewer::_OnKey(QKeyEvent* pEvent) {
  const bool Ctrl = pEvent->modifiers() & Qt::ControlModifier;
  const bool Shift = pEvent->modifiers() & Qt::ShiftModifier;
  const int Col = _Cursor.x();
  const int Line = _Cursor.y();
  const int Count = _GetLineCount();
  const int Page = GetPageLineCount();
  switch (pEvent->key()) {
  case Qt::Key_A:
    if (Ctrl) SelectAll();
    break;
  case Qt::Key_C:
    if (Ctrl) QGuiApplication::clipboard()->setText(GetSelectedText());
    break;
  case Qt::Key_Home:
    // Shift keeps the anchor, so the move extends the selection; without it the anchor follows the
    // cursor.
    _SetClamped(Ctrl ? QPoint(0, 0) : QPoint(0, Line), Shift);
    EnsureCursorVisible();
    break;
  case Qt::Key_End:
    // INT_MAX stands for the end of the line; ClampPosition cuts it to the line's length.
    _SetClamped(Ctrl ? QPoint(_GetLine(Count - 1).size(), Count - 1) : QPoint(INT_MAX, Line),
                Shift);
    EnsureCursorVisible();
    break;
  case Qt::Key_Left:
    if (Ctrl) {
      _pScrollBarX->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else {
      _SetClamped(Col > 0 ? QPoint(Col - 1, Line) : QPoint(_GetLine(Line - 1).size(), Line - 1),
                  Shift);
      EnsureCursorVisible();
    }
    break;
  case Qt::Key_Right:
    if (Ctrl) {
      _pScrollBarX->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else {
      const bool AtEnd = Col >= _GetLine(Line).size();
      // At the end of the last line the cursor stays rather than jumping to its start.
      if (!(AtEnd && Line >= Count - 1)) {
        _SetClamped(AtEnd ? QPoint(0, Line + 1) : QPoint(Col + 1, Line), Shift);
      }
      EnsureCursorVisible();
    }
    break;
  case Qt::Key_Up:
  case Qt::Key_Down: {
    const bool Up = pEvent->key() == Qt::Key_Up;
    if (Ctrl) {
      _pScrollBarY->triggerAction(Up ? QAbstractSlider::SliderSingleStepSub
                                     : QAbstractSlider::SliderSingleStepAdd);
    } else {
      // Moving above the first or below the last line is clamped, so the cursor stays on that
      // line.
      MoveCursorKeepColumn(QPoint(Col, Up ? Line - 1 : Line + 1), Shift);
      EnsureCursorVisible();
    }
    break;
  }
  case Qt::Key_PageUp:
  case Qt::Key_PageDown: {
    const int Sign = pEvent->key() == Qt::Key_PageUp ? -1 : 1;
    const int Visible = GetFirstVisibleLine();
    if (Ctrl) {
      _SetClamped(QPoint(Col, Sign < 0 ? Visible : Visible + Page - 2), Shift);
    } else {
      MoveCursorKeepColumn(QPoint(Col, Line + Sign * Page), Shift);
      // The view moves by as many lines as the cursor, so the cursor keeps its row unless an end
      // of the text is reached.
      _pScrollBarY->setValue(_pScrollBarY->value() + Sign * Page * _LineHeight);
      EnsureCursorVisible();
    }
    break;
  }
  default:
    break;
  }
  // Shows the cursor at once after a key, even if it was in the dark half of its blink.
  _CursorShown = true;
  _pCanvas->update();
}

void CTextViewer::_OnMouse(QMouseEvent* pEvent) {
  // A click below the text lands on the last line at column 0, because HitTest finds no text
  // there.
  const QPoint Hit = ClampPosition(HitTest(pEvent->position().toPoint()));
  if (pEvent->type() == QEvent::MouseMove) {
    // Dragging keeps the anchor set by the press, so the selection runs from there to the mouse.
    if (pEvent->buttons() & Qt::LeftButton) SetCursorPosition(Hit, true);
    return;
  }
  if (pEvent->button() == Qt::LeftButton) {
    SetCursorPosition(Hit, pEvent->modifiers() & Qt::ShiftModifier);
  } else if (pEvent->button() == Qt::RightButton && !HasSelection()) {
    // A right click moves the cursor only when nothing is selected, so an existing selection
    // survives it.
    SetCursorPosition(Hit, false);
  }
}
