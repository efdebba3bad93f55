// The trace window's cursor: keys and clicks on the real canvas, the navigation commands over
// blocks with a continuation, expanding and collapsing, and what a selection tells the other
// windows.
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "device/coremod.h"
#include "device/instcache.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/CLineTextCache_priv.h"
#include "tests/device/code_image_util.h"
#include "tests/gui/windows/trace/trace_fixture.h"

// The window's internals these tests reach.
struct TRACEWIN_NAV_PEEK {
  static I64 PageY(CInstTraceWindow* p) { return p->m_PageY; }
  static QScrollBar* HScroll(CInstTraceWindow* p) { return p->m_pHScroll; }
  static void Collapse(CInstTraceWindow* p, I32 Row) { p->_CollapseRow(Row); }
  static bool InstTip(CInstTraceWindow* p, QPoint Pos, QString* pWord, QPoint* pTipPos) {
    return p->_GetInstTip(Pos, p->_HitTest(Pos, true), pWord, pTipPos);
  }
};

namespace {

class TraceNavTest : public TraceWindowTest {
public:
  void SetUp() override {
    TraceWindowTest::SetUp();
    // Oldest first: a breakpoint halt, a step over, then a read that continues it.
    Feed({In("main", 8), In("main", 6)}, true, 2);
    Feed({In("prof_sum", 4), In("prof_sum", 2), In("main", 4)}, true, 8);
    TRACEWIN_PEEK::FeedContinuing(pWin,
                                  {In("loop_plain", 2), In("loop_plain"), In("prof_square", 2),
                                   In("prof_square"), In("prof_sum", 6)},
                                  6);
    pWin->ExpandAll();
    ASSERT_EQ(pWin->GetBlockCount(), 3);
    ASSERT_EQ(pWin->GetBlock(0)->Type, TRACE_BLOCK_CONTINUATION);
    ASSERT_NE(pWin->GetBlock(1)->Type, TRACE_BLOCK_CONTINUATION);
    ASSERT_GE(Count(1), 2);
    ASSERT_GE(Count(2), 2);
  }
  void Key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(pWin->GetCanvas(), (Qt::Key)k, m);
  }
  void Act(const char* sName) { pWin->GetAction(sName)->trigger(); }
  I32 Count(I32 Row) { return pWin->GetRowInstCount(Row); }
  // The top row of a block and the oldest line of a row.
  I32 TopRow(I32 b) {
    return pWin->GetBlock(b)->FirstRow + (I32)pWin->GetBlock(b)->Rows.NumItems - 1;
  }
  TRIPLE Oldest(I32 Row) { return {Row, Count(Row) - 1, 0}; }
};

} // namespace

