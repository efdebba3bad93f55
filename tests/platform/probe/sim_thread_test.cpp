// The library called from several threads at once, as the device thread and the GUI call it,
// while the target thread runs the board. Threads are joined and results counted; nothing
// depends on how the threads interleave, so the tests are meant for ThreadSanitizer too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/probe/probe_test_util.h"

namespace {

const U32 kRamBase = 0x20000000u;
const U32 kSimScratch = 0x4000000Cu; // scratch word of the simulation block ...
const U32 kSimMagic = 0x51AB10C5u;   // ... and what the program writes there to find it

// The board's state at the end of a run.
struct END_STATE {
  U64 Cycles;             // cycles the run took
  std::vector<U32> aRegs; // R0..CONTROL
  std::vector<U8> aRam;   // the 64 KiB of RAM
  bool operator==(const END_STATE& o) const {
    return Cycles == o.Cycles && aRegs == o.aRegs && aRam == o.aRam;
  }
};

END_STATE _EndState(U64 StartCycles) {
  END_STATE s;
  s.Cycles = TEST_Cycles() - StartCycles;
  for (U32 i = 0; i <= YELKINSIM_REG_LAST; ++i) {
    s.aRegs.push_back(TEST_Reg(i));
  }
  s.aRam.resize(0x10000);
  EXPECT_EQ(0x10000, YELKINARM_ReadMemEx(kRamBase, 0x10000, s.aRam.data(), 0));
  return s;
}

// The program from reset with RAM as after power-up; returns the cycle count at the start.
U64 _Restart() {
  std::vector<U8> aZeros(0x10000);
  EXPECT_EQ(0, YELKINARM_Reset());
  EXPECT_EQ(0x10000, YELKINARM_WriteMemEx(kRamBase, 0x10000, aZeros.data(), 0));
  return TEST_Cycles();
}

// A core just reset, on a branch to itself at the start of RAM: it runs until halted.
void _ParkOnLoop() {
  TEST_Connect("SIM-M3-256K");
  ASSERT_EQ(0, YELKINARM_Reset());
  U16 Loop = TEST_ThumbBranchToSelf();
  ASSERT_EQ(2, YELKINARM_WriteMemEx(kRamBase, 2, &Loop, 0));
  TEST_SetReg(YELKINSIM_REG_PC, kRamBase);
  TEST_SetReg(YELKINSIM_REG_XPSR, 0x01000000u);
}

// GoEx(MaxInsts) and polling without pause, so that halts and resumes follow each other
// closely; false when the core does not halt within 20 s of host time.
bool _RunAndPoll(U32 MaxInsts) {
  if (YELKINARM_GoEx(MaxInsts, 0) != 0) {
    return false;
  }
  auto Start = std::chrono::steady_clock::now();
  while (YELKINARM_IsHalted() == 0) {
    if (std::chrono::steady_clock::now() - Start > std::chrono::seconds(20)) {
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

// Calls of the halt notification, and a wait for the next one.
class CHaltCalls {
public:
  static void Notify(void* pContext) {
    CHaltCalls* p = static_cast<CHaltCalls*>(pContext);
    std::lock_guard<std::mutex> Lock(p->m_Mutex);
    p->m_Count++;
    p->m_Cv.notify_all();
  }
  int Count() {
    std::lock_guard<std::mutex> Lock(m_Mutex);
    return m_Count;
  }
  // True when the count reaches n within 20 s of host time.
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> Lock(m_Mutex);
    return m_Cv.wait_for(Lock, std::chrono::seconds(20), [&] { return m_Count >= n; });
  }

private:
  std::mutex m_Mutex;
  std::condition_variable m_Cv;
  int m_Count = 0;
};

// The halt notification comes once for each halt of a running core, whatever halts it (the
// core itself, another thread's request, a reset), after which IsHalted says halted without a
// wait; never for a core that was halted already (a step, a reset or a halt request of a
// halted core), and not after it was withdrawn.
TEST(ProbeThreads, HaltNotificationOncePerHaltOfARunningCore) {
  struct CASE {
    const char* sWhat;
    bool Running;       // the core runs the loop before the action
    int (*pfAct)(void); // what halts it or not
    int Calls;          // notifications it brings
    U32 Cause;          // halt cause afterwards
  };
  const CASE aCases[] = {
      {"instruction limit", false, [] { return YELKINARM_GoEx(1000, 0); }, 1,
       YELKINSIM_HALT_MAXINSTS},
      {"breakpoint", false,
       [] {
         return YELKIN_SetBPEx_64(kRamBase, YELKINARM_BP_TYPE_ANY) > 0 ? YELKINARM_GoEx(~0u, 0)
                                                                       : -1;
       },
       1, YELKINSIM_HALT_BREAKPOINT},
      {"halt request", true, [] { return YELKINARM_Halt(); }, 1, YELKINSIM_HALT_HALTREQ},
      {"reset of a running core", true, [] { return YELKINARM_Reset(); }, 1, YELKINSIM_HALT_RESET},
      {"step", false, [] { return YELKINARM_Step(); }, 0, YELKINSIM_HALT_STEP},
      {"halt request of a halted core", false, [] { return YELKINARM_Halt(); }, 0,
       YELKINSIM_HALT_NONE},
      {"reset of a halted core", false, [] { return YELKINARM_Reset(); }, 0, YELKINSIM_HALT_RESET},
  };
  CHaltCalls Calls;
  ASSERT_EQ(0, YELKINSIM_SetHaltNotify(&CHaltCalls::Notify, &Calls));
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    _ParkOnLoop();
    YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
    if (c.Running) {
      ASSERT_EQ(0, YELKINARM_GoEx(~0u, 0));
    }
    const int Before = Calls.Count();
    const U32 CauseBefore = TEST_HaltInfo().Cause;
    ASSERT_EQ(0, c.pfAct());
    ASSERT_TRUE(Calls.WaitFor(Before + c.Calls));
    EXPECT_EQ(1, YELKINARM_IsHalted());
    EXPECT_EQ(c.Cause == YELKINSIM_HALT_NONE ? CauseBefore : c.Cause, TEST_HaltInfo().Cause);
    EXPECT_EQ(Before + c.Calls, Calls.Count());
  }
  YELKINARM_ClrBPEx(YELKINARM_HANDLE_ALL);
  ASSERT_EQ(0, YELKINSIM_SetHaltNotify(nullptr, nullptr));
  const int Before = Calls.Count();
  ASSERT_EQ(0, YELKINARM_GoEx(1000, 0));
  ASSERT_TRUE(TEST_WaitHalted());
  EXPECT_EQ(Before, Calls.Count());
}

// Lines of the error handler below. The library calls its handlers under its own lock, so
// the handler keeps them without one.
std::vector<std::string> g_aLines;
void _CollectError(const char* s) {
  g_aLines.push_back(s);
}

// Each short run ends, and runs of a few instructions add up to one long run: the target
// thread picks up every resume and stops exactly where it was told to.
TEST(ProbeThreads, ShortRunsEachEndAndAddUpToOneRun) {
  const U32 kRuns = 8000; // 200,000 instructions: the program is still running
  const U32 kInsts = 25;
  TEST_Start("SIM-M3-256K", "rtos_m3_O1.elf");
  U64 Start = _Restart();
  ASSERT_TRUE(TEST_RunAndWait(kRuns * kInsts));
  END_STATE One = _EndState(Start);

  Start = _Restart();
  for (U32 i = 0; i < kRuns; ++i) {
    ASSERT_TRUE(_RunAndPoll(kInsts)) << "run " << i;
  }
  EXPECT_EQ(YELKINSIM_HALT_MAXINSTS, TEST_HaltInfo().Cause);
  EXPECT_TRUE(One == _EndState(Start));
}

// A second thread reads and writes memory and asks for cycles and halt information while
// the program runs to its end: the program takes the same course as without it. The thread
// writes the word the program itself writes to the scratch register, so the program cannot
// tell.
TEST(ProbeThreads, AccessFromAnotherThreadWhileRunning) {
  TEST_ELF Elf = TEST_Start("SIM-M3-256K", "rtos_m3_O1.elf");
  const U32 Ticks = TEST_Sym(Elf, "rtos_ticks");
  U64 Start = _Restart();
  ASSERT_TRUE(TEST_RunAndWait());
  END_STATE Quiet = _EndState(Start);

  Start = _Restart();
  std::atomic<bool> Done{false};
  int Accesses = 0;
  U32 LastTicks = 0;
  std::thread Gui([&] {
    do {
      U32 t = 0;
      U64 c = 0;
      YELKINSIM_HALT_INFO Info;
      Info.SizeOfStruct = sizeof(Info);
      EXPECT_EQ(1, YELKINARM_ReadMemU32(Ticks, 1, &t, nullptr));
      EXPECT_GE(t, LastTicks);
      LastTicks = t;
      EXPECT_EQ(0, YELKINARM_WriteU32(kSimScratch, kSimMagic));
      EXPECT_EQ(0, YELKINSIM_GetCycles(&c));
      EXPECT_EQ(0, YELKINSIM_GetHaltInfo(&Info));
      ++Accesses;
    } while (!Done.load());
  });
  bool Halted = TEST_RunAndWait();
  Done = true;
  Gui.join();
  ASSERT_TRUE(Halted);
  EXPECT_TRUE(Quiet == _EndState(Start));
  EXPECT_LE(LastTicks, 30u);
  EXPECT_GT(Accesses, 0);
  EXPECT_EQ(kSimMagic, TEST_Read32(kSimScratch));
}

// Halt from another thread stops the running core each time, with the cause HALTREQ.
TEST(ProbeThreads, HaltFromAnotherThread) {
  const int kRounds = 200;
  _ParkOnLoop();
  std::atomic<int> Started{0};
  std::thread Gui([&] {
    for (int i = 1; i <= kRounds; ++i) {
      while (Started.load() < i) {
        std::this_thread::yield();
      }
      EXPECT_EQ(0, YELKINARM_Halt());
    }
  });
  int Stopped = 0;
  for (int i = 1; i <= kRounds; ++i) {
    ASSERT_EQ(0, YELKINARM_GoEx(0xFFFFFFFFu, 0));
    Started = i;
    if (!TEST_WaitHalted()) {
      break;
    }
    YELKINSIM_HALT_INFO Info = TEST_HaltInfo();
    Stopped += Info.Cause == YELKINSIM_HALT_HALTREQ ? 1 : 0;
    EXPECT_EQ(kRamBase, TEST_Reg(YELKINSIM_REG_PC));
  }
  Started = kRounds; // lets the other thread finish also after a failure
  Gui.join();
  EXPECT_EQ(kRounds, Stopped);
}

// Error lines of calls from three threads, with the board running, reach the handler and
// the log file once each, whole.
TEST(ProbeThreads, ErrorLinesFromSeveralThreads) {
  const int kCalls = 300;
  struct CALLER {
    const char* sLine;   // the error line of each call
    int (*pfCall)(void); // a call that fails
  };
  const CALLER aCaller[] = {
      {"ReadMem: no memory at 0x30000000",
       [] {
         U32 v;
         return YELKINARM_ReadMemU32(0x30000000u, 1, &v, nullptr);
       }},
      {"SetEndian: big-endian targets are not simulated", [] { return YELKINARM_SetEndian(1); }},
      {"ClrBPEx: no breakpoint with handle 999", [] { return YELKINARM_ClrBPEx(999); }},
  };
  _ParkOnLoop();
  std::string sPath =
      std::string(::testing::TempDir()) + "probe_threads_log_" + std::to_string(getpid());
  remove(sPath.c_str());
  g_aLines.clear();
  YELKINARM_SetErrorOutHandler(_CollectError);
  YELKINARM_SetLogFile(sPath.c_str());
  ASSERT_EQ(0, YELKINARM_GoEx(0xFFFFFFFFu, 0));
  std::vector<std::thread> aThread;
  for (const CALLER& c : aCaller) {
    aThread.emplace_back([&c] {
      for (int i = 0; i < kCalls; ++i) {
        EXPECT_LT(c.pfCall(), 0);
      }
    });
  }
  for (std::thread& t : aThread) {
    t.join();
  }
  EXPECT_EQ(0, YELKINARM_Halt());
  YELKINARM_SetLogFile(nullptr);
  TEST_Connect("SIM-M3-256K"); // the test handlers again

  std::vector<std::string> aFileLines;
  std::ifstream File(sPath);
  for (std::string s; std::getline(File, s);) {
    aFileLines.push_back(s);
  }
  remove(sPath.c_str());
  ASSERT_EQ(3u * kCalls, g_aLines.size());
  ASSERT_EQ(3u * kCalls, aFileLines.size());
  for (const CALLER& c : aCaller) {
    int InHandler = 0;
    int InFile = 0;
    for (size_t i = 0; i < g_aLines.size(); ++i) {
      InHandler += g_aLines[i] == c.sLine ? 1 : 0;
      size_t Pos = aFileLines[i].find(" ERROR: ");
      InFile += Pos != std::string::npos && aFileLines[i].substr(Pos + 8) == c.sLine ? 1 : 0;
    }
    EXPECT_EQ(kCalls, InHandler) << c.sLine;
    EXPECT_EQ(kCalls, InFile) << c.sLine;
  }
}

} // namespace
