// The timeline window's per-user settings through the real main window: a project's user file
// with a "Timeline" line is opened and every key takes effect on the window's controls and
// stores; closing the project writes the line back with the values the window then has; the
// continuous zoom is written as a duration and comes back to the same grid step; keys that
// differ in case and values that name nothing change nothing.
#include <gtest/gtest.h>

#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/CMainWindow.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/plotpane.h"
#include "gui/framework/power.h"
#include "project/CProject.h"
#include "script/projscript.h"
#include "tests/gui/windows/timeline/timeline_main_util.h"

namespace {

// The items of the user file's "Timeline" line as key -> value; empty when there is none.
std::map<QString, QString> _TimelineItems(const QString& Project) {
  QFile File(CProject::GetUserFilePath(Project));
  std::map<QString, QString> Items;
  if (!File.open(QIODevice::ReadOnly)) return Items;
  for (const QString& Line : QString::fromUtf8(File.readAll()).split("\r\n")) {
    if (!Line.startsWith("OpenWindow=\"Timeline\"")) continue;
    for (const QString& Item : Line.split(','))
      Items[USERFILE_GetKey(Item).trimmed()] = USERFILE_GetItemValue(Item).trimmed();
  }
  return Items;
}

const char _sTimelineLine[] =
    "OpenWindow=\"Timeline\", DockArea=BOTTOM, ToolBarShown=0, DataPaneShown=1, "
    "PowerPaneShown=0, CodePaneShown=1, PinCursor=\"Cursor at 30 %\", "
    "TimePerDiv=\"1 ms / Div\", TimeStampFormat=\"Cycles\", DataGraphDrawAsPoints=1, "
    "DataGraphLegendShown=1, DataGraphUniformSampleSpacing=1, "
    "DataGraphLegendPosition=\"120;-4\", DataGraphShowNamesAtCursor=1, "
    "PowerGraphDrawAsPoints=1, PowerGraphLegendShown=0, PowerGraphAvgFilterTime=10 ms, "
    "PowerGraphAvgFilterLen=100 Samples, PowerGraphUniformSampleSpacing=1, "
    "PowerGraphLegendPosition=\"5;6\", CodeGraphLegendShown=0, CodeGraphLegendPosition=\"7;8\"";

} // namespace

