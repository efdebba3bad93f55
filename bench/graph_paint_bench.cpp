// One paint of a data pane with one graph of 1,000,000 samples over the full range, beside
// QPainter::drawPolyline of every sample's step points into an image of the same size. The
// painter walks pixel columns and takes a dense column's extremes from the block cache, so its
// cost follows the width of the pane, not the number of samples. Prints both times and the ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <cmath>
#include <vector>

#include "bench/bench_ratio.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/graph.h"

namespace {

const U64 kSamples = 1000000;
const U64 kPeriod = 1000000; // ps between samples: 1 us
const int kWidth = 1200, kHeight = 300;

std::vector<double> s_Values;

U64 _Count() {
  return s_Values.size();
}
U64 _Time(U64 k) {
  return k * kPeriod;
}
double _Value(I32, U64 k) {
  return k < s_Values.size() ? s_Values[k] : 0;
}
I64 _Index(U64 t) {
  if (s_Values.empty()) return -1;
  return (I64)std::min<U64>(t / kPeriod, s_Values.size() - 1);
}
const GRAPH_SOURCE kSource = {_Count, _Count, _Time, _Value, _Index, nullptr};

// A sine with noise and steps: values change at most samples.
void _MakeSamples() {
  s_Values.resize(kSamples);
  U32 r = 12345;
  for (U64 k = 0; k < kSamples; k++) {
    r = r * 1103515245 + 12345;
    s_Values[k] =
        1000 * std::sin((double)k / 5000.0) + (double)((r >> 16) % 64) + (k / 100000 % 2 ? 300 : 0);
  }
}

struct PANE {
  CGraphPainter* pPainter = nullptr;
  PLOT_INFO Info = {};
};

// The full range in view, the value range fitted with a grid of about ten lines.
void _SetView(PANE* p) {
  PLOT_INFO& i = p->Info;
  i = PLOT_INFO{};
  i.DataLeft = 0;
  i.DataRight = (I64)((kSamples - 1) * kPeriod);
  i.DataWidth = i.DataRight;
  const int PlotWidth = p->pPainter->GetPlotWidth();
  i.PixelWidth = (double)i.DataWidth / PlotWidth;
  i.ViewportLeft = 0;
  i.ViewportWidth = i.DataWidth;
  i.ViewportRight = i.DataWidth;
  i.TimePerDiv = i.DataWidth / 10;
  i.Cursor = 0;
  i.CursorPinPercent = -1;
  double Low = 0, High = 0;
  p->pPainter->GetValueRange(0, i.DataRight, &Low, &High);
  const int PlotHeight = p->pPainter->GetPlotRect().height();
  i.ViewportBottom = Low;
  i.ViewportHeight = High - Low;
  i.ViewportTop = High;
  i.PixelHeight = (High - Low) / PlotHeight;
  i.ValuePerDiv = 200;
  i.DivHeight = i.ValuePerDiv / i.PixelHeight;
}

void BM_GraphPaint(benchmark::State& State, PANE* p) {
  QImage Target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  p->pPainter->render(&Target); // the first pass loads the fonts
  for (auto _ : State) {
    p->pPainter->render(&Target);
    benchmark::DoNotOptimize(Target.constBits());
  }
  State.counters["samples"] = (double)kSamples;
}

// Every sample's two step points (the hold to the next time, then the new value), mapped as
// the painter maps them, drawn as one polyline.
void BM_Polyline(benchmark::State& State, PANE* p) {
  QPolygonF Points;
  Points.reserve((qsizetype)(2 * kSamples));
  double Prev = s_Values[0];
  for (U64 k = 0; k < kSamples; k++) {
    const I64 t = (I64)(k * kPeriod);
    Points.append(p->pPainter->ValueToPoint(t, Prev));
    Points.append(p->pPainter->ValueToPoint(t, s_Values[k]));
    Prev = s_Values[k];
  }
  QImage Image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    QPainter Painter(&Image);
    Painter.fillRect(Image.rect(), Qt::white);
    Painter.setPen(GRAPH_GetDefaultColor(0));
    Painter.drawPolyline(Points);
    Painter.end();
    benchmark::DoNotOptimize(Image.constBits());
  }
  State.counters["points"] = (double)Points.size();
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  BENCH_ARGS Args = BENCH_Init(argc, argv, "GRAPH_PAINT_BENCH_DATA");
  _MakeSamples();
  GRAPH_SetSource(GRAPH_PANE_DATA, &kSource);
  static PANE Pane;
  Pane.pPainter = new CGraphPainter;
  Pane.pPainter->resize(kWidth, kHeight);
  Pane.pPainter->SetPlotFont(GetAppFont(FONT_APP));
  Pane.pPainter->SetPlotInfo(&Pane.Info);
  Pane.pPainter->AddGraph(QStringLiteral("value"), 0, 0, 4, true, QString());
  _SetView(&Pane);
  benchmark::RegisterBenchmark("GraphPaint", BM_GraphPaint, &Pane)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Polyline", BM_Polyline, &Pane)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  BENCH_RATIO_REPORTER Reporter("Time ratio (graph paint / polyline of every sample; goal at "
                                "most 0.1):",
                                [](const std::string& Name) {
                                  std::vector<std::pair<std::string, std::string>> Refs;
                                  if (Name == "GraphPaint")
                                    Refs.push_back({"GraphPaint / Polyline", "Polyline"});
                                  return Refs;
                                });
  BENCH_Run(Args, &Reporter);
  delete Pane.pPainter;
  GRAPH_ResetTable();
  return 0;
}
