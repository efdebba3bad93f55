// Builds S-record and Intel HEX lines with their counts and checksums, for records that real
// tools do not write (overlaps, unusual types, broken lines).
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "core/types.h"

inline std::string Hex2(U32 Value) {
  static const char acDigit[] = "0123456789ABCDEF";
  return {acDigit[(Value >> 4) & 15], acDigit[Value & 15]};
}

// An S-record line of a type with its address width.
inline std::string MotLine(char Type, U32 Addr, U32 AddrBytes, const std::vector<U8>& Data) {
  std::vector<U8> Bytes = {(U8)(AddrBytes + Data.size() + 1)};
  for (U32 i = AddrBytes; i-- > 0;)
    Bytes.push_back((U8)(Addr >> (8 * i)));
  Bytes.insert(Bytes.end(), Data.begin(), Data.end());
  U8 Sum = 0;
  std::string Line = std::string("S") + Type;
  for (U8 b : Bytes) {
    Line += Hex2(b);
    Sum = (U8)(Sum + b);
  }
  return Line + Hex2((U8)~Sum);
}

// An Intel HEX line.
inline std::string HexLine(U32 Type, U32 Offset, const std::vector<U8>& Data) {
  std::vector<U8> Bytes = {(U8)Data.size(), (U8)(Offset >> 8), (U8)Offset, (U8)Type};
  Bytes.insert(Bytes.end(), Data.begin(), Data.end());
  U8 Sum = 0;
  std::string Line = ":";
  for (U8 b : Bytes) {
    Line += Hex2(b);
    Sum = (U8)(Sum + b);
  }
  return Line + Hex2((U8)-Sum);
}

// The line with the last digit of its checksum changed.
inline std::string BadSum(std::string Line) {
  Line.back() = Line.back() == '0' ? '1' : '0';
  return Line;
}
