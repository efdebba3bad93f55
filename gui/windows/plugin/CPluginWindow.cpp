/*
 * Resolves each row, column and cell call to the model stored under _CurrentViewName and hands it
 * on, so callers first pick a view, or add one, and then fill it. AddView enters a name in the
 * name list and in both maps, puts a sorting proxy between view and model and leaves the view
 * hidden until ShowView. RemoveViews empties the list and the maps together. Double clicks and the
 * Enter keys both end in OnItemActivated, which does nothing here and is the hook for subclasses.
 */
#include "gui/windows/plugin/CPluginWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QToolBar>

#include "core/hostif.h"
#include "core/qutil.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/windows/plugin/CPluginDataModel.h"

namespace {

// Callers get a writable reference, so the shared pixmap is reset on each call: whatever one
// caller assigned to it does not show up for the next.
QPixmap& _NullPixmap() {
  static QPixmap Null;
  Null = QPixmap();
  return Null;
}

// The commands of ExecCommand, by name (compared without regard to case).
enum PLUGIN_COMMAND {
  // The values index _asCommands, so both must keep the same order. CMD_UNKNOWN stays last: it is
  // the number of commands and also the answer for a name not found.
  CMD_SET_VALUE,
  CMD_SET_ICON,
  CMD_ADD_COLUMN,
  CMD_REMOVE_COLUMN,
  CMD_SET_COLUMN_WIDTH,
  CMD_SET_SELECTED_ROW,
  CMD_ADD_ROW,
  CMD_REMOVE_ROW,
  CMD_UNKNOWN
};
const char* const _asCommands[] = {"SetValue",       "SetIcon",        "AddColumn", "RemoveColumn",
                                   "SetColumnWidth", "SetSelectedRow", "AddRow",    "RemoveRow"};
// Catches a command added without a name, or the reverse, but not two names in swapped order.
static_assert(sizeof(_asCommands) / sizeof(_asCommands[0]) == CMD_UNKNOWN, "one name per command");

// The position of the matching name is the command: "addcolumn" matches entry 2 and gives
// CMD_ADD_COLUMN.
PLUGIN_COMMAND _FindCommand(const QString& Name) {
  for (int i = 0; i < CMD_UNKNOWN; i++) {
    if (Name.compare(QLatin1String(_asCommands[i]), Qt::CaseInsensitive) == 0)
      return (PLUGIN_COMMAND)i;
  }
  return CMD_UNKNOWN;
}

} // namespace

CPluginWindow::CPluginWindow(QWidget* pParent, const QString& Name, Qt::WindowFlags Flags)
    : CWindow(pParent, Name, Flags) {
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_ACTIVATE_ON_HALT, true);
  if (GetDeactivateTimer() != nullptr) GetDeactivateTimer()->stop();
  SetActive(true);
  _BuildCentralArea();
}

// The maps hold plain pointers and delete nothing; the view widgets go with their Qt parent, the
// splitter.
CPluginWindow::~CPluginWindow() = default;

void CPluginWindow::_BuildCentralArea() {
  QWidget* pCentral = new QWidget(this);
  setCentralWidget(pCentral);
  _pSplitter = new QSplitter(Qt::Vertical, pCentral);
  // Constructed with pCentral as parent, the layout installs itself there, and the splitter then
  // fills the whole central area.
  QBoxLayout* pLayout = new QBoxLayout(QBoxLayout::LeftToRight, pCentral);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->addWidget(_pSplitter);
}

CPluginDataModel* CPluginWindow::GetCurrentModel() const {
  // An unknown name yields a null pointer from QMap::value, which is why the callers test the
  // result before use.
  return _Models.value(_CurrentViewName);
}

//
// Overrides of the window's interface
//

bool CPluginWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  if (pEvent->type() == QEvent::KeyPress) {
    OnKeyPressed(pWatched, static_cast<QKeyEvent*>(pEvent));
    // False lets the view handle the key as well, so cursor movement in the table keeps working.
    return false;
  }
  return CWindow::eventFilter(pWatched, pEvent);
}

