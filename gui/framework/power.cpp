// POWER_: the power sample store (see power.h).
#include "gui/framework/power.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/sysvar.h"
#include "core/util.h"

namespace {

// Keeps measured samples and their running average in two rings of 64-bit records with a µs stamp
// in the low half; the high half is an integer reading in the raw ring and the bits of a float in
// the other. POWER_PrepareStores sets the layout that reading and writing rely on.
// POWER_AddSamples rebases the stamps and updates first the average, then the raw ring. Time
// queries use either the stamps or a uniform period derived from them.
constexpr I64 PS_PER_US = 1000000;
constexpr I64 PS_PER_S = 1000000000000LL;
constexpr int MICROAMPERE_SCALE = 1000000;

POWER_STORE _Store = {};
POWER_RESET_FUNC* _pfReset = nullptr;
POWER_TIME_SINCE_REF_FUNC* _pfTimeSinceRef = nullptr;

void _PrepareFifo(FIFO_BUFFER* pFifo) {
  pFifo->ItemSize = POWER_ITEM_SIZE;
  pFifo->ValOffset = 0;
  pFifo->ValSize = POWER_KEY_SIZE;
  if (pFifo->Size % POWER_ITEM_SIZE != 0) FIFO_Resize(pFifo, pFifo->Size);
  pFifo->NumItems = pFifo->Size / POWER_ITEM_SIZE;
}

U32 _Stamp(POWER_SAMPLE s) {
  return (U32)s;
}
U32 _High(POWER_SAMPLE s) {
  return (U32)(s >> 32);
}

float _AvgOf(POWER_SAMPLE s) {
  // The high half is a bit pattern, not a number to convert: 0x3F800000 is 1.0.
  const U32 Bits = _High(s);
  float f;
  memcpy(&f, &Bits, sizeof f);
  return f;
}

POWER_SAMPLE _AvgRecord(float Avg, POWER_SAMPLE Of) {
  U32 Bits;
  memcpy(&Bits, &Avg, sizeof Bits);
  return ((U64)Bits << 32) | _Stamp(Of);
}

// Makes the scratch array hold n records; false when it cannot be had.
bool _ReserveScratch(U32 n) {
  const U64 Bytes = (U64)n * sizeof(U64);
  // The array only grows, and growing discards its contents, so nothing in it may be relied on
  // from one batch to the next.
  if (_Store.ScratchBytes >= Bytes) return true;
  free(_Store.pScratch);
  _Store.pScratch = (U64*)calloc(n, sizeof(U64));
  _Store.ScratchBytes = _Store.pScratch != nullptr ? Bytes : 0;
  return _Store.pScratch != nullptr;
}

// Re-derives the uniform period when samples arrived since it was last derived.
void _RefreshPeriod() {
  if (_Store.RawSamples.TotalWritten == _Store.PeriodStamp) return;
  POWER_UpdateSamplePeriod();
  _Store.PeriodStamp = _Store.RawSamples.TotalWritten;
}

// Resizes into a new ring so that a failure keeps the old one.
bool _ResizeKeeping(FIFO_BUFFER* pFifo, U64 Bytes) {
  // An unchanged size keeps the samples; a different one starts an empty ring.
  if (Bytes == pFifo->Size) return true;
  FIFO_BUFFER New = {};
  New.Clears = pFifo->Clears; // the resize counts as one more clear of the same ring
  New.ItemSize = POWER_ITEM_SIZE;
  New.ValSize = POWER_KEY_SIZE;
  if (FIFO_Resize(&New, Bytes) < 0) return false;
  free(pFifo->pData);
  *pFifo = New;
  return true;
}

} // namespace

POWER_STORE* POWER_GetStore() {
  return &_Store;
}

void POWER_SetResetFunc(POWER_RESET_FUNC* pfReset) {
  _pfReset = pfReset;
}

void POWER_SetTimeSinceRefFunc(POWER_TIME_SINCE_REF_FUNC* pfTimeSinceRef) {
  _pfTimeSinceRef = pfTimeSinceRef;
}

U64 POWER_NumStored(const FIFO_BUFFER* pFifo) {
  if (pFifo->ItemSize == 0) return 0;
  const U64 n = pFifo->TotalWritten / pFifo->ItemSize;
  return n < pFifo->NumItems ? n : pFifo->NumItems;
}

