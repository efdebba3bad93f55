// FINDCMD_: the main window's side of text searches in files: the body of Find.TextInFiles,
// which fills and shows the find dialog, and the dialog's list of the program's source files,
// renewed whenever a program file is opened. GUI thread only.
#pragma once

#include <QStringList>

class CMainWindow;

// Registers the command body and follows the main window's program file.
void FINDCMD_Install(CMainWindow* pMain);
// The program's source files as the file finder resolves them, each once.
QStringList FINDCMD_GetProgramSrcFiles();
