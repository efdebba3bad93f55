// CCodeProfileWindow: the filter commands. Every filter wish ends in Profile.Include/Exclude or
// Coverage.Include/Exclude with one pattern, echoed and kept in the filter command history; a
// command without a pattern opens the include or exclude dialog. Coverage.ExcludeNOPs
// excludes the no-operation instructions that pad a function before its end or a literal pool.
#include <QAction>

#include "core/coreif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "device/corequery.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/trace/CCodeProfileFilterDialog.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"

namespace {

const int _CMD_COVERAGE_EXCLUDE_NOPS = ACTION_ID("Coverage.ExcludeNOPs");

// The four filter commands: Include and Kind of AddFilters.
struct CP_FILTER_CMD {
  int Id;      // command id
  int Include; // 1 include, 0 exclude
  int Kind;    // CP_FILTER_LOAD or CP_FILTER_COVERAGE
};
const CP_FILTER_CMD _aFilterCmds[] = {
    {CP_ACTION_PROFILE_EXCLUDE, 0, CP_FILTER_LOAD},
    {CP_ACTION_PROFILE_INCLUDE, 1, CP_FILTER_LOAD},
    {CP_ACTION_COVERAGE_EXCLUDE, 0, CP_FILTER_COVERAGE},
    {CP_ACTION_COVERAGE_INCLUDE, 1, CP_FILTER_COVERAGE},
};

int _FilterCmdId(int Include, int Kind) {
  for (const CP_FILTER_CMD& c : _aFilterCmds) {
    if (c.Include == Include && c.Kind == Kind) return c.Id;
  }
  return -1;
}

// What one aligned position of a function holds for the trailing-NOP search.
enum NOP_SCAN : int {
  SCAN_NOP,     // a no-operation instruction
  SCAN_DATA,    // data
  SCAN_INST,    // another instruction
  SCAN_UNKNOWN, // nothing decodes
};

NOP_SCAN _ScanAt(U64 Pos) {
  const bool Data = Core::IsDataAddr(Pos);
  char acText[Core::CORE_INST_TEXT_SIZE];
  const bool Decodes =
      Core::PluginLoaded.load() && Core::DisassembleInst(Pos, acText, sizeof(acText)) > 0;
  if (!Data && Decodes) {
    INST_INFO Info = {};
    if (Core::GetInstInfo(Pos, &Info) >= 0 && (Info.Flags & CORE_INST_FILLER) != 0) return SCAN_NOP;
  }
  if (Data) return SCAN_DATA;
  return Decodes ? SCAN_INST : SCAN_UNKNOWN;
}

} // namespace

void CCodeProfileWindow::_RunFilterCommand(int Include, int Kind) {
  const int Id = _FilterCmdId(Include, Kind);
  const QString Pattern = ACTION_GetArg(Id);
  if (Pattern.isEmpty()) {
    _RunFilterDialogFor(Include ? CPFD_INCLUDE : CPFD_EXCLUDE);
    return;
  }
  FilterCmdHistory().append(ACTION_FormatCall(Id));
  _pModel->AddFilters(QStringList{Pattern}, Include, Kind);
  _pModel->UpdateStatistics();
  _ReSort();
  UpdateActions();
}

void CCodeProfileWindow::OnActionProfileExcludeTriggered() {
  _RunFilterCommand(0, CP_FILTER_LOAD);
}

void CCodeProfileWindow::OnActionProfileIncludeTriggered() {
  _RunFilterCommand(1, CP_FILTER_LOAD);
}

void CCodeProfileWindow::OnActionCoverageExcludeTriggered() {
  _RunFilterCommand(0, CP_FILTER_COVERAGE);
}

void CCodeProfileWindow::OnActionCoverageIncludeTriggered() {
  _RunFilterCommand(1, CP_FILTER_COVERAGE);
}

void CCodeProfileWindow::OnActionExcludeDialogTriggered() {
  _RunFilterDialogFor(CPFD_EXCLUDE);
}

void CCodeProfileWindow::OnActionIncludeDialogTriggered() {
  _RunFilterDialogFor(CPFD_INCLUDE);
}

// The dialog's pattern runs as the load command, then as the coverage command, each echoed.
void CCodeProfileWindow::_RunFilterDialogFor(int Mode) {
  const CP_FILTER_DIALOG_RESULT Result = _RunFilterDialog(Mode, _CurrentItem().GetFilterName());
  if (!Result.Accepted) return;
  const int Include = Mode == CPFD_INCLUDE ? 1 : 0;
  if (Result.Load) _ExecCommandWithArg(_FilterCmdId(Include, CP_FILTER_LOAD), Result.Filter);
  if (Result.Coverage)
    _ExecCommandWithArg(_FilterCmdId(Include, CP_FILTER_COVERAGE), Result.Filter);
}

