// The hex editor's view through the real widget over the recording host: layout and line texts,
// scrolling and the cache, cursor movement and selection by keys and mouse, in-place editing by
// typing, and the painted change marks, cursor cells and title.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <cstring>
#include <functional>
#include <memory>

#include "core/hostif.h"
#include "core/memcache.h"
#include "gui/windows/memory/CEditOverlay.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"
#include "tests/gui/windows/memory/hexedit_test_util.h"

namespace {

// The host's reset fills its status and memory arrays by offset, and the cases read them as
// offsets from this address: Memory[0x21] is the byte shown at BASE + 0x21.
const U64 BASE = 0x20000000;
// It lies 0x1000 above BASE, so cases that go up a line or back an item, such as Up to T - 16,
// still have addresses below them.
const U64 T = BASE + 0x1000; // the view of the cursor cases

// The callback below takes no argument, so it cannot reach a test object; the count therefore
// lives at file scope. SetUp clears it, and the cursor cases clear it again just before the action
// they measure.
int _NumNotified = 0;
void _Notified() {
  ++_NumNotified;
}

// The recording host with a status listener.
const HEX_EDITOR_CALLBACKS* _Host() {
  // The table is static because the editor is handed its address and the pointer must outlive this
  // call. It is a copy, so the listener is not added to the table that the screen tests pass in
  // directly. Each call refills it from the recording host, and editors made by _View share it.
  static HEX_EDITOR_CALLBACKS s_Host;
  s_Host = *HEXTEST_Callbacks();
  s_Host.pfNotifyStatusChanged = &_Notified;
  return &s_Host;
}

// An editor whose text area is Cols digit widths wide and shows Lines whole lines, with
// s-byte items of the byte order, its view at Top.
std::unique_ptr<CHexEditor> _View(int Cols, int Lines, int s, int Big, U64 Top) {
  // The order matters: item size and byte order are set first, then the size that decides the
  // bytes per line, and the view is moved last, when the layout has settled.
  auto p =
      std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), QStringLiteral("View"), _Host());
  p->SetToolbarVisible(false);
  p->SetBytesPerItem(s);
  p->BigEndian = Big;
  // The extra half character keeps the width clear of an exact multiple, so rounding cannot cost
  // the last column. With 90 columns the width is 90.5 characters.
  const int Width = Cols * p->CharWidth + p->CharWidth / 2;
  p->Form.pTextEditor->setFixedSize(Width, Lines * p->LineHeight);
  p->show();
  // The new width may arrive through the event loop, hence the wait. EXPECT is used because ASSERT
  // returns without a value and does not compile in a function that returns one.
  EXPECT_TRUE(QTest::qWaitFor([&] { return p->Form.pTextEditor->width() == Width; }, 3000));
  p->MoveView(Top, false);
  return p;
}

// The item texts (hex area) and the characters of a line text.
struct LINE_PARTS {
  // The split drops empty pieces, so the wider gap between groups and the padding at the end add
  // no items here.
  QStringList Items;
  QString Chars;
};
LINE_PARTS _Parts(CHexEditor& e, const QString& Line) {
  // The address takes two digits a byte and two blanks follow it: with 4-byte addresses the hex
  // area starts at column 2 * 4 + 2 = 10. AddrWidth is shared state, so this stays right after a
  // test has widened the addresses.
  const int H0 = 2 * (int)_HexShared().AddrWidth + 2;
  const int C0 = H0 + e.GetHexAreaWidth() + 2;
  return {Line.mid(H0, e.GetHexAreaWidth()).split(QLatin1Char(' '), Qt::SkipEmptyParts),
          Line.mid(C0)};
}

// The key goes to the widget that has the editor's focus: the text area or the edit box.
void _Key(CHexEditor& e, Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
  // QWidget::focusWidget names the child that last asked for the focus, even when the window is
  // not active, so the keys arrive on platforms that never activate it. A null result means that
  // no child has asked yet.
  QWidget* w = e.focusWidget() != nullptr ? e.focusWidget() : e.Form.pTextEditor;
  QTest::keyClick(w, Key, Mods);
}
void _Type(CHexEditor& e, const char* sKeys) {
  for (const char* p = sKeys; *p; ++p) {
    // The target is looked up again for each character: the first digit opens the edit box over
    // the text, and the digits after it have to go there.
    QWidget* w = e.focusWidget() != nullptr ? e.focusWidget() : e.Form.pTextEditor;
    QTest::keyClick(w, *p);
  }
}

// The viewport point at the middle of a text cell.
QPoint _CellPoint(CHexEditor& e, int Line, int Column) {
  // The point is half a cell in from each edge, so a rounding difference of a pixel cannot select
  // the neighbouring cell. Columns count from the start of the line text, with the address
  // included.
  return QPoint(e.Margin + Column * e.CharWidth + e.CharWidth / 2,
                Line * e.LineHeight + e.LineHeight / 2);
}

// Presses at one point, moves to the other and releases there. Both moves go to the end point, so
// the second one must leave the result as it is.
void _Drag(CHexEditor& e, const QPoint& From, const QPoint& To) {
  QWidget* v = e.Form.pTextEditor->viewport();
  QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, From);
  for (const QPoint& At : {To, To}) {
    // A move in mid-drag has no button that caused it but reports the left one as held; the two
    // button arguments say just that.
    QMouseEvent Move(QEvent::MouseMove, At, v->mapToGlobal(At), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(v, &Move);
  }
  QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, To);
}

// Gives each test a freshly reset host and puts the address limits shared by the editors back
// afterwards. Tests that loop over a table reset the host again for each case, since writes and
// logs would otherwise pile up.
class HexViewTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Qt needs its application object before the first widget is made, so this runs once ahead of
    // the whole suite.
    HEXTEST_App();
    APP_SetGuiThread();
  }
  void SetUp() override {
    pHost = &HEXTEST_Reset();
    _NumNotified = 0;
  }
  void TearDown() override {
    // The 64-bit test changes the shared address width, which also moves the columns of later
    // tests. Restoring it here works even when an ASSERT has left the test early.
    _HexShared().AddrWidth = 4;
    _HexShared().MaxAddr = 0xFFFFFFFF;
  }
  HEXTEST_HOST* pHost = nullptr;
};