TEST_F(TraceNavTest, KeysMoveTheCursorWithinTheTrace) {
  const I32 Top = pWin->GetRowCount() - 1;
  struct {
    const char* sWhat;
    TRIPLE From;
    int Key;
    Qt::KeyboardModifiers Mods;
    TRIPLE To;
  } const aCase[] = {
      {"Down from line 0 of row 0 does nothing", {0, 0, 0}, Qt::Key_Down, {}, {0, 0, 0}},
      {"Up from line 0 of row 0 to row 0's header", {0, 0, 0}, Qt::Key_Up, {}, {0, -1, 0}},
      {"Up from a header to line 0 of the next row up", {0, -1, 0}, Qt::Key_Up, {}, {1, 0, 0}},
      {"Down from a header to its row's oldest line", {1, -1, 0}, Qt::Key_Down, {}, Oldest(1)},
      {"Up from the topmost header does nothing", {Top, -1, 0}, Qt::Key_Up, {}, {Top, -1, 0}},
      {"End goes to the end of the line", {1, 1, 0}, Qt::Key_End, {}, {1, 1, -1}},
      {"Ctrl+Home: the oldest line of the top row",
       {0, 0, 0},
       Qt::Key_Home,
       Qt::ControlModifier,
       Oldest(Top)},
      {"Ctrl+End: line 0 of row 0", Oldest(Top), Qt::Key_End, Qt::ControlModifier, {0, 0, 0}},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sWhat);
    pWin->SelectItem(c.From);
    Key(c.Key, c.Mods);
    TRIPLE Want = c.To;
    if (Want.Col == -1) Want.Col = (I32)pWin->GetItemText(c.From).size();
    EXPECT_EQ(pWin->GetCursor(), Want);
  }
  // The view follows Ctrl+Home and Ctrl+End to the ends of the content.
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(pWin->GetVScrollBar()->value(), pWin->GetVScrollBar()->maximum());
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(pWin->GetVScrollBar()->value(), 0);
  // Right at the end of a line: column 0 of the line below; Shift keeps the anchor.
  pWin->SelectItem({1, 1, (I32)pWin->GetItemText({1, 1, 0}).size()});
  Key(Qt::Key_Right);
  EXPECT_EQ(pWin->GetCursor(), TRIPLE({1, 0, 0}));
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(pWin->GetCursor(), TRIPLE({1, 0, 1}));
  EXPECT_EQ(pWin->GetAnchor(), TRIPLE({1, 0, 0}));
  // "-" collapses the cursor's row onto its header, "+" expands it onto its oldest line.
  Key(Qt::Key_Minus);
  EXPECT_EQ(pWin->GetCursor(), TRIPLE({1, -1, 0}));
  EXPECT_EQ(TRACEWIN_PEEK::Row(pWin, 1)->Expanded, 0);
  Key(Qt::Key_Plus);
  EXPECT_EQ(pWin->GetCursor(), Oldest(1));
  EXPECT_EQ(TRACEWIN_PEEK::Row(pWin, 1)->Expanded, 1);
}

// Pressed again, each command moves on: block commands skip the continuation block.
TEST_F(TraceNavTest, NavigationCommandsMoveOnWhenRepeated) {
  pWin->SelectItem({0, 0, 0});
  Act("actionITraceGotoBlockTop");
  EXPECT_EQ(pWin->GetCursor(), Oldest(TopRow(1))); // block 0 continues block 1
  Act("actionITraceGotoBlockTop");
  EXPECT_EQ(pWin->GetCursor(), Oldest(TopRow(2)));
  Act("actionITraceGotoBlockTop"); // the oldest block's top: stays
  EXPECT_EQ(pWin->GetCursor(), Oldest(TopRow(2)));
  Act("actionITraceGotoBlockBottom");
  EXPECT_EQ(pWin->GetCursor(), TRIPLE({pWin->GetBlock(2)->FirstRow, 0, 0}));
  Act("actionITraceGotoBlockBottom");
  EXPECT_EQ(pWin->GetCursor(), TRIPLE({0, 0, 0})); // over the continuation to block 0
  // Function commands: the row's oldest line, then the next row up's; back down line by row.
  pWin->SelectItem({1, 0, 0});
  Act("actionITraceGotoFuncTop");
  EXPECT_EQ(pWin->GetCursor(), Oldest(1));
  Act("actionITraceGotoFuncTop");
  EXPECT_EQ(pWin->GetCursor(), Oldest(2));
  Act("actionITraceGotoFuncBottom");
  EXPECT_EQ(pWin->GetCursor(), TRIPLE({2, 0, 0}));
  Act("actionITraceGotoFuncBottom");
  EXPECT_EQ(pWin->GetCursor(), TRIPLE({1, 0, 0}));
  // A collapsed row is expanded to show the line.
  pWin->CollapseAll();
  pWin->SelectItem({2, -1, 0});
  Act("actionITraceGotoFuncTop");
  EXPECT_EQ(pWin->GetCursor(), Oldest(2));
  EXPECT_EQ(TRACEWIN_PEEK::Row(pWin, 2)->Expanded, 1);
  // The line is inside the view.
  const QRect Line = pWin->GetLineRect(pWin->GetCursor());
  EXPECT_TRUE(pWin->GetViewRect().contains(Line)) << Line.top() << " " << Line.bottom();
}

