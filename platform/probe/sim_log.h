// SIMLOG_: the lines the probe library gives its callers: the log, warning and error
// handlers and the optional log file, which gets every handler line with a time stamp.
// Called with the API lock held; handlers must not call back into the library.
#pragma once

#include <string>

#include "platform/probe/yelkin_probe.h"

void SIMLOG_SetLogHandler(YELKIN_LOG* pf);
void SIMLOG_SetWarnHandler(YELKIN_LOG* pf);
void SIMLOG_SetErrorHandler(YELKIN_LOG* pf);
void SIMLOG_SetFile(const char* sPath);
void SIMLOG_Info(const std::string& sText);
void SIMLOG_Warn(const std::string& sText);
void SIMLOG_Error(const std::string& sText);
// printf-style formatting into a std::string.
std::string SIMLOG_Format(const char* sFormat, ...) __attribute__((format(printf, 1, 2)));
