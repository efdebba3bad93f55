// Register values: where each kind of register is read from, how a register of several probe
// registers is composed and split, the selected call frame's values, write constraints and
// the fill rules of edited values; and the refresh of the rows (update states, requests,
// completions).

#include <QAbstractItemView>
#include <QTreeView>

#include "core/coreif.h"
#include "core/coreplugin.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/regcache.h"
#include "core/strconv.h"
#include "device/CCallStack.h" // CCallFrame
#include "gui/framework/viewdata.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/CDeviceQueue.h"
#include "device/devbp.h"
#include "device/coremod.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "gui/windows/registers/CRegistersDataModel_priv.h"

// Register values come from three places here: the memory cache for registers below a peripheral,
// the system register cache for named ones, and the probe register cache for those made of one or
// more indices. Read methods either look only into these caches or first go to the device; another
// selected call frame or task takes its values from a frame register set instead. A refresh marks
// rows with update state 2, issues a request, and the completion handlers find the matching rows
// again and set state 1. Those handlers hand over no values: rows read the caches again when
// repainted. Edited values pass the constraint checks before they are composed and written.
CDevice* _RegConnectedDevice() {
  CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice != nullptr && pDevice->IsConnected() ? pDevice : nullptr;
}

// The parent's kind decides, not the address. Null is accepted, so a field's parent can be passed
// without a check.
bool _RegIsMemMapped(const REG_ITEM* pItem) {
  return pItem != nullptr && pItem->Kind == REG_ITEM_REGISTER && pItem->pParent != nullptr &&
         pItem->pParent->Kind == REG_ITEM_PERIPHERAL;
}

namespace {

CDevice* _ConnectedDevice() {
  return _RegConnectedDevice();
}

bool _IsMemMapped(const REG_ITEM* pItem) {
  return _RegIsMemMapped(pItem);
}

// Unlike the memory-mapped test, this one needs a non-null item.
bool _IsInGroup(const REG_ITEM* pItem) {
  return pItem->pParent != nullptr &&
         (pItem->pParent->Kind == REG_ITEM_CPU_GROUP || pItem->pParent->Kind == REG_ITEM_REG_GROUP);
}

// Bytes of a memory-mapped register's value; 0 for a width no item read can hold.
U32 _MemSize(const REG_ITEM* pReg) {
  // Size counts bits: 32 gives 4 bytes, while 24 gives 3 and so ends as 0, which the callers treat
  // as a register they cannot read.
  const U64 n = pReg->Size / 8;
  return (n == 1 || n == 2 || n == 4 || n == 8) ? (U32)n : 0;
}

// The cap keeps loops over the parts inside the local arrays, which have REG_MAX_INDICES entries.
U32 _NumIndices(const REG_ITEM* pReg) {
  return qMin<U32>(pReg->NumIndices, REG_MAX_INDICES);
}

// Width of one part of a probe register and the mask of a part.
U32 _PartWidth(const REG_ITEM* pReg) {
  const U32 n = _NumIndices(pReg);
  // A 64-bit register on two indices has parts of 32 bits. The test for n == 0 also prevents a
  // division by zero.
  return n == 0 ? 0 : (U32)qMin<U64>(pReg->Size / n, 64);
}

U64 _WidthMask(U32 Width) {
  // Shifting a 64-bit value by 64 is undefined in C++, so full width is handled apart; a width of
  // 8 gives 0xFF.
  return Width >= 64 ? ~0ULL : (1ULL << Width) - 1;
}

// The value of parts placed k × width upwards; parts at 64 bits or more are dropped.
U64 _Compose(const REG_ITEM* pReg, const U64* paPart) {
  const U32 n = _NumIndices(pReg), Width = _PartWidth(pReg);
  // A single part is passed on whole, without masking it to the register's size.
  if (n == 1) return paPart[0];
  U64 Value = 0;
  for (U32 k = 0; k < n; k++) {
    const U32 Shift = k * Width;
    // The shift only grows, so the remaining parts would lie outside as well. With width 0 there
    // is nothing to place.
    if (Width == 0 || Shift >= 64) break;
    // With two 32-bit parts, 0x11111111 and 0x22222222 become 0x2222222211111111: the first index
    // holds the lowest bits.
    Value |= (paPart[k] & _WidthMask(Width)) << Shift;
  }
  return Value;
}

// The reverse of _Compose: 0x2222222211111111 on two indices gives 0x11111111 for part 0 and
// 0x22222222 for part 1. Parts that start at bit 64 or above become 0.
void _Split(const REG_ITEM* pReg, U64 Value, U64* paPart) {
  const U32 n = _NumIndices(pReg), Width = _PartWidth(pReg);
  for (U32 k = 0; k < n; k++) {
    const U32 Shift = k * Width;
    paPart[k] = (n == 1) ? Value : (Shift >= 64 ? 0 : (Value >> Shift) & _WidthMask(Width));
  }
}

// Register cache state of each part; 3 for an index the cache cannot hold.
I32 _GetPart(const REG_ITEM* pReg, U32 k, U64* pValue) {
  *pValue = 0;
  // This test must come before the cast, which would turn -1 into the index 0xFFFFFFFF.
  if (pReg->aIndex[k] < 0) return MEMCACHE_NOT_CACHED;
  return REGCACHE_GetReg((U32)pReg->aIndex[k], pValue);
}

// Whether every part is in one of the states (valid always, pending when allowed); the parts.
bool _GetParts(const REG_ITEM* pReg, U64* paPart, bool PendingToo) {
  bool Ok = true;
  // The loop goes on after a bad part, so paPart is filled for each index even when the result is
  // false.
  for (U32 k = 0; k < _NumIndices(pReg); k++) {
    const I32 State = _GetPart(pReg, k, &paPart[k]);
    if (State != MEMCACHE_VALID && !(PendingToo && State == MEMCACHE_READ_PENDING)) Ok = false;
  }
  return Ok;
}

// The memory cache's bytes of the default zone at the register; the merged state.
I32 _ReadMemCache(const REG_ITEM* pReg, U64* pValue) {
  *pValue = 0;
  bool Known = false;
  const U64 Addr = CRegistersDataModel::GetItemAddress(pReg, &Known);
  const U32 Size = _MemSize(pReg);
  // An unknown address and an unsupported width both look like a value that was never cached, so
  // callers need no extra case.
  if (!Known || Size == 0) return MEMCACHE_NOT_CACHED;
  const char* sZone = CDeviceDataManager::ResolveMemZone(nullptr);
  const I32 State = MEMCACHE_API.ReadData(sZone, Addr, Size, pValue);
  if (State == MEMCACHE_VALID || State != MEMCACHE_READ_PENDING) return State;
  // Pending bytes still hold the last value known.
  U8 abData[8] = {}, abState[8] = {};
  // The state of each byte is not needed any more, as the merged state is already known to be
  // pending.
  MEMCACHE_API.Read(sZone, Addr, Size, abData, abState);
  U64 Value = 0;
  // The byte at the lowest address becomes the lowest bits: 78 56 34 12 gives 0x12345678.
  for (U32 i = 0; i < Size; i++)
    Value |= (U64)abData[i] << (8 * i);
  *pValue = Value;
  return State;
}

// Access flags of a refresh read: from the target, halting around it without background
// memory access.
U32 _RequestFlags() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  // Only the exact capability value 1 counts as background access; any other value, or no device
  // at all, adds the halt flag.
  const bool Bma = pDevice != nullptr && pDevice->GetBMACapability() == 1;
  return MAF_FROM_TARGET | MAF_DOWNLOAD | (Bma ? 0u : (U32)MAF_HALT_AROUND);
}

