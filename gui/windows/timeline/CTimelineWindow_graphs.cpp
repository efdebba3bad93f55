// The timeline window's graphs and legends: one graph per sampled expression (data pane) and
// per power channel (power pane), colours and check states carried over by name, and a legend
// row per graph with a colour button, its name and a check box.
#include <QCheckBox>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLayoutItem>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/styleids.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/widgets/colors.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CPowerSamplingModel.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/graph.h"

namespace {

const char* const POWER_UNIT = "mA";
const I32 POWER_BASE_TYPE = 11; // single-precision floating point

// The colour a graph is drawn in: its own, or its palette colour when transparent.
QColor _ShownColor(I32 Pane, I32 Graph) {
  return GRAPH_GetGraphColor(Pane, Graph);
}

QStringList _PowerChannelNames() {
  CPowerSamplingModel* pModel = CPowerSamplingWindow::GetModel();
  const int n = pModel ? std::max(0, pModel->columnCount() - 2) : 0;
  QStringList Names;
  for (int i = 0; i < n; i++)
    Names << POWER_GetGraphName((U32)i);
  return Names;
}

// Deletes every widget of a layout and its items.
void _ClearLayout(QLayout* pLayout) {
  while (QLayoutItem* pItem = pLayout->takeAt(0)) {
    delete pItem->widget();
    delete pItem;
  }
}

} // namespace

QString CTimelineWindow::GetDataLegendText(const QString& Name, double Scale) {
  if (Scale == 0 || Scale == 1) return Name;
  return Name + QStringLiteral(" * ") + QString::number(Scale, 'g', 3);
}

void CTimelineWindow::_RebuildGraphs(int Pane, const QStringList& Names) {
  const bool Data = Pane == PLOTPANE_DATA;
  QVBoxLayout* pChecks = Data ? m_Form.layoutDataGraphSelection : m_Form.layoutPowerGraphSelection;
  // Colours and check states under the names the sampling window now has at the old indexes.
  QHash<QString, QColor> mColors;
  QHash<QString, bool> mChecks;
  for (int i = 0; i < GRAPH_GetCount(Pane) && i < Names.size(); i++)
    mColors[Names[i]] = _ShownColor(Pane, i);
  for (int i = 0; i < pChecks->count() && i < Names.size(); i++) {
    if (auto* pBox = qobject_cast<QCheckBox*>(pChecks->itemAt(i)->widget()))
      mChecks[Names[i]] = pBox->isChecked();
  }
  GRAPH_SetCount(Pane, 0);
  CGraphPainter* pPainter = Data ? m_Form.graphPainterData : m_Form.graphPainterPower;
  CDataSamplingSetupModel* pSetup = m_pDataWindow ? m_pDataWindow->GetSetupModel() : nullptr;
  for (int i = 0; i < Names.size(); i++) {
    I32 Graph = -1;
    if (Data) {
      const CSymbol Sym = m_pDataWindow->GetSymbol(i);
      Graph = pPainter->AddGraph(Names[i], (I32)Sym.FileClass, (I32)Sym.Type.BaseType,
                                 (I32)Sym.Type.Size, Sym.Type.IsSigned != 0, QString());
      if (Graph >= 0 && pSetup && i < pSetup->Colors.size() && pSetup->Colors[i].isValid())
        GRAPH_Get(Pane, Graph).Color = pSetup->Colors[i];
    } else {
      Graph = pPainter->AddGraph(Names[i], 0, POWER_BASE_TYPE, 0, false, QLatin1String(POWER_UNIT));
    }
    if (Graph < 0) break; // the pane is full
  }
  for (int i = 0; i < GRAPH_GetCount(Pane); i++) {
    GRAPH_INFO& g = GRAPH_Get(Pane, i);
    if (mColors.contains(g.Name)) g.Color = mColors[g.Name];
    if (mChecks.contains(g.Name)) g.Visible = mChecks[g.Name];
  }
  pPainter->update();
  _RebuildLegend(Pane);
}

