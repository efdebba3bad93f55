// The item delegate painted into images: grid lines and their options, the drop mark, the
// row colours of the model, and highlight spans over cell texts.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/sysvar.h"
#include "gui/framework/CSortFilter.h"
#include "gui/widgets/CItemDelegate.h"
#include "gui/widgets/CItemDelegate_priv.h"
#include "gui/widgets/CLineTextCache_priv.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/syntax.h"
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

// The grid lines and the drop mark look as the pen strokes them, on a plain device, shifted by
// whole pixels, shifted by half a pixel and on devices of two and one and a half pixels per
// pixel, for each grid option and colour.
TEST_F(ItemDelegateTest, GridLinesLookAsThePenStrokesThem) {
  struct CASE {
    qreal Ratio;   // device pixels per pixel
    QPointF Shift; // of the painter
  };
  const CASE aCases[] = {{1, {0, 0}}, {1, {3, 2}}, {1, {0.5, 0.5}}, {2, {0, 0}}, {1.5, {1, 0}}};
  pView->SetDropRow(pProxy->index(2, 0));
  auto Picture = [&](const CASE& c, bool AsLines) {
    ITEMDELEGATE_SetGridAsLines(AsLines);
    const QSize Size = pView->viewport()->size() + QSize(4, 4);
    QImage Image(Size * c.Ratio, QImage::Format_ARGB32);
    Image.setDevicePixelRatio(c.Ratio);
    Image.fill(Qt::transparent);
    QPainter Painter(&Image);
    Painter.translate(c.Shift);
    pView->viewport()->render(&Painter);
    Painter.end();
    ITEMDELEGATE_SetGridAsLines(false);
    return Image;
  };
  for (const QColor& Own : {QColor(), QColor(60, 60, 60)}) {
    for (int Options = 0; Options < 4; Options++) {
      Delegate()->VerticalGridLines = (Options & 1) != 0;
      Delegate()->HorizontalGridLines = (Options & 2) != 0;
      Delegate()->GridColor = Own;
      for (const CASE& c : aCases) {
        SCOPED_TRACE(std::to_string(Options) + " at " + std::to_string(c.Ratio) + " shifted " +
                     std::to_string(c.Shift.x()));
        const QImage Lines = Picture(c, true);
        EXPECT_EQ(Picture(c, false), Lines);
        // The lines are there to compare.
        if (Options == 3 && c.Ratio == 1 && c.Shift.x() == 0) {
          const QColor Want = Own.isValid() ? Own : _GRID;
          EXPECT_EQ(Lines.pixelColor(Cell(0).right() - 20, Cell(0).bottom()), Want);
        }
      }
    }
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

namespace {

// A symbols-like model: its children stop at the member display limit.
class CLimitedModel : public CTestTreeModel {
public:
  bool HasMemberLimit() override { return true; }
};

// Pixels of text (dark) in the rectangle.
int _DarkPixels(const QImage& Image, const QRect& Rect) {
  int n = 0;
  for (int x = Rect.left(); x <= Rect.right(); ++x)
    for (int y = Rect.top() + 1; y < Rect.bottom(); ++y)
      n += Image.pixelColor(x, y).lightness() < 160;
  return n;
}

} // namespace

TEST_F(ItemDelegateTest, TheMemberLimitRowShowsOnlyTheLimitText) {
  CTreeView View(nullptr, false);
  View.resize(400, 300);
  CLimitedModel Model;
  CSortFilter Proxy(&View, &Model);
  Proxy.setSourceModel(&Model);
  View.setModel(&Proxy);
  QAbstractItemModelTester Tester(&Proxy, Fatal::Fatal);
  const int Limit = (int)SYSVAR_GetInt(PREF_MAX_SYMBOL_MEMBERS);
  ASSERT_EQ(Limit, 512);
  const QModelIndex Parent = Model.Append(QModelIndex(), "watched", "");
  QStringList Names;
  for (int i = 0; i <= Limit; ++i)
    Names << QString("[%1]").arg(i);
  Model.AppendRows(Parent, Names, "");
  View.header()->resizeSection(0, 100);
  View.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&View));
  View.expand(Proxy.index(0, 0));
  auto* pDelegate = qobject_cast<CItemDelegate*>(View.itemDelegate());
  for (int Row : {Limit - 1, Limit})
    pDelegate->AddHighlight(Model.index(Row, 0, Parent), TEXT_SPAN{0, 2, _SPAN2.rgb()});
  View.scrollTo(Proxy.index(Limit, 0, Proxy.index(0, 0)));
  QImage Image(View.viewport()->size(), QImage::Format_ARGB32);
  Image.fill(Qt::transparent);
  View.viewport()->render(&Image);
  struct CASE {
    int Row;       // child row
    bool LimitRow; // the member-limit row
  };
  const CASE aCases[] = {{Limit - 1, false}, {Limit, true}};
  auto Magenta = [](QColor c) { return _IsColor(c, _SPAN2); };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Row);
    const QModelIndex Name = Proxy.index(c.Row, 0, Proxy.index(0, 0));
    const QRect r0 = View.visualRect(Name), r1 = View.visualRect(Name.sibling(c.Row, 1));
    ASSERT_TRUE(View.viewport()->rect().contains(r1));
    // Cell texts and their spans only outside the limit row; there the limit text runs from
    // column 0 across the value column, which has no text of its own.
    EXPECT_EQ(Columns(Image, r0, Magenta).isEmpty(), c.LimitRow);
    EXPECT_EQ(_DarkPixels(Image, r1.adjusted(2, 0, -2, 0)) > 20, c.LimitRow);
    // No vertical grid line inside the limit row.
    EXPECT_EQ(Image.pixelColor(r0.right(), r0.center().y()) == _GRID, !c.LimitRow);
  }
}

