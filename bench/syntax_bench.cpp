// The source tokenizer over a 5 MB C file as the source editor colours a document: the start
// state of every line, then every line's tokens with the gaps filled. Beside it in the same
// run, `cpp -fpreprocessed -E` over the same file (a whole process, comments and literals
// recognised, nothing included); the ratio ours/cpp closes the output. The same text made one
// line (line feeds become blanks) is tokenized as the source editor tokenizes a row: its time
// beside the lines' shows that the work grows with the length, not with its square.
//
// The text is the firmware fixtures' C sources repeated to 5 MB, or the file given with
// --data=PATH or in SYNTAX_BENCH_DATA.
#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "bench/bench_ratio.h"
#include "gui/widgets/syntax.h"

namespace {

const qsizetype _TEXT_SIZE = 5 * 1024 * 1024;

struct SUBJECT {
  QString Text;      // the document's text
  std::string Path;  // the same text as a file, for cpp
  QTemporaryDir Dir; // holds the written file
};

QByteArray _FixtureSources() {
  QByteArray One;
  QDirIterator It(QStringLiteral(FIRMWARE_DIR), {QStringLiteral("*.c"), QStringLiteral("*.h")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (It.hasNext()) {
    QFile f(It.next());
    if (f.open(QIODevice::ReadOnly)) One += f.readAll() + '\n';
  }
  QByteArray Text;
  while (!One.isEmpty() && Text.size() < _TEXT_SIZE)
    Text += One;
  return Text;
}

SUBJECT* _Subject(const char* sDataPath) {
  static SUBJECT s;
  QByteArray Bytes;
  if (sDataPath != nullptr) {
    QFile f(QString::fromLocal8Bit(sDataPath));
    if (f.open(QIODevice::ReadOnly)) Bytes = f.readAll();
  } else {
    Bytes = _FixtureSources();
  }
  s.Text = QString::fromLatin1(Bytes);
  s.Path = (s.Dir.path() + QStringLiteral("/subject.c")).toStdString();
  QFile Out(QString::fromStdString(s.Path));
  if (!Out.open(QIODevice::WriteOnly) || Out.write(Bytes) != Bytes.size()) s.Path.clear();
  return &s;
}

void _Tokenize(benchmark::State& State, const SUBJECT* p) {
  const QStringView Text(p->Text);
  QList<SYNTAX_RANGE> Ranges;
  QList<I32> Classes;
  I64 Tokens = 0;
  for (auto _ : State) {
    const QList<I32> Starts = SYNTAX_GetLineStartStates(Text);
    qsizetype Begin = 0;
    for (I32 StartState : Starts) {
      qsizetype End = Text.indexOf(QLatin1Char('\n'), Begin);
      if (End < 0) End = Text.size();
      I32 LineState = StartState;
      SYNTAX_Tokenize(SYNTAX_MODE_C, 0, Text.mid(Begin, End - Begin), Ranges, Classes, LineState);
      SYNTAX_FillGaps(Ranges, Classes, I32(End - Begin));
      Tokens += Ranges.size();
      Begin = End + 1;
    }
  }
  benchmark::DoNotOptimize(Tokens);
  State.SetBytesProcessed(I64(State.iterations()) * I64(p->Text.size()));
}

// The whole text as a single row: one tokenizing and one filling of the gaps.
void _TokenizeOneLine(benchmark::State& State, const SUBJECT* p) {
  QString Line = p->Text;
  Line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  QList<SYNTAX_RANGE> Ranges;
  QList<I32> Classes;
  I64 Tokens = 0;
  for (auto _ : State) {
    I32 LineState = SYNTAX_STATE_NONE;
    SYNTAX_Tokenize(SYNTAX_MODE_C, 0, QStringView(Line), Ranges, Classes, LineState);
    SYNTAX_FillGaps(Ranges, Classes, I32(Line.size()));
    Tokens += Ranges.size();
  }
  benchmark::DoNotOptimize(Tokens);
  State.SetBytesProcessed(I64(State.iterations()) * I64(Line.size()));
}

void _Cpp(benchmark::State& State, const SUBJECT* p) {
  bool Ok = !p->Path.empty();
  for (auto _ : State)
    Ok = Ok && BENCH_Spawn({"cpp", "-fpreprocessed", "-E", "-P", "-w", p->Path}, "/dev/null");
  if (!Ok) State.SkipWithError("cpp failed");
  State.SetBytesProcessed(I64(State.iterations()) * I64(p->Text.size()));
}

} // namespace

int main(int argc, char** argv) {
  BENCH_ARGS Args = BENCH_Init(argc, argv, "SYNTAX_BENCH_DATA");
  const SUBJECT* p = _Subject(Args.sDataPath);
  if (p->Text.isEmpty()) {
    std::fprintf(stderr, "no text to tokenize\n");
    return 1;
  }
  benchmark::RegisterBenchmark("Tokenize", _Tokenize, p)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("TokenizeOneLine", _TokenizeOneLine, p)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Cpp", _Cpp, p)->Unit(benchmark::kMillisecond)->UseRealTime();
  BENCH_RATIO_REPORTER Reporter(
      "Time ratios (ours / cpp -fpreprocessed -E, goal at most 2; one line / lines, goal at most "
      "2):",
      [](const std::string& Name) {
        std::vector<std::pair<std::string, std::string>> Refs;
        if (Name == "Tokenize") Refs.push_back({"Tokenize / Cpp", "Cpp"});
        if (Name == "TokenizeOneLine") Refs.push_back({"TokenizeOneLine / Tokenize", "Tokenize"});
        return Refs;
      });
  BENCH_Run(Args, &Reporter);
  return 0;
}
