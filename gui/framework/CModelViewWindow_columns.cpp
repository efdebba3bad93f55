// The model-view window's columns (showing, withholding, sizing) and its CSV export.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QProgressDialog>
#include <QStyle>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTableHeader.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"

namespace {

const int _NO_MODEL_TEXT_WIDTH = 27; // header text width without header or model
const int _MIN_AUTO_WIDTH = 100;     // an auto-sized column is never narrower
const int _CELL_PADDING = 14;        // added to an estimated cell width and to an indent
const int _MAX_NARROW_SECTION = 26;  // a section this narrow (and not 0) asks for auto-sizing
const int _ICON_SIZE = 16;           // decoration size asked for
const int _MAX_SIZED_ROWS = 1000;    // rows measured to size a column; more are sampled
const QChar _PUNCTUATION_SPACE(0x2008);

QString _Line(const QStringList& Fields) {
  return Fields.join(QLatin1Char(',')) + QLatin1Char('\n');
}

// The rows a column is sized from: all of a short list; of a long one, the rows on screen and
// an even spread of the others, so that sizing a large program's list formats a bounded number
// of cells.
QList<QModelIndex> _SizingRows(QTreeView* pView, int Col) {
  const QList<QModelIndex> All = GetAllRowIndexes(pView, Col);
  if (All.size() <= _MAX_SIZED_ROWS) return All;
  QList<QModelIndex> Rows = GetVisibleRowIndexes(pView, Col);
  const qsizetype Step = (All.size() + _MAX_SIZED_ROWS - 1) / _MAX_SIZED_ROWS;
  for (qsizetype i = 0; i < All.size(); i += Step)
    Rows << All[i];
  Rows << All.last();
  return Rows;
}

} // namespace

// A number stays bare; any other text is enclosed in double quotes with inner quotes doubled,
// also a text that already begins and ends with a quote, so that no field splits its line.
QString MODELVIEW_CsvField(const QString& Text) {
  if (Text.isEmpty()) return Text;
  if (!Text.contains(QLatin1Char(',')) && !Text.contains(QLatin1Char('"')) &&
      !Text.contains(QLatin1Char('\n')) && StrConv::IsNumberStr(Text, false)) {
    return Text;
  }
  QString Inner = Text;
  Inner.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + Inner + QLatin1Char('"');
}

//
// Showing and withholding columns
//

void CModelViewWindow::SetColumnVisible(int Col, bool Visible, bool Adjust) {
  if (_pView == nullptr || _pHeader == nullptr || GetColumnCount() <= 0) return;
  if (!Visible && GetVisibleColumnCount() <= 1) return;
  for (int i = 0; i < _pHeader->count(); ++i)
    _pHeader->setSectionResizeMode(i, QHeaderView::Interactive);
  if (auto* pTable = qobject_cast<CTableHeader*>(_pHeader)) {
    pTable->SetColumnHidden(Col, !Visible);
  } else {
    _pHeader->setSectionHidden(Col, !Visible);
  }
  if (!Adjust) return;
  ResizeColumnToContents(Col);
  const int Visibles = GetVisibleColumnCount();
  auto* pTable = qobject_cast<CTableHeader*>(_pHeader);
  if (pTable != nullptr && Visibles > 0)
    ResizeColumnToContents(pTable->GetLogicalIndexOfVisible(Visibles - 1));
}

void CModelViewWindow::SetColumnAvailable(int Col, bool Available) {
  if (auto* pTable = qobject_cast<CTableHeader*>(_pHeader))
    pTable->SetColumnAvailable(Col, Available);
}

void CModelViewWindow::SetColumnEditable(int Col, bool Editable) {
  if (_pDataModel != nullptr)
    _pDataModel->setHeaderData(Col, Qt::Horizontal, Editable, Qt::EditRole);
}

void CModelViewWindow::OnTableHeaderColDivDblClick(int LogicCol) {
  ResizeColumnToContents(LogicCol);
}

//
// Sizing columns
//

int MODELVIEW_PEEK::HeaderTextWidth(CModelViewWindow* p, int Col) {
  return p->_GetHeaderTextWidth(Col);
}

int CModelViewWindow::_GetHeaderTextWidth(int Col) {
  if (_pHeader == nullptr || _pView == nullptr || _pView->model() == nullptr)
    return _NO_MODEL_TEXT_WIDTH;
  const QString Text = _pView->model()->headerData(Col, Qt::Horizontal).toString();
  QStyle* pStyle = _pHeader->style();
  int Width = _pHeader->fontMetrics().horizontalAdvance(Text) +
              2 * pStyle->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  if (_pView->isSortingEnabled()) Width += pStyle->pixelMetric(QStyle::PM_IndicatorWidth);
  return Width;
}

