// ydump symdb: the symbol database's answers about a whole program file as text.
#pragma once

// argv: FILE (the core's instruction alignment is set for the file). Prints, through public
// queries only, the source files, every line address with its locations and neighbours, every
// line with its addresses, the location and function of every address in the code (runs of
// equal answers joined), the functions, global lists, ELF symbols and each function's locals.
// 0, or 1 when the file does not open. The file stays open in the symbol database.
int YDUMP_SymDb(int argc, char** argv);
