// The header with filter editors on a table view of the simulated probe's supported device
// list: editor geometry, the filter switch, the column menu, choice columns and the filter
// signal, on the real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "gui/framework/UtilFilterHeader.h"
#include "project/probesettings.h"
#include "sim_device_fixture.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

// Indexed by logical column; the order matches the cells of each row appended in SetUp, and the
// length matches the 5 used in the loops.
const char* const _asColumn[] = {"Device", "Manufacturer", "Core", "Flash Size", "Flash Total"};

class FilterHeaderTest : public SimProbeTest {
protected:
  void SetUp() override {
    TEST_App("gui_framework_filterheader_test");
    SimProbeTest::SetUp();
    // The device count sizes the buffer for GetSupportedDevices, and the count that returns then
    // cuts the list to the entries really filled. More than one is required because ChoiceColumns
    // uses Names[1].
    const int n = pDevice->GetNumDevices();
    ASSERT_GT(n, 1);
    aItem.resize(n);
    const int Count = CYelkinSettingsDialog::GetSupportedDevices(aItem.data(), n);
    ASSERT_GT(Count, 1);
    aItem.resize(Count);
    Model.setColumnCount(5);
    for (int c = 0; c < 5; c++)
      Model.setHorizontalHeaderItem(c, new QStandardItem(QString::fromLatin1(_asColumn[c])));
    for (const DEVICE_LIST_ITEM& Item : aItem) {
      // All cells are text, the core number in hexadecimal, so the proxy's fixed-string filter
      // works on what the view shows.
      Model.appendRow({new QStandardItem(QString::fromLatin1(Item.acName)),
                       new QStandardItem(QString::fromLatin1(Item.acManu)),
                       new QStandardItem(QString::number(Item.CoreId, 16)),
                       new QStandardItem(QString::fromLatin1(Item.acFlashSize)),
                       new QStandardItem(QString::number(Item.FlashTotal))});
    }
  }
  void TearDown() override {
    // The view goes first, while the proxy and model it shows still exist.
    pView.reset();
    SimProbeTest::TearDown();
  }

  // The view with the header, shown at 600 x 300; BaseHeight receives the header's height
  // before the editors exist.
  UtilFilterHeader* MakeView(bool Live, int* pBaseHeight = nullptr) {
    pView = std::make_unique<QTableView>();
    Proxy.setSourceModel(&Model);
    pView->setModel(&Proxy);
    // The view owns the header, so the pointer MakeView returns is good only until pView is reset
    // or replaced.
    UtilFilterHeader* pHeader = new UtilFilterHeader(pView.get());
    pHeader->setStretchLastSection(true);
    pHeader->SetLiveFiltering(Live);
    pView->setHorizontalHeader(pHeader);
    // Has to be read before CreateEditors, since the editors add their height to the size hint.
    if (pBaseHeight != nullptr) *pBaseHeight = pHeader->sizeHint().height();
    pHeader->CreateEditors();
    pView->resize(600, 300);
    pView->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pView.get()));
    return pHeader;
  }

  // Every editor sits under its section at the header's base height; the last visible one
  // fills the rest of the viewport.
  static void ExpectEditorsFollow(UtilFilterHeader* pHeader) {
    // Moved sections make the last logical column differ from the last one on screen, so the last
    // is found by the highest visual index among the sections that are not hidden.
    int Others = 0, LastLogical = -1, LastVisual = -1;
    for (int i = 0; i < 5; i++) {
      if (pHeader->isSectionHidden(i)) continue;
      if (pHeader->visualIndex(i) > LastVisual) {
        LastVisual = pHeader->visualIndex(i);
        LastLogical = i;
      }
    }
    // A hidden section has size 0 in Qt and so adds nothing to the sum.
    for (int i = 0; i < 5; i++)
      if (i != LastLogical) Others += pHeader->sectionSize(i);
    for (int i = 0; i < 5; i++) {
      SCOPED_TRACE(i);
      const QWidget* pEditor = Editor(pHeader, i);
      ASSERT_NE(pEditor, nullptr);
      // sectionPosition counts from the start of the header's contents; subtracting the scroll
      // offset gives the position on screen, and the editor starts one pixel further in.
      EXPECT_EQ(pEditor->x(), pHeader->sectionPosition(i) - pHeader->offset() + 1);
      // Example: with a viewport of 600, 400 taken by the others and a last section of 200, the
      // width is max(199, 200) = 200. When the others already overflow the viewport, the section's
      // own size less one pixel counts.
      const int Width = i == LastLogical ? std::max(pHeader->sectionSize(i) - 1,
                                                    pHeader->viewport()->width() - Others)
                                         : pHeader->sectionSize(i);
      EXPECT_EQ(pEditor->width(), Width);
      if (pHeader->isSectionHidden(i)) continue;
      // Under its own section.
      const int Middle = pEditor->x() + std::min(pEditor->width(), pHeader->sectionSize(i)) / 2;
      // The smaller of the two widths keeps the probe point inside the section even if the editor
      // is wider, and the -1 takes back the editor's one-pixel inset. An editor at x 101, 150
      // wide, gives Middle 176 and probes 175, the middle of a section starting at 100.
      EXPECT_EQ(pHeader->logicalIndexAt(Middle - 1), i);
    }
  }
  // Finds an editor by its "column" property among the view's direct children, where the editors
  // are siblings of the header. Call TagEditors first: an untagged editor reads as column 0, so
  // column 0 would match the first one found and the other columns would give null.
  static QWidget* Editor(UtilFilterHeader* pHeader, int Column) {
    for (QWidget* p : pHeader->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if ((qobject_cast<QLineEdit*>(p) || qobject_cast<QComboBox*>(p)) &&
          p->property("column").toInt() == Column)
        return p;
    }
    return nullptr;
  }
  // Marks the editors with their columns, as the order of creation gives them.
  static void TagEditors(UtilFilterHeader* pHeader) {
    // Numbers only line edits, so it has to run after CreateEditors and before a column is turned
    // into a combo box. The tag stays with the widget, so it still names the logical column after
    // sections are moved.
    int Column = 0;
    for (QWidget* p : pHeader->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (qobject_cast<QLineEdit*>(p)) p->setProperty("column", Column++);
    }
  }

  std::vector<DEVICE_LIST_ITEM> aItem;
  // Declared in the order model, proxy, view, so that they are destroyed in reverse, the user
  // before what it uses.
  QStandardItemModel Model;
  QSortFilterProxyModel Proxy;
  std::unique_ptr<QTableView> pView;
};

