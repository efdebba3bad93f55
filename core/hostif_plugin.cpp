// Services of the upper layers, the core plug-in host's part: the project's plug-in path, the
// file selection dialog and the disassembly support script.
#include <atomic>

#include "core/coreplugin.h"
#include "core/hostif.h"
#include "core/log.h"

namespace {

// A plain pointer suffices because one thread both installs and reads it, unlike the two atomics
// below.
const PROJECT_CORE_PLUGIN_FUNCS* _pCorePluginFuncs = nullptr; // GUI thread

std::atomic<FILEDLG_SELECT_FUNC*> _pfFileSelect{nullptr};
std::atomic<const DASMSCRIPT_FUNCS*> _pDasmScript{nullptr}; // any thread reads it

// The script when loaded and usable, else null.
const DASMSCRIPT_FUNCS* _ActiveScript() {
  // Loaded once, so the null test, the validity check and the returned pointer all concern the
  // same record even if DASMSCRIPT_Set swaps it meanwhile.
  const DASMSCRIPT_FUNCS* p = _pDasmScript;
  // A record without pfIsValid counts as usable.
  return (p != nullptr && (p->pfIsValid == nullptr || p->pfIsValid())) ? p : nullptr;
}

I32 _ScriptMissing() {
  LOG_Error(QStringLiteral("disassembly support plugin not loaded"));
  return -1;
}

} // namespace

void PROJECT_SetCorePluginFuncs(const PROJECT_CORE_PLUGIN_FUNCS* pFuncs) {
  _pCorePluginFuncs = pFuncs;
}

void PROJECT_SetCorePluginPath(const QString& sPath) {
  if (_pCorePluginFuncs != nullptr && _pCorePluginFuncs->pfSet != nullptr)
    _pCorePluginFuncs->pfSet(sPath);
}

QString PROJECT_GetCorePluginPath() {
  if (_pCorePluginFuncs == nullptr || _pCorePluginFuncs->pfGet == nullptr) return QString();
  return _pCorePluginFuncs->pfGet();
}

void FILEDLG_SetSelectFunc(FILEDLG_SELECT_FUNC* pfSelect) {
  _pfFileSelect = pfSelect;
}

bool FILEDLG_Select(const QString& Title, const QString& Text, const QString& Icon,
                    QString* pPath) {
  FILEDLG_SELECT_FUNC* pf = _pfFileSelect;
  // A null pPath also reads as cancelled, and no dialog opens.
  return pf != nullptr && pPath != nullptr && pf(Title, Text, Icon, pPath);
}

void DASMSCRIPT_Set(const DASMSCRIPT_FUNCS* pScript) {
  // Swaps only the pointer: a call that already fetched the old record goes on using it, so that
  // record must outlive such calls.
  _pDasmScript = pScript;
}

bool DASMSCRIPT_IsActive() {
  return _ActiveScript() != nullptr;
}

QString DASMSCRIPT_GetFilePath() {
  const DASMSCRIPT_FUNCS* p = _ActiveScript();
  // Unlike the two calls below, a missing script or callback logs no error here.
  return p != nullptr && p->pfGetFilePath != nullptr ? p->pfGetFilePath() : QString();
}

I32 DASMSCRIPT_PrintInstAsm(U64 Addr, U32 Size, U32 Mode, U32 Flag, char* sText, U32 Capacity) {
  const DASMSCRIPT_FUNCS* p = _ActiveScript();
  // A usable script lacking this callback fails the same way, so DASMSCRIPT_IsActive does not
  // promise success; sText stays unwritten.
  if (p == nullptr || p->pfPrintInstAsm == nullptr) return _ScriptMissing();
  return p->pfPrintInstAsm(Addr, Size, Mode, Flag, sText, Capacity);
}

I32 DASMSCRIPT_GetInstInfo(U64 Addr, U32 Size, U32 Mode, U32 Flag, INST_INFO* pInfo) {
  const DASMSCRIPT_FUNCS* p = _ActiveScript();
  // On this path pInfo keeps its old contents, so callers must check the result first.
  if (p == nullptr || p->pfGetInstInfo == nullptr) return _ScriptMissing();
  return p->pfGetInstInfo(Addr, Size, Mode, Flag, pInfo);
}
