// The tests' stand-in for the project-script host.
#include "tests/script/script_host.h"

#include <cstring>

namespace {

// The host functions below take no context argument, so they find their host here. A host
// constructed or loaded later takes the pointer over.
CScriptHost* _pHost = nullptr;

I64 _Record(I64 Id) {
  _pHost->Records.push_back(Id);
  // The new count is the result: the first call returns 1, the second 2.
  return (I64)_pHost->Records.size();
}

I64 _Text(I64 Addr) {
  const char* s = SCRIPT_GetText(_pHost->pCtx, Addr);
  if (s == nullptr) return -1;
  _pHost->Texts.push_back(s);
  return (I64)strlen(s);
}

// Runs another script function by name while the calling one runs.
I64 _Call(I64 NameAddr, I64 Arg) {
  const char* sName = SCRIPT_GetText(_pHost->pCtx, NameAddr);
  I64 Result = 0;
  // An unreadable name and a failed call both give -1000.
  if (sName == nullptr || SCRIPT_CallFuncEx(sName, 1, nullptr, &Arg, &Result) != 0) return -1000;
  return Result;
}

I64 _Sum8(I64 a, I64 b, I64 c, I64 d, I64 e, I64 f, I64 g, I64 h) {
  // Each argument has its own decimal digit, so a lost or swapped one shows: 1 to 8 in order give
  // 87654321.
  return a + 10 * b + 100 * c + 1000 * d + 10000 * e + 100000 * f + 1000000 * g + 10000000 * h;
}

I64 _Any(I64 v) {
  return v;
}

I64 _Stop() {
  _pHost->pCtx->bStop = true;
  return 0;
}

void _OnError(SCRIPT_CONTEXT* pCtx, void* pData) {
  auto* pHost = (CScriptHost*)pData;
  pHost->Errors.push_back({pCtx->sErrorMsg, pCtx->Line, pCtx->ErrorColumn});
}

} // namespace

const char* const CScriptHost::HOST_PROTOTYPES[] = {
    "__api__ int Test.Record(I64 Id);",
    "__api__ int Test.Text(const char* sText);",
    "__api__ I64 Test.Call(const char* sName, I64 Arg);",
    "__api__ I64 Test.Sum8(I64 a, I64 b, I64 c, I64 d, I64 e, I64 f, I64 g, I64 h);",
    "__api__ I64 Test.Any(I64 Value);",
    "__api__ int Test.Stop(void);",
};
const U32 CScriptHost::NUM_HOST_PROTOTYPES = sizeof(HOST_PROTOTYPES) / sizeof(HOST_PROTOTYPES[0]);

CScriptHost::CScriptHost() {
  _pHost = this;
}

CScriptHost::~CScriptHost() {
  // A newer host may hold the pointer by now, and clearing it then would leave that host's
  // functions without one.
  if (_pHost == this) _pHost = nullptr;
  if (SCRIPT_GetCurrent() == pCtx) SCRIPT_SetCurrent(nullptr);
}

bool CScriptHost::Load(const std::string& sText, U32 HeapSize) {
  _pHost = this;
  // The context's cursor points into this member, so the text must stay unchanged for as long as
  // the context is used.
  Text = sText;
  // With each byte at 0xA5, a global that reads 0 must have been cleared by the interpreter.
  Heap.assign(HeapSize, 0xA5);
  pCtx = SCRIPT_Create(Heap.data(), HeapSize, Text.c_str(), _OnError, this);
  SCRIPT_SetCurrent(pCtx);
  if (pCtx == nullptr) return false;
  if (SCRIPT_AddConstant(pCtx, "HOST_CONST", HOST_CONST) != 0) return false;
  static SCRIPT_API_ENTRY* const apEntries[] = {
      (SCRIPT_API_ENTRY*)&_Record, (SCRIPT_API_ENTRY*)&_Text, (SCRIPT_API_ENTRY*)&_Call,
      (SCRIPT_API_ENTRY*)&_Sum8,   (SCRIPT_API_ENTRY*)&_Any,  (SCRIPT_API_ENTRY*)&_Stop,
  };
  static_assert(sizeof(apEntries) / sizeof(apEntries[0]) ==
                    sizeof(HOST_PROTOTYPES) / sizeof(HOST_PROTOTYPES[0]),
                "one entry per prototype");
  for (U32 i = 0; i < NUM_HOST_PROTOTYPES; ++i) {
    // Test.Any is registered as untyped, so it takes a text as well as a number.
    bool bUntyped = strstr(HOST_PROTOTYPES[i], "Test.Any") != nullptr;
    if (SCRIPT_AddAPIFunc(pCtx, HOST_PROTOTYPES[i], apEntries[i], bUntyped) != 0) return false;
  }
  return SCRIPT_Parse(pCtx) == 0;
}

I32 CScriptHost::Call(const char* sName, const std::vector<I64>& Args, I64* pResult) {
  return SCRIPT_CallFuncEx(sName, (U32)Args.size(), nullptr, Args.data(), pResult);
}

CScriptHost* SCRIPT_TestHost() {
  return _pHost;
}
