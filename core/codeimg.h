// CODEIMG_: the host copy of the program's code, segment by segment.
//
// Filled from the program file when a program is loaded and extended by code bytes read from
// the target. Disassembly and instruction analysis read instruction bytes through
// CODEIMG_GetHostPtr. Module storage, no locking: callers serialise their use.
#pragma once

#include <ctime>

#include "core/types.h"

// One segment; also the record in which callers hand segments in.
struct CODEIMG_SEGMENT {
  U64 LoadAddr; // load address in the program file
  U64 Addr;     // target address of the first byte; all look-ups use it
  U64 FileSize; // bytes the program file holds for the segment
  U64 Size;     // size of the address range the segment covers
  U64 DataLen;  // length of the host copy
  U32 Machine;  // ELF machine number of the program file; 0 for target reads
  U32 Class;    // ELF class (1 = 32-bit, 2 = 64-bit); 0 for target reads
  U8* pData;    // host copy, owned by the image; null when there is none
};
static_assert(sizeof(CODEIMG_SEGMENT) == 56, "segment record layout");

enum { CODEIMG_PATH_SIZE = 2048 };

// The image as a whole; all zero after CODEIMG_Clear.
struct CODEIMG_IMAGE {
  U64 MinLoadAddr;                // lowest LoadAddr over the segments
  U64 MaxLoadEnd;                 // highest LoadAddr + FileSize
  U64 MinAddr;                    // lowest Addr
  U64 MaxAddrEnd;                 // highest Addr + Size
  U32 NumSegments;                // entries of paSegments
  U64 TotalSize;                  // sum of all Size values
  clock_t Stamp;                  // clock() when the segments were last set; users compare it
  CODEIMG_SEGMENT* paSegments;    // the segments in the order they were added
  char acPath[CODEIMG_PATH_SIZE]; // path of the file the image came from
};

const CODEIMG_IMAGE* CODEIMG_GetImage(void);

// Sets the path text (cut to 2,047 characters); null sets the empty text.
void CODEIMG_SetPath(const char* sPath);

// Replaces the image with copies of the segments; a segment's DataLen 0 means FileSize.
// -1 when the count is 0, the array is null or a copy cannot be made; else 0.
I32 CODEIMG_SetSegments(U32 NumSegments, const CODEIMG_SEGMENT* paSegments);

void CODEIMG_Clear(void);

// Host copy of [Addr, Addr + NumBytes) from the first segment whose copy holds all of it.
const U8* CODEIMG_GetHostPtr(U64 Addr, U64 NumBytes);

// Stores code bytes read from the target: into the segment that covers Addr, or into a new
// segment of exactly these bytes when none does. 0, or -1.
I32 CODEIMG_WriteData(U64 Addr, U64 NumBytes, const void* pData);
