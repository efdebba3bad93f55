// The hex editor's cursor and selection: the mapping between text cells and addresses, the
// cursor movements of the keys and the mouse, and the selection operations.
#include <QPlainTextEdit>
#include <algorithm>
#include <climits>

#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"

namespace {

// Maps text cells to addresses and back, and moves the cursor and the selection on that basis. The
// geometry depends on the top address in Cache, the item and group sizes and the byte order, so a
// new top has to be in place before lines are computed. Key and mouse handlers work out a target
// address and pass it to SetCursor, which redraws the affected lines, or scroll or move the top
// first. Selection ends are inclusive and may lie in either order, and a length of 0 means that
// nothing is selected.
U64 _Clamp(U64 Addr) {
  const U64 Max = _HexShared().MaxAddr;
  return Addr > Max ? Max : Addr;
}

// Addr + n, held at MaxAddr.
U64 _AddClamped(U64 Addr, U64 n) {
  const U64 r = Addr + n;
  // A sum smaller than Addr has wrapped around 64 bits. _Clamp alone would miss this, as the
  // wrapped value looks like a valid low address.
  return r < Addr ? _HexShared().MaxAddr : _Clamp(r);
}

// Two digits per address byte and two more columns: with 4-byte addresses the hex area starts at
// column 10.
int _HexStart() {
  return (int)(2 * _HexShared().AddrWidth + 2);
}

} // namespace

//
// Cells and addresses
//

U64 CHexEditor::GetLineStart(U64 Addr) const {
  const U64 Bpl = GetBytesPerLine();
  if (Bpl == 0) return Addr;
  // Lines start at the top address plus multiples of the bytes per line.
  const U64 Start = Addr - (Addr - Cache.Address % Bpl) % Bpl;
  // With the top at 0x1004 and 16 bytes per line, address 0x1010 belongs to the line at 0x1004.
  // Address 2 lies before the first such line; the subtraction wraps to a huge value, and the line
  // is taken to start at 0.
  return Start > Addr ? 0 : Start;
}

// Gives -1 above the top address, but there is no lower limit: a line below the view still gets
// its number, and callers check visibility themselves.
int CHexEditor::GetLineOfAddress(U64 Addr) const {
  const U64 Bpl = GetBytesPerLine();
  if (Bpl == 0 || Addr < Cache.Address) return -1;
  const U64 Line = (Addr - Cache.Address) / Bpl;
  return Line > (U64)INT_MAX ? -1 : (int)Line;
}

int CHexEditor::GetByteDisplayIndex(U64 Addr) const {
  const U64 s = BytesPerItem;
  if (s == 0) return 0;
  const U64 o = Addr - GetLineStart(Addr);
  // For 4-byte little-endian items the lowest address is shown last, at index 3; for big-endian
  // items it comes first, at index 0.
  return (int)(BigEndian ? o % s : s - 1 - o % s);
}

int CHexEditor::GetHexColumn(U64 Addr, U8 Digit) const {
  const int s = BytesPerItem;
  if (s == 0) return _HexStart();
  const int o = (int)(Addr - GetLineStart(Addr));
  const int k = o / s, p = GetByteDisplayIndex(Addr);
  const int g = GroupSize != 0 ? o / GroupSize : 0;
  // Two digits per byte, one blank per preceding item and one more per preceding group. With the
  // hex area at column 10, little-endian 4-byte items and groups of 8, offset 5 gives k = 1, p =
  // 2, g = 0 and column 10 + 12 + 1 = 23.
  return _HexStart() + 2 * (k * s + p) + k + g + Digit;
}

int CHexEditor::GetAsciiColumn(U64 Addr) const {
  return _HexStart() + GetHexAreaWidth() + 2 + (int)(Addr - GetLineStart(Addr));
}

