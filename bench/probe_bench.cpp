// Simulated instructions per second of the probe library's board on a tight loop: without
// breakpoints, with six breakpoints set, with a data event on the page the loop stores to
// (checked at every store, never matched), with one on a page the loop never touches, with
// instruction trace recording on, with high-speed sampling every microsecond, and a bare
// Unicorn run of the same code; the ratio of each to bare Unicorn is printed at the end (and
// to bare Unicorn with RAM mapped apart from code, as the probe library maps it, and to bare
// Unicorn with the loop's page mapped as an MMIO window, as a watched page is mapped).
//
// The data event on the loop's page is to be compared with the last: a watched page is an
// MMIO window, so its stores leave the emulator's path for stores to RAM, which in Unicorn
// 2.0.1 looks for translated code in the page at every store (two allocations each, seen in
// stack samples) and costs more than a window's callback. Against the run with nothing set,
// the data event can look faster than free.
//
// Then a firmware run (work.c: recursion, 64-bit arithmetic, copies) from reset to a
// breakpoint at test_done, start-up excluded: by the probe library without and with six
// more breakpoints and a data event, on its precise path only (SimFastPath=0), with another
// thread calling IsHalted in a tight loop, by Unicorn alone without hooks, with an empty
// block hook and with RAM mapped apart from code, and by
// qemu-system-arm (from gdb's continue to the stop, through
// tests/platform/probe/qemu_reference.py). The ratios are printed at the end; with
// --benchmark_repetitions=N --benchmark_enable_random_interleaving=true they are those of
// the medians of N alternating repetitions.
//
// Those figures follow the machine's load. This machine is a virtual one: at a given moment
// some of its CPUs run the same code up to 1.8 times slower than others, and which ones
// changes within seconds with the host's load; thread CPU time grows with it as wall time
// does (the guest cannot see it), and hardware counters are not available. So a last
// benchmark, BM_WorkPairedRounds, runs bare Unicorn and the probe variants in rounds, one run
// of each per round in alternating order, all pinned to one CPU, and gives each variant's
// ratio to bare Unicorn in the same round: runs a second apart on one CPU see the same
// slowdown, so the ratio of a pair holds where the times do not. BM_LoopPairedRounds does the
// same for the loop: bare Unicorn with RAM apart from code against the probe with nothing
// on, with sampling every microsecond and with instruction trace recording.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sched.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/probe/sim_board.h"
#include "platform/probe/sim_uc.h"
#include "platform/probe/yelkin_probe.h"
#include "tests/platform/probe/probe_test_util.h"

