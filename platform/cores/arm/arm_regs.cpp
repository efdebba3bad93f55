// ARMREG_: registers, system registers and vector catch through the probe library.
//
// The plug-in never links a probe library of its own: it takes the functions of the one the
// debugger loaded from the process (dlsym over the global scope), so there is one board.
#include <dlfcn.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/cores/arm/arm_priv.h"
#include "platform/probe/yelkin_probe.h"

namespace {

constexpr U32 DEMCR_ADDR = 0xE000EDFCu; // Debug Exception and Monitor Control Register
constexpr U32 NUM_CORE_REGS = YELKINSIM_REG_LAST + 1;

// Registers reachable by name (entries 5 and 6): name, probe index, present on v6-M.
// clang-format off
#define ARMREG_SYS_TABLE(X)                         \
  X("xPSR",      YELKINSIM_REG_XPSR,      true)     \
  X("MSP",       YELKINSIM_REG_MSP,       true)     \
  X("PSP",       YELKINSIM_REG_PSP,       true)     \
  X("PRIMASK",   YELKINSIM_REG_PRIMASK,   true)     \
  X("BASEPRI",   YELKINSIM_REG_BASEPRI,   false)    \
  X("FAULTMASK", YELKINSIM_REG_FAULTMASK, false)    \
  X("CONTROL",   YELKINSIM_REG_CONTROL,   true)
// clang-format on
struct SYS_REG {
  const char* sName; // name as callers pass it (case ignored)
  U32 RegIndex;      // probe register index
  bool OnV6M;        // present on v6-M cores
};
#define ARMREG_SYS_ROW(Name, Index, OnV6M) {Name, Index, OnV6M},
constexpr SYS_REG _aSysReg[] = {ARMREG_SYS_TABLE(ARMREG_SYS_ROW)};
#undef ARMREG_SYS_ROW

// Vector catches in list order: name, DEMCR bit, offered on v6-M.
// clang-format off
#define ARMREG_VC_TABLE(X)                             \
  X("Core reset",             1u << 0,  true)          \
  X("Memory management fault", 1u << 4, false)         \
  X("Coprocessor access",     1u << 5,  false)         \
  X("Checking error",         1u << 6,  false)         \
  X("State error",            1u << 7,  false)         \
  X("Bus fault",              1u << 8,  false)         \
  X("Exception entry/return", 1u << 9,  false)         \
  X("Hard fault",             1u << 10, true)
// clang-format on
struct VECTOR_CATCH {
  const char* sName; // display name
  U32 DemcrBit;      // bit of DEMCR
  bool OnV6M;        // offered on v6-M cores
};
#define ARMREG_VC_ROW(Name, Bit, OnV6M) {Name, Bit, OnV6M},
constexpr VECTOR_CATCH _aCatch[] = {ARMREG_VC_TABLE(ARMREG_VC_ROW)};
#undef ARMREG_VC_ROW
constexpr int NUM_CATCHES = sizeof(_aCatch) / sizeof(_aCatch[0]);

// clang-format off
constexpr const char* _asAbiName[16] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7",
                                        "r8", "r9", "sl", "fp", "ip", "sp", "lr", "pc"};
