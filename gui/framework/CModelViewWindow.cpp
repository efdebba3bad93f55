// The model-view window: binding of view, header, proxy and model; the refresh cycle of the
// visible items; device events; change marking; the full reload.
#include "gui/framework/CModelViewWindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QProgressDialog>
#include <QScrollBar>

#include "core/const.h"
#include "core/qutil.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTableModel.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/actionrow.h"
#include "gui/widgets/CItemDelegate.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

const int _UPDATE_DELAY_MS = 10;     // passes are at least this far apart
const int _WATCHDOG_MS = 1000;       // pending reads are forgotten this long after a scroll
const int _MAX_EXPAND_ALL_ROWS = 20; // Expand All only below this many top-level rows
const int _RELOAD_WAIT_MS = 3000;    // Reload waits this long in all for pending reads
const int _RELOAD_PUMP_MS = 5;       // one event pump of that wait
const int _CHANGE_AGE_NEW = 4;       // change age of a value seen first or left unchanged
const int _CHANGE_AGE_CHANGED = 1;   // change age of a value changed at the last update
const int _UPDATE_STATE_READ = 1;    // role 45: read
const int _UPDATE_STATE_PENDING = 2; // role 45: read pending
// A value marked changed has age 1, and 1 + 3 = 4 is the age a first-seen value gets, so a run
// takes the mark off again.
const int _RESUME_COUNTS = 3;        // change-age counts a run adds

// The commands the window's actions run.
enum : int {
  ACTION_ID_EDIT_DISPLAY_FORMAT = ACTION_ID("Edit.DisplayFormat"),
  ACTION_ID_WINDOW_EXPAND_ALL = ACTION_ID("Window.ExpandAll"),
  ACTION_ID_WINDOW_COLLAPSE_ALL = ACTION_ID("Window.CollapseAll"),
};

// The actions of the "ModelViewWindow" form, in form order.
struct MV_ACTION {
  QAction* CModelViewWindow::MV_FORM::*pMember; // where the form keeps it
  FORM_ACTION_ROW Row;                          // how it is made
  int Data;                                     // display format of an item action, else -1
};
using F = CModelViewWindow::MV_FORM;
// _BuildForm stores each made action through its member pointer. Data does double duty: 0 or more
// marks a row as an item format for InitActions and UpdateActions, so a new row that is no format
// must carry -1.
const MV_ACTION _aAction[] = {
    {&F::pExpandAll,
     {"actionExpandAll", "E&xpand All", "Expand All", nullptr, nullptr, "Alt++",
      "toggle-small-expand-all.png", false, false, false},
     -1},
    {&F::pCollapseAll,
     {"actionCollapseAll", "C&ollapse All", "Collapse All", nullptr, nullptr, "Alt+-",
      "toggle-small-all.png", false, false, false},
     -1},
    {&F::pDisplayAsBinary,
     {"actionDisplayAsBinary", "&Binary", "Show Value in Binary Representation",
      "Show Value in Binary Representation", nullptr, "4", "", true, false, false},
     DISPLAY_FORMAT_BINARY},
    {&F::pDisplayAsDec,
     {"actionDisplayAsDec", "&Decimal", "Show Value in Decimal Representation",
      "Show Value in Decimal Representation", nullptr, "3", "", true, false, false},
     DISPLAY_FORMAT_DEC},
    {&F::pDisplayAsDefault,
     {"actionDisplayAsDefault", "&Default", "Show Value in Default Representation",
      "Show Value in Default Representation", nullptr, "1", "", true, false, false},
     DISPLAY_FORMAT_DEFAULT},
    {&F::pDisplayAsHex,
     {"actionDisplayAsHex", "&Hexadecimal", "Show Value in Hexadecimal Representation",
      "Show Value in Hexadecimal Representation", nullptr, "2", "", true, false, false},
     DISPLAY_FORMAT_HEX},
    {&F::pDisplayAsChar,
     {"actionDisplayAsChar", "&Character", "Show Value in Charachter Representation",
      "Show Value in Charachter Representation", nullptr, "5", "", true, false, false},
     DISPLAY_FORMAT_CHAR},
    {&F::pRefreshItem,
     {"actionRefreshItem", "&Refresh Item", "Refresh Selected Item", "Refresh Selected Item",
      nullptr, "", "", false, false, false},
     -1},
    {&F::pRefreshAll,
     {"actionRefreshAll", "Refres&h All", "Refresh All Items", "Refresh All Items", nullptr, "", "",
      false, false, false},
     -1},
    {&F::pToggleFilterBar,
     {"actionToggleFilterBar", "&Filter Bar", "Show Filter Bar", nullptr, "Show Filter Bar", "", "",
      true, false, false},
     -1},
    {&F::pToggleTotalValueBar,
     {"actionToggleTotalValueBar", "&Total Value Bar", "Show Total Value Bar", nullptr,
      "Show Total Value Bar", "", "", true, false, false},
     -1},
};
// A form member without a row here would get no action from _BuildForm, yet InitActions and
// _ConnectAll use the members without testing them.
static_assert(sizeof(_aAction) / sizeof(_aAction[0]) == 11, "eleven form actions");

bool _IsStepQueuedOnDevice() {
  return CDevice::GetInstance()->IsJobScheduled(JT_STEP_ANY, 1);
}

// These two hooks are shared by the model-view windows of the process, not kept per window.
// Setting one back to null restores the built-in source.
MODELVIEW_STEP_QUEUED_FUNC* _pfStepQueued = nullptr; // null: the device's queue
MODELVIEW_CLOCK_FUNC* _pfClock = nullptr;            // null: the system's clock

// The milliseconds count from an arbitrary start, so a reading means something only as the
// difference from another reading of the same source.
I64 _ClockMs() {
  // Monotonic: a change of the wall clock must not hold a pass back.
  return _pfClock != nullptr ? _pfClock() : QDeadlineTimer::current().deadline();
}

} // namespace

void MODELVIEW_SetStepQueuedFunc(MODELVIEW_STEP_QUEUED_FUNC* pfFunc) {
  _pfStepQueued = pfFunc;
}

// Changing the clock while a window holds a _LastPassMs mixes two time bases. Update bounds its
// delay to 0..10 ms, so a wrong difference can shift a pass by no more than that.
void MODELVIEW_SetClock(MODELVIEW_CLOCK_FUNC* pfClock) {
  _pfClock = pfClock;
}

//
// Construction
//

