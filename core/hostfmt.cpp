// The SYS_WRITEF formatter: the format read in blocks, the "%" directives, argument
// fetches, numbers, strings and floating values.
#include "core/hostfmt.h"

#include <cstring>

#include "core/print.h"
#include "core/qutil.h"

HOSTFMT_TYPES HOSTFMT_Types = {};
HOSTFMT_MEM HOSTFMT_Mem = {};

namespace {

// Flags of a "%" directive.
constexpr U32 F_LEFT = 0x01;     // "-"
constexpr U32 F_SIGN = 0x02;     // "+"
constexpr U32 F_SPACE = 0x04;    // " "
constexpr U32 F_ALT = 0x08;      // "#"
constexpr U32 F_ZERO = 0x10;     // "0"
constexpr U32 F_NEGATIVE = 0x20; // the value was negated
constexpr U32 F_UPPER = 0x40;    // upper-case digits and prefix

enum : I32 {
  FORMAT_BLOCK = 64,  // bytes of the format read at a time
  STRING_BLOCK = 512, // bytes of a string read at a time
  MAX_FIELD = 100000, // widths and precisions beyond are taken as this
  FLOAT_TEXT = 64,    // bytes of a formatted floating value
};

bool _BigEndian = false; // taken from HOSTFMT_Mem at the start of each call

// A parsed "%" directive: flags, width, precision, length and conversion.
struct DIRECTIVE {
  U32 Flags;     // F_*
  I32 Width;     // -1 none
  I32 Precision; // -1 none
  int Length;    // 0 none, 1 "l", 2 "ll"
  bool Short;    // "h" or "hh"
};

// The sizes of one call, checked and defaulted.
struct SIZES {
  I32 aSize[10]; // by type code
};

// One call's state.
struct RUN {
  HOSTFMT_OUT* pOut;
  SIZES Sizes;
  U64 FmtAddr;              // address of the next format block
  U8 acBlock[FORMAT_BLOCK]; // the current block
  I32 BlockLen;             // bytes in it
  I32 BlockPos;             // next byte
  U64 ArgAddr;              // next argument
};

// Without a callback the buffer keeps what it holds.
void _Flush(HOSTFMT_OUT* pOut) {
  if (pOut->pfFlush == nullptr) return;
  pOut->pfFlush(pOut);
  pOut->Fill = 0;
}

// Stored while there is room for it and the zero; a full buffer is flushed; counted always.
void _Put(HOSTFMT_OUT* pOut, char c) {
  if (pOut->Fill >= 0 && pOut->Fill + 1 < pOut->Capacity) pOut->pBuf[pOut->Fill++] = c;
  if (pOut->Fill + 1 >= pOut->Capacity && pOut->pfFlush != nullptr) _Flush(pOut);
  pOut->Total++;
}

void _PutRepeat(HOSTFMT_OUT* pOut, char c, I32 Count) {
  for (I32 i = 0; i < Count; i++)
    _Put(pOut, c);
}

// The next format character; false when the read failed.
bool _NextChar(RUN* p, char* pc) {
  if (p->BlockPos >= p->BlockLen) {
    const I32 r = HOSTFMT_Mem.pfRead(p->FmtAddr, p->acBlock, FORMAT_BLOCK);
    if (r <= 0) return false; // nothing delivered would never end
    p->FmtAddr += FORMAT_BLOCK;
    p->BlockLen = r < FORMAT_BLOCK ? r : FORMAT_BLOCK;
    p->BlockPos = 0;
  }
  *pc = (char)p->acBlock[p->BlockPos++];
  return true;
}

// An argument of the type: aligned, read into a zeroed value, advanced past, put into host
// order. False (address unchanged) when the read failed.
bool _ReadArg(RUN* p, int Type, U64* pValue) {
  const I32 Size = p->Sizes.aSize[Type];
  U64 Addr = p->ArgAddr;
  HOSTFMT_Types.pfAlign(&Addr, Type);
  U8 acValue[8] = {};
  if (Size > 0 && HOSTFMT_Mem.pfRead(Addr, acValue, (U32)Size) < Size) return false;
  p->ArgAddr = Addr + (U64)Size;
  if (HOSTFMT_Types.pfSwap != nullptr) HOSTFMT_Types.pfSwap(acValue, Type);
  memcpy(pValue, acValue, sizeof(*pValue));
  return true;
}

I32 _Bounded(I64 v) {
  return v > MAX_FIELD ? MAX_FIELD : (I32)v;
}

// A "*" width or precision as the target passed it: a negative one is none (-1), so the
// counting-down of the printers can never overflow; a large one is bounded.
I32 _FieldArg(U64 v) {
  const I32 Value = (I32)(U32)v;
  return Value < 0 ? -1 : _Bounded(Value);
}

// digits: [0-9]*, the first one already read into *pc; *pc ends as the next character.
bool _ReadNumber(RUN* p, char* pc, I32* pValue) {
  I64 v = 0;
  while (*pc >= '0' && *pc <= '9') {
    v = v * 10 + (*pc - '0');
    if (v > MAX_FIELD) v = MAX_FIELD;
    if (!_NextChar(p, pc)) return false;
  }
  *pValue = (I32)v;
  return true;
}

// directive: flags [width] ["." precision] [length]; *pc ends as the conversion letter. False when
// the format or a "*" argument could not be read.
bool _ParseDirective(RUN* p, DIRECTIVE* pDir, char* pc) {
  *pDir = {0, -1, -1, 0, false};
  if (!_NextChar(p, pc)) return false;
  for (;;) {
    const U32 Flag = *pc == '-'   ? F_LEFT
                     : *pc == '+' ? F_SIGN
                     : *pc == ' ' ? F_SPACE
                     : *pc == '#' ? F_ALT
                     : *pc == '0' ? F_ZERO
                                  : 0;
    if (Flag == 0) break;
    pDir->Flags |= Flag;
    if (!_NextChar(p, pc)) return false;
  }
  U64 v = 0;
  if (*pc == '*') {
    if (!_ReadArg(p, HOSTFMT_INT, &v) || !_NextChar(p, pc)) return false;
    pDir->Width = _FieldArg(v);
  } else if (*pc >= '0' && *pc <= '9') {
    if (!_ReadNumber(p, pc, &pDir->Width)) return false;
  }
  if (*pc == '.') {
    if (!_NextChar(p, pc)) return false;
    pDir->Precision = 0;
    if (*pc == '*') {
      if (!_ReadArg(p, HOSTFMT_INT, &v) || !_NextChar(p, pc)) return false;
      pDir->Precision = _FieldArg(v);
    } else if (*pc >= '0' && *pc <= '9') {
      if (!_ReadNumber(p, pc, &pDir->Precision)) return false;
    }
  }
  if (*pc == 'l') {
    pDir->Length = 1;
    if (!_NextChar(p, pc)) return false;
    if (*pc == 'l') {
      pDir->Length = 2;
      if (!_NextChar(p, pc)) return false;
    }
  } else if (*pc == 'h') {
    pDir->Short = true;
    if (!_NextChar(p, pc)) return false;
    if (*pc == 'h' && !_NextChar(p, pc)) return false;
  }
  return true;
}

} // namespace

