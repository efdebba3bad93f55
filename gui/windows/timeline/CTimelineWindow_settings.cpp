// CTimelineWindow's per-user settings: which panes show, the time scale, the cursor pin and the
// time stamps, and per graph pane its legend, points, spacing, averaging and legend position.
// The values live in the controls and stores they describe; nothing is cached here.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QToolBar>
#include <QToolButton>

#include "core/strconv.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/framework/power.h"

namespace {

// The window's own settings in the order a key is looked up: the data, the power and the code
// graph keys, then the window's.
const int _aLookupOrder[] = {
    USER_SETTING_DATA_GRAPH_LEGEND_SHOWN,
    USER_SETTING_DATA_GRAPH_DRAW_AS_POINTS,
    USER_SETTING_DATA_GRAPH_UNIFORM_SAMPLE_SPACING,
    USER_SETTING_DATA_GRAPH_LEGEND_POSITION,
    USER_SETTING_DATA_GRAPH_SHOW_NAMES_AT_CURSOR,
    USER_SETTING_POWER_GRAPH_LEGEND_SHOWN,
    USER_SETTING_POWER_GRAPH_DRAW_AS_POINTS,
    USER_SETTING_POWER_GRAPH_UNIFORM_SAMPLE_SPACING,
    USER_SETTING_POWER_GRAPH_AVG_FILTER_TIME,
    USER_SETTING_POWER_GRAPH_AVG_FILTER_LEN,
    USER_SETTING_POWER_GRAPH_LEGEND_POSITION,
    USER_SETTING_CODE_GRAPH_LEGEND_SHOWN,
    USER_SETTING_CODE_GRAPH_LEGEND_POSITION,
    USER_SETTING_PIN_CURSOR,
    USER_SETTING_TIME_PER_DIV,
    USER_SETTING_DATA_PANE_SHOWN,
    USER_SETTING_POWER_PANE_SHOWN,
    USER_SETTING_CODE_PANE_SHOWN,
    USER_SETTING_TIME_STAMP_FORMAT,
};

// The order of the saved items after the base's.
const int _aSaveOrder[] = {
    USER_SETTING_DATA_PANE_SHOWN,
    USER_SETTING_POWER_PANE_SHOWN,
    USER_SETTING_CODE_PANE_SHOWN,
    USER_SETTING_PIN_CURSOR,
    USER_SETTING_TIME_PER_DIV,
    USER_SETTING_TIME_STAMP_FORMAT,
    USER_SETTING_DATA_GRAPH_DRAW_AS_POINTS,
    USER_SETTING_DATA_GRAPH_LEGEND_SHOWN,
    USER_SETTING_DATA_GRAPH_UNIFORM_SAMPLE_SPACING,
    USER_SETTING_DATA_GRAPH_LEGEND_POSITION,
    USER_SETTING_DATA_GRAPH_SHOW_NAMES_AT_CURSOR,
    USER_SETTING_POWER_GRAPH_DRAW_AS_POINTS,
    USER_SETTING_POWER_GRAPH_LEGEND_SHOWN,
    USER_SETTING_POWER_GRAPH_AVG_FILTER_TIME,
    USER_SETTING_POWER_GRAPH_AVG_FILTER_LEN,
    USER_SETTING_POWER_GRAPH_UNIFORM_SAMPLE_SPACING,
    USER_SETTING_POWER_GRAPH_LEGEND_POSITION,
    USER_SETTING_CODE_GRAPH_LEGEND_SHOWN,
    USER_SETTING_CODE_GRAPH_LEGEND_POSITION,
};

// SetTimePerDivFromStr multiplies this by the width of one "0" in the application font: with a
// digit 7 pixels wide, a division is 126 pixels.
const int _CONTINUOUS_DIV_DIGITS = 18; // widths of "0" in a division of the continuous zoom

// Searches the lookup table, so an id added to _aSaveOrder alone does not count as the window's
// own, and SetUserSetting and GetUserSettingName would hand it to the base class.
bool _IsOwn(int Id) {
  return std::find(std::begin(_aLookupOrder), std::end(_aLookupOrder), Id) !=
         std::end(_aLookupOrder);
}

QString _BoolText(bool On) {
  return On ? QStringLiteral("1") : QStringLiteral("0");
}

// The graph pane a graph setting belongs to: 1 data, 2 power, 3 code.
int _GraphPane(int Id) {
  // The integer division drops the setting's offset within its pane's block, so the ids of one
  // pane must lie between one multiple of USER_SETTING_PANE_DATA and the next. The result indexes
  // apLegend directly, where slot 0 is null, so pass ids of graph settings only.
  return Id / USER_SETTING_PANE_DATA;
}

} // namespace

