// CDataSamplingWindow: the data sampling window, its form, actions, frequency and events.
#include "gui/windows/timeline/CDataSamplingWindow.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CToolBar.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CDataSampler.h"
#include "gui/framework/actionrow.h"
#include "gui/framework/dsample.h"
#include "gui/framework/viewstreams.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/widgets/CMessageBox.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "gui/windows/timeline/CDataSamplingModel.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/windows/timeline/sampletable.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"

namespace {

// Runs the data sampling window: a Setup page with the expressions and a Samples page with the
// recorded values, switched by a tab bar. User edits from menus, dialogs and drops go out as
// commands, while AddExpressions, RemoveExpression and Clear do the work on the setup model. Each
// of these stops the sampler, empties the samples and resets the sample table, and the first two
// start sampling again. The sampling rate lives in a system variable that the combo box and the
// menu edit and that OnSysVarChanged applies. A timer handler refreshes the visible page while the
// target runs.
constexpr int ACTION_TIMELINE_RESET = ACTION_ID("Timeline.Reset");
constexpr int ACTION_WINDOW_ADD = ACTION_ID("Window.Add");
constexpr int ACTION_WINDOW_REMOVE = ACTION_ID("Window.Remove");
constexpr int ACTION_DATA_GRAPH_ADD = ACTION_ID("DataGraph.Add");
constexpr I64 AUTO_SIZE_MS = 2000;       // column auto-size period
constexpr I64 REPAINT_MS = 50;           // repaint period while the target runs
constexpr I64 STATUS_MS = 200;           // status signal period
constexpr int STAT_MAX_DELTA = 9;        // graph statistic: the largest gap (ps)
constexpr int STAT_MAX_DELTA_INDEX = 10; // and the sample that ends it
constexpr int PAGE_SETUP = 0;
constexpr int PAGE_SAMPLES = 1;

const char* const _sName = "Data Sampling";

// The frequency choices of the combo box, in order.
const char* const _asFreqItems[] = {"Off",   "100 Hz", "200 Hz", "500 Hz", "1 kHz",
                                    "2 kHz", "5 kHz",  "10 kHz", "max"};

const char* const _sTabStyle = "QTabBar::tab {padding-top:2px; padding-bottom:3px; "
                               "padding-left:12px; padding-right:12px;}\n"
                               "QTabWidget::tab-bar{left:0px;top: 4px}\n"
                               "QTabBar{qproperty-drawBase:0}";
const char* const _sStackStyle = "QTabBar::tab {padding-top:6px; padding-bottom:1px; "
                                 "padding-left:12px; padding-right:12px;}\n"
                                 "QTabWidget::tab-bar{left:0px}\n"
                                 "QTabBar{qproperty-drawBase:0}";

// Marks a command action made before the window (MakeCommandActions).
const char* const _sMadeBeforeProperty = "madeBeforeWindow";

// clang-format off
const FORM_ACTION_ROW _RowRemove = {"actionDataGraphRemove", "&Remove", "Remove Selected Item",
  "Remove Symbol from Watched Data", nullptr, "Del", "cross-script.png",
  false, false, false};
const FORM_ACTION_ROW _RowGraph = {"actionDataGraphAdd", "&Graph", "Graph Symbol",
  "Add Symbol to Traced Data", nullptr, nullptr, "signal-add.png",
  false, false, false};
// clang-format on

CDataSamplingWindow* _pInstance = nullptr;
// Replacement time source in milliseconds for the periodic work; while it is null, _NowMs uses the
// system clock.
CDataSamplingWindow::CLOCK_FUNC* _pfClock = nullptr;

I64 _NowMs() {
  return _pfClock ? _pfClock() : QDateTime::currentMSecsSinceEpoch();
}

I64 _Speed() {
  // Read afresh on each call, so the window holds no copy of the rate that could fall out of step
  // with the variable.
  return SYSVAR_GetInt(VAR_HSS_SPEED);
}

CDevice* _Device() {
  // Does not create a device, so callers have to handle null.
  return CDevice::GetIfCreated();
}

QString _Msg(MSG_ID Id) {
  char acBuf[MSG_TEXT_SIZE];
  // fromUtf8 copies the text, which must happen before the local buffer goes out of scope.
  return QString::fromUtf8(MSG_FormatPlain(Id, acBuf, sizeof(acBuf)));
}

// The Samples table as the plot pane sees it. The constructor makes and registers it, and the
// destructor deletes it if it is still the registered one.
CSampleTableRows* _pSampleTable = nullptr;

} // namespace

// Optional hook that stores a changed system variable; nothing is stored while it is null.
CDataSamplingWindow::SAVE_SYSVAR_FUNC* CDataSamplingWindow::s_pfSaveSysVar = nullptr;

void CDataSamplingWindow::SetClock(CLOCK_FUNC* pfClock) {
  _pfClock = pfClock;
}

CDataSamplingWindow* CDataSamplingWindow::GetInstance(QWidget* pParent) {
  // The parent counts just for the call that creates the window; later calls return the existing
  // one and ignore it.
  if (_pInstance == nullptr) _pInstance = new CDataSamplingWindow(pParent);
  return _pInstance;
}

CDataSamplingWindow* CDataSamplingWindow::GetIfCreated() {
  return _pInstance;
}

bool CDataSamplingWindow::CanSampleExpression(const QString& Text) {
  QString Message;
  // The reason for a refusal is dropped here; AddExpression in the setup model is what logs it.
  return CDataSamplingSetupModel::CheckExpression(Text, Message);
}

