// The source window on a real X server: basic.c opened through the shell with the PC at main
// (arm-none-eabi-nm, arm-none-eabi-addr2line); the PC row, the line numbers and a keyword are
// found by the colours of the grabbed picture; the side bar shows its icons and reports clicks.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <memory>

#include "core/coreif.h"
#include "core/sysvar.h"
#include "device/coremod.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_screenshot.h"
#include "tests/support/test_tool.h"

namespace {

bool _Near(QRgb a, QRgb b, int Tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= Tolerance && std::abs(qGreen(a) - qGreen(b)) <= Tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= Tolerance;
}

// Pixels of Area near Color.
int _CountNear(const QImage& Image, const QRect& Area, const QColor& Color, int Tolerance = 30) {
  int n = 0;
  const QRect r = Area.intersected(Image.rect());
  for (int y = r.top(); y <= r.bottom(); y++)
    for (int x = r.left(); x <= r.right(); x++)
      n += _Near(Image.pixel(x, y), Color.rgb(), Tolerance);
  return n;
}

class SourceWindowScreen : public ::testing::Test {
protected:
  void SetUp() override {
    SRCTEST_App();
    m_pMain = std::make_unique<QMainWindow>();
    TEST_PinLook();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    SYSVAR_Reset();
    ResetAppearance();
    SYSVAR_SetInt(PREF_LINE_NUMBER_FREQ, 3); // "Every 5 Lines"
    m_Elf = TEST_FirmwarePath("basic_m3_O0.elf");
    ASSERT_NE(TEST_OpenProgram(m_Elf, true), nullptr);
    ASSERT_EQ(ELF_Open(QString::fromStdString(m_Elf)), 0); // the symbol database
  }
  void TearDown() override {
    ELF_Close();
    TEST_CloseProgram();
  }
  // The picture of the window, saved.
  QImage Grab(const char* sName) {
    QCoreApplication::processEvents();
    const QImage Shot = m_pMain->grab().toImage();
    EXPECT_FALSE(TEST_SaveScreenshot(Shot, sName).isEmpty());
    return Shot;
  }
  // The rectangle of a view row of the editor's canvas in the main window.
  QRect RowRect(CSourceEditor* pEditor, int Row, int X0, int X1) {
    const int H = pEditor->GetRowHeight();
    const int y = pEditor->GetViewRowOfRow(Row) * H;
    const QPoint Origin = pEditor->GetCanvas()->mapTo(m_pMain.get(), QPoint(0, 0));
    return QRect(Origin.x() + X0, Origin.y() + y, X1 - X0, H);
  }
  std::string m_Elf;
  std::unique_ptr<QMainWindow> m_pMain; // made after the application
};

TEST_F(SourceWindowScreen, PcRowLineNumbersAndKeywordOfBasic) {
  const std::string Nm = TEST_RunTool("arm-none-eabi-nm '" + m_Elf + "' | grep ' T main$'");
  const U64 Main = std::stoull(Nm.substr(0, Nm.find(' ')), nullptr, 16);
  const std::string Where = TEST_RunTool("arm-none-eabi-addr2line -e '" + m_Elf + "' " +
                                         QString::number(Main, 16).toStdString());
  const int MainLine = std::stoi(Where.substr(Where.rfind(':') + 1));
  ASSERT_GT(MainLine, 100);

  CSourceWindow* pWindow = CSourceWindow::GetInstance();
  m_pMain->setCentralWidget(pWindow);
  m_pMain->resize(700, 520);
  m_pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pMain.get()));
  const QString Source = QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c");
  ELF_SetSrcFileAlias(ELF_GetSrcFilePath(ELF_GetSrcFileNo("basic.c")), Source);
  pWindow->Open(Source);
  CSourceEditor* pEditor = pWindow->GetEditor();
  ASSERT_EQ(pEditor->GetDocFileNo(), ELF_GetSrcFileNo("basic.c"));
  pWindow->SetActive(true); // the PC colour of the active code window
  pWindow->SetPc(Main);
  pWindow->SetPcLoc(CSrcLoc(pEditor->GetDocFileNo(), (U32)MainLine));
  const int PcRow = pEditor->GetRowOfSrcLoc(CSrcLoc(0, (U32)MainLine)).y();
  pEditor->ScrollToRow(PcRow, true);
  const int CursorRow = (PcRow + 3) % 5 == 4
                            ? PcRow + 4
                            : PcRow + 3; // a line that is no multiple of 5 gets its number too
  ASSERT_NE((CursorRow + 1) % 5, 0);
  pEditor->SetCursor(QPoint(0, CursorRow));
  const QImage Shot = Grab("SourceWindow_PcLine");

  // The PC row carries the PC colour right of the text, the rows around it do not.
  const QColor Pc = GetAppColor(COLOR_PC_ACTIVE);
  const int Right = pEditor->GetCanvas()->width();
  const QRect PcRect = RowRect(pEditor, PcRow, Right - 40, Right - 2);
  EXPECT_EQ(_CountNear(Shot, PcRect, Pc, 0), PcRect.width() * PcRect.height());
  for (int Row : {PcRow - 1, PcRow + 1}) {
    EXPECT_EQ(_CountNear(Shot, RowRect(pEditor, Row, Right - 40, Right - 2), Pc, 0), 0) << Row;
  }
  // Line numbers in the margin: only on lines divisible by 5 and on the cursor row.
  const QColor Number = GetTextColor(false);
  const int X0 = pEditor->GetTextStartX();
  int Numbered = 0;
  QStringList Visible;
  for (int v = 0; v < pEditor->GetVisibleRowCount() - 1; v++) {
    const int Row = pEditor->GetRowOfViewRow(v);
    if (Row >= pEditor->GetRowCount()) break;
    const int Line = pEditor->GetRow(Row).Line;
    Visible.append(pEditor->GetRowDisplayText(Row));
    const bool Want = Line % 5 == 0 || Row == CursorRow;
    const int Ink =
        _CountNear(Shot, RowRect(pEditor, Row, 0, pEditor->GetLineNumberWidth()), Number);
    EXPECT_EQ(Ink > 0, Want) << "line " << Line;
    Numbered += Ink > 0;
  }
  EXPECT_GE(Numbered, 4);
  // The visible rows read back are basic.c's lines around main.
  ASSERT_FALSE(Visible.isEmpty());
  EXPECT_TRUE(Visible.join('\n').contains("main")) << Visible.join('\n').toStdString();

  // The keyword "return" of line 88 in the keyword colour, the identifier after it not.
  const int ReturnRow = pEditor->GetRowOfSrcLoc(CSrcLoc(0, 88)).y();
  const QString Text88 = pEditor->GetRowDisplayText(ReturnRow);
  const int Col = (int)Text88.indexOf("return");
  ASSERT_GE(Col, 0) << Text88.toStdString();
  pEditor->ScrollToRow(ReturnRow, true);
  const QImage Shot88 = Grab("SourceWindow_Keyword");
  const int Hs = pWindow->findChild<QScrollBar*>("horizontalScrollBar")->value();
  auto ColX = [&](int c) { return X0 + pEditor->GetXOfCol(ReturnRow, c) - Hs; };
  const QColor Keyword = GetAppColor(COLOR_SYNTAX_KEYWORD);
  EXPECT_GT(_CountNear(Shot88, RowRect(pEditor, ReturnRow, ColX(Col), ColX(Col + 6)), Keyword), 5);
  EXPECT_EQ(_CountNear(Shot88, RowRect(pEditor, ReturnRow, ColX(Col + 7), ColX(Col + 8)), Keyword),
            0);
  m_pMain->takeCentralWidget();
}

