// The item delegate in a real tree view inside a shown window, grabbed as the screen shows it
// (on a real X server under the xvfb test, with the pinned style and fonts): table grid lines
// in their colour, a C text in its token colours, two highlight spans in order on one cell, a
// selected row in the selection colour without spans, and the green drop mark. The pictures are
// kept under screenshots/.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "gui/framework/CSortFilter.h"
#include "gui/widgets/CItemDelegate.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/syntax.h"
#include "tests/gui/framework/guitest.h"
#include "tests/gui/framework/testtreemodel.h"
#include "tests/support/test_screenshot.h"

namespace {

const QColor _GRID(255, 0, 0);    // table grid colour of the test
const QColor _SPAN1(0, 0, 255);   // first span colour
const QColor _SPAN2(255, 0, 255); // second span colour

bool _Near(const QColor& Pixel, const QColor& Want) {
  return qAbs(Pixel.red() - Want.red()) < 60 && qAbs(Pixel.green() - Want.green()) < 60 &&
         qAbs(Pixel.blue() - Want.blue()) < 60;
}

// The columns of Rect (inside its top and bottom lines) holding a pixel that passes the test.
QList<int> _Columns(const QImage& Image, const QRect& Rect,
                    const std::function<bool(QColor)>& Test) {
  QList<int> Xs;
  for (int x = Rect.left(); x <= Rect.right(); ++x) {
    for (int y = Rect.top() + 1; y < Rect.bottom(); ++y) {
      if (Test(Image.pixelColor(x, y))) {
        Xs << x;
        break;
      }
    }
  }
  return Xs;
}

} // namespace

TEST(ItemDelegateScreen, GridSpansSelectionAndDropMarkInAShownWindow) {
  GUITEST_App();
  TEST_PinLook();
  QApplication::setFont(QFont("DejaVu Sans", 9));
  ResetAppearance();
  SetAppColor(COLOR_TABLE_GRID_LINES, _GRID, false);
  QWidget Window;
  auto* pLayout = new QVBoxLayout(&Window);
  auto* pView = new CTreeView(&Window, false);
  pLayout->addWidget(pView);
  auto* pModel = new CTestTreeModel(pView);
  pModel->setParent(pView);
  auto* pProxy = new CSortFilter(pView, pModel);
  pProxy->setSourceModel(pModel);
  pView->setModel(pProxy);
  QAbstractItemModelTester Tester(pProxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
  for (const char* s : {"int n; // c", "abcdefghijkl", "beta", "gamma"})
    pModel->Append(QModelIndex(), s, "1");
  pModel->SetRole(pModel->index(0, 0), 0, ROLE_SYNTAX_MODE, SYNTAX_MODE_C);
  pView->header()->resizeSection(0, 200);
  Window.resize(420, 220);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  auto* pDelegate = qobject_cast<CItemDelegate*>(pView->itemDelegate());
  ASSERT_NE(nullptr, pDelegate);
  pDelegate->SyntaxColoring = true;
  const QModelIndex Spanned = pModel->index(1, 0);
  pDelegate->AddHighlight(Spanned, TEXT_SPAN{2, 3, _SPAN1.rgb()});
  pDelegate->AddHighlight(Spanned, TEXT_SPAN{8, 2, _SPAN2.rgb()});
  pDelegate->AddHighlight(pModel->index(2, 0), TEXT_SPAN{0, 4, _SPAN1.rgb()});
  pView->setCurrentIndex(pProxy->index(2, 0)); // the selected row shows no spans
  QCoreApplication::processEvents();

  // Cell rectangles in the grabbed window's coordinates.
  const QPoint Origin = pView->viewport()->mapTo(&Window, QPoint(0, 0));
  const auto Cell = [&](int Row, int Column) {
    return pView->visualRect(pProxy->index(Row, Column)).translated(Origin);
  };
  const QImage Shot = Window.grab().toImage();
  ASSERT_FALSE(TEST_SaveScreenshot(Shot, "ItemDelegate_GridSpansSelection").isEmpty());
  const QRect r1 = Cell(1, 0);
  EXPECT_EQ(_GRID, Shot.pixelColor(r1.right(), r1.center().y())) << "vertical grid line";
  EXPECT_EQ(_GRID, Shot.pixelColor(r1.right() - 20, r1.bottom())) << "horizontal grid line";
  const QList<int> Blue = _Columns(Shot, r1, [](QColor c) { return _Near(c, _SPAN1); });
  const QList<int> Magenta = _Columns(Shot, r1, [](QColor c) { return _Near(c, _SPAN2); });
  ASSERT_FALSE(Blue.isEmpty());
  ASSERT_FALSE(Magenta.isEmpty());
  const QFontMetrics Metrics(pProxy->index(1, 0).data(Qt::FontRole).value<QFont>());
  EXPECT_GE(Blue.first(), r1.left() + Metrics.horizontalAdvance("ab"));
  EXPECT_LE(Blue.last() - Blue.first(), Metrics.horizontalAdvance("cde"));
  EXPECT_LT(Blue.last(), Magenta.first()) << "the spans in their order along the text";
  // The C text in its token colours: the keyword, then the comment.
  const QRect r0 = Cell(0, 0);
  const QColor Keyword = SYNTAX_GetTokenColor(SYNTAX_KEYWORD);
  const QColor Comment = SYNTAX_GetTokenColor(SYNTAX_COMMENT);
  const QList<int> KeywordXs = _Columns(Shot, r0, [&](QColor c) { return _Near(c, Keyword); });
  const QList<int> CommentXs = _Columns(Shot, r0, [&](QColor c) { return _Near(c, Comment); });
  ASSERT_FALSE(KeywordXs.isEmpty());
  ASSERT_FALSE(CommentXs.isEmpty());
  const QFontMetrics Font0(pProxy->index(0, 0).data(Qt::FontRole).value<QFont>());
  EXPECT_LE(KeywordXs.last(), r0.left() + 4 + Font0.horizontalAdvance("int") + 1);
  EXPECT_GE(CommentXs.first(), r0.left() + 4 + Font0.horizontalAdvance("int n; ") - 1);
  const QRect r2 = Cell(2, 0);
  EXPECT_EQ(GetHighlightColor(pView->hasFocus()),
            Shot.pixelColor(r2.right() - 20, r2.center().y()));
  EXPECT_TRUE(_Columns(Shot, r2, [](QColor c) { return _Near(c, _SPAN1); }).isEmpty())
      << "a selected cell shows no spans";
  EXPECT_EQ(GetBaseColor(), Shot.pixelColor(Cell(3, 0).right() - 20, Cell(3, 0).center().y()));

  // The drop mark: two green lines at the top of the row, without grid lines.
  pDelegate->VerticalGridLines = pDelegate->HorizontalGridLines = false;
  pView->SetDropRow(pProxy->index(3, 0));
  pView->viewport()->update();
  QCoreApplication::processEvents();
  const QImage Drop = Window.grab().toImage();
  ASSERT_FALSE(TEST_SaveScreenshot(Drop, "ItemDelegate_DropMark").isEmpty());
  const QRect r3 = Cell(3, 0);
  EXPECT_EQ(QColor(Qt::green), Drop.pixelColor(r3.center().x(), r3.top() - 1));
  EXPECT_EQ(QColor(Qt::green), Drop.pixelColor(r3.center().x(), r3.top()));
  EXPECT_NE(_GRID, Drop.pixelColor(r1.right(), r1.center().y())) << "no grid lines now";
  pView->SetDropRow(QModelIndex());
  ResetAppearance();
}
