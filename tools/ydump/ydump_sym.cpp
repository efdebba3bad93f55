// ydump-sym: ydump's commands that answer from the symbol database (addr2line, resolve, symdb). The
// database brings Qt along, whose start-up would slow every other command, so they live in
// this program, which ydump runs in its own place.
#include <cstdio>
#include <cstring>

#include "core/coreif.h"
#include "core/msg.h"
#include "symbols/symdb.h"
#include "tools/ydump/ydump.h"
#include "tools/ydump/ydump_addr2line.h"
#include "tools/ydump/ydump_resolve.h"
#include "tools/ydump/ydump_symdb.h"

namespace {

// Prints the parser's errors and warnings about the file; 1 when there are any (the file is
// damaged and answers may be missing), else Result.
int _ReportDamage(const char* sPath, int Result) {
  const QStringList Msgs = ELF_GetDamageMsgs();
  for (const QString& Msg : Msgs)
    fprintf(stderr, "ydump: %s: %s\n", sPath, Msg.toUtf8().constData());
  return Msgs.isEmpty() ? Result : 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(
        stderr,
        "usage: ydump addr2line FILE ADDR... | ydump resolve FILE TEXT... | ydump symdb FILE\n");
    return 2;
  }
  MSG_InitCatalogue();
  Core::InstAlignment = YDUMP_InstAlignment(argv[2]);
  int Result = 2;
  if (strcmp(argv[1], "addr2line") == 0) {
    Result = YDUMP_Addr2Line(argc - 2, argv + 2);
  } else if (strcmp(argv[1], "resolve") == 0) {
    Result = YDUMP_Resolve(argv[2], argc - 3, argv + 3);
  } else if (strcmp(argv[1], "symdb") == 0) {
    Result = YDUMP_SymDb(argc - 2, argv + 2);
  } else {
    fprintf(stderr, "ydump-sym: unknown command %s\n", argv[1]);
    return 2;
  }
  Result = _ReportDamage(argv[2], Result);
  ELF_Close();
  return Result;
}
