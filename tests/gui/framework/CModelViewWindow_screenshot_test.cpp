// A main-window stand-in with a model-view window and an empty window docked side by side, on
// a real X server: both dock titles are drawn, the tree shows its first rows (their texts read
// back from the model, their ink sampled in the grab) and the empty window says "No target
// connection" in the middle of its frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include "gui/framework/CFilterHeaderView.h"
#include "gui/framework/CModelViewWindow.h"
#include "gui/framework/CSortFilter.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/CTreeView.h"
#include "tests/gui/framework/standinmain.h"
#include "tests/gui/framework/testtreemodel.h"
#include "tests/gui/framework/windowtest.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

// Dark pixels in the rectangle of the picture.
int _Ink(const QImage& Shot, const QRect& Area) {
  int n = 0;
  for (int y = Area.top(); y <= Area.bottom(); y++) {
    for (int x = Area.left(); x <= Area.right(); x++)
      n += Shot.pixelColor(x, y).lightness() < 90;
  }
  return n;
}

CDockWindow* _Dock(QMainWindow* pMain, const char* sTitle) {
  CDockWindow* pDock = new CDockWindow(pMain);
  pDock->setObjectName(sTitle);
  pDock->setWindowTitle(sTitle);
  return pDock;
}

} // namespace

TEST(ModelViewWindowScreenshot, TreeAndEmptyWindowDocked) {
  TEST_App("gui_framework_screenshot_test");
  CDeviceHold Hold;
  TEST_PinLook();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  WINDOWTEST_SetDevice(false, false, ~0ULL, 3);

  CStandInMain Main;
  Main.setCentralWidget(new QLabel("Main window", &Main));
  CDockWindow* pTreeDock = _Dock(&Main, "Symbols");
  CModelViewWindow* pTree = new CModelViewWindow(pTreeDock, "Symbols");
  pTreeDock->setWidget(pTree);
  CTestTreeModel Model;
  const QStringList Names = {"alpha", "beta", "gamma", "delta"};
  for (int i = 0; i < Names.size(); ++i)
    Model.Append(QModelIndex(), Names[i], QString("0x%1").arg(0x1000 * (i + 1), 8, 16, QChar('0')));
  CTreeView* pView = new CTreeView(pTree);
  pTree->SetTreeView(pView, true);
  pTree->SetDataModel(&Model, nullptr);
  pTree->OnContentChanged();
  Main.Echo(pTree);

  CDockWindow* pEmptyDock = _Dock(&Main, "Probe");
  CProbeWindow* pEmpty = new CProbeWindow(pEmptyDock, "Probe");
  pEmptyDock->setWidget(pEmpty);
  pEmpty->setCentralWidget(new QLabel("contents"));
  pEmpty->Empty = true;
  pEmpty->Clear();
  Main.Echo(pEmpty);
  Main.addDockWidget(Qt::LeftDockWidgetArea, pTreeDock);
  Main.addDockWidget(Qt::RightDockWidgetArea, pEmptyDock);
  pView->header()->resizeSection(0, 120); // column widths come with the column layout
  Main.resize(900, 420);
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  QLabel* pLabel = pEmpty->findChild<QLabel*>("labelEmptyWindow");
  ASSERT_TRUE(QTest::qWaitFor([&] { return pLabel->isVisible(); }));
  QCoreApplication::processEvents();

  const QImage Shot = Main.grab().toImage();
  ASSERT_FALSE(TEST_SaveScreenshot(Shot, "CModelViewWindow_Docked").isEmpty());

  // Both docks are shown with their titles drawn above their windows.
  for (auto [pDock, pWindow] : {std::pair<CDockWindow*, CWindow*>{pTreeDock, pTree},
                                std::pair<CDockWindow*, CWindow*>{pEmptyDock, pEmpty}}) {
    SCOPED_TRACE(pDock->windowTitle().toStdString());
    EXPECT_TRUE(pDock->isVisible());
    const QRect Dock(pDock->mapTo(&Main, QPoint(0, 0)), pDock->size());
    const int WinTop = pWindow->mapTo(&Main, QPoint(0, 0)).y();
    EXPECT_GT(_Ink(Shot, QRect(Dock.left(), Dock.top(), 60, WinTop - Dock.top())), 10);
  }
  EXPECT_EQ("Symbols", pTreeDock->windowTitle());
  EXPECT_EQ("Probe", pEmptyDock->windowTitle());

  // The tree: its header and first rows, their texts as the model gives them, ink in each.
  EXPECT_FALSE(pTree->IsEmpty());
  EXPECT_TRUE(pView->isVisible());
  EXPECT_TRUE(pView->header()->isVisible());
  const QList<QModelIndex> Rows = GetVisibleRowIndexes(pView, 0);
  ASSERT_EQ(Names.size(), Rows.size());
  QStringList Sorted = Names;
  Sorted.sort();
  for (int i = 0; i < Rows.size(); ++i) {
    SCOPED_TRACE(i);
    const QModelIndex Item = pTree->MapToModel(Rows[i]);
    EXPECT_EQ(Item.data().toString(), Rows[i].data().toString());
    EXPECT_EQ(Item.siblingAtColumn(1).data().toString(),
              Rows[i].siblingAtColumn(1).data().toString());
    EXPECT_EQ(Sorted[i], Rows[i].data().toString()); // sorted by name
    const QRect Cell = pView->visualRect(Rows[i]);
    const QRect InMain(pView->viewport()->mapTo(&Main, Cell.topLeft()), Cell.size());
    EXPECT_GT(_Ink(Shot, InMain), 5);
  }
  const QRect Below(
      pView->viewport()->mapTo(&Main, QPoint(0, pView->visualRect(Rows.last()).bottom() + 4)),
      QSize(pView->viewport()->width(), 20));
  EXPECT_EQ(0, _Ink(Shot, Below)); // nothing under the last row

  // The empty window: "No target connection" in the middle of its frame.
  EXPECT_EQ("No target connection", pLabel->text());
  EXPECT_FALSE(pEmpty->centralWidget()->isVisible());
  const QRect Win(pEmpty->mapTo(&Main, QPoint(0, 0)), pEmpty->size());
  QRect Ink;
  for (int y = Win.top(); y <= Win.bottom(); y++) {
    for (int x = Win.left(); x <= Win.right(); x++) {
      if (Shot.pixelColor(x, y).lightness() < 90) Ink |= QRect(x, y, 1, 1);
    }
  }
  ASSERT_FALSE(Ink.isEmpty());
  EXPECT_LE(std::abs(Ink.center().x() - Win.center().x()), 3);
  EXPECT_LE(std::abs(Ink.center().y() - Win.center().y()), 8);
  pTree->SetDataModel(nullptr, nullptr);
  delete pTreeDock;
}

