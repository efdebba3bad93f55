// DEVICE_JOB: the flat record of one device job, the job types and their per-type
// properties.
//
// A job names an operation of the device object and carries its arguments, its results and
// up to four owned data buffers. Records are copied with a plain byte copy; a slot of the
// queue is free exactly when all bytes of its record are zero.
#pragma once

#include <cstddef>

#include <QMetaType>

#include "core/types.h"

class CDevice;

// Runs the operation of a job type on the device with the record's fields; the result decides
// the status.
typedef I32 DEVJOB_EXEC_FUNC(CDevice* pDevice, struct DEVICE_JOB* pJob);

// The job types. Columns: enumerator, number, default ring, default wait time-out in ms,
// most queued jobs of the type (0 = no limit), dynamic parameter 0 required, the device
// operation the device thread runs ("" = none), its executor (null until it is built).
// Records of types without an operation, and of types whose executor is null, end with -1.
// clang-format off
#define DEVJOB_TYPE_LIST(X) \
  X(JT_CONNECT,               1, 0, 120000, 0, 0, "Connect",                   DEVEXEC_Connect) \
  X(JT_DISCONNECT,            2, 0,   5000, 0, 0, "Disconnect",                DEVEXEC_Disconnect) \
  X(JT_RESET,                 3, 0,  60000, 0, 0, "Reset",                     DEVEXEC_Reset) \
  X(JT_AFTER_RESET,           4, 1,   5000, 0, 0, "",                          nullptr) \
  X(JT_HALT,                  5, 0,   5000, 0, 0, "Halt",                      DEVEXEC_Halt) \
  X(JT_CONTINUE,              6, 0,   5000, 0, 0, "Continue",                  DEVEXEC_Continue) \
  X(JT_STEP_INST,             7, 0,   5000, 0, 0, "StepInst",                  DEVEXEC_StepInst) \
  X(JT_STEP_INTO,             8, 0,   5000, 0, 0, "StepInto",                  DEVEXEC_StepInto) \
  X(JT_STEP_OVER,             9, 0,   5000, 0, 0, "StepOver",                  DEVEXEC_StepOver) \
  X(JT_STEP_OUT,             10, 0,   5000, 0, 0, "StepOut",                   DEVEXEC_StepOut) \
  X(JT_STEP_ANY,             11, 1,   5000, 0, 0, "",                          nullptr) \
  X(JT_RUN_TO,               12, 0,   5000, 0, 0, "RunTo",                     DEVEXEC_RunTo) \
  X(JT_EXEC_YELKIN_CMD,      13, 0,  60000, 0, 1, "ExecYelkinCmd",             DEVEXEC_ExecYelkinCmd) \
  X(JT_SET_BP,               14, 0,   5000, 0, 0, "SetBreakpoint",             DEVEXEC_SetBP) \
  X(JT_SET_BPS,              15, 0,   5000, 0, 1, "SetBreakpoints",            DEVEXEC_SetBPs) \
  X(JT_CLEAR_BP,             16, 0,   5000, 0, 0, "ClearBreakpoint",           DEVEXEC_ClearBP) \
  X(JT_CLEAR_BPS,            17, 0,   5000, 0, 1, "ClearBreakpoints",          DEVEXEC_ClearBPs) \
  X(JT_CLEAR_ALL_BPS,        18, 0,   5000, 0, 0, "ClearAllBreakpoints",       DEVEXEC_ClearAllBPs) \
  X(JT_RESET_BPS,            19, 0,   5000, 0, 0, "ResetBreakpointHitCounts",  DEVEXEC_ResetBPs) \
  X(JT_SET_WPS,              20, 0,   5000, 0, 1, "SetWatchpoints",            DEVEXEC_SetWPs) \
  X(JT_CLEAR_WPS,            21, 0,   5000, 0, 1, "ClearWatchpoints",          DEVEXEC_ClearWPs) \
  X(JT_CLEAR_ALL_WPS,        22, 0,   5000, 0, 0, "ClearAllWatchpoints",       DEVEXEC_ClearAllWPs) \
  X(JT_SET_TPS,              23, 0,   5000, 0, 1, "SetTracepoints",            DEVEXEC_SetTPs) \
  X(JT_CLEAR_TPS,            24, 0,   5000, 0, 1, "ClearTracepoints",          DEVEXEC_ClearTPs) \
  X(JT_CLEAR_ALL_TPS,        25, 0,   5000, 0, 0, "ClearAllTracepoints",       DEVEXEC_ClearAllTPs) \
  X(JT_WRITE_VECTOR_CATCH,   26, 0,   5000, 0, 0, "WriteVectorCatch",          DEVEXEC_WriteVectorCatch) \
  X(JT_READ_REGS,            27, 1,  10000, 0, 1, "ReadRegs",                  DEVEXEC_ReadRegs) \
  X(JT_WRITE_REGS,           28, 0,  10000, 0, 1, "WriteRegs",                 DEVEXEC_WriteRegs) \
  X(JT_READ_SYS_REG,         29, 1,   5000, 0, 1, "ReadSysReg",                DEVEXEC_ReadSysReg) \
  X(JT_WRITE_SYS_REG,        30, 0,  10000, 0, 1, "WriteSysReg",               DEVEXEC_WriteSysReg) \
  X(JT_END_DOWNLOAD,         31, 0, 120000, 0, 0, "EndDownload",               DEVEXEC_EndDownload) \
  X(JT_READ_MEM,             32, 1,  10000, 0, 0, "ReadMem",                   DEVEXEC_ReadMem) \
  X(JT_WRITE_MEM,            33, 0, 120000, 0, 1, "WriteMem",                  DEVEXEC_WriteMem) \
  X(JT_WRITE_MEM_MULTIPLE,   34, 0, 120000, 0, 1, "WriteMemMultiple",          DEVEXEC_WriteMemMultiple) \
  X(JT_READ_BYTE,            35, 0,   5000, 0, 0, "",                          nullptr) \
  X(JT_WRITE_BYTE,           36, 0,   5000, 0, 0, "",                          nullptr) \
  X(JT_ERASE_CHIP,           37, 0, 120000, 0, 0, "EraseChip",                 DEVEXEC_EraseChip) \
  X(JT_START_SIMPLE_TRACE,   38, 0,   5000, 0, 0, "StartSimpleInstTrace",      DEVEXEC_StartSimpleTrace) \
  X(JT_STOP_SIMPLE_TRACE,    39, 0,   5000, 0, 0, "StopSimpleInstTrace",       DEVEXEC_StopSimpleTrace) \
  X(JT_READ_SIMPLE_TRACE,    40, 1,   5000, 1, 1, "ReadSimpleInstTrace",       DEVEXEC_ReadSimpleTrace) \
  X(JT_READ_INST_STATS,      41, 1,   5000, 5, 1, "ReadSimpleTraceInstStats",  DEVEXEC_ReadInstStats) \
  X(JT_FLUSH_STRACE_BUFFER,  42, 0,   5000, 0, 0, "FlushSimpleInstTraceBuffer", DEVEXEC_FlushSTraceBuffer) \
  X(JT_START_SWO_TRACE,      43, 0,  10000, 0, 0, "StartSWOTrace",             DEVEXEC_StartSWOTrace) \
  X(JT_STOP_SWO_TRACE,       44, 0,  10000, 0, 0, "StopSWOTrace",              DEVEXEC_StopSWOTrace) \
  X(JT_READ_SWO_TRACE,       45, 1,   5000, 5, 1, "ReadSWOTrace",              DEVEXEC_ReadSWOTrace) \
  X(JT_SWO_GET_COMPAT_SPEEDS, 46, 0,  5000, 0, 1, "GetCompatibleSWOSpeeds",    DEVEXEC_SWOGetCompatSpeeds) \
  X(JT_START_QBX,            47, 0,  10000, 0, 0, "StartQBX",                  DEVEXEC_StartQBX) \
  X(JT_STOP_QBX,             48, 0,  10000, 0, 0, "StopQBX",                   DEVEXEC_StopQBX) \
  X(JT_FLUSH_QBX,            49, 1,  10000, 0, 0, "",                          nullptr) \
  X(JT_READ_QBX,             50, 1,   5000, 5, 1, "ReadQBX",                   DEVEXEC_ReadQBX) \
  X(JT_WRITE_QBX,            51, 1,   5000, 0, 0, "WriteQBX",                  DEVEXEC_WriteQBX) \
  X(JT_START_HSS,            52, 0,  10000, 0, 0, "StartHSS",                  DEVEXEC_StartHSS) \
  X(JT_STOP_HSS,             53, 0,  10000, 0, 0, "StopHSS",                   DEVEXEC_StopHSS) \
  X(JT_READ_HSS,             54, 1,   5000, 5, 1, "ReadHSS",                   DEVEXEC_ReadHSS) \
  X(JT_START_POWER_TRACE,    55, 0,  10000, 0, 0, "StartPowerTrace",           DEVEXEC_StartPowerTrace) \
  X(JT_STOP_POWER_TRACE,     56, 0,  10000, 0, 0, "StopPowerTrace",            DEVEXEC_StopPowerTrace) \
  X(JT_READ_POWER_TRACE,     57, 1,   5000, 5, 0, "ReadPowerTrace",            DEVEXEC_ReadPowerTrace) \
  X(JT_FLUSH_POWER_TRACE,    58, 0,   5000, 0, 0, "FlushPowerTrace",           DEVEXEC_FlushPowerTrace) \
  X(JT_CONFIGURE,            59, 0,  60000, 0, 1, "Configure",                 DEVEXEC_Configure) \
  X(JT_SET_CONFIG_PARAM,     60, 0,   5000, 0, 0, "SetConfigParam",            DEVEXEC_SetConfigParam) \
  X(JT_GET_DEVICE_INFO,      61, 1,   5000, 0, 1, "GetDeviceInfo",             DEVEXEC_GetDeviceInfo) \
  X(JT_MEASURE_CORE_SPEED,   62, 2,   5000, 0, 0, "MeasureCoreSpeed",          DEVEXEC_MeasureCoreSpeed) \
  X(JT_RESET_EXEC_STATE,     63, 0,   5000, 0, 0, "ResetExecState",            DEVEXEC_ResetExecState) \
  X(JT_SET_EXEC_STATE,       64, 0,   5000, 0, 0, "SetExecState",              DEVEXEC_SetExecState) \
  X(JT_ANY,                  65, 1,   5000, 0, 0, "",                          nullptr) \
  X(JT_LAST,                 66, 2,   5000, 0, 0, "",                          nullptr)
