// CCodeProfileExportDialog: the three CSV tables of functions, source lines and instructions.
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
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

// The quoted display names of the functions met so far: the rows of one function share it.
typedef QHash<ELF_SYM_HANDLE, QString> FUNC_CELLS;

// The display name of the innermost function at the address.
QString _FunctionCell(U64 Addr, FUNC_CELLS& Cells) {
  const ELF_SYM_HANDLE h = ELF_GetFuncAtAddr(Addr, false);
  auto it = Cells.constFind(h);
  if (it != Cells.constEnd()) return it.value();
  const QString Cell = StrConv::QuoteCsv(h ? ELF_GetSymDisplayName(h) : QString());
  Cells.insert(h, Cell);
  return Cell;
}

// QString::simplified without its copy when the text has no runs of blanks, no other white
// space and no blank at its ends (a disassembly text nearly always).
QString _Simplified(const QString& Text) {
  bool Plain =
      Text.isEmpty() || (Text.front() != QLatin1Char(' ') && Text.back() != QLatin1Char(' '));
  for (qsizetype i = 0; Plain && i < Text.size(); i++) {
    const QChar c = Text[i];
    if (c == QLatin1Char(' ')) {
      Plain = i + 1 < Text.size() && Text[i + 1] != QLatin1Char(' ');
    } else if (c.isSpace()) {
      Plain = false;
    }
  }
  return Plain ? Text : Text.simplified();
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

QStringList _Cells(const CCodeProfileItem& Item, const CP_CSV_TABLE& Table, int Options,
                   FUNC_CELLS& Funcs) {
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
            _FunctionCell(_LineAddr(Item), Funcs),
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
            _FunctionCell(Item.Addr, Funcs),
            Item.GetFilterName(),
            StrConv::QuoteCsv(_Simplified(CODE_GetInstText(Item.Addr))),
            _Num(s.FetchCnt),
            _Num(s.ExecCnt),
            _Num(s.FetchCnt - s.ExecCnt),
            _IsConditional(Item) ? QStringLiteral("1") : QStringLiteral("0")};
  }
}

} // namespace

void CCodeProfileExportDialog::_CollectCsvItems(const CCodeProfileItem& Item, int Options) {
  if (!_IsItemSelected(Item)) return;
  if (_Collects(Item, Options)) _CsvItems.push_back(&Item);
  for (const CCodeProfileItem& Child : Item.Children)
    _CollectCsvItems(Child, Options);
}

void CCodeProfileExportDialog::_SortCsvItems(int Options) {
  std::vector<const CCodeProfileItem*> Sorted;
  if (Options & CP_EXPORT_CSV_FUNCTIONS) {
    // Equal keys: the item collected later first.
    std::reverse(_CsvItems.begin(), _CsvItems.end());
    std::stable_sort(_CsvItems.begin(), _CsvItems.end(),
                     [](const CCodeProfileItem* a, const CCodeProfileItem* b) {
                       return a->GetText().toLower() < b->GetText().toLower();
                     });
    return;
  }
  if (Options & CP_EXPORT_CSV_INSTS) {
    // By address, a later item replacing an earlier one: a stable sort keeps the collection
    // order among equal addresses, and the last of each run is kept.
    std::stable_sort(
        _CsvItems.begin(), _CsvItems.end(),
        [](const CCodeProfileItem* a, const CCodeProfileItem* b) { return a->Addr < b->Addr; });
    for (size_t i = 0; i < _CsvItems.size(); i++) {
      if (i + 1 < _CsvItems.size() && _CsvItems[i + 1]->Addr == _CsvItems[i]->Addr) continue;
      Sorted.push_back(_CsvItems[i]);
    }
  } else {
    const bool Full = (Options & CP_EXPORT_FILE_PATHS) != 0;
    std::map<std::pair<QString, U32>, const CCodeProfileItem*> ByLine;
    for (const CCodeProfileItem* pItem : _CsvItems) {
      const QString Path = _DbPath(*pItem).toLower();
      ByLine[{Full ? Path : YFile::GetFileName(Path), pItem->SrcLoc.Line}] = pItem;
    }
    for (auto& Entry : ByLine)
      Sorted.push_back(Entry.second);
  }
  _CsvItems = std::move(Sorted);
}

// Every collected instruction's text, disassembled function by function.
void CCodeProfileExportDialog::_CacheDisassembly() const {
  for (const CCodeProfileItem* pItem : _CsvItems) {
    if (CODE_HasInstText(pItem->Addr)) continue;
    if (CODE_AnalyzeFunc(pItem->Addr) < 0) CODE_AnalyzeInst(pItem->Addr);
  }
}

int CCodeProfileExportDialog::_ExportCSV(const QString& Path, int Options,
                                         const QStringList& Names) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  _ApplyOptions(Options, Names);
  // The rows point into the model's tree, which stays as it is until the export ends (events
  // processed on the way exclude user input, and nothing else rebuilds the dialog's model).
  _CsvItems.clear();
  _CollectCsvItems(_pModel->Root, Options);
  _SortCsvItems(Options);
  if (Options & CP_EXPORT_CSV_INSTS) _CacheDisassembly();
  const int Result = _WriteCSV(Path, Options);
  _CsvItems.clear();
  QApplication::restoreOverrideCursor();
  return Result;
}

int CCodeProfileExportDialog::_WriteCSV(const QString& Path, int Options) {
  CCodeProfileFile File;
  if (!File.Open(Path)) return -1;
  QElapsedTimer Elapsed;
  Elapsed.start();
  const CP_CSV_TABLE& Table = _WrittenTable(Options);
  const int Total = (int)_CsvItems.size();
  CPEXPORT_StartProgress(Total);
  File.Write(QString::fromLatin1(Table.sHeader) + QLatin1Char('\n'));
  FUNC_CELLS Funcs;
  int Rows = 0, Shown = -1;
  for (const CCodeProfileItem* pItem : _CsvItems) {
    File.Write(_Cells(*pItem, Table, Options, Funcs).join(QLatin1Char(',')) + QLatin1Char('\n'));
    // The bar and the event processing move when the percentage does.
    const int Percent = (int)((I64)++Rows * 100 / Total);
    if (Percent != Shown) {
      Shown = Percent;
      CPEXPORT_SetProgress(Rows);
    }
  }
  CPEXPORT_EndProgress();
  const bool Written = File.Close();
  const qint64 Us = Elapsed.nsecsElapsed() / 1000;
  qDebug().noquote() << QStringLiteral("Exported code profile data to CSV: ") +
                            QString::asprintf("%d.%03d ms", (int)(Us / 1000), (int)(Us % 1000));
  if (Written) emit FileExported(File.Name());
  return Written ? 0 : -1;
}
