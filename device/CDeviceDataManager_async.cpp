// The target data cache: asynchronous requests. A request that the caches cannot answer is
// kept in the pending list and read jobs are scheduled for the missing data only; when the
// manager's own listener operations store a job's result, every waiting request of that kind
// that can now be answered is told through its listener. Writes go out as jobs, or into the
// caches while no target is connected.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/coreif.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/CDeviceDataManager_priv.h"
#include "device/devjob.h"
#include "device/instcache.h"

namespace {

enum : U32 {
  _MAX_GAP_READS = 5, // gaps read one by one before the whole range is read
};

// The requests still waiting; those left at the program's exit go with the list.
struct PENDING_LIST : QList<DATA_REQUEST*> {
  ~PENDING_LIST() { qDeleteAll(*this); }
};
// File-wide state: all managers' calls share this one list, so each function that takes entries
// out or swaps it has to leave it complete again before it returns.
PENDING_LIST _Pending;
U32 _NextSerial = 1; // serial of the next request; 0 is never one
U32 _RunGen = 0;     // run-state changes seen

// The request whose answer a listener is being told.
struct REPLY {
  U32 Serial; // 0 outside answers
  U32 RunGen; // the generation it was asked in
};
REPLY _Reply = {0, 0};

// Names the request answered while its listener is told; answers may nest.
class CReplyScope {
public:
  // The previous reply is kept and put back, not reset to 0. If a listener asks for something that
  // the cache answers at once, the inner answer shows its own serial, and the outer serial is back
  // once the inner call returns.
  CReplyScope(U32 Serial, U32 RunGen) : _Saved(_Reply) { _Reply = {Serial, RunGen}; }
  ~CReplyScope() { _Reply = _Saved; }
  CReplyScope(const CReplyScope&) = delete;
  CReplyScope& operator=(const CReplyScope&) = delete;

private:
  REPLY _Saved;
};

// Serials run upwards and skip 0 on wrap: after 0xFFFFFFFF the next one is 1, because 0 means that
// no answer is being told.
U32 _NewSerial() {
  const U32 s = _NextSerial++;
  if (_NextSerial == 0) _NextSerial = 1;
  return s;
}
// The lists that processing passes are walking (a listener may cause a nested pass); a
// request dropped meanwhile loses its listener there and is freed by the pass.
std::vector<QList<DATA_REQUEST*>*> _aWalked;

template <typename T> void _Put(QByteArray& Key, const T& v) {
  Key.append((const char*)&v, sizeof(T));
}

// The bytes are copied out because a key gives no alignment: a U64 or a location structure may
// start at an offset its type could not be read from directly.
template <typename T> T _Get(const QByteArray& Key, int Pos) {
  T v;
  memcpy(&v, Key.constData() + Pos, sizeof(T));
  return v;
}

// The zone at the end of a key, null for none.
const char* _ZoneOf(const QByteArray& Key, int Pos) {
  // The pointer leads into the key's own buffer, so it lasts only as long as that key is
  // unchanged. QByteArray ends its data with a zero byte, which makes the rest of the key usable
  // as a C string.
  return Key.size() > Pos ? Key.constData() + Pos : nullptr;
}

// The address takes bytes 0 to 7, the size bytes 8 to 11, and the zone name follows without a
// length. Code that takes the key apart relies on these offsets. A null zone and an empty one give
// the same key.
QByteArray _MemKey(U64 Addr, U32 NumBytes, const char* sZone) {
  QByteArray Key;
  _Put(Key, Addr);
  _Put(Key, NumBytes);
  if (sZone != nullptr) Key.append(sZone);
  return Key;
}

// The count comes first, then four bytes for each index, in the order asked. The same registers in
// another order therefore make a different request.
QByteArray _RegsKey(U32 Cnt, const U32* paIdx) {
  QByteArray Key;
  _Put(Key, Cnt);
  Key.append((const char*)paIdx, (int)(Cnt * 4));
  return Key;
}

// The register indices a DREQ_REGS key names; false for a malformed key.
bool _RegsOfKey(const QByteArray& Key, std::vector<U32>* paIdx) {
  if (Key.size() < 4) return false;
  const U32 Cnt = _Get<U32>(Key, 0);
  // The sum is done in 64 bits so that a huge count cannot wrap and match by accident. Two
  // registers need exactly 4 + 4 * 2 = 12 bytes.
  if ((U64)Key.size() != 4 + 4ull * Cnt) return false;
  paIdx->resize(Cnt);
  for (U32 i = 0; i < Cnt; i++)
    (*paIdx)[i] = _Get<U32>(Key, 4 + 4 * (int)i);
  return true;
}

bool _IsSame(const DATA_REQUEST* p, CDeviceEventListener* pListener, I32 Kind,
             const QByteArray& Key) {
  return p->pListener == pListener && p->Kind == Kind && p->Key == Key;
}

// The same request asked again is one request: the newest asking names it.
void _AddPendingRequest(CDeviceEventListener* pListener, I32 Kind, const QByteArray& Key,
                        U32 Serial, const DATA_READ& Read = {}) {
  // Only the list of waiting requests is searched. While a pass is walking, the entries it took
  // are not in this list, so a repeated request may be added a second time here; the pass merges
  // the two at its end.
  for (DATA_REQUEST* p : _Pending) {
    if (!_IsSame(p, pListener, Kind, Key)) continue;
    p->Serial = Serial;
    p->RunGen = _RunGen;
    // The newest access parameters replace the old ones, because _RereadPendingData repeats the
    // read with what is stored here.
    p->Read = Read;
    return;
  }
  _Pending.append(new DATA_REQUEST{Kind, Key, pListener, Serial, _RunGen, Read});
}

// A request larger than the job layer takes, or reaching past the core's address space.
bool _IsOversized(U64 Addr, U32 NumBytes) {
  if (NumBytes > DEVJOB_MAX_DYN_PARA_SIZE) return true;
  const U64 Max = DDM::MaxAddr();
  // The last byte is compared, not the end, so a range may reach the top address itself. With a
  // highest address of 0xFFFFFFFF, 2 bytes at 0xFFFFFFFE fit (1 is not above 1) and 3 bytes do
  // not. A size of 0 wraps to the largest value and is refused as well, here or by the next check.
  if (Addr > Max || (U64)NumBytes - 1 > Max - Addr) return true;
  return Max == ~0ull && Addr + NumBytes == 0; // the end would wrap
}

// The probe index counts from 0, hence the 1 added: with 20 registers and a highest probe index of
// 67 the result is 68. Callers use it as the upper limit for the size of one register job.
U32 _CoreRegCount() {
  return std::max(Core::Info.NumRegs, Core::Info.MaxProbeRegIdx + 1);
}

// The first address in [Addr, End) with the state, or End.
U64 _Find(const char* sZone, U64 Addr, U64 End, MEMCACHE_STATE State) {
  if (Addr >= End) return End;
  U64 Found = End;
  // The search length is a 32-bit number, so a longer range is only searched in its first
  // 0xFFFFFFFF bytes.
  const U32 n = (U32)std::min<U64>(End - Addr, 0xFFFFFFFFu);
  // A search without a result counts as End, so callers can treat "no such byte" and "range used
  // up" alike.
  if (MEMCACHE_API.FindState(sZone, Addr, n, State, &Found) != 0) return End;
  return Found;
}

// Gaps of 2, 4 or 8 bytes are widened to the aligned item around them, so that the probe
// reads them with one typed access.
void _AlignGap(U64* pStart, U64* pEnd) {
  // Other lengths and gaps that are already aligned stay as they are. A 2-byte gap at 0x1001 to
  // 0x1003 first gets the start 0x1000, which makes 3 bytes, and then the end 0x1004. Both ends
  // can thus lie outside the range that was asked for, and the caller has to allow for that.
  const U64 Len = *pEnd - *pStart;
  if ((Len != 2 && Len != 4 && Len != 8) || *pStart % Len == 0) return;
  *pStart -= *pStart % Len;
  if ((*pEnd - *pStart) % 2 != 0) (*pEnd)++;
}

// The instruction cache's reads: answers come from the manager, never from job dispatch.
class CInstCacheReader : public CDeviceEventListener {
public:
  void OnDeviceJobProcessed(DEVICE_JOB*) override {}
  void OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char*, U8* paData, U8* paStatus) override {
    // One byte with a status other than 0 fails the whole block: the instruction cache then gets a
    // null data pointer and no partly filled block.
    const bool Failed = std::any_of(paStatus, paStatus + NumBytes, [](U8 s) { return s != 0; });
    Core::OnInstCacheReadDone(Addr, NumBytes, Failed ? nullptr : paData);
  }
};