// The line length steps from 0 to 8 to 16 bytes and does not take values between. The hex width is
// the digits plus one blank between items, with one more blank between groups: 16 one-byte items
// give 32 + 15 + 1 = 48, while two 8-byte items fill a single group and give 32 + 1 = 33.
TEST_F(HexViewTest, BytesPerLineFollowTheWidth) {
  const struct {
    int Cols, Item;
    U32 Bpl;
    int HexWidth;
  } aCases[] = {
      {75, 1, 8, 8 + 16 - 1},        // (75 - 11) / 4.125 = 15
      {120, 1, 16, 16 + 32 - 1 + 1}, // (120 - 11) / 4.125 = 26
      {62, 1, 8, 8 + 16 - 1},        // (62 - 11) / 3.25 = 15.7
      {62, 8, 16, 2 + 32 - 1},       // 8-byte items group by 16: (62 - 11) / 3.1875 = 16
      {90, 2, 16, 8 + 32 - 1 + 1},
      {90, 4, 16, 4 + 32 - 1 + 1},
      {24, 1, 0, 0}, // narrower than 25 digit widths: nothing
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(QStringLiteral("%1 columns, %2-byte items").arg(c.Cols).arg(c.Item).toStdString());
    // Cleared before the editor is made, so the count covers its whole life; the too narrow view
    // must not have asked the host for anything, not even while it was being shown.
    pHost->NumReads = 0;
    auto p = _View(c.Cols, 4, c.Item, 0, BASE);
    EXPECT_EQ(c.Bpl, p->GetBytesPerLine());
    EXPECT_EQ(c.HexWidth, p->GetHexAreaWidth());
    EXPECT_EQ(c.Item == 8 ? 16 : 8, p->GroupSize);
    if (c.Bpl != 0) {
      // The line text has the address, the hex area and one character per byte.
      const QString Line = p->GetLineText(0);
      // For 75 columns this is 8 + 2 + 23 + 2 + 8 = 43 characters: address, gap, hex area, gap and
      // one character for each of the 8 bytes.
      EXPECT_EQ(8 + 2 + c.HexWidth + 2 + (int)c.Bpl, Line.size()) << Line.toStdString();
      EXPECT_EQ(5u * c.Bpl, p->GetVisibleBytes()); // four whole lines and a partial one
    } else {
      EXPECT_EQ(0, pHost->NumReads);
    }
  }
}

// One status in an item decides how the whole item looks. A failed byte gives dashes and wins over
// an unread one, which gives dots: bytes 8 to 11 hold both and show as dashes. A pending byte
// still shows its digits in the hex area, as byte 7 does with 42, but its character is a dot.
TEST_F(HexViewTest, LineTextsShowItemsStatusAndCharacters) {
  const U8 abBytes[] = {0x34, 0x12, 0xAD, 0x7F, 0xA0, 0xE9, 0x41, 0x42};
  // The bytes are chosen for the character column: a control code, a soft hyphen, delete and a
  // no-break space next to printable ones. Bytes 9 and up keep the values that the reset gave
  // them.
  memcpy(pHost->Memory.data(), abBytes, sizeof(abBytes));
  pHost->Status[7] = (char)MEMCACHE_READ_PENDING;
  pHost->Status[8] = (char)MEMCACHE_FAILED;
  pHost->Status[10] = (char)MEMCACHE_NOT_CACHED;
  const struct {
    const char* sCase;
    int Item, Big;
    const char* sItems; // the first line's item texts
  } aCases[] = {
      {"1-byte items", 1, 0, "34 12 AD 7F A0 E9 41 42 -- 40 .. 4E 55 5C 63 6A"},
      {"2-byte little-endian: 0x1234", 2, 0, "1234 7FAD E9A0 4241 ---- .... 5C55 6A63"},
      {"2-byte big-endian", 2, 1, "3412 AD7F A0E9 4142 ---- .... 555C 636A"},
      {"4-byte little-endian", 4, 0, "7FAD1234 4241E9A0 -------- 6A635C55"},
      {"8-byte big-endian", 8, 1, "3412AD7FA0E94142 ----------------"},
  };
  // 0xAD, 0x7F and 0xA0 are dots, 0xE9 is itself; pending, failed and unread bytes are dots.
  const QString Chars = QStringLiteral("4....") + QChar(0xE9) + QStringLiteral("A..@.NU\\cj");
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sCase);
    auto p = _View(90, 4, c.Item, c.Big, BASE);
    // The character column is compared with the same text in each case: it follows the addresses,
    // whatever the item size and byte order.
    const LINE_PARTS Parts = _Parts(*p, p->GetLineText(0));
    EXPECT_EQ(QString::fromLatin1(c.sItems), Parts.Items.join(QLatin1Char(' ')));
    EXPECT_EQ(Chars, Parts.Chars);
    EXPECT_EQ(QStringLiteral("20000000  "), p->GetLineText(0).left(10));
  }
}

TEST_F(HexViewTest, LinesAtTheEndOfTheAddressSpace) {
  // A line crossing MaxAddr shows dots; a line beyond it has no text painted.
  auto p = _View(90, 4, 1, 0, 0xFFFFFFF8);
  // With 16 bytes a line this one would run from 0xFFFFFFF8 to 0x100000007. Its first 8 addresses
  // exist, yet the whole line is shown as unread.
  const LINE_PARTS First = _Parts(*p, p->GetLineText(0));
  EXPECT_EQ(QString(16, QLatin1Char('.')), First.Chars);
  EXPECT_EQ(QStringList(16, QStringLiteral("..")), First.Items);
  EXPECT_EQ(QStringLiteral("FFFFFFF8"), p->GetLineText(0).left(8));
  // No read passes the end of the address space.
  EXPECT_LE(pHost->LastRead.Addr + pHost->LastRead.NumBytes - 1, 0xFFFFFFFFull);
}

// Lines beyond the end of the address space stay blank.
TEST_F(HexViewTest, LinesBeyondTheAddressSpaceAreBlank) {
  auto p = _View(90, 4, 1, 0, 0xFFFFFFF0);
  p->SetCursor(0xFFFFFFF0, 0);
  const QImage Shot = p->Form.pTextEditor->viewport()->grab().toImage();
  const QRgb Base = p->Form.pTextEditor->palette().color(QPalette::Base).rgb();
  auto Blank = [&](int Line) {
    // The bottom of the image is checked too, since a line may be cut off by the edge of the
    // viewport.
    for (int y = Line * p->LineHeight; y < (Line + 1) * p->LineHeight && y < Shot.height(); ++y) {
      for (int x = 0; x < Shot.width(); ++x) {
        // The mask drops the alpha byte, so just the colour is compared.
        if ((Shot.pixel(x, y) & 0xFFFFFF) != (Base & 0xFFFFFF)) return false;
      }
    }
    return true;
  };
  // This is also the check on the test itself: the same function must find ink on a line that has
  // text, or the blank results below would mean nothing.
  EXPECT_FALSE(Blank(0)); // the last line of the space
  EXPECT_TRUE(Blank(1));
  EXPECT_TRUE(Blank(3));
}

