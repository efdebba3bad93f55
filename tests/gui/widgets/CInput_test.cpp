// The input state, the text-modifying key test against the platform's own key bindings, the
// list view's size hints and the combo box's pop-up report, on real (offscreen) widgets.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QStyle>
#include <QTest>

#include "gui/widgets/CComboBox.h"
#include "gui/widgets/CInput.h"
#include "gui/widgets/CListView.h"
#include "gui/widgets/winhelpers.h"
#include "tests/gui/framework/guitest.h"

namespace {

// Whether the platform binds the key to one of the standard keys that edit text.
bool _BoundToEditKey(int Key, Qt::KeyboardModifiers Modifiers) {
  // Key and modifiers form one single-chord sequence, and contains() compares whole sequences, so
  // Ctrl+Alt+A does not match a binding for plain A.
  const QKeySequence Pressed(QKeyCombination(Modifiers, (Qt::Key)Key));
  // The loop walks the list CInput itself exposes, so a key counts as bound only if some entry of
  // that list has it among its bindings on the running platform.
  for (QKeySequence::StandardKey Standard : CInput::GetEditStandardKeys())
    if (QKeySequence::keyBindings(Standard).contains(Pressed)) return true;
  return false;
}

} // namespace

// Each row is checked twice: first whether the platform binds the key, then what
// IsTextModifyingKey answers. The two differ where the text and modifiers decide instead of a
// binding, as for a plain "a".
TEST(InputTest, TextModifyingKeysFollowThePlatformsBindings) {
  GUITEST_App();
  struct CASE {
    int Key;                         // key pressed
    Qt::KeyboardModifiers Modifiers; // held
    const char* sText;               // its text
    bool Bound;                      // the platform binds it to an editing standard key
    bool Expect;                     // text-modifying
  };
  // Text alone does not decide: Ctrl+C carries "\x03" and is expected false, while Delete has no
  // text and is expected true through its binding. Alt+A is false although Ctrl+Alt+A with the
  // same text is true. Backspace is expected true without a binding in the list.
  const CASE aCases[] = {
      {Qt::Key_Backspace, Qt::NoModifier, "\b", false, true},
      {Qt::Key_A, Qt::NoModifier, "a", false, true},
      {Qt::Key_A, Qt::ShiftModifier, "A", false, true},
      {Qt::Key_Left, Qt::NoModifier, "", false, false},
      {Qt::Key_Right, Qt::NoModifier, "", false, false},
      {Qt::Key_Up, Qt::NoModifier, "", false, false},
      {Qt::Key_Down, Qt::NoModifier, "", false, false},
      {Qt::Key_C, Qt::ControlModifier, "\x03", false, false},
      {Qt::Key_V, Qt::ControlModifier, "\x16", true, true},
      {Qt::Key_Z, Qt::ControlModifier, "\x1a", true, true},
      {Qt::Key_X, Qt::ControlModifier, "\x18", true, true},
      {Qt::Key_Delete, Qt::NoModifier, "", true, true},
      {Qt::Key_Return, Qt::NoModifier, "\r", true, true},
      {Qt::Key_A, Qt::AltModifier, "a", false, false},
      {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "a", false, true}, // AltGr
      {Qt::Key_F5, Qt::NoModifier, "", false, false},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(KeyEventToText(c.Key, c.Modifiers).toStdString());
    // Checks the table's assumption about the platform, so a differing key binding shows up here
    // and not just as a wrong answer below.
    EXPECT_EQ(_BoundToEditKey(c.Key, c.Modifiers), c.Bound);
    QKeyEvent Event(QEvent::KeyPress, c.Key, c.Modifiers, QString::fromLatin1(c.sText));
    EXPECT_EQ(CInput::IsTextModifyingKey(&Event), c.Expect);
  }
  // Pins the size and both ends of the list; the loop in _BoundToEditKey depends on its contents.
  EXPECT_EQ(CInput::GetEditStandardKeys().size(), 12);
  EXPECT_EQ(CInput::GetEditStandardKeys().first(), QKeySequence::Redo);
  EXPECT_EQ(CInput::GetEditStandardKeys().last(), QKeySequence::InsertLineSeparator);
}

