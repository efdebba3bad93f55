// The call stack unwinder on the simulated target against gdb-multiarch's backtrace on QEMU's
// lm3s6965evb: the fib frames of basic_m3_O0.elf and basic_m3_O2.elf where gdb's first stop
// at "return n;" is, and fault_record of faults_m3_O0.elf after a UDF. Function names and
// CFAs equal gdb's "bt" and "info frame"; our return address of frame n - 1 equals gdb's
// "saved pc" of it (our PC of a caller is its call instruction, gdb's the return address).
// Where the two differ on purpose, the difference is a row of a table. Also: the stack usage
// against the compiler's -fstack-usage sizes, a 64-deep unwind answered from the data cache
// and through the event worker, and replies of reads asked before a resume.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTimer>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "core/coreif.h"
#include "core/memcache.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "core_device_fixture.h"
#include "device/CCallStack.h"
#include "device/CCallStack_priv.h"
#include "device/CDeviceDataManager.h"
#include "device/CDevice_priv.h"
#include "device/devsession.h"
#include "platform/probe/yelkin_probe.h"
#include "symbols/symdb.h"
#include "tests/support/test_tool.h"
#include "tests/values/values_oracle.h"

namespace {

// One frame as gdb or we see it.
struct FRAME {
  QString Name; // function
  U64 Cfa;      // gdb's "frame at", our CallerSP
  U64 SavedPc;  // gdb's "saved pc", our ReturnAddr; all ones unknown
};

// Where our stack deliberately differs from gdb's: from gdb frame Level on, or one field of
// that frame.
struct DIFFERENCE {
  const char* sElf;   // the firmware
  const char* sFunc;  // gdb's function at Level
  int Level;          // gdb's frame level
  const char* sField; // "frames": gdb's frames from Level on are not ours; else a FRAME field
  const char* sWhy;   // the reason
};
// clang-format off
const DIFFERENCE _aDiffs[] = {
  {"basic_m3_O2.elf", "update_scalars", 0, "Cfa",
   "an inlined instance is a frame of its own size 0: its CFA is its SP; gdb gives it the CFA "
   "of the function it is inlined into"},
  {"basic_m3_O2.elf", "update_scalars", 0, "SavedPc",
   "an inlined instance returns to the end of its inlined range; gdb gives it the return "
   "address of the function it is inlined into"},
};
// clang-format on

const DIFFERENCE* _FindDiff(const char* sElf, const QString& Func, int Level, const char* sField) {
  for (const DIFFERENCE& d : _aDiffs) {
    if (strcmp(d.sElf, sElf) == 0 && Func == QLatin1String(d.sFunc) && d.Level == Level &&
        strcmp(d.sField, sField) == 0) {
      return &d;
    }
  }
  return nullptr;
}

// gdb's frames at the first stop at Location after the commands run at main: names from "bt",
// CFA and saved pc from "info frame" of each level, and the stop PC.
bool _GdbFrames(const char* sElf, const QStringList& AtMain, const QString& Location,
                QList<FRAME>* pFrames, U64* pStopPc, QString* pWhy) {
  QStringList Cmds = AtMain;
  Cmds << QStringLiteral("tbreak ") + Location << QStringLiteral("continue")
       << QStringLiteral("set backtrace past-main on") << QStringLiteral("print/x $pc")
       << QStringLiteral("bt");
  const int First = (int)Cmds.size();
  const int MaxLevels = 24;
  for (int i = 0; i < MaxLevels; i++)
    Cmds << QStringLiteral("info frame level %1").arg(i);
  QList<ORACLE_REPLY> Replies;
  if (!ORACLE_RunGdb(ORACLE_Firmware(sElf), QStringLiteral("main"), Cmds, &Replies, pWhy))
    return false;
  *pStopPc = ORACLE_PrintValue(Replies[First - 2].Output).toULongLong(nullptr, 16);
  static const QRegularExpression BtLine(QStringLiteral("^#(\\d+)\\s+(?:0x[0-9a-f]+ in )?(\\S+)"),
                                         QRegularExpression::MultilineOption);
  static const QRegularExpression FrameAt(QStringLiteral("frame at (0x[0-9a-f]+)"));
  static const QRegularExpression SavedPc(QStringLiteral("saved pc = (0x[0-9a-f]+)"));
  const QString Bt = Replies[First - 1].Output;
  for (auto it = BtLine.globalMatch(Bt); it.hasNext();) {
    const auto m = it.next();
    FRAME f{m.captured(2), ~0ull, ~0ull};
    if (m.captured(0).contains(QLatin1String("<signal"))) f.Name = QStringLiteral("<signal>");
    const int Level = m.captured(1).toInt();
    if (Level < MaxLevels && !Replies[First + Level].Failed) {
      const QString Info = Replies[First + Level].Output;
      f.Cfa = FrameAt.match(Info).captured(1).toULongLong(nullptr, 16);
      const auto s = SavedPc.match(Info);
      if (s.hasMatch()) f.SavedPc = s.captured(1).toULongLong(nullptr, 16);
    }
    pFrames->append(f);
  }
  return !pFrames->isEmpty();
}

// Starts an unwind from the halt event, as the call stack window does. Made after the data
// cache and before the call stack (the window makes it on first use), it is told of a halt
// after the cache and before the call stack.
class CHaltUnwinder : public CDeviceEventListener {
public:
  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
    CDeviceEventListener::OnDeviceJobProcessed(pJob);
  }
  void OnDeviceHaltDone(U64, I32) override {
    if (!Armed) return;
    CCallStack::GetInstance()->StartUnwind();
    CCallStack::GetInstance()->UnwindNextFrame();
  }
  bool Armed = false;
};