// SetUpdateState uses this filter while it descends, so group and peripheral rows nested below a
// marked row keep their own state.
bool _IsFieldOrRegisterRow(const REG_ITEM* pItem) {
  if (pItem->Kind == REG_ITEM_FIELD) return true;
  if (pItem->Kind != REG_ITEM_REGISTER || pItem->pParent == nullptr) return false;
  const U32 Up = pItem->pParent->Kind;
  return Up == REG_ITEM_PERIPHERAL || Up == REG_ITEM_CPU_GROUP || Up == REG_ITEM_REG_GROUP;
}

} // namespace

//
// Reading
//

bool CRegistersDataModel::_IsCurrentContext() {
  CViewData* pStack = CViewData::GetInstance();
  // Frame indices of 0 and below both count as the innermost frame, and the selected task must be
  // 0 as well. GetFrameValue relies on this to choose between the caches and a frame's register
  // set.
  return pStack->GetSelectedFrameIndex() <= 0 && CViewData::GetInstance()->GetSelectedTask() == 0;
}

// Looks into the caches without touching the target. Memory-mapped and system registers must be
// valid, whereas a probe register may still have a read pending. *pValue can be changed even when
// 0 is returned, so callers must test the result.
U8 CRegistersDataModel::_ReadCachedValue(const REG_ITEM* pItem, U64* pValue) {
  *pValue = 0;
  if (pItem == nullptr || pItem->Kind != REG_ITEM_REGISTER) return 0;
  if (_IsMemMapped(pItem)) return _ReadMemCache(pItem, pValue) == MEMCACHE_VALID;
  if (IsSysRegister(pItem)) {
    const QByteArray Name = pItem->SysRegName().toLatin1();
    return REGCACHE_GetSysReg(Name.constData(), pValue) == MEMCACHE_VALID;
  }
  if (_NumIndices(pItem) == 0) return 0;
  U64 aPart[REG_MAX_INDICES] = {};
  const bool Ok = _GetParts(pItem, aPart, true);
  *pValue = _Compose(pItem, aPart);
  return Ok;
}

