// The hex editor's data cache: reading the shown range through the host, merging results and
// edits, change marks, and the queue of typed edits written back after a pause.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "core/memcache.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"

namespace {

enum : U64 { MAX_MERGE_LENGTH = 0x7FFFFFFF }; // longer merges are refused
enum : U8 { MAX_MARK_AGE = 5 };

U64 _Clamp(U64 Addr) {
  const U64 Max = _HexShared().MaxAddr;
  return Addr > Max ? Max : Addr;
}

// The last address of a range of Length bytes from Addr, clamped to the address space.
U64 _LastOf(U64 Addr, U64 Length) {
  const U64 Last = Addr + Length - 1;
  return _Clamp(Last < Addr ? ~0ull : Last);
}

} // namespace

//
// Blocks
//

void CHexEditor::_ResetBlock(HEX_EDITOR_BLOCK* pBlock) {
  pBlock->Data = QByteArray((qsizetype)pBlock->Size, '\0');
  pBlock->Status = QByteArray((qsizetype)pBlock->Size, (char)MEMCACHE_NOT_CACHED);
}

void CHexEditor::_ResizeBlock(HEX_EDITOR_BLOCK* pBlock, U64 Size) {
  pBlock->Size = Size;
  _ResetBlock(pBlock);
}

void CHexEditor::_ShiftBlock(HEX_EDITOR_BLOCK* pBlock, I64 n) const {
  if (n == 0 || pBlock->Size == 0 || (U64)pBlock->Data.size() < pBlock->Size ||
      (U64)pBlock->Status.size() < pBlock->Size) {
    return;
  }
  // 1, 2: at most the block, never past MaxAddr, never below 0.
  U64 m = n > 0 ? (U64)n : (U64)(-(n + 1)) + 1;
  m = std::min(m, pBlock->Size);
  if (n > 0) m = std::min(m, _HexShared().MaxAddr);
  if (n < 0) m = std::min(m, pBlock->Address);
  if (m == 0) return;
  // 3: the bytes both windows share keep their place in memory.
  const size_t Keep = (size_t)(pBlock->Size - m);
  char* pData = pBlock->Data.data();
  char* pStatus = pBlock->Status.data();
  if (n > 0) {
    pBlock->Address += m;
    memmove(pData, pData + m, Keep);
    memmove(pStatus, pStatus + m, Keep);
    memset(pData + Keep, 0, (size_t)m);
    memset(pStatus + Keep, MEMCACHE_NOT_CACHED, (size_t)m);
  } else {
    pBlock->Address -= m;
    memmove(pData + m, pData, Keep);
    memmove(pStatus + m, pStatus, Keep);
    memset(pData, 0, (size_t)m);
    memset(pStatus, MEMCACHE_NOT_CACHED, (size_t)m);
  }
}

//
// Scrolling
//

void CHexEditor::ScrollLines(int Lines) {
  if (GetVisibleBytes() == 0) return;
  HideEditOverlay();
  const U64 Max = _HexShared().MaxAddr;
  const U64 b = (U64)GetBytesPerLine() * (U64)(Lines < 0 ? -(I64)Lines : (I64)Lines);
  if (Lines < 0) {
    if (b > Max || Cache.Address >= Max - b) return;
    // A scroll farther than the view keeps nothing of it.
    if (b >= Cache.Size) {
      Cache.Address += b;
      _ResetBlock(&Cache);
    } else {
      _ShiftBlock(&Cache, (I64)b);
    }
    Cursor.Address = Cursor.Address > Max - b ? Max : Cursor.Address + b;
  } else {
    if (b >= Cache.Size) {
      Cache.Address = Cache.Address > b ? Cache.Address - b : 0;
      _ResetBlock(&Cache);
    } else {
      _ShiftBlock(&Cache, -(I64)b);
    }
    Cursor.Address = Cursor.Address <= b ? 0 : Cursor.Address - b;
  }
  RepaintAll();
  Relayout();
  UpdateTitle();
  UpdateActionStates();
  NotifyStatusChanged();
}

//
// Reading
//

void CHexEditor::_FillRequest(HEX_EDITOR_MEM_ACCESS* pReq, U64 Addr, U64 Length) const {
  memset(pReq, 0, sizeof(*pReq));
  pReq->Addr = Addr;
  pReq->NumBytes = Length;
  pReq->ChunkSize = GetBytesPerLine();
  pReq->AccessWidth = AccessWidth;
  pReq->BypassCache = BypassCache;
  // The zone is cut to the request's field; acMemZone is always NUL-terminated.
  memcpy(pReq->acMemZone, acMemZone, strnlen(acMemZone, sizeof(pReq->acMemZone) - 1));
}