// Every key of the line takes effect, and the line written back on close holds the same
// values (a legend's position: where it stands, or the one it has yet to take).
TEST(TimelineSettings, EveryKeyTakesEffectAndIsWrittenBack) {
  CTimelineWindow* pWin = TEST_ShownTimeline();
  ASSERT_NE(pWin, nullptr);
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  // The starting state differs from the line in every item.
  f.buttonShowPower->setChecked(true);
  f.checkBoxDrawPointsData->setChecked(false);
  f.checkBoxDrawPointsPower->setChecked(false);
  f.checkBoxShowNamesAtCursor->setChecked(false);
  f.comboBoxAvgFilterLen->setCurrentIndex(0);
  f.comboBoxAvgFilterTime->setCurrentIndex(0);
  POWER_GetStore()->UniformSpacing = false;
  QTemporaryDir Dir;
  const QString Project = TEST_WriteTimelineProject(Dir, {_sTimelineLine});
  TEST_OpenQuiet(Project);

  EXPECT_TRUE(f.toolBar->isHidden());
  EXPECT_FALSE(pWin->Action(GA_SHOW_TOOLBAR)->isChecked());
  EXPECT_TRUE(f.buttonShowData->isChecked());
  EXPECT_FALSE(f.buttonShowPower->isChecked());
  EXPECT_TRUE(f.buttonShowCode->isChecked());
  // The panes are laid out again: the power pane hidden, the data pane leaves the time axis to
  // the code pane below it.
  EXPECT_TRUE(f.widgetPower->isHidden());
  EXPECT_TRUE(pWin->GetPlotInfo(PLOTPANE_DATA)->HideTimeAxis);
  EXPECT_FALSE(pWin->GetPlotInfo(PLOTPANE_CODE)->HideTimeAxis);
  EXPECT_TRUE(pWin->GetPlotInfo(PLOTPANE_CODE)->HideTopMarks);
  EXPECT_EQ(f.comboBoxPinCursor->currentText(), "Cursor at 30 %");
  EXPECT_EQ(f.comboBoxTimeScale->currentText(), "1 ms / Div");
  // An item, not a zoom: the pixel width is the one the item itself gives.
  const double ItemPixelWidth = pWin->GetPlotInfo(PLOTPANE_DATA)->PixelWidth;
  f.comboBoxTimeScale->setCurrentText("2 ms / Div");
  f.comboBoxTimeScale->setCurrentText("1 ms / Div");
  EXPECT_EQ(pWin->GetPlotInfo(PLOTPANE_DATA)->PixelWidth, ItemPixelWidth);
  EXPECT_EQ(f.comboBoxTimeStamps->currentText(), "Cycles");
  EXPECT_TRUE(f.checkBoxDrawPointsData->isChecked());
  EXPECT_TRUE(pWin->GetPlotInfo(PLOTPANE_DATA)->DrawSamplePoints) << "through the box's signal";
  EXPECT_FALSE(f.widgetDataLegend->isHidden());
  EXPECT_TRUE(CDataSamplingWindow::GetInstance()->GetSetupModel()->GetUniformSampleSpacing());
  EXPECT_TRUE(f.checkBoxShowNamesAtCursor->isChecked());
  EXPECT_TRUE(f.graphPainterData->ShowNamesAtCursor());
  EXPECT_TRUE(f.checkBoxDrawPointsPower->isChecked());
  EXPECT_TRUE(pWin->GetPlotInfo(PLOTPANE_POWER)->DrawSamplePoints);
  EXPECT_TRUE(f.widgetPowerLegend->isHidden());
  EXPECT_EQ(f.comboBoxAvgFilterTime->currentText(), "10 ms");
  EXPECT_EQ(f.comboBoxAvgFilterLen->currentText(), "100 Samples");
  EXPECT_EQ(POWER_GetStore()->AvgFilterLen, 100) << "through the drop-down's signal";
  EXPECT_TRUE(POWER_GetStore()->UniformSpacing);
  EXPECT_TRUE(f.widgetCodeLegend->isHidden());

  // The data legend takes its position when its pane shows again: x 120, y -4 snapped to the
  // top edge.
  f.buttonShowData->setChecked(false);
  f.buttonShowData->setChecked(true);
  const int W = f.graphPainterData->width(), w = f.widgetDataLegend->width();
  const QPoint LegendAt(120 + w > W - 6 ? W - w + 1 : 120, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.widgetDataLegend->pos() == LegendAt; }, 5000))
      << f.widgetDataLegend->pos().x() << "," << f.widgetDataLegend->pos().y();

  const QPoint DataLegend = f.widgetDataLegend->pos();
  CProject::GetInstance()->Close();
  std::map<QString, QString> Items = _TimelineItems(Project);
  ASSERT_FALSE(Items.empty());
  const std::map<QString, QString> Expected = {
      {"ToolBarShown", "0"},
      {"DataPaneShown", "1"},
      {"PowerPaneShown", "0"},
      {"CodePaneShown", "1"},
      {"PinCursor", "\"Cursor at 30 %\""},
      {"TimePerDiv", "\"1 ms / Div\""},
      {"TimeStampFormat", "\"Cycles\""},
      {"DataGraphDrawAsPoints", "1"},
      {"DataGraphLegendShown", "1"},
      {"DataGraphUniformSampleSpacing", "1"},
      {"DataGraphLegendPosition", CTimelineWindow::PosToStr(DataLegend)},
      {"DataGraphShowNamesAtCursor", "1"},
      {"PowerGraphDrawAsPoints", "1"},
      {"PowerGraphLegendShown", "0"},
      {"PowerGraphAvgFilterTime", "10 ms"},
      {"PowerGraphAvgFilterLen", "100 Samples"},
      {"PowerGraphUniformSampleSpacing", "1"},
      // Its pane stayed hidden: the position it has not taken yet is kept.
      {"PowerGraphLegendPosition", "\"5;6\""},
      {"CodeGraphLegendShown", "0"},
  };
  for (const auto& e : Expected)
    EXPECT_EQ(Items[e.first].toStdString(), e.second.toStdString()) << e.first.toStdString();
  // The saved order: the base's items, then the panes, the pin, the scale, the stamps, then
  // the data, the power and the code graph items.
  const QStringList Keys = {"DataPaneShown",
                            "PowerPaneShown",
                            "CodePaneShown",
                            "PinCursor",
                            "TimePerDiv",
                            "TimeStampFormat",
                            "DataGraphDrawAsPoints",
                            "DataGraphLegendShown",
                            "DataGraphUniformSampleSpacing",
                            "DataGraphLegendPosition",
                            "DataGraphShowNamesAtCursor",
                            "PowerGraphDrawAsPoints",
                            "PowerGraphLegendShown",
                            "PowerGraphAvgFilterTime",
                            "PowerGraphAvgFilterLen",
                            "PowerGraphUniformSampleSpacing",
                            "PowerGraphLegendPosition",
                            "CodeGraphLegendShown",
                            "CodeGraphLegendPosition"};
  QList<int> Ids = pWin->GetUserSettings();
  Ids = Ids.mid(Ids.indexOf(USER_SETTING_TOOL_BAR_SHOWN) + 1);
  QStringList Names;
  for (int Id : Ids)
    Names << pWin->GetUserSettingName(Id);
  EXPECT_EQ(Names, Keys);
  f.toolBar->show();
  f.buttonShowPower->setChecked(true);
}

