// CCodeProfileExportDialog: the three CSV tables of functions, source lines and instructions.
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QSet>
#include <algorithm>
#include <map>

#include "core/coreif.h"
#include "core/coreplugin.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/windows/trace/CCodeProfileExportDataModel.h"
#include "gui/windows/trace/CCodeProfileExportDialog.h"
#include "gui/windows/trace/CCodeProfileExportDialog_priv.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

namespace {

// The tables: their option bit, header line and the item kinds they collect.
struct CP_CSV_TABLE {
  int Bit;             // CP_EXPORT_CSV_*
  const char* sHeader; // the header line
};
const CP_CSV_TABLE _aTables[] = {
    {CP_EXPORT_CSV_FUNCTIONS,
     "File,Line,Function,Executable Source Lines,Executable Source Lines Covered,Instructions,"
     "Instructions Covered,Run Count,Instructions Executed"},
    {CP_EXPORT_CSV_LINES,
     "File,Line,Function,Content,Instructions,Instructions Covered,Instructions Fetched,"
     "Instructions Executed,Instructions Not Executed"},
    {CP_EXPORT_CSV_INSTS,
     "File,Line,Function,Address,AsmCode,Times Fetched,Times Executed,Times Not Executed,"
     "Is Conditional"},
};

// The table whose header and cells are written: the first bit in the order functions,
// lines, instructions.
const CP_CSV_TABLE& _WrittenTable(int Options) {
  for (const CP_CSV_TABLE& t : _aTables) {
    if (Options & t.Bit) return t;
  }
  return _aTables[0];
}

bool _Collects(const CCodeProfileItem& Item, int Options) {
  switch (Item.Type) {
  case CPI_FUNC:
  case CPI_INLINED_FUNC:
  case CPI_NO_FUNCTION:
    return (Options & CP_EXPORT_CSV_FUNCTIONS) != 0;
  case CPI_SRC_LINE:
    return (Options & CP_EXPORT_CSV_LINES) != 0;
  case CPI_INST:
    return (Options & CP_EXPORT_CSV_INSTS) != 0;
  default:
    return false;
  }
}

QString _DbPath(const CCodeProfileItem& Item) {
  return CSrcLoc(Item.SrcLoc.FileNo, 0).GetFilePath();
}

QString _FileCell(const CCodeProfileItem& Item, int Options) {
  QString Path;
  if (Options & CP_EXPORT_FILE_PATHS) {
    if (CCodeProfileWindow::s_pfResolvedSourcePath)
      Path = CCodeProfileWindow::s_pfResolvedSourcePath(Item.SrcLoc.FileNo);
  } else {
    Path = YFile::GetFileName(_DbPath(Item));
  }
  return StrConv::QuoteCsv(Path);
}

// The display name of the innermost function at the address.
QString _FunctionCell(U64 Addr) {
  const ELF_SYM_HANDLE h = ELF_GetFuncAtAddr(Addr, false);
  return StrConv::QuoteCsv(h ? ELF_GetSymDisplayName(h) : QString());
}

U64 _LineAddr(const CCodeProfileItem& Item) {
  if (Item.Addr != 0 || Item.Ranges.isEmpty()) return Item.Addr;
  return Item.Ranges.front().Start;
}

bool _IsConditional(const CCodeProfileItem& Item) {
  if (Item.Addr == ~0ull || (Item.Addr == 0 && Item.Size == 0)) return false;
  INST_INFO Info = {};
  return Core::GetInstInfo(Item.Addr, &Info) >= 0 && (Info.Flags & CORE_INST_CONDITIONAL) != 0;
}

QString _Num(U64 v) {
  return QString::number(v);
}

QStringList _Cells(const CCodeProfileItem& Item, const CP_CSV_TABLE& Table, int Options) {
  const CODE_PROFILE_STATS& s = Item.Stats[CP_STATS_FILTERED];
  const QString File = _FileCell(Item, Options), Line = _Num(Item.SrcLoc.Line);
  switch (Table.Bit) {
  case CP_EXPORT_CSV_FUNCTIONS:
    return {File,
            Line,
            StrConv::QuoteCsv(Item.GetText()),
            _Num(s.NumLines),
            _Num(s.NumLinesCovered),
            _Num(s.NumInsts),
            _Num(s.NumInstsCovered),
            _Num(s.RunCnt),
            _Num(s.ExecCnt)};
  case CP_EXPORT_CSV_LINES: {
    const CSrcLoc Loc(Item.SrcLoc.FileNo, Item.SrcLoc.Line);
    Loc.GetDocument(true); // the text is read from the source viewer's copy
    QString Content = Loc.GetTextLine();
    Content.remove(QLatin1Char('\n'));
    Content.remove(QLatin1Char('\r'));
    return {File,
            Line,
            _FunctionCell(_LineAddr(Item)),
            StrConv::QuoteCsv(Content),
            _Num(s.NumInsts),
            _Num(s.NumInstsCovered),
            _Num(s.FetchCnt),
            _Num(s.ExecCnt),
            _Num(s.FetchCnt - s.ExecCnt)};
  }
  default:
    return {File,
            Line,
            _FunctionCell(Item.Addr),
            Item.GetFilterName(),
            StrConv::QuoteCsv(CODE_GetInstText(Item.Addr).simplified()),
            _Num(s.FetchCnt),
            _Num(s.ExecCnt),
            _Num(s.FetchCnt - s.ExecCnt),
            _IsConditional(Item) ? QStringLiteral("1") : QStringLiteral("0")};
  }
}

} // namespace

