#include "platform/probe/sim_power.h"

#include <algorithm>

namespace {

const U64 kNever = ~0ull;
const U32 kDefaultPeriodUs = 1000;
const U32 kRippleSteps = 50; // +-0.5 % in steps of 0.01 %

// Current in nanoamperes of one cycle in Mode, data accesses aside.
U64 _CycleNa(const SIMPOWER* p, SIMPOWER_MODE Mode) {
  switch (Mode) {
  case SIMPOWER_RUN:
    return (U64)p->Model.StaticUa * 1000 + (U64)p->ClockKHz * p->Model.RunUaPerMHz;
  case SIMPOWER_SLEEP:
    return (U64)p->Model.StaticUa * 1000 + (U64)p->ClockKHz * p->Model.SleepUaPerMHz;
  default:
    return (U64)p->Model.DeepUa * 1000;
  }
}

// -kRippleSteps..kRippleSteps from a hash of the sample number (splitmix64's finaliser).
int _Ripple(U64 Index) {
  U64 z = Index + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return (int)(z % (2 * kRippleSteps + 1)) - (int)kRippleSteps;
}

U64 _PeriodEnd(const SIMPOWER* p, U64 Index) {
  return p->StartCycle + SIMDEV_UsToCycles((Index + 1) * p->RunPeriodUs, p->ClockKHz);
}

void _EndSample(SIMPOWER* p) {
  U64 Cycles = p->PeriodEnd - p->PeriodStart;
  U64 Na = Cycles ? p->Charge / Cycles : 0;
  U64 Ua = (Na * (10000 + _Ripple(p->Index)) + 5000000) / 10000000;
  if (p->Queue.size() < SIMPOWER_QUEUE_SAMPLES) {
    U32 Stamp = (U32)(p->Index * p->RunPeriodUs);
    p->Queue.push_back((U64)Stamp | (std::min<U64>(Ua, 0xFFFFFFFFu) << 32));
  }
  p->Index++;
  p->Charge = 0;
  p->PeriodStart = p->PeriodEnd;
  p->PeriodEnd = _PeriodEnd(p, p->Index);
}

} // namespace

void SIMPOWER_Init(SIMPOWER* p, const SIMDEV* pDev) {
  *p = SIMPOWER();
  p->Model = pDev->Power;
  p->ClockKHz = pDev->ClockKHz;
  p->PeriodUs = kDefaultPeriodUs;
  p->PeriodEnd = kNever;
}

U32 SIMPOWER_SetUp(SIMPOWER* p, U32 FreqHz) {
  U32 Period = (U32)((2000000ull / FreqHz + 1) / 2); // rounded to the nearest microsecond
  p->PeriodUs =
      std::min<U32>(std::max<U32>(Period, SIMPOWER_MIN_PERIOD_US), SIMPOWER_MAX_PERIOD_US);
  return 1000000u / p->PeriodUs;
}

void SIMPOWER_Start(SIMPOWER* p, U64 Cycles, U64 Accesses) {
  p->Active = true;
  p->RunPeriodUs = p->PeriodUs;
  p->StartCycle = Cycles;
  p->Index = 0;
  p->PeriodStart = Cycles;
  p->PeriodEnd = _PeriodEnd(p, 0);
  p->Last = Cycles;
  p->LastAccesses = Accesses;
  p->Charge = 0;
  p->Queue.clear();
}

U32 SIMPOWER_Stop(SIMPOWER* p) {
  p->Active = false;
  p->PeriodEnd = kNever;
  return (U32)p->Queue.size();
}

void SIMPOWER_Flush(SIMPOWER* p) {
  p->Queue.clear();
}

U64 SIMPOWER_NextDeadline(const SIMPOWER* p) {
  return p->PeriodEnd;
}

void SIMPOWER_Account(SIMPOWER* p, U64 Cycles, U64 Accesses, SIMPOWER_MODE Mode) {
  if (!p->Active) {
    return;
  }
  // The accesses of a stretch count in the sample in progress at its start: a stretch ends
  // at the first instruction boundary past a period's end, so only its last instruction can
  // reach into the next sample, wherever else the stretch was cut.
  p->Charge += (Accesses - p->LastAccesses) * p->ClockKHz * p->Model.MemUaPerMHz;
  p->LastAccesses = Accesses;
  U64 Na = _CycleNa(p, Mode);
  while (Cycles >= p->PeriodEnd) {
    p->Charge += (p->PeriodEnd - p->Last) * Na;
    p->Last = p->PeriodEnd;
    _EndSample(p);
  }
  p->Charge += (Cycles - p->Last) * Na;
  p->Last = Cycles;
}

U32 SIMPOWER_Read(SIMPOWER* p, U64* paData, U32 NumItems) {
  U32 n = (U32)std::min<size_t>(NumItems, p->Queue.size());
  std::copy(p->Queue.begin(), p->Queue.begin() + n, paData);
  p->Queue.erase(p->Queue.begin(), p->Queue.begin() + n);
  return n;
}
