// Start-up of the whole application against gdb-multiarch loading the same program, as whole
// processes run in alternating pairs:
// - the demonstration project: Tavio started with TAVIO_QUIT_WHEN_READY=1 (it leaves as soon as
//   the main window is ready and the project is open) against `gdb-multiarch -batch` on demo.elf;
// - a large program (bench/make-dwarf-subject, about 12 MB): Tavio opening a project whose
//   program it is against `gdb-multiarch -batch -readnow` on it.
// Each run's CPU time (user and system) and peak resident memory come from wait4, its wall
// time from the monotonic clock. The ratios printed are the medians of the pairs' ratios (CPU,
// wall) and the ratio of the largest peaks. Tavio runs with a home folder of its own and on the
// platform QT_QPA_PLATFORM names (offscreen when unset); one pair before the rounds warms the
// file cache and is not counted.
// The demonstration project's rounds also run the floor, bench_qt_floor: a main window of Qt's
// own widgets in the arrangement of that start, linked to Qt Widgets only, shown and left after
// its first paint, in Tavio's environment. Its rows give the floor against gdb and Tavio against
// the floor, each round's three runs one after the other.
//
//   bench_app_start [--rounds=N] [--subject=ELF] [--app=PATH]
//
// --app measures another build of the application (an earlier one, say) in place of this one's.
// Without --subject the program of bench/make-dwarf-subject's default output is used when it
// exists; otherwise that row is left out with a note.
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"

