// The selected backtrace position.
#include "gui/widgets/backtrace.h"

#include "core/chunkbuf.h"
#include "core/itrace.h"
#include "core/sysvar.h"
#include "device/CDevice.h"

namespace {

const U64 _NO_ADDR = ~0ULL;
const U64 _FIRST_MARKER = 0xFFFFFFF0ull; // trace entries from here on mark events

struct BACKTRACE_STATE {
  BACKTRACE_SELECTION Selection = {-1, _NO_ADDR, false}; // the selection
  bool SyncActive = false;                               // the main window follows it
};

BACKTRACE_STATE& _State() {
  static BACKTRACE_STATE State;
  return State;
}

U64 _CurrentPC() {
  CDevice* pDevice = CDevice::GetIfCreated();
  return pDevice ? pDevice->GetCurrentPC() : _NO_ADDR;
}

// Entry Index of the trace, or all ones beyond it.
U64 _TraceEntry(U64 Index) {
  U64 Addr = _NO_ADDR;
  if (Index >= ITRACE_GetNumInsts()) return _NO_ADDR;
  if (CHUNKBUF_Read(ITRACE_GetInstBuffer(), Index, 1, &Addr) != 1) return _NO_ADDR;
  return Addr;
}

} // namespace

void SelectBacktracePosition(I64 Position) {
  BACKTRACE_SELECTION& s = _State().Selection;
  s.Position = Position;
  s.Addr = _NO_ADDR;
  s.Valid = false;
  if (Position == 0) {
    // Without a current PC the position names no address.
    s.Addr = _CurrentPC();
    s.Valid = s.Addr != _NO_ADDR;
  } else if (Position > 0) {
    const U64 Addr = _TraceEntry((U64)Position - 1);
    if (Addr < _FIRST_MARKER) {
      s.Addr = Addr;
      s.Valid = true;
    }
  }
}

BACKTRACE_SELECTION GetBacktraceSelection() {
  return _State().Selection;
}

void SetBacktraceSyncActive(bool Active) {
  _State().SyncActive = Active;
}

bool IsBacktraceSyncActive() {
  return _State().SyncActive && SYSVAR_GetInt(PREF_TRACE_SYNC_WITH_CODE) != 0;
}