// Empties the models of all views, not just the current one, and announces the change once at the
// end.
void CPluginWindow::Clear() {
  for (CPluginDataModel* pModel : _Models) {
    if (pModel != nullptr) pModel->ClearRows();
  }
  emit ContentChanged();
}

void CPluginWindow::Repaint() {
  for (auto It = _Models.cbegin(); It != _Models.cend(); ++It) {
    if (It.value() != nullptr && IsViewVisible(It.key())) It.value()->NotifyAllDataChanged();
  }
}

void CPluginWindow::SetFont(int FontID, QFont& Font) {
  (void)Font;
  // The row height is static and so shared by all plug-in models. It follows the taller of the two
  // item fonts: line heights of 14 and 16 give 19. The heights are asked for by font ID, so the
  // Font argument is not needed.
  if (FontID == FONT_ITEM_NAME || FontID == FONT_ITEM_VALUE) {
    CPluginDataModel::SetRowHeight(
        qMax(GetAppFontLineHeight(FONT_ITEM_NAME), GetAppFontLineHeight(FONT_ITEM_VALUE)) + 3);
  } else if (FontID == FONT_TABLE_HEADER) {
    for (CTreeView* pView : _Views) {
      if (pView != nullptr) CTableHeader::SetHeaderFont(pView->header());
    }
  }
  // Runs for each font ID, also for those not handled above; the repaint comes last so that it
  // sees the new row height.
  UpdateToolBarHeight();
  Repaint();
}

void CPluginWindow::ShowContextMenu(QPoint Pos) {
  const QPoint Global = mapToGlobal(Pos);
  // Pos is in window coordinates, while widgetAt wants screen coordinates. A click on a scroll bar
  // opens no menu.
  if (qobject_cast<QScrollBar*>(QApplication::widgetAt(Global)) != nullptr) return;
  OnContextMenuRequested(Pos);
}

QList<int> CPluginWindow::GetUserSettings() {
  return CWindow::GetUserSettings() << USER_SETTING_SHOWING;
}

int CPluginWindow::GetUserSetting(QString Name) {
  if (Name == QLatin1String("Showing")) return USER_SETTING_SHOWING;
  return CWindow::GetUserSetting(Name);
}

QString CPluginWindow::GetUserSettingName(int Setting) {
  if (Setting == USER_SETTING_SHOWING) return QStringLiteral("Showing");
  return CWindow::GetUserSettingName(Setting);
}

QString CPluginWindow::GetUserSettingValueStr(int Setting) {
  // Visible views A and B are stored as A;B in quotes. The semicolon separates names, so a view
  // name must not contain one.
  if (Setting == USER_SETTING_SHOWING) return StrConv::AddQuotes(GetVisibleViews().join(';'));
  return CWindow::GetUserSettingValueStr(Setting);
}

bool CPluginWindow::SetUserSetting(QString Name, QString ValueStr) {
  if (Name != QLatin1String("Showing")) return CWindow::SetUserSetting(Name, ValueStr);
  // Views named in the setting are shown, but others are not hidden, and names without a view are
  // passed over. The views therefore have to be added before the setting is applied.
  ShowViews(StrConv::RemoveQuotes(ValueStr).split(';'));
  return true;
}

void CPluginWindow::OnDebugSnapshotLoaded() {
  Refresh(false);
}

void CPluginWindow::OnVisibilityChanged(bool Visible) {
  if (Visible) {
    _WidenNarrowColumns();
    Refresh(false);
  }
  CWindow::OnVisibilityChanged(Visible);
}

void CPluginWindow::_WidenNarrowColumns() {
  for (CTreeView* pView : _Views) {
    if (pView == nullptr) continue;
    QHeaderView* pHeader = pView->header();
    for (int i = 0; pHeader != nullptr && i < pHeader->count(); i++) {
      // Widens just the columns that have become too narrow to read and keeps other widths: 27
      // becomes 110, 28 stays.
      if (pHeader->sectionSize(i) <= NARROW_COLUMN_WIDTH) pHeader->resizeSection(i, COLUMN_WIDTH);
    }
  }
}

