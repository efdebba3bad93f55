// CTableWidget: Go To Time and the CSV export of the sample table.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QTableWidget>

#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/widgets/CInputDialog.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "script/action.h"
#include "script/action_table.h"

namespace {

constexpr int ACTION_EXPORT_POWER_GRAPHS = ACTION_ID("Export.PowerGraphs");
constexpr int ACTION_EXPORT_DATA_GRAPHS = ACTION_ID("Export.DataGraphs");
constexpr int ROLE_DISPLAY = Qt::DisplayRole;
constexpr int FLUSH_BYTES = 1 << 16; // CSV text collected before each write
constexpr U64 PS_PER_US = 1000000;

// Both sampling windows use this class, and nothing but the object name tells their tables apart.
// The name decides the dialog title, the proposed path and the script action of the export, so it
// must keep containing this text.
bool _IsPowerTable(const QObject* pTable) {
  return pTable->objectName().contains(QLatin1String("Power Sampling"));
}
bool _IsDataTable(const QObject* pTable) {
  return pTable->objectName().contains(QLatin1String("Data Sampling"));
}

// Microseconds of a Go To Time text: a plain number counts seconds, any other text is a
// duration with a unit.
I64 _TextToUs(const QString& Text) {
  // The C locale keeps the dot as decimal separator whatever the system language is. "1.5" gives
  // 1,500,000 and "-2" gives -2,000,000; the caller takes a negative result as a count back.
  bool IsNumber = false;
  const double Seconds = QLocale::c().toDouble(Text.trimmed(), &IsNumber);
  if (IsNumber) return (I64)(Seconds * 1000000.0);
  return StrConv::StrToDuration(Text) / 1000;
}

// The export text of a header section or cell, else its display text.
QString _HeaderText(const QAbstractItemModel* pModel, int Column) {
  // Trimming comes before the test, so an export text of blanks alone also falls back to the
  // display text.
  QString Text = pModel->headerData(Column, Qt::Horizontal, SAMPLETABLE_ROLE_EXPORT).toString();
  Text = Text.trimmed();
  if (Text.isEmpty()) Text = pModel->headerData(Column, Qt::Horizontal, ROLE_DISPLAY).toString();
  return Text.trimmed();
}

// Falls back like the header text but without trimming: only a truly empty export text is
// replaced. QuoteCsv is applied here because _WriteCsv puts bare commas between the cells.
QString _CellText(const QAbstractItemModel* pModel, int Row, int Column) {
  const QModelIndex Index = pModel->index(Row, Column);
  QString Text = pModel->data(Index, SAMPLETABLE_ROLE_EXPORT).toString();
  if (Text.isEmpty()) Text = pModel->data(Index, ROLE_DISPLAY).toString();
  return StrConv::QuoteCsv(Text);
}

} // namespace

// Turns the text into microseconds, asks the model for the row at that time, then scrolls there
// and selects the row with notification. A null text or a missing model ends the action silently.
void CTableWidget::OnActionGotoTimeTriggered() {
  CInputDialog* pDialog = new CInputDialog(m_pTable);
  pDialog->SetTitleFromActionText(QStringLiteral(" Go To Time"));
  pDialog->pGroupBox->setTitle(QStringLiteral("Time:"));
  pDialog->pLabel->setText(QStringLiteral("e.g:    100s,      200.2ms,     106us,..."));
  pDialog->setWindowIcon(m_pActionGotoTime->icon());
  const QString Text = pDialog->GetText();
  delete pDialog;
  if (Text.isNull() || m_pModel == nullptr) return;
  I64 Us = _TextToUs(Text);
  if (Us < 0) {
    // The model gives picoseconds; the count back runs in microseconds.
    const U64 FromPs = m_pModel->data(m_pModel->index(0, 1), SAMPLETABLE_ROLE_VALUE).toULongLong();
    // Us is negative here, so this subtracts: "-2" with a model time of 5,000,000,000,000 ps gives
    // 5,000,000 - 2,000,000 = 3,000,000 us. A result still below zero is logged and leaves the
    // selection as it was.
    Us += (I64)(FromPs / PS_PER_US);
    if (Us < 0) {
      LOG_Error(QStringLiteral("Go To Time: input value out of bounds: ") + Text);
      return;
    }
  }
  // The full 64-bit time reaches the model (a 32-bit time would wrap after 2,147 s).
  const QModelIndex Query = SAMPLETABLE_TimeQuery(m_pModel, (U64)Us);
  const U64 Row = m_pModel->data(Query, SAMPLETABLE_ROLE_ROW_AT_TIME).toULongLong();
  // The scroll bar holds an int and the selection a signed 64-bit row, so the unsigned answer is
  // capped separately for each. A plain cast of a huge value could turn negative.
  m_pVerticalScrollBar->setValue(Row > (U64)INT_MAX ? INT_MAX : (int)Row);
  m_pTable->horizontalScrollBar()->setValue(0);
  SelectRow((I64)(Row > (U64)INT64_MAX ? INT64_MAX : Row), true);
}