class CallStackSimTest : public CoreDeviceTest {
protected:
  void SetUp() override {
    CoreDeviceTest::SetUp();
    MEMCACHE_Select(4, 0);
    REGCACHE_Init(Core::Info.MaxProbeRegIdx + 1);
    Core::PluginLoaded = true; // as a session has it once the plug-in passed its checks
    SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    pMgr = CDeviceDataManager::GetInstance();
    pUnwinder = std::make_unique<CHaltUnwinder>();
    CCallStack::ApplyDepthLimit();
    DEVSESSION_SetDataManager(pMgr);
    ASSERT_TRUE(PumpUntil([&] {
      return std::any_of(aRecCalls.begin(), aRecCalls.end(),
                         [](const std::string& s) { return s.rfind("R:HaltDone", 0) == 0; });
    }));
    pStack = CCallStack::GetInstance();
    QObject::connect(pStack, &CCallStack::UnwindNextFrameDone, &Ctx,
                     [this] { pStack->UnwindNextFrame(); });
    QObject::connect(pStack, &CCallStack::UnwindComplete, &Ctx, [this] {
      NumComplete++;
      aPublished.append(Frames());
    });
  }
  void TearDown() override {
    pUnwinder.reset();
    QObject::disconnect(pStack, nullptr, &Ctx, nullptr);
    pStack->Clear(); // a later test of the process finds no frames of this one
    CALLSTACK_PRIV::Work()->Clear();
    pMgr->ClearPendingRequests();
    DEVSESSION_SetDataManager(nullptr);
    SYSVAR_Reset();
    CCallStack::ApplyDepthLimit();
    ELF_Close();
    MEMCACHE_API.Exit();
    REGCACHE_Exit();
    Core::PluginLoaded = false;
    CoreDeviceTest::TearDown();
  }

  // Loads the firmware, runs it to main, writes the variables, then runs to Addr (Hits times);
  // the device then counts as halted there, with empty caches.
  bool RunTo(const char* sElf, const std::vector<std::pair<const char*, U32>>& Pokes, U64 Addr,
             int Hits = 1) {
    const TEST_ELF Elf = LoadFirmware(sElf);
    if (ELF_Open(ORACLE_Firmware(sElf)) != 0) return false;
    auto Guard = Lock();
    const U32 Main = TEST_Sym(Elf, "main");
    U32 h = (U32)YELKIN_SetBPEx_64(Main, YELKINARM_BP_TYPE_ANY);
    if (h == 0 || !TEST_RunAndWait() || TEST_Reg(YELKINSIM_REG_PC) != Main) return false;
    YELKINARM_ClrBPEx(h);
    for (const auto& p : Pokes)
      YELKINARM_WriteU32(TEST_Sym(Elf, p.first), p.second);
    h = (U32)YELKIN_SetBPEx_64(Addr, YELKINARM_BP_TYPE_ANY);
    for (int i = 0; i < Hits; i++) {
      if (i > 0 && YELKINARM_Step() != 0) return false;
      if (!TEST_RunAndWait() || TEST_Reg(YELKINSIM_REG_PC) != (Addr & ~1ull)) return false;
    }
    YELKINARM_ClrBPEx(h);
    DEVICE_PEEK::IsHalted(pDevice).store(true); // as the halt handling marks it
    DEVICE_PEEK::IsHaltReported(pDevice).store(true);
    InvalidateCaches();
    return true;
  }
  static std::unique_lock<std::recursive_mutex> Lock() {
    return std::unique_lock<std::recursive_mutex>(CDevice::GetLock());
  }
  static void InvalidateCaches() {
    MEMCACHE_API.InvalidateAll();
    REGCACHE_Invalidate();
  }
  // Starts an unwind as the call stack window does and waits for its publication.
  bool Unwind() {
    const int Before = NumComplete;
    pStack->StartUnwind();
    pStack->UnwindNextFrame();
    return PumpUntil([&] { return NumComplete > Before; });
  }
  QList<FRAME> Frames() {
    QList<FRAME> a;
    for (I32 i = 0; i < pStack->GetNumFrames(); i++) {
      const CCallFrame& f = pStack->GetFrame(i);
      a.append({f.GetFuncName(), f.StatusCallerSP == 0 ? f.CallerSP : ~0ull,
                f.StatusRetAddr == 0 ? f.ReturnAddr : ~0ull});
    }
    return a;
  }

  // Compares our published stack with gdb's, frame by frame, with the deliberate differences.
  void CompareWithGdb(const char* sElf, const QList<FRAME>& Gdb, const QList<FRAME>& Ours) {
    int Level = 0;
    for (; Level < Gdb.size(); Level++) {
      SCOPED_TRACE(QStringLiteral("%1 level %2 (%3)")
                       .arg(sElf)
                       .arg(Level)
                       .arg(Gdb[Level].Name)
                       .toStdString());
      if (_FindDiff(sElf, Gdb[Level].Name, Level, "frames") != nullptr) {
        EXPECT_EQ(Level, Ours.size()) << "ours should end here";
        break;
      }
      ASSERT_LT(Level, Ours.size());
      EXPECT_EQ(Gdb[Level].Name.toStdString(), Ours[Level].Name.toStdString());
      EXPECT_EQ(_FindDiff(sElf, Gdb[Level].Name, Level, "Cfa") == nullptr,
                Gdb[Level].Cfa == Ours[Level].Cfa)
          << std::hex << Gdb[Level].Cfa << " " << Ours[Level].Cfa;
      const bool Same = Gdb[Level].SavedPc == Ours[Level].SavedPc;
      const bool Deliberate = _FindDiff(sElf, Gdb[Level].Name, Level, "SavedPc") != nullptr;
      // The outermost frame of ours ends at a return address outside the program.
      const bool Outermost = Level == Ours.size() - 1 && Level == Gdb.size() - 1;
      if (!Outermost) {
        EXPECT_EQ(!Deliberate, Same) << std::hex << Gdb[Level].SavedPc;
      }
    }
    EXPECT_EQ(Level, Ours.size()) << "frames beyond gdb's";
  }