CModelViewWindow::CModelViewWindow(QWidget* pParent, const QString& Name, int Flags)
    : CWindow(pParent, Name, Qt::WindowFlags::fromInt(Flags)) {
  _pUpdateTimer = new CTimer(this);
  // Connected before the pass itself: a request made during the pass waits the whole delay.
  connect(_pUpdateTimer, &QTimer::timeout, this, [this] { _LastPassMs = _ClockMs(); });
  _pWatchdogTimer = new CTimer(this);
  // The taller of the two item fonts plus 3 pixels: line heights of 14 and 16 give 19.
  // GetVisibleRowCapacity and SelectRow calculate with this height, and SetFont repeats the
  // formula, so both places must change together.
  _RowHeight =
      qMax(GetAppFontLineHeight(FONT_ITEM_NAME), GetAppFontLineHeight(FONT_ITEM_VALUE)) + 3;
  // The form has to exist before InitActions and _ConnectAll, which use its action pointers. Both
  // timers have to exist before _ConnectAll as well.
  _BuildForm();
  setAutoFillBackground(true);
  setMinimumSize(0, 0);
  setMaximumSize(65535, 65535);
  setContextMenuPolicy(Qt::CustomContextMenu);
  InitActions();
  _ConnectAll();
  Repaint();
  CWindow::SetActive(true);
  Repaint();
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  _pUpdateTimer->setInterval(_UPDATE_DELAY_MS);
  // Single shot matters for Update, which ignores requests while the timer is active: the timer
  // must go inactive when it fires, or no later request could start it. The interval set above is
  // replaced by the delay Update passes to start.
  _pUpdateTimer->setSingleShot(true);
  _pWatchdogTimer->setInterval(_WATCHDOG_MS);
  _pWatchdogTimer->setSingleShot(true);
}

// qDeleteAll frees the separators but leaves their pointers in the pool, hence the clear. The call
// of ClearStateBackup is qualified because the derived part of the object is already gone here, so
// this class's version is the one that can run.
CModelViewWindow::~CModelViewWindow() {
  qDeleteAll(_SeparatorPool);
  _SeparatorPool.clear();
  CModelViewWindow::ClearStateBackup();
}

void CModelViewWindow::_BuildForm() {
  for (const MV_ACTION& Action : _aAction)
    _MvForm.*Action.pMember = ACTIONROW_Make(this, Action.Row);
}

// The order follows the shortcuts 1 to 5: Default, Hexadecimal, Decimal, Binary, Character. The
// same list serves the window's actions, the connections and the Display As submenu, so a format
// added here reaches those three places.
QList<QAction*> CModelViewWindow::_ItemFormatActions() const {
  return {_MvForm.pDisplayAsDefault, _MvForm.pDisplayAsHex, _MvForm.pDisplayAsDec,
          _MvForm.pDisplayAsBinary, _MvForm.pDisplayAsChar};
}

void CModelViewWindow::InitActions() {
  // The window formats in the order Default, Binary, Character, Decimal, Hexadecimal.
  const int aWindowOrder[] = {0, 1, 4, 2, 3};
  for (int i : aWindowOrder)
    addAction(_Form.apDispFormat[i]);
  for (const MV_ACTION& Action : _aAction) {
    if (Action.Data >= 0) (_MvForm.*Action.pMember)->setData(Action.Data);
  }
  addActions(_ItemFormatActions());
  addActions({_MvForm.pRefreshItem, _MvForm.pRefreshAll, _MvForm.pExpandAll, _MvForm.pCollapseAll,
              _MvForm.pToggleFilterBar, _MvForm.pToggleTotalValueBar});
}

// SIGNAL and SLOT turn the names into text that is matched at run time. Renaming a slot therefore
// still compiles, and the action merely stops working.
void CModelViewWindow::_ConnectAll() {
  ConnectAction(_MvForm.pExpandAll, SIGNAL(triggered()), this, SLOT(OnActionExpandAllTriggered()));
  ConnectAction(_MvForm.pCollapseAll, SIGNAL(triggered()), this,
                SLOT(OnActionCollapseAllTriggered()));
  ConnectAction(_MvForm.pToggleFilterBar, SIGNAL(triggered()), this,
                SLOT(OnActionToggleFilterBarTriggered()));
  ConnectAction(_MvForm.pToggleTotalValueBar, SIGNAL(triggered()), this,
                SLOT(OnActionToggleValueBarTriggered()));
  for (QAction* pAction : _ItemFormatActions()) {
    ConnectAction(pAction, SIGNAL(triggered()), this, SLOT(OnItemDisplayFormatActTriggered()));
  }
  ConnectAction(_MvForm.pRefreshItem, SIGNAL(triggered()), this,
                SLOT(OnActionRefreshItemTriggered()));
  ConnectAction(_MvForm.pRefreshAll, SIGNAL(triggered()), this,
                SLOT(OnActionRefreshAllTriggered()));
  ConnectAction(_pWatchdogTimer, SIGNAL(timeout()), this, SLOT(OnWatchdogTimerTimeout()));
  // This connection must come after the one in the constructor that records _LastPassMs, since Qt
  // calls the receivers of a signal in the order they were connected.
  ConnectAction(_pUpdateTimer, SIGNAL(timeout()), this, SLOT(OnUpdateTimerTimeout()));
  installEventFilter(this);
}

//
// Binding
//

void CModelViewWindow::SetTreeView(CTreeView* pView, bool CreateFilterHeader) {
  // Meant to run once per view: the connections below are made without a check for existing ones,
  // so a second call with the same view would run the slots twice for each signal.
  if (pView == nullptr) return;
  _pView = pView;
  _pHeader = pView->header();
  if (_pDataModel != nullptr) _pDataModel->SetView(pView);
  // The window's own frame takes the view in and becomes the central widget. SetFilterHeader
  // passes false, because there the view already sits in a frame.
  if (CreateFilterHeader) {
    auto* pFilter = new CModelViewWindowFilterHeaderView(this, GetContextMenuActions());
    _pFilterHeader = pFilter;
    pFilter->SetView(pView);
    pFilter->installEventFilter(this);
    setCentralWidget(pFilter);
  }
  setFocusProxy(pView->viewport());
  connect(_pHeader, &QHeaderView::sectionResized, this,
          [this](int LogicCol, int, int) { OnColumnResized(LogicCol); });
  connect(_pHeader, &QHeaderView::sortIndicatorChanged, this,
          &CModelViewWindow::OnSortIndicatorChanged);
  connect(_pHeader, &QHeaderView::sectionHandleDoubleClicked, this,
          &CModelViewWindow::OnTableHeaderColDivDblClick);
  _pHeader->viewport()->installEventFilter(this);
  connect(pView, &QTreeView::collapsed, this, &CModelViewWindow::OnItemCollapsed);
  connect(pView, &QTreeView::expanded, this, &CModelViewWindow::OnItemExpanded);
  connect(pView, &CTreeView::AboutToExpand, this, &CModelViewWindow::OnItemAboutToExpand);
  connect(pView, &CTreeView::AboutToCollapse, this, &CModelViewWindow::OnItemAboutToCollapse);
  connect(pView->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &CModelViewWindow::OnScrollBarValueChanged);
  connect(pView->horizontalScrollBar(), &QScrollBar::valueChanged, this,
          &CModelViewWindow::OnScrollBarValueChanged);
  pView->installEventFilter(this);
  pView->viewport()->installEventFilter(this);
}

