// The symbol database's address-to-line and line-to-address queries over every line address
// of a program file, and address-to-line and function-at-address over arbitrary code addresses,
// beside addr2line answering the same addresses in one batch (a whole process writing to
// /dev/null); the ratios ours/reference close the output. The goal is at least 1 M queries per
// second (items_per_second) for each.
// The core support plug-in is loaded first, as the application loads it, so that the database
// measured is the one the application builds.
//
// The file: --data=PATH, or SYMDB_BENCH_DATA, or a first argument; by default
// SYMDB_BENCH_FILE, a -g -no-pie build of one of the project's test programs
// (bench/make-debug-subject makes a large one). The arbitrary addresses: --addrs=FILE (one
// hexadecimal address a line), else 100,000 drawn at random (fixed seed) from the bytes of the
// functions; --write-addrs=FILE writes those and exits.

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryFile>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_core.h"
#include "bench/bench_ratio.h"
#include "core/util.h"
#include "symbols/symdb_priv.h"

namespace {

const int NUM_RANDOM_ADDRS = 100000;

std::string _sPath;
const char* _sAddrsPath = nullptr; // --addrs=FILE
QList<U64> _Addrs;                 // every line address
QList<CSrcLoc> _Lines;             // every line with code
QList<U64> _CodeAddrs;             // arbitrary code addresses
QTemporaryFile* _pAddrList;        // the line addresses as addr2line reads them
QTemporaryFile* _pCodeAddrList;    // the arbitrary addresses likewise

// NUM_RANDOM_ADDRS addresses drawn evenly from the bytes of the functions.
QList<U64> _RandomCodeAddrs() {
  const QAddrRanges Funcs = ELF_GetAllFuncAddrRanges();
  std::vector<U64> Ends; // running sum of the sizes
  U64 Total = 0;
  for (const CAddrRange& r : Funcs)
    Ends.push_back(Total += r.Size);
  QList<U64> Out;
  if (Total == 0) return Out;
  std::mt19937_64 Rng(1);
  std::uniform_int_distribution<U64> Pick(0, Total - 1);
  for (int i = 0; i < NUM_RANDOM_ADDRS; i++) {
    const U64 n = Pick(Rng);
    const size_t k = std::upper_bound(Ends.begin(), Ends.end(), n) - Ends.begin();
    Out.append(Funcs[(qsizetype)k].Start + (n - (k == 0 ? 0 : Ends[k - 1])));
  }
  return Out;
}

QList<U64> _ReadAddrs(const char* sPath) {
  QList<U64> Out;
  QFile f(QString::fromLocal8Bit(sPath));
  if (!f.open(QIODevice::ReadOnly)) return Out;
  while (!f.atEnd()) {
    bool Ok = false;
    const U64 a = f.readLine().trimmed().toULongLong(&Ok, 16);
    if (Ok) Out.append(a);
  }
  return Out;
}

QTemporaryFile* _AddrList(const QList<U64>& Addrs) {
  QTemporaryFile* pFile = new QTemporaryFile;
  if (!pFile->open()) return pFile;
  for (U64 a : Addrs)
    pFile->write(QByteArray::number((qulonglong)a, 16) + "\n");
  pFile->flush();
  return pFile;
}

bool _Load() {
  if (!_Addrs.isEmpty()) return true;
  if (ELF_Open(QString::fromStdString(_sPath)) != 0) return false;
  QMutexLocker Lock(&ELF_Mutex());
  _Addrs = g_SymDb.LineAddrs;
  _Lines = _ELF_GetCodeLines();
  _CodeAddrs = _sAddrsPath != nullptr ? _ReadAddrs(_sAddrsPath) : _RandomCodeAddrs();
  _pAddrList = _AddrList(_Addrs);
  _pCodeAddrList = _AddrList(_CodeAddrs);
  return !_Addrs.isEmpty() && !_CodeAddrs.isEmpty();
}

void AddrToLine(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no lines");
  U64 Sum = 0;
  for (auto _ : State) {
    for (U64 a : _Addrs)
      Sum += ELF_GetSrcLoc(a).Line;
  }
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(State.iterations() * _Addrs.size());
}

void LineToAddr(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no lines");
  U64 Sum = 0;
  for (auto _ : State) {
    for (const CSrcLoc& l : _Lines)
      Sum += ELF_GetSrcLocAddr(l);
  }
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(State.iterations() * _Lines.size());
}

void CodeAddrToLine(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no lines");
  U64 Sum = 0;
  for (auto _ : State) {
    for (U64 a : _CodeAddrs)
      Sum += ELF_GetSrcLoc(a).Line;
  }
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(State.iterations() * _CodeAddrs.size());
}

void CodeAddrToFunc(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no lines");
  U64 Sum = 0;
  for (auto _ : State) {
    for (U64 a : _CodeAddrs)
      Sum += ELF_GetFuncAtAddr(a, false);
  }
  benchmark::DoNotOptimize(Sum);
  State.SetItemsProcessed(State.iterations() * _CodeAddrs.size());
}

// addr2line -f over an address list: the file's line and function of each.
void _RunAddr2Line(benchmark::State& State, const QTemporaryFile* pList, qsizetype Count) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no lines");
  const std::string Command =
      "addr2line -f -e '" + _sPath + "' < '" + pList->fileName().toStdString() + "' > /dev/null";
  for (auto _ : State) {
    if (std::system(Command.c_str()) != 0) return State.SkipWithError("addr2line failed");
  }
  State.SetItemsProcessed(State.iterations() * Count);
}

void Addr2Line(benchmark::State& State) {
  _RunAddr2Line(State, _pAddrList, _Addrs.size());
}

void Addr2LineCode(benchmark::State& State) {
  _RunAddr2Line(State, _pCodeAddrList, _CodeAddrs.size());
}

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "AddrToLine" || Name == "LineToAddr") return {{Name + " / addr2line", "Addr2Line"}};
  if (Name == "CodeAddrToLine" || Name == "CodeAddrToFunc")
    return {{Name + " / addr2line", "Addr2LineCode"}};
  return {};
}

} // namespace

BENCHMARK(AddrToLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LineToAddr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Addr2Line)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CodeAddrToLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CodeAddrToFunc)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Addr2LineCode)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  OSUTIL_InitMemoryPolicy();
  const char* sWriteAddrs = nullptr;
  std::vector<char*> aArgs;
  for (int i = 0; i < argc; i++) {
    if (const char* sPath = BENCH_Option(argv[i], "--addrs="))
      _sAddrsPath = sPath;
    else if (const char* sOut = BENCH_Option(argv[i], "--write-addrs="))
      sWriteAddrs = sOut;
    else
      aArgs.push_back(argv[i]);
  }
  const BENCH_ARGS Args = BENCH_Init((int)aArgs.size(), aArgs.data(), "SYMDB_BENCH_DATA");
  if (!BENCH_LoadCorePlugin(CORE_PLUGIN_PATH)) return 1;
  _sPath = BENCH_SubjectPath(Args, SYMDB_BENCH_FILE);
  if (sWriteAddrs != nullptr) {
    if (!_Load()) return 1;
    QFile Out(QString::fromLocal8Bit(sWriteAddrs));
    if (!Out.open(QIODevice::WriteOnly)) return 1;
    for (U64 a : _CodeAddrs)
      Out.write(QByteArray::number((qulonglong)a, 16) + "\n");
    Out.close();
    ELF_Close();
    return 0;
  }
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)", _Refs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  ELF_Close();
  delete _pAddrList;
  delete _pCodeAddrList;
  return 0;
}