// Steps 1 to 11 of a number: sign, prefix, padding with spaces or zeros, digits.
void _HostFmtPrintNumber(HOSTFMT_OUT* pOut, DIRECTIVE Dir, int Base, U64 Value) {
  if (Base != 10) Dir.Flags &= ~(U32)(F_SIGN | F_SPACE);
  U64 Div = 1;
  while (Div * Base <= Value && Div < ~(U64)0 / Base) {
    Div *= Base;
    Dir.Width--;
    Dir.Precision--;
  }
  char Sign = 0;
  if (Dir.Flags & F_NEGATIVE) {
    Sign = '-';
  } else if (Dir.Flags & F_SIGN) {
    Sign = '+';
  } else if (Dir.Flags & F_SPACE) {
    Sign = ' ';
  }
  if (Sign != 0) Dir.Width--;
  if (Dir.Flags & F_ALT) Dir.Width -= Base == 8 ? 1 : (Base == 16 || Base == 2) ? 2 : 0;
  if ((Dir.Flags & F_ZERO) && Dir.Precision < 0) {
    Dir.Precision = Dir.Width;
    Dir.Width = -1;
  }
  if (!(Dir.Flags & F_LEFT)) {
    for (; Dir.Width > 1 && Dir.Width > Dir.Precision; Dir.Width--)
      _Put(pOut, ' ');
  }
  if (Sign != 0) _Put(pOut, Sign);
  const bool Upper = (Dir.Flags & F_UPPER) != 0;
  if (Dir.Flags & F_ALT) {
    if (Base == 16 || Base == 8 || Base == 2) _Put(pOut, '0');
    if (Base == 16) _Put(pOut, Upper ? 'X' : 'x');
    if (Base == 2) _Put(pOut, Upper ? 'B' : 'b');
  }
  for (; Dir.Precision > 1; Dir.Precision--, Dir.Width--)
    _Put(pOut, '0');
  const char* sDigits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (; Div > 0; Div /= Base)
    _Put(pOut, sDigits[(Value / Div) % Base]);
  if (Dir.Flags & F_LEFT) {
    for (; Dir.Width > 1; Dir.Width--)
      _Put(pOut, ' ');
  }
}

