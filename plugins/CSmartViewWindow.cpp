/*
 * Shows a table that a smart-view script produces, one page of one script at a time. Choosing an
 * entry in the drop-down sets the plug-in path, then the page, whose view takes its headers and
 * rows from the script. Device events, script loads and the refresh command mark the table stale
 * through _TableValid, and Refresh rebuilds it when the window is visible or the call is forced.
 * The script manager may let go of a script, so the kept pointer is checked against it. Two guard
 * flags keep the code's own drop-down and width changes from passing for the user's.
 */
#include "plugins/CSmartViewWindow.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QSizePolicy>
#include <QSplitter>
#include <QToolBar>

#include "core/log.h"
#include "core/msg.h"
#include "core/styleids.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptManager.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

int _InstanceCount = 0; // existing smart-view windows

// The commands the window's actions run.
enum SMART_VIEW_ACTIONS : int {
  ACTION_FILE_OPEN = ACTION_ID("File.Open"),
  ACTION_PROJECT_SET_SMART_VIEW = ACTION_ID("Project.SetSmartViewPlugin"),
};

QString _CatalogueText(MSG_ID Id, const QString& A1, const QString& A2 = QString()) {
  char acText[MSG_TEXT_SIZE];
  const QByteArray B1 = A1.toUtf8(), B2 = A2.toUtf8();
  return QString::fromUtf8(
      MSG_FormatPlain(Id, acText, sizeof(acText), B1.constData(), B2.constData()));
}

} // namespace

//
// The model
//

int CSmartViewDataModel::GetContentWidth(int Column) const {
  // Takes the widest of the header and cell texts in the view's font, with "00" appended as a
  // margin. It measures each row, so the cost grows with the table.
  const QWidget* pView = GetOwnerView();
  if (pView == nullptr) return CSmartViewWindow::MIN_COLUMN_WIDTH;
  const QFontMetrics Metrics = pView->fontMetrics();
  // The base class is named explicitly because this class's headerData calls back into this
  // function for the size hint.
  int Width = Metrics.horizontalAdvance(
      CPluginDataModel::headerData(Column, Qt::Horizontal).toString() + "00");
  for (int Row = 0; Row < rowCount(); Row++) {
    const QString Text = data(index(Row, Column)).toString();
    Width = qMax(Width, Metrics.horizontalAdvance(Text + "00"));
  }
  return Width > 0 ? Width : CSmartViewWindow::MIN_COLUMN_WIDTH;
}

QVariant CSmartViewDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::SizeHintRole)
    return CPluginDataModel::headerData(Section, Orientation, Role);
  // The height is the larger of the font's line height plus 3 and the present header height: 14 +
  // 3 = 17 against 22 gives 22. Without a header the -1 lets the font decide.
  const QTreeView* pView = qobject_cast<const QTreeView*>(GetOwnerView());
  const int HeaderHeight =
      pView != nullptr && pView->header() != nullptr ? pView->header()->height() : -1;
  return QSize(qMax(CSmartViewWindow::MIN_COLUMN_WIDTH, GetContentWidth(Section)),
               qMax(GetAppFontLineHeight(FONT_TABLE_HEADER) + 3, HeaderHeight));
}

//
// Construction and names
//

CSmartViewWindow::CSmartViewWindow(QWidget* pParent, const QString& Name, Qt::WindowFlags Flags)
    : CPluginWindow(pParent, Name, Flags) {
  setFocusPolicy(Qt::NoFocus);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  _BuildToolBar();
  Clear();
  _InstanceCount++;
}

CSmartViewWindow::~CSmartViewWindow() {
  _InstanceCount--;
}

int CSmartViewWindow::GetInstanceCount() {
  return _InstanceCount;
}

QString CSmartViewWindow::MakeObjectName(int N) {
  return QStringLiteral("SmartView %1").arg(N);
}

// The prefix ends inside the quoted name, so it fits "SmartView 1" as well as "SmartView 12".
bool CSmartViewWindow::IsSmartViewConfigLine(const QString& Line) {
  return Line.startsWith(USERFILE_GetSettingKey(USER_SETTING_OPEN_WINDOW, true) +
                         QLatin1String("=\"SmartView"));
}