// May access the target and wait for it, unlike _ReadCachedValue. It returns 1 only for a complete
// value.
U8 CRegistersDataModel::ReadRegisterValue(const REG_ITEM* pItem, U64* pValue) {
  *pValue = 0;
  if (pItem == nullptr || pItem->Kind != REG_ITEM_REGISTER) return 0;
  // This comes before the read action test on purpose: without a connection no target read can
  // happen, so even a register with a read side effect may show its cached value.
  if (_ConnectedDevice() == nullptr) return _ReadCachedValue(pItem, pValue);
  if (pItem->ReadAction != REG_READ_NONE) return 0;
  CDeviceDataManager* pMgr = CDeviceDataManager::GetInstance();
  if (_IsMemMapped(pItem)) {
    bool Known = false;
    const U64 Addr = GetItemAddress(pItem, &Known);
    const U32 Size = _MemSize(pItem);
    if (!Known || Size == 0) return 0;
    const U32 Flags = CDevice::GetIfCreated()->GetDefaultMemAccFlags();
    // Only a read of the full width counts; with a 4-byte register, a result of 2 is a failure.
    return pMgr->ReadMemItem(Addr, Size, Flags, pValue) == (I32)Size;
  }
  if (IsSysRegister(pItem)) {
    const QByteArray Name = pItem->SysRegName().toLatin1();
    if (!pMgr->IsSysRegSupported(Name.constData())) return 0;
    return pMgr->ReadSysReg(Name.constData(), pValue) == 0;
  }
  const U32 n = _NumIndices(pItem);
  if (n == 0) return 0;
  U64 aPart[REG_MAX_INDICES] = {};
  // Pending parts are not good enough in this first look, so they lead to a read from the device.
  // If all parts are valid, the device is left alone.
  if (!_GetParts(pItem, aPart, false)) {
    U32 aIdx[REG_MAX_INDICES] = {};
    // A negative index becomes 0xFFFFFFFF to keep the list positions aligned with the parts. Such
    // a register still fails below, because _GetPart reports that part as not cached.
    for (U32 k = 0; k < n; k++)
      aIdx[k] = pItem->aIndex[k] < 0 ? 0xFFFFFFFFu : (U32)pItem->aIndex[k];
    U64 aValue[REG_MAX_INDICES] = {};
    U8 aStatus[REG_MAX_INDICES] = {};
    pMgr->ReadRegs(n, aIdx, aValue, aStatus);
  }
  // The result is taken from the register cache, not from aValue, so this depends on ReadRegs
  // having stored what it read.
  if (!_GetParts(pItem, aPart, true)) return 0;
  *pValue = _Compose(pItem, aPart);
  return 1;
}

// Gives the value as seen from the selected frame. In the current context that is the cached
// value; elsewhere it is looked up in the frame's register set through the core register number.
// Callers must test *pOk, because 0 is also a legal value.
U64 CRegistersDataModel::GetFrameValue(const REG_ITEM* pItem, bool* pOk) const {
  U64 Value = 0;
  *pOk = false;
  if (pItem == nullptr) return 0;
  if (_IsCurrentContext()) {
    *pOk = _ReadCachedValue(pItem, &Value) != 0;
    return *pOk ? Value : 0;
  }
  // In another frame or task only probe registers can have a value; memory-mapped and system
  // registers report none.
  if (!IsProbeRegister(pItem) || _NumIndices(pItem) == 0 || pItem->aIndex[0] < 0) return 0;
  const I32 CoreReg = Core::GetCoreRegNum((U32)pItem->aIndex[0]);
  if (CoreReg < 0) return 0;
  // The index can be negative here when another task is selected, and the cast to U32 would then
  // make it huge.
  const I32 Frame = qMax(CViewData::GetInstance()->GetSelectedFrameIndex(), 0);
  const FRAME_REG_SET* pSet = Core::GetFrameRegSet(0, (U32)Frame);
  // A status of 0 marks a usable entry; any other status means that this frame gives no value for
  // the register.
  if (pSet == nullptr || (U32)CoreReg >= pSet->NumRegs || pSet->paValue == nullptr ||
      pSet->paStatus == nullptr || pSet->paStatus[CoreReg] != 0) {
    return 0;
  }
  // ValueWidth counts bytes: 4 keeps the low 32 bits, 0 means no masking, and anything above 8 is
  // treated as 8.
  const U32 Width = qMin<U32>(pSet->ValueWidth, 8);
  *pOk = true;
  return pSet->paValue[CoreReg] & (Width == 0 ? ~0ULL : _WidthMask(Width * 8));
}

