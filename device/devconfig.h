// DEV_CONFIG: the flat configuration block of the device object, one field per parameter,
// and the parameter ids through which the GUI and the settings text reach the fields.
#pragma once

#include <cstddef>

#include "core/types.h"

// The parameters, in the block's field order. Columns: enumerator, id.
// clang-format off
#define DEVCONFIG_PARAM_LIST(X) \
  X(DCP_DEVICE_INDEX,           0) \
  X(DCP_CORE_INDEX,             1) \
  X(DCP_USB_SERIAL_NO,          2) \
  X(DCP_USE_SERIAL_NO,          3) \
  X(DCP_HOST_IF,                4) \
  X(DCP_TARGET_IF,              5) \
  X(DCP_SPEED,                  6) \
  X(DCP_USE_MAX_SPEED,          7) \
  X(DCP_USE_ADAPTIVE,           8) \
  X(DCP_ENDIAN,                 9) \
  X(DCP_DR_PRE,                10) \
  X(DCP_IR_PRE,                11) \
  X(DCP_MULTIPLE_TARGETS,      12) \
  X(DCP_PARAM_13,              13) \
  X(DCP_QBX_CTRL_BLOCK_ADDR,   14) \
  X(DCP_QBX_NUM_SEARCH_RANGES, 15) \
  X(DCP_SUPPRESS_LOG,          16) \
  X(DCP_SEMIHOST_BP_ADDR,      17) \
  X(DCP_HOST_NAME,             18) \
  X(DCP_DEVICE_NAME,           19) \
  X(DCP_SCRIPT_FILE,           20) \
  X(DCP_LOG_FILE,              21) \
  X(DCP_QBX_SEARCH_RANGES,     22) \
  X(DCP_FLASH_LOADER_SEL,      23)
// clang-format on

enum DEV_CONFIG_PARAMS : I32 {
#define DEVCONFIG_ENUM(Name, Id) Name = Id,
  DEVCONFIG_PARAM_LIST(DEVCONFIG_ENUM)
#undef DEVCONFIG_ENUM
};

enum {
  DEVCONFIG_NAME_SIZE = 256,        // host and device name
  DEVCONFIG_PATH_SIZE = 2048,       // script and log file
  DEVCONFIG_MAX_QBX_RANGES = 99,    // QBX search ranges
  DEVCONFIG_LOADER_SEL_SIZE = 1024, // flash loader selection text
  DEVCONFIG_XML_SIZE = 2048,        // the settings text
};

// One QBX control block search range.
struct DEVCONFIG_RANGE {
  U64 Start; // first address
  U64 Size;  // bytes
};

// The block: every text is zero-terminated.
struct DEV_CONFIG {
  I32 DeviceIndex;                        // 0: index in the library's device list, -1 none
  I32 CoreIndex;                          // 1: core index
  U32 USBSerialNo;                        // 2: probe serial number
  U32 UseSerialNo;                        // 3: select the USB probe by serial number
  U32 HostIF;                             // 4: 1 USB, 2 IP
  U32 TargetIF;                           // 5: 0 JTAG, 1 SWD, 3 FINE, 7 cJTAG
  I32 Speed;                              // 6: Hz; 0 maximum, 0xFFFF adaptive
  I32 UseMaxSpeed;                        // 7: use the maximum speed
  I32 UseAdaptive;                        // 8: use adaptive clocking
  I32 Endian;                             // 9: 0 little, 1 big
  I32 DRPre;                              // 10: data-register bits before the device
  I32 IRPre;                              // 11: instruction-register bits before it
  I32 MultipleTargets;                    // 12: more than one device in the chain
  I32 Param13;                            // 13: stored and reported only
  U64 QBXCtrlBlockAddr;                   // 14: QBX control block, -1 = search
  I32 QBXNumSearchRanges;                 // 15: ranges used in field 22
  I32 SuppressLog;                        // 16: drop info and error lines
  U64 SemihostBPAddr;                     // 17: semihosting breakpoint, -1 none
  char acHostName[DEVCONFIG_NAME_SIZE];   // 18: probe host of the IP interface
  char acDeviceName[DEVCONFIG_NAME_SIZE]; // 19: target device name
  char acScriptFile[DEVCONFIG_PATH_SIZE]; // 20: probe script, run before open
  char acLogFile[DEVCONFIG_PATH_SIZE];    // 21: probe library log file
  DEVCONFIG_RANGE aQBXRange[DEVCONFIG_MAX_QBX_RANGES]; // 22: QBX search ranges
  char acFlashLoaderSel[DEVCONFIG_LOADER_SEL_SIZE];    // 23: flash loader selection text
};
static_assert(sizeof(DEV_CONFIG) == 7296, "configuration block size");
static_assert(offsetof(DEV_CONFIG, QBXCtrlBlockAddr) == 56, "field 14");
static_assert(offsetof(DEV_CONFIG, SemihostBPAddr) == 72, "field 17");
static_assert(offsetof(DEV_CONFIG, acHostName) == 80, "field 18");
static_assert(offsetof(DEV_CONFIG, aQBXRange) == 4688, "field 22");
static_assert(offsetof(DEV_CONFIG, acFlashLoaderSel) == 6272, "field 23");
