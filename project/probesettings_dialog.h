// CYelkinSettingsDialog: the "Yelkin Settings" dialog. It shows the connected probe (model,
// serial number, library version and path) and one-line summaries of the target device, the
// target interface and the host interface, each changed through its own dialog, and the probe
// script file. It edits a copy of the device layer's probe settings text; OK runs the commands
// of the parts that changed, "Save to Project" also writes all of them into the project file,
// Cancel drops every edit.
//
// It inherits the text operations of project/probesettings.h, which declares it only in the
// builds that have widgets (include that header). GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "gui/widgets/CDialog.h"
#include "project/probesettings.h"
#include "script/action_table.h"

class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

class CYelkinSettingsDialog : public CDialog, public CYelkinSettingsText {
  Q_OBJECT
public:
  // Loads the core support plug-in of a core id, asking the user when AllowDialogs is set; the
  // main window installs it. Uninstalled (null), a device change loads no plug-in ahead of its
  // command.
  using CORE_PLUGIN_FUNC = std::function<int(int CoreId, bool AllowDialogs)>;
  static void SetCorePluginLoader(CORE_PLUGIN_FUNC pfLoad);

  // Action ids of the commands the dialog prepares.
  enum : int {
    ID_SET_DEVICE = ACTION_ID("Project.SetDevice"),
    ID_SET_ENDIANESS = ACTION_ID("Target.SetEndianess"),
    ID_SET_HOST_IF = ACTION_ID("Project.SetHostIF"),
    ID_SET_TARGET_IF = ACTION_ID("Project.SetTargetIF"),
    ID_SET_TIF_SPEED = ACTION_ID("Project.SetTIFSpeed"),
    ID_SET_JTAG_CONFIG = ACTION_ID("Project.SetJTAGConfig"),
    ID_SET_SCRIPT_FILE = ACTION_ID("Project.SetYelkinScript"),
  };

  explicit CYelkinSettingsDialog(QWidget* pParent = nullptr);
  ~CYelkinSettingsDialog() override;

  // 0 in every case: the opener's command leaves no echo.
  int GetResult() override;

  // The command lists: each stores its commands' arguments and gives their ids in run order.
  QList<int> GetTargetDeviceSettings() const;
  QList<int> GetHostInterfaceSettings() const;
  QList<int> GetTargetInterfaceSettings() const;
  QList<int> GetScriptFileSettings() const;
  // The call texts of all four lists, for the project file.
  QStringList _GetProjectCommands() const;

  // The three summaries of the settings text.
  QString _GetTargetDeviceText() const;
  QString _GetTargetInterfaceText() const;
  QString _GetHostInterfaceText() const;
  void _UpdateDisplay();

  // The core id of the last accepted device selection of this run; 0 before the first.
  static int GetChosenCoreId();

public slots:
  void accept() override;
  void reject() override;
  void OnButtonSelectDeviceClicked();
  void OnButtonSelectHostInterfaceClicked();
  void OnButtonSelectTargetInterfaceClicked();
  void OnButtonSelectYelkinScriptFileClicked();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void OnButtonSaveToProjectClicked();
  void OnEditBoxYelkinScriptFileChanged(const QString& FilePath);

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void _BuildForm();
  QFrame* _AddSetting(const char* sName, const QString& Label, QLineEdit** ppEdit,
                      QToolButton** ppButton);
  void _ConnectSignals();
  bool _CheckScriptFile();
  void _ApplySettings();

  int _Result = 0;             // the result code; never changed
  bool _Connected = false;     // the device layer's connected state when last shown
  QString _SettingsTextAtShow; // the settings text when last shown
  QString _ScriptFile;         // the probe script file being edited
  QString _ScriptFileAtStart;  // the probe script file at construction
  QGroupBox* m_pFrameYelkinInfo = nullptr;
  QLabel* m_pLabelModel = nullptr;
  QLabel* m_pLabelSerialNo = nullptr;
  QLabel* m_pLabelDLLVersionText = nullptr;
  QLabel* m_pLabelDLLVersion = nullptr;
  QLabel* m_pLabelDLLPathText = nullptr;
  QLabel* m_pLabelDLLPath = nullptr;
  QLabel* m_pLabelTargetDevice = nullptr;
  QLabel* m_pLabelHostInterface = nullptr;
  QFrame* m_pFrameTargetDevice = nullptr;
  QLineEdit* m_pEditTargetDevice = nullptr;
  QLineEdit* m_pEditTargetInterface = nullptr;
  QLineEdit* m_pEditHostInterface = nullptr;
  QLineEdit* m_pEditScriptFile = nullptr;
  QToolButton* m_pButtonSelectDevice = nullptr;
  QToolButton* m_pButtonSelectTargetIF = nullptr;
  QToolButton* m_pButtonSelectHostIF = nullptr;
  QToolButton* m_pButtonSelectScriptFile = nullptr;
  QFrame* m_pLine = nullptr;
  QDialogButtonBox* m_pButtonBox = nullptr;
};
