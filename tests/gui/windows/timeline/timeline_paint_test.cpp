// The code pane on real data: the trace of irqs_m3_O0.elf run on the simulated board to
// test_done, fed through the timeline module and the trace store, painted and driven in the
// test window. Function addresses and source lines come from arm-none-eabi-nm and addr2line.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QSet>
#include <QApplication>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <cstdio>
#include <map>
#include <sstream>

#include "core/coreif.h"
#include "core/itrace.h"
#include "core/strconv.h"
#include "core/styleids.h"
#include "device/CDevice_priv.h"
#include "elf/elfp.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CTimelineInputHandler.h"
#include "gui/windows/timeline/CTimelinePainter.h"
#include "gui/windows/timeline/timeline_priv.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/timeline/plot_window.h"
#include "tests/gui/windows/timeline/timeline_test_util.h"
#include "tests/platform/cores/arm/arm_plugin_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

const U64 kFreq = 100000000; // the trace store's clock: 10 ns per cycle

// Function name to (address, size), from nm.
std::map<std::string, std::pair<U64, U64>> _NmFuncs(const std::string& sElf) {
  std::map<std::string, std::pair<U64, U64>> m;
  std::istringstream In(TL_RunTool(ARM_NM " -S '" + sElf + "'"));
  std::string sAddr, sSize, sType, sName;
  for (std::string Line; std::getline(In, Line);) {
    std::istringstream f(Line);
    if (!(f >> sAddr >> sSize >> sType >> sName) || (sType != "T" && sType != "t")) continue;
    m[sName] = {std::stoull(sAddr, nullptr, 16) & ~1ull, std::stoull(sSize, nullptr, 16)};
  }
  return m;
}

void _Exec(const char* sCmd) {
  char acErr[256];
  ASSERT_EQ(YELKINARM_ExecCommand(sCmd, acErr, sizeof acErr), 0) << acErr;
}

// The recorded trace, oldest address first.
std::vector<U64> s_Trace;

// The split addresses of the task-switch test: the fixture's PendSV_Handler.
U64 s_SwitchAddr = 0;
I32 _SwitchAddrs(TIMELINE_SPLIT_ADDRS* p) {
  p->NumFuncAddrs = 1;
  p->FuncAddrs[0] = s_SwitchAddr;
  return 0;
}
TIMELINE_SPLIT_PROVIDER* s_pfSwitchAddrs = _SwitchAddrs;

class TimelinePaintTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Load("irqs_m3_O0.elf", nullptr); }
  // Runs the firmware to test_done with the trace on and feeds its trace in.
  static void Load(const char* sFirmware, TIMELINE_SPLIT_PROVIDER* const* ppfSplit) {
    TEST_App("timeline_paint_test");
    TEST_PinLook();
    const std::string sElf = TEST_FirmwarePath(sFirmware);
    s_Nm = _NmFuncs(sElf);
    if (ppfSplit) s_SwitchAddr = s_Nm.at("PendSV_Handler").first;
    const TEST_ELF Elf = TEST_Start("SIM-M3-256K", sFirmware);
    _Exec("TRACE_SetEnableTimestamps=1");
    ASSERT_EQ(0, YELKIN_STRACE_Start());
    const int Bp = YELKIN_SetBPEx_64(TEST_Sym(Elf, "test_done"), YELKINARM_BP_TYPE_ANY);
    ASSERT_TRUE(TEST_RunAndWait());
    YELKINARM_ClrBPEx((U32)Bp);
    std::vector<U64> NewestFirst;
    std::vector<YELKIN_STRACE_TIMESTAMP_INFO> Ts;
    for (;;) {
      std::vector<U32> aPc(100000);
      std::vector<YELKIN_STRACE_TIMESTAMP_INFO> aTs(100000);
      int NumTs = 0;
      const int n = YELKIN_STRACE_ReadEx(aPc.data(), (U32)aPc.size(), aTs.data(), &NumTs, 0);
      if (n <= 0) break;
      for (int i = 0; i < NumTs; i++) {
        aTs[(size_t)i].InstIndex += (U32)NewestFirst.size();
        Ts.push_back(aTs[(size_t)i]);
      }
      NewestFirst.insert(NewestFirst.end(), aPc.begin(), aPc.begin() + n);
    }
    YELKIN_STRACE_Stop();
    YELKINARM_Close();
    ASSERT_GT(NewestFirst.size(), 1000u);
    s_Trace.assign(NewestFirst.rbegin(), NewestFirst.rend());
    ITRACE_Init(NewestFirst.size() + 16, kFreq);
    ITRACE_AddInsts(NewestFirst.size(), NewestFirst.data(), Ts.size(), Ts.data(), true, false, 0,
                    nullptr);
    // The symbol database names the functions; the parser file and the core plug-in serve
    // the timeline module's function table and decoder.
    ASSERT_EQ(0, ELF_Open(QString::fromStdString(sElf)));
    TEST_LoadPlugin(TEST_CORE_M3);
    TEST_HostReadFromElf(TEST_ReadElf(sElf));
    s_pFile = ELFP_Open(sElf.c_str(), false);
    ASSERT_NE(nullptr, s_pFile);
    ELF_FILE* pFile = s_pFile;
    TEST_HostSetSectionRange(
        [pFile](U64 a, U64* s, U64* e) { return TL_SectionRange(pFile, a, s, e); });
    Core::SetPluginAPI(&TEST_API());
    s_OldAlign = Core::InstAlignment.load();
    s_OldMaxLen = Core::Info.MaxInstLen;
    Core::InstAlignment = 2;
    Core::Info.MaxInstLen = 4;
    TIMELINE_Init(s_pFile, ppfSplit);
    ASSERT_EQ(NewestFirst.size(), TIMELINE_AddInsts((U32)NewestFirst.size(), NewestFirst.data()));
  }
  static void TearDownTestSuite() {
    TIMELINE_Deinit();
    ITRACE_Exit();
    if (s_pFile) ELFP_Close(s_pFile);
    s_pFile = nullptr;
    // The plug-in that another test of this program may have loaded was initialised
    // again for this one: whoever needs it next loads it afresh.
    Core::SetPluginAPI(nullptr);
    Core::PluginLoaded.store(false);
    Core::InstAlignment = s_OldAlign;
    Core::Info.MaxInstLen = s_OldMaxLen;
    TEST_HostSetSectionRange(nullptr);
    ELF_Close();
  }
  void SetUp() override {
    ASSERT_GT(TIMELINE_GetTotalSteps(), 0u);
    const U64 n = TIMELINE_GetTotalSteps();
    const double Levels = TIMELINE_GetHighestLevel() - TIMELINE_GetLowestLevel() + 1;
    for (PLOT_TEST_DATA& d : g_aPlotTestData)
      d = {PosTime(0), PosTime((double)n - 1), 0.0, Levels, 0};
    m_pWindow = new CPlotTestWindow(PLOT_TEST_TIMELINE_CODE);
    QCursor::setPos(m_pWindow->mapToGlobal(QPoint(-200, -200)));
    ASSERT_TRUE(m_pWindow->ShowWithFocus(PLOTPANE_CODE));
    // The whole trace in view; its times run up to the halt at 0.
    m_pWindow->pTimeScale->setCurrentIndex(PLOT_FIT_WIDTH_ITEM);
    m_pWindow->UpdateAll();
    Handler()->ScrollTo((double)Info().DataLeft, 0);
    m_pWindow->UpdateAll();
  }
  void TearDown() override { delete m_pWindow; }

  static I64 PosTime(double Pos) {
    return TIMELINE_InstIdxToTime((double)TIMELINE_GetTotalSteps() - 1 - Pos, nullptr);
  }
  CTimelinePainter* Code() const {
    return static_cast<CTimelinePainter*>(m_pWindow->apPainter[PLOTPANE_CODE]);
  }
  CTimelineInputHandler* Handler() const {
    return static_cast<CTimelineInputHandler*>(m_pWindow->apHandler[PLOTPANE_CODE]);
  }
  const PLOT_INFO& Info() const { return m_pWindow->aInfo[PLOTPANE_CODE]; }
  QImage Grab(const char* sName) const {
    const QImage Image = Code()->grab().toImage();
    TEST_SaveScreenshot(Image, QStringLiteral("timeline_code_") + QLatin1String(sName));
    return Image;
  }
  // The visible record of a function (after a paint pass).
  bool FindVisible(const QString& Name, TIMELINE_REC* pRec) const {
    for (const auto& v : Code()->GetVisible()) {
      if (TIMELINE_GetRecord(v.first, v.second, pRec) != 0) continue;
      if (Code()->GetFuncName(pRec->FuncIdx, false) == Name) return true;
    }
    return false;
  }
  // Positions (oldest first) where the trace executes a function's first instruction.
  static std::vector<U64> Entries(const std::string& sFunc) {
    std::vector<U64> a;
    for (size_t p = 0; p < s_Trace.size(); p++) {
      if (s_Trace[p] == s_Nm.at(sFunc).first) a.push_back(p);
    }
    return a;
  }

  static std::map<std::string, std::pair<U64, U64>> s_Nm;
  static ELF_FILE* s_pFile;
  static U32 s_OldAlign;
  static U32 s_OldMaxLen;
  CPlotTestWindow* m_pWindow = nullptr;
};

