// Painting one full viewport of the code profile window's tree (bars on, the functions of a
// firmware whose every instruction has a fetch count) beside a plain QTreeView over a
// QStandardItemModel with the same texts in a viewport of the same size; the goal is a ratio
// of at most 2.
//
// The file: --data=PATH, or CODE_PROFILE_BENCH_DATA, or a first argument; by default the
// firmware that bench/make-dwarf-subject writes (build/dwarf_subject/subject.elf), else the
// trace test firmware.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>
#include <string>
#include <vector>

#include "bench/bench_core.h"
#include "bench/bench_ratio.h"
#include "bench/code_profile_subject.h"
#include "device/instcache.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "symbols/code.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"

namespace {

const int VIEW_WIDTH = 900;  // the window's size
const int VIEW_HEIGHT = 700; // the window's size

std::string _sPath;
CCodeProfileWindow* _pWin = nullptr;
QTreeView* _pPlain = nullptr;
QStandardItemModel* _pPlainModel = nullptr;

// Opens the program, gives every instruction of every function a fetch count and builds both
// views.
bool _Load() {
  if (_pWin) return true;
  if (ELF_Open(QString::fromStdString(_sPath)) != 0) return false;
  if (!TEST_OpenProgram(_sPath, true)) return false;
  Core::UpdateInstCache(false);
  _pWin = new CCodeProfileWindow();
  _pWin->resize(VIEW_WIDTH, VIEW_HEIGHT);
  _pWin->show();
  _pWin->OnProgramFileOpened(QString::fromStdString(_sPath));
  if (_pWin->IsEmpty()) _pWin->Init();
  CPBENCH_FetchEveryInstruction();
  CCodeProfileDataModel* pModel = _pWin->GetModel();
  pModel->UpdateStatistics();
  pModel->NotifyTopLevelChanged();
  // The plain view: the same texts in the same columns.
  const int Rows = pModel->rowCount(), Cols = pModel->columnCount();
  _pPlainModel = new QStandardItemModel(Rows, Cols);
  for (int r = 0; r < Rows; r++) {
    for (int c = 0; c < Cols; c++)
      _pPlainModel->setData(_pPlainModel->index(r, c), pModel->index(r, c).data());
  }
  _pPlain = new QTreeView();
  _pPlain->setModel(_pPlainModel);
  _pPlain->setUniformRowHeights(true);
  _pPlain->resize(_pWin->GetTreeView()->size());
  _pPlain->show();
  for (int c = 0; c < Cols; c++)
    _pPlain->setColumnWidth(c, _pWin->GetTreeView()->columnWidth(c));
  return Rows > 0;
}

void _Paint(benchmark::State& State, QWidget* pViewport) {
  QImage Image(pViewport->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    QPainter p(&Image);
    pViewport->render(&p);
  }
}

void PaintCodeProfile(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no functions");
  _Paint(State, _pWin->GetTreeView()->viewport());
  State.counters["rows"] = (double)_pWin->GetModel()->rowCount();
}

void PaintPlainTree(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has no functions");
  _Paint(State, _pPlain->viewport());
}

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "PaintCodeProfile") return {{"PaintCodeProfile / plain tree", "PaintPlainTree"}};
  return {};
}

} // namespace

BENCHMARK(PaintCodeProfile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PaintPlainTree)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int QtArgc = 1;
  QApplication App(QtArgc, argv);
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "CODE_PROFILE_BENCH_DATA");
  if (!BENCH_LoadCorePlugin(CORE_PLUGIN_PATH)) return 1;
  _sPath = CPBENCH_SubjectPath(Args);
  BENCH_RATIO_REPORTER Reporter("time ours / reference (goal: at most 2)", _Refs);
  BENCH_Run(Args, &Reporter);
  delete _pPlain;
  delete _pPlainModel;
  delete _pWin;
  TEST_CloseProgram();
  ELF_Close();
  return 0;
}
