// ydump addr2line FILE ADDR...: for each address the three lines of
// addr2line -a -f -s -e FILE ADDR (the address, the function, file:line), answered by the symbol
// database; "??" and
// "??:0" where it knows no function or line.
#include "tools/ydump/ydump_addr2line.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

#include "elf/elfp.h"
#include "symbols/symdb_priv.h"

namespace {

// Debug and information lines of the build are not wanted on the terminal.
void _QuietHandler(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
  if (Type == QtWarningMsg || Type == QtCriticalMsg || Type == QtFatalMsg) {
    fprintf(stderr, "ydump: %s\n", Text.toUtf8().constData());
  }
}

bool _ParseAddr(const char* sText, U64* pAddr) {
  char* pEnd = nullptr;
  *pAddr = strtoull(sText, &pEnd, 16);
  return pEnd != sText && *pEnd == '\0';
}

void _PrintAddr(U64 Addr, int NumDigits) {
  const CSrcLoc Loc = ELF_GetSrcLoc(Addr);
  const ELF_SYM_HANDLE Func = ELF_GetFuncAtAddr(Addr, false);
  const QString Name = Func != 0 ? ELF_GetSymName(Func) : QString();
  QString File;
  {
    QMutexLocker Lock(&ELF_Mutex());
    File = g_SymDb.FileNames.value(Loc.FileNo);
  }
  printf("0x%0*llx\n", NumDigits, (unsigned long long)Addr);
  printf("%s\n", Name.isEmpty() ? "??" : Name.toUtf8().constData());
  if (Loc.IsValid() && !File.isEmpty()) {
    printf("%s:%u\n", File.toUtf8().constData(), Loc.Line);
  } else {
    printf("??:0\n");
  }
}

} // namespace

int YDUMP_Addr2Line(int argc, char** argv) {
  qInstallMessageHandler(_QuietHandler);
  const QString Path = QString::fromLocal8Bit(argv[0]);
  if (ELF_Open(Path) != 0) return 1;
  const int NumDigits = ELFP_GetFileClass(ELFP_GetProgramFile()) == ELFCLASS32 ? 8 : 16;
  int Result = 0;
  for (int i = 1; i < argc; i++) {
    U64 Addr = 0;
    if (!_ParseAddr(argv[i], &Addr)) {
      fprintf(stderr, "ydump: not an address: %s\n", argv[i]);
      Result = 2;
      continue;
    }
    _PrintAddr(Addr, NumDigits);
  }
  return Result;
}
