// The memory usage window through the real widget (offscreen): the world coordinates, the zoom
// slider, the columns, the fit operations and the scroll bars; the layout of a committed
// firmware program beside readelf and nm.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <map>

#include "core/strconv.h"
#include "elf/elfp.h"
#include "gui/framework/CToolTip.h"
#include "gui/framework/CToolTip_priv.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/windows/memory/CMemMapConfigDialog.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow_priv.h"
#include "symbols/memmap.h"
#include "symbols/symdb.h"
#include "tests/elf/elfp_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_menu.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_tool.h"

namespace {

const std::string _Firmware =
    std::string(TAVIO_SOURCE_DIR) + "/tests/fixtures/firmware/sim/basic_m3_O0.elf";

class MemoryUsageWindowTest : public testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_memory_usage_window_test");
    pWindow = CMemoryUsageWindow::GetInstance();
    pWindow->resize(600, 400);
    pWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow));
    pWindow->Clear();
  }
  void TearDown() override {
    pWindow->Clear();
    if (pFile) {
      ELFP_SetProgramFileFunc(pfPrev);
      ELFP_Close(pFile);
      pFile = nullptr;
    }
  }
  static void Add(int Type, U64 Addr, U64 Size, const char* sName = "r") {
    MEMORY_SEGMENT Seg = {};
    Seg.Addr = Seg.DisplayAddr = Addr;
    Seg.Size = Size;
    Seg.Type = (U8)Type;
    Seg.Index = 0;
    ASSERT_EQ(MEMMAP_AddSegment(&Seg, sName), 0);
  }
  // Sorts and lays out the lists; the window shows them on a canvas of its full size.
  void Layout() {
    for (int t = 0; t < MEMMAP_NUM_TYPES; t++)
      MEMMAP_SortSegments(t);
    MEMMAP_UpdateLayout();
    pWindow->Update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->GetCanvas()->height() > 300; }));
  }
  void OpenFirmware() {
    static ELF_FILE* s_pFile = nullptr;
    s_pFile = pFile = ELFP_Open(_Firmware.c_str(), true);
    ASSERT_NE(pFile, nullptr);
    pfPrev = ELFP_SetProgramFileFunc([]() { return s_pFile; });
    pWindow->Init();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->GetCanvas()->height() > 300; }));
  }
  const MEMUSAGE_STATE& S() const { return pWindow->GetState(); }
  // The world y of the middle of the view.
  double ViewCentre() const { return S().viewY + S().viewH / 2; }
  int MapHeight() const { return S().Y1 - S().Y0 + 1; }

  CMemoryUsageWindow* pWindow = nullptr;
  ELF_FILE* pFile = nullptr;
  ELFP_PROGRAM_FILE_FUNC* pfPrev = nullptr;
};

TEST_F(MemoryUsageWindowTest, Frame) {
  EXPECT_EQ(pWindow->objectName(), "MemoryUsageWindow");
  EXPECT_TRUE(pWindow->IsEmpty());
  EXPECT_EQ(pWindow->GetEmptyWindowText(DEBUG_STATE_HALTED), "No data");
  EXPECT_FALSE(pWindow->TestFlag(WF_CLEAR_WHEN_HIDDEN));
  EXPECT_FALSE(pWindow->TestFlag(WF_CLEAR_ON_DISCONNECT));
  EXPECT_TRUE(pWindow->TestFlag(WF_CLEAR_ON_PROJECT_CLOSE));
  EXPECT_EQ(pWindow->GetCanvas()->objectName(), "canvasWidget");
  EXPECT_TRUE(pWindow->findChild<QScrollBar*>("verticalScrollBar")->invertedAppearance());
  QSlider* pSlider = pWindow->findChild<QSlider*>("zoomSlider");
  ASSERT_NE(pSlider, nullptr);
  EXPECT_EQ(pSlider->maximum(), MEMUSAGE_SLIDER_MAX);
  EXPECT_EQ(pSlider->singleStep(), MEMUSAGE_SLIDER_STEP);
  for (const char* sName :
       {"actionMemUsageZoomOut", "actionMemUsageZoomIn", "actionMemUsageShowAll",
        "actionMemUsageGotoDialog", "actionMemUsageEditSegments"})
    EXPECT_NE(pWindow->findChild<QAction*>(sName), nullptr) << sName;
  // An empty map: no column, nothing to fit, every address outside.
  pWindow->Update();
  EXPECT_TRUE(S().aColumns.empty());
  EXPECT_EQ(pWindow->ShowRegion(0, 1), -1);
}

// The zoom slider's scale, SetScale and one Zoom Out step from 0.
TEST_F(MemoryUsageWindowTest, Zoom) {
  EXPECT_DOUBLE_EQ(MEMUSAGE_ScaleOf(0), 0.01);
  EXPECT_NEAR(MEMUSAGE_ScaleOf(MEMUSAGE_SLIDER_MAX), 32690, 1);
  EXPECT_NEAR(MEMUSAGE_ScaleOf(MEMUSAGE_SLIDER_STEP), 0.0212, 0.0001);
  EXPECT_EQ(MEMUSAGE_SliderOf(0), 0);
  EXPECT_EQ(MEMUSAGE_SliderOf(1e-9), 0);
  EXPECT_EQ(MEMUSAGE_SliderOf(1e12), MEMUSAGE_SLIDER_MAX);
  Add(MEMMAP_REGION, 0, 0x1000);
  Layout();
  QSlider* pSlider = pWindow->findChild<QSlider*>("zoomSlider");
  pWindow->SetScale(1);
  EXPECT_EQ(pSlider->value(), (int)(std::log(100.0) * MEMUSAGE_SLIDER_MAX / 15));
  EXPECT_NEAR(pWindow->GetScale(), 1.0, 1e-6);
  pWindow->SetScale(0);
  pWindow->findChild<QAction*>("actionMemUsageZoomOut")->trigger();
  EXPECT_EQ(pSlider->value(), MEMUSAGE_SLIDER_STEP);
  EXPECT_NEAR(pWindow->GetScale(), 0.0212, 0.0001);
  pWindow->findChild<QAction*>("actionMemUsageZoomIn")->trigger();
  EXPECT_EQ(pSlider->value(), 0);
}

