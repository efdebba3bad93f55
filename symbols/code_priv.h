// Function code analysis internals for white-box tests.
#pragma once

#include <QString>

#include "core/types.h"
#include "symbols/code.h"

// The plug-in's "mnemonic\toperands[\tmore]" as shown: the first tab becomes spaces up to
// column MaxMnemonicLen + 1 (at least one), the next tab one space; a text without a tab
// stays as it is.
QString _CODE_FormatInstText(const char* sText, U32 MaxMnemonicLen);

// Hash values of the count cache's keys (32-bit; equal keys are told apart by their ranges).
U32 _CODE_RangeHash(U64 Start, U64 End);
U32 _CODE_RangesHash(const QAddrRanges& Ranges);

// Entries of the two caches.
U32 _CODE_NumCachedTexts();
U32 _CODE_NumCachedCounts();