int CModelViewWindow::_GetDecorationWidth(const QModelIndex& Index) {
  if (_pView == nullptr || _pView->style() == nullptr) return 0;
  QStyle* pStyle = _pView->style();
  const int Spacing = pStyle->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  int Width = 0;
  const QVariant Decoration = Index.data(Qt::DecorationRole);
  if (Decoration.isValid()) {
    const QIcon Icon = qvariant_cast<QIcon>(Decoration);
    if (!Icon.isNull()) {
      Width = Icon.actualSize(QSize(_ICON_SIZE, _ICON_SIZE)).width() + Spacing;
    } else {
      const QPixmap Pixmap = qvariant_cast<QPixmap>(Decoration);
      Width = Pixmap.isNull() ? 0 : Pixmap.width() + Spacing;
    }
  }
  if (Index.data(Qt::CheckStateRole).isValid())
    Width = pStyle->pixelMetric(QStyle::PM_IndicatorWidth);
  return Width;
}

// Text widths are estimated from character counts and two per-font character widths, so a
// column of many rows sizes cheaply; a long list is sized from a bounded sample of its rows.
void CModelViewWindow::ResizeColumnToContents(int Col) {
  if (_pHeader == nullptr || _pView == nullptr || Col < 0 || Col >= _pHeader->count()) return;
  const int x = _pHeader->sectionViewportPosition(Col);
  int Width = _GetHeaderTextWidth(Col);
  const int DigitWidth = GetAppFontTextWidth(FONT_ITEM_VALUE, "0");
  const int LetterWidth = GetAverageCharWidth();
  const bool ValueColumn =
      _pView->model() != nullptr &&
      _pView->model()->headerData(Col, Qt::Horizontal, ROLE_SHOWS_NAMES).toInt() != 0;
  // Rows reachable through expanded parents, not only those on screen.
  const QList<QModelIndex> Rows = _SizingRows(_pView, Col);
  for (const QModelIndex& Item : Rows) {
    const int CellX = _pView->visualRect(Item).left();
    const int Chars = (int)Item.data(Qt::DisplayRole).toString().size();
    const int w = (ValueColumn ? DigitWidth : LetterWidth) * Chars +
                  (CellX != x ? CellX - x + _CELL_PADDING : 0) + _GetDecorationWidth(Item) +
                  _CELL_PADDING;
    Width = qMax(Width, w);
  }
  Width = qMax(Width, _MIN_AUTO_WIDTH);
  if (_pDataModel != nullptr)
    _pDataModel->setHeaderData(Col, Qt::Horizontal, Width, Qt::SizeHintRole);
  _pHeader->resizeSection(Col, Width);
}

void CModelViewWindow::AdjustColumnWidths() {
  if (_pHeader == nullptr) return;
  QWidget* pCentral = centralWidget();
  if (pCentral != nullptr && pCentral->isVisible()) {
    bool Narrow = false;
    for (int i = 0; i < _pHeader->count(); ++i) {
      const int Size = _pHeader->sectionSize(i);
      if (!_pHeader->isSectionHidden(i) && Size >= 1 && Size <= _MAX_NARROW_SECTION) Narrow = true;
    }
    if (Narrow) {
      for (int i = 0; i < _pHeader->count(); ++i)
        ResizeColumnToContents(i);
    }
  }
  const int Visibles = GetVisibleColumnCount();
  auto* pTable = qobject_cast<CTableHeader*>(_pHeader);
  const int Last =
      pTable != nullptr && Visibles > 0 ? pTable->GetLogicalIndexOfVisible(Visibles - 1) : 0;
  ResizeColumnToContents(Last);
}

//
// CSV export
//

// The logical columns in display order, visible ones only.
QList<int> CModelViewWindow::_VisibleColumnsInOrder() {
  QList<int> Columns;
  if (_pHeader == nullptr) return Columns;
  for (int Visual = 0; Visual < _pHeader->count(); ++Visual) {
    const int Logical = _pHeader->logicalIndex(Visual);
    if (!_pHeader->isSectionHidden(Logical)) Columns << Logical;
  }
  return Columns;
}

QString CModelViewWindow::_ExportLine(const QModelIndex& Row, const QList<int>& Columns) {
  int Level = 0;
  for (QModelIndex p = Row.parent(); p.isValid(); p = p.parent())
    Level++;
  QStringList Fields = {QString::number(Level).rightJustified(Level + 1, QLatin1Char(' '))};
  for (int Col : Columns) {
    const QModelIndex Cell = Row.siblingAtColumn(Col);
    QVariant Text = Cell.data(ROLE_EXPORT_TEXT);
    if (!Text.isValid()) Text = Cell.data(Qt::DisplayRole);
    Fields << MODELVIEW_CsvField(Text.toString().replace(_PUNCTUATION_SPACE, QLatin1Char(' ')));
  }
  return _Line(Fields);
}

