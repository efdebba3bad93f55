// The terminal fed as a target feeds it: 10,000,000 bytes of 80-character lines in 4,000-byte
// pieces, one piece per millisecond of simulated time, the window shown and repainted every 20
// ms of it; beside QPlainTextEdit given the same lines with appendPlainText and repainted as
// often. It prints the time ratio and the time of the last repaint.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "bench/bench_ratio.h"
#include "core/hostif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/windows/terminal/CTerminalWindow.h"

namespace {

const int TOTAL_BYTES = 10000000;
const int PIECE_BYTES = 4000;
const int PIECES_PER_REPAINT = 20; // one piece per simulated millisecond

// The pieces: 80-character lines (79 characters and the line feed), 50 to a piece.
QStringList _Pieces() {
  QStringList Pieces;
  int Line = 0;
  for (int Bytes = 0; Bytes < TOTAL_BYTES; Bytes += PIECE_BYTES) {
    QString Piece;
    while (Piece.size() < PIECE_BYTES) {
      Piece += QStringLiteral("line %1: ").arg(Line++, 8, 10, QLatin1Char('0'));
      Piece += QString(79 - 15, QLatin1Char('x'));
      Piece += QLatin1Char('\n');
    }
    Pieces.append(Piece.left(PIECE_BYTES));
  }
  return Pieces;
}

void _Terminal(benchmark::State& State, const QStringList* pPieces) {
  // Docked, as the main window shows it.
  QMainWindow Main;
  CDockWindow* pDock = new CDockWindow(&Main);
  pDock->setObjectName("Terminal");
  CTerminalWindow* T = CTerminalWindow::GetInstance(pDock);
  pDock->setWidget(T);
  Main.addDockWidget(Qt::BottomDockWidgetArea, pDock);
  Main.resize(800, 600);
  Main.show();
  QCoreApplication::processEvents();
  double LastRepaintMs = 0;
  for (auto _ : State) {
    T->Clear();
    for (int i = 0; i < pPieces->size(); i++) {
      T->AddText(pPieces->at(i));
      if ((i + 1) % PIECES_PER_REPAINT != 0 && i + 1 != pPieces->size()) continue;
      QElapsedTimer Paint;
      Paint.start();
      QCoreApplication::processEvents(); // the end of the turn shows what it added
      T->GetForm().pTextViewer->GetCanvas()->repaint();
      LastRepaintMs = Paint.nsecsElapsed() / 1e6;
    }
  }
  State.counters["last_repaint_ms"] = LastRepaintMs;
  State.counters["lines"] = T->_GetLineCount();
  State.counters["canvas_shown"] = T->GetForm().pTextViewer->GetCanvas()->isVisible();
  delete T;
}

void _PlainTextEdit(benchmark::State& State, const QStringList* pPieces) {
  QPlainTextEdit Edit;
  Edit.setReadOnly(true);
  Edit.resize(800, 600);
  Edit.show();
  double LastRepaintMs = 0;
  for (auto _ : State) {
    Edit.clear();
    for (int i = 0; i < pPieces->size(); i++) {
      QString Piece = pPieces->at(i);
      if (Piece.endsWith(QLatin1Char('\n'))) Piece.chop(1);
      Edit.appendPlainText(Piece);
      if ((i + 1) % PIECES_PER_REPAINT != 0 && i + 1 != pPieces->size()) continue;
      QElapsedTimer Paint;
      Paint.start();
      QCoreApplication::processEvents();
      Edit.verticalScrollBar()->setValue(Edit.verticalScrollBar()->maximum());
      Edit.viewport()->repaint();
      LastRepaintMs = Paint.nsecsElapsed() / 1e6;
    }
  }
  State.counters["last_repaint_ms"] = LastRepaintMs;
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  APP_SetGuiThread();
  MSG_InitCatalogue();
  SYSVAR_SetInt(PREF_TERMINAL_DATA_LIMIT, TOTAL_BYTES / 1000);
  BENCH_ARGS Args = BENCH_Init(argc, argv, "TERMINAL_APPEND_BENCH_DATA");
  const QStringList Pieces = _Pieces();
  benchmark::RegisterBenchmark("TerminalAppend", _Terminal, &Pieces)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("PlainTextEdit", _PlainTextEdit, &Pieces)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  BENCH_RATIO_REPORTER Reporter("Time ratios (ours / QPlainTextEdit):",
                                BENCH_OneRef("TerminalAppend", "PlainTextEdit"));
  BENCH_Run(Args, &Reporter);
  return 0;
}
