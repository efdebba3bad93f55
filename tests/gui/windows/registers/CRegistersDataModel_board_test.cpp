// The register model on the simulated board, connected through the device's own thread, against
// gdb-multiarch on QEMU with the same firmware: the core registers at five lines of basic.c, a
// global structure of the firmware seen through a test-only SVD file, the second call frame;
// and the requests behind a refresh (one register job per expanded group, the access flags of
// memory reads, no read at all of a register with a read side effect). The model runs under
// the fatal model tester throughout, also across a disconnect.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QFile>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <functional>

#include "core/msg.h"
#include "core/sysvar.h"
#include "device/CDeviceDataManager.h"
#include "device/CDeviceQueue.h"
#include "device/devbp.h"
#include "gui/framework/CDockWindow.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/CTimer.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callstack/CCallStackWindow.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "gui/windows/registers/CRegistersDataModel.h"
#include "tests/device/probe_recorder.h"
#include "tests/gui/windows/registers/regtest_util.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/support/test_app.h"
#include "tests/symbols/log_capture.h"

namespace {

const char _sElf[] = "basic_m3_O0.elf";
const int _NUM_LINES = 5; // stops: main's first line, then four of gdb's "next"

// Registers gdb does not report on QEMU 7.2 (its stub offers no M-profile system registers:
// "Invalid register"), and the value the firmware leaves in them instead: the thread runs
// privileged on the main stack and never masks an exception.
struct REG_DIFF {
  const char* sRow;    // key of the row
  const char* sEquals; // gdb's register whose value the row has, or null for 0
  const char* sReason; // why gdb cannot tell
};
const char _sNoSysRegs[] = "QEMU 7.2's gdb stub has no M-profile system registers";
const REG_DIFF _aSysRows[] = {
    {"CPU.Special.MSP", "sp", _sNoSysRegs},          {"CPU.Special.PSP", nullptr, _sNoSysRegs},
    {"CPU.Special.PRIMASK", nullptr, _sNoSysRegs},   {"CPU.Special.BASEPRI", nullptr, _sNoSysRegs},
    {"CPU.Special.FAULTMASK", nullptr, _sNoSysRegs}, {"CPU.Special.CONTROL", nullptr, _sNoSysRegs},
};

// Rows of the second call frame that differ from gdb's "frame 1" by the call stack's design:
// the value the row shows, from gdb's register and gdb's "saved pc" of that frame; none (null)
// for a register the frame's register set does not hold.
struct FRAME_DIFF {
  const char* sGdb;                          // gdb's register name
  U64 (*pfShown)(U64 GdbValue, U64 SavedPc); // the value the row shows, null for none
  const char* sReason;                       // why
};
const FRAME_DIFF _aFrameDiffs[] = {
    {"pc", [](U64 Pc, U64) { return Pc - 2; },
     "a caller frame's PC is its call instruction (blx r3, 2 bytes), so that it shows the call's "
     "line; gdb gives the return address"},
    {"lr", [](U64, U64 SavedPc) { return SavedPc; },
     "a caller frame keeps its own return address in LR; gdb shows the register as the callee "
     "left it (the return address into the caller)"},
    {"xpsr", nullptr,
     "the frame's register set holds R0 to PC, the registers the call frame information "
     "unwinds; gdb shows the status register unchanged in every frame"},
};

// Stands in for the data manager where the device delivers its read jobs: keeps the access
// flags of every memory read and counts the register reads, then hands each job on. Installed
// for its lifetime.
class CJobLog : public CDeviceEventListener {
public:
  CJobLog() { DEVSESSION_SetDataManager(this); }
  ~CJobLog() override { DEVSESSION_SetDataManager(CDeviceDataManager::GetInstance()); }
  void OnDeviceJobProcessed(DEVICE_JOB* pJob) override {
    if (pJob->JobType == JT_READ_MEM) aMemFlags.append({pJob->Para0, (U32)pJob->Para4});
    if (pJob->JobType == JT_READ_REGS) NumRegJobs++;
    if (pJob->JobType == JT_READ_MEM || pJob->JobType == JT_READ_REGS) {
      CDeviceDataManager::GetInstance()->OnDeviceJobProcessed(pJob);
    }
  }
  QList<QPair<U64, U32>> aMemFlags; // address, flags
  int NumRegJobs = 0;
};

// Whether a recorded probe call reads memory overlapping [Addr, Addr + Size).
bool _ReadsRange(const std::string& Call, U64 Addr, U32 Size) {
  static const QRegularExpression Re(
      QStringLiteral("^\\w*ReadMem\\w*?(U8|U16|U32|U64|Ex)\\w*\\((0x[0-9A-F]+), (0x[0-9A-F]+)"));
  const QRegularExpressionMatch m = Re.match(QString::fromStdString(Call));
  if (!m.hasMatch()) return false;
  const QString Kind = m.captured(1);
  const U64 Unit = Kind == "U16" ? 2 : Kind == "U32" ? 4 : Kind == "U64" ? 8 : 1;
  const U64 From = m.captured(2).toULongLong(nullptr, 16);
  const U64 To = From + m.captured(3).toULongLong(nullptr, 16) * Unit;
  return From < Addr + Size && Addr < To;
}

} // namespace