void CModelViewWindow::SetDataModel(CTableModel* pModel, CSortFilter* pProxy) {
  // Without a view only the pointer is kept. SetTreeView later tells the model its view but makes
  // no proxy and no selection connection, so for a whole binding the view is set first and the
  // model after it.
  _pDataModel = pModel;
  if (_pView == nullptr || pModel == nullptr) return;
  pModel->SetView(_pView);
  if (pProxy == nullptr) pProxy = new CSortFilter(_pView, pModel);
  _pProxy = pProxy;
  pProxy->setSourceModel(pModel);
  // QTreeView::setModel makes a new selection model and does not delete the old one, so the old
  // one is deleted here. When the view already had this proxy, the selection model stays the same,
  // and the comparison keeps it from being deleted while in use.
  QItemSelectionModel* pOld = _pView->selectionModel();
  _pView->setModel(pProxy);
  if (pOld != nullptr && pOld != _pView->selectionModel()) delete pOld;
  QItemSelectionModel* pSelection = _pView->selectionModel();
  // If the selection model was kept, it still has the connection of the earlier call. Cutting it
  // first keeps OnSelectionChanged from running twice for one change.
  disconnect(pSelection, nullptr, this, nullptr);
  connect(pSelection, &QItemSelectionModel::currentChanged, this,
          &CModelViewWindow::OnSelectionChanged);
  // The view's model is the proxy, so OnDataChanged receives proxy indexes and has to map each row
  // to the data model itself.
  connect(_pView->model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
            OnDataChanged(TopLeft, BottomRight);
          });
}

void CModelViewWindow::SetFilterHeader(CFilterHeaderView* pHeader) {
  if (pHeader == nullptr) return;
  _pFilterHeader = pHeader;
  // If the framed view is no CTreeView, the cast gives null and SetTreeView returns without
  // binding, while _pFilterHeader is already set.
  SetTreeView(qobject_cast<CTreeView*>(pHeader->GetView()), false);
}

//
// Queries
//

QModelIndex CModelViewWindow::GetCurrentIndex(int Column) {
  // The result is an index of the view's model, not of the data model, so callers such as
  // UpdateActions pass it through MapToModel before they ask for item data.
  if (_pView == nullptr) return QModelIndex();
  return Column == -1 ? _pView->currentIndex() : GetCurrentIndexInColumn(_pView, Column);
}

bool CModelViewWindow::IsItemExpanded(const QModelIndex& Index) {
  return Index.data(ROLE_EXPANDED).toBool();
}

QModelIndex CModelViewWindow::GetModelIndexAt(const QPoint& Pos) {
  if (_pView == nullptr) return QModelIndex();
  // indexAt expects viewport coordinates, so a position in window coordinates has to be mapped to
  // the viewport first. Below the last row it finds an invalid index.
  return MapToModel(_pView->indexAt(Pos));
}

int CModelViewWindow::GetVisibleColumnCount() {
  if (_pHeader != nullptr) return _pHeader->count() - _pHeader->hiddenSectionCount();
  return _pDataModel != nullptr ? _pDataModel->columnCount() : 0;
}

int CModelViewWindow::GetVisibleRowCapacity() {
  if (_pView == nullptr || _pView->viewport() == nullptr || _RowHeight <= 0) return 0;
  // Integer division leaves out a row that fits only in part: a viewport 100 pixels high with rows
  // of 19 holds 5.
  return _pView->viewport()->height() / _RowHeight;
}

QRect CModelViewWindow::GetViewportRect() {
  if (_pView != nullptr && _pView->viewport() != nullptr && _pView->viewport()->isVisible()) {
    QWidget* pPort = _pView->viewport();
    return QRect(pPort->mapTo(this, QPoint(0, 0)), pPort->size());
  }
  return rect();
}

// In the framed case the header is found through the object name "frameTableHeader", so renaming
// that frame makes this answer an empty rectangle. Callers have to expect the empty rectangle for
// a hidden header too.
QRect CModelViewWindow::GetHeaderRect() {
  QWidget* pArea = nullptr;
  if (_pFilterHeader != nullptr && _pFilterHeader->isVisible()) {
    pArea = _pFilterHeader->findChild<QWidget*>("frameTableHeader");
  } else if (_pView != nullptr && _pView->isVisible()) {
    pArea = _pHeader;
  }
  if (pArea == nullptr || !pArea->isVisible()) return QRect();
  return QRect(pArea->mapTo(this, QPoint(0, 0)), pArea->size());
}

// Walks down the rows as the view lays them out, so children of a collapsed item and rows the
// proxy filters out are not found. The key is compared only if the row shows no text. The result
// is a data model index and needs MapToView before the view can use it.
QModelIndex CModelViewWindow::FindItem(QString Text, Qt::CaseSensitivity Cs) {
  if (_pView == nullptr || _pView->model() == nullptr) return QModelIndex();
  for (QModelIndex Row = _pView->model()->index(0, 0); Row.isValid();
       Row = _pView->indexBelow(Row)) {
    QString Shown = Row.data(Qt::DisplayRole).toString();
    if (Shown.isEmpty()) Shown = Row.data(ROLE_KEY).toString();
    if (Shown.compare(Text, Cs) == 0) return MapToModel(Row);
  }
  return QModelIndex();
}

// Looks at top-level rows with children and not at deeper levels. This is not the opposite of
// IsAllCollapsed: one open and one closed parent make both false, while a list without parents
// makes both true.
bool CModelViewWindow::IsAllExpanded() {
  if (_pDataModel == nullptr) return false;
  for (int Row = 0; Row < _pDataModel->rowCount(); ++Row) {
    const QModelIndex Item = _pDataModel->index(Row, 0);
    if (_pDataModel->hasChildren(Item) && !MapToView(Item).data(ROLE_EXPANDED).toBool()) {
      return false;
    }
  }
  return true;
}

bool CModelViewWindow::IsAllCollapsed() {
  if (_pDataModel == nullptr) return true;
  for (int Row = 0; Row < _pDataModel->rowCount(); ++Row) {
    const QModelIndex Item = _pDataModel->index(Row, 0);
    if (_pDataModel->hasChildren(Item) && MapToView(Item).data(ROLE_EXPANDED).toBool()) {
      return false;
    }
  }
  return true;
}