// Differs from GetFrameValue in accepting pending values of system and memory-mapped registers,
// and in giving them whatever frame is selected. A probe register in a group still follows the
// frame.
U64 CRegistersDataModel::ReadItemValue(const REG_ITEM* pItem, bool* pOk) const {
  *pOk = false;
  if (pItem == nullptr || pItem->pParent == nullptr || pItem->Kind != REG_ITEM_REGISTER) return 0;
  U64 Value = 0;
  if (_IsInGroup(pItem)) {
    if (IsProbeRegister(pItem)) return GetFrameValue(pItem, pOk);
    if (!IsSysRegister(pItem)) return 0;
    const QByteArray Name = pItem->SysRegName().toLatin1();
    const I32 State = REGCACHE_GetSysReg(Name.constData(), &Value);
    *pOk = State == MEMCACHE_VALID || State == MEMCACHE_READ_PENDING;
    return *pOk ? Value : 0;
  }
  if (!_IsMemMapped(pItem)) return 0;
  const I32 State = _ReadMemCache(pItem, &Value);
  *pOk = State == MEMCACHE_VALID || State == MEMCACHE_READ_PENDING;
  return *pOk ? Value : 0;
}

//
// Writing
//

U8 CRegistersDataModel::WriteRegisterValue(const REG_ITEM* pItem, U64 Value) {
  if (pItem == nullptr || pItem->Kind != REG_ITEM_REGISTER) return 0;
  CDeviceDataManager* pMgr = CDeviceDataManager::GetInstance();
  if (_IsMemMapped(pItem)) {
    bool Known = false;
    const U64 Addr = GetItemAddress(pItem, &Known);
    const U32 Size = (U32)qMin<U64>(pItem->Size / 8, 8);
    if (!Known) return 0;
    CDevice* pDevice = CDevice::GetIfCreated();
    const U32 Flags = pDevice != nullptr ? pDevice->GetDefaultMemAccFlagsAt(Addr) : 0;
    return pMgr->WriteMemItemAsync(Addr, Size, &Value, Flags) == 0;
  }
  if (IsSysRegister(pItem)) {
    const QByteArray Name = pItem->SysRegName().toLatin1();
    if (!pMgr->IsSysRegSupported(Name.constData())) return 0;
    CDevice* pDevice = _ConnectedDevice();
    // Without a connection the new value goes only into the register cache, and this result tells
    // whether it was stored.
    if (pDevice == nullptr) return REGCACHE_PutSysReg(Name.constData(), Value) == 0;
    pDevice->WriteSysRegAsync(Name.constData(), Value);
    // Here 1 means only that the write was handed on; its outcome on the target is not known yet.
    return 1;
  }
  const U32 n = _NumIndices(pItem);
  if (n == 0) return 0;
  U32 aIdx[REG_MAX_INDICES] = {};
  U64 aPart[REG_MAX_INDICES] = {};
  for (U32 k = 0; k < n; k++) {
    // The indices are all checked before anything is sent, so a register with one unusable part is
    // not half written.
    if (pItem->aIndex[k] < 0) return 0;
    aIdx[k] = (U32)pItem->aIndex[k];
  }
  _Split(pItem, Value, aPart);
  pMgr->WriteRegsAsync(n, aIdx, aPart);
  return 1;
}

// Registers and fields carry their own rule. Null and other kinds get a plain range as wide as the
// default register, so CheckWriteConstraint needs no special case for them.
REG_WRITE_CONSTRAINT CRegistersDataModel::GetWriteConstraint(const REG_ITEM* pItem) {
  if (pItem != nullptr && (pItem->Kind == REG_ITEM_REGISTER || pItem->Kind == REG_ITEM_FIELD)) {
    return pItem->WriteConstraint;
  }
  REG_WRITE_CONSTRAINT Any;
  const U64 Width = _RegDefaultWidth();
  // A default width of 32 gives a maximum of 0xFFFFFFFF; widths other than 8, 16 and 32 give no
  // upper limit.
  Any.Maximum = (Width == 8 || Width == 16 || Width == 32) ? _WidthMask((U32)Width) : ~0ULL;
  return Any;
}

// New and Old must be in the same position: both shifted down for a field, both whole for a
// register. A refusal is logged, so callers need no message of their own.
bool CRegistersDataModel::CheckWriteConstraint(const REG_ITEM* pItem, U64 New, U64 Old) {
  if (pItem == nullptr) return false;
  const REG_WRITE_CONSTRAINT c = GetWriteConstraint(pItem);
  bool Ok = true;
  if (c.UseEnumeratedValues && pItem->Kind == REG_ITEM_FIELD && !pItem->WriteEnums.contains(New)) {
    Ok = false;
  }
  // Such an item accepts only the value it already holds.
  if (c.WriteAsRead && New != Old) Ok = false;
  if (New < c.Minimum || New > c.Maximum) Ok = false;
  if (Ok) return true;
  LOG_Warning(QStringLiteral("Cannot write register %1: value 0x%2 does not fulfill write "
                             "constraint.")
                  .arg(StrConv::AddQuotes(pItem->sName), QString::number(New, 16).toUpper()));
  return false;
}

