// ydump's program entry: picks the command, opens the file and runs the command's dump (the
// commands and their output are described in tools/ydump/ydump.cpp).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/coreif.h"
#include "core/msg.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "elf/elfp_priv.h"
#include "tools/ydump/ydump.h"
#include "tools/ydump/ydump_debug.h"
#include "tools/ydump/ydump_frame.h"
#include "tools/ydump/ydump_out.h"

namespace {

const YDUMP_COMMAND* _FindCommand(const char* sName) {
  for (U32 i = 0; i < YDUMP_NumCommands; ++i) {
    const YDUMP_COMMAND& Cmd = YDUMP_aCommands[i];
    if (strcmp(Cmd.sName, sName) == 0) return &Cmd;
  }
  return nullptr;
}

int _Usage() {
  fprintf(stderr, "usage: ydump COMMAND FILE | ydump addr2line FILE ADDR... | ydump resolve "
                  "FILE TEXT... | ydump symdb FILE\ncommands:\n");
  for (U32 i = 0; i < YDUMP_NumCommands; ++i) {
    fprintf(stderr, "  %-10s %s\n", YDUMP_aCommands[i].sName, YDUMP_aCommands[i].sUsage);
  }
  return 2;
}

// A parser message with its code; a DWARF library error with the catalogue's text of its code,
// which carries the section, offset or name the library reported with it.
void _PrintMsg(const ELF_MSG* pMsg) {
  MSG_ENTRY Entry;
  if (pMsg->sText != nullptr && pMsg->Code == 0) { // a line of no code
    fprintf(stderr, "ydump: %s\n", pMsg->sText);
  } else if (pMsg->sText != nullptr) {
    fprintf(stderr, "ydump: %s (%d)\n", pMsg->sText, pMsg->Code);
  } else if (pMsg->sOperation != nullptr && MSG_FromParserMsg(pMsg, &Entry) == 0) {
    fprintf(stderr, "ydump: DWARF library error %d in %s: %s\n", pMsg->Code, pMsg->sOperation,
            Entry.acText);
  } else if (pMsg->sOperation != nullptr) {
    fprintf(stderr, "ydump: DWARF library error %d in %s\n", pMsg->Code, pMsg->sOperation);
  }
}

ELF_FILE* _Open(const char* sPath, bool LoadDebugInfo) {
  Core::InstAlignment = YDUMP_InstAlignment(sPath);
  // The call frame rules name the stack pointer and the PC: ARM's, else x86-64's.
  bool Arm = Core::InstAlignment == 2;
  Core::DwarfSpReg = Arm ? 13 : 7;
  Core::DwarfPcReg = Arm ? 15 : 16;
  return ELFP_Open(sPath, LoadDebugInfo);
}

// addr2line, resolve and symdb need the symbol database and with it Qt, whose start-up would slow
// every other command: they live in a program of their own beside this one, run in this
// process's place.
int _RunSymbolCommand(char** argv) {
  char acPath[4096];
  const ssize_t Len = readlink("/proc/self/exe", acPath, sizeof(acPath) - 32);
  if (Len <= 0) return _Usage();
  acPath[Len] = 0;
  char* pSlash = strrchr(acPath, '/');
  strcpy(pSlash != nullptr ? pSlash + 1 : acPath, "ydump-sym");
  execv(acPath, argv);
  fprintf(stderr, "ydump: cannot run %s: %s\n", acPath, strerror(errno));
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  MSG_InitCatalogue();
  if (argc >= 2 && (strcmp(argv[1], "addr2line") == 0 || strcmp(argv[1], "resolve") == 0 ||
                    strcmp(argv[1], "symdb") == 0)) {
    return _RunSymbolCommand(argv);
  }
  if (argc != 3) return _Usage();
  const YDUMP_COMMAND* pCmd = _FindCommand(argv[1]);
  if (pCmd == nullptr) return _Usage();
  ELFP_SetMsgCallback(_PrintMsg);
  // The commands over the loader's tables need the whole load; the others read the library.
  _ELFP_bDwarfSetUpOnly = pCmd->pfRun != YDUMP_DumpGlobals && pCmd->pfRun != YDUMP_DumpDwarfFuncs &&
                          pCmd->pfRun != YDUMP_DumpSrcLines && pCmd->pfRun != YDUMP_DumpRegRules;
  ELF_FILE* pFile = _Open(argv[2], pCmd->LoadDebugInfo);
  if (pFile == nullptr) return 1;
  int Result = pCmd->pfRun(pFile);
  YDUMP_Flush();
  ELFP_Close(pFile);
  return Result;
}
