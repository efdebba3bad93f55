// The trace window's display model: blocks of rows over the instruction-trace store, how reads
// and the whole store are turned into them, how old instructions leave, and the queries that
// map rows, lines and pixel positions to display instruction indices.
#include <QCoreApplication>
#include <QScrollBar>

#include "core/itrace.h"
#include "core/log.h"
#include "device/CDevice.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "symbols/symdb.h"

namespace {

// Turns instruction addresses, newest first, into blocks of rows, one row per run of instructions
// in the same function. Live reads and full rebuilds meet in _InsertInsts, which has _BuildRows
// extend the block list and then refreshes the view. Block 0 is the newest, and display index 0 is
// the current PC, so display index i stands for store entry i - 1. Rows hold starts relative to
// their block, and blocks hold absolute starts. After a change, _UpdateBlockLayout must therefore
// run before _UpdateBlockPositions, and both before the queries, which search those absolute
// starts.
enum : U32 {
  BLOCK_CHUNK = 1000, // blocks per chunk of the block list
  ROW_CHUNK = 10,     // rows per chunk of a block's row list
};

// Keys are records of the same kind with the compared field set, so that the search may also
// compare two stored records. All remember the record below the key for the search's
// fall-back.
template <typename REC, I32 REC::*Field> int _CompareField(const void* pKey, const void* pRecord) {
  const I32 Key = ((const REC*)pKey)->*Field;
  const I32 v = ((const REC*)pRecord)->*Field;
  if (Key < v) return -1;
  if (Key == v) return 0;
  // The search key lies beyond this record, so it is the best candidate so far when no record
  // matches exactly.
  CHUNKBUF_pLastLess = pRecord;
  return 1;
}
const CHUNKBUF_COMPARE _CompareBlockFirstInst =
    &_CompareField<TRACE_BLOCK, &TRACE_BLOCK::FirstInst>;
const CHUNKBUF_COMPARE _CompareBlockFirstRow = &_CompareField<TRACE_BLOCK, &TRACE_BLOCK::FirstRow>;
const CHUNKBUF_COMPARE _CompareRowFirstInst = &_CompareField<TRACE_ROW, &TRACE_ROW::FirstInst>;

// The range is half-open: an address equal to End() already belongs to whatever follows.
bool _InRange(const CAddrRange& r, U64 Addr) {
  return Addr >= r.Start && Addr < r.End();
}

U64 _CurrentPC() {
  const CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice ? pDevice->GetCurrentPC() : ~0ULL;
}

} // namespace

//
// Records
//

TRACE_BLOCK* CInstTraceWindow::_BlockAt(I64 Index) const {
  // Callers pass -1 after a failed search or for the last block of an empty list, and one past the
  // end for a missing older block, so they test the result for null.
  return (TRACE_BLOCK*)CHUNKBUF_At(&m_Blocks, Index);
}

TRACE_ROW* CInstTraceWindow::_RowAt(const TRACE_BLOCK* pBlock, I64 Row) const {
  return pBlock ? (TRACE_ROW*)CHUNKBUF_At(&pBlock->Rows, Row) : nullptr;
}

const TRACE_BLOCK* CInstTraceWindow::GetBlock(I32 Index) const {
  return _BlockAt(Index);
}

// A row stores no length. It ends where the next row starts, or at the block's NumInsts for the
// last row: with starts 0 and 4 and NumInsts 10, the rows have 4 and 6 instructions. Changing
// NumInsts therefore resizes the last row.
I32 CInstTraceWindow::_RowInstCount(const TRACE_BLOCK* pBlock, I64 Row) {
  if (!pBlock || Row < 0 || Row >= pBlock->Rows.NumItems) return 0;
  const auto* pRow = (const TRACE_ROW*)CHUNKBUF_At(&pBlock->Rows, Row);
  const I32 End = Row + 1 < pBlock->Rows.NumItems
                      ? ((const TRACE_ROW*)CHUNKBUF_At(&pBlock->Rows, Row + 1))->FirstInst
                      : pBlock->NumInsts;
  return End - pRow->FirstInst;
}