I32 _ReadForInstCache(U64 Addr, U64 Size) {
  // Created on first use and kept from then on, since pending requests hold this pointer as their
  // listener and may be answered much later.
  static CInstCacheReader* pReader = new CInstCacheReader();
  if (Size == 0 || Size > 0xFFFFFFFFu) return -1;
  const I32 r = CDeviceDataManager::GetInstance()->ReadMemAsync(
      pReader, Addr, (U32)Size, nullptr, 0, -1, 0, CDeviceQueue::PRIO_DEFAULT);
  // Only a refusal is reported as an error. For an answer from the cache, OnInstCacheReadDone has
  // already run by the time 0 is returned; for a pending read it runs later.
  return r == CDeviceDataManager::ASYNC_REFUSED ? -1 : 0;
}

} // namespace

namespace DDM {

QList<DATA_REQUEST*>& Requests() {
  return _Pending;
}

ELF_SYM_LOC CleanLoc(const ELF_SYM_LOC& Loc) {
  ELF_SYM_LOC l;
  // Keys are compared byte by byte, so padding and unused fields have to be zero. Copying the
  // whole structure would bring the caller's padding along and make equal locations look
  // different, which is why the fields are assigned one at a time.
  memset(&l, 0, sizeof(l));
  l.NumPieces = std::min<U32>(Loc.NumPieces, 2);
  for (U32 i = 0; i < 2; i++) {
    const ELF_LOC_PIECE& s = Loc.aPieces[i];
    ELF_LOC_PIECE& d = l.aPieces[i];
    d.Kind = s.Kind, d.Addr = s.Addr, d.Size = s.Size, d.Reg = s.Reg, d.Offset = s.Offset;
    d.Value = s.Value, d.SubKind = s.SubKind, d.SubAddr = s.SubAddr, d.SubReg = s.SubReg;
    d.SubOffset = s.SubOffset;
  }
  return l;
}

// The length takes bytes 0 to 3 and the cleaned location starts at byte 4, with the zone name
// after it. The length is part of the key because the same location can be asked for with
// different sizes.
QByteArray SymKey(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone) {
  QByteArray Key;
  _Put(Key, Len);
  _Put(Key, CleanLoc(Loc));
  if (sZone != nullptr) Key.append(sZone);
  return Key;
}

} // namespace DDM

//
// The pending list
//

