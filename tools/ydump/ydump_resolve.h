// ydump resolve FILE TEXT...: the location texts as the symbol database resolves them.
#pragma once

// Opens the program file in the symbol database and prints one line per text:
// TEXT KIND ADDRESS SIZE, or TEXT -1 - - when it does not resolve. 0, or 1 when the file
// cannot be opened. The file stays open in the symbol database.
int YDUMP_Resolve(const char* sPath, int NumTexts, char** pasTexts);
