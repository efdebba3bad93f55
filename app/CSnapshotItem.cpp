/*
 * Moves the memory and register contents of a debug snapshot to and from the target, or keeps them
 * in lists for the project script. The static ReadItem, WriteItem and CheckItem take a plain
 * SNAPSHOT_ITEM, wrap it and choose the path by its flags. The AddSnapshot functions fill the item
 * list with entries that have no data yet, and GetItems hands that list out. Kept items are
 * written to the lists instead of the device and are read back from there when their bytes are
 * found. Writes to the device are refused while a connected target runs.
 */
#include "app/CSnapshotItem.h"

#include <algorithm>
#include <cstring>

#include "core/codeimg.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/devbp.h"
#include "device/devjob.h"
#include "gui/widgets/CWarningsDialog.h"
#include "gui/windows/registers/CRegisterSelectionDialog.h"
#include "gui/windows/registers/CRegisterWindow.h"

namespace {

const U32 READ_FLAGS = 0x10; // every piece of a snapshot read
const U64 MAX_U64 = ~0ull;

// Two parallel lists: _Data[k] holds the bytes of _Items[k]. Append extends both, whereas
// AddToList extends just the first, so code that pairs them checks the sizes.
QList<CSnapshotItem> _Items;
QList<QByteArray> _Data;
// May be null; VerifyFlashData then reports to the log alone.
CWarningsDialog* _pWarnings = nullptr;

CDevice* _Device() {
  return CDevice::GetInstance();
}

// False for a halted target and also for an offline session, so both pass the write checks.
bool _IsConnectedAndRunning() {
  CDevice* p = _Device();
  return p->IsConnected() && !p->IsHalted();
}

I8 _AccessWidth() {
  return (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH);
}

void _Progress(SNAPSHOT_REPORT_PROGRESS_FUNC* pf, U64 NumBytes) {
  if (pf) pf(NumBytes);
}

// The last address of a range, at most 2^64 - 1.
U64 _Last(U64 Start, U64 Size) {
  // Comparing before adding avoids wrap-around: Start = 2^64 - 16 with Size = 32 gives 2^64 - 1.
  // Size must not be 0, as the last address would then lie before Start.
  return Size > MAX_U64 - Start ? MAX_U64 : Start + Size - 1;
}

// Keeps an item for the project script instead of writing it. A memory item arrives in
// pieces at rising addresses: a piece that continues the last kept item joins it.
I32 _Keep(const CSnapshotItem& Item, const U8* pData) {
  // Equal list lengths ensure that the last item has its own data entry. A piece joins if the
  // flags match, it starts right at the end and the stored bytes are complete: 0x1000 with size
  // 0x400 followed by a piece at 0x1400 becomes one item.
  if (Item.IsMemory() && !_Items.isEmpty() && _Data.size() == _Items.size()) {
    CSnapshotItem& Last = _Items.last();
    if (Last.Flags == Item.Flags && Last.Size <= MAX_U64 - Last.Addr &&
        Last.Addr + Last.Size == Item.Addr && (U64)_Data.last().size() == Last.Size) {
      _Data.last().append((const char*)pData, (qsizetype)Item.Size);
      Last.Size += Item.Size;
      return 0;
    }
  }
  CSnapshotItem::Append(Item, QByteArray((const char*)pData, (int)Item.Size));
  return 0;
}

// Whether every byte of the range lies within one of the areas.
bool _Covered(U64 Addr, U64 Size, std::vector<DEVCONFIG_RANGE> aArea) {
  // Sorting by start lets one pass move Next upwards. For 0x80 with size 0x100 and areas 0x0-0xFF
  // and 0x100-0x1FF, the first area moves Next to 0x100 and the second reaches the last byte,
  // 0x17F. At a gap, all later areas start above Next too, so the result is false.
  std::sort(aArea.begin(), aArea.end(),
            [](const DEVCONFIG_RANGE& a, const DEVCONFIG_RANGE& b) { return a.Start < b.Start; });
  const U64 Last = _Last(Addr, Size);
  U64 Next = Addr; // the first byte not yet covered
  for (const DEVCONFIG_RANGE& r : aArea) {
    if (r.Size == 0 || r.Start > Next) continue;
    const U64 End = _Last(r.Start, r.Size);
    if (End < Next) continue;
    if (End >= Last) return true;
    // Cannot overflow, because End is below Last here.
    Next = End + 1;
  }
  return false;
}

} // namespace

