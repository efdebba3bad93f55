// Sequential file streams of the snapshot files.
//
// A stream is one file in the LZMA-alone container: the 13-byte header, then one LZMA stream
// without end marker. Writing stages pieces of up to CFILE_MAX_BLOCK bytes; a full staging
// buffer is encoded into the output buffer and written to the file at once, and the header
// goes to the reserved start of the file at close. Reading feeds the file in small pieces to
// the decoder, which takes the header itself, and hands out the decoded bytes.
#include "core/cfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/lzma.h"
#include "core/util.h"

namespace {

enum {
  HEADER_SIZE = LZMA_HEADER_SIZE,  // properties byte, U32 dictionary size, U64 content size
  OUT_BUF_SIZE = 1000000,          // encoded output waiting for the file / decoded bytes to read
  IN_PIECE_SIZE = CFILE_MAX_BLOCK, // compressed bytes read from the file and fed to the decoder
  NAME_SIZE = 2048,                // stored file name, terminating zero included
  MAGIC_SIZE = 8,
};

// The state of a stream; all zero when the slot is free.
struct SLOT_STATE {
  bool InUse;         // the slot holds an open stream
  int Handle;         // the open file, the stream's identity towards callers
  U32 Flags;          // flag word given to CFILE_Open
  U64 ByteCount;      // writing: bytes counted by CFILE_Write and callers; reading: content size
  U64 NumEncoded;     // writing: content bytes passed to the encoder
  U32 NumStaged;      // bytes in abStage waiting to be encoded (writing) or decoded (reading)
  U32 StagePos;       // reading: first waiting byte in abStage
  U32 NumOut;         // bytes in abOut (encoded output, or decoded content)
  U32 ReadPos;        // reading: next unread byte in abOut
  U64 NumRead;        // reading: content bytes handed out so far
  bool LastPiece;     // reading: the end of the file has been fed to the decoder
  bool Done;          // reading: the decoder has produced the whole content
  LZMA_ENCODER* pEnc; // writing: the encoder, allocated at open
  LZMA_DECODER* pDec; // reading: the decoder, allocated at open
  char acName[NAME_SIZE]; // the name given to CFILE_Open, cut to fit
};

struct CFILE_SLOT {
  SLOT_STATE s;                // what the stream knows; reset on close
  U8 abStage[CFILE_MAX_BLOCK]; // bytes waiting to be encoded, or compressed input to decode
  U8 abOut[OUT_BUF_SIZE];      // writing: encoded output; reading: decoded content
};

// Encoder settings of the streams written here: lc, lp, pb, shortest and longest match,
// dictionary size, level.
const LZMA_PARAMS _EncoderParams = {0, 0, 0, 3, 273, 1024, 0};

// Module storage; the codec states are allocated at open (the codec sizes its own tables).
CFILE_SLOT _aSlot[CFILE_NUM_SLOTS];
I32 _LastError;

struct ERROR_TEXT {
  I32 Code;          // CFILE_ERROR
  const char* sText; // its message
};
const ERROR_TEXT _aErrorText[] = {
#define CFILE_ERROR_ROW(Name, Code, Text) {Code, Text},
    CFILE_ERROR_LIST(CFILE_ERROR_ROW)
#undef CFILE_ERROR_ROW
};

I32 _Fail(I32 Code) {
  _LastError = Code;
  return -1;
}

bool _IsWriter(const CFILE_SLOT* p) {
  return (p->s.Flags & OSUTIL_FILE_WRITE) != 0;
}

bool _IsReader(const CFILE_SLOT* p) {
  return (p->s.Flags & OSUTIL_FILE_READ) != 0;
}

// The open slot of a slot number, or null.
CFILE_SLOT* _GetSlot(U32 Slot) {
  return (Slot < CFILE_NUM_SLOTS && _aSlot[Slot].s.InUse) ? &_aSlot[Slot] : nullptr;
}

CFILE_SLOT* _GetSlotOfHandle(int Handle) {
  I32 Slot = CFILE_FindSlot(Handle);
  return Slot >= 0 ? &_aSlot[Slot] : nullptr;
}

//
// Writing
//

// Runs the encoder over the staged bytes (Finish: they end the stream) and writes each pass's
// output to the file.
I32 _FlushEncoder(CFILE_SLOT* p, bool Finish) {
  LZMA_STREAM Stream = {p->s.NumStaged, p->abStage, 0, nullptr};
  for (;;) {
    Stream.NumBytesOut = OUT_BUF_SIZE;
    Stream.pOut = p->abOut;
    U32 NumIn = Stream.NumBytesIn;
    I32 r = LZMA_Encode(p->s.pEnc, &Stream, Finish ? 1 : 0);
    p->s.NumEncoded += NumIn - Stream.NumBytesIn;
    if (r < 0) return _Fail(r);
    U32 NumOut = OUT_BUF_SIZE - Stream.NumBytesOut;
    if (!OSUTIL_WriteAll(p->s.Handle, p->abOut, NumOut)) return _Fail(CFILE_ERR_WRITE);
    if (r == 1 || (!Finish && Stream.NumBytesIn == 0)) break;
  }
  U32 Left = Stream.NumBytesIn;
  memmove(p->abStage, Stream.pIn, Left);
  p->s.NumStaged = Left;
  return Left == 0 ? 0 : _Fail(CFILE_ERR_ENCODE);
}

I32 _WriteHeader(CFILE_SLOT* p) {
  U8 abHeader[HEADER_SIZE];
  abHeader[0] = (U8)((_EncoderParams.pb * 5 + _EncoderParams.lp) * 9 + _EncoderParams.lc);
  UTIL_StoreLE(abHeader + 1, _EncoderParams.DictSize, 4);
  UTIL_StoreLE(abHeader + 5, p->s.NumEncoded, 8);
  ssize_t n = pwrite(p->s.Handle, abHeader, HEADER_SIZE, 0);
  return n == HEADER_SIZE ? 0 : _Fail(CFILE_ERR_WRITE_HEADER);
}

// The encoder always finishes its stream, also when nothing was written, so that a file
// without content is still a complete LZMA stream for other tools. The data reaches the disk
// before the caller renames the file into place.
I32 _CloseWriter(CFILE_SLOT* p) {
  if (_FlushEncoder(p, true) < 0 || _WriteHeader(p) < 0) return -1;
  return fsync(p->s.Handle) == 0 ? 0 : _Fail(CFILE_ERR_FLUSH_FILE);
}

//
// Reading
//

// Reads the next piece of the file into the staging buffer once the last one is used up.
I32 _ReadPiece(CFILE_SLOT* p) {
  if (p->s.NumStaged > 0 || p->s.LastPiece) return 0;
  I64 n = OSUTIL_ReadAll(p->s.Handle, p->abStage, IN_PIECE_SIZE);
  if (n < 0) return _Fail(CFILE_ERR_READ);
  p->s.NumStaged = (U32)n;
  p->s.StagePos = 0;
  p->s.LastPiece = n < IN_PIECE_SIZE;
  return 0;
}

// Decodes compressed input after the bytes waiting in the output buffer: 1 when the content
// is complete, 0 when more follows, -1 on failure. Input that the decoder could not take
// because the output buffer filled stays staged for the next fill.
I32 _FillBuffer(CFILE_SLOT* p) {
  if (p->s.Done) return 1;
  if (_ReadPiece(p) < 0) return -1;
  U32 Room = OUT_BUF_SIZE - p->s.NumOut;
  if (Room == 0) return _Fail(CFILE_ERR_API_USAGE);
  LZMA_STREAM Stream = {p->s.NumStaged, p->abStage + p->s.StagePos, Room, p->abOut + p->s.NumOut};
  I32 r = LZMA_Decode(p->s.pDec, &Stream, p->s.LastPiece ? 1 : 0);
  U32 NumOut = Room - Stream.NumBytesOut;
  p->s.NumOut += NumOut;
  p->s.StagePos += p->s.NumStaged - Stream.NumBytesIn;
  p->s.NumStaged = Stream.NumBytesIn;
  if (r < 0 && NumOut == 0) return _Fail(r == LZMA_ERR_MEMORY ? CFILE_ERR_DECODE : r);
  if (p->s.ByteCount == 0) p->s.ByteCount = p->s.pDec->DeclaredSize;
  // Bytes decoded before a fault are handed out first; the decoder repeats its error (the
  // others share their codes with this module's) on the next fill.
  if (r < 0) return 0;
  p->s.Done = (r == 1);
  // With the whole file fed and room left, the decoder must have finished.
  if (!p->s.Done && p->s.LastPiece && p->s.NumStaged == 0 && Stream.NumBytesOut > 0) {
    return _Fail(CFILE_ERR_BITSTREAM);
  }
  return p->s.Done ? 1 : 0;
}

U32 _NumWaiting(const CFILE_SLOT* p) {
  return p->s.NumOut - p->s.ReadPos;
}

// Moves the waiting bytes to the start of the output buffer, so that a fill has room after them.
void _CompactOutput(CFILE_SLOT* p) {
  U32 n = _NumWaiting(p);
  memmove(p->abOut, p->abOut + p->s.ReadPos, n);
  p->s.ReadPos = 0;
  p->s.NumOut = n;
}

// Fills until at least MinBytes are waiting or the content ends; -1 on failure.
I32 _FillAtLeast(CFILE_SLOT* p, U32 MinBytes) {
  _CompactOutput(p);
  while (_NumWaiting(p) < MinBytes) {
    I32 r = _FillBuffer(p);
    if (r < 0) return -1;
    if (r == 1) break;
  }
  return 0;
}

void _FreeCodecs(SLOT_STATE* pState) {
  if (pState->pEnc) LZMA_EncodeFree(pState->pEnc);
  if (pState->pDec) LZMA_DecodeFree(pState->pDec);
  free(pState->pEnc);
  free(pState->pDec);
  pState->pEnc = nullptr;
  pState->pDec = nullptr;
}

// Sets up the encoder of a write stream (and leaves room for the header written at close) or
// the decoder of a read stream; 0 or an error code.
I32 _SetupCodecs(SLOT_STATE* pState, int Fd, U32 Flags) {
  if (Flags & OSUTIL_FILE_WRITE) {
    pState->pEnc = (LZMA_ENCODER*)calloc(1, sizeof(LZMA_ENCODER));
    if (pState->pEnc == nullptr || LZMA_EncodeInit(pState->pEnc, &_EncoderParams) < 0) {
      return CFILE_ERR_ENCODER_SETUP;
    }
    if (lseek(Fd, HEADER_SIZE, SEEK_CUR) < 0) return CFILE_ERR_SEEK;
  }
  if (Flags & OSUTIL_FILE_READ) {
    pState->pDec = (LZMA_DECODER*)calloc(1, sizeof(LZMA_DECODER));
    if (pState->pDec == nullptr) return CFILE_ERR_DECODE;
    LZMA_DecodeInit(pState->pDec);
  }
  return 0;
}

} // namespace

