// CDeviceDataManager: the target data cache. Windows, symbol values, expressions and
// plug-ins read and write target memory, registers, system registers and symbol data through
// it; it answers from the memory image cache and the register cache while the target stands
// and the data is cached, and goes to the target otherwise.
//
// The synchronous operations return the data at once and call the device directly on the
// calling thread (CDeviceDataManager.cpp, CDeviceDataManager_sym.cpp). The asynchronous ones
// answer through the requester's listener operations: at once when the caches can, else
// after the read jobs they schedule for the missing data complete; the manager's own listener
// operations fill the caches and drop them when the target runs, stops or changes
// (CDeviceDataManager_async.cpp).
//
// Cache states are MEMCACHE_STATE values (0 valid, 1 failed, 2 read pending, 3 not cached);
// the merged state of several bytes is the highest. 0 and 1 are final; while no target is
// connected every state is, since the cache is all there is. A zone name may be null (the
// default zone) and is resolved with ResolveMemZone first. GUI thread only: the caches and
// the pending requests have no lock.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "core/qutil.h"
#include "core/types.h"
#include "device/CDeviceEventListener.h"
#include "elf/elfp_loc.h"

class CDeviceDataManager : public CDeviceEventListener {
public:
  enum : U32 {
    MAX_SYM_DATA = 8,           // bytes of symbol data handled
    REG_INDEX_LIST_SIZE = 1000, // entries of the shared register-index list
    STRING_READ_SIZE = 64,      // bytes ReadTargetString reads
  };
  // Results of the asynchronous reads while a target is connected.
  enum : I32 {
    ASYNC_ANSWERED = 0, // the listener has been told
    ASYNC_REFUSED = 1,  // error or no access now; nobody is told
    ASYNC_PENDING = 2,  // the listener is told when the data arrives
  };

  // The instance, made on first use; it lives to the end of the program.
  static CDeviceDataManager* GetInstance();
  // The instance, or null while none was made.
  static CDeviceDataManager* GetIfCreated();

  // The shared register-index list: a caller writes the probe register indices it wants,
  // then calls ReadRegsAsync or PutRegsToCache with their count.
  static U32* GetRegIndexList();

  // ---- Memory zones ----
  // A non-empty name unchanged; an empty or null one while connected and running the
  // "memory zone while running" setting unless it is empty or "Default"; else null.
  static const char* ResolveMemZone(const char* sZone);
  static bool IsSameMemZone(const char* a, const char* b);

  // ---- Synchronous access ----
  // Bytes read from the target, or NumBytes when the cache answered (status bytes 1 mark
  // failed bytes). Without a status buffer a cache answer holding any byte that is not valid
  // is -1, so that such a caller never takes unknown bytes for data.
  I32 ReadMem(U64 Addr, const char* sZone, U32 NumBytes, U32 ChunkSize, I8 AW, U32 Flags,
              U8* paData, U8* paStatus);
  // An item of 1, 2, 4 or 8 bytes in host order; the size, or -1; 0 for other sizes.
  I32 ReadMemItem(U64 Addr, U32 Size, U32 Flags, void* pValue);
  // The merged state of a cached item (default zone as resolved).
  I32 ReadMemItemFromCache(U64 Addr, U32 Size, void* pValue);
  // Writes into the cache only, the bytes valid; the bytes stored or -1.
  I32 WriteMemToCache(U64 Addr, U32 Len, const U8* pData);
  // The zero-terminated text at Addr (at most 63 characters and the zero); 0 or -1.
  I32 ReadTargetString(U64 Addr, QByteArray& Out);
  I32 ReadRegs(U32 Cnt, U32* paIdx, U64* paValues, U8* paStatus);
  // Stores values for the first Cnt indices of the shared list; the number stored as valid.
  I32 PutRegsToCache(U32 Cnt, const U64* paValues, const U8* paStatus);
  I32 ReadSysReg(const char* sReg, U64* pValue);
  bool IsSysRegSupported(const char* sReg);
  // Up to 8 bytes of symbol data as a host-order value; 0 or -1.
  I32 ReadSymData(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone, U8* pData);