U8 CHexEditor::GetDigitAtColumn(int Column) const {
  const int H0 = _HexStart(), C0 = H0 + GetHexAreaWidth() + 2;
  const int s = BytesPerItem;
  if (Column < H0 || Column >= C0 || s == 0) return 1;
  const int Cw = 2 * s + 1, Gw = (GroupSize / s) * Cw + 1;
  // Taking one column off per completed group leaves equal item cells. With 4-byte items in groups
  // of 8, a group is 19 columns wide, so e = 19 becomes 18, the first digit of the third item.
  int e = Column - H0;
  e -= e / Gw;
  const int i = e % Cw;
  // The blank behind an item counts as the second digit, as do columns outside the hex area.
  return i == 2 * s ? 1 : (U8)(i % 2);
}

// Line and Column may be negative, as they are for points above or left of the text; line -1 is
// the line just before the top address.
U64 CHexEditor::GetAddressAtCell(int Line, int Column) const {
  const int H0 = _HexStart(), C0 = H0 + GetHexAreaWidth() + 2;
  const int s = BytesPerItem;
  const I64 Bpl = GetBytesPerLine();
  if (s == 0 || Bpl == 0) return Cache.Address;
  const int Cw = 2 * s + 1, Gw = (GroupSize / s) * Cw + 1;
  // 1: left of the hex area counts as the first character of the first item.
  int e = Column < H0 ? 0 : Column - H0;
  e -= e / Gw;
  const int d = e / Cw;
  // Mirrored below for little-endian items: with 4 bytes, the first digit turns from 0 into 7 and
  // so into byte 3. The blank, 8, turns into -1, which the division truncates to byte 0, the one
  // shown last.
  int i = e % Cw;
  // 2: little-endian items show their last byte first.
  if (!BigEndian) i = 2 * s - 1 - i;
  // 3: in the hex area the item's byte; after it the character column's byte of the line.
  const I64 o = i / 2 + (I64)d * s;
  const I64 c = std::clamp<I64>(Column - C0, 0, Bpl - 1);
  const I64 Offset = (I64)Line * Bpl + (o < Bpl ? o : c);
  // 4: limited to the address space.
  if (Offset < 0) return (U64)(-Offset) > Cache.Address ? 0 : Cache.Address - (U64)(-Offset);
  return _AddClamped(Cache.Address, (U64)Offset);
}

//
// The cursor
//

void CHexEditor::NotifyStatusChanged() {
  if (Callbacks.pfNotifyStatusChanged) Callbacks.pfNotifyStatusChanged();
}

void CHexEditor::_MarkLineDirty(U64 Addr) {
  const int Line = GetLineOfAddress(Addr);
  if (IsLineVisible(Line)) DirtyLines.insert(Line);
}

void CHexEditor::SetCursor(U64 Addr, U8 Digit) {
  // The old line is marked before the address changes and the new one after, so a single update
  // erases the cursor in one place and draws it in the other.
  _MarkLineDirty(Cursor.Address);
  Cursor.Address = _Clamp(Addr);
  Cursor.Digit = Digit ? 1 : 0;
  _MarkLineDirty(Cursor.Address);
  _UpdateDirtyLines();
  UpdateActionStates();
  NotifyStatusChanged();
}

void CHexEditor::SetCursorFromPoint(const QPoint& Pos) {
  const int Line = LineHeight > 0 ? Pos.y() / LineHeight : -1;
  const int Column = CharWidth > 0 && Pos.x() >= Margin ? (Pos.x() - Margin) / CharWidth : -1;
  SetCursor(GetAddressAtCell(Line, Column), GetDigitAtColumn(Column));
  NotifyStatusChanged();
}

// Scrolls by the lines (as ScrollLines) and puts the cursor on the target.
void CHexEditor::_MoveCursorWithScroll(U64 Target, U8 Digit, int Lines) {
  // Scrolling comes first because SetCursor works out the line to redraw from the top address.
  ScrollLines(Lines);
  SetCursor(Target, Digit);
}

void CHexEditor::OnKeyUpPressed() {
  const U64 Bpl = GetBytesPerLine();
  // In the first line's worth of addresses there is nothing above to move to.
  if (Bpl == 0 || Cursor.Address < Bpl) return;
  if (GetLineOfAddress(Cursor.Address) > 0) {
    SetCursor(Cursor.Address - Bpl, Cursor.Digit);
  } else {
    ScrollLines(1);
  }
}