// Values that name nothing and keys that differ in case leave the window as it is; a position
// without ";" is y 0; the continuous zoom goes out as a duration and comes back to the same
// grid step; ConfigureUser lays the panes out even without a line for the window.
TEST(TimelineSettings, ContinuousZoomBadValuesAndLayoutWithoutALine) {
  CTimelineWindow* pWin = TEST_ShownTimeline();
  ASSERT_NE(pWin, nullptr);
  const GRAPH_WINDOW_FORM& f = pWin->Form();
  f.comboBoxTimeScale->setCurrentText("10 us / Div");
  f.comboBoxPinCursor->setCurrentText("Cursor Movable");
  f.comboBoxTimeStamps->setCurrentText("Time");
  const struct {
    const char* sKey;
    const char* sValue;
  } aIgnored[] = {
      {"TimePerDiv", "\"banana\""},
      {"TimePerDiv", "\"0 ms\""},
      {"TimePerDiv", "\"-5 ms\""},
      {"PinCursor", "\"Cursor Nowhere\""},
      {"pinCursor", "\"Cursor Left\""},
      {"TimeStampFormat", "\"cycles\""},
      {"PowerGraphAvgFilterLen", "7 Samples"},
  };
  for (const auto& r : aIgnored) {
    SCOPED_TRACE(std::string(r.sKey) + "=" + r.sValue);
    pWin->SetUserSetting(r.sKey, r.sValue);
    EXPECT_EQ(f.comboBoxTimeScale->currentText(), "10 us / Div");
    EXPECT_EQ(f.comboBoxPinCursor->currentText(), "Cursor Movable");
    EXPECT_EQ(f.comboBoxTimeStamps->currentText(), "Time");
  }
  EXPECT_FALSE(pWin->SetUserSetting("pinCursor", "\"Cursor Left\"")) << "not this window's key";
  EXPECT_EQ(CTimelineWindow::StrToPos("\"120\""), QPoint(120, 0));
  EXPECT_EQ(CTimelineWindow::StrToPos("\"a;7\""), QPoint(0, 7));
  EXPECT_EQ(CTimelineWindow::PosToStr(QPoint(120, -4)), "\"120;-4\"");

  // Continuous: the data pane's grid step as a duration, and back to the same step.
  f.comboBoxTimeScale->setCurrentText("Continuous");
  QCoreApplication::processEvents();
  const I64 Step = pWin->GetPlotInfo(PLOTPANE_DATA)->TimePerDiv;
  ASSERT_GT(Step, 0);
  const QString Saved = pWin->GetUserSettingValueStr(USER_SETTING_TIME_PER_DIV);
  EXPECT_EQ(Saved, StrConv::AddQuotes(StrConv::DurationToStr(Step / 1000, -1)));
  f.comboBoxTimeScale->setCurrentText("10 us / Div");
  QCoreApplication::processEvents();
  ASSERT_TRUE(pWin->SetUserSetting("TimePerDiv", Saved));
  QCoreApplication::processEvents();
  EXPECT_EQ(f.comboBoxTimeScale->currentText(), "Continuous");
  pWin->GetInputHandler(PLOTPANE_DATA)->FullUpdate();
  EXPECT_EQ(pWin->GetPlotInfo(PLOTPANE_DATA)->TimePerDiv, Step) << Saved.toStdString();

  // A user file without a "Timeline" line still lays the panes out.
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("empty.user");
  QFile Empty(Path);
  ASSERT_TRUE(Empty.open(QIODevice::WriteOnly));
  Empty.write("OpenWindow=\"Console\", DockArea=BOTTOM\r\n");
  Empty.close();
  f.widgetCode->hide();
  pWin->ConfigureUser(CUserFile(Path));
  EXPECT_EQ(f.widgetCode->isHidden(), !f.buttonShowCode->isChecked());
  f.comboBoxTimeScale->setCurrentText("100 us / Div");
}
