// The SYS_WRITEF formatter's set-up for this system: the target's type sizes, a reader of
// target memory through the target data manager, and output into the terminal window.
//
// GUI thread only.
#pragma once

#include <QString>

#include "core/hostfmt.h"
#include "core/types.h"

// Fills the formatter's records for the connected target; 0.
I32 InitWriteFFormatter();
// Formats the target's format string and argument block into the terminal; the formatter's
// result (characters produced, or a negative code).
I32 FormatWriteF(U64 FormatAddr, U64 ArgAddr);
// Appends the text to the terminal window (created when there is none) in its default colour.
void TerminalPrint(const QString& Text);

// The formatter's callbacks. The reader returns the number of leading bytes read, -1 when
// none was; the flush appends the buffer's characters up to its zero.
I32 _WriteFReadMemory(U64 Addr, U8* pBuf, U32 Count);
I32 _WriteFFlushOutput(HOSTFMT_OUT* pOut);