// Searches by first row, which works only while _UpdateBlockPositions has been run since the last
// change to the list. The search may settle on the nearest lower block, so the range check rejects
// a row past the end.
I64 CInstTraceWindow::_FindBlockOfRow(I32 Row) const {
  if (Row < 0 || m_Blocks.NumItems == 0) return -1;
  TRACE_BLOCK Key = {};
  Key.FirstRow = Row;
  const I64 b = CHUNKBUF_Search(&m_Blocks, &Key, _CompareBlockFirstRow);
  const TRACE_BLOCK* pBlock = _BlockAt(b);
  if (!pBlock || Row < pBlock->FirstRow || Row >= pBlock->FirstRow + pBlock->Rows.NumItems)
    return -1;
  return b;
}

I64 CInstTraceWindow::_FindBlockOfInst(I64 Index) const {
  // The key field is 32 bits wide, so a larger index has to be refused before the cast below could
  // change its value.
  if (Index < 0 || Index > INT32_MAX || m_Blocks.NumItems == 0) return -1;
  TRACE_BLOCK Key = {};
  Key.FirstInst = (I32)Index;
  const I64 b = CHUNKBUF_Search(&m_Blocks, &Key, _CompareBlockFirstInst);
  const TRACE_BLOCK* pBlock = _BlockAt(b);
  if (!pBlock || Index < pBlock->FirstInst || Index >= pBlock->FirstInst + pBlock->NumInsts)
    return -1;
  return b;
}

//
// Queries
//

const TRACE_ROW* CInstTraceWindow::_GetRow(I32 Row) const {
  const I64 b = _FindBlockOfRow(Row);
  if (b < 0) return nullptr;
  const TRACE_BLOCK* pBlock = _BlockAt(b);
  return _RowAt(pBlock, Row - pBlock->FirstRow);
}

// An unknown row gives 0, which is also the index of the current PC, so callers that must tell the
// two apart have to check the row first.
I64 CInstTraceWindow::GetRowInstIdx(I32 Row) {
  const I64 b = _FindBlockOfRow(Row);
  if (b < 0) return 0;
  const TRACE_BLOCK* pBlock = _BlockAt(b);
  return (I64)pBlock->FirstInst + _RowAt(pBlock, Row - pBlock->FirstRow)->FirstInst;
}

I32 CInstTraceWindow::GetRowInstCount(I32 Row) {
  const I64 b = _FindBlockOfRow(Row);
  if (b < 0) return 0;
  const TRACE_BLOCK* pBlock = _BlockAt(b);
  return _RowInstCount(pBlock, Row - pBlock->FirstRow);
}

I64 CInstTraceWindow::GetItemInstIdx(TRIPLE Item) {
  if (Item.IsNull()) return -1;
  // An item that names the row itself, with Inst at or below 0, maps to the row's first
  // instruction.
  return GetRowInstIdx(Item.Row) + (Item.Inst > 0 ? Item.Inst : 0);
}

U64 CInstTraceWindow::GetInstAddr(I64 Index) {
  // Index 0 is read live from the device and is not in the store. The store's entries follow it,
  // hence the inclusive upper bound and the - 1: index 1 reads entry 0.
  if (Index == 0) return _CurrentPC();
  if (Index < 0 || (U64)Index > ITRACE_GetNumInsts()) return ~0ULL;
  return CHUNKBUF_GetU64(ITRACE_GetInstBuffer(), Index - 1);
}

// The oldest block's start plus its size is the sum over the list, so no loop is needed. The count
// includes the current PC's entry.
I64 CInstTraceWindow::GetTotalInstCount() {
  const TRACE_BLOCK* pLast = _BlockAt(m_Blocks.NumItems - 1);
  return pLast ? (I64)pLast->FirstInst + pLast->NumInsts : 0;
}

