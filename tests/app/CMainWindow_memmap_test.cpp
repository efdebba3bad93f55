// The memory-map commands on the real main window (offscreen): Target.AddMemorySegment and
// Target.LoadMemoryMap as the console hands them their arguments.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/CMainWindow.h"
#include "symbols/symdb.h"
#include "gui/windows/memory/CMemMapConfigDialog.h"
#include "gui/windows/memory/CMemoryUsageWindow.h"
#include "gui/windows/memory/CMemoryUsageWindow_priv.h"
#include "script/projscript.h"
#include "script/action.h"
#include "symbols/memmap.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_menu.h"
#include "tests/support/test_prompt.h"

namespace {

CMainWindow* _Main() {
  return TEST_MainWindow("app_mainwindow_memmap_test");
}

struct REGION {
  U64 Addr, Size;
  std::string Name;
  bool operator==(const REGION& o) const {
    return Addr == o.Addr && Size == o.Size && Name == o.Name;
  }
};
void PrintTo(const REGION& r, std::ostream* os) {
  *os << std::hex << r.Addr << "+" << r.Size << " " << r.Name;
}

std::vector<REGION> _Regions() {
  std::vector<REGION> Out;
  for (U32 i = 0; i < MEMMAP_GetCount(MEMMAP_REGION); i++) {
    MEMORY_SEGMENT* p = nullptr;
    MEMMAP_GetSegment(MEMMAP_REGION, (int)i, &p);
    const char* sName = "";
    MEMMAP_GetSegmentName(p, &sName);
    Out.push_back({p->Addr, p->Size, sName});
  }
  return Out;
}

// The memory usage window, made on first use: a Window command names it.
CMemoryUsageWindow* _MadeWindow() {
  EXPECT_EQ(TEST_RunCommandSlot(_Main(), "Window.Show", {"\"Memory Usage\""}), "");
  return CMemoryUsageWindow::GetIfCreated();
}

class CMemMapCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    _Main();
    MEMMAP_Clear(MEMMAP_REGION);
    MEMMAP_UpdateLayout();
  }
  void TearDown() override { MEMMAP_Clear(MEMMAP_REGION); }
  // The main window shown with its memory usage window; the regions Low (0x0) and High
  // (0x8000), 0x1000 bytes each, when asked.
  static CMemoryUsageWindow* ShowWindow(bool LowAndHigh) {
    CMemoryUsageWindow* pWindow = _MadeWindow();
    EXPECT_NE(pWindow, nullptr);
    _Main()->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(_Main()));
    TEST_RunCommandSlot(_Main(), "Target.AddMemorySegment", {"\"Low\"", "0x0", "0x1000"});
    if (LowAndHigh)
      TEST_RunCommandSlot(_Main(), "Target.AddMemorySegment", {"\"High\"", "0x8000", "0x1000"});
    return pWindow;
  }
};

// Each row runs on the regions the rows before it left.
TEST_F(CMemMapCommandTest, AddMemorySegment) {
  struct CASE {
    QStringList Args;
    QString Result;
    std::vector<REGION> Regions;
  };
  const CASE aCases[] = {
      {{"\"RAM\"", "20000000", "0x100"}, "", {{0x1312D00, 0x100, "RAM"}}},
      {{"\"Flash\"", "0x0", "010"}, "", {{0, 8, "Flash"}, {0x1312D00, 0x100, "RAM"}}},
      // An empty region, and one outside or across the end of the 32-bit address space, is
      // refused with the argument named.
      {{"\"Empty\"", "0x400", "0"},
       "Invalid parameter: 0",
       {{0, 8, "Flash"}, {0x1312D00, 0x100, "RAM"}}},
      {{"\"High\"", "0x100000000", "1"},
       "Invalid parameter: 0x100000000",
       {{0, 8, "Flash"}, {0x1312D00, 0x100, "RAM"}}},
      {{"\"Across\"", "0xFFFFFF00", "0x200"},
       "Invalid parameter: 0x200",
       {{0, 8, "Flash"}, {0x1312D00, 0x100, "RAM"}}},
      {{"\"Bad\"", "0x400", "ten"},
       "Invalid parameter: ten",
       {{0, 8, "Flash"}, {0x1312D00, 0x100, "RAM"}}},
      {{"\"Bad\"", "0x", "1"},
       "Invalid parameter: 0x",
       {{0, 8, "Flash"}, {0x1312D00, 0x100, "RAM"}}},
      {{"\"Wide\"", "0x1FFFFFFFFFFFFFFFF", "1"},
       "Invalid parameter: 0x1FFFFFFFFFFFFFFFF",
       {{0, 8, "Flash"}, {0x1312D00, 0x100, "RAM"}}},
      {{"\"Wraps\"", "0xFFFFFFFFFFFFF000", "0x2000"},
       "Invalid parameter: 0xFFFFFFFFFFFFF000",
       {{0, 8, "Flash"}, {0x1312D00, 0x100, "RAM"}}},
      {{"\"\"", "0x1312D00", "0x100"},
       "",
       {{0, 8, "Flash"}, {0x1312D00, 0x100, "RAM"}, {0x1312D00, 0x100, ""}}},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Args.join(", ").toStdString());
    QString Result = TEST_RunCommandSlot(_Main(), "Target.AddMemorySegment", c.Args);
    EXPECT_EQ(Result.toStdString(), c.Result.toStdString());
    EXPECT_EQ(_Regions(), c.Regions);
  }
  MEMORY_SEGMENT* p = nullptr;
  ASSERT_EQ(MEMMAP_GetSegment(MEMMAP_REGION, 1, &p), 0);
  EXPECT_EQ(p->DisplayAddr, 8u); // the layout follows every add
}