namespace {

// Marks the data of a dropped request not cached again.
void _InvalidateRequestData(CDeviceDataManager* pMgr, const DATA_REQUEST& r) {
  // Bytes and registers marked as being read start no new read. Setting them back to not cached
  // lets the next request for the same data schedule its own job.
  const QByteArray& Key = r.Key;
  if (r.Kind == DREQ_MEM && Key.size() >= (int)DREQ_MEM_KEY_SIZE) {
    MEMCACHE_API.FillState(_ZoneOf(Key, DREQ_MEM_KEY_SIZE), _Get<U64>(Key, 0), _Get<U32>(Key, 8),
                           MEMCACHE_NOT_CACHED);
  } else if (r.Kind == DREQ_REGS) {
    std::vector<U32> aIdx;
    if (!_RegsOfKey(Key, &aIdx)) return;
    for (U32 Idx : aIdx)
      REGCACHE_SetState(Idx, MEMCACHE_NOT_CACHED);
  } else if (r.Kind == DREQ_SYM && Key.size() >= (int)DREQ_SYM_KEY_SIZE) {
    pMgr->_InvalidateCache(_Get<ELF_SYM_LOC>(Key, 4), _Get<U32>(Key, 0),
                           _ZoneOf(Key, DREQ_SYM_KEY_SIZE));
  }
}

// Asks the caches for a request's answer, which tells its listener when final; whether the
// request is done.
bool _TryCompleteRequest(CDeviceDataManager* pMgr, const DATA_REQUEST& r) {
  const QByteArray Key = r.Key; // the listener may drop the request while it is told
  CDeviceEventListener* pListener = r.pListener;
  // The serial and generation are those of the asking, not of this moment. The listener can so
  // match the answer to its request, and IsReplyCurrent can tell whether the target has changed
  // state in between.
  const CReplyScope Scope(r.Serial, r.RunGen);
  I32 State = -1;
  if (r.Kind == DREQ_MEM && Key.size() >= (int)DREQ_MEM_KEY_SIZE) {
    State = pMgr->_ReadMemFromCache(_Get<U64>(Key, 0), _Get<U32>(Key, 8),
                                    _ZoneOf(Key, DREQ_MEM_KEY_SIZE), pListener);
  } else if (r.Kind == DREQ_REGS) {
    std::vector<U32> aIdx;
    if (_RegsOfKey(Key, &aIdx))
      State = pMgr->_ReadRegsFromCache((U32)aIdx.size(), aIdx.data(), pListener);
  } else if (r.Kind == DREQ_SYS_REG) {
    State = pMgr->_ReadSysRegFromCache(Key.constData(), pListener);
  } else if (r.Kind == DREQ_SYM && Key.size() >= (int)DREQ_SYM_KEY_SIZE) {
    const U32 Len = _Get<U32>(Key, 0);
    if (Len == 0) return true;
    U8 abValue[CDeviceDataManager::MAX_SYM_DATA] = {};
    State = pMgr->_CompleteSymDataFromCache(_Get<ELF_SYM_LOC>(Key, 4), Len,
                                            _ZoneOf(Key, DREQ_SYM_KEY_SIZE), abValue, pListener);
  }
  if (State < 0) return DDM::Connected() == nullptr; // a malformed key
  return DDM::IsFinal(State);
}

// After a cache update: answers the requests of one kind that the caches can answer now.
void _ProcessPendingRequests(CDeviceDataManager* pMgr, I32 Kind) {
  QList<DATA_REQUEST*> Walk;
  // The list is emptied before any listener is told. Requests that listeners add go into the now
  // empty list, so the loop never iterates over a list that grows under it, and a nested pass sees
  // only the new requests.
  Walk.swap(_Pending);
  _aWalked.push_back(&Walk);
  QList<DATA_REQUEST*> Keep;
  for (qsizetype i = 0; i < Walk.size(); i++) {
    DATA_REQUEST* p = Walk[i];
    // A request can lose its listener after it was moved to Keep. It then goes back into the list
    // with a null listener, matches no new request, and is freed by this check in the next pass.
    bool Done = p->pListener == nullptr || p->pListener == pMgr; // dropped, or cache fills
    // Requests of other kinds are passed over and kept, so a caller whose data can serve several
    // kinds has to run one pass for each of them.
    if (!Done && p->Kind == Kind) Done = _TryCompleteRequest(pMgr, *p);
    if (Done || p->pListener == nullptr) {
      delete p;
    } else {
      Keep.append(p);
    }
  }
  _aWalked.pop_back();
  // Requests added by listeners while they were told come after the kept ones.
  for (DATA_REQUEST* p : _Pending) {
    // A listener that asks again for something still waiting has made a second entry, as
    // _AddPendingRequest could not see the one in Keep. One entry is kept so that the listener is
    // told once, not twice.
    const auto Dup = std::find_if(Keep.begin(), Keep.end(), [&](const DATA_REQUEST* q) {
      return _IsSame(q, p->pListener, p->Kind, p->Key);
    });
    if (Dup != Keep.end()) {
      (*Dup)->Serial = p->Serial; // the newer asking names the request
      (*Dup)->RunGen = p->RunGen;
      delete p;
    } else {
      Keep.append(p);
    }
  }
  _Pending.swap(Keep);
}

} // namespace

U32 CDeviceDataManager::GetReplySerial() const {
  return _Reply.Serial;
}

bool CDeviceDataManager::IsReplyCurrent() const {
  // Suppose a request was asked in generation 4 and a halt made it 5: its answer still arrives,
  // but this returns false for it. Outside an answer the serial is 0 and the result is false too.
  return _Reply.Serial != 0 && _Reply.RunGen == _RunGen;
}

U32 CDeviceDataManager::GetRunGeneration() const {
  return _RunGen;
}

void CDeviceDataManager::ClearPendingRequests() {
  // The listeners are not told that their requests are gone. The cache states are left alone here,
  // unlike in _DropListenerRequests, so _DropEverything invalidates the caches itself.
  qDeleteAll(_Pending);
  _Pending.clear();
  for (QList<DATA_REQUEST*>* pWalk : _aWalked) {
    for (DATA_REQUEST* p : *pWalk)
      p->pListener = nullptr;
  }
}