namespace {

const U32 kInsts = 4000000;
const U32 kRam = 0x20000000u;

std::vector<U8> _Program() {
  std::ifstream File(PROBE_LOOP_BIN, std::ios::binary);
  return std::vector<U8>((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
}

bool _Connect() {
  char acErr[128];
  std::vector<U8> Code = _Program();
  return YELKINARM_ExecCommand("SimPace=0", acErr, sizeof(acErr)) == 0 &&
         YELKINARM_ExecCommand("device=SIM-M3-256K", acErr, sizeof(acErr)) == 0 &&
         YELKINARM_Open() == nullptr && YELKINARM_Connect() == 0 &&
         YELKINARM_WriteMemEx(0, (U32)Code.size(), Code.data(), 0) == (int)Code.size();
}

// Connected, without breakpoints and data events; false after a skip.
bool _ConnectPlain(benchmark::State& State) {
  if (!_Connect()) {
    State.SkipWithError("cannot connect");
    return false;
  }
  YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
  YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
  return true;
}

double _Clock(clockid_t Id) {
  timespec t;
  clock_gettime(Id, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Instructions per CPU second of the thread that runs the code, for each loop benchmark, one
// entry per call (the ratios to bare Unicorn at the end are those of the medians). CPU time,
// which a loaded machine distorts less than wall time.
std::map<std::string, std::vector<double>> g_aLoopRate;

void _RecordRate(const char* sName, double Insts, double CpuSeconds) {
  if (CpuSeconds > 0) {
    g_aLoopRate[sName].push_back(Insts / CpuSeconds);
  }
}

// Runs the loop from reset for kInsts instructions per iteration; pfAfterRun (if any) is
// called after each run, outside the time taken. sName: the line of the ratio table; its CPU
// time is the process's less the calling thread's, which waits for the halt.
void _RunLoop(benchmark::State& State, const char* sName, void (*pfAfterRun)() = nullptr) {
  double Cpu = 0;
  for (auto _ : State) {
    double Cpu0 = _Clock(CLOCK_PROCESS_CPUTIME_ID) - _Clock(CLOCK_THREAD_CPUTIME_ID);
    YELKINARM_Reset();
    YELKINARM_GoEx(kInsts, 0);
    while (YELKINARM_IsHalted() == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    Cpu += _Clock(CLOCK_PROCESS_CPUTIME_ID) - _Clock(CLOCK_THREAD_CPUTIME_ID) - Cpu0;
    if (pfAfterRun) {
      State.PauseTiming();
      pfAfterRun();
      State.ResumeTiming();
    }
  }
  State.counters["insts/s"] =
      benchmark::Counter((double)kInsts * (double)State.iterations(), benchmark::Counter::kIsRate);
  _RecordRate(sName, (double)kInsts * (double)State.iterations(), Cpu);
}

void BM_SimNoBreakpoints(benchmark::State& State) {
  if (_ConnectPlain(State)) {
    _RunLoop(State, "no breakpoint");
  }
}

void BM_SimSixBreakpoints(benchmark::State& State) {
  if (!_Connect()) {
    State.SkipWithError("cannot connect");
    return;
  }
  YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
  for (U32 i = 0; i < 6; ++i) { // never reached
    YELKIN_SetBPEx_64(0x200 + 0x40 * i, YELKINARM_BP_TYPE_ANY);
  }
  _RunLoop(State, "six breakpoints");
  YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
}

// A write event on a word at Off from the word the loop stores to, which it never matches.
void _RunDataEvent(benchmark::State& State, const char* sName, U32 Off) {
  if (!_Connect()) {
    State.SkipWithError("cannot connect");
    return;
  }
  YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
  YELKINARM_DATA_EVENT Ev = {sizeof(Ev), YELKINARM_DE_TYPE_ADDR,    kRam + Off, 0,     0,
                             ~0u,        YELKINARM_DE_ACCESS_WRITE, 0x16,       {0, 0}};
  U32 Handle;
  YELKINARM_SetDataEvent(&Ev, &Handle);
  _RunLoop(State, sName);
  YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
}

// On the loop's page: every store is checked.
void BM_SimDataEvent(benchmark::State& State) {
  _RunDataEvent(State, "data event on the loop's page", 0x100);
}

// On a page the loop never touches: no store is checked.
void BM_SimDataEventOtherPage(benchmark::State& State) {
  _RunDataEvent(State, "data event on another page", 0xF000);
}

// Instruction trace recording on: every instruction goes into the recorder's ring and the
// fetch counters.
void BM_SimTraceOn(benchmark::State& State) {
  if (_ConnectPlain(State)) {
    YELKIN_STRACE_Start();
    _RunLoop(State, "trace recording");
    YELKIN_STRACE_Stop();
  }
}

// High-speed sampling of one word every microsecond of simulated time: a record every 50
// cycles. The records are read after each run, so the queue never fills.
void _StartHss() {
  YELKIN_HSS_MEM_BLOCK Block = {kRam, 4, 0};
  YELKIN_HSS_Start(&Block, 1, 0, 1);
}

void _DrainHss() {
  static std::vector<U8> Buf(1u << 20);
  while (YELKIN_HSS_Read(Buf.data(), (U32)Buf.size()) > 0) {
  }
}

void BM_SimHssEveryMicrosecond(benchmark::State& State) {
  if (_ConnectPlain(State)) {
    _StartHss();
    _RunLoop(State, "sampling every microsecond", _DrainHss);
    YELKIN_HSS_Stop();
  }
}

// Bare Unicorn with the board's flash (at 0) and RAM. Unicorn sends every store to RAM
// through a check for translated code in the page, which allocates whenever the page shares
// a run of the emulator's code-page table with code; the runs are numbered by the order of
// mapping. The probe library maps a block without access rights after flash, so that RAM
// starts a run of its own (SIMBOARD_MapSpacer); RamApart maps the same block here. Without
// it, the baseline the ratios refer to, RAM follows flash as in a plain mapping.
U64 _WindowRead(uc_engine*, U64 Off, unsigned Size, void* p) {
  U64 v = 0;
  memcpy(&v, static_cast<U8*>(p) + Off, Size);
  return v;
}

void _WindowWrite(uc_engine*, U64 Off, unsigned Size, U64 Value, void* p) {
  memcpy(static_cast<U8*>(p) + Off, &Value, Size);
}

// Maps RAM's first page (the loop's) as an MMIO window onto the same host memory, as the probe
// library maps a watched page, with callbacks that only copy.
void _MapStoreWindow(uc_engine* pUC, std::vector<U8>* pRam) {
  U32 PageSize = 0;
  uc_ctl_get_page_size(pUC, &PageSize);
  uc_mem_unmap(pUC, kRam, PageSize);
  uc_mmio_map(pUC, kRam, PageSize, _WindowRead, pRam->data(), _WindowWrite, pRam->data());
}

uc_engine* _OpenBare(std::vector<U8>* pFlash, std::vector<U8>* pRam, bool RamApart) {
  uc_engine* pUC;
  if (uc_open(UC_ARCH_ARM, (uc_mode)(UC_MODE_THUMB | UC_MODE_MCLASS), &pUC) != UC_ERR_OK) {
    return nullptr;
  }
  uc_ctl_set_cpu_model(pUC, UC_CPU_ARM_CORTEX_M3);
  uc_mem_map_ptr(pUC, 0, pFlash->size(), UC_PROT_READ | UC_PROT_EXEC, pFlash->data());
  if (RamApart && SIMUC_Load(nullptr)) SIMBOARD_MapSpacer(pUC, pFlash->size()); // its Unicorn
  uc_mem_map_ptr(pUC, kRam, pRam->size(), UC_PROT_ALL, pRam->data());
  return pUC;
}

void _EmptyBlockHook(uc_engine*, U64, U32, void*) {}

// One run of 100 ms: adds the instructions done and the CPU seconds taken. Another thread
// stops it, waking once: Unicorn's own timeout wakes a thread of its own every few
// microseconds throughout, which takes from the run on a CPU it shares.
void _BareLoopRun(uc_engine* pUC, double* pInsts, double* pCpu) {
  U32 R0 = 0;
  uc_reg_write(pUC, UC_ARM_REG_R0, &R0);
  std::atomic<bool> Done(false);
  std::thread Stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    while (!Done.load()) { // a stop before the run started has no effect
      uc_emu_stop(pUC);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  double Cpu0 = _Clock(CLOCK_THREAD_CPUTIME_ID);
  uc_emu_start(pUC, 0x41, 0xFFFFFFFFu, 0, 0);
  *pCpu += _Clock(CLOCK_THREAD_CPUTIME_ID) - Cpu0;
  Done = true;
  Stopper.join();
  uc_reg_read(pUC, UC_ARM_REG_R0, &R0);
  *pInsts += 3.0 * R0 + 2; // adds, str, b per pass, and the two set-up instructions
}

const char kBare[] = "bare Unicorn";
const char kBareApart[] = "bare Unicorn, RAM apart from code";
const char kBareWindow[] = "bare Unicorn, loop's page a window";

// The same code run by Unicorn alone, without hooks (an instruction count would install
// one): each run lasts 100 ms (_BareLoopRun), and the loop counter in R0 tells the
// instructions done.
// Window: RAM apart, and the loop's page an MMIO window.
void _RunBareLoop(benchmark::State& State, bool RamApart, bool Window = false) {
  std::vector<U8> Flash = _Program();
  Flash.resize(0x40000, 0xFF);
  std::vector<U8> Ram(0x10000);
  uc_engine* pUC = _OpenBare(&Flash, &Ram, RamApart || Window);
  if (pUC == nullptr) {
    State.SkipWithError("uc_open failed");
    return;
  }
  if (Window) _MapStoreWindow(pUC, &Ram);
  double Insts = 0;
  double Cpu = 0;
  for (auto _ : State) {
    _BareLoopRun(pUC, &Insts, &Cpu);
  }
  uc_close(pUC);
  State.counters["insts/s"] = benchmark::Counter(Insts, benchmark::Counter::kIsRate);
  _RecordRate(Window ? kBareWindow : RamApart ? kBareApart : kBare, Insts, Cpu);
}

void BM_BareUnicorn(benchmark::State& State) {
  _RunBareLoop(State, false);
}

void BM_BareUnicornRamApart(benchmark::State& State) {
  _RunBareLoop(State, true);
}

void BM_BareUnicornStoreWindow(benchmark::State& State) {
  _RunBareLoop(State, true, true);
}

// ---- firmware run to a breakpoint ----

const char kWorkElf[] = "work_m3_O2.elf";

// Seconds per run of each firmware benchmark: wall time, and CPU time of the threads that
// run the target (the process less the thread that waits for the halt and a polling thread),
// which a loaded machine distorts less. One entry per call of a benchmark (Google Benchmark
// calls each a few times to find its iteration count, and once per repetition with
// --benchmark_repetitions; --benchmark_enable_random_interleaving alternates the
// repetitions); the ratios are those of the medians.
std::map<std::string, std::vector<double>> g_aSeconds;
std::map<std::string, std::vector<double>> g_aCpuSeconds;

void _Record(const std::string& sName, double Seconds, double CpuSeconds) {
  g_aSeconds[sName].push_back(Seconds);
  if (CpuSeconds > 0) {
    g_aCpuSeconds[sName].push_back(CpuSeconds);
  }
}

double _Median(std::vector<double> a) {
  if (a.empty()) {
    return 0;
  }
  std::sort(a.begin(), a.end());
  return a.size() % 2 ? a[a.size() / 2] : (a[a.size() / 2 - 1] + a[a.size() / 2]) / 2;
}

struct WORK {
  TEST_ELF Elf;   // the firmware
  U32 Done;       // test_done
  bool Ok = true; // loaded
};

const WORK& _Work() {
  static WORK w;
  static bool Loaded = false;
  if (!Loaded) {
    Loaded = true;
    w.Elf = TEST_ReadElf(TEST_FirmwarePath(kWorkElf));
    w.Done = TEST_Sym(w.Elf, "test_done");
    w.Ok = !w.Elf.aSegments.empty() && w.Done != 0;
  }
  return w;
}

bool _LoadWork() {
  const WORK& w = _Work();
  if (!w.Ok || !_Connect()) {
    return false;
  }
  YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
  YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
  YELKINARM_BeginDownload(0);
  for (const TEST_ELF::SEGMENT& Seg : w.Elf.aSegments) {
    YELKINARM_WriteMemEx(Seg.Addr, (U32)Seg.Data.size(), Seg.Data.data(), 0);
  }
  return YELKINARM_EndDownload() > 0 &&
         YELKIN_SetBPEx_64(w.Done, YELKINARM_BP_TYPE_HW) > 0; // the run's end
}

// Waits for the halt of a run that started at Start, the last of which took Last seconds. It
// sleeps through most of the time the last run took, then polls every PollUs us (250: at most
// 0.1 % late): a waiter that woke every 250 us throughout would preempt the target thread
// thousands of times a second on a loaded machine.
void _WaitHalted(std::chrono::steady_clock::time_point Start, double Last, int PollUs) {
  std::this_thread::sleep_until(Start + std::chrono::duration<double>(Last * 0.9));
  while (YELKINARM_IsHalted() == 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(PollUs));
  }
}

// Seconds of one run: wall time and CPU time of the threads that run the target.
struct RUN_TIME {
  double Wall;
  double Cpu;
};

// Reset, run to the breakpoint, timed from GoEx to the halt; the last run took Last seconds,
// the waiter polls every PollUs us after that. The CPU time is the process's less the calling
// thread's (which waits for the halt), so it still holds a polling thread's, which the caller
// takes off.
RUN_TIME _ProbeRun(double Last, int PollUs = 250, U32 MaxInsts = 0xFFFFFFFFu) {
  YELKINARM_Reset();
  double Cpu0 = _Clock(CLOCK_PROCESS_CPUTIME_ID);
  double Waiter0 = _Clock(CLOCK_THREAD_CPUTIME_ID);
  auto Start = std::chrono::steady_clock::now();
  YELKINARM_GoEx(MaxInsts, 0);
  _WaitHalted(Start, Last, PollUs);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  return {s, _Clock(CLOCK_PROCESS_CPUTIME_ID) - Cpu0 - (_Clock(CLOCK_THREAD_CPUTIME_ID) - Waiter0)};
}

// True when the last probe run ended at the breakpoint at test_done.
bool _ProbeEndedAtDone() {
  YELKINSIM_HALT_INFO Info = {sizeof(Info), 0, 0, 0, 0, 0, 0};
  YELKINSIM_GetHaltInfo(&Info);
  return Info.Cause == YELKINSIM_HALT_BREAKPOINT && Info.Addr == _Work().Done;
}

// Reset, run to the breakpoint, timed from GoEx to the halt; Poll: another thread calls
// IsHalted without pause meanwhile.
void _RunWork(benchmark::State& State, const char* sName, bool Poll) {
  std::atomic<bool> Stop(false);
  std::atomic<bool> Counting(false);
  double PollerCpu = 0; // CPU time the poller spent while a run was timed
  std::thread Poller;
  if (Poll) {
    Poller = std::thread([&] {
      while (!Stop.load(std::memory_order_relaxed)) {
        double t0 = _Clock(CLOCK_THREAD_CPUTIME_ID);
        bool Was = Counting.load();
        for (int i = 0; i < 1000; ++i) {
          YELKINARM_IsHalted();
        }
        if (Was && Counting.load()) {
          PollerCpu += _Clock(CLOCK_THREAD_CPUTIME_ID) - t0;
        }
      }
    });
  }
  double Total = 0;
  double Cpu = 0;
  double Last = 0;
  for (auto _ : State) {
    Counting = true;
    RUN_TIME t = _ProbeRun(Last);
    Counting = false;
    Last = t.Wall;
    Cpu += t.Cpu;
    State.SetIterationTime(t.Wall);
    Total += t.Wall;
  }
  Stop = true;
  if (Poller.joinable()) {
    Poller.join();
  }
  Cpu -= PollerCpu;
  if (!_ProbeEndedAtDone()) {
    State.SkipWithError("the run did not end at the breakpoint");
    return;
  }
  _Record(sName, Total / (double)State.iterations(), Cpu / (double)State.iterations());
}

// Six breakpoints in flash beyond the program and a data event on a RAM page the program
// does not touch: never reached.
void _SetBreakpointsAndDataEvent() {
  for (U32 i = 0; i < 6; ++i) {
    YELKIN_SetBPEx_64(0x30000 + 0x40 * i, YELKINARM_BP_TYPE_ANY);
  }
  YELKINARM_DATA_EVENT Ev = {sizeof(Ev), YELKINARM_DE_TYPE_ADDR,    kRam + 0xF000, 0,     0,
                             ~0u,        YELKINARM_DE_ACCESS_WRITE, 0x16,          {0, 0}};
  U32 Handle;
  YELKINARM_SetDataEvent(&Ev, &Handle);
}

void BM_WorkProbe(benchmark::State& State) {
  if (!_LoadWork()) {
    State.SkipWithError("cannot load the firmware");
    return;
  }
  _RunWork(State, "probe", false);
}

void BM_WorkProbeBreakpointsAndDataEvent(benchmark::State& State) {
  if (!_LoadWork()) {
    State.SkipWithError("cannot load the firmware");
    return;
  }
  _SetBreakpointsAndDataEvent();
  _RunWork(State, "probe, 6 breakpoints + data event", false);
}

// The same run on the precise path only (every instruction and data access hooked), as the
// board ran before the fast path.
void BM_WorkProbePrecise(benchmark::State& State) {
  char acErr[128];
  if (!_LoadWork() || YELKINARM_ExecCommand("SimFastPath=0", acErr, sizeof(acErr)) != 0) {
    State.SkipWithError("cannot load the firmware");
    return;
  }
  _RunWork(State, "probe, precise path only", false);
  YELKINARM_ExecCommand("SimFastPath=1", acErr, sizeof(acErr));
}

void BM_WorkProbePolled(benchmark::State& State) {
  if (!_LoadWork()) {
    State.SkipWithError("cannot load the firmware");
    return;
  }
  _RunWork(State, "probe, host polling IsHalted", true);
}

// The same firmware on Unicorn alone: reset state by hand, run until test_done. BlockHook: with
// a block hook that does nothing, the least that costing each block adds. RamApart: memory
// mapped as the probe library maps it (see _OpenBare).
class BARE_RUN {
public:
  explicit BARE_RUN(bool BlockHook, bool RamApart = false)
      : m_Flash(0x40000, 0xFF), m_Ram(0x10000) {
    const WORK& w = _Work();
    for (const TEST_ELF::SEGMENT& Seg : w.Elf.aSegments) {
      if (Seg.Addr + Seg.Data.size() <= m_Flash.size()) {
        std::copy(Seg.Data.begin(), Seg.Data.end(), m_Flash.begin() + Seg.Addr);
      }
    }
    m_pUC = w.Ok ? _OpenBare(&m_Flash, &m_Ram, RamApart) : nullptr;
    if (m_pUC == nullptr) {
      return;
    }
    uc_hook h;
    if (BlockHook) {
      uc_hook_add(m_pUC, &h, UC_HOOK_BLOCK, (void*)_EmptyBlockHook, nullptr, 1, 0);
    }
  }
  ~BARE_RUN() {
    if (m_pUC) {
      uc_close(m_pUC);
    }
  }
  BARE_RUN(const BARE_RUN&) = delete;
  BARE_RUN& operator=(const BARE_RUN&) = delete;
  bool Ok() const { return m_pUC != nullptr; }

  // One run from the reset state to test_done; false when it did not get there.
  bool Run(RUN_TIME* pTime) {
    U32 Sp, Pc, End;
    memcpy(&Sp, m_Flash.data(), 4);
    memcpy(&Pc, m_Flash.data() + 4, 4);
    std::fill(m_Ram.begin(), m_Ram.end(), 0);
    uc_reg_write(m_pUC, UC_ARM_REG_SP, &Sp);
    double Cpu0 = _Clock(CLOCK_PROCESS_CPUTIME_ID);
    auto Start = std::chrono::steady_clock::now();
    uc_err Err = uc_emu_start(m_pUC, Pc, _Work().Done, 0, 0);
    pTime->Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    pTime->Cpu = _Clock(CLOCK_PROCESS_CPUTIME_ID) - Cpu0;
    uc_reg_read(m_pUC, UC_ARM_REG_PC, &End);
    return Err == UC_ERR_OK && (End & ~1u) == _Work().Done;
  }

private:
  std::vector<U8> m_Flash;
  std::vector<U8> m_Ram;
  uc_engine* m_pUC = nullptr;
};

void _RunBareUnicorn(benchmark::State& State, const char* sName, bool BlockHook,
                     bool RamApart = false) {
  BARE_RUN Bare(BlockHook, RamApart);
  if (!Bare.Ok()) {
    State.SkipWithError("cannot start Unicorn");
    return;
  }
  double Total = 0;
  double Cpu = 0;
  for (auto _ : State) {
    RUN_TIME t;
    if (!Bare.Run(&t)) {
      State.SkipWithError("Unicorn did not reach test_done");
      return;
    }
    State.SetIterationTime(t.Wall);
    Total += t.Wall;
    Cpu += t.Cpu;
  }
  _Record(sName, Total / (double)State.iterations(), Cpu / (double)State.iterations());
}

void BM_WorkBareUnicorn(benchmark::State& State) {
  _RunBareUnicorn(State, "bare Unicorn", false);
}

void BM_WorkBareUnicornBlockHook(benchmark::State& State) {
  _RunBareUnicorn(State, "bare Unicorn, empty block hook", true);
}

void BM_WorkBareUnicornRamApart(benchmark::State& State) {
  _RunBareUnicorn(State, kBareApart, false, true);
}

// ---- paired rounds on one CPU ----

// The CPU sets of the process's threads, to pin them all to one CPU and back.
class PINNED {
public:
  explicit PINNED(int Cpu) {
    cpu_set_t One;
    CPU_ZERO(&One);
    CPU_SET(Cpu, &One);
    for (pid_t Tid : _Threads()) {
      cpu_set_t Was;
      if (sched_getaffinity(Tid, sizeof(Was), &Was) == 0 &&
          sched_setaffinity(Tid, sizeof(One), &One) == 0) {
        m_aWas.push_back({Tid, Was});
      }
    }
  }
  ~PINNED() {
    for (const auto& Entry : m_aWas) {
      sched_setaffinity(Entry.first, sizeof(Entry.second), &Entry.second);
    }
  }

private:
  static std::vector<pid_t> _Threads() {
    std::vector<pid_t> a;
    DIR* pDir = opendir("/proc/self/task");
    while (dirent* pEnt = pDir ? readdir(pDir) : nullptr) {
      if (pEnt->d_name[0] != '.') {
        a.push_back((pid_t)atoi(pEnt->d_name));
      }
    }
    if (pDir) {
      closedir(pDir);
    }
    return a;
  }
  std::vector<std::pair<pid_t, cpu_set_t>> m_aWas;
};

// CPU seconds of each variant per round, and the CPU the rounds ran on.
std::map<std::string, std::vector<double>> g_aRoundCpu;
int g_RoundsCpu = -1;

const char* const kPairedVariants[] = {kBare, "bare Unicorn, empty block hook", kBareApart, "probe",
                                       "probe, 6 breakpoints + data event"};
const int kNumBareVariants = 3; // the first ones, in BM_WorkPairedRounds's aBare

// One timed run of variant i after an untimed one, so that each timed run finds the caches
// and branch predictors of the CPU as the same code left them; false on failure.
bool _PairedRun(int i, BARE_RUN* aBare, double* pCpu) {
  RUN_TIME t;
  if (i < kNumBareVariants) {
    if (!aBare[i].Run(&t) || !aBare[i].Run(&t)) {
      return false;
    }
  } else {
    if (!_LoadWork()) {
      return false;
    }
    if (i == kNumBareVariants + 1) {
      _SetBreakpointsAndDataEvent();
    }
    // The first run also translates the code, as the bare runs' engines have; its time tells
    // the second run's waiter when to look. The waiter shares the target's CPU, and only CPU
    // time counts here, so it looks seldom.
    t = _ProbeRun(_ProbeRun(0.1, 2000).Wall, 2000);
    if (!_ProbeEndedAtDone()) {
      return false;
    }
  }
  *pCpu = t.Cpu;
  return true;
}

// Each iteration is a round: one run of every variant, in an order that reverses from round
// to round, all threads pinned to the CPU the benchmark started on.
void BM_WorkPairedRounds(benchmark::State& State) {
  BARE_RUN aBare[kNumBareVariants] = {BARE_RUN(false), BARE_RUN(true), BARE_RUN(false, true)};
  if (!aBare[0].Ok() || !aBare[1].Ok() || !aBare[2].Ok() || !_LoadWork()) {
    State.SkipWithError("cannot load the firmware");
    return;
  }
  const int NumVariants = (int)(sizeof(kPairedVariants) / sizeof(kPairedVariants[0]));
  g_RoundsCpu = sched_getcpu();
  PINNED Pin(g_RoundsCpu);
  bool Reverse = false;
  for (auto _ : State) {
    double aCpu[sizeof(kPairedVariants) / sizeof(kPairedVariants[0])];
    for (int n = 0; n < NumVariants; ++n) {
      int i = Reverse ? NumVariants - 1 - n : n;
      if (!_PairedRun(i, aBare, &aCpu[i])) {
        State.SkipWithError("a run did not end at test_done");
        return;
      }
    }
    for (int i = 0; i < NumVariants; ++i) {
      g_aRoundCpu[kPairedVariants[i]].push_back(aCpu[i]);
    }
    Reverse = !Reverse;
  }
}

// ---- the loop in paired rounds on one CPU ----

void _Nothing() {}
void _StartTrace() {
  YELKIN_STRACE_Start();
}
void _StopTrace() {
  YELKIN_STRACE_Stop();
}
void _StopHss() {
  _DrainHss();
  YELKIN_HSS_Stop();
}

// A probe variant of the loop: what is switched on after connecting, done after each run
// (outside the time taken), and switched off at the end.
struct LOOP_VARIANT {
  const char* sName;
  void (*pfStart)();
  void (*pfAfterRun)();
  void (*pfStop)();
};

const LOOP_VARIANT kLoopVariants[] = {
    {"no breakpoint", _Nothing, _Nothing, _Nothing},
    {"sampling every microsecond", _StartHss, _DrainHss, _StopHss},
    {"trace recording", _StartTrace, _Nothing, _StopTrace},
};
const int kNumLoopVariants = (int)(sizeof(kLoopVariants) / sizeof(kLoopVariants[0]));

// Instructions per CPU second of each probe variant, then of bare Unicorn with RAM apart from
// code with an empty block hook (the least that costing each block adds) and without (the
// reference), one per round.
const int kLoopHooked = kNumLoopVariants;
const int kLoopBare = kNumLoopVariants + 1;
const char kBareApartHook[] = "bare Unicorn, RAM apart, empty block hook";
std::vector<double> g_aLoopRoundRate[kNumLoopVariants + 2];
int g_LoopRoundsCpu = -1;

// One timed run of kInsts instructions from reset after an untimed one (which translates the
// code and tells the waiter when to look); instructions per CPU second, 0 on failure.
double _LoopVariantRate(const LOOP_VARIANT& v) {
  if (!_Connect()) {
    return 0;
  }
  YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
  YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
  v.pfStart();
  RUN_TIME First = _ProbeRun(0.1, 2000, kInsts);
  v.pfAfterRun();
  RUN_TIME t = _ProbeRun(First.Wall, 2000, kInsts);
  v.pfAfterRun();
  v.pfStop();
  return t.Cpu > 0 ? kInsts / t.Cpu : 0;
}

double _BareLoopRate(uc_engine* pUC) {
  double Insts = 0;
  double Cpu = 0;
  _BareLoopRun(pUC, &Insts, &Cpu);
  return Cpu > 0 ? Insts / Cpu : 0;
}

// The loop benchmarks' figures move with the speed of the CPU they ran on (see the top of
// this file); here each round runs every probe variant and both bare runs once, in an order
// that reverses from round to round, all threads on one CPU, and each variant's speed is
// taken relative to bare Unicorn's in the same round.
void BM_LoopPairedRounds(benchmark::State& State) {
  std::vector<U8> Flash = _Program();
  Flash.resize(0x40000, 0xFF);
  std::vector<U8> aRam[2] = {std::vector<U8>(0x10000), std::vector<U8>(0x10000)};
  uc_engine* apUC[2] = {_OpenBare(&Flash, &aRam[0], true), _OpenBare(&Flash, &aRam[1], true)};
  bool Ok = apUC[0] && apUC[1] && _Connect();
  uc_hook h;
  if (Ok) {
    uc_hook_add(apUC[0], &h, UC_HOOK_BLOCK, (void*)_EmptyBlockHook, nullptr, 1, 0);
    g_LoopRoundsCpu = sched_getcpu();
  }
  PINNED Pin(g_LoopRoundsCpu);
  for (int n = 0; Ok && n < 2; ++n) {
    Ok = _BareLoopRate(apUC[n]) > 0; // translates the loop
  }
  bool Reverse = false;
  for (auto _ : State) {
    if (!Ok) {
      State.SkipWithError("cannot start, or a run failed");
      break;
    }
    double aRate[kNumLoopVariants + 2];
    for (int n = 0; Ok && n <= kLoopBare; ++n) {
      int i = Reverse ? kLoopBare - n : n;
      aRate[i] = i < kNumLoopVariants ? _LoopVariantRate(kLoopVariants[i])
                                      : _BareLoopRate(apUC[i - kNumLoopVariants]);
      Ok = aRate[i] > 0;
    }
    for (int i = 0; Ok && i <= kLoopBare; ++i) {
      g_aLoopRoundRate[i].push_back(aRate[i]);
    }
    Reverse = !Reverse;
  }
  for (uc_engine* pUC : apUC) {
    if (pUC) uc_close(pUC);
  }
}

// qemu-system-arm under gdb-multiarch: seconds from continue to the stop, as the reference
// script prints them.
void BM_WorkQemu(benchmark::State& State) {
  std::string sCmd = std::string("python3 ") + QEMU_REFERENCE_SCRIPT + " time " +
                     TEST_FirmwarePath(kWorkElf) + " 2>/dev/null";
  double Total = 0;
  for (auto _ : State) {
    std::string sOut = TEST_RunTool(sCmd);
    double s = atof(sOut.c_str());
    if (s <= 0) {
      State.SkipWithError("no reference time (qemu-system-arm or gdb-multiarch missing?)");
      return;
    }
    State.SetIterationTime(s);
    Total += s;
  }
  _Record("qemu-system-arm", Total / (double)State.iterations(), 0);
}

// The loop benchmarks: each variant's speed relative to bare Unicorn on the same loop, to
// bare Unicorn with memory mapped as the probe library maps it, and to that with the loop's
// page a window (the data event on the loop's page compares with this one only).
void _PrintLoopRatios() {
  if (g_aLoopRate[kBare].empty()) {
    return;
  }
  double Bare = _Median(g_aLoopRate[kBare]);
  double Apart = g_aLoopRate.count(kBareApart) ? _Median(g_aLoopRate[kBareApart]) : 0;
  double Window = g_aLoopRate.count(kBareWindow) ? _Median(g_aLoopRate[kBareWindow]) : 0;
  double aLoad[3] = {0, 0, 0};
  getloadavg(aLoad, 3);
  printf("\nLoop (probe_loop.s), CPU speed relative to bare Unicorn, to it with RAM apart from "
         "code, and to that with the loop's page a window; medians (load %.1f %.1f %.1f)\n",
         aLoad[0], aLoad[1], aLoad[2]);
  for (const auto& Entry : g_aLoopRate) {
    double Rate = _Median(Entry.second);
    printf("  %-36s %8.1f M insts/s %6.2fx", Entry.first.c_str(), Rate * 1e-6, Rate / Bare);
    for (double Base : {Apart, Window}) {
      if (Base > 0) {
        printf(" %6.2fx", Rate / Base);
      }
    }
    printf("\n");
  }
}

void _PrintRatios() {
  std::map<std::string, double> Seconds;
  std::map<std::string, double> CpuSeconds;
  for (const auto& Entry : g_aSeconds) {
    Seconds[Entry.first] = _Median(Entry.second);
    CpuSeconds[Entry.first] = _Median(g_aCpuSeconds[Entry.first]);
  }
  if (!Seconds.count("bare Unicorn") || !Seconds.count("probe")) {
    return;
  }
  double Bare = Seconds["bare Unicorn"];
  double Probe = Seconds["probe"];
  double BareCpu = CpuSeconds["bare Unicorn"];
  double aLoad[3] = {0, 0, 0};
  getloadavg(aLoad, 3);
  printf("\nFirmware run to a breakpoint (%s), speed relative to bare Unicorn, medians of %zu "
         "runs (load %.1f %.1f %.1f)\n",
         kWorkElf, g_aSeconds["probe"].size(), aLoad[0], aLoad[1], aLoad[2]);
  // The fastest run of each, which the load slowed least, beside the medians.
  double BareBest =
      *std::min_element(g_aSeconds["bare Unicorn"].begin(), g_aSeconds["bare Unicorn"].end());
  printf("  %-36s %10s %6s %10s %6s %10s %6s\n", "", "wall ms", "ratio", "best ms", "ratio",
         "CPU ms", "ratio");
  for (const auto& Entry : Seconds) {
    double Cpu = CpuSeconds[Entry.first];
    const std::vector<double>& a = g_aSeconds[Entry.first];
    double Best = *std::min_element(a.begin(), a.end());
    printf("  %-36s %10.1f %5.2fx %10.1f %5.2fx %10.1f %5.2fx\n", Entry.first.c_str(),
           Entry.second * 1e3, Bare / Entry.second, Best * 1e3, BareBest / Best, Cpu * 1e3,
           Cpu > 0 ? BareCpu / Cpu : 0.0);
  }
  const char* sPoll = "probe, host polling IsHalted";
  if (Seconds.count(sPoll)) {
    printf("  lost to a polling host: %.1f %% wall, %.1f %% CPU\n",
           (1 - Probe / Seconds[sPoll]) * 100, (1 - CpuSeconds["probe"] / CpuSeconds[sPoll]) * 100);
  }
  if (Seconds.count("qemu-system-arm")) {
    double Qemu = Seconds["qemu-system-arm"];
    printf("  probe / QEMU speed: %.2fx; bare Unicorn / QEMU: %.2fx\n", Qemu / Probe, Qemu / Bare);
  }
}

// The value below which a share Q of the values lie (by the nearest rank).
double _Quantile(std::vector<double> a, double Q) {
  std::sort(a.begin(), a.end());
  return a[std::min(a.size() - 1, (size_t)(Q * (double)a.size()))];
}

// The paired rounds: per variant, the ratio of bare Unicorn's CPU time to the variant's in the
// same round: the median and the middle half of the rounds' ratios.
void _PrintRoundRatios() {
  const std::vector<double>& aBare = g_aRoundCpu[kPairedVariants[0]];
  if (aBare.empty()) {
    return;
  }
  printf("\nPaired rounds (%s) on CPU %d, %zu rounds: speed relative to bare Unicorn in the same "
         "round, from CPU time\n",
         kWorkElf, g_RoundsCpu, aBare.size());
  printf("  %-36s %10s %8s %17s\n", "", "CPU ms", "median", "middle half");
  for (const char* sName : kPairedVariants) {
    const std::vector<double>& a = g_aRoundCpu[sName];
    std::vector<double> aRatio;
    for (size_t i = 0; i < a.size() && i < aBare.size(); ++i) {
      aRatio.push_back(aBare[i] / a[i]);
    }
    printf("  %-36s %10.1f %7.3fx %7.3f-%.3fx\n", sName, _Median(a) * 1e3, _Median(aRatio),
           _Quantile(aRatio, 0.25), _Quantile(aRatio, 0.75));
  }
}

void _PrintLoopRoundRatios() {
  const std::vector<double>& aBare = g_aLoopRoundRate[kLoopBare];
  if (aBare.empty()) {
    return;
  }
  double aLoad[3] = {0, 0, 0};
  getloadavg(aLoad, 3);
  printf("\nLoop (probe_loop.s) in paired rounds on CPU %d, %zu rounds: speed relative to %s in "
         "the same round, from CPU time (load %.1f %.1f %.1f)\n",
         g_LoopRoundsCpu, aBare.size(), kBareApart, aLoad[0], aLoad[1], aLoad[2]);
  printf("  %-41s %10s %8s %17s\n", "", "M insts/s", "median", "middle half");
  for (int v = 0; v <= kLoopBare; ++v) {
    const std::vector<double>& a = g_aLoopRoundRate[v];
    std::vector<double> aRatio;
    for (size_t i = 0; i < a.size() && i < aBare.size(); ++i) {
      aRatio.push_back(a[i] / aBare[i]);
    }
    const char* sName = v < kNumLoopVariants ? kLoopVariants[v].sName
                        : v == kLoopHooked   ? kBareApartHook
                                             : kBareApart;
    printf("  %-41s %10.1f %7.3fx %7.3f-%.3fx\n", sName, _Median(a) * 1e-6, _Median(aRatio),
           _Quantile(aRatio, 0.25), _Quantile(aRatio, 0.75));
  }
}

} // namespace

BENCHMARK(BM_SimNoBreakpoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimSixBreakpoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimDataEvent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimDataEventOtherPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimTraceOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimHssEveryMicrosecond)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareUnicorn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareUnicornRamApart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareUnicornStoreWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WorkProbe)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_WorkProbeBreakpointsAndDataEvent)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2);
BENCHMARK(BM_WorkProbePrecise)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_WorkProbePolled)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_WorkBareUnicorn)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_WorkBareUnicornBlockHook)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_WorkBareUnicornRamApart)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_WorkQemu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_WorkPairedRounds)->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_LoopPairedRounds)->Unit(benchmark::kMillisecond)->Iterations(16);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  _PrintLoopRatios();
  _PrintRatios();
  _PrintRoundRatios();
  _PrintLoopRoundRatios();
  return 0;
}
