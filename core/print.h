// PRINT_: the printf-style print engine of the core.
//
// Formats into a bounded target, never past its end, and counts every character it would
// have written. Floating values are printed with the engine's own decimal algorithm, so a
// value gives the same text everywhere. Beyond C it knows the "'" (digit grouping) and "^"
// (engineering notation) flags. Format strings must be constants: "%n" writes through an
// argument.
#pragma once

#include <cstdarg>

#include "core/types.h"

struct PRINT_SINK;
typedef void PRINT_PUTCHAR_FUNC(char c, PRINT_SINK* pSink);

// Output target of one formatting run; exactly one of the three targets is used, in the
// order pBuf, pWideBuf, pfPutChar.
struct PRINT_SINK {
  I32 NumChars;                  // characters produced so far, including those that did not fit
  I32 BufSize;                   // capacity of the target, terminating zero included
  char* pBuf;                    // byte buffer target, or null
  U16* pWideBuf;                 // 16-bit buffer target, or null
  PRINT_PUTCHAR_FUNC* pfPutChar; // callback target, or null
};

// Bounded text of the bit-layout printers.
struct PRINT_TEXT {
  char* pBuf;   // target buffer
  I32 BufSize;  // capacity
  I32 NumChars; // characters written
  I32 MaxChars; // second limit on the characters written
};

// Formats into the target; returns the length of the complete output (also when it was
// cut), or -1 when the format ends inside a conversion (after a "%").
I32 PRINT_FormatV(PRINT_SINK* pSink, const char* sFormat, va_list Args);

// Formats into a byte buffer of BufSize characters (terminating zero included); returns pBuf.
char* PRINT_Format(char* pBuf, I32 BufSize, const char* sFormat, ...)
    __attribute__((format(printf, 3, 4)));

// Append the bit layout of a double or single value, given as its three fields; return the
// number of characters appended (the terminating zero included).
I32 PRINT_DoubleBits(PRINT_TEXT* pText, I32 Sign, U64 Exponent, U64 Mantissa);
I32 PRINT_FloatBits(PRINT_TEXT* pText, I32 Sign, I32 Exponent, I32 Mantissa);
