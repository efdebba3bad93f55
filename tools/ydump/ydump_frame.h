// ydump's call frame commands: the CIEs and FDEs of ".debug_frame" with their decoded
// instructions, and the register rule table of every FDE at each of its rows.
#pragma once

struct ELF_FILE;

// Every CIE and FDE in section order with its fields and instructions (format in the source).
int YDUMP_DumpFrames(const ELF_FILE* pFile);
// One line per row of every FDE's rule table (format in the source).
int YDUMP_DumpRules(const ELF_FILE* pFile);
// One line per row of every FDE: the parser's rules of every register there (format in the
// source).
int YDUMP_DumpRegRules(const ELF_FILE* pFile);
