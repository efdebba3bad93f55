// The disassembly window's input on the simulated board, through the real canvas and side bar:
// the keys as one table (cursor, anchor, top line and the commands they run), the mouse (Alt
// and a drag select columns of one width, a double click shows the source), presses on the
// side bar setting, clearing and toggling breakpoints as the breakpoint window records them,
// the entries of both context menus, and the side bar's clear.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>
#include <QRegularExpression>
#include <QScrollBar>
#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/codeimg.h"
#include "core/strconv.h"
#include "elf/elfp.h"
#include "tests/device/code_image_util.h"
#include "core/sysvar.h"
#include "core/coreif.h"
#include "device/devconfig.h"
#include "gui/framework/CToolTip.h"
#include "symbols/code.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/breakpoints/CBreakpointWindow_priv.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceWindow.h"
#include "core/msg.h"
#include "script/action.h"
#include "script/action_table.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/support/test_app.h"
#include "gui/framework/viewdata.h"
#include "gui/widgets/colors.h"

namespace {

enum : int { CMD_SHOW_SOURCE = ACTION_ID("Show.Source") };

// A symbol's address (arm-none-eabi-nm), the Thumb bit cleared.
U64 _NmAddr(const std::string& sElf, const std::string& sSym) {
  std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm " + sElf));
  std::string sAddr, sKind, sName;
  while (Nm >> sAddr >> sKind >> sName)
    if (sName == sSym) return std::stoull(sAddr, nullptr, 16) & ~1ULL;
  return ~0ULL;
}

// The instruction (and literal word) addresses of objdump's listing (arm-none-eabi-objdump
// -d -z) in the run of code from From on, ascending: the run ends where objdump dumps data.
std::vector<U64> _DumpAddrs(const std::string& sElf, U64 From) {
  std::vector<U64> Out;
  std::istringstream Dump(TEST_RunTool("arm-none-eabi-objdump -d -z " + sElf));
  static const QRegularExpression Inst(R"(^\s+([0-9a-f]+):\t([0-9a-f ]+)\t)");
  for (std::string s; std::getline(Dump, s);) {
    const auto m = Inst.match(QString::fromStdString(s));
    if (!m.hasMatch()) continue;
    const U64 a = m.captured(1).toULongLong(nullptr, 16);
    // A data dump writes more than one word on a line.
    const bool Code = m.captured(2).trimmed().remove(' ').size() <= 8;
    if (a < From) continue;
    if (!Code) {
      if (!Out.empty()) break;
      continue;
    }
    Out.push_back(a);
  }
  return Out;
}

// The entries of a menu: texts without "&", "-" for a separator or a titled separator.
QStringList _MenuEntries(const QMenu* pMenu) {
  QStringList Out;
  for (const QAction* a : pMenu->actions())
    Out << (a->isSeparator() || a->text().isEmpty() ? QStringLiteral("-")
                                                    : QString(a->text()).remove('&'));
  return Out;
}

// Runs Open, which shows a modal menu, and gives the menu's entries (its global position in
// *pPos when asked); the menu is closed.
template <typename FN> QStringList _EntriesOfMenuOpenedBy(FN Open, QPoint* pPos = nullptr) {
  QStringList Entries;
  QTimer::singleShot(0, [&] {
    QMenu* pMenu = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          return pMenu != nullptr && pMenu->isVisible();
        },
        3000);
    if (pMenu == nullptr) return;
    Entries = _MenuEntries(pMenu);
    if (pPos != nullptr) *pPos = pMenu->pos();
    pMenu->close();
  });
  Open();
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 3000));
  return Entries;
}

class DasmInputTest : public SimBoardTest {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_disassembly_input_test");
    MSG_InitCatalogue();
  }
  void SetUp() override {
    SimBoardTest::SetUp();
    BPWIN_PendingJobs().clear();
    ACTION_InitTable();
    pMain = std::make_unique<QMainWindow>();
    // Show.Source as the main window's dispatch gives it: its arguments recorded.
    QAction* p = new QAction(pMain.get());
    p->setObjectName(ACTION_Get(CMD_SHOW_SOURCE).sObjectName);
    pMain->addAction(p);
    QObject::connect(p, &QAction::triggered,
                     [this] { aShown.push_back(ACTION_GetArg(CMD_SHOW_SOURCE)); });
    // The main window's entries the canvas menu offers.
    for (int Id : {19, 165, 168, 169, 270}) {
      QAction* pEntry = new QAction(ACTION_Get(Id).sObjectName, pMain.get());
      pEntry->setObjectName(ACTION_Get(Id).sObjectName);
      pMain->addAction(pEntry);
    }
    p->setText(QStringLiteral("Show Source"));
    // A shortcut on plain A, which the canvas keeps for itself.
    pPlainA = new QAction(pMain.get());
    pPlainA->setShortcut(QKeySequence(Qt::Key_A));
    pPlainA->setShortcutContext(Qt::ApplicationShortcut);
    pMain->addAction(pPlainA);
    QObject::connect(pPlainA, &QAction::triggered, [this] { PlainAShortcuts++; });
    // The break commands the side bar's presses end in, dispatched as the main window does.
    for (int Id : {203, 205, 206, 207, 188, 190, 191, 192}) {
      QAction* pCmd = new QAction(pMain.get());
      pCmd->setObjectName(ACTION_Get(Id).sObjectName);
      QObject::connect(pCmd, &QAction::triggered, [Id] { CBreakpointWindow::RunBreakCommand(Id); });
    }
    pBpWin = CBreakpointWindow::GetInstance(pMain.get());
    ACTION_LinkWidgetActions(pMain.get());
    pWin = CDisassemblyWindow::GetInstance(pMain.get());
    pMain->setCentralWidget(pWin);
    // The selection reaches the breakpoint window as the main window connects it.
    QObject::connect(pWin, &CWindow::InstSelected, pBpWin, &CBreakpointWindow::OnInstSelected);
    QObject::connect(pWin, &CWindow::InstSelected, [this](U64 a) { aSelected.push_back(a); });
    pWin->OnGuiInitComplete();
  }
  void TearDown() override {
    delete pWin;
    pWin = nullptr;
    delete pBpWin;
    pBpWin = nullptr;
    SimBoardTest::TearDown();
  }
  // Runs to main with the window shown and main's line at the cursor: main's line.
  int ShowMain() {
    if (!RunToSym("basic_m3_O0.elf", "main")) return -1;
    pMain->resize(900, 700);
    pMain->show();
    if (!QTest::qWaitForWindowExposed(pMain.get())) return -1;
    Main = _NmAddr(TEST_FirmwarePath("basic_m3_O0.elf"), "main");
    pWin->GotoAddr(Main, true, false);
    pWin->SetCursorAddr(Main);
    pWin->GetCanvas()->setFocus();
    QCoreApplication::processEvents();
    return pWin->GetLineOfAddr(Main);
  }
  int LineHeight() const { return QFontMetrics(pWin->GetCanvas()->font()).height(); }
  int CharWidth() const {
    return QFontMetrics(pWin->GetCanvas()->font()).horizontalAdvance(QLatin1Char('0'));
  }
  // The canvas point of a (column, line) position.
  QPoint PointOf(QPoint Pos) const {
    return QPoint(Pos.x() * CharWidth(),
                  (Pos.y() - pWin->GetTopLine()) * LineHeight() + LineHeight() / 2);
  }
  void ClickSideBar(int Line, Qt::MouseButton Button = Qt::LeftButton) {
    CSideBar* b = pWin->GetSideBar();
    QTest::mouseClick(b, Button, {},
                      QPoint(4, (Line - pWin->GetTopLine()) * b->RowHeight + b->RowHeight / 2));
  }
  bool Settle() {
    return PumpUntil([&] { return !pBpWin->IsUpdating(); });
  }

  CDisassemblyWindow* pWin = nullptr;
  CBreakpointWindow* pBpWin = nullptr;
  QAction* pPlainA = nullptr;
  int PlainAShortcuts = 0;
  std::vector<QString> aShown; // Show.Source's arguments
  std::vector<U64> aSelected;  // the window's InstSelected addresses
  U64 Main = ~0ULL;
};