// Two sections across a removed gap: the 25-pixel spacer, and two units at sy = 0.04.
TEST_F(MemoryUsageWindowTest, GapSpacer) {
  Add(MEMMAP_SECTION, 0, 0x100);
  Add(MEMMAP_SECTION, 0x20000000, 0x100);
  Layout();
  pWindow->Update();
  EXPECT_EQ(S().Gaps, std::vector<U64>({0x100}));
  struct CASE {
    double sy, Spacer;
  } aCases[] = {{1, 25}, {0.04, 2}, {0.5, 12.5}, {0.01, 2}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.sy);
    EXPECT_DOUBLE_EQ(MEMUSAGE_Spacer(c.sy), c.Spacer);
    EXPECT_DOUBLE_EQ(MEMUSAGE_WorldY(S().Gaps, c.sy, 0xFF), 0xFF);
    EXPECT_DOUBLE_EQ(MEMUSAGE_WorldY(S().Gaps, c.sy, 0x100), 0x100 + c.Spacer);
    EXPECT_EQ(MEMUSAGE_DisplayAt(S().Gaps, c.sy, 0x100 + c.Spacer / 2), 0x100u); // in the spacer
    EXPECT_EQ(MEMUSAGE_DisplayAt(S().Gaps, c.sy, 0x180 + c.Spacer), 0x180u);
    EXPECT_EQ(MEMUSAGE_DisplayAt(S().Gaps, c.sy, -5), 0u);
  }
  pWindow->SetScale(1);
  pWindow->Update();
  EXPECT_NEAR(pWindow->GetScale(), 1, 1e-6);
  EXPECT_NEAR(S().H, 0x200 + 25, 1e-6);
}

// The columns show every filled list in type order.
TEST_F(MemoryUsageWindowTest, Columns) {
  struct CASE {
    std::vector<int> Fill, Columns;
  } aCases[] = {
      {{MEMMAP_SECTION}, {MEMMAP_SECTION}},
      {{MEMMAP_SECTION, MEMMAP_SYMBOL}, {MEMMAP_SECTION, MEMMAP_SYMBOL}},
      {{MEMMAP_REGION, MEMMAP_SECTION, MEMMAP_SYMBOL},
       {MEMMAP_REGION, MEMMAP_SECTION, MEMMAP_SYMBOL}},
      {{MEMMAP_REGION}, {MEMMAP_REGION}},
      {{MEMMAP_REGION, MEMMAP_SYMBOL}, {MEMMAP_REGION, MEMMAP_SYMBOL}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Fill.size());
    pWindow->Clear();
    for (int Type : c.Fill)
      Add(Type, 0x1000, 0x100);
    Layout();
    pWindow->Update();
    std::vector<int> Types;
    double Right = 0;
    for (const MEMUSAGE_COLUMN& Col : S().aColumns) {
      Types.push_back(Col.Type);
      EXPECT_GT(Col.Left, Right); // side by side, a character apart
      Right = Col.Left + Col.Width;
    }
    EXPECT_EQ(Types, c.Columns);
    // The last column reaches to half a character before the right edge.
    EXPECT_NEAR(Right, pWindow->GetCanvas()->width() - S().CharW / 2, 1);
  }
}

// ShowRegion on a map without gaps from 0; the fit of the whole map.
TEST_F(MemoryUsageWindowTest, ShowRegionAndFit) {
  Add(MEMMAP_REGION, 0, 0x80000);
  Add(MEMMAP_REGION, 0x80000, 0x80000);
  Layout();
  pWindow->Update();
  struct CASE {
    U64 Addr, Size;
    double Bytes, Centre;
  } aCases[] = {{0x100, 0x10, 0x80, 0x101}, {0x10, 0x10, 0x90, 0x49}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Addr);
    EXPECT_EQ(pWindow->ShowRegion(c.Addr, c.Size), 0);
    EXPECT_NEAR(S().viewH, c.Bytes, c.Bytes * 0.01);
    EXPECT_NEAR(ViewCentre(), c.Centre, 1.5);
  }
  EXPECT_EQ(pWindow->ShowRegion(0x80001, 1), -1); // above the highest start
  pWindow->ScaleToFitAllRegions();
  EXPECT_NEAR(pWindow->GetScale(), S().H / MapHeight(), S().H / MapHeight() * 0.01);
  // Larger than the whole map after a resize: refitted; zoomed in: the scale stays.
  pWindow->resize(600, 200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return MapHeight() == pWindow->GetCanvas()->height() - 28; }));
  pWindow->resize(600, 500);
  ASSERT_TRUE(QTest::qWaitFor([&] { return MapHeight() == pWindow->GetCanvas()->height() - 28; }));
  EXPECT_NEAR(pWindow->GetScale(), S().H / MapHeight(), S().H / MapHeight() * 0.01);
  pWindow->ShowRegion(0x100, 0x10);
  const double Zoomed = pWindow->GetScale();
  pWindow->resize(600, 300);
  ASSERT_TRUE(QTest::qWaitFor([&] { return MapHeight() == pWindow->GetCanvas()->height() - 28; }));
  EXPECT_DOUBLE_EQ(pWindow->GetScale(), Zoomed);
}

// The vertical bar holds world y with its handle inverted: a page-step add moves down.
TEST_F(MemoryUsageWindowTest, InvertedPageStep) {
  Add(MEMMAP_REGION, 0, 0x80000);
  Add(MEMMAP_REGION, 0x80000, 0x80000);
  Layout();
  pWindow->Update();
  ASSERT_EQ(pWindow->ShowRegion(0x80000, 0x100), 0);
  QScrollBar* pBar = pWindow->findChild<QScrollBar*>("verticalScrollBar");
  const int Before = pBar->value();
  ASSERT_GT(Before, pBar->pageStep());
  const double LowBefore = S().viewY;
  pBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(pBar->value(), Before - pBar->pageStep());
  EXPECT_LT(S().viewY, LowBefore);
  pBar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(pBar->value(), pBar->maximum());
}

