/*
 * Writes each line to the log file, if one is open, and then passes it to the handler set for its
 * kind, so the file fills even without handlers.
 */
#include "platform/probe/sim_log.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace {

YELKIN_LOG* g_pfLog = nullptr;
YELKIN_LOG* g_pfWarn = nullptr;
YELKIN_LOG* g_pfError = nullptr;
FILE* g_pLogFile = nullptr;
const auto g_Start = std::chrono::steady_clock::now();

void _ToFile(const char* sKind, const std::string& sText) {
  if (g_pLogFile == nullptr) {
    return;
  }
  long long Ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - g_Start)
                     .count();
  fprintf(g_pLogFile, "T%08lld %s%s\n", Ms, sKind, sText.c_str());
  // Flushing per line keeps the lines already written if the process dies abruptly.
  fflush(g_pLogFile);
}

} // namespace

void SIMLOG_SetLogHandler(YELKIN_LOG* pf) {
  g_pfLog = pf;
}
void SIMLOG_SetWarnHandler(YELKIN_LOG* pf) {
  g_pfWarn = pf;
}
void SIMLOG_SetErrorHandler(YELKIN_LOG* pf) {
  g_pfError = pf;
}

void SIMLOG_SetFile(const char* sPath) {
  if (g_pLogFile) {
    fclose(g_pLogFile);
    g_pLogFile = nullptr;
  }
  // A null or empty path only closes the current file. If fopen fails, the pointer is null and
  // file output is off.
  if (sPath && *sPath) {
    g_pLogFile = fopen(sPath, "a");
  }
}

void SIMLOG_Info(const std::string& sText) {
  _ToFile("", sText);
  if (g_pfLog) {
    g_pfLog(sText.c_str());
  }
}

void SIMLOG_Warn(const std::string& sText) {
  _ToFile("WARNING: ", sText);
  if (g_pfWarn) {
    g_pfWarn(sText.c_str());
  }
}

void SIMLOG_Error(const std::string& sText) {
  _ToFile("ERROR: ", sText);
  if (g_pfError) {
    g_pfError(sText.c_str());
  }
}

std::string SIMLOG_Format(const char* sFormat, ...) {
  char ac[512];
  va_list Args;
  va_start(Args, sFormat);
  // Text beyond 511 characters is cut; the buffer is still terminated.
  vsnprintf(ac, sizeof(ac), sFormat, Args);
  va_end(Args);
  return ac;
}
