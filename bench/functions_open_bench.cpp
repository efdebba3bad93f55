// Filling the shown Functions window from a freshly opened symbol database, as the program open
// does: the rows made, sorted by name through the window's proxy, and the last column sized over
// every row. Each round opens the database again (untimed), so that no answer of the database
// is cached from the round before, as at start-up. Beside it, a plain QTreeView over a
// QStandardItemModel with the same texts, sorted by name and its last column sized to contents;
// printed as a ratio.
//
// The file: --data=PATH, or FUNCTIONS_BENCH_DATA, or a first argument; by default the firmware
// that bench/make-dwarf-subject writes (build/dwarf_subject/subject.elf), else a test firmware.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <string>
#include <vector>

#include "bench/bench_core.h"
#include "bench/bench_ratio.h"
#include "device/instcache.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callgraph/CFunctionsDataModel.h"
#include "gui/windows/callgraph/CFunctionsWindow.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"

namespace {

std::string _sPath;
CFunctionsWindow* _pWin = nullptr;

bool _Load() {
  if (_pWin) return true;
  ELF_InstallSrcLocServices(); // file names of source locations, as the application has them
  if (ELF_Open(QString::fromStdString(_sPath)) != 0) return false;
  if (!TEST_OpenProgram(_sPath, true)) return false;
  Core::UpdateInstCache(false);
  _pWin = new CFunctionsWindow();
  _pWin->resize(900, 700);
  _pWin->show();
  return true;
}

void OpenFunctions(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file");
  for (auto _ : State) {
    State.PauseTiming();
    _pWin->GetFunctionsModel()->Clear();
    ELF_Close();
    if (ELF_Open(QString::fromStdString(_sPath)) != 0) return State.SkipWithError("reopen");
    State.ResumeTiming();
    _pWin->Init();
    QApplication::processEvents();
  }
  State.counters["functions"] = (double)_pWin->GetFunctionsModel()->rowCount();
  State.counters["source_width"] =
      _pWin->GetTreeView()->header()->sectionSize(CFunctionsDataModel::COL_SOURCE);
}

void OpenPlainTree(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file");
  QAbstractItemModel* pFrom = _pWin->GetFunctionsModel();
  std::vector<QStringList> Rows;
  for (int r = 0; r < pFrom->rowCount(); ++r) {
    QStringList Row;
    for (int c = 0; c < pFrom->columnCount(); ++c)
      Row << pFrom->index(r, c).data().toString();
    Rows.push_back(Row);
  }
  for (auto _ : State) {
    QStandardItemModel Model;
    for (const QStringList& Texts : Rows) {
      QList<QStandardItem*> Row;
      for (const QString& Text : Texts)
        Row.append(new QStandardItem(Text));
      Model.appendRow(Row);
    }
    QTreeView View;
    View.setModel(&Model);
    View.setSortingEnabled(true);
    View.sortByColumn(0, Qt::AscendingOrder);
    View.resize(_pWin->GetTreeView()->size());
    View.show();
    View.resizeColumnToContents(Model.columnCount() - 1);
    QApplication::processEvents();
  }
}

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "OpenFunctions") return {{"OpenFunctions / plain tree", "OpenPlainTree"}};
  return {};
}

} // namespace

BENCHMARK(OpenFunctions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenPlainTree)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int QtArgc = 1;
  QApplication App(QtArgc, argv);
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "FUNCTIONS_BENCH_DATA");
  if (!BENCH_LoadCorePlugin(CORE_PLUGIN_PATH)) return 1;
  _sPath = BENCH_SubjectPath(Args, FUNCTIONS_BENCH_SUBJECT, FUNCTIONS_BENCH_FALLBACK);
  BENCH_RATIO_REPORTER Reporter("time ours / reference", _Refs);
  BENCH_Run(Args, &Reporter);
  delete _pWin;
  TEST_CloseProgram();
  ELF_Close();
  return 0;
}
