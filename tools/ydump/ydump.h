// ydump's command table: one dump function per command word, shared by the tool's main() and
// the fuzz target that runs every dump on one file.
#pragma once

#include "core/types.h"

struct ELF_FILE;

typedef int YDUMP_FUNC(const ELF_FILE* pFile);

// One command of the tool.
struct YDUMP_COMMAND {
  const char* sName;  // command word
  YDUMP_FUNC* pfRun;  // prints the records
  bool LoadDebugInfo; // open the file with its debug information
  const char* sUsage; // fields of one output line
};

extern const YDUMP_COMMAND YDUMP_aCommands[];
extern const U32 YDUMP_NumCommands;

// The core's instruction alignment for the file by e_machine of its header: 2 for ARM (Thumb
// code sets bit 0 of function values), 1 for anything else or a header that cannot be read.
U32 YDUMP_InstAlignment(const char* sPath);
