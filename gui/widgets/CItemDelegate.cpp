// The item delegate of the tree views.
#include "gui/widgets/CItemDelegate.h"
#include "gui/widgets/CItemDelegate_priv.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBrush>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <climits>
#include <cmath>

#include "core/sysvar.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/syntax.h"

namespace {

// Whether the style's drawItemText of an enabled text with no colour role is
// QPainter::drawText(Rect, Align, Text): true of QStyle's own and of the common, Windows and
// Fusion styles, which add only the disabled look.
bool _DrawsItemTextPlain(const QStyle* pStyle) {
  if (pStyle == nullptr) return false;
  const char* sClass = pStyle->metaObject()->className();
  return qstrcmp(sClass, "QFusionStyle") == 0 || qstrcmp(sClass, "QWindowsStyle") == 0 ||
         qstrcmp(sClass, "QCommonStyle") == 0;
}

const int _GRID_LIGHTER = 210;     // factor that lightens an own grid colour for vertical lines
const int _CHECK_SHIFT_LEFT = 5;   // pixels a left check box moves left
const int _DECORATION_GAP = 4;     // pixels between a right-hand check box and the cell's end
const int _SPAN_OFFSET = 4;        // pixels from the cell's left to its text
const int _MEMBER_LIMIT_EDGE = 10; // the member-limit text is drawn by the cell this near the end
const char* const _MEMBER_LIMIT_TEXT = " <member display limited by user preference>";
const int _TEXT_RECTS_MAX = 8192;           // measured cells kept; all are forgotten beyond
const int _UNBOUNDED_WIDTH = INT_MAX / 256; // the line width of a text that does not wrap

bool _GridAsLines = false; // grid lines always stroked (tests)

// A one-pixel grid line from From to To (horizontal or vertical) in Colour, pixel for pixel as
// drawLine with a pen of that colour draws it. Where device pixels and the painter's pixels are
// the same but for a whole-pixel shift, it is filled as a rectangle, which costs a fraction of
// the line's stroking; otherwise (a scaled device, a fractional shift, ends in reverse order) it
// is drawn as a line.
void _DrawGridLine(QPainter* pPainter, const QPoint& From, const QPoint& To, const QColor& Colour) {
  const QTransform& T = pPainter->deviceTransform();
  if (!_GridAsLines && T.type() <= QTransform::TxTranslate && T.dx() == std::floor(T.dx()) &&
      T.dy() == std::floor(T.dy()) && From.x() <= To.x() && From.y() <= To.y()) {
    pPainter->fillRect(QRect(From, To), Colour);
    return;
  }
  pPainter->setPen(Colour);
  pPainter->drawLine(From, To);
}

bool _IsMemberLimitRowNumber(const QModelIndex& Index) {
  return Index.row() == (int)SYSVAR_GetInt(PREF_MAX_SYMBOL_MEMBERS);
}

// What painting works on, one record for every cell: painting runs on the GUI thread only,
// one cell at a time, so the lists keep their storage from cell to cell.
struct PAINT_SCRATCH {
  QStyleOptionViewItem Option; // the cell's option, adjusted
  QModelIndex Index;           // the cell in the view's model
  QModelIndex Source;          // the same in the source model; invalid without a proxy
  QColor TextColor;            // the option palette's text colour
  QList<TEXT_SPAN> Spans;      // highlight spans of the cell
  QList<SYNTAX_RANGE> Ranges;  // tokens of the cell text, gaps filled
  QList<I32> Classes;          // their token classes
  bool OwnLayout = false;      // the cell is laid out by _PaintItem, which gives the icon
  QModelIndex Painted;         // the cell _PaintItem lays out
  QVariant Background;         // its background role, read once
  QIcon Icon;                  // the cell's decoration icon; null for none or a pixmap
  QIcon::Mode IconMode;        // how the icon is drawn, from the cell's state
  QIcon::State IconState;      // its open or closed form
};
PAINT_SCRATCH _Scratch;
bool _BaseLayout = false; // every cell through the base delegate's paint (tests)

} // namespace

void ITEMDELEGATE_SetGridAsLines(bool On) {
  _GridAsLines = On;
}

