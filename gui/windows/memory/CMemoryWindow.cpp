// The memory window: the hex editor hosted as a debug window.
#include "gui/windows/memory/CMemoryWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QToolBar>

#include "core/const.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/memcache.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/devconfig.h"
#include "gui/widgets/colors.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"
#include "gui/windows/memory/memhost.h"
#include "values/CExpression.h"

namespace {

int _Count = 0;                     // memory windows that exist
CMemoryWindow* _pCurrent = nullptr; // the one with the focus
const char _sBaseName[] = "Memory"; // the kind's base name for IsMatched

// Null while no device object exists; callers have to test for it.
CDevice* _Device() {
  return CDevice::GetIfCreated();
}

bool _IsBMAAvailable() {
  CDevice* pDevice = _Device();
  return pDevice != nullptr && pDevice->IsBMAAvailable();
}

// The editor's zone, null for the default zone.
const char* _EditorZone(const CHexEditor* pEditor) {
  return pEditor->acMemZone[0] == '\0' ? nullptr : pEditor->acMemZone;
}

// The hex text of an address: "0x", 8 digits below 0x1_0000_0000, else 16, grouped.
QString _StatusAddr(U64 Addr) {
  return StrConv::HexToStr(Addr, Addr > 0xFFFFFFFFull ? 16 : 8, true, true, false);
}

} // namespace

// The editor does the showing and editing; this window feeds it device events and settings. It is
// created first, since everything after it, including the SetFont call and the refresh start,
// works on it.
CMemoryWindow::CMemoryWindow(QWidget* pParent, int Flags)
    : CWindow(pParent, QString(), Qt::WindowFlags(Flags)) {
  ++_Count;
  const QString Name = pParent != nullptr ? pParent->objectName() : QString();
  _pEditor = new CHexEditor(this, Qt::WindowFlags(), Name, MEMHOST_GetCallbacks());
  _pEditor->setWindowFlags(Qt::Widget); // a QMainWindow is made a window of its own
  // Pairs with the call in the destructor that takes the listener out again.
  MEMHOST_SetAsyncListener(_pEditor, this);
  _pEditor->RefreshSupported = 1;
  _pEditor->SetRefreshControlsVisible(true);
  _pEditor->SetAddressWidth((U8)Core::Info.DefaultAddrSize);
  // The base version is enough here, as the editor received the name through its constructor.
  CWindow::SetName(Name);
  setCentralWidget(_pEditor);
  setFocusProxy(_pEditor);
  SetFlag(WF_CLEAR_WHEN_HIDDEN, true);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  // While BMA is available the window need not wait for a halt. _UpdateBmaFlag sets the same rule
  // again when the condition may have changed.
  SetFlag(WF_ACTIVATE_ON_HALT, !_IsBMAAvailable());
  QFont Font = GetAppFont(FONT_APP_MONO);
  SetFont(FONT_APP_MONO, Font);
  _pEditor->show();
  // For a window opened while the target is already running; in other states the call returns
  // without doing anything.
  StartPeriodicRefresh();
}

CMemoryWindow::~CMemoryWindow() {
  --_Count;
  // GetCurrent would otherwise hand out a pointer to a destroyed window.
  if (_pCurrent == this) _pCurrent = nullptr;
  // Must happen here, while the editor still exists: Qt deletes the child widgets only after this
  // body has run.
  MEMHOST_SetAsyncListener(_pEditor, nullptr);
}

int CMemoryWindow::GetCount() {
  return _Count;
}

CMemoryWindow* CMemoryWindow::GetCurrent() {
  return _pCurrent;
}

U64 CMemoryWindow::GetMaxAddr() {
  return _HexShared().MaxAddr;
}

//
// Moving the view
//

void CMemoryWindow::MoveToAddress(U64 Addr) {
  const U64 Max = GetMaxAddr();
  // Addresses beyond the end settle one past the last valid address. The sum cannot wrap, because
  // the branch is not reachable when Max is the largest U64.
  if (Addr > Max) Addr = Max + 1;
  _pEditor->HideEditOverlay();
  _pEditor->SetCursor(Addr, 0);
  // The cached bytes belong to the old position, so the block gets its new address and is reset
  // before the layout is made from it.
  _pEditor->Cache.Address = Addr;
  CHexEditor::_ResetBlock(&_pEditor->Cache);
  _pEditor->Relayout();
  _pEditor->UpdateTitle();
}

