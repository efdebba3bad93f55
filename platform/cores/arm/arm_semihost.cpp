// ARMSH_: recognising semihosting calls. The target calls with BKPT 0xAB (or the BKPTNumber of
// the configuration text), the operation in R0 and the parameter block address in R1; the
// debugger serves the request and the plug-in then writes the result to R0 and moves the PC
// past the BKPT. A halt at the semihosting halt function (reported with PC -1) carries the
// same registers and takes the result in R0 only.
//
// The configuration text is "Key=Value,Key=Value". Cortex-M cores trap semihosting with BKPT
// only, so of its keys this plug-in reads ModeBKPT (0 serve, 1 continue without serving,
// 2 halt as at any breakpoint) and BKPTNumber; the SVC and vector keys are for cores that trap
// through SVC or a vector.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cores/arm/arm_priv.h"
#include "platform/probe/yelkin_probe.h"

namespace {

constexpr U16 BKPT_MASK = 0xFF00u;
constexpr U16 BKPT_OPCODE = 0xBE00u;
constexpr U32 DEFAULT_IMM = 0xABu;
constexpr U64 HALT_FUNC_PC = ~0ull; // PC value that stands for the semihosting halt function

enum : U32 { MODE_SERVE = 0, MODE_CONTINUE = 1, MODE_HALT = 2 };

// Operation numbers of the semihosting standard: 0x01-0x31, and 0x100-0x1FF for the
// application's own; this system adds 0x00 (is a debugger connected) and 0x40 (formatted
// output).
bool _IsKnownOperation(U32 Op) {
  return Op <= 0x31u || Op == 0x40u || (Op >= 0x100u && Op <= 0x1FFu);
}

int _ReadRequest(U32* pOperation, U64* pBlock) {
  U64 R0 = 0;
  U64 R1 = 0;
  if (ARMREG_Read(YELKINSIM_REG_R0, &R0) != 0 || ARMREG_Read(YELKINSIM_REG_R0 + 1, &R1) != 0) {
    return -1;
  }
  *pOperation = (U32)R0;
  *pBlock = (U32)R1;
  return 0;
}

// The value of Key in the configuration text (C-style number), or Default when the key is
// absent or its value is no number.
U32 _ConfigValue(const char* sConfig, const char* sKey, U32 Default) {
  if (sConfig == nullptr) return Default;
  const size_t KeyLen = strlen(sKey);
  const char* p = sConfig;
  while (*p != 0) {
    while (*p == ' ' || *p == ',')
      p++;
    const char* pEnd = strchr(p, ',');
    if (pEnd == nullptr) pEnd = p + strlen(p);
    const char* pEq = (const char*)memchr(p, '=', (size_t)(pEnd - p));
    if (pEq != nullptr) {
      const char* pKeyEnd = pEq;
      while (pKeyEnd > p && pKeyEnd[-1] == ' ')
        pKeyEnd--;
      if ((size_t)(pKeyEnd - p) == KeyLen && strncmp(p, sKey, KeyLen) == 0) {
        char ac[32] = {};
        const size_t n =
            (size_t)(pEnd - pEq - 1) < sizeof(ac) - 1 ? (size_t)(pEnd - pEq - 1) : sizeof(ac) - 1;
        memcpy(ac, pEq + 1, n);
        char* pStop = nullptr;
        const unsigned long long v = strtoull(ac, &pStop, 0);
        while (pStop != nullptr && *pStop == ' ')
          pStop++;
        return pStop != ac && pStop != nullptr && *pStop == 0 ? (U32)v : Default;
      }
    }
    p = pEnd;
  }
  return Default;
}

void _RememberUnknown(U32 Imm, U32 R0, U64 PC) {
  ARMCORE_State.ShHasTrapInfo = true;
  ARMCORE_State.ShTrapImm = Imm;
  ARMCORE_State.ShTrapR0 = R0;
  ARMCORE_State.ShTrapPC = PC;
}

} // namespace

