// Internals of the device object for white-box tests, benchmarks and developer tools: the
// fields behind the accessors, to set up a state or to read one no accessor shows.
#pragma once

#include "device/CDevice.h"

struct DEVICE_PEEK {
  // The job queue the device owns.
  static CDeviceQueue* Queue(CDevice* p) { return &p->_Queue; }
  // The step over in progress, or the last one.
  static const STEP_CONTEXT& StepContext(CDevice* p) { return p->_StepContext; }

  // Target state.
  static std::atomic<bool>& IsConnected(CDevice* p) { return p->_IsConnected; }
  static std::atomic<bool>& IsHalted(CDevice* p) { return p->_IsHalted; }
  static std::atomic<bool>& IsHaltReported(CDevice* p) { return p->_IsHaltReported; }
  static std::atomic<bool>& IsRunning(CDevice* p) { return p->_IsRunning; }
  static std::atomic<bool>& IsSrcStepActive(CDevice* p) { return p->IsSrcStepActive; }
  static std::atomic<bool>& StoppedSinceTraceRead(CDevice* p) { return p->StoppedSinceTraceRead; }
  static std::atomic<I32>& LastStopCause(CDevice* p) { return p->LastStopCause; }
  static std::atomic<I32>& ResetMode(CDevice* p) { return p->ResetMode; }
  static std::atomic<bool>& HaltRequested(CDevice* p) { return p->HaltRequested; }
  static CDevice::EXEC_STATE& ExecState(CDevice* p) { return p->ExecState; }

  // Notification cells.
  static std::atomic<U64>& CondAnswerCell(CDevice* p) { return p->CondAnswerCell; }
  static std::atomic<U64>& SemihostResultCell(CDevice* p) { return p->SemihostResultCell; }
  static std::atomic<I64>& ConnectDoneCell(CDevice* p) { return p->ConnectDoneCell; }
  static std::atomic<I64>& ResetDoneCell(CDevice* p) { return p->ResetDoneCell; }

  // Lists and configuration.
  static CDevBpList<BP>& BpList(CDevice* p) { return p->BpList; }
  static CDevBpList<WP>& WpList(CDevice* p) { return p->WpList; }
  static CDevBpList<TP>& TpList(CDevice* p) { return p->TpList; }
  static DEV_CONFIG& Config(CDevice* p) { return p->Config; }

  // Probe and device information.
  static U32* SupportedCores(CDevice* p) { return p->aSupportedCores; } // MAX_CORES entries
  static I32& NumSupportedCores(CDevice* p) { return p->NumSupportedCores; }
  static std::atomic<I32>& CoreId(CDevice* p) { return p->CoreId; }
  static std::atomic<I32>& CoreFamily(CDevice* p) { return p->CoreFamily; }
  static std::atomic<U64>& RAMAddr(CDevice* p) { return p->RAMAddr; }
  static char (*MemZoneNames(CDevice* p))[CDevice::ZONE_NAME_SIZE] { return p->aacMemZoneName; }
  static I32& NumMemZones(CDevice* p) { return p->NumMemZones; }
  static std::atomic<I32>& BMACapability(CDevice* p) { return p->BMACapability; }
  static std::atomic<bool>& SWOCapability(CDevice* p) { return p->SWOCapability; }
  static std::atomic<I32>& DataEndian(CDevice* p) { return p->DataEndian; }
};
