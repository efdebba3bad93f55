// ACTION_ (preference and system-variable commands): the bodies of the commands
// "Edit.SysVar" and "Edit.Preference", which set a variable from its name and value text,
// and the two helpers through which windows and scripts run them for an id and a number,
// so that every change is one command that the console can echo.
//
// GUI thread only.
#pragma once

#include "core/types.h"
#include "script/action_table.h"

enum : I32 {
  ACTION_ID_EDIT_PREFERENCE = ACTION_ID("Edit.Preference"), // name, value, [alsoShadow], [echo]
  ACTION_ID_EDIT_SYSVAR = ACTION_ID("Edit.SysVar"),         // name or id, value, [echo]
};

// A command set a variable: id and its value afterwards (0 for a string variable). The main
// window installs the two and turns them into SysVarEdited and UserPreferenceEdited; null
// removes one.
typedef void ACTION_SYSVAR_EDITED_FUNC(I32 Id, I64 Value);
void ACTION_SetSysVarEditedFuncs(ACTION_SYSVAR_EDITED_FUNC* pfSysVarEdited,
                                 ACTION_SYSVAR_EDITED_FUNC* pfPreferenceEdited);

// The command bodies, called by the slots of Edit.SysVar and Edit.Preference with the arguments
// stored in the action. A failure (too few arguments, an unknown name, a value that does not
// convert or lies outside the variable's range) becomes the action's result text and -1, and the
// variable stays as it was. With the echo flag true or missing the arguments become the
// variable's name and value text for the console, otherwise they are reset.
void ACTION_EditSysVar();
void ACTION_EditPreference();

// Run "Edit.Preference" / "Edit.SysVar" with the variable's name and the text of exactly
// this value (its decimal number when the text is empty), and the flags. True when the
// command ran and set the variable; false when the handler refused it (its result text says
// why), when the command is not available, and, with nothing run, for an id outside 0..117.
bool ACTION_ExecEditPreference(I32 Id, I64 Value, bool AlsoShadow, bool Echo);
bool ACTION_ExecEditSysVar(I32 Id, I64 Value, bool Echo);
