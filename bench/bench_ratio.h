// The console reporter of the benchmarks that run a reference tool in the same run: it prints
// the results and, at the end, the time ratio of each of our benchmarks to its references
// (of the medians, when the benchmarks are repeated).
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class BENCH_RATIO_REPORTER : public benchmark::ConsoleReporter {
public:
  // The references of a benchmark, each as (label of the ratio line, reference benchmark).
  typedef std::function<std::vector<std::pair<std::string, std::string>>(const std::string&)>
      REFS_FUNC;

  BENCH_RATIO_REPORTER(const char* sTitle, REFS_FUNC pfRefs)
      : m_sTitle(sTitle), m_pfRefs(std::move(pfRefs)) {}

  void ReportRuns(const std::vector<Run>& aRun) override {
    ConsoleReporter::ReportRuns(aRun);
    for (const Run& r : aRun) {
      if (r.error_occurred) continue;
      // With repetitions the median stands for the benchmark; the other aggregates do not.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      std::string Name = r.run_name.str(); // without the suffix of UseRealTime
      const std::string Suffix = "/real_time";
      if (Name.size() > Suffix.size() &&
          Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) == 0)
        Name.resize(Name.size() - Suffix.size());
      m_Time[Name] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%s\n", m_sTitle);
    for (const auto& Entry : m_Time) {
      for (const auto& Ref : m_pfRefs(Entry.first)) {
        auto It = m_Time.find(Ref.second);
        if (It != m_Time.end())
          std::printf("  %-40s %6.2f\n", Ref.first.c_str(), Entry.second / It->second);
      }
    }
  }

private:
  const char* m_sTitle;
  REFS_FUNC m_pfRefs;
  std::map<std::string, double> m_Time;
};

// The value of an option "NAME=VALUE" given as sName "NAME=", or null when sArg is another.
inline const char* BENCH_Option(const char* sArg, const char* sName) {
  const size_t n = std::strlen(sName);
  return std::strncmp(sArg, sName, n) == 0 ? sArg + n : nullptr;
}

// The command line of a benchmark program that takes a file.
struct BENCH_ARGS {
  const char* sDataPath;    // --data=PATH, else the environment variable's value; may be null
  std::vector<char*> aRest; // what Google Benchmark left: the program, then other arguments
  bool Console;             // no --benchmark_format= given: the ratio lines go with the output
};

// Takes --data=PATH out of the arguments, hands the rest to Google Benchmark and keeps what it
// leaves. sEnv names the environment variable that gives the file when no option does.
inline BENCH_ARGS BENCH_Init(int argc, char** argv, const char* sEnv) {
  BENCH_ARGS a = {std::getenv(sEnv), {}, true};
  for (int i = 0; i < argc; i++) {
    if (const char* sPath = BENCH_Option(argv[i], "--data="))
      a.sDataPath = sPath;
    else
      a.aRest.push_back(argv[i]);
  }
  for (const char* sArg : a.aRest)
    a.Console = a.Console && !BENCH_Option(sArg, "--benchmark_format=");
  int NumArgs = int(a.aRest.size());
  benchmark::Initialize(&NumArgs, a.aRest.data());
  a.aRest.resize((size_t)NumArgs);
  return a;
}

// The file a benchmark program opens: a first argument, else --data=PATH or the environment
// variable, else sDefault; with sFallback, sDefault only when that file exists, else sFallback.
inline std::string BENCH_SubjectPath(const BENCH_ARGS& Args, const char* sDefault,
                                     const char* sFallback = nullptr) {
  if (Args.aRest.size() > 1) return Args.aRest[1];
  if (Args.sDataPath) return Args.sDataPath;
  struct stat St;
  return sFallback == nullptr || stat(sDefault, &St) == 0 ? sDefault : sFallback;
}

// Runs the registered benchmarks and shuts the library down; the reporter's ratio lines follow
// the console output only.
inline void BENCH_Run(const BENCH_ARGS& Args, BENCH_RATIO_REPORTER* pReporter) {
  if (Args.Console)
    benchmark::RunSpecifiedBenchmarks(pReporter);
  else
    benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

// The references of a program that compares one benchmark with one reference.
inline BENCH_RATIO_REPORTER::REFS_FUNC BENCH_OneRef(const std::string& Ours,
                                                    const std::string& Ref) {
  return [Ours, Ref](const std::string& Name) {
    std::vector<std::pair<std::string, std::string>> Refs;
    if (Name == Ours) Refs.push_back({Ours + " / " + Ref, Ref});
    return Refs;
  };
}

extern char** environ;

// Runs a program, its standard output to sOutPath; false unless it exits with 0.
inline bool BENCH_Spawn(const std::vector<std::string>& Args, const char* sOutPath) {
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, sOutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> Argv;
  for (const std::string& a : Args)
    Argv.push_back(const_cast<char*>(a.c_str()));
  Argv.push_back(nullptr);
  pid_t Pid;
  int Status = 0;
  bool Ok = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ) == 0 &&
            waitpid(Pid, &Status, 0) == Pid && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  posix_spawn_file_actions_destroy(&Actions);
  return Ok;
}
