// CCallStackDataModel: the displayed call stack as a flat table ("CallStackDataModel"): one row
// per frame, innermost first, and a last row that tells why unwinding stopped. Frames are read
// from the displayed stack at every query; the row count is the one of the last update, so
// the rows change only between the begin and end calls of a reset.
//
// CCallStackItemDelegate paints the stop-reason row as one line across the view.
#pragma once

#include <QStringList>

#include "core/types.h"
#include "elf/elfp_handle.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/CItemDelegate.h"
#include "values/CSymbol.h"

class CCallFrame;

class CCallStackDataModel : public CTableModel {
  Q_OBJECT
public:
  // The columns, in order; their headers and flags are one table in the source.
  enum COLUMN : int {
    COLUMN_FUNCTION = 0,
    COLUMN_STACK_FRAME = 1,
    COLUMN_SOURCE = 2,
    COLUMN_PC = 3,
    COLUMN_RETURN_ADDR = 4,
    COLUMN_STACK_USED = 5,
    NUM_COLUMNS
  };

  // The row icons.
  enum ICON : int {
    ICON_ARROW_TOP = 0,
    ICON_ARROW_CALLER = 1,
    ICON_BP_ARROW_TOP = 2,
    ICON_BP_ARROW_CALLER = 3,
    ICON_BP_SMALL = 4,
    NUM_ICONS
  };

  explicit CCallStackDataModel(QAbstractItemView* pView = nullptr);
  // Loads the row icons (again after a colour change).
  void LoadIcons();
  // The text of a frame's parameters with their count (GetFrameParams' result).
  static QString ParamText(const QList<CSymbol>& Params, int Count);

  QModelIndex index(int Row, int Column, const QModelIndex& Parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

  // Empties the displayed stack and the rows.
  void Clear() override;
  // Brings the rows up to the published stack: a reset when the frame count changed, else the
  // cells whose text or icon changed notified. True when the frames or frame 0's function or
  // the task changed.
  bool UpdateFromStack();
  // Rebuilds the parameter texts (frame 0's alone with TopOnly) and notifies the cells changed.
  void UpdateParamTexts(bool TopOnly);
  // Notifies the cells whose text or icon differs from the last notice, row by row from the
  // first to the last changed column, so that views measure only those rows again.
  void NotifyChangedCells();
  // The cell text of a frame row: display form (grouped, no prefix) or export form.
  QString GetCellText(int Row, int Column, bool Display) const;
  // Whether the row is the stop-reason row.
  bool IsStopReasonRow(int Row) const { return Row == LastFrameCount && LastFrameCount > 0; }

  QStringList ParamTexts;         // parameter text of each frame's function
  ELF_SYM_HANDLE LastTopFunc = 0; // frame 0's function at the last update
  I32 LastFrameCount = 0;         // number of frames at the last update
  I32 LastTaskId = 0;             // RTOS task context at the last update
  QVariant Icons[NUM_ICONS];      // the row icons

private:
  QStringList _ShownTexts;   // every cell's display text at the last notice, row by row
  QList<qint64> _ShownIcons; // each row's function-cell icon (its cache key) at the last notice

private:
  void _BuildParamTexts(bool TopOnly);
  // The shown text of every cell and the icon of each function cell, row by row.
  void _ShownCells(QStringList& Texts, QList<qint64>& IconKeys) const;
  QString _FunctionText(int Row, const CCallFrame& f) const;
  QString _StackFrameText(const CCallFrame& f) const;
  QVariant _Decoration(int Row) const;
};

class CCallStackItemDelegate : public CItemDelegate {
  Q_OBJECT
public:
  explicit CCallStackItemDelegate(QAbstractItemView* pView);
  void paint(QPainter* pPainter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override;
  // The stop-reason line spans the view: it widens no column.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
  QAbstractItemView* _pView; // the view painted
};
