// The split addresses of the call-level reconstruction: the user's context-switch symbols, else
// the RTOS awareness plug-in's context-switch addresses.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "gui/windows/timeline/timeline_panes.h"
#include "script/ctxswitch.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"

namespace {

// Collects the addresses at which the instruction history is cut into segments. User symbols come
// first; the two installed sources are asked only when these gave no address at all, so
// TIMELINE_GetContextSwitchAddrs does not mix the two kinds. Of the plug-in sources, a script that
// answers outranks the native query. A source that is null is skipped.
TIMELINE_NATIVE_SWITCH_SOURCE* _pfNativeSource = nullptr;
TIMELINE_SCRIPT_SWITCH_SOURCE* _pfScriptSource = nullptr;

// Appends to a list of the record unless it is full.
void _Add(U32* pNum, U64* paAddrs, U64 Addr) {
  if (*pNum < TIMELINE_MAX_SPLIT_ADDRS) paAddrs[(*pNum)++] = Addr;
}

// The native plug-in's block: a U32 count, then that many U32 addresses.
void _TakeNativeBlock(TIMELINE_SPLIT_ADDRS* pRec, const U8* pBlock) {
  U32 Count = 0;
  memcpy(&Count, pBlock, 4);
  // The count is the plug-in's own, so it is limited to what fits behind it: (80 - 4) / 4 = 19. A
  // count of 25 would otherwise read past the end of the block.
  Count = std::min<U32>(Count, TIMELINE_SWITCH_INFO_MAX);
  for (U32 i = 0; i < Count; i++) {
    U32 Addr = 0;
    memcpy(&Addr, pBlock + 4 + 4 * i, 4);
    pRec->FuncAddrs[i] = Addr;
  }
  pRec->NumFuncAddrs = Count;
}

} // namespace

void TIMELINE_SetNativeSwitchSource(TIMELINE_NATIVE_SWITCH_SOURCE* pfSource) {
  _pfNativeSource = pfSource;
}

void TIMELINE_SetScriptSwitchSource(TIMELINE_SCRIPT_SWITCH_SOURCE* pfSource) {
  _pfScriptSource = pfSource;
}

I32 TIMELINE_GetContextSwitchAddrs(TIMELINE_SPLIT_ADDRS* pRec) {
  if (!pRec) return -1;
  memset(pRec, 0, sizeof(*pRec));
  TIMELINE_AddContextSwitchSymbols(pRec);
  if (pRec->NumFuncAddrs == 0 && pRec->NumOtherAddrs == 0) {
    TIMELINE_GetPluginContextSwitchAddrs(pRec);
  }
  return 0;
}

void TIMELINE_AddContextSwitchSymbols(TIMELINE_SPLIT_ADDRS* pRec) {
  for (const QString& Text : CTXSWITCH_GetSymbols()) {
    bool Ok = false;
    // Base 0 lets the prefix choose the radix: 0x100 gives 256, 0100 gives 64. Text that parses as
    // a number never reaches the expression evaluator.
    const U64 Number = Text.toULongLong(&Ok, 0);
    if (Ok) {
      _Add(&pRec->NumOtherAddrs, pRec->OtherAddrs, Number);
      continue;
    }
    const CSymbol Sym = CExpression::EvaluateText(Text, CSrcLoc());
    if (!Sym.IsValid()) continue;
    const U64 Addr = Sym.GetAddress();
    if (Addr == ~0ull) continue;
    if (Sym.hSym != 0 && ELF_IsFunc(Sym.hSym)) {
      _Add(&pRec->NumFuncAddrs, pRec->FuncAddrs, Addr);
    } else {
      _Add(&pRec->NumOtherAddrs, pRec->OtherAddrs, Addr);
    }
  }
}

void TIMELINE_GetPluginContextSwitchAddrs(TIMELINE_SPLIT_ADDRS* pRec) {
  TIMELINE_SWITCH_INFO_FUNC* pfInfo = _pfNativeSource ? _pfNativeSource() : nullptr;
  if (pfInfo) {
    U8 aBlock[TIMELINE_SWITCH_INFO_SIZE] = {};
    const int r = pfInfo(aBlock);
    LOG_FileOnly(QStringLiteral("pfGetContextSwitchInfo returns ") + QString::number(r));
    if (r == 0) _TakeNativeBlock(pRec, aBlock);
  }
  QList<U64> Addrs;
  if (!_pfScriptSource || _pfScriptSource(&Addrs) < 0) return;
  // The native addresses stay only if the script source is absent or returns a negative value. A
  // script that succeeds with an empty list still clears them.
  pRec->NumFuncAddrs = 0;
  for (U64 Addr : Addrs)
    _Add(&pRec->NumFuncAddrs, pRec->FuncAddrs, Addr);
}