CDataSamplingWindow::CDataSamplingWindow(QWidget* pParent)
    : CModelViewWindow(pParent, QString::fromLatin1(_sName)) {
  if (_pInstance == nullptr) _pInstance = this; // one per program, however it was made
  CTreeView* pView = new CTreeView(this, true);
  m_pSetupModel = new CDataSamplingSetupModel(pView);
  // The view owns the setup model from here on and deletes it with itself, which the destructor
  // has to allow for.
  m_pSetupModel->setParent(pView);
  SetTreeView(pView, true);
  SetDataModel(m_pSetupModel, nullptr);
  // _BuildForm comes first: it creates the tool bar frame that _BuildToolBar fills and the table
  // that the lines below set up. It also needs the view to be in place already, because it moves
  // the base's central widget into the Setup page.
  _BuildForm();
  _BuildActions();
  _BuildToolBar();
  pView->setContextMenuPolicy(Qt::CustomContextMenu);
  pView->setDragDropMode(QAbstractItemView::DragDrop);
  pView->setAcceptDrops(true);
  pView->viewport()->setAcceptDrops(true);
  pView->header()->setObjectName(QStringLiteral("Data Sampling Setup"));
  connect(pView, &QWidget::customContextMenuRequested, this,
          &CDataSamplingWindow::OnContextMenuSetupRequested);
  m_pSampleModel = new CDataSamplingModel();
  m_pSampleModel->setParent(this);
  m_pTable->SetModel(m_pSampleModel);
  m_pTable->setObjectName(QStringLiteral("Data Sampling Table"));
  m_pTable->GetTable()->horizontalHeader()->setObjectName(QStringLiteral("Data Sampling Table"));
  m_pTable->SetProgressTitle(_Msg(MSG_EXPORTING_DATA_SAMPLING));
  SAMPLETABLE_UseStatusBarProgress(m_pTable);
  m_pTable->setContextMenuPolicy(Qt::NoContextMenu);
  m_pTable->SetFont(GetAppFont(FONT_ITEM_VALUE));
  CTableWidget::s_pfDataSamplingExportPath = &CDataSamplingWindow::GetDefaultExportPath;
  // An adapter left by an earlier window is dropped before its pointer is overwritten; deleting
  // null does nothing.
  delete _pSampleTable;
  _pSampleTable = new CSampleTableRows(m_pTable);
  PLOTPANE_SetSampleTable(QStringLiteral("graphPainterData"), _pSampleTable);
  SetFlag(WF_ADD_ROW, true);
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CLEAR_ON_PROJECT_CLOSE, true);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetUpdatePolicy(UPDATE_WHEN_OPEN);
  SetSyntaxColoring(true);
  setFocusProxy(pView->viewport());
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Key presses of these widgets pass through eventFilter, which turns Tab into a cycle over the
  // view, the table and the combo box.
  pView->installEventFilter(this);
  m_pTable->installEventFilter(this);
  m_pTable->GetTable()->installEventFilter(this);
  m_pComboBox->installEventFilter(this);
  // The sampler belongs to the view streams. The window borrows it, forwards start, stop and reset
  // to it and listens to its signals, but does not delete it.
  m_pSampler = CViewStreams::GetInstance()->GetDataSampler();
  connect(m_pSampler, &CDataSampler::Updated, this, [this](U64 Pc, I32 PcStatus) {
    // The sample table takes over the new count before the window updates, so that the update does
    // not work with an outdated number of rows.
    _OnSamplesChanged();
    Update(Pc, (U8)PcStatus);
  });
  connect(m_pSampler, &CDataSampler::SamplesReset, this, [this] { _OnSamplesChanged(); });
  // Clear uses the sampler and both models, so it cannot run any earlier than this.
  Clear();
  // The tab signal is not connected until OnGuiInitComplete, so the page for the current tab is
  // chosen by hand here.
  OnTabIndexChanged();
}

CDataSamplingWindow::~CDataSamplingWindow() {
  if (_pInstance == this) _pInstance = nullptr;
  // The adapter is unregistered before it is deleted, so that the plot pane keeps no pointer to
  // it. If another table has been registered under the name, that registration stays.
  if (PLOTPANE_GetSampleTable(QStringLiteral("graphPainterData")) == _pSampleTable) {
    PLOTPANE_SetSampleTable(QStringLiteral("graphPainterData"), nullptr);
    delete _pSampleTable;
    _pSampleTable = nullptr;
  }
  // The Setup view owns the setup model: the base's pointers go before the view does.
  SetDataModel(nullptr, nullptr);
}