// Each key from the cursor at (Col, main's line + Dy) with the top line at main's line: where
// the cursor and the anchor go (relative to main's line; the anchor -1000: at the cursor),
// how far the view moves, and what Show.Source is run with.
TEST_F(DasmInputTest, KeysMoveTheCursorTheSelectionAndTheView) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  const int Visible = pWin->GetVisibleLineCount();
  ASSERT_GT(Visible, 6);
  const int Len = (int)pWin->GetLineText(L).size();
  const QString MainText = QStringLiteral("0x") + QString::number(Main, 16).toUpper();
  struct CASE {
    const char* sName;
    int Key;
    Qt::KeyboardModifiers Mods;
    int Col, Dy;        // the start, from main's line
    QPoint Cursor;      // (column, line from main's line)
    int AnchorDy;       // the anchor's line from main's line; -1000: at the cursor
    int TopMoved;       // lines the top line moved
    const char* sShown; // Show.Source's argument; nullptr: not run
    bool ByRow = false; // Cursor.y() is a row of the view, not a line from main's
  };
  const CASE aCase[] = {
      {"down", Qt::Key_Down, Qt::NoModifier, 3, 0, {3, 1}, -1000, 0, nullptr},
      {"shift down keeps the anchor", Qt::Key_Down, Qt::ShiftModifier, 3, 0, {3, 1}, 0, 0, nullptr},
      {"up", Qt::Key_Up, Qt::NoModifier, 3, 2, {3, 1}, -1000, 0, nullptr},
      {"home", Qt::Key_Home, Qt::NoModifier, 5, 1, {0, 1}, -1000, 0, nullptr},
      {"end", Qt::Key_End, Qt::NoModifier, 0, 0, {Len, 0}, -1000, 0, nullptr},
      {"shift end selects", Qt::Key_End, Qt::ShiftModifier, 0, 0, {Len, 0}, 0, 0, nullptr},
      {"right at the end goes to the next line",
       Qt::Key_Right,
       Qt::NoModifier,
       Len,
       0,
       {0, 1},
       -1000,
       0,
       nullptr},
      {"left at column 0 goes to the end of the previous",
       Qt::Key_Left,
       Qt::NoModifier,
       0,
       1,
       {Len, 0},
       -1000,
       0,
       nullptr},
      {"ctrl page down: row VisibleLineCount - 2 unscrolled",
       Qt::Key_PageDown,
       Qt::ControlModifier,
       2,
       1,
       {2, Visible - 2},
       -1000,
       0,
       nullptr,
       true},
      {"ctrl page up: the top row",
       Qt::Key_PageUp,
       Qt::ControlModifier,
       2,
       3,
       {2, 0},
       -1000,
       0,
       nullptr,
       true},
      {"page down moves view and cursor",
       Qt::Key_PageDown,
       Qt::NoModifier,
       0,
       1,
       {0, 1 + Visible},
       -1000,
       Visible,
       nullptr},
      {"ctrl down scrolls only",
       Qt::Key_Down,
       Qt::ControlModifier,
       2,
       2,
       {2, 2},
       -1000,
       1,
       nullptr},
      {"space shows the source", Qt::Key_Space, Qt::NoModifier, 0, 0, {0, 0}, -1000, 0, "main"},
      {"plain A does nothing", Qt::Key_A, Qt::NoModifier, 4, 0, {4, 0}, -1000, 0, nullptr},
      {"return leaves the cursor", Qt::Key_Return, Qt::NoModifier, 4, 0, {4, 0}, -1000, 0, nullptr},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    pWin->ScrollToLine(L);
    pWin->GotoAddr(Main, false, false);
    const int Top = pWin->GetTopLine();
    pWin->SetCursor(QPoint(c.Col, L + c.Dy), false, false);
    aShown.clear();
    PlainAShortcuts = 0;
    QTest::keyClick(pWin->GetCanvas(), (Qt::Key)c.Key, c.Mods);
    const int Base = pWin->GetLineOfAddr(Main); // lines arranged above move main's line
    const int Want = c.ByRow ? pWin->GetTopLine() + c.Cursor.y() : Base + c.Cursor.y();
    EXPECT_EQ(QPoint(c.Cursor.x(), Want), pWin->GetCursorPos());
    const int AnchorLine = c.AnchorDy == -1000 ? pWin->GetCursorPos().y() : Base + c.AnchorDy;
    EXPECT_EQ(AnchorLine, pWin->GetAnchorPos().y());
    EXPECT_EQ(Top + (Base - L) + c.TopMoved, pWin->GetTopLine());
    if (c.sShown != nullptr) {
      EXPECT_EQ(std::vector<QString>{MainText}, aShown);
    } else {
      EXPECT_TRUE(aShown.empty());
    }
    EXPECT_EQ(0, PlainAShortcuts);
    EXPECT_EQ(pWin->GetLineAddr(pWin->GetCursorPos().y()), pWin->GetCursorAddr());
  }
  // Shift+Down twice: the selection grows line by line.
  pWin->SetCursor(QPoint(0, L), false, false);
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_Down, Qt::ShiftModifier);
  const int B = pWin->GetLineOfAddr(Main);
  EXPECT_EQ((pWin->GetLineText(B) + "\n" + pWin->GetLineText(B + 1) + "\n").toStdString(),
            pWin->GetSelectedText().toStdString());
  // Ctrl+A selects every line.
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(QPoint(0, 0), pWin->GetAnchorPos());
  EXPECT_EQ(pWin->GetLineCount() - 1, pWin->GetCursorPos().y());
  // Backspace goes back to the waypoint before a jump.
  pWin->SetCursorAddr(Main);
  ASSERT_TRUE(pWin->GoTo(QStringLiteral("fib")));
  EXPECT_NE(Main, pWin->GetCursorAddr());
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_Backspace);
  EXPECT_EQ(Main, pWin->GetCursorAddr());
}

// Alt and a press start a column selection: a drag over three lines selects the same columns
// of each; a right press keeps the selection; a double click shows the source of the line.
TEST_F(DasmInputTest, MouseSelectsColumnsKeepsTheSelectionAndShowsTheSource) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  QWidget* pCanvas = pWin->GetCanvas();
  QTest::mousePress(pCanvas, Qt::LeftButton, Qt::AltModifier, PointOf(QPoint(2, L)));
  const QPoint To = PointOf(QPoint(10, L + 2));
  QMouseEvent Move(QEvent::MouseMove, QPointF(To), pCanvas->mapToGlobal(QPointF(To)), Qt::NoButton,
                   Qt::LeftButton, Qt::AltModifier);
  QApplication::sendEvent(pCanvas, &Move);
  QTest::mouseRelease(pCanvas, Qt::LeftButton, Qt::AltModifier, To);
  const QStringList Rows = pWin->GetSelectedText().split('\n');
  ASSERT_EQ(3, Rows.size());
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(pWin->GetLineText(L + i).mid(2, 8).toStdString(), Rows[i].toStdString()) << i;
  // A right press leaves the selection alone.
  const QString Selected = pWin->GetSelectedText();
  QTest::mousePress(pCanvas, Qt::RightButton, Qt::NoModifier, PointOf(QPoint(4, L + 4)));
  QTest::mouseRelease(pCanvas, Qt::RightButton, Qt::NoModifier, PointOf(QPoint(4, L + 4)));
  EXPECT_EQ(Selected.toStdString(), pWin->GetSelectedText().toStdString());
  // Without a selection a right press moves the cursor.
  pWin->UnselectAll();
  QTest::mousePress(pCanvas, Qt::RightButton, Qt::NoModifier, PointOf(QPoint(4, L + 1)));
  QTest::mouseRelease(pCanvas, Qt::RightButton, Qt::NoModifier, PointOf(QPoint(4, L + 1)));
  EXPECT_EQ(QPoint(4, L + 1), pWin->GetCursorPos());
  // A double click on main's line: Show.Source with its address.
  aShown.clear();
  QTest::mouseDClick(pCanvas, Qt::LeftButton, Qt::NoModifier, PointOf(QPoint(3, L)));
  EXPECT_EQ(std::vector<QString>{QStringLiteral("0x") + QString::number(Main, 16).toUpper()},
            aShown);
  // On a source line: its location in the numeric form.
  SYSVAR_SetInt(PREF_SHOW_ASM_SOURCE, 1);
  pWin->SetPreference(PREF_SHOW_ASM_SOURCE, 1);
  pWin->GotoAddr(Main, true, false);
  const int S = pWin->FindTextLineAbove(pWin->GetLineOfAddr(Main));
  ASSERT_GE(S, 0);
  int Src = S;
  while (!pWin->GetBlock().Lines[Src].Loc.IsValid() && Src < pWin->GetLineOfAddr(Main))
    Src++;
  ASSERT_TRUE(pWin->GetBlock().Lines[Src].Loc.IsValid());
  pWin->ScrollToLine(Src);
  aShown.clear();
  QTest::mouseDClick(pCanvas, Qt::LeftButton, Qt::NoModifier, PointOf(QPoint(1, Src)));
  EXPECT_EQ(std::vector<QString>{pWin->GetBlock().Lines[Src].Loc.ToNumString()}, aShown);
  SYSVAR_SetInt(PREF_SHOW_ASM_SOURCE, 0);
}