constexpr const char* _asNumName[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5",  "r6",  "r7",
                                        "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
// clang-format on

// The probe functions the plug-in uses, found on first use.
struct PROBE_FUNCS {
  bool Looked;   // lookup done
  bool Reported; // the missing functions were logged once
  decltype(&YELKINSIM_ReadRegs) pfReadRegs;
  decltype(&YELKINSIM_WriteRegs) pfWriteRegs;
  decltype(&YELKINARM_ReadMemU32) pfReadU32;
  decltype(&YELKINARM_WriteU32) pfWriteU32;
};
PROBE_FUNCS _Probe;

template <typename T> void _Find(T* ppf, const char* sName) {
  *ppf = reinterpret_cast<T>(dlsym(RTLD_DEFAULT, sName));
}

// The probe functions, or null (after one log line) when the process has no probe library.
const PROBE_FUNCS* _GetProbe() {
  if (!_Probe.Looked) {
    _Probe.Looked = true;
    _Find(&_Probe.pfReadRegs, "YELKINSIM_ReadRegs");
    _Find(&_Probe.pfWriteRegs, "YELKINSIM_WriteRegs");
    _Find(&_Probe.pfReadU32, "YELKINARM_ReadMemU32");
    _Find(&_Probe.pfWriteU32, "YELKINARM_WriteU32");
  }
  if (_Probe.pfReadRegs && _Probe.pfWriteRegs && _Probe.pfReadU32 && _Probe.pfWriteU32) {
    return &_Probe;
  }
  if (!_Probe.Reported) {
    _Probe.Reported = true;
    ARMCORE_Log(CORE_LOG_ERROR, "CorePluginARM: the probe library's register functions were "
                                "not found in the process");
  }
  return nullptr;
}

// The vector catches the current core offers, in list order.
int _Catches(const VECTOR_CATCH** apOut) {
  int n = 0;
  for (const VECTOR_CATCH& c : _aCatch) {
    if (c.OnV6M || !ARMCORE_State.IsV6M) {
      apOut[n++] = &c;
    }
  }
  return n;
}

const SYS_REG* _FindSysReg(const char* sName) {
  if (sName == nullptr) {
    return nullptr;
  }
  for (const SYS_REG& r : _aSysReg) {
    if (strcasecmp(r.sName, sName) == 0) {
      return (r.OnV6M || !ARMCORE_State.IsV6M) ? &r : nullptr;
    }
  }
  return nullptr;
}

// Fails when a register the caller cannot see as missing (no status array) does not exist.
int _Result(int ProbeResult, const U8* paStatus, U32 NumRegs, bool CallerHasStatus) {
  if (ProbeResult < 0) {
    return -1;
  }
  for (U32 i = 0; i < NumRegs && !CallerHasStatus; ++i) {
    if (paStatus[i] != 0) {
      return -1;
    }
  }
  return 0;
}

// Probe-style access for either direction with a local status array when none is given.
template <typename F>
int _Access(U32 NumRegs, const U32* paRegIndex, U32 BufferSize, U8* paStatus, F&& Call) {
  if (NumRegs == 0 || paRegIndex == nullptr || (U64)BufferSize < (U64)NumRegs * 8) {
    return -1;
  }
  const PROBE_FUNCS* pProbe = _GetProbe();
  if (pProbe == nullptr) {
    return -1;
  }
  U8 abLocal[64];
  U8* pStatus = paStatus;
  if (pStatus == nullptr) {
    if (NumRegs > sizeof(abLocal)) {
      return -1;
    }
    pStatus = abLocal;
  }
  return _Result(Call(pProbe, pStatus), pStatus, NumRegs, paStatus != nullptr);
}

} // namespace

void ARMREG_Reset() {
  _Probe = PROBE_FUNCS{};
}

int ARMREG_ReadRegs(U32 NumRegs, const U32* paRegIndex, U32 BufferSize, U64* paValue,
                    U8* paStatus) {
  if (paValue == nullptr) {
    return -1;
  }
  return _Access(NumRegs, paRegIndex, BufferSize, paStatus, [&](const PROBE_FUNCS* p, U8* s) {
    return p->pfReadRegs(paRegIndex, paValue, s, NumRegs);
  });
}

int ARMREG_WriteRegs(U32 NumRegs, const U32* paRegIndex, U32 BufferSize, const U64* paValue,
                     U8* paStatus) {
  if (paValue == nullptr) {
    return -1;
  }
  return _Access(NumRegs, paRegIndex, BufferSize, paStatus, [&](const PROBE_FUNCS* p, U8* s) {
    return p->pfWriteRegs(paRegIndex, paValue, s, NumRegs);
  });
}

int ARMREG_Read(U32 RegIndex, U64* pValue) {
  return ARMREG_ReadRegs(1, &RegIndex, 8, pValue, nullptr);
}

int ARMREG_Write(U32 RegIndex, U64 Value) {
  return ARMREG_WriteRegs(1, &RegIndex, 8, &Value, nullptr);
}

