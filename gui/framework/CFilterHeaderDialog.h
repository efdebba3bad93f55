// CFilterHeaderDialog: edits one column's filter as a form: a substring for text columns, a
// minimum and a maximum for numeric ones. It takes a filter record and gives back one whose
// text is written in the filter syntax, so the filter bar shows what the dialog set. OK stays
// disabled while a bound does not parse.
#pragma once

#include "gui/framework/CSortFilter.h"
#include "gui/widgets/CDialog.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

class CFilterHeaderDialog : public CDialog {
  Q_OBJECT
public:
  explicit CFilterHeaderDialog(QWidget* pParent = nullptr);

  void SetFilter(const COLUMN_FILTER& Filter);
  COLUMN_FILTER GetFilter();
  // Whether OK may be pressed: always on the text page, on the range page when both bounds parse.
  bool IsInputValid();

public slots:
  void OnEditBoxTextChanged();
  void OnButtonOkClicked();
  void OnButtonCancelClicked();

protected:
  void showEvent(QShowEvent* pEvent) override;

private:
  void _BuildForm();
  QString _BoundText(double Value) const;
  bool _ParseBound(const QString& Text, bool Minimum, double* pValue) const;

  QStackedWidget* _pStack;    // "stackedWidget": page 0 range, page 1 substring
  QLineEdit* _pMin;           // "lineEditMin"
  QLineEdit* _pMax;           // "lineEditMax"
  QLineEdit* _pText;          // "lineEditFilterText"
  COLUMN_FILTER _Filter = {}; // the record being edited
};

// The text of a bound as the dialog shows it, and its value; for tests.
QString FILTERDIALOG_BoundText(double Value, int ColumnFlags, int NumberBase);
bool FILTERDIALOG_ParseBound(const QString& Text, bool Minimum, int ColumnFlags, int NumberBase,
                             double* pValue);
