// CorePluginARM: the exports, the table of entries, initialisation and the static core
// information of the Cortex-M core support plug-in.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/cores/arm/arm_priv.h"
#include "platform/probe/yelkin_probe.h"

#define ARMCORE_EXPORT extern "C" __attribute__((visibility("default")))

ARMCORE_STATE ARMCORE_State;

namespace {

constexpr int PLUGIN_VERSION = 10000; // 1.00.00
constexpr char PLUGIN_NAME[] = "Cortex-M (Capstone)";
constexpr U32 NUM_CORE_REGS = YELKINSIM_REG_LAST + 1; // r0-r15, xPSR .. CONTROL
constexpr U32 MAX_INST_LEN = 4;
constexpr U32 MIN_INST_LEN = 2;
constexpr U32 BP_MODE_THUMB = 1; // breakpoint mode bits (0-3) of the probe's type word

// Copies a text into a caller's buffer, cut to fit: the length written, or -1 without room.
int _PutText(const char* sText, char* sOut, U32 Capacity) {
  if (sOut == nullptr || Capacity == 0) {
    return -1;
  }
  int n = snprintf(sOut, Capacity, "%s", sText);
  return n < (int)Capacity ? n : (int)Capacity - 1;
}

int _Init(const CORE_INIT_BLOCK* pBlock) {
  if (pBlock == nullptr || !ARMCORE_IsServed(pBlock->CoreId)) {
    return 1;
  }
  ARMDEC_Close();
  ARMREG_Reset();
  memcpy(&ARMCORE_State.Block, pBlock, sizeof(*pBlock));
  ARMCORE_State.Block.acPath[sizeof(pBlock->acPath) - 1] = 0;
  ARMCORE_State.IsV6M = ARMCORE_Family(pBlock->CoreId) == ARMCORE_FAMILY_V6M;
  ARMCORE_State.ShActive = false;
  ARMCORE_State.ShPending = ARMCORE_SH_PENDING_NONE;
  ARMCORE_State.Initialised = true; // the decoder opens on the first decode
  return 0;
}

// Another core id or other options for the loaded plug-in: same as a fresh initialisation.
int _Reconfigure(const CORE_INIT_BLOCK* pBlock) {
  return _Init(pBlock);
}

int _GetCoreInfo(CORE_INFO* pInfo, U32 Size) {
  if (pInfo == nullptr || Size < sizeof(CORE_INFO)) {
    return -1;
  }
  memset(pInfo, 0, sizeof(*pInfo));
  pInfo->DefaultAddrSize = 4;
  pInfo->CodeAddrSize = 4;
  pInfo->NumRegs = NUM_CORE_REGS;
  pInfo->RegSize = 4;
  pInfo->PCRegSize = 4;
  pInfo->SPRegSize = 4;
  pInfo->InstAlignment = 2;
  pInfo->MinInstLen = MIN_INST_LEN;
  pInfo->MaxInstLen = MAX_INST_LEN;
  pInfo->MaxMnemonicLen = ARMDEC_MAX_MNEMONIC_LEN;
  pInfo->MaxProbeRegIdx = YELKINSIM_REG_LAST;
  pInfo->MaxUnwindRegIdx = YELKINSIM_REG_PC;
  pInfo->SPRegIdx = YELKINSIM_REG_SP;
  pInfo->PCRegIdx = YELKINSIM_REG_PC;
  return 0;
}

int _BPTypeBits(U32 /*RegionMode*/, U64 /*Addr*/, U32 /*RegionIndex*/, U64 /*Addr2*/) {
  return BP_MODE_THUMB;
}

int _MapSymPrefix(char* sOut, U32 Capacity) {
  return _PutText("$", sOut, Capacity) == 1 ? 1 : 0;
}

// Mapping symbols "$t", "$a" (code) and "$d" (data), each optionally followed by ".suffix".
int _MapSymCheck(const char* sName, U8* pKind, char* sOut, U32 Capacity) {
  if (sName == nullptr || sName[0] != '$' || sName[1] == 0 || (sName[2] != 0 && sName[2] != '.')) {
    return -1;
  }
  const char* sText = nullptr;
  U8 Kind = 0;
  switch (sName[1]) {
  case 't':
    sText = "Thumb code";
    break;
  case 'a':
    sText = "ARM code";
    break;
  case 'd':
    sText = "Data", Kind = 1;
    break;
  default:
    return -1;
  }
  if (pKind != nullptr) {
    *pKind = Kind;
  }
  if (sOut != nullptr) {
    _PutText(sText, sOut, Capacity);
  }
  return 0;
}

// Fields of a 32-bit ELF header (the only bytes the program entries read).
enum : U32 {
  ELF_HEADER_SIZE = CORE_PROG_INFO_BYTE_ORDER, // the id is the header's size
  ELF_OFF_CLASS = 4,                           // e_ident[EI_CLASS]: 1 for 32 bits
  ELF_OFF_DATA = 5,                            // e_ident[EI_DATA]: 1 little, 2 big-endian
  ELF_OFF_MACHINE = 18,                        // e_machine, 2 bytes
  ELF_OFF_ENTRY = 24,                          // e_entry, 4 bytes
  ELF_OFF_FLAGS = 36,                          // e_flags, 4 bytes
  ELF_CLASS_32 = 1,
  ELF_DATA_BIG = 2,
  ELF_MACHINE_ARM = 40,
  ELF_FLAG_BE8 = 0x00800000, // big-endian data with little-endian instructions
};

// A header field of Size bytes in the header's own byte order.
U32 _HeaderField(const U8* pHeader, U32 Off, U32 Size) {
  const bool Big = pHeader[ELF_OFF_DATA] == ELF_DATA_BIG;
  U32 Value = 0;
  for (U32 i = 0; i < Size; i++) {
    Value |= (U32)pHeader[Off + i] << (8 * (Big ? Size - 1 - i : i));
  }
  return Value;
}

// The byte orders of the program whose ELF header pElf holds (0 little, 1 big-endian): the
// data order in *pByteOrder, the instruction order in *(U32*)pOut when given. A big-endian
// image built for BE8 keeps its instructions little-endian.
int _ProgInfo(U32 Id, const void* pElf, void* pOut, U32* pByteOrder) {
  if (Id != ELF_HEADER_SIZE || pElf == nullptr || pByteOrder == nullptr) {
    return -1;
  }
  const U8* pHeader = (const U8*)pElf;
  const U32 Data = pHeader[ELF_OFF_DATA] == ELF_DATA_BIG ? 1 : 0;
  const bool BE8 = (_HeaderField(pHeader, ELF_OFF_FLAGS, 4) & ELF_FLAG_BE8) != 0;
  *pByteOrder = Data;
  if (pOut != nullptr) {
    *(U32*)pOut = Data == 1 && !BE8 ? 1 : 0;
  }
  return 0;
}

// Whether a Cortex-M core can run the program: a 32-bit ARM file whose entry is a Thumb
// address, the only code the core executes. 1 yes, 0 no, -1 for another id or no header.
int _ProgCheck(U32 Id, const void* pElf) {
  if (Id != ELF_HEADER_SIZE || pElf == nullptr) {
    return -1;
  }
  const U8* pHeader = (const U8*)pElf;
  return pHeader[ELF_OFF_CLASS] == ELF_CLASS_32 &&
                 _HeaderField(pHeader, ELF_OFF_MACHINE, 2) == ELF_MACHINE_ARM &&
                 (_HeaderField(pHeader, ELF_OFF_ENTRY, 4) & 1) != 0
             ? 1
             : 0;
}

// Entries present so that callers find them, that answer nothing yet.
int _NoQuery(U64, void*) {
  return -1;
}
// Entry 24: the bytes as the GNU disassembler shows them: a 32-bit Thumb instruction as its two
// halfwords, anything else as one little-endian value of its size (1, 2 or 4 bytes).
int _EncodingText(U64 Addr, U32 Size, char* sOut, U32 Capacity) {
  _PutText("", sOut, Capacity);
  U8 ab[4] = {};
  if (sOut == nullptr || (Size != 1 && Size != 2 && Size != 4) ||
      ARMCORE_ReadBytes(Addr, Size, ab) != 0) {
    return -1;
  }
  const U32 First = ab[0] | (U32)ab[1] << 8;
  char ac[16];
  if (Size == 4 && (First & 0xF800) >= 0xE800) {
    snprintf(ac, sizeof(ac), "%04x %04x", First, ab[2] | (U32)ab[3] << 8);
  } else {
    U32 v = 0;
    for (U32 i = 0; i < Size; i++)
      v |= (U32)ab[i] << (8 * i);
    snprintf(ac, sizeof(ac), "%0*x", (int)(2 * Size), v);
  }
  return _PutText(ac, sOut, Capacity) == (int)strlen(ac) ? (int)Size : -1;
}
void _NoNotify(U8) {}

// Entry 29: on a Cortex-M core every vector after the stack pointer is a Thumb handler
// address, so an odd value is a vector and an even one ends the table.
int _VectorCheck(U32 Value, U64, int* pIsVector) {
  if (pIsVector == nullptr) return -1;
  *pIsVector = (Value & 1u) != 0 ? 1 : 0;
  return 0;
}

// Entry 44: a function is an exception handler when its address equals, Thumb bit cleared, an
// entry of the vector table after the initial stack pointer. The table is read up to the end
// of the program section that holds it, at most 256 entries.
int _IsExceptionHandler(U64 FuncAddr, U64 VectorTableAddr, U8* pIsHandler) {
  const CORE_HOST_API* pHost = ARMCORE_State.pHost;
  if (pIsHandler == nullptr || pHost == nullptr || pHost->pfSectionRange == nullptr) return -1;
  *pIsHandler = 0;
  U64 Start = 0;
  U64 End = 0;
  if (pHost->pfSectionRange(VectorTableAddr, &Start, &End) != 0 || End <= VectorTableAddr) {
    return -1;
  }
  const U64 MaxEntries = 256;
  const U64 NumEntries = std::min<U64>((End - VectorTableAddr) / 4, MaxEntries);
  // The timeline asks for every function of the program: the table is read in one host call,
  // entry by entry (up to the first unreadable one) only when it cannot be read whole.
  U32 aTable[MaxEntries];
  const bool Whole =
      NumEntries > 1 &&
      ARMCORE_ReadBytes(VectorTableAddr + 4, (U32)(4 * (NumEntries - 1)), aTable + 1) == 0;
  for (U64 i = 1; i < NumEntries; i++) {
    U32 Entry = 0;
    if (Whole) {
      Entry = aTable[i];
    } else if (ARMCORE_ReadBytes(VectorTableAddr + 4 * i, 4, &Entry) != 0) {
      break;
    }
    if ((U64)(Entry & ~1u) == FuncAddr) {
      *pIsHandler = 1;
      break;
    }
  }
  return 0;
}

// The CPU register description file of a core, installed beside the plug-in.
int _RegFileName(U32 CoreId, char* sOut, U32 Capacity) {
  if (!ARMCORE_IsServed((I32)CoreId)) {
    return -1;
  }
  const bool V6M = ARMCORE_Family((I32)CoreId) == ARMCORE_FAMILY_V6M;
  const char* sName = V6M ? "cpu_armv6m.xml" : "cpu_armv7m.xml";
  return _PutText(sName, sOut, Capacity) == (int)strlen(sName) ? 0 : -1; // a cut name is none
}

void _FillTable(CORE_PLUGIN_API* p) {
  memset(p, 0, sizeof(*p));
  p->pfInit = _Init;
  p->pfReconfigure = _Reconfigure;
  p->pfReadRegs = ARMREG_ReadRegs;
  p->pfWriteRegs = ARMREG_WriteRegs;
  p->pfReadSysReg = ARMREG_ReadSysReg;
  p->pfWriteSysReg = ARMREG_WriteSysReg;
  p->pfGetVectorCatch = ARMREG_GetVectorCatch;
  p->pfSetVectorCatch = ARMREG_SetVectorCatch;
  p->pfGetCoreInfo = _GetCoreInfo;
  p->pfDasmQuery = _NoQuery;
  p->pfBPTypeBits = _BPTypeBits;
  p->pfInstInfo = ARMDEC_InstInfo;
  p->pfProbeRegIndex = ARMREG_ProbeRegIndex;
  p->pfRegNameText = ARMREG_RegNameText;
  p->pfRegFileName = _RegFileName;
  p->pfDisassemble = ARMDEC_InstText;
  p->pfInstText = ARMDEC_InstText;
  p->pfEncodingText = _EncodingText;
  p->pfDataText = ARMDEC_DataText;
  p->pfHookBody = ARMHOOK_GetHookBody;
  p->pfMapSymPrefix = _MapSymPrefix;
  p->pfMapSymCheck = _MapSymCheck;
  p->pfVectorCheck = _VectorCheck;
  p->pfProgInfo = _ProgInfo;
  p->pfProgCheck = _ProgCheck;
  p->pfDescribeBaseType = ARMTYPE_DescribeBaseType;
  for (CORE_NOTIFY_FUNC*& pf : p->apfNotify) {
    pf = _NoNotify;
  }
  p->pfInitSemihosting = ARMSH_Init;
  p->pfExitSemihosting = ARMSH_Exit;
  p->pfCheckSemihostingTrap = ARMSH_CheckTrap;
  p->pfCompleteSemihosting = ARMSH_Complete;
  p->pfGetSemihostingTrapInfo = ARMSH_GetTrapInfo;
  p->pfIsExceptionHandler = _IsExceptionHandler;
}

} // namespace

