// APP_: what and where the application is: title, version and the folders it works with.
//
// The folder getters answer texts with forward slashes; subfolder getters end in "/", the
// installation, start and project folders do not. The text getters may be called from any
// thread; APP_GetProjectDir and APP_GetDefaultDir belong to the GUI thread.
#pragma once

#include <QString>

#include "core/types.h"

// Flags of APP_GetTitle.
enum APP_TITLE_FLAGS : U32 {
  APP_TITLE_MAKER = 0x1,   // "Korvan " in front
  APP_TITLE_VERSION = 0x2, // a blank and the version text behind
  APP_TITLE_SLOGAN = 0x4,  // the slogan behind the product name
};

// "Tavio" with the parts that Flags (APP_TITLE_FLAGS) ask for.
QString APP_GetTitle(U32 Flags);
// "V3.30b": major, two-digit minor, revision letter.
QString APP_GetVersionText();
// "" for n <= 0, "a".."z" for 1..26, "z" and two digits of n - 26 from 27 on.
QString APP_GetRevisionLetter(int n);

// Dates of the executable file (its birth time, else its last change): "yyyy-MM-dd", the year,
// "hh:mm:ss".
QString APP_GetBuildDate();
QString APP_GetBuildYear();
QString APP_GetBuildTime();

// The canonical folder of the executable, computed once.
QString APP_GetExeDir();
// The per-user data folder, ending in "Korvan/Tavio" whether or not the application's names
// are set yet (the crash reporter asks before the application object exists).
QString APP_GetDataDir();

// The installation folder: the program entry sets it to the executable's folder, tests to
// their own; empty until set. Subfolders are built from it.
void APP_SetInstallDir(const QString& sDir);
QString APP_GetInstallDir();
QString APP_GetConfigDir();
QString APP_GetLibDir();
QString APP_GetDocDir();
QString APP_GetPluginsDir();
QString APP_GetPeripheralsDir();
QString APP_GetCPUDir();

// The working folder at start-up, recorded by the program entry before any window exists.
void APP_SetStartDir(const QString& sDir);
QString APP_GetStartDir();
QString APP_GetCurrentDir();

// The folder of the loaded project file, answered by the project layer once it installs
// its provider; empty without one or without a loaded project.
typedef QString APP_PROJECT_DIR_FUNC();
void APP_SetProjectDirFunc(APP_PROJECT_DIR_FUNC* pfProjectDir);
QString APP_GetProjectDir();
// The project's program file, answered by the same layer through its own provider; empty
// without one or without a program file.
typedef QString APP_PROGRAM_FILE_FUNC();
void APP_SetProgramFileFunc(APP_PROGRAM_FILE_FUNC* pfProgramFile);
QString APP_GetProgramFilePath();

// A folder for a file dialog that opens or saves Path (see the rules in the source).
QString APP_GetDefaultDir(const QString& Path);
// The folder for saved output files: the project folder, else the home folder.
QString GetDefaultOutputDir();

// The next environment-variable reference ("$(NAME)" or "%NAME%") of Text at or after Pos,
// with its markers; Pos moves behind it. Empty, Pos unchanged, when there is none.
QString APP_FindEnvVarRef(const QString& Text, int& Pos);
// The value of the variable a reference names; empty when it is not set.
QString APP_GetEnvVarValue(const QString& Ref);

// Shows a folder in the desktop's file manager: a folder itself, a file's own folder. Nothing
// is started from the search path: the GUI installs an opener (the desktop services), so that
// the core links no GUI library; without one nothing happens. GUI thread.
void APP_ShowInExplorer(const QString& Path);
typedef void APP_OPEN_FOLDER_FUNC(const QString& Folder);
void APP_SetOpenFolderFunc(APP_OPEN_FOLDER_FUNC* pfOpenFolder);