CSnapshotItem::CSnapshotItem(U64 ItemFlags, U64 ItemAddr, U64 ItemSize)
    : SNAPSHOT_ITEM{ItemFlags, ItemAddr, ItemSize} {}

CSnapshotItem::CSnapshotItem(const SNAPSHOT_ITEM& Item) : SNAPSHOT_ITEM(Item) {}

QList<CSnapshotItem>& CSnapshotItem::GetItemList() {
  return _Items;
}

QList<QByteArray>& CSnapshotItem::GetDataList() {
  return _Data;
}

void CSnapshotItem::ClearLists() {
  _Items.clear();
  _Data.clear();
}

void CSnapshotItem::Append(const CSnapshotItem& Item, const QByteArray& Data) {
  Item.AddToList();
  _Data.append(Data);
}

void CSnapshotItem::SetWarningsDialog(CWarningsDialog* pDialog) {
  _pWarnings = pDialog;
}

void CSnapshotItem::AddToList() const {
  _Items.append(*this);
}

// Finds a register by its exact index, but memory also as part of a larger kept item. The first
// entry that has enough bytes wins.
bool CSnapshotItem::GetData(QByteArray* pOut) const {
  for (int k = 0; k < _Items.size(); k++) {
    const CSnapshotItem& o = _Items[k];
    U64 Offset;
    if (IsRegister() && o.IsRegister()) {
      if (o.Addr != Addr) continue;
      Offset = 0;
    } else if (IsMemory() && o.IsMemory()) {
      // Written with differences so that no sum can wrap. In a kept item at 0x1000 with size
      // 0x100, a request at 0x1080 fits with size 0x80 (0x80 <= 0x80) but not with 0x81 (0x80 >
      // 0x7F).
      if (Addr < o.Addr || Size > o.Size || Addr - o.Addr > o.Size - Size) continue;
      Offset = Addr - o.Addr;
    } else {
      continue;
    }
    // Passes over entries listed without data, such as those from the AddSnapshot functions.
    if (k >= _Data.size() || (U64)_Data[k].size() < Offset + Size) continue;
    if (pOut) *pOut = _Data[k].mid((int)Offset, (int)Size);
    return true;
  }
  return false;
}

// Reads in pieces so that progress can be reported in between. A failure ends the whole item with
// -1, though pData already holds the earlier pieces.
I32 CSnapshotItem::ReadMemory(U8* pData, U8* pStatus,
                              SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) const {
  U32 Flags = READ_FLAGS;
  if (_Device()->GetBMACapability() != 1) Flags |= MAF_HALT_AROUND;
  for (U64 Done = 0; Done < Size;) {
    const U32 n = (U32)std::min<U64>(READ_PIECE_SIZE, Size - Done);
    const I32 r = CDeviceDataManager::GetInstance()->ReadMem(
        Addr + Done, nullptr, n, 0, _AccessWidth(), Flags, pData + Done, pStatus + Done);
    // The signed comparison catches a negative error code as well as a short read.
    if (r < (I32)n) return -1;
    Done += n;
    _Progress(pfProgress, n);
  }
  return 0;
}

I32 CSnapshotItem::ReadRegister(U8* pData, SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) const {
  CDevice* pDevice = _Device();
  I32 r = -1;
  // Registers are read only from a connected, halted target; otherwise the result stays -1.
  if (pDevice->IsConnected() && pDevice->IsHalted()) {
    CRegisterWindow* pWin = CRegisterWindow::GetInstance(0);
    U64 Value = 0;
    if ((I64)Addr == -1 || Addr > 0xFFFFFFFFu) {
      LOG_Warning(QStringLiteral("Attempting to read from invalid Yelkin register index"));
    } else if (pWin != nullptr && pWin->ReadRegisterValue((U32)Addr, &Value)) {
      U8 ab[8];
      // Stores the lowest byte first whatever the host's byte order: 0x11223344 with Size 4 gives
      // 44 33 22 11. WriteRegister rebuilds the value in the same order.
      for (int i = 0; i < 8; i++)
        ab[i] = (U8)(Value >> (8 * i));
      memcpy(pData, ab, (size_t)std::min<U64>(8, Size));
      r = 0;
    }
  }
  // Reported on failure too, so an unreadable register still counts towards the progress.
  _Progress(pfProgress, Size);
  return r;
}

