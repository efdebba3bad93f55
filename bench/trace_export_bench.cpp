// The instruction trace's CSV export and Find All over 1,000,000 traced instructions of a run
// of work_m3_O2 on the simulated board: (a) Export of them, time per written line, beside
// arm-none-eabi-objdump -d -l of the same file, run as a process in the same benchmark, per
// output line (goal at most 1.5); (b) Find All of one register name over the same trace
// beside that export (both form the same line texts; goal at most 1). Prints both ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/trace_subject.h"
#include "core/itrace.h"
#include "core/sysvar.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/trace/CFindInTraceDialog.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/symdb.h"

namespace {

const char* const kElf = "work_m3_O2.elf";
const U32 kRunInsts = 1000000; // instructions per run slice
const U32 kInsts = 1000000;    // traced instructions exported and searched
const U32 kRead = 200000;      // addresses per read, as the device reads them

struct SUBJECT {
  std::string Elf;
  U64 NumInsts = 0;
  CInstTraceWindow* pWin = nullptr;
  QTemporaryDir Dir;
  bool Ok = false;
};

double g_aPerLine[2] = {0, 0}; // export, objdump -d -l: seconds per line
double g_aTotal[2] = {0, 0};   // export, Find All: seconds per run

SUBJECT* _Subject() {
  static SUBJECT s;
  static bool Done = false;
  if (Done) return &s;
  Done = true;
  s.Elf = TEST_FirmwarePath(kElf);
  TEST_Start("SIM-M3-256K", kElf);
  static ELF_FILE* pFile = ELFP_Open(s.Elf.c_str(), false); // the code image's bytes
  if (!pFile || !TRACEBENCH_InitCode(pFile, CORE_PLUGIN_PATH) ||
      ELF_Open(QString::fromStdString(s.Elf)) != 0)
    return &s;
  std::vector<U64> a = TRACEBENCH_Record(kRunInsts);
  if (a.size() > kInsts) a.resize(kInsts); // the newest come first
  if (a.empty()) return &s;
  ITRACE_Init(a.size() + 1, 1000000);
  for (size_t i = 0; i < a.size(); i += kRead) {
    U64 Dropped = 0;
    const U64 n = std::min<U64>(kRead, a.size() - i);
    ITRACE_AddInsts(n, a.data() + i, 0, nullptr, i == 0, false, 2, &Dropped);
  }
  s.NumInsts = ITRACE_GetNumInsts();
  s.pWin = CInstTraceWindow::GetInstance();
  s.pWin->resize(900, 700);
  s.pWin->show();
  s.pWin->ProcessTraceBuffer();
  s.Ok = s.NumInsts == a.size() && s.Dir.isValid();
  return &s;
}

U64 _Lines(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return 0;
  U64 n = 0;
  while (!File.atEnd()) {
    const QByteArray Line = File.readLine();
    if (Line.trimmed().size() > 0) n++;
  }
  return n;
}

double _Seconds(std::chrono::steady_clock::time_point Start, const benchmark::State& State) {
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - Start;
  return d.count() / (double)(State.iterations() ? State.iterations() : 1);
}

void BM_TraceExport(benchmark::State& State, SUBJECT* s) {
  if (!s->Ok) return State.SkipWithError("no trace recorded");
  const QString Path = s->Dir.filePath("trace.csv");
  const auto Start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    if (!s->pWin->ExportTrace(Path, kInsts)) return State.SkipWithError("the export failed");
  }
  g_aTotal[0] = _Seconds(Start, State);
  const U64 Lines = _Lines(Path);
  g_aPerLine[0] = g_aTotal[0] / (double)std::max<U64>(Lines, 1);
  State.counters["lines"] = (double)Lines;
}

void BM_ObjdumpLines(benchmark::State& State, SUBJECT* s) {
  if (!s->Ok) return State.SkipWithError("no trace recorded");
  const std::string Out = s->Dir.filePath("objdump.txt").toStdString();
  const auto Start = std::chrono::steady_clock::now();
  for (auto _ : State) {
    if (!BENCH_Spawn({"arm-none-eabi-objdump", "-d", "-l", s->Elf}, Out.c_str()))
      return State.SkipWithError("arm-none-eabi-objdump failed");
  }
  const U64 Lines = _Lines(QString::fromStdString(Out));
  g_aPerLine[1] = _Seconds(Start, State) / (double)std::max<U64>(Lines, 1);
  State.counters["lines"] = (double)Lines;
}

// Find All of a register name, looking everywhere, into a new page each time.
void BM_FindAll(benchmark::State& State, SUBJECT* s) {
  if (!s->Ok) return State.SkipWithError("no trace recorded");
  CFindInTraceDialog* pDialog = CFindInTraceDialog::GetInstance();
  pDialog->m_FindText = QStringLiteral("R3");
  pDialog->m_LookIn = -1;
  CFindResultsWindow* pResults = CFindResultsWindow::GetInstance();
  const auto Start = std::chrono::steady_clock::now();
  int Matches = 0;
  for (auto _ : State) {
    pDialog->FindAll();
    State.PauseTiming();
    Matches = (int)pResults->GetCurrentPage().Results.size();
    pResults->Clear();
    State.ResumeTiming();
  }
  State.counters["matches"] = Matches;
  g_aTotal[1] = _Seconds(Start, State);
  State.counters["lines"] = (double)s->pWin->GetTotalLineCount();
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  BENCH_ARGS Args = BENCH_Init(argc, argv, "TRACE_EXPORT_BENCH_DATA");
  SUBJECT* s = _Subject();
  std::printf("trace of %s: %llu instructions\n", kElf, (unsigned long long)s->NumInsts);
  benchmark::RegisterBenchmark("TraceExport", BM_TraceExport, s)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  benchmark::RegisterBenchmark("ObjdumpLines", BM_ObjdumpLines, s)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("FindAll", BM_FindAll, s)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(1);
  BENCH_Run(Args, nullptr);
  if (g_aPerLine[0] > 0 && g_aPerLine[1] > 0)
    std::printf("\nExport per line / objdump -d -l per line (goal: at most 1.5): %.2f\n",
                g_aPerLine[0] / g_aPerLine[1]);
  if (g_aTotal[0] > 0 && g_aTotal[1] > 0)
    std::printf("Find All / export of the same trace (goal: at most 1): %.2f\n",
                g_aTotal[1] / g_aTotal[0]);
  return 0;
}