std::map<std::string, std::pair<U64, U64>> TimelinePaintTest::s_Nm;
ELF_FILE* TimelinePaintTest::s_pFile = nullptr;
U32 TimelinePaintTest::s_OldAlign = 0;
U32 TimelinePaintTest::s_OldMaxLen = 0;

// The colour most pixels of the area have.
QRgb _DominantColor(const QImage& Image, const QRect& Area) {
  std::map<QRgb, int> Counts;
  const QRect R = Area.intersected(Image.rect());
  for (int y = R.top(); y <= R.bottom(); y++) {
    for (int x = R.left(); x <= R.right(); x++)
      Counts[Image.pixel(x, y)]++;
  }
  QRgb Most = 0;
  int MostCount = 0;
  for (const auto& c : Counts) {
    if (c.second > MostCount) Most = c.first, MostCount = c.second;
  }
  return Most;
}

} // namespace

TEST_F(TimelinePaintTest, BoxesCarryTheirColours) {
  const QImage Image = Grab("boxes");
  int Handlers = 0;
  int Others = 0;
  for (const auto& v : Code()->GetVisible()) {
    TIMELINE_REC r = {};
    ASSERT_EQ(0, TIMELINE_GetRecord(v.first, v.second, &r));
    const QRect Box = Code()->RecRect(r).toRect();
    if (Box.width() < 6 || Box.height() < 12) continue;
    // Inside the outline the fill outweighs the name and the instruction ticks, whatever the
    // font's glyphs cover.
    const QRect Inside = Box.adjusted(2, 2, -2, -2);
    const std::string Name = Code()->GetFuncName(r.FuncIdx, false).toStdString();
    const bool Handler = Name.find("_Handler") != std::string::npos;
    const QColor Want = Handler ? TLPAINT_HANDLER_COLOR : GetShadedBaseColor(2);
    EXPECT_EQ(Want.rgb(), _DominantColor(Image, Inside))
        << Name << " in " << Inside.x() << "," << Inside.y() << " " << Inside.width() << "x"
        << Inside.height();
    (Handler ? Handlers : Others)++;
  }
  EXPECT_GT(Handlers, 0);
  EXPECT_GT(Others, 0);
}

// A pass reads the wall clock once: every box of one pass is placed under the same reading of
// the one-second hold after growth, and the clock costs one reading however many boxes and
// ticks the pass draws (a reading per box took a twentieth of a pass).
TEST_F(TimelinePaintTest, PassReadsTheClockOnce) {
  static int s_Reads;
  s_Reads = 0;
  PLOTPANE_SetClock([]() -> qint64 { return 5000 + 600 * s_Reads++; });
  Code()->repaint();
  PLOTPANE_SetClock(nullptr);
  EXPECT_GT(Code()->GetVisible().size(), 10);
  EXPECT_EQ(s_Reads, 1);
}

