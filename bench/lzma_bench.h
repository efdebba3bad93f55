// Settings of the LZMA benchmark and of its command-line tool, and the .lzma header they
// write in front of the encoder's output.
#pragma once

#include "core/lzma.h"

struct LZMA_BENCH_SETTING {
  const char* sName;  // name in benchmarks and on the command line
  LZMA_PARAMS Params; // lc, lp, pb, minimum match, maximum match, dictionary, level
};

// The snapshot files' settings, and a 1 MiB dictionary at level 5 with xz's default lc, lp
// and pb and 2-byte matches, as xz -1 codes them.
inline const LZMA_BENCH_SETTING LZMA_aBenchSetting[] = {
    {"snapshot", {0, 0, 0, 3, 273, 1024, 0}},
    {"dict1m-level5", {3, 0, 2, 2, 273, 0x100000, 5}},
};

inline void LZMA_BenchHeader(const LZMA_PARAMS& p, U64 Size, U8* pHeader) {
  pHeader[0] = U8((p.pb * 5 + p.lp) * 9 + p.lc);
  for (int i = 0; i < 4; i++)
    pHeader[1 + i] = U8(p.DictSize >> (8 * i));
  for (int i = 0; i < 8; i++)
    pHeader[5 + i] = U8(Size >> (8 * i));
}