QByteArray CModelViewWindow::SaveHeaderState() {
  return _pHeader != nullptr ? _pHeader->saveState() : QByteArray();
}

bool CModelViewWindow::IsEmpty() {
  return GetRowCount(true) == 0;
}

int CModelViewWindow::GetColumnCount() {
  if (_pHeader != nullptr) return _pHeader->count();
  return _pDataModel != nullptr ? _pDataModel->columnCount() : 0;
}

// With WF_ADD_ROW and 5 model rows the answer is 4, or 5 when the add row is included; an empty
// model stays at 0. IsEmpty includes the add row, so a window showing nothing else does not count
// as empty there.
int CModelViewWindow::GetRowCount(bool IncludeAddRow) {
  if (_pDataModel == nullptr) return 0;
  const int Rows = _pDataModel->rowCount();
  return (TestFlag(WF_ADD_ROW) && !IncludeAddRow && Rows > 0) ? Rows - 1 : Rows;
}

QVariant CModelViewWindow::GetItemDisplayFormat(const QModelIndex& Index) {
  return Index.data(ROLE_DISPLAY_FORMAT);
}

// The view's indexes belong to the proxy, while update states, last values and ages are kept by
// the data model. An index of one must not be used with the other, and without a data model both
// mappings answer an invalid index.
QModelIndex CModelViewWindow::MapToModel(const QModelIndex& Index) {
  return _pDataModel != nullptr ? _pDataModel->MapToSource(Index) : QModelIndex();
}

QModelIndex CModelViewWindow::MapToView(const QModelIndex& Index) {
  return _pDataModel != nullptr ? _pDataModel->MapFromSource(Index) : QModelIndex();
}

//
// Simple operations of the interface
//

void CModelViewWindow::ClearCurrentIndex() {
  if (_pView == nullptr) return;
  _pView->setCurrentIndex(QModelIndex());
  UpdateViewport();
}

void CModelViewWindow::ScrollTo(const QModelIndex& Index, QAbstractItemView::ScrollHint Hint) {
  if (_pView != nullptr) _pView->scrollTo(Index, Hint);
}

// Takes a view index. Results of FindItem and GetModelIndexAt are data model indexes and go
// through MapToView first.
void CModelViewWindow::ExpandItem(const QModelIndex& Index) {
  if (_pView != nullptr && Index.isValid()) _pView->expand(Index);
}

void CModelViewWindow::ExpandAllItems() {
  if (_pView != nullptr) ExpandTopLevelItems(_pView);
}

// The position is ignored: the item goes wherever AddItem puts it.
void CModelViewWindow::InsertItem(QString Text, int) {
  AddItem(Text);
}

void CModelViewWindow::InvalidateItemStates() {
  if (_pDataModel != nullptr) _pDataModel->InvalidateUpdateStates();
}

// Last value and age go together: with no last value, OnDataChanged takes the next value as the
// first one and gives it age 4 instead of marking a change. The calls of InvalidateCache in this
// window pass the role plus one, not the role itself.
void CModelViewWindow::ResetValueHistory() {
  if (_pDataModel == nullptr) return;
  _pDataModel->InvalidateCache(ROLE_LAST_VALUE + 1);
  _pDataModel->InvalidateCache(ROLE_CHANGE_AGE + 1);
}

void CModelViewWindow::UpdateViewport() {
  if (_pView != nullptr) _pView->viewport()->update();
}

void CModelViewWindow::RestoreStateKeepExpansion() {
  RestoreState(VSE_EXPANSION);
}

// False means only that there is no header. An empty state leaves the header as it is and still
// answers true, and the result of restoreState is not passed on.
bool CModelViewWindow::RestoreHeaderState(QByteArray State) {
  if (_pHeader == nullptr) return false;
  if (!State.isEmpty()) _pHeader->restoreState(State);
  return true;
}

void CModelViewWindow::ShowFilterBar(bool Show) {
  SetFlag(WF_FILTER_BAR_SHOWN, Show);
}

void CModelViewWindow::ShowValueBar(bool Show) {
  SetFlag(WF_TOTAL_VALUE_BAR_SHOWN, Show);
}

// The setting lives in the view's delegate, so a delegate installed later does not inherit it, and
// the call does nothing if the delegate is no CItemDelegate.
void CModelViewWindow::SetSyntaxColoring(bool On) {
  auto* pDelegate = _pView ? qobject_cast<CItemDelegate*>(_pView->itemDelegate()) : nullptr;
  if (pDelegate != nullptr) pDelegate->SyntaxColoring = On;
}

void CModelViewWindow::SetGridLines(bool Horizontal, bool Vertical) {
  auto* pDelegate = _pView ? qobject_cast<CItemDelegate*>(_pView->itemDelegate()) : nullptr;
  if (pDelegate == nullptr) return;
  pDelegate->HorizontalGridLines = Horizontal;
  pDelegate->VerticalGridLines = Vertical;
}

// Row counts from the top of the viewport as it is scrolled now, not from the start of the model:
// row 3 at a height of 19 looks up the item at y = 57. Past the last row the index is invalid and
// the current item stays.
void CModelViewWindow::SelectRow(int Row) {
  if (_pView != nullptr) SetCurrentIndex(_pView->indexAt(QPoint(0, Row * _RowHeight)));
}

// An invalid index leaves the current item alone; ClearCurrentIndex is the way to have none.
void CModelViewWindow::SetCurrentIndex(const QModelIndex& Index) {
  if (_pView == nullptr) return;
  if (Index.isValid()) _pView->setCurrentIndex(Index);
  UpdateViewport();
}

void CModelViewWindow::UnselectAll() {
  ClearCurrentIndex();
}

void CModelViewWindow::Clear() {
  if (_pDataModel != nullptr) _pDataModel->Clear();
  emit ContentChanged();
}

void CModelViewWindow::ScrollToTop() {
  if (_pView == nullptr) return;
  QScrollBar* pBar = _pView->verticalScrollBar();
  pBar->setValue(pBar->minimum());
}

void CModelViewWindow::ScrollToBottom() {
  if (_pView == nullptr) return;
  QScrollBar* pBar = _pView->verticalScrollBar();
  pBar->setValue(pBar->maximum());
}

// The distances are in the scroll bars' own units, and setValue holds the result within each bar's
// range.
void CModelViewWindow::ScrollBy(int dx, int dy) {
  if (_pView == nullptr) return;
  _pView->verticalScrollBar()->setValue(_pView->verticalScrollBar()->value() + dy);
  _pView->horizontalScrollBar()->setValue(_pView->horizontalScrollBar()->value() + dx);
}

