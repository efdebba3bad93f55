// The register window: form, tool bar, window settings, filter dialog and Init.

#include "gui/windows/registers/CRegisterWindow.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QToolBar>

#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CUserFile.h"
#include "gui/framework/actionrow.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/registers/CRegisterFilterDialog.h"
#include "gui/windows/registers/CRegisterProxyModel.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

// Serves as the window's name, as the start of its project file entries and as the bare name that
// IsMatched accepts.
const char _sName[] = "Registers";
const int _FORM_WIDTH = 220;  // the form's fixed width
const int _FORM_HEIGHT = 245; // the form's initial height

// The tool bar's rate entries and their refreshes per second, in combo order.
struct RATE_ENTRY {
  const char* sText; // combo text
  int FreqHz;        // refreshes per second
};
// The position in this table is the combo box index, which SetRefreshRate and GetRefreshRate
// translate to and from a rate. Entries must therefore stay in the order in which _CreateToolBar
// adds them.
const RATE_ENTRY _aRates[] = {{" Off", 0}, {" 1 Hz", 1}, {" 2 Hz", 2}, {" 5 Hz", 5}};
// An index into _aRates, to be adapted when entries are inserted before it.
const int _DEFAULT_RATE_ENTRY = 1; // " 1 Hz"

// clang-format off
const FORM_ACTION_ROW _ShowFilterRow = {"actionRegShowFilterDialog", "&Display Registers...",
  "Select Register Groups to Display", nullptr, nullptr, nullptr, nullptr, false, false, false};
const FORM_ACTION_ROW _AddSvdRow = {"actionRegAddSVDFile", "&Add SVD File...", "Add SVD File",
  nullptr, nullptr, "Alt+Shift++", nullptr, false, false, false};
// clang-format on

REGWIN_HOST_FUNCS _Host = {};
// Changed only by the constructor and destructor; IsMatched compares window names with it.
int _NumInstances = 0; // register windows that exist

} // namespace

CRegisterWindow::CRegisterWindow(QWidget* pParent, int Flags)
    : CModelViewWindow(pParent, QString::fromLatin1(_sName), Flags) {
  // The form.
  if (objectName().isEmpty()) setObjectName(QStringLiteral("RegisterWindow"));
  resize(_FORM_WIDTH, _FORM_HEIGHT);
  // Equal minimum and maximum widths fix the width at 220, while the height stays free.
  setMinimumSize(_FORM_WIDTH, 0);
  setMaximumSize(_FORM_WIDTH, QWIDGETSIZE_MAX);
  setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/counter-reset.png")));
  setWindowTitle(QStringLiteral("RegisterWindow"));
  pActionShowFilterDialog = ACTIONROW_Make(this, _ShowFilterRow);
  pActionAddSvdFile = ACTIONROW_Make(this, _AddSvdRow);
  // Both open a dialog of this window's own.
  ACTION_MarkWithoutCommand(pActionShowFilterDialog);
  ACTION_MarkWithoutCommand(pActionAddSvdFile);
  // A named parent passes its name on, replacing the form's default name set above.
  if (pParent != nullptr && !pParent->objectName().isEmpty()) setObjectName(pParent->objectName());
  // Timer, view, models.
  _pRefreshTimer = new QTimer(this);
  // Fires once per start, so each further refresh needs the timer to be started again.
  _pRefreshTimer->setSingleShot(true);
  CTreeView* pView = new CTreeView(this);
  pView->setSortingEnabled(false);
  _pModel = new CRegistersDataModel(pView);
  _pProxy = new CRegisterProxyModel(pView, _pModel);
  // The window owns the proxy through Qt's parent relation, whereas the data model is deleted in
  // the destructor.
  _pProxy->setParent(this);
  SetTreeView(pView, true);
  SetDataModel(_pModel, _pProxy);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  // Swaps the first two columns on screen only; the column numbers used in the code stay the same.
  if (GetHeader() != nullptr) GetHeader()->swapSections(0, 1);
  SetColumnVisible(3, false, false);
  // Goes through this class's SetColumnVisible and so also sets _AutoColumn to false: column 1
  // starts hidden by choice.
  SetColumnVisible(1, false, false);
  SetColumnEditable(2, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_ACTIVATE_ON_HALT, true);
  _CreateToolBar();
  InitActions();
  ConnectAction(pActionShowFilterDialog, this, &CRegisterWindow::OnActionFilterDialogTriggered);
  ConnectAction(pActionAddSvdFile, this, &CRegisterWindow::OnActionAddSVDFileTriggered);
  connect(_pRefreshTimer, &QTimer::timeout, this, &CRegisterWindow::OnPeriodicRefreshTimeout);
  ACTION_LinkWidgetActions(this);
  Clear();
  StartPeriodicRefresh();
  _NumInstances++;
}

