// CSnapshotItem: a target item of a debug snapshot (a memory region, the memory range of a
// memory-mapped register, or a CPU register), and the two lists that hold the items of the
// current save or load with their data.
//
// Entry k of the data list belongs to entry k of the item list; every code that adds an item
// appends its data entry at the same time. A save builds the list from the snapshot's selection
// (the project's OnSnapshotSave hook may add more); a load keeps there the items marked
// SNAPSHOT_ITEM_KEEP with their data, for the project script to read back. Register items go
// through the first register window; without one they cannot be read (-1) or written (-3).
// GUI thread only.
#pragma once

#include <QByteArray>
#include <QList>

#include "core/qutil.h"
#include "core/snapshot.h"

class CWarningsDialog;

class CSnapshotItem : public SNAPSHOT_ITEM {
public:
  enum : U32 { READ_PIECE_SIZE = 32000 }; // largest memory read of one piece

  CSnapshotItem(U64 ItemFlags = 0, U64 ItemAddr = 0, U64 ItemSize = 0);
  explicit CSnapshotItem(const SNAPSHOT_ITEM& Item);

  bool IsMemory() const { return (Flags & (SNAPSHOT_ITEM_MEMORY | SNAPSHOT_ITEM_REG_RANGE)) != 0; }
  bool IsRegister() const { return (Flags & SNAPSHOT_ITEM_CPU_REG) != 0; }
  bool IsKept() const { return (Flags & SNAPSHOT_ITEM_KEEP) != 0; }

  // Appends a copy to the item list; the caller appends the matching data entry.
  void AddToList() const;
  // The bytes kept for the item: a register by its index, a memory item within a kept memory
  // item that covers it; never one kind for the other.
  bool GetData(QByteArray* pOut) const;

  // 0 or -1; the progress function (may be null) gets the bytes done.
  I32 ReadMemory(U8* pData, U8* pStatus, SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) const;
  I32 ReadRegister(U8* pData, SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) const;
  // 0, or -3 when the target cannot take the write now.
  I32 WriteMemory(const U8* pData, SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) const;
  I32 WriteRegister(const U8* pData, SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) const;

  // A memory region that starts in one of the device's flash areas.
  bool IsInFlash() const;
  // 1 not in flash, 0 matches the program file, -1 differs (a warning per differing segment,
  // logged and added to the warnings dialog).
  I32 VerifyFlashData(const U8* pData) const;

  // The lists.
  static QList<CSnapshotItem>& GetItemList();
  static QList<QByteArray>& GetDataList();
  static void ClearLists();
  // Appends the item and its data entry.
  static void Append(const CSnapshotItem& Item, const QByteArray& Data);
  // Where the flash check puts its warnings (null: nowhere).
  static void SetWarningsDialog(CWarningsDialog* pDialog);

  // The host table's item entries.
  static U32 GetItems(U32 n, SNAPSHOT_ITEM* paItems);
  static I32 ReadItem(const SNAPSHOT_ITEM* pItem, U8* pData, U8* pStatus,
                      SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress);
  // 0 when the device can hold a memory item read from a snapshot: its range lies within the
  // device's RAM and flash areas (any range while none are known); -1 otherwise. Other items
  // are taken as they are.
  static I32 CheckItem(const SNAPSHOT_ITEM* pItem);
  static I32 WriteItem(const SNAPSHOT_ITEM* pItem, const U8* pData,
                       SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress);
};
static_assert(sizeof(CSnapshotItem) == 24, "the item is the file's record");

// Items of the selection, each with an empty data entry: the selected CPU registers, the memory
// ranges of the selected memory-mapped registers (register selection), and the memory regions
// merged without gap.
void AddSnapshotCpuRegisterItems();
void AddSnapshotRegisterRangeItems();
void AddSnapshotMemoryRegionItems(const QAddrRanges& Regions);
