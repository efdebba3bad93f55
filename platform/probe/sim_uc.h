// Unicorn, the emulator behind the simulated board, loaded when a board is first created.
#pragma once

#include <unicorn/unicorn.h>

#include <string>

#include "platform/dynlib/dynlib.h"

// The Unicorn functions used, in the order of SIMUC_API's members.
// clang-format off
#define SIMUC_FUNCS(X) \
  X(uc_open) \
  X(uc_close) \
  X(uc_strerror) \
  X(uc_ctl) \
  X(uc_mem_map) \
  X(uc_mem_map_ptr) \
  X(uc_mem_unmap) \
  X(uc_mmio_map) \
  X(uc_hook_add) \
  X(uc_hook_del) \
  X(uc_emu_start) \
  X(uc_emu_stop) \
  X(uc_reg_read) \
  X(uc_reg_write) \
  X(uc_context_alloc) \
  X(uc_context_free) \
  X(uc_context_save) \
  X(uc_context_restore)
// clang-format on

// Unicorn's functions, called through this table: SIMUC_Api.uc_open(...).
struct SIMUC_API {
  SIMUC_FUNCS(DYNLIB_MEMBER)
};
extern SIMUC_API SIMUC_Api; // filled by the first successful SIMUC_Load

// Loads Unicorn on first need: true, or false with the reason in *pErr when given.
bool SIMUC_Load(std::string* pErr);

// Unicorn's controls used (its uc_ctl_* macros call uc_ctl by name).
inline uc_err SIMUC_SetCpuModel(uc_engine* pUC, int Model) {
  return SIMUC_Api.uc_ctl(pUC, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), Model);
}
inline uc_err SIMUC_GetPageSize(uc_engine* pUC, uint32_t* pSize) {
  return SIMUC_Api.uc_ctl(pUC, UC_CTL_READ(UC_CTL_UC_PAGE_SIZE, 1), pSize);
}
inline uc_err SIMUC_RemoveCache(uc_engine* pUC, uint64_t Begin, uint64_t End) {
  return SIMUC_Api.uc_ctl(pUC, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), Begin, End);
}
