// CSmartViewWindow: the plug-in window that shows one page of one loaded smart-view script. The
// tool bar's drop-down lists every "script/page" of the loaded smart-view scripts; the window
// reads the page's headers and rows from the script when the target halts, steps or
// disconnects, or the user refreshes, and sizes the columns to their contents until the user
// sizes them. It has at most one view, named after its page. The plug-in, page and tool bar
// persist on a settings line of their own in the user file; the page exports as CSV read afresh
// from the script. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "gui/windows/plugin/CPluginDataModel.h"
#include "gui/windows/plugin/CPluginWindow.h"

class CComboBox;
class CJavaScript;
class CJavaScriptSmartView;

// The model of a smart-view page: header size hints fit the column's contents.
class CSmartViewDataModel : public CPluginDataModel {
  Q_OBJECT
public:
  explicit CSmartViewDataModel(QWidget* pView) : CPluginDataModel(pView) {}
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role = Qt::DisplayRole) const override;
  // The widest of the header and the column's texts, each with "00" appended; 27 for none.
  int GetContentWidth(int Column) const;
};

class CSmartViewWindow : public CPluginWindow {
  Q_OBJECT
public:
  CSmartViewWindow(QWidget* pParent, const QString& Name, Qt::WindowFlags Flags = {});
  ~CSmartViewWindow() override;

  // The most rows one refresh reads from a script (a script that never ends its table).
  static constexpr int MAX_ROWS_PER_REFRESH = 100000;
  static constexpr int MIN_COLUMN_WIDTH = 27;

  static int GetInstanceCount();
  // "SmartView N".
  static QString MakeObjectName(int N);
  // A window settings line ("OpenWindow=" and a quoted name starting with "SmartView").
  static bool IsSmartViewConfigLine(const QString& Line);

  QString GetDisplayTitle();
  QString GetNumberedTitle(int N);
  QString GetPluginPath() const { return _PluginPath; }
  QString GetPageName() const { return _PageName; }
  bool IsTableValid() const { return _TableValid; }
  bool AreWidthsSetByUser() const { return _WidthsSetByUser; }
  CComboBox* GetPageDropDown() const { return _pPageDropDown; }
  // The script's name, empty without script; the full page name "script/page".
  QString GetScriptName() const;
  QString GetFullPageName() const;
  bool IsPluginLoaded() const;
  bool IsPageValid() const;
  // The main window's notice that the script of the path has just been loaded: the table of a
  // window showing it is read again, the drop-down filled again, then Refresh.
  void OnScriptLoaded(const QString& FilePath);

public slots:
  void OnContextMenuRequested(QPoint Pos) override;
  void OnPlugInPageDropDownChanged(QString Text);
  void OnActionEditTriggered();
  void OnActionRefreshTriggered();
  void OnActionRemoveSortTriggered();
  void OnActionReloadTriggered();
  void OnPluginChanged(QString FilePath);
  void OnPageChanged(QString Page);
  void OnGeometriesChanged();
  void OnProgramFileOpened(QString FilePath) override;
  QStringList GetUserConfigLines();
  int ParseUserFileInfo(CUserFile File, QString* pPluginPath, QString* pPage, bool* pToolbar);

  bool Export(QString FilePath, QString& OutErrorMsg) override;
  void SetName(QString Name) override;
  QString GetEmptyWindowText(DEBUG_STATES State) override;
  bool IsMatched(QString Input) override;
  bool IsEmpty() override;
  void ConfigureUser(CUserFile File) override;
  QString GetUserConfigStr(CUserFile File) override;
  void UpdateEmptyWindowFrame() override;
  int AddView(QString ViewName) override;
  int AddRow() override;
  void Refresh(bool Force) override;

  void AttachPlugin(QString FilePath);
  void DetachPlugin(QString FilePath);
  void FillPageDropDown();

public:
  // The settings lines are the window's own kind: stored old copies are not kept beside them.
  QStringList GetUserLineKeys() override;

  void OnDeviceDisconnectDone() override;
  void OnDeviceHaltDone(U64 NewPC, I32 HaltReason) override;
  void OnDeviceStepped(U64 NewPC) override;

private:
  CJavaScriptSmartView* _SmartScript() const;
  void _BuildToolBar();
  void _NotifyTarget();
  void _SelectDropDownEntry(const QString& Text);
  void _ClearTable();
  void _RebuildTable();
  void _FillRows(int ColumnCount);
  void _FitColumnWidths();
  QStringList _ReadHeaders();
  QStringList _ReadRow(bool First);
  static QString _FindScriptPath(const QString& ScriptName);

  QString _PluginPath;                 // the script's file path; the manager's key
  QString _ScriptName;                 // name of the script last attached; the empty texts'
  QString _PageName;                   // the chosen page; also the name of the only view
  bool _TableValid = false;            // false: read the table again at the next refresh
  CComboBox* _pPageDropDown = nullptr; // "script/page" entries
  bool _DropDownGuard = false;         // the window changes the drop-down itself
  CJavaScript* _pScript = nullptr;     // the loaded script of the path, or null
  bool _WidthsSetByUser = false;       // the user sized a column
  bool _WidthTrackingOff = false;      // the window changes columns itself
};