void CSmartViewWindow::_BuildToolBar() {
  QToolBar* pBar = new QToolBar(this);
  pBar->setMovable(false);
  QLabel* pSpacer = new QLabel(pBar);
  pSpacer->setSizePolicy(QSizePolicy::Expanding, pSpacer->sizePolicy().verticalPolicy());
  pBar->addWidget(pSpacer);
  pBar->addWidget(new QLabel(QStringLiteral("Plug-in/Page: "), pBar));
  _pPageDropDown = new CComboBox(pBar);
  // Changes made by code send this signal too; the handler ignores them while _DropDownGuard is
  // set.
  connect(_pPageDropDown, &QComboBox::currentIndexChanged, this,
          [this](int Index) { OnPlugInPageDropDownChanged(_pPageDropDown->itemText(Index)); });
  pBar->addWidget(_pPageDropDown);
  FillPageDropDown();
  _pToolBar = pBar;
  addToolBar(pBar);
  pBar->hide();
  UpdateToolBarHeight();
}

// DetachPlugin clears the path but leaves _ScriptName, so the path decides whether there is a name
// to give.
QString CSmartViewWindow::GetScriptName() const {
  return _PluginPath.isEmpty() ? QString() : _ScriptName;
}

// Has the same form as the entries FillPageDropDown makes, because _SelectDropDownEntry finds the
// entry by this exact text.
QString CSmartViewWindow::GetFullPageName() const {
  const QString Name = GetScriptName();
  if (Name.isEmpty()) return QString();
  return _PageName.isEmpty() ? Name : Name + "/" + _PageName;
}

QString CSmartViewWindow::GetDisplayTitle() {
  const QString Full = GetFullPageName();
  return Full.isEmpty() ? GetName() : GetName() + " (" + Full + ")";
}

QString CSmartViewWindow::GetNumberedTitle(int N) {
  const QString Full = GetFullPageName();
  return Full.isEmpty() ? MakeObjectName(N) : MakeObjectName(N) + " (" + Full + ")";
}

void CSmartViewWindow::SetName(QString Name) {
  setObjectName(Name);
  if (parentWidget() != nullptr) parentWidget()->setObjectName(Name);
  SetWindowTitle(GetDisplayTitle());
}

// The bare word stands for the window numbered like the count: with three windows it matches the
// one whose name contains "SmartView 3".
bool CSmartViewWindow::IsMatched(QString Input) {
  if (Input == QLatin1String("SmartView"))
    return GetName().contains(MakeObjectName(_InstanceCount));
  return CPluginWindow::IsMatched(Input);
}

//
// The script
//

// The window's script while the manager still holds it under the path: a script the manager
// let go of is never touched.
CJavaScriptSmartView* CSmartViewWindow::_SmartScript() const {
  if (_pScript == nullptr) return nullptr;
  // Only pointers are compared here. The cast below reads the object, so it has to come after this
  // test.
  if (CJavaScriptManager::GetInstance()->GetScript(_PluginPath) != _pScript) return nullptr;
  return dynamic_cast<CJavaScriptSmartView*>(_pScript);
}

bool CSmartViewWindow::IsPluginLoaded() const {
  return !_PluginPath.isEmpty() && CJavaScriptManager::GetInstance()->GetScript(_PluginPath);
}

bool CSmartViewWindow::IsPageValid() const {
  CJavaScriptSmartView* pScript = _SmartScript();
  return !_PageName.isEmpty() && pScript != nullptr && pScript->GetPages().contains(_PageName);
}

bool CSmartViewWindow::IsEmpty() {
  return !IsPluginLoaded() || !IsPageValid();
}

QStringList CSmartViewWindow::_ReadHeaders() {
  QStringList Headers;
  CJavaScriptSmartView* pScript = _SmartScript();
  if (IsPluginLoaded() && pScript != nullptr && pScript->IsValid())
    pScript->GetColHeaders(_PageName, &Headers);
  return Headers;
}

// An empty list means either that the script has no more rows or that there is no usable script;
// both end the loop in _FillRows.
QStringList CSmartViewWindow::_ReadRow(bool First) {
  QStringList Row;
  CJavaScriptSmartView* pScript = _SmartScript();
  if (!IsPluginLoaded() || pScript == nullptr || !pScript->IsValid()) return Row;
  if (First)
    pScript->GetFirstRow(_PageName, &Row);
  else
    pScript->GetNextRow(_PageName, &Row);
  return Row;
}

void CSmartViewWindow::_NotifyTarget() {
  CJavaScriptSmartView* pScript = _SmartScript();
  if (IsPluginLoaded() && pScript != nullptr && pScript->IsValid()) pScript->OnTargetChanged();
}

QString CSmartViewWindow::_FindScriptPath(const QString& ScriptName) {
  for (CJavaScript* pScript : CJavaScriptManager::GetInstance()->GetScripts(JS_TYPE_SMART_VIEW)) {
    if (pScript != nullptr && pScript->GetName() == ScriptName) return pScript->GetFilePath();
  }
  return QString();
}

