// ARMSH_: recognising semihosting calls. The target calls with BKPT 0xAB, the operation in R0
// and the parameter block address in R1; the debugger serves the request and the plug-in then
// writes the result to R0 and moves the PC past the BKPT. A halt at the semihosting halt
// function (reported with PC -1) carries the same registers and takes the result in R0 only.
#include "platform/cores/arm/arm_priv.h"
#include "platform/probe/yelkin_probe.h"

namespace {

constexpr U16 BKPT_MASK = 0xFF00u;
constexpr U16 BKPT_OPCODE = 0xBE00u;
constexpr U8 SEMIHOST_IMM = 0xABu;
constexpr U64 HALT_FUNC_PC = ~0ull; // PC value that stands for the semihosting halt function

// Operation numbers of the semihosting standard: 0x01-0x31, and 0x100-0x1FF for the
// application's own.
bool _IsKnownOperation(U32 Op) {
  return (Op >= 0x01u && Op <= 0x31u) || (Op >= 0x100u && Op <= 0x1FFu);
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

} // namespace

int ARMSH_Init(const char* /*sConfig*/) {
  ARMCORE_State.ShActive = true;
  ARMCORE_State.ShPending = ARMCORE_SH_PENDING_NONE;
  return 0;
}

void ARMSH_Exit(void) {
  ARMCORE_State.ShActive = false;
  ARMCORE_State.ShPending = ARMCORE_SH_PENDING_NONE;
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
  if ((Inst & 0xFFu) != SEMIHOST_IMM) {
    return CORE_SH_NO_TRAP;
  }
  if (_ReadRequest(pOperation, pBlock) != 0) {
    return -1;
  }
  if (!_IsKnownOperation(*pOperation)) {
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