// The firmware's lists as columns: at fit-all the blocks of each column cover its top-level
// entries in address order, which are readelf's allocated sections and nm's sized symbols.
TEST_F(MemoryUsageWindowTest, FirmwareLayoutBesideReadelf) {
  OpenFirmware();
  ASSERT_EQ(S().aColumns.size(), 2u);
  std::map<U64, std::string> Sections; // top-level candidates by start: readelf -S
  for (const RE_SECTION& s : ReadelfSections(_Firmware)) {
    const bool Mapped =
        s.Flags.find('A') != std::string::npos || s.Flags.find('X') != std::string::npos;
    if (Mapped && s.Size) Sections.emplace(s.Addr, s.Name);
  }
  std::map<U64, U64> SymbolSizes; // sized FUNC and OBJECT entries: start -> size
  for (const RE_SYMBOL& s : ReadelfSymbols(_Firmware)) {
    if ((s.Type == "FUNC" || s.Type == "OBJECT") && s.Size && s.Name[0] != '$')
      SymbolSizes[s.Type == "FUNC" ? s.Value & ~(U64)1 : s.Value] = s.Size;
  }
  for (const MEMUSAGE_COLUMN& Col : S().aColumns) {
    SCOPED_TRACE(Col.Type);
    std::vector<U32> Covered;
    U64 LastAddr = 0;
    for (const MEMUSAGE_BLOCK& b : Col.Blocks) {
      ASSERT_LE(b.pFirst->ListIndex, b.pLast->ListIndex);
      EXPECT_GE(b.pFirst->Addr, LastAddr); // ascending
      LastAddr = b.pLast->Addr;
      if (b.Mode != MEMUSAGE_TINY) {
        EXPECT_EQ(b.pFirst, b.pLast);
      }
      for (U32 i = b.pFirst->ListIndex; i <= b.pLast->ListIndex; i++) {
        MEMORY_SEGMENT* p = nullptr;
        ASSERT_EQ(MEMMAP_GetSegment(Col.Type, (int)i, &p), 0);
        if (p->Depth == 0) Covered.push_back(i);
      }
    }
    std::vector<U32> TopLevel;
    for (U32 i = 0; i < MEMMAP_GetCount(Col.Type); i++) {
      MEMORY_SEGMENT* p = nullptr;
      ASSERT_EQ(MEMMAP_GetSegment(Col.Type, (int)i, &p), 0);
      if (p->Depth == 0) TopLevel.push_back(i);
      if (Col.Type == MEMMAP_SECTION) {
        ASSERT_TRUE(Sections.count(p->Addr)) << std::hex << p->Addr;
      } else {
        ASSERT_TRUE(SymbolSizes.count(p->Addr)) << std::hex << p->Addr;
        EXPECT_EQ(SymbolSizes[p->Addr], p->Size);
      }
    }
    EXPECT_EQ(Covered, TopLevel);
  }
  EXPECT_TRUE(pWindow->GetWindowTitle().startsWith("Memory Usage  "));
}

// A mouse event on the canvas at a time of the test's own clock.
void _Send(QWidget* pCanvas, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button,
           Qt::MouseButtons Buttons, ulong Time, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
  QMouseEvent Event(Type, QPointF(Pos), pCanvas->mapToGlobal(QPointF(Pos)), Button, Buttons, Mods);
  Event.setTimestamp(Time);
  QApplication::sendEvent(pCanvas, &Event);
}

class MemoryUsageInputTest : public MemoryUsageWindowTest {
protected:
  void SetUp() override {
    MemoryUsageWindowTest::SetUp();
    Add(MEMMAP_REGION, 0, 0x80000, "low");
    Add(MEMMAP_REGION, 0x80000, 0x80000, "high");
    Layout();
    ASSERT_EQ(pWindow->ShowRegion(0x40000, 0x1000), 0);
    pCanvas = pWindow->GetCanvas();
    Mid = QPoint((int)(S().aColumns[0].Left + S().aColumns[0].Width / 2), (S().Y0 + S().Y1) / 2);
  }
  void Drag(QPoint d, ulong Time) {
    _Send(pCanvas, QEvent::MouseButtonPress, Mid, Qt::LeftButton, Qt::LeftButton, Time);
    for (int i = 1; i <= 4; i++)
      _Send(pCanvas, QEvent::MouseMove, Mid + d * i / 4, Qt::NoButton, Qt::LeftButton, Time + i);
    _Send(pCanvas, QEvent::MouseButtonRelease, Mid + d, Qt::LeftButton, Qt::NoButton, Time + 5);
  }
  QWidget* pCanvas = nullptr;
  QPoint Mid;
};

// Drags: straight up pans, to the right zooms to the band, 30 pixels chooses nothing.
TEST_F(MemoryUsageInputTest, Drags) {
  struct CASE {
    QPoint d;
    bool Pans, Zooms;
  } aCases[] = {{{0, -40}, true, false}, {{40, 0}, false, true}, {{15, 15}, false, false}};
  ulong Time = 1000;
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.d.x() * 100 + c.d.y());
    ASSERT_EQ(pWindow->ShowRegion(0x40000, 0x1000), 0);
    const double Scale = pWindow->GetScale();
    const double Low = S().viewY;
    Drag(c.d, Time += 1000);
    EXPECT_EQ(pWindow->GetScale() != Scale, c.Zooms);
    if (!c.Zooms) {
      EXPECT_EQ(S().viewY != Low, c.Pans);
    }
    if (c.Pans) {
      EXPECT_NEAR(S().viewY, Low - 40 * Scale, 2 * Scale + 1);
    }
    EXPECT_EQ(S().pSelFirst, nullptr); // no drag is a click
  }
}

// Clicks: a second click within 200 ms is only noted; a right click selects.
TEST_F(MemoryUsageInputTest, Clicks) {
  auto Click = [&](ulong Time, Qt::MouseButton Button) {
    _Send(pCanvas, QEvent::MouseButtonPress, Mid, Button, Button, Time);
    _Send(pCanvas, QEvent::MouseButtonRelease, Mid, Button, Qt::NoButton, Time + 1);
  };
  Click(5000, Qt::LeftButton);
  ASSERT_NE(S().pSelFirst, nullptr);
  EXPECT_EQ(S().pSelFirst->Addr, 0u);
  pWindow->UnselectAll();
  Click(5150, Qt::LeftButton);
  EXPECT_EQ(S().pSelFirst, nullptr);
  Click(5400, Qt::LeftButton);
  EXPECT_NE(S().pSelFirst, nullptr);
  pWindow->UnselectAll();
  _Send(pCanvas, QEvent::MouseButtonPress, Mid, Qt::RightButton, Qt::RightButton, 9000);
  ASSERT_NE(S().pSelFirst, nullptr);
  EXPECT_EQ(S().pSelFirst->Addr, 0u);
  _Send(pCanvas, QEvent::MouseButtonRelease, Mid, Qt::RightButton, Qt::NoButton, 9001);
}

// A double click, Return and Space zoom to the selection: the region fills the map area.
TEST_F(MemoryUsageInputTest, ZoomToSelection) {
  for (int Way = 0; Way < 3; Way++) {
    SCOPED_TRACE(Way);
    ASSERT_EQ(pWindow->ShowRegion(0x40000, 0x1000), 0);
    pWindow->SelectRegion(MEMMAP_REGION, 0x80000); // "high", above the view
    ASSERT_NE(S().pSelFirst, nullptr);
    if (Way == 0)
      _Send(pCanvas, QEvent::MouseButtonDblClick, Mid, Qt::LeftButton, Qt::LeftButton, 70000);
    else
      QTest::keyClick(pCanvas, Way == 1 ? Qt::Key_Return : Qt::Key_Space);
    EXPECT_NEAR(S().viewH, 0x80000, 0x80000 * 0.01);
    EXPECT_NEAR(ViewCentre(), 0x80000 + 0x40001, 0x80000 * 0.01);
  }
}