class RegBoardTest : public SimBoardTest {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_windows_registers_tests");
    MSG_InitCatalogue();
  }
  void TearDown() override {
    pTester.reset();
    pModel.reset();
    pMain.reset();
    CRegisterWindow::SetHostFuncs({});
    _pWin = pWin = nullptr;
    pSentinel.reset();
    SimBoardTest::TearDown();
  }
  // The ARMv7-M CPU file and the records SVD, once the core plug-in runs.
  void LoadModel() {
    pModel = std::make_unique<CRegistersDataModel>();
    pTester = std::make_unique<QAbstractItemModelTester>(
        pModel.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    pModel->Init({QStringLiteral(TAVIO_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml"),
                  QStringLiteral(TAVIO_SOURCE_DIR "/tests/fixtures/registers/basic_records.svd")});
    ASSERT_TRUE(Row("CPU.Core.R0").isValid());
  }
  QModelIndex Row(const char* sKey) const {
    return pModel->FindItemIndex(QString::fromLatin1(sKey), 1);
  }
  QString Value(const char* sKey) const {
    const QModelIndex i = Row(sKey);
    return i.sibling(i.row(), 2).data(ROLE_EXPORT_TEXT).toString();
  }
  void Expand(const QStringList& Keys) {
    for (const QString& Key : Keys)
      pModel->setData(pModel->FindItemIndex(Key, 1), 1, ROLE_EXPANDED);
  }
  // The window's update pass over every reached row, from a fresh start: rows still in state 0
  // are updated, then the replies are awaited. The rows not up to date, or empty.
  QString Refresh() {
    pModel->InvalidateUpdateStates();
    std::function<void(const QModelIndex&, const std::function<void(const QModelIndex&)>&)> Walk =
        [&](const QModelIndex& Parent, const std::function<void(const QModelIndex&)>& Fn) {
          for (int r = 0; r < pModel->rowCount(Parent); r++) {
            const QModelIndex i = pModel->index(r, 0, Parent);
            Fn(i);
            if (i.data(ROLE_EXPANDED).toBool()) Walk(i, Fn);
          }
        };
    Walk({}, [&](const QModelIndex& i) {
      if (i.data(ROLE_UPDATE_STATE).toInt() == 0) pModel->UpdateItem(i);
    });
    QStringList Waiting;
    PumpUntil([&] {
      Waiting.clear();
      Walk({}, [&](const QModelIndex& i) {
        if (i.data(ROLE_UPDATE_STATE).toInt() != 1) Waiting << i.data(ROLE_KEY).toString();
      });
      return Waiting.isEmpty();
    });
    return Waiting.join(QStringLiteral(", "));
  }
  // Lets the board reach the PC and waits until the stop's frames are unwound.
  bool StopAt(U64 PC) {
    CViewData* pView = CViewData::GetInstance();
    const U32 Serial = pView->GetStopSerial();
    if (!ContinueTo(PC)) return false;
    return PumpUntil([&] { return pView->GetStopSerial() != Serial && pView->IsStopReady(); });
  }
  // The probe's background memory access capability as the device reads it at connection.
  void SetBma(int Capability) {
    ProbeCmd(("SimBMA=" + std::to_string(Capability)).c_str());
    auto Guard = Lock();
    pDevice->UpdateHWCapabilityFlags();
    ASSERT_EQ(Capability, pDevice->GetBMACapability());
  }
  // gdb's replies to the commands at the first stop at the location.
  QList<ORACLE_REPLY> AskGdb(const QString& Location, const QStringList& Commands) {
    QList<ORACLE_REPLY> Replies;
    QString Why;
    EXPECT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(_sElf), Location, Commands, &Replies, &Why))
        << Why.toStdString();
    EXPECT_EQ(Commands.size(), Replies.size());
    return Replies;
  }

  // The Call Stack window and a register window "Registers 1" with the ARMv7-M CPU file and
  // the records SVD, shown in a main window, as a session has them.
  void MakeWindows() {
    REGWIN_HOST_FUNCS Funcs = {};
    Funcs.pfGetWindows = [] { return QList<CRegisterWindow*>({_pWin}); };
    Funcs.pfGetRegisterFiles = [] {
      return QStringList(
          {QStringLiteral(TAVIO_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml"),
           QStringLiteral(TAVIO_SOURCE_DIR "/tests/fixtures/registers/basic_records.svd")});
    };
    CRegisterWindow::SetHostFuncs(Funcs);
    pMain = std::make_unique<QMainWindow>();
    pMain->setCentralWidget(new QWidget(pMain.get()));
    CDockWindow* pStackDock = new CDockWindow(pMain.get());
    pStackDock->setObjectName("Call Stack");
    pStackDock->setWidget(CCallStackWindow::CreateInstance(pStackDock));
    pMain->addDockWidget(Qt::RightDockWidgetArea, pStackDock);
    CDockWindow* pDock = new CDockWindow(pMain.get());
    pDock->setObjectName(QStringLiteral("Registers 1"));
    pWin = _pWin = new CRegisterWindow(pDock, 0);
    pDock->setWidget(pWin);
    pMain->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    // The board's entry of the device list, as a session configures it.
    I32* pDeviceIndex = (I32*)pDevice->GetConfigParamPtr(DCP_DEVICE_INDEX);
    const I32 OldIndex = *pDeviceIndex;
    *pDeviceIndex = 0;
    pWin->Init();
    *pDeviceIndex = OldIndex;
    ASSERT_EQ(2, pWin->GetRegistersModel()->rowCount());
    pMain->resize(800, 2000);
    pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
  }

  // The REC peripheral opened in the window, its ID register marked for the periodic refresh,
  // and the halted window's own pass over the opened rows done. ID's row and REC's address.
  void OpenRecWithIdMarked(QModelIndex* pId, U64* pBase) {
    CRegistersDataModel* pRegs = pWin->GetRegistersModel();
    const QModelIndex Rec = pRegs->FindItemIndex(QStringLiteral("Peripherals.REC"), 1);
    for (const QModelIndex& i : {pRegs->FindItemIndex(QStringLiteral("Peripherals"), 1), Rec})
      pWin->GetTreeView()->expand(pWin->MapToView(i));
    const QModelIndex Id = pRegs->FindItemIndex(QStringLiteral("Peripherals.REC.ID"), 1);
    ASSERT_TRUE(pRegs->setData(Id.sibling(Id.row(), 1), Qt::Checked, Qt::CheckStateRole));
    bool Known = false;
    *pBase = CRegistersDataModel::GetItemAddress(pRegs->GetItem(Rec), &Known);
    ASSERT_TRUE(Known);
    const QModelIndex Head = pRegs->FindItemIndex(QStringLiteral("Peripherals.REC.HEAD"), 1);
    ASSERT_TRUE(PumpUntil([&] {
      pWin->UpdateVisibleItems();
      return Head.data(ROLE_UPDATE_STATE).toInt() == 1 && Id.data(ROLE_UPDATE_STATE).toInt() == 1;
    }));
    *pId = Id;
    ASSERT_NO_FATAL_FAILURE(SettleReads(*pBase));
  }
  // Waits until every visible row is read and every read asked for so far (the call stack
  // window's too) has come back, so that a test counts only the reads that follow: a read of
  // Addr issued last comes back after them (the device runs its jobs in order).
  void SettleReads(U64 Addr) {
    ASSERT_TRUE(PumpUntil([&] {
      pWin->UpdateVisibleItems();
      for (const QModelIndex& Row : GetVisibleRowIndexes(pWin->GetTreeView(), 0)) {
        if (pWin->MapToModel(Row).data(ROLE_UPDATE_STATE).toInt() != 1) return false;
      }
      return true;
    }));
    CJobLog Jobs;
    ASSERT_NO_FATAL_FAILURE(ReadLast(Jobs, Addr));
  }
  // Reads Addr and waits until Jobs saw the read come back: every read issued before it has.
  void ReadLast(const CJobLog& Jobs, U64 Addr) {
    if (!pSentinel) pSentinel = std::make_unique<CDeviceEventListener>();
    CDeviceDataManager::GetInstance()->ReadMemAsync(pSentinel.get(), Addr, 4, nullptr, 0, 0,
                                                    MAF_FROM_TARGET, CDeviceQueue::PRIO_DEFAULT);
    ASSERT_TRUE(PumpUntil([&] {
      return std::any_of(Jobs.aMemFlags.begin(), Jobs.aMemFlags.end(),
                         [&](const QPair<U64, U32>& r) { return r.first == Addr; });
    }));
  }

  std::unique_ptr<CRegistersDataModel> pModel;
  std::unique_ptr<QAbstractItemModelTester> pTester;
  std::unique_ptr<CDeviceEventListener> pSentinel; // the requester of ReadLast's reads
  CRegisterWindow* pWin = nullptr;                 // made by MakeWindows, owned by pMain
  static inline CRegisterWindow* _pWin = nullptr;  // the host functions' list
};

