// CVectorCatchDataModel: the "Vector Catches" table: one row per vector catch the core support
// plug-in offers, its check box showing bit i of the mask last written to the target. The row
// count follows the plug-in only at Update, announced as a model reset when it changes, so a
// view never asks for a row the plug-in does not have. A check box click runs
// Break.SetVectorCatch with the mask that has only the clicked row's bit changed to the state
// asked for. Rows from 32 on have no bit of their own and show no check box. GUI thread only.
#pragma once

#include "core/types.h"
#include "gui/framework/CTableModel.h"

class CVectorCatchDataModel : public CTableModel {
  Q_OBJECT
public:
  enum COLUMN : int { COL_CHECK = 0, COL_NAME = 1, COL_DESCRIPTION = 2, NUM_COLUMNS };

  // pMask: the mask the window keeps of what was last written (the plug-in cannot be asked).
  explicit CVectorCatchDataModel(U32* pMask, QAbstractItemView* pView = nullptr);

  // Takes the plug-in's count of vector catches and repaints every row.
  void Update();
  // Keeps the mask, schedules its write to the target, then updates.
  void WriteVectorCatchAsync(U32 IndexMask);
  U32 GetMask() const { return *m_pMask; }

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  bool hasChildren(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
  QVariant _GetCellColor(int Row, int Role) const;
  bool _IsSet(int Row) const;

  U32* m_pMask;    // the window's mask
  int m_nRows = 0; // vector catches at the last update
};
