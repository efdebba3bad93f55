// The call graph window.
#include "gui/windows/callgraph/CCallGraphWindow.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>

#include "core/coreif.h"
#include "core/log.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/corequery.h"
#include "elf/elfp.h"
#include "elf/elfp_callgraph.h"
#include "gui/framework/actionrow.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callgraph/CCallGraphDataModel.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "symbols/symdb.h"

namespace {

// Hosts the call graph tree: Init has the ELF parser build the graph, with callbacks that ask the
// core support, and then fills the model from it. A rebuild replaces the items, so expansion is
// kept as paths of graph rows, collected by BackupState, held in _SavedPaths and replayed by
// RestoreState through ExpandPath. A change that arrives while the window is hidden is marked with
// PassOverRebuild and made up for in CatchUpHidden. The saved paths and the last grouping are
// file-wide, so windows of this class share them.
const char* const _sName = "Call Graph";
// The invisible root is level 0, so the deepest level handled is 32 and the longest path collected
// has 32 rows, as many as CCallGraphDataModel::MAX_PATH.
const int _MAX_EXPAND_LEVEL = 33; // levels CollectExpandedPaths goes down

// The saved expansion paths, kept across rebuilds; the last applied root-function grouping.
QList<QList<int>> _SavedPaths;
// Starts as true to agree with the check mark the constructor sets. SetPreference compares with
// it, so that a repeated value does not cause a rebuild.
bool _LastGroupByRoots = true;

// The form's actions.
struct CALLGRAPH_ACTION {
  // A pointer to member, so that one constant table serves any window object; it is applied with
  // this->*.
  QAction* CCallGraphWindow::*pField; // where the window keeps it
  FORM_ACTION_ROW Row;                // how it is made
  void (CCallGraphWindow::*pfSlot)(); // its slot
};
// clang-format off
const CALLGRAPH_ACTION _aActions[] = {
  {&CCallGraphWindow::pActionShowCallSite,
   {"actionCallGraphShowCallSite", "Show &Call Site", nullptr, nullptr, nullptr, "Ctrl+L",
    "document-attribute-c.png", false, false, false},
   &CCallGraphWindow::OnActionShowCallSiteTriggered},
  {&CCallGraphWindow::pActionShowImpl,
   {"actionCallGraphShowImpl", "Show &Implementation", "Show Implementation", nullptr, nullptr,
    "Ctrl+I", "document-attribute-c.png", false, false, false},
   &CCallGraphWindow::OnActionShowImplementationTriggered},
  {&CCallGraphWindow::pActionGroupCallees,
   {"actionCallGraphGroupCallees", "&Group Callees", "Group Callees", nullptr, nullptr, "Ctrl+G",
    nullptr, true, false, false}, &CCallGraphWindow::OnActionGroupCalleesTriggered},
  {&CCallGraphWindow::pActionShowMaxPath,
   {"actionCallGraphShowMaxPath", "&Show path with max stack usage",
    "Show path with max stack usage", nullptr, nullptr, "Ctrl+P", nullptr, false, false, false},
   &CCallGraphWindow::OnActionShowStackUsagePathTriggered},
  {&CCallGraphWindow::pActionGroupByRoots,
   {"actionCallGraphGroupByRootFuncs", "Group By &Root Functions",
    "Show only root function on top level", nullptr, nullptr, "Ctrl+R", nullptr, true, false,
    false}, &CCallGraphWindow::OnActionViewModeTriggered},
};
// clang-format on

// The main window's table actions the window uses, by object name.
const char* const _sShowSource = "actionShowSource";
const char* const _sShowDisassembly = "actionShowDisassembly";
const char* const _sBPSet = "actionBPSet";
const char* const _sBPClear = "actionBPClear";

int _ActionId(const char* sName) {
  return ACTION_FindByObjectName(QLatin1String(sName));
}

// Null when no action has the name; callers test for it and leave the entry out.
QAction* _TableAction(const char* sName) {
  const int Id = _ActionId(sName);
  return Id >= 0 ? ACTION_GetQAction(Id) : nullptr;
}

// An action name that is not registered is passed over without a message.
void _Run(const char* sAction, const QString& Arg) {
  const int Id = _ActionId(sAction);
  if (Id >= 0) ACTION_Execute(Id, Arg);
}

QIcon _LocIcon(bool Valid) {
  return QIcon(Valid ? QStringLiteral(":/Resources/Icons/document-attribute-c.png")
                     : QStringLiteral(":/Resources/Icons/document-block.png"));
}

// The analysis callbacks: the core support's instruction information.
INST_INFO _Info(U64 Addr) {
  INST_INFO i = {};
  // All ones stands for no address and is not looked up. When the query fails the structure is
  // zeroed again, so the callers see no flags set.
  if (Addr != ~0ull && Core::GetInstInfo(Addr, &i) != 0) i = INST_INFO{};
  return i;
}

I32 _CG_GetCallTarget(U64 Addr, U64* pTarget) {
  const INST_INFO i = _Info(Addr);
  // Both bits must be set: a transfer whose target is not known gives -1, and *pTarget then keeps
  // its old value.
  const I32 Need = CORE_INST_TRANSFER | CORE_INST_TARGET_KNOWN;
  if (Addr == ~0ull || (i.Flags & Need) != Need) return -1;
  *pTarget = i.AccessAddr;
  return 0;
}

bool _CG_IsIndirectCall(U64 Addr) {
  return Addr != ~0ull && (_Info(Addr).Flags & CORE_INST_CALL) != 0;
}

I32 _CG_GetStackUsage(U32 SymIndex) {
  const U32 Bytes = Core::GetFuncMaxStackUsage(SymIndex);
  // Zero bytes becomes -1, the mark for not known. Larger values are capped because the result is
  // signed: 0x80000000 would turn negative and read as not known, so it is returned as 0x7FFFFFFF.
  return Bytes > 0 ? (I32)std::min<U32>(Bytes, 0x7FFFFFFF) : -1;
}

void _CG_OnWarning(const char* sText, U32) {
  LOG_Warning(QString::fromUtf8(sText));
}

const CALLGRAPH_OPS _Ops = {&Core::IsCodeAddr, &_CG_GetCallTarget, &_CG_IsIndirectCall,
                            &_CG_GetStackUsage, nullptr};

} // namespace