int CFILE_Open(const char* sName, U32 Flags) {
  _LastError = 0;
  if (sName == nullptr || sName[0] == '\0') {
    _Fail(CFILE_ERR_OPEN);
    return CFILE_NO_HANDLE;
  }
  CFILE_SLOT* pFree = nullptr;
  for (CFILE_SLOT& Slot : _aSlot) {
    if (Slot.s.InUse && strncmp(Slot.s.acName, sName, NAME_SIZE) == 0) return Slot.s.Handle;
    if (!Slot.s.InUse && pFree == nullptr) pFree = &Slot;
  }
  if (pFree == nullptr) {
    _Fail(CFILE_ERR_TOO_MANY_FILES);
    return CFILE_NO_HANDLE;
  }
  int Fd = OSUTIL_OpenFile(sName, Flags);
  if (Fd == OSUTIL_INVALID_FILE) {
    _Fail(CFILE_ERR_OPEN);
    return CFILE_NO_HANDLE;
  }
  pFree->s = SLOT_STATE{};
  I32 r = _SetupCodecs(&pFree->s, Fd, Flags);
  if (r < 0) {
    _FreeCodecs(&pFree->s);
    pFree->s = SLOT_STATE{};
    close(Fd);
    _Fail(r);
    return CFILE_NO_HANDLE;
  }
  pFree->s.InUse = true;
  pFree->s.Handle = Fd;
  pFree->s.Flags = Flags;
  UTIL_StrCopy(pFree->s.acName, sName, NAME_SIZE);
  return Fd;
}

