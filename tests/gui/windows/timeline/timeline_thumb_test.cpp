// The call levels over a small Thumb program (calls.s, assembled and linked at build time),
// decoded by the ARM core plug-in: the function table against nm, the handler flags against
// the vector table as objdump shows it, and the edge cases as one table of executed label
// streams, batch splittings and expected records. Then the levels over the simulated board's
// trace against gdb's backtraces on QEMU.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "core/coreif.h"
#include "elf/elfp.h"
#include "elf/elfp_handle.h"
#include "gui/windows/timeline/timeline_priv.h"
#include "tests/gui/windows/timeline/timeline_test_util.h"
#include "tests/platform/cores/arm/arm_plugin_test_util.h"

namespace {

// The words of the vector table after the initial stack pointer, Thumb bit cleared, as objdump
// dumps the section holding it.
std::set<U64> _VectorEntries(const std::string& sElf, const char* sSection, U32 NumWords) {
  std::istringstream In(
      TL_RunTool(ARM_OBJDUMP " -s -j " + std::string(sSection) + " '" + sElf + "'"));
  std::vector<U32> Words;
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream Fields(Line);
    std::string sAddr;
    if (!(Fields >> sAddr) || sAddr.find_first_not_of("0123456789abcdef") != std::string::npos) {
      continue;
    }
    for (int i = 0; i < 4; i++) {
      std::string w;
      if (!(Fields >> w) || w.size() != 8 ||
          w.find_first_not_of("0123456789abcdef") != std::string::npos) {
        break;
      }
      U32 v = 0;
      for (int b = 3; b >= 0; b--)
        v = v << 8 | (U32)std::stoul(w.substr(2 * b, 2), nullptr, 16);
      Words.push_back(v);
    }
  }
  std::set<U64> Entries;
  for (U32 i = 1; i < Words.size() && i < NumWords; i++)
    Entries.insert(Words[i] & ~1u);
  return Entries;
}

// Function symbols by nm: start to (names, size); aliases share a start.
std::map<U64, std::pair<std::set<std::string>, U64>> _NmFunctions(const std::string& sElf) {
  std::istringstream In(TL_RunTool(ARM_NM " -S --defined-only '" + sElf + "'"));
  std::map<U64, std::pair<std::set<std::string>, U64>> m;
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream Fields(Line);
    std::string sAddr, sSize, sType, sName;
    if (!(Fields >> sAddr >> sSize >> sType >> sName) ||
        std::string("TtWw").find(sType) == std::string::npos) {
      continue;
    }
    auto& Entry = m[std::stoull(sAddr, nullptr, 16)];
    Entry.first.insert(sName);
    Entry.second = std::stoull(sSize, nullptr, 16);
  }
  return m;
}

class TimelineThumbTest : public ::testing::Test {
protected:
  void Open(const std::string& sElf) {
    m_sElf = sElf;
    TEST_LoadPlugin(TEST_CORE_M3);
    m_Elf = TEST_ReadElf(sElf);
    TEST_HostReadFromElf(m_Elf);
    m_pFile = ELFP_Open(sElf.c_str(), false);
    ASSERT_NE(nullptr, m_pFile);
    ELF_FILE* pFile = m_pFile;
    TEST_HostSetSectionRange(
        [pFile](U64 a, U64* s, U64* e) { return TL_SectionRange(pFile, a, s, e); });
    Core::SetPluginAPI(&TEST_API());
    m_OldAlign = Core::InstAlignment.load();
    m_OldMaxLen = Core::Info.MaxInstLen;
    Core::InstAlignment = 2;
    Core::Info.MaxInstLen = 4;
    TIMELINE_Init(m_pFile, nullptr);
  }
  void TearDown() override {
    TIMELINE_Deinit();
    if (m_pFile) {
      ELFP_Close(m_pFile);
      // The plug-in that another test of this program may have loaded was initialised
      // again for this one: whoever needs it next loads it afresh.
      Core::SetPluginAPI(nullptr);
      Core::PluginLoaded.store(false);
      Core::InstAlignment = m_OldAlign;
      Core::Info.MaxInstLen = m_OldMaxLen;
    }
    TEST_HostSetSectionRange(nullptr);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> a;
    for (I64 i = 0; i < _TL.Funcs.NumItems; i++) {
      const char* s = ELFP_GetElfSymName(m_pFile, (U32)Func(i)->SymIdx);
      a.push_back(s ? s : "?");
    }
    return a;
  }
  static const TIMELINE_FUNC* Func(I64 i) { return (const TIMELINE_FUNC*)_TL.Funcs.papItems[i]; }
  U64 Label(const std::string& s) const { return TEST_Sym(m_Elf, s); }

