// Quick find search: expression, ordering, match rows, proxy model and delegate.
#include "gui/widgets/quickfind.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QPainter>

#include <algorithm>
#include <climits>

#include "core/findexpr.h"
#include "core/yfile.h"
#include "core/strconv.h"
#include "gui/widgets/colors.h"
#include "symbols/symdb.h"

// Finds the hits of one search expression in lines, file names and symbols, orders the candidates,
// filters and sorts them through a proxy model and paints the hits. The parts communicate through
// this single shared object, which holds the expression, the mode, the match starts per row and
// the length of the last hit. QUICKFIND_FindHit is the one search routine, used for building rows,
// for filtering and for painting, and each call overwrites LastHitLen. After the shared expression
// or mode changes, CCompletionModel::Refresh has to run, because the model gets no signal of it.
QUICKFIND_SHARED& QUICKFIND_Shared() {
  static QUICKFIND_SHARED Shared;
  return Shared;
}

// ---- Expression ---------------------------------------------------------------------------------

QRegularExpression QUICKFIND_BuildExpr(const QString& Text, const QUICKFIND_OPTIONS& Options) {
  FINDEXPR_OPTIONS Expr = Options;
  Expr.Minimal = true;
  QUICKFIND_Shared().LastHitLen = 0;
  return FINDEXPR_Build(Text, Expr);
}

// Returns the column of the first non-empty hit at or after From, or -1, and leaves its length in
// LastHitLen (0 without a hit). "x*" on "abxx" matches empty at 0 and 1, then gives column 2 with
// length 2. Valid skips the regex engine's UTF-16 check, so pass true only for text known to be
// well formed.
int QUICKFIND_FindHit(const QRegularExpression& Expr, const QString& Text, int From, bool Valid) {
  QUICKFIND_Shared().LastHitLen = 0;
  if (!Expr.isValid() || From > Text.size()) return -1;
  // An empty match is no hit: a pattern such as "x*" matches it at every column.
  QRegularExpressionMatchIterator It =
      Expr.globalMatch(Text, From, QRegularExpression::NormalMatch,
                       Valid ? QRegularExpression::DontCheckSubjectStringMatchOption
                             : QRegularExpression::NoMatchOption);
  while (It.hasNext()) {
    const QRegularExpressionMatch Match = It.next();
    if (Match.capturedLength() == 0) continue;
    QUICKFIND_Shared().LastHitLen = int(Match.capturedLength());
    return int(Match.capturedStart());
  }
  return -1;
}

// ---- Ordering -----------------------------------------------------------------------------------

QList<int> QUICKFIND_OrderByKey(const QStringList& Keys) {
  QList<int> Order;
  Order.reserve(Keys.size());
  // Indices go in last to first and the sort is stable, so keys equal but for case come out in
  // reverse input order: "b", "A", "a" gives 2, 1, 0.
  for (int i = int(Keys.size()) - 1; i >= 0; --i)
    Order.append(i);
  QStringList Lower;
  Lower.reserve(Keys.size());
  for (const QString& Key : Keys)
    Lower.append(Key.toLower());
  std::stable_sort(Order.begin(), Order.end(),
                   [&Lower](int a, int b) { return Lower[a] < Lower[b]; });
  return Order;
}

void QUICKFIND_OrderSrcFiles(const QStringList& Paths, QStringList* pOrdered, QStringList* pNames) {
  QStringList Clean;
  QStringList Names;
  for (const QString& Path : Paths) {
    Clean.append(YFile::CleanPath(Path));
    Names.append(YFile::GetFileName(Clean.last()));
  }
  // Paths has been read completely by now, so it may be the same list as *pOrdered.
  pOrdered->clear();
  QStringList OrderedNames;
  for (int i : QUICKFIND_OrderByKey(Names)) {
    pOrdered->append(Clean[i]);
    OrderedNames.append(Names[i]);
  }
  pNames->clear();
  for (int i = 0; i < OrderedNames.size(); ++i) {
    const QString& Name = OrderedNames[i];
    const QString Prev = i > 0 ? OrderedNames[i - 1] : QString();
    const QString Next = i + 1 < OrderedNames.size() ? OrderedNames[i + 1] : QString();
    // A name equal to a neighbour in the sorted list gets its directory in parentheses to tell the
    // two apart. The comparison is case-sensitive, unlike the ordering, so "Main.c" beside
    // "main.c" stays bare.
    pNames->append(Name == Prev || Name == Next
                       ? Name + " " + StrConv::AddParens(YFile::GetDirPath((*pOrdered)[i]))
                       : Name);
  }
}

