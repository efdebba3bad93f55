// CCodeProfileExportDialog: "Export Code Profile Data". The user picks the scope (the whole
// application, or files and functions checked in a tree), the output format (a text report or
// one of three CSV tables), full file paths and the output file. The same class performs the
// export: Export applies an options word and a list of item names to the widgets and the
// export model, then runs the chosen writer. The window's export action shows one dialog and
// runs Export.CodeProfile with its choices; the command makes a second dialog, never shown,
// that writes the file, so every export takes the command's road. GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

#include "gui/widgets/CDialog.h"
#include "gui/windows/trace/CCodeProfileItem.h"

class CCodeProfileExportDataModel;
class CCodeProfileFile;
class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QModelIndex;
class QRadioButton;
class QTimer;
class QToolButton;
class QTreeView;

// The options word of an export, also the second argument of Export.CodeProfile.
enum CP_EXPORT_OPTION : int {
  CP_EXPORT_FILE_PATHS = 0x01,    // full file paths
  CP_EXPORT_CSV = 0x02,           // a CSV table; clear: the text report
  CP_EXPORT_CSV_FUNCTIONS = 0x04, // CSV table of functions
  CP_EXPORT_CSV_LINES = 0x08,     // CSV table of source lines
  CP_EXPORT_CSV_INSTS = 0x10,     // CSV table of instructions
  CP_EXPORT_SELECTED = 0x20,      // scope: the checked items
  CP_EXPORT_ALL = 0x40,           // scope: the whole application
};

class CCodeProfileExportDialog : public CDialog {
  Q_OBJECT
public:
  explicit CCodeProfileExportDialog(QWidget* pParent);
  ~CCodeProfileExportDialog() override;

  // The CSV table when CP_EXPORT_CSV is set, else the report; 0 when written, -1 when the
  // file could not be opened or written.
  int Export(const QString& Path, int Options, const QStringList& Items);
  // The output box's text with path macros and environment references expanded.
  QString GetFilePath() const;
  int GetOptions() const;
  // The filter names of the highest fully checked items.
  QStringList GetSelectedItems() const;
  CCodeProfileExportDataModel* GetModel() const { return _pModel; }
  QTreeView* GetTreeView() const { return _pTree; }

public slots:
  void accept() override;
  void ExpandAll();
  void CollapseAll();
  void SelectAll();
  void UnselectAll();

protected:
  void contextMenuEvent(QContextMenuEvent* pEvent) override;
  void showEvent(QShowEvent* pEvent) override;

private slots:
  void OnExportScopeChanged();
  void OnOutputFormatChanged();
  void OnButtonSelectFileClicked();
  void OnCheckboxPathsToggled();
  void OnContextMenuRequested();
  void OnItemCollapsedOrExpanded(const QModelIndex& index);
  void ValidateInput();

private:
  friend struct CPEXPORT_PEEK;
  void _BuildForm();
  QString _GetDefaultFilePath() const;
  QString _GetDefaultFileName() const;
  // Selection
  bool _IsItemSelected(const CCodeProfileItem& Item) const;
  void _CheckListedItems(const QStringList& Names);
  void _CheckListedItems(const CCodeProfileItem& Item, const QStringList& Names, int Depth);
  void _CollectSelectedNames(const CCodeProfileItem& Item, int Depth, QStringList& Names) const;
  void _ApplyOptions(int Options, const QStringList& Names);
  int _LongestName(const CCodeProfileItem& Item) const;
  // Report
  int _ExportReport(const QString& Path, int Options, const QStringList& Names);
  void _SetColumnWidths(int L);
  void _FormatReportHeader(CCodeProfileFile& File);
  void _WriteReportTable(CCodeProfileFile& File, const CCodeProfileItem& Root, bool Coverage);
  void _WriteReportRows(const CCodeProfileItem& Item, CODE_PROFILE_STATS& Totals, int Depth,
                        CCodeProfileFile& File, bool Coverage);
  // CSV
  int _ExportCSV(const QString& Path, int Options, const QStringList& Names);
  void _CollectCsvItems(const CCodeProfileItem& Item, int Options);
  void _SortCsvItems(int Options);
  void _CacheDisassembly() const;
  int _WriteCSV(const QString& Path, int Options);

  // Form
  QGroupBox* _pGroupScope = nullptr;
  QRadioButton* _pRadioApplication = nullptr;
  QRadioButton* _pRadioSelected = nullptr;
  QFrame* _pFrameTree = nullptr;
  QTreeView* _pTree = nullptr;
  QGroupBox* _pGroupFormat = nullptr;
  QRadioButton* _pRadioText = nullptr;
  QRadioButton* _pRadioCsv = nullptr;
  QGroupBox* _pGroupCsv = nullptr;
  QRadioButton* _pRadioCsvFuncs = nullptr;
  QRadioButton* _pRadioCsvLines = nullptr;
  QRadioButton* _pRadioCsvInsts = nullptr;
  QCheckBox* _pCheckPaths = nullptr;
  QLineEdit* _pEditFile = nullptr;
  QToolButton* _pButtonFile = nullptr;
  QDialogButtonBox* _pButtons = nullptr;

  CCodeProfileExportDataModel* _pModel = nullptr; // the tree's model
  QTimer* _pValidateTimer = nullptr;              // ValidateInput every 500 ms while shown
  std::vector<const CCodeProfileItem*> _CsvItems; // the CSV rows (in the model's tree)
  QList<int> _aCoverageWidths;                    // report column widths
  QList<int> _aProfileWidths;
  QStringList _asCoverageTitles; // report column titles
  QStringList _asProfileTitles;
};