POWER_SAMPLE POWER_ReadRecord(const FIFO_BUFFER* pFifo, U64 Idx) {
  const U64 n = POWER_NumStored(pFifo);
  if (n == 0 || Idx >= n || pFifo->pData == nullptr) return 0;
  // In a full ring the next slot to be overwritten is the oldest: with 8 items and WritePos at
  // item 3, Idx 0 reads item 3 and Idx 6 reads item 1.
  const U64 Oldest = pFifo->TotalWritten < pFifo->Size ? 0 : pFifo->WritePos / pFifo->ItemSize;
  const U64 Byte = ((Oldest + Idx) % pFifo->NumItems) * pFifo->ItemSize;
  if (Byte + sizeof(POWER_SAMPLE) > pFifo->Size) return 0;
  POWER_SAMPLE s;
  memcpy(&s, pFifo->pData + Byte, sizeof s);
  return s;
}

void POWER_PrepareStores() {
  _PrepareFifo(&_Store.RawSamples);
  _PrepareFifo(&_Store.AvgSamples);
  POWER_ClearStore();
}

bool POWER_SetMaxSamples(U64 NumSamples) {
  // Beyond PTRDIFF_MAX no allocation can succeed; the check also keeps the size from wrapping.
  if (NumSamples > (U64)PTRDIFF_MAX / POWER_ITEM_SIZE) {
    LOG_Warning(QStringLiteral("Power sampling: %1 samples do not fit into memory")
                    .arg((qulonglong)NumSamples));
    return false;
  }
  const U64 Bytes = NumSamples * POWER_ITEM_SIZE;
  const bool WithAvg = _Store.AvgFilterLen > 0;
  const U64 OldRaw = _Store.RawSamples.Size;
  bool Ok = _ResizeKeeping(&_Store.RawSamples, Bytes);
  // Both rings need the same capacity, or one index would name different samples once the smaller
  // ring wraps.
  if (Ok && WithAvg && !_ResizeKeeping(&_Store.AvgSamples, Bytes)) {
    _ResizeKeeping(&_Store.RawSamples, OldRaw); // back to the old size (the data is gone)
    Ok = false;
  }
  if (!Ok) {
    LOG_Warning(
        QStringLiteral("Power sampling: no memory for %1 samples").arg((qulonglong)NumSamples));
  }
  return Ok;
}

U64 POWER_AddSamples(const U64* pSamples, U32 NumSamples) {
  if (NumSamples == 0 || pSamples == nullptr) return 0;
  if (!_ReserveScratch(NumSamples)) return 0;
  const U64 Stored = POWER_NumStored(&_Store.RawSamples);
  U64 Kept = 0;
  for (U32 j = 0; j < NumSamples; j++) {
    const U64 s = pSamples[j];
    const U32 ts = _Stamp(s);
    const bool First = _Store.RestartPending && j == 0;
    if (First) {
      // Places the first sample on the newest stored stamp: with 500 stored and ts 10000 the
      // offset is 9500, so a following 10100 is stored as 600. In an empty store the first sample
      // gets stamp 0 and is kept.
      _Store.TimeStampOffset =
          Stored == 0 ? ts : ts - _Stamp(POWER_ReadRecord(&_Store.RawSamples, Stored - 1));
    }
    if (First && Stored > 0) continue; // it repeats the newest stored time stamp
    // The U32 difference survives a wrap of the counter: ts 5 with offset 4294967290 gives 11.
    _Store.pScratch[Kept++] = (s & 0xFFFFFFFF00000000ull) | (U32)(ts - _Store.TimeStampOffset);
  }
  // Must precede the raw write, because POWER_UpdateAverage finds samples leaving the window by
  // their position in the raw ring before this batch.
  if (_Store.AvgFilterLen > 0) POWER_UpdateAverage((int)Kept, _Store.pScratch, true);
  if (_Store.RawSamples.pData != nullptr) {
    FIFO_Write(&_Store.RawSamples, _Store.pScratch, Kept * sizeof(U64));
  }
  return Kept * sizeof(U64);
}

