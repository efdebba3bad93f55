// CCallGraphDataModel: the static call graph of the program as a tree. Each top-level item is a
// function (all in address order, or only the root functions), the children of an item are the
// functions it calls, made one level ahead of what the view shows. The figures come from the
// ELF parser's call graph (elf/elfp_callgraph.h); the model copies them into its items, formats
// the columns and finds paths through the graph. GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include "core/srcloc.h"
#include "core/types.h"
#include "elf/elfp_handle.h"
#include "gui/framework/CTableModel.h"

// What an item copies of its function's graph row when it is made.
struct CG_ROW_COPY {
  U8 bIsRoot = 0;         // no other function calls the function
  U32 SymIndex = ~0u;     // ELF symbol index; all ones for none
  U64 FuncStart = 0;      // first address of the function
  U64 FuncEnd = 0;        // first address after the function
  I32 Levels = 0;         // call levels below the function the walk reached
  I32 OwnStack = -1;      // stack of the function itself; negative: not known
  I32 MaxStack = 0;       // largest stack usage of a chain from the function
  U64 MaxCodeSize = 0;    // code size of the function plus its largest callee figure
  U32 CgFlags = 0;        // CALLGRAPH_FLAGS
  QVector<U64> Callees;   // per call instruction: callee symbol index, 0xFFFFFFFF unresolved
  QVector<U64> CallSites; // call-site addresses, parallel to Callees
};

// The kinds of items: a function, a call through a function pointer, a recursion.
enum CG_ITEM_KIND { CG_ITEM_FUNC, CG_ITEM_FP_CALL, CG_ITEM_RECURSION };

// One tree item.
struct CCallGraphItem {
  ~CCallGraphItem() { qDeleteAll(Children); }
  // The graph row of the item's function; -1 for items without a symbol index.
  I32 GraphRow() const;
  bool HasCallees() const { return !Row.Callees.isEmpty(); }

  I32 Pos = 0;                       // position in the parent's children or the top level
  I32 Level = 0;                     // 0 at top level
  CG_ITEM_KIND Kind = CG_ITEM_FUNC;  // what the item stands for
  U32 CalleeSym = ~0u;               // the callee entry the item was made for; calls join by it
  ELF_SYM_HANDLE Func = 0;           // function at the start address; 0 for a pointer call
  QList<CSrcLoc> CallSiteLocs;       // source location of each call leading here
  CSrcLoc Loc;                       // source location of the function's start
  QList<U64> CallSites;              // address of each call leading here, parallel
  QString Suffix;                    // "<recursion>" for a recursion entry
  mutable QString NameText;          // the name column's text, made when first asked
  mutable int NameTextPrefs = -1;    // the name preferences NameText was made for; -1 none
  CG_ROW_COPY Row;                   // the graph row as it was when the item was made
  QList<CCallGraphItem*> Children;   // owned
  CCallGraphItem* pParent = nullptr; // null at top level
};

class CCallGraphDataModel : public CTableModel {
  Q_OBJECT
public:
  enum {
    COL_NAME,
    COL_STACK_TOTAL,
    COL_STACK_LOCAL,
    COL_CODE_TOTAL,
    COL_CODE_LOCAL,
    COL_DEPTH,
    COL_CALLED_FROM,
    COL_CALL_SITE_PC,
    NUM_COLUMNS
  };
  // Steps and entries of a path search.
  enum { MAX_PATH = 32 };

  explicit CCallGraphDataModel(QAbstractItemView* pView = nullptr);
  ~CCallGraphDataModel() override;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  void Clear() override;

  // Rebuilds the top level from the graph's rows.
  void Fill();
  // Makes the item's children (nothing when it has some, or no row, or no callees).
  void AddChildren(CCallGraphItem* pItem);
  // Makes the children of each child of the item.
  void AddGrandChildren(CCallGraphItem* pItem);
  // Position of the first top-level item of that graph row; -1.
  int FindTopLevelItem(int GraphRow) const;
  // Makes the items along a path of graph rows exist.
  void PopulatePath(const QList<int>& Rows);
  // Graph rows from a top-level item to the function the text names; empty for none.
  QList<int> FindPathToFunction(const QString& Text);
  // The rows of the item's ancestors, then the chain of largest stack usage from the item.
  QList<int> GetMaxStackPath(const CCallGraphItem* pItem) const;
  // Runs the graph's depth walk from a row unless it was the last one walked.
  static void WalkFrom(int GraphRow);

  CCallGraphItem* ItemOf(const QModelIndex& Index) const;
  QModelIndex IndexOf(const CCallGraphItem* pItem, int Column = 0) const;
  const QList<CCallGraphItem*>& TopLevel() const { return _TopLevel; }

  bool GroupCallees = true; // calls of one callee share one child

private:
  QString _DisplayText(const CCallGraphItem* p, int Column) const;
  const QString& _NameText(const CCallGraphItem* p) const;
  QVariant _SortValue(const CCallGraphItem* p, int Column) const;
  QVariant _Decoration(const CCallGraphItem* p, int Column) const;
  void _MakeChildren(CCallGraphItem* pItem);

  QList<CCallGraphItem*> _TopLevel; // owned
};
