// CCodeProfileFilterDialog: the code profile's small modal dialog, in three modes: a pattern to
// include items in, or exclude them from, the load and coverage statistics; or the filters in
// force with the filter command history. The caller sets the mode, runs it and reads the
// result; the dialog itself runs no command and changes no filter. GUI thread only.
#pragma once

#include "device/CDeviceEventListener.h"
#include "gui/widgets/CDialog.h"
#include "gui/windows/trace/CCodeProfileWindow.h"

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QTreeView;

class CCodeProfileFilterDialog : public CDialog, public CDeviceEventListener {
  Q_OBJECT
public:
  // The form "CodeProfileFilterDialog".
  struct FORM {
    QStackedWidget* pStack;            // stackedWidget: 0 show filters, 1 set filters
    QPlainTextEdit* pHistory;          // textEditFilterHistory
    QTreeView* pCovFilters;            // treeViewCovFilters
    QTreeView* pLoadFilters;           // treeViewLoadFilters
    QGroupBox* pGroupBox;              // groupBoxFilter
    QLineEdit* pFilter;                // editBoxFilter
    QCheckBox* pLoad;                  // checkBoxLoad
    QCheckBox* pCoverage;              // checkBoxCoverage
    QDialogButtonBox* pButtons;        // buttonBox
    CCodeProfileDataModel* pCovModel;  // model of treeViewCovFilters
    CCodeProfileDataModel* pLoadModel; // model of treeViewLoadFilters
  };

  explicit CCodeProfileFilterDialog(QWidget* pParent = nullptr,
                                    Qt::WindowFlags Flags = Qt::WindowFlags());
  ~CCodeProfileFilterDialog() override;

  // Applies Mode (CP_FILTER_DIALOG_MODE); other values change nothing.
  void SetupMode();
  void SetFilterText(const QString& Text);
  CP_FILTER_DIALOG_RESULT GetResult() const;
  void ShowHistory();
  void ShowLoadFilters(const CCodeProfileItem& Tree);
  void ShowCoverageFilters(const CCodeProfileItem& Tree);

  int Mode = CPFD_INCLUDE; // CP_FILTER_DIALOG_MODE
  FORM Ui = {};

public slots:
  void ExpandAll();
  void CollapseAll();
  bool ValidateInput() { return true; }
  void OnContextMenuRequested(QWidget* pWidget);

protected:
  void showEvent(QShowEvent* pEvent) override;
  void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
  void _BuildForm();
  void _SetupFilterTreeView(QTreeView* pView, CCodeProfileDataModel* pModel);
  void _ShowFilters(QTreeView* pView, CCodeProfileDataModel* pModel, const CCodeProfileItem& Tree);
  QTreeView* _SenderTree();
};