// Every pass paints the whole pane, the time-axis band's rows included: after a pass of
// another look (no time axis, scrolled elsewhere), the same view gives the same picture.
TEST_F(TimelinePaintTest, PassLeavesNothingOfThePreviousOne) {
  const QImage Before = Grab("repaint_before");
  PLOT_INFO& i = m_pWindow->aInfo[PLOTPANE_CODE];
  const I64 Left = i.ViewportLeft;
  i.HideTimeAxis = true;
  i.ViewportLeft += i.ViewportWidth / 3;
  Code()->repaint();
  i.HideTimeAxis = false;
  i.ViewportLeft = Left;
  Code()->repaint();
  EXPECT_EQ(Before, Grab("repaint_after"));
}

TEST_F(TimelinePaintTest, ClicksSelectTheFunctionsSource) {
  Grab("click");
  TIMELINE_REC Main = {};
  ASSERT_TRUE(FindVisible(QStringLiteral("main"), &Main));
  CSrcLoc Loc;
  int LocCount = 0;
  U64 Inst = 0;
  int InstCount = 0;
  QObject::connect(Handler(), QOverload<CSrcLoc, int>::of(&CTimelineInputHandler::SrcLocSelected),
                   [&](CSrcLoc l, int) { Loc = l, LocCount++; });
  QObject::connect(Handler(), &CTimelineInputHandler::InstSelected,
                   [&](U64 a) { Inst = a, InstCount++; });
  QTest::mouseClick(Code(), Qt::LeftButton, {}, Code()->RecRect(Main).center().toPoint());
  ASSERT_EQ(1, LocCount);
  char acAddr[32];
  snprintf(acAddr, sizeof acAddr, "0x%llx", (unsigned long long)s_Nm.at("main").first);
  const std::string Ref =
      TL_RunTool(ARM_ADDR2LINE " -e '" + TEST_FirmwarePath("irqs_m3_O0.elf") + "' " + acAddr);
  const size_t Colon = Ref.rfind(':');
  ASSERT_NE(std::string::npos, Colon) << Ref;
  EXPECT_EQ(std::stoul(Ref.substr(Colon + 1)), Loc.Line);
  const std::string File = Ref.substr(0, Colon);
  EXPECT_EQ(CSrcLoc::CalcFileNo(QString::fromStdString(File)), Loc.FileNo) << File;
  EXPECT_EQ(Main.FuncIdx, Handler()->GetSelectedRec().FuncIdx);
  // Right of the data: nothing there.
  QTest::mouseClick(Code(), Qt::LeftButton, {}, QPoint(Code()->width() - 3, Code()->height() / 2));
  EXPECT_EQ(1, InstCount);
  EXPECT_EQ(~0ull, Inst);
  EXPECT_EQ(0u, Handler()->GetSelectedRec().End);
}

TEST_F(TimelinePaintTest, ToolTipCountsTheRecordsAddresses) {
  Grab("tooltip");
  TIMELINE_REC Main = {};
  ASSERT_TRUE(FindVisible(QStringLiteral("main"), &Main));
  const auto& f = s_Nm.at("main");
  U64 First = ~0ull, Last = 0;
  for (size_t p = 0; p < s_Trace.size(); p++) {
    if (s_Trace[p] < f.first || s_Trace[p] >= f.first + f.second) continue;
    First = std::min<U64>(First, p);
    Last = p;
  }
  const QPoint At = Code()->RecRect(Main).center().toPoint();
  // The pointer comes to rest on the box: the window's hover move, as the window system sends.
  const QPoint Global = Code()->mapToGlobal(At);
  QCursor::setPos(Global);
  const QPointF InWindow = m_pWindow->mapFromGlobal(QPointF(Global));
  QHoverEvent Hover(QEvent::HoverMove, InWindow, QPointF(Global), InWindow - QPointF(1, 0));
  QSpontaneKeyEvent::setSpontaneous(&Hover);
  QApplication::instance()->notify(m_pWindow, &Hover);
  CToolTip* pTip = CToolTip::GetInstance();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pTip->isVisible(); }, 5000));
  EXPECT_EQ(Code()->GetFuncName(Main.FuncIdx, true), pTip->GetTitle());
  const QStringList Lines = Handler()->ToolTipLines(Main);
  ASSERT_FALSE(Lines.isEmpty());
  const QString Count = StrConv::U64ToStr(Last - First + 1, true);
  EXPECT_TRUE(Lines[0].startsWith(Count + QStringLiteral(" instructions executed")))
      << Lines[0].toStdString() << " against " << Count.toStdString();
  pTip->Hide();
}

