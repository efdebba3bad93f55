// The execution counters of the disassembly's and the source window's side bars after a
// traced run on the simulated board: the device's instruction statistics go into the code
// profile as the live update puts them there, and every run count a bar shows, read back from
// its rows and from the painted digits of a grab, equals how often gdb-multiarch's stepi on
// QEMU passes the address over the same run. The disassembly's column is as wide as its
// largest visible count, and the code profile's reset leaves 0 in every row of both.
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <set>

#include "core/sysvar.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/profpixmap.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "platform/probe/yelkin_probe.h"
#include "symbols/prof.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/gui/windows/trace/trace_fixture.h"
#include "tests/gui/windows/trace/trace_qemu.h"

namespace {

class SideBarCountsTest : public SimBoardTest {
protected:
  static void SetUpTestSuite() { TEST_App("trace_tests"); }
  // The statistics of [Start, End) read from the device into the code profile.
  bool ReadStats(U64 Start, U64 End) {
    const U32 n = (U32)((End - Start) / 2);
    std::vector<YELKIN_STRACE_INST_STAT> F(n + 1), S(n + 1);
    const U64 aRange[2] = {Start, End};
    U64 TotalF = 0, TotalS = 0;
    I32 r = 0;
    {
      auto Guard = Lock();
      r = pDevice->ReadSimpleTraceInstStats(1, aRange, n + 1, F.data(), S.data(), &TotalF, &TotalS);
    }
    if (r < 0) return false;
    std::vector<U64> Fc(n), Sc(n);
    for (U32 i = 0; i < n; i++) {
      Fc[i] = F[i].Count;
      Sc[i] = S[i].Count;
    }
    PROF_SetCounts(Start, n, TotalF, TotalS, Fc.data(), Sc.data());
    return true;
  }
};

// The painted row of the column as the bar draws a count on its background: the profile bar
// of the row's code (an instruction, or the range of a source line) under the digits.
QImage _RowPicture(const CSideBar* pBar, U64 Addr, U64 Count, U64 Size = 0) {
  const int x0 = pBar->GetIconColumnWidth();
  const int W = pBar->Width - x0, d = pBar->DigitWidth;
  QImage Want(W, pBar->RowHeight, QImage::Format_RGB32);
  Want.fill(GetSideBarColor().lighter(106));
  QPainter p(&Want);
  const int BarW = pBar->width() - 1 - x0;
  const QPixmap Marker = Size == 0
                             ? PROF_GetInstCoveragePixmap(Addr, BarW, pBar->RowHeight)
                             : PROF_GetLineCoveragePixmap(Addr, Addr + Size, BarW, pBar->RowHeight);
  if (!Marker.isNull()) p.drawPixmap(0, 0, Marker);
  p.setFont(pBar->font());
  p.setPen(GetTextColor(true));
  DrawDigitGroups(Count, &p, QRect(QPoint(d / 2, 0), QPoint(W - 1 - d / 2, pBar->RowHeight - 1)), d,
                  false);
  return Want;
}

} // namespace

