/*
 * Runs plug-in scripts, each in an engine context of its own, and calls their functions by number.
 * LoadFile builds the context, installs the native classes, evaluates the script and then notes
 * which known functions it defines; CallFunction accepts only those, so loading must come first. A
 * call is written as script text, evaluated by EvalText and its result turned into a QVariant. All
 * evaluations share one mutex, a depth count and a stop request, and the engine's shouldContinue
 * check ends those that are stopped or run too long.
 */
#include "plugins/CJavaScript.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <atomic>
#include <new>

#include "core/appsettings.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "js/ESNative.h"
#include "plugins/CJavaScriptClass.h"
#include "plugins/CJavaScriptManager.h"

namespace {

CAbortableJSContext::JS_CLOCK_FUNC* _pfClock = nullptr;
// Counts nested evaluations. It is changed with the engine mutex held but read without it, hence
// atomic.
std::atomic<int> _EvalDepth{0};
JS_BUSY_FUNC* _pfBusy = nullptr;
std::atomic<bool> _StopRequested{false}; // Escape: the running evaluations end
bool _Polling = false;                   // the busy function runs (GUI thread)
I64 _LastPoll = 0;                       // when the busy function was last called

// Checks of a running evaluation between two reads of the clock for the busy function.
constexpr U32 _CHECKS_PER_POLL_CLOCK = 1024;

// Where the heap limit is kept among the per-user settings.
const QStringList _asHeapLimitGroup = {QStringLiteral("AppData"), QStringLiteral("Plugins")};
const char _sHeapLimitKey[] = "HeapLimitMB";
std::atomic<U32> _HeapLimitMB{JS_DEFAULT_HEAP_LIMIT_MB}; // as last read

const char _sOutOfMemory[] = "out of memory";
const char _sStoppedByUser[] = "stopped by the user";

I64 _Now() {
  return _pfClock != nullptr ? _pfClock() : QDateTime::currentMSecsSinceEpoch();
}

// One evaluation: the depth counted while it runs; a stop asked for ends with the outermost.
struct EVAL_SCOPE {
  EVAL_SCOPE() {
    // Only the outermost evaluation restarts the poll interval, so nested ones cannot keep putting
    // the busy function off.
    if (_EvalDepth++ == 0 && _pfBusy != nullptr) _LastPoll = _Now();
  }
  ~EVAL_SCOPE() {
    // The request outlives nested evaluations on purpose: each level has to see it for the whole
    // stack to unwind, and the next fresh evaluation must not.
    if (--_EvalDepth == 0) _StopRequested = false;
  }
};

// Whether the object has the prototype on its chain.
bool _HasPrototype(ESObject* pObj, const ESObject* pProto) {
  // Begins at the object's prototype, so an object is not counted as being on its own chain. A
  // null object gives false.
  for (ESObject* p = pObj != nullptr ? pObj->prototype : nullptr; p != nullptr; p = p->prototype) {
    if (p == pProto) return true;
  }
  return false;
}

} // namespace

QRecursiveMutex& JS_EngineMutex() {
  // Recursive because CallFunction and LoadFile hold it while EvalText locks it again on the same
  // thread.
  static QRecursiveMutex Mutex;
  return Mutex;
}

int JS_EvalDepth() {
  return _EvalDepth.load();
}

bool JS_OnGuiThread() {
  const QCoreApplication* pApp = QCoreApplication::instance();
  // Without an application object there is no GUI thread to compare with, and any thread counts as
  // it.
  return pApp == nullptr || QThread::currentThread() == pApp->thread();
}

//
// CAbortableJSContext
//

void JS_SetBusyFunc(JS_BUSY_FUNC* pfBusy) {
  _pfBusy = pfBusy;
}

void JS_StopRunningFunctions() {
  // A request made while nothing runs is dropped, as it would otherwise end the next evaluation at
  // its first check.
  if (_EvalDepth.load() > 0) _StopRequested = true;
}

bool JS_IsStopRequested() {
  return _StopRequested.load();
}