// With 8-byte addresses the last line of the space ends the view: the lines after it would
// wrap to address 0 and stay blank; Ctrl+End and Page Down stop at the last page.
TEST_F(HexViewTest, SixtyFourBitAddressSpaceEndsWithoutWrapping) {
  auto p = _View(90, 4, 1, 0, BASE);
  p->SetAddressWidth(8);
  // The address column grows from 8 to 16 digits, so the layout is computed again. A line now
  // needs 16 + 2 + 48 + 2 + 16 = 84 of the 90 columns, and 16 bytes still fit.
  p->Relayout();
  ASSERT_EQ(16u, p->GetBytesPerLine());
  p->MoveView(~0ull - 15, false);
  EXPECT_EQ(QStringLiteral("FFFFFFFFFFFFFFF0  "), p->GetLineText(0).left(18));
  // The view has room for more lines, but just 16 addresses are left from here to the end.
  EXPECT_LE(pHost->LastRead.NumBytes, 16u);
  const QImage Shot = p->Form.pTextEditor->viewport()->grab().toImage();
  const QRgb Base = p->Form.pTextEditor->palette().color(QPalette::Base).rgb() & 0xFFFFFF;
  for (int y = p->LineHeight; y < 2 * p->LineHeight; ++y) {
    for (int x = 0; x < Shot.width(); ++x)
      ASSERT_EQ(Base, Shot.pixel(x, y) & 0xFFFFFF) << x << "," << y;
  }
  p->Form.pTextEditor->setFocus();
  _Key(*p, Qt::Key_End, Qt::ControlModifier);
  // The visible bytes count the partial line at the bottom. With four whole lines and a partial
  // one they are 80, and the top becomes ...FFFF - 79 + 16 = ...FFC0: the last 64 bytes fill the
  // whole lines and the partial one lies past the end.
  const U64 Vb = p->GetVisibleBytes();
  EXPECT_EQ(~0ull - (Vb - 1) + 16, p->Cache.Address);
  EXPECT_EQ(~0ull, p->Cursor.Address);
  _Key(*p, Qt::Key_PageDown);
  EXPECT_EQ(~0ull - (Vb - 1) + 16, p->Cache.Address);
  EXPECT_EQ(~0ull, p->Cursor.Address);
  // Down and Right both start from the last address, where adding 16 or 1 would wrap round to a
  // low one; the cursor must stay put.
  _Key(*p, Qt::Key_Down);
  _Key(*p, Qt::Key_Right);
  EXPECT_EQ(~0ull, p->Cursor.Address);
}

// The columns are inclusive and count from the start of the line text. Byte 15 of a line of 1-byte
// items starts at 15 * 3 + 1 = 46 in the hex area, the 1 being the gap between groups. A
// little-endian 4-byte item shows its lowest address last, at offsets 6 and 7.
TEST_F(HexViewTest, SelectionColumnsCoverTheSelectedDigits) {
  const int H0 = 10;
  const struct {
    const char* sCase;
    int Item;
    U64 Addr, Length;
    int Line;
    int HexFirst, HexLast, CharFirst, CharLast;
  } aCases[] = {
      // 16 bytes a line; 1-byte items: the character column starts at 10 + 48 + 2.
      {"two bytes across lines, first line", 1, BASE + 15, 2, 0, H0 + 46, H0 + 47, 75, 75},
      {"two bytes across lines, second line", 1, BASE + 15, 2, 1, H0, H0 + 1, 60, 60},
      {"little-endian 4-byte item's first byte", 4, BASE, 1, 0, H0 + 6, H0 + 7, 60, 60},
      {"no selection on another line", 1, BASE, 2, 2, -1, -1, -1, -1},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sCase);
    auto p = _View(90, 4, c.Item, 0, BASE);
    p->SelectRange(c.Addr, c.Length);
    int HexFirst, HexLast, CharFirst, CharLast;
    p->_SelectionColumns(c.Line, &HexFirst, &HexLast, &CharFirst, &CharLast);
    EXPECT_EQ(c.HexFirst, HexFirst);
    EXPECT_EQ(c.HexLast, HexLast);
    // The table gives character columns for a 48 wide hex area, where they start at 60. Here they
    // are moved to the real start: with 4-byte items the area is 36 wide, so 60 becomes 48. The
    // value -1 means no column and is not moved.
    const int C0 = H0 + p->GetHexAreaWidth() + 2;
    EXPECT_EQ(c.CharFirst < 0 ? -1 : C0 + (c.CharFirst - 60), CharFirst);
    EXPECT_EQ(c.CharLast < 0 ? -1 : C0 + (c.CharLast - 60), CharLast);
  }
}

