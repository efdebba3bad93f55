// CPowerSamplingWindow: the debug window that shows the power sample store (power.h) in a sample
// table over CPowerSamplingModel and chooses the sampling speed. The view's stream reads
// (viewstreams.h) start and stop the probe's power trace and read it into the store, whether or
// not the window is open; the window forwards its commands to them and redraws on their notices.
// One per program, created on first use. GUI thread only.
#pragma once

#include <QPoint>
#include <QString>

#include "core/types.h"
#include "gui/framework/CWindow.h"

class CPowerSamplingModel;
class CTableWidget;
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
  U64 GetReadMissCount() const;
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
  void OnSysVarChanged(int VarID, I64 Value) override;

public:
  void SetRefreshRate(int FreqHz) override;
  int GetRefreshRate() override;
  bool IsUpdating() override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(QString Name) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(QString Name, QString ValueStr) override;
  // The target stands where a reset left it from a reset until it runs, steps or halts.
  bool IsAtReset() const;

  // The context menu as it would be shown (for tests); null while hidden.
  QMenu* BuildContextMenu();

private:
  void _BuildForm();
  void _BuildToolBar();
  void _SelectSpeedText(I64 Value);
  // The drop-down's choice written to the speed variable when it differs.
  void _ApplySpeedChoice();
  void _ClearBody();
  // The view's notices: a read delivered samples (0: the reads ended), the trace started.
  void _OnPowerRead(U64 Read);
  void _OnPowerStarted();

  QWidget* m_pCentralWidget = nullptr; // "centralwidget"
  QVBoxLayout* m_pLayout = nullptr;    // "verticalLayout"
  QFrame* m_pFrameToolBar = nullptr;   // "frameToolBar"
  CTableWidget* m_pTable = nullptr;    // "tableWidgetSamples"
  QComboBox* m_pComboBox = nullptr;    // the sampling frequency drop-down
  I64 m_LastStatusEmit = 0;            // ms of the last StatusTextChanged after a read
};
