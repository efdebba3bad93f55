// CTableWidget: the sample list of the power and data sampling windows, one row per sample,
// millions of rows possible. It keeps a row-less QTableWidget only for its header and its
// horizontal scroll bar, paints the visible rows itself onto that table's viewport straight
// from a table model, scrolls with its own vertical scroll bar and keeps one selected row,
// reported by RowSelected. Its actions are "Go To Time" and "Export" (CSV).
//
// The model protocol (roles are integer codes): display role 0 for cell and header texts,
// role 7 of a header section for the alignment of its cells, SAMPLETABLE_ROLE_EXPORT for the
// export text of a header section or cell, SAMPLETABLE_ROLE_VALUE of index (0, 1) for the time
// a negative Go To Time counts back from, and SAMPLETABLE_ROLE_ROW_AT_TIME of the query index
// (SAMPLETABLE_TimeQuery) for the row of the sample at a time. GUI thread only.
#pragma once

#include <QColor>
#include <QModelIndex>
#include <QRect>
#include <QVector>
#include <QString>
#include <QWidget>

#include "core/types.h"

class QAbstractItemModel;
class QAction;
class QContextMenuEvent;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QMouseEvent;
class QScrollBar;
class QTableWidget;
class QVBoxLayout;
class QWheelEvent;

enum SAMPLETABLE_ROLES : int {
  SAMPLETABLE_ROLE_VALUE = 33,       // numbers: column 1 the absolute time in ps (U64)
  SAMPLETABLE_ROLE_ROW_AT_TIME = 50, // the row at the query index's time (U64)
  SAMPLETABLE_ROLE_EXPORT = 51,      // export text of a header section or cell
};
// The column of the query index.
enum : int { SAMPLETABLE_QUERY_COLUMN = 50 };

// The query index for a time in microseconds: index(low 32 bits, 50) under the parent
// index(high 32 bits, 50), so that the model sees the full 64-bit time.
QModelIndex SAMPLETABLE_TimeQuery(const QAbstractItemModel* pModel, U64 TimeUs);
// The time a model's index(Row, 50, Parent) asks for: Row's 32 bits, Parent's id above them.
U64 SAMPLETABLE_QueryTime(int Row, const QModelIndex& Parent);

class CTableWidget : public QWidget {
  Q_OBJECT
public:
  typedef void PROGRESS_START_FUNC(U64 Minimum, U64 Maximum, const QString& Title);
  typedef void PROGRESS_STEP_FUNC(U64 Value);
  typedef void PROGRESS_END_FUNC();
  // The default export path of the data sampling window (its window installs it; null: none).
  typedef QString DEFAULT_PATH_FUNC();
  static DEFAULT_PATH_FUNC* s_pfDataSamplingExportPath;

  explicit CTableWidget(QWidget* pParent = nullptr);
  ~CTableWidget() override;

  void SetModel(QAbstractItemModel* pModel);
  QAbstractItemModel* GetModel() const { return m_pModel; }
  void SetFont(const QFont& Font);
  void SetHeaderFont();
  void RebuildColumns();
  void ResizeColumns();
  I64 RowCount() const;
  I64 RowsPerPage() const;
  I64 GetSelectedRow() const;
  I64 GetSelectedRowOffset() const { return m_SelectedRowOffset; }
  int GetRowHeight() const { return m_RowHeight; }
  void SelectRow(I64 Row, bool Notify);
  void ScrollToRow(I64 Row);
  void MoveSelection(I64 Delta);
  void UpdateScrollBar();
  QRect CellRect(I64 RowInView, int Column) const;
  // The pixel height RowsPerPage divides while the viewport has no height yet.
  void SetFallbackPageHeight(int Height) { m_FallbackPageHeight = Height; }
  void SetProgressTitle(const QString& Title) { m_ProgressTitle = Title; }
  void SetProgressCallbacks(PROGRESS_START_FUNC* pfStart, PROGRESS_STEP_FUNC* pfStep,
                            PROGRESS_END_FUNC* pfEnd);
  // Writes the whole list as CSV; false without a model or when the file cannot be written.
  bool ExportCSV(const QString& Path);

  QTableWidget* GetTable() const { return m_pTable; }
  QScrollBar* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
  QFrame* GetScrollBarFrame() const { return m_pFrameScrollbar; }
  QAction* GetGotoTimeAction() const { return m_pActionGotoTime; }
  QAction* GetExportAction() const { return m_pActionExport; }

signals:
  void RowSelected(U64 Row);
  void FileExported(QString FilePath);

public slots:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override;
  void OnMouseButtonPressed(QMouseEvent* pEvent);
  void OnMouseWheelScrolled(QWheelEvent* pEvent);
  void OnKeyPressed(QKeyEvent* pEvent);
  void OnRowSelected(U64 Row);
  void OnScrollbarValueChanged();
  void OnContextMenuRequested(QContextMenuEvent* pEvent);
  void OnViewportRowClicked(int Row);
  void OnActionGotoTimeTriggered();
  void OnActionExportTriggered();
  void OnDataChanged();
  void OnPaint();

private:
  void _BuildForm();
  void _Repaint();
  // What the rows of one paint pass share.
  struct PAINT_PASS {
    bool Focused = false;   // the widget, the table or its viewport has the focus
    QColor Grid;            // COLOR_TABLE_GRID_LINES
    I64 Selected = -1;      // the selected row
    I64 NumRows = 0;        // the model's rows (0 without a model)
    QVector<QRect> aColumn; // cell rectangles of the columns in the first row
    QVector<int> aAlign;    // the columns' text alignment
  };
  void _PaintRow(class QPainter& Painter, const PAINT_PASS& Pass, I64 Row, I64 RowInView);
  bool _HasFocus() const;
  bool _WriteCsv(class QIODevice* pOut, bool Virtual, class QFile* pVirtual, int Rows, int Cols);

  QAbstractItemModel* m_pModel = nullptr; // not owned
  int m_RowHeight = 0;                    // font height + 3 once a font is set
  I64 m_SelectedRowOffset = -1;           // selected row minus the vertical bar's value
  int m_FallbackPageHeight = 0;           // page height while the viewport has none
  QString m_ProgressTitle;                // title of the export's progress
  bool m_ExportByUser = false;            // the export runs for the Export entry
  PROGRESS_START_FUNC* m_pfProgressStart = nullptr;
  PROGRESS_STEP_FUNC* m_pfProgressStep = nullptr;
  PROGRESS_END_FUNC* m_pfProgressEnd = nullptr;

  QAction* m_pActionGotoTime = nullptr;       // "actionGotoTime"
  QAction* m_pActionExport = nullptr;         // "actionExport"
  QHBoxLayout* m_pHorizontalLayout = nullptr; // "horizontalLayout"
  QTableWidget* m_pTable = nullptr;           // "table", header only
  QFrame* m_pFrameScrollbar = nullptr;        // "frameScrollbar"
  QVBoxLayout* m_pVerticalLayout = nullptr;   // "verticalLayout"
  QScrollBar* m_pVerticalScrollBar = nullptr; // "verticalScrollBar"
};