void CDeviceDataManager::_DropListenerRequests(CDeviceEventListener* pListener) {
  QList<DATA_REQUEST*> Keep;
  for (DATA_REQUEST* p : _Pending) {
    if (p->pListener == pListener) {
      _InvalidateRequestData(this, *p);
      delete p;
    } else {
      Keep.append(p);
    }
  }
  _Pending.swap(Keep);
  for (QList<DATA_REQUEST*>* pWalk : _aWalked) {
    for (DATA_REQUEST* p : *pWalk) {
      if (p->pListener != pListener) continue;
      _InvalidateRequestData(this, *p);
      p->pListener = nullptr;
    }
  }
}

//
// Answers from the caches
//

I32 CDeviceDataManager::_ReadMemFromCache(U64 Addr, U32 NumBytes, const char* sZone,
                                          CDeviceEventListener* pListener) {
  // A listener is told from this method only when the state is final; otherwise the caller gets
  // the state alone and decides whether to wait or to schedule reads. The buffers handed to the
  // listener live only for the duration of that call.
  if (NumBytes == 0) return MEMCACHE_FAILED;
  std::vector<U8> aData(NumBytes, 0), aStatus(NumBytes, MEMCACHE_NOT_CACHED);
  const I32 State = MEMCACHE_API.Read(sZone, Addr, NumBytes, aData.data(), aStatus.data());
  if (DDM::IsFinal(State) && pListener != nullptr) {
    pListener->OnDeviceReadMemDone(Addr, NumBytes, sZone, aData.data(), aStatus.data());
  }
  return State;
}

I32 CDeviceDataManager::_ReadRegsFromCache(U32 Cnt, const U32* paIdx,
                                           CDeviceEventListener* pListener) {
  if (Cnt == 0 || paIdx == nullptr) return MEMCACHE_FAILED;
  U64* paValue = nullptr;
  U8* paState = nullptr;
  const I32 State = REGCACHE_GetRegs(Cnt, paIdx, &paValue, &paState);
  if (!DDM::IsFinal(State) || pListener == nullptr) return State;
  // Copies: the listener may use the register cache and the shared list while it is told.
  std::vector<U32> aIdx(paIdx, paIdx + Cnt);
  std::vector<U64> aValue(Cnt, 0);
  // If the cache hands out no arrays, the listener still gets Cnt entries, each with value 0 and
  // marked as failed.
  std::vector<U8> aState(Cnt, MEMCACHE_FAILED);
  if (paValue != nullptr && paState != nullptr) {
    std::copy(paValue, paValue + Cnt, aValue.begin());
    std::copy(paState, paState + Cnt, aState.begin());
  }
  pListener->OnDeviceReadRegsDone(Cnt, aIdx.data(), aValue.data(), aState.data());
  return State;
}

I32 CDeviceDataManager::_ReadSysRegFromCache(const char* sReg, CDeviceEventListener* pListener) {
  U64 Value = 0;
  const I32 State = REGCACHE_GetSysReg(sReg, &Value);
  if (!DDM::IsFinal(State)) return State;
  if (pListener != nullptr) pListener->OnDeviceReadSysRegDone(sReg, Value);
  return State;
}

//
// Reads
//

I32 CDeviceDataManager::ReadMemAsync(CDeviceEventListener* pListener, U64 Addr, U32 NumBytes,
                                     const char* sZone, U32 ChunkSize, I8 AW, U32 Flags, I32 Ring) {
  if (NumBytes == 0 || pListener == nullptr || _IsOversized(Addr, NumBytes)) {
    return ASYNC_REFUSED;
  }
  const U32 Serial = _NewSerial();
  // The scope has to be open before the cache is asked, because an answer from the cache tells the
  // listener inside this very call and GetReplySerial must already name the request.
  const CReplyScope Scope(Serial, _RunGen);
  sZone = ResolveMemZone(sZone);
  CDevice* pDevice = DDM::Connected();
  if (pDevice == nullptr) return _ReadMemFromCache(Addr, NumBytes, sZone, pListener);
  I32 State = MEMCACHE_NOT_CACHED;
  if (DDM::IsRunning() || (Flags & MAF_FROM_TARGET)) {
    // While the target runs, or when the caller insists on target data, cached bytes do not count.
    // Marking the whole range as not cached makes the gap search below read all of it.
    MEMCACHE_API.FillState(sZone, Addr, NumBytes, MEMCACHE_NOT_CACHED);
  } else {
    State = _ReadMemFromCache(Addr, NumBytes, sZone, pListener);
    if (DDM::IsFinal(State)) return State;
  }
  // Checked only after the cache had its chance: an answer from the cache needs no access to the
  // target and is given even if access is not allowed.
  if (!pDevice->IsMemAccessAllowed(Flags)) return ASYNC_REFUSED;
  _AddPendingRequest(pListener, DREQ_MEM, _MemKey(Addr, NumBytes, sZone), Serial,
                     DATA_READ{ChunkSize, AW, Flags, Ring});
  // If the bytes are already being read, no further job is needed; the result of the running one
  // will answer this request too.
  if (State == MEMCACHE_NOT_CACHED) {
    _ScheduleGapReads(Addr, NumBytes, sZone, ChunkSize, AW, Flags, Ring);
  }
  return ASYNC_PENDING;
}

