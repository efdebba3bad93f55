// CTableHeader: the horizontal header of every tree view. It keeps a table's column layout
// (visible columns and their order, widths, sort indicator) as one line of text that the
// per-user file stores, withholds columns a window does not offer, and tells listeners when a
// column is shown or hidden. The column names at the time a line is written go to the settings
// store, so columns added later are recognised and shown.
#pragma once

#include <QHeaderView>
#include <QMap>

#include "core/types.h"
#include "gui/framework/tablelayout.h"

class QTreeView;

class CTableHeader : public QHeaderView {
  Q_OBJECT
public:
  explicit CTableHeader(QWidget* pParent = nullptr);

  // The table-header font and its fixed height for any header widget.
  static void SetHeaderFont(QWidget* pHeader);

  void SetColumnHidden(int Column, bool Hidden);
  void SetColumnAvailable(int Column, bool Available);
  bool IsColumnAvailable(int Column) const { return !_Withheld.value(Column, false); }
  // The logical index of the N-th visible section in display order; -1 past the last.
  int GetLogicalIndexOfVisible(int N) const;
  // The position of a logical section among the visible sections in display order.
  int GetVisiblePosition(int Logical) const;
  int FindColumnByName(const QString& Name) const;
  QString GetColumnName(int Column) const;
  QString GetTableKey() const;

  QString GetUserFileLine() const;
  bool ParseUserFileLine(const QString& Line);
  bool IsLayoutValid() const;
  void ApplyLayout();
  const TABLE_HEADER_LAYOUT& GetPendingLayout() const { return _Pending; }

  bool StoreVisibleColumns = true; // false: every column counts as visible, in logical order
  bool KeyFromObjectName = false;  // the table key is the object name even inside a window

signals:
  void SectionVisibilityChanged(int LogicalIdx, bool Visible);

private:
  QList<int> _VisibleInOrder() const;
  QTreeView* _FindView() const;
  void _ClearPending();
  void _RestoreOrder(const QList<int>& Wanted);

  QMap<int, bool> _Withheld;    // columns never offered or restored
  TABLE_HEADER_LAYOUT _Pending; // layout read by ParseUserFileLine
};