// Presses on the side bar, checked against the breakpoint window's records: an empty row
// sets an address breakpoint (small icon), its row again clears it; a breakpoint that came
// from main's source line is disabled and enabled again (large icons); a right press only
// selects the row's address.
TEST_F(DasmInputTest, SideBarPressesSetClearAndToggleBreakpoints) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  CSideBar* pBar = pWin->GetSideBar();
  const int Next = L + 1;
  const U64 A = pWin->GetLineAddr(Next);
  struct CASE {
    const char* sName;
    int Line;
    Qt::MouseButton Button;
    I32 State;    // the breakpoint window's record at the line's address afterwards
    bool Derived; // the record came from a source line
    I32 Icon;     // the first-column icon of the row
  };
  const CASE aCase[] = {
      {"empty: set", Next, Qt::LeftButton, BP_STATE_ON, false, SIDEBAR_ICON_BP_SMALL},
      {"right: nothing", Next, Qt::RightButton, BP_STATE_ON, false, SIDEBAR_ICON_BP_SMALL},
      {"own: cleared", Next, Qt::LeftButton, BP_STATE_OFF, false, SIDEBAR_ICON_NONE},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    ClickSideBar(c.Line, c.Button);
    ASSERT_TRUE(Settle());
    QCoreApplication::processEvents();
    EXPECT_EQ(A, aSelected.empty() ? ~0ULL : aSelected.back());
    const CBreakpoint b = pBpWin->GetBPByAddr(A);
    EXPECT_EQ(c.State, c.State == BP_STATE_OFF && b.Addr != A ? BP_STATE_OFF : b.State);
    pWin->UpdateSideBar();
    EXPECT_EQ(c.Icon, pBar->RowIcons1.value(c.Line - pWin->GetTopLine()));
  }
  // A breakpoint of main's source line lands on an address of main: toggled, never cleared.
  ASSERT_EQ(0, pBpWin->BreakSetOnSrc(QStringLiteral("basic.c:%1").arg(ELF_GetSrcLoc(Main).Line),
                                     BP_TYPE_ANY));
  ASSERT_TRUE(Settle());
  U64 D = ~0ULL;
  int DLine = -1;
  for (int Line = pWin->GetTopLine(); Line < pWin->GetTopLine() + pWin->GetVisibleLineCount();
       Line++) {
    const CBreakpoint b = pBpWin->GetBPByAddr(pWin->GetLineAddr(Line));
    if (!pWin->IsTextLine(Line) && b.IsDerived && b.Addr == pWin->GetLineAddr(Line)) {
      D = b.Addr;
      DLine = Line;
      break;
    }
  }
  ASSERT_NE(-1, DLine);
  const CASE aDerived[] = {
      {"derived on: disabled", DLine, Qt::LeftButton, BP_STATE_DISABLED, true,
       SIDEBAR_ICON_BP_DISABLED},
      {"derived disabled: enabled", DLine, Qt::LeftButton, BP_STATE_ON, true, SIDEBAR_ICON_BP},
  };
  for (const CASE& c : aDerived) {
    SCOPED_TRACE(c.sName);
    ClickSideBar(c.Line, c.Button);
    ASSERT_TRUE(Settle());
    QCoreApplication::processEvents();
    const CBreakpoint b = pBpWin->GetBPByAddr(D);
    EXPECT_EQ(c.State, b.State);
    EXPECT_EQ(c.Derived, b.IsDerived);
    pWin->UpdateSideBar();
    EXPECT_EQ(c.Icon, pBar->RowIcons1.value(c.Line - pWin->GetTopLine()));
  }
  pBpWin->ClearAllBPs();
  ASSERT_TRUE(Settle());
}

// Both context menus' entries in their order, read back from the menus the window opens.
TEST_F(DasmInputTest, ContextMenusListTheirEntries) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  auto T = [](int Id) {
    QAction* p = ACTION_GetQAction(Id);
    return p ? QString(p->text()).remove('&') : QStringLiteral("?%1").arg(Id);
  };
  auto W = [this](DASM_ACTIONS Id) { return QString(pWin->GetAction(Id)->text()).remove('&'); };
  const QStringList BPs = {T(369), T(383), T(387), T(368), T(372), T(382), T(386)};
  const QStringList SideBar =
      BPs + QStringList{"-", W(DASM_ACTION_SHOW_CODE_PROFILE), W(DASM_ACTION_RESET_CODE_PROFILE)};
  CSideBar* pBar = pWin->GetSideBar();
  // The breakpoint entries follow the cursor's place, which the focused canvas announces: on
  // a real X server the window takes the focus only once it is active.
  pMain->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pMain.get()));
  pWin->GetCanvas()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->GetCanvas()->hasFocus(); }));
  EXPECT_EQ(SideBar, _EntriesOfMenuOpenedBy(
                         [&] { pWin->ShowContextMenu(pBar->mapTo(pWin, QPoint(4, 4))); }));
  // The canvas with a selection: copy and quick watch first.
  pWin->SetCursor(QPoint(2, L), false, false);
  pWin->SetCursor(QPoint(8, L), true, false);
  QStringList Canvas = {T(19), T(270), "-"};
  Canvas += BPs;
  Canvas += QStringList{"-",
                        W(DASM_ACTION_SET_NEXT_PC),
                        W(DASM_ACTION_RUN_TO_CURSOR),
                        "-",
                        T(168),
                        T(169),
                        T(167),
                        T(165),
                        W(DASM_ACTION_SHOW_TARGET_ADDR),
                        "-",
                        W(DASM_ACTION_SHOW_PC),
                        W(DASM_ACTION_GO_BACK),
                        W(DASM_ACTION_GO_FORWARD),
                        W(DASM_ACTION_GO_TO),
                        "-",
                        W(DASM_ACTION_SET_PLUGIN),
                        W(DASM_ACTION_EDIT_SCRIPT),
                        W(DASM_ACTION_RELOAD_PLUGIN),
                        "-",
                        W(DASM_ACTION_SHOW_SOURCE),
                        W(DASM_ACTION_SHOW_LABELS),
                        W(DASM_ACTION_SHOW_CODE_PROFILE),
                        W(DASM_ACTION_SHOW_INST_ENCODINGS),
                        W(DASM_ACTION_SHOW_PSEUDO_INSTS),
                        "-"};
  QWidget* pCanvas = pWin->GetCanvas();
  QStringList Got = _EntriesOfMenuOpenedBy([&] {
    QContextMenuEvent e(QContextMenuEvent::Mouse, PointOf(QPoint(4, L)),
                        pCanvas->mapToGlobal(PointOf(QPoint(4, L))));
    QApplication::sendEvent(pCanvas, &e);
  });
  ASSERT_GE(Got.size(), Canvas.size());
  EXPECT_EQ(Canvas, Got.mid(0, Canvas.size()));
  EXPECT_EQ(Canvas.size() + 1, Got.size()); // the export entry last
  // The keyboard's menu 5 pixels right of the canvas's edge and 5 below the cursor line;
  // without a selection no copy entry.
  pWin->UnselectAll();
  QPoint At;
  Got = _EntriesOfMenuOpenedBy(
      [&] {
        QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(0, 0),
                            pCanvas->mapToGlobal(QPoint()));
        QApplication::sendEvent(pCanvas, &e);
      },
      &At);
  const int CursorRow = pWin->GetCursorPos().y() - pWin->GetTopLine();
  EXPECT_EQ(pCanvas->mapToGlobal(QPoint(5, (CursorRow + 1) * LineHeight() + 5)), At);
  EXPECT_FALSE(Got.contains(T(19)));
  EXPECT_TRUE(Got.contains(W(DASM_ACTION_GO_TO)));
}

