// The filter dialog as a real dialog: clicks on the entries' check boxes and on OK, and the
// proxy's key list read back.

#include "gui/windows/registers/CRegisterFilterDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "gui/windows/registers/CRegisterProxyModel.h"
#include "tests/gui/windows/registers/regtest_util.h"

namespace {

class RegFilterDialogTest : public CRegTest {
protected:
  void Open(const QStringList& Keys) {
    Load({RegFixture("cpu_values.xml"), RegFixture("svd_filter.svd")});
    pProxy = std::make_unique<CRegisterProxyModel>(nullptr, pModel.get());
    pProxy->SetItems(Keys, false);
    pDialog = std::make_unique<CRegisterFilterDialog>();
    pDialog->SetProxyModel(pProxy.get());
    pDialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pDialog.get()));
  }
  QListWidgetItem* Entry(const char* sKey) {
    QListWidget* pList = pDialog->GetListWidget();
    for (int Row = 0; Row < pList->count(); Row++) {
      if (pList->item(Row)->data(ROLE_KEY).toString() == QLatin1String(sKey)) {
        return pList->item(Row);
      }
    }
    ADD_FAILURE() << "no entry " << sKey;
    return nullptr;
  }
  int State(const char* sKey) { return Entry(sKey)->checkState(); }
  // A click on the entry's check box.
  void ClickCheck(const char* sKey) {
    QListWidget* pList = pDialog->GetListWidget();
    const QRect r = pList->visualItemRect(Entry(sKey));
    const QPoint At(r.left() + pList->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 3,
                    r.center().y());
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, At);
  }
  QStringList Confirm() {
    QTest::mouseClick(pDialog->GetButtonBox()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    return pProxy->GetItems();
  }

  std::unique_ptr<CRegisterProxyModel> pProxy;
  std::unique_ptr<CRegisterFilterDialog> pDialog;
};

TEST_F(RegFilterDialogTest, ListsGroupsAndPeripheralsIndentedByDepth) {
  Open({});
  QStringList Texts;
  for (int Row = 0; Row < pDialog->GetListWidget()->count(); Row++)
    Texts.append(pDialog->GetListWidget()->item(Row)->text());
  EXPECT_EQ("CPU\n    Core\n    Special\nPeripherals\n    G\n        A\n        B\n    C",
            RegJoin(Texts));
  EXPECT_EQ("Display Registers", pDialog->windowTitle().toStdString());
}

// A stored peripheral key survives a confirmed dialog; its group shows partly checked.
TEST_F(RegFilterDialogTest, KeepsAStoredPeripheralKeyThroughOk) {
  Open({"Peripherals.G.A"});
  EXPECT_EQ(Qt::Unchecked, State("Peripherals.G.A"));
  EXPECT_EQ(Qt::PartiallyChecked, State("Peripherals.G"));
  EXPECT_EQ(Qt::PartiallyChecked, State("Peripherals"));
  EXPECT_EQ(QStringList({"Peripherals.G.A"}), Confirm());
}

// Unchecking a group's members one by one unchecks the group, and OK stores its key only.
TEST_F(RegFilterDialogTest, StoresTheGroupWhoseMembersAreAllUnchecked) {
  Open({});
  ClickCheck("Peripherals.G.A");
  EXPECT_EQ(Qt::Unchecked, State("Peripherals.G.A"));
  EXPECT_EQ(Qt::PartiallyChecked, State("Peripherals.G"));
  ClickCheck("Peripherals.G.B");
  EXPECT_EQ(Qt::Unchecked, State("Peripherals.G"));
  EXPECT_EQ(QStringList({"Peripherals.G"}), Confirm());
}

TEST_F(RegFilterDialogTest, UnselectAllStoresTheTopLevelKeys) {
  Open({"Peripherals.C"});
  pDialog->OnActionUnselectAllTriggered();
  EXPECT_EQ(QStringList({"CPU", "Peripherals"}), Confirm());
}

// The grid: the widest entry's text in the list's font plus 56 by its height plus 4; 56 by 4
// for an empty list.
TEST_F(RegFilterDialogTest, SizesTheGridByTheWidestEntry) {
  Open({});
  QListWidget* pList = pDialog->GetListWidget();
  const QFontMetrics Metrics(pList->font());
  QRect Widest;
  for (int Row = 0; Row < pList->count(); Row++) {
    const QRect r = Metrics.boundingRect(pList->item(Row)->text());
    if (r.width() > Widest.width()) Widest = r;
  }
  EXPECT_EQ(QSize(Widest.width() + 56, Widest.height() + 4), pList->gridSize());
  pDialog->SetProxyModel(nullptr);
  EXPECT_EQ(0, pList->count());
  EXPECT_EQ(QSize(56, 4), pList->gridSize());
}

// A right click on the list opens the menu of the two actions; each sets every entry.
TEST_F(RegFilterDialogTest, RightClickMenuSelectsOrUnselectsAll) {
  Open({"Peripherals.C"});
  QListWidget* pList = pDialog->GetListWidget();
  for (const char* sAction : {"&Unselect All", "&Select All"}) {
    SCOPED_TRACE(sAction);
    QStringList Texts;
    // The menu runs its own loop: the action is chosen from inside it.
    QTimer::singleShot(0, [&] {
      QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(nullptr, pMenu);
      for (QAction* pAction : pMenu->actions())
        Texts.append(pAction->text());
      for (QAction* pAction : pMenu->actions())
        if (pAction->text() == QLatin1String(sAction)) pAction->trigger();
      pMenu->close();
    });
    const QPoint At = pList->visualItemRect(pList->item(0)).center();
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, pList->viewport()->mapToGlobal(At));
    QApplication::sendEvent(pList->viewport(), &Event);
    EXPECT_EQ("&Select All\n&Unselect All", RegJoin(Texts));
    const Qt::CheckState Want = sAction[1] == 'U' ? Qt::Unchecked : Qt::Checked;
    for (int Row = 0; Row < pList->count(); Row++)
      EXPECT_EQ(Want, pList->item(Row)->checkState()) << Row;
  }
  EXPECT_EQ(QStringList(), Confirm());
}

} // namespace