  std::string m_sElf;
  TEST_ELF m_Elf;
  ELF_FILE* m_pFile = nullptr;
  U32 m_OldAlign = 0;
  U32 m_OldMaxLen = 0;
};

} // namespace

// The function table is nm's function list; the handlers are the vector table's entries.
TEST_F(TimelineThumbTest, FunctionTableAndHandlersMatchTheTools) {
  const struct {
    const char* sElf;
    const char* sVectorSection;
    U32 NumVectors; // words of the table as the program declares it
  } aPrograms[] = {
      {CALLS_ELF, ".vectors", 14},
      {FIRMWARE_ROOT "/sim/irqs_m3_O0.elf", ".text", 48},
      {FIRMWARE_ROOT "/sim/basic_m3_O0.elf", ".text", 48},
  };
  for (const auto& p : aPrograms) {
    if (m_pFile) TearDown();
    Open(p.sElf);
    const auto Nm = _NmFunctions(p.sElf);
    const std::set<U64> Vectors = _VectorEntries(p.sElf, p.sVectorSection, p.NumVectors);
    ASSERT_GT(_TL.Funcs.NumItems, 0) << p.sElf;
    U32 Handlers = 0;
    for (I64 i = 0; i < _TL.Funcs.NumItems; i++) {
      const TIMELINE_FUNC* f = Func(i);
      auto It = Nm.find(f->Start);
      ASSERT_NE(It, Nm.end()) << p.sElf << " " << std::hex << f->Start;
      EXPECT_EQ(1u, It->second.first.count(Names()[i])) << p.sElf << " " << Names()[i];
      EXPECT_EQ(f->Start + It->second.second, f->End) << p.sElf << " " << Names()[i];
      EXPECT_EQ(Vectors.count(f->Start) != 0, f->IsHandler != 0) << p.sElf << " " << Names()[i];
      Handlers += f->IsHandler;
    }
    EXPECT_GT(Handlers, 0u) << p.sElf;
  }
}

TEST_F(TimelineThumbTest, EdgeCases) {
  Open(CALLS_ELF);
  std::vector<std::string> Nested = {"r_0"};
  for (int i = 0; i <= 10; i++)
    Nested.push_back("i" + std::to_string(i) + "_0");
  Nested.push_back("i10_1");
  Nested.push_back("i10_2");
  for (int i = 9; i >= 0; i--) {
    Nested.push_back("i" + std::to_string(i) + "_1");
    Nested.push_back("i" + std::to_string(i) + "_2");
  }
  Nested.push_back("r_after");
  const struct {
    const char* sName;
    std::vector<std::string> Stream;  // executed labels, oldest first
    std::vector<U32> Batches;         // batch sizes, newest batch first
    std::vector<std::string> Records; // "level function start end"
  } aRows[] = {
      {"five addresses",
       {"r_0", "r_blb", "b_0", "b_1", "r_afterb"},
       {},
       {"127 reset 0 5", "128 fb 2 4"}},
      {"six addresses in two batches",
       {"r_0", "r_blb", "b_0", "b_1", "r_afterb", "r_afterb2"},
       {3},
       {"127 reset 0 6", "128 fb 2 4"}},
      {"BL and POP {PC}",
       {"r_0", "r_bl", "a_0", "a_1", "b_0", "b_1", "a_2", "r_after"},
       {},
       {"127 reset 0 8", "128 fa 2 7", "129 fb 4 6"}},
      {"BL and POP {PC}, one address per batch",
       {"r_0", "r_bl", "a_0", "a_1", "b_0", "b_1", "a_2", "r_after"},
       {1, 1, 1, 1, 1, 1, 1},
       {"127 reset 0 8", "128 fa 2 7", "129 fb 4 6"}},
      {"BLX", {"r_blx", "b_0", "b_1", "r_after2"}, {}, {"127 reset 0 4", "128 fb 1 3"}},
      {"tail branch", {"r_tail", "c_0", "c_1"}, {}, {"127 reset 0 1", "127 fc 1 3"}},
      {"fall-through", {"r_ft", "n_0", "n_1"}, {}, {"127 reset 0 1", "127 fnext 1 3"}},
      {"exception entry",
       {"r_0", "i0_0", "i0_1", "i0_2", "r_after"},
       {},
       {"127 reset 0 5", "128 irq0 1 4"}},
      {"exception entry split inside the handler",
       {"r_0", "i0_0", "i0_1", "i0_2", "r_after"},
       {2, 1},
       {"127 reset 0 5", "128 irq0 1 4"}},
      {"handler calls a function",
       {"r_0", "hc_0", "hc_1", "b_0", "b_1", "hc_2", "r_after"},
       {},
       {"127 reset 0 7", "128 h_call 1 6", "129 fb 3 5"}},
      {"return above the first function",
       {"b_0", "b_1", "r_afterb", "r_afterb2"},
       {},
       {"127 reset 0 4", "128 fb 0 2"}},
      {"direct recursion", {"b_0", "b_rec", "b_0", "b_1", "b_after"}, {}, {"127 fb 0 5"}},
      {"outside every function",
       {"r_0", "o_0", "o_1", "r_after"},
       {},
       {"127 reset 0 4", "128 -1 1 3"}},
      {"eleven nested entries",
       Nested,
       {},
       {"127 reset 0 35", "128 irq0 1 34", "129 irq1 2 32", "130 irq2 3 30", "131 irq3 4 28",
        "132 irq4 5 26", "133 irq5 6 24", "134 irq6 7 22", "135 irq7 8 20", "136 irq8 9 18",
        "137 irq9 14 16", "138 irq10 11 14"}},
  };
  for (const auto& Row : aRows) {
    TIMELINE_Reset();
    std::vector<U64> Addrs;
    for (const std::string& s : Row.Stream)
      Addrs.push_back(Label(s));
    TL_Feed(Addrs, Row.Batches);
    EXPECT_EQ(Row.Records, TL_Records(Names())) << Row.sName;
  }
}

