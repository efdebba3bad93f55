// The code profile of a real run on the simulated board: with the trace started at main and a
// run to test_done, the trace window's reads are counted (PROF_AddFetches of every address
// read) and the tree's run counts and fetch counts are checked against the PCs that
// gdb-multiarch's stepi gives on QEMU for the same ELF file (both sides without the
// instructions of IT blocks, which the simulated trace leaves out when they are skipped).
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>

#include "core/itrace.h"
#include "core/strconv.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/viewstreams.h"
#include "gui/framework/viewtick.h"
#include "device/CDeviceEventListener.h"
#include "gui/windows/trace/CCodeProfileDataModel.h"
#include "gui/windows/trace/CCodeProfileExportDialog.h"
#include "tests/gui/windows/trace/codeprofile_oracle.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"
#include "gui/windows/source/CSourceWindow.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/gui/windows/trace/trace_fixture.h"
#include "tests/gui/windows/trace/trace_qemu.h"

namespace {

class CodeProfileBoardTest : public SimBoardTest {
protected:
  static void SetUpTestSuite() { TEST_App("trace_tests"); }
  // A run with Trace Pins from main to End; the addresses the trace window read, oldest first.
  void TracedRun(const char* sElf, U64 End, std::vector<U64>* paRead) {
    const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
    SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
    ITRACE_Init(10000000, 1000000);
    ASSERT_TRUE(RunToSym(sElf, "main"));
    CInstTraceWindow* pWin = CInstTraceWindow::GetInstance();
    pWin->show();
    pWin->Clear();
    pDevice->StartSimpleInstTraceAsync();
    ASSERT_TRUE(PumpUntil([&] { return pDevice->GetTraceState().IsInstTraceStarted.load(); }));
    ASSERT_TRUE(ContinueTo(End));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pWin->IsUpdating(); }, 30000));
    for (I64 i = pWin->GetTotalInstCount() - 1; i >= 1; i--)
      paRead->push_back(pWin->GetInstAddr(i));
    pDevice->StopSimpleInstTraceAsync();
    PumpUntil([&] { return !pDevice->GetTraceState().IsInstTraceStarted.load(); });
    SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
  }
};

const CCodeProfileItem* _FuncAt(const CCodeProfileItem& Root, U64 Addr) {
  for (const CCodeProfileItem& Item : Root.Children) {
    if (Item.Type == CPI_FUNC && Item.Addr == Addr) return &Item;
  }
  return nullptr;
}

I64 g_EpochMs = 1000; // the live update's wall clock, moved by the test
I64 _Epoch() {
  return g_EpochMs;
}
I64 _Monotonic() {
  return g_EpochMs;
}

I64 _FrozenTick() {
  return 0; // the acquisition tick's clock, held: the test runs the statistics poll's rounds
}

// Counts the statistics results the device delivers, and those since the last one with a new
// total.
class CStatsResults : public CDeviceEventListener {
public:
  void OnDeviceReadInstStatsDone(U32, U64*, I32, U64 Result2, U64, void*, void*) override {
    Results++;
    SinceNew = Result2 != LastTotal ? 0 : SinceNew + 1;
    LastTotal = Result2;
  }
  int Results = 0;   // results taken
  int SinceNew = 0;  // results since the last one with a new total
  U64 LastTotal = 0; // the last total
};

} // namespace

