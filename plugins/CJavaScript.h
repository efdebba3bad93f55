// CJavaScript: one loaded plug-in script. It owns the script's engine context, installs the
// host objects the script sees (Threads, Debug, TargetInterface, the disassembly array),
// finds which plug-in functions the script defines and calls them: a call is a one-line
// program text (the function's name and its argument texts) evaluated in the context under
// the execution time limit. The three kinds (RTOS awareness, disassembly support, smart view)
// are the subclasses below.
//
// Threads: plug-in functions run on the GUI thread, except the disassembly script's two
// decoder hooks, which the core support plug-in host may call on the device thread. One
// process-wide recursive engine lock (JS_EngineMutex) is held around every use of a context:
// the engine takes no locks of its own and its atom table is shared by all contexts.
#pragma once

#include <QList>
#include <QMap>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/types.h"
#include "js/ESContext.h"

class CJavaScriptClass;
struct INST_INFO;

// The script kinds.
enum JS_TYPE : int {
  JS_TYPE_UNKNOWN = -1,
  JS_TYPE_RTOS = 0,
  JS_TYPE_DASM = 1,
  JS_TYPE_SMART_VIEW = 2,
  JS_NUM_TYPES = 3,
};

// The plug-in functions: id, script name. Each kind uses the ids strictly inside its range.
#define PLUGIN_FUNCS(X)                                                                            \
  X(RTOS_INIT, 1, "init")                                                                          \
  X(RTOS_UPDATE, 2, "update")                                                                      \
  X(RTOS_GETREGS, 3, "getregs")                                                                    \
  X(RTOS_GETTLS, 4, "gettls")                                                                      \
  X(RTOS_GETNAME, 5, "getname")                                                                    \
  X(RTOS_GETOSNAME, 6, "getOSName")                                                                \
  X(RTOS_GETCONTEXTSWITCHADDRS, 7, "getContextSwitchAddrs")                                        \
  X(RTOS_SETACTIVETASK, 8, "Threads.setActiveTask")                                                \
  X(DASM_INIT, 11, "init")                                                                         \
  X(DASM_PRINTINSTASM, 12, "printInstAsm")                                                         \
  X(DASM_GETINSTINFO, 13, "getInstInfo")                                                           \
  X(SV_INIT, 16, "init")                                                                           \
  X(SV_GETNAME, 17, "getName")                                                                     \
  X(SV_GETPAGES, 18, "getPages")                                                                   \
  X(SV_GETCOLHEADERS, 19, "getColHeaders")                                                         \
  X(SV_GETFIRSTROW, 20, "getFirstRow")                                                             \
  X(SV_GETNEXTROW, 21, "getNextRow")                                                               \
  X(SV_ONTARGETCHANGED, 22, "onTargetChanged")

enum PLUGIN_FUNC : int {
#define PLUGIN_FUNC_ENUM(Name, Id, sName) PLUGIN_FUNC_##Name = Id,
  PLUGIN_FUNCS(PLUGIN_FUNC_ENUM)
#undef PLUGIN_FUNC_ENUM
};

// The engine lock: held around every evaluation and every use of a script context.
QRecursiveMutex& JS_EngineMutex();
// Evaluations now running (on the thread that holds the engine lock).
int JS_EvalDepth();
// Whether the caller runs on the GUI thread (the only one where host functions reach the
// target and the program's symbols).
bool JS_OnGuiThread();

// The host's busy function: while a plug-in function runs on the GUI thread it is called about
// every JS_POLL_INTERVAL_MS, so that the window paints and Escape can stop the function.
typedef void JS_BUSY_FUNC();
enum : int { JS_POLL_INTERVAL_MS = 50 };
void JS_SetBusyFunc(JS_BUSY_FUNC* pfBusy);
// Stops the running plug-in functions at their next instruction; each fails with "stopped by
// the user", reported for its script. Nothing when none runs.
void JS_StopRunningFunctions();
// Whether the running evaluations were asked to stop.
bool JS_IsStopRequested();

// The heap limit of each plug-in script's context in MB, 0 for none: the per-user setting
// AppData/Plugins/HeapLimitMB, read at every evaluation started on the GUI thread. A script
// whose objects, properties and texts would pass it fails with "out of memory".
enum : U32 { JS_DEFAULT_HEAP_LIMIT_MB = 512 };
U32 JS_GetHeapLimitMB();
void JS_SetHeapLimitMB(U32 MB);

// A script context whose evaluations stop when the execution time limit
// (PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, milliseconds, 0 for none, read at every check) is over.
class CAbortableJSContext : public ESContext {
public:
  typedef I64 JS_CLOCK_FUNC(); // milliseconds since the epoch

  bool shouldContinue() override;
  // Sets the start time and the heap limit (JS_GetHeapLimitMB), then evaluates.
  ESCompletion eval(const QString& File, const QString& Text);
  // The clock the limit is measured with; null: the wall clock. For tests.
  static void SetClock(JS_CLOCK_FUNC* pfNow);

  I64 StartTime = 0; // of the running evaluation

private:
  void _Poll();

  U32 m_ChecksToPoll = 0; // checks left before the clock is read for the busy function
};

// Value helpers over the context's conversions (they may throw the engine's errors).
QStringList JS_ToStringList(ESContext* pContext, const ESValue& Value);
QList<QVariant> JS_ToUIntVariantList(ESContext* pContext, const ESValue& Value);
QList<U32> JS_ToU32List(ESContext* pContext, const ESValue& Value);

