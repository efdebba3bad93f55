// The session facts the device layer reads.
#include "device/devsession.h"

#include <algorithm>
#include <atomic>

#include "core/const.h"
#include "core/coreif.h"
#include "core/sysvar.h"

namespace {

CDeviceEventListener* _pMainListener;         // the main window, or its headless stand-in
CDeviceEventListener* _pDataManager;          // the target data manager
DEVSESSION_PC_REG_INDEX_FUNC* _pfGetPCRegIdx; // from the core support module
std::atomic<bool> _bAppExiting{false};        // the main window accepted its close
std::atomic<I32> _StartupComplete{0};         // the session's start-up has completed

} // namespace

void DEVSESSION_SetMainListener(CDeviceEventListener* pListener) {
  _pMainListener = pListener;
}

CDeviceEventListener* DEVSESSION_GetMainListener() {
  return _pMainListener;
}

void DEVSESSION_SetDataManager(CDeviceEventListener* pListener) {
  _pDataManager = pListener;
}

CDeviceEventListener* DEVSESSION_GetDataManager() {
  return _pDataManager;
}

void DEVSESSION_SetPCRegIndexFunc(DEVSESSION_PC_REG_INDEX_FUNC* pfGetIndex) {
  _pfGetPCRegIdx = pfGetIndex;
}

I32 DEVSESSION_GetPCRegIndex() {
  return _pfGetPCRegIdx != nullptr ? _pfGetPCRegIdx() : -1;
}

void DEVSESSION_SetAppExiting(bool Exiting) {
  _bAppExiting.store(Exiting);
}

bool DEVSESSION_IsAppExiting() {
  return _bAppExiting.load();
}

void DEVSESSION_SetStartupComplete(I32 Complete) {
  _StartupComplete.store(Complete);
}

I32 DEVSESSION_GetStartupComplete() {
  return _StartupComplete.load();
}

// The core plug-in selection's ask-user flag (GUI thread).
static bool _bAskUserForPlugin = false;

void DEVSESSION_SetAskUserForPlugin(bool AskUser) {
  _bAskUserForPlugin = AskUser;
}

bool DEVSESSION_IsAskUserForPlugin() {
  return _bAskUserForPlugin;
}

bool DEVSESSION_IsRunningOnToSymbol(U64 PC) {
  const I64 BreakPC = SYSVAR_GetInt(VAR_BREAK_AT_THIS_PC);
  if (SYSVAR_GetInt(VAR_RESET_MODE) != RM_BREAK_AT_SYMBOL ||
      SYSVAR_GetInt(VAR_RUN_TO_SYMBOL_DONE) != 0 || BreakPC == -1 ||
      DEVSESSION_GetStartupComplete() == -1)
    return false;
  const U64 Align = std::max<U32>(1, Core::InstAlignment.load());
  return PC != (U64)BreakPC / Align * Align;
}
