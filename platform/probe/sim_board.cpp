// Life cycle, locking, memory and registers of a simulated board; execution is in
// sim_exec.cpp.
#include "platform/probe/sim_board.h"
#include "platform/probe/sim_exec.h"
#include "platform/probe/sim_it.h"
#include "platform/probe/sim_uc.h"

#include <algorithm>
#include <cstring>

namespace {

const U64 kNever = ~0ull;
const auto kParkTimeout = std::chrono::seconds(1);

// Unicorn register of each probe register index (-1: composed here).
const int kUcRegs[YELKINSIM_REG_LAST + 1] = {
    UC_ARM_REG_R0,      UC_ARM_REG_R1,        UC_ARM_REG_R2,     UC_ARM_REG_R3,  UC_ARM_REG_R4,
    UC_ARM_REG_R5,      UC_ARM_REG_R6,        UC_ARM_REG_R7,     UC_ARM_REG_R8,  UC_ARM_REG_R9,
    UC_ARM_REG_R10,     UC_ARM_REG_R11,       UC_ARM_REG_R12,    UC_ARM_REG_SP,  UC_ARM_REG_LR,
    UC_ARM_REG_PC,      UC_ARM_REG_XPSR,      UC_ARM_REG_MSP,    UC_ARM_REG_PSP, UC_ARM_REG_PRIMASK,
    UC_ARM_REG_BASEPRI, UC_ARM_REG_FAULTMASK, UC_ARM_REG_CONTROL};

void _ThreadMain(SIMBOARD* b) {
  std::unique_lock<std::timed_mutex> Lock(b->CoreLock);
  while (!b->Quit) {
    if (b->Attention.load() >= SIMBOARD_ATTN_ACCESS) {
      b->Cv.wait(Lock, [b] { return b->Attention.load() < SIMBOARD_ATTN_ACCESS || b->Quit; });
      continue;
    }
    switch (b->State.load()) {
    case SIMBOARD_RUNNING:
      SIMEXEC_RunOnce(b);
      SIMEXEC_Pace(b, Lock);
      break;
    case SIMBOARD_SLEEPING:
      SIMEXEC_SleepStep(b, Lock);
      break;
    default:
      b->Cv.wait(Lock);
      break;
    }
  }
}

void _ItmSink(void* pCtx, U32 Port, U32 Size, U32 Value) {
  SIMSWO_OnStimulus(&static_cast<SIMBOARD*>(pCtx)->Swo, Port, Size, Value);
}

// Unicorn sends every store of the program to RAM through its check for translated code in
// the page stored to. The check allocates and frees a set of pages per store whenever the
// page has an entry in the emulator's code-page table, and that table makes its entries for
// kCodeTableRun pages at once, numbered by the emulator's own RAM-block offsets, which it
// hands out in mapping order. So the memories that hold code (flash and its alias, mapped
// first) are followed by a block without access rights that fills their last run (none when
// they fill whole runs; SIMBOARD_MapSpacer): RAM starts a run of its own, and its stores find
// no entry unless code runs from RAM. The block stays mapped, so that the RAM pieces that
// watched-page windows map again get offsets after it too. It ends at kSpacerEnd, below which no
// device has memory or peripherals for at least a run; the program's accesses there fault as
// anywhere outside memory.
const U32 kCodeTableRun = 1024;
const U32 kSpacerEnd = 0xA0000000u;

bool _MapRegion(SIMBOARD* b, const SIMBOARD_REGION& r) {
  return SIMUC_Api.uc_mem_map_ptr(b->pUC, r.Addr, r.Size, SIMBOARD_RegionPerms(&r), r.pHost) ==
         UC_ERR_OK;
}

// Flash and its alias come first, then the spacer, then the other memories.
bool _MapMemory(SIMBOARD* b) {
  bool Ok = true;
  U64 CodeBytes = 0;
  int i = 0;
  for (; i < b->NumRegions && b->aRegion[i].Kind == SIMDEV_MEM_FLASH; ++i) {
    CodeBytes += b->aRegion[i].Size;
    Ok = Ok && _MapRegion(b, b->aRegion[i]);
  }
  if (i < b->NumRegions) Ok = Ok && SIMBOARD_MapSpacer(b->pUC, CodeBytes);
  for (; i < b->NumRegions; ++i)
    Ok = Ok && _MapRegion(b, b->aRegion[i]);
  return Ok;
}

void _BuildRegions(SIMBOARD* b) {
  const SIMDEV* d = b->pDev;
  b->aFlash.assign(d->aMem[0].Size, 0xFF);
  b->aRegion[0] = {d->aMem[0].Addr, d->aMem[0].Size, b->aFlash.data(), SIMDEV_MEM_FLASH};
  b->NumRegions = 1;
  if (d->BootAlias) {
    b->aRegion[b->NumRegions++] = {0, d->aMem[0].Size, b->aFlash.data(), SIMDEV_MEM_FLASH};
  }
  for (int i = 1; i < 3 && d->aMem[i].Size; ++i) {
    b->aRam[i - 1].assign(d->aMem[i].Size, 0);
    b->aRegion[b->NumRegions++] = {d->aMem[i].Addr, d->aMem[i].Size, b->aRam[i - 1].data(),
                                   d->aMem[i].Kind};
  }
}

// A halted or unpowered core: its target thread waits without a time-out and holds no lock,
// and only a caller, holding the board, changes that state. An access to such a board needs
// no wake-up of the thread, before or after, unless it leaves the core in another state: a
// wake-up would only send the thread back to its wait, two thread switches per probe call.
bool _IsIdle(const SIMBOARD* b) {
  const int State = b->State.load();
  return State == SIMBOARD_HALTED || State == SIMBOARD_OFF;
}

bool _IsPeripheral(U32 Addr, U32 Size) {
  return SIMPER_InWindow(Addr) && SIMPER_InWindow(Addr + Size - 1);
}

SIMPER_CTX _DebugCtx(SIMBOARD* b, bool Direct) {
  SIMPER_CTX Ctx = {SIMEXEC_ReadUcReg(b, UC_ARM_REG_IPSR) & 0x1FF,
                    b->State.load() == SIMBOARD_HALTED, b->Lockup, !Direct};
  return Ctx;
}

// Largest width the byte-stream forms use at Addr for Left bytes.
U32 _StreamWidth(U32 Addr, U32 Left, U32 Width) {
  if (Width == 1 || Width == 2 || Width == 4) {
    return Left >= Width && (Addr % Width) == 0 ? Width : 1;
  }
  if (Left >= 4 && (Addr & 3) == 0) {
    return 4;
  }
  return Left >= 2 && (Addr & 1) == 0 ? 2 : 1;
}

// Bytes of plain memory available from Addr (0 when Addr is not in memory).
U32 _MemAvail(SIMBOARD* b, U32 Addr, U8** ppHost, const SIMBOARD_REGION** ppRegion) {
  const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, Addr);
  if (r == nullptr) {
    return 0;
  }
  *ppHost = r->pHost + (Addr - r->Addr);
  *ppRegion = r;
  return r->Size - (Addr - r->Addr);
}