// The cases do not build on each other: each gets a reset host and a new editor with 16 bytes a
// line at BASE, so line n of the view holds offsets 16 * n to 16 * n + 15.
TEST_F(HexViewTest, CacheMergesScrollsAndWrites) {
  struct CACHE_CASE {
    const char* sCase;
    std::function<void(CHexEditor&, HEXTEST_HOST&)> Run;
  };
  const CACHE_CASE aCases[] = {
      {"a merge of 0x80000000 bytes changes nothing",
       [](CHexEditor& e, HEXTEST_HOST&) {
         // QByteArray shares its data until one side is written, so this keeps the old bytes even
         // if the merge changes the cache.
         const QByteArray Before = e.Cache.Data;
         const QByteArray Big(16, '\x77');
         // Both pointers have just 16 bytes behind them, and the length is one more than a signed
         // 32-bit integer can hold. The call must therefore give up before it reads through them.
         e.MergeData(BASE, 0x80000000ull, (const U8*)Big.data(), (const U8*)Big.data());
         EXPECT_EQ(Before, e.Cache.Data);
       }},
      {"an unchanged read queues no line and sets no mark",
       [](CHexEditor& e, HEXTEST_HOST&) {
         // Drawing left over from the setup is finished first; what is in DirtyLines afterwards
         // comes from the one Relayout below.
         QCoreApplication::processEvents();
         e.DirtyLines.clear();
         e.Relayout();
         EXPECT_TRUE(e.DirtyLines.isEmpty());
         EXPECT_TRUE(e.ChangeMarks.isEmpty());
       }},
      {"with nothing to read the view is drawn once, not at every relayout",
       [](CHexEditor& e, HEXTEST_HOST&) {
         // Counts the paint events that reach the viewport and returns false, so they are still
         // delivered and the view really draws.
         struct PAINTS : QObject {
           int n = 0;
           bool eventFilter(QObject*, QEvent* pEvent) override {
             n += pEvent->type() == QEvent::Paint ? 1 : 0;
             return false;
           }
         } Paints;
         const U64 Top = e.Cache.Address;
         QWidget* pView = e.Form.pTextEditor->viewport();
         e.Cache.Address = _HexShared().MaxAddr + 1; // past the end: nothing to read
         // This first relayout may repaint, because the view has just lost its bytes. Its paint is
         // let through before the filter goes in, and the two that follow must add none.
         e.Relayout();
         QCoreApplication::processEvents();
         pView->installEventFilter(&Paints);
         e.Relayout();
         e.Relayout();
         QCoreApplication::processEvents();
         EXPECT_EQ(0, Paints.n);
         e.Cache.Address = Top;
         e.Relayout();
         QCoreApplication::processEvents();
         pView->removeEventFilter(&Paints);
         // Bytes to read are back, so the view paints again; this also shows that the filter was
         // counting at all.
         EXPECT_GE(Paints.n, 1);
       }},
      {"a changed byte gets a mark and its line",
       [](CHexEditor& e, HEXTEST_HOST& h) {
         e.DirtyLines.clear();
         h.Memory[0x21] = (char)(h.Memory[0x21] ^ 0xFF);
         e.Relayout();
         EXPECT_EQ(QSet<int>{2}, e.DirtyLines);
         // The mark's value is its age, and 1 is the newest.
         EXPECT_EQ(1, e.ChangeMarks.value(BASE + 0x21));
         EXPECT_EQ(1, e.ChangeMarks.size());
       }},
      {"uncached then valid: the line without a mark",
       [](CHexEditor& e, HEXTEST_HOST&) {
         e.DirtyLines.clear();
         // The byte loses its cached state but memory stays the same. Its line, 0x31 / 16 = 3, has
         // to be drawn again, yet there is no earlier value to compare with, so it is no change.
         e.Cache.Status[0x31] = (char)MEMCACHE_NOT_CACHED;
         e.Relayout();
         EXPECT_EQ(QSet<int>{3}, e.DirtyLines);
         EXPECT_TRUE(e.ChangeMarks.isEmpty());
       }},
      {"scrolling keeps the shared bytes until the read",
       [](CHexEditor& e, HEXTEST_HOST& h) {
         const QByteArray Before = e.Cache.Data;
         h.Status = QByteArray(h.Status.size(), (char)MEMCACHE_FAILED); // the next read fails
         // The shifts work on a copy, which leaves the editor's own cache and view alone.
         HEX_EDITOR_BLOCK b = e.Cache;
         e._ShiftBlock(&b, 16);
         EXPECT_EQ(BASE + 16, b.Address);
         // Moving up by 16 drops the first 16 bytes and slides the rest down; the 16 freed at the
         // end count as not cached.
         EXPECT_EQ(Before.mid(16), b.Data.left(b.Data.size() - 16));
         EXPECT_EQ(QByteArray(16, (char)MEMCACHE_NOT_CACHED), b.Status.right(16));
         e._ShiftBlock(&b, -32);
         EXPECT_EQ(BASE - 16, b.Address);
         // The block now starts at BASE - 16, so offset 32 is BASE + 16 again. Those bytes were in
         // the block throughout both shifts and must be unharmed.
         EXPECT_EQ(Before.mid(16, 16), b.Data.mid(32, 16));
       }},
      {"ScrollLines back from 0x10 by two lines",
       [](CHexEditor& e, HEXTEST_HOST&) {
         e.MoveView(0x10, false);
         e.SetCursor(0x25, 0);
         // A positive count goes towards address 0. Two lines are 32 bytes: the top would pass 0
         // from 0x10 and stops there, while the cursor still goes the full way, 0x25 - 0x20 =
         // 0x05.
         e.ScrollLines(2);
         EXPECT_EQ(0u, e.Cache.Address);
         EXPECT_EQ(0x05u, e.Cursor.Address);
         e.SetCursor(0x1F, 0);
         // From 0x1F the cursor itself would fall below 0, so it stops at 0 instead of wrapping to
         // a huge address.
         e.ScrollLines(2);
         EXPECT_EQ(0u, e.Cursor.Address);
       }},
      {"ScrollLines near MaxAddr does nothing",
       [](CHexEditor& e, HEXTEST_HOST&) {
         e.MoveView(0xFFFFFFF0, false);
         e.SetCursor(0xFFFFFFF3, 0);
         // One line on from 0xFFFFFFF0 would start past MaxAddr, so neither the view nor the
         // cursor moves.
         e.ScrollLines(-1);
         EXPECT_EQ(0xFFFFFFF0u, e.Cache.Address);
         EXPECT_EQ(0xFFFFFFF3u, e.Cursor.Address);
       }},
      {"ScrollLines towards higher addresses moves the cursor along",
       [](CHexEditor& e, HEXTEST_HOST& h) {
         e.SetCursor(BASE + 3, 1);
         e.ScrollLines(-2);
         EXPECT_EQ(BASE + 32, e.Cache.Address);
         EXPECT_EQ(BASE + 35, e.Cursor.Address);
         // The cache has been read at the new place: its first line is the host's memory from
         // offset 32.
         EXPECT_EQ(h.Memory.mid(32, 16), e.Cache.Data.left(16));
         EXPECT_EQ(QStringLiteral("View @ 20000020"), e.windowTitle());
       }},
      {"the scroll bar shows the top address as a percentage",
       [](CHexEditor& e, HEXTEST_HOST&) {
         // 0x80000000 is half of the 32-bit space, which gives 50 on a bar that runs from 0 to 100
         // whatever the size of the space.
         e.MoveView(0x80000000, false);
         EXPECT_EQ(50, e.Form.pScrollBar->value());
         EXPECT_EQ(100, e.Form.pScrollBar->maximum());
         e.MoveView(0, false);
         EXPECT_EQ(0, e.Form.pScrollBar->value());
       }},
      {"WriteMem of 0 bytes fails with the warning",
       [](CHexEditor& e, HEXTEST_HOST& h) {
         const U8 b = 0;
         EXPECT_EQ(-1, e.WriteMem(BASE, 0, &b));
         EXPECT_EQ(QStringList{"2: failed to write target memory"}, h.Logs);
       }},
      {"PasteData writes the clipboard bytes at the item start",
       [](CHexEditor& e, HEXTEST_HOST& h) {
         e.SetBytesPerItem(4);
         e.SetCursor(BASE + 6, 0);
         // The clipboard takes ownership of the object, so it is not deleted here.
         auto* pMime = new QMimeData;
         pMime->setData(QStringLiteral("application/octet-stream"), QByteArray("\x01\x02\x03", 3));
         QApplication::clipboard()->setMimeData(pMime);
         e.PasteData(QStringLiteral("application/octet-stream"));
         ASSERT_EQ(1u, h.aWrites.size());
         // BASE + 6 lies in the 4-byte item that starts at BASE + 4, and the write begins there.
         // It has the clipboard's 3 bytes and is not filled up to the item size. It is recorded as
         // soon as PasteData returns, without the pause that typed edits have.
         EXPECT_EQ(BASE + 4, h.aWrites[0].Addr);
         EXPECT_EQ(QByteArray("\x01\x02\x03", 3), h.aWrites[0].Data);
       }},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sCase);
    HEXTEST_HOST& Host = HEXTEST_Reset();
    auto p = _View(90, 4, 1, 0, BASE);
    c.Run(*p, Host);
  }
}

// Scrolling by lines moves the pixels of the lines that stay and paints only the rest: what
// the window shows afterwards equals a full paint of the new view.
TEST_F(HexViewTest, ScrolledViewEqualsAFullPaint) {
  auto p = _View(90, 8, 2, 0, BASE + 0x100);
  // The pixels are read back from the screen below, so the window must be shown first. Focus is
  // settled as well, because it changes the colour of the cursor cell.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
  p->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(p.get()));
  p->Form.pTextEditor->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->Form.pTextEditor->hasFocus(); }, 3000));
  p->SetCursor(BASE + 0x125, 1);
  // The selection, 0x118 to 0x147, spans several lines and holds the cursor, so coloured cells
  // have to move along with the text.
  p->SelectRange(BASE + 0x118, 0x30);
  QWidget* v = p->Form.pTextEditor->viewport();
  // Both directions and different distances are taken from one view in turn, so an error left by
  // one scroll would still show after the next. They add up to -2 lines, which is why the view
  // ends 0x20 higher, at BASE + 0x120.
  for (int Lines : {-1, -3, 2, 1, -1}) {
    SCOPED_TRACE(Lines);
    p->ScrollLines(Lines);
    QCoreApplication::processEvents();
    const QPoint At = v->mapTo(p.get(), QPoint(0, 0));
    // This takes what is on the screen, with the moved pixels in it. The grab below makes the
    // viewport paint itself afresh and is the reference.
    const QImage Shown = p->screen()
                             ->grabWindow(p->winId(), At.x(), At.y(), v->width(), v->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage Full = v->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(Full.size(), Shown.size());
    // Glyphs may be rasterized a shade apart from one paint to the next; a line drawn from
    // the wrong bytes or left stale differs in many pixels.
    int Differing = 0, MinX = 9999, MaxX = -1;
    for (int y = 0; y < Full.height(); ++y) {
      for (int x = 0; x < Full.width(); ++x) {
        const QRgb a = Full.pixel(x, y), b = Shown.pixel(x, y);
        const bool Differs = std::abs(qRed(a) - qRed(b)) > 64 ||
                             std::abs(qGreen(a) - qGreen(b)) > 64 ||
                             std::abs(qBlue(a) - qBlue(b)) > 64;
        Differing += Differs;
        // The range of columns goes into the failure message: it tells a bad cell from a bad line.
        if (Differs) MinX = std::min(MinX, x), MaxX = std::max(MaxX, x);
      }
    }
    EXPECT_EQ(0, Differing) << MinX << ".." << MaxX << " char width " << p->CharWidth;
  }
  EXPECT_EQ(BASE + 0x120, p->Cache.Address);
}