// Home, End, Up at the top and Page Up at the maximum.
TEST_F(MemoryUsageInputTest, Keys) {
  QScrollBar* pBar = pWindow->findChild<QScrollBar*>("verticalScrollBar");
  QTest::keyClick(pCanvas, Qt::Key_Home);
  ASSERT_NE(S().pSelFirst, nullptr);
  EXPECT_EQ(S().pSelFirst->Addr, 0x80000u);
  EXPECT_EQ(pBar->value(), pBar->maximum()); // centred on the top as far as the view goes
  QTest::keyClick(pCanvas, Qt::Key_End);
  EXPECT_EQ(S().pSelFirst->Addr, 0u);
  EXPECT_NEAR(S().viewY + S().viewH / 2, S().viewH / 2, 2); // as low as the view goes
  QTest::keyClick(pCanvas, Qt::Key_Up);
  EXPECT_EQ(S().pSelFirst->Addr, 0x80000u);
  QTest::keyClick(pCanvas, Qt::Key_Up); // at the top: kept, the view on its upper edge
  EXPECT_EQ(S().pSelFirst->Addr, 0x80000u);
  EXPECT_EQ(pBar->value(), pBar->maximum());
  pWindow->UnselectAll();
  pBar->setValue(pBar->maximum());
  QTest::keyClick(pCanvas, Qt::Key_PageUp);
  ASSERT_NE(S().pSelFirst, nullptr);
  EXPECT_EQ(S().pSelFirst->Addr, 0x80000u);
}

