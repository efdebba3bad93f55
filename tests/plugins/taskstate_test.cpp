// Task-state colouring: the default rules and set rules classifying state texts, the state
// column found by its header, and the shared icons drawn from the colour table.
#include <gtest/gtest.h>

#include <QImage>

#include "core/styleids.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "plugins/taskstate.h"
#include "tests/support/test_app.h"

namespace {

// The colour in the middle of a state icon.
QRgb _Centre(TASKSTATE_KIND Kind, bool Arrow) {
  return TASKSTATE_GetIcon(Kind, Arrow).toImage().pixel(Arrow ? 5 : 7, 8);
}

} // namespace

TEST(TaskState, ClassifiesStateTexts) {
  const QList<QRegularExpression> Defaults = TASKSTATE_MakeRules(TASKSTATE_DefaultPatterns());
  // setColor with three patterns: rule 3 is empty and takes every remaining text.
  const QList<QRegularExpression> Three = TASKSTATE_CaseInsensitive(
      {QRegularExpression("State"), QRegularExpression("^Rdy$"), QRegularExpression("^Run$")});
  const struct {
    const QList<QRegularExpression>* pRules;
    const char* sText;
    TASKSTATE_KIND Kind;
  } aCases[] = {
      {&Defaults, "Ready", TASKSTATE_READY},
      {&Defaults, "Read", TASKSTATE_READY}, // "Ready*" is "Read" and any number of y
      {&Defaults, "Executing", TASKSTATE_RUNNING},
      {&Defaults, "RUNNING", TASKSTATE_RUNNING},
      {&Defaults, "running", TASKSTATE_RUNNING},
      {&Defaults, "Waiting for event", TASKSTATE_WAITING},
      {&Defaults, "Waitin", TASKSTATE_WAITING},
      {&Defaults, "Suspended", TASKSTATE_OTHER},
      {&Defaults, "", TASKSTATE_OTHER},
      {&Three, "rdy", TASKSTATE_READY},
      {&Three, "RUN", TASKSTATE_RUNNING},
      {&Three, "Suspended", TASKSTATE_WAITING},
  };
  for (const auto& Case : aCases) {
    SCOPED_TRACE(Case.sText);
    EXPECT_EQ(TASKSTATE_Classify(*Case.pRules, Case.sText), Case.Kind);
  }
  // No rules at all: every rule is empty, so the first one, ready, matches.
  EXPECT_EQ(TASKSTATE_Classify({}, "Suspended"), TASKSTATE_READY);
}

TEST(TaskState, FindsTheStateColumn) {
  const QList<QRegularExpression> Defaults = TASKSTATE_MakeRules(TASKSTATE_DefaultPatterns());
  EXPECT_EQ(TASKSTATE_FindStateColumn(Defaults, {"Name", "Priority", "State"}), 2);
  EXPECT_EQ(TASKSTATE_FindStateColumn(Defaults, {"Name", "status", "State"}), 1);
  EXPECT_EQ(TASKSTATE_FindStateColumn(Defaults, {"Name", "ID"}), -1);
  EXPECT_EQ(TASKSTATE_FindStateColumn({}, {"State"}), -1);
}

TEST(TaskState, IconsFollowTheColourTable) {
  TEST_App("plugins_tests");
  const QColor OldActive = GetAppColor(COLOR_PC_ACTIVE);
  TASKSTATE_RebuildIcons();
  // Defaults: the running square in the active-PC colour, the waiting square light red.
  EXPECT_EQ(_Centre(TASKSTATE_RUNNING, false), 0xff77ff6du);
  EXPECT_EQ(_Centre(TASKSTATE_WAITING, false), 0xffffaaaau);
  EXPECT_EQ(_Centre(TASKSTATE_READY, false), 0xffe3ffc1u);
  EXPECT_EQ(_Centre(TASKSTATE_OTHER, false), 0xfffffcd6u);
  EXPECT_EQ(_Centre(TASKSTATE_RUNNING, true), 0xff77ff6du);
  const QImage Box = TASKSTATE_GetIcon(TASKSTATE_RUNNING, false).toImage();
  EXPECT_EQ(Box.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(Box.pixel(0, 0)), 0);
  EXPECT_EQ(Box.pixel(7, 2), 0xff777777u);
  EXPECT_EQ(Box.pixel(7, 13), 0xff777777u); // 12 pixels high from row 2
  EXPECT_EQ(qAlpha(Box.pixel(7, 14)), 0);
  const QImage Arrow = TASKSTATE_GetIcon(TASKSTATE_RUNNING, true).toImage();
  EXPECT_EQ(qAlpha(Arrow.pixel(13, 2)), 0);
  // A changed colour reaches the icons once they are rebuilt; translucent colours are opaque.
  SetAppColor(COLOR_PC_ACTIVE, QColor::fromRgba(0x801020ff), false);
  EXPECT_EQ(_Centre(TASKSTATE_RUNNING, false), 0xff77ff6du);
  TASKSTATE_RebuildIcons();
  EXPECT_EQ(_Centre(TASKSTATE_RUNNING, false), 0xff1020ffu);
  EXPECT_EQ(_Centre(TASKSTATE_RUNNING, true), 0xff1020ffu);
  SetAppColor(COLOR_PC_ACTIVE, OldActive, false);
  TASKSTATE_RebuildIcons();
  EXPECT_EQ(_Centre(TASKSTATE_RUNNING, false), 0xff77ff6du);
}

TEST(TaskState, BoxAndArrowPixmaps) {
  TEST_App("plugins_tests");
  QPixmap Box(3, 3), Arrow;
  DrawBoxPixmap(&Box, Qt::red);
  DrawArrowPixmap(&Arrow, Qt::blue);
  EXPECT_EQ(Box.size(), QSize(16, 16));
  EXPECT_EQ(Arrow.size(), QSize(16, 16));
  EXPECT_EQ(Box.toImage().pixel(12, 12), QColor(Qt::red).rgba());
  EXPECT_EQ(Box.toImage().pixel(13, 7), 0xff777777u);
  EXPECT_EQ(Box.toImage().pixel(2, 7), 0xff777777u);
  EXPECT_EQ(qAlpha(Box.toImage().pixel(14, 7)), 0);
  EXPECT_EQ(qAlpha(Box.toImage().pixel(1, 7)), 0);
  EXPECT_EQ(Arrow.toImage(), CreateTrianglePixmap(Qt::blue).toImage());
}
