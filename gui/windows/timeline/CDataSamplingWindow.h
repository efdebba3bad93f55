// CDataSamplingWindow: the "Data Sampling" debug window. Its Setup tab lists the sampled
// expressions (CDataSamplingSetupModel) with an add row; its Samples tab shows the sample ring
// in the sample table (CTableWidget over CDataSamplingModel); a tool bar chooses the sampling
// frequency. The acquisition object (CDataSampler) is the view's (viewstreams.h): it handles the
// target's and the probe's events itself, the window forwards its commands and setup changes to
// it and redraws on its signals. One per program, created on first use. GUI thread only.
#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "core/types.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/windows/timeline/graphedexpr.h"
#include "values/CSymbol.h"

class CDataSampler;
class CUserFile;
class CDataSamplingModel;
class CDataSamplingSetupModel;
class CTableWidget;
class QComboBox;
class QFrame;
class QMenu;
class QStackedWidget;
class QTabWidget;

class CDataSamplingWindow : public CModelViewWindow {
  Q_OBJECT
public:
  // Hooks the upper layers install; null: none.
  // The project's record of a setting (the project's SaveSysVar).
  typedef I32 SAVE_SYSVAR_FUNC(I32 Id, I64 Value);
  static SAVE_SYSVAR_FUNC* s_pfSaveSysVar;
  // The wall clock of the periodic throttles in milliseconds; tests set their own (null: system).
  typedef I64 CLOCK_FUNC();
  static void SetClock(CLOCK_FUNC* pfClock);

  static CDataSamplingWindow* GetInstance(QWidget* pParent = nullptr);
  static CDataSamplingWindow* GetIfCreated();
  // Whether an expression can be sampled (the refusal is not logged).
  static bool CanSampleExpression(const QString& Text);
  // The window's command actions (DataGraph.Add) made and bound before the window, in pOwner;
  // the window takes them as its own when it is made, and the owner runs them through
  // RunCommandAction. None that is bound already.
  static QList<QAction*> MakeCommandActions(QWidget* pOwner);
  void RunCommandAction(QAction* pAction);

  explicit CDataSamplingWindow(QWidget* pParent = nullptr);
  ~CDataSamplingWindow() override;

  // Adds the texts no row has yet; a refused text is logged and adds nothing.
  void AddExpressions(const QStringList& Texts, bool Select = true);
  void AddExpression(const QString& Text);
  void RemoveExpression(const QString& Text);
  QStringList GetExpressions() const;
  QString GetExpressionText(I32 Row) const;
  CSymbol GetSymbol(I32 Row) const;

  // The acquisition, forwarded to the sampler.
  void StartSampling();
  void StopSampling();
  void ResetSamples();
  void UpdateReadTimer();

  CDataSamplingSetupModel* GetSetupModel() const { return m_pSetupModel; }
  CDataSamplingModel* GetSampleModel() const { return m_pSampleModel; }
  CTableWidget* GetTable() const { return m_pTable; }
  QComboBox* GetSamplingFreqComboBox() const { return m_pComboBox; }
  QTabWidget* GetTabWidget() const { return m_pTabWidget; }
  QStackedWidget* GetStackedWidget() const { return m_pStacked; }
  CDataSampler* GetSampler() const { return m_pSampler; }
  QAction* GetRemoveAction() const { return m_pActionRemove; }
  QAction* GetGraphAction() const { return m_pActionGraph; }
  // The export proposal: "Tavio_DataSampling_YYMMDD.csv" in the default output directory.
  static QString GetDefaultExportFileName();
  static QString GetDefaultExportPath();
  // The "GraphedExpression" lines of a user file (GRAPHEDEXPR_ParseLines).
  static QList<GRAPHED_EXPR> _ParseGraphedExpressionLines(const CUserFile& File);