CRegisterWindow::~CRegisterWindow() {
  _NumInstances--;
  // Takes both models out of use before the data model is deleted, so that the view and the base
  // class do not work on a dead model.
  SetDataModel(nullptr, nullptr);
  delete _pModel;
}

void CRegisterWindow::_CreateToolBar() {
  QToolBar* pBar = new QToolBar(this);
  pBar->setMovable(false);
  QLabel* pSpacer = new QLabel(pBar);
  // The empty label takes up all spare width and pushes the rate controls to the right edge.
  pSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  pBar->addWidget(pSpacer);
  pBar->addWidget(new QLabel(QStringLiteral("Auto Refresh: "), pBar));
  _pRateCombo = new CComboBox(pBar);
  _pRateCombo->setFrame(false);
  for (const RATE_ENTRY& e : _aRates)
    _pRateCombo->addItem(QString::fromLatin1(e.sText));
  _pRateCombo->setCurrentIndex(_DEFAULT_RATE_ENTRY);
  _pRateCombo->setMinimumWidth((int)(_pRateCombo->minimumSizeHint().width() * 1.33));
  pBar->addWidget(_pRateCombo);
  addToolBar(Qt::TopToolBarArea, pBar);
  // The bar starts hidden, but its combo box still holds the refresh rate, so the rate applies
  // whether or not the bar is visible.
  pBar->hide();
  _pToolBar = pBar;
  UpdateToolBarHeight();
}

//
// Host functions and statics
//

void CRegisterWindow::SetHostFuncs(const REGWIN_HOST_FUNCS& Funcs) {
  // Replaces the whole set. Users of a function test its pointer first, so a host may leave
  // entries null.
  _Host = Funcs;
}

CRegisterWindow* CRegisterWindow::GetInstance(int N) {
  if (N < 0 || _Host.pfGetWindows == nullptr) return nullptr;
  const QList<CRegisterWindow*> Windows = _Host.pfGetWindows();
  // The list is fetched anew at each call, so N is a position among the windows existing now. An N
  // outside the list gives null.
  return N < Windows.size() ? Windows[N] : nullptr;
}

bool CRegisterWindow::IsRegisterWindowConfigLine(const QString& Line) {
  // The prefix stops before the closing quote, so a longer name that starts the same way, such as
  // "Registers 2", matches too.
  const QString Start = USERFILE_GetSettingKey(USER_SETTING_OPEN_WINDOW, true) +
                        QStringLiteral("=\"") + QLatin1String(_sName);
  return Line.startsWith(Start);
}

QStringList CRegisterWindow::GetRegisterFiles() {
  return _Host.pfGetRegisterFiles != nullptr ? _Host.pfGetRegisterFiles() : QStringList();
}

int CRegisterWindow::GetNumInstances() {
  return _NumInstances;
}

//
// Window operations
//

void CRegisterWindow::Clear() {
  _pModel->Clear();
  // The proxy drops its filtered and sorted rows, which were mapped from the tree just cleared.
  _pProxy->invalidate();
  emit ContentChanged();
}

void CRegisterWindow::_InvalidateModelCache() {
  _pModel->InvalidateUpdateStates();
}

