// String, number, time and size helpers of the procedural core, and the OS services they need.

#include "core/util.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <cerrno>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/cursor.h"
#include "core/print.h"

namespace {

enum { SHARED_TEXT_SIZE = 2048 };

// The shared text buffer, one per thread.
thread_local char _acSharedText[SHARED_TEXT_SIZE];

// The blank-and-dash buffer, one per thread; grown, never shrunk.
thread_local std::string _BlankDashBuf;

const char _sTenBlanks[] = "          ";

const U64 US_PER_S = 1000000ull;

bool _IsHexChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The caller must have checked the character with _IsHexChar; anything else falls through to the
// upper-case formula.
U32 _HexValue(char c) {
  if (c >= '0' && c <= '9') return (U32)(c - '0');
  if (c >= 'a' && c <= 'f') return (U32)(c - 'a' + 10);
  return (U32)(c - 'A' + 10);
}

bool _IsHexRunChar(char c) {
  return _IsHexChar(c) || c == 'x' || c == 'X';
}

bool _HasHexPrefix(const char* s) {
  return s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

// A text of n copies of c in the blank-and-dash buffer.
const char* _FillBlankDash(char c, I32 n) {
  // The literal returned here leaves the buffer alone. Any other call overwrites it and may move
  // it, which ends the life of the text returned before.
  if (n < 1) return "";
  _BlankDashBuf.assign((size_t)n, c);
  return _BlankDashBuf.c_str();
}

void _DefaultErrorBox(const char* sTitle, const char* sText) {
  fprintf(stderr, "%s: %s\n", sTitle, sText);
}

// Any thread may fail an allocation, so the handler is read atomically.
std::atomic<OSUTIL_ERROR_BOX_FUNC*> _pfErrorBox{_DefaultErrorBox};

} // namespace

//
// Strings
//

void UTIL_StrCopy(char* sDst, const char* sSrc, U32 Size) {
  // With a null pointer or Size 0 the target is left untouched, not even terminated.
  if (!sDst || !sSrc || Size == 0) return;
  U32 i = 0;
  // i + 1 < Size reserves the last byte for the terminator; a Size of 1 yields an empty text.
  for (; i + 1 < Size && sSrc[i]; i++)
    sDst[i] = sSrc[i];
  sDst[i] = '\0';
}

void UTIL_StrCopyUtf8(char* sDst, const char* sSrc, U32 Size) {
  UTIL_StrCopy(sDst, sSrc, Size);
  if (!sDst || !sSrc || Size == 0) return;
  const U32 Len = (U32)strlen(sDst);
  // Len is where copying stopped, so sSrc[Len] is the first byte left out. If it has the form
  // 10xxxxxx, the cut fell inside a character.
  if (sSrc[Len] == '\0' || ((U8)sSrc[Len] & 0xC0) != 0x80) return; // not cut inside one
  // Cut inside a character: drop its lead byte and the continuation bytes copied.
  U32 Start = Len;
  // Steps back over the continuation bytes, then over the lead byte. For C3 A9 and Size 2 only C3
  // was copied: the loop does not move, the lead byte goes, and the result is empty. The bound of
  // four keeps malformed text from being eaten back to its start.
  while (Start > 0 && Len - Start < 4 && ((U8)sDst[Start - 1] & 0xC0) == 0x80)
    Start--;
  if (Start > 0 && ((U8)sDst[Start - 1] & 0xC0) == 0xC0) Start--;
  sDst[Start] = '\0';
}

// The target must hold 256 bytes. The length without the terminator is returned.
U32 UTIL_StrCopy255(char* sDst, const char* sSrc) {
  if (!sDst || !sSrc) return 0;
  U32 i = 0;
  for (; i < 255 && sSrc[i]; i++)
    sDst[i] = sSrc[i];
  sDst[i] = '\0';
  return i;
}

void UTIL_StrAppend(char* pBuf, const char* sSrc, I32 Max, I32 Size) {
  if (!pBuf || !sSrc || Size <= 0) return;
  // Size is the whole buffer, while Max limits only the characters taken from sSrc. A buffer
  // without a terminator gives Len == Size and is left as it is.
  I32 Len = (I32)strnlen(pBuf, (size_t)Size);
  if (Len >= Size - 1) return;
  I32 i = 0;
  while (i < Max && Len + 1 < Size && sSrc[i])
    pBuf[Len++] = sSrc[i++];
  pBuf[Len] = '\0';
}

char* UTIL_StrDup(const char* sSrc) {
  size_t Len = sSrc ? strlen(sSrc) : 0;
  // The zeroed block supplies the terminator. A null source gives an empty text; the caller owns
  // the block and releases it with free.
  char* p = (char*)calloc(Len + 2, 1);
  if (p && Len) memcpy(p, sSrc, Len);
  return p;
}

namespace {

// Length of the text after replacing every occurrence, scanning on behind each replacement.
size_t _ReplacedLength(const char* sText, const char* sPattern, size_t ReplLen) {
  // The pattern must not be empty: strstr would then match at the same place forever.
  // _ReplaceArgsValid rules that out for both callers.
  size_t PatLen = strlen(sPattern);
  size_t Len = strlen(sText);
  for (const char* p = strstr(sText, sPattern); p; p = strstr(p + PatLen, sPattern)) {
    Len = Len - PatLen + ReplLen;
  }
  return Len;
}

// Whether one replacement fits into Size characters with the terminator.
bool _OneReplacementFits(U32 Size, const char* sText, const char* sPattern, const char* sRepl) {
  size_t Len = strlen(sText) + strlen(sRepl);
  size_t PatLen = strlen(sPattern);
  // This is checked whether or not the pattern occurs. For a text of 6, a pattern of 1 and a
  // replacement of 5 characters, 6 + 5 - 1 + 1 = 11 bytes are demanded even if nothing is
  // replaced.
  return Len - (Len >= PatLen ? PatLen : Len) + 1 <= Size;
}

bool _ReplaceArgsValid(U32 Size, const char* sText, const char* sPattern, const char* sRepl) {
  return sText && sPattern && sRepl && sPattern[0] && Size > 0;
}

} // namespace

I32 UTIL_ReplaceAll(U32 Size, char* sText, const char* sPattern, const char* sReplacement) {
  if (!_ReplaceArgsValid(Size, sText, sPattern, sReplacement)) return -1;
  if (!_OneReplacementFits(Size, sText, sPattern, sReplacement)) return -1;
  size_t PatLen = strlen(sPattern);
  size_t ReplLen = strlen(sReplacement);
  // The final length is known before anything is written, so on -1 the text is unchanged.
  if (_ReplacedLength(sText, sPattern, ReplLen) + 1 > Size) return -1;
  // The result is built apart from the text, and the search goes on behind each match in the
  // source. A replacement that contains the pattern, such as "a" by "aa", is therefore not
  // replaced again.
  std::string Out;
  const char* s = sText;
  for (const char* p = strstr(s, sPattern); p; p = strstr(s, sPattern)) {
    Out.append(s, (size_t)(p - s));
    Out.append(sReplacement, ReplLen);
    s = p + PatLen;
  }
  Out.append(s);
  memcpy(sText, Out.c_str(), Out.size() + 1);
  return 0;
}

I32 UTIL_ReplaceFirst(U32 Size, char* sText, const char* sPattern, const char* sReplacement) {
  if (!_ReplaceArgsValid(Size, sText, sPattern, sReplacement)) return -1;
  if (!_OneReplacementFits(Size, sText, sPattern, sReplacement)) return -1;
  char* p = strstr(sText, sPattern);
  // No match counts as success and leaves the text as it is.
  if (!p) return 0;
  size_t PatLen = strlen(sPattern);
  size_t ReplLen = strlen(sReplacement);
  // The tail moves first, with its terminator; a longer replacement written before that would
  // overwrite it. The areas may overlap, hence memmove.
  memmove(p + ReplLen, p + PatLen, strlen(p + PatLen) + 1);
  memcpy(p, sReplacement, ReplLen);
  return 0;
}

I32 UTIL_AddQuotes(char* sText) {
  if (!sText) return -1;
  size_t Len = strnlen(sText, 256);
  // The buffer is taken to be 256 bytes. The longest text accepted has 253 characters: with two
  // quotes and the terminator it fills the buffer exactly.
  if (Len + 2 >= 256) return -1;
  memmove(sText + 1, sText, Len);
  sText[0] = '"';
  sText[Len + 1] = '"';
  sText[Len + 2] = '\0';
  return 0;
}

const char* UTIL_GetFileName(const char* sPath) {
  if (!sPath) return "";
  const char* sName = sPath;
  for (const char* p = sPath; *p; p++) {
    // Both separators count, and a path that ends in one gives an empty name.
    if (*p == '/' || *p == '\\') sName = p + 1;
  }
  return sName;
}

const char* UTIL_GetBlanks(I32 n) {
  if (n < 1) return "";
  // Up to ten blanks are the tail of a constant: for n = 3 the pointer skips 7 of them. These
  // texts stay valid across later calls.
  if (n <= 10) return _sTenBlanks + (10 - n);
  return _FillBlankDash(' ', n);
}

const char* UTIL_GetDashes(I32 n) {
  return _FillBlankDash('-', n);
}

U64 UTIL_HashStr(const char* sText) {
  if (!sText) return 0;
  U64 h = 5381;
  for (const char* p = sText; *p; p++)
    h = h * 33 + (U64)(I64)(signed char)*p;
  return h;
}

//
// Numbers to text
//

U32 UTIL_NumHexDigits(U64 Value) {
  U32 n = 1;
  // Zero still counts as one digit. Stopping at 16 keeps the shift below 64 bits.
  while (n < 16 && (Value >> (4 * n)))
    n++;
  return n;
}

char* UTIL_U64ToHexEx(char* pBuf, U64 Value, bool Prefix, U32 NumDigits) {
  // A count of 0 or above 16 means as many digits as needed. A smaller count drops the upper
  // digits: 0x1234 with 2 gives "34". With prefix and terminator the buffer needs up to 19 bytes.
  if (NumDigits == 0 || NumDigits > 16) NumDigits = UTIL_NumHexDigits(Value);
  char* p = pBuf;
  if (Prefix) {
    *p++ = '0';
    *p++ = 'x';
  }
  for (I32 i = (I32)NumDigits - 1; i >= 0; i--)
    *p++ = "0123456789ABCDEF"[(Value >> (4 * i)) & 0xF];
  *p = '\0';
  return pBuf;
}

const char* UTIL_U64ToHex(char* pBuf, U64 Value) {
  // Without a buffer the text goes to the thread's shared one, which UTIL_TimeToStr overwrites
  // too.
  return UTIL_U64ToHexEx(pBuf ? pBuf : _acSharedText, Value, true, 0);
}

I32 UTIL_Log10(U64 Value) {
  I32 n = 0;
  for (; Value >= 10; Value /= 10)
    n++;
  return n;
}

UTIL_DEC_TEXT UTIL_U64ToDecGrouped(U64 Value, I32 Width) {
  const I32 MaxWidth = (I32)sizeof(UTIL_DEC_TEXT::acText) - 1;
  UTIL_DEC_TEXT Text;
  if (Width <= 0) {
    I32 n = UTIL_Log10(Value);
    // n + 1 digits and one blank per full group of three: 1234567 has n = 6, so the width is 2 + 6
    // + 1 = 9, as in "1 234 567".
    Width = n / 3 + n + 1;
  }
  if (Width > MaxWidth) Width = MaxWidth;
  memset(Text.acText, ' ', (size_t)Width);
  Text.acText[Width] = '\0';
  I32 Pos = Width - 1;
  // Filled from the right; Produced counts blanks as well as digits. When the width is too small,
  // the upper digits are lost: 12345 in width 4 becomes " 345".
  for (I32 Produced = 0; Pos >= 0; Produced++, Pos--) {
    if (Produced % 4 == 3) continue; // a blank between groups of three
    Text.acText[Pos] = (char)('0' + Value % 10);
    Value /= 10;
    // Tested after a digit is written, so zero still shows one "0".
    if (Value == 0) break;
  }
  return Text;
}

const char* UTIL_TimeToStr(U64 Value, bool Unit, bool Nanoseconds, bool Grouped) {
  const char* sSep = Grouped ? " " : "";
  const char* sSuffix = Unit ? " s" : "";
  U32 ns = 0;
  // The flag tells the unit of Value. The nanoseconds are split off first, so everything below
  // works on microseconds.
  if (Nanoseconds) {
    ns = (U32)(Value % 1000);
    Value /= 1000;
  }
  U32 us = (U32)(Value % 1000);
  U32 ms = (U32)((Value / 1000) % 1000);
  // For 61002003 microseconds Secs is 61, ms 2 and us 3, which gives "01:01.002003", or "01:01.002
  // 003" when grouped. Hours are not limited to two digits.
  U64 Secs = Value / US_PER_S;
  U32 s = (U32)(Secs % 60);
  U32 Min = (U32)((Secs / 60) % 60);
  unsigned long long h = Secs / 3600;
  char* p = _acSharedText;
  const I32 n = SHARED_TEXT_SIZE;
  if (Nanoseconds) {
    if (Secs < 60) {
      PRINT_Format(p, n, "%u.%03u%s%03u%s%03u%s", s, ms, sSep, us, sSep, ns, sSuffix);
    } else if (Secs < 3600) {
      PRINT_Format(p, n, "%02u:%02u.%03u%s%03u%s%03u%s", Min, s, ms, sSep, us, sSep, ns, sSuffix);
    } else {
      PRINT_Format(p, n, "%llu:%02u:%02u.%03u%s%03u%s%03u%s", h, Min, s, ms, sSep, us, sSep, ns,
                   sSuffix);
    }
  } else {
    if (Secs < 60) {
      PRINT_Format(p, n, "%u.%03u%s%03u%s", s, ms, sSep, us, sSuffix);
    } else if (Secs < 3600) {
      PRINT_Format(p, n, "%02u:%02u.%03u%s%03u%s", Min, s, ms, sSep, us, sSuffix);
    } else {
      PRINT_Format(p, n, "%llu:%02u:%02u.%03u%s%03u%s", h, Min, s, ms, sSep, us, sSuffix);
    }
  }
  return p;
}

I32 UTIL_TimeFieldWidth(U64 Nanoseconds) {
  // The limits are 1000, 100, 10 and 1 hours and one minute. They must be tested from the largest
  // down, since a long time exceeds the smaller ones too.
  if (Nanoseconds > 3600000000000000ull) return 22;
  if (Nanoseconds > 360000000000000ull) return 21;
  if (Nanoseconds > 36000000000000ull) return 20;
  if (Nanoseconds > 3600000000000ull) return 18;
  if (Nanoseconds > 60000000000ull) return 16;
  return 13;
}

namespace {

// Whole or one-decimal text of a size in one unit of 2^Shift bytes.
bool _SizeInUnit(I64 v, U64 Mag, int Shift, const char* sUnit, char* pBuf) {
  const U64 Unit = 1ull << Shift;
  if (Mag % Unit == 0) {
    PRINT_Format(pBuf, 64, "%lld %s", (long long)(v / (I64)Unit), sUnit);
    return true;
  }
  // Only exact halves of at least one unit get a decimal: 1536 is "1.5 KB", while 512 is left to
  // the byte form. On false the buffer is not written, so the next smaller unit can be tried.
  if (Mag % (Unit / 2) == 0 && Mag >= Unit) {
    PRINT_Format(pBuf, 64, "%.1f %s", (double)v / (double)Unit, sUnit);
    return true;
  }
  return false;
}

} // namespace

U32 UTIL_SizeToStr(I64 NumBytes, char* pBuf) {
  // Negated as unsigned, because the most negative I64 has no positive counterpart.
  U64 Mag = (NumBytes < 0) ? (U64)0 - (U64)NumBytes : (U64)NumBytes;
  // Zero is a multiple of every unit and would otherwise come out as "0 GB".
  if (NumBytes == 0) {
    PRINT_Format(pBuf, 64, "%d Bytes", 0);
  } else if (!_SizeInUnit(NumBytes, Mag, 30, "GB", pBuf) &&
             !_SizeInUnit(NumBytes, Mag, 20, "MB", pBuf) &&
             !_SizeInUnit(NumBytes, Mag, 10, "KB", pBuf)) {
    const char* sPlural = (Mag == 1) ? "" : "s";
    PRINT_Format(pBuf, 64, "%s%llu Byte%s", NumBytes < 0 ? "-" : "", (unsigned long long)Mag,
                 sPlural);
  }
  return (U32)strlen(pBuf);
}

U64 UTIL_SizesToStr(const UTIL_SIZE_ENTRY* const* papLists, I32 NumLists, char* pBuf) {
  // The text is cut at this size by UTIL_StrAppend, but the returned sum still covers every list.
  const I32 BufSize = 256;
  U64 Sum = 0;
  pBuf[0] = '\0';
  for (I32 i = 0; i < NumLists; i++) {
    I64 Total = 0;
    // A null list counts as empty and adds "0 Bytes" to the text.
    for (const UTIL_SIZE_ENTRY* p = papLists[i]; p && p->Count; p++)
      Total += (I64)p->Count * p->Size;
    char acSize[64];
    UTIL_SizeToStr(Total, acSize);
    if (i > 0) UTIL_StrAppend(pBuf, " + ", BufSize, BufSize);
    UTIL_StrAppend(pBuf, acSize, BufSize, BufSize);
    Sum += (U64)Total;
  }
  if (NumLists <= 0) {
    UTIL_StrCopy(pBuf, "-", BufSize);
    return 0;
  }
  return Sum;
}

//
// Parsing and byte order
//

I32 UTIL_ParseInt(const char* sText, I32* pOut) {
  if (!sText) return -1;
  // Accumulated unsigned, so a number beyond 32 bits wraps without undefined behaviour:
  // "0xFFFFFFFF" gives -1. Neither blanks nor a sign may precede the digits, and reading ends at
  // the first other character.
  U32 v = 0;
  if (_HasHexPrefix(sText)) {
    const char* p = sText + 2;
    if (!_IsHexChar(*p)) return -1;
    for (; _IsHexChar(*p); p++)
      v = v * 16 + _HexValue(*p);
  } else if (*sText >= '0' && *sText <= '9') {
    for (const char* p = sText; *p >= '0' && *p <= '9'; p++)
      v = v * 10 + (U32)(*p - '0');
  } else {
    return -1;
  }
  if (pOut) *pOut = (I32)v;
  return 0;
}

I32 UTIL_ParseHexField(const char** psCursor, U64* pOut) {
  const char* p = *psCursor;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
    p++;
  bool Negative = (*p == '-');
  if (Negative) p++;
  if (_HasHexPrefix(p)) p += 2;
  // *psCursor and *pOut are written only on success, so after -1 the caller still stands at the
  // start of the field.
  if (!_IsHexChar(*p)) return -1;
  U64 v = 0;
  // Beyond 16 digits the upper ones are shifted out, and the last 16 make the value.
  for (; _IsHexChar(*p); p++)
    v = (v << 4) | _HexValue(*p);
  *pOut = Negative ? (U64)0 - v : v;
  *psCursor = p;
  return 0;
}

I32 UTIL_ParseHex(const char* sText, U64* pOut) {
  if (!sText) return -1;
  const char* p = sText;
  // Anything in front that is neither a hex digit nor an 'x' is skipped: "#1F" gives 0x1F.
  while (*p && !_IsHexRunChar(*p))
    p++;
  size_t Len = 0;
  while (_IsHexRunChar(p[Len]))
    Len++;
  size_t MaxLen = _HasHexPrefix(p) ? 18 : 16; // up to 16 digits after a "0x"
  if (Len == 0 || Len > MaxLen) return -1;
  // Room for the longest run of 18 characters and its terminator. The length check above also
  // keeps strtoull from overflowing.
  char acRun[20];
  memcpy(acRun, p, Len);
  acRun[Len] = '\0';
  U64 v = strtoull(acRun, nullptr, 16);
  if (pOut) *pOut = v;
  return 0;
}

U32 UTIL_LoadU32(const U8* pBytes, bool BigEndian) {
  return (U32)CURSOR_Load(pBytes, 4, BigEndian);
}

U64 UTIL_LoadU64(const U8* pBytes, bool BigEndian) {
  return CURSOR_Load(pBytes, 8, BigEndian);
}

void UTIL_StoreLE(U8* pBytes, U64 Value, U32 NumBytes) {
  // The bound of 8 keeps the shift below 64 bits; bytes from the ninth on are not written.
  for (U32 i = 0; i < NumBytes && i < 8; i++)
    pBytes[i] = (U8)(Value >> (8 * i));
}

//
// Memory, files and time
//

void OSUTIL_SetErrorBoxHandler(OSUTIL_ERROR_BOX_FUNC* pfHandler) {
  // Null brings the default handler back, so the pointer is never null when OSUTIL_Alloc calls it.
  _pfErrorBox = pfHandler ? pfHandler : _DefaultErrorBox;
}

void* OSUTIL_Alloc(U32 Size) {
  // A size of 0 asks for one byte, so that null always means failure.
  void* p = malloc(Size ? Size : 1);
  if (!p) {
    char acText[64];
    PRINT_Format(acText, sizeof(acText), "Failed to allocate 0x%.8X bytes of memory!", Size);
    // The text is on this stack, so a handler that keeps it must copy it. When the handler
    // returns, the caller still gets null and has to check.
    _pfErrorBox.load()("Error", acText);
  }
  return p;
}

void OSUTIL_Free(void* p) {
  free(p);
}

void OSUTIL_InitMemoryPolicy() {
  const int MMAP_THRESHOLD = 32 << 20; // the largest the allocator's moving threshold reaches
  // Setting the threshold explicitly also switches off glibc's own adjustment of it, so it stays
  // at 32 MB.
  mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD);
}

