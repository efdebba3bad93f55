// The plot input handler's edge cases through the test window: QTest mouse presses, moves,
// wheel turns and keys on the real painters; PLOT_INFO is read back after every input.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <functional>

#include "core/sysvar.h"
#include "gui/widgets/CInput.h"
#include "gui/windows/timeline/CPlotInputHandler.h"
#include "gui/windows/timeline/CPlotPainter.h"
#include "tests/gui/windows/timeline/plot_window.h"
#include "tests/support/test_app.h"

namespace {

// Times are in picoseconds, 10^12 to the second.
const I64 kSecond = 1000000000000;

// One input case on a fresh window whose data pane has the focus.
struct INPUT_CASE {
  // Shown with every failure of the case, as the cases share a single test.
  const char* sName;
  std::function<void(CPlotTestWindow&)> Run; // drives the input and checks PLOT_INFO
};

CPlotPainter* _Data(CPlotTestWindow& w) {
  return w.apPainter[PLOTPANE_DATA];
}

// x is in widget coordinates, not relative to the plot area; the height is the middle of the plot
// area.
QPoint _Point(CPlotPainter* p, int x) {
  return QPoint(x, p->GetPlotRect().center().y());
}

// A mouse move with the button and modifiers held, delivered as the window system would.
void _Move(QWidget* p, const QPoint& Pos, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods) {
  // Qt reports a move with no causing button; the buttons held down go in the separate Buttons
  // argument, which is what makes this a drag.
  QMouseEvent e(QEvent::MouseMove, Pos, p->mapToGlobal(Pos), Qt::NoButton, Buttons, Mods);
  // Marks the event as coming from the window system, which an event built by hand is not.
  // notify() then delivers it before returning, so the event may live on the stack.
  QSpontaneKeyEvent::setSpontaneous(&e);
  QApplication::instance()->notify(p, &e);
}

// A wheel turn with the pointer at the position.
void _Wheel(QWidget* p, const QPoint& Pos, int Delta, Qt::KeyboardModifiers Mods) {
  // The real pointer is moved as well, so the position in the event and the one read from QCursor
  // agree.
  QCursor::setPos(p->mapToGlobal(Pos));
  // Delta is in eighths of a degree, so 120 is one notch of a usual wheel; the pixel delta stays
  // empty.
  QWheelEvent e(Pos, p->mapToGlobal(Pos), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods,
                Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&e);
  QApplication::instance()->notify(p, &e);
}

// Table zoom at the item with the viewport scrolled to the time.
void _ZoomTo(CPlotTestWindow& w, int Item, I64 Left) {
  // The zoom is chosen before the scroll, so that the left edge is set at the final zoom. The
  // update then brings PLOT_INFO in line before a case reads it.
  w.pTimeScale->setCurrentIndex(Item);
  w.apHandler[PLOTPANE_DATA]->ScrollTo((double)Left, 0);
  w.UpdateAll();
}

// One press, one move and one release; To may lie left of From.
void _Drag(CPlotTestWindow& w, int From, int To, Qt::KeyboardModifiers Mods) {
  CPlotPainter* p = _Data(w);
  QTest::mousePress(p, Qt::LeftButton, Mods, _Point(p, From));
  _Move(p, _Point(p, To), Qt::LeftButton, Mods);
  QTest::mouseRelease(p, Qt::LeftButton, Mods, _Point(p, To));
}

const INPUT_CASE _aInputCases[] = {
    {"a click within 2 pixels moves the free cursor, clamped to the data",
     [](CPlotTestWindow& w) {
       CPlotPainter* p = _Data(w);
       // A reference to the live state, so each check sees the result of the last input. Values
       // needed for comparison later, such as Before, have to be copied.
       const PLOT_INFO& i = w.aInfo[PLOTPANE_DATA];
       const int x = p->TimeToX(3 * kSecond / 10);
       QTest::mousePress(p, Qt::LeftButton, {}, _Point(p, x));
       QTest::mouseRelease(p, Qt::LeftButton, {}, _Point(p, x + 1));
       // The cursor goes to where the button was released, x + 1, not to where it was pressed.
       EXPECT_EQ(p->XToTime(x + 1), i.Cursor);
       const I64 Before = i.Cursor;
       QTest::mousePress(p, Qt::LeftButton, {}, _Point(p, x + 40));
       // The distance must be below 2 pixels: 1 still counts as a click, 2 does not.
       QTest::mouseRelease(p, Qt::LeftButton, {}, _Point(p, x + 42));
       EXPECT_EQ(Before, i.Cursor) << "2 pixels apart is no click";
       const int Last = p->width() - 2; // right of the data at "Fit Width"
       // Makes sure the clicked pixel really lies beyond the data; otherwise the clamp to
       // DataRight would not be exercised.
       ASSERT_GT(p->XToTime(Last), i.DataRight);
       QTest::mouseClick(p, Qt::LeftButton, {}, _Point(p, Last));
       EXPECT_EQ(i.DataRight, i.Cursor);
     }},
    {"a click leaves a pinned cursor where the pin holds it",
     [](CPlotTestWindow& w) {
       CPlotPainter* p = _Data(w);
       const PLOT_INFO& i = w.aInfo[PLOTPANE_DATA];
       w.pPinCursor->setCurrentIndex(6); // "Cursor at center"
       const I64 Pinned = i.ViewportLeft + i.ViewportWidth / 2;
       EXPECT_EQ(Pinned, i.Cursor);
       // The click is far from the middle of the view, so a cursor that followed it would be
       // noticed.
       QTest::mouseClick(p, Qt::LeftButton, {}, _Point(p, p->TimeToX(kSecond / 10)));
       EXPECT_EQ(Pinned, i.Cursor);
     }},
    {"a Shift-drag of 4 pixels leaves no selection, one of 5 makes one",
     [](CPlotTestWindow& w) {
       CPlotPainter* p = _Data(w);
       const PLOT_INFO& i = w.aInfo[PLOTPANE_DATA];
       const int x = p->GetPlotRect().left() + 100;
       _Drag(w, x, x + 4, Qt::ShiftModifier);
       EXPECT_EQ(0, i.SelectionWidthX);
       EXPECT_EQ(0, i.SelectionWidth);
       // Dragged from right to left: the selection still starts at the smaller x and has a
       // positive width.
       _Drag(w, x + 5, x, Qt::ShiftModifier);
       EXPECT_EQ(x, i.SelectionLeftX);
       EXPECT_EQ(5, i.SelectionWidthX);
       EXPECT_EQ(p->XToTime(x), i.SelectionLeft);
       // The width in time is the difference of the two converted edges, so rounding in XToTime
       // affects both sides alike; 5 times the pixel width could differ.
       EXPECT_EQ(p->XToTime(x + 5) - p->XToTime(x), i.SelectionWidth);
     }},
    {"a left drag without Shift pans by the pixels moved",
     [](CPlotTestWindow& w) {
       CPlotPainter* p = _Data(w);
       const PLOT_INFO& i = w.aInfo[PLOTPANE_DATA];
       _ZoomTo(w, 20, 4 * kSecond / 10);
       const I64 Left = i.ViewportLeft;
       const int x = p->GetPlotRect().left() + 300;
       // Dragging 50 pixels to the left pulls the content along, so the viewport's left edge moves
       // 50 pixel widths later.
       _Drag(w, x, x - 50, {});
       // The 2 ps allow for rounding between pixels and whole times.
       EXPECT_NEAR((double)(Left + (I64)(50 * i.PixelWidth)), (double)i.ViewportLeft, 2);
     }},
    {"the wheel zoom in time keeps the time under the pointer",
     [](CPlotTestWindow& w) {
       CPlotPainter* p = _Data(w);
       const PLOT_INFO& i = w.aInfo[PLOTPANE_DATA];
       _ZoomTo(w, 20, 4 * kSecond / 10);
       const int x = p->GetPlotRect().left() + 200;
       const I64 Before = p->XToTime(x);
       // A positive notch goes one item down the scale list, 20 to 19, and the negative one below
       // returns to 20.
       _Wheel(p, _Point(p, x), 120, Qt::ControlModifier);
       EXPECT_EQ(19, w.pTimeScale->currentIndex());
       // The time under x can be off by about one pixel, as the pointer sits on a whole pixel.
       // PixelWidth is read after the zoom, so the tolerance is that of the new scale.
       EXPECT_NEAR((double)Before, (double)p->XToTime(x), i.PixelWidth + 2);
       _Wheel(p, _Point(p, x), -120, Qt::ControlModifier);
       EXPECT_EQ(20, w.pTimeScale->currentIndex());
       EXPECT_NEAR((double)Before, (double)p->XToTime(x), i.PixelWidth + 2);
     }},
    {"the wheel at \"500 s / Div\" does not roll into \"Fit Width\"",
     [](CPlotTestWindow& w) {
       CPlotPainter* p = _Data(w);
       _ZoomTo(w, 33, 0);
       _Wheel(p, _Point(p, 100), -120, Qt::ControlModifier);
       EXPECT_EQ(33, w.pTimeScale->currentIndex());
       // Turning the other way shows that the wheel does act at this position, so the unchanged 33
       // above is a stop and not a lost event.
       _Wheel(p, _Point(p, 100), 120, Qt::ControlModifier);
       EXPECT_EQ(32, w.pTimeScale->currentIndex());
     }},
    {"'W' selects \"Fit Width\" with the viewport at time 0",
     [](CPlotTestWindow& w) {
       const PLOT_INFO& i = w.aInfo[PLOTPANE_DATA];
       _ZoomTo(w, 20, 4 * kSecond / 10);
       // If the view already began at 0, the check after the key would prove nothing.
       ASSERT_NE(0, i.ViewportLeft);
       QTest::keyClick(_Data(w), Qt::Key_W);
       EXPECT_EQ(PLOT_FIT_WIDTH_ITEM, w.pTimeScale->currentIndex());
       EXPECT_EQ(0, i.ViewportLeft);
       // The power pane must follow, though the key went to the data pane.
       EXPECT_EQ(0, w.aInfo[PLOTPANE_POWER].ViewportLeft);
     }},
    {"Return while another pane owns the offset edit ends it without an offset",
     [](CPlotTestWindow& w) {
       const PLOT_INFO& Data = w.aInfo[PLOTPANE_DATA];
       const PLOT_INFO& Power = w.aInfo[PLOTPANE_POWER];
       // Starting the edit from the data pane makes it active in both panes, but only the data
       // pane owns it.
       w.aControls[PLOTPANE_DATA].SetOffsetToCodeAction->trigger();
       EXPECT_TRUE(Data.OffsetEditActive && Data.OffsetEditOwner);
       EXPECT_TRUE(Power.OffsetEditActive && !Power.OffsetEditOwner);
       // The marker starts one division after the cursor. The distance is saved before Return ends
       // the edit, since it is what the owner has to keep.
       const I64 Offset = Data.OffsetMarker - Data.Cursor;
       EXPECT_EQ(Data.TimePerDiv, Offset);
       QTest::keyClick(_Data(w), Qt::Key_Return);
       EXPECT_FALSE(Power.OffsetEditActive || Power.OffsetEditOwner);
       // The power pane is the one for which another pane owns the edit: it leaves edit mode with
       // its offset still 0, while the data pane takes the full distance.
       EXPECT_EQ(0, Power.OffsetToCode);
       EXPECT_FALSE(Data.OffsetEditActive || Data.OffsetEditOwner);
       EXPECT_EQ(Offset, Data.OffsetToCode);
     }},
    {"EnsureVisible inside the outer division scrolls to one division from the edge",
     [](CPlotTestWindow& w) {
       const PLOT_INFO& i = w.aInfo[PLOTPANE_DATA];
       CPlotInputHandler* h = w.apHandler[PLOTPANE_DATA];
       _ZoomTo(w, 20, 4 * kSecond / 10);
       const I64 Left = i.ViewportLeft;
       h->EnsureVisible(i.ViewportLeft + i.ViewportWidth / 2);
       h->FullUpdate();
       EXPECT_EQ(Left, i.ViewportLeft) << "the middle needs no scrolling";
       // Half a division before the right edge, so visible but too close to it. The right edge
       // must end up at t plus one division, which moves the view by just half a division.
       const I64 t = i.ViewportRight - i.TimePerDiv / 2;
       h->EnsureVisible(t);
       h->FullUpdate();
       EXPECT_NEAR((double)(t + i.TimePerDiv - i.ViewportWidth), (double)i.ViewportLeft, 2);
       // Two view widths past the edge, where the other rule applies: the time is put in the
       // middle of the view and not one division from its edge.
       const I64 Far = i.ViewportRight + 2 * i.ViewportWidth;
       h->EnsureVisible(Far);
       h->FullUpdate();
       EXPECT_NEAR((double)(Far - i.ViewportWidth / 2), (double)i.ViewportLeft, 2);
     }},
    {"wheel mode \"None\": the plain wheel does nothing, Control, Shift and Alt act",
     [](CPlotTestWindow& w) {
       CPlotPainter* p = _Data(w);
       const PLOT_INFO& i = w.aInfo[PLOTPANE_DATA];
       // The setting outlives the window, so it is saved here and put back at the end. The checks
       // are EXPECTs because a failing ASSERT would leave the function before that.
       const I64 OldMode = SYSVAR_GetInt(PREF_TIMELINE_WHEEL_MODE);
       SYSVAR_SetInt(PREF_TIMELINE_WHEEL_MODE, 2);
       _ZoomTo(w, 20, 4 * kSecond / 10);
       const QPoint At = _Point(p, p->GetPlotRect().left() + 100);
       // Both are copied, as the inputs below change the fields behind the reference.
       const I64 Left = i.ViewportLeft;
       const double Height = i.ViewportHeight;
       _Wheel(p, At, -120, {});
       EXPECT_EQ(20, w.pTimeScale->currentIndex());
       EXPECT_EQ(Left, i.ViewportLeft);
       EXPECT_FALSE(i.UseRange);
       _Wheel(p, At, -120, Qt::AltModifier);
       EXPECT_NE(Left, i.ViewportLeft) << "Alt scrolls in time";
       _Wheel(p, At, 120, Qt::ShiftModifier);
       EXPECT_TRUE(i.UseRange && i.FixedPixelHeight) << "Shift zooms in value";
       // One notch shrinks the visible value range to 0.9 of its height; the tolerance is relative
       // because the height is a floating-point value.
       EXPECT_NEAR(0.9 * Height, i.RangeTop - i.RangeBottom, 1e-9 * Height);
       _Wheel(p, At, -120, Qt::ControlModifier);
       EXPECT_EQ(21, w.pTimeScale->currentIndex()) << "Control zooms in time";
       SYSVAR_SetInt(PREF_TIMELINE_WHEEL_MODE, OldMode);
     }},
    {"wheel mode \"Zoom Time-Axis\": the plain wheel zooms",
     [](CPlotTestWindow& w) {
       CPlotPainter* p = _Data(w);
       const I64 OldMode = SYSVAR_GetInt(PREF_TIMELINE_WHEEL_MODE);
       SYSVAR_SetInt(PREF_TIMELINE_WHEEL_MODE, 1);
       _ZoomTo(w, 20, 4 * kSecond / 10);
       // The same step as Control and the wheel give in the other cases, here without a modifier.
       _Wheel(p, _Point(p, 100), 120, {});
       EXPECT_EQ(19, w.pTimeScale->currentIndex());
       SYSVAR_SetInt(PREF_TIMELINE_WHEEL_MODE, OldMode);
     }},
    {"Up and Down step the focused pane's sample table only",
     [](CPlotTestWindow& w) {
       // The tables start at row 50: one Up gives 49, two Downs then give 51. The second table
       // staying at 50 shows that the keys reach the focused pane alone.
       QTest::keyClick(_Data(w), Qt::Key_Up);
       EXPECT_EQ(49, w.apTable[0]->currentRow());
       QTest::keyClick(_Data(w), Qt::Key_Down);
       QTest::keyClick(_Data(w), Qt::Key_Down);
       EXPECT_EQ(51, w.apTable[0]->currentRow());
       EXPECT_EQ(50, w.apTable[1]->currentRow());
     }},
    {"Left, Right and End move the cursor and keep it in view",
     [](CPlotTestWindow& w) {
       const PLOT_INFO& i = w.aInfo[PLOTPANE_DATA];
       _ZoomTo(w, 20, 4 * kSecond / 10);
       // Starting from the middle of the view gives the steps room on both sides.
       w.apHandler[PLOTPANE_DATA]->SetCursor(i.ViewportLeft + i.ViewportWidth / 2);
       const I64 c = i.Cursor;
       QTest::keyClick(_Data(w), Qt::Key_Right);
       // A plain arrow moves a fifth of a division and Shift makes it a whole one, so Right
       // followed by Shift+Left ends four fifths of a division before the start.
       EXPECT_EQ(c + i.TimePerDiv / 5, i.Cursor);
       QTest::keyClick(_Data(w), Qt::Key_Left, Qt::ShiftModifier);
       EXPECT_EQ(c + i.TimePerDiv / 5 - i.TimePerDiv, i.Cursor);
       QTest::keyClick(_Data(w), Qt::Key_End);
       EXPECT_EQ(i.DataRight, i.Cursor);
       // The end of the data may lie outside the zoomed view, so the viewport has to follow the
       // cursor.
       EXPECT_TRUE(i.ViewportLeft <= i.Cursor && i.Cursor <= i.ViewportRight);
     }},
};

} // namespace

TEST(PlotInput, EdgeCases) {
  TEST_App("plot_input_test");
  CInput::GetInstance();
  for (const INPUT_CASE& c : _aInputCases) {
    SCOPED_TRACE(c.sName);
    // The data is global and shared by the cases, so it is set again before each window is built
    // and no case sees what an earlier one left there.
    for (PLOT_TEST_DATA& d : g_aPlotTestData)
      d = {0, kSecond, 0.0, 10.0, 0};
    CPlotTestWindow w;
    // Key events go to the focused widget, so without focus the key cases would mean nothing. A
    // failure here ends the whole test, not just this case.
    ASSERT_TRUE(w.ShowWithFocus(PLOTPANE_DATA));
    // The starting state the cases count on: the first one needs free space to the right of the
    // data.
    w.pTimeScale->setCurrentIndex(PLOT_FIT_WIDTH_ITEM);
    w.UpdateAll();
    // A failing ASSERT inside a case returns from that case's function only, and the loop goes on
    // with the next window.
    c.Run(w);
  }
}
