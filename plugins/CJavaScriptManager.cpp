#include "plugins/CJavaScriptManager.h"

#include <memory>

#include "core/log.h"

namespace {

JSMGR_ENGINE_FUNC* _pfEngine = nullptr;

enum : int { LOG_PATH_CHARS = 200 }; // a path in a log line at most

} // namespace

CJavaScriptManager* CJavaScriptManager::GetInstance() {
  static CJavaScriptManager Instance;
  return &Instance;
}

void CJavaScriptManager::SetEngine(JSMGR_ENGINE_FUNC* pfEngine) {
  _pfEngine = pfEngine;
}

CJavaScriptManager::~CJavaScriptManager() {
  UnloadAll();
}

void CJavaScriptManager::UnloadAll() {
  qDeleteAll(m_Scripts);
  m_Scripts.clear();
}

int CJavaScriptManager::LoadScript(int Type, const QString& FilePath) {
  QString Error;
  CJavaScript* pScript = nullptr;
  if (Type < 0 || Type >= JS_NUM_TYPES)
    Error = QStringLiteral("unknown script type %1").arg(Type);
  else if (_pfEngine == nullptr)
    Error = QStringLiteral("script engine not available");
  else if ((pScript = _pfEngine(FilePath, Type, &Error)) == nullptr && Error.isEmpty())
    Error = QStringLiteral("the script engine refused it");
  if (pScript == nullptr) {
    LOG_Error("Plug-in script not loaded: " + FilePath.left(LOG_PATH_CHARS) + ": " + Error);
    return -1;
  }
  if (CJavaScript* pOld = m_Scripts.value(FilePath)) UnloadScript(pOld);
  m_Scripts.insert(FilePath, pScript);
  return 0;
}

void CJavaScriptManager::UnloadScript(CJavaScript* pScript) {
  if (pScript == nullptr) return;
  const auto It = m_Scripts.constFind(pScript->GetFilePath());
  if (It == m_Scripts.constEnd() || It.value() != pScript) return;
  m_Scripts.erase(It);
  delete pScript;
}

CJavaScript* CJavaScriptManager::GetScript(const QString& FilePath) const {
  return m_Scripts.value(FilePath, nullptr);
}

QList<CJavaScript*> CJavaScriptManager::GetScripts(int Type) const {
  QList<CJavaScript*> aScripts;
  for (CJavaScript* pScript : m_Scripts) {
    if (pScript->GetType() == Type) aScripts << pScript;
  }
  return aScripts;
}