void ITEMDELEGATE_SetBaseLayout(bool On) {
  _BaseLayout = On;
}

CItemDelegate::CItemDelegate(QAbstractItemView* pView)
    : QItemDelegate(pView), _pView(pView),
      _pProxy(pView ? qobject_cast<QSortFilterProxyModel*>(pView->model()) : nullptr) {
  connect(this, &QAbstractItemDelegate::closeEditor, this, &CItemDelegate::OnEditorClosed);
}

QSortFilterProxyModel* CItemDelegate::_Proxy() const {
  if (!_pProxy && _pView) _pProxy = qobject_cast<QSortFilterProxyModel*>(_pView->model());
  return _pProxy;
}

QModelIndex CItemDelegate::MapToSource(const QModelIndex& Index) const {
  QSortFilterProxyModel* pProxy = _Proxy();
  return pProxy ? pProxy->mapToSource(Index) : QModelIndex();
}

bool CItemDelegate::IsMemberLimitRow(const QModelIndex& Index) const {
  QSortFilterProxyModel* pProxy = _Proxy();
  if (!Index.parent().isValid() || !pProxy) return false;
  auto* pModel = qobject_cast<CTableModel*>(pProxy->sourceModel());
  return pModel && pModel->HasMemberLimit();
}

U32 CItemDelegate::GetCellKey(const QModelIndex& SourceIndex) {
  return SourceIndex.data(ROLE_ITEM_ID).toUInt() * 31u + (U32)SourceIndex.column() + 22103u;
}

void CItemDelegate::AddHighlight(const QModelIndex& SourceIndex, const TEXT_SPAN& Span) {
  if (SourceIndex.isValid()) _Highlights[GetCellKey(SourceIndex)] << Span;
}

void CItemDelegate::AddHighlights(const QModelIndex& SourceIndex, const QList<TEXT_SPAN>& Spans) {
  if (SourceIndex.isValid()) _Highlights[GetCellKey(SourceIndex)] << Spans;
}

void CItemDelegate::ClearHighlights() {
  _Highlights.clear();
}

QList<TEXT_SPAN> CItemDelegate::GetHighlights(const QModelIndex& SourceIndex) const {
  return SourceIndex.isValid() ? _Highlights.value(GetCellKey(SourceIndex)) : QList<TEXT_SPAN>();
}

// ---- painting ----

void CItemDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const {
  if (!_pView || !_pView->model()) return;
  QStyleOptionViewItem& Opt = _Scratch.Option;
  Opt = Option;
  Opt.state &= ~QStyle::State_HasFocus;
  Opt.showDecorationSelected = false;
  Opt.decorationPosition =
      (QStyleOptionViewItem::Position)Index.data(ROLE_RIGHT_DECORATION).toInt();
  Opt.decorationAlignment = Qt::AlignCenter;
  _PaintItem(pPainter, Opt, Index);

  const QRect Grid = _pView->visualRect(Index).translated(0, -1);
  const QColor TableGrid = GetAppColor(COLOR_TABLE_GRID_LINES);
  const bool LimitRow = _IsMemberLimitRowNumber(Index) && IsMemberLimitRow(Index);
  pPainter->save();
  pPainter->setBrush(Qt::NoBrush);
  if (VerticalGridLines && !LimitRow) {
    _DrawGridLine(pPainter, Grid.topRight(), Grid.bottomRight(),
                  GridColor.isValid() ? GridColor.lighter(_GRID_LIGHTER) : TableGrid);
  }
  if (HorizontalGridLines) {
    const QColor Colour = GridColor.isValid() ? GridColor : TableGrid;
    _DrawGridLine(pPainter, Grid.topLeft(), Grid.topRight(), Colour);
    _DrawGridLine(pPainter, QPoint(Grid.left(), Grid.bottom() + 1),
                  QPoint(Grid.right(), Grid.bottom() + 1), Colour);
  }
  auto* pTree = qobject_cast<CTreeView*>(_pView);
  if (pTree && !Index.parent().isValid() && pTree->GetDropRow() == Index.row()) {
    const QColor Green(Qt::green);
    _DrawGridLine(pPainter, Grid.topLeft(), Grid.topRight(), Green);
    _DrawGridLine(pPainter, QPoint(Grid.left(), Grid.top() + 1),
                  QPoint(Grid.right(), Grid.top() + 1), Green);
  }
  if (LimitRow) _DrawMemberLimitText(pPainter, Grid, Index);
  pPainter->restore();
}