// At five lines gdb's "next" reaches, the Core and Special rows equal gdb's "info registers";
// the refresh asks for each expanded group's registers in one job and the rows of a group turn
// up to date together.
TEST_F(RegBoardTest, CoreAndSpecialRowsEqualGdbAtFiveLines) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  QStringList Commands = {"info registers"};
  for (int i = 1; i < _NUM_LINES; i++)
    Commands << "next"
             << "info registers";
  const QList<ORACLE_REPLY> Replies = AskGdb(QStringLiteral("main"), Commands);
  ASSERT_EQ(Commands.size(), Replies.size());
  QList<QMap<QString, U64>> Stops;
  for (const ORACLE_REPLY& r : Replies) {
    if (r.Command == "info registers") Stops << RegParseInfoRegisters(r.Output);
  }
  ASSERT_EQ(_NUM_LINES, Stops.size());

  ASSERT_TRUE(RunToSym(_sElf, "main"));
  LoadModel();
  Expand({"CPU", "CPU.Core", "CPU.Special"});
  CJobLog Jobs;
  for (int s = 0; s < Stops.size(); s++) {
    const QMap<QString, U64>& Gdb = Stops[s];
    SCOPED_TRACE("stop " + std::to_string(s) + " at pc 0x" +
                 QString::number(Gdb.value("pc"), 16).toStdString());
    ASSERT_EQ(17, Gdb.size());
    ASSERT_TRUE(StopAt(Gdb.value("pc")));
    {
      // As the user's refresh of a register row drops them: every register is read anew.
      auto Guard = Lock();
      REGCACHE_Invalidate();
    }
    Jobs.NumRegJobs = 0;
    EXPECT_EQ("", Refresh().toStdString());
    EXPECT_EQ(2, Jobs.NumRegJobs);
    for (const REG_GDB_ROW& r : aRegCoreRows) {
      U64 Shown = 0;
      ASSERT_TRUE(RegShownNumber(Value(r.sRow), &Shown))
          << r.sRow << ": " << Value(r.sRow).toStdString();
      EXPECT_EQ(Gdb.value(r.sGdb), Shown) << r.sRow;
    }
    for (const REG_DIFF& d : _aSysRows) {
      U64 Shown = 1;
      ASSERT_TRUE(RegShownNumber(Value(d.sRow), &Shown)) << d.sRow;
      EXPECT_EQ(d.sEquals ? Gdb.value(d.sEquals) : 0, Shown) << d.sRow << ": " << d.sReason;
    }
  }
}

