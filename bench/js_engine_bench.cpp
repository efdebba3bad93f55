// The script engine over programs run through ESContext::eval, each beside `node --jitless`
// running the same text in the same run (as a process that times the program itself with
// Date.now(), so node's start-up is not counted); the ratios ours/node close the output.
// - loop: 1,000,000 iterations of arithmetic, a property update and a call; calls: 1,000,000
//   calls of a two-argument function. Goal: at most 3.
// - sort: 1,000 numbers with a script compare function, 100 times; sort_1000 and sort_10000:
//   10 sorts of n and of 10n pseudo-random numbers, their growth printed beside n log n's.
// - strings: 100,000 concatenations each followed by indexOf; append_20000: a text built by
//   20,000 one-character appends; push_300000: an array built by 300,000 push calls.
// - rss/concat_index at n and 4n iterations of a function that appends to a text and reads
//   elements of an array of length 2^32 - 1 far apart: each run in its own process (this
//   program started again with --rss=NAME), its peak resident size as the counter peak_MiB,
//   node's beside it; rss/append at n and 4n: one text built by one-character appends in a
//   function. Bounded memory: the same peak at n and at 4n.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench/bench_ratio.h"
#include "js/ESContext.h"

namespace {

struct PROGRAM {
  const char* name; // benchmark name after the engine's
  const char* text; // program text
  double result;    // the number it must give
};

#define SORT_PROGRAM(n)                                                                            \
  "var bad = 0;\n"                                                                                 \
  "for (var k = 1; k <= 10; k++) {\n"                                                              \
  "  var a = [], x = k;\n"                                                                         \
  "  for (var i = 0; i < " #n "; i++) { x = (x * 16807) % 2147483647; a[i] = x; }\n"               \
  "  a.sort(function (p, q) { return p - q; });\n"                                                 \
  "  for (i = 1; i < " #n "; i++) if (a[i - 1] > a[i]) bad++;\n"                                   \
  "}\n"                                                                                            \
  "bad;\n"

#define RSS_PROGRAM(n)                                                                             \
  "function work(n) {\n"                                                                           \
  "  var a = [];\n"                                                                                \
  "  a.length = 4294967295;\n"                                                                     \
  "  var s = '', hits = 0;\n"                                                                      \
  "  for (var i = 0; i < n; i++) {\n"                                                              \
  "    s += 'abcdefghijklmnopqr';\n"                                                               \
  "    if (s.length > 4000) s = '';\n"                                                             \
  "    if (a[4000000000 - i] == undefined) hits++;\n"                                              \
  "    if (a[1000000 + i] == undefined) hits++;\n"                                                 \
  "  }\n"                                                                                          \
  "  return hits + s.length;\n"                                                                    \
  "}\n"                                                                                            \
  "work(" #n ");\n"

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
    {"calls",
     "function f(a, b) { return a < b ? a : b; }\n"
     "var s = 0;\n"
     "for (var i = 0; i < 1000000; i++) s += f(i, 500000);\n"
     "s;\n",
     374999750000.0},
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
    {"sort_1000", SORT_PROGRAM(1000), 0},
    {"sort_10000", SORT_PROGRAM(10000), 0},
    {"strings",
     "var n = 0;\n"
     "for (var i = 0; i < 100000; i++) {\n"
     "  var s = 'item' + i;\n"
     "  if (s.indexOf('99') >= 0) n++;\n"
     "}\n"
     "n;\n",
     3691},
    {"append_20000",
     "var s = '';\n"
     "for (var i = 0; i < 20000; i++) s += 'x';\n"
     "s.length;\n",
     20000},
    {"push_300000",
     "var a = [];\n"
     "for (var i = 0; i < 300000; i++) a.push(i);\n"
     "a.length + a[299999];\n",
     599999},
};

#define APPEND_PROGRAM(n)                                                                          \
  "function build(n) {\n"                                                                          \
  "  var s = '';\n"                                                                                \
  "  for (var i = 0; i < n; i++) s += 'x';\n"                                                      \
  "  return s.length;\n"                                                                           \
  "}\n"                                                                                            \
  "build(" #n ");\n"

const PROGRAM _RSS_PROGRAMS[] = {
    {"concat_index_50000", RSS_PROGRAM(50000), 100864},
    {"concat_index_200000", RSS_PROGRAM(200000), 403456},
    {"append_40000", APPEND_PROGRAM(40000), 40000},
    {"append_160000", APPEND_PROGRAM(160000), 160000},
};

// Runs a program in a fresh context: false when it failed or gave another number.
bool _Run(const PROGRAM* P, double* seconds) {
  std::unique_ptr<ESContext> cx(ESContext::init());
  auto t0 = std::chrono::steady_clock::now();
  ESCompletion c = cx->eval(QString(), QString::fromLatin1(P->text));
  auto t1 = std::chrono::steady_clock::now();
  *seconds = std::chrono::duration<double>(t1 - t0).count();
  return c.kind == ESCompletion::NORMAL && c.value.isNumber() && c.value.num == P->result;
}