// Cell texts in a syntax mode are drawn in the colours of their tokens, as the syntax module
// classifies and colours them: the keyword and the comment of a C text, only the comment of an
// assembler text (which has no keywords); nothing in the disassembly mode, which gives no
// tokens for a bare cell text, and nothing without the setting, without a mode or when selected.
TEST_F(ItemDelegateTest, SyntaxColouringDrawsTheTokensInTheirColours) {
  SetAppColor(COLOR_SYNTAX_KEYWORD, _SPAN1, false);
  SetAppColor(COLOR_SYNTAX_COMMENT, _SPAN2, false);
  const QColor Keyword = SYNTAX_GetTokenColor(SYNTAX_KEYWORD);
  const QColor Comment = SYNTAX_GetTokenColor(SYNTAX_COMMENT);
  ASSERT_EQ(Keyword, _SPAN1);
  ASSERT_EQ(Comment, _SPAN2);
  const QRect r = Cell(1);
  const QModelIndex Source = pModel->index(1, 0);
  struct CASE {
    bool Coloring;       // the delegate's setting
    int Mode;            // role 60
    const char* sText;   // the cell text
    bool Selected;       // background in the selection colour
    const char* sBefore; // text before the keyword, null: no keyword colour
    const char* sWord;   // the keyword
    const char* sAhead;  // text before the comment, null: no comment colour
  };
  const CASE aCases[] = {
      {true, SYNTAX_MODE_C, "int n; // c", false, "", "int", "int n; "},
      {true, SYNTAX_MODE_CPP, "x = sizeof y /* c */", false, "x = ", "sizeof", "x = sizeof y "},
      {true, SYNTAX_MODE_ASM, "int n ; c", false, nullptr, "", "int n "},
      {true, SYNTAX_MODE_DISASM, "int n; // c", false, nullptr, "", nullptr},
      {false, SYNTAX_MODE_C, "int n; // c", false, nullptr, "", nullptr},
      {true, 0, "int n; // c", false, nullptr, "", nullptr},
      {true, SYNTAX_MODE_C, "int n; // c", true, nullptr, "", nullptr},
  };
  const QFontMetrics Metrics(pProxy->index(1, 0).data(Qt::FontRole).value<QFont>());
  const int Left = r.left() + 4; // the text margin
  for (const CASE& c : aCases) {
    SCOPED_TRACE(std::to_string(&c - aCases) + " " + c.sText);
    Delegate()->SyntaxColoring = c.Coloring;
    pModel->SetText(Source, 0, c.sText);
    pModel->SetRole(Source, 0, ROLE_SYNTAX_MODE, c.Mode);
    pModel->SetRole(Source, 0, Qt::BackgroundRole,
                    c.Selected ? QVariant(GetHighlightColor(true)) : QVariant());
    const QImage Image = Paint();
    const QList<int> KeywordXs = Columns(Image, r, [&](QColor p) { return _IsColor(p, Keyword); });
    const QList<int> CommentXs = Columns(Image, r, [&](QColor p) { return _IsColor(p, Comment); });
    ASSERT_EQ(!KeywordXs.isEmpty(), c.sBefore != nullptr);
    ASSERT_EQ(!CommentXs.isEmpty(), c.sAhead != nullptr);
    if (c.sBefore) {
      const int x0 = Left + Metrics.horizontalAdvance(c.sBefore);
      EXPECT_GE(KeywordXs.first(), x0 - 1);
      EXPECT_LE(KeywordXs.last(), x0 + Metrics.horizontalAdvance(c.sWord) + 1);
    }
    if (c.sAhead) {
      EXPECT_GE(CommentXs.first(), Left + Metrics.horizontalAdvance(c.sAhead) - 1);
    }
  }
}