// The first record of g_records as a peripheral: once build_list filled it, its registers equal
// gdb's "x/4wx" and its fields gdb's members; the memory reads carry the refresh flags, the
// synchronous reload reads the target and not a stale cache, and the register with a read side
// effect is never read, also not for its tool tip.
TEST_F(RegBoardTest, ARecordSeenAsAPeripheralEqualsGdbAndItsSideEffectRegisterIsNeverRead) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  // The line after build_list's call in main.
  QFile Source(QString::fromStdString(TEST_FirmwarePath("basic.c")));
  ASSERT_TRUE(Source.open(QIODevice::ReadOnly));
  const QStringList Lines = QString::fromUtf8(Source.readAll()).split(QLatin1Char('\n'));
  const int Line =
      (int)Lines.indexOf(QStringLiteral("  copy_text(g_buffer, g_text, (int)sizeof g_buffer);")) +
      1;
  ASSERT_GT(Line, 0);
  const QStringList Members = {"tag", "pos.x", "pos.y", "flags", "level"};
  QStringList Commands = {"print/x $pc", "print/x &g_records[0]", "x/4wx &g_records[0]"};
  for (const QString& m : Members)
    Commands << "print/x g_records[0]." + m;
  const QList<ORACLE_REPLY> Replies = AskGdb(QStringLiteral("basic.c:%1").arg(Line), Commands);
  ASSERT_EQ(Commands.size(), Replies.size());
  U64 PC = 0, Base = 0;
  ASSERT_TRUE(RegShownNumber(ORACLE_PrintValue(Replies[0].Output), &PC));
  ASSERT_TRUE(RegShownNumber(ORACLE_PrintValue(Replies[1].Output).section(' ', -1), &Base));
  // "0x200000b0 <g_records>:\t0x...\t0x...\t0x...\t0x..."
  QStringList Words = Replies[2]
                          .Output.section(QLatin1Char(':'), 1)
                          .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  ASSERT_EQ(4, Words.size()) << Replies[2].Output.toStdString();

  ASSERT_TRUE(RunToSym(_sElf, "main"));
  LoadModel();
  ASSERT_TRUE(StopAt(PC));
  const QModelIndex Periph = Row("Peripherals.REC");
  ASSERT_EQ(Base, pModel->GetAddressValue(Periph).toULongLong()) << "the SVD names g_records";
  Expand({"Peripherals", "Peripherals.REC", "Peripherals.REC.HEAD", "Peripherals.REC.POS",
          "Peripherals.REC.BITS"});
  CJobLog Jobs;
  CProbeRecorder Recorder;
  EXPECT_EQ("", Refresh().toStdString());
  const char* const apRegs[] = {"Peripherals.REC.HEAD", "Peripherals.REC.ID", "Peripherals.REC.POS",
                                "Peripherals.REC.BITS"};
  for (int i = 0; i < 4; i++) {
    U64 Shown = 0, Want = 1;
    ASSERT_TRUE(RegShownNumber(Value(apRegs[i]), &Shown)) << apRegs[i];
    ASSERT_TRUE(RegShownNumber(Words[i], &Want));
    EXPECT_EQ(Want, Shown) << apRegs[i];
  }
  const char* const apFields[] = {"Peripherals.REC.HEAD.TAG", "Peripherals.REC.POS.X",
                                  "Peripherals.REC.POS.Y", "Peripherals.REC.BITS.FLAGS",
                                  "Peripherals.REC.BITS.LEVEL"};
  for (int i = 0; i < Members.size(); i++) {
    U64 Want = 0;
    ASSERT_TRUE(RegShownNumber(ORACLE_PrintValue(Replies[3 + i].Output), &Want));
    EXPECT_EQ(Want, Row(apFields[i]).data(ROLE_RAW_VALUE).toULongLong()) << apFields[i];
  }
  // One read of each register, from the target, with background access (capability 1).
  QList<QPair<U64, U32>> Want;
  for (U64 Off : {0x0, 0x4, 0x8, 0xC})
    Want.append({Base + Off, 0x12u});
  std::sort(Jobs.aMemFlags.begin(), Jobs.aMemFlags.end());
  EXPECT_EQ(Want, Jobs.aMemFlags);
  // Without background access the read halts around the access.
  ASSERT_EQ(1, pDevice->GetBMACapability());
  SetBma(2);
  Jobs.aMemFlags.clear();
  EXPECT_EQ("", Refresh().toStdString());
  SetBma(1);
  for (auto& w : Want)
    w.second = 0x1A;
  std::sort(Jobs.aMemFlags.begin(), Jobs.aMemFlags.end());
  EXPECT_EQ(Want, Jobs.aMemFlags);
  // A full reload reads at once and from the target: a stale cached word does not show.
  const U32 Stale = 0xDEADBEEF;
  ASSERT_EQ((I32)sizeof(Stale), pMgr->WriteMemToCache(Base + 4, sizeof(Stale), (const U8*)&Stale));
  pModel->BulkRefresh = 1;
  pModel->InvalidateUpdateStates();
  pModel->UpdateItem(Row("Peripherals.REC.ID"));
  pModel->BulkRefresh = 0;
  EXPECT_EQ(1, Row("Peripherals.REC.ID").data(ROLE_UPDATE_STATE).toInt());
  EXPECT_EQ(Value("Peripherals.REC.ID"), "0x" + Words[1].mid(2).toUpper());
  // The register with a read side effect: dashes, and no probe call ever read its bytes.
  const QModelIndex Name = Row("Peripherals.REC.NAME");
  pModel->UpdateItem(Name);
  pModel->ReadValueNow(pModel->GetItem(Name));
  Name.data(Qt::ToolTipRole);
  EXPECT_EQ("--------", Value("Peripherals.REC.NAME").toStdString());
  bool ReadAny = false;
  for (const std::string& Call : Recorder.Calls()) {
    EXPECT_FALSE(_ReadsRange(Call, Base + 0x10, 4)) << Call;
    ReadAny |= _ReadsRange(Call, Base, 0x10);
  }
  EXPECT_TRUE(ReadAny) << "the recorder saw the other registers' reads";
}