QList<ELF_SYM_HANDLE> QUICKFIND_OrderSyms(const QList<ELF_SYM_HANDLE>& Syms) {
  QStringList Names;
  Names.reserve(Syms.size());
  for (ELF_SYM_HANDLE h : Syms)
    Names.append(ELF_GetSymName(h));
  QList<ELF_SYM_HANDLE> Ordered;
  Ordered.reserve(Syms.size());
  for (int i : QUICKFIND_OrderByKey(Names))
    Ordered.append(Syms[i]);
  return Ordered;
}

// ---- Text rows ----------------------------------------------------------------------------------

// The text with each lone surrogate replaced by U+FFFD; the text itself when it is valid.
static QString _ValidUtf16(const QString& Text) {
  if (QStringView(Text).isValidUtf16()) return Text;
  QString Valid = Text;
  for (qsizetype i = 0; i < Valid.size(); ++i) {
    const QChar c = Valid[i];
    // A proper pair is stepped over as a whole; otherwise its low half would be taken for a lone
    // surrogate on the next turn.
    if (c.isHighSurrogate() && i + 1 < Valid.size() && Valid[i + 1].isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      Valid[i] = QChar::ReplacementCharacter;
    }
  }
  return Valid;
}

QUICKFIND_TEXT_ROWS QUICKFIND_BuildTextRows(const QStringList& Lines,
                                            const QRegularExpression& Expr) {
  QUICKFIND_TEXT_ROWS Rows;
  const bool Searches = !Expr.pattern().isEmpty();
  int Budget = QUICKFIND_MAX_HITS;
  for (const QString& Line : Lines) {
    const QString Trimmed = _ValidUtf16(Line.trimmed());
    Rows.DocLines.append(Trimmed);
    // Searches for the trimmed original, not Trimmed, since a replaced surrogate would not be
    // found in Line.
    Rows.LineIndents.append(Trimmed.isEmpty() ? 0 : int(Line.indexOf(Line.trimmed())));
    int Count = 0;
    // The next search starts one column after the last hit's start, so overlapping hits count:
    // "aa" in "aaa" gives 0 and 1. The budget is shared by all lines; once it is spent, the
    // remaining lines still get their single row.
    for (int Col = Searches && Budget > 0 ? QUICKFIND_FindHit(Expr, Trimmed, 0, true) : -1;
         Col >= 0; Col = Budget > 0 ? QUICKFIND_FindHit(Expr, Trimmed, Col + 1, true) : -1) {
      --Budget;
      Rows.RowMatchStarts.append(Col);
      ++Count;
    }
    if (Count == 0) Rows.RowMatchStarts.append(0);
    Rows.LineMatchCounts.append(Count);
    for (int i = 0; i < std::max(1, Count); ++i) {
      // The rows of a line share one string buffer, which CCompletionModel::_Hits recognises by
      // its address to avoid searching again.
      Rows.Items.append(Trimmed);
      Rows.RowLines.append(int(Rows.DocLines.size()) - 1);
    }
  }
  QUICKFIND_Shared().LastHitLen = 0;
  return Rows;
}

// A row past the end maps to the last row's line; a negative row or an empty list gives -1.
int QUICKFIND_RowToLine(const QList<int>& RowLines, int Row) {
  if (Row < 0 || RowLines.isEmpty()) return -1;
  return Row < RowLines.size() ? RowLines[Row] : RowLines.last();
}

// ---- CCompletionModel ---------------------------------------------------------------------------