TEST_F(FilterHeaderTest, EditorsFollowResizedMovedAndScrolledSections) {
  UtilFilterHeader* pHeader = MakeView(true);
  TagEditors(pHeader);
  ExpectEditorsFollow(pHeader);
  pHeader->resizeSection(0, 150);
  ExpectEditorsFollow(pHeader);
  // moveSection takes visual positions: the order becomes 0, 2, 3, 4, 1, and column 1 is now the
  // last, whose editor fills the rest.
  pHeader->moveSection(1, 4);
  ExpectEditorsFollow(pHeader);
  // Moves column 1 from the end to the front, giving 1, 0, 2, 3, 4, so column 4 is last again.
  pHeader->moveSection(4, 0);
  ExpectEditorsFollow(pHeader);
  // Sections wider than the view: scrolling moves the editors.
  pHeader->setStretchLastSection(false);
  // Five sections of 220 make 1100 pixels in a view 600 wide, which forces a scroll range.
  for (int i = 0; i < 5; i++)
    pHeader->resizeSection(i, 220);
  QApplication::processEvents();
  ASSERT_GT(pView->horizontalScrollBar()->maximum(), 0);
  pView->horizontalScrollBar()->setValue(pView->horizontalScrollBar()->maximum());
  EXPECT_GT(pHeader->offset(), 0);
  // Checked directly because the helper's rule for the last section would ask for 219 here; with
  // stretching off every editor is as wide as its section.
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(Editor(pHeader, i)->x(), pHeader->sectionPosition(i) - pHeader->offset() + 1);
    EXPECT_EQ(Editor(pHeader, i)->width(), 220);
  }
  // The picture: each editor's pixels lie inside the header's row below the section texts.
  pView->horizontalScrollBar()->setValue(0);
  pHeader->setStretchLastSection(true);
  QApplication::processEvents();
  const QImage Image = pView->grab().toImage();
  EXPECT_FALSE(TEST_SaveScreenshot(Image, "UtilFilterHeader").isEmpty());
  for (int i = 0; i < 5; i++) {
    const QRect Rect = Editor(pHeader, i)->geometry();
    EXPECT_TRUE(Editor(pHeader, i)->isVisible());
    // Half the height of a plain header is the least distance from the top, which leaves room for
    // the section text. Both rectangles are in the view's coordinates.
    EXPECT_GE(Rect.top(),
              pHeader->geometry().top() + QHeaderView(Qt::Horizontal).sizeHint().height() / 2);
    EXPECT_LE(Rect.bottom(), pHeader->geometry().bottom());
  }
}