// With the second call frame selected, the probe registers show that frame's registers as gdb's
// "frame 1" does, and memory-mapped registers show no value; frame 0 again shows the target's.
TEST_F(RegBoardTest, TheSecondCallFrameShowsItsOwnRegisters) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QList<ORACLE_REPLY> Replies =
      AskGdb(QStringLiteral("add"), {"info registers", "frame 1", "info registers", "info frame"});
  ASSERT_EQ(4, Replies.size());
  // "pc = 0x6a4 in main (basic.c:194); saved pc = 0x112"
  U64 SavedPc = 0;
  ASSERT_TRUE(RegShownNumber(
      Replies[3].Output.section(QStringLiteral("saved pc = "), 1).section('\n', 0, 0), &SavedPc))
      << Replies[3].Output.toStdString();
  const QMap<QString, U64> Gdb0 = RegParseInfoRegisters(Replies[0].Output);
  const QMap<QString, U64> Gdb1 = RegParseInfoRegisters(Replies[2].Output);
  ASSERT_EQ(17, Gdb1.size());

  ASSERT_TRUE(RunToSym(_sElf, "main"));
  LoadModel();
  ASSERT_TRUE(StopAt(Gdb0.value("pc")));
  Expand({"CPU", "CPU.Core", "CPU.Special", "Peripherals", "Peripherals.REC"});
  EXPECT_EQ("", Refresh().toStdString());
  CViewData* pView = CViewData::GetInstance();
  ASSERT_GE(pView->GetNumFrames(), 2);
  // The Call Stack window writes a selected frame's evaluated registers into its register set.
  pMain = std::make_unique<QMainWindow>();
  CDockWindow* pDock = new CDockWindow(pMain.get());
  pDock->setObjectName("Call Stack");
  pDock->setWidget(CCallStackWindow::CreateInstance(pDock));
  pMain->addDockWidget(Qt::RightDockWidgetArea, pDock);
  pView->SelectFrame(1, true);
  for (const REG_GDB_ROW& r : aRegCoreRows) {
    const QString Shown = Value(r.sRow);
    const FRAME_DIFF* pDiff = nullptr;
    for (const FRAME_DIFF& d : _aFrameDiffs) {
      if (QLatin1String(d.sGdb) == QLatin1String(r.sGdb)) pDiff = &d;
    }
    if (pDiff != nullptr && pDiff->pfShown == nullptr) {
      EXPECT_EQ("--------", Shown.toStdString()) << r.sRow << ": " << pDiff->sReason;
      continue;
    }
    U64 v = 0;
    ASSERT_TRUE(RegShownNumber(Shown, &v)) << r.sRow << ": " << Shown.toStdString();
    const U64 Gdb = Gdb1.value(r.sGdb);
    EXPECT_EQ(pDiff ? pDiff->pfShown(Gdb, SavedPc) : Gdb, v)
        << r.sRow << (pDiff ? std::string(": ") + pDiff->sReason : std::string());
  }
  EXPECT_NE(Gdb0.value("pc"), Gdb1.value("pc"));
  EXPECT_EQ("--------", Value("Peripherals.REC.ID").toStdString());
  pView->SelectFrame(0, true);
  U64 v = 0;
  ASSERT_TRUE(RegShownNumber(Value("CPU.Core.PC"), &v));
  EXPECT_EQ(Gdb0.value("pc"), v);
  ASSERT_TRUE(RegShownNumber(Value("Peripherals.REC.ID"), &v));
}

