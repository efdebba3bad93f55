// yscript: runs one function of a project text on the interpreter, with a few host functions
// for tests, and prints what happens one line at a time.
//
//   yscript PROJECT FUNCTION [ARG...]
//
// An argument that is a whole integer (decimal or "0x" hexadecimal, with an optional "-") is
// passed as a number, any other as a text. Output lines: "value N" and "text T" from the host
// functions Test.PrintValue(I64) and Test.Text(const char*), "call N" from Test.Record(I64),
// which returns how many calls it has had, "error LINE:COLUMN: MESSAGE" for each error, then
// "result N" or "failed CODE". The host constant TEST_ANSWER is 42. The exit status is 0 when
// the function ran.
//
// The system's script commands (File.Open, Target.ReadU32 and the others) are registered as
// well. No window binds their actions here, so they run nothing and fail; what they log
// (a text argument that is no script text, for example) is printed as "log TEXT".
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QString>

#include "core/hostif.h"
#include "script/action_table.h"
#include "script/projscript.h"
#include "script/script.h"

namespace {

I64 _NumCalls = 0;

I64 _PrintValue(I64 Value) {
  printf("value %" PRId64 "\n", Value);
  return 0;
}

I64 _PrintText(I64 Addr) {
  const char* sText = SCRIPT_GetText(SCRIPT_GetCurrent(), Addr);
  if (sText == nullptr) {
    printf("text argument outside the script heap: %" PRId64 "\n", Addr);
    return -1;
  }
  printf("text %s\n", sText);
  return 0;
}

I64 _Record(I64 Id) {
  printf("call %" PRId64 "\n", Id);
  return ++_NumCalls;
}

struct HOST_FUNC {
  const char* sPrototype;
  SCRIPT_API_ENTRY* pfEntry;
};

const HOST_FUNC _aHostFuncs[] = {
    {"__api__ int Test.PrintValue(I64 Value);", (SCRIPT_API_ENTRY*)&_PrintValue},
    {"__api__ int Test.Text(const char* sText);", (SCRIPT_API_ENTRY*)&_PrintText},
    {"__api__ int Test.Record(I64 Id);", (SCRIPT_API_ENTRY*)&_Record},
};

void _PrintLogLine(const QString& Text, I32) {
  printf("log %s\n", Text.toUtf8().constData());
}

// The action table with the script commands' entry points.
void _InstallCommands() {
  ACTION_InitTable();
  CONSOLE_SetAddTextFunc(&_PrintLogLine);
}

void _OnError(SCRIPT_CONTEXT* pCtx, void*) {
  printf("error %d:%d: %s\n", pCtx->Line, pCtx->ErrorColumn, pCtx->sErrorMsg);
}

bool _IsInteger(const char* s, I64* pValue) {
  errno = 0;
  char* pEnd;
  long long v = strtoll(s, &pEnd, 0);
  if (*s == 0 || *pEnd != 0 || errno != 0) return false;
  *pValue = v;
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: yscript PROJECT FUNCTION [ARG...]\n");
    return 2;
  }
  std::ifstream In(argv[1], std::ios::binary);
  if (!In) {
    fprintf(stderr, "yscript: cannot read %s\n", argv[1]);
    return 2;
  }
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  APP_SetGuiThread();
  _InstallCommands();
  std::vector<U8> Heap(SCRIPT_HEAP_SIZE);
  SCRIPT_CONTEXT* pCtx =
      SCRIPT_Create(Heap.data(), (U32)Heap.size(), Text.c_str(), _OnError, nullptr);
  SCRIPT_SetCurrent(pCtx);
  SCRIPT_AddConstant(pCtx, "TEST_ANSWER", 42);
  for (const HOST_FUNC& f : _aHostFuncs)
    SCRIPT_AddAPIFunc(pCtx, f.sPrototype, f.pfEntry, false);
  if (PROJSCRIPT_RegisterAPIFuncs(pCtx) != 0) return 1;
  if (SCRIPT_Parse(pCtx) != 0) return 1;
  U32 NumArgs = (U32)(argc - 3);
  if (NumArgs > SCRIPT_MAX_PARAMS) {
    fprintf(stderr, "yscript: at most %d arguments\n", SCRIPT_MAX_PARAMS);
    return 2;
  }
  std::vector<U8> Kinds(NumArgs);
  std::vector<I64> Values(NumArgs);
  for (U32 i = 0; i < NumArgs; ++i) {
    const char* sArg = argv[3 + i];
    Kinds[i] = _IsInteger(sArg, &Values[i]) ? SCRIPT_ARG_NUMBER : SCRIPT_ARG_TEXT;
    if (Kinds[i] == SCRIPT_ARG_TEXT) Values[i] = (I64)(uintptr_t)sArg;
  }
  I64 Result;
  I32 r = SCRIPT_CallFuncEx(argv[2], NumArgs, Kinds.data(), Values.data(), &Result);
  if (r != SCRIPT_OK) {
    printf("failed %d\n", r);
    return 1;
  }
  printf("result %" PRId64 "\n", Result);
  return 0;
}
