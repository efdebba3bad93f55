// DSAMPLE_: sampled ranges, the sample ring, record conversion and sample queries.
#include "gui/framework/dsample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/coreplugin.h"
#include "core/marker.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "elf/elfp_loc.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

// Turns expressions into memory ranges, probe records over those ranges into fixed-size sample
// records, and these into values and times by index. DSAMPLE_RebuildRanges collects what the
// expressions read and lays out the ring. DSAMPLE_ConvertHSSData then cuts raw data into records,
// extends the stamps, computes the values and writes the ring, which the queries read through
// _SlotOffset. The item size follows the number of expressions, so the layout must be renewed
// after that number changes, or conversion stores nothing.
struct STATE {
  QList<CExpression>* pExpressions = nullptr; // the setup model's list
  QAddrRanges Ranges;                         // sampled ranges, sorted and merged
  U32 RangeBytes = 0;                         // sum of their sizes
  FIFO_BUFFER Ring = {};                      // the sample records
  U64 TimeBase = 0;                           // added to every stamp; grows only
  U32 LastStamp = 0;                          // the previous probe stamp
  U8* pConvBuf = nullptr;                     // reused conversion buffer
  U64 ConvCapacity = 0;                       // its size in bytes
  bool Uniform = false;                       // samples at i x NominalPeriod
  I64 NominalPeriod = DSAMPLE_DEFAULT_PERIOD; // ps
  U64 PeriodCheckedAt = 0;                    // TotalWritten at the last computation
  I64 TimeOffset = 0;                         // ps added to times shown or exported
} _S;

U32 _NumExpr() {
  return _S.pExpressions ? (U32)_S.pExpressions->size() : 0;
}

U64 _ItemSize() {
  return 8 + 8 * (U64)_NumExpr();
}

// Offset of a sample's slot in the ring, or ~0 when it does not lie wholly inside.
U64 _SlotOffset(U64 Index) {
  const FIFO_BUFFER& R = _S.Ring;
  if (R.TotalWritten == 0 || R.ItemSize == 0 || R.NumItems == 0 || !R.pData) return ~0ull;
  // Until the ring has filled once, slot 0 is the oldest; after that it is the slot about to be
  // overwritten. With four 16-byte slots and WritePos 16, Index 0 lies at 16 and Index 3 wraps to
  // 0.
  U64 s = R.TotalWritten < R.Size ? 0 : R.WritePos / R.ItemSize;
  U64 Offset = ((Index + s) % R.NumItems) * R.ItemSize;
  return Offset + R.ItemSize <= R.Size ? Offset : ~0ull;
}

void _EmptyRing() {
  FIFO_Clear(&_S.Ring);
}

void _RefreshPeriod() {
  if (_S.Ring.TotalWritten == _S.PeriodCheckedAt) return;
  DSAMPLE_UpdateNominalPeriod();
  _S.PeriodCheckedAt = _S.Ring.TotalWritten;
}

QString _Refuse(MSG_ID Id, const QString& Text) {
  char acBuf[MSG_TEXT_SIZE];
  const QByteArray Utf8 = Text.toUtf8();
  return QString::fromUtf8(MSG_Format(Id, acBuf, sizeof(acBuf), Utf8.constData()));
}

// A record has room for one 8-byte double per expression, so larger values are refused, and
// arrays, classes, structs and functions whatever their size.
bool _IsBadShape(const CSymbol& Sym) {
  if (!Sym.IsValid() || Sym.ByteSize > 8) return true;
  if (Sym.Kind == TYPE_KIND_ARRAY || Sym.Kind == TYPE_KIND_CLASS || Sym.Kind == TYPE_KIND_STRUCT)
    return true;
  return Sym.hSym != 0 && ELF_IsFunc(Sym.hSym);
}

// The signed time of a sample with the offset, relative to the last marker at or before it.
I64 _DisplayTime(U64 Index, bool Markers) {
  I64 t = DSAMPLE_GetSampleTime(Index) + _S.TimeOffset;
  VEC_U64* pList = Markers ? MARKER_GetList() : nullptr;
  if (pList && pList->NumItems > 0) {
    I64 i = MARKER_FindPrev((U64)t, nullptr);
    if (i >= 0) t -= (I64)pList->paItems[i];
  }
  return t;
}

