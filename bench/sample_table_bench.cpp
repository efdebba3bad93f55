// The sample table painting its viewport over a power store of 10,000,000 samples at the
// start, the middle and the end, beside a QTableView with uniform row heights over the same
// model in a viewport of the same size; and ExportCSV of 1,000,000 samples beside writing the
// same texts with QTextStream.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/strconv.h"
#include "gui/windows/timeline/CPowerSamplingModel.h"
#include "gui/windows/timeline/CTableWidget.h"
#include "gui/framework/power.h"

namespace {

const U32 _PAINT_SAMPLES = 10000000;
const U32 _EXPORT_SAMPLES = 1000000;
const int _WIDTH = 500, _HEIGHT = 600;

// Every benchmark here borrows this one model by raw pointer, so it has to outlive their tables
// and views. main creates it once QApplication exists and resets it before that object goes.
std::unique_ptr<CPowerSamplingModel> _pModel;

// Replaces the store's content with n generated samples, handed over in blocks of up to 100,000,
// so 10,000,000 samples take 100 calls.
void _Fill(U32 n) {
  POWER_ClearStore();
  POWER_SetMaxSamples(n);
  std::vector<U64> Block(100000);
  for (U32 Done = 0; Done < n;) {
    const U32 m = std::min<U32>((U32)Block.size(), n - Done);
    // The value goes in the high 32 bits and repeats every 9,000 samples; the low 32 bits step by
    // 100. Sample 9,001 gets value 3001 and low word 900,100. The low word is computed in 32 bits,
    // so it would wrap from sample 42,949,673 on, far above both sizes used here.
    for (U32 i = 0; i < m; i++)
      Block[i] = ((U64)(3000 + (Done + i) % 9000) << 32) | ((Done + i) * 100);
    POWER_AddSamples(Block.data(), m);
    Done += m;
  }
}

// 0 the start, 1 the middle, 2 the end.
int _Top(int Where, int Max) {
  // The middle rounds down: a maximum of 9 gives 4.
  return Where == 0 ? 0 : (Where == 1 ? Max / 2 : Max);
}

void BM_SampleTablePaint(benchmark::State& State) {
  CTableWidget Table;
  Table.SetModel(_pModel.get());
  Table.SetFont(QApplication::font());
  Table.resize(_WIDTH, _HEIGHT);
  Table.show();
  // Delivers the pending show and resize events first, so the scroll bar is updated for the final
  // viewport size.
  QCoreApplication::processEvents();
  Table.UpdateScrollBar();
  QScrollBar* pBar = Table.GetVerticalScrollBar();
  pBar->setValue(_Top((int)State.range(0), pBar->maximum()));
  QWidget* pViewport = Table.GetTable()->viewport();
  State.counters["rows"] = (double)Table.RowsPerPage();
  // grab() renders into a pixmap at once, so each pass paints in full without waiting for a paint
  // event.
  for (auto _ : State)
    pViewport->grab();
}
BENCHMARK(BM_SampleTablePaint)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_QTableViewPaint(benchmark::State& State) {
  CTableWidget Table; // only for the size of its viewport
  Table.SetModel(_pModel.get());
  Table.resize(_WIDTH, _HEIGHT);
  Table.show();
  QCoreApplication::processEvents();
  QTableView View;
  View.setModel(_pModel.get());
  View.verticalHeader()->hide();
  // Fixed mode keeps every row at the default height set next, so the view needn't measure the
  // contents of its rows.
  View.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  View.verticalHeader()->setDefaultSectionSize(QFontMetrics(QApplication::font()).height() + 3);
  View.setWordWrap(false);
  // The fixed size overrides what the view's own layout would give the viewport, so both
  // benchmarks paint the same area.
  View.viewport()->setFixedSize(Table.GetTable()->viewport()->size());
  View.resize(_WIDTH, _HEIGHT);
  View.show();
  QCoreApplication::processEvents();
  QScrollBar* pBar = View.verticalScrollBar();
  pBar->setValue(_Top((int)State.range(0), pBar->maximum()));
  for (auto _ : State)
    View.viewport()->grab();
}
BENCHMARK(BM_QTableViewPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SampleTableExportCSV(benchmark::State& State) {
  QTemporaryDir Dir;
  CTableWidget Table;
  Table.SetModel(_pModel.get());
  const QString Path = Dir.filePath(QStringLiteral("power.csv"));
  for (auto _ : State)
    benchmark::DoNotOptimize(Table.ExportCSV(Path));
}
// The count is fixed at two passes instead of being chosen from the measured time.
BENCHMARK(BM_SampleTableExportCSV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same texts as the export, asked of the model the same way, through QTextStream.
void BM_QTextStreamCSV(benchmark::State& State) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("ref.csv"));
  const int Rows = _pModel->rowCount(), Cols = _pModel->columnCount();
  for (auto _ : State) {
    QFile File(Path);
    File.open(QIODevice::WriteOnly | QIODevice::Text);
    // Declared after File and so destroyed before it: the stream flushes its buffer while the file
    // is still open, inside the timed pass.
    QTextStream Out(&File);
    for (int c = 0; c < Cols; c++) {
      Out << (c ? "," : "")
          << _pModel->headerData(c, Qt::Horizontal, SAMPLETABLE_ROLE_EXPORT).toString();
    }
    Out << '\n';
    for (int r = 0; r < Rows; r++) {
      for (int c = 0; c < Cols; c++) {
        Out << (c ? "," : "")
            << StrConv::QuoteCsv(
                   _pModel->data(_pModel->index(r, c), SAMPLETABLE_ROLE_EXPORT).toString());
      }
      Out << '\n';
    }
  }
}
BENCHMARK(BM_QTextStreamCSV)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  for (const char* s : {"0", "1", "2"}) {
    if (Name == std::string("BM_SampleTablePaint/") + s)
      return {{std::string("sample table paint / QTableView, at ") + s,
               std::string("BM_QTableViewPaint/") + s}};
  }
  // The paint names are compared whole, this one by its prefix. Whatever follows the prefix is
  // carried over, so an ending "/iterations:2" selects "BM_QTextStreamCSV/iterations:2".
  if (Name.rfind("BM_SampleTableExportCSV", 0) == 0)
    return {{"ExportCSV / QTextStream (goal at most 3)",
             "BM_QTextStreamCSV" + Name.substr(sizeof("BM_SampleTableExportCSV") - 1)}};
  return {};
}

} // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed; a value
  // already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  _pModel = std::make_unique<CPowerSamplingModel>();
  POWER_GetStore()->ValueScale = 1000000;
  // The paint runs first over the large store, the exports over the smaller one.
  _Fill(_PAINT_SAMPLES);
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)", _Refs);
  // The text is a pattern matched against benchmark names. It selects both paint benchmarks here
  // and both exports below, and takes the place of a filter given on the command line.
  benchmark::RunSpecifiedBenchmarks(&Reporter, "Paint");
  _Fill(_EXPORT_SAMPLES);
  benchmark::RunSpecifiedBenchmarks(&Reporter, "CSV");
  benchmark::Shutdown();
  // Left to static destruction, the model would outlive App.
  _pModel.reset();
  return 0;
}