//
// The drop-down, the plug-in and the page
//

void CSmartViewWindow::_SelectDropDownEntry(const QString& Text) {
  // The former guard value is restored instead of false, because FillPageDropDown calls this with
  // its own guard already set. An empty or unknown text gives index -1, which selects nothing.
  const bool Guard = _DropDownGuard;
  _DropDownGuard = true;
  _pPageDropDown->setCurrentIndex(
      Text.isEmpty() ? -1
                     : _pPageDropDown->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive));
  _DropDownGuard = Guard;
}

void CSmartViewWindow::FillPageDropDown() {
  const bool Guard = _DropDownGuard;
  _DropDownGuard = true;
  _pPageDropDown->clear();
  for (CJavaScript* pScript : CJavaScriptManager::GetInstance()->GetScripts(JS_TYPE_SMART_VIEW)) {
    CJavaScriptSmartView* pSmart = dynamic_cast<CJavaScriptSmartView*>(pScript);
    if (pSmart == nullptr || !pSmart->IsValid()) continue;
    for (const QString& Page : pSmart->GetPages())
      _pPageDropDown->addItem(pSmart->GetName() + "/" + Page);
  }
  _pPageDropDown->setFrame(false);
  // Qt selects the first entry added to an empty combo box, so that choice is undone before the
  // window's own page is looked up.
  _pPageDropDown->setCurrentIndex(-1);
  _pPageDropDown->setMinimumWidth(_pPageDropDown->minimumSizeHint().width());
  _SelectDropDownEntry(GetFullPageName());
  _DropDownGuard = Guard;
}

void CSmartViewWindow::OnPlugInPageDropDownChanged(QString Text) {
  if (_DropDownGuard) return;
  // Splits at the first slash, so "Heap/Pools/Free" means page "Pools/Free" of plug-in "Heap".
  // Without a slash, or with one in front, both parts stay empty.
  const int Slash = Text.indexOf('/');
  QString Path, Page;
  if (Slash > 0) {
    Path = _FindScriptPath(Text.left(Slash));
    Page = Text.mid(Slash + 1);
  }
  // The plug-in has to change first because that clears the page. For another page of the same
  // plug-in this call returns at once.
  OnPluginChanged(Path);
  OnPageChanged(Page);
}

void CSmartViewWindow::_ClearTable() {
  Clear();
  RemoveColumns();
  RemoveRows();
  RemoveViews();
}

void CSmartViewWindow::OnPluginChanged(QString FilePath) {
  if (FilePath == _PluginPath) return;
  _pScript = nullptr;
  CJavaScript* pScript = CJavaScriptManager::GetInstance()->GetScript(FilePath);
  if (!FilePath.isEmpty() && pScript != nullptr && pScript->IsValid()) {
    _pScript = pScript;
    _PluginPath = pScript->GetFilePath();
    _ScriptName = pScript->GetName();
  }
  _TableValid = false;
  // If both the old and the new plug-in have a page "Main", a page name kept here would make
  // OnPageChanged return early and leave the table cleared.
  _PageName.clear();
  SetWindowTitle(GetDisplayTitle());
  _SelectDropDownEntry(QString());
  _ClearTable();
}

void CSmartViewWindow::OnPageChanged(QString Page) {
  if (Page == _PageName) return;
  _PageName = Page;
  _TableValid = false;
  SetWindowTitle(GetDisplayTitle());
  _SelectDropDownEntry(GetFullPageName());
  // Removing columns can resize header sections, which must not count as widths set by the user.
  _WidthTrackingOff = true;
  _ClearTable();
  _WidthTrackingOff = false;
  // An empty page leaves the window without page, so without view.
  if (!_PageName.isEmpty()) {
    AddView(_PageName);
    ShowView(_PageName, true);
    AddColumns(_ReadHeaders());
  }
  // Reset only after AddColumns, which runs with width tracking on and may have set the flag.
  // Otherwise the refresh below would not fit the columns.
  _WidthsSetByUser = false;
  Refresh(false);
}

// Acts only on the window's own path. The manager may hold a new object under it, so the pointer
// is fetched again; a script of another kind leaves it null.
void CSmartViewWindow::AttachPlugin(QString FilePath) {
  if (FilePath != _PluginPath) return;
  _TableValid = false;
  CJavaScript* pScript = CJavaScriptManager::GetInstance()->GetScript(FilePath);
  _pScript = dynamic_cast<CJavaScriptSmartView*>(pScript) != nullptr ? pScript : nullptr;
  if (_pScript != nullptr) _ScriptName = _pScript->GetName();
  FillPageDropDown();
  Refresh(false);
}