// The go-to commands and keys, each from a starting cursor, with the cursor time read back.
TEST_F(TimelinePaintTest, GoToCommandsMoveEveryCursor) {
  Grab("goto");
  const std::vector<U64> Irq0 = Entries("IRQ0_Handler");
  ASSERT_GE(Irq0.size(), 3u);
  PLOT_CODE_CONTROLS& c = m_pWindow->CodeControls;
  CPlotInputHandler* h = Handler();
  auto CursorAt = [&](double Pos) {
    QTest::keyClick(Code(), Qt::Key_Escape); // no selected record
    h->SetCursor(PosTime(Pos));
    h->FullUpdate();
    Handler()->OnCursorPosChanged();
  };
  const struct {
    const char* sName;
    double From;      // starting cursor position
    QAction* pAction; // or a key
    int Key;
    double To; // expected cursor position; -1: unchanged
  } aRows[] = {
      {"next execution", (double)Irq0[0] + 0.5, c.NextExecutionAction, 0, (double)Irq0[1] + 0.5},
      {"previous execution", (double)Irq0[2] + 0.5, c.PrevExecutionAction, 0,
       (double)Irq0[1] + 0.5},
      {"no execution after the last", (double)Irq0.back() + 0.5, c.NextExecutionAction, 0, -1},
      {"start of the function", (double)Irq0[1] + 2.5, c.GoToStartAction, 0, (double)Irq0[1] + 0.5},
  };
  for (const auto& r : aRows) {
    SCOPED_TRACE(r.sName);
    CursorAt(r.From);
    ASSERT_NE(0u, Handler()->GetCursorRec().End);
    const I64 Before = Info().Cursor;
    if (r.pAction) r.pAction->trigger();
    const I64 Want = r.To < 0 ? Before : PosTime(r.To);
    EXPECT_EQ(Want, Info().Cursor);
  }
  // End of the function: the last instruction of the execution.
  CursorAt((double)Irq0[1] + 0.5);
  const TIMELINE_REC R = Handler()->GetCursorRec();
  c.GoToEndAction->trigger();
  EXPECT_EQ(PosTime((double)R.End - 0.5), Info().Cursor);
  // Next and previous on the level: the neighbouring records of the handler's level.
  CursorAt((double)Irq0[1] + 0.5);
  const TIMELINE_REC Cur = Handler()->GetCursorRec();
  c.NextOnLevelAction->trigger();
  const TIMELINE_REC Next = Handler()->GetSelectedRec();
  EXPECT_EQ(Cur.Level, Next.Level);
  EXPECT_GE(Next.Start, Cur.End);
  EXPECT_EQ(PosTime((double)Next.Start + 0.5), Info().Cursor);
  c.PrevOnLevelAction->trigger();
  EXPECT_EQ(Cur.Start, Handler()->GetSelectedRec().Start);
  // Up and Down: from the middle of trace index 5 to 6.5 and to 4.5.
  const struct {
    int Key;
    double Index;
  } aKeys[] = {{Qt::Key_Up, 6.5}, {Qt::Key_Down, 4.5}};
  for (const auto& k : aKeys) {
    h->SetCursor(TIMELINE_InstIdxToTime(5.5, nullptr));
    h->FullUpdate();
    QTest::keyClick(Code(), (Qt::Key)k.Key);
    EXPECT_EQ(TIMELINE_InstIdxToTime(k.Index, nullptr), Info().Cursor) << k.Index;
    EXPECT_EQ(TIMELINE_InstIdxToTime(k.Index, nullptr), m_pWindow->aInfo[PLOTPANE_DATA].Cursor);
  }
}

