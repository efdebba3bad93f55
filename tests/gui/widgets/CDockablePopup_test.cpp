// Dockable popups, the document switcher and dockable panels on real (offscreen) widgets: the
// edge cases as one table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <functional>
#include <memory>

#include "gui/widgets/CDocTabWidget.h"
#include "gui/widgets/CDockablePopup.h"
#include "tests/support/test_app.h"

namespace {

// An owner window with a popup that holds one control of each kind at known places.
struct POPUP_SCENE {
  POPUP_SCENE() {
    TEST_App("gui_widgets_dockable_test");
    pOwner = std::make_unique<QWidget>();
    pOwner->setGeometry(100, 100, 600, 400);
    pOwner->show();
    pPopup = std::make_unique<CDockablePopup>();
    pPopup->SetOwner(pOwner.get());
    pPopup->resize(300, 60);
    // The controls start at x 5, 55, 105, 155 and 205, each 40 wide and 20 high at y 5. The press
    // points of _aDragCase depend on this: x 10, 60, 110, 160 and 210 at y 10 each hit one
    // control, and (150, 45) lies below them all.
    int x = 5;
    for (QWidget* p : {static_cast<QWidget*>(new QPushButton("b", pPopup.get())),
                       static_cast<QWidget*>(new QSlider(Qt::Horizontal, pPopup.get())),
                       static_cast<QWidget*>(new QComboBox(pPopup.get())),
                       static_cast<QWidget*>(new QCheckBox("c", pPopup.get())),
                       static_cast<QWidget*>(new QLineEdit(pPopup.get()))}) {
      p->setGeometry(x, 5, 40, 20);
      x += 50;
    }
    pPopup->show();
    // Moved only after the show, so that showing can't change the start position. The place is far
    // enough from the owner's top-right corner that a drag by (30, 20) doesn't snap.
    pPopup->move(200, 250);
  }
  // Presses the left button at Local inside the popup, drags by Delta and releases.
  void Drag(const QPoint& Local, const QPoint& Delta) const {
    // sendEvent delivers straight to the widget it is given, so the child under the press point
    // has to be looked up here; over the bare background there is none and the popup itself is the
    // target.
    QWidget* pTarget = pPopup->childAt(Local);
    if (pTarget == nullptr) pTarget = pPopup.get();
    const QPoint Global = pPopup->mapToGlobal(Local);
    auto Send = [pTarget](QEvent::Type Type, const QPoint& G, Qt::MouseButton Button,
                          Qt::MouseButtons Buttons) {
      // The local position is worked out anew for each event, because the popup may have moved
      // under the pointer since the last one; the global position is the fixed reference.
      QMouseEvent Event(Type, pTarget->mapFromGlobal(G), G, Button, Buttons, Qt::NoModifier);
      QApplication::sendEvent(pTarget, &Event);
    };
    Send(QEvent::MouseButtonPress, Global, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, Global + Delta, Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, Global + Delta, Qt::LeftButton, Qt::NoButton);
  }
  // Members are destroyed in reverse order, so the popup goes while the owner it was given still
  // exists.
  std::unique_ptr<QWidget> pOwner;
  std::unique_ptr<CDockablePopup> pPopup;
};

struct POPUP_CASE {
  const char* sWhat;
  QPoint PressAt; // in the popup
  bool Moves;
};

const POPUP_CASE _aDragCase[] = {
    {"background", {150, 45}, true}, {"push button", {10, 10}, false},
    {"slider", {60, 10}, false},     {"combo box", {110, 10}, false},
    {"check box", {160, 10}, false}, {"line edit", {210, 10}, false},
};

} // namespace

TEST(DockablePopupTest, DragsByTheBodyOnly) {
  for (const POPUP_CASE& C : _aDragCase) {
    // A fresh scene for each case keeps an earlier drag from shifting the start position.
    POPUP_SCENE S;
    const QPoint Before = S.pPopup->pos();
    S.Drag(C.PressAt, QPoint(30, 20));
    EXPECT_EQ(S.pPopup->pos(), C.Moves ? Before + QPoint(30, 20) : Before) << C.sWhat;
  }
}