  CDeviceDataManager* pMgr = nullptr;
  std::unique_ptr<CHaltUnwinder> pUnwinder;
  CCallStack* pStack = nullptr;
  QObject Ctx;
  int NumComplete = 0;
  QList<QList<FRAME>> aPublished;
};

// The .su sizes of the firmware's sources, by function name.
std::map<QString, U32> _StackUsage(const QStringList& Files) {
  std::map<QString, U32> m;
  for (const QString& Name : Files) {
    QFile f(ORACLE_Firmware(Name.toUtf8().constData()));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
    // "./basic.c:86:24:fib	24	static"
    for (const QByteArray& Line : f.readAll().split('\n')) {
      const QList<QByteArray> Cols = Line.split('\t');
      if (Cols.size() < 2) continue;
      m[QString::fromUtf8(Cols[0].mid(Cols[0].lastIndexOf(':') + 1))] = Cols[1].toUInt();
    }
  }
  return m;
}

TEST_F(CallStackSimTest, FibFramesEqualGdbAndTheStackUsageTheCompilersSizes) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  for (const char* sElf : {"basic_m3_O0.elf", "basic_m3_O2.elf"}) {
    SCOPED_TRACE(sElf);
    QList<FRAME> Gdb;
    U64 StopPc = 0;
    QString Why;
    ASSERT_TRUE(_GdbFrames(sElf, {}, QStringLiteral("basic.c:88"), &Gdb, &StopPc, &Why))
        << Why.toStdString();
    ASSERT_TRUE(RunTo(sElf, {}, StopPc));
    ASSERT_TRUE(Unwind());
    const QList<FRAME> Ours = Frames();
    CompareWithGdb(sElf, Gdb, Ours);
    EXPECT_EQ("Top of stack - return address out of range: 0xffffffff",
              pStack->GetStopReasonText().toStdString());
    if (strcmp(sElf, "basic_m3_O0.elf") == 0) {
      EXPECT_EQ(12, std::count_if(Ours.begin(), Ours.end(),
                                  [](const FRAME& f) { return f.Name == "fib"; }));
      const auto Su = _StackUsage({"basic_m3_O0-basic.su", "basic_m3_O0-sim_startup.su"});
      U32 Sum = 0;
      for (const FRAME& f : Ours) {
        ASSERT_TRUE(Su.count(f.Name)) << f.Name.toStdString();
        Sum += Su.at(f.Name);
      }
      EXPECT_EQ(Sum, pStack->GetStackUsed(0));
      EXPECT_EQ(24u, pStack->GetMaxFrameSize());
    }
    ELF_Close();
  }
}

// Stands in for the data cache as the session's receiver of read completions: notes the
// address and length of each memory read, then hands the completion on.
class CReadLog : public CDeviceEventListener {
public:
  explicit CReadLog(CDeviceDataManager* pMgr) : pMgr(pMgr) { DEVSESSION_SetDataManager(this); }
  ~CReadLog() override { DEVSESSION_SetDataManager(pMgr); }
  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
    if (pJob->JobType != JT_READ_MEM && pJob->JobType != JT_READ_REGS) return;
    if (pJob->JobType == JT_READ_MEM) aReads.push_back({pJob->Para0, (U32)pJob->Para1});
    pMgr->OnDeviceJobProcessed(pJob);
  }
  CDeviceDataManager* pMgr;
  std::vector<std::pair<U64, U32>> aReads;
};

// A cold unwind reads each frame's stack words from SP up to the caller SP in one target read,
// and the frames equal gdb's: the fib frames at "return n;" of both builds, and fault_record
// through the exception entry (its stacked words are read on their own).
TEST_F(CallStackSimTest, ColdUnwindReadsEachFramesStackWordsOnceAndEqualsGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const struct {
    const char* sElf;
    const char* sAtMain; // gdb's command at main, with the variable it sets; null none
    const char* sVar;
    U32 Value;
    const char* sLocation;
  } aCases[] = {
      {"basic_m3_O0.elf", nullptr, nullptr, 0, "basic.c:88"},
      {"basic_m3_O2.elf", nullptr, nullptr, 0, "basic.c:88"},
      {"basic_m3_O2.elf", nullptr, nullptr, 0, "basic.c:168"},
      {"faults_m3_O0.elf", "set var fault_select = 3", "fault_select", 3, "fault_record"},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(std::string(c.sElf) + " " + c.sLocation);
    QList<FRAME> Gdb;
    U64 StopPc = 0;
    QString Why;
    QStringList AtMain;
    std::vector<std::pair<const char*, U32>> Pokes;
    if (c.sAtMain != nullptr) {
      AtMain << QLatin1String(c.sAtMain);
      Pokes.push_back({c.sVar, c.Value});
    }
    ASSERT_TRUE(_GdbFrames(c.sElf, AtMain, QLatin1String(c.sLocation), &Gdb, &StopPc, &Why))
        << Why.toStdString();
    ASSERT_TRUE(RunTo(c.sElf, Pokes, StopPc));
    CReadLog Log(pMgr);
    ASSERT_TRUE(Unwind());
    Gdb.erase(
        std::remove_if(Gdb.begin(), Gdb.end(), [](const FRAME& f) { return f.Name == "<signal>"; }),
        Gdb.end());
    CompareWithGdb(c.sElf, Gdb, Frames());
    // Each read is the whole stack of one frame, SP up to caller SP, or the words the core
    // stacked in an exception frame; none is read twice, and every frame with stack words of
    // its own was read.
    const I32 n = pStack->GetNumFrames();
    std::vector<int> aFrameReads((size_t)n, 0), aExcReads((size_t)n, 0);
    for (const auto& r : Log.aReads) {
      bool Known = false;
      for (I32 i = 0; i < n; i++) {
        const CCallFrame& f = pStack->GetFrame(i);
        if (f.FrameSize != 0 && r.first == f.SP && r.first + r.second == f.CallerSP) {
          aFrameReads[(size_t)i]++, Known = true;
        }
        if (f.ExcFrame != ~0ull && r.first == f.ExcFrame && r.second == 0x20) {
          aExcReads[(size_t)i]++, Known = true;
        }
      }
      EXPECT_TRUE(Known) << std::hex << r.first << " " << std::dec << r.second;
    }
    for (I32 i = 0; i < n; i++) {
      const CCallFrame& f = pStack->GetFrame(i);
      EXPECT_EQ(f.FrameSize != 0 ? 1 : 0, aFrameReads[(size_t)i]) << "frame " << i;
      EXPECT_EQ(f.ExcFrame != ~0ull ? 1 : 0, aExcReads[(size_t)i]) << "frame " << i;
    }
    ELF_Close();
  }
}