// With Trace Pins on the streaming simulated probe the profile comes from the view's statistics
// reads, decided by the poll's rounds the test runs: while halted, exactly three reads after
// the last one with new data, three more after the window's update request, none with Trace
// Buffer. The counts of a run from main to test_done equal gdb's stepi on QEMU.
TEST_F(CodeProfileBoardTest, LiveStatisticsReadsOfARunMatchQemu) {
  const char* const sElf = "trace_m3_O1.elf";
  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  ASSERT_TRUE(RunToSym(sElf, "main"));
  const std::string Elf = TEST_FirmwarePath(sElf);
  const auto Funcs = TRACE_NmFuncs(Elf);
  CCodeProfileWindow::SetClocks(&_Epoch, &_Monotonic);
  CViewTick::SetClock(&_FrozenTick);
  CViewStreams* pStreams = CViewStreams::GetInstance();
  CStatsResults Seen;
  auto* pWin = new CCodeProfileWindow();
  pWin->resize(800, 600);
  pWin->show();
  pWin->OnProgramFileOpened(QString::fromStdString(Elf));
  ASSERT_FALSE(pStreams->GetStatRanges().isEmpty());
  ASSERT_TRUE(pDevice->GetStreamingTraceCapability());
  CTickSource* pPoll = pStreams->GetStatsPoll();
  pDevice->StartSimpleInstTraceAsync();
  ASSERT_TRUE(PumpUntil([&] { return pPoll->isActive(); }));
  // One round 10 ms on; true when it read statistics (then after the result came).
  const auto Tick = [&] {
    g_EpochMs += 10;
    const int Before = Seen.Results;
    pStreams->PollInstStats();
    if (!pWin->IsUpdating()) return false;
    EXPECT_TRUE(PumpUntil([&] { return Seen.Results > Before; }));
    return true;
  };
  const auto Ticks = [&](int n) {
    int Reads = 0;
    for (int i = 0; i < n; i++)
      Reads += Tick();
    return Reads;
  };
  Ticks(10);
  EXPECT_EQ(Seen.SinceNew, 3) << "halted at main";
  EXPECT_EQ(Ticks(10), 0);
  EXPECT_FALSE(pPoll->isActive()) << "halted with every result taken";
  pWin->Update(0, 0);
  EXPECT_EQ(Ticks(10), 3) << "after an update request";
  ASSERT_TRUE(ContinueTo(Funcs.at("test_done").Start));
  const int Before = Seen.Results;
  Ticks(10);
  EXPECT_EQ(Seen.SinceNew, 3) << "halted at test_done";
  EXPECT_EQ(Seen.Results - Before, 4) << "one with the run's counts, three without";
  g_EpochMs += 200;
  pWin->OnUpdateTimerTimeout(); // the refresh
  const U64 Total = PROF_GetTotalFetchCount();
  EXPECT_GT(Total, 500u);
  EXPECT_TRUE(pWin->GetStatusText().startsWith(
      "Code Profile Instruction Count: " + StrConv::U64ToStr(Total, true) + " in "))
      << pWin->GetStatusText().toStdString();
  // Trace Buffer: the statistics are left to the simple-trace reads.
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_BUFFER);
  pWin->Update(0, 0);
  EXPECT_EQ(Ticks(10), 0);
  CViewTick::SetClock(nullptr);
  pDevice->StopSimpleInstTraceAsync();
  PumpUntil([&] { return !pDevice->GetTraceState().IsInstTraceStarted.load(); });
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
  CCodeProfileWindow::SetClocks(nullptr, nullptr);

  std::string Why;
  std::vector<U64> aQemu = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Funcs.at("main").Start,
                                           Funcs.at("test_done").Start, &Why);
  if (aQemu.empty()) {
    delete pWin;
    GTEST_SKIP() << "QEMU reference: " << Why;
  }
  aQemu.pop_back(); // up to test_done, without it
  const CCodeProfileItem& Root = pWin->GetModel()->Root;
  for (const char* sName : {"prof_square", "prof_sum", "loop_plain", "loop_mem"}) {
    SCOPED_TRACE(sName);
    const NM_FUNC f = Funcs.at(sName);
    const CCodeProfileItem* pFunc = _FuncAt(Root, f.Start);
    ASSERT_TRUE(pFunc);
    EXPECT_EQ(pFunc->Stats[0].RunCnt, (U64)std::count(aQemu.begin(), aQemu.end(), f.Start));
    const U64 Inside = std::count_if(aQemu.begin(), aQemu.end(),
                                     [&](U64 a) { return a >= f.Start && a < f.Start + f.Size; });
    EXPECT_EQ(pFunc->Stats[0].FetchCnt, Inside);
  }
  delete pWin;
  PROF_Reset();
}