// Returns false to end the running script. The request is tested again after _Poll because the
// busy function may be what sets it.
bool CAbortableJSContext::shouldContinue() {
  if (_StopRequested.load()) return false;
  _Poll();
  if (_StopRequested.load()) return false;
  const U32 Limit = (U32)SYSVAR_GetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT);
  if (Limit == 0) return true;
  // The limit is in milliseconds, and time spent in the busy function counts too. With a limit of
  // 5000 and a start at 1000, the script goes on at 6000 and ends at 6001. A limit of 0 means
  // none.
  return _Now() - StartTime <= (I64)Limit;
}

// The busy function now and then, on the GUI thread only (the window belongs to it), and never
// from inside itself.
void CAbortableJSContext::_Poll() {
  if (_pfBusy == nullptr || _Polling) return;
  // Reading the clock at every check would be costly, so 1024 checks merely count down and the
  // next one goes on to look at the time.
  if (m_ChecksToPoll > 0) {
    m_ChecksToPoll--;
    return;
  }
  // Reset before the thread is tested, so that scripts on other threads also skip that test most
  // of the time.
  m_ChecksToPoll = _CHECKS_PER_POLL_CLOCK;
  if (!JS_OnGuiThread()) return;
  const I64 Now = _Now();
  if (Now - _LastPoll < JS_POLL_INTERVAL_MS) return;
  _LastPoll = Now;
  // While this is set, _Poll does not enter again and EvalText refuses to start anything on the
  // GUI thread.
  _Polling = true;
  _pfBusy();
  _Polling = false;
}

ESCompletion CAbortableJSContext::eval(const QString& File, const QString& Text) {
  // Start time and heap limit are set anew for each evaluation, so a changed limit takes hold
  // without reloading the script.
  StartTime = _Now();
  // Megabytes become bytes, so 256 gives 268435456. The cast comes before the shift because 4096
  // shifted in 32 bits would end up as 0.
  heapLimit = size_t(JS_GetHeapLimitMB()) << 20;
  return ESContext::eval(File, Text);
}

U32 JS_GetHeapLimitMB() {
  // The settings live on the GUI thread; a decoder hook elsewhere takes the last value read.
  if (JS_OnGuiThread()) {
    const QVariant Value = AppSettings::Value(_asHeapLimitGroup, QLatin1String(_sHeapLimitKey));
    bool Ok = false;
    const uint MB = Value.toUInt(&Ok);
    // A missing setting or one that is not a number falls back to the default. The result is
    // stored for callers on other threads.
    _HeapLimitMB = Value.isValid() && Ok ? (U32)MB : (U32)JS_DEFAULT_HEAP_LIMIT_MB;
  }
  return _HeapLimitMB.load();
}

void JS_SetHeapLimitMB(U32 MB) {
  AppSettings::SetValue(_asHeapLimitGroup, QLatin1String(_sHeapLimitKey), (uint)MB);
  // Storing the value as well lets other threads see the new limit before the GUI thread next
  // reads the settings.
  _HeapLimitMB = MB;
}

void CAbortableJSContext::SetClock(JS_CLOCK_FUNC* pfNow) {
  _pfClock = pfNow;
}

//
// Value helpers
//

QStringList JS_ToStringList(ESContext* pContext, const ESValue& Value) {
  return pContext->toStringList(Value);
}

QList<QVariant> JS_ToUIntVariantList(ESContext* pContext, const ESValue& Value) {
  QList<QVariant> List;
  I32 Count = 0;
  const std::unique_ptr<U32[]> paValues = pContext->toIntArray(Value, &Count);
  for (I32 i = 0; i < Count; i++)
    List << QVariant((uint)paValues[i]);
  return List;
}

QList<U32> JS_ToU32List(ESContext* pContext, const ESValue& Value) {
  QList<U32> List;
  I32 Count = 0;
  const std::unique_ptr<U32[]> paValues = pContext->toIntArray(Value, &Count);
  for (I32 i = 0; i < Count; i++)
    List << paValues[i];
  return List;
}

//
// CJavaScript
//

CJavaScript::CJavaScript(int Type, const QString& FilePath) : m_Type(Type), m_FilePath(FilePath) {}

CJavaScript::~CJavaScript() {
  // Named with its class because a destructor does not reach overrides in derived classes; their
  // parts are already gone.
  CJavaScript::Unload();
}

