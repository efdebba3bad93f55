// ydump addr2line: the symbol database's answers in the form of addr2line -a -f -s.
#pragma once

// argv: FILE ADDR... (at least the file); the core's instruction alignment is set for the file.
// 0, or 1 when the file does not open, 2 for a bad address. The file stays open in the symbol
// database.
int YDUMP_Addr2Line(int argc, char** argv);