void CDataSamplingWindow::_BuildForm() {
  setObjectName(QStringLiteral("DataSamplingWindow"));
  resize(630, 388);
  setWindowIcon(GetIcon(QStringLiteral("window-symbol-trace.png")));
  // Taken out before the new central widget is set, because QMainWindow deletes the widget that
  // setCentralWidget replaces. It goes into the Setup page below.
  QWidget* pFilter = takeCentralWidget(); // the filter header framing the Setup view
  QWidget* pCentral = new QWidget(this);
  pCentral->setObjectName(QStringLiteral("centralwidget"));
  QVBoxLayout* pLayout = new QVBoxLayout(pCentral);
  pLayout->setObjectName(QStringLiteral("verticalLayout"));
  QFrame* pTabBar = new QFrame(pCentral);
  pTabBar->setObjectName(QStringLiteral("frameTabBar"));
  pTabBar->setFrameShape(QFrame::NoFrame);
  pTabBar->setFrameShadow(QFrame::Plain);
  QHBoxLayout* pBarLayout = new QHBoxLayout(pTabBar);
  pBarLayout->setObjectName(QStringLiteral("horizontalLayout"));
  m_pTabWidget = new QTabWidget(pTabBar);
  m_pTabWidget->setObjectName(QStringLiteral("tabWidget"));
  m_pTabWidget->setFocusPolicy(Qt::StrongFocus);
  m_pTabWidget->setAutoFillBackground(true);
  m_pTabWidget->setTabShape(QTabWidget::Triangular);
  m_pTabWidget->setDocumentMode(true);
  m_pTabWidget->setStyleSheet(QString::fromLatin1(_sTabStyle));
  // The two tab pages stay empty: the tab widget serves as a mere tab bar, and the contents live
  // in the stacked widget below. OnTabIndexChanged keeps the two in step.
  QWidget* pTabSetup = new QWidget();
  pTabSetup->setObjectName(QStringLiteral("tabSetup"));
  QWidget* pTabSamples = new QWidget();
  pTabSamples->setObjectName(QStringLiteral("tabSamples"));
  m_pTabWidget->addTab(pTabSetup, QStringLiteral("Setup"));
  m_pTabWidget->addTab(pTabSamples, QStringLiteral("Samples"));
  m_pTabWidget->setCurrentIndex(0);
  // The Maximum policy stops the tab widget from growing beyond its size hint, which leaves the
  // height to the stacked widget.
  m_pTabWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  pBarLayout->addWidget(m_pTabWidget);
  m_pFrameToolBar = new QFrame(pTabBar);
  m_pFrameToolBar->setObjectName(QStringLiteral("frameToolBar"));
  m_pFrameToolBar->setFrameShape(QFrame::NoFrame);
  m_pFrameToolBar->setFrameShadow(QFrame::Raised);
  m_pFrameToolBar->setAutoFillBackground(true);
  pBarLayout->addWidget(m_pFrameToolBar);
  pLayout->addWidget(pTabBar);
  m_pStacked = new QStackedWidget(pCentral);
  m_pStacked->setObjectName(QStringLiteral("stackedWidget"));
  m_pStacked->setAutoFillBackground(true);
  m_pStacked->setStyleSheet(QString::fromLatin1(_sStackStyle));
  QWidget* pPageSetup = new QWidget();
  pPageSetup->setObjectName(QStringLiteral("pageSetup"));
  QVBoxLayout* pSetupLayout = new QVBoxLayout(pPageSetup);
  pSetupLayout->setObjectName(QStringLiteral("verticalLayout_2"));
  if (pFilter != nullptr) pSetupLayout->addWidget(pFilter);
  QWidget* pPageSamples = new QWidget();
  pPageSamples->setObjectName(QStringLiteral("pageSamples"));
  QHBoxLayout* pSamplesLayout = new QHBoxLayout(pPageSamples);
  pSamplesLayout->setObjectName(QStringLiteral("horizontalLayout_4"));
  m_pTable = new CTableWidget(pPageSamples);
  m_pTable->setFocusPolicy(Qt::StrongFocus);
  pSamplesLayout->addWidget(m_pTable);
  // The order of the pages, like that of the tabs above, must match PAGE_SETUP (0) and
  // PAGE_SAMPLES (1).
  m_pStacked->addWidget(pPageSetup);
  m_pStacked->addWidget(pPageSamples);
  pLayout->addWidget(m_pStacked);
  for (QLayout* p : {(QLayout*)pLayout, (QLayout*)pBarLayout, (QLayout*)pSetupLayout,
                     (QLayout*)pSamplesLayout}) {
    p->setSpacing(0);
    p->setContentsMargins(0, 0, 0, 0);
  }
  setCentralWidget(pCentral);
  SetWindowTitle(QString::fromLatin1(_sName));
}

QList<QAction*> CDataSamplingWindow::MakeCommandActions(QWidget* pOwner) {
  // Lets the Graph command exist before the window does. If the action has been made already, by
  // an earlier call or by the window, the result is empty and nothing changes.
  if (ACTION_GetQAction(ACTION_DATA_GRAPH_ADD) != nullptr) return {};
  QAction* pAction = ACTIONROW_Make(pOwner, _RowGraph);
  // The mark tells the window to adopt this action instead of making a second one, and not to
  // connect it.
  pAction->setProperty(_sMadeBeforeProperty, true);
  ACTION_LinkWidgetActions(pOwner);
  return {pAction};
}

void CDataSamplingWindow::RunCommandAction(QAction* pAction) {
  // The owner of an action made before the window passes its trigger on through here; other
  // actions are ignored.
  if (pAction == m_pActionGraph) OnActionDataGraphAddTriggered();
}

void CDataSamplingWindow::_BuildActions() {
  m_pActionRemove = ACTIONROW_Make(this, _RowRemove);
  // The command's action made before the window is the window's.
  QAction* pMade = ACTION_GetQAction(ACTION_DATA_GRAPH_ADD);
  // An existing action without the mark is not adopted; the window then makes its own.
  const bool Before = pMade != nullptr && pMade->property(_sMadeBeforeProperty).toBool();
  m_pActionGraph = Before ? pMade : ACTIONROW_Make(this, _RowGraph);
  if (_Form.pAdd != nullptr) {
    _Form.pAdd->setText(QStringLiteral("Add &Expression..."));
    _Form.pAdd->setIcon(GetIcon(QStringLiteral("symbol-plus.png")));
    addAction(_Form.pAdd);
  }
  if (_Form.pClear != nullptr) {
    _Form.pClear->setText(QStringLiteral("&Remove All"));
    addAction(_Form.pClear);
  }
  addAction(m_pActionRemove);
  ACTION_LinkWidgetActions(this);
}

void CDataSamplingWindow::_BuildToolBar() {
  QToolBar* pToolBar = new QToolBar(m_pFrameToolBar);
  SetToolBarLook(pToolBar, TOOLBAR_LOOK_PLAIN);
  QHBoxLayout* pLayout = new QHBoxLayout(m_pFrameToolBar);
  pLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
  pLayout->setSpacing(0);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->addWidget(pToolBar);
  _pToolBar = pToolBar;
  QLabel* pLabel = new QLabel(QStringLiteral("Sampling Freq:  "), pToolBar);
  pLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pToolBar->addWidget(pLabel);
  m_pComboBox = new QComboBox(pToolBar);
  for (const char* s : _asFreqItems)
    m_pComboBox->addItem(QString::fromLatin1(s), QVariant());
  m_pComboBox->setFrame(false);
  m_pComboBox->setEditable(false);
  // Selected before the signal is connected, so that showing the current rate does not run the
  // change handler.
  _SelectSpeedText(_Speed());
  pToolBar->addWidget(m_pComboBox);
  connect(m_pComboBox, &QComboBox::currentIndexChanged, this,
          &CDataSamplingWindow::OnComboBoxSamplFreqIdxChanged);
}