CP_FILTER_DIALOG_RESULT CCodeProfileWindow::_RunFilterDialog(int Mode, const QString& Preset) {
  CCodeProfileFilterDialog Dialog(GetMainWindowWidget());
  Dialog.Mode = Mode;
  Dialog.SetupMode();
  Dialog.SetFilterText(Preset);
  Dialog.exec();
  return Dialog.GetResult();
}

void CCodeProfileWindow::_ToggleExcludedFrom(int Kind, bool Wanted) {
  const CCodeProfileItem& Item = _CurrentItem();
  const CODE_PROFILE_FILTER_SET& Set =
      Kind == CP_FILTER_LOAD ? _pModel->LoadFilters : _pModel->CoverageFilters;
  if (Set.Excluded.contains(Item.GetKey()) == Wanted) return;
  _ExecCommandWithArg(_FilterCmdId(Wanted ? 0 : 1, Kind), Item.GetFilterName());
}

void CCodeProfileWindow::OnActionExcludeFromLoadTriggered() {
  _ToggleExcludedFrom(CP_FILTER_LOAD, _apActions[CPA_EXCLUDE_FROM_LOAD]->isChecked());
}

void CCodeProfileWindow::OnActionExcludeFromCovTriggered() {
  _ToggleExcludedFrom(CP_FILTER_COVERAGE, _apActions[CPA_EXCLUDE_FROM_COV]->isChecked());
}

void CCodeProfileWindow::OnActionToggleFiltersTriggered() {
  _pModel->ToggleItemFilters(MapToModel(GetCurrentIndex(0)));
  _ReSort();
  UpdateActions();
}

void CCodeProfileWindow::OnActionRemoveAllFiltersTriggered() {
  _pModel->RemoveAllFilters();
  FilterCmdHistory().clear();
  _ReSort();
  UpdateActions();
}

void CCodeProfileWindow::OnActionShowFiltersTriggered() {
  CCodeProfileFilterDialog Dialog(this);
  Dialog.Mode = CPFD_SHOW_FILTERS;
  Dialog.SetupMode();
  Dialog.ShowHistory();
  Dialog.ShowCoverageFilters(_pModel->GetFilteredItems(CP_FILTER_COVERAGE));
  Dialog.ShowLoadFilters(_pModel->GetFilteredItems(CP_FILTER_LOAD));
  Dialog.exec();
}

void CCodeProfileWindow::OnActionCoverageExcludeNOPsTriggered() {
  const QList<U64> Addrs = FindTrailingNOPs();
  QStringList Texts;
  for (U64 Addr : Addrs) {
    const QString Text = StrConv::HexToStr(Addr, 0, true, false, false);
    ACTION_SetArgVariants(CP_ACTION_COVERAGE_EXCLUDE, Text);
    FilterCmdHistory().append(ACTION_FormatCall(CP_ACTION_COVERAGE_EXCLUDE));
    Texts.append(Text);
  }
  if (!Texts.isEmpty()) {
    CTreeView* pView = GetTreeView();
    const bool Sorting = pView != nullptr && pView->isSortingEnabled();
    if (Sorting) pView->setSortingEnabled(false);
    _pModel->AddFilters(Texts, 0, CP_FILTER_COVERAGE);
    _pModel->UpdateStatistics();
    if (Sorting) pView->setSortingEnabled(true);
    _ReSort();
    UpdateActions();
  }
  if (Addrs.isEmpty()) return;
  QString Call = ACTION_FormatCall(_CMD_COVERAGE_EXCLUDE_NOPS);
  Call.remove(QLatin1Char(';'));
  LOG_Info(Call + QStringLiteral(": filtered ") + QString::number(Addrs.size()) +
           QStringLiteral(" NOP instructions from the code coverage statistic"));
}

// Every aligned position of every function's range is examined (also those inside longer
// instructions); a run of NOPs counts when data or the end of the range follows it.
QList<U64> CCodeProfileWindow::FindTrailingNOPs() {
  QList<U64> Result;
  const U64 Align = qMax<U32>(1, Core::InstAlignment.load());
  for (const CAddrRange& Range : ELF_GetAllFuncAddrRanges()) {
    if (Range.Start == ~0ull) continue;
    const U64 End = Range.Start + Range.Size < Range.Start ? ~0ull : Range.Start + Range.Size;
    QList<U64> Run;
    for (U64 Pos = Range.Start / Align * Align; Pos < End; Pos += Align) {
      switch (_ScanAt(Pos)) {
      case SCAN_NOP:
        Run.append(Pos);
        break;
      case SCAN_DATA:
        Result += Run;
        Run.clear();
        break;
      case SCAN_INST:
        Run.clear();
        break;
      case SCAN_UNKNOWN:
        break;
      }
      if (Pos + Align < Pos) break; // the last aligned address of the space
    }
    Result += Run;
  }
  return Result;
}
