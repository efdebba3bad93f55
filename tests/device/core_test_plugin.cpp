// A small core support plug-in for the refusal cases of loading, built once per variant:
// TEST_PLUGIN_REGSIZE16 (16-byte registers), TEST_PLUGIN_NONAME (no name export),
// TEST_PLUGIN_INIT5 (initialise returns 5), TEST_PLUGIN_NORECONF (no reconfigure entry),
// TEST_PLUGIN_CONSTS (three constants; a reconfiguration answers 1), TEST_PLUGIN_CONTEXT (the
// context query and the exception-handler query over a context the test sets).
// Without a variant macro it is a plain, valid plug-in of four 4-byte registers. Its
// breakpoint-mode entry logs "breakpoint mode at <address>" through the host with the log type
// (address >> 4) & 3 and gives no mode.
#include <cstdio>
#include <cstring>

#include "core/coreplugin.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const CORE_HOST_API* _pHost = nullptr;

int _Init(const CORE_INIT_BLOCK*) {
#ifdef TEST_PLUGIN_INIT5
  return 5;
#else
  return 0;
#endif
}

int _GetCoreInfo(CORE_INFO* p, U32 Size) {
  if (p == nullptr || Size != sizeof(CORE_INFO)) return -1;
  memset(p, 0, sizeof(*p));
  p->DefaultAddrSize = p->CodeAddrSize = 4;
  p->NumRegs = 4;
#ifdef TEST_PLUGIN_REGSIZE16
  p->RegSize = 16;
#else
  p->RegSize = 4;
#endif
  p->PCRegSize = p->SPRegSize = 4;
  p->InstAlignment = 2;
  p->MinInstLen = 2;
  p->MaxInstLen = 4;
  p->MaxMnemonicLen = 8;
  p->MaxProbeRegIdx = 7;
  p->MaxUnwindRegIdx = 3;
  p->SPRegIdx = 2;
  p->PCRegIdx = 3;
  return 0;
}

// Core register r is probe register 2r + 1.
int _ProbeRegIndex(U32 CoreReg) {
  return CoreReg < 4 ? (int)(2 * CoreReg + 1) : -1;
}

int _BPTypeBits(U32, U64 Addr, U32, U64) {
  char ac[64];
  snprintf(ac, sizeof(ac), "breakpoint mode at 0x%llX", (unsigned long long)Addr);
  if (_pHost != nullptr && _pHost->pfLog != nullptr) _pHost->pfLog(ac, (int)((Addr >> 4) & 3));
  return -1;
}

#ifdef TEST_PLUGIN_CONTEXT
// The target context stands for what a core reads from its target: the entry address of the
// exception handler that runs, 0 for none. The test sets it and counts the handler queries.
U64 _Context = 0;
U32 _NumHandlerQueries = 0;

// Entry 43: 1 when the context differs from the word of the caller, which then gets it.
int _ContextQuery(U64* pWord) {
  if (pWord == nullptr) return -1;
  if (*pWord == _Context) return 0;
  *pWord = _Context;
  return 1;
}

// Entry 44: a function is a handler when it starts at the context's address.
int _IsExceptionHandler(U64 FuncAddr, U64, U8* pIsHandler) {
  if (pIsHandler == nullptr) return -1;
  _NumHandlerQueries++;
  *pIsHandler = _Context != 0 && FuncAddr == _Context ? 1 : 0;
  return 0;
}
#endif

#ifdef TEST_PLUGIN_CONSTS
const CORE_CONST_RECORD _aConsts[] = {
    {1, 0, "One", "TESTPLUGIN_ONE"},
    {0x22, 0, "Two", "TESTPLUGIN_TWO"},
    {0xFFFFFFFFu, 0, "Three", "TESTPLUGIN_THREE"},
};

int _ListConsts(int Index, CORE_CONST_RECORD* pRecord) {
  const int Count = (int)(sizeof(_aConsts) / sizeof(_aConsts[0]));
  if (Index < 0) return Count;
  if (pRecord == nullptr || Index >= Count) return -1;
  *pRecord = _aConsts[Index];
  return 0;
}

int _AskReconfigure(const CORE_INIT_BLOCK*) {
  return 1;
}
#endif

} // namespace

TEST_EXPORT int CORE_PLUGIN_GetAPI(CORE_PLUGIN_API* pAPI, U32 Size, I32) {
  if (pAPI == nullptr || Size != sizeof(CORE_PLUGIN_API)) return -1;
  pAPI->pfInit = _Init;
#if defined(TEST_PLUGIN_CONSTS)
  pAPI->pfReconfigure = _AskReconfigure;
  pAPI->pfListQuery = _ListConsts;
#elif !defined(TEST_PLUGIN_NORECONF)
  pAPI->pfReconfigure = _Init;
#endif
  pAPI->pfGetCoreInfo = _GetCoreInfo;
  pAPI->pfProbeRegIndex = _ProbeRegIndex;
  pAPI->pfBPTypeBits = _BPTypeBits;
#ifdef TEST_PLUGIN_CONTEXT
  pAPI->pfContextQuery = reinterpret_cast<CORE_ANY_FUNC*>(_ContextQuery);
  pAPI->pfIsExceptionHandler = _IsExceptionHandler;
#endif
  return 0;
}

#ifdef TEST_PLUGIN_CONTEXT
// The test's controls: the context the next queries see, and the handler queries so far.
TEST_EXPORT void TEST_PLUGIN_SetContext(U64 Context) {
  _Context = Context;
}

TEST_EXPORT U32 TEST_PLUGIN_GetHandlerQueries(void) {
  return _NumHandlerQueries;
}
#endif

TEST_EXPORT int CORE_PLUGIN_SetAPI(const CORE_HOST_API* pAPI, U32 Size) {
  if (pAPI == nullptr || Size != sizeof(CORE_HOST_API)) return -1;
  _pHost = pAPI;
  return 0;
}

TEST_EXPORT int CORE_PLUGIN_GetVersion(void) {
  return 100;
}

#ifndef TEST_PLUGIN_NONAME
TEST_EXPORT const char* CORE_PLUGIN_GetName(void) {
  return "test plug-in";
}
#endif