void CSmartViewWindow::DetachPlugin(QString FilePath) {
  if (FilePath != _PluginPath) return;
  _TableValid = false;
  _pScript = nullptr;
  _PluginPath.clear();
  _PageName.clear();
  // With path and page cleared, no entry gets selected, and the next rebuild finds no headers and
  // removes the columns.
  FillPageDropDown();
  Refresh(false);
}

void CSmartViewWindow::OnScriptLoaded(const QString& FilePath) {
  // A loaded script can change the list of pages, but only the window's own script makes the table
  // stale.
  if (FilePath == _PluginPath) _TableValid = false;
  FillPageDropDown();
  Refresh(false);
}

//
// The table
//

int CSmartViewWindow::AddView(QString ViewName) {
  if (GetView(ViewName) != nullptr) {
    SetCurrentView(ViewName);
    return -1;
  }
  CTreeView* pView = new CTreeView(GetSplitter(), true);
  pView->setSortingEnabled(true);
  const int Result = CPluginWindow::AddView(ViewName, pView, new CSmartViewDataModel(pView));
  // Column -1 means no sorting, so the rows keep the script's order until the user sorts by a
  // header.
  pView->sortByColumn(-1, Qt::AscendingOrder);
  connect(pView->header(), &QHeaderView::sectionResized, this,
          &CSmartViewWindow::OnGeometriesChanged);
  return Result;
}

int CSmartViewWindow::AddRow() {
  return CPluginWindow::AddRow();
}

void CSmartViewWindow::Refresh(bool Force) {
  if (Force || IsVisible()) {
    // Force overrides a hidden window, not a valid table; for fresh rows a caller clears
    // _TableValid first. While the window is hidden the flag stays false, so a later refresh still
    // does the work.
    if (!_TableValid) {
      _RebuildTable();
      _TableValid = true;
    }
  }
  CPluginWindow::Refresh(Force);
}

void CSmartViewWindow::_RebuildTable() {
  const QStringList Headers = _ReadHeaders();
  _WidthTrackingOff = true;
  Clear();
  // Columns are remade only when their number changes; otherwise they stay, together with the
  // widths the user gave them.
  if (Headers.size() != GetColumnCount()) {
    RemoveColumns();
    RemoveRows();
    AddColumns(Headers);
  } else {
    RemoveRows();
  }
  _WidthTrackingOff = false;
  if (Headers.size() != GetColumnCount()) return;
  _FillRows((int)Headers.size());
  _FitColumnWidths();
}

// Rows until the script's empty row, bounded against a script that never ends its table.
void CSmartViewWindow::_FillRows(int ColumnCount) {
  (void)ColumnCount;
  QStringList Row = _ReadRow(true);
  int Count = 0;
  while (!Row.isEmpty()) {
    // Tested with a further row already read, so a table of exactly MAX_ROWS_PER_REFRESH rows ends
    // without the warning.
    if (Count == MAX_ROWS_PER_REFRESH) {
      LOG_Warning(QStringLiteral("%1: page \"%2\" of plug-in \"%3\" gave more than %4 rows; "
                                 "the rest is not shown")
                      .arg(GetName(), _PageName, GetScriptName())
                      .arg(MAX_ROWS_PER_REFRESH));
      break;
    }
    AddRow();
    // Count serves as the row index because _RebuildTable removed the old rows before.
    SetRow(Count, Row); // a row of the wrong length stays blank
    Count++;
    Row = _ReadRow(false);
  }
}

void CSmartViewWindow::_FitColumnWidths() {
  CTreeView* pView = GetCurrentView();
  CPluginDataModel* pModel = GetCurrentModel();
  if (pView == nullptr || pModel == nullptr || _WidthsSetByUser) return;
  // resizeSection makes the header report a resize, which OnGeometriesChanged would otherwise
  // record as the user's and so stop later fitting.
  _WidthTrackingOff = true;
  for (int i = 0; i < pModel->columnCount(); i++)
    pView->header()->resizeSection(
        i, pModel->headerData(i, Qt::Horizontal, Qt::SizeHintRole).toSize().width());
  _WidthTrackingOff = false;
}

void CSmartViewWindow::OnGeometriesChanged() {
  if (!_WidthTrackingOff) _WidthsSetByUser = true;
}

void CSmartViewWindow::OnProgramFileOpened(QString FilePath) {
  CPluginWindow::OnProgramFileOpened(FilePath);
  _WidthsSetByUser = false;
  _TableValid = false;
  Refresh(false);
}

//
// Device events
//