namespace {

bool _IsEnd(U8 c) {
  return c == 0 || ((HOSTFMT_Mem.Flags & HOSTFMT_PRINTABLE_ONLY) && (c < 0x20 || c > 0x7E));
}

// The string's length, measured only as far as the width needs; -1 when a read failed.
I64 _MeasureString(U64 Addr, I32 Width) {
  const I32 Block = Width < STRING_BLOCK ? Width : STRING_BLOCK;
  U8 acBuf[STRING_BLOCK];
  I64 Len = 0;
  while (Len < Width) {
    const I32 r = HOSTFMT_Mem.pfRead(Addr, acBuf, (U32)Block);
    if (r < 0) return -1;
    for (I32 i = 0; i < r && i < Block; i++, Len++) {
      if (_IsEnd(acBuf[i])) return Len;
    }
    if (r < Block) return Len; // nothing further can be read
    Addr += (U64)Block;
  }
  return Len;
}

} // namespace

// Steps 1 to 5 of a string: "(NULL)", measured padding, the copy in blocks.
void _HostFmtFormatString(HOSTFMT_OUT* pOut, const DIRECTIVE& Dir, U64 Addr) {
  if (Addr == 0) {
    for (const char* s = "(NULL)"; *s != 0; s++)
      _Put(pOut, *s);
    return;
  }
  I64 Len = 0;
  if (Dir.Width > 0) {
    Len = _MeasureString(Addr, Dir.Width);
    if (Len < 0) return;
  }
  if (!(Dir.Flags & F_LEFT)) _PutRepeat(pOut, ' ', (I32)(Dir.Width - Len));
  const I64 Max = HOSTFMT_Mem.MaxStrLen > 0 ? HOSTFMT_Mem.MaxStrLen : -1;
  I64 Read = 0, Copied = 0;
  U8 acBuf[STRING_BLOCK];
  for (bool End = false; !End;) {
    I32 Block = STRING_BLOCK;
    if (Max >= 0 && Max - Read < Block) Block = (I32)(Max - Read);
    if (Block <= 0) break;
    const I32 r = HOSTFMT_Mem.pfRead(Addr + (U64)Read, acBuf, (U32)Block);
    if (r < 0) return;
    const I32 n = r < Block ? r : Block;
    for (I32 i = 0; i < n; i++) {
      if (_IsEnd(acBuf[i])) {
        End = true;
        break;
      }
      _Put(pOut, (char)acBuf[i]);
      if (Dir.Precision >= 1 && ++Copied >= Dir.Precision) {
        End = true;
        break;
      }
    }
    Read += n;
    if (n < Block) break;
  }
  if (Dir.Flags & F_LEFT) _PutRepeat(pOut, ' ', (I32)(Dir.Width - Len));
}