void CHexEditor::OnKeyDownPressed() {
  const U64 Bpl = GetBytesPerLine();
  const U64 Max = _HexShared().MaxAddr;
  // Written as a subtraction because Cursor.Address + Bpl could wrap at the top of a 64-bit
  // address space.
  if (Bpl == 0 || Cursor.Address > Max - Bpl) return;
  // The last whole line scrolls instead of moving the cursor out of view.
  if (GetLineOfAddress(Cursor.Address) >= (int)GetVisibleLines() - 2) {
    ScrollLines(-1);
  } else {
    SetCursor(Cursor.Address + Bpl, Cursor.Digit);
  }
}

void CHexEditor::OnKeyRightPressed() {
  const U64 Bpl = GetBytesPerLine(), Top = Cache.Address, s = BytesPerItem;
  const U64 Max = _HexShared().MaxAddr, a = Cursor.Address;
  if (Bpl == 0 || s == 0) return;
  if (AsciiActive) {
    const U64 Last = Cache.Size != 0 ? _AddClamped(Top, Cache.Size - 1) : Top;
    // In the character column the cursor moves without scrolling as long as more than a line of
    // the cached data follows it.
    if (a + Bpl < Last) {
      SetCursor(a + 1, Cursor.Digit);
    } else if (_AddClamped(Top, std::max<U64>(GetVisibleBytes(), 1) - 1) < Max && a < Max) {
      _MoveCursorWithScroll(a + 1, Cursor.Digit, -1);
    }
    return;
  }
  // Each byte has two cursor positions; the address changes only after the second digit.
  if (Cursor.Digit == 0) {
    SetCursor(a, 1);
    return;
  }
  // The next byte as shown: little-endian items show their bytes from the last to the first.
  U64 Target;
  if (BigEndian) {
    Target = _AddClamped(a, 1);
  } else if ((a - Top) % s != 0) {
    Target = a - 1;
  } else {
    // From the last byte shown to the first one of the next item: with the top at 0x1000 and
    // 4-byte items, 0x1000 is followed by 0x1007.
    Target = _AddClamped(a, 2 * s - 1);
  }
  const U64 LastLineStart = Top + GetVisibleBytes() - Bpl;
  if (Target > LastLineStart) {
    _MoveCursorWithScroll(Target, 0, -1);
  } else {
    SetCursor(Target, 0);
  }
}

void CHexEditor::MoveCursorLeft() {
  const U64 Top = Cache.Address, s = BytesPerItem, a = Cursor.Address;
  if (s == 0) return;
  if (AsciiActive) {
    if (a > Top) {
      SetCursor(a - 1, Cursor.Digit);
    } else if (Top != 0 && a != 0) {
      _MoveCursorWithScroll(a - 1, Cursor.Digit, 1);
    }
    return;
  }
  if (Cursor.Digit == 1) {
    SetCursor(a, 0);
    return;
  }
  // The previous byte as shown.
  U64 Target;
  if (BigEndian) {
    if (a == 0) return;
    Target = a - 1;
  } else if ((a - Top) % s == s - 1) {
    // The reverse of the step to the right: 0x1007 goes back to 0x1000. Too close to address 0 for
    // a previous item, the target is held at 0.
    Target = a >= 2 * s - 1 ? a - (2 * s - 1) : 0;
  } else {
    Target = _AddClamped(a, 1);
  }
  if (Target >= Top) {
    SetCursor(Target, 1);
  } else if (Top != 0) {
    _MoveCursorWithScroll(Target, 1, 1);
  }
}

// A new top address: the cache is reset and read again.
void CHexEditor::_MoveTop(U64 Top) {
  const U64 Max = _HexShared().MaxAddr;
  HideEditOverlay();
  // Max + 1 cannot overflow here: with a full 64-bit address space no Top is greater than Max.
  Cache.Address = Top > Max ? Max + 1 : Top;
  _ResetBlock(&Cache);
  Relayout();
  UpdateTitle();
}