I32 CInstTraceWindow::GetRowCount() {
  const TRACE_BLOCK* pLast = _BlockAt(m_Blocks.NumItems - 1);
  return pLast ? pLast->FirstRow + (I32)pLast->Rows.NumItems : 0;
}

I64 CInstTraceWindow::GetTotalLineCount() {
  // One header line per row is added to the instruction lines, and collapsed rows count in full.
  return GetTotalInstCount() + GetRowCount();
}

bool CInstTraceWindow::_IsRowExpanded(I32 Row) const {
  const TRACE_ROW* pRow = _GetRow(Row);
  return pRow && pRow->Expanded;
}

QString CInstTraceWindow::_GetRowFuncName(I32 Row) const {
  const TRACE_ROW* pRow = _GetRow(Row);
  if (!pRow || pRow->Func == 0) return QStringLiteral("<unknown>");
  return ELF_GetSymDisplayName(pRow->Func);
}

I32 CInstTraceWindow::_GetRowYPos(I32 Row) const {
  const I64 b = _FindBlockOfRow(Row);
  if (b < 0) return 0;
  const TRACE_BLOCK* pBlock = _BlockAt(b);
  return pBlock->YPos + _RowAt(pBlock, Row - pBlock->FirstRow)->YOffset;
}

// Must use the same 3 and 5 pixel margins as _UpdateBlockLayout, or rows would overlap or leave
// gaps. With a header of 20 and lines of 16, a row of 4 instructions is 20 + 64 + 5 = 89 high when
// expanded and 23 when collapsed. The separator below a block is not included.
I32 CInstTraceWindow::_GetRowHeight(I32 Row) const {
  const I64 b = _FindBlockOfRow(Row);
  if (b < 0) return 0;
  const TRACE_BLOCK* pBlock = _BlockAt(b);
  const I64 r = Row - pBlock->FirstRow;
  if (!_RowAt(pBlock, r)->Expanded) return m_HeaderHeight + 3;
  return m_HeaderHeight + _RowInstCount(pBlock, r) * m_LineHeight + 5;
}

I32 CInstTraceWindow::_GetRowStart(I32 Row, bool ByInstIdx) {
  return ByInstIdx ? (I32)GetRowInstIdx(Row) : _GetRowYPos(Row);
}

// A stepping search over the rows' starts (first instruction index or y position), which
// ascend with the row number.
I32 CInstTraceWindow::_FindRow(I64 Value, bool ByInstIdx) {
  // Starts in the middle and halves the step. With ten rows starting at 0, 10, ... 90 and Value
  // 34, r goes 5, 2, 4, 3 and row 3 is returned, the last one starting at or before 34. A value
  // beyond the last start gives the last row.
  const I32 Count = GetRowCount();
  if (Count <= 0) return -1;
  I32 r = Count / 2;
  I32 Step = (Count + 1) / 4;
  for (;;) {
    const I64 Start = _GetRowStart(r, ByInstIdx);
    if (Value == Start) return r;
    if (Start < Value)
      r = std::min(r + Step + 1, Count - 1);
    else
      r = std::max(r - Step - 1, 0);
    if (Step == 0) break;
    Step /= 2;
  }
  if (Value == _GetRowStart(r, ByInstIdx)) return r;
  // The final step may overshoot, so these two checks move back towards the row that contains
  // Value.
  if (Value < _GetRowStart(r, ByInstIdx) && r > 0) r--;
  if (r > 0 && Value < _GetRowStart(r, ByInstIdx)) return r - 1;
  return r;
}

//
// Layout
//

void CInstTraceWindow::_UpdateBlockLayout(TRACE_BLOCK* pBlock) {
  // Accepts null because _BuildRows may just have removed the block it asks to lay out.
  if (!pBlock) return;
  I32 y = 0;
  for (I64 r = 0; r < pBlock->Rows.NumItems; r++) {
    TRACE_ROW* pRow = _RowAt(pBlock, r);
    pRow->YOffset = y;
    y += m_HeaderHeight + (pRow->Expanded ? _RowInstCount(pBlock, r) * m_LineHeight + 5 : 3);
  }
  // A continuation gets no separator, so it joins the next older block without a visible gap.
  if (pBlock->Type != TRACE_BLOCK_CONTINUATION) y += GetSeparatorHeight();
  pBlock->Height = y;
}

