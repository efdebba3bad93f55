// Find All of a common word over a generated program of 200 source files, beside
// grep -n -o over the same texts. The files are the firmware fixture's C sources repeated
// with their names numbered; the search runs as the find dialog runs it, rows and results
// included.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "bench/bench_ratio.h"
#include "core/hostif.h"
#include "core/msg.h"
#include "gui/windows/source/CFindReplaceDialog.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/source/CSourceWindow.h"

namespace {

const int NUM_FILES = 200;
const char* const WORD = "return";

// The generated program: 200 files in a temporary folder.
struct SUBJECT {
  QTemporaryDir Dir;
  QStringList Paths;
};

SUBJECT* _Subject() {
  static SUBJECT s;
  if (!s.Paths.isEmpty()) return &s;
  const QDir Src(QStringLiteral(FIRMWARE_DIR "/sim"));
  const QStringList Names = Src.entryList({QStringLiteral("*.c")}, QDir::Files, QDir::Name);
  for (int i = 0; i < NUM_FILES && !Names.isEmpty(); i++) {
    const QString Path = s.Dir.filePath(QStringLiteral("f%1_").arg(i) + Names[i % Names.size()]);
    QFile::copy(Src.filePath(Names[i % Names.size()]), Path);
    s.Paths.append(Path);
  }
  return &s;
}

void _FindAll(benchmark::State& State, SUBJECT* p) {
  CFindReplaceDialog* D = CFindReplaceDialog::GetInstance();
  D->m_ProjectFiles = p->Paths;
  D->Ui.comboBoxLookIn->setCurrentIndex(CFindReplaceDialog::LOOK_IN_PROJECT);
  D->m_FindText = QString::fromLatin1(WORD);
  int Found = 0;
  for (auto _ : State) {
    Found = D->FindAll();
    CFindResultsWindow::GetInstance()->Clear();
  }
  State.counters["matches"] = Found;
}

void _Grep(benchmark::State& State, SUBJECT* p) {
  std::vector<std::string> Args = {"grep", "-n", "-o", "-i", "-F", WORD};
  for (const QString& Path : p->Paths)
    Args.push_back(Path.toStdString());
  bool Ok = true;
  for (auto _ : State)
    Ok = Ok && BENCH_Spawn(Args, "/dev/null");
  if (!Ok) State.SkipWithError("grep failed");
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  APP_SetGuiThread();
  MSG_InitCatalogue();
  BENCH_ARGS Args = BENCH_Init(argc, argv, "FIND_BENCH_DATA");
  SUBJECT* p = _Subject();
  benchmark::RegisterBenchmark("FindAll", _FindAll, p)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("Grep", _Grep, p)->Unit(benchmark::kMillisecond)->UseRealTime();
  BENCH_RATIO_REPORTER Reporter("Time ratios (ours / grep -n -o; goal at most 3):",
                                BENCH_OneRef("FindAll", "Grep"));
  BENCH_Run(Args, &Reporter);
  return 0;
}