CCompletionModel::CCompletionModel(QObject* pParent) : QSortFilterProxyModel(pParent) {
  // Source changes do not re-sort or re-filter by themselves; Refresh does both.
  setDynamicSortFilter(false);
}

void CCompletionModel::setSourceModel(QAbstractItemModel* pModel) {
  // Connected before the proxy's own handlers, so they never read hits of old items.
  if (pModel != nullptr) {
    connect(pModel, &QAbstractItemModel::modelAboutToBeReset, this, &CCompletionModel::_Forget);
    connect(pModel, &QAbstractItemModel::rowsAboutToBeInserted, this, &CCompletionModel::_Forget);
    connect(pModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, &CCompletionModel::_Forget);
    connect(pModel, &QAbstractItemModel::rowsAboutToBeMoved, this, &CCompletionModel::_Forget);
    connect(pModel, &QAbstractItemModel::layoutAboutToBeChanged, this, &CCompletionModel::_Forget);
    connect(pModel, &QAbstractItemModel::dataChanged, this, &CCompletionModel::_Forget);
  }
  // Hits are looked up by source row number, so those of the former model must be gone before the
  // base class asks about rows of the new one.
  _Forget();
  QSortFilterProxyModel::setSourceModel(pModel);
}

void CCompletionModel::Refresh() {
  _Forget();
  invalidate();
  sort(0, Qt::AscendingOrder);
}

// Searches a row when it is first asked for. In a cached entry, Expr -2 means not searched yet and
// -1 means searched without a hit; a row out of range gives -1 for both columns.
const CCompletionModel::HITS& CCompletionModel::_Hits(int SourceRow) const {
  static const HITS None{-1, -1};
  const QAbstractItemModel* pSource = sourceModel();
  if (pSource == nullptr || SourceRow < 0 || SourceRow >= pSource->rowCount()) return None;
  if (m_Hits.empty()) {
    // Sized for all rows at once, so the two references lessThan holds stay valid while the second
    // row is searched.
    m_Hits.assign(size_t(pSource->rowCount()), HITS());
    // This case-sensitive copy is made only when the cache is filled, so it follows a new
    // SearchExpr only after the hits are forgotten.
    m_CaseExpr = QUICKFIND_Shared().SearchExpr;
    m_CaseExpr.setPatternOptions(m_CaseExpr.patternOptions() &
                                 ~QRegularExpression::CaseInsensitiveOption);
  }
  HITS& Hits = m_Hits[size_t(SourceRow)];
  if (Hits.Expr == -2) {
    const QString Text = pSource->index(SourceRow, 0).data(Qt::DisplayRole).toString();
    // The match rows of one line share its text: searched once.
    if (!m_LastText.isNull() && Text.constData() == m_LastText.constData() &&
        Text.size() == m_LastText.size()) {
      Hits = m_LastHits;
      return Hits;
    }
    const QRegularExpression& Expr = QUICKFIND_Shared().SearchExpr;
    const bool Valid = QStringView(Text).isValidUtf16(); // once per text, not per search
    Hits.Expr = QUICKFIND_FindHit(Expr, Text, 0, Valid);
    Hits.Case = Expr.patternOptions() & QRegularExpression::CaseInsensitiveOption
                    ? QUICKFIND_FindHit(m_CaseExpr, Text, 0, Valid)
                    : Hits.Expr;
    m_LastText = Text;
    m_LastHits = Hits;
  }
  return Hits;
}

bool CCompletionModel::filterAcceptsRow(int SourceRow, const QModelIndex&) const {
  const QUICKFIND_SHARED& Shared = QUICKFIND_Shared();
  // With no pattern, text mode lists nothing, while the other modes list every row.
  if (Shared.SearchExpr.pattern().isEmpty()) return Shared.Mode != QUICK_FIND_TEXT;
  return _Hits(SourceRow).Expr >= 0;
}

