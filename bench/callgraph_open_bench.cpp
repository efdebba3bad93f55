// Opening the call graph window: building the graph and showing every function on the top level
// of a large Thumb firmware, then expanding 1,000 items, beside a plain QTreeView over a
// QStandardItemModel filled with the same rows and expanded as often; printed as a ratio.
//
// The file: --data=PATH, or CALLGRAPH_BENCH_DATA, or a first argument; by default the firmware
// that bench/make-dwarf-subject writes (build/dwarf_subject/subject.elf), else a test firmware.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTreeView>
#include <string>
#include <vector>

#include "bench/bench_core.h"
#include "bench/bench_ratio.h"
#include "core/sysvar.h"
#include "device/instcache.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callgraph/CCallGraphDataModel.h"
#include "gui/windows/callgraph/CCallGraphWindow.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"

namespace {

const int EXPANSIONS = 1000; // items expanded after the top level is shown

std::string _sPath;
CCallGraphWindow* _pWin = nullptr;

bool _Load() {
  if (_pWin) return true;
  if (ELF_Open(QString::fromStdString(_sPath)) != 0) return false;
  if (!TEST_OpenProgram(_sPath, true)) return false;
  Core::UpdateInstCache(false);
  SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 0); // every function on the top level
  _pWin = new CCallGraphWindow();
  _pWin->resize(900, 700);
  _pWin->show();
  return true;
}

// Expands up to EXPANSIONS items of a view breadth first, each with children; the count.
int _ExpandItems(QTreeView* pView) {
  QAbstractItemModel* pModel = pView->model();
  std::vector<QModelIndex> Queue;
  for (int i = 0; i < pModel->rowCount(); ++i)
    Queue.push_back(pModel->index(i, 0));
  int Done = 0;
  for (size_t k = 0; k < Queue.size() && Done < EXPANSIONS; ++k) {
    if (!pModel->hasChildren(Queue[k])) continue;
    pView->expand(Queue[k]);
    ++Done;
    for (int i = 0; i < pModel->rowCount(Queue[k]); ++i)
      Queue.push_back(pModel->index(i, 0, Queue[k]));
  }
  return Done;
}

// The rows the call graph shows, copied with their texts below the parent.
void _Copy(QAbstractItemModel* pFrom, const QModelIndex& From, QStandardItem* pTo) {
  for (int r = 0; r < pFrom->rowCount(From); ++r) {
    QList<QStandardItem*> Row;
    for (int c = 0; c < pFrom->columnCount(From); ++c)
      Row.append(new QStandardItem(pFrom->index(r, c, From).data().toString()));
    pTo->appendRow(Row);
    _Copy(pFrom, pFrom->index(r, 0, From), Row[0]);
  }
}

void OpenCallGraph(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file");
  int Expanded = 0;
  double InitMs = 0;
  for (auto _ : State) {
    QElapsedTimer Timer;
    Timer.start();
    _pWin->Clear();
    _pWin->Init();
    QApplication::processEvents();
    InitMs = Timer.nsecsElapsed() / 1e6;
    Expanded = _ExpandItems(_pWin->GetTreeView());
  }
  State.counters["top_level_ms"] = InitMs;
  State.counters["functions"] = (double)_pWin->GetCallGraphModel()->rowCount();
  State.counters["expanded"] = Expanded;
}

void OpenPlainTree(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file");
  // The same rows as the window shows once 1,000 items are expanded.
  _pWin->Clear();
  _pWin->Init();
  _ExpandItems(_pWin->GetTreeView());
  QStandardItemModel Rows;
  _Copy(_pWin->GetTreeView()->model(), QModelIndex(), Rows.invisibleRootItem());
  for (auto _ : State) {
    QStandardItemModel Model;
    for (int r = 0; r < Rows.rowCount(); ++r) {
      QList<QStandardItem*> Row;
      for (int c = 0; c < Rows.columnCount(); ++c)
        Row.append(Rows.item(r, c)->clone());
      Model.appendRow(Row);
      _Copy(&Rows, Rows.index(r, 0), Row[0]);
    }
    QTreeView View;
    View.setModel(&Model);
    View.resize(_pWin->GetTreeView()->size());
    View.show();
    QApplication::processEvents();
    _ExpandItems(&View);
  }
}

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "OpenCallGraph") return {{"OpenCallGraph / plain tree", "OpenPlainTree"}};
  return {};
}

} // namespace

BENCHMARK(OpenCallGraph)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenPlainTree)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int QtArgc = 1;
  QApplication App(QtArgc, argv);
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "CALLGRAPH_BENCH_DATA");
  if (!BENCH_LoadCorePlugin(CORE_PLUGIN_PATH)) return 1;
  _sPath = BENCH_SubjectPath(Args, CALLGRAPH_BENCH_SUBJECT, CALLGRAPH_BENCH_FALLBACK);
  BENCH_RATIO_REPORTER Reporter("time ours / reference", _Refs);
  BENCH_Run(Args, &Reporter);
  delete _pWin;
  TEST_CloseProgram();
  ELF_Close();
  return 0;
}
