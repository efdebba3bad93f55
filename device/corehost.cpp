// The host table handed to the core support plug-in: the functions through which it reads
// the program, the code image, the target and the debugger's symbol, frame and register
// knowledge, and logs; and the instruction decoder hooks.
#include <algorithm>
#include <cstring>

#include <QMutexLocker>
#include <QThread>
#include <elf.h>

#include "core/codeimg.h"
#include "core/cursor.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/sysvar.h"
#include "device/CCallStack.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/coreanalyze.h"
#include "device/coremod_priv.h"
#include "device/corequery.h"
#include "device/corequery_priv.h"
#include "device/targettogui.h"
#include "elf/elfp.h"
#include "symbols/symdb.h"

namespace Core {

namespace {

// Log flags of the host log per type off the device thread, and the device log flags on it.
// clang-format off
const struct { U32 AppFlags; U32 DeviceFlags; } _aLogFlags[] = {
  {HOST_LOG_ERROR_FLAGS,   MSG_ERROR},   // CORE_LOG_ERROR
  {HOST_LOG_WARNING_FLAGS, MSG_WARNING}, // CORE_LOG_WARNING: log file only
  {HOST_LOG_INFO_FLAGS,    MSG_INFO},    // CORE_LOG_INFO
};
// clang-format on

bool _OnDeviceThread() {
  CDevice* p = CDevice::GetIfCreated();
  return p != nullptr && QThread::currentThread() == p;
}

// The entries that read the program file hold the symbol-database mutex, which serialises
// every use of the parser; the names they hand out live until the file is closed under it.

// Entry 0: the mapping symbol covering the address and the stretch up to the next one.
int _MapSymRange(U64 Addr, const char** psName, U64* pStart, U64* pEnd) {
  QMutexLocker Lock(&ELF_Mutex());
  const U64 a = ELFP_UnrelocateAddr(Addr, 0);
  const I64 Index = FindMappingSymbolUnrelocated(a);
  const CORE_MAP_SYM* p = GetMapSym(Index);
  if (p == nullptr) return -1;
  if (psName) *psName = p->sName;
  if (pStart) *pStart = ELFP_RelocateAddr(p->Addr, 1, 0);
  if (pEnd) *pEnd = ELFP_RelocateAddr(NextMapSymOrImageEnd(p->Addr), 0, 1);
  return (int)Index;
}

// Entry 1: the symbol starting at the address, else the one holding it.
int _SymAtAddr(U64 Addr, const char** psName, U64* pOffset) {
  QMutexLocker Lock(&ELF_Mutex());
  if (IsAnalyzing()) return -1;
  I64 Sym = GetSymbolAtAddr(Addr, true, CORE_SYM_PREFERRED, psName, pOffset);
  if (Sym < 0) Sym = GetSymbolAtAddr(Addr, false, CORE_SYM_PREFERRED, psName, pOffset);
  return (int)Sym;
}

// Entry 2: the symbol that the data word (or instruction word) at the address names.
int _SymForData(U64 Addr, const char** psName, U64* pSymAddr) {
  QMutexLocker Lock(&ELF_Mutex());
  if (IsAnalyzing()) return -1;
  const U32 Size = IsDataAddr(Addr) ? GetDataItemSize(Addr) : GetInstSize(Addr);
  if (Size != 1 && Size != 2 && Size != 4 && Size != 8) return -1;
  const U8* p = ELFP_GetImageBytes(Addr, Addr + Size);
  if (p == nullptr) return -1;
  const U64 Value = CURSOR_Load(p, Size, _MapState().ByteOrder == 1);
  return ELFP_GetRelocTargetAtAddr(Addr, Value, psName, pSymAddr);
}

// Entry 4: bytes of the program image; the size, 0 for none asked, or -1.
int _ReadProg(U64 Addr, U32 NumBytes, void* pData) {
  QMutexLocker Lock(&ELF_Mutex());
  if (NumBytes == 0) return 0;
  const U8* p = ELFP_GetImageBytes(Addr, Addr + NumBytes);
  if (p == nullptr || pData == nullptr) return -1;
  memcpy(pData, p, NumBytes);
  return (int)NumBytes;
}

// Whether the target may be read now: halted, or readable while it runs.
bool _CanReadTarget(CDevice* p, bool OnDeviceThread) {
  if (p->IsHalted()) return true;
  const bool Halted = OnDeviceThread ? p->IsTargetHalted() : p->IsHaltReported();
  return Halted || p->IsBMAAvailable();
}

// The last source of entry 3: the memory image cache off the device thread, else the target
// (the cache updated afterwards off the device thread): 0, or -1.
int _ReadTarget(U64 Addr, U32 NumBytes, U8* pData) {
  const bool OnDeviceThread = _OnDeviceThread();
  const char* sZone = CDeviceDataManager::ResolveMemZone(nullptr);
  if (!OnDeviceThread && MEMCACHE_API.Read != nullptr &&
      MEMCACHE_API.Read(sZone, Addr, NumBytes, pData, nullptr) == MEMCACHE_VALID) {
    return 0;
  }
  CDevice* p = CDevice::GetIfCreated();
  if (p == nullptr || !p->IsConnected() || !_CanReadTarget(p, OnDeviceThread)) return -1;
  const char* sProbeZone = (sZone != nullptr && strcmp(sZone, "Default") == 0) ? nullptr : sZone;
  const I8 AW = (I8)SYSVAR_GetInt(VAR_ACCESS_WIDTH);
  const I32 Done = p->ReadMemDirect(Addr, sProbeZone, NumBytes, 0, AW, p->GetDefaultMemAccFlags(),
                                    pData, nullptr);
  if (Done != (I32)NumBytes) return -1;
  if (!OnDeviceThread && MEMCACHE_API.Write != nullptr) {
    MEMCACHE_API.Write(sZone, Addr, NumBytes, pData, nullptr); // as the data manager's cache write
  }
  return 0;
}

// Entry 3: bytes from the program image, else the code image, else the target: 0, or -1.
int _ReadMem(U64 Addr, U32 NumBytes, void* pData) {
  if (NumBytes == 0) {
    _LogCMessage("invalid target memory read request of size 0", _aLogFlags[0].AppFlags);
    return -1;
  }
  if (pData == nullptr) return -1;
  if (_ReadProg(Addr, NumBytes, pData) == (int)NumBytes) return 0;
  const U8* p = CODEIMG_GetHostPtr(Addr, NumBytes);
  if (p == nullptr) return _ReadTarget(Addr, NumBytes, (U8*)pData);
  memcpy(pData, p, NumBytes);
  return 0;
}

// Entry 5: the first set of row 0 of the frame table; the row's sets follow it.
int _GetFrames(FRAME_REG_SET** ppFirst) {
  FRAME_REG_SET* p = GetFrameRegSet(0, 0);
  if (ppFirst) *ppFirst = p;
  return p != nullptr ? 0 : -1;
}

// Entry 6: a core register's value in the call frame of that index, as the frame reads it;
// at most 8 bytes (Size when smaller) of the value in host order. The call stack is the GUI
// thread's, so the device thread gets no answer. The frame of the unwind in progress, else
// the displayed one.
int _ReadFrameReg(const U32* pFrameIndex, U32 RegNum, U32 Size, void* pData) {
  if (pFrameIndex == nullptr || pData == nullptr || _OnDeviceThread()) return -1;
  CCallStack* pStack = CCallStack::GetInstance();
  const CCallFrame* pFrame = &pStack->GetFrame((I32)*pFrameIndex, 1);
  if (!pFrame->IsUsable()) pFrame = &pStack->GetFrame((I32)*pFrameIndex, 0);
  const CCallFrame& Frame = *pFrame;
  U8 Status = 1;
  return Frame.ReadSymData(RegNum, std::min<U32>(Size, 8), pData, &Status) == 0 ? 0 : -1;
}

// Decoder hook 0: the script's instruction text.
int _HookInstText(U64 Addr, U32 Size, U32 Mode, U32 Flag, char* sText, U32 Capacity) {
  if (!DASMSCRIPT_IsActive()) return -1;
  return DASMSCRIPT_PrintInstAsm(Addr, Size, Mode, Flag, sText, Capacity);
}

// Decoder hook 1: the script's instruction information.
int _HookInstInfo(U64 Addr, U32 Size, U32 Mode, U32 Flag, INST_INFO* pInfo) {
  if (!DASMSCRIPT_IsActive()) return -1;
  return DASMSCRIPT_GetInstInfo(Addr, Size, Mode, Flag, pInfo);
}

// Entry 8: the allocated section of the program holding the address.
int _SectionRange(U64 Addr, U64* pStart, U64* pEnd) {
  QMutexLocker Lock(&ELF_Mutex());
  const ELF_FILE* pFile = ELFP_GetProgramFile();
  for (U32 i = 0; pFile != nullptr && i < ELFP_GetNumSections(pFile); i++) {
    const U64 Size = ELFP_GetSectionSize(pFile, i);
    const U64 Start = ELFP_GetSectionRelocAddr(pFile, i);
    if ((ELFP_GetSectionFlags(pFile, i) & SHF_ALLOC) == 0 || Size == 0 || Start == ~0ULL ||
        Addr < Start || Addr - Start >= Size) {
      continue;
    }
    if (pStart) *pStart = Start;
    if (pEnd) *pEnd = Start + Size;
    return 0;
  }
  return -1;
}

} // namespace

int HostLog(const char* sText, int Type) {
  if (sText == nullptr || Type < CORE_LOG_ERROR || Type > CORE_LOG_INFO) return -1;
  if (_OnDeviceThread()) return TargetToGUI_PostLogMsg(sText, _aLogFlags[Type].DeviceFlags);
  _LogCMessage(sText, _aLogFlags[Type].AppFlags);
  return 0;
}

I32 HostReadMem(U64 Addr, U32 NumBytes, void* pData) {
  return _ReadMem(Addr, NumBytes, pData) == 0 ? 0 : -1;
}

const CORE_HOST_API* _GetHostAPI() {
  static const CORE_HOST_API Host = {_MapSymRange,  _SymAtAddr, _SymForData,
                                     _ReadMem,      _ReadProg,  _GetFrames,
                                     _ReadFrameReg, HostLog,    _SectionRange};
  return &Host;
}

const CORE_DECODER_HOOKS* _GetDecoderHooks() {
  static const CORE_DECODER_HOOKS Hooks = {_HookInstText, _HookInstInfo};
  return &Hooks;
}

} // namespace Core
