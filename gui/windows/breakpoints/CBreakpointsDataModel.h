// CBreakpointsDataModel: the breakpoint window's store of the target's breakpoints and the table
// model over it. The address map mirrors the device's breakpoint list (hidden breakpoints left
// out); the source map holds one record per source-location breakpoint, whose state is
// recombined from the address breakpoints of its line at every refresh; the data-breakpoint
// and tracepoint lists are copies of the device's. Rows: code breakpoints (a source line with
// its addresses as children), then data breakpoints, then tracepoints, kept in the order the
// user first saw them. A check box click runs the matching Break or Trace command; the rows
// change only at the next refresh. GUI thread only.
#pragma once

#include <QIcon>
#include <QList>
#include <QMap>
#include <QStringList>
#include <memory>
#include <vector>

#include "device/devbp.h"
#include "gui/framework/CTableModel.h"
#include "gui/windows/breakpoints/CBreakpoint.h"

class CDevice;

// What a row shows.
enum BP_ITEM_KIND : int {
  BP_ITEM_SRC_BP = 1,   // source-location breakpoint
  BP_ITEM_ADDR_BP = 2,  // address breakpoint
  BP_ITEM_WP = 3,       // data breakpoint
  BP_ITEM_TP_START = 4, // trace start point
  BP_ITEM_TP_STOP = 5,  // trace stop point
};

// One row. Rows are matched across refreshes by the identity of the record they show, never by
// a folded key: two records always make two rows.
struct BP_ITEM {
  U32 Id = 0;                // item id, unique in the model, kept while the record lives
  int Kind = 0;              // BP_ITEM_KIND
  U32 State = 0;             // BP_STATES of the record
  QIcon Icon;                // row icon
  QString Location;          // location text for display
  QString LongLocation;      // location text in user-file form; export text
  QString TypeText;          // Type column
  QString Extras;            // Extras column
  QList<TEXT_SPAN> Spans;    // coloured runs of Extras (code rows)
  int Row = 0;               // position in the parent's list (top level for top rows)
  BP_ITEM* Parent = nullptr; // null at the top level
  std::vector<std::unique_ptr<BP_ITEM>> Children; // addresses of a source line
  // Identity, by kind: the source line (1), the address (2, 4, 5), the record's six fields (3),
  // the operation (4, 5).
  BPSRC_KEY SrcKey = {0, 0}; // kind 1
  U64 Addr = ~0ULL;          // kinds 2, 4, 5
  CWatchpoint WP = {};       // kind 3
  U8 Op = 0;                 // kinds 4, 5
};

class CBreakpointsDataModel : public CTableModel {
  Q_OBJECT
public:
  enum COLUMN : int { COL_CHECK = 0, COL_TYPE = 1, COL_LOCATION = 2, COL_EXTRAS = 3, NUM_COLUMNS };

  // The code addresses of a source location; installed by the window (the symbol database's
  // addresses of the line), replaceable by tests.
  typedef QList<U64> SRC_ADDRS_FUNC(const CSrcLoc& Loc);
  explicit CBreakpointsDataModel(SRC_ADDRS_FUNC* pfSrcAddrs, QAbstractItemView* pView = nullptr);
  ~CBreakpointsDataModel() override;

  // Rebuilds both maps, the lists and the rows from the device (null: empty device lists).
  void Refresh(CDevice* pDevice);
  // Empties the maps, the lists and the rows.
  void Clear() override;
  // Creates or updates the source-location breakpoint of Loc.
  void SetSrcBP(const CSrcLoc& Loc, I32 State, I32 Type);
  // Removes the source-location breakpoint of Loc's file and line.
  void RemoveSrcBP(const CSrcLoc& Loc);
  void RemoveAllSrcBPs();
  // Stores an edited breakpoint over the existing one; a source-location breakpoint passes its
  // settings to its addresses. The device's conditional flag of each address follows. False,
  // with a warning, when the breakpoint (or one of its addresses) is not set.
  bool UpdateBP(const CBreakpoint& BP, CDevice* pDevice);
  // Replaces the stored record of the same source line or address, when there is one; nothing
  // else follows (the condition's last value between hits).
  void KeepBP(const CBreakpoint& BP);