// One cursor or selection case: the view, the cursor, what the user does, where it ends.
struct CURSOR_CASE {
  // Addresses are absolute, and Digit 0 is the left digit of a byte. Drive acts on an editor that
  // already has the view, the cursor and the focus; Check looks at whatever else matters and may
  // be null.
  const char* sCase;
  int Item, Big;
  U64 Top, Cursor;
  U8 Digit;
  std::function<void(CHexEditor&)> Drive;
  // Moves follow the order on the screen. A little-endian 4-byte item at T shows T + 3 first and T
  // last, so Right from the second digit of T goes to T + 7, and Left from the first digit of T +
  // 3 goes to T - 4, which pulls the view up by one line of 16.
  U64 ExpTop, ExpCursor;
  U8 ExpDigit;
  std::function<void(CHexEditor&)> Check;
};

TEST_F(HexViewTest, CursorAndSelectionByKeysAndMouse) {
  // The key and modifiers are captured by value, because the returned function runs long after
  // this call has ended.
  auto Key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [k, m](CHexEditor& e) { _Key(e, k, m); };
  };
  // 90 columns: 16 bytes a line; 8 whole lines and a partial one: pages of 0x80 bytes.
  const std::vector<CURSOR_CASE> aCases = {
      {"Right across 4-byte little-endian items", 4, 0, T, T, 1, Key(Qt::Key_Right), T, T + 7, 0,
       nullptr},
      {"Left from the item's first byte to the previous item", 4, 0, T, T + 3, 0, Key(Qt::Key_Left),
       T - 16, T - 4, 1, nullptr},
      {"Right inside a little-endian item", 4, 0, T, T + 3, 1, Key(Qt::Key_Right), T, T + 2, 0,
       nullptr},
      {"digit step on 1-byte items", 1, 0, T, T + 5, 0, Key(Qt::Key_Right), T, T + 5, 1, nullptr},
      {"two digit steps reach the next byte", 1, 0, T, T + 5, 0,
       [](CHexEditor& e) {
         // On a 1-byte item the first press goes from digit 0 to digit 1 and the second one
         // crosses to digit 0 of the next byte.
         _Key(e, Qt::Key_Right);
         _Key(e, Qt::Key_Right);
       },
       T, T + 6, 0, nullptr},
      {"Left on digit 1 stays on the byte", 1, 0, T, T + 5, 1, Key(Qt::Key_Left), T, T + 5, 0,
       nullptr},
      {"big-endian Right goes to the next address", 2, 1, T, T + 5, 1, Key(Qt::Key_Right), T, T + 6,
       0, nullptr},
      {"Up on the top line scrolls", 1, 0, T, T + 5, 1, Key(Qt::Key_Up), T - 16, T - 11, 1,
       nullptr},
      {"Up below bpl does nothing", 1, 0, 0, 5, 0, Key(Qt::Key_Up), 0, 5, 0, nullptr},
      {"Up inside the view", 1, 0, T, T + 37, 0, Key(Qt::Key_Up), T, T + 21, 0, nullptr},
      {"Down at the last whole line scrolls", 1, 0, T, T + 7 * 16 + 3, 0, Key(Qt::Key_Down), T + 16,
       T + 8 * 16 + 3, 0, nullptr},
      {"Down inside the view", 1, 0, T, T + 3, 0, Key(Qt::Key_Down), T, T + 19, 0, nullptr},
      {"Page Up near 0 keeps the column on the first line", 1, 0, 0x40, 0x45, 0,
       Key(Qt::Key_PageUp), 0, 5, 0, nullptr},
      {"Page Down", 1, 0, T, T + 3, 0, Key(Qt::Key_PageDown), T + 0x80, T + 0x83, 0, nullptr},
      {"Home on an unaligned view stays on the line", 1, 0, T + 3, T + 3 + 16 + 9, 1,
       Key(Qt::Key_Home), T + 3, T + 19, 0, nullptr},
      {"End on an unaligned view stays on the line", 1, 0, T + 3, T + 3 + 16 + 9, 0,
       Key(Qt::Key_End), T + 3, T + 34, 1, nullptr},
      {"Home with little-endian items: the first shown byte", 4, 0, T + 2, T + 2 + 16 + 9, 1,
       Key(Qt::Key_Home), T + 2, T + 21, 0, nullptr},
      {"End with little-endian items: the last shown digit", 4, 0, T, T + 5, 0, Key(Qt::Key_End), T,
       T + 12, 1, nullptr},
      {"Ctrl+Home", 4, 0, T, T + 5, 0, Key(Qt::Key_Home, Qt::ControlModifier), 0, 3, 0, nullptr},
      {"Ctrl+End", 4, 0, T, T + 5, 0, Key(Qt::Key_End, Qt::ControlModifier),
       0xFFFFFFFFull - 143 + 16, 0xFFFFFFFCull, 1, nullptr},
      {"a click left of the hex area: the line's first shown byte", 4, 0, T, T, 0,
       [](CHexEditor& e) {
         QTest::mouseClick(e.Form.pTextEditor->viewport(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(e.Margin + 1, 2 * e.LineHeight + 1));
       },
       T, T + 35, 1, nullptr},
      {"a click on a digit", 1, 0, T, T, 0,
       [](CHexEditor& e) {
         QTest::mouseClick(e.Form.pTextEditor->viewport(), Qt::LeftButton, Qt::NoModifier,
                           _CellPoint(e, 1, e.GetHexColumn(T + 16 + 9, 1)));
       },
       T, T + 25, 1, nullptr},
      {"SelectRange of length 0 leaves the selection", 1, 0, T, T, 0,
       [](CHexEditor& e) {
         // The cursor is expected to stay at T throughout: selecting a range does not move it.
         e.SelectRange(T + 4, 4);
         e.SelectRange(T + 20, 0);
       },
       T, T, 0,
       [](CHexEditor& e) {
         EXPECT_EQ(T + 4, e.Selection.Anchor);
         EXPECT_EQ(4u, e.Selection.Length);
       }},
      {"an upward drag over 2-byte items covers them whole", 2, 0, T, T, 0,
       [](CHexEditor& e) {
         // The drag starts inside the item at T + 16 and ends inside the one at T + 14, on the
         // line above.
         _Drag(e, _CellPoint(e, 1, e.GetHexColumn(T + 17, 1)),
               _CellPoint(e, 0, e.GetHexColumn(T + 15, 0)));
       },
       T, T + 15, 0,
       [](CHexEditor& e) {
         // The start and end are widened to whole items: the anchor goes to the high end of its
         // item and the end to the low end of the other, so T + 14 to T + 17 make 4 bytes. The
         // line bounds cover both lines touched, T to T + 31.
         EXPECT_EQ(T + 17, e.Selection.Anchor);
         EXPECT_EQ(T + 14, e.Selection.End);
         EXPECT_EQ(4u, e.Selection.Length);
         EXPECT_EQ(T, e.Selection.FirstLineStart);
         EXPECT_EQ(T + 31, e.Selection.LastLineEnd);
       }},
      {"a press moved by 5 pixels selects nothing", 1, 0, T, T, 0,
       [](CHexEditor& e) {
         // The offset of 3 and 2 is 5 pixels in Qt's Manhattan length. The press still places the
         // cursor on T + 18, but the movement is too short to start a selection.
         const QPoint From = _CellPoint(e, 1, e.GetHexColumn(T + 18, 0));
         _Drag(e, From, From + QPoint(3, 2));
       },
       T, T + 18, 0, [](CHexEditor& e) { EXPECT_EQ(0u, e.Selection.Length); }},
      {"Shift+Right extends the selection", 1, 0, T, T + 2, 1,
       [](CHexEditor& e) {
         // Shift goes down once and stays held over both Right presses.
         _Key(e, Qt::Key_Shift);
         for (int i = 0; i < 2; ++i) {
           // The cursor starts on the second digit of T + 2, so the first press reaches digit 0 of
           // T + 3 and the second digit 1. The selection counts whole bytes and holds both.
           QKeyEvent Press(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
           QApplication::sendEvent(e.Form.pTextEditor, &Press);
         }
       },
       T, T + 3, 1,
       [](CHexEditor& e) {
         EXPECT_EQ(T + 2, e.Selection.Anchor);
         EXPECT_EQ(T + 3, e.Selection.End);
         EXPECT_EQ(2u, e.Selection.Length);
       }},
      {"Escape clears the selection", 1, 0, T, T, 0,
       [](CHexEditor& e) {
         e.SelectRange(T, 8);
         _Key(e, Qt::Key_Escape);
       },
       T, T, 0, [](CHexEditor& e) { EXPECT_EQ(0u, e.Selection.Length); }},
  };
  for (const CURSOR_CASE& c : aCases) {
    SCOPED_TRACE(c.sCase);
    HEXTEST_Reset();
    auto p = _View(90, 8, c.Item, c.Big, c.Top);
    // The expected addresses in the table were worked out for these two numbers, so a different
    // layout stops the test here instead of failing case after case.
    ASSERT_EQ(16u, p->GetBytesPerLine());
    ASSERT_EQ(9u, p->GetVisibleLines());
    p->Form.pTextEditor->setFocus();
    p->SetCursor(c.Cursor, c.Digit);
    // Placing the cursor may notify as well, so the count restarts here and covers the driven
    // action alone.
    _NumNotified = 0;
    c.Drive(*p);
    EXPECT_EQ(c.ExpTop, p->Cache.Address);
    EXPECT_EQ(c.ExpCursor, p->Cursor.Address);
    EXPECT_EQ(c.ExpDigit, p->Cursor.Digit);
    // A notification is required when the cursor has moved; for a case that leaves it in place
    // nothing is claimed either way.
    if (c.ExpCursor != c.Cursor || c.ExpDigit != c.Digit) {
      EXPECT_GT(_NumNotified, 0);
    }
    if (c.Check) c.Check(*p);
  }
}

// One typing case: the view, the cursor, the keys, the writes that reach the host.
struct TYPE_CASE {
  // A null Keys marks the case at the end of the address space, which the loop below handles by
  // itself. The writes are listed in the order in which the host receives them, as bytes in memory
  // order.
  const char* sCase;
  int Item, Big;
  U64 Cursor; // offset from BASE
  U8 Digit;
  std::function<void(CHexEditor&)> Keys;
  std::vector<HEXTEST_WRITE> aWrites;
  std::function<void(CHexEditor&)> Check;
};

TEST_F(HexViewTest, TypingEditsItemsInPlace) {
  // Just the pointer is captured, so the text has to be a literal, which lives as long as the
  // program.
  auto Keys = [](const char* s) { return [s](CHexEditor& e) { _Type(e, s); }; };
  auto Then = [](const char* s, Qt::Key k) {
    return [s, k](CHexEditor& e) {
      _Type(e, s);
      _Key(e, k);
    };
  };
  const std::vector<TYPE_CASE> aCases = {
      {"7F1 over 3A: 7F there, 1 starts the next item",
       1,
       0,
       0x10,
       0,
       Keys("7F1"),
       {{BASE + 0x10, QByteArray("\x7F", 1)}},
       [](CHexEditor& e) {
         // The third digit does not fit the 1-byte item, so it opens the box on the next one.
         // Hiding the box drops that unfinished digit, which leaves 7F as the single write.
         EXPECT_TRUE(e.pEditOverlay->isVisible());
         EXPECT_EQ(QStringLiteral("1"), e.pEditOverlay->text().left(1));
         EXPECT_EQ(BASE + 0x11, e.Cursor.Address);
         e.HideEditOverlay();
       }},
      {"1234 over a 2-byte little-endian item",
       2,
       0,
       0x21,
       0,
       Then("1234", Qt::Key_Return),
       {{BASE + 0x20, QByteArray("\x34\x12", 2)}},
       nullptr},
      {"1234 over a 2-byte big-endian item",
       2,
       1,
       0x20,
       0,
       Then("1234", Qt::Key_Return),
       {{BASE + 0x20, QByteArray("\x12\x34", 2)}},
       nullptr},
      {"4-byte little-endian item from its first byte",
       4,
       0,
       0x30,
       0,
       Then("AB", Qt::Key_Return),
       {{BASE + 0x30, QByteArray("\xAB\x58\x5F\x66", 4)}},
       nullptr},
      {"two edits of one item: one write of the later value",
       1,
       0,
       0x40,
       0,
       [](CHexEditor& e) {
         // Return after one digit leaves the cursor on the second digit of the same byte, so 5
         // sets the high digit and 6 the low one. Both edits fall within one pause, and the host
         // gets 0x56 once.
         _Type(e, "5");
         _Key(e, Qt::Key_Return);
         _Type(e, "6");
         _Key(e, Qt::Key_Return);
       },
       {{BASE + 0x40, QByteArray("\x56", 1)}},
       nullptr},
      {"Return with a digit deleted keeps the item's original digit there",
       2,
       1,
       0x50,
       0,
       [](CHexEditor& e) {
         // The 9 replaces the first digit and Delete removes the one after it. Return fills that
         // gap from the old item, so the first byte becomes 0x91, and the untouched second byte is
         // written along with it.
         _Type(e, "9");
         _Key(e, Qt::Key_Delete);
         _Key(e, Qt::Key_Return);
       },
       {{BASE + 0x50, QByteArray("\x91\x38", 2)}},
       nullptr},
      {"Backspace after the last digit takes that digit back",
       1,
       0,
       0x60,
       0,
       [](CHexEditor& e) {
         // Both digits are in after 12, and Backspace removes the 2 without leaving the item. The
         // 5 then completes it as 0x15.
         _Type(e, "12");
         _Key(e, Qt::Key_Backspace);
         _Type(e, "5");
         _Key(e, Qt::Key_Return);
       },
       {{BASE + 0x60, QByteArray("\x15", 1)}},
       nullptr},
      {"typing past the item at MaxAddr stays there", 1, 0, 0, 0, nullptr, {}, nullptr},
  };
  for (const TYPE_CASE& c : aCases) {
    SCOPED_TRACE(c.sCase);
    HEXTEST_HOST& Host = HEXTEST_Reset();
    Host.Memory[0x10] = 0x3A;
    auto p = _View(90, 8, c.Item, c.Big, BASE);
    if (!c.Keys) {
      // The last item of the address space: the carried digit opens it again.
      p->MoveView(0xFFFFFFF0, false);
      p->Form.pTextEditor->setFocus();
      // Cache offset 15 is 0xFFFFFFFF. Its status is set by hand, so the case does not depend on
      // what the host answered for that address.
      p->Cache.Status[15] = (char)MEMCACHE_VALID;
      p->SetCursor(0xFFFFFFFF, 0);
      // The 12 completes the last item and is queued. The 3 has no next item to go to, so the box
      // opens again on the same address.
      _Type(*p, "123");
      EXPECT_TRUE(p->pEditOverlay->isVisible());
      EXPECT_EQ(0xFFFFFFFFull, p->Cursor.Address);
      EXPECT_EQ(QByteArray("\x12", 1), p->PendingEdits.value(0).Data);
      p->HideEditOverlay();
      // This case ends with the queued edit and skips the wait for a write below.
      continue;
    }
    p->Form.pTextEditor->setFocus();
    p->SetCursor(BASE + c.Cursor, c.Digit);
    c.Keys(*p);
    if (c.Check) c.Check(*p);
    EXPECT_TRUE(Host.aWrites.empty()); // nothing before the pause
    // Finished edits are held in the editor and sent by a timer, so the event loop has to run
    // until the first write arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Host.aWrites.empty(); }, 3000));
    // A fatal check, because the loop below indexes both lists by the same number.
    ASSERT_EQ(c.aWrites.size(), Host.aWrites.size());
    for (size_t i = 0; i < c.aWrites.size(); ++i) {
      EXPECT_EQ(c.aWrites[i].Addr, Host.aWrites[i].Addr);
      EXPECT_EQ(c.aWrites[i].Data.toHex(), Host.aWrites[i].Data.toHex());
    }
  }
}

// Up and Down leave the box just as Escape does: the digit is dropped rather than committed. The
// cached bytes must be as they were, and with nothing pending and the timer stopped no write can
// follow later.
TEST_F(HexViewTest, EscapeAbandonsTheEdit) {
  for (Qt::Key k : {Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down}) {
    HEXTEST_HOST& Host = HEXTEST_Reset();
    auto p = _View(90, 8, 1, 0, BASE);
    p->Form.pTextEditor->setFocus();
    p->SetCursor(BASE + 0x20, 0);
    const QByteArray Before = p->Cache.Data;
    _Type(*p, "7");
    EXPECT_TRUE(p->pEditOverlay->isVisible());
    // The box accepts hex digits only.
    _Type(*p, "g");
    EXPECT_EQ(QStringLiteral("7"), p->pEditOverlay->text().left(1));
    _Key(*p, k);
    EXPECT_FALSE(p->pEditOverlay->isVisible());
    EXPECT_TRUE(p->PendingEdits.isEmpty());
    EXPECT_FALSE(p->EditUpdateTimer.isActive());
    EXPECT_EQ(Before, p->Cache.Data);
    EXPECT_TRUE(Host.aWrites.empty());
  }
}

TEST_F(HexViewTest, CharacterColumnTypingQueuesBytes) {
  HEXTEST_HOST& Host = HEXTEST_Reset();
  auto p = _View(90, 8, 1, 0, BASE);
  p->Form.pTextEditor->setFocus();
  // A click in the character column on the byte at 0x100.
  QTest::mouseClick(p->Form.pTextEditor->viewport(), Qt::LeftButton, Qt::NoModifier,
                    _CellPoint(*p, 2, p->GetAsciiColumn(BASE + 0x20)));
  // The click must have switched typing to the character column; in the hex column an A would be
  // taken as a digit.
  ASSERT_TRUE(p->AsciiActive);
  ASSERT_EQ(BASE + 0x20, p->Cursor.Address);
  _Type(*p, "A");
  EXPECT_EQ(BASE + 0x21, p->Cursor.Address);
  // Backspace sets the byte under the cursor, BASE + 0x21, to zero and then steps back, so the
  // typed A stays.
  _Key(*p, Qt::Key_Backspace);
  EXPECT_EQ(BASE + 0x20, p->Cursor.Address);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Host.aWrites.empty(); }, 3000));
  // The two neighbouring bytes are joined into one write. The expected data is given with its
  // length because a zero byte would end a C string.
  ASSERT_EQ(1u, Host.aWrites.size());
  EXPECT_EQ(BASE + 0x20, Host.aWrites[0].Addr);
  EXPECT_EQ(QByteArray("\x41\x00", 2), Host.aWrites[0].Data);
}

