// Util: shared algorithms over Qt types: address ranges, memory blocks, axis steps, the
// string hash, counters and little-endian values; and SwapBytes.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "core/types.h"

class CSrcLoc;

// An address range; its end saturates at 2^64 - 1.
struct CAddrRange {
  U64 Start = 0; // first address
  U64 Size = 0;  // size in bytes
  U64 End() const { return (Start + Size < Start) ? ~0ull : Start + Size; }
  bool operator==(const CAddrRange& o) const { return Start == o.Start && Size == o.Size; }
};
typedef QList<CAddrRange> QAddrRanges;

// A block of target memory as a loader made it.
struct CMemBlock {
  U64 LoadAddr = 0;     // load (physical) address
  U64 FileSize = 0;     // bytes that come from the file
  U64 Addr = 0;         // run (virtual) address
  U64 Size = 0;         // size in memory; may exceed FileSize
  QByteArray Data;      // the bytes from the file
  QByteArray ExtraData; // loader-specific extra bytes
};
typedef QList<CMemBlock> QMemBlocks;

namespace Util {

void MergeRanges(QAddrRanges& Ranges, U64 Gap);
QAddrRanges SubtractRanges(const QAddrRanges& Keep, const QAddrRanges& Remove);
void MergeSegments(QMemBlocks& Blocks);
I64 TotalSize(const QMemBlocks& Blocks);
double NiceAxisStep(double x, bool RoundUp);
U64 Pow10(int n);
U64 HashStr(const QString& Text);
void IncHashCounters(QHash<U64, U8>& Counters);
void AddToLEValue(QByteArray& Value, U64 Addend, int Width);
QList<U64> VariantsToU64List(const QList<QVariant>& Variants);
QString GetSourceText(const CSrcLoc& From, const CSrcLoc& To);

} // namespace Util

void SwapBytes(int Size, void* pDst, const void* pSrc);
