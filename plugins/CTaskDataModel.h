// CTaskDataModel: the plug-in data model of an RTOS window view. With state colouring on, the
// activated task's row shows an arrow in column 0 and every row's "State" or "Status" cell a
// square, both coloured by the task's state as the colouring rules classify it (taskstate.h).
//
// GUI thread only.
#pragma once

#include <QList>
#include <QRegularExpression>

#include "gui/windows/plugin/CPluginDataModel.h"

class CTaskDataModel : public CPluginDataModel {
  Q_OBJECT
public:
  CTaskDataModel(QWidget* pView, int StateColouring);
  ~CTaskDataModel() override;

  // Stores a copy of the rules, each made case-insensitive.
  void SetColorRules(const QList<QRegularExpression>& Rules);
  const QList<QRegularExpression>& GetColorRules() const { return _Rules; }
  int GetStateColouring() const { return _StateColouring; }

public slots:
  QPixmap& GetCellIcon(int Row, int Column) override;

private:
  QStringList _Headers() const;
  // The state of the row as the rules classify the text of its state column; -1 without one.
  int _RowState(int Row) const;

  QList<QRegularExpression> _Rules; // 0: the state column's header; 1-3: ready, running, waiting
  int _StateColouring;              // 1: state icons drawn
};