// The one walk of the debugger's byte-stream accesses: the bytes from Addr in runs that lie
// in one memory block go to OnMem(region, host memory, address, offset, count), the others
// item by item, each as wide as _StreamWidth allows, to OnItem(address, offset, count),
// which gives false for an item it could not access. Returns the bytes done, up to the first
// such item.
template <typename ON_MEM, typename ON_ITEM>
U32 _WalkBytes(SIMBOARD* b, U32 Addr, U32 NumBytes, U32 Width, ON_MEM&& OnMem, ON_ITEM&& OnItem) {
  U32 Done = 0;
  while (Done < NumBytes) {
    U32 a = Addr + Done;
    U8* pHost = nullptr;
    const SIMBOARD_REGION* r = nullptr;
    U32 n = std::min(_MemAvail(b, a, &pHost, &r), NumBytes - Done);
    if (n > 0) {
      OnMem(r, pHost, a, Done, n);
    } else {
      n = _StreamWidth(a, NumBytes - Done, Width);
      if (!OnItem(a, Done, n)) {
        break;
      }
    }
    Done += n;
  }
  return Done;
}

void _WriteHost(SIMBOARD* b, const SIMBOARD_REGION* r, U8* pHost, U32 Addr, const U8* pData,
                U32 n) {
  // A new initial stack pointer or reset vector: a new program in the boot flash.
  if (r == &b->aRegion[0] && Addr < r->Addr + 8 && memcmp(pHost, pData, n) != 0)
    b->VectorsProgrammed = true;
  memcpy(pHost, pData, n);
  if (r->Kind != SIMDEV_MEM_RAM_DATA) {
    SIMEXEC_InvalidateCode(b, Addr, n);
  }
}