//
// Views
//

bool CPluginWindow::IsViewVisible(QString ViewName) {
  CTreeView* pView = _Views.value(ViewName);
  // Qt reports a widget as visible only while its parents are shown too, so in a hidden window
  // each view answers false.
  return pView != nullptr && pView->isVisible();
}

QPixmap& CPluginWindow::GetCellIcon(int Row, int Column, CPluginDataModel* pModel) {
  // A given model takes precedence; null means the model of the current view.
  if (pModel != nullptr) return pModel->GetCellIcon(Row, Column);
  if (CPluginDataModel* pCurrent = GetCurrentModel()) return pCurrent->GetCellIcon(Row, Column);
  return _NullPixmap();
}

QString CPluginWindow::GetCellText(int Row, int Column) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->GetCellText(Row, Column) : QString();
}

int CPluginWindow::GetColumnIndex(QString ColumnName) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->GetColumnIndex(ColumnName) : -1;
}

U32 CPluginWindow::GetListViewHandle() {
  // Not a system handle but a hash of the window name cut to 32 bits; windows of the same name
  // share it.
  return (U32)(Util::HashStr(GetName()) & 0xFFFFFFFFu);
}

int CPluginWindow::GetColumnCount() {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->columnCount() : 0;
}

int CPluginWindow::GetRowCount() {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->rowCount() : 0;
}

QStringList CPluginWindow::GetVisibleViews() {
  QStringList Names;
  // Walks the name list because the map is sorted by name and would lose the order in which the
  // views were added.
  for (const QString& Name : _ViewNames) {
    if (IsViewVisible(Name)) Names << Name;
  }
  return Names;
}

CTreeView* CPluginWindow::GetFirstView() {
  return _ViewNames.isEmpty() ? nullptr : _Views.value(_ViewNames.first());
}

int CPluginWindow::AddView(QString ViewName, CTreeView* pView, CPluginDataModel* pModel) {
  if (pView == nullptr || pModel == nullptr) return -1;
  // A name already in use just makes its view current. The view and model passed in are not taken
  // over and remain with the caller.
  if (_Views.contains(ViewName)) {
    SetCurrentView(ViewName);
    return -1;
  }
  // As a child of the view the proxy is deleted with it. From here on pView->model() is the proxy,
  // so indexes coming from the view must be mapped before they are used on pModel.
  CPluginProxyDataModel* pProxy = new CPluginProxyDataModel(pView);
  pProxy->setSourceModel(pModel);
  _ViewNames.append(ViewName);
  _Views.insert(ViewName, pView);
  _Models.insert(ViewName, pModel);
  pView->setModel(pProxy);
  pView->setObjectName(ViewName);
  pView->setIndentation(0);
  pView->setAutoScroll(true);
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  pView->hide();
  if (CTableHeader* pHeader = pView->GetTableHeader()) {
    pHeader->setObjectName(ViewName);
    pHeader->StoreVisibleColumns = false;
  }
  // Without the filter, key presses in the view would not reach OnKeyPressed.
  pView->installEventFilter(this);
  connect(pView, &QAbstractItemView::doubleClicked, this, &CPluginWindow::OnItemDoubleClicked);
  // The view's custom menu request (viewport coordinates) becomes the window's context menu.
  connect(pView, &QWidget::customContextMenuRequested, this, [this, pView](const QPoint& Pos) {
    ShowContextMenu(mapFromGlobal(pView->viewport()->mapToGlobal(Pos)));
  });
  if (_pSplitter != nullptr) {
    _pSplitter->addWidget(pView);
    // addWidget appends, so the new view is at count() - 1. It cannot be dragged down to nothing.
    _pSplitter->setCollapsible(_pSplitter->count() - 1, false);
  }
  // Makes column and row calls that follow go to the new view. The focus proxy is left alone,
  // unlike in SetCurrentView.
  _CurrentViewName = ViewName;
  return 0;
}

