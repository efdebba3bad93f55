// The LZMA codec beside xz: encode and decode speed (bytes/s of uncompressed data) and the
// compressed size ("ratio" = compressed / original), for the snapshot files' settings and for
// a 1 MiB dictionary at level 5, on built-in data (a trace-like record stream, RAM dumps,
// the flash bytes of the committed firmware) and on a file given with --data=PATH or in
// LZMA_BENCH_DATA. xz runs on the same data in the same run (`xz --format=lzma -1`, and
// `xz -dc`, whole processes); the ratios ours/xz close the output.
//
// Other modes, for bench/compare-lzma:
//   bench_lzma --write-data=PATH           writes the trace data to PATH
//   bench_lzma --write-ram=PATH            writes the RAM dumps to PATH
// Whole-process runs use lzma_tool (lzma_tool.cpp).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/lzma_bench.h"

namespace {

typedef std::vector<U8> BYTES;

// Test data

const size_t _TRACE_RECORDS = 512 * 1024; // 8 bytes each: 4 MiB
const size_t _RAM_SIZE = 256 * 1024;      // RAM of the dumped device
const int _RAM_DUMPS = 8;                 // dumps taken while it runs

void _PutU32(BYTES* pOut, U32 v) {
  for (int i = 0; i < 4; i++)
    pOut->push_back(U8(v >> (8 * i)));
}

void _SetU32(BYTES* pOut, size_t At, U32 v) {
  for (int i = 0; i < 4; i++)
    (*pOut)[At + i] = U8(v >> (8 * i));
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
  Out.reserve(_TRACE_RECORDS * 8);
  U32 Seed = 1, Cycles = 0;
  while (Out.size() < _TRACE_RECORDS * 8) {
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
  Out.resize(_TRACE_RECORDS * 8);
  return Out;
}

// One RAM image of a small RTOS application: variables, a heap of list nodes, a buffer of
// slowly changing sensor samples, a log of text lines, unused zeroed RAM and task stacks of
// return addresses and saved registers.
void _FillRam(BYTES* pRam, U32* pSeed, U32 Tick) {
  BYTES& Ram = *pRam;
  for (size_t i = 0; i < 0x800; i += 4) // variables: counters, flags, pointers
    _SetU32(&Ram, i, i % 32 == 0 ? Tick * U32(i) : (i % 12 == 4 ? 0x20000000 + U32(i) * 8 : 0));
  for (size_t i = 0x800; i < 0x8800; i += 16) { // heap: linked nodes
    _SetU32(&Ram, i, 0x20000000 + U32(i) + 16);
    _SetU32(&Ram, i + 4, _Random(pSeed) % 100);
    _SetU32(&Ram, i + 8, 0x08001000 + (_Random(pSeed) % 16) * 0x40);
    _SetU32(&Ram, i + 12, Tick);
  }
  for (size_t i = 0x8800; i < 0x18800; i += 2) { // samples
    U32 v = 2048 + U32(i / 64 % 200) + _Random(pSeed) % 8 + Tick % 5;
    Ram[i] = U8(v);
    Ram[i + 1] = U8(v >> 8);
  }
  static const char* const apLine[] = {"task idle\n", "adc ready\n", "uart rx 12\n", "tick\n"};
  for (size_t i = 0x18800, n = 0; i < 0x1C800; n++) { // log
    char ac[40];
    int Len = std::snprintf(ac, sizeof(ac), "%08u %s", unsigned(Tick * 100 + n),
                            apLine[_Random(pSeed) % 4]);
    for (int k = 0; k < Len && i < 0x1C800; k++)
      Ram[i++] = U8(ac[k]);
  }
  std::fill(Ram.begin() + 0x1C800, Ram.begin() + 0x38000, 0); // unused
  for (size_t i = 0x38000; i < _RAM_SIZE; i += 4) {           // stacks
    U32 r = _Random(pSeed);
    _SetU32(&Ram, i, r % 4 == 0 ? 0x08000000 + (r >> 8) % 0x4000 * 2 + 1 : (r % 3 ? 0 : r));
  }
}

BYTES _RamData() {
  BYTES Out;
  BYTES Ram(_RAM_SIZE);
  U32 Seed = 5;
  for (int Dump = 0; Dump < _RAM_DUMPS; Dump++) {
    U32 DumpSeed = Seed + U32(Dump) % 3; // mostly the same contents, some parts changed
    _FillRam(&Ram, &DumpSeed, U32(Dump) * 1000);
    Out.insert(Out.end(), Ram.begin(), Ram.end());
  }
  return Out;
}

BYTES _ReadFile(const char* sPath) {
  BYTES Data;
  FILE* f = sPath ? std::fopen(sPath, "rb") : nullptr;
  if (!f) return Data;
  U8 ab[65536];
  size_t n;
  while ((n = std::fread(ab, 1, sizeof(ab), f)) > 0)
    Data.insert(Data.end(), ab, ab + n);
  std::fclose(f);
  return Data;
}

bool _WriteFile(const std::string& Path, const BYTES& Data) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) return false;
  bool Ok = std::fwrite(Data.data(), 1, Data.size(), f) == Data.size();
  return std::fclose(f) == 0 && Ok;
}