  // The context menu of the visible page as it would be shown at a view position (for tests);
  // null when none would be shown. The caller deletes it.
  QMenu* BuildContextMenu(QPoint ViewPos);

public slots:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void BackupState() override;
  void Clear() override;
  void CancelOperation() override;
  void RestoreState(VIEW_STATE_ELEM_FLAGS DoNotRestoreFlags = VSE_RESTORE_ALL) override;
  void Repaint() override;
  void SetRefreshRate(int FreqHz) override;
  void SetFont(int FontID, QFont& Font) override;
  void SetPreference(int SysVarID, I64 Value) override;
  int GetRefreshRate() override;
  QString GetName() override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  QString GetStatusText() override;
  bool IsUpdating() override;
  bool IsEscapeKeyOpActive() override;
  void ConfigureUser(CUserFile File) override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(QString Name) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  QString GetUserConfigStr(CUserFile File) override;
  QStringList GetUserLineKeys() override;
  bool SetUserSetting(QString Name, QString ValueStr) override;
  void OnSysVarChanged(int VarID, I64 Value) override;
  void OnFocusChanged(bool HasFocus) override;
  void OnDragEnter(QDragEnterEvent* pEvent) override;
  void OnDragDrop(QDropEvent* pEvent) override;
  void OnFlagChanged(WINDOW_FLAGS Flag, bool Value) override;
  void OnContextMenuRequested(QPoint Pos) override;
  void OnGuiInitComplete() override;
  void OnContentChanged() override;
  void OnActionAddTriggered() override;
  void OnActionShowToolbarTriggered() override;
  void OnTimeSelected(I64 TimePS) override;
  void AddItem(QString Text) override;
  void RemoveItem(QString Text) override;
  bool IsFlat() override { return true; }
  void OnUpdateTimerTimeout() override;
  QList<QAction*> GetContextMenuActions() override;

  void OnTabIndexChanged();
  bool OnTabKeyPressed();
  void OnSampleListRowSelected(U64 Row);
  void OnSamplingFreqMenuActionTriggered(QAction* pAction);
  void OnComboBoxSamplFreqIdxChanged(int Index);
  void OnActionDataGraphAddTriggered();
  void OnActionRemoveAllTriggered();
  void OnActionRemoveTriggered();
  void OnContextMenuSetupRequested(QPoint ViewPos);
  void OnContextMenuSamplesRequested(QPoint Pos);

public:
  void OnDeviceConnectDone(I32 ConnectMode) override;
  void OnDeviceResetDone(U64 NewPC, I32 ResetMode) override;

private:
  void _BuildForm();
  void _BuildActions();
  void _BuildToolBar();
  void _SelectSpeedText(I64 Value);
  QStringList _FilterNewExpressions(const QStringList& Texts) const;
  void _SetDefaultDisplayFormats(int Count);
  QMenu* _CreateSamplingFreqMenu(QMenu* pParent);
  bool _ConfirmClear() const;
  void _OnSamplesChanged(bool ColumnsChanged = false);
  QStringList _GetGraphedExpressionLines();

  CDataSamplingSetupModel* m_pSetupModel = nullptr; // owned by the Setup view
  CDataSamplingModel* m_pSampleModel = nullptr;     // owned by the window
  CDataSampler* m_pSampler = nullptr;               // the view's
  QTabWidget* m_pTabWidget = nullptr;               // "tabWidget": the tab bar only
  QStackedWidget* m_pStacked = nullptr;             // "stackedWidget": page 0 Setup, 1 Samples
  QFrame* m_pFrameToolBar = nullptr;                // "frameToolBar"
  CTableWidget* m_pTable = nullptr;                 // "tableWidgetSamples"
  QComboBox* m_pComboBox = nullptr;                 // the sampling frequency
  QAction* m_pActionRemove = nullptr;               // actionDataGraphRemove
  QAction* m_pActionGraph = nullptr;                // actionDataGraphAdd (DataGraph.Add)
  U64 m_ShownCount = 0;                             // samples the sample model last reported
  I64 m_LastAutoSize = 0;                           // ms of the last column auto-size
  I64 m_LastRepaint = 0;                            // ms of the last periodic repaint
  I64 m_LastStatus = 0;                             // ms of the last status signal

public:
  QStringList ExpressionBackup; // the expression texts kept by BackupState
};
