// The LZMA codec on trace-like data: encode and decode speed (bytes/s of uncompressed data)
// and the compressed size ("ratio" = compressed / original), for the snapshot files'
// settings and for a large dictionary. tools/lzma-compare sets these beside xz.
//
// `bench_lzma --write-data=PATH` writes the test data to PATH and exits.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/lzma.h"

namespace {

typedef std::vector<U8> BYTES;

const size_t _NUM_RECORDS = 512 * 1024; // 8 bytes each: 4 MiB

void _PutU32(BYTES* pOut, U32 v) {
  for (int i = 0; i < 4; i++)
    pOut->push_back(U8(v >> (8 * i)));
}

U32 _Random(U32* pSeed) { // small LCG: repeatable data
  *pSeed = *pSeed * 1664525u + 1013904223u;
  return *pSeed >> 8;
}

// Executed instructions of a made-up firmware: a main loop calling a few functions with
// inner loops; each record is the instruction address and the cycle counter after it.
BYTES _TraceData() {
  static const U32 aFunc[] = {0x08000400, 0x08000A10, 0x08001234, 0x08002000, 0x08003F00};
  BYTES Out;
  Out.reserve(_NUM_RECORDS * 8);
  U32 Seed = 1, Cycles = 0;
  while (Out.size() < _NUM_RECORDS * 8) {
    U32 Func = aFunc[_Random(&Seed) % 5];
    U32 Body = 8 + _Random(&Seed) % 24, Iterations = 1 + _Random(&Seed) % 12;
    for (U32 n = 0; n < Iterations; n++) {
      for (U32 i = 0; i < Body; i++) {
        Cycles += 1 + (_Random(&Seed) % 16 == 0 ? 2 + _Random(&Seed) % 4 : 0); // loads stall
        _PutU32(&Out, Func + 2 * i);
        _PutU32(&Out, Cycles);
      }
    }
  }
  Out.resize(_NUM_RECORDS * 8);
  return Out;
}

const BYTES& _Data() {
  static const BYTES Data = _TraceData();
  return Data;
}

LZMA_ENCODER* _Encoder() {
  static std::unique_ptr<LZMA_ENCODER> p(new LZMA_ENCODER);
  return p.get();
}

BYTES _Compress(const LZMA_PARAMS& Params, const BYTES& In) {
  BYTES Out(In.size() + In.size() / 16 + 1024);
  LZMA_EncodeInit(_Encoder(), &Params);
  LZMA_STREAM s = {U32(In.size()), In.data(), U32(Out.size()), Out.data()};
  if (LZMA_Encode(_Encoder(), &s, 1) != 1) return BYTES();
  Out.resize(size_t(s.pOut - Out.data()));
  return Out;
}

BYTES _WithHeader(const LZMA_PARAMS& p, size_t Size, const BYTES& Body) {
  BYTES Stream(LZMA_HEADER_SIZE);
  Stream[0] = U8((p.pb * 5 + p.lp) * 9 + p.lc);
  for (int i = 0; i < 4; i++)
    Stream[1 + i] = U8(p.DictSize >> (8 * i));
  for (int i = 0; i < 8; i++)
    Stream[5 + i] = U8(U64(Size) >> (8 * i));
  Stream.insert(Stream.end(), Body.begin(), Body.end());
  return Stream;
}

void _Encode(benchmark::State& State, LZMA_PARAMS Params) {
  const BYTES& Data = _Data();
  size_t Size = 0;
  for (auto _ : State)
    Size = _Compress(Params, Data).size();
  State.SetBytesProcessed(I64(State.iterations()) * I64(Data.size()));
  State.counters["ratio"] = double(Size) / double(Data.size());
  State.counters["compressed"] = double(Size);
}

// Decodes through a 64 KiB buffer, as a file reader would.
void _Decode(benchmark::State& State, LZMA_PARAMS Params) {
  const BYTES& Data = _Data();
  BYTES Stream = _WithHeader(Params, Data.size(), _Compress(Params, Data));
  std::unique_ptr<LZMA_DECODER> pDec(new LZMA_DECODER);
  BYTES Buf(65536);
  bool Ok = true;
  for (auto _ : State) {
    LZMA_DecodeInit(pDec.get());
    LZMA_STREAM s = {U32(Stream.size()), Stream.data(), 0, nullptr};
    I32 r = 0;
    while (r == 0) {
      s.pOut = Buf.data();
      s.NumBytesOut = U32(Buf.size());
      r = LZMA_Decode(pDec.get(), &s, 1);
      benchmark::DoNotOptimize(Buf.data());
    }
    Ok = Ok && r == 1;
  }
  if (!Ok) State.SkipWithError("decoding failed");
  State.SetBytesProcessed(I64(State.iterations()) * I64(Data.size()));
}

// Settings: lc, lp, pb, minimum match, maximum match, dictionary, level.
const LZMA_PARAMS _SNAPSHOT = {0, 0, 0, 3, 273, 1024, 0};
const LZMA_PARAMS _DICT_64K = {3, 0, 2, 3, 273, 65536, 5};
const LZMA_PARAMS _DICT_1M = {3, 0, 2, 3, 273, 0x100000, 5};

BENCHMARK_CAPTURE(_Encode, Snapshot, _SNAPSHOT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(_Decode, Snapshot, _SNAPSHOT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(_Encode, Dict64K_Level5, _DICT_64K)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(_Decode, Dict64K_Level5, _DICT_64K)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(_Encode, Dict1M_Level5, _DICT_1M)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(_Decode, Dict1M_Level5, _DICT_1M)->Unit(benchmark::kMillisecond);

bool _WriteData(const char* sPath) {
  FILE* f = std::fopen(sPath, "wb");
  if (!f) return false;
  const BYTES& Data = _Data();
  bool Ok = std::fwrite(Data.data(), 1, Data.size(), f) == Data.size();
  return std::fclose(f) == 0 && Ok;
}

} // namespace

int main(int argc, char** argv) {
  const char* sOption = "--write-data=";
  if (argc == 2 && std::strncmp(argv[1], sOption, std::strlen(sOption)) == 0) {
    return _WriteData(argv[1] + std::strlen(sOption)) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
