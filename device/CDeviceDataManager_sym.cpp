// The target data cache: symbol data of at most 8 bytes in up to two pieces (constants,
// memory, registers), read from the caches or the target, and the cache updates for it.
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
#include "device/probeif.h"

namespace {

// Reads a small symbol value from its evaluated location and keeps the memory and register caches
// in step with what was read. ReadSymData tries a constant first, then the caches, then the
// target, and hands the outcome of the target read, good or bad, to _UpdateCache. DDM::VisitPieces
// splits a location into slots that say which bytes of the value a piece fills, and the states of
// the pieces are merged into one result. _CompleteSymDataFromCache is the variant that can also
// tell a listener. ReadSymData resolves the zone name once, before the first cache access, and
// passes the resolved name on.
const char* const _sTooLarge = "data location pieces of size > 8 bytes are not yet supported.";
const char* const _sNotEvaluated = "not all data location parts have been evaluated";

void _LogFile(const char* sFunc, const char* sText) {
  LOG_FileOnly(
      QStringLiteral("CDeviceDataManager::%1: %2").arg(QLatin1String(sFunc), QLatin1String(sText)));
}

// A register location: one piece of kind 4 or 5, or several whose first is, not mixed.
bool _IsRegLoc(const ELF_SYM_LOC& Loc) {
  return Loc.NumPieces > 0 && DDM::IsRegPiece(Loc.aPieces[0]) && !ELFP_LocIsMixed(&Loc);
}

// The value of a register piece: kind 5 is the register plus its offset.
U64 _RegPieceValue(const ELF_LOC_PIECE& Piece, U64 Reg) {
  // The unsigned addition wraps, so an offset of -8 on 0x20001000 gives 0x20000FF8.
  return Piece.Kind == LOC_REG_OFFSET ? Reg + (U64)Piece.Offset : Reg;
}

// The cached value of a register piece and its state.
I32 _ReadCachedReg(const ELF_LOC_PIECE& Piece, U64* pValue) {
  *pValue = 0;
  I32 State = MEMCACHE_NOT_CACHED;
  // With a task selected the value comes from the hook, which takes the piece's own register
  // number; otherwise it comes from the register cache, which goes by probe index. Without a hook
  // or an index the state stays not cached.
  if (DDM::RtosTaskSelected != 0) {
    if (DDM::pfReadFrameReg != nullptr) State = DDM::pfReadFrameReg(Piece.Reg, pValue);
  } else {
    const I32 Index = CDevice::GetProbeRegIndex(Piece.Reg);
    if (Index >= 0) State = REGCACHE_GetReg((U32)Index, pValue);
  }
  *pValue = _RegPieceValue(Piece, *pValue);
  return State;
}

I32 _Merge(bool First, I32 State, I32 Piece) {
  // The start value of State is no piece's state, so the first piece replaces it instead of being
  // merged with it.
  return First ? Piece : MEMCACHE_API.MergeStates(State, Piece);
}

// Reads one register from the target through the device, for a piece.
I32 _ReadRegFromTarget(CDevice* pDevice, U32 Index, U64* pValue) {
  if (pDevice == nullptr) return -1;
  // Preset to failed, so the register counts as read only if the device sets its status byte to 0.
  U8 Status = 1;
  return pDevice->ReadRegs(1, &Index, pValue, &Status) == 0 && Status == 0 ? 0 : -1;
}

} // namespace

