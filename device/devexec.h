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
