// CPluginDataModel: the flat table of text cells that one view of a plug-in window shows,
// filled cell by cell, row by row or column by column by plug-ins. Operations answer 0 on
// success and -1 for a row or column out of range; getters answer empty values instead.
// CPluginProxyDataModel sorts it, comparing numeric columns by their first word as a number.
// GUI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

// One cell of a plug-in table.
struct PLUGIN_CELL {
  QString Text;  // the cell text
  QPixmap Icon;  // shown left of the text; null when none
  QColor Colour; // invalid; no plug-in table shows it
};

class CPluginDataModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit CPluginDataModel(QWidget* pView);
  ~CPluginDataModel() override;

  // The row height every plug-in model reports (size-hint role); 0 until a window sets it.
  static int GetRowHeight();
  static void SetRowHeight(int Height);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role = Qt::DisplayRole) const override;

  QWidget* GetOwnerView() const { return _pOwnerView; }

  // The own operations, in their fixed order.
public slots:
  virtual int GetColumnIndex(QString Name);
  virtual QString GetCellText(int Row, int Column);
  virtual QPixmap& GetCellIcon(int Row, int Column);
  virtual QFont& GetColumnFont(int Column);
  virtual QFont& GetHeaderFont();
  virtual bool IsSortByNumber(int Column);
  virtual int AddRow();
  virtual int AddColumn(QString Name);
  virtual int AddColumns(QStringList Names);
  virtual void ClearRows();
  virtual int RemoveColumn(int Column);
  virtual int RemoveColumns();
  virtual int RemoveRow(int Row);
  virtual int RemoveRows();
  virtual void SetSortByNumber(int Column, bool Numeric);
  virtual int SetValue(int Row, int Column, QString Text);
  virtual int SetRow(int Row, QStringList Texts);
  virtual int SetIcon(int Row, int Column, QString IconFileName);
  virtual void NotifyAllDataChanged();

protected:
  // View index to model index and back, through the owner view's sorting proxy when it has one.
  QModelIndex MapToSource(const QModelIndex& ViewIndex) const;
  QModelIndex MapFromSource(const QModelIndex& ModelIndex) const;
  bool IsRowInRange(int Row) const { return Row >= 0 && Row < _aRows.size(); }
  bool IsColumnInRange(int Column) const { return Column >= 0 && Column < _Headers.size(); }

private:
  bool _IsCurrentRow(int Row) const;
  QVariant _Background(int Row) const;
  QVariant _Foreground(int Row) const;

  QStringList _Headers;             // column header texts; their number is the column count
  QMap<int, bool> _NumericFlags;    // numeric-sort flag per column number
  QList<QList<PLUGIN_CELL>> _aRows; // the table; one cell per column in every row
  QWidget* _pOwnerView;             // the view given as parent
  mutable QFont _ColumnFont;        // what GetColumnFont hands out
  mutable QFont _HeaderFont;        // what GetHeaderFont hands out
};

// Sorts a plug-in model; numeric columns compare their first words as numbers.
class CPluginProxyDataModel : public QSortFilterProxyModel {
  Q_OBJECT
public:
  explicit CPluginProxyDataModel(QObject* pParent = nullptr) : QSortFilterProxyModel(pParent) {}

protected:
  bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;
};