void _CollectDownload(SIMBOARD* b, U32 Addr, U32 NumBytes, const U8* pData) {
  SIMBOARD_DLWRITE w;
  w.Addr = Addr;
  w.Data.assign(pData, pData + NumBytes);
  b->aDownload.push_back(std::move(w));
}

} // namespace

SIMBOARD* SIMBOARD_Create(const SIMDEV* pDev, int PacePercent, std::string* pErr) {
  std::string sWhy;
  if (!SIMUC_Load(&sWhy)) {
    *pErr = "SIM: cannot start the emulator: " + sWhy;
    return nullptr;
  }
  SIMBOARD* b = new SIMBOARD();
  b->pDev = pDev;
  _BuildRegions(b);
  uc_err Err = SIMUC_Api.uc_open(UC_ARCH_ARM, (uc_mode)(UC_MODE_THUMB | UC_MODE_MCLASS), &b->pUC);
  if (Err == UC_ERR_OK) {
    Err = SIMUC_SetCpuModel(b->pUC, pDev->UcModel);
  }
  if (Err != UC_ERR_OK || !_MapMemory(b)) {
    *pErr = std::string("SIM: cannot start the emulator: ") + SIMUC_Api.uc_strerror(Err);
    if (b->pUC) {
      SIMUC_Api.uc_close(b->pUC);
    }
    delete b;
    return nullptr;
  }
  SIMPER_Init(&b->Per, pDev);
  SIMEV_Init(&b->Ev);
  SIMTRACE_Init(&b->Trace);
  SIMSWO_Init(&b->Swo);
  SIMHSS_Init(&b->Hss);
  SIMPOWER_Init(&b->Power, pDev);
  b->Per.pfItm = _ItmSink;
  b->Per.pItmCtx = b;
  SIMEXEC_InstallHooks(b);
  b->CodeSize = 0;
  b->MaxInstsEnd = kNever;
  SIMBOARD_SetPace(b, PacePercent);
  SIMEXEC_ResetCore(b);
  b->Thread = std::thread(_ThreadMain, b);
  return b;
}

void SIMBOARD_Destroy(SIMBOARD* b) {
  if (b == nullptr) {
    return;
  }
  b->Attention.fetch_add(SIMBOARD_ATTN_ACCESS);
  {
    std::lock_guard<std::timed_mutex> Lock(b->CoreLock);
    b->Quit = true;
  }
  b->Cv.notify_all();
  b->Thread.join();
  SIMEXEC_FreeHooks(b);
  SIMUC_Api.uc_close(b->pUC);
  delete b;
}

bool SIMBOARD_Acquire(SIMBOARD* b) {
  b->Attention.fetch_add(SIMBOARD_ATTN_ACCESS);
  if (!_IsIdle(b)) {
    b->Cv.notify_all(); // a sleeping or paced thread waits on it
  }
  if (b->CoreLock.try_lock_for(kParkTimeout)) {
    return true;
  }
  b->Attention.fetch_sub(SIMBOARD_ATTN_ACCESS);
  b->Cv.notify_all();
  return false;
}

// The request is withdrawn before the lock is given back: the target thread tests it under
// the lock before it waits, so it either sees it withdrawn or is already waiting for the
// notification. An access that leaves the core idle has nothing for the thread to do.
void SIMBOARD_Release(SIMBOARD* b) {
  b->Attention.fetch_sub(SIMBOARD_ATTN_ACCESS);
  const bool Idle = _IsIdle(b); // read while the state is still ours
  b->CoreLock.unlock();
  if (!Idle) {
    b->Cv.notify_all();
  }
}