CCallGraphWindow::CCallGraphWindow(QWidget* pParent, int Flags)
    : CModelViewWindow(pParent, QString::fromLatin1(_sName), Flags) {
  CTreeView* pView = new CTreeView(this);
  pView->setSortingEnabled(true);
  SetTreeView(pView, true);
  _pModel = new CCallGraphDataModel(pView);
  // Makes the window the QObject parent of the model, so the model is deleted with it and the
  // defaulted destructor has nothing to do.
  _pModel->setParent(this);
  SetDataModel(_pModel, nullptr);
  setObjectName(QStringLiteral("CallGraphWindow"));
  setWindowTitle(QStringLiteral("Call Graph Window"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/document-node.png")));
  // pActionGroupByRoots is the last entry of the table. UpdateActions takes that pointer being set
  // as the sign that the other four actions exist, so it has to stay last.
  for (const CALLGRAPH_ACTION& Action : _aActions) {
    this->*Action.pField = ACTIONROW_Make(this, Action.Row);
    ConnectAction(this->*Action.pField, this, Action.pfSlot);
  }
  // These marks agree with the starting values of the model's GroupCallees and of
  // _LastGroupByRoots.
  pActionGroupCallees->setChecked(true);
  pActionGroupByRoots->setChecked(true);
  ACTION_LinkWidgetActions(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  SetColumnVisible(CCallGraphDataModel::COL_CALL_SITE_PC, false, false);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  // One function can stand in the tree many times, once under each caller, so rows cannot be told
  // apart by their function.
  SetFlag(WF_DUPLICATE_KEYS, true);
  _pModel->Clear();
  emit ContentChanged();
}

CCallGraphWindow::~CCallGraphWindow() = default;

// ---- Building -----------------------------------------------------------------------------------

void CCallGraphWindow::Init() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  {
    // The parser's tables are shared with other readers: the build holds the database lock.
    QMutexLocker Lock(&ELF_Mutex());
    // Set before the build, so that warnings raised during it reach the log.
    ELFP_CallGraph.pfMsg = &_CG_OnWarning;
    // The old graph can go while the old items are still shown, because each item holds its own
    // copy of its graph row.
    _ELFP_FreeCallGraph();
    ELFP_BuildCallGraph(ELFP_GetProgramFile(), &_Ops);
  }
  // Runs after the block above has released the lock, and must follow the build: the items are
  // made from the new rows.
  _pModel->Fill();
  emit ContentChanged();
  QApplication::restoreOverrideCursor();
}

void CCallGraphWindow::Clear() {
  _pModel->Clear();
  emit ContentChanged();
}

bool CCallGraphWindow::IsEmpty() {
  // The pointer is null until the constructor has made the model, so a call during construction
  // finds an empty window.
  return _pModel == nullptr || _pModel->TopLevel().isEmpty();
}

QString CCallGraphWindow::GetEmptyWindowText(DEBUG_STATES) {
  return QStringLiteral("no symbols");
}

void CCallGraphWindow::_Rebuild(bool KeepState) {
  // Has to come before Init, which replaces the items the paths are read from. Without KeepState
  // the tree comes up collapsed, as after a change of root grouping, where paths may start at
  // functions that are no longer on the top level.
  if (KeepState) BackupState();
  Init();
  if (KeepState) RestoreState(VSE_RESTORE_ALL);
}

// A hidden graph is built again when it is shown or read whole.
void CCallGraphWindow::OnInstCacheUpdated() {
  if (GetProgramFilePath().isEmpty()) return;
  if (IsVisible())
    _Rebuild(true);
  else
    PassOverRebuild();
}

void CCallGraphWindow::CatchUpHidden() {
  if (TakePassedOverRebuild() && !GetProgramFilePath().isEmpty()) _Rebuild(true);
}

void CCallGraphWindow::SetPreference(int SysVarID, I64 Value) {
  // The value is reduced to zero or non-zero before the comparison, so going from 1 to 2 rebuilds
  // nothing.
  if (SysVarID == PREF_CG_GROUP_BY_ROOT_FUNCS && (Value != 0) != _LastGroupByRoots) {
    _LastGroupByRoots = Value != 0;
    if (IsVisible())
      _Rebuild(false);
    else
      PassOverRebuild();
  }
  if (SysVarID == PREF_PREFIX_FUNC_CLASS_NAMES && GetTreeView() != nullptr &&
      GetTreeView()->isSortingEnabled() && !IsEmpty()) {
    QHeaderView* pHeader = GetTreeView()->header();
    pHeader->setSortIndicator(pHeader->sortIndicatorSection(), pHeader->sortIndicatorOrder());
  }
  // The base class is told of every preference, including those handled above.
  CModelViewWindow::SetPreference(SysVarID, Value);
}

// ---- Paths and view state -----------------------------------------------------------------------

CCallGraphItem* CCallGraphWindow::GetCurrentItem() {
  return _pModel->ItemOf(MapToModel(GetCurrentIndex()));
}

void CCallGraphWindow::ShowFunction(QString FuncName) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ExpandPath(_pModel->FindPathToFunction(FuncName), true);
  QApplication::restoreOverrideCursor();
}

void CCallGraphWindow::ExpandPath(const QList<int>& Rows, bool Select) {
  CTreeView* pView = GetTreeView();
  if (pView == nullptr) return;
  // Children are made only one level ahead of what is shown, so the deeper items of the path must
  // exist before their indexes are looked up.
  _pModel->PopulatePath(Rows);
  QModelIndex Parent;
  for (int k = 0; k < Rows.size(); ++k) {
    QModelIndex Found;
    for (int i = 0; i < _pModel->rowCount(Parent) && !Found.isValid(); ++i) {
      const QModelIndex c = _pModel->index(i, 0, Parent);
      // The first match ends the search. With callees not grouped, several children can have the
      // same graph row, and the topmost is taken.
      if (_pModel->ItemOf(c)->GraphRow() == Rows[k]) Found = c;
    }
    // A row that is not found leaves Parent as it was, so the next one is sought on the same
    // level: for the path 5, 9, 12 with 9 missing, 12 is looked for among the children of 5. If
    // the last row is missing, nothing is selected.
    if (!Found.isValid()) continue;
    const QModelIndex ViewIndex = MapToView(Found);
    bool Ok = true;
    // Ok goes by reference, so a listener can refuse the expansion. The item then stays closed,
    // but the walk still goes on below it.
    emit pView->AboutToExpand(ViewIndex, Ok);
    if (Ok) {
      _pModel->setData(Found, 1, ROLE_EXPANDED);
      pView->expand(ViewIndex);
    }
    if (k == Rows.size() - 1 && Select) {
      SetCurrentIndex(ViewIndex);
      pView->scrollTo(ViewIndex, QAbstractItemView::PositionAtCenter);
    }
    Parent = Found;
  }
}

void CCallGraphWindow::CollectExpandedPaths(const QModelIndex& Index, int Level,
                                            QList<QList<int>>* pPaths) {
  CTreeView* pView = GetTreeView();
  if (Level >= _MAX_EXPAND_LEVEL || pView == nullptr) return;
  const QModelIndex ViewIndex = MapToView(Index);
  // The invalid index is the root, which has no expansion state of its own and is let through.
  if (Index.isValid() && !pView->isExpanded(ViewIndex)) return;
  for (int i = 0; i < _pModel->rowCount(Index); ++i) {
    const QModelIndex c = _pModel->index(i, 0, Index);
    // Recursing before the item's own path is added puts the deepest paths first: A with an
    // expanded child B gives A, B and then A.
    if (pView->isExpanded(MapToView(c))) CollectExpandedPaths(c, Level + 1, pPaths);
  }
  QList<int> Path;
  // Follows the parents up to the top level and prepends, so the path reads from the top down. For
  // the root there is no item, the path stays empty and is not added.
  for (const CCallGraphItem* p = _pModel->ItemOf(Index); p != nullptr; p = p->pParent)
    Path.prepend(p->GraphRow());
  if (!Path.isEmpty()) pPaths->append(Path);
}

void CCallGraphWindow::BackupState() {
  // An empty tree leaves the earlier paths alone, so they can still be applied once the window is
  // filled again.
  if (IsEmpty()) return;
  QList<QList<int>> Paths;
  CollectExpandedPaths(QModelIndex(), 0, &Paths);
  _SavedPaths = Paths;
  CModelViewWindow::BackupState();
}

void CCallGraphWindow::RestoreState(VIEW_STATE_ELEM_FLAGS) {
  // The flags passed in are not looked at: the paths are replayed each time, and the base class is
  // asked for the expansion only. The paths stay stored and can be replayed again.
  for (const QList<int>& Rows : _SavedPaths)
    ExpandPath(Rows, false);
  CModelViewWindow::RestoreState(VSE_EXPANSION);
}

// ---- Expansion and clicks -----------------------------------------------------------------------

void CCallGraphWindow::OnItemExpanded(const QModelIndex& Index) {
  const QModelIndex ModelIndex = MapToModel(Index);
  CCallGraphItem* p = _pModel->ItemOf(ModelIndex);
  if (p != nullptr && !p->Children.isEmpty()) {
    const CCallGraphItem* pTop = p;
    while (pTop->pParent != nullptr)
      pTop = pTop->pParent;
    // Depth and stack figures depend on the function the walk started from. It has to run from
    // this item's top-level function before new items are made, since they copy the figures at
    // that moment.
    CCallGraphDataModel::WalkFrom(pTop->GraphRow());
    // The children are now visible, so theirs are made too; this keeps the tree one level ahead
    // and lets the view show which rows can be expanded.
    _pModel->AddGrandChildren(p);
  }
  CModelViewWindow::OnItemExpanded(Index);
}

void CCallGraphWindow::OnItemClicked(const QModelIndex& Index) {
  const CCallGraphItem* p = _pModel->ItemOf(Index);
  if (p == nullptr) return;
  const U64 a = p->Row.FuncStart;
  // Both 0 and all ones count as having no address, and listeners are told all ones in either
  // case.
  if (a == 0 || a == ~0ull) {
    emit InstSelected(~0ull);
  } else {
    const CSrcLoc Loc = ELF_GetSrcLoc(a);
    if (Loc.IsValid())
      emit SrcLocSelected(Loc, 0);
    else
      emit InstSelected(a);
  }
  UpdateActions();
}

void CCallGraphWindow::OnItemActivated(const QModelIndex& Index) {
  _ShowImplementation(_pModel->ItemOf(Index));
}

void CCallGraphWindow::OnMousePress(QMouseEvent* pEvent) {
  CModelViewWindow::OnMousePress(pEvent);
  UpdateActions();
}

// ---- Actions ------------------------------------------------------------------------------------

void CCallGraphWindow::OnActionShowCallSiteTriggered() {
  const CCallGraphItem* p = GetCurrentItem();
  if (p == nullptr) return;
  // A grouped item can stand for several calls; the first one is shown, by source location if that
  // is valid and otherwise by address.
  if (!p->CallSiteLocs.isEmpty() && p->CallSiteLocs.first().IsValid()) {
    _Run(_sShowSource, p->CallSiteLocs.first().ToNumString());
  } else if (!p->CallSites.isEmpty()) {
    _Run(_sShowDisassembly, StrConv::HexToStr(p->CallSites.first(), 0, true, false, false));
  }
}

void CCallGraphWindow::OnActionShowImplementationTriggered() {
  _ShowImplementation(GetCurrentItem());
}

void CCallGraphWindow::_ShowImplementation(const CCallGraphItem* p) {
  if (p == nullptr) return;
  if (p->Loc.IsValid())
    _Run(_sShowSource, p->Loc.ToNumString());
  else
    _Run(_sShowDisassembly, ELF_GetSymQualifiedName(p->Func, false));
}

void CCallGraphWindow::OnActionShowStackUsagePathTriggered() {
  // The path starts with the item's ancestors, so ExpandPath can follow it from the top level.
  ExpandPath(_pModel->GetMaxStackPath(GetCurrentItem()), true);
}

void CCallGraphWindow::OnActionGroupCalleesTriggered() {
  // Existing items keep the grouping they were made with, so the tree is built again. Graph rows
  // do not depend on this option, which lets the expansion be kept.
  _pModel->GroupCallees = pActionGroupCallees->isChecked();
  if (IsVisible())
    _Rebuild(true);
  else
    PassOverRebuild();
}

void CCallGraphWindow::OnActionViewModeTriggered() {
  // Only changes the preference; the rebuild is done in SetPreference.
  ACTION_ExecEditPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, pActionGroupByRoots->isChecked() ? 1 : 0,
                            false, true);
}