I32 CSnapshotItem::WriteMemory(const U8* pData, SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) const {
  // Comes before the device checks, since keeping an item needs no halted target.
  if (IsKept()) return _Keep(*this, pData);
  CDevice* pDevice = _Device();
  if (_IsConnectedAndRunning()) return -3;
  // register ranges are restored only into the memory cache of an offline session
  if ((Flags & SNAPSHOT_ITEM_REG_RANGE) && pDevice->IsConnected()) return -3;
  // The result is not used: a mismatch with the program file warns the user but does not stop the
  // write.
  VerifyFlashData(pData);
  CDeviceDataManager::GetInstance()->WriteMemAsync(
      Addr, (U32)Size, pData, 0, _AccessWidth(), pDevice->GetDeferredMemAccFlagsAt(Addr), nullptr);
  // The write is queued, so this waits for the job before progress is reported.
  pDevice->WaitForJobCompletionOrTO(JT_WRITE_MEM, true, -1);
  _Progress(pfProgress, Size);
  return 0;
}

I32 CSnapshotItem::WriteRegister(const U8* pData, SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) const {
  if (IsKept()) return _Keep(*this, pData);
  if (_IsConnectedAndRunning()) return -3;
  CRegisterWindow* pWin = CRegisterWindow::GetInstance(0);
  if (pWin == nullptr || Addr > 0xFFFFFFFFu) return -3;
  U64 Value = 0;
  // A Size below 8 leaves the upper bytes of the value zero; bytes beyond the eighth are ignored.
  for (U64 i = 0; i < std::min<U64>(8, Size); i++)
    Value |= (U64)pData[i] << (8 * i);
  pWin->WriteRegisterValue((U32)Addr, Value);
  _Device()->WaitForJobCompletionOrTO(JT_WRITE_REGS, true, -1);
  _Progress(pfProgress, Size);
  return 0;
}

bool CSnapshotItem::IsInFlash() const {
  if (!(Flags & SNAPSHOT_ITEM_MEMORY)) return false;
  // Tests the start address only. Subtracting after the first comparison avoids an overflow at the
  // top of the address space.
  for (const DEVCONFIG_RANGE& r : _Device()->GetFlashAreas())
    if (Addr >= r.Start && Addr - r.Start < r.Size) return true;
  return false;
}

// Returns 1 if the item does not start in flash, 0 if no overlapping program data differs, and -1
// if some does.
I32 CSnapshotItem::VerifyFlashData(const U8* pData) const {
  if (!IsInFlash()) return 1;
  if (Size == 0) return 0;
  const CODEIMG_IMAGE* pImage = CODEIMG_GetImage();
  const U64 Last = _Last(Addr, Size);
  bool Differs = false;
  for (U32 i = 0; i < pImage->NumSegments; i++) {
    const CODEIMG_SEGMENT& Seg = pImage->paSegments[i];
    if (Seg.FileSize == 0 || Seg.pData == nullptr) continue;
    // Limited to the bytes the segment really has in memory, so memcmp cannot read past its data.
    const U64 SegLast = _Last(Seg.LoadAddr, std::min(Seg.FileSize, Seg.DataLen));
    // The overlap of two inclusive ranges: an item at 0x1000 with size 0x100 and a segment at
    // 0x1080 with size 0x200 give 0x1080 to 0x10FF, so n is 0x80.
    const U64 First = std::max(Addr, Seg.LoadAddr);
    const U64 End = std::min(Last, SegLast);
    if (First > End) continue;
    const U64 n = End - First + 1;
    if (memcmp(pData + (First - Addr), Seg.pData + (First - Seg.LoadAddr), (size_t)n) == 0)
      continue;
    // The loop goes on, giving one warning per differing segment. The address reported is the
    // start of the overlap, not the first differing byte.
    Differs = true;
    // In the console at once, and among the warnings the load shows when it ends.
    const QString Warning = QStringLiteral("FLASH memory data @ ") +
                            StrConv::HexToStr(First, 0, true, false, false) + QStringLiteral(", ") +
                            StrConv::HexToStr(n, 0, true, false, false) +
                            QStringLiteral(" bytes,  does not match program file");
    LOG_Warning(Warning);
    if (_pWarnings != nullptr) _pWarnings->AddWarning(Warning);
  }
  return Differs ? -1 : 0;
}