  // ---- Asynchronous requests ----
  // 0 answered, 1 refused, 2 pending; not connected, the merged cache state (told always).
  I32 ReadMemAsync(CDeviceEventListener* pListener, U64 Addr, U32 NumBytes, const char* sZone,
                   U32 ChunkSize, I8 AW, U32 Flags, I32 Ring);
  I32 ReadRegsAsync(CDeviceEventListener* pListener, U32 Cnt);
  I32 ReadSysRegAsync(CDeviceEventListener* pListener, const char* sReg);
  // *pSerial (when given) receives the request's serial before any answer is told.
  I32 ReadSymDataAsync(CDeviceEventListener* pListener, const ELF_SYM_LOC& Loc, U32 Len, U32 Flags,
                       const char* sZone, U32* pSerial = nullptr);
  I32 ReadInvalidatedSymDataAsync(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone, U32 Flags);
  void WriteMemAsync(U64 Addr, U32 NumBytes, const U8* pData, U32 ChunkSize, I8 AW, U32 Flags,
                     const char* sZone);
  // The caller's value stays as it is.
  I32 WriteMemItemAsync(U64 Addr, U32 Size, const void* pValue, U32 Flags);
  void WriteMemMultipleAsync(U32 Cnt, U64* paAddrRanges, U32 NumBytes, const U8* pData,
                             U32 ChunkSize, U32 Flags, const char* sZone);
  // One range per block: its run address and its bytes.
  void WriteMemBlocksAsync(const QMemBlocks& Blocks, U32 ChunkSize, U32 Flags,
                           const QString& sZone);
  void WriteRegsAsync(U32 Cnt, U32* paIdx, U64* paValues);
  // The caller's bytes stay as they are.
  I32 WriteSymDataAsync(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone, U32 Flags,
                        const U8* pData);
  // Every asynchronous read is a request with its own serial that remembers the run-state
  // generation it was asked in (connects, disconnects, resumes, halts, resets and steps the
  // manager has seen). While a listener is told an answer, these describe the request
  // answered, so that a listener waiting for one request recognises the reply to an older
  // one, and one asked before the target ran or stopped again. 0 and false outside answers.
  U32 GetReplySerial() const;
  bool IsReplyCurrent() const;
  U32 GetRunGeneration() const;
  // Discards every pending request without telling its listener.
  void ClearPendingRequests();
  // Installs the asynchronous memory read as the instruction cache's target reader.
  void InstallInstCacheReader();

  // ---- Listener operations that keep the caches in step ----
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                           U8* paStatus) override;
  void OnDeviceReadMemFailed(U64 Addr, U32 NumBytes, const char* sZone) override;
  void OnDeviceReadSysRegDone(const char* sReg, U64 Value) override;
  void OnDeviceReadSysRegFailed(const char* sReg) override;
  void OnDeviceReadRegsDone(U32 Cnt, U32* paIdx, U64* paValues, U8* paStatus) override;
  void OnDeviceReadRegsFailed(U32 Cnt, U32* paIdx) override;
  void OnDeviceResetExecStateDone() override;
  void OnDeviceEvalBPCondition(U64 Addr) override;
  void OnDeviceEndianessChanged(I32 PrevDataOrder, I32 PrevCodeOrder) override;
  void OnDeviceWriteAccess(bool IsRegAccess) override;

  // ---- Internals shared by the synchronous and the asynchronous side ----
  // Merged state of the symbol data in the caches, the value placed into pData.
  I32 _ReadSymDataFromCache(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone, U8* pData);
  // 0 and the constant (the listener told) for a constant location, else 1.
  I32 _ReadConstSymData(const ELF_SYM_LOC& Loc, U32 Len, U8* pData,
                        CDeviceEventListener* pListener);
  // The cache's state; a final one is told to the listener.
  I32 _CompleteSymDataFromCache(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone, U8* pData,
                                CDeviceEventListener* pListener);
  I32 _ReadSymDataFromTarget(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone, U8* pData);
  I32 _ReadSymPieceFromTarget(const ELF_LOC_PIECE& Piece, U32 Len, const char* sZone, U8* pData);
  void _UpdateCache(bool Failed, const ELF_SYM_LOC& Loc, U32 Len, const char* sZone,
                    const U8* pData);
  void _InvalidateCache(const ELF_SYM_LOC& Loc, U32 Len, const char* sZone);
  I32 _ReadMemFromCache(U64 Addr, U32 NumBytes, const char* sZone, CDeviceEventListener* pListener);
  I32 _ReadRegsFromCache(U32 Cnt, const U32* paIdx, CDeviceEventListener* pListener);
  I32 _ReadSysRegFromCache(const char* sReg, CDeviceEventListener* pListener);
  void _ScheduleGapReads(U64 Addr, U32 NumBytes, const char* sZone, U32 ChunkSize, I8 AW, U32 Flags,
                         I32 Ring);
  I32 _ReadInvalidatedRegsAsync(U32 Cnt, const U32* paIdx);
  // Reads again, while halted, what the pending requests wait for and an invalidation dropped.
  void _RereadPendingData();
  void _DropListenerRequests(CDeviceEventListener* pListener);

private:
  CDeviceDataManager();
  ~CDeviceDataManager() override;

  void _InvalidateCaches();
  void _DropEverything();
};

namespace DDM {
// Non-zero while the RTOS view shows a task other than the CPU's own context; register values
// of symbol data then come from the frame register set instead of the register cache. 0
// until plug-in scripting exists, then set by its RTOS window; read without a lock.
extern int RtosTaskSelected;
// Reads a core register from the core support module's frame register set of kind 0,
// frame 0: its status byte, 3 when the set or the register does not exist. Installed by the
// core support module; null reads as 3.
typedef I32 FRAME_REG_FUNC(U32 CoreReg, U64* pValue);
extern FRAME_REG_FUNC* pfReadFrameReg;
} // namespace DDM
