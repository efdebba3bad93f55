// The device table of the device selection: the flat
// five-column model over the selection dialog's device tables, the proxy that sorts with the
// column sorted before as tie rule and filters by the header's editors, and the table view.
#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QTableView>

#include "core/types.h"
#include "gui/widgets/devicelist.h"

class CDeviceSelectionDialog;

// One row of the device table, by item index.
struct DEVICE_ROW {
  QString Name;          // the item's device name
  I32 Reserved;          // the item's reserved field
  I32 ManufacturerIndex; // position of the manufacturer in the dialog's manufacturer list
  I32 CoreId;            // the item's core id
  U32 FlashSize;         // flash total in bytes
  QString FlashSizeText; // the item's flash size text
};

// Name of a core id: an exact match of the whole id in the core table, "???" when none.
QString DEVICELIST_GetCoreName(U32 CoreId);

// The columns.
enum : int {
  DEVCOL_MANUFACTURER,
  DEVCOL_DEVICE,
  DEVCOL_CORE,
  DEVCOL_NUM_CORES,
  DEVCOL_FLASH_SIZE,
  DEVCOL_COUNT
};

class CDeviceDataModel : public QAbstractItemModel {
  Q_OBJECT
public:
  CDeviceDataModel(QObject* pParent, CDeviceSelectionDialog* pOwner);
  ~CDeviceDataModel() override;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // Empties the rows and the owner's device tables, inside a model reset.
  void Clear();
  // The rows become the item indexes given, inside a model reset.
  void SetRows(const QList<int>& aRow);

  // Lookups by item index; an index without a device row gives the value in brackets.
  QString GetDeviceName(int Item) const;    // (empty)
  QString GetManufacturer(int Item) const;  // (empty)
  int GetReserved(int Item) const;          // (-1)
  int GetCoreId(int Item) const;            // (-1)
  QString GetFlashSizeText(int Item) const; // (empty)
  unsigned GetFlashSize(int Item) const;    // (0)
  QString GetCoreName(int CoreId) const;    // the core-name table's entry; empty when none
  // The text of a cell of the item's row, as the display role gives it.
  QString GetCellText(int Item, int Column) const;

  // Column 0 of the first row holding the item; invalid when none.
  QModelIndex GetIndexOfDevice(int Item) const;
  // Item index of the first row whose name equals Name (case-sensitive); -1 when none.
  int FindDevice(const QString& Name) const;

private:
  const DEVICE_ROW* _GetRow(int Item) const; // null outside the table

  CDeviceSelectionDialog* _pOwner; // not owned
  QList<int> _aRow;                // item index of each row
};

class CDeviceDataProxyModel : public QSortFilterProxyModel {
  Q_OBJECT
public:
  CDeviceDataProxyModel(QObject* pParent, CDeviceSelectionDialog* pOwner);
  ~CDeviceDataProxyModel() override;

  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

  // Whether the cell text matches a filter pattern: empty matches; a leading "*" matches the
  // end, else a trailing "*" the start; otherwise equality (Exact) or containment. Case is
  // ignored; any other star is literal.
  static bool _MatchFilterText(const QString& Value, const QString& Pattern, bool Exact);

public slots:
  void OnColFilterChanged();

protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

private:
  QString _CellText(const QModelIndex& Index) const;

  CDeviceSelectionDialog* _pOwner; // not owned
  int _SortColumn = 0;
  Qt::SortOrder _SortOrder = Qt::AscendingOrder;
  int _PrevSortColumn = 0;
  Qt::SortOrder _PrevSortOrder = Qt::AscendingOrder;
};

class CTableViewDeviceSelection : public QTableView {
  Q_OBJECT
public:
  explicit CTableViewDeviceSelection(QWidget* pParent = nullptr) : QTableView(pParent) {}
  ~CTableViewDeviceSelection() override;

protected:
  void mouseMoveEvent(QMouseEvent* pEvent) override;
  void closeEditor(QWidget* pEditor, QAbstractItemDelegate::EndEditHint Hint) override;
};