// Across a disconnect the model stays consistent and every reached row is up to date at once,
// showing the last cached values.
TEST_F(RegBoardTest, RowsTurnUpToDateAtOnceAfterADisconnect) {
  ASSERT_TRUE(RunToSym(_sElf, "main"));
  LoadModel();
  Expand(
      {"CPU", "CPU.Core", "CPU.Special", "Peripherals", "Peripherals.REC", "Peripherals.REC.POS"});
  EXPECT_EQ("", Refresh().toStdString());
  DEVICE_JOB Job = {};
  Job.JobType = JT_DISCONNECT;
  ASSERT_TRUE(RunJob(&Job));
  ASSERT_FALSE(pDevice->IsConnected());
  CJobLog Jobs;
  pModel->InvalidateUpdateStates();
  EXPECT_EQ("", Refresh().toStdString());
  EXPECT_EQ(0, Jobs.NumRegJobs + Jobs.aMemFlags.size());
  EXPECT_EQ("", Value("Peripherals.REC.NAME").toStdString());
  // Check boxes and a collapse still work on the disconnected model.
  const QModelIndex Rec = Row("Peripherals.REC");
  ASSERT_TRUE(pModel->setData(Rec.sibling(Rec.row(), 1), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(1, pModel->GetItem(Row("Peripherals.REC.ID"))->AutoUpdate);
  pModel->setData(Row("Peripherals.REC.POS"), 0, ROLE_EXPANDED);
  EXPECT_EQ("", Refresh().toStdString());
}

// Edits through the model reach the halted board by their write rules and constraints; each
// row's value is read back from the target through the probe.
TEST_F(RegBoardTest, WritesEditedValuesToTheBoardByTheirRules) {
  ASSERT_TRUE(RunToSym(_sElf, "main"));
  // The write-rule registers of the value tests, moved into free RAM of the board.
  const U64 Base = 0x20008000;
  QFile Svd(QStringLiteral(TAVIO_SOURCE_DIR "/tests/fixtures/registers/svd_values.svd"));
  ASSERT_TRUE(Svd.open(QIODevice::ReadOnly));
  QByteArray Text = Svd.readAll();
  ASSERT_TRUE(Text.contains("<baseAddress>0x4000</baseAddress>"));
  Text.replace("<baseAddress>0x4000</baseAddress>",
               "<baseAddress>0x" + QByteArray::number(Base, 16) + "</baseAddress>");
  QTemporaryDir Dir;
  QFile Moved(Dir.filePath(QStringLiteral("svd_values_ram.svd")));
  ASSERT_TRUE(Moved.open(QIODevice::WriteOnly) && Moved.write(Text) == Text.size());
  Moved.close();
  pModel = std::make_unique<CRegistersDataModel>();
  pTester = std::make_unique<QAbstractItemModelTester>(
      pModel.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  pModel->Init({QStringLiteral(TAVIO_SOURCE_DIR "/tests/fixtures/registers/cpu_values.xml"),
                Moved.fileName()});
  CLogCapture Log;
  auto Target32 = [&](U64 Addr) {
    auto Guard = Lock();
    return TEST_Read32((U32)Addr);
  };
  auto TargetReg = [&](U32 Index) {
    auto Guard = Lock();
    return TEST_Reg(Index);
  };
  // A write reaches the target once the device ran its job.
  auto Written = [&](const std::function<bool()>& Done) { return PumpUntil(Done, 5000); };
  struct CASE {
    const char* sReg;   // register below Peripherals.P
    const char* sField; // field edited, null for the register
    U32 Old;            // register value before
    U64 Edit;           // value typed
    bool Ok;            // written
    U32 Want;           // register value read back
    const char* sWarn;  // the warning of a refusal
  };
  const CASE aCase[] = {
      {"PLAIN", "F", 0xFF, 1, true, 0xDF, ""},
      {"W1C", "F", 0xFF, 1, true, 0x10, ""},
      {"W0S", "F", 0xFF, 1, true, 0xFFFFFFDF, ""},
      {"FIXED", nullptr, 0x5, 0x6, false, 0x5,
       "Cannot write register \"FIXED\": value 0x6 does not fulfill write constraint."},
      {"ENUM", "MODE", 0xF0, 1, false, 0xF0,
       "Cannot write register \"MODE\": value 0x1 does not fulfill write constraint."},
      {"ENUM", "MODE", 0xF0, 2, true, 0xF2, ""},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(std::string(c.sReg) + (c.sField ? std::string(".") + c.sField : ""));
    const QByteArray Key = QByteArray("Peripherals.P.") + c.sReg;
    const REG_ITEM* pReg = pModel->FindItem(QString::fromLatin1(Key), 1);
    ASSERT_NE(nullptr, pReg);
    bool Known = false;
    const U64 Addr = CRegistersDataModel::GetItemAddress(pReg, &Known);
    ASSERT_TRUE(Known && Addr >= Base && Addr < Base + 0x100);
    ASSERT_EQ(1, pModel->WriteRegisterValue(pReg, c.Old));
    ASSERT_TRUE(Written([&] { return Target32(Addr) == c.Old; }));
    U64 Mask = ~0ULL;
    U32 Shift = 0;
    const REG_ITEM* pField = nullptr;
    if (c.sField != nullptr) {
      pField = pModel->FindItem(QString::fromLatin1(Key + "." + c.sField), 1);
      ASSERT_NE(nullptr, pField);
      Mask = pField->Mask, Shift = pField->BitOffset;
    }
    Log.Clear();
    EXPECT_EQ(c.Ok,
              pModel->WriteEditedValue(Row(Key.constData()), c.Edit, Mask, Shift, c.Old, pField));
    if (c.Ok) {
      EXPECT_TRUE(Written([&] { return Target32(Addr) == c.Want; }));
    }
    EXPECT_EQ(c.Want, Target32(Addr));
    QStringList Warnings = Log.Warnings();
    EXPECT_EQ(c.sWarn, Warnings.join(QLatin1Char('\n')).toStdString());
  }
  // A register of two 16-bit parts over R4 (low) and R5, and a float register over R6.
  {
    auto Guard = Lock();
    TEST_SetReg(4, 1);
    TEST_SetReg(5, 2);
    REGCACHE_Invalidate();
  }
  U64 Pair = 0;
  EXPECT_EQ(1,
            pModel->ReadRegisterValue(pModel->FindItem(QStringLiteral("CPU.Core.PAIR"), 1), &Pair));
  EXPECT_EQ(0x20001u, Pair);
  ASSERT_TRUE(pModel->WriteEditedValue(Row("CPU.Core.PAIR"), 0x30004, ~0ULL, 0, 0x20001));
  EXPECT_TRUE(Written([&] { return TargetReg(4) == 4 && TargetReg(5) == 3; }));
  const QModelIndex Flt = Row("CPU.Core.FLT");
  ASSERT_TRUE(pModel->setData(Flt.sibling(Flt.row(), 2), QStringLiteral("1.5"), Qt::EditRole));
  EXPECT_TRUE(Written([&] { return TargetReg(6) == 0x3FC00000u; }));
}

// The user's refresh of one row: a field row whose row above is in view leaves the work to that
// row; a field at the top of the view stands for its register; a probe register drops the
// cached target data; every refreshed row is read again by the next pass.
TEST_F(RegBoardTest, RefreshOfAFieldRowFollowsTheRowAboveIt) {
  ASSERT_TRUE(RunToSym(_sElf, "main"));
  LoadModel();
  QTreeView Tree;
  Tree.setModel(pModel.get());
  pModel->SetView(&Tree);
  Tree.resize(400, 6 * Tree.fontMetrics().height());
  Tree.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Tree));
  for (const char* s :
       {"CPU", "CPU.Special", "CPU.Special.xPSR", "Peripherals", "Peripherals.REC"}) {
    pModel->setData(Row(s), 1, ROLE_EXPANDED);
    Tree.expand(Row(s));
  }
  auto XpsrState = [] {
    U64 v = 0;
    return REGCACHE_GetReg(16, &v);
  };
  struct CASE {
    const char* sRow;  // row refreshed
    const char* sTop;  // row scrolled to the top of the view
    int Want;          // InvalidateItem's answer
    I32 WantXpsrCache; // the register cache's state of xPSR after
  };
  const CASE aCase[] = {
      {"CPU.Special.xPSR.N", "CPU.Special.xPSR.N", 1, MEMCACHE_NOT_CACHED},
      {"CPU.Special.xPSR.Z", "CPU.Special.xPSR.N", 0, MEMCACHE_VALID},
      {"CPU.Special.xPSR.Z", "CPU.Special.xPSR", 0, MEMCACHE_VALID},
      {"CPU.Special.xPSR", "CPU.Special.xPSR", 1, MEMCACHE_NOT_CACHED},
      {"Peripherals.REC.ID", "Peripherals.REC.ID", 1, MEMCACHE_VALID},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(std::string(c.sRow) + " below " + c.sTop);
    EXPECT_EQ("", Refresh().toStdString());
    ASSERT_EQ(MEMCACHE_VALID, XpsrState());
    Tree.scrollTo(Row(c.sTop), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(0, Tree.visualRect(Row(c.sTop)).top());
    EXPECT_EQ(c.Want, pModel->InvalidateItem(Row(c.sRow)));
    EXPECT_EQ(c.WantXpsrCache, XpsrState());
  }
  pModel->SetView(nullptr);
}

// The register window on the board: selecting the second call frame names the caller in the
// title as gdb's "frame 1" does and marks the rows up to date; the innermost frame restores the
// display name.
TEST_F(RegBoardTest, TheWindowTitleNamesTheSelectedCallFrame) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QList<ORACLE_REPLY> Replies =
      AskGdb(QStringLiteral("add"), {"print/x $pc", "frame 1", "info frame"});
  ASSERT_EQ(3, Replies.size());
  U64 PC = 0;
  ASSERT_TRUE(RegShownNumber(ORACLE_PrintValue(Replies[0].Output), &PC));
  // "Stack level 1, frame at 0x2000ffe8:\n pc = 0x6a4 in main (basic.c:194); saved pc = 0x112"
  const QString Caller = Replies[2].Output.section(QStringLiteral(" in "), 1).section(' ', 0, 0);
  ASSERT_FALSE(Caller.isEmpty()) << Replies[2].Output.toStdString();

  ASSERT_TRUE(RunToSym(_sElf, "main"));
  MakeWindows();
  ASSERT_NE(nullptr, pWin);
  CRegisterWindow* s_pWin = pWin;
  CDockWindow* pDock = qobject_cast<CDockWindow*>(pWin->parentWidget());
  QAbstractItemModelTester Tester(s_pWin->GetRegistersModel(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_TRUE(StopAt(PC));
  s_pWin->SetActive(true);
  EXPECT_EQ("Registers 1 (CPU, Peripherals)", pDock->windowTitle().toStdString());
  CViewData* pView = CViewData::GetInstance();
  pView->SelectFrame(1, true);
  // The function's display name, as every window shows it, ends in its parameter list.
  EXPECT_EQ("Registers 1 @ " + Caller.toStdString() + "()", pDock->windowTitle().toStdString());
  // The rows in view turn up to date at once and show the frame's registers.
  const QModelIndex R7 =
      s_pWin->GetRegistersModel()->FindItemIndex(QStringLiteral("CPU.Core.R7"), 1);
  EXPECT_EQ(1, R7.data(ROLE_UPDATE_STATE).toInt());
  pView->SelectFrame(0, true);
  EXPECT_EQ("Registers 1 (CPU, Peripherals)", pDock->windowTitle().toStdString());
}

// The periodic refresh reads the Auto-marked peripheral registers in view, one memory read
// each with the refresh flags, and nothing at " Off"; the timer is re-armed only while the
// target runs.
TEST_F(RegBoardTest, PeriodicRefreshReadsOnlyAutoMarkedRegistersInView) {
  ASSERT_TRUE(RunToSym(_sElf, "main"));
  MakeWindows();
  ASSERT_NE(nullptr, pWin);
  CRegistersDataModel* pRegs = pWin->GetRegistersModel();
  pWin->GetTreeView()->collapseAll();
  pWin->GetTreeView()->expand(
      pWin->MapToView(pRegs->FindItemIndex(QStringLiteral("Peripherals"), 1)));
  const QModelIndex Rec = pRegs->FindItemIndex(QStringLiteral("Peripherals.REC"), 1);
  pWin->GetTreeView()->expand(pWin->MapToView(Rec));
  // ID and BITS marked; BITS and the rows below it scrolled out of view.
  for (const char* s : {"Peripherals.REC.ID", "Peripherals.REC.BITS"}) {
    const QModelIndex i = pRegs->FindItemIndex(QLatin1String(s), 1);
    ASSERT_TRUE(pRegs->setData(i.sibling(i.row(), 1), Qt::Checked, Qt::CheckStateRole));
  }
  CTreeView* pView = pWin->GetTreeView();
  const QModelIndex Bits =
      pWin->MapToView(pRegs->FindItemIndex(QStringLiteral("Peripherals.REC.BITS"), 1));
  const QModelIndex Id =
      pWin->MapToView(pRegs->FindItemIndex(QStringLiteral("Peripherals.REC.ID"), 1));
  // The main window made lower until BITS leaves the viewport (whatever the fonts' heights).
  auto InView = [&](const QModelIndex& i) {
    return pView->visualRect(i).intersects(pView->viewport()->rect());
  };
  pMain->resize(pMain->width(), 480);
  QApplication::processEvents();
  for (int Height = pMain->height(); Height > 100 && InView(Bits); Height -= 8) {
    pMain->resize(pMain->width(), Height);
    QApplication::processEvents();
  }
  ASSERT_TRUE(InView(Id));
  ASSERT_FALSE(pView->visualRect(Bits).intersects(pView->viewport()->rect()));
  bool Known = false;
  const U64 Base = CRegistersDataModel::GetItemAddress(pRegs->GetItem(Rec), &Known);
  ASSERT_TRUE(Known);
  // Each row: the rates of one round of timeouts and the registers the round reads.
  const struct {
    QList<int> aRate; // rates of the timeouts
    QList<U64> aRead; // register addresses read
  } aCase[] = {{{5}, {Base + 4}}, {{2}, {Base + 4}}, {{1}, {Base + 4}}};
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.aRate.first());
    CJobLog Jobs;
    for (int Rate : c.aRate) {
      pWin->SetRefreshRate(Rate);
      pWin->OnPeriodicRefreshTimeout();
      EXPECT_FALSE(pWin->GetRefreshTimer()->isActive()) << "halted: the timer stays stopped";
    }
    ASSERT_TRUE(PumpUntil([&] { return Jobs.aMemFlags.size() >= c.aRead.size(); }));
    QList<U64> Read;
    for (const auto& r : Jobs.aMemFlags) {
      Read.append(r.first);
      EXPECT_EQ(0x12u, r.second);
    }
    EXPECT_EQ(c.aRead, Read);
  }
  // " Off" reads nothing: a timeout at " Off" with ID marked, then one at " 1 Hz" with only
  // HEAD marked, reads HEAD alone (the device runs its jobs in order).
  CJobLog Jobs;
  pWin->SetRefreshRate(0);
  pWin->OnPeriodicRefreshTimeout();
  const QPair<const char*, Qt::CheckState> aMarks[] = {{"Peripherals.REC.ID", Qt::Unchecked},
                                                       {"Peripherals.REC.HEAD", Qt::Checked}};
  for (const auto& m : aMarks) {
    const QModelIndex i = pRegs->FindItemIndex(QLatin1String(m.first), 1);
    ASSERT_TRUE(pRegs->setData(i.sibling(i.row(), 1), m.second, Qt::CheckStateRole));
  }
  pWin->SetRefreshRate(1);
  pWin->OnPeriodicRefreshTimeout();
  ASSERT_TRUE(PumpUntil([&] { return !Jobs.aMemFlags.isEmpty(); }));
  EXPECT_EQ(Base, Jobs.aMemFlags.first().first);
}

// A periodic read in flight is not read again: an update pass before its reply leaves the row
// alone, the reply brings the row up to date from the memory cache, and the pass the reply asks
// for reads nothing. A sentinel read issued last tells when every read before it was run (the
// device runs its jobs in order).
TEST_F(RegBoardTest, PeriodicRefreshReadsARegisterOnceARound) {
  ASSERT_TRUE(RunToSym(_sElf, "main"));
  MakeWindows();
  ASSERT_NE(nullptr, pWin);
  QModelIndex Id;
  U64 Base = 0;
  ASSERT_NO_FATAL_FAILURE(OpenRecWithIdMarked(&Id, &Base));
  for (int Round = 0; Round < 2; Round++) {
    SCOPED_TRACE(Round);
    CJobLog Jobs;
    pWin->SetRefreshRate(1);
    pWin->OnPeriodicRefreshTimeout();
    EXPECT_EQ(2, Id.data(ROLE_UPDATE_STATE).toInt()) << "the read is under way";
    pWin->UpdateVisibleItems();
    ASSERT_TRUE(PumpUntil([&] { return Id.data(ROLE_UPDATE_STATE).toInt() == 1; }));
    ASSERT_TRUE(PumpUntil([&] { return !MODELVIEW_PEEK::UpdateTimer(pWin)->isActive(); }));
    pWin->UpdateVisibleItems();
    ASSERT_NO_FATAL_FAILURE(ReadLast(Jobs, Base));
    QList<U64> Read;
    for (const auto& r : Jobs.aMemFlags)
      Read.append(r.first);
    EXPECT_EQ(QList<U64>({Base + 4, Base}), Read);
  }
}

// While the board runs with background memory access, the timer's interval is the clock: at
// " 5 Hz" a simulated second of timeouts (each re-arming the timer at 200 ms) reads the
// Auto-marked register in view five times and the unmarked one never; " Off" re-arms at
// 1000 ms without a read, and a change to " 5 Hz" takes effect at the next timeout.
TEST_F(RegBoardTest, PeriodicRefreshWhileRunningReadsFiveTimesASecondAt5Hz) {
  ASSERT_TRUE(RunToSym(_sElf, "main"));
  SetBma(1);
  MakeWindows();
  ASSERT_NE(nullptr, pWin);
  QModelIndex Id;
  U64 Base = 0;
  ASSERT_NO_FATAL_FAILURE(OpenRecWithIdMarked(&Id, &Base));
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 1);
  // The firmware runs on in the default handler's endless loop: from main it would reach its
  // final breakpoint and halt while a loaded machine is still running the test's timeouts, and
  // a halted target re-arms no timer. Nothing of the program's data changes there.
  {
    const TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath(_sElf));
    auto Guard = Lock();
    TEST_SetReg(YELKINSIM_REG_PC, TEST_Sym(Elf, "Default_Handler") & ~1u);
    REGCACHE_Invalidate();
  }
  // The board at 1 % of its clock: the endless loop takes little of a loaded machine.
  ProbeCmd("SimPace=1");
  // " Off" while the run starts the timer: no read is under way when the test takes over.
  pWin->SetRefreshRate(0);
  ASSERT_EQ(0, pDevice->ContinueAsync(0));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsConnected() && !pDevice->IsHalted(); }));
  QTimer* pTimer = pWin->GetRefreshTimer();
  pTimer->stop();
  // One timeout; the interval it armed, the timer then stopped so that only the test drives it.
  auto Timeout = [&] {
    pWin->OnPeriodicRefreshTimeout();
    const int Interval = pTimer->isActive() ? pTimer->interval() : -1;
    pTimer->stop();
    return Interval;
  };
  CJobLog Jobs;
  pWin->SetRefreshRate(5);
  int Timeouts = 0;
  for (int Ms = 0; Ms < 1000; Timeouts++) {
    const int Interval = Timeout();
    ASSERT_EQ(200, Interval);
    Ms += Interval;
  }
  EXPECT_EQ(5, Timeouts);
  // " Off": 1000 ms and no read; then " 5 Hz" reads at the next timeout.
  pWin->SetRefreshRate(0);
  EXPECT_EQ(1000, Timeout());
  pWin->SetRefreshRate(5);
  EXPECT_EQ(200, Timeout());
  // The refresh's reads, told from the halt's by their flags.
  auto Refreshed = [&] {
    QList<U64> Read;
    for (const auto& r : Jobs.aMemFlags) {
      if (r.second == Jobs.aMemFlags.first().second) Read.append(r.first);
    }
    return Read;
  };
  // One read per timeout at " 5 Hz", all of the marked register: the unmarked one in view is
  // never read.
  ASSERT_TRUE(PumpUntil([&] { return Refreshed().size() >= 6; }));
  const QList<U64> Read = Refreshed();
  EXPECT_EQ(Read.size(), Read.count(Base + 4)) << Read.size();
  ASSERT_EQ(0, pDevice->HaltAsync());
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHalted(); }));
}