// The share of a rectangle's pixels that pass the test.
double _Share(const QImage& Image, const QRect& Rect, const std::function<bool(QRgb)>& Test) {
  // Both edges are included, since QRect's right and bottom are the last pixels inside it. An
  // empty rectangle gives 0 instead of a division by zero. The image must contain the whole
  // rectangle.
  int n = 0, Hits = 0;
  for (int y = Rect.top(); y <= Rect.bottom(); ++y) {
    for (int x = Rect.left(); x <= Rect.right(); ++x) {
      ++n;
      Hits += Test(Image.pixel(x, y)) ? 1 : 0;
    }
  }
  return n != 0 ? (double)Hits / n : 0.0;
}

bool _Reddish(QRgb c) {
  // The margin of 60 over both other channels also catches the paler shades at the edges of a
  // smoothed glyph, but no grey.
  return qRed(c) > qGreen(c) + 60 && qRed(c) > qBlue(c) + 60;
}

} // namespace

// Pixels of the real viewport (run under Xvfb as well): a changed byte's digits are painted in
// the newest change-mark colour until three refresh ticks have passed; the cursor cell is
// highlighted in both columns; the title names the refresh and the zone.
TEST(HexEditorScreen, ChangeMarksCursorCellsAndTitle) {
  HEXTEST_App();
  APP_SetGuiThread();
  HEXTEST_HOST& Host = HEXTEST_Reset();
  auto p = std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), QStringLiteral("Memory 1"),
                                        HEXTEST_Callbacks());
  p->SetBytesPerItem(1);
  p->resize(760, 300);
  p->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
  p->MoveView(BASE, false);
  const U64 Changed = BASE + 0x12;
  // The old byte was read by MoveView, so the relayout finds a different one and marks it.
  Host.Memory[0x12] = (char)(Host.Memory[0x12] ^ 0x5A);
  p->Relayout();
  ASSERT_EQ(1, p->ChangeMarks.value(Changed));
  // Gives the pixel rectangle of a byte in one of the two columns: two characters wide in the hex
  // area, one in the character column.
  auto Cell = [&p](U64 Addr, bool Hex) {
    const int Line = p->GetLineOfAddress(Addr);
    const int Col = Hex ? p->GetHexColumn(Addr, 0) : p->GetAsciiColumn(Addr);
    return QRect(p->Margin + Col * p->CharWidth, Line * p->LineHeight, (Hex ? 2 : 1) * p->CharWidth,
                 p->LineHeight);
  };
  QImage Shot = p->Form.pTextEditor->viewport()->grab().toImage();
  // Strokes cover a small part of a cell and their edges are blended, so a single pixel of nearly
  // pure red is enough.
  EXPECT_GT(_Share(Shot, Cell(Changed, true),
                   [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }),
            0.0);
  EXPECT_EQ(0.0, _Share(Shot, Cell(Changed + 1, true), _Reddish));
  for (int Tick = 0; Tick < 3; ++Tick) {
    // The slot is called by name through Qt's meta-object system, which gives exact ticks without
    // waiting for a timer. Memory no longer changes, so each tick just ages the mark until it is
    // gone.
    EXPECT_TRUE(QMetaObject::invokeMethod(p.get(), "OnAutoUpdateTimerTimeout"));
  }
  Shot = p->Form.pTextEditor->viewport()->grab().toImage();
  EXPECT_EQ(0.0, _Share(Shot, Cell(Changed, true), _Reddish));
  EXPECT_EQ(0.0, _Share(Shot, Cell(Changed, false), _Reddish));

  p->SetCursor(BASE + 0x21, 0);
  Shot = p->Form.pTextEditor->viewport()->grab().toImage();
  const QString Dir = QStringLiteral(TAVIO_SCREENSHOT_DIR);
  QDir().mkpath(Dir);
  // The picture is for people to look at and its saving is not checked. The platform name keeps
  // runs on different platforms from overwriting each other's file.
  Shot.save(Dir +
            QStringLiteral("/HexEditorScreen_Cursor_%1.png").arg(QGuiApplication::platformName()));
  // The window may or may not be active here, and the palette has a highlight colour for each
  // state, so either one counts.
  const QRgb aHighlight[2] = {
      QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb(),
      QApplication::palette().color(QPalette::Inactive, QPalette::Highlight).rgb()};
  auto IsHighlight = [&aHighlight](QRgb c) {
    return qRgb(qRed(c), qGreen(c), qBlue(c)) == aHighlight[0] ||
           qRgb(qRed(c), qGreen(c), qBlue(c)) == aHighlight[1];
  };
  for (bool Hex : {true, false}) {
    QRect r = Cell(BASE + 0x21, Hex);
    if (Hex) r.setWidth(p->CharWidth); // the cursor's digit only
    // The glyph is drawn over the highlight, so not the whole cell can have that colour; more than
    // 0.4 of it must.
    EXPECT_GT(_Share(Shot, r, IsHighlight), 0.4) << (Hex ? "hex" : "character");
    EXPECT_EQ(0.0, _Share(Shot, Cell(BASE + 0x23, Hex), IsHighlight));
  }

  p->SetToolbarVisible(true);
  // These are the parts of the long title: a running target with a refresh rate, and a zone name.
  p->TargetRunning = 1;
  p->SetRefreshRateText(QStringLiteral(" 500 ms"));
  p->SetRefreshInterval(500);
  strcpy(p->acMemZone, "AHB");
  p->UpdateTitle();
  EXPECT_EQ(QStringLiteral("Memory 1 @ 20000000, 500 ms refresh, Zone: AHB"), p->windowTitle());
  p->SetRefreshInterval(0);
}

