// Fuzz target: the parse of a project text, after the host has added a constant and
// registered host functions as it does before every parse. The input is the text up to its
// first zero byte.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "script/script.h"

namespace {

I64 _HostFunc() {
  return 0;
}

const char* const _asPrototypes[] = {
    "__api__ int Test.Record(I64 Id);",
    "__api__ int Test.Text(const char* sText);",
    "__api__ I64 Test.Call(const char* sName, I64 Arg);",
    "__api__ I64 Test.Sum8(I64 a, I64 b, I64 c, I64 d, I64 e, I64 f, I64 g, I64 h);",
    "__api__ I64 Test.Any(I64 Value);",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  static std::vector<U8> Heap(SCRIPT_HEAP_SIZE);
  // A copy of exactly the text's size, so that the sanitizers see a read past its end.
  std::unique_ptr<char[]> pText(new char[Size + 1]);
  memcpy(pText.get(), pData, Size);
  pText[Size] = 0;
  SCRIPT_CONTEXT* pCtx =
      SCRIPT_Create(Heap.data(), (U32)Heap.size(), pText.get(), nullptr, nullptr);
  SCRIPT_AddConstant(pCtx, "HOST_CONST", 7);
  for (const char* sPrototype : _asPrototypes)
    SCRIPT_AddAPIFunc(pCtx, sPrototype, (SCRIPT_API_ENTRY*)&_HostFunc, false);
  SCRIPT_Parse(pCtx);
  return 0;
}