// New is relative to the field, while Mask and OldRegValue are in register position. As an example
// used below, a field in bits 4 to 7 has Mask 0xF0 and Shift 4. Nothing is marked or written
// unless the constraints hold.
bool CRegistersDataModel::WriteEditedValue(const QModelIndex& RegIndex, U64 New, U64 Mask,
                                           U32 Shift, U64 OldRegValue, const REG_ITEM* pField) {
  const REG_ITEM* pReg = GetItem(RegIndex);
  if (pReg == nullptr || pReg->Kind != REG_ITEM_REGISTER) return false;
  // Keeps the shifts below defined, since shifting a U64 by 64 or more is not.
  Shift %= 64;
  // With OldRegValue 0x1234 the field's old value is 3.
  const U64 Old = (OldRegValue & Mask) >> Shift;
  // A field is checked against its own rule first, then its register with the whole value.
  if (pField != nullptr && pField->Kind == REG_ITEM_FIELD && pField->pParent == pReg) {
    if (!CheckWriteConstraint(pField, New, Old)) return false;
    // Writing 0xA into the example field gives 0x12A4, which the register's own rule then has to
    // accept.
    const U64 Composed = (OldRegValue & ~Mask) | ((New << Shift) & Mask);
    if (!CheckWriteConstraint(pReg, Composed, OldRegValue)) return false;
  } else if (!CheckWriteConstraint(pReg, New, Old)) {
    return false;
  }
  // Bits of New that do not fit the field are cut off here, so they cannot reach its neighbours.
  U64 Written = Mask & (New << Shift);
  switch (pReg->ModifiedWriteValues) {
  // In the example only 0xA0 is written; carrying over old ones from 0x1234 would trigger the
  // action on other bits.
  case REG_MW_ONE_TO_CLEAR:
  case REG_MW_ONE_TO_SET:
  case REG_MW_ONE_TO_TOGGLE:
    break; // zeros leave the other bits alone
  case REG_MW_ZERO_TO_CLEAR:
  case REG_MW_ZERO_TO_SET:
  case REG_MW_ZERO_TO_TOGGLE:
    // With New = 0 in the example field, the low 16 bits written are 0xFF0F, so only the field's
    // bits are zero.
    Written |= ~Mask; // ones leave the other bits alone
    break;
  default:
    // The old bits around the field are written back, so OldRegValue must be up to date; a stale
    // one would overwrite the neighbours.
    Written |= OldRegValue & ~Mask; // read-modify-write
    break;
  }
  // The whole parent is marked, not just this row. It happens before the write is issued, so a
  // completion that sets state 1 cannot be overwritten by this mark.
  SetUpdateState(RegIndex.parent(), ROLE_UPDATE_STATE, 2, true, true);
  return WriteRegisterValue(pReg, Written) != 0;
}

//
// Refresh
//

bool CRegistersDataModel::_IsListening() const {
  const QAbstractItemView* pView = GetView();
  // A model without a view still listens as long as it has rows; only a hidden view switches the
  // completions off.
  if (pView != nullptr && pView->isHidden()) return false;
  return rowCount() > 0;
}

// Set decides about the row itself and Recurse about the rows below it, so a caller can mark
// children without their parent. State 2 stands for a requested value and 1 for an answered one.
void CRegistersDataModel::SetUpdateState(const QModelIndex& Index, int Role, U32 Value,
                                         bool Recurse, bool Set) {
  if (Set && Index.isValid()) {
    const QModelIndex Row = Index.sibling(Index.row(), 0);
    if (Role == ROLE_EXPANDED) {
      // The expanded state is stored without a notification from here.
      setData(Row, Value, Role);
    } else if (Row.data(Role).toUInt() != Value) {
      setData(Row, Value, Role);
      NotifyDataChanged(Row, Row);
    } else if (Role == ROLE_UPDATE_STATE && Value == 1) {
      // An answer can bring a new value while the state stays at 1, so the row has to be repainted
      // even though nothing stored has changed.
      NotifyDataChanged(Row, Row);
    }
  }
  // Collapsed rows end the descent; the rows below them keep the state they had.
  if (!Recurse || !Index.isValid() || !Index.data(ROLE_EXPANDED).toBool()) return;
  const QModelIndex Parent = Index.sibling(Index.row(), 0);
  for (int Row = 0; Row < rowCount(Parent); Row++) {
    const QModelIndex Child = index(Row, 0, Parent);
    if (_IsFieldOrRegisterRow(GetItem(Child))) SetUpdateState(Child, Role, Value, true, true);
  }
}