  // The record of the file and line of Loc, else the default record.
  CBreakpoint GetBPBySrcLoc(const CSrcLoc& Loc) const;
  // The record at an address, else the default record.
  CBreakpoint GetBPByAddr(U64 Addr) const;
  // Source-map records by file and line, then address-map records by address.
  QList<CBreakpoint> GetBPs() const;
  // The same without the derived records.
  QList<CBreakpoint> GetNonDerivedBPs() const;
  // The non-derived records in the order of their rows, then those the rows do not show yet.
  QList<CBreakpoint> GetNonDerivedBPsInRowOrder() const;
  // The address-map records of the addresses of a source-location breakpoint.
  QList<CBreakpoint> GetSrcBPChildren(const CBreakpoint& SrcBP) const;
  const QList<CWatchpoint>& GetWPs() const { return m_WPs; }
  const QList<TP>& GetTPs() const { return m_TPs; }

  // The records a row shows (a proxy's index is mapped first); defaults for other rows.
  CBreakpoint GetBPOfIndex(const QModelIndex& Index) const;
  CWatchpoint GetWPOfIndex(const QModelIndex& Index) const;
  TP GetTPOfIndex(const QModelIndex& Index) const;
  // The data breakpoints a command's argument list names, in list order.
  QList<CWatchpoint> FindWPs(const QStringList& Args) const;
  QList<CWatchpoint> GetWPsByAddr(U64 Addr) const;
  QList<CWatchpoint> GetWPsByText(const QString& Text) const { return FindWPs({Text}); }
  // The first tracepoint placed on Loc's file and line, else the empty record.
  TP GetTPBySrcLoc(const CSrcLoc& Loc) const;
  // A text that reads as a hexadecimal number names an address; any other a source line
  // (parsed by Parse). The default record when nothing matches.
  typedef CSrcLoc SRC_PARSE_FUNC(const QString& Text);
  CBreakpoint GetBPByLocationText(const QString& Text, SRC_PARSE_FUNC* pfParse) const;
  TP GetTPByLocationText(const QString& Text, SRC_PARSE_FUNC* pfParse) const;
  // No top-level row has children.
  bool IsFlat() const;

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
  typedef std::vector<std::unique_ptr<BP_ITEM>> ITEMS;
  void _LoadAddrBPs(CDevice* pDevice);
  void _CacheInstTexts(CDevice* pDevice);
  void _UpdateSrcBPs();
  CBreakpoint _CombineSrcBP(const CBreakpoint& SrcBP);
  void _LoadWPs(CDevice* pDevice);
  void _LoadTPs(CDevice* pDevice);
  void _BuildItems();
  std::unique_ptr<BP_ITEM> _MakeBPItem(const CBreakpoint& BP) const;
  std::unique_ptr<BP_ITEM> _MakeWPItem(const CWatchpoint& WP) const;
  std::unique_ptr<BP_ITEM> _MakeTPItem(const TP& Tp) const;
  void _MergeItems(ITEMS& New);
  void _NumberItems();
  void _UpdateTextSpans();
  void _AssignIds(BP_ITEM* pNew, const BP_ITEM* pOld);
  bool _RunCheckCommand(const BP_ITEM* pItem, bool Checked);
  const BP_ITEM* _Item(const QModelIndex& Index) const;
  bool _StoreAddrBP(const CBreakpoint& BP, CDevice* pDevice);
  void _KeepSrcType(const BPSRC_KEY& Key, I32 Type);

  SRC_ADDRS_FUNC* m_pfSrcAddrs;          // code addresses of a line
  QMap<BPSRC_KEY, CBreakpoint> m_SrcMap; // by file number and line
  QMap<BPSRC_KEY, I32> m_SrcTypes;       // the permitted type each line was given
  QMap<U64, CBreakpoint> m_AddrMap;      // by address
  QList<CWatchpoint> m_WPs;              // the device's data breakpoints, in list order
  QList<TP> m_TPs;                       // the device's tracepoints, in list order
  ITEMS m_Items;                         // the top-level rows
  U32 m_NextId = 1;                      // item id of the next new row
};