void CCodeProfileExportDialog::_CollectCsvItems(const CCodeProfileItem& Item, int Options) {
  if (!_IsItemSelected(Item)) return;
  if (_Collects(Item, Options)) _CsvItems.push_back(Item);
  for (const CCodeProfileItem& Child : Item.Children)
    _CollectCsvItems(Child, Options);
}

void CCodeProfileExportDialog::_SortCsvItems(int Options) {
  std::vector<CCodeProfileItem> Sorted;
  if (Options & CP_EXPORT_CSV_FUNCTIONS) {
    // Equal keys: the item collected later first.
    std::reverse(_CsvItems.begin(), _CsvItems.end());
    std::stable_sort(_CsvItems.begin(), _CsvItems.end(),
                     [](const CCodeProfileItem& a, const CCodeProfileItem& b) {
                       return a.GetText().toLower() < b.GetText().toLower();
                     });
    return;
  }
  if (Options & CP_EXPORT_CSV_INSTS) {
    std::map<U64, CCodeProfileItem> ByAddr; // a later item replaces an earlier one
    for (CCodeProfileItem& Item : _CsvItems)
      ByAddr[Item.Addr] = std::move(Item);
    for (auto& Entry : ByAddr)
      Sorted.push_back(std::move(Entry.second));
  } else {
    const bool Full = (Options & CP_EXPORT_FILE_PATHS) != 0;
    std::map<std::pair<QString, U32>, CCodeProfileItem> ByLine;
    for (CCodeProfileItem& Item : _CsvItems) {
      const QString Path = _DbPath(Item).toLower();
      ByLine[{Full ? Path : YFile::GetFileName(Path), Item.SrcLoc.Line}] = std::move(Item);
    }
    for (auto& Entry : ByLine)
      Sorted.push_back(std::move(Entry.second));
  }
  _CsvItems = std::move(Sorted);
}

// Every collected instruction's text, disassembled function by function.
void CCodeProfileExportDialog::_CacheDisassembly() const {
  for (const CCodeProfileItem& Item : _CsvItems) {
    if (CODE_HasInstText(Item.Addr)) continue;
    if (CODE_AnalyzeFunc(Item.Addr) < 0) CODE_AnalyzeInst(Item.Addr);
  }
}

int CCodeProfileExportDialog::_ExportCSV(const QString& Path, int Options,
                                         const QStringList& Names) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  _ApplyOptions(Options, Names);
  const CCodeProfileItem Root = _pModel->Root;
  _CsvItems.clear();
  _CollectCsvItems(Root, Options);
  _SortCsvItems(Options);
  if (Options & CP_EXPORT_CSV_INSTS) _CacheDisassembly();
  const int Result = _WriteCSV(Path, Options);
  QApplication::restoreOverrideCursor();
  return Result;
}

int CCodeProfileExportDialog::_WriteCSV(const QString& Path, int Options) {
  CCodeProfileFile File;
  if (!File.Open(Path)) return -1;
  QElapsedTimer Elapsed;
  Elapsed.start();
  const CP_CSV_TABLE& Table = _WrittenTable(Options);
  CPEXPORT_StartProgress((int)_CsvItems.size());
  File.Write(QString::fromLatin1(Table.sHeader) + QLatin1Char('\n'));
  int Rows = 0;
  for (const CCodeProfileItem& Item : _CsvItems) {
    File.Write(_Cells(Item, Table, Options).join(QLatin1Char(',')) + QLatin1Char('\n'));
    CPEXPORT_SetProgress(++Rows);
  }
  CPEXPORT_EndProgress();
  const bool Written = File.Close();
  const qint64 Us = Elapsed.nsecsElapsed() / 1000;
  qDebug().noquote() << QStringLiteral("Exported code profile data to CSV: ") +
                            QString::asprintf("%d.%03d ms", (int)(Us / 1000), (int)(Us % 1000));
  if (Written) emit FileExported(File.Name());
  return Written ? 0 : -1;
}
