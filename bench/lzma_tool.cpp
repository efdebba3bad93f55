// Whole-process runs of the LZMA codec for bench/compare-lzma, set beside xz processes:
//   lzma_tool --encode=SETTING IN OUT   compresses IN into the .lzma file OUT
//   lzma_tool --decode IN OUT           decompresses the .lzma file IN into OUT
// SETTING is a name of lzma_bench.h. Files stream through the codec in 64 KiB pieces, as
// the snapshot files do. The program links nothing but the codec, so that its start costs
// about what xz's does.

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/lzma_bench.h"

namespace {

const LZMA_BENCH_SETTING* _FindSetting(const char* sName) {
  for (const LZMA_BENCH_SETTING& s : LZMA_aBenchSetting)
    if (std::strcmp(s.sName, sName) == 0) return &s;
  return nullptr;
}

// Streams a file through the codec in 64 KiB pieces, as the snapshot files do: Step gets
// the stream, the input piece (the end of the file gives final) and its output buffer.
template <typename STEP> bool _StreamFile(FILE* pIn, FILE* pOut, STEP Step) {
  std::vector<U8> In(65536), Out(65536);
  LZMA_STREAM s = {0, In.data(), 0, nullptr};
  for (I32 r = 0; r == 0;) {
    if (s.NumBytesIn == 0) {
      s.pIn = In.data();
      s.NumBytesIn = U32(std::fread(In.data(), 1, In.size(), pIn));
    }
    s.pOut = Out.data();
    s.NumBytesOut = U32(Out.size());
    r = Step(&s, std::feof(pIn) != 0 || std::ferror(pIn) != 0);
    size_t n = size_t(s.pOut - Out.data());
    if (r < 0 || std::fwrite(Out.data(), 1, n, pOut) != n) return false;
  }
  return !std::ferror(pIn);
}

int _EncodeFile(const char* sSetting, const char* sIn, const char* sOut) {
  const LZMA_BENCH_SETTING* pSetting = _FindSetting(sSetting);
  if (!pSetting) return 2;
  const LZMA_PARAMS& p = pSetting->Params;
  FILE* pIn = std::fopen(sIn, "rb");
  FILE* pOut = pIn ? std::fopen(sOut, "wb") : nullptr;
  if (!pOut) return 1;
  std::fseek(pIn, 0, SEEK_END);
  U64 Size = U64(std::ftell(pIn));
  std::fseek(pIn, 0, SEEK_SET);
  U8 abHeader[LZMA_HEADER_SIZE];
  LZMA_BenchHeader(p, Size, abHeader);
  LZMA_ENCODER Enc = {};
  bool Ok = std::fwrite(abHeader, 1, sizeof(abHeader), pOut) == sizeof(abHeader) &&
            LZMA_EncodeInit(&Enc, &p) == 0 &&
            _StreamFile(pIn, pOut,
                        [&](LZMA_STREAM* ps, bool Final) { return LZMA_Encode(&Enc, ps, Final); });
  LZMA_EncodeFree(&Enc);
  std::fclose(pIn);
  return std::fclose(pOut) == 0 && Ok ? 0 : 1;
}

int _DecodeFile(const char* sIn, const char* sOut) {
  FILE* pIn = std::fopen(sIn, "rb");
  FILE* pOut = pIn ? std::fopen(sOut, "wb") : nullptr;
  if (!pOut) return 1;
  LZMA_DECODER Dec = {};
  LZMA_DecodeInit(&Dec);
  bool Ok = _StreamFile(pIn, pOut,
                        [&](LZMA_STREAM* ps, bool Final) { return LZMA_Decode(&Dec, ps, Final); });
  LZMA_DecodeFree(&Dec);
  std::fclose(pIn);
  return std::fclose(pOut) == 0 && Ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  const char* sEncode = "--encode=";
  if (argc == 4 && std::strncmp(argv[1], sEncode, std::strlen(sEncode)) == 0) {
    return _EncodeFile(argv[1] + std::strlen(sEncode), argv[2], argv[3]);
  }
  if (argc == 4 && std::strcmp(argv[1], "--decode") == 0) return _DecodeFile(argv[2], argv[3]);
  std::fprintf(stderr, "usage: lzma_tool --encode=SETTING IN OUT | --decode IN OUT\n");
  return 2;
}