void CRegisterWindow::Init() {
  QElapsedTimer Timer;
  Timer.start();
  // Done before the device test, so the update states are dropped even when the tree is not
  // rebuilt.
  _InvalidateModelCache();
  CDevice* pDevice = CDevice::GetIfCreated();
  // Without a device, or with a negative device index, the present tree stays as it is.
  if (pDevice == nullptr || *(const I32*)pDevice->GetConfigParamPtr(DCP_DEVICE_INDEX) < 0) return;
  // A saved view state cannot hold the expansion of CPU groups it never saw.
  const bool HadCpu = HasCpuRegisters();
  _pModel->Init(GetRegisterFiles());
  emit ContentChanged();
  CollapseAll();
  // The default rows open when there is no saved state to restore, or when this call loaded the
  // first CPU registers. If CPU registers were there before and a state is saved, the tree stays
  // collapsed for that state.
  if (!HasStateBackup() || (!HadCpu && HasCpuRegisters())) ExpandDefaultItems();
  const qint64 Us = Timer.nsecsElapsed() / 1000;
  // Whole milliseconds and the remainder in microseconds: 12005 us is printed as 12.005 ms.
  qDebug("Register window initialized in %d.%03d ms", (int)(Us / 1000), (int)(Us % 1000));
}

void CRegisterWindow::SetRefreshRate(int FreqHz) {
  if (_pToolBar == nullptr || _pRateCombo == nullptr) return;
  int Entry = 0; // " Off" for any other value
  // Only rates from the table are taken: 5 selects entry 3, while 3 matches nothing and leaves
  // entry 0, " Off".
  for (int i = 0; i < (int)(sizeof(_aRates) / sizeof(_aRates[0])); i++)
    if (_aRates[i].FreqHz == FreqHz) Entry = i;
  _pRateCombo->setCurrentIndex(Entry);
}

int CRegisterWindow::GetRefreshRate() {
  if (_pToolBar == nullptr || _pRateCombo == nullptr) return 0;
  const int Entry = _pRateCombo->currentIndex();
  // With no current entry the index is -1; that reads as 0, the same as " Off".
  return Entry >= 0 && Entry < (int)(sizeof(_aRates) / sizeof(_aRates[0])) ? _aRates[Entry].FreqHz
                                                                           : 0;
}

void CRegisterWindow::SetPreference(int SysVarID, I64 Value) {
  // These two preferences have the title rebuilt here; every preference is then handed to the base
  // class as well.
  if (SysVarID == PREF_PREFIX_FUNC_CLASS_NAMES || SysVarID == PREF_SHOW_FUNC_TYPE_SIGNATURES) {
    UpdateTitle();
  }
  CModelViewWindow::SetPreference(SysVarID, Value);
}

void CRegisterWindow::SetName(QString Name) {
  CWindow::SetName(Name);
  UpdateTitle();
}

bool CRegisterWindow::IsMatched(QString Input) {
  // The bare name means the window whose name contains the current number of instances: with two
  // windows open, one called "Registers 2" matches. Any other input is left to the base class.
  if (Input == QLatin1String(_sName)) return GetName().contains(QString::number(_NumInstances));
  return CWindow::IsMatched(Input);
}

QList<int> CRegisterWindow::GetUserSettings() {
  return CWindow::GetUserSettings() << USER_SETTING_FILTERED_ITEMS << USER_SETTING_REFRESH_RATE;
}

int CRegisterWindow::GetUserSetting(QString Name) {
  // The window's own two settings are tried first, other names go to the base class.
  // SetUserSetting relies on this lookup to choose its branch.
  for (const int Id : {(int)USER_SETTING_FILTERED_ITEMS, (int)USER_SETTING_REFRESH_RATE}) {
    if (Name == USERFILE_GetSettingKey(Id, false)) return Id;
  }
  return CWindow::GetUserSetting(Name);
}

QString CRegisterWindow::GetUserSettingName(int Setting) {
  if (Setting == USER_SETTING_FILTERED_ITEMS || Setting == USER_SETTING_REFRESH_RATE) {
    return USERFILE_GetSettingKey(Setting, false);
  }
  return CWindow::GetUserSettingName(Setting);
}

QString CRegisterWindow::GetUserSettingValueStr(int Setting) {
  if (Setting == USER_SETTING_FILTERED_ITEMS) return GetFilteredItemsStr();
  if (Setting == USER_SETTING_REFRESH_RATE) return QString::number(GetRefreshRate());
  return CWindow::GetUserSettingValueStr(Setting);
}