bool SIMBOARD_MapSpacer(uc_struct* pUC, U64 CodeBytes) {
  U32 PageSize = 0;
  SIMUC_GetPageSize(pUC, &PageSize);
  const U64 Run = (U64)kCodeTableRun * PageSize;
  if (Run == 0 || CodeBytes % Run == 0) return true;
  const U64 Spacer = Run - CodeBytes % Run;
  return SIMUC_Api.uc_mem_map(pUC, kSpacerEnd - Spacer, Spacer, UC_PROT_NONE) == UC_ERR_OK;
}

U32 SIMBOARD_RegionPerms(const SIMBOARD_REGION* r) {
  return r->Kind == SIMDEV_MEM_FLASH      ? (UC_PROT_READ | UC_PROT_EXEC)
         : r->Kind == SIMDEV_MEM_RAM_DATA ? (UC_PROT_READ | UC_PROT_WRITE)
                                          : UC_PROT_ALL;
}

const SIMBOARD_REGION* SIMBOARD_FindRegion(const SIMBOARD* b, U32 Addr) {
  for (int i = 0; i < b->NumRegions; ++i) {
    if (Addr - b->aRegion[i].Addr < b->aRegion[i].Size) {
      return &b->aRegion[i];
    }
  }
  return nullptr;
}

bool SIMBOARD_IsMapped(const SIMBOARD* b, U32 Addr, U32 NumBytes) {
  if (NumBytes == 0) {
    return SIMBOARD_FindRegion(b, Addr) != nullptr || SIMPER_InWindow(Addr);
  }
  if (Addr + NumBytes - 1 < Addr) {
    return false; // wraps around
  }
  const SIMBOARD_REGION* r = SIMBOARD_FindRegion(b, Addr);
  if (r != nullptr) {
    return NumBytes <= r->Size - (Addr - r->Addr);
  }
  return NumBytes <= SIMPER_PPB_SIZE && _IsPeripheral(Addr, NumBytes);
}

int SIMBOARD_GetState(const SIMBOARD* b) {
  return b->State.load();
}

void SIMBOARD_Reset(SIMBOARD* b) {
  if (b->State.load() == SIMBOARD_OFF) {
    return;
  }
  SIMEXEC_ResetCore(b);
}

void SIMBOARD_HaltRequest(SIMBOARD* b) {
  int State = b->State.load();
  if (State == SIMBOARD_RUNNING || State == SIMBOARD_SLEEPING) {
    SIMEXEC_HaltNow(b, YELKINSIM_HALT_HALTREQ);
  }
}

void SIMBOARD_Go(SIMBOARD* b, U32 MaxInsts) {
  if (b->State.load() != SIMBOARD_HALTED) {
    return;
  }
  b->MaxInstsEnd = MaxInsts == 0xFFFFFFFFu ? kNever : b->Insts + MaxInsts;
  b->SkipBpAddr = SIMEXEC_ReadUcReg(b, UC_ARM_REG_PC) & ~1u;
  b->SkipBpInsts = b->Insts;
  b->Halt.Cause = YELKINSIM_HALT_NONE;
  SIMTRACE_Discard(&b->Trace);
  SIMBOARD_SetPace(b, b->PacePercent);
  b->State = SIMBOARD_RUNNING;
}

void SIMBOARD_Step(SIMBOARD* b) {
  if (b->State.load() == SIMBOARD_HALTED) {
    SIMTRACE_Discard(&b->Trace);
    SIMEXEC_StepOne(b);
  }
}

void SIMBOARD_StopStreams(SIMBOARD* b) {
  SIMTRACE_Stop(&b->Trace);
  SIMSWO_StopCapture(&b->Swo);
  SIMHSS_Stop(&b->Hss);
  SIMPOWER_Stop(&b->Power);
}

