// The breakpoint window's location services and target operations on the simulated board with
// basic_m3_O0.elf: location texts, icons, moving breakpoints after an edit, and the jobs the
// operations hand to the device with the pending counter that scripts wait on.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <mutex>

#include "bpwin_fixture.h"
#include "core/msg.h"
#include "device/CDevice_priv.h"
#include "gui/windows/breakpoints/CBreakpointWindow_priv.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/cmdwait.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/values/values_oracle.h"

namespace {

const char* _sElf = "basic_m3_O0.elf";

class BpWin : public BpWinTest {
protected:
  void SetUp() override {
    BpWinTest::SetUp();
    ASSERT_TRUE(Load(_sElf));
    FileNo = ELF_CalcFileNo(CSrcLoc::FromText(QStringLiteral("basic.c:1")).GetFilePath());
    // The first line of the file without code, and the last line with code.
    for (U32 n = 1; n <= 204; n++) {
      const bool Code = ELF_SrcLocHasCode(CSrcLoc(FileNo, n));
      if (!Code && NoCode == 0 && n > 100) NoCode = n;
      if (Code) LastCode = n;
    }
  }
  QList<U64> Addrs(U32 Line) {
    return CBreakpointWindow::GetSrcLocCodeAddrs(CSrcLoc(FileNo, Line));
  }
  // A line with at least Min line-start addresses.
  U32 LineWith(int Min) {
    for (U32 n = 1; n <= LastCode; n++) {
      if (Addrs(n).size() >= Min) return n;
    }
    return 0;
  }
  U32 FileNo = 0;
  U32 NoCode = 0;
  U32 LastCode = 0;
};

QString _Plain(MSG_ID Id) {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

// Location texts: the line it names (0 none) and the error text.
TEST_F(BpWin, LocationTexts) {
  ASSERT_NE(0u, NoCode);
  const CSrcLoc Next = ELF_GetNextCodeSrcLoc(CSrcLoc(FileNo, NoCode));
  ASSERT_TRUE(Next.IsValid());
  char ac[MSG_TEXT_SIZE];
  const QString NoLine = QString::fromUtf8(MSG_Format(MSG_NO_EXECUTABLE_LINE, ac, sizeof(ac)));
  EXPECT_TRUE(NoLine.contains(
      QLatin1String("Not an executable source line and a best fit location could not be found.")))
      << NoLine.toStdString();
  const U32 Main = ELF_GetSrcLoc(ELF_ResolveLocationAddr(QStringLiteral("main"))).Line;
  struct CASE {
    QString Text;  // location text
    U32 Line;      // line of the result; 0 invalid
    QString Error; // error text
  };
  const CASE aCases[] = {
      {QStringLiteral("basic.c:%1").arg(Next.Line), Next.Line, QString()},
      {QStringLiteral("basic.c:%1").arg(NoCode), Next.Line, QString()},
      {QStringLiteral("basic.c:%1").arg(LastCode + 1), 0, NoLine},
      {QStringLiteral("main"), Main, QString()},
      {QStringLiteral("0x%1").arg(ELF_ResolveLocationAddr(QStringLiteral("main")), 0, 16), Main,
       QString()},
      {QString(), 0, _Plain(MSG_SYMBOL_NO_LINE_INFO)}, // with symbols: status 5
      {QStringLiteral("nofile.c:3"), 0, _Plain(MSG_INVALID_SOURCE_FILE)},
      {QStringLiteral("basic.c:x"), 0, _Plain(MSG_INVALID_LINE)},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Text.toStdString());
    QString Error;
    const CSrcLoc l = Loc(c.Text, &Error);
    EXPECT_EQ(c.Line, l.IsValid() ? l.Line : 0u);
    EXPECT_EQ(c.Error.toStdString(), Error.toStdString());
  }
  // Addresses: a function, "0x" text and a file and line all give one; a text naming nothing
  // gives all ones.
  const U64 MainAddr = ELF_ResolveLocationAddr(QStringLiteral("main"));
  EXPECT_EQ(MainAddr, pWin->GetAddrFromText(QStringLiteral("main")));
  EXPECT_EQ(MainAddr, pWin->GetAddrFromText(QStringLiteral("0x%1").arg(MainAddr, 0, 16)));
  EXPECT_EQ(ELF_GetSrcLocAddr(Next),
            pWin->GetAddrFromText(QStringLiteral("basic.c:%1").arg(Next.Line)));
  EXPECT_EQ(~0ULL, pWin->GetAddrFromText(QStringLiteral("no_such_thing_here")));
}

// A line of a document with unsaved edits is used as it is, code or not.
TEST_F(BpWin, ModifiedDocumentLineUsedUnchanged) {
  QMainWindow Main;
  CSourceWindow* pSource = CSourceWindow::GetInstance(&Main);
  pSource->Open(QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c"));
  ASSERT_EQ(FileNo, pSource->GetEditor()->GetDocFileNo());
  CSourceEditor* pEditor = pSource->GetEditor();
  CSourceEditorAccess(*pEditor).EnsureTextEdit();
  QTextCursor(pEditor->GetTextEdit()->document()).insertText(QStringLiteral("x"));
  emit pEditor->DocumentEdited(EDIT_EVENT());
  ASSERT_TRUE(pSource->IsDocumentModified(FileNo));
  EXPECT_EQ(NoCode, Loc(QStringLiteral("basic.c:%1").arg(NoCode)).Line);
  delete pSource;
}

// An edit that shifts lines from 10 on by +2 moves breakpoints at 10 and 25 to 12 and 27 and
// leaves line 9 and other files alone; -3 moves them to 7 and 22. Lines without code keep
// their breakpoints in the store only.
TEST_F(BpWin, ShiftMovesBreakpointsAtAndBelowTheEdit) {
  const U32 Other = FileNo + 1;
  struct CASE {
    int Delta;
    QList<U32> Lines; // of the file, after the shift
  };
  const CASE aCases[] = {{2, {9, 12, 27}}, {-3, {7, 9, 22}}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Delta);
    for (U32 n : {9u, 10u, 25u})
      pWin->SetBPOnSrcLoc(CSrcLoc(FileNo, n), BP_STATE_ON, BP_TYPE_ANY);
    pWin->SetBPOnSrcLoc(CSrcLoc(Other, 30), BP_STATE_ON, BP_TYPE_ANY);
    ASSERT_TRUE(Settle());
    pWin->ShiftSrcLocBPs(CSrcLoc(FileNo, 10), c.Delta);
    ASSERT_TRUE(Settle());
    QList<U32> Lines;
    for (const CBreakpoint& b : pWin->GetBPs(true)) {
      if (b.Loc.FileNo == FileNo) Lines << b.Loc.Line;
    }
    EXPECT_EQ(c.Lines, Lines);
    EXPECT_EQ(BP_STATE_ON, pWin->GetBPBySrcLoc(CSrcLoc(Other, 30)).State);
    pWin->ClearAllBPs();
    ASSERT_TRUE(Settle());
  }
}

// Icons: a line's own breakpoint large, an address breakpoint on one of its instructions
// small; a row by address of a line breakpoint small, of an address breakpoint large.
TEST_F(BpWin, IconsBySourceLineAndByAddress) {
  const U32 Two = LineWith(2);
  ASSERT_NE(0u, Two);
  const U32 One = LineWith(1) == Two ? Two + 1 : LineWith(1);
  const QList<U64> a = Addrs(Two);
  pWin->SetBPOnSrcLoc(CSrcLoc(FileNo, Two), BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(Settle());
  EXPECT_EQ("breakpoint-17.png", pWin->GetSrcLocBPIconName(CSrcLoc(FileNo, Two)).toStdString());
  EXPECT_EQ("breakpoint-small.png", pWin->GetAddrBPIconName(a[1]).toStdString());
  EXPECT_TRUE(pWin->GetBPIcon(a[0], true).isValid());
  EXPECT_TRUE(pWin->GetBPByAddr(a[1]).IsDerived);
  // A plain address breakpoint inside another line.
  const QList<U64> b = Addrs(One);
  ASSERT_FALSE(b.isEmpty());
  EXPECT_EQ(0, pWin->BreakSet(QStringLiteral("0x%1").arg(b[0], 0, 16), BP_TYPE_ANY));
  ASSERT_TRUE(Settle());
  EXPECT_EQ("breakpoint-small.png", pWin->GetSrcLocBPIconName(CSrcLoc(FileNo, One)).toStdString());
  EXPECT_EQ("breakpoint-17.png", pWin->GetAddrBPIconName(b[0]).toStdString());
  EXPECT_EQ(0, pWin->BreakDisable(QStringLiteral("0x%1").arg(b[0], 0, 16)));
  ASSERT_TRUE(Settle());
  EXPECT_EQ("breakpoint-small-disabled.png",
            pWin->GetSrcLocBPIconName(CSrcLoc(FileNo, One)).toStdString());
  EXPECT_EQ("breakpoint-disabled-17.png", pWin->GetAddrBPIconName(b[0]).toStdString());
  EXPECT_FALSE(pWin->GetBPIcon(b[0] + 0x100000, false).isValid());
  // The type filter: any type, or the hardware type a software breakpoint does not have.
  const I32 Impl = pWin->GetBPByAddr(b[0]).ActualImpl;
  EXPECT_TRUE(pWin->IsBPOnAddr(b[0], BP_STATE_DISABLED, BP_TYPE_ANY));
  EXPECT_EQ(Impl == BP_TYPE_HARD, pWin->IsBPOnAddr(b[0], BP_STATE_DISABLED, BP_TYPE_HARD));
  EXPECT_TRUE(pWin->IsBPOnSrcLoc(CSrcLoc(FileNo, 1), BP_STATE_OFF, BP_TYPE_ANY));
}

// The jobs of the operations and the pending counter.
TEST_F(BpWin, JobsAndPendingCounter) {
  const U32 Two = LineWith(2);
  ASSERT_NE(0u, Two);
  const QList<U64> a = Addrs(Two);
  struct STEP {
    const char* sWhat;
    std::function<void()> Run;
    int Raised;       // counter right after
    const char* sJob; // completion recorded, "" none
    int Jobs;         // how many of them
  };
  const int n = (int)a.size();
  const STEP aSteps[] = {
      {"set on a line without code",
       [&] { pWin->SetBPOnSrcLoc(CSrcLoc(FileNo, NoCode), BP_STATE_ON, BP_TYPE_ANY); }, 0,
       "JT_SET_BP", 0},
      {"clear on a line without code", [&] { pWin->ClearBPOnSrcLoc(CSrcLoc(FileNo, NoCode)); }, 1,
       "JT_CLEAR_BP", 1},
      {"set on a line of several addresses",
       [&] { pWin->SetBPOnSrcLoc(CSrcLoc(FileNo, Two), BP_STATE_ON, BP_TYPE_ANY); }, 1,
       "JT_SET_BPS", 1},
      {"mixed", [&] { pWin->SetBPOnSrcLoc(CSrcLoc(FileNo, Two), BP_STATE_MIXED, BP_TYPE_SOFT); }, n,
       "JT_SET_BP", n},
      {"address, mixed state", [&] { pWin->SetBPOnAddrAsync(a[0], BP_STATE_MIXED, BP_TYPE_ANY); },
       0, "JT_SET_BP", 0},
      {"address, unknown state",
       [&] { pWin->SetBPOnAddrAsync(a[0], BP_STATE_UNKNOWN, BP_TYPE_ANY); }, 0, "JT_SET_BP", 0},
      {"empty lists",
       [&] {
         pWin->SetWatchpointsOnTarget({});
         pWin->SetTracepointsOnTarget({});
         pWin->ClearWatchpointsOnTarget({});
         pWin->ClearTracepointsOnTarget({});
       },
       0, "JT_SET_WPS", 0},
      {"clear on a line", [&] { pWin->ClearBPOnSrcLoc(CSrcLoc(FileNo, Two)); }, 1, "JT_CLEAR_BPS",
       1},
      {"clear all", [&] { pWin->Clear(); }, 3, "JT_CLEAR_ALL_BPS", 1},
  };
  for (const STEP& s : aSteps) {
    SCOPED_TRACE(s.sWhat);
    const size_t Pos = aRecCalls.size();
    s.Run();
    EXPECT_EQ(s.Raised, CBreakpointWindow::GetPendingJobs());
    EXPECT_EQ(s.Raised > 0, pWin->IsUpdating());
    ASSERT_TRUE(Settle());
    Pump(20);
    EXPECT_EQ(s.Jobs, CountJobs(s.sJob, Pos));
    EXPECT_EQ(0, CBreakpointWindow::GetPendingJobs());
  }
  // The mixed set kept each address's own state (on) and took the new type.
  EXPECT_EQ(BP_STATE_OFF, pWin->GetBPBySrcLoc(CSrcLoc(FileNo, Two)).State);
}

// Mixed state: an address missing from the device's list is sent with the state off.
TEST_F(BpWin, MixedSendsMissingAddressOff) {
  const U32 Two = LineWith(2);
  const QList<U64> a = Addrs(Two);
  ASSERT_GE(a.size(), 2);
  pWin->SetBPOnSrcLoc(CSrcLoc(FileNo, Two), BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(Settle());
  // Derived addresses are not cleared one by one.
  EXPECT_EQ(-1, pWin->BreakClear(QStringLiteral("0x%1").arg(a[0], 0, 16)));
  EXPECT_EQ(_Plain(MSG_DERIVED_BP_CLEAR).toStdString(), pWin->LastCommandText.toStdString());
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    pDevice->ClearBreakpoint(a[0]);
  }
  pWin->SetBPOnSrcLoc(CSrcLoc(FileNo, Two), BP_STATE_MIXED, BP_TYPE_ANY);
  ASSERT_TRUE(Settle());
  BP e = {};
  pDevice->GetBreakpoint(a[0], &e);
  EXPECT_EQ(0, e.InUse); // sent with the state off
  pDevice->GetBreakpoint(a[1], &e);
  EXPECT_EQ(BP_STATE_ON, (I32)e.State);
  // The line's state comes from the addresses the device still lists.
  EXPECT_EQ(BP_STATE_ON, pWin->GetBPBySrcLoc(CSrcLoc(FileNo, Two)).State);
  // Disabling one of two listed addresses makes the line mixed.
  pWin->SetBPOnSrcLoc(CSrcLoc(FileNo, Two), BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(0, pWin->BreakDisable(QStringLiteral("0x%1").arg(a[0], 0, 16)))
      << pWin->LastCommandText.toStdString();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(BP_STATE_MIXED, pWin->GetBPBySrcLoc(CSrcLoc(FileNo, Two)).State);
}

// Lists: 256 records travel in one job, 257 are refused with no job; of two pending jobs one
// failing keeps the window updating until the second completes.
TEST_F(BpWin, ListLimitAndAFailingJob) {
  QList<TP> Tps;
  for (int i = 0; i < 257; i++) {
    TP t = {};
    t.Addr = 0x1000 + 2 * (U64)i;
    t.State = 2;
    Tps << t;
  }
  size_t Pos = aRecCalls.size();
  pWin->SetTracepointsOnTarget(Tps);
  EXPECT_EQ(0, CBreakpointWindow::GetPendingJobs());
  pWin->SetTracepointsOnTarget(Tps.mid(0, 256));
  EXPECT_EQ(1, CBreakpointWindow::GetPendingJobs());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(1, CountJobs("JT_SET_TPS", Pos));
  EXPECT_EQ(256, (int)pWin->GetTPs().size());
  // Two jobs pending, the first fails: the window is updating until the second completes.
  BPWIN_PendingJobs() = {901, 902};
  DEVICE_JOB Failed = {};
  Failed.JobType = JT_SET_TPS;
  Failed.SeqNo = 901;
  Failed.Status = DEVJOB_STATUS_FAILED;
  pWin->OnDeviceJobProcessed(&Failed);
  EXPECT_TRUE(pWin->IsUpdating());
  DEVICE_JOB Done = {};
  Done.JobType = JT_CLEAR_ALL_TPS;
  Done.SeqNo = 902;
  pWin->OnDeviceJobProcessed(&Done);
  EXPECT_FALSE(pWin->IsUpdating());
  // Jobs of other types, and jobs of the counted types the window did not schedule, end
  // nothing.
  BPWIN_PendingJobs() = {903};
  for (I32 Type : {JT_RESET_BPS, JT_WRITE_VECTOR_CATCH, JT_READ_MEM, JT_SET_BP, JT_SET_TPS}) {
    DEVICE_JOB Other = {};
    Other.JobType = Type;
    Other.SeqNo = BPWIN_IsCountedJob(Type) ? 904 : 903;
    pWin->OnDeviceJobProcessed(&Other);
  }
  EXPECT_TRUE(pWin->IsUpdating());
  BPWIN_PendingJobs().clear();
}

// A job the device refuses to queue lowers the counter at once; without that the window
// would report updating until the program ends.
TEST_F(BpWin, RefusedJobLowersTheCounter) {
  int Refused = 0;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    for (int i = 0; i <= CDeviceQueue::RING_SIZE && Refused == 0; i++) {
      const I32 Before = CBreakpointWindow::GetPendingJobs();
      pWin->SetBPOnAddrAsync(0x2000, BP_STATE_DISABLED, BP_TYPE_ANY);
      Refused += CBreakpointWindow::GetPendingJobs() == Before ? 1 : 0;
    }
  }
  EXPECT_EQ(1, Refused);
  ASSERT_TRUE(PumpUntil([&] { return !pWin->IsUpdating(); }, 120000));
  EXPECT_TRUE(_WaitForBpWinUpdateComplete());
}

// Condition requests: a disabled breakpoint, or none, answers halt.
TEST_F(BpWin, ConditionRequestWithoutEnabledBreakpointHalts) {
  const U64 a = Addrs(LineWith(1))[0];
  struct CASE {
    const char* sWhat;
    I32 State; // BP_STATE_OFF: none set
  };
  const CASE aCases[] = {{"none", BP_STATE_OFF}, {"disabled", BP_STATE_DISABLED}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    if (c.State != BP_STATE_OFF) pWin->SetBPOnAddrAsync(a, c.State, BP_TYPE_ANY);
    ASSERT_TRUE(Settle());
    DEVICE_PEEK::CondAnswerCell(pDevice).store(CDevice::CELL_EMPTY);
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    pWin->OnDeviceEvalBPCondition(a);
    EXPECT_EQ(a | 1, DEVICE_PEEK::CondAnswerCell(pDevice).load());
    DEVICE_PEEK::CondAnswerCell(pDevice).store(CDevice::CELL_EMPTY);
  }
}

// A connection that downloads restores only after a download with a path; attaching restores
// at once.
TEST_F(BpWin, DownloadConnectionRestoresAfterTheDownload) {
  const U64 a = Addrs(LineWith(1))[0];
  pWin->SetBPOnAddrAsync(a, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(Settle());
  pWin->Refresh();
  pWin->SetProgramFilePath(ElfPath);
  pWin->OnDeviceConnectDone(CM_DOWNLOAD_RESET);
  EXPECT_TRUE(pWin->RestoreAfterDownload);
  EXPECT_EQ(0, CBreakpointWindow::GetPendingJobs());
  pWin->OnProgramFileDownloaded(QString());
  EXPECT_EQ(0, CBreakpointWindow::GetPendingJobs());
  pWin->OnProgramFileDownloaded(ElfPath);
  EXPECT_FALSE(pWin->RestoreAfterDownload);
  EXPECT_EQ(1, CBreakpointWindow::GetPendingJobs());
  ASSERT_TRUE(Settle());
  pWin->OnDeviceConnectDone(CM_ATTACH);
  EXPECT_EQ(1, CBreakpointWindow::GetPendingJobs());
  ASSERT_TRUE(Settle());
}

} // namespace