void CInstTraceWindow::_UpdateAllLayouts() {
  for (I64 b = 0; b < m_Blocks.NumItems; b++)
    _UpdateBlockLayout(_BlockAt(b));
}

// Rebuilds the absolute starts as running sums from the newest block down. Blocks of 5 and 7
// instructions start at 0 and 5. It relies on each block's Height being current.
void CInstTraceWindow::_UpdateBlockPositions() {
  I32 Inst = 0, Row = 0, y = 0;
  for (I64 b = 0; b < m_Blocks.NumItems; b++) {
    TRACE_BLOCK* pBlock = _BlockAt(b);
    pBlock->FirstInst = Inst;
    pBlock->FirstRow = Row;
    pBlock->YPos = y;
    Inst += pBlock->NumInsts;
    Row += (I32)pBlock->Rows.NumItems;
    y += pBlock->Height;
  }
}

void CInstTraceWindow::_SetAllExpanded(bool Expanded) {
  for (I64 b = 0; b < m_Blocks.NumItems; b++) {
    TRACE_BLOCK* pBlock = _BlockAt(b);
    for (I64 r = 0; r < pBlock->Rows.NumItems; r++)
      _RowAt(pBlock, r)->Expanded = Expanded;
  }
  _UpdateAllLayouts();
  _UpdateBlockPositions();
  _UpdateContentSize();
  Repaint();
}

//
// Blocks and rows
//

bool CInstTraceWindow::_InsertBlock(I64 Index, I32 Type) {
  TRACE_BLOCK Block = {};
  Block.Type = Type;
  CHUNKBUF_Init(&Block.Rows, ROW_CHUNK * sizeof(TRACE_ROW), sizeof(TRACE_ROW),
                _CompareRowFirstInst);
  if (m_Blocks.ItemSize == 0)
    CHUNKBUF_Init(&m_Blocks, BLOCK_CHUNK * sizeof(TRACE_BLOCK), sizeof(TRACE_BLOCK),
                  _CompareBlockFirstInst);
  // The stored record takes over the row list set up above, and _RemoveBlock or _ClearBlocks frees
  // it later.
  return CHUNKBUF_Insert(&m_Blocks, Index, 1, &Block) == 0;
}

void CInstTraceWindow::_RemoveBlock(I64 Index) {
  TRACE_BLOCK* pBlock = _BlockAt(Index);
  if (!pBlock) return;
  // The rows are freed first, as the record about to be removed is what refers to them.
  CHUNKBUF_Free(&pBlock->Rows);
  CHUNKBUF_Remove(&m_Blocks, (U64)Index, 1);
  if (m_CurBlock >= m_Blocks.NumItems) m_CurBlock = std::max<I64>(m_Blocks.NumItems - 1, 0);
}

void CInstTraceWindow::_ClearBlocks() {
  for (I64 b = 0; b < m_Blocks.NumItems; b++)
    CHUNKBUF_Free(&_BlockAt(b)->Rows);
  CHUNKBUF_Free(&m_Blocks);
  m_CurBlock = 0;
}

// Later rows shift down so that the new first row starts at 0: starts 0, 4, 9 become 0, 5.
// Removing the last remaining row removes the block too, so a caller's block pointers must be
// fetched again. Positions are left for the caller to update.
void CInstTraceWindow::_RemoveFirstRow(I64 Block) {
  TRACE_BLOCK* pBlock = _BlockAt(Block);
  if (!pBlock) return;
  if (pBlock->Rows.NumItems <= 1) {
    _RemoveBlock(Block);
    return;
  }
  const I32 Count = _RowInstCount(pBlock, 0);
  CHUNKBUF_Remove(&pBlock->Rows, 0, 1);
  for (I64 r = 0; r < pBlock->Rows.NumItems; r++)
    _RowAt(pBlock, r)->FirstInst -= Count;
  pBlock->NumInsts -= Count;
  _UpdateBlockLayout(pBlock);
}

