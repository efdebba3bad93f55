// The interface between the debugger and a target core support plug-in: the records and
// function tables both sides exchange, and the four exports of the plug-in library.
//
// Plain C-compatible records with a fixed layout (integers little-endian, pointers 8 bytes);
// no Qt, no atomics, so the plug-in and the core include the same file.
#pragma once

#include <cstddef>

#include "core/types.h"

extern "C" {

// ---- Records ----

// Initialisation block the host passes to the plug-in's initialise and reconfigure entries.
struct CORE_INIT_BLOCK {
  I32 CoreId;        // core id of the selected device; the family is the top byte
  U32 DataEndian;    // data byte order of the target: 0 little-endian, 1 big-endian
  U32 InstEndian;    // instruction byte order of the target: 0 little-endian, 1 big-endian
  U32 Flags;         // CORE_INIT_FLAG_* bits and the disassembly flags of the user
  char acPath[2048]; // file path of the plug-in library, zero-terminated
};
static_assert(sizeof(CORE_INIT_BLOCK) == 2064, "layout shared with the plug-in");
static_assert(offsetof(CORE_INIT_BLOCK, Flags) == 12, "layout shared with the plug-in");
static_assert(offsetof(CORE_INIT_BLOCK, acPath) == 16, "layout shared with the plug-in");

// Bits of CORE_INIT_BLOCK.Flags.
#define CORE_INIT_FLAG_ABI_REG_NAMES 0x04u // register names of the ABI (sp, lr, ...), else r0-r15
#define CORE_INIT_FLAG_PSEUDO_INSTS 0x08u  // show pseudo instructions
#define CORE_INIT_FLAG_ALWAYS 0xC0u        // bits 6 and 7, always set by the host

// Static core information of the plug-in.
struct CORE_INFO {
  U32 DefaultAddrSize; // bytes of an address where no memory region says otherwise; 0 before setup
  U32 CodeAddrSize;    // bytes of a code address; twice this is the hex width of addresses
  U32 NumRegs;         // number of core registers
  U32 RegSize;         // bytes of a core register
  U32 PCRegSize;       // bytes of the PC register
  U32 SPRegSize;       // bytes of the SP register
  U8 abReserved[32];   // not read
  U32 InstAlignment;   // instruction alignment in bytes
  U32 MinInstLen;      // shortest instruction in bytes
  U32 MaxInstLen;      // longest instruction in bytes
  U32 MaxMnemonicLen;  // longest mnemonic in characters
  U32 MaxProbeRegIdx;  // highest probe register index
  U32 MaxUnwindRegIdx; // highest register index the unwinder handles
  U32 SPRegIdx;        // register index of SP
  U32 PCRegIdx;        // register index of PC
};
static_assert(sizeof(CORE_INFO) == 88, "layout shared with the plug-in");
static_assert(offsetof(CORE_INFO, InstAlignment) == 56, "layout shared with the plug-in");
static_assert(offsetof(CORE_INFO, PCRegIdx) == 84, "layout shared with the plug-in");

// C base-type codes of the type descriptors and of the plug-in's base-type description.
enum CORE_BASE_TYPE : I32 {
  CORE_BT_VOID = 0,
  CORE_BT_CHAR = 1,
  CORE_BT_UCHAR = 2,
  CORE_BT_SHORT = 3,
  CORE_BT_USHORT = 4,
  CORE_BT_INT = 5,
  CORE_BT_UINT = 6,
  CORE_BT_LONG = 7,
  CORE_BT_ULONG = 8,
  CORE_BT_LONGLONG = 9,
  CORE_BT_ULONGLONG = 10,
  CORE_BT_FLOAT = 11,
  CORE_BT_DOUBLE = 12,
  CORE_BT_LONGDOUBLE = 13,
  CORE_BT_BOOL = 14,
  CORE_BT_POINTER = 15,
  CORE_BT_ENUM = 16,
};

// Answer of the base-type description entry; the caller zeroes it.
struct CORE_BASE_TYPE_DESC {
  U32 Slot;     // the plug-in's own slot for the type, below 16
  U32 Size;     // byte size on the target
  U32 Encoding; // DWARF base-type encoding (DW_ATE_*), kept as given by the callers
  U32 IsSigned; // non-zero for signed types
};
static_assert(sizeof(CORE_BASE_TYPE_DESC) == 16, "layout shared with the plug-in");

// Instruction set modes of INST_INFO.Mode.
#define CORE_MODE_THUMB 1u
#define CORE_MODE_ARM 2u

// Bits of INST_INFO.Flags: name, value, meaning. Bit 0 belongs to the host (the plug-in
// reported the instruction complete). Readers that take a bit otherwise: the call-stack
// windows read 0x10 as a call through a register and 0x02 with 0x80 as a call to AccessAddr.
// clang-format off
#define CORE_INST_FLAG_TABLE(X)                                                                           \
  X(CORE_INST_COMPLETE,      0x001, "set by the host: the plug-in reported it complete")          \
  X(CORE_INST_TRANSFER,      0x002, "transfers control (branch, call, return, PC write)")         \
  X(CORE_INST_EXCEPTION,     0x004, "raises an exception (SVC, BKPT, UDF)")                       \
  X(CORE_INST_ACCESS_TARGET, 0x008, "AccessAddr is the transfer target")                          \
  X(CORE_INST_CALL,          0x010, "a call (BL, BLX)")                                           \
  X(CORE_INST_RETURN,        0x020, "a return (BX LR, POP/LDM of PC)")                            \
  X(CORE_INST_LITERAL,       0x040, "loads from the literal at AccessAddr")                       \
  X(CORE_INST_TARGET_KNOWN,  0x080, "the target address is known")                                \
  X(CORE_INST_SKIP_RESUME,   0x100, "stepped over on resume (BKPT)")                              \
  X(CORE_INST_BREAKS_RUN,    0x200, "ends a straight run without being a branch")                 \
  X(CORE_INST_FILLER,        0x400, "filler (NOP)")                                               \
  X(CORE_INST_CONDITIONAL,   0x800, "inside an IT block: conditionally executed")
// clang-format on
#define CORE_INST_FLAG_ENUM(Name, Value, Text) Name = Value,
enum CORE_INST_FLAG : I32 { CORE_INST_FLAG_TABLE(CORE_INST_FLAG_ENUM) };
#undef CORE_INST_FLAG_ENUM

// One decoded instruction.
struct INST_INFO {
  U32 Mode;        // instruction set mode (CORE_MODE_*)
  U32 Size;        // instruction length in bytes; 0 when not analysed
  U64 AccessAddr;  // branch, call or memory access address; 0 when none
  I32 StackAdjust; // signed change of SP, negative when the stack grows
  I32 Flags;       // CORE_INST_FLAG bits
};
static_assert(sizeof(INST_INFO) == 24, "layout shared with the plug-in");
static_assert(offsetof(INST_INFO, AccessAddr) == 8, "layout shared with the plug-in");
static_assert(offsetof(INST_INFO, StackAdjust) == 16, "layout shared with the plug-in");
static_assert(offsetof(INST_INFO, Flags) == 20, "layout shared with the plug-in");

// The registers of one call frame as the unwinder and the plug-in see them.
struct FRAME_REG_SET {
  U32 FrameIndex; // frame index, 0 the innermost
  U32 Reserved0;  // padding
  U64 Reserved1;  // start of the frame's function
  U64 Reserved2;  // end of the frame's function (start + size; all ones on overflow)
  U32 NumRegs;    // register count
  U32 ValueWidth; // value width in bytes (8)
  U64* paValue;   // one value per register
  U8* paStatus;   // one status per register: 0 valid, 1 failed, 3 not read
  void* paLoc;    // one 168-byte location descriptor per register (the ELF layer's record)
};
static_assert(sizeof(FRAME_REG_SET) == 56, "layout shared with the plug-in");
static_assert(offsetof(FRAME_REG_SET, NumRegs) == 24, "layout shared with the plug-in");
static_assert(offsetof(FRAME_REG_SET, paValue) == 32, "layout shared with the plug-in");
static_assert(offsetof(FRAME_REG_SET, paLoc) == 48, "layout shared with the plug-in");

// The request of the plug-in's unwind entry (21) for one frame: NumRegs in, the rest out.
struct FRAME_UNWIND_REQ {
  U32 NumRegs;       // in: registers of the frame's set
  I32 Reserved0;     // 0
  U8 StackBreak;     // out: stack-usage sums restart at this frame
  U8 RetAddrAdvance; // out: advance return addresses past the item at them
  U8 abReserved[6];  // 0
  U64 SP;            // out: the frame's SP; all ones when not supplied
  U64 PC;            // out: the frame's PC; all ones when not supplied
  void* paRules;     // out: the set's rule array (one ELF_SYM_LOC per register), zeroed
};
static_assert(sizeof(FRAME_UNWIND_REQ) == 40, "layout shared with the plug-in");
static_assert(offsetof(FRAME_UNWIND_REQ, StackBreak) == 8, "layout shared with the plug-in");
static_assert(offsetof(FRAME_UNWIND_REQ, RetAddrAdvance) == 9, "layout shared with the plug-in");
static_assert(offsetof(FRAME_UNWIND_REQ, SP) == 16, "layout shared with the plug-in");
static_assert(offsetof(FRAME_UNWIND_REQ, PC) == 24, "layout shared with the plug-in");
static_assert(offsetof(FRAME_UNWIND_REQ, paRules) == 32, "layout shared with the plug-in");

// One vector catch the plug-in offers (entry 7).
struct CORE_VECTOR_CATCH {
  U32 Index;       // position in the plug-in's list; bit Index of entry 8's mask
  U32 Reserved;    // 0
  char acName[56]; // display name, zero-terminated
};
static_assert(sizeof(CORE_VECTOR_CATCH) == 64, "layout shared with the plug-in");

// Outcomes of the semihosting test (entry 40).
enum CORE_SEMIHOST_OUTCOME : int {
  CORE_SH_NONE = 0,    // no semihosting halt: handle the halt as usual
  CORE_SH_REQUEST = 1, // a request: operation and parameter block given
  CORE_SH_NO_TRAP = 3, // a breakpoint instruction that is no semihosting call
  CORE_SH_UNKNOWN = 4, // a semihosting call the plug-in does not know
};

// Start-up record of a new project, handed to the plug-in's hook-body entry (1032 bytes).
struct CORE_SCRIPT_FUNC_PARAS {
  I32 PCInitMode;         // initial PC: 0 not set, 1 entry point, 2 vector table, 3 read, 4 set
  I32 SPInitMode;         // initial SP: 0 not set, 2 vector table, 3 read from, 4 set to
  char acPCLocation[512]; // PC location text for modes 3 and 4, UTF-8, zero-terminated
  char acSPLocation[512]; // SP location text for modes 3 and 4, UTF-8, zero-terminated
};
static_assert(sizeof(CORE_SCRIPT_FUNC_PARAS) == 1032, "layout shared with the plug-in");

// ---- Host functions the plug-in may call ----

typedef int CORE_HOST_MAP_SYM_RANGE(U64 Addr, const char** psName, U64* pStart, U64* pEnd);
typedef int CORE_HOST_SYM_AT_ADDR(U64 Addr, const char** psName, U64* pOffset);
typedef int CORE_HOST_SYM_FOR_DATA(U64 Addr, const char** psName, U64* pSymAddr);
typedef int CORE_HOST_READ_MEM(U64 Addr, U32 NumBytes, void* pData);
typedef int CORE_HOST_READ_PROG(U64 Addr, U32 NumBytes, void* pData);
typedef int CORE_HOST_GET_FRAMES(FRAME_REG_SET** ppFirst);
typedef int CORE_HOST_READ_FRAME_REG(const U32* pFrameIndex, U32 RegNum, U32 Size, void* pData);
typedef int CORE_HOST_LOG(const char* sText, int Type); // Type CORE_LOG_*
typedef int CORE_HOST_SECTION_RANGE(U64 Addr, U64* pStart, U64* pEnd);

// Types of the host log.
#define CORE_LOG_ERROR 0
#define CORE_LOG_WARNING 1
#define CORE_LOG_INFO 2

// The host's table, handed to the plug-in by CORE_PLUGIN_SetAPI.
struct CORE_HOST_API {
  CORE_HOST_MAP_SYM_RANGE* pfMapSymRange;   // 0 mapping symbol covering an address
  CORE_HOST_SYM_AT_ADDR* pfSymAtAddr;       // 1 program symbol at or containing an address
  CORE_HOST_SYM_FOR_DATA* pfSymForData;     // 2 symbol a data word refers to
  CORE_HOST_READ_MEM* pfReadMem;            // 3 bytes: program image, code image, target
  CORE_HOST_READ_PROG* pfReadProg;          // 4 bytes of the program image only
  CORE_HOST_GET_FRAMES* pfGetFrames;        // 5 first row of the frame register sets
  CORE_HOST_READ_FRAME_REG* pfReadFrameReg; // 6 register value in a call frame
  CORE_HOST_LOG* pfLog;                     // 7 a log line
  CORE_HOST_SECTION_RANGE* pfSectionRange;  // 8 program section containing an address
};
static_assert(sizeof(CORE_HOST_API) == 72, "layout shared with the plug-in");

// ---- Plug-in entries ----

typedef void CORE_ANY_FUNC(); // an entry whose form no caller fixes yet
typedef int CORE_INIT_FUNC(const CORE_INIT_BLOCK* pBlock);
typedef int CORE_READ_REGS_FUNC(U32 NumRegs, const U32* paRegIndex, U32 BufferSize, U64* paValue,
                                U8* paStatus);
typedef int CORE_WRITE_REGS_FUNC(U32 NumRegs, const U32* paRegIndex, U32 BufferSize,
                                 const U64* paValue, U8* paStatus);
typedef int CORE_READ_SYS_REG_FUNC(const char* sName, U32 Size, U64* pValue);
typedef int CORE_WRITE_SYS_REG_FUNC(const char* sName, U32 Size, const U64* pValue);
typedef int CORE_GET_VECTOR_CATCH_FUNC(int Index, CORE_VECTOR_CATCH* pCatch);
typedef int CORE_SET_VECTOR_CATCH_FUNC(U32 Mask);
typedef int CORE_GET_INFO_FUNC(CORE_INFO* pInfo, U32 Size);
// Unwinds one frame: 0 when the plug-in filled the request (rules, SP, PC, flags).
typedef int CORE_UNWIND_FUNC(FRAME_REG_SET* pSet, FRAME_UNWIND_REQ* pReq);
// Writes the zero-terminated name of a frame into sName (Size 64): 0 when it wrote one.
typedef int CORE_FRAME_NAME_FUNC(FRAME_REG_SET* pSet, char* sName, U32 Size,
                                 FRAME_REG_SET* pCallerSet);
typedef int CORE_QUERY_FUNC(U64 Value, void* pOut);
typedef int CORE_BP_TYPE_BITS_FUNC(U32 RegionMode, U64 Addr, U32 RegionIndex, U64 Addr2);
typedef int CORE_INST_INFO_FUNC(U32 RegionMode, U64 Addr, INST_INFO* pInfo);
typedef int CORE_REG_INDEX_FUNC(U32 CoreReg);
// The file name of the CPU register description of a core, zero-terminated into sOut of
// Capacity bytes: 0, or non-zero when the plug-in names none for that core.
typedef int CORE_REG_FILE_FUNC(U32 CoreId, char* sOut, U32 Capacity);
typedef int CORE_VALUE_TEXT_FUNC(U64 Value, char* sOut, U32 Capacity);
typedef int CORE_INST_TEXT_FUNC(U32 RegionMode, U64 Addr, U32 Size, char* sOut, U32 Capacity);
typedef int CORE_ENCODING_TEXT_FUNC(U64 Addr, U32 Size, char* sOut, U32 Capacity);
typedef int CORE_DATA_TEXT_FUNC(U64 Addr, U32 NumBytes, char* sOut, U32 Capacity);
typedef int CORE_MAP_PREFIX_FUNC(char* sOut, U32 Capacity);
typedef int CORE_MAP_CHECK_FUNC(const char* sName, U8* pKind, char* sOut, U32 Capacity);
// Whether Value is a valid entry of the vector table at VectorSectionStart: 0 with *pIsVector
// 1 or 0, non-zero on error.
typedef int CORE_VECTOR_CHECK_FUNC(U32 Value, U64 VectorSectionStart, int* pIsVector);
typedef int CORE_PROG_INFO_FUNC(U32 Id, const void* pElf, void* pOut, U32* pByteOrder);
typedef int CORE_PROG_CHECK_FUNC(U32 Id, const void* pElf);
typedef int CORE_DESCRIBE_BASE_TYPE_FUNC(U32 Context, int BaseType, CORE_BASE_TYPE_DESC* pDesc);
typedef void CORE_NOTIFY_FUNC(U8 HookDefined);
typedef int CORE_SH_INIT_FUNC(const char* sConfig);
typedef void CORE_SH_EXIT_FUNC(void);
typedef int CORE_SH_CHECK_FUNC(U64 PC, U32* pOperation, U64* pBlock, U32 Reserved);
typedef int CORE_SH_COMPLETE_FUNC(U64 Result);
// A text describing the last trap reported as unknown (zero-terminated, at most BufSize bytes
// with the zero): its length, or -1 when there is none.
typedef int CORE_SH_TRAP_INFO_FUNC(char* sBuf, U32 BufSize);
// One constant the plug-in offers to scripts: its value, a flag byte and two zero-terminated
// 8-bit texts.
struct CORE_CONST_RECORD {
  U32 Value;
  U8 Flags;
  char acDisplayText[64];
  char acName[64];
};
// Index -1 (no record): the number of constants; an index from 0: fills the record, 0 when
// it did.
typedef int CORE_CONST_ENUM_FUNC(int Index, CORE_CONST_RECORD* pRecord);
// Fills the exception record (title, explanation, register names) of the last target
// exception into a zeroed buffer of BufferSize bytes; the first byte stays 0 when there is none.
typedef int CORE_EXCEPTION_TEXT_FUNC(U8* pRecord, U32 BufferSize);
// The layout of that exception record.
enum : int {
  TEXCEPT_RECORD_SIZE = 3173,
  TEXCEPT_OFF_VALID = 0, // non-zero: there is an exception to show
  TEXCEPT_OFF_TITLE = 1, // title; empty: the default title
  TEXCEPT_TITLE_SIZE = 100,
  TEXCEPT_OFF_TEXT = 101, // explanation, may hold line breaks
  TEXCEPT_TEXT_SIZE = 2048,
  TEXCEPT_OFF_REGS = 2149, // register names separated by ","
  TEXCEPT_REGS_SIZE = 1024,
};
// Writes the zero-terminated body of a generated hook function: 0, or non-zero for none.
typedef int CORE_HOOK_BODY_FUNC(int HookId, const CORE_SCRIPT_FUNC_PARAS* pParas, char* sBody,
                                U32 BufferSize);

// Program information id of entry 30: the program's byte order (0 little, 1 big-endian).
#define CORE_PROG_INFO_BYTE_ORDER 52u

// Whether the function at FuncAddr is an exception handler of the vector table at
// VectorTableAddr: 0 with *pIsHandler 1 or 0, non-zero when the plug-in cannot tell.
typedef int CORE_IS_HANDLER_FUNC(U64 FuncAddr, U64 VectorTableAddr, U8* pIsHandler);

// The plug-in's table (45 entries); a null entry is an operation the plug-in does not offer.
struct CORE_PLUGIN_API {
  CORE_INIT_FUNC* pfInit;                       // 0 initialise
  CORE_ANY_FUNC* pfUnused1;                     // 1 not called
  CORE_INIT_FUNC* pfReconfigure;                // 2 reconfigure for another core or options
  CORE_READ_REGS_FUNC* pfReadRegs;              // 3 read registers by probe index
  CORE_WRITE_REGS_FUNC* pfWriteRegs;            // 4 write registers by probe index
  CORE_READ_SYS_REG_FUNC* pfReadSysReg;         // 5 read a register by name; size 0: supported?
  CORE_WRITE_SYS_REG_FUNC* pfWriteSysReg;       // 6 write a register by name; size 0: supported?
  CORE_GET_VECTOR_CATCH_FUNC* pfGetVectorCatch; // 7 vector catch list; index -1: count
  CORE_SET_VECTOR_CATCH_FUNC* pfSetVectorCatch; // 8 set vector catches (bit n = entry n)
  CORE_GET_INFO_FUNC* pfGetCoreInfo;            // 9 static core information
  CORE_ANY_FUNC* pfRegDisplayText;              // 10 register display text
  CORE_QUERY_FUNC* pfDasmQuery;                 // 11 disassembly window query
  CORE_BP_TYPE_BITS_FUNC* pfBPTypeBits;         // 12 breakpoint type bits for an address
  CORE_FRAME_NAME_FUNC* pfFrameName;            // 13 call-frame name
  CORE_INST_INFO_FUNC* pfInstInfo;              // 14 instruction information
  CORE_EXCEPTION_TEXT_FUNC* pfExceptionText;    // 15 target exception record
  CORE_CONST_ENUM_FUNC* pfListQuery;            // 16 constants; index -1: count
  CORE_REG_INDEX_FUNC* pfProbeRegIndex;         // 17 probe index of a core register number
  CORE_VALUE_TEXT_FUNC* pfRegNameText;          // 18 register name text
  CORE_ANY_FUNC* pfNameText;                    // 19 name text
  CORE_REG_FILE_FUNC* pfRegFileName;            // 20 CPU register description file
  CORE_UNWIND_FUNC* pfUnwind;                   // 21 unwind one frame
  CORE_INST_TEXT_FUNC* pfDisassemble;           // 22 "mnemonic\toperands"; instruction size
  CORE_INST_TEXT_FUNC* pfInstText;              // 23 "mnemonic\toperands"; instruction size
  CORE_ENCODING_TEXT_FUNC* pfEncodingText;      // 24 instruction encoding text
  CORE_DATA_TEXT_FUNC* pfDataText;              // 25 data item text; bytes covered
  CORE_HOOK_BODY_FUNC* pfHookBody;              // 26 script hook body text
  CORE_MAP_PREFIX_FUNC* pfMapSymPrefix;         // 27 mapping-symbol prefix
  CORE_MAP_CHECK_FUNC* pfMapSymCheck;           // 28 mapping-symbol check, kind and text
  CORE_VECTOR_CHECK_FUNC* pfVectorCheck;        // 29 vector table entry check
  CORE_PROG_INFO_FUNC* pfProgInfo;              // 30 program information
  CORE_PROG_CHECK_FUNC* pfProgCheck;            // 31 program information check
  CORE_DESCRIBE_BASE_TYPE_FUNC* pfDescribeBaseType; // 32 C base-type size and signedness
  CORE_NOTIFY_FUNC* apfNotify[5];                   // 33-37 notifications of the main window
  CORE_SH_INIT_FUNC* pfInitSemihosting;             // 38 set semihosting up
  CORE_SH_EXIT_FUNC* pfExitSemihosting;             // 39 end semihosting
  CORE_SH_CHECK_FUNC* pfCheckSemihostingTrap;       // 40 semihosting test at a halt
  CORE_SH_COMPLETE_FUNC* pfCompleteSemihosting;     // 41 semihosting operation completed
  CORE_SH_TRAP_INFO_FUNC* pfGetSemihostingTrapInfo; // 42 text about an unknown trap
  CORE_ANY_FUNC* pfContextQuery;                    // 43 timeline context query
  CORE_IS_HANDLER_FUNC* pfIsExceptionHandler;       // 44 exception-handler query
};
static_assert(sizeof(CORE_PLUGIN_API) == 360, "layout shared with the plug-in");
static_assert(offsetof(CORE_PLUGIN_API, pfInstInfo) == 14 * 8, "entry 14");
static_assert(offsetof(CORE_PLUGIN_API, pfVectorCheck) == 29 * 8, "entry 29");
static_assert(offsetof(CORE_PLUGIN_API, pfDescribeBaseType) == 32 * 8, "entry 32");
static_assert(offsetof(CORE_PLUGIN_API, pfInitSemihosting) == 38 * 8, "entry 38");
static_assert(offsetof(CORE_PLUGIN_API, pfContextQuery) == 43 * 8, "entry 43");
static_assert(offsetof(CORE_PLUGIN_API, pfIsExceptionHandler) == 44 * 8, "entry 44");

// ---- Exports of the plug-in library ----

// Fills the table (Size must be sizeof(CORE_PLUGIN_API)) for a core id: 0, or -1 refused.
typedef int CORE_PLUGIN_GET_API_FUNC(CORE_PLUGIN_API* pAPI, U32 Size, I32 CoreId);
// Takes the host's table (Size sizeof(CORE_HOST_API)): 0, or -1 refused.
typedef int CORE_PLUGIN_SET_API_FUNC(const CORE_HOST_API* pAPI, U32 Size);
// Version: major x 10000 + minor x 100 + revision.
typedef int CORE_PLUGIN_GET_VERSION_FUNC(void);
// Display name of the plug-in.
typedef const char* CORE_PLUGIN_GET_NAME_FUNC(void);

#define CORE_PLUGIN_EXPORT_GET_API "CORE_PLUGIN_GetAPI"
#define CORE_PLUGIN_EXPORT_SET_API "CORE_PLUGIN_SetAPI"
#define CORE_PLUGIN_EXPORT_GET_VERSION "CORE_PLUGIN_GetVersion"
#define CORE_PLUGIN_EXPORT_GET_NAME "CORE_PLUGIN_GetName"

} // extern "C"