TEST(InputTest, ModifiersOfAKeyEvent) {
  QKeyEvent Event(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(CInput::IsCtrlPressed(&Event));
  EXPECT_TRUE(CInput::IsAltPressed(&Event));
  EXPECT_FALSE(CInput::IsShiftPressed(&Event));
  // A null event counts as no modifier held, so callers may pass one.
  EXPECT_FALSE(CInput::IsCtrlPressed(nullptr));
  EXPECT_FALSE(CInput::IsShiftPressed(nullptr));
  EXPECT_FALSE(CInput::IsAltPressed(nullptr));
}

TEST(InputTest, TheLastInputKindFollowsTheEvents) {
  GUITEST_App();
  CInput* pInput = CInput::GetInstance();
  EXPECT_EQ(CInput::GetInstance(), pInput);
  // Target is never handed to pInput; the kind has to change just because an event is delivered to
  // some widget.
  QLineEdit Target;
  const QPointF At(5, 5);
  QWheelEvent Wheel(At, At, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QKeyEvent Press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QKeyEvent Release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
  QMouseEvent Down(QEvent::MouseButtonPress, At, At, Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent Up(QEvent::MouseButtonRelease, At, At, Qt::LeftButton, Qt::NoButton, {});
  QMouseEvent Double(QEvent::MouseButtonDblClick, At, At, Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent Move(QEvent::MouseMove, At, At, Qt::NoButton, Qt::NoButton, {});
  struct CASE {
    QEvent* pEvent;    // sent to a widget
    INPUT_KIND Expect; // kind afterwards
  };
  // The order matters because the kind carries over from row to row. Wheel comes first to set a
  // known start. Move and Double leave the kind alone: Move after Wheel stays INPUT_WHEEL, Double
  // after Press stays INPUT_KEY, and the last Move keeps INPUT_MOUSE_BUTTON.
  const CASE aCases[] = {
      {&Wheel, INPUT_WHEEL}, {&Move, INPUT_WHEEL},        {&Press, INPUT_KEY},
      {&Double, INPUT_KEY},  {&Down, INPUT_MOUSE_BUTTON}, {&Wheel, INPUT_WHEEL},
      {&Release, INPUT_KEY}, {&Up, INPUT_MOUSE_BUTTON},   {&Move, INPUT_MOUSE_BUTTON},
  };
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.pEvent->type());
    // sendEvent delivers synchronously and takes no ownership, so the events can live on the stack
    // and Wheel and Move can be sent twice.
    QApplication::sendEvent(&Target, c.pEvent);
    EXPECT_EQ(pInput->GetLastInputKind(), c.Expect);
  }
  EXPECT_FALSE(pInput->eventFilter(&Target, &Press)); // never consumes
}

TEST(ListViewTest, SizeHintFollowsTheRowsUpToTheLimit) {
  GUITEST_App();
  struct CASE {
    int Rows;       // rows of the model
    bool ScrollBar; // horizontal scroll bar possible
    int Shown;      // rows the hint allows for
  };
  // 25 rows are capped at 10, 3 stay 3, and an empty model asks for no row height at all.
  const CASE aCases[] = {{0, true, 0},  {0, false, 0},  {3, true, 3},
                         {3, false, 3}, {25, true, 10}, {25, false, 10}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(std::to_string(c.Rows) + (c.ScrollBar ? " with bar" : " without bar"));
    CListView View;
    if (!c.ScrollBar) View.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QStringList Texts;
    for (int i = 0; i < c.Rows; ++i)
      Texts << QString("item %1").arg(i);
    QStringListModel Model;
    View.setModel(&Model);
    Model.setStringList(Texts); // a reset; the hint follows the layout change below
    emit Model.layoutChanged();
    int RowHeight = View.sizeHintForRow(0);
    // With no rows sizeHintForRow gives -1; the fallback keeps the product at 0 * lineSpacing
    // instead of using a negative height.
    if (RowHeight <= 0) RowHeight = View.fontMetrics().lineSpacing();
    const int Extent =
        c.ScrollBar ? View.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &View) : 0;
    // The width is 0 throughout; the height for 25 rows with a bar is the bar's extent plus 10 *
    // RowHeight.
    EXPECT_EQ(View.sizeHint(), QSize(0, Extent + c.Shown * RowHeight));
  }
  // Without a model the hint reserves the full ten rows, measured by line spacing, unlike an empty
  // model, which reserves none.
  CListView Bare;
  EXPECT_EQ(Bare.MaxVisibleRows, 10);
  EXPECT_EQ(Bare.minimumSize(), QSize(0, 0));
  EXPECT_EQ(Bare.sizeHint().height(),
            Bare.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &Bare) +
                10 * Bare.fontMetrics().lineSpacing());
}

TEST(ComboBoxTest, OnlyAnOpenedPopupReportsItsClosing) {
  GUITEST_App();
  QWidget Window;
  auto* pOther = new QLineEdit(&Window);
  auto* pBox = new CComboBox(&Window);
  pBox->addItems({"one", "two"});
  pBox->move(0, 40);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  Window.activateWindow();
  // Focus starts on the other widget, so that focus on the box later proves that closing the list
  // moved it there.
  pOther->setFocus();
  // The flag is a global that outlives the box, so it is cleared before each step that checks it.
  ComboBoxPopupClosed = false;

  pBox->hidePopup(); // never opened: no focus, no flag
  EXPECT_FALSE(ComboBoxPopupClosed);
  EXPECT_FALSE(pBox->hasFocus());
  EXPECT_FALSE(pBox->WasPopupOpened());

  pBox->showPopup();
  EXPECT_TRUE(pBox->WasPopupOpened());
  pBox->hidePopup();
  EXPECT_TRUE(ComboBoxPopupClosed);
  EXPECT_EQ(QApplication::focusWidget(), pBox);
  ComboBoxPopupClosed = false;

  // Escape in the open list closes it the same way, as the main window's Escape handling
  // expects.
  pOther->setFocus();
  pBox->showPopup();
  QWidget* pPopup = QApplication::activePopupWidget();
  // Without an open list the Escape would go to an ordinary widget and the wait below would
  // succeed at once.
  ASSERT_NE(pPopup, nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  // The list may close only after events are processed, hence the wait of up to two seconds before
  // the flag and focus are read.
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 2000));
  EXPECT_TRUE(ComboBoxPopupClosed);
  EXPECT_EQ(QApplication::focusWidget(), pBox);
  ComboBoxPopupClosed = false;

  EXPECT_EQ(CComboBox::GetItemTexts(pBox), (QStringList{"one", "two"}));
  // A null box and a box without items both give an empty list.
  EXPECT_TRUE(CComboBox::GetItemTexts(nullptr).isEmpty());
  CComboBox Empty;
  EXPECT_TRUE(CComboBox::GetItemTexts(&Empty).isEmpty());
}