// Ctrl+wheel zooms in and keeps the address under the mouse at its height.
TEST_F(MemoryUsageInputTest, CtrlWheelKeepsTheAddressUnderTheMouse) {
  const QPoint Pos = Mid + QPoint(0, -60);
  _Send(pCanvas, QEvent::MouseMove, Pos, Qt::NoButton, Qt::NoButton, 100);
  const U64 Before = S().MouseDisplay;
  const double Scale = pWindow->GetScale();
  QWheelEvent Wheel(QPointF(Pos), pCanvas->mapToGlobal(QPointF(Pos)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(pCanvas, &Wheel);
  EXPECT_LT(pWindow->GetScale(), Scale);
  const U64 After = MEMUSAGE_DisplayAt(S().Gaps, S().sy, S().ToWorld.map(QPointF(Pos)).y());
  EXPECT_NEAR((double)After, (double)Before, 2 * Scale + 1);
}

// A pinch to 1.5 times moves the slider down by a tenth of its range from where it started,
// keeping the address under the mouse at its height.
TEST_F(MemoryUsageInputTest, Pinch) {
  const QPoint Pos = Mid + QPoint(0, 40);
  _Send(pCanvas, QEvent::MouseMove, Pos, Qt::NoButton, Qt::NoButton, 100);
  const U64 Before = S().MouseDisplay;
  QSlider* pSlider = pWindow->findChild<QSlider*>("zoomSlider");
  const int Start = pSlider->value();
  QPinchGesture Gesture;
  Gesture.setTotalScaleFactor(1.5);
  pWindow->OnPinchGestureEvent(&Gesture);
  EXPECT_EQ(pSlider->value(), (int)(Start - pSlider->maximum() / 5.0 * 0.5));
  const U64 After = MEMUSAGE_DisplayAt(S().Gaps, S().sy, S().ToWorld.map(QPointF(Pos)).y());
  EXPECT_NEAR((double)After, (double)Before, 2 * pWindow->GetScale() + 1);
}

// nm -S's address and size of a symbol; false when nm does not list it.
bool _NmSymbol(const std::string& Name, U64* pAddr, U64* pSize) {
  FILE* pPipe = popen(("arm-none-eabi-nm -S " + _Firmware).c_str(), "r");
  if (pPipe == nullptr) return false;
  char acLine[512];
  bool Found = false;
  while (!Found && fgets(acLine, sizeof(acLine), pPipe)) {
    std::istringstream Line(acLine);
    std::string Addr, Size, Kind, Sym;
    if (Line >> Addr >> Size >> Kind >> Sym && Sym == Name) {
      *pAddr = std::stoull(Addr, nullptr, 16);
      *pSize = std::stoull(Size, nullptr, 16);
      Found = true;
    }
  }
  pclose(pPipe);
  return Found;
}

// The firmware with the committed memory map loaded: three columns whose fills show in a grab,
// and main's tool tip with nm's address and size. Run on the X server as well.
TEST_F(MemoryUsageWindowTest, PaintAndToolTip) {
  const QString Map = QStringLiteral(TAVIO_SOURCE_DIR "/tests/fixtures/xml/memmap.xml");
  ASSERT_GT(MEMMAP_LoadFile(Map.toUtf8().constData()), 0);
  OpenFirmware();
  ASSERT_EQ(S().aColumns.size(), 3u);
  U64 MainAddr = 0, MainSize = 0;
  ASSERT_TRUE(_NmSymbol("main", &MainAddr, &MainSize));
  MainAddr &= ~(U64)1;
  // Each column's fill just right of its left edge, in the middle of an entry fitted to the view:
  // the FLASH region, the section and the symbol that hold main.
  const QColor aFills[] = {QColor(0xF2, 0xF2, 0xF7), GetShadedBaseColor(0),
                           QColor(0xFF, 0xFD, 0xF7)};
  const U64 aAddrs[] = {0x08000000, MainAddr, MainAddr};
  for (int Type = 0; Type < 3; Type++) {
    SCOPED_TRACE(Type);
    MEMORY_SEGMENT* pSeg = nullptr;
    ASSERT_EQ(MEMMAP_GetSegment(Type, MEMMAP_Find(Type, MEMMAP_KEY_START, aAddrs[Type]), &pSeg), 0);
    ASSERT_LE(pSeg->Addr, aAddrs[Type]);
    pWindow->ScaleToFitFile(pSeg->DisplayAddr, pSeg->Size);
    const double y = MEMUSAGE_WorldY(S().Gaps, S().sy, pSeg->DisplayAddr + pSeg->Size / 2);
    const QPointF Px = S().ToPixel.map(QPointF(S().aColumns[Type].Left + 3, y));
    const QImage Grab = pWindow->GetCanvas()->grab().toImage();
    ASSERT_FALSE(Grab.isNull());
    if (Type == MEMMAP_SYMBOL && QDir().mkpath(QStringLiteral(TAVIO_SCREENSHOT_DIR)))
      Grab.save(QStringLiteral(TAVIO_SCREENSHOT_DIR "/memory_usage_window.png"));
    const QPoint At((int)Px.x(), (int)Px.y());
    EXPECT_EQ(Grab.pixelColor(At).name().toStdString(), aFills[Type].name().toStdString());
  }
  const QPoint Centre(0, (S().Y0 + S().Y1) / 2);
  // main hovered: the entry tool tip once the delay ran out.
  pWindow->activateWindow();
  pWindow->OnFocusChanged(true);
  const QPoint Pos((int)(S().aColumns[2].Left + S().aColumns[2].Width / 4), Centre.y());
  QMouseEvent Move(QEvent::MouseMove, QPointF(Pos), pWindow->GetCanvas()->mapToGlobal(QPointF(Pos)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(pWindow->GetCanvas(), &Move);
  QTimer* pTimer = nullptr;
  for (QTimer* p : pWindow->findChildren<QTimer*>())
    if (p->isActive() && p->interval() == 900) pTimer = p;
  ASSERT_NE(pTimer, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(pWindow));
  QMetaObject::invokeMethod(pWindow, "OnTooltipDelayTimeout", Qt::DirectConnection);
  const U32 Digits = 8;
  EXPECT_EQ(CToolTip::GetInstance()->GetTitle().toStdString(),
            ("main: " + StrConv::HexToStr(MainAddr, Digits, false, true, false) + ", " +
             StrConv::ScaledValueToStr(MainSize, 1, false, false, 1) + " Byte")
                .toStdString());
  EXPECT_TRUE(pWindow->GetWindowTitle().startsWith("Memory Usage  "));
}

// A right click selects before the menu opens; the menu holds the window's commands in their
// groups; a point off the canvas and an empty window open none. A menu asked for by the
// keyboard opens on the middle of the visible part of the selection.
TEST_F(MemoryUsageInputTest, ContextMenu) {
  _Send(pCanvas, QEvent::MouseButtonPress, Mid, Qt::RightButton, Qt::RightButton, 9000);
  _Send(pCanvas, QEvent::MouseButtonRelease, Mid, Qt::RightButton, Qt::NoButton, 9001);
  ASSERT_NE(S().pSelFirst, nullptr);
  {
    TEST_MENU_WATCH Watch;
    pWindow->ShowContextMenu(pCanvas->mapTo(pWindow, Mid));
    ASSERT_TRUE(Watch.Opened);
    EXPECT_TRUE(Watch.FlagWhileOpen);
    QStringList Own;
    for (const QString& e : Watch.Entries)
      if (e == "-" || e.contains("Zoom") || e.contains("Show All") || e.contains("Go To") ||
          e.contains("Edit Regions") || e.contains("Toolbar"))
        Own << e;
    Own.removeDuplicates(); // the separators collapse into one "-"
    EXPECT_EQ(Own, QStringList({"-", "Zoom &In", "Zoom &Out", "&Show All Regions", "&Go To...",
                                "&Edit Regions...", "&Toolbar"}));
    EXPECT_EQ(Watch.Entries.count("-"), 4);
  }
  EXPECT_FALSE(IsContextMenuOpen());
  {
    TEST_MENU_WATCH Watch; // on the vertical scroll bar, off the canvas
    QScrollBar* pBar = pWindow->findChild<QScrollBar*>("verticalScrollBar");
    pWindow->ShowContextMenu(pBar->mapTo(pWindow, pBar->rect().center()));
    QTest::qWait(20);
    EXPECT_FALSE(Watch.Opened);
  }
  // The selection fills the view: the middle of the map area.
  QContextMenuEvent Keyboard(QContextMenuEvent::Keyboard, QPoint(), QPoint(1, 1));
  const QPoint Centre = QRect(S().X0, S().Y0, S().X1 - S().X0 + 1, S().Y1 - S().Y0 + 1).center();
  const QPoint At = pWindow->GetContextMenuPos(&Keyboard);
  EXPECT_LE((At - pCanvas->mapTo(pWindow, Centre)).manhattanLength(), 2);
  QContextMenuEvent Mouse(QContextMenuEvent::Mouse, QPoint(), pWindow->mapToGlobal(QPoint(7, 9)));
  EXPECT_EQ(pWindow->GetContextMenuPos(&Mouse), QPoint(7, 9));
  pWindow->Clear();
  pWindow->Update();
  TEST_MENU_WATCH Watch;
  pWindow->ShowContextMenu(pCanvas->mapTo(pWindow, Mid));
  QTest::qWait(20);
  EXPECT_FALSE(Watch.Opened);
}

// Left and Right move to the entry of the neighbouring column at the selection's height and
// bring that column into view; at the outer columns the selection stays.
TEST_F(MemoryUsageWindowTest, LeftRightKeys) {
  Add(MEMMAP_REGION, 0x1000, 0x1000, "region");
  Add(MEMMAP_SECTION, 0x1000, 0x800, ".text");
  Add(MEMMAP_SECTION, 0x1800, 0x800, ".data");
  Add(MEMMAP_SYMBOL, 0x1900, 0x100, "counter");
  Add(MEMMAP_SYMBOL, 0x1A00, 0x100, "buffer");
  Layout();
  pWindow->resize(220, 400); // narrower than the three columns
  ASSERT_TRUE(QTest::qWaitFor([&] { return S().X1 + 1 == pWindow->GetCanvas()->width(); }));
  pWindow->ScaleToFitAllRegions();
  QScrollBar* pHBar = pWindow->findChild<QScrollBar*>("horizontalScrollBar");
  ASSERT_GT(pHBar->maximum(), 0);
  // Scrolled to the right end, so the selected rightmost column is in view whatever the
  // columns' text widths; Right there has no column to go to and leaves the view.
  pHBar->setValue(pHBar->maximum());
  ASSERT_LT(S().aColumns[MEMMAP_SYMBOL].Left, S().viewX + S().viewW);
  QWidget* pCanvas = pWindow->GetCanvas();
  pWindow->SelectRegion(MEMMAP_SYMBOL, 0x1900);
  ASSERT_NE(S().pSelFirst, nullptr);
  struct CASE {
    Qt::Key Key;
    int Type;
    U64 Addr;
  } aCases[] = {
      {Qt::Key_Right, MEMMAP_SYMBOL, 0x1900},  {Qt::Key_Left, MEMMAP_SECTION, 0x1800},
      {Qt::Key_Left, MEMMAP_REGION, 0x1000},   {Qt::Key_Left, MEMMAP_REGION, 0x1000},
      {Qt::Key_Right, MEMMAP_SECTION, 0x1800}, {Qt::Key_Right, MEMMAP_SYMBOL, 0x1900},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Type);
    QTest::keyClick(pCanvas, c.Key);
    ASSERT_NE(S().pSelFirst, nullptr);
    EXPECT_EQ(S().pSelFirst->Type, c.Type);
    EXPECT_EQ(S().pSelFirst->Addr, c.Addr);
    const MEMUSAGE_COLUMN& Col = S().aColumns[c.Type];
    EXPECT_LT(Col.Left, S().viewX + S().viewW); // the column is in view
    EXPECT_GT(Col.Left + Col.Width, S().viewX);
  }
  pWindow->UnselectAll();
  QTest::keyClick(pCanvas, Qt::Key_Left);
  EXPECT_EQ(S().pSelFirst, nullptr);
}

// Edit Regions: the dialog over the main window shows the regions; OK replaces them with its
// rows, Cancel keeps them, Save to Project hands the calls to the project as well.
TEST_F(MemoryUsageWindowTest, EditRegions) {
  Add(MEMMAP_REGION, 0x1000, 0x1000, "first");
  Add(MEMMAP_REGION, 0x8000, 0x100, "second");
  Layout();
  QStringList Saved;
  MEMMAPDLG_HOST Host;
  Host.pfMainWindow = [this]() -> QWidget* { return pWindow; };
  Host.pfSaveToProject = [&Saved](const QStringList& Calls) {
    Saved = Calls;
    return 0;
  };
  CMemMapConfigDialog::SetHost(Host);
  QAction* pEdit = pWindow->findChild<QAction*>("actionMemUsageEditSegments");
  auto Regions = [] {
    std::vector<std::pair<U64, std::string>> Out;
    for (U32 i = 0; i < MEMMAP_GetCount(MEMMAP_REGION); i++) {
      MEMORY_SEGMENT* p = nullptr;
      const char* sName = nullptr;
      MEMMAP_GetSegment(MEMMAP_REGION, (int)i, &p);
      MEMMAP_GetSegmentName(p, &sName);
      Out.emplace_back(p->Addr, sName ? sName : "?");
    }
    return Out;
  };
  struct CASE {
    int Button;
    std::vector<std::pair<U64, std::string>> Regions;
    int SavedCalls;
  } aCases[] = {
      {QDialogButtonBox::Cancel, {{0x1000, "first"}, {0x8000, "second"}}, 0},
      {QDialogButtonBox::Ok, {{0x800, "added"}, {0x8000, "second"}}, 0},
      {QDialogButtonBox::Save, {{0x800, "added"}, {0x8000, "second"}}, 2},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Button);
    Saved.clear();
    pWindow->SelectRegion(MEMMAP_REGION, Regions().front().first);
    const auto Before = Regions();
    CPromptAnswerer Prompt;
    QList<std::pair<U64, QString>> Shown;
    PROMPT_ANSWER Answer = PROMPT_Click(c.Button);
    Answer.Action = [&Shown](QDialog* pDialog) {
      auto* pConfig = qobject_cast<CMemMapConfigDialog*>(pDialog);
      ASSERT_NE(pConfig, nullptr);
      const QAddrRanges Rows = pConfig->GetRegions();
      for (int i = 0; i < Rows.size(); i++)
        Shown.append({Rows[i].Start, pConfig->GetRegionNames().value(i)});
      pConfig->RemoveRegion(0);
      pConfig->AddRegion("added", 0x800, 0x200);
    };
    Prompt.Push(Answer);
    pEdit->trigger();
    EXPECT_EQ(Prompt.Pending(), 0);
    ASSERT_FALSE(Shown.isEmpty());
    ASSERT_EQ((size_t)Shown.size(), Before.size()); // the dialog shows the map's regions
    for (size_t i = 0; i < Before.size(); i++) {
      EXPECT_EQ(Shown[(int)i].first, Before[i].first);
      EXPECT_EQ(Shown[(int)i].second.toStdString(), Before[i].second);
    }
    EXPECT_EQ(Regions(), c.Regions);
    EXPECT_EQ(Saved.size(), c.SavedCalls);
    if (c.Button != QDialogButtonBox::Cancel) {
      EXPECT_EQ(S().pSelFirst, nullptr); // the old entries are gone
    }
  }
  CMemMapConfigDialog::SetHost(MEMMAPDLG_HOST());
}

// What the window told the rest of the program on a selection.
struct SELECTION_TOLD {
  std::vector<U64> Insts;
  std::vector<CSrcLoc> Locs;
};
void _Listen(CMemoryUsageWindow* pWindow, SELECTION_TOLD* pTold, QObject* pContext) {
  QObject::connect(pWindow, &CWindow::InstSelected, pContext,
                   [pTold](U64 Addr) { pTold->Insts.push_back(Addr); });
  QObject::connect(pWindow, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected), pContext,
                   [pTold](CSrcLoc Loc, int) { pTold->Locs.push_back(Loc); });
}

// Every symbol of the firmware selected on its own: the file and line gdb's "info line *ADDR"
// gives, else the address.
TEST_F(MemoryUsageWindowTest, SelectedSymbolsBesideGdb) {
  // Opened as a session opens it: the symbol database holds the program file.
  ASSERT_EQ(ELF_Open(QString::fromStdString(_Firmware)), 0);
  struct CLOSE {
    ~CLOSE() { ELF_Close(); }
  } Close;
  pWindow->Init();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->GetCanvas()->height() > 300; }));
  const U32 n = MEMMAP_GetCount(MEMMAP_SYMBOL);
  ASSERT_GT(n, 3u);
  std::string Command = "gdb-multiarch -batch";
  for (U32 i = 0; i < n; i++)
    Command += " -ex 'info line *0x" +
               QString::number(MEMUSAGE_Seg(MEMMAP_SYMBOL, (int)i)->Addr, 16).toStdString() + "'";
  std::istringstream Out(TEST_RunTool(Command + " " + _Firmware + " 2>&1"));
  std::vector<std::string> Answers; // one line per address
  for (std::string sLine; std::getline(Out, sLine);)
    if (sLine.rfind("Line ", 0) == 0 || sLine.rfind("No line number", 0) == 0)
      Answers.push_back(sLine);
  ASSERT_EQ(Answers.size(), n) << Command;
  int Lines = 0;
  for (U32 i = 0; i < n; i++) {
    const MEMORY_SEGMENT* p = MEMUSAGE_Seg(MEMMAP_SYMBOL, (int)i);
    SCOPED_TRACE(Answers[i]);
    pWindow->ScaleToFitFile(p->DisplayAddr, p->Size); // drawn on its own, not in a group
    SELECTION_TOLD Told;
    QObject Context;
    _Listen(pWindow, &Told, &Context);
    pWindow->SelectSegment(p);
    ASSERT_EQ(S().pSelFirst, p);
    ASSERT_EQ(Told.Insts.size() + Told.Locs.size(), 1u);
    if (Answers[i].rfind("Line ", 0) == 0) {
      const int Line = std::stoi(Answers[i].substr(5));
      const size_t q = Answers[i].find('"');
      const std::string File = Answers[i].substr(q + 1, Answers[i].find('"', q + 1) - q - 1);
      ASSERT_EQ(Told.Locs.size(), 1u);
      EXPECT_EQ((int)Told.Locs[0].Line, Line);
      EXPECT_EQ(ELF_GetSrcFilePath(Told.Locs[0].FileNo).section('/', -1).toStdString(),
                QString::fromStdString(File).section('/', -1).toStdString());
      Lines++;
    } else {
      ASSERT_EQ(Told.Insts.size(), 1u);
      EXPECT_EQ(Told.Insts[0], p->Addr);
    }
  }
  EXPECT_GT(Lines, 3); // the functions
}