TEST_F(FilterHeaderTest, FilterSwitchRemovesEditorsAndShrinksTheHeader) {
  int BaseHeight = 0;
  UtilFilterHeader* pHeader = MakeView(true, &BaseHeight);
  TagEditors(pHeader);
  EXPECT_GT(pHeader->sizeHint().height(), BaseHeight);
  // The size hint changes at once, but the header's real height follows only when the view lays
  // itself out, hence the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return pHeader->height() > BaseHeight; }));
  pHeader->GetFilterAction()->setChecked(false);
  // The editors are hidden, not deleted: the same tagged widgets are found here and again after
  // the switch is turned back on.
  for (int i = 0; i < 5; i++)
    EXPECT_FALSE(Editor(pHeader, i)->isVisible());
  EXPECT_EQ(pHeader->sizeHint().height(), BaseHeight);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pHeader->height() == BaseHeight; }));
  pHeader->GetFilterAction()->setChecked(true);
  for (int i = 0; i < 5; i++)
    EXPECT_TRUE(Editor(pHeader, i)->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return pHeader->height() > BaseHeight; }));
}

// Runs Work on the header's context menu while it is open, then closes it.
void _OnMenu(UtilFilterHeader* pHeader, const std::function<void(QMenu*)>& Work) {
  bool Done = false;
  // Queued before the request because the menu runs its own event loop inside the emit; the timer
  // fires in that loop, and closing the menu lets the emit return.
  QTimer::singleShot(0, [&] {
    QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu != nullptr) {
      Work(pMenu);
      pMenu->close();
    }
    // Stays false if no menu was open, so a missing menu fails the test instead of silently
    // skipping Work.
    Done = pMenu != nullptr;
  });
  emit pHeader->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(Done);
}

TEST_F(FilterHeaderTest, ColumnMenuHidesAllButOneColumn) {
  UtilFilterHeader* pHeader = MakeView(true);
  TagEditors(pHeader);
  QStringList Texts;
  _OnMenu(pHeader, [&](QMenu* pMenu) {
    for (QAction* pAction : pMenu->actions())
      Texts << pAction->text();
  });
  // The empty text is the separator between the column entries and the filter switch.
  EXPECT_EQ(Texts, (QStringList{"Device", "Manufacturer", "Core", "Flash Size", "Flash Total", "",
                                "Filter"}));
  _OnMenu(pHeader, [](QMenu* pMenu) {
    // Valid data marks the entries to uncheck. They are taken in order, so columns 0 to 3
    // disappear and the attempt on column 4, by then the only one left, has no effect.
    for (QAction* pAction : pMenu->actions())
      if (pAction->data().isValid()) pAction->setChecked(false);
  });
  for (int i = 0; i < 4; i++)
    EXPECT_TRUE(pHeader->isSectionHidden(i)) << i;
  EXPECT_FALSE(pHeader->isSectionHidden(4));
  ExpectEditorsFollow(pHeader);
  EXPECT_EQ(Editor(pHeader, 4)->width(), pHeader->viewport()->width());
  // Showing one again: it returns and the last column's editor fills the rest.
  _OnMenu(pHeader, [](QMenu* pMenu) { pMenu->actions()[1]->setChecked(true); });
  // Entry 1 of the menu is "Manufacturer", logical column 1.
  EXPECT_FALSE(pHeader->isSectionHidden(1));
  ExpectEditorsFollow(pHeader);
}