void POWER_UpdateAverage(int NumSamples, const U64* pSamples, bool UseStoredForLeaving) {
  FIFO_BUFFER* pAvg = &_Store.AvgSamples;
  const I64 N = _Store.AvgFilterLen;
  // Removing the leaving sample divides by N - 1, so lengths below 2 write no averages.
  if (N <= 1 || pAvg->pData == nullptr) return;
  const I64 R = (I64)POWER_NumStored(&_Store.RawSamples);
  for (I64 i = 0; i < NumSamples; i++) {
    const U64 A = POWER_NumStored(pAvg);
    float m = A > 0 ? _AvgOf(POWER_ReadRecord(pAvg, A - 1)) : 0.0f;
    bool HasLeaving = false;
    float l = 0.0f;
    // Sample i pushes out the one N places earlier, which for i below N can only be in the raw
    // ring: with R = 10, N = 4 and i = 0 it is index 6.
    if (i >= N) {
      HasLeaving = true;
      l = (float)_High(pSamples[i - N]);
    } else if (UseStoredForLeaving && R - N + i >= 0) {
      HasLeaving = true;
      l = (float)_High(POWER_ReadRecord(&_Store.RawSamples, (U64)(R - N + i)));
    }
    // N times m is the sum of the window, so this is the mean of what stays. For 2, 4, 6, 8 (mean
    // 5) and x = 10, m becomes (20 - 2) / 3 = 6 and Avg 6 + 4 / 4 = 7, the mean of 4, 6, 8, 10.
    if (HasLeaving) m = ((float)N * m - l) / (float)(N - 1);
    const float x = (float)_High(pSamples[i]);
    // While the window fills, k is the number of averages so far; the first sample has k = 0 and
    // is its own average.
    const U64 k = A < (U64)(N - 1) ? A : (U64)(N - 1);
    const float Avg = m + (x - m) / (float)(k + 1);
    const POWER_SAMPLE Rec = _AvgRecord(Avg, pSamples[i]);
    FIFO_Write(pAvg, &Rec, sizeof Rec);
  }
}

void POWER_SetAvgFilterLen(int Len) {
  // The hook brackets the change: true before the average ring is touched, false at the end, also
  // when memory ran out.
  if (_pfReset) _pfReset(true);
  _Store.AvgFilterLen = Len;
  FIFO_BUFFER* pAvg = &_Store.AvgSamples;
  if (Len <= 0) {
    FIFO_Resize(pAvg, 0);
    FIFO_Clear(pAvg);
  } else if (FIFO_Resize(pAvg, _Store.RawSamples.Size) < 0) {
    LOG_Warning(QStringLiteral("Power sampling: no memory for the running average"));
  } else {
    FIFO_Clear(pAvg);
    const U64 n = POWER_NumStored(&_Store.RawSamples);
    U64* pCopy = n > 0 ? (U64*)malloc((size_t)n * sizeof(U64)) : nullptr;
    if (n > 0 && pCopy == nullptr) {
      LOG_Warning(QStringLiteral("Power sampling: no memory to recompute the running average"));
    } else {
      for (U64 i = 0; i < n; i++)
        pCopy[i] = POWER_ReadRecord(&_Store.RawSamples, i);
      // The flag is false because the copy is the stored data itself; a lookup in the raw ring
      // would remove samples that never entered the average.
      POWER_UpdateAverage((int)n, pCopy, false);
    }
    free(pCopy);
  }
  if (_pfReset) _pfReset(false);
}

void POWER_UpdateSamplePeriod() {
  const U64 n = POWER_NumStored(&_Store.RawSamples);
  if (n == 0) {
    _Store.SamplePeriod = PS_PER_S;
    return;
  }
  const I64 Newest = _Stamp(POWER_ReadRecord(&_Store.RawSamples, n - 1));
  const I64 Oldest = _Stamp(POWER_ReadRecord(&_Store.RawSamples, 0));
  const U64 Span = (U64)std::llabs(Newest - Oldest);
  _Store.SamplePeriod = POWER_GetNearestPeriod((I64)(Span / n)) * PS_PER_US;
}

I64 POWER_GetNearestPeriod(I64 StepUs) {
  const QList<I64> Values = SYSVAR_GetChoiceValues(SYSVAR_GetEntry(VAR_POWER_SAMPLING_SPEED));
  double Best = 0.0;
  for (int i = 0; i < Values.size(); i++) {
    const double p = 1000000.0 / (double)Values[i]; // "Off" gives an infinite period
    // An infinite period loses to a finite one, so the result is 0 only if no finite period of at
    // least 1 µs is chosen.
    if (i == 0 || std::fabs(Best - (double)StepUs) > std::fabs(p - (double)StepUs)) Best = p;
  }
  return std::isfinite(Best) ? (I64)Best : 0;
}

