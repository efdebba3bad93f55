// The timeline window's graphs and legends: one graph per sampled expression (data pane) and
// per power channel (power pane), colours and check states carried over by name, and a legend
// row per graph with a colour button, its name and a check box.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLayoutItem>
#include <QMenu>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/strconv.h"
#include "core/styleids.h"
#include "gui/widgets/CDockablePopup.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/timeline/CGraphPainter.h"
#include "gui/windows/timeline/CPowerSamplingModel.h"
#include "gui/windows/timeline/CPowerSamplingWindow.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"
#include "gui/framework/power.h"

namespace {

// The power graphs pass this unit to AddGraph; the data graphs pass an empty string there.
const char* const POWER_UNIT = "mA";
const I32 POWER_BASE_TYPE = 11; // single-precision floating point

// The colour a graph is drawn in: its own, or its palette colour when transparent.
QColor _ShownColor(I32 Pane, I32 Graph) {
  return GRAPH_GetGraphColor(Pane, Graph);
}

// The model's column count less two is the number of channels, so five columns yield three names.
// A missing model, or one with two columns or fewer, yields an empty list, and the rebuild then
// leaves the pane without graphs.
QStringList _PowerChannelNames() {
  CPowerSamplingModel* pModel = CPowerSamplingWindow::GetModel();
  const int n = pModel ? std::max(0, pModel->columnCount() - 2) : 0;
  QStringList Names;
  for (int i = 0; i < n; i++)
    Names << POWER_GetGraphName((U32)i);
  return Names;
}

// The averaging drop-downs by index: the moving average length in samples and the span of the
// average label in ms; any other index counts as 0.
const int _aAvgLength[] = {0, 10, 100, 1000};
// The position in the table is the index in comboBoxAvgFilterTime, so the entries must stay in
// step with its items: index 4 is 10 ms.
const int _aAvgSpanMs[] = {0, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
// N is deduced from the array, so the bound follows the table when entries are added. An index of
// -1, which a drop-down without a selection has, gives 0.
template <size_t N> int _ByIndex(const int (&aTable)[N], int i) {
  return i >= 0 && i < (int)N ? aTable[i] : 0;
}
// Deletes every widget of a layout and its items.
void _ClearLayout(QLayout* pLayout) {
  // takeAt hands the item over to the caller and returns null once the layout is empty, which ends
  // the loop. The item does not own its widget, so both are deleted.
  while (QLayoutItem* pItem = pLayout->takeAt(0)) {
    delete pItem->widget();
    delete pItem;
  }
}

} // namespace

// A scale of 0 counts as unscaled, as 1 does. Three significant digits are shown, so 100 reads
// "Name * 100" and 1000 reads "Name * 1e+03".
QString CTimelineWindow::GetDataLegendText(const QString& Name, double Scale) {
  if (Scale == 0 || Scale == 1) return Name;
  return Name + QStringLiteral(" * ") + QString::number(Scale, 'g', 3);
}

// Names holds one entry per graph in pane order; its index also selects the symbol and the setup
// colour. Old colours and check states have to be collected before the refill overwrites the
// records and before _RebuildLegend deletes the check boxes.
void CTimelineWindow::_RebuildGraphs(int Pane, const QStringList& Names) {
  const bool Data = Pane == PLOTPANE_DATA;
  QVBoxLayout* pChecks = Data ? m_Form.layoutDataGraphSelection : m_Form.layoutPowerGraphSelection;
  // Colours and check states under the names the sampling window now has at the old indexes.
  // The old graphs are those the legend still shows: a pane emptied for a rebuild (a new
  // average length) keeps its legend rows and its records' colours until the refill.
  QHash<QString, QColor> mColors;
  QHash<QString, bool> mChecks;
  const int Old = std::max<int>(GRAPH_GetCount(Pane), pChecks->count());
  // With two old rows and the new names a, b, c, only a and b get an entry; c keeps what the
  // refill gives it. The hash has one value per name, so of two equal names the later row counts.
  for (int i = 0; i < Old && i < Names.size(); i++)
    mColors[Names[i]] = GRAPH_GetKeptColor(Pane, i);
  for (int i = 0; i < pChecks->count() && i < Names.size(); i++) {
    if (auto* pBox = qobject_cast<QCheckBox*>(pChecks->itemAt(i)->widget()))
      mChecks[Names[i]] = pBox->isChecked();
  }
  // Only the count is dropped here; the colours needed later are already in mColors.
  GRAPH_SetCount(Pane, 0);
  CGraphPainter* pPainter = Data ? m_Form.graphPainterData : m_Form.graphPainterPower;
  CDataSamplingSetupModel* pSetup = m_pDataWindow ? m_pDataWindow->GetSetupModel() : nullptr;
  for (int i = 0; i < Names.size(); i++) {
    I32 Graph = -1;
    if (Data) {
      // The data window exists whenever this runs: without one _RebuildDataGraphs passes an empty
      // list and the loop has no turn.
      const CSymbol Sym = m_pDataWindow->GetSymbol(i);
      Graph = pPainter->AddGraph(Names[i], (I32)Sym.FileClass, (I32)Sym.Type.BaseType,
                                 (I32)Sym.Type.Size, Sym.Type.IsSigned != 0, QString());
      // The setup model's colour is only a starting value. A colour carried over under the same
      // name is applied after the refill and replaces it.
      if (Graph >= 0 && pSetup && i < pSetup->Colors.size() && pSetup->Colors[i].isValid())
        GRAPH_Get(Pane, Graph).Color = pSetup->Colors[i];
    } else {
      Graph = pPainter->AddGraph(Names[i], 0, POWER_BASE_TYPE, 0, false, QLatin1String(POWER_UNIT));
    }
    if (Graph < 0) break; // the pane is full
  }
  // The new graphs hold every sample of the ring, the unread ones too.
  if (Data)
    TIMELINE_CoverHeldSamples(DSAMPLE_GetRing(), &m_DataUpdate);
  else
    TIMELINE_CoverHeldSamples(&POWER_GetStore()->RawSamples, &m_PowerUpdate);
  // The loop runs over the graphs really added, which can be fewer than Names when the pane filled
  // up. Lookup goes by the graph's own name, and a name without an entry is left alone.
  for (int i = 0; i < GRAPH_GetCount(Pane); i++) {
    GRAPH_INFO& g = GRAPH_Get(Pane, i);
    if (mColors.contains(g.Name)) g.Color = mColors[g.Name];
    if (mChecks.contains(g.Name)) g.Visible = mChecks[g.Name];
  }
  pPainter->update();
  // This comes last because the legend copies colour, visibility and scale from the finished graph
  // records.
  _RebuildLegend(Pane);
}

// Without a data window the list is empty, which clears the pane and its legend.
void CTimelineWindow::_RebuildDataGraphs() {
  _RebuildGraphs(PLOTPANE_DATA, m_pDataWindow ? m_pDataWindow->GetExpressions() : QStringList());
}

void CTimelineWindow::_RebuildPowerGraphs() {
  _RebuildGraphs(PLOTPANE_POWER, _PowerChannelNames());
}

// Row i of both layouts belongs to graph i. The check box, colour button and menu handlers rely on
// this, as they turn a widget or a point back into a graph index. The names grid has the colour
// button in column 0 and the label in column 1.
void CTimelineWindow::_RebuildLegend(int Pane) {
  const bool Data = Pane == PLOTPANE_DATA;
  const GRAPH_WINDOW_FORM& f = m_Form;
  QGridLayout* pNames = Data ? f.layoutDataGraphNames : f.layoutPowerGraphNames;
  QVBoxLayout* pChecks = Data ? f.layoutDataGraphSelection : f.layoutPowerGraphSelection;
  QWidget* pContents = Data ? f.frameDataContents : f.framePowerContents;
  _ClearLayout(pNames);
  _ClearLayout(pChecks);
  // The swatch is a square one pixel smaller than the font height, 15 for a height of 16, and at
  // least 1.
  const int Side = std::max(1, QFontMetrics(font()).height() - 1);
  for (int i = 0; i < GRAPH_GetCount(Pane); i++) {
    const GRAPH_INFO& g = GRAPH_Get(Pane, i);
    QPixmap Swatch(Side, Side);
    Swatch.fill(_ShownColor(Pane, i));
    auto* pButton = new QToolButton(pContents);
    pButton->setIcon(QIcon(Swatch));
    pButton->setContentsMargins(0, 0, 0, 0);
    pButton->setFixedSize(Side, Side);
    // The window's menu commands pick their pane by the painter that has the keyboard focus, so a
    // click on a legend control must not take the focus away.
    pButton->setFocusPolicy(Qt::NoFocus);
    if (Data) pButton->setLayoutDirection(Qt::RightToLeft);
    // The slot gets no row; it finds the row from sender(), which is why one slot can serve every
    // button of a pane.
    connect(pButton, &QToolButton::clicked, this,
            Data ? &CTimelineWindow::OnDataLegendColorButtonClicked
                 : &CTimelineWindow::OnPowerLegendColorButtonClicked);
    pNames->addWidget(pButton, i, 0);
    auto* pLabel = new QLabel(Data ? GetDataLegendText(g.Name, g.Scale) : g.Name, pContents);
    pLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pNames->addWidget(pLabel, i, 1);
    auto* pBox = new QCheckBox(pContents);
    // The stored state is set before toggled is connected, so building the row does not run the
    // selection handler.
    pBox->setChecked(g.Visible);
    pBox->setFocusPolicy(Qt::NoFocus);
    connect(pBox, &QCheckBox::toggled, this,
            Data ? &CTimelineWindow::OnDataLegendSelectionChanged
                 : &CTimelineWindow::OnPowerLegendSelectionChanged);
    pChecks->addWidget(pBox);
  }
  // Cached size hints are dropped first, then the widgets are resized from the inside out:
  // contents, frame, legend. Each outer size depends on the one within.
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
  // The position in the check box layout is the graph index. indexOf gives -1 for a widget that is
  // not in this layout, and the call then does nothing.
  const int i = pChecks->indexOf(qobject_cast<QWidget*>(pSender));
  auto* pBox = qobject_cast<QCheckBox*>(pSender);
  if (i < 0 || !pBox) return;
  GRAPH_INFO& g = GRAPH_Get(Pane, i);
  // The legend can have more rows than the pane has graphs: a new average length empties the power
  // pane but leaves its rows. The box then just keeps its new state, and _RebuildGraphs picks it
  // up at the refill.
  if (i < GRAPH_GetCount(Pane)) g.Visible = pBox->isChecked();
  pPainter->update();
}

void CTimelineWindow::OnDataLegendSelectionChanged() {
  _ApplyCheck(sender(), m_Form.layoutDataGraphSelection, PLOTPANE_DATA, m_Form.graphPainterData);
}

void CTimelineWindow::OnPowerLegendSelectionChanged() {
  _ApplyCheck(sender(), m_Form.layoutPowerGraphSelection, PLOTPANE_POWER, m_Form.graphPainterPower);
}

//
// Legend rows under a point, menus and their actions
//

int CTimelineWindow::GetLegendRowAt(int Pane, QPoint GlobalPos, bool InRowsOnly) const {
  const bool Data = Pane == PLOTPANE_DATA;
  QWidget* pContents = Data ? m_Form.frameDataContents : m_Form.framePowerContents;
  QGridLayout* pNames = Data ? m_Form.layoutDataGraphNames : m_Form.layoutPowerGraphNames;
  // The contents frame must have a QGridLayout of its own; its spacing and top margin are the
  // distance from the frame's top to the first row.
  auto* pFrameLayout = qobject_cast<QGridLayout*>(pContents->layout());
  const int y = pContents->mapFromGlobal(GlobalPos).y();
  const int Height = pNames->geometry().height();
  const int Rows = GRAPH_GetCount(Pane);
  // The rows share the height of the names layout evenly. With 4 rows in 80 pixels, spacing 2, top
  // margin 6 and y = 50, the row is (50 - 2 - 6) * 4 / 80 = 2. A layout without height gives row
  // 0.
  const int Row =
      Height == 0 ? 0
                  : (y - pFrameLayout->verticalSpacing() - pFrameLayout->contentsMargins().top()) *
                        Rows / Height;
  // With InRowsOnly a point outside the rows, or a pane without graphs, gives -1. Otherwise the
  // plain quotient is returned, which may be negative or past the last row, so the caller has to
  // check it.
  if (InRowsOnly && (Row < 0 || Row >= Rows)) return -1;
  return Row;
}

QAction* CTimelineWindow::_CreateScaleMenu(QMenu* pParent, int Row) {
  auto* pMenu = new QMenu(pParent);
  const double Scale = GRAPH_Get(PLOTPANE_DATA, Row).Scale;
  // A stored scale of 0 ticks "x 1". A scale that is no power of ten, such as 50, ticks no entry.
  const U64 Current = Scale == 0 ? 1 : (U64)Scale;
  U64 Factor = 1;
  // Twelve entries from 1 to 1e11, each ten times the one before.
  for (int k = 0; k < 12; k++, Factor *= 10) {
    QAction* p = pMenu->addAction(QStringLiteral("x ") + QString::number((double)Factor, 'g', 3));
    p->setCheckable(true);
    p->setChecked(Factor == Current);
    // The exact factor travels in the action's data, since the text is rounded to three digits.
    // _OnLegendMenuAction reads it back with toULongLong.
    p->setData(QVariant::fromValue<qulonglong>(Factor));
  }
  connect(pMenu, &QMenu::triggered, this, &CTimelineWindow::OnDataLegendMenuActionTriggered);
  QAction* pAction = pMenu->menuAction();
  const QString Name = Row >= 0 ? GRAPH_Get(PLOTPANE_DATA, Row).Name : QString();
  pAction->setText(Name.isEmpty() ? QStringLiteral("Set Scale")
                                  : QStringLiteral("Set Scale \"") + Name + QLatin1Char('"'));
  return pAction;
}

QMenu* CTimelineWindow::_CreateLegendMenu(int Pane) {
  const bool Data = Pane == PLOTPANE_DATA;
  // The strict lookup is used here: away from the rows the menu has only the commands for the
  // whole legend.
  const int Row = GetLegendRowAt(Pane, QCursor::pos(), true);
  auto* pMenu = new CPopupMenu(this);
  if (Row >= 0) {
    const QString Name = GRAPH_Get(Pane, Row).Name;
    // The action is shared and outlives this menu, so its text is set anew for the row each time
    // the menu is built.
    QAction* pShow = Action(GA_SHOW_GRAPH);
    pShow->setText(Name.isEmpty() ? QStringLiteral("Show Only")
                                  : QStringLiteral("Show Only \"") + Name + QLatin1Char('"'));
    pMenu->addAction(pShow);
    if (Data) pMenu->addAction(_CreateScaleMenu(pMenu, Row));
    pMenu->addSeparator();
  }
  pMenu->addAction(Action(GA_SHOW_ALL));
  pMenu->addAction(Action(GA_HIDE_ALL));
  pMenu->addSeparator();
  pMenu->addAction(Action(GA_SET_COLOR));
  pMenu->addAction(Action(GA_RESET_COLORS));
  return pMenu;
}

// Visibility and colour choices are carried out through the legend's own widgets, whose signals
// then update the graph records. Colour reset and scale change the graphs directly, so the legend
// is rebuilt after them.
void CTimelineWindow::_OnLegendMenuAction(int Pane, QAction* pAction) {
  const bool Data = Pane == PLOTPANE_DATA;
  QVBoxLayout* pChecks = Data ? m_Form.layoutDataGraphSelection : m_Form.layoutPowerGraphSelection;
  QGridLayout* pNames = Data ? m_Form.layoutDataGraphNames : m_Form.layoutPowerGraphNames;
  CGraphPainter* pPainter = Data ? m_Form.graphPainterData : m_Form.graphPainterPower;
  // The row comes from the point where the menu was opened, as the mouse has since moved to the
  // menu entry. The lookup is the unclamped one, so each use below checks the row.
  const int Row = GetLegendRowAt(Pane, m_ContextMenuPos, false);
  auto CheckAll = [pChecks](bool On) {
    for (int i = 0; i < pChecks->count(); i++) {
      // setChecked emits toggled only when the state changes, so just the affected graphs pass
      // through _ApplyCheck.
      if (auto* p = qobject_cast<QCheckBox*>(pChecks->itemAt(i)->widget())) p->setChecked(On);
    }
  };
  if (pAction == Action(GA_SHOW_GRAPH)) {
    CheckAll(false);
    QLayoutItem* pItem = Row >= 0 ? pChecks->itemAt(Row) : nullptr;
    if (auto* p = pItem ? qobject_cast<QCheckBox*>(pItem->widget()) : nullptr) p->setChecked(true);
  } else if (pAction == Action(GA_SHOW_ALL) || pAction == Action(GA_HIDE_ALL)) {
    CheckAll(pAction == Action(GA_SHOW_ALL));
  } else if (pAction == Action(GA_SET_COLOR)) {
    QLayoutItem* pItem = Row >= 0 ? pNames->itemAtPosition(Row, 0) : nullptr;
    // click() takes the same path as a press by the user: the button's slot finds the row and
    // opens the colour dialog.
    if (auto* p = pItem ? qobject_cast<QToolButton*>(pItem->widget()) : nullptr) p->click();
  } else if (pAction == Action(GA_RESET_COLORS)) {
    pPainter->ResetColors();
    _RebuildLegend(Pane);
  } else if (Data && qobject_cast<QMenu*>(pAction->parent())) {
    // Scale entries are recognised by their parent, the QMenu that created them, and not by their
    // text.
    if (Row >= 0 && Row < GRAPH_GetCount(Pane))
      GRAPH_Get(Pane, Row).Scale = (double)pAction->data().toULongLong();
    pPainter->update();
    _RebuildLegend(Pane);
  }
}

void CTimelineWindow::OnDataLegendMenuActionTriggered(QAction* pAction) {
  _OnLegendMenuAction(PLOTPANE_DATA, pAction);
}

void CTimelineWindow::OnPowerLegendMenuActionTriggered(QAction* pAction) {
  _OnLegendMenuAction(PLOTPANE_POWER, pAction);
}

void CTimelineWindow::_OnLegendColorButton(int Pane, QObject* pSender) {
  const bool Data = Pane == PLOTPANE_DATA;
  QGridLayout* pNames = Data ? m_Form.layoutDataGraphNames : m_Form.layoutPowerGraphNames;
  int Row = -1;
  // A grid layout's rowCount can exceed the rows in use, so empty cells are passed over.
  for (int r = 0; r < pNames->rowCount() && Row < 0; r++) {
    QLayoutItem* pItem = pNames->itemAtPosition(r, 0);
    if (pItem && pItem->widget() == pSender) Row = r;
  }
  if (Row < 0) return;
  QColorDialog Dialog(GRAPH_GetGraphColor(Pane, Row), GetMainWindowWidget());
  Dialog.adjustSize();
  Dialog.setModal(true);
  // A cancelled dialog gives an invalid colour, and the graph and its button stay as they were.
  const QColor Color = Dialog.exec() == QDialog::Accepted ? Dialog.selectedColor() : QColor();
  if (!Color.isValid()) return;
  // The icon is replaced on the existing button. Rebuilding the legend here would delete the
  // button while its own clicked signal is still being delivered.
  QPixmap Swatch(static_cast<QToolButton*>(pSender)->size());
  Swatch.fill(Color);
  static_cast<QToolButton*>(pSender)->setIcon(QIcon(Swatch));
  if (Row < GRAPH_GetCount(Pane)) GRAPH_Get(Pane, Row).Color = Color;
  (Data ? m_Form.graphPainterData : m_Form.graphPainterPower)->update();
}

void CTimelineWindow::OnDataLegendColorButtonClicked() {
  _OnLegendColorButton(PLOTPANE_DATA, sender());
}

void CTimelineWindow::OnPowerLegendColorButtonClicked() {
  _OnLegendColorButton(PLOTPANE_POWER, sender());
}

// The moving average length of the power samples; the next tick rebuilds the power graphs.
void CTimelineWindow::OnComboBoxAvgFilterLenIdxChanged() {
  POWER_SetAvgFilterLen(_ByIndex(_aAvgLength, m_Form.comboBoxAvgFilterLen->currentIndex()));
  if (m_pPowerWindow) m_pPowerWindow->Repaint();
  // The legend rows stay, so the refill can still count the old graphs and restore their colours
  // and check states.
  GRAPH_SetCount(GRAPH_PANE_POWER, 0);
}

void CTimelineWindow::_UpdatePowerAverage() {
  const GRAPH_WINDOW_FORM& f = m_Form;
  const int SpanMs = _ByIndex(_aAvgSpanMs, f.comboBoxAvgFilterTime->currentIndex());
  const bool Show = SpanMs > 0;
  // The condition holds only when the labels' state differs from the wanted one, so the layout
  // work is done on a change and not at each call. isHidden tells the labels' own state even while
  // a parent is hidden.
  if (f.labelAveragePower->isHidden() == Show) {
    f.labelAveragePower->setVisible(Show);
    f.labelAveragePowerValue->setVisible(Show);
    // The layouts from the labels up to the legend are redone here, so the legend's size
    // takes the row at once; the tick runs no other pending work of the program.
    for (QWidget* w = f.labelAveragePower->parentWidget(); w != nullptr; w = w->parentWidget()) {
      if (w->layout() != nullptr) w->layout()->activate();
      if (w == f.widgetPowerLegend) break;
    }
    f.widgetPowerLegend->adjustSize();
  }
  if (!Show) return;
  // The reference time on the shared axis, then into the power samples. A time before the
  // first sample reads the first sample, not (as an unsigned time) the newest.
  const PLOT_INFO& Info = m_aInfo[PLOTPANE_POWER];
  // While the target is halted and the mouse has a time, that time is used; otherwise it is the
  // right end of the data.
  const I64 Ref = !_IsTargetRunning() && Info.MouseTime > 0 ? Info.MouseTime : Info.DataRight;
  // With Ref = 5000, an offset of 1000 and DataLeft = 500, the time into the samples is 3500.
  const I64 IntoSamples = Ref - Info.DataStartOffset - Info.DataLeft;
  const U64 Idx = POWER_TimeToSampleIdx(IntoSamples > 0 ? (U64)IntoSamples : 0);
  f.labelAveragePowerValue->setText(POWER_AvgValueToStr(Idx));
  f.labelAveragePower->setText(StrConv::DurationToStr((I64)SpanMs * 1000000, -1) +
                               QStringLiteral(" Average"));
}
