// ydump's commands over the debug loader's lists (formats in tools/ydump/ydump_debug.cpp).
#pragma once

struct ELF_FILE;

// One line per global variable: ADDRESS SIZE NAME TYPE.
int YDUMP_DumpGlobals(const ELF_FILE* pFile);
// One line per function of the loader's list: LOWPC SIZE NAME.
int YDUMP_DumpDwarfFuncs(const ELF_FILE* pFile);
// One line per line row the parser hands out: ADDRESS LINE COLUMN FLAGS FILEKEY PATH.
int YDUMP_DumpSrcLines(const ELF_FILE* pFile);