TEST(DockablePopupTest, SnapsIntoTheOwnersTopRightCorner) {
  POPUP_SCENE S;
  // R is the owner's last pixel column: 599 for a width of 600. With w = 300 the popup is flush
  // right at x 299, and the distance to the corner is measured from there.
  const int R = S.pOwner->width() - 1;
  const int w = S.pPopup->width();
  // Within 14 pixels of the corner: snapped; 14 away: where it was put.
  S.pPopup->MoveTo(S.pOwner->mapToGlobal(QPoint(R - w + 13, -13)));
  // Put at (312, -13), 13 off in both directions, the popup lands at (295, 2), a small gap inside
  // the corner. The next move to (313, 0) is exact in y, so x alone, 14 off, prevents the snap.
  EXPECT_EQ(S.pPopup->pos(), S.pOwner->mapToGlobal(QPoint(R - w - 4, 2)));
  S.pPopup->MoveTo(S.pOwner->mapToGlobal(QPoint(R - w + 14, 0)));
  EXPECT_EQ(S.pPopup->pos(), S.pOwner->mapToGlobal(QPoint(R - w + 14, 0)));
  EXPECT_EQ(S.pPopup->GetOwner(), S.pOwner.get());
}

namespace {

QStringList _ListedPaths(const CDocTabWidget& W) {
  QStringList Paths;
  for (int i = 0; i < W.GetList()->count(); ++i) {
    // The full path is read from the item's data, so the result doesn't depend on the text the
    // list shows.
    Paths << W.GetList()->item(i)->data(CDocTabWidget::ROLE_PATH).toString();
  }
  return Paths;
}

struct SWITCHER_CASE {
  const char* sWhat;
  std::function<void(CDocTabWidget&)> Run;
  QStringList Expected; // the listed paths afterwards
};

// Each case starts with a.c, b.c and c.c opened in that order. In the first, activating c.c gives
// c, a, b and then a.c gives a, c, b: an activated entry moves to the front and the others keep
// their order.
const SWITCHER_CASE _aSwitcherCase[] = {
    {"activated first, opened appended",
     [](CDocTabWidget& W) {
       W.OnActiveDocumentChanged("/s/c.c");
       W.OnActiveDocumentChanged("/s/a.c");
     },
     {"/s/a.c", "/s/c.c", "/s/b.c"}},
    {"closed disappears",
     [](CDocTabWidget& W) { W.OnDocumentClosed("/s/b.c"); },
     {"/s/a.c", "/s/c.c"}},
    {"letter case makes two entries",
     [](CDocTabWidget& W) {
       // A.c is appended as a document of its own, and closing a.c then removes only the
       // lower-case entry.
       W.OnDocumentOpened("/s/A.c");
       W.OnDocumentClosed("/s/a.c");
     },
     {"/s/b.c", "/s/c.c", "/s/A.c"}},
};

} // namespace

TEST(DocTabWidgetTest, KeepsTheMostRecentlyActivatedFirst) {
  TEST_App("gui_widgets_dockable_test");
  for (const SWITCHER_CASE& C : _aSwitcherCase) {
    CDocTabWidget W;
    for (const char* s : {"/s/a.c", "/s/b.c", "/s/c.c"})
      W.OnDocumentOpened(s);
    C.Run(W);
    EXPECT_EQ(_ListedPaths(W), C.Expected) << C.sWhat;
  }
}

namespace {

// Tab pressed and released while Ctrl stays down.
void _TabWithCtrlHeld(QWidget& W, Qt::Key Key, Qt::KeyboardModifiers Mods) {
  QKeyEvent Down(QEvent::KeyPress, Key, Mods);
  QApplication::sendEvent(&W, &Down);
  // The release still carries the Ctrl modifier, so it must not be taken for the end of the
  // switching.
  QKeyEvent Up(QEvent::KeyRelease, Key, Mods);
  QApplication::sendEvent(&W, &Up);
}

} // namespace