// ---- Call levels against gdb's backtrace on QEMU ----

namespace {

// A stop: each function entry hit so many times, in order.
struct STOP {
  const char* sFunc;
  int Hits;
};

// gdb's frames of "bt", outermost first, without "<signal handler called>" and with the
// repeated frames of a directly recursive function counted once.
std::vector<std::string> _GdbFrames(const std::string& Json) {
  const QJsonArray a = QJsonDocument::fromJson(QByteArray::fromStdString(Json)).array();
  std::vector<std::string> Frames;
  for (const QJsonValue& v : a) {
    if (v.toObject().value("command").toString() != "bt") continue;
    static const QRegularExpression Frame("^#\\d+\\s+(?:0x[0-9a-f]+ in )?([^ (<]+) ");
    for (const QString& Line : v.toObject().value("output").toString().split('\n')) {
      const auto m = Frame.match(Line);
      if (!m.hasMatch()) continue;
      const std::string Name = m.captured(1).toStdString();
      if (Frames.empty() || Frames.back() != Name) Frames.push_back(Name);
    }
  }
  std::reverse(Frames.begin(), Frames.end());
  return Frames;
}

// Runs the reference from reset through the stops and returns gdb's frames there.
std::vector<std::string> _ReferenceFrames(const std::string& sElf, const TEST_ELF& Elf,
                                          const std::vector<STOP>& Stops, std::string* pError) {
  auto Where = [&](const STOP& s) {
    char ac[32];
    snprintf(ac, sizeof(ac), "*0x%x", TEST_Sym(Elf, s.sFunc));
    return std::string(ac);
  };
  QTemporaryFile Cmds;
  if (!Cmds.open()) return {};
  std::string Text;
  for (size_t i = 0; i < Stops.size(); i++) {
    const int Runs = i == 0 ? Stops[i].Hits - 1 : Stops[i].Hits;
    if (Runs == 0) continue;
    Text += "break " + Where(Stops[i]) + "\n";
    for (int k = 0; k < Runs; k++)
      Text += "continue\n";
    Text += "delete\n";
  }
  Text += "bt\n";
  Cmds.write(Text.c_str());
  Cmds.flush();
  QProcess Script;
  Script.start("python3", {QEMU_REFERENCE_SCRIPT, "gdb", QString::fromStdString(sElf),
                           QString::fromStdString(Where(Stops[0])), Cmds.fileName()});
  if (!Script.waitForFinished(400 * 1000) || Script.exitCode() != 0) {
    *pError = Script.readAllStandardError().toStdString();
    Script.kill();
    return {};
  }
  return _GdbFrames(Script.readAllStandardOutput().toStdString());
}

bool _HaveReferenceTools() {
  for (const char* s : {"python3", "qemu-system-arm", "gdb-multiarch"}) {
    if (QStandardPaths::findExecutable(s).isEmpty()) return false;
  }
  return true;
}

} // namespace