void CCallGraphWindow::UpdateActions() {
  if (pActionGroupByRoots == nullptr) return; // still being built
  const CCallGraphItem* p = GetCurrentItem();
  const bool HasSites = p != nullptr && !p->CallSites.isEmpty();
  pActionShowCallSite->setEnabled(HasSites);
  // Stays enabled without a current item, for which _ShowImplementation does nothing.
  pActionShowImpl->setEnabled(true);
  pActionShowCallSite->setVisible(true);
  pActionShowImpl->setVisible(true);
  pActionShowImpl->setIcon(_LocIcon(p != nullptr && p->Loc.IsValid()));
  pActionShowCallSite->setIcon(
      _LocIcon(p != nullptr && !p->CallSiteLocs.isEmpty() && p->CallSiteLocs[0].IsValid()));
  // Follows the stored preference and not the last click, so a change made elsewhere shows here as
  // well.
  pActionGroupByRoots->setChecked(SYSVAR_GetInt(PREF_CG_GROUP_BY_ROOT_FUNCS) == 1);
  CModelViewWindow::UpdateActions();
}

void CCallGraphWindow::OnGuiInitComplete() {
  // Qt triggers an action's shortcut only through widgets the action was added to, so the
  // breakpoint actions are added to this window too.
  for (const char* sName : {_sBPSet, _sBPClear}) {
    if (QAction* pAction = _TableAction(sName)) addAction(pAction);
  }
  for (const CALLGRAPH_ACTION& Action : _aActions)
    addAction(this->*Action.pField);
  CModelViewWindow::OnGuiInitComplete();
}

