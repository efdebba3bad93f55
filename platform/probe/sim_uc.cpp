/*
 * Binds the function list SIMUC_FUNCS to libunicorn, so that SIMUC_Load can fill SIMUC_Api.
 */
#include "platform/probe/sim_uc.h"

SIMUC_API SIMUC_Api;

namespace {

const char* const kFuncs[] = {SIMUC_FUNCS(DYNLIB_NAME)};
DYNLIB g_Lib = DYNLIB_Record(DYNLIB_SONAME("libunicorn", UC_API_MAJOR), kFuncs, &SIMUC_Api);

} // namespace

bool SIMUC_Load(std::string* pErr) {
  return DYNLIB_Load(&g_Lib, pErr);
}