// Moves the view again after a stop or a connect, when an expression may have a new value. A plain
// hexadecimal number such as 20000000 cannot change, so the view stays where the user scrolled it.
void CMemoryWindow::FollowAddressExpression() {
  const QString Text = _pEditor->Form.pAddrBox->currentText().trimmed();
  bool Ok = false;
  StrConv::StrToInt(Text, 16, &Ok);
  if (Ok || Text.isEmpty()) return;
  U64 Addr = 0;
  U32 Size = 0;
  if (!CExpression::EvaluateAddress(Text, &Addr, &Size)) return;
  MoveToAddress(Addr);
  // Starts from the editor's address and not from Addr, since MoveToAddress may have limited it.
  if (Size > 0) _pEditor->SelectRange(_pEditor->Cache.Address, Size);
}

//
// Periodic refresh
//

void CMemoryWindow::StartPeriodicRefresh() {
  CDevice* pDevice = _Device();
  // Refreshing needs a finished startup and a connected, running target that offers BMA. Callers
  // may therefore call this at any time without checking first.
  if (SYSVAR_GetInt(VAR_STARTUP_COMPLETE) == 0 || pDevice == nullptr ||
      !pDevice->IsBMAAvailable() || !pDevice->IsConnected() || pDevice->IsHalted()) {
    return;
  }
  // An interval of 0 means that refreshing is off. The editor is still told that the target runs.
  if (_pEditor->AutoUpdateTimer.interval() > 0) _pEditor->AutoUpdateTimer.start();
  _pEditor->TargetRunning = 1;
  _pEditor->UpdateTitle();
  _RepaintDock();
}

// The interval is left alone, so the next start goes on at the rate the user chose.
void CMemoryWindow::StopPeriodicRefresh() {
  _pEditor->AutoUpdateTimer.stop();
  _pEditor->TargetRunning = 0;
  _pEditor->UpdateTitle();
}

//
// Framework operations
//

void CMemoryWindow::CancelOperation() {
  // Cancelling works in two steps: from a button or combo box it only returns the focus to the
  // text, and the selection is cleared by the next one. IsEscapeKeyOpActive tests the same
  // conditions and has to change along with this.
  QWidget* pFocus = QApplication::focusWidget();
  if (pFocus != nullptr && isAncestorOf(pFocus) &&
      (qobject_cast<QAbstractButton*>(pFocus) || qobject_cast<QComboBox*>(pFocus))) {
    _pEditor->Form.pTextEditor->setFocus();
    return;
  }
  _pEditor->ClearSelection();
  Repaint();
}

void CMemoryWindow::Repaint() {
  _pEditor->RepaintAll();
}

void CMemoryWindow::SetRefreshRate(int FreqHz) {
  QComboBox* pBox = _pEditor->Form.pRefreshBox;
  // The rate becomes whole milliseconds, and a list item must match exactly: 2 Hz looks for 500.
  // Rates of 0 or below, and rates without an item, end at the last item.
  const int Ms = FreqHz > 0 ? 1000 / FreqHz : 0;
  int Index = pBox->count() - 1; // "off"
  for (int i = 0; i < pBox->count() && Ms > 0; i++) {
    if (pBox->itemData(i).toInt() == Ms) Index = i;
  }
  pBox->setCurrentIndex(Index);
  // Set directly as well, because the combo box signals no change when the index stays the same.
  _pEditor->SetRefreshInterval(pBox->itemData(Index).toInt());
}

void CMemoryWindow::SetFont(int FontID, QFont& Font) {
  if (FontID == FONT_APP_MONO) _pEditor->SetFont(Font);
}

void CMemoryWindow::SetActive(bool Active) {
  CDevice* pDevice = _Device();
  // On a device with BMA capability only the text and the scroll bar are switched, which leaves
  // the editor's other controls usable. Otherwise the whole editor is switched.
  if (pDevice != nullptr && pDevice->GetBMACapability() != 0) {
    _pEditor->Form.pTextEditor->setEnabled(Active);
    _pEditor->Form.pScrollBar->setEnabled(Active);
  } else {
    _pEditor->SetEnabled(Active);
  }
  CWindow::SetActive(Active);
}