void CDataSamplingWindow::OnGuiInitComplete() {
  ConnectAction(m_pActionRemove, this, &CDataSamplingWindow::OnActionRemoveTriggered);
  // Connecting the adopted action here as well would run the command twice for one trigger.
  if (!m_pActionGraph->property(_sMadeBeforeProperty).toBool()) // its owner runs it
    ConnectAction(m_pActionGraph, this, &CDataSamplingWindow::OnActionDataGraphAddTriggered);
  // The unique connection type keeps a repeated call from adding a second connection to the same
  // slot.
  connect(m_pTabWidget, &QTabWidget::currentChanged, this, &CDataSamplingWindow::OnTabIndexChanged,
          Qt::UniqueConnection);
  connect(m_pTable, &CTableWidget::RowSelected, this, &CDataSamplingWindow::OnSampleListRowSelected,
          Qt::UniqueConnection);
}

void CDataSamplingWindow::_SelectSpeedText(I64 Value) {
  // The match is exact, so the item texts must be spelled like the variable's value texts. A rate
  // without an item, such as one set by SetRefreshRate, leaves the box as it is.
  const int i = m_pComboBox->findText(SYSVAR_GetValueTextById(VAR_HSS_SPEED, Value),
                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0 && i != m_pComboBox->currentIndex()) m_pComboBox->setCurrentIndex(i);
}

// ---- The expression list ----

QStringList CDataSamplingWindow::_FilterNewExpressions(const QStringList& Texts) const {
  QStringList New;
  for (const QString& s : Texts) {
    // Drops texts that are already in the table as well as repeats within the list, and keeps the
    // order. With "a" in the table, the list a, b, b, c gives b, c.
    if (!New.contains(s) && m_pSetupModel->FindExpression(s) < 0) New.append(s);
  }
  return New;
}

// Adds several expressions with a single reset and a single restart of the sampler. The samples
// recorded so far are lost as soon as one expression is accepted, so confirmation is up to the
// callers. If all are known already or refused, the ring and the sampler stay untouched.
void CDataSamplingWindow::AddExpressions(const QStringList& Texts, bool Select) {
  const QStringList New = _FilterNewExpressions(Texts);
  if (New.isEmpty()) return;
  CDevice* pDevice = _Device();
  // Just a notice: the expressions are added even when the device cannot sample them.
  if (pDevice != nullptr && pDevice->GetBMACapability() != 1) {
    LOG_Info(_Msg(MSG_NO_DATA_SAMPLING));
  }
  // Remembered before the model reset and the restart, so that the focus can go back to the view
  // at the end.
  const bool HadFocus = HasFocus();
  const int OldCount = m_pSetupModel->Expressions.size();
  m_pSetupModel->BeginResetModel();
  for (const QString& s : New)
    m_pSetupModel->AddExpression(s);
  m_pSetupModel->EndResetModel();
  // The setup model may refuse texts, so the growth of the list is counted and not the length of
  // New. Of three new texts with one refused, Added is 2.
  const int Added = m_pSetupModel->Expressions.size() - OldCount;
  // Rebuilding the ranges empties the ring: only when a row was added.
  if (Added <= 0) return;
  m_pSetupModel->RebuildRanges();
  StopSampling();
  ResetSamples();
  // Forced, because the new expressions add columns even when the sample count is the same as
  // before, for instance 0.
  _OnSamplesChanged(true);
  StartSampling();
  // The accepted expressions are the last Added rows, as the setup model appends them.
  if (Select) _SetDefaultDisplayFormats(Added);
  if (HadFocus) GetTreeView()->viewport()->setFocus();
  emit ContentChanged();
}

void CDataSamplingWindow::AddExpression(const QString& Text) {
  AddExpressions(QStringList{Text}, true);
  // Shows the Setup page even when the expression was refused or known already.
  m_pTabWidget->setCurrentIndex(PAGE_SETUP);
}

void CDataSamplingWindow::AddItem(QString Text) {
  AddExpression(Text);
}

void CDataSamplingWindow::_SetDefaultDisplayFormats(int Count) {
  const int n = m_pSetupModel->Expressions.size();
  // Walks up from the last row: with 5 rows and a Count of 2 it handles rows 4 and 3. The second
  // condition guards against a Count larger than the table.
  for (int Row = n - 1; Row >= n - Count && Row >= 0; Row--) {
    const CSymbol Sym = m_pSetupModel->GetSymbol(Row);
    // Without a valid symbol the type is unknown, and the row keeps the format it has.
    if (!Sym.IsValid()) continue;
    const QString Base = Sym.Type.GetPlainBaseText();
    // Floating-point values keep the base's format; neither hexadecimal nor decimal is forced on
    // them.
    if (Base == QLatin1String("float") || Base == QLatin1String("double")) continue;
    // Pointers, arrays and references are shown in hexadecimal, the rest in decimal.
    const bool Hex = Sym.Kind == TYPE_KIND_POINTER || Sym.Kind == TYPE_KIND_ARRAY ||
                     Sym.Kind == TYPE_KIND_REFERENCE;
    m_pSetupModel->SetDataRecursive(m_pSetupModel->index(Row, 0), ROLE_DISPLAY_FORMAT,
                                    Hex ? DISPLAY_FORMAT_HEX : DISPLAY_FORMAT_DEC, false, true);
  }
}

void CDataSamplingWindow::RemoveExpression(const QString& Text) {
  const I32 Row = m_pSetupModel->FindExpression(Text);
  // An unknown text ends here, before the samples are discarded.
  if (Row < 0) return;
  // The removal resets the model, which makes a view forget its state, so the state is saved
  // before and restored after.
  CModelViewWindow::BackupState();
  m_pSetupModel->RemoveExpression(Row);
  CModelViewWindow::RestoreState(VSE_RESTORE_ALL);
  StopSampling();
  ResetSamples();
  _OnSamplesChanged(true);
  StartSampling();
  emit ContentChanged();
}

