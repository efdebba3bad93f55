// Util: address ranges, memory blocks and small shared algorithms.

#include "core/qutil.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/cursor.h"
#include "core/srcloc.h"
#include "core/util.h"

namespace {

U64 _SaturatingAdd(U64 a, U64 b) {
  return (a + b < a) ? ~0ull : a + b;
}

bool _ByStart(const CAddrRange& a, const CAddrRange& b) {
  return a.Start < b.Start;
}

} // namespace

namespace Util {

// Ranges closer than Gap bytes join; run end + gap saturates at the top of the address space.
void MergeRanges(QAddrRanges& Ranges, U64 Gap) {
  if (Ranges.size() < 2) {
    for (CAddrRange& r : Ranges)
      r.Size = r.End() - r.Start;
    return;
  }
  std::sort(Ranges.begin(), Ranges.end(), _ByStart);
  QAddrRanges Merged;
  U64 RunStart = Ranges[0].Start;
  U64 RunEnd = Ranges[0].End();
  for (qsizetype i = 1; i < Ranges.size(); i++) {
    const CAddrRange& r = Ranges[i];
    if (r.Start <= _SaturatingAdd(RunEnd, Gap)) {
      RunEnd = std::max(RunEnd, r.End());
      continue;
    }
    Merged.append({RunStart, RunEnd > RunStart ? RunEnd - RunStart : 0});
    RunStart = r.Start;
    RunEnd = r.End();
  }
  Merged.append({RunStart, RunEnd > RunStart ? RunEnd - RunStart : 0});
  Ranges = Merged;
}

namespace {

// The boundary kinds of the subtraction sweep, in the order ties are taken.
enum { KEEP_START, KEEP_END, REMOVE_START, REMOVE_END, NUM_BOUNDARY_KINDS };

struct SWEEP {
  std::vector<U64> aList[NUM_BOUNDARY_KINDS]; // sorted boundaries of each kind
  size_t aNext[NUM_BOUNDARY_KINDS] = {};      // next unused entry of each list
};

void _CollectBoundaries(const QAddrRanges& Ranges, std::vector<U64>* pStarts,
                        std::vector<U64>* pEnds) {
  for (const CAddrRange& r : Ranges) {
    pStarts->push_back(r.Start);
    pEnds->push_back(r.End());
  }
  std::sort(pStarts->begin(), pStarts->end());
  std::sort(pEnds->begin(), pEnds->end());
}

// The kind of the smallest next boundary, or -1 when every list is used up. An exhausted list
// is told by its index, not by a sentinel address, so ends at 2^64 - 1 are taken too.
int _NextBoundary(const SWEEP& Sweep) {
  int Best = -1;
  for (int k = 0; k < NUM_BOUNDARY_KINDS; k++) {
    if (Sweep.aNext[k] >= Sweep.aList[k].size()) continue;
    if (Best < 0 || Sweep.aList[k][Sweep.aNext[k]] < Sweep.aList[Best][Sweep.aNext[Best]]) Best = k;
  }
  return Best;
}

} // namespace

QAddrRanges SubtractRanges(const QAddrRanges& Keep, const QAddrRanges& Remove) {
  SWEEP Sweep;
  _CollectBoundaries(Keep, &Sweep.aList[KEEP_START], &Sweep.aList[KEEP_END]);
  _CollectBoundaries(Remove, &Sweep.aList[REMOVE_START], &Sweep.aList[REMOVE_END]);
  const int aDelta[NUM_BOUNDARY_KINDS] = {1, -1, 1, -1};
  int KeepDepth = 0, RemoveDepth = 0;
  bool Inside = false;
  QAddrRanges Result;
  for (int k = _NextBoundary(Sweep); k >= 0; k = _NextBoundary(Sweep)) {
    U64 p = Sweep.aList[k][Sweep.aNext[k]++];
    (k <= KEEP_END ? KeepDepth : RemoveDepth) += aDelta[k];
    bool In = KeepDepth > 0 && RemoveDepth == 0;
    if (In && !Inside) {
      Result.append({p, 0});
      Inside = true;
    } else if (!In && Inside) {
      Result.last().Size = p - Result.last().Start;
      Inside = false;
    }
  }
  Result.removeIf([](const CAddrRange& r) { return r.Size == 0; });
  return Result;
}

void MergeSegments(QMemBlocks& Blocks) {
  if (Blocks.isEmpty()) return;
  std::stable_sort(Blocks.begin(), Blocks.end(),
                   [](const CMemBlock& a, const CMemBlock& b) { return a.LoadAddr < b.LoadAddr; });
  QMemBlocks Merged;
  qsizetype First = 0;
  while (First < Blocks.size()) {
    U64 RunStart = Blocks[First].LoadAddr;
    U64 RunEnd = _SaturatingAdd(RunStart, (U64)Blocks[First].Data.size());
    qsizetype Last = First + 1;
    for (; Last < Blocks.size() && Blocks[Last].LoadAddr <= RunEnd; Last++) {
      RunEnd =
          std::max(RunEnd, _SaturatingAdd(Blocks[Last].LoadAddr, (U64)Blocks[Last].Data.size()));
    }
    CMemBlock Run;
    Run.LoadAddr = RunStart;
    Run.FileSize = RunEnd - RunStart;
    Run.Addr = RunStart - (Blocks[First].LoadAddr - Blocks[First].Addr);
    Run.Data = QByteArray((qsizetype)(RunEnd - RunStart), '\0');
    for (qsizetype i = First; i < Last; i++) {
      memcpy(Run.Data.data() + (Blocks[i].LoadAddr - RunStart), Blocks[i].Data.constData(),
             (size_t)Blocks[i].Data.size());
    }
    Merged.append(Run);
    First = Last;
  }
  Blocks = Merged;
}

I64 TotalSize(const QMemBlocks& Blocks) {
  I64 Total = 0;
  for (const CMemBlock& b : Blocks)
    Total += (I64)b.FileSize;
  return Total;
}

U64 Pow10(int n) {
  U64 v = 1;
  if (n < 1 || n > 19) return 1;
  while (n--)
    v *= 10;
  return v;
}

namespace {

double _RoundFactor(double m, bool Up) {
  if (Up) return (m <= 1) ? 1 : (m <= 2) ? 2 : (m <= 5) ? 5 : 10;
  return (m < 2) ? 1 : (m < 5) ? 2 : (m < 10) ? 5 : 10;
}

} // namespace

double NiceAxisStep(double x, bool RoundUp) {
  if (x == 0) return 0;
  bool Large = x >= 1;
  double b = Large ? x : 1 / x;
  int Digits = 1;
  for (double v = b; v >= 10 && Digits < 20; v /= 10)
    Digits++;
  double e = (double)Pow10(Digits - 1);
  double f = _RoundFactor(b / e, Large == RoundUp);
  return Large ? f * e : 1 / (f * e);
}

// ASCII text hashes its characters as they are, without the UTF-8 copy: the same bytes.
U64 HashStr(const QString& Text) {
  U64 h = 5381;
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    if (u == 0) return h; // the UTF-8 text ends here too
    if (u >= 0x80) return UTIL_HashStr(Text.toUtf8().constData());
    h = h * 33 + (U64)u;
  }
  return h;
}

