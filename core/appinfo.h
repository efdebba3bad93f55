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

// A folder for a file dialog that opens or saves Path (see the rules in the source).
QString APP_GetDefaultDir(const QString& Path);
// The folder for saved output files: the project folder, else the home folder.
QString GetDefaultOutputDir();
