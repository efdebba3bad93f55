// CMDBODY_: the one dispatch point of the command bodies that live outside the main window.
// A command slot whose body belongs to another module (a debug window's operation, a target,
// project or trace command) hands its command id to CMDBODY_Run. The module that owns the
// body registers it here once it can serve it, usually when its window is created. Until a
// body is registered the command ends with the result text CMDBODY_NOT_AVAILABLE and -1,
// which the console echoes as an error line, so no command ever reports a success it did not
// have.
//
// A body receives its command id. It reads its arguments from the registry
// (ACTION_CheckArgCount, ACTION_GetArgs, ACTION_GetArg) and leaves its outcome there
// (ACTION_SetResult for an error text and -1, ACTION_SetResultValue, ACTION_SetResultData).
//
// GUI thread only.
#pragma once

#include <functional>

#include "core/types.h"

// The result text of a command whose body is not available.
#define CMDBODY_NOT_AVAILABLE "Command not available"

typedef std::function<void(I32 Id)> CMDBODY_FUNC;

// Registers the body of a command id (0..ACTION_NUM_ACTIONS-1), replacing an earlier one; an
// empty function removes it. False for an id outside the table.
bool CMDBODY_Register(I32 Id, CMDBODY_FUNC pfBody);
// The same for the command that a command name (or its alias) names; false when none does.
bool CMDBODY_RegisterByName(const char* sCommand, CMDBODY_FUNC pfBody);
bool CMDBODY_IsRegistered(I32 Id);
// The registered body; empty when there is none.
CMDBODY_FUNC CMDBODY_Get(I32 Id);
// Runs the registered body; without one, ends the command as not available. True when a body
// ran.
bool CMDBODY_Run(I32 Id);
// Ends the command with the result text CMDBODY_NOT_AVAILABLE and -1.
void CMDBODY_SetNotAvailable(I32 Id);
// Removes every body (tests).
void CMDBODY_Clear();