U32 ARMCORE_Family(I32 CoreId) {
  return ((U32)CoreId >> 24) & 0xFFu;
}

bool ARMCORE_IsServed(I32 CoreId) {
  U32 Family = ARMCORE_Family(CoreId);
  return Family == ARMCORE_FAMILY_V7M || Family == ARMCORE_FAMILY_V6M;
}

void ARMCORE_Log(int Type, const char* sFormat, ...) {
  const CORE_HOST_API* pHost = ARMCORE_State.pHost;
  if (pHost == nullptr || pHost->pfLog == nullptr) {
    return;
  }
  char ac[256];
  va_list Args;
  va_start(Args, sFormat);
  vsnprintf(ac, sizeof(ac), sFormat, Args);
  va_end(Args);
  pHost->pfLog(ac, Type);
}

int ARMCORE_ReadBytes(U64 Addr, U32 NumBytes, void* pData) {
  const CORE_HOST_API* pHost = ARMCORE_State.pHost;
  if (pHost == nullptr || pHost->pfReadMem == nullptr || NumBytes == 0) {
    return -1;
  }
  return pHost->pfReadMem(Addr, NumBytes, pData) == 0 ? 0 : -1;
}

int ARMCORE_ReadProgBytes(U64 Addr, U32 NumBytes, void* pData) {
  const CORE_HOST_API* pHost = ARMCORE_State.pHost;
  if (pHost == nullptr || pHost->pfReadProg == nullptr || NumBytes == 0) {
    return -1;
  }
  return pHost->pfReadProg(Addr, NumBytes, pData) == (int)NumBytes ? 0 : -1;
}

ARMCORE_EXPORT int CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* pAPI, U32 Size, I32 CoreId) {
  if (pAPI == nullptr || Size != sizeof(CORE_PLUGIN_API) || !ARMCORE_IsServed(CoreId)) {
    return -1;
  }
  _FillTable(pAPI);
  return 0;
}

ARMCORE_EXPORT int CORE_PLUGIN_SetAPI(const CORE_HOST_API* pAPI, U32 Size) {
  if (pAPI == nullptr || Size != sizeof(CORE_HOST_API)) {
    return -1;
  }
  static CORE_HOST_API s_Host; // a copy: the caller's table need not outlive the call
  s_Host = *pAPI;
  ARMCORE_State.pHost = &s_Host;
  return 0;
}

ARMCORE_EXPORT int CORE_PLUGIN_GetVersion(void) {
  return PLUGIN_VERSION;
}

ARMCORE_EXPORT const char* CORE_PLUGIN_GetName(void) {
  return PLUGIN_NAME;
}

// Unloading the library closes the decoder.
__attribute__((destructor)) static void _OnUnload() {
  ARMDEC_Close();
}