void CHexEditor::OnKeyPageUpPressed() {
  const U64 Bpl = GetBytesPerLine(), Top = Cache.Address;
  // One line less than the view holds, so a line of the old page stays visible for orientation.
  const U64 Page = (U64)std::max(0, (int)GetVisibleLines() - 1) * Bpl;
  const U64 NewTop = Top >= Page ? Top - Page : 0;
  // Set directly, without SetCursor, because the whole view is redrawn below. If less than a page
  // lies above, the cursor goes to the first line and keeps its offset within it.
  Cursor.Address = Cursor.Address >= Page ? Cursor.Address - Page
                                          : (Bpl != 0 ? Cursor.Address % Bpl : Cursor.Address);
  if (NewTop != Top) {
    _MoveTop(NewTop);
  } else {
    RepaintAll();
  }
  UpdateActionStates();
  NotifyStatusChanged();
}

void CHexEditor::OnKeyPageDownPressed() {
  const U64 Bpl = GetBytesPerLine(), Top = Cache.Address, Vb = GetVisibleBytes();
  const U64 Max = _HexShared().MaxAddr;
  if (Bpl == 0 || Vb == 0) return;
  const U64 Page = (U64)std::max(0, (int)GetVisibleLines() - 1) * Bpl;
  U64 NewTop = _AddClamped(Top, Page);
  const U64 LastTop = Max - (Vb - 1) + Bpl; // the top of the last page
  if (NewTop > LastTop) NewTop = LastTop;
  const U64 a = Cursor.Address;
  // Past the end, or after wrapping, the cursor lands in the last line at the same offset: with
  // Max 0xFFFFFFFF and 16 bytes per line, 0xFFFFFF84 goes to 0xFFFFFFF4.
  Cursor.Address = a + Page < a || a + Page > Max ? a % Bpl + Max - (Bpl - 1) : a + Page;
  if (NewTop > Top) {
    _MoveTop(NewTop);
  } else {
    RepaintAll();
  }
  UpdateActionStates();
  NotifyStatusChanged();
}

// Home and End keep to the line as shown, which starts at the top address plus multiples of
// the bytes per line, and to the first and last digit shown in either byte order.
void CHexEditor::MoveCursorToLineStart() {
  const U64 Bpl = GetBytesPerLine(), s = BytesPerItem;
  if (Bpl == 0 || s == 0) return;
  const U64 Start = GetLineStart(Cursor.Address);
  SetCursor(BigEndian ? Start : _AddClamped(Start, s - 1), 0);
}

void CHexEditor::MoveCursorToLineEnd() {
  const U64 Bpl = GetBytesPerLine(), s = BytesPerItem;
  if (Bpl == 0 || s == 0) return;
  const U64 Last = _AddClamped(GetLineStart(Cursor.Address), Bpl - 1);
  // For a line at 0x1000 with 16 bytes in little-endian 4-byte items, End goes to 0x100C, while
  // Home goes to 0x1003.
  SetCursor(BigEndian ? Last : (Last >= s - 1 ? Last - (s - 1) : 0), 1);
}

void CHexEditor::GoToFirstAddress() {
  // At least 1, so that s - 1 below cannot wrap.
  const U64 s = std::max<U64>(BytesPerItem, 1);
  _MoveTop(0);
  SetCursor(BigEndian ? 0 : s - 1, 0);
  RepaintAll();
}

void CHexEditor::GoToLastAddress() {
  const U64 Vb = GetVisibleBytes(), Bpl = GetBytesPerLine();
  const U64 Max = _HexShared().MaxAddr, s = std::max<U64>(BytesPerItem, 1);
  if (Vb == 0) return;
  _MoveTop(Max - (Vb - 1) + Bpl);
  // In little-endian order the last digit shown belongs to the lowest byte of the last item:
  // 0xFFFFFFFC for 4-byte items below 0xFFFFFFFF.
  SetCursor(BigEndian ? Max : Max - s + 1, 1);
  RepaintAll();
}

//
// The selection
//

