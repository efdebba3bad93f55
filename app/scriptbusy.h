// SCRIPTBUSY_: the main window's side of a project-script function that runs long. While one
// runs, the interpreter calls SCRIPTBUSY_Poll now and then: the window paints and its timers
// run, user input is held off (no command can start under the running function), and Escape
// stops the running functions.
//
// GUI thread only.
#pragma once

// Installed as the project-script host's busy function.
void SCRIPTBUSY_Poll();
