// The target data cache: the object, memory zones, the shared helpers, and the synchronous
// memory, register and system-register access.
#include "device/CDeviceDataManager.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/coreif.h"
#include "core/memcache.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager_priv.h"
#include "device/devsession.h"
#include "elf/elfp.h"

namespace {

CDeviceDataManager* _pInstance = nullptr;
// The whole program shares this one list. PutRegsToCache takes its indices from here, so a second
// fill between a caller's own fill and that call would store the values under the wrong registers.
U32 _aRegIndexList[CDeviceDataManager::REG_INDEX_LIST_SIZE];
// Running zones handed out: callers keep the pointer while they work, also across changes of
// the setting, so each name stays where it is.
std::set<std::string> _asRunningZone;

bool _IsEmpty(const char* s) {
  return s == nullptr || *s == 0;
}

} // namespace

namespace DDM {

int RtosTaskSelected = 0;
FRAME_REG_FUNC* pfReadFrameReg = nullptr;

CDevice* Connected() {
  CDevice* p = CDevice::GetIfCreated();
  return p != nullptr && p->IsConnected() ? p : nullptr;
}

// Not the opposite of IsRunning: without a connected device both are false, so testing one never
// proves the other.
bool IsHalted() {
  CDevice* p = Connected();
  return p != nullptr && p->IsHaltReported();
}

bool IsRunning() {
  CDevice* p = Connected();
  return p != nullptr && !p->IsHaltReported();
}

// Without a connection even a pending or uncached state is final, because no target can still
// supply the data. ReadMem and ReadMemItem rely on this: once they get past this test, their
// device pointer is not null.
bool IsFinal(I32 State) {
  return State == MEMCACHE_VALID || State == MEMCACHE_FAILED || Connected() == nullptr;
}

// A 4-byte address size gives (1 << 32) - 1 = 0xFFFFFFFF. Sizes of 8 and above take the all-ones
// branch because shifting a 64-bit value by 64 is undefined; an unknown size of 0 gets the full
// range too.
U64 MaxAddr() {
  const U32 Size = Core::Info.DefaultAddrSize;
  return Size == 0 || Size >= 8 ? ~0ull : (1ull << (8 * Size)) - 1;
}

bool IsProgramBigEndian() {
  const ELF_FILE* pFile = ELFP_GetProgramFile();
  return pFile != nullptr && ELFP_GetByteOrder(pFile) == 1;
}

// The sum wraps modulo 2^64, so a negative offset subtracts: 0x1000 with -4 gives 0xFFC.
U64 PieceAddr(const ELF_LOC_PIECE& Piece) {
  return Piece.Kind == LOC_ADDR_OFFSET ? Piece.Addr + (U64)Piece.Offset : Piece.Addr;
}

bool IsRegPiece(const ELF_LOC_PIECE& Piece) {
  return Piece.Kind == LOC_REG || Piece.Kind == LOC_REG_OFFSET;
}

// A null paStatus means all values are good. Any non-zero status, not just 1, marks the register
// as failed and its value is ignored. The result counts only the registers the cache accepted.
I32 StoreRegs(U32 Cnt, const U32* paIdx, const U64* paValues, const U8* paStatus) {
  I32 Stored = 0;
  for (U32 i = 0; i < Cnt; i++) {
    if (paStatus == nullptr || paStatus[i] == 0) {
      Stored += REGCACHE_PutRegs(1, &paIdx[i], &paValues[i]) == 0;
    } else {
      REGCACHE_SetState(paIdx[i], MEMCACHE_FAILED);
    }
  }
  return Stored;
}

// A single piece always takes Len as its size, while with several pieces the first does so only if
// its size is 0. Len is not limited here; VisitPieces reports a piece above 8 bytes as too large.
ELF_SYM_LOC SizedLoc(const ELF_SYM_LOC& Loc, U32 Len) {
  ELF_SYM_LOC l = CleanLoc(Loc);
  if (l.NumPieces == 1 || (l.NumPieces > 1 && l.aPieces[0].Size == 0)) l.aPieces[0].Size = Len;
  return l;
}

// Splits a value into slots of piece index, position in the value and byte count. Pieces of 4 and
// 4 bytes with Want 6 give {0,0,4} and {1,4,2}; for a big-endian program the last piece comes
// first, giving {1,0,4} and {0,4,2}. At most two pieces are used, and one of size 0 ends the walk.
std::vector<PIECE_SLOT> VisitPieces(const ELF_SYM_LOC& Loc, U32 Want, bool* pTooLarge) {
  std::vector<PIECE_SLOT> a;
  *pTooLarge = false;
  const U32 Num = std::min<U32>(Loc.NumPieces, 2);
  const U32 Total = std::min<U32>(Want, CDeviceDataManager::MAX_SYM_DATA);
  const bool Reverse = IsProgramBigEndian();
  U32 Placed = 0;
  for (U32 k = 0; k < Num && Placed < Total; k++) {
    const U32 i = Reverse ? Num - 1 - k : k;
    const U64 Size = Loc.aPieces[i].Size;
    // Tested on the 64-bit size, before the cast below could cut 0x100000001 down to 1. Slots
    // collected so far are still returned, so the caller has to look at pTooLarge.
    if (Size > CDeviceDataManager::MAX_SYM_DATA) {
      *pTooLarge = true;
      break;
    }
    const U32 n = std::min<U32>((U32)Size, Total - Placed);
    if (n < 1) break;
    a.push_back({i, Placed, n});
    Placed += n;
  }
  return a;
}

} // namespace DDM