// The header line, then the filter and total-value rows while their bars are enabled.
QString CModelViewWindow::_ExportHead(QAbstractItemModel* pModel, const QList<int>& Columns) {
  QStringList Fields = {MODELVIEW_CsvField("Level")};
  for (int Col : Columns) {
    QVariant Text = pModel->headerData(Col, Qt::Horizontal, ROLE_EXPORT_TEXT);
    if (!Text.isValid()) Text = pModel->headerData(Col, Qt::Horizontal, Qt::DisplayRole);
    Fields << MODELVIEW_CsvField(Text.toString().trimmed());
  }
  QString Head = _Line(Fields);
  if (_pFilterHeader == nullptr) return Head;
  if (_pFilterHeader->FilterBarEnabled) {
    QStringList Filters = {"0"};
    for (int i = 0; i < Columns.size(); ++i)
      Filters << MODELVIEW_CsvField(StrConv::RemoveNonAscii(_pFilterHeader->GetFilterText(i)));
    Head += _Line(Filters);
  }
  if (_pFilterHeader->TotalValueBarEnabled) {
    QStringList Totals = {"0"};
    for (int i = 0; i < Columns.size(); ++i)
      Totals << MODELVIEW_CsvField(StrConv::RemoveNonAscii(_pFilterHeader->GetTotalValueText(i)));
    Head += _Line(Totals);
  }
  return Head;
}

bool CModelViewWindow::_WriteExportLine(QFile& File, const QString& Line) {
  const QByteArray Bytes = Line.toUtf8();
  return YFile::WriteData(Bytes.constData(), (U32)Bytes.size(), File) == Bytes.size();
}

QString CModelViewWindow::_LogExportFailure(const QString& Detail) {
  char acMsg[128];
  QString Text = QString::fromUtf8(MSG_FormatPlain(MSG_INVALID_FILENAME, acMsg, sizeof(acMsg)));
  if (!Detail.isEmpty()) Text += ": " + Detail;
  LOG_Error(Text);
  return Text;
}

// An empty window still gives a whole file: its header lines. Every failure says why, in the
// log and in OutErrorMsg, and leaves no partial file behind.
bool CModelViewWindow::Export(QString FilePath, QString& OutErrorMsg) {
  QAbstractItemModel* pModel = _pProxy;
  if (pModel == nullptr) pModel = _pDataModel;
  if (pModel == nullptr || _pView == nullptr) {
    OutErrorMsg = QString::fromUtf8(MSG_Format(MSG_EXPORT_NOT_SUPPORTED, nullptr, 0));
    LOG_Error(OutErrorMsg);
    return false;
  }
  // A hidden or closed window reads as a shown one would: the stop and the rebuilds it passed
  // over first, or the first build of a window the program's rows never reached.
  CatchUpWithStop();
  if (!GetProgramFilePath().isEmpty() && GetRowCount(false) == 0) {
    TakePassedOverRebuild();
    Init();
  } else {
    CatchUpHidden();
  }
  // The pass a stop queued runs first: the rows it would rebuild are the ones to write.
  if (_pUpdateTimer->isActive()) {
    _pUpdateTimer->stop();
    _LastPassMs = _ClockMs();
    OnUpdateTimerTimeout();
  }
  Reload();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QList<QModelIndex> Rows = CollectVisibleIndexes(_pView);
  QList<int> Columns = _VisibleColumnsInOrder();
  if (Columns.isEmpty()) {
    // A window whose header is not built yet: the model's columns in their order.
    for (int c = 0; c < pModel->columnCount(); ++c)
      Columns << c;
  }
  QProgressDialog Progress("Exporting window contents as CSV...", QString(), 0, (int)Rows.size());
  Progress.setAutoClose(false);
  Progress.setMinimumDuration(0);
  // A file on the disk goes through the safe writer, so a failed export leaves the old file
  // whole; an empty path makes an in-memory file.
  const bool Virtual = FilePath.isEmpty();
  QFile VirtualFile;
  YFile::CSafeFile RealFile(FilePath);
  QFile& File = Virtual ? VirtualFile : RealFile;
  if (Virtual) YFile::SetFileName(FilePath, VirtualFile);
  bool Ok = Virtual ? YFile::Open(QIODevice::WriteOnly | QIODevice::Truncate, VirtualFile)
                    : YFile::PrepareOutputDir(FilePath) && RealFile.Open(QIODevice::WriteOnly);
  if (!Ok) {
    OutErrorMsg = _LogExportFailure(RealFile.Failed() ? RealFile.ErrorText() : FilePath);
  } else {
    Ok = _WriteExportLine(File, _ExportHead(pModel, Columns));
    for (int i = 0; Ok && i < Rows.size(); ++i) {
      const QModelIndex Row = Rows[i];
      if (!MapToModel(Row).data(ROLE_ENTRY_ROW).toBool())
        Ok = _WriteExportLine(File, _ExportLine(Row, Columns));
      Progress.setValue(i);
    }
    if (!Virtual) Ok = Ok && RealFile.Commit();
    if (!Ok) OutErrorMsg = _LogExportFailure(Virtual ? FilePath : RealFile.ErrorText());
  }
  if (Ok) emit FileExported(Virtual ? VirtualFile.fileName() : FilePath);
  QApplication::restoreOverrideCursor();
  Progress.reset();
  return Ok;
}