class CJavaScript {
public:
  // Host class numbers.
  enum : int { CLASS_THREADS = 0, CLASS_DEBUG = 1, CLASS_TARGET = 2, CLASS_DASM = 3, NUM_CLASSES };

  CJavaScript(int Type, const QString& FilePath);
  CJavaScript(const CJavaScript&) = delete;
  CJavaScript& operator=(const CJavaScript&) = delete;

  // The virtual operations, in slot order.
  virtual ~CJavaScript();
  virtual int Load();           // 1 when loaded, else 0
  virtual bool IsValid() const; // the kind is one of the three
  virtual int Refresh();
  virtual int LoadFile(); // 1 when loaded, else 0
  virtual bool InstallClasses();
  virtual int Unload();
  virtual void DetectFunctions();
  virtual void UpdateName();
  virtual void GetFunctionIdRange(int* pLow, int* pHigh) const;
  virtual int GetInitFunctionId() const;

  const QString& GetName() const { return m_Name; }
  const QString& GetFilePath() const { return m_FilePath; }
  int GetType() const { return m_Type; }
  CAbortableJSContext* GetContext() const { return m_pContext; }
  CJavaScriptClass* GetClass(int Num) const { return m_Classes.value(Num, nullptr); }
  ESObject* GetClassObject(int Num) const { return m_Objects.value(Num, nullptr); }
  bool IsDefined(int Id) const { return m_Defined.contains(Id); }

  // The init function: 0, or -1 when it failed or is not defined.
  virtual int CallInit();
  // 0, -1 when the function failed, -2 when the script does not define it. The result: a
  // QStringList, a list of unsigned integers, a QString, a double, or invalid.
  int CallFunction(int Id, const QStringList& Args, QVariant* pResult = nullptr);
  // 0, -1, or -2 when the id is outside the kind's range.
  int EvalFunction(int Id, const QStringList& Args, ESCompletion* pCompletion);
  // 0, or -1 with the error reported for the script.
  int EvalText(const QString& Text, ESCompletion* pCompletion = nullptr);
  static QString GetFuncName(int Id);
  // The call text of a plug-in function.
  static QString MakeCallText(int Id, const QStringList& Args);

  // An error line for this script.
  void ReportError(const QString& Message) const;

protected:
  // Reports an error for the script's path (the script need not be registered yet).
  void _Report(const QString& Message) const;

  int m_Type;
  QString m_Name;
  QString m_FilePath;
  CAbortableJSContext* m_pContext = nullptr;
  QMap<int, CJavaScriptClass*> m_Classes;
  QMap<int, ESObject*> m_Objects;
  QList<int> m_Defined;
};

// RTOS awareness: the task list and registers, the context-switch addresses.
class CJavaScriptRTOS : public CJavaScript {
public:
  explicit CJavaScriptRTOS(const QString& FilePath) : CJavaScript(JS_TYPE_RTOS, FilePath) {}
  bool IsValid() const override;
  int LoadFile() override;
  void UpdateName() override;
  void GetFunctionIdRange(int* pLow, int* pHigh) const override;
  int GetInitFunctionId() const override;

  int SetActiveTask(int Row);
  int Update();
  int GetContextSwitchAddrs(QList<U64>* pAddrs);
  int GetRegs(U32 Handle, QList<U32>* pRegs);
};

// Disassembly support: instruction information and text.
class CJavaScriptDasm : public CJavaScript {
public:
  explicit CJavaScriptDasm(const QString& FilePath) : CJavaScript(JS_TYPE_DASM, FilePath) {}
  bool IsValid() const override;
  int LoadFile() override;
  void GetFunctionIdRange(int* pLow, int* pHigh) const override;
  int GetInitFunctionId() const override;

  int GetInstInfo(U64 Addr, const QByteArray& Bytes, U32 Flags, INST_INFO* pInfo);
  int PrintInstAsm(U64 Addr, const QByteArray& Bytes, U32 Flags, QString* pText);
  // The front ends of the script's Disassembly class (the decoder hooks).
  int DasmPrintInstAsm(U64 Addr, U32 Size, U32 Flags, bool OverridesOnly, char* sBuf, U32 BufSize);
  int DasmGetInstInfo(U64 Addr, U32 Size, U32 Flags, bool OverridesOnly, INST_INFO* pInfo);
  // enableOverrideInst of Debug: 0, or -1 without the class.
  int AddOverrideInst(I32 Argc, ESValue* pArgs);

private:
  // Fills the aInst array and evaluates the call of the function: 0 with the value, or -1.
  int _CallWithBytes(int Id, U64 Addr, const QByteArray& Bytes, U32 Flags, ESCompletion* pOut);
};

// Smart view: pages of table rows.
class CJavaScriptSmartView : public CJavaScript {
public:
  explicit CJavaScriptSmartView(const QString& FilePath)
      : CJavaScript(JS_TYPE_SMART_VIEW, FilePath) {}
  int Load() override;
  bool IsValid() const override;
  int Refresh() override;
  int LoadFile() override;
  void UpdateName() override;
  void GetFunctionIdRange(int* pLow, int* pHigh) const override;
  int GetInitFunctionId() const override;
  virtual int ReadPages();

  QStringList GetPages() const { return m_Pages; }
  int GetColHeaders(const QString& Page, QStringList* pOut);
  int GetFirstRow(const QString& Page, QStringList* pOut);
  int GetNextRow(const QString& Page, QStringList* pOut);
  int OnTargetChanged();
  // A page name as a script string literal.
  static QString QuotePageName(const QString& Page);

private:
  int _PageCall(int Id, const QString& Page, QStringList* pOut);
  QStringList m_Pages;
};
