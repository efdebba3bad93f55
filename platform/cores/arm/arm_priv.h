// Internals of the Cortex-M core support plug-in (CorePluginARM): its state, the decoder,
// the register access through the probe library, and the entries each file implements.
// White-box tests include this header.
#pragma once

#include "core/coreplugin.h"
#include "core/types.h"
#include "platform/dynlib/csdl.h"

// Core families the plug-in serves (top byte of the core id).
#define ARMCORE_FAMILY_V7M 3u // Cortex-M3, M4, M7
#define ARMCORE_FAMILY_V6M 6u // Cortex-M0, M0+, M1

// The plug-in's state; one per loaded library.
struct ARMCORE_STATE {
  const CORE_HOST_API* pHost; // the host's table, null before CORE_PLUGIN_SetAPI
  CORE_INIT_BLOCK Block;      // the last block of initialise or reconfigure
  bool Initialised;           // entry 0 succeeded and no failed reconfigure since
  bool IsV6M;                 // the core lacks BASEPRI, FAULTMASK and the fault catches
  csh hCapstone;              // Thumb M-class decoder with details, 0 when closed
  bool DecoderFailed;         // opening the decoder failed since the last initialisation
  bool ShActive;              // semihosting set up by entry 38
  int ShPending;              // ARMCORE_SH_PENDING_*: what entry 41 completes
  U32 ShModeBKPT;             // ModeBKPT: 0 serve, 1 continue without serving, 2 halt
  U32 ShBkptNumber;           // BKPTNumber: the immediate of a semihosting BKPT
  bool ShHasTrapInfo;         // the last trap was reported unknown; its registers follow
  U32 ShTrapImm;              // that trap's BKPT immediate
  U32 ShTrapR0;               // its R0
  U64 ShTrapPC;               // its PC
};
extern ARMCORE_STATE ARMCORE_State;

// What entry 41 completes after entry 40 reported a request.
enum { ARMCORE_SH_PENDING_NONE, ARMCORE_SH_PENDING_BKPT, ARMCORE_SH_PENDING_HALT_FUNC };

// Family of a core id, and whether the plug-in serves it.
U32 ARMCORE_Family(I32 CoreId);
bool ARMCORE_IsServed(I32 CoreId);

// One line to the host log (no-op without a host table).
void ARMCORE_Log(int Type, const char* sFormat, ...) __attribute__((format(printf, 2, 3)));

// Reads target bytes through host entry 3: 0, or -1.
int ARMCORE_ReadBytes(U64 Addr, U32 NumBytes, void* pData);
// Reads bytes of the program image alone through host entry 4: 0, or -1 when the image does not
// cover them all. Entry 3 answers from the image wherever it covers, so the bytes are the same.
int ARMCORE_ReadProgBytes(U64 Addr, U32 NumBytes, void* pData);

// ---- Decoder (arm_decode.cpp) ----

// One decoded instruction.
struct ARMDEC_INST {
  U32 Size;             // bytes, 2 or 4
  U8 abBytes[4];        // the encoding as read
  char acMnemonic[32];  // mnemonic as the GNU disassembler spells it
  char acOperands[192]; // operand text
  INST_INFO Info;       // the record of entry 14
};

int ARMDEC_Open(); // opens the Capstone handle unless open: 0, or -1 (logged once)
void ARMDEC_Close();
// Decodes the instruction at the address: 0; -1 when the bytes cannot be read; -2 when they
// are no valid instruction (Size then 2 or 4 from the encoding, texts "?").
int ARMDEC_Decode(U64 Addr, ARMDEC_INST* pInst);
// Longest mnemonic the decoder produces, in characters: Capstone's longest name ("sha256su0"),
// a condition and a ".w"/".n" suffix. A constant, so that the core's description needs no
// decoder.
const U32 ARMDEC_MAX_MNEMONIC_LEN = 9 + 4;

// The record of entry 14 from Capstone's decode of the instruction (its first halfword First,
// Size bytes), InIt when an IT block governs it (arm_record.cpp).
void ARMREC_FromCapstone(const cs_insn& In, U32 Size, U16 First, bool InIt, INST_INFO* pInfo);
// The record of entry 14 for the Size bytes of an instruction outside an IT block, from the
// encoding alone: true when the encoding is one of the classes it knows and certainly valid;
// false (nothing written) when Capstone has to decide (arm_thumb.cpp).
bool ARMTHUMB_Classify(const U8* pabBytes, U32 Size, U64 Addr, INST_INFO* pInfo);

int ARMDEC_InstInfo(U32 RegionMode, U64 Addr, INST_INFO* pInfo);                   // 14
int ARMDEC_InstText(U32 RegionMode, U64 Addr, U32 Size, char* sOut, U32 Capacity); // 22, 23
int ARMDEC_DataText(U64 Addr, U32 NumBytes, char* sOut, U32 Capacity);             // 25

// ---- Registers and vector catch through the probe library (arm_regs.cpp) ----

int ARMREG_ReadRegs(U32 NumRegs, const U32* paRegIndex, U32 BufferSize, U64* paValue,
                    U8* paStatus); // 3
int ARMREG_WriteRegs(U32 NumRegs, const U32* paRegIndex, U32 BufferSize, const U64* paValue,
                     U8* paStatus);                                     // 4
int ARMREG_ReadSysReg(const char* sName, U32 Size, U64* pValue);        // 5
int ARMREG_WriteSysReg(const char* sName, U32 Size, const U64* pValue); // 6
int ARMREG_GetVectorCatch(int Index, CORE_VECTOR_CATCH* pCatch);        // 7
int ARMREG_SetVectorCatch(U32 Mask);                                    // 8
int ARMREG_ProbeRegIndex(U32 CoreReg);                                  // 17
int ARMREG_RegNameText(U64 CoreReg, char* sOut, U32 Capacity);          // 18
// Reads or writes one register by probe index: 0, or -1.
int ARMREG_Read(U32 RegIndex, U64* pValue);
int ARMREG_Write(U32 RegIndex, U64 Value);
// Forgets the probe functions found so far (a new initialisation looks again).
void ARMREG_Reset();

// Names of the 16 core registers in the current naming (ABI or numeric).
const char* ARMREG_CoreRegName(U32 Reg);

// ---- C base types (arm_types.cpp) ----

int ARMTYPE_DescribeBaseType(U32 Context, int BaseType, CORE_BASE_TYPE_DESC* pDesc); // 32

// ---- Generated project hooks (arm_hooks.cpp) ----

// The body of AfterTargetReset or AfterTargetDownload from the start-up record's PC and SP
// modes: 0, or 1 for none (both modes 0, another hook, no record).
int ARMHOOK_GetHookBody(int HookId, const CORE_SCRIPT_FUNC_PARAS* pParas, char* sBody,
                        U32 BufferSize); // 26

// ---- Semihosting (arm_semihost.cpp) ----

int ARMSH_Init(const char* sConfig);                                     // 38
void ARMSH_Exit(void);                                                   // 39
int ARMSH_CheckTrap(U64 PC, U32* pOperation, U64* pBlock, U32 Reserved); // 40
int ARMSH_Complete(U64 Result);                                          // 41
int ARMSH_GetTrapInfo(char* sBuf, U32 BufSize);                          // 42