// A header tells its function and no address; a line its address and display index.
TEST_F(TraceNavTest, SelectionTellsTheOtherWindows) {
  QSignalSpy Inst(pWin, &CWindow::InstSelected);
  QSignalSpy Back(pWin, &CWindow::BacktraceSelected);
  QSignalSpy Func(pWin, &CWindow::FuncSelected);
  pWin->SelectItem({1, -1, 0});
  ASSERT_EQ(Inst.size(), 1);
  EXPECT_EQ(Inst[0][0].toULongLong(), ~0ULL);
  ASSERT_EQ(Func.size(), 1);
  EXPECT_EQ(Func[0][0].value<ELF_SYM_HANDLE>(), TRACEWIN_PEEK::Row(pWin, 1)->Func);
  EXPECT_EQ(Back.size(), 0);
  pWin->SelectItem({1, 1, 0});
  ASSERT_EQ(Inst.size(), 2);
  EXPECT_EQ(Inst[1][0].toULongLong(), pWin->GetInstAddr(pWin->GetRowInstIdx(1) + 1));
  ASSERT_EQ(Back.size(), 1);
  EXPECT_EQ(Back[0][0].toLongLong(), pWin->GetRowInstIdx(1) + 1);
  // The main window's answer goes to the instruction, expanding its row.
  pWin->CollapseAll();
  const I64 Index = pWin->GetRowInstIdx(2) + Count(2) - 1;
  pWin->OnBacktraceSelectionChanged(Index);
  EXPECT_EQ(pWin->GetCursor(), Oldest(2));
  EXPECT_EQ(TRACEWIN_PEEK::Row(pWin, 2)->Expanded, 1);
}

