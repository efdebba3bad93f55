/*
 * Chooses the icons of a task table from the state of each row's task. GetCellIcon finds the state
 * column through the headers, classifies the row's text there by the stored rules and takes the
 * matching icon, or falls back to the base class. States are not cached, so a changed row or rule
 * set takes effect at the next call.
 */
#include "plugins/CTaskDataModel.h"

#include "plugins/CRTOSWindow.h"
#include "plugins/taskstate.h"

CTaskDataModel::CTaskDataModel(QWidget* pView, int StateColouring)
    : CPluginDataModel(pView), _StateColouring(StateColouring) {}

CTaskDataModel::~CTaskDataModel() {
  _Rules.clear();
}

void CTaskDataModel::SetColorRules(const QList<QRegularExpression>& Rules) {
  _Rules = TASKSTATE_CaseInsensitive(Rules);
}

QStringList CTaskDataModel::_Headers() const {
  QStringList Headers;
  for (int c = 0; c < columnCount(); c++)
    Headers << headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  return Headers;
}

int CTaskDataModel::_RowState(int Row) const {
  const int Column = TASKSTATE_FindStateColumn(_Rules, _Headers());
  if (Column < 0) return -1;
  return TASKSTATE_Classify(_Rules, data(index(Row, Column), Qt::DisplayRole).toString());
}

QPixmap& CTaskDataModel::GetCellIcon(int Row, int Column) {
  if (_StateColouring == 0) return CPluginDataModel::GetCellIcon(Row, Column);
  const CRTOSWindow* pWindow = CRTOSWindow::GetInstance();
  // Tested before the state cell, so the selected row shows its arrow even when column 0 is itself
  // the state column.
  if (Column == 0 && pWindow != nullptr && Row == pWindow->GetSelectedRow() && IsRowInRange(Row)) {
    const int State = _Rules.isEmpty() ? -1 : _RowState(Row);
    // Without rules or a recognised state, the arrow is still drawn, as TASKSTATE_OTHER.
    return const_cast<QPixmap&>(
        TASKSTATE_GetIcon(State < 0 ? TASKSTATE_OTHER : (TASKSTATE_KIND)State, true));
  }
  if (!_Rules.isEmpty() && IsColumnInRange(Column) && IsRowInRange(Row)) {
    const QString Header = headerData(Column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (Header == QLatin1String("Status") || Header == QLatin1String("State")) {
      const int State = _RowState(Row);
      if (State >= 0) return const_cast<QPixmap&>(TASKSTATE_GetIcon((TASKSTATE_KIND)State, false));
    }
  }
  return CPluginDataModel::GetCellIcon(Row, Column);
}
