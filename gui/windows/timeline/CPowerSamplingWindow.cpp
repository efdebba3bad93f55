// CPowerSamplingWindow: the power sampling window and its tool bar.
#include "gui/windows/timeline/CPowerSamplingWindow.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/appinfo.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/framework/CToolBar.h"
#include "gui/framework/viewstreams.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CPowerSamplingModel.h"
#include "gui/windows/timeline/sampletable.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "gui/windows/timeline/combochoice.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/framework/power.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"

namespace {

// Puts a sample table and a speed drop-down on top of the power sample store and keeps both in
// step with the rest of the program. Samples arrive through the stream reads, whose signals lead
// to throttled repaints; commands such as clear, start and stop go the other way and are passed on
// to the streams. The speed lives in a system variable: the drop-down writes it, and a change of
// the variable selects the matching entry again. Selected rows and timeline times are converted
// into each other with the store's pane offset. The instance, the model and the painter's row
// adapter are file-wide pointers that the constructor sets and the destructor releases.
constexpr I64 STATUS_THROTTLE_MS = 50; // at most one status update after reads per period
constexpr int ACTION_TIMELINE_RESET = ACTION_ID("Timeline.Reset");
constexpr int HEADER_EXTRA_PIXELS = 7; // fallback page height below the header

CPowerSamplingWindow* _pInstance = nullptr;
CPowerSamplingModel* _pModel = nullptr;
CPowerSamplingWindow::CLOCK_FUNC* _pfClock = nullptr;

// A clock set with SetClock replaces the system time, which makes the throttle in _OnPowerRead
// testable without waiting.
I64 _NowMs() {
  return _pfClock ? _pfClock() : QDateTime::currentMSecsSinceEpoch();
}

I64 _Speed() {
  return SYSVAR_GetInt(VAR_POWER_SAMPLING_SPEED);
}

CViewStreams* _Streams() {
  return CViewStreams::GetInstance();
}

CSampleTableRows* _pSampleTable = nullptr; // the table as the power painter's row keys see it

} // namespace

CPowerSamplingWindow::SAVE_SYSVAR_FUNC* CPowerSamplingWindow::s_pfSaveSysVar = nullptr;

QString POWER_GetGraphName(U32 Graph) {
  if (_pModel == nullptr) return QString();
  // The first two columns are index and time, so graph 0 is column 2, "Ch 0 [mA]", and graph 1 is
  // column 3, "Ch 0 Avg [mA]".
  return _pModel->headerData((int)Graph + 2, Qt::Horizontal).toString() + QStringLiteral(" [mA]");
}

CPowerSamplingWindow* CPowerSamplingWindow::GetInstance(QWidget* pParent) {
  // pParent counts on the creating call alone; later calls return the existing window and ignore
  // it.
  if (_pInstance == nullptr) _pInstance = new CPowerSamplingWindow(pParent);
  return _pInstance;
}

CPowerSamplingWindow* CPowerSamplingWindow::GetIfCreated() {
  return _pInstance;
}
CPowerSamplingModel* CPowerSamplingWindow::GetModel() {
  return _pModel;
}
void CPowerSamplingWindow::SetClock(CLOCK_FUNC* pfClock) {
  _pfClock = pfClock;
}

