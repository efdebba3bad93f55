// SIMDEV_: the table of simulated devices and what the probe library reports about them.
#pragma once

#include "core/types.h"
#include "platform/probe/yelkin_probe.h"

enum { SIMDEV_MAX_BANKS = 2 };

// Kind of a memory block of a device.
enum SIMDEV_MEM_KIND : U8 {
  SIMDEV_MEM_FLASH,   // flash: read and execute for the core
  SIMDEV_MEM_RAM,     // RAM: read, write, execute
  SIMDEV_MEM_RAM_DATA // data-only RAM: read and write
};

// One memory block of a device.
struct SIMDEV_MEM {
  U32 Addr;             // start address
  U32 Size;             // size in bytes, 0 ends a list
  SIMDEV_MEM_KIND Kind; // what it is
};

// One flash bank.
struct SIMDEV_BANK {
  const char* sName;                // bank name
  U32 Addr;                         // base address
  YELKINARM_FLASH_BLOCK aBlocks[2]; // block runs, ended by count 0
  const char* const* asLoaders;     // loader names ended by null, or null for none
};

// Supply current model of a device: a running core draws StaticUa + f x (RunUaPerMHz +
// MemUaPerMHz x the share of cycles spent in data accesses), a core asleep in WFI
// StaticUa + f x SleepUaPerMHz, one in deep sleep DeepUa (f the core clock in MHz).
struct SIMDEV_POWER {
  U32 StaticUa;      // static current, microamperes
  U32 RunUaPerMHz;   // running core, microamperes per MHz
  U32 MemUaPerMHz;   // added by data accesses, per MHz at a share of 1
  U32 SleepUaPerMHz; // core asleep, per MHz
  U32 DeepUa;        // deep sleep, microamperes
};

struct SIMDEV {
  const char* sName;                    // device name
  const char* sCoreName;                // core name
  U32 CoreId;                           // probe library core id
  int UcModel;                          // Unicorn CPU model
  int ArchV7;                           // 1 v7-M, 0 v6-M
  int PrioBits;                         // implemented priority bits
  U32 CpuId;                            // SCB CPUID value
  U32 ClockKHz;                         // core clock
  int NumFPB;                           // hardware breakpoint units
  int NumDWT;                           // data watch units
  SIMDEV_MEM aMem[3];                   // flash first, then RAM blocks; size 0 ends
  U32 BootAlias;                        // 1: flash is also mapped at address 0
  SIMDEV_BANK aBanks[SIMDEV_MAX_BANKS]; // flash banks, name null ends
  SIMDEV_POWER Power;                   // supply current model
};

// Cycles of Us microseconds at ClockKHz, rounded up.
inline U64 SIMDEV_UsToCycles(U64 Us, U32 ClockKHz) {
  return (Us * ClockKHz + 999) / 1000;
}

int SIMDEV_Count();
const SIMDEV* SIMDEV_Get(int Index);     // null outside the table
int SIMDEV_FindIndex(const char* sName); // case-insensitive, -1 when unknown
void SIMDEV_FillInfo(const SIMDEV* pDev, YELKINARM_DEVICE_INFO* pInfo);
const char* SIMDEV_CoreName(U32 CoreId); // null when unknown
const char* SIMDEV_LoaderName(const SIMDEV* pDev, U64 BankAddr, int LoaderIndex);
const SIMDEV_MEM* SIMDEV_Flash(const SIMDEV* pDev);
