// Simulated instructions per second of the probe library's board on a tight loop: without
// breakpoints, with six breakpoints set, with a data event set, and a bare Unicorn run of
// the same code for the ratio.
#include <benchmark/benchmark.h>
#include <unicorn/unicorn.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/probe/yelkin_probe.h"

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

void _RunLoop(benchmark::State& State) {
  for (auto _ : State) {
    YELKINARM_Reset();
    YELKINARM_GoEx(kInsts, 0);
    while (YELKINARM_IsHalted() == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  State.counters["insts/s"] =
      benchmark::Counter((double)kInsts * (double)State.iterations(), benchmark::Counter::kIsRate);
}

void BM_SimNoBreakpoints(benchmark::State& State) {
  if (!_Connect()) {
    State.SkipWithError("cannot connect");
    return;
  }
  YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
  YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
  _RunLoop(State);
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
  _RunLoop(State);
  YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
}

void BM_SimDataEvent(benchmark::State& State) {
  if (!_Connect()) {
    State.SkipWithError("cannot connect");
    return;
  }
  YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
  YELKINARM_DATA_EVENT Ev = {
      sizeof(Ev), YELKINARM_DE_TYPE_ADDR,    kRam + 0x100, 0,     0,
      ~0u,        YELKINARM_DE_ACCESS_WRITE, 0x16,         {0, 0}}; // never matched
  U32 Handle;
  YELKINARM_SetDataEvent(&Ev, &Handle);
  _RunLoop(State);
  YELKINARM_ClrDataEvent(YELKINARM_HANDLE_ALL);
}

// The same code run by Unicorn alone, without hooks (an instruction count would install
// one): each run lasts 100 ms, and the loop counter in R0 tells the instructions done.
void BM_BareUnicorn(benchmark::State& State) {
  std::vector<U8> Flash = _Program();
  Flash.resize(0x40000, 0xFF);
  std::vector<U8> Ram(0x10000);
  uc_engine* pUC;
  if (uc_open(UC_ARCH_ARM, (uc_mode)(UC_MODE_THUMB | UC_MODE_MCLASS), &pUC) != UC_ERR_OK) {
    State.SkipWithError("uc_open failed");
    return;
  }
  uc_ctl_set_cpu_model(pUC, UC_CPU_ARM_CORTEX_M3);
  uc_mem_map_ptr(pUC, 0, Flash.size(), UC_PROT_READ | UC_PROT_EXEC, Flash.data());
  uc_mem_map_ptr(pUC, kRam, Ram.size(), UC_PROT_ALL, Ram.data());
  double Insts = 0;
  for (auto _ : State) {
    U32 R0 = 0;
    uc_reg_write(pUC, UC_ARM_REG_R0, &R0);
    uc_emu_start(pUC, 0x41, 0xFFFFFFFFu, 100000, 0);
    uc_reg_read(pUC, UC_ARM_REG_R0, &R0);
    Insts += 3.0 * R0 + 2; // adds, str, b per pass, and the two set-up instructions
  }
  uc_close(pUC);
  State.counters["insts/s"] = benchmark::Counter(Insts, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_SimNoBreakpoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimSixBreakpoints)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimDataEvent)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareUnicorn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