int CJavaScript::Load() {
  return LoadFile();
}

bool CJavaScript::IsValid() const {
  return m_Type >= 0 && m_Type < JS_NUM_TYPES;
}

int CJavaScript::Refresh() {
  return 0;
}

// Returns 1 when the script is ready and 0 otherwise. After a failure, whatever was already
// created stays in the members until Unload frees it.
int CJavaScript::LoadFile() {
  // A path the manager already has is not loaded twice; this ends with 0 and without a message.
  if (CJavaScriptManager::GetInstance()->GetScript(m_FilePath) != nullptr) return 0;
  QMutexLocker Lock(&JS_EngineMutex());
  try {
    m_pContext = static_cast<CAbortableJSContext*>(ESContext::init(new CAbortableJSContext));
  } catch (const std::bad_alloc&) {
    m_pContext = nullptr;
  } catch (const ESFatalError&) {
    m_pContext = nullptr;
  }
  if (m_pContext == nullptr) {
    _Report(QStringLiteral("failed to create script context"));
    return 0;
  }
  if (!InstallClasses()) return 0;
  const QString Text = YFile::ReadText(m_FilePath);
  if (Text.isEmpty()) {
    _Report(QStringLiteral("failed to read script file contents or script file is empty"));
    return 0;
  }
  // This runs the script's top-level code and thereby defines its functions, so they can be looked
  // for only afterwards.
  if (EvalText(Text + QLatin1Char('\n')) < 0) return 0;
  DetectFunctions();
  UpdateName();
  return 1;
}

bool CJavaScript::InstallClasses() {
  if (m_pContext == nullptr) {
    _Report(QStringLiteral("script not loaded"));
    return false;
  }
  QMutexLocker Lock(&JS_EngineMutex());
  for (int Num = 0; Num < NUM_CLASSES; Num++) {
    CJavaScriptClass* pClass = nullptr;
    switch (Num) {
    case CLASS_THREADS:
      pClass = new (std::nothrow) CJavaScriptThreadsClass(m_Type);
      break;
    case CLASS_DEBUG:
      pClass = new (std::nothrow) CJavaScriptDebugClass(m_Type);
      break;
    case CLASS_TARGET:
      pClass = new (std::nothrow) CJavaScriptTargetInterfaceClass(m_Type);
      break;
    default:
      pClass = new (std::nothrow) CJavaScriptDasmClass(m_Type);
      break;
    }
    if (pClass == nullptr) {
      _Report(QStringLiteral("failed to install script class"));
      return false;
    }
    // Entered before install is called, so that Unload frees the class even if install throws.
    m_Classes.insert(Num, pClass);
    try {
      if (ESObject* pObj = pClass->install(m_pContext)) m_Objects.insert(Num, pObj);
    } catch (...) {
      _Report(QStringLiteral("failed to install script class"));
      return false;
    }
  }
  return true;
}

int CJavaScript::Unload() {
  QMutexLocker Lock(&JS_EngineMutex());
  // The context first: its objects name the classes, which must outlive them.
  delete m_pContext;
  m_pContext = nullptr;
  qDeleteAll(m_Classes);
  m_Classes.clear();
  m_Objects.clear();
  m_Name.clear();
  // The path goes too, so this object has no file left to load again.
  m_FilePath.clear();
  m_Defined.clear();
  m_Type = JS_TYPE_UNKNOWN;
  return 0;
}

void CJavaScript::DetectFunctions() {
  int Low = -1, High = -1;
  GetFunctionIdRange(&Low, &High);
  if (m_pContext == nullptr || Low < 0 || High < 0) return;
  QMutexLocker Lock(&JS_EngineMutex());
  // Both ends of the range are exclusive: with 10 and 13, the ids 11 and 12 are tried.
  for (int Id = Low + 1; Id < High; Id++) {
    EVAL_SCOPE Scope;
    try {
      // Evaluating the bare name looks the function up without calling it. A name the script lacks
      // throws or gives undefined and is skipped. EvalText is avoided because it would report
      // every missing function as a script error.
      const ESCompletion C = m_pContext->eval(QString(), GetFuncName(Id) + QLatin1Char('\n'));
      if (C.kind == ESCompletion::NORMAL && C.value.kind() != ES_UNDEFINED) m_Defined << Id;
    } catch (const ESFatalError&) {
      // not defined
    } catch (const std::bad_alloc&) {
      // not defined
    }
  }
}