void CDataSamplingWindow::RemoveItem(QString Text) {
  RemoveExpression(Text);
}

void CDataSamplingWindow::Clear() {
  // Sampling stops before the list is emptied, so no sample is taken for expressions that are
  // going away. It is not started again, since nothing is left to sample.
  StopSampling();
  ResetSamples();
  m_pSetupModel->Clear();
  m_pSampleModel->Clear();
  _OnSamplesChanged(true);
  UpdateActions();
  emit ContentChanged();
}

QStringList CDataSamplingWindow::GetExpressions() const {
  QStringList Texts;
  for (const CExpression& e : m_pSetupModel->Expressions)
    Texts.append(e.GetText());
  return Texts;
}

QString CDataSamplingWindow::GetExpressionText(I32 Row) const {
  // A row outside the table gives an invalid index, and the add row has no text; both come back as
  // an empty string.
  return m_pSetupModel->data(m_pSetupModel->index(Row, 0), Qt::DisplayRole).toString();
}

CSymbol CDataSamplingWindow::GetSymbol(I32 Row) const {
  return m_pSetupModel->GetSymbol(Row);
}

// ---- The acquisition ----

void CDataSamplingWindow::StartSampling() {
  m_pSampler->StartSampling();
}
void CDataSamplingWindow::StopSampling() {
  m_pSampler->StopSampling();
}
void CDataSamplingWindow::ResetSamples() {
  m_pSampler->ResetSamples();
}
void CDataSamplingWindow::UpdateReadTimer() {
  m_pSampler->UpdateReadTimer();
}

// The sample model follows the ring and the expression list: a reset whenever the count it
// reported or its columns changed.
void CDataSamplingWindow::_OnSamplesChanged(bool ColumnsChanged) {
  const U64 n = DSAMPLE_GetCount();
  // Avoids a reset of the table on each notice. When 100 samples are shown and the count is still
  // 100, nothing happens here, and changed values at the same count are left to the data-changed
  // notice in Repaint.
  if (n == m_ShownCount && !ColumnsChanged) return;
  m_pSampleModel->BeginResetModel();
  m_ShownCount = n;
  m_pSampleModel->EndResetModel();
}

bool CDataSamplingWindow::IsUpdating() {
  return m_pSampler->IsUpdating();
}

// The sampler (the view's) started over at an attach before the windows hear of it.
void CDataSamplingWindow::OnDeviceConnectDone(I32) {
  Repaint();
  UpdateActions();
}

void CDataSamplingWindow::OnDeviceResetDone(U64 NewPC, I32 ResetMode) {
  InvalidateItemStates();
  CModelViewWindow::OnDeviceResetDone(NewPC, ResetMode);
}

// ---- Actions ----

bool CDataSamplingWindow::_ConfirmClear() const {
  // An empty ring needs no question, as no samples would be lost. The commands that change the
  // list from this window ask here first.
  return DSAMPLE_GetCount() == 0 || AskClearSamplingData() == 1; // 1: Yes
}

void CDataSamplingWindow::OnActionAddTriggered() {
  CInputDialog Dialog(this);
  Dialog.SetTitleFromActionText(QStringLiteral("Add Expression"));
  Dialog.pGroupBox->setTitle(QStringLiteral("Expression"));
  Dialog.pGroupBox->setVisible(true);
  Dialog.pLineEdit->clear();
  Dialog.setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/symbol-plus.png")));
  const QString Text = Dialog.GetText();
  // Empty text ends the action before the user is asked about the samples.
  if (Text.isEmpty() || !_ConfirmClear()) return;
  // The command reads its arguments when triggered, so they are set first.
  ACTION_SetArgVariants(ACTION_WINDOW_ADD, GetName(), Text);
  ACTION_Trigger(ACTION_WINDOW_ADD);
}

void CDataSamplingWindow::OnActionDataGraphAddTriggered() {
  if (!ACTION_CheckArgCount(ACTION_DATA_GRAPH_ADD, 1)) return;
  // Read before the arguments are cleared below; afterwards the text would be gone.
  const QString Text = ACTION_GetArg(ACTION_DATA_GRAPH_ADD);
  if (QAction* p = ACTION_GetQAction(ACTION_DATA_GRAPH_ADD)) p->setData(0);
  if (!_ConfirmClear()) {
    UpdateActions();
    return;
  }
  // The Graph command's own arguments are cleared before it hands over to Window.Add, so they do
  // not linger for its next use.
  ACTION_ClearArgsAndResult(ACTION_DATA_GRAPH_ADD);
  ACTION_Execute(ACTION_WINDOW_ADD, GetName(), Text);
  UpdateActions();
}

void CDataSamplingWindow::OnActionRemoveTriggered() {
  // The view shows a filtered and sorted copy, so its index has to be mapped before the row number
  // means anything in the setup model.
  const QModelIndex Index = MapToModel(GetTreeView()->currentIndex());
  if (!Index.isValid() || !_ConfirmClear()) return;
  // The add row stands for no expression, so the command receives an empty text for it.
  const QString Text = m_pSetupModel->IsAddRow(Index) ? QString() : GetExpressionText(Index.row());
  ACTION_SetArgVariants(ACTION_WINDOW_REMOVE, GetName(), Text);
  ACTION_Trigger(ACTION_WINDOW_REMOVE);
}

void CDataSamplingWindow::OnActionRemoveAllTriggered() {
  if (AskClearForAction(_Form.pClear) != 1) return;
  OnActionClearTriggered();
}

void CDataSamplingWindow::OnActionShowToolbarTriggered() {
  // Without the menu action, or with it unchecked, the tool bar is hidden.
  m_pFrameToolBar->setVisible(_Form.pShowToolbar != nullptr && _Form.pShowToolbar->isChecked());
}

// ---- Sampling frequency ----