namespace {

// Checks a by-name request: 1 to go on with the register's probe index, 0 for a size-0
// question about a register the core has, -1 otherwise.
int _CheckSysReg(const char* sName, U32 Size, const void* pValue, U32* pIndex) {
  const SYS_REG* pReg = _FindSysReg(sName);
  if (pReg == nullptr) {
    return -1;
  }
  if (Size == 0) {
    return 0;
  }
  *pIndex = pReg->RegIndex;
  return (Size < 8 || pValue == nullptr) ? -1 : 1;
}

} // namespace

int ARMREG_ReadSysReg(const char* sName, U32 Size, U64* pValue) {
  U32 Index = 0;
  int r = _CheckSysReg(sName, Size, pValue, &Index);
  return r == 1 ? ARMREG_Read(Index, pValue) : r;
}

int ARMREG_WriteSysReg(const char* sName, U32 Size, const U64* pValue) {
  U32 Index = 0;
  int r = _CheckSysReg(sName, Size, pValue, &Index);
  return r == 1 ? ARMREG_Write(Index, *pValue) : r;
}

int ARMREG_GetVectorCatch(int Index, CORE_VECTOR_CATCH* pCatch) {
  const VECTOR_CATCH* ap[NUM_CATCHES];
  int n = _Catches(ap);
  if (Index == -1) {
    return n;
  }
  if (Index < 0 || Index >= n || pCatch == nullptr) {
    return -1;
  }
  memset(pCatch, 0, sizeof(*pCatch));
  pCatch->Index = (U32)Index;
  strncpy(pCatch->acName, ap[Index]->sName, sizeof(pCatch->acName) - 1);
  return n;
}

// Bit n of the mask selects entry n of the list; DEMCR's other bits are kept.
int ARMREG_SetVectorCatch(U32 Mask) {
  const VECTOR_CATCH* ap[NUM_CATCHES];
  int n = _Catches(ap);
  if ((U64)Mask >> n != 0) {
    return -1;
  }
  const PROBE_FUNCS* pProbe = _GetProbe();
  if (pProbe == nullptr) {
    return -1;
  }
  U32 Demcr = 0;
  U8 Status = 1;
  if (pProbe->pfReadU32(DEMCR_ADDR, 1, &Demcr, &Status) != 1 || Status != 0) {
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    Demcr = (Mask >> i) & 1u ? (Demcr | ap[i]->DemcrBit) : (Demcr & ~ap[i]->DemcrBit);
  }
  return pProbe->pfWriteU32(DEMCR_ADDR, Demcr) == 0 ? 0 : -1;
}

int ARMREG_ProbeRegIndex(U32 CoreReg) {
  // Core register numbers are the probe's indices; registers a v6-M core lacks read with
  // status 1.
  return CoreReg < NUM_CORE_REGS ? (int)CoreReg : -1;
}

// The register map's name of a core register: r0-r15 (or the ABI names), then the registers
// reachable by name; the length written, or -1 (empty text) for a register the core lacks.
int ARMREG_RegNameText(U64 CoreReg, char* sOut, U32 Capacity) {
  if (sOut == nullptr || Capacity == 0) {
    return -1;
  }
  const char* sName = "";
  if (CoreReg < 16) {
    sName = ARMREG_CoreRegName((U32)CoreReg);
  } else {
    for (const SYS_REG& r : _aSysReg) {
      if (r.RegIndex == CoreReg && (r.OnV6M || !ARMCORE_State.IsV6M)) {
        sName = r.sName;
      }
    }
  }
  int n = snprintf(sOut, Capacity, "%s", sName);
  if (*sName == 0) {
    return -1;
  }
  return n < (int)Capacity ? n : (int)Capacity - 1;
}

const char* ARMREG_CoreRegName(U32 Reg) {
  const bool Abi = ARMCORE_State.Block.Flags & CORE_INIT_FLAG_ABI_REG_NAMES;
  return Reg < 16 ? (Abi ? _asAbiName[Reg] : _asNumName[Reg]) : "?";
}
