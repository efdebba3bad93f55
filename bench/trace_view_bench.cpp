// The instruction trace window over the trace of a run of work_m3_O2 to test_done, recorded once
// on the simulated board and put into the trace store as the window's reads put it there:
// (a) the rebuild of the display model from the whole store (ProcessTraceBuffer) beside a bare
// pass that reads the same records with CHUNKBUF_Read and tests each against the current
// function's range, the least any rebuild costs; (b) painting one full viewport of expanded
// rows beside QPlainTextEdit painting the same lines (the window's own line texts) in a
// viewport of the same size. Goal for both: at most 2 times the reference. Prints both ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/trace_subject.h"
#include "core/chunkbuf.h"
#include "core/itrace.h"
#include "gui/widgets/colors.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/symdb.h"

namespace {

const char* const kElf = "work_m3_O2.elf";
const U32 kRunInsts = 1000000; // instructions per run: the trace ring holds 1 << 20
const U32 kRead = 200000;      // addresses per read, as the device reads them
const int kWidth = 900, kHeight = 700;

struct SUBJECT {
  U64 NumInsts = 0;
  CInstTraceWindow* pWin = nullptr;
  bool Ok = false;
};

SUBJECT* _Subject() {
  static SUBJECT s;
  static bool Done = false;
  if (Done) return &s;
  Done = true;
  const std::string Path = TEST_FirmwarePath(kElf);
  TEST_Start("SIM-M3-256K", kElf);
  static ELF_FILE* pFile = ELFP_Open(Path.c_str(), false); // the code image's bytes
  if (!pFile || !TRACEBENCH_InitCode(pFile, CORE_PLUGIN_PATH) ||
      ELF_Open(QString::fromStdString(Path)) != 0)
    return &s;
  const std::vector<U64> a = TRACEBENCH_Record(kRunInsts);
  if (a.empty()) return &s;
  ITRACE_Init(a.size() + 1, 1000000);
  for (size_t i = 0; i < a.size(); i += kRead) {
    U64 Dropped = 0;
    const U64 n = std::min<U64>(kRead, a.size() - i);
    ITRACE_AddInsts(n, a.data() + i, 0, nullptr, i == 0, false, 2, &Dropped);
  }
  s.NumInsts = ITRACE_GetNumInsts();
  s.pWin = CInstTraceWindow::GetInstance();
  s.pWin->resize(kWidth, kHeight);
  s.pWin->show();
  s.Ok = s.NumInsts == a.size();
  return &s;
}

void BM_TraceProcessBuffer(benchmark::State& State, SUBJECT* s) {
  if (!s->Ok) return State.SkipWithError("no trace recorded");
  for (auto _ : State) {
    s->pWin->Clear();
    s->pWin->ProcessTraceBuffer();
    benchmark::DoNotOptimize(s->pWin->GetRowCount());
  }
  State.SetItemsProcessed((int64_t)(State.iterations() * s->NumInsts));
  State.counters["rows"] = s->pWin->GetRowCount();
}

// Every record read in chunks and tested against the current function's range; a record
// outside it looks its function up.
void BM_BareRangePass(benchmark::State& State, SUBJECT* s) {
  if (!s->Ok) return State.SkipWithError("no trace recorded");
  std::vector<U64> aBuf(kRead);
  const CHUNKBUF* pStore = ITRACE_GetInstBuffer();
  for (auto _ : State) {
    CAddrRange Range;
    I64 Changes = 0;
    for (U64 i = 0; i < s->NumInsts; i += kRead) {
      const U64 n = std::min<U64>(kRead, s->NumInsts - i);
      CHUNKBUF_Read(pStore, (I64)i, (I64)n, aBuf.data());
      for (U64 k = 0; k < n; k++) {
        const U64 a = aBuf[k];
        if (a >= Range.Start && a < Range.End()) continue;
        const ELF_SYM_HANDLE f = ELF_GetFuncAtAddr(a, false);
        Range = f ? ELF_GetFuncAddrRange(f) : CAddrRange();
        Changes++;
      }
    }
    benchmark::DoNotOptimize(Changes);
  }
  State.SetItemsProcessed((int64_t)(State.iterations() * s->NumInsts));
}

// The view: rows expanded, scrolled so that the header of the middle row is at its top.
int _ScrollToMiddle(SUBJECT* s) {
  CInstTraceWindow* p = s->pWin;
  if (p->GetRowCount() == 0) p->ProcessTraceBuffer();
  p->ExpandAll();
  const I32 Row = p->GetRowCount() / 2;
  QScrollBar* pV = p->GetVScrollBar();
  pV->setValue(pV->value() + p->GetViewRect().top() - p->GetLineRect({Row, -1, 0}).top());
  return Row;
}

// The lines of the viewport, top down, as the window's texts give them.
QStringList _ViewLines(SUBJECT* s, I32 Row) {
  CInstTraceWindow* p = s->pWin;
  const int Wanted = p->GetViewRect().height() / std::max(p->GetLineHeight(), 1) + 1;
  QStringList Lines;
  for (I32 r = Row; r >= 0 && Lines.size() < Wanted; r--) {
    Lines << p->GetItemText({r, -1, 0});
    for (I32 k = p->GetRowInstCount(r) - 1; k >= 0 && Lines.size() < Wanted; k--)
      Lines << p->GetItemText({r, k, 0});
  }
  return Lines;
}

void BM_TraceViewPaint(benchmark::State& State, SUBJECT* s) {
  if (!s->Ok) return State.SkipWithError("no trace recorded");
  _ScrollToMiddle(s);
  s->pWin->GetCanvas()->grab(); // the code cache holds the instructions from now on
  for (auto _ : State)
    s->pWin->GetCanvas()->grab();
}

void BM_QPlainTextEditPaint(benchmark::State& State, SUBJECT* s) {
  if (!s->Ok) return State.SkipWithError("no trace recorded");
  const QStringList Lines = _ViewLines(s, _ScrollToMiddle(s));
  QPlainTextEdit Edit;
  Edit.setFont(GetAppFont(FONT_ASM_CODE));
  Edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  Edit.resize(s->pWin->GetCanvas()->size());
  Edit.show();
  Edit.setPlainText(Lines.join(QLatin1Char('\n')));
  for (auto _ : State)
    Edit.viewport()->grab();
  State.counters["lines"] = Lines.size();
}

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "TraceProcessBuffer") return {{"ProcessTraceBuffer / bare pass", "BareRangePass"}};
  if (Name == "TraceViewPaint") return {{"trace paint / QPlainTextEdit", "QPlainTextEditPaint"}};
  return {};
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  BENCH_ARGS Args = BENCH_Init(argc, argv, "TRACE_VIEW_BENCH_DATA");
  SUBJECT* s = _Subject();
  std::printf("trace of %s: %llu instructions\n", kElf, (unsigned long long)s->NumInsts);
  benchmark::RegisterBenchmark("TraceProcessBuffer", BM_TraceProcessBuffer, s)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BareRangePass", BM_BareRangePass, s)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("TraceViewPaint", BM_TraceViewPaint, s)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("QPlainTextEditPaint", BM_QPlainTextEditPaint, s)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime();
  BENCH_RATIO_REPORTER Reporter("Time ratio (ours / reference; goal at most 2):", _Refs);
  BENCH_Run(Args, &Reporter);
  return 0;
}
