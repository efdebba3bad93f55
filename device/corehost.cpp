// The host table handed to the core support plug-in: the functions through which it reads
// the program, the code image and the debugger's symbol knowledge, and logs. The target read
// of entry 3 and the frame entries 5 and 6 belong to the plug-in host and answer -1 here.
#include <cstring>

#include <QMutexLocker>
#include <QThread>
#include <elf.h>

#include "core/codeimg.h"
#include "core/log.h"
#include "device/CDevice.h"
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
  {0x2044, MSG_ERROR},   // CORE_LOG_ERROR
  {0x2012, MSG_WARNING}, // CORE_LOG_WARNING: log file only
  {0x2041, MSG_INFO},    // CORE_LOG_INFO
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
  const bool Big = _MapState().ByteOrder == 1;
  U64 Value = 0;
  for (U32 i = 0; i < Size; i++)
    Value |= (U64)p[Big ? Size - 1 - i : i] << (8 * i);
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

// Entry 3: bytes from the program image, else the code image: 0, or -1.
int _ReadMem(U64 Addr, U32 NumBytes, void* pData) {
  if (NumBytes == 0) {
    _LogCMessage("invalid target memory read request of size 0", _aLogFlags[0].AppFlags);
    return -1;
  }
  if (pData == nullptr) return -1;
  if (_ReadProg(Addr, NumBytes, pData) == (int)NumBytes) return 0;
  const U8* p = CODEIMG_GetHostPtr(Addr, NumBytes);
  if (p == nullptr) return -1;
  memcpy(pData, p, NumBytes);
  return 0;
}

int _GetFrames(FRAME_REG_SET** ppFirst) {
  if (ppFirst) *ppFirst = nullptr;
  return -1;
}

int _ReadFrameReg(const U32*, U32, U32, void*) {
  return -1;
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

const CORE_HOST_API* _GetHostAPI() {
  static const CORE_HOST_API Host = {_MapSymRange,  _SymAtAddr, _SymForData,
                                     _ReadMem,      _ReadProg,  _GetFrames,
                                     _ReadFrameReg, HostLog,    _SectionRange};
  return &Host;
}

} // namespace Core
