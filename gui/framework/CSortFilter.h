// CSortFilter: the sort and filter proxy between a table model and its tree view. It adds
// per-column filters (substring patterns for text columns, ranges for numeric ones) evaluated
// over the whole tree in one pass, with verdicts kept per item id so that a row stays when a
// descendant matches; highlights of the matched text; sorting rules chosen by the kind of the
// data model (its object name) and by the column flags; and a lazy refresh of painted rows.
#pragma once

#include <QHash>
#include <QMap>
#include <QSortFilterProxyModel>

#include "core/types.h"

class CTableModel;
class QAbstractItemView;
class QTimer;

// The filter of one column.
struct COLUMN_FILTER {
  I32 Active;      // 1 when built from a filter text, 0 in a column's default record
  I32 IsRange;     // 1 when the text parsed as a value range
  I32 NumberBase;  // the column's display format, used to parse integers
  I32 ColumnFlags; // the column's flags when the record was built
  double Max;      // upper bound, inclusive
  double Min;      // lower bound, inclusive
  QString Text;    // the text as typed, "*" in a default record
};

// Builds the record of a filter text for a column with those flags and number base.
COLUMN_FILTER SORTFILTER_ParseFilter(const QString& Text, int ColumnFlags, int NumberBase);

class CSortFilter : public QSortFilterProxyModel {
  Q_OBJECT
public:
  CSortFilter(QAbstractItemView* pView, CTableModel* pDataModel);

  QVariant data(const QModelIndex& Index, int Role) const override;

  void SetColumnFilter(int Column, const QString& Text);
  QString GetColumnFilterText(int Column) const;
  bool GetColumnFilterRange(int Column, double& Min, double& Max) const;
  COLUMN_FILTER GetColumnFilter(int Column) const;
  // Whether the row matches the filters; *pNumericMiss tells a failed numeric column.
  bool IsRowMatched(const QModelIndex& SourceIndex, bool* pNumericMiss);
  virtual void EvaluateFilter(const QModelIndex& SourceIndex, int Depth);
  CTableModel* GetDataModel() const { return _pDataModel; }
  // Pending filter evaluation (500 ms after the last change).
  bool IsInvalidatePending() const;

  QMap<int, COLUMN_FILTER> ColumnFilters; // column -> filter; the filter header writes it too
  QHash<U32, U8> ItemVerdicts;            // item id -> 1 accepted, 2 rejected

public slots:
  void InvalidateFilter();

protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
  int _ColumnFlags(int Column) const;
  int _NumberBase(int Column) const;
  bool _TextTest(const QModelIndex& Cell, const QString& Pattern);
  bool _IntTest(const QModelIndex& Cell, const COLUMN_FILTER& Filter, int Base) const;
  bool _FloatTest(const QModelIndex& Cell, const COLUMN_FILTER& Filter) const;
  bool _TextLess(const QModelIndex& Left, const QModelIndex& Right) const;
  bool _NumericLess(const QModelIndex& Left, const QModelIndex& Right, bool TieBreak) const;
  bool _GroupFirst(bool LeftTrue, bool RightTrue) const;
  bool _SymbolsLess(const QModelIndex& Left, const QModelIndex& Right) const;
  bool _MemberOrder(const QModelIndex& Left, const QModelIndex& Right, bool* pLess) const;
  bool _FunctionsLess(const QModelIndex& Left, const QModelIndex& Right) const;

  QTimer* _pInvalidateTimer; // single shot; runs InvalidateFilter
  QAbstractItemView* _pView; // the tree view, also the parent
  CTableModel* _pDataModel;  // the source model: column flags, roles 33, 37, 62
};