void IncHashCounters(QHash<U64, U8>& Counters) {
  for (auto It = Counters.begin(); It != Counters.end(); ++It)
    It.value() = (U8)(It.value() + 1);
}

void AddToLEValue(QByteArray& Value, U64 Addend, int Width) {
  if (Width < 1 || Width > 8) {
    Value.clear();
    return;
  }
  const int n = std::min((int)Value.size(), Width);
  U64 v = CURSOR_Load(reinterpret_cast<const U8*>(Value.constData()), (U32)n, false);
  v += Addend;
  Value.resize(Width);
  for (int i = 0; i < Width; i++)
    Value[i] = (char)(v >> (8 * i));
}

QList<U64> VariantsToU64List(const QList<QVariant>& Variants) {
  QList<U64> List;
  for (const QVariant& v : Variants)
    List.append(v.toULongLong());
  return List;
}

// The text between two locations of one file, as the source window has it loaded.
QString GetSourceText(const CSrcLoc& From, const CSrcLoc& To) {
  if (From.FileNo != To.FileNo) return QString();
  I32 Begin = From.GetTextOffset();
  I32 End = To.GetTextOffset();
  if (Begin < 0 || End < Begin) return QString();
  return SRCIF_GetFileText(From.FileNo).mid(Begin, End - Begin);
}

} // namespace Util

void SwapBytes(int Size, void* pDst, const void* pSrc) {
  if (!pDst || !pSrc || (Size != 2 && Size != 4 && Size != 8)) return;
  U8 aTmp[8];
  memcpy(aTmp, pSrc, (size_t)Size);
  for (int i = 0; i < Size; i++)
    ((U8*)pDst)[i] = aTmp[Size - 1 - i];
}