// The delegate keeps each cell's measured text while its text and font stay: every kind of cell
// looks exactly as the base delegate's own layout, which measures on every paint, draws it, and
// still does after the texts and a font changed under the kept measures.
TEST_F(ItemDelegateTest, CellsLookAsTheBaseLayoutDrawsThemAfterTextsAndFontsChange) {
  QPixmap Pixmap(12, 12);
  Pixmap.fill(QColor(0, 160, 0));
  QPainter(&Pixmap).fillRect(0, 0, 5, 12, QColor(200, 0, 200));
  const QIcon Icon(Pixmap);
  QFont Big = pView->font();
  Big.setBold(true);
  Big.setPointSize(Big.pointSize() + 3);
  const QVariant Centred = int(Qt::AlignHCenter | Qt::AlignVCenter);
  const QVariant Right = int(Qt::AlignRight | Qt::AlignVCenter);
  const QVariant RightDecoration = int(QStyleOptionViewItem::Right);
  struct CELL_CASE {
    const char* sText;                      // the cell's first text
    QList<std::pair<int, QVariant>> aRoles; // roles given to the name cell
  } const aCase[] = {
      {"plain", {}},
      {"centred", {{Qt::TextAlignmentRole, Centred}}},
      {"right", {{Qt::TextAlignmentRole, Right}}},
      {"icon", {{Qt::DecorationRole, Icon}}},
      {"icon at the right", {{Qt::DecorationRole, Icon}, {ROLE_RIGHT_DECORATION, RightDecoration}}},
      {"icon, centred", {{Qt::DecorationRole, Icon}, {Qt::TextAlignmentRole, Centred}}},
      {"checked", {{Qt::CheckStateRole, int(Qt::Checked)}}},
      {"big font, centred", {{Qt::FontRole, Big}, {Qt::TextAlignmentRole, Centred}}},
      {"two\nlines", {{Qt::TextAlignmentRole, Centred}}},
      {"number", {{Qt::DisplayRole, 12345}}},
      {"span on its own background", {{Qt::BackgroundRole, QColor(250, 250, 150)}}},
      {"", {{Qt::DecorationRole, Icon}}},
  };
  pModel->Reset();
  const int nCases = (int)(sizeof(aCase) / sizeof(aCase[0]));
  for (const CELL_CASE& Case : aCase) {
    const QModelIndex Row = pModel->Append(QModelIndex(), Case.sText, "1f");
    for (const auto& Role : Case.aRoles)
      pModel->SetRole(Row, 0, Role.first, Role.second);
  }
  Delegate()->AddHighlight(pModel->index(nCases - 2, 0), TEXT_SPAN{5, 6, _SPAN1.rgb()});
  pView->resize(400, 40 + 24 * nCases);
  pView->setCurrentIndex(pProxy->index(3, 0)); // an icon in the selection
  auto Compare = [&](const char* sWhen) {
    const QImage Own = Paint(); // measured now, or kept from the paint before
    ITEMDELEGATE_SetBaseLayout(true);
    const QImage Base = Paint();
    ITEMDELEGATE_SetBaseLayout(false);
    // The cell texts drawn by QPainter::drawText itself, not from their kept layouts.
    LINETEXTCACHE_SetDrawTextOnly(true);
    const QImage Drawn = Paint();
    LINETEXTCACHE_SetDrawTextOnly(false);
    ASSERT_EQ(Base.size(), Own.size());
    ASSERT_EQ(Drawn.size(), Own.size());
    for (int i = 0; i < nCases; i++) {
      const QRect Row = Cell(i).united(Cell(i, 1));
      EXPECT_EQ(Base.copy(Row), Own.copy(Row))
          << sWhen << ": row " << i << " \"" << aCase[i].sText << "\"";
      EXPECT_EQ(Drawn.copy(Row), Own.copy(Row))
          << sWhen << ", drawText: row " << i << " \"" << aCase[i].sText << "\"";
    }
  };
  Compare("first paint");
  Compare("again");
  for (int i = 0; i < nCases; i++) {
    const QModelIndex Row = pModel->index(i, 0);
    pModel->SetText(Row, 0, QString(aCase[i].sText) + QStringLiteral(" and more"));
    pModel->SetValue(Row, QStringLiteral("1f2e3d"));
  }
  pModel->SetRole(pModel->index(7, 0), 0, Qt::FontRole, pView->font());
  Compare("after new texts and a new font");
}

