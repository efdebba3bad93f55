/*
 * Ties one Capstone record to the table it fills; one macro list orders both.
 */
#include "platform/dynlib/csdl.h"

CSDL_API CSDL_Api;

namespace {

const char* const kFuncs[] = {CSDL_FUNCS(DYNLIB_NAME)};
DYNLIB g_Lib = DYNLIB_Record(DYNLIB_SONAME("libcapstone", CS_API_MAJOR), kFuncs, &CSDL_Api);

} // namespace

bool CSDL_Load(std::string* pErr) {
  return DYNLIB_Load(&g_Lib, pErr);
}
