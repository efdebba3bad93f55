// CCodeProfileItem: one node of the code profile tree (source files, functions, source lines,
// instructions and the placeholders for code without a file, function or line), with its two
// statistics blocks. A value class: children are held by value, so copying or assigning an
// item copies its subtree, and every copy re-links its children to itself.
//
// The item key identifies an item across rebuilds of the tree (filter sets hold keys, never
// pointers); it is a 32-bit hash, so two items may share one. GUI thread only.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "core/qutil.h"
#include "core/srcloc.h"
#include "core/types.h"

typedef U64 ELF_SYM_HANDLE;

// Kinds of items; the values are stored in keys and compared, so the order is fixed.
enum CODE_PROFILE_ITEM_TYPE : int {
  CPI_NONE = 0,         // dropped item, or the placeholder child of an unpopulated item
  CPI_FUNC = 1,         // a function with an address range
  CPI_INLINED_FUNC = 2, // a subprogram without an address range
  CPI_SRC_FILE = 3,     // a source file
  CPI_SRC_LINE = 4,     // one source line of a function
  CPI_INST = 5,         // one instruction
  CPI_UNACCOUNTED = 6,  // fetches outside every top-level item
  CPI_NO_SOURCE = 7,    // functions without source-line information
  CPI_NO_FUNCTION = 8,  // code of a file outside its functions
  CPI_NO_LINE = 9,      // code outside all source lines
  CPI_ROOT = 10,        // the invisible root
};

// The statistics of one item; every item has one block without and one with the filters.
struct CODE_PROFILE_STATS {
  U32 NumInsts = 0;        // instructions of the item
  U32 NumLines = 0;        // source lines with code of the item
  U64 FetchCnt = 0;        // instruction fetches in the item's code
  U64 ExecCnt = 0;         // fetches that were executed
  U32 NumInstsCovered = 0; // covered instructions
  U32 NumInstsPartial = 0; // conditional instructions seen with one outcome only
  U32 NumLinesCovered = 0; // fully covered source lines
  U32 NumLinesPartial = 0; // partly covered source lines
  U64 RunCnt = 0;          // run count
  float Load = 0;          // percentage of the reference fetch count
  float SrcCoverage = 0;   // NumLinesCovered x 100 / NumLines
  float SrcPartial = 0;    // NumLinesPartial x 100 / NumLines
  float InstCoverage = 0;  // NumInstsCovered x 100 / NumInsts
  float InstPartial = 0;   // NumInstsPartial x 100 / NumInsts
};

enum : int {
  CP_STATS_UNFILTERED = 0, // Stats index without filters
  CP_STATS_FILTERED = 1,   // Stats index with the load and coverage filters
};

// The "[Unaccounted]" item's symbol handle.
enum : U64 { CP_UNACCOUNTED_HSYM = 6 };

// An item's address ranges behind one pointer: most items (the instructions) have none, and
// then the list costs the pointer only. Read as a QAddrRanges.
class CCodeProfileRanges {
public:
  CCodeProfileRanges() = default;
  CCodeProfileRanges(const CCodeProfileRanges& o)
      : _p(o.isEmpty() ? nullptr : std::make_unique<QAddrRanges>(*o._p)) {}
  CCodeProfileRanges(CCodeProfileRanges&&) noexcept = default;
  CCodeProfileRanges& operator=(const CCodeProfileRanges& o) {
    if (this != &o) *this = CCodeProfileRanges(o);
    return *this;
  }
  CCodeProfileRanges& operator=(CCodeProfileRanges&&) noexcept = default;
  CCodeProfileRanges& operator=(QAddrRanges List) {
    _p = List.isEmpty() ? nullptr : std::make_unique<QAddrRanges>(std::move(List));
    return *this;
  }