namespace {

void _FormatFloat(RUN* p, const DIRECTIVE& Dir, char Letter) {
  const int Type = Dir.Length == 2 ? HOSTFMT_LONG_DOUBLE : HOSTFMT_DOUBLE;
  U64 Bits = 0;
  if (!_ReadArg(p, Type, &Bits) || p->Sizes.aSize[HOSTFMT_DOUBLE] <= 4) return;
  double Value = 0;
  memcpy(&Value, &Bits, sizeof(Value));
  char acFmt[48];
  int n = 0;
  acFmt[n++] = '%';
  if (Dir.Flags & F_LEFT) acFmt[n++] = '-';
  if (Dir.Flags & F_SIGN) acFmt[n++] = '+';
  if (Dir.Flags & F_SPACE) acFmt[n++] = ' ';
  if (Dir.Flags & F_ZERO) acFmt[n++] = '0';
  acFmt[n] = 0;
  char acNum[24];
  if (Dir.Width >= 0) strcat(acFmt, PRINT_Format(acNum, sizeof(acNum), "%d", Dir.Width));
  if (Dir.Precision >= 0) {
    strcat(acFmt, ".");
    strcat(acFmt, PRINT_Format(acNum, sizeof(acNum), "%d", Dir.Precision));
  }
  const bool Lower = Letter >= 'a';
  if (Type == HOSTFMT_LONG_DOUBLE && Lower) strcat(acFmt, "ll");
  const char acLetter[2] = {Letter, 0};
  strcat(acFmt, acLetter);
  char acText[FLOAT_TEXT];
  PRINT_Format(acText, sizeof(acText), acFmt, Value);
  for (const char* s = acText; *s != 0; s++)
    _Put(p->pOut, *s);
}

void _FormatInteger(RUN* p, DIRECTIVE Dir, char Letter) {
  const int Type = Dir.Short         ? HOSTFMT_SHORT
                   : Dir.Length == 1 ? HOSTFMT_LONG
                   : Dir.Length == 2 ? HOSTFMT_LONG_LONG
                                     : HOSTFMT_INT;
  U64 Value = 0;
  if (!_ReadArg(p, Type, &Value)) return;
  const I32 Size = p->Sizes.aSize[Type];
  if (Size > 0 && Size < 8) Value &= (~(U64)0) >> (64 - 8 * Size);
  int Base = 10;
  if (Letter == 'd') {
    if (Size > 0 && (Value >> (8 * Size - 1)) & 1) {
      if (Size < 8) Value |= ~(U64)0 << (8 * Size); // sign-extended
      Value = (U64)0 - Value;
      Dir.Flags |= F_NEGATIVE;
    }
  } else if (Letter == 'x' || Letter == 'X') {
    Base = 16;
    if (Letter == 'X') Dir.Flags |= F_UPPER;
  }
  _HostFmtPrintNumber(p->pOut, Dir, Base, Value);
}

// A conversion after its directive's flags, width and length; false when the call must end.
void _Convert(RUN* p, const DIRECTIVE& Dir, char Letter) {
  U64 Value = 0;
  switch (Letter) {
  case '%':
    return _Put(p->pOut, '%');
  case 'c': {
    U64 Addr = p->ArgAddr;
    HOSTFMT_Types.pfAlign(&Addr, HOSTFMT_CHAR);
    U8 c = 0;
    if (HOSTFMT_Mem.pfRead(Addr, &c, 1) < 1) return;
    p->ArgAddr = Addr + 1;
    return _Put(p->pOut, (char)c);
  }
  case 'd':
  case 'u':
  case 'x':
  case 'X':
    return _FormatInteger(p, Dir, Letter);
  case 'p': {
    if (!_ReadArg(p, HOSTFMT_POINTER, &Value)) return;
    const I32 Size = p->Sizes.aSize[HOSTFMT_POINTER];
    if (Size > 0 && Size < 8) Value &= (~(U64)0) >> (64 - 8 * Size);
    DIRECTIVE Ptr = Dir;
    Ptr.Width = -1;
    Ptr.Precision = Size;
    return _HostFmtPrintNumber(p->pOut, Ptr, 16, Value);
  }
  case 's': {
    if (!_ReadArg(p, HOSTFMT_POINTER, &Value)) return;
    const I32 Size = p->Sizes.aSize[HOSTFMT_POINTER];
    if (Size > 0 && Size < 8) Value &= (~(U64)0) >> (64 - 8 * Size);
    return _HostFmtFormatString(p->pOut, Dir, Value);
  }
  case 'e':
  case 'E':
  case 'f':
  case 'F':
  case 'g':
  case 'G':
    return _FormatFloat(p, Dir, Letter);
  default:
    _Put(p->pOut, '%');
    return _Put(p->pOut, Letter);
  }
}

// The sizes by type code; false for a size above 8 (or below 0).
bool _GetSizes(SIZES* pSizes) {
  const HOSTFMT_TYPES& t = HOSTFMT_Types;
  const struct {
    int Type;
    I32 Size;
    I32 Default;
  } aRow[] = {{HOSTFMT_SHORT, t.SizeShort, 0},
              {HOSTFMT_INT, t.SizeInt, 4},
              {HOSTFMT_LONG, t.SizeLong, 4},
              {HOSTFMT_LONG_LONG, t.SizeLongLong, 8},
              {HOSTFMT_POINTER, t.SizePointer, 4},
              {HOSTFMT_DOUBLE, t.SizeDouble, 8},
              {HOSTFMT_LONG_DOUBLE, t.SizeLongDouble, 8}};
  *pSizes = {};
  pSizes->aSize[HOSTFMT_CHAR] = 1;
  for (const auto& Row : aRow) {
    // A short wider than the 8-byte value would overrun it: refused like the others.
    if (Row.Size > 8 || Row.Size < 0) return false;
    pSizes->aSize[Row.Type] = Row.Size == 0 ? Row.Default : Row.Size;
  }
  return true;
}

} // namespace

