// PROBE_: the device layer's way to the probe library.
//
// Every probe call of the device layer goes through one table of function pointers, by
// default filled from the library's functions, so that a test can put its own table (a
// recorder of every call, or a fake) in front of the library. Entries that the library
// does not offer are null; a call through a null entry fails like a refused call.
#pragma once

#include "core/types.h"
#include "platform/probe/yelkin_probe.h"

// The library functions: result type, name, parameters, arguments.
// clang-format off
#define PROBE_FUNC_LIST(X) \
  X(int, YELKINARM_GetDLLVersion, (void), ()) \
  X(int, YELKINARM_SelectUSB, (int Port), (Port)) \
  X(int, YELKINARM_EMU_SelectByUSBSN, (U32 SerialNo), (SerialNo)) \
  X(int, YELKINARM_SelectIP, (const char* sHost, int Port), (sHost, Port)) \
  X(int, YELKINARM_EMU_GetList, (int HostIFs, YELKINARM_EMU_CONNECT_INFO* paInfo, int MaxInfos), (HostIFs, paInfo, MaxInfos)) \
  X(const char*, YELKINARM_Open, (void), ()) \
  X(void, YELKINARM_Close, (void), ()) \
  X(int, YELKINARM_IsOpen, (void), ()) \
  X(int, YELKINARM_Connect, (void), ()) \
  X(int, YELKINARM_IsConnected, (void), ()) \
  X(int, YELKINARM_GetSN, (void), ()) \
  X(void, YELKINARM_GetFirmwareString, (char* sBuffer, int BufferSize), (sBuffer, BufferSize)) \
  X(int, YELKINARM_GetHardwareVersion, (void), ()) \
  X(void, YELKINARM_EMU_GetProductName, (char* sBuffer, int BufferSize), (sBuffer, BufferSize)) \
  X(int, YELKINARM_ReadEmuConfigMem, (U8* pData, U32 Off, U32 NumBytes), (pData, Off, NumBytes)) \
  X(int, YELKINARM_EMU_HasCapEx, (int CapEx), (CapEx)) \
  X(int, YELKINARM_RAWTRACE_Control, (U32 Cmd, void* pData), (Cmd, pData)) \
  X(int, YELKINARM_DEVICE_GetInfo, (int DeviceIndex, YELKINARM_DEVICE_INFO* pInfo), (DeviceIndex, pInfo)) \
  X(int, YELKINARM_DEVICE_GetIndex, (const char* sDeviceName), (sDeviceName)) \
  X(int, YELKINARM_Core2CoreName, (U32 Core, char* sBuffer, int BufferSize), (Core, sBuffer, BufferSize)) \
  X(const char*, YELKIN_DEVICE_GetLoaderName, (int DeviceIndex, U64 BankAddr, int LoaderIndex), (DeviceIndex, BankAddr, LoaderIndex)) \
  X(int, YELKIN_GetMemZones, (YELKIN_MEM_ZONE_INFO* paZones, int MaxNumZones), (paZones, MaxNumZones)) \
  X(YELKIN_FUNC, YELKIN_GetpFunc, (int FuncId), (FuncId)) \
  X(int, YELKINARM_SetEndian, (int BigEndian), (BigEndian)) \
  X(int, YELKINARM_SetCoreIndex, (int CoreIndex), (CoreIndex)) \
  X(int, YELKINARM_TIF_Select, (int Interface), (Interface)) \
  X(int, YELKINARM_ConfigJTAG, (int IRPre, int DRPre), (IRPre, DRPre)) \
  X(int, YELKINARM_SetSpeed, (U32 SpeedKHz), (SpeedKHz)) \
  X(int, YELKINARM_GetSpeed, (void), ()) \
  X(int, YELKINARM_EnableSoftBPs, (int Enable), (Enable)) \
  X(int, YELKINARM_ExecCommand, (const char* sCommand, char* sError, int BufferSize), (sCommand, sError, BufferSize)) \
  X(void, YELKINARM_EnableLog, (YELKIN_LOG* pfLog), (pfLog)) \
  X(void, YELKINARM_SetWarnOutHandler, (YELKIN_LOG* pfWarn), (pfWarn)) \
  X(void, YELKINARM_SetErrorOutHandler, (YELKIN_LOG* pfError), (pfError)) \
  X(void, YELKINARM_SetLogFile, (const char* sFilePath), (sFilePath)) \
  X(int, YELKINARM_Reset, (void), ()) \
  X(int, YELKINARM_Halt, (void), ()) \
  X(int, YELKINARM_IsHalted, (void), ()) \
  X(int, YELKINARM_GoEx, (U32 MaxInsts, U32 Flags), (MaxInsts, Flags)) \
  X(int, YELKINARM_Step, (void), ()) \
  X(int, YELKINARM_FindBP, (U32 Addr), (Addr)) \
  X(int, YELKIN_SetBPEx_64, (U64 Addr, U32 TypeFlags), (Addr, TypeFlags)) \
  X(int, YELKINARM_ClrBPEx, (U32 Handle), (Handle)) \
  X(int, YELKINARM_GetBPInfoEx, (int Index, YELKINARM_BP_INFO* pInfo), (Index, pInfo)) \
  X(int, YELKINARM_SetDataEvent, (const YELKINARM_DATA_EVENT* pEvent, U32* pHandle), (pEvent, pHandle)) \
  X(int, YELKINARM_ClrDataEvent, (U32 Handle), (Handle)) \
  X(int, YELKINARM_GetWPInfoEx, (int Index, YELKINARM_WP_INFO* pInfo), (Index, pInfo)) \
  X(int, YELKIN_STRACE_Control, (U32 Cmd, void* pData), (Cmd, pData)) \
  X(int, YELKINARM_ReadMemU8, (U32 Addr, U32 NumItems, U8* pData, U8* pStatus), (Addr, NumItems, pData, pStatus)) \
  X(int, YELKINARM_ReadMemU16, (U32 Addr, U32 NumItems, U16* pData, U8* pStatus), (Addr, NumItems, pData, pStatus)) \
  X(int, YELKINARM_ReadMemU32, (U32 Addr, U32 NumItems, U32* pData, U8* pStatus), (Addr, NumItems, pData, pStatus)) \
  X(int, YELKINARM_ReadMemU64, (U32 Addr, U32 NumItems, U64* pData, U8* pStatus), (Addr, NumItems, pData, pStatus)) \
  X(int, YELKIN_ReadMemU8_64, (U64 Addr, U32 NumItems, U8* pData, U8* pStatus), (Addr, NumItems, pData, pStatus)) \
  X(int, YELKIN_ReadMemU16_64, (U64 Addr, U32 NumItems, U16* pData, U8* pStatus), (Addr, NumItems, pData, pStatus)) \
  X(int, YELKIN_ReadMemU32_64, (U64 Addr, U32 NumItems, U32* pData, U8* pStatus), (Addr, NumItems, pData, pStatus)) \
  X(int, YELKIN_ReadMemU64_64, (U64 Addr, U32 NumItems, U64* pData, U8* pStatus), (Addr, NumItems, pData, pStatus)) \
  X(int, YELKIN_ReadMemZonedU8, (U32 Addr, U32 NumItems, U8* pData, U8* pStatus, const char* sZone), (Addr, NumItems, pData, pStatus, sZone)) \
  X(int, YELKIN_ReadMemZonedU16, (U32 Addr, U32 NumItems, U16* pData, U8* pStatus, const char* sZone), (Addr, NumItems, pData, pStatus, sZone)) \
  X(int, YELKIN_ReadMemZonedU32, (U32 Addr, U32 NumItems, U32* pData, U8* pStatus, const char* sZone), (Addr, NumItems, pData, pStatus, sZone)) \
  X(int, YELKIN_ReadMemZonedU64, (U32 Addr, U32 NumItems, U64* pData, U8* pStatus, const char* sZone), (Addr, NumItems, pData, pStatus, sZone)) \
  X(int, YELKIN_ReadMemZonedU8_64, (U64 Addr, U32 NumItems, U8* pData, U8* pStatus, const char* sZone), (Addr, NumItems, pData, pStatus, sZone)) \
  X(int, YELKIN_ReadMemZonedU16_64, (U64 Addr, U32 NumItems, U16* pData, U8* pStatus, const char* sZone), (Addr, NumItems, pData, pStatus, sZone)) \
  X(int, YELKIN_ReadMemZonedU32_64, (U64 Addr, U32 NumItems, U32* pData, U8* pStatus, const char* sZone), (Addr, NumItems, pData, pStatus, sZone)) \
  X(int, YELKIN_ReadMemZonedU64_64, (U64 Addr, U32 NumItems, U64* pData, U8* pStatus, const char* sZone), (Addr, NumItems, pData, pStatus, sZone)) \
  X(int, YELKINARM_ReadMemEx, (U32 Addr, U32 NumBytes, void* pData, U32 AccessWidth), (Addr, NumBytes, pData, AccessWidth)) \
  X(int, YELKIN_ReadMemEx_64, (U64 Addr, U32 NumBytes, void* pData, U32 AccessWidth), (Addr, NumBytes, pData, AccessWidth)) \
  X(int, YELKIN_ReadMemZonedEx, (U32 Addr, U32 NumBytes, void* pData, U32 AccessWidth, const char* sZone), (Addr, NumBytes, pData, AccessWidth, sZone)) \
  X(int, YELKIN_ReadMemZonedEx_64, (U64 Addr, U32 NumBytes, void* pData, U32 AccessWidth, const char* sZone), (Addr, NumBytes, pData, AccessWidth, sZone)) \
  X(int, YELKINARM_WriteU8, (U32 Addr, U8 Data), (Addr, Data)) \
  X(int, YELKINARM_WriteU16, (U32 Addr, U16 Data), (Addr, Data)) \
  X(int, YELKINARM_WriteU32, (U32 Addr, U32 Data), (Addr, Data)) \
  X(int, YELKINARM_WriteU64, (U32 Addr, U64 Data), (Addr, Data)) \
  X(int, YELKIN_WriteU8, (U64 Addr, U8 Data), (Addr, Data)) \
  X(int, YELKIN_WriteU16_64, (U64 Addr, U16 Data), (Addr, Data)) \
  X(int, YELKIN_WriteU32_64, (U64 Addr, U32 Data), (Addr, Data)) \
  X(int, YELKIN_WriteU64_64, (U64 Addr, U64 Data), (Addr, Data)) \
  X(int, YELKIN_WriteZonedU8, (U32 Addr, U8 Data, const char* sZone), (Addr, Data, sZone)) \
  X(int, YELKIN_WriteZonedU16, (U32 Addr, U16 Data, const char* sZone), (Addr, Data, sZone)) \
  X(int, YELKIN_WriteZonedU32, (U32 Addr, U32 Data, const char* sZone), (Addr, Data, sZone)) \
  X(int, YELKIN_WriteZonedU64, (U32 Addr, U64 Data, const char* sZone), (Addr, Data, sZone)) \
  X(int, YELKIN_WriteZonedU8_64, (U64 Addr, U8 Data, const char* sZone), (Addr, Data, sZone)) \
  X(int, YELKIN_WriteZonedU16_64, (U64 Addr, U16 Data, const char* sZone), (Addr, Data, sZone)) \
  X(int, YELKIN_WriteZonedU32_64, (U64 Addr, U32 Data, const char* sZone), (Addr, Data, sZone)) \
  X(int, YELKIN_WriteZonedU64_64, (U64 Addr, U64 Data, const char* sZone), (Addr, Data, sZone)) \
  X(int, YELKINARM_WriteMemEx, (U32 Addr, U32 NumBytes, const void* pData, U32 AccessWidth), (Addr, NumBytes, pData, AccessWidth)) \
  X(int, YELKIN_WriteMemEx_64, (U64 Addr, U32 NumBytes, const void* pData, U32 AccessWidth), (Addr, NumBytes, pData, AccessWidth)) \
  X(int, YELKIN_WriteMemZonedEx, (U32 Addr, U32 NumBytes, const void* pData, U32 AccessWidth, const char* sZone), (Addr, NumBytes, pData, AccessWidth, sZone)) \
  X(int, YELKIN_WriteMemZonedEx_64, (U64 Addr, U32 NumBytes, const void* pData, U32 AccessWidth, const char* sZone), (Addr, NumBytes, pData, AccessWidth, sZone)) \
  X(int, YELKINARM_BeginDownload, (U32 Flags), (Flags)) \
  X(int, YELKINARM_EndDownload, (void), ()) \
  X(int, YELKIN_EraseChip, (void), ())

