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
