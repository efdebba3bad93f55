// ydump-sym: ydump's commands that answer from the symbol database (addr2line, resolve). The
// database brings Qt along, whose start-up would slow every other command, so they live in
// this program, which ydump runs in its own place.
#include <cstdio>
#include <cstring>

#include "core/coreif.h"
#include "core/msg.h"
#include "tools/ydump/ydump.h"
#include "tools/ydump/ydump_addr2line.h"
#include "tools/ydump/ydump_resolve.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: ydump addr2line FILE ADDR... | ydump resolve FILE TEXT...\n");
    return 2;
  }
  MSG_InitCatalogue();
  Core::InstAlignment = YDUMP_InstAlignment(argv[2]);
  if (strcmp(argv[1], "addr2line") == 0) return YDUMP_Addr2Line(argc - 2, argv + 2);
  if (strcmp(argv[1], "resolve") == 0) return YDUMP_Resolve(argv[2], argc - 3, argv + 3);
  fprintf(stderr, "ydump-sym: unknown command %s\n", argv[1]);
  return 2;
}