// The terminal channel and high-speed sampling, which the library offers.
#define PROBE_QBX_HSS_FUNC_LIST(X) \
  X(int, YELKIN_QBXTERMINAL_Control, (U32 Cmd, void* pPara), (Cmd, pPara)) \
  X(int, YELKIN_QBXTERMINAL_Read, (U32 BuffIdx, U8* paData, U32 NumBytes), (BuffIdx, paData, NumBytes)) \
  X(int, YELKIN_QBXTERMINAL_Write, (U32 BuffIdx, const U8* paData, U32 NumBytes), (BuffIdx, paData, NumBytes)) \
  X(int, YELKIN_HSS_Start, (YELKIN_HSS_MEM_BLOCK* paBlock, int NumBlocks, int Period_us, int Flags), (paBlock, NumBlocks, Period_us, Flags)) \
  X(int, YELKIN_HSS_Stop, (void), ()) \
  X(int, YELKIN_HSS_Read, (void* pBuffer, U32 BufferSize), (pBuffer, BufferSize))

// The instruction trace and its statistics, the clock measurement and SWO, which the
// library offers.
#define PROBE_TRACE_FUNC_LIST(X) \
  X(int, YELKIN_STRACE_Config, (const char* sConfig), (sConfig)) \
  X(int, YELKIN_STRACE_Start, (void), ()) \
  X(int, YELKIN_STRACE_Stop, (void), ()) \
  X(int, YELKIN_STRACE_Read, (U32* paItem, U32 NumItems), (paItem, NumItems)) \
  X(int, YELKIN_STRACE_ReadEx, (U32* paItem, U32 NumItems, YELKIN_STRACE_TIMESTAMP_INFO* paTimestamp, int* pNumTimestamps, U32 Flags), (paItem, NumItems, paTimestamp, pNumTimestamps, Flags)) \
  X(int, YELKIN_STRACE_GetInstStats, (void* paItem, U32 Addr, U32 NumItems, U32 ItemSize, U32 Flags), (paItem, Addr, NumItems, ItemSize, Flags)) \
  X(int, YELKINARM_MeasureCPUSpeedEx, (U32 RAMAddr, int PreserveMem, int AllowFail), (RAMAddr, PreserveMem, AllowFail)) \
  X(int, YELKINARM_SWO_EnableTarget, (U32 CPUSpeed, U32 SWOSpeed, int Mode, U32 PortMask), (CPUSpeed, SWOSpeed, Mode, PortMask)) \
  X(int, YELKINARM_SWO_DisableTarget, (U32 PortMask), (PortMask)) \
  X(int, YELKINARM_SWO_Control, (U32 Cmd, void* pData), (Cmd, pData)) \
  X(int, YELKINARM_SWO_ReadStimulus, (int Port, U8* pData, U32 NumBytes), (Port, pData, NumBytes)) \
  X(int, YELKINARM_SWO_GetCompatibleSpeeds, (U32 CPUSpeed, U32 MaxSWOSpeed, U32* paSpeed, U32 NumEntries), (CPUSpeed, MaxSWOSpeed, paSpeed, NumEntries))