// Codec

// .lzma file of Data: header and stream; empty on failure.
BYTES _Compress(const LZMA_PARAMS& p, const BYTES& Data) {
  LZMA_ENCODER Enc = {};
  BYTES Out(LZMA_HEADER_SIZE + Data.size() + Data.size() / 16 + 1024);
  LZMA_BenchHeader(p, Data.size(), Out.data());
  LZMA_STREAM s = {U32(Data.size()), Data.data(), U32(Out.size() - LZMA_HEADER_SIZE),
                   Out.data() + LZMA_HEADER_SIZE};
  bool Ok = LZMA_EncodeInit(&Enc, &p) == 0 && LZMA_Encode(&Enc, &s, 1) == 1;
  LZMA_EncodeFree(&Enc);
  Out.resize(Ok ? size_t(s.pOut - Out.data()) : 0);
  return Out;
}

// Decodes a .lzma file through a 64 KiB buffer, as a file reader would; calls Sink per piece.
template <typename SINK> bool _Decompress(const BYTES& Stream, SINK Sink) {
  LZMA_DECODER Dec = {};
  LZMA_DecodeInit(&Dec);
  BYTES Buf(65536);
  LZMA_STREAM s = {U32(Stream.size()), Stream.data(), 0, nullptr};
  I32 r = 0;
  while (r == 0) {
    s.pOut = Buf.data();
    s.NumBytesOut = U32(Buf.size());
    r = LZMA_Decode(&Dec, &s, 1);
    Sink(Buf.data(), size_t(s.pOut - Buf.data()));
  }
  LZMA_DecodeFree(&Dec);
  return r == 1;
}

// Benchmarks

struct DATA_SET {
  std::string Name; // name in benchmarks
  BYTES Data;       // contents
  std::string Path; // the contents in a file, for xz
};

std::vector<DATA_SET>& _DataSets() {
  static std::vector<DATA_SET> v;
  return v;
}

void _Encode(benchmark::State& State, const DATA_SET* pSet, LZMA_PARAMS Params) {
  size_t Size = 0;
  for (auto _ : State)
    Size = _Compress(Params, pSet->Data).size();
  if (Size == 0) State.SkipWithError("encoding failed");
  State.SetBytesProcessed(I64(State.iterations()) * I64(pSet->Data.size()));
  State.counters["ratio"] = double(Size) / double(pSet->Data.size());
}

void _Decode(benchmark::State& State, const DATA_SET* pSet, LZMA_PARAMS Params) {
  BYTES Stream = _Compress(Params, pSet->Data);
  bool Ok = true;
  for (auto _ : State)
    Ok = _Decompress(Stream, [](const U8* p, size_t) { benchmark::DoNotOptimize(p); }) && Ok;
  if (!Ok) State.SkipWithError("decoding failed");
  State.SetBytesProcessed(I64(State.iterations()) * I64(pSet->Data.size()));
}

// A 16-byte stream: encoder and decoder set up, used and released.
void _Tiny(benchmark::State& State, LZMA_PARAMS Params) {
  BYTES Data = {'T', 'a', 'v', 'i', 'o', ' ', 's', 'n', 'a', 'p', 's', 'h', 'o', 't', 0, 1};
  bool Ok = true;
  for (auto _ : State) {
    BYTES Stream = _Compress(Params, Data);
    BYTES Back;
    Ok = _Decompress(Stream, [&](const U8* p, size_t n) { Back.insert(Back.end(), p, p + n); }) &&
         Back == Data && Ok;
  }
  if (!Ok) State.SkipWithError("round trip failed");
  // Memory of each direction: the record and the tables it sizes for the stream.
  BYTES Stream = _Compress(Params, Data);
  LZMA_ENCODER Enc = {};
  LZMA_EncodeInit(&Enc, &Params);
  const LZMA_MATCH_FINDER& Mf = Enc.Mf;
  State.counters["encoder_bytes"] = double(sizeof(Enc) + Enc.LiteralCap * sizeof(U16) + Mf.aCap[0] +
                                           (Mf.aCap[1] + Mf.aCap[2] + Mf.aCap[3]) * 4);
  LZMA_EncodeFree(&Enc);
  LZMA_DECODER Dec = {};
  LZMA_DecodeInit(&Dec);
  U8 aOut[64];
  LZMA_STREAM s = {U32(Stream.size()), Stream.data(), sizeof(aOut), aOut};
  LZMA_Decode(&Dec, &s, 1);
  State.counters["decoder_bytes"] =
      double(sizeof(Dec) + Dec.LiteralCap * sizeof(U16) + Dec.WindowCap);
  LZMA_DecodeFree(&Dec);
}