// The main window puts the memory usage window in its dock; the commands bring it up to date.
TEST_F(CMemMapCommandTest, WindowInDockFollowsRegions) {
  CMemoryUsageWindow* pWindow = _MadeWindow();
  ASSERT_NE(pWindow, nullptr);
  EXPECT_EQ(pWindow->GetName(), "Memory Usage");
  EXPECT_EQ(pWindow->parentWidget()->objectName(), "Memory Usage");
  EXPECT_EQ(
      TEST_RunCommandSlot(_Main(), "Target.AddMemorySegment", {"\"RAM\"", "0x20000000", "0x1000"}),
      "");
  ASSERT_EQ(pWindow->GetState().aColumns.size(), 1u);
  EXPECT_EQ(pWindow->GetState().aColumns[0].Type, MEMMAP_REGION);
  EXPECT_EQ(pWindow->GetState().Bounds.LowAddr, 0x20000000u);
}

// Show.MemoryMap on regions alone: the zoom of ShowRegion and the region at or below the address
// selected, also beyond its end; an address below the map is reported with the window shown.
TEST_F(CMemMapCommandTest, ShowMemoryMap) {
  CMemoryUsageWindow* pWindow = ShowWindow(true);
  ASSERT_NE(pWindow, nullptr);
  const MEMUSAGE_STATE& S = pWindow->GetState();
  struct CASE {
    QStringList Args;
    std::string Result;
    U64 Selected;         // Addr of the selected region; all ones: none
    double Bytes, Centre; // view height and centre (display units); 0: not checked
  } aCases[] = {
      {{"0x100", "10"}, "", 0, 0x80, 0x101},
      {{"0x10", "10"}, "", 0, 0x90, 0x49},
      {{"0x2000", "10"}, "", 0, 0, 0}, // beyond Low's end: still Low
      {{"0x8000", "10"}, "", 0x8000, 0, 0},
      {{"0x8800", "10"}, "Not contained in memory map", ~(U64)0, 0, 0}, // above the last start
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Args.join(", ").toStdString());
    pWindow->UnselectAll();
    EXPECT_EQ(TEST_RunCommandSlot(_Main(), "Show.MemoryMap", c.Args).toStdString(), c.Result);
    EXPECT_TRUE(pWindow->IsVisible());
    if (c.Selected == ~(U64)0) {
      EXPECT_EQ(S.pSelFirst, nullptr);
    } else {
      ASSERT_NE(S.pSelFirst, nullptr);
      EXPECT_EQ(S.pSelFirst->Addr, c.Selected);
    }
    if (c.Bytes) {
      EXPECT_NEAR(S.viewH, c.Bytes, c.Bytes * 0.02);
      // Centring truncates to whole pixels (sy display units each), the scroll value to whole
      // units: the canvas height, which follows the fonts of the window's bars, sets sy.
      EXPECT_NEAR(S.viewY + S.viewH / 2, c.Centre, S.sy + 1) << "sy " << S.sy;
    }
  }
}