void OSUTIL_PopulateForWrite(void* p, U64 Size) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t PageMask = (uintptr_t)sysconf(_SC_PAGESIZE) - 1;
  // The start is rounded up and the end down, leaving out pages shared with neighbouring data.
  // With 4096-byte pages, p = 0x1010 and Size = 0x3000 cover 0x2000 to 0x4000, two pages. A range
  // inside one page leaves End at or below Start.
  uintptr_t Start = ((uintptr_t)p + PageMask) & ~PageMask;
  uintptr_t End = ((uintptr_t)p + Size) & ~PageMask;
  if (End > Start) madvise((void*)Start, End - Start, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)Size;
#endif
}

namespace {

int _OpenAccess(U32 Flags) {
  bool Read = Flags & OSUTIL_FILE_READ;
  bool Write = Flags & OSUTIL_FILE_WRITE;
  if (Read && Write) return O_RDWR;
  // With neither flag set the file is opened for reading.
  return Write ? O_WRONLY : O_RDONLY;
}

int _OpenDisposition(U32 Flags) {
  if (Flags & OSUTIL_FILE_CREATE) {
    // NEW wins over TRUNCATE and makes an existing file an error. Without CREATE it has no effect.
    if (Flags & OSUTIL_FILE_NEW) return O_CREAT | O_EXCL;
    if (Flags & OSUTIL_FILE_TRUNCATE) return O_CREAT | O_TRUNC;
    return O_CREAT;
  }
  return (Flags & OSUTIL_FILE_TRUNCATE) ? O_TRUNC : 0;
}

} // namespace

