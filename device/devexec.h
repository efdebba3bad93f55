// DEVEXEC_: the executors of the job types whose operations the device object runs. Each
// runs the operation of the device that owns the queue with the job's fields.
#pragma once

#include "core/types.h"

class CDevice;
struct DEVICE_JOB;

I32 DEVEXEC_Connect(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_Disconnect(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ExecYelkinCmd(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_Configure(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_SetConfigParam(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_GetDeviceInfo(CDevice* p, DEVICE_JOB* pJob);

// Memory, registers and the download end (CDevice_mem.cpp).
I32 DEVEXEC_ReadMem(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteMem(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteMemMultiple(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadRegs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteRegs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadSysReg(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteSysReg(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_EndDownload(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_EraseChip(CDevice* p, DEVICE_JOB* pJob);

// Breakpoint, watchpoint and tracepoint lists and the vector catch (CDevice_bp.cpp).
I32 DEVEXEC_SetBP(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_SetBPs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearBP(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearBPs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearAllBPs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ResetBPs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_SetWPs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearWPs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearAllWPs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_SetTPs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearTPs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearAllTPs(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteVectorCatch(CDevice* p, DEVICE_JOB* pJob);
// Data streams: terminal channel, high-speed sampling, power trace.
//
// The bytes of dynamic parameter Index an operation may use: Wanted, bounded by the buffer
// when the record owns it (its size counts one zero byte).
U64 DEVEXEC_DynParaBytes(const DEVICE_JOB* pJob, U32 Index, U64 Wanted);
// Runs an operation without arguments.
I32 DEVEXEC_RunOp(CDevice* p, I32 (CDevice::*pfOp)());
// A job's result from an operation's: failures -1, else the value.
inline I32 DEVEXEC_JobResult(I32 r) {
  return r < 0 ? -1 : r;
}
I32 DEVEXEC_StartQBX(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StopQBX(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadQBX(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteQBX(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StartHSS(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StopHSS(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadHSS(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StartPowerTrace(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StopPowerTrace(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadPowerTrace(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_FlushPowerTrace(CDevice* p, DEVICE_JOB* pJob);
// Instruction trace, SWO and the core clock (CDevice_trace.cpp).
I32 DEVEXEC_StartSimpleTrace(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StopSimpleTrace(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadSimpleTrace(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadInstStats(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_FlushSTraceBuffer(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StartSWOTrace(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StopSWOTrace(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadSWOTrace(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_SWOGetCompatSpeeds(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_MeasureCoreSpeed(CDevice* p, DEVICE_JOB* pJob);
// Run control and steps (CDevice_run.cpp).
I32 DEVEXEC_Reset(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_Halt(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_Continue(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StepInst(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StepOut(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StepInto(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_StepOver(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_RunTo(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_ResetExecState(CDevice* p, DEVICE_JOB* pJob);
I32 DEVEXEC_SetExecState(CDevice* p, DEVICE_JOB* pJob);