TEST_F(CMemMapCommandTest, LoadMemoryMap) {
  const QString Fixture = QStringLiteral(TAVIO_SOURCE_DIR "/tests/fixtures/xml/memmap.xml");
  TEST_RunCommandSlot(_Main(), "Target.AddMemorySegment", {"Old", "0x10", "0x10"});
  EXPECT_EQ(TEST_RunCommandSlot(_Main(), "Target.LoadMemoryMap", {"\"" + Fixture + "\""}), "");
  std::vector<std::string> Names;
  for (const REGION& r : _Regions())
    Names.push_back(r.Name);
  EXPECT_EQ(Names, (std::vector<std::string>{"FLASH", "OTP area (1 KiB), locked", "SRAM1", "SRAM2",
                                             "Peripherals"}));
  QTemporaryDir Dir;
  const QString Missing = Dir.filePath("missing.xml");
  EXPECT_EQ(TEST_RunCommandSlot(_Main(), "Target.LoadMemoryMap", {Missing}),
            "File not found: " + Missing);
  EXPECT_EQ(_Regions().size(), 5u); // a refused load keeps the regions
  const QString Detail = TEST_RunCommandSlot(_Main(), "Target.LoadMemoryMap", {Missing, "extra"});
  EXPECT_FALSE(Detail.isEmpty());
}

// Save to Project on a copy of a project file: one Target.AddMemorySegment call per region
// in OnProjectLoad; the written calls, run as the project runs them, rebuild the regions.
TEST_F(CMemMapCommandTest, SaveToProjectRoundTrip) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("copy.ydebug");
  ASSERT_TRUE(
      QFile::copy(QStringLiteral(TAVIO_SOURCE_DIR "/tests/script/projects/hooks.ydebug"), Path));
  QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner);
  CPromptAnswerer Prompt; // a failed write would report itself in a message box
  PROJSCRIPT_SetFilePath(Path);
  QFile Original(Path);
  ASSERT_TRUE(Original.open(QIODevice::ReadOnly));
  ASSERT_GE(PROJSCRIPT_Load(QString::fromUtf8(Original.readAll())), 0);
  CMemMapConfigDialog Dialog(_Main());
  Dialog.AddRegion("FLASH", 0x08000000, 0x100000);
  Dialog.AddRegion("RAM (main)", 0x20000000, 0x8000);
  Dialog.AddRegion("", 0x40000000, 0x1000);
  EXPECT_EQ(Dialog.SaveToProject(), 0);
  EXPECT_EQ(Prompt.Unexpected(), 0);
  PROJSCRIPT_SetFilePath(QString());
  PROJSCRIPT_Load(QString());
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(File.readAll());
  const QString Body = Text.mid(Text.indexOf("void OnProjectLoad"));
  QStringList Calls;
  for (const QString& Line : Body.left(Body.indexOf("\n}")).split('\n')) {
    if (Line.trimmed().startsWith("Target.AddMemorySegment")) Calls.append(Line.trimmed());
  }
  ASSERT_EQ(Calls.size(), 3) << Text.toStdString();
  MEMMAP_Clear(MEMMAP_REGION);
  for (const QString& Call : Calls) {
    QString Error;
    bool Ok = false;
    const GUI_ACTION r = ACTION_ParseCommandLine(Call.chopped(1), Error, Ok);
    ASSERT_TRUE(Ok) << Call.toStdString() << ": " << Error.toStdString();
    EXPECT_EQ(TEST_RunCommandSlot(_Main(), "Target.AddMemorySegment", ACTION_GetArgs(r.Id)), "");
  }
  EXPECT_EQ(_Regions(), (std::vector<REGION>{{0x08000000, 0x100000, "FLASH"},
                                             {0x20000000, 0x8000, "RAM (main)"},
                                             {0x40000000, 0x1000, ""}}));
}

