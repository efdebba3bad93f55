// CTracepointDialog: "Set Tracepoint", where the user types a tracepoint's location and picks
// whether it starts or stops the instruction trace. It only builds the record; the breakpoint
// window decides whether that sets or clears a tracepoint. GUI thread only.
#pragma once

#include <QDialog>

#include "device/devbp.h"

class QAbstractButton;
class QDialogButtonBox;
class QLineEdit;
class QRadioButton;

class CTracepointDialog : public QDialog {
  Q_OBJECT
public:
  explicit CTracepointDialog(QWidget* pParent = nullptr);

  // The record the inputs describe: the chosen operation and the location text, state off.
  TP GetTracepoint() const;

  // The form's widgets by their object names.
  QRadioButton* pRadioButtonStart = nullptr; // "radioButtonStart"
  QRadioButton* pRadioButtonStop = nullptr;  // "radioButtonStop"
  QLineEdit* pLineEditLocation = nullptr;    // "lineEditLocation"
  QDialogButtonBox* pButtonBox = nullptr;    // "buttonBox"

public slots:
  // OK accepts, any other button rejects.
  void OnButtonClicked(QAbstractButton* pButton);

private:
  void _SetupForm();
};
