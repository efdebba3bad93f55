// CMemoryWindow: the debug window that shows and edits target memory. Its body is a CHexEditor
// over the host services of memhost.h; the window answers the framework's operations for the
// editor, reacts to target events, keeps the "EditorAddress" user setting and decides when the
// editor's periodic refresh may run (target running with background memory access).
//
// Several memory windows may exist; they count themselves, and the one with the focus is the
// current memory window. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "core/types.h"
#include "gui/framework/CWindow.h"

class CHexEditor;

class CMemoryWindow : public CWindow {
  Q_OBJECT
public:
  CMemoryWindow(QWidget* pParent, int Flags = 0);
  ~CMemoryWindow() override;

  CHexEditor* GetEditor() const { return _pEditor; }
  // The number of memory windows that exist.
  static int GetCount();
  // The memory window that has the focus, or null.
  static CMemoryWindow* GetCurrent();

  // Moves the view to the address (clamped to the highest address + 1), drops the buffered
  // bytes, reads the shown memory again; not recorded in the go-back history.
  void MoveToAddress(U64 Addr);
  // Re-evaluates an expression in the address box and follows it; a plain number never moves.
  void FollowAddressExpression();
  // Starts the editor's refresh timer when the target runs with background memory access.
  void StartPeriodicRefresh();
  void StopPeriodicRefresh();
  // The highest address of the current address size.
  static U64 GetMaxAddr();

public slots:
  void CancelOperation() override;
  void Repaint() override;
  void SetRefreshRate(int FreqHz) override;
  void SetFont(int FontID, QFont& Font) override;
  void SetActive(bool Active) override;
  void SetName(QString Name) override;
  void Update(U64 NewPC, U8 StatusPC) override;
  int GetRefreshRate() override;
  QString GetDisplayName() override;
  QString GetWindowTitle() override;
  QString GetStatusText() override;
  bool IsMatched(QString Input) override;
  bool IsEscapeKeyOpActive() override;
  bool IsBackgrMemAccRequired() override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(QString Name) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  int GetUserSettingValue(int Setting, bool GetConfiguredValue) override;
  bool SetUserSetting(QString Name, QString ValueStr) override;
  void OnSysVarChanged(int VarID, I64 Value) override;
  void OnPluginLoaded(QString FilePath, PLUGIN_TYPES Type) override;
  void OnPluginReconfigured(QString FilePath, PLUGIN_TYPES Type) override;
  void OnRunToSymbolDone(U64 PC) override;
  void OnStartupComplete(U64 PC) override;
  void OnFocusChanged(bool HasFocus) override;
  void OnFlagChanged(WINDOW_FLAGS Flag, bool Value) override;

public:
  // Device events.
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(I32 ResumeMode) override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceEndDownloadDone(const char* sFilePath, I32 Mode) override;
  void OnDeviceReadMemDone(U64 Addr, U32 NumBytes, const char* sZone, U8* paData,
                           U8* paStatus) override;
  void OnDeviceReadMemFailed(U64 Addr, U32 NumBytes, const char* sZone) override;
  void OnDeviceWriteMemDone(U64 Addr, U32 NumBytes, U8* paData) override;
  void OnDeviceConfigParamChanged(I32 Param, I32 Value) override;
  void OnDeviceWriteAccess(bool IsRegAccess) override;

private:
  void _Drop();
  void _Relayout();
  void _RepaintDock();
  void _UpdateBmaFlag();

  CHexEditor* _pEditor = nullptr; // the central widget and focus proxy
};