// The double of an evaluated result, by its base type; 0 for a result without a value.
double _ValueOf(const CSymbol& Sym) {
  if (!Sym.IsValid()) return 0;
  bool Ok = false;
  double v;
  const U32 Bt = Sym.Type.BaseType;
  if (Bt == CORE_BT_FLOAT || Bt == CORE_BT_DOUBLE) {
    v = Sym.GetValueDouble(&Ok);
  } else if (Sym.Type.IsSigned) {
    v = (double)Sym.GetValueI64(&Ok);
  } else {
    v = (double)Sym.GetValueU64(&Ok, true);
  }
  return Ok ? v : 0;
}

// An expression that is one operand whose value is the bytes it read from the record: the
// result of one full evaluation, kept to be given the bytes of the next records, and where
// those bytes lie in a record's range bytes. Resolving the operand's name again for every
// record would cost far more than the conversion itself.
struct DIRECT_READ {
  bool Ok = false;
  CSymbol Result;
  U64 Offset = 0; // in the range bytes
  U32 Size = 0;
};

// Needs an expression just evaluated over pRangeBytes, because it compares that result with those
// bytes. A return that is not Ok leaves the caller with full evaluation.
DIRECT_READ _FindDirectRead(const CExpression& Expr, const U8* pRangeBytes) {
  DIRECT_READ d;
  const QList<CAddrRange>& Read = Expr.GetReadRanges();
  const CSymbol& Result = Expr.GetResult();
  if (Expr.GetPostfix().size() != 1 || Read.size() != 1 || !Result.IsValid()) return d;
  const CAddrRange& r = Read[0];
  U64 Offset = 0;
  // A record holds the ranges back to back, so the sizes of the ranges passed add up. With 4 bytes
  // at 0x1000 and 8 at 0x2000, a read at 0x2004 has offset 4 + 4 = 8.
  for (const CAddrRange& R : _S.Ranges) {
    if (r.Start >= R.Start && r.Size > 0 && r.Size <= 8 && r.Start + r.Size <= R.End()) {
      Offset += r.Start - R.Start;
      // The result holds exactly those bytes: nothing else went into its value.
      if (Result.Value != QByteArray((const char*)pRangeBytes + Offset, (int)r.Size)) return d;
      d = {true, Result, Offset, (U32)r.Size};
      return d;
    }
    Offset += R.Size;
  }
  return d;
}

double _DirectValue(DIRECT_READ* p, const U8* pRangeBytes) {
  // fromRawData wraps the bytes without copying them, so the record must stay in memory while
  // Result is read.
  p->Result.SetData(QByteArray::fromRawData((const char*)pRangeBytes + p->Offset, (int)p->Size));
  return _ValueOf(p->Result);
}

DSAMPLE_STATISTIC_FUNC* _pfStatistic = nullptr; // the timeline's data pane statistics

} // namespace

void DSAMPLE_SetStatisticFunc(DSAMPLE_STATISTIC_FUNC* pfStatistic) {
  _pfStatistic = pfStatistic;
}

// Keeps the pointer, so the list must outlive its registration. Ranges and ring layout stay as
// they were until DSAMPLE_RebuildRanges runs.
void DSAMPLE_SetExpressions(QList<CExpression>* pExpressions) {
  _S.pExpressions = pExpressions;
}

I32 DSAMPLE_GetNumExpressions() {
  return (I32)_NumExpr();
}

I32 DSAMPLE_SetDataLimit(U64 KBytes) {
  const U64 Limit = std::numeric_limits<U64>::max() / 1000;
  _S.Ring.ItemSize = _ItemSize();
  // A product that would wrap becomes the largest possible request instead of a small wrong size.
  I32 r = FIFO_Resize(&_S.Ring, KBytes > Limit ? ~0ull : KBytes * 1000);
  _EmptyRing();
  return r;
}

void DSAMPLE_ResetBuffer() {
  FIFO_BUFFER& R = _S.Ring;
  R.ItemSize = _ItemSize();
  R.ValOffset = 0;
  R.ValSize = 8;
  // A new item size may not divide the old ring size: 100000 bytes are 6250 items of 16, but leave
  // 16 bytes over at 24. ItemSize is at least 8, so the division is defined.
  if (R.Size % R.ItemSize != 0 && FIFO_Resize(&R, R.Size) != 0) return;
  R.NumItems = R.Size / R.ItemSize;
  _EmptyRing();
}