// The former current PC is the newest instruction of block 0.
void CInstTraceWindow::_RemovePCEntry() {
  TRACE_BLOCK* pBlock = _BlockAt(0);
  if (!pBlock || pBlock->Rows.NumItems == 0) return;
  if (_RowInstCount(pBlock, 0) <= 1) {
    _RemoveFirstRow(0);
    return;
  }
  // Row 0 still starts at 0 and just gets shorter, so starts 0, 3, 7 of 10 instructions become 0,
  // 2, 6 of 9.
  for (I64 r = 1; r < pBlock->Rows.NumItems; r++)
    _RowAt(pBlock, r)->FirstInst--;
  pBlock->NumInsts--;
  _UpdateBlockLayout(pBlock);
}

void CInstTraceWindow::_DropOldest(U64 n) {
  const I64 Total = GetTotalInstCount();
  if (n >= (U64)Total) {
    _ClearBlocks();
    return;
  }
  // Finds the block of the oldest instruction that stays. With blocks of 50, 40 and 10 and n = 30,
  // that is index 69 in block 1; block 2 goes whole, and 20 more leave block 1.
  const I64 b = _FindBlockOfInst(Total - (I64)n - 1);
  if (b < 0) return;
  I64 Left = (I64)n;
  while (m_Blocks.NumItems - 1 > b) {
    Left -= _BlockAt(m_Blocks.NumItems - 1)->NumInsts;
    _RemoveBlock(m_Blocks.NumItems - 1);
  }
  if (m_CurBlock > b) m_CurBlock = b;
  if (Left > 0) {
    TRACE_BLOCK* pBlock = _BlockAt(b);
    const I64 Keep = pBlock->NumInsts - Left; // instructions that stay, at least 1
    TRACE_ROW Key = {};
    // Looks up the row holding the last kept instruction. Older rows are removed, and that row is
    // cut by the smaller NumInsts.
    Key.FirstInst = (I32)(Keep - 1);
    I64 r = CHUNKBUF_Search(&pBlock->Rows, &Key, _CompareRowFirstInst);
    if (r < 0) r = 0;
    pBlock->NumInsts = (I32)Keep;
    CHUNKBUF_Remove(&pBlock->Rows, (U64)r + 1, (U64)(pBlock->Rows.NumItems - r - 1));
    _UpdateBlockLayout(pBlock);
  }
  _UpdateBlockPositions();
}

//
// Building
//

