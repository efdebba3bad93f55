// SIMCMD_: the text commands of YELKINARM_ExecCommand. Words are case-insensitive, values
// trimmed; a command is "word", "word=value" or "word value".
#pragma once

#include <string>

#include "platform/probe/sim_session.h"

// Runs one command (API lock held): 0, or a negative code with the error line in *psErr.
int SIMCMD_Exec(SIMSES& Ses, const std::string& sLine, std::string* psErr);
