// CSemihostSettingsDialog: the semihosting settings, the file-operation policy and the dialog
// ("SemihostSettingsDialog") that edits them.
//
// The settings are one program-wide ordered list of key and value texts, the pairs of the
// configuration text "Key=Value,Key=Value" that Project.ConfigSemihosting carries. Lookups take
// the first pair of a key. The static members work on that list without a dialog object; the
// policy decides whether the target may open, remove or rename a host file: ask the user, allow
// or deny, with a remembered decision written back into the project file.
//
// GUI thread only.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/types.h"
#include "gui/widgets/CDialog.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QShowEvent;

// The known keys, in table order. Columns: name, is a number.
// clang-format off
#define SEMIHOST_KEY_LIST(X) \
  X(TargetCmdLine,    false) \
  X(AllowOpenRead,    true) \
  X(AllowOpenWrite,   true) \
  X(AllowRename,      true) \
  X(AllowRemove,      true) \
  X(ModeBP,           true) \
  X(ModeSVC,          true) \
  X(ModeBKPT,         true) \
  X(Vector,           true) \
  X(BKPTNumber,       true) \
  X(SVCNumberARM,     true) \
  X(SVCNumberThumb,   true) \
  X(BPAddress,        true) \
  X(InputViaTerminal, true) \
  X(ExitMode,         true)
// clang-format on

struct SEMIHOST_KEY {
  const char* sName; // the key as written
  bool IsNumber;     // the value is a C-style unsigned number
};
extern const SEMIHOST_KEY SEMIHOST_KEYS[15];

// Results of the permission queries.
enum SEMIHOST_PERMISSION : int {
  SEMIHOST_ASK = 0,
  SEMIHOST_ALLOW = 1,
  SEMIHOST_DENY = 2,
};

// Operations and open-mode bits the policy knows.
enum : U32 {
  SEMIHOST_OP_OPEN = 0x01,
  SEMIHOST_OP_REMOVE = 0x0E,
  SEMIHOST_OP_RENAME = 0x0F,
  SEMIHOST_OPEN_READ = 0x01,
  SEMIHOST_OPEN_WRITE = 0x02,
};

class CSemihostSettingsDialog : public CDialog {
  Q_OBJECT
public:
  explicit CSemihostSettingsDialog(QWidget* pParent = nullptr);
  ~CSemihostSettingsDialog() override;

  // The widgets of the form.
  struct SEMIHOST_FORM {
    QGroupBox* pGroupBoxSemiOps;         // groupBoxSemiOps
    QComboBox* pComboBoxAllowFileRead;   // comboBoxAllowFileRead, AllowOpenRead
    QComboBox* pComboBoxAllowFileWrite;  // comboBoxAllowFileWrite, AllowOpenWrite
    QComboBox* pComboBoxAllowFileRename; // comboBoxAllowFileRename, AllowRename
    QComboBox* pComboBoxAllowFileRemove; // comboBoxAllowFileRemove, AllowRemove
    QGroupBox* pGroupBoxSemiConfig;      // groupBoxSemiConfig
    QComboBox* pComboBoxModeSVC;         // comboBoxModeSVC, ModeSVC
    QComboBox* pComboBoxModeBKPT;        // comboBoxModeBKPT, ModeBKPT
    QComboBox* pComboBoxModeBP;          // comboBoxModeBP, ModeBP
    QComboBox* pComboBoxInputMode;       // comboBoxInputMode, InputViaTerminal
    QGroupBox* pGroupBoxAdvanced;        // groupBoxAdvanced, checkable
    QFrame* pFrameAdvanced;              // frameAdvanced
    QLineEdit* pLineEditThumbSVCNumber;  // lineEditThumbSVCNumber, SVCNumberThumb
    QLineEdit* pLineEditArmSVCNumber;    // lineEditArmSVCNumber, SVCNumberARM
    QLineEdit* pLineEditBKPTNumber;      // lineEditBKPTNumber, BKPTNumber
    QLineEdit* pLineEditBPAddr;          // lineEditBPAddr, BPAddress
    QDialogButtonBox* pButtonBox;        // buttonBox: Save, OK, Cancel
  };
  const SEMIHOST_FORM& GetForm() const { return _Ui; }

  void LoadSettings();
  void StoreSettings();
  // StoreSettings, then Project.ConfigSemihosting with the configuration text.
  void ApplySettings();
  // The three modes switched off, applied and saved to the project; the other settings stay.
  void DisableSemihosting();
  // The four permissions back to "Ask", applied and saved to the project; the other settings
  // stay.
  void ResetFileOpPermissions();

  // Writes (Remove false) or removes the lines' commands in the current project file; the
  // project installs it. 0 on success.
  typedef std::function<I32(const QStringList& Lines, bool Remove)> PROJECT_WRITER;
  static void SetProjectWriter(PROJECT_WRITER pfWriter);

  // The settings list.
  static int FindSetting(const char* sKey);
  static U64 GetSettingValue(const char* sKey);
  static U64 GetSettingValue(const QString& Key);
  static QString GetSettingText(const char* sKey);
  static QString GetSettingText(const QString& Key);
  static void SetSettingValue(const char* sKey, U64 Value);
  static void AddSetting(const QString& Key, const QString& Value);
  static void RemoveSettingAt(int Index);
  static QList<QPair<QString, QString>> GetSettings();
  static QByteArray BuildConfigText();
  static QString GetConfigText();
  static void ParseConfigText(const QString& Text);
  static void ValidateSettings();
  // Writes the Project.ConfigSemihosting line into the project file, or removes it for an
  // empty configuration.
  static void SaveToProject();

  // The policy.
  static int GetFileOpPermission(U32 Op, U32 Flags);
  static void RememberFileOpDecision(U32 Op, U32 Flags, int Decision);
  static void GetFileOpDescription(U32 Op, U32 Flags, char* pBuf); // 100 bytes
  static int CheckFileOpPermission(U32 Op, U32 Flags, const QString& FileName,
                                   const QString& SecondFileName);
  static const char* GetOpName(U32 Op);

protected:
  void showEvent(QShowEvent* pEvent) override;

private slots:
  void OnButtonSaveToProjectClicked();
  void OnButtonCancelClicked();
  void OnButtonOkClicked();
  void OnCheckBoxAdvancedClicked();

private:
  void _BuildForm();
  void _RebuildButtons();
  // Project.ConfigSemihosting with the settings' configuration text.
  void _RunConfigCommand();

  SEMIHOST_FORM _Ui = {};    // the form's widgets
  bool _InShowEvent = false; // showEvent runs LoadSettings
};