void DSAMPLE_ResetSamples() {
  _EmptyRing();
  // With 0 here, the first stamp of the next run cannot look like a step back and raise TimeBase.
  _S.LastStamp = 0;
}

void DSAMPLE_SetRanges(const QAddrRanges& Ranges) {
  _S.Ranges = Ranges;
  // Overlaps must go, as the record size is the plain sum of the sizes: 4 bytes at 0x100 and 4 at
  // 0x102 become 6 at 0x100.
  Util::MergeRanges(_S.Ranges, 0);
  U64 Sum = 0;
  for (const CAddrRange& R : _S.Ranges)
    Sum += R.Size;
  _S.RangeBytes = (U32)Sum;
}

QAddrRanges DSAMPLE_GetRanges() {
  return _S.Ranges;
}

U32 DSAMPLE_GetRangeBytes() {
  return _S.RangeBytes;
}

void DSAMPLE_RebuildRanges() {
  QAddrRanges All;
  for (U32 e = 0; e < _NumExpr(); e++) {
    CExpression& Expr = (*_S.pExpressions)[e];
    // The read ranges come from the latest evaluation, so this has to run before they are
    // collected.
    Expr.Evaluate(CSrcLoc());
    All.append(Expr.GetReadRanges());
  }
  DSAMPLE_SetRanges(All);
  DSAMPLE_ResetBuffer();
}

void DSAMPLE_Clear() {
  _S.Ranges.clear();
  _S.RangeBytes = 0;
  _S.LastStamp = 0;
}

bool DSAMPLE_GetStartPairs(QVector<U64>* pPairs) {
  pPairs->clear();
  if (_S.Ranges.size() > (qsizetype)DSAMPLE_MAX_START_RANGES) return false;
  for (const CAddrRange& R : _S.Ranges) {
    pPairs->append(R.Start);
    pPairs->append(R.End());
  }
  return true;
}

I32 DSAMPLE_GetIntervalUs(U64 RateHz) {
  if (RateHz == 0) return 0;
  // The fraction is cut: 3000 Hz gives 333, and rates above 1 MHz give 0.
  return (I32)((1e12 / (double)RateHz) / 1e6);
}

// The first check that fails picks the message. On success pMessage is not written, and it may be
// null.
bool DSAMPLE_CheckExpression(const QString& Text, QString* pMessage) {
  QString Dummy;
  QString& Message = pMessage ? *pMessage : Dummy;
  if (Text.isEmpty()) {
    Message = _Refuse(MSG_INVALID_PARAM, Text);
    return false;
  }
  CExpression Expr(Text);
  Expr.Evaluate(CSrcLoc());
  CSymbol Sym = Expr.GetResult();
  Sym.Name = Text;
  if (_IsBadShape(Sym)) {
    Message = _Refuse(MSG_GRAPH_NOT_BASE_TYPE, Text);
    return false;
  }
  if (Expr.UsesRegisterLocal()) {
    Message = _Refuse(MSG_GRAPH_REGISTER_VAR, Text);
    return false;
  }
  if (Expr.UsesPcDependentLocation()) {
    Message = _Refuse(MSG_GRAPH_PC_DEPENDENT, Text);
    return false;
  }
  const ELF_SYM_LOC L = Sym.GetDataLocation();
  // The probe reads fixed addresses whatever function is running, so the value needs a location
  // that does not depend on a stack frame.
  if (L.NumPieces > 0 && ELFP_LocIsFrameIndependent(&L)) return true;
  Message = _Refuse(MSG_GRAPH_UNKNOWN_LOCATION, Text);
  return false;
}

void DSAMPLE_SetUniformSpacing(bool On) {
  _S.Uniform = On;
}

bool DSAMPLE_GetUniformSpacing() {
  return _S.Uniform;
}

void DSAMPLE_SetTimeOffset(I64 Picoseconds) {
  // Only the formatted times include this; DSAMPLE_GetSampleTime and DSAMPLE_GetSampleIndex work
  // without it.
  _S.TimeOffset = Picoseconds;
}

I64 DSAMPLE_GetTimeOffset() {
  return _S.TimeOffset;
}

I64 DSAMPLE_GetNominalPeriod() {
  return _S.NominalPeriod;
}