TEST_F(CallStackSimTest, FaultRecordFramesEqualGdbThroughTheExceptionEntry) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sElf = "faults_m3_O0.elf";
  QList<FRAME> Gdb;
  U64 StopPc = 0;
  QString Why;
  ASSERT_TRUE(_GdbFrames(sElf, {QStringLiteral("set var fault_select = 3")},
                         QStringLiteral("fault_record"), &Gdb, &StopPc, &Why))
      << Why.toStdString();
  ASSERT_TRUE(RunTo(sElf, {{"fault_select", 3}}, StopPc));
  ASSERT_TRUE(Unwind());
  ASSERT_GE(Gdb.size(), 3);
  EXPECT_EQ("<signal>", Gdb[1].Name.toStdString());
  // gdb shows the exception frame the core stacked as a frame of its own ("<signal handler
  // called>"); ours goes from the handler straight to the code the fault interrupted.
  Gdb.removeAt(1);
  CompareWithGdb(sElf, Gdb, Frames());
  EXPECT_EQ("Top of stack - return address out of range: 0xffffffff",
            pStack->GetStopReasonText().toStdString());
}

// Halted inside update_scalars, which -O2 inlines into main: the inlined instance is a frame
// of its own, and main, the function it is inlined into, is its caller.
TEST_F(CallStackSimTest, InlineCallerFramesEqualGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sElf = "basic_m3_O2.elf";
  QList<FRAME> Gdb;
  U64 StopPc = 0;
  QString Why;
  ASSERT_TRUE(_GdbFrames(sElf, {}, QStringLiteral("basic.c:168"), &Gdb, &StopPc, &Why))
      << Why.toStdString();
  ASSERT_TRUE(RunTo(sElf, {}, StopPc));
  ASSERT_TRUE(Unwind());
  ASSERT_GE(pStack->GetNumFrames(), 2);
  const CCallFrame f0 = pStack->GetFrame(0), f1 = pStack->GetFrame(1);
  EXPECT_TRUE(f0.IsInline);
  EXPECT_EQ(0u, f0.FrameSize);
  EXPECT_EQ(f0.SP, f1.SP);
  EXPECT_EQ(f0.FrameBase, f1.FrameBase);
  EXPECT_EQ("<inline>", f0.GetRetAddrText(true).section(':', 0, 0).toStdString());
  // The caller's source location is the call site of the inlined instance.
  const CSrcLoc Site = f1.GetSrcLoc();
  EXPECT_EQ(184u, Site.Line);
  CompareWithGdb(sElf, Gdb, Frames());
  EXPECT_EQ("Top of stack - return address out of range: 0xffffffff",
            pStack->GetStopReasonText().toStdString());
}

// split_m3_O2.elf: xs64 is inlined into main in two pieces (llvm-dwarfdump) with a gap of one
// instruction, where the compiler put one of main's. The gap is the instance's: halted there,
// frame 0 is xs64 at the database's line of the address and frame 1 main at the call's line
// (the instance's DW_AT_call_line), with gdb's CFA of main; gdb's frame 0 is main.
TEST_F(CallStackSimTest, AtAGapOfAnInlinedInstanceTheInstanceIsFrameZero) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sElf = "split_m3_O2.elf";
  const QString Dump = QString::fromStdString(
      TEST_RunTool("llvm-dwarfdump-14 --debug-info '" + ORACLE_Firmware(sElf).toStdString() + "'"));
  const qsizetype At = Dump.indexOf(QStringLiteral("DW_TAG_inlined_subroutine"));
  ASSERT_GE(At, 0);
  const QString Inst = Dump.mid(At, Dump.indexOf(QStringLiteral("DW_TAG_"), At + 8) - At);
  ASSERT_TRUE(Inst.contains(QStringLiteral("\"xs64\"")));
  QList<U64> Ends; // start and end of each piece
  static const QRegularExpression Piece(QStringLiteral("\\[(0x[0-9a-f]+), (0x[0-9a-f]+)\\)"));
  for (auto it = Piece.globalMatch(Inst); it.hasNext();) {
    const auto m = it.next();
    Ends << m.captured(1).toULongLong(nullptr, 16) << m.captured(2).toULongLong(nullptr, 16);
  }
  ASSERT_EQ(4, Ends.size());
  const U64 Gap = Ends[1];
  ASSERT_TRUE(Ends[2] > Gap && Ends[2] - Gap <= 4);
  const U32 CallLine = QRegularExpression(QStringLiteral("DW_AT_call_line\\s+\\((\\d+)\\)"))
                           .match(Inst)
                           .captured(1)
                           .toUInt();
  ASSERT_NE(0u, CallLine);
  QList<FRAME> Gdb;
  U64 StopPc = 0;
  QString Why;
  ASSERT_TRUE(_GdbFrames(sElf, {}, QStringLiteral("*0x%1").arg(Gap, 0, 16), &Gdb, &StopPc, &Why))
      << Why.toStdString();
  ASSERT_EQ(Gap, StopPc);
  ASSERT_TRUE(RunTo(sElf, {}, Gap));
  ASSERT_TRUE(Unwind());
  ASSERT_GE(pStack->GetNumFrames(), 2);
  const CCallFrame f0 = pStack->GetFrame(0), f1 = pStack->GetFrame(1);
  EXPECT_EQ("xs64", f0.GetFuncName().toStdString());
  EXPECT_TRUE(f0.IsInline);
  EXPECT_EQ(ELF_GetSrcLoc(Gap).Line, f0.GetSrcLoc().Line);
  EXPECT_NE(CallLine, f0.GetSrcLoc().Line);
  EXPECT_EQ("main", f1.GetFuncName().toStdString());
  EXPECT_EQ(CallLine, f1.GetSrcLoc().Line);
  ASSERT_FALSE(Gdb.isEmpty());
  EXPECT_EQ("main", Gdb[0].Name.toStdString());
  EXPECT_EQ(Gdb[0].Cfa, Frames()[1].Cfa);
}