// The point (120, 45) becomes 120;45 in quotes, the form that StrToPos takes apart again.
QString CTimelineWindow::PosToStr(QPoint Pos) {
  return StrConv::AddQuotes(QString::number(Pos.x()) + ';' + QString::number(Pos.y()));
}

// A part that is missing or is not a number reads as 0, so "120" gives (120, 0) and an empty text
// gives (0, 0).
QPoint CTimelineWindow::StrToPos(const QString& Text) {
  const QStringList Parts = StrConv::RemoveQuotes(Text).split(';');
  return QPoint(Parts.value(0).toInt(), Parts.value(1).toInt());
}

// Selects the entry whose whole text matches, case included. A text the list does not hold leaves
// the current choice as it is, so a stale value in a settings file changes nothing.
void CTimelineWindow::SelectComboText(QComboBox* pCombo, const QString& Text) {
  const int i =
      pCombo->findText(StrConv::RemoveQuotes(Text), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0) pCombo->setCurrentIndex(i);
}

// A fixed step is saved as the text of its combo box entry. The continuous zoom's entry names no
// step, so the data pane's current step is saved as a duration instead. TimePerDiv counts
// picoseconds and the division by 1000 makes nanoseconds of it: 2500000 is saved as the duration
// of 2500 ns.
QString CTimelineWindow::TimePerDivToStr() const {
  const QString Text = m_Form.comboBoxTimeScale->currentText();
  if (!Text.contains(QLatin1String("Continuous"))) return StrConv::AddQuotes(Text);
  return StrConv::AddQuotes(StrConv::DurationToStr(m_aInfo[PLOTPANE_DATA].TimePerDiv / 1000, -1));
}

// Takes both forms that TimePerDivToStr writes. The entries are tried first, and only a text that
// matches none of them is read as a duration. The bare text "Continuous" therefore selects that
// entry and leaves the pixel widths alone.
void CTimelineWindow::SetTimePerDivFromStr(const QString& ValueStr) {
  QComboBox* pScale = m_Form.comboBoxTimeScale;
  const QString Text = StrConv::RemoveQuotes(ValueStr);
  int i = pScale->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i < 0) {
    // A duration: the continuous zoom at that grid step. No step above 0 can be shown.
    // A step too long to count in picoseconds is refused as one of 0 is.
    const I64 NsPerDiv = StrConv::StrToDuration(Text);
    // The largest step accepted is 9223372036854775 ns, about 106 days, which still fits in 64
    // bits after the multiplication by 1000. The return comes before any change, so a refused
    // value leaves both the scale and the panes as they were.
    if (NsPerDiv <= 0 || NsPerDiv > INT64_MAX / 1000) return;
    const I64 PsPerDiv = NsPerDiv * 1000;
    const I64 DivWidth =
        _CONTINUOUS_DIV_DIGITS * GetAppFontTextWidth(FONT_APP, QStringLiteral("0"));
    // DivWidth is the divisor below, so a font that reports no width must end here.
    if (DivWidth <= 0) return;
    // Every pane gets the same picoseconds per pixel, which keeps their time axes in step. The
    // division is done on whole numbers: 1 ms per division over 126 pixels is 1000000000 / 126 =
    // 7936507. The widths are set before the entry is selected, so whatever reacts to the index
    // change finds the new zoom.
    for (PLOT_INFO& Info : m_aInfo)
      Info.PixelWidth = (double)(PsPerDiv / DivWidth);
    i = pScale->findText(QStringLiteral("Continuous"), Qt::MatchExactly | Qt::MatchCaseSensitive);
  }
  pScale->setCurrentIndex(i);
}

// The base call comes first so that the layout is made from the pane buttons as it leaves them.
// The buttons' own signals would not be enough, as setChecked emits nothing when a button already
// has the wanted state.
void CTimelineWindow::ConfigureUser(CUserFile File) {
  CWindow::ConfigureUser(File);
  OnButtonShowPaneToggled(); // in every case: the panes are laid out again
}

// Lists the base's ids first and then the window's own in save order. _aSaveOrder and
// _aLookupOrder must hold the same ids: one missing here would still be accepted by SetUserSetting
// but would not be listed.
QList<int> CTimelineWindow::GetUserSettings() {
  QList<int> Ids = CWindow::GetUserSettings();
  for (int Id : _aSaveOrder)
    Ids << Id;
  return Ids;
}

