// The hex editor painting a full page of 2,000 bytes and scrolling 10,000 lines, its host
// answering from memory, beside a QPlainTextEdit of the same size showing the same text (the
// editor's own line texts) and scrolled by as many lines.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <memory>

#include "bench/bench_ratio.h"
#include "core/memcache.h"
#include "gui/widgets/colors.h"
#include "gui/windows/memory/CHexEditor.h"

namespace {

const U64 _BASE = 0x20000000;
const U64 _SIZE = 1 << 20; // bytes the host answers
const int _SCROLL_LINES = 10000;
const int _WIDTH = 400, _HEIGHT = 1700; // 16 bytes a line, 125 lines: the whole page

std::vector<U8> _Memory;

int _Read(const HEX_EDITOR_MEM_ACCESS* pReq, U8* pData, U8* pStatus) {
  for (U64 i = 0; i < pReq->NumBytes; ++i) {
    const U64 o = pReq->Addr + i - _BASE;
    const bool In = pReq->Addr + i >= _BASE && o < _SIZE;
    pData[i] = In ? _Memory[o] : 0;
    pStatus[i] = In ? (U8)MEMCACHE_VALID : (U8)MEMCACHE_FAILED;
  }
  return (int)pReq->NumBytes;
}

const HEX_EDITOR_CALLBACKS* _Host() {
  static HEX_EDITOR_CALLBACKS s_Host{};
  s_Host.pfReadMemory = &_Read;
  return &s_Host;
}

std::unique_ptr<CHexEditor> _Editor() {
  auto p =
      std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), QStringLiteral("Bench"), _Host());
  p->SetToolbarVisible(false);
  p->SetBytesPerItem(1);
  p->Form.pTextEditor->setFixedSize(_WIDTH, _HEIGHT);
  p->show();
  QCoreApplication::processEvents();
  p->MoveView(_BASE, false);
  return p;
}

// The text the editor shows, line by line, for the plain text edit.
QString _EditorText(CHexEditor& e) {
  QStringList Lines;
  for (U32 l = 0; l < e.GetVisibleLines(); ++l)
    Lines << e.GetLineText((int)l);
  return Lines.join('\n');
}

void BM_HexEditorPaintPage(benchmark::State& State) {
  auto p = _Editor();
  State.counters["bytes"] = p->GetVisibleBytes();
  for (auto _ : State) {
    p->RepaintAll();
    p->Form.pTextEditor->viewport()->grab();
  }
}
BENCHMARK(BM_HexEditorPaintPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_QPlainTextEditPaintPage(benchmark::State& State) {
  auto p = _Editor();
  QPlainTextEdit Edit;
  Edit.setFont(p->Form.pTextEditor->font());
  Edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  Edit.setFixedSize(_WIDTH, _HEIGHT);
  Edit.setPlainText(_EditorText(*p));
  Edit.show();
  for (auto _ : State)
    Edit.viewport()->grab();
}
BENCHMARK(BM_QPlainTextEditPaintPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Each line scrolled reads the new line through the host and paints the view.
void BM_HexEditorScrollLines(benchmark::State& State) {
  auto p = _Editor();
  for (auto _ : State) {
    p->MoveView(_BASE, false);
    for (int i = 0; i < _SCROLL_LINES; ++i) {
      p->ScrollLines(-1);
      QCoreApplication::processEvents(); // paints what the scroll left to paint
    }
  }
}
BENCHMARK(BM_HexEditorScrollLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QPlainTextEditScrollLines(benchmark::State& State) {
  auto p = _Editor();
  QStringList Lines;
  const U32 Bpl = p->GetBytesPerLine();
  for (int i = 0; i < _SCROLL_LINES + (int)p->GetVisibleLines(); ++i) {
    p->MoveView(_BASE + (U64)i * Bpl, false);
    Lines << p->GetLineText(0);
  }
  QPlainTextEdit Edit;
  Edit.setFont(p->Form.pTextEditor->font());
  Edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  Edit.setFixedSize(_WIDTH, _HEIGHT);
  Edit.setPlainText(Lines.join('\n'));
  Edit.show();
  for (auto _ : State) {
    Edit.verticalScrollBar()->setValue(0);
    for (int i = 0; i < _SCROLL_LINES; ++i) {
      Edit.verticalScrollBar()->setValue(i + 1);
      QCoreApplication::processEvents();
    }
  }
}
BENCHMARK(BM_QPlainTextEditScrollLines)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "BM_HexEditorPaintPage")
    return {{"hex editor page / QPlainTextEdit", "BM_QPlainTextEditPaintPage"}};
  if (Name == "BM_HexEditorScrollLines")
    return {{"hex editor scroll / QPlainTextEdit", "BM_QPlainTextEditScrollLines"}};
  return {};
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  _Memory.resize(_SIZE);
  for (U64 i = 0; i < _SIZE; ++i)
    _Memory[i] = (U8)(i * 7 + 1);
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)", _Refs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return 0;
}