// clang-format on

// Job types; JT_ANY is the wildcard of queue searches, JT_LAST the end marker. Valid job
// records carry types 1 to 65.
enum JOB_TYPES : I32 {
#define DEVJOB_ENUM(Name, Num, Ring, Timeout, Max, Dyn, Op, Exec) Name = Num,
  DEVJOB_TYPE_LIST(DEVJOB_ENUM)
#undef DEVJOB_ENUM
};

// Bits of DEVICE_JOB::Flags.
enum : U32 {
  DEVJOB_FLAG_PENDING = 0x1,     // queued and not yet run; cleared when run or flushed
  DEVJOB_FLAG_PROTECTED = 0x2,   // a flush leaves the job pending
  DEVJOB_FLAG_AFTER_RESET = 0x4, // also report as JT_AFTER_RESET
};

// Outcomes in DEVICE_JOB::Status.
enum : I32 {
  DEVJOB_STATUS_DONE = 0,
  DEVJOB_STATUS_FAILED = 1,
  DEVJOB_STATUS_DROPPED = 2,
};

enum {
  DEVJOB_NUM_DYN_PARAS = 4,              // dynamic parameters per record
  DEVJOB_MAX_DYN_PARA_SIZE = 1000000000, // largest length a dynamic parameter may ask for
};