void CDataSamplingWindow::OnComboBoxSamplFreqIdxChanged(int) {
  // Kept in a variable because constData points into it during the conversion below.
  const QByteArray Text = m_pComboBox->currentText().toUtf8();
  const I64 v = SYSVAR_TextToValue(SYSVAR_GetEntry(VAR_HSS_SPEED), Text.constData(), nullptr);
  // Ends the circle between box and variable: OnSysVarChanged selects the item, which calls this
  // handler again with the value the variable already has.
  if (v == _Speed()) return;
  if (s_pfSaveSysVar) s_pfSaveSysVar(VAR_HSS_SPEED, v);
  // The sampler is not touched here; it is restarted in OnSysVarChanged, whichever way the
  // variable was edited.
  ACTION_ExecEditSysVar(VAR_HSS_SPEED, v, true);
}

void CDataSamplingWindow::OnSysVarChanged(int VarID, I64 Value) {
  if (VarID == VAR_HSS_SPEED) {
    _SelectSpeedText(Value);
    // Stopping and starting makes the sampler run at the new rate. The samples are kept, as there
    // is no reset here.
    StopSampling();
    StartSampling();
  }
  Repaint();
}

void CDataSamplingWindow::SetRefreshRate(int FreqHz) {
  // Goes through the system variable and leaves the combo box alone, which follows in
  // OnSysVarChanged.
  ACTION_ExecEditSysVar(VAR_HSS_SPEED, FreqHz, false);
}

int CDataSamplingWindow::GetRefreshRate() {
  return (int)_Speed();
}

QMenu* CDataSamplingWindow::_CreateSamplingFreqMenu(QMenu* pParent) {
  QMenu* pFreq = pParent->addMenu(QStringLiteral("Sampling Fre&quency"));
  // Menu entries are created in the order of the combo box items, since the handler uses an
  // entry's position as the box's index.
  for (int i = 0; i < m_pComboBox->count(); i++) {
    QAction* pAction = pFreq->addAction(m_pComboBox->itemText(i));
    pAction->setCheckable(true);
    pAction->setChecked(i == m_pComboBox->currentIndex());
  }
  connect(pFreq, &QMenu::triggered, this, &CDataSamplingWindow::OnSamplingFreqMenuActionTriggered);
  return pFreq;
}

void CDataSamplingWindow::OnSamplingFreqMenuActionTriggered(QAction* pAction) {
  // The action is normally a child of the menu that created it; if its parent is something else,
  // the menu that sent the signal is used.
  const QMenu* pMenu = qobject_cast<const QMenu*>(pAction->parent());
  if (pMenu == nullptr) pMenu = qobject_cast<const QMenu*>(sender());
  if (pMenu == nullptr) return;
  const int i = pMenu->actions().indexOf(pAction);
  // Selecting the item in the box runs its change handler, so the menu and the box share one way
  // of setting the rate.
  if (i >= 0) m_pComboBox->setCurrentIndex(i);
}

// ---- Context menus ----

QList<QAction*> CDataSamplingWindow::GetContextMenuActions() {
  return CModelViewWindow::GetContextMenuActions();
}

QMenu* CDataSamplingWindow::BuildContextMenu(QPoint ViewPos) {
  UpdateActions();
  // Null means there is no menu to show, and callers must check for it. Otherwise the menu belongs
  // to the caller, who deletes it after use.
  if (IsEmpty() || !isVisible()) return nullptr;
  CPopupMenu* pMenu = new CPopupMenu(this);
  FirstMenuSeparator();
  // May be null when no such action is registered, hence the checks below.
  QAction* pTimelineReset = ACTION_GetQAction(ACTION_TIMELINE_RESET);
  if (m_pStacked->currentIndex() == PAGE_SETUP) {
    const QModelIndex Index = MapToModel(GetTreeView()->currentIndex());
    // Offered for top-level rows; members below an expression cannot be removed on their own.
    if (Index.isValid() && !Index.parent().isValid()) pMenu->addAction(m_pActionRemove);
    pMenu->addAction(NextMenuSeparator());
    // With no current row there is no item to act on, so the display format is offered for all
    // rows at once.
    if (!Index.isValid()) {
      AddDisplayAllAsMenu(pMenu);
    } else {
      AddContextMenuItems(ViewPos, pMenu);
    }
    _CreateSamplingFreqMenu(pMenu);
    pMenu->addAction(NextMenuSeparator());
    if (_Form.pAdd != nullptr) pMenu->addAction(_Form.pAdd);
    if (_Form.pClear != nullptr) pMenu->addAction(_Form.pClear);
    pMenu->addAction(NextMenuSeparator());
    if (pTimelineReset != nullptr) pMenu->addAction(pTimelineReset);
    AddContextMenuActions(pMenu);
  } else {
    _CreateSamplingFreqMenu(pMenu);
    // The Samples page adds the table's own actions; its widget shows no context menu itself.
    pMenu->addActions(m_pTable->actions());
    if (pTimelineReset != nullptr) pMenu->addAction(pTimelineReset);
    pMenu->addAction(NextMenuSeparator());
    if (_Form.pShowToolbar != nullptr) pMenu->addAction(_Form.pShowToolbar);
  }
  return pMenu;
}

void CDataSamplingWindow::OnContextMenuRequested(QPoint Pos) {
  if (m_pStacked->currentIndex() == PAGE_SETUP) {
    // Pos is relative to the window, but the Setup handler expects viewport coordinates. The
    // Samples handler takes it unchanged and maps it to the screen itself.
    OnContextMenuSetupRequested(GetTreeView()->viewport()->mapFrom(this, Pos));
  } else {
    OnContextMenuSamplesRequested(Pos);
  }
}

void CDataSamplingWindow::OnContextMenuSetupRequested(QPoint ViewPos) {
  QMenu* pMenu = BuildContextMenu(ViewPos);
  if (pMenu == nullptr) return;
  ExecViewportMenu(pMenu, ViewPos);
  // Built anew for each request, so the entries fit the current row and page, and deleted here
  // because BuildContextMenu hands over ownership.
  delete pMenu;
}

