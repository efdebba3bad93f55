/*
 * Keeps the loaded scripts in a map and publishes them to the disassembler and the timeline.
 * LoadScript creates a script through the engine function, lets it load itself and enters it in
 * the map only on success; UnloadScript takes it out and deletes it. Both then call _UpdateHooks,
 * which works out afresh from the map what to publish. The engine mutex guards these changes
 * against the decoder hooks, which hold it for as long as they use a script. Script errors are
 * routed by context or by path to the script concerned, or straight to the log when none is found.
 */
#include "plugins/CJavaScriptManager.h"

#include <QMutex>
#include <atomic>
#include <new>

#include "core/hostif.h"
#include "core/log.h"
#include "gui/windows/timeline/timeline_panes.h"

namespace {

// Null until SetEngine is called; LoadScript then falls back to _DefaultEngine.
JSMGR_ENGINE_FUNC* _pfEngine = nullptr;

enum : int { LOG_PATH_CHARS = 200 }; // a path in a log line at most

// The three kinds.
CJavaScript* _DefaultEngine(const QString& FilePath, int Type, QString* pError) {
  // The nothrow form of new gives null when memory runs out, and LoadScript turns that into a log
  // line and -1.
  CJavaScript* pScript = nullptr;
  switch (Type) {
  case JS_TYPE_RTOS:
    pScript = new (std::nothrow) CJavaScriptRTOS(FilePath);
    break;
  case JS_TYPE_DASM:
    pScript = new (std::nothrow) CJavaScriptDasm(FilePath);
    break;
  case JS_TYPE_SMART_VIEW:
    pScript = new (std::nothrow) CJavaScriptSmartView(FilePath);
    break;
  default:
    break;
  }
  if (pScript == nullptr) *pError = QStringLiteral("out of memory");
  return pScript;
}

//
// The decoder hooks of the core support plug-in host. The device thread may call them while
// building the instruction cache: they only try the engine lock, so that the device thread
// never waits for a script that itself waits for the device, and they refuse a call that
// arrives while an evaluation runs on the thread holding the lock.
//

std::atomic<CJavaScriptDasm*> _pDasm{nullptr}; // the one valid disassembly script
// Separate from the engine mutex, so the path can be read while a script is running. _UpdateHooks
// takes it inside the engine lock; code that holds this mutex must not ask for the engine lock.
QMutex _DasmPathMutex;
QString _DasmPath; // its file path, for the hooks' callers

// Holds the engine lock when it was free and no evaluation runs.
class CHookLock {
public:
  // The engine mutex is recursive, so tryLock also succeeds on a thread that already holds it. The
  // depth test catches that case, and the unlock gives back just the level taken here.
  CHookLock() : m_Locked(JS_EngineMutex().tryLock()) {
    if (m_Locked && JS_EvalDepth() > 0) {
      JS_EngineMutex().unlock();
      m_Locked = false;
    }
  }
  ~CHookLock() {
    if (m_Locked) JS_EngineMutex().unlock();
  }
  // A copy would release the same lock a second time.
  CHookLock(const CHookLock&) = delete;
  CHookLock& operator=(const CHookLock&) = delete;
  bool Locked() const { return m_Locked; }

private:
  bool m_Locked;
};

// Needs no lock, as the pointer is compared with null and not followed.
bool _HookIsValid() {
  return _pDasm.load() != nullptr;
}

// Flag 1 asks for the overridden instructions only.
I32 _HookPrintInstAsm(U64 Addr, U32 Size, U32 /*Mode*/, U32 Flag, char* sText, U32 Capacity) {
  CHookLock Lock;
  if (!Lock.Locked()) return -1;
  // Loaded after the lock is held: UnloadScript deletes under the same mutex, so the script cannot
  // disappear during the call.
  CJavaScriptDasm* pScript = _pDasm.load();
  if (pScript == nullptr) return -1;
  return pScript->DasmPrintInstAsm(Addr, Size, Flag, Flag == 1, sText, Capacity);
}

I32 _HookGetInstInfo(U64 Addr, U32 Size, U32 /*Mode*/, U32 Flag, INST_INFO* pInfo) {
  CHookLock Lock;
  if (!Lock.Locked()) return -1;
  CJavaScriptDasm* pScript = _pDasm.load();
  if (pScript == nullptr) return -1;
  return pScript->DasmGetInstInfo(Addr, Size, Flag, Flag == 1, pInfo);
}

QString _HookGetFilePath() {
  QMutexLocker Lock(&_DasmPathMutex);
  return _DasmPath;
}

// Static storage keeps the address handed to DASMSCRIPT_Set valid for the life of the program.
const DASMSCRIPT_FUNCS _DasmFuncs = {&_HookIsValid, &_HookPrintInstAsm, &_HookGetInstInfo,
                                     &_HookGetFilePath};

// The timeline's context-switch source: the loaded RTOS script's addresses.
int _SwitchSource(QList<U64>* pAddrs) {
  // Looked up anew on each call, so no script pointer is kept that an unload could leave dangling.
  auto* pScript =
      dynamic_cast<CJavaScriptRTOS*>(CJavaScriptManager::GetInstance()->GetScript(JS_TYPE_RTOS));
  if (pScript == nullptr || !pScript->IsValid() || pAddrs == nullptr) return -1;
  return pScript->GetContextSwitchAddrs(pAddrs);
}

} // namespace