void CInstTraceWindow::_BuildRows(U32 n, const U64* paValues, bool NewBlock, bool ShortRead,
                                  I32 Type, bool ReplacePC) {
  // This differs from 0, the value for an address without a function, so an unknown first address
  // still opens a row.
  ELF_SYM_HANDLE CurFunc = ~(ELF_SYM_HANDLE)0; // none yet
  CAddrRange Range;
  if (NewBlock) {
    // The new block brings its own entry for the current PC, so the former one has to go first.
    if (ReplacePC) _RemovePCEntry();
    m_CurBlock = 0;
    if (ShortRead) Type = TRACE_BLOCK_CONTINUATION;
    if (!_InsertBlock(0, Type)) return;
  } else {
    if (m_CurBlock >= m_Blocks.NumItems) m_CurBlock = 0;
    TRACE_BLOCK* pBlock = _BlockAt(m_CurBlock);
    if (!pBlock && !_InsertBlock(0, Type)) return;
    pBlock = _BlockAt(m_CurBlock);
    // A later chunk of the same block carries on from its oldest row, so a function that spans two
    // chunks stays one row.
    if (pBlock->Rows.NumItems > 0) {
      CurFunc = _RowAt(pBlock, pBlock->Rows.NumItems - 1)->Func;
      Range = ELF_GetFuncAddrRange(CurFunc);
    }
  }
  TRACE_BLOCK* pBlock = _BlockAt(m_CurBlock);
  for (U32 i = 0; i < n; i++) {
    const U64 Addr = paValues[i];
    // An address inside the current function's range needs no symbol lookup. Consecutive addresses
    // without a function all yield 0 and share one row.
    if (!_InRange(Range, Addr)) {
      const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Addr, false);
      Range = Func ? ELF_GetFuncAddrRange(Func) : CAddrRange();
      if (Func != CurFunc) {
        // A full block becomes a continuation and the rest goes into a new block behind it, which
        // inherits the original type. The separator thus appears only after the oldest piece. The
        // full block is laid out here because the layout at the end covers just m_CurBlock.
        if (pBlock->Rows.NumItems >= TRACE_MAX_BLOCK_ROWS) {
          const I32 OldType = pBlock->Type;
          pBlock->Type = TRACE_BLOCK_CONTINUATION;
          _UpdateBlockLayout(pBlock);
          m_CurBlock++;
          if (!_InsertBlock(m_CurBlock, OldType)) break;
          pBlock = _BlockAt(m_CurBlock);
        }
        TRACE_ROW Row = {};
        Row.Expanded = m_CollapseNewRows ? 0 : 1;
        Row.FirstInst = pBlock->NumInsts;
        Row.Func = Func;
        if (CHUNKBUF_Append(&pBlock->Rows, &Row) != 0) break;
        CurFunc = Func;
      }
    }
    pBlock->NumInsts++;
  }
  // A continuation's oldest row and the next older block's newest row in one function are
  // one row.
  TRACE_BLOCK* pOlder = _BlockAt(m_CurBlock + 1);
  if (pBlock->Type == TRACE_BLOCK_CONTINUATION && pOlder && pOlder->Rows.NumItems > 0 &&
      pBlock->Rows.NumItems > 0 && _RowAt(pOlder, 0)->Func == CurFunc) {
    // The count is read before the row is removed. Raising NumInsts lengthens this block's last
    // row: 3 instructions here and 5 there become one row of 8.
    pBlock->NumInsts += _RowInstCount(pOlder, 0);
    _RemoveFirstRow(m_CurBlock + 1);
    pBlock = _BlockAt(m_CurBlock);
  }
  // An empty new block (nothing added) is not kept.
  if (pBlock->Rows.NumItems == 0) _RemoveBlock(m_CurBlock);
  _UpdateBlockLayout(_BlockAt(m_CurBlock));
  _UpdateBlockPositions();
}

void CInstTraceWindow::_InsertInsts(U32 n, const U64* paValues, bool NewBlock, bool ShortRead,
                                    I32 Type, bool ReplacePC) {
  if (!IsEnabled()) return;
  // Enabling updates again repaints the window: a rebuild does it once, at its end.
  if (!m_Rebuilding) setUpdatesEnabled(false);
  // Taken before building, so that ContentChanged is emitted only when the list was empty.
  const I64 OldBlocks = m_Blocks.NumItems;
  _BuildRows(n, paValues, NewBlock, ShortRead, Type, ReplacePC);
  UnselectAll();
  if (OldBlocks == 0) emit ContentChanged();
  if (NewBlock && m_pVScroll) m_pVScroll->setValue(0);
  emit StatusTextChanged();
  if (m_Rebuilding) return; // the rebuild sizes and paints once, at its end
  setUpdatesEnabled(true);
  _UpdateContentSize();
  if (_NeedsRepaint()) _UpdateCanvas();
}

// The staging rows take 1.6 MB: a window that never gets trace data (most starts) does without.
U64* CInstTraceWindow::_Staging() {
  if (m_aStaging.size() < TRACE_STAGING_SIZE) m_aStaging.resize(TRACE_STAGING_SIZE);
  return m_aStaging.data();
}

