// HOSTFMT_: the host side of formatted output that a target asks for (SYS_WRITEF). The target
// passes the address of a printf-style format string and of its argument block; the formatter
// fetches the format and every argument from target memory through a read callback, lays the
// arguments out by a table of type sizes and an alignment callback, puts them into host byte
// order through a byte-order callback, and writes into a buffer that a flush callback empties.
// It knows nothing of the device.
//
// Reads stay bounded: the format in 64-byte blocks, strings in blocks of at most 512 bytes and
// at most the maximum string length in all; a failed read of the format ends the call.
#pragma once

#include "core/types.h"

// Type codes of arguments, for the two callbacks.
enum HOSTFMT_TYPE : int {
  HOSTFMT_CHAR = 1,
  HOSTFMT_SHORT = 2,
  HOSTFMT_INT = 3,
  HOSTFMT_LONG = 4,
  HOSTFMT_LONG_LONG = 5,
  HOSTFMT_DOUBLE = 7,
  HOSTFMT_LONG_DOUBLE = 8,
  HOSTFMT_POINTER = 9,
};

// Memory flags.
enum : U32 {
  HOSTFMT_PRINTABLE_ONLY = 0x01, // strings end at the first character outside 0x20..0x7E
  HOSTFMT_BIG_ENDIAN = 0x02,     // the target stores values big-endian
};

struct HOSTFMT_TYPES {
  int (*pfAlign)(U64* pAddr, int Type);   // rounds the argument address up for the type
  void (*pfSwap)(void* pValue, int Type); // puts a fetched value into host order; may be null
  I32 SizeShort;                          // bytes of a short
  I32 SizeInt;                            // of an int
  I32 SizeLong;                           // of a long
  I32 SizeLongLong;                       // of a long long
  I32 SizePointer;                        // of a pointer
  I32 SizeDouble;                         // of a double
  I32 SizeLongDouble;                     // of a long double
};

struct HOSTFMT_MEM {
  I32 (*pfRead)(U64 Addr, U8* pBuf, U32 Count); // bytes delivered, negative on failure
  I32 MaxStrLen;                                // most bytes of one string; 0 no limit
  U32 Flags;                                    // HOSTFMT_PRINTABLE_ONLY, HOSTFMT_BIG_ENDIAN
};

struct HOSTFMT_OUT {
  char* pBuf;                     // the output buffer
  I32 Capacity;                   // its size
  I32 Fill;                       // characters in it
  I32 Total;                      // characters the current call produced
  I32 (*pfFlush)(HOSTFMT_OUT* p); // emits the first Fill characters; may be null
};

// The program-wide description of the target, filled before formatting.
extern HOSTFMT_TYPES HOSTFMT_Types;
extern HOSTFMT_MEM HOSTFMT_Mem;

// Formats; the characters produced (the terminating zero not counted), -1 (no buffer, a
// capacity below 2, a failed read of the format or of a "*" argument), -2 (no alignment
// callback or a size above 8), -3 (no read callback).
I32 HOSTFMT_Format(HOSTFMT_OUT* pOut, U64 FormatAddr, U64 ArgAddr);
// To a multiple of 8 for long long, double and long double, of 4 for every other type.
int HOSTFMT_AlignArg(U64* pAddr, int Type);
// Reverses the value's bytes by its type's size when the target is big-endian.
void HOSTFMT_SwapArg(void* pValue, int Type);