// 64 fib frames: the unwind whose replies all come later through the event worker and the one
// the data cache answers inside each request give the same frames; a GUI timer keeps firing
// while the first one runs.
TEST_F(CallStackSimTest, DeepUnwindIsTheSameFromTheCacheAndThroughTheEventWorker) {
  SYSVAR_SetInt(PREF_CALLSTACK_DEPTH_LIMIT, 100);
  CCallStack::ApplyDepthLimit();
  const char* sElf = "basic_m3_O0.elf";
  ASSERT_TRUE(ELF_Open(ORACLE_Firmware(sElf)) == 0);
  const U64 Line88 = ELF_ResolveLocationAddr(QStringLiteral("basic.c:88"));
  ASSERT_NE(~0ull, Line88);
  ASSERT_TRUE(RunTo(sElf, {{"g_fib_n", 64}}, Line88));
  QTimer Timer;
  int Ticks = 0;
  QObject::connect(&Timer, &QTimer::timeout, [&] { Ticks++; });
  Timer.start(10);
  QElapsedTimer Clock;
  Clock.start();
  pStack->StartUnwind();
  pStack->UnwindNextFrame();
  EXPECT_EQ(0, NumComplete) << "a cold unwind waits for the target";
  ASSERT_TRUE(PumpUntil([&] { return NumComplete == 1; }, 60000));
  const qint64 Ms = Clock.elapsed();
  Timer.stop();
  const QList<FRAME> Cold = Frames();
  EXPECT_EQ(
      64, std::count_if(Cold.begin(), Cold.end(), [](const FRAME& f) { return f.Name == "fib"; }));
  EXPECT_GE(Ticks, (int)(Ms / 10 / 4)) << Ms << " ms";
  // Warm: every reply comes from inside its request, so the unwind ends inside the call.
  pStack->StartUnwind();
  pStack->UnwindNextFrame();
  EXPECT_EQ(2, NumComplete);
  const QList<FRAME> Warm = Frames();
  ASSERT_EQ(Cold.size(), Warm.size());
  for (int i = 0; i < Cold.size(); i++) {
    EXPECT_EQ(Cold[i].Name.toStdString(), Warm[i].Name.toStdString()) << i;
    EXPECT_EQ(Cold[i].Cfa, Warm[i].Cfa) << i;
    EXPECT_EQ(Cold[i].SavedPc, Warm[i].SavedPc) << i;
  }
  EXPECT_EQ("Top of stack - return address out of range: 0xffffffff",
            pStack->GetStopReasonText().toStdString());
}

// A read asked at one halt whose reply comes after the target resumed belongs to no unwind:
// the unwind begun at the first halt never publishes, and the one the next halt event starts
// (before the call stack itself hears of the halt) publishes that halt's stack, once.
TEST_F(CallStackSimTest, ARepliesAskedBeforeAResumeIsDropped) {
  const char* sElf = "basic_m3_O0.elf";
  ASSERT_TRUE(ELF_Open(ORACLE_Firmware(sElf)) == 0);
  const U64 Line88 = ELF_ResolveLocationAddr(QStringLiteral("basic.c:88"));
  // The stacks of the first two stops at "return n;": fib(1) and fib(0) called from fib(2),
  // at the same stack depth but from two call sites.
  ASSERT_TRUE(RunTo(sElf, {}, Line88, 2));
  ASSERT_TRUE(Unwind());
  const QList<FRAME> Second = Frames();
  ASSERT_TRUE(RunTo(sElf, {}, Line88, 1));
  ASSERT_TRUE(Unwind());
  const QList<FRAME> First = Frames();
  ASSERT_EQ(First.size(), Second.size());
  ASSERT_NE(First[0].SavedPc, Second[0].SavedPc);
  // Again at the first stop, cold: the unwind waits for its first memory read while the target
  // resumes to the second stop (a continue is served before reads).
  ASSERT_TRUE(RunTo(sElf, {}, Line88, 1));
  {
    auto Guard = Lock();
    ASSERT_NE(0, YELKIN_SetBPEx_64(Line88, YELKINARM_BP_TYPE_ANY));
  }
  aPublished.clear();
  const size_t Pos = aRecCalls.size();
  const int Before = NumComplete;
  pStack->StartUnwind();
  pStack->UnwindNextFrame();
  ASSERT_NE(CCallStack::STEP_IDLE, CALLSTACK_PRIV::PendingStep());
  pUnwinder->Armed = true;
  pDevice->ContinueAsync(0);
  ASSERT_TRUE(WaitForJob(JT_CONTINUE, Pos));
  ASSERT_TRUE(PumpUntil([&] {
    return std::any_of(aRecCalls.begin() + (long)Pos, aRecCalls.end(),
                       [](const std::string& s) { return s.rfind("R:HaltDone", 0) == 0; });
  }));
  ASSERT_TRUE(PumpUntil([&] { return NumComplete > Before; }));
  Pump(200);
  pUnwinder->Armed = false;
  EXPECT_EQ(Before + 1, NumComplete) << "only the second halt's unwind publishes";
  const QList<FRAME> After = Frames();
  ASSERT_EQ(Second.size(), After.size());
  for (int i = 0; i < After.size(); i++) {
    EXPECT_EQ(Second[i].Name.toStdString(), After[i].Name.toStdString()) << i;
    EXPECT_EQ(Second[i].Cfa, After[i].Cfa) << i;
    EXPECT_EQ(Second[i].SavedPc, After[i].SavedPc) << i;
  }
  // Everything published on the way is one halt's stack, or a part of it.
  for (const QList<FRAME>& p : aPublished) {
    for (int i = 0; i < p.size(); i++) {
      const QList<FRAME>& Ref = p[0].SavedPc == First[0].SavedPc ? First : Second;
      ASSERT_LT(i, Ref.size());
      EXPECT_EQ(Ref[i].SavedPc, p[i].SavedPc) << i;
    }
  }
}

} // namespace