// The visible instruction lines are consecutive lines of objdump's listing (those within it):
// the number of lines checked; a line off the listing fails the test.
int _CheckViewAgainstDump(CDisassemblyWindow* pWin, const std::vector<U64>& Dump) {
  std::vector<U64> Shown;
  for (int r = 0; r < pWin->GetVisibleLineCount(); r++) {
    const int Line = pWin->GetTopLine() + r;
    if (Line >= pWin->GetLineCount()) break;
    if (!pWin->IsTextLine(Line)) Shown.push_back(pWin->GetLineAddr(Line));
  }
  if (Dump.empty()) return 0;
  Shown.erase(std::remove_if(Shown.begin(), Shown.end(),
                             [&](U64 a) { return a < Dump.front() || a > Dump.back(); }),
              Shown.end());
  if (Shown.empty()) return 0;
  auto It = std::lower_bound(Dump.begin(), Dump.end(), Shown.front());
  int n = 0;
  for (U64 a : Shown) {
    EXPECT_TRUE(It != Dump.end() && *It == a) << std::hex << a;
    if (It == Dump.end() || *It != a) return n;
    ++It;
    n++;
  }
  return n;
}

// From main down by Page Down to the end of the code, then back up by the scroll bar's page
// steps to the first handler: at each step the view shows objdump's instructions in order. One line
// above the block, the work timer's tick arranges lines above and the same instructions stay.
TEST_F(DasmInputTest, PagingDownByKeysAndUpByTheScrollBarShowsObjdumpsLines) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  const std::string sElf = TEST_FirmwarePath("basic_m3_O0.elf");
  const U64 First = _NmAddr(sElf, "Default_Handler"); // the code after the vector table
  const std::vector<U64> Dump = _DumpAddrs(sElf, First);
  ASSERT_GT(Dump.size(), 500u);
  QTimer* pWork = nullptr;
  for (QTimer* t : pWin->findChildren<QTimer*>())
    if (t->isSingleShot() && t->interval() == 10) pWork = t;
  ASSERT_NE(nullptr, pWork);
  auto Idle = [&] {
    return QTest::qWaitFor([&] {
      QCoreApplication::processEvents();
      return !pWork->isActive();
    });
  };
  int Lines = 0, Checked = 0;
  U64 Top = ~0ULL;
  while (Lines < 2000) {
    const U64 Before = pWin->GetLineAddr(pWin->GetTopLine());
    QTest::keyClick(pWin->GetCanvas(), Qt::Key_PageDown);
    ASSERT_TRUE(Idle());
    Checked += _CheckViewAgainstDump(pWin, Dump);
    Top = pWin->GetLineAddr(pWin->GetTopLine());
    if (Top == Before || Top > Dump.back()) break;
    Lines += pWin->GetVisibleLineCount();
  }
  EXPECT_GT(Checked, 50); // main lies near the end of the code
  Checked = 0;
  QScrollBar* pBar = pWin->GetVScrollBar();
  ASSERT_NE(nullptr, pBar);
  for (int Step = 0; Step < 400 && pWin->GetLineAddr(pWin->GetTopLine()) > First; Step++) {
    pBar->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_TRUE(Idle());
    EXPECT_GE(pWin->GetTopLine(), 0);
    Checked += _CheckViewAgainstDump(pWin, Dump);
  }
  EXPECT_LE(pWin->GetLineAddr(pWin->GetTopLine()), First);
  EXPECT_GT(Checked, 500);
  // One line above the block's first line: lines come above, the view's lines stay.
  pWin->ShowAddr(Main, false, false);
  ASSERT_EQ(0, pWin->GetTopLine());
  std::vector<U64> Before;
  for (int r = 0; r < pWin->GetVisibleLineCount() - 1; r++)
    Before.push_back(pWin->GetLineAddr(r));
  pBar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  ASSERT_TRUE(Idle());
  const int T = pWin->GetTopLine();
  ASSERT_GT(T, 0) << "no lines were arranged above main";
  std::vector<U64> After;
  for (int r = 1; r < pWin->GetVisibleLineCount(); r++)
    After.push_back(pWin->GetLineAddr(T + r));
  EXPECT_EQ(Before, After);
  EXPECT_LT(pWin->GetLineAddr(T), Main);
  _CheckViewAgainstDump(pWin, Dump);
}

// The hover over an instruction line: a symbol of the operands shows its tool tip, the
// mnemonic nothing; while a drag holds a button the tool tip stays away.
TEST_F(DasmInputTest, HoverShowsOperandSymbolsAndNothingOnTheMnemonic) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  int Line = -1;
  qsizetype At = -1;
  for (int i = L; i < pWin->GetLineCount() && Line < 0; i++) {
    if (pWin->IsTextLine(i)) continue;
    const QString Text = CDisassemblyWindow::AlignComment(CODE_GetInstText(pWin->GetLineAddr(i)));
    const qsizetype k = Text.indexOf(QStringLiteral("fib"));
    if (k > 0 && !Text.left(k).contains(';')) {
      Line = i;
      At = k;
    }
  }
  ASSERT_GE(Line, 0) << "no call of fib after main";
  pWin->ScrollToLine(Line);
  const int w = CharWidth();
  const int TextX = (CDisassemblyWindow::GetInstTextColumn(false) + 1) * w;
  const int y = (Line - pWin->GetTopLine()) * LineHeight() + LineHeight() / 2;
  CToolTip* pTip = CToolTip::GetInstance();
  struct CASE {
    const char* sName;
    int x;
    Qt::MouseButtons Buttons;
    const char* sTitle;
  };
  const CASE aCase[] = {
      {"the operand", TextX + (int)(At + 1) * w + w / 2, Qt::NoButton, "fib"},
      {"the mnemonic", TextX + w / 2, Qt::NoButton, ""},
      {"the address", w, Qt::NoButton, ""},
  };
  QWidget* pCanvas = pWin->GetCanvas();
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    pTip->Clear();
    QMouseEvent Move(QEvent::MouseMove, QPointF(c.x, y), pCanvas->mapToGlobal(QPointF(c.x, y)),
                     Qt::NoButton, c.Buttons, Qt::NoModifier);
    QApplication::sendEvent(pCanvas, &Move);
    EXPECT_EQ(c.sTitle, pTip->GetTitle().toStdString());
  }
}

// A canvas narrower than its lines: the horizontal scroll bar spans the widest painted line;
// End scrolls the line's end into view, the painted rows move left by the offset, a click
// and Ctrl+Left take the offset into account.
TEST_F(DasmInputTest, HorizontalOffsetFollowsTheCursorAndMovesThePaint) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  QWidget* pCanvas = pWin->GetCanvas();
  QScrollBar* pH = pWin->GetHScrollBar();
  const int w = CharWidth();
  // About 25 columns of the canvas's font beside the side bar and the scroll bar.
  pMain->resize(25 * w + pWin->GetSideBar()->width() + pWin->GetVScrollBar()->sizeHint().width(),
                500);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    pCanvas->repaint();
    return pH->isVisible();
  })) << pCanvas->width()
      << " " << pWin->GetMaxTextWidth() << " " << pH->maximum();
  int Widest = 0;
  for (int r = 0; r < pWin->GetVisibleLineCount(); r++)
    Widest = std::max(Widest, (int)pWin->GetLineText(pWin->GetTopLine() + r).size() * w);
  EXPECT_EQ(Widest, pWin->GetMaxTextWidth());
  EXPECT_EQ(Widest + w + 2 - pCanvas->width(), pH->maximum());
  EXPECT_EQ(w, pH->singleStep());
  // The longest visible line's end.
  int Long = pWin->GetTopLine();
  for (int r = 0; r < pWin->GetVisibleLineCount() - 2; r++)
    if (pWin->GetLineText(pWin->GetTopLine() + r).size() > pWin->GetLineText(Long).size())
      Long = pWin->GetTopLine() + r;
  const int Row = Long - pWin->GetTopLine();
  pCanvas->clearFocus();
  pCanvas->repaint();
  const QImage Before = pCanvas->grab().toImage();
  pWin->SetCursor(QPoint((int)pWin->GetLineText(Long).size(), Long), false, false);
  pWin->EnsureCursorVisible();
  pWin->UnselectAll();
  const int H = pH->value();
  const int Len = (int)pWin->GetLineText(Long).size();
  EXPECT_GT(H, 0);
  EXPECT_LT((Len + 1) * w, H + pCanvas->width() + w);
  EXPECT_GE((Len - 2) * w, H);
  pWin->SetCursorAddr(~0ULL); // no cursor line painted
  pCanvas->clearFocus();
  pCanvas->repaint();
  const QImage After = pCanvas->grab().toImage();
  // A row without cursor or selection: its pixels moved left by H.
  const int Other = Row > 0 ? Row - 1 : Row + 1;
  const int y0 = Other * LineHeight(), dpr = (int)After.devicePixelRatio();
  int Differ = 0, Compared = 0;
  for (int y = y0; y < y0 + LineHeight(); y++)
    for (int x = 0; x + H < pCanvas->width(); x++, Compared++)
      Differ += After.pixel(x * dpr, y * dpr) != Before.pixel((x + H) * dpr, y * dpr) ? 1 : 0;
  EXPECT_GT(Compared, 0);
  EXPECT_EQ(0, Differ);
  // A click at the canvas's left edge lands on the first visible column.
  QTest::mouseClick(pCanvas, Qt::LeftButton, Qt::NoModifier,
                    QPoint(1, Row * LineHeight() + LineHeight() / 2));
  EXPECT_EQ(QPoint((1 + w / 2 + H) / w, Long), pWin->GetCursorPos());
  QTest::keyClick(pCanvas, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(H - w, pH->value());
}

