// The terminal in a main-window stand-in on a real X server: coloured runs painted in their
// colours from where they start, the second line of a coloured error text and the plain text
// in the text colour, and an unfinished last line shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <memory>

#include "core/hostif.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/colors.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "tests/gui/framework/standinmain.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

int _FirstColumn(const QImage& Shot, int Row, int LineHeight, const QColor& Color) {
  return TEST_FirstColumnOf(Shot, QRect(0, Row * LineHeight, Shot.width(), LineHeight), Color);
}

} // namespace

TEST(TerminalScreen, RunsInTheirColoursAndTheUnfinishedLine) {
  TEST_App("gui_terminal_screenshot_test");
  APP_SetGuiThread();
  TEST_PinLook();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  auto pMain = std::make_unique<CStandInMain>();
  CDockWindow* pDock = new CDockWindow(pMain.get());
  pDock->setObjectName("Terminal");
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance(pDock);
  pDock->setWidget(pTerminal);
  pMain->addDockWidget(Qt::BottomDockWidgetArea, pDock);
  QFont Mono("DejaVu Sans Mono", 12);
  Mono.setBold(true); // solid strokes: some pixels carry the exact colour
  pTerminal->SetFont(FONT_APP_MONO, Mono);
  pMain->resize(640, 360);
  pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
  const QColor Blue(0, 0, 255);
  pTerminal->AddErrorText("ERROR WWWW\nWWWW second\n");
  pTerminal->AddText("abc ");
  pTerminal->AddText("WWWW\n", Blue);
  pTerminal->AddText("wait> WW");
  CTextViewer* pViewer = pTerminal->GetForm().pTextViewer;
  ASSERT_TRUE(QTest::qWaitFor([&] { return pViewer->GetCursorPosition().y() == 3; }));
  // The cursor's line, the unfinished one, is highlighted while nothing is selected.
  EXPECT_EQ(pViewer->GetCursorPosition(), QPoint(8, 3));
  pViewer->GetCanvas()->repaint();
  const QImage Whole = pMain->grab().toImage();
  ASSERT_FALSE(TEST_SaveScreenshot(Whole, "Terminal_Runs").isEmpty());
  const QImage Shot = pViewer->GetCanvas()->grab().toImage();
  const int LH = pViewer->GetLineHeight();
  const int Margin = pViewer->GetLeftMargin();
  const QFontMetrics Metrics(pViewer->font());
  const QColor Error = GetAppColor(COLOR_LOGGING_ERROR);
  const QColor Text = pViewer->palette().color(QPalette::Text);
  EXPECT_GE(_FirstColumn(Shot, 0, LH, Error), 0);
  EXPECT_LT(_FirstColumn(Shot, 0, LH, Error), Margin + Metrics.horizontalAdvance("WW"));
  EXPECT_EQ(_FirstColumn(Shot, 1, LH, Error), -1); // the run colours its first line only
  EXPECT_GE(_FirstColumn(Shot, 1, LH, Text), 0);
  const int BlueAt = _FirstColumn(Shot, 2, LH, Blue);
  ASSERT_GE(BlueAt, 0);
  EXPECT_GE(BlueAt, Margin + Metrics.horizontalAdvance("abc"));
  EXPECT_LT(_FirstColumn(Shot, 2, LH, Text), BlueAt);
  const QColor Highlighted = pViewer->palette().color(QPalette::HighlightedText);
  EXPECT_GE(_FirstColumn(Shot, 3, LH, Highlighted), 0); // the unfinished line is drawn
  EXPECT_EQ(_FirstColumn(Shot, 3, LH, Blue), -1);
  pMain.reset();
}
