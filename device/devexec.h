// DEVEXEC_: the executors of the job types whose operations the device object runs. Each
// runs the operation with the job's fields and answers -1 for a queue that is no device.
#pragma once

#include "core/types.h"

class CDevice;
class CDeviceQueue;
struct DEVICE_JOB;

// The device object behind a queue, null for a queue that is no device.
CDevice* DEVEXEC_AsDevice(CDeviceQueue* pQueue);

I32 DEVEXEC_Connect(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_Disconnect(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ExecYelkinCmd(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_Configure(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_SetConfigParam(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_GetDeviceInfo(CDeviceQueue* pQueue, DEVICE_JOB* pJob);

// Memory, registers and the download end (CDevice_mem.cpp).
I32 DEVEXEC_ReadMem(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteMem(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteMemMultiple(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadRegs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteRegs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadSysReg(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteSysReg(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_EndDownload(CDeviceQueue* pQueue, DEVICE_JOB* pJob);

// Breakpoint, watchpoint and tracepoint lists and the vector catch (CDevice_bp.cpp).
I32 DEVEXEC_SetBP(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_SetBPs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearBP(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearBPs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearAllBPs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ResetBPs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_SetWPs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearWPs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearAllWPs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_SetTPs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearTPs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ClearAllTPs(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteVectorCatch(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
// Data streams: terminal channel, high-speed sampling, power trace.
//
// The bytes of dynamic parameter Index an operation may use: Wanted, bounded by the buffer
// when the record owns it (its size counts one zero byte).
U64 DEVEXEC_DynParaBytes(const DEVICE_JOB* pJob, U32 Index, U64 Wanted);
// Runs an operation without arguments on the device behind the queue; -1 for no device.
I32 DEVEXEC_RunOp(CDeviceQueue* pQueue, I32 (CDevice::*pfOp)());
// A job's result from an operation's: failures -1, else the value.
inline I32 DEVEXEC_JobResult(I32 r) {
  return r < 0 ? -1 : r;
}
I32 DEVEXEC_StartQBX(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StopQBX(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadQBX(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_WriteQBX(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StartHSS(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StopHSS(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadHSS(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StartPowerTrace(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StopPowerTrace(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadPowerTrace(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_FlushPowerTrace(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
// Instruction trace, SWO and the core clock (CDevice_trace.cpp).
I32 DEVEXEC_StartSimpleTrace(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StopSimpleTrace(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadSimpleTrace(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadInstStats(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_FlushSTraceBuffer(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StartSWOTrace(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StopSWOTrace(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ReadSWOTrace(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_SWOGetCompatSpeeds(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_MeasureCoreSpeed(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
// Run control and steps (CDevice_run.cpp).
I32 DEVEXEC_Reset(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_Halt(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_Continue(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StepInst(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StepOut(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StepInto(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_StepOver(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_RunTo(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_ResetExecState(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
I32 DEVEXEC_SetExecState(CDeviceQueue* pQueue, DEVICE_JOB* pJob);