// Calls Fn for a row before its children, and enters only expanded rows. Rows hidden below a
// collapsed parent are not reached, which keeps a refresh small in a large tree.
void CRegistersDataModel::_ForReachedRows(const QModelIndex& Parent,
                                          const std::function<void(const QModelIndex&)>& Fn) {
  for (int Row = 0; Row < rowCount(Parent); Row++) {
    const QModelIndex Child = index(Row, 0, Parent);
    Fn(Child);
    if (Child.data(ROLE_EXPANDED).toBool()) _ForReachedRows(Child, Fn);
  }
}

// The notifications of all matching rows are gathered in one batch. A match also marks the
// expanded rows below it, so a register takes its visible fields along. Matches must cope with a
// null item.
void CRegistersDataModel::_MarkRows(const std::function<bool(const REG_ITEM*)>& Matches) {
  BeginNotifyBatch();
  _ForReachedRows(QModelIndex(), [&](const QModelIndex& Index) {
    if (Matches(GetItem(Index))) SetUpdateState(Index, ROLE_UPDATE_STATE, 1, true, true);
  });
  EndNotifyBatch();
}

// Lists the group's probe register indices in child order; OnDeviceReadRegsDone compares this same
// order, so it must stay stable. Returns Max + 1 when they do not fit, which is why callers test n
// > Max before using the list.
U32 CRegistersDataModel::_CollectGroupIndices(const REG_ITEM* pGroup, U32* paIdx, U32 Max) {
  U32 n = 0;
  for (const REG_ITEM* pChild : pGroup->Children) {
    if (pChild->Kind != REG_ITEM_REGISTER || !IsProbeRegister(pChild)) continue;
    for (U32 k = 0; k < _NumIndices(pChild); k++) {
      if (pChild->aIndex[k] < 0) continue;
      if (n >= Max) return Max + 1;
      paIdx[n++] = (U32)pChild->aIndex[k];
    }
  }
  return n;
}

// Probe registers can be requested only for the current context and, when connected, only while
// the target is halted. Without a connection the halt test is skipped.
bool CRegistersDataModel::_CanRequestGroup(const REG_ITEM* pReg) const {
  const CDevice* pDevice = _ConnectedDevice();
  if (pDevice != nullptr && !pDevice->IsHalted()) return false;
  return _IsCurrentContext() && _IsInGroup(pReg) && pReg->pParent->Kind != REG_ITEM_PERIPHERAL;
}

// Asks for the value without waiting for it. A probe register requests its whole group in one
// read, since the completion is matched against the group's complete index list.
void CRegistersDataModel::RequestValue(const REG_ITEM* pReg) {
  if (pReg == nullptr || pReg->Kind != REG_ITEM_REGISTER || pReg->ReadAction != REG_READ_NONE) {
    return;
  }
  CDeviceDataManager* pMgr = CDeviceDataManager::GetInstance();
  if (_IsMemMapped(pReg)) {
    bool Known = false;
    const U64 Addr = GetItemAddress(pReg, &Known);
    if (!Known || _MemSize(pReg) == 0) return;
    pMgr->ReadMemAsync(this, Addr, _MemSize(pReg), nullptr, 0, 0, _RequestFlags(),
                       CDeviceQueue::PRIO_DEFAULT);
    return;
  }
  if (IsSysRegister(pReg)) {
    pMgr->ReadSysRegAsync(this, pReg->SysRegName().toLatin1().constData());
    return;
  }
  if (!_CanRequestGroup(pReg)) return;
  // This list is shared: ReadRegsAsync gets only the count, so the indices must still be in it
  // when that call is made.
  U32* paIdx = CDeviceDataManager::GetRegIndexList();
  const U32 Max = CDeviceDataManager::REG_INDEX_LIST_SIZE - 1;
  const U32 n = _CollectGroupIndices(pReg->pParent, paIdx, Max);
  if (n == 0 || n > Max) return;
  pMgr->ReadRegsAsync(this, n);
}

