// CCodeProfileExportDialog: the text report, its output file and the export progress.
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <cstdio>

#include "core/msg.h"
#include "core/yfile.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/windows/trace/CCodeProfileExportDataModel.h"
#include "gui/windows/trace/CCodeProfileExportDialog.h"
#include "gui/windows/trace/CCodeProfileExportDialog_priv.h"
#include "gui/windows/trace/CCodeProfileWindow.h"

namespace {

// Writes the code profile as a plain text report: a header, then a coverage table and a run count
// table over the same item tree. _ExportReport opens a CCodeProfileFile, has each table walked
// recursively and sent row by row, then closes the file and signals its name. The row formatters
// are pure functions of the widths and the stats, so alignment depends on _SetColumnWidths having
// run before the tables are written. The progress functions also process events during the export.
const int HEADER_LABEL_WIDTH = 15;  // the header's labels padded to this width
const int PROGRESS_MAX = 100000;    // the report's progress range
const int COVERAGE_CELL_WIDTH = 45; // the coverage table's value columns
const int PROFILE_CELL_WIDTH = 30;  // the profile table's value columns

QString _Blanks(int n) {
  return n < 1 ? QString() : QString(n, QLatin1Char(' '));
}

// Decimal, grouped in threes by a blank from 1000 on.
QString _Number(U64 v) {
  // Separators go in from the right, so the positions still to come stay valid. 1234567 has 7
  // digits: a blank at 4 gives "1234 567", then one at 1 gives "1 234 567".
  QString s = QString::number(v);
  if (v < 1000) return s;
  for (int i = s.size() - 3; i > 0; i -= 3)
    s.insert(i, QLatin1Char(' '));
  return s;
}

QString _Percent(U64 Covered, U64 Total) {
  // A total of 0 yields 0.0% instead of a division by zero. Rounding to one decimal means 9996 of
  // 10000 shows as 100.0%, so that text does not prove full coverage.
  const float f = Total ? (float)Covered * 100.0f / (float)Total : 0.0f;
  return QString::asprintf("%.1f%%", (double)f);
}

// A run of "-", kept per length across exports.
const QString& _Dashes(int n) {
  // The returned reference points into this hash, and a later call with a new length may insert
  // and move the entries. Use or copy it before calling again. A negative length is kept as an
  // empty run.
  static QHash<int, QString> s_Runs;
  auto It = s_Runs.find(n);
  if (It == s_Runs.end()) It = s_Runs.insert(n, QString(qMax(n, 0), QLatin1Char('-')));
  return It.value();
}

// "covered /", total and percentage at their nominal positions in a cell of width W.
QString _ValueCell(int W, U64 Covered, U64 Total) {
  // Each part is right-aligned. For W = 45, G is 13: the covered count with its slash ends at
  // column 15, the total at 28 and the percentage at 43, which is W - 2. The caller adds the last
  // two blanks. Nothing is cut: a number too long for its place gets no padding and pushes the
  // rest to the right.
  const int G = (W - 6) / 3;
  const QString A = _Number(Covered) + QStringLiteral(" /");
  const QString B = _Number(Total);
  const QString C = _Percent(Covered, Total);
  return _Blanks(G + 2 - (int)A.size()) + A + _Blanks(G - (int)B.size()) + B +
         _Blanks(W - 4 - 2 * G - (int)C.size()) + C;
}

QString _NameCell(int W0, const QString& Name) {
  // Two blanks, the name and the padding add up to W0 before the bar. A name longer than W0 - 2 is
  // written whole and shifts the bar.
  return QStringLiteral("  ") + Name + _Blanks(W0 - 2 - (int)Name.size()) + QLatin1Char('|');
}

void _AddTotals(CODE_PROFILE_STATS& t, const CODE_PROFILE_STATS& s, bool Coverage) {
  // Only the fields shown by the table being written are summed; the others keep their initial
  // values.
  if (Coverage) {
    t.NumInsts += s.NumInsts;
    t.NumLines += s.NumLines;
    t.NumInstsCovered += s.NumInstsCovered;
    t.NumLinesCovered += s.NumLinesCovered;
  } else {
    t.RunCnt += s.RunCnt;
    t.FetchCnt += s.FetchCnt;
    t.ExecCnt += s.ExecCnt;
  }
}

bool _WritesDataRow(CODE_PROFILE_ITEM_TYPE Type) {
  // These kinds have their own numbers in the report and feed the totals. CPI_UNACCOUNTED is also
  // a group kind, so it gets both a group row and a data row. A source file is a group only, and
  // its own stats are not added.
  return Type == CPI_FUNC || Type == CPI_INLINED_FUNC || Type == CPI_UNACCOUNTED ||
         Type == CPI_NO_FUNCTION;
}

QString _ExportingText() {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(MSG_EXPORTING_PROFILE, ac, sizeof(ac)));
}

