// CSysVarsDialog: the "System Variables" dialog of Tools.SysVars, a table of the listed
// project-level system variables that the user may edit, with a button that writes their
// current values into the project file. It also owns the list of variables offered for
// editing, which decides which variables the project file holds.
//
// GUI thread only.
#pragma once

#include <QList>

#include "core/types.h"
#include "gui/widgets/CDialog.h"

class CSysVarsEditor;
class QAbstractButton;
class QDialogButtonBox;

class CSysVarsDialog : public CDialog {
  Q_OBJECT
public:
  explicit CSysVarsDialog(QWidget* pParent = nullptr);

  // The ids 0 to 117 whose variable is listed, ascending; computed on the first call.
  static const QList<I32>& GetListedSysVars();

  CSysVarsEditor* GetEditor() const { return _pTable; }
  QDialogButtonBox* GetButtons() const { return _pButtons; }

public slots:
  // Close closes; Save ends an open cell editor, saves the settings to the project and closes.
  void OnButtonClicked(QAbstractButton* pButton);

private:
  CSysVarsEditor* _pTable;     // "tableWidget"
  QDialogButtonBox* _pButtons; // "buttonBox": Save and Close
};