// The RTOS fixture's trace split where PendSV_Handler (nm) switches the tasks.
class TimelineSwitchTest : public TimelinePaintTest {
protected:
  static void SetUpTestSuite() { Load("rtos_m3_O1.elf", &s_pfSwitchAddrs); }
};

// Every switch column gets the label's frame exactly when both neighbours are farther than a
// label's width; the number of labelled switches.
int _CheckSwitchLabels(const QImage& Image, const QList<int>& Columns, int ImageWidth) {
  QFont Font = GetAppFont(FONT_APP);
  Font.setPointSizeF(Font.pointSizeF() + 1);
  const int Width = QFontMetrics(Font).horizontalAdvance(QStringLiteral("Task Switch")) + 10;
  int Labelled = 0;
  for (int k = 0; k < Columns.size(); k++) {
    const int x = Columns[k];
    const bool Free = (k == 0 || x - Columns[k - 1] > Width) &&
                      (k == Columns.size() - 1 || Columns[k + 1] - x > Width);
    if (x + Width / 2 >= ImageWidth) continue;
    const QRect Frame(x + Width / 2 - 8, 2, 4, 8); // the top edge of the frame, off the line
    const bool Yellow = TEST_FirstColumnOf(Image, Frame, TLPAINT_SWITCH_COLOR) >= 0;
    EXPECT_EQ(Free, Yellow) << "switch at " << x;
    Labelled += Yellow;
  }
  return Labelled;
}

TEST_F(TimelineSwitchTest, BandsAlternateAndLabelsKeepTheirDistance) {
  ASSERT_TRUE(TIMELINE_HasMarks());
  Grab("switch_first"); // the first pass sets the label width
  QImage Image = Grab("switch");
  QList<int> Columns = Code()->GetSwitchColumns();
  ASSERT_GE(Columns.size(), 3);
  // Bands: each stretch between two switches in the colour of its segment's parity.
  const int y = Code()->GetPlotRect().top() + 8 + Code()->LineHeight() * 2;
  const I64 NumMarks = _TL.Marks.NumItems;
  QSet<QRgb> Seen;
  for (int k = 0; k + 1 < Columns.size(); k++) {
    int x = (Columns[k] + Columns[k + 1]) / 2;
    if (Image.pixel(x, y) == AdjustColor(GetBaseColor(), 30).rgb()) x++; // a grid line
    const double Pos =
        (double)TIMELINE_GetTotalSteps() - 1 - TIMELINE_TimeToInstIdx(Code()->XToTime(x));
    const I64 Mark = TIMELINE_FindMark((U64)std::max(Pos, 0.0));
    ASSERT_GE(Mark, 0);
    const QColor Want =
        (NumMarks - Mark) % 2 == 0 ? TLPAINT_BAND_EVEN_COLOR : TLPAINT_BAND_ODD_COLOR;
    EXPECT_EQ(Want.rgb(), Image.pixel(x, y)) << "at " << x;
    Seen.insert(Image.pixel(x, y));
  }
  EXPECT_EQ(2, Seen.size());
  EXPECT_EQ(0, _CheckSwitchLabels(Image, Columns, Code()->width())) << "all switches close";
  // Zoomed in at the end of the trace the switches stand apart.
  m_pWindow->pTimeScale->setCurrentIndex(16); // 200 us / Div
  Handler()->ScrollTo((double)(Info().DataRight - Info().ViewportWidth), 0);
  m_pWindow->UpdateAll();
  Grab("switch_zoom_first");
  Image = Grab("switch_zoom");
  Columns = Code()->GetSwitchColumns();
  ASSERT_GE(Columns.size(), 2);
  EXPECT_GT(_CheckSwitchLabels(Image, Columns, Code()->width()), 0);
}