//
// The object
//

CDeviceDataManager* CDeviceDataManager::GetInstance() {
  if (_pInstance == nullptr) _pInstance = new CDeviceDataManager();
  return _pInstance;
}

CDeviceDataManager* CDeviceDataManager::GetIfCreated() {
  return _pInstance;
}

U32* CDeviceDataManager::GetRegIndexList() {
  return _aRegIndexList;
}

// The manager is a listener itself, so it is excluded here; any other listener that goes away is
// passed on to have its requests dropped.
static void _OnListenerGone(CDeviceEventListener* pListener) {
  if (_pInstance != nullptr && pListener != _pInstance)
    _pInstance->_DropListenerRequests(pListener);
}

CDeviceDataManager::CDeviceDataManager() {
  SetRank(RANK_CACHE); // caches are invalidated before any listener reads through them
  ClearPendingRequests();
  CDeviceEventListener::SetListenerGoneFunc(&_OnListenerGone);
  DEVSESSION_SetDataManager(this); // read-job completions come to the manager alone
}

CDeviceDataManager::~CDeviceDataManager() {
  CDeviceEventListener::SetListenerGoneFunc(nullptr);
  if (DEVSESSION_GetDataManager() == this) DEVSESSION_SetDataManager(nullptr);
  ClearPendingRequests();
  _pInstance = nullptr;
}

//
// Memory zones
//

const char* CDeviceDataManager::ResolveMemZone(const char* sZone) {
  // An explicit "Default" also returns here, so it bypasses the zone set for a running target,
  // whereas null or an empty name picks that zone up.
  if (!_IsEmpty(sZone)) return sZone;
  if (!DDM::IsRunning()) return nullptr;
  const QByteArray Zone = SYSVAR_GetText(VAR_MEM_ZONE_RUNNING);
  if (Zone.isEmpty() || Zone == "Default") return nullptr;
  return _asRunningZone.insert(Zone.toStdString()).first->c_str();
}

bool CDeviceDataManager::IsSameMemZone(const char* a, const char* b) {
  const char* A = ResolveMemZone(a);
  const char* B = ResolveMemZone(b);
  const bool DefaultA = _IsEmpty(A) || strcmp(A, "Default") == 0;
  const bool DefaultB = _IsEmpty(B) || strcmp(B, "Default") == 0;
  // A null name must not reach strcmp, so if either side is the default zone, they match only when
  // both are.
  if (DefaultA || DefaultB) return DefaultA == DefaultB;
  return strcmp(A, B) == 0;
}