// Returns 0 with the value, or -1. pData may be null when just the caches are to be filled. After
// a failed target read it still receives Len bytes, zero where nothing was read; the early -1
// returns leave it untouched.
I32 CDeviceDataManager::ReadSymData(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone, U8* pData) {
  if (Len > MAX_SYM_DATA) return -1;
  U8 abValue[MAX_SYM_DATA] = {};
  if (_ReadConstSymData(Loc, Len, abValue, nullptr) == 0) {
    if (pData != nullptr) memcpy(pData, abValue, Len);
    return 0;
  }
  sZone = ResolveMemZone(sZone);
  if (DDM::Connected() == nullptr || DDM::IsHalted()) {
    // Just a valid state ends the call here: with a connected device, a cached failure leads to
    // another try on the target.
    const I32 State = _CompleteSymDataFromCache(Loc, Len, sZone, abValue, nullptr);
    if (State == MEMCACHE_VALID) {
      if (pData != nullptr) memcpy(pData, abValue, Len);
      return 0;
    }
    if (DDM::Connected() == nullptr) return -1;
  } else if (ELFP_LocIsInMemory(&Loc)) {
    // The running core may have changed this memory, so the old bytes are dropped before the new
    // read.
    _InvalidateCache(Loc, Len, sZone);
  } else if (!ELFP_LocIsInRegisters(&Loc)) {
    return -1;
  }
  memset(abValue, 0, sizeof(abValue));
  const I32 r = Loc.NumPieces == 0 ? 1 : _ReadSymDataFromTarget(Loc, Len, sZone, abValue);
  _UpdateCache(r != 0, Loc, Len, sZone, abValue);
  if (pData != nullptr) memcpy(pData, abValue, Len);
  return r == 0 ? 0 : -1;
}

I32 CDeviceDataManager::_ReadSymDataFromCache(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone,
                                              U8* pData) {
  if (Loc.NumPieces == 0) return MEMCACHE_FAILED;
  const ELF_SYM_LOC l = DDM::SizedLoc(Loc, Len);
  bool TooLarge;
  // For Len 8 and two pieces of 4 bytes, piece 0 fills bytes 0 to 3 and piece 1 bytes 4 to 7; for
  // a big-endian program file piece 1 comes first and fills bytes 0 to 3.
  const std::vector<DDM::PIECE_SLOT> aSlot = DDM::VisitPieces(l, Len, &TooLarge);
  if (TooLarge) {
    _LogFile("_ReadSymDataFromCache", _sTooLarge);
    return MEMCACHE_FAILED;
  }
  const bool InMemory = ELFP_LocIsFrameIndependent(&l) && ELFP_LocIsInMemory(&l);
  // A mixed register location ends as failed here, while _ReadSymDataFromTarget takes its pieces
  // one by one and has no such test.
  if (!InMemory && (!_IsRegLoc(l) || !ELFP_LocIsFrameIndependent(&l))) {
    _LogFile("_ReadSymDataFromCache", "data location piece could not be evaluated.");
    return MEMCACHE_FAILED;
  }
  I32 State = MEMCACHE_NOT_CACHED;
  for (size_t k = 0; k < aSlot.size(); k++) {
    const ELF_LOC_PIECE& Piece = l.aPieces[aSlot[k].Index];
    // Each piece is read into this one U64, which is why pieces of more than 8 bytes are turned
    // away above.
    U64 Value = 0;
    I32 PieceState;
    if (InMemory) {
      PieceState = MEMCACHE_API.ReadData(sZone, DDM::PieceAddr(Piece), (U32)Piece.Size, &Value);
    } else {
      PieceState = _ReadCachedReg(Piece, &Value);
    }
    memcpy(pData + aSlot[k].Off, &Value, aSlot[k].n);
    State = _Merge(k == 0, State, PieceState);
  }
  return State;
}

I32 CDeviceDataManager::_ReadConstSymData(const ELF_SYM_LOC& Loc, U32 Len, U8* pData,
                                          CDeviceEventListener* pListener) {
  // The 1 says that the location is no constant, so the caller goes on with the caches.
  if (!ELFP_LocIsConstant(&Loc)) return 1;
  const U64 Value = Loc.aPieces[0].Value;
  // On a little-endian host these are the low bytes: 0x12345678 with Len 2 gives 78 56.
  memcpy(pData, &Value, std::min<U32>(Len, MAX_SYM_DATA));
  if (pListener != nullptr) pListener->OnDeviceReadSymDataDone(&Loc, Len, nullptr, pData);
  return 0;
}

