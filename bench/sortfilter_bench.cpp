// The sort/filter proxy's filter pass: a two-letter text filter over a tree of 100,000 items
// (1,000 top-level rows of 100 children) through CSortFilter::InvalidateFilter, beside
// QSortFilterProxyModel with recursive filtering and the same fixed-string, case-insensitive
// rule over the same model in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSortFilterProxyModel>

#include "bench/bench_ratio.h"
#include "gui/framework/CSortFilter.h"
#include "gui/widgets/CTreeView.h"
#include "tests/gui/framework/testtreemodel.h"

namespace {

const int _TOP_ROWS = 1000;       // top-level rows
const int _CHILDREN = 100;        // children of each
const int _MATCH_EVERY = 37;      // one child in this many contains the letters
const char* const _FILTER = "ab"; // the filter text

CTestTreeModel* _pModel = nullptr; // the shared subject

CTestTreeModel* _Model() {
  if (_pModel) return _pModel;
  _pModel = new CTestTreeModel();
  QStringList Top;
  for (int Row = 0; Row < _TOP_ROWS; ++Row)
    Top << QString("node %1").arg(Row);
  _pModel->AppendRows(QModelIndex(), Top, "");
  int n = 0;
  for (int Row = 0; Row < _TOP_ROWS; ++Row) {
    QStringList Names;
    for (int Child = 0; Child < _CHILDREN; ++Child, ++n)
      Names << (n % _MATCH_EVERY == 0 ? QString("xAb%1").arg(n) : QString("item %1").arg(n));
    _pModel->AppendRows(_pModel->index(Row, 0), Names, "");
  }
  return _pModel;
}

void BM_CSortFilter(benchmark::State& State) {
  CTreeView View; // its delegate receives the highlights, as in a window
  CSortFilter Proxy(&View, _Model());
  Proxy.setSourceModel(_Model());
  Proxy.ColumnFilters[0] = SORTFILTER_ParseFilter(_FILTER, COL_TEXT, 0);
  for (auto _ : State)
    Proxy.InvalidateFilter();
  State.counters["shown top rows"] = Proxy.rowCount();
}
BENCHMARK(BM_CSortFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QSortFilterProxyModel(benchmark::State& State) {
  QSortFilterProxyModel Proxy;
  Proxy.setSourceModel(_Model());
  Proxy.setRecursiveFilteringEnabled(true);
  Proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  Proxy.setFilterKeyColumn(0);
  bool Upper = false;
  for (auto _ : State) {
    // Another spelling of the same text makes the proxy filter again.
    Proxy.setFilterFixedString(Upper ? QString(_FILTER).toUpper() : QString(_FILTER));
    Upper = !Upper;
  }
  State.counters["shown top rows"] = Proxy.rowCount();
}
BENCHMARK(BM_QSortFilterProxyModel)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "BM_CSortFilter")
    return {{"CSortFilter / QSortFilterProxyModel", "BM_QSortFilterProxyModel"}};
  return {};
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)", _Refs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  delete _pModel;
  return 0;
}
