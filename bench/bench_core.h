// The core support plug-in for the benchmarks that build the symbol database: loaded through
// the core support module, as the application loads it once a target is chosen, so that they
// measure the database the application builds.
#pragma once

#include <cstdio>
#include <cstring>
#include <mutex>

#include "device/CDevice.h"
#include "device/coremod.h"

// Loads the plug-in at sPath for the simulated boards' core; false with a line on stderr.
inline bool BENCH_LoadCorePlugin(const char* sPath) {
  CORE_INIT_BLOCK Block;
  memset(&Block, 0, sizeof(Block));
  Block.CoreId = 0x03000030; // the cores of the simulated devices
  snprintf(Block.acPath, sizeof(Block.acPath), "%s", sPath);
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  if (Core::Init(&Block) == 0) return true;
  fprintf(stderr, "no core plug-in at %s\n", sPath);
  return false;
}
