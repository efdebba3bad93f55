// QUICKFIND_: the search side of the quick find widget. The search expression built from the
// typed text and the option buttons, the ordering of symbols and source files, the match rows
// of a document, the proxy model that filters and ranks the candidates (CCompletionModel) and
// the delegate that paints the matched part of each row (CQuickFindWidgetItemDelegate).
//
// One program-wide state (QUICKFIND_Shared) is read by every widget, model and delegate.
// GUI thread only.
#pragma once

#include <QItemDelegate>
#include <QList>
#include <QPoint>
#include <QRegularExpression>
#include <QSize>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <vector>

#include "core/findexpr.h"
#include "elf/elfp_handle.h"

enum QUICK_FIND_MODE {
  QUICK_FIND_FUNC = 0,        // the program's functions
  QUICK_FIND_GLOBAL_DATA = 1, // its global variables
  QUICK_FIND_SRC_FILE = 2,    // its source files
  QUICK_FIND_TEXT = 3,        // the lines of the active source document
};

struct QUICKFIND_SHARED {
  QUICK_FIND_MODE Mode = QUICK_FIND_FUNC;
  QRegularExpression SearchExpr; // the current expression; empty pattern: no search text
  QList<int> RowMatchStarts;     // Text mode: per item row, the column of its match
  QPoint SharedMatchPos{0, 0};   // the current match (column, line) the delegate reads
  QSize ItemSize{-1, -1};        // of every quick find row
  int LastHitLen = 0;            // length of the last hit QUICKFIND_FindHit found
};
QUICKFIND_SHARED& QUICKFIND_Shared();

// The quick find's options are the find tools' own; its expressions are always minimal.
using QUICKFIND_OPTIONS = FINDEXPR_OPTIONS;
// The expression of a search text: a Unix wildcard ("*" crossing "/"), a greedy regular
// expression as written, or the escaped text (wrapped in "\b(...)\b" for whole words when not
// empty); minimal matching in every case.
QRegularExpression QUICKFIND_BuildExpr(const QString& Text, const QUICKFIND_OPTIONS& Options);
// The column of the first hit at or after From, -1 when none (also for an invalid expression);
// an empty match is no hit;
// the hit's length goes to QUICKFIND_Shared().LastHitLen (0 without a hit). Valid says that the
// text is known to be valid UTF-16 (as QUICKFIND_BuildTextRows makes its lines): the expression
// then does not check the whole text again at each call, which made a search over a long line
// take its length times its hits.
int QUICKFIND_FindHit(const QRegularExpression& Expr, const QString& Text, int From,
                      bool Valid = false);

// Indexes of Keys ordered by their lower-case text in character-code order; equal keys come
// with the one given later first.
QList<int> QUICKFIND_OrderByKey(const QStringList& Keys);
// Source files: cleaned paths ordered by lower-case file name, and their display names (the
// file name, with " (directory)" where a neighbour has the same file name).
void QUICKFIND_OrderSrcFiles(const QStringList& Paths, QStringList* pOrdered, QStringList* pNames);
// Symbols ordered by lower-case name (ELF_GetSymName).
QList<ELF_SYM_HANDLE> QUICKFIND_OrderSyms(const QList<ELF_SYM_HANDLE>& Syms);

// The match rows of a document: one row per match, one row for a line without a match; an
// empty pattern matches nowhere. Hits past QUICKFIND_MAX_HITS in the document are not listed.
// Each line is made valid UTF-16 once (a lone surrogate becomes U+FFFD, columns stay), and the
// rows of a line share its one copy.
enum : int { QUICKFIND_MAX_HITS = 100000 };
struct QUICKFIND_TEXT_ROWS {
  QStringList DocLines;       // trimmed
  QList<int> LineIndents;     // white space removed in front of each line
  QList<int> LineMatchCounts; // matches per line
  QList<int> RowMatchStarts;  // per row, the column of its match (0 without one)
  QList<int> RowLines;        // per row, its document line
  QStringList Items;          // per row, the trimmed line
};
QUICKFIND_TEXT_ROWS QUICKFIND_BuildTextRows(const QStringList& Lines,
                                            const QRegularExpression& Expr);
// The document line of an item row from QUICKFIND_TEXT_ROWS::RowLines: the last line when the
// rows run out, -1 for a negative row or no rows.
int QUICKFIND_RowToLine(const QList<int>& RowLines, int Row);

// Filters the string model's items by the shared expression and ranks them by the column of
// their first hit. Each row's hit columns are computed once per search (Refresh).
class CCompletionModel : public QSortFilterProxyModel {
  Q_OBJECT
public:
  explicit CCompletionModel(QObject* pParent = nullptr);
  void setSourceModel(QAbstractItemModel* pModel) override;
  // After a new expression or new items: filter and sort again.
  void Refresh();

protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
  struct HITS {
    int Expr = -2; // first hit of the expression; -1 none, -2 not yet computed
    int Case = -2; // of its case-sensitive copy
  };
  const HITS& _Hits(int SourceRow) const;
  void _Forget() {
    m_Hits.clear();
    m_LastText = QString();
  }

  mutable std::vector<HITS> m_Hits;
  mutable QRegularExpression m_CaseExpr;
  mutable QString m_LastText; // the text of the row last searched, held so its data stays
  mutable HITS m_LastHits;    // its hits, reused for a row that shares the text
};

// Paints a row and, over it, its hit in the match colour. MatchList false: the context list.
class CQuickFindWidgetItemDelegate : public QItemDelegate {
  Q_OBJECT
public:
  CQuickFindWidgetItemDelegate(bool MatchList, QAbstractItemView* pView);
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

protected:
  void drawDisplay(QPainter* pPainter, const QStyleOptionViewItem& Option, const QRect& Rect,
                   const QString& Text) const override;

private:
  bool m_MatchList;
  QAbstractItemView* m_pView;
};
