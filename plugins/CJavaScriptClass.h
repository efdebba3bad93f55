// CJavaScriptClass: base of the host objects a plug-in script sees. It keeps its own copy of
// the class name and the kind of the owning script, so that a host function can refuse a
// script of the wrong kind. The host functions never throw: argument errors become log lines
// through the script manager and the function gives a fixed result.
//
// CJavaScriptTargetInterfaceClass ("TargetInterface"): target memory and registers.
// CJavaScriptDebugClass ("Debug"): expressions, functions and symbols of the program.
// CJavaScriptDasmClass ("Disassembly"): the aInst array and the instruction override table.
// CJavaScriptThreadsClass ("Threads"): the RTOS window's task list and views, RTOS scripts only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <vector>

#include "core/types.h"
#include "js/ESClass.h"

class CSymbol;
class CJavaScript;
struct INST_INFO;

namespace JSCLASS_PRIV {
// Holds the name copy so that it exists before the ESClass base is made from it.
struct NAME_HOLDER {
  explicit NAME_HOLDER(const char* sName) : Name(sName) {}
  QByteArray Name;
};
} // namespace JSCLASS_PRIV

class CJavaScriptClass : private JSCLASS_PRIV::NAME_HOLDER, public ESClass {
public:
  CJavaScriptClass(int ScriptType, const char* sName);
  ~CJavaScriptClass() override;
  int GetScriptType() const { return m_ScriptType; }

  // The type names of script values in error messages: "NULL", "BOOL", "NUMBER", "STRING",
  // "OBJECT", else "UNDEF".
  static const char* TypeName(const ESValue& Value);
  // "function argument N has invalid type TYPE".
  static QString ArgTypeError(int N, const ESValue& Value);

protected:
  // Defines the host functions (id, name, declared argument count) on the object, each full
  // name "<class>.prototype.<name>".
  struct FUNC_ROW {
    I32 Id;
    const char* sName;
    I32 Argc;
  };
  void _DefineFuncs(ESContext* cx, ESObject* pObj, const FUNC_ROW* paRows, size_t Count);
  // The full name of a called function object.
  static QString _FullName(ESContext* cx, ESObject* pFn);

  int m_ScriptType;
};

class CJavaScriptTargetInterfaceClass : public CJavaScriptClass {
public:
  enum : I32 {
    FN_PEEK_WORD = 3000,
    FN_POKE_WORD,
    FN_PEEK_BYTES,
    FN_FIND_BYTE,
    FN_FIND_NOT_BYTE,
    FN_MESSAGE,
    FN_GET_REGISTER,
    FN_SET_REGISTER,
  };
  explicit CJavaScriptTargetInterfaceClass(int ScriptType)
      : CJavaScriptClass(ScriptType, "TargetInterface") {}
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* install(ESContext* cx) override;

private:
  void _Word(ESContext* cx, bool Poke, I32 argc, ESValue* args);
  void _PeekBytes(ESContext* cx, I32 argc, ESValue* args);
  void _Find(ESContext* cx, bool Equal, I32 argc, ESValue* args);
  void _Message(ESContext* cx, I32 argc, ESValue* args);
  void _Register(ESContext* cx, bool Set, I32 argc, ESValue* args);

  ESObject* m_pByteArray = nullptr; // the array peekBytes fills and returns
};

class CJavaScriptDebugClass : public CJavaScriptClass {
public:
  enum : I32 {
    FN_EVALUATE = 2000,
    FN_GET_FUNCTION,
    FN_GET_SYMBOL,
    FN_ENABLE_OVERRIDE_INST,
  };
  enum : int { MAX_DEPTH = 100 }; // nesting levels converted below the evaluated value
  explicit CJavaScriptDebugClass(int ScriptType) : CJavaScriptClass(ScriptType, "Debug") {}
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* install(ESContext* cx) override;

  static ESValue BuildJavaScriptObjectRec(ESContext* cx, const ESValue& Parent, CSymbol& Sym,
                                          U32 Index, int Depth);
  static ESValue BuildJavaScriptScalar(ESContext* cx, CSymbol& Sym, bool TopLevel);

private:
  void _Evaluate(ESContext* cx, I32 argc, ESValue* args);
  void _GetFunction(ESContext* cx, I32 argc, ESValue* args);
  void _GetSymbol(ESContext* cx, I32 argc, ESValue* args);
};