// What the screen shows (run under Xvfb as well): the cursor cell inside the selection is
// painted in its own colour while the text area has the focus and in the highlight colour
// without it; losing and regaining the focus repaints it, with no other change to the view.
TEST(HexEditorScreen, FocusChangeRepaintsTheCursorCell) {
  HEXTEST_App();
  APP_SetGuiThread();
  HEXTEST_Reset();
  auto p = std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), QStringLiteral("Memory 1"),
                                        HEXTEST_Callbacks());
  p->SetBytesPerItem(1);
  p->SetToolbarVisible(true);
  p->resize(760, 300);
  p->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
  p->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(p.get()));
  p->MoveView(BASE, false);
  QWidget* v = p->Form.pTextEditor->viewport();
  p->Form.pTextEditor->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->Form.pTextEditor->hasFocus(); }, 3000));
  p->SetCursor(BASE + 0x21, 0);
  // The selection runs from 0x18 to 0x27, so the cursor at 0x21 lies well inside it.
  p->SelectRange(BASE + 0x18, 0x10);
  // The cursor's digit in the hex area, read from the window as shown.
  const QRect Digit(p->Margin + p->GetHexColumn(BASE + 0x21, 0) * p->CharWidth,
                    p->GetLineOfAddress(BASE + 0x21) * p->LineHeight, p->CharWidth, p->LineHeight);
  auto ShownShare = [&](QRgb Colour) {
    const QPoint At = v->mapTo(p.get(), QPoint(0, 0));
    // The pixels come from the screen and not from QWidget::grab, which would paint the viewport
    // anew and so hide a repaint that never happened.
    const QImage Shown =
        p->screen()->grabWindow(p->winId(), At.x(), At.y(), v->width(), v->height()).toImage();
    return _Share(Shown, Digit,
                  [Colour](QRgb c) { return qRgb(qRed(c), qGreen(c), qBlue(c)) == Colour; });
  };
  const QRgb InSelection = qRgb(0x77, 0x88, 0x99);
  const QRgb Inactive =
      QApplication::palette().color(QPalette::Inactive, QPalette::Highlight).rgb();
  // If the palette's colour equalled the special one, the checks below could not tell the two
  // states apart.
  ASSERT_NE(InSelection, Inactive);
  // Painting follows the focus change through the event loop, so the screen is polled until the
  // colour appears.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShownShare(InSelection) > 0.4; }, 3000));
  p->Form.pAddrBox->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->Form.pAddrBox->hasFocus(); }, 3000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return ShownShare(Inactive) > 0.4 && ShownShare(InSelection) == 0.0; }, 3000));
  p->Form.pTextEditor->setFocus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShownShare(InSelection) > 0.4; }, 3000));
  EXPECT_EQ(BASE + 0x21, p->Cursor.Address);
  EXPECT_EQ(0x10u, p->Selection.Length);
}