// The window's own keys are compared before the base is asked, so they win over an equal key
// there. The tool bar's id is not in the table and can only come from the base.
int CTimelineWindow::GetUserSetting(QString Key) {
  for (int Id : _aLookupOrder)
    if (Key == USERFILE_GetSettingKey(Id, false)) return Id;
  return CWindow::GetUserSetting(Key);
}

// Uses the same key function as GetUserSetting, so a name given out here is found again when it is
// read.
QString CTimelineWindow::GetUserSettingName(int Id) {
  if (_IsOwn(Id)) return USERFILE_GetSettingKey(Id, false);
  return CWindow::GetUserSettingName(Id);
}

QString CTimelineWindow::GetUserSettingValueStr(int Id) {
  const GRAPH_WINDOW_FORM& f = m_Form;
  CDockableWidget* const apLegend[] = {nullptr, f.widgetDataLegend, f.widgetPowerLegend,
                                       f.widgetCodeLegend};
  switch (Id) {
  case USER_SETTING_TOOL_BAR_SHOWN:
    // isHidden tells whether the widget itself was hidden. isVisible would also be false while the
    // window around it is not shown, and the setting would then be saved as off.
    return _BoolText(!f.toolBar->isHidden());
  case USER_SETTING_PIN_CURSOR:
    return StrConv::AddQuotes(f.comboBoxPinCursor->currentText());
  case USER_SETTING_TIME_PER_DIV:
    return TimePerDivToStr();
  case USER_SETTING_TIME_STAMP_FORMAT:
    return StrConv::AddQuotes(f.comboBoxTimeStamps->currentText());
  case USER_SETTING_DATA_PANE_SHOWN:
    return _BoolText(f.buttonShowData->isChecked());
  case USER_SETTING_POWER_PANE_SHOWN:
    return _BoolText(f.buttonShowPower->isChecked());
  case USER_SETTING_CODE_PANE_SHOWN:
    return _BoolText(f.buttonShowCode->isChecked());
  case USER_SETTING_DATA_GRAPH_LEGEND_SHOWN:
  case USER_SETTING_POWER_GRAPH_LEGEND_SHOWN:
  case USER_SETTING_CODE_GRAPH_LEGEND_SHOWN:
    return _BoolText(!apLegend[_GraphPane(Id)]->isHidden());
  case USER_SETTING_DATA_GRAPH_LEGEND_POSITION:
  case USER_SETTING_POWER_GRAPH_LEGEND_POSITION:
  case USER_SETTING_CODE_GRAPH_LEGEND_POSITION: {
    // A position the legend has not taken yet (its pane was not shown) is kept, not lost.
    const CDockableWidget* p = apLegend[_GraphPane(Id)];
    return PosToStr(p->IsPosRequested() ? p->GetPendingPos() : p->GetSavedPos());
  }
  case USER_SETTING_DATA_GRAPH_DRAW_AS_POINTS:
    return _BoolText(f.checkBoxDrawPointsData->isChecked());
  case USER_SETTING_POWER_GRAPH_DRAW_AS_POINTS:
    return _BoolText(f.checkBoxDrawPointsPower->isChecked());
  case USER_SETTING_DATA_GRAPH_UNIFORM_SAMPLE_SPACING:
    // The two uniform spacing settings are read from the setup model and the power store, not from
    // a control of the form.
    return _BoolText(m_pDataWindow->GetSetupModel()->GetUniformSampleSpacing());
  case USER_SETTING_POWER_GRAPH_UNIFORM_SAMPLE_SPACING:
    return _BoolText(POWER_GetStore()->UniformSpacing);
  case USER_SETTING_POWER_GRAPH_AVG_FILTER_TIME:
    // The two averaging texts go out without quotes, unlike the cursor pin and the time stamp
    // format.
    return f.comboBoxAvgFilterTime->currentText();
  case USER_SETTING_POWER_GRAPH_AVG_FILTER_LEN:
    return f.comboBoxAvgFilterLen->currentText();
  case USER_SETTING_DATA_GRAPH_SHOW_NAMES_AT_CURSOR:
    return _BoolText(f.checkBoxShowNamesAtCursor->isChecked());
  default:
    return CWindow::GetUserSettingValueStr(Id);
  }
}