namespace {

// One process run.
struct RUN {
  double Cpu;  // seconds of user and system time
  double Wall; // seconds from start to exit
  long Peak;   // largest resident set, KiB
};

// A program compared: how Tavio and gdb are started on it.
struct SUBJECT {
  std::string sWhat;             // the row's title
  std::vector<std::string> Ours; // Tavio's arguments after the program path
  std::vector<std::string> Gdb;  // gdb-multiarch's command line
  bool Floor;                    // the floor runs in each round too
};

double _Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Runs the command with the environment plus Env, output discarded; false unless it exits 0.
bool _Run(const std::vector<std::string>& Args, const std::vector<std::string>& Env, RUN* pRun) {
  std::vector<std::string> EnvText;
  for (char** p = environ; *p != nullptr; p++) {
    const char* sEq = std::strchr(*p, '=');
    const std::string Name(*p, sEq != nullptr ? (size_t)(sEq - *p) : std::strlen(*p));
    const bool Replaced = std::any_of(Env.begin(), Env.end(), [&](const std::string& e) {
      return e.compare(0, Name.size() + 1, Name + "=") == 0;
    });
    if (!Replaced) EnvText.push_back(*p);
  }
  EnvText.insert(EnvText.end(), Env.begin(), Env.end());
  std::vector<char*> Argv, Envp;
  for (const std::string& a : Args)
    Argv.push_back(const_cast<char*>(a.c_str()));
  Argv.push_back(nullptr);
  for (const std::string& e : EnvText)
    Envp.push_back(const_cast<char*>(e.c_str()));
  Envp.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  const double Start = _Now();
  pid_t Pid;
  int Status = 0;
  rusage Usage = {};
  bool Ok = posix_spawnp(&Pid, Argv[0], &Actions, nullptr, Argv.data(), Envp.data()) == 0 &&
            wait4(Pid, &Status, 0, &Usage) == Pid && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  posix_spawn_file_actions_destroy(&Actions);
  pRun->Wall = _Now() - Start;
  pRun->Cpu = (double)Usage.ru_utime.tv_sec + (double)Usage.ru_utime.tv_usec * 1e-6 +
              (double)Usage.ru_stime.tv_sec + (double)Usage.ru_stime.tv_usec * 1e-6;
  pRun->Peak = Usage.ru_maxrss;
  return Ok;
}

double _Median(std::vector<double> a) {
  std::sort(a.begin(), a.end());
  const size_t n = a.size();
  return n == 0 ? 0.0 : n % 2 ? a[n / 2] : (a[n / 2 - 1] + a[n / 2]) / 2;
}

// The environment of Tavio's runs: quit when ready, a home of its own, the platform.
std::vector<std::string> _OurEnv(const std::string& Home) {
  const char* sPlatform = std::getenv("QT_QPA_PLATFORM");
  return {"TAVIO_QUIT_WHEN_READY=1", "HOME=" + Home, "XDG_CONFIG_HOME=" + Home + "/config",
          "XDG_DATA_HOME=" + Home + "/data",
          std::string("QT_QPA_PLATFORM=") + (sPlatform && *sPlatform ? sPlatform : "offscreen")};
}

// Prints the rows of a's runs against b's, round by round: the medians of each and of the
// rounds' ratios (CPU, wall), and the ratio of the largest peaks.
void _PrintRows(const std::vector<RUN>& a, const std::vector<RUN>& b, const char* sA,
                const char* sB) {
  std::vector<double> CpuRatio, WallRatio, ACpu, BCpu, AWall, BWall;
  long APeak = 0, BPeak = 0;
  for (size_t i = 0; i < a.size(); i++) {
    CpuRatio.push_back(b[i].Cpu > 0 ? a[i].Cpu / b[i].Cpu : 0);
    WallRatio.push_back(b[i].Wall > 0 ? a[i].Wall / b[i].Wall : 0);
    ACpu.push_back(a[i].Cpu), BCpu.push_back(b[i].Cpu);
    AWall.push_back(a[i].Wall), BWall.push_back(b[i].Wall);
    APeak = std::max(APeak, a[i].Peak);
    BPeak = std::max(BPeak, b[i].Peak);
  }
  std::printf("  %-14s %10s %10s %7s\n", "", sA, sB, "ratio");
  std::printf("  %-14s %10.0f %10.0f %7.2f\n", "CPU ms", _Median(ACpu) * 1e3, _Median(BCpu) * 1e3,
              _Median(CpuRatio));
  std::printf("  %-14s %10.0f %10.0f %7.2f\n", "wall ms", _Median(AWall) * 1e3,
              _Median(BWall) * 1e3, _Median(WallRatio));
  std::printf("  %-14s %10ld %10ld %7.2f\n", "peak RSS KiB", APeak, BPeak,
              BPeak > 0 ? (double)APeak / (double)BPeak : 0.0);
}

// Runs the rounds of one subject and prints its rows; false when a run failed.
bool _Compare(const SUBJECT& s, const std::string& App, const std::string& Home, int Rounds) {
  std::vector<std::string> Ours = {App};
  Ours.insert(Ours.end(), s.Ours.begin(), s.Ours.end());
  const std::vector<std::string> Env = _OurEnv(Home);
  std::vector<RUN> aOurs, aGdb, aFloor;
  for (int i = -1; i < Rounds; i++) {
    RUN a, b, c;
    if (!_Run(Ours, Env, &a)) {
      std::fprintf(stderr, "%s: Tavio did not start and quit cleanly\n", s.sWhat.c_str());
      return false;
    }
    if (!_Run(s.Gdb, {}, &b)) {
      std::fprintf(stderr, "%s: %s failed\n", s.sWhat.c_str(), s.Gdb[0].c_str());
      return false;
    }
    if (s.Floor && !_Run({QT_FLOOR_PATH}, Env, &c)) {
      std::fprintf(stderr, "%s: %s failed\n", s.sWhat.c_str(), QT_FLOOR_PATH);
      return false;
    }
    if (i < 0) continue; // the warm-up round
    aOurs.push_back(a);
    aGdb.push_back(b);
    aFloor.push_back(c);
  }
  std::printf("%s, %d rounds\n", s.sWhat.c_str(), Rounds);
  _PrintRows(aOurs, aGdb, "ours", "gdb");
  if (s.Floor) {
    std::printf("  the floor: Qt's own main window of the same arrangement, left after its first "
                "paint\n");
    _PrintRows(aFloor, aGdb, "floor", "gdb");
    _PrintRows(aOurs, aFloor, "ours", "floor");
  }
  return true;
}

// A project in the folder that opens the program on the simulated Cortex-M4 board.
std::string _WriteSubjectProject(const std::string& Dir, const std::string& Elf) {
  const std::string Path = Dir + "/subject.ydebug";
  FILE* f = std::fopen(Path.c_str(), "w");
  if (f == nullptr) return std::string();
  std::fprintf(f,
               "void OnProjectLoad (void) {\n"
               "  Project.SetDevice (\"SIM-M4-1M\");\n"
               "  Project.SetHostIF (\"USB\", \"\");\n"
               "  Project.SetTargetIF (\"SWD\");\n"
               "  File.Open (\"%s\");\n"
               "}\n",
               Elf.c_str());
  return std::fclose(f) == 0 ? Path : std::string();
}

// Removes the home folder of the runs and what they left in it.
void _RemoveTree(const char* sPath) {
  nftw(
      sPath, [](const char* s, const struct stat*, int, FTW*) { return remove(s) == 0 ? 0 : -1; },
      16, FTW_DEPTH | FTW_PHYS);
}

// A file's bytes, or false when it cannot be read.
bool _ReadFile(const std::string& Path, std::string* pText) {
  FILE* f = std::fopen(Path.c_str(), "rb");
  if (f == nullptr) return false;
  char ac[4096];
  pText->clear();
  for (size_t n; (n = std::fread(ac, 1, sizeof(ac), f)) > 0;)
    pText->append(ac, n);
  std::fclose(f);
  return true;
}

bool _WriteFile(const std::string& Path, const std::string& Text) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool Ok = std::fwrite(Text.data(), 1, Text.size(), f) == Text.size();
  return std::fclose(f) == 0 && Ok;
}

