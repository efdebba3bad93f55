// The hex editor's input through the real widgets: mouse selection and its threshold, typing in
// both columns, the keys of the editor, the wheel, the address box, drops, the scroll bar, the
// context menu with its zone submenu and the tool bar's extension button. The screen cases run
// offscreen and once more on a real X server; the progress of the chunked file operations is
// read from the status bar's callbacks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <vector>

#include "core/hostif.h"
#include "core/memcache.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/windows/memory/CEditOverlay.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"
#include "symbols/progress.h"
#include "tests/gui/windows/memory/hexedit_test_util.h"

namespace {

const U64 BASE = 0x20000000;

int _ZoneNames(char* pBuffer, int Size) {
  snprintf(pBuffer, (size_t)Size, "%s", "Default,AHB,APB");
  return 3;
}

void _ShowSource(U64) {}

const HEX_EDITOR_CALLBACKS* _Host() {
  static HEX_EDITOR_CALLBACKS s_Host;
  s_Host = *HEXTEST_Callbacks();
  s_Host.pfParseAddress = &HEXTEST_ParseAddress;
  s_Host.pfGetMemZoneNames = &_ZoneNames;
  s_Host.pfShowSource = &_ShowSource;
  return &s_Host;
}

// An editor with its tool bar whose text area is 90 digit widths wide (16 bytes a line) and
// shows 16 lines, the last in part, its view and cursor at Top.
std::unique_ptr<CHexEditor> _Editor(U64 Top) {
  auto p =
      std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), QStringLiteral("Input"), _Host());
  p->SetToolbarVisible(true);
  p->SetBytesPerItem(1);
  p->BigEndian = 0;
  p->resize(1600, 600);
  const int Width = 90 * p->CharWidth + p->CharWidth / 2;
  p->Form.pTextEditor->setFixedSize(Width, 15 * p->LineHeight); // and a partial line
  p->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(p.get()));
  EXPECT_TRUE(QTest::qWaitFor([&] { return p->Form.pTextEditor->width() == Width; }, 3000));
  p->MoveView(Top, false);
  p->History.clear();
  p->SetAddrBoxItems({});
  p->Form.pTextEditor->setFocus();
  return p;
}

QWidget* _Viewport(CHexEditor& e) {
  return e.Form.pTextEditor->viewport();
}

// The viewport point at the middle of a text cell.
QPoint _CellPoint(CHexEditor& e, int Line, int Column) {
  return QPoint(e.Margin + Column * e.CharWidth + e.CharWidth / 2,
                Line * e.LineHeight + e.LineHeight / 2);
}

// A left press at From, a held move to To and the release there.
void _Drag(CHexEditor& e, const QPoint& From, const QPoint& To) {
  QWidget* v = _Viewport(e);
  QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, From);
  // The first move beyond the threshold starts the selection, the next one extends it.
  for (int i = 0; i < 2; ++i) {
    QMouseEvent Move(QEvent::MouseMove, To, v->mapToGlobal(To), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(v, &Move);
  }
  QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, To);
}

void _Key(CHexEditor& e, Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
  QWidget* w = e.focusWidget() != nullptr ? e.focusWidget() : e.Form.pTextEditor;
  QTest::keyClick(w, Key, Mods);
}

// A vertical wheel turn of one notch away from the user with the modifiers.
void _Wheel(CHexEditor& e, QPoint Delta, Qt::KeyboardModifiers Mods) {
  QWidget* v = _Viewport(e);
  const QPointF At(20, 20);
  QWheelEvent Wheel(At, v->mapToGlobal(At), QPoint(), Delta, Qt::NoButton, Mods, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(v, &Wheel);
}

// A drag of a text onto a widget at a point: whether its enter was accepted (by the widget or
// a parent), then the drop when it was.
bool _DropText(QWidget* w, const QString& Text, QPoint At = QPoint(3, 3)) {
  QMimeData Data;
  Data.setText(Text);
  QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &Enter);
  if (!Enter.isAccepted()) return false;
  QDropEvent Drop(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &Drop);
  return true;
}

// The entries of a menu as the menu shows them: "-" a separator (one for several in a row),
// "name>" a submenu with its entries after it in brackets, "(off)" after a disabled entry.
QStringList _MenuTexts(QMenu* pMenu) {
  QStringList Texts;
  for (QAction* a : pMenu->actions()) {
    if (!a->isVisible()) continue;
    if (a->isSeparator()) {
      if (!Texts.isEmpty() && Texts.last() == QLatin1String("-")) continue;
      Texts << QStringLiteral("-");
    } else if (a->menu() != nullptr) {
      Texts << a->text() + QStringLiteral(">") +
                   (a->isEnabled() ? QString() : QStringLiteral("(off)"));
      Texts << QStringLiteral("[") + _MenuTexts(a->menu()).join(QLatin1Char('|')) +
                   QStringLiteral("]");
    } else {
      Texts << a->text() + (a->isEnabled() ? QString() : QStringLiteral("(off)"));
    }
  }
  return Texts;
}