TEST_F(SideBarCountsTest, CountsOfATracedRunMatchQemuInBothSideBars) {
  const char* const sElf = "trace_m3_O1.elf";
  const I64 OldSource = SYSVAR_GetInt(VAR_TRACE_SOURCE);
  const I64 OldCounters = SYSVAR_GetInt(PREF_SHOW_EXEC_COUNTERS_ASM);
  const I64 OldSrcCounters = SYSVAR_GetInt(PREF_SHOW_EXEC_COUNTERS_SRC);
  SYSVAR_SetInt(VAR_TRACE_SOURCE, CDevice::TRACE_SOURCE_PINS);
  ASSERT_TRUE(RunToSym(sElf, "main"));
  const std::string Elf = TEST_FirmwarePath(sElf);
  const auto Funcs = TRACE_NmFuncs(Elf);
  const U64 Main = Funcs.at("main").Start, End = Funcs.at("test_done").Start;
  ASSERT_TRUE(pDevice->GetStreamingTraceCapability());
  if (PROF_GetTable(PROF_FETCH) == nullptr) PROF_Init();
  PROF_Reset();
  pDevice->StartSimpleInstTraceAsync();
  ASSERT_TRUE(PumpUntil([&] { return pDevice->GetTraceState().IsInstTraceStarted.load(); }));
  ASSERT_TRUE(ContinueTo(End));
  // The code of the counted functions, in one range.
  U64 Lo = ~0ULL, Hi = 0;
  const char* const asFuncs[] = {"prof_square", "prof_sum", "loop_plain", "loop_mem", "main"};
  for (const char* s : asFuncs) {
    Lo = std::min(Lo, Funcs.at(s).Start);
    Hi = std::max(Hi, Funcs.at(s).Start + Funcs.at(s).Size);
  }
  ASSERT_TRUE(ReadStats(Lo & ~1ULL, (Hi + 1) & ~1ULL));
  pDevice->StopSimpleInstTraceAsync();
  PumpUntil([&] { return !pDevice->GetTraceState().IsInstTraceStarted.load(); });
  SYSVAR_SetInt(VAR_TRACE_SOURCE, OldSource);
  ASSERT_GT(PROF_GetTotalFetchCount(), 500u);

  std::string Why;
  std::vector<U64> aQemu = TRACE_QemuSteps(QEMU_REFERENCE_SCRIPT, Elf, Main, End, &Why);
  if (aQemu.empty()) GTEST_SKIP() << "QEMU reference: " << Why;
  ASSERT_EQ(aQemu.back(), End) << "test_done not reached";
  aQemu.pop_back(); // up to test_done, without it
  // The simulated trace leaves out the skipped instructions of IT blocks: those are not compared.
  const std::set<U64> It = TRACE_ItBlockAddrs(TEST_Disassemble(Elf));

  QMainWindow Main_;
  CDisassemblyWindow* pWin = CDisassemblyWindow::GetInstance(&Main_);
  Main_.setCentralWidget(pWin);
  Main_.resize(900, 700);
  Main_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main_));
  SYSVAR_SetInt(PREF_SHOW_EXEC_COUNTERS_ASM, 1);
  pWin->SetPreference(PREF_SHOW_EXEC_COUNTERS_ASM, 1);
  CSideBar* pBar = pWin->GetSideBar();
  ASSERT_TRUE(pBar->ShowExecCounts);
  int Compared = 0, Painted = 0;
  for (const char* s : asFuncs) {
    SCOPED_TRACE(s);
    pWin->ShowAddr(Funcs.at(s).Start & ~1ULL, false, false);
    pWin->UpdateSideBar();
    pBar->repaint();
    QCoreApplication::processEvents();
    const QImage Shot = pBar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    U64 MaxCount = 0;
    int RowsPainted = 0;
    for (auto It2 = pBar->RowAddrs.constBegin(); It2 != pBar->RowAddrs.constEnd(); ++It2) {
      const int Row = It2.key();
      if (Row >= pBar->GetVisibleRowCount() - 1) continue; // the partly shown row
      const U64 a = It2->Start;
      if (a < Lo || a >= Hi || It.count(a)) continue;
      const U64 Want = (U64)std::count(aQemu.begin(), aQemu.end(), a);
      EXPECT_EQ(Want, PROF_GetExecCount(a)) << std::hex << a;
      MaxCount = std::max(MaxCount, Want);
      Compared++;
      // The painted digits of the first rows.
      if (RowsPainted < 3) {
        const int x0 = pBar->GetIconColumnWidth();
        const QImage Got = Shot.copy(x0, Row * pBar->RowHeight, pBar->Width - x0, pBar->RowHeight);
        EXPECT_TRUE(Got == _RowPicture(pBar, a, Want)) << std::hex << a;
        RowsPainted++;
        Painted++;
      }
    }
    // The column is as wide as the largest visible count needs.
    const int d = pBar->GetExecCountDigits();
    EXPECT_GE(d, (int)QString::number(MaxCount).size());
    EXPECT_EQ(pBar->Width, pBar->GetIconColumnWidth() + d * pBar->DigitWidth +
                               ((d - 1) / 3 + 2) * (pBar->DigitWidth / 2));
  }
  EXPECT_GT(Compared, 50);
  EXPECT_GE(Painted, 10);

  // The source window's column: a source row's count is that of its line's first address.
  delete CSourceWindow::GetIfCreated();
  QMainWindow SrcMain;
  CSourceWindow* pSource = CSourceWindow::GetInstance(&SrcMain);
  SrcMain.setCentralWidget(pSource);
  SrcMain.resize(900, 700);
  SrcMain.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&SrcMain));
  pSource->Open(QString::fromStdString(TEST_FirmwarePath("trace.c")));
  const U32 FileNo = CSrcLoc::FromText(QStringLiteral("trace.c:1")).FileNo;
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return pSource->GetEditor()->GetDocFileNo() == FileNo; }, 5000));
  SYSVAR_SetInt(PREF_SHOW_EXEC_COUNTERS_SRC, 1);
  pSource->SetPreference(PREF_SHOW_EXEC_COUNTERS_SRC, 1);
  CSideBar* pSrcBar = pSource->GetSideBar();
  ASSERT_TRUE(pSrcBar->ShowExecCounts);
  int SrcCompared = 0, SrcPainted = 0;
  for (const char* s : asFuncs) {
    SCOPED_TRACE(s);
    const CSrcLoc Loc = ELF_GetSrcLoc(Funcs.at(s).Start & ~1ULL);
    ASSERT_EQ(Loc.FileNo, FileNo);
    CSourceEditor* e = pSource->GetEditor();
    e->ScrollToRow(e->GetRowOfSrcLoc(CSrcLoc(FileNo, Loc.Line)).y(), false);
    QCoreApplication::processEvents();
    pSource->UpdateSidebar();
    pSrcBar->repaint();
    const QImage Shot = pSrcBar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (auto R = pSrcBar->RowAddrs.constBegin(); R != pSrcBar->RowAddrs.constEnd(); ++R) {
      if (R->Size == 0 || R.key() >= pSrcBar->GetVisibleRowCount() - 1) continue;
      const U64 a = R->Start;
      if (a < Lo || a >= Hi || It.count(a)) continue;
      const U64 Want = (U64)std::count(aQemu.begin(), aQemu.end(), a);
      EXPECT_EQ(Want, PROF_GetExecCount(a)) << std::hex << a;
      SrcCompared++;
      if (SrcPainted < 3) {
        const int x0 = pSrcBar->GetIconColumnWidth();
        const QImage Got =
            Shot.copy(x0, R.key() * pSrcBar->RowHeight, pSrcBar->Width - x0, pSrcBar->RowHeight);
        EXPECT_TRUE(Got == _RowPicture(pSrcBar, a, Want, R->Size)) << std::hex << a;
        SrcPainted++;
      }
    }
  }
  EXPECT_GT(SrcCompared, 10);
  EXPECT_EQ(SrcPainted, 3);
  // The code profile's reset repaints the bar: every row with code shows 0 and the column is
  // one digit wide.
  int Paints = 0;
  struct CFilter : QObject {
    explicit CFilter(int* p) : pPaints(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*pPaints;
      return false;
    }
    int* pPaints;
  } Filter(&Paints);
  pBar->installEventFilter(&Filter);
  {
    CCodeProfileWindow Profile;
    Profile.OnActionProfileResetTriggered();
  }
  EXPECT_EQ(0u, PROF_GetTotalFetchCount());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Paints > 0; }));
  pBar->removeEventFilter(&Filter);
  EXPECT_EQ(1, pBar->GetExecCountDigits());
  const QImage Shot = pBar->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const auto First = pBar->RowAddrs.constBegin();
  ASSERT_NE(First, pBar->RowAddrs.constEnd());
  const int x0 = pBar->GetIconColumnWidth();
  EXPECT_TRUE(Shot.copy(x0, First.key() * pBar->RowHeight, pBar->Width - x0, pBar->RowHeight) ==
              _RowPicture(pBar, First->Start, 0));
  EXPECT_EQ(1, pSrcBar->GetExecCountDigits());
  SYSVAR_SetInt(PREF_SHOW_EXEC_COUNTERS_ASM, OldCounters);
  SYSVAR_SetInt(PREF_SHOW_EXEC_COUNTERS_SRC, OldSrcCounters);
  delete pSource;
  delete pWin;
}