// The demonstration project's per-user file lies beside the project in the application's
// folder, so every start there, by a user or by an earlier run of this bench, leaves its layout
// for the next. Each run of the bench starts it afresh (its warm-up start writes the build's
// own first layout, which the counted rounds then restore) and puts back what was there.
class CDemoUserFile {
public:
  explicit CDemoUserFile(const std::string& App) {
    const size_t Slash = App.rfind('/');
    _Path = (Slash == std::string::npos ? std::string(".") : App.substr(0, Slash)) +
            "/Examples/demo/demo.ydebug.user";
    _Had = _ReadFile(_Path, &_Text);
    std::remove(_Path.c_str());
  }
  ~CDemoUserFile() {
    if (!_Had)
      std::remove(_Path.c_str());
    else if (!_WriteFile(_Path, _Text))
      std::fprintf(stderr, "cannot put back %s\n", _Path.c_str());
  }

private:
  std::string _Path; // the per-user file
  std::string _Text; // what it held before the bench
  bool _Had;         // whether it was there
};

bool _Exists(const std::string& Path) {
  struct stat St;
  return stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

} // namespace

int main(int argc, char** argv) {
  int Rounds = 5;
  std::string Subject = DWARF_SUBJECT_PATH;
  std::string App = TAVIO_APP_PATH;
  bool SubjectGiven = false;
  for (int i = 1; i < argc; i++) {
    if (const char* s = BENCH_Option(argv[i], "--rounds=")) {
      Rounds = std::max(1, std::atoi(s));
    } else if (const char* s = BENCH_Option(argv[i], "--subject=")) {
      // The project lives in another folder: a relative path would name nothing there, and
      // the unattended start would wait at the load diagnostics.
      char* pReal = realpath(s, nullptr);
      Subject = pReal != nullptr ? pReal : s;
      std::free(pReal);
      SubjectGiven = true;
    } else if (const char* s = BENCH_Option(argv[i], "--app=")) {
      App = s;
    } else {
      std::fprintf(stderr, "usage: %s [--rounds=N] [--subject=ELF] [--app=PATH]\n", argv[0]);
      return 2;
    }
  }
  char acHome[] = "/tmp/bench_app_start.XXXXXX";
  if (mkdtemp(acHome) == nullptr) return 1;
  const std::string Home = acHome;
  std::vector<SUBJECT> aSubject = {
      {"demonstration project (demo.elf), gdb-multiarch -batch",
       {},
       {"gdb-multiarch", "-batch", "-nx", DEMO_ELF_PATH},
       true},
  };
  if (_Exists(Subject)) {
    const std::string Project = _WriteSubjectProject(Home, Subject);
    if (Project.empty()) return 1;
    aSubject.push_back({Subject + ", gdb-multiarch -batch -readnow",
                        {"-project", Project},
                        {"gdb-multiarch", "-batch", "-nx", "-readnow", Subject},
                        false});
  } else {
    std::printf("%s is missing%s: only the demonstration project is measured\n\n", Subject.c_str(),
                SubjectGiven ? "" : " (make it with bench/make-dwarf-subject)");
  }
  bool Ok = true;
  const CDemoUserFile DemoUserFile(App);
  for (const SUBJECT& s : aSubject)
    Ok = _Compare(s, App, Home, Rounds) && Ok;
  _RemoveTree(acHome);
  return Ok ? 0 : 1;
}
