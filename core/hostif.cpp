// Services of the upper layers, reached through callbacks that their owners install. The
// snapshot services are in core/hostif_snapshot.cpp.
#include "core/hostif.h"

#include <atomic>
#include <thread>

#include "core/util.h"

namespace {

enum { LOG_FILE_PATH_SIZE = APP_MAX_LOG_FILE_PATH + 1 };

// Installed callbacks; any thread may call through them.
std::atomic<PROJSCRIPT_IS_HOOK_DEFINED_FUNC*> _pfIsHookDefined{nullptr};
std::atomic<CONSOLE_ADD_TEXT_FUNC*> _pfConsoleAddText{nullptr};
std::atomic<PROJECT_RUN_ON_ERROR_HOOK_FUNC*> _pfRunOnErrorHook{nullptr};

std::atomic<std::thread::id> _GuiThread{std::thread::id()}; // no thread until recorded

// The command-line record and its log file paths; written before other threads run.
CMD_LINE_PARAS _CmdLine;
char _acLogFilePath[LOG_FILE_PATH_SIZE];
char _acTimestampLogFilePath[LOG_FILE_PATH_SIZE];

// A path that does not fit is not kept: a cut path would name a file nobody asked for.
void _SetLogPath(char* pBuffer, const QString& Path) {
  const QByteArray Utf8 = Path.toUtf8();
  pBuffer[0] = '\0';
  if (Utf8.size() < LOG_FILE_PATH_SIZE) UTIL_StrCopy(pBuffer, Utf8.constData(), LOG_FILE_PATH_SIZE);
}

} // namespace

//
// Project scripts
//

void PROJSCRIPT_SetIsHookDefinedFunc(PROJSCRIPT_IS_HOOK_DEFINED_FUNC* pfIsHookDefined) {
  _pfIsHookDefined = pfIsHookDefined;
}

bool PROJSCRIPT_IsHookDefined(U32 Hook) {
  PROJSCRIPT_IS_HOOK_DEFINED_FUNC* pf = _pfIsHookDefined;
  return pf != nullptr && Hook < PROJSCRIPT_NUM_HOOKS && pf(Hook);
}

//
// Application shell
//

void APP_SetGuiThread() {
  _GuiThread = std::this_thread::get_id();
}

bool APP_IsGuiThread() {
  return _GuiThread.load() == std::this_thread::get_id();
}

// The path is converted once here, so that readers on any thread only read the buffer.
void APP_SetCmdLine(const CMD_LINE_PARAS& Paras) {
  _CmdLine = Paras;
  _SetLogPath(_acLogFilePath, Paras.sLogFile);
  _SetLogPath(_acTimestampLogFilePath, Paras.sTimestampLogFile);
}

const CMD_LINE_PARAS& APP_GetCmdLine() {
  return _CmdLine;
}

const char* APP_GetLogFilePath() {
  return _acLogFilePath[0] != '\0' ? _acLogFilePath : nullptr;
}

const char* APP_GetTimestampLogFilePath() {
  return _acTimestampLogFilePath[0] != '\0' ? _acTimestampLogFilePath : nullptr;
}

//
// Console window
//

void CONSOLE_SetAddTextFunc(CONSOLE_ADD_TEXT_FUNC* pfAddText) {
  _pfConsoleAddText = pfAddText;
}

bool CONSOLE_IsPresent() {
  return _pfConsoleAddText.load() != nullptr;
}

void CONSOLE_AddText(const QString& Text, I32 Class) {
  CONSOLE_ADD_TEXT_FUNC* pf = _pfConsoleAddText;
  if (pf != nullptr) pf(Text, Class);
}

//
// Project
//

void PROJECT_SetRunOnErrorHookFunc(PROJECT_RUN_ON_ERROR_HOOK_FUNC* pfRunOnErrorHook) {
  _pfRunOnErrorHook = pfRunOnErrorHook;
}

I32 PROJECT_RunOnErrorHook(const QVariantList& Args, QVariant* pResult) {
  PROJECT_RUN_ON_ERROR_HOOK_FUNC* pf = _pfRunOnErrorHook;
  return pf != nullptr ? pf(Args, pResult) : -1;
}
