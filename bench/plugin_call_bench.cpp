// Plug-in function calls: 10,000 calls through CJavaScript::CallFunction of a function with
// two number arguments and an array result (each call a one-line program text compiled and
// run, the result converted to a list), beside `node --jitless` evaluating the same call texts
// with eval in a loop (timed inside node, so its start-up is not counted). Goal: at most 10.
// It also runs the engine's loop program under the execution time limit at 0 and at 1,000 ms,
// the price of the check per instruction.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>

#include "bench/bench_ratio.h"
#include "core/sysvar.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptManager.h"

namespace {

constexpr int CALLS = 10000;

const char* const FUNCTION_TEXT = "function update(a, b) { return [a + b, a * b, a - b]; }\n";
const char* const LOOP_TEXT = "var o = {count: 0};\n"
                              "function add(a, b) { return a + b; }\n"
                              "function update() { var s = 0;\n"
                              "  for (var i = 0; i < 1000000; i++) { s = add(s, i % 7) * 1; "
                              "o.count += 1; }\n"
                              "  return [s]; }\n";

// A loaded RTOS script of the text, or null.
CJavaScript* _Load(const QTemporaryDir& Dir, const char* sName, const char* sText) {
  const QString Path = Dir.filePath(sName);
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly)) return nullptr;
  File.write(QByteArray("function init() {}\n") + sText);
  File.close();
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  pManager->UnloadAll();
  if (pManager->LoadScript(JS_TYPE_RTOS, Path) != 0) return nullptr;
  return pManager->GetScript(Path);
}

void _Calls(benchmark::State& State) {
  QTemporaryDir Dir;
  CJavaScript* pScript = _Load(Dir, "calls.js", FUNCTION_TEXT);
  if (pScript == nullptr) {
    State.SkipWithError("the script did not load");
    return;
  }
  for (auto _ : State) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < CALLS; i++) {
      QVariant Result;
      if (pScript->CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {QString::number(i), "7"}, &Result) != 0 ||
          Result.toList().size() != 3) {
        State.SkipWithError("wrong result");
        return;
      }
    }
    State.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  CJavaScriptManager::GetInstance()->UnloadAll();
}

void _NodeCalls(benchmark::State& State) {
  const QString Text = QString::fromLatin1(FUNCTION_TEXT) +
                       QStringLiteral("var t0 = Date.now(), n = 0;\n"
                                      "for (var i = 0; i < %1; i++) {\n"
                                      "  var r = eval('update(' + i + ',7)\\n');\n"
                                      "  n += r.length;\n"
                                      "}\n"
                                      "console.log(Date.now() - t0);\n")
                           .arg(CALLS);
  for (auto _ : State) {
    QProcess Node;
    Node.start(QStringLiteral("node"), {QStringLiteral("--jitless"), QStringLiteral("-e"), Text});
    bool Ok = false;
    double Ms = 0;
    if (Node.waitForFinished(600000) && Node.exitCode() == 0)
      Ms = QString::fromLatin1(Node.readAllStandardOutput()).trimmed().toDouble(&Ok);
    if (!Ok) {
      State.SkipWithError("node did not run");
      return;
    }
    State.SetIterationTime(Ms / 1000.0);
  }
}

// The loop program as a plug-in function under a time limit (0: none).
void _Loop(benchmark::State& State, I64 Limit) {
  QTemporaryDir Dir;
  CJavaScript* pScript = _Load(Dir, "loop.js", LOOP_TEXT);
  if (pScript == nullptr) {
    State.SkipWithError("the script did not load");
    return;
  }
  SYSVAR_SetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, Limit);
  for (auto _ : State) {
    const auto t0 = std::chrono::steady_clock::now();
    QVariant Result;
    pScript->CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {}, &Result);
    State.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  SYSVAR_SetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 0);
  CJavaScriptManager::GetInstance()->UnloadAll();
}

} // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("plugin_calls/10000", _Calls)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("node_jitless_eval/10000", _NodeCalls)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("plugin_loop/limit_0", _Loop, I64(0))
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("plugin_loop/limit_1000", _Loop, I64(1000))
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  BENCH_RATIO_REPORTER Reporter(
      "Time ratio ours/node --jitless (goal: plug-in calls at most 10; the loop with the limit "
      "at 1,000 ms beside the loop without)",
      [](const std::string& Name) {
        std::vector<std::pair<std::string, std::string>> Refs;
        if (Name == "plugin_calls/10000/manual_time")
          Refs.emplace_back("calls", "node_jitless_eval/10000/manual_time");
        if (Name == "plugin_loop/limit_1000/manual_time")
          Refs.emplace_back("limit 1000/limit 0", "plugin_loop/limit_0/manual_time");
        return Refs;
      });
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return 0;
}
