// The console docked in a main-window stand-in on a real X server: info, warning, error, script
// and probe lines, each painted in its colour-table colour, with and without timestamps; the
// visible rows read back from the console.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "core/hostif.h"
#include "gui/widgets/CTextViewer.h"
#include "gui/widgets/colors.h"
#include "tests/gui/windows/console/console_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

I64 _NowUs = 0;
I64 _TestClock() {
  return _NowUs;
}

struct ROW {
  const char* sText; // line text
  int ColorID;       // class
};
const ROW _aRow[] = {
    {"Info: WWWWWWWW", 12},   {"Warning: WWWWWWWW", 13}, {"Error: WWWWWWWW", 14},
    {"Script: WWWWWWWW", 15}, {"Probe: WWWWWWWW", 16},   {"Plain: WWWWWWWW", -1},
};

// In the canvas image: the first column of the row that has a pixel of exactly the colour.
int _FirstColumn(const QImage& Shot, int Row, int LineHeight, const QColor& Color) {
  return TEST_FirstColumnOf(Shot, QRect(0, Row * LineHeight, Shot.width(), LineHeight), Color);
}

} // namespace

TEST(ConsoleScreen, ClassesInTheirColoursWithAndWithoutTimestamps) {
  TEST_App("gui_console_screenshot_test");
  APP_SetGuiThread();
  TEST_PinLook();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  const CONSOLE_TEST_HOOKS Hooks = {&_TestClock, nullptr, nullptr};
  CONSOLE_SetTestHooks(&Hooks);
  // Info lines default to the text colour; a colour of their own shows where their run starts.
  SetAppColor(COLOR_LOGGING_INFO, QColor(139, 0, 139), false);
  CConsoleMain m;
  QFont Mono("DejaVu Sans Mono", 12);
  Mono.setBold(true); // solid strokes: some pixels carry the exact colour
  m.pConsole->SetFont(FONT_APP_MONO, Mono);
  m.pMain->resize(640, 360);
  m.pMain->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m.pMain.get()));
  for (const ROW& Row : _aRow) {
    _NowUs += 1250000;
    CConsoleWindow::AddText(Row.sText, Row.ColorID);
  }
  CConsoleWindow::AddText("\n", -1); // two empty lines below
  CTextViewer* pViewer = m.pConsole->GetForm().pTextViewer;
  QWidget* pCanvas = pViewer->GetCanvas();
  // The cursor's line is highlighted while nothing is selected: put it on the last, empty line.
  QTest::keyClick(pCanvas, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(pViewer->GetCursorPosition(), QPoint(0, (int)std::size(_aRow) + 1));
  const int LH = pViewer->GetLineHeight();
  const int Margin = pViewer->GetLeftMargin();
  const QFontMetrics Metrics(pViewer->font());

  for (const bool Stamps : {false, true}) {
    SYSVAR_SetInt(PREF_SHOW_TIMESTAMPS_CONSOLE, Stamps);
    m.pConsole->Update();
    QCoreApplication::processEvents();
    const QImage Whole = m.pMain->grab().toImage();
    ASSERT_FALSE(
        TEST_SaveScreenshot(Whole, Stamps ? "Console_Timestamps" : "Console_Classes").isEmpty());
    EXPECT_TRUE(m.pDock->isVisible());
    EXPECT_TRUE(m.pConsole->GetForm().pLineEdit->isVisible());
    const QImage Shot = pCanvas->grab().toImage();
    const QColor Text = pViewer->palette().color(QPalette::Text);
    for (int i = 0; i < (int)std::size(_aRow); i++) {
      const ROW& Row = _aRow[i];
      // The rows read back as the console shows them.
      const QString Shown = m.pConsole->_GetDisplayLine(i);
      EXPECT_TRUE(Shown.endsWith(Row.sText)) << Shown.toStdString();
      const QString Stamp = CONSOLE_FormatTimeStamp(1250000LL * (i + 1));
      EXPECT_EQ(Shown.startsWith(Stamp + "  "), Stamps) << Shown.toStdString();
      if (Row.ColorID < 0) {
        EXPECT_GE(_FirstColumn(Shot, i, LH, Text), 0) << i;
        continue;
      }
      const QColor Color = GetAppColor(Row.ColorID);
      const int First = _FirstColumn(Shot, i, LH, Color);
      ASSERT_GE(First, 0) << "no pixel of the colour on row " << i;
      if (Stamps) {
        // The run starts after the timestamp, which is drawn in the text colour.
        EXPECT_GE(First, Margin + Metrics.horizontalAdvance(Stamp)) << i;
        EXPECT_GE(_FirstColumn(Shot, i, LH, Text), 0) << i;
        EXPECT_LT(_FirstColumn(Shot, i, LH, Text), First) << i;
      } else {
        EXPECT_LT(First, Margin + Metrics.horizontalAdvance("WW")) << i;
      }
    }
  }
  CONSOLE_SetTestHooks(nullptr);
}