void CDeviceDataManager::_ScheduleGapReads(U64 Addr, U32 NumBytes, const char* sZone, U32 ChunkSize,
                                           I8 AW, U32 Flags, I32 Ring) {
  CDevice* pDevice = DDM::Connected();
  if (pDevice == nullptr || _IsOversized(Addr, NumBytes)) return;
  const U64 End = Addr + NumBytes;
  U64 Start = Addr;
  U64 GapEnd = Addr;
  for (U32 Pass = 0; Pass < _MAX_GAP_READS; Pass++) {
    // For a request from 0x100 to 0x110 with only 0x104 to 0x107 valid, the first pass reads 4
    // bytes at 0x100. The second starts its search at 0x104, finds 0x108, and reads the 8 bytes up
    // to the end.
    Start = _Find(sZone, Start, End, MEMCACHE_NOT_CACHED);
    if (Start >= End) return;
    // A gap runs up to the next valid byte and may take pending or failed bytes with it.
    GapEnd = _Find(sZone, Start + 1, End, MEMCACHE_VALID);
    // Only when no valid byte follows is the gap cut at the first byte being read, and failing
    // that at the first failed one. Each search returns End for "none", which is what leads on to
    // the next.
    if (GapEnd == End) GapEnd = _Find(sZone, Start + 1, End, MEMCACHE_READ_PENDING);
    if (GapEnd == End) GapEnd = _Find(sZone, Start + 1, End, MEMCACHE_FAILED);
    _AlignGap(&Start, &GapEnd);
    const U32 n = (U32)(GapEnd - Start);
    // Marked before the job goes out, so that an overlapping request made meanwhile does not
    // schedule the same bytes again. The widened part is marked as well, since the job reads it.
    MEMCACHE_API.FillState(sZone, Start, n, MEMCACHE_READ_PENDING);
    pDevice->ReadMemAsync(Start, n, ChunkSize, AW, Flags, sZone, Ring);
    // The test is for at or beyond End, as aligning may have moved the end of the gap past the
    // range.
    if (GapEnd >= End) return;
    Start = GapEnd;
  }
  // Reached when five gaps were scheduled and the fifth ended before End. One job for the whole
  // range replaces a long row of small ones, and reads the parts already scheduled once more.
  MEMCACHE_API.FillState(sZone, Addr, NumBytes, MEMCACHE_READ_PENDING);
  pDevice->ReadMemAsync(Addr, NumBytes, ChunkSize, AW, Flags, sZone, Ring);
}

I32 CDeviceDataManager::ReadRegsAsync(CDeviceEventListener* pListener, U32 Cnt) {
  if (pListener == nullptr || Cnt == 0 || Cnt > REG_INDEX_LIST_SIZE) return ASYNC_REFUSED;
  const U32 Serial = _NewSerial();
  const CReplyScope Scope(Serial, _RunGen);
  // The indices are not a parameter: the caller has to place its Cnt indices in the shared index
  // list before the call. The request key takes a copy, so the list may be reused afterwards.
  const U32* paIdx = GetRegIndexList();
  if (DDM::Connected() == nullptr) return _ReadRegsFromCache(Cnt, paIdx, pListener);
  // Registers can be read only from a stopped core, so a running target leads to a refusal and not
  // to a pending request, unlike for memory.
  if (DDM::IsRunning()) return ASYNC_REFUSED;
  const I32 State = _ReadRegsFromCache(Cnt, paIdx, pListener);
  if (DDM::IsFinal(State)) return State;
  _AddPendingRequest(pListener, DREQ_REGS, _RegsKey(Cnt, paIdx), Serial);
  if (State == MEMCACHE_NOT_CACHED && Cnt <= _CoreRegCount()) _ReadInvalidatedRegsAsync(Cnt, paIdx);
  return ASYNC_PENDING;
}

I32 CDeviceDataManager::_ReadInvalidatedRegsAsync(U32 Cnt, const U32* paIdx) {
  CDevice* pDevice = DDM::Connected();
  if (pDevice == nullptr) return 0;
  std::vector<U32> aMissing;
  for (U32 i = 0; i < Cnt; i++) {
    // Marking each register as it is collected also removes duplicates: for the indices 3, 3, 5,
    // all not cached, the second 3 is already being read, so the job covers 3 and 5 and the result
    // is 2.
    if (REGCACHE_GetReg(paIdx[i], nullptr) != MEMCACHE_NOT_CACHED) continue;
    aMissing.push_back(paIdx[i]);
    REGCACHE_SetState(paIdx[i], MEMCACHE_READ_PENDING);
  }
  if (aMissing.empty()) return 0;
  pDevice->ReadRegsAsync((U32)aMissing.size(), aMissing.data());
  return (I32)aMissing.size();
}

I32 CDeviceDataManager::ReadSysRegAsync(CDeviceEventListener* pListener, const char* sReg) {
  if (pListener == nullptr || sReg == nullptr || *sReg == 0) return ASYNC_REFUSED;
  const U32 Serial = _NewSerial();
  const CReplyScope Scope(Serial, _RunGen);
  CDevice* pDevice = DDM::Connected();
  if (pDevice == nullptr) return _ReadSysRegFromCache(sReg, pListener);
  if (DDM::IsRunning()) return ASYNC_REFUSED;
  const I32 State = _ReadSysRegFromCache(sReg, pListener);
  if (DDM::IsFinal(State)) return State;
  _AddPendingRequest(pListener, DREQ_SYS_REG, QByteArray(sReg), Serial);
  if (State == MEMCACHE_NOT_CACHED) pDevice->ReadSysRegAsync(sReg);
  return ASYNC_PENDING;
}