//
// Memory
//

I32 CDeviceDataManager::ReadMem(U64 Addr, const char* sZone, U32 NumBytes, U32 ChunkSize, I8 AW,
                                U32 Flags, U8* paData, U8* paStatus) {
  if (paData == nullptr || NumBytes == 0) return -1;
  // Resolved once, so that the cache lookup, the target read and the cache update all use the same
  // zone.
  sZone = ResolveMemZone(sZone);
  CDevice* pDevice = DDM::Connected();
  // While the target runs, or with MAF_FROM_TARGET, the cache is neither asked nor filled. Without
  // a device it is the only source.
  const bool UseCache = pDevice == nullptr || (DDM::IsHalted() && !(Flags & MAF_FROM_TARGET));
  std::vector<U8> aScratch;
  U8* pStatus = paStatus;
  if (pStatus == nullptr) {
    aScratch.assign(NumBytes, MEMCACHE_NOT_CACHED);
    pStatus = aScratch.data();
  }
  if (UseCache) {
    const I32 State = MEMCACHE_API.Read(sZone, Addr, NumBytes, paData, pStatus);
    if (DDM::IsFinal(State)) {
      // A caller without status bytes cannot tell unknown or failed bytes from data.
      if (paStatus == nullptr && State != MEMCACHE_VALID) return -1;
      return (I32)NumBytes;
    }
  }
  const I32 Done =
      pDevice->ReadMemDirect(Addr, sZone, NumBytes, ChunkSize, AW, Flags, paData, pStatus);
  if (UseCache && Done > 0) MEMCACHE_API.Write(sZone, Addr, NumBytes, paData, pStatus);
  return Done;
}

I32 CDeviceDataManager::ReadMemItem(U64 Addr, U32 Size, U32 Flags, void* pValue) {
  if (Size != 1 && Size != 2 && Size != 4 && Size != 8) return 0;
  if (pValue == nullptr) return -1;
  const char* sZone = ResolveMemZone(nullptr);
  CDevice* pDevice = DDM::Connected();
  const bool UseCache = pDevice == nullptr || (DDM::IsHalted() && !(Flags & MAF_FROM_TARGET));
  if (UseCache) {
    const I32 State = MEMCACHE_API.ReadData(sZone, Addr, Size, pValue);
    if (State == MEMCACHE_VALID) return (I32)Size;
    if (DDM::IsFinal(State)) return -1; // no status bytes to tell failed bytes
  }
  U8 abItem[8] = {};
  U8 abStatus[8];
  const I32 Done = pDevice->ReadMemDirect(Addr, sZone, Size, 0, 0, Flags, abItem, abStatus);
  // A short or failed read passes the device's result on and leaves both pValue and the cache
  // untouched.
  if (Done != (I32)Size) return Done;
  // Swapped before the copy and the cache update, as the caller and the cache's item functions
  // work in host order.
  pDevice->SwapIfDataBigEndian(abItem, Size);
  memcpy(pValue, abItem, Size);
  if (UseCache) MEMCACHE_API.WriteData(sZone, Addr, Size, pValue);
  return Done;
}

I32 CDeviceDataManager::ReadMemItemFromCache(U64 Addr, U32 Size, void* pValue) {
  return MEMCACHE_API.ReadData(ResolveMemZone(nullptr), Addr, Size, pValue);
}

I32 CDeviceDataManager::WriteMemToCache(U64 Addr, U32 Len, const U8* pData) {
  return MEMCACHE_API.Write(ResolveMemZone(nullptr), Addr, Len, pData, nullptr);
}