void CMemoryWindow::SetName(QString Name) {
  _pEditor->setObjectName(Name);
  _pEditor->UpdateTitle();
  CWindow::SetName(Name);
}

// A hidden window does no work here; the address and width arguments play no part.
void CMemoryWindow::Update(U64, U8) {
  if (IsVisible()) _Relayout();
}

// Whole hertz by integer division: 500 ms gives 2. The interval is read whether or not the timer
// is running.
int CMemoryWindow::GetRefreshRate() {
  const int Ms = _pEditor->AutoUpdateTimer.interval();
  return Ms > 0 ? 1000 / Ms : 0;
}

QString CMemoryWindow::GetDisplayName() {
  // Two digits per address byte: a width of 4 gives 8 digits.
  const U32 Digits = 2 * _HexShared().AddrWidth;
  return GetName() + QStringLiteral(" @ ") +
         StrConv::HexToStr(_pEditor->Cache.Address, Digits, false, true, false);
}

QString CMemoryWindow::GetWindowTitle() {
  return _pEditor->windowTitle();
}

QString CMemoryWindow::GetStatusText() {
  QString Text = QStringLiteral("Csr @ ") + _StatusAddr(_pEditor->Cursor.Address) +
                 QStringLiteral(" Nibble ") + QString::number(_pEditor->Cursor.Digit);
  const HEXEDIT_SELECTION& Sel = _pEditor->Selection;
  if (Sel.Length != 0) {
    // The anchor is the higher end when the selection was made backwards, so the start is the
    // smaller of the two.
    const U64 Low = std::min(Sel.Anchor, Sel.End);
    Text += QStringLiteral(", Sel @ ") + _StatusAddr(Low) + QStringLiteral(" Len ") +
            QString::number(Sel.Length);
  }
  return Text;
}

bool CMemoryWindow::IsMatched(QString Input) {
  // The bare base name picks the window whose name contains the current number of windows: with
  // three open, the one with a 3 in its name.
  if (Input == QLatin1String(_sBaseName)) return GetName().contains(QString::number(_Count));
  return CWindow::IsMatched(Input);
}

bool CMemoryWindow::IsEscapeKeyOpActive() {
  if (_pEditor->Selection.Length != 0) return true;
  QWidget* pFocus = QApplication::focusWidget();
  return pFocus != nullptr && isAncestorOf(pFocus) &&
         (qobject_cast<QAbstractButton*>(pFocus) || qobject_cast<QComboBox*>(pFocus));
}

bool CMemoryWindow::IsBackgrMemAccRequired() {
  // Goes by the chosen interval and not by the timer, so the answer stays true while the target is
  // halted.
  return _pEditor->AutoUpdateTimer.interval() > 0;
}

// The editor address is the one setting added here. The functions below handle it themselves and
// pass other settings to the base class.
QList<int> CMemoryWindow::GetUserSettings() {
  return CWindow::GetUserSettings() << USER_SETTING_EDITOR_ADDRESS;
}

int CMemoryWindow::GetUserSetting(QString Name) {
  if (Name == USERFILE_GetSettingKey(USER_SETTING_EDITOR_ADDRESS, false))
    return USER_SETTING_EDITOR_ADDRESS;
  return CWindow::GetUserSetting(Name);
}

QString CMemoryWindow::GetUserSettingName(int Setting) {
  if (Setting == USER_SETTING_EDITOR_ADDRESS) return USERFILE_GetSettingKey(Setting, false);
  return CWindow::GetUserSettingName(Setting);
}

QString CMemoryWindow::GetUserSettingValueStr(int Setting) {
  // Written in hexadecimal because SetUserSetting reads the text back in base 16.
  if (Setting == USER_SETTING_EDITOR_ADDRESS)
    return StrConv::HexToStr(_pEditor->Cache.Address, 0, true, false, false);
  return CWindow::GetUserSettingValueStr(Setting);
}

