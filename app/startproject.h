// The project the application opens at start: the one the command line names, else the
// bundled demonstration project on the simulated target.
//
// GUI thread only.
#pragma once

#include <QString>

#include <functional>

class CMainWindow;

// The demonstration project beside the executable: <install folder>/Examples/demo/demo.ydebug.
QString APP_GetDemoProjectPath();
// The project file to open at start: the command line's project file, or, when the command
// line names no project, program file or device, the most recent project when
// PREF_START_WITH_MOST_RECENT_PROJ is set, else the demonstration project; empty when that
// file does not exist.
QString APP_GetStartProjectPath();
// What the application opens at start: nothing, a project file (the command line's or the
// demonstration), the command line's project file updated with its options, or a new project
// of the command line's options.
enum APP_START_KIND { APP_START_NONE, APP_START_OPEN, APP_START_UPDATE, APP_START_CREATE };
APP_START_KIND APP_GetStartKind();
// Queues the start project for opening, or makes it at once from the command line; the path
// queued, empty when none was.
QString APP_OpenStartProject(CMainWindow* pMain);
// Without a project, program file or device on the command line, what the user starts with:
// the demonstration project when no project was used before (a new project and the project
// wizard when it is not installed), the most recent project when the preference asks for it,
// else the welcome screen's choice.
enum APP_FIRST_CHOICE { APP_FIRST_COMMAND_LINE, APP_FIRST_DEMO, APP_FIRST_NEW, APP_FIRST_WELCOME };
APP_FIRST_CHOICE APP_GetFirstChoice(const CMainWindow* pMain);
// Shows the welcome screen with the recent projects and acts on its choice; closed without
// one, nothing opens.
void APP_RunWelcomeScreen(CMainWindow* pMain);
// Opens the start project once the main window has connected its windows (at once when it
// has): the command line's project, else the first choice above. pfDone (may be empty) runs
// when that open completed, or right away when no project open was queued; a start with
// pfDone is unattended and shows no choice (the most recent or the demonstration project).
void APP_OpenStartProjectWhenReady(CMainWindow* pMain, std::function<void()> pfDone);
