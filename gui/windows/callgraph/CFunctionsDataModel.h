// CFunctionsDataModel: the program's functions from the symbol database, one entry per function
// with its address, code size, instruction count, class and source file, and its inline
// expansions as children. GUI thread only.
#pragma once

#include <QIcon>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include "core/srcloc.h"
#include "core/types.h"
#include "elf/elfp_handle.h"
#include "gui/framework/CTableModel.h"

// One function or inline expansion. The fields each costing a symbol-database query of their own
// (class, source location and file, inlining function) are made when first asked for, the rarer
// ones in a record of their own: most entries of a large program are never shown, and sorting by
// name needs none of them. The location is the item's own: sizing the Source column asks every
// row for it.
struct CFunctionsItem {
  ~CFunctionsItem() { qDeleteAll(Children); }

  const QString& GetClassName() const;    // name of the class-like scope; empty for none
  const QString& GetFileName() const;     // file name of the source file
  const CSrcLoc& GetLoc() const;          // first line, or an expansion's call site
  ELF_SYM_HANDLE GetInliningFunc() const; // for an expansion, the function it was inlined into
  // The instruction count, counted when first asked for (a function with expansions counts
  // its first one's); ForgetNumInsts has it counted again.
  I32 GetNumInsts() const;
  void ForgetNumInsts() const { NumInsts = -1; }

  U64 Start = 0;                     // first address
  U64 Size = 0;                      // code size; 0 without code
  ELF_SYM_HANDLE Func = 0;           // the function or expansion
  QList<CFunctionsItem*> Children;   // the inline expansions, owned
  CFunctionsItem* pParent = nullptr; // null at top level
  I32 Pos = 0;                       // position in the parent's children or the top level
  bool bInline = false;              // an inlined-subroutine instance
  mutable bool bLocMade = false;     // Loc is made
  mutable CSrcLoc Loc;               // see GetLoc
  // The name column's text as last made, and the name preferences it was made for (-1: none).
  mutable int NameTextPrefs = -1;
  mutable QString NameText;
  // What the name text begins with, made without formatting a parameter type (sorting compares
  // it first), and the preferences it was made for (-1: none).
  mutable int NameStartPrefs = -1;
  mutable QString NameStart;

private:
  // The fields made when first asked for.
  struct LAZY {
    QString ClassName;
    QString FileName;
    ELF_SYM_HANDLE InliningFunc = 0;
    bool bClassMade = false;    // ClassName is made
    bool bFileMade = false;     // FileName is made
    bool bInliningMade = false; // InliningFunc is made
  };
  LAZY& _Lazy() const;

  mutable std::unique_ptr<LAZY> _pLazy;
  mutable I32 NumInsts = -1; // instruction count; -1 not counted yet
};

class CFunctionsDataModel : public CTableModel {
  Q_OBJECT
public:
  enum { COL_NAME, COL_ADDRESS, COL_SIZE, COL_INSTS, COL_CLASS, COL_SOURCE, NUM_COLUMNS };

  explicit CFunctionsDataModel(QAbstractItemView* pView = nullptr);
  ~CFunctionsDataModel() override;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  bool GetInlinedStartAddr(const QModelIndex& Index, U64* pAddr) const override;
  void Clear() override;

  // Rebuilds the entries from the symbol database.
  void Fill();
  // The entry of a function or expansion; null for handle 0 or an expansion without code.
  static CFunctionsItem* MakeItem(ELF_SYM_HANDLE Func);
  // Takes the instruction counts again and announces every row as changed.
  void UpdateInstCounts();

  CFunctionsItem* ItemOf(const QModelIndex& Index) const;
  const QList<CFunctionsItem*>& TopLevel() const { return _TopLevel; }

  // The name column's text, kept in the item while the name preferences stay: sorting by
  // name asks for it at every comparison that the name starts leave open.
  const QString& NameText(const CFunctionsItem* p) const;
  // What the name column's text begins with (ROLE_TEXT_START), kept alike; null for an
  // expansion, whose text begins with its inlining function's name.
  const QString* NameStart(const CFunctionsItem* p) const;

  // A top-level row as the name sort reads it first: its entry and up to eight characters of its
  // name start, case-folded, one byte each from the top. Held by row in one table, so that most
  // comparisons decide without reading the entries, which lie scattered on the heap.
  struct NAME_KEY {
    const CFunctionsItem* pItem; // the entry of the row
    U64 Chars;                   // the characters; 0 when one is not ASCII (or none)
    int Len;                     // how many: the start's length, at most 8
  };
  // The key of a top-level row of this model, made for the current name preferences; null for
  // any other index.
  const NAME_KEY* TopLevelNameKey(const QModelIndex& Index) const;

private:
  QString _DisplayText(const CFunctionsItem* p, int Column) const;
  const QIcon& _CachedIcon(int Which) const;
  bool _InstWarning(const CFunctionsItem* p) const;

  QList<CFunctionsItem*> _TopLevel; // owned
  // The name keys by top-level row and the name preferences they were made for (-1: none).
  mutable std::vector<NAME_KEY> _NameKeys;
  mutable int _NameKeysPrefs = -1;
  mutable QList<QIcon> _Icons; // the decorations, loaded when first asked for
};