// The statistics fill the execution profile with no code profile window and no profile model:
// the view polls the ranges of the program it finds itself. Every instruction of every function
// without an IT block has the fetch count gdb's stepi gives on QEMU for the run from main to
// test_done, and the poll ends once the target halted and its results stopped changing.
TEST_F(CodeProfileBoardTest, StatisticsFillTheProfileWithTheWindowClosed) {
  const char* const sElf = "trace_m3_O1.elf";
  delete CCodeProfileWindow::GetIfCreated();
  ASSERT_EQ(CCodeProfileDataModel::GetProfileModel(), nullptr);
  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  ASSERT_TRUE(RunToSym(sElf, "main"));
  const std::string Elf = TEST_FirmwarePath(sElf);
  const auto Funcs = TRACE_NmFuncs(Elf);
  const U64 Main = Funcs.at("main").Start, End = Funcs.at("test_done").Start;
  CViewStreams* pStreams = CViewStreams::GetInstance();
  ASSERT_FALSE(pStreams->GetStatRanges().isEmpty());
  ASSERT_TRUE(pDevice->GetStreamingTraceCapability());
  PROF_Reset();
  CStatsResults Seen;
  pDevice->StartSimpleInstTraceAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetTraceState().IsInstTraceStarted.load(); }));
  ASSERT_TRUE(ContinueTo(End));
  CTickSource* pPoll = pStreams->GetStatsPoll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pPoll->isActive(); }, 30000))
      << "the poll ends at the halt";
  EXPECT_GE(Seen.SinceNew, 3) << "results without new data end the poll";
  EXPECT_EQ(CCodeProfileWindow::GetIfCreated(), nullptr);
  pDevice->StopSimpleInstTraceAsync();
  PumpUntil([&] { return !pDevice->GetTraceState().IsInstTraceStarted.load(); });
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
  ASSERT_GT(PROF_GetTotalFetchCount(), 500u);

  std::string Why;
  std::vector<U64> aQemu = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Main, End, &Why);
  if (aQemu.empty()) GTEST_SKIP() << "QEMU reference: " << Why;
  ASSERT_EQ(aQemu.back(), End) << "test_done not reached";
  aQemu.pop_back(); // up to test_done, without it
  std::map<U64, U64> Steps;
  for (U64 a : aQemu)
    Steps[a]++;
  const std::vector<TEST_INSN> aInsn = TEST_Disassemble(Elf);
  const std::set<U64> It = TRACE_ItBlockAddrs(aInsn);
  int Checked = 0;
  for (const auto& [sName, f] : Funcs) {
    if (f.Size == 0 || sName == "sim_vectors") continue; // the vector table is data
    const bool HasIt = std::any_of(
        It.begin(), It.end(), [&, f = f](U64 a) { return a >= f.Start && a < f.Start + f.Size; });
    if (HasIt) continue;
    SCOPED_TRACE(sName);
    for (const TEST_INSN& i : aInsn) {
      if (i.Addr < f.Start || i.Addr >= f.Start + f.Size) continue;
      const auto s = Steps.find(i.Addr);
      EXPECT_EQ(PROF_GetCount(PROF_FETCH, i.Addr), s == Steps.end() ? 0 : s->second)
          << std::hex << i.Addr;
      Checked++;
    }
  }
  EXPECT_GT(Checked, 50);
  PROF_Reset();
}

// A reset while a statistics read is on its way (the reset data's flush of the probe runs after
// it): the answer holds the counts the reset emptied and is dropped; a read asked for after the
// reset is taken.
TEST_F(CodeProfileBoardTest, StatisticsAskedForBeforeAResetAreDropped) {
  const char* const sElf = "trace_m3_O1.elf";
  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  ASSERT_TRUE(RunToSym(sElf, "main"));
  CViewStreams* pStreams = CViewStreams::GetInstance();
  CTickSource* pPoll = pStreams->GetStatsPoll();
  PROF_Reset();
  CStatsResults Seen;
  pDevice->StartSimpleInstTraceAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetTraceState().IsInstTraceStarted.load(); }));
  ASSERT_TRUE(ContinueTo(TRACE_NmFuncs(TEST_FirmwarePath(sElf)).at("test_done").Start));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pPoll->isActive(); }, 30000));
  const U64 Filled = PROF_GetTotalFetchCount();
  ASSERT_GT(Filled, 500u);
  // The test makes the poll's rounds itself from here.
  const struct {
    const char* sWhat;
    bool ResetInBetween;
    U64 Expect;
  } aRows[] = {
      {"asked before the reset", true, 0},
      {"asked after it", false, Filled},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sWhat);
    pStreams->RestartInstStats();
    pPoll->stop();
    const int Before = Seen.Results;
    pStreams->PollInstStats();
    ASSERT_TRUE(pStreams->IsStatsUpdating()) << "a read was asked for";
    if (Row.ResetInBetween) PROF_Reset();
    ASSERT_TRUE(PumpUntil([&] { return Seen.Results > Before; }));
    EXPECT_EQ(PROF_GetTotalFetchCount(), Row.Expect);
  }
  pDevice->StopSimpleInstTraceAsync();
  PumpUntil([&] { return !pDevice->GetTraceState().IsInstTraceStarted.load(); });
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
  PROF_Reset();
}