int ARMSH_Init(const char* sConfig) {
  ARMCORE_State.ShActive = true;
  ARMCORE_State.ShPending = ARMCORE_SH_PENDING_NONE;
  ARMCORE_State.ShModeBKPT = _ConfigValue(sConfig, "ModeBKPT", MODE_SERVE);
  ARMCORE_State.ShBkptNumber = _ConfigValue(sConfig, "BKPTNumber", DEFAULT_IMM) & 0xFFu;
  ARMCORE_State.ShHasTrapInfo = false;
  return 0;
}

void ARMSH_Exit(void) {
  ARMCORE_State.ShActive = false;
  ARMCORE_State.ShPending = ARMCORE_SH_PENDING_NONE;
  ARMCORE_State.ShModeBKPT = MODE_SERVE;
  ARMCORE_State.ShBkptNumber = DEFAULT_IMM;
}

int ARMSH_CheckTrap(U64 PC, U32* pOperation, U64* pBlock, U32 /*Reserved*/) {
  if (pOperation == nullptr || pBlock == nullptr) {
    return -1;
  }
  *pOperation = 0;
  *pBlock = 0;
  if (!ARMCORE_State.Initialised || !ARMCORE_State.ShActive) {
    return CORE_SH_NONE;
  }
  ARMCORE_State.ShPending = ARMCORE_SH_PENDING_NONE;
  if (PC == HALT_FUNC_PC) {
    if (_ReadRequest(pOperation, pBlock) != 0) {
      return -1;
    }
    ARMCORE_State.ShPending = ARMCORE_SH_PENDING_HALT_FUNC;
    return CORE_SH_REQUEST;
  }
  U8 ab[2];
  if (ARMCORE_ReadBytes(PC & ~1ull, 2, ab) != 0) {
    return -1;
  }
  U16 Inst = (U16)(ab[0] | (ab[1] << 8));
  if ((Inst & BKPT_MASK) != BKPT_OPCODE) {
    return CORE_SH_NONE;
  }
  // Another immediate is the program's own breakpoint (an assertion, a test's end): it halts.
  if ((Inst & 0xFFu) != ARMCORE_State.ShBkptNumber) {
    return CORE_SH_NONE;
  }
  if (ARMCORE_State.ShModeBKPT == MODE_CONTINUE) {
    return CORE_SH_NO_TRAP;
  }
  if (ARMCORE_State.ShModeBKPT == MODE_HALT) {
    return CORE_SH_NONE;
  }
  if (_ReadRequest(pOperation, pBlock) != 0) {
    return -1;
  }
  if (!_IsKnownOperation(*pOperation)) {
    _RememberUnknown(Inst & 0xFFu, *pOperation, PC);
    return CORE_SH_UNKNOWN;
  }
  ARMCORE_State.ShPending = ARMCORE_SH_PENDING_BKPT;
  return CORE_SH_REQUEST;
}

int ARMSH_Complete(U64 Result) {
  int Pending = ARMCORE_State.ShPending;
  ARMCORE_State.ShPending = ARMCORE_SH_PENDING_NONE;
  if (Pending == ARMCORE_SH_PENDING_NONE) {
    return -1;
  }
  if (ARMREG_Write(YELKINSIM_REG_R0, (U32)Result) != 0) {
    return -1;
  }
  if (Pending == ARMCORE_SH_PENDING_HALT_FUNC) {
    return 0;
  }
  U64 PC = 0;
  if (ARMREG_Read(YELKINSIM_REG_PC, &PC) != 0) {
    return -1;
  }
  return ARMREG_Write(YELKINSIM_REG_PC, PC + 2) == 0 ? 0 : -1;
}

int ARMSH_GetTrapInfo(char* sBuf, U32 BufSize) {
  if (sBuf == nullptr || BufSize == 0 || !ARMCORE_State.ShHasTrapInfo) {
    return -1;
  }
  const int n =
      snprintf(sBuf, BufSize,
               "The target application halted on BKPT 0x%02X at PC 0x%08llX with "
               "R0 = 0x%08X, which is no semihosting operation.",
               (unsigned)ARMCORE_State.ShTrapImm, (unsigned long long)ARMCORE_State.ShTrapPC,
               (unsigned)ARMCORE_State.ShTrapR0);
  return n < 0 ? -1 : (n < (int)BufSize ? n : (int)BufSize - 1);
}