int CMemoryWindow::GetUserSettingValue(int Setting, bool GetConfiguredValue) {
  if (GetConfiguredValue) return CWindow::GetUserSettingValue(Setting, true);
  // isHidden looks at the tool bar's own state, so the answer stays right while the whole window
  // is not visible.
  if (Setting == USER_SETTING_TOOL_BAR_SHOWN) return _pEditor->Form.pToolBar->isHidden() ? 0 : 1;
  return CWindow::GetUserSettingValue(Setting, false);
}

bool CMemoryWindow::SetUserSetting(QString Name, QString ValueStr) {
  if (Name != USERFILE_GetSettingKey(USER_SETTING_EDITOR_ADDRESS, false))
    return CWindow::SetUserSetting(Name, ValueStr);
  bool Ok = false;
  const U64 Addr = (U64)StrConv::StrToInt(ValueStr.trimmed(), 16, &Ok);
  // Text that is no number is refused before the view moves.
  if (!Ok) return false;
  MoveToAddress(Addr);
  return true;
}

void CMemoryWindow::OnSysVarChanged(int VarID, I64) {
  if (VarID != VAR_ALLOW_BMA_EMULATION) return;
  // The flag is brought up to date before the window is switched on or off and refreshing is
  // decided anew.
  _UpdateBmaFlag();
  CDevice* pDevice = _Device();
  const bool Bma = _IsBMAAvailable();
  // Disabled in just one situation: a connected target that is running without BMA.
  SetActive(pDevice == nullptr || !pDevice->IsConnected() || pDevice->IsHalted() || Bma);
  // Background reads are no longer possible, so an active refresh is set to off and a log message
  // tells the user why.
  if (!Bma && _pEditor->AutoUpdateTimer.interval() > 0) {
    char acMsg[MSG_TEXT_SIZE];
    LOG_Info(QString::fromUtf8(MSG_Format(MSG_AUTO_REFRESH_OFF, acMsg, sizeof(acMsg))));
    SetRefreshRate(0);
  }
  StartPeriodicRefresh();
}

void CMemoryWindow::OnPluginLoaded(QString, PLUGIN_TYPES Type) {
  // The address width comes from the core, so other plugin types have no effect on the editor.
  if (Type == PLUGIN_TYPE_CORE) _pEditor->SetAddressWidth((U8)Core::Info.DefaultAddrSize);
}

void CMemoryWindow::OnPluginReconfigured(QString FilePath, PLUGIN_TYPES Type) {
  OnPluginLoaded(FilePath, Type);
}

void CMemoryWindow::OnRunToSymbolDone(U64) {
  _Drop();
}

void CMemoryWindow::OnStartupComplete(U64) {
  // Windows built during startup were turned away by the startup test in StartPeriodicRefresh, so
  // they try again here.
  StartPeriodicRefresh();
}

void CMemoryWindow::OnFocusChanged(bool HasFocus) {
  CWindow::OnFocusChanged(HasFocus);
  if (HasFocus)
    _pCurrent = this;
  else if (_pCurrent == this)
    _pCurrent = nullptr;
}

void CMemoryWindow::OnFlagChanged(WINDOW_FLAGS Flag, bool Value) {
  CWindow::OnFlagChanged(Flag, Value);
  if (Flag == WF_TOOL_BAR_SHOWN) _pEditor->SetToolbarVisible(Value);
}

//
// Device events
//

void CMemoryWindow::OnDeviceConnectDone(I32 ConnectMode) {
  // Bytes and refresh state of an earlier session go first. The BMA flag is updated before
  // refreshing may start, which happens only for ConnectMode 1, and the address expression is
  // evaluated again now that a target is there.
  StopPeriodicRefresh();
  _Drop();
  _UpdateBmaFlag();
  if (ConnectMode == 1) StartPeriodicRefresh(); // CM_ATTACH
  _Relayout();
  _RepaintDock();
  FollowAddressExpression();
  emit ContentChanged();
  Repaint();
  UpdateActions();
}

void CMemoryWindow::OnDeviceDisconnectDone() {
  _Relayout();
  emit ContentChanged();
  if (TestFlag(WF_CLEAR_ON_DISCONNECT)) Clear();
  Repaint();
  UpdateActions();
}

