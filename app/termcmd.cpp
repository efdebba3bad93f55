// The terminal's and the semihosting service's command bodies.
#include "app/termcmd.h"

#include "app/cmdframe.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/terminal/CSemiHost.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

enum : int {
  TERMCMD_ID_SEMIHOST_SETTINGS = ACTION_ID("Tools.SemihostingSettings"),
  TERMCMD_ID_SET_SEMIHOSTING = ACTION_ID("Project.SetSemihosting"),
  TERMCMD_ID_SET_QBX = ACTION_ID("Project.SetQBX"),
  TERMCMD_ID_CONFIG_SEMIHOSTING = ACTION_ID("Project.ConfigSemihosting"),
  TERMCMD_ID_SET_LOG_FILE = ACTION_ID("Project.SetTerminalLogFile"),
};

// The slot has checked the argument count.
void _RunSemihostSettings(I32) {
  CSemiHost::GetInstance()->ShowSettingsDialog();
}

// The text parsed into the settings; the breakpoints window shows the halt breakpoint it names.
void _RunConfigSemihosting(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  CTerminalWindow::GetInstance()->ConfigSemihosting(ACTION_GetArgs(Id).value(0));
  if (CBreakpointWindow* pWindow = CBreakpointWindow::GetIfCreated()) pWindow->Update();
}

// On sets semihosting up for the target, off ends it; another text changes nothing.
void _RunSetSemihosting(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = ACTION_GetArgs(Id).value(0).trimmed();
  bool Ok = false;
  const bool On = StrConv::StrToBool(Text, &Ok);
  if (!Ok) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Text);
  if (On) {
    CSemiHost::GetInstance()->Setup();
  } else {
    CSemiHost::GetInstance()->Teardown();
  }
}

// The QBX switch; the value is kept in the project file.
void _RunSetQBX(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Text = ACTION_GetArgs(Id).value(0).trimmed();
  bool Ok = false;
  const bool On = StrConv::StrToBool(Text, &Ok);
  if (!Ok) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM, Text);
  CTerminalWindow::GetInstance()->SetCaptureQBX(On);
  CProject* pProject = CProject::GetInstance();
  if (pProject != nullptr && !pProject->GetFilePath().isEmpty()) {
    pProject->SaveSysVar(VAR_QBX_ENABLED, SYSVAR_GetInt(VAR_QBX_ENABLED));
  }
}

// An empty path stops logging.
void _RunSetLogFile(I32 Id) {
  if (!ACTION_CheckArgCount(Id, -1)) return;
  const QString Path = CFileFinder::ExpandPath(ACTION_GetArgs(Id).value(0));
  if (!Path.isEmpty() && !YFile::IsValidFilePath(Path)) {
    return ACTION_SetResult(Id, CMDFRAME_Text(MSG_INVALID_FILENAME) + QStringLiteral(": ") + Path);
  }
  CTerminalWindow::GetInstance()->SetLogFile(Path);
}

} // namespace

void TERMCMD_RegisterBodies() {
  CMDBODY_Register(TERMCMD_ID_SEMIHOST_SETTINGS, &_RunSemihostSettings);
  CMDBODY_Register(TERMCMD_ID_SET_SEMIHOSTING, &_RunSetSemihosting);
  CMDBODY_Register(TERMCMD_ID_SET_QBX, &_RunSetQBX);
  CMDBODY_Register(TERMCMD_ID_CONFIG_SEMIHOSTING, &_RunConfigSemihosting);
  CMDBODY_Register(TERMCMD_ID_SET_LOG_FILE, &_RunSetLogFile);
}