TEST_F(CodeProfileBoardTest, RunCountsAndFetchCountsOfARunMatchQemu) {
  const char* const sElf = "trace_m3_O1.elf";
  const std::string Elf = TEST_FirmwarePath(sElf);
  const auto Funcs = TRACE_NmFuncs(Elf);
  const U64 Main = Funcs.at("main").Start, End = Funcs.at("test_done").Start;
  std::vector<U64> aRead;
  ASSERT_NO_FATAL_FAILURE(TracedRun(sElf, End, &aRead));
  ASSERT_GT(aRead.size(), 500u);

  CCodeProfileDataModel Model;
  PROF_Reset();
  PROF_AddFetches((U32)aRead.size(), aRead.data());
  Model.Rebuild(false, true);
  std::string Why;
  std::vector<U64> aQemu = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Main, End, &Why);
  if (aQemu.empty()) GTEST_SKIP() << "QEMU reference: " << Why;
  ASSERT_EQ(aQemu.back(), End) << "test_done not reached";
  aQemu.pop_back(); // up to test_done, without it
  const std::set<U64> It = TRACE_ItBlockAddrs(TEST_Disassemble(Elf));
  std::vector<U64> Reference;
  std::copy_if(aQemu.begin(), aQemu.end(), std::back_inserter(Reference),
               [&](U64 a) { return !It.count(a); });
  for (const char* sName : {"prof_square", "prof_sum", "it_patterns", "loop_plain", "loop_mem"}) {
    SCOPED_TRACE(sName);
    const NM_FUNC f = Funcs.at(sName);
    const CCodeProfileItem* pFunc = _FuncAt(Model.Root, f.Start);
    ASSERT_TRUE(pFunc);
    EXPECT_EQ(pFunc->Stats[0].RunCnt, (U64)std::count(Reference.begin(), Reference.end(), f.Start));
    if (std::string(sName).rfind("loop_", 0) != 0) continue;
    const U64 Inside = std::count_if(Reference.begin(), Reference.end(),
                                     [&](U64 a) { return a >= f.Start && a < f.Start + f.Size; });
    EXPECT_EQ(pFunc->Stats[0].FetchCnt, Inside);
  }
  // The root accounts for every fetch; "[Unaccounted]" holds what no top-level item has.
  const U64 Total = PROF_GetTotalFetchCount();
  EXPECT_EQ(Model.Root.Stats[1].FetchCnt, Total);
  U64 Items = 0;
  for (const CCodeProfileItem& Top : Model.Root.Children) {
    if (Top.Type != CPI_UNACCOUNTED) Items += Top.Stats[0].FetchCnt;
  }
  ASSERT_EQ(Model.Root.Children.back().Type, CPI_UNACCOUNTED);
  EXPECT_EQ(Model.Root.Children.back().Stats[0].FetchCnt, Total - Items);
  PROF_Reset();
}

namespace {

// The rows of an exported CSV table below its header.
std::vector<QStringList> _ExportCsv(int Options, const QString& sHeader) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("profile.csv");
  CCodeProfileExportDialog Dialog(nullptr);
  EXPECT_EQ(Dialog.Export(Path, CP_EXPORT_CSV | CP_EXPORT_ALL | Options, {}), 0);
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::ReadOnly));
  const QStringList Lines = QString::fromUtf8(File.readAll()).split('\n');
  EXPECT_EQ(Lines.value(0), sHeader);
  EXPECT_TRUE(Lines.back().isEmpty()) << "the last line ends with a line feed";
  std::vector<QStringList> Rows;
  for (int i = 1; i + 1 < Lines.size(); i++) {
    Rows.push_back(CP_CsvCells(Lines[i]));
    EXPECT_EQ(Rows.back().size(), 9) << Lines[i].toStdString();
  }
  return Rows;
}