int CPluginWindow::AddView(QString ViewName) {
  if (_pSplitter == nullptr) return -1;
  // Tested before anything is created; otherwise the other overload would refuse a view and model
  // that nobody uses.
  if (_Views.contains(ViewName)) {
    SetCurrentView(ViewName);
    return -1;
  }
  CTreeView* pView = new CTreeView(_pSplitter, true);
  pView->setSortingEnabled(true);
  return AddView(ViewName, pView, new CPluginDataModel(pView));
}

void CPluginWindow::_SetAllColumnWidths(CTreeView* pView, int Width) {
  if (pView == nullptr || pView->header() == nullptr) return;
  for (int i = 0; i < pView->header()->count(); i++)
    pView->header()->resizeSection(i, Width);
}

int CPluginWindow::AddRow() {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->AddRow() : -1;
}

int CPluginWindow::AddColumn(QString ColumnName) {
  CPluginDataModel* pModel = GetCurrentModel();
  if (pModel == nullptr) return -1;
  const int Result = pModel->AddColumn(ColumnName);
  // Resets all columns of the view, not just the new one, so SetColumnWidth has to be called after
  // the last column is added.
  _SetAllColumnWidths(GetCurrentView(), COLUMN_WIDTH);
  return Result;
}

int CPluginWindow::AddColumns(QStringList ColumnNames) {
  CPluginDataModel* pModel = GetCurrentModel();
  if (pModel == nullptr) return -1;
  const int Result = pModel->AddColumns(ColumnNames);
  _SetAllColumnWidths(GetCurrentView(), COLUMN_WIDTH);
  return Result;
}

void CPluginWindow::ExecCommand(QString Command, QVariant Arg1, QVariant Arg2, QVariant Arg3) {
  // Calls from other threads are dropped without a message, because widgets and models may be
  // touched on the GUI thread only.
  if (!APP_IsGuiThread()) return;
  // Results of the operations are not passed back. An argument that cannot be read as a number
  // converts to 0 and so means row or column 0.
  switch (_FindCommand(Command)) {
  case CMD_SET_VALUE:
    SetValue(Arg1.toInt(), Arg2.toInt(), Arg3.toString());
    break;
  case CMD_SET_ICON:
    SetIcon(Arg1.toInt(), Arg2.toInt(), Arg3.toString());
    break;
  case CMD_ADD_COLUMN:
    AddColumn(Arg1.toString());
    break;
  case CMD_REMOVE_COLUMN:
    RemoveColumn(Arg1.toInt());
    break;
  case CMD_SET_COLUMN_WIDTH:
    SetColumnWidth(Arg1.toInt(), Arg2.toInt());
    break;
  case CMD_SET_SELECTED_ROW:
    SetSelectedRow(Arg1.toInt());
    break;
  case CMD_ADD_ROW:
    AddRow();
    break;
  case CMD_REMOVE_ROW:
    RemoveRow(Arg1.toInt());
    break;
  case CMD_UNKNOWN:
    break;
  }
}

void CPluginWindow::RemoveViews() {
  // Takes widget 0 each time, since the splitter closes up as a view leaves it. Deleting a view
  // also deletes its proxy.
  while (_pSplitter != nullptr && _pSplitter->count() > 0) {
    QWidget* pWidget = _pSplitter->widget(0);
    pWidget->hide();
    pWidget->setParent(nullptr);
    delete pWidget;
  }
  // The current name is kept; lookups with it give null, so row and cell operations answer -1
  // until another view is added.
  _ViewNames.clear();
  _Views.clear();
  _Models.clear();
}

int CPluginWindow::RemoveColumns() {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->RemoveColumns() : -1;
}

int CPluginWindow::RemoveColumn(int Column) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->RemoveColumn(Column) : -1;
}