QList<QAction*> CCallGraphWindow::GetContextMenuActions() {
  QList<QAction*> List = CModelViewWindow::GetContextMenuActions();
  List.append(_Form.pExport);
  return List;
}

void CCallGraphWindow::BuildContextMenu(QMenu* pMenu) {
  for (const char* sName : {_sBPSet, _sBPClear})
    if (QAction* p = _TableAction(sName)) pMenu->addAction(p);
  AddMenuSeparator(pMenu, QString());
  for (QAction* p : {pActionShowCallSite, pActionShowImpl, pActionShowMaxPath})
    pMenu->addAction(p);
  AddMenuSeparator(pMenu, QString());
  AddExpandActions(pMenu);
  AddMenuSeparator(pMenu, QString());
  for (QAction* p : {pActionGroupByRoots, pActionGroupCallees})
    pMenu->addAction(p);
  AddContextMenuActions(pMenu);
}

void CCallGraphWindow::OnContextMenuRequested(QPoint TablePos) {
  // Brings enabled states and icons in line with the current row before the menu shows them.
  UpdateActions();
  CPopupMenu Menu(this);
  BuildContextMenu(&Menu);
  if (Menu.isEmpty()) return;
  // The position is relative to the viewport of the tree, not to the window.
  const QPoint Global =
      GetTreeView() ? GetTreeView()->viewport()->mapToGlobal(TablePos) : mapToGlobal(TablePos);
  PreparePopupMenu();
  SetContextMenuOpen(true);
  // Returns only when the menu has closed, so the open mark covers the whole time it is up.
  Menu.exec(Global);
  SetContextMenuOpen(false);
}
