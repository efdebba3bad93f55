// One paint pass of a 1,600 x 400 code pane over the 10,000,000-address timeline of
// work_m3_O2's trace, at "Fit Width" and at 10 us per division, beside a bare QPainter pass
// that fills as many rectangles into an image of the same size as the pass collected records:
// the least drawing the boxes costs. Goals: at most 2 times the bare pass, and under 50 ms per
// pass (the pane repaints while the user drags). Prints both times and the ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "bench/bench_ratio.h"
#include "bench/timeline_subject.h"
#include "core/itrace.h"
#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CTimelinePainter.h"

namespace {

const int kWidth = 1600;
const int kHeight = 400;
const U64 kCpuFreq = 100000000; // without time stamps one instruction per cycle
const I64 kTenMicros = 10000000;

// The pane with its view state; Zoom 0 fits the trace, else the picoseconds per division.
struct PANE {
  PLOT_INFO Info = {};
  CTimelinePainter* pPainter = nullptr;
  int Collected = 0; // records the last pass collected
};

void _SetView(PANE* p, I64 TimePerDiv) {
  PLOT_INFO& i = p->Info;
  const U64 n = TIMELINE_GetTotalSteps();
  i.DataLeft = TIMELINE_InstIdxToTime((double)n - 1, nullptr);
  i.DataRight = TIMELINE_InstIdxToTime(0, nullptr);
  i.DataWidth = i.DataRight - i.DataLeft;
  i.DataBottom = 0;
  i.DataTop = TIMELINE_GetHighestLevel() - TIMELINE_GetLowestLevel() + 1;
  i.DataHeight = i.DataTop;
  const int Plot = p->pPainter->GetPlotWidth();
  const int Digit = std::max(1, p->pPainter->CharWidth());
  i.PixelWidth =
      TimePerDiv == 0 ? (double)(i.DataWidth / (Plot - 10)) : (double)TimePerDiv / (18.0 * Digit);
  i.TimePerDiv = TimePerDiv == 0 ? (I64)(36 * Digit * i.PixelWidth) : TimePerDiv;
  i.ViewportWidth = (I64)(Plot * i.PixelWidth);
  i.ViewportLeft = TimePerDiv == 0 ? i.DataLeft : i.DataLeft + i.DataWidth / 2;
  i.ViewportRight = i.ViewportLeft + i.ViewportWidth;
  i.PixelHeight = 1.0 / (p->pPainter->LineHeight() + 6);
  i.ViewportHeight = p->pPainter->GetPlotRect().height() * i.PixelHeight;
  i.ViewportTop = i.ViewportHeight;
  i.Cursor = i.ViewportLeft + i.ViewportWidth / 2;
  i.CursorX = p->pPainter->TimeToX(i.Cursor);
  i.CursorPinPercent = -1;
}

void BM_TimelinePaint(benchmark::State& State, PANE* p, I64 TimePerDiv) {
  if (!p->pPainter) {
    State.SkipWithError("no trace recorded");
    return;
  }
  _SetView(p, TimePerDiv);
  QImage Target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  p->pPainter->render(&Target); // the first pass loads the fonts and fills the name cache
  for (auto _ : State) {
    p->pPainter->render(&Target);
    benchmark::DoNotOptimize(Target.constBits());
  }
  p->Collected = (int)p->pPainter->GetVisible().size();
  State.counters["records"] = p->Collected;
}

// As many filled rectangles as the pass collected, spread over the pane.
void BM_BareFill(benchmark::State& State, PANE* p, I64 TimePerDiv) {
  if (!p->pPainter) {
    State.SkipWithError("no trace recorded");
    return;
  }
  _SetView(p, TimePerDiv);
  QImage Probe(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  p->pPainter->render(&Probe);
  const int n = std::max(1, (int)p->pPainter->GetVisible().size());
  QImage Image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const QColor Fill = GetShadedBaseColor(2);
  for (auto _ : State) {
    QPainter Painter(&Image);
    Painter.fillRect(Image.rect(), Qt::white);
    for (int k = 0; k < n; k++) {
      const int x = (int)((I64)k * kWidth / n);
      Painter.fillRect(QRect(x, kHeight - 40 - (k % 8) * 20, std::max(1, kWidth / n), 18), Fill);
    }
    Painter.end();
    benchmark::DoNotOptimize(Image.constBits());
  }
  State.counters["records"] = n;
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  BENCH_ARGS Args = BENCH_Init(argc, argv, "TIMELINE_BENCH_DATA");
  SUBJECT* s = _Subject();
  static PANE Pane;
  if (s->Ok) {
    for (U64 i = 0; i < s->Addrs.size(); i += kBatch) {
      const U32 n = (U32)std::min<U64>(kBatch, s->Addrs.size() - i);
      TIMELINE_AddInsts(n, s->Addrs.data() + i);
    }
    ITRACE_Init(s->Addrs.size() + 1, kCpuFreq);
    ITRACE_AddInsts(s->Addrs.size(), s->Addrs.data(), 0, nullptr, true, false, 0, nullptr);
    Pane.pPainter = new CTimelinePainter;
    Pane.pPainter->resize(kWidth, kHeight);
    Pane.pPainter->SetPlotFont(GetAppFont(FONT_APP));
    Pane.pPainter->SetPlotInfo(&Pane.Info);
  }
  const struct {
    const char* sOurs;
    const char* sBare;
    I64 TimePerDiv;
  } aViews[] = {{"TimelinePaintFitWidth", "BareFillFitWidth", 0},
                {"TimelinePaint10us", "BareFill10us", kTenMicros}};
  for (const auto& v : aViews) {
    benchmark::RegisterBenchmark(v.sOurs, BM_TimelinePaint, &Pane, v.TimePerDiv)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(v.sBare, BM_BareFill, &Pane, v.TimePerDiv)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  BENCH_RATIO_REPORTER Reporter(
      "Time ratio (paint pass / bare fill; goal at most 2, and a pass under 50 ms):",
      [](const std::string& Name) {
        std::vector<std::pair<std::string, std::string>> Refs;
        if (Name == "TimelinePaintFitWidth")
          Refs.push_back({Name + " / BareFillFitWidth", "BareFillFitWidth"});
        if (Name == "TimelinePaint10us") Refs.push_back({Name + " / BareFill10us", "BareFill10us"});
        return Refs;
      });
  BENCH_Run(Args, &Reporter);
  delete Pane.pPainter;
  ITRACE_Exit();
  TIMELINE_Deinit();
  return 0;
}