void CHexEditor::Relayout() {
  const U64 Max = _HexShared().MaxAddr;
  U64 n = GetVisibleBytes();
  // The read never passes the end of the address space; beyond it nothing is read.
  if (Cache.Address > Max) {
    n = 0;
  } else if (n != 0 && n - 1 > Max - Cache.Address) {
    n = Max - Cache.Address + 1;
  }
  if (n == 0) {
    // Nothing to read (no column fits, or the view lies past the end): drawn once, not again
    // at every stop while it stays so.
    const bool Changed = Cache.Size != 0 || EmptyViewAddr != Cache.Address;
    if (Cache.Size != 0) _ResizeBlock(&Cache, 0);
    EmptyViewAddr = Cache.Address;
    if (Changed) RepaintAll();
    return;
  }
  EmptyViewAddr = ~0ULL;
  if (Callbacks.pfReadMemoryAsync) {
    RequestReadAsync(Cache.Address, n, BypassCache);
  } else {
    ReadVisibleSync(Cache.Address, n);
  }
}

void CHexEditor::RequestReadAsync(U64 Addr, U64 Length, U8 Bypass) {
  if (Callbacks.pfReadMemoryAsync == nullptr) return;
  HEX_EDITOR_MEM_ACCESS Req;
  _FillRequest(&Req, Addr, Length);
  Req.BypassCache = Bypass;
  Callbacks.pfReadMemoryAsync(this, &Req);
}

void CHexEditor::ReadVisibleSync(U64 Addr, U64 Length) {
  if (Length == 0 || Length > MAX_MERGE_LENGTH) return;
  QByteArray Data((qsizetype)Length, '\0');
  QByteArray Status((qsizetype)Length, (char)MEMCACHE_NOT_CACHED);
  ReadMem(Addr, Length, (U8*)Data.data(), (U8*)Status.data());
  MergeData(Addr, Length, (const U8*)Data.constData(), (const U8*)Status.constData());
}

int CHexEditor::ReadMem(U64 Addr, U64 Length, U8* pData, U8* pStatus) {
  if (Callbacks.pfReadMemory == nullptr || Length == 0 || pData == nullptr) return 0;
  HEX_EDITOR_MEM_ACCESS Req;
  _FillRequest(&Req, Addr, Length);
  return Callbacks.pfReadMemory(&Req, pData, pStatus);
}

void CHexEditor::MergeData(U64 a, U64 n, const U8* pData, const U8* pStatus) {
  // 1
  if (n == 0 || n > MAX_MERGE_LENGTH || pData == nullptr || pStatus == nullptr) return;
  // 2
  const U64 v = GetVisibleBytes();
  if (v == 0) {
    _ResetBlock(&Cache);
    ClearChangeMarks();
  } else if (v != Cache.Size) {
    _ResizeBlock(&Cache, v);
  }
  const U64 Last = _LastOf(a, n);
  const bool HasCache = Cache.Size != 0;
  const U64 CacheLast = HasCache ? _LastOf(Cache.Address, Cache.Size) : 0;
  const bool Overlaps =
      HasCache && a <= CacheLast && Last >= Cache.Address && Cache.Address <= _HexShared().MaxAddr;
  if (v != 0 && v == Cache.Size && !Overlaps) return;
  U8* pCacheData = (U8*)Cache.Data.data();
  U8* pCacheStatus = (U8*)Cache.Status.data();
  // 3: the lines whose shown bytes change.
  QSet<int> Dirty = DirtyLines;
  const U64 Bpl = GetBytesPerLine();
  if (Bpl != 0 && Overlaps) {
    for (U32 i = 0; i < GetVisibleLines(); ++i) {
      const U64 LineStart = _Clamp(Cache.Address + i * Bpl);
      const U64 LineLast = _LastOf(LineStart, Bpl);
      const U64 From = std::max(LineStart, a), To = std::min(LineLast, Last);
      for (U64 x = From; From <= To && x <= To; ++x) {
        const U64 c = x - Cache.Address, d = x - a;
        if (c >= Cache.Size) break;
        if (pCacheStatus[c] == MEMCACHE_NOT_CACHED || pCacheStatus[c] == MEMCACHE_FAILED ||
            pCacheData[c] != pData[d]) {
          Dirty.insert((int)i);
          break;
        }
        if (x == To) break; // the last address of the space ends the walk
      }
    }
  }
  // 4: marks for changed valid bytes, then the new bytes over the cached ones.
  if (Overlaps) {
    const U64 From = std::max(a, Cache.Address), To = std::min(Last, CacheLast);
    for (U64 x = From; x <= To; ++x) {
      const U64 c = x - Cache.Address, d = x - a;
      if (pStatus[d] == MEMCACHE_VALID && pCacheStatus[c] == MEMCACHE_VALID &&
          pCacheData[c] != pData[d]) {
        ChangeMarks.insert(x, 1);
      }
      pCacheData[c] = pData[d];
      pCacheStatus[c] = pStatus[d];
      if (x == To) break;
    }
  }
  // 5
  DirtyLines = Dirty;
  _UpdateDirtyLines();
  // 6: the scroll bar follows the top address.
  const U64 Visible = GetVisibleBytes();
  const U64 Span = Visible >= Bpl ? _HexShared().MaxAddr - (Visible - Bpl) : 0;
  if (Span != 0) {
    const int Pos = (int)((float)Cache.Address / (float)Span * 100.0f);
    if (Pos != Form.pScrollBar->value()) Form.pScrollBar->setValue(Pos);
  }
  UpdateActionStates();
}

