// Internals of the console that white-box tests reach: the line record, the class names of the
// export, and the seams through which a test gives the console its clock and failing
// allocations.
#pragma once

#include <QString>
#include <cstddef>

#include "core/chunkbuf.h"
#include "core/types.h"

// One stored line.
struct CONSOLE_LINE {
  int ColorID;         // message class, a colour id; -1 for none
  U32 Length;          // bytes of Text
  int TimeStampLength; // characters of the timestamp text last produced for the line; 0 before
  I64 TimeStamp;       // microseconds since the console was created, taken when stored
  char* Text;          // the line's bytes, zero-terminated, owned by the record (heap)
};

enum : U32 {
  CONSOLE_CHUNK_SIZE = 10000, // bytes per chunk of the line store
};

// The class name of a colour id in the export: "Info", "Warning", "Error", "Script", "Yelkin",
// else "Standard".
QString CONSOLE_GetClassName(int ColorID);
// The timestamp text of microseconds: "2.500 000", "1:02:03.004 005".
QString CONSOLE_FormatTimeStamp(I64 Microseconds);
// A text field of the export: always in double quotes, inner double quotes doubled.
QString CONSOLE_QuoteCsvField(const QString& Text);

// Seams for tests; null restores the real one.
struct CONSOLE_TEST_HOOKS {
  I64 (*pfNowUs)();                                     // the console clock in microseconds
  void* (*pfAllocText)(size_t Size);                    // zeroed text buffers (calloc)
  I32 (*pfAppend)(CHUNKBUF* pBuf, const void* pRecord); // appends a record (CHUNKBUF_Append)
};
void CONSOLE_SetTestHooks(const CONSOLE_TEST_HOOKS* pHooks); // copied; null: all real
// The stored record of a line, null outside the store.
const CONSOLE_LINE* CONSOLE_GetLine(int Line);