// Ten 1-byte symbols less than 10 pixels apart in a region are one group: selecting one selects
// the group and tells an address of all ones. A removed gap splits the group: the symbol past
// it is selected alone and tells its address.
TEST_F(MemoryUsageWindowTest, GroupSelection) {
  Add(MEMMAP_REGION, 0x10000, 0xA000, "region");
  for (U64 i = 0; i < 10; i++)
    Add(MEMMAP_SYMBOL, 0x10000 + i * 0x1000, 1, "tiny");
  Add(MEMMAP_SYMBOL, 0x1A800, 1, "past the gap");
  Layout();
  struct CASE {
    int Index;
    U64 First, Last, Told;
  } aCases[] = {{4, 0x10000, 0x19000, ~(U64)0}, {10, 0x1A800, 0x1A800, 0x1A800}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Index);
    const MEMORY_SEGMENT* p = MEMUSAGE_Seg(MEMMAP_SYMBOL, c.Index);
    ASSERT_NE(p, nullptr);
    pWindow->ScaleToFitFile(p->DisplayAddr, 1);
    pWindow->SetScale(1000);
    pWindow->Update();
    SELECTION_TOLD Told;
    QObject Context;
    _Listen(pWindow, &Told, &Context);
    pWindow->SelectSegment(p);
    ASSERT_NE(S().pSelFirst, nullptr);
    EXPECT_EQ(S().pSelFirst->Addr, c.First);
    EXPECT_EQ(S().pSelLast->Addr, c.Last);
    EXPECT_EQ(Told.Insts, std::vector<U64>{c.Told});
    EXPECT_TRUE(Told.Locs.empty());
  }
}

