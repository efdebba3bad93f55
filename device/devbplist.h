// CDevBpList: one of the device's breakpoint, watchpoint and tracepoint lists. DEVBP_LIST_SIZE
// entries, each used one with InUse set, and the count of used entries. A contiguous list
// keeps its used entries from slot 0 on (a removal moves the rest down); the other kind frees
// a slot in place and may have holes.
//
// The device thread is the only writer: it finds entries without the lock. Every change of an
// entry and every copy for another thread happens under the list's own mutex, so that a reader
// on another thread sees whole entries.
#pragma once

#include <cstring>
#include <mutex>

#include "core/types.h"
#include "device/devbp.h"

template <typename T> class CDevBpList {
public:
  explicit CDevBpList(bool Contiguous) : m_IsContiguous(Contiguous) {}
  CDevBpList(const CDevBpList&) = delete;
  CDevBpList& operator=(const CDevBpList&) = delete;

  // The first used entry for which Match holds, -1 when none.
  template <typename F> I32 FindIf(F Match) const {
    for (I32 i = 0; i < DEVBP_LIST_SIZE; i++) {
      if (!m_a[i].InUse) {
        if (m_IsContiguous) break;
        continue;
      }
      if (Match(m_a[i])) return i;
    }
    return -1;
  }
  // The used entry of an address, -1 when none.
  I32 Find(U64 Addr) const {
    return FindIf([Addr](const T& e) { return e.Addr == Addr; });
  }
  // The first free slot, -1 when all are used.
  I32 FirstFree() const {
    for (I32 i = 0; i < DEVBP_LIST_SIZE; i++) {
      if (!m_a[i].InUse) return i;
    }
    return -1;
  }
  bool IsUsed(I32 i) const { return i >= 0 && i < DEVBP_LIST_SIZE && m_a[i].InUse; }
  I32 Count() const { return m_Count; }
  // Entry i (0 to DEVBP_LIST_SIZE - 1) as it stands; for the device thread.
  const T& operator[](I32 i) const { return m_a[i]; }

  // Edits the entry Found (the caller's Find result), or a free slot when Found is -1, and
  // marks it used: its index, or -1 when the list is full.
  template <typename F> I32 Put(I32 Found, F Edit) {
    const I32 i = Found >= 0 ? Found : FirstFree();
    if (i < 0) return -1;
    Guard Lock(m_Mutex);
    if (Found < 0 && m_Count < DEVBP_LIST_SIZE) m_Count++;
    Edit(m_a[i]);
    m_a[i].InUse = 1;
    return i;
  }
  // Edits the used entry i; nothing for another index.
  template <typename F> void Change(I32 i, F Edit) {
    if (!IsUsed(i)) return;
    Guard Lock(m_Mutex);
    Edit(m_a[i]);
  }
  // Any thread: edits the used entry of an address, if there is one.
  template <typename F> void ChangeAt(U64 Addr, F Edit) {
    Guard Lock(m_Mutex);
    const I32 i = Find(Addr);
    if (i >= 0) Edit(m_a[i]);
  }
  // Edits every slot, used or not.
  template <typename F> void ChangeAll(F Edit) {
    Guard Lock(m_Mutex);
    for (T& e : m_a) {
      Edit(e);
    }
  }
  // Removes the used entry i: 0, or -1 when it is not used.
  I32 Remove(I32 i) {
    if (!IsUsed(i)) return -1;
    Guard Lock(m_Mutex);
    if (m_IsContiguous) {
      memmove(&m_a[i], &m_a[i + 1], sizeof(T) * (size_t)(DEVBP_LIST_SIZE - 1 - i));
      i = DEVBP_LIST_SIZE - 1;
    }
    memset(&m_a[i], 0, sizeof(T));
    if (m_Count > 0) m_Count--;
    return 0;
  }
  // Frees every slot.
  void Clear() { Restore(nullptr, 0); }
  // Every slot, used or not, into paOut (DEVBP_LIST_SIZE entries), and back with its count.
  void SaveAll(T* paOut) const { memcpy(paOut, m_a, sizeof(m_a)); }
  void Restore(const T* paIn, I32 Count) {
    Guard Lock(m_Mutex);
    if (paIn != nullptr) {
      memcpy(m_a, paIn, sizeof(m_a));
    } else {
      memset(m_a, 0, sizeof(m_a));
    }
    m_Count = Count;
  }

  // Any thread: copies under the lock.
  // The entry of an address, or zeros.
  void Copy(U64 Addr, T* pOut) {
    Guard Lock(m_Mutex);
    const I32 i = Find(Addr);
    if (i >= 0) {
      *pOut = m_a[i];
    } else {
      memset(pOut, 0, sizeof(*pOut));
    }
  }
  // The used entries in order into paOut (DEVBP_LIST_SIZE entries); their number.
  I32 CopyUsed(T* paOut) {
    Guard Lock(m_Mutex);
    I32 n = 0;
    for (I32 i = 0; i < DEVBP_LIST_SIZE; i++) {
      if (!m_a[i].InUse) {
        if (m_IsContiguous) break;
        continue;
      }
      paOut[n++] = m_a[i];
    }
    return n;
  }

private:
  using Guard = std::lock_guard<std::mutex>;
  T m_a[DEVBP_LIST_SIZE] = {}; // the slots
  I32 m_Count = 0;             // used slots
  const bool m_IsContiguous;   // used entries from slot 0 on, without holes
  std::mutex m_Mutex;          // guards changes of the slots and copies for other threads
};
