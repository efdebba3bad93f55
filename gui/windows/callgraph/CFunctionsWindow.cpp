// The functions window.
#include "gui/windows/callgraph/CFunctionsWindow.h"

#include <QAction>
#include <QDebug>
#include <QElapsedTimer>
#include <QHeaderView>

#include "core/sysvar.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callgraph/CFunctionsDataModel.h"
#include "gui/windows/callgraph/CFunctionsSortFilter.h"
#include "script/action.h"
#include "symbols/symdb.h"

namespace {

// Puts a sortable tree over the functions model and turns what the user does with a row into
// signals and actions. The constructor joins view, model and sort proxy; the entries come only
// with Init, which fills the model. A click resolves the row to its entry and announces function,
// source line or address, and a double click first triggers a show action and then takes the same
// path. Actions are looked up by object name in the shared action table, so the menu and the
// double click use the same ones.
const char* const _sName = "Functions";

// The main window's table actions the window offers, by object name, in menu order.
const char* const _sBPSet = "actionBPSet";
const char* const _sBPClear = "actionBPClear";
const char* const _sShowSource = "actionShowSource";
const char* const _sShowDisassembly = "actionShowDisassembly";
const char* const _sShowCallGraph = "actionShowCallGraph";
const char* const _sShowMemoryMap = "actionShowMemoryMap";
const char* const _aShowActions[] = {_sShowSource, _sShowDisassembly, _sShowCallGraph,
                                     _sShowMemoryMap};

// Null for a name the table does not have; callers test for it and leave the entry out.
QAction* _TableAction(const char* sName) {
  const int Id = ACTION_FindByObjectName(QLatin1String(sName));
  return Id >= 0 ? ACTION_GetQAction(Id) : nullptr;
}

} // namespace

CFunctionsWindow::CFunctionsWindow(QWidget* pParent, int Flags)
    : CModelViewWindow(pParent, QString::fromLatin1(_sName), Flags) {
  setObjectName(QStringLiteral("FunctionsWindow"));
  setWindowTitle(QStringLiteral("FunctionsWindow"));
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/function.png")));
  ACTION_LinkWidgetActions(this);
  CTreeView* pView = new CTreeView(this);
  pView->setSortingEnabled(true);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  SetTreeView(pView, true);
  _pModel = new CFunctionsDataModel(pView);
  // The model was made with the view; from here the window is its QObject parent and deletes it.
  _pModel->setParent(this);
  // The proxy gets the model itself as well, since its name sort reads the entries directly.
  SetDataModel(_pModel, new CFunctionsSortFilter(pView, _pModel));
  setContextMenuPolicy(Qt::CustomContextMenu);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  _pModel->Clear();
  emit ContentChanged();
}

CFunctionsWindow::~CFunctionsWindow() = default;

void CFunctionsWindow::Init() {
  QElapsedTimer Timer;
  Timer.start();
  _pModel->Fill();
  const qint64 Ns = Timer.nsecsElapsed();
  // Milliseconds with the microseconds as three decimals, cut and not rounded: 12345678 ns prints
  // as 12.345.
  qDebug().noquote() << QString::asprintf("Function window initialized in %d.%03d ms",
                                          (int)(Ns / 1000000), (int)(Ns % 1000000 / 1000));
  emit ContentChanged();
}

QString CFunctionsWindow::GetEmptyWindowText(DEBUG_STATES) {
  return QStringLiteral("No functions");
}

void CFunctionsWindow::OnInstCacheUpdated() {
  _pModel->UpdateInstCounts();
}

// One function with an expansion is enough to make the list a tree; an empty list counts as flat.
bool CFunctionsWindow::IsFlat() {
  for (const CFunctionsItem* p : _pModel->TopLevel()) {
    if (!p->Children.isEmpty()) return false;
  }
  return true;
}

void CFunctionsWindow::SetSrcLanguage(ELF_SRC_LANG Lang) {
  // The class column is offered and shown for C++ only; a change to another language takes it away
  // again.
  const bool Cpp = Lang == ELF_SRC_LANG_CPP;
  SetColumnAvailable(CFunctionsDataModel::COL_CLASS, Cpp);
  SetColumnVisible(CFunctionsDataModel::COL_CLASS, Cpp, false);
  CModelViewWindow::SetSrcLanguage(Lang);
}

