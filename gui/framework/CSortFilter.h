// CSortFilter: the sort and filter proxy between a table model and its tree view. It adds
// per-column filters (substring patterns for text columns, ranges for numeric ones) evaluated
// over the whole tree in one pass, with verdicts kept per item id so that a row stays when a
// descendant matches; highlights of the matched text; sorting rules chosen by the kind of the
// data model (its object name) and by the column flags; and a lazy refresh of painted rows.
#pragma once

#include <QHash>
#include <QMap>
#include <QSortFilterProxyModel>
#include <vector>

#include "core/types.h"

class CItemDelegate;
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

// The name sort's first step on what two display texts begin with (ROLE_TEXT_START): below or
// above 0 when the starts differ within the shorter one, 0 when only the whole texts can tell
// (compared without regard to case).
int SORTFILTER_TextStartOrder(QStringView a, QStringView b);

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
  // How a filtered column is tested.
  enum TEST_KIND { TEST_TEXT, TEST_FLOAT, TEST_INT };
  // One filtered column as a filter pass reads it once: its rule and the text pattern's parts.
  struct PASS_COLUMN {
    int Column;                   // source column
    TEST_KIND Kind;               // the test
    int Base;                     // TEST_INT: 16 for a hexadecimal column, else 10
    bool StarStart;               // TEST_TEXT: the pattern starts with "*"
    bool StarEnd;                 // TEST_TEXT: the pattern ends with "*" (and is longer than one)
    bool Numeric;                 // the column is numeric: a miss is a numeric miss
    QString Needle;               // TEST_TEXT: the pattern without its end stars
    const COLUMN_FILTER* pFilter; // TEST_FLOAT, TEST_INT: the filter record
  };

  U32 _ItemId(const QModelIndex& SourceIndex) const;
  void _BuildPass();
  bool _MatchRow(const QModelIndex& SourceIndex, bool* pNumericMiss);
  void _AcceptAncestors(const QModelIndex& SourceIndex);
  int _ColumnFlags(int Column) const;
  int _NumberBase(int Column) const;
  bool _TextTest(const QModelIndex& Cell, const PASS_COLUMN& Test);
  bool _IntTest(const QModelIndex& Cell, const COLUMN_FILTER& Filter, int Base) const;
  bool _FloatTest(const QModelIndex& Cell, const COLUMN_FILTER& Filter) const;
  bool _TextLess(const QModelIndex& Left, const QModelIndex& Right) const;
  bool _TextStartLess(const QModelIndex& Left, const QModelIndex& Right) const;
  bool _NumericLess(const QModelIndex& Left, const QModelIndex& Right, bool TieBreak) const;
  bool _GroupFirst(bool LeftTrue, bool RightTrue) const;
  bool _SymbolsLess(const QModelIndex& Left, const QModelIndex& Right) const;
  bool _MemberOrder(const QModelIndex& Left, const QModelIndex& Right, bool* pLess) const;
  bool _FunctionsLess(const QModelIndex& Left, const QModelIndex& Right) const;

  QTimer* _pInvalidateTimer; // single shot; runs InvalidateFilter
  QAbstractItemView* _pView; // the tree view, also the parent
  CTableModel* _pDataModel;  // the source model: column flags, roles 33, 37, 62
  // The filter pass: columns, delegate and highlight colour read once per pass.
  std::vector<PASS_COLUMN> _Pass;          // the filtered columns in column order
  bool _InPass = false;                    // InvalidateFilter's pass runs
  CItemDelegate* _pPassDelegate = nullptr; // receives the highlights; null when none
  U32 _PassColor = 0;                      // highlight colour (QRgb)
  std::vector<U32> _PassAncestors;         // item ids above the row evaluated, the top first
};