bool CRegisterWindow::IsUserSettingSaveDisabled(int Setting) {
  // The filter follows the session's switch for saving selected registers, whereas the refresh
  // rate is always saved.
  if (Setting == USER_SETTING_FILTERED_ITEMS) {
    return IsSessionInfoSaveDisabled(DISABLE_SAVE_SELECTED_REGS);
  }
  if (Setting == USER_SETTING_REFRESH_RATE) return false;
  return CWindow::IsUserSettingSaveDisabled(Setting);
}

bool CRegisterWindow::SetUserSetting(QString Name, QString ValueStr) {
  const int Id = GetUserSetting(Name);
  if (Id == USER_SETTING_FILTERED_ITEMS) {
    SetFilteredItemsStr(ValueStr);
    // Announces the new filter and opens the default rows again, as confirming the filter dialog
    // does.
    OnFilterSettingsChanged();
    return true;
  }
  if (Id == USER_SETTING_REFRESH_RATE) {
    bool Ok = false;
    const int Rate = ValueStr.trimmed().toInt(&Ok);
    // Text that is not a number turns the refresh off. The result is still true, because the
    // setting was recognized.
    SetRefreshRate(Ok ? Rate : 0);
    return true;
  }
  return CWindow::SetUserSetting(Name, ValueStr);
}

QString CRegisterWindow::GetFilteredItemsStr() const {
  if (_pProxy == nullptr) return QString();
  // Keys "A" and "B.C" become "[A;B.C]", an empty list becomes "[]". SetFilteredItemsStr reads the
  // same form back.
  return QLatin1Char('[') + _pProxy->GetItems().join(QLatin1Char(';')) + QLatin1Char(']');
}

void CRegisterWindow::SetFilteredItemsStr(const QString& Text) {
  QString Keys = Text;
  // The brackets are optional on input: "[A;B.C]" and "A;B.C" give the same list.
  Keys.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
  QStringList List;
  bool Cut = false;
  // Empty parts are skipped, so "[]" gives an empty list and no row is hidden by key.
  for (const QString& Key : Keys.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    // A key that is too long is dropped by itself and shorter ones after it still count; once the
    // list is full, all further keys are dropped. Cut makes for one message instead of one per
    // key.
    if (List.size() >= MAX_FILTER_KEYS || Key.size() > MAX_FILTER_KEY_LEN) {
      Cut = true;
      continue;
    }
    List.append(Key);
  }
  if (Cut) {
    qDebug("Register window %s: filtered items beyond %d keys of %d characters ignored",
           qPrintable(GetName()), (int)MAX_FILTER_KEYS, (int)MAX_FILTER_KEY_LEN);
  }
  // False selects filter mode, so the keys name the rows to hide.
  if (_pProxy != nullptr) _pProxy->SetItems(List, false);
}

void CRegisterWindow::OnProjectFileOpened(QString FileName) {
  Q_UNUSED(FileName);
  // Takes the column's visibility in the opened project as the user's wish, which UpdateAutoColumn
  // then weighs against the device's capability.
  _AutoColumn = GetTreeView() != nullptr && !GetTreeView()->isColumnHidden(1);
  UpdateAutoColumn();
}

// A saved view state serves the reopening of the same program only. Kept beyond it (an empty
// tree's state, or another program's), it would keep every later Init from opening the
// default rows.
void CRegisterWindow::OnProgramFileOpened(QString FilePath) {
  // The comparison has to come before the base class handles the new file, while
  // GetProgramFilePath() can still name the previous one.
  if (FilePath != GetProgramFilePath()) ClearStateBackup();
  CModelViewWindow::OnProgramFileOpened(FilePath);
}

void CRegisterWindow::OnStartupComplete(U64) {
  StartPeriodicRefresh();
}

//
// Model-view operations
//

void CRegisterWindow::InitActions() {
  CModelViewWindow::InitActions();
  addAction(pActionShowFilterDialog);
  addAction(pActionAddSvdFile);
}

void CRegisterWindow::SetColumnVisible(int Col, bool Visible, bool Adjust) {
  // Each request made through this method is remembered as the user's wish for column 1;
  // UpdateAutoColumn avoids this path for its own changes.
  if (Col == 1) _AutoColumn = Visible;
  CModelViewWindow::SetColumnVisible(Col, Visible, Adjust);
}