void CDataSamplingWindow::OnContextMenuSamplesRequested(QPoint Pos) {
  QMenu* pMenu = BuildContextMenu(Pos);
  if (pMenu == nullptr) return;
  if (!pMenu->isEmpty()) ExecPopupMenu(pMenu, mapToGlobal(Pos));
  delete pMenu;
}

// ---- Tabs, keys, focus ----

void CDataSamplingWindow::OnTabIndexChanged() {
  // Asked before the page changes, because hiding the page with the focused widget moves the focus
  // elsewhere.
  const bool Focus = HasFocus();
  if (m_pTabWidget->currentIndex() == PAGE_SETUP) {
    m_pStacked->setCurrentIndex(PAGE_SETUP);
    if (Focus) GetTreeView()->viewport()->setFocus();
  } else {
    m_pStacked->setCurrentIndex(PAGE_SAMPLES);
    // Brings the selected sample back into view, as the selection may have changed while the page
    // was hidden.
    m_pTable->ScrollToRow(m_pTable->GetSelectedRow());
    if (Focus) m_pTable->setFocus();
  }
  Repaint();
}

bool CDataSamplingWindow::OnTabKeyPressed() {
  QWidget* pFocus = QApplication::focusWidget();
  // The table is a compound widget, so focus on one of its children counts as being in the table.
  const bool InTable = pFocus != nullptr && (pFocus == m_pTable || m_pTable->isAncestorOf(pFocus));
  // A combo box hidden with the tool bar (or folded into its overflow menu) takes no focus:
  // the cycle goes on from the table to the Setup view.
  const bool ComboShown = m_pComboBox->isVisible() && m_pComboBox->isEnabled();
  // The cycle runs from the Setup view to the table, then to the combo box and back to the view.
  // Focus anywhere else is treated like the Setup view and goes to the table.
  if (InTable && ComboShown) {
    m_pComboBox->setFocus();
  } else if (InTable || pFocus == m_pComboBox) {
    m_pTabWidget->setCurrentIndex(PAGE_SETUP);
    GetTreeView()->viewport()->setFocus();
  } else {
    m_pTabWidget->setCurrentIndex(PAGE_SAMPLES);
    m_pTable->setFocus();
  }
  // The key counts as handled in each case, so Qt does not move the focus a second time.
  return true;
}

bool CDataSamplingWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
  // Drops on the Setup view come here; the base sees only the window's own.
  CTreeView* pView = GetTreeView();
  // Events can arrive before the form is built, while there is no table yet; the base handles
  // those.
  if (pView == nullptr || m_pTable == nullptr)
    return CModelViewWindow::eventFilter(pWatched, pEvent);
  if (pWatched == pView->viewport() || pWatched == pView) {
    if (pEvent->type() == QEvent::DragEnter) {
      OnDragEnter(static_cast<QDragEnterEvent*>(pEvent));
      // A drag that OnDragEnter did not accept is passed on to the view instead of being
      // swallowed.
      return pEvent->isAccepted();
    }
    if (pEvent->type() == QEvent::Drop) {
      OnDragDrop(static_cast<QDropEvent*>(pEvent));
      // Consumed even when OnDragDrop ignored it, so the view does not process the drop as well.
      return true;
    }
  }
  // Shift+Tab arrives from Qt as Key_Backtab and so is not part of this cycle.
  if (pEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Tab) {
    QWidget* p = qobject_cast<QWidget*>(pWatched);
    const bool Ours = p != nullptr && (p == pView || pView->isAncestorOf(p) || p == m_pTable ||
                                       m_pTable->isAncestorOf(p) || p == m_pComboBox);
    if (Ours) return OnTabKeyPressed();
  }
  return CModelViewWindow::eventFilter(pWatched, pEvent);
}

void CDataSamplingWindow::OnFocusChanged(bool HasFocus) {
  // Puts the focus on the content of the current tab before the base reacts to the change.
  OnTabIndexChanged();
  CModelViewWindow::OnFocusChanged(HasFocus);
}

void CDataSamplingWindow::CancelOperation() {
  // Cancelling means returning the focus from the tool bar or another control to the current page.
  OnTabIndexChanged();
}

bool CDataSamplingWindow::IsEscapeKeyOpActive() {
  const QWidget* p = focusWidget();
  // Escape has something to do while one of these widgets holds the focus; CancelOperation then
  // moves it back to the page's content.
  return qobject_cast<const QToolButton*>(p) || qobject_cast<const QComboBox*>(p) ||
         qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QAbstractSlider*>(p);
}

// ---- Drag and drop ----

void CDataSamplingWindow::OnDragEnter(QDragEnterEvent* pEvent) {
  const QMimeData* pData = pEvent->mimeData();
  // Without acceptance here, Qt delivers no drop, so a view with drag and drop turned off takes
  // none.
  if (pData == nullptr || GetTreeView()->dragDropMode() == QAbstractItemView::NoDragDrop) return;
  if (pData->hasFormat(QStringLiteral(".symbol")) || pData->hasFormat(QStringLiteral("text/plain")))
    pEvent->acceptProposedAction();
}

void CDataSamplingWindow::OnDragDrop(QDropEvent* pEvent) {
  const QAbstractItemView::DragDropMode Mode = GetTreeView()->dragDropMode();
  // DragOnly and InternalMove are turned away here along with NoDragDrop.
  if (Mode != QAbstractItemView::DragDrop && Mode != QAbstractItemView::DropOnly) return;
  const QMimeData* pData = pEvent->mimeData();
  const QString Text = pData != nullptr ? pData->text() : QString();
  if (Text.isEmpty()) return;
  // Sent through the Graph command, whose handler asks before recorded samples are discarded.
  ACTION_Execute(ACTION_DATA_GRAPH_ADD, Text);
}

// ---- Time selection ----

void CDataSamplingWindow::OnSampleListRowSelected(U64 Row) {
  // Sample times are relative to the offset, while the signal carries an absolute time in
  // picoseconds. OnTimeSelected does the reverse.
  emit TimeSelected(DSAMPLE_GetTimeOffset() + CDataSamplingSetupModel::GetSampleTime(Row));
}