// Share and overlapped flags have no POSIX counterpart and are accepted without effect.
int OSUTIL_OpenFile(const char* sPath, U32 Flags) {
  if (!sPath) return OSUTIL_INVALID_FILE;
  // O_CLOEXEC keeps the descriptor from passing to programs started with exec. The mode 0666 is
  // narrowed by the process's umask.
  int fd = open(sPath, _OpenAccess(Flags) | _OpenDisposition(Flags) | O_CLOEXEC, 0666);
  if (fd < 0) return OSUTIL_INVALID_FILE;
  // The position moves to the end just once, at opening; O_APPEND is not set. Where seeking is
  // impossible, as on a pipe, the open counts as failed.
  if ((Flags & OSUTIL_FILE_APPEND) && lseek(fd, 0, SEEK_END) < 0) {
    close(fd);
    return OSUTIL_INVALID_FILE;
  }
  return fd;
}

I64 OSUTIL_ReadAll(int Fd, void* pBuf, U64 Length) {
  U64 Done = 0;
  while (Done < Length) {
    // A read may deliver less than asked without being at the end, so only 0 ends the loop early.
    // After an error, part of the buffer may already be filled.
    ssize_t n = read(Fd, (U8*)pBuf + Done, (size_t)(Length - Done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    Done += (U64)n;
  }
  return (I64)Done;
}

bool OSUTIL_WriteAll(int Fd, const void* pData, U64 Length) {
  const U8* p = (const U8*)pData;
  while (Length > 0) {
    ssize_t n = write(Fd, p, (size_t)Length);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as an error too, since the loop might otherwise never end. On
    // false, part of the data may already be written.
    if (n <= 0) return false;
    p += n;
    Length -= (U64)n;
  }
  return true;
}

U32 OSUTIL_GetTime() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point Base = Clock::now(); // set by the first call, on any thread
  // The 32-bit count wraps after about 49.7 days, so take differences in U32. The steady clock
  // does not follow changes of the system time.
  return (U32)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - Base).count();
}