void _ProcessEvents() {
  // Lets the window repaint during the export while keyboard and mouse input waits. Timers and
  // other events are still handled, so code called from them can run in the middle of an export.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

//
// Report lines
//

QString CPEXPORT_FormatTableRow(const QList<int>& Widths, const QStringList& Texts) {
  QString Row;
  for (int i = 0; i < Widths.size(); i++) {
    // value() gives an empty string past the end of the list, so a short Texts list produces blank
    // cells.
    const QString& Text = Texts.value(i);
    const int Pad = qMax(Widths[i] - (int)Text.size(), 0);
    if (i == 0) {
      Row += Text + _Blanks(Pad);
    } else {
      // Centred, with an odd blank going to the right: 7 characters in a width of 30 leave 23,
      // split into 11 and 12.
      Row += _Blanks(Pad / 2) + Text + _Blanks(Pad - Pad / 2);
    }
    // After an overlong cell the columns could no longer line up, so the bar and the remaining
    // cells are dropped. A text that fills its column exactly does not end the row.
    if (Text.size() > Widths[i]) break;
    if (i + 1 < Widths.size()) Row += QLatin1Char('|');
  }
  return Row + QLatin1Char('\n');
}

QString CPEXPORT_FormatSeparator(const QList<int>& Widths) {
  QString Line;
  for (int i = 0; i < Widths.size(); i++) {
    // The plus signs fall where the other rows have their bars, since each cell before them has
    // the same width.
    if (i) Line += QLatin1Char('+');
    Line += _Dashes(Widths[i]);
  }
  return Line + QLatin1Char('\n');
}

QString CPEXPORT_FormatCoverageRow(const QList<int>& W, const QString& Name,
                                   const CODE_PROFILE_STATS& s) {
  // The value cell stops two columns short of its width, which the two blanks before the bar make
  // up. The last cell has no such filling, so the line ends right after its percentage.
  return _NameCell(W[0], Name) + _ValueCell(W[1], s.NumLinesCovered, s.NumLines) +
         QStringLiteral("  |") + _ValueCell(W[2], s.NumInstsCovered, s.NumInsts) +
         QLatin1Char('\n');
}

QString CPEXPORT_FormatProfileRow(const QList<int>& W, const QString& Name,
                                  const CODE_PROFILE_STATS& s) {
  const QString Run = _Number(s.RunCnt), Fetch = _Number(s.FetchCnt);
  // Both counts end two columns before the right edge of their column, and here the last column is
  // filled up with blanks too.
  return _NameCell(W[0], Name) + _Blanks(W[1] - 2 - (int)Run.size()) + Run + QStringLiteral("  |") +
         _Blanks(W[2] - 2 - (int)Fetch.size()) + Fetch + QStringLiteral("  \n");
}

//
// The output file
//

bool CCodeProfileFile::Open(const QString& Path) {
  const QIODevice::OpenMode Mode = QIODevice::WriteOnly | QIODevice::Text;
  // The choice made here holds for the object's later calls: Write, Close and Name all branch on
  // it.
  _IsVirtual = Path.isEmpty();
  if (_IsVirtual) {
    YFile::SetFileName(Path, _Virtual);
    return YFile::Open(Mode, _Virtual);
  }
  // The directory has to be ready before the file is opened in it; if that fails, no file object
  // is created, and Write and Close then find none.
  if (!YFile::PrepareOutputDir(Path)) return false;
  _Path = Path;
  _pReal = std::make_unique<YFile::CSafeFile>(Path);
  return _pReal->Open(Mode);
}

void CCodeProfileFile::Write(const QString& Text) {
  const QByteArray Bytes = Text.toUtf8();
  Write(Bytes.constData(), Bytes.size());
}

void CCodeProfileFile::Write(const char* pBytes, qsizetype Size) {
  if (_IsVirtual) {
    YFile::WriteData(pBytes, (U32)Size, _Virtual);
  } else if (_pReal != nullptr) {
    // There is no result here, and text written without an open target is dropped silently.
    // Callers learn of success from Close.
    _pReal->WriteAll(pBytes, Size);
  }
}

bool CCodeProfileFile::Close() {
  if (_IsVirtual) return true;
  // Covers a failed Open as well as a second Close, since the first one releases the file.
  if (_pReal == nullptr || !_pReal->isOpen()) return false;
  const bool Ok = _pReal->Commit();
  _pReal.reset();
  return Ok;
}

CCodeProfileFile::~CCodeProfileFile() = default; // an uncommitted file beside the target goes

void CPEXPORT_StartProgress(int Maximum) {
  // Without a status bar nothing is shown and none is created, but the events are still processed.
  if (CStatusBar* p = CStatusBar::GetIfCreated()) {
    p->SetProgressMessage(_ExportingText());
    p->StartProgress(0, Maximum, false);
    p->SetProgressValue(1);
  }
  _ProcessEvents();
}

void CPEXPORT_SetProgress(int Value) {
  if (CStatusBar* p = CStatusBar::GetIfCreated()) p->SetProgressValue(Value);
  _ProcessEvents();
}

void CPEXPORT_EndProgress() {
  if (CStatusBar* p = CStatusBar::GetIfCreated()) p->EndProgress();
  _ProcessEvents();
}

//
// The report
//

void CCodeProfileExportDialog::_SetColumnWidths(int L) {
  // The 4 extra columns are two blanks on either side of a name of up to L characters. With L = 20
  // the name column is 24 wide and a coverage line's separator is 24 + 1 + 45 + 1 + 45 = 116 long.
  _aCoverageWidths = {L + 4, COVERAGE_CELL_WIDTH, COVERAGE_CELL_WIDTH};
  _aProfileWidths = {L + 4, PROFILE_CELL_WIDTH, PROFILE_CELL_WIDTH};
}

void CCodeProfileExportDialog::_FormatReportHeader(CCodeProfileFile& File) {
  const auto Label = [](const char* sLabel) {
    const QString s = QString::fromLatin1(sLabel);
    // "Project:" has 8 characters and gets 7 blanks, "Application:" has 12 and gets 3, so the
    // values start in the same column.
    return s + _Blanks(HEADER_LABEL_WIDTH - (int)s.size());
  };
  // Both project callbacks are optional; when one is not set, its line keeps the label with an
  // empty value.
  const QString Project = CCodeProfileWindow::s_pfProjectFilePath
                              ? CCodeProfileWindow::s_pfProjectFilePath()
                              : QString();
  const QString Program = CCodeProfileWindow::s_pfProjectProgramFile
                              ? CCodeProfileWindow::s_pfProjectProgramFile()
                              : QString();
  // English month names: the report reads the same on every machine.
  const QString Date = QLocale::c().toString(QDate::currentDate(), QStringLiteral("dd MMM yyyy"));
  File.Write(QStringLiteral("Tavio Code Profile Report\n\n"));
  File.Write(Label("Project:") + Project + QLatin1Char('\n'));
  File.Write(Label("Application:") + Program + QLatin1Char('\n'));
  File.Write(Label("Date:") + Date + QLatin1Char('\n'));
}

void CCodeProfileExportDialog::_WriteReportRows(const CCodeProfileItem& Item,
                                                CODE_PROFILE_STATS& Totals, int Depth,
                                                CCodeProfileFile& File, bool Coverage) {
  // An item that is not selected takes its whole subtree with it, from the rows as well as from
  // the totals.
  if (!_IsItemSelected(Item)) return;
  const QList<int>& Widths = Coverage ? _aCoverageWidths : _aProfileWidths;
  const QString Text = Item.GetText();
  if (CPEXPORT_IsGroupKind(Item.Type))
    File.Write(CPEXPORT_FormatTableRow(Widths, {Text, QString(), QString()}));
  if (_WritesDataRow(Item.Type)) {
    const CODE_PROFILE_STATS& s = Item.Stats[CP_STATS_FILTERED];
    _AddTotals(Totals, s, Coverage);
    File.Write(Coverage ? CPEXPORT_FormatCoverageRow(Widths, Text, s)
                        : CPEXPORT_FormatProfileRow(Widths, Text, s));
  }
  CPEXPORT_SetProgress(Depth + 1);
  // Parents come before their children, so a group row stands above the rows that belong to it.
  // Depth only feeds the progress value and does not indent the names.
  for (const CCodeProfileItem& Child : Item.Children)
    _WriteReportRows(Child, Totals, Depth + 1, File, Coverage);
}

void CCodeProfileExportDialog::_WriteReportTable(CCodeProfileFile& File,
                                                 const CCodeProfileItem& Root, bool Coverage) {
  const QList<int>& Widths = Coverage ? _aCoverageWidths : _aProfileWidths;
  File.Write(Coverage ? QStringLiteral("Code Coverage Summary\n\n")
                      : QStringLiteral("Code Profile Summary\n\n"));
  File.Write(CPEXPORT_FormatTableRow(Widths, Coverage ? _asCoverageTitles : _asProfileTitles));
  File.Write(CPEXPORT_FormatSeparator(Widths));
  // The walk adds to this as it writes, so the total row can only be formatted afterwards. Its
  // percentages come from the sums, not from an average of the rows: 1 of 10 and 90 of 90 make 91
  // of 100, or 91.0%.
  CODE_PROFILE_STATS Totals;
  _WriteReportRows(Root, Totals, 0, File, Coverage);
  File.Write(CPEXPORT_FormatSeparator(Widths));
  const QString Total = QStringLiteral("Total");
  File.Write(Coverage ? CPEXPORT_FormatCoverageRow(Widths, Total, Totals)
                      : CPEXPORT_FormatProfileRow(Widths, Total, Totals));
}

int CCodeProfileExportDialog::_ExportReport(const QString& Path, int Options,
                                            const QStringList& Names) {
  CCodeProfileFile File;
  if (!File.Open(Path)) return -1;
  if (_pModel == nullptr) {
    File.Close();
    return -1;
  }
  CPEXPORT_StartProgress(PROGRESS_MAX);
  _ApplyOptions(Options, Names);
  // Taken after the options are applied. Both tables walk this one object rather than the model's
  // root, while the progress calls let other events run in between.
  const CCodeProfileItem Root = _pModel->Root;
  _FormatReportHeader(File);
  File.Write(QStringLiteral("\n\n"));
  _WriteReportTable(File, Root, true);
  File.Write(QStringLiteral("\n\n"));
  _WriteReportTable(File, Root, false);
  const bool Written = File.Close();
  // Sent only after the file is closed, so a receiver finds the complete text. A virtual file
  // belongs to the local File object and goes when this function returns.
  if (Written) emit FileExported(File.Name());
  CPEXPORT_EndProgress();
  return Written ? 0 : -1;
}
