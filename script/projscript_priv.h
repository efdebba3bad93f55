// Internals of the project-script host that the white-box tests reach.
#pragma once

#include <QDateTime>

#include "core/types.h"
#include "script/projscript.h"

// The millisecond clock of the wait for running script functions; null restores OSUTIL_GetTime.
typedef U32 PROJSCRIPT_CLOCK_FUNC();
void _PROJSCRIPT_SetClock(PROJSCRIPT_CLOCK_FUNC* pfClock);

// The generation date of new project files, kept for the header that saving completes.
void _PROJSCRIPT_SetGenerationDate(const QDateTime& Date);
QDateTime _PROJSCRIPT_GetGenerationDate();
// The header's "Created" text of a date: "5 Mar 2024 09:07".
QString _PROJSCRIPT_FormatDate(const QDateTime& Date);

// Waits up to PROJSCRIPT_WAIT_TIMEOUT_MS for running script functions, pumping events; true
// when some still run.
bool _WaitForAllScriptFunctionsToReturn();

// The interpreter's error report: keeps its text, line and column and sets the error flag.
void _OnScriptError(SCRIPT_CONTEXT* pCtx, void* pHookData);
