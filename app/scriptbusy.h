// SCRIPTBUSY_: the main window's side of a project-script or plug-in function that runs long.
// While one runs, its interpreter calls SCRIPTBUSY_Poll now and then: the window paints and its
// timers run, user input is held off (no command can start under the running function), and Escape
// stops the running functions.
//
// GUI thread only.
#pragma once

// Installed as the busy function of the project-script host and of the plug-in scripts.
void SCRIPTBUSY_Poll();