CPowerSamplingWindow::CPowerSamplingWindow(QWidget* pParent, Qt::WindowFlags Flags)
    : CWindow(pParent, QStringLiteral("PowerSampling"), Flags) {
  // Set before the form is built, so GetIfCreated() already finds the window while the rest of the
  // constructor runs.
  if (_pInstance == nullptr) _pInstance = this; // one per program, however it was made
  _BuildForm();
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          &CPowerSamplingWindow::OnContextMenuRequested);
  // Of the three clear conditions below, project close is the one switched on: hiding the window
  // or losing the connection keeps the samples.
  SetFlag(WF_CONTENTS_MODIFIABLE, false);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_CLEAR_ON_PROJECT_CLOSE, true);
  _BuildToolBar();
  // The window is the model's QObject parent, so Qt deletes the model with it. The destructor also
  // uses this parent to tell whose model _pModel is.
  _pModel = new CPowerSamplingModel(this);
  m_pTable->SetModel(_pModel);
  // Replaces the object name that _BuildForm gave the table.
  m_pTable->setObjectName(QStringLiteral("Power Sampling"));
  m_pTable->GetTable()->horizontalHeader()->setObjectName(QStringLiteral("Power Sampling"));
  char acMsg[MSG_TEXT_SIZE];
  // fromUtf8 copies the text, so the title does not depend on acMsg after the constructor ends.
  m_pTable->SetProgressTitle(
      QString::fromUtf8(MSG_FormatPlain(MSG_EXPORTING_POWER_SAMPLING, acMsg, sizeof(acMsg))));
  SAMPLETABLE_UseStatusBarProgress(m_pTable);
  // With this policy Qt leaves the request to the parent widget, and the table's own event filter
  // ignores it too. The window's menu opens instead and includes the table's actions.
  m_pTable->setContextMenuPolicy(Qt::NoContextMenu);
  m_pTable->SetFont(GetAppFont(FONT_ITEM_VALUE));
  connect(_Streams(), &CViewStreams::PowerRead, this, &CPowerSamplingWindow::_OnPowerRead);
  connect(_Streams(), &CViewStreams::PowerStarted, this, &CPowerSamplingWindow::_OnPowerStarted);
  connect(_Streams(), &CViewStreams::PowerCleared, this, &CPowerSamplingWindow::Repaint);
  connect(m_pTable, &CTableWidget::RowSelected, this,
          &CPowerSamplingWindow::OnSampleListRowSelected);
  // A later window takes over the painter's rows: the adapter of the earlier table is dropped and
  // one over this table is registered.
  delete _pSampleTable;
  _pSampleTable = new CSampleTableRows(m_pTable);
  PLOTPANE_SetSampleTable(QStringLiteral("graphPainterPower"), _pSampleTable);
  Repaint(); // the store keeps what the view gathered before the window came
}

CPowerSamplingWindow::~CPowerSamplingWindow() {
  if (_pInstance == this) _pInstance = nullptr;
  // A later window may have replaced _pModel, and then the adapter belongs to that window and must
  // stay. The QObject:: prefix is needed because the model's parent(const QModelIndex&) hides the
  // other overload. The model is still alive here, as Qt deletes children after this body.
  if (_pModel != nullptr && _pModel->QObject::parent() == this) {
    // The painter has to let go of the adapter before it is deleted.
    PLOTPANE_SetSampleTable(QStringLiteral("graphPainterPower"), nullptr);
    delete _pSampleTable;
    _pSampleTable = nullptr;
    _pModel = nullptr;
  }
}

void CPowerSamplingWindow::_BuildForm() {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("PowerSamplingWindow"));
  resize(544, 435);
  m_pCentralWidget = new QWidget(this);
  m_pCentralWidget->setObjectName(QStringLiteral("centralwidget"));
  m_pLayout = new QVBoxLayout(m_pCentralWidget);
  m_pLayout->setObjectName(QStringLiteral("verticalLayout"));
  m_pLayout->setSpacing(0);
  m_pLayout->setContentsMargins(0, 0, 0, 0);
  m_pFrameToolBar = new QFrame(m_pCentralWidget);
  m_pFrameToolBar->setObjectName(QStringLiteral("frameToolBar"));
  m_pFrameToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  m_pFrameToolBar->setFrameShape(QFrame::NoFrame);
  m_pFrameToolBar->setFrameShadow(QFrame::Plain);
  m_pLayout->addWidget(m_pFrameToolBar);
  m_pTable = new CTableWidget(m_pCentralWidget);
  m_pTable->setObjectName(QStringLiteral("tableWidgetSamples"));
  m_pTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Overrides the wheel focus CTableWidget gives itself, so neither a click nor the wheel moves
  // the focus to this widget.
  m_pTable->setFocusPolicy(Qt::NoFocus);
  m_pLayout->addWidget(m_pTable);
  setCentralWidget(m_pCentralWidget);
  SetWindowTitle(QStringLiteral("Power Sampling"));
}

void CPowerSamplingWindow::_BuildToolBar() {
  QToolBar* pToolBar = new QToolBar(m_pFrameToolBar);
  SetToolBarLook(pToolBar, TOOLBAR_LOOK_PLAIN);
  QHBoxLayout* pLayout = new QHBoxLayout(m_pFrameToolBar);
  pLayout->setContentsMargins(0, 0, 0, 0);
  pLayout->addWidget(pToolBar);
  _pToolBar = pToolBar;
  m_pComboBox = new QComboBox(pToolBar);
  COMBOCHOICE_Watch(m_pComboBox); // typed choices apply once the search settled
  // Choices without a name are skipped, so a position in the drop-down need not equal the position
  // among the variable's choices. That is why the speed is looked up by text in both directions.
  for (const QString& Name : SYSVAR_GetChoiceNames(SYSVAR_GetEntry(VAR_POWER_SAMPLING_SPEED))) {
    if (!Name.isEmpty()) m_pComboBox->addItem(Name);
  }
  m_pComboBox->setMinimumWidth(0);
  m_pComboBox->setFrame(false);
  m_pComboBox->setEditable(false);
  // Selected before the signal is connected, so that building the tool bar does not write the
  // speed variable.
  _SelectSpeedText(_Speed());
  connect(m_pComboBox, &QComboBox::currentIndexChanged, this,
          &CPowerSamplingWindow::OnComboBoxSamplFreqIdxChanged);
  QLabel* pLabel = new QLabel(QStringLiteral("Sampling Freq:  "), pToolBar);
  // The expanding label takes the spare width and pushes the drop-down to the right edge.
  pLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  pToolBar->addWidget(pLabel);
  pToolBar->addWidget(m_pComboBox);
}