I64 g_FakeNow = 0;
I64 _FakeNow() {
  return g_FakeNow;
}

// The tool-tip delay: 900 ms before the first tip, none within 5 pixels of the last press, and
// none while a key press suppresses tips (1000 ms on the tool tip's clock).
TEST_F(MemoryUsageInputTest, ToolTipDelay) {
  TOOLTIP_SetClock(&_FakeNow);
  g_FakeNow += 10000000;
  CToolTip* pTip = CToolTip::GetInstance();
  pTip->Hide();
  pWindow->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pWindow));
  pWindow->OnFocusChanged(true);
  QTimer* pTimer = nullptr;
  for (QTimer* p : pWindow->findChildren<QTimer*>())
    if (p->isSingleShot() && p->parent() == pWindow) pTimer = p;
  ASSERT_NE(pTimer, nullptr);
  _Send(pCanvas, QEvent::MouseButtonPress, Mid, Qt::LeftButton, Qt::LeftButton, 100);
  _Send(pCanvas, QEvent::MouseButtonRelease, Mid, Qt::LeftButton, Qt::NoButton, 101);
  _Send(pCanvas, QEvent::MouseMove, Mid + QPoint(4, -5), Qt::NoButton, Qt::NoButton, 102);
  EXPECT_FALSE(pTimer->isActive()); // within 5 pixels of the press
  const QPoint Away = Mid + QPoint(0, -40);
  _Send(pCanvas, QEvent::MouseMove, Away, Qt::NoButton, Qt::NoButton, 103);
  EXPECT_TRUE(pTimer->isActive());
  EXPECT_EQ(pTimer->interval(), 900);
  pTimer->stop();
  QTest::keyClick(pCanvas, Qt::Key_Shift); // any key suppresses tips for 1000 ms
  g_FakeNow += 999;
  QMetaObject::invokeMethod(pWindow, "OnTooltipDelayTimeout", Qt::DirectConnection);
  EXPECT_NE(pTip->GetRequest(), TOOLTIP_REQUEST_SHOW);
  g_FakeNow += 2;
  QMetaObject::invokeMethod(pWindow, "OnTooltipDelayTimeout", Qt::DirectConnection);
  EXPECT_EQ(pTip->GetRequest(), TOOLTIP_REQUEST_SHOW);
  EXPECT_TRUE(pTip->GetTitle().startsWith("low: ")) << pTip->GetTitle().toStdString();
  pTip->show(); // on screen (its own timers place it; shown here at once)
  ASSERT_TRUE(pTip->isVisible());
  _Send(pCanvas, QEvent::MouseMove, Away + QPoint(0, 10), Qt::NoButton, Qt::NoButton, 104);
  EXPECT_EQ(pTimer->interval(), 75); // a tip on screen follows quickly
  pTip->Hide();
  TOOLTIP_SetClock(nullptr);
}

// The visible range of an entry at world y 0x1000 (Addr 0x8000, 0x1000 bytes) for a view of
// 0x200 units, by which of its ends run past the view.
TEST(MemoryUsageVisibleRange, ByClippedEnds) {
  MEMORY_SEGMENT Seg = {};
  Seg.Addr = 0x8000;
  Seg.Size = 0x1000;
  struct CASE {
    double viewY;
    bool Top, Bottom;
    U64 First, Last;
  } aCases[] = {
      {0x1400, true, true, 0x8400, 0x8600},   // the entry fills the view
      {0x0F00, true, false, 0x8000, 0x8100},  // its bottom in view
      {0x1F00, false, true, 0x8F00, 0x8FFF},  // its top in view
      {0x0800, false, false, 0x8000, 0x8FFF}, // wholly in view
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.viewY);
    const MEMUSAGE_RANGE r = MEMUSAGE_VisibleRange(&Seg, 0x1000, c.viewY, 0x200, c.Top, c.Bottom);
    EXPECT_EQ(r.First, c.First);
    EXPECT_EQ(r.Last, c.Last);
  }
}

// Whether the grab holds a pixel of the colour in the rectangle.
bool _HasColour(const QImage& Image, const QRect& Rect, const QColor& Colour) {
  const QRect r = Rect.intersected(Image.rect());
  for (int y = r.top(); y <= r.bottom(); y++)
    for (int x = r.left(); x <= r.right(); x++)
      if (Image.pixelColor(x, y) == Colour) return true;
  return false;
}