// A double click on a header toggles its row; a single click only on the expand box.
TEST_F(TraceNavTest, ClicksOnHeadersToggleRows) {
  auto Expanded = [&] { return TRACEWIN_PEEK::Row(pWin, 1)->Expanded != 0; };
  auto Header = [&] { return pWin->GetLineRect({1, -1, 0}); };
  const int h = pWin->GetHeaderHeight();
  QTest::mouseClick(pWin->GetCanvas(), Qt::LeftButton, {}, Header().center());
  EXPECT_TRUE(Expanded());
  EXPECT_EQ(pWin->GetCursor().Row, 1);
  EXPECT_EQ(pWin->GetCursor().Inst, -1);
  QTest::mouseClick(pWin->GetCanvas(), Qt::LeftButton, {},
                    QPoint(Header().left() + h / 2, Header().center().y()));
  EXPECT_FALSE(Expanded());
  QTest::mouseDClick(pWin->GetCanvas(), Qt::LeftButton, {}, Header().center());
  EXPECT_TRUE(Expanded());
  // A click on an instruction line selects it; a drag with the button held extends from it.
  const QRect Line = pWin->GetLineRect({1, 1, 0});
  QTest::mousePress(pWin->GetCanvas(), Qt::LeftButton, {},
                    QPoint(Line.left() + 20, Line.center().y()));
  EXPECT_EQ(pWin->GetCursor().Inst, 1);
  const QRect Below = pWin->GetLineRect({1, 0, 0});
  QMouseEvent Move(QEvent::MouseMove, QPointF(Below.left() + 60, Below.center().y()),
                   pWin->GetCanvas()->mapToGlobal(QPointF(Below.left() + 60, Below.center().y())),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(pWin->GetCanvas(), &Move);
  QTest::mouseRelease(pWin->GetCanvas(), Qt::LeftButton, {},
                      QPoint(Below.left() + 60, Below.center().y()));
  EXPECT_EQ(pWin->GetAnchor().Inst, 1);
  EXPECT_EQ(pWin->GetCursor().Inst, 0);
  EXPECT_FALSE(pWin->GetSelectedText().isEmpty());
}

// The canvas from kept text layouts against the canvas drawn by drawText alone: expanded rows
// with headers, separators and source texts, with the cursor on a line, then a stream selection
// over two rows, each grabbed twice (laid out, then kept).
TEST_F(TraceNavTest, KeptLayoutsPaintAsDrawTextDid) {
  QWidget* pCanvas = pWin->GetCanvas();
  auto Check = [&](const char* sWhat) {
    SCOPED_TRACE(sWhat);
    LINETEXTCACHE_SetDrawTextOnly(true);
    const QImage Want = pCanvas->grab().toImage();
    LINETEXTCACHE_SetDrawTextOnly(false);
    EXPECT_TRUE(pCanvas->grab().toImage() == Want) << "laid out";
    EXPECT_TRUE(pCanvas->grab().toImage() == Want) << "kept";
  };
  pWin->SelectItem({1, 1, 0});
  Check("cursor line");
  pWin->SelectItem({2, 0, 5});
  pWin->SelectItem({1, 1, 9}, true);
  ASSERT_FALSE(pWin->GetSelectedText().isEmpty());
  Check("selection");
}

// Ctrl+PageUp and Ctrl+PageDown go to the topmost and lowest lines wholly in the view; PageUp
// and PageDown move the view a page and the cursor with it.
TEST_F(TraceNavTest, PageKeysMoveByTheView) {
  std::vector<U64> a;
  for (int i = 0; i < 300; i++)
    a.push_back(In("main", 2 * (i % 20)));
  Feed(a, true, 2);
  pWin->ExpandAll();
  const QRect View = pWin->GetViewRect();
  pWin->SelectItem({0, 0, 3});
  Key(Qt::Key_PageUp, Qt::ControlModifier);
  QRect r = pWin->GetLineRect(pWin->GetCursor());
  EXPECT_TRUE(View.contains(r)) << r.top();
  EXPECT_LT(r.top(), View.top() + pWin->GetLineHeight() + 2);
  EXPECT_EQ(pWin->GetCursor().Col, 3);
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  r = pWin->GetLineRect(pWin->GetCursor());
  EXPECT_TRUE(View.contains(r)) << r.bottom();
  EXPECT_GT(r.bottom(), View.bottom() - pWin->GetLineHeight() - 2);
  // A page up from the bottom: the view rises by a page, the cursor stays at its place on
  // screen; a page down brings both back.
  pWin->SelectItem({1, 0, 0});
  const int Before = pWin->GetLineRect(pWin->GetCursor()).top();
  const I64 Index = pWin->GetItemInstIdx(pWin->GetCursor());
  Key(Qt::Key_PageUp);
  // (the line kept wholly in view may move the view by a part of a line)
  EXPECT_NEAR(pWin->GetVScrollBar()->value(), pWin->GetVScrollBar()->pageStep(),
              pWin->GetLineHeight());
  EXPECT_GT(pWin->GetItemInstIdx(pWin->GetCursor()), Index);
  EXPECT_NEAR(pWin->GetLineRect(pWin->GetCursor()).top(), Before, pWin->GetLineHeight());
  Key(Qt::Key_PageDown);
  EXPECT_LE(pWin->GetVScrollBar()->value(), pWin->GetLineHeight());
  EXPECT_EQ(pWin->GetItemInstIdx(pWin->GetCursor()), Index);
}

// A notch away from the user shows older instructions (the view rises, lines move down on
// screen) although the vertical value counts from the bottom; a notch back returns. A
// horizontal notch goes to the horizontal bar.
TEST_F(TraceNavTest, WheelScrollsTheContentTheWayItTurns) {
  std::vector<U64> a;
  for (int i = 0; i < 300; i++)
    a.push_back(In("main", 2 * (i % 20)));
  Feed(a, true, 2);
  pWin->ExpandAll();
  QScrollBar* pV = pWin->GetVScrollBar();
  pV->setValue(0);
  const TRIPLE Line{1, 3, 0};
  ASSERT_TRUE(pWin->GetLineRect(Line).isValid());
  const int Top = pWin->GetLineRect(Line).top();
  const int Notch = QApplication::wheelScrollLines() * pWin->GetLineHeight();
  auto Wheel = [&](QPoint Delta) {
    const QPointF At = pWin->GetViewRect().center();
    QWheelEvent e(At, pWin->GetCanvas()->mapToGlobal(At), QPoint(), Delta, Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pWin->GetCanvas(), &e);
  };
  // A fine wheel's parts of a notch add up to the whole notch, whatever the line height: a
  // part short of a whole pixel is not lost, nor kept when the bar cannot move.
  struct {
    const char* sWhat;
    QPoint Delta;
    int Value; // the vertical value after the notch; -1 not checked
  } const aCase[] = {
      {"one notch away", {0, 120}, Notch},
      {"a second notch away", {0, 120}, 2 * Notch},
      {"half a notch back (fine wheel)", {0, -60}, 2 * Notch - Notch / 2},
      {"back to the bottom", {0, -60}, Notch},
      {"back to the bottom", {0, -120}, 0},
      {"nothing below the bottom", {0, -120}, 0},
      {"no part of a notch kept below the bottom", {0, -7}, 0},
      {"a notch away in uneven parts", {0, 7}, -1},
      {"a notch away in uneven parts", {0, 53}, -1},
      {"a notch away in uneven parts", {0, 60}, Notch},
      {"back in uneven parts", {0, -60}, -1},
      {"back in uneven parts", {0, -53}, -1},
      {"back in uneven parts", {0, -7}, 0},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sWhat);
    Wheel(c.Delta);
    if (c.Value < 0) continue;
    EXPECT_EQ(pV->value(), c.Value);
    EXPECT_EQ(pWin->GetLineRect(Line).top(), Top + c.Value);
  }
  // Sideways: the horizontal bar moves as it would under the wheel itself.
  pWin->resize(120, 400);
  QScrollBar* pH = TRACEWIN_NAV_PEEK::HScroll(pWin);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pH->maximum() > 0; }));
  pH->setValue(0);
  Wheel({-120, 0});
  EXPECT_GT(pH->value(), 0);
  EXPECT_EQ(pV->value(), 0);
  Wheel({120, 0});
  EXPECT_EQ(pH->value(), 0);
}