// The go-to dialog: an answer runs Show.MemoryMap, which selects the entry (a symbol of the
// program by name too); cancelled, it runs nothing and leaves an empty input for next time.
TEST_F(CMemMapCommandTest, GotoDialog) {
  CMemoryUsageWindow* pWindow = ShowWindow(true);
  ASSERT_NE(pWindow, nullptr);
  const MEMUSAGE_STATE& S = pWindow->GetState();
  QAction* pGoto = pWindow->findChild<QAction*>("actionMemUsageGotoDialog");
  ASSERT_NE(pGoto, nullptr);
  auto Answer = [](const QString& Text) {
    PROMPT_ANSWER a = PROMPT_Type(Text, Qt::Key_Return, "lineEdit");
    a.Action = [](QDialog* pDialog) { pDialog->findChild<QLineEdit*>("lineEdit")->clear(); };
    return a;
  };
  CPromptAnswerer Prompt;
  Prompt.Push(Answer("0x8000"));
  pWindow->UnselectAll();
  pGoto->trigger();
  ASSERT_EQ(Prompt.Seen.size(), 1);
  EXPECT_EQ(Prompt.Last().Title.toStdString(), "Go To");
  EXPECT_TRUE(Prompt.Last().Text.startsWith("Address:        \t\t e.g.  0x20000000\n"));
  ASSERT_NE(S.pSelFirst, nullptr);
  EXPECT_EQ(S.pSelFirst->Addr, 0x8000u);
  EXPECT_EQ(S.LastDialogInput, "0x8000");
  // Cancelled: nothing runs, the next dialog starts empty.
  Prompt.Push(PROMPT_Escape());
  pWindow->UnselectAll();
  pGoto->trigger();
  EXPECT_EQ(S.pSelFirst, nullptr);
  EXPECT_TRUE(S.LastDialogInput.isEmpty());
  // A symbol of the program by name, the program opened as a session opens it.
  ASSERT_EQ(ELF_Open(TAVIO_SOURCE_DIR "/tests/fixtures/firmware/sim/basic_m3_O0.elf"), 0);
  struct CLOSE {
    CMemoryUsageWindow* pWindow;
    ~CLOSE() {
      ELF_Close();
      pWindow->Clear();
    }
  } Close{pWindow};
  pWindow->Init();
  int Main = -1;
  for (U32 i = 0; i < MEMMAP_GetCount(MEMMAP_SYMBOL); i++) {
    MEMORY_SEGMENT* p = nullptr;
    const char* sName = nullptr;
    MEMMAP_GetSegment(MEMMAP_SYMBOL, (int)i, &p);
    if (MEMMAP_GetSegmentName(p, &sName) == 0 && sName && std::string(sName) == "main")
      Main = (int)i;
  }
  ASSERT_GE(Main, 0);
  Prompt.Push(Answer("main"));
  pGoto->trigger();
  ASSERT_NE(S.pSelFirst, nullptr);
  EXPECT_EQ(S.pSelFirst->Type, MEMMAP_SYMBOL);
  EXPECT_EQ((int)S.pSelFirst->ListIndex, Main);
  EXPECT_EQ(Prompt.Unexpected(), 0);
}

// The context menu on the main window: the breakpoint commands, the Show commands primed by the
// selection, the zoom, go-to and edit entries and the tool bar switch, in groups.
TEST_F(CMemMapCommandTest, ContextMenu) {
  CMemoryUsageWindow* pWindow = ShowWindow(false);
  ASSERT_NE(pWindow, nullptr);
  EXPECT_EQ(TEST_RunCommandSlot(_Main(), "Show.MemoryMap", {"0x0", "0x10"}), "");
  ASSERT_NE(pWindow->GetState().pSelFirst, nullptr);
  TEST_MENU_WATCH Watch(true); // entries by object name
  QWidget* pCanvas = pWindow->GetCanvas();
  pWindow->ShowContextMenu(pCanvas->mapTo(pWindow, pCanvas->rect().center()));
  EXPECT_EQ(Watch.Entries.join(' ').toStdString(),
            QStringList({"actionBPSet", "actionBPClear", "-", "actionShowSource",
                         "actionShowDisassembly", "actionShowData", "actionShowPointerValueSrc",
                         "actionShowPointerValueDasm", "actionShowPointerValueData", "-",
                         "actionMemUsageZoomIn", "actionMemUsageZoomOut", "actionMemUsageShowAll",
                         "-", "actionMemUsageGotoDialog", "actionMemUsageEditSegments", "-",
                         "actionWinShowToolbar"})
                .join(' ')
                .toStdString());
  // The selection primed Show.Data with its address and size.
  EXPECT_EQ(ACTION_GetArgs(ACTION_FindByCommandName("Show.Data")).join(',').toStdString(),
            "0x0,0x1000");
}

} // namespace