// The text of a line of a fixture source file, without its line end.
QString _SourceLine(const std::string& sFile, U32 Line) {
  QFile File(QString::fromStdString(TEST_FirmwarePath(sFile)));
  if (!File.open(QIODevice::ReadOnly)) return QString("<missing " + File.fileName() + ">");
  const QList<QByteArray> Lines = File.readAll().split('\n');
  QString s = QString::fromUtf8(Lines.value((int)Line - 1));
  return s.remove('\r');
}

} // namespace

// The three CSV tables of a run from main to test_done against the tools: the functions of
// nm -S with their run and executed counts from gdb's stepi on QEMU (functions without IT
// blocks), the line pairs of objdump --dwarf=decodedline with the C file's text, and the
// instructions of objdump -d with the IT blocks' instructions conditional.
TEST_F(CodeProfileBoardTest, ExportedTablesOfARunMatchTheTools) {
  const char* const sElf = "trace_m3_O1.elf";
  const std::string Elf = TEST_FirmwarePath(sElf);
  const auto Funcs = TRACE_NmFuncs(Elf);
  const U64 Main = Funcs.at("main").Start, End = Funcs.at("test_done").Start;
  std::vector<U64> aRead;
  ASSERT_NO_FATAL_FAILURE(TracedRun(sElf, End, &aRead));
  CCodeProfileDataModel Profile; // the program's profile model, as the window's is
  PROF_Reset();
  PROF_AddFetches((U32)aRead.size(), aRead.data());
  // The source viewer's documents give the lines' texts, as in the application.
  const QString OldDir = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(TEST_FirmwarePath("")));
  if (CSrcLoc(ELF_GetSrcLoc(Main).FileNo, 0).GetDocument(true).isEmpty()) {
    delete CSourceWindow::GetIfCreated();
    ELF_InstallSrcLocServices();
    CSourceWindow::GetInstance();
  }

  // Functions with code, by name; the instructions of IT blocks. Deliberate differences:
  const std::set<QString> NotFunctions = {
      "sim_vectors", // the vector table: data that nm lists in the code section
  };
  std::map<QString, NM_FUNC> Code;
  for (const auto& [sName, f] : Funcs) {
    const QString Name = QString::fromStdString(sName);
    if (f.Size != 0 && !NotFunctions.count(Name)) Code[Name] = f;
  }
  const std::vector<TEST_INSN> aInsn = TEST_Disassemble(Elf);
  const std::set<U64> It = TRACE_ItBlockAddrs(aInsn);
  const auto FuncOf = [&](U64 a) -> QString {
    for (const auto& [Name, f] : Code) {
      if (a >= f.Start && a < f.Start + f.Size) return Name;
    }
    return QString();
  };

  // Functions: one row per function of nm with code, named with its parameter list; the
  // placeholder rows are this system's.
  const std::vector<QStringList> Fn = _ExportCsv(
      CP_EXPORT_CSV_FUNCTIONS,
      "File,Line,Function,Executable Source Lines,Executable Source Lines Covered,Instructions,"
      "Instructions Covered,Run Count,Instructions Executed");
  std::map<QString, QStringList> FnRows;
  for (const QStringList& r : Fn) {
    if (r[2] == "[NoFunction]") continue;
    const QString Name = r[2].section('(', 0, 0);
    EXPECT_EQ(FnRows.count(Name), 0u) << r[2].toStdString();
    FnRows[Name] = r;
  }
  std::set<QString> Want, Got;
  for (const auto& Entry : Code)
    Want.insert(Entry.first);
  for (const auto& Entry : FnRows)
    Got.insert(Entry.first);
  EXPECT_EQ(Got, Want);
  EXPECT_TRUE(std::is_sorted(Fn.begin(), Fn.end(), [](const QStringList& a, const QStringList& b) {
    return a[2].toLower() < b[2].toLower();
  }));

  std::string Why;
  std::vector<U64> aQemu = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Main, End, &Why);
  if (aQemu.empty()) GTEST_SKIP() << "QEMU reference: " << Why;
  aQemu.pop_back(); // up to test_done, without it
  const std::vector<U64> Reference = TRACE_Without(aQemu, It);
  for (const auto& [Name, f] : Code) {
    SCOPED_TRACE(Name.toStdString());
    const bool HasIt = std::any_of(
        It.begin(), It.end(), [&, f = f](U64 a) { return a >= f.Start && a < f.Start + f.Size; });
    if (HasIt || !FnRows.count(Name)) continue;
    const QStringList& r = FnRows[Name];
    EXPECT_EQ(r[7].toULongLong(), (U64)std::count(Reference.begin(), Reference.end(), f.Start));
    const U64 Inside = std::count_if(Reference.begin(), Reference.end(), [&, f = f](U64 a) {
      return a >= f.Start && a < f.Start + f.Size;
    });
    EXPECT_EQ(r[8].toULongLong(), Inside);
  }

  // Source lines: the (file, line) pairs of the line table that own code inside the functions,
  // each with the text of that line of the C file.
  const std::vector<QStringList> Ln = _ExportCsv(
      CP_EXPORT_CSV_LINES,
      "File,Line,Function,Content,Instructions,Instructions Covered,Instructions Fetched,"
      "Instructions Executed,Instructions Not Executed");
  std::set<std::pair<QString, U32>> WantLines, GotLines;
  // Statement rows name the lines (as a debugger's line table does): a statement row owns code
  // up to the next statement or end row; of the rows at one address the last owns it.
  std::vector<CP_LINE_ROW> LineRows;
  for (const CP_LINE_ROW& Row : CP_ReadLineRows(Elf)) {
    if (Row.Stmt || Row.Line == 0) LineRows.push_back(Row);
  }
  for (size_t i = 0; i + 1 < LineRows.size(); i++) {
    const CP_LINE_ROW& Row = LineRows[i];
    if (Row.Line != 0 && LineRows[i + 1].Addr > Row.Addr && !FuncOf(Row.Addr).isEmpty())
      WantLines.insert({QString::fromStdString(Row.sFile), Row.Line});
  }
  for (const QStringList& r : Ln) {
    GotLines.insert({r[0], r[1].toUInt()});
    SCOPED_TRACE(r.join(',').toStdString());
    EXPECT_EQ(r[3], _SourceLine(r[0].toStdString(), r[1].toUInt()));
    EXPECT_EQ(r[8].toULongLong(), r[6].toULongLong() - r[7].toULongLong());
  }
  EXPECT_EQ(GotLines, WantLines);

  // Instructions: objdump's instructions inside the functions, by address; IT blocks
  // conditional.
  const std::vector<QStringList> In = _ExportCsv(
      CP_EXPORT_CSV_INSTS,
      "File,Line,Function,Address,AsmCode,Times Fetched,Times Executed,Times Not Executed,"
      "Is Conditional");
  std::map<U64, const TEST_INSN*> WantInsts;
  for (const TEST_INSN& i : aInsn) {
    if (!FuncOf(i.Addr).isEmpty()) WantInsts[i.Addr] = &i;
  }
  std::set<U64> GotInsts;
  U64 Previous = 0;
  for (const QStringList& r : In) {
    SCOPED_TRACE(r.join(',').toStdString());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}$").match(r[3]).hasMatch());
    const U64 a = r[3].toULongLong(nullptr, 16);
    EXPECT_TRUE(GotInsts.empty() || a > Previous) << "one row per address, ascending";
    Previous = a;
    GotInsts.insert(a);
    const auto W = WantInsts.find(a);
    if (W == WantInsts.end()) continue;
    EXPECT_EQ(r[2].section('(', 0, 0), FuncOf(a));
    EXPECT_EQ(r[4].section(' ', 0, 0).toStdString(), W->second->sMnemonic);
    EXPECT_FALSE(r[4].contains("  ")) << "white space collapsed";
    EXPECT_EQ(r[8], It.count(a) ? "1" : "0");
  }
  std::set<U64> WantAddrs;
  for (const auto& Entry : WantInsts)
    WantAddrs.insert(Entry.first);
  EXPECT_EQ(GotInsts, WantAddrs);
  QDir::setCurrent(OldDir);
  PROF_Reset();
}