// A value without a matching entry leaves the selection as it is. A new selection fires
// currentIndexChanged and so reaches _ApplySpeedChoice, which stops there if the variable already
// holds the value.
void CPowerSamplingWindow::_SelectSpeedText(I64 Value) {
  const int i = m_pComboBox->findText(SYSVAR_GetValueTextById(VAR_POWER_SAMPLING_SPEED, Value),
                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0 && i != m_pComboBox->currentIndex()) m_pComboBox->setCurrentIndex(i);
}

void CPowerSamplingWindow::_ClearBody() {
  _Streams()->ClearPowerSamples();
  Repaint();
}

void CPowerSamplingWindow::Clear() {
  _ClearBody();
}

// The acquisition is the view's; the window's commands forward to it.
void CPowerSamplingWindow::StartPowerSamplingIfEnabled() {
  _Streams()->StartPowerSamplingIfEnabled();
}

void CPowerSamplingWindow::SetReadTimerActive(bool On) {
  _Streams()->SetPowerReadsActive(On);
}

bool CPowerSamplingWindow::IsReadTimerRunning() const {
  return _Streams()->IsPowerReadTimerRunning();
}

bool CPowerSamplingWindow::StopPowerSampling() {
  return _Streams()->StopPowerSampling();
}

// Triggers one read at once, by the same streams that own the timer.
void CPowerSamplingWindow::OnReadTimerTimeout() {
  _Streams()->ReadPower();
}

bool CPowerSamplingWindow::IsUpdating() {
  return _Streams()->IsPowerUpdating();
}

U64 CPowerSamplingWindow::GetReadMissCount() const {
  return _Streams()->GetPowerReadMissCount();
}

bool CPowerSamplingWindow::IsAtReset() const {
  return _Streams()->IsAtReset();
}

void CPowerSamplingWindow::_OnPowerStarted() {
  // Gives the table a height to count rows with while its viewport has none. A central widget of
  // 400 pixels, rows of 18 and a header line of 16 leave 400 - 18 - 16 - 7 = 359.
  m_pTable->SetFallbackPageHeight(centralWidget()->height() - m_pTable->GetRowHeight() -
                                  GetAppFontLineHeight(FONT_TABLE_HEADER) - HEADER_EXTRA_PIXELS);
}

// At most one repaint and status update per throttle period while reads deliver; one more when
// they end.
void CPowerSamplingWindow::_OnPowerRead(U64 Read) {
  // The end notice bypasses the throttle, so the final sample count reaches the status text even
  // right after an update.
  if (Read == 0) {
    emit StatusTextChanged();
    return;
  }
  const I64 Now = _NowMs();
  // The comparison is strict: after an update at 1000 ms, a read at 1050 is skipped and one at
  // 1051 goes through. Skipped reads do not move the mark, so steady reads cannot postpone the
  // update forever.
  if (Now - m_LastStatusEmit > STATUS_THROTTLE_MS) {
    Repaint();
    emit StatusTextChanged();
    m_LastStatusEmit = Now;
  }
}

void CPowerSamplingWindow::OnSysVarChanged(int VarID, I64 Value) {
  if (VarID == VAR_POWER_SAMPLING_SPEED) {
    _SelectSpeedText(Value); // the view's stream reads restart the trace at the new speed
  }
  Repaint();
}

void CPowerSamplingWindow::SetPreference(int SysVarID, I64 Value) {
  // Other preferences do not concern this window and cause no repaint.
  if (SysVarID != PREF_MAX_POWER_SAMPLES) return;
  _Streams()->SetPreference(SysVarID, Value);
  Repaint();
}

void CPowerSamplingWindow::OnComboBoxSamplFreqIdxChanged(int) {
  // While the helper defers the choice, it keeps the callback and nothing is applied now. The
  // index argument is ignored because _ApplySpeedChoice reads the text current at the time it
  // runs.
  if (COMBOCHOICE_Defer(m_pComboBox, [this] { _ApplySpeedChoice(); })) return;
  _ApplySpeedChoice();
}

