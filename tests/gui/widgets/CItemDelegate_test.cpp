// The item delegate painted into images: grid lines and their options, the drop mark, the
// row colours of the model, and highlight spans over cell texts.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <functional>

#include "gui/framework/CSortFilter.h"
#include "gui/widgets/CItemDelegate.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/testtreemodel.h"

namespace {

using Fatal = QAbstractItemModelTester::FailureReportingMode;

const QColor _GRID(255, 0, 0);    // table grid colour of the tests
const QColor _SPAN1(0, 0, 255);   // first span colour
const QColor _SPAN2(255, 0, 255); // second span colour

class ItemDelegateTest : public ::testing::Test {
protected:
  void SetUp() override {
    GUITEST_App();
    ResetAppearance();
    SetAppColor(COLOR_TABLE_GRID_LINES, _GRID, false);
    pView = std::make_unique<CTreeView>(nullptr, false);
    pView->resize(400, 200);
    pModel = new CTestTreeModel(pView.get());
    pModel->setParent(pView.get());
    pProxy = new CSortFilter(pView.get(), pModel);
    pProxy->setSourceModel(pModel);
    pView->setModel(pProxy);
    pTester = std::make_unique<QAbstractItemModelTester>(pProxy, Fatal::Fatal);
    for (const char* s : {"a", "abcdefghijkl", "b", "c"})
      pModel->Append(QModelIndex(), s, "1");
    pView->header()->resizeSection(0, 200);
    pView->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pView.get()));
  }
  void TearDown() override {
    pTester.reset();
    pView.reset();
    ResetAppearance();
  }
  CItemDelegate* Delegate() { return qobject_cast<CItemDelegate*>(pView->itemDelegate()); }
  QImage Paint() {
    QImage Image(pView->viewport()->size(), QImage::Format_ARGB32);
    Image.fill(Qt::transparent);
    pView->viewport()->render(&Image);
    return Image;
  }
  QRect Cell(int Row, int Column = 0) { return pView->visualRect(pProxy->index(Row, Column)); }
  // Columns of the row's pixels that pass the test.
  static QList<int> Columns(const QImage& Image, const QRect& Rect,
                            const std::function<bool(QColor)>& Test) {
    QList<int> Xs;
    for (int x = Rect.left(); x <= Rect.right(); ++x)
      for (int y = Rect.top() + 1; y < Rect.bottom(); ++y)
        if (Test(Image.pixelColor(x, y))) {
          Xs << x;
          break;
        }
    return Xs;
  }

  std::unique_ptr<CTreeView> pView;
  CTestTreeModel* pModel;
  CSortFilter* pProxy;
  std::unique_ptr<QAbstractItemModelTester> pTester;
};

bool _IsColor(const QColor& Pixel, const QColor& Want) {
  return qAbs(Pixel.red() - Want.red()) < 60 && qAbs(Pixel.green() - Want.green()) < 60 &&
         qAbs(Pixel.blue() - Want.blue()) < 60 && Pixel.alpha() > 200;
}

} // namespace

TEST_F(ItemDelegateTest, GridLinesFollowTheirOptionsAndColours) {
  struct CASE {
    bool Vertical, Horizontal; // options
    QColor Own;                // the delegate's own grid colour, invalid for none
    QColor ExpectV, ExpectH;   // at a cell's right edge, at its bottom; invalid: no line
  };
  const QColor Own(60, 60, 60);
  const CASE aCases[] = {
      {true, true, QColor(), _GRID, _GRID},     {false, true, QColor(), QColor(), _GRID},
      {true, false, QColor(), _GRID, QColor()}, {false, false, QColor(), QColor(), QColor()},
      {true, true, Own, Own.lighter(210), Own},
  };
  const QRect r = Cell(1);
  const QPoint Right(r.right(), r.center().y()), Bottom(r.right() - 20, r.bottom());
  for (const CASE& c : aCases) {
    SCOPED_TRACE(std::to_string(c.Vertical) + std::to_string(c.Horizontal));
    Delegate()->VerticalGridLines = c.Vertical;
    Delegate()->HorizontalGridLines = c.Horizontal;
    Delegate()->GridColor = c.Own;
    QImage Image = Paint();
    if (c.ExpectV.isValid())
      EXPECT_EQ(Image.pixelColor(Right), c.ExpectV);
    else
      EXPECT_NE(Image.pixelColor(Right), _GRID);
    if (c.ExpectH.isValid())
      EXPECT_EQ(Image.pixelColor(Bottom), c.ExpectH);
    else
      EXPECT_NE(Image.pixelColor(Bottom), _GRID);
  }
}

