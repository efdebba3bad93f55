// Saving and loading a debug snapshot that holds a 16 MB memory region, beside xz compressing
// and decompressing the same content bytes (--format=lzma -0) in the same run. It prints the
// time ratios and the size ratio of the two compressed files.
//
// The region's bytes are a target RAM image made of variables, linked heap nodes, slowly
// changing samples, log text, zeroed RAM and task stacks, repeated with small changes: what a
// region of a running target holds. The host side serves them as the simulated target's read
// would, in pieces of 32,000 bytes.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/snapshot.h"

namespace {

const U64 _REGION_ADDR = 0x20000000;
const size_t _REGION_SIZE = 16u << 20;
const U32 _PIECE = 32000;

std::vector<U8> _Region;
std::string _Dir, _Snapshot, _Content, _XzPacked;

U32 _Random(U32* pSeed) {
  *pSeed = *pSeed * 1664525u + 1013904223u;
  return *pSeed >> 8;
}

void _Put32(size_t At, U32 v) {
  for (int i = 0; i < 4; i++)
    _Region[At + i] = (U8)(v >> (8 * i));
}

void _FillRegion() {
  _Region.assign(_REGION_SIZE, 0);
  const size_t Block = 256 * 1024;
  U32 Seed = 7;
  for (size_t Base = 0; Base < _REGION_SIZE; Base += Block) {
    const U32 Tick = (U32)(Base / Block);
    for (size_t i = 0; i < 0x800; i += 4)
      _Put32(Base + i, i % 32 == 0 ? Tick * (U32)i : (i % 12 == 4 ? 0x20000000 + (U32)i * 8 : 0));
    for (size_t i = 0x800; i < 0x8800; i += 16) {
      _Put32(Base + i, 0x20000000 + (U32)i + 16);
      _Put32(Base + i + 4, _Random(&Seed) % 100);
      _Put32(Base + i + 8, 0x08001000 + (_Random(&Seed) % 16) * 0x40);
    }
    for (size_t i = 0x8800; i < 0x18800; i += 2) {
      const U32 v = 2048 + (U32)(i / 64 % 200) + _Random(&Seed) % 8;
      _Region[Base + i] = (U8)v;
      _Region[Base + i + 1] = (U8)(v >> 8);
    }
    static const char* const apLine[] = {"task idle\n", "adc ready\n", "uart rx 12\n", "tick\n"};
    for (size_t i = 0x18800, n = 0; i < 0x1C800; n++) {
      char ac[40];
      const int Len = snprintf(ac, sizeof(ac), "%08u %s", (unsigned)(Tick * 100 + n),
                               apLine[_Random(&Seed) % 4]);
      for (int k = 0; k < Len && i < 0x1C800; k++)
        _Region[Base + i++] = (U8)ac[k];
    }
    for (size_t i = 0x38000; i < Block; i += 4) {
      const U32 r = _Random(&Seed);
      _Put32(Base + i, r % 4 == 0 ? 0x08000000 + (r >> 8) % 0x4000 * 2 + 1 : (r % 3 ? 0 : r));
    }
  }
}

// The host side: one memory item, read in pieces; a load takes the bytes and drops them.
U32 _GetItems(U32 n, SNAPSHOT_ITEM* pa) {
  if (n == 0 || pa == nullptr) return 1;
  pa[0] = {SNAPSHOT_ITEM_MEMORY, _REGION_ADDR, _REGION_SIZE};
  return 1;
}

I32 _ReadItem(const SNAPSHOT_ITEM* pItem, U8* pData, U8* pStatus,
              SNAPSHOT_REPORT_PROGRESS_FUNC* pfProgress) {
  for (U64 Done = 0; Done < pItem->Size; Done += _PIECE) {
    const U64 n = pItem->Size - Done < _PIECE ? pItem->Size - Done : _PIECE;
    memcpy(pData + Done, _Region.data() + (pItem->Addr - _REGION_ADDR) + Done, n);
    memset(pStatus + Done, 0, n);
    if (pfProgress) pfProgress(n);
  }
  return 0;
}

U64 _Taken;
I32 _WriteItem(const SNAPSHOT_ITEM* pItem, const U8* pData, SNAPSHOT_REPORT_PROGRESS_FUNC*) {
  _Taken += pData[pItem->Size / 2];
  return 0;
}

void _Install() {
  SNAPSHOT_HOST_API Api = {};
  Api.pfGetItems = _GetItems;
  Api.pfReadItem = _ReadItem;
  Api.pfWriteItem = _WriteItem;
  SNAPSHOT_SetHostAPI(&Api, SNAPSHOT_VERSION);
}

const U32 _FLAGS = 0x7C; // the target state only

void _Save(benchmark::State& State) {
  for (auto _ : State)
    if (SNAPSHOT_Save(_Snapshot.c_str(), _FLAGS) != 0) State.SkipWithError(SNAPSHOT_ErrorText);
  State.SetBytesProcessed((I64)State.iterations() * (I64)_REGION_SIZE);
}

void _Load(benchmark::State& State) {
  for (auto _ : State)
    if (SNAPSHOT_Load(_Snapshot.c_str()) != 0) State.SkipWithError(SNAPSHOT_ErrorText);
  State.SetBytesProcessed((I64)State.iterations() * (I64)_REGION_SIZE);
}

void _XzEncode(benchmark::State& State) {
  bool Ok = true;
  for (auto _ : State)
    Ok = BENCH_Spawn({"xz", "--format=lzma", "-0", "-c", _Content}, _XzPacked.c_str()) && Ok;
  if (!Ok) State.SkipWithError("xz failed");
  State.SetBytesProcessed((I64)State.iterations() * (I64)_REGION_SIZE);
}

void _XzDecode(benchmark::State& State) {
  bool Ok = BENCH_Spawn({"xz", "--format=lzma", "-0", "-c", _Content}, _XzPacked.c_str());
  for (auto _ : State)
    Ok = BENCH_Spawn({"xz", "--format=lzma", "-dc", _XzPacked}, "/dev/null") && Ok;
  if (!Ok) State.SkipWithError("xz failed");
  State.SetBytesProcessed((I64)State.iterations() * (I64)_REGION_SIZE);
}

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "Snapshot/Save") return {{"save / xz -0 compress", "Xz/Encode"}};
  if (Name == "Snapshot/Load") return {{"load / xz -dc", "Xz/Decode"}};
  return {};
}

