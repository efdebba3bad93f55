// Probe library interface: the YELKINARM_ and YELKIN_ functions the device layer calls, and
// our YELKINSIM_ additions. The only backend is a simulated Cortex-M board (Unicorn).
//
// Results are int: >= 0 success or a count, negative an error code (YELKIN_ERR_*), unless a
// function says otherwise. Records carry their size in the first U32 where the caller sets it.
// The library may be called from several threads; calls are serialised inside.
#pragma once

#include <cstddef>

#include "core/trace_timestamp.h"
#include "core/types.h"

extern "C" {

// Error codes.
#define YELKIN_ERR_FAILED -1        // unknown command or other failure
#define YELKIN_ERR_NOT_CONNECTED -2 // probe not open, not connected, or no device chosen
#define YELKIN_ERR_BAD_ARG -3       // bad argument
#define YELKIN_ERR_NOT_HALTED -4    // target not halted
#define YELKIN_ERR_MEMORY -5        // access outside memory or refused by the memory
#define YELKIN_ERR_NO_RESOURCE -6   // no free unit or handle
#define YELKIN_ERR_NOT_SIMULATED -7 // operation the simulation cannot honour
#define YELKIN_ERR_NO_SUPPLY -8     // supply off or connection lost

// Library version: major x 10000 + minor x 100 + revision.
#define YELKIN_DLL_VERSION 90000

// Host interfaces of YELKINARM_EMU_GetList.
#define YELKINARM_HOSTIF_USB 1
#define YELKINARM_HOSTIF_IP 2

// Code breakpoint type flags (YELKIN_SetBPEx_64): bits 8-31 permit a hardware unit, bits
// 4-7 a software one; bits 0-3 carry the core's breakpoint mode and are not looked at.
#define YELKINARM_BP_TYPE_ANY 0xFFFFFFF0u
#define YELKINARM_BP_TYPE_HW 0xFFFFFF00u
#define YELKINARM_BP_TYPE_SW 0x000000F0u
// Implementation flags (YELKINARM_BP_INFO.ImpFlags).
#define YELKINARM_BP_IMP_HW 0x01u
#define YELKINARM_BP_IMP_SW_RAM 0x02u
#define YELKINARM_BP_IMP_PENDING 0x04u
#define YELKINARM_BP_IMP_SW_FLASH 0x10u
// "all" handle of YELKINARM_ClrBPEx and YELKINARM_ClrDataEvent.
#define YELKINARM_HANDLE_ALL 0xFFFFFFFFu

// Data event access byte: bit 0 write, bits 1-2 size code (0 byte, 2 half-word, 4 word),
// bit 4 privilege (ignored). Set bits of the access mask are "don't care".
#define YELKINARM_DE_ACCESS_WRITE 0x01u
#define YELKINARM_DE_ACCESS_SIZE_HALF 0x02u
#define YELKINARM_DE_ACCESS_SIZE_WORD 0x04u
#define YELKINARM_DE_ACCESS_SIZE_MASK 0x06u
#define YELKINARM_DE_ACCESS_PRIV 0x10u
#define YELKINARM_DE_TYPE_ADDR 1u // the only data event type

// Trace event operations (YELKIN_STRACE_EVENT.Op) and commands of YELKIN_STRACE_Control.
#define YELKIN_STRACE_OP_START 0
#define YELKIN_STRACE_OP_STOP 1
#define YELKIN_STRACE_CMD_SET_EVENT 0
#define YELKIN_STRACE_CMD_CLR_EVENT 1
#define YELKIN_STRACE_CMD_CLR_ALL_EVENTS 2

// Function ids of YELKIN_GetpFunc.
#define YELKIN_FUNC_ID_BMA 10       // int (void): background memory access 0, 1 or 2
#define YELKIN_FUNC_ID_ENDIANESS 12 // int (void): bit 0 data, bit 1 code big-endian
#define YELKIN_FUNC_ID_WEBSERVER 33 // int (YELKIN_WEBSERVER_INFO*): 0 on success

// Memory area of a device record: ends at the first entry whose size is 0.
typedef struct {
  U32 Addr; // start address
  U32 Size; // size in bytes
} YELKINARM_AREA;
static_assert(sizeof(YELKINARM_AREA) == 8, "area size");

// Block run of a flash bank: Count blocks of Size bytes; the list ends at Count 0.
typedef struct {
  U32 Count; // number of blocks, 0 ends the list
  U32 Size;  // block size in bytes
} YELKINARM_FLASH_BLOCK;
static_assert(sizeof(YELKINARM_FLASH_BLOCK) == 8, "flash block size");

// Flash bank of a device record: an entry with a null name holds no bank.
typedef struct {
  const char* sName;                     // +0 bank name, null when unused
  U32 Flags;                             // +8 0
  U32 aReserved0[2];                     // +12 0
  U32 BaseAddr;                          // +20 base address
  const YELKINARM_FLASH_BLOCK* paBlocks; // +24 block runs
  U64 Reserved1;                         // +32 0
} YELKINARM_FLASH_BANK;
static_assert(sizeof(YELKINARM_FLASH_BANK) == 40, "flash bank size");
static_assert(offsetof(YELKINARM_FLASH_BANK, Flags) == 8, "flash bank flags");
static_assert(offsetof(YELKINARM_FLASH_BANK, BaseAddr) == 20, "flash bank base");
static_assert(offsetof(YELKINARM_FLASH_BANK, paBlocks) == 24, "flash bank blocks");

#define YELKINARM_MAX_AREAS 32
#define YELKINARM_MAX_BANKS 16

// Device record of YELKINARM_DEVICE_GetInfo; the caller sets SizeOfStruct to 2424.
typedef struct {
  U32 SizeOfStruct;                                     // +0 2424
  U32 Reserved0;                                        // +4
  const char* sName;                                    // +8 device name
  U32 RAMAddr;                                          // +16 address of the first RAM area
  U32 RAMSize;                                          // +20 total RAM in bytes
  U32 FlashSize;                                        // +24 total flash in bytes
  U32 NumFPBUnits;                                      // +28 hardware breakpoint units
  U32 NumDWTUnits;                                      // +32 data watch units
  U32 ClockKHz;                                         // +36 core clock in kHz
  const char* sManu;                                    // +40 manufacturer
  YELKINARM_AREA aFlashArea[YELKINARM_MAX_AREAS];       // +48 flash areas
  YELKINARM_AREA aRAMArea[YELKINARM_MAX_AREAS];         // +304 RAM areas
  U32 Core;                                             // +560 core id, family in the top byte
  U32 Reserved1;                                        // +564
  YELKINARM_FLASH_BANK aFlashBank[YELKINARM_MAX_BANKS]; // +568 flash banks
  U8 aReserved2[1216];                                  // +1208 0
} YELKINARM_DEVICE_INFO;
static_assert(sizeof(YELKINARM_DEVICE_INFO) == 2424, "device record size");
static_assert(offsetof(YELKINARM_DEVICE_INFO, sName) == 8, "device name");
static_assert(offsetof(YELKINARM_DEVICE_INFO, RAMAddr) == 16, "device RAM address");
static_assert(offsetof(YELKINARM_DEVICE_INFO, RAMSize) == 20, "device RAM size");
static_assert(offsetof(YELKINARM_DEVICE_INFO, FlashSize) == 24, "device flash size");
static_assert(offsetof(YELKINARM_DEVICE_INFO, NumFPBUnits) == 28, "device FPB units");
static_assert(offsetof(YELKINARM_DEVICE_INFO, NumDWTUnits) == 32, "device DWT units");
static_assert(offsetof(YELKINARM_DEVICE_INFO, ClockKHz) == 36, "device clock");
static_assert(offsetof(YELKINARM_DEVICE_INFO, sManu) == 40, "device manufacturer");
static_assert(offsetof(YELKINARM_DEVICE_INFO, aFlashArea) == 48, "device flash areas");
static_assert(offsetof(YELKINARM_DEVICE_INFO, aRAMArea) == 304, "device RAM areas");
static_assert(offsetof(YELKINARM_DEVICE_INFO, Core) == 560, "device core id");
static_assert(offsetof(YELKINARM_DEVICE_INFO, aFlashBank) == 568, "device flash banks");

// Memory zone record of YELKIN_GetMemZones.
typedef struct {
  const char* sName; // +0 zone name
  const char* sDesc; // +8 description
  U32 Flags;         // +16 0
  U32 Reserved0;     // +20 0
  U64 aReserved1[2]; // +24 0
} YELKIN_MEM_ZONE_INFO;
static_assert(sizeof(YELKIN_MEM_ZONE_INFO) == 40, "memory zone size");
static_assert(offsetof(YELKIN_MEM_ZONE_INFO, sDesc) == 8, "memory zone description");
static_assert(offsetof(YELKIN_MEM_ZONE_INFO, Flags) == 16, "memory zone flags");

// Probe record of YELKINARM_EMU_GetList.
typedef struct {
  U32 SerialNumber;     // +0 serial number
  U32 Connection;       // +4 1 USB, 2 IP
  U32 USBAddr;          // +8 USB address
  U8 aIPAddr[4];        // +12 IPv4 address, first byte first
  U8 aReserved0[24];    // +16 0
  U32 HWVersion;        // +40 hardware version
  U8 aReserved1[6];     // +44 0
  char acProduct[32];   // +50 product name
  char acNickName[32];  // +82 nickname
  char acFWString[112]; // +114 firmware text
  U8 aReserved2[38];    // +226 0
} YELKINARM_EMU_CONNECT_INFO;
static_assert(sizeof(YELKINARM_EMU_CONNECT_INFO) == 264, "probe record size");
static_assert(offsetof(YELKINARM_EMU_CONNECT_INFO, Connection) == 4, "probe connection");
static_assert(offsetof(YELKINARM_EMU_CONNECT_INFO, USBAddr) == 8, "probe USB address");
static_assert(offsetof(YELKINARM_EMU_CONNECT_INFO, aIPAddr) == 12, "probe IP address");
static_assert(offsetof(YELKINARM_EMU_CONNECT_INFO, HWVersion) == 40, "probe HW version");
static_assert(offsetof(YELKINARM_EMU_CONNECT_INFO, acProduct) == 50, "probe product");
static_assert(offsetof(YELKINARM_EMU_CONNECT_INFO, acNickName) == 82, "probe nickname");
static_assert(offsetof(YELKINARM_EMU_CONNECT_INFO, acFWString) == 114, "probe firmware");

// Breakpoint information of YELKINARM_GetBPInfoEx.
typedef struct {
  U32 SizeOfStruct; // +0 28
  U32 Handle;       // +4 breakpoint handle
  U32 Addr;         // +8 address
  U32 Type;         // +12 requested type flags
  U32 ImpFlags;     // +16 implementation flags (YELKINARM_BP_IMP_*)
  U32 UseCnt;       // +20 hit count
  U32 Reserved;     // +24 0
} YELKINARM_BP_INFO;
static_assert(sizeof(YELKINARM_BP_INFO) == 28, "breakpoint info size");
static_assert(offsetof(YELKINARM_BP_INFO, ImpFlags) == 16, "breakpoint info flags");

// Data event of YELKINARM_SetDataEvent.
typedef struct {
  U32 SizeOfStruct; // +0 28
  U32 Type;         // +4 YELKINARM_DE_TYPE_ADDR
  U32 Addr;         // +8 address
  U32 AddrMask;     // +12 set bits: don't care
  U32 Data;         // +16 data value
  U32 DataMask;     // +20 set bits: don't care
  U8 Access;        // +24 YELKINARM_DE_ACCESS_* bits
  U8 AccessMask;    // +25 set bits: don't care
  U8 aReserved[2];  // +26 0
} YELKINARM_DATA_EVENT;
static_assert(sizeof(YELKINARM_DATA_EVENT) == 28, "data event size");
static_assert(offsetof(YELKINARM_DATA_EVENT, Access) == 24, "data event access");

// Data event information of YELKINARM_GetWPInfoEx.
typedef struct {
  U32 SizeOfStruct; // +0 40
  U32 Handle;       // +4 data event handle
  U32 Addr;         // +8 address
  U32 AddrMask;     // +12 stored mask (bit 0 added for half-word, bits 0-1 for word)
  U32 Data;         // +16 data value
  U32 DataMask;     // +20 data mask
  U32 Access;       // +24 access byte
  U32 AccessMask;   // +28 access mask
  U32 UnitMask;     // +32 comparator used (bit n = unit n)
  U32 Reserved;     // +36 0
} YELKINARM_WP_INFO;
static_assert(sizeof(YELKINARM_WP_INFO) == 40, "data event info size");
static_assert(offsetof(YELKINARM_WP_INFO, Access) == 24, "data event info access");

// Trace event of YELKIN_STRACE_Control.
typedef struct {
  U32 SizeOfStruct;  // +0 40
  U8 Type;           // +4 0
  U8 Op;             // +5 YELKIN_STRACE_OP_*
  U8 aReserved0[2];  // +6 0
  U64 Addr;          // +8 instruction address
  U8 aReserved1[24]; // +16 0
} YELKIN_STRACE_EVENT;
static_assert(sizeof(YELKIN_STRACE_EVENT) == 40, "trace event size");
static_assert(offsetof(YELKIN_STRACE_EVENT, Op) == 5, "trace event op");
static_assert(offsetof(YELKIN_STRACE_EVENT, Addr) == 8, "trace event address");

// Capability ids of YELKINARM_EMU_HasCapEx and commands of YELKINARM_RAWTRACE_Control.
#define YELKINARM_CAPEX_SWO 23                      // SWO capture
#define YELKINARM_RAWTRACE_CMD_GET_CAPS 4           // U32 capability words into pData
#define YELKINARM_RAWTRACE_CAP_INST_STATS (1u << 5) // word 0: instruction statistics

// One entry of YELKIN_STRACE_GetInstStats: a fetch or skip counter, or a total.
typedef struct {
  U64 Count; // +0 instructions
} YELKIN_STRACE_INST_STAT;
static_assert(sizeof(YELKIN_STRACE_INST_STAT) == 8, "statistics entry size");

// Commands of YELKINARM_SWO_Control. FLUSH with null data empties the stream and every
// port; with a pointer to a U32 n it releases n bytes of the port read last.
#define YELKINARM_SWO_CMD_FLUSH 2

// Memory block of YELKIN_HSS_Start.
typedef struct {
  U32 Addr;     // +0 start address
  U32 NumBytes; // +4 size in bytes
  U64 Reserved; // +8 0
} YELKIN_HSS_MEM_BLOCK;
static_assert(sizeof(YELKIN_HSS_MEM_BLOCK) == 16, "HSS block size");
static_assert(offsetof(YELKIN_HSS_MEM_BLOCK, NumBytes) == 4, "HSS block size field");

// Error codes of YELKIN_HSS_Start (their own meanings).
#define YELKIN_HSS_ERR_BAD_BLOCK -1       // a block outside flash, RAM and peripherals
#define YELKIN_HSS_ERR_RECORD_SIZE -2     // a record would exceed YELKIN_HSS_MAX_RECORD bytes
#define YELKIN_HSS_ERR_TOO_MANY_BLOCKS -3 // more than YELKIN_HSS_MAX_BLOCKS blocks
#define YELKIN_HSS_ERR_NO_BACKGROUND -4   // background memory access is off
#define YELKIN_HSS_MAX_BLOCKS 511
#define YELKIN_HSS_MAX_RECORD 16384

// Commands of YELKIN_POWERTRACE_Control.
#define YELKIN_POWERTRACE_CMD_SETUP 0 // pIn: YELKIN_POWERTRACE_SETUP; gives the frequency set
#define YELKIN_POWERTRACE_CMD_START 1
#define YELKIN_POWERTRACE_CMD_STOP 2  // gives the number of samples still queued
#define YELKIN_POWERTRACE_CMD_FLUSH 3 // empties the queue
#define YELKIN_POWERTRACE_CMD_CAPS 4  // pOut: YELKIN_POWERTRACE_CAPS
// Capability flag: sample values are in microamperes (else milliamperes).
#define YELKIN_POWERTRACE_FLAG_MICROAMPS 0x2u

// Power trace capabilities.
typedef struct {
  U32 SizeOfStruct; // +0 12
  U32 ChannelMask;  // +4 supported channels (bit n: channel n)
  U32 Flags;        // +8 YELKIN_POWERTRACE_FLAG_*
} YELKIN_POWERTRACE_CAPS;
static_assert(sizeof(YELKIN_POWERTRACE_CAPS) == 12, "power capabilities size");

// Power trace set-up.
typedef struct {
  U32 SizeOfStruct; // +0 24
  U32 ChannelMask;  // +4 channels to sample
  U32 SampleFreq;   // +8 requested sampling frequency in Hz
  I32 RefSelect;    // +12 reference selection (no effect)
  I32 EnableCond;   // +16 enable condition (no effect)
  U32 Flags;        // +20 YELKIN_POWERTRACE_FLAG_* the caller understands
} YELKIN_POWERTRACE_SETUP;
static_assert(sizeof(YELKIN_POWERTRACE_SETUP) == 24, "power set-up size");
static_assert(offsetof(YELKIN_POWERTRACE_SETUP, SampleFreq) == 8, "power set-up frequency");
static_assert(offsetof(YELKIN_POWERTRACE_SETUP, Flags) == 20, "power set-up flags");

// Web-server information (function id 33).
typedef struct {
  U32 SizeOfStruct; // +0 8
  U16 Port;         // +4 port, 0 = no web server
  U16 Reserved;     // +6 0
} YELKIN_WEBSERVER_INFO;
static_assert(sizeof(YELKIN_WEBSERVER_INFO) == 8, "web-server record size");
static_assert(offsetof(YELKIN_WEBSERVER_INFO, Port) == 4, "web-server port");

// Functions handed out by id.
typedef void (*YELKIN_FUNC)(void);
typedef int (*YELKIN_FUNC_GET_INT)(void);                         // ids 10 and 12
typedef int (*YELKIN_FUNC_GET_WEBSERVER)(YELKIN_WEBSERVER_INFO*); // id 33

// Log, warning and error handlers receive one line without a line end.
typedef void YELKIN_LOG(const char* sText);

// Session and information.
int YELKINARM_GetDLLVersion(void);
int YELKINARM_SelectUSB(int Port);
int YELKINARM_EMU_SelectByUSBSN(U32 SerialNo);
int YELKINARM_SelectIP(const char* sHost, int Port); // 0 success, 1 failure
int YELKINARM_EMU_GetList(int HostIFs, YELKINARM_EMU_CONNECT_INFO* paInfo, int MaxInfos);
const char* YELKINARM_Open(void); // null on success, else the error text
void YELKINARM_Close(void);
int YELKINARM_IsOpen(void);
int YELKINARM_Connect(void);
int YELKINARM_IsConnected(void);
int YELKINARM_GetSN(void);
void YELKINARM_GetFirmwareString(char* sBuffer, int BufferSize);
int YELKINARM_GetHardwareVersion(void);
void YELKINARM_EMU_GetProductName(char* sBuffer, int BufferSize);
int YELKINARM_ReadEmuConfigMem(U8* pData, U32 Off, U32 NumBytes);
int YELKINARM_EMU_HasCapEx(int CapEx);
int YELKINARM_RAWTRACE_Control(U32 Cmd, void* pData);
int YELKINARM_DEVICE_GetInfo(int DeviceIndex, YELKINARM_DEVICE_INFO* pInfo); // -1, null: count
int YELKINARM_DEVICE_GetIndex(const char* sDeviceName);                      // -1 when unknown
int YELKINARM_Core2CoreName(U32 Core, char* sBuffer, int BufferSize);
const char* YELKIN_DEVICE_GetLoaderName(int DeviceIndex, U64 BankAddr, int LoaderIndex);
int YELKIN_GetMemZones(YELKIN_MEM_ZONE_INFO* paZones, int MaxNumZones);
YELKIN_FUNC YELKIN_GetpFunc(int FuncId); // null when the library lacks the function
int YELKINARM_SetEndian(int BigEndian);
int YELKINARM_SetCoreIndex(int CoreIndex);
int YELKINARM_TIF_Select(int Interface);
int YELKINARM_ConfigJTAG(int IRPre, int DRPre);
int YELKINARM_SetSpeed(U32 SpeedKHz);
int YELKINARM_GetSpeed(void);
int YELKINARM_EnableSoftBPs(int Enable);
// Runs one text command; on failure writes one line into sError (BufferSize bytes).
int YELKINARM_ExecCommand(const char* sCommand, char* sError, int BufferSize);

// Logging.
void YELKINARM_EnableLog(YELKIN_LOG* pfLog);
void YELKINARM_SetWarnOutHandler(YELKIN_LOG* pfWarn);
void YELKINARM_SetErrorOutHandler(YELKIN_LOG* pfError);
void YELKINARM_SetLogFile(const char* sFilePath); // null or "" stops the log file

// Run control.
int YELKINARM_Reset(void);
int YELKINARM_Halt(void);
int YELKINARM_IsHalted(void);                // 1 halted, 0 running or sleeping, negative error
int YELKINARM_GoEx(U32 MaxInsts, U32 Flags); // MaxInsts 0xFFFFFFFF: no limit
int YELKINARM_Step(void);

// Breakpoints, data events, trace events.
int YELKINARM_FindBP(U32 Addr);                                 // handle, 0 when none
int YELKIN_SetBPEx_64(U64 Addr, U32 TypeFlags);                 // handle, 0 when refused
int YELKINARM_ClrBPEx(U32 Handle);                              // YELKINARM_HANDLE_ALL clears all
int YELKINARM_GetBPInfoEx(int Index, YELKINARM_BP_INFO* pInfo); // -1: by pInfo->Handle
int YELKINARM_SetDataEvent(const YELKINARM_DATA_EVENT* pEvent, U32* pHandle);
int YELKINARM_ClrDataEvent(U32 Handle);
int YELKINARM_GetWPInfoEx(int Index, YELKINARM_WP_INFO* pInfo); // count; Index -1: count only
int YELKIN_STRACE_Control(U32 Cmd, void* pData);

// Instruction trace and clock. Config runs trace commands ("PortWidth=4"; several separated
// by ','). Read and ReadEx (halted core) copy up to NumItems addresses, newest first, and
// go on into older ones on the next call; ReadEx adds one time stamp per address when time
// stamps are enabled (TRACE_SetEnableTimestamps=1), their number in *pNumTS. GetInstStats
// fills NumItems entries of ItemSize 8 for the NumItems / 2 - 1 slots of 2 bytes from Addr:
// the fetch counters, the fetch total, the skip counters, the skip total; it returns the
// entries written. MeasureCPUSpeedEx (halted core, RAMAddr inside a RAM area) gives the
// core clock in Hz.
int YELKIN_STRACE_Config(const char* sConfig);
int YELKIN_STRACE_Start(void);
int YELKIN_STRACE_Stop(void);
int YELKIN_STRACE_Read(U32* paItem, U32 NumItems);
int YELKIN_STRACE_ReadEx(U32* paItem, U32 NumItems, YELKIN_STRACE_TIMESTAMP_INFO* paTimestamp,
                         int* pNumTimestamps, U32 Flags);
int YELKIN_STRACE_GetInstStats(void* paItem, U32 Addr, U32 NumItems, U32 ItemSize, U32 Flags);
int YELKINARM_MeasureCPUSpeedEx(U32 RAMAddr, int PreserveMem, int AllowFail);

// SWO. EnableTarget sets DEMCR.TRCENA, ITM TCR.ITMENA and TER = PortMask and starts the
// capture (Mode 0, UART; SWOSpeed one of the compatible speeds). DisableTarget clears TER
// bits and stops the capture when none is left. ReadStimulus decodes the stream and copies
// up to NumBytes of one port without consuming them (release with SWO_Control). Compatible
// speeds: CPUSpeed / d, fastest first, up to MaxSWOSpeed (0: no limit but the probe's).
int YELKINARM_SWO_EnableTarget(U32 CPUSpeed, U32 SWOSpeed, int Mode, U32 PortMask);
int YELKINARM_SWO_DisableTarget(U32 PortMask);
int YELKINARM_SWO_Control(U32 Cmd, void* pData);
int YELKINARM_SWO_ReadStimulus(int Port, U8* pData, U32 NumBytes);
int YELKINARM_SWO_GetCompatibleSpeeds(U32 CPUSpeed, U32 MaxSWOSpeed, U32* paSpeed, U32 NumEntries);

// Memory. Typed reads return items read (status byte per item: 0 read, 1 not); byte-stream
// forms return bytes done; typed writes return 0 on success.
int YELKINARM_ReadMemU8(U32 Addr, U32 NumItems, U8* pData, U8* pStatus);
int YELKINARM_ReadMemU16(U32 Addr, U32 NumItems, U16* pData, U8* pStatus);
int YELKINARM_ReadMemU32(U32 Addr, U32 NumItems, U32* pData, U8* pStatus);
int YELKINARM_ReadMemU64(U32 Addr, U32 NumItems, U64* pData, U8* pStatus);
int YELKIN_ReadMemU8_64(U64 Addr, U32 NumItems, U8* pData, U8* pStatus);
int YELKIN_ReadMemU16_64(U64 Addr, U32 NumItems, U16* pData, U8* pStatus);
int YELKIN_ReadMemU32_64(U64 Addr, U32 NumItems, U32* pData, U8* pStatus);
int YELKIN_ReadMemU64_64(U64 Addr, U32 NumItems, U64* pData, U8* pStatus);
int YELKIN_ReadMemZonedU8(U32 Addr, U32 NumItems, U8* pData, U8* pStatus, const char* sZone);
int YELKIN_ReadMemZonedU16(U32 Addr, U32 NumItems, U16* pData, U8* pStatus, const char* sZone);
int YELKIN_ReadMemZonedU32(U32 Addr, U32 NumItems, U32* pData, U8* pStatus, const char* sZone);
int YELKIN_ReadMemZonedU64(U32 Addr, U32 NumItems, U64* pData, U8* pStatus, const char* sZone);
int YELKIN_ReadMemZonedU8_64(U64 Addr, U32 NumItems, U8* pData, U8* pStatus, const char* sZone);
int YELKIN_ReadMemZonedU16_64(U64 Addr, U32 NumItems, U16* pData, U8* pStatus, const char* sZone);
int YELKIN_ReadMemZonedU32_64(U64 Addr, U32 NumItems, U32* pData, U8* pStatus, const char* sZone);
int YELKIN_ReadMemZonedU64_64(U64 Addr, U32 NumItems, U64* pData, U8* pStatus, const char* sZone);
int YELKINARM_ReadMemEx(U32 Addr, U32 NumBytes, void* pData, U32 AccessWidth);
int YELKIN_ReadMemEx_64(U64 Addr, U32 NumBytes, void* pData, U32 AccessWidth);
int YELKIN_ReadMemZonedEx(U32 Addr, U32 NumBytes, void* pData, U32 AccessWidth, const char* sZone);
int YELKIN_ReadMemZonedEx_64(U64 Addr, U32 NumBytes, void* pData, U32 AccessWidth,
                             const char* sZone);
int YELKINARM_WriteU8(U32 Addr, U8 Data);
int YELKINARM_WriteU16(U32 Addr, U16 Data);
int YELKINARM_WriteU32(U32 Addr, U32 Data);
int YELKINARM_WriteU64(U32 Addr, U64 Data);
int YELKIN_WriteU8(U64 Addr, U8 Data);
int YELKIN_WriteU16_64(U64 Addr, U16 Data);
int YELKIN_WriteU32_64(U64 Addr, U32 Data);
int YELKIN_WriteU64_64(U64 Addr, U64 Data);
int YELKIN_WriteZonedU8(U32 Addr, U8 Data, const char* sZone);
int YELKIN_WriteZonedU16(U32 Addr, U16 Data, const char* sZone);
int YELKIN_WriteZonedU32(U32 Addr, U32 Data, const char* sZone);
int YELKIN_WriteZonedU64(U32 Addr, U64 Data, const char* sZone);
int YELKIN_WriteZonedU8_64(U64 Addr, U8 Data, const char* sZone);
int YELKIN_WriteZonedU16_64(U64 Addr, U16 Data, const char* sZone);
int YELKIN_WriteZonedU32_64(U64 Addr, U32 Data, const char* sZone);
int YELKIN_WriteZonedU64_64(U64 Addr, U64 Data, const char* sZone);
int YELKINARM_WriteMemEx(U32 Addr, U32 NumBytes, const void* pData, U32 AccessWidth);
int YELKIN_WriteMemEx_64(U64 Addr, U32 NumBytes, const void* pData, U32 AccessWidth);
int YELKIN_WriteMemZonedEx(U32 Addr, U32 NumBytes, const void* pData, U32 AccessWidth,
                           const char* sZone);
int YELKIN_WriteMemZonedEx_64(U64 Addr, U32 NumBytes, const void* pData, U32 AccessWidth,
                              const char* sZone);
int YELKINARM_BeginDownload(U32 Flags);
int YELKINARM_EndDownload(void); // bytes programmed, or negative
int YELKIN_EraseChip(void);

// Terminal channel. Control: 0 starts (background access needed), 1 stops. Read drains up
// to NumBytes of up channel BuffIdx, Write fills down channel BuffIdx as far as there is room;
// both return the bytes moved, 0 while the target has no control block yet.
#define YELKIN_QBXTERMINAL_CMD_START 0
#define YELKIN_QBXTERMINAL_CMD_STOP 1
int YELKIN_QBXTERMINAL_Control(U32 Cmd, void* pData);
int YELKIN_QBXTERMINAL_Read(U32 BuffIdx, U8* paData, U32 NumBytes);
int YELKIN_QBXTERMINAL_Write(U32 BuffIdx, const U8* paData, U32 NumBytes);

// High-speed sampling. Start reads the NumBlocks blocks at start + k x Period_us of
// simulated time (Period_us 0: every microsecond; Flags not looked at) without side effects
// and queues one record per instant: the U32 stamp k x Period_us, then the blocks' bytes in
// order. The queue holds 8 MiB; records that do not fit are dropped. Read copies whole
// records only and returns the bytes copied. Errors of Start: YELKIN_HSS_ERR_*.
int YELKIN_HSS_Start(YELKIN_HSS_MEM_BLOCK* paBlock, int NumBlocks, int Period_us, int Flags);
int YELKIN_HSS_Stop(void);
int YELKIN_HSS_Read(void* pBuffer, U32 BufferSize);

// Power trace of the target's supply current (channel 0). A sample is one U64: the stamp
// k x period in microseconds in bits 0-31, the average current over that period in
// microamperes in bits 32-63. Samples exist only while simulated time runs; the queue holds
// 1 Mi samples and drops new ones when full. Read copies up to NumItems samples and returns
// their number.
int YELKIN_POWERTRACE_Control(int Cmd, void* pIn, void* pOut);
int YELKIN_POWERTRACE_Read(U64* paData, U32 NumItems);

// ---- Our additions (core plug-in and tests) ----

// Probe register indices of YELKINSIM_ReadRegs / YELKINSIM_WriteRegs.
enum {
  YELKINSIM_REG_R0 = 0, // R0..R12 are 0..12
  YELKINSIM_REG_R12 = 12,
  YELKINSIM_REG_SP = 13, // current stack pointer
  YELKINSIM_REG_LR = 14,
  YELKINSIM_REG_PC = 15,
  YELKINSIM_REG_XPSR = 16,
  YELKINSIM_REG_MSP = 17,
  YELKINSIM_REG_PSP = 18,
  YELKINSIM_REG_PRIMASK = 19,
  YELKINSIM_REG_BASEPRI = 20,
  YELKINSIM_REG_FAULTMASK = 21,
  YELKINSIM_REG_CONTROL = 22,
  YELKINSIM_REG_LAST = 22
};

// Halt causes of YELKINSIM_GetHaltInfo.
enum {
  YELKINSIM_HALT_NONE = 0,         // running, or never halted
  YELKINSIM_HALT_HALTREQ = 1,      // YELKINARM_Halt
  YELKINSIM_HALT_STEP = 2,         // YELKINARM_Step
  YELKINSIM_HALT_BREAKPOINT = 3,   // code breakpoint; Handle
  YELKINSIM_HALT_BKPT = 4,         // BKPT instruction; Number = immediate
  YELKINSIM_HALT_DATA_EVENT = 5,   // data event; Handle, Addr, Value
  YELKINSIM_HALT_VECTOR_CATCH = 6, // vector catch; Number = exception number
  YELKINSIM_HALT_RESET = 7,        // reset
  YELKINSIM_HALT_LOCKUP = 8,       // fault in HardFault or unusable vector
  YELKINSIM_HALT_MAXINSTS = 9      // instruction limit of YELKINARM_GoEx
};

typedef struct {
  U32 SizeOfStruct; // +0 32
  U32 Cause;        // +4 YELKINSIM_HALT_*
  U32 Handle;       // +8 breakpoint or data event handle
  U32 Number;       // +12 BKPT immediate, or exception number of a vector catch
  U32 Addr;         // +16 data event: accessed address; otherwise the PC
  U32 Value;        // +20 data event: value read or written
  U64 Cycles;       // +24 cycle counter at the halt
} YELKINSIM_HALT_INFO;
static_assert(sizeof(YELKINSIM_HALT_INFO) == 32, "halt info size");
static_assert(offsetof(YELKINSIM_HALT_INFO, Cycles) == 24, "halt info cycles");

// Register access, halted only: returns 0, or negative; paStatus (may be null) gets 0 per
// register done and 1 per register that does not exist on the core.
int YELKINSIM_ReadRegs(const U32* paRegIndex, U64* paValue, U8* paStatus, U32 NumRegs);
int YELKINSIM_WriteRegs(const U32* paRegIndex, const U64* paValue, U8* paStatus, U32 NumRegs);
int YELKINSIM_GetHaltInfo(YELKINSIM_HALT_INFO* pInfo);
int YELKINSIM_GetCycles(U64* pCycles); // the board's cycle counter
// Takes up to NumBytes of the raw SWO stream (ITM packets not yet decoded by a stimulus
// read); returns the number taken.
int YELKINSIM_SWO_ReadRaw(U8* pData, U32 NumBytes);
// The options of the Sim* text commands: "SimPace" (percent of real time the board may run
// at; 100 by default, 0 unthrottled, which tests want), "SimBMA" (0 refuse, 1 background,
// 2 halt around accesses while running), "SimTraceBufferSize", "SimLoseConnection" (Value
// not used).
int YELKINSIM_SetOption(const char* sName, I64 Value);

// Called when a running or sleeping core halts: at a breakpoint, a BKPT, a data event, the
// instruction limit, a lockup, a vector catch, a halt request or a reset. It runs on the
// library's target thread or in the call that halted the core, must return at once and must
// not call the library; a host wakes the thread that waits for the halt and asks
// YELKINARM_IsHalted there.
typedef void YELKINSIM_HALT_NOTIFY(void* pContext);
// Registers pfNotify with its context (null: none), for every later session; returns 0. When
// it returns, the function registered before is not running and is not called again.
int YELKINSIM_SetHaltNotify(YELKINSIM_HALT_NOTIFY* pfNotify, void* pContext);

} // extern "C"