void _Engine(benchmark::State& State, const PROGRAM* P) {
  for (auto _ : State) {
    double s = 0;
    if (!_Run(P, &s)) {
      State.SkipWithError("wrong result");
      break;
    }
    State.SetIterationTime(s);
  }
}

// Runs a process and returns its standard output's last line as a number, or false.
bool _Process(const QString& program, const QStringList& args, double* out) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(600000) || p.exitCode() != 0) return false;
  QStringList lines = QString::fromLatin1(p.readAllStandardOutput()).trimmed().split('\n');
  bool ok = false;
  *out = lines.last().trimmed().toDouble(&ok);
  return ok;
}

void _Node(benchmark::State& State, const PROGRAM* P) {
  QString text = QStringLiteral("var t0 = Date.now();\n") + QString::fromLatin1(P->text) +
                 QStringLiteral("console.log(Date.now() - t0);\n");
  for (auto _ : State) {
    double ms = 0;
    if (!_Process(QStringLiteral("node"), {QStringLiteral("--jitless"), QStringLiteral("-e"), text},
                  &ms)) {
      State.SkipWithError("node did not run");
      break;
    }
    State.SetIterationTime(ms / 1000.0);
  }
}

// Peak resident size of a program run alone in a process, in MiB.
void _EngineRss(benchmark::State& State, const PROGRAM* P) {
  double kib = 0;
  for (auto _ : State) {
    QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!_Process(self, {QStringLiteral("--rss=") + P->name}, &kib)) {
      State.SkipWithError("the program failed");
      break;
    }
  }
  State.counters["peak_MiB"] = kib / 1024.0;
}

void _NodeRss(benchmark::State& State, const PROGRAM* P) {
  QString text =
      QStringLiteral("var r = eval(%1);\n"
                     "console.log(require('fs').readFileSync('/proc/self/status', 'utf8')"
                     ".match(/VmHWM:\\s+(\\d+)/)[1]);\n")
          .arg(QString::fromLatin1("\"" + QByteArray(P->text).replace("\n", "\\n") + "\""));
  double kib = 0;
  for (auto _ : State) {
    if (!_Process(QStringLiteral("node"), {QStringLiteral("--jitless"), QStringLiteral("-e"), text},
                  &kib)) {
      State.SkipWithError("node did not run");
      break;
    }
  }
  State.counters["peak_MiB"] = kib / 1024.0;
}

// The child of an rss benchmark: runs the program and prints its peak resident size in KiB.
int _RssChild(const char* name) {
  for (const PROGRAM& P : _RSS_PROGRAMS) {
    if (std::strcmp(P.name, name) != 0) continue;
    double s = 0;
    if (!_Run(&P, &s)) {
      std::fprintf(stderr, "%s: wrong result\n", name);
      return 1;
    }
    // VmHWM, not ru_maxrss: the latter keeps the parent's peak across fork and exec.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 3;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmHWM:")) {
        std::printf("%s\n", line.mid(6).trimmed().split(' ').first().constData());
        return 0;
      }
    }
    return 4;
  }
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], "--rss=", 6) == 0) return _RssChild(argv[1] + 6);
  for (const PROGRAM& P : _PROGRAMS) {
    std::string name(P.name);
    benchmark::RegisterBenchmark(("js_engine/" + name).c_str(), _Engine, &P)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("node_jitless/" + name).c_str(), _Node, &P)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  for (const PROGRAM& P : _RSS_PROGRAMS) {
    std::string name(P.name);
    benchmark::RegisterBenchmark(("js_engine_rss/" + name).c_str(), _EngineRss, &P)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("node_jitless_rss/" + name).c_str(), _NodeRss, &P)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  BENCH_RATIO_REPORTER Reporter(
      "Time ratio ours/node --jitless (goals: loop and calls at most 3, strings, append and "
      "push at most 10, sort at most 20; sort_10000/sort_1000 is the growth at 10n, n log n "
      "gives 13.3)",
      [](const std::string& Name) {
        std::vector<std::pair<std::string, std::string>> Refs;
        for (const PROGRAM& P : _PROGRAMS) {
          std::string name(P.name);
          if (Name == "js_engine/" + name + "/manual_time")
            Refs.emplace_back(name, "node_jitless/" + name + "/manual_time");
        }
        if (Name == "js_engine/sort_10000/manual_time")
          Refs.emplace_back("growth sort_10000/sort_1000", "js_engine/sort_1000/manual_time");
        if (Name == "node_jitless/sort_10000/manual_time")
          Refs.emplace_back("node growth sort_10000/sort_1000",
                            "node_jitless/sort_1000/manual_time");
        return Refs;
      });
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return 0;
}