void CSmartViewWindow::OnDeviceDisconnectDone() {
  _NotifyTarget();
  _TableValid = false;
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  Repaint();
  UpdateActions();
  Refresh(false);
}

void CSmartViewWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  _NotifyTarget();
  // Marked stale before the base handler runs, so a refresh started from there would already read
  // new rows. The script hears of the change earlier still, before it is asked for them.
  _TableValid = false;
  CPluginWindow::OnDeviceHaltDone(NewPC, HaltReason);
  Refresh(false);
}

void CSmartViewWindow::OnDeviceStepped(U64 NewPC) {
  _NotifyTarget();
  _TableValid = false;
  CPluginWindow::OnDeviceStepped(NewPC);
  Refresh(false);
}

//
// Actions and the context menu
//

void CSmartViewWindow::OnActionRefreshTriggered() {
  _NotifyTarget();
  _TableValid = false;
  Refresh(true);
}

void CSmartViewWindow::OnActionReloadTriggered() {
  if (!_PluginPath.isEmpty()) ACTION_Execute(ACTION_PROJECT_SET_SMART_VIEW, _PluginPath);
}

void CSmartViewWindow::OnActionEditTriggered() {
  if (!_PluginPath.isEmpty()) ACTION_Execute(ACTION_FILE_OPEN, _PluginPath);
}

void CSmartViewWindow::OnActionRemoveSortTriggered() {
  if (CTreeView* pView = GetView(_PageName)) pView->sortByColumn(-1, Qt::AscendingOrder);
}

void CSmartViewWindow::OnContextMenuRequested(QPoint Pos) {
  if (!IsVisible()) return;
  const QPoint Global = mapToGlobal(Pos);
  CPopupMenu* pMenu = new CPopupMenu(Global);
  auto Add = [&](const char* sText, const char* sIcon, void (CSmartViewWindow::*pfSlot)()) {
    QAction* pAction = pMenu->addAction(QIcon(GetPixmap(sIcon)), sText);
    connect(pAction, &QAction::triggered, this, pfSlot);
  };
  // Refresh and export need a valid page, reload and edit only a loaded plug-in. The toolbar entry
  // has no condition, so the menu also works on an empty window.
  const bool Empty = IsEmpty(), Loaded = IsPluginLoaded();
  if (!Empty) Add("&Refresh", "arrow-refresh.png", &CSmartViewWindow::OnActionRefreshTriggered);
  if (Loaded)
    Add("Reload &Plugin", "script--reload.png", &CSmartViewWindow::OnActionReloadTriggered);
  if (Loaded) Add("&Edit Plugin", "script--pencil.png", &CSmartViewWindow::OnActionEditTriggered);
  CTreeView* pView = GetView(_PageName);
  if (pView != nullptr && pView->header()->sortIndicatorSection() != -1) {
    AddMenuSeparator(pMenu, QString());
    Add("Remove &sorting", "arrow-up-down.png", &CSmartViewWindow::OnActionRemoveSortTriggered);
  }
  AddMenuSeparator(pMenu, QString());
  // The menu does not own the _Form actions, so deleting it leaves them intact, unlike the entries
  // made by Add.
  pMenu->addAction(_Form.pShowToolbar);
  if (!Empty) {
    AddMenuSeparator(pMenu, QString());
    pMenu->addAction(_Form.pExport);
  }
  if (!pMenu->actions().isEmpty()) ExecPopupMenu(pMenu, Global);
  delete pMenu;
}

//
// The empty window
//

QString CSmartViewWindow::GetEmptyWindowText(DEBUG_STATES State) {
  (void)State;
  // The text names the first step that fails: no plug-in chosen, the chosen one not held by the
  // manager, or its page not among the script's pages.
  const QString Name = GetScriptName();
  if (Name.isEmpty()) {
    return CJavaScriptManager::GetInstance()->HasScript(JS_TYPE_SMART_VIEW)
               ? QStringLiteral("No plug-in selected")
               : QStringLiteral("No plug-in loaded");
  }
  if (!IsPluginLoaded()) return _CatalogueText(MSG_PLUGIN_NOT_LOADED, Name);
  if (!IsPageValid()) return _CatalogueText(MSG_PLUGIN_PAGE_UNKNOWN, _PageName, Name);
  return QStringLiteral("No plug-in selected");
}

void CSmartViewWindow::UpdateEmptyWindowFrame() {
  // The drop-down for choosing a page sits in the toolbar, so an empty window shows it and keeps
  // the toggle's check mark in step.
  if (_pToolBar != nullptr) _pToolBar->show();
  _Form.pShowToolbar->setChecked(true);
  CPluginWindow::UpdateEmptyWindowFrame();
}