I32 CDeviceDataManager::_CompleteSymDataFromCache(const ELF_SYM_LOC& Loc, U32 Len,
                                                  const char* sZone, U8* pData,
                                                  CDeviceEventListener* pListener) {
  if (Len > MAX_SYM_DATA) return MEMCACHE_FAILED;
  if (ELFP_LocIsConstant(&Loc)) return _ReadConstSymData(Loc, Len, pData, pListener);
  U8 abValue[MAX_SYM_DATA] = {};
  const I32 State = _ReadSymDataFromCache(Loc, Len, sZone, abValue);
  // No answer yet: pData and the listener stay untouched, and the caller can still turn to the
  // target.
  if (!DDM::IsFinal(State)) return State;
  // One piece may have delivered bytes before another failed, so a failure always hands out zeros.
  if (State != MEMCACHE_VALID) memset(abValue, 0, sizeof(abValue));
  memcpy(pData, abValue, Len);
  if (pListener != nullptr) {
    if (State == MEMCACHE_VALID) {
      pListener->OnDeviceReadSymDataDone(&Loc, Len, sZone, pData);
    } else {
      pListener->OnDeviceReadSymDataFailed(&Loc, Len, sZone);
    }
  }
  return State;
}

I32 CDeviceDataManager::_ReadSymDataFromTarget(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone,
                                               U8* pData) {
  if (Loc.NumPieces == 1) {
    // A single piece is read with the requested length, not with its own Size.
    return Len == 0 ? 1 : _ReadSymPieceFromTarget(Loc.aPieces[0], Len, sZone, pData);
  }
  const ELF_SYM_LOC l = DDM::SizedLoc(Loc, Len);
  bool TooLarge;
  const std::vector<DDM::PIECE_SLOT> aSlot = DDM::VisitPieces(l, Len, &TooLarge);
  if (TooLarge) {
    _LogFile("_ReadSymDataFromTarget", _sTooLarge);
    return 1;
  }
  I32 State = 0;
  for (size_t k = 0; k < aSlot.size(); k++) {
    const ELF_LOC_PIECE& Piece = l.aPieces[aSlot[k].Index];
    // The piece is read whole into its own buffer, because its slot may take fewer bytes than the
    // piece has.
    U8 abPiece[MAX_SYM_DATA] = {};
    const I32 r = _ReadSymPieceFromTarget(Piece, (U32)Piece.Size, sZone, abPiece);
    memcpy(pData + aSlot[k].Off, abPiece, aSlot[k].n);
    State = _Merge(k == 0, State, r);
  }
  return aSlot.empty() ? 1 : State;
}

I32 CDeviceDataManager::_ReadSymPieceFromTarget(const ELF_LOC_PIECE& Piece, U32 Len,
                                                const char* sZone, U8* pData) {
  const bool Reg = DDM::IsRegPiece(Piece);
  // The kinds other than registers are tested as a range, so their enum values from LOC_CONST to
  // LOC_ADDR_OFFSET must stay together.
  if (Reg ? !ELFP_LocPieceIsFrameIndependent(&Piece)
          : Piece.Kind < LOC_CONST || Piece.Kind > LOC_ADDR_OFFSET) {
    return 1;
  }
  Len = std::min<U32>(Len, MAX_SYM_DATA);
  memset(pData, 0, Len);
  if (Piece.Kind == LOC_CONST) {
    memcpy(pData, &Piece.Value, Len);
    return 0;
  }
  CDevice* pDevice = CDevice::GetIfCreated();
  if (!Reg) {
    if (pDevice == nullptr || Len == 0) return 1;
    U8 abStatus[MAX_SYM_DATA];
    const I32 Done =
        pDevice->ReadMemDirect(DDM::PieceAddr(Piece), sZone, Len, 0,
                               (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH), 0, pData, abStatus);
    // A short read fails as a whole, and the bytes that did arrive are cleared.
    if (Done != (I32)Len) {
      memset(pData, 0, Len);
      return 1;
    }
    pDevice->SwapIfDataBigEndian(pData, Len);
    return 0;
  }
  const I32 Index = CDevice::GetProbeRegIndex(Piece.Reg);
  if (Index < 0) return 1;
  U64 Value = 0;
  // A valid cached register needs no probe access and not even a device; a cached failure is read
  // again.
  if (REGCACHE_GetReg((U32)Index, &Value) != MEMCACHE_VALID) {
    if (_ReadRegFromTarget(pDevice, (U32)Index, &Value) != 0) return 1;
    // The bare register is cached before the offset is added, so that pieces with other offsets
    // can use it too.
    REGCACHE_PutRegs(1, (const U32*)&Index, &Value);
  }
  Value = _RegPieceValue(Piece, Value);
  memcpy(pData, &Value, Len);
  return 0;
}

