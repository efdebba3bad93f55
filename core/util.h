// UTIL_ and OSUTIL_: zero-terminated string, number, time and size helpers, byte-order loads,
// the djb2 hash, allocation, file opening and the millisecond clock.
//
// Texts returned in module buffers (UTIL_TimeToStr, UTIL_U64ToHex without a buffer,
// UTIL_GetBlanks, UTIL_GetDashes) belong to the calling thread and stay valid until its next
// call that uses the same buffer.
#pragma once

#include "core/types.h"

// Strings
void UTIL_StrCopy(char* sDst, const char* sSrc, U32 Size);
// UTIL_StrCopy of a UTF-8 text that, when it must cut, cuts before a whole character.
void UTIL_StrCopyUtf8(char* sDst, const char* sSrc, U32 Size);
U32 UTIL_StrCopy255(char* sDst, const char* sSrc);
void UTIL_StrAppend(char* pBuf, const char* sSrc, I32 Max, I32 Size);
char* UTIL_StrDup(const char* sSrc);
I32 UTIL_ReplaceAll(U32 Size, char* sText, const char* sPattern, const char* sReplacement);
I32 UTIL_ReplaceFirst(U32 Size, char* sText, const char* sPattern, const char* sReplacement);
I32 UTIL_AddQuotes(char* sText);
const char* UTIL_GetFileName(const char* sPath);
const char* UTIL_GetBlanks(I32 n);
const char* UTIL_GetDashes(I32 n);
U64 UTIL_HashStr(const char* sText);

// Numbers to text
U32 UTIL_NumHexDigits(U64 Value);
const char* UTIL_U64ToHex(char* pBuf, U64 Value);
char* UTIL_U64ToHexEx(char* pBuf, U64 Value, bool Prefix, U32 NumDigits);
I32 UTIL_Log10(U64 Value);

struct UTIL_DEC_TEXT {
  char acText[32]; // right-aligned digits in groups of three, zero-terminated
};
UTIL_DEC_TEXT UTIL_U64ToDecGrouped(U64 Value, I32 Width);

const char* UTIL_TimeToStr(U64 Value, bool Unit, bool Nanoseconds, bool Grouped);
I32 UTIL_TimeFieldWidth(U64 Nanoseconds);

struct UTIL_SIZE_ENTRY {
  I32 Count; // number of items; 0 ends a list
  I32 Size;  // size of one item in bytes
};
U32 UTIL_SizeToStr(I64 NumBytes, char* pBuf /* 64 bytes */);
U64 UTIL_SizesToStr(const UTIL_SIZE_ENTRY* const* papLists, I32 NumLists,
                    char* pBuf /* 256 bytes */);

// Parsing and byte order
I32 UTIL_ParseInt(const char* sText, I32* pOut);
I32 UTIL_ParseHexField(const char** psCursor, U64* pOut);
I32 UTIL_ParseHex(const char* sText, U64* pOut);
U32 UTIL_LoadU32(const U8* pBytes, bool BigEndian);
U64 UTIL_LoadU64(const U8* pBytes, bool BigEndian);
// Stores the low NumBytes (at most 8) of a value, least significant byte first.
void UTIL_StoreLE(U8* pBytes, U64 Value, U32 NumBytes);

// Memory, files and time
typedef void OSUTIL_ERROR_BOX_FUNC(const char* sTitle, const char* sText);
void OSUTIL_SetErrorBoxHandler(OSUTIL_ERROR_BOX_FUNC* pfHandler);
void* OSUTIL_Alloc(U32 Size);
void OSUTIL_Free(void* p);
// The process's allocation policy; the program entry calls it first, before any thread starts.
// Blocks up to 32 MB come from the heap at every size (the allocator's own threshold starts at
// 128 kB and moves up only as mapped blocks are freed), so that a large table freed during an
// ELF file's open is reused by the next one instead of being mapped and faulted in anew.
void OSUTIL_InitMemoryPolicy();
// Gives the whole pages inside [p, p + Size) their frames now, as written memory, in one call
// (no fault per page); the contents stay as they are. Best effort: nothing happens where the
// system cannot do it.
void OSUTIL_PopulateForWrite(void* p, U64 Size);

enum {
  OSUTIL_FILE_READ = 0x001,
  OSUTIL_FILE_WRITE = 0x002,
  OSUTIL_FILE_SHARE_READ = 0x004,
  OSUTIL_FILE_SHARE_WRITE = 0x008,
  OSUTIL_FILE_CREATE = 0x010,
  OSUTIL_FILE_TRUNCATE = 0x020,
  OSUTIL_FILE_APPEND = 0x040,
  OSUTIL_FILE_NEW = 0x080,
  OSUTIL_FILE_SHARE_DELETE = 0x100,
  OSUTIL_FILE_OVERLAPPED = 0x200,
};
enum { OSUTIL_INVALID_FILE = -1 };
int OSUTIL_OpenFile(const char* sPath, U32 Flags);
// Reads up to Length bytes, fewer only at the end of the file; -1 on a read error.
I64 OSUTIL_ReadAll(int Fd, void* pBuf, U64 Length);
// Writes all Length bytes; false on a write error.
bool OSUTIL_WriteAll(int Fd, const void* pData, U64 Length);

U32 OSUTIL_GetTime();