I32 HOSTFMT_Format(HOSTFMT_OUT* pOut, U64 FormatAddr, U64 ArgAddr) {
  _BigEndian = (HOSTFMT_Mem.Flags & HOSTFMT_BIG_ENDIAN) != 0;
  if (pOut == nullptr || pOut->pBuf == nullptr || pOut->Capacity < 2) return -1;
  pOut->Total = 0;
  RUN Run = {};
  if (HOSTFMT_Types.pfAlign == nullptr || !_GetSizes(&Run.Sizes)) return -2;
  if (HOSTFMT_Mem.pfRead == nullptr) return -3;
  if (pOut->pfFlush != nullptr && pOut->Fill >= pOut->Capacity) _Flush(pOut);
  Run.pOut = pOut;
  Run.FmtAddr = FormatAddr;
  Run.ArgAddr = ArgAddr;
  for (;;) {
    char c = 0;
    if (!_NextChar(&Run, &c)) return -1;
    if (c == 0) break;
    if (c != '%') {
      _Put(pOut, c);
      continue;
    }
    DIRECTIVE Dir;
    if (!_ParseDirective(&Run, &Dir, &c)) return -1;
    if (c == 0) break; // the format ends inside the directive
    _Convert(&Run, Dir, c);
  }
  _Put(pOut, 0);
  pOut->Total--; // the terminating zero does not count
  if (pOut->Fill >= pOut->Capacity) _Flush(pOut);
  if (pOut->Fill > 0) _Flush(pOut);
  return pOut->Total;
}

int HOSTFMT_AlignArg(U64* pAddr, int Type) {
  const U64 Align =
      (Type == HOSTFMT_LONG_LONG || Type == HOSTFMT_DOUBLE || Type == HOSTFMT_LONG_DOUBLE) ? 8 : 4;
  *pAddr = (*pAddr + Align - 1) & ~(Align - 1);
  return 0;
}

void HOSTFMT_SwapArg(void* pValue, int Type) {
  if (!_BigEndian || Type == 0 || Type == HOSTFMT_CHAR) return;
  const HOSTFMT_TYPES& t = HOSTFMT_Types;
  I32 Size = t.SizeInt;
  switch (Type) {
  case HOSTFMT_SHORT:
    Size = t.SizeShort;
    break;
  case HOSTFMT_LONG:
    Size = t.SizeLong;
    break;
  case HOSTFMT_LONG_LONG:
    Size = t.SizeLongLong;
    break;
  case 6:
  case HOSTFMT_DOUBLE:
    Size = t.SizeDouble;
    break;
  case HOSTFMT_LONG_DOUBLE:
    Size = t.SizeLongDouble;
    break;
  case HOSTFMT_POINTER:
    Size = t.SizePointer;
    break;
  default:
    break;
  }
  U8 acCopy[8];
  memcpy(acCopy, pValue, sizeof(acCopy));
  SwapBytes(Size, pValue, acCopy);
}
