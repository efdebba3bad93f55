// Context menus: the action search by text prefix, the Copy and Paste icons, the
// context-menu-open flag around a running menu, the prepared check box icon, the separator.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidgetAction>

#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

class PopupMenuTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { TEST_App("gui_widgets_popupmenu_test"); }
};

} // namespace

// Ampersands are removed before the case-sensitive comparison.
TEST_F(PopupMenuTest, FindActionByTextPrefix) {
  QWidget Widget;
  QAction Cut("Cu&t", &Widget);
  QAction CopyValue("&Copy Value", &Widget);
  QAction Copy("Copy", &Widget);
  Widget.addActions({&Cut, &CopyValue, &Copy});
  struct {
    const char* sPrefix;
    QAction* pExpected;
  } const aCase[] = {
      {"Copy", &CopyValue}, {"Copy V", &CopyValue}, {"copy", nullptr}, {"Cut", &Cut},
      {"", &Cut},           {"Paste", nullptr},
  };
  for (const auto& Case : aCase) {
    EXPECT_EQ(FindActionByTextPrefix(&Widget, Case.sPrefix), Case.pExpected) << Case.sPrefix;
  }
  EXPECT_EQ(FindActionByTextPrefix(nullptr, "Copy"), nullptr);
}

// The first Copy and Paste actions get their icons; others and widgets without them keep theirs.
TEST_F(PopupMenuTest, CopyPasteIcons) {
  QPixmap Marker(4, 4);
  Marker.fill(Qt::red);
  const QIcon Placeholder(Marker);
  QMenu Menu;
  QAction* pCopy = Menu.addAction(Placeholder, "&Copy");
  QAction* pCopy2 = Menu.addAction(Placeholder, "Copy All");
  QAction* pPaste = Menu.addAction(Placeholder, "&Paste");
  SetCopyPasteActionIcons(&Menu);
  EXPECT_EQ(pCopy->icon().cacheKey(), GetIcon("document-copy.png").cacheKey());
  EXPECT_EQ(pCopy2->icon().cacheKey(), Placeholder.cacheKey());
  EXPECT_EQ(pPaste->icon().cacheKey(), GetIcon("clipboard-paste-document-text.png").cacheKey());

  QMenu Other;
  QAction* pOpen = Other.addAction(Placeholder, "Open");
  SetCopyPasteActionIcons(&Other);
  EXPECT_EQ(pOpen->icon().cacheKey(), Placeholder.cacheKey());

  QMenu Added;
  QAction Copy("Copy", &Added);
  QAction Delete("Delete", &Added);
  AddActionsToMenu(&Added, {&Delete, &Copy});
  EXPECT_EQ(Added.actions(), (QList<QAction*>{&Delete, &Copy}));
  EXPECT_EQ(Copy.icon().cacheKey(), GetIcon("document-copy.png").cacheKey());
}

// The flag is set while the menu runs and clear afterwards, whichever entry ends it.
TEST_F(PopupMenuTest, ContextMenuOpenFlag) {
  EXPECT_FALSE(IsContextMenuOpen());
  for (const bool Choose : {true, false}) {
    CPopupMenu Menu;
    QAction* pAction = Menu.addAction("Entry");
    bool OpenWhileShown = false;
    QTimer::singleShot(0, &Menu, [&]() {
      OpenWhileShown = IsContextMenuOpen();
      if (Choose) {
        pAction->trigger();
        Menu.close();
      } else {
        Menu.close();
      }
    });
    ExecPopupMenu(&Menu, QPoint(10, 10));
    EXPECT_TRUE(OpenWhileShown);
    EXPECT_FALSE(IsContextMenuOpen());
  }
  EXPECT_EQ(GetPopupMenuCheckIconKey(), GetIcon("checkbox-hollow.png").cacheKey());
}

TEST_F(PopupMenuTest, MenuParentFromScreenPoint) {
  QWidget Window;
  Window.setGeometry(50, 50, 200, 100);
  Window.show();
  CPopupMenu Menu(Window.mapToGlobal(QPoint(20, 20)));
  EXPECT_EQ(Menu.parentWidget(), QApplication::widgetAt(Window.mapToGlobal(QPoint(20, 20))));
  CPopupMenu Orphan(QPoint(-5000, -5000));
  EXPECT_EQ(Orphan.parentWidget(), nullptr);
}

TEST_F(PopupMenuTest, SeparatorShapeAndWidgetAction) {
  QMenu Menu;
  auto* pSeparator = new CMenuSeparator();
  EXPECT_EQ(pSeparator->GetTitle(), "");
  pSeparator->SetTitle("Display");
  EXPECT_EQ(pSeparator->height(), GetAppFontLineHeight(FONT_APP) + 4);
  EXPECT_EQ(pSeparator->minimumHeight(), pSeparator->maximumHeight());
  EXPECT_EQ(pSeparator->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  EXPECT_EQ(pSeparator->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
  QWidgetAction* pAction = pSeparator->CreateWidgetAction(&Menu);
  EXPECT_EQ(pAction->parent(), &Menu);
  EXPECT_EQ(pAction->defaultWidget(), pSeparator);
  Menu.addAction(pAction);
  EXPECT_EQ(Menu.actions().size(), 1);
}

// The grabbed titled separator in a shown menu: a rounded bar in Mid with the title in Light
// from 10 pixels right of the bar's left edge.
TEST_F(PopupMenuTest, TitledSeparatorScreenshot) {
  TEST_PinLook();
  QMenu Menu;
  Menu.addAction("Above");
  auto* pSeparator = new CMenuSeparator();
  pSeparator->SetTitle("Display Format");
  pSeparator->setMinimumWidth(220); // room right of the title
  Menu.addAction(pSeparator->CreateWidgetAction(&Menu));
  Menu.addAction("Below");
  Menu.popup(QPoint(100, 100));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Menu));
  const QImage Image = pSeparator->grab().toImage();
  Menu.close();
  EXPECT_FALSE(TEST_SaveScreenshot(Image, "TitledMenuSeparator").isEmpty());

  const QColor Mid = pSeparator->palette().color(QPalette::Mid);
  const QColor Light = pSeparator->palette().color(QPalette::Light);
  ASSERT_GT(Image.width(), 60);
  const int Middle = Image.height() / 2;
  // Inside the bar, left of the title and near its right end: Mid.
  EXPECT_EQ(Image.pixel(5, Middle) & 0xFFFFFF, Mid.rgb() & 0xFFFFFF);
  EXPECT_EQ(Image.pixel(Image.width() - 4, Middle) & 0xFFFFFF, Mid.rgb() & 0xFFFFFF);
  // The rounded corner leaves the outermost pixel unpainted.
  EXPECT_NE(Image.pixel(0, 0) & 0xFFFFFF, Mid.rgb() & 0xFFFFFF);
  EXPECT_NE(Image.pixel(1, 1) & 0xFFFFFF, Mid.rgb() & 0xFFFFFF);
  // The title: Light pixels, the first of them at the bar's left edge (1) + 10, or a glyph
  // bearing further right.
  const int First = TEST_FirstColumnOf(Image, Image.rect(), Light);
  EXPECT_GE(First, 11);
  EXPECT_LE(First, 14);
}