void CDataSamplingWindow::OnTimeSelected(I64 TimePS) {
  const I64 t = TimePS - DSAMPLE_GetTimeOffset();
  // The lookup takes an unsigned time, so a moment before the offset is set to 0: an offset of
  // 5000 and a TimePS of 3000 give -2000 and thus time 0. Without the clamp it would wrap to a
  // huge value.
  const U64 i = CDataSamplingSetupModel::GetSampleIndex((U64)(t > 0 ? t : 0));
  // Stops the echo when the selection that was just announced by this window comes back to it.
  if ((I64)i == m_pTable->GetSelectedRow()) return;
  m_pTable->SelectRow((I64)i, false);
  m_pTable->ScrollToRow((I64)i);
}

// ---- Periodic work and painting ----

void CDataSamplingWindow::OnUpdateTimerTimeout() {
  CModelViewWindow::OnUpdateTimerTimeout();
  const I64 Now = _NowMs();
  // Each job keeps its own time of last run, so one timer serves three periods. The comparison is
  // strict: after exactly 2000 ms the columns are not yet resized.
  if (Now - m_LastAutoSize > AUTO_SIZE_MS) {
    m_LastAutoSize = Now;
    for (int c = 0; c < m_pSetupModel->columnCount(); c++) {
      // The expression column keeps its width while the Setup page is shown.
      if (c == 0 && m_pStacked->currentIndex() == PAGE_SETUP) continue;
      GetTreeView()->resizeColumnToContents(c);
    }
  }
  CDevice* pDevice = _Device();
  // Values change by themselves just while the target runs; halted or disconnected, the repaints
  // made on events are enough.
  if (Now - m_LastRepaint > REPAINT_MS && pDevice != nullptr && pDevice->IsConnected() &&
      !pDevice->IsHalted()) {
    m_LastRepaint = Now;
    Repaint();
  }
  if (Now - m_LastStatus > STATUS_MS) {
    m_LastStatus = Now;
    emit StatusTextChanged();
  }
  if (m_pSampler->IsReadTimerActive()) Update(0, 0);
}

void CDataSamplingWindow::Repaint() {
  // A change notice could disturb an open editor, so refreshing waits until the edit is finished.
  if (GetTreeView()->IsEditing()) return;
  // Brings the sample table's row count up to date before the corner indexes below are made from
  // it.
  _OnSamplesChanged();
  CTableModel* pModel = m_pStacked->currentIndex() == PAGE_SETUP
                            ? static_cast<CTableModel*>(m_pSetupModel)
                            : static_cast<CTableModel*>(m_pSampleModel);
  const int Rows = pModel->rowCount(), Cols = pModel->columnCount();
  // An empty table has no valid corner cells to report.
  if (Rows > 0 && Cols > 0)
    pModel->NotifyDataChanged(pModel->index(0, 0), pModel->index(Rows - 1, Cols - 1));
}

void CDataSamplingWindow::OnContentChanged() {
  Repaint();
  CModelViewWindow::OnContentChanged();
}

// The base enables the filter and total-value rows by their flags and preferences.
void CDataSamplingWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool Value) {
  CModelViewWindow::OnFlagChanged(Flag, Value);
}

void CDataSamplingWindow::SetFont(int FontID, QFont& Font) {
  switch (FontID) {
  case FONT_APP:
    setFont(Font);
    if (GetFilterHeader() != nullptr) GetFilterHeader()->updateGeometry();
    m_pTable->SetHeaderFont();
    // Setting the window's font also passes it down to child widgets, so the table's value font is
    // set again afterwards.
    m_pTable->SetFont(GetAppFont(FONT_ITEM_VALUE));
    break;
  case FONT_ITEM_VALUE:
    m_pTable->SetFont(Font);
    break;
  case FONT_TABLE_HEADER:
    if (GetFilterHeader() != nullptr) GetFilterHeader()->updateGeometry();
    m_pTable->SetHeaderFont();
    break;
  default:
    // Other fonts do not concern this window; it neither repaints nor tells the base.
    return;
  }
  Repaint();
  CModelViewWindow::SetFont(FontID, Font);
}

QString CDataSamplingWindow::GetName() {
  return QString::fromLatin1(_sName);
}

QString CDataSamplingWindow::GetEmptyWindowText(DEBUG_STATES) {
  return QStringLiteral("Not supported");
}

QString CDataSamplingWindow::GetStatusText() {
  const U64 c = DSAMPLE_GetCount();
  // Time from the first to the last sample, from picoseconds to milliseconds: 10000000000 ps gives
  // 10. An empty ring gives 0, which also avoids asking for sample c - 1.
  const U64 Span = c > 0 ? (U64)(CDataSamplingSetupModel::GetSampleTime(c - 1) -
                                 CDataSamplingSetupModel::GetSampleTime(0)) /
                               1000000000ull
                         : 0;
  const U64 MaxDelta = (U64)DSAMPLE_GetStatistic(0, STAT_MAX_DELTA) / 1000000ull;
  // The statistic is a sample number, which is looked up to get the time at which the largest gap
  // ended. Dividing by 1000000 turns picoseconds into microseconds: 2500000 ps gives 2, the
  // fraction being cut off.
  const U64 At = c > 0 ? (U64)CDataSamplingSetupModel::GetSampleTime(
                             (U64)DSAMPLE_GetStatistic(0, STAT_MAX_DELTA_INDEX)) /
                             1000000ull
                       : 0;
  return QStringLiteral("Data Sampling: ") + StrConv::U64ToStr(c, true) +
         QStringLiteral(" samples ") +
         StrConv::AddParens(StrConv::U64ToStr(Span, true) + QStringLiteral("ms")) +
         QStringLiteral(". Max delta: ") + StrConv::U64ToStr(MaxDelta, true) +
         QStringLiteral(" us @ ") + StrConv::U64ToStr(At, true) + QStringLiteral(" us");
}