TEST_F(ItemDelegateTest, DropMarkIsDrawnWithoutGridLines) {
  Delegate()->VerticalGridLines = Delegate()->HorizontalGridLines = false;
  pView->SetDropRow(pProxy->index(2, 0));
  QImage Image = Paint();
  const QRect r = Cell(2);
  EXPECT_EQ(Image.pixelColor(r.center().x(), r.top() - 1), QColor(Qt::green));
  EXPECT_EQ(Image.pixelColor(r.center().x(), r.top()), QColor(Qt::green));
  EXPECT_NE(Image.pixelColor(r.center().x(), Cell(3).top()), QColor(Qt::green));
  pView->SetDropRow(pProxy->index(0, 0, pProxy->index(2, 0))); // no child: -1
  EXPECT_EQ(pView->GetDropRow(), -1);
}

TEST_F(ItemDelegateTest, CellsArePaintedInTheModelsRowColours) {
  pView->setCurrentIndex(pProxy->index(3, 0));
  const QColor Own(10, 200, 30);
  pModel->SetRole(pModel->index(0, 0), 0, Qt::BackgroundRole, Own);
  QImage Image = Paint();
  const QPoint Empty3(Cell(3).right() - 20, Cell(3).center().y());
  EXPECT_EQ(Image.pixelColor(Empty3), GetItemBackgroundColor(pView.get(), pProxy->index(3, 0)));
  EXPECT_EQ(Image.pixelColor(Empty3), GetHighlightColor(pView->hasFocus()));
  EXPECT_EQ(Image.pixelColor(Cell(0).right() - 20, Cell(0).center().y()), Own);
  EXPECT_EQ(Image.pixelColor(Cell(2).right() - 20, Cell(2).center().y()), GetBaseColor());
}

TEST_F(ItemDelegateTest, HighlightSpansColourTheirPartOfTheText) {
  const QRect r = Cell(1);
  auto Blue = [](QColor c) { return _IsColor(c, _SPAN1); };
  auto Magenta = [](QColor c) { return _IsColor(c, _SPAN2); };
  EXPECT_TRUE(Columns(Paint(), r, Blue).isEmpty());

  QModelIndex Source = pModel->index(1, 0);
  Delegate()->AddHighlight(Source, TEXT_SPAN{2, 3, _SPAN1.rgb()});
  Delegate()->AddHighlight(Source, TEXT_SPAN{8, 2, _SPAN2.rgb()});
  QImage Image = Paint();
  QList<int> BlueXs = Columns(Image, r, Blue), MagentaXs = Columns(Image, r, Magenta);
  ASSERT_FALSE(BlueXs.isEmpty());
  ASSERT_FALSE(MagentaXs.isEmpty());
  const QFontMetrics Metrics(pProxy->index(1, 0).data(Qt::FontRole).value<QFont>());
  EXPECT_GE(BlueXs.first(), r.left() + Metrics.horizontalAdvance("ab"));
  EXPECT_LE(BlueXs.last() - BlueXs.first(), Metrics.horizontalAdvance("cde"));
  EXPECT_LT(BlueXs.last(), MagentaXs.first());
  EXPECT_TRUE(Columns(Image, Cell(2), Blue).isEmpty()); // other rows keep their colours

  // A cell in the selection colour shows no spans.
  pModel->SetRole(Source, 0, Qt::BackgroundRole, GetHighlightColor(true));
  EXPECT_TRUE(Columns(Paint(), r, Blue).isEmpty());
  pModel->SetRole(Source, 0, Qt::BackgroundRole, QVariant());

  Delegate()->ClearHighlights();
  EXPECT_TRUE(Columns(Paint(), r, Blue).isEmpty());
}

TEST_F(ItemDelegateTest, NothingIsPaintedWithoutAModelAndSpansNeedAProxy) {
  CTreeView Bare;
  auto* pDelegate = qobject_cast<CItemDelegate*>(Bare.itemDelegate());
  QImage Image(50, 20, QImage::Format_ARGB32);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  QStyleOptionViewItem Option;
  Option.rect = Image.rect();
  pDelegate->paint(&Painter, Option, pProxy->index(0, 0));
  Painter.end();
  for (int x = 0; x < Image.width(); ++x)
    ASSERT_EQ(Image.pixelColor(x, 10).alpha(), 0);

  CTestTreeModel Plain;
  Plain.Append(QModelIndex(), "a");
  Bare.setModel(&Plain);
  EXPECT_FALSE(pDelegate->MapToSource(Plain.index(0, 0)).isValid());
  EXPECT_EQ(Delegate()->MapToSource(pProxy->index(1, 0)), pModel->index(1, 0));
  EXPECT_EQ(CItemDelegate::GetCellKey(pModel->index(1, 1)),
            pModel->GetItemId(pModel->index(1, 0)) * 31u + 1u + 22103u);
}
