// CDataSamplingSetupModel: the sampled expressions on the data sampling window's Setup tab,
// one row each with its type and running statistics, and a trailing add row in which a new
// expression is typed. It owns the expression list, the curve colours and the uniform-spacing
// flag that the sampling engine (dsample.h) and the timeline's data pane use. One instance in
// the program; its constructor registers it and hands its list to the engine.
#pragma once

#include <QColor>
#include <QList>

#include "gui/framework/CTableModel.h"
#include "gui/windows/timeline/graph.h"
#include "values/CExpression.h"

enum DSAMPLE_SETUP_COLUMN : int {
  DSSCOL_EXPRESSION = 0,
  DSSCOL_TYPE = 1,
  DSSCOL_VALUE = 2,
  DSSCOL_MIN = 3,
  DSSCOL_MAX = 4,
  DSSCOL_AVERAGE = 5,
  DSSCOL_CHANGES = 6,
  DSSCOL_MIN_CHANGE = 7,
  DSSCOL_MAX_CHANGE = 8,
  DSSCOL_COUNT = 9,
};

class CDataSamplingSetupModel : public CTableModel {
  Q_OBJECT
public:
  explicit CDataSamplingSetupModel(QAbstractItemView* pView = nullptr);
  ~CDataSamplingSetupModel() override;
  // The registered instance; null while none exists.
  static CDataSamplingSetupModel* GetInstance();

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  bool removeRows(int Row, int Count, const QModelIndex& Parent = QModelIndex()) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;

  // Drops the expressions and colours, the sampled ranges and the last stamp (a model reset).
  void Clear() override;
  // Appends the expression when it can be sampled, else logs the refusal as a warning; the
  // caller wraps it in a model reset and rebuilds the ranges.
  void AddExpression(const QString& Text);
  // Deletes the row's expression and colour (a model reset), then rebuilds the ranges.
  void RemoveExpression(I32 Row);
  I32 FindExpression(const QString& Text) const;
  // The row's expression; a static empty one outside the rows.
  CExpression& GetExpression(I32 Row);
  // The result of the row's last evaluation; an empty symbol outside the rows.
  CSymbol GetSymbol(I32 Row) const;
  I32 GetDisplayFormat(I32 Row) const;
  // A value in the row's display format and type; averages of integers in decimal keep their
  // fraction.
  QString FormatValue(I32 Row, double Value, bool Grouping, bool Average) const;
  bool IsAddRow(const QModelIndex& Index) const;

  static bool CheckExpression(const QString& Text, QString& Message);
  void RebuildRanges();
  static I64 GetSampleTime(U64 Index);
  static U64 GetSampleIndex(U64 Time);

  // The six sample-access operations of the timeline's data pane over the sample ring.
  static const GRAPH_SOURCE* GetGraphSource();

  void SetUniformSampleSpacing(bool On);
  bool GetUniformSampleSpacing() const;

  QList<CExpression> Expressions; // the sampled expressions in row order
  QList<QColor> Colors;           // curve colour per row; may be shorter (palette colour)

private:
  bool _Confirm() const;
  void _RunWindowCommand(int ActionId, const QString& Text);
};
