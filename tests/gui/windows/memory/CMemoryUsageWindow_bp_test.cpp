// The memory usage window's breakpoint icons over basic_m3_O0.elf on the simulated board, with
// breakpoints set through the Break commands: a function's entry fitted to the view shows the
// icon of the breakpoint at its start before its name, sampled in a grab of the window on the
// X server (an enabled and a disabled address breakpoint, the address of a source-line
// breakpoint, none, and one cleared again).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "gui/widgets/icons.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow_priv.h"
#include "symbols/memmap.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/breakpoints/bpwin_fixture.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_screenshot.h"

namespace {

class MemoryUsageBreakpoints : public BpCmd {
protected:
  void SetUp() override {
    BpCmd::SetUp();
    pMem = CMemoryUsageWindow::GetInstance();
    pMem->resize(600, 400);
    pMem->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMem));
    pMem->Clear();
    pMem->Init(); // the program's sections and symbols
    ASSERT_TRUE(QTest::qWaitFor([&] { return pMem->GetCanvas()->height() > 300; }));
    for (size_t i = 0; i < S().aColumns.size(); i++)
      if (S().aColumns[i].Type == MEMMAP_SYMBOL) SymCol = (int)i;
    ASSERT_GE(SymCol, 0);
  }
  void TearDown() override {
    pMem->Clear();
    BpCmd::TearDown();
  }
  const MEMUSAGE_STATE& S() const { return pMem->GetState(); }
  static U64 Addr(const char* sFunc) { return ELF_ResolveLocationAddr(QLatin1String(sFunc)); }
  // The function's entry fitted to the view and the canvas grabbed: the grab and the pixel
  // area from the entry's left edge to the end of an icon placed after the label margin,
  // IconSize high around the middle of the entry's visible part.
  QImage FitAndGrab(U64 FuncAddr, QSize IconSize, QRect* pArea) {
    MEMORY_SEGMENT* pSeg = nullptr;
    const int i = MEMMAP_Find(MEMMAP_SYMBOL, MEMMAP_KEY_START, FuncAddr);
    if (MEMMAP_GetSegment(MEMMAP_SYMBOL, i, &pSeg) != 0 || pSeg == nullptr ||
        pSeg->Addr != FuncAddr) {
      ADD_FAILURE() << "no symbol entry at " << std::hex << FuncAddr;
      return QImage();
    }
    pMem->ScaleToFitFile(pSeg->DisplayAddr, pSeg->Size);
    const double Left = S().aColumns.at(SymCol).Left;
    const QPointF Low =
        S().ToPixel.map(QPointF(Left, MEMUSAGE_WorldY(S().Gaps, S().sy, pSeg->DisplayAddr)));
    const QPointF High = S().ToPixel.map(
        QPointF(Left, MEMUSAGE_WorldY(S().Gaps, S().sy, pSeg->DisplayAddr + pSeg->Size)));
    const double Top = std::max(std::min(Low.y(), High.y()), (double)S().Y0);
    const double Bottom = std::min(std::max(Low.y(), High.y()), (double)S().Y1);
    const int Middle = (int)((Top + Bottom) / 2);
    *pArea = QRect((int)Low.x(), Middle - IconSize.height(),
                   (int)std::ceil(S().CharW) + IconSize.width() + 1, 2 * IconSize.height());
    return pMem->GetCanvas()->grab().toImage();
  }

  CMemoryUsageWindow* pMem = nullptr;
  int SymCol = -1;         // the symbol column
  CPromptAnswerer Prompts; // no question is left open
};

struct ICON_CASE {
  const char* sWhat;
  const char* sFunc;
  const char* sIcon; // the icon before the name; null for none
};

TEST_F(MemoryUsageBreakpoints, IconsBesideTheFunctions) {
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    GTEST_SKIP() << "pixels are checked under an X server";
  // fib's opening line starts at the function's first instruction: the source breakpoint's
  // address there gets the small icon.
  const CSrcLoc FibLoc = ELF_GetSrcLoc(Addr("fib"));
  ASSERT_TRUE(FibLoc.IsValid());
  for (const QString& Line :
       {QStringLiteral("Break.Set(main)"), QStringLiteral("Break.Set(copy_text)"),
        QStringLiteral("Break.Disable(copy_text)"),
        QStringLiteral("Break.SetOnSrc(\"basic.c:%1\")").arg(FibLoc.Line)}) {
    ASSERT_EQ(QString(), Run(Line)) << Line.toStdString();
  }
  ASSERT_TRUE(pWin->GetBPByAddr(Addr("fib")).IsDerived);

  // The enabled breakpoint's red ink, which no text or fill of the window uses.
  int n = 0;
  QSet<QRgb> Red;
  for (QRgb c : TEST_OpaqueColors(GetPixmap(QStringLiteral("breakpoint-17.png")), &n))
    if (QColor(c).hsvSaturation() > 100) Red.insert(c);
  ASSERT_FALSE(Red.isEmpty());

  const ICON_CASE aCases[] = {
      {"enabled address breakpoint", "main", "breakpoint-17.png"},
      {"disabled address breakpoint", "copy_text", "breakpoint-disabled-17.png"},
      {"address of a source-line breakpoint", "fib", "breakpoint-small.png"},
      {"no breakpoint", "mul", nullptr},
  };
  const QSize Large =
      GetPixmap(QStringLiteral("breakpoint-17.png")).deviceIndependentSize().toSize();
  for (const ICON_CASE& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    QRect Area;
    const QImage Grab = FitAndGrab(Addr(c.sFunc), Large, &Area);
    ASSERT_FALSE(Grab.isNull());
    TEST_SaveScreenshot(Grab, QStringLiteral("MemoryUsage_bp_%1").arg(QLatin1String(c.sFunc)));
    if (c.sIcon == nullptr) {
      EXPECT_EQ(0, TEST_CountColors(Grab, Area, Red));
      continue;
    }
    int Opaque = 0;
    QSet<QRgb> Ink = TEST_OpaqueColors(GetPixmap(QLatin1String(c.sIcon)), &Opaque);
    Ink.remove(QColor(0xFF, 0xFD, 0xF7).rgb()); // the symbol column's fill
    ASSERT_GT(Opaque, 3);
    // The icon keeps its opaque pixels (all but those blended at its rim).
    EXPECT_GE(TEST_CountColors(Grab, Area, Ink), Opaque * 3 / 4);
  }

  // Cleared, the icon is gone at the next paint.
  ASSERT_EQ(QString(), Run(QStringLiteral("Break.Clear(main)")));
  QRect Area;
  const QImage Grab = FitAndGrab(Addr("main"), Large, &Area);
  EXPECT_EQ(0, TEST_CountColors(Grab, Area, Red));
}

} // namespace
