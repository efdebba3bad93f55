// PROJSCRIPT_: what the project-script host offers the script commands: the check of a text
// argument that a command received from the interpreter, and the registration of every
// command of the action table with an interpreter.
//
// GUI thread only.
#pragma once

#include "core/types.h"

struct SCRIPT_CONTEXT;

// True when Addr is a NUL-terminated text inside the current interpreter's heap. Otherwise
// logs the error line
//   String argument expected in command "FileLoad": 0x5 (5)
// where the command name is sFuncName without its "YAPI::" prefix and "Gen" suffix (the
// clause is left out when that leaves nothing), and returns false.
bool PROJSCRIPT_CheckStringArg(I64 Addr, const char* sFuncName);

// Registers every command of the action table that has a script entry point under its
// prototype and, when it has a legacy name, under the alias prototype. A failure logs
// "Error registering API function " and the prototype; the result is the number of failures.
I32 PROJSCRIPT_RegisterAPIFuncs(SCRIPT_CONTEXT* pCtx);