I32 CFILE_Close(int Handle) {
  CFILE_SLOT* p = _GetSlotOfHandle(Handle);
  if (p == nullptr) return -1;
  I32 r = _IsWriter(p) ? _CloseWriter(p) : 0;
  if (close(p->s.Handle) != 0 && r == 0 && _IsWriter(p)) r = _Fail(CFILE_ERR_FLUSH_FILE);
  _FreeCodecs(&p->s);
  p->s = SLOT_STATE{};
  return r;
}

I32 CFILE_FindSlot(int Handle) {
  for (I32 i = 0; i < CFILE_NUM_SLOTS; i++) {
    if (_aSlot[i].s.InUse && _aSlot[i].s.Handle == Handle) return i;
  }
  return -1;
}

I32 CFILE_WriteBlock(U32 Slot, const void* pData, U32 Length) {
  CFILE_SLOT* p = _GetSlot(Slot);
  if (p == nullptr || !_IsWriter(p) || Length > CFILE_MAX_BLOCK) return _Fail(CFILE_ERR_API_USAGE);
  if (Length == 0) return 0;
  if (pData == nullptr) return _Fail(CFILE_ERR_API_USAGE);
  if (p->s.NumStaged + Length > CFILE_MAX_BLOCK && _FlushEncoder(p, false) < 0) return -1;
  memcpy(p->abStage + p->s.NumStaged, pData, Length);
  p->s.NumStaged += Length;
  return 0;
}