void CJavaScript::UpdateName() {
  m_Name = m_FilePath;
}

// This range is empty: with it DetectFunctions finds nothing and EvalFunction refuses every id.
void CJavaScript::GetFunctionIdRange(int* pLow, int* pHigh) const {
  *pLow = -1;
  *pHigh = -1;
}

int CJavaScript::GetInitFunctionId() const {
  return -1;
}

int CJavaScript::CallInit() {
  const int Id = GetInitFunctionId();
  // Also covers an id of -1, which DetectFunctions cannot have entered since its ids start above a
  // low bound of at least 0.
  if (!m_Defined.contains(Id)) return -1;
  return CallFunction(Id, {}) == 0 ? 0 : -1;
}

// Returns 0 on success, -2 for a function the script does not define and -1 when the call or the
// conversion of its result fails. The result stays an invalid QVariant after a failure, and also
// when the function returns something other than an object, text or number.
int CJavaScript::CallFunction(int Id, const QStringList& Args, QVariant* pResult) {
  if (!m_Defined.contains(Id)) return -2;
  if (pResult != nullptr) *pResult = QVariant();
  // Held until the result is converted, because the conversion still reads objects that belong to
  // the engine.
  QMutexLocker Lock(&JS_EngineMutex());
  ESCompletion C{};
  const int r = EvalFunction(Id, Args, &C);
  if (r < 0) return r;
  if (C.kind == ESCompletion::THROW) return -1;
  if (pResult == nullptr || m_pContext == nullptr) return 0;
  const ESValue& V = C.value;
  try {
    if (V.isObject()) {
      ESObject* pObj = V.obj;
      // A list whose first element is a text is a list of texts, also when the text was
      // made at run time rather than written in the script.
      if (pObj->cls == m_pContext->arrayClass && m_pContext->getIndex(pObj, 0).isString())
        *pResult = JS_ToStringList(m_pContext, V);
      else
        *pResult = JS_ToUIntVariantList(m_pContext, V);
    } else if (V.isString()) {
      *pResult = ESValue::toQString(V);
    } else if (V.isNumber()) {
      *pResult = V.num;
    }
  } catch (const ESException& e) {
    const ESValue& Thrown = e.value();
    ESObject* pErr = ESValue::getObject(Thrown);
    QString Message;
    try {
      // Reading the message can throw as well, so it has its own try block with a fixed text to
      // fall back on.
      Message = pErr != nullptr ? m_pContext->toString(pErr->cls->getProperty(
                                      m_pContext, pErr, ESAtom::Intern(QStringLiteral("message"))))
                                : m_pContext->toString(Thrown);
    } catch (...) {
      Message = QStringLiteral("array argument expected");
    }
    *pResult = QVariant();
    _Report(Message);
    return -1;
  } catch (const ESFatalError& e) {
    *pResult = QVariant();
    _Report(e.message());
    return -1;
  } catch (const std::bad_alloc&) {
    *pResult = QVariant();
    _Report(QLatin1String(_sOutOfMemory));
    return -1;
  }
  return 0;
}

// The arguments are pasted in as script source, so a caller must pass texts already quoted and
// escaped. Arguments 1 and 2 for a function f give "f(1,2)" and a line end.
QString CJavaScript::MakeCallText(int Id, const QStringList& Args) {
  return GetFuncName(Id) + QLatin1Char('(') + Args.join(QLatin1Char(',')) + QStringLiteral(")\n");
}

int CJavaScript::EvalFunction(int Id, const QStringList& Args, ESCompletion* pCompletion) {
  int Low = -1, High = -1;
  GetFunctionIdRange(&Low, &High);
  if (!(Low < Id && Id < High)) return -2;
  return EvalText(MakeCallText(Id, Args), pCompletion);
}