namespace {

// The number of pixels of the plot area in each colour.
int _CountColor(const QImage& Image, const QRect& Area, const QColor& Color) {
  int n = 0;
  for (int y = Area.top(); y <= Area.bottom(); y++) {
    for (int x = Area.left(); x <= Area.right(); x++)
      n += Image.pixel(x, y) == Color.rgb();
  }
  return n;
}

// The columns of the area that hold the colour in every row.
QList<int> _FullColumnsOf(const QImage& Image, const QRect& Area, const QColor& Color) {
  QList<int> Columns;
  for (int x = Area.left(); x <= Area.right(); x++) {
    if (_CountColor(Image, QRect(x, Area.top(), 1, Area.height()), Color) == Area.height())
      Columns << x;
  }
  return Columns;
}

// With the target running the pane shows the grid alone: no bands, boxes or switch labels;
// halted again it shows them once more, and the grid with them.
TEST_F(TimelineSwitchTest, RunningTargetShowsOnlyTheGrid) {
  CDevice* pDevice = CDevice::GetInstance();
  const bool WasConnected = pDevice->IsConnected(), WasHalted = pDevice->IsHalted();
  // Zoomed in, where most grid lines lie between the task switches.
  m_pWindow->pTimeScale->setCurrentIndex(16); // 200 us / Div
  Handler()->ScrollTo((double)(Info().DataRight - Info().ViewportWidth), 0);
  m_pWindow->UpdateAll();
  const QRect Plot = Code()->GetPlotRect();
  const QColor Grid = AdjustColor(GetBaseColor(), 30);
  const QColor aRecord[] = {TLPAINT_BAND_EVEN_COLOR, TLPAINT_BAND_ODD_COLOR, TLPAINT_HANDLER_COLOR,
                            GetShadedBaseColor(2), TLPAINT_SWITCH_COLOR};
  struct {
    bool Running;
    const char* sName;
  } aCase[] = {
      {true, "running"}, {false, "halted"}, {true, "running_again"}, {false, "halted_again"}};
  QList<int> GridColumns; // where the grid lines run, from the picture with the grid alone
  for (const auto& c : aCase) {
    // The device's own thread may poll the state it was given back to the probe's while the
    // picture is taken; such a picture shows another state and is taken again.
    QImage Image;
    for (int Try = 0; Try < 50; Try++) {
      DEVICE_PEEK::IsConnected(pDevice).store(c.Running || WasConnected);
      DEVICE_PEEK::IsHalted(pDevice).store(!c.Running);
      Code()->update();
      Image = Grab((std::string("grid_") + c.sName).c_str());
      if (pDevice->IsConnected() == (c.Running || WasConnected) &&
          pDevice->IsHalted() == !c.Running)
        break;
    }
    if (c.Running) {
      GridColumns = _FullColumnsOf(Image, Plot, Grid);
      EXPECT_FALSE(GridColumns.isEmpty()) << c.sName;
    } else {
      // Every grid line is drawn over the bands: it shows in some row of its column unless a
      // task-switch line (two columns wide) lies on it.
      const QList<int> Switches = Code()->GetSwitchColumns();
      int Shown = 0;
      for (int x : GridColumns) {
        if (Switches.contains(x) || Switches.contains(x + 1)) continue;
        const QRect Line(x, Plot.top(), 1, Plot.height());
        EXPECT_GT(_CountColor(Image, Line, Grid), 0) << c.sName << " at " << x;
        Shown++;
      }
      EXPECT_GT(Shown, 0) << c.sName;
    }
    int Records = 0;
    for (const QColor& Color : aRecord)
      Records += _CountColor(Image, Plot, Color);
    EXPECT_EQ(c.Running, Records == 0) << c.sName << ": " << Records;
    EXPECT_EQ(c.Running, Code()->GetVisible().empty()) << c.sName;
  }
  DEVICE_PEEK::IsConnected(pDevice).store(WasConnected);
  DEVICE_PEEK::IsHalted(pDevice).store(WasHalted);
}

} // namespace
