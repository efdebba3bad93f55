// The side bar's execution-profile column on a real (offscreen) widget: its width from the
// largest visible run count, the counts painted in digit groups, interleaved rows, and the
// update timer's repaints while trace is recorded, and the profile tool tip.
#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <vector>

#include "core/coreif.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/profpixmap.h"
#include "gui/windows/source/CSideBar.h"
#include "symbols/prof.h"
#include "tests/support/test_app.h"

namespace {

const U64 BASE = 0x1000; // first address of the counted code; step 2

class SideBarProfileTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { TEST_App("gui_sidebar_test"); }
  void SetUp() override {
    OldAlign = Core::InstAlignment.load();
    Core::InstAlignment.store(2);
    PROF_Init();
    Bar = std::make_unique<CSideBar>();
    Bar->RowHeight = 16;
    Bar->ShowExecCounts = true;
    Bar->resize(100, 16 * 8);
  }
  void TearDown() override {
    Bar.reset();
    PROF_Exit();
    Core::InstAlignment.store(OldAlign);
  }
  // Run counts of BASE, BASE + 2, ...; none not executed.
  static void SetCounts(const std::vector<U64>& Counts) {
    U64 Total = 0;
    for (U64 c : Counts)
      Total += c;
    const std::vector<U64> N(Counts.size(), 0);
    PROF_SetCounts(BASE, (U32)Counts.size(), Total, 0, Counts.data(), N.data());
  }
  // Row r stands for the instruction at BASE + 2 r (rows of the disassembly).
  void SetInstRows(int n) {
    QList<int> Rows;
    QList<U64> Addrs;
    for (int r = 0; r < n; r++) {
      Rows << r;
      Addrs << BASE + 2 * (U64)r;
    }
    Bar->SetRowAddrs(Rows, Addrs, Addrs);
  }
  QImage Grab() { return Bar->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  std::unique_ptr<CSideBar> Bar;
  U32 OldAlign = 1;
};

// The width of both columns by the largest visible count, as UpdateWidth computes it: the row
// height plus one for the icons, the digits, half a digit between groups of three and half a
// digit on each side.
TEST_F(SideBarProfileTest, WidthFollowsTheLargestVisibleCount) {
  struct CASE {
    std::vector<U64> Counts;
    bool Icons, Counters;
    int Digits, Width; // with DigitWidth 8
  };
  const CASE Cases[] = {
      {{1234567, 5}, true, true, 7, 17 + 56 + 16}, // the 89-pixel row
      {{1234567}, false, false, 7, 0},
      {{1234567}, true, false, 7, 17},
      {{0, 0}, true, true, 1, 17 + 8 + 8},
      {{999, 1}, false, true, 3, 24 + 8},
      {{1000}, false, true, 4, 32 + 12},
      {{100000000000000000ULL}, false, true, 17, 136 + 28}, // 18 digits: at most 17
  };
  for (const CASE& c : Cases) {
    SCOPED_TRACE(c.Width);
    PROF_Reset();
    SetCounts(c.Counts);
    SetInstRows((int)c.Counts.size() + 1);
    Bar->DigitWidth = 8;
    Bar->ShowIcons = c.Icons;
    Bar->ShowExecCounts = c.Counters;
    EXPECT_EQ(c.Digits, Bar->GetExecCountDigits());
    Bar->UpdateWidth();
    EXPECT_EQ(c.Width, Bar->Width);
    EXPECT_EQ(c.Width, Bar->width());
  }
  // Only visible rows count, and never a start of all 32 bits set.
  PROF_Reset();
  SetCounts({5, 123456});
  Bar->SetRowAddrs({0, 100, 2}, {BASE, BASE + 2, 0xFFFFFFFFULL}, {BASE, BASE + 2, 0xFFFFFFFFULL});
  EXPECT_EQ(1, Bar->GetExecCountDigits());
}

// The counts are painted right-aligned in digit groups in the bar's font: the column's pixels of
// each row equal those DrawDigitGroups gives on the column's background. A source row among
// instructions of the disassembly gets no count.
TEST_F(SideBarProfileTest, RowsShowTheirRunCountsInDigitGroups) {
  Bar->SetFont(GetAppFont(FONT_EXEC_CNT_ASM));
  Bar->ShowIcons = false;
  Bar->InstRowsOwn = true;
  ASSERT_GT(Bar->DigitWidth, 0);
  const std::vector<U64> Counts = {1234567, 0, 42, 1000};
  SetCounts(Counts);
  SetInstRows((int)Counts.size());
  QList<int> Rows = {0, 1, 2, 3};
  QList<U64> Addrs = {BASE, BASE + 2, BASE + 4, BASE + 6};
  Rows << 5; // row 4 is a source line: no entry
  Addrs << BASE + 8;
  Bar->SetRowAddrs(Rows, Addrs, Addrs);
  Bar->UpdateWidth();
  const QImage Shot = Grab();
  const int W = Bar->Width;
  const int d = Bar->DigitWidth;
  const QColor Back = GetSideBarColor().lighter(106);
  for (int r = 0; r < 6; r++) {
    SCOPED_TRACE(r);
    QImage Want(W, Bar->RowHeight, QImage::Format_RGB32);
    Want.fill(Back);
    // The bar picture of the profile colours lies under the digits.
    if (r != 4) {
      QPainter p(&Want);
      const QPixmap Marker =
          PROF_GetInstCoveragePixmap(Addrs[r == 5 ? 4 : r], W - 1, Bar->RowHeight);
      if (!Marker.isNull()) p.drawPixmap(0, 0, Marker);
      p.setFont(Bar->font());
      p.setPen(GetTextColor(true));
      const U64 c = r == 5 ? 0 : Counts[r];
      DrawDigitGroups(c, &p, QRect(QPoint(d / 2, 0), QPoint(W - 1 - d / 2, Bar->RowHeight - 1)), d,
                      false);
    }
    const QImage Got = Shot.copy(0, r * Bar->RowHeight, W, Bar->RowHeight);
    EXPECT_TRUE(Got == Want);
  }
}

// Between trace start and stop the bar repaints on the timer's tick after the total fetch count
// changed, and not on a tick without a change.
TEST_F(SideBarProfileTest, TheUpdateTimerRepaintsOnlyAfterAChange) {
  SetInstRows(2);
  Bar->UpdateWidth(); // the paints' width from the start: no resize repaints
  Bar->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Bar.get()));
  QTimer* pTimer = Bar->GetUpdateTimer();
  EXPECT_FALSE(pTimer->isActive());
  Bar->OnDeviceStartInstTraceDone();
  EXPECT_TRUE(pTimer->isActive());
  EXPECT_EQ(200, pTimer->interval());
  int Paints = 0;
  struct CFilter : QObject {
    explicit CFilter(int* p) : pPaints(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*pPaints;
      return false;
    }
    int* pPaints;
  } Filter(&Paints);
  Bar->installEventFilter(&Filter);
  Bar->OnUpdateTimerTimeout(); // settles the remembered total
  QCoreApplication::processEvents();
  Paints = 0;
  Bar->OnUpdateTimerTimeout();
  QCoreApplication::processEvents();
  EXPECT_EQ(0, Paints);
  SetCounts({3, 4});
  Bar->OnUpdateTimerTimeout();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Paints > 0; }));
  Paints = 0;
  Bar->OnUpdateTimerTimeout();
  QCoreApplication::processEvents();
  EXPECT_EQ(0, Paints);
  Bar->removeEventFilter(&Filter);
  Bar->OnDeviceStopInstTraceDone();
  EXPECT_FALSE(pTimer->isActive());
}

