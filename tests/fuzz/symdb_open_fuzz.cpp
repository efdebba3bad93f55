// Fuzz target: the symbol database's build over the input (ELF_Open), then the address, line,
// function, name, size and location-text queries over everything it recorded.

#include <QString>
#include <cstdint>

#include "core/coreif.h"
#include "symbols/symdb_priv.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

void _Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void _QueryAll() {
  QMutexLocker Lock(&ELF_Mutex());
  for (U64 Addr : g_SymDb.LineAddrs) {
    const CSrcLoc Loc = ELF_GetSrcLoc(Addr + 1);
    ELF_GetSrcLocScopes(Loc);
    ELF_GetPrevCodeSrcLoc(Loc);
    ELF_GetAddrFileNo(Addr);
  }
  for (ELF_SYM_HANDLE h : g_SymDb.GlobalSyms) {
    const CAddrRange R = ELF_GetFuncAddrRange(h);
    ELF_GetFuncAtAddr(_ELF_LastAddr(R), true);
    ELF_FindSymsByName(ELF_GetSymName(h), true, true, true, true, true);
    ELF_FindSymsByAddr(ELF_GetSymAddr(h, false), true, true, true);
    ELF_GetParentType(h);
    ELF_GetSymSize(h);
    int Kind = 0;
    ELF_ResolveLocation(ELF_GetSymName(h), &Kind);
  }
  ELF_GetMainFunc();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  FUZZ_Quiet();
  qInstallMessageHandler(_Quiet);
  Core::InstAlignment = 1;
  if (ELF_Open(QString::fromUtf8(FUZZ_WriteInput(pData, Size, "input.elf"))) == 0) _QueryAll();
  ELF_Close();
  return 0;
}
