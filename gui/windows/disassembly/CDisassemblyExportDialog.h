// CDisassemblyExportDialog: the export of the loaded program's disassembly, the whole program,
// one function or an address range, as a CSV table or as assembler source. The dialog is both
// the form the user fills and the export driver: the command Export.Disassembly makes one
// without showing it, applies its arguments with SetSettings and runs ExportCSV or ExportAsm,
// so that an export from the dialog and one from a script take the same road. GUI thread only.
#pragma once

#include <QString>

#include "core/qutil.h"
#include "core/types.h"
#include "gui/widgets/CDialog.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QShowEvent;
class QHideEvent;
class QTimer;
class QToolButton;

// Options bits, also the third argument of Export.Disassembly.
enum : U32 {
  DASM_EXPORT_REMOVE_NOPS = 0x01, // remove trailing NOPs at the end of functions
  DASM_EXPORT_AS_CSV = 0x02,      // a CSV table; clear: assembler source
};

// What is exported and where.
enum : int { DASM_ENTITY_PROGRAM = 0, DASM_ENTITY_FUNCTION = 1, DASM_ENTITY_RANGE = 2 };
struct DASM_EXPORT_SETTINGS {
  int Entity = DASM_ENTITY_PROGRAM; // DASM_ENTITY_*
  QString EntityText; // "whole program", the function's qualified name, or "0x<start>-0x<end>"
  QString FilePath;   // expanded output path; empty: an in-memory file
  U64 Func = 0;       // handle of the chosen function; 0 none
  U64 StartAddr = 0;  // first address of the range
  U64 EndAddr = 0;    // end of the range, exclusive
  U32 Options = 0;    // DASM_EXPORT_* bits
};

class CDisassemblyExportDialog : public CDialog {
  Q_OBJECT
public:
  explicit CDisassemblyExportDialog(QWidget* pParent);
  ~CDisassemblyExportDialog() override;

  DASM_EXPORT_SETTINGS GetSettings() const;
  // The entity comes from EntityText ("whole program" or empty, an address range as "start-end"
  // or "start,size", else a function's name); assembler source always exports the whole
  // program.
  void SetSettings(const DASM_EXPORT_SETTINGS& Settings);
  // The output box's text with path macros and environment references expanded.
  QString GetOutputFilePath() const;
  // The ranges to export, sorted by start; a function without a range logs why.
  QAddrRanges GetExportRanges() const;
  // 0 when the file was written (FileExported tells its name), else -1.
  int ExportCSV();
  int ExportAsm();
  // The assembly-code format is offered for the selected device's core.
  static bool IsAsmAvailable();

public slots:
  void OnExportEntityChanged();
  void OnButtonSelectFileClicked();
  void OnRadioButtonFormatChanged();
  void OnValidateTimerTimeout();
  // Asks before an existing file is replaced; No or Cancel reject the dialog.
  void accept() override;

protected:
  void showEvent(QShowEvent* pEvent) override;
  void hideEvent(QHideEvent* pEvent) override;

private:
  void _BuildForm();
  void _FillFunctions();
  void _Validate();
  void _Refit();
  QString _GetDefaultOutputPath() const;
  // Writes the bytes to the output path: a real file through a temporary file that replaces
  // it only when complete, an empty path as an in-memory file. The written name, else empty.
  QString _WriteOutput(const QByteArray& Bytes, bool Text);

  QRadioButton* _pRadioCsv = nullptr;        // "radioButtonCSV"
  QRadioButton* _pRadioAsm = nullptr;        // "radioButtonText"
  QGroupBox* _pGroupEntity = nullptr;        // "groupBoxEntity"
  QRadioButton* _pRadioProgram = nullptr;    // "radioButtonAllFunctions"
  QRadioButton* _pRadioFunction = nullptr;   // "radioButtonFunction"
  QRadioButton* _pRadioRange = nullptr;      // "radioButtonAddrRange"
  QGroupBox* _pGroupSetting = nullptr;       // "groupBoxSetting"
  QFrame* _pFrameCombo = nullptr;            // "frameComboBox"
  QComboBox* _pComboFunction = nullptr;      // "comboBoxFunction"
  QFrame* _pFrameEdits = nullptr;            // "frameEditBoxes"
  QLineEdit* _pEditStart = nullptr;          // "editBoxStartAddr"
  QLineEdit* _pEditEnd = nullptr;            // "editBoxEndAddr"
  QCheckBox* _pCheckNops = nullptr;          // "checkBoxFilterTrailingNOPs"
  QFrame* _pFrameFile = nullptr;             // "frameFile"
  QLineEdit* _pEditFile = nullptr;           // "editBoxFile"
  QToolButton* _pButtonSelectFile = nullptr; // "buttonSelectFile"
  QDialogButtonBox* _pButtonBox = nullptr;   // "buttonBox"
  QTimer* _pValidateTimer = nullptr;         // 100 ms, single shot, restarted while shown
  QAddrRanges _Ranges;                       // of the last CSV export
};