// The power trace, which the library offers.
#define PROBE_POWER_FUNC_LIST(X) \
  X(int, YELKIN_POWERTRACE_Control, (int Cmd, void* pIn, void* pOut), (Cmd, pIn, pOut)) \
  X(int, YELKIN_POWERTRACE_Read, (U64* paData, U32 NumItems), (paData, NumItems))

// The halt notification, which our library offers: a probe without it is polled.
#define PROBE_NOTIFY_FUNC_LIST(X) \
  X(int, YELKINSIM_SetHaltNotify, (YELKINSIM_HALT_NOTIFY* pfNotify, void* pContext), (pfNotify, pContext))
// clang-format on

struct PROBE_API {
// Turns one row of the lists into a function pointer member that carries the function's own name.
// The row X(int, YELKINARM_SetSpeed, (U32 SpeedKHz), (SpeedKHz)) becomes int(*YELKINARM_SetSpeed)
// (U32 SpeedKHz);. The parentheses around a row's parameters let a list with commas pass as one
// macro argument, and they then serve as those of the declaration. Args is not used here.
#define PROBE_ENTRY(Ret, Name, Params, Args) Ret(*Name) Params;
  // The order of these five lists must equal the order in the initialiser of _LibraryAPI, which
  // fills the members by position. Entries of equal type, such as YELKINARM_Reset and
  // YELKINARM_Halt, would otherwise change places without a compile error. A new row in a list
  // reaches both places by itself, while a new list has to be added to both, at the same position.
  // Members that an initialiser leaves out at the end become null and are answered as refused.
  PROBE_FUNC_LIST(PROBE_ENTRY)
  PROBE_QBX_HSS_FUNC_LIST(PROBE_ENTRY)
  PROBE_TRACE_FUNC_LIST(PROBE_ENTRY)
  PROBE_POWER_FUNC_LIST(PROBE_ENTRY)
  PROBE_NOTIFY_FUNC_LIST(PROBE_ENTRY)
#undef PROBE_ENTRY
};