// The cell laid out and drawn as the base delegate does, with the text measured once while the
// cell's text and font stay. Texts that wrap or hold line breaks and values that are not text
// keep the base's way.
void CItemDelegate::_PaintItem(QPainter* pPainter, const QStyleOptionViewItem& Option,
                               const QModelIndex& Index) const {
  const QVariant Display = Index.data(Qt::DisplayRole);
  const bool IsText = Display.userType() == QMetaType::QString;
  if (_BaseLayout || (Option.features & QStyleOptionViewItem::WrapText) ||
      (Display.isValid() && !IsText) ||
      (IsText && Display.toString().contains(QLatin1Char('\n')))) {
    _Scratch.OwnLayout = false;
    QItemDelegate::paint(pPainter, Option, Index);
    return;
  }
  const QStyleOptionViewItem Cell = setOptions(Index, Option);
  pPainter->save();
  if (hasClipping()) pPainter->setClipRect(Cell.rect);
  QPixmap Pixmap;
  QRect DecorationRect = _Decoration(Cell, Option.state, Index, &Pixmap);
  QRect CheckRect;
  Qt::CheckState Check = Qt::Unchecked;
  const QVariant CheckValue = Index.data(Qt::CheckStateRole);
  if (CheckValue.isValid()) {
    Check = (Qt::CheckState)CheckValue.toInt();
    CheckRect = doCheck(Cell, Cell.rect, CheckValue);
  }
  QString Text;
  QRect TextRect;
  if (IsText && !Display.isNull()) {
    Text = Display.toString();
    TextRect = _TextRect(Cell, Index, Text);
  }
  doLayout(Cell, &CheckRect, &DecorationRect, &TextRect, false);
  _Scratch.OwnLayout = true;
  _Scratch.Painted = Index;
  _Scratch.Background = Index.data(Qt::BackgroundRole);
  _FillBackground(pPainter, Cell, Index);
  drawCheck(pPainter, Cell, CheckRect, Check);
  drawDecoration(pPainter, Cell, DecorationRect, Pixmap);
  drawDisplay(pPainter, Cell, TextRect, Text);
  drawFocus(pPainter, Cell, TextRect);
  _Scratch.OwnLayout = false;
  _Scratch.Painted = QModelIndex();
  _Scratch.Background = QVariant();
  pPainter->restore();
}

// The cell's decoration as the base delegate takes it: the pixmap, and the rectangle of the
// pixmap or, for an icon, of the icon in the mode and form State asks for (kept for drawing).
QRect CItemDelegate::_Decoration(const QStyleOptionViewItem& Cell, QStyle::State State,
                                 const QModelIndex& Index, QPixmap* pPixmap) const {
  _Scratch.Icon = QIcon();
  const QVariant Decoration = Index.data(Qt::DecorationRole);
  if (!Decoration.isValid()) return QRect();
  *pPixmap = decoration(Cell, Decoration);
  if (Decoration.userType() != QMetaType::QIcon) return QRect(QPoint(0, 0), pPixmap->size());
  _Scratch.Icon = Decoration.value<QIcon>();
  _Scratch.IconMode = !(State & QStyle::State_Enabled)   ? QIcon::Disabled
                      : (State & QStyle::State_Selected) ? QIcon::Selected
                                                         : QIcon::Normal;
  _Scratch.IconState = (State & QStyle::State_Open) ? QIcon::On : QIcon::Off;
  return QRect(QPoint(0, 0), _Scratch.Icon.actualSize(Cell.decorationSize, _Scratch.IconMode,
                                                      _Scratch.IconState));
}

