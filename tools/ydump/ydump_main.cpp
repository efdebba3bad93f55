// ydump's program entry: picks the command, opens the file and runs the command's dump (the
// commands and their output are described in tools/ydump/ydump.cpp).

#include <cstdio>
#include <cstring>

#include "core/coreif.h"
#include "core/msg.h"
#include "elf/elfmsg.h"
#include "elf/elfp.h"
#include "elf/elfp_priv.h"
#include "tools/ydump/ydump.h"
#include "tools/ydump/ydump_addr2line.h"
#include "tools/ydump/ydump_debug.h"
#include "tools/ydump/ydump_frame.h"
#include "tools/ydump/ydump_out.h"
#include "tools/ydump/ydump_resolve.h"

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
                  "FILE TEXT...\ncommands:\n");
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

// Thumb code sets bit 0 of function values; the parser clears it with the core's alignment,
// which must be set before the open: it is taken from e_machine of the file's header (2 for
// ARM, 1 for anything else or a header that cannot be read, which the open then reports).
U32 _InstAlignment(const char* sPath) {
  U8 aHeader[20] = {};
  FILE* pStream = fopen(sPath, "rb");
  size_t Len = pStream != nullptr ? fread(aHeader, 1, sizeof(aHeader), pStream) : 0;
  if (pStream != nullptr) fclose(pStream);
  if (Len < sizeof(aHeader)) return 1;
  bool BigEndian = aHeader[EI_DATA] == ELFDATA2MSB;
  U32 Machine =
      BigEndian ? (U32)(aHeader[18] << 8 | aHeader[19]) : (U32)(aHeader[19] << 8 | aHeader[18]);
  return Machine == EM_ARM ? 2 : 1;
}

ELF_FILE* _Open(const char* sPath, bool LoadDebugInfo) {
  Core::InstAlignment = _InstAlignment(sPath);
  // The call frame rules name the stack pointer and the PC: ARM's, else x86-64's.
  bool Arm = Core::InstAlignment == 2;
  Core::DwarfSpReg = Arm ? 13 : 7;
  Core::DwarfPcReg = Arm ? 15 : 16;
  return ELFP_Open(sPath, LoadDebugInfo);
}

} // namespace

int main(int argc, char** argv) {
  MSG_InitCatalogue();
  if (argc >= 3 && strcmp(argv[1], "addr2line") == 0) {
    Core::InstAlignment = _InstAlignment(argv[2]);
    return YDUMP_Addr2Line(argc - 2, argv + 2);
  }
  if (argc >= 3 && strcmp(argv[1], "resolve") == 0) {
    Core::InstAlignment = _InstAlignment(argv[2]);
    return YDUMP_Resolve(argv[2], argc - 3, argv + 3);
  }
  if (argc != 3) return _Usage();
  const YDUMP_COMMAND* pCmd = _FindCommand(argv[1]);
  if (pCmd == nullptr) return _Usage();
  ELF_MSG_CALLBACK = _PrintMsg;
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
