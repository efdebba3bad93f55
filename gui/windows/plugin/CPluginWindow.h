// CPluginWindow: the debug window whose tables plug-ins fill. It shows named views stacked in a
// vertical splitter, each a CTreeView over a CPluginDataModel through a sorting proxy; one view
// is current and every row, column and cell operation acts on its model. Script host classes
// call the operations directly, native plug-ins through ExecCommand (GUI thread only), and
// subclasses while they build their tables. The visible views persist as user setting
// "Showing". Operations answer 0 on success and -1 without current view or out of range.
#pragma once

#include <QMap>
#include <QModelIndex>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/types.h"
#include "gui/framework/CWindow.h"

class CPluginDataModel;
class CTreeView;
class QKeyEvent;
class QSplitter;

class CPluginWindow : public CWindow {
  Q_OBJECT
public:
  CPluginWindow(QWidget* pParent, const QString& Name, Qt::WindowFlags Flags = {});
  ~CPluginWindow() override;

  // Column width that AddColumn and AddColumns give every column, and the widest column that
  // showing the window widens to it.
  static constexpr int COLUMN_WIDTH = 110;
  static constexpr int NARROW_COLUMN_WIDTH = 27;

  CPluginDataModel* GetCurrentModel() const;
  CPluginDataModel* GetModel(const QString& ViewName) const { return _Models.value(ViewName); }
  QSplitter* GetSplitter() const { return _pSplitter; }

  // Overrides of the window's interface.
public slots:
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
  void Clear() override;
  void Repaint() override;
  void SetFont(int FontID, QFont& Font) override;
  void ShowContextMenu(QPoint Pos) override;
  QList<int> GetUserSettings() override;
  int GetUserSetting(QString Name) override;
  QString GetUserSettingName(int Setting) override;
  QString GetUserSettingValueStr(int Setting) override;
  bool SetUserSetting(QString Name, QString ValueStr) override;
  void OnDebugSnapshotLoaded() override;
  void OnVisibilityChanged(bool Visible) override;

  // The own operations, in their fixed order.
public slots:
  virtual bool IsViewVisible(QString ViewName);
  virtual int GetUpdateParam() { return _UpdateParam; }
  virtual QPixmap& GetCellIcon(int Row, int Column, CPluginDataModel* pModel);
  virtual QString GetCellText(int Row, int Column);
  virtual int GetColumnIndex(QString ColumnName);
  virtual U32 GetListViewHandle();
  virtual int GetColumnCount();
  virtual int GetRowCount();
  virtual int GetViewCount() { return (int)_Views.size(); }
  virtual QStringList GetVisibleViews();
  virtual CTreeView* GetView(QString ViewName) { return _Views.value(ViewName); }
  virtual CTreeView* GetFirstView();
  virtual CTreeView* GetCurrentView() { return _Views.value(_CurrentViewName); }
  virtual int AddView(QString ViewName, CTreeView* pView, CPluginDataModel* pModel);
  virtual int AddView(QString ViewName);
  virtual int AddRow();
  virtual int AddColumn(QString ColumnName);
  virtual int AddColumns(QStringList ColumnNames);
  virtual void ExecCommand(QString Command, QVariant Arg1, QVariant Arg2, QVariant Arg3);
  virtual void RemoveViews();
  virtual int RemoveColumns();
  virtual int RemoveColumn(int Column);
  virtual int RemoveRow(int Row);
  virtual int RemoveRows();
  virtual void ShowView(QString ViewName, bool Show);
  virtual void ShowViews(QStringList ViewNames);
  virtual void SetCurrentView(QString ViewName);
  virtual int SetValue(int Row, int Column, QString Text);
  virtual int SetRow(int Row, QStringList Texts);
  virtual int SetIcon(int Row, int Column, QString IconFileName);
  virtual void SetSelectedRow(int Row);
  virtual int SetColumnWidth(int Column, int Width);
  virtual void SetSortByNumber(QString ColumnName, bool Numeric);
  virtual void SetUpdateParam(int Param) { _UpdateParam = Param; }
  virtual void Refresh(bool Force);
  virtual void OnItemDoubleClicked(const QModelIndex& Index);
  virtual void OnItemActivated(QObject* pSource, const QModelIndex& Index);
  virtual void OnKeyPressed(QObject* pSource, QKeyEvent* pEvent);

protected:
  bool HasSplitter() const { return _pSplitter != nullptr; }
  const QStringList& GetViewNames() const { return _ViewNames; }
  QString GetCurrentViewName() const { return _CurrentViewName; }

private:
  void _BuildCentralArea();
  void _SetAllColumnWidths(CTreeView* pView, int Width);
  void _WidenNarrowColumns();

  QSplitter* _pSplitter = nullptr;          // vertical; holds the views
  QStringList _ViewNames;                   // view names in the order they were added
  QMap<QString, CTreeView*> _Views;         // view widget by name
  QMap<QString, CPluginDataModel*> _Models; // source model by name
  QString _CurrentViewName;                 // may name a view that is gone
  int _UpdateParam = 0;                     // the RTOS window's native update parameter
};
