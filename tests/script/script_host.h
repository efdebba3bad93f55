// A stand-in for the project-script host of the tests: owns the heap and the text, registers a
// few host functions and constants through the SCRIPT_ operations, and keeps every error the
// interpreter reports.
#pragma once

#include <string>
#include <vector>

#include "script/script.h"

struct SCRIPT_ERROR_SEEN {
  std::string Msg; // the message
  I32 Line;        // its line
  I32 Column;      // its column
};

class CScriptHost {
public:
  CScriptHost();
  ~CScriptHost();
  // Builds a context for the text on a heap of that size, registers the host functions and
  // constants and parses; true when every step succeeded. The context becomes current.
  bool Load(const std::string& Text, U32 HeapSize = SCRIPT_HEAP_SIZE);
  // SCRIPT_CallFuncEx with number arguments.
  I32 Call(const char* sName, const std::vector<I64>& Args, I64* pResult);

  SCRIPT_CONTEXT* pCtx = nullptr;
  std::vector<SCRIPT_ERROR_SEEN> Errors; // reported by the hook, oldest first
  std::vector<I64> Records;              // arguments of Test.Record, in call order
  std::vector<std::string> Texts;        // texts received by Test.Text
  std::vector<U8> Heap;
  std::string Text;

  // Registered host functions (prototypes) and constants.
  static const char* const HOST_PROTOTYPES[];
  static const U32 NUM_HOST_PROTOTYPES;
  static const I64 HOST_CONST = 7; // the constant HOST_CONST
};

// The host whose functions run now (the last one loaded).
CScriptHost* SCRIPT_TestHost();