// The table filled from the library.
const PROBE_API* PROBE_GetLibraryAPI();
// The table the device layer calls through; the library's until another one is installed.
const PROBE_API* PROBE_GetAPI();
// Installs a table (null: the library's again); any thread, takes effect with the next call.
void PROBE_SetAPI(const PROBE_API* pAPI);

// The answer of a null entry: a negative result, a null pointer, or nothing.
template <typename RET> inline RET PROBE_RefusedResult() {
  // Serves the entries that return int. The cast accepts other types too, so a new entry with
  // another pointer type as its result needs a specialisation of its own: without one the error
  // number would be turned into a pointer that is not null, and a caller's null test would take it
  // for a valid one.
  return (RET)YELKIN_ERR_FAILED;
}
// For entries without a result, such as YELKINARM_Close, a missing function leaves no trace at the
// caller; code that has to know asks YELKIN_HAS first. A full specialisation is an ordinary
// function and not a template any more, so it needs its own inline to be defined in a header that
// several source files include. The same holds for the two specialisations below.
template <> inline void PROBE_RefusedResult<void>() {}
// Chosen by the exact result type, for instance for YELKIN_DEVICE_GetLoaderName. An entry declared
// with plain char* as its result would not come here but would get the general template with its
// cast error number.
template <> inline const char* PROBE_RefusedResult<const char*>() {
  // The caller gets no substitute text, so it has to test the pointer before it reads or copies
  // the string.
  return nullptr;
}
// YELKIN_GetpFunc is the one row of the lists with this result type. Its caller asks for a
// function by number and gets a pointer that it calls itself, outside the table, so
// PROBE_CallEntry guards the lookup but not the later call.
template <> inline YELKIN_FUNC PROBE_RefusedResult<YELKIN_FUNC>() {
  // Null has to be tested before the result is called. YELKIN_HAS(YELKIN_GetpFunc) tells whether
  // the lookup itself is missing from the installed table.
  return nullptr;
}