U32 CSnapshotItem::GetItems(U32 n, SNAPSHOT_ITEM* paItems) {
  // Lets a caller ask for the count first and then call again with an array of that size.
  if (n == 0 || paItems == nullptr) return (U32)_Items.size();
  const U32 k = std::min<U32>(n, (U32)_Items.size());
  for (U32 i = 0; i < k; i++)
    paItems[i] = _Items[(int)i];
  return k;
}

I32 CSnapshotItem::ReadItem(const SNAPSHOT_ITEM* pItem, U8* pData, U8* pStatus,
                            SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) {
  const CSnapshotItem Item(*pItem);
  QByteArray Kept;
  // A kept item whose bytes are not in the lists falls through to a device read.
  if (Item.IsKept() && Item.GetData(&Kept)) {
    memcpy(pData, Kept.constData(), (size_t)std::min<U64>((U64)Kept.size(), Item.Size));
    return 0;
  }
  if (Item.IsMemory()) return Item.ReadMemory(pData, pStatus, pfProgress);
  if (Item.IsRegister()) return Item.ReadRegister(pData, pfProgress);
  return -1;
}

I32 CSnapshotItem::CheckItem(const SNAPSHOT_ITEM* pItem) {
  const CSnapshotItem Item(*pItem);
  // Register items and register ranges pass unchecked, as only plain memory is compared with the
  // device's areas.
  if (!(Item.Flags & SNAPSHOT_ITEM_MEMORY) || Item.Size == 0) return 0;
  std::vector<DEVCONFIG_RANGE> aArea = _Device()->GetRamAreas();
  const std::vector<DEVCONFIG_RANGE>& aFlash = _Device()->GetFlashAreas();
  // RAM and flash are checked together, so a range running from one into an adjoining other is
  // accepted.
  aArea.insert(aArea.end(), aFlash.begin(), aFlash.end());
  // With no areas known there is nothing to check against, and the item is accepted.
  if (aArea.empty()) return 0;
  return _Covered(Item.Addr, Item.Size, aArea) ? 0 : -1;
}

I32 CSnapshotItem::WriteItem(const SNAPSHOT_ITEM* pItem, const U8* pData,
                             SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) {
  const CSnapshotItem Item(*pItem);
  if (Item.IsMemory()) return Item.WriteMemory(pData, pfProgress);
  if (Item.IsRegister()) return Item.WriteRegister(pData, pfProgress);
  return -1;
}

void AddSnapshotCpuRegisterItems() {
  // Eight bytes match the 64-bit value that ReadRegister produces. The empty array keeps both
  // lists the same length.
  for (int Id : CRegisterSelectionDialog::GetSelectedRegisterIds())
    CSnapshotItem::Append(CSnapshotItem(SNAPSHOT_ITEM_CPU_REG, (U64)(U32)Id, 8), QByteArray());
}

void AddSnapshotRegisterRangeItems() {
  for (const CAddrRange& r : CRegisterSelectionDialog::GetSelectedMemRanges())
    CSnapshotItem::Append(CSnapshotItem(SNAPSHOT_ITEM_REG_RANGE, r.Start, r.Size), QByteArray());
}

void AddSnapshotMemoryRegionItems(const QAddrRanges& Regions) {
  // Merging works on a copy, so the caller's regions stay as they are.
  QAddrRanges Merged = Regions;
  Util::MergeRanges(Merged, 0);
  for (const CAddrRange& r : Merged)
    CSnapshotItem::Append(CSnapshotItem(SNAPSHOT_ITEM_MEMORY, r.Start, r.Size), QByteArray());
}
