// CSymbolsDataModel: the tree model of every variable window. A row is one CSymbol: a root
// (a local, a global, a watched expression) or a member, element or pointed-to object below
// it; a pointer or reference shares its row with its target. The model decides the rows, the
// texts and item data of each cell, when a value is read from the target (only stale rows the
// window shows) and how an edited value is written back. It never talks to the probe: reads
// and writes go through CDeviceDataManager, replies come back through the window.
//
// CSymbolsDataProxyModel: the sort-and-filter proxy between the model and the tree view; it
// hides member functions on request and rows beyond the member display limit.
//
// GUI thread only.
#pragma once

#include <QHash>
#include <QList>
#include <QPersistentModelIndex>

#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTableModel.h"
#include "values/CSymbol.h"

class CWindow;

// Value states of role 45.
enum SYMBOLS_VALUE_STATE : int {
  SYMVAL_STALE = 0,   // to be read on the next update pass when visible
  SYMVAL_VALID = 1,   // current, or nothing to read
  SYMVAL_PENDING = 2, // a read is on the way
};

// The columns.
enum SYMBOLS_COLUMN : int {
  SYMCOL_NAME = 0,
  SYMCOL_VALUE = 1,
  SYMCOL_LOCATION = 2,
  SYMCOL_SIZE = 3,
  SYMCOL_REFRESH = 4,
  SYMCOL_TYPE = 5,
  SYMCOL_ACCESS = 6,
  SYMCOL_SCOPE = 7,
  SYMCOL_COUNT = 8,
};

class CSymbolsDataModel : public CTableModel {
  Q_OBJECT
public:
  explicit CSymbolsDataModel(QObject* pParentView = nullptr);
  ~CSymbolsDataModel() override;

  QModelIndex index(int Row, int Col, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  bool removeRows(int, int, const QModelIndex& = QModelIndex()) override { return false; }
  bool HasMemberLimit() override { return true; }
  void Clear() override;
  // The framework's hooks: RefreshItem, SetItemData and SetItemText.
  void UpdateItem(const QModelIndex& Index) override { RefreshItem(Index); }
  void OnItemDataRead(CWindow* pRequester, const QModelIndex& Index,
                      const QByteArray& Data) override {
    SetItemData(pRequester, Index, Data);
  }
  void OnItemMemoryRead(CWindow* pRequester, const QModelIndex& Index, const QByteArray& Data,
                        const QByteArray& Status) override {
    SetItemText(pRequester, Index, Data, Status);
  }

  void InvalidateValues();
  void RefreshItem(const QModelIndex& Index);
  void SetItemData(CWindow* pRequester, const QModelIndex& Index, QByteArray Data);
  void SetItemText(CWindow* pRequester, const QModelIndex& Index, QByteArray Data,
                   QByteArray Status);
  void RefreshChildren(const QModelIndex& Index);

  bool InsertRootSymbol(const CSymbol& Symbol, int Row);
  void RemoveRootSymbol(const QModelIndex& Index);
  void ResetRootSymbols(const QList<CSymbol>& List);
  bool UpdateRootValues(const QList<CSymbol>& List);
  bool HasLayoutChanged(const QList<CSymbol>& List) const;
  bool HaveValuesChanged(const QList<CSymbol>& List) const;
  CSymbol* FindSymbol(U64 SymID) const;

  // The symbol of an index (null for none) and the index of a symbol shown as a row.
  CSymbol* SymbolOf(const QModelIndex& Index) const;
  int GetNumRoots() const { return (int)_aRoots.size(); }
  CSymbol* GetRoot(int Row) const { return _aRoots.value(Row, nullptr); }
  // The pointer and reference items above an index, nearest first.
  QList<QModelIndex> GetPointerAncestors(const QModelIndex& Index) const;
  // The bytes an edit text gives for the item (empty when invalid: message 169 is logged);
  // *pIsText tells a character text.
  QByteArray ParseEditText(const QModelIndex& Index, const QString& Text, bool* pIsText) const;

  // The item that asked for the read a reply answers (by the request's serial); invalid
  // when none is known.
  QModelIndex TakeReadRequester(U32 Serial);
  // The other items that asked for the same location and length and still wait: the device
  // answers a location once per window, with the serial of the last request.
  QList<QPersistentModelIndex> TakeWaitingRows(const QByteArray& Key);
  // The key of a read: its length and the location pieces the replies compare.
  static QByteArray ReadKey(const ELF_SYM_LOC& Loc, U32 Len);
  // Whether a read asked for by a row that still waits for it is outstanding.
  bool HasPendingReads();

  int SyncRead = 0; // non-zero: RefreshItem reads synchronously
  // Sees every value read the models ask the data manager for (location, length, zone; the
  // zone null for the default), before it is asked; null: none. Tests count reads with it.
  typedef void READ_OBSERVER(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone);
  static READ_OBSERVER* pfReadObserver;

protected:
  QString _CellText(const QModelIndex& Index, CSymbol* pSym) const;
  // The value cell: the value, an aggregate's summary, or why the row has no value.
  QString _ValueText(const QModelIndex& Index, CSymbol* pSym, bool ForExport) const;
  // An aggregate's members or elements as their rows show them, "{x = 1, y = 2}" or
  // "[1, 2]"; Depth counts the levels above.
  QString _SummaryText(const QModelIndex& Index, int Depth) const;
  // Reads the rows an aggregate's summary shows that are not current.
  void _RefreshSummaryRows(const QModelIndex& Index, int Depth);
  // Why a root row has no value (its expression was refused): empty when no reason is known.
  virtual QString _RootError(int Row) const;
  static bool _IsAggregate(const CSymbol* pSym);
  int _ItemFormat(const QModelIndex& Index) const;
  // The symbol whose children give the rows of this one: the symbol itself, or the target
  // of a pointer or reference that shares its row with its target.
  static CSymbol* _RowSource(CSymbol* pSym);
  static int _NumChildren(CSymbol* pSym);
  bool _IsRoot(const CSymbol* pSym) const;
  void _SetState(const QModelIndex& Index, int State);
  void _MarkDescendantsStale(const QModelIndex& Index);
  bool _WriteValue(const QModelIndex& Index, CSymbol* pSym, const QString& Text);
  void _Renumber(int From);
  QList<CSymbol*> _aRoots; // the root symbols in row order, each its own heap node
  QHash<U32, QPersistentModelIndex> _Requests; // serial of a pending read -> the asking item
  QMultiHash<QByteArray, U32> _RequestKeys;    // ReadKey -> serials of _Requests
  U32 _AskingSerial = 0;                       // serial of the read being asked for
  QPersistentModelIndex _Asking;               // the item asking, while it asks
};

class CSymbolsDataProxyModel : public CSortFilter {
  Q_OBJECT
public:
  CSymbolsDataProxyModel(QAbstractItemView* pView, CSymbolsDataModel* pModel);
  void EvaluateFilter(const QModelIndex& SourceIndex, int Depth) override;
  // A stale row painted asks its window for an update pass instead of reading itself: the
  // pass is the one place that reads.
  QVariant data(const QModelIndex& Index, int Role) const override;

protected:
  bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;

private:
  bool _IsMemberFunction(int Row, const QModelIndex& SourceParent) const;
};
