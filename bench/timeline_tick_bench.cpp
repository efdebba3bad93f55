// One tick of the timeline window's periodic update with full batches, as a user's tick costs
// it: the real window, shown at 1,600 x 900 with its three panes, takes 200,000 instructions of
// work_m3_O2's trace (recorded once on the simulated board) into the call-level reconstruction
// with the PC in front, 25,000 data samples of two expressions and 10,000 power samples into
// their graphs, and the repaint it asks for is painted; beside the 20 ms repaint period of the
// tick. A second line times the three fetches alone (no window work, no painting).
// Goal: at most 1. Prints the ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_gui.h"
#include "bench/bench_ratio.h"
#include "bench/timeline_subject.h"
#include "core/itrace.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/framework/viewtick.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/framework/power.h"
#include "gui/windows/timeline/timeline.h"
#include "gui/windows/timeline/timeline_update.h"
#include "values/CExpression.h"

namespace {

const double REPAINT_PERIOD_S = TIMELINE_REPAINT_MS / 1000.0;
const int kWidth = 1600;
const int kHeight = 900;
// The three panes cover the same 100 ms, so that "Fit Width" draws each across the whole
// width: the trace's batch at one instruction per cycle of a 2 MHz clock (it has no time
// stamps), the data ring's 100,000 samples 1 us apart, the power ring's 50,000 2 us apart.
const U64 kCpuFreq = 2000000;
const U32 kNumExprs = 2;
const U64 kDataRecord = 8 + 8 * kNumExprs; // time stamp, then one F64 per expression
const U64 kDataRingBatches = 4;
const U64 kPowerRingBatches = 5;
const U64 kPowerStepUs = 2;
const qint64 kTickStepMs = 1000; // clock step between ticks: every interval is due
const int kPaintTimeoutMs = 10000;

// The tick's clock: each iteration moves it on so that the fetches, the repaint and the status
// are due.
qint64 s_Now = 1000000;
qint64 _Clock() {
  return s_Now;
}

ELF_FILE* s_pProgram = nullptr;
ELFP_PROGRAM_FILE_FUNC* s_pfOldProgramFile = nullptr;
ELF_FILE* _ProgramFile() {
  return s_pProgram;
}

// Counts the paint events of the watched widgets.
class CPaintCounter : public QObject {
public:
  int Count[PLOTPANE_NUM] = {};
  QObject* apWatched[PLOTPANE_NUM] = {};
  bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint) {
      for (int n = 0; n < PLOTPANE_NUM; n++)
        Count[n] += pWatched == apWatched[n];
    }
    return false;
  }
};

// The window, its paint counter and the streams the stores are fed from; the sample stamps run
// on over the iterations and the rings wrap, as they do while a target streams.
struct TICK_SUBJECT {
  SUBJECT* s = nullptr;
  CTimelineWindow* w = nullptr;
  CPaintCounter Painted;
  U64 NextData = 0;
  U64 NextPower = 0;
  std::vector<U8> DataBlock;
  std::vector<U64> PowerBlock;
  bool Ok = false;
};

// One batch of each sampling store, and the trace taken anew: the timeline module forgets what
// it took, so the code pane takes the store's 200,000 instructions again with the PC in front.
void _FillStores(TICK_SUBJECT* t) {
  TIMELINE_Reset();
  t->DataBlock.resize(TIMELINE_DATA_BATCH * kDataRecord);
  for (U64 i = 0; i < TIMELINE_DATA_BATCH; i++) {
    const U64 n = t->NextData++;
    const double aValue[kNumExprs] = {(double)(n % 97), (double)(n % 13) * 0.5};
    memcpy(&t->DataBlock[i * kDataRecord], &n, 8);
    memcpy(&t->DataBlock[i * kDataRecord + 8], aValue, sizeof(aValue));
  }
  FIFO_Write(DSAMPLE_GetRing(), t->DataBlock.data(), t->DataBlock.size());
  t->PowerBlock.resize(TIMELINE_POWER_BATCH);
  for (U64 i = 0; i < TIMELINE_POWER_BATCH; i++) {
    const U64 n = t->NextPower++;
    t->PowerBlock[i] = (n % 50) << 32 | (U32)(n * kPowerStepUs);
  }
  POWER_AddSamples(t->PowerBlock.data(), TIMELINE_POWER_BATCH);
  s_Now += kTickStepMs;
}