// Runs Open, which may open a modal menu; while it shows, Inside gets it and it is closed.
// The number of menus that opened.
int _WithMenu(const std::function<void()>& Open, const std::function<void(QMenu*)>& Inside) {
  int Opened = 0;
  QTimer Poll;
  Poll.setInterval(1);
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (pMenu == nullptr) return;
    ++Opened;
    if (Inside) Inside(pMenu);
    pMenu->close();
  });
  Poll.start();
  Open();
  Poll.stop();
  return Opened;
}

// One screen case: what it does to the editor and what it checks.
struct INPUT_CASE {
  const char* sCase;
  U64 Top;
  std::function<void(CHexEditor&, HEXTEST_HOST&)> Run;
};

} // namespace

TEST(HexEditorScreen, InputThroughTheRealWidgets) {
  HEXTEST_App();
  APP_SetGuiThread();
  const std::vector<INPUT_CASE> aCases = {
      {"a move of 5 pixels selects nothing, 6 pixels (Manhattan) start a selection", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         const QPoint From = _CellPoint(e, 1, e.GetHexColumn(BASE + 18, 0));
         const struct {
           QPoint Move;
           bool Selects;
         } aMoves[] = {{{3, 2}, false}, {{5, 0}, false}, {{0, -5}, false}, {{-2, -3}, false},
                       {{3, 3}, true},  {{6, 0}, true},  {{0, -6}, true},  {{-4, 2}, true}};
         for (const auto& m : aMoves) {
           SCOPED_TRACE(m.Move.x() * 100 + m.Move.y());
           e.ClearSelection();
           _Drag(e, From, From + m.Move);
           EXPECT_EQ(m.Selects, e.Selection.Length != 0);
           EXPECT_EQ(0, e.Selection.Selecting); // released
           EXPECT_FALSE(e.AutoScrollTimer.isActive());
         }
       }},
      {"a drag selects from the pressed cell to the released one", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         _Drag(e, _CellPoint(e, 0, e.GetHexColumn(BASE + 4, 0)),
               _CellPoint(e, 2, e.GetHexColumn(BASE + 33, 1)));
         EXPECT_EQ(BASE + 4, e.Selection.Anchor);
         EXPECT_EQ(BASE + 33, e.Selection.End);
         EXPECT_EQ(30u, e.Selection.Length);
         EXPECT_EQ(BASE + 33, e.Cursor.Address);
       }},
      {"a selection dragged below the view scrolls on each tick until released", BASE + 0x800,
       [](CHexEditor& e, HEXTEST_HOST&) {
         QWidget* v = _Viewport(e);
         const QPoint From = _CellPoint(e, 2, e.GetHexColumn(BASE + 0x824, 0));
         const QPoint Below(From.x(), e.height() + 20);
         QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, From);
         for (int i = 0; i < 2; ++i) {
           QMouseEvent Move(QEvent::MouseMove, Below, v->mapToGlobal(Below), Qt::NoButton,
                            Qt::LeftButton, Qt::NoModifier);
           QApplication::sendEvent(v, &Move);
         }
         ASSERT_TRUE(e.AutoScrollTimer.isActive());
         QCursor::setPos(v->mapToGlobal(Below));
         ASSERT_TRUE(QTest::qWaitFor([&] { return e.Cache.Address >= BASE + 0x830; }, 3000));
         QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, Below);
         EXPECT_FALSE(e.AutoScrollTimer.isActive());
         EXPECT_EQ(BASE + 0x824, e.Selection.Anchor);
         EXPECT_GT(e.Selection.End, BASE + 0x900); // past the view the drag began in
       }},
      {"a resized text area reads its new lines after the pause", BASE,
       [](CHexEditor& e, HEXTEST_HOST& Host) {
         const U32 Before = e.GetVisibleBytes();
         const int Reads = Host.NumReads;
         e.Form.pTextEditor->setFixedHeight(e.Form.pTextEditor->height() + 4 * e.LineHeight);
         ASSERT_TRUE(QTest::qWaitFor([&] { return e.GetVisibleBytes() == Before + 64; }, 3000));
         ASSERT_TRUE(QTest::qWaitFor([&] { return e.Cache.Size == Before + 64; }, 3000));
         EXPECT_GT(Host.NumReads, Reads);
         EXPECT_EQ(e.Form.pAddrBox->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24,
                   e.Form.pAddrBox->minimumWidth());
       }},
      {"Escape on a tool bar button gives the focus back, Escape there clears the selection", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         // The first tool button the bar shows.
         QWidget* pButton = nullptr;
         for (QAction* a : e.Form.pToolBar->actions()) {
           auto* b = qobject_cast<QToolButton*>(e.Form.pToolBar->widgetForAction(a));
           if (pButton == nullptr && b != nullptr && b->isVisible() && b->isEnabled()) pButton = b;
         }
         ASSERT_NE(nullptr, pButton);
         e.SelectRange(BASE, 4);
         pButton->setFocus();
         ASSERT_EQ(pButton, e.focusWidget());
         QTest::keyClick(pButton, Qt::Key_Escape);
         EXPECT_EQ(e.Form.pTextEditor, e.focusWidget());
         EXPECT_EQ(4u, e.Selection.Length);
         QTest::keyClick(e.Form.pTextEditor, Qt::Key_Escape);
         EXPECT_EQ(0u, e.Selection.Length);
       }},
      {"a double click leaves the cursor on the byte and selects nothing", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         // What the platform delivers for a double click.
         QWidget* v = _Viewport(e);
         const QPoint At = _CellPoint(e, 3, e.GetHexColumn(BASE + 0x35, 1));
         for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
           const bool Down = t != QEvent::MouseButtonRelease;
           QMouseEvent Click(t, At, v->mapToGlobal(At), Qt::LeftButton,
                             Down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
           QApplication::sendEvent(v, &Click);
         }
         EXPECT_EQ(BASE + 0x35, e.Cursor.Address);
         EXPECT_EQ(1, e.Cursor.Digit);
         EXPECT_EQ(0u, e.Selection.Length);
       }},
      {"a click switches between the hex area and the character column", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         QTest::mouseClick(_Viewport(e), Qt::LeftButton, Qt::NoModifier,
                           _CellPoint(e, 1, e.GetAsciiColumn(BASE + 0x17)));
         EXPECT_TRUE(e.AsciiActive);
         EXPECT_EQ(BASE + 0x17, e.Cursor.Address);
         QTest::mouseClick(_Viewport(e), Qt::LeftButton, Qt::NoModifier,
                           _CellPoint(e, 1, e.GetHexColumn(BASE + 0x12, 0)));
         EXPECT_FALSE(e.AsciiActive);
         EXPECT_EQ(BASE + 0x12, e.Cursor.Address);
         // The right button moves nothing.
         QTest::mouseClick(_Viewport(e), Qt::RightButton, Qt::NoModifier,
                           _CellPoint(e, 2, e.GetHexColumn(BASE + 0x25, 0)));
         EXPECT_EQ(BASE + 0x12, e.Cursor.Address);
       }},
      {"A in the character column at 0x100, then Backspace", 0xC0,
       [](CHexEditor& e, HEXTEST_HOST& Host) {
         QTest::mouseClick(_Viewport(e), Qt::LeftButton, Qt::NoModifier,
                           _CellPoint(e, 4, e.GetAsciiColumn(0x100)));
         ASSERT_EQ(0x100u, e.Cursor.Address);
         QTest::keyClicks(e.Form.pTextEditor, QStringLiteral("A"));
         EXPECT_EQ(0x101u, e.Cursor.Address);
         _Key(e, Qt::Key_Backspace);
         EXPECT_EQ(0x100u, e.Cursor.Address);
         ASSERT_TRUE(QTest::qWaitFor([&] { return !Host.aWrites.empty(); }, 3000));
         ASSERT_EQ(1u, Host.aWrites.size());
         EXPECT_EQ(0x100u, Host.aWrites[0].Addr);
         EXPECT_EQ(QByteArray("\x41\x00", 2), Host.aWrites[0].Data);
       }},
      {"g in the hex area does nothing, 7 opens the edit box with it", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         e.SetCursor(BASE + 0x21, 0);
         QTest::keyClicks(e.Form.pTextEditor, QStringLiteral("g"));
         EXPECT_FALSE(e.pEditOverlay->isVisible());
         EXPECT_TRUE(e.PendingEdits.isEmpty());
         EXPECT_EQ(BASE + 0x21, e.Cursor.Address);
         QTest::keyClicks(e.Form.pTextEditor, QStringLiteral("7"));
         ASSERT_TRUE(e.pEditOverlay->isVisible());
         EXPECT_EQ(QStringLiteral("7"), e.pEditOverlay->text().left(1));
         e.HideEditOverlay();
       }},
      {"Ctrl+End shows the end of the address space, Ctrl+Home its start", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         _Key(e, Qt::Key_End, Qt::ControlModifier);
         const U64 Last = 0xFFFFFFFFull - e.GetVisibleBytes() + 1 + e.GetBytesPerLine();
         EXPECT_EQ(Last, e.Cache.Address);
         EXPECT_EQ(0xFFFFFFFFull, e.Cursor.Address);
         _Key(e, Qt::Key_Home, Qt::ControlModifier);
         EXPECT_EQ(0u, e.Cache.Address);
         EXPECT_EQ(0u, e.Cursor.Address);
       }},
      {"Alt+Left goes back, Ctrl+C copies hex, Ctrl+V pastes the clipboard's text", BASE,
       [](CHexEditor& e, HEXTEST_HOST& Host) {
         e.MoveView(BASE + 0x400, true);
         _Key(e, Qt::Key_Left, Qt::AltModifier);
         EXPECT_EQ(BASE, e.Cache.Address);
         e.SelectRange(BASE + 2, 3);
         _Key(e, Qt::Key_C, Qt::ControlModifier);
         EXPECT_EQ(QStringLiteral("0F 16 1D"), QGuiApplication::clipboard()->text());
         e.ClearSelection();
         e.SetCursor(BASE + 0x40, 0);
         QMimeData* pText = new QMimeData;
         pText->setText(QStringLiteral("hi"));
         QGuiApplication::clipboard()->setMimeData(pText);
         e.AsciiActive = 1;
         _Key(e, Qt::Key_V, Qt::ControlModifier);
         ASSERT_EQ(1u, Host.aWrites.size());
         EXPECT_EQ(BASE + 0x40, Host.aWrites[0].Addr);
         EXPECT_EQ(QByteArray("hi"), Host.aWrites[0].Data);
       }},
      {"the wheel scrolls the platform's lines per notch, a page with Ctrl, nothing sideways",
       BASE + 0x800,
       [](CHexEditor& e, HEXTEST_HOST&) {
         const U64 Lines = (U64)QApplication::wheelScrollLines();
         _Wheel(e, QPoint(0, 120), Qt::NoModifier);
         EXPECT_EQ(BASE + 0x800 - 16 * Lines, e.Cache.Address);
         _Wheel(e, QPoint(0, -120), Qt::NoModifier);
         EXPECT_EQ(BASE + 0x800, e.Cache.Address);
         _Wheel(e, QPoint(0, -120), Qt::ControlModifier);
         EXPECT_EQ(BASE + 0x800 + 16 * 10, e.Cache.Address);
         _Wheel(e, QPoint(120, 0), Qt::NoModifier);
         EXPECT_EQ(BASE + 0x800 + 16 * 10, e.Cache.Address);
       }},
      {"an eleventh typed address drops the oldest, a known one moves first", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         QLineEdit* pEdit = e.Form.pAddrBox->lineEdit();
         for (int i = 0; i < 11; ++i) {
           pEdit->clear();
           QTest::keyClicks(pEdit, QStringLiteral("%1").arg(BASE + 0x10 * (U64)i, 0, 16));
           QTest::keyClick(pEdit, Qt::Key_Return);
         }
         QStringList Items = e.GetAddrBoxItems();
         ASSERT_EQ(10, Items.size());
         EXPECT_EQ(QStringLiteral("200000A0"), Items.first());
         EXPECT_EQ(QStringLiteral("20000010"), Items.last());
         EXPECT_EQ(BASE + 0xA0, e.Cache.Address);
         pEdit->clear();
         QTest::keyClicks(pEdit, QStringLiteral("20000050"));
         QTest::keyClick(pEdit, Qt::Key_Return);
         Items = e.GetAddrBoxItems();
         EXPECT_EQ(10, Items.size());
         EXPECT_EQ(QStringLiteral("20000050"), Items.first());
         EXPECT_EQ(1, Items.count(QStringLiteral("20000050")));
         // A text that is no address enters the history and moves nothing.
         pEdit->clear();
         QTest::keyClicks(pEdit, QStringLiteral("none"));
         QTest::keyClick(pEdit, Qt::Key_Return);
         EXPECT_EQ(QStringLiteral("none"), e.GetAddrBoxItems().first());
         EXPECT_EQ(BASE + 0x50, e.Cache.Address);
       }},
      {"0x20000000 typed moves view and cursor, a sized expression selects its bytes", BASE + 0x300,
       [](CHexEditor& e, HEXTEST_HOST&) {
         QLineEdit* pEdit = e.Form.pAddrBox->lineEdit();
         pEdit->clear();
         QTest::keyClicks(pEdit, QStringLiteral("0x20000000"));
         QTest::keyClick(pEdit, Qt::Key_Return);
         EXPECT_EQ(BASE, e.Cache.Address);
         EXPECT_EQ(BASE, e.Cursor.Address);
         ASSERT_FALSE(e.History.empty());
         EXPECT_EQ(BASE + 0x300, e.History.back());
         EXPECT_EQ(1u, e.History.size());
         EXPECT_EQ(e.Form.pTextEditor, e.focusWidget()); // the window need not be active
         pEdit->clear();
         QTest::keyClicks(pEdit, QStringLiteral("buf"));
         QTest::keyClick(pEdit, Qt::Key_Return);
         EXPECT_EQ(BASE + 0x20, e.Cache.Address);
         EXPECT_EQ(BASE + 0x20, std::min(e.Selection.Anchor, e.Selection.End));
         EXPECT_EQ(8u, e.Selection.Length);
         EXPECT_EQ(QStringList({QStringLiteral("buf"), QStringLiteral("0x20000000")}),
                   e.GetAddrBoxItems());
       }},
      {"a text dropped on the address box moves the view and stays in the box", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         e.SetAddrBoxItems({QStringLiteral("20000010")});
         EXPECT_TRUE(_DropText(e.Form.pAddrBox->lineEdit(), QStringLiteral("buf")));
         EXPECT_EQ(BASE + 0x20, e.Cache.Address);
         EXPECT_EQ(8u, e.Selection.Length);
         EXPECT_EQ(QStringLiteral("buf"), e.Form.pAddrBox->lineEdit()->text());
         EXPECT_EQ(QStringList({QStringLiteral("20000010")}), e.GetAddrBoxItems());
         ASSERT_FALSE(e.History.empty());
         EXPECT_EQ(BASE, e.History.back());
       }},
      {"a drop is refused on the viewport and taken on the text area's frame", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         EXPECT_FALSE(_DropText(_Viewport(e), QStringLiteral("20000200")));
         EXPECT_EQ(BASE, e.Cache.Address);
         // Nor inside the viewport when the drag reaches the text area itself.
         EXPECT_FALSE(_DropText(e.Form.pTextEditor, QStringLiteral("20000200"), QPoint(3, 3)));
         EXPECT_EQ(BASE, e.Cache.Address);
         const QPoint Frame(0, 0);
         EXPECT_TRUE(_DropText(e.Form.pTextEditor, QStringLiteral("20000200"), Frame));
         EXPECT_EQ(BASE + 0x200, e.Cache.Address);
         // Neither an empty text nor one that is no address moves the view.
         EXPECT_TRUE(_DropText(e.Form.pTextEditor, QString(), Frame));
         EXPECT_TRUE(_DropText(e.Form.pTextEditor, QStringLiteral("none"), Frame));
         EXPECT_EQ(BASE + 0x200, e.Cache.Address);
       }},
      {"the scroll bar previews without reading at 50 %, reads on release", BASE,
       [](CHexEditor& e, HEXTEST_HOST& Host) {
         ASSERT_EQ(256u, e.GetVisibleBytes());
         QScrollBar* pBar = e.Form.pScrollBar;
         const int Reads = Host.NumReads;
         pBar->setSliderDown(true);
         pBar->setSliderPosition(50);
         // ceil((0xFFFFFFFF - 256) x 0.5) in single precision: the difference rounds to
         // 0xFFFFFF00.
         EXPECT_EQ(0x7FFFFF80u, e.Cache.Address);
         EXPECT_EQ(Reads, Host.NumReads);
         const QString Line = e.GetLineText(0);
         EXPECT_TRUE(Line.startsWith(QStringLiteral("7FFFFF80"))) << Line.toStdString();
         EXPECT_TRUE(Line.contains(QStringLiteral("........"))) << Line.toStdString();
         pBar->setSliderDown(false);
         // ceil((0xFFFFFFFF - 240) x 0.5) with the same rounding.
         EXPECT_EQ(0x7FFFFF80u, e.Cache.Address);
         EXPECT_GT(Host.NumReads, Reads);
         EXPECT_TRUE(e.History.empty());
       }},
      {"the scroll bar at the end of a 64-bit space shows the last page", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         e.SetAddressWidth(8);
         const U64 Visible = e.GetVisibleBytes();
         const U64 Bpl = e.GetBytesPerLine();
         QScrollBar* pBar = e.Form.pScrollBar;
         pBar->setSliderDown(true);
         pBar->setSliderPosition(100);
         EXPECT_EQ(~0ull - Visible, e.Cache.Address);
         pBar->setSliderDown(false);
         EXPECT_EQ(~0ull - (Visible - Bpl), e.Cache.Address);
         EXPECT_EQ(0u, (U64)e.GetLineOfAddress(e.Cache.Address));
       }},
      {"the scroll bar's steps, pages and ends", BASE + 0x800,
       [](CHexEditor& e, HEXTEST_HOST&) {
         QScrollBar* pBar = e.Form.pScrollBar;
         const struct {
           QAbstractSlider::SliderAction Action;
           U64 Top;
         } aSteps[] = {{QAbstractSlider::SliderSingleStepAdd, BASE + 0x810},
                       {QAbstractSlider::SliderSingleStepSub, BASE + 0x800},
                       {QAbstractSlider::SliderPageStepAdd, BASE + 0x800 + 15 * 16},
                       {QAbstractSlider::SliderPageStepSub, BASE + 0x800},
                       {QAbstractSlider::SliderToMinimum, 0}};
         for (const auto& s : aSteps) {
           pBar->triggerAction(s.Action);
           EXPECT_EQ(s.Top, e.Cache.Address) << s.Action;
         }
         pBar->triggerAction(QAbstractSlider::SliderToMaximum);
         EXPECT_EQ(0xFFFFFFFFull, e.Cursor.Address);
       }},
      {"the context menu's entries, by mouse and by keyboard", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         const QStringList Full = {
             QStringLiteral("&Copy"),
             QStringLiteral("Copy &Special>"),
             QStringLiteral("[Copy &Text|Copy &Hex|Copy Hex As C &Initializer|Copy &Binary]"),
             QStringLiteral("-"),
             QStringLiteral("&Show Data"),
             QStringLiteral("-"),
             QStringLiteral("Display &1 Byte Items"),
             QStringLiteral("Display &2 Byte Items"),
             QStringLiteral("Display &4 Byte Items"),
             QStringLiteral("Display &8 Byte Items"),
             QStringLiteral("-"),
             QStringLiteral("Access 1 Byte Items"),
             QStringLiteral("Access 2 Byte Items"),
             QStringLiteral("Access 4 Byte Items"),
             QStringLiteral("Automatic Access Width"),
             QStringLiteral("Memory &Zone>"),
             QStringLiteral("[ Default| AHB| APB]"),
             QStringLiteral("-"),
             QStringLiteral("&Fill..."),
             QStringLiteral("Sav&e..."),
             QStringLiteral("&Load..."),
             QStringLiteral("-"),
             QStringLiteral("&Go To..."),
             QStringLiteral("-"),
             QStringLiteral("&Toolbar")};
         QStringList Texts;
         QPoint Where;
         const QPoint At = _CellPoint(e, 2, e.GetHexColumn(BASE + 0x24, 0));
         QContextMenuEvent ByMouse(QContextMenuEvent::Mouse, At, _Viewport(e)->mapToGlobal(At));
         EXPECT_EQ(1, _WithMenu([&] { QApplication::sendEvent(_Viewport(e), &ByMouse); },
                                [&](QMenu* m) {
                                  Texts = _MenuTexts(m);
                                  Where = m->pos();
                                }));
         EXPECT_EQ(Full.join(QLatin1Char('\n')).toStdString(),
                   Texts.join(QLatin1Char('\n')).toStdString());
         EXPECT_EQ(_Viewport(e)->mapToGlobal(At), Where);
         EXPECT_NE(0u, e.ContextMenuClosedAt);
         // Moved and with an item that is not read: Copy is off, Go Back and Periodic
         // Refresh show; by keyboard the menu opens below the cursor.
         e.MoveView(BASE + 0x2000, true);
         e.RefreshSupported = 1;
         QContextMenuEvent ByKey(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                 e.Form.pTextEditor->mapToGlobal(QPoint(1, 1)));
         EXPECT_EQ(1, _WithMenu([&] { QApplication::sendEvent(e.Form.pTextEditor, &ByKey); },
                                [&](QMenu* m) { Texts = _MenuTexts(m); }));
         QStringList Moved = Full;
         Moved[0] = QStringLiteral("&Copy(off)");
         Moved[1] = QStringLiteral("Copy &Special>(off)");
         // No value under the cursor: no Show Data, and its separators show as one.
         Moved.removeAt(Moved.indexOf(QStringLiteral("&Show Data")) + 1);
         Moved.removeAll(QStringLiteral("&Show Data"));
         Moved.insert(Moved.indexOf(QStringLiteral("&Go To...")), QStringLiteral("&Go Back"));
         Moved.insert(Moved.indexOf(QStringLiteral("&Go To...")) + 1,
                      QStringLiteral("Periodic &Refresh..."));
         EXPECT_EQ(Moved.join(QLatin1Char('\n')).toStdString(),
                   Texts.join(QLatin1Char('\n')).toStdString());
       }},
      {"a zone chosen from the context menu reads again in that zone", BASE,
       [](CHexEditor& e, HEXTEST_HOST& Host) {
         const int Reads = Host.NumReads;
         const QPoint At(10, 10);
         QContextMenuEvent ByMouse(QContextMenuEvent::Mouse, At, _Viewport(e)->mapToGlobal(At));
         _WithMenu([&] { QApplication::sendEvent(_Viewport(e), &ByMouse); },
                   [&](QMenu* m) {
                     auto* pZones = m->findChild<QMenu*>(QStringLiteral("MemZoneMenu"));
                     ASSERT_NE(nullptr, pZones);
                     pZones->actions()[1]->trigger();
                   });
         EXPECT_EQ(QStringLiteral("AHB"), QString::fromLatin1(e.acMemZone));
         EXPECT_GT(Host.NumReads, Reads);
         EXPECT_EQ(QStringLiteral("AHB"), QString::fromLatin1(Host.LastRead.acMemZone));
       }},
      {"the extension button opens the menu, but not within 500 ms of its closing", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         auto* pChevron =
             e.Form.pToolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
         ASSERT_NE(nullptr, pChevron);
         e.ContextMenuClosedAt = (U64)QDateTime::currentMSecsSinceEpoch();
         EXPECT_EQ(0, _WithMenu([&] { pChevron->click(); }, nullptr));
         e.ContextMenuClosedAt = (U64)QDateTime::currentMSecsSinceEpoch() - 600;
         EXPECT_EQ(1, _WithMenu([&] { pChevron->click(); }, nullptr));
         // The click that closed it does not reopen it.
         EXPECT_EQ(0, _WithMenu([&] { pChevron->click(); }, nullptr));
       }},
      {"a disabled editor takes no input", BASE,
       [](CHexEditor& e, HEXTEST_HOST&) {
         e.SetCursor(BASE + 5, 0);
         e.SetEnabled(false);
         _Drag(e, _CellPoint(e, 1, e.GetHexColumn(BASE + 18, 0)),
               _CellPoint(e, 3, e.GetHexColumn(BASE + 50, 0)));
         _Wheel(e, QPoint(0, 120), Qt::NoModifier);
         QTest::keyClick(e.Form.pTextEditor, Qt::Key_Down);
         EXPECT_FALSE(_DropText(_Viewport(e), QStringLiteral("20000200")));
         EXPECT_FALSE(_DropText(e.Form.pTextEditor, QStringLiteral("20000200"), QPoint(0, 0)));
         EXPECT_EQ(BASE, e.Cache.Address);
         EXPECT_EQ(BASE + 5, e.Cursor.Address);
         EXPECT_EQ(0u, e.Selection.Length);
         e.SetEnabled(true);
       }},
  };
  for (const INPUT_CASE& c : aCases) {
    SCOPED_TRACE(c.sCase);
    HEXTEST_HOST& Host = HEXTEST_Reset();
    if (c.Top < BASE) Host.Base = 0;
    auto p = _Editor(c.Top);
    c.Run(*p, Host);
    p->SetAddressWidth(4); // the shared state of the other tests
  }
}