void CPowerSamplingWindow::_ApplySpeedChoice() {
  const QByteArray Text = m_pComboBox->currentText().toUtf8();
  const I64 v =
      SYSVAR_TextToValue(SYSVAR_GetEntry(VAR_POWER_SAMPLING_SPEED), Text.constData(), nullptr);
  // Ends the circle of variable change, new selection and choice: a selection that merely follows
  // the variable writes nothing.
  if (v == _Speed()) return;
  // The project's record is optional and is written before the action changes the variable.
  if (s_pfSaveSysVar) s_pfSaveSysVar(VAR_POWER_SAMPLING_SPEED, v);
  ACTION_ExecEditSysVar(VAR_POWER_SAMPLING_SPEED, v, true);
}

// The menu is the signal's sender or, when the slot is called directly, the action's parent. The
// action's position in that menu serves as the drop-down index, so BuildContextMenu must list the
// entries in the drop-down's order without additions.
void CPowerSamplingWindow::OnSamplingFreqMenuActionTriggered(QAction* pAction) {
  const QMenu* pMenu = qobject_cast<const QMenu*>(sender());
  if (pMenu == nullptr) pMenu = qobject_cast<const QMenu*>(pAction->parent());
  if (pMenu == nullptr) return;
  const int i = pMenu->actions().indexOf(pAction);
  if (i >= 0) m_pComboBox->setCurrentIndex(i);
}

// The caller owns the returned menu and has to delete it, as OnContextMenuRequested does. Actions
// are refreshed even when the window is hidden and no menu is built.
QMenu* CPowerSamplingWindow::BuildContextMenu() {
  UpdateActions();
  if (!isVisible()) return nullptr;
  CPopupMenu* pMenu = new CPopupMenu(this);
  QMenu* pFreq = pMenu->addMenu(QStringLiteral("Sampling Fre&quency"));
  for (int i = 0; i < m_pComboBox->count(); i++) {
    QAction* pAction = pFreq->addAction(m_pComboBox->itemText(i));
    pAction->setCheckable(true);
    pAction->setChecked(i == m_pComboBox->currentIndex());
  }
  connect(pFreq, &QMenu::triggered, this, &CPowerSamplingWindow::OnSamplingFreqMenuActionTriggered);
  pMenu->addActions(m_pTable->actions());
  if (QAction* pReset = ACTION_GetQAction(ACTION_TIMELINE_RESET)) pMenu->addAction(pReset);
  AddMenuSeparator(pMenu, QString());
  if (_Form.pShowToolbar != nullptr) pMenu->addAction(_Form.pShowToolbar);
  return pMenu;
}

void CPowerSamplingWindow::OnContextMenuRequested(QPoint TablePos) {
  QMenu* pMenu = BuildContextMenu();
  if (pMenu == nullptr) return;
  if (!pMenu->isEmpty()) ExecPopupMenu(pMenu, mapToGlobal(TablePos));
  delete pMenu;
}

void CPowerSamplingWindow::OnActionShowToolbarTriggered() {
  m_pFrameToolBar->setVisible(_Form.pShowToolbar != nullptr && _Form.pShowToolbar->isChecked());
}

void CPowerSamplingWindow::OnSampleListRowSelected(U64 Row) {
  // Sample times count from the start of the trace, the timeline from its own zero. With an offset
  // of 2000000 ps, a sample at 500000 ps is announced as 2500000.
  emit TimeSelected(POWER_GetStore()->PaneTimeOffset + POWER_GetSampleTime(Row));
}

void CPowerSamplingWindow::OnTimeSelected(I64 TimePS) {
  // The reverse of OnSampleListRowSelected. A time before the pane's start gives a negative t and
  // is looked up as 0, since the cast to unsigned would turn it into a huge time.
  const I64 t = TimePS - POWER_GetStore()->PaneTimeOffset;
  const U64 i = POWER_TimeToSampleIdx((U64)(t > 0 ? t : 0));
  // A time that falls on the selected row leaves the scroll position alone, for instance when a
  // click in this table comes back as a timeline time.
  if ((I64)i == m_pTable->GetSelectedRow()) return;
  // Without notice, as RowSelected would send TimeSelected out again. Scrolling second is fine:
  // ScrollToRow corrects the selection offset by the distance it moves.
  m_pTable->SelectRow((I64)i, false);
  m_pTable->ScrollToRow((I64)i);
}

void CPowerSamplingWindow::CancelOperation() {
  m_pTable->setFocus();
}

