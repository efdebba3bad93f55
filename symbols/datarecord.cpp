// Record parsers of the S-record and Intel HEX loaders: count, checksum, type and address
// checks, then the record's address and data bytes.
#include "symbols/datarecord.h"

#include "core/cursor.h"
#include "core/log.h"
#include "core/msg.h"

namespace {

// Largest decoded line: HEX count, two address bytes, type, 255 data bytes and checksum.
const U32 MAX_RECORD_BYTES = 260;

const U64 ADDRESS_SPACE_END = 0x100000000ull; // records address 32 bits

const char TEXT_MOT_INVALID[] = "ParseMotFileRecord: invalid record";
const char TEXT_MOT_UNSUPPORTED[] = "ParseMotFileRecord: unsupported record type";
const char TEXT_MOT_OUTSIDE[] = "ParseMotFileRecord: record data exceed the 32-bit address space";
const char TEXT_HEX_INVALID[] = "ParseHexFileRecord: invalid record";
const char TEXT_HEX_UNSUPPORTED[] = "ParseHexFileRecord: unsupported record type";
const char TEXT_HEX_OUTSIDE[] = "ParseHexFileRecord: record data exceed the 32-bit address space";

// The bytes of a line's hex pairs.
struct RECORD_BYTES {
  U8 aByte[MAX_RECORD_BYTES]; // decoded pairs, in line order
  U32 NumBytes;               // valid entries of aByte
};

I32 _HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of the hex pair at pText into *pByte; false when either character is no hex digit.
bool _HexPair(const char* pText, U32* pByte) {
  const I32 Hi = _HexDigit(pText[0]);
  const I32 Lo = _HexDigit(pText[1]);
  if (Hi < 0 || Lo < 0) return false;
  *pByte = (U32)(Hi << 4 | Lo);
  return true;
}

// Decodes the hex pairs of pText[0, 2 * NumBytes); false at the first character that is no
// hex digit.
bool _DecodeHexPairs(const char* pText, U32 NumBytes, U8* pOut) {
  for (U32 i = 0; i < NumBytes; i++) {
    U32 Byte = 0;
    if (!_HexPair(pText + 2 * i, &Byte)) return false;
    pOut[i] = (U8)Byte;
  }
  return true;
}

U8 _SumBytes(const U8* pByte, U32 NumBytes) {
  U8 Sum = 0;
  for (U32 i = 0; i < NumBytes; i++)
    Sum = (U8)(Sum + pByte[i]);
  return Sum;
}

// The record digit at a position; -1 for a character that is no decimal digit.
I32 _TypeDigit(char c) {
  return (c >= '0' && c <= '9') ? c - '0' : -1;
}

// Logs the record's own warning (when it has one) and message 25; the failed record.
CDataRecord _Invalid(const char* sWarning, bool* pValid) {
  if (sWarning) LOG_Warning(QString::fromLatin1(sWarning));
  char acMsg[MSG_TEXT_SIZE];
  LOG_Error(QString::fromUtf8(MSG_Format(MSG_INVALID_RECORD, acMsg, sizeof(acMsg))));
  if (pValid) *pValid = false;
  return CDataRecord();
}

CDataRecord _Valid(I32 Type, U64 Addr, const U8* pData, U32 NumData, bool* pValid) {
  CDataRecord Rec;
  Rec.Type = Type;
  Rec.Block.LoadAddr = Addr;
  Rec.Block.Addr = Addr;
  Rec.Block.FileSize = NumData;
  Rec.Block.Size = NumData;
  Rec.Block.Data = QByteArray((const char*)pData, (qsizetype)NumData);
  if (pValid) *pValid = true;
  return Rec;
}

// S-record count and checksum: the line is 'S', the type, then count + 1 hex pairs (the count,
// count - 1 address and data bytes, the checksum); the checksum is the one's complement of
// the sum of the count through the last data byte.
bool _ParseMotFileRecordData(const char* pLine, U32 Length, RECORD_BYTES* pBytes) {
  U32 Count = 0;
  if (!_HexPair(pLine + 2, &Count)) return false;
  if (Length != 2 * Count + 4) return false;
  pBytes->NumBytes = Count + 1;
  if (!_DecodeHexPairs(pLine + 2, pBytes->NumBytes, pBytes->aByte)) return false;
  return (U8)~_SumBytes(pBytes->aByte, Count) == pBytes->aByte[Count];
}

// Address bytes of an S-record type; 0 for the unsupported types 4 and 6.
U32 _MotAddrBytes(I32 Type) {
  static const U8 _aAddrBytes[10] = {2, 2, 3, 4, 0, 2, 0, 4, 3, 2};
  return _aAddrBytes[Type];
}

// Intel HEX count and checksum: ':' then count + 5 hex pairs (count, two offset bytes, type,
// the data, checksum); all pairs from the count through the checksum sum to 0.
bool _ParseHexFileRecordData(const char* pLine, U32 Length, RECORD_BYTES* pBytes) {
  U32 Count = 0;
  if (!_HexPair(pLine + 1, &Count)) return false;
  if (Length != 2 * Count + 11) return false;
  pBytes->NumBytes = Count + 5;
  if (!_DecodeHexPairs(pLine + 1, pBytes->NumBytes, pBytes->aByte)) return false;
  return _SumBytes(pBytes->aByte, pBytes->NumBytes) == 0;
}

// The typed part of an Intel HEX record whose count and checksum are good.
CDataRecord _ParseHexRecordBody(const RECORD_BYTES& Bytes, I32 Type, U32* pExtAddr, bool* pValid) {
  const U8* pByte = Bytes.aByte;
  U32 Count = pByte[0];
  const U32 Offset = (U32)CURSOR_Load(pByte + 1, 2, true);
  const U8* pData = pByte + 4;
  switch (Type) {
  case 0: {
    U32 Addr = *pExtAddr + Offset; // wraps at 2^32
    if (Addr + (U64)Count > ADDRESS_SPACE_END) return _Invalid(TEXT_HEX_OUTSIDE, pValid);
    return _Valid(Type, Addr, pData, Count, pValid);
  }
  case 1:
    if (Count != 0) break;
    return _Valid(Type, 0, nullptr, 0, pValid);
  case 2:
  case 4:
    if (Count != 2 || Offset != 0) break;
    *pExtAddr = (U32)CURSOR_Load(pData, 2, true) << (Type == 2 ? 4 : 16);
    return _Valid(Type, 0, pData, Count, pValid);
  case 3:
  case 5:
    if (Count != 4 || Offset != 0) break;
    return _Valid(Type, 0, pData, Count, pValid);
  default:
    break;
  }
  return _Invalid(nullptr, pValid);
}

} // namespace