struct DEVICE_JOB {
  I32 JobType; // JOB_TYPES; 0 marks a free slot
  I32 Prio;    // ring the job was queued in: 0 high, 1 normal, 2 low
  U64 SeqNo;   // stamped by scheduling, from 1; 0 in records built by the device thread
  I32 Status;  // DEVJOB_STATUS_*, set on completion
  U32 Flags;   // DEVJOB_FLAG_*
  U64 Result;  // first result (per type)
  U64 Result2; // second result
  U64 Result3; // third result; of a stop report the device thread built, its job's SeqNo
  U64 Result4; // fourth result
  U64 Para0;   // scalar parameters; narrower values stored zero-extended
  U64 Para1;
  U64 Para2;
  U64 Para3;
  U64 Para4;
  U64 Para5;
  void* apDynPara[DEVJOB_NUM_DYN_PARAS];  // data buffers, owned when their size is non-zero
  U32 aDynParaSize[DEVJOB_NUM_DYN_PARAS]; // allocated size including one zero byte; 0 = not owned
};
static_assert(sizeof(DEVICE_JOB) == 152, "job record size");
static_assert(offsetof(DEVICE_JOB, Prio) == 4, "job ring");
static_assert(offsetof(DEVICE_JOB, SeqNo) == 8, "job sequence number");
static_assert(offsetof(DEVICE_JOB, Status) == 16, "job status");
static_assert(offsetof(DEVICE_JOB, Flags) == 20, "job flags");
static_assert(offsetof(DEVICE_JOB, Result) == 24, "job result");
static_assert(offsetof(DEVICE_JOB, Result4) == 48, "job fourth result");
static_assert(offsetof(DEVICE_JOB, Para0) == 56, "job first parameter");
static_assert(offsetof(DEVICE_JOB, Para5) == 96, "job last parameter");
static_assert(offsetof(DEVICE_JOB, apDynPara) == 104, "job dynamic parameters");
static_assert(offsetof(DEVICE_JOB, aDynParaSize) == 136, "job dynamic parameter sizes");

Q_DECLARE_METATYPE(DEVICE_JOB)
Q_DECLARE_METATYPE(DEVICE_JOB*)

// Registers "DEVICE_JOB" and "DEVICE_JOB*" with the meta-type system; may be called again.
void DEVJOB_RegisterMetaType();

// The type's executor, null when the type has no operation or it is not built yet.
DEVJOB_EXEC_FUNC* DEVJOB_GetExecutor(I32 JobType);
// The device operation a type runs, "" when none.
const char* DEVJOB_GetOperation(I32 JobType);
// True for a step type, JT_STEP_INST to JT_STEP_OUT.
bool DEVJOB_IsStepType(I32 JobType);
// Whether a record's type matches a searched type: JT_ANY matches all, JT_STEP_ANY the steps.
bool DEVJOB_MatchesType(I32 JobType, I32 Wanted);
// The sequence number of the job whose stop a halt, reset or step completion reports: the
// record's own, or for a record the device thread built, the job that let the target run or
// asked for the halt (0: a stop of its own, such as a breakpoint hit after a plain resume).
U64 DEVJOB_GetStopOwner(const DEVICE_JOB* pJob);