// Every batch was taken whole: the module holds the batch and the PC, the rings hold nothing
// unread.
bool _TookAll() {
  return TIMELINE_GetTotalAddrs() == TIMELINE_FETCH_BUFFER_SIZE &&
         TIMELINE_GetFifoPending(DSAMPLE_GetRing()) == 0 &&
         TIMELINE_GetFifoPending(&POWER_GetStore()->RawSamples) == 0;
}

// One tick, then the event loop until each of the three painters painted.
bool _TickAndPaint(TICK_SUBJECT* t) {
  int aBefore[PLOTPANE_NUM];
  std::memcpy(aBefore, t->Painted.Count, sizeof(aBefore));
  t->w->OnPeriodicUpdateTimeout();
  return BENCH_WaitFor(
      [t, &aBefore] {
        for (int n = 0; n < PLOTPANE_NUM; n++) {
          if (t->Painted.Count[n] == aBefore[n]) return false;
        }
        return true;
      },
      kPaintTimeoutMs);
}

// The stores, the sampled expressions and the shown window; the first tick builds the graphs
// and loads what the first paint needs, the following fill the rings.
bool _Prepare(TICK_SUBJECT* t) {
  SUBJECT* s = t->s;
  if (!s->Ok) return false;
  s_pProgram = s->pFile;
  s_pfOldProgramFile =
      ELFP_SetProgramFileFunc(_ProgramFile); // the window's timeline runs over the program
  ITRACE_Init(TIMELINE_CODE_BATCH + 16, kCpuFreq);
  ITRACE_AddInsts(TIMELINE_CODE_BATCH, s->Addrs.data() + 1, 0, nullptr, true, false, 0, nullptr);
  CDataSamplingSetupModel* pSetup = CDataSamplingWindow::GetInstance()->GetSetupModel();
  pSetup->Expressions = {CExpression("a"), CExpression("b")};
  if (DSAMPLE_SetDataLimit(kDataRingBatches * TIMELINE_DATA_BATCH * kDataRecord / 1000) != 0) {
    return false;
  }
  DSAMPLE_ResetBuffer();
  POWER_PrepareStores();
  if (!POWER_SetMaxSamples(kPowerRingBatches * TIMELINE_POWER_BATCH)) return false;
  PLOTPANE_SetClock(_Clock);
  t->w = new CTimelineWindow;
  t->w->GetPeriodicTimer()->stop(); // the benchmark runs the ticks
  t->w->resize(kWidth, kHeight);
  t->w->show();
  if (!BENCH_WaitFor([t] { return t->w->windowHandle() && t->w->windowHandle()->isExposed(); },
                     kPaintTimeoutMs)) {
    std::fprintf(stderr, "The window was not exposed.\n");
    return false;
  }
  const GRAPH_WINDOW_FORM& f = t->w->Form();
  t->Painted.apWatched[PLOTPANE_DATA] = f.graphPainterData;
  t->Painted.apWatched[PLOTPANE_POWER] = f.graphPainterPower;
  t->Painted.apWatched[PLOTPANE_CODE] = f.timelinePainter;
  for (QObject* p : t->Painted.apWatched)
    p->installEventFilter(&t->Painted);
  // Until both rings are full: from then on each tick sees the same amount of data.
  for (U64 n = 0; n < std::max(kDataRingBatches, kPowerRingBatches); n++) {
    _FillStores(t);
    if (!_TickAndPaint(t) || !_TookAll()) return false;
  }
  return DSAMPLE_GetRing()->ItemSize == kDataRecord &&
         GRAPH_GetCount(GRAPH_PANE_DATA) == (I32)kNumExprs && GRAPH_GetCount(GRAPH_PANE_POWER) > 0;
}