void DSAMPLE_UpdateNominalPeriod() {
  U64 c = DSAMPLE_GetCount();
  if (c == 0) {
    _S.NominalPeriod = DSAMPLE_DEFAULT_PERIOD;
    return;
  }
  U64 First = DSAMPLE_GetTimestamp(0), Last = DSAMPLE_GetTimestamp(c - 1);
  U64 Span = Last >= First ? Last - First : First - Last;
  U64 Avg = Span % c == 0 ? Span / c : (U64)((double)Span / (double)c);
  _S.NominalPeriod = DSAMPLE_GetNearestPeriod(Avg) * 1000000;
}

I64 DSAMPLE_GetNearestPeriod(U64 AverageUs) {
  const QList<I64> Choices = SYSVAR_GetChoiceValues(SYSVAR_GetEntry(VAR_HSS_SPEED));
  const double Avg = (double)AverageUs;
  double Choice = 0;
  for (qsizetype i = 0; i < Choices.size(); i++) {
    // A choice of 0 Hz counts as an infinite period, which loses to a finite one. Choices of 1000
    // and 5000 Hz mean 1000 and 200 µs, so an average of 240 picks 200.
    double p = Choices[i] == 0 ? INFINITY : 1e6 / (double)Choices[i];
    if (i == 0 || std::fabs(Choice - Avg) > std::fabs(p - Avg)) Choice = p;
  }
  return std::isfinite(Choice) ? (I64)Choice : 0;
}

FIFO_BUFFER* DSAMPLE_GetRing() {
  return &_S.Ring;
}

U64 DSAMPLE_GetCount() {
  const FIFO_BUFFER& R = _S.Ring;
  if (R.ItemSize == 0) return 0;
  return std::min<U64>(R.NumItems, R.TotalWritten / R.ItemSize);
}

U64 DSAMPLE_GetCapacity() {
  return _S.Ring.NumItems;
}

U64 DSAMPLE_GetTimestamp(U64 Index) {
  U64 Offset = _SlotOffset(Index);
  if (Offset == ~0ull) return 0;
  U64 Stamp;
  memcpy(&Stamp, _S.Ring.pData + Offset, 8);
  return Stamp;
}

double DSAMPLE_GetValue(I32 Expr, U64 Index) {
  U64 Offset = _SlotOffset(Index);
  // The value must end inside the item: with 24-byte items expression 1 ends at 16 + 8 = 24 and is
  // read, while expression 2 gives 0.
  if (Offset == ~0ull || Expr < 0 || 16 + 8 * (U64)Expr > _S.Ring.ItemSize) return 0;
  double v;
  memcpy(&v, _S.Ring.pData + Offset + 8 + 8 * (U64)Expr, 8);
  return v;
}

I64 DSAMPLE_GetSampleTime(U64 Index) {
  if (_S.Uniform) {
    _RefreshPeriod();
    return (I64)Index * _S.NominalPeriod;
  }
  return (I64)(DSAMPLE_GetTimestamp(Index) - DSAMPLE_GetTimestamp(0)) * 1000000;
}

U64 DSAMPLE_GetSampleIndex(U64 Time) {
  if (_S.Uniform) {
    _RefreshPeriod();
    I64 p = _S.NominalPeriod ? _S.NominalPeriod : 1;
    return (U64)((double)Time / (double)p);
  }
  const U64 Target = DSAMPLE_GetTimestamp(0) + Time / 1000000;
  const U64 N = std::min<U64>(DSAMPLE_GetCount(), 0xFFFFFFFFull);
  if (N == 0) return 0;
  U64 Lo = 0, LoStamp = 0, Hi = N, HiStamp = 0, Step = N, Mid = N / 2;
  // Bisects ascending stamps; once read, LoStamp is below Target and HiStamp at or above it. For
  // stamps 10, 20, 30, 40 and Target 30 the search ends with Lo 1 and Hi 2 and returns the match,
  // Hi. Target 25 ends with the same bounds and returns Lo, the last sample before it.
  while (Step >= 1) {
    if (LoStamp == Target) return Lo;
    U64 Stamp = DSAMPLE_GetTimestamp(Mid);
    if (Stamp >= Target) {
      Hi = Mid;
      HiStamp = Stamp;
    } else {
      Lo = Mid;
      LoStamp = Stamp;
    }
    Step /= 2;
    Mid = (Lo + Hi) / 2;
  }
  if (LoStamp == Target) return Lo;
  return HiStamp == Target ? Hi : Lo;
}