  operator const QAddrRanges&() const { return List(); }
  const QAddrRanges& List() const;
  bool isEmpty() const { return !_p || _p->isEmpty(); }
  qsizetype size() const { return _p ? _p->size() : 0; }
  const CAddrRange& front() const { return List().front(); }
  const CAddrRange& operator[](qsizetype i) const { return List()[i]; }
  QAddrRanges::const_iterator begin() const { return List().begin(); }
  QAddrRanges::const_iterator end() const { return List().end(); }

private:
  std::unique_ptr<QAddrRanges> _p; // null: empty
};

class CCodeProfileItem {
public:
  CCodeProfileItem() = default;
  CCodeProfileItem(const CCodeProfileItem& o);
  CCodeProfileItem(CCodeProfileItem&& o) noexcept;
  CCodeProfileItem& operator=(const CCodeProfileItem& o);
  CCodeProfileItem& operator=(CCodeProfileItem&& o) noexcept;

  // A placeholder of a kind with its fixed text.
  static CCodeProfileItem MakePlaceholder(CODE_PROFILE_ITEM_TYPE Type);

  // Not CPI_NONE; "[NoFunction]" and "[NoLine]" items only with a real first child.
  bool IsReal() const;
  bool HasRealChildren() const;
  // Built lazily: one placeholder child stands for the children until populated.
  bool IsLazyPlaceholderParent() const;

  U32 GetKey() const;
  // Addr, or the first range's start when Addr is all ones or Addr and Size are both 0; all
  // ones without ranges.
  U64 GetAddr() const;
  // The location of the item address when SrcLoc names a line; else all zero.
  CSrcLoc GetSrcLoc() const;
  // The display text, cached for functions (with the name preferences it was made for), files,
  // lines and instructions.
  QString GetText() const;
  // The name an exact filter compares with.
  QString GetFilterName() const;
  // An instruction's filter name (its address in upper-case hex) as Latin-1 characters into
  // acOut; returns their number.
  int GetInstFilterName(char (&acOut)[48]) const;
  // Empties the cached texts of the item and its real descendants.
  void ClearTexts();
  // Sets Row and Parent of every descendant.
  void UpdateChildLinks();
  // The recursive sort of a sorted build; sets Row and Parent of every descendant.
  void SortChildren();
  // End of [Addr, Addr + Size), all ones on overflow.
  U64 End() const { return (Addr + Size < Addr) ? ~0ull : Addr + Size; }
  // Runs of blanks reduced: every run of 5, 4, 3 and then 2 blanks becomes one.
  static QString CollapseBlanks(QString Text);
  // The key of the instruction item at a of size s.
  static U32 InstKey(U64 a, U64 s);

  CODE_PROFILE_STATS Stats[2];            // without, with the filters
  CCodeProfileRanges DataRanges;          // function items: data inside the function's range
  CCodeProfileRanges Ranges;              // the item's code when not one contiguous range
  U64 Addr = 0;                           // start of the contiguous range; 0 none
  U64 Size = 0;                           // size of that range; 0 none
  CSrcLoc SrcLoc;                         // location (see the builders)
  ELF_SYM_HANDLE hSym = 0;                // function handle; CP_UNACCOUNTED_HSYM; 0
  I32 FileNo = 0;                         // file items: file number; -1 placeholders; 0
  mutable U32 Key = 0;                    // cached item key; 0 not computed
  I32 Row = 0;                            // index in the parent's children
  CODE_PROFILE_ITEM_TYPE Type = CPI_NONE; // kind (beside the other 4-byte members: no padding)
  mutable QString Text;                   // cached display text; fixed placeholder texts
  std::vector<CCodeProfileItem> Children; // children in display order
  CCodeProfileItem* Parent = nullptr;     // null for the root
  bool FullPath = false;                  // file items: show the full path
  mutable I8 TextPrefs = -1;              // function items: name preferences of Text; -1 none
  U8 ExclBits = 0; // the filter kinds excluding the item, as the last statistics update found

private:
  void _RelinkChildren();
  QString _GetFuncText() const;
  QString _GetFileText() const;
  QString _GetLineText() const;
  QString _GetInstText() const;
};
