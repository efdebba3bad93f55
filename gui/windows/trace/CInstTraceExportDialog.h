// CInstTraceExportDialog: "Export Instruction Trace Data". Asks for the maximum instruction
// count and the output file, and writes the trace as CSV: a header, then one line per traced
// instruction, newest first from the current PC, with its timestamp, address, encoding, length,
// type, opcode, operands, label and source line; an empty line between the trace window's rows.
// GUI thread only.
#pragma once

#include <QString>

#include "core/types.h"
#include "gui/widgets/CDialog.h"

class QDialogButtonBox;
class QHideEvent;
class QLineEdit;
class QShowEvent;
class QTimer;

class CInstTraceExportDialog : public CDialog {
  Q_OBJECT
public:
  explicit CInstTraceExportDialog(QWidget* pParent);
  ~CInstTraceExportDialog() override;

  // The file box's text with path macros and environment references expanded.
  QString GetFilePath() const;
  // The count box's number ("1.2M", "4M", ...); VAR_TRACE_MAX_INST_CNT when it does not parse
  // or is 0. A negative number wraps around to the whole trace.
  U64 GetMaxInstCount() const;
  void SetMaxInstCountText(const QString& Text);
  // The unit of the header's timestamp column for PREF_TIMESTAMP_FORMAT.
  static QString GetTimestampUnit();
  // Writes the file (an empty path: the virtual file): 0, or -1.
  int Export(const QString& FilePath);

  U64 TotalInstCount = 0; // display instructions of the trace
  int RowCount = 0;       // display rows

public slots:
  void OnButtonSelectFileClicked();
  void OnValidateTimerTimeout();
  // Asks before an existing file is replaced; the dialog stays open unless the answer is Yes.
  void accept() override;

protected:
  void showEvent(QShowEvent* pEvent) override;
  void hideEvent(QHideEvent* pEvent) override;

private:
  void _BuildForm();
  void _Validate();
  static QString _GetDefaultFileName();
  static QString _GetDefaultFilePath();
  int _WriteCsv(const QString& FilePath);

  QLineEdit* _pEditInstCnt = nullptr; // "editBoxInstCnt"
  QLineEdit* _pEditFile = nullptr;    // "editBoxFile"
  QDialogButtonBox* _pButtonBox = nullptr;
  QTimer* _pValidateTimer = nullptr; // 100 ms, single shot, restarted while shown
};