QString DSAMPLE_FormatTime(U64 Index) {
  I64 t = _DisplayTime(Index, true);
  U64 Abs = t < 0 ? (U64)0 - (U64)t : (U64)t;
  QString Sign = t < 0 ? QString(QChar(0x2212)) : QString();
  return Sign + StrConv::TimeToStr(Abs / 1000000, true, false, true);
}

QString DSAMPLE_FormatTimeCsv(U64 Index) {
  // Markers are left out, so exported rows all count from the same origin.
  I64 t = _DisplayTime(Index, false);
  U64 Abs = t < 0 ? (U64)0 - (U64)t : (U64)t;
  return QString(t < 0 ? "-" : "") + QString::number((double)Abs / 1e12, 'f', 6);
}

double DSAMPLE_GetStatistic(I32 Row, I32 Kind) {
  if (Kind < 0 || Kind > (I32)DSAMPLE_LAST_STATISTIC || _pfStatistic == nullptr) return 0;
  return _pfStatistic(Row, Kind);
}

U64 DSAMPLE_ConvertHSSData(const U8* pData, U32 NumBytes) {
  const U32 RawSize = _S.RangeBytes + DSAMPLE_STAMP_SIZE;
  // A partial record at the end is dropped, not kept for the next call: with 6 range bytes a
  // record takes 10, so 25 bytes give 2 records.
  const U32 k = NumBytes / RawSize;
  const U32 n = _NumExpr();
  const U64 ItemSize = _ItemSize();
  if (k == 0 || !pData) return 0;
  const U64 Need = (U64)k * ItemSize;
  if (_S.ConvCapacity < Need) {
    free(_S.pConvBuf);
    _S.pConvBuf = (U8*)calloc(k, ItemSize);
    _S.ConvCapacity = _S.pConvBuf ? Need : 0;
    if (!_S.pConvBuf) return 0;
  }
  memset(_S.pConvBuf, 0, _S.ConvCapacity);
  std::vector<DIRECT_READ> aDirect(n);
  for (U32 j = 0; j < k; j++) {
    const U8* pRaw = pData + (U64)j * RawSize;
    U32 Stamp;
    memcpy(&Stamp, pRaw, 4);
    // A stamp below the previous one is taken as a counter restarted from 0: with TimeBase 0, a 5
    // after 1000 is stored as 1005. Otherwise the stored times would step back and mislead the
    // bisection.
    if (Stamp < _S.LastStamp) _S.TimeBase += _S.LastStamp;
    _S.LastStamp = Stamp;
    U8* pRec = _S.pConvBuf + (U64)j * ItemSize;
    U64 Timestamp = _S.TimeBase + Stamp;
    memcpy(pRec, &Timestamp, 8);
    const U8* pRangeBytes = pRaw + DSAMPLE_STAMP_SIZE;
    for (U32 e = 0; e < n; e++) {
      CExpression& Expr = (*_S.pExpressions)[e];
      double v;
      if (aDirect[e].Ok) {
        v = _DirectValue(&aDirect[e], pRangeBytes);
      } else {
        v = DSAMPLE_EvaluateRecord(Expr, pRangeBytes);
        // Has to follow the full evaluation of the first record, whose result it inspects. aDirect
        // lives for one call, so its offsets cannot outlast a change of expressions or ranges.
        if (j == 0) aDirect[e] = _FindDirectRead(Expr, pRangeBytes);
      }
      memcpy(pRec + 8 + 8 * (U64)e, &v, 8);
    }
  }
  // Items laid out for another number of expressions would mix up the fields, so nothing is
  // written; LastStamp and TimeBase have already advanced.
  if (!_S.Ring.pData || _S.Ring.ItemSize != ItemSize) return 0;
  return FIFO_Write(&_S.Ring, _S.pConvBuf, Need);
}

double DSAMPLE_EvaluateRecord(CExpression& Expr, const U8* pRangeBytes) {
  CExprPart Image;
  Image.Ranges = _S.Ranges;
  Image.MaxRead = _S.RangeBytes;
  Image.pData = (U64)(uintptr_t)pRangeBytes;
  Expr.SetMemoryImage(Image);
  Expr.Evaluate(CSrcLoc());
  const double v = _ValueOf(Expr.GetResult());
  // The image points into the caller's buffer, so it is taken out again before returning; a later
  // evaluation could otherwise read stale bytes.
  Expr.SetMemoryImage(CExprPart());
  return v;
}