namespace {

// The progress the status bar's callbacks received, as "start min max text", "value v"
// and "end".
QStringList _Progress;
void _Start(int Min, int Max, const QString& Text) {
  _Progress << QStringLiteral("start %1 %2 %3").arg(Min).arg(Max).arg(Text);
}
void _Value(int v) {
  _Progress << QStringLiteral("value %1").arg(v);
}
void _End() {
  _Progress << QStringLiteral("end");
}

// The recording host's read, its count cut at the first byte that failed.
int _ShortRead(const HEX_EDITOR_MEM_ACCESS* pReq, U8* pData, U8* pStatus) {
  const int n = HEXTEST_Callbacks()->pfReadMemory(pReq, pData, pStatus);
  for (int i = 0; i < n; ++i) {
    if (pStatus[i] != MEMCACHE_VALID) return i;
  }
  return n;
}

} // namespace

// Save, load and fill report their chunks through the status bar's progress callbacks and end
// the progress on every path, a failed one among them.
TEST(HexEditorProgress, ChunkedOperationsReportTheirBytes) {
  HEXTEST_App();
  APP_SetGuiThread();
  static const PROGRESS_FUNCS Funcs = {&_Start, &_Value, &_End};
  PROGRESS_SetFuncs(&Funcs);
  HEX_EDITOR_CALLBACKS Host = *HEXTEST_Callbacks();
  Host.pfReadMemory = &_ShortRead;
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = Dir.filePath(QStringLiteral("mem.bin"));
  const struct {
    const char* sCase;
    std::function<void(CHexEditor&)> Run;
    QStringList Expected;
  } aCases[] = {
      {"fill of two and a half chunks",
       [](CHexEditor& e) { e.FillMemory(BASE, 0x28000, 2, 0x1234); },
       {"start 0 163840 Filling memory...", "value 65536", "value 131072", "value 163840", "end"}},
      {"save of the memory",
       [&](CHexEditor& e) { e.SaveToFile(BASE, 0x1000, Path); },
       {"start 0 4096 Saving memory to file...", "value 4096", "end"}},
      {"load of that file",
       [&](CHexEditor& e) { e.LoadFromFile(BASE + 0x10, 0x20000, Path); },
       {"start 0 4096 Loading memory from file...", "value 4096", "end"}},
      {"a 4 GiB save ends at the first short chunk; the range is scaled to the bar's",
       [&](CHexEditor& e) { e.SaveToFile(BASE, 0xFFFFFFFFull - BASE + 1, Dir.filePath("big")); },
       {"start 0 1879048192 Saving memory to file...", "end"}},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sCase);
    HEXTEST_Reset();
    _Progress.clear();
    auto p =
        std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), QStringLiteral("Progress"), &Host);
    c.Run(*p);
    EXPECT_EQ(c.Expected, _Progress);
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
  }
  EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("big"))));
  PROGRESS_SetFuncs(nullptr);
}