I32 CFILE_Write(U32 Slot, const void* pData, U32 Length) {
  const U8* pBytes = (const U8*)pData;
  for (U32 Done = 0; Done < Length;) {
    U32 n = std::min<U32>(Length - Done, CFILE_MAX_BLOCK);
    if (CFILE_WriteBlock(Slot, pBytes + Done, n) < 0) return -1;
    Done += n;
  }
  if (Length > 0) _aSlot[Slot].s.ByteCount += Length;
  return 0;
}

U64 CFILE_GetByteCount(U32 Slot) {
  CFILE_SLOT* p = _GetSlot(Slot);
  return p != nullptr ? p->s.ByteCount : 0;
}

void CFILE_AddByteCount(U32 Slot, U64 NumBytes) {
  CFILE_SLOT* p = _GetSlot(Slot);
  if (p != nullptr) p->s.ByteCount += NumBytes;
}

I32 CFILE_Read(U32 Slot, void* pBuf, U32 Length) {
  CFILE_SLOT* p = _GetSlot(Slot);
  if (p == nullptr || !_IsReader(p)) return _Fail(CFILE_ERR_API_USAGE);
  if (Length == 0) return 0;
  if (pBuf == nullptr) return _Fail(CFILE_ERR_API_USAGE);
  U8* pDest = (U8*)pBuf;
  while (Length > 0) {
    if (_NumWaiting(p) == 0 && _FillAtLeast(p, 1) < 0) return -1;
    U32 n = std::min(_NumWaiting(p), Length);
    if (n == 0) return _Fail(CFILE_ERR_READ_PAST_END);
    memcpy(pDest, p->abOut + p->s.ReadPos, n);
    p->s.ReadPos += n;
    p->s.NumRead += n;
    pDest += n;
    Length -= n;
  }
  return 0;
}

U64 CFILE_GetReadCount(U32 Slot) {
  CFILE_SLOT* p = _GetSlot(Slot);
  return p != nullptr && _IsReader(p) ? p->s.NumRead : 0;
}

I32 CFILE_ReadByHandle(int Handle, void* pBuf, U32 Length) {
  I32 Slot = CFILE_FindSlot(Handle);
  return Slot >= 0 ? CFILE_Read((U32)Slot, pBuf, Length) : -1;
}

I32 CFILE_CheckMagic(int Handle, U64 Magic) {
  CFILE_SLOT* p = _GetSlotOfHandle(Handle);
  if (p == nullptr) return -1;
  if (!_IsReader(p)) return _Fail(CFILE_ERR_API_USAGE);
  if (_FillAtLeast(p, MAGIC_SIZE) < 0) return -1;
  if (_NumWaiting(p) < MAGIC_SIZE) return _Fail(CFILE_ERR_READ_PAST_END);
  if (UTIL_LoadU64(p->abOut + p->s.ReadPos, false) != Magic) return -2;
  p->s.ReadPos += MAGIC_SIZE;
  p->s.NumRead += MAGIC_SIZE;
  return 0;
}

I32 CFILE_GetLastError() {
  return _LastError;
}

I32 CFILE_GetErrorText(I32 Code, char* pBuf) {
  if (pBuf == nullptr) return -1;
  for (const ERROR_TEXT& Entry : _aErrorText) {
    if (Entry.Code != Code) continue;
    UTIL_StrCopy(pBuf, Entry.sText, CFILE_ERROR_TEXT_SIZE);
    return 0;
  }
  return -1;
}