// The mouse is an arrow over a header's expand box and an I-beam elsewhere; over an
// instruction line the tool tip is asked for the word under it, in the instruction text's own
// coordinates, whatever the timestamp column adds before it.
TEST_F(TraceNavTest, MouseShapeAndInstructionTip) {
  QWidget* pCanvas = pWin->GetCanvas();
  auto MoveTo = [&](QPoint At) {
    QMouseEvent e(QEvent::MouseMove, QPointF(At), pCanvas->mapToGlobal(QPointF(At)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pCanvas, &e);
    return pCanvas->cursor().shape();
  };
  const QRect Header = pWin->GetLineRect({1, -1, 0});
  const QRect Line = pWin->GetLineRect({1, 1, 0});
  const int h = pWin->GetHeaderHeight();
  EXPECT_EQ(MoveTo({Header.left() + h / 2, Header.center().y()}), Qt::ArrowCursor);
  EXPECT_EQ(MoveTo({Header.left() + 6 * h, Header.center().y()}), Qt::IBeamCursor);
  EXPECT_EQ(MoveTo({Line.left() + h / 2, Line.center().y()}), Qt::IBeamCursor);
  EXPECT_EQ(MoveTo({Header.left() + h / 3, Header.center().y()}), Qt::ArrowCursor);
  // The word: the leading run of word characters of the instruction text (its address).
  const U64 Addr = pWin->GetInstAddr(pWin->GetRowInstIdx(1) + 1);
  const QString Inst = CInstTraceWindow::GetInstLineText(Addr);
  int n = 0;
  while (n < Inst.size() && (Inst[n].isLetterOrNumber() || Inst[n] == QLatin1Char('_')))
    n++;
  ASSERT_GT(n, 0);
  const int w = pWin->GetCharWidth();
  for (const int Ts : {0, 7}) {
    SCOPED_TRACE(Ts);
    TRACEWIN_PEEK::SetTimestampWidth(pWin, Ts);
    const int Start =
        (int)(pWin->GetItemText({1, 1, 0}).size() - CInstTraceWindow::GetAddrLineText(Addr).size());
    QString Word;
    QPoint TipPos;
    const QPoint At(2 + (Start + 1) * w + w / 2, Line.center().y());
    ASSERT_TRUE(TRACEWIN_NAV_PEEK::InstTip(pWin, At, &Word, &TipPos));
    EXPECT_EQ(Word, Inst.left(n));
    EXPECT_EQ(TipPos.x() / w, 1);
    // Left of the instruction text and on a header: no tip.
    if (Start > 0) {
      EXPECT_FALSE(TRACEWIN_NAV_PEEK::InstTip(pWin, QPoint(2 + w / 2, At.y()), &Word, &TipPos));
    }
    EXPECT_FALSE(
        TRACEWIN_NAV_PEEK::InstTip(pWin, QPoint(At.x(), Header.center().y()), &Word, &TipPos));
  }
  TRACEWIN_PEEK::SetTimestampWidth(pWin, 0);
}

// A found text is selected from the column the search gives, which does not count the
// timestamp column, and brought into view.
TEST_F(TraceNavTest, SelectItemTextSelectsTheFoundCharacters) {
  struct {
    const char* sWhat;
    TRIPLE Item;
    int Len;
    int Ts;      // timestamp column width
    I32 WantCol; // the anchor's column
  } const aCase[] = {
      {"an instruction line", {2, 1, 3}, 4, 0, 3},
      {"behind a timestamp column", {2, 1, 3}, 4, 9, 12},
      {"a header as given", {2, -1, 2}, 5, 9, 2},
      {"the bottom line, from the top of the view", {0, 0, 0}, 8, 0, 0},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sWhat);
    TRACEWIN_PEEK::SetTimestampWidth(pWin, c.Ts);
    Key(Qt::Key_Home, Qt::ControlModifier);
    pWin->SelectItemText(c.Item, c.Len);
    const TRIPLE Anchor{c.Item.Row, c.Item.Inst, c.WantCol};
    EXPECT_EQ(pWin->GetAnchor(), Anchor);
    EXPECT_EQ(pWin->GetCursor(), TRIPLE({c.Item.Row, c.Item.Inst, c.WantCol + c.Len}));
    EXPECT_EQ(pWin->GetSelectedText(), pWin->GetItemText(Anchor).mid(c.WantCol, c.Len));
    const QRect r = pWin->GetLineRect(Anchor);
    EXPECT_TRUE(pWin->GetViewRect().contains(r)) << r.top();
  }
  TRACEWIN_PEEK::SetTimestampWidth(pWin, 0);
}