double POWER_GetSampleValue(int Channel, U64 Idx) {
  double v;
  if (Channel == 0) {
    v = (double)_High(POWER_ReadRecord(&_Store.RawSamples, Idx));
  } else {
    v = (double)_AvgOf(POWER_ReadRecord(&_Store.AvgSamples, Idx));
  }
  // Readings in µA become mA, so 12345 gives 12.345; with another scale the value passes
  // unchanged.
  return _Store.ValueScale == MICROAMPERE_SCALE ? v / 1000.0 : v;
}

I64 POWER_GetSampleTime(U64 Idx) {
  if (_Store.UniformSpacing) {
    _RefreshPeriod();
    return (I64)Idx * _Store.SamplePeriod;
  }
  const U32 t = _Stamp(POWER_ReadRecord(&_Store.RawSamples, Idx));
  const U32 t0 = _Stamp(POWER_ReadRecord(&_Store.RawSamples, 0));
  // In U32 the difference holds across a wrap: from 4294967290 to 4 is 10 µs.
  return (I64)(U32)(t - t0) * PS_PER_US;
}

U64 POWER_TimeToSampleIdx(U64 TimePs) {
  if (_Store.UniformSpacing) {
    _RefreshPeriod();
    const double p = _Store.SamplePeriod != 0 ? (double)_Store.SamplePeriod : 1.0;
    return (U64)((double)TimePs / p);
  }
  const U64 Target = TimePs / PS_PER_US + _Stamp(POWER_ReadRecord(&_Store.RawSamples, 0));
  U64 n = POWER_NumStored(&_Store.RawSamples);
  if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
  if (n == 0) return 0;
  const POWER_BISECT r = POWER_BisectStamps(Target, n, false);
  if (r.KeyLo == Target) return r.Lo;
  return r.KeyHi == Target ? r.Hi : r.Lo;
}

// Needs ascending stamps. Once read, KeyLo is below Target and KeyHi at or above it; both start at
// 0, so Target 0 ends at once with Lo 0. For stamps 0, 100, 200, 300 and Target 200 the search
// ends with Lo 1 and Hi 2. StopAtHi accepts the first exact hit; without it Hi moves on to the
// first of equal stamps.
POWER_BISECT POWER_BisectStamps(U64 Target, U64 n, bool StopAtHi) {
  POWER_BISECT r = {0, n, 0, 0};
  U64 Mid = n / 2;
  for (U64 Step = n; Step >= 1; Step /= 2) {
    const U64 Key = _Stamp(POWER_ReadRecord(&_Store.RawSamples, Mid));
    if (r.KeyLo == Target || (StopAtHi && r.KeyHi == Target)) break;
    if (Key >= Target) {
      r.Hi = Mid;
      r.KeyHi = Key;
    } else {
      r.Lo = Mid;
      r.KeyLo = Key;
    }
    Mid = (r.Lo + r.Hi) / 2;
  }
  return r;
}

QString POWER_ValueToStr(int Channel, U64 Idx, bool WithUnit) {
  QString Text = QString::number(POWER_GetSampleValue(Channel, Idx), 'f', 3);
  if (WithUnit && !Text.isEmpty()) Text += QStringLiteral(" mA ");
  return Text;
}

QString POWER_AvgValueToStr(U64 Idx) {
  return POWER_ValueToStr(1, Idx, false);
}

QString POWER_TimeToStr(U64 Idx) {
  const U64 Us = (U64)(POWER_GetSampleTime(Idx) + _Store.PaneTimeOffset) / (U64)PS_PER_US;
  return QString::number((double)Us / 1000000.0, 'f', 6);
}

QString POWER_RelTimeToStr(U64 Idx) {
  const I64 Time = POWER_GetSampleTime(Idx) + _Store.PaneTimeOffset;
  const I64 t = _pfTimeSinceRef ? _pfTimeSinceRef(Time) : Time;
  // Subtracting in U64 gives the magnitude even of the smallest I64, where -t would overflow.
  const U64 Us = (t < 0 ? (U64)0 - (U64)t : (U64)t) / (U64)PS_PER_US;
  QString Text = t < 0 ? QString(QChar(0x2212)) : QString();
  return Text + QString::fromUtf8(UTIL_TimeToStr(Us, true, false, true));
}

// Both rings are emptied together, since averages without their raw samples would no longer match
// by index.
void POWER_ClearStore() {
  FIFO_Clear(&_Store.RawSamples);
  FIFO_Clear(&_Store.AvgSamples);
}