// One tick of the window with full batches, up to the three panes painted, with the time
// scale drop-down at the given item.
void BM_TimelineTick(benchmark::State& State, TICK_SUBJECT* t, const char* sTimeScale) {
  if (!t->Ok) {
    State.SkipWithError("no trace recorded, no store or no window");
    return;
  }
  QComboBox* pScale = t->w->Form().comboBoxTimeScale;
  pScale->setCurrentIndex(pScale->findText(QLatin1String(sTimeScale)));
  if (pScale->currentText() != QLatin1String(sTimeScale)) {
    State.SkipWithError("no such time scale");
    return;
  }
  bool Whole = true;
  for (auto _ : State) {
    State.PauseTiming();
    _FillStores(t);
    QCoreApplication::processEvents(); // nothing of the previous iteration left
    State.ResumeTiming();
    const bool Painted = _TickAndPaint(t);
    State.PauseTiming();
    Whole = Whole && Painted && _TookAll();
    State.ResumeTiming();
  }
  if (!Whole) State.SkipWithError("a batch was not taken whole or a pane was not painted");
  // What the panes showed at the last tick.
  const PLOT_INFO* pCode = t->w->GetPlotInfo(PLOTPANE_CODE);
  const PLOT_INFO* pData = t->w->GetPlotInfo(PLOTPANE_DATA);
  State.counters["code_view_ps"] = (double)pCode->ViewportWidth;
  State.counters["code_records"] = (double)t->w->Form().timelinePainter->GetVisible().size();
  State.counters["data_view_ps"] = (double)pData->ViewportWidth;
  State.counters["functions"] = (double)_TL.Funcs.NumItems;
}

// The three fetches alone over the same stores and graphs: what the tick costs without the
// window's refresh, following and painting.
void BM_FetchOnly(benchmark::State& State, TICK_SUBJECT* t) {
  if (!t->Ok) {
    State.SkipWithError("no trace recorded, no store or no window");
    return;
  }
  std::vector<U64> Buffer(TIMELINE_FETCH_BUFFER_SIZE);
  U64 Taken = 0;
  for (auto _ : State) {
    State.PauseTiming();
    _FillStores(t);
    State.ResumeTiming();
    Taken += TIMELINE_FetchDataSamples();
    Taken += TIMELINE_FetchPowerSamples();
    Taken += TIMELINE_FetchCodeTrace(Buffer.data(), t->s->Addrs[0]);
  }
  benchmark::DoNotOptimize(Taken);
  const U64 PerTick = TIMELINE_DATA_BATCH + TIMELINE_POWER_BATCH + TIMELINE_FETCH_BUFFER_SIZE;
  if (Taken != (U64)State.iterations() * PerTick) {
    State.SkipWithError("a batch was not taken whole");
  }
}

// The reference: the repaint period of the tick.
void BM_RepaintPeriod(benchmark::State& State) {
  for (auto _ : State)
    State.SetIterationTime(REPAINT_PERIOD_S);
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir Home;
  BENCH_UseOwnHome(Home);
  QApplication App(argc, argv);
  BENCH_ARGS Args = BENCH_Init(argc, argv, "TIMELINE_TICK_BENCH_DATA");
  static TICK_SUBJECT Tick;
  Tick.s = _Subject();
  Tick.Ok = _Prepare(&Tick);
  // The whole data in view (every sample and call level drawn), and a closer view.
  const struct {
    const char* sName;
    const char* sTimeScale;
  } aViews[] = {{"TimelineTick/FitWidth", "Fit Width"}, {"TimelineTick/100us", "100 us / Div"}};
  for (const auto& v : aViews) {
    benchmark::RegisterBenchmark(v.sName, BM_TimelineTick, &Tick, v.sTimeScale)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("FetchOnly", BM_FetchOnly, &Tick)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("RepaintPeriod", BM_RepaintPeriod)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  const std::string Ref = "RepaintPeriod/manual_time";
  BENCH_RATIO_REPORTER Reporter(
      "Time ratio (tick / repaint period; goal at most 1; the fetches alone for reading):",
      [Ref](const std::string& Name) {
        std::vector<std::pair<std::string, std::string>> Refs;
        if (Name.rfind("TimelineTick/", 0) == 0 || Name == "FetchOnly")
          Refs.push_back({Name + " / " + Ref, Ref});
        return Refs;
      });
  BENCH_Run(Args, &Reporter);
  delete Tick.w;
  PLOTPANE_SetClock(nullptr);
  ELFP_SetProgramFileFunc(s_pfOldProgramFile);
  ITRACE_Exit();
  TIMELINE_Deinit();
  return 0;
}