I32 CDeviceDataManager::ReadSymDataAsync(CDeviceEventListener* pListener, const ELF_SYM_LOC& Loc,
                                         U32 Len, U32 Flags, const char* sZone, U32* pSerial) {
  const U32 Serial = _NewSerial();
  // Handed out before any listener can be told, so that a caller answered within this call already
  // knows the serial. It is set even when the request is then refused.
  if (pSerial != nullptr) *pSerial = Serial;
  if (Len > MAX_SYM_DATA || pListener == nullptr || Loc.NumPieces == 0 ||
      !ELFP_LocIsFrameIndependent(&Loc)) {
    return ASYNC_REFUSED;
  }
  const CReplyScope Scope(Serial, _RunGen);
  sZone = ResolveMemZone(sZone);
  U8 abValue[MAX_SYM_DATA] = {};
  // Constant data needs neither cache nor target and is therefore answered first, whatever the
  // state of the connection.
  if (_ReadConstSymData(Loc, Len, abValue, pListener) == 0) return ASYNC_ANSWERED;
  CDevice* pDevice = DDM::Connected();
  if (pDevice == nullptr) return _CompleteSymDataFromCache(Loc, Len, sZone, abValue, pListener);
  I32 State = MEMCACHE_NOT_CACHED;
  if (DDM::IsHalted()) {
    State = _CompleteSymDataFromCache(Loc, Len, sZone, abValue, pListener);
    if (DDM::IsFinal(State)) return State;
  } else if (!ELFP_LocIsInMemory(&Loc)) {
    return ASYNC_REFUSED;
  }
  if (!pDevice->IsMemAccessAllowed(Flags) && ELFP_LocIsInMemory(&Loc)) return ASYNC_REFUSED;
  // The whole location is marked, not just the missing part. A value made of several pieces is
  // then read anew in full, and does not mix older cached pieces with new ones.
  if (State == MEMCACHE_NOT_CACHED) _InvalidateCache(Loc, Len, sZone);
  _AddPendingRequest(pListener, DREQ_SYM, DDM::SymKey(Loc, Len, sZone), Serial,
                     DATA_READ{0, 0, Flags, CDeviceQueue::PRIO_DEFAULT});
  if (State == MEMCACHE_NOT_CACHED) ReadInvalidatedSymDataAsync(Loc, Len, sZone, Flags);
  return ASYNC_PENDING;
}

I32 CDeviceDataManager::ReadInvalidatedSymDataAsync(const ELF_SYM_LOC& Loc, U32 Len,
                                                    const char* sZone, U32 Flags) {
  const ELF_SYM_LOC l = DDM::SizedLoc(Loc, Len);
  if (!ELFP_LocIsFrameIndependent(&l)) {
    LOG_FileOnly(QStringLiteral(
        "CDeviceDataManager::_UpdateCache: not all data location parts have been evaluated"));
    return -1;
  }
  // Memory pieces are scheduled one by one as they are met, while register indices are gathered
  // here and read with a single job after the loop.
  std::vector<U32> aIdx;
  for (U32 i = 0; i < l.NumPieces; i++) {
    const ELF_LOC_PIECE& Piece = l.aPieces[i];
    if (ELFP_LocPieceIsInMemory(&Piece)) {
      const U64 Addr = DDM::PieceAddr(Piece);
      if (Piece.Size == 0 || Piece.Size > 0xFFFFFFFFu) continue;
      _ScheduleGapReads(Addr, (U32)Piece.Size, sZone, 0, (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH), Flags,
                        CDeviceQueue::PRIO_DEFAULT);
    } else if (DDM::IsRegPiece(Piece)) {
      const I32 Index = CDevice::GetProbeRegIndex(Piece.Reg);
      if (Index >= 0) aIdx.push_back((U32)Index);
    } else if (!ELFP_LocPieceIsFrameIndependent(&Piece)) {
      LOG_FileOnly(QStringLiteral(
          "CDeviceDataManager::ReadInvalidatedSymDataAsync: unsupported data piece encountered"));
      // Memory pieces handled before this one have their reads scheduled already, but registers
      // gathered so far are not read.
      return -1;
    }
  }
  if (!aIdx.empty() && aIdx.size() <= _CoreRegCount()) {
    _ReadInvalidatedRegsAsync((U32)aIdx.size(), aIdx.data());
  }
  return 0;
}

//
// Writes
//

void CDeviceDataManager::WriteMemAsync(U64 Addr, U32 NumBytes, const U8* pData, U32 ChunkSize,
                                       I8 AW, U32 Flags, const char* sZone) {
  if (pData == nullptr || NumBytes == 0 || _IsOversized(Addr, NumBytes)) return;
  sZone = ResolveMemZone(sZone);
  CDevice* pDevice = DDM::Connected();
  if (pDevice == nullptr) {
    MEMCACHE_API.Write(sZone, Addr, NumBytes, pData, nullptr);
    return;
  }
  // The cache is not touched on this path. OnDeviceWriteAccess later throws the cached data away,
  // so the new bytes are seen once they are read back.
  pDevice->WriteMemAsync(Addr, NumBytes, const_cast<U8*>(pData), ChunkSize, AW, Flags, sZone);
}

I32 CDeviceDataManager::WriteMemItemAsync(U64 Addr, U32 Size, const void* pValue, U32 Flags) {
  if ((Size != 1 && Size != 2 && Size != 4 && Size != 8) || pValue == nullptr) return -1;
  const char* sZone = ResolveMemZone(nullptr);
  CDevice* pDevice = DDM::Connected();
  if (pDevice == nullptr) return MEMCACHE_API.WriteData(sZone, Addr, Size, pValue);
  // Eight bytes hold the largest size let through by the check above. The swap works in place,
  // which is why it must not run on the caller's memory.
  U8 abItem[8]; // a copy in target order: the caller's value stays as it is
  memcpy(abItem, pValue, Size);
  pDevice->SwapIfDataBigEndian(abItem, Size);
  pDevice->WriteMemAsync(Addr, Size, abItem, 0, 0, Flags, sZone);
  return 0;
}

void CDeviceDataManager::WriteMemMultipleAsync(U32 Cnt, U64* paAddrRanges, U32 NumBytes,
                                               const U8* pData, U32 ChunkSize, U32 Flags,
                                               const char* sZone) {
  CDevice* pDevice = CDevice::GetIfCreated();
  if (pDevice == nullptr) return;
  pDevice->WriteMemMultipleAsync(Cnt, paAddrRanges, NumBytes, const_cast<U8*>(pData), ChunkSize,
                                 Flags, ResolveMemZone(sZone));
}