TEST_F(SourceWindowScreen, SideBarIconsAndClicks) {
  CSourceWindow* pWindow = CSourceWindow::GetInstance();
  m_pMain->setCentralWidget(pWindow);
  m_pMain->resize(500, 400);
  m_pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pMain.get()));
  pWindow->Open(QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c"));
  CSideBar* pBar = pWindow->GetSideBar();
  ASSERT_GT(pBar->RowHeight, 5);
  pBar->SetIcons({1, 4, 6}, {SIDEBAR_ICON_BP, SIDEBAR_ICON_NONE, SIDEBAR_ICON_TP},
                 {SIDEBAR_ICON_NONE, SIDEBAR_ICON_PC, SIDEBAR_ICON_NONE});
  const QImage Shot = Grab("SourceWindow_SideBar");
  const QPoint Origin = pBar->mapTo(m_pMain.get(), QPoint(0, 0));
  const QColor Bar = GetSideBarColor();
  // A row shows ink other than the bar's colour exactly when it was given an icon.
  for (int Row = 0; Row < 8; Row++) {
    const QRect Area(Origin.x(), Origin.y() + Row * pBar->RowHeight, pBar->GetIconColumnWidth(),
                     pBar->RowHeight);
    const int Other = Area.width() * Area.height() - _CountNear(Shot, Area, Bar, 0);
    EXPECT_EQ(Other > 0, Row == 1 || Row == 4 || Row == 6) << "row " << Row;
  }
  // The breakpoint is red, the PC arrow in the PC colour.
  const QRect Bp(Origin.x(), Origin.y() + pBar->RowHeight, pBar->RowHeight, pBar->RowHeight);
  EXPECT_GT(_CountNear(Shot, Bp, QColor(210, 40, 40), 60), 4);
  // A press at a row's y reports that row and button.
  QSignalSpy Clicks(pBar, &CSideBar::MouseClicked);
  QTest::mouseClick(pBar, Qt::LeftButton, {}, QPoint(5, 4 * pBar->RowHeight + 2));
  QTest::mouseClick(pBar, Qt::RightButton, {}, QPoint(5, 6 * pBar->RowHeight + 1));
  ASSERT_EQ(Clicks.size(), 2);
  EXPECT_EQ(Clicks[0].at(0).toInt(), 4);
  EXPECT_EQ(Clicks[0].at(1).toInt(), (int)Qt::LeftButton);
  EXPECT_EQ(Clicks[1].at(0).toInt(), 6);
  EXPECT_EQ(Clicks[1].at(1).toInt(), (int)Qt::RightButton);
  m_pMain->takeCentralWidget();
}

} // namespace
