// The script engine over a loop program: 1,000,000 iterations of arithmetic, an update of a
// global object's property and a call of a small script function, run through
// ESContext::eval. Beside it in the same run, `node --jitless` runs the same text as a
// process and times the loop itself with Date.now(), so node's start-up is not counted. The
// ratio ours/node closes the output; the goal is at most 10.
#include <benchmark/benchmark.h>

#include <QProcess>
#include <QString>
#include <chrono>
#include <memory>

#include "bench/bench_ratio.h"
#include "js/ESContext.h"

namespace {

const char _PROGRAM[] = "var o = {count: 0};\n"
                        "function add(a, b) { return a + b; }\n"
                        "var s = 0;\n"
                        "for (var i = 0; i < 1000000; i++) {\n"
                        "  s = add(s, i % 7) * 1;\n"
                        "  o.count += 1;\n"
                        "}\n"
                        "s + o.count;\n";

void _Engine(benchmark::State& State) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  for (auto _ : State) {
    auto t0 = std::chrono::steady_clock::now();
    ESCompletion c = cx->eval(QString(), QString::fromLatin1(_PROGRAM));
    auto t1 = std::chrono::steady_clock::now();
    if (c.kind != ESCompletion::NORMAL || c.value.num != 3999997) {
      State.SkipWithError("wrong result");
      break;
    }
    State.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}

void _Node(benchmark::State& State) {
  QString text = QStringLiteral("var t0 = Date.now();\n") + QString::fromLatin1(_PROGRAM) +
                 QStringLiteral("console.log(Date.now() - t0);\n");
  for (auto _ : State) {
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral("--jitless"), QStringLiteral("-e"), text});
    if (!node.waitForFinished(120000) || node.exitCode() != 0) {
      State.SkipWithError("node did not run");
      break;
    }
    bool ok = false;
    double ms = QString::fromLatin1(node.readAllStandardOutput()).trimmed().toDouble(&ok);
    if (!ok) {
      State.SkipWithError("node gave no time");
      break;
    }
    State.SetIterationTime(ms / 1000.0);
  }
}

} // namespace

BENCHMARK(_Engine)->Name("js_engine/loop")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(_Node)->Name("node_jitless/loop")->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  BENCH_RATIO_REPORTER Reporter("Time ratio ours/node --jitless (goal: at most 10)",
                                [](const std::string& Name) {
                                  std::vector<std::pair<std::string, std::string>> Refs;
                                  if (Name == "js_engine/loop/manual_time")
                                    Refs.emplace_back("loop", "node_jitless/loop/manual_time");
                                  return Refs;
                                });
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return 0;
}
