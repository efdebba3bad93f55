// CSnapshotDialog: saves or loads a debug snapshot. Save mode offers the file and the parts of
// the session to save (one check box per DISABLE_SAVE_* flag) with the memory regions and the
// registers of the target state; load mode offers the file and shows its producer text. The
// dialog owns the warnings dialog of snapshot loads, keeps its region and register choices in
// the project's user file and its check boxes in the application settings. One instance,
// created on first use with the main window as parent. GUI thread only.
#pragma once

#include <QPointer>
#include <QStringList>

#include "core/types.h"
#include "gui/widgets/CDialog.h"
#include "gui/widgets/CWarningsDialog.h"

class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class CMemMapConfigDialog;
class CRegisterSelectionDialog;

class CSnapshotDialog : public CDialog {
  Q_OBJECT
public:
  explicit CSnapshotDialog(QWidget* pParent);
  ~CSnapshotDialog() override;

  // The one instance; made with the main window as parent on first use.
  static CSnapshotDialog* GetInstance();
  // The instance, or null while none was made.
  static CSnapshotDialog* GetIfCreated();

  QString GetFilePath() const;
  // The DISABLE_SAVE_* bits of the cleared check boxes.
  U32 GetFlags() const;
  // Checks the boxes whose bit is clear, clears the others (unknown bits ignored).
  void SetFlags(U32 Flags);
  // The default output folder and the default name; the name alone when that is no valid path.
  QString GetDefaultPath() const;
  // The project file's name up to its last ".", "_", the date (yymmdd) and ".ysnap".
  static QString GetDefaultName(const QString& ProjectFilePath);
  // The region and register choices back to their defaults.
  void ResetSelection();
  // Runs the warnings dialog when it holds warnings.
  void ShowLoadDiagnostics();
  // Save or load mode: frames, titles, the file's information and the OK button.
  void SetSaveMode(bool Save);
  bool IsSaveMode() const { return _SaveMode; }

  CMemMapConfigDialog* GetRegionDialog() const { return _pRegions; }
  CRegisterSelectionDialog* GetRegisterDialog() const { return _pRegs; }
  CWarningsDialog* GetWarningsDialog() const { return _pWarnings.data(); }

  void ConfigureUser(CUserFile* pUserFile) override;
  QString GetUserConfigStr(CUserFile* pUserFile) override;

public slots:
  void OnFilePathInputChanged();
  void OnCheckboxSelectAllToggled();
  void OnButtonSelectFileClicked();
  void OnButtonSelectRegionsClicked();
  void OnButtonSelectRegsClicked();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();
  void UpdateCheckboxSelectAll();

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void _BuildForm();
  QList<QCheckBox*> _FlagBoxes() const; // every check box but Select All

  QPointer<CWarningsDialog> _pWarnings; // a child of our parent, which may delete it first
  CMemMapConfigDialog* _pRegions = nullptr;
  CRegisterSelectionDialog* _pRegs = nullptr;
  QStringList _RegionLines;   // "SnapshotMemoryRegion" lines of the user file
  QStringList _RegisterLines; // "SnapshotRegister" lines of the user file
  int _SelectAllState = 0;    // last Qt::CheckState of Select All
  bool _ValidFile = false;    // load mode: the file's information could be read
  bool _Ready = true;         // changes of Select All are acted on
  bool _SaveMode = true;
  bool _RegionsSaved = false; // the region dialog was last closed with Save to Project
  bool _RegsSaved = false;    // the register dialog was last closed with Save to Project

  QFrame* _pFrameSave = nullptr;
  QGroupBox* _pGroupFile = nullptr;
  QGroupBox* _pGroupInfo = nullptr;
  QLineEdit* _pEditFile = nullptr;
  QLabel* _pLabelProperty = nullptr;
  QLabel* _pLabelValue = nullptr;
  QCheckBox* _pSelectAll = nullptr;
  QDialogButtonBox* _pButtons = nullptr;
  struct FLAG_BOX {
    QCheckBox* pBox;
    U32 Flag;
  };
  QList<FLAG_BOX> _aFlagBox;
};