void CModelViewWindow::SetActive(bool Active) {
  // The comparison has to come before the base class stores the new state, since afterwards the
  // two would be equal and no repaint would follow.
  if (Active != IsActive()) Repaint();
  CWindow::SetActive(Active);
}

void CModelViewWindow::SetEnabled(bool Enabled) {
  if (Enabled != IsEnabled()) Repaint();
  CWindow::SetEnabled(Enabled);
}

void CModelViewWindow::SetFont(int FontID, QFont& Font) {
  if (_pView != nullptr) {
    if ((FontID == FONT_APP || FontID == FONT_TABLE_HEADER) && _pFilterHeader != nullptr) {
      _pFilterHeader->UpdateFonts();
    }
    if (FontID == FONT_ITEM_NAME || FontID == FONT_ITEM_VALUE) {
      // The heights are looked up by font ID and not taken from Font, so the application's font
      // must already be the new one when this is called. The model gets the same height below, or
      // its rows and the window's calculations would drift apart.
      _RowHeight =
          qMax(GetAppFontLineHeight(FONT_ITEM_NAME), GetAppFontLineHeight(FONT_ITEM_VALUE)) + 3;
      if (_pDataModel != nullptr) _pDataModel->RowHeight = _RowHeight;
    }
    Repaint();
  }
  CWindow::SetFont(FontID, Font);
}

void CModelViewWindow::SetPreference(int SysVarID, I64 Value) {
  switch (SysVarID) {
  case PREF_FILTER_BARS_DISABLED:
    // Value is not needed here: the flag is set to what it already is, so that OnFlagChanged
    // weighs it against the preference again.
    SetFlag(WF_FILTER_BAR_SHOWN, TestFlag(WF_FILTER_BAR_SHOWN));
    break;
  case PREF_TOTAL_VALUE_BARS_DISABLED:
    SetFlag(WF_TOTAL_VALUE_BAR_SHOWN, TestFlag(WF_TOTAL_VALUE_BAR_SHOWN));
    break;
  case PREF_RESIZE_COL_ON_EXPAND:
    SetFlag(WF_RESIZE_COL_ON_EXPAND, Value != 0);
    break;
  case PREF_RESIZE_COL_ON_COLLAPSE:
    SetFlag(WF_RESIZE_COL_ON_COLLAPSE, Value != 0);
    break;
  default:
    break;
  }
}

void CModelViewWindow::SetSrcLanguage(ELF_SRC_LANG) {
  if (IsOpen() && _pView != nullptr) ResortTreeView(_pView, -1, -1);
}

// A hidden window skips the whole notification. For 5 rows and 3 columns the range runs from (0,
// 0) to (4, 2); the test for at least one row and column keeps -1 out of the index calls.
void CModelViewWindow::Repaint() {
  if (!IsVisible()) return;
  if (_pDataModel != nullptr) {
    const int Rows = GetRowCount(true), Columns = GetColumnCount();
    if (Rows > 0 && Columns > 0) {
      _pDataModel->NotifyDataChanged(_pDataModel->index(0, 0),
                                     _pDataModel->index(Rows - 1, Columns - 1));
    }
  }
  CWindow::Repaint();
}

//
// The refresh cycle
//

bool CModelViewWindow::_IsStepQueued() const {
  return _pfStepQueued != nullptr ? _pfStepQueued() : _IsStepQueuedOnDevice();
}

// The first request after a quiet spell (a halt) is served on the next event-loop turn, not a
// delay later; the requests that follow while it waits, or soon after a pass, join one pass.
void CModelViewWindow::Update(U64, U8) {
  // The waiting pass will serve this request as well. Restarting the timer instead would push the
  // pass back with each request, and a steady stream of them could hold it off for good.
  if (_pUpdateTimer->isActive()) return;
  // Before the first pass the full 10 ms count as elapsed, so the delay is 0. A request 4 ms after
  // a pass waits 6 ms; after 50 ms the difference is -40 and is raised to 0. If the clock reads
  // earlier than the last pass, the wait is held to 10 ms.
  const I64 Since = _LastPassMs ? _ClockMs() - *_LastPassMs : _UPDATE_DELAY_MS;
  _pUpdateTimer->start((int)qBound<I64>(0, (I64)_UPDATE_DELAY_MS - Since, (I64)_UPDATE_DELAY_MS));
}

void CModelViewWindow::OnUpdateTimerTimeout() {
  UpdateVisibleItems();
}

void CModelViewWindow::UpdateVisibleItems() {
  // With a step queued the pass is dropped, not put off: no timer is started here, so a later
  // event has to ask again.
  if (!IsOpen() || _IsStepQueued() || _pView == nullptr || _pDataModel == nullptr) return;
  // The work follows the number of rows on screen and not the size of the model. The rows are view
  // indexes and are mapped before the model sees them.
  for (const QModelIndex& Row : GetVisibleRowIndexes(_pView, -1)) {
    const QModelIndex Item = MapToModel(Row);
    if (_pDataModel->IsItemVisible(Item)) _pDataModel->UpdateItem(Item);
  }
}

// Starting a running timer begins its second anew, so the timeout comes 1000 ms after the last
// scroll movement and not in the middle of a long drag.
void CModelViewWindow::OnScrollBarValueChanged() {
  _pWatchdogTimer->start(_WATCHDOG_MS);
}

void CModelViewWindow::OnWatchdogTimerTimeout() {
  if (_pDataModel != nullptr) {
    QHash<U64, U8>& States = _pDataModel->UpdateStates;
    for (auto It = States.begin(); It != States.end();) {
      // erase returns the entry after the removed one; stepping on from the removed iterator would
      // be invalid. Entries of rows already read stay, so their values need no new read.
      It = It.value() == _UPDATE_STATE_PENDING ? States.erase(It) : std::next(It);
    }
  }
  UpdateVisibleItems();
}