// Consecutive page moves aim from where the previous one aimed, not from the line it landed
// on, so a page up and a page down return to the same line over rows of mixed heights;
// selecting a line forgets the aim.
TEST_F(TraceNavTest, PageMovesKeepTheirAim) {
  const char* aFunc[] = {"main", "prof_sum", "loop_plain"};
  std::vector<U64> a;
  for (int i = 0; i < 150; i++)
    for (int k = 0; k <= i % 4; k++)
      a.push_back(In(aFunc[i % 3], 2 * k));
  Feed(a, true, 2);
  pWin->ExpandAll();
  for (I32 Row = 3; Row < pWin->GetRowCount(); Row += 4)
    TRACEWIN_NAV_PEEK::Collapse(pWin, Row);
  QScrollBar* pV = pWin->GetVScrollBar();
  ASSERT_GT(pV->maximum(), 3 * pV->pageStep());
  int Checked = 0;
  for (I32 Row = 0; Row < 8; Row++) {
    for (I32 Inst = -1; Inst < pWin->GetRowInstCount(Row); Inst++) {
      const TRIPLE From{Row, Inst, 2};
      pV->setValue(0);
      const QRect r = pWin->GetLineRect(From);
      if (!r.isValid() || !pWin->GetViewRect().contains(r)) continue;
      SCOPED_TRACE(::testing::Message() << Row << " " << Inst);
      pWin->SelectItem(From);
      EXPECT_EQ(TRACEWIN_NAV_PEEK::PageY(pWin), -1);
      Key(Qt::Key_PageUp);
      Key(Qt::Key_PageUp);
      EXPECT_NE(TRACEWIN_NAV_PEEK::PageY(pWin), -1);
      Key(Qt::Key_PageDown);
      Key(Qt::Key_PageDown);
      EXPECT_EQ(pWin->GetCursor(), From);
      Checked++;
    }
  }
  EXPECT_GT(Checked, 5);
  // Any other move forgets the aim.
  Key(Qt::Key_Up);
  EXPECT_EQ(TRACEWIN_NAV_PEEK::PageY(pWin), -1);
}

