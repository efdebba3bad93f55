// Watch lines from the per-user file: 2,500, 5,000 and 10,000 "WatchedExpression" lines of a
// program that is loaded but not connected, put into a watch window as a start with a saved
// session does, and the window brought up to date once. The time per line stays about the same
// at every size when the work is linear in the number of lines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>

#include "gui/framework/CDockWindow.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "symbols/symdb.h"

namespace {

const char _WINDOW[] = "Watched Data 1";

void BM_WatchLinesFromUserFile(benchmark::State& State) {
  const int N = int(State.range(0));
  QStringList Lines;
  for (int i = 0; i < N; ++i) {
    Lines << "WatchedExpression=" + USERFILE_Quote(QString("v_int + %1").arg(i)) +
                 ", Window=" + _WINDOW;
  }
  const CUserFile File = CUserFile::FromText(QString(), Lines.join('\n'));
  int Rows = 0;
  for (auto _ : State) {
    State.PauseTiming();
    {
      QMainWindow Main;
      CDockWindow* pDock = new CDockWindow(&Main);
      pDock->setObjectName(_WINDOW);
      CWatchWindow* pWindow = new CWatchWindow(pDock);
      pWindow->SetName(_WINDOW);
      pDock->setWidget(pWindow);
      Main.addDockWidget(Qt::LeftDockWidgetArea, pDock);
      Main.resize(900, 700);
      Main.show();
      QCoreApplication::processEvents();
      State.ResumeTiming();
      pWindow->ConfigureUser(File);
      QCoreApplication::processEvents();
      State.PauseTiming();
      Rows = pWindow->GetTreeView()->model()->rowCount();
    }
    QCoreApplication::processEvents();
    State.ResumeTiming();
  }
  State.counters["lines"] = N;
  State.counters["rows"] = Rows;
  State.counters["s_per_line"] = benchmark::Counter(
      N, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WatchLinesFromUserFile)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (ELF_Open(WATCH_BENCH_ELF) != 0) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ELF_Close();
  return 0;
}
