// Function code analysis internals for white-box tests.
#pragma once

#include <QString>

#include "core/types.h"
#include "symbols/code.h"

// The plug-in's "mnemonic\toperands[\tmore]" as shown: the first tab becomes spaces up to
// column MaxMnemonicLen + 1 (at least one), the next tab one space; a text without a tab
// stays as it is.
QString _CODE_FormatInstText(const char* sText, U32 MaxMnemonicLen);

// The core's instruction alignment, at least 1.
U64 _CODE_Align();
// The address rounded down to the alignment; all ones stays all ones.
U64 _CODE_AlignDown(U64 Addr);

// Calls f(a) for the aligned addresses of [Start, End), from Start rounded down to the
// alignment; the walk ends before it would pass the top of the address space.
template <typename F> void _CODE_ForEachAlignedAddr(U64 Start, U64 End, F f) {
  const U64 Step = _CODE_Align();
  for (U64 a = _CODE_AlignDown(Start); a < End; a += Step) {
    f(a);
    if (a + Step < a) break;
  }
}

// Hash values of the count cache's keys, and of the profile's range keys (32-bit; equal keys
// are told apart by their ranges).
U32 _CODE_RangeHash(U64 Start, U64 End);
U32 _CODE_RangesHash(const QAddrRanges& Ranges);

// Entries of the two caches.
U32 _CODE_NumCachedTexts();
U32 _CODE_NumCachedCounts();