// The tool tip of a row: its fetched, executed and not-executed counts against the total and
// the address in the title; nothing for a row without code or while there is no profile.
TEST_F(SideBarProfileTest, TheToolTipShowsTheRowsProfile) {
  Bar->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Bar.get()));
  CToolTip* pTip = CToolTip::GetInstance();
  const auto Hover = [&](int Row) {
    pTip->Clear();
    QCursor::setPos(Bar->mapToGlobal(QPoint(2, Row * Bar->RowHeight + 2)));
    Bar->OnToolTipDelayTimerTimeout();
  };
  Bar->SetRowAddrs({0, 1}, {BASE, BASE + 2}, {BASE, BASE + 2});
  Hover(0); // no profile data
  EXPECT_TRUE(pTip->GetKeys().isEmpty());
  // 8 fetches of BASE, 2 of them not executed; 32 fetches in all.
  const U64 F[] = {8, 24}, N[] = {2, 0};
  PROF_SetCounts(BASE, 2, 32, 2, F, N);
  Hover(0);
  if (QCursor::pos() != Bar->mapToGlobal(QPoint(2, 2)))
    GTEST_SKIP() << "this platform does not move the cursor";
  // The address's digits grouped by fours with a half space (the default block separator).
  EXPECT_EQ(pTip->GetTitle(), QStringLiteral("Execution Profile for\n 0000\u20081000"));
  EXPECT_EQ(pTip->GetKeys(), (QStringList{"Fetched", "Executed", "Not-Executed", "Load"}));
  EXPECT_EQ(pTip->GetValues(), (QStringList{"8", "6 (75.0%)", "2 (25.0%)", "25.0%"}));
  Hover(5); // no code on the row
  EXPECT_TRUE(pTip->GetKeys().isEmpty());
  // The delay: 250 ms after each move over the bar.
  EXPECT_EQ(250, Bar->GetToolTipDelayTimer()->interval());
  EXPECT_TRUE(Bar->GetToolTipDelayTimer()->isSingleShot());
  QTest::mouseMove(Bar.get(), QPoint(3, 3));
  EXPECT_TRUE(Bar->GetToolTipDelayTimer()->isActive());
}

} // namespace