void _XzEncode(benchmark::State& State, const DATA_SET* pSet) {
  bool Ok = true;
  for (auto _ : State)
    Ok = BENCH_Spawn({"xz", "--format=lzma", "-1", "-c", pSet->Path}, "/dev/null") && Ok;
  if (!Ok) State.SkipWithError("xz failed");
  State.SetBytesProcessed(I64(State.iterations()) * I64(pSet->Data.size()));
}

void _XzDecode(benchmark::State& State, const DATA_SET* pSet) {
  std::string Packed = pSet->Path + ".lzma";
  bool Ok = BENCH_Spawn({"xz", "--format=lzma", "-1", "-c", pSet->Path}, Packed.c_str());
  for (auto _ : State)
    Ok = BENCH_Spawn({"xz", "-dc", Packed}, "/dev/null") && Ok;
  if (!Ok) State.SkipWithError("xz failed");
  State.SetBytesProcessed(I64(State.iterations()) * I64(pSet->Data.size()));
}

// The xz benchmark of a codec benchmark's data set (Encode/<setting>/<data> or Decode/...).
std::vector<std::pair<std::string, std::string>> _XzRefs(const std::string& Name) {
  size_t a = Name.find('/'), b = Name.rfind('/');
  if (Name.compare(0, 2, "Xz") == 0 || a == b) return {};
  return {{Name, "Xz" + Name.substr(0, a) + Name.substr(b)}};
}

void _AddDataSet(const std::string& Name, BYTES Data, const std::string& Dir) {
  if (Data.empty()) return;
  std::string Path = Dir + "/" + Name + ".bin";
  if (!_WriteFile(Path, Data)) return;
  _DataSets().push_back(DATA_SET{Name, std::move(Data), Path});
}

void _Register(const std::string& Dir, const char* sDataPath) {
  _AddDataSet("trace", _TraceData(), Dir);
  _AddDataSet("ram", _RamData(), Dir);
  _AddDataSet("flash", _ReadFile(LZMA_BENCH_FLASH), Dir);
  if (sDataPath) _AddDataSet("file", _ReadFile(sDataPath), Dir);
  for (const DATA_SET& Set : _DataSets()) {
    for (const LZMA_BENCH_SETTING& s : LZMA_aBenchSetting) {
      std::string Suffix = std::string("/") + s.sName + "/" + Set.Name;
      benchmark::RegisterBenchmark(("Encode" + Suffix).c_str(), _Encode, &Set, s.Params)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("Decode" + Suffix).c_str(), _Decode, &Set, s.Params)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(("XzEncode/" + Set.Name).c_str(), _XzEncode, &Set)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("XzDecode/" + Set.Name).c_str(), _XzDecode, &Set)
        ->Unit(benchmark::kMillisecond);
  }
  for (const LZMA_BENCH_SETTING& s : LZMA_aBenchSetting)
    benchmark::RegisterBenchmark((std::string("Tiny16/") + s.sName).c_str(), _Tiny, s.Params)
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && BENCH_Option(argv[1], "--write-data=")) {
    return _WriteFile(BENCH_Option(argv[1], "--write-data="), _TraceData()) ? 0 : 1;
  }
  if (argc == 2 && BENCH_Option(argv[1], "--write-ram=")) {
    return _WriteFile(BENCH_Option(argv[1], "--write-ram="), _RamData()) ? 0 : 1;
  }
  char aDir[] = "/tmp/bench_lzma_XXXXXX";
  if (!mkdtemp(aDir)) return 1;
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "LZMA_BENCH_DATA");
  _Register(aDir, Args.sDataPath);
  BENCH_RATIO_REPORTER Reporter("time ours / xz (below 1: ours is faster)", _XzRefs);
  BENCH_Run(Args, &Reporter);
  for (const DATA_SET& Set : _DataSets()) {
    std::remove(Set.Path.c_str());
    std::remove((Set.Path + ".lzma").c_str());
  }
  rmdir(aDir);
  return 0;
}