//
// Change marks
//

void CHexEditor::ClearChangeMarks() {
  ChangeMarks.clear();
  RepaintAll();
}

void CHexEditor::MarkEdited(U64 Start, U64 Length) {
  if (Length == 0) return;
  const U64 Last = _LastOf(Start, Length);
  for (U64 x = _Clamp(Start); x <= Last; ++x) {
    ChangeMarks.insert(x, 1);
    if (x == Last) break;
  }
}

void CHexEditor::AgeChangeMarks() {
  const U64 Bpl = GetBytesPerLine();
  const U64 CacheLast = Cache.Size ? _LastOf(Cache.Address, Cache.Size) : 0;
  for (auto it = ChangeMarks.begin(); it != ChangeMarks.end(); ++it) {
    if (it.value() < MAX_MARK_AGE) ++it.value();
    if (it.value() < MAX_MARK_AGE && Cache.Size != 0 && Bpl != 0 && it.key() >= Cache.Address &&
        it.key() <= CacheLast) {
      DirtyLines.insert((int)((it.key() - Cache.Address) / Bpl));
    }
  }
  _UpdateDirtyLines();
}

void CHexEditor::OnAutoUpdateTimerTimeout() {
  AgeChangeMarks();
  Relayout();
}

//
// Writing
//

int CHexEditor::WriteMem(U64 Addr, U64 Length, const U8* pData) {
  int Result = -1;
  if (Callbacks.pfWriteMemory && Length != 0 && pData != nullptr) {
    HEX_EDITOR_MEM_ACCESS Req;
    _FillRequest(&Req, Addr, Length);
    Result = Callbacks.pfWriteMemory(&Req, pData);
    if (Result >= 0) return Result;
  }
  LogWarning(QStringLiteral("failed to write target memory"));
  return Result < 0 ? Result : -1;
}

void CHexEditor::PasteData(const QString& MimeType) {
  const QMimeData* pMime = QApplication::clipboard()->mimeData();
  const QByteArray Data = pMime != nullptr ? pMime->data(MimeType) : QByteArray();
  if (Data.isEmpty()) return;
  const U64 Addr = AsciiActive ? Cursor.Address : AlignToItem(Cursor.Address);
  const U64 Max = _HexShared().MaxAddr;
  if (Addr > Max) return;
  // Nothing is written past the last address.
  const U64 Length = std::min((U64)Data.size() - 1, Max - Addr) + 1;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  WriteMem(Addr, Length, (const U8*)Data.constData());
  QApplication::restoreOverrideCursor();
}

void CHexEditor::QueueEdit(U64 Addr, const QByteArray& Bytes) {
  if (Bytes.isEmpty()) return;
  HEX_EDITOR_BLOCK Edit;
  Edit.Address = Addr;
  Edit.Size = (U64)Bytes.size();
  Edit.Data = Bytes;
  Edit.Status = QByteArray(Bytes.size(), (char)MEMCACHE_VALID);
  PendingEdits.append(Edit);
  EditUpdateTimer.start();
  MergeData(Addr, Edit.Size, (const U8*)Edit.Data.constData(), (const U8*)Edit.Status.constData());
  MarkEdited(Addr, Edit.Size);
}

void CHexEditor::OnEditUpdateTimerTimeout() {
  // 1: sorted by address, equal addresses in the order they were made.
  QList<HEX_EDITOR_BLOCK> Sorted = PendingEdits;
  PendingEdits.clear();
  std::stable_sort(
      Sorted.begin(), Sorted.end(),
      [](const HEX_EDITOR_BLOCK& x, const HEX_EDITOR_BLOCK& y) { return x.Address < y.Address; });
  // 2-4: overlapping or adjacent blocks form one range; later edits win where they overlap.
  for (qsizetype i = 0; i < Sorted.size();) {
    const U64 Start = Sorted[i].Address;
    U64 End = Start + Sorted[i].Size; // one past the last byte
    qsizetype j = i + 1;
    for (; j < Sorted.size() && Sorted[j].Address <= End; ++j) {
      End = std::max(End, Sorted[j].Address + Sorted[j].Size);
    }
    QByteArray Range((qsizetype)(End - Start), '\0');
    for (qsizetype k = i; k < j; ++k) {
      memcpy(Range.data() + (Sorted[k].Address - Start), Sorted[k].Data.constData(),
             (size_t)Sorted[k].Size);
    }
    WriteMem(Start, (U64)Range.size(), (const U8*)Range.constData());
    i = j;
  }
}