long long _FileSize(const std::string& Path) {
  struct stat St;
  return stat(Path.c_str(), &St) == 0 ? (long long)St.st_size : -1;
}

} // namespace

int main(int argc, char** argv) {
  char aDir[] = "/tmp/bench_snapshot_XXXXXX";
  if (!mkdtemp(aDir)) return 1;
  _Dir = aDir;
  _Snapshot = _Dir + "/region.ysnap";
  _Content = _Dir + "/content.bin";
  _XzPacked = _Dir + "/content.lzma";
  _FillRegion();
  _Install();
  // the content bytes of the snapshot, as xz decompresses them
  if (SNAPSHOT_Save(_Snapshot.c_str(), _FLAGS) != 0 ||
      !BENCH_Spawn({"xz", "--format=lzma", "-dc", _Snapshot}, _Content.c_str()))
    return 1;
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "SNAPSHOT_BENCH_DATA");
  benchmark::RegisterBenchmark("Snapshot/Save", _Save)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Snapshot/Load", _Load)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Xz/Encode", _XzEncode)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Xz/Decode", _XzDecode)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  BENCH_RATIO_REPORTER Reporter("time ours / xz (below 1: ours is faster)", _Refs);
  BENCH_Run(Args, &Reporter);
  BENCH_Spawn({"xz", "--format=lzma", "-0", "-c", _Content}, _XzPacked.c_str());
  const long long Ours = _FileSize(_Snapshot), Xz = _FileSize(_XzPacked);
  printf("content %lld bytes; snapshot file %lld bytes, xz -0 %lld bytes; size ours / xz %.3f\n",
         _FileSize(_Content), Ours, Xz, Xz > 0 ? (double)Ours / (double)Xz : 0.0);
  for (const std::string& p : {_Snapshot, _Content, _XzPacked})
    remove(p.c_str());
  rmdir(aDir);
  SNAPSHOT_SetHostAPI(nullptr, SNAPSHOT_VERSION);
  return 0;
}