namespace {

// The registers of gdb's "info registers" ("r0  0x20  32" lines), by name; registers gdb cannot
// give in the frame ("<not saved>") are left out.
std::map<std::string, U64> _GdbRegs(const QString& Output) {
  static const QRegularExpression Row(QStringLiteral("^(\\w+)\\s+(0x[0-9a-f]+)\\s"),
                                      QRegularExpression::MultilineOption);
  std::map<std::string, U64> m;
  for (auto it = Row.globalMatch(Output); it.hasNext();) {
    const auto r = it.next();
    m[r.captured(1).toStdString()] = r.captured(2).toULongLong(nullptr, 16);
  }
  return m;
}

} // namespace

// Halted in IRQ2_Handler, which preempted IRQ0_Handler, which interrupted main: every frame
// down to Reset_Handler (gdb with its backtrace past main) equals gdb's, gdb's frames of the two
// stacked contexts ("<signal handler called>") left out; in each interrupted frame the
// registers the core stacked (r0-r3, r12, lr, pc) and the SP past them equal gdb's "info
// registers" after "frame N", and so do r4-r11 in every frame, Reset_Handler's too (its r7 is
// the one main saved: the call-frame rules of main give it, as they give gdb).
TEST_F(CallStackSimTest, NestedInterruptFramesAndStackedRegistersEqualGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sElf = "irqs_m3_O0.elf";
  QList<FRAME> Gdb;
  U64 StopPc = 0;
  QString Why;
  ASSERT_TRUE(_GdbFrames(sElf, {}, QStringLiteral("IRQ2_Handler"), &Gdb, &StopPc, &Why))
      << Why.toStdString();
  QList<int> Levels; // gdb's level of each of our frames
  QList<FRAME> GdbOwn;
  for (int Level = 0; Level < Gdb.size(); Level++) {
    if (Gdb[Level].Name == QLatin1String("<signal>")) continue;
    Levels << Level;
    GdbOwn << Gdb[Level];
  }
  EXPECT_EQ(2, Gdb.size() - GdbOwn.size()) << "two handlers, two stacked contexts";
  ASSERT_TRUE(RunTo(sElf, {}, StopPc));
  ASSERT_TRUE(Unwind());
  CompareWithGdb(sElf, GdbOwn, Frames());
  ASSERT_EQ(4, pStack->GetNumFrames());
  EXPECT_EQ("main", pStack->GetFrame(2).GetFuncName().toStdString());
  EXPECT_EQ("Reset_Handler", pStack->GetFrame(3).GetFuncName().toStdString());

  QStringList Cmds = {QStringLiteral("set backtrace past-main on")};
  const int NumOurs = pStack->GetNumFrames();
  ASSERT_GE(Levels.size(), NumOurs);
  for (int i = 0; i < NumOurs; i++)
    Cmds << QStringLiteral("frame %1").arg(Levels[i]) << QStringLiteral("info registers");
  QList<ORACLE_REPLY> Replies;
  ASSERT_TRUE(
      ORACLE_RunGdb(ORACLE_Firmware(sElf), QStringLiteral("IRQ2_Handler"), Cmds, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Cmds.size(), Replies.size());
  Replies.removeFirst(); // the setting
  static const char* const asName[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                         "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
  int NumStacked = 0;
  for (int i = 0; i < NumOurs; i++) {
    const CCallFrame& f = pStack->GetFrame(i);
    const bool Interrupted = i > 0 && pStack->GetFrame(i - 1).ExcPC != ~0ull;
    NumStacked += Interrupted;
    const std::map<std::string, U64> g = _GdbRegs(Replies[2 * i + 1].Output);
    for (U32 r = 0; r < 16; r++) {
      const bool Stacked = r <= 3 || r == 12 || r >= 13;
      if (Stacked ? !Interrupted : (r < 4 || r > 11)) continue;
      SCOPED_TRACE(QStringLiteral("frame %1 (%2) %3")
                       .arg(i)
                       .arg(f.GetFuncName())
                       .arg(QLatin1String(asName[r]))
                       .toStdString());
      ASSERT_TRUE(g.count(asName[r])) << Replies[2 * i + 1].Output.toStdString();
      U64 v = 0;
      U8 Status = 1;
      f.ReadSymData(r, 4, &v, &Status);
      ASSERT_EQ(0, Status);
      EXPECT_EQ(g.at(asName[r]), v & 0xFFFFFFFFu);
    }
  }
  EXPECT_EQ(2, NumStacked);
}

namespace {

const char* const _asRegName[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                    "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};

} // namespace

// Exceptions that thread code on the process stack raises itself: an SVC, IRQ 0 pended through
// STIR, and an SVC with the stack 4 bytes off an 8-byte boundary. In each handler the core
// stacked the thread's context on the process stack (EXC_RETURN 0xFFFFFFFD), and our frames
// below the handler go through it into the interrupted function and on to main. The oracle is
// gdb at the stacked PC after the handler returned (its count says it ran): gdb on QEMU's
// lm3s6965evb does not see the process stack pointer (the stub gives no msp or psp register),
// so its backtrace inside such a handler reads the wrong stack; after the return the core has
// put back exactly the stacked context. Our interrupted frames and their registers (r0-r3, r12,
// lr and pc from the stacked words, sp past them and the pad, r4-r11) equal gdb's frames and
// "info registers" there; the frame sits at the process stack pointer and xPSR bit 9 says
// whether it was padded.
TEST_F(CallStackSimTest, ProcessStackExceptionFramesEqualGdbAfterTheReturn) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sElf = "psp_m3_O0.elf";
  struct STOP {
    const char* sHandler;     // where we stop
    int Hit;                  // the how-manyth entry
    const char* sCount;       // the handler's entry count
    const char* sInterrupted; // the function the core stacked
    bool Padded;              // the frame has the alignment pad
  };
  const STOP aStops[] = {
      {"SVC_Handler", 1, "svc_count", "thread_leaf", false},
      {"IRQ0_Handler", 1, "irq_count", "thread_pend", false},
      {"SVC_Handler", 2, "svc_count", "thread_unaligned", true},
  };
  const TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath(sElf));
  for (const STOP& s : aStops) {
    SCOPED_TRACE(QStringLiteral("%1 #%2").arg(s.sHandler).arg(s.Hit).toStdString());
    ASSERT_TRUE(RunTo(sElf, {}, TEST_Sym(Elf, s.sHandler), s.Hit));
    U32 Psp = 0;
    {
      auto Guard = Lock();
      Psp = TEST_Reg(YELKINSIM_REG_PSP);
      EXPECT_EQ(0xFFFFFFFDu, TEST_Reg(YELKINSIM_REG_LR)) << "thread mode on the process stack";
    }
    ASSERT_TRUE(Unwind());
    ASSERT_GE(pStack->GetNumFrames(), 4);
    const CCallFrame& Handler = pStack->GetFrame(0);
    const CCallFrame& Thread = pStack->GetFrame(1);
    EXPECT_EQ(s.sHandler, Handler.GetFuncName().toStdString());
    EXPECT_EQ(s.sInterrupted, Thread.GetFuncName().toStdString());
    EXPECT_EQ(Psp, Handler.ExcFrame);
    EXPECT_EQ(s.Padded, ((Handler.ExcXpsr >> 9) & 1) != 0);
    EXPECT_EQ(Psp + 0x20 + (s.Padded ? 4 : 0), Thread.SP);

    const U64 StackedPc = Handler.ExcPC;
    QStringList Cmds = {QStringLiteral("print %1").arg(s.sCount), QStringLiteral("bt"),
                        QStringLiteral("info registers")};
    const int MaxLevels = 6;
    for (int i = 0; i < MaxLevels; i++)
      Cmds << QStringLiteral("info frame level %1").arg(i);
    QList<ORACLE_REPLY> Replies;
    QString Why;
    ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(sElf), QStringLiteral("*0x%1").arg(StackedPc, 0, 16),
                              Cmds, &Replies, &Why))
        << Why.toStdString();
    ASSERT_EQ(Cmds.size(), Replies.size());
    EXPECT_EQ(QString::number(s.Hit), ORACLE_PrintValue(Replies[0].Output))
        << "gdb stops after the handler returned";
    // gdb's frames from the interrupted function down to main.
    static const QRegularExpression BtLine(QStringLiteral("^#(\\d+)\\s+(?:0x[0-9a-f]+ in )?(\\S+)"),
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression FrameAt(QStringLiteral("frame at (0x[0-9a-f]+)"));
    static const QRegularExpression SavedPc(QStringLiteral("saved pc = (0x[0-9a-f]+)"));
    QList<FRAME> Gdb;
    for (auto It = BtLine.globalMatch(Replies[1].Output); It.hasNext();) {
      const auto m = It.next();
      const int Level = m.captured(1).toInt();
      FRAME f{m.captured(2), ~0ull, ~0ull};
      if (Level < MaxLevels && !Replies[3 + Level].Failed) {
        const QString Info = Replies[3 + Level].Output;
        f.Cfa = FrameAt.match(Info).captured(1).toULongLong(nullptr, 16);
        const auto p = SavedPc.match(Info);
        if (p.hasMatch()) f.SavedPc = p.captured(1).toULongLong(nullptr, 16);
      }
      Gdb << f;
      if (f.Name == QLatin1String("main")) break;
    }
    QList<FRAME> Ours = Frames().mid(1);
    for (int i = 0; i < Ours.size(); i++) {
      if (Ours[i].Name != QLatin1String("main")) continue;
      Ours = Ours.mid(0, i + 1);
      break;
    }
    ASSERT_FALSE(Gdb.isEmpty());
    CompareWithGdb(sElf, Gdb, Ours);
    // The interrupted frame's registers.
    const std::map<std::string, U64> g = _GdbRegs(Replies[2].Output);
    for (U32 r = 0; r < 16; r++) {
      SCOPED_TRACE(_asRegName[r]);
      ASSERT_TRUE(g.count(_asRegName[r])) << Replies[2].Output.toStdString();
      U64 v = 0;
      U8 Status = 1;
      Thread.ReadSymData(r, 4, &v, &Status);
      ASSERT_EQ(0, Status);
      EXPECT_EQ(g.at(_asRegName[r]), v & 0xFFFFFFFFu);
    }
  }
}

