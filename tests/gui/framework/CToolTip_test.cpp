// The rich tool tip's contents.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QFontMetrics>
#include <QScreen>

#include "gui/framework/CToolTip.h"
#include "tests/support/test_app.h"

TEST(CToolTip, HoldsTitleTextAndRowsAndTellsWhetherATextFits) {
  TEST_App("tooltip_test");

  CToolTip* pTip = CToolTip::GetInstance();
  EXPECT_EQ(pTip, CToolTip::GetInstance());
  pTip->sTitle = "main";
  pTip->sText = "int main(void)";
  pTip->SetItems({"Type", "Address"}, {"int", "0x100"});
  EXPECT_EQ(pTip->Keys, QStringList({"Type", "Address"}));
  EXPECT_EQ(pTip->Values, QStringList({"int", "0x100"}));
  pTip->Clear();
  EXPECT_TRUE(pTip->sTitle.isEmpty() && pTip->sText.isEmpty() && pTip->Keys.isEmpty() &&
              pTip->Values.isEmpty());

  const QRect Screen = QGuiApplication::primaryScreen()->geometry();
  const QFontMetrics Metrics(pTip->Font);
  const int Room = Screen.right() - Metrics.horizontalAdvance('x') * 24; // from x = 0
  const QString Short(5, 'x');
  QString Long;
  while (Metrics.horizontalAdvance(Long) <= Room)
    Long += 'x';
  EXPECT_TRUE(pTip->FitsWidth(QPoint(0, 0), Short));
  EXPECT_FALSE(pTip->FitsWidth(QPoint(0, 0), Long));
  // At the right edge the room to the left counts.
  EXPECT_TRUE(pTip->FitsWidth(QPoint(Screen.right(), 0), Short));
}