// Created on first use and not destroyed at program end, so the scripts are not unloaded by static
// destruction; shutdown code has to call UnloadAll.
CJavaScriptManager* CJavaScriptManager::GetInstance() {
  static CJavaScriptManager* pInstance = new CJavaScriptManager;
  return pInstance;
}

void CJavaScriptManager::SetEngine(JSMGR_ENGINE_FUNC* pfEngine) {
  _pfEngine = pfEngine;
}

CJavaScriptManager::~CJavaScriptManager() {
  UnloadAll();
}

// Ends because UnloadScript erases the entry, which it finds by the script's own path. The map key
// and GetFilePath() must therefore stay equal.
void CJavaScriptManager::UnloadAll() {
  while (!m_Scripts.isEmpty())
    UnloadScript(m_Scripts.first());
}

int CJavaScriptManager::LoadScript(int Type, const QString& FilePath) {
  if (Type < 0 || Type >= JS_NUM_TYPES) {
    LOG_Error("Plug-in script not loaded: " + FilePath.left(LOG_PATH_CHARS) +
              QStringLiteral(": unknown script type %1").arg(Type));
    return -1;
  }
  QMutexLocker Lock(&JS_EngineMutex());
  QString Error;
  JSMGR_ENGINE_FUNC* pfEngine = _pfEngine != nullptr ? _pfEngine : &_DefaultEngine;
  CJavaScript* pScript = pfEngine(FilePath, Type, &Error);
  if (pScript == nullptr) {
    if (Error.isEmpty()) Error = QStringLiteral("the script engine refused it");
    LOG_Error("Plug-in script not loaded: " + FilePath.left(LOG_PATH_CHARS) + ": " + Error);
    return -1;
  }
  // The script is not in the map while it loads. The "one of a kind" tests in LoadFile therefore
  // do not count the script itself, and FindScript cannot find it yet.
  if (pScript->Load() != 1) {
    delete pScript;
    return -1;
  }
  // Reached once the new script has loaded, so a failed load leaves the old one in place. The old
  // entry goes before the delete so that no lookup can return a deleted script.
  if (CJavaScript* pOld = m_Scripts.value(FilePath)) {
    m_Scripts.remove(FilePath);
    delete pOld;
  }
  m_Scripts.insert(FilePath, pScript);
  _UpdateHooks();
  return 0;
}

int CJavaScriptManager::UnloadScript(CJavaScript* pScript) {
  if (pScript == nullptr) return -1;
  QMutexLocker Lock(&JS_EngineMutex());
  const QString Path = pScript->GetFilePath();
  // Only the entry of this script goes: a different script held under the path stays.
  const auto It = m_Scripts.constFind(Path);
  if (It != m_Scripts.constEnd() && It.value() == pScript) m_Scripts.erase(It);
  // Withdrawn before the delete, so that the published pointer never refers to a deleted script.
  if (_pDasm.load() == pScript) _pDasm = nullptr;
  delete pScript;
  _UpdateHooks();
  return 0;
}