// Says whether the focus sits on a control inside the window, from which CancelOperation can take
// it back to the table.
bool CPowerSamplingWindow::IsEscapeKeyOpActive() {
  const QWidget* p = focusWidget();
  return qobject_cast<const QToolButton*>(p) || qobject_cast<const QComboBox*>(p) ||
         qobject_cast<const QAbstractItemView*>(p) || qobject_cast<const QAbstractSlider*>(p);
}

void CPowerSamplingWindow::Repaint() {
  // A viewport update is enough for new samples too, because the table's paint code reads the row
  // count and adjusts the scroll bar itself.
  m_pTable->GetTable()->viewport()->update();
}

void CPowerSamplingWindow::SetFont(int FontID, QFont& Font) {
  switch (FontID) {
  case FONT_APP:
    setFont(Font);
    // The application font is set on the whole window, so the header and the cells get their own
    // fonts again after it.
    m_pTable->SetHeaderFont();
    m_pTable->SetFont(GetAppFont(FONT_ITEM_VALUE));
    break;
  case FONT_ITEM_VALUE:
    m_pTable->SetFont(Font);
    break;
  case FONT_TABLE_HEADER:
    m_pTable->SetHeaderFont();
    break;
  default:
    break;
  }
  Repaint();
  UpdateToolBarHeight();
}

// The frequency is stored as the variable's value unchanged, and GetRefreshRate returns that same
// value. Unlike a choice in the drop-down, this does not call the project's record hook itself.
void CPowerSamplingWindow::SetRefreshRate(int FreqHz) {
  ACTION_ExecEditSysVar(VAR_POWER_SAMPLING_SPEED, FreqHz, false);
}

int CPowerSamplingWindow::GetRefreshRate() {
  return (int)_Speed();
}

QString CPowerSamplingWindow::GetStatusText() {
  const U64 n = POWER_NumStored(&POWER_GetStore()->RawSamples);
  // The time of the last sample serves as the duration, brought from picoseconds to nanoseconds:
  // 2500000 becomes 2500. An empty store must not get here, as n - 1 would wrap around.
  const I64 d = n > 0 ? POWER_GetSampleTime(n - 1) / 1000 : 0;
  return QStringLiteral("Power Sampling: ") + StrConv::U64ToStr(n, true) +
         QStringLiteral(" samples ") + StrConv::AddParens(StrConv::DurationToStr(d, -1));
}

QString CPowerSamplingWindow::GetDefaultExportFilePath() {
  const QString Name = QStringLiteral("Tavio_PowerSampling_") +
                       StrConv::DateToStr(QDate::currentDate()) + QStringLiteral(".csv");
  const QString Path = GetDefaultOutputDir() + QLatin1Char('/') + Name;
  // Falls back to the bare file name when the output directory does not give a valid path.
  return YFile::IsValidFilePath(Path) ? Path : Name;
}

// This window adds one setting to those of CWindow. The five methods from here on handle that one
// and pass other names and numbers to the base class.
QList<int> CPowerSamplingWindow::GetUserSettings() {
  return CWindow::GetUserSettings() << USER_SETTING_UNIFORM_SAMPLE_SPACING;
}

int CPowerSamplingWindow::GetUserSetting(QString Name) {
  if (Name == GetUserSettingName(USER_SETTING_UNIFORM_SAMPLE_SPACING)) {
    return USER_SETTING_UNIFORM_SAMPLE_SPACING;
  }
  return CWindow::GetUserSetting(Name);
}

QString CPowerSamplingWindow::GetUserSettingName(int Setting) {
  if (Setting == USER_SETTING_UNIFORM_SAMPLE_SPACING) {
    return QStringLiteral("UniformSampleSpacing");
  }
  return CWindow::GetUserSettingName(Setting);
}

QString CPowerSamplingWindow::GetUserSettingValueStr(int Setting) {
  if (Setting == USER_SETTING_UNIFORM_SAMPLE_SPACING) {
    return POWER_GetStore()->UniformSpacing ? QStringLiteral("1") : QStringLiteral("0");
  }
  return CWindow::GetUserSettingValueStr(Setting);
}

bool CPowerSamplingWindow::SetUserSetting(QString Name, QString ValueStr) {
  if (GetUserSetting(Name) != USER_SETTING_UNIFORM_SAMPLE_SPACING) {
    return CWindow::SetUserSetting(Name, ValueStr);
  }
  // The value lives in the store rather than in the window, so other users of the store see it
  // too.
  POWER_GetStore()->UniformSpacing = StrConv::StrToBool(ValueStr, nullptr);
  Repaint();
  return true;
}
