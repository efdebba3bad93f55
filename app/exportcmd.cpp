// The sampling windows' export commands.
#include "app/exportcmd.h"

#include "app/CMainWindow.h"
#include "app/cmdframe.h"
#include "core/msg.h"
#include "core/yfile.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

enum : int {
  EXPORTCMD_ID_POWER_GRAPHS = ACTION_ID("Export.PowerGraphs"),
  EXPORTCMD_ID_DATA_GRAPHS = ACTION_ID("Export.DataGraphs"),
};

// The sampling windows are made for an export, as the export reads their tables.
void _MakeSamplingWindows() {
  if (CMainWindow* pMain = CMainWindow::GetIfCreated()) pMain->MakeTimelineWindows();
}

CTableWidget* _PowerTable() {
  _MakeSamplingWindows();
  CPowerSamplingWindow* pWindow = CPowerSamplingWindow::GetIfCreated();
  return pWindow != nullptr ? pWindow->GetTable() : nullptr;
}

CTableWidget* _DataTable() {
  _MakeSamplingWindows();
  CDataSamplingWindow* pWindow = CDataSamplingWindow::GetIfCreated();
  return pWindow != nullptr ? pWindow->GetTable() : nullptr;
}

// The one argument is the file, expanded and checked before anything is written; an empty path
// makes an in-memory file. A failed export ends silently: the reset marker leaves neither an
// echo nor an error line.
void _RunSamplingExport(I32 Id, CTableWidget* (*pfTable)()) {
  if (ACTION_GetArgs(Id).size() != 1) {
    ACTION_GetArg(Id); // sets "Wrong parameter count"
    return;
  }
  const QString Path = CFileFinder::ExpandPath(ACTION_GetArg(Id));
  if (!Path.isEmpty() && !YFile::IsValidFilePath(Path))
    return ACTION_SetResult(Id, CMDFRAME_Text(MSG_INVALID_FILENAME));
  CTableWidget* pTable = pfTable();
  if (pTable == nullptr || !pTable->ExportCSV(Path)) {
    ACTION_ResetArgs(Id);
    return;
  }
  ACTION_SetArgVariants(Id, Path);
}

} // namespace

void EXPORTCMD_RegisterBodies() {
  CMDBODY_Register(EXPORTCMD_ID_POWER_GRAPHS, [](I32 Id) { _RunSamplingExport(Id, &_PowerTable); });
  CMDBODY_Register(EXPORTCMD_ID_DATA_GRAPHS, [](I32 Id) { _RunSamplingExport(Id, &_DataTable); });
}