void SIMBOARD_PowerOff(SIMBOARD* b) {
  for (std::vector<U8>& Ram : b->aRam) {
    std::fill(Ram.begin(), Ram.end(), 0); // RAM is lost
  }
  b->State = SIMBOARD_OFF;
}

void SIMBOARD_PowerOn(SIMBOARD* b) {
  if (b->State.load() != SIMBOARD_OFF) {
    return;
  }
  SIMEXEC_ResetCore(b);
  SIMBOARD_Go(b, 0xFFFFFFFFu);
}

std::vector<std::string> SIMBOARD_TakeErrors(SIMBOARD* b) {
  std::vector<std::string> a;
  a.swap(b->aErrors);
  return a;
}

U32 SIMBOARD_ReadBytes(SIMBOARD* b, U32 Addr, U32 NumBytes, U8* pData, U32 Width, bool Direct) {
  return _WalkBytes(
      b, Addr, NumBytes, Width,
      [&](const SIMBOARD_REGION*, U8* pHost, U32, U32 Off, U32 n) {
        memcpy(pData + Off, pHost, n);
      },
      [&](U32 a, U32 Off, U32 n) {
        U64 v;
        if (!SIMBOARD_ReadItem(b, a, n, &v, Direct)) {
          return false;
        }
        memcpy(pData + Off, &v, n);
        return true;
      });
}

U32 SIMBOARD_WriteBytes(SIMBOARD* b, U32 Addr, U32 NumBytes, const U8* pData, U32 Width,
                        bool Direct) {
  if (b->InDownload && !Direct) {
    _CollectDownload(b, Addr, NumBytes, pData);
    return NumBytes;
  }
  return _WalkBytes(
      b, Addr, NumBytes, Width,
      [&](const SIMBOARD_REGION* r, U8* pHost, U32 a, U32 Off, U32 n) {
        _WriteHost(b, r, pHost, a, pData + Off, n);
      },
      [&](U32 a, U32 Off, U32 n) {
        U64 v = 0;
        memcpy(&v, pData + Off, n);
        return SIMBOARD_WriteItem(b, a, n, v, Direct);
      });
}

bool SIMBOARD_ReadItem(SIMBOARD* b, U32 Addr, U32 Size, U64* pValue, bool Direct) {
  *pValue = 0;
  U8* pHost = nullptr;
  const SIMBOARD_REGION* r = nullptr;
  if (_MemAvail(b, Addr, &pHost, &r) >= Size) {
    memcpy(pValue, pHost, Size);
    return true;
  }
  if (!_IsPeripheral(Addr, Size)) {
    return false;
  }
  U32 Eff = 0;
  if (Size == 8) {
    U64 Lo = SIMPER_Read(&b->Per, Addr, 4, b->Cycles, _DebugCtx(b, Direct), &Eff);
    U64 Hi = SIMPER_Read(&b->Per, Addr + 4, 4, b->Cycles, _DebugCtx(b, Direct), &Eff);
    *pValue = Lo | (Hi << 32);
  } else {
    *pValue = SIMPER_Read(&b->Per, Addr, Size, b->Cycles, _DebugCtx(b, Direct), &Eff);
  }
  SIMEXEC_OnPeripheralEffects(b, Eff & ~SIMPER_EFF_RESET);
  return true;
}

bool SIMBOARD_WriteItem(SIMBOARD* b, U32 Addr, U32 Size, U64 Value, bool Direct) {
  U8* pHost = nullptr;
  const SIMBOARD_REGION* r = nullptr;
  if (b->InDownload && !Direct) {
    _CollectDownload(b, Addr, Size, reinterpret_cast<const U8*>(&Value));
    return true;
  }
  if (_MemAvail(b, Addr, &pHost, &r) >= Size) {
    _WriteHost(b, r, pHost, Addr, reinterpret_cast<const U8*>(&Value), Size);
    return true;
  }
  if (!_IsPeripheral(Addr, Size)) {
    return false;
  }
  U32 Eff = 0;
  U32 Eff2 = 0;
  if (Size == 8) {
    SIMPER_Write(&b->Per, Addr, 4, (U32)Value, b->Cycles, &Eff);
    SIMPER_Write(&b->Per, Addr + 4, 4, (U32)(Value >> 32), b->Cycles, &Eff2);
  } else {
    SIMPER_Write(&b->Per, Addr, Size, (U32)Value, b->Cycles, &Eff);
  }
  Eff |= Eff2;
  SIMEXEC_OnPeripheralEffects(b, Eff & ~SIMPER_EFF_RESET);
  if (Eff & SIMPER_EFF_RESET) { // the debugger wrote AIRCR.SYSRESETREQ
    bool Catch = b->Per.Demcr & SIMPER_VC_CORERESET;
    bool WasRunning = b->State.load() != SIMBOARD_HALTED;
    SIMEXEC_ResetCore(b);
    if (WasRunning && !Catch) {
      SIMBOARD_Go(b, 0xFFFFFFFFu);
    }
  }
  return true;
}

