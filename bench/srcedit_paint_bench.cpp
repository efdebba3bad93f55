// Painting one full viewport of a 50,000-line C file with syntax colours and line numbers on,
// through the source editor's own painting, beside QPlainTextEdit painting the same text in a
// viewport of the same size scrolled to the same line. A file given as the first argument
// replaces the generated one.
//
// Beside them, a file of one source line of 1 MB and of 5 MB opened in the editor and shown
// with one paint: the time per megabyte stays about the same when tokenizing and colouring are
// linear in the line's length.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <memory>

#include "bench/bench_ratio.h"
#include "core/sysvar.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CSourceEditor.h"

namespace {

const int _LINES = 50000;              // lines of the generated file
const int _WIDTH = 900, _HEIGHT = 700; // the viewport in pixels
const int _FIRST_LINE = 25000;         // first visible line

QString _Text;

QString _Generate() {
  QStringList Lines;
  for (int i = 0; i < _LINES; i++) {
    switch (i % 5) {
    case 0:
      Lines << QString("/* block %1 of the generated file */").arg(i);
      break;
    case 1:
      Lines << QString("static int value_%1 = %1; // a counter").arg(i);
      break;
    case 2:
      Lines << QString("int func_%1(int a, const char* s) {").arg(i);
      break;
    case 3:
      Lines << QString("\tif (a > %1) return printf(\"%%d\\n\", a);").arg(i);
      break;
    default:
      Lines << QString("\treturn a + value_%1; }").arg(i - 3);
      break;
    }
  }
  return Lines.join('\n');
}

// The editor as the source window shows it: scroll bars, code font, colours, line numbers.
void _ShowEditor(CSourceEditor& Editor, QScrollBar& H, QScrollBar& V) {
  Editor.SetScrollBars(&H, &V);
  Editor.SetEditorFont(GetAppFont(FONT_SRC_CODE));
  Editor.SetSyntaxColoring(true);
  Editor.SetShowLineNumbers(true);
  Editor.resize(_WIDTH, _HEIGHT);
  Editor.show();
}

void BM_CSourceEditorPaint(benchmark::State& State) {
  SYSVAR_SetInt(PREF_LINE_NUMBER_FREQ, 2);
  QScrollBar H(Qt::Horizontal), V(Qt::Vertical);
  CSourceEditor Editor;
  _ShowEditor(Editor, H, V);
  Editor.SetDocument(_Text, "/tmp/bench.c");
  Editor.UpdateScrollBars();
  Editor.ScrollToRow(_FIRST_LINE, false);
  for (auto _ : State) {
    Editor.ClearSpanCaches();   // every pass tokenizes, as after a scroll to new rows
    Editor.GetCanvas()->grab(); // renders whether or not the window is exposed
  }
}
BENCHMARK(BM_CSourceEditorPaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One line of State.range(0) megabytes of C tokens, without a line feed.
QString _LongLine(qsizetype Bytes) {
  const QString Piece = QStringLiteral("total += value_7 * 0x1F; /* c */ f(\"s\", 'c'); ");
  QString Line;
  Line.reserve(Bytes + Piece.size());
  while (Line.size() < Bytes)
    Line += Piece;
  Line.truncate(Bytes);
  return Line;
}

void BM_LongLineOpenedAndShown(benchmark::State& State) {
  const qsizetype Bytes = State.range(0) * 1024 * 1024;
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("long_line.c");
  {
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly)) {
      State.SkipWithError("cannot write the file");
      return;
    }
    f.write(_LongLine(Bytes).toUtf8());
  }
  QScrollBar H(Qt::Horizontal), V(Qt::Vertical);
  for (auto _ : State) {
    State.PauseTiming();
    {
      CSourceEditor Editor;
      _ShowEditor(Editor, H, V);
      QCoreApplication::processEvents();
      State.ResumeTiming();
      QFile f(Path);
      if (!f.open(QIODevice::ReadOnly)) State.SkipWithError("cannot read the file");
      Editor.SetDocument(QString::fromUtf8(f.readAll()), Path);
      Editor.UpdateScrollBars();
      Editor.ScrollToRow(0, false);
      Editor.GetCanvas()->grab();
      State.PauseTiming();
    }
    QCoreApplication::processEvents();
    State.ResumeTiming();
  }
  State.counters["MB"] = double(State.range(0));
  State.counters["s_per_MB"] =
      benchmark::Counter(double(State.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_LongLineOpenedAndShown)
    ->Arg(1)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_QPlainTextEditPaint(benchmark::State& State) {
  QPlainTextEdit Edit;
  Edit.setFont(GetAppFont(FONT_SRC_CODE));
  Edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  Edit.resize(_WIDTH, _HEIGHT);
  Edit.show();
  Edit.setPlainText(_Text);
  Edit.verticalScrollBar()->setValue(_FIRST_LINE);
  for (auto _ : State)
    Edit.viewport()->grab();
}
BENCHMARK(BM_QPlainTextEditPaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::vector<std::pair<std::string, std::string>> _Refs(const std::string& Name) {
  if (Name == "BM_CSourceEditorPaint")
    return {{"CSourceEditor / QPlainTextEdit", "BM_QPlainTextEditPaint"}};
  return {};
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  _Text = _Generate();
  if (argc > 1) {
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (f.open(QIODevice::ReadOnly)) _Text = QString::fromUtf8(f.readAll());
  }
  BENCH_RATIO_REPORTER Reporter("time ours / reference (below 1: ours is faster)", _Refs);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return 0;
}