// The waiting counterpart of RequestValue. It calls the completion handlers itself, so rows are
// marked the same way whichever path was taken.
void CRegistersDataModel::ReadValueNow(const REG_ITEM* pReg) {
  if (pReg == nullptr || pReg->Kind != REG_ITEM_REGISTER || pReg->ReadAction != REG_READ_NONE) {
    return;
  }
  CDeviceDataManager* pMgr = CDeviceDataManager::GetInstance();
  if (_IsMemMapped(pReg)) {
    bool Known = false;
    const U64 Addr = GetItemAddress(pReg, &Known);
    const U32 Size = _MemSize(pReg);
    if (!Known || Size == 0) return;
    U8 abData[8] = {}, abStatus[8];
    // Starting from failed means that a byte the read does not report on is not mistaken for a
    // valid one.
    memset(abStatus, MEMCACHE_FAILED, sizeof(abStatus));
    const I32 Got = pMgr->ReadMem(Addr, nullptr, Size, 0, 0, _RequestFlags(), abData, abStatus);
    // Only bytes read are stored as valid; failed ones keep their failed state.
    if (Got > 0) {
      MEMCACHE_API.Write(CDeviceDataManager::ResolveMemZone(nullptr), Addr, Size, abData, abStatus);
    } else {
      MEMCACHE_API.FillState(CDeviceDataManager::ResolveMemZone(nullptr), Addr, Size,
                             MEMCACHE_FAILED);
    }
    // Called after a failed read as well; otherwise the row would stay in state 2.
    OnDeviceReadMemDone(Addr, Size, nullptr, abData, abStatus);
    return;
  }
  if (IsSysRegister(pReg)) {
    const QByteArray Name = pReg->SysRegName().toLatin1();
    U64 Value = 0;
    if (pMgr->ReadSysReg(Name.constData(), &Value) == 0) {
      OnDeviceReadSysRegDone(Name.constData(), Value);
    } else {
      OnDeviceReadSysRegFailed(Name.constData());
    }
    return;
  }
  if (!_CanRequestGroup(pReg)) return;
  U32* paIdx = CDeviceDataManager::GetRegIndexList();
  const U32 Max = CDeviceDataManager::REG_INDEX_LIST_SIZE - 1;
  const U32 n = _CollectGroupIndices(pReg->pParent, paIdx, Max);
  if (n == 0 || n > Max) return;
  // The indices are copied out of the shared list, so the read and the completion work on a list
  // that nobody else refills.
  QVector<U32> aIdx(paIdx, paIdx + n);
  QVector<U64> aValue(n, 0);
  QVector<U8> aStatus(n, MEMCACHE_FAILED);
  // The data manager stores what it read, failed registers as failed.
  pMgr->ReadRegs(n, aIdx.data(), aValue.data(), aStatus.data());
  OnDeviceReadRegsDone(n, aIdx.data(), aValue.data(), aStatus.data());
}

// A field is refreshed through its register, because only the register can be read. BulkRefresh
// selects between waiting for the value and just requesting it.
void CRegistersDataModel::UpdateItem(const QModelIndex& Index) {
  QModelIndex RegIndex = Index.sibling(Index.row(), 0);
  const REG_ITEM* pItem = GetItem(RegIndex);
  if (pItem != nullptr && pItem->Kind == REG_ITEM_FIELD) {
    RegIndex = RegIndex.parent();
    pItem = pItem->pParent;
  }
  if (_ConnectedDevice() == nullptr || pItem == nullptr || pItem->Kind != REG_ITEM_REGISTER ||
      pItem->ReadAction != REG_READ_NONE) {
    // Nothing will be read, so no completion would follow; the row is set to answered right away.
    SetUpdateState(Index, ROLE_UPDATE_STATE, 1, false, true);
    return;
  }
  if (IsProbeRegister(pItem)) {
    // The group read answers all siblings together, so they are marked as waiting while the group
    // row itself is left out.
    SetUpdateState(RegIndex.parent(), ROLE_UPDATE_STATE, 2, true, false);
  } else {
    SetUpdateState(RegIndex, ROLE_UPDATE_STATE, 2, true, true);
  }
  if (BulkRefresh != 0) {
    ReadValueNow(pItem);
  } else {
    RequestValue(pItem);
  }
}

// Rows are mapped to the view's model first, since the tree may show them through a proxy. A row
// above that is scrolled out of the viewport does not count.
bool CRegistersDataModel::_IsPrecedingRowInView(const QModelIndex& Index) const {
  const QTreeView* pTree = qobject_cast<const QTreeView*>(GetView());
  if (pTree == nullptr || pTree->isHidden()) return false;
  const QModelIndex Above = pTree->indexAbove(MapFromSource(Index.sibling(Index.row(), 0)));
  return Above.isValid() && pTree->visualRect(Above).intersects(pTree->viewport()->rect());
}