// Evaluates a text and reports any failure. Returns 0 for a normal end and -1 otherwise;
// pCompletion is filled once the evaluation was started, but not when it is refused before that.
int CJavaScript::EvalText(const QString& Text, ESCompletion* pCompletion) {
  if (m_pContext == nullptr) return -1;
  // The busy function runs inside a plug-in function: no other one starts under it.
  if (JS_OnGuiThread() && _Polling) return -1;
  QMutexLocker Lock(&JS_EngineMutex());
  // Must live until the function returns: its destructor clears the stop request that the tests
  // below read. Declared after the lock, it also ends before the mutex is released.
  EVAL_SCOPE Scope;
  ESCompletion C{};
  QString Fault;
  try {
    C = m_pContext->eval(m_FilePath, Text);
  } catch (const ESFatalError& e) {
    // A fault of the engine ends the evaluation like a script error: also a heap that would
    // pass its limit.
    Fault = e.message();
  } catch (const std::bad_alloc&) {
    // The allocation that failed is given up, the session goes on.
    Fault = QLatin1String(_sOutOfMemory);
  }
  if (Fault.isEmpty() && _StopRequested.load()) {
    // Stopped by Escape: the outermost evaluation reports it, once.
    if (_EvalDepth.load() == 1)
      Fault = QLatin1String(_sStoppedByUser);
    else
      C.kind = ESCompletion::THROW;
  }
  if (!Fault.isEmpty()) {
    // After a fault the completion is a throw without a value, so a caller cannot take a
    // half-finished result for a real one.
    if (pCompletion != nullptr) *pCompletion = ESCompletion{ESCompletion::THROW, esUndefined, {}};
    _Report(Fault);
    return -1;
  }
  if (pCompletion != nullptr) *pCompletion = C;
  if (C.kind == ESCompletion::NORMAL) return 0;
  // A nested evaluation that was stopped returns without a message, since the outermost one
  // reports the stop.
  if (_StopRequested.load()) return -1;
  QString Message;
  try {
    ESObject* pErr = ESValue::getObject(C.value);
    const ESObject* pErrorProto =
        m_pContext->errorClass != nullptr ? m_pContext->errorClass->prototypeObject : nullptr;
    // For an object derived from the engine's error class the message property is shown; anything
    // else that was thrown, such as a plain text, is converted as a whole.
    if (pErr != nullptr && pErrorProto != nullptr && _HasPrototype(pErr, pErrorProto)) {
      Message = m_pContext->toString(
          pErr->cls->getProperty(m_pContext, pErr, ESAtom::Intern(QStringLiteral("message"))));
    } else {
      Message = m_pContext->toString(C.value);
    }
  } catch (const ESException&) {
    // Converting the thrown value can itself throw, and then this fixed text is reported.
    Message = QStringLiteral("uncaught exception");
  } catch (const ESFatalError& e) {
    Message = e.message();
  }
  _Report(Message);
  return -1;
}

QString CJavaScript::GetFuncName(int Id) {
  switch (Id) {
// PLUGIN_FUNCS expands to one case for each function, so every number must be unique or the switch
// does not compile. An unknown id gives an empty text.
#define PLUGIN_FUNC_CASE(Name, IdNum, sName)                                                       \
  case IdNum:                                                                                      \
    return QStringLiteral(sName);
    PLUGIN_FUNCS(PLUGIN_FUNC_CASE)
#undef PLUGIN_FUNC_CASE
  default:
    return QString();
  }
}

void CJavaScript::_Report(const QString& Message) const {
  // Goes to the manager with the path instead of calling ReportError directly, as a script can
  // fail while the manager does not yet list it.
  CJavaScriptManager::GetInstance()->ReportErrorForPath(m_FilePath, Message);
}

void CJavaScript::ReportError(const QString& Message) const {
  QString Name = YFile::GetFileName(m_FilePath);
  if (Name.isEmpty()) Name = m_Name;
  QString Line;
  if (Name.isEmpty())
    Line = QStringLiteral("Script Error:") + Message;
  else if (m_pContext != nullptr && m_pContext->currentLine > 0)
    Line = Name + QLatin1Char(':') + QString::number(m_pContext->currentLine) + QLatin1Char(':') +
           Message;
  else
    Line = Name + QLatin1Char(':') + Message;
  LOG_Error(Line);
}