// The base delegate's background fill, with the role read once for the whole cell.
void CItemDelegate::_FillBackground(QPainter* pPainter, const QStyleOptionViewItem& Cell,
                                    const QModelIndex& Index) const {
  if (Cell.showDecorationSelected && (Cell.state & QStyle::State_Selected)) {
    drawBackground(pPainter, Cell, Index);
    return;
  }
  if (!_Scratch.Background.canConvert<QBrush>()) return;
  const QPointF Origin = pPainter->brushOrigin();
  pPainter->setBrushOrigin(Cell.rect.topLeft());
  pPainter->fillRect(Cell.rect, _Scratch.Background.value<QBrush>());
  pPainter->setBrushOrigin(Origin);
}

// The text's rectangle before the layout places it, as the base delegate measures a text that
// does not wrap; measured again only when the cell's text or font changed.
QRect CItemDelegate::_TextRect(const QStyleOptionViewItem& Option, const QModelIndex& Index,
                               const QString& Text) const {
  const U64 Key = ((U64)Index.internalId() * 1000003u) ^ ((U64)(U32)Index.row() << 20) ^
                  (U64)(U32)Index.column();
  auto It = _TextRects.find(Key);
  if (It != _TextRects.end() && It->Text == Text && It->Font == Option.font) return It->Rect;
  if (It == _TextRects.end() && _TextRects.size() >= _TEXT_RECTS_MAX) _TextRects.clear();
  const QRect Bounds(Option.rect.topLeft(), QSize(_UNBOUNDED_WIDTH, Option.rect.height()));
  const QRect Rect = textRectangle(nullptr, Bounds, Option.font, Text);
  _TextRects.insert(Key, TEXT_RECT{Text, Option.font, Rect});
  return Rect;
}

void CItemDelegate::_DrawMemberLimitText(QPainter* pPainter, const QRect& Grid,
                                         const QModelIndex& Index) const {
  if (Grid.right() < _pView->width() - _MEMBER_LIMIT_EDGE) return;
  QRect First = _pView->visualRect(Index.sibling(Index.row(), 0));
  QRect Text(First.left(), First.top(), 10000, First.height());
  QModelIndex Current = _pView->currentIndex();
  bool InCurrentRow = Current.row() == Index.row() && Current.parent() == Index.parent();
  pPainter->setPen(InCurrentRow ? GetHighlightedTextColor(true) : GetTextColor(false));
  pPainter->drawText(Text, Qt::AlignLeft | Qt::AlignVCenter, _MEMBER_LIMIT_TEXT);
}

void CItemDelegate::DrawCellText(QPainter* pPainter, const QRect& Rect, const QString& Text,
                                 const QStyleOptionViewItem& Option) const {
  QRect Box = Rect;
  int Align = Qt::AlignLeft | Qt::AlignVCenter;
  if (Option.displayAlignment & Qt::AlignRight) {
    Box.setRight(Box.right() - TextMargin);
    Align = Qt::AlignRight | Qt::AlignVCenter;
  }
  // The common styles draw an enabled item text without a role of its own as drawText does:
  // the text is laid out once and its glyphs placed from then on. Another style draws it.
  if (_DrawsItemTextPlain(QApplication::style())) {
    _CellTexts.Draw(*pPainter, Box, Text, Qt::Alignment(Align));
    return;
  }
  QApplication::style()->drawItemText(pPainter, Box, Align, Option.palette, true, Text,
                                      QPalette::NoRole);
}

// The whole text in the colours of its tokens; false when the cell is not coloured. Each cell
// text is tokenized on its own, with no construct open at its start.
bool CItemDelegate::_DrawSyntaxRuns(QPainter* pPainter, const QStyleOptionViewItem& Option,
                                    const QRect& Rect, const QString& Text) const {
  const int Mode = _Scratch.Index.data(ROLE_SYNTAX_MODE).toInt();
  if (!SyntaxColoring || Mode == 0) return false;
  I32 State = SYNTAX_STATE_NONE;
  SYNTAX_Tokenize(Mode, 0, Text, _Scratch.Ranges, _Scratch.Classes, State);
  SYNTAX_FillGaps(_Scratch.Ranges, _Scratch.Classes, (I32)Text.size());
  const QFontMetrics Metrics(Option.font);
  for (int k = 0; k < _Scratch.Ranges.size(); ++k) {
    const SYNTAX_RANGE& Run = _Scratch.Ranges[k];
    QRect Box = Rect;
    Box.setLeft(Rect.left() + Metrics.horizontalAdvance(Text.left(Run.Start)) + _SPAN_OFFSET);
    pPainter->setPen(SYNTAX_GetTokenColor(_Scratch.Classes[k]));
    DrawCellText(pPainter, Box, Text.mid(Run.Start, Run.Len), Option);
  }
  return true;
}

