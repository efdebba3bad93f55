// A find results page of 100,000 results filled and its visible lines painted, beside a plain
// QPlainTextEdit given the same lines and painted. With --data=PATH (or FIND_RESULTS_BENCH_DATA)
// the lines of that file are the results instead.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextStream>

#include "bench/bench_ratio.h"
#include "core/hostif.h"
#include "core/msg.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/windows/source/CFindResultsWindow.h"

namespace {

const int NUM_RESULTS = 100000;

// A null path, a file that does not open and an empty file all lead to the generated lines, so the
// list is never empty.
QStringList _Lines(const char* sPath) {
  QStringList Lines;
  if (sPath != nullptr) {
    QFile f(QString::fromLocal8Bit(sPath));
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
      QTextStream In(&f);
      while (!In.atEnd())
        Lines.append(In.readLine());
    }
  }
  if (!Lines.isEmpty()) return Lines;
  // The word sits in "return_code", at column 33 for i = 0 and column 37 for i = 99999, as the
  // counter's digits push it right.
  for (int i = 0; i < NUM_RESULTS; i++)
    Lines.append(QStringLiteral("  x = compute_value(counter_%1) + return_code;").arg(i));
  return Lines;
}

void _FindResults(benchmark::State& State, const QStringList* pLines) {
  CFindResultsWindow* R = CFindResultsWindow::GetInstance();
  R->resize(800, 600);
  R->show();
  for (auto _ : State) {
    // The window is a single instance kept across iterations, so the last page is dropped before
    // the next fill.
    R->Clear();
    R->AddPage(QStringLiteral("return"), QStringLiteral("Find all 'return'"), true, 0, 0);
    for (int i = 0; i < pLines->size(); i++) {
      const QString& Line = pLines->at(i);
      const int Col = (int)Line.indexOf(QLatin1String("return"));
      // The 64-bit value holds the index in its upper half and the column in its lower: i = 2 with
      // column 33 gives 0x0000000200000021.
      R->AddTextResult(TRIPLE{1, i + 1, Col}, ((U64)(U32)i << 32) | (U32)Col, 6, Line);
    }
    R->UpdateSummary();
    // repaint() paints at once, inside the timed loop; update() would only queue the paint for an
    // event loop that does not run here.
    R->GetViewer()->GetCanvas()->repaint();
  }
  State.counters["lines"] = R->GetLineCount();
}

void _PlainTextEdit(benchmark::State& State, const QStringList* pLines) {
  QPlainTextEdit Edit;
  Edit.setReadOnly(true);
  Edit.resize(800, 600);
  Edit.show();
  for (auto _ : State) {
    Edit.clear();
    // Joining the lines is timed too, as part of the reference's fill.
    Edit.setPlainText(pLines->join(QLatin1Char('\n')));
    Edit.viewport()->repaint();
  }
}

} // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform plugin when constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  APP_SetGuiThread();
  MSG_InitCatalogue();
  BENCH_ARGS Args = BENCH_Init(argc, argv, "FIND_RESULTS_BENCH_DATA");
  // The benchmarks keep a pointer to this list, so it must outlive BENCH_Run.
  const QStringList Lines = _Lines(Args.sDataPath);
  benchmark::RegisterBenchmark("FindResults", _FindResults, &Lines)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("PlainTextEdit", _PlainTextEdit, &Lines)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  BENCH_RATIO_REPORTER Reporter("Time ratios (ours / QPlainTextEdit):",
                                BENCH_OneRef("FindResults", "PlainTextEdit"));
  BENCH_Run(Args, &Reporter);
  return 0;
}
