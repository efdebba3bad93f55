// CPowerSamplingWindow: the debug window that starts and stops the probe's power trace, reads
// sample blocks while the target runs, feeds them into the power sample store (power.h) and
// shows them in a sample table over CPowerSamplingModel. One per program, created on first
// use. A 10 ms single-shot timer schedules one read at a time; the read's completion restarts
// it. GUI thread only.
#pragma once

#include <QPoint>
#include <QString>

#include "core/types.h"
#include "gui/framework/CWindow.h"

class CPowerSamplingModel;
class CTableWidget;
class CTickSource;
class QComboBox;
class QFrame;
class QMenu;
class QToolBar;
class QVBoxLayout;

// The model's horizontal display header of column Graph + 2 followed by " [mA]".
QString POWER_GetGraphName(U32 Graph);

class CPowerSamplingWindow : public CWindow {
  Q_OBJECT
public:
  // Hooks the upper layers install; null: none.
  // The project's record of a setting (the project's SaveSysVar).
  typedef I32 SAVE_SYSVAR_FUNC(I32 Id, I64 Value);
  static SAVE_SYSVAR_FUNC* s_pfSaveSysVar;
  // Called after every block that delivered samples: the timeline makes sure its window
  // exists and re-aligns its panes.
  typedef void SAMPLES_ADDED_FUNC();
  static SAMPLES_ADDED_FUNC* s_pfSamplesAdded;

  static CPowerSamplingWindow* GetInstance(QWidget* pParent = nullptr);
  static CPowerSamplingWindow* GetIfCreated();
  static CPowerSamplingModel* GetModel();
  // The wall clock of the status throttle in milliseconds; tests set their own (null: system).
  typedef I64 CLOCK_FUNC();
  static void SetClock(CLOCK_FUNC* pfClock);

  explicit CPowerSamplingWindow(QWidget* pParent = nullptr, Qt::WindowFlags Flags = {});
  ~CPowerSamplingWindow() override;

  QString GetDefaultExportFilePath();
  void SetReadTimerActive(bool On);
  // Schedules the stop of the power trace; false when not connected (nothing scheduled).
  bool StopPowerSampling();
  void StartPowerSamplingIfEnabled();

  CTableWidget* GetTable() const { return m_pTable; }
  QComboBox* GetSamplingFreqComboBox() const { return m_pComboBox; }
  QFrame* GetToolBarFrame() const { return m_pFrameToolBar; }
  U64 GetReadMissCount() const { return m_ReadMissCount; }
  bool IsReadTimerRunning() const;

public slots:
  void Clear() override;
  void CancelOperation() override;
  void Repaint() override;
  void SetFont(int FontID, QFont& Font) override;
  void SetPreference(int SysVarID, I64 Value) override;
  bool IsEscapeKeyOpActive() override;
  QString GetStatusText() override;
  void OnReadTimerTimeout();
  void OnSampleListRowSelected(U64 Row);
  void OnActionShowToolbarTriggered() override;
  void OnSamplingFreqMenuActionTriggered(QAction* pAction);
  void OnComboBoxSamplFreqIdxChanged(int Index);
  void OnContextMenuRequested(QPoint TablePos) override;
  void OnTimeSelected(I64 TimePS) override;
  void OnDebugSnapshotLoaded() override;
  void OnSysVarChanged(int VarID, I64 Value) override;

public:
  void SetRefreshRate(int FreqHz) override;
  int GetRefreshRate() override;
  bool IsUpdating() override { return m_IsUpdating; }
  QList<int> GetUserSettings() override;
  int GetUserSetting(QString Name) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(QString Name, QString ValueStr) override;
  void OnStartupComplete(U64 PC) override;

  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceStartPowerTraceDone(U32 ChannelMask, U32 Freq, U32 RefSelect,
                                   U32 EnableCond) override;
  void OnDeviceStartPowerTraceFailed(U32 ChannelMask, U32 Freq, U32 RefSelect,
                                     U32 EnableCond) override;
  // A stop for a speed change restarts the trace at the new speed.
  void OnDeviceStopPowerTraceDone() override;
  void OnDeviceStopPowerTraceFailed() override;
  void OnDeviceReadPowerTraceDone(U32 NumSamples, I32 NumRead, U64* paSamples) override;
  void OnDeviceAboutToDisconnect() override;
  void OnDeviceAboutToResume(I32 ResumeMode) override;
  // The target stands where a reset left it from a reset until it runs, steps or halts.
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceStepped(U64 NewPC) override;
  void OnDeviceDisconnectDone() override;
  bool IsAtReset() const { return m_AtReset; }

  // The context menu as it would be shown (for tests); null while hidden.
  QMenu* BuildContextMenu();

private:
  void _BuildForm();
  void _BuildToolBar();
  void _SelectSpeedText(I64 Value);
  // The drop-down's choice written to the speed variable when it differs.
  void _ApplySpeedChoice();
  void _ClearBody();

  QWidget* m_pCentralWidget = nullptr; // "centralwidget"
  QVBoxLayout* m_pLayout = nullptr;    // "verticalLayout"
  QFrame* m_pFrameToolBar = nullptr;   // "frameToolBar"
  CTableWidget* m_pTable = nullptr;    // "tableWidgetSamples"
  QComboBox* m_pComboBox = nullptr;    // the sampling frequency drop-down
  CTickSource* m_pReadTimer = nullptr; // 10 ms, single shot, of the acquisition tick
  bool m_IsUpdating = false;           // the read timer runs
  bool m_RestartPending = false;       // a speed change waits for the trace to stop
  bool m_AtReset = false;              // the target stands where a reset left it
  U64 m_ReadMissCount = 0;             // consecutive reads without samples
  I64 m_LastStatusEmit = 0;            // ms of the last StatusTextChanged after a read
};