// Halted inside fib at -O2: the rows of the call sites of gdb's backtrace (the instruction
// before each outer frame's return address) are painted in the call-site colour, the others
// not.
TEST_F(DasmInputTest, CallSiteRowsOfGdbsBacktraceCarryTheCallSiteColour) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const std::string sElf = TEST_FirmwarePath("basic_m3_O2.elf");
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware("basic_m3_O2.elf"), QStringLiteral("fib"),
                            {QStringLiteral("bt")}, &Replies, &Why))
      << Why.toStdString();
  // "#1  0x000004f2 in main () at ...": the outer frames' return addresses.
  static const QRegularExpression Frame(QStringLiteral("^#[1-9]\\d*\\s+(0x[0-9a-f]+) in"),
                                        QRegularExpression::MultilineOption);
  std::vector<U64> Returns;
  for (auto It = Frame.globalMatch(Replies[0].Output); It.hasNext();)
    Returns.push_back(It.next().captured(1).toULongLong(nullptr, 16) & ~1ULL);
  ASSERT_FALSE(Returns.empty()) << Replies[0].Output.toStdString();
  ASSERT_TRUE(RunToSym("basic_m3_O2.elf", "main"));
  pMain->resize(900, 700);
  pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
  ASSERT_TRUE(ContinueTo(_NmAddr(sElf, "fib")));
  ASSERT_TRUE(PumpUntil([&] { return pDevice->IsHalted(); }));
  ASSERT_TRUE(UnwindCallStack());
  // The call site of each return address: objdump's instruction that ends there.
  const std::vector<U64> Dump = _DumpAddrs(sElf, 0);
  QWidget* pCanvas = pWin->GetCanvas();
  const QRgb Want = GetAppColor(COLOR_CALL_SITE_ACTIVE).rgb();
  int Checked = 0;
  for (U64 Ret : Returns) {
    auto It = std::lower_bound(Dump.begin(), Dump.end(), Ret);
    ASSERT_TRUE(It != Dump.begin());
    const U64 Site = *(It - 1);
    pWin->GotoAddr(Site, false, false);
    pWin->SetCursorAddr(~0ULL);
    pWin->Activate();
    pWin->SetCursorAddr(~0ULL);
    pCanvas->repaint();
    const int Line = pWin->GetLineOfAddr(Site);
    ASSERT_GE(Line, 0);
    const QImage Shot = pCanvas->grab().toImage();
    const int Row = Line - pWin->GetTopLine(), h = LineHeight(), dpr = (int)Shot.devicePixelRatio();
    EXPECT_EQ(Want, Shot.pixel((pCanvas->width() - 4) * dpr, (Row * h + 1) * dpr))
        << std::hex << Site;
    // The row below is no call site.
    if (std::find(Returns.begin(), Returns.end(), pWin->GetLineAddr(Line + 1)) == Returns.end()) {
      EXPECT_NE(Want, Shot.pixel((pCanvas->width() - 4) * dpr, ((Row + 1) * h + 1) * dpr));
    }
    Checked++;
  }
  EXPECT_GT(Checked, 0);
}

// The marks of a row by the breakpoint window's answers: breakpoint first, else tracepoint, in
// the first column; beside them the trace marker of a tracepoint while no arrow is there.
struct MARK_CASE {
  const char* sName;
  I32 BPState;
  bool Derived;
  U8 TPState, TPOp; // TPState 0: no tracepoint
  I32 Icon1, Icon2;
};
const MARK_CASE* g_pMark = nullptr;
U64 g_MarkAddr = ~0ULL;
I32 _MarkBPState(U64 Addr, bool* pDerived) {
  *pDerived = Addr == g_MarkAddr && g_pMark->Derived;
  return Addr == g_MarkAddr ? g_pMark->BPState : BP_STATE_OFF;
}
TP _MarkTP(U64 Addr) {
  TP t;
  memset(&t, 0, sizeof(t));
  t.Addr = ~0ULL;
  if (Addr == g_MarkAddr && g_pMark->TPState != 0) {
    t.Addr = Addr;
    t.State = g_pMark->TPState;
    t.Op = g_pMark->TPOp;
  }
  return t;
}

TEST_F(DasmInputTest, SideBarMarksFollowTheBreakpointAndTracepointStates) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  const MARK_CASE aCase[] = {
      {"address breakpoint", BP_STATE_ON, false, 0, 0, SIDEBAR_ICON_BP_SMALL, 0},
      {"disabled address breakpoint", BP_STATE_DISABLED, false, 0, 0, SIDEBAR_ICON_BP_CLEAR_SMALL,
       0},
      {"line breakpoint", BP_STATE_ON, true, 0, 0, SIDEBAR_ICON_BP, 0},
      {"disabled line breakpoint", BP_STATE_DISABLED, true, 0, 0, SIDEBAR_ICON_BP_DISABLED, 0},
      {"start tracepoint", BP_STATE_OFF, false, BP_STATE_ON, TP_OP_START_TRACE,
       SIDEBAR_ICON_TP_SMALL, SIDEBAR_ICON_TRACE_START},
      {"disabled stop tracepoint", BP_STATE_OFF, false, BP_STATE_DISABLED, TP_OP_STOP_TRACE,
       SIDEBAR_ICON_TP_DISABLED_SMALL, SIDEBAR_ICON_TRACE_STOP},
      {"breakpoint beside a tracepoint", BP_STATE_ON, false, BP_STATE_ON, TP_OP_STOP_TRACE,
       SIDEBAR_ICON_BP_SMALL, SIDEBAR_ICON_TRACE_STOP},
  };
  const SRCWIN_BP_HOOKS Hooks = {nullptr, nullptr, _MarkBPState, _MarkTP, nullptr};
  CDisassemblyWindow::SetBPHooks(&Hooks);
  const int Line = L + 1; // not the PC's
  g_MarkAddr = pWin->GetLineAddr(Line);
  CSideBar* pBar = pWin->GetSideBar();
  for (const MARK_CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    g_pMark = &c;
    pWin->UpdateSideBar();
    const int Row = Line - pWin->GetTopLine();
    EXPECT_EQ(c.Icon1, pBar->RowIcons1.value(Row));
    EXPECT_EQ(c.Icon2, pBar->RowIcons2.value(Row));
  }
  CDisassemblyWindow::SetBPHooks(nullptr);
  g_pMark = nullptr;
}