QModelIndex CRegisterWindow::FindItem(QString Text, Qt::CaseSensitivity Cs) {
  if (_pModel == nullptr) return QModelIndex();
  return _pModel->FindItemIndex(Text, Cs == Qt::CaseSensitive ? 1 : 0);
}

void CRegisterWindow::UpdateAutoColumn() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  // Without a device the capability counts as missing, so column 1 is made unavailable and hidden.
  const bool Bma = pDevice != nullptr && pDevice->GetBMACapability() != 0;
  auto* pHeader = qobject_cast<CTableHeader*>(GetHeader());
  if (pHeader != nullptr && pHeader->IsColumnAvailable(1) != Bma) SetColumnAvailable(1, Bma);
  const bool Show = Bma && _AutoColumn;
  // Hidden equal to Show means that the view is in the wrong state: a hidden column that should
  // show, or a visible one that should not. Otherwise nothing is touched.
  if (GetTreeView() != nullptr && GetTreeView()->isColumnHidden(1) == Show) {
    const bool Wanted = _AutoColumn;
    // Calls the base version directly, as the override would record the automatic change as the
    // user's wish. A column hidden for lack of capability can thus return with a device that has
    // it.
    CModelViewWindow::SetColumnVisible(1, Show, false);
    _AutoColumn = Wanted; // the user's wish stays
  }
}

//
// Filter dialog, SVD files, rates
//

void CRegisterWindow::OnActionFilterDialogTriggered() {
  CRegisterFilterDialog Dialog(this);
  Dialog.SetProxyModel(_pProxy);
  // The dialog has already passed its keys to the proxy on OK; what remains is to open the default
  // rows again.
  if (Dialog.exec() == QDialog::Accepted) OnFilterSettingsChanged();
  emit ContentChanged();
}

void CRegisterWindow::OnActionAddSVDFileTriggered() {
  if (_Host.pfAddSvdFile == nullptr) return;
  const QString Path = ShowOpenFileDialog(this, window(), QStringLiteral("Add SVD File"), QString(),
                                          QStringLiteral("*.svd *.xml;;All Files (*)"));
  // An empty path means that the file dialog was cancelled.
  if (!Path.isEmpty()) _Host.pfAddSvdFile(Path);
}

void CRegisterWindow::OnSamplingFreqMenuActionTriggered(QAction* pAction) {
  if (_pRateCombo == nullptr || pAction == nullptr) return;
  const QWidget* pMenu = qobject_cast<QWidget*>(pAction->parent());
  // The position in the menu equals the combo index because BuildRefreshRateMenu adds the actions
  // in combo order and creates them as children of the menu. An action from elsewhere gives -1,
  // which clears the combo's selection and reads as rate 0.
  const int Pos = pMenu != nullptr ? (int)pMenu->actions().indexOf(pAction) : -1;
  _pRateCombo->setCurrentIndex(Pos);
}

void CRegisterWindow::OnFilterSettingsChanged() {
  emit ContentChanged();
  ExpandDefaultItems();
}

// The top-level row of the CPU groups and its first non-empty CPU group; the first row when no
// CPU group is loaded. The CPU file may follow the SVD files, so its row need not be the first.
void CRegisterWindow::ExpandDefaultItems() {
  CTreeView* pView = GetTreeView();
  if (pView == nullptr || pView->model() == nullptr) return;
  const QAbstractItemModel* pModel = pView->model();
  // Searches the view's own model, so rows hidden by the filter are passed over. MapToModel then
  // leads from a view row to the item that holds the kind and the children.
  for (int Top = 0; Top < pModel->rowCount(); Top++) {
    const QModelIndex Parent = pModel->index(Top, 0);
    for (int Row = 0; Row < pModel->rowCount(Parent); Row++) {
      const QModelIndex Child = pModel->index(Row, 0, Parent);
      const REG_ITEM* pItem = _pModel->GetItem(MapToModel(Child));
      if (pItem != nullptr && pItem->Kind == REG_ITEM_CPU_GROUP && !pItem->Children.isEmpty()) {
        // Both levels are opened, since an expanded group stays out of sight while its parent is
        // collapsed.
        pView->expand(Parent);
        pView->expand(Child);
        return;
      }
    }
  }
  // Reached only when no visible CPU group has children; the index is invalid for an empty tree.
  const QModelIndex First = pModel->index(0, 0);
  if (First.isValid()) pView->expand(First);
}