int CPluginWindow::RemoveRow(int Row) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->RemoveRow(Row) : -1;
}

int CPluginWindow::RemoveRows() {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->RemoveRows() : -1;
}

void CPluginWindow::ShowView(QString ViewName, bool Show) {
  if (CTreeView* pView = _Views.value(ViewName)) pView->setVisible(Show);
}

void CPluginWindow::ShowViews(QStringList ViewNames) {
  for (const QString& Name : ViewNames)
    ShowView(Name, true);
}

void CPluginWindow::SetCurrentView(QString ViewName) {
  // The name is not checked. An unknown one leaves no current view, and the null result then
  // removes the focus proxy.
  _CurrentViewName = ViewName;
  setFocusProxy(GetCurrentView());
}

//
// Rows, columns and cells of the current view
//

int CPluginWindow::SetValue(int Row, int Column, QString Text) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->SetValue(Row, Column, Text) : -1;
}

int CPluginWindow::SetRow(int Row, QStringList Texts) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->SetRow(Row, Texts) : -1;
}

int CPluginWindow::SetIcon(int Row, int Column, QString IconFileName) {
  CPluginDataModel* pModel = GetCurrentModel();
  return pModel != nullptr ? pModel->SetIcon(Row, Column, IconFileName) : -1;
}

void CPluginWindow::SetSelectedRow(int Row) {
  CTreeView* pView = GetCurrentView();
  CPluginDataModel* pModel = GetCurrentModel();
  if (pView == nullptr || pModel == nullptr) return;
  // Row counts in the model, not on screen: after sorting, model row 0 may be shown third, and the
  // mapping below finds it there. A row out of range gives an invalid index, which leaves the view
  // without a current item.
  QModelIndex Index = pModel->index(Row, 0);
  if (QSortFilterProxyModel* pProxy = qobject_cast<QSortFilterProxyModel*>(pView->model()))
    Index = pProxy->mapFromSource(Index);
  pView->setCurrentIndex(Index);
}

int CPluginWindow::SetColumnWidth(int Column, int Width) {
  CTreeView* pView = GetCurrentView();
  if (pView == nullptr) return -1;
  if (pView->header() == nullptr) return 0;
  pView->header()->resizeSection(Column, Width);
  return 0;
}

void CPluginWindow::SetSortByNumber(QString ColumnName, bool Numeric) {
  CPluginDataModel* pModel = GetCurrentModel();
  if (pModel != nullptr) pModel->SetSortByNumber(pModel->GetColumnIndex(ColumnName), Numeric);
}

// Sorts the current view again by the column and direction its header shows, which puts changed
// cells into order. Force does so even while the window is hidden.
void CPluginWindow::Refresh(bool Force) {
  if (!Force && !IsVisible()) return;
  CTreeView* pView = GetCurrentView();
  if (pView == nullptr || pView->header() == nullptr) return;
  const int Section = pView->header()->sortIndicatorSection();
  pView->sortByColumn(Section, pView->header()->sortIndicatorOrder());
}

void CPluginWindow::OnItemDoubleClicked(const QModelIndex& Index) {
  // sender() is the view that was double-clicked; it is set only while the slot runs from a
  // signal, so a direct call would pass null.
  OnItemActivated(sender(), Index);
}

// Index belongs to the view's model, which is the sorting proxy; an override must map it before it
// reads the plug-in model by row.
void CPluginWindow::OnItemActivated(QObject* pSource, const QModelIndex& Index) {
  (void)pSource, (void)Index;
}

void CPluginWindow::OnKeyPressed(QObject* pSource, QKeyEvent* pEvent) {
  // Key_Return is the main key, Key_Enter the one on the keypad.
  if (pEvent->key() != Qt::Key_Return && pEvent->key() != Qt::Key_Enter) return;
  if (QAbstractItemView* pView = qobject_cast<QAbstractItemView*>(pSource))
    OnItemActivated(pSource, pView->currentIndex());
}
