// The symbol database's address-to-line and line-to-address queries over every line address
// of a program file, beside addr2line answering the same addresses in one batch (a whole
// process writing to /dev/null); the ratios ours/reference close the output. The goal is at
// least 1 M queries per second (items_per_second).
//
// The file: --data=PATH, or SYMDB_BENCH_DATA, or a first argument; by default
// SYMDB_BENCH_FILE, a -g -no-pie build of one of the project's test programs
// (bench/make-debug-subject makes a large one).

#include <benchmark/benchmark.h>

#include <QTemporaryFile>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "symbols/symdb_priv.h"

namespace {

std::string _sPath = SYMDB_BENCH_FILE;
QList<U64> _Addrs;          // every line address
QList<CSrcLoc> _Lines;      // every line with code
QTemporaryFile* _pAddrList; // the addresses as addr2line reads them

bool _Load() {
  if (!_Addrs.isEmpty()) return true;
  if (ELF_Open(QString::fromStdString(_sPath)) != 0) return false;
  QMutexLocker Lock(&ELF_Mutex());
  _Addrs = g_SymDb.LineAddrs;
  _Lines = g_SymDb.LineToAddr.uniqueKeys();
  _pAddrList = new QTemporaryFile;
  if (!_pAddrList->open()) return false;
  for (U64 a : _Addrs)
    _pAddrList->write(QByteArray::number((qulonglong)a, 16) + "\n");
  _pAddrList->flush();
  return !_Addrs.isEmpty();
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

void Addr2Line(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no lines");
  const std::string Command =
      "addr2line -e '" + _sPath + "' < '" + _pAddrList->fileName().toStdString() + "' > /dev/null";
  for (auto _ : State) {
    if (std::system(Command.c_str()) != 0) return State.SkipWithError("addr2line failed");
  }
  State.SetItemsProcessed(State.iterations() * _Addrs.size());
}

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "AddrToLine" || Name == "LineToAddr") return {{Name + " / addr2line", "Addr2Line"}};
  return {};
}

} // namespace

BENCHMARK(AddrToLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LineToAddr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Addr2Line)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "SYMDB_BENCH_DATA");
  if (Args.sDataPath) _sPath = Args.sDataPath;
  if (Args.aRest.size() > 1) _sPath = Args.aRest[1];
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)", _Refs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  ELF_Close();
  delete _pAddrList;
  return 0;
}
