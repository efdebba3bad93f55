// CTableModel: the base of every data model shown in a model-view window. A subclass supplies
// the tree and its own roles; the base answers the shared item-data roles, keeps per-item state
// (display format, refresh rate, memory zone, update state, last value, change age, expanded
// state) keyed by a stable item id computed from the item's path, and gives the hooks through
// which the window's refresh cycle asks items to update.
#pragma once

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QHash>
#include <QMap>
#include <QMultiHash>

#include "core/qutil.h"
#include "core/types.h"

class CTreeView;
class CWindow;

// The program's item-data roles (Qt's first user role is 32); the numbers are used throughout.
enum TABLE_ROLE : int {
  ROLE_RAW_VALUE = 33,          // current raw value or numeric sort key
  ROLE_SORT_KEY2 = 34,          // secondary numeric sort key
  ROLE_LAST_VALUE = 35,         // last seen value (U64), stored
  ROLE_CHANGE_AGE = 36,         // change age (U8), stored
  ROLE_SORT_GROUP = 37,         // true items sort first
  ROLE_ITEM_ID = 38,            // item id (U32), computed
  ROLE_RESIZE_ON_EXPAND = 41,   // auto-size the column on expansion
  ROLE_RESIZE_ON_COLLAPSE = 42, // auto-size the column on collapse
  ROLE_DISPLAY_FORMAT = 43,     // display format, stored
  ROLE_REGISTER = 44,           // the register model's own role
  ROLE_UPDATE_STATE = 45,       // 0 or absent: to be read, 2: read pending, 1: read; stored
  ROLE_REFRESH_RATE = 46,       // refresh rate, stored, inherited
  ROLE_MEMORY_ZONE = 47,        // memory zone, stored, inherited
  ROLE_KEY = 48,                // key text
  ROLE_EXPANDED = 49,           // expanded (0/1), stored
  ROLE_TIME_STAMP = 50,         // time stamp of a sample row
  ROLE_EXPORT_TEXT = 51,        // export text
  ROLE_BRANCH_PIXMAP = 52,      // branch pixmap
  ROLE_PROFILE_BAR = 53,        // code-profile bar data
  ROLE_CHILD_FILTER_MODE = 54,  // children evaluated when a row fails the filters
  ROLE_FILTERS_ACTIVE = 55,     // column filters active
  ROLE_SUM_VALUE = 56,          // number summed in the total-value bar
  ROLE_TOTAL_INCOMPLETE = 57,   // the total-value bar appends "+"
  ROLE_RIGHT_DECORATION = 58,   // decoration placed at the right
  ROLE_DROP_DOWN_LIST = 59,     // drop-down item list
  ROLE_SYNTAX_MODE = 60,        // syntax-colouring mode
  ROLE_PROFILE_DELEGATE = 61,   // code-profile delegate's own role
  ROLE_ENTRY_ROW = 62,          // entry row
  ROLE_COLUMN_FLAGS = 63,       // column flags (header data)
  ROLE_TOTAL_ICON = 64,         // total-value bar shows the first decorated cell's icon
  ROLE_TOTAL_AVERAGE = 65,      // total-value bar shows the average
  ROLE_CHANGE_COLORED = 66,     // text coloured by change age
  ROLE_SHOWS_NAMES = 67,        // header data: column shows names
  ROLE_TOOL_TIP_TITLE = 68,     // tool-tip title column
  ROLE_TEXT_START = 69,         // what the display text begins with, made cheaper than it
  ROLE_EDIT_BLOCKED = 1032,     // editing blocked (0/1)
};

// Column flags: the horizontal header data of role 63.
enum COLUMN_FLAGS : int {
  COL_TEXT = 0x01,    // substring filter, text sorting; a name column unless COL_VALUE
  COL_VALUE = 0x02,   // value column
  COL_NUMERIC = 0x04, // range filter, numeric sorting
  COL_HEX = 0x08,     // display format 16, right-aligned
  COL_DEC = 0x10,     // display format 10, right-aligned
  COL_BINARY = 0x20,  // display format 2
  COL_FLOAT = 0x40,   // range filter on doubles
};

// Item flags: the program's own bit beside Qt's, reported by role 1032 when set with 0x08.
enum : int {
  ITEM_FLAG_CANNOT_EDIT = 0x400, // the window cannot edit now
  ITEM_FLAGS_BLOCKED = (int)Qt::ItemIsDropEnabled | ITEM_FLAG_CANNOT_EDIT, // 0x408
};

class CTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit CTableModel(QAbstractItemView* pView = nullptr);
  ~CTableModel() override;

  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  bool setHeaderData(int Section, Qt::Orientation Orientation, const QVariant& Value,
                     int Role) override;
  bool canFetchMore(const QModelIndex&) const override { return true; }
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  // Subclasses build trees: siblings and children follow the parent, not the table's root.
  QModelIndex sibling(int Row, int Column, const QModelIndex& Index) const override {
    return index(Row, Column, Index.parent());
  }
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override {
    return rowCount(Parent) > 0;
  }

  virtual void BeginInsertRows(const QModelIndex& Parent, int First, int Last);
  virtual void EndInsertRows();
  virtual void BeginResetModel();
  virtual void EndResetModel();
  virtual bool HasMemberLimit() { return false; }
  // The functions model: true with the start address when the item's function record is an
  // inlined instance listed under its function (the record has a parent record).
  virtual bool GetInlinedStartAddr(const QModelIndex&, U64*) const { return false; }
  virtual void Clear();
  virtual void InvalidateUpdateStates();
  virtual int PrepareItemUpdate(const QModelIndex& Index);
  virtual void UpdateItem(const QModelIndex&) {}
  virtual bool IsItemVisible(const QModelIndex& Index);
  virtual void OnItemDataRead(CWindow*, const QModelIndex&, const QByteArray&) {}
  virtual void OnItemMemoryRead(CWindow*, const QModelIndex&, const QByteArray&,
                                const QByteArray&) {}
  virtual U32 GetItemHash(const QModelIndex& Index) const;

  void SetView(QAbstractItemView* pView);
  QAbstractItemView* GetView() const { return _pView; }
  CTreeView* GetTreeView() const { return _pTreeView; }
  // Empties one per-item table; the selector is the role number plus one, 0 empties all.
  void InvalidateCache(int Selector);
  void ClearItemData(const QModelIndex& Index, int Role);
  void ClearItemDataRecursive(const QModelIndex& Index, int Role, bool Recursive);
  void SetDataRecursive(const QModelIndex& Index, int Role, U32 Value, bool Recursive, bool Apply);
  void NotifyDataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight);
  // Notices between these two are held and given at the end as one dataChanged per parent,
  // over the rows noticed and every column; batches nest. FlushNotifyBatch gives the held
  // notices at once and goes on holding.
  void BeginNotifyBatch();
  void EndNotifyBatch();
  void FlushNotifyBatch();
  QModelIndex MapToSource(const QModelIndex& Index) const;
  QModelIndex MapFromSource(const QModelIndex& Index) const;
  bool IsLastTopLevelRow(const QModelIndex& Index) const;
  U32 GetItemId(const QModelIndex& Index) const;
  QVariant GetToolTipData(const QModelIndex& Index) const;
  QVariant GetBackgroundData(const QModelIndex& Index) const;
  QVariant GetForegroundData(const QModelIndex& Index) const;
  void BackupItemState();
  void RestoreItemState();
  static U32 HashAddrRanges(const QAddrRanges& Ranges);

  int DefaultDisplayFormat = 0;          // format of items without their own; 0 = none
  bool DuplicateKeys = false;            // top-level items with equal keys are told apart by order
  int RowHeight = 0;                     // height of a cell's size hint
  int BulkRefresh = 0;                   // 1 while the window reloads all rows
  QMap<int, bool> EditableColumns;       // column -> cells editable
  QMap<int, int> ColumnWidths;           // column -> configured width
  QHash<U64, int> RefreshRates;          // item id -> refresh rate (role 46)
  QHash<U64, QString> MemoryZones;       // item id -> memory zone (role 47)
  QHash<U64, U8> DisplayFormats;         // item id -> display format (role 43)
  QHash<U64, U8> UpdateStates;           // item id -> update state (role 45)
  QHash<U64, U64> LastValues;            // item id -> last seen value (role 35)
  QHash<U64, U8> ChangeAges;             // item id -> change age (role 36)
  QHash<U64, U8> ExpandedStates;         // item id -> expanded (role 49)
  QHash<U64, int> RefreshRatesBackup;    // copy made by BackupItemState
  QHash<U64, U8> DisplayFormatsBackup;   // copy made by BackupItemState
  QHash<U64, QString> MemoryZonesBackup; // copy made by BackupItemState

protected:
  int _ColumnFlags(int Column) const;

private:
  void _InvalidateStructure();
  // After rows inserted, removed or moved under Parent.
  void _InvalidateRows(const QModelIndex& Parent);
  void _HoldNotice(const QModelIndex& TopLeft, const QModelIndex& BottomRight);
  int _Occurrence(const QModelIndex& Index, U32 KeyHash) const;

  QAbstractItemView* _pView = nullptr; // the view showing the model, may be null
  // The rows one parent's held notices cover.
  struct HELD_NOTICE {
    QPersistentModelIndex Parent; // the parent; invalid for the top level
    QPersistentModelIndex First;  // the first row noticed
    QPersistentModelIndex Last;   // the last row noticed
  };
  int _NotifyDepth = 0;                            // open notice batches
  bool _HeldAll = false;                           // a notice of every item is held
  QList<HELD_NOTICE> _HeldNotices;                 // per parent
  CTreeView* _pTreeView = nullptr;                 // the view when it is a tree view: colours
  mutable QHash<U64, U32> _IdCache;                // whole internal id -> item id
  mutable QMultiHash<U32, int> _DuplicateKeyIndex; // key hash -> top-level row
};