void CDeviceDataManager::WriteMemBlocksAsync(const QMemBlocks& Blocks, U32 ChunkSize, U32 Flags,
                                             const QString& sZone) {
  if (Blocks.isEmpty()) return;
  std::vector<U64> aRange;
  QByteArray Data;
  for (const CMemBlock& b : Blocks) {
    // Each block gives a start and an exclusive end, and its bytes are appended in the same order.
    // Blocks of 4 bytes at 0x100 and 2 bytes at 0x200 become the ranges 0x100, 0x104, 0x200, 0x202
    // with 6 bytes of data and a count of 2. An end that would wrap is set to the highest 64-bit
    // value.
    const U64 Size = (U64)b.Data.size();
    aRange.push_back(b.Addr);
    aRange.push_back(b.Addr + Size < b.Addr ? ~0ull : b.Addr + Size);
    Data.append(b.Data);
  }
  // The converted name needs a variable of its own, since the pointer passed below leads into it.
  const QByteArray Zone = sZone.toUtf8();
  WriteMemMultipleAsync((U32)Blocks.size(), aRange.data(), (U32)Data.size(),
                        (const U8*)Data.constData(), ChunkSize, Flags,
                        Zone.isEmpty() ? nullptr : Zone.constData());
}

void CDeviceDataManager::WriteRegsAsync(U32 Cnt, U32* paIdx, U64* paValues) {
  CDevice* pDevice = DDM::Connected();
  if (pDevice != nullptr) {
    pDevice->WriteRegsAsync(Cnt, paIdx, paValues);
  } else {
    REGCACHE_PutRegs(Cnt, paIdx, paValues);
  }
}

I32 CDeviceDataManager::WriteSymDataAsync(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone,
                                          U32 Flags, const U8* pData) {
  if (Len > MAX_SYM_DATA || pData == nullptr) return -1;
  sZone = ResolveMemZone(sZone);
  const ELF_SYM_LOC l = DDM::SizedLoc(Loc, Len);
  if (!ELFP_LocIsFrameIndependent(&l)) {
    LOG_FileOnly(QStringLiteral(
        "CDeviceDataManager::WriteSymDataAsync: not all data location parts have been evaluated"));
    return -1;
  }
  bool TooLarge;
  const std::vector<DDM::PIECE_SLOT> aSlot = DDM::VisitPieces(l, Len, &TooLarge);
  if (TooLarge) {
    LOG_FileOnly(QStringLiteral("WriteSymDataAsync::WriteSymDataAsync: data location pieces of "
                                "size > 8 bytes are not yet supported."));
    return -1;
  }
  CDevice* pDevice = CDevice::GetIfCreated();
  U32 Placed = 0;
  // Pieces are sent as they are met. A later piece that cannot be written ends the call with -1,
  // but the jobs for the earlier ones are not taken back.
  for (const DDM::PIECE_SLOT& s : aSlot) {
    const ELF_LOC_PIECE& Piece = l.aPieces[s.Index];
    U8 abPiece[MAX_SYM_DATA] = {}; // a copy: the caller's bytes stay as they are
    memcpy(abPiece, pData + s.Off, s.n);
    const I32 Index = DDM::IsRegPiece(Piece) ? CDevice::GetProbeRegIndex(Piece.Reg) : -1;
    if (pDevice == nullptr) return -1;
    if (Piece.Kind == LOC_ADDR || Piece.Kind == LOC_ADDR_OFFSET) {
      pDevice->SwapIfDataBigEndian(abPiece, s.n);
      pDevice->WriteMemAsync(DDM::PieceAddr(Piece), s.n, abPiece, 0,
                             (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH), Flags, sZone);
    } else if (Index >= 0) {
      U32 Idx = (U32)Index;
      U64 Value = 0;
      memcpy(&Value, abPiece, s.n);
      // A value that is the register plus an offset puts the value less the offset there, as
      // a read adds it.
      if (Piece.Kind == LOC_REG_OFFSET) Value -= (U64)Piece.Offset;
      pDevice->WriteRegsAsync(1, &Idx, &Value);
    } else {
      return -1;
    }
    Placed += s.n;
  }
  // Success requires the pieces to cover the full length: if they take only 4 of 8 bytes the
  // result is -1, although those 4 were sent.
  return Placed == Len ? 0 : -1;
}

void CDeviceDataManager::InstallInstCacheReader() {
  Core::SetInstCacheReadFunc(&_ReadForInstCache);
}

//
// Listener operations: job results into the caches, invalidation on every change
//

void CDeviceDataManager::_InvalidateCaches() {
  // Waiting requests survive this. Data marked as being read loses that mark too, so new requests
  // for it schedule fresh jobs.
  MEMCACHE_API.InvalidateAll();
  REGCACHE_Invalidate();
}

void CDeviceDataManager::_DropEverything() {
  _InvalidateCaches();
  ClearPendingRequests();
}

void CDeviceDataManager::OnDeviceConnectDone(I32) {
  _RunGen++;
  _DropEverything();
}

void CDeviceDataManager::OnDeviceDisconnectDone() {
  _RunGen++;
  _DropEverything();
}

void CDeviceDataManager::OnDeviceResumeDone(I32) {
  // The new generation comes with the invalidation, but the waiting requests stay. They may still
  // be answered by later results, and IsReplyCurrent then reports them as asked in an earlier
  // state.
  _RunGen++;
  _InvalidateCaches();
}

void CDeviceDataManager::OnDeviceHaltDone(U64, I32) {
  _RunGen++;
  _InvalidateCaches();
}

void CDeviceDataManager::OnDeviceResetDone(U64, I32) {
  _RunGen++;
  _InvalidateCaches();
}

void CDeviceDataManager::OnDeviceStepped(U64) {
  _RunGen++;
  _InvalidateCaches();
}

