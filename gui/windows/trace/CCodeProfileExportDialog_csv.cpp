// CCodeProfileExportDialog: the three CSV tables of functions, source lines and instructions.
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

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

void _Add(CPEXPORT_BYTES& Row, char c) {
  Row.push_back(c);
}

void _Add(CPEXPORT_BYTES& Row, const CPEXPORT_BYTES& Bytes) {
  Row.insert(Row.end(), Bytes.begin(), Bytes.end());
}

void _Add(CPEXPORT_BYTES& Row, const char* p, size_t n) {
  Row.insert(Row.end(), p, p + n);
}

// Appends Text in UTF-8. Every cell is converted alone: cells meet at commas and rows at line
// ends, so the bytes are those of the whole row's conversion.
void _AppendUtf8(CPEXPORT_BYTES& Out, QStringView Text) {
  const qsizetype Start = (qsizetype)Out.size();
  Out.resize((size_t)(Start + Text.size()));
  char* p = Out.data() + Start;
  for (const QChar c : Text) {
    if (c.unicode() >= 0x80) {
      Out.resize((size_t)Start);
      const QByteArray Bytes = Text.toUtf8();
      _Add(Out, Bytes.constData(), (size_t)Bytes.size());
      return;
    }
    *p++ = (char)c.unicode();
  }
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

// The cells shared by many rows of one export, in UTF-8: the quoted display names of the
// functions met so far, by handle, and the file cells, by file number.
struct CSV_CELLS {
  QHash<ELF_SYM_HANDLE, CPEXPORT_BYTES> Funcs; // function handle -> its cell
  QHash<U32, CPEXPORT_BYTES> Files;            // file number -> its cell
  CPEXPORT_SCRATCH Scratch;                    // a row's texts
  std::vector<ELF_FUNC_RUN> Runs;              // innermost functions of the last function piece
  size_t Run = 0;                              // the run of the last instruction row
  ELF_SYM_HANDLE LastFunc = 0;                 // the function of the last function cell
  const CPEXPORT_BYTES* pLastFunc = nullptr;   // its cell in Funcs (until the next insertion); null
};

CPEXPORT_BYTES _Utf8(const QString& Text) {
  CPEXPORT_BYTES Bytes;
  _AppendUtf8(Bytes, Text);
  return Bytes;
}

const CPEXPORT_BYTES& _CachedFileCell(const CCodeProfileItem& Item, int Options, CSV_CELLS& Cells) {
  auto it = Cells.Files.constFind(Item.SrcLoc.FileNo);
  if (it == Cells.Files.constEnd())
    it = Cells.Files.insert(Item.SrcLoc.FileNo, _Utf8(_FileCell(Item, Options)));
  return it.value();
}

// Appends QuoteCsv(Text) in UTF-8.
void _AppendQuoted(CPEXPORT_BYTES& Row, const QString& Text, CPEXPORT_SCRATCH& Scratch) {
  Scratch.Quoted.resize(0);
  StrConv::AppendQuoteCsv(Scratch.Quoted, Text);
  _AppendUtf8(Row, Scratch.Quoted);
}

// The function item above a line or instruction item; null when none.
const CCodeProfileItem* _FuncAbove(const CCodeProfileItem& Item) {
  for (const CCodeProfileItem* p = Item.Parent; p != nullptr; p = p->Parent) {
    if (p->Type == CPI_FUNC) return p;
  }
  return nullptr;
}

// The display name of the innermost function h (at an address of the item): the item's own
// function's text when that is the one (its text is made once per export).
const CPEXPORT_BYTES& _FunctionCell(ELF_SYM_HANDLE h, const CCodeProfileItem& Item,
                                    CSV_CELLS& Cells) {
  if (Cells.pLastFunc && Cells.LastFunc == h) return *Cells.pLastFunc;
  auto it = Cells.Funcs.constFind(h);
  if (it == Cells.Funcs.constEnd()) {
    const CCodeProfileItem* pFunc = _FuncAbove(Item);
    const QString Name = !h                            ? QString()
                         : (pFunc && pFunc->hSym == h) ? pFunc->GetText()
                                                       : ELF_GetSymDisplayName(h);
    it = Cells.Funcs.insert(h, _Utf8(StrConv::QuoteCsv(Name)));
  }
  Cells.LastFunc = h;
  Cells.pLastFunc = &it.value();
  return it.value();
}

bool _Holds(const CAddrRange& r, U64 Addr) {
  return r.Start <= Addr && Addr - r.Start < r.Size;
}

// The piece of the function item's code that holds the address; size 0 when none.
CAddrRange _PieceHolding(const CCodeProfileItem& Func, U64 Addr) {
  if (_Holds({Func.Addr, Func.Size}, Addr)) return {Func.Addr, Func.Size};
  for (const CAddrRange& r : Func.Ranges) {
    if (_Holds(r, Addr)) return r;
  }
  return {};
}

// The innermost function at an instruction row's address. The rows come in address order, so
// the runs of the function piece that holds one answer the rows after it.
ELF_SYM_HANDLE _InnermostFunc(const CCodeProfileItem& Item, CSV_CELLS& Cells) {
  const U64 a = Item.Addr;
  std::vector<ELF_FUNC_RUN>& Runs = Cells.Runs;
  for (size_t i = Cells.Run; i < Runs.size() && i < Cells.Run + 2; i++) {
    if (!_Holds(Runs[i].Range, a)) continue;
    Cells.Run = i;
    return Runs[i].Func;
  }
  const CCodeProfileItem* pFunc = _FuncAbove(Item);
  const CAddrRange Piece = pFunc ? _PieceHolding(*pFunc, a) : CAddrRange();
  if (Piece.Size == 0) return ELF_GetFuncAtAddr(a, false);
  Runs = ELF_GetRangeFuncRuns(Piece);
  for (size_t i = 0; i < Runs.size(); i++) {
    if (!_Holds(Runs[i].Range, a)) continue;
    Cells.Run = i;
    return Runs[i].Func;
  }
  return ELF_GetFuncAtAddr(a, false);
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

// A number cell, appended without a string of its own.
void _AppendNum(CPEXPORT_BYTES& Row, U64 v) {
  char ac[24];
  const auto r = std::to_chars(ac, ac + sizeof(ac), v);
  _Add(Row, ac, (size_t)(r.ptr - ac));
}

// One row's nine cells and its line end, appended to Row in UTF-8.
void _AppendRow(CPEXPORT_BYTES& Row, const CCodeProfileItem& Item, const CP_CSV_TABLE& Table,
                int Options, CSV_CELLS& Cells) {
  const CODE_PROFILE_STATS& s = Item.Stats[CP_STATS_FILTERED];
  const char Comma = ',';
  _Add(Row, _CachedFileCell(Item, Options, Cells));
  _Add(Row, Comma);
  _AppendNum(Row, Item.SrcLoc.Line);
  _Add(Row, Comma);
  switch (Table.Bit) {
  case CP_EXPORT_CSV_FUNCTIONS:
    _AppendQuoted(Row, Item.GetText(), Cells.Scratch);
    for (U64 v : {(U64)s.NumLines, (U64)s.NumLinesCovered, (U64)s.NumInsts, (U64)s.NumInstsCovered,
                  s.RunCnt, s.ExecCnt}) {
      _Add(Row, Comma);
      _AppendNum(Row, v);
    }
    break;
  case CP_EXPORT_CSV_LINES: {
    const CSrcLoc Loc(Item.SrcLoc.FileNo, Item.SrcLoc.Line);
    Loc.GetDocument(true); // the text is read from the source viewer's copy
    QString Content = Loc.GetTextLine();
    Content.remove(QLatin1Char('\n'));
    Content.remove(QLatin1Char('\r'));
    _Add(Row, _FunctionCell(ELF_GetFuncAtAddr(_LineAddr(Item), false), Item, Cells));
    _Add(Row, Comma);
    _AppendQuoted(Row, Content, Cells.Scratch);
    for (U64 v :
         {(U64)s.NumInsts, (U64)s.NumInstsCovered, s.FetchCnt, s.ExecCnt, s.FetchCnt - s.ExecCnt}) {
      _Add(Row, Comma);
      _AppendNum(Row, v);
    }
    break;
  }
  default:
    _Add(Row, _FunctionCell(_InnermostFunc(Item, Cells), Item, Cells));
    _Add(Row, Comma);
    {
      char acName[48];
      _Add(Row, acName, (size_t)Item.GetInstFilterName(acName));
    }
    _Add(Row, Comma);
    CPEXPORT_AppendInstCell(Row, CODE_GetInstText(Item.Addr), Cells.Scratch);
    for (U64 v : {s.FetchCnt, s.ExecCnt, s.FetchCnt - s.ExecCnt}) {
      _Add(Row, Comma);
      _AppendNum(Row, v);
    }
    _Add(Row, Comma);
    _Add(Row, _IsConditional(Item) ? '1' : '0');
    break;
  }
  _Add(Row, '\n');
}

} // namespace

void CPEXPORT_AppendSimplified(QString& Out, const QString& Text) {
  const qsizetype Start = Out.size();
  Out.resize(Start + Text.size()); // room for all of it, filled in place
  QChar* const pFirst = Out.data() + Start;
  QChar* p = pFirst;
  bool Blank = false; // white space met since the last character written
  for (const QChar c : Text) {
    if (c.isSpace()) {
      Blank = true;
      continue;
    }
    if (Blank && p != pFirst) *p++ = QLatin1Char(' ');
    Blank = false;
    *p++ = c;
  }
  Out.resize(p - Out.constData());
}

// Most instruction texts are ASCII with a comma ("ldr r0, [r1, #4]") and no quote: such a text
// is quoted whole (a comma makes no number, and it does not start with a quote), so it is
// simplified straight into the row between its quotes. The others (no comma: maybe a number)
// take QuoteCsv.
void CPEXPORT_AppendInstCell(CPEXPORT_BYTES& Row, const QString& Text, CPEXPORT_SCRATCH& Scratch) {
  const size_t Start = Row.size();
  Row.resize(Start + (size_t)Text.size() + 2); // simplifying only shortens the text
  char* const pFirst = Row.data() + Start + 1;
  char* p = pFirst;
  bool Blank = false, Comma = false, General = false;
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    if (u >= 0x80 || u == '"') {
      General = true;
      break;
    }
    if (c.isSpace()) {
      Blank = true;
      continue;
    }
    if (Blank && p != pFirst) *p++ = ' ';
    Blank = false;
    Comma = Comma || u == ',';
    *p++ = (char)u;
  }
  if (!General && Comma) {
    pFirst[-1] = '"';
    *p++ = '"';
    Row.resize((size_t)(p - Row.data()));
    return;
  }
  Row.resize(Start);
  Scratch.Simplified.resize(0);
  CPEXPORT_AppendSimplified(Scratch.Simplified, Text);
  _AppendQuoted(Row, Scratch.Simplified, Scratch);
}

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
    // By address, a later item replacing an earlier one: equal addresses stay in the
    // collection order (the index breaks the tie, so the sort needs no buffer of its own), and
    // the last of each run is kept. The addresses sit beside the indexes, so the sort reads no
    // item.
    std::vector<std::pair<U64, size_t>> Keyed;
    Keyed.reserve(_CsvItems.size());
    for (size_t i = 0; i < _CsvItems.size(); i++)
      Keyed.emplace_back(_CsvItems[i]->Addr, i);
    std::sort(Keyed.begin(), Keyed.end());
    Sorted.reserve(Keyed.size());
    for (size_t i = 0; i < Keyed.size(); i++) {
      if (i + 1 < Keyed.size() && Keyed[i + 1].first == Keyed[i].first) continue;
      Sorted.push_back(_CsvItems[Keyed[i].second]);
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
  CSV_CELLS Cells;
  // Rows are gathered into chunks of about CHUNK_BYTES bytes, each written at once.
  const size_t CHUNK_BYTES = 1 << 17;
  CPEXPORT_BYTES Chunk;
  Chunk.reserve(CHUNK_BYTES + 1024);
  int Rows = 0, Shown = -1;
  for (const CCodeProfileItem* pItem : _CsvItems) {
    _AppendRow(Chunk, *pItem, Table, Options, Cells);
    if (Chunk.size() >= CHUNK_BYTES) {
      File.Write(Chunk.data(), (qsizetype)Chunk.size());
      Chunk.clear(); // the capacity stays
    }
    // The bar and the event processing move when the percentage does.
    const int Percent = (int)((I64)++Rows * 100 / Total);
    if (Percent != Shown) {
      Shown = Percent;
      CPEXPORT_SetProgress(Rows);
    }
  }
  if (!Chunk.empty()) File.Write(Chunk.data(), (qsizetype)Chunk.size());
  CPEXPORT_EndProgress();
  const bool Written = File.Close();
  const qint64 Us = Elapsed.nsecsElapsed() / 1000;
  qDebug().noquote() << QStringLiteral("Exported code profile data to CSV: ") +
                            QString::asprintf("%d.%03d ms", (int)(Us / 1000), (int)(Us % 1000));
  if (Written) emit FileExported(File.Name());
  return Written ? 0 : -1;
}
