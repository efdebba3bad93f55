// TERMCMD_: the bodies of the terminal's and the semihosting service's commands behind the
// main window's dispatch point: Tools.SemihostingSettings, Project.ConfigSemihosting and
// Project.SetTerminalLogFile. Registered when the main window creates the terminal.
//
// GUI thread only.
#pragma once

void TERMCMD_RegisterBodies();