//
// Context menu
//

QList<QAction*> CRegisterWindow::GetContextMenuActions() {
  const bool NoFilter = SYSVAR_GetInt(PREF_FILTER_BARS_DISABLED) != 0;
  // The filter bar's entry is null while filter bars are disabled by preference.
  return {FirstMenuSeparator(), _Form.pShowToolbar, NoFilter ? nullptr : _MvForm.pToggleFilterBar,
          NextMenuSeparator(), _Form.pExport};
}

QMenu* CRegisterWindow::BuildRefreshRateMenu(QMenu* pParent) {
  QMenu* pMenu = pParent->addMenu(QStringLiteral("Re&fresh Rate"));
  // The check mark is set from the combo's current entry, so the menu has to be built anew each
  // time it opens. Without a combo the submenu stays empty.
  for (int i = 0; _pRateCombo != nullptr && i < _pRateCombo->count(); i++) {
    QAction* pAction = pMenu->addAction(_pRateCombo->itemText(i));
    pAction->setCheckable(true);
    pAction->setChecked(i == _pRateCombo->currentIndex());
  }
  connect(pMenu, &QMenu::triggered, this, &CRegisterWindow::OnSamplingFreqMenuActionTriggered);
  return pMenu;
}

void CRegisterWindow::BuildContextMenu(QMenu* pMenu) {
  if (IsEmpty()) return;
  // A current row gets the entries that act on an item; without one, only the display format for
  // all rows is offered.
  if (MapToModel(GetCurrentIndex(0)).isValid()) {
    UpdateActions();
    for (const char* sName : {"actionShowSource", "actionShowDisassembly", "actionShowData"}) {
      // The actions are looked up by object name, and one that is not found is left out of the
      // menu.
      const int Id = ACTION_FindByObjectName(QLatin1String(sName));
      if (QAction* p = Id >= 0 ? ACTION_GetQAction(Id) : nullptr) pMenu->addAction(p);
    }
    AddMenuSeparator(pMenu, QString());
    AddContextMenuItems(QPoint(), pMenu);
  } else {
    AddDisplayAllAsMenu(pMenu);
  }
  BuildRefreshRateMenu(pMenu);
  pMenu->addSeparator();
  AddExpandActions(pMenu);
  pMenu->addSeparator();
  pMenu->addAction(pActionAddSvdFile);
  pMenu->addAction(pActionShowFilterDialog);
  pMenu->addAction(_Form.pExport);
  AddContextMenuActions(pMenu);
}

void CRegisterWindow::OnContextMenuRequested(QPoint Pos) {
  if (IsEmpty()) return;
  CPopupMenu Menu(this);
  BuildContextMenu(&Menu);
  if (Menu.isEmpty()) return;
  // Pos is relative to the viewport of the tree, not to the window, so it is mapped from there.
  const QPoint Global =
      GetTreeView() != nullptr ? GetTreeView()->viewport()->mapToGlobal(Pos) : mapToGlobal(Pos);
  PreparePopupMenu();
  // The flag is set for just as long as exec() blocks, that is, while the menu is open.
  SetContextMenuOpen(true);
  Menu.exec(Global);
  SetContextMenuOpen(false);
}

void CRegisterWindow::OnActionRefreshItemTriggered() {
  const QModelIndex Index = MapToModel(GetCurrentIndex(0));
  if (!Index.isValid()) return;
  // The item's state is invalidated before the update, so the update does not start from a state
  // still marked as current.
  _pModel->InvalidateItem(Index);
  _pModel->UpdateItem(Index);
}

void CRegisterWindow::OnActionRefreshAllTriggered() {
  // Drops the update states of the whole model, then updates just the rows in view.
  _InvalidateModelCache();
  UpdateVisibleItems();
}