void CJavaScriptManager::_UpdateHooks() {
  // LoadScript and UnloadScript already hold this mutex when they call here, which works because
  // it is recursive.
  QMutexLocker Lock(&JS_EngineMutex());
  auto* pDasm = dynamic_cast<CJavaScriptDasm*>(GetScript(JS_TYPE_DASM));
  if (pDasm != nullptr && !pDasm->IsValid()) pDasm = nullptr;
  {
    QMutexLocker PathLock(&_DasmPathMutex);
    _DasmPath = pDasm != nullptr ? pDasm->GetFilePath() : QString();
  }
  // The path and the pointer are set before the hooks are installed, so the first call through
  // them finds both.
  _pDasm = pDasm;
  DASMSCRIPT_Set(pDasm != nullptr ? &_DasmFuncs : nullptr);
  TIMELINE_SetScriptSwitchSource(dynamic_cast<CJavaScriptRTOS*>(GetScript(JS_TYPE_RTOS)) != nullptr
                                     ? &_SwitchSource
                                     : nullptr);
}

bool CJavaScriptManager::HasScript(int Type) const {
  for (const CJavaScript* pScript : m_Scripts) {
    if (pScript != nullptr && pScript->GetType() == Type) return true;
  }
  return false;
}

// Two scripts of one kind give null just as none does, which also makes _UpdateHooks withdraw the
// hooks of that kind.
CJavaScript* CJavaScriptManager::GetScript(int Type) const {
  const QList<CJavaScript*> Scripts = GetScripts(Type);
  return Scripts.size() == 1 ? Scripts[0] : nullptr;
}

CJavaScript* CJavaScriptManager::GetScript(const QString& FilePath) const {
  return m_Scripts.value(FilePath, nullptr);
}

QList<CJavaScript*> CJavaScriptManager::GetScripts(int Type) const {
  QList<CJavaScript*> aScripts;
  for (CJavaScript* pScript : m_Scripts) {
    if (pScript != nullptr && pScript->GetType() == Type) aScripts << pScript;
  }
  return aScripts;
}

int CJavaScriptManager::CheckSmartViewScript(const QString& FilePath) const {
  const CJavaScript* pScript = m_Scripts.value(FilePath, nullptr);
  if (pScript == nullptr) return 0;
  return pScript->GetType() == JS_TYPE_SMART_VIEW ? 1 : -1;
}

CJavaScript* CJavaScriptManager::FindScript(const ESContext* pContext) const {
  if (pContext == nullptr) return nullptr;
  for (CJavaScript* pScript : m_Scripts) {
    if (pScript != nullptr && pScript->GetContext() == pContext) return pScript;
  }
  return nullptr;
}

void CJavaScriptManager::EnableOverrideInst(ESContext* pContext, I32 Argc, ESValue* pArgs) {
  auto* pScript = dynamic_cast<CJavaScriptDasm*>(FindScript(pContext));
  // A context that belongs to no loaded disassembly script is ignored without an error line.
  if (pScript != nullptr) pScript->AddOverrideInst(Argc, pArgs);
}

// Prefers the script that owns the context, then the file name stored in the context, and last the
// bare message. The second form serves a script that is still loading and so not in the map.
void CJavaScriptManager::ReportError(ESContext* pContext, const QString& Message) const {
  if (const CJavaScript* pScript = FindScript(pContext)) {
    pScript->ReportError(Message);
  } else if (pContext != nullptr && !pContext->fileName.isEmpty()) {
    LOG_Error(QStringLiteral("script error:") + pContext->fileName + QLatin1Char(':') + Message);
  } else {
    LOG_Error(QStringLiteral("script error:") + Message);
  }
}

void CJavaScriptManager::ReportErrorForPath(const QString& FilePath, const QString& Message) const {
  if (const CJavaScript* pScript = m_Scripts.value(FilePath, nullptr)) {
    pScript->ReportError(Message);
  } else if (!FilePath.isEmpty()) {
    LOG_Error(QStringLiteral("script error: ") + FilePath + QLatin1Char(':') + Message);
  } else {
    LOG_Error(QStringLiteral("script error: ") + Message);
  }
}