int CRegistersDataModel::InvalidateItem(const QModelIndex& Index) {
  if (_ConnectedDevice() == nullptr) return CTableModel::PrepareItemUpdate(Index);
  const REG_ITEM* pItem = GetItem(Index);
  if (pItem != nullptr && pItem->Kind == REG_ITEM_FIELD) {
    // The row above is refreshed in the same pass; it reads the register already.
    if (_IsPrecedingRowInView(Index)) return 0;
    // Outside that case the field passes the work to its register.
    return InvalidateItem(Index.parent());
  }
  if (pItem != nullptr && IsProbeRegister(pItem) && _NumIndices(pItem) > 0) {
    CDeviceDataManager* pMgr = CDeviceDataManager::GetInstance();
    // For a probe register both caches are dropped completely, not only the entries of this
    // register.
    MEMCACHE_API.InvalidateAll();
    REGCACHE_Invalidate();
    for (U32 k = 0; k < _NumIndices(pItem); k++) {
      if (pItem->aIndex[k] != 0) {
        pMgr->ClearPendingRequests();
        break;
      }
    }
  }
  return CTableModel::PrepareItemUpdate(Index);
}

// aMap is the flat list of indices that were read, with Cnt valid entries. Only CPU groups whose
// registers match it exactly are marked.
void CRegistersDataModel::MarkRegsUpdated(const QList<QModelIndex>& Rows, U32 Cnt,
                                          const QVector<I32>& aMap) {
  if (Cnt == 0) return;
  const bool Current = _IsCurrentContext();
  BeginNotifyBatch();
  for (const QModelIndex& Row : Rows) {
    const REG_ITEM* pItem = GetItem(Row);
    if (pItem == nullptr) continue;
    if (!Current) {
      // In another frame or task the list is not compared; each given row is just set to answered,
      // without its children.
      SetUpdateState(Row, ROLE_UPDATE_STATE, 1, false, true);
      continue;
    }
    if (pItem->Kind != REG_ITEM_CPU_GROUP || Cnt > (U32)aMap.size()) continue;
    U32 n = 0;
    bool Same = true;
    for (const REG_ITEM* pChild : pItem->Children) {
      if (pChild->Kind != REG_ITEM_REGISTER && pChild->Kind != REG_ITEM_PERIPHERAL) continue;
      // n runs on across the registers: if the first has one index and the second has two, they
      // are compared with aMap[0], then aMap[1] and aMap[2].
      for (U32 k = 0; k < _NumIndices(pChild) && Same; k++, n++)
        Same = n < Cnt && pChild->aIndex[k] == aMap[(int)n];
    }
    // Equal counts are required as well, or a group matching only the start of the list would be
    // marked.
    if (Same && n == Cnt) SetUpdateState(Row, ROLE_UPDATE_STATE, 1, true, true);
  }
  EndNotifyBatch();
}

// The answer does not name its group, so the group is recognized by having exactly the same
// indices in the same order.
void CRegistersDataModel::OnDeviceReadRegsDone(U32 Cnt, U32* paIdx, U64*, U8*) {
  if (!_IsListening() || !_IsCurrentContext() || paIdx == nullptr) return;
  const U32 Max = CDeviceDataManager::REG_INDEX_LIST_SIZE - 1;
  QVector<U32> aGroup(Max);
  _MarkRows([&](const REG_ITEM* pItem) {
    if (pItem == nullptr || pItem->Kind != REG_ITEM_CPU_GROUP) return false;
    const U32 n = _CollectGroupIndices(pItem, aGroup.data(), Max);
    return n == Cnt && n > 0 && memcmp(aGroup.data(), paIdx, (size_t)n * sizeof(U32)) == 0;
  });
}

void CRegistersDataModel::OnDeviceReadSysRegDone(const char* sReg, U64) {
  if (!_IsListening() || sReg == nullptr) return;
  const QString Name = QString::fromLatin1(sReg);
  _MarkRows([&](const REG_ITEM* pItem) {
    return pItem != nullptr && pItem->Kind == REG_ITEM_REGISTER && !pItem->SysRegName().isEmpty() &&
           pItem->SysRegName() == Name;
  });
}

// A failed read marks the rows as answered too, so they do not wait forever; the text then follows
// from the cache state.
void CRegistersDataModel::OnDeviceReadSysRegFailed(const char* sReg) {
  OnDeviceReadSysRegDone(sReg, 0);
}

void CRegistersDataModel::OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8*, U8*) {
  if (!_IsListening()) return;
  // Registers are read in the default zone, so answers for a different zone do not concern them.
  if (!CDeviceDataManager::IsSameMemZone(sZone, nullptr)) return;
  // These are the widths _MemSize allows, so a block of another length was not read for a single
  // register.
  if (NumBytes != 1 && NumBytes != 2 && NumBytes != 4 && NumBytes != 8) return;
  _MarkRows([&](const REG_ITEM* pItem) {
    if (pItem != nullptr && pItem->Kind == REG_ITEM_FIELD) pItem = pItem->pParent;
    bool Known = false;
    // Known must be tested after the call that sets it. This keeps an item without an address from
    // matching an answer for address 0.
    return _IsMemMapped(pItem) && GetItemAddress(pItem, &Known) == Addr && Known;
  });
}