namespace {

// The status bar of a shown window, the paints its progress bar received and the host calls
// after which a cancel arrives; what the bar showed when that call came.
struct CANCEL_SETUP {
  CStatusBar* pBar = nullptr;
  QProgressBar* pProgress = nullptr;
  int Paints = 0;
  int Calls = 0;
  int CancelAt = 0;
  int ShownValue = -1; // the progress bar's value at the canceling call
  int ShownPaints = 0; // its paints by then
};
CANCEL_SETUP _Cancel;

struct PAINT_COUNTER : QObject {
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Paint) ++_Cancel.Paints;
    return false;
  }
};

// Each host access counts; at the chosen one the user's cancel reaches the status bar.
void _CountCall() {
  if (++_Cancel.Calls != _Cancel.CancelAt) return;
  _Cancel.ShownValue = _Cancel.pProgress->value();
  _Cancel.ShownPaints = _Cancel.Paints;
  QMetaObject::invokeMethod(_Cancel.pBar, "OnButtonCancelClicked");
}
int _CancelingRead(const HEX_EDITOR_MEM_ACCESS* pReq, U8* pData, U8* pStatus) {
  _CountCall();
  return HEXTEST_Callbacks()->pfReadMemory(pReq, pData, pStatus);
}
int _CancelingWrite(const HEX_EDITOR_MEM_ACCESS* pReq, const U8* pData) {
  _CountCall();
  return HEXTEST_Callbacks()->pfWriteMemory(pReq, pData);
}