// The highlight spans over their part of the text, each on the cell's own background.
void CItemDelegate::_DrawSpans(QPainter* pPainter, const QStyleOptionViewItem& Option,
                               const QRect& Rect, const QString& Text) const {
  const QFontMetrics Metrics(Option.font);
  if (_Scratch.Spans.isEmpty()) return;
  const QVariant Background = _CellBackground();
  const QColor Fill = Background.canConvert<QColor>() ? Background.value<QColor>() : QColor();
  for (const TEXT_SPAN& Span : _Scratch.Spans) {
    int x0 = Rect.left() + Metrics.horizontalAdvance(Text.left(Span.Start)) + _SPAN_OFFSET;
    int x1 = x0 + Metrics.horizontalAdvance(Text.mid(Span.Start, Span.Len)) - 1;
    // Without a background of its own the span's text is drawn over the cell as it is.
    if (Fill.isValid())
      pPainter->fillRect(QRect(QPoint(x0 - 1, Rect.top()), QPoint(x1, Rect.bottom())), Fill);
    pPainter->setPen(QColor::fromRgb(Span.Color));
    DrawCellText(pPainter, QRect(QPoint(x0, Rect.top()), QPoint(x1, Rect.bottom())),
                 Text.mid(Span.Start, Span.Len), Option);
  }
}

// The background role of the cell whose text is drawn, read once when _PaintItem laid it out.
QVariant CItemDelegate::_CellBackground() const {
  if (_Scratch.OwnLayout && _Scratch.Index == _Scratch.Painted) return _Scratch.Background;
  return _Scratch.Index.data(Qt::BackgroundRole);
}

void CItemDelegate::drawDisplay(QPainter* pPainter, const QStyleOptionViewItem& Option,
                                const QRect& Rect, const QString& Text) const {
  if (!pPainter || !_pView) return;
  pPainter->setFont(Option.font);
  _Scratch.Index = _pView->indexAt(Rect.topLeft());
  _Scratch.Source = MapToSource(_Scratch.Index);
  _Scratch.TextColor = Option.palette.color(QPalette::Text);
  _Scratch.Spans = GetHighlights(_Scratch.Source);
  if (_IsMemberLimitRowNumber(_Scratch.Index) && IsMemberLimitRow(_Scratch.Index)) return;
  const bool Selected = _CellBackground() == QVariant(GetHighlightColor(true));
  if (Selected || !_DrawSyntaxRuns(pPainter, Option, Rect, Text)) {
    pPainter->setPen(Selected ? GetHighlightedTextColor(true) : _Scratch.TextColor);
    DrawCellText(pPainter, Rect.adjusted(TextMargin, 0, 0, 0), Text, Option);
    if (Selected) return;
  }
  _DrawSpans(pPainter, Option, Rect, Text);
}

void CItemDelegate::drawDecoration(QPainter* pPainter, const QStyleOptionViewItem& Option,
                                   const QRect& Rect, const QPixmap& Pixmap) const {
  QStyleOptionViewItem Opt(Option);
  Opt.state &= ~QStyle::State_Selected;
  Opt.showDecorationSelected = false;
  if (!_Scratch.OwnLayout) {
    QItemDelegate::drawDecoration(pPainter, Opt, Rect, Pixmap);
    return;
  }
  // The icon as the cell's state asks, else the pixmap, as the base delegate draws them.
  if (!_Scratch.Icon.isNull()) {
    _Scratch.Icon.paint(pPainter, Rect, Opt.decorationAlignment, _Scratch.IconMode,
                        _Scratch.IconState);
    return;
  }
  if (Pixmap.isNull() || !Rect.isValid()) return;
  pPainter->drawPixmap(
      QStyle::alignedRect(Opt.direction, Opt.decorationAlignment, Pixmap.size(), Rect).topLeft(),
      Pixmap);
}

