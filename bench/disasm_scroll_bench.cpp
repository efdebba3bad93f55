// Paging through 100,000 instruction lines of the disassembly window (Page Down on the real
// canvas, each page painted) beside arm-none-eabi-objdump -d of the same address range, and
// the side bar's paint of one view with the execution counters shown beside its paint
// without them; both printed as ratios.
//
// The file: --data=PATH, or DASM_SCROLL_BENCH_DATA, or a first argument; by default the Thumb
// program bench/make-dasm-subject writes at build time (about 165,000 instructions).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <string>
#include <vector>

#include "bench/bench_core.h"
#include "bench/bench_ratio.h"
#include "core/sysvar.h"
#include "device/instcache.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSideBar.h"
#include "symbols/code.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"

namespace {

const int VIEW_WIDTH = 900;   // the window's size
const int VIEW_HEIGHT = 700;  // the window's size
const U32 NUM_LINES = 100000; // instruction lines paged through
const U32 STEP = 10000;       // instruction starts asked per call

std::string _sPath;
CDisassemblyWindow* _pWin = nullptr;
U64 _Start = ~0ULL, _End = 0; // the range of the NUM_LINES instructions
std::vector<U64> _aAddrs;     // their addresses

// Opens the program as a session has it, finds the first NUM_LINES instructions from its
// lowest function, counts one fetch of each and shows the window.
bool _Load() {
  if (_pWin) return true;
  if (ELF_Open(QString::fromStdString(_sPath)) != 0) return false;
  if (!TEST_OpenProgram(_sPath, true)) return false;
  Core::UpdateInstCache(false);
  for (const CAddrRange& r : ELF_GetAllFuncAddrRanges())
    if (r.Size != 0 && r.Start < _Start) _Start = r.Start;
  if (_Start == ~0ULL) return false;
  std::vector<U64> a(STEP);
  for (U64 From = _Start; _aAddrs.size() < NUM_LINES;) {
    U32 n = 0;
    if (CODE_GetInstAddrs(From, From + STEP * 4, STEP, a.data(), &n) != 0 || n == 0) break;
    for (U32 i = 0; i < n && _aAddrs.size() < NUM_LINES; i++)
      _aAddrs.push_back(a[i]);
    From = a[n - 1] + 1;
  }
  if (_aAddrs.size() < NUM_LINES) return false;
  _End = _aAddrs.back() + 1;
  PROF_Reset();
  PROF_AddFetches((U32)_aAddrs.size(), _aAddrs.data());
  _pWin = CDisassemblyWindow::GetInstance();
  _pWin->resize(VIEW_WIDTH, VIEW_HEIGHT);
  _pWin->show();
  QCoreApplication::processEvents();
  return true;
}

// From the range's first line to its last, one Page Down and one paint per page.
void PageDown(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has too few instructions");
  QWidget* pCanvas = _pWin->GetCanvas();
  U64 Pages = 0;
  for (auto _ : State) {
    _pWin->ShowAddr(_Start, false, false);
    _pWin->SetCursor(QPoint(0, 0), false, false);
    pCanvas->repaint();
    while (_pWin->GetLineAddr(_pWin->GetTopLine()) < _End) {
      const U64 Top = _pWin->GetLineAddr(_pWin->GetTopLine());
      QKeyEvent Press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
      QApplication::sendEvent(pCanvas, &Press);
      pCanvas->repaint();
      QCoreApplication::processEvents();
      Pages++;
      if (_pWin->GetLineAddr(_pWin->GetTopLine()) <= Top)
        return State.SkipWithError("Page Down did not move the view");
    }
  }
  State.counters["lines"] = (double)NUM_LINES;
  State.counters["time/page"] =
      benchmark::Counter((double)Pages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Objdump(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has too few instructions");
  const std::string Range[] = {"--start-address=" + std::to_string(_Start),
                               "--stop-address=" + std::to_string(_End)};
  for (auto _ : State) {
    if (!BENCH_Spawn({"arm-none-eabi-objdump", "-d", Range[0], Range[1], _sPath}, "/dev/null"))
      return State.SkipWithError("arm-none-eabi-objdump failed");
  }
}

// One paint of the side bar over the view of the range's middle page; argument 1 shows the
// execution counters (every instruction fetched once), 0 hides them.
void PaintSideBar(benchmark::State& State) {
  if (!_Load()) return State.SkipWithError("cannot open the file or it has too few instructions");
  const bool Counts = State.range(0) != 0;
  SYSVAR_SetInt(PREF_SHOW_EXEC_COUNTERS_ASM, Counts ? 1 : 0);
  _pWin->SetPreference(PREF_SHOW_EXEC_COUNTERS_ASM, Counts ? 1 : 0);
  _pWin->ShowAddr(_aAddrs[NUM_LINES / 2], false, false);
  _pWin->UpdateSideBar();
  CSideBar* pBar = _pWin->GetSideBar();
  QCoreApplication::processEvents();
  QImage Image(pBar->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    QPainter p(&Image);
    pBar->render(&p);
  }
  State.counters["width"] = (double)pBar->width();
}

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "PageDown") return {{"PageDown / objdump -d of the range", "Objdump"}};
  if (Name == "PaintSideBar/1") return {{"side bar with counts / without", "PaintSideBar/0"}};
  return {};
}

} // namespace

BENCHMARK(PageDown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Objdump)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PaintSideBar)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int QtArgc = 1;
  QApplication App(QtArgc, argv);
  const BENCH_ARGS Args = BENCH_Init(argc, argv, "DASM_SCROLL_BENCH_DATA");
  _sPath = BENCH_SubjectPath(Args, DASM_SCROLL_BENCH_FILE);
  if (!BENCH_LoadCorePlugin(CORE_PLUGIN_PATH)) return 1;
  BENCH_RATIO_REPORTER Reporter("time ratios", _Refs);
  BENCH_Run(Args, &Reporter);
  delete _pWin;
  TEST_CloseProgram();
  ELF_Close();
  return 0;
}