// A region that fills the view gets a dash at both ends of its labels; one wholly in view gets
// none. A thin symbol drawn the small way keeps its fill. A rubber band shades the canvas.
TEST_F(MemoryUsageWindowTest, PaintDashesSmallEntriesAndBand) {
  Add(MEMMAP_REGION, 0, 0x100000, "big");
  Add(MEMMAP_SYMBOL, 0x1000, 0x10, "thin");
  Layout();
  QWidget* pCanvas = pWindow->GetCanvas();
  const MEMUSAGE_COLUMN& Col = S().aColumns[0];
  // The strip right of the label rectangle, where the dashes start.
  const int x0 = (int)(Col.Left + Col.Width - S().CharW) + 3;
  const int w = std::max(1, (int)S().CharW - 5);
  const QRect TopStrip(x0, S().Y0 - (int)S().LineH, w, 2 * (int)S().LineH);
  const QRect BottomStrip(x0, S().Y1 - (int)S().LineH, w, 2 * (int)S().LineH);
  const QColor Dash(Qt::darkGray);
  pWindow->ScaleToFitFile(0x80000, 0x1000); // inside the region: both ends clipped
  QImage Grab = pCanvas->grab().toImage();
  EXPECT_TRUE(_HasColour(Grab, TopStrip, Dash));
  EXPECT_TRUE(_HasColour(Grab, BottomStrip, Dash));
  pWindow->ScaleToFitAllRegions(); // wholly in view
  Grab = pCanvas->grab().toImage();
  EXPECT_FALSE(_HasColour(Grab, TopStrip, Dash));
  EXPECT_FALSE(_HasColour(Grab, BottomStrip, Dash));
  // The symbol a third of a line tall: drawn small, its fill near its right edge.
  const MEMORY_SEGMENT* pThin = MEMUSAGE_Seg(MEMMAP_SYMBOL, 0);
  pWindow->ScaleToFitFile(pThin->DisplayAddr, (U64)(0x10 * MapHeight() / (S().LineH * 0.6)));
  const double h = 0x10 / S().sy;
  ASSERT_LT(h, S().LineH);
  ASSERT_GE(h, std::max(1.0, S().LineH / 3));
  ASSERT_EQ(S().aColumns[1].Blocks.size(), 1u);
  EXPECT_EQ(S().aColumns[1].Blocks[0].Mode, MEMUSAGE_SMALL);
  const QRectF R = S().ToPixel.mapRect(QRectF(S().aColumns[1].Left,
                                              MEMUSAGE_WorldY(S().Gaps, S().sy, pThin->DisplayAddr),
                                              S().aColumns[1].Width, 0x10));
  Grab = pCanvas->grab().toImage();
  EXPECT_EQ(Grab.pixelColor((int)(R.right() - 4), (int)R.center().y()).name().toStdString(),
            QColor(0xFF, 0xFD, 0xF7).name().toStdString());
  // A rubber band being dragged: the canvas under it is shaded.
  const QPoint a((int)(Col.Left + 5), S().Y0 + 20), b((int)(Col.Left + 60), S().Y0 + 30);
  const QColor Before = Grab.pixelColor(a + QPoint(20, 5));
  _Send(pCanvas, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton, 50000);
  _Send(pCanvas, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton, 50001);
  ASSERT_EQ(S().Drag, MEMUSAGE_STATE::DRAG_BAND);
  Grab = pCanvas->grab().toImage();
  EXPECT_NE(Grab.pixelColor(a + QPoint(20, 5)), Before);
  pWindow->CancelOperation();
  Grab = pCanvas->grab().toImage();
  EXPECT_EQ(Grab.pixelColor(a + QPoint(20, 5)), Before);
}

// Every symbol of a C++ program hovered: its tool tip names it by its qualified name as gdb's
// "info symbol" does (one entry standing for aliases takes one of nm's names); functions carry
// the parameter list of the debug information.
TEST_F(MemoryUsageWindowTest, FunctionNamesBesideGdb) {
  const std::string Cpp =
      std::string(TAVIO_SOURCE_DIR) + "/tests/fixtures/firmware/sim/cpp_m3_O0.elf";
  ASSERT_EQ(ELF_Open(QString::fromStdString(Cpp)), 0);
  struct CLOSE {
    ~CLOSE() { ELF_Close(); }
  } Close;
  pWindow->Init();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->GetCanvas()->height() > 300; }));
  pWindow->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pWindow));
  pWindow->OnFocusChanged(true);
  const int c = (int)S().aColumns.size() - 1;
  ASSERT_EQ(S().aColumns[c].Type, MEMMAP_SYMBOL);
  int Checked = 0;
  for (U32 i = 0; i < MEMMAP_GetCount(MEMMAP_SYMBOL); i++) {
    const MEMORY_SEGMENT* p = MEMUSAGE_Seg(MEMMAP_SYMBOL, (int)i);
    const QString Gdb = QString::fromStdString(
        TEST_RunTool("gdb-multiarch -batch -ex 'info symbol 0x" +
                     QString::number(p->Addr, 16).toStdString() + "' " + Cpp));
    pWindow->ScaleToFitFile(p->DisplayAddr, p->Size);
    const double y = MEMUSAGE_WorldY(S().Gaps, S().sy, p->DisplayAddr + p->Size / 2);
    const QPoint Pos = S().ToPixel.map(QPointF(S().aColumns[c].Left + 5, y)).toPoint();
    _Send(pWindow->GetCanvas(), QEvent::MouseMove, Pos, Qt::NoButton, Qt::NoButton, 100 + i);
    CToolTip::GetInstance()->Suppress(0);
    QMetaObject::invokeMethod(pWindow, "OnTooltipDelayTimeout", Qt::DirectConnection);
    const QString Title = CToolTip::GetInstance()->GetTitle();
    SCOPED_TRACE(Title.toStdString() + " | " + Gdb.toStdString());
    const QString Name = Title.left(Title.lastIndexOf(QStringLiteral(": ")));
    const QString GdbName = Gdb.section(QStringLiteral(" in section"), 0, 0).trimmed();
    if (p->AliasIndex) {
      const QString Nm = QString::fromStdString(TEST_RunTool("arm-none-eabi-nm -C " + Cpp));
      EXPECT_TRUE(Nm.contains(QString::number(p->Addr, 16).rightJustified(8, '0') + " T " +
                              Name.section('(', 0, 0) + "\n"));
    } else {
      EXPECT_EQ(Name.section('(', 0, 0).toStdString(), GdbName.section('(', 0, 0).toStdString());
    }
    if (GdbName.contains('(')) {
      EXPECT_TRUE(Name.contains('(')); // the debug information's parameter list
    }
    Checked++;
  }
  EXPECT_GT(Checked, 3);
}

} // namespace