// The empty window's text by the core plug-in; a new code analysis and a memory write arrange
// the lines anew from the top line, the cursor kept.
TEST_F(DasmInputTest, EmptyTextAndTheLinesAfterANewAnalysis) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  EXPECT_EQ("No program data", pWin->GetEmptyWindowText(DEBUG_STATES(0)).toStdString());
  Core::PluginLoaded = false;
  EXPECT_EQ("Target core support plugin not loaded",
            pWin->GetEmptyWindowText(DEBUG_STATES(0)).toStdString());
  Core::PluginLoaded = true;
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_Down, Qt::ControlModifier);
  const U64 Top = pWin->GetLineAddr(pWin->GetTopLine());
  const U64 Cursor = pWin->GetCursorAddr();
  int Content = 0;
  QObject::connect(pWin, &CWindow::ContentChanged, [&] { Content++; });
  pWin->OnInstCacheUpdated();
  EXPECT_EQ(Top, pWin->GetLineAddr(pWin->GetTopLine()));
  EXPECT_EQ(Cursor, pWin->GetCursorAddr());
  EXPECT_GE(Content, 1);
  // A memory write arranges anew the same way; a register write leaves the lines alone.
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_PageDown);
  const U64 Top2 = pWin->GetLineAddr(pWin->GetTopLine());
  pWin->OnDeviceWriteAccess(true);
  EXPECT_EQ(Top2, pWin->GetLineAddr(pWin->GetTopLine()));
  EXPECT_NE(0, pWin->GetTopLine()); // the block was kept
  pWin->OnDeviceWriteAccess(false);
  EXPECT_EQ(Top2, pWin->GetLineAddr(pWin->GetTopLine()));
  EXPECT_EQ(0, pWin->GetTopLine()); // the block starts at the top line now
}

// Near the top of the 32-bit address space the lines stop at 0xFFFFFFFF: neither showing an
// address there nor paging down arranges an address past it.
TEST_F(DasmInputTest, LinesEndWithTheAddressSpace) {
  ASSERT_GE(ShowMain(), 0);
  auto Highest = [&] {
    U64 Max = 0;
    for (int l = 0; l < pWin->GetLineCount(); l++)
      if (pWin->GetLineAddr(l) != ~0ULL) Max = std::max(Max, pWin->GetLineAddr(l));
    return Max;
  };
  for (U64 a : {0xFFFFFFFEULL, 0xFFFFFF80ULL}) {
    SCOPED_TRACE(a);
    pWin->ShowAddr(a, false, false);
    EXPECT_LE(Highest(), 0xFFFFFFFFULL);
    for (int i = 0; i < 3; i++)
      QTest::keyClick(pWin->GetCanvas(), Qt::Key_PageDown);
    EXPECT_LE(Highest(), 0xFFFFFFFFULL);
  }
}

// A refused extension keeps the block: paging down past the top of the address space leaves
// the block's last line on the view's last row; scrolling up above address 0 shows the block
// from its first line.
TEST_F(DasmInputTest, ARefusedExtensionKeepsTheBlockAndPlacesTheView) {
  ASSERT_GE(ShowMain(), 0);
  struct CASE {
    U64 Addr;
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    bool Down;
  };
  for (const CASE& c : {CASE{0xFFFFFF80ULL, Qt::Key_PageDown, Qt::NoModifier, true},
                        CASE{0, Qt::Key_Up, Qt::ControlModifier, false}}) {
    SCOPED_TRACE(c.Addr);
    pWin->ShowAddr(c.Addr, false, false);
    pWin->SetCursor(QPoint(3, 0), false, false);
    for (int i = 0; i < 4; i++)
      QTest::keyClick(pWin->GetCanvas(), c.Key, c.Mods);
    const int Count = pWin->GetLineCount(), Visible = pWin->GetVisibleLineCount();
    ASSERT_GT(Count, Visible);
    if (c.Down) {
      EXPECT_EQ(Count - Visible, pWin->GetTopLine());
      EXPECT_LE(pWin->GetLineAddr(Count - 1), 0xFFFFFFFFULL);
      EXPECT_GT(pWin->GetLineAddr(Count - 1), 0xFFFFFFF0ULL);
    } else {
      EXPECT_EQ(0, pWin->GetTopLine());
      EXPECT_EQ(0U, pWin->GetLineAddr(0));
    }
    EXPECT_EQ(pWin->GetTopLine(), pWin->GetVScrollBar()->value());
    // The cursor stays on a line of the view.
    EXPECT_GE(pWin->GetCursorPos().y(), pWin->GetTopLine());
    EXPECT_LT(pWin->GetCursorPos().y(), pWin->GetTopLine() + Visible);
  }
}

// The address text is grouped in blocks of four digits by the hexadecimal separator; the half
// space counts as none. The instruction text moves with the address column's width.
TEST_F(DasmInputTest, AddressTextsFollowTheHexBlockSeparator) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  const I64 Old = SYSVAR_GetInt(PREF_HEX_BLOCK_SEPARATOR);
  const bool Indent = SYSVAR_GetInt(PREF_SHOW_ASM_SOURCE) || SYSVAR_GetInt(PREF_SHOW_ASM_LABELS);
  auto Apply = [&](I32 Value) {
    SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, Value);
    StrConv::SetHexBlockSeparator(Value); // as the main window does first
    pWin->SetPreference(PREF_HEX_BLOCK_SEPARATOR, Value);
  };
  Apply(0);
  const QString Hex = QStringLiteral("%1").arg(Main, 8, 16, QLatin1Char('0')).toUpper();
  const QString Plain = pWin->GetLineText(pWin->GetLineOfAddr(Main));
  const QString Inst = Plain.mid(pWin->GetInstTextColumn(false) + (Indent ? 1 : 0));
  ASSERT_FALSE(Inst.trimmed().isEmpty());
  struct CASE {
    I32 Value;
    QString Addr; // the address text expected
  };
  for (const CASE& c :
       {CASE{0, Hex}, CASE{1, Hex}, CASE{2, Hex.left(4) + " " + Hex.mid(4)},
        CASE{4, Hex.left(4) + ":" + Hex.mid(4)}, CASE{6, Hex.left(4) + "'" + Hex.mid(4)}}) {
    SCOPED_TRACE(c.Value);
    Apply(c.Value);
    const int Line = pWin->GetLineOfAddr(Main);
    ASSERT_GE(Line, 0);
    const QString Text = pWin->GetLineText(Line);
    const int Column = pWin->GetInstTextColumn(false);
    EXPECT_EQ(c.Addr.size() + 3, Column);
    EXPECT_EQ(c.Addr.toStdString(), Text.mid(Indent ? 1 : 0, c.Addr.size()).toStdString());
    EXPECT_EQ(Inst.toStdString(), Text.mid(Column + (Indent ? 1 : 0)).toStdString());
  }
  Apply((I32)Old);
}

// The code font sets the rows: the canvas's line height and character width, the side bar's
// row height, icon size and rows; the count font goes to the side bar alone.
TEST_F(DasmInputTest, TheCodeFontRescalesTheRowsAndTheSideBar) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  CSideBar* pBar = pWin->GetSideBar();
  QFont Code = pWin->GetCanvas()->font();
  for (int Scale : {2, 1}) {
    SCOPED_TRACE(Scale);
    QFont f = Code;
    if (Code.pixelSize() > 0) {
      f.setPixelSize(Code.pixelSize() * Scale);
    } else {
      f.setPointSizeF(Code.pointSizeF() * Scale);
    }
    pWin->SetFont(FONT_ASM_CODE, f);
    QCoreApplication::processEvents();
    const int h = QFontMetrics(f).height();
    EXPECT_EQ(f, pWin->GetCanvas()->font());
    EXPECT_EQ(h, LineHeight());
    EXPECT_EQ(h, pBar->RowHeight);
    EXPECT_EQ(h - 5, pBar->GetScaledIcon(SIDEBAR_ICON_PC).height());
    const int Visible = pWin->GetCanvas()->height() / h;
    EXPECT_EQ(Visible, pWin->GetVisibleLineCount());
    // Every visible instruction row has its address in the bar, in the new rows.
    int Rows = 0;
    for (int r = 0; r < Visible; r++) {
      const int Line = pWin->GetTopLine() + r;
      if (Line >= pWin->GetLineCount() || pWin->IsTextLine(Line)) continue;
      Rows++;
      ASSERT_TRUE(pBar->RowAddrs.contains(r));
      EXPECT_EQ(pWin->GetLineAddr(Line), pBar->RowAddrs.value(r).Start);
    }
    EXPECT_EQ(Rows, pBar->RowAddrs.size());
    // The PC's arrow sits on main's row (the target halted at main).
    EXPECT_EQ(SIDEBAR_ICON_PC,
              pBar->RowIcons2.value(pWin->GetLineOfAddr(Main) - pWin->GetTopLine()));
  }
  QFont Count = pWin->GetCanvas()->font();
  Count.setPixelSize(31);
  pWin->SetFont(FONT_EXEC_CNT_ASM, Count);
  EXPECT_EQ(QFontMetrics(Count).horizontalAdvance(QLatin1Char('0')), pBar->DigitWidth);
  EXPECT_EQ(Code, pWin->GetCanvas()->font());
}