// Every row reachable through expanded parents is read, then its pending reads are waited for.
// The rows are held as persistent indexes of the data model: the event pumps of the second pass
// (and the reads of the first) may change or reset the model, and a plain index would then
// point at a freed item. A reset ends the pass; rows removed on the way are skipped.
void CModelViewWindow::Reload() {
  if (!IsOpen() || _IsStepQueued() || _pView == nullptr || _pDataModel == nullptr) return;
  // Turns null if the model is destroyed while events are pumped. The first loop needs no test of
  // its own, because a destroyed model makes its persistent indexes invalid and isValid then skips
  // the update.
  QPointer<CTableModel> pModel = _pDataModel;
  QList<QPersistentModelIndex> Rows;
  for (const QModelIndex& Row : CollectVisibleIndexes(_pView))
    Rows.append(QPersistentModelIndex(MapToModel(Row)));
  const int n = (int)Rows.size();
  // The lambda writes to this local variable through a reference, so the connection has to be cut
  // before the function returns. A return added further down must do that too.
  bool WasReset = false;
  const QMetaObject::Connection Reset = connect(pModel, &QAbstractItemModel::modelAboutToBeReset,
                                                this, [&WasReset] { WasReset = true; });

  // The first half of the range counts the reads and the second the waits: with 10 rows the values
  // run from 0 to 9, then from 10 to 19, and the final 20 closes the dialog. It appears only if
  // the work takes longer than about a second.
  QProgressDialog Progress("Loading/updating data...", QString(), 0, 2 * n);
  Progress.setAutoClose(true);
  Progress.setMinimumDuration(1000);
  // Override cursors form a stack, so this call needs its restoreOverrideCursor on each way out.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The old value is put back at the end, not 0, so that a bulk refresh already in force around
  // this call stays in force.
  const int OldBulk = pModel->BulkRefresh;
  pModel->BulkRefresh = 1;
  for (int i = 0; i < n && !WasReset; ++i) {
    Progress.setValue(i);
    if (Rows[i].isValid()) pModel->UpdateItem(Rows[i]);
  }
  // A reply that comes late must not leave the value of an earlier halt in the rows read: the
  // wait is bounded in time, not in event pumps, since the device thread may be busy.
  const QDeadlineTimer Deadline(_RELOAD_WAIT_MS);
  // The rows share one deadline, which starts after the reads were asked for. If the first row
  // uses up the 3000 ms, the rows after it are passed without waiting.
  for (int i = 0; i < n && !WasReset && pModel != nullptr; ++i) {
    Progress.setValue(n + i);
    while (!WasReset && pModel != nullptr && !Deadline.hasExpired()) {
      if (!Rows[i].isValid() || Rows[i].data(ROLE_UPDATE_STATE).toInt() != _UPDATE_STATE_PENDING)
        break;
      // User input stays queued during the wait, so a click or key cannot start another action in
      // the middle of the reload, while the other events, such as replies, are delivered.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, _RELOAD_PUMP_MS);
    }
  }
  Progress.setValue(2 * n);
  if (pModel != nullptr) pModel->BulkRefresh = OldBulk;
  disconnect(Reset);
  QApplication::restoreOverrideCursor();
}

//
// Device events
//

void CModelViewWindow::_CountChangeAges(int Counts) {
  if (_pDataModel == nullptr) return;
  for (int i = 0; i < Counts; ++i)
    Util::IncHashCounters(_pDataModel->ChangeAges);
}

void CModelViewWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  // Only the update states are dropped. Last values and ages stay, because the next read is
  // compared with them to find what changed since the previous halt. It is done before the base
  // class is told, so a refresh it starts meets rows that count as unread.
  if (_pDataModel != nullptr) _pDataModel->InvalidateCache(ROLE_UPDATE_STATE + 1);
  CWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CModelViewWindow::OnDeviceResetDone(U64 NewPC, I32 ResetMode) {
  // Unlike a halt, a reset drops the history as well, so the first values read after it are not
  // marked as changes.
  InvalidateItemStates();
  ResetValueHistory();
  CWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CModelViewWindow::OnDeviceStepped(U64 NewPC) {
  if (_pDataModel != nullptr) {
    if (IsVisible()) {
      // Each step ages the marks by one, so a value changed at this step can be told from one
      // changed earlier. A hidden window drops the ages instead; a missing age reads as 0, and
      // OnDataChanged then gives the value age 4 rather than a change mark.
      _CountChangeAges(1);
    } else {
      _pDataModel->InvalidateCache(ROLE_CHANGE_AGE + 1);
    }
    _pDataModel->InvalidateCache(ROLE_UPDATE_STATE + 1);
  }
  CWindow::OnDeviceStepped(NewPC);
}

void CModelViewWindow::OnDeviceResumeDone(I32 ResumeMode) {
  // Other resume modes leave the ages alone; single steps are counted in OnDeviceStepped. The
  // repaint shows the faded marks at once, without waiting for the next halt.
  if (ResumeMode == 0) {
    _CountChangeAges(_RESUME_COUNTS);
    Repaint();
  }
  CWindow::OnDeviceResumeDone(ResumeMode);
}

void CModelViewWindow::OnDeviceDisconnectDone() {
  InvalidateItemStates();
  // The constructor clears this flag, so by default the rows stay after a disconnect. A window
  // that is to be emptied sets the flag itself.
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  Repaint();
  UpdateActions();
}

void CModelViewWindow::OnDeviceSetExecStateDone(U64 PC, U8 StatusPC, U64 SP, U8 StatusSP) {
  ResetValueHistory();
  CWindow::OnDeviceSetExecStateDone(PC, StatusPC, SP, StatusSP);
}

void CModelViewWindow::OnDeviceWriteAccess(bool) {
  if (!IsEnabled()) return;
  // The last values are kept on purpose of the comparison: the pass that follows reads the rows
  // again, and OnDataChanged marks those the write has altered.
  InvalidateItemStates();
  UpdateVisibleItems();
}

void CModelViewWindow::OnCallFrameEvaluated(int, U32, U64*, U8*) {
  // The next value read starts a new history, so a difference that comes from evaluating a call
  // frame is not shown as a change.
  ResetValueHistory();
}

void CModelViewWindow::OnPluginReconfigured(QString, PLUGIN_TYPES) {
  InvalidateItemStates();
  UpdateVisibleItems();
}

//
// Change marking, expansion, selection
//

void CModelViewWindow::OnDataChanged(const QModelIndex& TopLeft, const QModelIndex& BottomRight) {
  if (_pDataModel == nullptr || _pView == nullptr) return;
  for (QModelIndex Row = TopLeft; Row.isValid(); Row = _pView->indexBelow(Row)) {
    // indexBelow also enters the children of open rows, so row numbers are compared only under the
    // range's own parent. For rows 2 to 4 the walk takes 2, 3 and 4 with their open children and
    // stops at 5; a child numbered 9 does not end it.
    if (Row != TopLeft && Row.parent() == BottomRight.parent() && Row.row() > BottomRight.row()) {
      break;
    }
    const QModelIndex q = MapToModel(Row);
    // A row with a pending read still holds its old value. Comparing that would record it as
    // current, so the row waits for the change signal that comes with its answer.
    if (q.data(ROLE_UPDATE_STATE).toInt() != _UPDATE_STATE_READ) continue;
    const QVariant Value = q.data(ROLE_RAW_VALUE);
    if (!Value.isValid()) continue;
    const U64 v = Value.toULongLong();
    const QVariant Last = q.data(ROLE_LAST_VALUE);
    const int Age = q.data(ROLE_CHANGE_AGE).toInt();
    // A first value of 5 gets age 4 and is stored as the last value. If 7 is read later, the age
    // becomes 1 and 7 is stored; reading 7 again takes none of the branches, so the age goes on
    // counting from 1. Age 0 stands for no age recorded and is set to 4 without a change mark.
    if (!Last.isValid()) {
      _pDataModel->setData(q, _CHANGE_AGE_NEW, ROLE_CHANGE_AGE);
      _pDataModel->setData(q, (qulonglong)v, ROLE_LAST_VALUE);
    } else if (Age == 0) {
      _pDataModel->setData(q, _CHANGE_AGE_NEW, ROLE_CHANGE_AGE);
    } else if (Last.toULongLong() != v) {
      _pDataModel->setData(q, _CHANGE_AGE_CHANGED, ROLE_CHANGE_AGE);
      _pDataModel->setData(q, (qulonglong)v, ROLE_LAST_VALUE);
    }
  }
}

void CModelViewWindow::OnItemExpanded(const QModelIndex& Index) {
  // The item's own role, when it has one, overrides the window's flag in both directions: an item
  // that says no is not resized even with the flag set. OnItemCollapsed decides in the same way.
  const QVariant Resize = Index.data(ROLE_RESIZE_ON_EXPAND);
  if (Resize.isValid() ? Resize.toBool() : TestFlag(WF_RESIZE_COL_ON_EXPAND)) {
    ResizeColumnToContents(Index.column());
  }
  if (_pDataModel != nullptr) {
    // State 0 is neither read nor pending, so the rows that have just come into sight count as
    // unread and are not shown with values from before they were hidden.
    _pDataModel->SetDataRecursive(MapToModel(Index), ROLE_UPDATE_STATE, 0, true, false);
  }
  if (_pView != nullptr && IsTreeSortable(_pView)) ResortTreeView(_pView, -1, -1);
}

void CModelViewWindow::OnItemCollapsed(const QModelIndex& Index) {
  const QVariant Resize = Index.data(ROLE_RESIZE_ON_COLLAPSE);
  if (Resize.isValid() ? Resize.toBool() : TestFlag(WF_RESIZE_COL_ON_COLLAPSE)) {
    ResizeColumnToContents(Index.column());
  }
}

void CModelViewWindow::OnColumnResized(int) {
  // Stretching resizes the last column, which emits sectionResized and leads back here. The test
  // for the current setting ends that loop.
  if (_pHeader != nullptr && !_pHeader->stretchLastSection()) _pHeader->setStretchLastSection(true);
}

void CModelViewWindow::OnDropDownItemSelected(const QModelIndex& VisualIndex, int,
                                              QString ItemText) {
  if (_pDataModel != nullptr) _pDataModel->setData(MapToModel(VisualIndex), ItemText, Qt::EditRole);
}

void CModelViewWindow::OnItemClicked(const QModelIndex&) {
  UpdateActions();
}

void CModelViewWindow::OnItemDoubleClicked(const QModelIndex& Index) {
  OnItemActivated(Index);
}

//
// Window events
//

void CModelViewWindow::OnContentChanged() {
  if (_pView != nullptr) {
    setFocusProxy(_pView->viewport());
    // A flat list has no branches to indent. The question is asked again at each content change,
    // because new content may no longer be flat.
    _pView->setIndentation(IsFlat() ? 0 : _Indentation);
    if (IsOpen()) {
      ClearCurrentIndex();
      if (IsTreeSortable(_pView)) ResortTreeView(_pView, -1, -1);
    }
  }
  CWindow::OnContentChanged();
  AdjustColumnWidths();
}

void CModelViewWindow::OnDisplayFormatChanged(int DisplayFormat) {
  CWindow::OnDisplayFormatChanged(DisplayFormat);
  if (_pDataModel != nullptr) {
    // Formats kept for single items are dropped, so the window's new format applies to them too.
    // This and the new default must be in place before the repaint asks for the texts.
    _pDataModel->InvalidateCache(ROLE_DISPLAY_FORMAT + 1);
    _pDataModel->DefaultDisplayFormat = DisplayFormat;
  }
  Repaint();
}

void CModelViewWindow::OnFocusChanged(bool HasFocus) {
  if (HasFocus && _pView != nullptr && _pView->currentIndex().isValid()) {
    OnItemClicked(MapToModel(_pView->currentIndex()));
    UpdateActions();
  }
  CWindow::OnFocusChanged(HasFocus);
}

void CModelViewWindow::OnFlagChanged(WINDOW_FLAGS Flags, bool Value) {
  if (Flags == WF_DUPLICATE_KEYS && _pDataModel != nullptr) _pDataModel->DuplicateKeys = Value;
  if (Flags == WF_FILTER_BAR_SHOWN && _pFilterHeader != nullptr) {
    // The flag holds what was asked for and the preference can veto it. With the flag set and the
    // preference on, the bar is hidden but the flag stays, so turning the preference off brings
    // the bar back.
    _pFilterHeader->FilterBarEnabled = Value && SYSVAR_GetInt(PREF_FILTER_BARS_DISABLED) == 0;
    _pFilterHeader->UpdateFilterBarVisibility();
  }
  if (Flags == WF_TOTAL_VALUE_BAR_SHOWN && _pFilterHeader != nullptr) {
    _pFilterHeader->TotalValueBarEnabled =
        Value && SYSVAR_GetInt(PREF_TOTAL_VALUE_BARS_DISABLED) == 0;
    _pFilterHeader->UpdateValueBarVisibility();
  }
  CWindow::OnFlagChanged(Flags, Value);
}

void CModelViewWindow::OnVisibilityChanged(bool Visible) {
  // An empty window has no expansion or selection worth saving, so it is simply filled. The add
  // row does not count as content here. The mark is taken first, or the next showing would rebuild
  // the same content again.
  if (Visible && !GetProgramFilePath().isEmpty() && GetRowCount(false) == 0) {
    TakePassedOverRebuild();
    Init();
  } else if (Visible) {
    CatchUpHidden();
  }
  AdjustColumnWidths();
  CWindow::OnVisibilityChanged(Visible);
}

void CModelViewWindow::OnSizeChanged(int w, int h) {
  CWindow::OnSizeChanged(w, h);
}

void CModelViewWindow::OnProgramFileOpened(QString FilePath) {
  if (IsVisible()) {
    TakePassedOverRebuild();
    // The same file means a rebuild, so the state is saved and restored around Init; another file
    // starts clean. The comparison works only while GetProgramFilePath still answers the previous
    // file, so keep the base call after it.
    if (FilePath == GetProgramFilePath()) {
      BackupState();
      Init();
      RestoreState(VSE_RESTORE_ALL);
    } else {
      if (!GetProgramFilePath().isEmpty()) Clear();
      Init();
    }
  } else {
    PassOverRebuild();
  }
  CWindow::OnProgramFileOpened(FilePath);
}

// Reading the mark also clears it, so several files opened while the window was hidden lead to one
// rebuild when it is shown.
bool CModelViewWindow::TakePassedOverRebuild() {
  const bool Passed = _RebuildPassedOver;
  _RebuildPassedOver = false;
  return Passed;
}

void CModelViewWindow::CatchUpHidden() {
  // The mark is taken before the path is tested, so it is spent even if no program is open.
  if (!TakePassedOverRebuild() || GetProgramFilePath().isEmpty()) return;
  BackupState();
  Init();
  RestoreState(VSE_RESTORE_ALL);
}

//
// Actions
//

void CModelViewWindow::ExpandAll() {
  // 19 top-level rows are expanded and 20 are not, with the add row counted. AddExpandActions
  // makes the same test, so the menu does not offer a command that would do nothing.
  if (GetRowCount(true) < _MAX_EXPAND_ALL_ROWS) ExpandAllItems();
}

void CModelViewWindow::CollapseAll() {
  if (_pView != nullptr) _pView->collapseAll();
  // The model keeps its own copy of the expanded states, which IsAllExpanded and IsAllCollapsed
  // read through ROLE_EXPANDED. It has to go when the view collapses its rows.
  if (_pDataModel != nullptr) _pDataModel->InvalidateCache(ROLE_EXPANDED + 1);
}

void CModelViewWindow::OnActionExpandAllTriggered() {
  ACTION_Execute(ACTION_ID_WINDOW_EXPAND_ALL, GetName());
}

void CModelViewWindow::OnActionCollapseAllTriggered() {
  ACTION_Execute(ACTION_ID_WINDOW_COLLAPSE_ALL, GetName());
}

void CModelViewWindow::OnActionToggleFilterBarTriggered() {
  // Qt toggles a checkable action before it emits triggered, so isChecked already tells the new
  // state.
  ShowFilterBar(_MvForm.pToggleFilterBar->isChecked());
}

void CModelViewWindow::OnActionToggleValueBarTriggered() {
  ShowValueBar(_MvForm.pToggleTotalValueBar->isChecked());
}

void CModelViewWindow::OnItemDisplayFormatActTriggered() {
  // sender is set only while a signal is being delivered, so a direct call of this slot ends here.
  QAction* pAction = qobject_cast<QAction*>(sender());
  if (pAction == nullptr) return;
  const QModelIndex Current = GetCurrentIndex(-1);
  // The format is found through the label: "&Hexadecimal" loses its mnemonic mark, and
  // "Hexadecimal" is looked up as a constant. The format labels in _aAction are therefore part of
  // the logic, and rewording or translating one breaks the lookup.
  const QString Text = pAction->text().remove('&');
  QString Format;
  switch (CONST_GetValue(Text.toUtf8().constData())) {
  case DISPLAY_FORMAT_DEFAULT:
    Format = "DISPLAY_FORMAT_DEFAULT";
    break;
  case DISPLAY_FORMAT_BINARY:
    Format = "DISPLAY_FORMAT_BINARY";
    break;
  case DISPLAY_FORMAT_CHAR:
    Format = "DISPLAY_FORMAT_CHAR";
    break;
  case DISPLAY_FORMAT_DEC:
    Format = "DISPLAY_FORMAT_DEC";
    break;
  case DISPLAY_FORMAT_HEX:
    Format = "DISPLAY_FORMAT_HEX";
    break;
  default:
    break;
  }
  // The row names the item, whichever cell of it is current: the command finds items by the
  // texts of their first column.
  const QModelIndex Item = Current.siblingAtColumn(0);
  // The key comes first and the shown text is the fallback, the reverse of FindItem.
  QString Name = Item.data(ROLE_KEY).toString();
  if (Name.isEmpty()) Name = Item.data(Qt::DisplayRole).toString();
  ACTION_SetArgVariants(ACTION_ID_EDIT_DISPLAY_FORMAT, Name, Format);
  ACTION_Trigger(ACTION_ID_EDIT_DISPLAY_FORMAT);
  UpdateActions();
}

void CModelViewWindow::UpdateActions() {
  // Without a current item the role gives an invalid variant, which reads as format 0.
  const U32 Format = GetItemDisplayFormat(MapToModel(GetCurrentIndex(-1))).toUInt();
  // The formats from the table: once the command registry binds these actions, it keeps
  // command arguments in their data.
  for (const MV_ACTION& Action : _aAction) {
    if (Action.Data >= 0) (_MvForm.*Action.pMember)->setChecked((U32)Action.Data == Format);
  }
  _MvForm.pToggleFilterBar->setChecked(TestFlag(WF_FILTER_BAR_SHOWN));
  _MvForm.pToggleTotalValueBar->setChecked(TestFlag(WF_TOTAL_VALUE_BAR_SHOWN));
  CWindow::UpdateActions();
}

void CModelViewWindow::AddContextMenuItems(QPoint, QMenu* pMenu) {
  if (pMenu == nullptr) return;
  AddDisplayAsMenu(pMenu);
  AddDisplayAllAsMenu(pMenu);
}

void CModelViewWindow::AddDisplayAsMenu(QMenu* pMenu) {
  if (pMenu == nullptr) return;
  // The submenu is a child of pMenu and is deleted with it. Its actions belong to the form and are
  // merely listed there, so they survive the menu.
  QMenu* pSub = new QMenu("Displa&y As", pMenu);
  pSub->addActions(_ItemFormatActions());
  pMenu->addMenu(pSub);
}

void CModelViewWindow::AddExpandActions(QMenu* pMenu) {
  if (pMenu == nullptr) return;
  if (!IsAllExpanded() && !IsFlat() && GetRowCount(true) < _MAX_EXPAND_ALL_ROWS) {
    pMenu->addAction(_MvForm.pExpandAll);
  }
  if (!IsAllCollapsed() && !IsFlat()) pMenu->addAction(_MvForm.pCollapseAll);
}

QList<QAction*> CModelViewWindow::GetContextMenuActions() {
  // A disabled bar leaves a null in its place instead of a shorter list, so users of the list must
  // test each entry. SetTreeView passes the list on when it builds the frame, so a preference
  // changed later does not alter the list given there.
  const bool NoFilter = SYSVAR_GetInt(PREF_FILTER_BARS_DISABLED) != 0;
  const bool NoTotal = SYSVAR_GetInt(PREF_TOTAL_VALUE_BARS_DISABLED) != 0;
  return {FirstMenuSeparator(), NoFilter ? nullptr : _MvForm.pToggleFilterBar,
          NoTotal ? nullptr : _MvForm.pToggleTotalValueBar};
}