namespace {

// The trace of main with the ARM core plug-in decoding the firmware, as a session has it.
class TraceTipTest : public TraceWindowTest {
public:
  void SetUp() override {
    TraceWindowTest::SetUp();
    ASSERT_NE(TEST_OpenProgram(Elf, true), nullptr);
    TEST_InitArmCore(CORE_PLUGIN_PATH);
  }
  void TearDown() override {
    CToolTip::GetInstance()->Clear();
    CToolTip::GetInstance()->hide();
    Core::ClearInstCache();
    Core::Deinit();
    TEST_CloseProgram();
    TraceWindowTest::TearDown();
  }
};

} // namespace

// A hover over an operand that names a function (the call of loop_plain in main) shows the real
// tool tip of that symbol; a hover over the mnemonic shows none.
TEST_F(TraceTipTest, HoverOverASymbolOperandShowsItsToolTip) {
  const QString Callee = QStringLiteral("loop_plain");
  U64 Call = ~0ull;
  for (U64 a = In("main"); a < In("main") + Funcs.at("main").Size && Call == ~0ull; a += 2) {
    if (CInstTraceWindow::GetInstLineText(a).contains(Callee)) Call = a;
  }
  ASSERT_NE(Call, ~0ull) << "no instruction of main names " << Callee.toStdString();
  Feed({Call + 4, Call, In("main")}, true);
  pWin->ExpandAll();
  I32 Line = -1;
  for (I32 k = 0; k < pWin->GetRowInstCount(1); k++) {
    if (pWin->GetInstAddr(pWin->GetRowInstIdx(1) + k) == Call) Line = k;
  }
  ASSERT_GE(Line, 0);
  const QString Inst = CInstTraceWindow::GetInstLineText(Call);
  QWidget* pCanvas = pWin->GetCanvas();
  CToolTip* pTip = CToolTip::GetInstance();
  const auto Shown = [&] {
    return pTip->GetTitle() + pTip->GetText() + pTip->GetKeys().join(' ') +
           pTip->GetValues().join(' ');
  };
  // The mouse over a column of the instruction text; the geometry is read at the move, after
  // the event loop laid the window out.
  const auto HoverAt = [&](int Col) {
    pTip->Clear();
    pTip->hide();
    QCoreApplication::processEvents();
    const int Start = (int)(pWin->GetItemText({1, Line, 0}).size() -
                            CInstTraceWindow::GetAddrLineText(Call).size());
    const int w = pWin->GetCharWidth();
    const QPoint At(2 + (Start + Col) * w + w / 2, pWin->GetLineRect({1, Line, 0}).center().y());
    QCursor::setPos(pCanvas->mapToGlobal(At)); // the tip is placed at the cursor
    QMouseEvent e(QEvent::MouseMove, QPointF(At), pCanvas->mapToGlobal(QPointF(At)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pCanvas, &e);
    return QTest::qWaitFor([&] { return pTip->isVisible() && !Shown().isEmpty(); }, 2000);
  };
  const int Mnemonic = Inst.indexOf(QLatin1String("bl"), 10);
  ASSERT_GT(Mnemonic, 0) << Inst.toStdString();
  EXPECT_FALSE(HoverAt(Mnemonic)) << "on the mnemonic";
  ASSERT_TRUE(HoverAt(Inst.indexOf(Callee) + 1)) << Inst.toStdString();
  EXPECT_TRUE(Shown().contains(Callee)) << Shown().toStdString();
}

// With the timestamp column on (instruction counts) the keys and clicks land as without it;
// an Alt-drag selects the same columns of every line it crosses.
TEST_F(TraceNavTest, AltDragSelectsColumnsBesideTimestamps) {
  const I64 OldFormat = SYSVAR_GetInt(PREF_TIMESTAMP_FORMAT);
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, 1);
  pWin->Repaint();
  pWin->GetCanvas()->grab();
  ASSERT_GT(pWin->GetTimestampColumnWidth(), 0);
  const I32 Top = pWin->GetRowCount() - 1;
  pWin->SelectItem({0, 0, 0});
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(pWin->GetCursor(), Oldest(Top));
  Key(Qt::Key_Up);
  EXPECT_EQ(pWin->GetCursor(), TRIPLE({Top, -1, 0})) << "up to the row's header";
  Key(Qt::Key_Up);
  EXPECT_EQ(pWin->GetCursor(), TRIPLE({Top, -1, 0})) << "nothing above the top header";
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(pWin->GetCursor(), TRIPLE({0, 0, 0}));
  Key(Qt::Key_Down);
  EXPECT_EQ(pWin->GetCursor(), TRIPLE({0, 0, 0})) << "nothing below line 0 of row 0";
  // The drag: from the oldest line of row 1 to line 0, a few characters right.
  const int cw = pWin->GetCharWidth();
  const QRect From = pWin->GetLineRect(Oldest(1)), To = pWin->GetLineRect({1, 0, 0});
  ASSERT_TRUE(From.isValid() && To.isValid());
  const QPoint p0(From.left() + 3 * cw + cw / 2, From.center().y());
  const QPoint p1(To.left() + 9 * cw + cw / 2, To.center().y());
  QTest::mousePress(pWin->GetCanvas(), Qt::LeftButton, Qt::AltModifier, p0);
  QMouseEvent Move(QEvent::MouseMove, QPointF(p1), pWin->GetCanvas()->mapToGlobal(QPointF(p1)),
                   Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
  QApplication::sendEvent(pWin->GetCanvas(), &Move);
  QTest::mouseRelease(pWin->GetCanvas(), Qt::LeftButton, Qt::AltModifier, p1);
  const TRIPLE a = pWin->GetAnchor(), c = pWin->GetCursor();
  ASSERT_EQ(a.Row, 1);
  ASSERT_EQ(c.Row, 1);
  ASSERT_NE(a.Col, c.Col);
  const int Left = std::min(a.Col, c.Col), Width = std::abs(c.Col - a.Col);
  QStringList Want;
  for (I32 k = a.Inst; k >= c.Inst; k--)
    Want << pWin->GetItemText({1, k, 0}).mid(Left, Width);
  EXPECT_EQ(pWin->GetSelectedText(), Want.join(QLatin1Char('\n')));
  EXPECT_EQ(Want.size(), Count(1));
  SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, OldFormat);
}