TEST_F(FilterHeaderTest, ChoiceColumns) {
  UtilFilterHeader* pHeader = MakeView(true);
  QStringList Names;
  for (const DEVICE_LIST_ITEM& Item : aItem)
    Names << QString::fromLatin1(Item.acName);
  // Fewer icons and data than items: the missing ones are empty.
  QPixmap Pixmap(8, 8);
  Pixmap.fill(Qt::red);
  // The preselected name is given in lower case but reads back below as Names[1] in its own
  // spelling, so the match ignores case.
  pHeader->SetColumnChoices(0, Names, Names[1].toLower(), {QIcon(Pixmap)}, {QVariant(7)});
  // No choices at all still makes a combo box, but one without even the blank first entry.
  pHeader->SetColumnChoices(2, {}, "x", {}, {});
  // There are only five columns, so this call is ignored; the count of two combo boxes below
  // confirms it.
  pHeader->SetColumnChoices(9, Names, "", {}, {});
  EXPECT_EQ(pHeader->GetEditorKind(0), UtilFilterHeader::EDITOR_COMBO_BOX);
  EXPECT_EQ(pHeader->GetEditorKind(1), UtilFilterHeader::EDITOR_LINE_EDIT);
  EXPECT_EQ(pHeader->GetEditorKind(2), UtilFilterHeader::EDITOR_COMBO_BOX);
  EXPECT_EQ(pHeader->GetEditorKind(5), -1);
  EXPECT_EQ(pHeader->GetEditorKind(-1), -1);
  // An invalid variant tells a column that does not exist from one whose filter is empty.
  EXPECT_FALSE(pHeader->GetFilterText(5).isValid());
  EXPECT_EQ(pHeader->GetFilterText(0).toString(), Names[1]);
  EXPECT_EQ(pHeader->GetFilterText(1).toString(), QString());
  std::vector<QComboBox*> apCombo;
  for (QComboBox* p : pView->findChildren<QComboBox*>(Qt::FindDirectChildrenOnly))
    apCombo.push_back(p);
  ASSERT_EQ(apCombo.size(), 2u);
  // Told apart by their entries, so the test does not depend on the order in which the boxes were
  // created.
  QComboBox* pDevices = apCombo[0]->count() > 0 ? apCombo[0] : apCombo[1];
  QComboBox* pEmpty = pDevices == apCombo[0] ? apCombo[1] : apCombo[0];
  EXPECT_EQ(pEmpty->count(), 0);
  ASSERT_EQ(pDevices->count(), Names.size() + 1);
  EXPECT_EQ(pDevices->itemText(0), QString());
  // The blank entry shifts everything by one: Names[0] is entry 1, with the single icon and the
  // data 7, and Names[1] is entry 2, with neither.
  EXPECT_FALSE(pDevices->itemIcon(1).isNull());
  EXPECT_EQ(pDevices->itemData(1).toInt(), 7);
  EXPECT_TRUE(pDevices->itemIcon(2).isNull());
  EXPECT_FALSE(pDevices->itemData(2).isValid());
  EXPECT_TRUE(pDevices->isEditable());
  // A choice that is not among the items leaves the first (empty) entry.
  pHeader->SetColumnChoices(0, Names, "no such device", {}, {});
  // The second call refills the same box rather than adding to it.
  EXPECT_EQ(pDevices->count(), Names.size() + 1);
  EXPECT_EQ(pHeader->GetFilterText(0).toString(), QString());
}

TEST_F(FilterHeaderTest, FilterSignalOnEachKeyWhenLiveElseOnReturnAndFocusLoss) {
  // Part of one device's name only.
  const QString Part = QStringLiteral("M3");
  for (bool Live : {true, false}) {
    SCOPED_TRACE(Live);
    UtilFilterHeader* pHeader = MakeView(Live);
    TagEditors(pHeader);
    QObject::connect(pHeader, &UtilFilterHeader::SignalFilterChanged, [this, pHeader] {
      Proxy.setFilterKeyColumn(0);
      Proxy.setFilterFixedString(pHeader->GetFilterText(0).toString());
    });
    QSignalSpy Spy(pHeader, &UtilFilterHeader::SignalFilterChanged);
    QLineEdit* pEdit = qobject_cast<QLineEdit*>(Editor(pHeader, 0));
    pEdit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pEdit->hasFocus(); }));
    QTest::keyClicks(pEdit, Part);
    // Two characters give two signals when live and none otherwise.
    EXPECT_EQ(Spy.count(), Live ? 2 : 0);
    // Without live filtering the typed text must not have reached the proxy yet, so all rows still
    // show.
    EXPECT_EQ(Proxy.rowCount() < (int)aItem.size(), Live);
    QTest::keyClick(pEdit, Qt::Key_Return);
    // A lower bound, so that more than one signal for Return is accepted.
    EXPECT_GE(Spy.count(), Live ? 3 : 1);
    EXPECT_LT(Proxy.rowCount(), (int)aItem.size());
    EXPECT_EQ(Proxy.rowCount(), 1);
    const int AfterReturn = Spy.count();
    QTest::keyClick(pEdit, Qt::Key_Backspace);
    // Backspace only edits the text, which signals when live; otherwise the change waits for the
    // focus to leave.
    EXPECT_EQ(Spy.count(), AfterReturn + (Live ? 1 : 0));
    pView->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pEdit->hasFocus(); }));
    EXPECT_GT(Spy.count(), AfterReturn + (Live ? 1 : 0));
    // Both passes share the proxy, so the filter left by this one is cleared for the next pass to
    // start with all rows.
    Proxy.setFilterFixedString(QString());
    pView.reset();
  }
}

} // namespace