void CInstTraceWindow::_AddTraceData(U32 Count, const U64* paAddrs, bool NewRun, bool ShortRead,
                                     I32 Type, U64 Dropped) {
  // Old instructions leave even when nothing is added or the window is hidden. This must come
  // before the insertion, since the drop counts back from the current oldest end.
  if (Dropped > 0) _DropOldest(Dropped);
  if (Count == 0) return;
  // Keeps the copy within the staging rows, where a new run also needs slot 0 for the current PC.
  Count = std::min<U32>(Count, TRACE_STORE_CHUNK);
  U64* paStaging = _Staging();
  U32 n = Count;
  if (NewRun) {
    paStaging[0] = _CurrentPC();
    std::copy(paAddrs, paAddrs + Count, paStaging + 1);
    if (!IsVisible()) return;
    n = Count + 1;
  } else {
    std::copy(paAddrs, paAddrs + Count, paStaging);
    if (!IsVisible()) return;
  }
  _InsertInsts(n, paStaging, NewRun, ShortRead, Type, true);
}

void CInstTraceWindow::_LogRebuild(bool Leaving) {
  LOG_FileOnly(Leaving ? QStringLiteral("Leaving CInstTraceWindow::ProcessTraceBuffer")
                       : QStringLiteral("Entering CInstTraceWindow::ProcessTraceBuffer"));
}

// Appends to whatever the list holds, so the blocks must have been cleared before the call.
void CInstTraceWindow::ProcessTraceBuffer() {
  const U64 Total = ITRACE_GetNumInsts();
  QVector<U64> aSizes;
  aSizes.reserve(4);
  for (U64 Index = 0, Sum = 0;;) {
    const U64 Size = ITRACE_GetInstsToBlockEnd(Index);
    if (Size == 0) break;
    aSizes.append(Size);
    Sum += Size;
    Index += Size;
    // Bounds the walk should the reported block sizes add up to more than the store holds.
    if (Sum > Total) break;
  }
  _LogRebuild(false);
  U64 End = 0;
  for (U64 s : aSizes)
    End += s;
  const CHUNKBUF* pStore = ITRACE_GetInstBuffer();
  // The pauses let other events through; the canvas and its scroll bars are updated once, at
  // the end.
  m_Rebuilding = true;
  // Goes from the oldest block to the newest because each new block is inserted at the front. For
  // sizes 5, 7 and 3, End begins at 15 and the blocks start at 12, 5 and 0 in the store.
  for (I64 b = (I64)aSizes.size() - 1; b >= 0; b--) {
    const U64 Size = aSizes[b];
    const U64 Start = End - Size;
    End = Start;
    if (Size == 0) continue;
    const I32 Type = ITRACE_GetBlockValue(b);
    for (U64 Done = 0; Done < Size;) {
      const U64 Chunk = std::min<U64>(Size - Done, TRACE_STORE_CHUNK);
      U64* paStaging = _Staging();
      // Only the very first chunk of the newest block gets the current PC in front. Nothing is
      // replaced, as no PC entry was added for the older blocks.
      if (b == 0 && Done == 0) {
        paStaging[0] = _CurrentPC();
        CHUNKBUF_Read(pStore, Start + Done, Chunk, paStaging + 1);
        _InsertInsts((U32)Chunk + 1, paStaging, true, false, Type, false);
      } else {
        // Within a block the chunks run from newest to oldest: the one at Done == 0 opens the
        // block and the others extend it.
        CHUNKBUF_Read(pStore, Start + Done, Chunk, paStaging);
        if (IsVisible()) _InsertInsts((U32)Chunk, paStaging, Done == 0, false, Type, false);
      }
      Done += Chunk;
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
  }
  m_Rebuilding = false;
  // Scroll ranges set per chunk would repaint the bars in every pause.
  _UpdateContentSize();
  if (_NeedsRepaint()) _UpdateCanvas();
  _LogRebuild(true);
}