namespace {

// The Cortex-M4 board, laid out like QEMU's netduinoplus2 (a Cortex-M4 with an FPU).
class CallStackSimM4Test : public CallStackSimTest {
protected:
  CallStackSimM4Test() {
    sDeviceName = "SIM-M4-1M";
    CoreId = 0x03000040;
  }
};

} // namespace

// The extended exception frame (EXC_RETURN bit 4 clear: S0-S15, FPSCR and a reserved word after
// the eight basic words, 0x68 bytes): psp_m4f_O0.elf does float work in main that IRQ 0
// interrupts. The simulated core stacks no FP context, so the state comes from QEMU's Cortex-M4
// with its FPU: gdb stops in IRQ0_Handler and gives the registers and the whole RAM, which are
// written into the simulated board holding the same program. Our frames then equal gdb's
// backtrace (its "<signal handler called>" frame left out), the interrupted frame starts 0x68
// bytes past the stacked frame, and its registers equal gdb's "info registers" after "frame 2".
TEST_F(CallStackSimM4Test, FloatingPointExceptionFrameEqualsGdbOnQemusCortexM4) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sElf = "psp_m4f_O0.elf";
  const U32 RAM = 0x20000000u, RAM_SIZE = 0x20000u;
  QTemporaryDir Dir;
  const QString Dump = Dir.filePath("ram.bin");
  QStringList Cmds = {QStringLiteral("info registers"),
                      QStringLiteral("dump binary memory %1 0x%2 0x%3")
                          .arg(Dump)
                          .arg(RAM, 0, 16)
                          .arg(RAM + RAM_SIZE, 0, 16),
                      QStringLiteral("bt")};
  const int First = (int)Cmds.size(), MaxLevels = 6;
  for (int i = 0; i < MaxLevels; i++)
    Cmds << QStringLiteral("info frame level %1").arg(i);
  Cmds << QStringLiteral("frame 2") << QStringLiteral("info registers");
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(
      ORACLE_RunGdb(ORACLE_Firmware(sElf), QStringLiteral("IRQ0_Handler"), Cmds, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Cmds.size(), Replies.size());
  const std::map<std::string, U64> Top = _GdbRegs(Replies[0].Output);
  ASSERT_EQ(0xFFFFFFE9u, Top.at("lr")) << "an FP context on the main stack";
  QFile Ram(Dump);
  ASSERT_TRUE(Ram.open(QIODevice::ReadOnly));
  const QByteArray Bytes = Ram.readAll();
  ASSERT_EQ((int)RAM_SIZE, Bytes.size());
  QList<FRAME> Gdb;
  static const QRegularExpression BtLine(QStringLiteral("^#(\\d+)\\s+(?:0x[0-9a-f]+ in )?(\\S+)"),
                                         QRegularExpression::MultilineOption);
  static const QRegularExpression FrameAt(QStringLiteral("frame at (0x[0-9a-f]+)"));
  static const QRegularExpression SavedPc(QStringLiteral("saved pc = (0x[0-9a-f]+)"));
  U64 GdbExcFrame = ~0ull;
  for (auto It = BtLine.globalMatch(Replies[2].Output); It.hasNext();) {
    const auto m = It.next();
    const int Level = m.captured(1).toInt();
    FRAME f{m.captured(2), ~0ull, ~0ull};
    if (Level < MaxLevels && !Replies[First + Level].Failed) {
      const QString Info = Replies[First + Level].Output;
      f.Cfa = FrameAt.match(Info).captured(1).toULongLong(nullptr, 16);
      const auto p = SavedPc.match(Info);
      if (p.hasMatch()) f.SavedPc = p.captured(1).toULongLong(nullptr, 16);
    }
    if (m.captured(0).contains(QLatin1String("<signal"))) {
      GdbExcFrame = Gdb.last().Cfa; // the handler's CFA: where the core stacked
      continue;
    }
    Gdb << f;
  }
  ASSERT_GE(Gdb.size(), 3);
  EXPECT_EQ("float_work", Gdb[1].Name.toStdString());

  // The program on the simulated board, with QEMU's RAM and registers at the stop.
  LoadFirmware(sElf);
  ASSERT_EQ(0, ELF_Open(ORACLE_Firmware(sElf)));
  {
    auto Guard = Lock();
    ASSERT_EQ((int)RAM_SIZE, YELKINARM_WriteMemEx(RAM, RAM_SIZE, Bytes.constData(), 0));
    for (U32 r = 0; r < 16; r++)
      TEST_SetReg(r, (U32)Top.at(_asRegName[r]));
    TEST_SetReg(YELKINSIM_REG_MSP, (U32)Top.at("sp"));
    TEST_SetReg(YELKINSIM_REG_XPSR, (U32)Top.at("xpsr"));
    ASSERT_EQ(Top.at("lr"), TEST_Reg(YELKINSIM_REG_LR));
    ASSERT_EQ(Top.at("pc"), TEST_Reg(YELKINSIM_REG_PC));
  }
  DEVICE_PEEK::IsHalted(pDevice).store(true);
  DEVICE_PEEK::IsHaltReported(pDevice).store(true);
  InvalidateCaches();
  ASSERT_TRUE(Unwind());
  QList<FRAME> Ours = Frames();
  for (int i = 0; i < Ours.size(); i++) {
    if (Ours[i].Name != QLatin1String("main")) continue;
    Ours = Ours.mid(0, i + 1); // gdb's backtrace ends at main
    break;
  }
  CompareWithGdb(sElf, Gdb, Ours);
  ASSERT_GE(pStack->GetNumFrames(), 3);
  const CCallFrame& Handler = pStack->GetFrame(0);
  const CCallFrame& Thread = pStack->GetFrame(1);
  EXPECT_EQ(GdbExcFrame, Handler.ExcFrame);
  EXPECT_EQ(Handler.ExcFrame + 0x68, Thread.SP);
  const std::map<std::string, U64> g = _GdbRegs(Replies.last().Output);
  for (U32 r = 0; r < 16; r++) {
    SCOPED_TRACE(_asRegName[r]);
    ASSERT_TRUE(g.count(_asRegName[r])) << Replies.last().Output.toStdString();
    U64 v = 0;
    U8 Status = 1;
    Thread.ReadSymData(r, 4, &v, &Status);
    ASSERT_EQ(0, Status);
    EXPECT_EQ(g.at(_asRegName[r]), v & 0xFFFFFFFFu);
  }
}