namespace {

// The check rectangle beside a right-hand decoration, or moved a little left otherwise.
QRect _CheckRect(const QStyleOptionViewItem& Option, const QRect& Rect, bool Right) {
  if (Right) {
    return Rect.translated(Option.rect.right() - Option.rect.left() -
                               Option.decorationSize.width() - _DECORATION_GAP,
                           0);
  }
  return Rect.translated(-_CHECK_SHIFT_LEFT, 0);
}

} // namespace

void CItemDelegate::drawCheck(QPainter* pPainter, const QStyleOptionViewItem& Option,
                              const QRect& Rect, Qt::CheckState State) const {
  QStyleOptionViewItem Opt(Option);
  QRect Check = _CheckRect(Option, Rect, Option.decorationPosition != QStyleOptionViewItem::Left);
  if (QApplication::style()->objectName() == "cleanlooks")
    Opt.palette.setColor(QPalette::Text, GetTextColor(true));
  QItemDelegate::drawCheck(pPainter, Opt, Check, State);
}

bool CItemDelegate::editorEvent(QEvent* pEvent, QAbstractItemModel* pModel,
                                const QStyleOptionViewItem& Option, const QModelIndex& Index) {
  if (!(Index.flags() & Qt::ItemIsUserCheckable))
    return QItemDelegate::editorEvent(pEvent, pModel, Option, Index);
  QStyleOptionViewItem Opt(Option);
  bool Right =
      pModel->headerData(Index.column(), Qt::Horizontal, ROLE_RIGHT_DECORATION) == QVariant(1);
  Opt.rect = _CheckRect(Option, Option.rect, Right);
  return QItemDelegate::editorEvent(pEvent, pModel, Opt, Index);
}

// ---- editor ----

QWidget* CItemDelegate::createEditor(QWidget* pParent, const QStyleOptionViewItem& Option,
                                     const QModelIndex& Index) const {
  QWidget* pEditor = QItemDelegate::createEditor(pParent, Option, Index);
  _pEditor = pEditor;
  if (!pEditor) return nullptr;
  _EditorOpen = true;
  if (auto* pLine = qobject_cast<QLineEdit*>(pEditor)) {
    pLine->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* pSelf = const_cast<CItemDelegate*>(this);
    connect(pLine, &QWidget::customContextMenuRequested, pSelf,
            &CItemDelegate::OnEditorContextMenuRequested);
    connect(pLine, &QLineEdit::textChanged, pSelf, &CItemDelegate::editorTextChanged);
  }
  return pEditor;
}

// The view hands every change of the edited cell to its editor, and a window that refreshes its
// values while the user types (or before the queued commit of Return runs) would otherwise
// replace the typed text with the old value, which is then written.
void CItemDelegate::setEditorData(QWidget* pEditor, const QModelIndex& Index) const {
  const auto* pLine = qobject_cast<const QLineEdit*>(pEditor);
  if (pLine != nullptr && pLine->isModified()) return;
  QItemDelegate::setEditorData(pEditor, Index);
}

void CItemDelegate::updateEditorGeometry(QWidget* pEditor, const QStyleOptionViewItem&,
                                         const QModelIndex& Index) const {
  if (pEditor && _pView) pEditor->setGeometry(_pView->visualRect(Index));
}

bool CItemDelegate::ShowEditorContextMenu(const QPoint& Pos) {
  auto* pLine = qobject_cast<QLineEdit*>(_pEditor.data());
  if (!pLine) return false;
  QMenu* pMenu = pLine->createStandardContextMenu();
  if (!pMenu->actions().isEmpty()) {
    pMenu->insertActions(pMenu->actions().first(), ActionsBefore);
    pMenu->addActions(ActionsAfter);
    pMenu->exec(pLine->mapToGlobal(Pos));
  }
  delete pMenu;
  return true;
}

void CItemDelegate::OnEditorContextMenuRequested(const QPoint& Pos) {
  if (!ShowEditorContextMenu(Pos))
    emit editorContextMenuRequested(qobject_cast<QLineEdit*>(_pEditor.data()), Pos);
}

void CItemDelegate::OnEditorClosed(QWidget*) {
  _pEditor = nullptr;
  _EditorOpen = false;
}