TEST(DocTabWidgetTest, CtrlTabWrapsAndCtrlReleaseSelects) {
  TEST_App("gui_widgets_dockable_test");
  QWidget Owner;
  Owner.setGeometry(50, 50, 800, 600);
  Owner.show();
  CDocTabWidget W(&Owner);
  for (const char* s : {"/s/sub/a.c", "/s/b.h", "/s/c.c"})
    W.OnDocumentOpened(s);
  QSignalSpy Selected(&W, &CDocTabWidget::DocumentSelected);
  W.show();
  // Centred over the owner.
  EXPECT_EQ(W.pos(),
            Owner.mapToGlobal(Owner.rect().center() - QPoint(W.width() / 2, W.height() / 2)));
  // Starting on the last of three rows makes the first Tab wrap from 2 to 0. The two back steps
  // then go from 0 to 2 and on to 1.
  W.GetList()->setCurrentRow(2);
  _TabWithCtrlHeld(W, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(W.GetList()->currentRow(), 0);
  EXPECT_EQ(W.findChild<QLabel*>("labelFileName")->text(), "a.c");
  EXPECT_EQ(W.findChild<QLabel*>("labelDirPath")->text(), "/s/sub/");
  // Qt reports Shift+Tab as Key_Backtab, so the step back is sent with that key.
  _TabWithCtrlHeld(W, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(W.GetList()->currentRow(), 2);
  _TabWithCtrlHeld(W, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(W.GetList()->currentRow(), 1);
  EXPECT_EQ(W.findChild<QLabel*>("labelFileName")->text(), "b.h");
  EXPECT_EQ(Selected.count(), 0);
  // The release of Ctrl itself comes without the modifier, and it alone emits the selection: the
  // count was still 0 after three steps.
  QKeyEvent CtrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(&W, &CtrlUp);
  ASSERT_EQ(Selected.count(), 1);
  EXPECT_EQ(Selected.at(0).at(0).toString(), "/s/b.h");
  EXPECT_FALSE(W.isVisible());
}

namespace {

struct LEGEND_CASE {
  const char* sWhat;
  QPoint DropAt;
  QPoint Lands; // -1 in a coordinate: W - w + 1 (right) or H - h + 1 (bottom)
  int Anchors;
};

// For a parent of 400 x 300 and a legend of 100 x 50 the right edge is x 301 and the bottom edge y
// 251. A drop at (297, 245) is 4 and 6 pixels short of them and snaps to both. Left and top snaps
// set no anchor, as a resize doesn't move those edges.
const LEGEND_CASE _aLegendCase[] = {
    {"left edge at x 5", {5, 100}, {0, 100}, 0},
    {"top edge at y 6", {120, 6}, {120, 0}, 0},
    {"right edge", {297, 100}, {-1, 100}, CDockableWidget::ANCHOR_RIGHT},
    {"bottom right",
     {297, 245},
     {-1, -1},
     CDockableWidget::ANCHOR_RIGHT | CDockableWidget::ANCHOR_BOTTOM},
    {"free, nearer the left", {40, 100}, {40, 100}, 0},
};

} // namespace

TEST(DockableWidgetTest, SnapsToEdgesAndStaysAnchoredOnResize) {
  TEST_App("gui_widgets_dockable_test");
  for (const LEGEND_CASE& C : _aLegendCase) {
    QWidget Graph;
    Graph.resize(400, 300);
    CDockableWidget* pLegend = new CDockableWidget(&Graph);
    pLegend->resize(100, 50);
    Graph.show();
    // The first show places it in the top-right corner once its delay has run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pLegend->pos() == QPoint(301, 0); })) << C.sWhat;
    // The drop comes after the wait above, since the delayed first placement would otherwise
    // override it.
    pLegend->MoveTo(C.DropAt);
    // The parent's size is read at each call, so the same lambda gives x 301 before the resize and
    // 421 after it for a right-anchored legend, while an unanchored one must stay put.
    auto Expected = [&] {
      return QPoint(C.Lands.x() < 0 ? Graph.width() - 100 + 1 : C.Lands.x(),
                    C.Lands.y() < 0 ? Graph.height() - 50 + 1 : C.Lands.y());
    };
    EXPECT_EQ(pLegend->pos(), Expected()) << C.sWhat;
    EXPECT_EQ(pLegend->GetAnchors(), C.Anchors) << C.sWhat;
    Graph.resize(520, 380);
    EXPECT_EQ(pLegend->pos(), Expected()) << C.sWhat << " after the resize";
  }
}

// A saved position waits for the parent's next show: a delay that runs out while the parent is
// hidden leaves it pending (and reported as such); shown, the legend takes it.
TEST(DockableWidgetTest, ARequestedPositionWaitsForTheParentsShow) {
  TEST_App("gui_widgets_dockable_test");
  QWidget Graph;
  Graph.resize(400, 300);
  CDockableWidget* pLegend = new CDockableWidget(&Graph);
  pLegend->resize(100, 50);
  Graph.show();
  // The first placement has to be over before a position is requested, so that the later checks
  // see only the effect of that request.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pLegend->pos() == QPoint(301, 0); }));
  EXPECT_FALSE(pLegend->IsPosRequested());
  pLegend->SetPendingPos(QPoint(120, 40));
  Graph.hide();
  // Called directly in place of the timer, so the moment is certain to fall while the parent is
  // hidden.
  pLegend->OnShowAndDelay(); // a delay that runs out while the parent is hidden
  EXPECT_EQ(pLegend->pos(), QPoint(301, 0));
  EXPECT_TRUE(pLegend->IsPosRequested());
  EXPECT_EQ(pLegend->GetPendingPos(), QPoint(120, 40));
  Graph.show();
  // The position is taken only after the delay that follows the show, hence the wait; taking it
  // also ends the request.
  ASSERT_TRUE(QTest::qWaitFor([&] { return pLegend->pos() == QPoint(120, 40); }));
  EXPECT_FALSE(pLegend->IsPosRequested());
}