class CJavaScriptDasmClass : public CJavaScriptClass {
public:
  enum : U32 { MAX_PATTERN = 128 }; // bytes of an override entry at most
  explicit CJavaScriptDasmClass(int ScriptType);
  ~CJavaScriptDasmClass() override;
  ESObject* install(ESContext* cx) override;

  // enableOverrideInst: 0 or -1 into args[0].
  void AddOverrideInst(CJavaScript* pScript, I32 argc, ESValue* args);
  bool MatchOverride(const QByteArray& Bytes) const;
  int GetInstInfo(CJavaScript* pScript, U64 Addr, U32 Size, U32 Flags, bool OverridesOnly,
                  INST_INFO* pInfo);
  int PrintInstAsm(CJavaScript* pScript, U64 Addr, U32 Size, U32 Flags, bool OverridesOnly,
                   char* sBuf, U32 BufSize);
  int GetNumEntries() const { return m_pTable != nullptr ? (int)m_pTable->Entries.size() : 0; }
  U32 GetLongest() const { return m_pTable != nullptr ? m_pTable->Longest : 0; }
  // Copies the text's UTF-8 bytes into the buffer, cut at a character boundary to fit with
  // the terminating zero byte.
  static void CopyText(const QString& Text, char* sBuf, U32 BufSize);

private:
  struct OVERRIDE_ENTRY {
    U32 Length;
    U8 aPattern[MAX_PATTERN];
    U8 aMask[MAX_PATTERN];
  };
  struct OVERRIDE_TABLE {
    std::vector<std::unique_ptr<OVERRIDE_ENTRY>> Entries; // in the order added
    U32 Longest = 0;
  };
  // The bytes of an array: at most MAX_PATTERN, their number.
  static U32 _ArrayToBytes(ESContext* cx, ESObject* pArray, U8* paOut);
  // The instruction bytes at the address; empty when they cannot be read.
  static QByteArray _ReadBytes(U64 Addr, U32 Size);

  std::unique_ptr<OVERRIDE_TABLE> m_pTable;
};

class CJavaScriptThreadsClass : public CJavaScriptClass {
public:
  enum : I32 {
    FN_CLEAR = 1000,
    FN_NEWQUEUE,
    FN_NEWQUEUE2,
    FN_ADD,
    FN_ADD2,
    FN_SET_COLUMNS,
    FN_SET_COLUMNS2,
    FN_SET_SORT_BY_NUMBER,
    FN_SET_COLOR,
    FN_SHOWN,
    FN_SET_ACTIVE_TASK,
  };
  explicit CJavaScriptThreadsClass(int ScriptType) : CJavaScriptClass(ScriptType, "Threads") {}
  ~CJavaScriptThreadsClass() override;
  void call(ESContext* cx, ESObject* fn, ESObject* thisObj, I32 argc, ESValue* args) override;
  ESObject* install(ESContext* cx) override;

  const QMap<int, QList<int>>& GetTaskRegs() const { return m_TaskRegs; }
  const QMap<int, int>& GetTaskHandles() const { return m_TaskHandles; }

private:
  void _Add(ESContext* cx, I32 argc, ESValue* args);
  void _Add2(ESContext* cx, I32 argc, ESValue* args);
  void _SetColumns(ESContext* cx, I32 argc, ESValue* args);
  void _SetColumns2(ESContext* cx, I32 argc, ESValue* args);
  void _NewQueue(ESContext* cx, I32 argc, ESValue* args);
  void _SetSortByNumber(ESContext* cx, I32 argc, ESValue* args);
  void _SetColor(ESContext* cx, I32 argc, ESValue* args);
  void _Shown(ESContext* cx, I32 argc, ESValue* args);
  void _SetActiveTask(ESContext* cx, I32 argc, ESValue* args);

  QMap<int, QList<int>> m_TaskRegs; // register values given for a row by add
  QMap<int, int> m_TaskHandles;     // handle given for a row by add; -1 for undefined
};