void CMemoryWindow::OnDeviceResumeDone(I32 ResumeMode) {
  // A run-to (also the run behind a stepped-over call or line) keeps the bytes, so that the
  // stop that ends it can mark what changed.
  if (ResumeMode != GO_RUN_TO) _Drop();
  StartPeriodicRefresh();
  CWindow::OnDeviceResumeDone(ResumeMode); // with flag 1 the window greys 500 ms later
}

void CMemoryWindow::OnDeviceHaltDone(U64 NewPC, I32 HaltReason) {
  // The timer is stopped for hidden windows as well; the rest is left out for them.
  StopPeriodicRefresh();
  if (IsVisible()) {
    _RepaintDock();
    FollowAddressExpression();
    emit ContentChanged();
  }
  CWindow::OnDeviceHaltDone(NewPC, HaltReason);
}

void CMemoryWindow::OnDeviceResetDone(U64 NewPC, I32 ResetMode) {
  StopPeriodicRefresh();
  _Drop();
  CWindow::OnDeviceResetDone(NewPC, ResetMode);
}

void CMemoryWindow::OnDeviceStepped(U64 NewPC) {
  StopPeriodicRefresh();
  if (IsVisible()) {
    // Existing change marks are aged before the view is brought up to date for the new stop.
    _pEditor->AgeChangeMarks();
    _RepaintDock();
    FollowAddressExpression();
    emit ContentChanged();
  }
  CWindow::OnDeviceStepped(NewPC);
}

void CMemoryWindow::OnDeviceEndDownloadDone(const char*, I32) {
  _Relayout();
}

void CMemoryWindow::OnDeviceWriteMemDone(U64, U32, U8*) {
  // Any write leads to a new layout, without comparing its address with the block on display.
  _Relayout();
}

void CMemoryWindow::OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                                        U8* paStatus) {
  if (!IsOpen()) return;
  // The same address in another zone is different memory, so such data must not get into this
  // editor.
  if (!CDeviceDataManager::IsSameMemZone(sZone, _EditorZone(_pEditor))) return;
  _pEditor->MergeData(Addr, NumBytes, paData, paStatus);
}

void CMemoryWindow::OnDeviceReadMemFailed(U64 Addr, U32 NumBytes, const char* sZone) {
  // The size is checked before the buffers are allocated: nothing to report for 0, and no more
  // than one editor page.
  if (NumBytes == 0 || NumBytes > HEXEDIT_PAGE_SIZE) return;
  // A failed read takes the same path as a good one, with zero bytes that are all marked as
  // failed, so the checks for an open window and the zone apply here too. The buffers live only
  // until the call returns.
  QByteArray Data((qsizetype)NumBytes, '\0');
  QByteArray Status((qsizetype)NumBytes, (char)MEMCACHE_FAILED);
  OnDeviceReadMemDone(Addr, NumBytes, sZone, (U8*)Data.data(), (U8*)Status.data());
}

void CMemoryWindow::OnDeviceConfigParamChanged(I32 Param, I32 Value) {
  if (Param != DCP_ENDIAN) return;
  // The byte order changes how cached bytes are shown, not the bytes themselves, so a repaint is
  // enough.
  _pEditor->BigEndian = Value != 0 ? 1 : 0;
  _pEditor->RepaintAll();
}

void CMemoryWindow::OnDeviceWriteAccess(bool IsRegAccess) {
  // Register writes do not concern the bytes shown here.
  if (!IsRegAccess && IsOpen()) _Relayout();
}

//
// Helpers
//

void CMemoryWindow::_Drop() {
  // Forgets the cached bytes and repaints at once, so stale values do not stay on screen.
  CHexEditor::_ResetBlock(&_pEditor->Cache);
  _pEditor->RepaintAll();
}

void CMemoryWindow::_Relayout() {
  _pEditor->Relayout();
}

// The dock shows the editor's title, which the editor sets when it changes; a dock whose
// picture did not change is not painted again.
void CMemoryWindow::_RepaintDock() {
  _pEditor->UpdateTitle();
}

void CMemoryWindow::_UpdateBmaFlag() {
  SetFlag(WF_ACTIVATE_ON_HALT, !_IsBMAAvailable());
}
