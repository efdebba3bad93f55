// The three simulated devices. SIM-M3-256K has the memory map of QEMU's lm3s6965evb board so
// that the same program also runs there.
#include "platform/probe/sim_device.h"

#include <strings.h>
#include <unicorn/unicorn.h>

#include <cstring>

namespace {

// The null must stay last because SIMDEV_LoaderName walks the list until it meets it; the position
// of a name is its loader index.
const char* const kFlashLoaders[] = {"Standard", "Fast", nullptr};

// Initializers are positional and follow the field order of SIMDEV. Flash has to be the first
// memory block, since SIMDEV_Flash returns entry 0. The block runs add up to the flash size: on
// SIM-M4-1M a bank has 256 x 2048 bytes = 512 KB, so the second starts 0x80000 above the first.
const SIMDEV kDevices[] = {
    {"SIM-M0-64K",
     "Cortex-M0",
     0x06000010u,
     UC_CPU_ARM_CORTEX_M0,
     0,
     2,
     0x410CC200u,
     48000,
     4,
     2,
     {{0x00000000u, 64 * 1024, SIMDEV_MEM_FLASH},
      {0x20000000u, 8 * 1024, SIMDEV_MEM_RAM},
      {0, 0, SIMDEV_MEM_RAM}},
     0,
     {{"Flash", 0x00000000u, {{64, 1024}, {0, 0}}, nullptr},
      {nullptr, 0, {{0, 0}, {0, 0}}, nullptr}},
     {800, 150, 60, 40, 5}},
    {"SIM-M3-256K",
     "Cortex-M3",
     0x03000030u,
     UC_CPU_ARM_CORTEX_M3,
     1,
     3,
     0x412FC231u,
     50000,
     6,
     4,
     {{0x00000000u, 256 * 1024, SIMDEV_MEM_FLASH},
      {0x20000000u, 64 * 1024, SIMDEV_MEM_RAM},
      {0, 0, SIMDEV_MEM_RAM}},
     0,
     {{"Flash", 0x00000000u, {{256, 1024}, {0, 0}}, nullptr},
      {nullptr, 0, {{0, 0}, {0, 0}}, nullptr}},
     {1500, 200, 80, 60, 20}},
    {"SIM-M4-1M",
     "Cortex-M4",
     0x03000040u,
     UC_CPU_ARM_CORTEX_M4,
     1,
     4,
     0x410FC241u,
     168000,
     6,
     4,
     {{0x08000000u, 1024 * 1024, SIMDEV_MEM_FLASH},
      {0x20000000u, 128 * 1024, SIMDEV_MEM_RAM},
      {0x10000000u, 64 * 1024, SIMDEV_MEM_RAM_DATA}},
     1,
     {{"Bank 1", 0x08000000u, {{256, 2048}, {0, 0}}, kFlashLoaders},
      {"Bank 2", 0x08080000u, {{256, 2048}, {0, 0}}, kFlashLoaders}},
     {2500, 250, 100, 80, 30}},
};

const int kNumDevices = sizeof(kDevices) / sizeof(kDevices[0]);

// Sizes are added up in place, so *pInfo must arrive zeroed. SIM-M4-1M uses all three entries and
// has no size 0 to end the list; the loop then ends with the array.
void _FillAreas(const SIMDEV* pDev, YELKINARM_DEVICE_INFO* pInfo) {
  int NumFlash = 0;
  int NumRam = 0;
  for (const SIMDEV_MEM& m : pDev->aMem) {
    if (m.Size == 0) {
      break;
    }
    if (m.Kind == SIMDEV_MEM_FLASH) {
      pInfo->aFlashArea[NumFlash++] = {m.Addr, m.Size};
      pInfo->FlashSize += m.Size;
    } else {
      pInfo->aRAMArea[NumRam++] = {m.Addr, m.Size};
      pInfo->RAMSize += m.Size;
    }
  }
  // The first RAM block in the table gives the address: SIM-M4-1M reports 0x20000000, while its
  // RAMSize of 192 KB also counts the block at 0x10000000.
  pInfo->RAMAddr = pInfo->aRAMArea[0].Addr;
}

void _FillBanks(const SIMDEV* pDev, YELKINARM_DEVICE_INFO* pInfo) {
  for (int i = 0; i < SIMDEV_MAX_BANKS && pDev->aBanks[i].sName; ++i) {
    YELKINARM_FLASH_BANK& Bank = pInfo->aFlashBank[i];
    Bank.sName = pDev->aBanks[i].sName;
    Bank.BaseAddr = pDev->aBanks[i].Addr;
    // Points into the static table, so the list stays valid after the record is gone.
    Bank.paBlocks = pDev->aBanks[i].aBlocks;
  }
}

} // namespace

int SIMDEV_Count() {
  return kNumDevices;
}

const SIMDEV* SIMDEV_Get(int Index) {
  if (Index < 0 || Index >= kNumDevices) {
    return nullptr;
  }
  return &kDevices[Index];
}

int SIMDEV_FindIndex(const char* sName) {
  if (sName == nullptr) {
    return -1;
  }
  for (int i = 0; i < kNumDevices; ++i) {
    if (strcasecmp(kDevices[i].sName, sName) == 0) {
      return i;
    }
  }
  return -1;
}

// Fills the record up to the size the caller set (the whole record when it set none).
void SIMDEV_FillInfo(const SIMDEV* pDev, YELKINARM_DEVICE_INFO* pInfo) {
  // Built whole in a local record first, so that a caller with a shorter structure gets just the
  // leading bytes it has room for.
  YELKINARM_DEVICE_INFO Info;
  memset(&Info, 0, sizeof(Info));
  Info.SizeOfStruct = sizeof(Info);
  Info.sName = pDev->sName;
  Info.NumFPBUnits = pDev->NumFPB;
  Info.NumDWTUnits = pDev->NumDWT;
  Info.ClockKHz = pDev->ClockKHz;
  Info.sManu = "Tavio Sim";
  Info.Core = pDev->CoreId;
  _FillAreas(pDev, &Info);
  _FillBanks(pDev, &Info);
  U32 Size = pInfo->SizeOfStruct;
  if (Size == 0 || Size > sizeof(Info)) {
    Size = sizeof(Info);
  }
  memcpy(pInfo, &Info, Size);
  // The copy has put the full size here; set it back to the number of bytes filled.
  pInfo->SizeOfStruct = Size;
}

const char* SIMDEV_CoreName(U32 CoreId) {
  for (const SIMDEV& d : kDevices) {
    if (d.CoreId == CoreId) {
      return d.sCoreName;
    }
  }
  return nullptr;
}

// Comparing the index while walking to the null makes a negative or too large one give null. Bank
// 0x08080000 of SIM-M4-1M with index 1 gives "Fast"; SIM-M0-64K has no loader list and gives null.
const char* SIMDEV_LoaderName(const SIMDEV* pDev, U64 BankAddr, int LoaderIndex) {
  for (const SIMDEV_BANK& Bank : pDev->aBanks) {
    if (Bank.sName == nullptr || Bank.Addr != BankAddr || Bank.asLoaders == nullptr) {
      continue;
    }
    for (int i = 0; Bank.asLoaders[i]; ++i) {
      if (i == LoaderIndex) {
        return Bank.asLoaders[i];
      }
    }
  }
  return nullptr;
}

const SIMDEV_MEM* SIMDEV_Flash(const SIMDEV* pDev) {
  return &pDev->aMem[0];
}