QByteArray _FileBytes(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

// The loops hold the event loop, yet the status bar shows their progress as they go, and a
// cancel stops them after the chunk under way: a save leaves an earlier file as it was and no
// file of its own, a load or fill keeps what it wrote; neither logs the command that would
// repeat the whole operation. A cancel after the last chunk changes nothing.
TEST(HexEditorProgress, CancelStopsBetweenChunks) {
  HEXTEST_App();
  APP_SetGuiThread();
  QMainWindow Window;
  _Cancel = CANCEL_SETUP();
  _Cancel.pBar = CStatusBar::GetInstance(&Window);
  Window.setStatusBar(_Cancel.pBar);
  Window.resize(600, 200);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  _Cancel.pProgress = _Cancel.pBar->findChild<QProgressBar*>(QStringLiteral("progressBar"));
  ASSERT_NE(nullptr, _Cancel.pProgress);
  PAINT_COUNTER Counter;
  _Cancel.pProgress->installEventFilter(&Counter);
  HEX_EDITOR_CALLBACKS Host = *HEXTEST_Callbacks();
  Host.pfReadMemory = &_CancelingRead;
  Host.pfWriteMemory = &_CancelingWrite;
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Kept = Dir.filePath(QStringLiteral("kept.bin"));
  const QString Source = Dir.filePath(QStringLiteral("source.bin"));
  const QByteArray SourceBytes(0x30000, '\x5A');
  {
    QFile f(Source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(SourceBytes);
  }
  const struct {
    const char* sCase;
    int CancelAt; // host call during which the cancel arrives
    std::function<void(CHexEditor&)> Run;
    int NumWrites;        // writes the host received
    QByteArray KeptBytes; // the earlier file afterwards
    const char* sLog;     // the one log line
  } aCases[] = {
      {"save canceled during the second of three chunks", 2,
       [&](CHexEditor& e) { e.SaveToFile(BASE, 0x30000, Kept); }, 0, "earlier",
       "2: memory save canceled: no file written"},
      {"load canceled during the second of three chunks", 2,
       [&](CHexEditor& e) { e.LoadFromFile(BASE, 0x40000, Source); }, 2, "earlier",
       "2: memory load canceled after 0x20000 of 0x30000 bytes"},
      {"fill canceled during the second of three chunks", 2,
       [](CHexEditor& e) { e.FillMemory(BASE, 0x30000, 4, 0x11223344); }, 2, "earlier",
       "2: memory fill canceled after 0x20000 of 0x30000 bytes"},
      {"a cancel during the last chunk completes the save", 3,
       [&](CHexEditor& e) { e.SaveToFile(BASE, 0x30000, Kept); }, 0, QByteArray(0x30000, '\x07'),
       "1: Target.SaveMemory (\"KEPT\", 0x20000000, 0x30000);"},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sCase);
    HEXTEST_HOST& Mem = HEXTEST_Reset();
    Mem.Memory = QByteArray(0x30000, '\x07');
    Mem.Status = QByteArray(0x30000, (char)MEMCACHE_VALID);
    {
      QFile f(Kept);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("earlier");
    }
    _Cancel.Calls = 0;
    _Cancel.CancelAt = c.CancelAt;
    _Cancel.Paints = 0;
    _Cancel.ShownValue = -1;
    auto p =
        std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), QStringLiteral("Cancel"), &Host);
    c.Run(*p);
    EXPECT_EQ((int)c.NumWrites, (int)Mem.aWrites.size());
    EXPECT_EQ(c.KeptBytes, _FileBytes(Kept));
    const QStringList Logs = {QString::fromLatin1(c.sLog).replace(QStringLiteral("KEPT"), Kept)};
    EXPECT_EQ(Logs, Mem.Logs);
    const QStringList Files = {QStringLiteral("kept.bin"), QStringLiteral("source.bin")};
    EXPECT_EQ(Files, QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden));
    // Without an event loop the bar showed and painted at least the first chunk done (later
    // ones are painted at most every 50 ms) by the canceling call.
    EXPECT_GE(_Cancel.ShownValue, 0x10000);
    EXPECT_LE(_Cancel.ShownValue, (c.CancelAt - 1) * 0x10000);
    EXPECT_GT(_Cancel.ShownPaints, 0);
    EXPECT_FALSE(_Cancel.pBar->WasCanceled()); // the end of the progress clears it
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
  }
  delete _Cancel.pBar; // hands the progress back to nobody
}