// MarkRowDirty paints that row's band alone, a row outside the view nothing; Repaint paints
// every row and starts the work timer; the side bar's state change repaints every row.
TEST_F(DasmInputTest, MarkedRowsAreTheOnlyOnesPainted) {
  ASSERT_GE(ShowMain(), 0);
  QWidget* pCanvas = pWin->GetCanvas();
  pCanvas->clearFocus(); // no cursor blink
  QTimer* pWork = nullptr;
  for (QTimer* t : pWin->findChildren<QTimer*>())
    if (t->isSingleShot() && t->interval() == 10) pWork = t;
  ASSERT_NE(nullptr, pWork);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pWork->isActive(); }));
  pCanvas->repaint();
  QCoreApplication::processEvents();
  QRegion Painted;
  int Paints = 0;
  struct CFilter : QObject {
    CFilter(QRegion* pr, int* pn) : pRegion(pr), pPaints(pn) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) {
        *pRegion += static_cast<QPaintEvent*>(e)->region();
        ++*pPaints;
      }
      return false;
    }
    QRegion* pRegion;
    int* pPaints;
  } Filter(&Painted, &Paints);
  pCanvas->installEventFilter(&Filter);
  const int h = LineHeight(), Top = pWin->GetTopLine();
  const int Visible = pWin->GetVisibleLineCount();
  auto Band = [&](int r) { return QRect(0, r * h, pCanvas->width(), h); };
  auto Run = [&](auto Mark) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pWork->isActive(); }));
    QCoreApplication::processEvents();
    Painted = QRegion();
    Paints = 0;
    Mark();
    QCoreApplication::processEvents();
  };
  Run([&] { pWin->MarkRowDirty(Top + 2); });
  EXPECT_EQ(1, Paints);
  EXPECT_EQ(QRegion(Band(2)), Painted);
  EXPECT_TRUE(pWin->GetDirtyRows().isEmpty());
  Run([&] {
    pWin->MarkRowDirty(Top - 1);
    pWin->MarkRowDirty(Top + Visible + 3);
    EXPECT_TRUE(pWin->GetDirtyRows().isEmpty());
  });
  EXPECT_EQ(0, Paints);
  Run([&] {
    pWin->Repaint();
    EXPECT_TRUE(pWork->isActive());
    EXPECT_EQ(Visible, pWin->GetDirtyRows().size());
  });
  EXPECT_GE(Paints, 1);
  EXPECT_TRUE(
      (QRegion(QRect(0, 0, pCanvas->width(), Visible * h) & pCanvas->rect()) - Painted).isEmpty());
  Run([&] { emit pWin->GetSideBar()->StateChanged(); });
  EXPECT_TRUE(
      (QRegion(QRect(0, 0, pCanvas->width(), Visible * h) & pCanvas->rect()) - Painted).isEmpty());
  pCanvas->removeEventFilter(&Filter);
}

// A resize of the window refreshes the vertical scroll bar's page and range and the side
// bar's rows for the new number of visible lines.
TEST_F(DasmInputTest, AResizeRefreshesTheScrollBarsAndTheSideBar) {
  ASSERT_GE(ShowMain(), 0);
  for (int Height : {400, 760}) {
    SCOPED_TRACE(Height);
    const int Before = pWin->GetVisibleLineCount();
    pMain->resize(900, Height);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pWin->GetVisibleLineCount() != Before; }));
    QCoreApplication::processEvents();
    const int Visible = pWin->GetVisibleLineCount();
    QScrollBar* pBar = pWin->GetVScrollBar();
    EXPECT_EQ(Visible - 1, pBar->pageStep());
    EXPECT_EQ(std::max(1, pWin->GetLineCount() - Visible), pBar->maximum());
    const CSideBar* pSide = pWin->GetSideBar();
    ASSERT_FALSE(pSide->RowAddrs.isEmpty());
    int MaxRow = 0;
    for (int r : pSide->RowAddrs.keys())
      MaxRow = std::max(MaxRow, r);
    EXPECT_LT(MaxRow, Visible);
    // The last visible row's instruction is listed when the row is an instruction row.
    const int Last = pWin->GetTopLine() + Visible - 1;
    if (Last < pWin->GetLineCount() && !pWin->IsTextLine(Last)) {
      EXPECT_TRUE(pSide->RowAddrs.contains(Visible - 1));
    }
  }
}

// The window's activity reaches the side bar's icons; a colour change reloads them.
TEST_F(DasmInputTest, ActivityAndColoursReloadTheSideBarsIcons) {
  ASSERT_GE(ShowMain(), 0);
  CSideBar* pBar = pWin->GetSideBar();
  for (bool Active : {false, true, false}) {
    SCOPED_TRACE(Active);
    pWin->SetActive(Active);
    EXPECT_EQ(Active, pBar->IsActive);
    EXPECT_EQ(pBar->RowHeight - 5, pBar->GetScaledIcon(SIDEBAR_ICON_PC).height());
  }
  pBar->Icons.clear();
  QColor c = GetAppColor(COLOR_ASM_BACKG);
  pWin->SetColor(COLOR_ASM_BACKG, c);
  EXPECT_EQ(pBar->RowHeight - 5, pBar->GetScaledIcon(SIDEBAR_ICON_BP).height());
}

// A halt's Update arranges the PC's lines only while the window is visible and enabled.
TEST_F(DasmInputTest, UpdateFollowsThePcOnlyWhileVisibleAndEnabled) {
  ASSERT_GE(ShowMain(), 0);
  const U64 Pc = Main; // halted at main
  struct CASE {
    bool Shown, Enabled, Follows;
  };
  for (const CASE& c :
       {CASE{false, true, false}, CASE{true, false, false}, CASE{true, true, true}}) {
    SCOPED_TRACE(c.Shown * 2 + c.Enabled);
    pWin->ShowAddr(0xFFFFFF80ULL, false, false); // far from the PC
    ASSERT_LT(pWin->GetLineOfAddr(Pc), 0);
    pMain->setVisible(c.Shown);
    if (c.Shown) {
      ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
    }
    pWin->SetEnabled(c.Enabled);
    pWin->Update(Pc, 0);
    EXPECT_EQ(c.Follows, pWin->GetLineOfAddr(Pc) >= 0);
    EXPECT_EQ(c.Follows, pWin->ShowsPC());
  }
  pWin->SetEnabled(true);
}

// Empty without a core plug-in; while not connected, without a code image (lines or not);
// while connected, without lines. The view is shown or hidden on the notices of the program
// file and of the connection.
TEST_F(DasmInputTest, EmptinessFollowsThePluginTheConnectionTheCodeImageAndTheLines) {
  ASSERT_GE(ShowMain(), 0);
  struct CASE {
    bool Plugin, Connected, Image, Lines;
    bool Empty;
  };
  const CASE aCase[] = {
      {true, true, true, true, false},  {true, true, true, false, true},
      {false, true, true, true, true},  {true, false, true, false, false},
      {true, false, true, true, false}, {true, false, false, true, true},
      {false, false, true, true, true},
  };
  ELF_FILE* pFile = ELFP_GetProgramFile();
  ASSERT_NE(nullptr, pFile);
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.Plugin * 8 + c.Connected * 4 + c.Image * 2 + c.Lines);
    if (c.Lines) {
      pWin->ShowAddr(Main, false, false);
    } else {
      pWin->Clear();
    }
    {
      auto Guard = Lock();
      DEVICE_PEEK::IsConnected(pDevice).store(c.Connected);
    }
    if (!c.Image) CODEIMG_Clear();
    Core::PluginLoaded = c.Plugin;
    EXPECT_EQ(c.Empty, pWin->IsEmpty());
    Core::PluginLoaded = true;
    if (!c.Image) TEST_SetCodeImage(pFile);
    auto Guard = Lock();
    DEVICE_PEEK::IsConnected(pDevice).store(true);
  }
  // A program file opened: its lines are shown and so is the view.
  int Content = 0;
  QObject::connect(pWin, &CWindow::ContentChanged, [&] { Content++; });
  pWin->Clear();
  EXPECT_TRUE(pWin->centralWidget()->isHidden());
  pWin->OnProgramFileOpened(QString::fromStdString(TEST_FirmwarePath("basic_m3_O0.elf")));
  EXPECT_GE(Content, 1);
  EXPECT_FALSE(pWin->IsEmpty());
  EXPECT_FALSE(pWin->centralWidget()->isHidden());
  EXPECT_GE(pWin->GetLineOfAddr(Main), 0);
}