void SIMBOARD_BeginDownload(SIMBOARD* b) {
  b->InDownload = true;
  b->aDownload.clear();
}

int SIMBOARD_EndDownload(SIMBOARD* b, U32* pBadAddr) {
  b->InDownload = false;
  int Done = 0;
  bool Bad = false;
  for (const SIMBOARD_DLWRITE& w : b->aDownload) {
    U32 n = SIMBOARD_WriteBytes(b, w.Addr, (U32)w.Data.size(), w.Data.data(), 0, true);
    Done += (int)n;
    if (n < w.Data.size() && !Bad) {
      Bad = true;
      *pBadAddr = w.Addr + n;
    }
  }
  b->aDownload.clear();
  // Like a probe that resets the target after programming a new program into its flash: a
  // halted core starts from the new vector table. Patches elsewhere leave the core as it is.
  if (b->VectorsProgrammed && b->State.load() == SIMBOARD_HALTED) SIMEXEC_ResetCore(b);
  b->VectorsProgrammed = false;
  return Bad ? -1 : Done;
}

void SIMBOARD_EraseFlash(SIMBOARD* b) {
  std::fill(b->aFlash.begin(), b->aFlash.end(), 0xFF);
  SIMEXEC_InvalidateCode(b, b->aRegion[0].Addr, b->aRegion[0].Size);
}

bool SIMBOARD_ReadReg(SIMBOARD* b, U32 Index, U64* pValue) {
  *pValue = 0;
  if (Index > YELKINSIM_REG_LAST ||
      (!b->pDev->ArchV7 && (Index == YELKINSIM_REG_BASEPRI || Index == YELKINSIM_REG_FAULTMASK))) {
    return false;
  }
  U32 v = SIMEXEC_ReadUcReg(b, kUcRegs[Index]);
  if (Index == YELKINSIM_REG_PC) {
    v &= ~1u;
  } else if (Index == YELKINSIM_REG_XPSR && b->ItState) {
    v = SIMIT_SetXpsrIt(v, b->ItState);
  }
  *pValue = v;
  return true;
}

bool SIMBOARD_WriteReg(SIMBOARD* b, U32 Index, U64 Value) {
  if (Index > YELKINSIM_REG_LAST ||
      (!b->pDev->ArchV7 && (Index == YELKINSIM_REG_BASEPRI || Index == YELKINSIM_REG_FAULTMASK))) {
    return false;
  }
  U32 v = (U32)Value;
  if (Index == YELKINSIM_REG_PC) {
    SIMEXEC_WriteUcReg(b, UC_ARM_REG_PC, v | 1);
    b->BadResetVector = false;
    b->ItState = 0;
    b->PreciseNext = false;
    return true;
  }
  if (Index == YELKINSIM_REG_XPSR) {
    // The exception number stays: it is the simulation's own bookkeeping.
    U32 Ipsr = SIMEXEC_ReadUcReg(b, UC_ARM_REG_IPSR) & 0x1FF;
    SIMEXEC_WriteUcReg(b, UC_ARM_REG_XPSR, (v & ~0x1FFu) | Ipsr);
    b->ItState = SIMIT_GetXpsrIt(v);
    return true;
  }
  SIMEXEC_WriteUcReg(b, kUcRegs[Index], v);
  return true;
}
