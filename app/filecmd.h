// FILECMD_: the bodies of the File commands that act on the project and on the source window's
// documents: new project, open the project file in the editor, show in the file browser,
// locate a source file, reload, save, save as, save a copy and save all. Each is a command
// frame around the source window's and the project's own operations. GUI thread only.
#pragma once

class CMainWindow;

// Registers the bodies; they reach the main window and the source window at each run.
void FILECMD_RegisterBodies();
