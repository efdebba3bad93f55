// SIMQBX_: the host side of the terminal channel. The target program holds a control block
// (id "QBX-CTL" and a zero byte, U16 version 1, U16 header size 32, U8 up and U8 down
// channel counts, U16 descriptor size 20, U32 flags, U32 dropped, 8 reserved bytes, then
// descriptors of U32 ring address, size, head (writer), tail (reader), name address, up
// channels first). It is found at a given address, else in search ranges, else anywhere
// in RAM at 4-byte steps, and cached while its id stays. Everything read from it is checked
// against its ring and against RAM before use. Runs with the board acquired.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/types.h"

struct SIMBOARD;

// Where to look for the block.
struct SIMQBX_WHERE {
  U32 Addr;                                 // given address, 0 none
  std::vector<std::pair<U32, U32>> aRanges; // search ranges {start, size}
};

// Result of a read or write: bytes moved; 0 when there is no block yet, or for a damaged
// one with *psErr saying how; YELKIN_ERR_BAD_ARG with *psErr for a channel it lacks.
int SIMQBX_Read(SIMBOARD* b, const SIMQBX_WHERE& Where, U32* pCache, U32 Index, U8* pData,
                U32 NumBytes, std::string* psErr);
int SIMQBX_Write(SIMBOARD* b, const SIMQBX_WHERE& Where, U32* pCache, U32 Index, const U8* pData,
                 U32 NumBytes, std::string* psErr);