// Calls an entry of a table, or answers as refused when the entry is null.
template <typename RET, typename... PARAMS, typename... ARGS>
inline RET PROBE_CallEntry(RET (*pfEntry)(PARAMS...), ARGS... Args) {
  // YELKIN_CALL reads the table once and passes the entry by value, so this test and the call
  // below use the same pointer even when PROBE_SetAPI installs another table in between.
  // YELKIN_HAS reads the table on its own, and a table installed after it may lack the function,
  // so the test is needed here even for callers that asked before. The arguments are evaluated
  // before this test, so their side effects happen for a refused call too.
  if (pfEntry == nullptr) return PROBE_RefusedResult<RET>();
  // The argument types are deduced apart from the parameter types and converted only here. In
  // YELKIN_CALL(YELKINARM_SetSpeed, 4000) the argument arrives as int and becomes U32 in this
  // call. A literal 0 also arrives as int and no longer converts to a pointer, so a null pointer
  // argument must be written as nullptr. A wrong number of arguments fails to compile at this
  // line.
  return pfEntry(Args...);
}

// Calls a probe function through the installed table: YELKIN_CALL(YELKINARM_Halt).
#define YELKIN_CALL(Name, ...) PROBE_CallEntry(PROBE_GetAPI()->Name, ##__VA_ARGS__)

// True when the installed table offers the function.
#define YELKIN_HAS(Name) (PROBE_GetAPI()->Name != nullptr)

// The text of a refused probe call, "<Operation>: YELKIN API call failed".
#define PROBE_FAILED_FORMAT "%s: YELKIN API call failed"