TEST_F(ItemDelegateTest, ARightHandCheckBoxTogglesAtTheCellsRightEnd) {
  pModel->CheckableColumn = 1;
  const QModelIndex Source = pModel->index(2, 0);
  pModel->setData(Source.sibling(2, 1), 0, Qt::CheckStateRole);
  const QModelIndex Cell = pProxy->index(2, 1);
  const QRect r = pView->visualRect(Cell);
  struct CASE {
    int Right; // header role 58 of the column
    int x;     // click position
    int Expect;
  };
  const CASE aCases[] = {
      {1, r.right() - 10, 2}, // right-hand: the end of the cell
      {1, r.right() - 10, 0},
      {0, r.right() - 10, 0}, // left-hand: nothing at the end
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(&c - aCases);
    pModel->HeaderRoles[qMakePair(1, (int)ROLE_RIGHT_DECORATION)] = c.Right;
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, {}, QPoint(c.x, r.center().y()));
    EXPECT_EQ(Cell.data(Qt::CheckStateRole).toInt(), c.Expect);
  }
}

TEST_F(ItemDelegateTest, TheEditorsContextMenuWrapsTheStandardEntries) {
  QAction Before("before"), After("after");
  Delegate()->ActionsBefore = {&Before};
  Delegate()->ActionsAfter = {&After};
  QStyleOptionViewItem Option;
  QWidget* pEditor = Delegate()->createEditor(pView->viewport(), Option, pProxy->index(1, 0));
  auto* pLine = qobject_cast<QLineEdit*>(pEditor);
  ASSERT_NE(pLine, nullptr);
  EXPECT_TRUE(Delegate()->IsEditorOpen());
  EXPECT_EQ(pLine->contextMenuPolicy(), Qt::CustomContextMenu);
  QStringList Shown;
  QTimer::singleShot(0, [&] {
    if (QWidget* pPopup = QApplication::activePopupWidget()) {
      for (QAction* pAction : pPopup->actions())
        Shown << (pAction->isSeparator() ? QString("-") : pAction->text());
      pPopup->close();
    }
  });
  emit pLine->customContextMenuRequested(QPoint(5, 5));
  QMenu* pStandard = pLine->createStandardContextMenu();
  QStringList Expect{"before"};
  for (QAction* pAction : pStandard->actions())
    Expect << (pAction->isSeparator() ? QString("-") : pAction->text());
  Expect << "after";
  delete pStandard;
  EXPECT_EQ(Shown, Expect);
  QList<QString> Typed;
  QObject::connect(Delegate(), &CItemDelegate::editorTextChanged,
                   [&](const QString& Text) { Typed << Text; });
  pLine->setText("typed");
  EXPECT_EQ(Typed, QList<QString>{"typed"});
  emit Delegate()->closeEditor(pLine);
  EXPECT_FALSE(Delegate()->IsEditorOpen());
  EXPECT_EQ(Delegate()->GetEditor(), nullptr);
  delete pLine;
}