void CTimelineWindow::_RebuildDataGraphs() {
  _RebuildGraphs(PLOTPANE_DATA, m_pDataWindow ? m_pDataWindow->GetExpressions() : QStringList());
}

void CTimelineWindow::_RebuildPowerGraphs() {
  _RebuildGraphs(PLOTPANE_POWER, _PowerChannelNames());
}

void CTimelineWindow::_RebuildLegend(int Pane) {
  const bool Data = Pane == PLOTPANE_DATA;
  const GRAPH_WINDOW_FORM& f = m_Form;
  QGridLayout* pNames = Data ? f.layoutDataGraphNames : f.layoutPowerGraphNames;
  QVBoxLayout* pChecks = Data ? f.layoutDataGraphSelection : f.layoutPowerGraphSelection;
  QWidget* pContents = Data ? f.frameDataContents : f.framePowerContents;
  _ClearLayout(pNames);
  _ClearLayout(pChecks);
  const int Side = std::max(1, QFontMetrics(font()).height() - 1);
  for (int i = 0; i < GRAPH_GetCount(Pane); i++) {
    const GRAPH_INFO& g = GRAPH_Get(Pane, i);
    QPixmap Swatch(Side, Side);
    Swatch.fill(_ShownColor(Pane, i));
    auto* pButton = new QToolButton(pContents);
    pButton->setIcon(QIcon(Swatch));
    pButton->setContentsMargins(0, 0, 0, 0);
    pButton->setFixedSize(Side, Side);
    pButton->setFocusPolicy(Qt::NoFocus);
    if (Data) pButton->setLayoutDirection(Qt::RightToLeft);
    connect(pButton, &QToolButton::clicked, this,
            Data ? &CTimelineWindow::OnDataLegendColorButtonClicked
                 : &CTimelineWindow::OnPowerLegendColorButtonClicked);
    pNames->addWidget(pButton, i, 0);
    auto* pLabel = new QLabel(Data ? GetDataLegendText(g.Name, g.Scale) : g.Name, pContents);
    pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pNames->addWidget(pLabel, i, 1);
    auto* pBox = new QCheckBox(pContents);
    pBox->setChecked(g.Visible);
    pBox->setFocusPolicy(Qt::NoFocus);
    connect(pBox, &QCheckBox::toggled, this,
            Data ? &CTimelineWindow::OnDataLegendSelectionChanged
                 : &CTimelineWindow::OnPowerLegendSelectionChanged);
    pChecks->addWidget(pBox);
  }
  pNames->invalidate();
  pChecks->invalidate();
  pContents->adjustSize();
  (Data ? f.frameDataLegend : f.framePowerLegend)->adjustSize();
  (Data ? (QWidget*)f.widgetDataLegend : (QWidget*)f.widgetPowerLegend)->adjustSize();
}

void CTimelineWindow::_RebuildDataLegend() {
  _RebuildLegend(PLOTPANE_DATA);
}

void CTimelineWindow::_RebuildPowerLegend() {
  _RebuildLegend(PLOTPANE_POWER);
}

// A check box of a legend shows or hides its graph.
static void _ApplyCheck(QObject* pSender, QVBoxLayout* pChecks, I32 Pane, QWidget* pPainter) {
  const int i = pChecks->indexOf(qobject_cast<QWidget*>(pSender));
  auto* pBox = qobject_cast<QCheckBox*>(pSender);
  if (i < 0 || !pBox) return;
  GRAPH_INFO& g = GRAPH_Get(Pane, i);
  if (i < GRAPH_GetCount(Pane)) g.Visible = pBox->isChecked();
  pPainter->update();
}

void CTimelineWindow::OnDataLegendSelectionChanged() {
  _ApplyCheck(sender(), m_Form.layoutDataGraphSelection, PLOTPANE_DATA, m_Form.graphPainterData);
}

void CTimelineWindow::OnPowerLegendSelectionChanged() {
  _ApplyCheck(sender(), m_Form.layoutPowerGraphSelection, PLOTPANE_POWER, m_Form.graphPainterPower);
}
