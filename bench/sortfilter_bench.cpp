// The sort/filter proxy's filter pass: a two-letter text filter over a tree of 100,000 items
// (1,000 top-level rows of 100 children) through CSortFilter::InvalidateFilter, beside
// QSortFilterProxyModel with recursive filtering and the same fixed-string, case-insensitive
// rule over the same model in the same run. Two trees: one child in 37 holds the letters
// (dense), or one in 2,503 (sparse). Qt's proxy stops at the first matching child of a row, so
// in the dense tree it reads about a fifth of the items; ours reads every item in both, as it
// highlights every match and keeps a verdict per item.
//
// Two more measures show where the dense ratio comes from. A bare full walk (each item's row,
// display text searched for the letters, child count; nothing kept) is the least any pass that
// reads every item costs over this model. And the "whole tree" pair asks both proxies after the
// filter for the rows under every shown top-level row, as a view with every row expanded does:
// then Qt's proxy too reads every item.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSortFilterProxyModel>
#include <map>
#include <memory>

#include "bench/bench_ratio.h"
#include "gui/framework/CSortFilter.h"
#include "gui/widgets/CTreeView.h"
#include "tests/gui/framework/testtreemodel.h"

namespace {

const int _TOP_ROWS = 1000;       // top-level rows
const int _CHILDREN = 100;        // children of each
const int _DENSE = 37;            // one child in this many contains the letters
const int _SPARSE = 2503;         // the same, in the sparse tree
const char* const _FILTER = "ab"; // the filter text

std::map<int, std::unique_ptr<CTestTreeModel>> _Models; // the shared subjects by density

CTestTreeModel* _Model(int MatchEvery) {
  std::unique_ptr<CTestTreeModel>& pModel = _Models[MatchEvery];
  if (pModel) return pModel.get();
  pModel = std::make_unique<CTestTreeModel>();
  QStringList Top;
  for (int Row = 0; Row < _TOP_ROWS; ++Row)
    Top << QString("node %1").arg(Row);
  pModel->AppendRows(QModelIndex(), Top, "");
  int n = 0;
  for (int Row = 0; Row < _TOP_ROWS; ++Row) {
    QStringList Names;
    for (int Child = 0; Child < _CHILDREN; ++Child, ++n)
      Names << (n % MatchEvery == 0 ? QString("xAb%1").arg(n) : QString("item %1").arg(n));
    pModel->AppendRows(pModel->index(Row, 0), Names, "");
  }
  return pModel.get();
}

// The rows a proxy shows under its shown top-level rows; asking maps (and filters) them.
int _ShownChildren(const QAbstractItemModel& Proxy) {
  int n = 0;
  for (int Row = 0; Row < Proxy.rowCount(); ++Row)
    n += Proxy.rowCount(Proxy.index(Row, 0));
  return n;
}

// Our pass; Whole asks for the whole filtered tree after each.
void _RunOurs(benchmark::State& State, bool Whole) {
  CTestTreeModel* pModel = _Model((int)State.range(0));
  CTreeView View; // its delegate receives the highlights, as in a window
  CSortFilter Proxy(&View, pModel);
  Proxy.setSourceModel(pModel);
  Proxy.ColumnFilters[0] = SORTFILTER_ParseFilter(_FILTER, COL_TEXT, 0);
  int Shown = 0;
  for (auto _ : State) {
    Proxy.InvalidateFilter();
    if (Whole) Shown = _ShownChildren(Proxy);
  }
  State.counters["shown top rows"] = Proxy.rowCount();
  if (Whole) State.counters["shown children"] = Shown;
}

void BM_CSortFilter(benchmark::State& State) {
  _RunOurs(State, false);
}
BENCHMARK(BM_CSortFilter)->Arg(_DENSE)->Arg(_SPARSE)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CSortFilterWhole(benchmark::State& State) {
  _RunOurs(State, true);
}
BENCHMARK(BM_CSortFilterWhole)
    ->Arg(_DENSE)
    ->Arg(_SPARSE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The bare walk over every item, counting the rows that hold the letters.
int _Walk(const QAbstractItemModel& Model, const QModelIndex& Parent, const QString& Letters) {
  int Hits = 0;
  const int Rows = Model.rowCount(Parent);
  for (int Row = 0; Row < Rows; ++Row) {
    const QModelIndex Item = Model.index(Row, 0, Parent);
    if (Item.data(Qt::DisplayRole).toString().indexOf(Letters, 0, Qt::CaseInsensitive) >= 0)
      ++Hits;
    else if (Model.rowCount(Item) > 0)
      Hits += _Walk(Model, Item, Letters);
  }
  return Hits;
}

void BM_FullWalk(benchmark::State& State) {
  CTestTreeModel* pModel = _Model((int)State.range(0));
  const QString Letters(_FILTER);
  int Hits = 0;
  for (auto _ : State)
    benchmark::DoNotOptimize(Hits = _Walk(*pModel, QModelIndex(), Letters));
  State.counters["matches"] = Hits;
}
BENCHMARK(BM_FullWalk)->Arg(_DENSE)->Arg(_SPARSE)->Unit(benchmark::kMillisecond)->UseRealTime();

// Qt's proxy with the same rule; Whole asks for the whole filtered tree after each filter.
void _RunQt(benchmark::State& State, bool Whole) {
  QSortFilterProxyModel Proxy;
  Proxy.setSourceModel(_Model((int)State.range(0)));
  Proxy.setRecursiveFilteringEnabled(true);
  Proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  Proxy.setFilterKeyColumn(0);
  bool Upper = false;
  int Shown = 0;
  for (auto _ : State) {
    // Another spelling of the same text makes the proxy filter again.
    Proxy.setFilterFixedString(Upper ? QString(_FILTER).toUpper() : QString(_FILTER));
    Upper = !Upper;
    if (Whole) Shown = _ShownChildren(Proxy);
  }
  State.counters["shown top rows"] = Proxy.rowCount();
  if (Whole) State.counters["shown children"] = Shown;
}

void BM_QSortFilterProxyModel(benchmark::State& State) {
  _RunQt(State, false);
}
BENCHMARK(BM_QSortFilterProxyModel)
    ->Arg(_DENSE)
    ->Arg(_SPARSE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_QSortFilterProxyModelWhole(benchmark::State& State) {
  _RunQt(State, true);
}
BENCHMARK(BM_QSortFilterProxyModelWhole)
    ->Arg(_DENSE)
    ->Arg(_SPARSE)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  // Each of ours with the label of its ratio line and its Qt counterpart.
  static const char* const s_aapPair[][3] = {
      {"BM_CSortFilter/", "CSortFilter / QSortFilterProxyModel, 1 in ",
       "BM_QSortFilterProxyModel/"},
      {"BM_CSortFilterWhole/", "whole tree: ours / Qt, 1 in ", "BM_QSortFilterProxyModelWhole/"},
      {"BM_FullWalk/", "bare full walk / Qt, 1 in ", "BM_QSortFilterProxyModel/"},
  };
  for (const auto& Pair : s_aapPair) {
    const std::string Ours = Pair[0];
    if (Name.compare(0, Ours.size(), Ours) != 0) continue;
    const std::string Density = Name.substr(Ours.size());
    return {{Pair[1] + Density, Pair[2] + Density}};
  }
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
  _Models.clear();
  return 0;
}