// Writes nothing itself: it asks for a path and hands it to the script action of the matching
// window. An empty path ends it before any action runs.
void CTableWidget::OnActionExportTriggered() {
  const QString Filter = YFile::CsvFileFilter() + QStringLiteral(";;") + YFile::AllFilesFilter();
  const bool Power = _IsPowerTable(this);
  const QString Title = Power ? QStringLiteral("Export Power Sampling Data")
                              : QStringLiteral("Export Data Sampling Data");
  QString Proposed;
  if (Power) {
    Proposed = CPowerSamplingWindow::GetInstance()->GetDefaultExportFilePath();
  } else if (s_pfDataSamplingExportPath != nullptr) {
    Proposed = s_pfDataSamplingExportPath();
  }
  QWidget* pMain = GetMainWindowWidget();
  const QString Path = ShowSaveFileDialog(pMain, pMain, Title, Proposed, Filter, false);
  if (Path.isEmpty()) return;
  const QString None;
  // Set just around ACTION_Execute, so code running inside the action can tell an export started
  // from the menu entry from any other.
  m_ExportByUser = true;
  if (Power) {
    ACTION_Execute(ACTION_EXPORT_POWER_GRAPHS, Path, None, None, None, None, None, None, None);
  } else if (_IsDataTable(this)) {
    ACTION_Execute(ACTION_EXPORT_DATA_GRAPHS, Path, None, None, None, None, None, None, None);
  }
  m_ExportByUser = false;
}

// Each pointer may be null; the export tests each one before calling it.
void CTableWidget::SetProgressCallbacks(PROGRESS_START_FUNC* pfStart, PROGRESS_STEP_FUNC* pfStep,
                                        PROGRESS_END_FUNC* pfEnd) {
  m_pfProgressStart = pfStart;
  m_pfProgressStep = pfStep;
  m_pfProgressEnd = pfEnd;
}

// Once the wait cursor is set, each path runs down to the progress end and restoreOverrideCursor.
// Override cursors stack in Qt, so an early return added in between would leave the wait cursor
// on.
bool CTableWidget::ExportCSV(const QString& Path) {
  if (m_pModel == nullptr) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int Rows = m_pModel->rowCount();
  const int Cols = m_pModel->columnCount();
  // The factors are widened before multiplying, as rows times columns can exceed 32 bits. With 3
  // rows of 4 columns the range is 0 to 12 and the last step reported is 11.
  if (m_pfProgressStart) m_pfProgressStart(0, (U64)Rows * (U64)Cols, m_ProgressTitle);
  // A real file is written to a temporary file that replaces it only when complete; an
  // empty path makes an in-memory file.
  QFile Virtual;
  YFile::SetFileName(Path, Virtual);
  const bool IsVirtual = Path.isEmpty();
  YFile::CSafeFile Real(Path);
  const bool Opened = IsVirtual ? YFile::Open(QIODevice::WriteOnly | QIODevice::Text, Virtual)
                                : Real.Open(QIODevice::WriteOnly | QIODevice::Text);
  bool Ok = false;
  if (!Opened) {
    char acMsg[MSG_TEXT_SIZE];
    LOG_Error(QString::fromUtf8(MSG_FormatPlain(MSG_INVALID_FILENAME, acMsg, sizeof(acMsg))));
  } else {
    Ok = _WriteCsv(&Real, IsVirtual, &Virtual, Rows, Cols);
    // A failed commit also counts as a failed export, so FileExported is emitted only after the
    // file at Path is in place.
    if (Ok && !IsVirtual) Ok = Real.Commit();
    if (!Ok) {
      LOG_Error(QStringLiteral("Export: could not write %1").arg(Path));
    } else {
      emit FileExported(IsVirtual ? Virtual.fileName() : Path);
    }
  }
  if (m_pfProgressEnd) m_pfProgressEnd();
  QApplication::restoreOverrideCursor();
  return Ok;
}

// Virtual selects the target: pVirtual through YFile::WriteData, otherwise pOut. The text is
// gathered in Buf, which keeps memory near FLUSH_BYTES plus one row however long the list is.
bool CTableWidget::_WriteCsv(QIODevice* pOut, bool Virtual, QFile* pVirtual, int Rows, int Cols) {
  QByteArray Buf;
  bool Ok = true;
  const auto Flush = [&] {
    const I64 w =
        Virtual ? YFile::WriteData(Buf.constData(), (U32)Buf.size(), *pVirtual) : pOut->write(Buf);
    // A short write or an error return differs from the buffer size and clears Ok for good; later
    // flushes cannot set it again.
    Ok = Ok && w == Buf.size();
    Buf.clear();
  };
  QStringList Header;
  for (int c = 0; c < Cols; c++)
    Header << _HeaderText(m_pModel, c);
  Buf += Header.join(QLatin1Char(',')).toUtf8() + '\n';
  for (int r = 0; r < Rows && Ok; r++) {
    for (int c = 0; c < Cols; c++) {
      if (c > 0) Buf += ',';
      Buf += _CellText(m_pModel, r, c).toUtf8();
      if (m_pfProgressStep) {
        // Cells are numbered row by row: column 3 of row 2 in a table of 5 columns is step 3 + 5 *
        // 2 = 13.
        m_pfProgressStep((U64)c + (U64)Cols * (U64)r);
        // Lets the progress display repaint during the loop. User input stays excluded, so no
        // click or key can change the table or start a second export meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
      }
    }
    Buf += '\n';
    if (Buf.size() >= FLUSH_BYTES) Flush();
  }
  // Writes what is left below the threshold, which for a small or empty table is the whole text
  // including the header.
  Flush();
  return Ok;
}
