// The script engine over three programs, each run through ESContext::eval: (a) 1,000,000
// iterations of arithmetic, an update of a global object's property and a call of a small
// script function; (b) sorting 1,000 numbers with a script compare function, 100 times;
// (c) 100,000 string concatenations, each followed by an indexOf call. Beside them in the
// same run, `node --jitless` runs the same texts as processes and times the programs
// themselves with Date.now(), so node's start-up is not counted. The ratios ours/node close
// the output; the goals are at most 10 for (a) and (c) and at most 20 for (b).
#include <benchmark/benchmark.h>

#include <QProcess>
#include <QString>
#include <chrono>
#include <memory>

#include "bench/bench_ratio.h"
#include "js/ESContext.h"

namespace {

struct PROGRAM {
  const char* name; // benchmark name after the engine's
  const char* text; // program text
  double result;    // the number it must give
};

const PROGRAM _PROGRAMS[] = {
    {"loop",
     "var o = {count: 0};\n"
     "function add(a, b) { return a + b; }\n"
     "var s = 0;\n"
     "for (var i = 0; i < 1000000; i++) {\n"
     "  s = add(s, i % 7) * 1;\n"
     "  o.count += 1;\n"
     "}\n"
     "s + o.count;\n",
     3999997},
    {"sort",
     "var total = 0;\n"
     "for (var k = 0; k < 100; k++) {\n"
     "  var a = [];\n"
     "  for (var i = 0; i < 1000; i++) a[i] = (i * 7919 + k) % 1000;\n"
     "  a.sort(function (x, y) { return x - y; });\n"
     "  total += a[999] - a[0];\n"
     "}\n"
     "total;\n",
     99900},
    {"strings",
     "var n = 0;\n"
     "for (var i = 0; i < 100000; i++) {\n"
     "  var s = 'item' + i;\n"
     "  if (s.indexOf('99') >= 0) n++;\n"
     "}\n"
     "n;\n",
     3691},
};

void _Engine(benchmark::State& State, const PROGRAM* P) {
  for (auto _ : State) {
    std::unique_ptr<ESContext> cx(ESContext::init());
    auto t0 = std::chrono::steady_clock::now();
    ESCompletion c = cx->eval(QString(), QString::fromLatin1(P->text));
    auto t1 = std::chrono::steady_clock::now();
    if (c.kind != ESCompletion::NORMAL || c.value.num != P->result) {
      State.SkipWithError("wrong result");
      break;
    }
    State.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}

void _Node(benchmark::State& State, const PROGRAM* P) {
  QString text = QStringLiteral("var t0 = Date.now();\n") + QString::fromLatin1(P->text) +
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

int main(int argc, char** argv) {
  for (const PROGRAM& P : _PROGRAMS) {
    std::string name(P.name);
    benchmark::RegisterBenchmark(("js_engine/" + name).c_str(), _Engine, &P)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("node_jitless/" + name).c_str(), _Node, &P)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  BENCH_RATIO_REPORTER Reporter(
      "Time ratio ours/node --jitless (goals: loop and strings at most 10, sort at most 20)",
      [](const std::string& Name) {
        std::vector<std::pair<std::string, std::string>> Refs;
        for (const PROGRAM& P : _PROGRAMS) {
          std::string name(P.name);
          if (Name == "js_engine/" + name + "/manual_time")
            Refs.emplace_back(name, "node_jitless/" + name + "/manual_time");
        }
        return Refs;
      });
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return 0;
}
