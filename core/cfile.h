// CFILE_: sequential file streams of the snapshot files.
//
// A writer appends bytes; a reader gets them back in the order written and can test whether
// the next eight bytes are a given section magic. Ten streams can be open at once, each in a
// slot. A stream is known to its callers by its handle (the OS file handle); the block-level
// operations take the slot of a handle (CFILE_FindSlot).
//
// File layout: the LZMA-alone container, a 13-byte header (properties byte, U32 dictionary
// size, U64 number of content bytes, all little-endian) and one LZMA stream without end
// marker, so standard tools (xz --format=lzma) read it. The header is written when a write
// stream closes.
#pragma once

#include "core/types.h"

enum {
  CFILE_NUM_SLOTS = 10,
  CFILE_MAX_BLOCK = 10000,     // longest piece taken by CFILE_WriteBlock
  CFILE_NO_HANDLE = -1,        // result of a failed CFILE_Open
  CFILE_ERROR_TEXT_SIZE = 256, // buffer size of CFILE_GetErrorText
};

// Open flags (passed on to OSUTIL_OpenFile); the module itself looks at READ and WRITE.
enum {
  CFILE_OPEN_READ = 0x01,  // set up for reading
  CFILE_OPEN_WRITE = 0x32, // write, create, replace
};

// X(name, code, text): the module's error codes; there is no -114.
#define CFILE_ERROR_LIST(X)                                                                        \
  X(CFILE_ERR_API_USAGE, -101, "compressor API usage violation")                                   \
  X(CFILE_ERR_BITSTREAM, -102, "invalid bitstream")                                                \
  X(CFILE_ERR_PARAMETERS, -103, "invalid compressor parameter(s)")                                 \
  X(CFILE_ERR_OPEN, -104, "could not open file")                                                   \
  X(CFILE_ERR_TOO_MANY_FILES, -105, "maximum amount of files already open")                        \
  X(CFILE_ERR_READ, -106, "could not read from file")                                              \
  X(CFILE_ERR_READ_PAST_END, -107, "read past end of file")                                        \
  X(CFILE_ERR_WRITE, -108, "could not write to file")                                              \
  X(CFILE_ERR_SEEK, -109, "could not seek to file position")                                       \
  X(CFILE_ERR_WRITE_HEADER, -110, "could not write file header")                                   \
  X(CFILE_ERR_ENCODER_SETUP, -111, "could not setup encoder")                                      \
  X(CFILE_ERR_DECODE, -112, "could not decode file data")                                          \
  X(CFILE_ERR_ENCODE, -113, "could not encode input data")                                         \
  X(CFILE_ERR_FLUSH_ENCODER, -115, "could not flush encoder state")                                \
  X(CFILE_ERR_FLUSH_FILE, -116, "could not flush to file system")

enum CFILE_ERROR : I32 {
#define CFILE_ERROR_ENUM(Name, Code, Text) Name = Code,
  CFILE_ERROR_LIST(CFILE_ERROR_ENUM)
#undef CFILE_ERROR_ENUM
};

// Opens a stream; the handle of a stream already open under that name is returned as it is.
// CFILE_NO_HANDLE on failure, with the reason in CFILE_GetLastError.
int CFILE_Open(const char* sName, U32 Flags);
// Write streams: writes what is pending and the header. Always frees the slot. 0 or -1.
I32 CFILE_Close(int Handle);

// The slot of an open stream's handle, or -1.
I32 CFILE_FindSlot(int Handle);

// Appends one piece of at most CFILE_MAX_BLOCK bytes, without counting it; 0 or -1.
I32 CFILE_WriteBlock(U32 Slot, const void* pData, U32 Length);
// Appends the bytes in pieces and adds Length to the slot's byte count; 0 or -1.
I32 CFILE_Write(U32 Slot, const void* pData, U32 Length);
// Write streams: bytes passed to CFILE_Write so far (plus what callers added); read streams:
// the content size, known after the first read.
U64 CFILE_GetByteCount(U32 Slot);
void CFILE_AddByteCount(U32 Slot, U64 NumBytes);

// Reads exactly Length bytes; 0, or -1 (CFILE_ERR_READ_PAST_END when the content ends first).
I32 CFILE_Read(U32 Slot, void* pBuf, U32 Length);
// Read streams: content bytes consumed so far (reads and matched magics); 0 for other slots.
U64 CFILE_GetReadCount(U32 Slot);
I32 CFILE_ReadByHandle(int Handle, void* pBuf, U32 Length);
// 0 when the next eight bytes, little-endian, equal the magic (they are consumed); -2 when
// they differ (nothing consumed); -1 on failure or when fewer than eight bytes are left.
I32 CFILE_CheckMagic(int Handle, U64 Magic);

// The error of the last failing operation; 0 after a successful CFILE_Open.
I32 CFILE_GetLastError();
// The text of an error code into a buffer of CFILE_ERROR_TEXT_SIZE bytes; -1 for an unknown code.
I32 CFILE_GetErrorText(I32 Code, char* pBuf);