I32 CDeviceDataManager::ReadTargetString(U64 Addr, QByteArray& Out) {
  Out.clear();
  if (Addr == 0) return -1;
  const U32 Flags = CDevice::GetDeferredMemAccFlags(false);
  std::vector<U8> aText(STRING_READ_SIZE, 0), aStatus(STRING_READ_SIZE, MEMCACHE_NOT_CACHED);
  const I32 n = ReadMem(Addr, nullptr, STRING_READ_SIZE, 0, (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH),
                        Flags, aText.data(), aStatus.data());
  if (n <= 0) return -1;
  aText[STRING_READ_SIZE - 1] = 0;
  const U32 Len = (U32)strnlen((const char*)aText.data(), STRING_READ_SIZE);
  // Every byte of the text and its end must be known: an unknown zero ends no text.
  const U32 Known = std::min<U32>(Len + 1, STRING_READ_SIZE - 1);
  // For "abc" the first 4 status bytes must be 0. With 63 characters only 63 are checked, since
  // the last byte is the zero forced above and not target data.
  if (std::any_of(aStatus.begin(), aStatus.begin() + Known, [](U8 s) { return s != 0; })) {
    return -1;
  }
  // The terminating zero is part of the array, so "abc" yields a size of 4.
  Out = QByteArray((const char*)aText.data(), (int)Len + 1);
  return 0;
}

//
// Registers
//

I32 CDeviceDataManager::ReadRegs(U32 Cnt, U32* paIdx, U64* paValues, U8* paStatus) {
  if (paIdx == nullptr || paValues == nullptr || Cnt == 0) return -1;
  U64* paCached = nullptr;
  U8* paCachedState = nullptr;
  // All or nothing: if one register in the list is not valid in the cache, the whole list is read
  // from the device.
  if (REGCACHE_GetRegs(Cnt, paIdx, &paCached, &paCachedState) == MEMCACHE_VALID) {
    memcpy(paValues, paCached, (size_t)Cnt * 8);
    if (paStatus != nullptr) memcpy(paStatus, paCachedState, Cnt);
    return 0;
  }
  CDevice* pDevice = CDevice::GetIfCreated();
  std::vector<U8> aStatus(Cnt, MEMCACHE_FAILED);
  if (pDevice == nullptr || pDevice->ReadRegs(Cnt, paIdx, paValues, aStatus.data()) != 0) {
    // Only the first status byte is set on failure, so callers must go by the result. Conversely,
    // a result of 0 can still come with single registers marked failed in paStatus.
    if (paStatus != nullptr) paStatus[0] = MEMCACHE_FAILED;
    return -1;
  }
  // Registers the plug-in could not read are marked failed, not stored as values.
  DDM::StoreRegs(Cnt, paIdx, paValues, aStatus.data());
  if (paStatus != nullptr) memcpy(paStatus, aStatus.data(), Cnt);
  return 0;
}

// Value i belongs to entry i of the shared index list, and a count above the list's 1000 entries
// is cut to that size.
I32 CDeviceDataManager::PutRegsToCache(U32 Cnt, const U64* paValues, const U8* paStatus) {
  if (paValues == nullptr) return 0;
  return DDM::StoreRegs(std::min<U32>(Cnt, REG_INDEX_LIST_SIZE), _aRegIndexList, paValues,
                        paStatus);
}

I32 CDeviceDataManager::ReadSysReg(const char* sReg, U64* pValue) {
  if (pValue == nullptr) return -1;
  if (REGCACHE_GetSysReg(sReg, pValue) == MEMCACHE_VALID) return 0;
  // A cached value is returned in any run state, but the target is read only while halted. This
  // test also guarantees that the device used below exists.
  if (!DDM::IsHalted()) return -1;
  if (CDevice::GetIfCreated()->ReadSysReg(sReg, pValue) != 0) return -1;
  REGCACHE_PutSysReg(sReg, *pValue);
  return 0;
}

bool CDeviceDataManager::IsSysRegSupported(const char* sReg) {
  const CORE_PLUGIN_API* pAPI = Core::GetPluginAPI();
  // Without a plug-in, or without its write function, there is nothing to ask and every register
  // counts as supported.
  if (pAPI == nullptr || pAPI->pfWriteSysReg == nullptr) return true;
  return pAPI->pfWriteSysReg(sReg, 0, nullptr) == 0;
}