// The functions of the records that cover the newest position, from the lowest level up, are
// the frames of gdb's bt at the same stop. The trace runs from reset on the simulated board
// and goes in as the window hands it in: newest first, the PC first, 200,000 per call.
TEST_F(TimelineThumbTest, CallLevelsEqualGdbBacktraces) {
  if (!_HaveReferenceTools()) GTEST_SKIP() << "needs python3, qemu-system-arm, gdb-multiarch";
  const struct {
    const char* sElf;
    std::vector<STOP> Stops;
  } aRows[] = {
      {"irqs_m3_O0.elf", {{"IRQ2_Handler", 1}, {"log_entry", 1}}}, // IRQ2 preempts IRQ0
      {"irqs_m3_O0.elf", {{"PendSV_Handler", 1}, {"log_entry", 1}}},
      {"irqs_m3_O0.elf", {{"mix", 1}}}, // after the handlers returned
      {"irqs_m3_O0.elf", {{"mix", 3}}},
      {"basic_m3_O0.elf", {{"add", 4}}}, // through a function pointer
      {"basic_m3_O0.elf", {{"mul", 1}}},
      {"basic_m3_O0.elf", {{"fib", 12}}}, // the deepest of the recursion's leaves
      {"basic_m3_O0.elf", {{"factorial", 3}}},
  };
  for (const auto& Row : aRows) {
    if (m_pFile) TearDown();
    const std::string sPath = TEST_FirmwarePath(Row.sElf);
    Open(sPath);
    const TEST_ELF Elf = TEST_Start("SIM-M3-256K", Row.sElf);
    ASSERT_EQ(0, YELKIN_STRACE_Start());
    // Each halt's trace is read before the board resumes; the newest run goes in first.
    std::vector<std::vector<U64>> Runs;
    std::vector<U32> aChunk(100000);
    for (const STOP& s : Row.Stops) {
      const int Bp = YELKIN_SetBPEx_64(TEST_Sym(Elf, s.sFunc), YELKINARM_BP_TYPE_ANY);
      for (int k = 0; k < s.Hits; k++) {
        ASSERT_TRUE(TEST_RunAndWait());
        Runs.emplace_back();
        for (int n; (n = YELKIN_STRACE_Read(aChunk.data(), (U32)aChunk.size())) > 0;) {
          Runs.back().insert(Runs.back().end(), aChunk.begin(), aChunk.begin() + n);
        }
      }
      YELKINARM_ClrBPEx((U32)Bp);
    }
    ASSERT_EQ(0, YELKIN_STRACE_Stop());
    std::vector<U64> Stream = {TEST_Reg(15)};
    for (auto It = Runs.rbegin(); It != Runs.rend(); ++It) {
      Stream.insert(Stream.end(), It->begin(), It->end());
    }
    for (size_t i = 0; i < Stream.size(); i += 200000) {
      const U32 n = (U32)std::min<size_t>(200000, Stream.size() - i);
      EXPECT_EQ(n, TIMELINE_AddInsts(n, Stream.data() + i));
    }
    const U64 Newest = TIMELINE_GetTotalSteps() - 1;
    std::vector<std::string> Levels;
    for (U32 l = TIMELINE_GetLowestLevel(); l <= TIMELINE_GetHighestLevel(); l++) {
      const I64 k = TIMELINE_FindRecord((U8)l, Newest);
      const TIMELINE_REC* r = TIMELINE_GetRawRecord((U8)l, k);
      if (!r || r->End + *r->pBase <= Newest) continue;
      Levels.push_back(r->FuncIdx >= 0 ? Names()[r->FuncIdx] : "??");
    }
    // Deliberate difference: gdb's backtrace ends at main (backtrace past-main is off), so
    // the start-up code's record below it is left out.
    const auto Main = std::find(Levels.begin(), Levels.end(), "main");
    if (Main != Levels.end() && Main != Levels.begin() && Levels.front() == "Reset_Handler") {
      Levels.erase(Levels.begin(), Main);
    }
    std::string Error;
    const std::vector<std::string> Ref = _ReferenceFrames(sPath, Elf, Row.Stops, &Error);
    ASSERT_FALSE(Ref.empty()) << Error;
    EXPECT_EQ(Ref, Levels) << Row.sElf << " at " << Row.Stops.back().sFunc;
    // Batch-split invariance: seeded splittings give the records of the one batch above.
    const std::vector<std::string> Whole = TL_Records(Names());
    const std::vector<U64> OldestFirst(Stream.rbegin(), Stream.rend());
    for (U32 Seed = 1; Seed <= 20; Seed++) {
      TIMELINE_Reset();
      if (getenv("TL_DEBUG") && Seed == 2) {
        std::vector<U32> Sizes = TL_RandomSplit(OldestFirst.size(), 2 + Seed * 3, Seed);
        size_t Pos = 0;
        for (U32 n : Sizes) {
          printf("batch %u at %zu (pending %llu)\n", n, Pos,
                 (unsigned long long)_TL.Pending.NumItems);
          TIMELINE_AddInsts(n, Stream.data() + Pos);
          Pos += n;
          for (const std::string& r : TL_Records(Names()))
            printf("  %s\n", r.c_str());
        }
        TIMELINE_Reset();
      }
      TL_Feed(OldestFirst, TL_RandomSplit(OldestFirst.size(), 2 + Seed * 3, Seed));
      EXPECT_EQ(Whole, TL_Records(Names())) << Row.sElf << " seed " << Seed;
    }
  }
}