// The filter bar and the total-value bar between the header and the rows: the filter cells
// read back, the "Total" cell on its light grey, the sum of the summed column, the rows that
// pass the filter read back from the model.
TEST(ModelViewWindowScreenshot, FilterAndTotalValueBars) {
  TEST_App("gui_framework_screenshot_test");
  CDeviceHold Hold;
  TEST_PinLook();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  WINDOWTEST_SetDevice(false, false, ~0ULL, 3);

  CStandInMain Main;
  Main.setCentralWidget(new QLabel("Main window", &Main));
  CDockWindow* pDock = _Dock(&Main, "Symbols");
  CModelViewWindow* pTree = new CModelViewWindow(pDock, "Symbols");
  pDock->setWidget(pTree);
  CTestTreeModel Model;
  Model.SetColumns({"Name", "Size"}, {COL_TEXT, COL_NUMERIC | COL_DEC});
  const QStringList Names = {"alpha", "beta", "gamma", "delta", "epsilon"};
  for (int i = 0; i < Names.size(); ++i) {
    const QModelIndex Row = Model.Append(QModelIndex(), Names[i], QString::number(10 * (i + 1)));
    Model.SetRole(Row, 1, ROLE_SUM_VALUE, 10 * (i + 1));
  }
  CTreeView* pView = new CTreeView(pTree);
  pTree->SetTreeView(pView, true);
  pTree->SetDataModel(&Model, nullptr);
  pTree->OnContentChanged();
  Main.Echo(pTree);
  Main.addDockWidget(Qt::LeftDockWidgetArea, pDock);
  pView->header()->resizeSection(0, 140);
  Main.resize(700, 360);
  Main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Main));
  pTree->ShowFilterBar(true);
  pTree->ShowValueBar(true);
  CFilterHeaderView* pBars = pTree->GetFilterHeader();
  pTree->GetProxy()->SetColumnFilter(0, "a");
  pTree->GetProxy()->InvalidateFilter(); // alpha, beta, gamma, delta
  pBars->UpdateFilterBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pBars->GetTotalValueBar()->isVisible(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pBars->GetTimer()->isActive(); }, 5000));
  QCoreApplication::processEvents();

  const QImage Shot = Main.grab().toImage();
  ASSERT_FALSE(TEST_SaveScreenshot(Shot, "CModelViewWindow_Bars").isEmpty());

  QTableWidget* pFilter = pBars->GetFilterBar();
  QTableWidget* pTotals = pBars->GetTotalValueBar();
  EXPECT_TRUE(pFilter->isVisible());
  EXPECT_TRUE(pTotals->isVisible());
  EXPECT_EQ("a", pFilter->item(0, 0)->text());
  EXPECT_EQ("*", pFilter->item(0, 1)->text());
  EXPECT_EQ("Total", pTotals->item(0, 0)->text());
  EXPECT_EQ("100", pTotals->item(0, 1)->text()); // 10 + 20 + 30 + 40
  // The bars sit between the header and the rows, the header's widths in their cells.
  const int HeaderBottom = pView->header()->mapTo(&Main, QPoint(0, pView->header()->height())).y();
  const int FilterTop = pFilter->mapTo(&Main, QPoint(0, 0)).y();
  const int TotalsTop = pTotals->mapTo(&Main, QPoint(0, 0)).y();
  const int RowsTop = pView->viewport()->mapTo(&Main, QPoint(0, 0)).y();
  EXPECT_LE(HeaderBottom, FilterTop);
  EXPECT_LT(FilterTop, TotalsTop);
  EXPECT_LE(TotalsTop + pTotals->height(), RowsTop);
  EXPECT_EQ(pView->header()->sectionSize(0), pFilter->columnWidth(0));
  // "Total" on 0xFFF5F5F5: a pixel of its cell right of the word.
  const QRect TotalCell = pTotals->visualItemRect(pTotals->item(0, 0));
  const QPoint Blank = pTotals->viewport()->mapTo(&Main, TotalCell.topRight() + QPoint(-3, 3));
  EXPECT_EQ(QColor(0xFFF5F5F5u), Shot.pixelColor(Blank));
  const QRect TotalInMain(pTotals->viewport()->mapTo(&Main, TotalCell.topLeft()), TotalCell.size());
  EXPECT_GT(_Ink(Shot, TotalInMain), 5);
  const QRect FilterCell = pFilter->visualItemRect(pFilter->item(0, 0));
  EXPECT_GT(
      _Ink(Shot, QRect(pFilter->viewport()->mapTo(&Main, FilterCell.topLeft()), FilterCell.size())),
      2);
  // The rows that pass the filter, read back from the model.
  const QList<QModelIndex> Rows = GetVisibleRowIndexes(pView, 0);
  QStringList Shown;
  for (const QModelIndex& Row : Rows) {
    EXPECT_EQ(pTree->MapToModel(Row).data().toString(), Row.data().toString());
    Shown << Row.data().toString();
  }
  EXPECT_EQ(QStringList({"alpha", "beta", "delta", "gamma"}), Shown);
  pTree->SetDataModel(nullptr, nullptr);
  delete pDock;
}