void CDeviceDataManager::OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                                             U8* paStatus) {
  if (DDM::Connected() == nullptr || paData == nullptr || paStatus == nullptr) return;
  // The data has to be in the cache before the passes run, as they look only there. Symbol
  // requests get a pass too because their pieces may lie in this memory.
  MEMCACHE_API.Write(ResolveMemZone(sZone), Addr, NumBytes, paData, paStatus);
  _ProcessPendingRequests(this, DREQ_MEM);
  _ProcessPendingRequests(this, DREQ_SYM);
}

void CDeviceDataManager::OnDeviceReadMemFailed(U64 Addr, U32 NumBytes, const char* sZone) {
  if (DDM::Connected() == nullptr) return;
  // Two digits for each address byte, and at least eight: an address size of 8 gives 16 digits, a
  // size of 2 still gives 8.
  const U32 Digits = 2 * std::max<U32>(Core::Info.DefaultAddrSize, 4);
  LOG_FileOnly(QStringLiteral("Target memory readout of %1 bytes @ 0x%2 failed or not possible.")
                   .arg(NumBytes)
                   .arg(QString::number(Addr, 16).toUpper().rightJustified((int)Digits, '0')));
  // Failed is a state of its own: such bytes do not start a new read by themselves, as bytes
  // marked not cached would, until the caches are invalidated.
  MEMCACHE_API.FillState(ResolveMemZone(sZone), Addr, NumBytes, MEMCACHE_FAILED);
  _ProcessPendingRequests(this, DREQ_MEM);
  _ProcessPendingRequests(this, DREQ_SYM);
}

void CDeviceDataManager::OnDeviceReadSysRegDone(const char* sReg, U64 Value) {
  if (DDM::IsRunning()) return;
  REGCACHE_PutSysReg(sReg, Value);
  _ProcessPendingRequests(this, DREQ_SYS_REG);
}

void CDeviceDataManager::OnDeviceReadSysRegFailed(const char*) {
  if (DDM::IsRunning()) return;
  _ProcessPendingRequests(this, DREQ_SYS_REG);
}

void CDeviceDataManager::OnDeviceReadRegsDone(U32 Cnt, U32* paIdx, U64* paValues, U8* paStatus) {
  // A result that comes in after the core was started again describes a state that is gone, so it
  // is not stored.
  if (DDM::IsRunning() || paIdx == nullptr || paValues == nullptr) return;
  DDM::StoreRegs(Cnt, paIdx, paValues, paStatus);
  _ProcessPendingRequests(this, DREQ_REGS);
  _ProcessPendingRequests(this, DREQ_SYM);
}

void CDeviceDataManager::OnDeviceReadRegsFailed(U32 Cnt, U32* paIdx) {
  if (DDM::IsRunning() || paIdx == nullptr) return;
  for (U32 i = 0; i < Cnt; i++)
    REGCACHE_SetState(paIdx[i], MEMCACHE_FAILED);
  _ProcessPendingRequests(this, DREQ_REGS);
  _ProcessPendingRequests(this, DREQ_SYM);
}

void CDeviceDataManager::OnDeviceResetExecStateDone() {
  _RunGen++;
  _DropEverything();
}

void CDeviceDataManager::OnDeviceEvalBPCondition(U64) {
  // The run generation stays the same here, so answers to requests made before the evaluation
  // still count as current.
  _InvalidateCaches();
}

void CDeviceDataManager::OnDeviceEndianessChanged(I32, I32) {
  _DropEverything();
}

// A write may change any cached byte or register. The target stays halted, so the windows
// do not ask again: what they wait for is read again here.
void CDeviceDataManager::OnDeviceWriteAccess(bool) {
  // The order matters: the reread schedules only what is marked not cached, so without the
  // invalidation first it would find nothing to do. The generation is not raised, and the answers
  // still count as current.
  _InvalidateCaches();
  _RereadPendingData();
}

void CDeviceDataManager::_RereadPendingData() {
  CDevice* pDevice = DDM::Connected();
  if (pDevice == nullptr || !DDM::IsHalted()) return;
  const QList<DATA_REQUEST*> Pending = _Pending; // scheduling reads adds no requests
  for (const DATA_REQUEST* p : Pending) {
    const QByteArray& Key = p->Key;
    if (p->Kind == DREQ_MEM && Key.size() >= (int)DREQ_MEM_KEY_SIZE) {
      // The read is repeated with the parameters of the latest asking. Where two requests overlap,
      // the first marks the shared bytes as being read and the second adds jobs only for what is
      // left.
      _ScheduleGapReads(_Get<U64>(Key, 0), _Get<U32>(Key, 8), _ZoneOf(Key, DREQ_MEM_KEY_SIZE),
                        p->Read.ChunkSize, p->Read.AW, p->Read.Flags, p->Read.Ring);
    } else if (p->Kind == DREQ_REGS) {
      std::vector<U32> aIdx;
      if (_RegsOfKey(Key, &aIdx) && !aIdx.empty() && aIdx.size() <= _CoreRegCount())
        _ReadInvalidatedRegsAsync((U32)aIdx.size(), aIdx.data());
    } else if (p->Kind == DREQ_SYS_REG) {
      if (REGCACHE_GetSysReg(Key.constData(), nullptr) == MEMCACHE_NOT_CACHED)
        pDevice->ReadSysRegAsync(Key.constData());
    } else if (p->Kind == DREQ_SYM && Key.size() >= (int)DREQ_SYM_KEY_SIZE) {
      ReadInvalidatedSymDataAsync(_Get<ELF_SYM_LOC>(Key, 4), _Get<U32>(Key, 0),
                                  _ZoneOf(Key, DREQ_SYM_KEY_SIZE), p->Read.Flags);
    }
  }
}