// Text rows keep their source order. Otherwise, when case is ignored, the column of the exact-case
// hit decides first, then that of the hit in any case: for "main" the order is "main" (0),
// "Remain" (2), "Main_x" (no exact hit).
bool CCompletionModel::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
  if (QUICKFIND_Shared().Mode == QUICK_FIND_TEXT) return Left.row() < Right.row();
  const HITS& L = _Hits(Left.row());
  const HITS& R = _Hits(Right.row());
  auto Col = [](int c) { return c < 0 ? INT_MAX : c; };
  if (QUICKFIND_Shared().SearchExpr.patternOptions() & QRegularExpression::CaseInsensitiveOption) {
    if (Col(L.Case) != Col(R.Case)) return Col(L.Case) < Col(R.Case);
  }
  // No mapping of -1 is needed here: filtered rows have a hit, and with an empty pattern all rows
  // are -1 and tie.
  return L.Expr < R.Expr;
}

// ---- CQuickFindWidgetItemDelegate ---------------------------------------------------------------

CQuickFindWidgetItemDelegate::CQuickFindWidgetItemDelegate(bool MatchList, QAbstractItemView* pView)
    : QItemDelegate(pView), m_MatchList(MatchList), m_pView(pView) {}

QSize CQuickFindWidgetItemDelegate::sizeHint(const QStyleOptionViewItem&,
                                             const QModelIndex&) const {
  return QUICKFIND_Shared().ItemSize;
}

// Draws the text normally, then paints one hit over it. In the match list each row marks its own
// hit, so rows of the same line differ; in the other view the current row marks the current match
// and other rows their first hit.
void CQuickFindWidgetItemDelegate::drawDisplay(QPainter* pPainter,
                                               const QStyleOptionViewItem& Option,
                                               const QRect& Rect, const QString& Text) const {
  QItemDelegate::drawDisplay(pPainter, Option, Rect, Text);
  const QUICKFIND_SHARED& Shared = QUICKFIND_Shared();
  // The base class passes no index here, so the row is found from the position of the rectangle.
  const QModelIndex Index = m_pView->indexAt(Rect.center());
  const QModelIndex Current = m_pView->currentIndex();
  const bool IsCurrent = Current.isValid() && m_pView->visualRect(Current).intersects(Rect);
  int Start = 0;
  if (!m_MatchList) {
    if (IsCurrent) Start = Shared.SharedMatchPos.x();
  } else {
    if (IsCurrent) return; // the selection colours show the current row
    int SourceRow = Index.row();
    if (const QAbstractProxyModel* pProxy =
            qobject_cast<const QAbstractProxyModel*>(Index.model())) {
      // RowMatchStarts is indexed by source row, which differs from the view's row once the proxy
      // filters or sorts.
      SourceRow = pProxy->mapToSource(Index).row();
    }
    if (SourceRow >= 0 && SourceRow < Shared.RowMatchStarts.size()) {
      Start = Shared.RowMatchStarts[SourceRow];
    }
  }
  // Shared refers to the live object, so the old length must be copied before the search, and the
  // new one read before the old is put back.
  const int Saved = Shared.LastHitLen;
  const int Hit = QUICKFIND_FindHit(Shared.SearchExpr, Text, std::max(0, Start));
  const int Len = Shared.LastHitLen;
  QUICKFIND_Shared().LastHitLen = Saved; // painting never disturbs the current match's length
  if (Hit < 0) return;
  const QFontMetrics& Metrics = Option.fontMetrics;
  const QString HitText = Text.mid(Hit, Len);
  QRect Box = Rect.translated(Metrics.horizontalAdvance(Text.left(Hit)) + 3, 0);
  Box.setWidth(Metrics.horizontalAdvance(HitText));
  const bool ContextCurrent = !m_MatchList && IsCurrent;
  pPainter->save();
  // The fill covers the characters already drawn, so the hit does not show twice in two colours.
  pPainter->fillRect(Box, ContextCurrent ? GetHighlightColor(true) : GetBaseColor());
  pPainter->setPen(ContextCurrent ? GetHighlightedTextColor(true)
                                  : GetAppColor(COLOR_MATCH_HIGHLIGHT));
  pPainter->drawText(Box, HitText);
  pPainter->restore();
}