void CHexEditor::UpdateSelectionLines() {
  const U64 Lo = std::min(Selection.Anchor, Selection.End);
  const U64 Hi = std::max(Selection.Anchor, Selection.End);
  const U64 Bpl = GetBytesPerLine();
  if (Bpl == 0) {
    Selection.FirstLineStart = Lo;
    Selection.LastLineEnd = Hi;
    return;
  }
  Selection.FirstLineStart = GetLineStart(Lo);
  Selection.LastLineEnd = _AddClamped(GetLineStart(Hi), Bpl - 1);
}

// Widens both ends to whole items and keeps the direction. With 4-byte items, an anchor at 0x1006
// and an end at 0x1001 become 0x1007 and 0x1000, a length of 8.
void CHexEditor::NormalizeSelection() {
  const U64 s = std::max<U64>(BytesPerItem, 1);
  if (Selection.End < Selection.Anchor) {
    Selection.Anchor = _AddClamped(AlignToItem(Selection.Anchor), s - 1);
    Selection.End = AlignToItem(Selection.End);
  } else {
    Selection.End = _AddClamped(AlignToItem(Selection.End), s - 1);
    Selection.Anchor = AlignToItem(Selection.Anchor);
  }
  Selection.Length =
      std::max(Selection.Anchor, Selection.End) - std::min(Selection.Anchor, Selection.End) + 1;
  UpdateSelectionLines();
}

void CHexEditor::SetSelectionCells(const QPoint* pAnchorCell, const QPoint* pEndCell) {
  // A cell is (column, line).
  if (pAnchorCell) Selection.Anchor = GetAddressAtCell(pAnchorCell->y(), pAnchorCell->x());
  // A null cell leaves that end as it is, which is how a drag moves the end while the anchor
  // stays.
  if (pEndCell) Selection.End = GetAddressAtCell(pEndCell->y(), pEndCell->x());
  Selection.Length =
      std::max(Selection.Anchor, Selection.End) - std::min(Selection.Anchor, Selection.End) + 1;
  UpdateSelectionLines();
  RepaintAll();
  NotifyStatusChanged();
}

void CHexEditor::SetSelectionEnd(const QPoint& Pos) {
  const QPoint Cell(CharWidth > 0 && Pos.x() >= Margin ? (Pos.x() - Margin) / CharWidth : -1,
                    LineHeight > 0 ? Pos.y() / LineHeight : -1);
  SetSelectionCells(nullptr, &Cell);
}

void CHexEditor::SelectRange(U64 Addr, U64 Count) {
  if (Count == 0) return;
  Selection.Anchor = _Clamp(Addr);
  Selection.End = _AddClamped(Selection.Anchor, Count - 1);
  // Computed from the clamped end, not from Count: 0x20 bytes from 0xFFFFFFF0 in a 32-bit address
  // space give a length of 0x10.
  Selection.Length = Selection.End - Selection.Anchor + 1;
  Selection.Selecting = 0;
  UpdateSelectionLines();
  RepaintAll();
  NotifyStatusChanged();
}

void CHexEditor::ClearSelection() {
  Selection.Anchor = Selection.End = Selection.Length = 0;
  Selection.FirstLineStart = Selection.LastLineEnd = 0;
  Selection.Selecting = 0;
  Selection.PressPos = QPoint();
  // A drag may have left the timer running; without this the view could go on scrolling with no
  // selection to extend.
  AutoScrollTimer.stop();
  RepaintAll();
  NotifyStatusChanged();
}

void CHexEditor::ExtendSelectionToCursor(U64 Addr) {
  // The character column is used because it has one cell per byte in address order, so the cell
  // leads back to the same byte in either byte order.
  const QPoint Cell(GetAsciiColumn(Addr), GetLineOfAddress(Addr));
  // With nothing selected the cell also becomes the anchor; otherwise only the end moves.
  SetSelectionCells(Selection.Length == 0 ? &Cell : nullptr, &Cell);
  NormalizeSelection();
  RepaintAll();
  NotifyStatusChanged();
}