// Of the base's settings only the tool bar is handled here, because its action has to follow it.
// The result is true for every id handled here, even when the value was refused, such as a combo
// box text that is not in the list.
bool CTimelineWindow::SetUserSetting(QString Key, QString ValueStr) {
  const int Id = GetUserSetting(Key);
  if (!_IsOwn(Id) && Id != USER_SETTING_TOOL_BAR_SHOWN)
    return CWindow::SetUserSetting(Key, ValueStr);
  const GRAPH_WINDOW_FORM& f = m_Form;
  CDockableWidget* const apLegend[] = {nullptr, f.widgetDataLegend, f.widgetPowerLegend,
                                       f.widgetCodeLegend};
  const bool On = StrConv::StrToBool(ValueStr, nullptr);             // the graph settings
  // Both readings are made for every id, but only the cases of on/off settings use them. Here the
  // text must be a number: "1" is on, while "0" and any word are off.
  const bool Checked = StrConv::RemoveQuotes(ValueStr).toInt() != 0; // the tool bar and panes
  switch (Id) {
  case USER_SETTING_TOOL_BAR_SHOWN:
    f.toolBar->setVisible(Checked);
    // Keeps the action's check mark in step with the tool bar, which was shown or hidden directly
    // and not through the action.
    f.apAction[GA_SHOW_TOOLBAR]->setChecked(Checked);
    break;
  case USER_SETTING_PIN_CURSOR:
    SelectComboText(f.comboBoxPinCursor, ValueStr);
    break;
  case USER_SETTING_TIME_PER_DIV:
    SetTimePerDivFromStr(ValueStr);
    break;
  case USER_SETTING_TIME_STAMP_FORMAT:
    SelectComboText(f.comboBoxTimeStamps, ValueStr);
    break;
  case USER_SETTING_DATA_PANE_SHOWN:
    f.buttonShowData->setChecked(Checked);
    break;
  case USER_SETTING_POWER_PANE_SHOWN:
    f.buttonShowPower->setChecked(Checked);
    break;
  case USER_SETTING_CODE_PANE_SHOWN:
    f.buttonShowCode->setChecked(Checked);
    break;
  case USER_SETTING_DATA_GRAPH_LEGEND_SHOWN:
  case USER_SETTING_POWER_GRAPH_LEGEND_SHOWN:
  case USER_SETTING_CODE_GRAPH_LEGEND_SHOWN:
    apLegend[_GraphPane(Id)]->setVisible(On);
    break;
  case USER_SETTING_DATA_GRAPH_LEGEND_POSITION:
  case USER_SETTING_POWER_GRAPH_LEGEND_POSITION:
  case USER_SETTING_CODE_GRAPH_LEGEND_POSITION:
    // The position is only left as pending here. Until the legend takes it, GetUserSettingValueStr
    // reports the pending one, so saving early does not lose it.
    apLegend[_GraphPane(Id)]->SetPendingPos(StrToPos(ValueStr));
    break;
  case USER_SETTING_DATA_GRAPH_DRAW_AS_POINTS:
    f.checkBoxDrawPointsData->setChecked(On);
    break;
  case USER_SETTING_POWER_GRAPH_DRAW_AS_POINTS:
    f.checkBoxDrawPointsPower->setChecked(On);
    break;
  case USER_SETTING_DATA_GRAPH_UNIFORM_SAMPLE_SPACING:
    m_pDataWindow->GetSetupModel()->SetUniformSampleSpacing(On);
    // The flag lies in the model and not in a control, so the repaint is asked for explicitly.
    m_pDataWindow->Repaint();
    break;
  case USER_SETTING_POWER_GRAPH_UNIFORM_SAMPLE_SPACING:
    POWER_GetStore()->UniformSpacing = On;
    m_pPowerWindow->Repaint();
    break;
  case USER_SETTING_POWER_GRAPH_AVG_FILTER_TIME:
    SelectComboText(f.comboBoxAvgFilterTime, ValueStr);
    break;
  case USER_SETTING_POWER_GRAPH_AVG_FILTER_LEN:
    SelectComboText(f.comboBoxAvgFilterLen, ValueStr);
    break;
  case USER_SETTING_DATA_GRAPH_SHOW_NAMES_AT_CURSOR:
    f.checkBoxShowNamesAtCursor->setChecked(On);
    break;
  // Every id that passes the test at the top has a case. One added to _aLookupOrder without a case
  // would end here, reported as set though nothing changed.
  default:
    break;
  }
  return true;
}
