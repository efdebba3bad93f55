// The main window's side of the register windows: the Project.AddSvdFile command, the default
// CPU register description file of a project and the files' move to another core.

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include "app/CMainWindow.h"
#include "app/cmdframe.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/coremod.h"
#include "device/regmap.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/source/CFileFinder.h"
#include "project/CProject.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/projscript.h"

namespace {

const int ID_PROJECT_ADD_SVD_FILE = ACTION_ID("Project.AddSvdFile");

// A virtual file of the program or an existing regular file.
bool _IsPresentFile(const QString& Path) {
  return YFile::FindVirtualFile(Path) != nullptr || QFileInfo(Path).isFile();
}

} // namespace

// Project.AddSvdFile (path): an existing or virtual description file, resolved by the file
// finder, joins the project's list and every register window reloads.
void CMainWindow::_RunAddSvdFile(int Id) {
  ACTION_SetResult(Id, QString());
  if (!ACTION_CheckArgCount(Id, -1)) return;
  QString Path;
  if (!CMDFRAME_GetFileArg(Id, &Path)) return;
  if (!YFile::IsSvdFile(Path)) return CMDFRAME_SetError(Id, MSG_INVALID_PARAM);
  CProject::GetInstance()->AddSvdFile(Path);
}

namespace {

// The first register window while it has a CPU register file, asked on the GUI thread only
// (the windows' models live there); null otherwise.
const CRegisterWindow* _CpuRegisterWindow() {
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return nullptr;
  const CRegisterWindow* pFirst = CRegisterWindow::GetInstance(0);
  return pFirst != nullptr && pFirst->HasCpuRegisters() ? pFirst : nullptr;
}

QStringList _ForwardRegisterNames(U32 CoreReg) {
  const CRegisterWindow* pWindow = _CpuRegisterWindow();
  return pWindow != nullptr ? pWindow->GetRegisterNames((int)CoreReg) : QStringList();
}

ELF_SYM_LOC _ForwardRegisterDataLocation(const QString& Name) {
  const CRegisterWindow* pWindow = _CpuRegisterWindow();
  return pWindow != nullptr ? pWindow->GetRegisterDataLocation(Name) : ELF_SYM_LOC{};
}

// The core the loaded core plug-in serves; the device's core while none is loaded. The
// plug-in follows a new device at once, the device's record only once its thread applied it.
int _CurrentCoreId() {
  if (Core::IsInitialized()) return Core::GetInitBlock().CoreId;
  const CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice != nullptr ? pDevice->GetCoreId() : 0;
}

} // namespace

void CMainWindow::_LoadDefaultCpuRegFile() {
  const CRegisterWindow* pFirst = CRegisterWindow::GetInstance(0);
  if (pFirst == nullptr || pFirst->HasCpuRegisters()) return;
  const QString Path = CRegisterWindow::GetCpuRegisterFile((U32)_CurrentCoreId());
  if (Path.isEmpty()) return;
  char acMsg[MSG_TEXT_SIZE];
  LOG_Warning(
      MSG_Format(MSG_REG_SET_FILE_DEFAULT, acMsg, sizeof(acMsg), Path.toUtf8().constData()));
  ACTION_SetArgs(ID_PROJECT_ADD_SVD_FILE, {Path});
  ACTION_Trigger(ID_PROJECT_ADD_SVD_FILE);
}

void CMainWindow::_ReplaceCpuRegisterFiles(int OldCoreId, int NewCoreId) {
  if (PROJSCRIPT_GetCurrentFuncId() == HOOK_ON_PROJECT_LOAD) return;
  QStringList Files;
  if (!CRegisterWindow::ReplaceCpuRegisterFile(OldCoreId, NewCoreId, Files)) return;
  CProject* pProject = CProject::GetInstance();
  pProject->ClearSvdFiles();
  for (const QString& Path : Files) {
    if (!Path.isEmpty()) pProject->AddSvdFile(Path); // re-initialises every register window
  }
}

// The register windows reach the list of register windows and the project's description files
// through the main window; the project re-initialises or clears them when its SVD list changes.
// Each function looks the main window up at its call: the functions outlive it.
void CMainWindow::_InstallRegisterHost() {
  REGWIN_HOST_FUNCS Funcs = {};
  Funcs.pfGetWindows = []() -> QList<CRegisterWindow*> {
    QList<CRegisterWindow*> Windows;
    const CMainWindow* pMain = CMainWindow::GetIfCreated();
    if (pMain == nullptr) return Windows;
    for (CWindow* pWindow : pMain->m_RegisterWindows) {
      if (CRegisterWindow* pReg = qobject_cast<CRegisterWindow*>(pWindow)) Windows.append(pReg);
    }
    return Windows;
  };
  Funcs.pfGetRegisterFiles = []() -> QStringList {
    QStringList Files;
    for (const QString& Path : CProject::GetInstance()->GetSvdFiles()) {
      const QString Found = CFileFinder::GetInstance()->FindFile(Path, false);
      if (_IsPresentFile(Found)) Files.append(Found);
    }
    return Files;
  };
  Funcs.pfAddSvdFile = [](const QString& Path) { CProject::GetInstance()->AddSvdFile(Path); };
  CRegisterWindow::SetHostFuncs(Funcs);
  REGMAP_SetForward({&_ForwardRegisterNames, &_ForwardRegisterDataLocation});
  CMDBODY_Register(ID_PROJECT_ADD_SVD_FILE, &CMainWindow::_RunAddSvdFile);
  // Every register window, in order.
  auto ForEach = [](void (CWindow::*pfOp)()) {
    for (int i = 0; CRegisterWindow* pWindow = CRegisterWindow::GetInstance(i); i++)
      (pWindow->*pfOp)();
  };
  CProject::GetInstance()->SetRegisterWindowFuncs([ForEach] { ForEach(&CWindow::Init); },
                                                  [ForEach] { ForEach(&CWindow::Clear); });
}
