// CWatchDataModel: the model of a watch window. Its top-level rows are watched expressions:
// entry i of Expressions is the expression of root i. A trailing add-entry row (while the
// window's add-row flag is on) takes new expressions. The item id of a top-level row is its
// expression's serial number, so a row keeps its per-item settings (format, zone, rate,
// expansion) when it moves or when the window rebuilds its rows from the same expressions.
#pragma once

#include <QHash>
#include <QList>

#include "gui/windows/symbols/CSymbolsDataModel.h"
#include "values/CExpression.h"

class CWatchDataModel : public CSymbolsDataModel {
  Q_OBJECT
public:
  explicit CWatchDataModel(QObject* pParentView = nullptr);
  ~CWatchDataModel() override;

  QModelIndex index(int Row, int Col, const QModelIndex& Parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  void Clear() override;
  U32 GetItemHash(const QModelIndex& Index) const override;

  QString GetDisplayText(const QModelIndex& Index) const;
  QString GetTypeText(const QModelIndex& Index) const;
  QVariant GetDecoration(const QModelIndex& Index) const;
  bool IsAddRow(const QModelIndex& Index) const;
  // Moves the expression, its backup entry and its root symbol from one row to another.
  void MoveRow(int From, int To);

  // Records why an expression gave no value at its last evaluation (empty: it gave one).
  void SetError(const CExpression& Expr, const QString& Text);

  bool AddRowEnabled = false;           // a trailing add-entry row exists
  QList<CExpression> Expressions;       // entry i: the expression of top-level row i
  QList<CExpression> BackupExpressions; // copy taken by the window's view-state backup

protected:
  QString _RootError(int Row) const override;

private:
  QHash<U64, QString> _Errors; // expression serial -> why its last evaluation failed
};
