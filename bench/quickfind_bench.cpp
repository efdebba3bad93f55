// One keystroke of the quick find popup in Function mode over every function of a program
// file: the completion model filters by the expression, ranks by the column of the first hit
// and sorts; beside QSortFilterProxyModel with the same QRegularExpression filter and Qt's own
// sort over the same list. The goal: at most 3 times the reference.
//
// The file: --data=PATH, or QUICKFIND_BENCH_DATA, or a first argument; by default
// QUICKFIND_BENCH_FILE (bench/make-debug-subject makes a large one, about 73,600 functions).
// The typed text: --text=TEXT, "get" by default.
//
// Beside them, the text search of a pattern that matches the empty string ("x*" as a regular
// expression) over 20 lines of 30,001 characters and over 40 such lines: the match rows built
// and filtered as the popup does, through the completion model's hit of each row; once over
// lines without a hit and once over lines with a hit at every column. Without hits the second
// size takes about twice the first when the work is linear; with a hit at every column both
// stop at the bound of listed hits.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QStringListModel>

#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "gui/widgets/quickfind.h"
#include "symbols/symdb.h"

namespace {

std::string _sPath;
QString _Text = QStringLiteral("get");
QStringList _Items; // display names ordered by lower-case name, as the popup lists them

bool _Load() {
  if (ELF_Open(QString::fromStdString(_sPath)) != 0) return false;
  for (ELF_SYM_HANDLE h : QUICKFIND_OrderSyms(ELF_GetFuncs()))
    _Items.append(ELF_GetSymDisplayName(h));
  return true;
}

void BM_QuickFindKeystroke(benchmark::State& State) {
  QStringListModel Source(_Items);
  CCompletionModel Proxy;
  Proxy.setSourceModel(&Source);
  QUICKFIND_Shared().Mode = QUICK_FIND_FUNC;
  int Rows = 0;
  for (auto _ : State) {
    QUICKFIND_Shared().SearchExpr = QUICKFIND_BuildExpr(_Text, QUICKFIND_OPTIONS());
    Proxy.Refresh();
    Rows = Proxy.rowCount();
    benchmark::DoNotOptimize(Rows);
  }
  State.counters["items"] = double(_Items.size());
  State.counters["rows"] = Rows;
}

void BM_QtSortFilterProxy(benchmark::State& State) {
  QStringListModel Source(_Items);
  QSortFilterProxyModel Proxy;
  Proxy.setSourceModel(&Source);
  Proxy.setDynamicSortFilter(false);
  int Rows = 0;
  for (auto _ : State) {
    Proxy.setFilterRegularExpression(QUICKFIND_BuildExpr(_Text, QUICKFIND_OPTIONS()));
    Proxy.invalidate();
    Proxy.sort(0, Qt::AscendingOrder);
    Rows = Proxy.rowCount();
    benchmark::DoNotOptimize(Rows);
  }
  State.counters["items"] = double(_Items.size());
  State.counters["rows"] = Rows;
}

// "x*" over State.range(0) lines of 30,001 copies of Fill, as the popup searches a document:
// the match rows built, then filtered and ranked by the hit of each row (CCompletionModel).
void _TextSearch(benchmark::State& State, QChar Fill) {
  const QStringList Lines(int(State.range(0)), QString(30001, Fill));
  const QUICKFIND_OPTIONS Regexp{false, false, false, true};
  QUICKFIND_Shared().Mode = QUICK_FIND_TEXT;
  int Rows = 0;
  for (auto _ : State) {
    QUICKFIND_Shared().SearchExpr = QUICKFIND_BuildExpr(QStringLiteral("x*"), Regexp);
    const QUICKFIND_TEXT_ROWS Text = QUICKFIND_BuildTextRows(Lines, QUICKFIND_Shared().SearchExpr);
    QStringListModel Source(Text.Items);
    CCompletionModel Proxy;
    Proxy.setSourceModel(&Source);
    Proxy.Refresh();
    Rows = Proxy.rowCount();
    benchmark::DoNotOptimize(Rows);
  }
  State.counters["lines"] = double(State.range(0));
  State.counters["rows"] = Rows;
}

// No character matches: only empty matches, at every column, which are no hits.
void BM_TextEmptyMatches(benchmark::State& State) {
  _TextSearch(State, QLatin1Char('a'));
}

// Every column a hit of one character: the rows stop at QUICKFIND_MAX_HITS.
void BM_TextHitAtEveryColumn(benchmark::State& State) {
  _TextSearch(State, QLatin1Char('x'));
}

BENCHMARK(BM_QuickFindKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextEmptyMatches)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextHitAtEveryColumn)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QtSortFilterProxy)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "BM_QuickFindKeystroke") {
    return {{"keystroke / QSortFilterProxyModel", "BM_QtSortFilterProxy"}};
  }
  return {};
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  std::vector<char*> aArgs;
  for (int i = 0; i < argc; i++) {
    if (const char* sText = BENCH_Option(argv[i], "--text="))
      _Text = QString::fromLocal8Bit(sText);
    else
      aArgs.push_back(argv[i]);
  }
  const BENCH_ARGS Args = BENCH_Init(int(aArgs.size()), aArgs.data(), "QUICKFIND_BENCH_DATA");
  _sPath = BENCH_SubjectPath(Args, QUICKFIND_BENCH_FILE);
  if (!_Load()) {
    std::fprintf(stderr, "cannot open %s\n", _sPath.c_str());
    return 1;
  }
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)", _Refs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  ELF_Close();
  return 0;
}