CDataRecord ParseMotFileRecord(const char* pLine, U32 Length, bool* pValid) {
  if (pLine == nullptr || Length < 10 || pLine[0] != 'S') return _Invalid(nullptr, pValid);
  RECORD_BYTES Bytes;
  if (!_ParseMotFileRecordData(pLine, Length, &Bytes)) return _Invalid(TEXT_MOT_INVALID, pValid);
  I32 Type = _TypeDigit(pLine[1]);
  U32 AddrBytes = Type < 0 ? 0 : _MotAddrBytes(Type);
  if (AddrBytes == 0) return _Invalid(TEXT_MOT_UNSUPPORTED, pValid);
  U32 Count = Bytes.aByte[0];
  if (Count < AddrBytes + 1) return _Invalid(TEXT_MOT_INVALID, pValid);
  const U32 Addr = (U32)CURSOR_Load(Bytes.aByte + 1, AddrBytes, true);
  U32 NumData = Count - 1 - AddrBytes;
  if (Addr + (U64)NumData > ADDRESS_SPACE_END) return _Invalid(TEXT_MOT_OUTSIDE, pValid);
  return _Valid(Type, Addr, Bytes.aByte + 1 + AddrBytes, NumData, pValid);
}

CDataRecord ParseHexFileRecord(const char* pLine, U32 Length, U32* pExtAddr, bool* pValid) {
  if (pLine == nullptr || Length < 11 || pLine[0] != ':' || pLine[7] != '0') {
    return _Invalid(nullptr, pValid);
  }
  RECORD_BYTES Bytes;
  if (!_ParseHexFileRecordData(pLine, Length, &Bytes)) return _Invalid(TEXT_HEX_INVALID, pValid);
  I32 Type = _TypeDigit(pLine[8]);
  if (Type < 0 || Type > 5) return _Invalid(TEXT_HEX_UNSUPPORTED, pValid);
  U32 ExtAddr = 0;
  return _ParseHexRecordBody(Bytes, Type, pExtAddr ? pExtAddr : &ExtAddr, pValid);
}
