// The disassembly export's CSV table: rows from the symbol database's text cache, the core
// support plug-in's encodings and item sizes, labels and source lines.
#include "device/dasmcsv.h"

#include <algorithm>

#include "core/coreif.h"
#include "core/coreplugin.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "device/corequery.h"
#include "symbols/code.h"
#include "symbols/symdb.h"

const char* const DASMCSV_HEADER =
    "Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source\n";

namespace {

// Texts are cached ahead of the rows in steps of this many bytes, so that a long range needs no
// more cache than a step at a time.
const U64 CACHE_STEP = 0x10000;

// What is carried from row to row, across ranges.
struct ROW_STATE {
  ELF_SYM_HANDLE Label = 0; // label handle of the previous row
  U32 FileNo = 0;           // source file of the previous row
  U32 Line = 0;             // source line of the previous row
  U64 CachedEnd = 0;        // texts are cached below this address of the current range
};

// The plug-in's encoding text of Size data bytes; empty when it has none.
QString _DataEncoding(U64 Addr, U32 Size) {
  const CORE_PLUGIN_API* p = Core::GetPluginAPI();
  char ac[512] = {};
  if (p == nullptr || p->pfEncodingText == nullptr || Size == 0) return QString();
  return p->pfEncodingText(Addr, Size, ac, sizeof(ac)) >= 0 ? QString::fromLatin1(ac) : QString();
}

// Encoding and length of the item at the address: the plug-in's encoding text of the item's
// bytes, cut to what the chunk rule allows (a symbol or mapping boundary inside an instruction).
QString _Encoding(U64 Addr, U32* pLength) {
  const bool Data = Core::IsDataAddr(Addr);
  *pLength = Data ? Core::GetDataItemSize(Addr) : Core::GetInstSize(Addr);
  return _DataEncoding(Addr, Core::GetDataChunkSize(Addr, *pLength));
}

void _CacheAhead(U64 Addr, U64 End, ROW_STATE* s) {
  if (Addr < s->CachedEnd) return;
  const U64 StepEnd = End - Addr > CACHE_STEP ? Addr + CACHE_STEP : End;
  const CODE_RANGE r = {Addr, StepEnd};
  CODE_AnalyzeRanges(1, &r);
  s->CachedEnd = StepEnd;
}

void _AddRow(QByteArray* pOut, U32 Number, U64 Addr, bool First, ROW_STATE* s, U32* pLength) {
  const QString Encoding = _Encoding(Addr, pLength);
  const QString Text = CODE_GetInstText(Addr);
  const QString Opcode = StrConv::FirstWord(Text);
  const QString Operands = Text.mid(Opcode.size()).trimmed();
  const ELF_SYM_HANDLE Label = First && ELF_GetFuncAtAddr(Addr, true) != 0
                                   ? ELF_GetFuncAtAddr(Addr, true)
                                   : ELF_GetElfSymAtAddr(Addr);
  QString LabelText;
  if (Label != s->Label) LabelText = ELF_GetSymDisplayName(Label);
  s->Label = Label;
  QString Source;
  const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
  if (Loc.FileNo != s->FileNo || Loc.Line != s->Line) {
    if (Loc.IsValid()) {
      Loc.GetDocument(true);
      Source = Loc.GetTextLine().trimmed();
    }
    s->FileNo = Loc.FileNo;
    s->Line = Loc.Line;
  }
  const QString Row = QString::number(Number).rightJustified(5, ' ') + "," +
                      StrConv::HexToStr(Addr, 2 * Core::Info.CodeAddrSize, false, false, false) +
                      "," + Encoding + "," + QString::number(*pLength) + "," +
                      ELF_GetMappingSymText(Addr, false) + "," + StrConv::QuoteCsv(Opcode) + "," +
                      StrConv::RemoveNonAscii(StrConv::QuoteCsv(Operands)) + "," +
                      StrConv::QuoteCsv(LabelText) + "," + StrConv::QuoteCsv(Source) + "\n";
  pOut->append(Row.toUtf8());
}

} // namespace

QByteArray DASMCSV_MakeTable(const QList<DASMCSV_RANGE>& Ranges, DASMCSV_PROGRESS_FUNC* pfProgress,
                             void* pUser) {
  QByteArray Out(DASMCSV_HEADER);
  ROW_STATE s;
  U64 Done = 0;
  for (qsizetype i = 0; i < Ranges.size(); i++) {
    const DASMCSV_RANGE& r = Ranges[i];
    if (r.Start == ~0ULL || (r.Start == 0 && r.Size == 0)) continue;
    if (i != 0) Out.append('\n');
    const U64 End = r.Size > ~0ULL - r.Start ? ~0ULL : r.Start + r.Size;
    s.CachedEnd = 0;
    U32 Number = 1;
    for (U64 a = r.Start; a < End && Number <= DASMCSV_MAX_ROWS; Number++) {
      _CacheAhead(a, End, &s);
      U32 Length = 0;
      _AddRow(&Out, Number, a, a == r.Start, &s, &Length);
      const U64 Step = Length != 0 ? Length : 2;
      if (a + Step < a) break; // the top of the address space
      a += Step;
      Done += Step;
      if (pfProgress) pfProgress(Done, pUser);
    }
  }
  return Out;
}