void CFunctionsWindow::SetPreference(int SysVarID, I64 Value) {
  const bool NamesChanged =
      SysVarID == PREF_PREFIX_FUNC_CLASS_NAMES || SysVarID == PREF_SHOW_FUNC_TYPE_SIGNATURES;
  CTreeView* pView = GetTreeView();
  if (NamesChanged && IsOpen() && pView != nullptr && pView->isSortingEnabled() &&
      !_pModel->TopLevel().isEmpty()) {
    QHeaderView* pHeader = pView->header();
    pHeader->setSortIndicator(pHeader->sortIndicatorSection(), pHeader->sortIndicatorOrder());
  }
  CModelViewWindow::SetPreference(SysVarID, Value);
}

// ---- Clicks
// ---------------------------------------------------------------------------------------

void CFunctionsWindow::OnItemClicked(const QModelIndex& Index) {
  UpdateActions();
  const CFunctionsItem* p = _pModel->ItemOf(Index);
  // Sent for an index without an entry too, with handle 0, so listeners learn that no function is
  // selected.
  emit FuncSelected(p ? p->Func : 0);
  if (p == nullptr) return;
  // The order matters: an entry without code has no address to select, so all ones go out in place
  // of Start. An expansion goes by address even with a valid location, because GetLoc gives its
  // call site and not its own code.
  if (p->Size == 0)
    emit InstSelected(~0ull);
  else if (p->pParent == nullptr && p->GetLoc().IsValid())
    emit SrcLocSelected(p->GetLoc(), 0);
  else
    emit InstSelected(p->Start);
}

void CFunctionsWindow::OnItemActivated(const QModelIndex& Index) {
  if (!Index.isValid()) return;
  const CFunctionsItem* p = _pModel->ItemOf(Index);
  // A known location is not enough, the file must exist; otherwise the disassembly opens.
  const bool Source = p != nullptr && ELF_SrcFileExists(p->GetLoc().FileNo);
  const int Id = ACTION_FindByObjectName(QLatin1String(Source ? _sShowSource : _sShowDisassembly));
  if (Id >= 0) ACTION_Trigger(Id);
  OnItemClicked(Index);
}

void CFunctionsWindow::OnActionShowSourceTriggered() {
  const QModelIndex Current = GetCurrentIndex();
  // The current index is the view's, in sorted order, while ItemOf needs one of the source model.
  if (Current.isValid()) OnItemActivated(MapToModel(Current));
}

// ---- Menu
// -----------------------------------------------------------------------------------------

void CFunctionsWindow::OnGuiInitComplete() {
  for (const char* sName :
       {_sShowSource, _sShowDisassembly, _sShowCallGraph, _sShowMemoryMap, _sBPSet, _sBPClear}) {
    if (QAction* pAction = _TableAction(sName)) {
      addAction(pAction);
      // The tree gets the actions too, as a shortcut limited to its widget fires only where the
      // focus is. Adding an action does not pass on its ownership.
      if (GetTreeView()) GetTreeView()->addAction(pAction);
    }
  }
  CModelViewWindow::OnGuiInitComplete();
}

QList<QAction*> CFunctionsWindow::GetContextMenuActions() {
  QList<QAction*> List = CModelViewWindow::GetContextMenuActions();
  List.append(_Form.pExport);
  return List;
}

void CFunctionsWindow::BuildContextMenu(QMenu* pMenu) {
  // The breakpoint and show entries act on a function, so they need a current entry; the general
  // ones below do not.
  if (_pModel->ItemOf(MapToModel(GetCurrentIndex())) != nullptr) {
    for (const char* sName : {_sBPSet, _sBPClear})
      if (QAction* p = _TableAction(sName)) pMenu->addAction(p);
    AddMenuSeparator(pMenu, QString());
    for (const char* sName : _aShowActions)
      if (QAction* p = _TableAction(sName)) pMenu->addAction(p);
  }
  AddContextMenuActions(pMenu);
}

void CFunctionsWindow::OnContextMenuRequested(QPoint TablePos) {
  if (IsEmpty() || _pModel->TopLevel().isEmpty()) return;
  UpdateActions();
  // The menu lives on the stack for this one call; the table's actions in it are not owned by it
  // and outlive it.
  CPopupMenu Menu(this);
  BuildContextMenu(&Menu);
  if (Menu.isEmpty()) return;
  // The position counts from the tree's viewport, which starts below the header; mapping it from
  // the window would shift the menu.
  const QPoint Global =
      GetTreeView() ? GetTreeView()->viewport()->mapToGlobal(TablePos) : mapToGlobal(TablePos);
  PreparePopupMenu();
  // exec runs its own event loop until the menu closes, so other events are handled meanwhile; the
  // flag is set for just that time.
  SetContextMenuOpen(true);
  Menu.exec(Global);
  SetContextMenuOpen(false);
}