void CDeviceDataManager::_UpdateCache(bool Failed, const ELF_SYM_LOC& Loc, U32 Len,
                                      const char* sZone, const U8* pData) {
  if (!ELFP_LocIsFrameIndependent(&Loc)) {
    _LogFile("_UpdateCache", _sNotEvaluated);
    return;
  }
  const ELF_SYM_LOC l = Loc.NumPieces == 1 ? DDM::SizedLoc(Loc, Len) : DDM::CleanLoc(Loc);
  bool TooLarge;
  const std::vector<DDM::PIECE_SLOT> aSlot = DDM::VisitPieces(l, Len, &TooLarge);
  for (const DDM::PIECE_SLOT& s : aSlot) {
    const ELF_LOC_PIECE& Piece = l.aPieces[s.Index];
    if (ELFP_LocPieceIsInMemory(&Piece)) {
      const U64 Addr = DDM::PieceAddr(Piece);
      // Failed stands for the whole location: when one of two pieces could not be read, both are
      // marked.
      if (Failed) {
        MEMCACHE_API.FillState(sZone, Addr, s.n, MEMCACHE_FAILED);
      } else if (s.n == 2 || s.n == 4 || s.n == 8) {
        // Pieces of 2, 4 or 8 bytes go to the cache as one value, other sizes such as 1 or 3 as a
        // run of bytes.
        U64 Value = 0;
        memcpy(&Value, pData + s.Off, s.n);
        MEMCACHE_API.WriteData(sZone, Addr, s.n, &Value);
      } else {
        MEMCACHE_API.Write(sZone, Addr, s.n, pData + s.Off, nullptr);
      }
    } else if (DDM::IsRegPiece(Piece) && Piece.Kind == LOC_REG) {
      // Pieces with an offset do not get here: their bytes in pData are the sum, not the
      // register's own value.
      const I32 Index = CDevice::GetProbeRegIndex(Piece.Reg);
      if (Index < 0) continue;
      if (Failed) {
        REGCACHE_SetState((U32)Index, MEMCACHE_FAILED);
      } else {
        U64 Value = 0;
        memcpy(&Value, pData + s.Off, s.n);
        REGCACHE_PutRegs(1, (const U32*)&Index, &Value);
      }
    }
  }
  // The pieces ahead of the oversized one have been updated by now.
  if (TooLarge) _LogFile("_UpdateCache", _sTooLarge);
}

void CDeviceDataManager::_InvalidateCache(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone) {
  if (!ELFP_LocIsFrameIndependent(&Loc)) {
    _LogFile("_InvalidateCache", _sNotEvaluated);
    return;
  }
  const ELF_SYM_LOC l = Loc.NumPieces == 1 ? DDM::SizedLoc(Loc, Len) : DDM::CleanLoc(Loc);
  // The pieces are walked directly, without slots, so a piece is dropped in full even where Len
  // covers fewer of its bytes.
  for (U32 i = 0; i < std::min<U32>(l.NumPieces, 2); i++) {
    const ELF_LOC_PIECE& Piece = l.aPieces[i];
    if (ELFP_LocPieceIsInMemory(&Piece)) {
      // A plain cast would turn a size of 0x100000000 into 0 and drop nothing; the limit makes it
      // 0xFFFFFFFF.
      const U32 n = (U32)std::min<U64>(Piece.Size, 0xFFFFFFFFu);
      MEMCACHE_API.FillState(sZone, DDM::PieceAddr(Piece), n, MEMCACHE_NOT_CACHED);
    } else if (DDM::IsRegPiece(Piece)) {
      const I32 Index = CDevice::GetProbeRegIndex(Piece.Reg);
      // Unlike in _UpdateCache, pieces with an offset count here as well, since their base
      // register is what the cache holds.
      if (Index >= 0) REGCACHE_SetState((U32)Index, MEMCACHE_NOT_CACHED);
    }
  }
}