// A core plug-in double whose disassembly configuration changes: the window is cleared once,
// at the change, and not at the first reading nor while the value stays.
I32 g_DasmConfig = 0;
int _DasmQuery(U64, void* pOut) {
  if (pOut != nullptr) *static_cast<I32*>(pOut) = g_DasmConfig;
  return 0;
}

TEST_F(DasmInputTest, AChangedCorePluginConfigurationClearsTheWindowOnce) {
  ASSERT_GE(ShowMain(), 0);
  const CORE_PLUGIN_API* pReal = Core::GetPluginAPI();
  ASSERT_NE(nullptr, pReal);
  CORE_PLUGIN_API Double = *pReal;
  Double.pfDasmQuery = &_DasmQuery;
  {
    auto Guard = Lock();
    Core::SetPluginAPI(&Double);
  }
  int Content = 0;
  QObject::connect(pWin, &CWindow::ContentChanged, [&] { Content++; });
  struct STEP {
    I32 Value;
    bool Cleared;
  };
  // The window's earlier readings came from the real plug-in (no entry value): a first reading
  // after a program file was closed starts anew.
  pWin->OnProgramFileOpened(QString());
  pWin->ShowAddr(Main, false, false);
  for (const STEP& s : {STEP{5, false}, STEP{5, false}, STEP{7, true}, STEP{7, false}}) {
    SCOPED_TRACE(s.Value);
    if (pWin->IsEmpty()) pWin->ShowAddr(Main, false, false);
    ASSERT_FALSE(pWin->IsEmpty());
    Content = 0;
    g_DasmConfig = s.Value;
    pWin->CheckCorePluginConfig();
    EXPECT_EQ(s.Cleared, pWin->IsEmpty());
    EXPECT_EQ(s.Cleared ? 1 : 0, Content);
    if (s.Cleared) {
      EXPECT_EQ(QPoint(-1, -1), pWin->GetCursorPos());
      EXPECT_TRUE(pWin->GetSideBar()->RowAddrs.isEmpty());
    }
  }
  // A memory write reads the configuration first.
  g_DasmConfig = 9;
  pWin->OnDeviceWriteAccess(false);
  EXPECT_TRUE(pWin->IsEmpty());
  {
    auto Guard = Lock();
    Core::SetPluginAPI(pReal);
  }
}

// The breakpoint bar preference hides and shows the icon column.
TEST_F(DasmInputTest, TheBreakpointBarPreferenceHidesTheIconColumn) {
  ASSERT_GE(ShowMain(), 0);
  CSideBar* pBar = pWin->GetSideBar();
  int States = 0;
  QObject::connect(pBar, &CSideBar::StateChanged, [&] { States++; });
  for (int On : {0, 1}) {
    SCOPED_TRACE(On);
    SYSVAR_SetInt(PREF_SHOW_BP_BAR_ASM, On);
    pWin->SetPreference(PREF_SHOW_BP_BAR_ASM, On);
    EXPECT_EQ(On != 0, pBar->ShowIcons);
    EXPECT_EQ(On != 0 ? pBar->RowHeight + 1 : 0, pBar->GetIconColumnWidth());
    EXPECT_EQ(pBar->GetIconColumnWidth(), pBar->width());
  }
  EXPECT_EQ(2, States);
}

// A tick of the work timer repaints only the rows whose look changed: with none changed it
// paints nothing.
TEST_F(DasmInputTest, AWorkTimerTickWithoutAChangedRowRepaintsNoRow) {
  const int L = ShowMain();
  ASSERT_GE(L, 0);
  QTimer* pWork = nullptr;
  for (QTimer* t : pWin->findChildren<QTimer*>())
    if (t->isSingleShot() && t->interval() == 10) pWork = t;
  ASSERT_NE(nullptr, pWork);
  QWidget* pCanvas = pWin->GetCanvas();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pWork->isActive(); }));
  pCanvas->repaint();
  QCoreApplication::processEvents();
  int Paints = 0;
  struct CFilter : QObject {
    explicit CFilter(int* p) : pPaints(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*pPaints;
      return false;
    }
    int* pPaints;
  } Filter(&Paints);
  pCanvas->installEventFilter(&Filter);
  pWork->start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pWork->isActive(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(0, Paints);
  pCanvas->removeEventFilter(&Filter);
}

// A change of the target's byte order repaints the canvas (the encodings); other parameters
// do not.
TEST_F(DasmInputTest, TheByteOrderParameterRepaintsTheCanvas) {
  ASSERT_GE(ShowMain(), 0);
  QWidget* pCanvas = pWin->GetCanvas();
  pCanvas->repaint();
  QCoreApplication::processEvents();
  int Paints = 0;
  struct CFilter : QObject {
    explicit CFilter(int* p) : pPaints(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*pPaints;
      return false;
    }
    int* pPaints;
  } Filter(&Paints);
  pCanvas->installEventFilter(&Filter);
  struct CASE {
    I32 Param;
    bool Painted;
  };
  for (const CASE& c : {CASE{DCP_ENDIAN, true}, CASE{0, false}}) {
    SCOPED_TRACE(c.Param);
    Paints = 0;
    pWin->OnDeviceConfigParamChanged(c.Param, 1);
    QCoreApplication::processEvents();
    if (c.Painted) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return Paints > 0; }));
    }
    EXPECT_EQ(c.Painted, Paints > 0);
  }
  pCanvas->removeEventFilter(&Filter);
}

// After a clear neither column paints an icon; a press without a row height reports row -1.
TEST_F(DasmInputTest, ClearedSideBarPaintsNoIconAndAPressWithoutRowsIsRowMinusOne) {
  CSideBar Bar;
  Bar.RowHeight = 16;
  Bar.LoadIcons();
  Bar.ScaleIcons(11);
  Bar.resize(20, 64);
  (void)Bar.grab(); // the first paint fixes the bar's width
  const QImage Blank = Bar.grab().toImage();
  Bar.SetIcons({0, 1, 2}, {SIDEBAR_ICON_BP, SIDEBAR_ICON_NONE, SIDEBAR_ICON_TP_SMALL},
               {SIDEBAR_ICON_NONE, SIDEBAR_ICON_PC, SIDEBAR_ICON_CALL_SITE});
  EXPECT_NE(Blank, Bar.grab().toImage());
  Bar.Clear();
  EXPECT_TRUE(Bar.RowIcons1.isEmpty());
  EXPECT_TRUE(Bar.RowIcons2.isEmpty());
  const QImage After = Bar.grab().toImage();
  EXPECT_EQ(Blank.size(), After.size());
  int Diff = 0;
  for (int y = 0; y < std::min(Blank.height(), After.height()); y++)
    for (int x = 0; x < std::min(Blank.width(), After.width()); x++)
      Diff += Blank.pixel(x, y) != After.pixel(x, y) ? 1 : 0;
  EXPECT_EQ(0, Diff);
  std::vector<int> Rows;
  QObject::connect(&Bar, &CSideBar::MouseClicked, [&](int Row, int) { Rows.push_back(Row); });
  // Sent as presses, so that the second is not taken for a double click.
  for (int Height : {16, 0}) {
    Bar.RowHeight = Height;
    QMouseEvent Press(QEvent::MouseButtonPress, QPointF(4, 40), Bar.mapToGlobal(QPointF(4, 40)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Bar, &Press);
  }
  EXPECT_EQ((std::vector<int>{2, -1}), Rows);
}

} // namespace
